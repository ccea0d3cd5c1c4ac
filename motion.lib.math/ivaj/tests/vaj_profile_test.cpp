// Phase times of standard profiles and multi-phase profiles by end state
// or by way; every profile is replayed phase by phase.

#include <cmath>
#include <limits>

#include "math_trace_test.h"
#include "motion/core/ipo/math_vaj_trajectory.h"

using namespace motion::core::ipo;
using M = MathVAJTrajectory;

namespace {

class IvajVajProfile : public MathTraceTest {};

struct End {
  double s, v, a;
};

// Replays phases of the given jerks and times from (v0, a0).
End replay(double v0, double a0, const double* jerks, const double* times, int n) {
  End e{0.0, v0, a0};
  for (int i = 0; i < n; ++i) {
    double s, v, a;
    M::calcPhaseByTime(times[i], jerks[i], e.v, e.a, s, v, a);
    e.s += s;
    e.v = v;
    e.a = a;
  }
  return e;
}

}  // namespace

TEST_F(IvajVajProfile, StandstillTimesReachRestWithinLimits) {
  struct C {
    double v0, a0;
  };
  const double dMax = 2.0, jA = 10.0, jD = 8.0;
  for (const C& c : {C{3.0, 0.0}, C{3.0, 1.5}, C{0.1, 0.0}, C{3.0, -1.0}, C{0.5, -1.5}, C{5.0, -2.0}}) {
    double t[4];
    ASSERT_EQ(M::calcPhaseTimesToStandstill(c.v0, c.a0, dMax, jA, jD, t), 0x120000u) << c.v0 << " " << c.a0;
    const double jerks[4] = {-jA, -jD, 0.0, jD};
    const End e = replay(c.v0, c.a0, jerks, t, 4);
    EXPECT_NEAR(e.v, 0.0, 1e-9);
    EXPECT_NEAR(e.a, 0.0, 1e-9);
    for (double x : t) EXPECT_GE(x, 0.0);
  }
  double t[4] = {1, 1, 1, 1};
  EXPECT_EQ(M::calcPhaseTimesToStandstill(0.0, 1.0, dMax, jA, jD, t), 0x12000Bu);
  EXPECT_EQ(t[0] + t[1] + t[2] + t[3], 0.0);
  // Taking back -2 with jerk 8 alone removes 0.25 m/s: more than 0.1.
  EXPECT_EQ(M::calcPhaseTimesToStandstill(0.1, -2.0, dMax, jA, jD, t), 0xF0120210u);
  EXPECT_EQ(M::calcPhaseTimesToStandstill(1.0, 0.0, dMax, jA, 0.0, t), 0xF0120007u);
}

TEST_F(IvajVajProfile, TargetVelocityTimesReachTarget) {
  struct C {
    double v0, a0, vT;
  };
  const double aMax = 2.0, dMax = 3.0, jA = 10.0, jD = 12.0;
  for (const C& c : {C{0.0, 0.0, 2.0}, C{1.0, 1.0, 3.0}, C{3.0, 0.0, 1.0}, C{3.0, -1.0, 0.5}, C{1.0, -1.0, 3.0},
                     C{1.0, 1.5, 0.2}, C{1.0, 0.0, 1.01}}) {
    double t[4];
    bool acc = false;
    ASSERT_FALSE(ipoFailed(M::calcPhaseTimesToTargetVelocity(c.v0, c.a0, c.vT, aMax, dMax, jA, jD, t, acc)));
    const double jerks[4] = {acc ? (c.a0 < 0 ? jD : -jA) : (c.a0 > 0 ? -jA : jD),
                             acc ? jA : -jD, 0.0, acc ? -jA : jD};
    const End e = replay(c.v0, c.a0, jerks, t, 4);
    EXPECT_NEAR(e.v, c.vT, 1e-9) << c.v0 << " " << c.a0 << " " << c.vT;
    EXPECT_NEAR(e.a, 0.0, 1e-9);
  }
  double t[4];
  bool acc = true;
  ASSERT_EQ(M::calcPhaseTimesToTargetVelocity(1.0, 0.0, 1.0, aMax, dMax, jA, jD, t, acc), 0x120000u);
  EXPECT_FALSE(acc);
  EXPECT_EQ(t[0] + t[1] + t[2] + t[3], 0.0);
  EXPECT_EQ(M::calcPhaseTimesToTargetVelocity(1.0, 2.5, 1.0, aMax, dMax, jA, jD, t, acc), 0xF0120007u);
}

