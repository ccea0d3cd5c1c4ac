#include <algorithm>
#include <cmath>
#include <limits>

#include "math_trace_test.h"
#include "motion/core/ipo/ipo_stop.h"
#include "motion/core/safe_zones/intersection_aabox.h"
#include "profile_check.h"

using namespace motion::core::ipo;
using motion::core::CollisionAvoidance;

namespace {
class IpoStopTest : public MathTraceTest {};

void setStop(IpoStop& s, double v0, double a0, double dec, double jd) {
  s.setStartVelocity(v0);
  s.setStartAcceleration(a0);
  s.setCmdMaxDeceleration(dec);
  s.setCmdMaxJerkDec(jd);
  s.activateRecalculation();
}
}  // namespace

TEST_F(IpoStopTest, StopWithoutJerkMatchesReference) {
  IpoStop sut;
  setStop(sut, 2, 0, 1, 0);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_DOUBLE_EQ(sut.getTotalTime(), 2.0);
  EXPECT_DOUBLE_EQ(sut.getTotalWay(), 2.0);
  double p, v, a, j;
  sut.execute(1.0, &p, &v, &a, &j);
  EXPECT_DOUBLE_EQ(p, 1.5);
  EXPECT_DOUBLE_EQ(v, 1.0);
  EXPECT_DOUBLE_EQ(a, -1.0);
}

TEST_F(IpoStopTest, StopWithNegativeVelocityIsMirrored) {
  IpoStop sut;
  setStop(sut, -2, 0, 1, 0);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_DOUBLE_EQ(sut.getTotalWaySigned(), -2.0);
  EXPECT_DOUBLE_EQ(sut.getTotalWay(), 2.0);
  double p, v, a, j;
  sut.execute(1.0, &p, &v, &a, &j);
  EXPECT_DOUBLE_EQ(v, -1.0);
}

// A time before the start is evaluated with section 1's formula and the
// configured deceleration jerk, also when that jerk is too small to limit
// the profile (sections 1 and 3 then last 0 s).
TEST_F(IpoStopTest, TimeBeforeTheStartFollowsSectionOneWithTheConfiguredJerk) {
  const double jerks[] = {0.0, 5e-5, 4.0};
  for (double jd : jerks) {
    IpoStop sut;
    setStop(sut, 2, 0, 1, jd);
    ASSERT_EQ(sut.prepare(), IPO_OK) << jd;
    const double t = -0.5;
    double p, v, a, j;
    ASSERT_EQ(sut.execute(t, &p, &v, &a, &j), IPO_OK) << jd;
    EXPECT_DOUBLE_EQ(j, -jd) << jd;
    EXPECT_DOUBLE_EQ(a, -jd * t) << jd;
    EXPECT_DOUBLE_EQ(v, 2.0 - jd * t * t / 2.0) << jd;
    EXPECT_DOUBLE_EQ(p, 2.0 * t - jd * t * t * t / 6.0) << jd;
  }
}

// The sections show in the jerk handed out: -jd up to T1 = 0.5, none up to
// T1 + T2 = 5.0, +jd up to the total time 5.5 (so T3 = 0.5).
TEST_F(IpoStopTest, StopWithJerkMatchesReference) {
  IpoStop sut;
  setStop(sut, 10, 0, 2, 4);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_DOUBLE_EQ(sut.getTotalTime(), 5.5);
  const struct {
    double t, jerk;
  } cases[] = {
      {0.0, -4.0}, {std::nextafter(0.5, 0.0), -4.0}, {0.5, 0.0}, {std::nextafter(5.0, 0.0), 0.0},
      {5.0, 4.0},  {std::nextafter(5.5, 0.0), 4.0},  {5.5, 0.0},
  };
  for (const auto& c : cases) {
    double p, v, a, j;
    ASSERT_EQ(sut.execute(c.t, &p, &v, &a, &j), IPO_OK) << c.t;
    EXPECT_EQ(j, c.jerk) << c.t;
  }
  double p, v, a, j;
  sut.execute(0.5, &p, &v, &a, &j);
  EXPECT_NEAR(a, -2.0, 1e-12);  // the deceleration limit reached at T1
  sut.execute(5.0, &p, &v, &a, &j);
  EXPECT_NEAR(v, 0.5, 1e-12);  // the velocity section 3 takes away: dec^2 / (2 jd)
}

