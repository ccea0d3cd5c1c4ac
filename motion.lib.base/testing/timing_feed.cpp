#include "motion/core/testing/timing_feed.h"

#include <cstddef>

namespace {
// Per thread, so that the watches other threads run read the real clock.
struct Script {
  timespec readings[2] = {};
  std::size_t size = 0;
  std::size_t next = 0;
  clockid_t lastClock = CLOCK_REALTIME;
};
thread_local Script t_script;
}  // namespace

extern "C" int movbase_timing_clock(clockid_t clockId, timespec* now) {
  Script& s = t_script;
  if (s.next < s.size) {
    *now = s.readings[s.next++];
    s.lastClock = clockId;
    return 0;
  }
  return clock_gettime(clockId, now);
}

namespace motion::core::testing {

bool measureBetween(ITiming& timing, const timespec& start, const timespec& end) {
  Script& s = t_script;
  s.readings[0] = start;
  s.readings[1] = end;
  s.size = 2;
  s.next = 0;
  timing.startStopWatch();
  const bool startRead = s.next == 1;
  timing.endStopWatch();
  const bool bothRead = startRead && s.next == 2;
  s.size = 0;
  s.next = 0;
  return bothRead;
}

bool measureUs(ITiming& timing, std::uint64_t timeUs) {
  constexpr std::int64_t NS_PER_S = 1000000000;
  // Not on a whole second, so that the nanoseconds of the end may be fewer
  // than those of the start.
  const timespec start{1000, 999999000};
  const std::int64_t ns = static_cast<std::int64_t>(start.tv_nsec) + static_cast<std::int64_t>(timeUs % 1000000) * 1000;
  timespec end{};
  end.tv_sec = start.tv_sec + static_cast<time_t>(timeUs / 1000000) + static_cast<time_t>(ns / NS_PER_S);
  end.tv_nsec = static_cast<long>(ns % NS_PER_S);
  return measureBetween(timing, start, end);
}

clockid_t lastScriptedClock() { return t_script.lastClock; }

}  // namespace motion::core::testing
