/*
 * Records what a sender passes to the diagnosis log, so that a test can read it back. The
 * registration hands out one shared log object; both log calls end in logVaList, which formats the
 * text and appends a record under a mutex, and sent() returns a copy under the same mutex. Senders
 * on several threads can therefore log while a test reads. The public result fields let a test
 * make the log or the registration refuse; they are not guarded and belong before the calls they
 * affect.
 */
#pragma once
// A diagnosis registration that hands out a recording diagnosis log.

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/log/diagnosis/i_registration4.h"

namespace movtest {

class DiagnosisLogDouble : public common::log::diagnosis::ILog4 {
 public:
  struct Sent {
    int32_t logType;
    uint32_t mainCode;
    uint32_t classType;
    uint32_t detailedCode;
    std::string entity, format, origin, unit, file, function;
    int32_t line;
    std::string text;
  };

  int32_t logParameters(const common::log::diagnosis::LogType& logType, uint32_t mainCode,
                        const common::log::diagnosis::LogParametersExtended* p, ...) override {
    va_list args;
    va_start(args, p);
    const int32_t r = logVaList(logType, mainCode, *p, args);
    va_end(args);
    return r;
  }
  int32_t logVaList(const common::log::diagnosis::LogType& logType, uint32_t mainCode,
                    const common::log::diagnosis::LogParametersExtended& p, va_list args) override {
    // Longer texts are cut at 511 characters; a null format leaves the text empty.
    char text[512] = {};
    if (p.format != nullptr) std::vsnprintf(text, sizeof text, p.format, args);
    // Makes a null text visible as "<null>", distinct from an empty one.
    auto s = [](const char* t) { return std::string(t != nullptr ? t : "<null>"); };
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.push_back(Sent{logType, mainCode, p.classType, p.detailedDiagnosisCode, s(p.entity), s(p.format),
                          s(p.origin), s(p.unitName), s(p.fileName), s(p.functionName), p.line, text});
    // The record is kept even when a negative result refuses it.
    return result;
  }
  std::vector<Sent> sent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
  }

  int32_t result = 0;

 private:
  mutable std::mutex m_mutex;
  std::vector<Sent> m_sent;
};

class DiagnosisRegistrationDouble : public common::log::diagnosis::IRegistration4 {
 public:
  int32_t registerDefaultDiagnoses(const std::string& path, std::shared_ptr<common::log::diagnosis::ILog4>& out) override {
    registeredPath = path;
    // On refusal the caller's pointer stays untouched.
    if (registerResult < 0) return registerResult;
    out = log;
    return 0;
  }
  int32_t unregisterDefaultDiagnoses(const std::string& path) override {
    unregisteredPath = path;
    return unregisterResult;
  }
  int32_t getDetailedDiagnosisText(uint32_t, uint32_t, std::string&) override { return -1; }

  std::shared_ptr<DiagnosisLogDouble> log = std::make_shared<DiagnosisLogDouble>();
  int32_t registerResult = 0;
  int32_t unregisterResult = 0;
  std::string registeredPath;
  std::string unregisteredPath;
};

}  // namespace movtest
