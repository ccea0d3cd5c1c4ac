// Cycle cost of the zone-based interpolator: the worst cycle of whole
// commands with zone switches and braking, and a whole command of 10,000
// cycles. Goal: worst cycle below 1 us per axis.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "fake_zone_manager.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/ipo_ivaj.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;

namespace {

constexpr double kDt = 0.002;  // s

enum Scenario { ZONE_SWITCHES = 0, BRAKING = 1, LONG_COMMAND = 2 };

void buildZones(FakeZoneManager& mgr, Scenario s) {
  if (s == LONG_COMMAND) {
    // About 10,000 cycles of 2 ms.
    for (int i = 0; i < 100; ++i) mgr.addZone({0.19, 1.0, 4.0, 4.0, 40.0, 40.0});
    return;
  }
  // Short zones with changing limits: several zone switches per cycle.
  for (int i = 0; i < 60; ++i) {
    const double vel = 0.6 + 0.1 * static_cast<double>((i * 7) % 5);
    mgr.addZone({0.0015 + 0.001 * static_cast<double>((i * 3) % 4), vel, 4.0, 4.0, 40.0, 40.0});
  }
  for (int i = 0; i < 8; ++i) mgr.addZone({0.25, 1.0, 4.0, 4.0, 40.0, 40.0});
}

bool prepare(IpoIVAJ& ipo, FakeZoneManager& mgr) {
  ipo.setZoneManager(&mgr);
  ipo.setActCmdVelocity(1.0);
  ipo.setCmdMaxVelocity(1.0);
  ipo.setCmdMaxAcceleration(4.0);
  ipo.setTargetIpoDistance(mgr.getLastZoneOfCmd()->limits.wayEnd);
  if (ipoFailed(ipo.prepare()) || ipoFailed(ipo.calcPhaseEndCond())) return false;
  ipo.setStartData(0.0, 0.0, 0.0);
  return true;
}

// Lowers the limits ahead while cruising: the brake state takes over.
void reduceLimitsAhead(IpoIVAJ& ipo, FakeZoneManager& mgr) {
  for (Zone* z : mgr.zones()) {
    if (z->limits.wayStart < ipo.getActual().pos) continue;
    z->limits.velMax = 0.3;
    z->limitTrajectory = TrajectoryData{};
    z->phaseEndCond.clear();
    z->additional = AdditionalZoneData{};
  }
  (void)ipo.prepare();
  (void)ipo.calcPhaseEndCond();
}

void BM_IvajWorstCycle(benchmark::State& state) {
  const auto scenario = static_cast<Scenario>(state.range(0));
  // The workload is deterministic: the fastest of all runs of each cycle
  // is its cost without preemption; the worst cycle is the largest of those.
  std::vector<double> best(100000, 1e300);
  std::size_t cycles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FakeZoneManager mgr;
    buildZones(mgr, scenario);
    auto ipo = std::make_unique<IpoIVAJ>();
    if (!prepare(*ipo, mgr)) {
      state.SkipWithError("preparation failed");
      return;
    }
    state.ResumeTiming();
    double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
    bool reduced = false;
    std::size_t c = 0;
    for (; c < best.size(); ++c) {
      if (scenario == BRAKING && !reduced && ipo->getActual().pos > 0.6) {
        state.PauseTiming();
        reduceLimitsAhead(*ipo, mgr);
        reduced = true;
        state.ResumeTiming();
      }
      double step = kDt;
      const auto t0 = std::chrono::steady_clock::now();
      const MotionResult r = ipo->executeIncr(step, way, vel, acc, jrk, DONT_BRAKE);
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      best[c] = std::min(best[c], us);
      if (r != IVAJ_OK) break;
    }
    cycles = c + 1;
    benchmark::DoNotOptimize(way);
  }
  // The first cycle of a command starts its first state on a cold object;
  // it is reported apart from the worst of the following cycles.
  double worst = 0.0, total = 0.0;
  std::size_t worstAt = 0;
  for (std::size_t c = 1; c < cycles; ++c) {
    total += best[c];
    if (best[c] > worst) {
      worst = best[c];
      worstAt = c;
    }
  }
  state.counters["first_cycle_us"] = best[0];
  const double mean = cycles > 1 ? total / static_cast<double>(cycles - 1) : 0.0;
  state.counters["worst_cycle_us"] = worst;
  state.counters["worst_cycle_index"] = static_cast<double>(worstAt);
  state.counters["mean_cycle_us"] = mean;
  state.counters["cycles"] = static_cast<double>(cycles);
  std::printf("%s: worst cycle %.3f us at cycle %zu of %zu (goal < 1 us per axis: %s), mean %.3f us, first cycle "
              "%.3f us\n",
              scenario == BRAKING ? "braking" : (scenario == ZONE_SWITCHES ? "zone switches" : "long command"),
              worst, worstAt, cycles, worst < 1.0 ? "met" : "missed", mean, best[0]);
}
BENCHMARK(BM_IvajWorstCycle)
    ->Arg(ZONE_SWITCHES)
    ->Arg(BRAKING)
    ->Arg(LONG_COMMAND)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_IvajWholeCommand10000Cycles(benchmark::State& state) {
  std::size_t cycles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FakeZoneManager mgr;
    buildZones(mgr, LONG_COMMAND);
    IpoIVAJ ipo;
    if (!prepare(ipo, mgr)) {
      state.SkipWithError("preparation failed");
      return;
    }
    state.ResumeTiming();
    double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
    cycles = 0;
    for (int c = 0; c < 10000; ++c) {
      double step = kDt;
      const MotionResult r = ipo.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE);
      ++cycles;
      if (r != IVAJ_OK) break;
    }
    benchmark::DoNotOptimize(way);
  }
  state.counters["cycles"] = static_cast<double>(cycles);
  state.counters["per_cycle"] =
      benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_IvajWholeCommand10000Cycles)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_GetIpoIvaj(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<IIpo> ipo(getIpo(IPO_KIND_IVAJ));
    benchmark::DoNotOptimize(ipo.get());
  }
  state.counters["sizeof_IpoIVAJ"] = static_cast<double>(sizeof(IpoIVAJ));
}
BENCHMARK(BM_GetIpoIvaj);

}  // namespace

BENCHMARK_MAIN();
