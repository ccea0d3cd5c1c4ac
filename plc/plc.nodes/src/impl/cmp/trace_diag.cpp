#include <cstdarg>
#include <cstdlib>
#include <thread>

#include "plc/cmp/datalayer/rt_trace.h"

namespace plc::cmp::datalayer {

using common::log::diagnosis::ILog4;
using common::log::diagnosis::IRegistration4;
using common::log::trace::EnablingState;
using common::log::trace::ILogRealTime3;
using common::log::trace::IRegistrationRealTime3;
using common::log::trace::LogParametersExtended;

RtTrace g_rtTrace;
Diagnosis g_diagnosis;

BaseTrace::BaseTrace() {
  if (const char* snap = std::getenv("SNAP_NAME"); snap != nullptr) m_snapName = snap;
}

RtTrace::RtTrace() : m_buffered(m_unitName.c_str(), true) { m_slots[0].writer.store(&m_buffered); }

RtTrace::~RtTrace() = default;

std::atomic<bool> EnablingState::*RtTrace::flagOf(TraceLevel level) {
  switch (level) {
    case TraceLevel::message:
      return &EnablingState::message;
    case TraceLevel::warning:
      return &EnablingState::warning;
    default:
      return &EnablingState::error;
  }
}

void RtTrace::write(TraceLevel level, const char* file, const char* function, int line, const char* format, ...) {
  int slot = 0;
  for (;;) {
    slot = m_current.load();
    m_slots[slot].users.fetch_add(1);
    if (m_current.load() == slot) break;
    m_slots[slot].users.fetch_sub(1);
  }
  ILogRealTime3* writer = m_slots[slot].writer.load();
  if (writer != nullptr) {
    const uint32_t code = level == TraceLevel::message   ? TRACE_MAIN_MESSAGE
                          : level == TraceLevel::warning ? TRACE_MAIN_WARNING
                                                         : TRACE_MAIN_ERROR;
    const LogParametersExtended parameters(TRACE_ENTITY_UNIT, TRACE_ORIGIN, file, function, line, format);
    va_list args;
    va_start(args, format);
    writer->logRealTimeVaList(code, &parameters, args);
    va_end(args);
  }
  m_slots[slot].users.fetch_sub(1);
}

common::log::trace::EnablingStateCallback RtTrace::enablingStateCallback() {
  return [this](const EnablingState& state) { m_state = state; };
}

void RtTrace::attachTrace(IRegistrationRealTime3* service) {
  if (service == nullptr) return;
  std::unique_lock<std::mutex> lock(m_serviceMutex);
  if (m_current.load() != 0) {
    lock.unlock();
    detachTrace(service);
    lock.lock();
  }
  ILogRealTime3* writer = &m_buffered;
  const int32_t result = service->registerUnitWithState(&writer, m_unitName.c_str(), &m_state, enablingStateCallback());
  if (result >= 0 && writer != nullptr && writer != &m_buffered) {
    m_slots[1].writer.store(writer);
    m_service.store(service);
    m_attached.store(true);
    m_current.store(1);
    lock.unlock();
    PLC_NODES_TRACE_MESSAGE("Register rt trace unit '%s' succeeded", m_unitName.c_str());
    return;
  }
  lock.unlock();
  PLC_NODES_TRACE_ERROR("Register rt trace unit '%s' failed ('0x%08X')", m_unitName.c_str(), static_cast<unsigned>(result));
}

void RtTrace::detachTrace(IRegistrationRealTime3* service) {
  if (service == nullptr) return;
  std::unique_lock<std::mutex> lock(m_serviceMutex);
  if (m_current.load() == 0) return;
  // Back to the own writer first, so no call site gets the service's
  // writer after the service took it back.
  m_current.store(0);
  m_attached.store(false);
  while (m_slots[1].users.load() != 0) std::this_thread::yield();
  ILogRealTime3* writer = m_slots[1].writer.exchange(nullptr);
  const int32_t result = service->unregisterUnit(&writer);
  m_service.store(nullptr);
  lock.unlock();
  if (result < 0)
    PLC_NODES_TRACE_ERROR("Unregister rt trace unit '%s' failed ('0x%08X')", m_unitName.c_str(),
                          static_cast<unsigned>(result));
  else
    PLC_NODES_TRACE_MESSAGE("Unregister rt trace unit '%s' succeeded", m_unitName.c_str());
}

// While attached the service owns the flags: it is asked for the change
// and reports it back through the callback.
void RtTrace::changeFlag(TraceLevel level, bool on) {
  std::lock_guard<std::mutex> lock(m_serviceMutex);
  const bool attached = m_current.load() != 0;
  (void)common::log::trace::switchEnablingFlag(attached ? m_service.load() : nullptr, m_slots[1].writer.load(), m_state,
                                               flagOf(level), on);
}

void RtTrace::enableTraceStateMessage() { changeFlag(TraceLevel::message, true); }
void RtTrace::enableTraceStateWarning() { changeFlag(TraceLevel::warning, true); }
void RtTrace::enableTraceStateError() { changeFlag(TraceLevel::error, true); }
void RtTrace::disableTraceStateMessage() { changeFlag(TraceLevel::message, false); }
void RtTrace::disableTraceStateWarning() { changeFlag(TraceLevel::warning, false); }
void RtTrace::disableTraceStateError() { changeFlag(TraceLevel::error, false); }

Diagnosis::Diagnosis() { setSnapName(); }

Diagnosis::~Diagnosis() = default;

void Diagnosis::setSnapName() {
  if (const char* snap = std::getenv("SNAP_NAME"); snap != nullptr) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_name = snap;
  }
}

