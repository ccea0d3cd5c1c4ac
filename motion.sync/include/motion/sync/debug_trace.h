#pragma once
// Trace front end of the synchronised-motion extension: the buffered
// journal writer of unit "motion.sync" until the trace service takes the
// unit, and again after it went. doTrace takes no lock and allocates
// nothing; the sink and the three flags are atomics.

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"

namespace motion::sync {

enum class TraceType : std::uint32_t {
  TRACE_MESSAGE = 0,
  TRACE_WARNING = 1,
  TRACE_ERROR = 2,
};

inline constexpr std::uint32_t SYNC_TRACE_MESSAGE_CODE = 0x090A0FFCu;
inline constexpr std::uint32_t SYNC_TRACE_WARNING_CODE = 0x090E0FFCu;
inline constexpr std::uint32_t SYNC_TRACE_ERROR_CODE = 0x090F0FFCu;
inline constexpr const char* SYNC_TRACE_UNIT = "motion.sync";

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

 private:
  friend struct DebugTraceNames;
  // The current sink (the buffered trace at load) and the unit's flags
  // (message, warning, error; all on at load).
  static std::atomic<::common::log::trace::ILogRealTime3*> s_trace;
  static ::common::log::trace::EnablingState s_enablingState;
};

}  // namespace motion::sync

#define SYNC_TRACE(type, ...) \
  ::motion::sync::DebugTrace::doTrace((type), __FILE__, __func__, __LINE__, __VA_ARGS__)
#define SYNC_TRACE_MSG(...) SYNC_TRACE(::motion::sync::TraceType::TRACE_MESSAGE, __VA_ARGS__)
#define SYNC_TRACE_WARN(...) SYNC_TRACE(::motion::sync::TraceType::TRACE_WARNING, __VA_ARGS__)
#define SYNC_TRACE_ERR(...) SYNC_TRACE(::motion::sync::TraceType::TRACE_ERROR, __VA_ARGS__)
