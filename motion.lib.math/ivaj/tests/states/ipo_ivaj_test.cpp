// Edge cases of the zone-based interpolator and of its states.

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <memory>

#include "math_trace_test.h"
#include "ivaj_motion_check.h"
#include "one_zone_state_fixture.h"
#include "ipo_ivaj_test_access.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "motion/core/ipo/ivaj_approach.h"
#include "motion/core/ipo/ivaj_total_time.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using ivaj_test::ZoneLimitSet;

namespace {

constexpr double kDt = 0.002;  // s

class IvajIpoTest : public MathTraceTest {};
class IvajStateTest : public ivaj_test::OneZoneStateTest {};

}  // namespace

TEST_F(IvajIpoTest, PrepareWithoutZoneManagerOrZonesIsRefused) {
  IpoIVAJ sut;
  EXPECT_EQ(sut.prepare(), IVAJ_E_POINTER);
  EXPECT_EQ(sut.calcPhaseEndCond(), IVAJ_E_POINTER);
  EXPECT_TRUE(m_trace.contains("No zone manager: ERR_INVALID_POINTER"));
  {
    // Nor does a cycle run without one.
    double step = kDt, way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
    EXPECT_EQ(sut.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE), IVAJ_E_POINTER);
  }
  FakeZoneManager empty;
  sut.setZoneManager(&empty);
  m_trace.clear();
  EXPECT_EQ(sut.prepare(), IVAJ_E_POINTER);
  EXPECT_EQ(sut.calcPhaseEndCond(), IVAJ_E_POINTER);
  double step = kDt, way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  EXPECT_EQ(sut.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE), IVAJ_E_POINTER);
  // A command without zones is answered by the code alone.
  EXPECT_TRUE(m_trace.records().empty());
}

// The interface's execute writes through its four pointers: a missing one
// is refused instead of written through.
TEST_F(IvajIpoTest, ExecuteWithoutAnOutputIsRefused) {
  FakeZoneManager mgr;
  mgr.addZone({0.0, 1.0});
  IpoIVAJ sut;
  sut.setZoneManager(&mgr);
  ASSERT_EQ(sut.prepare(), IVAJ_OK);
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  EXPECT_EQ(sut.execute(kDt, nullptr, &vel, &acc, &jrk), IVAJ_E_POINTER);
  EXPECT_EQ(sut.execute(kDt, &way, &vel, &acc, nullptr), IVAJ_E_POINTER);
  EXPECT_EQ(sut.execute(kDt, &way, &vel, &acc, &jrk), IVAJ_END_OF_CMD);
}

TEST_F(IvajIpoTest, ZeroDistanceCommandEndsAtOnceAndHandsBackTheTimeStep) {
  FakeZoneManager mgr;
  mgr.addZone({0.0, 1.0});
  IpoIVAJ sut;
  sut.setZoneManager(&mgr);
  EXPECT_EQ(sut.prepare(), IVAJ_OK);
  EXPECT_EQ(mgr.zone(0).limitTrajectory.calcState, 2u);
  EXPECT_EQ(sut.calcPhaseEndCond(), IVAJ_OK);
  sut.setStartData(0.0, 0.0, 0.0);
  for (int i = 0; i < 3; ++i) {
    double step = kDt, way = 5.0, vel = 1.0, acc = 1.0, jrk = 1.0;
    EXPECT_EQ(sut.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE), IVAJ_END_OF_CMD);
    EXPECT_EQ(way, 0.0);
    EXPECT_EQ(vel, 0.0);
    EXPECT_EQ(acc, 0.0);
    EXPECT_EQ(jrk, 0.0);
    EXPECT_EQ(step, kDt);
  }
}

TEST_F(IvajIpoTest, BrakeRequestCountIsRefusedAndChangesNothing) {
  FakeZoneManager mgr;
  mgr.addZone({1.0, 1.0, 4.0, 4.0, 40.0, 40.0});
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.0, 4.0));
  double step = kDt, way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  EXPECT_EQ(sut.executeIncr(step, way, vel, acc, jrk, COUNT), IVAJ_E_GENERAL);
  EXPECT_EQ(IpoIVAJTestAccess::currentZone(sut), nullptr);
  EXPECT_TRUE(m_trace.contains("External ivaj signal failed with value COUNT"));
  EXPECT_EQ(sut.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE), IVAJ_OK);
  EXPECT_GT(way, 0.0);
}

// Only COUNT is refused: any other request value is taken, and the braking
// level treats a value it does not know like the commanded limits.
TEST_F(IvajIpoTest, BrakeRequestBeyondCountIsTakenLikeTheCommandedLimits) {
  FakeZoneManager mgrA, mgrB;
  mgrA.addZone({1.0, 1.0, 4.0, 4.0, 40.0, 40.0});
  mgrB.addZone({1.0, 1.0, 4.0, 4.0, 40.0, 40.0});
  IpoIVAJ a, b;
  ASSERT_TRUE(ivaj_test::prepareCommand(a, mgrA, 1.0, 4.0));
  ASSERT_TRUE(ivaj_test::prepareCommand(b, mgrB, 1.0, 4.0));
  double stepA = kDt, wayA = 0.0, velA = 0.0, accA = 0.0, jrkA = 0.0;
  double stepB = kDt, wayB = 0.0, velB = 0.0, accB = 0.0, jrkB = 0.0;
  for (int i = 0; i < 100; ++i) {
    stepA = stepB = kDt;
    ASSERT_EQ(a.executeIncr(stepA, wayA, velA, accA, jrkA, DONT_BRAKE), IVAJ_OK);
    ASSERT_EQ(b.executeIncr(stepB, wayB, velB, accB, jrkB, DONT_BRAKE), IVAJ_OK);
  }
  for (int i = 0; i < 50; ++i) {
    stepA = stepB = kDt;
    ASSERT_EQ(a.executeIncr(stepA, wayA, velA, accA, jrkA, BRAKE_WITH_COMMANDED_LIMITS), IVAJ_OK) << i;
    ASSERT_EQ(b.executeIncr(stepB, wayB, velB, accB, jrkB, static_cast<IVAJBrakeLimit>(7)), IVAJ_OK) << i;
    EXPECT_EQ(wayB, wayA) << i;
    EXPECT_EQ(velB, velA) << i;
    EXPECT_EQ(accB, accA) << i;
  }
  EXPECT_FALSE(m_trace.contains("External ivaj signal failed"));
}

TEST_F(IvajIpoTest, CreateNewTakesZoneManagerCommandedVelocityActualValuesAndZone) {
  FakeZoneManager mgr;
  mgr.addZone({1.0, 1.0, 4.0, 4.0, 40.0, 40.0});
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.0, 4.0));
  double step = kDt, way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  for (int i = 0; i < 50; ++i) ASSERT_EQ(sut.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE), IVAJ_OK);
  std::unique_ptr<IIpo> made(sut.createNew());
  auto* copy = dynamic_cast<IpoIVAJ*>(made.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getActCmdVelocity(), sut.getActCmdVelocity());
  EXPECT_EQ(IpoIVAJTestAccess::currentZone(*copy), IpoIVAJTestAccess::currentZone(sut));
  EXPECT_EQ(IpoIVAJTestAccess::actual(*copy).pos, IpoIVAJTestAccess::actual(sut).pos);
  EXPECT_EQ(IpoIVAJTestAccess::actual(*copy).vel, IpoIVAJTestAccess::actual(sut).vel);
  EXPECT_EQ(IpoIVAJTestAccess::actual(*copy).acc, IpoIVAJTestAccess::actual(sut).acc);
  // The limits are not taken over; the copy is to be prepared.
  EXPECT_EQ(copy->getCmdMaxAcceleration(), 0.0);
  EXPECT_TRUE(IpoIVAJTestAccess::recalculation(*copy));
  // The zone manager is: a command of the same zones prepares.
  EXPECT_FALSE(ipoFailed(copy->calcPhaseEndCond()));
}

TEST_F(IvajIpoTest, TimeStepCrossingZoneEndsContinuesInTheNextZoneInTheSameCycle) {
  FakeZoneManager mgr;
  for (int i = 0; i < 20; ++i) mgr.addZone({0.01, 1.0, 4.0, 4.0, 40.0, 40.0});
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.0, 4.0));
  // Cycles of 50 ms pass several short zones each; so coarse a cycle may
  // need the emergency trajectory (up to ten times the jerk) near the end.
  const auto st = ivaj_test::runMotion(sut, mgr, 0.05, 1.0, 4.0, 10000, nullptr, 10.0);
  if (st.error != 0) {
    for (const auto& rec : m_trace.records()) std::printf("  trace: %s\n", rec.text.c_str());
  }
  ivaj_test::expectSound(st, 0.2, "short zones");
}

