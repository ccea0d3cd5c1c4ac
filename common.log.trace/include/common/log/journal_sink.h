#pragma once
// Where journal entries go: to the systemd journal through one
// sd_journal_send call.

#include <array>
#include <cstdio>
#include <string>

#include "common/log/send_log.h"

namespace common::log {

inline constexpr int JOURNAL_TEXT_COUNT = 12;
inline constexpr int JOURNAL_FIELD_COUNT = 13;

// One entry as sendLogNoVaList hands it over: no text is null.
struct JournalRecord {
  const char* entryType;
  PriorityType priority;
  long long timestampUs;  // microseconds since the epoch
  const char* timeText;   // UTC text, empty when unknown
  std::array<const char*, JOURNAL_TEXT_COUNT> texts;
};

class IJournalSink {
 public:
  virtual ~IJournalSink() = default;
  // 0 on success, a negative errno value when the entry was refused (as
  // sd_journal_send answers). Called from any thread that logs.
  virtual int send(const JournalRecord& record) = 0;
};

// The sink that writes to the systemd journal. Where no journal is reachable
// (its socket is missing when the process first logs) it hands every entry to
// the standard-error sink instead, so no line is lost.
IJournalSink& systemJournalSink();

// The journal's socket.
inline constexpr const char* JOURNAL_SOCKET_PATH = "/run/systemd/journal/socket";
// True when a socket lies at `socketPath`.
bool journalReachable(const char* socketPath = JOURNAL_SOCKET_PATH);

// Writes each entry as one line to a stream:
//   <time> <ERR|WRN|INF> <unit>: <description> [main detailed text entity origin] (file:line function)
// with the bracket only for diagnoses and empty texts left out.
class StreamJournalSink final : public IJournalSink {
 public:
  explicit StreamJournalSink(FILE* stream) : m_stream(stream) {}
  // Longest line written; a longer entry is cut.
  static constexpr size_t LINE_SIZE = 2048;
  int send(const JournalRecord& record) override;
  // Writes the line with its newline into `out` (NUL-ended) without
  // allocating; answers its length.
  static size_t formatLine(const JournalRecord& record, char* out, size_t size);
  static std::string formatLine(const JournalRecord& record);

 private:
  FILE* const m_stream;
};

// The stream sink on standard error that the system sink falls back to.
// It and the system sink are never destroyed, so that whatever still logs
// while the process ends (static destructors, a queue's thread) finds them.
IJournalSink& standardErrorJournalSink();

// The sink entries go to: the systemd journal's, unless a test program
// installed its own.
IJournalSink& currentJournalSink();

// The fields exactly as the systemd journal sink writes them, in order:
// MESSAGE, R_ENTRY_TYPE, PRIORITY, R_TIMESTAMP, R_USER_ID, R_DIAG_MAIN,
// R_DIAG_DETAILED, R_ENTITY, R_ORIGIN, R_UNIT, CODE_FILE, CODE_FUNC, CODE_LINE.
std::array<std::string, JOURNAL_FIELD_COUNT> formatJournalFields(const JournalRecord& record);

}  // namespace common::log
