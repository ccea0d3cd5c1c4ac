#pragma once

// The agent's diagnostics: journal entries under the agent's codes, unit
// "web.orvanet". The priority follows from the main code, not from the
// operation's name; the result of logging is not reported.

#include <memory>
#include <string>

#include "orvanet/logger/journald_logger.h"

namespace orvanet::diagnostics {

class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  virtual void DiagnosticsDebug(const std::string& userId, const std::string& mainCode,
                                const std::string& detailedCode, const std::string& description) = 0;
  virtual void DiagnosticsError(const std::string& userId, const std::string& mainCode,
                                const std::string& detailedCode, const std::string& description) = 0;
  virtual void DiagnosticsInfo(const std::string& userId, const std::string& mainCode,
                               const std::string& detailedCode, const std::string& description) = 0;
  virtual void DiagnosticsWarning(const std::string& userId, const std::string& mainCode,
                                  const std::string& detailedCode, const std::string& description) = 0;
};

inline constexpr const char* kUnitName = "web.orvanet";
inline constexpr const char* kOrigin = "Orvanet";

// The one instance of the process, made at the first call (from any thread).
Diagnostics& New();

class DiagnosticsImpl final : public Diagnostics {
 public:
  explicit DiagnosticsImpl(std::unique_ptr<logger::JournaldLogger> logger) : logger(std::move(logger)) {}
  void DiagnosticsDebug(const std::string& userId, const std::string& mainCode, const std::string& detailedCode,
                        const std::string& description) override;
  void DiagnosticsError(const std::string& userId, const std::string& mainCode, const std::string& detailedCode,
                        const std::string& description) override;
  void DiagnosticsInfo(const std::string& userId, const std::string& mainCode, const std::string& detailedCode,
                       const std::string& description) override;
  void DiagnosticsWarning(const std::string& userId, const std::string& mainCode, const std::string& detailedCode,
                          const std::string& description) override;

 private:
  void log(const std::string& userId, const std::string& mainCode, const std::string& detailedCode,
           const std::string& description);
  std::unique_ptr<logger::JournaldLogger> logger;
};

}  // namespace orvanet::diagnostics
