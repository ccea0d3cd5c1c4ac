#pragma once
// An axis for the commands' tests: the kernel's real axis data and
// configuration, a state machine that accepts or refuses as the test says,
// a drive whose power and operation mode the test sets, and job objects
// for interpolation and operation mode (a constant-velocity mover) in the
// object factory. It publishes its interfaces the way the axis object does.

#include <array>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <vector>
#include <string>

#include "job_doubles.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "comm/axisprofile/axisprofile_c.h"
#include "motion/core/capability/capability_mgr.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/state/i_state_machine.h"

namespace cmdtest {

using namespace motion::core;

class AxsStmDouble : public statemachine::axs::IStateAxs {
 public:
  MotionResult iErrorReaction() override { return 0x400000; }
  MotionResult iCmdDone() override {
    ++done;
    return 0x400000;
  }
  MotionResult iNewCmd(statemachine::PlcOpenCmdAxis code) override {
    const MotionResult r = iTestNewCmd(code);
    if (r == 0x400000) state = statemachine::PlcOpenStateAxis::DISCRETE_MOTION;
    return r;
  }
  MotionResult iTestNewCmd(statemachine::PlcOpenCmdAxis) const override {
    return (state == statemachine::PlcOpenStateAxis::DISABLED || state == statemachine::PlcOpenStateAxis::ERRORSTOP)
               ? 0xF0400001u
               : 0x400000u;
  }
  MotionResult iCheckState() override { return 0x400000; }
  statemachine::PlcOpenStateAxis getState() const override { return state; }
  // Read by requests in other threads while the cycle moves it.
  std::atomic<statemachine::PlcOpenStateAxis> state{statemachine::PlcOpenStateAxis::STANDSTILL};
  int done = 0;
};

class GlobalStm : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_CONFIGURATION; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "test"; }
};

class SentDiaRecorder : public dia::Dia {
 public:
  SentDiaRecorder() { init("X1", ObjectType::Axis); }
};

// The drive adapter of an axis: it reports the axis' power and operation
// modes; for a DriveAxis it also lists the drive commands, follows
// the control values and reports the operation mode as the axis' knobs
// say; the rest is a drive without profile that takes every request.
class DriveAdapterDouble : public IAxisProfileAdapter {
 public:
  DriveAdapterDouble(const int& abortingCycles, const std::int32_t& listAnswer, const bool& follows,
                     const std::uint32_t& opMode, const std::uint32_t& powerMode)
      : m_abortingCycles(abortingCycles),
        m_listAnswer(listAnswer),
        m_follows(follows),
        m_opMode(opMode),
        m_powerMode(powerMode) {}
  // One drive command while aborting ones are scripted; a negative answer
  // lists nothing.
  MotionResult getCommandsAtDeterminedState(comm::axisprofile::AxisprofileCommandState state,
                                            std::vector<comm::axisprofile::AxisProfileCommandType>& list) override {
    lastState = static_cast<int>(state);
    if (m_listAnswer >= 0 && static_cast<int>(state) == 5 && m_abortingCycles > 0) {
      list.push_back(static_cast<comm::axisprofile::AxisProfileCommandType>(16));
    }
    return static_cast<MotionResult>(m_listAnswer);
  }
  bool deviceFollowsControlValues() override { return m_follows; }
  void registerAxisProfile(std::shared_ptr<const AxisProfileC>) override {}
  void unregisterAxisProfile() override {}
  const AxisProfileC* getProfile() const override { return nullptr; }
  MotionResult checkAndSetPowerMode(AxisProfilePowerMode) override { return 0x140000; }
  AxisProfilePowerMode getPowerMode() override { return static_cast<AxisProfilePowerMode>(m_powerMode); }
  MotionResult clearDeviceError() override { return 0x140000; }
  MotionResult setAndCheckOperationMode(MotionAxsOperationMode) override { return 0x140000; }
  MotionAxsOperationMode getMotionOperationMode() override { return static_cast<MotionAxsOperationMode>(m_opMode); }
  std::int32_t getDeviceErrorCode() override { return 0; }
  MotionResult checkAndSetDriveHaltMode(bool) override { return 0x140000; }
  MotionResult getDriveHaltMode(bool&) override { return 0x140000; }
  MotionResult getDriveSafetyOperationMode(data::DriveSafetyOperationMode&) override { return 0xF0140002; }
  std::uint16_t getStatusWord() override { return 0; }
  bool isAxisProfileAdapterMover() override { return false; }
  IAxisProfileAdapterMover* toIAxisProfileAdapterMover() override { return nullptr; }
  bool getDeviceHasWarning() override { return false; }
  std::int32_t getReadyToOperateMode() override { return 3; }
  bool checkAndSetModuloValue(double, std::string&) override { return true; }
  MotionAxsOperationMode getLastCmdMotionOperationMode() override { return MOTION_AXS_OPMODE_POSITIONING; }
  data::DriveTorqueVelocityLimitStatus axisprofileToTorqueVelLimitStatus(
      comm::axisprofile::TorqueVelocityLimitStatus) override {
    return 0;
  }
  // The state last asked for (-1: none); the cycle asks while tests read.
  std::atomic<int> lastState{-1};

