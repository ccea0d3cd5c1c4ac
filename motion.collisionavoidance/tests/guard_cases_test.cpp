// One table of guard cases run against every entry point: the extension's
// C table, the function it writes into the kernel's system table, and the
// kernel's own classification through its data table.

#include <gtest/gtest.h>
#include "../../mov.kernel/tests/motion_data_access.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "motion/collision_avoidance/motion_collision_avoidance_cmp.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"
#include "testing/fp_guard.h"

namespace {

using motion::collision_avoidance::CollisionAvoidance;
using motion::collision_avoidance::MotionCollisionAvoidance;
using motion::core::collision_avoidance::CollisionGuardParams;
using motion::core::collision_avoidance::CollisionGuardState;
using namespace motion::core::collision_avoidance;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Head-to-head base: the guarded object at 0 moving positive (braking 2),
// the other at `other` moving negative (braking 3). Thresholds e-stop 1,
// stop 10, slowdown 20, sync 15, hysteresis 5; summed with the braking
// distances: e-stop 6, stop 15, slowdown 25.
CollisionGuardParams h2h(double other, std::uint32_t prev = MONITORING) {
  CollisionGuardParams p;
  p.emergencyStopDist = 1;
  p.stopDist = 10;
  p.slowdownDist = 20;
  p.syncDist = 15;
  p.ownPos = 0;
  p.ownTargetPos = 50;
  p.ownBrakingDist = 2;
  p.otherPos = other;
  p.otherTargetPos = 60;
  p.otherBrakingDist = -3;
  p.hysteresis = 5;
  p.prevState = static_cast<CollisionGuardState>(prev);
  return p;
}

// Head-to-tail: both move positive, the guarded object behind.
CollisionGuardParams h2t(double other, double leaderBraking, std::uint32_t prev = MONITORING) {
  CollisionGuardParams p = h2h(other, prev);
  p.otherBrakingDist = leaderBraking;
  return p;
}

template <typename F>
CollisionGuardParams with(CollisionGuardParams p, F f) {
  f(p);
  return p;
}

struct Case {
  const char* name;
  CollisionGuardParams params;
  std::uint32_t expected;
};

const Case kCases[] = {
    // standstill and moving away
    {"OwnStandingIsMonitoringEvenAfterEmergencyStop",
     with(h2h(0.5, EMERGENCY_STOP), [](auto& p) { p.ownBrakingDist = 9.9e-7; }), MONITORING},
    {"ExactlyTheDirectionThresholdCountsAsMotion",
     with(h2h(0.5), [](auto& p) {
       p.ownBrakingDist = 1e-6;
       p.otherBrakingDist = 0;
     }),
     EMERGENCY_STOP},
    {"MovingAwayIsMonitoringInsideTheEmergencyDistance",
     with(h2h(0.5), [](auto& p) { p.ownBrakingDist = -2; }), MONITORING},
    {"EqualPositionsMovingPositiveCountAsMovingAway", h2h(0.0, STOP), MONITORING},
    {"EqualPositionsMovingNegativeAreClassifiedAtGapZero",
     with(h2h(0.0), [](auto& p) {
       p.ownBrakingDist = -2;
       p.otherBrakingDist = 3;
     }),
     EMERGENCY_STOP},
    // head-to-head thresholds, strict
    {"HeadToHeadEmergencyStop", h2h(5.5), EMERGENCY_STOP},
    {"HeadToHeadEmergencySumEqualToGapDoesNotTrigger", h2h(6.0), STOP},
    {"HeadToHeadStopSumEqualToGapDoesNotTrigger", h2h(15.0), SLOWDOWN_ADVICE},
    {"HeadToHeadSlowdownSumEqualToGapDoesNotTrigger", h2h(25.0), MONITORING},
    {"StandingOtherIsHeadToHead", with(h2h(14.5), [](auto& p) { p.otherBrakingDist = 5e-7; }),
     SLOWDOWN_ADVICE},
    // targets crossing
    {"TargetsCrossingAtEqualTargets", with(h2h(30.0), [](auto& p) { p.ownTargetPos = 60; }), TARGETS_CROSSING},
    {"TargetsNotCrossing", with(h2h(30.0), [](auto& p) { p.ownTargetPos = 59.5; }), MONITORING},
    {"TargetsCrossingMovingNegative",
     with(h2h(70.0), [](auto& p) {
       p.ownPos = 100;
       p.ownBrakingDist = -2;
       p.otherBrakingDist = 3;
       p.ownTargetPos = 60;
       p.otherTargetPos = 60;
     }),
     TARGETS_CROSSING},
    // head-to-tail
    {"HeadToTailSyncAdvice", h2t(10.0, 5), SYNC_ADVICE},
    {"HeadToTailStop", h2t(4.0, 5), STOP},
    {"HeadToTailStopSumEqualToGapDoesNotTrigger", h2t(7.0, 5), SYNC_ADVICE},
    {"HeadToTailSyncSumEqualToGapDoesNotTrigger", h2t(12.0, 5), MONITORING},
    {"FasterLeaderGivesNoStopAtASmallGap", h2t(4.0, 20), MONITORING},
    {"FollowerAloneTriggersTheEmergencyStop", h2t(2.5, 20), EMERGENCY_STOP},
    // hysteresis
    {"PreviousStopHeldInsideItsBand", h2h(18.0, STOP), STOP},
    {"PreviousStopReleasedBeyondItsBand", h2h(21.0, STOP), SLOWDOWN_ADVICE},
    {"PreviousStopReleasedAtAGapEqualToTheBand", h2h(10.0 + 2.0 + 3.0 + 5.0 + 1e-6, STOP), SLOWDOWN_ADVICE},
    {"PreviousStopHeldJustInsideTheBand", h2h(20.0, STOP), STOP},
    {"PreviousEmergencyStopHoldsOverStop", h2h(10.0, EMERGENCY_STOP), EMERGENCY_STOP},
    {"PreviousEmergencyStopReleasedBeyondItsBand", h2h(12.0, EMERGENCY_STOP), STOP},
    {"PreviousEmergencyStopHeadToTailLeavesTheLeaderOut", h2t(7.5, 5, EMERGENCY_STOP), EMERGENCY_STOP},
    {"PreviousEmergencyStopHeadToTailReleased", h2t(10.0, 5, EMERGENCY_STOP), SYNC_ADVICE},
    {"PreviousSlowdownHeldOverMonitoring", h2h(29.0, SLOWDOWN_ADVICE), SLOWDOWN_ADVICE},
    {"PreviousSlowdownGivesWayToSyncAtOnce", h2t(10.0, 5, SLOWDOWN_ADVICE), SYNC_ADVICE},
    {"PreviousSyncGivesWayToSlowdownAtOnce", h2h(20.0, SYNC_ADVICE), SLOWDOWN_ADVICE},
    {"PreviousSyncHeadToTailBandSubtractsTheLeader", h2t(16.0, 5, SYNC_ADVICE), SYNC_ADVICE},
    {"PreviousSyncHeadToTailReleased", h2t(17.5, 5, SYNC_ADVICE), MONITORING},
    {"PreviousUnknownHoldsNothing", h2h(18.0, UNKNOWN), SLOWDOWN_ADVICE},
    {"PreviousStateAboveUnknownHoldsNothing", h2h(10.0, 99), STOP},
    {"NegativeThresholdsCountByMagnitude",
     with(h2h(14.0), [](auto& p) {
       p.stopDist = -10;
       p.hysteresis = -5;
     }),
     STOP},
    // values that are no finite numbers cannot be graded: the rules would
    // take a NaN gap for no danger
    {"NaNGapIsUnknown", with(h2h(NaN), [](auto&) {}), UNKNOWN},
    {"NaNEmergencyDistanceIsUnknown", with(h2h(10.0), [](auto& p) { p.emergencyStopDist = NaN; }), UNKNOWN},
    {"NaNOwnBrakingIsUnknown", with(h2h(10.0), [](auto& p) { p.ownBrakingDist = NaN; }), UNKNOWN},
    {"InfiniteHysteresisIsUnknown", with(h2h(22.0, STOP), [](auto& p) { p.hysteresis = INF; }), UNKNOWN},
    {"InfinitePositionsAreUnknown", with(h2h(INF), [](auto& p) { p.ownPos = INF; }), UNKNOWN},
    {"InfiniteEmergencyDistanceIsUnknown", with(h2h(1000.0), [](auto& p) { p.emergencyStopDist = -INF; }), UNKNOWN},
    {"InfiniteLeaderBrakingIsUnknown", h2t(4.0, INF), UNKNOWN},
    // huge finite values: sums overflow to infinity and still grade, with
    // no flag left raised
    {"HugeDistancesStillGrade",
     with(h2h(10.0), [](auto& p) {
       p.emergencyStopDist = 1.7e308;
       p.stopDist = 1.7e308;
     }),
     EMERGENCY_STOP},
    {"HugeLeaderBrakingGivesNoStop", h2t(4.0, 1.7e308), MONITORING},
};

class GuardCases : public testing_support::FpCleanTestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    s_cmp = new motion::collision_avoidance::MotionCollisionAvoidanceCmp();
    s_cmp->init();
    s_data = new motion::core::MotionSys();
    s_data->init(nullptr);
  }
  static void TearDownTestSuite() {
    s_cmp->deinit();
    delete s_cmp;
    delete s_data;
  }
  static motion::collision_avoidance::MotionCollisionAvoidanceCmp* s_cmp;
  static motion::core::MotionSys* s_data;
};
motion::collision_avoidance::MotionCollisionAvoidanceCmp* GuardCases::s_cmp = nullptr;
motion::core::MotionSys* GuardCases::s_data = nullptr;

