/*
 * Holds one program-wide sink pointer: setJournalSink swaps it, and the library reads it through
 * the C hook, where null leaves an entry to the journal. formatJournalFields works apart from that
 * pointer and passes the journal's own format strings through printed().
 */
#include "common/log/testing/journal_sink_seam.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<common::log::IJournalSink*> g_sink{nullptr};

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // vsnprintf uses up the list it is given, so the second pass needs a copy taken before the
  // first.
  va_copy(again, args);
  const int length = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (length > 0) {
    // Room for the terminator, dropped again below: "abc" has length 3, needs 4 bytes and ends as
    // 3.
    out.resize(static_cast<size_t>(length) + 1);
    vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return out;
}

}  // namespace

// The library's hook: the program's sink, or null for the journal.
extern "C" common::log::IJournalSink* common_log_journal_sink_override() {
  return g_sink.load(std::memory_order_acquire);
}

namespace common::log {

IJournalSink* setJournalSink(IJournalSink* sink) { return g_sink.exchange(sink, std::memory_order_acq_rel); }

std::array<std::string, JOURNAL_FIELD_COUNT> formatJournalFields(const JournalRecord& r) {
  namespace f = journal_field;
  const auto& t = r.texts;
  // Texts 2, 4 and 11 appear in MESSAGE alone.
  return {
      printed(f::MESSAGE, r.timeText, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11]),
      printed(f::ENTRY_TYPE, r.entryType),
      printed(f::PRIORITY, static_cast<int>(r.priority)),
      printed(f::TIMESTAMP, r.timestampUs),
      printed(f::USER_ID, t[0]),
      printed(f::DIAG_MAIN, t[1]),
      printed(f::DIAG_DETAILED, t[3]),
      printed(f::ENTITY, t[5]),
      printed(f::ORIGIN, t[6]),
      printed(f::UNIT, t[7]),
      printed(f::CODE_FILE, t[8]),
      printed(f::CODE_FUNC, t[9]),
      printed(f::CODE_LINE, t[10]),
  };
}

}  // namespace common::log
