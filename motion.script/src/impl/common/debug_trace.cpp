/*
 * Filters trace messages and delivers them, to a buffered trace of its own until a trace service
 * registers another. doTrace checks the enabling state, then either queues the message on the
 * cycle route or hands it straight to the trace in g_trace. Both delivering functions enter
 * g_callsInFlight before they load that pointer, while setTrace and removeTraceBundle swap the
 * pointer first and then wait for the calls under way. That order is what allows a replaced trace
 * to be given back to its owner.
 */
#include "motion/script/debug_trace.h"

#include "common/log/immortal.h"
#include "common/log/trace/log_buffered3.h"
#include "common/trace/calls_in_flight.h"
#include "motion/core/cycle_trace_route.h"

namespace motion::script {

using common::log::trace::EnablingState;
using common::log::trace::ILogRealTime3;
using common::log::trace::IRegistrationRealTime3;
using common::log::trace::LogBuffered3;
using common::log::trace::LogParametersExtended;

namespace {
// A trace being replaced is handed back only when no doTrace still uses it.
constinit common::trace::CallsInFlight g_callsInFlight;

// Never destroyed: static destructors may still trace.
LogBuffered3& bufferedTrace() {
  static common::log::Immortal<LogBuffered3> trace(SCRIPT_TRACE_UNIT, true);
  return trace.get();
}

// Readers check for null because setTrace accepts a null trace, which simply drops the messages.
std::atomic<ILogRealTime3*> g_trace{&bufferedTrace()};
// Cleared until the trace service reports its state.
EnablingState g_enablingState{false, false, false};

// On the cycle queue's thread: to the trace current then.
void deliverQueued(std::uint32_t code, const LogParametersExtended& parameters, const char* text) {
  // Enter before the load: a pointer loaded first could be swapped out and given back before the
  // waiting side knows of this call.
  const std::uint32_t token = g_callsInFlight.enter();
  ILogRealTime3* trace = g_trace.load(std::memory_order_acquire);
  if (trace != nullptr) trace->logRealTime(code, &parameters, text);
  g_callsInFlight.leave(token);
}

// Built after the buffered trace, so that at exit it goes before it.
const motion::core::CycleTraceRoute& cycleRoute() {
  static const motion::core::CycleTraceRoute route(((void)bufferedTrace(), SCRIPT_TRACE_UNIT), &deliverQueued);
  return route;
}
}  // namespace

// Returns a pointer into the input, so the result lives no longer than file does; null and empty
// input come back unchanged. A slash wins over a backslash wherever the two stand:
// "src/impl/dia.cpp" gives "dia.cpp", but "a/b\c.cpp" gives "b\c.cpp".
const char* DebugTrace::reduceFileName(const char* file) {
  if (file == nullptr || *file == '\0') return file;
  const char* slash = nullptr;
  const char* backslash = nullptr;
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '/') slash = p + 1;
    if (*p == '\\') backslash = p + 1;
  }
  if (slash != nullptr) return slash;
  return backslash != nullptr ? backslash : file;
}

void DebugTrace::doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                         const char* format, ...) {
  const bool message = type == TraceType::TRACE_MESSAGE;
  if (message ? !isMessageEnabled() : !isErrorEnabled()) return;
  const std::uint32_t code = message ? SCRIPT_TRACE_MESSAGE_CODE : SCRIPT_TRACE_ERROR_CODE;
  const LogParametersExtended parameters(LogParametersExtended::CLASS_TYPE, nullptr, SCRIPT_TRACE_UNIT,
                                         reduceFileName(file), function, static_cast<std::int32_t>(line), format);
  // active() is tested first, so the static route is built only once a message is traced while the
  // cycle route is active.
  if (motion::core::CycleTraceRoute::active() && cycleRoute().added()) {
    va_list args;
    va_start(args, format);
    const bool queued = motion::core::CycleTraceRoute::push(code, parameters, args);
    va_end(args);
    if (queued) return;
  }
  // Reached without an active route and also when the queue did not take the message. The va_list
  // handed to push may have been read, so this path starts a fresh one.
  const std::uint32_t token = g_callsInFlight.enter();
  ILogRealTime3* trace = g_trace.load(std::memory_order_acquire);
  if (trace != nullptr) {
    va_list args;
    va_start(args, format);
    trace->logRealTimeVaList(code, &parameters, args);
    va_end(args);
  }
  g_callsInFlight.leave(token);
}

ILogRealTime3* DebugTrace::getTrace() { return g_trace.load(std::memory_order_acquire); }

void DebugTrace::setTrace(ILogRealTime3* trace) {
  ILogRealTime3* previous = g_trace.exchange(trace);
  // After the wait no delivery uses the previous trace any more. Setting the same trace again
  // needs no wait.
  if (previous != trace) g_callsInFlight.waitForPrevious();
}

ILogRealTime3* DebugTrace::getBufferedTrace() { return &bufferedTrace(); }
EnablingState& DebugTrace::getEnableStates() { return g_enablingState; }
bool DebugTrace::isMessageEnabled() { return g_enablingState.message.load(std::memory_order_relaxed); }
bool DebugTrace::isErrorEnabled() { return g_enablingState.error.load(std::memory_order_relaxed); }

void DebugTrace::addTraceBundle(IRegistrationRealTime3* registration) {
  if (registration == nullptr) return;
  ILogRealTime3* slot = g_trace.load();
  // The registration gets the address of a local copy of the current trace and can put its own
  // there. The callback copies the reported state into g_enablingState, which doTrace tests for
  // each message.
  const std::int32_t r = registration->registerUnit(&slot, SCRIPT_TRACE_UNIT,
                                                    [](const EnablingState& state) { g_enablingState = state; });
  if (r < 0) {
    // Switch first, so that the error message below already goes to the buffered trace.
    setTrace(getBufferedTrace());
    SCRIPT_TRACE_ERR("Calling 'registerUnit' failed with error code 0x%08X, so continue using buffered trace.",
                     static_cast<std::uint32_t>(r));
    return;
  }
  g_trace.store(slot, std::memory_order_release);
  SCRIPT_TRACE_MSG("Registered trace from bundle with pointer 0x%08X.",
                   static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(slot)));
}

void DebugTrace::removeTraceBundle(IRegistrationRealTime3* registration) {
  ILogRealTime3* buffered = getBufferedTrace();
  // With the buffered trace current there is nothing to hand back, so a second removal ends here
  // without a call to the service.
  if (g_trace.load() == buffered) return;
  // Swap, wait, then unregister: the service gets its trace back only after the last call that
  // uses it has left.
  ILogRealTime3* previous = g_trace.exchange(buffered);
  g_callsInFlight.waitForPrevious();
  if (registration != nullptr && previous != nullptr) {
    const std::int32_t r = registration->unregisterUnit(&previous);
    if (r < 0) SCRIPT_TRACE_ERR("Calling 'unregisterUnit' failed with error code 0x%08X.", static_cast<std::uint32_t>(r));
  }
  SCRIPT_TRACE_MSG("%s", "Removed trace from bundle.");
}

}  // namespace motion::script