TEST_F(IvajIpoTest, TotalTimeFallsDuringTheMotionAndIsZeroAtTheEnd) {
  FakeZoneManager mgr;
  mgr.addZone({2.0, 1.0, 4.0, 4.0, 40.0, 40.0});
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.0, 4.0));
  EXPECT_GT(sut.getTotalTimeMin(), 0.0);
  double step = kDt, way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  MotionResult r = IVAJ_OK;
  double elapsed = 0.0;
  double worst = 0.0;
  for (int c = 0; c < 100000 && r != IVAJ_END_OF_CMD; ++c) {
    step = kDt;
    sut.setActCmdVelocity(1.0);
    sut.setCmdMaxAcceleration(4.0);
    r = sut.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE);
    ASSERT_FALSE(ipoFailed(r));
    elapsed += kDt - step;
    if (r == IVAJ_OK && c > 10) worst = std::max(worst, std::fabs(elapsed + sut.getTotalTime() - 2.35));
  }
  EXPECT_EQ(sut.getTotalTime(), 0.0);
  // The estimate plus the time spent stays close to the real duration.
  EXPECT_LT(worst, 0.05);
}

TEST_F(IvajStateTest, BrakeStateToTargetVelocityCruisesToTheZoneEndWithRaisedJerk) {
  common.setTargetVelocity(1.5);
  StateIVAJBrake sut(&common, &braking);
  braking.setBrakingDynamicData(0.0, DONT_BRAKE);
  EXPECT_EQ(sut.init(kDt, TrajectoryParam{0.1, 2.0, 0.0, 0.0}), SWITCH_STAY);
  const TrajectoryData* t = StateIVAJTestAccess::trajectory(sut);
  EXPECT_NEAR(t[3].velEnd, 1.5, 1e-12);
  EXPECT_DOUBLE_EQ(std::fabs(t[1].param), 1.5 * 40.0);
  EXPECT_EQ(t[4].type & PHASE_KIND_MASK, PHASE_VEL_CONST);
  EXPECT_NEAR(t[4].wayEnd, 1.0, 1e-12);
  EXPECT_NEAR(t[4].velStart, 1.5, 1e-12);
  EXPECT_TRUE(common.getTraceError());
  EXPECT_EQ(common.getActiveExecState(), TRAJT_BRAKE);
}

TEST_F(IvajStateTest, BrakeStateToTargetVelocityZeroHoldsStandstillAndResumesOnNewTarget) {
  common.setTargetVelocity(0.0);
  StateIVAJBrake sut(&common, &braking);
  EXPECT_EQ(sut.init(kDt, TrajectoryParam{0.1, 2.0, 0.0, 0.0}), SWITCH_STAY);
  const TrajectoryData* t = StateIVAJTestAccess::trajectory(sut);
  EXPECT_TRUE(StateIVAJTestAccess::holdsStandstill(sut));
  EXPECT_EQ(t[4].velStart, 0.0);
  EXPECT_EQ(t[4].dWay, 0.0);
  EXPECT_TRUE(std::isfinite(t[4].dT));
  EXPECT_LE(t[4].wayEnd, 1.0);
  // Runs into standstill and stays there.
  TrajectoryParam out;
  for (int i = 0; i < 2000; ++i) {
    double time = kDt;
    ASSERT_EQ(sut.checkPreInterpolation(time, 0.0, 4.0), SWITCH_STAY);
    ASSERT_EQ(sut.interpolate(time, out), IVAJ_TIME_USED);
  }
  EXPECT_NEAR(out.vel, 0.0, 1e-12);
  double time = kDt;
  EXPECT_EQ(sut.checkPreInterpolation(time, 1.0, 4.0), SWITCH_TO_FREE);
}

TEST_F(IvajStateTest, BrakeJerkEstimateIsBoundedForZeroDistanceAndZeroVelocity) {
  // Limit trajectory ending at standstill at the actual way: dist 0.
  zone.limitTrajectory.velEnd = 0.0;
  zone.limitTrajectory.param = 0.0;
  zone.limitTrajectory.wayEnd = 0.5;
  StateIVAJBrake sut(&common, &braking);
  common.setTargetVelocity(1.0);
  // Either an emergency trajectory or a clear refusal, never a flag.
  const SwitchResult r1 = sut.init(kDt, TrajectoryParam{0.5, 0.0, 0.0, 0.0});
  EXPECT_TRUE(r1 == SWITCH_STAY || r1 == SWITCH_ERROR);
  const SwitchResult r2 = sut.init(kDt, TrajectoryParam{0.5, 1.0, 2.0, 0.0});
  EXPECT_TRUE(r2 == SWITCH_STAY || r2 == SWITCH_ERROR);
}

TEST_F(IvajStateTest, BrakeJerkEstimateByDistanceVelocityAndAcceleration) {
  // Limit trajectory ending at standstill at way 0.5: the stop point.
  zone.limitTrajectory.velEnd = zone.limitTrajectory.accEnd = 0.0;
  zone.limitTrajectory.wayEnd = 0.5;
  const double j = zone.limits.jrkDecMax;  // 40
  struct Case {
    const char* why;
    TrajectoryParam actual;
    double expected;
  };
  const Case cases[] = {
      {"at the stop point", {0.5, 1.0, 0.0, 0.0}, 10.0 * j},
      {"at the stop point and standing", {0.5, 0.0, 0.0, 0.0}, 10.0 * j},
      {"standing short of it", {0.0, 0.0, 0.0, 0.0}, 1.5 * j},
      {"vel^3/dist^2 within the bounds", {0.0, 4.0, 0.0, 0.0}, 256.0},
      {"vel^3/dist^2 below the lower bound", {0.0, 2.0, 0.0, 0.0}, 1.5 * j},
      {"32 times while accelerating, bounded", {0.0, 2.0, 2.0, 0.0}, 10.0 * j},
      {"past the stop point by its distance", {1.0, 4.0, 0.0, 0.0}, 256.0},
  };
  for (const Case& c : cases) {
    double stopWay = 0.0;
    EXPECT_DOUBLE_EQ(StateIVAJBrake::emergencyJerk(common, c.actual, stopWay), c.expected) << c.why;
    EXPECT_DOUBLE_EQ(stopWay, 0.5) << c.why;
  }
}

TEST_F(IvajStateTest, ApproachDecisionRampRefusesWhenTheDecelerationCannotBeHeld) {
  double w = 0.0, T[2] = {0.0, 0.0};
  EXPECT_EQ(StateIVAJBrake::calcApproachDecisionRamp(0.01, -2.0, 0.0, 40.0, w, T), 0x00120009u);
  EXPECT_TRUE(std::isinf(w));
  EXPECT_EQ(StateIVAJBrake::calcApproachDecisionRamp(1.0, -2.0, 0.0, 40.0, w, T), IVAJ_OK);
  // Hold -2 for T[0], then take it back in 0.05 s: velocity 0 at the end.
  EXPECT_NEAR(1.0 - 2.0 * T[0] - 40.0 * T[1] * T[1] / 2.0, 0.0, 1e-12);
  // No deceleration to hold: nothing is held (the hold time would divide by
  // the deceleration 0).
  EXPECT_EQ(StateIVAJBrake::calcApproachDecisionRamp(1.0, 0.0, 0.0, 40.0, w, T), IVAJ_OK);
  EXPECT_EQ(T[0], 0.0);
  EXPECT_EQ(T[1], 0.0);
  EXPECT_EQ(w, 0.0);
}

TEST_F(IvajStateTest, LimitStateStartToleratesTinyNegativeOffsetOnly) {
  StateIVAJLimit sut(&common, &braking);
  EXPECT_EQ(sut.init(kDt, TrajectoryParam{0.0, 2.0, 0.0, 0.0}), SWITCH_STAY);
  EXPECT_EQ(StateIVAJTestAccess::timeInPhase(sut), 0.0);
  EXPECT_EQ(sut.init(kDt, TrajectoryParam{-5e-11, 2.0, 0.0, 0.0}), SWITCH_STAY);
  EXPECT_EQ(sut.init(kDt, TrajectoryParam{-2e-10, 2.0, 0.0, 0.0}), SWITCH_ERROR);
  EXPECT_TRUE(m_trace.contains("ERR_IVAJ_NEGATIVE_WAY"));
}

// A limit trajectory that rests (a cruise at velocity 0) has no time by
// way: the offset divided by its velocity would make the phase time NaN at
// its start (0/0) and infinite just after it. The state starts at the
// phase's beginning instead.
TEST_F(IvajStateTest, LimitStateOnARestingPhaseStartsAtItsBeginning) {
  zone.limitTrajectory.velStart = zone.limitTrajectory.velEnd = zone.limitTrajectory.param = 0.0;
  zone.limitTrajectory.dT = 0.0;
  for (const double pos : {0.0, 5e-11}) {
    StateIVAJLimit sut(&common, &braking);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(sut.init(kDt, TrajectoryParam{pos, 0.0, 0.0, 0.0}), SWITCH_STAY) << pos;
    EXPECT_EQ(StateIVAJTestAccess::timeInPhase(sut), 0.0) << pos;
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0) << pos;
  }
}

