#pragma once

#include <atomic>
#include <cstdint>

#include "motion/core/system/cycle_timing.h"

namespace motion::core {
// The last measured time, which no reader of the statistic is given.
struct CycleTimingTestAccess {
  static std::uint64_t currentTimeUs(const CycleTiming& t) { return t.m_current.load(std::memory_order_relaxed); }
};
}  // namespace motion::core
