/*
 * Delivers finished log entries to the systemd journal, or as single text lines to a stream where
 * no journal socket is found. Callers get their sink from currentJournalSink: the one the override
 * hook answers, if that hook is linked in, else the process-wide system sink. The system sink
 * takes either a fixed record or a list of named fields and passes both on to the stream sink on
 * standard error when the journal is absent. Results share one convention: 0 for a taken entry, a
 * negative errno value for a failure.
 */
#include "common/log/journal_sink.h"

#include <sys/stat.h>
#include <sys/uio.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/log/constants.h"
#include "common/log/immortal.h"
#include "common/log/outputs_lib.h"

// The entry carries its own CODE_* fields.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

// A test or benchmark program may define this hook to take the entries
// itself (null: the journal); the library defines nothing of it.
extern "C" common::log::IJournalSink* common_log_journal_sink_override() __attribute__((weak));

namespace common::log {

namespace {

// The stream sink on standard error that the journal's sink falls back to.
// Never destroyed, as the journal's sink that hands its entries on to it.
IJournalSink& standardErrorJournalSink() {
  static Immortal<StreamJournalSink> sink(stderr);
  return sink.get();
}

// The two send methods each keep their own reachability flag. It is settled at the first call of
// that method and holds for the rest of the process, so a journal that starts later is not
// noticed.
class SystemJournalSink final : public IJournalSink {
 public:
  int send(const JournalRecord& r) override {
    // sd_journal_send answers success where no journal listens, so the
    // socket is looked for once, before the first entry.
    static const bool reachable = journalReachable();
    if (!reachable) {
      // The stand-in answers as sd_journal_send does where no journal
      // listens: the entry counts as taken, whatever standard error did.
      standardErrorJournalSink().send(r);
      return 0;
    }
    namespace f = journal_field;
    const auto& t = r.texts;
    // Formats and arguments must pair up in order: MESSAGE takes the time text and the twelve
    // texts, and the fields after it take one argument each. A missing or extra argument would
    // shift all that follow. The closing null pointer marks the end of the list.
    return sd_journal_send(f::MESSAGE, r.timeText, t[0], t[1], t[2], t[3], t[4], t[5], t[6],
                           t[7], t[8], t[9], t[10], t[11],         //
                           f::ENTRY_TYPE, r.entryType,          //
                           f::PRIORITY, static_cast<int>(r.priority),  //
                           f::TIMESTAMP, r.timestampUs,         //
                           f::USER_ID, t[0],                    //
                           f::DIAG_MAIN, t[1],                  //
                           f::DIAG_DETAILED, t[3],              //
                           f::ENTITY, t[5],                     //
                           f::ORIGIN, t[6],                     //
                           f::UNIT, t[7],                       //
                           f::CODE_FILE, t[8],                  //
                           f::CODE_FUNC, t[9],                  //
                           f::CODE_LINE, t[10],                 //
                           nullptr);
  }

  int sendFields(std::span<const JournalField> fields) override {
    static const bool reachable = journalReachable();
    if (!reachable) {
      standardErrorJournalSink().sendFields(fields);
      return 0;
    }
    // These strings own the bytes that the iovec entries point to, so they must live until
    // sd_journal_sendv has returned.
    std::vector<std::string> texts;
    texts.reserve(fields.size());
    for (const auto& f : fields) {
      std::string text;
      text.reserve(f.name.size() + 1 + f.value.size());
      text.append(f.name).append("=").append(f.value);
      texts.push_back(std::move(text));
    }
    // Pointers are taken only after the last string is in place. A short string keeps its
    // characters inside the object, so moving it afterwards would leave its entry dangling.
    std::vector<iovec> parts(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) parts[i] = {texts[i].data(), texts[i].size()};
    return sd_journal_sendv(parts.data(), static_cast<int>(parts.size()));
  }
};

// Never destroyed: objects torn down at process exit may still log.
SystemJournalSink& systemSink() {
  static Immortal<SystemJournalSink> sink;
  return sink.get();
}

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace


// Looks only at the file type behind the path and opens no connection. A null path, a missing file
// and a file that is not a socket all give false.
bool journalReachable(const char* socketPath) {
  struct stat info {};
  return socketPath != nullptr && ::stat(socketPath, &info) == 0 && S_ISSOCK(info.st_mode);
}

namespace {

// Appends to a fixed buffer and cuts what does not fit: the sink is called
// from the motion cycle, which must not allocate.
class LineWriter {
 public:
  LineWriter(char* out, size_t size) : m_out(out), m_size(size) {}
  void put(const char* text) {
    // One byte always stays free for what finish() adds. Line breaks become spaces so that an
    // entry cannot spread over several lines; null text adds nothing.
    for (; text != nullptr && *text != '\0' && m_length + 1 < m_size; ++text)
      m_out[m_length++] = (*text == '\n' || *text == '\r') ? ' ' : *text;
  }
  void put(std::string_view text) {
    for (size_t i = 0; i < text.size() && m_length + 1 < m_size; ++i) {
      const char c = text[i];
      // Unlike a C string, a view can hold zero bytes. They become spaces too, since a zero would
      // end the line early for C string functions.
      m_out[m_length++] = (c == '\n' || c == '\r' || c == '\0') ? ' ' : c;
    }
  }
  // Needs a buffer of at least 2 bytes. A full buffer gives up its last character for the newline:
  // with size 8 and ten characters offered, put() stores 7, the length falls back to 6, the
  // newline goes to index 6, the zero to index 7, and 7 is returned.
  size_t finish() {
    // One entry, one line, whatever the texts carry.
    if (m_length + 1 >= m_size) m_length = m_size - 2;
    m_out[m_length++] = '\n';
    m_out[m_length] = '\0';
    return m_length;
  }

