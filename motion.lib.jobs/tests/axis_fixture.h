/*
 * Lets job objects run against a scripted axis without a real drive. TestCmd publishes pointers to
 * the axis and its own containers in a data handler, connects the job objects through it and fills
 * three job lists. Jobs then act on AxisDouble, whose public fields steer its answers and record
 * what was asked of it. After a cycle that does not fail, the interpolated values found in the
 * handler are written to the axis data. The axis and the job objects must outlive the command's
 * use of them, and init must precede prepare, preExecute and cycle.
 */
#pragma once
// Test doubles of the axis object, its drive and a command with its frame,
// around the kernel's real axis configuration and data; and a small test
// command that sets up and drives the job lists of one command as the
// command library does (registerOutputs of all job objects, registerInputs
// of all, addJobsToJoblist for every list tolerating 0xF000000F; preparation
// in steps, pre-execution until done, execution reset and run each cycle).

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/capability/capability_mgr.h"
#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/dia/dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_list.h"
#include "motion/core/state/i_state_machine.h"

namespace jobs_test {

using namespace motion::core;

// Keeps a list of the diagnoses sent, so a test can check codes and texts after the run while the
// base class still handles them.
class RecordingDia : public dia::Dia {
 public:
  RecordingDia() { init("ax1", ObjectType::Axis); }
  MotionResult sendDiagnosis(const char* file, const char* function, uint32_t line) override {
    // Recorded before the base call, so the entry holds the values as they were on entry, whatever
    // the base returns.
    sent.push_back({getMainDiagCode(), getDetailedDiagCode(), getDescription()});
    return Dia::sendDiagnosis(file, function, line);
  }
  struct Sent {
    std::uint32_t main;
    std::uint32_t detail;
    std::string text;
  };
  std::vector<Sent> sent;
};

// Reports the configuration state at all times; the axis configuration is built with a pointer to
// it.
class ConfigState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_CONFIGURATION; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "test"; }
};

// Command frame steered through its public fields. Only PRE_WAIT_ACTIVE is stored: writes to other
// flags are dropped and they read as false.
class FrameDouble : public cmd::ICmdFrame {
 public:
  cmd::ICmd* getCommand() override { return command; }
  std::uint64_t getId() const override { return 1; }
  cmd::ICmdFrame* getNext() override { return next; }
  cmd::ICmdFrame* getPrev() override { return nullptr; }
  dia::CmdSourceInfoInternal getSourceInfo() const override { return {}; }
  cmd::CmdState getCmdState() const override { return state; }
  bool getCmdFrameFlag(motion::core::cmd::CmdFrameFlags flag) const override { return flag == cmd::CmdFrameFlags::PRE_WAIT_ACTIVE && preWait; }
  void setCmdFrameFlag(motion::core::cmd::CmdFrameFlags flag, bool value) override {
    if (flag == cmd::CmdFrameFlags::PRE_WAIT_ACTIVE) preWait = value;
  }
  void setSourceInfo(dia::CmdSourceType, const char*, std::uint32_t) override {}
  void setCmdState(cmd::CmdState s) override { state = s; }
  std::uint64_t getSubId() const override { return 0; }
  std::uint64_t getOtherParentCmdId() const override { return 0; }
  void setSubId(std::uint64_t) override {}
  void setOtherParentCmdId(std::uint64_t) override {}
  cmd::ICmd* command = nullptr;
  // While this is null, a job such as JobObjPreWait turns to the axis's active command instead.
  cmd::ICmdFrame* next = nullptr;
  cmd::CmdState state = cmd::CmdState::INBUFFER;
  bool preWait = false;
};

