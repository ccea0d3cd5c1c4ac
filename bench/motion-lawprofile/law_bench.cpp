// Per-call cost of Law::calculate next to the plain evaluation it wraps,
// measured in the same benchmark: a Horner evaluation of the same quintic
// (and its derivatives) for the polynomial laws, one std::sin for the sine
// laws. Counters: law_ns and baseline_ns per call, their ratio, allocations
// per call (counted by the global operator new of this program). A missed
// goal (polynomial law within 3x of Horner, no allocation) is printed.
// initNF of the sized laws runs only when a law is dirty; it is printed
// next to the closed-form sizing of the same move (all limits reached).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <map>
#include <new>
#include <string>
#include <type_traits>

#include "motion/flexprofile/gear.h"
#include "motion/flexprofile/laws.h"
#include "testing/alloc_counter.h"

using namespace motion::flexprofile;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBatch = 256;

// The quintic 10x^3 - 15x^4 + 6x^5 and its derivatives as coefficient
// tables, evaluated per call by Horner: what a law evaluation must at least do.
const double kQuintic[4][6] = {
    {0.0, 0.0, 0.0, 10.0, -15.0, 6.0},
    {0.0, 0.0, 30.0, -60.0, 30.0, 0.0},
    {0.0, 60.0, -180.0, 120.0, 0.0, 0.0},
    {60.0, -360.0, 360.0, 0.0, 0.0, 0.0},
};

__attribute__((noinline)) double hornerQuintic(unsigned d, double x) {
  const double* c = kQuintic[d];
  double r = c[5];
  for (int i = 4; i >= 0; --i) {
    r = r * x + c[i];
  }
  return r;
}

__attribute__((noinline)) double plainSine(double x) { return std::sin(x); }

struct Result {
  double lawNs;
  double baseNs;
  long allocations;
  bool polynomial;
};
std::map<std::string, Result> gResults;  // last run of each benchmark

enum class Baseline { Horner, Sine };

template <typename Setup>
void runLaw(benchmark::State& state, const char* name, Setup setup, Baseline baseline, bool polynomial) {
  std::unique_ptr<Law> law = setup();
  double range = 1.0;
  law->getGainX(&range);
  if (FML_FAILED(law->init())) {
    state.SkipWithError("law not initialised");
    return;
  }
  const unsigned derivations = static_cast<unsigned>(state.range(0));  // 1: position, 4: all four
  double lawNs = 0.0;
  double baseNs = 0.0;
  long calls = 0;
  long failed = 0;
  double sink = 0.0;
  const long allocationsBefore = testing_support::allocationCount();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      const double x = range * (i + 0.5) / kBatch;
      for (unsigned d = 0; d < derivations; ++d) {
        double out = 0.0;
        failed += FML_FAILED(law->calculate(d, x, &out));
        sink += out;
      }
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      const double x = (i + 0.5) / kBatch;
      for (unsigned d = 0; d < derivations; ++d) {
        sink += baseline == Baseline::Horner ? hornerQuintic(d, x) : plainSine(x * 6.283185307179586 + d);
      }
    }
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(sink);
    lawNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += kBatch * derivations;
  }
  const long allocations = testing_support::allocationCount() - allocationsBefore;
  if (failed != 0) {
    state.SkipWithError("a calculation failed");
    return;
  }
  const double perLaw = lawNs / calls;
  const double perBase = baseNs / calls;
  const double ratio = perLaw / perBase;
  state.counters["law_ns"] = perLaw;
  state.counters["baseline_ns"] = perBase;
  state.counters["ratio"] = ratio;
  state.counters["allocs_per_call"] = static_cast<double>(allocations) / static_cast<double>(calls);
  const std::string label = std::string(name) + (derivations == 1 ? " position" : " all four") +
                            (baseline == Baseline::Horner ? " vs Horner" : " vs sin");
  state.SetLabel(label);
  gResults[label] = {perLaw, perBase, allocations, polynomial};
}

std::unique_ptr<Law> makeRRpoly5() { return std::make_unique<LawRRpoly5>(); }

std::unique_ptr<Law> makeBBpoly5() {
  auto law = std::make_unique<LawBBpoly5>();
  law->setBoundaryLeft(0.4, 1.0, 0.0);
  law->setBoundaryRight(1.2, -1.0, 0.0);
  return law;
}

