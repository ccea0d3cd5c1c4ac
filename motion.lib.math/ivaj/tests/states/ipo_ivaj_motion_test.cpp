// Whole commands of the zone-based interpolator over prepared zone lists.

#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "math_trace_test.h"
#include "ivaj_motion_check.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "motion/core/ipo/phase_end_condition.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using ivaj_test::MotionStats;
using ivaj_test::ZoneLimitSet;

namespace {

constexpr double kDt = 0.002;  // s
constexpr std::size_t kMaxCycles = 200000;

struct MotionCase {
  const char* name;
  std::vector<ZoneLimitSet> zones;
  double cmdVel;
  double cmdAcc;
  // Refused at preparation with this result and trace (0: prepared).
  MotionResult refusal = 0;
  const char* refusalTrace = nullptr;
};

class IvajIpoMotionTest : public MathTraceTest, public ::testing::WithParamInterface<MotionCase> {};
class IvajIpoTimeTest : public MathTraceTest {};
class IvajIpoOnlineTest : public MathTraceTest {};
class IvajIpoMotionRandomTest : public MathTraceTest {};

const MotionCase kCases[] = {
    {"one constant zone", {{2.0, 1.0, 4.0, 4.0, 40.0, 40.0}}, 1.0, 4.0},
    {"one short zone, cruise not reached", {{0.05, 1.0, 4.0, 4.0, 40.0, 40.0}}, 1.0, 4.0},
    {"commanded velocity below the limit", {{1.0, 2.0, 4.0, 4.0, 40.0, 40.0}}, 0.5, 4.0},
    {"slow zone in the middle",
     {{0.6, 1.0, 4.0, 4.0, 40.0, 40.0}, {0.3, 0.3, 4.0, 4.0, 40.0, 40.0}, {0.6, 1.0, 4.0, 4.0, 40.0, 40.0}},
     1.0,
     4.0},
    {"rising limits",
     {{0.4, 0.5, 4.0, 4.0, 40.0, 40.0}, {0.4, 1.0, 4.0, 4.0, 40.0, 40.0}, {0.8, 1.5, 4.0, 4.0, 40.0, 40.0}},
     2.0,
     4.0},
    {"falling limits",
     {{0.8, 1.5, 4.0, 4.0, 40.0, 40.0}, {0.4, 1.0, 4.0, 4.0, 40.0, 40.0}, {0.4, 0.5, 4.0, 4.0, 40.0, 40.0}},
     2.0,
     4.0},
    {"different accelerations and jerks",
     {{0.5, 1.0, 2.0, 3.0, 20.0, 30.0}, {0.5, 0.8, 5.0, 5.0, 60.0, 60.0}, {0.5, 1.2, 3.0, 2.0, 40.0, 25.0}},
     1.2,
     5.0},
    {"ten zones",
     {{0.2, 1.0}, {0.3, 1.5}, {0.25, 0.7}, {0.4, 1.2}, {0.2, 0.9}, {0.3, 1.4}, {0.35, 1.1}, {0.2, 0.6}, {0.3, 1.0},
      {0.4, 1.3}},
     1.5,
     5.0},
    // Still accelerating when a zone with a lower acceleration limit begins:
    // the acceleration must be down to that limit at the zone change.
    {"short first zone before a lower acceleration limit",
     {{0.026, 0.816, 4.891, 1.430, 28.6, 50.6}, {0.445, 1.574, 2.393, 2.884, 66.6, 24.3},
      {0.211, 0.867, 2.895, 4.984, 61.8, 64.8}, {0.401, 0.490, 2.761, 3.546, 36.9, 30.1},
      {0.256, 0.493, 4.019, 3.821, 12.4, 60.8}, {0.429, 1.071, 3.928, 1.553, 38.1, 51.8}},
     1.658,
     3.247},
    {"ten zones, lower acceleration limits after short zones",
     {{0.089, 0.697, 1.658, 3.056, 22.8, 37.6}, {0.593, 0.719, 1.396, 2.705, 18.7, 25.0},
      {0.146, 0.532, 3.302, 4.264, 48.3, 30.0}, {0.282, 0.823, 3.422, 3.677, 14.1, 30.8},
      {0.025, 0.461, 1.398, 2.814, 60.0, 11.1}, {0.100, 0.535, 1.519, 2.855, 42.0, 59.7},
      {0.290, 1.728, 4.554, 3.150, 56.0, 21.5}, {0.024, 1.002, 2.555, 1.114, 18.2, 53.0},
      {0.074, 1.373, 2.938, 3.133, 53.7, 18.3}, {0.412, 1.405, 3.214, 3.071, 16.5, 31.3}},
     1.568,
     3.991},
    // A short zone entered with more deceleration than the zone after it
  // allows: its forward passage finds no profile that ends on the next
  // zone's deceleration and the preparation refuses the command.
    {"short slow zone before a lower deceleration limit",
     {{0.461, 1.395, 4.819, 1.930, 34.3, 10.2}, {0.128, 1.527, 4.534, 4.268, 16.9, 39.9},
      {0.028, 0.652, 3.751, 4.661, 13.7, 25.3}, {0.367, 0.865, 4.579, 1.232, 57.7, 56.0},
      {0.482, 0.620, 1.098, 2.685, 49.0, 41.6}},
     1.5,
     4.0,
     IVAJ_E_GENERAL,
     "LimTrajectoryPhaseCalcCalcForward. vel:"},
};

}  // namespace

