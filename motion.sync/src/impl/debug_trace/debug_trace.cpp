#include "motion/sync/debug_trace.h"

#include "motion/common/extension_trace.h"

namespace motion::sync {

using ::common::log::trace::EnablingState;
using ::common::log::trace::ILogRealTime3;
using ::common::log::trace::IRegistrationRealTime3;

namespace {
constexpr motion::common::ExtensionTraceNames kNames{SYNC_TRACE_UNIT, SYNC_TRACE_UNIT, SYNC_TRACE_MESSAGE_CODE,
                                                    SYNC_TRACE_WARNING_CODE, SYNC_TRACE_ERROR_CODE, true};
using Trace = motion::common::ExtensionTrace<kNames>;
}  // namespace

void DebugTrace::doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  Trace::write(static_cast<std::uint32_t>(type), Trace::afterLastSeparator(file), function, line, format, args);
  va_end(args);
}

MOTION_EXTENSION_TRACE_ACCESSORS(DebugTrace, Trace)

}  // namespace motion::sync