 private:
  const int& m_abortingCycles;
  const std::int32_t& m_listAnswer;
  const bool& m_follows;
  const std::uint32_t& m_opMode;
  const std::uint32_t& m_powerMode;
};

// The axis' capability table: every capability present unless the test
// names it missing.
class CapabilityDouble : public AxsCapabilityMgr {
 public:
  using AxsCapabilityMgr::readTableElement;
  CapabilityRead readTableElement(AxsCapability capability) const override {
    CapabilityRead read;
    const auto it = missing.find(static_cast<std::uint32_t>(capability));
    if (it != missing.end()) read.error = std::make_shared<const CapabilityError>(it->second);
    return read;
  }
  std::map<std::uint32_t, CapabilityError> missing;
};

class AxisDouble : public IObj, public IObjAxs {
 public:
  AxisDouble() : m_data(m_errLevelAtomic), m_cfg(&m_dia, &m_globalStm) {
    cfg::AxsLimT lim;
    lim.posMin = -1000;
    lim.posMax = 1000;
    lim.velPos = lim.velNeg = 100;
    lim.acc = lim.dec = 1000;
    lim.jerkAcc = lim.jerkDec = 0;
    m_cfg.setLim(lim);
  }
  // IObj
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return this; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &errLevel; }
  bool setErrLevel(ErrLevel level, bool) override { errLevel = level; return true; }
  cmd::ICmdFrame* getActiveCommand() const override { return active; }
  double getCycleTime() const override { return cycleTime; }
  // IObjAxs
  IObj* toIObj() override { return this; }
  data::IAxsData* getData() override { return &m_data; }
  cfg::IAxsCfg* getAxsCfg() override { return &m_cfg; }
  const AxsCapabilityMgr* getCapabilityMgr() const override { return &capabilities; }
  // The operation-mode switch takes the actual values over as they are.
  MotionResult extrapolateOpModeSwitch(bool) override { return 0x140000; }

  // What the axis object does when it adds a command.
  cmd::CmdResult registerInterfaceOutputs(cmd::ICmd* cmd);

  dia::Dia m_dia;
  std::atomic<ErrLevel> m_errLevelAtomic{ErrLevel::UNDEFINED};
  data::AxsData m_data;
  GlobalStm m_globalStm;
  cfg::AxsCfg m_cfg;
  AxsStmDouble stm;
  CapabilityDouble capabilities;
  double cycleTime = 0.001;
  std::atomic<ErrLevel> errLevel{ErrLevel::UNDEFINED};
  // The drive's power and operation mode as its adapter reports them.
  std::uint32_t powerMode = 2;
  std::uint32_t opMode = 1;
  cmd::ICmdFrame* active = nullptr;

  // The drive as the axis reports it; none for a virtual axis.
  IAxisProfileAdapter* getAxisProfileAdapter() override { return withDrive ? &m_plainAdapter : nullptr; }
  bool withDrive = true;

 private:
  job::ObjAxsDataDatum m_dataDatum{&m_data};
  job::ObjAxsCfgDatum m_cfgDatum{&m_cfg};
  job::ObjAxsStmDatum m_stmDatum{&stm};
  job::IObjDatum m_objDatum{this};
  int m_noAbortingCycles = 0;
  std::int32_t m_listsAll = 0;
  bool m_followsAlways = true;
  DriveAdapterDouble m_plainAdapter{m_noAbortingCycles, m_listsAll, m_followsAlways, opMode, powerMode};
};

