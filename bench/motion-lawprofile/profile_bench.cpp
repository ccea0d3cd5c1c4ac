// Per-cycle cost of Profile::calculate next to one Law::calculate of the
// same law in the same run (one-step group, a group that switches step
// every few cycles, a group with events), and of Els::calculate next to
// the profile alone. Allocations per cycle are counted by the global
// operator new of this program. Goals: a profile cycle within 5x one law
// evaluation, a line-shaft cycle within 1.5x the profile cycle, no
// allocation per cycle; a missed goal is printed.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "motion/flexprofile/els.h"
#include "motion/flexprofile/gear.h"
#include "motion/flexprofile/laws.h"
#include "motion/flexprofile/profile.h"
#include "testing/alloc_counter.h"

using namespace motion::flexprofile;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBatch = 256;

struct Result {
  double ns;
  double baseNs;
  long allocations;
  double goal;
};
std::map<std::string, Result> gResults;

FML_SegmentDescriptor step(double gain, double range) {
  FML_SegmentDescriptor d{};
  d.dGain = gain;
  d.dRange = range;
  d.dLambda = 0.5;
  d.eLawType = 0x0100;  // LawRRpoly5
  return d;
}

// steps: number of RRpoly5 steps of `range` each; events: absolute master
// events per step.
void build(Profile& p, int steps, double range, int events) {
  p.setSlaveModuloMode(true);
  p.setMasterModulo(0, steps * range);
  for (int i = 0; i < steps; ++i) {
    FML_SegmentDescriptor d = step(10.0, range);
    p.appendSegment(0, &d);
  }
  for (int i = 0; i < steps * events; ++i) {
    FML_EventDescriptor e{static_cast<uint32_t>(i / events), 3, (i / events) * range + range * 0.5, 0, 0,
                          static_cast<uint32_t>(i % 32)};
    p.addEvent(0, &e);
  }
  if (events > 0) {
    // Mark the event list valid: re-add through the checked operation.
    std::vector<FML_EventDescriptor> all(p.numEvents(0));
    p.getEventGroup(0, all.data());
    unsigned err = 0;
    p.changeEventGroup(static_cast<unsigned>(all.size()), 0, all.data(), &err);
  }
  unsigned err = 0;
  p.checkProfileGroup(0, &err);
  const double pos[2] = {0.0, 0.0};
  p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0);
}

void profileCycle(benchmark::State& state, const char* label, int steps, double range, int events,
                  double dist) {
  Profile p;
  build(p, steps, range, events);
  LawRRpoly5 law;
  law.setGainX(range);
  law.setGainY(10.0);
  double lawX = 0.0;
  double master = 0.0;
  double profNs = 0.0, lawNs = 0.0;
  long calls = 0;
  double sink = 0.0;
  const double modulo = steps * range;
  const long before = testing_support::allocationCount();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      master += dist;
      if (master >= modulo) master -= modulo;
      p.updateMasterPosition(0, master);
      double out = 0.0;
      unsigned ev = 0;
      p.calculate(&out, &ev);
      sink += out;
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      lawX += dist;
      if (lawX >= range) lawX -= range;
      double y = 0.0;
      law.calculate(0, lawX, &y);
      sink += y;
    }
    const auto t2 = Clock::now();
    profNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    lawNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += kBatch;
  }
  benchmark::DoNotOptimize(sink);
  const long allocations = testing_support::allocationCount() - before;
  state.counters["profile_ns"] = profNs / calls;
  state.counters["law_ns"] = lawNs / calls;
  state.counters["ratio"] = profNs / lawNs;
  gResults[label] = {profNs / calls, lawNs / calls, allocations, 5.0};
}

void BM_ProfileOneStep(benchmark::State& s) { profileCycle(s, "Profile::calculate one step", 1, 360.0, 0, 0.37); }
void BM_ProfileSwitching(benchmark::State& s) {
  profileCycle(s, "Profile::calculate switching every 4 cycles", 8, 1.0, 0, 0.26);
}
void BM_ProfileEvents(benchmark::State& s) { profileCycle(s, "Profile::calculate with events", 4, 10.0, 4, 0.37); }
BENCHMARK(BM_ProfileOneStep);
BENCHMARK(BM_ProfileSwitching);
BENCHMARK(BM_ProfileEvents);

void BM_ElsCycle(benchmark::State& state) {
  Gear gear;
  Profile profile;
  Els els;
  els.attachGear(&gear);
  els.attachProfile(&profile);
  FML_SegmentDescriptor d = step(10.0, 360.0);
  d.uMaster = 1;
  profile.appendSegment(0, &d);
  unsigned err = 0;
  profile.checkProfileGroup(0, &err);
  FML_ElsStart start{};
  start.uGearNumerator = 1;
  start.uGearDenominator = 1;
  start.eStartMode = 0;
  els.startEls(&start);
  double master = 0.0;
  double gd = 0.0, o2 = 0.0, o3 = 0.0;
  unsigned ev = 0;
  for (int i = 0; i < 3; ++i) {
    els.updateMasterPosition(&master);
    els.calculate(&gd, &o2, &o3, &ev);
  }
  // The profile alone, driven as the line shaft drives it.
  Profile alone;
  alone.appendSegment(0, &d);
  alone.checkProfileGroup(0, &err);
  const double pos[2] = {0.0, 0.0};
  alone.setStart(FML_SegmentID{0, 0}, 0, false, 2, pos, 0.0, nullptr, 0.0, 0.0);
  double am = 0.0;
  unsigned tm = 0;
  double elsNs = 0.0, profNs = 0.0, sink = 0.0;
  long calls = 0;
  const long before = testing_support::allocationCount();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      master += 0.37;
      if (master >= 360.0) master -= 360.0;
      els.updateMasterPosition(&master);
      els.calculate(&gd, &o2, &o3, &ev);
      sink += o2;
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      am += 0.37;
      if (am >= 360.0) am -= 360.0;
      tm = (tm + 1000) % 1000000;
      alone.updateMasterPosition(0, tm * 0.001);
      alone.updateMasterPosition(1, am);
      double out = 0.0;
      unsigned e = 0;
      alone.calculate(&out, &e);
      sink += out;
    }
    const auto t2 = Clock::now();
    elsNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    profNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += kBatch;
  }
  benchmark::DoNotOptimize(sink);
  const long allocations = testing_support::allocationCount() - before;
  state.counters["els_ns"] = elsNs / calls;
  state.counters["profile_ns"] = profNs / calls;
  state.counters["ratio"] = elsNs / profNs;
  gResults["Els::calculate vs profile alone"] = {elsNs / calls, profNs / calls, allocations, 1.5};
}
BENCHMARK(BM_ElsCycle);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-45s %10s %12s %7s %7s\n", "per cycle (object vs baseline)", "ns", "baseline ns", "ratio",
              "allocs");
  for (const auto& [label, r] : gResults) {
    const double ratio = r.ns / r.baseNs;
    std::printf("%-45s %10.2f %12.2f %7.2f %7ld\n", label.c_str(), r.ns, r.baseNs, ratio, r.allocations);
    if (ratio > r.goal) {
      std::printf("  GOAL MISSED: ratio above %.1f\n", r.goal);
    }
    if (r.allocations != 0) {
      std::printf("  GOAL MISSED: the cycle allocated\n");
    }
  }
  return 0;
}
