/*
 * Splits a command into a behaviour object, whose hooks have defaults an extension overrides, and
 * a proxy that supplies job lists, command states and error reporting. Values arrive through
 * setCmdValues, init then creates the named job objects and spreads them over the job lists,
 * preExecute brings the command to ACTIVE, and execute runs the execution list until it reports
 * its end. Both sides hold a pointer to each other, and the proxy deletes the behaviour. Axis and
 * kinematics variants share this path and differ in where the pre-execution list comes from and
 * how the command is finished.
 */
#pragma once
// Commands of motion extensions: the extension's behaviour object
// (CmdGeneric) and the proxy command the library wraps around it, an axis
// command for axes and a kinematics command for kinematics. The proxy asks
// the behaviour object at each decision point and runs its job objects in
// its own job lists.

#include <cinttypes>
#include <string>
#include <type_traits>
#include <vector>

#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/obj_factory.h"

namespace motion::core::cmd {

// The default hooks form a working command without jobs of its own, so a behaviour overrides just
// the decisions it wants to change. The object type fixes at compile time which command interface
// m_proxyCmd has.
template <ObjectType T>
class CmdGeneric {
 public:
  using ProxyItf = std::conditional_t<T == ObjectType::Axis, axs::IAxsCmd, kin::IKinCmd>;

  explicit CmdGeneric(std::string name) : m_cmdName(std::move(name)) {}
  virtual ~CmdGeneric() = default;

  // Names are handed to the object factory in init, in this order. The static empty list keeps the
  // returned reference valid after the call.
  virtual const std::vector<std::string>& getJobNames() const {
    static const std::vector<std::string> none;
    return none;
  }
  virtual CmdResult onSetCmdValues(const IContainer*, const dia::CmdSourceInfo&, IObj*, bool) { return STS_OK; }
  // For a kinematics the 14 is KinCmdType::GENERIC_PROXY; getCmdType of the proxy casts the number
  // back to that enum.
  virtual std::uint32_t onGetCmdType() const { return T == ObjectType::Axis ? 35u : 14u; }
  virtual CmdResult onRegisterJobListsInputs(job::IJobDataHandler&) { return STS_OK; }
  virtual CmdResult onValidate(const dia::CmdSourceInfo&, dia::IDia*) { return STS_OK; }
  virtual void onCmdStateChanged(const ICmdFrame&, CmdState) {}
  // Follows from the slot: a behaviour that returns a slot id from onGetAddCmdSlotID counts as
  // additional without overriding this as well.
  virtual bool onIsAdditional() { return onGetAddCmdSlotID() != CMD_NO_SLOT_ID; }
  // A behaviour that runs in an additional slot has to override this, since the default answers
  // with an error.
  virtual CmdResult onAdditionalExecute() { return ERR_NOT_IMPLEMENTED; }
  virtual CmdResult onCmdActivate() { return STS_OK; }
  virtual CmdResult onCmdExit() { return STS_OK; }
  virtual std::uint32_t onGetAddCmdSlotID() const { return CMD_NO_SLOT_ID; }
  virtual bool onDeviceHasToFollow() { return true; }
  virtual std::int32_t onGetPlcOpenCmdType() const { return T == ObjectType::Axis ? 0x7FFF : 0; }

 protected:
  // Null until the factory calls setProxyCmd, so a behaviour cannot use it in its constructor.
  ProxyItf* m_proxyCmd = nullptr;
  std::string m_cmdName;

