#pragma once

// Timing of a repeated section (minimum, maximum, running mean, histogram
// and drift against an expected cycle) and its four nodes below a base
// address ("/histogram", "/histogram/active", "/histogram/stats",
// "/histogram/values").
//
// One thread (the one that accesses the memory) calls start and stop; the
// provider thread reads, switches and resets. The statistics are atomic
// words written under a sequence count, so a reader never sees half of a
// pass; a switch or reset from the provider thread first waits until a
// running stop has left. start and stop allocate nothing and take no lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"

namespace comm::datalayer {

enum TimerClockId : uint32_t {
  TIMER_REALTIME = 0,
  TIMER_MONOTONIC = 1,
  TIMER_PROCESS_CPUTIME = 2,
  TIMER_THREAD_CPUTIME = 3,
};

// Durations in microseconds.
struct TimerDuration {
  uint64_t minimum = 0;
  uint64_t maximum = 0;
  int64_t average = 0;
  bool active = false;
};

class Timing {
 public:
  explicit Timing(TimerClockId clockId);
  virtual ~Timing() = default;
  Timing(const Timing&) = delete;
  Timing& operator=(const Timing&) = delete;

  void start();
  void stop();
  void startHistogram();
  void stopHistogram();
  bool getHistogramStarted() const { return m_running.load(); }
  // deferred: after the next stop; else now.
  void reset(bool deferred);
  void getDurations(TimerDuration& out) const;
  // Current bucket width (microseconds) and the bucket counts.
  std::pair<uint64_t, std::vector<uint64_t>> getHistogram() const;
  void startDeviationCalculation(uint32_t expectedCycleUs);
  void stopDeviationCalculation();
  void getDeviationDurations(TimerDuration& out) const;
  void getActElapsedTime(uint64_t& out) const;

 private:
  static constexpr size_t kBuckets = 110;
  static constexpr uint64_t kInitialWidth = 1;

  // Tests put a clock of their own here.
  friend struct TimingClockSeam;
  using ClockSeam = uint64_t (*)(const Timing&);

  // Now on the selected clock, ns.
  [[gnu::visibility("hidden")]] uint64_t now() const;
  // Writer side of the sequence count.
  [[gnu::visibility("hidden")]] bool enterWriter();
  [[gnu::visibility("hidden")]] void leaveWriter();
  // Stops the writer for a change from another thread; returns the running
  // flag it had.
  [[gnu::visibility("hidden")]] bool pauseWriter();
  [[gnu::visibility("hidden")]] void resetNow();
  [[gnu::visibility("hidden")]] void addToHistogram(uint64_t micros);
  template <typename F>
  void readConsistent(F&& read) const;

  int m_clock;
  ClockSeam m_clockSeam = nullptr;
  std::atomic<uint64_t> m_min;
  std::atomic<uint64_t> m_max{0};
  std::atomic<double> m_mean{0.0};
  std::atomic<uint64_t> m_width{kInitialWidth};
  std::array<std::atomic<uint64_t>, kBuckets> m_buckets{};
  std::atomic<uint64_t> m_samples{1};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_resetPending{false};
  std::atomic<bool> m_drift{false};
  // 64 bits: a cycle of more than 4.29 s does not wrap.
  std::atomic<uint64_t> m_expectedCycle{0};
  std::atomic<int64_t> m_accumulatedDrift{0};
  std::atomic<uint64_t> m_maxDrift{0};
  std::atomic<double> m_meanDrift{0.0};
  std::atomic<uint64_t> m_idle{0};
  std::atomic<uint64_t> m_startTime{0};
  std::atomic<uint64_t> m_endTime{0};
  std::atomic<uint64_t> m_lastDuration{0};
  std::atomic<uint32_t> m_sequence{0};
  std::atomic<bool> m_busy{false};
};

class TimingNode : public NodeBase {
 public:
  TimingNode(IProvider* provider, const std::string& baseAddress);
  ~TimingNode() override;
  TimingNode(const TimingNode&) = delete;
  TimingNode& operator=(const TimingNode&) = delete;

  void start() { m_timing.start(); }
  void stop() { m_timing.stop(); }

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  IProvider* m_provider;
  std::string m_base;
  Timing m_timing;
};

}  // namespace comm::datalayer
