#pragma once
// Test support: a trace target that keeps every formatted record, and a
// diagnosis log that keeps every diagnosis.

#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/axisprofile/debug_trace.h"

namespace axprof_test {

struct TraceRecord {
  uint32_t code;
  std::string file;
  std::string function;
  std::string text;
  std::string format;  // as handed over, before formatting
};

class TraceCapture : public common::log::trace::ILogRealTime3 {
 public:
  // Installs itself as the library's trace target with all levels on.
  TraceCapture();
  ~TraceCapture() override;

  using ILogRealTime3::logRealTime;
  common::log::trace::CommonResult logRealTime(uint32_t code, const common::log::trace::LogParameters* p,
                                               ...) override;
  common::log::trace::CommonResult logRealTimeVaList(uint32_t code, const common::log::trace::LogParameters* p,
                                                     va_list args) override;

  std::vector<TraceRecord> records() const;
  size_t count(const std::string& part) const;
  bool contains(const std::string& part) const { return count(part) > 0; }
  void clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<TraceRecord> m_records;
  common::log::trace::ILogRealTime3* m_previous;
};

struct DiagnosisRecord {
  uint32_t mainCode;
  uint32_t detailedCode;
  std::string entity;
  std::string file;
  std::string text;
  std::string function;
};

class DiagnosisCapture : public common::log::diagnosis::ILog4 {
 public:
  int32_t logParameters(const common::log::diagnosis::LogType& type, uint32_t mainCode,
                        const common::log::diagnosis::LogParametersExtended* p, ...) override;
  int32_t logVaList(const common::log::diagnosis::LogType& type, uint32_t mainCode,
                    const common::log::diagnosis::LogParametersExtended& p, va_list args) override;
  std::vector<DiagnosisRecord> records() const;
  size_t count(uint32_t detailedCode) const;
  int32_t answer = 0;

 private:
  mutable std::mutex m_mutex;
  std::vector<DiagnosisRecord> m_records;
};

// Installs a DiagnosisCapture as the library's diagnosis log for its lifetime.
// A diagnosis service for the length of a scope: registered through the
// library's diagnosis holder, which fills its log with the capture.
struct DiagnosisScope : common::log::diagnosis::IRegistration4 {
  DiagnosisScope();
  ~DiagnosisScope() override;
  int32_t registerDefaultDiagnoses(const std::string& path,
                                   std::shared_ptr<common::log::diagnosis::ILog4>& target) override;
  int32_t unregisterDefaultDiagnoses(const std::string&) override { return 0; }
  int32_t getDetailedDiagnosisText(uint32_t, uint32_t, std::string&) override { return -1; }
  std::shared_ptr<DiagnosisCapture> log;
  comm::axisprofile::Dia holder;
};

}  // namespace axprof_test
