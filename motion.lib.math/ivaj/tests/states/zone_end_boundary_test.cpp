// The free state's zone-end check against the next zone: a state this
// zone's own end curve admits may still hold more deceleration than the
// next zone can take back at its deceleration jerk.

#include <vector>

#include "math_trace_test.h"
#include "motion/core/ipo/ivaj_approach.h"
#include "motion/core/ipo/ivaj_common.h"

using namespace motion::core::ipo;

namespace {

class ZoneEndBoundaryTest : public MathTraceTest {
protected:
  void SetUp() override {
    MathTraceTest::SetUp();
    lim.velMax = 2.0;
    lim.accMax = 3.0;
    lim.decMax = 4.0;
    lim.jrkAccMax = 30.0;
    lim.jrkDecMax = 40.0;
    lim.wayStart = 0.0;
    lim.wayEnd = lim.dWay = 1.0;
    // This zone's upper curve ends at 1 m/s^2 of deceleration, the limit
    // trajectory's end; its lower curve reaches the zone's deceleration.
    pec.phaseEnds[LOWER_PH_END_ID_COMMANDED] = {0.2, -4.0, 0};
    pec.upperIpoData = {{1.0, 3.0, 0}, {1.5, 0.0, 0}, {1.4, -1.0, 0}};
    pec.lowerIpoData[0] = {{0.0, 0.0, 0}, {0.1, -2.0, 0}, {0.2, -4.0, 0}};
    // The next zone takes back deceleration at 10 m/s^3 and admits 2 m/s^2
    // at its end, from 0.6 m/s on.
    next.velMax = 2.0;
    next.accMax = 3.0;
    next.decMax = 4.0;
    next.jrkAccMax = 30.0;
    next.jrkDecMax = 10.0;
    nextPec.phaseEnds[LOWER_PH_END_ID_COMMANDED] = {0.6, -2.0, 0};
    nextPec.upperIpoData = {{1.0, 3.0, 0}, {1.5, 0.0, 0}, {1.4, -2.0, 0}};
    nextPec.lowerIpoData[0] = {{0.0, 0.0, 0}, {0.3, -1.0, 0}, {0.6, -2.0, 0}};
    common.initZoneInterfaces(&lim, &lt, &pec, CONN_LT_CONT_OTHER, &add);
  }
  void setNextLength(double way) {
    next.wayStart = lim.wayEnd;
    next.wayEnd = lim.wayEnd + way;
    next.dWay = way;
    common.setNextZoneLimits(&next);
    common.setNextPhaseEndCond(&nextPec);
  }
  ZoneEffLimits lim, next;
  TrajectoryData lt;
  PhaseEndCond pec, nextPec;
  AdditionalZoneData add;
  IVAJCommon common;
};

}  // namespace

TEST_F(ZoneEndBoundaryTest, DecelerationTheNextZoneCannotLetGoInTimeIsTooDeep) {
  struct Case {
    const char* what;
    double vel, acc;
    double nextWay;  // 0: no next zone
    bool tooDeep;
  };
  const Case cases[] = {
      // 3 m/s^2 lie beyond the upper curve's end, where the curve holds its
      // last velocity: let go at 10 m/s^3, 2 m/s^2 are reached after 0.107 m.
      {"next zone too short to let go", 1.2, -3.0, 0.05, true},
      {"next zone long enough", 1.2, -3.0, 0.5, false},
      {"no next zone", 1.2, -3.0, 0.0, false},
      // Let go at once, the axis stops after 7 mm still at 2.24 m/s^2.
      {"comes to rest first", 0.2, -3.0, 0.5, true},
      // Not deeper than the curve's end: the curve itself rules.
      {"within the curve's range", 1.2, -0.5, 0.001, false},
      {"at the deepest the next zone admits", 1.2, -2.0, 0.001, false},
  };
  for (const Case& c : cases) {
    if (c.nextWay > 0.0) {
      setNextLength(c.nextWay);
    } else {
      common.setNextZoneLimits(nullptr);
      common.setNextPhaseEndCond(nullptr);
    }
    EXPECT_EQ(IVAJApproach::tooDeepForNextZone(common, c.vel, c.acc, LOWER_PH_END_ID_COMMANDED), c.tooDeep) << c.what;
    // Every case lies within both curves; the zone-end check itself admits
    // it only where the next zone can take it back.
    EXPECT_EQ(IVAJApproach::checkPhaseBoundaries(common, c.vel, c.acc, 1.0, LOWER_PH_END_ID_COMMANDED),
              c.tooDeep ? PH_BOUND_ABOVE : PH_BOUND_INSIDE)
        << c.what;
  }
}