TEST_P(IvajIpoMotionTest, CommandRunsWithinLimitsAndArrivesAtTarget) {
  const MotionCase& mc = GetParam();
  FakeZoneManager mgr;
  for (const ZoneLimitSet& z : mc.zones) mgr.addZone(z);
  const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
  IpoIVAJ sut;
  if (mc.refusal != 0) {
    MotionResult prep = 0;
    EXPECT_FALSE(ivaj_test::prepareCommand(sut, mgr, mc.cmdVel, mc.cmdAcc, &prep));
    EXPECT_EQ(prep, mc.refusal) << std::hex << prep;
    EXPECT_TRUE(m_trace.contains(mc.refusalTrace));
    return;
  }
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, mc.cmdVel, mc.cmdAcc));
  const MotionStats st = ivaj_test::runMotion(sut, mgr, kDt, mc.cmdVel, mc.cmdAcc, kMaxCycles);
  ivaj_test::expectSound(st, target, mc.name);
  std::printf("%s: %zu cycles, %.4f s, states free/brake/limit/imd %d%d%d%d\n", mc.name, st.cycles, st.time,
              st.visited[1], st.visited[2], st.visited[3], st.visited[4]);
}

INSTANTIATE_TEST_SUITE_P(ZoneLists, IvajIpoMotionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MotionCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

TEST_F(IvajIpoTimeTest, OneConstantZoneIsNotFasterThanTimeOptimalVajAndNotMuchSlower) {
  struct Case {
    double len, vel, acc, jrk;
  };
  const Case cases[] = {{2.0, 1.0, 4.0, 40.0}, {0.5, 1.0, 2.0, 10.0}, {5.0, 2.0, 5.0, 50.0}, {0.05, 1.0, 4.0, 40.0}};
  for (const Case& c : cases) {
    FakeZoneManager mgr;
    mgr.addZone({c.len, c.vel, c.acc, c.acc, c.jrk, c.jrk});
    IpoIVAJ sut;
    ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, c.vel, c.acc));
    const MotionStats st = ivaj_test::runMotion(sut, mgr, kDt, c.vel, c.acc, kMaxCycles);
    ivaj_test::expectSound(st, c.len, "constant zone");

    IpoVAJ ref;
    ref.setActCmdVelocity(c.vel);
    ref.setCmdMaxVelocity(c.vel);
    ref.setCmdMaxAcceleration(c.acc);
    ref.setCmdMaxDeceleration(c.acc);
    ref.setCmdMaxJerkAcc(c.jrk);
    ref.setCmdMaxJerkDec(c.jrk);
    ref.setTargetIpoDistance(c.len);
    ASSERT_FALSE(ipoFailed(ref.prepare()));
    const double ratio = st.time / ref.getTotalTime();
    std::printf("len %.3f vel %.2f acc %.2f jrk %.1f: IVAJ %.5f s, VAJ %.5f s, ratio %.4f\n", c.len, c.vel, c.acc,
                c.jrk, st.time, ref.getTotalTime(), ratio);
    // One cycle of slack for the cycle grid.
    EXPECT_GE(st.time, ref.getTotalTime() - kDt);
    EXPECT_LE(ratio, 1.25);
  }
}

TEST_F(IvajIpoOnlineTest, LowerCommandedVelocityInMidMotionSlowsDownAndArrives) {
  FakeZoneManager mgr;
  mgr.addZone({3.0, 1.5, 4.0, 4.0, 40.0, 40.0});
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.5, 4.0));
  double cmdVel = 1.5;
  double velAtEndOfSlowPart = 0.0;
  const MotionStats st = ivaj_test::runMotion(
      sut, mgr, kDt, 1.5, 4.0, kMaxCycles, [&](std::size_t c, IpoIVAJ& ipo) {
        if (c == 500) cmdVel = 0.6;
        if (c == 900) velAtEndOfSlowPart = IpoIVAJTestAccess::actual(ipo).vel;
        ipo.setActCmdVelocity(cmdVel);
      });
  ivaj_test::expectSound(st, 3.0, "lower commanded velocity");
  EXPECT_NEAR(velAtEndOfSlowPart, 0.6, 1e-9);
}

TEST_F(IvajIpoOnlineTest, HigherCommandedVelocityInMidMotionSpeedsUpWithinLimits) {
  FakeZoneManager mgr;
  mgr.addZone({3.0, 2.0, 4.0, 4.0, 40.0, 40.0});
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 0.5, 4.0));
  double cmdVel = 0.5;
  const MotionStats st = ivaj_test::runMotion(sut, mgr, kDt, 0.5, 4.0, kMaxCycles, [&](std::size_t c, IpoIVAJ& ipo) {
    if (c == 400) cmdVel = 2.0;
    ipo.setActCmdVelocity(cmdVel);
  });
  ivaj_test::expectSound(st, 3.0, "higher commanded velocity");
}

