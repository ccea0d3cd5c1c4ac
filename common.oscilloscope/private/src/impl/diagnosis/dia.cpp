#include <cstring>

#include "comm/osci/osci_diag.h"
#include "diagnosis_generated.h"
#include "flatbuffers/flatbuffers.h"

namespace comm::osci {
namespace {

using common::log::diagnosis::ILog4;
using common::log::diagnosis::LogParametersExtended;
using common::log::diagnosis::LogParametersExtendedUserId;

std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<ILog4>& logSlot() {
  static std::shared_ptr<ILog4> log;
  return log;
}

const char* lastComponent(const char* path) {
  if (path == nullptr) return "";
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

Dia::~Dia() {
  std::lock_guard<std::mutex> lock(logMutex());
  logSlot().reset();
}

void Dia::setBundleRootPath(const std::string& path) { m_bundleRootPath = path; }

std::shared_ptr<ILog4> Dia::getDiagnosisLog() {
  std::lock_guard<std::mutex> lock(logMutex());
  return logSlot();
}

void Dia::setDiagnosisHandler(common::log::diagnosis::IRegistration4* registration) {
  m_resourceFile = m_bundleRootPath + "/resources/diagnostics/" + "sigscope_diagnostics_en-US.json";
  if (registration == nullptr) return;
  std::shared_ptr<ILog4> log;
  const int32_t answer = registration->registerDefaultDiagnoses(m_resourceFile, log);
  if (answer < 0) {
    OSCI_TRACE_ERR("Calling 'registerDefaultDiagnoses' failed with error code 0x%08X", static_cast<uint32_t>(answer));
    return;
  }
  std::lock_guard<std::mutex> lock(logMutex());
  logSlot() = std::move(log);
}

void Dia::removeDiagnosisHandler(common::log::diagnosis::IRegistration4* registration) {
  if (registration != nullptr) {
    const int32_t answer = registration->unregisterDefaultDiagnoses(m_resourceFile);
    if (answer < 0)
      OSCI_TRACE_ERR("Calling 'unregisterDefaultDiagnoses' failed with error code 0x%08X", static_cast<uint32_t>(answer));
  }
  std::lock_guard<std::mutex> lock(logMutex());
  logSlot().reset();
}

OsciResult Dia::sendVa(uint32_t userId, uint32_t mainCode, uint32_t detailCode, const char* entity, const char* file,
                       const char* function, uint32_t line, const char* format, va_list args) {
  std::shared_ptr<ILog4> log = getDiagnosisLog();
  if (!log) {
    OSCI_TRACE_MSG("Diagnosis bundle is not loaded");
    return OSCI_OK;
  }
  LogParametersExtendedUserId record;
  record.detailedDiagnosisCode = detailCode;
  record.entity = (entity == nullptr || entity[0] == '\0') ? OSCI_ENTITY : entity;
  record.format = format;
  record.origin = OSCI_ORIGIN;
  record.unitName = OSCI_UNIT;
  record.fileName = file;
  record.functionName = function;
  record.line = static_cast<int32_t>(line);
  record.userId = userId;
  const int32_t answer = log->logVaList(2, mainCode, record, args);
  if (answer < 0) {
    OSCI_TRACE_MSG("Failed to send diagnosis! logExtended() returned 0x%08X", static_cast<uint32_t>(answer));
    return ERR_OSCI_DIAG_REFUSED;
  }
  return OSCI_OK;
}

OsciResult Dia::sendNewDiag(uint32_t mainCode, uint32_t detailCode, const std::string& entity, const char* file,
                            const char* function, uint32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const OsciResult result =
      sendVa(0, mainCode, detailCode, entity.c_str(), lastComponent(file), function, line, format, args);
  va_end(args);
  return result;
}

OsciResult Dia::sendNewDiagnosis(uint32_t userId, uint32_t mainCode, uint32_t detailCode, const char* entity,
                                 const char* file, const char* function, uint32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const OsciResult result = sendVa(userId, mainCode, detailCode, entity, file, function, line, format, args);
  va_end(args);
  return result;
}

OsciResult Dia::sendDiagnosis(const comm::datalayer::Variant* value, const char* file, const char* function,
                              uint32_t line) {
  return sendDiagnosis(value, nullptr, file, function, line);
}

OsciResult Dia::sendDiagnosis(const comm::datalayer::Variant* value, const char* entity, const char* file,
                              const char* function, uint32_t line) {
  std::shared_ptr<ILog4> log = getDiagnosisLog();
  if (!log) {
    OSCI_TRACE_MSG("Diagnosis bundle is not loaded");
    return OSCI_OK;
  }
  if (value == nullptr) {
    OSCI_TRACE_MSG("sendDiagnosis() has been called without datalayer diagnosis flatbuffer!");
    return ERR_OSCI_NULLPTR;
  }
  if (value->getType() != comm::datalayer::VariantType::FLATBUFFERS) {
    OSCI_TRACE_MSG("sendDiagnosis() has been called with wrong variant type!");
    return ERR_FLATBUFFER_INVALID;
  }
  const auto* bytes = static_cast<const uint8_t*>(value->getData());
  const size_t size = value->getSize();
  bool ok = bytes != nullptr && size >= 12;
  if (ok) {
    flatbuffers::Verifier verifier(bytes, size, 64, 1000000);
    ok = verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr);
  }
  if (!ok) {
    OSCI_TRACE_MSG("sendDiagnosis() has been called with wrong flatbuffer (verify failed)!");
    return ERR_FLATBUFFER_INVALID;
  }
  const auto* table = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(bytes);
  const auto* raw = reinterpret_cast<const flatbuffers::Table*>(table);
  if (!raw->CheckField(comm::datalayer::Diagnosis::VT_MAINDIAGNOSISCODE) ||
      !raw->CheckField(comm::datalayer::Diagnosis::VT_DETAILEDDIAGNOSISCODE)) {
    OSCI_TRACE_MSG("sendDiagnosis() has been called without main- or detailed diagnosis code!");
    return ERR_FLATBUFFER_INVALID;
  }
  const std::string text = table->dynamicDescription() != nullptr ? table->dynamicDescription()->str() : "";
  LogParametersExtended record;
  record.detailedDiagnosisCode = table->detailedDiagnosisCode();
  record.entity = entity;
  record.format = "%s";
  record.origin = OSCI_ORIGIN_DIAGNOSIS;
  record.unitName = OSCI_UNIT;
  record.fileName = file;
  record.functionName = function;
  record.line = static_cast<int32_t>(line);
  const int32_t answer = log->logParameters(2, table->mainDiagnosisCode(), &record, text.c_str());
  if (answer < 0) {
    OSCI_TRACE_MSG("Failed to send diagnosis! logExtended() returned 0x%08X", static_cast<uint32_t>(answer));
    return ERR_OSCI_DIAG_REFUSED;
  }
  return OSCI_OK;
}

InheritMutex::InheritMutex() {
  pthread_mutex_t* native = native_handle();
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return;
  if (pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) == 0) {
    pthread_mutex_destroy(native);
    pthread_mutex_init(native, &attr);
  }
  pthread_mutexattr_destroy(&attr);
}

InheritMutex::~InheritMutex() { pthread_mutex_destroy(native_handle()); }

void OsciEntityInfo::setEntityInfo(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_text = text;
}

std::string OsciEntityInfo::getEntityInfo() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_text;
}

std::string entityText(const std::shared_ptr<IOsciEntityInfo>& info) {
  std::string text = info ? info->getEntityInfo() : std::string();
  return text.empty() ? std::string(OSCI_ENTITY) : text;
}

}  // namespace comm::osci
