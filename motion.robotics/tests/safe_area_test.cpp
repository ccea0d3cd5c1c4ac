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
#include "motion/robotics/safe_area_exec/job_data_safe_area_exec.h"
#include "testing/fp_guard.h"

namespace core = motion::core;
namespace sz = motion::core::safe_zones;

namespace motion::robotics::job {
// Reaches the job's own steps, as its jobs call them.
struct JobObjSafeAreaExecAccess {
  static void add(JobObjSafeAreaExec& j, const core::cfg::SafeZone& z, const std::string& name,
                  const std::atomic<bool>* enable) {
    j.addSafeAreaToData(z, name, enable);
  }
  // Adds up the three lists, one per coordinate system, so 0 means that nothing at all was loaded.
  static std::size_t count(const JobObjSafeAreaExec& j) {
    return j.m_mcsAreas.size() + j.m_wcsAreas.size() + j.m_pcsAreas.size();
  }
  // Sets by hand the members the check works with. The check size is kept as a pointer, so a later
  // store to it counts in the next run; the object, the size and the data must outlive the job.
  static void attach(JobObjSafeAreaExec& j, core::IObj* obj, const std::atomic<double>* size, core::ErrLevel level,
                     core::data::IKinSafeAreaData* data) {
    j.m_obj = obj;
    j.m_dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
    j.m_checkSize = size;
    j.m_errLevel = level;
    j.m_areaData = data;
  }
  // Every coordinate system from x to x2 along x, y and z at 0.
  static core::MotionResult run(JobObjSafeAreaExec& j, double x, double x2) {
    core::cmd::KinPose last;
    last.pos = Eigen::Vector3d(x, 0.0, 0.0);
    // The last poses are set anew in each run, so a run does not continue where the previous one
    // ended, and tests can repeat the same segment.
    j.m_lastMcs = j.m_lastWcs = j.m_lastPcs = last;
    core::cmd::KinPose cur;
    cur.pos = Eigen::Vector3d(x2, 0.0, 0.0);
    return j.checkSafeAndWorkingAreasAll(cur, cur, cur);
  }
  // Changes the box in place; the return value tells whether it is still usable.
  static bool modify(sz::AABox& box, core::cfg::SafeZoneType type, double size) {
    return JobObjSafeAreaExec::modifyBoxesByCheckSize(box, type, size);
  }
};
}  // namespace motion::robotics::job