// The axis: IObj and IObjAxs with the cycle share, its drive adapter and
// its capability table.
class AxisDouble : public IObj, public IObjAxs {
 public:
  AxisDouble() : cfg(&diag, &stateMachine), data(errLevel) {
    // Gives both directions a velocity limit of 100; a test that needs another one sets it on cfg.
    cfg.setLimVelPos(100.0);
    cfg.setLimVelNeg(100.0);
  }
  // IObj
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return this; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return &diag; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &errLevel; }
  // The level is replaced without comparing it to the old one, and the second argument has no
  // effect.
  bool setErrLevel(ErrLevel level, bool) override { errLevel.store(level); return true; }
  // IObjAxs
  IObj* toIObj() override { return this; }
  data::IAxsData* getData() override { return &data; }
  cfg::IAxsCfg* getAxsCfg() override { return &cfg; }
  // Clearing withAdapter makes the axis look as if it had no drive adapter, for the paths that
  // must handle null.
  IAxisProfileAdapter* getAxisProfileAdapter() override { return withAdapter ? &m_adapter : nullptr; }
  const AxsCapabilityMgr* getCapabilityMgr() const override { return withCapabilities ? &m_capabilities : nullptr; }
  MotionResult extrapolateOpModeSwitch(bool firstCall) override {
    // Stores the argument of each call, so the vector gives both the number of calls and which of
    // them were marked as first.
    extrapolations.push_back(firstCall);
    return extrapolationResult;
  }
  // cycle
  double getCycleTime() const override { return cycleTime; }
  double getRemainingCycleTime() const override { return remaining; }
  void setRemainingCycleTime(double seconds) override { remaining = seconds; }
  // Null unless a test sets activeFrame, which stands for an axis with no command running.
  cmd::ICmdFrame* getActiveCommand() const override { return activeFrame; }

  // A missing capability: the detailed code and text of its entry, and the
  // further text (a node address) the kernel may add.
  struct Missing {
    std::uint32_t detailedCode = 0;
    // Only the pointer is kept, so the text must stay valid as long as the entry is used; literals
    // do.
    const char* description = "";
    const char* addInfo = "motion/axs/Double/cfg/properties";
  };

  // errLevel, diag and stateMachine must stay declared ahead of cfg and data, whose constructors
  // receive them. Members are initialized in declaration order, whatever the initializer list
  // says.
  std::atomic<ErrLevel> errLevel{ErrLevel{}};
  RecordingDia diag;
  ConfigState stateMachine;
  cfg::AxsCfg cfg;
  data::AxsData data;
  double cycleTime = 0.002;
  double remaining = 0.0;
  cmd::ICmdFrame* activeFrame = nullptr;
  // What the drive reports, while lastCmdMode is what was last asked for. The two differ from a
  // request for a new mode until the scripted switch.
  MotionAxsOperationMode driveMode = MOTION_AXS_OPMODE_POSITIONING;
  MotionAxsOperationMode lastCmdMode = MOTION_AXS_OPMODE_POSITIONING;
  // Counts refused requests too and is not reset when the mode changes.
  int modeRequests = 0;
  // With 3, the first two requests leave driveMode alone and the third sets it. A later request
  // for another mode then takes effect at once, since 4 >= 3, unless the test resets modeRequests.
  int requestsUntilSwitched = 1;  // -1: never
  // A refused request is still counted and stored in lastCmdMode, but driveMode stays as it was.
  bool refuseMode = false;
  // The first number is the capability's enum value; if it is listed twice, the first entry wins.
  std::vector<std::pair<std::uint32_t, Missing>> missing;
  std::vector<bool> extrapolations;
  // Same value the adapter returns for a request it takes; set another to script a failing
  // extrapolation.
  MotionResult extrapolationResult = 0x140000u;
  bool withAdapter = true;
  bool withCapabilities = true;

 private:
  // The drive: takes a mode after the scripted number of requests.
  class Adapter final : public IAxisProfileAdapter {
   public:
    explicit Adapter(AxisDouble& axis) : m_axis(axis) {}
    MotionResult setAndCheckOperationMode(MotionAxsOperationMode mode) override {
      ++m_axis.modeRequests;
      m_axis.lastCmdMode = mode;
      if (m_axis.refuseMode) return 0xF0140010u;
      // The test for >= 0 is needed because a count is always greater than -1, so "never" would
      // otherwise switch on the first request.
      if (m_axis.requestsUntilSwitched >= 0 && m_axis.modeRequests >= m_axis.requestsUntilSwitched) {
        m_axis.driveMode = mode;
      }
      // Returned whether or not the mode has switched yet, so a caller has to read
      // getMotionOperationMode to learn that.
      return 0x140000u;
    }
    MotionAxsOperationMode getMotionOperationMode() override { return m_axis.driveMode; }
    MotionAxsOperationMode getLastCmdMotionOperationMode() override { return m_axis.lastCmdMode; }
    // The rest: a drive without profile that takes every request.
    void registerAxisProfile(std::shared_ptr<const AxisProfileC>) override {}
    void unregisterAxisProfile() override {}
    const AxisProfileC* getProfile() const override { return nullptr; }
    MotionResult checkAndSetPowerMode(AxisProfilePowerMode) override { return 0x140000u; }
    AxisProfilePowerMode getPowerMode() override { return APR_POWER_ON; }
    MotionResult clearDeviceError() override { return 0x140000u; }
    bool deviceFollowsControlValues() override { return true; }
    std::int32_t getDeviceErrorCode() override { return -1; }
    MotionResult checkAndSetDriveHaltMode(bool) override { return 0x140000u; }
    MotionResult getDriveHaltMode(bool&) override { return 0x140000u; }
    // Answers with a different code from its neighbours and leaves the output argument untouched.
    MotionResult getDriveSafetyOperationMode(data::DriveSafetyOperationMode&) override { return 0xF0140002u; }
    std::uint16_t getStatusWord() override { return 0; }
    bool isAxisProfileAdapterMover() override { return false; }
    IAxisProfileAdapterMover* toIAxisProfileAdapterMover() override { return nullptr; }
    bool getDeviceHasWarning() override { return false; }
    std::int32_t getReadyToOperateMode() override { return 3; }
    bool checkAndSetModuloValue(double, std::string&) override { return true; }
    MotionResult getCommandsAtDeterminedState(comm::axisprofile::AxisprofileCommandState,
                                              std::vector<comm::axisprofile::AxisProfileCommandType>&) override {
      return 0x140000u;
    }
    data::DriveTorqueVelocityLimitStatus axisprofileToTorqueVelLimitStatus(
        comm::axisprofile::TorqueVelocityLimitStatus) override {
      return 0;
    }

   private:
    AxisDouble& m_axis;
  };
  // Every capability present unless the axis lists it missing.
  class Capabilities final : public AxsCapabilityMgr {
   public:
    explicit Capabilities(const AxisDouble& axis) : m_axis(axis) {}
    using AxsCapabilityMgr::readTableElement;
    // The using declaration above keeps the base's other overloads visible, which this override
    // would otherwise hide.
    CapabilityRead readTableElement(AxsCapability capability) const override {
      // Returned unchanged when no entry matches: a read without an error object stands for a
      // present capability.
      CapabilityRead read;
      for (const auto& m : m_axis.missing) {
        // Compared as numbers because the missing list stores plain integers.
        if (m.first == static_cast<std::uint32_t>(capability)) {
          CapabilityError error;
          error.detailedCode = m.second.detailedCode;
          error.description = m.second.description;
          error.addInfo = m.second.addInfo;
          // Built anew on each read, so a test may edit the missing list between reads without
          // changing errors already handed out.
          read.error = std::make_shared<const CapabilityError>(std::move(error));
          break;
        }
      }
      return read;
    }

   private:
    const AxisDouble& m_axis;
  };
  // Both helpers keep a reference to this axis. It stays valid because the atomic member makes
  // AxisDouble neither copyable nor movable.
  Adapter m_adapter{*this};
  Capabilities m_capabilities{*this};
};

