#pragma once

// The identity manager's logger: journal entries under the identity
// manager's codes and traces, unit "web.identitymanager". Logging failures
// go to the standard log only.

#include <map>
#include <memory>
#include <string>

#include "orvanet/logger/journald_logger.h"

namespace orvanet::jlogger {

class JLogger {
 public:
  virtual ~JLogger() = default;
  virtual void Error(const std::string& userId, const std::string& detailedCode, const std::string& description) = 0;
  virtual void Info(const std::string& userId, const std::string& detailedCode, const std::string& description) = 0;
  virtual void TraceError(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual void TraceInfo(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual void TraceWarning(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual void Warning(const std::string& userId, const std::string& detailedCode, const std::string& description) = 0;
};

inline constexpr const char* kLoggerName = "web.identitymanager";
inline constexpr const char* kMainError = "080F0301";
inline constexpr const char* kMainWarning = "080E0300";
inline constexpr const char* kMainChange = "080A0300";

const std::map<std::string, std::string>& MainDiagnosisCodes();
const std::map<std::string, std::string>& DetailedDiagnosisCodes();

// A new logger with the identity manager's codes registered; it also becomes
// the package's current logger. Null when the journal logger cannot be made.
std::shared_ptr<JLogger> NewJLogger();
// The logger the last NewJLogger made (null before).
std::shared_ptr<JLogger> Current();

}  // namespace orvanet::jlogger
