/*
 * Turns diagnosis and trace calls into journal entries. Log looks up the registered titles, cuts
 * overlong values, checks the codes and hands a logData record to send, which builds the message
 * and the fields for the sender; the Trace methods reach the same send through trace. Trouble with
 * a diagnosis is itself written to the journal, under codes from a fixed table, before the entry
 * concerned. The registered codes are shared under mutex_: registration takes it exclusively, Log
 * takes it shared, and trace takes none, which lets Log call it while holding the lock.
 */
#include "orvanet/logger/journald_logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/log/journal_sink.h"
#include "orvanet/utils/std_log.h"

namespace orvanet::logger {

namespace {

using diagnosis::Priority;
using errors::Code;
using errors::Error;

constexpr const char* kEntryDiag = "kelvane_diag";
constexpr const char* kEntryTrace = "kelvane_trace";
constexpr const char* kUnavailable = "<unavailable>";

constexpr const char* kMainInvalidData = "081F0102";
constexpr const char* kMainNotRegistered = "081F0103";
constexpr const char* kDetailedInvalidStructure = "0C666004";
constexpr const char* kDetailedInvalidData = "0C666005";
constexpr const char* kDetailedMainNotRegistered = "0C666006";
constexpr const char* kDetailedDetailedNotRegistered = "0C666007";
// The fourth character is the severity letter, but trace does not parse it. It compares with these
// constants, so a further trace code needs its own comparison there or it is sent as an error.
constexpr const char* kTraceErrorCode = "080F0410";
constexpr const char* kTraceWarningCode = "080E0410";
constexpr const char* kTraceMessageCode = "080A0410";

// The logger's own codes; registered with no logger.
const std::map<std::string, std::string>& ownTitles() {
  // Built on first use and then only read, so threads can share it without a lock.
  static const std::map<std::string, std::string> titles{
      {kMainInvalidData, "Invalid diagnostic data transmitted"},
      {kMainNotRegistered, "Diagnostics is not registered"},
      {kDetailedInvalidStructure, "Structure of the transmitted main diagnostic number is invalid"},
      {kDetailedInvalidData, "Corresponding data of the invalid main diagnostic number"},
      {kDetailedMainNotRegistered,
       "Transmitted main diagnostic number is not registered. The main diagnostic number was nevertheless "
       "transferred without the respective text."},
      {kDetailedDetailedNotRegistered,
       "Transmitted detailed diagnostic number is not registered. The detailed diagnostic number was nevertheless "
       "transferred without the respective text."},
      {kTraceErrorCode, "Trace error"},
      {kTraceWarningCode, "Trace warning"},
      {kTraceMessageCode, "Trace message"},
  };
  return titles;
}

// at() throws std::out_of_range for a code without a title, so a new constant needs an entry in
// ownTitles.
const std::string& ownTitle(const char* code) { return ownTitles().at(code); }

// An unknown code gives an empty title and no error; Log checks the tables again to report it.
std::string lookup(const std::map<std::string, std::string>& table, const std::string& code) {
  auto it = table.find(code);
  return it == table.end() ? std::string() : it->second;
}

// C variadic, so that the compiler checks every call's format.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  va_end(args);
  return out;
}

// For values whose cut must not be traced: trace uses it, and a traced cut there would lead back
// into trace.
std::string cutQuiet(const std::string& text, int limit) {
  bool cut = false;
  size_t length = 0;
  return diagnosis::Cut(text, static_cast<size_t>(limit), cut, length);
}

// Asks for the journal sink at each send and keeps no state, so one instance can serve many
// loggers.
class SystemSender final : public journaldLoggerImpl {
 public:
  Error Send(const std::string& message, Priority priority, const Fields& fields) override {
    const std::string priorityText = std::to_string(priority);
    std::vector<common::log::JournalField> entry;
    entry.reserve(fields.size() + 2);
    entry.push_back({"PRIORITY", priorityText});
    entry.push_back({"MESSAGE", message});
    for (const auto& [name, value] : fields) {
      // The fields also carry a MESSAGE, the bare description. It is skipped so that the entry has
      // one MESSAGE, the joined text.
      if (name != "MESSAGE") entry.push_back({name, value});
    }
    const int rc = common::log::currentJournalSink().sendFields(entry);
    // A failure comes back as a negative errno, hence the sign change for strerror and for the
    // error's number.
    if (rc >= 0) return {};
    const std::string reason = std::strerror(-rc);
    auto unit = fields.find("R_UNIT");
    utils::logLine(format("%s: journald send failed: %s", unit == fields.end() ? "" : unit->second.c_str(),
                          reason.c_str()));
    return Error(Code::Journal, reason, -rc);
  }
};

}  // namespace

