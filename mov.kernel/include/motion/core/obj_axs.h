#pragma once
// The motion object of one axis: reads its actual values from the drive
// (or copies its set-points while no profile is connected), runs its
// commands and hands the set-points to the drive each cycle.

#include <array>
#include <functional>
#include <map>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/pos_log_helper.h"
#include "motion/core/cfg/axs_category.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/capability/capability_mgr.h"
#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/extrapolate.h"
#include "motion/core/filter/low_pass_filter.h"
#include "motion/core/obj.h"
#include "motion/core/state/obj_stm_axs.h"

namespace comm::axisprofile {
enum AxisProfileDeviceErrorType : std::int32_t;
enum AxisProfileCategory : std::int32_t;
}

namespace motion::core {

namespace state {
class IStateMachine;
}
namespace cfg {
class IExtCfgMgr;
}
namespace data {
class IExtDataMgr;
class IRTInputsMgr;
}
class ObjKin;
class CapabilityExtMgr;

inline constexpr MotionResult AXS_ERR_NO_AXS_CMD = 0xF0140003;
inline constexpr MotionResult AXS_ERR_NO_MASTER = 0xF0140006;
inline constexpr MotionResult AXS_ERR_NOT_ADDITIONAL = 0xF014000C;
inline constexpr MotionResult AXS_ERR_F6_PENDING = 0xF014000E;
inline constexpr MotionResult AXS_ERR_MAX_COMMANDS = 0xF014000F;
inline constexpr std::uint64_t AXS_MAX_PREP_CMDS = 30;

enum AxsCmdTypeId : std::uint32_t {
  AXS_CMD_DUMMY = 30,
  AXS_CMD_ESTOP = 31,
  AXS_CMD_GANTRY_SLAVE = 33,
  AXS_CMD_TYPE_COUNT = 37,
};
// The non-buffered commands every axis holds, in the order it allocates them.
inline constexpr std::array<std::uint32_t, 18> NON_BUFFERED_CMDS = {1, 2,  3,  4,  5,  6,  7,  8,  9,
                                                                    10, 31, 11, 12, 15, 32, 33, 19, 20};

class ObjAxs : public Obj, public IObjAxs {
 public:
  // Every pointer but the name may be null; the matching step is then
  // skipped. onMasterChange is called by the slave side whenever its master
  // changes.
  ObjAxs(const std::string& name, state::IStateMachine* globalState, cfg::IExtCfgMgr* extCfgMgr,
         data::IExtDataMgr* extDataMgr, cmd::IGenericCmdFactory* genericCmdFactory, data::IRTInputsMgr* rtInputsMgr,
         const CapabilityExtMgr* capabilityExtMgr, data_mgr::IDataProviderMgr* dataProviderMgr,
         std::function<void()> onMasterChange);
  ~ObjAxs() override;

  // IObj
  bool checkConsistency() override;
  MotionResult init(std::function<void()> gcTrigger, cfg::RTDataMgr* rtDataMgr, cfg::SysCfgFlatItems* sysCfg,
                    cmd::IGenericCmdOptionFactory* optFactory) override;
  MotionResult determineState() override;
  MotionResult execute() override;
  MotionResult reset() override;
  MotionResult addCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) override;
  IObjSlave* getSlave() override { return &m_slave; }
  bool setErrLevel(ErrLevel level, bool eStop) override;
  std::string getStateString() const override;
  bool errorReactionFinished() const override;
  cfg::ICfgBase* getCfg() override { return &m_cfg; }
  IObjAxs* toIObjAxs() override { return this; }
  const IObjAxs* toIObjAxs() const override { return this; }
  IObjKin* toIObjKin() override { return nullptr; }
  const IObjKin* toIObjKin() const override { return nullptr; }
  // Once per cycle: the selected real-time data into its memory.
  void copyRTData() override;
  MotionResult registerInterfaceOutputs(cmd::ICmd* command) override;
  double getIpoVel() const override { return m_data.getIpoVel(); }
  MotionResult prepareForRunning() override;
  MotionResult renameObject(const char* newName) override;
  // The real-time input arrays follow the object's name and are emptied
  // with its real-time memory.
  void clearRTMemory() override;
  void initActivatedCmd() override;

