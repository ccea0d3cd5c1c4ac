#include <cmath>
#include <limits>

#include "math_trace_test.h"
#include "motion/core/ipo/ipo_va.h"

using namespace motion::core::ipo;

namespace {

struct Out {
  double p = 0, v = 0, a = 0, j = 0;
};

Out eval(IIpo& ipo, double t, MotionResult* r = nullptr) {
  Out o;
  const MotionResult res = ipo.execute(t, &o.p, &o.v, &o.a, &o.j);
  if (r != nullptr) *r = res;
  return o;
}

void setVA(Ipo& ipo, double s, double v0, double vc, double ve, double acc, double dec) {
  ipo.setTargetIpoDistance(s);
  ipo.setStartVelocity(v0);
  ipo.setActCmdVelocity(vc);
  ipo.setCmdMaxVelocity(vc);
  ipo.setEndVelocity(ve);
  ipo.setCmdMaxAcceleration(acc);
  ipo.setCmdMaxDeceleration(dec);
}

class IpoVaTest : public MathTraceTest {};

}  // namespace

TEST_F(IpoVaTest, StartVelocityBelowRestToleranceIsStoredAsZero) {
  // The ramp without a ramp starts, and stays, at the stored start velocity.
  for (double v0 : {5e-11, -5e-11}) {
    IpoSegmAccAdjust ramp;
    ramp.setStartVelocity(v0);
    ASSERT_EQ(ramp.prepare(), IPO_OK);
    EXPECT_EQ(eval(ramp, 0.0).v, 0.0) << v0;
  }
  // An empty hold profile ends with the stored end velocity.
  IpoSegmVA sut;
  sut.setEndVelocity(5e-11);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_EQ(eval(sut, 1.0).v, 5e-11);
}

TEST_F(IpoVaTest, SegmentWithCruiseHasThreeSectionsOfReferenceDuration) {
  IpoSegmVA sut;
  setVA(sut, 10, 0, 2, 0, 1, 1);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  // Sections of 2, 3 and 2 s, seen in the acceleration at their joints.
  EXPECT_EQ(eval(sut, 1.999).a, 1.0);
  EXPECT_EQ(eval(sut, 2.0).a, 0.0);
  EXPECT_DOUBLE_EQ(eval(sut, 2.0).v, 2.0);
  EXPECT_EQ(eval(sut, 4.999).a, 0.0);
  EXPECT_EQ(eval(sut, 5.0).a, -1.0);
  EXPECT_EQ(eval(sut, 6.999).a, -1.0);
  EXPECT_DOUBLE_EQ(sut.getTotalTime(), 7.0);
  EXPECT_DOUBLE_EQ(eval(sut, 2).p, 2.0);
  EXPECT_DOUBLE_EQ(eval(sut, 5).p, 8.0);
  EXPECT_NEAR(eval(sut, 7).p, 10.0, 1e-12);
}