 private:
  char* const m_out;
  const size_t m_size;
  size_t m_length = 0;
};

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

// Builds "time SEVERITY unit: description [diagnosis texts] (file:line function)" without
// allocating. A trace entry with unit "drive", description "started", file "a.cpp", line "12" and
// function "run" ends in "drive: started (a.cpp:12 run)". The positions in texts are those that
// send_log.cpp fills.
size_t StreamJournalSink::formatLine(const JournalRecord& r, char* out, size_t size) {
  if (out == nullptr || size < 2) return 0;
  const auto& t = r.texts;
  LineWriter line(out, size);
  if (given(r.timeText)) {
    line.put(r.timeText);
    line.put(" ");
  }
  line.put(r.priority <= PRIORITY_ERROR ? "ERR" : r.priority == PRIORITY_WARNING ? "WRN" : "INF");
  line.put(" ");
  line.put(given(t[7]) ? t[7] : "-");
  line.put(": ");
  line.put(orEmpty(t[11]));
  if (strcmp(orEmpty(r.entryType), ENTRY_TYPE_DIAGNOSIS) == 0) {
    line.put(" [");
    bool first = true;
    // Puts both codes (1, 3) before their texts (2, 4), then entity and origin. Skipped empty
    // texts leave no double space, because the separator depends on what was written before.
    for (int i : {1, 3, 2, 4, 5, 6}) {
      if (!given(t[i])) continue;
      if (!first) line.put(" ");
      line.put(t[i]);
      first = false;
    }
    line.put("]");
  }
  // Line and function are written only together with a file name.
  if (given(t[8])) {
    line.put(" (");
    line.put(t[8]);
    if (given(t[10])) {
      line.put(":");
      line.put(t[10]);
    }
    if (given(t[9])) {
      line.put(" ");
      line.put(t[9]);
    }
    line.put(")");
  }
  return line.finish();
}

std::string StreamJournalSink::formatLine(const JournalRecord& record) {
  char buffer[LINE_SIZE];
  const size_t length = formatLine(record, buffer, sizeof buffer);
  return std::string(buffer, length);
}

std::string StreamJournalSink::formatLine(std::span<const JournalField> fields) {
  auto value = [&](std::string_view name) {
    // The first field of that name wins when a name occurs twice; a missing one gives an empty
    // view.
    for (const auto& f : fields)
      if (f.name == name) return f.value;
    return std::string_view();
  };
  const std::string_view priorityText = value("PRIORITY");
  int priority = PRIORITY_INFO;
  // from_chars leaves the value alone when the text is missing or not a number, so such an entry
  // counts as information.
  std::from_chars(priorityText.data(), priorityText.data() + priorityText.size(), priority);
  char buffer[LINE_SIZE];
  LineWriter line(buffer, sizeof buffer);
  line.put(priority <= PRIORITY_ERROR ? "ERR" : priority == PRIORITY_WARNING ? "WRN" : "INF");
  line.put(" ");
  const std::string_view unit = value("R_UNIT");
  line.put(unit.empty() ? std::string_view("-") : unit);
  line.put(": ");
  line.put(value("MESSAGE"));
  const std::string_view file = value("CODE_FILE");
  if (!file.empty()) {
    line.put(" (");
    line.put(file);
    if (const auto number = value("CODE_LINE"); !number.empty()) {
      line.put(":");
      line.put(number);
    }
    if (const auto function = value("CODE_FUNC"); !function.empty()) {
      line.put(" ");
      line.put(function);
    }
    line.put(")");
  }
  const size_t length = line.finish();
  return std::string(buffer, length);
}

namespace {

int writeLine(FILE* stream, const char* text, size_t length) {
  if (stream == nullptr) return -EBADF;
  // The lock spans write and flush, so lines from several threads do not mix within the stream.
  flockfile(stream);
  const size_t written = fwrite(text, 1, length, stream);
  fflush(stream);
  funlockfile(stream);
  return written == length ? 0 : -EIO;
}

}  // namespace

int StreamJournalSink::send(const JournalRecord& record) {
  if (m_stream == nullptr) return -EBADF;
  char buffer[LINE_SIZE];
  const size_t length = formatLine(record, buffer, sizeof buffer);
  return writeLine(m_stream, buffer, length);
}

int StreamJournalSink::sendFields(std::span<const JournalField> fields) {
  if (m_stream == nullptr) return -EBADF;
  const std::string line = formatLine(fields);
  return writeLine(m_stream, line.data(), line.size());
}

IJournalSink& currentJournalSink() {
  // A weak function that nobody defines has a null address, so the address is tested before the
  // call. The hook is asked again for each entry and may change its answer in between.
  IJournalSink* sink = common_log_journal_sink_override != nullptr ? common_log_journal_sink_override() : nullptr;
  return sink != nullptr ? *sink : systemSink();
}

}  // namespace common::log