std::shared_ptr<journaldLoggerImpl> SystemJournalSender() {
  static const auto sender = std::make_shared<SystemSender>();
  return sender;
}

CodeLocation CallerCodeLocation(const std::source_location& caller, unsigned skip) {
  // Only the direct caller is known; deeper levels have no location.
  if (skip != 0 || caller.line() == 0) return {kUnavailable, kUnavailable, kUnavailable};
  std::string file = caller.file_name();
  // Keeps the last path element: /src/a/b.cpp gives b.cpp, and a name without a slash stays whole.
  if (auto slash = file.rfind('/'); slash != std::string::npos) file.erase(0, slash + 1);
  return {file, caller.function_name(), std::to_string(caller.line())};
}

// Checks the dependencies once, so that the methods can call time_, codeLocation_ and impl_
// without testing them. The name is trimmed before its test, so one made of spaces counts as
// missing. On failure the pointer is null and the error names the first missing part.
std::pair<std::unique_ptr<JournaldLogger>, Error> newJournaldLogger(const std::string& name,
                                                                    std::shared_ptr<journaldLoggerImpl> sender,
                                                                    TimeSource time, CodeLocationSource codeLocation) {
  const std::string trimmed = cutQuiet(name, kLoggerNameLimit);
  if (trimmed.empty()) return {nullptr, Error(Code::Invalid, "missing logger name")};
  if (!sender) return {nullptr, Error(Code::Invalid, "missing logger implementation")};
  if (!time) return {nullptr, Error(Code::Invalid, "missing time provider")};
  if (!codeLocation) return {nullptr, Error(Code::Invalid, "missing code location provider")};
  return {std::unique_ptr<JournaldLogger>(
              new JournaldLogger(trimmed, std::move(sender), std::move(time), std::move(codeLocation))),
          Error()};
}

JournaldLogger::JournaldLogger(std::string name, std::shared_ptr<journaldLoggerImpl> sender, TimeSource time,
                               CodeLocationSource codeLocation)
    : name_(std::move(name)), impl_(std::move(sender)), time_(std::move(time)),
      codeLocation_(std::move(codeLocation)) {}

// Errors are collected, not fatal: each entry is stored even when its code or text is refused, and
// one entry can add two errors. An overlong title is kept whole here; Log cuts it and traces the
// cut at each use. Registering a code again replaces its text.
std::vector<Error> JournaldLogger::RegisterMainDiagnosisCodes(const std::map<std::string, std::string>& codes) {
  std::vector<Error> errors;
  std::unique_lock lock(mutex_);
  for (const auto& [code, text] : codes) {
    if (auto e = diagnosis::AnalyzeMainDiagnosisCode(code).second) errors.push_back(e);
    const std::string trimmed(diagnosis::Trim(text));
    if (auto v = diagnosis::ValidateMainDiagnosisText(trimmed)) errors.push_back(v);
    mainDiagnosisCodes_[code] = trimmed;
  }
  return errors;
}

// Works like the registration of main codes, except that a detailed code is checked for its length
// alone.
std::vector<Error> JournaldLogger::RegisterDetailedDiagnosisCodes(const std::map<std::string, std::string>& codes) {
  std::vector<Error> errors;
  std::unique_lock lock(mutex_);
  for (const auto& [code, text] : codes) {
    if (auto e = diagnosis::AnalyzeDetailedDiagnosisCode(code)) errors.push_back(e);
    const std::string trimmed(diagnosis::Trim(text));
    if (auto v = diagnosis::ValidateDetailedDiagnosisText(trimmed)) errors.push_back(v);
    detailedDiagnosisCodes_[code] = trimmed;
  }
  return errors;
}

// Passes no TraceData, so nothing is cut in turn. A failed trace ends up in the log line and does
// not stop Log from sending the diagnosis.
void JournaldLogger::traceOverflow(const logData& entry, const char* fieldName, int limit, size_t actual,
                                   const std::source_location& caller) {
  const std::string text =
      format("Erroneous diagnosis %s (%s): %s too long. Expected: max. %d chars, actual: %zu chars.",
             entry.mainDiagnosisCode.c_str(), entry.detailedDiagnosisCode.c_str(), fieldName, limit, actual);
  if (auto e = trace(kTraceErrorCode, text, nullptr, caller)) {
    utils::logLine(e.message());
  }
}

std::string JournaldLogger::cutTraced(const std::string& text, int limit, const char* fieldName,
                                      const logData& entry, const std::source_location& caller) {
  bool cut = false;
  size_t length = 0;
  // The length is the full count: with a limit of 10 and a trimmed text of 12 characters, the
  // trace says max. 10, actual: 12.
  std::string out = diagnosis::Cut(text, static_cast<size_t>(limit), cut, length);
  if (cut) traceOverflow(entry, fieldName, limit, length, caller);
  return out;
}

