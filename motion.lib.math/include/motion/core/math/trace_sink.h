#pragma once
// Trace output of the mathematics library: every trace goes through the
// motion trace front end (DebugTrace) with the source file's base name,
// the function and the line.
//
// A trace of a type the front end has off costs a flag test at the call
// site: its arguments are neither evaluated nor formatted.

#include <cstdint>

#include "motion/core/debug_trace.h"

namespace motion::core::math {

enum class MathTraceType : std::uint32_t {
  MESSAGE = 0,
  WARNING = 1,
  ERROR = 2,
};

inline bool mathTraceOn(MathTraceType type) noexcept { return traceEnabled(static_cast<TraceType>(type)); }

}  // namespace motion::core::math

// The arguments are evaluated only when the trace goes somewhere.
#define MATH_TRACE(type, ...)                                                                                   \
  do {                                                                                                          \
    if (::motion::core::math::mathTraceOn(type)) {                                                              \
      ::motion::core::DebugTrace::doTrace(static_cast<::motion::core::TraceType>(type), __FILE_NAME__, __func__, \
                                          __LINE__, __VA_ARGS__);                                               \
    }                                                                                                           \
  } while (0)
#define MATH_TRACE_MSG(...) MATH_TRACE(::motion::core::math::MathTraceType::MESSAGE, __VA_ARGS__)
#define MATH_TRACE_ERR(...) MATH_TRACE(::motion::core::math::MathTraceType::ERROR, __VA_ARGS__)
#define MATH_TRACE_WARN(...) MATH_TRACE(::motion::core::math::MathTraceType::WARNING, __VA_ARGS__)
