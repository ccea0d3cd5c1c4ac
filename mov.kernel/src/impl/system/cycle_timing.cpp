/*
 * Collects cycle times in m_own, which the measuring thread works on, and publishes the results
 * through atomics that readers load without a lock. A clear from elsewhere is left as a request,
 * which the next endStopWatch() carries out.
 */
#include "motion/core/system/cycle_timing.h"

namespace motion::core {

void CycleTiming::startStopWatch() { m_own.startStopWatch(); }

void CycleTiming::endStopWatch() {
  // The exchange takes a request exactly once. The reset comes before the current measurement is
  // counted, so m_ownCount is 1 after it.
  if (m_clearRequest.exchange(false, std::memory_order_acq_rel)) {
    m_own.clear();
    m_ownCount = 0;
  }
  m_own.endStopWatch();
  ++m_ownCount;
  publish();
}

void CycleTiming::publish() {
  m_max.store(m_own.getMaxTimeUs(), std::memory_order_relaxed);
  m_count.store(m_ownCount, std::memory_order_relaxed);
  m_average.store(m_own.getAverageTimeUs(), std::memory_order_relaxed);
  m_scale.store(m_own.getHistogramScaleUs(), std::memory_order_relaxed);
  const TimingHistogram h = m_own.getHistogramValues();
  for (std::size_t i = 0; i < h.size(); ++i) {
    m_histogram[i].store(h[i], std::memory_order_relaxed);
  }
}

TimingHistogram CycleTiming::getHistogramValues() const {
  TimingHistogram h{};
  for (std::size_t i = 0; i < h.size(); ++i) {
    h[i] = m_histogram[i].load(std::memory_order_relaxed);
  }
  return h;
}

double CycleTiming::getAverageTimeUs() const { return m_average.load(std::memory_order_relaxed); }

// Resets the published values at once, so readers need not wait for the next measurement; m_own
// itself is not touched here.
void CycleTiming::clear() {
  m_clearRequest.store(true, std::memory_order_release);
  m_max.store(0, std::memory_order_relaxed);
  m_count.store(0, std::memory_order_relaxed);
  m_average.store(0.0, std::memory_order_relaxed);
  m_scale.store(Timing::INITIAL_SCALE_US, std::memory_order_relaxed);
  for (auto& bucket : m_histogram) {
    bucket.store(0, std::memory_order_relaxed);
  }
}

}  // namespace motion::core
