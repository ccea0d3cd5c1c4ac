// The free state where its calculations fail or give up: the result codes,
// the traces and their level, the values written and what stays unchanged.

#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>

#include "one_zone_state_fixture.h"
#include "motion/core/ipo/phase_calc.h"
#include "motion/core/ipo/state_ivaj_free.h"
#include "ipo_ivaj_test_access.h"

using namespace motion::core::ipo;
using motion::core::math::MathTraceType;
using M = MathVAJTrajectory;

namespace {

constexpr double kDt = 0.002;  // s

class FreeStateFailureTest : public ivaj_test::OneZoneStateTest {
protected:
  void SetUp() override {
    OneZoneStateTest::SetUp();
    common.setTargetVelocity(1.0);
    common.setTargetAcceleration(4.0);
  }

  bool traced(MathTraceType type, const std::string& part) const {
    for (const auto& r : m_trace.records()) {
      if (r.type == type && r.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

  static bool sameBytes(const TrajectoryData* a, const TrajectoryData* b, int n) {
    return std::memcmp(a, b, sizeof(TrajectoryData) * static_cast<std::size_t>(n)) == 0;
  }
};

}  // namespace

// The adapted free ramps refuse a start they are not made for with the
// parameter error and leave the ramp as it was.
TEST_F(FreeStateFailureTest, AdaptedRampsRefuseTheirWrongStartsAndKeepTheRamp) {
  StateIVAJFree sut(&common, &braking);
  ASSERT_EQ(sut.initializeTrajectory(TrajectoryParam{0.1, 0.5, 0.0, 0.0}, zone.limits, 1.0, 4.0, 2.0), IVAJ_OK);
  TrajectoryData before[5];
  std::memcpy(before, StateIVAJTestAccess::rampData(sut), sizeof(before));
  const struct {
    const char* what;
    bool upper;
    double vel, acc;
    const char* text;
  } cases[] = {
      {"upper, faster than the limit", true, 2.5, 1.0, "ERR_INVALID_PARAM: velStart="},
      {"upper, decelerating", true, 1.0, -1.0, "ERR_INVALID_PARAM: velStart="},
      {"lower, accelerating", false, 1.0, 1.0, "ERR_INVALID_PARAM: accStart="},
  };
  for (const auto& c : cases) {
    m_trace.clear();
    const MotionResult r =
        c.upper ? sut.calcJrkAdaptedUpperLimitFreeRamp(0.1, c.vel, c.acc, 2.0, 40.0, 40.0, 4.0, 1.0, 1.2)
                : sut.calcJrkAdaptedLowerLimitFreeRamp(0.1, c.vel, c.acc, 40.0, 40.0, 4.0, 1.0, 1.2);
    EXPECT_EQ(r, 0xF0120007u) << c.what;
    EXPECT_TRUE(traced(MathTraceType::MESSAGE, c.text)) << c.what;
    EXPECT_TRUE(sameBytes(before, StateIVAJTestAccess::rampData(sut), 5)) << c.what;
  }
}

// A start at rest that still decelerates has no free ramp: the state ends
// the step with the error result, traced with the code.
TEST_F(FreeStateFailureTest, AFailedFreeRampAtTheStartIsAnError) {
  StateIVAJFree sut(&common, &braking);
  EXPECT_EQ(sut.init(kDt, TrajectoryParam{0.1, 0.0, -1.0, 0.0}), SWITCH_ERROR);
  EXPECT_TRUE(traced(MathTraceType::MESSAGE, "ERR_MATH_ERR: calculation failed, jrkFactor eqal DBL_INF"));
  EXPECT_TRUE(traced(MathTraceType::MESSAGE, "Error 0xf0120005 from initializeTrajectory() at State tick ="));
}

// The free ramp traced before the brake state takes over: one error, then
// the phases as messages, and the trace error is marked.
TEST_F(FreeStateFailureTest, AFailedFreeRampIsTracedInFull) {
  StateIVAJFree sut(&common, &braking);
  ASSERT_EQ(sut.initializeTrajectory(TrajectoryParam{0.1, 0.5, 0.0, 0.0}, zone.limits, 1.0, 4.0, 2.0), IVAJ_OK);
  m_trace.clear();
  common.setTraceError(false);
  sut.traceFreeRamp();
  const auto recs = m_trace.records();
  ASSERT_EQ(recs.size(), 7u);
  EXPECT_EQ(recs[0].type, MathTraceType::ERROR);
  EXPECT_NE(recs[0].text.find("Imd error switch to emergency class needed in cmdTick="), std::string::npos);
  EXPECT_EQ(recs[1].type, MathTraceType::MESSAGE);
  EXPECT_EQ(recs[1].text, "failed free ramp");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(recs[2 + i].type, MathTraceType::MESSAGE);
    EXPECT_EQ(recs[2 + i].text.rfind("rampData[" + std::to_string(i) + "]: type=", 0), 0u) << recs[2 + i].text;
  }
  EXPECT_TRUE(common.getTraceError());
}

// The search for the ramp that takes the acceleration to zero: a candidate
// whose constant phase alone runs past the zone end leaves the jerk phase
// no way; the search ends without solution and traces why. The approach
// that asked for it brakes.
TEST_F(FreeStateFailureTest, AccZeroSearchWhoseCandidatePassesTheZoneEndHasNoSolution) {
  zone.phaseEndCond.upperIpoData = {{2.5, 4.0, 0}, {3.0, 0.0, 0}, {3.5, -4.0, 0}};
  StateIVAJFree sut(&common, &braking);
  const struct {
    const char* what;
    double pos, vel, tAcc;
  } cases[] = {
      // 1 cm before the zone end at 2 m/s: half of 20 ms of held
      // acceleration already covers 2 cm, though a shorter one would end
      // below the bound.
      {"the first candidate passes the zone end", 0.99, 2.0, 0.02},
      // Half of 8 ms stays inside and ends clearly below the bound, so the
      // search climbs; its next candidate, 6 ms, covers 1.2 cm.
      {"a feasible middle, the next candidate passes", 0.99, 2.0, 0.008},
  };
  for (const auto& c : cases) {
    m_trace.clear();
    double tAcc = c.tAcc, tJrk = -1.0, tVel = -1.0;
    EXPECT_EQ(sut.optimizeAccPhaseToAccZero(c.pos, c.vel, 1.0, tAcc, tJrk, tVel), 0xF0120001u) << c.what;
    // The code traced is the refused cut's.
    EXPECT_TRUE(traced(MathTraceType::MESSAGE,
                       "ReturnCode 0xf0120007: No solution from calcJrkPhaseByWay(), State tick ="))
        << c.what;
    EXPECT_EQ(tAcc, c.tAcc) << c.what;
    EXPECT_EQ(tJrk, -1.0) << c.what;
    EXPECT_EQ(tVel, -1.0) << c.what;
  }
  // Far enough from the zone end the same start finds its ramp.
  double tAcc = 0.02, tJrk = -1.0, tVel = -1.0;
  EXPECT_EQ(sut.optimizeAccPhaseToAccZero(0.5, 1.0, 1.0, tAcc, tJrk, tVel), IVAJ_OK);
}

// No upper end condition to keep: no candidate is feasible, and the
// approach traces the search's failure and asks for the brake state.
TEST_F(FreeStateFailureTest, AccZeroApproachWithoutASolutionBrakes) {
  StateIVAJFree sut(&common, &braking);
  EXPECT_EQ(sut.accZeroApproach(0.5, 1.0, 1.0), 3);
  EXPECT_TRUE(traced(MathTraceType::MESSAGE,
                     "ReturnCode 0xf0120001: No solution from optimizeAccPhaseToAccZero(), State tick ="));
}

TEST_F(FreeStateFailureTest, SecantStepOnlyThroughTwoDistinctPointsAndNotBelowZero) {
  const struct {
    double f0, f1, x0, x1;
    bool ok;
    double xNew;
  } cases[] = {
      {1.0, -1.0, 0.0, 2.0, true, 1.0},       // through the middle
      {1.0, 1.0 + 1e-11, 0.0, 1.0, false, 0}, // margins alike
      {1.0, -1.0, 0.5, 0.5 + 1e-11, false, 0},  // candidates alike
      {-1e-11, -2.0, 0.0, 1.0, true, 0.0},     // just below zero is zero
      {-1.0, -2.0, 0.0, 1.0, false, 0},        // below zero
  };
  for (const auto& c : cases) {
    const double f[2] = {c.f0, c.f1}, x[2] = {c.x0, c.x1};
    double xNew = -7.0;
    EXPECT_EQ(StateIVAJFree::newtonStep(f, x, xNew), c.ok) << c.f0 << " " << c.f1 << " " << c.x0 << " " << c.x1;
    if (c.ok) {
      EXPECT_NEAR(xNew, c.xNew, 1e-12);
    }
  }
}

// The secant step of the VAEnd model through two points of one time or of
// one way has no slope: it takes no step, and the division by a zero slope
// would raise a floating-point flag in the cycle.
TEST_F(FreeStateFailureTest, VAEndSecantStepWithoutASlopeTakesNoStep) {
  StateIVAJFree sut(&common, &braking);
  ASSERT_EQ(sut.initializeTrajectory(TrajectoryParam{0.1, 0.5, 0.0, 0.0}, zone.limits, 1.0, 4.0, 2.0), IVAJ_OK);
  const struct {
    const char* what;
    double t0, w0, t1, w1;
  } cases[] = {
      {"one time", 0.001, 0.01, 0.001, -0.01},
      {"one way", 0.0, 0.01, 0.002, 0.01},
  };
  for (const auto& c : cases) {
    StateIVAJFree::IterationData* d = StateIVAJTestAccess::iterationData(sut);
    d[0].m_time = c.t0;
    d[0].m_way = c.w0;
    d[0].valid = true;
    d[1].m_time = c.t1;
    d[1].m_way = c.w1;
    d[1].valid = true;
    std::feclearexcept(FE_ALL_EXCEPT);
    sut.iterationStepVAEnd();
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0) << c.what;
    EXPECT_EQ(d[0].m_time, c.t0) << c.what;
    EXPECT_EQ(d[0].m_way, c.w0) << c.what;
    EXPECT_EQ(d[1].m_time, c.t1) << c.what;
    EXPECT_EQ(d[1].m_way, c.w1) << c.what;
  }
}

// The intermediate ramp from a start that is at rest with no acceleration
// left to take back has nothing to cruise with: its cruise phase takes no
// time. The written time rest/v divides by a zero velocity there, which
// raises the division flag in the cycle and hands out an endless phase.
TEST_F(FreeStateFailureTest, IntermediateRampWithoutVelocityToCruiseTakesNoCruiseTime) {
  StateIVAJFree sut(&common, &braking);
  StateIVAJTestAccess::startCond(sut) = TrajectoryParam{0.5, 0.0, 0.0, 0.0};
  StateIVAJFree::IterationData* d = StateIVAJTestAccess::iterationData(sut);
  d[0].m_time = 0.0;
  d[0].m_way = 0.1;
  for (double& t : d[0].times) t = 0.0;
  d[0].valid = true;
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(sut.calculateIntermediateRamp(), IVAJ_OK);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
  const TrajectoryData* ramp = StateIVAJTestAccess::imdRamp(sut);
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(std::isfinite(ramp[i].dT)) << i;
  }
  EXPECT_EQ(ramp[3].dT, 0.0);
}

