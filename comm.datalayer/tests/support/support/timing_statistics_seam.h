#pragma once

// Tests and benchmarks put a time source of their own (ns) in place of the
// clock of a provider's timing statistics.

#include <cstdint>
#include <functional>
#include <utility>

#include "provider_sysnodes.h"

namespace comm::datalayer {

struct TimingStatisticsClockSeam {
  static void set(TimingStatistics& stats, std::function<uint64_t()> now) { stats.m_clockSeam = std::move(now); }
};

}  // namespace comm::datalayer