Error JournaldLogger::send(const logData& e, Priority priority) {
  // A time 1.5 s after the clock's epoch becomes 1500000.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(e.timestamp.time_since_epoch()).count();
  const auto& loc = e.codeLocation;
  std::string message;
  for (const std::string* value :
       {&e.userID, &e.mainDiagnosisCode, &e.mainTitle, &e.detailedDiagnosisCode, &e.detailedTitle, &e.entity,
        &e.origin, &e.unit, &loc.file, &loc.function, &loc.line, &e.dynamicDescription}) {
    // Empty values get their bar too, so a value keeps its position in the text. The order of the
    // list above is therefore part of the format.
    message.append("|").append(*value);  // the first of the 13 values stays empty
  }
  const Fields fields{
      {"MESSAGE", e.dynamicDescription},
      {"CODE_FILE", loc.file},
      {"CODE_FUNC", loc.function},
      {"CODE_LINE", loc.line},
      {"R_DIAG_MAIN", e.mainDiagnosisCode},
      {"R_DIAG_DETAILED", e.detailedDiagnosisCode},
      {"R_ENTITY", e.entity},
      {"R_ORIGIN", e.origin},
      {"R_UNIT", e.unit},
      {"R_USER_ID", e.userID},
      {"R_ENTRY_TYPE", e.entryType},
      {"R_TIMESTAMP", std::to_string(us)},
  };
  return impl_->Send(message, priority, fields);
}

// Goes straight to send, past the checks of Log, so a report about a bad code cannot set off
// another one. The unit is the logger's own name even if the diagnosis names a different one.
Error JournaldLogger::sendOwnError(const char* mainCode, const char* detailedCode, const std::string& description) {
  logData e;
  e.entryType = kEntryDiag;
  e.timestamp = time_();
  e.unit = name_;
  e.mainDiagnosisCode = mainCode;
  e.mainTitle = ownTitle(mainCode);
  e.detailedDiagnosisCode = detailedCode;
  e.detailedTitle = ownTitle(detailedCode);
  e.dynamicDescription = description;
  return send(e, diagnosis::kPriorityError);
}

// Uses the first record at most. A failed send of the entry or of a report about its codes ends
// the call with that error; otherwise the result is the problem found in the codes, if there is
// one.
Error JournaldLogger::Log(const std::string& mainCode, std::initializer_list<DiagnosisData> records) {
  // The overflow traces below are the logger's own: this is their caller.
  const std::source_location caller = std::source_location::current();
  const DiagnosisData* data = records.size() != 0 ? records.begin() : nullptr;
  // Held until the return, sends included, so a registration waits until the entry is out.
  std::shared_lock lock(mutex_);
  logData entry;
  entry.entryType = kEntryDiag;
  entry.timestamp = time_();
  entry.mainDiagnosisCode = mainCode;
  entry.unit = name_;
  // The main code is set before this cut because the trace names it. The detailed code is still
  // empty here, so a trace about the main title shows empty brackets.
  entry.mainTitle = cutTraced(lookup(mainDiagnosisCodes_, mainCode), diagnosis::kMainTitleLimit, "MainTitle",
                              entry, caller);
  if (data != nullptr) {
    if (data->Time) entry.timestamp = *data->Time;
    entry.userID = data->UserID;
    // Set before the cuts below, whose traces name it.
    entry.detailedDiagnosisCode = data->DetailedDiagnosisCode;
    entry.detailedTitle = cutTraced(lookup(detailedDiagnosisCodes_, data->DetailedDiagnosisCode),
                                    diagnosis::kDetailedTitleLimit, "DetailedTitle", entry, caller);
    entry.entity = cutTraced(data->Entity, kEntityLimit, "Entity", entry, caller);
    entry.origin = cutTraced(data->Origin, kOriginLimit, "Origin", entry, caller);
    if (!data->UnitName.empty()) entry.unit = cutTraced(data->UnitName, kUnitNameLimit, "UnitName", entry, caller);
    entry.codeLocation.file = cutTraced(data->FileName, kFileNameLimit, "FileName", entry, caller);
    entry.codeLocation.function = cutTraced(data->FunctionName, kFunctionNameLimit, "FunctionName", entry, caller);
    entry.codeLocation.line = data->LineNumber;
    entry.dynamicDescription = data->DynamicDescription;
  }

  const auto [priority, analysis] = diagnosis::AnalyzeMainDiagnosisCode(mainCode);
  if (analysis) {
    // The codes as given are reported first, because the entry itself then loses them to the
    // replacement codes. If this report fails, the entry is not sent.
    if (auto e = sendOwnError(kMainInvalidData, kDetailedInvalidStructure,
                              format("Invalid main diagnosis code 0x%s used with detailed diagnosis code 0x%s.",
                                     entry.mainDiagnosisCode.c_str(), entry.detailedDiagnosisCode.c_str()))) {
      return e;
    }
    entry.mainDiagnosisCode = kMainInvalidData;
    entry.mainTitle = ownTitle(kMainInvalidData);
    entry.detailedDiagnosisCode = kDetailedInvalidData;
    entry.detailedTitle = ownTitle(kDetailedInvalidData);
    if (auto e = send(entry, diagnosis::kPriorityError)) return e;
    // Both sends worked, yet the caller still has to learn that the code was malformed.
    return analysis;
  }

  Error remembered;
  // An unregistered code does not hold the entry back: it is reported and remembered, and the
  // entry follows with its own codes and an empty title.
  if (mainDiagnosisCodes_.count(mainCode) == 0) {
    if (auto e = sendOwnError(kMainNotRegistered, kDetailedMainNotRegistered,
                              format("Unregistered main diagnosis code 0x%s.", mainCode.c_str()))) {
      return e;
    }
    remembered = Error(Code::Unregistered, "unregistered mainDiagnosisCode: " + mainCode);
  }
  const std::string& detailed = entry.detailedDiagnosisCode;
  // An empty detailed code means that none was given, which is no error.
  if (!detailed.empty() && detailedDiagnosisCodes_.count(detailed) == 0) {
    if (auto e = sendOwnError(kMainNotRegistered, kDetailedDetailedNotRegistered,
                              format("Unregistered detailed diagnosis code 0x%s.", detailed.c_str()))) {
      return e;
    }
    const std::string text = "unregistered detailedDiagnosisCode: " + detailed;
    // With both codes unknown the messages are joined, main first: "unregistered
    // mainDiagnosisCode: 080E0001: unregistered detailedDiagnosisCode: 0C000001".
    remembered = Error(Code::Unregistered, remembered ? remembered.message() + ": " + text : text);
  }
  if (auto e = send(entry, priority)) return e;
  return remembered;
}