TEST_F(IvajIpoOnlineTest, LimitReducedBelowActualVelocityBrakesBackUnderTheLimit) {
  // The limits of the zones ahead fall below the actual velocity while the
  // axis cruises: the zones are prepared again and the interpolator must
  // come down to the new limit trajectory.
  FakeZoneManager mgr;
  for (int i = 0; i < 6; ++i) mgr.addZone({0.5, 1.2, 4.0, 4.0, 40.0, 40.0});
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.2, 4.0));
  bool changed = false;
  MotionResult endCondResult = 0;
  double velLater = -1.0;
  std::size_t changeCycle = 0;
  const MotionStats st = ivaj_test::runMotion(
      sut, mgr, kDt, 1.2, 4.0, kMaxCycles,
      [&](std::size_t c, IpoIVAJ& ipo) {
        if (!changed && IpoIVAJTestAccess::actual(ipo).pos > 1.1) {
          changed = true;
          changeCycle = c;
          for (Zone* z : mgr.zones()) {
            // Zones ahead only: the zone the axis is in stays as it is.
            if (z->limits.wayStart < IpoIVAJTestAccess::actual(ipo).pos) continue;
            z->limits.velMax = 0.4;
            z->limitTrajectory = TrajectoryData{};
            z->phaseEndCond = PhaseEndCond{};
            z->additional = AdditionalZoneData{};
          }
          const MotionResult p = ipo.prepare();
          ASSERT_FALSE(ipoFailed(p)) << std::hex << p;
          // The zone the axis is in can no longer end admissibly: its end
          // conditions may fail; the zones ahead are what matters here.
          endCondResult = ipo.calcPhaseEndCond();
        }
        if (changed && velLater < 0.0 && IpoIVAJTestAccess::actual(ipo).pos > 2.2) {
          velLater = IpoIVAJTestAccess::actual(ipo).vel;
        }
      },
      // the emergency trajectory may use up to ten times the jerk limit
      10.0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(st.error, 0u) << std::hex << st.error;
  EXPECT_TRUE(st.ended);
  EXPECT_NEAR(st.endWay, 3.0, 1e-9);
  EXPECT_NEAR(st.endVel, 0.0, 1e-6);
  EXPECT_LE(velLater, 0.4 + 1e-6);
  EXPECT_GE(st.minVel, -1e-9);
  EXPECT_TRUE(m_trace.contains("Switch to state brake"));
  EXPECT_LE(st.maxVelJump, 1e-9);
  EXPECT_LE(st.maxAccJump, 1e-7);
  EXPECT_LE(st.maxJerk, 1.0 + 1e-6);
  std::printf("limit change at cycle %zu (end conditions 0x%x): states free/brake/limit/imd %d%d%d%d, velocity after the change %.6f\n",
              changeCycle, endCondResult, st.visited[1], st.visited[2], st.visited[3], st.visited[4], velLater);
}

TEST_F(IvajIpoOnlineTest, ExternalBrakeRequestStopsTheAxisAndReleaseResumes) {
  FakeZoneManager mgr;
  mgr.addZone({4.0, 1.0, 4.0, 4.0, 40.0, 40.0});
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.0, 4.0));
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  MotionResult r = IVAJ_OK;
  std::size_t c = 0;
  double velAfterBrake = -1.0;
  for (; c < kMaxCycles && r != IVAJ_END_OF_CMD; ++c) {
    const IVAJBrakeLimit req = (c >= 400 && c < 1000) ? BRAKE_WITH_COMMANDED_LIMITS : DONT_BRAKE;
    double step = kDt;
    sut.setActCmdVelocity(1.0);
    sut.setCmdMaxAcceleration(4.0);
    r = sut.executeIncr(step, way, vel, acc, jrk, req);
    ASSERT_FALSE(ipoFailed(r)) << std::hex << r << " at cycle " << std::dec << c;
    ASSERT_GE(vel, -1e-9);
    ASSERT_LE(acc, 4.0 + 1e-6);
    ASSERT_GE(acc, -4.0 - 1e-6);
    if (c == 999) velAfterBrake = vel;
  }
  EXPECT_EQ(r, IVAJ_END_OF_CMD);
  EXPECT_NEAR(way, 4.0, 1e-9);
  EXPECT_NEAR(velAfterBrake, 0.0, 1e-9);
}

class IvajIpoRestInsideTest : public MathTraceTest {};

TEST_F(IvajIpoRestInsideTest, LimitTrajectoryRestingInsideTheCommandLeavesLaterZonesPlannable) {
  // A short fast zone before a slow one: the limit trajectory comes to rest
  // at the zone change in the middle of the command. The zones behind it
  // still need end conditions, or braking for their limits comes too late:
  // with the run of the end conditions ended at the rest, the axis ran
  // 0.085 m/s above a later zone's velocity limit.
  FakeZoneManager mgr;
  const ZoneLimitSet zones[] = {
      {0.391, 0.863, 2.056, 3.978, 62.5, 54.6}, {0.290, 0.713, 1.135, 3.515, 30.6, 31.5},
      {0.092, 1.545, 4.899, 2.923, 61.1, 56.0}, {0.257, 1.084, 2.396, 3.306, 28.9, 40.2},
      {0.220, 1.399, 2.123, 4.089, 38.4, 30.9}, {0.359, 0.333, 4.733, 4.605, 12.5, 30.4},
      {0.105, 1.787, 2.920, 3.133, 67.2, 22.4}, {0.295, 1.199, 4.423, 2.580, 41.4, 37.0},
      {0.419, 0.931, 3.552, 3.281, 60.3, 62.1}, {0.039, 0.896, 3.126, 4.030, 69.2, 49.7},
      {0.044, 0.311, 1.789, 1.437, 48.3, 64.4}, {0.547, 0.490, 1.910, 4.029, 58.7, 39.0}};
  for (const ZoneLimitSet& z : zones) mgr.addZone(z);
  const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.434, 4.958));
  bool restInside = false;
  for (Zone* z : mgr.zones()) {
    const TrajectoryData& lt = z->limitTrajectory;
    const bool rests = lt.velEnd < 1e-9 && std::fabs(lt.accEnd) < 1e-7;
    if (z == mgr.getLastZoneOfCmd()) break;
    if (rests) {
      restInside = true;
      continue;
    }
    if (!restInside) continue;
    EXPECT_GT(z->phaseEndCond.phaseEnds[0].vel, 0.0) << "zone at " << z->limits.wayStart;
    EXPECT_GT(z->phaseEndCond.phaseEnds[3].vel, 0.0) << "zone at " << z->limits.wayStart;
    EXPECT_FALSE(z->phaseEndCond.upperIpoData.empty()) << "zone at " << z->limits.wayStart;
  }
  ASSERT_TRUE(restInside) << "the zone list no longer rests inside the command";
  const MotionStats st = ivaj_test::runMotion(sut, mgr, kDt, 1.434, 4.958, kMaxCycles);
  ivaj_test::expectSound(st, target, "rest inside the command");
}