 private:
  // Only the generic command factory names the proxy after the behaviour and
  // points the behaviour at it, once.
  friend class GenericCmdFactory;
  void setProxyCmd(ProxyItf* proxy) { m_proxyCmd = proxy; }
};

namespace detail {
// Names the floating-point results that run reports as a diagnosis. 0xF0000013 also lies in the
// range run accepts and prints as FPU_UNKNOWN.
inline const char* proxyFpuName(std::uint32_t result) {
  switch (result) {
    case 0xF0000010u: return "FPU_DIV_BY_ZERO";
    case 0xF0000011u: return "FPU_INVALID";
    case 0xF0000012u: return "FPU_OVERFLOW";
    default: return "FPU_UNKNOWN";
  }
}
}  // namespace detail

// The abstract proxy: the base command of the object type, the object
// factory and the behaviour object (not owned here); a kinematics proxy
// keeps its own pre-execution job list.
template <ObjectType T>
class ProxyGenCmdBase : public std::conditional_t<T == ObjectType::Axis, axs::AxsCmd, kin::KinCmd> {
 protected:
  using Base = std::conditional_t<T == ObjectType::Axis, axs::AxsCmd, kin::KinCmd>;
  static constexpr bool kAxis = T == ObjectType::Axis;

 public:
  ProxyGenCmdBase(const std::string& name, bool buffered, IObjFactory* objFactory, CmdGeneric<T>* behaviour)
      : Base(name, buffered), m_objFactory(objFactory), m_cmdGeneric(behaviour) {}

  ~ProxyGenCmdBase() override {
    // Just the kinematics proxy creates this list itself, so just that one deletes it. Before init
    // the pointer is null, which delete accepts.
    if constexpr (!kAxis) {
      delete m_preExecJoblist;
    }
  }

  // A kinematics proxy creates its pre-execution job list first; then the
  // base command's init.
  CmdResult init(const dia::CmdSourceInfo& source) override {
    if constexpr (!kAxis) {
      // A repeated init replaces the list. The pointer is cleared at once so that a failed
      // creation below leaves null and the destructor does not delete the old list again.
      delete m_preExecJoblist;
      m_preExecJoblist = nullptr;
      IAmCreatable* created = nullptr;
      if (m_objFactory == nullptr ||
          m_objFactory->createObj("motion::core::JobList", ObjFactoryType::JOB_LIST, created) !=
              result::OBJ_FACTORY_OK ||
          (m_preExecJoblist = dynamic_cast<job::IJobList*>(created)) == nullptr) {
        // Reached with an object when the factory delivered something that is not a job list; it
        // belongs to nobody else yet and is released here.
        delete created;
        DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                            "Failed to create the pre-execution joblist!");
        return ERR_OBJ_FACTORY;
      }
    }
    return Base::init(source);
  }

  // Axis: the behaviour decides (an override of the axis command's).
  bool deviceHasToFollow() const { return this->m_cmdGeneric->onDeviceHasToFollow(); }

 protected:
  IObjFactory* m_objFactory;
  CmdGeneric<T>* m_cmdGeneric;
  job::IJobList* m_preExecJoblist = nullptr;  // kinematics only
};

// The concrete proxy. It translates the base command's virtual calls into behaviour hooks and
// turns job list results into command results and state changes.
template <ObjectType T>
class ProxyGenCmd final : public ProxyGenCmdBase<T> {
  using Base = ProxyGenCmdBase<T>;
  // Declared again because names from a base class that depends on T are not found by unqualified
  // lookup.
  static constexpr bool kAxis = T == ObjectType::Axis;

 public:
  // Only the generic command factory builds proxies; it owns the behaviour
  // object from here.
  ProxyGenCmd(const std::string& name, bool buffered, IObjFactory* objFactory, CmdGeneric<T>* behaviour)
      : Base(name, buffered, objFactory, behaviour), m_ownedCmdGeneric(behaviour) {}

