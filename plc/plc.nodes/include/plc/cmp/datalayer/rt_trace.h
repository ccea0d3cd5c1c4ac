#pragma once
// The one real-time trace and the one diagnosis object of the PLC
// data-layer component. Both work from library load on: until a trace
// service is attached every record goes to the journal through the buffered
// writer; afterwards a level is written only while its flag is on. Any
// thread may trace while the bundle attaches and detaches.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/log/diagnosis/i_registration4.h"
#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_buffered3.h"

namespace plc::cmp::datalayer {

inline constexpr uint32_t TRACE_MAIN_MESSAGE = 0x0A0A0FF0u;
inline constexpr uint32_t TRACE_MAIN_WARNING = 0x0A0E0FF0u;
inline constexpr uint32_t TRACE_MAIN_ERROR = 0x0A0F0FF0u;
inline constexpr const char* TRACE_ENTITY_UNIT = "plc.nodes";
inline constexpr const char* TRACE_ORIGIN = "Tessarine";
inline constexpr const char* LIBRARY_DIAGNOSTICS_FILE_NAME = "plc_nodes_diagnostics_en-US.json";
inline constexpr int32_t DIAGNOSIS_NOT_AVAILABLE = static_cast<int32_t>(0xF0000004u);

enum class TraceLevel { message, warning, error };

class BaseTrace {
 public:
  BaseTrace();
  virtual ~BaseTrace() = default;

 protected:
  std::string m_snapName = "snap.plc.nodes";
};

class RtTrace : public BaseTrace {
 public:
  static constexpr const char* UNIT_NAME = "plc.nodes.rt";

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

  // Two relaxed loads; call sites test it before formatting anything.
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
  void write(TraceLevel level, const char* file, const char* function, int line, const char* format, ...)
      __attribute__((format(printf, 6, 7)));

 private:
  friend struct RtTraceTestAccess;
  bool attached() const { return m_attached.load(); }
  [[gnu::visibility("hidden")]] void changeFlag(TraceLevel level, bool on);
  [[gnu::visibility("hidden")]] static std::atomic<bool> common::log::trace::EnablingState::*flagOf(TraceLevel level);

  // Slot 0 holds the buffered writer for good, slot 1 the service's writer.
  // A writer counts itself into its slot so that a detach can wait for the
  // old slot to drain.
  struct Slot {
    std::atomic<common::log::trace::ILogRealTime3*> writer{nullptr};
    std::atomic<uint32_t> users{0};
  };

  std::string m_unitName = UNIT_NAME;
  common::log::trace::LogBuffered3 m_buffered;
  Slot m_slots[2];
  std::atomic<int> m_current{0};
  std::atomic<bool> m_attached{false};
  common::log::trace::EnablingState m_state{false, false, true};
  std::mutex m_serviceMutex;
  std::atomic<common::log::trace::IRegistrationRealTime3*> m_service{nullptr};
};

class Diagnosis {
 public:
  Diagnosis();
  virtual ~Diagnosis();
  Diagnosis(const Diagnosis&) = delete;
  Diagnosis& operator=(const Diagnosis&) = delete;

  void setSnapName();
  void setBundleRootPath(const std::string& path);
  void attachDiagnosis(common::log::diagnosis::IRegistration4* service);
  void detachDiagnosis(common::log::diagnosis::IRegistration4* service);
  // Logs one diagnosis through the registered log; without one nothing is
  // logged and DIAGNOSIS_NOT_AVAILABLE is answered.
  int32_t logDiagnosis(uint32_t mainCode, uint32_t detailedCode, const char* file, const char* function, int line,
                       const char* format, ...) __attribute__((format(printf, 7, 8)));

 private:
  friend struct DiagnosisTestAccess;
  // Root path, "/resources/", the file name.
  [[gnu::visibility("hidden")]] std::string diagnosisFilePath() const;
  // Empty while no diagnosis file is registered.
  std::shared_ptr<common::log::diagnosis::ILog4> log() const;

  mutable std::mutex m_mutex;
  std::string m_name = "plc.nodes.diagnose";
  std::shared_ptr<common::log::diagnosis::ILog4> m_log;
  std::string m_rootPath;
  std::string m_filePath;
};

extern RtTrace g_rtTrace;
extern Diagnosis g_diagnosis;

}  // namespace plc::cmp::datalayer

// The source file a record names: the file's base name, unless the file
// names itself otherwise (it redefines PLC_NODES_TRACE_FILE after its includes).
#define PLC_NODES_TRACE_FILE __FILE_NAME__
#define PLC_NODES_TRACE_(level, ...)                                                                     \
  do {                                                                                                   \
    if (::plc::cmp::datalayer::g_rtTrace.isEnabled(level))                                               \
      ::plc::cmp::datalayer::g_rtTrace.write(level, PLC_NODES_TRACE_FILE, __func__, __LINE__, __VA_ARGS__); \
  } while (0)
#define PLC_NODES_TRACE_MESSAGE(...) PLC_NODES_TRACE_(::plc::cmp::datalayer::TraceLevel::message, __VA_ARGS__)
#define PLC_NODES_TRACE_WARNING(...) PLC_NODES_TRACE_(::plc::cmp::datalayer::TraceLevel::warning, __VA_ARGS__)
#define PLC_NODES_TRACE_ERROR(...) PLC_NODES_TRACE_(::plc::cmp::datalayer::TraceLevel::error, __VA_ARGS__)
