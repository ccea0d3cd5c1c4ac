#pragma once
// Trace front end of the robotics library: the buffered
// journal writer of unit "motion.robotics" until the trace service takes the
// unit, and again after it went. doTrace takes no lock and allocates
// nothing; the sink and the three flags are atomics.

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"

namespace motion::robotics {

enum class TraceType : std::uint32_t {
  TRACE_MESSAGE = 0,
  TRACE_WARNING = 1,
  TRACE_ERROR = 2,
};

inline constexpr std::uint32_t ROBOTICS_TRACE_MESSAGE_CODE = 0x090A0FFAu;
inline constexpr std::uint32_t ROBOTICS_TRACE_WARNING_CODE = 0x090E0FFAu;
inline constexpr std::uint32_t ROBOTICS_TRACE_ERROR_CODE = 0x090F0FFAu;
inline constexpr const char* ROBOTICS_TRACE_UNIT = "motion.robotics";

class DebugTrace {
 public:
  DebugTrace() = default;
  virtual ~DebugTrace() = default;
  static void doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));
  static void addTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);
  static void removeTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);
  static ::common::log::trace::ILogRealTime3* getTrace();
  static void setTrace(::common::log::trace::ILogRealTime3* trace);
  static ::common::log::trace::ILogRealTime3* getBufferedTrace();
  // The three flags: message, warning, error.
  static ::common::log::trace::EnablingState* getEnableStates();
};

}  // namespace motion::robotics

// A source whose traces carry a fixed name defines ROBOTICS_TRACE_FILE
// before its first include.
#ifndef ROBOTICS_TRACE_FILE
#define ROBOTICS_TRACE_FILE __FILE__
#endif
#define ROBOTICS_TRACE(type, ...) \
  ::motion::robotics::DebugTrace::doTrace((type), ROBOTICS_TRACE_FILE, __func__, __LINE__, __VA_ARGS__)
#define ROBOTICS_TRACE_MSG(...) ROBOTICS_TRACE(::motion::robotics::TraceType::TRACE_MESSAGE, __VA_ARGS__)
#define ROBOTICS_TRACE_WARN(...) ROBOTICS_TRACE(::motion::robotics::TraceType::TRACE_WARNING, __VA_ARGS__)
#define ROBOTICS_TRACE_ERR(...) ROBOTICS_TRACE(::motion::robotics::TraceType::TRACE_ERROR, __VA_ARGS__)
