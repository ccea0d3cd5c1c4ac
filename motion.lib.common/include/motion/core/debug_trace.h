#pragma once
// Trace front end of the motion libraries. Until the outside trace service
// takes the unit "mov.kernel", and again after it went, traces go to the
// logging library's buffered journal writer.
//
// doTrace takes no lock and allocates nothing: the logger and the three
// flags are atomics; a disabled kind costs one flag test.
//
// A thread inside a CycleScope (the motion cycle) does not write to the
// logger itself: once startCycleTrace ran, its records go to a bounded
// queue that a thread of its own hands to the logger, so that a trace
// switched on never makes the cycle wait for the journal. A full queue
// drops records, counts them and says so once per run of drops.

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"

namespace common::log::trace {
class LogBuffered3;
}

namespace motion::core {

enum class TraceType : uint32_t {
  TRACE_MESSAGE = 0,
  TRACE_WARNING = 1,
  TRACE_ERROR = 2,
};

inline constexpr uint32_t TRACE_MESSAGE_MAIN_CODE = 0x090A0FFFu;
inline constexpr uint32_t TRACE_WARNING_MAIN_CODE = 0x090E0FFFu;
inline constexpr uint32_t TRACE_ERROR_MAIN_CODE = 0x090F0FFFu;
inline constexpr const char* TRACE_UNIT_NAME = "mov.kernel";
inline constexpr const char* TRACE_ORIGIN = "Motion";

class DebugTrace {
 public:
  DebugTrace() = delete;

  static void doTrace(TraceType type, const char* file, const char* function, uint32_t line,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));

  static ::common::log::trace::ILogRealTime3* getGTrace();
  static void setGTrace(::common::log::trace::ILogRealTime3* trace);
  static ::common::log::trace::ILogRealTime3* getBufferedTrace();

  static ::common::log::trace::EnablingState& getTraceEnablingState();
  static void setTraceEnablingState(const ::common::log::trace::EnablingState& state);
  static bool isMessageEnabled() { return s_enablingState.message.load(std::memory_order_relaxed); }
  static bool isWarningEnabled() { return s_enablingState.warning.load(std::memory_order_relaxed); }
  static bool isErrorEnabled() { return s_enablingState.error.load(std::memory_order_relaxed); }

  static void addTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);
  static void removeTraceBundle(::common::log::trace::IRegistrationRealTime3* registration);

  // Marks the calling thread as running the real-time cycle while it lives.
  class CycleScope {
   public:
    CycleScope() noexcept;
    ~CycleScope();
    CycleScope(const CycleScope&) = delete;
    CycleScope& operator=(const CycleScope&) = delete;

   private:
    bool m_outer;
  };
  // Starts the queue of the cycle's records and its thread; not from the
  // cycle. True when it runs.
  static bool startCycleTrace();

 private:
  static std::atomic<::common::log::trace::ILogRealTime3*> s_trace;
  static ::common::log::trace::EnablingState s_enablingState;
};

// The one flag test a disabled kind costs; inline at the call site.
inline bool traceEnabled(TraceType type) {
  switch (type) {
    case TraceType::TRACE_MESSAGE:
      return DebugTrace::isMessageEnabled();
    case TraceType::TRACE_WARNING:
      return DebugTrace::isWarningEnabled();
    case TraceType::TRACE_ERROR:
      return DebugTrace::isErrorEnabled();
  }
  return false;
}

}  // namespace motion::core

// The arguments are evaluated only when the kind is on.
#define MOV_TRACE(type, ...)                                                                 \
  do {                                                                                       \
    if (::motion::core::traceEnabled(type)) {                                                \
      ::motion::core::DebugTrace::doTrace((type), __FILE__, __func__, __LINE__, __VA_ARGS__); \
    }                                                                                        \
  } while (0)
#define MOV_TRACE_MSG(...) MOV_TRACE(::motion::core::TraceType::TRACE_MESSAGE, __VA_ARGS__)
#define MOV_TRACE_WARN(...) MOV_TRACE(::motion::core::TraceType::TRACE_WARNING, __VA_ARGS__)
#define MOV_TRACE_ERR(...) MOV_TRACE(::motion::core::TraceType::TRACE_ERROR, __VA_ARGS__)