// Started where the limit trajectory (cruise at 2.0) does not meet the actual
// values, following it would make the velocity jump to 2.0 in one cycle:
// the state hands over instead, to free below the limit trajectory and to
// brake above it.
TEST_F(IvajStateTest, LimitStateStartedOffItsPhaseHandsOverInsteadOfJumping) {
  struct Case {
    const char* what;
    TrajectoryParam actual;
    SwitchResult expected;
  };
  const Case cases[] = {
      {"on the phase", {0.5, 2.0, 0.0, 0.0}, SWITCH_STAY},
      {"below the phase", {0.5, 1.0, 0.0, 0.0}, SWITCH_TO_FREE},
      {"below the phase, accelerating", {0.5, 1.9, 3.0, 0.0}, SWITCH_TO_FREE},
      {"above the phase", {0.5, 2.2, 0.0, 0.0}, SWITCH_TO_BRAKE},
  };
  for (const Case& c : cases) {
    StateIVAJLimit sut(&common, &braking);
    EXPECT_EQ(sut.init(kDt, c.actual), c.expected) << c.what;
    if (c.expected != SWITCH_STAY) continue;
    common.setTargetVelocity(2.0);
    double time = kDt;
    ASSERT_EQ(sut.checkPreInterpolation(time, 2.0, 4.0), SWITCH_STAY) << c.what;
    TrajectoryParam out;
    double rest = 0.0;
    sut.interpolate(rest, out);
    EXPECT_NEAR(out.vel, c.actual.vel, 1e-12) << c.what;
  }
}

// An intermediate ramp that would run past the zone end ends at it: the
// interpolator switches zones only where a state's trajectory ends on the
// zone end.
TEST_F(IvajStateTest, IntermediateRampPastTheZoneEndEndsOnIt) {
  // Cruise at 2.0 for 1 s from way 0: 2.0 of way in a zone that ends at 1.0.
  const double times[7] = {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0};
  TrajectoryData ramp[7];
  ASSERT_EQ(common.calcIntermediateRamp(false, 0.0, 2.0, 0.0, times, ramp), IVAJ_OK);
  ASSERT_NEAR(ramp[6].wayEnd, 2.0, 1e-12);
  common.setIntermediateRamp(ramp);
  common.setTargetVelocity(2.0);
  common.setTargetAcceleration(4.0);
  StateIVAJIntermediate sut(&common, &braking);
  ASSERT_EQ(sut.init(kDt, TrajectoryParam{0.0, 2.0, 0.0, 0.0}), SWITCH_STAY);
  double time = 0.7;
  ASSERT_EQ(sut.checkPreInterpolation(time, 2.0, 4.0), SWITCH_STAY);
  TrajectoryParam out;
  double rest = 0.0;
  EXPECT_EQ(sut.interpolate(rest, out), IVAJ_END_WITH_TIME_LEFT);
  EXPECT_NEAR(out.pos, zone.limits.wayEnd, 1e-12);
  EXPECT_NEAR(rest, 0.2, 1e-12);
}

TEST_F(IvajStateTest, LimitStateLeavesOnlyWhenTargetFallsBelowItsVelocity) {
  StateIVAJLimit sut(&common, &braking);
  ASSERT_EQ(sut.init(kDt, TrajectoryParam{0.2, 2.0, 0.0, 0.0}), SWITCH_STAY);
  EXPECT_FALSE(sut.checkTargetDynamic(1.9999999999));
  EXPECT_TRUE(sut.checkTargetDynamic(1.9));
  double time = kDt;
  EXPECT_EQ(sut.checkPreInterpolation(time, 1.9, 4.0), SWITCH_TO_FREE);
}

// A common object that has not been given its zone yet has no limit
// trajectory: the limit state's start answers the error result instead of
// reading through the missing phase, and the intermediate state sees no
// limit trajectory to switch to.
TEST_F(IvajStateTest, StatesWithoutAZoneReadNoLimitTrajectory) {
  IVAJCommon bare;
  BrakingLimit noBraking{&bare};
  ASSERT_EQ(bare.getLimitTrajectory(), nullptr);
  StateIVAJLimit limit(&bare, &noBraking);
  EXPECT_EQ(limit.init(kDt, TrajectoryParam{0.0, 2.0, 0.0, 0.0}), SWITCH_ERROR);
  StateIVAJIntermediate intermediate(&bare, &noBraking);
  EXPECT_FALSE(intermediate.checkSwitchToLimit());
  double time = kDt;
  EXPECT_EQ(intermediate.checkPreInterpolation(time, 1.0, 4.0), SWITCH_TO_FREE);
}

// The intermediate ramp no longer fits when the target velocity moved, or
// when the target acceleration moved while the ramp still builds up its
// acceleration (a rising jerk phase or a positive constant acceleration).
TEST_F(IvajStateTest, IntermediateRampKeepsAChangedAccelerationTargetOnlyOutsideItsBuildUp) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::uint32_t kind;
    double param;
    double storedAcc;
    double vT, aT;
    bool leaves;
  };
  const Case cases[] = {
      {"unchanged targets", PHASE_ACC_CONST, 4.0, 4.0, 2.0, 4.0, false},
      {"velocity within 1e-10", PHASE_VEL_CONST, 2.0, 4.0, 2.0 + 5e-11, 4.0, false},
      {"velocity moved", PHASE_VEL_CONST, 2.0, 4.0, 2.0 + 2e-10, 4.0, true},
      {"acceleration within 1e-10", PHASE_ACC_CONST, 4.0, 4.0, 2.0, 4.0 + 5e-11, false},
      {"acceleration moved during a cruise", PHASE_VEL_CONST, 2.0, 4.0, 2.0, 3.0, false},
      {"acceleration moved during a braking jerk phase", PHASE_JRK_CONST, -40.0, 4.0, 2.0, 3.0, false},
      {"acceleration moved during a rising jerk phase", PHASE_JRK_POS, 40.0, 4.0, 2.0, 3.0, true},
      {"acceleration moved during a positive acceleration", PHASE_ACC_CONST, 4.0, 4.0, 2.0, 3.0, true},
      {"acceleration moved during a deceleration", PHASE_ACC_CONST, -4.0, 4.0, 2.0, 3.0, false},
      {"no acceleration target stored, cruise", PHASE_VEL_CONST, 2.0, kNaN, 2.0, 4.0, false},
      {"no acceleration target stored, positive acceleration", PHASE_ACC_CONST, 4.0, kNaN, 2.0, 4.0, true},
  };
  for (const Case& c : cases) {
    TrajectoryData ramp[7]{};
    ramp[0].type = c.kind;
    ramp[0].param = c.param;
    common.setIntermediateRamp(ramp);
    common.setTargetVelocity(2.0);
    common.setTargetAcceleration(c.storedAcc);
    StateIVAJIntermediate sut(&common, &braking);
    ASSERT_EQ(sut.init(kDt, TrajectoryParam{0.0, 1.0, 0.0, 0.0}), SWITCH_STAY) << c.what;
    EXPECT_EQ(sut.checkTargetDynamic(c.vT, c.aT), c.leaves) << c.what;
  }
}

// A limit phase of another kind than cruise, constant acceleration and jerk
// cannot be started on: init traces the kind and the failure and answers 6.
TEST_F(IvajStateTest, LimitStateOnAPhaseOfUnknownKindIsRefusedWithItsTraces) {
  zone.limitTrajectory.type = 3;
  StateIVAJLimit sut(&common, &braking);
  EXPECT_EQ(sut.init(kDt, TrajectoryParam{0.5, 2.0, 0.0, 0.0}), SWITCH_ERROR);
  EXPECT_TRUE(m_trace.contains("Unknown ramp type 0x3 at cmdTick "));
  EXPECT_TRUE(m_trace.contains("Error 0xf0120303 at cmdTick "));
  EXPECT_TRUE(m_trace.contains("dWay=5.000000000e-01"));
}

// A rising jerk phase whose jerk is 0 has no time at which its acceleration
// passes 0: the target check takes it as not above the target instead of
// dividing by the jerk (the fixture fails on any raised flag).
TEST_F(IvajStateTest, LimitStateOnARisingJerkPhaseWithoutJerkDoesNotDivide) {
  StateIVAJLimit sut(&common, &braking);
  ASSERT_EQ(sut.init(kDt, TrajectoryParam{0.2, 2.0, 0.0, 0.0}), SWITCH_STAY);
  TrajectoryData& phase = StateIVAJTestAccess::limitPhase(sut);
  phase.type = PHASE_JRK_POS;
  phase.param = 0.0;
  phase.velStart = phase.velEnd = 2.0;
  for (const double accStart : {-1.0, 0.0}) {
    phase.accStart = accStart;
    EXPECT_FALSE(sut.checkTargetDynamic(1.0)) << accStart;
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0) << accStart;
  }
  // With a jerk the apex velocity decides: from 2.0 at -1 with jerk 40 the
  // acceleration passes 0 after 0.025 s at 2.0 - 0.0125.
  phase.param = 40.0;
  phase.accStart = -1.0;
  EXPECT_TRUE(sut.checkTargetDynamic(1.98));
  EXPECT_FALSE(sut.checkTargetDynamic(1.99));
}

