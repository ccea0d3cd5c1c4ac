#pragma once
// Trace of the script library, unit "motion.script": the buffered journal
// writer until the trace service takes the unit, and again after it went.
// The flags start cleared; the trace service sets them.

#include <cstdarg>
#include <cstdint>

#include "motion/script/export.h"
#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"

namespace motion::script {

enum class TraceType : std::uint32_t { TRACE_MESSAGE = 0, TRACE_WARNING = 1, TRACE_ERROR = 2 };

inline constexpr std::uint32_t SCRIPT_TRACE_MESSAGE_CODE = 0x090A0FFDu;
inline constexpr std::uint32_t SCRIPT_TRACE_ERROR_CODE = 0x090F0FFDu;
inline constexpr const char* SCRIPT_TRACE_UNIT = "motion.script";

class MOV_SCRIPT_EXPORT DebugTrace {
 public:
  virtual ~DebugTrace() = default;
  static void doTrace(TraceType type, const char* file, const char* function, std::uint32_t line,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));
  static ::common::log::trace::ILogRealTime3* getTrace();
  static void setTrace(::common::log::trace::ILogRealTime3* trace);
  static ::common::log::trace::ILogRealTime3* getBufferedTrace();
  static ::common::log::trace::EnablingState& getEnableStates();
  MOV_SCRIPT_LOCAL static bool isMessageEnabled();
  MOV_SCRIPT_LOCAL static bool isErrorEnabled();
  static void addTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);
  static void removeTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);
  MOV_SCRIPT_LOCAL static const char* reduceFileName(const char* file);
};

}  // namespace motion::script

// The source file that a trace line names; a file whose traces name it
// otherwise redefines it after its includes.
#ifndef SCRIPT_TRACE_FILE
#define SCRIPT_TRACE_FILE __FILE__
#endif

#define SCRIPT_TRACE_MSG(...)                                                                                    \
  do {                                                                                                           \
    if (::motion::script::DebugTrace::isMessageEnabled())                                                        \
      ::motion::script::DebugTrace::doTrace(::motion::script::TraceType::TRACE_MESSAGE, SCRIPT_TRACE_FILE, __func__,      \
                                            __LINE__, __VA_ARGS__);                                              \
  } while (0)
#define SCRIPT_TRACE_ERR(...)                                                                                    \
  do {                                                                                                           \
    if (::motion::script::DebugTrace::isErrorEnabled())                                                          \
      ::motion::script::DebugTrace::doTrace(::motion::script::TraceType::TRACE_ERROR, SCRIPT_TRACE_FILE, __func__,        \
                                            __LINE__, __VA_ARGS__);                                              \
  } while (0)
// A message trace written by a shared step on behalf of the named function.
#define SCRIPT_TRACE_MSG_FOR(function, ...)                                                                      \
  do {                                                                                                           \
    if (::motion::script::DebugTrace::isMessageEnabled())                                                        \
      ::motion::script::DebugTrace::doTrace(::motion::script::TraceType::TRACE_MESSAGE, SCRIPT_TRACE_FILE,       \
                                            function, __LINE__, __VA_ARGS__);                                    \
  } while (0)
