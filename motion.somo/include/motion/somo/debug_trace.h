#pragma once
// Trace front end of the signals extension: the buffered journal writer of
// unit "motion.somo" until the trace service takes the unit,
// and again after it went. The sink and the three flags are atomics.

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"

namespace motion::somo {

enum TraceType : std::uint32_t { TRACE_MESSAGE = 0, TRACE_WARNING = 1, TRACE_ERROR = 2 };

inline constexpr std::uint32_t SOMO_TRACE_MESSAGE_CODE = 0x090A0FFCu;
inline constexpr std::uint32_t SOMO_TRACE_WARNING_CODE = 0x090E0FFCu;
inline constexpr std::uint32_t SOMO_TRACE_ERROR_CODE = 0x090F0FFCu;
inline constexpr const char* SOMO_TRACE_UNIT = "motion.somo";
// The name under which the unit registers with the trace service.
inline constexpr const char* SOMO_TRACE_REGISTRATION_UNIT = "motion.somo";

class DebugTrace {
 public:
  DebugTrace() = delete;
  static void doTrace(std::uint32_t type, const char* file, const char* function, std::uint32_t line,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));
  static void addTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);
  static void removeTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);
  static ::common::log::trace::ILogRealTime3* getTrace();
  static ::common::log::trace::ILogRealTime3* getBufferedTrace();
  static ::common::log::trace::EnablingState& getTraceEnablingState();
  static void setTraceEnablingState(const ::common::log::trace::EnablingState& state);
};

}  // namespace motion::somo

// The source file that a trace line names; a file whose traces name it
// otherwise redefines it after its includes.
#ifndef SOMO_TRACE_FILE
#define SOMO_TRACE_FILE __FILE__
#endif

#define SOMO_TRACE(type, ...) \
  ::motion::somo::DebugTrace::doTrace((type), SOMO_TRACE_FILE, __func__, __LINE__, __VA_ARGS__)
#define SOMO_TRACE_MSG(...) SOMO_TRACE(::motion::somo::TRACE_MESSAGE, __VA_ARGS__)
#define SOMO_TRACE_WARN(...) SOMO_TRACE(::motion::somo::TRACE_WARNING, __VA_ARGS__)
#define SOMO_TRACE_ERR(...) SOMO_TRACE(::motion::somo::TRACE_ERROR, __VA_ARGS__)
