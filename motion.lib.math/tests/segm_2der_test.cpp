#include <cmath>
#include <limits>

#include "math_trace_test.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "motion/core/ipo/segm_2der.h"
#include "motion/core/ipo/traj_svaj_7ph.h"

using namespace motion::core::ipo;
using motion::core::math::DERIV_0;
using motion::core::math::DERIV_1;
using motion::core::math::DERIV_2;
using motion::core::math::DERIV_INTEGRAL;

namespace {
class SegmTest : public MathTraceTest {};
}

TEST_F(SegmTest, HornerGivesIntegralAndJerk) {
  EXPECT_DOUBLE_EQ(Phase2Der::calcValByHorner(2, DERIV_INTEGRAL, 6, 0, 0, 0), 8.0);
  EXPECT_DOUBLE_EQ(Phase2Der::calcValByHorner(2, DERIV_2, 6, 0, 0, 0), 6.0);
  EXPECT_TRUE(std::isinf(Phase2Der::calcValByHorner(2, static_cast<motion::core::math::DerivOrder>(3), 6, 0, 0, 0)));
}

TEST_F(SegmTest, Segm2DerWithPlateauMatchesReference) {
  Segm2Der sut;
  ASSERT_EQ(sut.determinePhases(0, 0, 10, 0, 5, 10, 10, 0, 0), IPO_OK);
  EXPECT_EQ(sut.dir, 1.0);
  EXPECT_FALSE(sut.m_phase[0].active);
  EXPECT_FALSE(sut.m_phase[4].active);
  EXPECT_TRUE(sut.m_phase[2].active);
  EXPECT_NEAR(sut.m_phase[1].dTime, 0.5, 1e-12);
  EXPECT_NEAR(sut.m_phase[3].dTime, 0.5, 1e-12);
  EXPECT_NEAR(sut.m_phase[2].vStart, 1.25, 1e-12);
  EXPECT_NEAR(sut.m_phase[2].vEnd, 8.75, 1e-12);
  EXPECT_NEAR(sut.m_phase[2].dTime, 1.5, 1e-12);
  EXPECT_NEAR(sut.dTimeTotal, 2.5, 1e-12);
  EXPECT_NEAR(sut.getValByTime(2.5, DERIV_0), 10.0, 1e-12);
}

TEST_F(SegmTest, Segm2DerReversesStartDerivativeFirst) {
  Segm2Der sut;
  ASSERT_EQ(sut.determinePhases(0, -2, 10, 0, 5, 10, 10, 0, 0), IPO_OK);
  EXPECT_TRUE(sut.m_phase[0].active);
  EXPECT_NEAR(sut.m_phase[0].dTime, 0.2, 1e-12);
  EXPECT_NEAR(sut.getValByTime(sut.dTimeTotal, DERIV_0), 10.0, 1e-9);
}

TEST_F(SegmTest, Segm2DerUnlimitedJerkStepsDerivative) {
  for (double d2 : {100000.0, 0.0, 200000.0}) {
    Segm2Der sut;
    ASSERT_EQ(sut.determinePhases(0, 0, 10, 0, 5, d2, d2, 0, 0), IPO_OK);
    EXPECT_NEAR(sut.dTimeTotal, 2.0, 1e-12) << d2;
    EXPECT_NEAR(sut.getValByTime(1.0, DERIV_0), 5.0, 1e-12);
    EXPECT_EQ(sut.getValByTime(1.0, DERIV_2), 0.0);
  }
}

// The direction test runs the straight D1 ramp with the main D2 as given,
// also where that D2 counts as unlimited; only a D2 of 0 steps D1 at once.
TEST_F(SegmTest, Segm2DerDirectionTestRampsWithTheMainD2AsGiven) {
  struct Case {
    double d2, dir;
  };
  // From 0 to 1 with D1 rising from 1 to 1001: the ramp at 200000 covers
  // 2.505, beyond the end value, so the direction comes from the reversing
  // phases (down first); a D1 step covers nothing and keeps +1.
  const Case cases[] = {{200000.0, -1.0}, {100000.0, -1.0}, {0.0, 1.0}};
  for (const Case& c : cases) {
    Segm2Der sut;
    sut.determinePhases(0, 1, 1, 1001, 2000, c.d2, 10, 0, 0);
    EXPECT_EQ(sut.dir, c.dir) << c.d2;
  }
}

