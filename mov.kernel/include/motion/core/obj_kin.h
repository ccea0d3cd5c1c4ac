#pragma once
// The motion object of a kinematics: an axis group whose axes register as
// its slaves. Each cycle it collects their actual positions and error
// levels; its interpolated joint positions are what the slaves follow.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/capability/capability_mgr.h"
#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/cmd/insert_cmd_helper.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/cmd/kin/kin_cmd_steer.h"
#include "motion/core/cmd_buffer/cmd_triple_slot.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/obj.h"

namespace motion::core {
class ObjAxs;

namespace statemachine::kin {
class IStateKin;
}

namespace state {
class IStateMachine;
}
namespace cfg {
class IExtCfgMgr;
class RTDataMgr;
namespace rt {
using cfg::RTDataMgr;
}
}  // namespace cfg
namespace data {
class KinData;
class IExtDataMgr;
class IRTInputsMgr;
}
namespace detail {
// The group state machine lives in its own unit: its state enumeration and
// the data's share one name.
struct KinStm;
}  // namespace detail

inline constexpr std::uint64_t KIN_MAX_PREP_CMDS = 100;
inline constexpr std::uint32_t KIN_CMD_DUMMY = 1;

class ObjKin;

// The kinematics' master part. The end of its reset hands the kinematics to
// its dummy at once (ObjKin::takeUpAfterReset); the saved slave list is
// written by error reactions of any thread and read by a reset being added,
// so it is kept under a lock and read as a copy.
class ObjKinMaster : public ObjMaster {
 public:
  explicit ObjKinMaster(ObjKin& kin) : m_kin(kin) {}
  void resetFinished() override;
  void saveSlaveConfig() override;
  void resetSlaveConfig() override;
  std::vector<std::string> getSlaveConfig() const override;

 private:
  ObjKin& m_kin;
  mutable std::mutex m_savedMutex;
};

namespace system {
struct KinObjWiring;
}

class ObjKin : public IObjKin, public Obj {
 public:
  // Each manager may be null; the object then goes without what it brings.
  ObjKin(const std::string& name, state::IStateMachine* globalState, cfg::IExtCfgMgr* extCfgMgr,
         data::IExtDataMgr* extDataMgr, data::IRTInputsMgr* rtInputsMgr, const CapabilityExtMgr* capabilityExtMgr,
         data_mgr::IDataProviderMgr* dataProviderMgr);
  ~ObjKin() override;

  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return this; }
  IObj* toIObj() override { return this; }
  const IObj* toIObj() const override { return this; }
  data::IKinData* getData() override;
  const data::IKinData* getData() const override;
  cfg::IKinCfg* getKinCfg() override { return &m_cfg; }
  const cfg::IKinCfg* getKinCfg() const override { return &m_cfg; }

