// Phase mathematics: evaluation by time, way, velocity and acceleration,
// phase records, end condition curves, intersection and adaptation.

#include <cmath>
#include <limits>

#include "math_trace_test.h"
#include "seeded_rng.h"
#include "motion/core/ipo/math_vaj_trajectory.h"

using namespace motion::core::ipo;
using M = MathVAJTrajectory;

namespace {

class IvajVajPhase : public MathTraceTest {};

struct JerkCase {
  double j, v0, a0, t;
};

}  // namespace

TEST_F(IvajVajPhase, EvaluationByTimeWayVelAccAgreeOnAJerkPhase) {
  const JerkCase cases[] = {
      {2.0, 0.0, 0.0, 1.3},  {2.0, 1.0, 0.5, 0.7},  {-3.0, 4.0, 1.0, 0.8}, {-2.0, 5.0, -1.0, 0.9},
      {5.0, 2.0, -3.0, 0.4}, {10.0, 0.3, 0.0, 0.2}, {-1.0, 1.0, 0.0, 0.5},
  };
  for (const auto& c : cases) {
    double s, v, a;
    M::calcPhaseByTime(c.t, c.j, c.v0, c.a0, s, v, a);
    // By way back to the time.
    double aW = 0, vW = 0, tW = 0;
    ASSERT_EQ(M::calcJrkPhaseByWay(s, c.j, c.a0, c.v0, aW, vW, tW), VAJ_OK) << c.j << " " << c.v0 << " " << c.a0;
    EXPECT_NEAR(tW, c.t, 1e-8);
    EXPECT_NEAR(vW, v, 1e-8);
    EXPECT_NEAR(aW, a, 1e-8);
    // By acceleration.
    double tA = 0, vA = 0, sA = 0;
    ASSERT_EQ(M::calcPhaseByAcc(PHASE_JRK_CONST, c.j, c.a0, c.v0, a, tA, vA, sA), VAJ_OK);
    EXPECT_NEAR(tA, c.t, 1e-12);
    EXPECT_NEAR(sA, s, 1e-12);
    EXPECT_NEAR(vA, v, 1e-12);
    // By velocity: the first time the velocity is reached, at most c.t.
    double tV = 0, aV = 0, sV = 0;
    ASSERT_EQ(M::calcPhaseByVel(PHASE_JRK_CONST, c.j, c.a0, c.v0, v, tV, aV, sV), VAJ_OK);
    double sChk, vChk, aChk;
    M::calcPhaseByTime(tV, c.j, c.v0, c.a0, sChk, vChk, aChk);
    EXPECT_NEAR(vChk, v, 1e-9);
    EXPECT_LE(tV, c.t + 1e-9);
  }
}

TEST_F(IvajVajPhase, EvaluationOfRecordsByTimeAndWayAgreeForEveryKind) {
  const GeneralPhaseType kinds[4] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST, PHASE_VEL_CONST};
  const double times[4] = {0.5, 0.8, 0.625, 1.2};
  const double params[4] = {4.0, 0.0, -4.0, 0.0};
  TrajectoryData ph[4];
  M::fillTrajectoryData(4, kinds, times, params, TrajectoryParam{10.0, 1.0, 0.5, 0.0}, ph);
  for (const auto& p : ph) {
    for (double f : {0.1, 0.5, 0.9}) {
      double s, v, a, j;
      M::calcPhaseByTime(p, f * p.dT, &s, &v, &a, &j);
      double vW, aW, jW, tW;
      ASSERT_EQ(M::calcPhaseByWay(p, s, &vW, &aW, &jW, &tW), VAJ_OK);
      EXPECT_NEAR(tW, f * p.dT, 1e-9);
      EXPECT_NEAR(vW, v, 1e-9);
      EXPECT_NEAR(aW, a, 1e-9);
      EXPECT_EQ(jW, j);
    }
  }
  EXPECT_EQ(ph[0].type, 18u);
  EXPECT_NEAR(ph[1].param, ph[0].accEnd, 1e-15);
  EXPECT_EQ(ph[3].accStart, 0.0);
  EXPECT_NEAR(ph[3].param, ph[2].velEnd, 1e-15);
  EXPECT_NEAR(ph[3].wayEnd, ph[0].wayStart + ph[0].dWay + ph[1].dWay + ph[2].dWay + ph[3].dWay, 1e-12);
}

