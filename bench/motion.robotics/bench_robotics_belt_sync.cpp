// One belt-sync cycle while the kinematics follows the belt (state
// machine, belt way, the two compensation ways, their Cartesian offset and
// the pose update), next to one forward and backward pair of an affine
// coordinate transformation on the same pose in the same run. Prints both
// means, their ratio and heap allocations per cycle (goal: none).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

#include <benchmark/benchmark.h>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/data/kin_data_types.h"
#include "motion/core/geo/affine_coord_trafo.h"
#include "motion/core/ipo/segm_2der.h"
#include "motion/core/ipo/traj_svaj_7ph.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/obj_factory.h"
#include "motion/core/spline/polynomial.h"
#include "motion/robotics/belt_sync/belt_sync_coord_sys.h"
#include "motion/robotics/belt_sync/belt_sync_statemachine.h"
#include "motion/robotics/belt_sync/belt_sync_way_calc.h"

#include "testing/alloc_counter.h"

namespace {

namespace core = motion::core;
namespace rb = motion::robotics;
using Clock = std::chrono::steady_clock;

constexpr double CYCLE = 0.001;
// Together with CYCLE this moves the belt by 0.2 * 0.001 = 0.0002 per cycle.
constexpr double BELT_VEL = 0.2;

// A kinematics following a belt: synchronised, the ramps run out.
struct Following {
  Following() {
    std::unique_ptr<core::IAmCreatable> a(new core::ipo::Segm2Der3Ph());
    std::unique_ptr<core::IAmCreatable> b(new core::ipo::TrajSVAJ7Ph());
    std::unique_ptr<core::IAmCreatable> c(new core::spline::PolynomialD5());
    // The three helpers are registered before ways.init, which is handed this factory.
    factory->registerObj(a, core::ObjFactoryType::HELPER);
    factory->registerObj(b, core::ObjFactoryType::HELPER);
    factory->registerObj(c, core::ObjFactoryType::HELPER);
    // The later checks are joined to this result with "&& ok" on the right, so each step still
    // runs and one failure is enough to clear ok.
    ok = ways.init(factory.get(), 0.9, 9.0, 90.0, 1.0, 10.0, nullptr) == rb::BELT_SYNC_OK;
    // The state is put into the record before the state machine is initialised with it. The check
    // after the call confirms that the machine really starts out synchronised.
    record.state = rb::SYNCHRONIZED;
    ok = stm.initStatemachine(&record, core::job::OPT_META_PERM_APPLIED_BEFORE) == rb::BELT_SYNC_TRANSITION_DONE && ok;
    ok = stm.getState() == rb::SYNCHRONIZED && ok;
    ways.prepare(stm.getState(), BELT_VEL, 0.0, 0.0, 0.0);
    rb::OptionBeltSyncCS cs;
    cs.orientation = {0.0, 0.0, 0.3826834323650898, 0.9238795325112867};  // 45 degrees about z
    cs.translation = {0.4, 0.1, 0.0};
    cs.rotCapability = 3;
    // A result with its top bit set counts as a failure.
    ok = (coordSys.initPCS(cs) & 0x80000000u) == 0 && ok;
    ok = coordSys.initPosCompFromWayCalc(false, nullptr, nullptr) == rb::JOB_OK && ok;
    // The same pose as in AffinePair, so both sides of the comparison work on equal input.
    pose.pos = {0.1, 0.05, 0.02};
  }
  // Still following the belt: the figure is of that state only.
  bool following() const { return ok && stm.getState() == rb::SYNCHRONIZED; }
  bool ok = false;
  // One cycle: the belt has moved on, the interpolated pose gets its offset.
  void cycle(int i) {
    // The belt value wraps at 10000. Starting from 9999.0 it gets there after about 5000 cycles
    // and continues from 0, so longer runs include the wrap.
    beltValue = core::modulo::Modulo::calcModulo(beltValue + BELT_VEL * CYCLE, 10000.0);
    time += CYCLE;
    // The way since the first target, taken across the wrap. The first cycle gives 9999.0002 -
    // 9998.5 = 0.5002; at belt value 0 a plain subtraction would give -9998.5, while the shortest
    // way is 1.5.
    const double b = core::modulo::Modulo::calcShortestDiff(beltValue, firstTarget, 10000.0, false);
    double alongBelt = 0.0;
    double alongDir = 0.0;
    // Writes its two results into alongBelt and alongDir, which the next step turns into a
    // Cartesian offset.
    ways.execute(time, 1.0, b, time, 0.0, alongBelt, alongDir, stm.getBeltSyncErrState());
    const std::array<double, 3> off = coordSys.getPosCompFromWay(alongBelt, alongDir);
    // Starts from the unchanged pose in each cycle, so offsets do not add up from one cycle to the
    // next.
    out = pose;
    for (int k = 0; k < 3; ++k) out.pos[k] += off[k];
    // Adds nothing while synchronised. This is the only use of i, and it makes the output depend
    // on the state that was read.
    if (stm.getState() != rb::SYNCHRONIZED) out.pos.x() += i;
  }

