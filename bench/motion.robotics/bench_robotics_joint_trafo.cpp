// Per-call cost of the six-axis robot's transformations in the kinematics
// cycle, next to the SCARA transformations of the kinematics library in the
// same run. Prints mean, worst single call, ratio to the SCARA call, the
// goal of at most 1 us per inverse call, and heap allocations per call.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

#include <benchmark/benchmark.h>

#include "motion/core/joint_trafo/scara.h"
#include "motion/robotics/joint_trafo/six_axis_robot_spherical_wrist.h"
#include "motion/robotics/joint_trafo/three_axis_delta_revolute_joints.h"

#include "testing/alloc_counter.h"

namespace {

using namespace motion::core;
using motion::robotics::joint_trafo::SixAxisRobotSphericalWrist;
using motion::robotics::joint_trafo::ThreeAxisDeltaRevoluteJoints;
using Clock = std::chrono::steady_clock;
using joint_trafo::isFailure;

// The axis assignment ties each axis name to an index of the joint array: Rot1 to Rot3 take
// entries 0 to 2 and Lin1 takes entry 3. The joint values in ScaraSetup follow that order.
joint_trafo::ParamValues scaraParams() {
  joint_trafo::ParamValues p;
  p.params["geometry"]["l1"] = 0.4;
  p.params["geometry"]["l2"] = 0.3;
  p.params["geometry"]["l3"] = 0.5;
  p.params["geometry"]["l4"] = 0.1;
  p.params["geometry"]["l5"] = -0.05;
  p.params["axes_coupling"]["cRot3Lin1"] = 0.01;
  p.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Lin1", 3}};
  return p;
}

// SixSetup depends on these lengths: z3 = 600 is the upper arm, x4 = 120 and z4 + z5 = 640 span
// the forearm, and x2 = 150 is the offset from the first axis. It repeats them as literals, so a
// change here has to be made there too, or its second reference leaves the singular position.
joint_trafo::ParamValues sixAxisParams() {
  joint_trafo::ParamValues p;
  p.params["geometry"] = {{"z1", 450.0}, {"x2", 150.0}, {"y2", 0.0}, {"z2", 0.0},  {"y3", 0.0},
                          {"z3", 600.0}, {"x4", 120.0}, {"y4", 0.0}, {"z4", 200.0}, {"z5", 440.0},
                          {"z6", 0.0},   {"z7", 80.0}};
  p.params["axes_coupling"] = {{"cRot5Rot4Ratio1", std::int64_t{1}}, {"cRot5Rot4Ratio2", std::int64_t{50}}};
  p.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Rot4", 3}, {"Rot5", 4}, {"Rot6", 5}};
  return p;
}

// Holds all that one SCARA call needs. The target in cart is the forward result of joints, so the
// inverse benchmark asks for a pose the robot can reach.
struct ScaraSetup {
  joint_trafo::Scara trafo{joint_trafo::Scara::LINEAR_AXIS_FLANGE};
  joint_trafo::CmdLocalData local;
  cmd::KinPose joints;
  cmd::KinPose cart;
  bool ok = false;
  ScaraSetup() {
    // Each call stands to the left of "&& ok", so it runs even after an earlier one failed, and a
    // single failure is enough to leave ok false.
    ok = !isFailure(trafo.init(scaraParams()));
    joints.addAxes = {30, 70, -20, 0.1};
    ok = !isFailure(trafo.cmdInit(joints.addAxes.data(), {}, local)) && ok;
    ok = !isFailure(trafo.fwdTrafo(joints, cart, local)) && ok;
  }
};

// clear: reference far from every threshold (one candidate);
// otherwise a reference inside all of them (eight candidates).
struct SixSetup {
  SixAxisRobotSphericalWrist trafo;
  joint_trafo::CmdLocalData local;
  cmd::KinPose joints;
  cmd::KinPose cart;
  bool ok = false;
  // Both variants share the target pose and differ only in the reference joints handed to cmdInit,
  // so a difference in time comes from the candidates and not from the pose.
  explicit SixSetup(bool clear) {
    ok = !isFailure(trafo.init(sixAxisParams()));
    joints.addAxes = {20, -20, 60, 40, 50, 60};
    ok = !isFailure(trafo.fwdTrafo(joints, cart, local)) && ok;
    if (clear) {
      ok = !isFailure(trafo.cmdInit(joints.addAxes.data(), {}, local)) && ok;
    } else {
      // front, sin(J3 + phi) and sin J5 all zero for this geometry.
      std::array<double, 16> ref{};
      // The forearm's line is turned against joint 3 by atan2(120, 640), about 10.62 degrees. The
      // factor converts radians to degrees, the unit of the joint values.
      double const phi = std::atan2(120.0, 640.0) * 57.29577951308232;
      // Straight distance from joint 3 to the wrist, about 651.15.
      double const l2 = std::hypot(120.0, 640.0);
      // With joint 3 at -phi the arm is stretched to 600 + 651.15 = 1251.15. Tilting it back by
      // asin(150 / 1251.15), about 6.89 degrees, moves the wrist by -150, which cancels x2 and
      // puts it on the first axis.
      double const j2 = -std::asin(150.0 / (600.0 + l2)) * 57.29577951308232;
      // The entries not set here stay zero, joint 5 among them, which gives sin J5 = 0.
      ref[1] = j2;
      ref[2] = -phi;
      ok = !isFailure(trafo.cmdInit(ref.data(), {}, local)) && ok;
    }
  }
};

// Has no cmdInit, unlike the other two set-ups: the inverse call gets the local data as the
// forward call left it.
struct DeltaSetup {
  ThreeAxisDeltaRevoluteJoints trafo;
  joint_trafo::CmdLocalData local;
  cmd::KinPose joints;
  cmd::KinPose cart;
  bool ok = false;
  DeltaSetup() {
    joint_trafo::ParamValues p;
    p.params["geometry"] = {{"l1", 200.0}, {"l2", 350.0}, {"l3", 800.0}, {"l4", 50.0}};
    p.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}};
    ok = !isFailure(trafo.init(p));
    joints.addAxes = {10, 40, 25};
    ok = !isFailure(trafo.fwdTrafo(joints, cart, local)) && ok;
  }
};