// An axis with a drive: power, halt and operation-mode answers, the homed
// query of its axis profile and aborting drive commands as the test scripts
// them.
class DriveAxis : public AxisDouble {
 public:
  IAxisProfileAdapter* getAxisProfileAdapter() override { return withAdapter ? &adapter : nullptr; }

  // The drive's operation mode; a request it takes (0x140000) becomes its
  // mode, one it is still working on (0x140001) does not yet.
  std::uint32_t driveOpMode = 1;
  std::uint32_t lastRequestedOpMode = 1;
  std::deque<MotionResult> opModeAnswers;
  MotionResult opModeAnswer = 0x140000;  // once the scripted answers are used up
  std::vector<std::uint32_t> switched;   // the modes the drive was asked for
  std::deque<MotionResult> haltAnswers;
  std::vector<bool> halts;
  int abortingCycles = 0;
  std::int32_t listAnswer = 0;  // negative: the drive profile cannot list its commands
  std::deque<MotionResult> powerAnswers;
  std::vector<std::uint32_t> powerModes;
  bool reportsTakenPowerMode = false;
  // The axis profile's homed query: 1 pending, negative failure, else done.
  std::deque<int> homedAnswers;
  bool homedFlag = true;
  int homedQueries = 0;
  bool follows = true;
  bool withProfile = true;  // false: an adapter without axis profile (a virtual axis)
  const AxisProfileC* profileTable = nullptr;  // another axis profile table than the drive's own
  MotionResult clearAnswer = 0x140000;         // the clear of the device error
  bool withAdapter = true;

 private:
  class Adapter final : public DriveAdapterDouble {
   public:
    explicit Adapter(DriveAxis& axis)
        : DriveAdapterDouble(axis.abortingCycles, axis.listAnswer, axis.follows, axis.driveOpMode, axis.powerMode),
          m_axis(axis) {
      m_command.handle = &axis;
      m_command.checkAxisHomed = &Adapter::checkAxisHomed;
      m_profile.handle = this;
      m_profile.getCommandInterfaceC = &Adapter::commandInterface;
    }
    const AxisProfileC* getProfile() const override {
      if (!m_axis.withProfile) return nullptr;
      return m_axis.profileTable != nullptr ? m_axis.profileTable : &m_profile;
    }
    MotionResult clearDeviceError() override { return m_axis.clearAnswer; }
    MotionResult checkAndSetPowerMode(AxisProfilePowerMode mode) override {
      m_axis.powerModes.push_back(static_cast<std::uint32_t>(mode));
      MotionResult r = 0x140000;
      if (!m_axis.powerAnswers.empty()) {
        r = m_axis.powerAnswers.front();
        m_axis.powerAnswers.pop_front();
      }
      // A drive that reports the mode as soon as its profile takes it.
      if (m_axis.reportsTakenPowerMode && r == 0x140000) m_axis.powerMode = static_cast<std::uint32_t>(mode);
      return r;
    }
    MotionResult checkAndSetDriveHaltMode(bool halt) override {
      m_axis.halts.push_back(halt);
      if (m_axis.haltAnswers.empty()) return 0x140000;
      const MotionResult r = m_axis.haltAnswers.front();
      m_axis.haltAnswers.pop_front();
      return r;
    }
    MotionResult setAndCheckOperationMode(MotionAxsOperationMode mode) override {
      m_axis.switched.push_back(mode);
      m_axis.lastRequestedOpMode = mode;
      MotionResult r = m_axis.opModeAnswer;
      if (!m_axis.opModeAnswers.empty()) {
        r = m_axis.opModeAnswers.front();
        m_axis.opModeAnswers.pop_front();
      }
      if (r == 0x140000) m_axis.driveOpMode = mode;
      return r;
    }
    MotionAxsOperationMode getLastCmdMotionOperationMode() override {
      return static_cast<MotionAxsOperationMode>(m_axis.lastRequestedOpMode);
    }

