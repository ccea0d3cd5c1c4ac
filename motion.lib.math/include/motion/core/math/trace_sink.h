#pragma once
// Trace output of the mathematics library.
//
// The library reports failed operations and failed tries through the motion
// trace front end (DebugTrace). Tests install a RecordingTraceSink, which
// then takes the traces instead.
//
// A trace that goes nowhere costs a flag test at the call site: its
// arguments are neither evaluated nor formatted.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/debug_trace.h"

namespace motion::core::math {

enum class MathTraceType : std::uint32_t {
  MESSAGE = 0,
  WARNING = 1,
  ERROR = 2,
};

class IMathTraceSink {
public:
  virtual ~IMathTraceSink() = default;
  // text is the formatted message, NUL terminated, valid during the call;
  // file is the last path component of the source file.
  virtual void trace(MathTraceType type, const char* file, const char* func, int line, const char* text) = 0;
};

// Installs the sink (null removes it). The sink must outlive its use.
void setMathTraceSink(IMathTraceSink* sink) noexcept;
IMathTraceSink* getMathTraceSink() noexcept;

// The installed sink; read inline by mathTraceOn.
extern std::atomic<IMathTraceSink*> g_mathTraceSink;

// Whether a trace of this type goes anywhere: an installed sink takes every
// type, the front end only the types it has on. Checked before the
// arguments are evaluated, so a trace that is off costs two loads.
inline bool mathTraceOn(MathTraceType type) noexcept {
  return g_mathTraceSink.load(std::memory_order_acquire) != nullptr ||
         DebugTrace::isEnabled(static_cast<TraceType>(type));
}

// printf-style trace: to the installed sink, else to DebugTrace.
void mathTrace(MathTraceType type, const char* file, const char* func, int line, const char* fmt, ...) noexcept
    __attribute__((format(printf, 5, 6)));

// Sink that keeps every record; for tests.
class RecordingTraceSink final : public IMathTraceSink {
public:
  struct Record {
    MathTraceType type;
    std::string func;
    std::string text;
  };
  void trace(MathTraceType type, const char* file, const char* func, int line, const char* text) override;
  std::vector<Record> records() const;
  std::size_t count() const;
  bool contains(const std::string& part) const;
  void clear();

private:
  mutable std::mutex m_mutex;
  std::vector<Record> m_records;
};

}  // namespace motion::core::math

// The arguments are evaluated only when the trace goes somewhere.
#define MATH_TRACE(type, ...)                                                             \
  do {                                                                                    \
    if (::motion::core::math::mathTraceOn(type)) {                                        \
      ::motion::core::math::mathTrace((type), __FILE_NAME__, __func__, __LINE__, __VA_ARGS__); \
    }                                                                                     \
  } while (0)
#define MATH_TRACE_MSG(...) MATH_TRACE(::motion::core::math::MathTraceType::MESSAGE, __VA_ARGS__)
#define MATH_TRACE_ERR(...) MATH_TRACE(::motion::core::math::MathTraceType::ERROR, __VA_ARGS__)
#define MATH_TRACE_WARN(...) MATH_TRACE(::motion::core::math::MathTraceType::WARNING, __VA_ARGS__)
