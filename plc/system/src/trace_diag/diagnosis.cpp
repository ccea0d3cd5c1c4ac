/*
 * Registers the library's diagnostics JSON file at a diagnosis service, keeps the log handle the
 * service gives back and forwards calls on pending diagnostics to a table of C functions. The
 * bundle root path has to be set before attachDiagnosis, which builds the file path from it. One
 * mutex guards the paths, the registration and the log handle. The pending table has its own
 * guard, an atomic pointer with a count of running calls, so those calls do not take the mutex.
 */
#include "plc/system/diagnosis.h"

#include <thread>

#include "plc/system/rt_trace.h"

namespace plc::system {

using common::log::diagnosis::DiagnosticIdentification;
using common::log::diagnosis::ILog4;
using common::log::diagnosis::IRegistration4;

Diagnosis g_diagnosis;

Diagnosis::~Diagnosis() = default;

void Diagnosis::setBundleRootPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_rootPath = path;
}

// Takes m_mutex itself, and the mutex is not recursive, so a caller must not hold it. A root of
// "/b" gives "/b/resources/" followed by the file name.
std::string Diagnosis::diagnosisFilePath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_rootPath + "/resources/" + LIBRARY_DIAGNOSTICS_FILE_NAME;
}

void Diagnosis::attachDiagnosis(IRegistration4* service) {
  if (service == nullptr) return;
  const std::string path = diagnosisFilePath();
  std::shared_ptr<ILog4> log;
  // The service runs without m_mutex held, so log() is not blocked meanwhile.
  const int32_t result = service->registerDefaultDiagnoses(path, log);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The registration is kept even when the file was refused, so registerDiagnosis can still try
    // another path; just the log handle is dropped.
    m_registration = service;
    m_attachedPath = path;
    m_log = result < 0 ? nullptr : log;
  }
  if (result < 0)
    PLC_TRACE_ERROR("Registration of diagnostics via JSON file failed ('0x%08X')", static_cast<unsigned>(result));
  else
    PLC_TRACE_MESSAGE("Registration of diagnostics via JSON file succeeded");
}

void Diagnosis::detachDiagnosis(IRegistration4* service) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // From here log() answers null, while copies handed out earlier stay valid for their holders.
    m_log.reset();
    // The path used at attach, because the root path may have changed since.
    path = m_attachedPath;
  }
  if (service != nullptr) {
    const int32_t result = service->unregisterDefaultDiagnoses(path);
    if (result < 0)
      PLC_TRACE_ERROR("Deregistration of diagnostics via JSON file failed ('0x%08X')", static_cast<unsigned>(result));
    else
      PLC_TRACE_MESSAGE("Deregistration of diagnostics via JSON file succeeded");
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Cleared last, and also when the service was null or refused.
  m_registration = nullptr;
}

// Returns a shared copy made under the lock, so the log outlives a detach that runs at the same
// time.
std::shared_ptr<ILog4> Diagnosis::log() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_log;
}

int32_t Diagnosis::registerDiagnosis(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_registration == nullptr) {
    PLC_TRACE_ERROR("nullptr m_IRegistration4 diagnosis.");
    return DIAGNOSIS_NOT_AVAILABLE;
  }
  // The registration's handle replaces the one held, also when it refused.
  std::shared_ptr<ILog4> log;
  // The lock stays held during this call, so detachDiagnosis cannot clear the registration in the
  // middle of it.
  const int32_t result = m_registration->registerDefaultDiagnoses(path, log);
  m_log = log;
  return result;
}

int32_t Diagnosis::unregisterDiagnosis(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_registration == nullptr) {
    PLC_TRACE_ERROR("nullptr m_IRegistration4 diagnosis.");
    return DIAGNOSIS_NOT_AVAILABLE;
  }
  return m_registration->unregisterDefaultDiagnoses(path);
}

int32_t Diagnosis::getDetailedDiagnosisText(uint32_t first, uint32_t second, std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_registration == nullptr) {
    PLC_TRACE_ERROR("nullptr m_IRegistration4 diagnosis.");
    return DIAGNOSIS_NOT_AVAILABLE;
  }
  // The service takes the two numbers in the opposite order.
  return m_registration->getDetailedDiagnosisText(second, first, text);
}

// Swaps the table and then waits until no pending call runs, so the old table may go once this
// returns. Calling it from inside one of the table's functions would wait for itself forever.
void Diagnosis::setPendingDiagnostics(const PendingDiagnosticsItf* table) {
  m_pending.store(table);
  while (m_pendingUsers.load() != 0) std::this_thread::yield();
}

template <typename Call>
int32_t Diagnosis::withPending(const char* missingText, const char* function, Call call) {
  // Counted before the table is loaded: a call that still sees the old table is then already
  // visible to the wait in setPendingDiagnostics.
  m_pendingUsers.fetch_add(1);
  const PendingDiagnosticsItf* table = m_pending.load();
  int32_t result = DIAGNOSIS_NOT_AVAILABLE;
  // The call gives false when its entry in the table is null; the result then stays
  // DIAGNOSIS_NOT_AVAILABLE, as with no table.
  const bool done = table != nullptr && call(*table, result);
  m_pendingUsers.fetch_sub(1);
  if (!done) {
    if (missingText != nullptr)
      PLC_TRACE_ERROR("%s", missingText);
    else
      PLC_TRACE_ERROR("nullptr %s diagnosis.", function);
  }
  return result;
}

int32_t Diagnosis::resetAllPending() {
  return withPending("nullptr cItfResetAllPending diagnosis.", nullptr, [](const PendingDiagnosticsItf& t, int32_t& r) {
    if (t.resetAllPending == nullptr) return false;
    r = t.resetAllPending(t.handle);
    return true;
  });
}

int32_t Diagnosis::clearAllPending() {
  return withPending("nullptr cItfClearAllPending diagnosis.", nullptr, [](const PendingDiagnosticsItf& t, int32_t& r) {
    if (t.clearAllPending == nullptr) return false;
    r = t.clearAllPending(t.handle);
    return true;
  });
}

int32_t Diagnosis::clearSpecificError(DiagnosticIdentification& id) {
  // Without a text of its own the trace is built from the name: "nullptr cItfClearSpecificPending
  // diagnosis."
  return withPending(nullptr, "cItfClearSpecificPending", [&](const PendingDiagnosticsItf& t, int32_t& r) {
    if (t.clearSpecificPending == nullptr) return false;
    r = t.clearSpecificPending(t.handle, &id);
    return true;
  });
}

int32_t Diagnosis::getPendingList(std::list<DiagnosticIdentification>& list) {
  return withPending("nullptr getPendingList diagnosis.", nullptr, [&](const PendingDiagnosticsItf& t, int32_t& r) {
    if (t.listPending == nullptr) return false;
    r = t.listPending(t.handle, &list);
    return true;
  });
}

}  // namespace plc::system
