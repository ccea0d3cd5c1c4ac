// The system's part of the compliance checker: rule registration when a
// system is built, and the checker it owns.

#include <exception>

#include "comm/datalayer/compliance_checker.h"
#include "comm/datalayer/datalayer_system.h"
#include "trace.h"

namespace comm::datalayer {

namespace detail {

[[gnu::visibility("hidden")]] void registerComplianceRules() noexcept {
  try {
    initRules();
  } catch (const std::exception& failure) {
    COMMON_TRACE_ERROR(trace::CORETRACE, "compliance rules not registered: %s", failure.what());
  } catch (...) {
    COMMON_TRACE_ERROR(trace::CORETRACE, "compliance rules not registered");
  }
}

[[gnu::visibility("hidden")]] void deleteComplianceChecker(ComplianceChecker* checker) noexcept { delete checker; }

}  // namespace detail

ComplianceChecker* DatalayerSystem::complianceChecker() {
  if (m_complianceChecker == nullptr) m_complianceChecker = new ComplianceChecker(this);
  return m_complianceChecker;
}

}  // namespace comm::datalayer