// f returns the transformation's result; a failed call voids the run.
template <typename F>
void timed(benchmark::State& state, bool setUp, F&& f) {
  if (!setUp) {
    state.SkipWithError("set-up refused");
    return;
  }
  double worst = 0.0;
  long failed = 0;
  for (auto _ : state) {
    // Both clock reads lie inside the loop, so the mean reported by the benchmark library contains
    // them, while max_ns spans the call and about one read.
    auto const t0 = Clock::now();
    // A failure adds 1 and the loop goes on; the verdict falls after the loop, so no branch on the
    // result is timed.
    failed += isFailure(f());
    auto const t1 = Clock::now();
    worst = std::max(worst, std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  state.counters["max_ns"] = worst;
  if (failed != 0) state.SkipWithError("a transformation failed");
}

void BM_ScaraInverse(benchmark::State& state) {
  ScaraSetup s;
  cmd::KinPose out;
  timed(state, s.ok, [&] { return s.trafo.bwdTrafo(s.cart, out, s.local, nullptr); });
}
BENCHMARK(BM_ScaraInverse);

void BM_ScaraForward(benchmark::State& state) {
  ScaraSetup s;
  cmd::KinPose out;
  timed(state, s.ok, [&] { return s.trafo.fwdTrafo(s.joints, out, s.local); });
}
BENCHMARK(BM_ScaraForward);

void BM_SixAxisInverseClear(benchmark::State& state) {
  SixSetup s(true);
  cmd::KinPose out;
  timed(state, s.ok, [&] { return s.trafo.bwdTrafo(s.cart, out, s.local, nullptr); });
}
BENCHMARK(BM_SixAxisInverseClear);

void BM_SixAxisInverseAllCandidates(benchmark::State& state) {
  SixSetup s(false);
  cmd::KinPose out;
  timed(state, s.ok, [&] { return s.trafo.bwdTrafo(s.cart, out, s.local, nullptr); });
}
BENCHMARK(BM_SixAxisInverseAllCandidates);

void BM_SixAxisForward(benchmark::State& state) {
  SixSetup s(true);
  cmd::KinPose out;
  timed(state, s.ok, [&] { return s.trafo.fwdTrafo(s.joints, out, s.local); });
}
BENCHMARK(BM_SixAxisForward);

void BM_SixAxisJointsFwd(benchmark::State& state) {
  SixSetup s(true);
  std::array<cmd::PoseT, 7> poses;
  timed(state, s.ok, [&] { return s.trafo.getJointsFwd(s.joints, poses.data(), 1, 7); });
}
BENCHMARK(BM_SixAxisJointsFwd);

void BM_DeltaInverse(benchmark::State& state) {
  DeltaSetup s;
  cmd::KinPose out;
  timed(state, s.ok, [&] { return s.trafo.bwdTrafo(s.cart, out, s.local, nullptr); });
}
BENCHMARK(BM_DeltaInverse);

struct Measured {
  double meanNs;
  double worstNs;
  double allocationsPerCall;
  long failed;  // calls whose result was a failure
};

// call returns the transformation's result.
Measured measure(std::function<joint_trafo::JntTrafoResult(int)> const& call) {
  // A total of 0.1 s gives a mean of 500 ns. The std::function call and the clock reads are part
  // of the mean for the SCARA baseline as for the others, which pulls the printed ratios towards
  // 1.
  constexpr int CALLS = 200000;
  double worst = 0.0;
  long failed = 0;
  // The counter is read before the clock starts and again after the mean is computed, so neither
  // read falls into the measured time.
  long const allocBefore = testing_support::allocationCount();
  auto const start = Clock::now();
  for (int i = 0; i < CALLS; ++i) {
    auto const t0 = Clock::now();
    failed += isFailure(call(i));
    worst = std::max(worst, std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
  }
  double const mean = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / CALLS;
  return {mean, worst, static_cast<double>(testing_support::allocationCount() - allocBefore) / CALLS, failed};
}

// Prints one line in pieces, with the newline last. A goalNs of 0 means that the transformation
// has no time goal; the allocation goal applies regardless.
void report(char const* name, Measured const& m, Measured const& base, char const* baseName, double goalNs) {
  // Failures of the baseline void the line as well, since the ratio divides by its mean.
  if (m.failed != 0 || base.failed != 0) {
    std::printf("%-34s not measured: %ld of its calls and %ld of the %s calls failed\n", name, m.failed, base.failed,
                baseName);
    return;
  }
  std::printf("%-34s mean %7.1f ns  worst %9.1f ns  %s mean %7.1f ns  worst %9.1f ns  ratio %5.2f  "
              "allocations/call %.3f",
              name, m.meanNs, m.worstNs, baseName, base.meanNs, base.worstNs, m.meanNs / base.meanNs,
              m.allocationsPerCall);
  if (goalNs > 0.0) {
    std::printf("  goal <= %.0f ns: %s", goalNs, m.meanNs <= goalNs ? "met" : "MISSED");
  }
  // Tests the unrounded figure: one allocation in 200000 calls is 0.000005, which prints as 0.000
  // and still misses the goal.
  if (m.allocationsPerCall > 0.0) {
    std::printf("  goal no allocation: MISSED");
  }
  std::printf("\n");
}

void reportGoals() {
  ScaraSetup scara;
  SixSetup clear(true);
  SixSetup all(false);
  cmd::KinPose out;
  std::array<cmd::PoseT, 7> poses;
  DeltaSetup delta;
  // The set-ups are all checked before the first measurement, so one refusal drops the whole
  // table.
  if (!scara.ok || !clear.ok || !all.ok || !delta.ok) {
    std::printf("transformations not measured: set-up refused\n");
    return;
  }
  // A nudged target keeps the compiler from hoisting the call.
  Measured const scaraInv = measure([&](int i) {
    // Replaces x by values from 0.3 to 0.3 + 1.023e-6. The mask wraps the count after 1023, so the
    // target does not drift over the 200000 calls.
    scara.cart.pos.x() = 0.3 + 1e-9 * (i & 1023);
    return scara.trafo.bwdTrafo(scara.cart, out, scara.local, nullptr);
  });
  Measured const scaraFwd = measure([&](int i) {
    scara.joints.addAxes[0] = 30 + 1e-9 * (i & 1023);
    return scara.trafo.fwdTrafo(scara.joints, out, scara.local);
  });
  Measured const sixClear = measure([&](int i) {
    // Alternates instead of adding up: call 0 subtracts 1e-9 and call 1 adds it back, so the
    // target stays beside the pose of the forward call.
    clear.cart.pos.x() += (i & 1) ? 1e-9 : -1e-9;
    return clear.trafo.bwdTrafo(clear.cart, out, clear.local, nullptr);
  });
  Measured const sixAll = measure([&](int i) {
    all.cart.pos.x() += (i & 1) ? 1e-9 : -1e-9;
    return all.trafo.bwdTrafo(all.cart, out, all.local, nullptr);
  });
  Measured const sixFwd = measure([&](int i) {
    // Reuses the clear set-up once its inverse run is over. Only joints changes here, and the
    // inverse run took its target from cart.
    clear.joints.addAxes[0] = 20 + 1e-9 * (i & 1023);
    return clear.trafo.fwdTrafo(clear.joints, out, clear.local);
  });
  Measured const sixJoints = measure([&](int i) {
    clear.joints.addAxes[0] = 20 + 1e-9 * (i & 1023);
    return clear.trafo.getJointsFwd(clear.joints, poses.data(), 1, 7);
  });
  Measured const deltaInv = measure([&](int i) {
    delta.cart.pos.x() += (i & 1) ? 1e-9 : -1e-9;
    return delta.trafo.bwdTrafo(delta.cart, out, delta.local, nullptr);
  });
  // Inverse is set against inverse and forward against forward. The two six-axis inverse lines
  // alone carry the time goal of 1000 ns.
  report("six-axis inverse, clear reference", sixClear, scaraInv, "SCARA inverse", 1000.0);
  report("six-axis inverse, all candidates", sixAll, scaraInv, "SCARA inverse", 1000.0);
  report("six-axis forward", sixFwd, scaraFwd, "SCARA forward", 0.0);
  report("six-axis joint poses", sixJoints, scaraFwd, "SCARA forward", 0.0);
  report("three-axis delta inverse", deltaInv, scaraInv, "SCARA inverse", 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken the flags it knows out of argv, so what is left here is unknown
  // and ends the program with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs whatever benchmark filter was given. Goals show in the printed text only; the exit code
  // stays 0.
  reportGoals();
  return 0;
}
