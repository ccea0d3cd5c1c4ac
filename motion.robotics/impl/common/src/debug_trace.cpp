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

const char* DebugTrace::reduceFileName(const char* file) { return Trace::afterLastSeparator(file); }

void DebugTrace::doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  doTraceVaList(type, file, function, line, format, args);
  va_end(args);
}

void DebugTrace::doTraceVaList(TraceType type, const char* file, const char* function, std::uint32_t line,
                               const char* format, va_list args) {
  Trace::write(static_cast<std::uint32_t>(type), reduceFileName(file), function, line, format, args);
}

ILogRealTime3* DebugTrace::getTrace() { return Trace::getTrace(); }
void DebugTrace::setTrace(ILogRealTime3* trace) { Trace::setTrace(trace); }
ILogRealTime3* DebugTrace::getBufferedTrace() { return Trace::getBufferedTrace(); }
EnablingState* DebugTrace::getEnableStates() { return &Trace::getEnablingState(); }
void DebugTrace::setTraceEnablingState(const EnablingState& state) { Trace::setEnablingState(state); }
bool DebugTrace::isMessageEnabled() { return Trace::isMessageEnabled(); }
bool DebugTrace::isWarningEnabled() { return Trace::isWarningEnabled(); }
bool DebugTrace::isErrorEnabled() { return Trace::isErrorEnabled(); }
void DebugTrace::addTrace(IRegistrationRealTime3* registration) { Trace::addTrace(registration); }
void DebugTrace::removeTrace(IRegistrationRealTime3* registration) { Trace::removeTrace(registration); }

}  // namespace motion::robotics