TEST_F(IvajIpoMotionRandomTest, FreeRampEndingAboveTheZoneEndCurveTakesTheRampOntoTheLimitTrajectoryEnd) {
  // Braking for the slow fifth zone, the free state starts a piece of the
  // limit trajectory with less deceleration than the trajectory. Its ramp
  // ends a little below the trajectory's end velocity yet above what the
  // zone end admits at that deceleration; the incremental model finds no
  // approach and the brake state takes over with its braking limit. It
  // hands the fourth zone a deceleration above that zone's own limit, which
  // the free state there only takes back.
  FakeZoneManager mgr;
  const ZoneLimitSet zones[] = {
      {0.23517979999999997, 1.273134, 1.5921159999999999, 1.837988, 21.689439999999998, 56.486199999999997},
      {0.39138920000000005, 0.34006349999999996, 4.1424560000000001, 3.4105599999999998, 59.025280000000002,
       68.999200000000002},
      {0.47518819999999995, 0.81547349999999996, 2.2345280000000001, 2.1123880000000002, 44.819860000000006,
       25.114360000000001},
      {0.098658200000000001, 1.0396529999999999, 1.3915679999999999, 1.855756, 25.89208, 23.38054},
      {0.42696800000000001, 0.36668400000000001, 3.875264, 3.7268159999999999, 16.889859999999999, 65.67004}};
  for (const ZoneLimitSet& z : zones) mgr.addZone(z);
  const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 0.771882, 1.657772));
  const MotionStats st = ivaj_test::runMotion(sut, mgr, kDt, 0.771882, 1.657772, kMaxCycles, nullptr, 1.0);
  ivaj_test::expectSound(st, target, "free ramp above the zone end curve");
  EXPECT_TRUE(st.visited[TRAJT_BRAKE]);
}

TEST_F(IvajIpoMotionRandomTest, ApproachJudgedSoundByTheAccelerationModelIsTakenWhenTheNextCycleBreaksIt) {
  // The free state enters the eighth zone's last piece braking, with less
  // deceleration than the limit trajectory, and raises the acceleration.
  // The acceleration model keeps the free ramp for four cycles; in the
  // fifth its end state lies just above the zone end curve and neither
  // other model finds an approach, so the brake state takes over with its
  // braking limit.
  FakeZoneManager mgr;
  const ZoneLimitSet zones[] = {
      {0.061103599999999994, 0.60655049999999999, 1.43788, 3.7982480000000001, 59.102319999999999, 53.167839999999998},
      {0.56284699999999999, 1.3596300000000001, 4.2568079999999995, 1.9464360000000001, 23.03368, 33.822580000000002},
      {0.052046599999999998, 1.6203375, 4.6115240000000002, 1.129332, 29.17924, 19.606180000000002},
      {0.35499320000000001, 0.71479350000000008, 2.8336800000000002, 4.2344919999999995, 39.204279999999997,
       21.07666},
      {0.054036799999999996, 1.362009, 1.203992, 4.994192, 20.31034, 28.926639999999999},
      {0.57622099999999998, 0.47798849999999998, 3.3836680000000001, 3.9381360000000001, 44.252320000000005,
       38.388159999999999},
      {0.41467219999999999, 1.0715790000000001, 3.458504, 3.907016, 52.159839999999996, 17.911360000000002},
      {0.44370560000000003, 1.5230385, 1.9491320000000001, 3.1742119999999998, 14.10412, 44.938659999999999},
      {0.074944399999999994, 1.274613, 3.3066599999999999, 2.9822639999999998, 68.366440000000011, 10.52284},
      {0.32542340000000003, 1.0861349999999999, 1.1889160000000001, 2.6791359999999997, 62.306319999999999,
       10.88308},
      {0.1115198, 0.59892599999999996, 4.4110800000000001, 3.8571240000000002, 36.127179999999996,
       16.685200000000002}};
  for (const ZoneLimitSet& z : zones) mgr.addZone(z);
  const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.7540115000000001, 4.9630720000000004));
  const MotionStats st =
      ivaj_test::runMotion(sut, mgr, kDt, 1.7540115000000001, 4.9630720000000004, kMaxCycles, nullptr, 1.0);
  ivaj_test::expectSound(st, target, "brake state after the acceleration model");
  EXPECT_TRUE(st.visited[TRAJT_BRAKE]);
}

