// Pose mathematics: construction, norms, distances and tolerant equality.

#include <cmath>

#include <gtest/gtest.h>

#include "fe_guard.h"
#include "motion/core/geo/kin_basic_types_helper.h"

namespace motion::core::geo {
namespace {

using cmd::AxisInfo;
using cmd::KinPose;
using cmd::KinPoseInfo;
using cmd::OriCap;
using cmd::PosCap;
using motion::kinematics::test::FeGuardTest;

// Tests free functions on poses and pose derivatives, with no state kept between calls. A
// KinPoseInfo tells them which position coordinates, rotations and additional axes take part, and
// a factor weighs angles in degrees against lengths. Orientations are unit quaternions where q and
// -q are normally equal, while derivatives use a quaternion with w equal to 0. Comparisons take a
// tolerance, and a zero or negative one selects a built-in rule.
constexpr double EPS = 2.220446049250313e-16;

class PoseMathTest : public FeGuardTest {};

TEST_F(PoseMathTest, PoseFromVectorFillsPresentCoordinates) {
  cmd::PoseT p = poseFromVector({});
  EXPECT_EQ(p.pos, Eigen::Vector3d::Zero());
  EXPECT_EQ(p.ori.w(), 1.0);
  p = poseFromVector({1, 2});
  EXPECT_EQ(p.pos, Eigen::Vector3d(1, 2, 0));
}

TEST_F(PoseMathTest, PoseFromVectorWithQuaternionNeedsExactlyFourValues) {
  // Three or five values are not an error: the orientation is ignored and stays the identity,
  // while the position is still used.
  EXPECT_EQ(poseFromVector({1}, std::vector<double>{0, 0, 1}).ori.w(), 1.0);
  EXPECT_EQ(poseFromVector({1}, std::vector<double>{0, 0, 1, 0, 0}).ori.w(), 1.0);
  // The values are ordered w, x, y, z, so the last one lands in z.
  cmd::PoseT const p = poseFromVector({1}, std::vector<double>{0, 0, 0, 1});
  EXPECT_EQ(p.ori.w(), 0.0);
  EXPECT_EQ(p.ori.z(), 1.0);
}

TEST_F(PoseMathTest, PoseFromVectorWithEulerNeedsSixValues) {
  EXPECT_EQ(poseFromVector({1, 2, 3, 10, 20}, orientation::EulerConvention::ZYX_E).ori.w(), 1.0);
  // Angles are in degrees and the first of them turns about Z: 90 gives z = sin(45 degrees) =
  // 0.7071.
  cmd::PoseT const p = poseFromVector({1, 2, 3, 90, 0, 0}, orientation::EulerConvention::ZYX_E);
  EXPECT_NEAR(p.ori.z(), std::sqrt(0.5), 1e-15);
}

TEST_F(PoseMathTest, PosNormUsesOnlyCoordinatesOfCapability) {
  // The 100 in Y is left out, which leaves sqrt(9 + 16) = 5.
  EXPECT_EQ(posNorm({3, 100, 4}, PosCap::POS_ZX), 5.0);
  EXPECT_EQ(posNorm({3, 100, 4}, PosCap::NO_POS), 0.0);
}

TEST_F(PoseMathTest, DistanceOfQuarterTurnWeightedByFactor) {
  KinPose a;
  KinPose b;
  b.ori = Eigen::Quaterniond(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()));
  KinPoseInfo info;
  info.oriCap = OriCap::ORI_3D;
  info.posCap = PosCap::POS_3D;
  // A quarter turn counts as 90 degrees, and the factor 0.5 makes it 45.
  EXPECT_NEAR(kinPoseDistance(a, b, info, 0.5), 45.0, 1e-12);
  // The negated quaternion is the same orientation, so the distance must be 0 and not a full turn.
  b.ori.coeffs() = -a.ori.coeffs();
  EXPECT_NEAR(kinPoseDistance(a, b, info, 0.5), 0.0, 1e-12);
}

TEST_F(PoseMathTest, NormIsSquareRootOfScalarProductWithAxisWeights) {
  KinPose d;
  d.pos = {1, 2, 3};
  d.ori = Eigen::Quaterniond(0, 0.01, -0.02, 0.03);
  d.addAxes[0] = 4;   // linear
  d.addAxes[1] = 10;  // rotational
  d.addAxes[2] = 99;  // not an additional axis
  KinPoseInfo info;
  info.posCap = PosCap::POS_3D;
  info.oriCap = OriCap::ORI_3D;
  info.axisInfo[0] = AxisInfo::LIN_AXIS;
  info.axisInfo[1] = AxisInfo::ROT_AXIS;
  info.axisInfo[2] = AxisInfo::TRAFO_MEMBER;
  double const f = 0.1;
  // The rotation part is converted from radians to degrees before weighting: 0.0374 becomes 2.144,
  // then 0.2144.
  double const o = d.ori.vec().norm() * 57.29577951308232 * f;
  // 14 is 1 + 4 + 9 from the position, 16 the linear axis squared, and 1 the rotational axis, (10
  // * 0.1) squared. The 99 is absent because its axis belongs to the transformation.
  double const expected = std::sqrt(14.0 + o * o + 16.0 + 1.0);
  EXPECT_NEAR(kinPoseDerivNorm(d, info, f), expected, 1e-12);
  EXPECT_NEAR(std::sqrt(scalarProdKinPoseDerivs(d, d, info, f)), expected, 1e-12);
}

TEST_F(PoseMathTest, DerivativeArithmeticKeepsWZero) {
  KinPose d;
  // w is deliberately not 0: scaling must give 0 rather than 2, and the sum must drop it too.
  d.ori = Eigen::Quaterniond(1, 1, 2, 3);
  d.addAxes[5] = 2;
  KinPose const s = scalarVectorProdKinPoseDeriv(d, 2.0);
  EXPECT_EQ(s.ori.w(), 0.0);
  EXPECT_EQ(s.ori.z(), 6.0);
  EXPECT_EQ(s.addAxes[5], 4.0);
  KinPose const sum = addKinPoseDerivs(d, s);
  EXPECT_EQ(sum.ori.w(), 0.0);
  EXPECT_EQ(sum.ori.x(), 3.0);
}

TEST_F(PoseMathTest, OrientationEqualityTreatsNegativeAsSame) {
  Eigen::Quaterniond const q(Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 1, 0).normalized()));
  Eigen::Quaterniond const neg(-q.w(), -q.x(), -q.y(), -q.z());
  EXPECT_TRUE(cmpOriEql(q, neg, 1e-10, false));
  // The last argument asks for the sign to match as well, so the negated quaternion now differs.
  EXPECT_FALSE(cmpOriEql(q, neg, 1e-10, true));
  EXPECT_TRUE(compareOrientationEqual(q, neg, 0.0));
}

