// Preparation of a command's zones and its phase end conditions against
// the number of zones.

#include <benchmark/benchmark.h>

#include <memory>

#include "fake_zone_manager.h"
#include "motion/core/ipo/phase_preparation.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;

namespace {

std::unique_ptr<FakeZoneManager> makeZones(std::size_t n) {
  auto mgr = std::make_unique<FakeZoneManager>();
  for (std::size_t i = 0; i < n; ++i) {
    const double vel = 1.0 + 0.5 * static_cast<double>((i * 7) % 5);
    const double len = 0.2 + 0.1 * static_cast<double>((i * 3) % 4);
    mgr->addZone({len, vel, 4.0, 4.0, 40.0, 40.0});
  }
  return mgr;
}

void BM_Preparation(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto mgr = makeZones(n);
    PhasePreparation prep;
    prep.init(mgr.get(), mgr->getFirstZoneOfCmd());
    state.ResumeTiming();
    const MotionResult r = prep.calcPhases();
    benchmark::DoNotOptimize(r);
    if (r != 0x120000u) state.SkipWithError("calcPhases failed");
  }
  state.SetComplexityN(state.range(0));
}

void BM_CalcPhaseEndCond(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto mgr = makeZones(n);
    PhasePreparation prep;
    prep.init(mgr.get(), mgr->getFirstZoneOfCmd());
    if (prep.calcPhases() != 0x120000u) state.SkipWithError("calcPhases failed");
    prep.init(mgr.get(), mgr->getFirstZoneOfCmd());
    state.ResumeTiming();
    const MotionResult r = prep.calcAllPhaseEndCond();
    benchmark::DoNotOptimize(r);
    if (r != 0x120001u) state.SkipWithError("calcAllPhaseEndCond failed");
  }
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_Preparation)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcPhaseEndCond)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