  // IObjAxs
  data::IAxsData* getData() override { return &m_data; }
  const data::IAxsData* getData() const override { return &m_data; }
  cfg::IAxsCfg* getAxsCfg() override { return &m_cfg; }
  const cfg::IAxsCfg* getAxsCfg() const override { return &m_cfg; }
  IAxisProfileAdapter* getAxisProfileAdapter() override { return m_adapter.get(); }
  // Joins the kinematics as the slave of the axis' meaning; without `add`
  // it only tests whether the axis could join. The kinematics must be one
  // of the kernel's, whose master part the axis joins.
  MotionResult addToKinMaster(IObjKin* kin, const std::string& axisName, const std::string& kinName,
                              bool add) override;
  // Gantry and sync couplings to master axes of the kernel; registration
  // and removal happen outside "Running" or in the cycle thread.
  MotionResult addToGantryMaster(IObjAxs* master, const std::string& masterName, const IContainer* data,
                                 bool add) override;
  MotionResult addToSyncMaster(IObjAxs* master, const std::string& masterName, bool add) override;
  MotionResult addKinSlaveCommand() override;
  MotionResult removeFromKinMaster() override;
  MotionResult removeFromGantryMaster() override;
  MotionResult removeFromSyncMaster(IObjAxs* master) override;
  MotionResult removeFromAllSyncMasters() override;
  MotionResult addGantrySlaveCommand(const IContainer* data) override;
  MotionResult addEStopCommand(bool activate) override;
  IObj* toIObj() override { return this; }
  const IObj* toIObj() const override { return this; }
  // Fills the object's diagnosis with the reason when it answers false.
  bool axisStopped() override;
  statemachine::axs::IStateAxs* getStm() override { return &m_stm; }
  MotionResult checkAxisType() override { return 0x140000; }
  const AxsCapabilityMgr* getCapabilityMgr() const override { return &m_capabilities; }
  // The extrapolation times in effect, in seconds, as the last set-up before
  // running computed them; readers of other threads see whole values.
  double getEffectiveExtrapolationTime() const override { return m_effExtrapolationTime.load(std::memory_order_relaxed); }
  cfg::AxsCategory getAxsCategory() const override { return m_category; }
  void setAxsCfg(const cfg::IAxsCfg* config) override;
  // Cyclic status record: written each cycle while the axis provides it
  // (the configuration's remanent switch or the data's run-time switch),
  // once as zeros when it was switched off; the axis then reports itself
  // for the cycle's copy.
  bool getRTStateProviderEnabled() const override;
  bool isRTStateCopyEnabled() const override { return m_rtcsCopyEnabled.load(std::memory_order_relaxed); }
  double getEffectiveExtrapolationOperationModeSwitchTime() const override {
    return m_effExtrapolationOpModeTime.load(std::memory_order_relaxed);
  }
  // While the job library switches the drive's operation mode: the actual
  // values the switch starts from; firstCycle in its first cycle.
  MotionResult extrapolateOpModeSwitch(bool firstCycle) override;

  // The axis' own table, replaced by the derived axes.
  virtual void initializeDetermineStateSteps();
  virtual MotionResult readATData();
  // Called by prepareForRunning before the steps are built.
  virtual MotionResult initializeATDataFilter();

