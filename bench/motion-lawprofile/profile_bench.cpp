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

// The clock is read three times per pass of the state loop, so its cost is spread over 256 cycles
// instead of falling on each one.
constexpr int kBatch = 256;

// Times are per cycle, but allocations is the total over the whole timed loop, so a single
// allocation shows up. goal is the largest accepted ratio ns / baseNs.
struct Result {
  double ns;
  double baseNs;
  long allocations;
  double goal;
};
// Keyed by label. The library may call a benchmark function several times while it settles the
// iteration count; a later run overwrites the earlier entry, so main prints the last one that
// succeeded.
std::map<std::string, Result> gResults;

// The descriptor is zeroed first, so uMaster stays 0 unless the caller sets it, as BM_ElsCycle
// does.
FML_SegmentDescriptor step(double gain, double range) {
  FML_SegmentDescriptor d{};
  d.dGain = gain;
  d.dRange = range;
  d.dLambda = 0.5;
  d.eLawType = 0x0100;  // LawRRpoly5
  return d;
}

// steps: number of RRpoly5 steps of `range` each; events: absolute master
// events per step. False when the profile refuses a part of it.
bool build(Profile& p, int steps, double range, int events) {
  // The call stands to the left of && ok throughout, so each step still runs after an earlier
  // refusal and the first failure is kept to the end.
  bool ok = !FML_FAILED(p.setSlaveModuloMode(true));
  // The modulo is the length of the whole group, 8 * 1.0 = 8 for the switching case. profileCycle
  // wraps its master at the same value.
  ok = !FML_FAILED(p.setMasterModulo(0, steps * range)) && ok;
  for (int i = 0; i < steps; ++i) {
    FML_SegmentDescriptor d = step(10.0, range);
    ok = !FML_FAILED(p.appendSegment(0, &d)) && ok;
  }
  for (int i = 0; i < steps * events; ++i) {
    // i / events is the step and the position is the middle of that step, so all events of one
    // step share it. With 4 events and range 10, i = 5 gives step 1, position 1 * 10 + 5 = 15 and
    // bit 5. With events = 0 the loop body, and so the division, is never reached.
    FML_EventDescriptor e{static_cast<uint32_t>(i / events), 3, (i / events) * range + range * 0.5, 0, 0,
                          static_cast<uint32_t>(i % 32)};
    ok = !FML_FAILED(p.addEvent(0, &e)) && ok;
  }
  if (events > 0) {
    // Mark the event list valid: re-add through the checked operation.
    std::vector<FML_EventDescriptor> all(p.numEvents(0));
    // The list read back must hold exactly the events added above. It is sized from numEvents
    // before getEventGroup fills it.
    ok = all.size() == static_cast<std::size_t>(steps * events) && ok;
    ok = !FML_FAILED(p.getEventGroup(0, all.data())) && ok;
    unsigned err = 0;
    ok = !FML_FAILED(p.changeEventGroup(static_cast<unsigned>(all.size()), 0, all.data(), &err)) && ok;
  }
  unsigned err = 0;
  // Checked only after the segments and events are in place, and before the start below.
  ok = !FML_FAILED(p.checkProfileGroup(0, &err)) && ok;
  const double pos[2] = {0.0, 0.0};
  return !FML_FAILED(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0)) && ok;
}

// Times the profile and a bare law in alternating batches of the same run, so both see the same
// machine conditions. The law gets the step's range and gain (10), which makes its evaluation
// comparable to the one inside the profile. dist is the master travel per cycle and must stay
// below range, because each wrap subtracts only once.
void profileCycle(benchmark::State& state, const char* label, int steps, double range, int events,
                  double dist) {
  Profile p;
  LawRRpoly5 law;
  if (!build(p, steps, range, events) || FML_FAILED(law.setGainX(range)) || FML_FAILED(law.setGainY(10.0))) {
    state.SkipWithError("profile or law refused");
    return;
  }
  double lawX = 0.0;
  double master = 0.0;
  double profNs = 0.0, lawNs = 0.0;
  long calls = 0;
  double sink = 0.0;
  const double modulo = steps * range;
  long failed = 0;
  unsigned seen = 0;  // every event bit reported
  // Taken after build, so setting up the profile is not counted. The count spans both halves of
  // the loop, the law calls included.
  const long before = testing_support::allocationCount();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      master += dist;
      // Keeps master in [0, modulo): with modulo 360, 359.9 + 0.37 = 360.27 becomes 0.27.
      if (master >= modulo) master -= modulo;
      // The position has to be set before calculate, which takes no position of its own.
      failed += FML_FAILED(p.updateMasterPosition(0, master));
      double out = 0.0;
      unsigned ev = 0;
      failed += FML_FAILED(p.calculate(&out, &ev));
      seen |= ev;
      sink += out;
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      lawX += dist;
      // The law covers one step only, so it wraps at range, while the profile's master runs on
      // through all steps.
      if (lawX >= range) lawX -= range;
      double y = 0.0;
      failed += FML_FAILED(law.calculate(0, lawX, &y));
      sink += y;
    }
    const auto t2 = Clock::now();
    profNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    lawNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += kBatch;
  }
  // Keeps the summed outputs alive, so the evaluations cannot be dropped as unused.
  benchmark::DoNotOptimize(sink);
  const long allocations = testing_support::allocationCount() - before;
  // Failures are summed in the loop and judged here, which keeps branches out of the timed code.
  // The return comes before gResults is written, so a failed run never reaches the table.
  if (failed != 0) {
    state.SkipWithError("a calculation failed");
    return;
  }
  // Without a reported event the run would not have measured the event path. Even one batch is
  // long enough: 256 * 0.37 = 94.7 passes the 40-unit group twice.
  if (events > 0 && seen == 0) {
    state.SkipWithError("no event was reported");
    return;
  }
  state.counters["profile_ns"] = profNs / calls;
  state.counters["law_ns"] = lawNs / calls;
  state.counters["ratio"] = profNs / lawNs;
  gResults[label] = {profNs / calls, lawNs / calls, allocations, 5.0};
}