  // The real-time data of the configuration binds to the manager; the
  // dummy command becomes the active command.
  MotionResult init(std::function<void()> gcTrigger, cfg::RTDataMgr* rtDataMgr, cfg::SysCfgFlatItems* sysCfg,
                    cmd::IGenericCmdOptionFactory* optFactory) override;
  MotionResult determineState() override;
  MotionResult execute() override;
  MotionResult addCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) override;
  MotionResult addCommandNonBuffered(const dia::CmdSourceInfo& source, cmd::ICmd* command,
                                     std::uint64_t& cmdId) override;
  MotionResult highPrioPrepare() override;
  bool setErrLevel(ErrLevel level, bool eStop) override;
  bool errorReactionFinished() const override;
  double getIpoVel() const override;
  // The PLCopen group state of the data, as the state machine's texts give it.
  std::string getStateString() const override;
  // The real-time input arrays follow the object's name and are emptied
  // with its real-time memory.
  void clearRTMemory() override;
  // Once per cycle: the selected real-time data into its memory.
  void copyRTData() override;
  MotionResult renameObject(const char* newName) override;
  IObjMaster* getMaster() override { return &m_master; }
  cfg::ICfgBase* getCfg() override { return &m_cfg; }
  // The group's PLCopen state machine, as the provider's nodes reach it.
  statemachine::kin::IStateKin* getStm() override;
  cmd::CmdTripleSlot* getCmdTripleSlot() override { return m_tripleSlot.get(); }
  // Before running: the dummy bound again to the configuration in force
  // and prepared, then the base's preparation.
  MotionResult prepareForRunning() override;
  bool isEnabled() const override { return m_enabled.load(); }
  void setEnable(bool enabled) override { m_enabled.store(enabled); }
  // Before the system runs: true when the configuration is inconsistent;
  // every finding is sent.
  bool checkConsistency() override;
  // At rest with nothing pending; otherwise the reason is left (not sent)
  // in the diagnosis.
  bool kinStopped() override;
  // The check of one joint-transformation set; false when it is invalid.
  bool checkJointTrafoSet(const std::string& set, const cfg::MCSSet& data, const joint_trafo::IJointTrafo& proto);
  // The position units of the coordinates first to first + count - 1 must
  // be of this kind; each violation is sent. False with any.
  bool checkUnitConsistency(std::uint32_t first, std::uint32_t count, UnitObjType kind, const std::array<Unit, 16>& units);
  // Each unit must be of the kind of the kinematics' unit at its index.
  bool checkUnitConsistency(std::uint32_t first, std::uint32_t count, const std::array<Unit, 16>& kinUnits,
                            const std::array<Unit, 16>& units);
  const KinCapabilityMgr* getCapabilityMgr() const override { return &m_capabilities; }
  // After a consistent configuration: the interpolated positions by
  // coordinate system as data providers.
  void initDataProvidersAfterCfgValidation();
  // The interpolated axis positions, and through the active command's
  // forward transformations those in MCS, WCS and PCS.
  void updateIpoPosInAllCoordSys(const std::array<double, 16>& acs);
  // The abort of slot 0 takes over the primary execution.
  using IObjKin::putAdditionalExecCmdIntoPrimaryExecution;
  MotionResult putAdditionalExecCmdIntoPrimaryExecution(std::uint32_t slot) override;
  // Nothing is taken out of the additional slots this way.
  MotionResult clearAdditionalExecCmds(std::list<cmd::ICmdFrame*>& frames) override;
  // The first step of a reset: options, additional commands and the data's
  // command-related flags back to their start values.
  MotionResult resetFirstStep() override;
  // The whole reset: first step, the dummy active again, error level NONE.
  MotionResult reset() override;
  // The boot's reset: the group state forced to DISABLED, then the reset.
  MotionResult resetAndDisable() override;
  // A newly active command starts its additional values from nothing.
  void initActivatedCmd() override;
  // A command that ended while moving leaves the path at rest.
  void clearIpoVel() override;

  // The kinematics' data, configuration and state machine as the command's
  // job data, then the base's.
  MotionResult registerInterfaceOutputs(cmd::ICmd* command) override;
  // The base's providers and the PLCopen group state.
  void initDataProviders(data_mgr::IDataProviderMgr* manager);

 protected:
  // Beyond two thirds of the buffer's maximum the look-ahead runs short.
  bool testLookaheadThreshold(std::size_t count) override;

 private:
  friend class ObjKinMaster;
  // The kernel's creation code hands over the system's safe zones.
  friend struct system::KinObjWiring;
  friend struct ObjKinTestAccess;
  [[gnu::visibility("hidden")]] std::int32_t getGroupState() const;
  [[gnu::visibility("hidden")]] bool checkPosUnit(std::uint32_t index, std::int32_t required, Unit unit);
  // The position unit of each joint from the axis at that index; false with
  // the reason when an axis cannot be asked.
  [[gnu::visibility("hidden")]] bool collectAxisPosUnits(std::array<Unit, 16>& units, std::string& message) const;
  // The axes and transformation prototypes come from the job library's
  // dependency holder, which the kernel fills at start-up.
  [[gnu::visibility("hidden")]] static obj_manager::IObjectManager* objectManager();
  [[gnu::visibility("hidden")]] static const IObjFactory* objFactory();
  // After the master part's reset has finished.
  [[gnu::visibility("hidden")]] void takeUpAfterReset();
  [[gnu::visibility("hidden")]] MotionResult activateDummy();
  // The preparation buffer's configured maximum of commands.
  [[gnu::visibility("hidden")]] std::uint64_t cmdBufferMax() const;
  // The kinematics starts from its axes' set-points.
  [[gnu::visibility("hidden")]] void takeUpSlavePositions();
  // Publishes the object's data to the library's dummy and initialises it;
  // other dummies are left as they are.
  [[gnu::visibility("hidden")]] MotionResult initDummy();
  bool m_dummyInitialised = false;  // before running only
  MotionResult addCommandReset(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId);
  MotionResult addAdditionalCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId);

  // Through these job data the commands read the kinematics.
  std::unique_ptr<job::ObjKinDataDatum> m_dataDatum;
  job::ObjKinCfgDatum m_cfgDatum{&m_cfg};
  std::unique_ptr<job::ObjKinStmDatum> m_stmDatum;
  cfg::KinCfg m_cfg;
  std::unique_ptr<data::KinData> m_data;
  cmd::kin::IKinCmd* m_dummyCmd = nullptr;
  detail::KinStm* m_stm = nullptr;
  // Its slot queries are not const; the const checks of the kinematics read them.
  mutable ObjKinMaster m_master{*this};
  std::unique_ptr<cmd::CmdTripleSlot> m_tripleSlot;
  KinCapabilityMgr m_capabilities;
  // The extensions' kinematics checks as they were registered when the
  // object was made; its capability manager evaluates these.
  std::unique_ptr<std::vector<ExtKinCapabilityInfoInternal>> m_extCapabilities;
  std::atomic<bool> m_enabled{false};
  std::string m_name;
  cmd::kin::IKinCmdFactory* m_cmdFactory;
  // The names of the system's configured safe zones and work areas; every
  // one is checked again from the start of each run.
  std::function<std::vector<std::string>()> m_safeZoneNames;
  // Written and read in the motion cycle only: the kinematics runs before
  // its axes, which read their slot through the master's read records. The
  // data's own positions are read whole by other threads and give no plain
  // view for the axes to point at, so they follow this copy.
  std::array<double, 16> m_slaveCmdPos{};
  [[gnu::visibility("hidden")]] void publishSlaveCmdPos();
};

}  // namespace motion::core
