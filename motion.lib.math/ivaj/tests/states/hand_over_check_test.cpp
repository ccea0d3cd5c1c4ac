// The free state's checks of a state handed on to the next zone: where the
// next zone's limit trajectory comes to rest on its end (or that of the
// segment after a split zone's short segment), the shortest stop must end
// within it; where it holds the full deceleration the zone's jerk cannot build
// in time, building it at once must not end above the zone's end curve and
// the trajectory of the zone after.

#include "../../src/states/free_hand_over.h"
#include "math_trace_test.h"

using namespace motion::core::ipo;

namespace {

class HandOverCheckTest : public MathTraceTest {};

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
  TrajectoryData lt;
  lt.type = PHASE_ACC_CONST;
  lt.velStart = 0.805619359798;
  lt.velEnd = 0.70889595591;
  lt.accStart = lt.accEnd = -4.795056;
  lt.wayStart = next.wayStart;
  lt.wayEnd = next.wayEnd;
  lt.dWay = lt.wayEnd - lt.wayStart;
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

}  // namespace
