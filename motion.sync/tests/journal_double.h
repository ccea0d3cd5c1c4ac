/*
 * Installs itself as the journal sink on construction and keeps every record it is sent as a list
 * of formatted fields. The destructor puts the previous sink back, so nested instances have to end
 * in reverse order. A mutex guards the list, because threads may still send while a test reads.
 */
#pragma once
// Records what the trace front end writes to the journal.

#include <mutex>
#include <string>
#include <vector>

#include "common/log/testing/journal_sink_seam.h"

namespace motion::sync::test {

class JournalDouble : public common::log::IJournalSink {
 public:
  JournalDouble() { m_previous = common::log::setJournalSink(this); }
  ~JournalDouble() override { common::log::setJournalSink(m_previous); }
  int send(const common::log::JournalRecord& record) override {
    const auto fields = common::log::formatJournalFields(record);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.emplace_back(fields.begin(), fields.end());
    return 0;
  }
  // Counts records, not occurrences, and searches only their first field.
  size_t count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& e : m_entries)
      if (!e.empty() && e[0].find(text) != std::string::npos) ++n;
    return n;
  }
  std::vector<std::vector<std::string>> entries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
  }
  // Takes the first record that matches and has the field: "CODE_FILE=c.cpp" gives "c.cpp". A
  // match without the field is passed over.
  std::string field(const std::string& text, const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& e : m_entries)
      if (!e.empty() && e[0].find(text) != std::string::npos)
        for (const auto& f : e)
          if (f.rfind(name + "=", 0) == 0) return f.substr(name.size() + 1);
    return "<missing>";
  }

 private:
  common::log::IJournalSink* m_previous = nullptr;
  mutable std::mutex m_mutex;
  std::vector<std::vector<std::string>> m_entries;
};

}  // namespace motion::sync::test
