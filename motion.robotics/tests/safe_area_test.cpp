// Safe-area execution's cycle check: the segment between two cycles
// against safe zones and work areas, the check size, the enable flags, and
// the report on the kinematics.

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>

#include "motion/core/data/kin_safe_area_data.h"
#include "motion/core/dia/dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/unit_helper.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/safe_area_exec/safe_area_check.h"
#include "testing/fp_guard.h"

namespace {

namespace core = motion::core;
namespace sz = motion::core::safe_zones;
using motion::robotics::CheckPoses;
using motion::robotics::SafeAreaCheck;
using motion::robotics::SafeAreaViolation;

sz::AABox box(double x0, double x1, bool onlyX = false) {
  sz::AABox b;
  b.min[0] = x0;
  b.max[0] = x1;
  b.active[0] = true;
  if (!onlyX) {
    for (int i = 1; i < 3; ++i) {
      b.min[i] = -1.0;
      b.max[i] = 1.0;
      b.active[i] = true;
    }
  }
  return b;
}

// The same segment in all three systems along x, y and z at 0.
void along(CheckPoses& p, double x) {
  for (auto& cs : p) {
    cs[0] = x;
    cs[1] = 0.0;
    cs[2] = 0.0;
  }
}

class RoboticsSafeAreaCheck : public testing_support::FpCleanTest {
 protected:
  core::MotionResult run(SafeAreaCheck& c, double from, double to) {
    CheckPoses last;
    CheckPoses cur;
    along(last, from);
    along(cur, to);
    return c.check(last, cur, &intersection, violation);
  }
  sz::IntersectionAABoxT intersection;
  SafeAreaViolation violation;
  std::atomic<bool> on{true};
  std::atomic<double> size{0.0};
};

TEST_F(RoboticsSafeAreaCheck, ASegmentCrossingASafeZoneBetweenTwoCyclesIsAViolation) {
  SafeAreaCheck c;
  ASSERT_TRUE(c.addArea(box(1.0, 2.0), motion::robotics::SAFE_ZONE, "Z1", 3, &on));
  c.setCheckSize(&size);
  EXPECT_EQ(run(c, 0.0, 0.5), 0u) << "short of the zone";
  EXPECT_EQ(run(c, 0.5, 3.0), 1u) << "both ends outside, the segment crosses";
  EXPECT_EQ(violation.detail, motion::robotics::DETAIL_SAFE_ZONE);
  EXPECT_STREQ(violation.name, "Z1");
  EXPECT_EQ(violation.cs, motion::robotics::CHECK_MCS);
  EXPECT_EQ(run(c, 1.5, 1.5), 0u) << "no movement, nothing checked";
  on.store(false);
  EXPECT_EQ(run(c, 0.5, 3.0), 0u) << "a disabled zone is not checked";
  on.store(true);
  EXPECT_EQ(run(c, 0.5, 3.0), 1u) << "enabling takes effect in the next cycle";
}

TEST_F(RoboticsSafeAreaCheck, LeavingAnExclusiveWorkAreaAndTheCheckSize) {
  SafeAreaCheck c;
  ASSERT_TRUE(c.addArea(box(0.0, 10.0), motion::robotics::EXCLUSIVE_WORK_AREA, "W1", 2, &on));
  c.setCheckSize(&size);
  EXPECT_EQ(run(c, 1.0, 9.5), 0u);
  EXPECT_EQ(run(c, 9.5, 10.5), 1u);
  EXPECT_EQ(violation.detail, motion::robotics::DETAIL_EXCL_WORK_AREA);
  EXPECT_EQ(violation.cs, motion::robotics::CHECK_WCS);
  size.store(1.0);
  EXPECT_EQ(run(c, 5.0, 9.5), 1u) << "the work area shrinks to 1..9";
  size.store(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(run(c, 5.0, 9.5), 0u) << "a marker as check size counts as none, and raises no flag";
}

TEST_F(RoboticsSafeAreaCheck, CheckSizeTable) {
  const struct {
    std::uint32_t type;
    double size;
    bool usable;
    double min;
    double max;
  } cases[] = {
      {motion::robotics::SAFE_ZONE, 1.0, true, -1.0, 11.0},
      {motion::robotics::EXCLUSIVE_WORK_AREA, 1.0, true, 1.0, 9.0},
      {motion::robotics::SAFE_ZONE, -5.0, true, 5.0, 5.0},
      {motion::robotics::SAFE_ZONE, -5.5, false, 0.0, 0.0},
      {motion::robotics::INCLUSIVE_WORK_AREA, 0.0, true, 0.0, 10.0},
  };
  for (const auto& k : cases) {
    sz::AABox b = box(0.0, 10.0, true);
    EXPECT_EQ(SafeAreaCheck::modifyBoxesByCheckSize(b, k.type, k.size), k.usable) << k.size;
    if (k.usable) {
      EXPECT_DOUBLE_EQ(b.min[0], k.min) << k.size;
      EXPECT_DOUBLE_EQ(b.max[0], k.max) << k.size;
    }
  }
}

TEST_F(RoboticsSafeAreaCheck, InclusiveAreasMustCoverTheSegment) {
  SafeAreaCheck covered;
  covered.addArea(box(0.0, 12.0, true), motion::robotics::INCLUSIVE_WORK_AREA, "I1", 1, &on);
  covered.addArea(box(8.0, 20.0, true), motion::robotics::INCLUSIVE_WORK_AREA, "I2", 1, &on);
  EXPECT_EQ(run(covered, 5.0, 15.0), 0u);
  SafeAreaCheck gap;
  gap.addArea(box(0.0, 10.0, true), motion::robotics::INCLUSIVE_WORK_AREA, "I1", 1, &on);
  gap.addArea(box(12.0, 20.0, true), motion::robotics::INCLUSIVE_WORK_AREA, "I2", 1, &on);
  ASSERT_EQ(run(gap, 5.0, 15.0), 1u);
  EXPECT_EQ(violation.detail, motion::robotics::DETAIL_UNCOVERED);
  EXPECT_EQ(violation.cs, motion::robotics::CHECK_PCS);
  EXPECT_NEAR(violation.t0, 0.5, 1e-9);
  EXPECT_NEAR(violation.t1, 0.7, 1e-9);
  EXPECT_NEAR(violation.p0[0], 10.0, 1e-9);
  EXPECT_NEAR(violation.p1[0], 12.0, 1e-9);
  EXPECT_STREQ(violation.name, "I1");
}

TEST_F(RoboticsSafeAreaCheck, OnlyMachineWorldAndProductZonesWithAnXyzCoordinateAreLoaded) {
  SafeAreaCheck c;
  for (std::int32_t cs : {4, 5, 6, 0}) EXPECT_FALSE(c.addArea(box(0.0, 1.0), 0, "Z", cs, &on)) << cs;
  sz::AABox none;
  none.active[5] = true;
  EXPECT_FALSE(c.addArea(none, 0, "Z", 3, &on));
  CheckPoses last;
  CheckPoses cur;
  along(last, 0.0);
  along(cur, 3.0);
  EXPECT_EQ(c.check(last, cur, nullptr, violation), 0u) << "nothing loaded: nothing checked, no service needed";
  ASSERT_TRUE(c.addArea(box(1.0, 2.0), 0, "Z", 3, &on));
  EXPECT_EQ(c.check(last, cur, nullptr, violation), 0xF0000004u) << "no intersection service";
}

class Kin : public core::IObj {
 public:
  Kin() { dia.init("Robot", core::ObjectType::Kinematics); }
  core::ObjectType getObjectType() const override { return core::ObjectType::Kinematics; }
  core::IObjAxs* toIObjAxs() override { return nullptr; }
  core::IObjKin* toIObjKin() override { return nullptr; }
  core::dia::IDia* getDiagnosis() override { return &dia; }
  core::ErrLevel getErrLevel() const override { return level; }
  bool setErrLevel(core::ErrLevel l, bool) override { level = l; return true; }
  core::dia::Dia dia;
  core::ErrLevel level = core::ErrLevel::NONE;
};

TEST_F(RoboticsSafeAreaCheck, AViolationRaisesTheErrorLevelAndNamesTheArea) {
  core::UnitHelperT units;
  motion::robotics::Frame::getInstance().setUnitHelper(&units);
  SafeAreaCheck c;
  c.addArea(box(1.0, 2.0), motion::robotics::SAFE_ZONE, "Z1", 3, &on);
  ASSERT_EQ(run(c, 0.5, 3.0), 1u);
  Kin kin;
  core::data::KinSafeAreaData data;
  const core::dia::CmdSourceInfo src{core::dia::CmdSourceType::PLC, 1, "test"};
  SafeAreaCheck::report(kin, src, core::ErrLevel::LIGHT, violation, nullptr, &data);
  EXPECT_EQ(kin.level, core::ErrLevel::LIGHT);
  EXPECT_EQ(kin.dia.getMainDiagCode(), 0x090F2037u);
  EXPECT_EQ(kin.dia.getDetailedDiagCode(), 0x0C550332u);
  EXPECT_NE(kin.dia.getDescription().find("Safe zone: Z1"), std::string::npos) << kin.dia.getDescription();
  char name[64] = {};
  ASSERT_TRUE(data.getLastSafeZoneViolationExecName(name));
  EXPECT_STREQ(name, "Z1");

  SafeAreaCheck gap;
  gap.addArea(box(0.0, 10.0, true), motion::robotics::INCLUSIVE_WORK_AREA, "I1", 1, &on);
  ASSERT_EQ(run(gap, 5.0, 15.0), 1u);
  SafeAreaCheck::report(kin, src, core::ErrLevel::SEVERE, violation, nullptr, &data);
  EXPECT_EQ(kin.level, core::ErrLevel::SEVERE);
  EXPECT_NE(kin.dia.getDescription().find("uncovered path part (0.500000000-1.000000000)"), std::string::npos)
      << kin.dia.getDescription();
  EXPECT_NE(kin.dia.getDescription().find("in coordinate system PCS"), std::string::npos);
  motion::robotics::Frame::getInstance().setUnitHelper(nullptr);
}

}  // namespace