// The deceleration model's fall-backs that end in the brake state or in an
// error.
TEST_F(FreeStateFailureTest, DecelerationModelGivesUpAsItsTextSays) {
  StateIVAJFree sut(&common, &braking);
  // At rest without a velocity at zero acceleration in the end conditions:
  // no ramp from standstill exists; the error is traced with both ticks.
  common.setLastIpoValues(TrajectoryParam{0.5, 0.0, 0.0, 0.0});
  EXPECT_EQ(sut.calcSafeImdTrajectory(), 6);
  EXPECT_TRUE(traced(MathTraceType::MESSAGE, "Error 0xf0120007 from calcPhaseTimesFromStandstillToAccZero() at CmdTick"));
  // A cruise from almost rest: brake.
  EXPECT_EQ(sut.imdDecAccZeroIncModel(0.5, 1.0, 1e-10), 5);
  // The search within the cycle without its two samples: brake.
  double t[3] = {0.0, 0.0, 0.0};
  bool up = false;
  EXPECT_EQ(sut.imdDecIncApproach(kDt, t, up), 5);
  // The intermediate ramp from a decelerating start needs a limit
  // trajectory that ends braking.
  ASSERT_NE(sut.init(kDt, TrajectoryParam{0.2, 1.0, -1.0, 0.0}), SWITCH_TO_LIMIT);
  m_trace.clear();
  zone.limitTrajectory.type = PHASE_JRK_CONST;
  EXPECT_EQ(sut.calculateIntermediateRamp(), 0xF0120001u);
  EXPECT_TRUE(traced(MathTraceType::ERROR, "Wrong limitTraj type: 2!"));
}

