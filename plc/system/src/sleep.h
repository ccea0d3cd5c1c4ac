#pragma once
// A pause that a signal does not cut short: an interrupted sleep goes on for
// the rest of the time.

#include <time.h>

#include <cerrno>
#include <chrono>

namespace plc::system {

inline void sleepFor(std::chrono::nanoseconds duration) {
  timespec rest{static_cast<time_t>(duration.count() / 1000000000), static_cast<long>(duration.count() % 1000000000)};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace plc::system