  bool setAxisProfileAdapter(IAxisProfileAdapter* adapter);
  bool isProfileAndAxsConsist(comm::axisprofile::AxisProfileCategory profileCategory) const;
  // One instance of every command the extensions registered as non-buffered
  // for axes, allocated and initialised once; they go back to the factory
  // in the destructor.
  MotionResult createExternalNonBuffCmds();
  // The object's providers, then the axis' own under its URI.
  void initDataProviders(data_mgr::IDataProviderMgr* manager);
  // The instances createExternalNonBuffCmds holds, by their command type.
  const std::map<cmd::CmdTypeID, cmd::ICmd*, cmd::CmdTypeIDLess>& getAllNonBuffCmdsByCmdTypeId() const {
    return m_externalNonBuffCmds;
  }
  bool restoreGantrySlave(IObjAxs* master, const std::string& masterName);
  bool setDeviceErrorType(cfg::DeviceErrType type);
  // The profile's type of the same number.
  bool setDeviceErrorType(comm::axisprofile::AxisProfileDeviceErrorType type);
  void updateDeviceErrorType();
  // Reports a drive that stopped following while the active command needs it.
  MotionResult deviceFollowsControlValues();
  // The drive's safety operation mode into the axis data.
  MotionResult readAndCopySafeOpMode();
  MotionResult updateMasterData();
  void collectRTCSData();

  // Actual values: filter, extrapolation and the limit check of the
  // interpolated motion (true while it stays inside).
  MotionResult copyIpoValuesToActualValues();
  MotionResult filterActData();
  MotionResult copyActualValuesToFilteredValues();
  MotionResult initFilter(double initialValue);
  MotionResult extrapolateActualValues();
  bool checkIpoPosition();
  bool moduloConsistency();
  bool ipoPosOpModeExtrapolation(PosData& out);
  bool ipoVelOpModeExtrapolation(bool firstCycle, PosData& out);
  bool actPosOpModeExtrapolation(bool firstCycle, PosData& out);
  // Belt axes: the belt value follows the position's change, in [0, 10000).
  void calculateBeltValue(double position);