TEST_P(GuardCases, EveryEntryPointAnswersItsRule) {
  const Case& c = GetParam();
  const MotionCollisionAvoidanceIfT* table = s_cmp->getIF();

  CollisionGuardState viaTable = UNKNOWN;
  ASSERT_EQ(table->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(table->handle, &c.params, &viaTable), 0u);
  EXPECT_EQ(static_cast<std::uint32_t>(viaTable), c.expected) << "C table";

  CollisionGuardState viaReact = UNKNOWN;
  ASSERT_EQ(table->MOTION_COLLISION_AVOIDANCE_CollisionAvoidance(table->handle, "any", false, &c.params, &viaReact),
            0u);
  EXPECT_EQ(static_cast<std::uint32_t>(viaReact), c.expected) << "C table, no reaction";

  CollisionGuardState viaSlot = UNKNOWN;
  ASSERT_EQ(MotionCollisionAvoidance::getCollisionGuardState(nullptr, &c.params, &viaSlot), 0x100000u);
  EXPECT_EQ(static_cast<std::uint32_t>(viaSlot), c.expected) << "kernel slot";

  MovCollisionGuardParams kp;
  static_assert(sizeof(kp) == sizeof(c.params));
  std::memcpy(&kp, &c.params, sizeof(kp));
  std::uint32_t viaKernel = 77;
  MotionDataIfT* data = motion::core::test_access::motionDataIf(*s_data);
  ASSERT_EQ(data->sys->getCollisionGuardState(data->handle, &kp, &viaKernel), 0x100000u);
  EXPECT_EQ(viaKernel, c.expected) << "kernel data table";
}

