#include "motion/robotics/debug_trace.h"

#include <cstring>

#include "common/log/trace/log_buffered3.h"
#include "common/trace/calls_in_flight.h"

namespace motion::robotics {

using common::log::trace::EnablingState;
using common::log::trace::ILogRealTime3;
using common::log::trace::IRegistrationRealTime3;
using common::log::trace::LogBuffered3;
using common::log::trace::LogParametersExtended;

namespace {
// A sink being replaced is handed back only when no doTrace still uses it.
constinit common::trace::CallsInFlight g_callsInFlight;

LogBuffered3& bufferedTrace() {
  static LogBuffered3 trace(ROBOTICS_TRACE_UNIT, true);
  return trace;
}

std::atomic<ILogRealTime3*> g_trace{&bufferedTrace()};
EnablingState g_enablingState{true, true, true};
}  // namespace

const char* DebugTrace::reduceFileName(const char* file) {
  if (file == nullptr || *file == '\0') return file;
  const char* last = file;
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  return last;
}

void DebugTrace::doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  doTraceVaList(type, file, function, line, format, args);
  va_end(args);
}

void DebugTrace::doTraceVaList(TraceType type, const char* file, const char* function, std::uint32_t line,
                               const char* format, va_list args) {
  std::uint32_t code = ROBOTICS_TRACE_ERROR_CODE;
  bool enabled = false;
  switch (type) {
    case TraceType::TRACE_MESSAGE:
      code = ROBOTICS_TRACE_MESSAGE_CODE;
      enabled = isMessageEnabled();
      break;
    case TraceType::TRACE_WARNING:
      code = ROBOTICS_TRACE_WARNING_CODE;
      enabled = isWarningEnabled();
      break;
    case TraceType::TRACE_ERROR:
      enabled = isErrorEnabled();
      break;
    default:
      return;  // no kind of its own: written nowhere
  }
  if (!enabled) return;
  const std::uint32_t token = g_callsInFlight.enter();
  ILogRealTime3* trace = g_trace.load(std::memory_order_acquire);
  if (trace != nullptr) {
    const LogParametersExtended parameters(LogParametersExtended::CLASS_TYPE, nullptr, ROBOTICS_TRACE_UNIT,
                                           reduceFileName(file), function, static_cast<std::int32_t>(line), format);
    va_list copy;
    va_copy(copy, args);
    trace->logRealTimeVaList(code, &parameters, copy);
    va_end(copy);
  }
  g_callsInFlight.leave(token);
}

ILogRealTime3* DebugTrace::getTrace() { return g_trace.load(std::memory_order_acquire); }

void DebugTrace::setTrace(ILogRealTime3* trace) {
  ILogRealTime3* previous = g_trace.exchange(trace);
  if (previous != trace) g_callsInFlight.waitForPrevious();
}

ILogRealTime3* DebugTrace::getBufferedTrace() { return &bufferedTrace(); }
EnablingState& DebugTrace::getEnableStates() { return g_enablingState; }
void DebugTrace::setTraceEnablingState(const EnablingState& state) { g_enablingState = state; }
bool DebugTrace::isMessageEnabled() { return g_enablingState.message.load(std::memory_order_relaxed); }
bool DebugTrace::isWarningEnabled() { return g_enablingState.warning.load(std::memory_order_relaxed); }
bool DebugTrace::isErrorEnabled() { return g_enablingState.error.load(std::memory_order_relaxed); }

void DebugTrace::addTrace(IRegistrationRealTime3* registration) {
  if (registration == nullptr) return;
  ILogRealTime3* slot = g_trace.load();
  const std::int32_t r = registration->registerUnit(
      &slot, ROBOTICS_TRACE_UNIT, [](const EnablingState& state) { DebugTrace::setTraceEnablingState(state); });
  if (r < 0) {
    setTrace(getBufferedTrace());
    ROBOTICS_TRACE_ERR("Calling 'registerUnit' failed with error code 0x%08X, so continue using buffered trace.",
                   static_cast<std::uint32_t>(r));
    return;
  }
  g_trace.store(slot, std::memory_order_release);
  ROBOTICS_TRACE_MSG("Registered trace from bundle with pointer 0x%08X.",
                 static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(slot)));
}

void DebugTrace::removeTrace(IRegistrationRealTime3* registration) {
  ILogRealTime3* buffered = getBufferedTrace();
  if (g_trace.load() == buffered) return;
  ILogRealTime3* previous = g_trace.exchange(buffered);
  g_callsInFlight.waitForPrevious();
  if (registration != nullptr && previous != nullptr) {
    const std::int32_t r = registration->unregisterUnit(&previous);
    if (r < 0) ROBOTICS_TRACE_ERR("Calling 'unregisterUnit' failed with error code 0x%08X.", static_cast<std::uint32_t>(r));
  }
  ROBOTICS_TRACE_MSG("%s", "Removed trace from bundle.");
}

}  // namespace motion::robotics
