#pragma once
// The PLC system library's one real-time trace. Until a trace service is
// attached every record goes to the journal through the buffered writer;
// afterwards a level is written only while its flag is on. Any thread may
// write while the bundle attaches and detaches.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_buffered3.h"

namespace plc::system {

inline constexpr uint32_t TRACE_MAIN_MESSAGE = 0x0A0A0FFFu;
inline constexpr uint32_t TRACE_MAIN_WARNING = 0x0A0E0FFFu;
inline constexpr uint32_t TRACE_MAIN_ERROR = 0x0A0F0FFFu;
inline constexpr const char* TRACE_UNIT = "plc.sysint";
inline constexpr const char* TRACE_ENTITY = "Tessarine";

enum class TraceLevel { message, warning, error };

class BaseTrace {
 public:
  virtual ~BaseTrace() = default;
};

class RtTrace : public BaseTrace {
 public:
  static constexpr const char* UNIT_NAME = "plc.sysint.rt";

  RtTrace();
  ~RtTrace() override;
  RtTrace(const RtTrace&) = delete;
  RtTrace& operator=(const RtTrace&) = delete;

  void attachTrace(common::log::trace::IRegistrationRealTime3* service);
  // Returns when no record is being written through the service's writer.
  void detachTrace(common::log::trace::IRegistrationRealTime3* service);
  common::log::trace::EnablingStateCallback enablingStateCallback();

  void enableTraceStateMessage();
  void enableTraceStateWarning();
  void enableTraceStateError();
  void disableTraceStateMessage();
  void disableTraceStateWarning();
  void disableTraceStateError();

  // Cheap: two relaxed loads. Callers test it before formatting anything.
  bool isEnabled(TraceLevel level) const {
    if (!m_attached.load(std::memory_order_relaxed)) return true;
    switch (level) {
      case TraceLevel::message:
        return m_state.message.load(std::memory_order_relaxed);
      case TraceLevel::warning:
        return m_state.warning.load(std::memory_order_relaxed);
      default:
        return m_state.error.load(std::memory_order_relaxed);
    }
  }

  // One record of this library; the format is filled with the arguments.
  void write(TraceLevel level, const char* file, const char* function, int line, const char* format, ...)
      __attribute__((format(printf, 6, 7)));

 private:
  [[gnu::visibility("hidden")]] void changeFlag(TraceLevel level, bool on);
  [[gnu::visibility("hidden")]] static std::atomic<bool> common::log::trace::EnablingState::*flagOf(TraceLevel level);

  // Slot 0 holds the buffered writer for good, slot 1 the service's writer.
  // A writer counts itself into the slot it uses, so that a detach can wait
  // for the old slot to drain.
  struct Slot {
    std::atomic<common::log::trace::ILogRealTime3*> writer{nullptr};
    std::atomic<uint32_t> users{0};
  };

  common::log::trace::LogBuffered3 m_buffered;
  Slot m_slots[2];
  std::atomic<int> m_current{0};
  std::atomic<bool> m_attached{false};
  common::log::trace::EnablingState m_state{false, false, true};
  std::mutex m_serviceMutex;  // attach, detach and flag requests
  std::atomic<common::log::trace::IRegistrationRealTime3*> m_service{nullptr};
};

extern RtTrace g_rtTrace;

}  // namespace plc::system

// The source file a record names: the file's base name, unless the file
// names itself otherwise (it redefines PLC_TRACE_FILE after its includes).
#define PLC_TRACE_FILE __FILE_NAME__
#define PLC_TRACE_(level, ...)                                                                  \
  do {                                                                                          \
    if (::plc::system::g_rtTrace.isEnabled(level))                                              \
      ::plc::system::g_rtTrace.write(level, PLC_TRACE_FILE, __func__, __LINE__, __VA_ARGS__);   \
  } while (0)
#define PLC_TRACE_MESSAGE(...) PLC_TRACE_(::plc::system::TraceLevel::message, __VA_ARGS__)
#define PLC_TRACE_WARNING(...) PLC_TRACE_(::plc::system::TraceLevel::warning, __VA_ARGS__)
#define PLC_TRACE_ERROR(...) PLC_TRACE_(::plc::system::TraceLevel::error, __VA_ARGS__)
