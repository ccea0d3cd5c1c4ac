#include "motion/core/job/geometry/target_pose.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;

constexpr double kDeg = M_PI / 180.0;

TargetKinPose target(std::initializer_list<TargetPair> l) {
  TargetKinPose t;
  for (const auto& p : l) t.pairs[t.count++] = p;
  return t;
}

Eigen::Quaterniond rot(double deg, const Eigen::Vector3d& axis) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(deg * kDeg, axis));
}

class TargetPoseTest : public testing_support::FpCleanTest {};

TEST_F(TargetPoseTest, AbsoluteAndIncrementalMeanings) {
  struct Case {
    bool relative;
    std::uint16_t attribute;
    double endX;
    std::uint16_t progAttr;
  };
  const Case cases[] = {{false, 0, 100.0, 2}, {false, 1, 120.0, 1}, {true, 0, 120.0, 1},
                        {true, 2, 100.0, 2},  {true, 4, 120.0, 1},  {false, 7, 100.0, 2}};
  for (const auto& c : cases) {
    TargetPoseGen g;
    g.kinPoseStartTarget.pos = Eigen::Vector3d(20, 5, 7);
    g.kinPoseStartTarget.addAxes[2] = 3.0;
    g.relative = c.relative;
    GeoDiag diag;
    ASSERT_EQ(g.generateTargetPose(target({{100.0, 0, c.attribute}, {1.5, 5, c.attribute}}), diag), 0u);
    EXPECT_EQ(g.kinPoseTarget.pos.x(), c.endX);
    EXPECT_EQ(g.kinPoseTarget.pos.y(), 5.0);  // not programmed: the start
    EXPECT_EQ(g.kinPoseTarget.addAxes[2], c.endX == 100.0 ? 1.5 : 4.5);
    EXPECT_EQ(g.progAttributes[0], c.progAttr);
    EXPECT_TRUE(g.pos[0].programmed && g.pos[0].nonZero);
    EXPECT_FALSE(g.pos[1].programmed);
    EXPECT_FALSE(diag.set);
  }
}

TEST_F(TargetPoseTest, EulerAnglesOfBothConventionsBecomeTheOrientation) {
  struct Case {
    TargetKinPose t;
    Eigen::Quaterniond want;
    cmd::OriRepresentation rep;
  };
  const Case cases[] = {
      {target({{30, 19, 0}, {40, 20, 0}, {50, 21, 0}}),
       rot(30, Eigen::Vector3d::UnitZ()) * rot(40, Eigen::Vector3d::UnitY()) * rot(50, Eigen::Vector3d::UnitZ()), 1},
      {target({{30, 22, 0}, {40, 23, 0}, {50, 24, 0}}),
       rot(50, Eigen::Vector3d::UnitZ()) * rot(40, Eigen::Vector3d::UnitY()) * rot(30, Eigen::Vector3d::UnitX()), 5},
      // One angle only: the others keep the start's.
      {target({{90, 19, 0}}), rot(90, Eigen::Vector3d::UnitZ()), 1},
  };
  for (const auto& c : cases) {
    TargetPoseGen g;
    GeoDiag diag;
    ASSERT_EQ(g.generateTargetPose(c.t, diag), 0u) << diag.text;
    EXPECT_NEAR(g.kinPoseTarget.ori.angularDistance(c.want), 0.0, 1e-9);
    EXPECT_EQ(g.oriMetaData.representation, c.rep);
  }
  // Relative Euler angle from a start turned 10 degrees about Z.
  TargetPoseGen g;
  g.kinPoseStartTarget.ori = rot(10, Eigen::Vector3d::UnitZ());
  g.relative = true;
  GeoDiag diag;
  ASSERT_EQ(g.generateTargetPose(target({{20, 19, 0}}), diag), 0u);
  EXPECT_NEAR(g.kinPoseTarget.ori.angularDistance(rot(30, Eigen::Vector3d::UnitZ())), 0.0, 1e-9);
  EXPECT_TRUE(g.oriAxis[2]);
}

TEST_F(TargetPoseTest, RefusedPairsNameTheirMeaning) {
  struct Case {
    const char* name;
    TargetKinPose t;
    std::uint32_t detail;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"X twice", target({{1, 0, 0}, {2, 0, 0}}), 0x0C550230u, "Invalid meaning: X"},
      {"axis twice", target({{1, 7, 0}, {2, 7, 0}}), 0x0C550231u, "Invalid meaning: AX5"},
      {"Euler twice", target({{1, 20, 0}, {2, 20, 0}}), 0x0C550232u, "Invalid meaning: EUL2_ZYZ_I"},
      {"two representations", target({{1, 19, 0}, {2, 23, 0}}), 0x0C550233u, "Invalid meaning: EUL2_XYZ_E"},
      {"ZYX refused", target({{1, 25, 0}}), 0x0C550234u, "Invalid meaning: EUL1_ZYX_E"},
      {"quaternion refused", target({{1, 31, 0}}), 0x0C550234u, "Invalid meaning: QX"},
      {"axis-angle refused", target({{1, 38, 0}}), 0x0C550234u, "Invalid meaning: AAA"},
      {"unknown", target({{1, 60, 0}}), 0x0C550234u, "Invalid meaning: Unknown meaning"},
      {"second direction", target({{1, 19, 4}, {2, 20, 5}}), 0x0C55023Bu, "Invalid meaning: EUL2_ZYZ_I"},
      {"not a number", target({{nan, 1, 0}}), 0x0C550230u, "Invalid meaning: Y"},
      {"infinite axis", target({{std::numeric_limits<double>::infinity(), 3, 0}}), 0x0C550231u,
       "Invalid meaning: AX1"},
  };
  for (const auto& c : cases) {
    TargetPoseGen g;
    g.mainDiag = 0x090F2099u;
    GeoDiag diag;
    EXPECT_EQ(g.generateTargetPose(c.t, diag), 0xF0000004u) << c.name;
    EXPECT_EQ(diag.mainCode, 0x090F2099u) << c.name;
    EXPECT_EQ(diag.detailCode, c.detail) << c.name;
    EXPECT_EQ(diag.text, c.text) << c.name;
  }
  // More pairs than a target holds are refused and never read.
  TargetKinPose many = target({{1, 0, 0}});
  many.count = 26;
  TargetPoseGen g;
  GeoDiag diag;
  EXPECT_EQ(g.generateTargetPose(many, diag), 0xF0000004u);
  EXPECT_FALSE(g.pos[0].programmed);
}

