// StatsProvider::count, on the data path of every message, next to one
// relaxed atomic increment in the same run; prints both, their ratio (min
// and median over the repetitions) and whether the goal was missed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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
  uint32_t type = ZmqMessage::READ;
  for (auto _ : state) {
    benchmark::DoNotOptimize(type);
    stats.count(StatsProvider::FRONTEND_IN, type, 64);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(stats.messages(StatsProvider::FRONTEND_IN));
}

BENCHMARK(BM_AtomicIncrement)->Repetitions(kRepetitions);
BENCHMARK(BM_StatsCount)->Repetitions(kRepetitions);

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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const auto& t = collector.times["BM_StatsCount"];
  const auto& b = collector.times["BM_AtomicIncrement"];
  if (!t.empty() && !b.empty()) {
    const double ratio = medianOf(t) / medianOf(b);
    std::printf("\nBM_StatsCount min %.2f ns median %.2f ns | BM_AtomicIncrement min %.2f ns median %.2f ns | "
                "ratio min %.2f median %.2f (goal %.1f)%s\n",
                minOf(t), medianOf(t), minOf(b), medianOf(b), minOf(t) / minOf(b), ratio, kGoal,
                ratio > kGoal ? "  GOAL MISSED" : "");
  }
  benchmark::Shutdown();
  return 0;
}