TEST_F(IvajIpoMotionRandomTest, RampOntoALimitTrajectoryWithMoreDecelerationThanItReachesIsNotRunBackwards) {
  // The deceleration model solved a ramp onto the limit trajectory whose
  // last phase time came out negative; run, the acceleration jumped at the
  // hand-over to the next zone.
  FakeZoneManager mgr;
  const ZoneLimitSet zones[] = {
      {0.124874, 1.0993694999999999, 3.1580520000000001, 1.9451000000000001, 55.600480000000005, 55.996539999999996},
      {0.58328959999999996, 1.5955125000000001, 2.0986320000000003, 4.3102359999999997, 19.916620000000002, 40.2502},
      {0.041840600000000006, 1.3378410000000001, 2.9043359999999998, 3.1404480000000001, 31.222839999999998,
       65.510140000000007},
      {0.144038, 0.72838800000000004, 3.9265880000000002, 3.2514799999999999, 60.929200000000002, 31.18102},
      {0.18906619999999999, 1.653567, 3.32294, 1.4043320000000001, 56.342559999999999, 43.416159999999998},
      {0.49687339999999997, 0.49689299999999997, 2.96576, 3.1466240000000001, 62.843199999999996, 26.23264},
      {0.57002540000000002, 1.096428, 4.1145800000000001, 3.7863600000000002, 47.957560000000001, 44.519979999999997},
      {0.44805679999999998, 0.54727349999999997, 2.4707119999999998, 2.7064760000000003, 16.995460000000001,
       33.641680000000001},
      {0.46893080000000004, 0.52704449999999992, 4.276484, 2.801428, 10.333600000000001, 27.011500000000002},
      {0.49019420000000002, 0.93438749999999993, 3.5878480000000001, 4.520124, 32.422899999999998, 26.482960000000002},
      {0.046193600000000001, 0.630216, 1.0579240000000001, 3.9049680000000002, 44.409459999999996, 10.03084}};
  for (const ZoneLimitSet& z : zones) mgr.addZone(z);
  const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 0.94842300000000002, 3.321072));
  const MotionStats st =
      ivaj_test::runMotion(sut, mgr, kDt, 0.94842300000000002, 3.321072, kMaxCycles, nullptr, 1.0);
  ivaj_test::expectSound(st, target, "ramp with a negative last phase");
}

TEST_F(IvajIpoMotionRandomTest, AccelerationCarriedAboveTheLimitTrajectoryIsLoweredAtTheAdaptedJerk) {
  // The first zone is split ahead of the slow second one. Entering the
  // second piece accelerating, the velocity peak lies above the piece's
  // limit trajectory: the free state lowers the acceleration at its jerk
  // raised by the overshoot factor (3.6 %), within the factor's bound.
  FakeZoneManager mgr;
  const ZoneLimitSet zones[] = {
      {0.021056000000000002, 1.1725335000000001, 3.6712400000000001, 3.8872, 13.30114, 13.12222},
      {0.1186598, 0.346086, 3.4752399999999999, 4.6900279999999999, 25.995460000000001, 56.428959999999996},
      {0.06552319999999999, 1.7707365000000002, 4.5732520000000001, 2.2673519999999998, 57.018460000000005,
       33.966520000000003},
      {0.058811599999999992, 1.2267585000000001, 2.1142080000000001, 2.1673039999999997, 49.217260000000003,
       28.96396},
      {0.061383199999999999, 1.3814565000000001, 1.3130200000000001, 4.4540559999999996, 63.721419999999995, 14.917}};
  for (const ZoneLimitSet& z : zones) mgr.addZone(z);
  const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.4857410000000002, 4.7503720000000005));
  const MotionStats st =
      ivaj_test::runMotion(sut, mgr, kDt, 1.4857410000000002, 4.7503720000000005, kMaxCycles, nullptr, 1.5);
  ivaj_test::expectSound(st, target, "acceleration carried above the limit trajectory");
  EXPECT_GT(st.maxJerk, 1.0 / 1.5);
}

TEST_F(IvajIpoMotionRandomTest, UpperCurveAcrossAKinkOfTheBoundaryLeavesTheAxisToTheBrakeState) {
  // Lowering a positive acceleration at the second zone's low jerk reaches
  // into the slow third zone, whose jerk is higher: the admissible zone-end
  // states have a kink. One curve segment spans it and lies above the
  // boundary below 0.6 m/s^2: the axis enters the third zone a little too
  // fast, and the brake state takes the velocity back within its braking
  // limit.
  FakeZoneManager mgr;
  const ZoneLimitSet zones[] = {
      {0.031031599999999999, 1.413921, 3.8449399999999998, 1.9906519999999999, 17.705680000000001,
       59.418939999999999},
      {0.46174100000000001, 1.5830610000000001, 4.92652, 2.3020719999999999, 11.29504, 65.651139999999998},
      {0.5272694, 1.279488, 1.8599239999999999, 3.4051999999999998, 19.258420000000001, 38.349699999999999}};
  for (const ZoneLimitSet& z : zones) mgr.addZone(z);
  const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.6528365, 2.1265080000000003));
  const MotionStats st = ivaj_test::runMotion(sut, mgr, kDt, 1.6528365, 2.1265080000000003, kMaxCycles, nullptr, 1.0);
  ivaj_test::expectSound(st, target, "curve across a kink");
  EXPECT_TRUE(st.visited[TRAJT_BRAKE]);
}

