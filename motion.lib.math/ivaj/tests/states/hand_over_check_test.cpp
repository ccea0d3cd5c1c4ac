// The free state's check of a state handed on to a next zone whose limit
// trajectory holds the full deceleration that zone's jerk cannot build in
// time: built at once, the state must not end above that zone's end curve
// and the trajectory of the zone after.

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

}  // namespace
