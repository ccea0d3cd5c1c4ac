/*
 * Forwards the drive command library's trace calls to the shared ExtensionTrace template,
 * instantiated with this unit's names and codes. DebugTrace adds no state of its own here: the
 * trace, its enabling state and the registrations are all reached through static calls on that one
 * instantiation.
 */
#include "motion/drivecmd/debug_trace.h"

#include "motion/common/extension_trace.h"

namespace motion::drivecmd {

using ::common::log::trace::EnablingState;
using ::common::log::trace::ILogRealTime3;
using ::common::log::trace::IRegistrationRealTime3;
using ::common::log::trace::LogBuffered3;

namespace {
// Serves as a template argument, so it must stay a compile-time constant.
constexpr motion::common::ExtensionTraceNames kNames{DRVCMD_TRACE_UNIT, DRVCMD_TRACE_UNIT, DRVCMD_TRACE_MESSAGE_CODE,
                                                    DRVCMD_TRACE_WARNING_CODE, DRVCMD_TRACE_ERROR_CODE, true};
using Trace = motion::common::ExtensionTrace<kNames>;
}  // namespace

DebugTrace::~DebugTrace() = default;

void DebugTrace::doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                         const char* format, ...) {
  // The variadic arguments are passed on as a va_list, so `format` must match them in type and
  // number. va_end has to follow the write in this same function.
  va_list args;
  va_start(args, format);
  Trace::write(static_cast<std::uint32_t>(type), Trace::afterLastSeparator(file), function, line, format, args);
  va_end(args);
}

ILogRealTime3* DebugTrace::getTrace() { return Trace::getTrace(); }
void DebugTrace::setTrace(ILogRealTime3* trace) { Trace::setTrace(trace); }
// The buffered writer is the unit's LogBuffered3, kept for the library's life.
LogBuffered3* DebugTrace::getBufferedTrace() { return static_cast<LogBuffered3*>(Trace::getBufferedTrace()); }
EnablingState& DebugTrace::getEnableStates() { return Trace::getEnablingState(); }
void DebugTrace::addTrace(IRegistrationRealTime3* registration) { Trace::addTrace(registration); }
void DebugTrace::removeTrace(IRegistrationRealTime3* registration) { Trace::removeTrace(registration); }

}  // namespace motion::drivecmd