 protected:
  MotionResult createInternalNonBuffCmds();
  MotionResult addAdditionalCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId);
  // Reports raised floating-point flags of the cycle; true when one was set.
  [[gnu::visibility("hidden")]] bool checkFpu(std::uint32_t detailed);
  [[gnu::visibility("hidden")]] MotionResult addDummyCommand();
  AxisProfileAdapter* profileAdapter() { return m_profileAdapter; }
  bool extrapolationActive() const { return m_extrapolationActive.load(std::memory_order_relaxed); }
  [[gnu::visibility("hidden")]] MotionResult beltValueOfFilteredPos();
  // The kernel's own axes as masters.
  [[gnu::visibility("hidden")]] MotionResult addToGantryMaster(ObjAxs& master, const std::string& masterName,
                                                                const cmd::IContainer* data, bool add);
  [[gnu::visibility("hidden")]] MotionResult addToSyncMaster(ObjAxs& master, const std::string& masterName,
                                                              bool add);
  using Step = MotionResult (ObjAxs::*)();
  std::vector<std::pair<std::uint32_t, Step>> m_steps;

  cfg::AxsCategory m_category = cfg::AxsCategory::DRIVEAXS;
  // The state machine the commands' jobs read.
  void setStmOutput(statemachine::axs::IStateAxs* stm) { m_stmDatum.set(stm); }
  const std::string& axisName() const { return m_name; }
  cfg::DeviceErrType getDeviceErrorType() const { return m_devErrType.load(std::memory_order_acquire); }

 private:
  // The encoder reports its invalid telegrams through the axis' own flag.
  friend class ObjAxsEncoder;
  [[gnu::visibility("hidden")]] MotionResult missingCommand(std::uint32_t type);
  [[gnu::visibility("hidden")]] data::CSDataAxisValue buildRTCSRecord();
  [[gnu::visibility("hidden")]] void initExtrapolation();
  [[gnu::visibility("hidden")]] bool capabilityMissing(std::uint32_t capability, CapabilityRead* out) const;
  [[gnu::visibility("hidden")]] void sendCapabilityDiagnosis(const CapabilityRead& read, const std::string& address);
  // Copies this cycle's values into the block the slaves read.
  [[gnu::visibility("hidden")]] void publishMasterValues();
  [[gnu::visibility("hidden")]] bool ignoreAxisProfiles() const;
  [[gnu::visibility("hidden")]] MotionResult beltValueOfIpoPos();
  [[gnu::visibility("hidden")]] MotionResult updateMaxValues();

  // Follows renameObject; written only outside "Running", as the object's
  // URI and diagnosis name are.
  std::string m_name;
  // The name this axis' restore function stands under at its gantry master:
  // a rename while coupled must still find it there.
  std::mutex m_restoreNameMutex;
  std::string m_restoreName;
  // Where the non-buffered commands came from: the destructor gives them
  // back there.
  cmd::axs::IAxsCmdFactory* const m_cmdFactory;
  // The last interpolated positions, for the texts of the position limit check.
  PosLogHelper m_posLog;
  cfg::AxsCfg m_cfg;
  data::AxsData m_data;
  statemachine::axs::ObjStmAxsPlcOpen m_stm;
  std::unique_ptr<IAxisProfileAdapter> m_adapter;
  AxisProfileAdapter* m_profileAdapter = nullptr;
  [[gnu::visibility("hidden")]] void sendOpModeExtrapolationDiagnosis();
  [[gnu::visibility("hidden")]] bool extrapolateOpModeActual(PosData& out);
  [[gnu::visibility("hidden")]] void traceOpModeActualFailure();
  ObjSlave m_slave;
  // Written by reset and the cycle's belt step.
  std::atomic<double> m_lastBeltPos{0.0};
  std::array<cmd::axs::IAxsCmd*, AXS_CMD_TYPE_COUNT> m_nonBuffCmds{};
  cmd::axs::IAxsCmd* m_dummyCmd = nullptr;
  cmd::axs::IAxsCmd* m_eStopCmd = nullptr;
  // Set once at creation, before the axis is published.
  cmd::IGenericCmdFactory* m_genericFactory = nullptr;
  std::map<cmd::CmdTypeID, cmd::ICmd*, cmd::CmdTypeIDLess> m_externalNonBuffCmds;
  std::atomic<bool> m_notFollowingReported{false};
  std::atomic<bool> m_deviceErrorReported{false};
  AxsCapabilityMgr m_capabilities;
  std::unique_ptr<filter::LowPassBase> m_filter;
  std::unique_ptr<IExtrapolate> m_actExtrapolator;
  std::unique_ptr<IExtrapolate> m_opModeExtrapolator;
  std::unique_ptr<IExtrapolate> m_ipoExtrapolator;
  std::atomic<bool> m_extrapolationActive{false};
  std::atomic<double> m_effExtrapolationTime{0.0};  // set before running
  std::atomic<double> m_effExtrapolationOpModeTime{0.0};  // set before running
  // Written by the cycle thread only; slaves in the same cycle read them.
  std::array<double, 9> m_masterValues{};
  ErrLevel m_masterErrLevel = ErrLevel::UNDEFINED;
  std::atomic<bool> m_rtcsCopyEnabled{false};
  bool m_rtcsEnabledLastCycle = true;  // cycle thread only
  std::atomic<cfg::DeviceErrType> m_devErrType{cfg::DeviceErrType::NO_DEVICE_ERR_INFO};
  job::ObjAxsDataDatum m_dataDatum{&m_data};
  job::ObjAxsCfgDatum m_cfgDatum{&m_cfg};
  job::ObjAxsStmDatum m_stmDatum{&m_stm};
};

// An external encoder: only measures. Turns the drive's raw increments
// into a continuous position, takes only a few commands, never carries an
// error level and cannot be coupled.
class ObjAxsEncoder : public ObjAxs {
 public:
  ObjAxsEncoder(const std::string& name, state::IStateMachine* globalState, cfg::IExtCfgMgr* extCfgMgr,
                data::IExtDataMgr* extDataMgr, cmd::IGenericCmdFactory* genericCmdFactory,
                data::IRTInputsMgr* rtInputsMgr, const CapabilityExtMgr* capabilityExtMgr,
                data_mgr::IDataProviderMgr* dataProviderMgr, std::function<void()> onMasterChange);