// The incremental model hands out the times it found also where it stops
// early: a limit trajectory ending at acceleration 0, reached with the
// acceleration taken back (t[0]), is its degenerate case.
TEST_F(FreeStateFailureTest, IncrementalCheckHandsOutItsTimesInTheDegenerateCase) {
  StateIVAJFree sut(&common, &braking);
  const double jA = zone.limits.jrkAccMax;
  double aO = 0.0, vO = 0.0, t[3] = {-1.0, -1.0, -1.0};
  bool up = true;
  ASSERT_EQ(sut.imdDecModelIncCheck(0.1, false, 0.4, 1.0, aO, vO, t, up), 10);
  EXPECT_TRUE(traced(MathTraceType::MESSAGE, "exception case limTraj.accEnd==0 and t5.accStart==0 in tick ="));
  EXPECT_DOUBLE_EQ(t[0], 0.4 / jA);
  EXPECT_EQ(t[1], 0.0);
  EXPECT_EQ(t[2], 0.0);
  // Classifying only, nothing is written.
  double tc[3] = {-1.0, -1.0, -1.0};
  ASSERT_EQ(sut.imdDecModelIncCheck(0.1, true, 0.4, 1.0, aO, vO, tc, up), 10);
  EXPECT_EQ(tc[0], -1.0);
  EXPECT_EQ(tc[1], -1.0);
}