TEST_F(IvajVajProfile, FromStandstillToAccZeroShortAndLongWays) {
  const double aMax = 2.0, j = 10.0, vMax = 1.5;
  for (double s : {0.01, 0.3, 5.0}) {
    double vEff = 0, t[4];
    ASSERT_EQ(M::calcPhaseTimesFromStandstillToAccZero(s, aMax, j, vMax, vEff, t), 0x120000u);
    const double jerks[4] = {j, 0.0, -j, 0.0};
    const End e = replay(0.0, 0.0, jerks, t, 4);
    EXPECT_NEAR(e.v, vEff, 1e-9);
    EXPECT_NEAR(e.a, 0.0, 1e-9);
    EXPECT_LE(vEff, vMax + 1e-12);
    if (s > 1.0) {
      EXPECT_EQ(vEff, vMax);
      EXPECT_GT(t[3], 0.0);
      EXPECT_NEAR(e.s, s, 1e-9);
    } else {
      EXPECT_EQ(t[3], 0.0);
      EXPECT_LT(vEff, vMax);
      EXPECT_NEAR(e.s, s, 1e-9);
    }
  }
}

TEST_F(IvajVajProfile, StandstillToStandstillCoversTheWay) {
  for (double s : {0.001, 0.5, 20.0}) {
    double aMax = 2.0, jA = 10.0, dMax = 3.0, jD = 20.0, t[7];
    ASSERT_EQ(M::calcPhaseTimesFromStandstillToStandstill(s, 1.5, aMax, jA, dMax, jD, t), 0x120000u);
    EXPECT_EQ(aMax, 2.0);
    EXPECT_EQ(jD, 10.0);
    const double jerks[7] = {jA, 0, -jA, 0, -jA, 0, jA};
    const End e = replay(0.0, 0.0, jerks, t, 7);
    EXPECT_NEAR(e.s, s, 1e-9) << s;
    EXPECT_NEAR(e.v, 0.0, 1e-9);
  }
}

// Seven phases from (v0, a0) to (vE, aE): a start acceleration that is not
// positive is first taken straight to the end acceleration (down to a lower
// one, up to a higher one), then a peak or a deeper deceleration makes up
// the velocity.
TEST_F(IvajVajProfile, PhaseTimesToEndConditionReachTheEndState) {
  struct C {
    const char* what;
    double v0, a0, vE, aE;
  };
  const double aMax = 2.0, dMax = 3.0, jA = 10.0, jD = 8.0;
  const C cases[] = {
      {"positive start, more velocity", 1.0, 0.5, 2.0, -0.5},
      {"positive start, less velocity", 1.0, 0.5, 0.2, -0.5},
      {"start above the end, small peak", 1.0, -0.2, 1.0, -1.0},
      {"start above the end, peak at the limit", 1.0, -0.2, 1.5, -1.0},
      {"start above the end, deeper deceleration", 1.0, -0.2, 0.3, -1.0},
      {"start above the end, deceleration at the limit", 5.0, -0.2, 0.5, -1.0},
      {"start above the end, balance even", 1.0, -0.2, 0.94, -1.0},
      {"start below the end, peak", 1.0, -1.5, 2.0, -0.5},
      {"start below the end, deeper deceleration", 1.0, -1.5, 0.2, -0.5},
      {"zero start and end", 1.0, 0.0, 5.0, 0.0},
  };
  for (const C& c : cases) {
    double t[7];
    ASSERT_EQ(M::calcPhaseTimesToEndCondition(c.v0, c.a0, c.vE, c.aE, aMax, dMax, jA, jD, t), 0x120000u) << c.what;
    const double jerks[7] = {c.a0 >= c.aE ? -jD : jD, jA, 0.0, -jA, -jD, 0.0, jD};
    const End e = replay(c.v0, c.a0, jerks, t, 7);
    EXPECT_NEAR(e.v, c.vE, 1e-9) << c.what;
    EXPECT_NEAR(e.a, c.aE, 1e-9) << c.what;
    for (double x : t) EXPECT_GE(x, 0.0) << c.what;
    if (c.a0 <= 0.0) {
      EXPECT_NEAR(t[0], std::fabs(c.a0 - c.aE) / jD, 1e-12) << c.what;
    }
  }
  // Down from -0.2 to -1 with jerk 1 takes 0.8 s, not the 0.2 s up to 0.
  double t[7];
  ASSERT_EQ(M::calcPhaseTimesToEndCondition(1.0, -0.2, 0.5, -1.0, aMax, dMax, 1.0, 1.0, t), 0x120000u);
  EXPECT_NEAR(t[0], 0.8, 1e-12);
}

