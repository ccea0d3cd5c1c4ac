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
#include "motion/robotics/frame.h"
#include "motion/robotics/safe_area_exec/job_data_safe_area_exec.h"

#include "testing/alloc_counter.h"

namespace sz = motion::core::safe_zones;

namespace motion::robotics::job {
// The job's own cycle check, as its execution job calls it.
struct JobObjSafeAreaExecAccess {
  static void add(JobObjSafeAreaExec& j, const sz::AABox& b, const std::string& name, const std::atomic<bool>* on) {
    motion::core::cfg::SafeZone z;
    for (int k = 0; k < 3; ++k) z.box[k] = {b.min[k], b.max[k], motion::core::UNIT_MM, b.active[k]};
    z.cos = static_cast<motion::core::cmd::kin::CmdTargetCOS>(3);
    j.addSafeAreaToData(z, name, on);
  }
  static bool loaded(const JobObjSafeAreaExec& j, std::size_t n) { return j.m_mcsAreas.size() == n; }
  static void setCheckSize(JobObjSafeAreaExec& j, const std::atomic<double>* size) { j.m_checkSize = size; }
  static motion::core::MotionResult check(JobObjSafeAreaExec& j, double from, double to) {
    j.m_lastMcs.pos = Eigen::Vector3d(from, 0.0, 0.0);
    motion::core::cmd::KinPose cur;
    cur.pos = Eigen::Vector3d(to, 0.0, 0.0);
    return j.checkSafeAndWorkingAreasAll(cur, cur, cur);
  }
};
}  // namespace motion::robotics::job

namespace {

using Access = motion::robotics::job::JobObjSafeAreaExecAccess;
using Clock = std::chrono::steady_clock;

// Zones beside the path, so that every box is tested every cycle.
struct Setup {
  explicit Setup(int boxes) {
    enable.store(true);
    size.store(0.01);
    Access::setCheckSize(check, &size);
    motion::robotics::Frame::getInstance().setIntersectionAABox(&intersection);
    for (int i = 0; i < boxes; ++i) {
      sz::AABox b;
      for (int k = 0; k < 3; ++k) b.active[k] = true;
      b.min[0] = i;
      b.max[0] = i + 0.5;
      b.min[1] = 1.0;
      b.max[1] = 2.0;
      b.min[2] = -1.0;
      b.max[2] = 1.0;
      Access::add(check, b, "Z" + std::to_string(i), &enable);
      plain.push_back(b);
    }
    ok = Access::loaded(check, plain.size());
  }
  ~Setup() { motion::robotics::Frame::getInstance().setIntersectionAABox(nullptr); }
  void step(int i) {
    last = 0.001 * (i & 1023);
    current = last + 0.001;
  }
  bool clear() { return Access::check(check, last, current) == 0; }
  motion::robotics::job::JobObjSafeAreaExec check;
  std::vector<sz::AABox> plain;
  std::atomic<bool> enable;
  std::atomic<double> size;
  double last = 0.0;
  double current = 0.0;
  sz::IntersectionAABoxT intersection;
  bool ok = true;  // every zone loaded
};

// The plain loop: the same boxes and segment, no enable flags, no check size.
bool plainLoop(const Setup& s) {
  sz::Line line;
  line.start[0] = s.last;
  line.end[0] = s.current;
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
    other += !s.clear();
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
      return s.clear();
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
