/*
 * Binds the generic extension trace front end to the unit and message codes of this library. The
 * sink pointer and the enabling flags stay static members of DebugTrace, and the front end gets
 * their addresses as compile-time values, so both sides work on the same state. A trace call
 * enters doTrace, which packs its variadic arguments and passes them on.
 */
#include "motion/sync/debug_trace.h"

#include "motion/common/extension_trace.h"

namespace motion::sync {

using ::common::log::trace::EnablingState;
using ::common::log::trace::ILogRealTime3;
using ::common::log::trace::IRegistrationRealTime3;

// Hands the class's private sink and flags to the front end.
struct DebugTraceNames {
  static constexpr std::atomic<ILogRealTime3*>* trace = &DebugTrace::s_trace;
  static constexpr EnablingState* enablingState = &DebugTrace::s_enablingState;
};

namespace {
constexpr motion::common::ExtensionTraceNames kNames{SYNC_TRACE_UNIT,
                                                    SYNC_TRACE_UNIT,
                                                    SYNC_TRACE_MESSAGE_CODE,
                                                    SYNC_TRACE_WARNING_CODE,
                                                    SYNC_TRACE_ERROR_CODE,
                                                    true,
                                                    DebugTraceNames::trace,
                                                    DebugTraceNames::enablingState};
using Trace = motion::common::ExtensionTrace<kNames>;
}  // namespace

std::atomic<ILogRealTime3*> DebugTrace::s_trace{Trace::getBufferedTrace()};
EnablingState DebugTrace::s_enablingState{true, true, true};

void DebugTrace::doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The path is cut down to the part after its last separator. The call uses up args, so nothing
  // may read from it afterwards.
  Trace::write(static_cast<std::uint32_t>(type), Trace::afterLastSeparator(file), function, line, format, args);
  va_end(args);
}

MOTION_EXTENSION_TRACE_ACCESSORS(DebugTrace, Trace)

}  // namespace motion::sync
