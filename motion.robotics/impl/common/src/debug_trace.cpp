/*
 * Passes the robotics trace calls to the shared extension trace, instantiated with this library's
 * unit and message codes. State such as the trace object and the enabling state is reached through
 * static calls on that type, so DebugTrace only forwards.
 */
#include "motion/robotics/debug_trace.h"

#include "motion/common/extension_trace.h"

namespace motion::robotics {

using ::common::log::trace::EnablingState;
using ::common::log::trace::ILogRealTime3;
using ::common::log::trace::IRegistrationRealTime3;

namespace {
constexpr motion::common::ExtensionTraceNames kNames{ROBOTICS_TRACE_UNIT, ROBOTICS_TRACE_UNIT, ROBOTICS_TRACE_MESSAGE_CODE,
                                                    ROBOTICS_TRACE_WARNING_CODE, ROBOTICS_TRACE_ERROR_CODE, false};
using Trace = motion::common::ExtensionTrace<kNames>;
}  // namespace

// Takes printf-style arguments: the format must match what follows it, since the list goes on to
// the shared writer unconverted.
void DebugTrace::doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The file path is cut to the part after its last separator before it is written.
  Trace::write(static_cast<std::uint32_t>(type), Trace::afterLastSeparator(file), function, line, format, args);
  va_end(args);
}

ILogRealTime3* DebugTrace::getTrace() { return Trace::getTrace(); }
void DebugTrace::setTrace(ILogRealTime3* trace) { Trace::setTrace(trace); }
ILogRealTime3* DebugTrace::getBufferedTrace() { return Trace::getBufferedTrace(); }
EnablingState* DebugTrace::getEnableStates() { return &Trace::getEnablingState(); }
void DebugTrace::addTraceBundle(IRegistrationRealTime3* registration) { Trace::addTrace(registration); }
void DebugTrace::removeTraceBundle(IRegistrationRealTime3* registration) { Trace::removeTrace(registration); }

}  // namespace motion::robotics