// The time to standstill of the braking jerk phase from a deceleration: the
// written rule |acc|/jB + sqrt(acc^2/jB^2 + 2 vel/jB) runs past standstill
// where the acceleration is negative, so no such state would ever be found
// to stop within the way; the root of vel + acc t - jB t^2/2 stops there.
TEST_F(FreeStateFailureTest, StandstillTimeOfTheBrakingJerkPhaseFromADeceleration) {
  StateIVAJFree sut(&common, &braking);
  const double jB = braking.getJrkBraking();
  ASSERT_GT(jB, 0.0);
  const double acc = -1.0, vel = 0.02;
  double aO = 7.0, vO = 7.0, t = 0.0;
  ASSERT_TRUE(sut.imdDecHandleNegVel(acc, vel, 10.0, aO, vO, t));
  double s = 0.0, v = 0.0, a = 0.0;
  M::calcPhaseByTime(t, -jB, vel, acc, s, v, a);
  EXPECT_NEAR(v, 0.0, 1e-12);
  EXPECT_EQ(aO, 7.0);  // a standstill within the way leaves the outputs
  EXPECT_EQ(vO, 7.0);
  const double written = std::fabs(acc) / jB + std::sqrt(acc * acc / (jB * jB) + 2.0 * vel / jB);
  M::calcPhaseByTime(written, -jB, vel, acc, s, v, a);
  EXPECT_GT(std::fabs(v), 1e-10);
}

