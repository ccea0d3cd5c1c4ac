#pragma once
// Where journal entries go: to the systemd journal through one
// sd_journal_send call.

#include <array>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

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

// One field of an entry given field by field: NAME=value, written as it
// stands.
struct JournalField {
  std::string_view name;
  std::string_view value;
};

class IJournalSink {
 public:
  virtual ~IJournalSink() = default;
  // 0 on success, a negative errno value when the entry was refused (as
  // sd_journal_send answers). Called from any thread that logs.
  virtual int send(const JournalRecord& record) = 0;
  // One entry made of exactly these fields, for writers whose entries have
  // their own layout. Allocates: not for the motion cycle. A sink that takes
  // no such entries refuses them with -ENOSYS.
  virtual int sendFields(std::span<const JournalField>) { return -ENOSYS; }
};

// The journal's socket.
inline constexpr const char* JOURNAL_SOCKET_PATH = "/run/systemd/journal/socket";
// True when a socket lies at `socketPath`.
bool journalReachable(const char* socketPath = JOURNAL_SOCKET_PATH);

// Writes each entry as one line to a stream:
//   <time> <ERR|WRN|INF> <unit>: <description> [main detailed text entity origin] (file:line function)
// with the bracket only for diagnoses and empty texts left out. An entry
// given field by field is written the same way from its PRIORITY, R_UNIT,
// MESSAGE (as it stands) and CODE_* fields, without the bracket.
class StreamJournalSink final : public IJournalSink {
 public:
  explicit StreamJournalSink(FILE* stream) : m_stream(stream) {}
  // Longest line written; a longer entry is cut.
  static constexpr size_t LINE_SIZE = 2048;
  int send(const JournalRecord& record) override;
  int sendFields(std::span<const JournalField> fields) override;
  // Writes the line with its newline into `out` (NUL-ended) without
  // allocating; answers its length.
  [[gnu::visibility("hidden")]] static size_t formatLine(const JournalRecord& record, char* out, size_t size);
  [[gnu::visibility("hidden")]] static std::string formatLine(const JournalRecord& record);
  [[gnu::visibility("hidden")]] static std::string formatLine(std::span<const JournalField> fields);

 private:
  FILE* const m_stream;
};

// The sink entries go to: the systemd journal's, unless a test program
// installed its own. Where no journal is reachable (its socket is missing
// when the process first logs) the journal's sink hands every entry to a
// stream sink on standard error instead, so no line is lost; neither sink is
// ever destroyed, so that whatever still logs while the process ends (static
// destructors, a queue's thread) finds them.
IJournalSink& currentJournalSink();

// The fields of one entry as the journal's sink writes them, in this order:
// MESSAGE (the time text and the twelve texts), then the texts named below.
namespace journal_field {
constexpr const char MESSAGE[] = "MESSAGE=%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s";
constexpr const char ENTRY_TYPE[] = "R_ENTRY_TYPE=%s";
constexpr const char PRIORITY[] = "PRIORITY=%d";
constexpr const char TIMESTAMP[] = "R_TIMESTAMP=%lld";
constexpr const char USER_ID[] = "R_USER_ID=%s";
constexpr const char DIAG_MAIN[] = "R_DIAG_MAIN=%s";
constexpr const char DIAG_DETAILED[] = "R_DIAG_DETAILED=%s";
constexpr const char ENTITY[] = "R_ENTITY=%s";
constexpr const char ORIGIN[] = "R_ORIGIN=%s";
constexpr const char UNIT[] = "R_UNIT=%s";
constexpr const char CODE_FILE[] = "CODE_FILE=%s";
constexpr const char CODE_FUNC[] = "CODE_FUNC=%s";
constexpr const char CODE_LINE[] = "CODE_LINE=%s";
}  // namespace journal_field

}  // namespace common::log