// A main ramp of at most 1e-6 s is dropped: the constant phase takes over
// the dropped ramp's outer value, and the dropped phase keeps what was
// computed for it.
TEST_F(SegmTest, Segm2DerDropsAMainRampOfAtMostAMicrosecond) {
  struct Case {
    double d1Start, d1End;
    int dropped;        // phase index of the ramp that is dropped
    double joint;       // the constant phase's value at that side
    double droppedVal;  // the dropped phase's inner value as computed
  };
  const Case cases[] = {
      {5.0 - 5e-6, 0.0, 1, 0.0, 5e-7 * (5.0 - 5e-6 + 10.0 * 5e-7 / 2.0)},
      {0.0, 5.0 - 5e-6, 3, 10.0, 10.0 + 5e-7 * (-(5.0 - 5e-6) - 10.0 * 5e-7 / 2.0)},
  };
  for (const auto& c : cases) {
    Segm2Der sut;
    ASSERT_EQ(sut.determinePhases(0, c.d1Start, 10, c.d1End, 5, 10, 10, 0, 0), IPO_OK);
    const PhaseDataSVAJ& ramp = sut.m_phase[c.dropped];
    EXPECT_FALSE(ramp.active) << c.dropped;
    EXPECT_EQ(ramp.dTime, 0.0);
    EXPECT_TRUE(sut.m_phase[2].active);
    if (c.dropped == 1) {
      EXPECT_EQ(sut.m_phase[2].vStart, c.joint);
      EXPECT_NEAR(ramp.vEnd, c.droppedVal, 1e-15);
      EXPECT_EQ(ramp.vStart, 0.0);
    } else {
      EXPECT_EQ(sut.m_phase[2].vEnd, c.joint);
      EXPECT_NEAR(ramp.vStart, c.droppedVal, 1e-12);
      EXPECT_EQ(ramp.vEnd, 10.0);
      EXPECT_NE(ramp.vStart, ramp.vEnd);
    }
    // The constant phase's duration was set before the drop: the end is
    // off by what the dropped ramp would have covered.
    EXPECT_NEAR(sut.getValByTime(sut.dTimeTotal, DERIV_0), 10.0, 1e-5);
  }
}

// Main ramps that turn against each other (a negative main D2 with the
// direction up) leave a negative square under the peak D1: a few 1e-8
// count as a peak of 0, from -1e-7 on the segment has no solution and
// says so in one error trace.
TEST_F(SegmTest, Segm2DerNegativeSquareUnderThePeakIsTraced) {
  struct Case {
    double valEnd;
    MotionResult result;
    const char* text;  // null: no trace
  };
  const Case cases[] = {
      {5e-9, IPO_OK, nullptr},
      {1.0, IPO_E_NO_SOLUTION,
       "determinePhases234, negative value at square root. valStart:0.000000000e+00, valD1Start:0.000000000e+00, "
       "valD2Start:-1.000000000e+01, valEnd:1.000000000e+00, valD1End:0.000000000e+00, valD2End:1.000000000e+01, "
       "resulting value:-1.000000000e+01"},
  };
  for (const Case& c : cases) {
    m_trace.clear();
    Segm2Der sut;
    EXPECT_EQ(sut.determinePhases(0, 0, c.valEnd, 0, 5, -10, 10, 0, 0), c.result) << c.valEnd;
    if (c.text == nullptr) {
      EXPECT_TRUE(m_trace.records().empty()) << c.valEnd;
      EXPECT_EQ(sut.dTimeTotal, 0.0);
      EXPECT_NEAR(sut.getValByTime(0.0, DERIV_0), c.valEnd, 1e-12);
      continue;
    }
    const auto records = m_trace.records();
    ASSERT_EQ(records.size(), 1u) << c.valEnd;
    EXPECT_EQ(records[0].type, motion::core::math::MathTraceType::ERROR);
    EXPECT_EQ(records[0].func, "determinePhases234");
    EXPECT_EQ(records[0].text, c.text);
    // The phases are left partly written: the total is not set.
    EXPECT_EQ(sut.dTimeTotal, -1.0);
  }
}

TEST_F(SegmTest, Segm2DerEvaluationOutsideItsTime) {
  Segm2Der sut;
  ASSERT_EQ(sut.determinePhases(0, 0, 10, 0, 5, 10, 10, 0, 0), IPO_OK);
  EXPECT_TRUE(std::isinf(sut.getValByTime(-0.5, DERIV_0)));
  EXPECT_NEAR(sut.getValByTime(3.5, DERIV_0), 10.0, 1e-12);
  EXPECT_NEAR(sut.getValByTime(3.5, DERIV_1), 0.0, 1e-12);
}