   private:
    static const comm::axisprofile::IAxisProfileCommandC* commandInterface(void* handle) {
      return &static_cast<Adapter*>(handle)->m_command;
    }
    static comm::axisprofile::AxisProfileResultC checkAxisHomed(void* handle, bool* homed) {
      DriveAxis& axis = *static_cast<DriveAxis*>(handle);
      ++axis.homedQueries;
      *homed = axis.homedFlag;
      if (axis.homedAnswers.empty()) return 0;
      const int r = axis.homedAnswers.front();
      axis.homedAnswers.pop_front();
      return r;
    }
    DriveAxis& m_axis;
    comm::axisprofile::IAxisProfileCommandC m_command{};
    AxisProfileC m_profile{};
  };

 public:
  Adapter adapter{*this};

  // The axis' five additional-execution slots and the frames it was handed
  // back (the object's own operations, as the kernel's axis answers them).
  std::array<cmd::ICmdFrame*, 5> slotFrames{};
  std::vector<cmd::ICmdFrame*> garbage;
  cmd::ICmdFrame* getActiveAdditionalExecCmdFromSlot(std::uint32_t slot) const override {
    return slot < slotFrames.size() ? slotFrames[slot] : nullptr;
  }
  MotionResult pushAdditionalCmdToGarbageList(cmd::ICmdFrame* frame, IObj* object) override {
    (void)object;
    for (cmd::ICmdFrame*& f : slotFrames) {
      if (f == frame) {
        f = nullptr;
        garbage.push_back(frame);
        return 0x140000;
      }
    }
    return 0xF0140002;
  }
};

// Interpolation job object: constant velocity at the command's limit,
// cycle 1 ms, from the axis' position over the published distance.
class IpoJobObjectDouble : public job::JobObjectBase {
 public:
  IpoJobObjectDouble* createNew() const override { return new IpoJobObjectDouble(); }
  const char* getID() const override { return cmd::axs::JOB_OBJ_IPO_AXS; }
  MotionResult registerOutputs(job::IJobDataHandler* handler) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  std::string getJobString() const override { return "ipo"; }

  cmd::axs::IpoAxsPosDatum pos;
  cmd::axs::IpoAxsVelDatum vel;
  cmd::axs::IpoAxsAccDatum acc;
  cmd::axs::IpoAxsJrkDatum jrk;

 private:
  job::JobResult step();
  const cmd::axs::TargetIpoDistanceDatum* m_distance = nullptr;
  const cmd::DynamicLimitsDatum* m_limits = nullptr;
  const cmd::CmdAxisPositionDatum* m_target = nullptr;
  double m_left = 0.0;
  bool m_started = false;
};

// Operation-mode job object: switches the drive to its position mode in
// the pre-execution, taking one cycle.
class OpModeJobObjectDouble : public job::JobObjectBase {
 public:
  OpModeJobObjectDouble* createNew() const override { return new OpModeJobObjectDouble(); }
  const char* getID() const override { return cmd::axs::JOB_OBJ_OP_MODE; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
};

// JobEnv with the two job objects as prototypes.
class AxisJobEnv : public JobEnv {
 public:
  AxisJobEnv();
};

}  // namespace cmdtest