TEST_F(IvajVajProfile, EndConditionProfilesReachTheirEndState) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct C {
    double v0, a0, vE, aE;
    bool neg;
  };
  const double aMax = 2.0, jA = 10.0, jD = 8.0;
  for (const C& c : {C{0.0, 0.0, 3.0, 0.0, false}, C{1.0, 0.5, 1.5, 1.0, false}, C{1.0, -1.0, 3.0, -0.5, false},
                     C{3.0, 0.0, 0.5, 0.0, true}, C{3.0, 1.0, 0.5, -1.0, true}}) {
    double s = 0, t[5];
    ASSERT_EQ(M::calc5PhJrkJrkAccJrkJrkByEndCond(c.v0, c.a0, c.vE, c.aE, aMax, jA, jD, s, t, c.neg, nan),
              0x120000u)
        << c.v0 << " " << c.a0;
    const double sg = c.neg ? -1.0 : 1.0;
    const double jl = c.neg ? -jA : jD;
    const double jm = c.neg ? jD : jA;
    const double jerks[5] = {jl, sg * jm, 0.0, -sg * jm, c.neg ? jA : -jD};
    const End e = replay(c.v0, c.a0, jerks, t, 5);
    EXPECT_NEAR(e.v, c.vE, 1e-9);
    EXPECT_NEAR(e.a, c.aE, 1e-9);
    EXPECT_NEAR(e.s, s, 1e-9);
  }
  // An end acceleration one ulp beyond the limit counts as the limit.
  double s, t[3];
  EXPECT_EQ(M::calc3PhJrkAccJrkByEndCond(0.0, 0.0, 3.0, std::nextafter(aMax, 10.0), aMax, jA, s, t, false, nan),
            0x120000u);
  EXPECT_EQ(M::calc3PhJrkAccJrkByEndCond(3.0, 0.0, 0.0, std::nextafter(-aMax, -10.0), aMax, jA, s, t, true, nan),
            0x120000u);
  EXPECT_EQ(M::calc3PhJrkAccJrkByEndCond(0.0, 0.0, 3.0, 2.1, aMax, jA, s, t, false, nan), 0xF0120007u);
  // Accelerating cannot lower the velocity, whatever peak is given.
  EXPECT_EQ(M::calc3PhJrkAccJrkByEndCond(3.0, 0.0, 1.0, 0.0, aMax, jA, s, t, false, 1.0), 0xF0120207u);
  // A given peak at the limit itself takes no constant phase.
  ASSERT_EQ(M::calc3PhJrkAccJrkByEndCond(0.0, 0.0, 3.0, 0.0, aMax, jA, s, t, false, aMax), 0x120000u);
  EXPECT_EQ(t[1], 0.0);
  EXPECT_DOUBLE_EQ(t[0], aMax / jA);
}