TEST_F(IpoVaTest, ShortSegmentPeaksBelowCruise) {
  IpoSegmVA sut;
  setVA(sut, 2, 0, 2, 0, 1, 1);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  // Peak sqrt(2) after sqrt(2) s, no cruise: the deceleration follows at once.
  const double tPeak = std::sqrt(2.0);
  EXPECT_EQ(eval(sut, tPeak - 1e-9).a, 1.0);
  EXPECT_EQ(eval(sut, tPeak).a, -1.0);
  EXPECT_DOUBLE_EQ(eval(sut, tPeak).v, std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(sut.getTotalTime(), 2.0 * std::sqrt(2.0));
  EXPECT_NEAR(eval(sut, sut.getTotalTime()).p, 2.0, 1e-12);
}

// An empty profile after a computed one: a hold (commanded velocity 0)
// stays at the start; the section values of the profile before do not
// reach it.
TEST_F(IpoVaTest, EmptyProfileAfterAProfileHoldsAtTheStart) {
  IpoSegmVA sut;
  setVA(sut, 10, 0, 2, 0, 1, 1);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  ASSERT_DOUBLE_EQ(eval(sut, 2).p, 2.0);
  setVA(sut, 0, 0, 0, 0, 1, 1);
  sut.activateRecalculation();
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_EQ(sut.getTotalTime(), 0.0);
  const Out o = eval(sut, 1.0);
  EXPECT_EQ(o.p, 0.0);
  EXPECT_EQ(o.v, 0.0);
}

TEST_F(IpoVaTest, SecondPrepareWithoutRecalculationKeepsProfile) {
  IpoSegmVA sut;
  setVA(sut, 10, 0, 2, 0, 1, 1);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  sut.setTargetIpoDistance(20);
  EXPECT_EQ(sut.prepare(), IPO_OK);
  EXPECT_DOUBLE_EQ(sut.getTotalTime(), 7.0);
  sut.activateRecalculation();
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_DOUBLE_EQ(sut.getTotalTime(), 12.0);
}

TEST_F(IpoVaTest, VaRecomputesOnEveryPrepare) {
  IpoVA sut;
  setVA(sut, 10, 0, 2, 0, 1, 1);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  sut.setTargetIpoDistance(20);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_DOUBLE_EQ(sut.getTotalTime(), 12.0);
}

TEST_F(IpoVaTest, VaStartingAwayFromTargetUsesTwoSegments) {
  IpoVA sut;
  setVA(sut, 1, -1, 2, 0, 1, 1);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  // Two segments: the first brakes to rest at 1 s, the second moves forward.
  EXPECT_NEAR(eval(sut, 1.0).v, 0.0, 1e-12);
  EXPECT_GT(eval(sut, 1.5).v, 0.0);
  // First segment brakes over 0.5 in the negative direction.
  EXPECT_NEAR(eval(sut, 1.0).p, -0.5, 1e-12);
  const Out end = eval(sut, sut.getTotalTime());
  EXPECT_NEAR(end.p, 1.0, 1e-12);
  EXPECT_NEAR(end.v, 0.0, 1e-12);
  EXPECT_NEAR(sut.getTotalWaySigned(), 1.0, 1e-12);
}

// Two segments travel farther than the distance (away and back, or past the
// target and back): the total way is where the profile ends, which callers
// add to the start position; the sum of the two segments' ways is not.
TEST_F(IpoVaTest, VaTwoSegmentTotalWayIsTheNetDistance) {
  struct Case {
    double s, v0, ve, pathLength;
  } cases[] = {
      {1.0, -1.0, 0.0, 2.0},  // starts away from the target: 0.5 back, 1.5 forward
      {1.0, 2.0, 0.0, 3.0},   // too short to stop: 2 forward, 1 back
      {0.5, 2.0, 1.0, 3.5},   // too short for the end velocity
  };
  for (const Case& c : cases) {
    IpoVA sut;
    setVA(sut, c.s, c.v0, 2, c.ve, 1, 1);
    ASSERT_EQ(sut.prepare(), IPO_OK) << c.s << " " << c.v0;
    // Two segments: the velocity turns round once on the way.
    const double T = sut.getTotalTime();
    bool turned = false;
    for (double t = 0.0; t <= T; t += 1e-3) turned = turned || eval(sut, t).v * c.v0 < 0.0;
    ASSERT_TRUE(turned) << c.v0;
    const Out end = eval(sut, sut.getTotalTime());
    EXPECT_NEAR(end.p, c.s, 1e-12) << c.v0;
    EXPECT_NEAR(sut.getTotalWaySigned(), end.p, 1e-12) << c.v0;
    EXPECT_GT(std::fabs(c.pathLength - sut.getTotalWay()), 0.5) << c.v0;
  }
}

// A time before the start is refused and the caller's values stay as they
// were, also where the first segment runs mirrored: negated after the
// segment refused, they would come back changed by a call that failed.
TEST_F(IpoVaTest, TimeBeforeTheStartLeavesTheOutputsAsTheyWere) {
  struct Row {
    const char* what;
    double s, v0, ve;
  };
  const Row rows[] = {
      {"one segment", 10, 0, 0},
      {"two segments, starting away from the target", 1, -1, 0},
      {"two segments, too short to stop", 1, 2, 0},
  };
  for (const Row& r : rows) {
    IpoVA sut;
    setVA(sut, r.s, r.v0, 2, r.ve, 1, 1);
    ASSERT_EQ(sut.prepare(), IPO_OK) << r.what;
    for (double t : {-0.5, -1e-9}) {
      double p = 7, v = 7, a = 7, j = 7;
      EXPECT_EQ(sut.execute(t, &p, &v, &a, &j), IPO_E_INVALID) << r.what << " t=" << t;
      EXPECT_EQ(p, 7.0) << r.what << " t=" << t;
      EXPECT_EQ(v, 7.0) << r.what << " t=" << t;
      EXPECT_EQ(a, 7.0) << r.what << " t=" << t;
      EXPECT_EQ(j, 7.0) << r.what << " t=" << t;
    }
  }
  // The segments themselves refuse without writing.
  IpoSegmVA segm;
  setVA(segm, 10, 0, 2, 0, 1, 1);
  ASSERT_EQ(segm.prepare(), IPO_OK);
  IpoSegmAccAdjust ramp;
  ramp.setStartAcceleration(5);
  ramp.setCmdMaxAcceleration(2);
  ramp.setCmdMaxDeceleration(2);
  ramp.setCmdMaxJerkAcc(10);
  ramp.setCmdMaxJerkDec(10);
  ASSERT_EQ(ramp.prepare(), IPO_OK);
  for (IIpo* ipo : {static_cast<IIpo*>(&segm), static_cast<IIpo*>(&ramp)}) {
    double p = 7, v = 7, a = 7, j = 7;
    EXPECT_EQ(ipo->execute(-0.5, &p, &v, &a, &j), IPO_E_INVALID);
    EXPECT_EQ(p, 7.0);
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(a, 7.0);
    EXPECT_EQ(j, 7.0);
  }
}

TEST_F(IpoVaTest, VaNegativeDistanceIsRefusedWithMessage) {
  IpoVA sut;
  setVA(sut, -1, 0, 2, 0, 1, 1);
  EXPECT_EQ(sut.prepare(), IPO_E_INVALID);
  EXPECT_TRUE(m_trace.contains("Negative target ipo distance is not allowed. Value: -1.00000000000000E+00"));
}

TEST_F(IpoVaTest, VaZeroDistanceAtRestHasZeroDuration) {
  IpoVA sut;
  setVA(sut, 0, 0, 2, 0, 1, 1);
  EXPECT_EQ(sut.prepare(), IPO_OK);
  EXPECT_EQ(sut.getTotalTime(), 0.0);
}

TEST_F(IpoVaTest, VaZeroAccelerationLimitFailsWithoutDivision) {
  IpoVA sut;
  setVA(sut, 10, 0, 2, 0, 0, 1);
  EXPECT_EQ(sut.prepare(), IPO_E_INVALID);
  EXPECT_TRUE(m_trace.contains("m_maxAccelerationSection1 == 0.0"));
}

// A segment without a deceleration limit: the braking-distance test in
// front of the sections would divide by it. The segment fails with the
// trace of its missing limit and no flag is raised (fixture).
TEST_F(IpoVaTest, SegmentWithoutDecelerationFailsWithoutDivision) {
  struct Row {
    const char* what;
    double v0, vc;
  };
  const Row rows[] = {
      {"accelerating towards the cruise velocity", 1.0, 2.0},
      {"braking from above the cruise velocity", 3.0, 2.0},
  };
  for (const Row& r : rows) {
    m_trace.clear();
    IpoSegmVA sut;
    setVA(sut, 1, r.v0, r.vc, 0, 1, 0);
    EXPECT_EQ(sut.prepare(), IPO_E_INVALID) << r.what;
    EXPECT_TRUE(m_trace.contains("m_maxAccelerationSection1 == 0.0")) << r.what;
  }
}

TEST_F(IpoVaTest, VaProfileIsConsistentOverFineGrid) {
  struct Case {
    double s, v0, vc, ve, acc, dec;
  };
  const Case cases[] = {{10, 0, 2, 0, 1, 1}, {2, 0, 2, 0, 1, 1}, {5, 1, 3, 0.5, 2, 1},
                        {1, -1, 2, 0, 1, 1}, {1, 2, 2, 0, 1, 1}, {7, 3, 1, 0, 1, 2}};
  for (const Case& c : cases) {
    IpoVA sut;
    setVA(sut, c.s, c.v0, c.vc, c.ve, c.acc, c.dec);
    ASSERT_EQ(sut.prepare(), IPO_OK) << c.s << " " << c.v0;
    const double T = sut.getTotalTime();
    const double dt = 1e-4;
    Out prev = eval(sut, 0);
    EXPECT_NEAR(prev.v, c.v0, 1e-12);
    for (double t = dt; t <= T; t += dt) {
      const Out o = eval(sut, t);
      // The acceleration jumps at section joints: the trapezoid rule errs by
      // at most dt times the jump there.
      EXPECT_NEAR((o.p - prev.p) / dt, 0.5 * (o.v + prev.v), dt * (c.acc + c.dec)) << "t=" << t;
      EXPECT_LE(std::fabs(o.v - prev.v), dt * std::fmax(c.acc, c.dec) + 1e-12);
      EXPECT_LE(std::fabs(o.a), std::fmax(c.acc, c.dec) + 1e-12);
      prev = o;
    }
    const Out end = eval(sut, T);
    EXPECT_NEAR(end.p, c.s, 1e-12) << c.s << " " << c.v0;
  }
}

TEST_F(IpoVaTest, AccAdjustRampBringsAccelerationToLimit) {
  IpoSegmAccAdjust sut;
  sut.setStartAcceleration(5);
  sut.setCmdMaxAcceleration(2);
  sut.setCmdMaxDeceleration(2);
  sut.setCmdMaxJerkAcc(10);
  sut.setCmdMaxJerkDec(10);
  ASSERT_EQ(sut.prepare(), IPO_OK);
  EXPECT_DOUBLE_EQ(sut.getTotalTime(), 0.3);
  EXPECT_EQ(eval(sut, 0.1).j, -10.0);
  EXPECT_NEAR(eval(sut, 0.5).a, 2.0, 1e-12);
}

TEST_F(IpoVaTest, AccAdjustWithZeroDecelerationJerkFailsInsteadOfEndlessRamp) {
  IpoSegmAccAdjust sut;
  sut.setStartAcceleration(-5);
  sut.setCmdMaxAcceleration(2);
  sut.setCmdMaxDeceleration(2);
  sut.setCmdMaxJerkAcc(10);
  sut.setCmdMaxJerkDec(0);
  EXPECT_EQ(sut.prepare(), IPO_E_INVALID);
  EXPECT_EQ(sut.getTotalTime(), 0.0);
}

// A ramp prepared before leaves no jerk behind: a start acceleration within
// the limits, or no accelerating jerk, gives no ramp and no jerk. Kept from
// the ramp before, the jerk would be handed out with a constant acceleration.
TEST_F(IpoVaTest, AccAdjustWithoutRampHasNoJerkAfterARamp) {
  struct Row {
    const char* what;
    double a0, jerkAcc;
  };
  const Row rows[] = {
      {"start acceleration within the limits", 1.0, 10.0},
      {"no accelerating jerk", 5.0, 0.0},
  };
  for (const Row& r : rows) {
    IpoSegmAccAdjust sut;
    sut.setStartAcceleration(5);
    sut.setCmdMaxAcceleration(2);
    sut.setCmdMaxDeceleration(2);
    sut.setCmdMaxJerkAcc(10);
    sut.setCmdMaxJerkDec(10);
    ASSERT_EQ(sut.prepare(), IPO_OK);
    ASSERT_EQ(eval(sut, 0.1).j, -10.0);
    sut.setStartAcceleration(r.a0);
    sut.setCmdMaxJerkAcc(r.jerkAcc);
    sut.activateRecalculation();
    ASSERT_EQ(sut.prepare(), IPO_OK) << r.what;
    EXPECT_EQ(sut.getTotalTime(), 0.0) << r.what;
    EXPECT_EQ(sut.getTotalWay(), 0.0) << r.what;
    for (double t : {0.0, 0.1, 1.0}) {
      const Out o = eval(sut, t);
      EXPECT_EQ(o.j, 0.0) << r.what << " t=" << t;
      EXPECT_EQ(o.a, r.a0) << r.what << " t=" << t;
      EXPECT_EQ(o.p, 0.0) << r.what << " t=" << t;
    }
  }
}

// A deceleration that is no number is refused like one below the minimum.
// Let through, the profile and its duration would be no numbers, reported
// as success.
TEST_F(IpoVaTest, VaDecelerationThatIsNoNumberIsRefused) {
  IpoVA sut;
  setVA(sut, 1, 0, 1, 0, 1, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(sut.prepare(), IPO_E_INVALID);
  EXPECT_TRUE(m_trace.contains("Deceleration must be positive. Value: NAN") ||
              m_trace.contains("Deceleration must be positive. Value: -NAN"));
  EXPECT_EQ(sut.getTotalTime(), 0.0);
  EXPECT_EQ(sut.getTotalWaySigned(), 0.0);
}

TEST_F(IpoVaTest, CreateNewGivesFreshObject) {
  IpoVA proto;
  setVA(proto, 10, 0, 2, 0, 1, 1);
  ASSERT_EQ(proto.prepare(), IPO_OK);
  IIpo* fresh = proto.createNew();
  EXPECT_EQ(fresh->getCmdMaxVelocity(), 0.0);
  EXPECT_EQ(fresh->getTotalTime(), 0.0);
  EXPECT_EQ(fresh->toIVAJ(), nullptr);
  delete fresh;
  // A new segment is to be prepared: its first prepare computes.
  IpoSegmVA segmProto;
  setVA(segmProto, 10, 0, 2, 0, 1, 1);
  ASSERT_EQ(segmProto.prepare(), IPO_OK);
  IIpo* segm = segmProto.createNew();
  EXPECT_EQ(segm->getCmdMaxVelocity(), 0.0);
  setVA(*static_cast<Ipo*>(segm), 2, 0, 2, 0, 1, 1);
  ASSERT_EQ(segm->prepare(), IPO_OK);
  EXPECT_DOUBLE_EQ(segm->getTotalTime(), 2.0 * std::sqrt(2.0));
  delete segm;
}