INSTANTIATE_TEST_SUITE_P(Table, GuardCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Huge finite values make the sums overflow. The extension evaluates them
// without a raised flag; the kernel's classification is left out here (it
// raises the overflow flag, which is the kernel's to mend).
TEST(GuardHugeValues, OverflowingSumsRaiseNoFlag) {
  std::feclearexcept(FE_ALL_EXCEPT);
  CollisionAvoidance guard;
  CollisionGuardParams p = h2h(1.0e308);
  p.emergencyStopDist = 1.7e308;
  p.ownBrakingDist = 1.7e308;
  p.otherBrakingDist = -1.7e308;
  EXPECT_EQ(guard.getCollisionGuardState(p), EMERGENCY_STOP);
  p.ownPos = -1.7e308;
  p.otherPos = 1.7e308;  // the gap itself overflows
  EXPECT_EQ(guard.getCollisionGuardState(p), MONITORING);
  EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
}

// A flag the caller had raised before stays raised; the guard hides only its own.
TEST(GuardHugeValues, AFlagRaisedBeforeTheCallStays) {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_DIVBYZERO);
  CollisionAvoidance guard;
  CollisionGuardParams p = h2h(INF);
  p.ownPos = INF;
  (void)guard.getCollisionGuardState(p);
  EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
  EXPECT_EQ(std::fetestexcept(FE_INVALID), 0);
  std::feclearexcept(FE_ALL_EXCEPT);
}

