// The collision-guard classification over its thresholds and hysteresis,
// with no floating-point flag raised.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "motion/core/collision_avoidance/collision_guard.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core::collision_avoidance;

// Own axis at 0 moving up, other axis at `gap`; thresholds e-stop 1,
// stop 2, slowdown 4, sync 3, hysteresis 0.5.
CollisionGuardParams line(double gap, double ownBrake, double otherBrake, std::uint32_t previous = MONITORING) {
  CollisionGuardParams p;
  p.emergencyStopDist = 1.0;
  p.stopDist = 2.0;
  p.slowdownDist = 4.0;
  p.syncDist = 3.0;
  p.ownPos = 0.0;
  p.ownTargetPos = 0.5;
  p.ownBrakingDist = ownBrake;
  p.otherPos = gap;
  p.otherTargetPos = gap;
  p.otherBrakingDist = otherBrake;
  p.hysteresis = 0.5;
  p.prevState = static_cast<CollisionGuardState>(previous);
  return p;
}

struct Case {
  const char* what;
  CollisionGuardParams p;
  std::uint32_t expected;
};

class CollisionGuard : public testing_support::FpCleanTestWithParam<Case> {};

TEST_P(CollisionGuard, Classifies) {
  EXPECT_EQ(static_cast<std::uint32_t>(CollisionAvoidance::getCollisionGuardState(GetParam().p)),
            GetParam().expected)
      << GetParam().what;
}

CollisionGuardParams targetsCross() {
  CollisionGuardParams p = line(20.0, 0.1, 0.0);
  p.ownTargetPos = 25.0;
  return p;
}
// Distances near the largest double: the rules' sums overflow to infinity,
// which still grades, and no flag is left for the caller's cycle.
CollisionGuardParams huge(double gap, double ownBrake, double otherBrake, std::uint32_t previous = MONITORING) {
  CollisionGuardParams p = line(gap, ownBrake, otherBrake, previous);
  p.emergencyStopDist = 1e308;
  p.stopDist = 1.5e308;
  p.slowdownDist = 1.7e308;
  p.syncDist = 1.6e308;
  p.hysteresis = 1e308;
  return p;
}
CollisionGuardParams awayDown() {
  CollisionGuardParams p = line(0.5, -0.1, -0.1);
  return p;
}

const Case cases[] = {
    // head to head: the other stands or comes toward us; a = 0.2, b = 0.3
    {"far apart", line(10.0, 0.2, -0.3), MONITORING},
    {"inside e-stop", line(1.4, 0.2, -0.3), EMERGENCY_STOP},
    {"inside stop", line(2.4, 0.2, -0.3), STOP},
    {"inside slowdown", line(4.4, 0.2, -0.3), SLOWDOWN_ADVICE},
    {"a standing other is head to head", line(2.1, 0.2, 0.0), STOP},
    {"own braking distance 5e-7 stands", line(0.1, 5e-7, -5.0), MONITORING},
    {"moving apart inside e-stop", awayDown(), MONITORING},
    {"targets crossing", targetsCross(), TARGETS_CROSSING},
    // head to tail: same direction; a = 0.5, c = 0.2
    {"h2t inside e-stop", line(1.4, 0.5, 0.2), EMERGENCY_STOP},
    {"h2t inside stop", line(2.2, 0.5, 0.2), STOP},
    {"h2t inside sync", line(3.2, 0.5, 0.2), SYNC_ADVICE},
    {"h2t far", line(3.4, 0.5, 0.2), MONITORING},
    // hysteresis: the stop threshold h2h is 2 + 0.5 = 2.5, plus 0.5
    {"stop held within hysteresis", line(2.9, 0.2, -0.3, STOP), STOP},
    {"stop released beyond hysteresis", line(3.1, 0.2, -0.3, STOP), SLOWDOWN_ADVICE},
    {"e-stop held within hysteresis", line(1.9, 0.2, -0.3, EMERGENCY_STOP), EMERGENCY_STOP},
    {"e-stop released beyond", line(2.1, 0.2, -0.3, EMERGENCY_STOP), STOP},
    {"sync 2 then slowdown 3 is not held", line(4.4, 0.2, -0.3, SYNC_ADVICE), SLOWDOWN_ADVICE},
    {"slowdown held as monitoring would come", line(4.8, 0.2, -0.3, SLOWDOWN_ADVICE), SLOWDOWN_ADVICE},
    {"a NaN braking distance is unknown", line(0.1, std::numeric_limits<double>::quiet_NaN(), 0.0), UNKNOWN},
    {"an infinite position is unknown", line(std::numeric_limits<double>::infinity(), 0.2, 0.0), UNKNOWN},
    {"huge distances h2h inside e-stop", huge(1e300, 1e308, -1e308), EMERGENCY_STOP},
    {"huge distances h2t inside e-stop", huge(1e300, 1e308, 1e308), EMERGENCY_STOP},
    {"huge gap inside slowdown", huge(1.65e308, 0.2, -0.3), SLOWDOWN_ADVICE},
    {"huge stop held by a hysteresis that overflows", huge(1.65e308, 0.2, -0.3, STOP), STOP},
};

INSTANTIATE_TEST_SUITE_P(Table, CollisionGuard, ::testing::ValuesIn(cases));

class CollisionGuardRanks : public testing_support::FpCleanTest {};

TEST_F(CollisionGuardRanks, PreviousSeverityAndDirections) {
  EXPECT_TRUE(CollisionAvoidance::prevStateIsMoreSevere(MONITORING, TARGETS_CROSSING));
  EXPECT_FALSE(CollisionAvoidance::prevStateIsMoreSevere(SYNC_ADVICE, SLOWDOWN_ADVICE));
  EXPECT_TRUE(CollisionAvoidance::prevStateIsMoreSevere(STOP, SLOWDOWN_ADVICE));
  EXPECT_FALSE(CollisionAvoidance::prevStateIsMoreSevere(STOP, STOP));
  EXPECT_TRUE(CollisionAvoidance::prevStateIsMoreSevere(EMERGENCY_STOP, STOP));
  // NaN is not below the threshold nor positive; no flag is raised.
  EXPECT_EQ(CollisionAvoidance::getDirection(std::numeric_limits<double>::quiet_NaN()), 2u);
  EXPECT_EQ(CollisionAvoidance::getDirection(-2e-6), 2u);
  EXPECT_STREQ(collisionGuardStateText(5), "emergency stop");
  EXPECT_STREQ(collisionGuardStateText(7), "");
}

}  // namespace