// A braking jerk phase cut at the way left hands out the time of the cut:
// left at the time to standstill, the ramp would run that phase past the
// way it was cut at. A negative velocity has no standstill ahead: the
// written root would be taken of a negative number.
TEST_F(FreeStateFailureTest, BrakingJerkPhaseCutAtTheWayLeftTakesTheTimeOfTheCut) {
  StateIVAJFree sut(&common, &braking);
  const double jB = braking.getJrkBraking();
  const double acc = -1.0, vel = 0.5, rest = 0.02;  // standstill after 0.042
  double aO = 7.0, vO = 7.0, t = 0.0;
  ASSERT_TRUE(sut.imdDecHandleNegVel(acc, vel, rest, aO, vO, t));
  double s = 0.0, v = 0.0, a = 0.0;
  M::calcPhaseByTime(t, -jB, vel, acc, s, v, a);
  EXPECT_NEAR(s, rest, 1e-12);
  EXPECT_NEAR(v, vO, 1e-12);
  EXPECT_NEAR(a, aO, 1e-12);
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_FALSE(sut.imdDecHandleNegVel(0.0, -1e-12, rest, aO, vO, t));
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
}

// The start sample of the incremental approach measured against a limit
// trajectory that ends at rest: the relative distance to an end velocity 0
// has no value (0/0 raises the invalid flag in the cycle); the sample is
// taken.
TEST_F(FreeStateFailureTest, StartSampleBeforeALimitTrajectoryEndingAtRestIsTakenWithoutDividing) {
  zone.limitTrajectory.type = PHASE_ACC_CONST;
  zone.limitTrajectory.velStart = 2.0;
  zone.limitTrajectory.velEnd = 0.0;
  zone.limitTrajectory.accStart = zone.limitTrajectory.accEnd = -1.0;
  zone.phaseEndCond.phaseEnds[3] = PhaseEnd{0.0, -5.0, 1};
  zone.phaseEndCond.upperIpoData = {{10.0, 5.0, 1}, {10.0, -5.0, 1}};
  zone.phaseEndCond.lowerIpoData[0] = {{0.0, 5.0, 1}, {0.0, -5.0, 1}};
  common.setLastIpoValues(TrajectoryParam{0.5, 0.5, 0.0, 0.0});
  StateIVAJFree sut(&common, &braking);
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(sut.imdDecGenerateVALo(), 7);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
}

// Two segments of one slope in the velocity-acceleration plane do not
// meet: the intersection of their lines would divide by the difference of
// the slopes, zero.
TEST_F(FreeStateFailureTest, ParallelSegmentsHaveNoIntersection) {
  const struct {
    const char* what;
    VATuple p, q, r, u;
    bool meet;
  } cases[] = {
      {"crossing", {0.0, 0.0}, {2.0, 1.0}, {0.0, 1.0}, {2.0, 0.0}, true},
      {"parallel", {0.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}, {1.0, 2.0}, false},
      {"on one line", {0.0, 0.0}, {1.0, 1.0}, {2.0, 2.0}, {3.0, 3.0}, false},
  };
  for (const auto& c : cases) {
    VATuple isec{-7.0, -7.0};
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(StateIVAJFree::findPhaseEndIsec(c.p, c.q, c.r, c.u, isec), c.meet) << c.what;
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0) << c.what;
  }
}

