/*
 * Ties the shared ExtensionTrace template to this component's unit names and message codes.
 * doTrace collects the variable arguments, shortens the source path to its file name and passes
 * both to Trace::write.
 */
#include "motion/collision_avoidance/debug_trace.h"

#include "motion/common/extension_trace.h"

namespace motion::collision_avoidance {

using ::common::log::trace::EnablingState;
using ::common::log::trace::ILogRealTime3;
using ::common::log::trace::IRegistrationRealTime3;

namespace {
// constexpr is required because the object serves as a template argument.
constexpr motion::common::ExtensionTraceNames kNames{CA_TRACE_UNIT, CA_TRACE_REGISTRATION_UNIT, CA_TRACE_MESSAGE_CODE,
                                                    CA_TRACE_WARNING_CODE, CA_TRACE_ERROR_CODE, false};
using Trace = motion::common::ExtensionTrace<kNames>;

// The part after the last '/' or '\'; a name whose only separator is its
// first character stays whole.
const char* reduceFileName(const char* file) {
  if (file == nullptr || *file == '\0') return file;
  const char* last = nullptr;
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') last = p;
  }
  if (last == nullptr || last == file) return file;
  // The result points into the given string, without a copy: "a/b/c.cpp" gives its last five
  // characters. It must not outlive that string.
  return last + 1;
}
}  // namespace

void DebugTrace::doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  Trace::write(type, reduceFileName(file), function, line, format, args);
  va_end(args);
}

MOTION_EXTENSION_TRACE_ACCESSORS(DebugTrace, Trace)

}  // namespace motion::collision_avoidance