  static bool isCmdAllowed(cmd::axs::AxsCmdType type);
  MotionResult addCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) override;
  MotionResult execute() override;
  MotionResult reset() override;
  bool setErrLevel(ErrLevel level, bool eStop) override;
  MotionResult readATData() override;
  // An encoder measures only: it joins no coupling and takes no E-stop.
  MotionResult addToKinMaster(IObjKin* kin, const std::string& axisName, const std::string& kinName,
                              bool add) override;
  MotionResult addToGantryMaster(IObjAxs* master, const std::string& masterName, const IContainer* data,
                                 bool add) override;
  MotionResult addToSyncMaster(IObjAxs* master, const std::string& masterName, bool add) override;
  MotionResult addKinSlaveCommand() override;
  MotionResult addGantrySlaveCommand(const cmd::IContainer* data) override;
  MotionResult addEStopCommand(bool activate) override;
  MotionResult rejectCmdDiagnosis(const char* operation);
  statemachine::axs::IStateAxs* getStm() override { return &m_encStm; }
  MotionResult checkAxisType() override;
  cfg::AxsCategory getAxsCategory() const override { return cfg::AxsCategory::ENCODERAXS; }
  // It only measures: nothing of it ever moves by its own commands.
  bool axisStopped() override { return true; }

  double encoderIncrementToTurn(double increments) const;
  double getFactorTurnToSI();
  void initializeLinearizeHelper();
  // Position and velocity in SI from raw increments; the other values 0.
  data::ActualAxsDataT calculateScaledData(double increments);
  // The PLCopen state node again, now read from the encoder's own state
  // machine (the later registration replaces the axis' one).
  void initDataProviders(data_mgr::IDataProviderMgr* manager);

 protected:
  void initializeDetermineStateSteps() override;
  MotionResult initializeATDataFilter() override;

 private:
  statemachine::axs::ObjStmAxsEncoder m_encStm;
  double m_lastLinPos = 0.0;
  modulo::Linearize m_linearize{360.0, 0.002, 0.0, 0};
};

// A carriage on a linear track: driven by the track, not by a drive on
// the fieldbus; its adapter's modes are set from the track side.
class ObjAxsMover : public ObjAxs {
 public:
  ObjAxsMover(const std::string& name, state::IStateMachine* globalState, cfg::IExtCfgMgr* extCfgMgr,
              data::IExtDataMgr* extDataMgr, cmd::IGenericCmdFactory* genericCmdFactory,
              data::IRTInputsMgr* rtInputsMgr, const CapabilityExtMgr* capabilityExtMgr,
              data_mgr::IDataProviderMgr* dataProviderMgr, std::function<void()> onMasterChange);

  static bool isCmdAllowed(cmd::axs::AxsCmdType type);
  MotionResult checkAxisType() override;
  cfg::AxsCategory getAxsCategory() const override { return cfg::AxsCategory::MOVERAXS; }
  MotionResult addCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) override;
  MotionResult reset() override;
  // A mover joins neither kinematics nor gantries.
  MotionResult addToKinMaster(IObjKin* kin, const std::string& axisName, const std::string& kinName,
                              bool add) override;
  MotionResult addKinSlaveCommand() override;
  MotionResult addToGantryMaster(IObjAxs* master, const std::string& masterName, const IContainer* data,
                                 bool add) override;
  MotionResult addGantrySlaveCommand(const cmd::IContainer* data) override;
  MotionResult moverFollowsControlValues();

 protected:
  void initializeDetermineStateSteps() override;

 private:
  [[gnu::visibility("hidden")]] void initMover();
  AxisProfileAdapterMover* getMoverAdapter() {
    return static_cast<AxisProfileAdapterMover*>(getAxisProfileAdapter());
  }
  std::atomic<bool> m_notFollowingReported{false};
};

}  // namespace motion::core
