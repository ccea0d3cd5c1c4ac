// The second-order offset path: trapezoid and triangle against their closed
// forms, re-planning on changed target and limits with position and
// velocity continuous.

#include <gtest/gtest.h>

#include <cmath>

#include "motion/sync/cfg_helper.h"
#include "offset_step_access.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

using namespace motion::sync;
using Access = motion::sync::OffsetStepTestAccess;
using sync_test::Kernel;
using sync_test::makeStep;
using sync_test::setParams;

namespace {

// Cycle time in seconds that the expectations count with. It is not handed to the step, so it has
// to equal the time the step advances by in one cycle; at this value the 7 s trapezoid below takes
// 7 / 0.002 = 3500 cycles.
constexpr double T = 0.002;

class SOOffsetTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    Kernel::get().install();
    step = makeStep("SecondOrderIpoOffset_REF_POS");
    ASSERT_NE(step, nullptr);
  }
  // Hands over all four parameters on each call, so a test that changes one limit repeats the
  // others. Operator 0 adds the offset to the input.
  MotionResult set(double target, double vel, double acc) {
    return setParams(*step, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", target}, {"OffsetVel", vel}, {"OffsetAcc", acc}});
  }
  // One incremental cycle; the increment added to an input increment of 0.
  double cycle(bool dry = false) {
    // Entry 0 is the input and entry 1 the output. Both are fresh on each call, so what carries
    // over from cycle to cycle is held in the step itself.
    Context::Entry e[2] = {{0.0, NO_UNIT}, {0.0, NO_UNIT}};
    Context ctx = makeContext(e);
    ctx.m_dryRun = dry;
    EXPECT_TRUE(step->calculateDelta(ctx, {0}, {1}));
    return e[1].m_value;
  }
  // The cast is unchecked: it holds because the tests make this step under the
  // SecondOrderIpoOffset name. The reference ends with the step, so call this again after step has
  // been replaced.
  CalcStepSOIpoOffset& so() { return *static_cast<CalcStepSOIpoOffset*>(step.get()); }
  std::unique_ptr<ICalculationStep> step;
};

// Position of a trapezoid 0 -> 10 with v 2, a 1 at time t.
double trapezoid(double t) {
  // Each ramp lasts v/a = 2 s and covers 2, which leaves 6 to cruise at 2, hence 3 s. Braking is
  // measured back from the end: at t = 6.1 the position is 10 - 0.5 * 0.9 * 0.9 = 9.595.
  if (t < 2.0) return 0.5 * t * t;
  if (t < 5.0) return 2.0 + 2.0 * (t - 2.0);
  if (t < 7.0) return 10.0 - 0.5 * (7.0 - t) * (7.0 - t);
  return 10.0;
}

