#pragma once

// A journal sink that keeps every entry as its formatted fields, installed
// for the lifetime of the object.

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
  std::vector<Fields> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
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
  int result_ = 0;
};

}  // namespace orvanet_test
