#include "motion/core/system/cycle_timing.h"

namespace motion::core {

void CycleTiming::startStopWatch() { clock_gettime(CLOCK_MONOTONIC, &m_start); }

void CycleTiming::endStopWatch() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t ns = (static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(m_start.tv_sec)) *
                              1000000000LL +
                          (static_cast<std::int64_t>(now.tv_nsec) - static_cast<std::int64_t>(m_start.tv_nsec));
  addTimeUs(ns > 0 ? static_cast<std::uint64_t>(ns) / 1000u : 0u);
}

void CycleTiming::addTimeUs(std::uint64_t timeUs) {
  if (m_clearRequest.exchange(false, std::memory_order_acq_rel)) {
    m_own.clear();
    m_ownSum = 0;
    m_ownCount = 0;
  }
  m_own.addTimeUs(timeUs);
  m_ownSum += timeUs;
  ++m_ownCount;
  m_current.store(timeUs, std::memory_order_relaxed);
  publish();
}

void CycleTiming::publish() {
  m_max.store(m_own.getMaxTimeUs(), std::memory_order_relaxed);
  m_sum.store(m_ownSum, std::memory_order_relaxed);
  m_count.store(m_ownCount, std::memory_order_relaxed);
  m_average.store(static_cast<double>(m_ownSum) / static_cast<double>(m_ownCount), std::memory_order_relaxed);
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

void CycleTiming::clear() {
  m_clearRequest.store(true, std::memory_order_release);
  m_current.store(0, std::memory_order_relaxed);
  m_max.store(0, std::memory_order_relaxed);
  m_sum.store(0, std::memory_order_relaxed);
  m_count.store(0, std::memory_order_relaxed);
  m_average.store(0.0, std::memory_order_relaxed);
  m_scale.store(Timing::INITIAL_SCALE_US, std::memory_order_relaxed);
  for (auto& bucket : m_histogram) {
    bucket.store(0, std::memory_order_relaxed);
  }
}

}  // namespace motion::core
