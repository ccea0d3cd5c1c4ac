// StatsProvider::count, on the data path of every message, and
// TimingStatistics::stop while active, on the path of every answer, next to
// one relaxed atomic increment and an empty loop in the same run; prints
// them, their ratios (min and median over the repetitions) and every goal
// that was missed. stop is measured with an injected clock (its own work)
// and with the monotonic clock (what a request pays).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "provider_sysnodes.h"
#include "stats_provider.h"

namespace {

using comm::datalayer::StatsProvider;
using comm::datalayer::ZmqMessage;

constexpr int kRepetitions = 7;
constexpr double kGoal = 3.0;

void BM_AtomicIncrement(benchmark::State& state) {
  std::atomic<uint32_t> counter{0};
  for (auto _ : state) {
    counter.fetch_add(1, std::memory_order_relaxed);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(counter.load());
}

void BM_StatsCount(benchmark::State& state) {
  StatsProvider stats(nullptr, "datalayer/statistics/broker", false);
  ZmqMessage::MessageTypes type = ZmqMessage::READ;
  for (auto _ : state) {
    benchmark::DoNotOptimize(type);
    stats.count(StatsProvider::FRONTEND_IN, type, 64);
    benchmark::ClobberMemory();
  }
  // Every call counted (as the 32-bit total wraps): else no increment was timed.
  uint32_t counted = 0;
  stats.onRead("datalayer/statistics/broker/frontend-in", nullptr,
               [&counted](comm::datalayer::DlResult, const comm::datalayer::Variant* value) {
                 if (value != nullptr) counted = value->getUint32();
               });
  if (counted != static_cast<uint32_t>(state.iterations())) {
    state.SkipWithError("calls not counted");
  }
}

void BM_EmptyLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::ClobberMemory();
}

const std::vector<std::string> kCategories{"create", "delete", "read", "write", "browse", "metadata"};

// The statistics whose clock the bench steps (700 ns a reading); the others
// read their own clock. A plain compare, so that the injected time costs what
// a call of a time source costs and stop's own work is what is timed.
std::atomic<const void*> g_stepped{nullptr};
uint64_t g_steppedNow = 0;

class SteppedTimingStatistics : public comm::datalayer::TimingStatistics {
 public:
  SteppedTimingStatistics() : TimingStatistics(nullptr, "t", kCategories) { g_stepped.store(this); }
  ~SteppedTimingStatistics() override { g_stepped.store(nullptr); }
};

// Whether the statistics switched on, as their settings node reads.
bool switchOn(comm::datalayer::TimingStatistics& timing) {
  comm::datalayer::Variant on;
  on.setValue(true);
  timing.onWrite("t/settings", &on, [](comm::datalayer::DlResult, const comm::datalayer::Variant*) {});
  bool active = false;
  timing.onRead("t/settings", nullptr, [&active](comm::datalayer::DlResult, const comm::datalayer::Variant* value) {
    active = value != nullptr && value->getBool8();
  });
  return active;
}

void BM_TimingStopInjectedClock(benchmark::State& state) {
  SteppedTimingStatistics timing;
  uint64_t& now = g_steppedNow;
  if (!switchOn(timing)) {
    state.SkipWithError("the statistics did not switch on");
    return;
  }
  for (auto _ : state) {
    timing.stop(now, 2);
    benchmark::ClobberMemory();
  }
}

void BM_TimingStopMonotonicClock(benchmark::State& state) {
  comm::datalayer::TimingStatistics timing(nullptr, "t", kCategories);
  if (!switchOn(timing)) {
    state.SkipWithError("the statistics did not switch on");
    return;
  }
  const uint64_t begin = timing.start();
  for (auto _ : state) {
    timing.stop(begin, 2);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_EmptyLoop)->Repetitions(kRepetitions);
BENCHMARK(BM_AtomicIncrement)->Repetitions(kRepetitions);
BENCHMARK(BM_StatsCount)->Repetitions(kRepetitions);
BENCHMARK(BM_TimingStopInjectedClock)->Repetitions(kRepetitions);
BENCHMARK(BM_TimingStopMonotonicClock)->Repetitions(kRepetitions);

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
};

double minOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Prints name next to base; goal 0: no goal, only the ratio.
int compare(Collector& c, const std::string& name, const std::string& base, double goal) {
  const auto& t = c.times[name];
  const auto& b = c.times[base];
  if (t.empty() || b.empty()) {
    std::printf("%-28s no result (not run or failed)\n", name.c_str());
    return 0;
  }
  const double ratio = medianOf(t) / medianOf(b);
  const bool missed = goal > 0 && ratio > goal;
  std::printf("%-28s min %8.2f ns median %8.2f ns | %-20s min %8.2f ns median %8.2f ns | ratio min %.2f median %.2f",
              name.c_str(), minOf(t), medianOf(t), base.c_str(), minOf(b), medianOf(b), minOf(t) / minOf(b), ratio);
  if (goal > 0) std::printf(" (goal %.1f)%s", goal, missed ? "  GOAL MISSED" : "");
  std::printf("\n");
  return missed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\n");
  int missed = 0;
  missed += compare(collector, "BM_StatsCount", "BM_AtomicIncrement", kGoal);
  missed += compare(collector, "BM_TimingStopInjectedClock", "BM_AtomicIncrement", kGoal);
  compare(collector, "BM_TimingStopInjectedClock", "BM_EmptyLoop", 0);
  compare(collector, "BM_TimingStopMonotonicClock", "BM_AtomicIncrement", 0);
  std::printf("%d goal(s) missed\n", missed);
  benchmark::Shutdown();
  return 0;
}

extern "C" comm::datalayer::NodebusSteppedTime nodebusTimingStatisticsNow(const void* statistics) {
  if (statistics != g_stepped.load(std::memory_order_relaxed)) return {0, false};
  return {g_steppedNow += 700, true};
}