  // Runs before the base destructors, so the vector is cleared and the borrowed pointer nulled to
  // keep them from meeting deleted objects. Job objects go first, while the behaviour still
  // exists.
  ~ProxyGenCmd() override {
    for (job::IJobObject* object : this->m_jobObjects) {
      delete object;
    }
    this->m_jobObjects.clear();
    delete m_ownedCmdGeneric;
    m_ownedCmdGeneric = nullptr;
    this->m_cmdGeneric = nullptr;
  }


  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj, bool buffered) override {
    const CmdResult r = this->m_cmdGeneric->onSetCmdValues(data, source, obj, buffered);
    if (isCmdFailure(r)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                          "%s: onSetCmdValues failed during setCmdValues. Error 0x%x", this->getCmdName(), r);
      return r;
    }
    // Validation happens once per path: an unbuffered command is validated here, a buffered one at
    // the end of init, after its job objects have been initialised.
    if (this->isBuffered()) {
      return r;
    }
    const CmdResult v = this->m_cmdGeneric->onValidate(source, this->getDia());
    if (isCmdFailure(v)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                          "%s: onValidate failed during setCmdValues. Error 0x%x", this->getCmdName(), v);
    }
    return v;
  }

  CmdResult init(const dia::CmdSourceInfo& source) override {
    // Job objects the options added before init stay; the behaviour's are appended.
    const CmdResult base = Base::init(source);
    if (isCmdFailure(base)) {
      return base;
    }
    job::IJobDataHandler* handler = this->getJobDataHandler();
    // The behaviour registers its inputs before the job objects exist, so they are already in the
    // handler when initJobObjects passes that handler on.
    const CmdResult in = this->m_cmdGeneric->onRegisterJobListsInputs(*handler);
    if (isCmdFailure(in)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                          "%s: onRegisterJobListsInputs failed. Error 0x%x", this->getCmdName(), in);
      return in;
    }
    for (const std::string& name : this->m_cmdGeneric->getJobNames()) {
      IAmCreatable* created = nullptr;
      // Without a factory the failure code is set by hand, so a missing factory takes the same
      // error path as a failed creation.
      const MotionResult r = this->m_objFactory != nullptr
                                 ? this->m_objFactory->createObj(name.c_str(), ObjFactoryType::JOB_OBJECT, created)
                                 : result::OBJ_FACTORY_E_FAILED;
      auto* object = created != nullptr ? dynamic_cast<job::IJobObject*>(created) : nullptr;
      // Both conditions count: a success code with an object of another type is a failure too, and
      // that object is deleted here.
      if (isMotionFailure(r) || object == nullptr) {
        delete created;
        DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                            "%s: Failed to create job object %s. Error 0x%x", this->getCmdName(), name.c_str(), r);
        return ERR_OBJ_FACTORY;
      }
      // Stored immediately, so if the second of three names fails, the first object is still freed
      // by the destructor.
      this->m_jobObjects.push_back(object);
    }
    const CmdResult jobs =
        CmdHelper::initJobObjects(this->m_jobObjects, jobLists(), handler, this->getTrace());
    if (isCmdFailure(jobs)) {
      return jobs;
    }
    if (this->isBuffered()) {
      const CmdResult v = this->m_cmdGeneric->onValidate(source, this->getDia());
      if (isCmdFailure(v)) {
        return v;
      }
    }
    return STS_OK;
  }

  // May be called repeatedly while it returns STS_PENDING; each such call goes through
  // Base::preExecute again and then continues with the lists not yet finished. After success a
  // further call is refused.
  CmdResult preExecute() override {
    job::IJobList* preExec = preExecList();
    if (preExec == nullptr) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                          "preExecute called before successful call to initPreExecJoblist!");
      return ERR_NOK;
    }
    if (this->m_preExecFinished) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                          "preExecute called again. It may only be called once!");
      return ERR_NOK;
    }
    const CmdResult base = Base::preExecute();
    if (isCmdFailure(base)) {
      return base;
    }
    // An unbuffered command gets its preparation jobs run here, ahead of the pre-execution jobs.
    // For a buffered command this step is skipped.
    if (!this->isBuffered()) {
      job::IJobList* prep = this->getPrepJobList();
      if (prep != nullptr && !prep->finishedAllJobs()) {
        const job::JobResult r = prep->runAllJobs();
        if (isMotionFailure(r)) {
          DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                              "%s: Prepare job %s failed. Error 0x%x", this->getCmdName(),
                              prep->getErrJobName().c_str(), r);
          return ERR_JOB_PREP_FAILED;
        }
        // No failure but jobs left over: the caller has to come back, and the pre-execution list
        // is not touched until preparation is complete.
        if (!prep->finishedAllJobs()) {
          return STS_PENDING;
        }
      }
    }
    if (!preExec->finishedAllJobs()) {
      const job::JobResult r = preExec->runAllJobs();
      if (isMotionFailure(r)) {
        DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                            "%s: Pre-execution job %s failed. Error 0x%x", this->getCmdName(),
                            preExec->getErrJobName().c_str(), r);
        return ERR_JOB_EXEC_FAILED;
      }
      if (!preExec->finishedAllJobs()) {
        return STS_PENDING;
      }
    }
    // Set before the state change, so from here on run skips preExecute whatever setCmdStateActive
    // returns.
    this->m_preExecFinished = true;
    return this->setCmdStateActive();
  }

  CmdResult execute() override { return run(false); }
  // Differs from execute in one case: when the list reports JOB_FINISHED, the command is not
  // finished here and stays in its state.
  CmdResult executeRecursive() override { return run(true); }

  CmdResult additionalExecute() override {
    const CmdResult r = this->m_cmdGeneric->onAdditionalExecute();
    // The behaviour signals the end of an additional command with this code; the proxy then
    // finishes it and still returns the behaviour's code.
    if (r == STS_ADD_CMD_FINISHED) {
      (void)finish();  // a refused end is traced only
    }
    return r;
  }
  CmdResult onCmdActivate() override { return this->m_cmdGeneric->onCmdActivate(); }
  CmdResult onCmdExit() override { return this->m_cmdGeneric->onCmdExit(); }
  // Passed on as the frame reports it: the state the frame left.
  void onCmdStateChanged(const ICmdFrame& frame, CmdState previous) override {
    this->m_cmdGeneric->onCmdStateChanged(frame, previous);
  }
  std::uint32_t getCmdSlotID() const override { return this->m_cmdGeneric->onGetAddCmdSlotID(); }
  auto getCmdType() const -> std::conditional_t<kAxis, std::uint32_t, kin::KinCmdType> override {
    return static_cast<std::conditional_t<kAxis, std::uint32_t, kin::KinCmdType>>(this->m_cmdGeneric->onGetCmdType());
  }

  auto getPlcOpenCmdType() const
      -> std::conditional_t<kAxis, statemachine::PlcOpenCmdAxis, statemachine::PlcOpenCmdGroup> override {
    using R = std::conditional_t<kAxis, statemachine::PlcOpenCmdAxis, statemachine::PlcOpenCmdGroup>;
    return static_cast<R>(this->m_cmdGeneric->onGetPlcOpenCmdType());
  }

 private:
  // The two members differ by one letter's case: m_preExecJobList is inherited from the axis
  // command, m_preExecJoblist is the kinematics proxy's own and stays null for an axis.
  [[gnu::visibility("hidden")]] job::IJobList* preExecList() const {
    if constexpr (kAxis) {
      return this->m_preExecJobList;
    } else {
      return this->m_preExecJoblist;
    }
  }

  // Pairs each list with its phase so that initJobObjects can assign the job objects; needs the
  // lists that the base init has set up.
  [[gnu::visibility("hidden")]] std::vector<CmdHelper::JobListPair> jobLists() const {
    if constexpr (kAxis) {
      return {{this->getPrepJobList(), job::JOBLIST_PREPARATION},
              {this->m_preExecJobList, job::JOBLIST_PRE_EXECUTION},
              {this->getExecJobList(), job::JOBLIST_EXECUTION}};
    } else {
      return this->getProxyJobLists(this->m_preExecJoblist);
    }
  }

  [[gnu::visibility("hidden")]] CmdResult finish() {
    if constexpr (kAxis) {
      statemachine::axs::IStateAxs* stm = this->m_axsStm;
      if (stm == nullptr) {
        DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                            "interfaces must be registered, before calling finishCmd!");
        return ERR_NOK;
      }
      // The state machine must accept the end first. If it refuses, the command is not set to DONE
      // and the caller gets the error.
      if (isMotionFailure(stm->iCmdDone())) {
        this->traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_AXS_STATE,
                       this->axsStateName());
        return ERR_INVALID_AXS_STATE;
      }
      return this->setCmdStateDone();
    } else {
      return this->finishKinCmd();
    }
  }

  [[gnu::visibility("hidden")]] CmdResult run(bool recursive) {
    // Makes up for a preExecute that has not completed. If it succeeds, execution follows in the
    // same call; if it is pending, no execution job runs yet.
    if (!this->m_preExecFinished) {
      const CmdResult r = preExecute();
      if (isCmdFailure(r) || r == STS_PENDING) {
        return r;
      }
    }
    const CmdState state = this->getState();
    // Calling again after the end is harmless: the list is not run another time.
    if (state == CmdState::DONE) {
      return STS_OK;
    }
    if (state != CmdState::ACTIVE) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                          "state must be ACTIVE while executing m_executionJoblist!");
      return ERR_NOK;
    }
    job::IJobList* list = this->getExecJobList();
    // Reset before every pass, also after one that returned STS_PENDING, unlike the preparation
    // and pre-execution lists, which are run again without a reset.
    list->resetJobListExecution();
    const job::JobResult r = list->runAllJobs();
    // JOB_OK leaves the command ACTIVE for the next call; JOB_FINISHED is the result that ends it.
    // JOB_SWITCH_CMD is passed up without finishing the command here.
    switch (r) {
      case job::JOB_OK:
        return STS_OK;
      case job::JOB_FINISHED:
        return recursive ? STS_OK : finish();
      case job::JOB_LOOKAHEAD_REQUIRED:
        DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                            "%s: Unexpected return value STS_LOOKAHEAD_REQUIRED from job list execution.",
                            this->getCmdName());
        return ERR_JOB_EXEC_FAILED;
      case job::JOB_IN_WORK:
        return STS_PENDING;
      case job::JOB_SWITCH_CMD:
        return STS_SWITCH_CMD;
      default:
        break;
    }
    // Floating-point results additionally go to the diagnosis with command, id and job. For
    // example, 0xF0000010 is reported as FPU_DIV_BY_ZERO and the call returns ERR_JOB_EXEC_FAILED.
    if (r >= 0xF0000010u && r <= 0xF0000013u) {
      if (dia::IDia* dia = this->getDia()) {
        // A command without a frame is still reported, with an empty source and id 0.
        ICmdFrame* frame = this->getFrame();
        const dia::CmdSourceInfoInternal source =
            frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
        const std::uint64_t id = frame != nullptr ? frame->getId() : 0;
        const std::string job = list->getErrJobName();
        dia->setNewDiag(0x090F2001u, 0x0C570004u, source, __FILE__, __func__, __LINE__,
                        "Execution of cmd: %s (ID %" PRIu64 "); job: %s; %s", this->getCmdName(), id, job.c_str(),
                        detail::proxyFpuName(r));
      }
      return ERR_JOB_EXEC_FAILED;
    }
    // Failures and unknown success codes are traced differently but return the same error, so a
    // result this switch does not know never counts as progress.
    if (isMotionFailure(r)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                          "%s: Execution of job %s failed. Error 0x%x", this->getCmdName(),
                          list->getErrJobName().c_str(), r);
    } else {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                          "%s: Unexpected job result code (0x%x) from job list execution.", this->getCmdName(), r);
    }
    return ERR_JOB_EXEC_FAILED;
  }

  // Same object as m_cmdGeneric in the base, which merely borrows it; this pointer is the one
  // deleted.
  CmdGeneric<T>* m_ownedCmdGeneric;
};

}  // namespace motion::core::cmd