TEST_F(IvajIpoMotionRandomTest, IntermediateRampEndingAboveTheZoneEndCurveIsNotHandedOn) {
  // Entering the tenth zone the free state accepts a ramp onto the next
  // zone's limit trajectory whose end lies within the 1 % allowance of the
  // zone end curve but 0.09 mm/s above it. Run to its end, the next zone
  // found no approach from there and the brake state took over at 1.5
  // times the jerk.
  FakeZoneManager mgr;
  const ZoneLimitSet zones[] = {
      {0.062363600000000005, 1.4762550000000001, 2.3749760000000002, 1.7477119999999999, 46.750839999999997, 43.749639999999999},
      {0.028464799999999998, 1.2235845000000001, 4.4099839999999997, 3.2416320000000001, 13.33522, 16.469740000000002},
      {0.37666640000000001, 0.52352850000000006, 2.130868, 2.709476, 13.880800000000001, 33.445599999999999},
      {0.15272179999999999, 1.076676, 2.8285480000000001, 4.9860480000000003, 25.12462, 19.166499999999999},
      {0.073193599999999998, 1.3776345000000001, 3.5657399999999999, 3.7018960000000001, 15.126580000000001, 32.968180000000004},
      {0.065220200000000006, 1.516311, 1.6796799999999998, 2.6207479999999999, 66.153639999999996, 63.663339999999998},
      {0.24793999999999999, 0.8946464999999999, 2.7784800000000001, 1.3751800000000001, 53.140659999999997, 46.743339999999996},
      {0.47999599999999998, 1.3485345, 2.5744920000000002, 1.5931959999999998, 69.843040000000002, 49.311459999999997},
      {0.12901579999999999, 0.40429499999999996, 4.6955559999999998, 4.1607280000000006, 69.973119999999994, 26.81926},
      {0.44657840000000004, 0.62576849999999995, 4.7424160000000004, 2.7431640000000002, 65.171559999999999, 50.927140000000001},
      {0.23620579999999999, 0.60351599999999994, 3.032956, 2.2381919999999997, 11.055160000000001, 47.002480000000006}};
  for (const ZoneLimitSet& z : zones) mgr.addZone(z);
  const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.6721985000000001, 3.4838520000000002));
  const MotionStats st = ivaj_test::runMotion(sut, mgr, kDt, 1.6721985000000001, 3.4838520000000002, kMaxCycles, nullptr, 1.0);
  ivaj_test::expectSound(st, target, "intermediate ramp above the zone end curve");
  EXPECT_FALSE(st.visited[TRAJT_BRAKE]);
}

TEST_F(IvajIpoMotionRandomTest, RandomZoneListsArriveAndStayWithinLimits) {
  // Fixed seed; every case must end at its target at rest without error
  // and with a continuous velocity, and keep the zones' own limits. Cases
  // that leave one are printed with their zones.
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<double>(seed % 1000000) / 1000000.0;
  };
  int deviations = 0;
  int refused = 0;
  for (int k = 0; k < 300; ++k) {
    FakeZoneManager mgr;
    const int n = 1 + static_cast<int>(next() * 12.0);
    std::string desc;
    for (int i = 0; i < n; ++i) {
      const ZoneLimitSet z{0.02 + next() * 0.6, 0.3 + next() * 1.5, 1.0 + next() * 4.0, 1.0 + next() * 4.0,
                       10.0 + next() * 60.0, 10.0 + next() * 60.0};
      mgr.addZone(z);
      char buf[160];
      std::snprintf(buf, sizeof buf, " {%.3f, %.3f, %.3f, %.3f, %.1f, %.1f}", z.length, z.velMax, z.accMax, z.decMax,
                    z.jrkAcc, z.jrkDec);
      desc += buf;
    }
    const double cmdVel = 0.3 + next() * 1.5;
    const double cmdAcc = 1.0 + next() * 4.0;
    const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
    IpoIVAJ sut;
    MotionResult refusal = 0;
    m_trace.clear();
    if (!ivaj_test::prepareCommand(sut, mgr, cmdVel, cmdAcc, &refusal)) {
      // The preparation is tested on its own; here only prepared commands run.
      std::printf("case %d: preparation refused with 0x%x, zones%s\n", k, refusal, desc.c_str());
      ++refused;
      EXPECT_TRUE(ivaj_test::refusedAsTraced(refusal, m_trace)) << "case " << k << std::hex << " refused 0x" << refusal
                                                                << std::dec << ", zones" << desc;
      continue;
    }
    // No limit changes during these moves: the zones' own jerk is the bound.
    const MotionStats st = ivaj_test::runMotion(sut, mgr, kDt, cmdVel, cmdAcc, kMaxCycles, nullptr, 1.0);
    ASSERT_EQ(st.error, 0u) << "case " << k << std::hex << " error 0x" << st.error << " zones" << desc;
    ASSERT_TRUE(st.ended) << "case " << k << " zones" << desc;
    EXPECT_NEAR(st.endWay, target, 1e-9) << "case " << k;
    EXPECT_NEAR(st.endVel, 0.0, 1e-6) << "case " << k;
    EXPECT_GE(st.minVel, -1e-9) << "case " << k;
    EXPECT_LE(st.maxVelJump, 1e-9) << "case " << k;
    if (st.maxVelExcess > 1e-6 || st.maxAccExcess > 1e-6 || st.maxDecExcess > 1e-6 || st.maxJerk > 1.0 + 1e-6 ||
        st.maxAccJump > 1e-7 || !ivaj_test::brakeKeptItsLimit(st)) {
      ++deviations;
      ADD_FAILURE() << "case " << k << " leaves a limit, zones" << desc;
      std::printf("case %d leaves a limit: vel +%.3g acc +%.3g dec +%.3g jerk x%.3g (of the limit) da %.3g; "
                  "brake state %zu cycles jerk x%.3g (of its bound) dec +%.3g acc +%.3g da %.3g; "
                  "cmdVel %.3f cmdAcc %.3f zones%s\n",
                  k, st.maxVelExcess, st.maxAccExcess, st.maxDecExcess, st.maxJerk, st.maxAccJump, st.brakeCycles,
                  st.maxBrakeJerk, st.maxBrakeDecExcess, st.maxBrakeAccExcess, st.maxBrakeAccJump, cmdVel, cmdAcc,
                  desc.c_str());
    }
  }
  std::printf("%d of 300 cases left a limit, %d preparations refused\n", deviations, refused);
  EXPECT_GE(300 - refused, ivaj_test::kPreparedShareFloor * 300);
}

