// The first zone of a backward profile that cruises below its velocity
// limit is rebuilt to cruise at the limit and brake into the zone's end
// state; a zone that ends without deceleration has no braking phase to
// stretch and stays as it is, with no division by its zero deceleration.

#include <cfenv>
#include <vector>

#include "fake_zone_manager.h"
#include "motion/core/ipo/limit_trajectory.h"
#include "testing/fp_guard.h"

namespace motion::core::ipo {

struct LimitTrajectoryTestAccess {
  static void addPhase(LimitTrajectory& lt, const TrajectoryData& phase, const Zone* zone) {
    lt.m_phases.push_back({phase, zone});
  }
  static MotionResult optimize(LimitTrajectory& lt, Zone* zone) { return lt.calcFirstZoneOptimization(zone); }
  static std::vector<TrajectoryData> phases(const LimitTrajectory& lt) {
    std::vector<TrajectoryData> list;
    lt.getAllPhases(list);
    return list;
  }
};

}  // namespace motion::core::ipo

namespace {

using namespace motion::core::ipo;
using Access = LimitTrajectoryTestAccess;
using ivaj_test::FakeZoneManager;

class LimitTrajectoryFirstZoneTest : public testing_support::FpCleanTest {};

TrajectoryData cruise(const Zone& z, double vel) {
  TrajectoryData p{};
  p.type = PHASE_VEL_CONST;
  p.velStart = p.velEnd = p.param = vel;
  p.wayStart = z.limits.wayStart;
  p.wayEnd = z.limits.wayEnd;
  p.dWay = z.limits.dWay;
  p.dT = p.dWay / vel;
  return p;
}

TEST_F(LimitTrajectoryFirstZoneTest, ACruiseEndingWithoutDecelerationStaysAsItIs) {
  FakeZoneManager zones;
  Zone& z = zones.addZone({1.0, 2.0});
  PhaseEndCondition pec;
  LimitTrajectory lt;
  lt.init(&zones, &z, &pec);
  const TrajectoryData phase = cruise(z, 1.0);
  Access::addPhase(lt, phase, &z);
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(Access::optimize(lt, &z), IVAJ_OK);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
  const std::vector<TrajectoryData> after = Access::phases(lt);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].type, phase.type);
  EXPECT_EQ(after[0].velStart, 1.0);
  EXPECT_EQ(after[0].wayEnd, phase.wayEnd);
}

}  // namespace