TEST_F(SegmTest, Segm2DerZeroDerivativeLimitIsNoSolution) {
  Segm2Der sut;
  EXPECT_EQ(sut.determinePhases(0, 0, 10, 0, 0, 10, 10, 0, 0), IPO_E_NO_SOLUTION);
  Segm2Der noJerk;
  EXPECT_EQ(noJerk.determinePhases(0, 0, 10, 0, 0, 0, 0, 0, 0), IPO_E_NO_SOLUTION);
  Segm2Der noChange;
  EXPECT_EQ(noChange.determinePhases(3, 0, 3, 0, 0, 10, 10, 0, 0), IPO_OK);
  EXPECT_NEAR(noChange.dTimeTotal, 0.0, 1e-12);
  // The refusal is the result code alone.
  EXPECT_TRUE(m_trace.records().empty());
}

// Without D2 and without a D1 limit, a change within 1e-12 is a step of
// time 0: the middle phase's time would be that change divided by a D1 of
// 0, which the fixture's flag guard would catch.
TEST_F(SegmTest, Segm2DerWithoutJerkOrDerivativeLimitSteps) {
  for (const double valEnd : {3.0, 3.0 + 1e-13, 3.0 - 5e-13}) {
    Segm2Der sut;
    ASSERT_EQ(sut.determinePhases(3, 0, valEnd, 0, 0, 0, 0, 0, 0), IPO_OK) << valEnd;
    EXPECT_EQ(sut.dTimeTotal, 0.0) << valEnd;
    for (const PhaseDataSVAJ& p : sut.m_phase) EXPECT_FALSE(p.active) << valEnd;
    EXPECT_EQ(sut.getValByTime(0.0, DERIV_0), valEnd) << valEnd;
    EXPECT_EQ(sut.getValByTime(0.0, DERIV_1), 0.0) << valEnd;
  }
}

TEST_F(SegmTest, Segm2DerConsistentOverFineGrid) {
  struct Case {
    double v0, a0, ve, ae, aMax, j;
  };
  const Case cases[] = {{0, 0, 10, 0, 5, 10}, {0, -2, 10, 0, 5, 10}, {5, 3, -2, 0, 4, 8}, {1, 0, 1.2, 0, 3, 2},
                        {-3, 1, 4, -1, 2, 5}};
  for (const Case& c : cases) {
    Segm2Der sut;
    ASSERT_EQ(sut.determinePhases(c.v0, c.a0, c.ve, c.ae, c.aMax, c.j, c.j, 0, 0), IPO_OK);
    const double T = sut.dTimeTotal;
    const double dt = T / 20000;
    double vPrev = sut.getValByTime(0, DERIV_0), aPrev = sut.getValByTime(0, DERIV_1);
    EXPECT_NEAR(vPrev, c.v0, 1e-12);
    for (int i = 1; i <= 20000; ++i) {
      const double t = i * dt;
      const double v = sut.getValByTime(t, DERIV_0), a = sut.getValByTime(t, DERIV_1);
      ASSERT_NEAR(v - vPrev, dt * (a + aPrev) / 2.0, c.j * dt * dt + 1e-12) << t;
      ASSERT_LE(std::fabs(a - aPrev), c.j * dt * (1 + 1e-9) + 1e-12) << t;
      ASSERT_LE(std::fabs(a), std::fmax(c.aMax, std::fabs(c.a0)) + 1e-9) << t;
      vPrev = v;
      aPrev = a;
    }
    EXPECT_NEAR(vPrev, c.ve, 1e-9);
    EXPECT_NEAR(aPrev, c.ae, 1e-9);
  }
}

TEST_F(SegmTest, Segm2Der3PhDefaultsAndPlateau) {
  Segm2Der3Ph sut;
  EXPECT_EQ(sut.dTimeTotal, -1.0);
  EXPECT_EQ(sut.getDTimeTotal(), 0.0);
  EXPECT_STREQ(sut.getID(), "motion::core::ipo::Segm2Der3Ph");
  ASSERT_EQ(sut.determinePhases(0, 10, 5, 10, 0), IPO_OK);
  EXPECT_NEAR(sut.getDTimeTotal(), 2.5, 1e-12);
  EXPECT_NEAR(sut.getValByTime(2.5, DERIV_0), 10.0, 1e-12);
  EXPECT_EQ(sut.determinePhases(0, 10, 0, 10, 0), IPO_E_NO_SOLUTION);
  EXPECT_TRUE(m_trace.records().empty());
  motion::core::IAmCreatable* fresh = sut.createNew();
  EXPECT_EQ(static_cast<Segm2Der3Ph*>(fresh)->dTimeTotal, -1.0);
  delete fresh;
}