void BM_ProfileOneStep(benchmark::State& s) { profileCycle(s, "Profile::calculate one step", 1, 360.0, 0, 0.37); }
void BM_ProfileSwitching(benchmark::State& s) {
  // A step of 1.0 at 0.26 per cycle is left on the fourth cycle: 0.26, 0.52, 0.78, 1.04.
  profileCycle(s, "Profile::calculate switching every 4 cycles", 8, 1.0, 0, 0.26);
}
// Four steps with four events each give 16 events on bits 0 to 15.
void BM_ProfileEvents(benchmark::State& s) { profileCycle(s, "Profile::calculate with events", 4, 10.0, 4, 0.37); }
BENCHMARK(BM_ProfileOneStep);
BENCHMARK(BM_ProfileSwitching);
BENCHMARK(BM_ProfileEvents);

// Runs a line shaft with its own gear and profile against a second profile with the same single
// step, both advancing 0.37 per cycle over 360.
void BM_ElsCycle(benchmark::State& state) {
  Gear gear;
  Profile profile;
  Els els;
  bool ok = !FML_FAILED(els.attachGear(&gear));
  ok = !FML_FAILED(els.attachProfile(&profile)) && ok;
  FML_SegmentDescriptor d = step(10.0, 360.0);
  // The step follows master 1, which is the one fed with the angle am in the baseline loop.
  d.uMaster = 1;
  ok = !FML_FAILED(profile.appendSegment(0, &d)) && ok;
  unsigned err = 0;
  ok = !FML_FAILED(profile.checkProfileGroup(0, &err)) && ok;
  FML_ElsStart start{};
  start.uGearNumerator = 1;
  start.uGearDenominator = 1;
  start.eStartMode = 0;
  ok = !FML_FAILED(els.startEls(&start)) && ok;
  double master = 0.0;
  double gd = 0.0, o2 = 0.0, o3 = 0.0;
  unsigned ev = 0;
  // Three cycles at standstill, so that whatever the first cycles after startEls do stays out of
  // the timing and the allocation count.
  for (int i = 0; i < 3; ++i) {
    ok = !FML_FAILED(els.updateMasterPosition(&master)) && ok;
    ok = !FML_FAILED(els.calculate(&gd, &o2, &o3, &ev)) && ok;
  }
  // The profile alone, driven as the line shaft drives it.
  Profile alone;
  ok = !FML_FAILED(alone.appendSegment(0, &d)) && ok;
  ok = !FML_FAILED(alone.checkProfileGroup(0, &err)) && ok;
  const double pos[2] = {0.0, 0.0};
  ok = !FML_FAILED(alone.setStart(FML_SegmentID{0, 0}, 0, false, 2, pos, 0.0, nullptr, 0.0, 0.0)) && ok;
  if (!ok) {
    state.SkipWithError("line shaft or profile refused");
    return;
  }
  double am = 0.0;
  unsigned tm = 0;
  double elsNs = 0.0, profNs = 0.0, sink = 0.0;
  long calls = 0;
  long failed = 0;
  const long before = testing_support::allocationCount();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      master += 0.37;
      if (master >= 360.0) master -= 360.0;
      failed += FML_FAILED(els.updateMasterPosition(&master));
      failed += FML_FAILED(els.calculate(&gd, &o2, &o3, &ev));
      sink += o2;
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      am += 0.37;
      if (am >= 360.0) am -= 360.0;
      // An integer count cannot drift. Master 0 gets 1.0, 2.0 and so on up to 999.0, then 0 again
      // after 1000 cycles.
      tm = (tm + 1000) % 1000000;
      failed += FML_FAILED(alone.updateMasterPosition(0, tm * 0.001));
      // Both masters are updated before the one calculate of the cycle.
      failed += FML_FAILED(alone.updateMasterPosition(1, am));
      double out = 0.0;
      unsigned e = 0;
      failed += FML_FAILED(alone.calculate(&out, &e));
      sink += out;
    }
    const auto t2 = Clock::now();
    elsNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    profNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += kBatch;
  }
  benchmark::DoNotOptimize(sink);
  const long allocations = testing_support::allocationCount() - before;
  if (failed != 0) {
    state.SkipWithError("a calculation failed");
    return;
  }
  state.counters["els_ns"] = elsNs / calls;
  state.counters["profile_ns"] = profNs / calls;
  state.counters["ratio"] = elsNs / profNs;
  gResults["Els::calculate vs profile alone"] = {elsNs / calls, profNs / calls, allocations, 1.5};
}
BENCHMARK(BM_ElsCycle);

}  // namespace

// The table is printed after all benchmarks have finished and holds only those that ran without
// error. A missed goal is printed but leaves the exit code at 0.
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
