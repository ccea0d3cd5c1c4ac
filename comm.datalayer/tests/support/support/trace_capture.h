/*
 * Puts itself in as the journal sink and raises the unit's message flag. Records then reach send,
 * which keeps the bare text of those written by the unit, for tests to list, count or clear. Since
 * the destructor puts back the flag and the sink it found, nested captures have to end in the
 * reverse order of their creation.
 */
#pragma once

// Keeps the journal entries of one trace unit while the object lives, with
// the unit's message traces switched on.

#include <mutex>
#include <string>
#include <vector>

#include "common/log/journal_sink.h"
#include "common/trace/trace_int.h"

namespace comm::datalayer::test {

class TraceCapture : public common::log::IJournalSink {
 public:
  explicit TraceCapture(common::trace::TraceTarget& unit)
      : m_unit(unit), m_wasOn(unit.getEnablingState().message.load()) {
    m_previous = common::log::setJournalSink(this);
    m_unit.getEnablingState().message.store(true);
  }
  ~TraceCapture() override {
    m_unit.getEnablingState().message.store(m_wasOn);
    common::log::setJournalSink(m_previous);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  int send(const common::log::JournalRecord& record) override {
    // Records of other units are dropped with the same result 0; nothing is passed on to the
    // previous sink.
    const auto fields = common::log::formatJournalFields(record);
    // fields[0] is "MESSAGE=...", fields[9] "R_UNIT=..."
    if (fields[9] != "R_UNIT=" + m_unit.getUnitName()) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    m_messages.push_back(fields[0].substr(fields[0].find('=') + 1));
    return 0;
  }

  std::vector<std::string> messages() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messages;
  }
  // Entries whose message contains `text`.
  size_t count(const std::string& text) const {
    size_t n = 0;
    // Counts on the copy messages() returns, because that call takes the non-recursive m_lock
    // itself.
    for (const std::string& message : messages()) n += message.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_messages.clear();
  }

 private:
  common::trace::TraceTarget& m_unit;
  const bool m_wasOn;
  common::log::IJournalSink* m_previous = nullptr;
  mutable std::mutex m_lock;
  std::vector<std::string> m_messages;
};

}  // namespace comm::datalayer::test
