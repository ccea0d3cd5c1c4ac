// The free state's check of a state handed on to a next zone whose limit
// trajectory holds the full deceleration that zone's jerk cannot build in
// time: built at once, the state must not end above that zone's end curve
// and the trajectory of the zone after; and the check of a stop to rest
// that the next zone must make.

#include "../../src/states/free_hand_over.h"
#include "math_trace_test.h"

using namespace motion::core::ipo;

namespace {

class HandOverCheckTest : public MathTraceTest {};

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

// The shortest stop to rest of a state handed on onto a next zone whose
// limit trajectory lets its deceleration go to rest: the states of three
// seeded commands (a last stop and a rest within a segment) and stops that
// hold the full deceleration, each against the way to the trajectory's end.
TEST_F(HandOverCheckTest, AStateWhoseShortestStopRunsPastTheNextTrajectoryEndIsAbove) {
  struct Case {
    const char* what;
    double vel, acc;
    double wayStart, wayEnd, ltWayEnd;  // the next zone and its trajectory's end
    double decMax, jrkDecMax;
    double ltVelStart, ltAccStart, ltVelEnd;
    bool above;
  };
  const Case cases[] = {
      {"last stop: the state the 1 % allowance admitted, 1.0e-7 m past", 0.21146024512761, -0.43250566869555,
       1.6867554972993, 1.7392856789688, 1.7392856789688, 0.63659098404038, 0.86271557235969, 0.22044452590644,
       -0.61673483011897, 0.0, true},
      {"last stop: a hair slower, 4e-8 m short", 0.2114599, -0.43250566869555, 1.6867554972993, 1.7392856789688,
       1.7392856789688, 0.63659098404038, 0.86271557235969, 0.22044452590644, -0.61673483011897, 0.0, false},
      {"last stop: the trajectory's own start", 0.22044452590644, -0.61673483011897, 1.6867554972993,
       1.7392856789688, 1.7392856789688, 0.63659098404038, 0.86271557235969, 0.22044452590644, -0.61673483011897,
       0.0, false},
      {"rest within the zone: faster than its start, less deceleration", 0.023369048853588, -0.10426471723883,
       0.2022875975308, 0.20725545536697, 0.2022875975308 + 0.0032777010625, 0.11073465785568, 0.26276351090149,
       0.02333308077736, -0.11073465785568, 0.0, true},
      {"rest within the zone: slower, a little less deceleration", 0.023330256461673, -0.10951189848816,
       0.2022875975308, 0.20725545536697, 0.2022875975308 + 0.0032777010625, 0.11073465785568, 0.26276351090149,
       0.02333308077736, -0.11073465785568, 0.0, false},
      {"rest within the zone: slower than its start, past its rest (followed past it)", 0.747514798614,
       -1.21953531, 0.650795130493, 0.7764568, 0.650795130493 + 0.08763, 4.985376, 13.36996, 0.77306175, -4.5466,
       0.0, false},
      {"the same state where the trajectory rests on the zone end", 0.023369048853588, -0.10426471723883,
       0.2022875975308, 0.20725545536697, 0.20725545536697, 0.11073465785568, 0.26276351090149, 0.02333308077736,
       -0.11073465785568, 0.0, false},
      {"full deceleration held: 0.14643 m to rest on 0.14642 m", 0.4, -0.5, 0.0, 0.14642, 0.14642, 0.63659098404038,
       0.86271557235969, 0.45, -0.6, 0.0, true},
      {"full deceleration held: 0.14643 m to rest on 0.14644 m", 0.4, -0.5, 0.0, 0.14644, 0.14644, 0.63659098404038,
       0.86271557235969, 0.45, -0.6, 0.0, false},
      {"a trajectory that does not end at rest is not judged here", 0.21146024512761, -0.43250566869555,
       1.6867554972993, 1.7392856789688, 1.7392856789688, 0.63659098404038, 0.86271557235969, 0.22044452590644,
       -0.61673483011897, 0.01, false},
      {"an accelerating state is not judged here", 0.21146024512761, 0.1, 1.6867554972993, 1.7392856789688,
       1.7392856789688, 0.63659098404038, 0.86271557235969, 0.22044452590644, -0.61673483011897, 0.0, false},
  };
  // A rest on the end of a zone that another follows: that zone takes the
  // state still moving a little.
  ZoneEffLimits after;
  after.wayStart = 1.7392856789688;
  after.wayEnd = 2.0;
  for (const Case& c : cases) {
    ZoneEffLimits next;
    next.decMax = c.decMax;
    next.jrkDecMax = c.jrkDecMax;
    next.wayStart = c.wayStart;
    next.wayEnd = c.wayEnd;
    TrajectoryData lt;
    lt.type = PHASE_JRK_POS;
    lt.velStart = c.ltVelStart;
    lt.accStart = c.ltAccStart;
    lt.velEnd = c.ltVelEnd;
    lt.accEnd = 0.0;
    lt.wayStart = c.wayStart;
    lt.wayEnd = c.ltWayEnd;
    lt.dWay = c.ltWayEnd - c.wayStart;
    EXPECT_EQ(stopsPastNextTrajectoryEnd(c.vel, c.acc, next, &lt, nullptr), c.above) << c.what;
    // A rest within the zone stays a rest the zone after does not take.
    const bool within = c.ltWayEnd < c.wayEnd;
    EXPECT_EQ(stopsPastNextTrajectoryEnd(c.vel, c.acc, next, &lt, &after), c.above && within) << c.what;
  }
  ZoneEffLimits next;
  next.decMax = 0.5;
  next.jrkDecMax = 1.0;
  next.wayEnd = 1.0;
  EXPECT_FALSE(stopsPastNextTrajectoryEnd(0.5, -0.1, next, nullptr, nullptr));
}

}  // namespace
