// The remaining-time estimate computed only when asked for gives the value
// the cycle itself would have computed, bit for bit, whatever the zones
// do after the cycle.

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

// Drives an eager and a deferred estimator from the same IVAJCommon and compares their doubles as
// bit patterns, then repeats the comparison on whole interpolated commands. ZoneState supplies
// randomly drawn zone data for the direct comparison, where keep() must run before the zone is
// altered and getTotalTime() after it. For whole commands, runAsking() records one motion at a
// chosen asking rate, and two such recordings must match. The seeds are fixed, so a failing case
// number can be reproduced.
class IvajDeferredTotalTimeTest : public MathTraceTest {};

// One zone's data as the interpolator hands it to its common part.
struct ZoneState {
  Zone zone;
  IVAJCommon common;
  ZoneState() {
    // The common part receives addresses of this object's own zone members, so draw() can rewrite
    // the zone without wiring it again. A copied ZoneState would still refer to the original's
    // zone.
    common.initZoneInterfaces(&zone.limits, &zone.limitTrajectory, &zone.phaseEndCond, CONN_LT_ABOVE_NEXT,
                              &zone.additional);
  }
  // The moduli of k mix the variants: the pattern repeats every 120 cases, the least common
  // multiple of 8, 5 and 3. A nonzero accEnd occurs only together with PHASE_JRK_POS and
  // TRAJT_FREE, since k % 8 == 0 implies k % 4 == 0.
  void draw(Rng& rng, int k) {
    const double acc = rng.range(0.5, 8.0), jrk = acc * rng.range(2.0, 50.0);
    const double start = rng.range(0.0, 2.0), len = rng.range(0.001, 3.0);
    // The last three values are start, end and length of the zone and must agree, because the test
    // places the way using wayStart and dWay.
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

TEST_F(IvajDeferredTotalTimeTest, ValueAskedForLaterIsTheCyclesOwnBitForBitEvenAfterTheZoneChanged) {
  Rng rng{0x5851F42D4C957F2Dull};
  ZoneState z;
  IVAJTotalTime eager(&z.common);
  IVAJDeferredTotalTime deferred(&z.common);
  for (int k = 0; k < 20000; ++k) {
    z.draw(rng, k);
    const TrajectoryParam actual{z.zone.limits.wayStart + z.zone.limits.dWay * rng.range(0.0, 1.0),
                                 rng.range(0.0, 2.0), rng.range(-6.0, 6.0), 0.0};
    eager.calcTotalTimeToTargetDistance(&actual);
    // Must come before the changes below, while the zone still holds what the eager estimate was
    // computed from. The next draw() sets all the changed values anew.
    deferred.keep(actual);
    // What happens to the zone after the cycle does not reach the value.
    z.zone.limits.velMax *= 0.5;
    z.zone.limits.wayEnd += 1.0;
    z.zone.limitTrajectory.velStart = 0.0;
    z.zone.additional.wayToNextCmd += 2.0;
    z.common.setTargetVelocity(0.0);
    z.common.setActiveExecState(TRAJT_BRAKE);
    ASSERT_EQ(bits(deferred.getTotalTime()), bits(eager.getTotalTime())) << "case " << k;
    // Asked again, the same.
    ASSERT_EQ(bits(deferred.getTotalTime()), bits(eager.getTotalTime())) << "case " << k;
  }
}

TEST_F(IvajDeferredTotalTimeTest, UnusableLimitsKeepTheLastValueAndASetValueReplacesAKeptCycle) {
  ZoneState z;
  z.zone.limits = ZoneEffLimits{1.0, 4.0, 4.0, 40.0, 40.0, 8.0, 6.0, 80.0, 60.0, 0.0, 10.0, 10.0};
  z.common.setTargetVelocity(1.0);
  z.common.setActiveExecState(TRAJT_FREE);
  IVAJDeferredTotalTime sut(&z.common);
  const TrajectoryParam start{0.0, 0.0, 0.0, 0.0};
  sut.keep(start);
  const double t = sut.getTotalTime();
  // Reaching velocity 1 with acceleration 4 and jerk 40 takes 0.1 + 0.15 + 0.1 = 0.35 and covers
  // 0.175. Two such ramps leave 10 - 0.35 = 9.65 to travel at velocity 1.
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
    // From way 5 at velocity 1 the rest of the motion takes about 4.825 + 0.35 = 5.175, so getting
    // the old 10.35 back shows that this cycle was not evaluated.
    sut.keep(TrajectoryParam{5.0, 1.0, 0.0, 0.0});
    EXPECT_EQ(bits(sut.getTotalTime()), bits(t)) << c.what;
    // Restored so that each case has exactly one zero limit and the keep() after the loop sees
    // usable ones.
    z.zone.limits.*c.field = keepValue;
  }
  sut.keep(TrajectoryParam{5.0, 1.0, 0.0, 0.0});
  // Called while a kept cycle is still unevaluated; the next read must give 0.0, not that cycle's
  // estimate.
  sut.setTotalTime(0.0);
  EXPECT_EQ(sut.getTotalTime(), 0.0);
  IVAJDeferredTotalTime none(nullptr);
  // Without a common part, keeping a cycle is still allowed and the value stays 0.0.
  none.keep(start);
  EXPECT_EQ(none.getTotalTime(), 0.0);
}

// Set-points and the estimates of a whole command, asked for in every
// cycle or only now and then.
struct CommandRun {
  // Six entries per cycle: way, velocity, acceleration, jerk, the step left over and the result
  // code.
  std::vector<std::uint64_t> points;
  std::vector<std::uint64_t> estimates;  // every seventh cycle
  // Stays negative if preparation fails, so such a run cannot pass for one that ended with 0.0.
  double endEstimate = -1.0;
};

CommandRun runAsking(const std::vector<ZoneLimitSet>& zones, double cmdVel, double cmdAcc, bool everyCycle) {
  FakeZoneManager mgr;
  for (const ZoneLimitSet& z : zones) mgr.addZone(z);
  IpoIVAJ sut;
  CommandRun run;
  if (!ivaj_test::prepareCommand(sut, mgr, cmdVel, cmdAcc)) return run;
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  for (int c = 0; c < 100000; ++c) {
    // Set anew each cycle because executeIncr() takes it by reference and leaves the unused part
    // of the cycle time in it.
    double step = 0.001;
    const MotionResult r = sut.executeIncr(step, way, vel, acc, jrk, DONT_BRAKE);
    for (double v : {way, vel, acc, jrk, step}) run.points.push_back(bits(v));
    run.points.push_back(r);
    // Both modes record at cycles 0, 7, 14 and so on, so the lists line up; the seldom run lets
    // six cycles pass unasked in between.
    if (everyCycle || c % 7 == 0) {
      const double t = sut.getTotalTime();
      if (c % 7 == 0) run.estimates.push_back(bits(t));
    }
    if (r != IVAJ_OK) break;
  }
  run.endEstimate = sut.getTotalTime();
  return run;
}

TEST_F(IvajDeferredTotalTimeTest, AskingSeldomChangesNeitherSetPointsNorEstimates) {
  Rng rng{0xD1B54A32D192ED03ull};
  for (int k = 0; k < 12; ++k) {
    const int zn = 1 + static_cast<int>(rng.uniform() * 5.0);
    std::vector<ZoneLimitSet> zones;
    double velTop = 0.0;
    for (int i = 0; i < zn; ++i) {
      zones.push_back({rng.range(0.05, 0.8), rng.range(0.2, 1.5), 4.0, 4.0, 40.0, 40.0});
      // Commanding the highest zone velocity means the command itself never lies below a zone's
      // own limit.
      velTop = std::max(velTop, zones.back().velMax);
    }
    const CommandRun always = runAsking(zones, velTop, 4.0, true);
    const CommandRun seldom = runAsking(zones, velTop, 4.0, false);
    // Two refused runs would both be empty and compare equal.
    ASSERT_FALSE(always.points.empty()) << "case " << k;
    EXPECT_EQ(always.points, seldom.points) << "case " << k;
    EXPECT_EQ(always.estimates, seldom.estimates) << "case " << k;
    EXPECT_EQ(always.endEstimate, 0.0) << "case " << k;
    EXPECT_EQ(seldom.endEstimate, 0.0) << "case " << k;
  }
}

}  // namespace