TEST_F(IvajStateTest, IntermediateStateBeforeInitAsksToLeave) {
  StateIVAJIntermediate sut(&common, &braking);
  double time = kDt;
  const SwitchResult r = sut.checkPreInterpolation(time, 1.0, 4.0);
  EXPECT_TRUE(r == SWITCH_TO_FREE || r == SWITCH_TO_LIMIT);
}

// A jerk limit of 0 stands for an unlimited jerk: the overshoot factor is
// taken as unbounded instead of dividing by it.
TEST_F(IvajStateTest, FreeStateOvershootWithAJerkOfZeroRaisesNoFlag) {
  struct Row {
    double vel, acc, jrkAcc, jrkBraking;
    MotionResult result;
  };
  const Row rows[] = {{0.5, 1.0, 0.0, 40.0, 0x0012000Au}, {0.5, -1.0, 40.0, 0.0, 0x00120009u}};
  for (const Row& r : rows) {
    std::feclearexcept(FE_ALL_EXCEPT);
    double f = 0.0;
    EXPECT_EQ(StateIVAJFree::checkOvershoot(r.vel, r.acc, 1.0, r.jrkAcc, r.jrkBraking, f), r.result) << r.acc;
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0) << r.acc;
    EXPECT_TRUE(std::isinf(f)) << r.acc;
  }
}

TEST_F(IvajStateTest, FreeStateOvershootFactorsAndRefusals) {
  double f = 0.0;
  EXPECT_EQ(StateIVAJFree::checkOvershoot(1.0, 2.0, 1.0, 40.0, 40.0, f), 0x0012000Au);
  EXPECT_TRUE(std::isinf(f));
  EXPECT_EQ(StateIVAJFree::checkOvershoot(0.0, -2.0, 1.0, 40.0, 40.0, f), 0x00120009u);
  EXPECT_TRUE(std::isinf(f));
  EXPECT_EQ(StateIVAJFree::checkOvershoot(0.5, 0.0, 1.0, 40.0, 40.0, f), IVAJ_OK);
  EXPECT_EQ(f, 1.0);
  // A start at rest with deceleration: the free ramp cannot be built.
  StateIVAJFree sut(&common, &braking);
  common.setTargetVelocity(1.0);
  common.setTargetAcceleration(4.0);
  EXPECT_EQ(sut.initializeTrajectory(TrajectoryParam{0.1, 0.0, -1.0, 0.0}, zone.limits, 1.0, 4.0, 2.0),
            IVAJ_E_STEP);
  EXPECT_TRUE(m_trace.contains("jrkFactor eqal DBL_INF"));
}

TEST_F(IvajStateTest, FreeRampEndingAtStandstillHoldsAndIsCutAtTheZoneEnd) {
  StateIVAJFree sut(&common, &braking);
  EXPECT_EQ(sut.initializeTrajectory(TrajectoryParam{0.1, 0.5, 0.0, 0.0}, zone.limits, 0.0, 4.0, 2.0),
            IVAJ_SIMPLE_BRAKE_NO_FIT);
  EXPECT_EQ(StateIVAJTestAccess::rampData(sut)[4].dT, 1e9);
  EXPECT_EQ(StateIVAJTestAccess::rampData(sut)[4].velEnd, 0.0);
}

TEST_F(IvajStateTest, FindPhaseEndIsecIgnoresVerticalSegments) {
  VATuple isec;
  EXPECT_FALSE(StateIVAJFree::findPhaseEndIsec({1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}, {2.0, 0.0}, isec));
  EXPECT_TRUE(StateIVAJFree::findPhaseEndIsec({0.0, 0.0}, {2.0, 1.0}, {0.0, 1.0}, {2.0, 0.0}, isec));
  EXPECT_NEAR(isec.vel, 1.0, 1e-12);
  EXPECT_NEAR(isec.acc, 0.5, 1e-12);
}

TEST_F(IvajStateTest, DecApproachRampWithoutDecelerationEndsAtTheMinimumVelocity) {
  zone.additional.locVelMin = 0.5;
  double T3[3];
  bool jerkUp = true;
  ASSERT_EQ(common.calcDecApproachRamp(2.0, 0.0, 4.0, 40.0, 2.0, T3, jerkUp), IVAJ_OK);
  EXPECT_FALSE(jerkUp);
  // Velocity lost over the three phases equals 1.5.
  const double dv = 40.0 * T3[0] * T3[0] / 2.0 + 40.0 * T3[0] * T3[1] + 40.0 * T3[2] * T3[2] / 2.0;
  EXPECT_NEAR(dv, 1.5, 1e-9);
  EXPECT_EQ(common.calcDecApproachRamp(0.0, 0.0, 4.0, 40.0, 2.0, T3, jerkUp), IVAJ_E_PARAM);
}

// A braking jerk of zero divides every coefficient of the ramp's equation,
// one that is no finite number makes them NaN: the ramp is refused with its
// times left at -1, no flag raised (fixture).
TEST_F(IvajStateTest, DecApproachRampWithoutJerkIsRefused) {
  zone.additional.locVelMin = 0.5;
  for (const double J : {0.0, -0.0, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    for (const double A : {0.0, -1.0}) {
      double T3[3] = {7.0, 7.0, 7.0};
      bool jerkUp = true;
      EXPECT_EQ(common.calcDecApproachRamp(2.0, A, 4.0, J, 2.0, T3, jerkUp), IVAJ_E_PARAM) << J << " " << A;
      EXPECT_FALSE(jerkUp);
      for (double t : T3) EXPECT_EQ(t, -1.0) << J << " " << A;
    }
  }
  EXPECT_TRUE(m_trace.records().empty());
}

// A negative braking jerk is no parameter the ramp refuses by itself: it
// runs the ramp's steps, whose times then come out negative (refused as
// such) or whose equation has no root (traced as such).
TEST_F(IvajStateTest, DecApproachRampWithANegativeJerkFailsInItsSteps) {
  struct Case {
    double locVelMin, V, A, W;
    MotionResult result;
    const char* text;  // null: no trace
  };
  const Case cases[] = {
      {0.5, 2.0, 0.0, 2.0, IVAJ_E_DEC_APPROACH, nullptr},
      {0.5, 2.0, -1.0, 2.0, IVAJ_E_DEC_APPROACH, nullptr},
      {0.0, 0.1, -0.5, 0.010985, IVAJ_E_NO_QUAD_ROOT,
       "Error no rootNmb from solve2DegreePolyAnalytical(), ERR_NO_QUAD_ROOT_SOLUTION: cmdTick = 0, stateTick = 0"},
  };
  for (const Case& c : cases) {
    zone.additional.locVelMin = c.locVelMin;
    m_trace.clear();
    double T3[3];
    bool jerkUp = false;
    EXPECT_EQ(common.calcDecApproachRamp(c.V, c.A, 4.0, -40.0, c.W, T3, jerkUp), c.result) << c.V << " " << c.A;
    const auto records = m_trace.records();
    if (c.text == nullptr) {
      EXPECT_TRUE(records.empty()) << c.V << " " << c.A;
    } else {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].type, motion::core::math::MathTraceType::MESSAGE);
      EXPECT_EQ(records[0].text, c.text);
    }
  }
}

// A strong deceleration at a low velocity: the solved last jerk time leaves
// an earlier phase a negative duration, which the interpolation passes over:
// the axis would run backwards. The ramp is refused instead.
TEST_F(IvajStateTest, DecApproachRampWithANegativePhaseTimeIsRefused) {
  const double V = 0.1, A = -3.9, J = 40.0;
  const double ways[] = {0.0075937500000000015, 0.017085937500000002, 0.057665039062500006};
  for (double W : ways) {
    // The times the quadratic gives (no local minimum: end velocity 0).
    const double t1 = -A / J, t2 = -V / A - t1 / 2.0;
    const double v1 = J * t1 * t1 / 2.0, a1 = J * t1;
    const double R = W - (J * t1 * t1 * t1 / 6.0 + v1 * t2 + a1 * t2 * t2 / 2.0);
    const bool firstCase = R >= 0.0;
    double t = 0.0;
    ASSERT_TRUE(IVAJApproach::solveApproachQuadratic(firstCase, A, J, V, 0.0, W, t)) << W;
    const double first = firstCase ? -A / J - t : t + A / J;
    const double second = firstCase ? (2.0 * J * V - A * A) / (2.0 * J * J * t)
                                    : (2.0 * J * V + A * A) / (2.0 * J * J * t) - t;
    EXPECT_LT(std::min(first, second), -1e-10) << W;
    // Taken as they are, the ramp is run with a phase of negative duration:
    // the interpolation passes it over, the acceleration jumps and the
    // velocity turns negative.
    const double times[3] = {first, second, t};
    static constexpr GeneralPhaseType kinds[3] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
    const double jerks[3] = {firstCase ? J : -J, 0.0, J};
    TrajectoryData ramp[3];
    MathVAJTrajectory::fillTrajectoryData(3, kinds, times, jerks, TrajectoryParam{0.0, V, A, 0.0}, ramp);
    double minVel = V, backwards = 0.0, lastPos = 0.0;
    for (int k = 1; k <= 2000; ++k) {
      std::uint32_t index = 0;
      double time = 1e-4 * k, rest = 0.0;
      TrajectoryParam out{};
      (void)common.interpolateTrajectory(ramp, 3, index, time, rest, out);
      minVel = std::min(minVel, out.vel);
      backwards = std::max(backwards, lastPos - out.pos);
      lastPos = out.pos;
    }
    // The axis runs backwards.
    EXPECT_LT(minVel, -1e-3) << W;
    EXPECT_GT(backwards, 1e-6) << W;
    double T3[3];
    bool jerkUp = false;
    EXPECT_EQ(common.calcDecApproachRamp(V, A, 4.0, J, W, T3, jerkUp), IVAJ_E_DEC_APPROACH) << W;
  }
}

