#include "common/log/testing/journal_sink_seam.h"

#include <atomic>

namespace {
std::atomic<common::log::IJournalSink*> g_sink{nullptr};
}  // namespace

// The library's hook: the program's sink, or null for the journal.
extern "C" common::log::IJournalSink* common_log_journal_sink_override() {
  return g_sink.load(std::memory_order_acquire);
}

namespace common::log {

IJournalSink* setJournalSink(IJournalSink* sink) { return g_sink.exchange(sink, std::memory_order_acq_rel); }

}  // namespace common::log