TEST_F(IpoStopTest, StandstillNeedsNoDeceleration) {
  IpoStop sut;
  setStop(sut, 0, 0, 0, 0);
  EXPECT_EQ(sut.prepare(), IPO_OK);
  EXPECT_EQ(sut.getTotalTime(), 0.0);
  EXPECT_EQ(sut.getTotalWay(), 0.0);
}

// The start acceleration is clamped to the deceleration's magnitude. Given
// with the wrong sign, the range from -dec to dec would be empty and a
// resting start would be pushed to one of its ends, so that an axis at
// standstill got a stop profile that moves it. It stays at rest.
TEST_F(IpoStopTest, StandstillWithANegativeDecelerationStaysAtRest) {
  struct Row {
    double v0, dec, jd;
  };
  const Row rows[] = {{0, -1, 1}, {5e-7, -2, 4}, {-5e-7, -0.5, 2}};
  for (const Row& r : rows) {
    IpoStop sut;
    setStop(sut, r.v0, 0, r.dec, r.jd);
    ASSERT_EQ(sut.prepare(), IPO_OK) << r.v0 << " " << r.dec;
    EXPECT_EQ(sut.getTotalTime(), 0.0) << r.v0 << " " << r.dec;
    EXPECT_EQ(sut.getTotalWay(), 0.0) << r.v0 << " " << r.dec;
    for (double t : {0.0, 0.5}) {
      double p = 7, v = 7, a = 7, j = 7;
      ASSERT_EQ(sut.execute(t, &p, &v, &a, &j), IPO_OK);
      EXPECT_EQ(p, 0.0) << r.v0 << " " << r.dec << " t=" << t;
      EXPECT_EQ(v, 0.0) << r.v0 << " " << r.dec << " t=" << t;
      EXPECT_EQ(a, 0.0) << r.v0 << " " << r.dec << " t=" << t;
      EXPECT_EQ(j, 0.0) << r.v0 << " " << r.dec << " t=" << t;
    }
  }
}

TEST_F(IpoStopTest, MovingWithoutDecelerationFails) {
  IpoStop sut;
  setStop(sut, 1, 0, 0, 1);
  EXPECT_EQ(sut.prepare(), IPO_E_INVALID);
}

// A failed stop resets the section times, velocities, positions and the stop
// way; its total time and the deceleration of the stop before stay, and the
// set-points are taken from what is left.
TEST_F(IpoStopTest, FailedStopKeepsTotalTimeAndDecelerationOfTheStopBefore) {
  IpoStop sut;
  setStop(sut, 2, 0, 1, 0);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  ASSERT_DOUBLE_EQ(sut.getTotalTime(), 2.0);
  sut.setCmdMaxDeceleration(0);
  sut.activateRecalculation();
  ASSERT_EQ(sut.prepare(), IPO_E_INVALID);
  EXPECT_EQ(sut.getTotalWay(), 0.0);
  EXPECT_DOUBLE_EQ(sut.getTotalTime(), 2.0);
  double p = 7, v = 7, a = 7, j = 7;
  EXPECT_EQ(sut.execute(1.0, &p, &v, &a, &j), IPO_OK);
  EXPECT_DOUBLE_EQ(p, -0.5);
  EXPECT_DOUBLE_EQ(v, -1.0);
  EXPECT_DOUBLE_EQ(a, -1.0);
  EXPECT_EQ(j, 0.0);
}

TEST_F(IpoStopTest, SecondPrepareWithoutRecalculationKeepsStop) {
  IpoStop sut;
  setStop(sut, 2, 0, 1, 0);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  sut.setStartVelocity(4);
  EXPECT_EQ(sut.prepare(), IPO_OK);
  EXPECT_DOUBLE_EQ(sut.getTotalTime(), 2.0);
}

TEST_F(IpoStopTest, StopWayEqualsBrakingDistanceAndIsConsistent) {
  struct Case {
    double v, a, dec, j;
  };
  const Case cases[] = {{2, 0, 1, 1},  {10, 0, 2, 4},   {1, 0.5, 1, 1}, {0.3, 0, 1, 1}, {0.5, -1, 1, 1},
                        {-2, 0, 1, 1}, {2, 0, 1, 0},    {3, -0.5, 2, 10}, {-1, 0.8, 1, 3}, {5, 3, 1, 1},
                        {1, -3, 1, 1}, {-4, -2.5, 2, 5}};
  for (const Case& c : cases) {
    IpoStop sut;
    setStop(sut, c.v, c.a, c.dec, c.j);
    ASSERT_EQ(sut.prepare(), IPO_OK) << c.v << " " << c.a;
    // The stop starts from its start acceleration clamped to the limit; the
    // braking distance of an acceleration beyond it ramps it down instead.
    const double a = std::clamp(c.a, -c.dec, c.dec);
    const double d = CollisionAvoidance::getBrakingDistance(c.v, a, c.dec, c.j);
    EXPECT_NEAR(sut.getTotalWaySigned(), d, 1e-12) << c.v << " " << c.a;
    if (c.j > 0.0) {
      checkProfile(sut, {std::fabs(c.v) + c.a * c.a / c.j, c.dec, c.dec, c.j}, {d, 0, 0},
                   "stop v=" + std::to_string(c.v) + " a=" + std::to_string(c.a));
    }
  }
}

