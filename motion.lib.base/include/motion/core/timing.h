#pragma once
// Stopwatch statistic of a repeatedly executed section: maximum, average
// and a self-scaling histogram. Start, end and the histogram entry run in
// the real-time cycle: no allocation, bounded merging. One thread at a time.

#include <array>
#include <cstdint>
#include <ctime>

namespace motion::core {

inline constexpr std::uint32_t TIMING_HISTOGRAM_SIZE = 20;
using TimingHistogram = std::array<std::uint64_t, TIMING_HISTOGRAM_SIZE>;

class ITiming {
public:
  virtual ~ITiming() = default;
  virtual void startStopWatch() = 0;
  virtual void endStopWatch() = 0;
  virtual std::uint64_t getMaxTimeUs() const = 0;
  virtual std::uint64_t getHistogramScaleUs() const = 0;  // microseconds per bucket
  virtual TimingHistogram getHistogramValues() const = 0;
  virtual void clear() = 0;
  virtual double getAverageTimeUs() const = 0;
};

class Timing : public ITiming {
public:
  static constexpr std::uint64_t INITIAL_SCALE_US = 10;

  explicit Timing(clockid_t clockId) : m_clockId(clockId) {}
  ~Timing() override = default;

  void startStopWatch() override;
  void endStopWatch() override;
  std::uint64_t getMaxTimeUs() const override { return m_maxTimeUs; }
  std::uint64_t getHistogramScaleUs() const override { return m_histogramScaleUs; }
  TimingHistogram getHistogramValues() const override { return m_histogram; }
  void clear() override;
  double getAverageTimeUs() const override;

private:
  [[gnu::visibility("hidden")]] void addToHistogram(std::uint64_t timeUs);

  std::uint64_t m_maxTimeUs = 0;
  TimingHistogram m_histogram = {};
  std::uint64_t m_histogramScaleUs = INITIAL_SCALE_US;
  clockid_t m_clockId;
  std::uint64_t m_sumUs = 0;
  std::uint64_t m_count = 0;
  timespec m_start = {};
};

// Starts the watch on construction and ends it on destruction.
class TimingScope {
public:
  explicit TimingScope(ITiming& timing) : m_timing(timing) { m_timing.startStopWatch(); }
  ~TimingScope() { m_timing.endStopWatch(); }
  TimingScope(const TimingScope&) = delete;
  TimingScope& operator=(const TimingScope&) = delete;

private:
  ITiming& m_timing;
};

}  // namespace motion::core
