// Traces of the motion library under the unit "plc.mov": messages,
// warnings and errors, each switched on by its enabling flag. The text is
// formatted on the stack and written through the trace object in use;
// without one or with the kind switched off nothing is formatted.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#ifndef PLC_MOV_TRACE_IN_LIBRARY
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/log_parameters.h"
#endif

namespace common::log::trace {
class ILogRealTime3;
class IRegistrationRealTime3;
class LogBuffered3;
}

namespace plc::cmp::motion {

inline constexpr uint32_t TRACE_MESSAGE = 0x090A04FFu;
inline constexpr uint32_t TRACE_WARNING = 0x090E04FFu;
inline constexpr uint32_t TRACE_ERROR = 0x090F04FFu;

class DebugTrace {
 public:
  struct EnablingState {
    std::atomic<bool> messages{false};
    std::atomic<bool> warnings{false};
    std::atomic<bool> errors{false};
  };
  // The trace object in use: at load the buffered trace, while the trace
  // service holds the unit its logger; null traces nothing.
  static ::common::log::trace::ILogRealTime3* getGTrace();
  static ::common::log::trace::LogBuffered3* getBufferedTrace();
  static EnablingState& getEnableStates();
  // The trace service's logger for the unit "plc.mov", and its withdrawal:
  // the traces go back to the buffered trace before the logger is given
  // back.
  static void addTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);
  static void removeTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);
};

#ifdef PLC_MOV_TRACE_IN_LIBRARY
// One line of the library: a PLC task's call of a block queues it for the
// motion cycle's writer.
[[gnu::visibility("hidden")]] void writeTrace(uint32_t mainCode, const char* file, const char* function, int line,
                                              const char* format, ...) __attribute__((format(printf, 5, 6)));
#else
// One line of a module beside the library (its bundle): straight to the
// trace object in use.
[[gnu::visibility("hidden")]] inline void writeTrace(uint32_t mainCode, const char* file, const char* function,
                                                     int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
inline void writeTrace(uint32_t mainCode, const char* file, const char* function, int line, const char* format, ...) {
  const DebugTrace::EnablingState& on = DebugTrace::getEnableStates();
  const bool enabled = mainCode == TRACE_MESSAGE   ? on.messages.load(std::memory_order_relaxed)
                       : mainCode == TRACE_WARNING ? on.warnings.load(std::memory_order_relaxed)
                                                   : on.errors.load(std::memory_order_relaxed);
  ::common::log::trace::ILogRealTime3* trace = DebugTrace::getGTrace();
  if (!enabled || trace == nullptr) return;
  const ::common::log::trace::LogParametersExtended parameters(nullptr, "plc.mov", file, function, line, format);
  va_list args;
  va_start(args, format);
  (void)trace->logRealTimeVaList(mainCode, &parameters, args);
  va_end(args);
}
#endif

// While a block's call runs on a thread, every trace it writes, also those
// of the shared patterns and helpers, names that block as its function.
class TraceFunctionScope {
 public:
  [[gnu::visibility("hidden")]] explicit TraceFunctionScope(const char* function);
  [[gnu::visibility("hidden")]] ~TraceFunctionScope();
  TraceFunctionScope(const TraceFunctionScope&) = delete;
  TraceFunctionScope& operator=(const TraceFunctionScope&) = delete;
  // The block running on this thread, or null.
  [[gnu::visibility("hidden")]] static const char* current();

 private:
  const char* m_previous;
};

}  // namespace plc::cmp::motion

#define PLC_MOV_BLOCK_SCOPE() const ::plc::cmp::motion::TraceFunctionScope plcMovBlockScope_(__func__)

#define PLC_MOV_TRACE(code, file, ...) \
  ::plc::cmp::motion::writeTrace(code, file, __func__, __LINE__, __VA_ARGS__)
#define PLC_MOV_MSG(file, ...) PLC_MOV_TRACE(::plc::cmp::motion::TRACE_MESSAGE, file, __VA_ARGS__)
#define PLC_MOV_WARN(file, ...) PLC_MOV_TRACE(::plc::cmp::motion::TRACE_WARNING, file, __VA_ARGS__)
#define PLC_MOV_ERR(file, ...) PLC_MOV_TRACE(::plc::cmp::motion::TRACE_ERROR, file, __VA_ARGS__)