// The way to the minimum is exactly that of taking the deceleration back
// and holding it, but the velocity is gone before the deceleration is: the
// hold lasts a negative time. Run as it is, the ramp starts with a jump of
// acceleration and velocity; it is refused like a solved ramp with a
// negative time.
TEST_F(IvajStateTest, DecApproachRampThatTakesTheDecelerationBackTooLateIsRefused) {
  const double V = 0.1, A = -3.9, J = 40.0;
  const double t1 = -A / J, t2 = -V / A - t1 / 2.0;
  ASSERT_LT(t2, -1e-10);
  const double s1 = J * t1 * t1 * t1 / 6.0, v1 = J * t1 * t1 / 2.0, a1 = J * t1;
  const double W = s1 + v1 * t2 + a1 * t2 * t2 / 2.0;
  ASSERT_GT(W, 0.0);
  const double times[3] = {0.0, t2, t1};
  static constexpr GeneralPhaseType kinds[3] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double jerks[3] = {-J, 0.0, J};
  TrajectoryData ramp[3];
  MathVAJTrajectory::fillTrajectoryData(3, kinds, times, jerks, TrajectoryParam{0.0, V, A, 0.0}, ramp);
  std::uint32_t index = 0;
  double time = 1e-4, rest = 0.0;
  TrajectoryParam out{};
  (void)common.interpolateTrajectory(ramp, 3, index, time, rest, out);
  // 0.1 ms into the ramp: the jerk allows 0.004 m/s^2, yet the deceleration
  // has dropped by more than 0.9 and the braking axis is faster.
  EXPECT_GT(out.acc - A, 0.9);
  EXPECT_GT(out.vel, V + 0.01);
  double T3[3];
  bool jerkUp = true;
  EXPECT_EQ(common.calcDecApproachRamp(V, A, 4.0, J, W, T3, jerkUp), IVAJ_E_DEC_APPROACH);
  EXPECT_FALSE(jerkUp);
  EXPECT_TRUE(m_trace.records().empty());
}

// What a log reader sees of a ramp that cannot be built: a message of the
// ramp with the command's and the state's tick, per failure and per case of
// the last jerk phase's equation (first: decelerating with way to spare).
TEST_F(IvajStateTest, DecApproachRampFailuresAreTracedAsMessages) {
  for (int i = 0; i < 3; ++i) common.incrementTick(IVAJ_TICK_CMD);
  common.incrementTick(IVAJ_TICK_STATE);
  struct Case {
    double locVelMin, V, A, W;
    MotionResult result;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0, 1.0, IVAJ_E_PARAM,
       "ERR_INVALID_PARAM: Velocity velStart=0.000000e+00 velocity lower STD_IPO_EPS, cmdTick = 3, stateTick = 1"},
      // Just past the way at which the equation still has a root.
      {0.0, 0.44999999999999996, -6.0, 0.030000000000000311, IVAJ_E_NO_QUAD_ROOT,
       "Error no rootNmb from solve2DegreePolyAnalytical(), ERR_NO_QUAD_ROOT_SOLUTION: cmdTick = 3, stateTick = 1"},
      {0.0, 0.05, 1.0, -0.5, IVAJ_E_NO_QUAD_ROOT,
       "ERR_NO_QUAD_ROOT_SOLUTION: no rootNmb from solve2DegreePolyAnalytical(), cmdTick = 3, stateTick = 1"},
      {0.0, 0.05, -2.0, 0.01, IVAJ_E_STEP,
       "Error rootNmb lower STD_IPO_EPS from solve2DegreePolyAnalytical(), ERR_MATH_ERR: cmdTick = 3, stateTick = 1"},
      {0.5, 0.05, -6.0, -0.5, IVAJ_E_STEP,
       "ERR_MATH_ERR: rootNmb lower STD_IPO_EPS from solve2DegreePolyAnalytical(), cmdTick = 3, stateTick = 1"},
  };
  for (const Case& c : cases) {
    zone.additional.locVelMin = c.locVelMin;
    m_trace.clear();
    double T3[3];
    bool jerkUp = true;
    EXPECT_EQ(common.calcDecApproachRamp(c.V, c.A, 4.0, 40.0, c.W, T3, jerkUp), c.result) << c.text;
    const auto records = m_trace.records();
    ASSERT_EQ(records.size(), 1u) << c.text;
    EXPECT_EQ(records[0].type, motion::core::math::MathTraceType::MESSAGE) << c.text;
    EXPECT_EQ(records[0].text, c.text);
    EXPECT_EQ(records[0].func, "calcDecApproachRamp") << c.text;
  }
}

TEST_F(IvajStateTest, TotalTimeAtStandstillAtTheEndIsZero) {
  IVAJTotalTime sut(&common);
  common.setTargetVelocity(0.0);
  common.setActiveExecState(TRAJT_FREE);
  const TrajectoryParam atEnd{1.0, 0.0, 0.0, 0.0};
  sut.calcTotalTimeToTargetDistance(&atEnd);
  EXPECT_EQ(sut.getTotalTime(), 0.0);
}

// A cruise short by less than the tolerance counts as no cruise: divided by
// a velocity just above 1e-10 it would make the estimate negative.
TEST_F(IvajStateTest, TotalTimeCountsNoNegativeCruise) {
  IVAJTotalTime sut(&common);
  const double v = 2e-10;
  common.setTargetVelocity(v);
  common.setActiveExecState(TRAJT_FREE);
  // The brake way from v, then the position 0.9e-10 short of it.
  double T[4] = {0.0, 0.0, 0.0, 0.0};
  ASSERT_FALSE(ipoFailed(MathVAJTrajectory::calcPhaseTimesToStandstill(v, 0.0, zone.limits.decMax,
                                                                      zone.limits.jrkAccMax, zone.limits.jrkDecMax, T)));
  static constexpr GeneralPhaseType kinds[4] = {PHASE_JRK_CONST, PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double jerks[4] = {-zone.limits.jrkAccMax, -zone.limits.jrkDecMax, 0.0, zone.limits.jrkDecMax};
  TrajectoryData down[4];
  MathVAJTrajectory::fillTrajectoryData(4, kinds, T, jerks, TrajectoryParam{0.0, v, 0.0, 0.0}, down);
  const double brakeWay = down[0].dWay + down[1].dWay + down[2].dWay + down[3].dWay;
  const double brakeTime = T[0] + T[1] + T[2] + T[3];
  const TrajectoryParam actual{zone.limits.wayEnd - brakeWay + 0.9e-10, v, 0.0, 0.0};
  sut.calcTotalTimeToTargetDistance(&actual);
  // The cruise the way leaves, divided by the velocity: about -0.45 s.
  const double cruiseTime = (zone.limits.wayEnd - actual.pos - brakeWay) / v;
  EXPECT_LT(cruiseTime + brakeTime, 0.0);
  EXPECT_NEAR(sut.getTotalTime(), brakeTime, 1e-12);
}

TEST_F(IvajStateTest, TotalTimeWithPlentyOfWayIsRampCruiseAndBrake) {
  zone.limits.wayEnd = zone.limits.dWay = 10.0;
  IVAJTotalTime sut(&common);
  common.setTargetVelocity(1.0);
  common.setActiveExecState(TRAJT_FREE);
  const TrajectoryParam start{0.0, 0.0, 0.0, 0.0};
  sut.calcTotalTimeToTargetDistance(&start);
  // Ramp 0.35 s over 0.175, brake likewise; cruise 9.65 at 1.0.
  EXPECT_NEAR(sut.getTotalTime(), 0.35 + 9.65 + 0.35, 1e-9);
  // A way too short for ramp and brake uses the symmetrical profile.
  zone.limits.wayEnd = zone.limits.dWay = 0.1;
  sut.calcTotalTimeToTargetDistance(&start);
  EXPECT_GT(sut.getTotalTime(), 0.0);
  EXPECT_LT(sut.getTotalTime(), 0.7);
}

TEST_F(IvajIpoTest, MoreThanTenZoneSwitchesInOneCycleAreReportedButNoError) {
  FakeZoneManager mgr;
  for (int i = 0; i < 200; ++i) mgr.addZone({0.001, 1.0, 4.0, 4.0, 40.0, 40.0});
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.0, 4.0));
  // 100 ms cycles over 1 mm zones.
  const auto st = ivaj_test::runMotion(sut, mgr, 0.1, 1.0, 4.0, 10000, nullptr, 10.0);
  EXPECT_EQ(st.error, 0u) << std::hex << st.error;
  EXPECT_TRUE(st.ended);
  EXPECT_NEAR(st.endWay, 0.2, 1e-9);
  EXPECT_TRUE(m_trace.contains("zone switches in an ipo cycle"));
}

