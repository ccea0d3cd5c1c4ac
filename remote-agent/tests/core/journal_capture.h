#pragma once

// A journal sink that keeps every entry as its fields, installed for the
// lifetime of the object: entries given as a record as the journal's sink
// formats them, entries given field by field as they were written.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/log/testing/journal_sink_seam.h"

namespace orvanet_test {

using Fields = std::map<std::string, std::string>;

class JournalCapture final : public common::log::IJournalSink {
 public:
  JournalCapture() { previous_ = common::log::setJournalSink(this); }
  ~JournalCapture() override { common::log::setJournalSink(previous_); }

  int send(const common::log::JournalRecord& record) override {
    Fields fields;
    for (const auto& f : common::log::formatJournalFields(record)) {
      const auto eq = f.find('=');
      fields[f.substr(0, eq)] = f.substr(eq + 1);
    }
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(fields));
    return result_;
  }
  int sendFields(std::span<const common::log::JournalField> written) override {
    Fields fields;
    std::vector<std::string> names;
    for (const auto& f : written) {
      fields[std::string(f.name)] = std::string(f.value);
      names.emplace_back(f.name);
    }
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(fields));
    fieldNames_.push_back(std::move(names));
    return result_;
  }
  // The names of each entry given field by field, in the order written.
  std::vector<std::vector<std::string>> fieldNames() const {
    std::lock_guard lock(mutex_);
    return fieldNames_;
  }
  std::vector<Fields> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    fieldNames_.clear();
  }
  // What the next sends answer (a negative errno value refuses them).
  void answer(int result) {
    std::lock_guard lock(mutex_);
    result_ = result;
  }

 private:
  common::log::IJournalSink* previous_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Fields> entries_;
  std::vector<std::vector<std::string>> fieldNames_;
  int result_ = 0;
};

}  // namespace orvanet_test