std::unique_ptr<Law> makeRRmodSin() { return std::make_unique<LawRRmodSin>(); }
std::unique_ptr<Law> makeRRsinAcc() { return std::make_unique<LawRRsinAcc>(); }

std::unique_ptr<Law> makeOsc() {
  auto law = std::make_unique<LawBBpoly5Osc>();
  law->setBoundaryLeft(0.5, 0.0, 0.0);
  law->setBoundaryRight(3.0, 0.0, 0.0);
  return law;
}

std::unique_ptr<Law> makeIntJrk() {
  auto law = std::make_unique<LawIntJrk>();
  law->setLimits(2.0, 10.0, 10.0, 100.0, 100.0);
  return law;
}

void BM_RRpoly5(benchmark::State& s) { runLaw(s, "LawRRpoly5", makeRRpoly5, Baseline::Horner, true); }
void BM_BBpoly5(benchmark::State& s) { runLaw(s, "LawBBpoly5", makeBBpoly5, Baseline::Horner, true); }
void BM_BBpoly5Osc(benchmark::State& s) { runLaw(s, "LawBBpoly5Osc", makeOsc, Baseline::Horner, true); }
void BM_IntJrk(benchmark::State& s) { runLaw(s, "LawIntJrk", makeIntJrk, Baseline::Horner, false); }
void BM_RRmodSin(benchmark::State& s) { runLaw(s, "LawRRmodSin", makeRRmodSin, Baseline::Sine, false); }
void BM_RRsinAcc(benchmark::State& s) { runLaw(s, "LawRRsinAcc", makeRRsinAcc, Baseline::Sine, false); }

BENCHMARK(BM_RRpoly5)->Arg(1)->Arg(4);
BENCHMARK(BM_BBpoly5)->Arg(1)->Arg(4);
BENCHMARK(BM_BBpoly5Osc)->Arg(1)->Arg(4);
BENCHMARK(BM_IntJrk)->Arg(1)->Arg(4);
BENCHMARK(BM_RRmodSin)->Arg(1)->Arg(4);
BENCHMARK(BM_RRsinAcc)->Arg(1)->Arg(4);

// Baseline of the sizing: the textbook closed form of the same move from
// and to standstill over the unit stroke, for the case these limits give
// (every limit reached, a cruise phase). Ramp kinds: 0 constant
// acceleration, 1 sine acceleration, 2 jerk-limited. The master range, or
// -1 when the case does not hold.
__attribute__((noinline)) double plainSizing(int kind, double v, double a, double d, double jAcc, double jDec) {
  auto rampTime = [&](double acc, double jrk) {
    if (kind == 2) return v >= acc * acc / jrk ? v / acc + acc / jrk : -1.0;
    return (kind == 1 ? 2.0 : 1.0) * v / acc;
  };
  const double tAcc = rampTime(a, jAcc);
  const double tDec = rampTime(d, jDec);
  if (tAcc < 0.0 || tDec < 0.0) return -1.0;
  const double cruise = 1.0 - 0.5 * v * (tAcc + tDec);  // symmetric ramps cover v/2 per second
  return cruise >= 0.0 ? tAcc + tDec + cruise / v : -1.0;
}

struct Sizing {
  double lawNs;
  double baseNs;
};
std::map<std::string, Sizing> gSizing;

