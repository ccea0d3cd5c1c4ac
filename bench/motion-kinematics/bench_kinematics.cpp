// Per-call cost of the kinematic transformations and orientation
// interpolation that run in every cycle of a moving kinematics. Reports the
// mean (Google Benchmark) and the worst single call (counter "max_ns"), and
// checks the goal of an analytic inverse transformation well below 1 us,
// next to the forward transformation of the same kinematics in the same run.
// A call that fails voids its figure.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "motion/core/geo/affine_coord_trafo.h"
#include "motion/core/joint_trafo/scara.h"
#include "motion/core/orientation/cumulative_bspline_interpolation.h"
#include "motion/core/orientation/slerp_interpolation.h"

namespace {

using namespace motion::core;
using Clock = std::chrono::steady_clock;
using joint_trafo::isFailure;

joint_trafo::ParamValues scaraParams() {
  joint_trafo::ParamValues p;
  p.params["geometry"]["l1"] = 0.4;
  p.params["geometry"]["l2"] = 0.3;
  p.params["geometry"]["l3"] = 0.5;
  p.params["geometry"]["l4"] = 0.1;
  p.params["geometry"]["l5"] = -0.05;
  p.params["axes_coupling"]["cRot3Lin1"] = 0.01;
  // The numbers are places in addAxes: ScaraSetup puts the three rotary joints in 0 to 2 and the
  // linear one in 3.
  p.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Lin1", 3}};
  return p;
}

// A ready transformation with a matching pair of joint and Cartesian poses. init has to come
// before cmdInit, which fills local, and both before the first transformation. ok is true only if
// all three steps succeeded.
struct ScaraSetup {
  joint_trafo::Scara trafo{joint_trafo::Scara::LINEAR_AXIS_FLANGE};
  joint_trafo::CmdLocalData local;
  cmd::KinPose joints;
  cmd::KinPose cart;
  bool ok = false;
  ScaraSetup() {
    ok = !isFailure(trafo.init(scaraParams()));
    joints.addAxes[0] = 30;
    joints.addAxes[1] = 70;
    joints.addAxes[2] = -20;
    joints.addAxes[3] = 0.1;
    ok = !isFailure(trafo.cmdInit(joints.addAxes.data(), {}, local)) && ok;
    // Copied first, so that whatever fwdTrafo does not write has a defined value. cart is then the
    // pose of these joints and a solvable input for the inverse.
    cart = joints;
    ok = !isFailure(trafo.fwdTrafo(joints, cart, local)) && ok;
  }
};

// Runs f once per iteration, timing each call for the worst case; f returns
// false when the call failed.
template <typename F>
void timed(benchmark::State& state, bool setUp, F&& f) {
  if (!setUp) {
    state.SkipWithError("set-up refused");
    return;
  }
  // The clock is read twice inside each iteration, so the mean from Google Benchmark includes that
  // cost as well, and max_ns includes part of it.
  double worst = 0.0;
  long failed = 0;
  for (auto _ : state) {
    auto const t0 = Clock::now();
    failed += !f();
    auto const t1 = Clock::now();
    worst = std::max(worst, std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  state.counters["max_ns"] = worst;
  // Failures are only counted in the loop and reported after it, so the check does not lengthen
  // the timed calls. A single one voids the figure.
  if (failed != 0) state.SkipWithError("a call failed");
}

void BM_ScaraForward(benchmark::State& state) {
  ScaraSetup s;
  cmd::KinPose out = s.joints;
  timed(state, s.ok, [&] {
    const bool ok = !isFailure(s.trafo.fwdTrafo(s.joints, out, s.local));
    // Makes the compiler treat memory as read and changed here, so the stores of the result can't
    // be dropped.
    benchmark::ClobberMemory();
    return ok;
  });
  state.counters["sizeof_Scara"] = sizeof(joint_trafo::Scara);
}
BENCHMARK(BM_ScaraForward);

void BM_ScaraInverse(benchmark::State& state) {
  ScaraSetup s;
  cmd::KinPose out = s.cart;
  timed(state, s.ok, [&] {
    const bool ok = !isFailure(s.trafo.bwdTrafo(s.cart, out, s.local, nullptr));
    benchmark::ClobberMemory();
    return ok;
  });
  state.counters["sizeof_KinPose"] = sizeof(cmd::KinPose);
}
BENCHMARK(BM_ScaraInverse);

void BM_AffineBackwardForward(benchmark::State& state) {
  std::unique_ptr<geo::AffineCoordTrafo> t(getAffineCoordTrafoObject());
  double offsets[16] = {1, 2};
  const Eigen::Quaterniond q(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()));
  const bool setUp = !isFailure(t->init(Eigen::Vector3d(0.1, 0.2, 0.3), q, offsets, geo::TRAFO_DIRECTION_AS_GIVEN));
  cmd::KinPose pose;
  pose.pos = {1, 2, 3};
  timed(state, setUp, [&] {
    // Backward and then forward in place: the second undoes the first, so pose stays near 1, 2, 3
    // however many iterations run. One timed call covers both, and forward runs even when backward
    // failed.
    const bool bwd = !isFailure(t->bwdTrafo(pose, pose));
    const bool ok = !isFailure(t->fwdTrafo(pose, pose)) && bwd;
    benchmark::ClobberMemory();
    return ok;
  });
  state.counters["sizeof_AffineCoordTrafo"] = sizeof(geo::AffineCoordTrafo);
}
BENCHMARK(BM_AffineBackwardForward);

void BM_SlerpWithDerivative(benchmark::State& state) {
  std::unique_ptr<orientation::SlerpInterpolation> s(getSlerpInterpolationObject());
  // Both ends have to be set before getDeltaAngle, which gives the range that phi runs through.
  s->setOriStart(Eigen::Quaterniond(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitX())));
  s->setOriEnd(Eigen::Quaterniond(Eigen::AngleAxisd(1.3, Eigen::Vector3d(0, 1, 1).normalized())));
  double const total = s->getDeltaAngle();
  double phi = 0.0;
  Eigen::Quaterniond out[4];
  timed(state, true, [&] {
    // Steps by 0.01 and starts again at 0 before passing the end: with a total of 1.2, phi = 1.195
    // would become 1.205 and is set to 0.
    phi = phi + 0.01 > total ? 0.0 : phi + 0.01;
    const bool ok = !isFailure(s->interpolateWithDeriv(phi, 1, out));
    benchmark::ClobberMemory();
    return ok;
  });
  state.counters["sizeof_Slerp"] = sizeof(orientation::SlerpInterpolation);
}
BENCHMARK(BM_SlerpWithDerivative);

void BM_BSplineOrientationWithDerivatives(benchmark::State& state) {
  using Cond = orientation::OrientationCurveBoundCond;
  std::unique_ptr<orientation::CumulativeBSplineInterpolation> c(getCumulativeBSplineOrientationInterpolationObject());
  double const way = 12.0;
  // Orientation, first and second derivative at both ends of the curve. Eigen's constructor takes
  // w first, so the derivatives have a scalar part of 0.
  std::vector<Cond> conds{
      {0.0, Cond::ORIENTATION, Eigen::Quaterniond(Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()))},
      {0.0, Cond::FIRST_DERIVATIVE, Eigen::Quaterniond(0, 0.02, -0.01, 0.03)},
      {0.0, Cond::SECOND_DERIVATIVE, Eigen::Quaterniond(0, 0.001, 0.0, -0.002)},
      {way, Cond::ORIENTATION, Eigen::Quaterniond(Eigen::AngleAxisd(-0.9, Eigen::Vector3d(0, 1, -1).normalized()))},
      {way, Cond::FIRST_DERIVATIVE, Eigen::Quaterniond(0, -0.01, 0.015, 0.0)},
      {way, Cond::SECOND_DERIVATIVE, Eigen::Quaterniond(0, 0.0, -0.001, 0.002)}};
  const bool setUp = !isFailure(c->prepare(conds, way));
  double s = 0.0;
  cmd::OriAndOriDerivs out;
  timed(state, setUp, [&] {
    // Walks the curve in steps of 0.001, about 12000 calls for one pass over the length of 12, so
    // the calls are spread over all of it.
    s = s + 0.001 > way ? 0.0 : s + 0.001;
    const bool ok = !isFailure(c->getOriDeriv(s, static_cast<math::DerivOrder>(3), out));
    benchmark::ClobberMemory();
    return ok;
  });
  state.counters["sizeof_BSpline"] = sizeof(orientation::CumulativeBSplineInterpolation);
}
BENCHMARK(BM_BSplineOrientationWithDerivatives);