TEST_F(TargetPoseTest, MeaningsAgainstTheCapabilities) {
  struct Case {
    const char* name;
    TargetKinPose t;
    cmd::CoordSys cos;
    cmd::PosCap pos;
    cmd::OriCap ori;
    cmd::AxisInfo axis0;
    bool allowInv;
    JobResult result;
    std::uint32_t detail;
    const char* text;
  };
  using cmd::AxisInfo;
  using cmd::CoordSys;
  using cmd::OriCap;
  using cmd::PosCap;
  const Case cases[] = {
      {"XY kinematics with Z", target({{5, 2, 0}}), CoordSys::PCS, PosCap::POS_XY, OriCap::NO_ORI,
       AxisInfo::NOT_ASSIGNED, false, 0xF0000004u, 0x0C550238u, "Position axis: Z"},
      {"Z of 0 allowed", target({{0, 2, 0}}), CoordSys::PCS, PosCap::POS_XY, OriCap::NO_ORI, AxisInfo::NOT_ASSIGNED,
       true, 0u, 0u, ""},
      {"Z of 0 not allowed", target({{0, 2, 0}}), CoordSys::PCS, PosCap::POS_XY, OriCap::NO_ORI,
       AxisInfo::NOT_ASSIGNED, false, 0xF0000004u, 0x0C550238u, "Position axis: Z"},
      {"ACS with X", target({{1, 0, 0}}), CoordSys::ACS, PosCap::POS_3D, OriCap::ORI_3D, AxisInfo::LIN_AXIS, false,
       0xF0000004u, 0x0C550236u, "Position Axis: X"},
      {"ACS axis assigned", target({{1, 3, 0}}), CoordSys::ACS, PosCap::POS_3D, OriCap::ORI_3D, AxisInfo::LIN_AXIS,
       false, 0u, 0u, ""},
      {"ACS axis not assigned", target({{1, 3, 0}}), CoordSys::ACS, PosCap::POS_3D, OriCap::ORI_3D,
       AxisInfo::NOT_ASSIGNED, false, 0xF0000004u, 0x0C550235u, "Additional axis: AX1"},
      {"ACS Euler", target({{1, 19, 0}}), CoordSys::ACS, PosCap::POS_3D, OriCap::ORI_3D, AxisInfo::LIN_AXIS, false,
       0xF0000004u, 0x0C550237u, "Orientation: EUL1_ZYZ_I"},
      {"axis of the transformation", target({{1, 3, 0}}), CoordSys::PCS, PosCap::POS_3D, OriCap::ORI_3D,
       AxisInfo::TRAFO_MEMBER, false, 0xF0000004u, 0x0C550239u, "Additional axis: AX1, Variant: TRAFO_MEMBER"},
      {"rotation about Z on 1D Z", target({{30, 19, 0}}), CoordSys::PCS, PosCap::POS_3D, OriCap::ORI_1D_Z,
       AxisInfo::NOT_ASSIGNED, false, 0u, 0u, ""},
      {"rotation about X on 1D Z", target({{30, 22, 0}}), CoordSys::PCS, PosCap::POS_3D, OriCap::ORI_1D_Z,
       AxisInfo::NOT_ASSIGNED, false, 0xF0000004u, 0x0C55023Au, "Orientation around X"},
      {"no orientation", target({{30, 24, 0}}), CoordSys::PCS, PosCap::POS_3D, OriCap::NO_ORI,
       AxisInfo::NOT_ASSIGNED, false, 0xF0000004u, 0x0C55023Au, "Orientation around Z"},
  };
  for (const auto& c : cases) {
    TargetPoseGen g;
    g.targetCOS = c.cos;
    g.poseInfo.posCap = c.pos;
    g.poseInfo.oriCap = c.ori;
    g.poseInfo.axisInfo[0] = c.axis0;
    g.allowInvMeaning = c.allowInv;
    GeoDiag diag;
    ASSERT_EQ(g.generateTargetPose(c.t, diag), 0u) << c.name;
    EXPECT_EQ(g.checkInvalidMeanings(diag), c.result) << c.name;
    EXPECT_EQ(diag.detailCode, c.detail) << c.name;
    EXPECT_EQ(diag.text, c.text) << c.name;
  }
}

}  // namespace
