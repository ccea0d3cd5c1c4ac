#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "comm/datalayer/compliance_checker.h"

namespace comm::datalayer {

// Carries the reports of the rules and of the checker, as (kind, rule id,
// text), to one callable; the checker's own report 0.
class Logger {
 public:
  using Callback = ComplianceChecker::RuleLogCallback;

  Logger() = default;
  virtual ~Logger() = default;

  void log(ComplianceChecker::Target target, uint32_t ruleId, const std::string& text) const {
    if (m_callback) m_callback(target, ruleId, text);
  }
  void message(uint32_t ruleId, const std::string& text) const { log(ComplianceChecker::Message, ruleId, text); }
  void warning(uint32_t ruleId, const std::string& text) const { log(ComplianceChecker::Warning, ruleId, text); }
  void error(uint32_t ruleId, const std::string& text) const { log(ComplianceChecker::Error, ruleId, text); }
  void setCallback(const Callback& callback) { m_callback = callback; }

 private:
  Callback m_callback;
};

}  // namespace comm::datalayer