namespace {

// Zone lists whose upper end-condition curve bends between its samples
// (the zones of one case differ in jerk and deceleration).
struct BendingCurveCase {
  const char* name;
  std::vector<ZoneLimitSet> zones;
  double cmdVel;
  double cmdAcc;
};

const BendingCurveCase kBendingCurveCases[] = {
    {"low-jerk 25 mm zone after short zones",
     {{0.3070022, 1.4517, 1.51576, 3.19374, 36.737259999999999, 68.378260000000012},
      {0.45116000000000001, 0.54194849999999994, 3.5041000000000002, 1.6950799999999999, 41.508099999999999,
       12.89302},
      {0.092250200000000004, 0.44951099999999999, 2.3769359999999997, 1.32586, 24.713740000000001, 19.78876},
      {0.15875419999999998, 0.8489279999999999, 2.478488, 3.6071360000000001, 11.266, 48.062619999999995},
      {0.051877400000000004, 1.2696419999999999, 1.8641079999999999, 1.6817120000000001, 48.212919999999997,
       64.232679999999988},
      {0.059024599999999997, 0.43991849999999999, 3.508356, 2.2379560000000001, 15.933759999999999,
       21.380380000000002},
      {0.15803899999999999, 0.40029599999999999, 3.7312120000000002, 4.4158759999999999, 34.357660000000003,
       48.286720000000003},
      {0.4717886, 1.799091, 4.7176439999999999, 3.9648759999999998, 54.646659999999997, 58.921779999999998},
      {0.29725580000000001, 1.3367850000000001, 1.085324, 2.3513999999999999, 55.669719999999998,
       47.071899999999999}},
     1.339029, 1.8810560000000001},
    {"fast zone ending before a slow low-jerk one",
     {{0.23537599999999997, 0.53183399999999992, 3.549372, 4.1337640000000002, 24.96106, 50.49682},
      {0.046977199999999997, 1.7711790000000001, 4.9781960000000005, 3.3746040000000002, 62.18356, 14.07976},
      {0.54616219999999993, 1.3678635000000001, 3.1029279999999999, 3.478272, 28.052200000000003, 11.13856},
      {0.35595560000000004, 1.1687325, 1.3364560000000001, 3.8707240000000001, 27.055, 31.193439999999999},
      {0.42963380000000001, 0.81824249999999998, 3.6079159999999999, 4.2066319999999999, 41.143300000000004,
       52.710340000000002},
      {0.11271680000000001, 1.5166245, 4.5973920000000001, 2.2146119999999998, 21.82648, 54.019599999999997},
      {0.3277022, 0.85454249999999998, 3.045884, 1.5703640000000001, 68.157880000000006, 56.86768},
      {0.46248499999999998, 1.7919915000000002, 2.7572200000000002, 1.084416, 52.753119999999996, 24.17164},
      {0.098849000000000006, 1.2905579999999999, 2.2909800000000002, 3.1410079999999998, 50.135860000000001,
       21.39142}},
     1.7881005000000001, 1.354824},
    {"twelve zones, two of them shorter than 4 cm",
     {{0.26602100000000001, 1.189044, 4.5511080000000002, 4.3453560000000007, 18.818680000000001,
       44.866059999999997},
      {0.45222020000000002, 1.210089, 2.122112, 4.4359679999999999, 49.505020000000002, 66.097540000000009},
      {0.123875, 0.40464600000000001, 4.1942279999999998, 4.1889640000000004, 43.657119999999999,
       40.153120000000001},
      {0.46465400000000001, 0.78996749999999993, 3.7667000000000002, 1.141508, 25.940379999999998,
       69.360939999999999},
      {0.1937354, 0.50492549999999992, 4.0140440000000002, 2.5312760000000001, 12.0463, 45.317740000000001},
      {0.34552820000000001, 0.41833500000000001, 1.7962639999999999, 2.062792, 39.916179999999997,
       18.764560000000003},
      {0.53375300000000003, 0.45131849999999996, 1.3685480000000001, 2.8296640000000002, 35.762680000000003,
       56.600740000000002},
      {0.38236759999999997, 1.1016329999999999, 3.269768, 1.479568, 47.577460000000002, 64.457619999999991},
      {0.3586724, 0.70290300000000006, 2.3725959999999997, 2.0045320000000002, 14.532820000000001,
       46.022380000000005},
      {0.022372400000000001, 1.4611544999999999, 2.5072719999999999, 2.2972520000000003, 25.437280000000001,
       38.795320000000004},
      {0.039288200000000002, 0.78585300000000002, 2.2503679999999999, 4.7184520000000001, 18.146799999999999,
       64.321600000000004},
      {0.16099459999999999, 1.5403005000000001, 1.613496, 1.422776, 46.927120000000002, 23.214939999999999}},
     1.7461665000000002, 4.6219760000000001},
    {"eleven zones at a low commanded velocity",
     {{0.1010258, 1.2707415, 3.7815599999999998, 4.3746999999999998, 12.379239999999999, 61.201840000000004},
      {0.50123059999999997, 0.38979750000000002, 4.1630719999999997, 4.9649760000000001, 13.206160000000001,
       54.893619999999999},
      {0.30919760000000002, 1.5305039999999999, 1.176256, 1.8271999999999999, 15.108280000000001,
       60.293140000000001},
      {0.34145300000000001, 1.3801395000000001, 1.66658, 3.1166879999999999, 29.860240000000001,
       41.571579999999997},
      {0.40407860000000001, 1.348854, 4.5317439999999998, 4.1686759999999996, 47.480739999999997,
       33.324100000000001},
      {0.17910979999999999, 1.6070355000000001, 4.41256, 2.9435359999999999, 24.53218, 64.570599999999999},
      {0.41214260000000003, 0.59281199999999989, 3.9294799999999999, 4.342136, 18.70054, 67.288780000000003},
      {0.40536680000000003, 0.84521249999999992, 4.0113719999999997, 2.201044, 24.003399999999999,
       49.877320000000005},
      {0.1210598, 0.82958850000000006, 4.9230960000000001, 1.2997239999999999, 60.709180000000003,
       33.709720000000004},
      {0.055920200000000003, 0.59338650000000004, 4.1276039999999998, 2.9779439999999999, 39.938379999999995,
       18.516220000000001},
      {0.57507620000000004, 1.6443240000000001, 4.3869439999999997, 4.1672080000000005, 21.185380000000002,
       10.378360000000001}},
     0.651111, 4.9540160000000002},
};

}  // namespace