  // Declared before ways, so it is destroyed after the object that was given its raw pointer.
  std::unique_ptr<core::IObjFactory> factory{getObjFactory()};
  rb::BeltSyncWayCalc ways;
  rb::BeltSyncStatemachine stm;
  rb::BeltSyncCoordSys coordSys;
  core::data::BeltSyncData record;
  core::cmd::KinPose pose;
  core::cmd::KinPose out;
  double beltValue = 9999.0;
  double firstTarget = 9998.5;
  double time = 0.0;
};

// The yardstick: one forward and one backward affine transformation, with the translation and
// rotation that Following gives its coordinate system.
struct AffinePair {
  AffinePair() {
    double offsets[core::cmd::KIN_POSE_ADD_AXES] = {};
    // Eigen's constructor takes w first, so these are the same 45 degrees about z that Following
    // writes with w last.
    ok = !core::joint_trafo::isFailure(trafo->init(Eigen::Vector3d(0.4, 0.1, 0.0),
                                                   Eigen::Quaterniond(0.9238795325112867, 0.0, 0.0, 0.3826834323650898),
                                                   offsets, core::cmd::OriCap::ORI_1D_Z,
                                                   core::geo::TRAFO_DIRECTION_AS_GIVEN));
    pose.pos = {0.1, 0.05, 0.02};
  }
  // False when either transformation fails.
  bool pair() {
    const bool fwd = !core::joint_trafo::isFailure(trafo->fwdTrafoCapability(pose, mid, caps));
    // Works on mid, which the forward call has just written. The backward call stands left of "&&
    // fwd", so it runs even after a failed forward call and the time always covers both.
    return !core::joint_trafo::isFailure(trafo->bwdTrafoCapability(mid, out, caps)) && fwd;
  }
  bool ok = false;
  std::unique_ptr<core::geo::AffineCoordTrafo> trafo{getAffineCoordTrafoObject()};
  core::cmd::KinCapabilitiesT caps{core::cmd::PosCap::POS_3D, core::cmd::OriCap::ORI_3D};
  core::cmd::KinPose pose;
  core::cmd::KinPose mid;
  core::cmd::KinPose out;
};

void BM_BeltSyncFollowingCycle(benchmark::State& state) {
  // Set up anew for each call of the benchmark function and outside the timed loop.
  Following f;
  if (!f.ok) {
    state.SkipWithError("set-up refused");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    f.cycle(i++);
    // Keeps the compiler from dropping the calculation because nobody reads its result.
    benchmark::DoNotOptimize(f.out);
  }
  // Checked once after the loop, so the check costs no measured time; a run that left the state is
  // reported as an error instead of a figure.
  if (!f.following()) state.SkipWithError("left the synchronised state");
}
BENCHMARK(BM_BeltSyncFollowingCycle);

void BM_AffineCoordTrafoFwdBwdPair(benchmark::State& state) {
  AffinePair a;
  if (!a.ok) {
    state.SkipWithError("set-up refused");
    return;
  }
  long failed = 0;
  for (auto _ : state) {
    // Counts failures rather than stopping, so the loop does the same work in each iteration.
    failed += !a.pair();
    benchmark::DoNotOptimize(a.out);
  }
  if (failed != 0) state.SkipWithError("a transformation failed");
}
BENCHMARK(BM_AffineCoordTrafoFwdBwdPair);

struct Measured {
  double meanNs;
  double allocationsPerCall;
};

// Gives mean time and allocations per call over a fixed number of calls. The std::function is
// built before the first count is taken, so its own construction is not counted; the cost of
// calling through it is in both measured means.
Measured measure(const std::function<void(int)>& call) {
  constexpr int CALLS = 200000;
  const long before = testing_support::allocationCount();
  const auto start = Clock::now();
  for (int i = 0; i < CALLS; ++i) call(i);
  // The clock is read before the second allocation count, so fetching that count is not timed.
  const double mean = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / CALLS;
  // The cast comes before the division, which keeps fractions: 200 allocations in 200000 calls
  // give 0.001.
  return {mean, static_cast<double>(testing_support::allocationCount() - before) / CALLS};
}

// Measures both sides again on fresh objects, apart from the library's own runs, because it needs
// the allocation counts and the ratio together.
void reportGoals() {
  Following f;
  AffinePair a;
  long failed = 0;
  const Measured cycle = measure([&](int i) {
    f.cycle(i);
    benchmark::DoNotOptimize(f.out);
  });
  const Measured pair = measure([&](int) {
    failed += !a.pair();
    benchmark::DoNotOptimize(a.out);
  });
  // Tested after measuring, since the state must have held to the last cycle. following() also
  // covers a refused set-up.
  if (!f.following() || !a.ok || failed != 0) {
    std::printf("belt-sync following cycle: not measured (%s)\n",
                !f.following() ? "not following the belt" : "the affine transformation failed");
    return;
  }
  // Any allocation at all misses the goal: 20 in 200000 calls print as 0.000 and still read
  // MISSED.
  std::printf("belt-sync following cycle: mean %7.1f ns  affine fwd+bwd pair mean %7.1f ns  ratio %5.2f  "
              "allocations/cycle %.3f  goal no allocation: %s\n",
              cycle.meanNs, pair.meanNs, cycle.meanNs / pair.meanNs, cycle.allocationsPerCall,
              cycle.allocationsPerCall > 0.0 ? "MISSED" : "met");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs whatever benchmarks were selected on the command line. A missed goal is only printed and
  // does not change the exit code.
  reportGoals();
  return 0;
}
