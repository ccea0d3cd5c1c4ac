#pragma once
// Trace front end of the drive-command library: the buffered
// journal writer of unit "motion.drivecommands" until the trace service takes the
// unit, and again after it went. doTrace takes no lock and allocates
// nothing; the sink and the three flags are atomics.

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_buffered3.h"

namespace motion::drivecmd {

enum class TraceType : std::uint32_t {
  TRACE_MESSAGE = 0,
  TRACE_WARNING = 1,
  TRACE_ERROR = 2,
};

inline constexpr std::uint32_t DRVCMD_TRACE_MESSAGE_CODE = 0x090A0FFBu;
inline constexpr std::uint32_t DRVCMD_TRACE_WARNING_CODE = 0x090E0FFBu;
inline constexpr std::uint32_t DRVCMD_TRACE_ERROR_CODE = 0x090F0FFBu;
inline constexpr const char* DRVCMD_TRACE_UNIT = "motion.drivecommands";

class DebugTrace {
 public:
  virtual ~DebugTrace();
  static void doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));
  static void addTrace(::common::log::trace::IRegistrationRealTime3* registration);
  static void removeTrace(::common::log::trace::IRegistrationRealTime3* registration);
  static ::common::log::trace::ILogRealTime3* getTrace();
  static void setTrace(::common::log::trace::ILogRealTime3* trace);
  static ::common::log::trace::LogBuffered3* getBufferedTrace();
  static ::common::log::trace::EnablingState& getEnableStates();
};

// A C string as a trace argument: a null pointer shows as printf shows it,
// without handing the null to the formatter.
inline const char* traceText(const char* s) { return s != nullptr ? s : "(null)"; }

}  // namespace motion::drivecmd

#define DRVCMD_TRACE(type, ...) \
  ::motion::drivecmd::DebugTrace::doTrace((type), __FILE__, __func__, __LINE__, __VA_ARGS__)
#define DRVCMD_TRACE_MSG(...) DRVCMD_TRACE(::motion::drivecmd::TraceType::TRACE_MESSAGE, __VA_ARGS__)
#define DRVCMD_TRACE_WARN(...) DRVCMD_TRACE(::motion::drivecmd::TraceType::TRACE_WARNING, __VA_ARGS__)
#define DRVCMD_TRACE_ERR(...) DRVCMD_TRACE(::motion::drivecmd::TraceType::TRACE_ERROR, __VA_ARGS__)