struct SeverityCase {
  std::uint32_t previous, state;
  bool extension, kernel;
};

// The two rule sets differ for a new emergency stop after an emergency
// stop: the extension never holds it, the kernel does. The classification
// never reaches that pair (an emergency stop is returned directly).
TEST(GuardSeverity, PreviousStateIsMoreSevere) {
  const SeverityCase cases[] = {
      {STOP, MONITORING, true, true},           {MONITORING, TARGETS_CROSSING, true, true},
      {STOP, SYNC_ADVICE, true, true},          {EMERGENCY_STOP, SLOWDOWN_ADVICE, true, true},
      {SLOWDOWN_ADVICE, SYNC_ADVICE, false, false}, {SYNC_ADVICE, SLOWDOWN_ADVICE, false, false},
      {EMERGENCY_STOP, STOP, true, true},       {STOP, STOP, false, false},
      {EMERGENCY_STOP, EMERGENCY_STOP, false, true}, {MONITORING, UNKNOWN, true, true},
      {MONITORING, 42, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CollisionAvoidance::prevStateIsMoreSevere(static_cast<CollisionGuardState>(c.previous),
                                                       static_cast<CollisionGuardState>(c.state)),
              c.extension)
        << c.previous << " -> " << c.state;
    EXPECT_EQ(motion::core::collision_avoidance::CollisionAvoidance::prevStateIsMoreSevere(c.previous, c.state),
              c.kernel)
        << c.previous << " -> " << c.state << " (kernel)";
  }
}

// At zero gap with all thresholds and the hysteresis zero the 1e-6 still
// holds a more severe previous state.
TEST(GuardHysteresis, TheMarginHoldsAtZeroGap) {
  CollisionGuardParams p;
  p.prevState = STOP;
  EXPECT_EQ(CollisionAvoidance::applyHysteresis(MONITORING, p, CollisionAvoidance::H2T), STOP);
  p.prevState = EMERGENCY_STOP;
  EXPECT_EQ(CollisionAvoidance::applyHysteresis(STOP, p, CollisionAvoidance::H2H), EMERGENCY_STOP);
  p.prevState = SYNC_ADVICE;
  p.ownPos = 1e-6;  // a gap equal to the band releases
  EXPECT_EQ(CollisionAvoidance::applyHysteresis(MONITORING, p, CollisionAvoidance::H2H), MONITORING);
}

TEST(GuardDirection, Codes) {
  EXPECT_EQ(CollisionAvoidance::getDirection(0.0), 0u);
  EXPECT_EQ(CollisionAvoidance::getDirection(-9.99e-7), 0u);
  EXPECT_EQ(CollisionAvoidance::getDirection(1e-6), 1u);
  EXPECT_EQ(CollisionAvoidance::getDirection(-1e-6), 2u);
  EXPECT_EQ(CollisionAvoidance::getDirection(-INF), 2u);
}

}  // namespace