// A D1 limit of 0 leaves no time to change the value: a change within
// 1e-12 is taken as a step and no phase runs (the fixture fails on a
// raised division flag), a larger one has no solution. A limit that is
// tiny but not 0 still ramps, however long that takes.
TEST_F(SegmTest, Segm2Der3PhWithoutADerivativeLimit) {
  struct Case {
    double valEnd, valD1Max, valD2Max;
    MotionResult result;
    double dTimeTotal;
  };
  const Case cases[] = {
      {1e-12, 0.0, 10.0, IPO_OK, 0.0},
      {-1e-12, 0.0, 10.0, IPO_OK, 0.0},
      {1e-12, 0.0, 0.0, IPO_OK, 0.0},
      {0.0, 0.0, 10.0, IPO_OK, 0.0},
      {1e-11, 0.0, 10.0, IPO_E_NO_SOLUTION, -1.0},
      {1e-11, 0.0, 0.0, IPO_E_NO_SOLUTION, -1.0},
      {1.0, 1e-13, 0.0, IPO_OK, 1e13},
      {1.0, 1e-13, 10.0, IPO_OK, 1e13 + 1e-14},
  };
  for (const Case& c : cases) {
    Segm2Der3Ph sut;
    ASSERT_EQ(sut.determinePhases(0.0, c.valEnd, c.valD1Max, c.valD2Max, 0.0), c.result)
        << c.valEnd << " " << c.valD1Max;
    if (c.result != IPO_OK) continue;
    EXPECT_NEAR(sut.getDTimeTotal(), c.dTimeTotal, 1e-12 * c.dTimeTotal) << c.valEnd << " " << c.valD1Max;
    EXPECT_TRUE(std::isfinite(sut.getValByTime(0.5 * sut.getDTimeTotal(), DERIV_INTEGRAL)));
    EXPECT_NEAR(sut.getValByTime(sut.getDTimeTotal(), DERIV_0), c.valEnd, 1e-12) << c.valEnd << " " << c.valD1Max;
  }
}

// The five-phase segment alike: a D1 limit that is tiny but not 0 ramps.
TEST_F(SegmTest, Segm2DerWithATinyDerivativeLimitRamps) {
  for (const double d2 : {0.0, 10.0}) {
    Segm2Der sut;
    ASSERT_EQ(sut.determinePhases(0, 0, 1, 0, 1e-13, d2, d2, 0, 0), IPO_OK) << d2;
    EXPECT_NEAR(sut.dTimeTotal, 1e13, 1e1) << d2;
    EXPECT_NEAR(sut.getValByTime(sut.dTimeTotal, DERIV_0), 1.0, 1e-9) << d2;
  }
}

TEST_F(SegmTest, TrajWithAllPhasesMatchesReference) {
  TrajSVAJ7Ph sut;
  EXPECT_EQ(sut.getDTimeTotal(), -1.0);
  ASSERT_EQ(sut.determinePhases(10, 2, 4, 16), IPO_OK);
  EXPECT_NEAR(sut.m_phase[0].dTime, 0.25, 1e-12);
  EXPECT_NEAR(sut.m_phase[1].dTime, 0.25, 1e-12);
  EXPECT_NEAR(sut.m_phase[3].dTime, 4.25, 1e-12);
  EXPECT_NEAR(sut.getDTimeTotal(), 5.75, 1e-12);
  EXPECT_NEAR(sut.getValByTime(5.75, DERIV_INTEGRAL), 10.0, 1e-12);
}

TEST_F(SegmTest, TrajNegativeWayMirrorsPositive) {
  TrajSVAJ7Ph pos, neg;
  ASSERT_EQ(pos.determinePhases(10, 2, 4, 16), IPO_OK);
  ASSERT_EQ(neg.determinePhases(-10, 2, 4, 16), IPO_OK);
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(neg.m_phase[i].dTime, pos.m_phase[i].dTime, 1e-12);
    EXPECT_NEAR(neg.m_phase[i].sEnd, -pos.m_phase[i].sEnd, 1e-12);
    EXPECT_NEAR(neg.m_phase[i].vEnd, -pos.m_phase[i].vEnd, 1e-12);
    EXPECT_NEAR(neg.m_phase[i].aEnd, -pos.m_phase[i].aEnd, 1e-12);
    EXPECT_NEAR(neg.m_phase[i].jrk, -pos.m_phase[i].jrk, 1e-12);
  }
}

