#pragma once
// The PLC system library's diagnosis object: registers the library's
// diagnosis texts, hands out the diagnosis log the runtime components send
// through, and forwards requests on pending diagnoses.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "common/log/diagnosis/i_registration4.h"
#include "common/log/diagnosis/pending_diagnostics_itf.h"

namespace plc::system {

inline constexpr const char* LIBRARY_DIAGNOSTICS_FILE_NAME = "plc_sysint_diagnostics_en-US.json";
// Answer of every operation whose service is not there.
inline constexpr int32_t DIAGNOSIS_NOT_AVAILABLE = static_cast<int32_t>(0xF0000004u);

class Diagnosis {
 public:
  Diagnosis() = default;
  virtual ~Diagnosis();
  Diagnosis(const Diagnosis&) = delete;
  Diagnosis& operator=(const Diagnosis&) = delete;

  void setBundleRootPath(const std::string& path);
  void attachDiagnosis(common::log::diagnosis::IRegistration4* service);
  void detachDiagnosis(common::log::diagnosis::IRegistration4* service);

  int32_t registerDiagnosis(const std::string& path);
  int32_t unregisterDiagnosis(const std::string& path);
  int32_t getDetailedDiagnosisText(uint32_t first, uint32_t second, std::string& text);

  // The bundle sets the table when the service comes and null when it goes;
  // the call returns only when no request through the old table runs.
  void setPendingDiagnostics(const PendingDiagnosticsItf* table);
  int32_t resetAllPending();
  int32_t clearAllPending();
  int32_t clearSpecificError(common::log::diagnosis::DiagnosticIdentification& id);
  int32_t getPendingList(std::list<common::log::diagnosis::DiagnosticIdentification>& list);

  // The diagnosis log; empty while no file is registered.
  std::shared_ptr<common::log::diagnosis::ILog4> log() const;

 private:
  // Root path, "/resources/", the file name.
  [[gnu::visibility("hidden")]] std::string diagnosisFilePath() const;
  template <typename Call>
  int32_t withPending(const char* missingText, const char* function, Call call);

  mutable std::mutex m_mutex;  // root path, file path, service, log
  std::string m_rootPath;
  std::string m_attachedPath;
  common::log::diagnosis::IRegistration4* m_registration = nullptr;
  std::shared_ptr<common::log::diagnosis::ILog4> m_log;

  std::atomic<const PendingDiagnosticsItf*> m_pending{nullptr};
  std::atomic<uint32_t> m_pendingUsers{0};
};

extern Diagnosis g_diagnosis;

}  // namespace plc::system