// Sizing of the interpolators, once per dirty law, next to the closed form.
template <typename T>
void BM_SizingInitNF(benchmark::State& state) {
  constexpr int kind = std::is_same_v<T, LawIntAcc> ? 0 : std::is_same_v<T, LawIntSin> ? 1 : 2;
  T law;
  law.setLimits(2.0, 10.0, 10.0, 100.0, 100.0);
  long failed = 0;
  double lawNs = 0.0;
  double baseNs = 0.0;
  long calls = 0;
  double sink = 0.0;
  volatile double v = 2.0, a = 10.0, d = 10.0, j = 100.0;  // opaque limits for the baseline
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      law.setGainX(1.0);
      law.setLimits(2.0, 10.0, 10.0, 100.0, 100.0);  // back to the unsized state, marks dirty
      failed += FML_FAILED(law.init());
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      const double range = plainSizing(kind, v, a, d, j, j);
      failed += range < 0.0;
      sink += range;
    }
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(sink);
    lawNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += kBatch;
  }
  if (failed != 0) {
    state.SkipWithError("sizing failed");
    return;
  }
  double range = 0.0;
  law.getGainX(&range);
  const double plain = plainSizing(kind, v, a, d, j, j);
  if (std::fabs(range - plain) > 1e-9 * plain) {
    state.SkipWithError("the closed form sized another move");
    return;
  }
  state.counters["init_ns"] = lawNs / calls;
  state.counters["baseline_ns"] = baseNs / calls;
  state.counters["ratio"] = lawNs / baseNs;
  const char* names[] = {"LawIntAcc", "LawIntSin", "LawIntJrk"};
  const std::string label = std::string(names[kind]) + " initNF vs closed form";
  state.SetLabel(label);
  gSizing[label] = {lawNs / calls, baseNs / calls};
}
BENCHMARK_TEMPLATE(BM_SizingInitNF, LawIntAcc);
BENCHMARK_TEMPLATE(BM_SizingInitNF, LawIntSin);
BENCHMARK_TEMPLATE(BM_SizingInitNF, LawIntJrk);

// Gear::calculate per cycle next to a plain multiply-and-accumulate of the
// same ratio (which drifts; the gear does not).
void BM_GearCycle(benchmark::State& state) {
  Gear gear;
  if (FML_FAILED(gear.setModuloMode(state.range(0) != 0)) ||
      FML_FAILED(gear.changeRatio(7.0, 13.0, 0.0, 0.0, 0.0, false, false))) {
    state.SkipWithError("gear not set up");
    return;
  }
  long failed = 0;
  double gearNs = 0.0;
  double plainNs = 0.0;
  long calls = 0;
  double sum = 0.0;
  volatile double ratio = 7.0 / 13.0;
  const long allocationsBefore = testing_support::allocationCount();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      double out = 0.0, before = 0.0, after = 0.0;
      failed += FML_FAILED(gear.calculate(0.37, &out, &before, &after));
      benchmark::DoNotOptimize(out);
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      sum += 0.37 * ratio;
      benchmark::DoNotOptimize(sum);
    }
    const auto t2 = Clock::now();
    gearNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plainNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += kBatch;
  }
  const long allocations = testing_support::allocationCount() - allocationsBefore;
  if (failed != 0) {
    state.SkipWithError("a gear calculation failed");
    return;
  }
  const std::string label = state.range(0) != 0 ? "Gear::calculate modulo vs mac" : "Gear::calculate vs mac";
  state.SetLabel(label);
  state.counters["gear_ns"] = gearNs / calls;
  state.counters["mac_ns"] = plainNs / calls;
  state.counters["ratio"] = gearNs / plainNs;
  gResults[label] = {gearNs / calls, plainNs / calls, allocations, false};
}
BENCHMARK(BM_GearCycle)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  std::printf("sizeof(LawRRpoly5) %zu, sizeof(LawBBpoly5) %zu, sizeof(LawIntJrk) %zu\n", sizeof(LawRRpoly5),
              sizeof(LawBBpoly5), sizeof(LawIntJrk));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-45s %10s %12s %7s %7s\n", "per call (law or gear vs baseline)", "law ns", "baseline ns", "ratio", "allocs");
  for (const auto& [label, r] : gResults) {
    const double ratio = r.lawNs / r.baseNs;
    std::printf("%-45s %10.2f %12.2f %7.2f %7ld\n", label.c_str(), r.lawNs, r.baseNs, ratio, r.allocations);
    if (r.polynomial && ratio > 3.0) {
      std::printf("  GOAL MISSED: a polynomial law should stay within 3x the Horner evaluation\n");
    }
    if (r.allocations != 0) {
      std::printf("  GOAL MISSED: calculate allocated\n");
    }
  }
  std::printf("\n%-45s %10s %12s %7s\n", "sizing (initNF vs closed form)", "init ns", "baseline ns", "ratio");
  for (const auto& [name, r] : gSizing) {
    std::printf("%-45s %10.2f %12.2f %7.2f\n", name.c_str(), r.lawNs, r.baseNs, r.lawNs / r.baseNs);
  }
  return 0;
}