namespace {

using motion::robotics::job::JobObjSafeAreaExec;
using Access = motion::robotics::job::JobObjSafeAreaExecAccess;
constexpr auto SAFE_ZONE = static_cast<core::cfg::SafeZoneType>(0);
constexpr auto EXCLUSIVE_WORK_AREA = static_cast<core::cfg::SafeZoneType>(1);
constexpr auto INCLUSIVE_WORK_AREA = static_cast<core::cfg::SafeZoneType>(2);

// The limits are compared with the poses as they stand: the unit given here does not scale them,
// so a zone from 1.0 to 2.0 is met by a pose at x = 1.5. With onlyX, y and z keep their defaults
// and the area is bounded in x alone.
core::cfg::SafeZone zone(double x0, double x1, core::cfg::SafeZoneType type, int cos, bool onlyX = false) {
  core::cfg::SafeZone z;
  z.box[0] = {x0, x1, core::UNIT_MM, true};
  if (!onlyX) {
    for (int i = 1; i < 3; ++i) z.box[i] = {-1.0, 1.0, core::UNIT_MM, true};
  }
  z.cos = static_cast<core::cmd::kin::CmdTargetCOS>(cos);
  z.type = type;
  return z;
}

// Limits x only, which is enough to see how both sides of an axis move with the check size.
sz::AABox box(double x0, double x1) {
  sz::AABox b;
  b.min[0] = x0;
  b.max[0] = x1;
  b.active[0] = true;
  return b;
}

// The least of a kinematics that the check needs: a real diagnosis and an error level. It gives no
// axis or kinematics interface, so the check has to manage with the IObj methods.
class Kin : public core::IObj {
 public:
  Kin() { dia.init("Robot", core::ObjectType::Kinematics); }
  core::ObjectType getObjectType() const override { return core::ObjectType::Kinematics; }
  core::IObjAxs* toIObjAxs() override { return nullptr; }
  core::IObjKin* toIObjKin() override { return nullptr; }
  core::dia::IDia* getDiagnosis() override { return &dia; }
  const std::atomic<core::ErrLevel>* getErrLevel() const override { return &level; }
  // Takes the new level as it comes, even a lower one, so tests see exactly what the check last
  // asked for.
  bool setErrLevel(core::ErrLevel l, bool) override { level = l; return true; }
  core::dia::Dia dia;
  std::atomic<core::ErrLevel> level{core::ErrLevel::NONE};
};

class RoboticsSafeAreaCheck : public testing_support::FpCleanTest {
 protected:
  void SetUp() override {
    motion::robotics::Frame::getInstance().setIntersectionAABox(&intersection);
    motion::robotics::Frame::getInstance().setUnitHelper(&units);
    Access::attach(job, &kin, &size, core::ErrLevel::LIGHT, &data);
  }
  // The frame is a singleton that outlives the fixture. Without this it would keep pointers to the
  // destroyed services, and the next test would find them.
  void TearDown() override {
    motion::robotics::Frame::getInstance().setIntersectionAABox(nullptr);
    motion::robotics::Frame::getInstance().setUnitHelper(nullptr);
  }
  // Gives an empty string when no violation has been recorded.
  std::string lastName() {
    char name[64] = {};
    return data.getLastSafeZoneViolationExecName(name) ? name : "";
  }
  sz::IntersectionAABoxT intersection;
  core::UnitHelperT units;
  JobObjSafeAreaExec job;
  Kin kin;
  core::data::KinSafeAreaData data;
  std::atomic<bool> on{true};
  std::atomic<double> size{0.0};
};

TEST_F(RoboticsSafeAreaCheck, ASegmentCrossingASafeZoneBetweenTwoCyclesIsAViolation) {
  Access::add(job, zone(1.0, 2.0, SAFE_ZONE, 3), "Z1", &on);
  EXPECT_EQ(Access::run(job, 0.0, 0.5), 0u) << "short of the zone";
  EXPECT_EQ(Access::run(job, 0.5, 3.0), 1u) << "both ends outside, the segment crosses";
  EXPECT_EQ(kin.level, core::ErrLevel::LIGHT);
  EXPECT_EQ(kin.dia.getMainDiagCode(), 0x090F2037u);
  EXPECT_EQ(kin.dia.getDetailedDiagCode(), 0x0C550332u);
  EXPECT_NE(kin.dia.getDescription().find("Safe zone: Z1"), std::string::npos) << kin.dia.getDescription();
  EXPECT_EQ(lastName(), "Z1");
  // The pose lies inside the zone from 1 to 2, yet with equal start and end there is no segment,
  // so standing still in a zone is not reported.
  EXPECT_EQ(Access::run(job, 1.5, 1.5), 0u) << "no movement, nothing checked";
  // The job holds a pointer to this flag, so switching it works without loading the zone again.
  on.store(false);
  EXPECT_EQ(Access::run(job, 0.5, 3.0), 0u) << "a disabled zone is not checked";
  on.store(true);
  EXPECT_EQ(Access::run(job, 0.5, 3.0), 1u) << "enabling takes effect in the next cycle";
}

TEST_F(RoboticsSafeAreaCheck, LeavingAnExclusiveWorkAreaAndTheCheckSize) {
  Access::add(job, zone(0.0, 10.0, EXCLUSIVE_WORK_AREA, 2), "W1", &on);
  EXPECT_EQ(Access::run(job, 1.0, 9.5), 0u);
  // The segment starts inside the area and ends past its limit of 10; leaving it counts, even
  // though part of the path is inside.
  EXPECT_EQ(Access::run(job, 9.5, 10.5), 1u);
  EXPECT_EQ(kin.dia.getDetailedDiagCode(), 0x0C550333u);
  EXPECT_NE(kin.dia.getDescription().find("excl. working area: W1"), std::string::npos) << kin.dia.getDescription();
  size.store(1.0);
  EXPECT_EQ(Access::run(job, 5.0, 9.5), 1u) << "the work area shrinks to 1..9";
  // Ordered comparisons with NaN raise the floating-point invalid flag, so the value has to be
  // recognised before it is compared. With no check size the area is 0 to 10 again, and 9.5 lies
  // inside.
  size.store(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(Access::run(job, 5.0, 9.5), 0u) << "a marker as check size counts as none, and raises no flag";
}

TEST_F(RoboticsSafeAreaCheck, CheckSizeTable) {
  // The size moves both sides, outwards for a safe zone and inwards for a work area: 0..10 with
  // size 1 becomes -1..11 or 1..9. A negative size shrinks a safe zone. At -5 it is the single
  // point 5, still usable; at -5.5 the minimum 5.5 would pass the maximum 4.5, and the box is
  // refused.
  const struct {
    core::cfg::SafeZoneType type;
    double size;
    bool usable;
    double min;
    double max;
  } cases[] = {
      {SAFE_ZONE, 1.0, true, -1.0, 11.0},
      {EXCLUSIVE_WORK_AREA, 1.0, true, 1.0, 9.0},
      {SAFE_ZONE, -5.0, true, 5.0, 5.0},
      {SAFE_ZONE, -5.5, false, 0.0, 0.0},
      {INCLUSIVE_WORK_AREA, 0.0, true, 0.0, 10.0},
  };
  for (const auto& k : cases) {
    // A fresh box for each case, since the call changes it.
    sz::AABox b = box(0.0, 10.0);
    EXPECT_EQ(Access::modify(b, k.type, k.size), k.usable) << k.size;
    if (k.usable) {
      EXPECT_DOUBLE_EQ(b.min[0], k.min) << k.size;
      EXPECT_DOUBLE_EQ(b.max[0], k.max) << k.size;
    }
  }
}

TEST_F(RoboticsSafeAreaCheck, InclusiveAreasMustCoverTheSegment) {
  Access::add(job, zone(0.0, 12.0, INCLUSIVE_WORK_AREA, 1, true), "I1", &on);
  Access::add(job, zone(8.0, 20.0, INCLUSIVE_WORK_AREA, 1, true), "I2", &on);
  // Neither area holds the whole segment, but 0..12 and 8..20 overlap, so together they cover 5 to
  // 15.
  EXPECT_EQ(Access::run(job, 5.0, 15.0), 0u);
  // A second job, because the overlapping areas loaded into the first one would close the gap.
  JobObjSafeAreaExec gap;
  Access::attach(gap, &kin, &size, core::ErrLevel::SEVERE, &data);
  Access::add(gap, zone(0.0, 10.0, INCLUSIVE_WORK_AREA, 1, true), "I1", &on);
  Access::add(gap, zone(12.0, 20.0, INCLUSIVE_WORK_AREA, 1, true), "I2", &on);
  ASSERT_EQ(Access::run(gap, 5.0, 15.0), 1u);
  EXPECT_EQ(kin.level, core::ErrLevel::SEVERE);
  EXPECT_EQ(kin.dia.getDetailedDiagCode(), 0x0C550331u);
  // The part is given as fractions of the segment from 5 to 15: the first area ends at (10 - 5) /
  // 10 = 0.5 and the second begins at (12 - 5) / 10 = 0.7.
  EXPECT_NE(kin.dia.getDescription().find("uncovered path part (0.500000000-0.700000000): (10.000000000"),
            std::string::npos)
      << kin.dia.getDescription();
  EXPECT_NE(kin.dia.getDescription().find("- (12.000000000"), std::string::npos) << kin.dia.getDescription();
  EXPECT_NE(kin.dia.getDescription().find("in coordinate system PCS"), std::string::npos);
  // No single area was violated, so the recorded name is that of the first area loaded.
  EXPECT_EQ(lastName(), "I1");
}

// Each end point is scaled on its own: a coordinate that converts shows its
// unit, one that does not stays in SI without a unit text.
TEST_F(RoboticsSafeAreaCheck, EachEndOfAnUncoveredPartIsScaledOnItsOwn) {
  units.unitToString = [](core::Unit) -> const char* { return "mm"; };
  // Refuses values above 11, so the two ends of the uncovered part, x = 10 and x = 15, take
  // different ways: 10 becomes 10000 mm, 15 stays as it is. The zeros of y and z convert at both
  // ends.
  units.convertFromSI1 = [](core::UnitObjType, core::UnitValueType, double v, core::Unit, double& out) {
    if (v > 11.0) return false;
    out = v * 1000.0;
    return true;
  };
  Access::add(job, zone(0.0, 10.0, INCLUSIVE_WORK_AREA, 3, true), "I1", &on);
  ASSERT_EQ(Access::run(job, 5.0, 15.0), 1u);
  EXPECT_NE(kin.dia.getDescription().find("(10000.000000000mm;0.000000000mm;0.000000000mm) - "
                                          "(15.000000000;0.000000000mm;0.000000000mm) in coordinate system MCS"),
            std::string::npos)
      << kin.dia.getDescription();
  // Without the unit service the part is not reported.
  motion::robotics::Frame::getInstance().setUnitHelper(nullptr);
  // The same uncovered segment now gives an error code instead of 1, the result for a reported
  // violation.
  EXPECT_EQ(Access::run(job, 5.0, 15.0), 0xF0000004u);
}

TEST_F(RoboticsSafeAreaCheck, OnlyMachineWorldAndProductZonesWithAnXyzCoordinateAreLoaded) {
  for (int cs : {4, 5, 6, 0}) Access::add(job, zone(0.0, 1.0, SAFE_ZONE, cs), "Z", &on);
  core::cfg::SafeZone none;
  // Coordinate 5 is none of x, y and z, the first three. The coordinate system 3 is one that is
  // loaded, so only the missing x, y or z limit can keep this zone out.
  none.box[5].active = true;
  none.cos = static_cast<core::cmd::kin::CmdTargetCOS>(3);
  Access::add(job, none, "Z", &on);
  EXPECT_EQ(Access::count(job), 0u);
  // Removed while nothing is loaded, to show that the service is asked for only when there is an
  // area to check. One loaded zone turns the same run into an error.
  motion::robotics::Frame::getInstance().setIntersectionAABox(nullptr);
  EXPECT_EQ(Access::run(job, 0.0, 3.0), 0u) << "nothing loaded: nothing checked, no service needed";
  Access::add(job, zone(1.0, 2.0, SAFE_ZONE, 3), "Z", &on);
  EXPECT_EQ(Access::count(job), 1u);
  EXPECT_EQ(Access::run(job, 0.0, 3.0), 0xF0000004u) << "no intersection service";
}

}  // namespace
