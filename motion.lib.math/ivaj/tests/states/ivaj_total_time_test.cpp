// The remaining-time estimate of the zone-based interpolator.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "seeded_rng.h"
#include "ivaj_motion_check.h"
#include "math_trace_test.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "motion/core/ipo/ivaj_total_time.h"

using namespace motion::core::ipo;
using ivaj_test::Rng;
using ivaj_test::bits;
using ivaj_test::FakeZoneManager;
using ivaj_test::ZoneLimitSet;

namespace {

class IvajTotalTimeTest : public MathTraceTest {};

// One zone's data as the interpolator hands it to its common part.
struct ZoneState {
  Zone zone;
  IVAJCommon common;
  ZoneState() {
    // The command's last zone, as the phase preparation leaves it.
    zone.additional.wayToNextCmd = 0.0;
    common.initZoneInterfaces(&zone.limits, &zone.limitTrajectory, &zone.phaseEndCond, CONN_LT_ABOVE_NEXT,
                              &zone.additional);
  }
  void draw(Rng& rng, int k) {
    const double acc = rng.range(0.5, 8.0), jrk = acc * rng.range(2.0, 50.0);
    const double start = rng.range(0.0, 2.0), len = rng.range(0.001, 3.0);
    zone.limits = ZoneEffLimits{rng.range(0.1, 2.0), acc, acc * rng.range(0.5, 2.0), jrk, jrk * rng.range(0.5, 2.0),
                                2.0 * acc, 1.5 * acc, 2.0 * jrk, 1.5 * jrk, start, start + len, len};
    // Every kind of limit trajectory end the estimate looks at.
    zone.limitTrajectory.type = k % 4 == 0 ? PHASE_JRK_POS : PHASE_VEL_CONST;
    zone.limitTrajectory.velStart = rng.range(0.0, 2.0);
    zone.limitTrajectory.velEnd = rng.range(0.0, 2.0);
    zone.limitTrajectory.accEnd = k % 8 == 0 ? rng.range(-1.0, 1.0) : 0.0;
    zone.additional.locVelMin = k % 5 == 0 ? -1.0 : rng.range(0.0, 1.5);
    zone.additional.wayToNextCmd = k % 3 == 0 ? rng.range(0.0, 1.0) : 0.0;
    static constexpr TrajtState kStates[4] = {TRAJT_FREE, TRAJT_BRAKE, TRAJT_LIMIT, TRAJT_INTERMEDIATE};
    common.setActiveExecState(kStates[k % 4]);
    common.setTargetVelocity(rng.range(0.0, 2.5));
  }
};

TEST_F(IvajTotalTimeTest, UnusableLimitsKeepTheLastValueWithoutAFloatingPointFlag) {
  ZoneState z;
  z.zone.limits = ZoneEffLimits{1.0, 4.0, 4.0, 40.0, 40.0, 8.0, 6.0, 80.0, 60.0, 0.0, 10.0, 10.0};
  z.common.setTargetVelocity(1.0);
  z.common.setActiveExecState(TRAJT_FREE);
  IVAJTotalTime sut(&z.common);
  const TrajectoryParam start{0.0, 0.0, 0.0, 0.0};
  sut.calcTotalTimeToTargetDistance(&start);
  const double t = sut.getTotalTime();
  EXPECT_NEAR(t, 0.35 + 9.65 + 0.35, 1e-9);
  struct Case {
    const char* what;
    double ZoneEffLimits::*field;
  };
  const Case cases[] = {{"accMax", &ZoneEffLimits::accMax},
                        {"decMax", &ZoneEffLimits::decMax},
                        {"jrkAccMax", &ZoneEffLimits::jrkAccMax},
                        {"jrkDecMax", &ZoneEffLimits::jrkDecMax}};
  for (const Case& c : cases) {
    const double keepValue = z.zone.limits.*c.field;
    z.zone.limits.*c.field = 0.0;
    const TrajectoryParam moving{5.0, 1.0, 0.0, 0.0};
    sut.calcTotalTimeToTargetDistance(&moving);
    EXPECT_EQ(bits(sut.getTotalTime()), bits(t)) << c.what;
    z.zone.limits.*c.field = keepValue;
  }
  const TrajectoryParam moving{5.0, 1.0, 0.0, 0.0};
  sut.calcTotalTimeToTargetDistance(&moving);
  sut.setTotalTime(0.0);
  EXPECT_EQ(sut.getTotalTime(), 0.0);
  IVAJTotalTime none(nullptr);
  none.calcTotalTimeToTargetDistance(&start);
  EXPECT_EQ(none.getTotalTime(), 0.0);
}

TEST_F(IvajTotalTimeTest, StandstillAtTheEndAndAShortWayUseTheirOwnProfiles) {
  ZoneState z;
  z.zone.limits = ZoneEffLimits{1.0, 4.0, 4.0, 40.0, 40.0, 8.0, 6.0, 80.0, 60.0, 0.0, 10.0, 10.0};
  z.common.setActiveExecState(TRAJT_FREE);
  IVAJTotalTime sut(&z.common);
  // At the end, standing, target 0: no extreme point, no cruise, no ramp.
  z.common.setTargetVelocity(0.0);
  const TrajectoryParam atEnd{10.0, 0.0, 0.0, 0.0};
  sut.setTotalTime(5.0);
  sut.calcTotalTimeToTargetDistance(&atEnd);
  EXPECT_EQ(sut.getTotalTime(), 0.0);
  // Plenty of way: ramp up (0.35 s, way 0.175), cruise 9.65 at 1, brake 0.35.
  z.common.setTargetVelocity(1.0);
  const TrajectoryParam start{0.0, 0.0, 0.0, 0.0};
  sut.calcTotalTimeToTargetDistance(&start);
  EXPECT_NEAR(sut.getTotalTime(), 10.35, 1e-9);
  // 0.2 left: ramp up and brake need 0.35, the symmetrical profile answers,
  // shorter than the full ramps and longer than nothing.
  const TrajectoryParam nearEnd{9.8, 0.0, 0.0, 0.0};
  sut.calcTotalTimeToTargetDistance(&nearEnd);
  EXPECT_GT(sut.getTotalTime(), 0.0);
  EXPECT_LT(sut.getTotalTime(), 0.7);
}

// Moving at 2e-10 without an extreme point, a way left that falls short of
// the brake way by less than the tolerance: the cruise divided by the
// velocity would make the estimate -0.25 s. It counts as no cruise: the
// estimate is the brake time.
TEST_F(IvajTotalTimeTest, ACruiseShortByLessThanTheToleranceCountsAsNone) {
  ZoneState z;
  z.zone.limits = ZoneEffLimits{1.0, 4.0, 4.0, 40.0, 40.0, 8.0, 6.0, 80.0, 60.0, 0.0, 10.0, 10.0};
  z.common.setTargetVelocity(0.0);
  z.common.setActiveExecState(TRAJT_FREE);
  IVAJTotalTime sut(&z.common);
  sut.setTotalTime(5.0);
  const TrajectoryParam creeping{10.0 + 5e-11, 2e-10, 0.0, 0.0};
  sut.calcTotalTimeToTargetDistance(&creeping);
  EXPECT_GT(sut.getTotalTime(), 0.0);
  EXPECT_LT(sut.getTotalTime(), 1e-3);
}

}  // namespace
