// Per-cycle costs of the motion base library: filter step per type,
// extrapolation step, unit conversion. Each reports the mean (Google
// Benchmark's time) and the slowest single call as "worst_ns". Prints
// sizeof of the objects that live on the real-time path. A step answers
// whether its call succeeded; a failed call voids the run. The summary
// prints each figure next to the floor (the stop watch next to two bare
// clock reads) and the ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/extrapolate.h"
#include "motion/core/filter/low_pass_filter.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/timing.h"
#include "motion/core/unit_helper.h"

using namespace motion::core;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int BATCH = 64;

constexpr int kSingleCalls = 20000;

// The cheapest back-to-back pair of clock reads: what timing one call adds.
double clockPairNs() {
  double best = 1e9;
  for (int i = 0; i < 1000; ++i) {
    const auto t0 = Clock::now();
    const auto t1 = Clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  return best;
}

template <typename Step>
void runBatched(benchmark::State& state, Step&& step) {
  if (!step(0)) {
    state.SkipWithError("the call failed");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < BATCH; ++i) {
      step(i);
    }
  }
  // The slowest single call: each of kSingleCalls timed on its own after the
  // timed loop (so the mean stays free of clock reads), less one clock pair.
  const double clock = clockPairNs();
  double worst = 0.0;
  bool failed = false;
  for (int i = 0; i < kSingleCalls; ++i) {
    const auto t0 = Clock::now();
    const bool ok = step(i % BATCH);
    const auto t1 = Clock::now();
    failed |= !ok;
    worst = std::max(worst, std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  if (failed) state.SkipWithError("a call failed");
  state.SetItemsProcessed(state.iterations() * BATCH);
  state.counters["worst_ns"] = std::max(0.0, worst - clock);
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations() * BATCH), benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}

void BM_FilterCycle(benchmark::State& state) {
  const auto type = static_cast<filter::LowPassFilterType>(state.range(0));
  std::unique_ptr<filter::LowPassBase> f(createLowPassFilter(type));
  if (f == nullptr || isMotionFailure(f->init(0.0, 10.0, 0.002))) {
    state.SkipWithError("filter not initialised");
    return;
  }
  double x = 0.0;
  double out = 0.0;
  runBatched(state, [&](int) {
    x += 0.01;
    const MotionResult r = f->cycle(type, 10.0, x, out);
    benchmark::DoNotOptimize(out);
    return !isMotionFailure(r);
  });
  state.SetLabel(filter::ALL_FILTER_DESCRIPTIONS[type].name);
}
BENCHMARK(BM_FilterCycle)->DenseRange(0, 7);

void BM_FilterCycleModulo(benchmark::State& state) {
  const auto type = static_cast<filter::LowPassFilterType>(state.range(0));
  std::unique_ptr<filter::LowPassBase> f(createLowPassFilter(type));
  if (f == nullptr || isMotionFailure(f->init(0.0, 10.0, 0.002, 360.0))) {
    state.SkipWithError("filter not initialised");
    return;
  }
  double x = 0.0;
  double out = 0.0;
  runBatched(state, [&](int) {
    x = modulo::Modulo::calcModulo(x + 7.0, 360.0);
    const MotionResult r = f->cycle(x, out);
    benchmark::DoNotOptimize(out);
    return !isMotionFailure(r);
  });
}
BENCHMARK(BM_FilterCycleModulo)->Arg(2)->Arg(7);

void BM_ExtrapolatePosOnly(benchmark::State& state) {
  std::unique_ptr<IExtrapolate> e(createExtrapolatePosOnlyObject());
  if (e == nullptr || !e->init(0.005, 0.002, PROVIDED_POS, state.range(0) != 0, 360.0)) {
    state.SkipWithError("extrapolation not initialised");
    return;
  }
  PosData in;
  PosData out;
  runBatched(state, [&](int) {
    in.position = modulo::Modulo::calcModulo(in.position + 1.3, 360.0);
    const bool ok = e->extrapolate(in, out);
    benchmark::DoNotOptimize(out);
    return ok;
  });
}
BENCHMARK(BM_ExtrapolatePosOnly)->Arg(0)->Arg(1);

void BM_ExtrapolateFull(benchmark::State& state) {
  std::unique_ptr<IExtrapolate> e(createExtrapolateObject());
  if (e == nullptr || !e->init(0.005, 0.002, static_cast<ProvidedData>(state.range(0)), true, 360.0)) {
    state.SkipWithError("extrapolation not initialised");
    return;
  }
  PosData in{0.0, 650.0, 0.0};
  PosData out;
  runBatched(state, [&](int i) {
    in.position = modulo::Modulo::calcModulo(in.position + 1.3, 360.0);
    const bool ok = (i & 15) == 15 ? e->extrapolateWithoutData(out) : e->extrapolate(in, out);
    benchmark::DoNotOptimize(out);
    return ok;
  });
}
BENCHMARK(BM_ExtrapolateFull)->Arg(PROVIDED_POS)->Arg(PROVIDED_POS_VEL_ACC);

void BM_UnitConvertByEnum(benchmark::State& state) {
  double v = 1.0;
  double out = 0.0;
  runBatched(state, [&](int) {
    const bool to = UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::VELOCITY, v, UNIT_MM_PER_MIN, out);
    const bool from = UnitHelper::convertFromSI(UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION, out, UNIT_RAD, v);
    benchmark::DoNotOptimize(v);
    return to && from;
  });
}
BENCHMARK(BM_UnitConvertByEnum);

