#pragma once
// Trace front end of collision avoidance: the buffered journal writer of
// unit "motion.collisionavoidance" until the trace service takes the unit,
// and again after it went. The sink and the three flags are atomics.

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"

namespace motion::collision_avoidance {

enum TraceType : std::uint32_t { TRACE_MESSAGE = 0, TRACE_WARNING = 1, TRACE_ERROR = 2 };

inline constexpr std::uint32_t CA_TRACE_MESSAGE_CODE = 0x090A0FFEu;
inline constexpr std::uint32_t CA_TRACE_WARNING_CODE = 0x090E0FFEu;
inline constexpr std::uint32_t CA_TRACE_ERROR_CODE = 0x090F0FFEu;
inline constexpr const char* CA_TRACE_UNIT = "motion.collisionavoidance";
// The name under which the unit registers with the trace service.
inline constexpr const char* CA_TRACE_REGISTRATION_UNIT = "motion.collision_avoidance";

class DebugTrace {
 public:
  DebugTrace() = delete;
  static void doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));
  static void addTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);
  static void removeTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);
  static ::common::log::trace::ILogRealTime3* getTrace();
  static void setTrace(::common::log::trace::ILogRealTime3* trace);
  static ::common::log::trace::ILogRealTime3* getBufferedTrace();
  static ::common::log::trace::EnablingState& getTraceEnablingState();
  static void setTraceEnablingState(const ::common::log::trace::EnablingState& state);
  static bool isMessageEnabled();
  static bool isWarningEnabled();
  static bool isErrorEnabled();
};

}  // namespace motion::collision_avoidance

#define CA_TRACE(type, ...) \
  ::motion::collision_avoidance::DebugTrace::doTrace((type), __FILE__, __func__, __LINE__, __VA_ARGS__)
#define CA_TRACE_MSG(...) CA_TRACE(::motion::collision_avoidance::TRACE_MESSAGE, __VA_ARGS__)
#define CA_TRACE_WARN(...) CA_TRACE(::motion::collision_avoidance::TRACE_WARNING, __VA_ARGS__)
#define CA_TRACE_ERR(...) CA_TRACE(::motion::collision_avoidance::TRACE_ERROR, __VA_ARGS__)