TEST_F(SegmTest, TrajUnlimitedJerkGivesTrapezoid) {
  for (double j : {0.0, 100000.0, 250000.0}) {
    TrajSVAJ7Ph sut;
    ASSERT_EQ(sut.determinePhases(10, 2, 4, j), IPO_OK);
    EXPECT_FALSE(sut.m_phase[0].active);
    EXPECT_NEAR(sut.getDTimeTotal(), 0.5 + 4.5 + 0.5, 1e-12) << j;
    EXPECT_NEAR(sut.getValByTime(sut.getDTimeTotal(), DERIV_INTEGRAL), 10.0, 1e-12);
  }
}

TEST_F(SegmTest, TrajZeroLimitsAreNoSolutionNotDivision) {
  TrajSVAJ7Ph sut;
  EXPECT_EQ(sut.determinePhases(10, 0, 4, 16), IPO_E_NO_SOLUTION);
  EXPECT_EQ(sut.determinePhases(10, 2, 0, 16), IPO_E_NO_SOLUTION);
  EXPECT_EQ(sut.determinePhases(10, 0, 4, 0), IPO_E_NO_SOLUTION);
  EXPECT_EQ(sut.determinePhases(std::numeric_limits<double>::infinity(), 2, 4, 16), IPO_E_NO_SOLUTION);
  EXPECT_TRUE(m_trace.records().empty());
  EXPECT_EQ(sut.determinePhases(0, 0, 0, 16), IPO_OK);
  EXPECT_EQ(sut.getDTimeTotal(), 0.0);
}

// Only where the phases would divide by zero, or compare a NaN, is a
// limit of 0 refused; a jerk-limited trajectory without velocity and
// without way keeps its four jerk phases, each of zero length.
TEST_F(SegmTest, TrajWithoutVelocityOrWayAndNaNLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double dWay, vel, acc, jrk;
    MotionResult result;
  } cases[] = {
      {"no velocity, no way", 0, 0, 4, 16, IPO_OK},
      {"no velocity, way below 1e-12", 5e-13, 0, 4, 16, IPO_OK},
      {"no velocity, way", 1e-11, 0, 4, 16, IPO_E_NO_SOLUTION},
      {"no velocity, no jerk limit", 0, 0, 4, 0, IPO_OK},
      {"NaN way", nan, 2, 4, 16, IPO_E_NO_SOLUTION},
      {"NaN velocity", 10, nan, 4, 16, IPO_E_NO_SOLUTION},
      {"NaN acceleration", 10, 2, nan, 16, IPO_E_NO_SOLUTION},
      {"NaN jerk", 10, 2, 4, nan, IPO_E_NO_SOLUTION},
      {"endless acceleration, no jerk limit", 10, 2, inf, 0, IPO_E_NO_SOLUTION},
      {"endless acceleration and velocity, no jerk limit", 10, inf, inf, 0, IPO_E_NO_SOLUTION},
      {"endless acceleration, no jerk limit, no way", 0, 2, inf, 0, IPO_OK},
      {"endless acceleration, jerk limit", 10, 2, inf, 16, IPO_OK},
      {"endless velocity, no jerk limit", 10, inf, 4, 0, IPO_OK},
  };
  for (const Case& c : cases) {
    TrajSVAJ7Ph sut;
    EXPECT_EQ(sut.determinePhases(c.dWay, c.vel, c.acc, c.jrk), c.result) << c.name;
    if (c.result == IPO_OK) {
      if (std::fabs(c.dWay) <= 1e-12) {
        EXPECT_EQ(sut.getDTimeTotal(), 0.0) << c.name;
      }
      EXPECT_TRUE(std::isfinite(sut.getDTimeTotal())) << c.name;
      EXPECT_NEAR(sut.getValByTime(sut.getDTimeTotal(), DERIV_INTEGRAL), c.dWay, 1e-12) << c.name;
    }
  }
  TrajSVAJ7Ph sut;
  ASSERT_EQ(sut.determinePhases(0, 0, 4, 16), IPO_OK);
  for (int i : {0, 2, 4, 6}) {
    EXPECT_TRUE(sut.m_phase[i].active) << i;
    EXPECT_EQ(sut.m_phase[i].dTime, 0.0) << i;
  }
  for (int i : {1, 3, 5}) EXPECT_FALSE(sut.m_phase[i].active) << i;
  EXPECT_EQ(sut.getExtremeVal(DERIV_0, true), 0.0);
  EXPECT_EQ(sut.getExtremeVal(DERIV_0, false), 0.0);
  EXPECT_TRUE(m_trace.records().empty());
}