// The approach from the actual values onto the next local minimum (0.5 m/s,
// 1.5 m past the zone's end): an acceleration is first taken back with
// -jrkAccMax; the simple ramp (cruise, then brake) is tried only when not
// decelerating already, otherwise the ramp starts braking at once.
TEST_F(IvajStateTest, DecApproachTakesBackAnAccelerationAndCruisesOnlyWhenNotDecelerating) {
  zone.additional.wayToLocVelMin = 1.5;
  zone.additional.locVelMin = 0.5;
  zone.additional.wayTillLimChange = 2.5;  // no change of limits before the minimum
  struct Case {
    double acc, takeBackTime;
    bool cruises;
  };
  const Case cases[] = {{0.0, 0.0, true}, {0.5, 0.5 / 40.0, true}, {-0.5, 0.0, false}, {-1.0, 0.0, false}};
  for (const Case& c : cases) {
    TrajectoryData out[7];
    ASSERT_EQ(common.decApproach(1.0, c.acc, 0.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, out), IVAJ_OK) << c.acc;
    EXPECT_DOUBLE_EQ(out[2].dT, c.takeBackTime) << c.acc;
    if (c.takeBackTime > 0.0) {
      EXPECT_EQ(out[2].param, -40.0) << c.acc;
      EXPECT_NEAR(out[2].accEnd, 0.0, 1e-12) << c.acc;
    }
    EXPECT_EQ(out[3].dT > 0.0, c.cruises) << c.acc;
    // Cut at the zone's end.
    EXPECT_NEAR(out[6].wayEnd, 1.0, 1e-10) << c.acc;
  }
  TrajectoryData out[7];
  EXPECT_EQ(common.decApproach(0.0, 0.0, 0.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, out), IVAJ_E_PARAM);
  EXPECT_EQ(common.decApproach(1.0, 0.0, 1.5, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, out), IVAJ_E_GENERAL);
  // 7 cm to lose 0.5 m/s: neither the simple ramp (about 17 cm) nor the
  // general one fits, which the approach answers as its own failure.
  zone.additional.wayToLocVelMin = 0.02;
  EXPECT_EQ(common.decApproach(1.0, 0.0, 0.95, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, out), IVAJ_E_DEC_APPROACH);
}

TEST_F(IvajStateTest, SimpleBrakeRampToTheMinimumVelocity) {
  double T[4] = {-1.0, -1.0, -1.0, -1.0};
  // No velocity to lose: a pure cruise over the whole way.
  ASSERT_EQ(common.trySimpleBrakeRampToVelEnd(1.0, 1.0, 1.5, 1.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, false, T),
            IVAJ_OK);
  EXPECT_DOUBLE_EQ(T[0], 1.5);
  EXPECT_EQ(T[1] + T[2] + T[3], 0.0);
  // Braking from 1 to 0.5 takes about 0.1 m: it does not fit into 1 cm.
  EXPECT_EQ(common.trySimpleBrakeRampToVelEnd(1.0, 0.5, 0.01, 1.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, false, T),
            IVAJ_SIMPLE_BRAKE_NO_FIT);
  EXPECT_EQ(common.trySimpleBrakeRampToVelEnd(0.5, 1.0, 1.5, 1.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, false, T),
            IVAJ_E_PARAM);
  EXPECT_EQ(common.trySimpleBrakeRampToVelEnd(0.0, 0.0, 1.5, 1.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, false, T),
            IVAJ_E_PARAM);
}

// With limits changing before the minimum, the simple ramp must leave the
// zone in a state its phase end conditions admit: the state at the zone's
// end is found in the cruise, in one of the three brake phases or after
// them. Conditions placed 1e-7 either side of that state pin it down.
TEST_F(IvajStateTest, SimpleBrakeRampChecksTheStateAtTheZoneEnd) {
  const double vS = 1.0, vE = 0.5, dec = 4.0, J = 40.0, wayInZone = 1.0;
  double T[4] = {0.0, 0.0, 0.0, 0.0};
  ASSERT_EQ(common.trySimpleBrakeRampToVelEnd(vS, vE, 10.0, wayInZone, dec, J, LOWER_PH_END_ID_COMMANDED, false, T),
            IVAJ_OK);
  // The three brake phases from (vS, 0) and their ways.
  static constexpr GeneralPhaseType kinds[3] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double jerks[3] = {-J, 0.0, J};
  TrajectoryData brake[3];
  MathVAJTrajectory::fillTrajectoryData(3, kinds, &T[1], jerks, TrajectoryParam{0.0, vS, 0.0, 0.0}, brake);
  ASSERT_GT(brake[1].dT, 0.0);
  ASSERT_NEAR(brake[2].velEnd, vE, 1e-12);
  const double sA = brake[0].dWay, sB = brake[1].dWay, sC = brake[2].dWay;
  // The state at a way into the brake, by bisection of its time.
  const auto stateAt = [&](double s, double& v, double& a) {
    double lo = 0.0, hi = T[1] + T[2] + T[3];
    TrajectoryParam p{};
    for (int k = 0; k < 200; ++k) {
      const double mid = (lo + hi) / 2.0;
      std::uint32_t index = 0;
      double time = mid, rest = 0.0;
      (void)common.interpolateTrajectory(brake, 3, index, time, rest, p);
      (p.pos < s ? lo : hi) = mid;
    }
    v = p.vel;
    a = p.acc;
  };
  struct Case {
    const char* where;
    double sCruise;  // the zone's end lies wayInZone - sCruise into the brake
  };
  const Case cases[] = {
      {"cruise", 1.2},
      {"first jerk phase", wayInZone - sA / 2.0},
      {"constant deceleration", wayInZone - sA - sB / 2.0},
      {"last jerk phase", wayInZone - sA - sB - sC / 2.0},
      {"after the brake", wayInZone - sA - sB - sC - 0.05},
  };
  zone.phaseEndCond.lowerIpoData[0] = {PhaseEnd{0.0, 0.0, 0}, PhaseEnd{0.01, -100.0, 0}};
  for (const Case& c : cases) {
    double v = vS, a = 0.0;
    const double into = wayInZone - c.sCruise;
    if (into >= sA + sB + sC) {
      v = vE;
    } else if (into > 0.0) {
      stateAt(into, v, a);
    }
    const double wayToMin = c.sCruise + sA + sB + sC;
    // Above the upper condition: by 1 % at a deceleration, not at all at 0.
    const double vUpAt = a == 0.0 ? v : v / 1.01;
    struct Check {
      double vUp, accMin;
      MotionResult result;
    };
    const Check checks[] = {
        {vUpAt + 1e-7, a - 1e-7, IVAJ_OK},
        {vUpAt - 1e-7, a - 1e-7, IVAJ_SIMPLE_BRAKE_NO_FIT},
        {vUpAt + 1e-7, a + 1e-7, IVAJ_SIMPLE_BRAKE_NO_FIT},
    };
    for (const Check& k : checks) {
      zone.phaseEndCond.upperIpoData = {PhaseEnd{k.vUp, 100.0, 0}, PhaseEnd{k.vUp, -100.0, 0}};
      zone.phaseEndCond.phaseEnds[3] = PhaseEnd{0.01, k.accMin, 0};
      double times[4] = {0.0, 0.0, 0.0, 0.0};
      EXPECT_EQ(common.trySimpleBrakeRampToVelEnd(vS, vE, wayToMin, wayInZone, dec, J, LOWER_PH_END_ID_COMMANDED,
                                                  true, times),
                k.result)
          << c.where << " v " << v << " a " << a << " vUp " << k.vUp << " accMin " << k.accMin;
      EXPECT_NEAR(times[0], c.sCruise / vS, 1e-12) << c.where;
      // Without the check the same ramp is taken whatever the conditions.
      EXPECT_EQ(common.trySimpleBrakeRampToVelEnd(vS, vE, wayToMin, wayInZone, dec, J, LOWER_PH_END_ID_COMMANDED,
                                                  false, times),
                IVAJ_OK)
          << c.where;
    }
  }
}