TEST_F(IpoStopTest, AccelerationJerkFreshObjectHasNoTime) {
  IpoAJ sut;
  EXPECT_EQ(sut.getTotalTime(), -1.0);
}

TEST_F(IpoStopTest, AccelerationJerkChangesVelocityWithinLimits) {
  struct Case {
    double v0, a0, ve, acc, dec, jA, jD;
  };
  const Case cases[] = {{0, 0, 5, 2, 2, 4, 4}, {5, 0, 1, 2, 3, 4, 6}, {2, 1, -3, 2, 2, 4, 4}, {-1, 0, 2, 1, 1, 2, 2}};
  for (const Case& c : cases) {
    IpoAJ sut;
    sut.setStartVelocity(c.v0);
    sut.setStartAcceleration(c.a0);
    sut.setEndVelocity(c.ve);
    sut.setCmdMaxAcceleration(c.acc);
    sut.setCmdMaxDeceleration(c.dec);
    sut.setCmdMaxJerkAcc(c.jA);
    sut.setCmdMaxJerkDec(c.jD);
    ASSERT_EQ(sut.prepare(), IPO_OK);
    const double T = sut.getTotalTime();
    ASSERT_GT(T, 0.0);
    double p, v, a, j;
    sut.execute(T, &p, &v, &a, &j);
    EXPECT_NEAR(v, c.ve, 1e-9);
    EXPECT_NEAR(a, 0.0, 1e-9);
    EXPECT_NEAR(p, sut.getTotalWaySigned(), 1e-12);
    EXPECT_EQ(sut.execute(-1.0, &p, &v, &a, &j), IPO_E_INVALID);
  }
}

// A time that is no number is refused like one before the start, and
// nothing is written: evaluated, the segment gives NaN set-points with
// success. The refusal raises no floating-point flag (the fixture checks).
TEST_F(IpoStopTest, AccelerationJerkTimeThatIsNoNumberIsRefused) {
  IpoAJ sut;
  sut.setEndVelocity(5);
  sut.setCmdMaxAcceleration(2);
  sut.setCmdMaxDeceleration(2);
  sut.setCmdMaxJerkAcc(4);
  sut.setCmdMaxJerkDec(4);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  double p = 7.0, v = 7.0, a = 7.0, j = 7.0;
  EXPECT_EQ(sut.execute(std::numeric_limits<double>::quiet_NaN(), &p, &v, &a, &j), IPO_E_INVALID);
  EXPECT_EQ(p, 7.0);
  EXPECT_EQ(v, 7.0);
  EXPECT_EQ(a, 7.0);
  EXPECT_EQ(j, 7.0);
}

TEST_F(IpoStopTest, AccelerationJerkZeroLimitFailsWithoutDivision) {
  IpoAJ sut;
  sut.setEndVelocity(5);
  sut.setCmdMaxAcceleration(0);
  sut.setCmdMaxDeceleration(0);
  sut.setCmdMaxJerkAcc(4);
  sut.setCmdMaxJerkDec(4);
  EXPECT_EQ(sut.prepare(), IPO_E_NO_SOLUTION);
  // Time and way are those of the segment as far as it got, not the fresh
  // object's -1: a segment built from the same arguments shows them.
  Segm2Der ref;
  EXPECT_EQ(ref.determinePhases(0.0, 0.0, 5.0, 0.0, 0.0, 4.0, 4.0, 0.0, 0.0), IPO_E_NO_SOLUTION);
  const double refTime = ref.m_phase[4].tEnd - ref.m_phase[0].tStart;
  EXPECT_EQ(sut.getTotalTime(), refTime);
  EXPECT_EQ(sut.getTotalWaySigned(), ref.getValByTime(refTime, motion::core::math::DERIV_INTEGRAL));
  EXPECT_NE(sut.getTotalTime(), -1.0);
  EXPECT_TRUE(std::isfinite(sut.getTotalWaySigned()));
}
