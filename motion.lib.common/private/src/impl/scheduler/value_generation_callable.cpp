/*
 * Answers the scheduler's events for two callables, one triggering the kernel's value generation,
 * the other its high-priority preparation. Both send their ticks through one template, which calls
 * the kernel only in OPERATING and EXIT. The switch steps answer by phase and refuse unknown
 * phases with ERROR. Two shared statics tie the callables together: s_firstOperatingTriggered
 * tells whose EXECUTE to OPERATING came first, and s_switchingState tells whether the kernel's
 * switch failed. Absent kernel functions end a step with a trace and ERROR.
 */
#include "motion/core/scheduler/value_generation_callable.h"

#include "kernel_access.h"
#include "motion/core/debug_trace.h"

namespace motion::core {

namespace cs = ::common::scheduler;
using comm::datalayer::Variant;
using detail::KernelView;
using detail::stateIs;
using motion::common::ExtDepMgr;
using motion::common::ExtDepMotionSysIF;

namespace {

// The trace names the step that misses them.
SchedEventResponse missingFunctions(const char* function, uint32_t line) {
  if (DebugTrace::isErrorEnabled()) {
    // Calls doTrace directly so that the record carries the caller's function and line, not those
    // of this helper.
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, function, line, "nullptr detected!");
  }
  return cs::SCHED_EVENT_RESPONSE_ERROR;
}

// One tick: the handle and the trigger loaded once, one kernel call.
template <typename Fn>
SchedEventResponse tick(const ExtDepMotionSysIF& sys, SchedState state, ExtDepMotionSysIF::Entry entry,
                        const char* function, uint32_t line) {
  void* handle = sys.getHandle();
  const Fn trigger = sys.get<Fn>(entry);
  // Tested before the state, so a cleared record answers ERROR even in SERVICE, where no trigger
  // would be called.
  if (handle == nullptr || trigger == nullptr) {
    return missingFunctions(function, line);
  }
  if (state == cs::SCHED_STATE_OPERATING || state == cs::SCHED_STATE_EXIT) {
    // A failed trigger leaves the state as it is, so the next tick calls the kernel again.
    return isMotionFailure(trigger(handle)) ? cs::SCHED_EVENT_RESPONSE_ERROR : cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  return cs::SCHED_EVENT_RESPONSE_OKAY;
}

}  // namespace

// ---- ValueGenerationCallable ----

SchedEventResponse ValueGenerationCallable::executeTick() {
  return tick<motion::common::TriggerValueGenerationFn>(*ExtDepMgr::getInstance().getExtDepMotionSysIF(), getState(),
                                                        ExtDepMotionSysIF::TRIGGER_VALUE_GENERATION, __func__,
                                                        __LINE__);
}

SchedEventResponse ValueGenerationCallable::switchToSetup(const SchedEventPhase& phase, Variant&) {
  // Cleared in whatever phase the event comes, even one that switchBasic then refuses, so the next
  // switch to OPERATING settles anew who was first. The switches to EXIT and SERVICE do the same.
  s_firstOperatingTriggered.store(FIRST_OPERATING_NONE);
  return switchBasic(phase, cs::SCHED_STATE_SETUP);
}

SchedEventResponse ValueGenerationCallable::switchToExit(const SchedEventPhase& phase) {
  s_firstOperatingTriggered.store(FIRST_OPERATING_NONE);
  return switchBasic(phase, cs::SCHED_STATE_EXIT);
}

SchedEventResponse ValueGenerationCallable::switchToService(const SchedEventPhase& phase, Variant&) {
  s_firstOperatingTriggered.store(FIRST_OPERATING_NONE);
  return switchBasic(phase, cs::SCHED_STATE_SERVICE);
}

SchedEventResponse ValueGenerationCallable::switchToOperating(const SchedEventPhase& phase, Variant&) {
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN:
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      return switchOperatingExecute();
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

SchedEventResponse ValueGenerationCallable::switchOperatingExecute() {
  uint32_t none = FIRST_OPERATING_NONE;
  // Replaces the mark only while it is NONE: one set earlier by another callable stays, and
  // repeated EXECUTE calls change nothing. On failure the exchange writes the found value into its
  // first argument, hence the local variable.
  s_firstOperatingTriggered.compare_exchange_strong(none, FIRST_OPERATING_VALUE_GENERATION);
  const KernelView kernel = KernelView::load();
  if (!kernel.hasStateFunctions()) {
    return missingFunctions(__func__, __LINE__);
  }
  // Set before the kernel's state is judged: the callable is in OPERATING, and its ticks trigger
  // the kernel, even when the answer below is IN_PROCESS or ERROR.
  setState(cs::SCHED_STATE_OPERATING);
  // A failed switch outweighs what the kernel reports: even with "Running" the answer is ERROR.
  if (s_switchingState.load() == SWITCHING_FAILED) {
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
  const char* state = kernel.getMotionState(kernel.handle);
  if (stateIs(state, detail::MOTION_STATE_ERROR)) {
    return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
  if (stateIs(state, detail::MOTION_STATE_RUNNING)) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  if (stateIs(state, detail::MOTION_STATE_BOOTING) || stateIs(state, detail::MOTION_STATE_CONFIGURATION)) {
    // While the kernel boots, only the callable that came first gets OKAY. If determine-state came
    // first, the exchange above found its mark, so this answers IN_PROCESS on each EXECUTE until
    // the kernel is running.
    return s_firstOperatingTriggered.load() == FIRST_OPERATING_VALUE_GENERATION ? cs::SCHED_EVENT_RESPONSE_OKAY
                                                                                 : cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
  }
  return cs::SCHED_EVENT_RESPONSE_ERROR;
}

// ---- MotionPrepCallable ----

SchedEventResponse MotionPrepCallable::executeTick() {
  return tick<motion::common::TriggerHighPrioPreparationFn>(*ExtDepMgr::getInstance().getExtDepMotionSysIF(),
                                                            getState(), ExtDepMotionSysIF::TRIGGER_HIGH_PRIO_PREPARATION,
                                                            __func__, __LINE__);
}

SchedEventResponse MotionPrepCallable::switchToSetup(const SchedEventPhase& phase, Variant& data) {
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN:
      return switchSetupBegin(data);
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      return MotionCallableBase::switchToSetup(phase, data);
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

SchedEventResponse MotionPrepCallable::switchToService(const SchedEventPhase& phase, Variant& data) {
  switch (phase) {
    case cs::SCHED_EVENT_PHASE_BEGIN:
      return switchServiceBegin(data);
    case cs::SCHED_EVENT_PHASE_EXECUTE:
      return MotionCallableBase::switchToService(phase, data);
    case cs::SCHED_EVENT_PHASE_END:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

SchedEventResponse MotionPrepCallable::switchSetupBegin(Variant& data) {
  const SchedState current = getState();
  // From SETUP or SERVICE the axes are not checked; from any other state the kernel's
  // preconditions must hold.
  if (current == cs::SCHED_STATE_SETUP || current == cs::SCHED_STATE_SERVICE) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  const KernelView kernel = KernelView::load();
  if (!kernel.hasAxisFunctions()) {
    return missingFunctions(__func__, __LINE__);
  }
  if (kernel.preconditionsMet()) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  MOV_TRACE_ERR("Precondition in motion system not fulfilled! Cannot respond to scheduler SETUP event request!");
  // Puts the system diagnosis into data for the scheduler; without a diagnosis object data stays
  // as it was.
  setErrorResponse(kernel.systemDiaIfAny(), data);
  return cs::SCHED_EVENT_RESPONSE_ERROR;
}

SchedEventResponse MotionPrepCallable::switchServiceBegin(Variant& data) {
  const SchedState current = getState();
  if (current == cs::SCHED_STATE_SERVICE) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  const KernelView kernel = KernelView::load();
  // Demanded before the state is looked at, so a cleared record gives ERROR here even from SETUP,
  // where no axis check would follow.
  if (!kernel.hasAxisFunctions()) {
    return missingFunctions(__func__, __LINE__);
  }
  // Narrower than switchSetupBegin: unmet preconditions refuse SERVICE only from OPERATING,
  // whereas SETUP is refused from EXIT as well.
  if (current != cs::SCHED_STATE_OPERATING) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  if (kernel.preconditionsMet()) {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
  MOV_TRACE_ERR("Precondition in motion system not fulfilled! Cannot respond to scheduler SERVICE event request!");
  setErrorResponse(kernel.systemDiaIfAny(), data);
  return cs::SCHED_EVENT_RESPONSE_ERROR;
}

}  // namespace motion::core