void Diagnosis::setBundleRootPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_rootPath = path;
}

std::string Diagnosis::diagnosisFilePath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_rootPath + "/resources/" + LIBRARY_DIAGNOSTICS_FILE_NAME;
}

void Diagnosis::attachDiagnosis(IRegistration4* service) {
  if (service == nullptr) return;
  const std::string path = diagnosisFilePath();
  std::shared_ptr<ILog4> log;
  const int32_t result = service->registerDefaultDiagnoses(path, log);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filePath = path;
    m_log = result < 0 ? nullptr : log;
  }
  if (result < 0)
    PLC_NODES_TRACE_ERROR("Registration of diagnostics via JSON file failed ('0x%08X')", static_cast<unsigned>(result));
  else
    PLC_NODES_TRACE_MESSAGE("Registration of diagnostics via JSON file succeeded");
}

void Diagnosis::detachDiagnosis(IRegistration4* service) {
  if (service == nullptr) return;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.reset();
    path = m_filePath;
  }
  const int32_t result = service->unregisterDefaultDiagnoses(path);
  if (result < 0)
    PLC_NODES_TRACE_ERROR("Deregistration of diagnostics via JSON file failed ('0x%08X')",
                          static_cast<unsigned>(result));
  else
    PLC_NODES_TRACE_MESSAGE("Deregistration of diagnostics via JSON file succeeded");
}

std::shared_ptr<ILog4> Diagnosis::log() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_log;
}

int32_t Diagnosis::logDiagnosis(uint32_t mainCode, uint32_t detailedCode, const char* file, const char* function,
                                int line, const char* format, ...) {
  const std::shared_ptr<ILog4> diagnosisLog = log();
  if (!diagnosisLog) return DIAGNOSIS_NOT_AVAILABLE;
  common::log::diagnosis::LogParametersExtended parameters;
  parameters.detailedDiagnosisCode = detailedCode;
  parameters.entity = "plc";
  parameters.format = format;
  parameters.origin = TRACE_ORIGIN;
  parameters.unitName = TRACE_ENTITY_UNIT;
  parameters.fileName = file;
  parameters.functionName = function;
  parameters.line = line;
  const common::log::diagnosis::LogType type = 0;
  va_list args;
  va_start(args, format);
  const int32_t result = diagnosisLog->logVaList(type, mainCode, parameters, args);
  va_end(args);
  return result;
}

}  // namespace plc::cmp::datalayer