TEST_F(IvajIpoMotionRandomTest, ZoneListsWithBendingEndConditionCurvesKeepTheirLimits) {
  // Accepted on a segment above the boundary, a zone-end state left the
  // next zone no approach within its limits.
  for (const BendingCurveCase& c : kBendingCurveCases) {
    FakeZoneManager mgr;
    for (const ZoneLimitSet& z : c.zones) mgr.addZone(z);
    const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
    IpoIVAJ sut;
    ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, c.cmdVel, c.cmdAcc)) << c.name;
    const MotionStats st = ivaj_test::runMotion(sut, mgr, 0.001, c.cmdVel, c.cmdAcc, kMaxCycles, nullptr, 1.0);
    ivaj_test::expectSound(st, target, c.name);
  }
}

struct BoundJerkCase {
  const char* why;
  std::vector<ZoneLimitSet> zones;
  double cmdVel;
  double cmdAcc;
  double dt;
};

// Commands of the random sweeps that kept every limit against the larger of
// the two jerks, yet took a positive acceleration back at the deceleration
// jerk where that is the larger and the acceleration jerk would have done.
const BoundJerkCase kBoundJerkCases[] = {
    {"no model finds an approach from a state still accelerating: the acceleration was taken to zero at the braking jerk, 6.8 times the acceleration jerk, where the acceleration jerk also ends inside the curve",
     {{4.666091314576204, 31.371288668353657, 211.01947886275008, 95.389627951588892, 1243.6624813881192, 8472.9554533703267},
      {7.717670570631979, 29.518993045952865, 264.89742726369548, 298.88776204688565, 1987.5873656219683, 4004.3912578158588},
      {3.1075957900628128, 8.8460031273157984, 113.15545502312031, 322.2969732008097, 1145.7809126404707, 3405.8541530233292},
      {9.0760932203712983, 15.845180482059794, 96.928323545822764, 249.53724832410944, 4374.9454803757499, 7483.0024017267278}},
     32.646636598165344, 297.52594507675252, 0.001},
};

TEST_F(IvajIpoMotionRandomTest, PositiveAccelerationIsTakenBackAtTheAccelerationJerk) {
  // Each cycle's jerk is held to the limit that binds it: the acceleration
  // jerk while the acceleration is positive, the deceleration jerk while it
  // is negative.
  for (const BoundJerkCase& c : kBoundJerkCases) {
    FakeZoneManager mgr;
    for (const ZoneLimitSet& z : c.zones) mgr.addZone(z);
    const double target = mgr.getLastZoneOfCmd()->limits.wayEnd;
    IpoIVAJ sut;
    ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, c.cmdVel, c.cmdAcc)) << c.why;
    const MotionStats st = ivaj_test::runMotion(sut, mgr, c.dt, c.cmdVel, c.cmdAcc, kMaxCycles, nullptr, 1.0);
    ivaj_test::expectSound(st, target, c.why, true);
    EXPECT_TRUE(st.visited[TRAJT_INTERMEDIATE]) << c.why;
  }
}