TEST_F(IvajVajProfile, WayProfilesCoverTheWay) {
  const double aMax = 2.0, j = 10.0;
  for (double s : {0.01, 0.5, 4.0}) {
    double vE = 0, aE = 0, t[2];
    ASSERT_EQ(M::calc2PhJrkAccByWay(1.0, 0.0, s, aMax, j, vE, aE, t, false), 0x120000u);
    const double jerks[2] = {j, 0.0};
    const End e = replay(1.0, 0.0, jerks, t, 2);
    EXPECT_NEAR(e.s, s, 1e-9);
    EXPECT_NEAR(e.v, vE, 1e-9);
    double vE3 = 0, t3[3];
    ASSERT_EQ(M::calc3PhJrkAccJrkByWayAndAccEndCond(1.0, 0.0, 0.0, s, aMax, j, vE3, t3, false), 0x120000u) << s;
    const double jerks3[3] = {j, 0.0, -j};
    const End e3 = replay(1.0, 0.0, jerks3, t3, 3);
    EXPECT_NEAR(e3.s, s, 1e-5);
    EXPECT_NEAR(e3.a, 0.0, 1e-9);
    EXPECT_NEAR(e3.v, vE3, 1e-9);
  }
  double vE = 0, aE = 0, t[3];
  EXPECT_EQ(M::calc2PhJrkAccByWay(-1.0, 0.0, 1.0, aMax, j, vE, aE, t, false), 0xF0120007u);
  // Braking would stop before the way is covered.
  EXPECT_EQ(M::calc2PhJrkAccByWay(0.5, 0.0, 10.0, aMax, j, vE, aE, t, true), 0xF0120210u);
  // The end acceleration is reached by one jerk phase before the way.
  EXPECT_EQ(M::calc3PhJrkAccJrkByWayAndAccEndCond(1.0, 0.0, 1.5, 1e-4, aMax, j, vE, t, false), 0xF0120204u);
  vE = 0.0;
  double t4[4];
  ASSERT_EQ(M::calc4PhJrkJrkAccJrkByWayAndAccEndCond(1.0, -1.0, 0.0, 1.0, aMax, j, 8.0, vE, t4, false), 0x120000u);
  const double jerks4[4] = {8.0, j, 0.0, -j};
  const End e4 = replay(1.0, -1.0, jerks4, t4, 4);
  EXPECT_NEAR(e4.s, 1.0, 1e-5);
  EXPECT_NEAR(e4.v, vE, 1e-9);
}

// A peak just above the limit: the two ramps at the limit leave a velocity
// change that rounding makes a hair smaller than theirs; the constant phase
// between them is then empty, never of negative duration.
TEST_F(IvajVajProfile, ConstantPhaseAtTheLimitIsNeverNegative) {
  double s = 0.0, t[3] = {-1.0, -1.0, -1.0};
  ASSERT_EQ(M::calc3PhJrkAccJrkByEndCond(4.939085945356943, -2.311046471246061, 5.095577450250848,
                                         0.3738232419590579, 3.0, 40.0, s, t, false,
                                         std::numeric_limits<double>::quiet_NaN()),
            0x120000u);
  EXPECT_GE(t[1], 0.0);
  EXPECT_NEAR(t[1], 0.0, 1e-12);
}

// A zero limit would be a divisor in every one of these profiles (a raised
// floating-point flag is fatal in the cycle): each refuses it instead.
TEST_F(IvajVajProfile, ZeroLimitsAreRefusedNotDividedBy) {
  double t[7];
  double vEff = 0.0, s = 0.0;
  double aMax = 0.0, jA = 10.0, dMax = 2.0, jD = 8.0;
  bool accelerating = false;
  const struct {
    const char* what;
    MotionResult r;
  } cases[] = {
      {"standstill, no deceleration", M::calcPhaseTimesToStandstill(1.0, 0.0, 0.0, 10.0, 8.0, t)},
      {"target velocity below, no deceleration",
       M::calcPhaseTimesToTargetVelocity(2.0, 0.0, 1.0, 2.0, 0.0, 10.0, 8.0, t, accelerating)},
      {"target velocity above, no acceleration",
       M::calcPhaseTimesToTargetVelocity(1.0, 0.0, 2.0, 0.0, 2.0, 10.0, 8.0, t, accelerating)},
      {"end condition, no deceleration", M::calcPhaseTimesToEndCondition(1.0, 0.5, 0.5, -0.5, 2.0, 0.0, 10.0, 8.0, t)},
      {"standstill to zero acceleration, no jerk", M::calcPhaseTimesFromStandstillToAccZero(1.0, 2.0, 0.0, 1.0, vEff, t)},
      {"standstill to standstill, no acceleration",
       M::calcPhaseTimesFromStandstillToStandstill(1.0, 1.0, aMax, jA, dMax, jD, t)},
      {"end condition by four phases, no jerk",
       M::calc4PhJrkJrkAccJrkByEndCond(2.0, 0.0, 1.0, 0.0, 2.0, 0.0, 8.0, s, t, true,
                                       std::numeric_limits<double>::quiet_NaN())},
  };
  for (const auto& c : cases) EXPECT_EQ(c.r, 0xF0120007u) << c.what;
}
