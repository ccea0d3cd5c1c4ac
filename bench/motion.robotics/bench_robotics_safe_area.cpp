// One safe-area execution check per cycle against 1, 8 and 32 safe zones,
// next to a plain loop of the kernel's segment-box test over the same
// boxes in the same run. Prints both means, the ratio, the goal of at most
// twice the plain loop, and heap allocations per cycle.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "motion/core/safe_zones/intersection_aabox.h"
#include "motion/robotics/safe_area_exec/safe_area_check.h"

#include "testing/alloc_counter.h"

namespace {

namespace sz = motion::core::safe_zones;
using motion::robotics::CheckPoses;
using motion::robotics::SafeAreaCheck;
using Clock = std::chrono::steady_clock;

// Zones beside the path, so that every box is tested every cycle.
struct Setup {
  explicit Setup(int boxes) {
    enable.store(true);
    size.store(0.01);
    check.setCheckSize(&size);
    for (int i = 0; i < boxes; ++i) {
      sz::AABox b;
      for (int k = 0; k < 3; ++k) b.active[k] = true;
      b.min[0] = i;
      b.max[0] = i + 0.5;
      b.min[1] = 1.0;
      b.max[1] = 2.0;
      b.min[2] = -1.0;
      b.max[2] = 1.0;
      ok = check.addArea(b, motion::robotics::SAFE_ZONE, "Z" + std::to_string(i), 3, &enable) && ok;
      plain.push_back(b);
    }
    for (auto& cs : last) cs[0] = cs[1] = cs[2] = 0.0;
    for (auto& cs : current) cs[0] = cs[1] = cs[2] = 0.0;
  }
  void step(int i) {
    const double x = 0.001 * (i & 1023);
    for (int c = 0; c < 3; ++c) {
      last[c][0] = x;
      current[c][0] = x + 0.001;
    }
  }
  SafeAreaCheck check;
  std::vector<sz::AABox> plain;
  std::atomic<bool> enable;
  std::atomic<double> size;
  CheckPoses last;
  CheckPoses current;
  sz::IntersectionAABoxT intersection;
  motion::robotics::SafeAreaViolation violation;
  bool ok = true;  // every zone loaded
};

// The plain loop: the same boxes and segment, no enable flags, no check size.
bool plainLoop(const Setup& s) {
  sz::Line line;
  line.start[0] = s.last[0][0];
  line.end[0] = s.current[0][0];
  bool clear = true;
  for (const sz::AABox& b : s.plain) clear = sz::IntersectionAABox::checkSafeZone(b, line, 1e-12) && clear;
  return clear;
}

// The path stays clear of every zone: anything but 0 is not the case timed.
void BM_SafeAreaCheck(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)));
  if (!s.ok) {
    state.SkipWithError("a zone was not loaded");
    return;
  }
  int i = 0;
  long other = 0;
  for (auto _ : state) {
    s.step(i++);
    other += s.check.check(s.last, s.current, &s.intersection, s.violation) != 0;
  }
  if (other != 0) state.SkipWithError("a check did not pass clear");
}
BENCHMARK(BM_SafeAreaCheck)->Arg(1)->Arg(8)->Arg(32);

void BM_PlainSegmentBoxLoop(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)));
  int i = 0;
  long other = 0;
  for (auto _ : state) {
    s.step(i++);
    other += !plainLoop(s);
  }
  if (other != 0) state.SkipWithError("a segment was not clear");
}
BENCHMARK(BM_PlainSegmentBoxLoop)->Arg(1)->Arg(8)->Arg(32);

struct Measured {
  double meanNs;
  double allocationsPerCall;
  long other;  // calls that did not pass clear
};

// call returns true when the segment passed clear.
Measured measure(const std::function<bool(int)>& call) {
  constexpr int CALLS = 200000;
  long other = 0;
  const long before = testing_support::allocationCount();
  const auto start = Clock::now();
  for (int i = 0; i < CALLS; ++i) other += !call(i);
  const double mean = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / CALLS;
  return {mean, static_cast<double>(testing_support::allocationCount() - before) / CALLS, other};
}

void reportGoals() {
  for (int boxes : {1, 8, 32}) {
    Setup s(boxes);
    // The zones lie in machine coordinates only, so one segment is checked,
    // as in the plain loop.
    const Measured checked = measure([&](int i) {
      s.step(i);
      return s.check.check(s.last, s.current, &s.intersection, s.violation) == 0;
    });
    const Measured plain = measure([&](int i) {
      s.step(i);
      return plainLoop(s);
    });
    if (!s.ok || checked.other != 0 || plain.other != 0) {
      std::printf("safe-area check, %2d boxes: not measured (%s)\n", boxes,
                  !s.ok ? "a zone was not loaded" : "the path did not pass clear");
      continue;
    }
    const double ratio = checked.meanNs / plain.meanNs;
    std::printf("safe-area check, %2d boxes: mean %7.1f ns  plain segment-box loop mean %7.1f ns  ratio %5.2f  "
                "allocations/cycle %.3f  goal ratio <= 2: %s%s\n",
                boxes, checked.meanNs, plain.meanNs, ratio, checked.allocationsPerCall, ratio <= 2.0 ? "met" : "MISSED",
                checked.allocationsPerCall > 0.0 ? "  goal no allocation: MISSED" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  reportGoals();
  return 0;
}