// The constant deceleration that prevents a negative velocity: where it
// reaches rest within the way its time is the time to rest (left at 0 the
// ramp would not decelerate at all though its end says rest); a positive
// acceleration never reaches rest and is held over the way.
TEST_F(FreeStateFailureTest, ConstantPhaseBeforeRestGetsItsTime) {
  StateIVAJFree sut(&common, &braking);
  double aO = 0.0, vO = 0.0, t = 0.0;
  ASSERT_TRUE(sut.imdDecCalcT6PreventingNegVel(-2.0, 1.0, 1.0, aO, vO, t));
  EXPECT_EQ(vO, 0.0);
  EXPECT_EQ(aO, -2.0);
  EXPECT_DOUBLE_EQ(t, 0.5);
  ASSERT_TRUE(sut.imdDecCalcT6PreventingNegVel(2.0, 1.0, 1.0, aO, vO, t));
  EXPECT_NEAR(vO, std::sqrt(5.0), 1e-12);
  EXPECT_GT(t, 0.0);
  EXPECT_FALSE(sut.imdDecCalcT6PreventingNegVel(1e-11, 1.0, 1.0, aO, vO, t));
  EXPECT_TRUE(traced(MathTraceType::MESSAGE, "exception case t6.accStart==0 in tick ="));
}

// A backward passage by a switch point from the next zone's start, handed
// on up to 1e-7 past this zone's deceleration limit: the two-phase profile
// refuses a start beyond its limit, so the passage takes the limit itself.
TEST_F(FreeStateFailureTest, BackwardPassageBySwitchPointTakesADecelerationAHairPastTheLimit) {
  ZoneEffLimits lim = zone.limits;
  lim.wayEnd = lim.dWay = 0.1;
  PhaseCalc pc;
  pc.init(&lim);
  const double past = -(lim.decMax + 5e-8);
  double vE = 0.0, aE = 0.0, t2[2] = {0.0, 0.0};
  EXPECT_EQ(M::calc2PhJrkAccByWay(0.5, -past, 0.05, lim.decMax, lim.jrkDecMax, vE, aE, t2, false), 0xF0120007u);
  VATuple start{2.0, 0.0};
  EXPECT_EQ(pc.calc4PhasesBackward(VATuple{0.5, past}, start, false, false, 0.05), IVAJ_OK);
  EXPECT_GT(start.vel, 0.5);
  EXPECT_TRUE(std::isfinite(start.acc));
}

// The VAEnd model where no braking way into the limit trajectory's end
// exists from the last values (slower than the end velocity of 2 m/s): with
// no way to compare, it hands the axis to the brake state, both where the
// cycle's end state has no braking way either and where it has one that is
// too late. A ramp built from the way and times the failed calculation left
// would be followed as if it were an intermediate ramp.
TEST_F(FreeStateFailureTest, VAEndModelWithoutABrakingWayFromTheLastValuesBrakes) {
  const TrajectoryParam lastValues{0.2, 0.5, 0.0, 0.0};
  const struct {
    const char* what;
    TrajectoryParam cycleEnd;
    bool cycleEndHasAWay;
  } cases[] = {
      {"no way from the cycle end", {0.201, 0.5, 0.0, 0.0}, false},
      {"too late at the cycle end", {0.9, 2.5, 0.0, 0.0}, true},
  };
  for (const auto& c : cases) {
    StateIVAJFree sut(&common, &braking);
    common.setLastIpoValues(lastValues);
    StateIVAJFree::IterationData* d = StateIVAJTestAccess::iterationData(sut);
    d[0].valid = false;
    d[1].valid = false;
    StateIVAJTestAccess::actual(sut) = c.cycleEnd;
    double s = 0.0, t[4] = {0.0, 0.0, 0.0, 0.0};
    ASSERT_TRUE(ipoFailed(sut.scndIdmRamp(lastValues, s, t))) << c.what;
    const MotionResult fromEnd = sut.scndIdmRamp(c.cycleEnd, s, t);
    ASSERT_EQ(!ipoFailed(fromEnd), c.cycleEndHasAWay) << c.what;
    if (c.cycleEndHasAWay) {
      ASSERT_LT(zone.limits.wayEnd - c.cycleEnd.pos - s, -1e-12) << c.what;
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(sut.imdDecModelVAEnd(), 5) << c.what;
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0) << c.what;
    EXPECT_FALSE(d[0].valid) << c.what;
    EXPECT_FALSE(d[1].valid) << c.what;
  }
}
