#pragma once
// A journal sink that keeps every entry, installed for the lifetime of the
// object. No journald runs where the tests run.

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/log/testing/journal_sink_seam.h"

namespace common::log::testing {

struct RecordedEntry {
  std::array<std::string, JOURNAL_FIELD_COUNT> fields;  // "NAME=value" as written
  std::array<std::string, JOURNAL_TEXT_COUNT> texts;
  std::string entryType;
  std::string timeText;
  PriorityType priority = 0;
  long long timestampUs = 0;

  const std::string& message() const { return fields[0]; }
  const std::string& description() const { return texts[11]; }
  // Value of field "NAME=" or "<missing>".
  std::string field(const std::string& name) const {
    for (const auto& f : fields) {
      if (f.compare(0, name.size() + 1, name + "=") == 0) {
        return f.substr(name.size() + 1);
      }
    }
    return "<missing>";
  }
};

class RecordingSink : public IJournalSink {
 public:
  RecordingSink() { m_previous = setJournalSink(this); }
  ~RecordingSink() override { setJournalSink(m_previous); }

  int send(const JournalRecord& record) override {
    calls.fetch_add(1);
    if (answer != 0) {
      return answer;
    }
    RecordedEntry entry;
    entry.fields = formatJournalFields(record);
    for (int i = 0; i < JOURNAL_TEXT_COUNT; ++i) {
      entry.texts[i] = record.texts[i];
    }
    entry.entryType = record.entryType;
    entry.timeText = record.timeText;
    entry.priority = record.priority;
    entry.timestampUs = record.timestampUs;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(std::move(entry));
    return 0;
  }

  std::vector<RecordedEntry> entries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
  }

  int answer = 0;  // what send answers; non-zero: the entry is refused
  std::atomic<int> calls{0};

 private:
  IJournalSink* m_previous = nullptr;
  mutable std::mutex m_mutex;
  std::vector<RecordedEntry> m_entries;
};

}  // namespace common::log::testing
