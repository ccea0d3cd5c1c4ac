// A zone manager whose list never ends (the zone after the last is the
// first again): every walk over the zones stops at its bound and the
// calculation ends with a failure, never hangs, and raises no FP flag.

#include <cfenv>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fake_zone_manager.h"
#include "math_trace_test.h"
#include "motion/core/ipo/brake_ramp.h"
#include "motion/core/ipo/phase_end_condition.h"
#include "motion/core/ipo/phase_preparation.h"
#include "testing/fp_guard.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using ivaj_test::ZoneLimitSet;

namespace {

// Three zones; zones of length 0 take the motion nowhere, so no braking
// ever comes to rest on them.
void buildRing(FakeZoneManager& zones, double length, bool namesLast, bool otherJerkEveryOther, bool cruising) {
  zones.closeRing(namesLast);
  for (int i = 0; i < 3; ++i) {
    const double jrk = otherJerkEveryOther && i % 2 == 1 ? 80.0 : 50.0;
    Zone& z = zones.addZone({length, 2.0, 5.0, 5.0, jrk, jrk});
    if (cruising) {
      TrajectoryData& lt = z.limitTrajectory;
      lt.type = PHASE_VEL_CONST;
      lt.velStart = lt.velEnd = lt.param = 2.0;
      lt.wayStart = z.limits.wayStart;
      lt.wayEnd = z.limits.wayEnd;
      lt.dWay = length;
      lt.dT = length / 2.0;
      lt.calcState = 2;
    }
  }
}

class IvajZoneWalkBound : public MathTraceTest {};

}  // namespace

TEST_F(IvajZoneWalkBound, EndlessZoneListEndsWithAFailure) {
  struct Case {
    std::string name;
    double length;
    bool namesLast;
    bool otherJerkEveryOther;
    bool cruising;
    std::function<MotionResult(FakeZoneManager&)> run;
    MotionResult expected;
    // The first trace: the caller's of the failure it gets; "" where the
    // cut walk is answered by the code alone.
    std::string trace;
  };
  auto preparation = [](FakeZoneManager& ring) {
    PhasePreparation prep;
    prep.init(&ring, ring.getFirstZoneOfCmd());
    return prep.calcPhases();
  };
  auto brakeRamp = [](FakeZoneManager& ring) {
    BrakeRamp ramp;
    const MotionResult r = ramp.init(&ring, ring.getFirstZoneOfCmd(), LOWER_PH_END_COMMANDED);
    if (r != IVAJ_OK) return r;
    double vel = 2.0, acc = -2.0;
    return ramp.calcVelAccStart(vel, acc);
  };
  const std::vector<Case> cases = {
      // The preparation goes round the ring for ever: each zone's limit
      // trajectory is done, but none is the last of the command it reaches.
      {"preparation, zones of 0.5 m", 0.5, false, false, false, preparation, IVAJ_E_GENERAL, ""},
      // The braking ramp of the first zone's lower end condition never
      // reaches rest.
      {"preparation, zones of 0 m", 0.0, true, false, false, preparation, IVAJ_E_GENERAL,
       "BrakeRampVelZeroCalc. vel:2.000000, acc:-5.000000, zoneStartWay:0.000000"},
      // Zones of 0 m: the one jerk phase over the zones never comes to its
      // end, nor, where every other zone brakes with another jerk, the
      // forward search for the ramp's end.
      {"brake ramp, one jerk phase over all zones", 0.0, true, false, false, brakeRamp, IVAJ_E_GENERAL, ""},
      {"brake ramp, forward search", 0.0, true, true, false, brakeRamp, IVAJ_E_GENERAL, ""},
      {"negative velocity check", 0.0, true, false, false,
       [](FakeZoneManager& ring) {
         return BrakeRamp::checkVelNegUntilAccZero({2.0, -1.0}, ring.getFirstZoneOfCmd(), &ring);
       },
       IVAJ_E_GENERAL, ""},
      {"forward intersection check", 0.0, true, false, true,
       [](FakeZoneManager& ring) {
         PhaseEndCondition pec;
         pec.init(&ring);
         return pec.calcFwdCheckIntersection(ring.getFirstZoneOfCmd(), {1.0, 0.0});
       },
       IVAJ_E_GENERAL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeZoneManager ring;
    buildRing(ring, c.length, c.namesLast, c.otherJerkEveryOther, c.cruising);
    m_trace.clear();
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(c.run(ring), c.expected);
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
    const auto records = m_trace.records();
    if (c.trace.empty()) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records[0].text, c.trace);
    }
  }
}

// The command's minimum time sums the zones up to the last one: on a list
// that never names it, the sum stops at the walk bound.
TEST_F(IvajZoneWalkBound, TotalTimeOfAnEndlessListEnds) {
  FakeZoneManager ring;
  buildRing(ring, 0.5, false, false, true);
  PhasePreparation prep;
  prep.init(&ring, ring.getFirstZoneOfCmd());
  const double t = prep.getTotalTimeMinOfCmd();
  EXPECT_TRUE(std::isfinite(t));
  EXPECT_DOUBLE_EQ(t, 1e6 * 0.25);  // a million zones of 0.25 s
}
