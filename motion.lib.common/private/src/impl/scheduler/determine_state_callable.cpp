/*
 * Answers the scheduler's state change events and brings the motion kernel into the matching
 * state. A Begin step checks whether the switch may start, and an Execute step answers IN_PROCESS
 * while it wants to be called again. Slow kernel requests run on a worker thread: Execute stores
 * the request in s_switchingState and posts the semaphore, and the worker writes SWITCHING_FAILED
 * there if it cannot carry it out. Success is not written back; Execute reads it from the kernel's
 * own state. The request therefore stays set until a later Begin clears it, which also keeps it
 * from being posted twice.
 */
#include "motion/core/scheduler/determine_state_callable.h"

#include <pthread.h>

#include <flatbuffers/flatbuffers.h>

#include "kernel_access.h"
#include "motion/core/debug_trace.h"
#include "sched_tables_generated.h"

// A test program may define this hook to shorten the pause; the library
// defines nothing of it.
extern "C" int64_t mov_common_state_switch_poll_ns() __attribute__((weak));

namespace motion::core {

namespace cs = ::common::scheduler;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using detail::KernelView;
using detail::stateIs;
using motion::common::ExtDepMgr;
using motion::common::ExtDepMotionSysIF;

namespace {

// Pause between the worker's polls of the kernel.
constexpr int64_t POLL_PERIOD_NS = 10'000'000;

constexpr uint32_t OPERATING_BEGIN_ANSWER = 4200;
constexpr uint32_t DEFAULT_CYCLE_TIME_US = 20000;
// A Task table is more than its root offset and an empty vtable.
constexpr size_t MIN_TASK_TABLE_BYTES = 12;

// The trace names the step that misses them.
SchedEventResponse missingFunctions(const char* function, uint32_t line) {
  // Calls doTrace directly because the entry must carry the caller's function and line, not those
  // of this helper. The error response is returned whether or not error traces are enabled.
  if (DebugTrace::isErrorEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, function, line, "nullptr detected!");
  }
  return cs::SCHED_EVENT_RESPONSE_ERROR;
}

}  // namespace

// The thread enters internalStateSwitch() at once, so the members it uses, such as m_semaphore and
// m_stop, must be constructed before m_thread.
DetermineStateCallable::DetermineStateCallable() : m_thread([this] { internalStateSwitch(); }) {
  // Linux allows 15 characters for a thread name and refuses longer ones; this one has 14.
  pthread_setname_np(m_thread.native_handle(), "motion.stateSw");
}

DetermineStateCallable::~DetermineStateCallable() { stopThread(); }

// May be called again after the thread has ended. It blocks until the worker returns, which can
// take a running kernel request or one poll pause.
void DetermineStateCallable::stopThread() {
  // Set before the post: a worker woken first could miss the flag and wait again, and join() would
  // never return.
  m_stop.store(true);
  wakeupThread();
  // Joined already when the factories were withdrawn before the destructor.
  if (m_thread.joinable()) {
    m_thread.join();
  }
}

// The semaphore counts, so a post made while the worker is still busy is kept for its next wait.
void DetermineStateCallable::wakeupThread() { m_semaphore.post(); }

