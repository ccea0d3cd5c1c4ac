/*
 * Sends printf-style trace lines and coded diagnosis entries to a journald logger, and keeps the
 * most recently made logger for the whole process. Trace calls are first expanded into one string,
 * while Error, Info and Warning each become one diagnosis entry under a fixed main code. Neither
 * path returns a failure to the caller: it goes to utils::logLine instead. NewJLogger hands its
 * code tables to the journal logger before publishing it, and Current gives out the published one;
 * a single mutex guards that shared slot.
 */
#include "orvanet/jlogger/jlogger.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "orvanet/utils/std_log.h"

namespace orvanet::jlogger {
namespace {

// Measures first and prints second, so no line is cut at a fixed size: "ab%d" with 7 measures 3,
// gets a buffer of 4 and is resized to 3.
__attribute__((format(printf, 1, 0))) std::string format(const char* text, va_list args) {
  va_list copy;
  // A va_list can be walked only once, so the measuring pass uses a copy and leaves args for the
  // printing pass.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, text, copy);
  va_end(copy);
  // Covers both empty text and a negative result, vsnprintf's sign of failure; either way an empty
  // line is still sent.
  if (length <= 0) return {};
  std::string out(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), text, args);
  out.resize(static_cast<size_t>(length));
  return out;
}

// Uses its journal logger without a null check, so it must be made with one; NewJLogger returns
// early otherwise.
class JLoggerImpl final : public JLogger {
 public:
  explicit JLoggerImpl(std::unique_ptr<logger::JournaldLogger> journal) : logger(std::move(journal)) {}

  void Error(const std::string& userId, const std::string& detailedCode, const std::string& description) override {
    log(kMainError, userId, detailedCode, description);
  }
  void Info(const std::string& userId, const std::string& detailedCode, const std::string& description) override {
    log(kMainChange, userId, detailedCode, description);
  }
  void Warning(const std::string& userId, const std::string& detailedCode, const std::string& description) override {
    log(kMainWarning, userId, detailedCode, description);
  }
  // The format string is argument 2 here because the implicit this counts as argument 1.
  __attribute__((format(printf, 2, 3))) void TraceError(const char* text, ...) override {
    va_list args;
    va_start(args, text);
    traceFormatted("error", [this](const std::string& line) { return logger->TraceError(line); }, text, args);
    va_end(args);
  }
  __attribute__((format(printf, 2, 3))) void TraceInfo(const char* text, ...) override {
    va_list args;
    va_start(args, text);
    traceFormatted("info", [this](const std::string& line) { return logger->TraceInfo(line); }, text, args);
    va_end(args);
  }
  __attribute__((format(printf, 2, 3))) void TraceWarning(const char* text, ...) override {
    va_list args;
    va_start(args, text);
    traceFormatted("warning", [this](const std::string& line) { return logger->TraceWarning(line); }, text, args);
    va_end(args);
  }

 private:
  // The level only names the kind of line in the failure message; the lambda passed as send
  // decides which journal method is called.
  template <class Send>
  __attribute__((format(printf, 3, 0))) static void traceFormatted(const char* level, Send send, const char* text,
                                                                    va_list args) {
    if (errors::Error e = send(format(text, args)))
      utils::logLine(std::string("Failed to trace ") + level + ": " + e.message());
  }

  // The detailed code is passed on as given, without a lookup in DetailedDiagnosisCodes.
  void log(const char* mainCode, const std::string& userId, const std::string& detailedCode,
           const std::string& description) {
    logger::DiagnosisData data;
    data.UserID = userId;
    data.DetailedDiagnosisCode = detailedCode;
    data.DynamicDescription = description;
    if (errors::Error e = logger->Log(mainCode, {data}))
      utils::logLine("Failed to log diagnosis entry " + detailedCode + ": " + e.message());
  }

  std::unique_ptr<logger::JournaldLogger> logger;
};

// Built at first call, so a logger made while another file's globals are being initialized, as
// jwtmanage does, finds the mutex ready.
std::mutex& currentMutex() {
  static std::mutex mutex;
  return mutex;
}
// Hands out a reference to the shared slot, so callers hold currentMutex for as long as they use
// it.
std::shared_ptr<JLogger>& currentSlot() {
  static std::shared_ptr<JLogger> current;
  return current;
}

}  // namespace

const std::map<std::string, std::string>& MainDiagnosisCodes() {
  static const std::map<std::string, std::string> codes{
      {kMainError, "Security: Error in identity management"},
      {kMainWarning, "Security: Warning regarding identity management"},
      {kMainChange, "Security: Change in identity management"},
  };
  return codes;
}

const std::map<std::string, std::string>& DetailedDiagnosisCodes() {
  static const std::map<std::string, std::string> codes{
      {"0C7A0000", "New user created"},
      {"0C7A0001", "User deleted"},
      {"0C7A0002", "User deactivated"},
      {"0C7A0003", "User activated"},
      {"0C7A0004", "User login"},
      {"0C7A0005", "User logout"},
      {"0C7A0006", "Changed password policies"},
      {"0C7A0007", "Changed session policies"},
      {"0C7A0008", "New group created"},
      {"0C7A0009", "Group deleted"},
      {"0C7A000A", "Changed group permissions"},
      {"0C7A000B", "Changed user permissions"},
      {"0C7A000C", "Changed user password"},
      {"0C7A000D", "Changed group membership"},
      {"0C7A000E", "Refreshed proxy certificate "},
      {"0C7A000F", "Refreshed IDM keypair"},
      {"0C7A0010", "Failed to generate proxy certificate"},
      {"0C7A0011", "Failed to generate IDM keypair"},
      {"0C7A0012", "Failed to load configurations"},
      {"0C7A0050", "Failed login attempt"},
      {"0C7A0051", "Root user added"},
      {"0C7A0052", "Root user deleted"},
      {"0C7A0053", "Faulty backup"},
      {"0C7A0054", "Remote authentication enabled"},
      {"0C7A0055", "Remote authentication disabled"},
      {"0C7A0056", "Configuration of remote authentication changed"},
  };
  return codes;
}

std::shared_ptr<JLogger> NewJLogger() {
  auto journal = logger::newJournaldLogger(kLoggerName, logger::SystemJournalSender(),
                                           [] { return std::chrono::system_clock::now(); }, logger::CallerCodeLocation)
                     .first;
  // The slot stays untouched here, so an earlier logger remains current.
  if (!journal) return nullptr;
  // Our own tables: a registration error would show in every entry anyway.
  (void)journal->RegisterMainDiagnosisCodes(MainDiagnosisCodes());
  (void)journal->RegisterDetailedDiagnosisCodes(DetailedDiagnosisCodes());
  auto made = std::make_shared<JLoggerImpl>(std::move(journal));
  // Locked only after the tables are handed over, so Current cannot return a logger that is still
  // being set up. A later call replaces the slot, but holders of the earlier logger keep it alive.
  std::lock_guard<std::mutex> lock(currentMutex());
  currentSlot() = made;
  return made;
}

// Returns a counted copy, which stays usable after a replacement; it is null until NewJLogger has
// succeeded once.
std::shared_ptr<JLogger> Current() {
  std::lock_guard<std::mutex> lock(currentMutex());
  return currentSlot();
}

}  // namespace orvanet::jlogger