// The test command: data it publishes, lists, handler, and the cycle.
class TestCmd : public cmd::ICmd {
 public:
  explicit TestCmd(AxisDouble& axis) : m_axis(axis) {
    // Links the built-in frame back to the command, so code that starts from the frame can reach
    // it.
    frame.command = this;
    // The containers hold plain pointers, so the axis must outlive the command.
    m_objPtr.set(&axis);
    m_axsData.set(&axis.data);
    m_axsCfg.set(&axis.cfg);
    m_cmdPtr.set(this);
  }
  // ICmd
  cmd::CmdResult setCmdValues(const cmd::IContainer*, const dia::CmdSourceInfo&, IObj*, bool) override { return 0; }
  cmd::CmdResult mayBeDeleted() const override { return 0; }
  // A kernel frame built on the command places itself here.
  cmd::ICmdFrame* getFrame() const override { return placed != nullptr ? placed : const_cast<FrameDouble*>(&frame); }
  // Passing null brings the built-in frame back.
  void setFrame(cmd::ICmdFrame* f) override { placed = f; }
  std::uint32_t getPrepLevel() const override { return 0; }
  job::IJobDataHandler* getJobDataHandler() const override { return const_cast<job::JobDataHandler*>(&handler); }
  job::IJobObject* getJobObjectWithIndex(const char*, std::uint32_t) const override { return nullptr; }
  std::string getCmdOptString() const override { return {}; }
  bool isBuffered() const override { return buffered; }
  const char* getCmdName() const override { return "TestCmd"; }
  cmd::axs::IAxsCmd* toIAxsCmd() override { return nullptr; }
  const cmd::axs::IAxsCmd* toIAxsCmd() const override { return nullptr; }
  cmd::kin::IKinCmd* toIKinCmd() override { return nullptr; }
  const cmd::kin::IKinCmd* toIKinCmd() const override { return nullptr; }
  bool isRecursiveCall() const override { return recursive; }
  // The rest of the command's contract, answered plainly: the tests drive
  // the lists through init(objects), prepare(), preExecute() and cycle().
  cmd::CmdResult init(const dia::CmdSourceInfo&) override { return 0; }
  // The requested level is ignored; a call through the interface runs the same step as prepare().
  cmd::CmdResult prepare(std::uint32_t) override { return prepare(); }
  cmd::CmdResult execute() override { return 0; }
  cmd::CmdResult executeRecursive() override { return 0xF0110005u; }
  cmd::CmdResult checkObjectState() override { return 0; }
  // Reads the built-in frame, so a test sets the reported state through frame.state.
  cmd::CmdState getState() const override { return frame.state; }
  // This and the similar setters below accept the call without changing frame.state.
  cmd::CmdResult setCmdStateInBuffer() override { return 0; }
  cmd::CmdResult setCmdStateDone() override { return 0; }
  cmd::CmdResult setCmdStateAborted() override { return 0; }
  cmd::CmdResult isAllowed() override { return 0; }
  cmd::CmdResult registerObjInterfaces() override { return 0; }
  cmd::CmdResult addJob(job::IJobObject*) override { return 0; }
  bool isResetCmd() const override { return false; }
  bool isAbortCmd() const override { return false; }
  void setRecursiveCall() override { recursive = true; }
  std::vector<std::string> getJobObjectStrings() const override { return {}; }
  job::IJobObject* getJobObject(const char*) const override { return nullptr; }
  const char* getPreparationLevel() const override { return nullptr; }
  cmd::CmdResult onCmdExit() override { return 0; }
  cmd::CmdResult onCmdActivate() override { return 0; }
  bool isAdditional() const override { return false; }
  cmd::CmdResult additionalExecute() override { return 0; }
  std::uint64_t getUniqueTypeId() const override { return 0; }
  void setCmdOptString(const std::string&) override {}
  // Returns a reference, so an empty member is needed; a local vector would be gone after the
  // return.
  const std::vector<job::IJobObject*>& getJobObjectVec() const override { return m_noJobObjects; }
  void onCmdStateChanged(const cmd::ICmdFrame&, cmd::CmdState) override {}
  cmd::CmdResult setPrepLevel(std::uint32_t, std::int32_t) override { return 0; }
  std::uint32_t getCmdSlotID() const override { return cmd::CMD_NO_SLOT_ID; }
  cmd::CmdResult setCmdStatePrepared() override { return 0; }

