// The target pose of the geometry base from the programmed pairs, and the
// check of the programmed meanings against the kinematics' capabilities.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "geo_base_bench.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;
using jobs_test::GeoBaseBench;
using jobs_test::PcsProbe;

constexpr double kDeg = M_PI / 180.0;
// With attribute 0 the command type decides how a pair counts: kMoveAbs takes the value as the
// target itself, kMoveRel adds it to the start.
constexpr std::uint32_t kMoveAbs = 2;
constexpr std::uint32_t kMoveRel = 3;
constexpr std::uint32_t kCircle3D = 20;  // a command whose meanings are checked

// AngleAxisd does not normalize its axis, so pass a unit vector. The angle is given in degrees.
Eigen::Quaterniond rot(double deg, const Eigen::Vector3d& axis) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(deg * kDeg, axis));
}

// The steps of the preparation job up to the target pose.
JobResult generate(PcsProbe& base) {
  // Each step runs only when the one before it succeeded, so the result is that of the first step
  // that failed. The base must have been wired by the bench before.
  JobResult r = base.initBaseData();
  if (isMotionSuccess(r)) r = base.generateKinPoseInfo();
  if (isMotionSuccess(r)) r = base.calculateKinPoseStart();
  if (isMotionSuccess(r)) r = base.generateTargetPose();
  return r;
}

class TargetPoseTest : public testing_support::FpCleanTest {};

// Programs X and one additional axis with the same attribute. From a start of X 20 and axis 3.0,
// the pairs 100 and 1.5 end at 100 and 1.5 when absolute, at 120 and 4.5 when incremental.
TEST_F(TargetPoseTest, AbsoluteAndIncrementalMeanings) {
  struct Case {
    std::uint32_t type;
    std::uint16_t attribute;
    double endX;
    std::uint16_t progAttr;
  };
  // Attribute 1 makes kMoveAbs add and 2 makes kMoveRel take the value as it is. Attributes 4 and
  // 7 give what the type alone would give.
  const Case cases[] = {{kMoveAbs, 0, 100.0, 2}, {kMoveAbs, 1, 120.0, 1}, {kMoveRel, 0, 120.0, 1},
                        {kMoveRel, 2, 100.0, 2}, {kMoveRel, 4, 120.0, 1}, {kMoveAbs, 7, 100.0, 2}};
  for (const auto& c : cases) {
    PcsProbe base;
    GeoBaseBench b(c.type);
    b.start.getRef().pos = Eigen::Vector3d(20, 5, 7);
    b.start.getRef().addAxes[2] = 3.0;
    b.pair(100.0, 0, c.attribute);
    // Meaning 5 is the third additional axis (AX1 is meaning 3), hence slot 2 of addAxes.
    b.pair(1.5, 5, c.attribute);
    ASSERT_EQ(b.wire(base, {}), 0u);
    ASSERT_EQ(generate(base), 0u);
    EXPECT_EQ(base.kinPoseTarget().pos.x(), c.endX);
    EXPECT_EQ(base.kinPoseTarget().pos.y(), 5.0);  // not programmed: the start
    EXPECT_EQ(base.kinPoseTarget().addAxes[2], c.endX == 100.0 ? 1.5 : 4.5);
    EXPECT_EQ(base.progAttributes().attributes[0].value, c.progAttr);
    EXPECT_TRUE(base.posProgrammed(0) && base.posNonZero(0));
    EXPECT_FALSE(base.posProgrammed(1));
    EXPECT_TRUE(b.kin.diag.sent.empty());
  }
}