Error JournaldLogger::trace(const char* code, const std::string& text, const TraceData* data,
                            const std::source_location& caller) {
  logData entry;
  entry.entryType = kEntryTrace;
  entry.timestamp = time_();
  entry.mainDiagnosisCode = code;
  entry.mainTitle = ownTitle(code);
  entry.unit = name_;
  // With CallerCodeLocation as the source, a skip level other than 0 makes all three parts
  // unavailable.
  entry.codeLocation = codeLocation_(caller, skipCallLevels_.load());
  entry.dynamicDescription = text;
  if (data != nullptr) {
    if (data->Time) entry.timestamp = *data->Time;
    entry.entity = cutQuiet(data->Entity, kEntityLimit);
    entry.origin = cutQuiet(data->Origin, kOriginLimit);
    // One given part replaces the whole location. With just a FileName, function and line become
    // empty instead of keeping the caller's, so parts of two places are not mixed.
    if (!data->FunctionName.empty() || !data->FileName.empty() || !data->LineNumber.empty()) {
      entry.codeLocation = {cutQuiet(data->FileName, kFileNameLimit), cutQuiet(data->FunctionName, kFunctionNameLimit),
                            data->LineNumber};
    }
  }
  Priority priority = diagnosis::kPriorityError;
  // The std::string makes this a comparison of characters; == on two const char* would compare
  // addresses.
  if (code == std::string(kTraceWarningCode)) priority = diagnosis::kPriorityWarning;
  if (code == std::string(kTraceMessageCode)) priority = diagnosis::kPriorityMessage;
  return send(entry, priority);
}

Error JournaldLogger::TraceError(const std::string& text, std::initializer_list<TraceData> data,
                                 std::source_location caller) {
  // An empty list becomes null, which trace takes as no data. The caller is handed on as received,
  // since a location taken here would name this line.
  return trace(kTraceErrorCode, text, data.size() != 0 ? data.begin() : nullptr, caller);
}
Error JournaldLogger::TraceWarning(const std::string& text, std::initializer_list<TraceData> data,
                                 std::source_location caller) {
  return trace(kTraceWarningCode, text, data.size() != 0 ? data.begin() : nullptr, caller);
}
Error JournaldLogger::TraceInfo(const std::string& text, std::initializer_list<TraceData> data,
                                 std::source_location caller) {
  return trace(kTraceMessageCode, text, data.size() != 0 ? data.begin() : nullptr, caller);
}

}  // namespace orvanet::logger