struct AddAxesCase {
  double b0;
  double tol;
  bool equal;
};

class AddAxesEqlTest : public FeGuardTest, public ::testing::WithParamInterface<AddAxesCase> {};

TEST_P(AddAxesEqlTest, ComparesWithToleranceOrRounding) {
  double a[16] = {1.0};
  double b[16] = {GetParam().b0};
  EXPECT_EQ(cmpAddAxesEql(a, b, GetParam().tol), GetParam().equal);
}

// A negative tolerance allows for rounding only: 1.0 + EPS is the next double after 1.0 and
// passes, 1.0 + 1e-12 is thousands of such steps away and does not.
INSTANTIATE_TEST_SUITE_P(Cases, AddAxesEqlTest,
                         ::testing::Values(AddAxesCase{1.0, -1.0, true}, AddAxesCase{1.0 + EPS, -1.0, true},
                                           AddAxesCase{1.0 + 1e-12, -1.0, false},
                                           AddAxesCase{1.0 + 1e-12, 1e-9, true}));

TEST_F(PoseMathTest, DefaultTolerancesReplaceZero) {
  KinPose a;
  KinPose b;
  b.pos.x() = 5e-11;
  b.addAxes[3] = 5e-11;
  // Zero does not mean an exact comparison here. It selects defaults that accept 5e-11 and, for
  // the position, refuse 2e-10.
  EXPECT_TRUE(compareKinPoseEqual(a, b, 0, 0, 0));
  b.pos.x() = 2e-10;
  EXPECT_FALSE(compareKinPoseEqual(a, b, 0, 0, 0));
  EXPECT_TRUE(comparePositionTEqual({0, 0, 0}, {5e-11, 0, 0}, 0));
}

TEST_F(PoseMathTest, CheckOriTestsUnitLengthOrPureDerivative) {
  EXPECT_EQ(checkOri(Eigen::Quaterniond(1.00000000001, 0, 0, 0), false), 0x00170000u);
  EXPECT_EQ(checkOri(Eigen::Quaterniond(1.1, 0, 0, 0), false), 0xF0170020u);
  // For a derivative the rule is w equal to 0, not unit length, and breaking it has its own code.
  EXPECT_EQ(checkOri(Eigen::Quaterniond(0.1, 0.1, 0, 0), true), 0xF0170030u);
  EXPECT_EQ(checkOri(Eigen::Quaterniond(0.0, 0.1, 0, 0), true), 0x00170000u);
}

TEST_F(PoseMathTest, CheckOriCapSelectsIndices) {
  // Index 2 stands for Z, so a rotation about Z is found there and not under index 0.
  EXPECT_TRUE(checkOriCap(OriCap::ORI_1D_Z, 2));
  EXPECT_FALSE(checkOriCap(OriCap::ORI_1D_Z, 0));
  for (unsigned char i = 0; i < 3; ++i) {
    EXPECT_FALSE(checkOriCap(OriCap::NO_ORI, i));
    EXPECT_FALSE(checkOriCap(OriCap::ORI_2A, i));
    EXPECT_TRUE(checkOriCap(OriCap::ORI_3D, i));
  }
  // A full orientation takes part under every index; a single rotation only under its own.
  for (unsigned char i : {3, 7, 255}) {
    EXPECT_TRUE(checkOriCap(OriCap::ORI_3D, i)) << int(i);
    EXPECT_TRUE(checkOriCap(OriCap::ORI_2D, i)) << int(i);
    EXPECT_FALSE(checkOriCap(OriCap::ORI_1D_Z, i)) << int(i);
    EXPECT_FALSE(checkOriCap(OriCap::ORI_1D_X, i)) << int(i);
  }
  EXPECT_TRUE(isAddAxis(AxisInfo::LIN_AXIS));
  EXPECT_TRUE(isAddAxis(AxisInfo::ROT_AXIS));
  EXPECT_FALSE(isAddAxis(AxisInfo::TRAFO_MEMBER));
}

TEST_F(PoseMathTest, KinPoseInfoEqualityComparesAllFields) {
  KinPoseInfo a;
  KinPoseInfo b;
  EXPECT_TRUE(compareKinPoseInfoEqual(a, b));
  // Changing the last entry shows that the comparison runs to the end of the axis array.
  b.axisInfo[15] = AxisInfo::ROT_AXIS;
  EXPECT_FALSE(compareKinPoseInfoEqual(a, b));
}

}  // namespace
}  // namespace motion::core::geo