  // What an axis command publishes of itself.
  MotionResult publishBasics() {
    using job::SectionNameList;
    // The chain stops at the first failure and returns that code, so later data stays unpublished.
    MotionResult r = job::publishJobData(handler, SectionNameList::g_objData, "AxsCmd::registerObjInterfaces", m_objPtr);
    if (r == 0) r = job::publishJobData(handler, SectionNameList::g_objData, "AxsCmd", m_axsData);
    if (r == 0) r = job::publishJobData(handler, SectionNameList::g_objData, "AxsCmd", m_axsCfg);
    if (r == 0) r = job::publishJobData(handler, SectionNameList::g_cmdData, "AxsCmd", m_cmdPtr);
    if (r == 0) r = job::publishJobData(handler, SectionNameList::g_cmdData, "AxsCmd", limits);
    if (r == 0) r = job::publishJobData(handler, SectionNameList::g_cmdData, "AxsCmd", targetDistance);
    if (r == 0) r = job::publishJobData(handler, SectionNameList::g_cmdData, "AxsCmd", targetVelocity);
    if (r == 0) r = job::publishJobData(handler, SectionNameList::g_cmdData, "AxsCmd", targetTorque);
    if (r == 0) r = job::publishJobData(handler, SectionNameList::g_cmdData, "AxsCmd", torqueRamp);
    // The target mode goes into a section of its own instead of g_cmdData, so a job has to look
    // for it there.
    if (r == 0) r = job::publishJobData(handler, SectionNameList::g_preExecOpMode, "AxsCmd", targetMode);
    // Published on request only, so tests can cover jobs both with and without a main diagnosis.
    // The flag must be set before init.
    if (r == 0 && publishMainDiag) r = job::publishJobData(handler, SectionNameList::g_cmdData, "AxsCmd", mainDiag);
    if (r == 0) r = job::publishJobData(handler, SectionNameList::g_targetPosReady, "AxsCmd", axisPosition);
    return r;
  }

