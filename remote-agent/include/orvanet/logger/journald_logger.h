#pragma once

// The agent's journal logger: diagnoses under registered main and detailed
// codes, and traces at three levels. Misuse (bad or unregistered codes,
// over-long texts) is reported by entries of its own; the logger never
// stops its caller. Safe for use from any number of threads.

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "orvanet/errors/error.h"
#include "orvanet/logger/diagnosis.h"

namespace orvanet::logger {

using TimePoint = std::chrono::system_clock::time_point;

struct DiagnosisData {
  std::optional<TimePoint> Time;  // unset: now
  std::string UserID;
  std::string DetailedDiagnosisCode;
  std::string Entity;
  std::string Origin;
  std::string UnitName;
  std::string FileName;
  std::string FunctionName;
  std::string LineNumber;
  std::string DynamicDescription;
};

struct TraceData {
  std::optional<TimePoint> Time;
  std::string Entity;
  std::string Origin;
  std::string FileName;
  std::string FunctionName;
  std::string LineNumber;
};

struct CodeLocation {
  std::string file;
  std::string function;
  std::string line;
};

// The entry being built.
struct logData {
  std::string entryType;
  TimePoint timestamp;
  std::string userID;
  std::string mainDiagnosisCode;
  std::string detailedDiagnosisCode;
  std::string mainTitle;
  std::string detailedTitle;
  std::string entity;
  std::string origin;
  std::string unit;
  CodeLocation codeLocation;
  std::string dynamicDescription;
};

// Journal fields of an entry, by name.
using Fields = std::map<std::string, std::string>;

// Sends journal entries. `fields` carries the dynamic description under
// "MESSAGE"; the entry is sent with PRIORITY, `message` as its MESSAGE and
// the other fields as they are.
class journaldLoggerImpl {
 public:
  virtual ~journaldLoggerImpl() = default;
  virtual errors::Error Send(const std::string& message, diagnosis::Priority priority, const Fields& fields) = 0;
};
// Writes to the system journal through the platform's journal layer.
std::shared_ptr<journaldLoggerImpl> SystemJournalSender();

using TimeSource = std::function<TimePoint()>;
// The code location `skip` call levels above `caller`; "<unavailable>" in
// all three parts when that cannot be determined.
using CodeLocationSource = std::function<CodeLocation(const std::source_location& caller, unsigned skip)>;
CodeLocation CallerCodeLocation(const std::source_location& caller, unsigned skip);

inline constexpr int kEntityLimit = 128;
inline constexpr int kOriginLimit = 64;
inline constexpr int kUnitNameLimit = 64;
inline constexpr int kFileNameLimit = 64;
inline constexpr int kFunctionNameLimit = 64;
inline constexpr int kLoggerNameLimit = 64;

class JournaldLogger;
// Null and an error when a part is missing.
std::pair<std::unique_ptr<JournaldLogger>, errors::Error> newJournaldLogger(const std::string& name,
                                                                            std::shared_ptr<journaldLoggerImpl> sender,
                                                                            TimeSource timeSource,
                                                                            CodeLocationSource codeLocationSource);

class JournaldLogger {
 public:
  JournaldLogger(const JournaldLogger&) = delete;
  JournaldLogger& operator=(const JournaldLogger&) = delete;

  std::vector<errors::Error> RegisterMainDiagnosisCodes(const std::map<std::string, std::string>& codes);
  std::vector<errors::Error> RegisterDetailedDiagnosisCodes(const std::map<std::string, std::string>& codes);

  // Only the first record given is used, in the traces as well.
  errors::Error Log(const std::string& mainCode, std::initializer_list<DiagnosisData> data = {});
  errors::Error TraceError(const std::string& text, std::initializer_list<TraceData> data = {},
                           std::source_location caller = std::source_location::current());
  errors::Error TraceWarning(const std::string& text, std::initializer_list<TraceData> data = {},
                             std::source_location caller = std::source_location::current());
  errors::Error TraceInfo(const std::string& text, std::initializer_list<TraceData> data = {},
                          std::source_location caller = std::source_location::current());
  void SkipCallLevels(unsigned count) { skipCallLevels_.store(count); }

 private:
  friend std::pair<std::unique_ptr<JournaldLogger>, errors::Error> newJournaldLogger(
      const std::string&, std::shared_ptr<journaldLoggerImpl>, TimeSource, CodeLocationSource);
  JournaldLogger(std::string name, std::shared_ptr<journaldLoggerImpl> sender, TimeSource time,
                 CodeLocationSource codeLocation);
  errors::Error trace(const char* code, const std::string& text, const TraceData* data,
                      const std::source_location& caller);
  errors::Error send(const logData& entry, diagnosis::Priority priority);
  errors::Error sendOwnError(const char* mainCode, const char* detailedCode, const std::string& description);
  void traceOverflow(const logData& entry, const char* fieldName, int limit, size_t actual,
                     const std::source_location& caller);
  std::string cutTraced(const std::string& text, int limit, const char* fieldName, const logData& entry,
                        const std::source_location& caller);

  const std::string name_;
  std::map<std::string, std::string> mainDiagnosisCodes_;
  std::map<std::string, std::string> detailedDiagnosisCodes_;
  const std::shared_ptr<journaldLoggerImpl> impl_;
  const TimeSource time_;
  const CodeLocationSource codeLocation_;
  std::atomic<unsigned> skipCallLevels_{0};
  std::shared_mutex mutex_;  // over the two code maps
};

}  // namespace orvanet::logger
