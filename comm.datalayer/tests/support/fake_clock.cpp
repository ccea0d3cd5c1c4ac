// The monotonic clock of TimeUtil for test programs that move time by hand:
// while a FakeClock lives its time, else the steady clock as the library's.

#include "support/fake_clock.h"

#include <chrono>

namespace comm::datalayer {

namespace test {

std::atomic<uint32_t>& FakeClock::now() {
  static std::atomic<uint32_t> value{0};
  return value;
}

std::atomic<bool>& FakeClock::active() {
  static std::atomic<bool> value{false};
  return value;
}

}  // namespace test

uint32_t TimeUtil::getTimeMS() {
  if (test::FakeClock::active().load()) return test::FakeClock::now().load();
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ns) / 1000000u);
}

}  // namespace comm::datalayer
