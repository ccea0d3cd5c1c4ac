/*
 * Forwards diagnoses held in FlatBuffers variants to a log that a registration interface hands
 * out. The log sits in one file-wide shared pointer guarded by a mutex, so all Dia objects work
 * with the same one. setDiagnosisHandler() has to succeed before sendDiagnosis() forwards
 * anything, and removeDiagnosisHandler() or the destructor of any Dia empties the pointer again.
 * sendDiagnosis() verifies the buffer before it reads the codes and the text.
 */
#include <flatbuffers/flatbuffers.h>

#include <mutex>

#include "comm/axisprofile/debug_trace.h"
#include "comm/datalayer/variant.h"
#include "diagnosis_generated.h"

namespace comm::axisprofile {

namespace {
std::mutex s_diagnosisLogMutex;
std::shared_ptr<common::log::diagnosis::ILog4> s_diagnosisLog;

void setDiagnosisLog(std::shared_ptr<common::log::diagnosis::ILog4> log) {
  std::lock_guard<std::mutex> lock(s_diagnosisLogMutex);
  s_diagnosisLog = std::move(log);
}
}  // namespace

// Hands out a copy made under the lock. The shared pointer stays set, and the caller's copy keeps
// the log alive even if another thread clears the shared one meanwhile.
std::shared_ptr<common::log::diagnosis::ILog4> diagnosis_detail::takeLog() {
  std::lock_guard<std::mutex> lock(s_diagnosisLogMutex);
  return s_diagnosisLog;
}

// Clears the log for every Dia object, not just this one, and does not unregister m_path.
Dia::~Dia() { setDiagnosisLog(nullptr); }

std::shared_ptr<common::log::diagnosis::ILog4> Dia::getDiagnosisLog() { return diagnosis_detail::takeLog(); }

void Dia::setDiagnosisHandler(common::log::diagnosis::IRegistration4* registration, const std::string& bundlePath) {
  // Stored ahead of the null check and kept as a member, because removeDiagnosisHandler() must
  // unregister the same path.
  m_path = bundlePath + "/resources/diagnostics/" + LIBRARY_DIAGNOSTICS_FILE_NAME;
  if (registration == nullptr) return;
  std::shared_ptr<common::log::diagnosis::ILog4> log;
  const int32_t result = registration->registerDefaultDiagnoses(m_path, log);
  if (result < 0) {
    APR_TRACE_ERR("Calling 'registerDefaultDiagnoses' failed with error code 0x%08X", static_cast<unsigned>(result));
    return;
  }
  setDiagnosisLog(std::move(log));
}

void Dia::removeDiagnosisHandler(common::log::diagnosis::IRegistration4* registration) {
  if (registration != nullptr) {
    const int32_t result = registration->unregisterDefaultDiagnoses(m_path);
    if (result < 0) {
      APR_TRACE_ERR("Calling 'unregisterDefaultDiagnoses' failed with error code 0x%08X",
                    static_cast<unsigned>(result));
    }
  }
  // Runs even when unregistering failed or no registration was given, so nothing is forwarded
  // afterwards.
  setDiagnosisLog(nullptr);
}

AxisProfileResult Dia::sendDiagnosis(const comm::datalayer::Variant* diagnosis, const char* entity, const char* file,
                                     const char* function, uint32_t line) {
  if (!getDiagnosisLog()) {
    APR_TRACE_ERR("Diagnosis bundle is not loaded");
    return APR_OK;
  }
  if (diagnosis == nullptr) {
    APR_TRACE_ERR("sendDiagnosis() has been called without datalayer diagnosis flatbuffer!");
    return APR_NULL_POINTER;
  }
  if (diagnosis->getType() != comm::datalayer::VariantType::FLATBUFFERS) {
    APR_TRACE_ERR("sendDiagnosis() has been called with wrong variant type!");
    return APR_DL_WRONG_TYPE;
  }
  const auto* data = static_cast<const uint8_t*>(diagnosis->getData());
  const size_t size = diagnosis->getSize();
  // Nesting is limited to 64 levels and the buffer to one million tables; alignment is checked
  // too.
  flatbuffers::Verifier verifier(data, size, 64, 1000000, true);
  if (data == nullptr || size <= 11 || !comm::datalayer::VerifyDiagnosisBuffer(verifier)) {
    APR_TRACE_ERR("sendDiagnosis() has been called with wrong flatbuffer (verify failed)!");
    return APR_DL_WRONG_TYPE;
  }
  const auto* record = comm::datalayer::GetDiagnosis(data);
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(data);
  // CheckField() tests presence, not value. A builder that does not force defaults leaves out a
  // code equal to its default, and such a record is refused here.
  if (!table->CheckField(comm::datalayer::Diagnosis::VT_MAINDIAGNOSISCODE) ||
      !table->CheckField(comm::datalayer::Diagnosis::VT_DETAILEDDIAGNOSISCODE)) {
    APR_TRACE_ERR("sendDiagnosis() has been called without main- or detailed diagnosis code!");
    return APR_DL_WRONG_TYPE;
  }
  const char* text = record->dynamicDescription() != nullptr ? record->dynamicDescription()->c_str() : "";
  // The text comes from outside: it is an argument, never a format.
  return diagnosis_detail::sendToLog(record->mainDiagnosisCode(), record->detailedDiagnosisCode(), entity, file,
                                     function, line, "%s", text);
}

}  // namespace comm::axisprofile