// Taking the deceleration back to 0 and holding it is exactly the way to
// the minimum: {0, t2, t1} without solving.
TEST_F(IvajStateTest, DecApproachRampThatFitsByTakingBackTheDeceleration) {
  const double V = 1.0, A = -1.0, J = 40.0;
  const double t1 = -A / J, t2 = -V / A - t1 / 2.0;
  const double s1 = J * t1 * t1 * t1 / 6.0, v1 = J * t1 * t1 / 2.0, a1 = J * t1;
  const double W = s1 + v1 * t2 + a1 * t2 * t2 / 2.0;
  double T3[3];
  bool jerkUp = true;
  ASSERT_EQ(common.calcDecApproachRamp(V, A, 4.0, J, W, T3, jerkUp), IVAJ_OK);
  EXPECT_FALSE(jerkUp);
  EXPECT_EQ(T3[0], 0.0);
  EXPECT_DOUBLE_EQ(T3[1], t2);
  EXPECT_DOUBLE_EQ(T3[2], t1);
  EXPECT_TRUE(m_trace.records().empty());
}

// Decelerating already, with exactly the way the brake ramp to the
// minimum's velocity needs: that ramp's three braking times.
TEST_F(IvajStateTest, DecApproachRampTakesTheBrakeRampWhenItFitsExactly) {
  zone.additional.locVelMin = 0.5;
  const double V = 1.0, A = -1.0, J = 40.0;
  double T[4] = {0.0, 0.0, 0.0, 0.0};
  bool up = true;
  ASSERT_EQ(MathVAJTrajectory::calcPhaseTimesToTargetVelocity(V, A, 0.5, 4.0, 4.0, J, J, T, up), IVAJ_OK);
  ASSERT_FALSE(up);
  ASSERT_EQ(T[0], 0.0);
  static constexpr GeneralPhaseType kinds[3] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double jerks[3] = {-J, 0.0, J};
  TrajectoryData ramp[3];
  MathVAJTrajectory::fillTrajectoryData(3, kinds, &T[1], jerks, TrajectoryParam{0.0, V, A, 0.0}, ramp);
  ASSERT_NEAR(ramp[2].velEnd, 0.5, 1e-12);
  const double W = ramp[2].wayEnd;
  double T3[3];
  bool jerkUp = true;
  ASSERT_EQ(common.calcDecApproachRamp(V, A, 4.0, J, W, T3, jerkUp), IVAJ_OK);
  EXPECT_FALSE(jerkUp);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(T3[i], T[i + 1]) << i;
  // A millimetre more is no exact fit: the ramp is solved for it.
  ASSERT_EQ(common.calcDecApproachRamp(V, A, 4.0, J, W + 1e-3, T3, jerkUp), IVAJ_OK);
  EXPECT_NE(T3[2], T[3]);
}

// Against the zone's phase end conditions: a velocity at most 2 m/s between
// -4 and 4 m/s^2 above, a line from (0, 0) to (0.5, -4) below, and -4 m/s^2
// the deceleration of the commanded limits.
TEST_F(IvajStateTest, PhaseBoundariesAcceptOnePercentAboveOnlyWhileAccelerating) {
  zone.phaseEndCond.phaseEnds[3] = PhaseEnd{0.5, -4.0, 0};
  zone.phaseEndCond.upperIpoData = {PhaseEnd{2.0, 4.0, 0}, PhaseEnd{2.0, -4.0, 0}};
  zone.phaseEndCond.lowerIpoData[0] = {PhaseEnd{0.0, 0.0, 0}, PhaseEnd{0.5, -4.0, 0}};
  struct Case {
    double vel, acc;
    std::int32_t result;
  };
  const Case cases[] = {
      {2.0, 0.0, 0},     {2.0 + 2e-10, 0.0, 11}, {2.019, -1.0, 0}, {2.021, -1.0, 11}, {2.019, 1.0, 0},
      {1.0, -4.5, 12},   {1.0, 5.0, 11},         {0.3, -2.0, 0},   {0.2, -2.0, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common.checkPhaseBoundaries(c.vel, c.acc, 1.01, LOWER_PH_END_ID_COMMANDED), c.result)
        << c.vel << " " << c.acc;
  }
  // Without the factor, none above the upper condition.
  EXPECT_EQ(common.checkPhaseBoundaries(2.019, -1.0, 1.0, LOWER_PH_END_ID_COMMANDED), 11);
  // An unknown id reads the commanded limits' condition and lower list.
  EXPECT_EQ(common.checkPhaseBoundaries(0.2, -2.0, 1.01, static_cast<LowerPhaseEndCondID>(9)), 12);
  EXPECT_EQ(common.checkPhaseBoundaries(0.3, -2.0, 1.01, static_cast<LowerPhaseEndCondID>(9)), 0);
  // Without the zone's conditions nothing is inside.
  common.initZoneInterfaces(&zone.limits, &zone.limitTrajectory, nullptr, CONN_LT_ABOVE_NEXT, &zone.additional);
  EXPECT_EQ(common.checkPhaseBoundaries(1.0, 0.0, 1.01, LOWER_PH_END_ID_COMMANDED), 11);
}

// Each kind of braking limits reads its own condition (4, 5 or 6) and its
// own lower list.
TEST_F(IvajStateTest, PhaseBoundariesReadTheConditionAndLowerListOfTheirId) {
  zone.phaseEndCond.upperIpoData = {PhaseEnd{2.0, 4.0, 0}, PhaseEnd{2.0, -10.0, 0}};
  const double decs[3] = {4.0, 6.0, 8.0};
  for (int k = 0; k < 3; ++k) {
    zone.phaseEndCond.phaseEnds[3 + k] = PhaseEnd{0.5, -decs[k], 0};
    zone.phaseEndCond.lowerIpoData[k] = {PhaseEnd{0.0, 0.0, 0}, PhaseEnd{0.5, -decs[k], 0}};
  }
  struct Case {
    LowerPhaseEndCondID id;
    double vel, acc;
    std::int32_t result;
  };
  // At -3 m/s^2 the lower lists give 0.375, 0.25 and 0.1875 m/s.
  const Case cases[] = {
      {LOWER_PH_END_ID_COMMANDED, 1.0, -5.0, 12}, {LOWER_PH_END_ID_REDUCED, 1.0, -5.0, 0},
      {LOWER_PH_END_ID_REDUCED, 1.0, -7.0, 12},   {LOWER_PH_END_ID_CFG, 1.0, -7.0, 0},
      {LOWER_PH_END_ID_COMMANDED, 0.3, -3.0, 12}, {LOWER_PH_END_ID_REDUCED, 0.3, -3.0, 0},
      {LOWER_PH_END_ID_REDUCED, 0.2, -3.0, 12},   {LOWER_PH_END_ID_CFG, 0.2, -3.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common.checkPhaseBoundaries(c.vel, c.acc, 1.01, c.id), c.result) << c.id << " " << c.vel << " " << c.acc;
  }
}

// An approach without the zone's limits or additional data, or without its
// output, is refused as a missing pointer: nothing is read through null,
// and no missing minimum is taken for one of velocity 0.
TEST_F(IvajStateTest, ApproachWithoutZoneDataOrOutputIsRefused) {
  zone.additional.wayToLocVelMin = 1.5;
  zone.additional.locVelMin = 0.5;
  struct Case {
    bool limits, additional;
    const char* text;
  };
  const Case cases[] = {{false, true, "no limits"}, {true, false, "no additional data"}, {false, false, "neither"}};
  for (const Case& c : cases) {
    IVAJCommon sut;
    sut.initZoneInterfaces(c.limits ? &zone.limits : nullptr, &zone.limitTrajectory, &zone.phaseEndCond,
                           CONN_LT_ABOVE_NEXT, c.additional ? &zone.additional : nullptr);
    TrajectoryData out[7];
    EXPECT_EQ(sut.decApproach(1.0, 0.0, 0.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, out), IVAJ_E_POINTER) << c.text;
    double T3[3] = {7.0, 7.0, 7.0};
    bool jerkUp = true;
    EXPECT_EQ(sut.calcDecApproachRamp(2.0, -1.0, 4.0, 40.0, 2.0, T3, jerkUp), IVAJ_E_POINTER) << c.text;
    EXPECT_FALSE(jerkUp) << c.text;
    for (double t : T3) EXPECT_EQ(t, -1.0) << c.text;
    if (!c.limits) {
      double T[4] = {7.0, 7.0, 7.0, 7.0};
      EXPECT_EQ(sut.trySimpleBrakeRampToVelEnd(1.0, 0.5, 1.5, 1.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, false, T),
                IVAJ_E_POINTER)
          << c.text;
      EXPECT_EQ(sut.trySimpleBrakeRampToVelEnd(0.0, 0.0, 1.5, 1.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, false, T),
                IVAJ_E_PARAM)
          << c.text;
    }
    // A velocity the approach refuses is refused as such first: the check
    // reads no zone data.
    EXPECT_EQ(sut.decApproach(0.0, 0.0, 0.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, out), IVAJ_E_PARAM) << c.text;
    EXPECT_EQ(sut.decApproach(0.0, 0.0, 0.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, nullptr), IVAJ_E_PARAM) << c.text;
  }
  EXPECT_EQ(common.decApproach(1.0, 0.0, 0.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, nullptr), IVAJ_E_POINTER);
  EXPECT_EQ(
      common.trySimpleBrakeRampToVelEnd(1.0, 0.5, 1.5, 1.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, false, nullptr),
      IVAJ_E_POINTER);
  bool jerkUp = true;
  EXPECT_EQ(common.calcDecApproachRamp(2.0, -1.0, 4.0, 40.0, 2.0, nullptr, jerkUp), IVAJ_E_PARAM);
  EXPECT_TRUE(m_trace.records().empty());
}