TEST_F(TargetPoseTest, EulerAnglesOfBothConventionsBecomeTheOrientation) {
  struct Case {
    std::initializer_list<cmd::CmdKinPosePair> pairs;
    Eigen::Quaterniond want;
    cmd::OriRepresentation rep;
  };
  // The first convention turns about the moving axes, so its factors stand in programmed order.
  // The second turns about fixed axes, so they stand reversed: the X turn of 30 degrees is applied
  // first and stands rightmost.
  const Case cases[] = {
      {{{30, 19, 0}, {40, 20, 0}, {50, 21, 0}},
       rot(30, Eigen::Vector3d::UnitZ()) * rot(40, Eigen::Vector3d::UnitY()) * rot(50, Eigen::Vector3d::UnitZ()), 1},
      {{{30, 22, 0}, {40, 23, 0}, {50, 24, 0}},
       rot(50, Eigen::Vector3d::UnitZ()) * rot(40, Eigen::Vector3d::UnitY()) * rot(30, Eigen::Vector3d::UnitX()), 5},
      // One angle only: the others keep the start's.
      {{{90, 19, 0}}, rot(90, Eigen::Vector3d::UnitZ()), 1},
  };
  for (const auto& c : cases) {
    PcsProbe base;
    GeoBaseBench b(kMoveAbs);
    for (const auto& p : c.pairs) b.pair(p.value, p.meaning, p.attribute);
    ASSERT_EQ(b.wire(base, {}), 0u);
    ASSERT_EQ(generate(base), 0u) << b.kin.diag.getDescription();
    // angularDistance compares rotations, so a quaternion and its negative, which mean the same
    // orientation, both pass.
    EXPECT_NEAR(base.kinPoseTarget().ori.angularDistance(c.want), 0.0, 1e-9);
    EXPECT_EQ(base.oriMetaData().repr, c.rep);
  }
  // Relative Euler angle from a start turned 10 degrees about Z.
  PcsProbe base;
  // Start and increment share the Z axis, so 10 and 20 degrees simply add up to the expected 30.
  GeoBaseBench b(kMoveRel);
  b.start.getRef().ori = rot(10, Eigen::Vector3d::UnitZ());
  b.pair(20, 19);
  ASSERT_EQ(b.wire(base, {}), 0u);
  ASSERT_EQ(generate(base), 0u);
  EXPECT_NEAR(base.kinPoseTarget().ori.angularDistance(rot(30, Eigen::Vector3d::UnitZ())), 0.0, 1e-9);
  EXPECT_TRUE(base.oriAxisProgrammed(2));
}