TEST_F(IvajVajPhase, FillStoresKindsAndCleansTinyStartValues) {
  const GeneralPhaseType kinds[2] = {PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double times[2] = {1.0, 1.0};
  const double params[2] = {99.0, -2.0};
  TrajectoryData ph[2];
  M::fillTrajectoryData(2, kinds, times, params, TrajectoryParam{0.0, 5e-11, 1.5, 0.0}, ph);
  EXPECT_EQ(ph[0].velStart, 0.0);
  EXPECT_EQ(ph[0].param, 1.5);  // first constant acceleration phase keeps the start acceleration
  EXPECT_EQ(ph[1].type, 2u);
  EXPECT_NEAR(ph[1].velEnd, 1.5 + 1.5 - 1.0, 1e-12);
}

TEST_F(IvajVajPhase, JerkPhaseByWayReferenceCases) {
  double aE = 7, vE = 7, t = 7;
  // From standstill t = cbrt(6 s / j).
  ASSERT_EQ(M::calcJrkPhaseByWay(3.0, 2.0, 0.0, 0.0, aE, vE, t), VAJ_OK);
  EXPECT_DOUBLE_EQ(t, std::cbrt(9.0));
  EXPECT_EQ(M::calcJrkPhaseByWay(3.0, -2.0, 0.0, 0.0, aE, vE, t), VAJ_E_PARAM);
  // Stop way 1/6*... v0 = 1, a0 = 0, j = -2: stops after 1 s having covered 2/3.
  EXPECT_EQ(M::calcJrkPhaseByWay(1.0, -2.0, 0.0, 1.0, aE, vE, t), VAJ_E_REVERSE);
  ASSERT_EQ(M::calcJrkPhaseByWay(0.5, -2.0, 0.0, 1.0, aE, vE, t), VAJ_OK);
  EXPECT_GT(vE, 0.0);
  EXPECT_EQ(M::calcJrkPhaseByWay(1.0, 0.0, 0.0, 1.0, aE, vE, t), VAJ_E_PARAM);
  EXPECT_EQ(M::calcJrkPhaseByWay(-1.0, 1.0, 0.0, 1.0, aE, vE, t), VAJ_E_PARAM);
}

TEST_F(IvajVajPhase, TinyWayGivesStartValuesForEveryKind) {
  for (GeneralPhaseType k : {PHASE_VEL_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST}) {
    double aE = 9, vE = 9, t = 9;
    ASSERT_EQ(M::calcPhaseByWay(k, 5e-13, 2.0, 0.5, 1.5, aE, vE, t), VAJ_OK);
    EXPECT_EQ(aE, 0.5);
    EXPECT_EQ(vE, 1.5);
    EXPECT_EQ(t, 0.0);
  }
}

TEST_F(IvajVajPhase, ErrorCodesOfSinglePhaseEvaluation) {
  double vE, t, aE, s;
  EXPECT_EQ(M::calcAccPhaseByWay(1.0, 0.0, 1.0, vE, t), VAJ_E_PARAM);
  EXPECT_EQ(M::calcAccPhaseByWay(1.0, -1.0, 0.0, vE, t), VAJ_E_ACC_BACKWARDS);
  EXPECT_EQ(M::calcAccPhaseByWay(1.0, -1.0, 1.0, vE, t), VAJ_E_REVERSE);
  ASSERT_EQ(M::calcAccPhaseByWay(0.75, 2.0, 1.0, vE, t), VAJ_OK);
  EXPECT_DOUBLE_EQ(vE, 2.0);
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_EQ(M::calcPhaseByWay(PHASE_VEL_CONST, 1.0, 0.0, 0.0, 0.0, aE, vE, t), VAJ_E_PARAM);
  EXPECT_EQ(M::calcPhaseByVel(PHASE_ACC_CONST, 0.0, 0.0, 1.0, 2.0, t, aE, s), VAJ_E_PARAM);
  EXPECT_EQ(M::calcPhaseByVel(PHASE_ACC_CONST, -1.0, 0.0, 1.0, 2.0, t, aE, s), VAJ_E_NO_SOLUTION);
  EXPECT_EQ(M::calcPhaseByVel(PHASE_VEL_CONST, 1.0, 0.0, 1.0, 2.0, t, aE, s), VAJ_E_NO_SOLUTION);
  EXPECT_EQ(M::calcPhaseByAcc(PHASE_ACC_CONST, 1.0, 0.0, 1.0, 2.0, t, vE, s), VAJ_E_PARAM);
  EXPECT_EQ(M::calcPhaseByAcc(PHASE_JRK_CONST, 1.0, 2.0, 1.0, 1.0, t, vE, s), VAJ_E_NO_SOLUTION);
}

TEST_F(IvajVajPhase, EndConditionCurvesInterpolate) {
  const PhaseEndIpoData line = {{1.0, 2.0, 1}, {2.0, 0.0, 1}, {4.0, -2.0, 1}};
  double v = 0, a = 0;
  ASSERT_TRUE(M::interpolatePhaseEndCondition(line, 1.0, v));
  EXPECT_DOUBLE_EQ(v, 1.5);
  ASSERT_TRUE(M::interpolatePhaseEndCondition(line, -1.0, v));
  EXPECT_DOUBLE_EQ(v, 3.0);
  EXPECT_FALSE(M::interpolatePhaseEndCondition(line, 3.0, v));
  EXPECT_FALSE(M::interpolatePhaseEndCondition(PhaseEndIpoData{{1.0, 1.0, 1}}, 1.0, v));
  ASSERT_TRUE(M::interpolatePhaseEndConditionFixVel(line, 3.0, a));
  EXPECT_DOUBLE_EQ(a, -1.0);
  // Upper bound: above the first point fails, below the last takes the last.
  EXPECT_FALSE(M::checkPhaseEndCondUpperBound(line, 2.5, v));
  ASSERT_TRUE(M::checkPhaseEndCondUpperBound(line, -5.0, v));
  EXPECT_EQ(v, 4.0);
  // Lower bound: no deceleration is always admissible, even without a list.
  EXPECT_TRUE(M::checkPhaseEndCondLowerBound(PhaseEndIpoData{}, 0.5, v));
  EXPECT_EQ(v, 0.0);
  ASSERT_TRUE(M::checkPhaseEndCondLowerBound(line, -4.0, v));
  EXPECT_DOUBLE_EQ(v, 8.0);  // the line through the origin
}

TEST_F(IvajVajPhase, ConcaveStretchFollowsAParabola) {
  // Points on acc = 4 - vel^2 for vel 0..2, marked as a concave stretch.
  PhaseEndIpoData curve;
  for (int k = 0; k <= 4; ++k) {
    const double vel = 0.5 * k;
    curve.push_back({vel, 4.0 - vel * vel, k == 0 ? 2u : (k == 4 ? 4u : 3u)});
  }
  double v = 0;
  ASSERT_TRUE(M::interpolatePhaseEndCondition(curve, 4.0 - 1.2 * 1.2, v));
  EXPECT_NEAR(v, 1.2, 1e-9);
}

TEST_F(IvajVajPhase, ParabolaTurningBeyondTheCurveGivesWayToTheChord) {
  // End curves of zones whose zero-acceleration point lies a hair from the
  // point before it and far from the curve's last point: the parabola
  // through the three falls far deeper than the curve's deepest
  // deceleration between the last two and bounded the velocity near the
  // zero-acceleration point over the whole stretch, so the free state took
  // states that zone ends admit for states above and braked past the next
  // zone's deceleration limit.
  struct Row {
    const char* why;
    PhaseEnd before, zero, last;
    double acc;
    double parabolaVel;  // the reading the parabola gave
  };
  const Row rows[] = {
      {"0.43 m/s zone before a 0.42 m/s zone", {0.40068035200595, 0.76815409744914, PHASE_END_BEFORE_CONCAVE},
       {0.40068150895731, 0.0, PHASE_END_IN_CONCAVE}, {0.419637, -1.196152, PHASE_END_AFTER_CONCAVE}, -0.926841,
       0.400682905},
      {"0.79 m/s zone braking for a 0.78 m/s zone", {0.65987147076217, 1.9528162570681, PHASE_END_BEFORE_CONCAVE},
       {0.66017485994413, 0.0, PHASE_END_IN_CONCAVE}, {0.69900867523496, -2.910184, PHASE_END_AFTER_CONCAVE},
       -2.554050, 0.660578874},
  };
  for (const Row& r : rows) {
    const PhaseEndIpoData curve{r.before, r.zero, r.last};
    const double chord = r.zero.vel + r.acc / r.last.acc * (r.last.vel - r.zero.vel);
    double v = 0.0;
    ASSERT_TRUE(M::interpolatePhaseEndCondition(curve, r.acc, v)) << r.why;
    EXPECT_NEAR(v, chord, 1e-12) << r.why;
    EXPECT_GT(v, r.parabolaVel + 0.5 * (chord - r.parabolaVel)) << r.why;
    ASSERT_TRUE(M::checkPhaseEndCondUpperBound(curve, r.acc, v)) << r.why;
    EXPECT_NEAR(v, chord, 1e-12) << r.why;
  }
}

TEST_F(IvajVajPhase, AStretchFallingAtOneVelocityIsBoundedByItsLine) {
  // A zone end's curve (from a seeded command) that falls almost straight
  // down at 0.7376634 m/s over 0.36 m/s^2, marked as a concave stretch: no
  // parabola acc(vel) fits its three points, yet every acceleration in the
  // band lies on the curve, at that velocity.
  const PhaseEndIpoData curve = {
      {0.73347171537500455, -3.6055934072558085, 1}, {0.73766343029913672, -3.7863535713749199, 2},
      {0.73766343803759171, -4.1443285789370838, 3}, {0.7376634457760467, -4.1443285789370838, 4},
      {0.73766346125295656, -4.1443285789370838, 2}, {0.73766352686003411, -4.1443323963919969, 3},
      {0.73766366386677829, -4.1443323963919969, 4}, {0.7418551452232689, -4.2115839558655601, 1}};
  for (const double acc : {-3.7864, -3.9, -4.0, -4.1342, -4.1443}) {
    double v = 0.0;
    ASSERT_TRUE(M::checkPhaseEndCondUpperBound(curve, acc, v)) << acc;
    EXPECT_NEAR(v, 0.7376634, 1e-7) << acc;
  }
}

// End condition readings whose closed form divides by zero; no flag may be
// raised (fixture).
TEST_F(IvajVajPhase, EndConditionReadingsThatWouldDivideByZero) {
  // Below a curve whose last point has no deceleration the line through the
  // origin and that point has no slope: last velocity / 0 gave an infinite
  // velocity reported as found. Not found instead.
  const PhaseEndIpoData noDecAtTheEnd = {{1.0, 2.0, 1}, {2.0, 0.0, 1}};
  double v = 9.0;
  EXPECT_FALSE(M::checkPhaseEndCondLowerBound(noDecAtTheEnd, -1.0, v));
  EXPECT_EQ(v, 0.0);
  // A concave stretch whose third point lies at the velocity of one of the
  // pair: the parabola acc(vel) through them has a zero Lagrange
  // denominator (coefficients infinite). The pair's chord instead.
  const PhaseEndIpoData steep = {{1.0, 3.0, PHASE_END_BEFORE_CONCAVE}, {1.0, 2.0, PHASE_END_IN_CONCAVE},
                                 {2.0, 0.0, PHASE_END_AFTER_CONCAVE}};
  ASSERT_TRUE(M::interpolatePhaseEndCondition(steep, 1.0, v));
  EXPECT_DOUBLE_EQ(v, 1.5);
  ASSERT_TRUE(M::checkPhaseEndCondUpperBound(steep, 1.0, v));
  EXPECT_DOUBLE_EQ(v, 1.5);
}

TEST_F(IvajVajPhase, IntersectionOfCrossingPhasesGivesTheCommonWay) {
  // Ramp: decelerating phase from 2 m/s; limit: accelerating phase to 2.5 m/s.
  const GeneralPhaseType k[1] = {PHASE_ACC_CONST};
  TrajectoryData ramp, lim;
  const double tr[1] = {1.0};
  const double pr[1] = {0.0};
  M::fillTrajectoryData(1, k, tr, pr, TrajectoryParam{0.0, 2.0, -1.0, 0.0}, &ramp);
  M::fillTrajectoryData(1, k, tr, pr, TrajectoryParam{0.5, 1.5, 1.0, 0.0}, &lim);
  double way = -1;
  ASSERT_EQ(M::checkIntersection(&ramp, &lim, &way), VAJ_INTERSECT);
  // Solve analytically: ramp way(v) = (4 - v^2)/2, limit way(v) = 0.5 + (v^2 - 2.25)/2.
  const double v = std::sqrt((4.0 + 2.25 - 1.0) / 2.0);
  EXPECT_NEAR(way, (4.0 - v * v) / 2.0, 1e-6);
  EXPECT_EQ(M::checkIntersection(&ramp, &lim, nullptr), VAJ_INTERSECT);
}

// The bracket of the halving search ends on a sample that lies on the
// crossing already (way difference 5e-7): the search still halves from the
// far end until its midpoint meets the crossing. Stopped at once, the
// bracket's midpoint (1.25 m/s) would give the way of a velocity far from it.
TEST_F(IvajVajPhase, IntersectionWhoseBracketEndsOnTheCrossingIsHalvedToIt) {
  const GeneralPhaseType k[1] = {PHASE_ACC_CONST};
  const double tr[1] = {1.0};
  const double pr[1] = {0.0};
  TrajectoryData ramp, lim;
  // ramp way(v) = wA + 2 - v^2/2, limit way(v) = (v^2 - 1)/2: they cross
  // where v^2 = wA + 2.5, a hair below the middle sample 1.5 m/s.
  const double wA = -0.25 - 5e-7;
  M::fillTrajectoryData(1, k, tr, pr, TrajectoryParam{wA, 2.0, -1.0, 0.0}, &ramp);
  M::fillTrajectoryData(1, k, tr, pr, TrajectoryParam{0.0, 1.0, 1.0, 0.0}, &lim);
  double way = -1.0;
  ASSERT_EQ(M::checkIntersection(&ramp, &lim, &way), VAJ_INTERSECT);
  const double v = std::sqrt(wA + 2.5);
  EXPECT_NEAR(way, (v * v - 1.0) / 2.0, 1e-6);
  const double atBracketMiddle = (1.25 * 1.25 - 1.0) / 2.0;
  EXPECT_GT(std::fabs(way - atBracketMiddle), 0.3);
}

// The same with the crossing a hair above the bracket's lower end: that end
// is the answer, not the bracket's midpoint.
TEST_F(IvajVajPhase, IntersectionWhoseBracketStartsOnTheCrossingTakesThatEnd) {
  const GeneralPhaseType k[1] = {PHASE_ACC_CONST};
  const double tr[1] = {1.0};
  const double pr[1] = {0.0};
  TrajectoryData ramp, lim;
  // Crossing where v^2 = wA + 2.5, just above the lower sample 1 m/s.
  const double wA = -1.5 + 5e-7;
  M::fillTrajectoryData(1, k, tr, pr, TrajectoryParam{wA, 2.0, -1.0, 0.0}, &ramp);
  M::fillTrajectoryData(1, k, tr, pr, TrajectoryParam{0.0, 1.0, 1.0, 0.0}, &lim);
  double way = -1.0;
  ASSERT_EQ(M::checkIntersection(&ramp, &lim, &way), VAJ_INTERSECT);
  const double v = std::sqrt(wA + 2.5);
  EXPECT_NEAR(way, (v * v - 1.0) / 2.0, 1e-6);
}

TEST_F(IvajVajPhase, IntersectionOfDisjointOrParallelPhasesIsRefused) {
  const GeneralPhaseType k[1] = {PHASE_ACC_CONST};
  const double tr[1] = {1.0};
  const double pr[1] = {0.0};
  TrajectoryData a, b;
  M::fillTrajectoryData(1, k, tr, pr, TrajectoryParam{0.0, 1.0, 0.5, 0.0}, &a);
  M::fillTrajectoryData(1, k, tr, pr, TrajectoryParam{0.0, 3.0, 0.5, 0.0}, &b);
  double way = -1;
  EXPECT_EQ(M::checkIntersection(&a, &b, &way), VAJ_NO_INTERSECT);
  EXPECT_EQ(way, -1.0);
  // Same kind of phase shifted by a way: never meet.
  TrajectoryData c = a;
  c.wayStart += 1.0;
  c.wayEnd += 1.0;
  EXPECT_EQ(M::checkIntersection(&a, &c, &way), VAJ_NO_INTERSECT);
}

TEST_F(IvajVajPhase, AdaptationsReproduceTheirModel) {
  // Build a decel ramp: jerk -j from a0 to -D, constant -D, jerk -j to aE.
  const double j = 2.0, D = 1.0, aE = -1.5;
  const double T1 = D / j, T2 = 0.7, T3 = (-aE - D) / j;
  const double t9 = 0.2;  // already 0.2 s into the first jerk phase
  double s0, v0, a0;
  M::calcPhaseByTime(t9, -j, 3.0, 0.0, s0, v0, a0);
  const GeneralPhaseType kinds[3] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double times[3] = {T1 - t9, T2, T3};
  const double params[3] = {-j, 0.0, -j};
  TrajectoryData ph[3];
  M::fillTrajectoryData(3, kinds, times, params, TrajectoryParam{0.0, v0, a0, 0.0}, ph);
  const double s = ph[2].wayEnd;
  double dec = 0, t[3];
  ASSERT_EQ(M::adaptDecToDecConst(s, v0, a0, ph[2].velEnd, ph[2].accEnd, j, dec, t), VAJ_OK);
  EXPECT_NEAR(dec, -D, 1e-7);
  EXPECT_NEAR(t[0], T1 - t9, 1e-7);
  EXPECT_NEAR(t[1], T2, 1e-7);
  EXPECT_NEAR(t[2], T3, 1e-7);
  // Guard: zero jerk is refused, not divided by.
  EXPECT_EQ(M::adaptDecToDecConst(s, v0, a0, ph[2].velEnd, ph[2].accEnd, 0.0, dec, t), VAJ_E_PARAM);
}

TEST_F(IvajVajPhase, AdaptFromVelConstToJrkPosReproducesItsModel) {
  const double j = 3.0, v0 = 4.0, T1 = 0.4, T2 = 0.5, T3 = 0.25;
  const GeneralPhaseType kinds[3] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double times[3] = {T1, T2, T3};
  const double params[3] = {-j, 0.0, j};
  TrajectoryData ph[3];
  M::fillTrajectoryData(3, kinds, times, params, TrajectoryParam{0.0, v0, 0.0, 0.0}, ph);
  double dec = 0, t[3];
  ASSERT_EQ(M::adaptDecFromVelConstToJrkPos(ph[2].wayEnd, v0, ph[2].velEnd, ph[2].accEnd, j, dec, t), VAJ_OK);
  EXPECT_NEAR(t[0], T1, 1e-7);
  EXPECT_NEAR(t[1], T2, 1e-7);
  EXPECT_NEAR(t[2], T3, 1e-7);
  EXPECT_NEAR(dec, -j * T1, 1e-7);
  // Entered 0.1 s into the first phase.
  double s9, v9, a9;
  M::calcPhaseByTime(0.1, -j, v0, 0.0, s9, v9, a9);
  ASSERT_EQ(M::adaptDecToJrkPos(ph[2].wayEnd - s9, v9, a9, ph[2].velEnd, ph[2].accEnd, j, dec, t), VAJ_OK);
  EXPECT_NEAR(t[0], T1 - 0.1, 1e-7);
}

TEST_F(IvajVajPhase, AdaptFromVelConstToJrkPosOnTheBrakingLimitTakesTheDoubleRoot) {
  // Way exactly the shortest jerk-limited stop from v0: no constant phase,
  // the quadratic touches zero. Rounding once made its discriminant a few
  // ulps negative (these inputs), and the ramp was refused.
  const double s = 1.01178848832094, v0 = 0.778900093507348, j = 0.4616;
  double dec = 0.0, t[3];
  ASSERT_EQ(M::adaptDecFromVelConstToJrkPos(s, v0, 0.0, 0.0, j, dec, t), VAJ_OK);
  const double tJ = std::sqrt(v0 / j);
  EXPECT_NEAR(t[0], tJ, 1e-6);
  EXPECT_NEAR(t[1], 0.0, 1e-6);
  EXPECT_NEAR(t[2], tJ, 1e-6);
  EXPECT_NEAR(dec, -j * tJ, 1e-6);
  // A shorter way has no ramp at all.
  EXPECT_EQ(M::adaptDecFromVelConstToJrkPos(s * 0.99, v0, 0.0, 0.0, j, dec, t), VAJ_E_NO_REAL);
}

TEST_F(IvajVajPhase, AdaptDecToJrkPosRefusesAnEndStateOnlyANegativePhaseTimeReaches) {
  // End state built with the last phase run backwards: its deceleration lies
  // beyond what the ramp reaches. Such a ramp was handed back as a solution;
  // run, it jumped in acceleration and overran the zone end.
  const double j = 3.0, v0 = 4.0;
  const GeneralPhaseType kinds[3] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double times[3] = {0.4, 0.5, -0.15};
  const double params[3] = {-j, 0.0, j};
  TrajectoryData ph[3];
  M::fillTrajectoryData(3, kinds, times, params, TrajectoryParam{0.0, v0, 0.0, 0.0}, ph);
  double dec = 0.0, t[3];
  const MotionResult r = M::adaptDecFromVelConstToJrkPos(ph[2].wayEnd, v0, ph[2].velEnd, ph[2].accEnd, j, dec, t);
  EXPECT_TRUE(ipoFailed(r)) << "t " << t[0] << " " << t[1] << " " << t[2];
  double s9, v9, a9;
  M::calcPhaseByTime(0.1, -j, v0, 0.0, s9, v9, a9);
  EXPECT_TRUE(ipoFailed(M::adaptDecToJrkPos(ph[2].wayEnd - s9, v9, a9, ph[2].velEnd, ph[2].accEnd, j, dec, t)));
}

TEST_F(IvajVajPhase, AdaptJrkToDecConstReproducesItsModel) {
  // A jerk phase from a0 to aE over T, then aE constant for tC.
  const struct {
    const char* what;
    double v0, a0, aE, T, tC;
  } models[] = {
      {"deeper deceleration", 3.0, -0.5, -1.5, 0.5, 0.8},
      // Its T^2 coefficient a0/12 + aE/24 - a0^2/(8 aE) is exactly 0: the
      // quadratic in T is a line. Divided by that coefficient, the time came
      // out -inf (division flag) and this ramp was refused as a negative time.
      {"quadratic that is a line", 1.0, -1.5, 4.5, 0.5, 0.2},
  };
  ASSERT_EQ(-1.5 / 12.0 + 4.5 / 24.0 - 1.5 * 1.5 / (8.0 * 4.5), 0.0);
  for (const auto& c : models) {
    const double jr = (c.aE - c.a0) / c.T;
    double s1, v1, a1, s2, v2, a2;
    M::calcPhaseByTime(c.T, jr, c.v0, c.a0, s1, v1, a1);
    M::calcPhaseByTime(c.tC, 0.0, v1, c.aE, s2, v2, a2);
    double jrk = 0, t[2];
    ASSERT_EQ(M::adaptJrkToDecConst(s1 + s2, c.v0, c.a0, v2, c.aE, 10.0, jrk, t), VAJ_OK) << c.what;
    EXPECT_NEAR(t[0], c.T, 1e-7) << c.what;
    EXPECT_NEAR(t[1], c.tC, 1e-7) << c.what;
    EXPECT_NEAR(jrk, -jr, 1e-7) << c.what;
    if (-jr > 1.0) {
      EXPECT_EQ(M::adaptJrkToDecConst(s1 + s2, c.v0, c.a0, v2, c.aE, 1.0, jrk, t), VAJ_E_DEC_TOO_HIGH) << c.what;
    }
    EXPECT_EQ(M::adaptJrkToDecConst(s1 + s2, c.v0, c.a0, v2, 0.0, 1.0, jrk, t), VAJ_E_PARAM) << c.what;
  }
}

// Inputs on which an adaptation's closed form divides by zero: the call
// fails with its times at -1 and the deceleration or jerk not written, and
// no floating-point flag is raised (fixture). Computed as written, each row
// raised the division or invalid flag; the ramp without a constant phase
// and the jerk phase without an acceleration change were even reported as
// success, with times and deceleration NaN.
TEST_F(IvajVajPhase, AdaptationsOnAZeroDivisorFailWithoutAFlag) {
  // A ramp without a constant phase: jerk -1 from 3 m/s at acceleration 0
  // to -2 m/s^2 ends at 1 m/s. Then T1 * T2 = m is 0 and so is h = -m/2:
  // every split of the one jerk phase fits that way, and no ramp another.
  const double j = 1.0, v0 = 3.0, vE = 1.0, aE = -2.0;
  ASSERT_EQ((2.0 * j * (v0 - vE) - aE * aE) / (2.0 * j * j), 0.0);
  double sJ, vJ, aJ;
  M::calcPhaseByTime(-aE / j, -j, v0, 0.0, sJ, vJ, aJ);
  ASSERT_EQ(vJ, vE);
  struct Row {
    const char* what;
    MotionResult expected;
    int times;  // written by the call
    MotionResult (*call)(double s, double& out, double* t);
    double s;
  };
  const Row rows[] = {
      {"no constant phase, the way of the joined jerk phase", VAJ_E_NO_REAL, 3,
       [](double s, double& out, double* t) { return M::adaptDecToDecConst(s, 3.0, 0.0, 1.0, -2.0, 1.0, out, t); },
       sJ},
      {"no constant phase, a longer way", VAJ_E_NO_REAL, 3,
       [](double s, double& out, double* t) { return M::adaptDecToDecConst(s, 3.0, 0.0, 1.0, -2.0, 1.0, out, t); },
       sJ + 0.5},
      {"from constant velocity, jerk 0", VAJ_E_PARAM, 3,
       [](double s, double& out, double* t) { return M::adaptDecFromVelConstToJrkPos(s, 3.0, 1.0, -0.5, 0.0, out, t); },
       2.0},
      {"inside the first jerk phase, jerk 0", VAJ_E_PARAM, 3,
       [](double s, double& out, double* t) { return M::adaptDecToJrkPos(s, 3.0, -0.5, 1.0, -0.5, 0.0, out, t); },
       2.0},
      // a0 = aE: no acceleration change, A = B = 0; any split fits or none.
      {"jerk phase without an acceleration change", VAJ_E_NO_REAL, 2,
       [](double s, double& out, double* t) { return M::adaptJrkToDecConst(s, 3.0, -1.5, 1.0, -1.5, 10.0, out, t); },
       2.0},
  };
  for (const Row& r : rows) {
    double out = 7.0, t[3] = {5.0, 5.0, 5.0};
    EXPECT_EQ(r.call(r.s, out, t), r.expected) << r.what;
    EXPECT_EQ(out, 7.0) << r.what;
    for (int k = 0; k < r.times; ++k) EXPECT_EQ(t[k], -1.0) << r.what << " t[" << k << "]";
  }
  // Without room for the times there is nothing to write them to.
  double out = 7.0;
  EXPECT_EQ(M::adaptDecToDecConst(sJ, v0, 0.0, vE, aE, j, out, nullptr), VAJ_E_PARAM);
  EXPECT_EQ(M::adaptDecFromVelConstToJrkPos(2.0, 3.0, 1.0, -0.5, 1.0, out, nullptr), VAJ_E_PARAM);
  EXPECT_EQ(M::adaptDecToJrkPos(2.0, 3.0, -0.5, 1.0, -0.5, 1.0, out, nullptr), VAJ_E_PARAM);
  EXPECT_EQ(M::adaptJrkToDecConst(2.0, 3.0, -0.5, 1.0, -1.5, 10.0, out, nullptr), VAJ_E_PARAM);
  EXPECT_EQ(out, 7.0);
}

TEST_F(IvajVajPhase, IdenticalPhasesTouchAtTheLowerVelocity) {
  const GeneralPhaseType k[1] = {PHASE_JRK_CONST};
  const double tr[1] = {0.5};
  const double pr[1] = {-2.0};
  TrajectoryData a;
  M::fillTrajectoryData(1, k, tr, pr, TrajectoryParam{1.0, 2.0, 0.0, 0.0}, &a);
  double way = -1;
  ASSERT_EQ(M::checkIntersection(&a, &a, &way), VAJ_INTERSECT);
  EXPECT_NEAR(way, a.wayEnd, 1e-9);  // the lower velocity is the end velocity
}

// Over seeded phase pairs that come near each other (jerk, constant
// acceleration and constant velocity phases, way offsets from 1e-10 to 0.1)
// the answer does not depend on whether the way is asked for, and no way is
// written without an intersection.
TEST_F(IvajVajPhase, IntersectionOfSeededNearPhasesAnswersAlikeWithAndWithoutWay) {
  ivaj_test::Rng rng{0x9E3779B97F4A7C15ull};
  auto phase = [&](double wayStart, double v0) {
    TrajectoryData p;
    const double kindDraw = rng.uniform();
    const GeneralPhaseType k[1] = {kindDraw < 0.7 ? PHASE_JRK_CONST : (kindDraw < 0.9 ? PHASE_ACC_CONST
                                                                                         : PHASE_VEL_CONST)};
    const double a0 = k[0] == PHASE_VEL_CONST ? 0.0 : rng.range(-2.0, 2.0);
    double param = 0.0;
    if (k[0] == PHASE_JRK_CONST) param = rng.sign() * rng.decades(0.0, 1.7);
    if (k[0] == PHASE_ACC_CONST) param = a0;
    if (k[0] == PHASE_VEL_CONST) param = v0;
    const double t[1] = {rng.decades(-2.5, -0.3)};
    const double pr[1] = {param};
    M::fillTrajectoryData(1, k, t, pr, TrajectoryParam{wayStart, v0, a0, 0.0}, &p);
    if (k[0] == PHASE_JRK_CONST && param > 0.0) p.type = PHASE_JRK_POS;
    return p;
  };
  int intersecting = 0, clear = 0;
  for (int i = 0; i < 20000; ++i) {
    const double v0 = rng.range(0.2, 2.0);
    const TrajectoryData a = phase(0.0, v0);
    const TrajectoryData b = phase(rng.sign() * rng.decades(-10.0, -1.0), v0 * rng.range(0.95, 1.05));
    double way = -1.0;
    const MotionResult r1 = M::checkIntersection(&a, &b, nullptr);
    const MotionResult r2 = M::checkIntersection(&a, &b, &way);
    ASSERT_EQ(r1, r2) << i;
    if (r1 != VAJ_INTERSECT) {
      EXPECT_EQ(way, -1.0) << i;
    }
    (r1 == VAJ_INTERSECT ? intersecting : clear)++;
  }
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_GT(intersecting, 1000);
  EXPECT_GT(clear, 1000);
}