TEST_F(SOOffsetTest, PlansTheTrapezoidAndTheTriangle) {
  CalcStepSOIpoOffset::Interpolator ipo;
  ipo.initializeInterpolator(10.0, 2.0, 1.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(Access::duration(ipo, 0), 2.0);
  EXPECT_DOUBLE_EQ(Access::duration(ipo, 1), 3.0);
  EXPECT_DOUBLE_EQ(Access::duration(ipo, 2), 2.0);
  EXPECT_DOUBLE_EQ(Access::duration(ipo), 7.0);
  // Positions and velocity at the start of a phase: cruising starts at 2, and braking at 2 + 2 * 3
  // = 8.
  EXPECT_DOUBLE_EQ(Access::pos(ipo, 1), 2.0);
  EXPECT_DOUBLE_EQ(Access::pos(ipo, 2), 8.0);
  EXPECT_DOUBLE_EQ(Access::vel(ipo, 1), 2.0);
  CalcStepSOIpoOffset::SetpointData s;
  // One time in each phase, plus the seam at 2.0 between acceleration and cruising.
  for (double t : {0.5, 2.0, 3.3, 6.1}) {
    EXPECT_FALSE(ipo.interpolate(t, s));
    EXPECT_NEAR(s.pos, trapezoid(t), 1e-12) << t;
  }
  // At the full duration the path reports its end and gives the target itself, so the comparison
  // is exact and not within a tolerance.
  EXPECT_TRUE(ipo.interpolate(7.0, s));
  EXPECT_EQ(s.pos, 10.0);
  // Reaching velocity 2 and braking again would take v^2/a = 4, but the distance is 2. The cruise
  // phase drops out and the peak is sqrt(a * s) = sqrt(2), with each ramp lasting sqrt(2) s.
  ipo.initializeInterpolator(2.0, 2.0, 1.0, 0.0, 0.0);
  EXPECT_EQ(Access::duration(ipo, 1), 0.0);
  EXPECT_NEAR(Access::duration(ipo, 0), std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(Access::duration(ipo, 2), std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(Access::vel(ipo, 1), std::sqrt(2.0), 1e-12);
}

TEST_F(SOOffsetTest, IncrementalRunsFollowThePathAndFinishOnTheTarget) {
  ASSERT_EQ(set(10.0, 2.0, 1.0), result::OK);
  double pos = 0.0;
  long k = 0;
  EXPECT_DOUBLE_EQ(cycle(true), cycle(true));  // dry runs change nothing
  for (; k < 4000 && !Access::done(so()); ++k) {
    pos += cycle();
    // Counter k starts at 0 and the position is taken after the cycle, so it belongs to time (k +
    // 1) * T. The first pass also shows that the dry runs above did not advance the path.
    EXPECT_NEAR(pos, trapezoid((k + 1) * T), 1e-9) << k;
  }
  // Done once the summed cycle times reach 7 s: cycle 3500, or the next one
  // when the sum of 3500 steps of 0.002 rounds below 7.
  EXPECT_GE(k, 3500);
  EXPECT_LE(k, 3501);
  EXPECT_NEAR(pos, 10.0, 1e-9);
  // The applied offset lands on the target exactly, while the sum of the increments carries
  // rounding and gets a tolerance.
  EXPECT_EQ(Access::applied(so()), 10.0);
  EXPECT_EQ(cycle(), 0.0);
}

TEST_F(SOOffsetTest, ChangesReplanWithContinuousPositionAndVelocity) {
  struct Change {
    const char* name;
    double target, vel, acc;
    double end;  // where the offset comes to rest
  };
  // Each change meets the path at position 4 with velocity 2. Braking at 1 takes another 2, so a
  // target of 1 is first overshot to 6 and then approached from above. The end of -1 is a marker:
  // that case's end is computed in the loop.
  const Change changes[] = {
      {"NewTargetBehind", 1.0, 2.0, 1.0, 1.0},    // overshoots, returns (s3 = -1)
      {"NewTargetAhead", 20.0, 2.0, 1.0, 20.0},
      {"HigherVelocity", 10.0, 3.0, 1.0, 10.0},
      {"HigherAcceleration", 10.0, 2.0, 4.0, 10.0},
      {"VelocityZeroBrakes", 10.0, 0.0, 1.0, -1.0},  // stops at its stopping point
  };
  for (const Change& c : changes) {
    // A new step for each case, so that no path or velocity of the case before is carried into it.
    step = makeStep("SecondOrderIpoOffset_REF_POS");
    ASSERT_EQ(set(10.0, 2.0, 1.0), result::OK);
    double pos = 0.0;
    for (int k = 0; k < 1500; ++k) pos += cycle();  // 3 s: cruising at 2 from 2.0 on
    const double vBefore = Access::offsetVelocity(so());
    ASSERT_NEAR(vBefore, 2.0, 1e-9);
    ASSERT_EQ(set(c.target, c.vel, c.acc), result::OK);
    double prevVel = vBefore;
    double maxVelJump = 0.0;
    double maxPosStep = 0.0;
    // The bound of 20000 cycles is 40 s of path time. A path that does not end fails the check
    // after the loop and does not hang the test.
    for (int k = 0; k < 20000 && !Access::done(so()); ++k) {
      const double inc = cycle();
      pos += inc;
      maxPosStep = std::max(maxPosStep, std::fabs(inc));
      maxVelJump = std::max(maxVelJump, std::fabs(Access::offsetVelocity(so()) - prevVel));
      prevVel = Access::offsetVelocity(so());
    }
    EXPECT_TRUE(Access::done(so())) << c.name;
    const double expectedEnd = c.end >= 0.0 ? c.end : 4.0 + 2.0 * 2.0 / (2.0 * 1.0);  // 4 + v^2/(2a)
    EXPECT_NEAR(pos, expectedEnd, 1e-6) << c.name;
    // In one cycle the velocity may change by acceleration times T, for instance 4 * 0.002 = 0.008
    // with the higher acceleration. A larger jump would mean that the new plan did not start from
    // the current velocity.
    EXPECT_LE(maxVelJump, std::max(c.acc, 1.0) * T + 1e-9) << c.name;
    // The bound uses at least 2, the velocity at the moment of the change: with the limit set to 0
    // the offset still moves up to 2 * 0.002 = 0.004 per cycle while it brakes.
    EXPECT_LE(maxPosStep, std::max(c.vel, 2.0) * T + 1e-9) << c.name;
  }
}

TEST_F(SOOffsetTest, LimitsAtZeroFreezeOrKeep) {
  ASSERT_EQ(set(10.0, 2.0, 1.0), result::OK);
  // 500 cycles are 1 s, in the middle of the acceleration, so the freeze below meets a moving
  // offset: it stops at once, without a ramp, and keeps the position reached.
  for (int k = 0; k < 500; ++k) cycle();
  const double pos = Access::applied(so());
  ASSERT_EQ(set(10.0, 2.0, 0.0), result::OK);  // acceleration limit 0: freeze
  EXPECT_EQ(cycle(), 0.0);
  EXPECT_EQ(Access::offsetVelocity(so()), 0.0);
  EXPECT_TRUE(Access::done(so()));
  EXPECT_EQ(Access::applied(so()), pos);
  ASSERT_EQ(set(12.0, 0.0, 1.0), result::OK);  // velocity 0 while finished: nothing moves
  EXPECT_EQ(cycle(), 0.0);
  // A fresh step whose parameters are all 0 finishes at once.
  step = makeStep("SecondOrderIpoOffset_REF_POS");
  EXPECT_EQ(cycle(), 0.0);
  // A fresh step at rest given a target without a velocity limit stays
  // where it is and is finished: there is nothing to brake.
  step = makeStep("SecondOrderIpoOffset_REF_POS");
  ASSERT_EQ(set(5.0, 0.0, 1.0), result::OK);
  EXPECT_EQ(cycle(), 0.0);
  EXPECT_TRUE(Access::done(so()));
  EXPECT_EQ(Access::applied(so()), 0.0);
  // An operator of -1 is refused, although the other three values would be accepted.
  EXPECT_EQ(setParams(*step, {{"ArithmeticOperator", std::int64_t{-1}}, {"Offset", 1.0}, {"OffsetVel", 1.0}, {"OffsetAcc", 1.0}}),
            result::E_PARAM_VALUE);
}

// The three providers: the applied offset in the target's unit, the time
// left on the path in seconds (0 once done) and the done flag.
TEST_F(SOOffsetTest, ProvidersPublishOffsetRemainingTimeAndDone) {
  // The offset carries the unit here; the provider has to publish the applied offset in that same
  // unit.
  ASSERT_EQ(setParams(*step, {{"ArithmeticOperator", std::int64_t{0}},
                              {"Offset", ParamVariant(10.0, motion::core::UNIT_MM)},
                              {"OffsetVel", 2.0},
                              {"OffsetAcc", 1.0}}),
            result::OK);
  auto& mgr = Kernel::get().providerMgr;
  RegisteredProviders list;
  const std::string base = "motion/axs/SoAxis/state/functions/coupling/sync-motion/calculation-pipeline/P/steps/1";
  step->registerDataProviders(&mgr, base, list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].first, base + "/offset");
  EXPECT_EQ(list[1].first, base + "/remain-ipo-time");
  EXPECT_EQ(list[2].first, base + "/ipo-done");
  const void* offset = nullptr;
  const void* remain = nullptr;
  const void* done = nullptr;
  ASSERT_EQ(mgr.getReadHandle(base + "/offset", offset), 0x00100000u);
  ASSERT_EQ(mgr.getReadHandle(base + "/remain-ipo-time", remain), 0x00100000u);
  ASSERT_EQ(mgr.getReadHandle(base + "/ipo-done", done), 0x00100000u);
  // One cycle puts the path at t = 0.002: 6.998 s remain and the offset is 0.5 * 0.002^2 = 2e-6.
  cycle();
  double v = 0.0;
  motion::core::Unit u{};
  // Starts at 7, neither of the flag's two values, so a read that leaves it untouched is noticed.
  std::uint64_t flag = 7;
  ASSERT_TRUE(isMotionSuccess(mgr.readNRT(remain, v, &u)));
  EXPECT_NEAR(v, 7.0 - T, 1e-12);
  EXPECT_EQ(u, motion::core::UNIT_S);
  ASSERT_TRUE(isMotionSuccess(mgr.readNRT(offset, v, &u)));
  EXPECT_NEAR(v, 0.5 * T * T, 1e-15);
  EXPECT_EQ(u, motion::core::UNIT_MM);
  ASSERT_TRUE(isMotionSuccess(mgr.readNRT(done, flag)));
  EXPECT_EQ(flag, 0u);
  while (!Access::done(so())) cycle();
  ASSERT_TRUE(isMotionSuccess(mgr.readNRT(remain, v, &u)));
  EXPECT_EQ(v, 0.0);
  ASSERT_TRUE(isMotionSuccess(mgr.readNRT(offset, v, &u)));
  EXPECT_EQ(v, 10.0);
  ASSERT_TRUE(isMotionSuccess(mgr.readNRT(done, flag)));
  EXPECT_EQ(flag, 1u);
  // The provider manager belongs to the kernel and not to this fixture, so the nodes are taken out
  // while the step that feeds them still exists.
  CfgHelper::unregisterDataProviders(&mgr, "SoAxis", list);
  EXPECT_TRUE(list.empty());
}

TEST_F(SOOffsetTest, AbsoluteRunsSetTheTargetAndOtherKindsAddItWhole) {
  ASSERT_EQ(set(4.0, 2.0, 1.0), result::OK);
  Context::Entry e[2] = {{1.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e);
  // An absolute run applies the whole offset at once, 1 + 4 = 5, and leaves no path behind: the
  // incremental cycle that follows adds 0.
  ASSERT_TRUE(step->calculateAbs(ctx, {0}, {1}));
  EXPECT_EQ(e[1].m_value, 5.0);
  EXPECT_EQ(cycle(), 0.0);
  CalcStepSOIpoOffset vel(REF_VEL);
  ASSERT_EQ(setParams(vel, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 4.0}, {"OffsetVel", 2.0}, {"OffsetAcc", 1.0}}), result::OK);
  e[0].m_value = 0.0;
  // For a velocity the incremental run adds the full 4 without a path. The second call gives 4
  // again and not 8, so nothing accumulates.
  ASSERT_TRUE(vel.calculateDelta(ctx, {0}, {1}));
  EXPECT_EQ(e[1].m_value, 4.0);
  ASSERT_TRUE(vel.calculateDelta(ctx, {0}, {1}));
  EXPECT_EQ(e[1].m_value, 4.0);
}

}  // namespace