// Triggers the kernel in OPERATING and EXIT; in the other states the tick succeeds without
// touching it. The function check comes first, so a missing kernel is an error in every state.
SchedEventResponse DetermineStateCallable::executeTick() {
  const ExtDepMotionSysIF& sys = *ExtDepMgr::getInstance().getExtDepMotionSysIF();
  void* handle = sys.getHandle();
  const auto trigger = sys.get<motion::common::TriggerDetermineStateFn>(ExtDepMotionSysIF::TRIGGER_DETERMINE_STATE);
  if (handle == nullptr || trigger == nullptr) {
    return missingFunctions(__func__, __LINE__);
  }
  const SchedState state = getState();
  if (state == cs::SCHED_STATE_OPERATING || state == cs::SCHED_STATE_EXIT) {
    return isMotionFailure(trigger(handle)) ? cs::SCHED_EVENT_RESPONSE_ERROR : cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  return cs::SCHED_EVENT_RESPONSE_OKAY;
}

// END has nothing left to do, because Execute has already set the new state by the time it answers
// OKAY.
SchedEventResponse DetermineStateCallable::switchToSetup(const SchedEventPhase& phase, Variant& data) {
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN:
      return switchSetupBegin(data);
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      return switchSetupExecute();
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

SchedEventResponse DetermineStateCallable::switchToOperating(const SchedEventPhase& phase, Variant& data) {
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN:
      return switchOperatingBegin(data);
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      return switchOperatingExecute();
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

SchedEventResponse DetermineStateCallable::switchToService(const SchedEventPhase& phase, Variant& data) {
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN:
      return switchServiceBegin(data);
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      return switchServiceExecute();
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

SchedEventResponse DetermineStateCallable::changeTaskProperties(const SchedEventPhase& phase, const Variant& data) {
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN:
      return changePropertiesBegin();
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      return changePropertiesExecute(data);
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

// Takes no answer data: leaving has no precondition to refuse on, and the work is done in Execute
// without the worker thread.
SchedEventResponse DetermineStateCallable::switchToExit(const SchedEventPhase& phase) {
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN:
      MOV_TRACE_MSG("Callable switchToExit");
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      return switchExitExecute();
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

SchedEventResponse DetermineStateCallable::switchSetupBegin(Variant& data) {
  MOV_TRACE_MSG("Callable switchSetupBegin");
  // Reference for Execute's reboot test, taken before any early return.
  m_bootCtrSnapshot.store(ExtDepMgr::getInstance().getBootCtr());
  if (getState() == cs::SCHED_STATE_SETUP) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  const KernelView kernel = KernelView::load();
  if (!kernel.hasPreconditionFunctions()) {
    return missingFunctions(__func__, __LINE__);
  }
  // Clears what the last switch left. A remaining SWITCHING_FAILED would make Execute refuse at
  // once, and a remaining request would keep it from waking the worker.
  s_switchingState.store(SWITCHING_NONE);
  // The preconditions count when leaving OPERATING; from the other states the switch may start
  // without them.
  if (getState() != cs::SCHED_STATE_OPERATING) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  if (kernel.preconditionsMet()) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  MOV_TRACE_ERR("Precondition in motion system not fulfilled! Cannot respond to scheduler SETUP event request!");
  setErrorResponse(kernel.systemDia(), data);
  return cs::SCHED_EVENT_RESPONSE_ERROR;
}

// Called again and again until the kernel is in Configuration. The first call that finds no
// request pending hands one to the worker; later calls just look at the result.
SchedEventResponse DetermineStateCallable::switchSetupExecute() {
  // Lets the next switch to OPERATING decide anew whether this callable came first.
  s_firstOperatingTriggered.store(FIRST_OPERATING_NONE);
  const KernelView kernel = KernelView::load();
  ExtDepMgr& mgr = ExtDepMgr::getInstance();
  const std::function<void()>& reset = mgr.getMotionResetConfigMethod();
  if (!kernel.hasReadFunctions() || kernel.setMotionComponentState == nullptr) {
    return missingFunctions(__func__, __LINE__);
  }
  // The reset function is the manager's, not the record's: refused without a trace.
  if (!reset) {
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
  // The switch is already done; the kernel is told the component state once more and the worker is
  // not needed.
  if (getState() == cs::SCHED_STATE_SETUP) {
    kernel.setMotionComponentState(kernel.handle, MotionComponentState::SETUP);
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  // Read once, so that the failure test and the pending test below judge the same value.
  const uint32_t switching = s_switchingState.load();
  if (switching == SWITCHING_FAILED) {
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
  // From SERVICE the kernel has to boot anew with a reset configuration:
  // "Configuration" counts only once the boot counter has moved on.
  const bool rebootPending =
      getState() == cs::SCHED_STATE_SERVICE && m_bootCtrSnapshot.load() >= mgr.getBootCtr();
  // Coming from SERVICE the kernel is usually in Configuration already, which alone proves
  // nothing. With a snapshot of 3 and a boot counter of 3 the reboot is pending (3 >= 3) and a
  // request is made; once the counter is 4 the test 3 >= 4 fails, and Configuration completes the
  // switch.
  if (stateIs(kernel.getMotionState(kernel.handle), detail::MOTION_STATE_CONFIGURATION) && !rebootPending) {
    setState(cs::SCHED_STATE_SETUP);
    kernel.setMotionComponentState(kernel.handle, MotionComponentState::SETUP);
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  if (switching != SWITCHING_NONE) {
    return cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
  }
  if (getState() == cs::SCHED_STATE_SERVICE) {
    // Must run before the worker is woken, since the worker boots the kernel with the
    // configuration this call leaves.
    reset();
  }
  s_switchingState.store(SWITCHING_SETUP);
  // Taken before the wake-up: a boot that finished earlier than the snapshot would already be
  // counted in it, and the reboot would look pending for good.
  m_bootCtrSnapshot.store(mgr.getBootCtr());
  wakeupThread();
  return cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
}

// Refuses in the kernel's Error state alone. Whether the other states can lead to Running is
// decided in Execute.
SchedEventResponse DetermineStateCallable::switchOperatingBegin(Variant& data) {
  MOV_TRACE_MSG("Callable switchToOperatingBegin");
  const KernelView kernel = KernelView::load();
  if (!kernel.hasReadFunctions() || kernel.getDiagObj == nullptr) {
    return missingFunctions(__func__, __LINE__);
  }
  s_switchingState.store(SWITCHING_NONE);
  const char* state = kernel.getMotionState(kernel.handle);
  if (!stateIs(state, detail::MOTION_STATE_ERROR)) {
    data.setValue(OPERATING_BEGIN_ANSWER);
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  MOV_TRACE_ERR("invalid motion state: %s!", state);
  setErrorResponse(kernel.systemDia(), data);
  return cs::SCHED_EVENT_RESPONSE_ERROR;
}

SchedEventResponse DetermineStateCallable::switchOperatingExecute() {
  uint32_t none = FIRST_OPERATING_NONE;
  // Changes the mark only if it is still NONE. A different value set earlier stays, and the return
  // statement at the end then answers differently.
  s_firstOperatingTriggered.compare_exchange_strong(none, FIRST_OPERATING_DETERMINE_STATE);
  const KernelView kernel = KernelView::load();
  if (!kernel.hasReadFunctions()) {
    return missingFunctions(__func__, __LINE__);
  }
  // Set before the kernel runs, because executeTick() triggers the kernel in OPERATING but not in
  // SETUP or SERVICE. The kernel is thus ticked while it boots.
  setState(cs::SCHED_STATE_OPERATING);
  if (s_switchingState.load() == SWITCHING_FAILED) {
    MOV_TRACE_MSG("switching state error");
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
  const char* state = kernel.getMotionState(kernel.handle);
  if (stateIs(state, detail::MOTION_STATE_ERROR)) {
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
  if (stateIs(state, detail::MOTION_STATE_RUNNING)) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  if (stateIs(state, detail::MOTION_STATE_CONFIGURATION)) {
    uint32_t idle = SWITCHING_NONE;
    // The exchange succeeds for one call only; later calls find SWITCHING_OPERATING and do not
    // post again.
    if (s_switchingState.compare_exchange_strong(idle, SWITCHING_OPERATING)) {
      wakeupThread();
    }
  } else if (!stateIs(state, detail::MOTION_STATE_BOOTING)) {
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
  // The kernel is not running yet here. If this callable set the mark, the answer is already OKAY
  // and the boot goes on in the worker; otherwise the scheduler is told to keep asking until
  // Running is seen above.
  return s_firstOperatingTriggered.load() == FIRST_OPERATING_DETERMINE_STATE ? cs::SCHED_EVENT_RESPONSE_OKAY
                                                                              : cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
}

// Works without the worker: one request and the state is changed. The kernel's Configuration and
// Error states need no stop, so from Running or Booting, for example, Error is requested first.
SchedEventResponse DetermineStateCallable::switchExitExecute() {
  s_firstOperatingTriggered.store(FIRST_OPERATING_NONE);
  const KernelView kernel = KernelView::load();
  if (!kernel.hasStateFunctions()) {
    return missingFunctions(__func__, __LINE__);
  }
  const char* state = kernel.getMotionState(kernel.handle);
  if (!stateIs(state, detail::MOTION_STATE_CONFIGURATION) && !stateIs(state, detail::MOTION_STATE_ERROR)) {
    if (isMotionFailure(kernel.requestMotionState(kernel.handle, detail::MOTION_STATE_ERROR))) {
      MOV_TRACE_ERR(
          "Trigger an emergency stop in the motion system failed! Cannot respond to scheduler SWITCH_TO_EXIT event "
          "request!");
      return cs::SCHED_EVENT_RESPONSE_ERROR;
    }
  }
  // Reached only when no stop was needed or the request was accepted; a refused request leaves the
  // old state in place.
  setState(cs::SCHED_STATE_EXIT);
  return cs::SCHED_EVENT_RESPONSE_OKAY;
}

SchedEventResponse DetermineStateCallable::switchServiceBegin(Variant& data) {
  MOV_TRACE_MSG("Callable switchToServiceBegin");
  if (getState() == cs::SCHED_STATE_SERVICE) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  const KernelView kernel = KernelView::load();
  if (!kernel.hasPreconditionFunctions()) {
    return missingFunctions(__func__, __LINE__);
  }
  // As in switchSetupBegin(), a failure or request left by the previous switch would block this
  // one.
  s_switchingState.store(SWITCHING_NONE);
  if (getState() != cs::SCHED_STATE_OPERATING) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  if (kernel.preconditionsMet()) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  MOV_TRACE_ERR("Precondition in motion system not fulfilled! Cannot respond to scheduler SERVICE event request!");
  setErrorResponse(kernel.systemDia(), data);
  return cs::SCHED_EVENT_RESPONSE_ERROR;
}

// Follows the pattern of switchSetupExecute() without the boot counter: Configuration is enough
// here, since entering SERVICE needs no reboot.
SchedEventResponse DetermineStateCallable::switchServiceExecute() {
  s_firstOperatingTriggered.store(FIRST_OPERATING_NONE);
  const KernelView kernel = KernelView::load();
  if (!kernel.hasReadFunctions() || kernel.setMotionComponentState == nullptr) {
    return missingFunctions(__func__, __LINE__);
  }
  if (getState() == cs::SCHED_STATE_SERVICE) {
    kernel.setMotionComponentState(kernel.handle, MotionComponentState::SERVICE);
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  // Tested before the kernel's state, so a failed request is reported even if the kernel shows
  // Configuration.
  if (s_switchingState.load() == SWITCHING_FAILED) {
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
  if (stateIs(kernel.getMotionState(kernel.handle), detail::MOTION_STATE_CONFIGURATION)) {
    setState(cs::SCHED_STATE_SERVICE);
    kernel.setMotionComponentState(kernel.handle, MotionComponentState::SERVICE);
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  uint32_t idle = SWITCHING_NONE;
  if (s_switchingState.compare_exchange_strong(idle, SWITCHING_SERVICE)) {
    wakeupThread();
  }
  return cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
}

// Two conditions have to hold: this callable is in SETUP or SERVICE, and the kernel is in Booting
// or Configuration. A cycle time is thus not changed under a running kernel.
SchedEventResponse DetermineStateCallable::changePropertiesBegin() {
  const SchedState current = getState();
  if (current != cs::SCHED_STATE_SETUP && current != cs::SCHED_STATE_SERVICE) {
    MOV_TRACE_ERR(
        "Motion callable/scheduler not in state CONFIG! Cannot respond to scheduler TASK_PROPERTIES_CHANGE event "
        "request!");
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
  const KernelView kernel = KernelView::load();
  if (kernel.handle == nullptr || kernel.getMotionState == nullptr) {
    return missingFunctions(__func__, __LINE__);
  }
  const char* state = kernel.getMotionState(kernel.handle);
  if (stateIs(state, detail::MOTION_STATE_BOOTING) || stateIs(state, detail::MOTION_STATE_CONFIGURATION)) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  MOV_TRACE_ERR(
      "Motion system not in state Booting or Configuration! Cannot respond to scheduler TASK_PROPERTIES_CHANGE event "
      "request!");
  return cs::SCHED_EVENT_RESPONSE_ERROR;
}

SchedEventResponse DetermineStateCallable::changePropertiesExecute(const Variant& data) {
  const KernelView kernel = KernelView::load();
  if (kernel.handle == nullptr || kernel.setCycleTime == nullptr) {
    return missingFunctions(__func__, __LINE__);
  }
  // The type is tested first and the pointer last, and the verifier below is built only if all
  // three tests pass.
  bool valid = data.getType() == VariantType::FLATBUFFERS && data.getSize() >= MIN_TASK_TABLE_BYTES &&
               data.getData() != nullptr;
  if (valid) {
    // Limits the nesting to 64 levels and the tables to 1000000, and checks alignment. The nullptr
    // in the next call means that no file identifier is expected.
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data.getData()), data.getSize(), 64, 1000000, true);
    valid = verifier.VerifyBuffer<::common::scheduler::fbs::Task>(nullptr);
  }
  if (!valid) {
    MOV_TRACE_ERR(
        "Verification of motion task flatbuffer failed! Cannot respond to scheduler TASK_PROPERTIES_CHANGE event "
        "request!");
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
  // GetRoot checks nothing itself; it relies on the verification above. A cycle time missing from
  // the table reads as the schema's default.
  const auto* task = flatbuffers::GetRoot<::common::scheduler::fbs::Task>(data.getData());
  const uint32_t cycleUs = task->cycleTime();
  // Dividing as double keeps the fraction: with a divisor of 1000000, a cycle time of 2000 becomes
  // 0.002.
  const double seconds = static_cast<double>(cycleUs) / m_cycleTimeDivisor;
  MOV_TRACE_MSG("Scheduler properties changed: new cycle time: %d converted for motion objects: %f",
                static_cast<int>(cycleUs), seconds);
  if (isMotionFailure(kernel.setCycleTime(kernel.handle, seconds))) {
    MOV_TRACE_ERR(
        "Converted cycle time %f s not accepted from motion system! Cannot respond to scheduler "
        "TASK_PROPERTIES_CHANGE event request!",
        seconds);
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
  return cs::SCHED_EVENT_RESPONSE_OKAY;
}

// Returns false once a stop was asked for. The flag is read after the pause, so a stop is noticed
// up to one pause late, 10 ms by default.
bool DetermineStateCallable::sleepPoll() {
  const int64_t ns = mov_common_state_switch_poll_ns != nullptr ? mov_common_state_switch_poll_ns() : POLL_PERIOD_NS;
  timespec rest{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (nanosleep(&rest, &rest) != 0) {
  }
  return !m_stop.load();
}

// Body of the worker thread: one wake-up, one request. Failures are left in s_switchingState for
// the next Execute call, and the loop goes on to serve later requests.
void DetermineStateCallable::internalStateSwitch() {
  for (;;) {
    MOV_TRACE_MSG("DetermineStateCallable::internalStateSwitch() --> wait for new trigger");
    m_semaphore.wait();
    if (m_stop.load()) {
      // No worker is left after this, so a later Execute gets an error instead of waiting for an
      // answer that cannot come.
      s_switchingState.store(SWITCHING_FAILED);
      return;
    }
    // Loaded anew for each request, so functions registered since the last one are seen.
    const KernelView kernel = KernelView::load();
    if (!kernel.hasStateFunctions()) {
      MOV_TRACE_ERR("nullptr detected!");
      s_switchingState.store(SWITCHING_FAILED);
      continue;
    }
    switch (s_switchingState.load()) {
      case SWITCHING_SERVICE: {
        if (!kernel.hasPreconditionFunctions() || kernel.setObjErrorLevel == nullptr) {
          MOV_TRACE_ERR("nullptr detected!");
          s_switchingState.store(SWITCHING_FAILED);
          break;
        }
        MOV_TRACE_MSG("Switch motion system to SERVICE requested. Check, if all axes are without power.");
        // Missing preconditions do not refuse SERVICE here, unlike in the OPERATING branch of
        // SWITCHING_SETUP. They are reported and the error level is raised, then the switch goes
        // on once all objects stand still.
        if (!kernel.preconditionsMet()) {
          dia::IDia* system = kernel.systemDia();
          // Without a diagnosis object just the message is dropped; the error level below is set
          // all the same.
          if (system != nullptr) {
            system->clear();
            system->init("System", ObjectType::Undefined);
            system->setDiagCode(0x090F6001u, 0x0C560300u, __FILE__, __func__, __LINE__);
            system->sendDiagnosis(__FILE__, __func__, __LINE__);
          }
          kernel.setObjErrorLevel(kernel.handle, ObjectType::Undefined, ErrLevel::SEVERE);
        }
        MOV_TRACE_MSG("Wait for standstill of all axes.");
        // A stop while polling ends the thread and leaves the switch as it is.
        while (!kernel.allMotionObjectsStopped(kernel.handle)) {
          if (!sleepPoll()) {
            return;
          }
        }
        MOV_TRACE_MSG("Request motion to switch to CONFIG.");
        // Requested after standstill. On success nothing is stored: switchServiceExecute() sees
        // Configuration in the kernel and finishes the switch.
        if (isMotionFailure(kernel.requestMotionState(kernel.handle, detail::MOTION_STATE_CONFIGURATION))) {
          MOV_TRACE_ERR(
              "Switch motion system state to Configuration failed! Cannot respond to scheduler SWITCH_TO_SETUP or "
              "SWITCH_TO_SERVICE event request!");
          s_switchingState.store(SWITCHING_FAILED);
        } else {
          MOV_TRACE_MSG("Request motion to switch to CONFIG finished successfully.");
        }
        break;
      }
      case SWITCHING_OPERATING: {
        // Running is reached by way of Booting, so Booting is what gets requested.
        if (isMotionFailure(kernel.requestMotionState(kernel.handle, detail::MOTION_STATE_BOOTING))) {
          MOV_TRACE_ERR(
              "Switch motion system state to Running failed! Cannot respond to scheduler SWITCH_TO_OPERATING event "
              "request!");
          s_switchingState.store(SWITCHING_FAILED);
          break;
        }
        while (stateIs(kernel.getMotionState(kernel.handle), detail::MOTION_STATE_BOOTING)) {
          if (!sleepPoll()) {
            return;
          }
        }
        // Leaving Booting can also mean that the boot failed, so any state other than Running
        // counts as a failure.
        if (!stateIs(kernel.getMotionState(kernel.handle), detail::MOTION_STATE_RUNNING)) {
          MOV_TRACE_ERR("operating switch failed!");
          s_switchingState.store(SWITCHING_FAILED);
        }
        break;
      }
      case SWITCHING_SETUP: {
        // The way to Configuration depends on where the switch starts: SERVICE reboots, OPERATING
        // first checks the axes, and other states request Configuration directly.
        const SchedState current = getState();
        if (current == cs::SCHED_STATE_SERVICE) {
          // Boots anew with the configuration reset by Setup Execute.
          if (isMotionFailure(kernel.requestMotionState(kernel.handle, detail::MOTION_STATE_BOOTING))) {
            MOV_TRACE_ERR(
                "Switch motion system state to Configuration failed! Cannot respond to scheduler SWITCH_TO_SETUP "
                "event request!");
            s_switchingState.store(SWITCHING_FAILED);
          }
          // Does not wait for the boot to end; switchSetupExecute() watches the boot counter for
          // that.
          break;
        }
        if (current == cs::SCHED_STATE_OPERATING) {
          // The axis checks alone: this branch sends no diagnosis.
          if (!kernel.hasAxisFunctions()) {
            MOV_TRACE_ERR("nullptr detected!");
            s_switchingState.store(SWITCHING_FAILED);
            break;
          }
          // Checked again although Begin did so, since the axes may have changed between Begin and
          // this point.
          if (!kernel.preconditionsMet()) {
            MOV_TRACE_ERR("Precondition in motion system not fulfilled! Not all axes are powered off.");
            s_switchingState.store(SWITCHING_FAILED);
            break;
          }
        }
        if (isMotionFailure(kernel.requestMotionState(kernel.handle, detail::MOTION_STATE_CONFIGURATION))) {
          MOV_TRACE_ERR(
              "Switch motion system state to Configuration failed! Cannot respond to scheduler SWITCH_TO_SETUP or "
              "SWITCH_TO_SERVICE event request!");
          s_switchingState.store(SWITCHING_FAILED);
        }
        break;
      }
      default:
        // Reached when the wake-up finds none of the three requests, for example SWITCHING_NONE.
        MOV_TRACE_ERR("Wrong eventPhase to switch motion system state!");
        s_switchingState.store(SWITCHING_FAILED);
        break;
    }
    // A stop that came during the request ends the thread here and keeps the result just stored,
    // without waiting for the post.
    if (m_stop.load()) {
      return;
    }
  }
}

}  // namespace motion::core