  // initJobObjects: outputs of all, inputs of all, then every list.
  MotionResult init(const std::vector<job::IJobObject*>& objects) {
    // The command's own data comes first, because the objects look it up while registering.
    MotionResult r = publishBasics();
    if (r != 0) return r;
    // All outputs are registered before any input, so an object may read what a later one in the
    // vector publishes. Merging the two loops would make setup depend on the order of the vector.
    for (auto* o : objects) {
      if ((r = o->registerOutputs(&handler)) != 0) return r;
    }
    for (auto* o : objects) {
      if ((r = o->registerInputs(&handler)) != 0) return r;
    }
    const std::pair<job::IJobList*, job::JobListTypes> lists[] = {
        {&prepList, job::JOBLIST_PREPARATION}, {&preExecList, job::JOBLIST_PRE_EXECUTION}, {&execList, job::JOBLIST_EXECUTION}};
    // Objects add their jobs in vector order, and each is offered all three lists.
    for (auto* o : objects) {
      for (const auto& [list, type] : lists) {
        r = o->addJobsToJoblist(list, type);
        // An object with jobs for one list answers JOB_E_NO_JOBS_FOR_LIST for the others, so that
        // code must not end the setup.
        if (r != 0 && r != job::JOB_E_NO_JOBS_FOR_LIST) return r;
      }
    }
    // The command's own execution reads the interpolated values.
    readOptional(m_pos);
    // Done after the outputs are registered, since the values come from the job objects. A missing
    // one is no error: a test without a torque job simply leaves m_trq null.
    readOptional(m_vel);
    readOptional(m_acc);
    readOptional(m_trq);
    return 0;
  }

