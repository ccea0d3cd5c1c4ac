/*
 * Binds the shared ExtensionTrace template to this extension's units and message codes and
 * forwards the DebugTrace functions to it. No trace state is kept here; it is reached through the
 * one instantiation named Trace.
 */
#include "motion/somo/debug_trace.h"

#include "motion/common/extension_trace.h"

namespace motion::somo {

using ::common::log::trace::EnablingState;
using ::common::log::trace::ILogRealTime3;
using ::common::log::trace::IRegistrationRealTime3;

namespace {
// Has to be constexpr, because the whole object is a template argument.
constexpr motion::common::ExtensionTraceNames kNames{SOMO_TRACE_UNIT, SOMO_TRACE_REGISTRATION_UNIT, SOMO_TRACE_MESSAGE_CODE,
                                                    SOMO_TRACE_WARNING_CODE, SOMO_TRACE_ERROR_CODE, true};
using Trace = motion::common::ExtensionTrace<kNames>;
}  // namespace

void DebugTrace::doTrace(std::uint32_t type, const char* file, const char* function, std::uint32_t line,
                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The path is cut to the bare file name first. After the call args may only be passed to va_end,
  // as write may have consumed it.
  Trace::write(type, Trace::afterLastSeparator(file), function, line, format, args);
  va_end(args);
}

ILogRealTime3* DebugTrace::getTrace() { return Trace::getTrace(); }
ILogRealTime3* DebugTrace::getBufferedTrace() { return Trace::getBufferedTrace(); }
EnablingState& DebugTrace::getTraceEnablingState() { return Trace::getEnablingState(); }
void DebugTrace::setTraceEnablingState(const EnablingState& state) { Trace::setEnablingState(state); }
void DebugTrace::addTraceBundle(IRegistrationRealTime3* registration) { Trace::addTrace(registration); }
void DebugTrace::removeTraceBundle(IRegistrationRealTime3* registration) { Trace::removeTrace(registration); }

}  // namespace motion::somo
