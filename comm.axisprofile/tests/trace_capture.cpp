#include "trace_capture.h"

#include <cstdio>

namespace axprof_test {

TraceCapture::TraceCapture() : m_previous(comm::axisprofile::DebugTrace::getTrace()) {
  comm::axisprofile::DebugTrace::setTrace(this);
  for (int i = 0; i < 3; ++i) comm::axisprofile::DebugTrace::getEnableStates()[i].store(true);
}

TraceCapture::~TraceCapture() {
  for (int i = 0; i < 3; ++i) comm::axisprofile::DebugTrace::getEnableStates()[i].store(false);
  comm::axisprofile::DebugTrace::setTrace(m_previous);
}

common::log::trace::CommonResult TraceCapture::logRealTime(uint32_t code, const common::log::trace::LogParameters* p,
                                                           ...) {
  va_list args;
  va_start(args, p);
  const auto result = logRealTimeVaList(code, p, args);
  va_end(args);
  return result;
}

common::log::trace::CommonResult TraceCapture::logRealTimeVaList(uint32_t code,
                                                                 const common::log::trace::LogParameters* p,
                                                                 va_list args) {
  const auto* e = static_cast<const common::log::trace::LogParametersExtended*>(p);
  char text[1024];
  std::vsnprintf(text, sizeof(text), e->format != nullptr ? e->format : "", args);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.push_back(TraceRecord{code, e->fileName != nullptr ? e->fileName : "",
                                  e->functionName != nullptr ? e->functionName : "", text,
                                  e->format != nullptr ? e->format : ""});
  return common::log::COMMON_RESULT_OK;
}

std::vector<TraceRecord> TraceCapture::records() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records;
}

size_t TraceCapture::count(const std::string& part) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t n = 0;
  for (const auto& r : m_records) n += r.text.find(part) != std::string::npos ? 1 : 0;
  return n;
}

void TraceCapture::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.clear();
}

int32_t DiagnosisCapture::logParameters(const common::log::diagnosis::LogType& type, uint32_t mainCode,
                                        const common::log::diagnosis::LogParametersExtended* p, ...) {
  va_list args;
  va_start(args, p);
  const int32_t result = logVaList(type, mainCode, *p, args);
  va_end(args);
  return result;
}

int32_t DiagnosisCapture::logVaList(const common::log::diagnosis::LogType&, uint32_t mainCode,
                                    const common::log::diagnosis::LogParametersExtended& p, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof(text), p.format != nullptr ? p.format : "", args);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.push_back(DiagnosisRecord{mainCode, p.detailedDiagnosisCode, p.entity != nullptr ? p.entity : "",
                                      p.fileName != nullptr ? p.fileName : "", text,
                                      p.functionName != nullptr ? p.functionName : ""});
  return answer;
}

std::vector<DiagnosisRecord> DiagnosisCapture::records() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records;
}

size_t DiagnosisCapture::count(uint32_t detailedCode) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t n = 0;
  for (const auto& r : m_records) n += r.detailedCode == detailedCode ? 1 : 0;
  return n;
}

DiagnosisScope::DiagnosisScope() : log(std::make_shared<DiagnosisCapture>()) {
  holder.setDiagnosisHandler(this, "");
}
DiagnosisScope::~DiagnosisScope() { holder.removeDiagnosisHandler(this); }
int32_t DiagnosisScope::registerDefaultDiagnoses(const std::string&,
                                                 std::shared_ptr<common::log::diagnosis::ILog4>& target) {
  target = log;
  return 0;
}

}  // namespace axprof_test
