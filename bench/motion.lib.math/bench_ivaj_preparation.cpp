// Preparation of a command's zones and its phase end conditions against
// the number of zones; and the whole preparation (limit trajectory and end
// conditions) of zone-switch commands of 10, 68 and 100 zones next to
// benign zone lists of the same length. Goal: at most 1 ms per axis for
// 100 zones of any kind. The zone preparation and the end conditions are
// printed next to the plain jerk-limited interpolator preparing one move
// per zone of the same lengths and limits.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_zone_manager.h"
#include "ivaj_bench_commands.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "motion/core/ipo/phase_preparation.h"
#include "../common/figures_reporter.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using namespace ivaj_bench;

namespace {

// Times calcPhases alone: building the list, constructing the object and init all fall in the
// paused part. The list is made anew in each iteration, so a measured pass starts from zones that
// no earlier pass has worked on.
void BM_Preparation(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto mgr = makeBenignZones(n);
    PhasePreparation prep;
    prep.init(mgr.get(), mgr->getFirstZoneOfCmd());
    state.ResumeTiming();
    const MotionResult r = prep.calcPhases();
    benchmark::DoNotOptimize(r);
    // SkipWithError does not leave the function; it voids the run, and the rest of this iteration
    // still executes.
    if (r != 0x120000u) state.SkipWithError("calcPhases failed");
  }
  state.SetComplexityN(state.range(0));
}

// Times the second pass alone. calcPhases must have run on the same list first, so it is done in
// the paused part.
void BM_CalcPhaseEndCond(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto mgr = makeBenignZones(n);
    PhasePreparation prep;
    prep.init(mgr.get(), mgr->getFirstZoneOfCmd());
    if (prep.calcPhases() != 0x120000u) state.SkipWithError("calcPhases failed");
    // The second pass is handed the first zone of the command again, the same order of calls that
    // prepareWholeMs uses.
    prep.init(mgr.get(), mgr->getFirstZoneOfCmd());
    state.ResumeTiming();
    const MotionResult r = prep.calcAllPhaseEndCond();
    benchmark::DoNotOptimize(r);
    // The result expected here is 0x120001, not the 0x120000 of calcPhases, so the two checks
    // cannot share one constant.
    if (r != 0x120001u) state.SkipWithError("calcAllPhaseEndCond failed");
  }
  state.SetComplexityN(state.range(0));
}

// Baseline: one IpoVAJ::prepare per zone of the same benign list, each a
// move over the zone's length within its limits, from and to standstill.
void setUpVaj(IpoVAJ& ipo, const ZoneEffLimits& l) {
  ipo.setTargetIpoDistance(l.dWay);
  ipo.setStartVelocity(0.0);
  ipo.setStartAcceleration(0.0);
  // Commanded and maximum velocity both take the zone's limit, so no separate command value holds
  // the move below it.
  ipo.setActCmdVelocity(l.velMax);
  ipo.setCmdMaxVelocity(l.velMax);
  ipo.setEndVelocity(0.0);
  ipo.setEndAcceleration(0.0);
  ipo.setCmdMaxAcceleration(l.accMax);
  ipo.setCmdMaxDeceleration(l.decMax);
  ipo.setCmdMaxJerkAcc(l.jrkAccMax);
  ipo.setCmdMaxJerkDec(l.jrkDecMax);
  ipo.activateRecalculation();
}

// One iteration prepares n interpolators, which makes it comparable with one pass over n zones.
// The list can be built once because setUpVaj only reads the limits, whereas the interpolators are
// new each time so that none keeps an earlier result.
void BM_VajPreparationBaseline(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto mgr = makeBenignZones(n);
  const std::vector<Zone*> zones = mgr->zones();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<IpoVAJ> ipos(n);
    for (std::size_t i = 0; i < n; ++i) setUpVaj(ipos[i], zones[i]->limits);
    state.ResumeTiming();
    bool failed = false;
    // The |= does not short-circuit: a failure is remembered and the remaining interpolators are
    // still prepared.
    for (IpoVAJ& ipo : ipos) failed |= ipoFailed(ipo.prepare());
    benchmark::DoNotOptimize(failed);
    if (failed) state.SkipWithError("a baseline preparation failed");
  }
  state.SetComplexityN(state.range(0));
}

// Both passes, as IpoIVAJ::prepare and IpoIVAJ::calcPhaseEndCond run them.
double prepareWholeMs(FakeZoneManager& mgr, bool& ok) {
  PhasePreparation prep;
  // The clock starts after the construction of prep, but both init calls are inside the measured
  // span, unlike in the benchmarks of the single passes.
  const auto t0 = std::chrono::steady_clock::now();
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  const MotionResult r1 = prep.calcPhases();
  prep.init(&mgr, mgr.getFirstZoneOfCmd());
  // If the first pass failed, the second is not run and r1 is carried on, so the one check of r2
  // below covers both passes.
  const MotionResult r2 = ipoFailed(r1) ? r1 : prep.calcAllPhaseEndCond();
  ok = !ipoFailed(r2);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return ms;
}