// The description names the pair that could not be taken, in a conflict the second of the two:
// meaning 23 after 19 reads EUL2_XYZ_E.
TEST_F(TargetPoseTest, RefusedPairsNameTheirMeaning) {
  struct Case {
    const char* name;
    std::initializer_list<cmd::CmdKinPosePair> pairs;
    std::uint32_t detail;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A detail code can stand for more than one cause: a NaN in Y gives the code of a position
  // programmed twice, an infinite axis value that of an axis programmed twice. In "second
  // direction" the meanings 19 and 20 belong to one convention, and it is the differing attributes
  // 4 and 5 that are refused.
  const Case cases[] = {
      {"X twice", {{1, 0, 0}, {2, 0, 0}}, 0x0C550230u, "Invalid meaning: X"},
      {"axis twice", {{1, 7, 0}, {2, 7, 0}}, 0x0C550231u, "Invalid meaning: AX5"},
      {"Euler twice", {{1, 20, 0}, {2, 20, 0}}, 0x0C550232u, "Invalid meaning: EUL2_ZYZ_I"},
      {"two representations", {{1, 19, 0}, {2, 23, 0}}, 0x0C550233u, "Invalid meaning: EUL2_XYZ_E"},
      {"ZYX refused", {{1, 25, 0}}, 0x0C550234u, "Invalid meaning: EUL1_ZYX_E"},
      {"quaternion refused", {{1, 31, 0}}, 0x0C550234u, "Invalid meaning: QX"},
      {"axis-angle refused", {{1, 38, 0}}, 0x0C550234u, "Invalid meaning: AAA"},
      {"unknown", {{1, 60, 0}}, 0x0C550234u, "Invalid meaning: Unknown meaning"},
      {"second direction", {{1, 19, 4}, {2, 20, 5}}, 0x0C55023Bu, "Invalid meaning: EUL2_ZYZ_I"},
      // A value that is not a number would run into every pose of the path.
      {"not a number", {{nan, 1, 0}}, 0x0C550230u, "Invalid meaning: Y"},
      {"infinite axis", {{std::numeric_limits<double>::infinity(), 3, 0}}, 0x0C550231u, "Invalid meaning: AX1"},
  };
  for (const auto& c : cases) {
    PcsProbe base;
    GeoBaseBench b(kMoveAbs);
    b.withMainDiag = true;
    // The preset main code must reappear in the diagnosis, which shows that the pose generation
    // does not choose it.
    b.mainDiag.set(0x090F2099u);
    for (const auto& p : c.pairs) b.pair(p.value, p.meaning, p.attribute);
    ASSERT_EQ(b.wire(base, {}), 0u);
    EXPECT_EQ(generate(base), 0xF0000004u) << c.name;
    EXPECT_EQ(b.kin.diag.getMainDiagCode(), 0x090F2099u) << c.name;
    EXPECT_EQ(b.kin.diag.getDetailedDiagCode(), c.detail) << c.name;
    EXPECT_EQ(b.kin.diag.getDescription(), c.text) << c.name;
  }
  // More pairs than a target holds are refused and never read.
  PcsProbe base;
  GeoBaseBench b(kMoveAbs);
  b.pair(1, 0);
  // Raises the count past the capacity with just one pair filled in. Were pairs read before the
  // count is checked, X would show up as programmed below.
  b.target.getRef().count = 26;
  ASSERT_EQ(b.wire(base, {}), 0u);
  EXPECT_EQ(generate(base), 0xF0000004u);
  EXPECT_FALSE(base.posProgrammed(0));
}

TEST_F(TargetPoseTest, EulerAnglesBeyondTheOrientationRangeAreRefused) {
  // Euler angles the orientation classes cannot hold (finite, but beyond
  // their range): no orientation is made of them, the target keeps the start's.
  for (const double huge : {1e16, -1e300}) {
    PcsProbe base;
    GeoBaseBench b(kMoveAbs);
    // The start is turned so that keeping its orientation can be told from falling back to no
    // rotation.
    b.start.getRef().ori = rot(10, Eigen::Vector3d::UnitZ());
    b.pair(huge, 19);
    ASSERT_EQ(b.wire(base, {}), 0u);
    EXPECT_EQ(generate(base), 0xF0000004u) << huge;
    EXPECT_NEAR(base.kinPoseTarget().ori.angularDistance(rot(10, Eigen::Vector3d::UnitZ())), 0.0, 1e-12) << huge;
    EXPECT_EQ(base.oriMetaData().repr, 0) << huge;
  }
}

TEST_F(TargetPoseTest, MeaningsAgainstTheCapabilities) {
  using cmd::AxisInfo;
  using cmd::OriCap;
  using cmd::PosCap;
  using cmd::kin::CmdTargetCOS;
  struct Case {
    const char* name;
    cmd::CmdKinPosePair pair;
    CmdTargetCOS cos;
    PosCap pos;
    OriCap ori;
    AxisInfo axis0;
    // Lets a coordinate pass that the kinematics cannot form, as long as its value is 0.
    bool allowInv;
    JobResult result;
    std::uint32_t detail;
    const char* text;
  };
  // In ACS the position and Euler meanings are refused even though the kinematics has POS_3D and
  // ORI_3D, and an axis meaning needs an assigned axis. For ORI_1D_Z the axis of the turn counts:
  // meaning 19 turns about Z and passes, 22 turns about X and does not.
  const Case cases[] = {
      {"XY kinematics with Z", {5, 2, 0}, CmdTargetCOS::PCS, PosCap::POS_XY, OriCap::NO_ORI, AxisInfo::NOT_ASSIGNED,
       false, 0xF0000004u, 0x0C550238u, "Position axis: Z"},
      {"Z of 0 allowed", {0, 2, 0}, CmdTargetCOS::PCS, PosCap::POS_XY, OriCap::NO_ORI, AxisInfo::NOT_ASSIGNED, true, 0u,
       0u, ""},
      {"Z of 0 not allowed", {0, 2, 0}, CmdTargetCOS::PCS, PosCap::POS_XY, OriCap::NO_ORI, AxisInfo::NOT_ASSIGNED, false,
       0xF0000004u, 0x0C550238u, "Position axis: Z"},
      {"ACS with X", {1, 0, 0}, CmdTargetCOS::ACS, PosCap::POS_3D, OriCap::ORI_3D, AxisInfo::LIN_AXIS, false,
       0xF0000004u, 0x0C550236u, "Position Axis: X"},
      {"ACS with X of 0 allowed", {0, 0, 0}, CmdTargetCOS::ACS, PosCap::POS_3D, OriCap::ORI_3D, AxisInfo::LIN_AXIS, true,
       0u, 0u, ""},
      {"ACS axis assigned", {1, 3, 0}, CmdTargetCOS::ACS, PosCap::POS_3D, OriCap::ORI_3D, AxisInfo::LIN_AXIS, false, 0u,
       0u, ""},
      {"ACS axis not assigned", {1, 3, 0}, CmdTargetCOS::ACS, PosCap::POS_3D, OriCap::ORI_3D, AxisInfo::NOT_ASSIGNED,
       false, 0xF0000004u, 0x0C550235u, "Additional axis: AX1"},
      {"ACS Euler", {1, 19, 0}, CmdTargetCOS::ACS, PosCap::POS_3D, OriCap::ORI_3D, AxisInfo::LIN_AXIS, false,
       0xF0000004u, 0x0C550237u, "Orientation: EUL1_ZYZ_I"},
      {"axis of the transformation", {1, 3, 0}, CmdTargetCOS::PCS, PosCap::POS_3D, OriCap::ORI_3D,
       AxisInfo::TRAFO_MEMBER, false, 0xF0000004u, 0x0C550239u, "Additional axis: AX1, Variant: TRAFO_MEMBER"},
      {"rotation about Z on 1D Z", {30, 19, 0}, CmdTargetCOS::PCS, PosCap::POS_3D, OriCap::ORI_1D_Z,
       AxisInfo::NOT_ASSIGNED, false, 0u, 0u, ""},
      {"rotation about X on 1D Z", {30, 22, 0}, CmdTargetCOS::PCS, PosCap::POS_3D, OriCap::ORI_1D_Z,
       AxisInfo::NOT_ASSIGNED, false, 0xF0000004u, 0x0C55023Au, "Orientation around X"},
      {"no orientation", {30, 24, 0}, CmdTargetCOS::PCS, PosCap::POS_3D, OriCap::NO_ORI, AxisInfo::NOT_ASSIGNED, false,
       0xF0000004u, 0x0C55023Au, "Orientation around Z"},
  };
  for (const auto& c : cases) {
    PcsProbe base;
    GeoBaseBench b(kCircle3D);
    b.cos.set(c.cos);
    b.withAllowInvMeaning = true;
    b.allowInv.set(c.allowInv);
    // A name makes slot 0 an assigned axis; whether it becomes LIN_AXIS or TRAFO_MEMBER follows
    // from the jntTrafo entry written after wire().
    if (c.axis0 != AxisInfo::NOT_ASSIGNED) b.kin.names[0] = "a1";
    b.pair(c.pair.value, c.pair.meaning, c.pair.attribute);
    ASSERT_EQ(b.wire(base, {}, c.pos, c.ori), 0u);
    // A member of the joint transformation, else an axis of its own.
    b.jointCaps->jntTrafo[0] = c.axis0 == AxisInfo::TRAFO_MEMBER ? 0 : kNoJointTrafo;
    // Must succeed in the refused cases too: for this command the meanings are judged only by
    // checkInvalidMeanings() below.
    ASSERT_EQ(generate(base), 0u) << c.name;
    // Guards the setup, since with another axis state the check below would prove something else
    // than the case names.
    ASSERT_EQ(base.poseInfo().axisInfo[0], c.axis0) << c.name;
    EXPECT_EQ(base.checkInvalidMeanings(), c.result) << c.name;
    EXPECT_EQ(b.kin.diag.getDetailedDiagCode(), c.detail) << c.name;
    EXPECT_EQ(b.kin.diag.getDescription(), c.text) << c.name;
  }
}

// A plain move does not check its meanings, yet a coordinate it programs
// away from 0 that the kinematics cannot form is refused: the path would
// leave it out and the move end as done without reaching it.
TEST_F(TargetPoseTest, PlainMoveRefusesACoordinateTheKinematicsCannotForm) {
  struct Case {
    const char* name;
    double z;
    JobResult result;
  };
  // X of 1 fits POS_XY in both runs, so only Z decides. No permission for zero values is set up,
  // yet Z of 0 passes, unlike "Z of 0 not allowed" in the circle cases above.
  for (const Case c : {Case{"Z of 5", 5.0, 0xF0000004u}, Case{"Z of 0", 0.0, 0u}}) {
    PcsProbe base;
    JobObjGeoLinearPos line;
    GeoBaseBench b(kMoveAbs);
    b.pair(1.0, 0);
    b.pair(c.z, 2);
    ASSERT_EQ(b.wire(base, {&line}, cmd::PosCap::POS_XY, cmd::OriCap::NO_ORI), 0u);
    EXPECT_EQ(b.prepare(base), c.result) << c.name;
    EXPECT_EQ(b.kin.diag.getDetailedDiagCode(), c.result != 0 ? 0x0C550238u : 0u) << c.name;
    EXPECT_EQ(b.kin.diag.getDescription(), c.result != 0 ? "Position axis: Z" : "") << c.name;
  }
}

}  // namespace
