#pragma once

// The clock behind TimeUtil while a test runs: time moves only when the
// test says so. Each test runs as a process of its own. The program links
// support/fake_clock.cpp, whose getTimeMS takes the place of the library's
// (the library calls it through its symbol), so the library itself carries
// no switch for it.

#include <atomic>
#include <cstdint>

#include "timeout.h"

namespace comm::datalayer::test {

class FakeClock {
 public:
  FakeClock() {
    now().store(1000);
    active().store(true);
  }
  ~FakeClock() { active().store(false); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
  void advance(uint32_t ms) { now().fetch_add(ms); }

  static std::atomic<uint32_t>& now();
  static std::atomic<bool>& active();
};

}  // namespace comm::datalayer::test