// Limits that change before the minimum: a fifth phase that would brake
// harder than the zone allows is replaced by ramping the deceleration to
// the zone's decMax with its jrkDecMax and holding it to the zone's end.
TEST_F(IvajStateTest, DecApproachHoldsTheZoneDecelerationWhenTheLimitsChangeBeforeTheMinimum) {
  // Conditions that every state of these ramps meets, for each kind of
  // braking limits.
  for (int k = 0; k < 3; ++k) {
    zone.phaseEndCond.phaseEnds[3 + k] = PhaseEnd{0.01, -100.0, 0};
    zone.phaseEndCond.lowerIpoData[k] = {PhaseEnd{0.0, 0.0, 0}, PhaseEnd{0.01, -100.0, 0}};
  }
  zone.phaseEndCond.upperIpoData = {PhaseEnd{20.0, 100.0, 0}, PhaseEnd{20.0, -100.0, 0}};
  zone.additional.wayToLocVelMin = 0.02;
  zone.additional.locVelMin = 0.5;
  struct Case {
    double acc, way, dec, jrk;
    LowerPhaseEndCondID id;
    double wayTillLimChange;
    bool replanned;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 0.5, 8.0, 40.0, LOWER_PH_END_ID_COMMANDED, 0.0, true, "simple ramp braking with 8"},
      {-3.0, 0.9, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, 0.0, true, "general ramp from -3"},
      {-3.0, 0.9, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, 0.02 - 1e-10, true, "limits change just before the minimum"},
      {-3.0, 0.9, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, 0.02, false, "limits change at the minimum"},
      // Braking with the configured limits' jerk of 80: the held phase
      // still ramps with the zone's 40.
      {0.0, 0.9, 8.0, 80.0, LOWER_PH_END_ID_CFG, 0.0, true, "configured limits"},
  };
  for (const Case& c : cases) {
    zone.additional.wayTillLimChange = 10.0;
    TrajectoryData unbounded[7];
    ASSERT_EQ(common.decApproach(1.0, c.acc, c.way, c.dec, c.jrk, c.id, unbounded), IVAJ_OK) << c.text;
    ASSERT_LT(unbounded[4].accEnd, -zone.limits.decMax - 1e-3) << c.text;
    zone.additional.wayTillLimChange = c.wayTillLimChange;
    TrajectoryData out[7];
    ASSERT_EQ(common.decApproach(1.0, c.acc, c.way, c.dec, c.jrk, c.id, out), IVAJ_OK) << c.text;
    const int kept = c.replanned ? 4 : 7;
    for (int i = 0; i < kept; ++i) EXPECT_EQ(out[i].dT, unbounded[i].dT) << c.text << " " << i;
    if (!c.replanned) continue;
    EXPECT_DOUBLE_EQ(out[4].dT, (zone.limits.decMax + c.acc) / zone.limits.jrkDecMax) << c.text;
    EXPECT_EQ(out[4].param, -zone.limits.jrkDecMax) << c.text;
    EXPECT_NEAR(out[4].accEnd, -zone.limits.decMax, 1e-12) << c.text;
    EXPECT_NEAR(out[5].accEnd, -zone.limits.decMax, 1e-12) << c.text;
    EXPECT_NEAR(out[5].wayEnd, zone.limits.wayEnd, 1e-10) << c.text;
    EXPECT_GT(out[5].velEnd, 0.0) << c.text;
    EXPECT_EQ(out[6].dT, 0.0) << c.text;
  }
}

namespace {

// The cut at the zone's end fails; the real one fails only when a phase
// cannot be evaluated by way.
class CutOffFailsCommon : public IVAJCommon {
public:
  MotionResult cutOffTrajectory(TrajectoryData*, std::uint32_t, double) noexcept override {
    ++calls;
    return IVAJ_E_PARAM;
  }
  int calls = 0;
};

}  // namespace

TEST_F(IvajStateTest, DecApproachCutOffFailureIsTracedAsAMessageAndAnsweredAsAStepError) {
  zone.additional.locVelMin = 0.5;
  zone.additional.wayTillLimChange = 2.5;
  CutOffFailsCommon sut;
  sut.initZoneInterfaces(&zone.limits, &zone.limitTrajectory, &zone.phaseEndCond, CONN_LT_ABOVE_NEXT,
                         &zone.additional);
  for (int i = 0; i < 2; ++i) sut.incrementTick(IVAJ_TICK_CMD);
  for (int i = 0; i < 5; ++i) sut.incrementTick(IVAJ_TICK_STATE);
  // The minimum lies 1.5 past the zone's end: the ramp is cut there.
  zone.additional.wayToLocVelMin = 1.5;
  TrajectoryData out[7];
  EXPECT_EQ(sut.decApproach(1.0, 0.0, 0.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, out), IVAJ_E_STEP);
  EXPECT_EQ(sut.calls, 1);
  const auto records = m_trace.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].type, motion::core::math::MathTraceType::MESSAGE);
  EXPECT_EQ(records[0].text, "Error 0xf0120007 from cutOffTrajectory(): cmdTick = 2, stateTick = 5");
  EXPECT_EQ(records[0].func, "decApproach");
  // At the zone's end itself: nothing to cut.
  zone.additional.wayToLocVelMin = 0.0;
  m_trace.clear();
  EXPECT_EQ(sut.decApproach(1.0, 0.0, 0.0, 4.0, 40.0, LOWER_PH_END_ID_COMMANDED, out), IVAJ_OK);
  EXPECT_EQ(sut.calls, 1);
  EXPECT_NEAR(out[6].wayEnd, zone.limits.wayEnd, 1e-10);
  EXPECT_NEAR(out[6].velEnd, 0.5, 1e-9);
  EXPECT_TRUE(m_trace.records().empty());
}

// The end of the command, with an unlimited (100000) and a limited jerk: the
// way snaps to the last zone's end, the time not used is handed back, the
// outputs at rest have no jerk (and no acceleration with the unlimited
// jerk), and every later cycle repeats the end with the whole time step.
TEST_F(IvajIpoTest, CommandEndSnapsToTheLastZoneEndAndHandsBackTheRest) {
  for (const double jrkDec : {100000.0, 500.0}) {
    FakeZoneManager mgr;
    mgr.addZone({0.3, 1.0, 4.0, 4.0, 40.0, jrkDec});
    mgr.addZone({0.2, 0.5, 4.0, 4.0, 40.0, jrkDec});
    IpoIVAJ sut;
    ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.0, 4.0)) << jrkDec;
    EXPECT_TRUE(m_trace.contains("New cmd preparation with target distance=5.0000000000000e-01 [0x"));
    double step = kDt, way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
    MotionResult r = IVAJ_OK;
    int cycles = 0;
    for (; cycles < 100000 && r == IVAJ_OK; ++cycles) {
      step = kDt;
      sut.setActCmdVelocity(1.0);
      sut.setCmdMaxAcceleration(4.0);
      r = sut.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE);
    }
    ASSERT_EQ(r, IVAJ_END_OF_CMD) << std::hex << r;
    EXPECT_TRUE(m_trace.contains("End of zone no.0 reached: cmdTick=")) << jrkDec;
    EXPECT_EQ(way, 0.5);
    EXPECT_GT(step, 0.0);
    EXPECT_LT(step, kDt);
    EXPECT_LT(vel, 1e-6);
    if (jrkDec == 100000.0) {
      EXPECT_EQ(acc, 0.0);
      EXPECT_EQ(jrk, 0.0);
    } else if (std::fabs(acc) < 1e-7) {
      EXPECT_EQ(jrk, 0.0);
    }
    EXPECT_EQ(sut.getTotalTime(), 0.0);
    step = kDt;
    way = 9.0;
    jrk = 9.0;
    EXPECT_EQ(sut.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE), IVAJ_END_OF_CMD);
    EXPECT_EQ(way, 0.5);
    EXPECT_EQ(step, kDt);
    EXPECT_EQ(jrk, 0.0);
    EXPECT_EQ(vel, IpoIVAJTestAccess::actual(sut).vel);
    EXPECT_EQ(acc, IpoIVAJTestAccess::actual(sut).acc);
    m_trace.clear();
  }
}