TEST_F(SegmTest, TrajStretchedToDuration) {
  TrajSVAJ7Ph sut;
  EXPECT_EQ(sut.determinePhasesByTime(1.0, 10, 2, 4, 16), IPO_TIME_TOO_LONG);
  EXPECT_NEAR(sut.getDTimeTotal(), 5.75, 1e-12);
  const MotionResult r = sut.determinePhasesByTime(8.0, 10, 2, 4, 16);
  EXPECT_TRUE(r == IPO_OK || r == IPO_TIME_NOT_CONVERGED);
  EXPECT_GE(sut.getDTimeTotal(), 5.75);
  EXPECT_LE(sut.getDTimeTotal(), 8.0 + 0.002);
  EXPECT_NEAR(sut.getValByTime(sut.getDTimeTotal(), DERIV_INTEGRAL), 10.0, 1e-12);
}

TEST_F(SegmTest, InterpolatorAndTrajectoryAgreeOnSymmetricLimits) {
  struct Case {
    double s, v, a, j;
  };
  const Case cases[] = {{10, 2, 4, 16}, {1, 2, 1, 1}, {0.2, 5, 2, 3}, {3.75, 10, 1, 1}, {50, 3, 1, 0.5}};
  for (const Case& c : cases) {
    TrajSVAJ7Ph traj;
    ASSERT_EQ(traj.determinePhases(c.s, c.v, c.a, c.j), IPO_OK);
    IpoVAJ ipo;
    ipo.setTargetIpoDistance(c.s);
    ipo.setActCmdVelocity(c.v);
    ipo.setCmdMaxVelocity(c.v);
    ipo.setCmdMaxAcceleration(c.a);
    ipo.setCmdMaxDeceleration(c.a);
    ipo.setCmdMaxJerkAcc(c.j);
    ipo.setCmdMaxJerkDec(c.j);
    ASSERT_EQ(ipo.prepare(), IPO_OK);
    EXPECT_NEAR(ipo.getTotalTime(), traj.getDTimeTotal(), 1e-9) << c.s;
    for (double f : {0.1, 0.3, 0.5, 0.77, 1.0}) {
      const double t = f * traj.getDTimeTotal();
      double p, v, a, j;
      ipo.execute(t, &p, &v, &a, &j);
      EXPECT_NEAR(p, traj.getValByTime(t, DERIV_INTEGRAL), 1e-7) << c.s << " t=" << t;
      EXPECT_NEAR(v, traj.getValByTime(t, DERIV_0), 1e-7) << c.s << " t=" << t;
    }
  }
}

TEST_F(SegmTest, InterpolatorRampAgreesWithThreePhaseVelocitySegment) {
  // The acceleration ramp of a rest-to-rest move with cruise is the
  // three-phase velocity segment from 0 to the cruise velocity.
  struct Case {
    double v, a, j;
  };
  const Case cases[] = {{2, 1, 1}, {0.5, 2, 1}, {3, 4, 16}};
  for (const Case& c : cases) {
    Segm2Der3Ph ramp;
    ASSERT_EQ(ramp.determinePhases(0, c.v, c.a, c.j, 0), IPO_OK);
    IpoVAJ ipo;
    ipo.setTargetIpoDistance(100);
    ipo.setActCmdVelocity(c.v);
    ipo.setCmdMaxVelocity(c.v);
    ipo.setCmdMaxAcceleration(c.a);
    ipo.setCmdMaxDeceleration(c.a);
    ipo.setCmdMaxJerkAcc(c.j);
    ipo.setCmdMaxJerkDec(c.j);
    ASSERT_EQ(ipo.prepare(), IPO_OK);
    const double T = ramp.getDTimeTotal();
    for (double f : {0.2, 0.5, 0.9, 1.0}) {
      double p, v, a, j;
      ipo.execute(f * T, &p, &v, &a, &j);
      EXPECT_NEAR(v, ramp.getValByTime(f * T, DERIV_0), 1e-9) << c.v;
      EXPECT_NEAR(a, ramp.getValByTime(f * T, DERIV_1), 1e-9) << c.v;
      EXPECT_NEAR(p, ramp.getValByTime(f * T, DERIV_INTEGRAL), 1e-9) << c.v;
    }
  }
}
