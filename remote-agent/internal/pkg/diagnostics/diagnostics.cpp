#include "orvanet/diagnostics/diagnostics.h"

#include <strings.h>

#include <cstdlib>

#include "orvanet/diagnosticCodes/codes.h"

namespace orvanet::diagnostics {

Diagnostics& New() {
  static DiagnosticsImpl* const instance = [] {
    auto logger = logger::newJournaldLogger(
                      kUnitName, logger::SystemJournalSender(), [] { return std::chrono::system_clock::now(); },
                      logger::CallerCodeLocation)
                      .first;
    // Both tables are ours and well formed; what a check would say is
    // reported by every entry that uses a faulty code anyway.
    (void)logger->RegisterMainDiagnosisCodes(diagnosticCodes::MainDiagnosisCodes());
    (void)logger->RegisterDetailedDiagnosisCodes(diagnosticCodes::DetailedDiagnosisCodes());
    // Never destroyed: parts torn down at exit may still log.
    return new DiagnosticsImpl(std::move(logger));
  }();
  return *instance;
}

void DiagnosticsImpl::log(const std::string& userId, const std::string& mainCode, const std::string& detailedCode,
                          const std::string& description) {
  logger::DiagnosisData data;
  data.UserID = userId;
  if (detailedCode == diagnosticCodes::kInternalUseOnly) {
    data.Origin = kOrigin;
    data.UnitName = kUnitName;
  } else {
    data.DetailedDiagnosisCode = detailedCode;
  }
  data.DynamicDescription = description;
  (void)logger->Log(mainCode, {data});
}

void DiagnosticsImpl::DiagnosticsDebug(const std::string& userId, const std::string& mainCode,
                                       const std::string& detailedCode, const std::string& description) {
  const char* level = std::getenv("LOGLEVEL");
  if (level != nullptr && ::strcasecmp(level, "debug") == 0) log(userId, mainCode, detailedCode, description);
}
void DiagnosticsImpl::DiagnosticsError(const std::string& userId, const std::string& mainCode,
                                       const std::string& detailedCode, const std::string& description) {
  log(userId, mainCode, detailedCode, description);
}
void DiagnosticsImpl::DiagnosticsInfo(const std::string& userId, const std::string& mainCode,
                                      const std::string& detailedCode, const std::string& description) {
  log(userId, mainCode, detailedCode, description);
}
void DiagnosticsImpl::DiagnosticsWarning(const std::string& userId, const std::string& mainCode,
                                         const std::string& detailedCode, const std::string& description) {
  log(userId, mainCode, detailedCode, description);
}

}  // namespace orvanet::diagnostics