// Text lookups scan the table: not for the cycle, measured for comparison.
void BM_UnitConvertByUriText(benchmark::State& state) {
  const std::string uri("Nm-per-h");  // last defined row of the scan
  double out = 0.0;
  runBatched(state, [&](int) {
    const bool ok = UnitHelper::convertToSI(UNIT_OBJ_ANY, UnitValueType::TORQUE_RAMP, 1.0, uri, out);
    benchmark::DoNotOptimize(out);
    return ok;
  });
}
BENCHMARK(BM_UnitConvertByUriText);

// Floor: one multiplication through an opaque factor.
void BM_FloorMultiply(benchmark::State& state) {
  double v = 1.0;
  double f = 1.6666666666666667e-05;
  benchmark::DoNotOptimize(f);
  runBatched(state, [&](int) {
    v = v * f + 1.0;
    benchmark::DoNotOptimize(v);
    return true;
  });
}
BENCHMARK(BM_FloorMultiply);

void BM_TimingStopWatch(benchmark::State& state) {
  Timing t(CLOCK_MONOTONIC);
  runBatched(state, [&](int) {
    t.startStopWatch();
    t.endStopWatch();
    return true;
  });
}
BENCHMARK(BM_TimingStopWatch);

// Baseline of the stop watch: the two clock reads it wraps, nothing kept.
void BM_FloorClockPair(benchmark::State& state) {
  timespec a = {};
  timespec b = {};
  runBatched(state, [&](int) {
    clock_gettime(CLOCK_MONOTONIC, &a);
    clock_gettime(CLOCK_MONOTONIC, &b);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    return true;
  });
}
BENCHMARK(BM_FloorClockPair);

class Collect : public benchmark::ConsoleReporter {
 public:
  struct Figure {
    double meanNs = 0.0;
    double worstNs = 0.0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;  // a void run has no figure
      const auto mean = r.counters.find("ns_per_call");
      const auto worst = r.counters.find("worst_ns");
      if (mean == r.counters.end() || worst == r.counters.end()) continue;
      // ns_per_call is an inverted rate: seconds per call once finished.
      figures[r.benchmark_name()] = {mean->second.value * 1e9, worst->second.value};
      order.push_back(r.benchmark_name());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    std::printf("\nper call (figure | baseline | ratio), mean and slowest single call:\n");
    for (const std::string& name : order) {
      if (name.rfind("BM_Floor", 0) == 0) continue;
      const std::string base = name == "BM_TimingStopWatch" ? "BM_FloorClockPair" : "BM_FloorMultiply";
      const auto a = figures.find(name);
      const auto b = figures.find(base);
      if (b == figures.end() || b->second.meanNs <= 0.0) {
        std::printf("  %-30s mean %8.2f ns  worst %8.1f ns | baseline %s not measured\n", name.c_str(),
                    a->second.meanNs, a->second.worstNs, base.c_str());
        continue;
      }
      char worstRatio[32] = "-";  // a baseline worst of 0 is within one clock pair
      if (b->second.worstNs > 0.0) {
        std::snprintf(worstRatio, sizeof worstRatio, "%.2f", a->second.worstNs / b->second.worstNs);
      }
      std::printf("  %-30s mean %8.2f ns  worst %8.1f ns | baseline %-17s mean %6.2f ns  worst %6.1f ns | ratio "
                  "mean %6.2f  worst %s\n",
                  name.c_str(), a->second.meanNs, a->second.worstNs, base.c_str(), b->second.meanNs,
                  b->second.worstNs, a->second.meanNs / b->second.meanNs, worstRatio);
    }
  }

 private:
  std::map<std::string, Figure> figures;
  std::vector<std::string> order;
};

void printSizes() {
  std::printf("sizeof real-time objects (bytes):\n");
  std::printf("  LowPass2Order           %zu (+ SignalObj %zu, heap)\n", sizeof(filter::LowPass2Order),
              sizeof(filter::SignalObj));
  std::printf("  LowPass3OrderButterworth %zu\n", sizeof(filter::LowPass3OrderButterworth));
  std::printf("  Extrapolate             %zu\n", sizeof(Extrapolate));
  std::printf("  ExtrapolatePosOnly      %zu\n", sizeof(ExtrapolatePosOnly));
  std::printf("  Linearize               %zu\n", sizeof(modulo::Linearize));
  std::printf("  Timing                  %zu\n", sizeof(Timing));
  std::printf("  PosData                 %zu\n", sizeof(PosData));
  std::printf("  UnitHelper::ConversionData %zu (table %zu)\n", sizeof(UnitHelper::ConversionData),
              sizeof(UnitHelper::s_convData));
}

}  // namespace

int main(int argc, char** argv) {
  printSizes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