// Mean cost of the analytic inverse over many calls, against the goal, next
// to the forward transformation over as many calls.
void reportInverseGoal() {
  ScaraSetup s;
  if (!s.ok) {
    std::printf("SCARA inverse transformation: not measured (set-up refused)\n");
    return;
  }
  cmd::KinPose out = s.cart;
  constexpr int CALLS = 1000000;
  long failed = 0;
  auto const t0 = Clock::now();
  for (int i = 0; i < CALLS; ++i) {
    // Changes the input a little from call to call, by at most 1023 * 1e-9, so that the same call
    // is not simply repeated while the pose stays practically the same.
    s.cart.pos.x() = 0.3 + 1e-9 * (i & 1023);
    failed += isFailure(s.trafo.bwdTrafo(s.cart, out, s.local, nullptr));
    benchmark::ClobberMemory();
  }
  // One pair of clock reads spans all the calls, so unlike in timed() their cost vanishes in the
  // mean.
  double const ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / CALLS;
  cmd::KinPose joints = s.joints;
  auto const t1 = Clock::now();
  for (int i = 0; i < CALLS; ++i) {
    joints.addAxes[0] = 30 + 1e-9 * (i & 1023);
    failed += isFailure(s.trafo.fwdTrafo(joints, out, s.local));
    benchmark::ClobberMemory();
  }
  double const fwdNs = std::chrono::duration<double, std::nano>(Clock::now() - t1).count() / CALLS;
  // failed holds the failures of both loops, so one bad call in either direction voids both
  // figures.
  if (failed != 0) {
    std::printf("SCARA inverse transformation: not measured (%ld calls failed)\n", failed);
    return;
  }
  std::printf("SCARA inverse transformation: %.1f ns per call, forward %.1f ns per call, ratio %.2f "
              "(goal: inverse well under 1000 ns) -> %s\n",
              ns, fwdNs, ns / fwdNs, ns < 1000.0 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after the benchmarks whatever filter was given. A missed goal shows only in the printed
  // line, not in the exit code.
  reportInverseGoal();
  return 0;
}
