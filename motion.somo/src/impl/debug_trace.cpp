#include "motion/somo/debug_trace.h"

#include "motion/common/extension_trace.h"

namespace motion::somo {

using ::common::log::trace::EnablingState;
using ::common::log::trace::ILogRealTime3;
using ::common::log::trace::IRegistrationRealTime3;

namespace {
constexpr motion::common::ExtensionTraceNames kNames{SOMO_TRACE_UNIT, SOMO_TRACE_REGISTRATION_UNIT, SOMO_TRACE_MESSAGE_CODE,
                                                    SOMO_TRACE_WARNING_CODE, SOMO_TRACE_ERROR_CODE, true};
using Trace = motion::common::ExtensionTrace<kNames>;
}  // namespace

const char* DebugTrace::reduceFileName(const char* file) { return Trace::afterLastSeparator(file); }

void DebugTrace::doTrace(std::uint32_t type, const char* file, const char* function, std::uint32_t line,
                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  Trace::write(type, reduceFileName(file), function, line, format, args);
  va_end(args);
}

MOTION_EXTENSION_TRACE_ACCESSORS(DebugTrace, Trace)

}  // namespace motion::somo
