#pragma once

// The clock behind TimeUtil while a test runs: time moves only when the
// test says so. Each test runs as a process of its own.

#include <atomic>
#include <cstdint>

#include "timeout.h"

namespace comm::datalayer::test {

class FakeClock {
 public:
  FakeClock() {
    now().store(1000);
    TimeUtil::setClock(&read);
  }
  ~FakeClock() { TimeUtil::setClock(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
  void advance(uint32_t ms) { now().fetch_add(ms); }

 private:
  static std::atomic<uint32_t>& now() {
    static std::atomic<uint32_t> value{0};
    return value;
  }
  static uint32_t read() { return now().load(); }
};

}  // namespace comm::datalayer::test