// Samples in milliseconds, kept in the order they were taken. An empty set answers 0 for each
// statistic, which is why the ratios printed later test their divisor first.
struct Times {
  std::vector<double> ms;
  double min() const { return ms.empty() ? 0.0 : *std::min_element(ms.begin(), ms.end()); }
  double max() const { return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()); }
  double median() const {
    if (ms.empty()) return 0.0;
    // Sorts a copy, so the const method leaves the samples in their order.
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    // With an even count this is the upper of the two middle values: 4 samples give index 2, the
    // third smallest; 7 samples give index 3, the true middle.
    return s[s.size() / 2];
  }
};

// The printed figures come from the clock inside prepareWholeMs; the time the library reports for
// an iteration spans all four preparations together. The second pair of lists has the same
// contents as the first but separate zones, so the second run repeats the work on equal,
// unprepared lists and shows how far the times move between runs.
void BM_WholePreparation(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Times sw, benign, allRounds, allRoundsBenign;
  for (auto _ : state) {
    state.PauseTiming();
    auto zs = makeZoneSwitchZones(n);
    auto zb = makeBenignZones(n);
    auto zr = makeZoneSwitchZones(n);
    auto zrb = makeBenignZones(n);
    state.ResumeTiming();
    bool ok = false, okBenign = false, okRounds = false, okRoundsBenign = false;
    const double ms = prepareWholeMs(*zs, ok);
    const double msBenign = prepareWholeMs(*zb, okBenign);
    const double msRounds = prepareWholeMs(*zr, okRounds);
    const double msRoundsBenign = prepareWholeMs(*zrb, okRoundsBenign);
    // Returns before the counters and the printout, so a failed preparation leaves no figures that
    // could be taken for a result.
    if (!ok || !okBenign || !okRounds || !okRoundsBenign) {
      state.SkipWithError("preparation failed");
      return;
    }
    sw.ms.push_back(ms);
    benign.ms.push_back(msBenign);
    allRounds.ms.push_back(msRounds);
    allRoundsBenign.ms.push_back(msRoundsBenign);
  }
  state.counters["zone_switch_median_ms"] = sw.median();
  state.counters["zone_switch_worst_ms"] = sw.max();
  state.counters["benign_median_ms"] = benign.median();
  state.counters["benign_worst_ms"] = benign.max();
  // The goal is given for 100 zones; shorter lists get their share of it.
  const double goal = static_cast<double>(n) / 100.0;
  // The goal comes to 0.10 ms for 10 zones, 0.68 ms for 68 and 1.00 ms for 100. The verdict
  // compares the slowest sample of both lists with it, not the medians, and the second run has no
  // part in it.
  std::printf("%zu zones: zone-switch command min/median/worst %.3f/%.3f/%.3f ms, benign zones %.3f/%.3f/%.3f ms, "
              "ratio of medians %.2f; goal worst <= %.2f ms per axis: %s\n",
              n, sw.min(), sw.median(), sw.max(), benign.min(), benign.median(), benign.max(),
              benign.median() > 0.0 ? sw.median() / benign.median() : 0.0, goal, sw.max() <= goal && benign.max() <= goal ? "met" : "MISSED");
  std::printf("  a second run of the same lists: zone-switch "
              "%.3f/%.3f/%.3f ms, benign %.3f/%.3f/%.3f ms; second over first (medians): %.2f and %.2f\n",
              allRounds.min(), allRounds.median(), allRounds.max(), allRoundsBenign.min(), allRoundsBenign.median(),
              allRoundsBenign.max(), sw.median() > 0.0 ? allRounds.median() / sw.median() : 0.0,
              benign.median() > 0.0 ? allRoundsBenign.median() / benign.median() : 0.0);
}

}  // namespace

// The fixed count keeps the library from calling the function again with growing iteration counts,
// so the figures are printed once per size unless repetitions are requested. It also sets the
// number of samples to 7.
BENCHMARK(BM_WholePreparation)->Arg(10)->Arg(68)->Arg(100)->Iterations(7)->Unit(benchmark::kMillisecond);
// These three need the same sizes, since main divides their results size by size.
BENCHMARK(BM_Preparation)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcPhaseEndCond)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VajPreparationBaseline)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Initialize takes the library's own flags out of argv first; whatever is left over is reported
// and ends the program with 1.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The same reporter must receive the run and then answer the ratios, so it lives beyond
  // RunSpecifiedBenchmarks.
  bench::FiguresReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  // The names are put together by hand and must match the registered ones, as in
  // BM_Preparation/100. Renaming a benchmark, changing its sizes or adding a fixed iteration
  // count, which extends the name, means changing this loop too.
  for (const char* n : {"10", "100", "1000"}) {
    const std::string base = std::string("BM_VajPreparationBaseline/") + n;
    reporter.ratio(std::string("BM_Preparation/") + n, base, "ms");
    reporter.ratio(std::string("BM_CalcPhaseEndCond/") + n, base, "ms");
  }
  benchmark::Shutdown();
  return 0;
}
