#pragma once

// Tests and benchmarks put a time source of their own (ns) in place of the
// clock of a provider's timing statistics. The library asks the program
// through a hook it does not define; this header defines it, so include it
// in one source file of a program only.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "provider_sysnodes.h"

namespace comm::datalayer {

struct TimingStatisticsClockSeam {
  static void set(const TimingStatistics& stats, std::function<uint64_t()> now) {
    std::lock_guard<std::mutex> lock(mutex());
    sources()[&stats] = std::move(now);
  }
  // Before the statistics go: another object may take their address.
  static void clear(const TimingStatistics& stats) {
    std::lock_guard<std::mutex> lock(mutex());
    sources().erase(&stats);
  }
  static bool now(const void* stats, uint64_t* out) {
    std::function<uint64_t()> source;
    {
      std::lock_guard<std::mutex> lock(mutex());
      const auto found = sources().find(stats);
      if (found == sources().end()) return false;
      source = found->second;
    }
    *out = source();
    return true;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::map<const void*, std::function<uint64_t()>>& sources() {
    static std::map<const void*, std::function<uint64_t()>> s;
    return s;
  }
};

}  // namespace comm::datalayer

extern "C" comm::datalayer::NodebusSteppedTime nodebusTimingStatisticsNow(const void* statistics) {
  comm::datalayer::NodebusSteppedTime time{0, false};
  time.stepped = comm::datalayer::TimingStatisticsClockSeam::now(statistics, &time.now);
  return time;
}
