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

MOTION_EXTENSION_TRACE_ACCESSORS(DebugTrace, Trace)

}  // namespace motion::sync
