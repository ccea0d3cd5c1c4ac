// The limit trajectory refuses to run without its zone manager, start zone
// or end condition calculator, plans a start zone without velocity without
// dividing by it, and walks a zone chain whose next command has lost the
// link back to this one without reading through the missing zone.

#include <cfenv>
#include <cmath>
#include <vector>

#include "fake_zone_manager.h"
#include "motion/core/ipo/limit_trajectory.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;

class LimitTrajectoryGuardTest : public testing_support::FpCleanTest {};

TEST_F(LimitTrajectoryGuardTest, WithoutManagerStartZoneOrEndConditionNothingRuns) {
  FakeZoneManager zones;
  Zone& z = zones.addZone({1.0, 2.0});
  PhaseEndCondition pec;
  pec.init(&zones);
  struct Case {
    const char* what;
    IZoneManager* manager;
    Zone* start;
    PhaseEndCondition* pec;
  };
  const Case cases[] = {
      {"no manager", nullptr, &z, &pec},
      {"no start zone", &zones, nullptr, &pec},
      {"no end condition", &zones, &z, nullptr},
  };
  for (const Case& c : cases) {
    LimitTrajectory lt;
    lt.init(c.manager, c.start, c.pec);
    double vel = -1.0;
    EXPECT_EQ(lt.calcLimitTrajectory(vel), IVAJ_E_POINTER) << c.what;
    EXPECT_EQ(vel, -1.0) << c.what;
    std::vector<TrajectoryData> phases;
    lt.getAllPhases(phases);
    EXPECT_TRUE(phases.empty()) << c.what;
  }
  LimitTrajectory never;
  double vel = -1.0;
  EXPECT_EQ(never.calcLimitTrajectory(vel), IVAJ_E_POINTER) << "init never called";
}

// The constant-velocity phase of a start zone at velocity 0 takes no time,
// where length / velMax would raise a flag.
TEST_F(LimitTrajectoryGuardTest, AStartZoneWithoutVelocityRaisesNoFlag) {
  FakeZoneManager zones;
  Zone& z = zones.addZone({1.0, 0.0});
  PhaseEndCondition pec;
  pec.init(&zones);
  LimitTrajectory lt;
  lt.init(&zones, &z, &pec);
  double vel = -1.0;
  std::feclearexcept(FE_ALL_EXCEPT);
  lt.calcLimitTrajectory(vel);
  EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
  std::vector<TrajectoryData> phases;
  lt.getAllPhases(phases);
  for (const TrajectoryData& p : phases) {
    EXPECT_TRUE(std::isfinite(p.dT));
    EXPECT_TRUE(std::isfinite(p.velEnd));
  }
}

// The zone after the start belongs to the next command, whose manager has no
// link back: that zone has no previous zone, so its start bound is its own
// limit and the gap found there has no zone.
TEST_F(LimitTrajectoryGuardTest, AZoneWithoutPreviousZoneIsPlannedWithoutOne) {
  FakeZoneManager first;
  FakeZoneManager second;
  first.setNext(&second);
  Zone& start = first.addZone({0.5, 2.0});
  second.addZone({10.0, 1.0});
  ASSERT_EQ(second.getPrevZone(second.getFirstZoneOfCmd()), nullptr);
  PhaseEndCondition pec;
  pec.init(&first);
  LimitTrajectory lt;
  lt.init(&first, &start, &pec);
  double vel = -1.0;
  std::feclearexcept(FE_ALL_EXCEPT);
  lt.calcLimitTrajectory(vel);
  EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
  EXPECT_TRUE(std::isfinite(vel));
  std::vector<TrajectoryData> phases;
  lt.getAllPhases(phases);
  for (const TrajectoryData& p : phases) {
    EXPECT_TRUE(std::isfinite(p.dT));
    EXPECT_GE(p.velEnd, 0.0);
  }
}

}  // namespace