  // Does not reset the list first, so repeated calls carry on with the same preparation.
  job::JobResult prepare() { return prepList.runJobsBySecSeq(job::LAST_FINISHED_ALL); }
  // Like prepare(), this leaves the list's progress alone between calls; only cycle() resets its
  // list.
  cmd::CmdResult preExecute() override { return preExecList.runAllJobs(); }

  // One execution cycle with the given remaining cycle time; the values the
  // jobs published go into the axis data as the command's execution does.
  job::JobResult cycle(double remaining) {
    // Set before the jobs run, because they ask the axis for the remaining time.
    m_axis.setRemainingCycleTime(remaining);
    // Without the reset, jobs finished in the previous cycle would not start over.
    execList.resetJobListExecution();
    const job::JobResult r = execList.runAllJobs();
    // On failure the axis data keeps the values of the last cycle that did not fail.
    if (isMotionFailure(r)) return r;
    // The pointer dates from init but the value is read now, so it is this cycle's result. A value
    // nobody publishes leaves its axis field unchanged.
    if (m_pos) m_axis.data.setIpoPos(m_pos->get());
    if (m_vel) m_axis.data.setIpoVel(m_vel->get());
    if (m_acc) m_axis.data.setIpoAcc(m_acc->get());
    if (m_trq) m_axis.data.setIpoTrq(m_trq->get());
    return r;
  }

  FrameDouble frame;
  cmd::ICmdFrame* placed = nullptr;
  job::JobDataHandler handler;
  // Jobs may capture their object, as JobObjPreWait does, so the objects given to init must live
  // as long as these lists are run.
  job::JobList prepList;
  job::JobList preExecList;
  job::JobList execList;
  bool buffered = false;
  bool recursive = false;
  bool publishMainDiag = false;
  job::JobNamedType<unsigned int, CmdMainDiagnosis___t> mainDiag;
  // Public, like the containers below, so a test can fill in the command's targets and limits
  // before init publishes them.
  job::JobNamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t> limits;
  job::JobNamedType<double, TargetIpoDistance___t> targetDistance;
  job::JobNamedType<double, TargetIpoVelocity___t> targetVelocity;
  job::JobNamedType<double, TargetIpoTorque___t> targetTorque;
  job::JobNamedType<double, TorqueRampLimit___t> torqueRamp;
  job::JobNamedType<MotionAxsOperationMode, TargetAxisOperationMode___t> targetMode;
  job::JobNamedType<cmd::CmdAxisPositionT, cmd::CmdAxisPosition___t> axisPosition;

 private:
  template <typename C>
  void readOptional(const C*& out) {
    // Searches with SECTION_MATCH_EARLIER rather than for an exact section, so the values need not
    // be published in g_execFinal itself. The container type is deduced from the pointer passed
    // in, which selects the value to look for.
    if (job::readJobData(handler, job::SectionNameList::g_execFinal, job::SECTION_MATCH_EARLIER, "AxsCmd::execute()",
                         out) != 0)
      out = nullptr;
  }

  AxisDouble& m_axis;
  std::vector<job::IJobObject*> m_noJobObjects;
  job::JobNamedType<IObj*, IObjPtr___t> m_objPtr;
  job::JobNamedType<data::IAxsData*, ObjAxsData___t> m_axsData;
  job::JobNamedType<const cfg::IAxsCfg*, ObjAxsCfg___t> m_axsCfg;
  job::JobNamedType<cmd::ICmd*, ICmdPtr___t> m_cmdPtr;
  // Borrowed from the handler and not owned; null marks a value that no job object published, and
  // cycle() skips it.
  const NamedType<double, IpoAxsPos___t>* m_pos = nullptr;
  const NamedType<double, IpoAxsVel___t>* m_vel = nullptr;
  const NamedType<double, IpoAxsAcc___t>* m_acc = nullptr;
  const NamedType<double, IpoAxsTrq___t>* m_trq = nullptr;
};

}  // namespace jobs_test
