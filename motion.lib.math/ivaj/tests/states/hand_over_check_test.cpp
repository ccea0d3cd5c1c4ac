// The free state's checks of a state handed on to the next zone: where the
// next zone's limit trajectory comes to rest on its end (or that of the
// segment after a split zone's short segment), the shortest stop must end
// within it; where it holds the full deceleration the zone's jerk cannot build
// in time, building it at once must not end above the zone's end curve and
// the trajectory of the zone after; and building it at once through the next
// two segments must hand each a state it can take on.

#include "../../src/states/free_hand_over.h"
#include "math_trace_test.h"

using namespace motion::core::ipo;

namespace {

class HandOverCheckTest : public MathTraceTest {};

// A limit trajectory over the whole zone that lets a deceleration go at the
// zone's deceleration jerk, from (velStart, accStart) to (velEnd, accEnd).
TrajectoryData letGoOverZone(const ZoneEffLimits& zone, double velStart, double accStart, double velEnd,
                             double accEnd) {
  TrajectoryData lt;
  lt.type = PHASE_JRK_POS;
  lt.velStart = velStart;
  lt.velEnd = velEnd;
  lt.accStart = accStart;
  lt.accEnd = accEnd;
  lt.param = zone.jrkDecMax;
  lt.wayStart = zone.wayStart;
  lt.wayEnd = zone.wayEnd;
  lt.dWay = lt.wayEnd - lt.wayStart;
  return lt;
}

// A limit trajectory over the whole zone that holds the deceleration acc,
// from velStart to velEnd.
TrajectoryData holdOverZone(const ZoneEffLimits& zone, double velStart, double velEnd, double acc) {
  TrajectoryData lt;
  lt.type = PHASE_ACC_CONST;
  lt.velStart = velStart;
  lt.velEnd = velEnd;
  lt.accStart = lt.accEnd = acc;
  lt.wayStart = zone.wayStart;
  lt.wayEnd = zone.wayEnd;
  lt.dWay = lt.wayEnd - lt.wayStart;
  return lt;
}

struct DipCase {
  const char* why;
  double vel, acc;         // the state handed on
  double length;           // of the next zone
  double velEnd;           // the next zone's limit trajectory ends there at rest acceleration
  double decMax, jrkDec;   // the next zone's limits
  bool pastZoneEnd;
};

// The deceleration 0.5 let go at 10 over 0.05 s: from 0.0125 m/s to rest
// over 0.2083 mm.
constexpr double kLetGoWay = 0.0125 * 0.05 - 0.5 * 0.05 * 0.05 / 2.0 + 10.0 * 0.05 * 0.05 * 0.05 / 6.0;

const DipCase kDipCases[] = {
    {"on the limit trajectory's start", 0.0125, -0.5, kLetGoWay, 0.0, 5.0, 10.0, false},
    {"1e-6 m/s faster than the trajectory's start", 0.0125 + 1e-6, -0.5, kLetGoWay, 0.0, 5.0, 10.0, true},
    {"faster with less deceleration", 0.0126, -0.45, kLetGoWay, 0.0, 5.0, 10.0, true},
    {"letting go at once already stops short", 0.01, -0.5, kLetGoWay, 0.0, 5.0, 10.0, false},
    {"still accelerating (not judged here)", 0.2, 0.1, kLetGoWay, 0.0, 5.0, 10.0, false},
    {"a trajectory that ends above rest (not judged here)", 0.0125 + 1e-6, -0.5, kLetGoWay, 0.001, 5.0, 10.0,
     false},
    {"a dip that holds the zone's deceleration and ends within it", 0.3, -0.2, 0.1, 0.0, 0.5, 10.0, false},
    {"a dip that holds the zone's deceleration and runs past its end", 0.3, -0.2, 0.05, 0.0, 0.5, 10.0, true},
    // A seeded multi-zone command: a state within the 1 % allowance that no
    // stop takes to rest in time, by 3e-9 m.
    {"an 8.8 mm last segment ending at rest", 0.206679328978, -2.90589148158, 0.0087923367781, 0.0,
     3.6517423610756778, 25.861940803880596, true},
    {"the same segment 1e-8 m longer", 0.206679328978, -2.90589148158, 0.0087923467781, 0.0, 3.6517423610756778,
     25.861940803880596, false},
};

TEST_F(HandOverCheckTest, TheShortestStopMustEndWithinANextZoneThatComesToRest) {
  for (const DipCase& c : kDipCases) {
    ZoneEffLimits next;
    next.velMax = 1.0;
    next.accMax = 5.0;
    next.decMax = c.decMax;
    next.jrkAccMax = 20.0;
    next.jrkDecMax = c.jrkDec;
    next.wayStart = 2.0;
    next.wayEnd = 2.0 + c.length;
    next.dWay = c.length;
    TrajectoryData lt;
    lt.type = PHASE_JRK_POS;
    lt.velEnd = c.velEnd;
    lt.accEnd = 0.0;
    lt.wayStart = next.wayStart;
    lt.wayEnd = next.wayEnd;
    lt.dWay = c.length;
    EXPECT_EQ(dipToNextTrajectoryEndPastZoneEnd(c.vel, c.acc, next, &lt), c.pastZoneEnd) << c.why;
  }
}

TEST_F(HandOverCheckTest, ATrajectoryThatDoesNotEndAtRestOnTheZoneEndIsNotJudged) {
  ZoneEffLimits next;
  next.decMax = 5.0;
  next.jrkAccMax = next.jrkDecMax = 10.0;
  next.wayStart = 2.0;
  next.wayEnd = 2.0 + kLetGoWay;
  TrajectoryData lt;
  lt.type = PHASE_JRK_POS;
  lt.velEnd = 0.0;
  lt.accEnd = -0.1;
  lt.wayEnd = next.wayEnd;
  // Far too fast for the zone, but its trajectory still decelerates at the end.
  EXPECT_FALSE(dipToNextTrajectoryEndPastZoneEnd(0.5, -0.5, next, &lt));
  lt.accEnd = 0.0;
  EXPECT_TRUE(dipToNextTrajectoryEndPastZoneEnd(0.5, -0.5, next, &lt));
  lt.wayEnd = next.wayEnd - 1e-3;  // ends inside the zone
  EXPECT_FALSE(dipToNextTrajectoryEndPastZoneEnd(0.5, -0.5, next, &lt));
  EXPECT_FALSE(dipToNextTrajectoryEndPastZoneEnd(0.5, -0.5, next, nullptr));
}

// A seeded multi-zone command's last zone, split into a 0.23 mm segment and
// a 1.47 mm segment that comes to rest: the state handed on to the short
// one is fine for it alone, yet no dip over both stops by the end.
struct ThroughCase {
  const char* why;
  double afterLength;  // of the segment after
  double afterDec;     // its deceleration limit
  double gap;          // between the two segments
  double velEnd;       // the trajectory of the segment after ends there at rest acceleration
  bool pastEnd;
};

const ThroughCase kThroughCases[] = {
    {"the seeded state runs 2.5e-8 m past the segment after", 0.0014700081646966678, 0.0080916139706380188, 0.0,
     0.0, true},
    {"the segment after 1e-7 m longer", 0.0014701081646966678, 0.0080916139706380188, 0.0, 0.0, false},
    {"a segment after of other limits (not judged here)", 0.0014700081646966678, 0.009, 0.0, 0.0, false},
    {"a zone after that does not adjoin (not judged here)", 0.0014700081646966678, 0.0080916139706380188, 1e-6,
     0.0, false},
    {"a segment after that ends above rest (not judged here)", 0.0014700081646966678, 0.0080916139706380188, 0.0,
     1e-6, false},
};

TEST_F(HandOverCheckTest, TheShortestDipOverASplitZonesTwoSegmentsMustEndWithinTheSecond) {
  constexpr double kVel = 0.0045808386761346867, kAcc = -0.0069561640336062384;
  ZoneEffLimits next;
  next.velMax = 0.0088666532999379169;
  next.accMax = 0.0072103278623567059;
  next.decMax = 0.0080916139706380188;
  next.jrkAccMax = 0.0029262872363392659;
  next.jrkDecMax = 0.0077502771773802518;
  next.wayStart = 0.053636315411306243;
  next.wayEnd = 0.053865700835464728;
  next.dWay = next.wayEnd - next.wayStart;
  // On its own the short segment is not judged: its trajectory ends decelerating.
  TrajectoryData nextLt;
  nextLt.type = PHASE_ACC_CONST;
  nextLt.velEnd = 0.004224;
  nextLt.accEnd = -next.decMax;
  nextLt.wayStart = next.wayStart;
  nextLt.wayEnd = next.wayEnd;
  EXPECT_FALSE(dipToNextTrajectoryEndPastZoneEnd(kVel, kAcc, next, &nextLt));
  for (const ThroughCase& c : kThroughCases) {
    ZoneEffLimits after = next;
    after.decMax = c.afterDec;
    after.wayStart = next.wayEnd + c.gap;
    after.wayEnd = after.wayStart + c.afterLength;
    after.dWay = c.afterLength;
    TrajectoryData lt;
    lt.type = PHASE_JRK_POS;
    lt.velEnd = c.velEnd;
    lt.accEnd = 0.0;
    lt.wayStart = after.wayStart;
    lt.wayEnd = after.wayEnd;
    lt.dWay = c.afterLength;
    EXPECT_EQ(dipThroughSegmentAfterPastItsEnd(kVel, kAcc, next, &after, &lt), c.pastEnd) << c.why;
  }
  EXPECT_FALSE(dipThroughSegmentAfterPastItsEnd(kVel, kAcc, next, nullptr, nullptr));
}

// A 15 mm segment holding its full deceleration 4.795 m/s^2, before a 9.5 mm
// segment that lets it go to 4.2875 (a seeded older-kind command).
TEST_F(HandOverCheckTest, DecelerationBuiltAtOnceMustEndInsideTheNextCurveOrBelowTheTrajectoryAfter) {
  ZoneEffLimits next;
  next.velMax = 1.12288;
  next.accMax = 2.472456;
  next.decMax = 4.795056;
  next.jrkAccMax = 20.49916;
  next.jrkDecMax = 36.23602;
  next.wayStart = 3.03456906155;
  next.wayEnd = 3.04984407362;
  const TrajectoryData lt = holdOverZone(next, 0.805619359798, 0.70889595591, -4.795056);
  PhaseEndCond pec;
  pec.upperIpoData = {{0.702328930, -3.80561039, 1}, {0.705612443, -4.09812433, 1}, {0.708895956, -4.795056, 1}};
  ZoneEffLimits after = next;
  after.wayStart = next.wayEnd;
  after.wayEnd = 3.0593194;
  TrajectoryData afterLt;
  afterLt.type = PHASE_JRK_POS;
  afterLt.velStart = 0.70889595591;
  afterLt.velEnd = 0.645288883545;
  afterLt.accStart = -4.795056;
  afterLt.accEnd = -4.28752;
  afterLt.wayStart = after.wayStart;
  afterLt.wayEnd = after.wayEnd;
  afterLt.dWay = afterLt.wayEnd - afterLt.wayStart;
  // Built at once it ends at 0.71188 m/s, 0.45 % above the curve, above the
  // trajectory after.
  const double vel = 0.80031507943821, acc = -4.0190963767844;
  EXPECT_TRUE(decBuiltAtOnceAboveNextFullDecEndCurve(vel, acc, next, &lt, &pec, &after, &afterLt));
  // Where the zone after takes that end (no zone after, or one cruising),
  // the next zone's own allowance decides.
  EXPECT_FALSE(decBuiltAtOnceAboveNextFullDecEndCurve(vel, acc, next, &lt, &pec, nullptr, nullptr));
  TrajectoryData cruise = afterLt;
  cruise.type = PHASE_VEL_CONST;
  cruise.accStart = cruise.accEnd = 0.0;
  EXPECT_FALSE(decBuiltAtOnceAboveNextFullDecEndCurve(vel, acc, next, &lt, &pec, &after, &cruise));
  // Slower, it ends inside the curve.
  EXPECT_FALSE(decBuiltAtOnceAboveNextFullDecEndCurve(0.79, acc, next, &lt, &pec, &after, &afterLt));
  // With 4.3 m/s^2 the jerk builds the full deceleration within the zone:
  // another check judges that.
  EXPECT_FALSE(decBuiltAtOnceAboveNextFullDecEndCurve(0.8, -4.3, next, &lt, &pec, &after, &afterLt));
  // A next trajectory that does not hold the full deceleration.
  TrajectoryData letGo = lt;
  letGo.type = PHASE_JRK_POS;
  EXPECT_FALSE(decBuiltAtOnceAboveNextFullDecEndCurve(vel, acc, next, &letGo, &pec, &after, &afterLt));
}

// A 60 mm segment holding its full deceleration 2.738 m/s^2, before a
// 43.9 mm segment that lets it go to 1.580 (a seeded multi-zone command).
// Built at once, the state ends a little slower than the trajectory after
// starts but with far less deceleration, and even that zone's hardest
// braking ends faster than its trajectory: slower is not below it.
TEST_F(HandOverCheckTest, DecelerationBuiltAtOnceSlowerWithLessDecelerationThanTheTrajectoryAfterIsAbove) {
  ZoneEffLimits next;
  next.velMax = 2.1063197327675;
  next.accMax = 8.8124545913743;
  next.decMax = 2.7380855386150;
  next.jrkAccMax = 118.94710273648;
  next.jrkDecMax = 50.765486925850;
  next.wayStart = 0.30642230407378;
  next.wayEnd = 0.36645880425544;
  const TrajectoryData lt = holdOverZone(next, 2.03247908954, 1.949923358377, -next.decMax);
  PhaseEndCond pec;
  pec.upperIpoData = {{1.941777296931, -1.449008793396, 1},
                      {1.943813812292, -1.621964496152, 1},
                      {1.945850327654, -1.827049731145, 1},
                      {1.949923358377, -2.738085538615, 1}};
  ZoneEffLimits after = next;
  after.wayStart = next.wayEnd;
  after.wayEnd = 0.41033907041542;
  TrajectoryData afterLt;
  afterLt.type = PHASE_JRK_POS;
  afterLt.velStart = 1.9499233583766;
  afterLt.velEnd = 1.9006621928203;
  afterLt.accStart = -next.decMax;
  afterLt.accEnd = -1.5797399484649;
  afterLt.param = next.jrkDecMax;
  afterLt.wayStart = after.wayStart;
  afterLt.wayEnd = after.wayEnd;
  afterLt.dWay = afterLt.wayEnd - afterLt.wayStart;
  // Built at once it ends at 1.94852 m/s and -1.7415 m/s^2, below the
  // trajectory's start velocity; braked as hard as that zone allows it
  // still ends at 1.9042 m/s, above the trajectory's 1.9007.
  const double vel = 1.9780320976595527, acc = -0.19223168505175131;
  EXPECT_TRUE(decBuiltAtOnceAboveNextFullDecEndCurve(vel, acc, next, &lt, &pec, &after, &afterLt));
  // Slower by 2 cm/s it ends inside the curve.
  EXPECT_FALSE(decBuiltAtOnceAboveNextFullDecEndCurve(vel - 0.02, acc, next, &lt, &pec, &after, &afterLt));
}

// A 43.4 mm segment whose trajectory lets 0.0432 m/s^2 of deceleration go to
// 0.0168 (a seeded multi-zone command): its full deceleration of 0.116 m/s^2
// lies so deep that braking to it at 0.053 m/s^3 brings the axis to rest,
// yet the hardest braking that just reaches the zone end (a peak of 0.0315)
// still ends faster than the trajectory.
TEST_F(HandOverCheckTest, HardestBrakingIsFoundWhereTheFullDecelerationWouldBringTheAxisToRest) {
  ZoneEffLimits next;
  next.velMax = 0.11367584075699;
  next.accMax = 0.041826881378455;
  next.decMax = 0.11622041994029;
  next.jrkAccMax = 0.36366520951044;
  next.jrkDecMax = 0.053191878914599;
  next.wayStart = 0.27855233931756;
  next.wayEnd = 0.32196908784933;
  const TrajectoryData lt = letGoOverZone(next, 0.096144867722050, -0.043185770687342, 0.081276171440444, -0.016829230683587);
  struct Row {
    double vel;
    bool above;  // the hardest braking ends at
  };
  const Row rows[] = {
      {0.093992536350625, true},  // 0.08167 m/s
      {0.093, false},             // 0.08048
      {0.0925, false},            // 0.07988
  };
  const double acc = -0.019911469693412;
  for (const Row& r : rows) {
    EXPECT_EQ(brakedStillAboveNextTrajectoryEnd(r.vel, acc, next, lt), r.above) << r.vel;
    EXPECT_EQ(aboveNextFullDecTrajectory(r.vel, acc, next, &lt), r.above) << r.vel;
  }
}

// Three segments after a zone end, of a seeded multi-zone command: a 0.48 mm
// and a 0.39 mm segment of one zone (0.01482 m/s^2, 0.063 m/s^3), then a zone
// whose limit trajectory builds its deceleration at its full jerk from
// 0.010464 m/s at 0.012518 m/s^2.
struct AheadZones {
  ZoneEffLimits next, after, third;
  PhaseEndCond nextPec, afterPec;
  TrajectoryData afterLt, thirdLt;
};

AheadZones aheadZones() {
  AheadZones z;
  z.next.decMax = 0.014823281891902745;
  z.next.jrkDecMax = 0.062989222197224137;
  z.next.wayStart = 2.0290169245754e-02;
  z.next.wayEnd = 2.0774594082639e-02;
  z.after = z.next;
  z.after.wayStart = z.next.wayEnd;
  z.after.wayEnd = 2.1166470550336e-02;
  z.third.decMax = 0.032748540451496312;
  z.third.jrkDecMax = 0.059865734022308416;
  z.third.wayStart = z.after.wayEnd;
  z.third.wayEnd = 2.1540975659634e-02;
  z.nextPec.upperIpoData = {{1.0431006406397e-02, -5.1662076044047e-03, 1},
                            {1.0564273077840e-02, -6.4509791085386e-03, 1},
                            {1.0697539749283e-02, -7.8804504260315e-03, 1},
                            {1.0830806420726e-02, -9.5179194800275e-03, 1},
                            {1.0964073092169e-02, -1.4823281891903e-02, 1}};
  z.afterPec.upperIpoData = {{9.9900137179949e-03, -5.1893271896508e-03, 1},
                             {1.0108441259545e-02, -6.5325059638540e-03, 1},
                             {1.0226868801096e-02, -8.0737899327371e-03, 1},
                             {1.0345296342646e-02, -9.9398481572276e-03, 1},
                             {1.0463723884196e-02, -1.2517846107555e-02, 1}};
  z.afterLt = letGoOverZone(z.after, 1.0964073092169e-02, -1.4823281891903e-02, 1.0463723884196e-02,
                            -1.2517846107555e-02);
  z.thirdLt.type = PHASE_JRK_CONST;
  z.thirdLt.param = -z.third.jrkDecMax;
  z.thirdLt.velStart = 1.0463723884196e-02;
  z.thirdLt.velEnd = 9.9648742308327e-03;
  z.thirdLt.accStart = -1.2517846107555e-02;
  z.thirdLt.accEnd = -1.4711372216866e-02;
  z.thirdLt.wayStart = z.third.wayStart;
  z.thirdLt.wayEnd = z.third.wayEnd;
  z.thirdLt.dWay = z.thirdLt.wayEnd - z.thirdLt.wayStart;
  return z;
}

TEST_F(HandOverCheckTest, DecelerationBuiltAtOnceReachesAZoneEndWithTheLeastVelocity) {
  // 0.02 m/s at 0.01 m/s^2 over 5 mm at 0.1 m/s^3: the full 0.03 is built in
  // 0.2 s over 3.7333 mm (0.016 m/s left), then held for the rest.
  ZoneEffLimits z;
  z.decMax = 0.03;
  z.jrkDecMax = 0.1;
  z.wayEnd = 0.005;
  double vel = 0.02, acc = -0.01;
  ASSERT_TRUE(decBuiltAtOnceThrough(z, vel, acc));
  const double s1 = 0.02 * 0.2 - 0.5 * 0.01 * 0.04 - 0.1 * 0.008 / 6.0;
  EXPECT_NEAR(vel, std::sqrt(0.016 * 0.016 - 2.0 * 0.03 * (0.005 - s1)), 1e-12);
  EXPECT_DOUBLE_EQ(acc, -0.03);
  // Over 2 mm it is still being built: v = 0.02 - 0.01 t - 0.05 t^2 at the
  // t where the way is 2 mm.
  z.wayEnd = 0.002;
  vel = 0.02;
  acc = -0.01;
  ASSERT_TRUE(decBuiltAtOnceThrough(z, vel, acc));
  const double t = (-0.01 - acc) / 0.1;
  EXPECT_NEAR(0.02 * t - 0.005 * t * t - 0.1 * t * t * t / 6.0, 0.002, 1e-12);
  EXPECT_NEAR(vel, 0.02 - 0.01 * t - 0.05 * t * t, 1e-12);
  // Not judged: accelerating, beyond the zone's deceleration, or at rest
  // within the zone.
  const double states[][2] = {{0.02, 0.001}, {0.02, -0.031}, {0.001, -0.03}};
  for (const auto& st : states) {
    vel = st[0];
    acc = st[1];
    EXPECT_FALSE(decBuiltAtOnceThrough(z, vel, acc)) << st[0] << " " << st[1];
  }
}

TEST_F(HandOverCheckTest, AStateNoMotionThroughTheNextTwoSegmentsTakesOnIsRefused) {
  const AheadZones z = aheadZones();
  struct Case {
    const char* why;
    double vel, acc;
    bool withThird, withAfter, refused;
  };
  const Case cases[] = {
      // Built at once through both segments it still reaches the third zone
      // at 0.010479 m/s with 0.01109 m/s^2, faster than that zone's
      // trajectory starts with less deceleration.
      {"the seeded hand-over", 1.1168708848219e-02, -6.0153735883596e-03, true, true, true},
      {"braked a cycle earlier", 1.1138712593067e-02, -6.3216770693648e-03, true, true, false},
      {"the seeded hand-over with no zone after the second segment", 1.1168708848219e-02, -6.0153735883596e-03,
       false, true, false},
      // 0.6 % faster: built at once through the next segment it ends more
      // than 1 % above that segment's curve.
      {"beyond the next segment's allowance, no segment after", 1.1236e-02, -6.0153735883596e-03, false, false,
       true},
      {"the seeded hand-over, no segment after", 1.1168708848219e-02, -6.0153735883596e-03, false, false, false},
      {"still accelerating (not judged)", 1.1168708848219e-02, 1e-3, true, true, false},
  };
  for (const Case& c : cases) {
    const ZoneEffLimits* after = c.withAfter ? &z.after : nullptr;
    const ZoneEffLimits* third = c.withThird ? &z.third : nullptr;
    EXPECT_EQ(decBuiltAtOnceRefusedAhead(c.vel, c.acc, z.next, &z.nextPec, after, &z.afterLt, &z.afterPec, third,
                                         &z.thirdLt),
              c.refused)
        << c.why;
  }
}

}  // namespace
