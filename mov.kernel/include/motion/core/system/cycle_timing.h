#pragma once
// Execution-time statistic of a section of the motion cycle that other
// threads read while the cycle runs: the cycle thread measures into its own
// statistic and publishes every value as an atomic, so a reader (a state
// node) never sees a torn value; values of one read may come from
// neighbouring cycles. A reset from any thread takes effect at once for the
// readers and is applied by the cycle thread at its next measurement.

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>

#include "motion/core/timing.h"

namespace motion::core {

class CycleTiming : public ITiming {
 public:
  CycleTiming() = default;
  CycleTiming(const CycleTiming&) = delete;
  CycleTiming& operator=(const CycleTiming&) = delete;

  // Cycle thread only.
  void startStopWatch() override;
  void endStopWatch() override;

  // Any thread.
  std::uint64_t getMaxTimeUs() const override { return m_max.load(std::memory_order_relaxed); }
  std::uint64_t getHistogramScaleUs() const override { return m_scale.load(std::memory_order_relaxed); }
  TimingHistogram getHistogramValues() const override;
  double getAverageTimeUs() const override;
  std::uint64_t getCount() const { return m_count.load(std::memory_order_relaxed); }
  void clear() override;

 private:
  [[gnu::visibility("hidden")]] void publish();

  Timing m_own{CLOCK_MONOTONIC};  // cycle thread only: watch and statistic
  std::atomic<bool> m_clearRequest{false};
  std::atomic<std::uint64_t> m_max{0};
  std::atomic<std::uint64_t> m_count{0};
  // Published as one value: a sum and count read apart could pair a stale
  // sum with the count after a reset.
  std::atomic<double> m_average{0.0};
  std::atomic<std::uint64_t> m_scale{Timing::INITIAL_SCALE_US};
  std::array<std::atomic<std::uint64_t>, TIMING_HISTOGRAM_SIZE> m_histogram{};
  std::uint64_t m_ownCount = 0;  // cycle thread only
};

}  // namespace motion::core
