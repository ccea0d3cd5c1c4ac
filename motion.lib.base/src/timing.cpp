#include "motion/core/timing.h"

// A test or benchmark program may define this to answer the watch's clock
// reads; no product binary does, and then the clock is read directly.
extern "C" int movbase_timing_clock(clockid_t clockId, timespec* now) __attribute__((weak));

namespace motion::core {

namespace {
void readClock(clockid_t clockId, timespec* now) {
  if (movbase_timing_clock != nullptr) {
    movbase_timing_clock(clockId, now);
    return;
  }
  clock_gettime(clockId, now);
}
}  // namespace

void Timing::startStopWatch() { readClock(m_clockId, &m_start); }

void Timing::endStopWatch() {
  timespec now = {};
  readClock(m_clockId, &now);
  const double us = static_cast<double>(now.tv_sec - m_start.tv_sec) * 1000000.0 +
                    static_cast<double>(now.tv_nsec - m_start.tv_nsec) / 1000.0;
  const std::uint64_t timeUs = us > 0.0 ? static_cast<std::uint64_t>(us) : 0u;
  if (timeUs > m_maxTimeUs) {
    m_maxTimeUs = timeUs;
  }
  m_sumUs += timeUs;
  ++m_count;
  addToHistogram(timeUs);
}

void Timing::addToHistogram(std::uint64_t timeUs) {
  if (m_histogramScaleUs == 0) {
    m_histogram[0]++;
    return;
  }
  std::uint64_t bucket = timeUs / m_histogramScaleUs;
  // The scale grows by 4 per merge, so at most 32 merges for any 64-bit time.
  while (bucket >= TIMING_HISTOGRAM_SIZE) {
    m_histogramScaleUs *= 4;
    for (std::uint32_t k = 0; k < TIMING_HISTOGRAM_SIZE / 4; ++k) {
      m_histogram[k] = m_histogram[4 * k] + m_histogram[4 * k + 1] + m_histogram[4 * k + 2] + m_histogram[4 * k + 3];
    }
    for (std::uint32_t k = TIMING_HISTOGRAM_SIZE / 4; k < TIMING_HISTOGRAM_SIZE; ++k) {
      m_histogram[k] = 0;
    }
    bucket = timeUs / m_histogramScaleUs;
  }
  m_histogram[bucket]++;
}

void Timing::clear() {
  m_maxTimeUs = 0;
  m_sumUs = 0;
  m_count = 0;
  m_histogram.fill(0);
  m_histogramScaleUs = INITIAL_SCALE_US;
}

double Timing::getAverageTimeUs() const {
  return m_count == 0 ? 0.0 : static_cast<double>(m_sumUs) / static_cast<double>(m_count);
}

}  // namespace motion::core
