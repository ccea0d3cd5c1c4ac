// Affine coordinate transformation of kinematic poses.

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "fe_guard.h"
#include "motion/core/geo/affine_coord_trafo.h"

namespace motion::core::geo {
namespace {

using cmd::KinCapabilitiesT;
using cmd::KinPose;
using cmd::OriCap;
using cmd::PosCap;
using motion::kinematics::test::FeGuardTest;

// Given as numbers, so a changed value of a result code makes these tests fail.
constexpr std::uint32_t OK = 0x00170000u;
constexpr std::uint32_t REFUSED = 0xF0170010u;

Eigen::Quaterniond rotZ(double deg) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(deg * M_PI / 180.0, Eigen::Vector3d::UnitZ()));
}
Eigen::Quaterniond rotY(double deg) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(deg * M_PI / 180.0, Eigen::Vector3d::UnitY()));
}

bool near(Eigen::Vector3d const& a, Eigen::Vector3d const& b, double tol = 1e-12) { return (a - b).norm() < tol; }

// A quaternion and its negative describe the same rotation, so a match with either sign counts.
bool sameRotation(Eigen::Quaterniond const& a, Eigen::Quaterniond const& b, double tol = 1e-12) {
  return (a.coeffs() - b.coeffs()).norm() < tol || (a.coeffs() + b.coeffs()).norm() < tol;
}

// Orientation and additional axes keep their defaults, which the tests below take as no rotation
// and zero.
KinPose poseAt(double x, double y, double z) {
  KinPose p;
  p.pos = Eigen::Vector3d(x, y, z);
  return p;
}

// Gives each test its own new object, checked for null and deleted by the unique_ptr. The base
// SetUp runs first.
class AffineCoordTrafoTest : public FeGuardTest {
 protected:
  void SetUp() override {
    FeGuardTest::SetUp();
    sut.reset(getAffineCoordTrafoObject());
    ASSERT_NE(sut, nullptr);
  }
  std::unique_ptr<AffineCoordTrafo> sut;
  double zeroOffsets[16] = {};
};

// Runs without init, so it pins the state a new object starts in: no rotation, no translation and
// no offsets.
TEST_F(AffineCoordTrafoTest, NewObjectMapsEveryPoseToItself) {
  KinPose in = poseAt(1, -2, 3);
  in.ori = rotY(20);
  in.addAxes[3] = 7;
  KinPose out;
  EXPECT_EQ(sut->bwdTrafo(in, out), OK);
  EXPECT_TRUE(near(out.pos, in.pos));
  EXPECT_TRUE(sameRotation(out.ori, in.ori));
  EXPECT_EQ(out.addAxes[3], 7);
  EXPECT_EQ(sut->fwdTrafo(in, out), OK);
  EXPECT_TRUE(near(out.pos, in.pos));
}

// Direction 0: backward maps (1, 0, 0) to (1, 1, 0), forward maps it back;
// direction 1 exchanges the two.
class AffineDirectionTest : public AffineCoordTrafoTest, public ::testing::WithParamInterface<TrafoDirection> {};

TEST_P(AffineDirectionTest, TranslationAndQuarterTurnPerDirection) {
  // Backward rotates first and then translates: (1, 0, 0) turns to (0, 1, 0) and moves to (1, 1,
  // 0). In the opposite order the result would be (0, 2, 0).
  ASSERT_EQ(sut->init({1, 0, 0}, rotZ(90), zeroOffsets, GetParam()), OK);
  bool const asGiven = GetParam() == TRAFO_DIRECTION_AS_GIVEN;
  KinPose out;
  if (asGiven) {
    (void)sut->bwdTrafo(poseAt(1, 0, 0), out);
  } else {
    (void)sut->fwdTrafo(poseAt(1, 0, 0), out);
  }
  EXPECT_TRUE(near(out.pos, {1, 1, 0})) << out.pos.transpose();
  if (asGiven) {
    (void)sut->fwdTrafo(poseAt(1, 1, 0), out);
  } else {
    (void)sut->bwdTrafo(poseAt(1, 1, 0), out);
  }
  EXPECT_TRUE(near(out.pos, {1, 0, 0})) << out.pos.transpose();
}

INSTANTIATE_TEST_SUITE_P(Directions, AffineDirectionTest,
                         ::testing::Values(TRAFO_DIRECTION_AS_GIVEN, TRAFO_DIRECTION_INVERSE));

TEST_F(AffineCoordTrafoTest, InverseDirectionExchangesForwardAndBackward) {
  double offsets[16] = {5};
  std::unique_ptr<AffineCoordTrafo> inv(getAffineCoordTrafoObject());
  // The axis is normalised because AngleAxisd expects a unit vector.
  Eigen::Quaterniond const q(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, -2, 0.5).normalized()));
  ASSERT_EQ(sut->init({0.3, -1, 2}, q, offsets, TRAFO_DIRECTION_AS_GIVEN), OK);
  ASSERT_EQ(inv->init({0.3, -1, 2}, q, offsets, TRAFO_DIRECTION_INVERSE), OK);
  KinPose in = poseAt(4, 5, -6);
  in.ori = rotY(33);
  in.addAxes[0] = 1;
  KinPose a;
  KinPose b;
  (void)sut->bwdTrafo(in, a);
  (void)inv->fwdTrafo(in, b);
  EXPECT_TRUE(near(a.pos, b.pos));
  EXPECT_TRUE(sameRotation(a.ori, b.ori));
  EXPECT_EQ(a.addAxes[0], b.addAxes[0]);
  // The axis value 1 plus the offset 5. The check fixes the sign, which the comparison of a and b
  // alone would leave open.
  EXPECT_EQ(a.addAxes[0], 6);
  // In place and back again.
  KinPose round = in;
  (void)sut->bwdTrafo(round, round);
  (void)sut->fwdTrafo(round, round);
  // Input and output were the same object in both calls, so this fails if a coordinate is
  // overwritten while it is still needed.
  EXPECT_TRUE(near(round.pos, in.pos));
  EXPECT_TRUE(sameRotation(round.ori, in.ori));
  EXPECT_EQ(round.addAxes[0], 1);
}

TEST_F(AffineCoordTrafoTest, OffsetsAreAddedBackwardAndSubtractedForward) {
  double offsets[16] = {5};
  ASSERT_EQ(sut->init({0, 0, 0}, Eigen::Quaterniond::Identity(), offsets, TRAFO_DIRECTION_AS_GIVEN), OK);
  KinPose out;
  (void)sut->bwdTrafo(KinPose{}, out);
  EXPECT_EQ(out.addAxes[0], 5);
  (void)sut->fwdTrafo(KinPose{}, out);
  EXPECT_EQ(out.addAxes[0], -5);
  // A second init on the same object replaces the direction too, so backward now subtracts: 0 - 5
  // = -5.
  ASSERT_EQ(sut->init({0, 0, 0}, Eigen::Quaterniond::Identity(), offsets, TRAFO_DIRECTION_INVERSE), OK);
  (void)sut->bwdTrafo(KinPose{}, out);
  EXPECT_EQ(out.addAxes[0], -5);
}

TEST_F(AffineCoordTrafoTest, UnnormalisedQuaternionIsStoredNormalised) {
  // Normalised, (2, 0, 0, 0) is no rotation and the pose keeps its orientation. Used as given, it
  // would double the length of the result, which sameRotation rejects because it compares
  // coefficients.
  ASSERT_EQ(sut->init({0, 0, 0}, Eigen::Quaterniond(2, 0, 0, 0), zeroOffsets, TRAFO_DIRECTION_AS_GIVEN), OK);
  KinPose in;
  in.ori = rotZ(10);
  KinPose out;
  (void)sut->bwdTrafo(in, out);
  EXPECT_TRUE(sameRotation(out.ori, in.ori));
}

TEST_F(AffineCoordTrafoTest, ZeroQuaternionOrNonFiniteInputIsRefusedAndKeepsTransformation) {
  // A valid transformation comes first, so that the checks after the refused calls can tell
  // whether it survived: the origin must still map to (1, 0, 0).
  ASSERT_EQ(sut->init({1, 0, 0}, Eigen::Quaterniond::Identity(), zeroOffsets, TRAFO_DIRECTION_AS_GIVEN), OK);
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double badOffsets[16] = {};
  // One infinite entry among otherwise zero offsets has to be enough for a refusal.
  badOffsets[7] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(sut->init({0, 0, 0}, Eigen::Quaterniond(0, 0, 0, 0), zeroOffsets, TRAFO_DIRECTION_AS_GIVEN), REFUSED);
  EXPECT_EQ(sut->init({nan, 0, 0}, Eigen::Quaterniond::Identity(), zeroOffsets, TRAFO_DIRECTION_AS_GIVEN), REFUSED);
  EXPECT_EQ(sut->init({0, 0, 0}, Eigen::Quaterniond(nan, 0, 0, 0), zeroOffsets, TRAFO_DIRECTION_AS_GIVEN), REFUSED);
  EXPECT_EQ(sut->init({0, 0, 0}, Eigen::Quaterniond::Identity(), badOffsets, TRAFO_DIRECTION_AS_GIVEN), REFUSED);
  EXPECT_EQ(sut->init({0, 0, 0}, Eigen::Quaterniond::Identity(), nullptr, TRAFO_DIRECTION_AS_GIVEN), REFUSED);
  // This overload also carries an orientation capability. If the refused call stored NO_ORI, later
  // calls would skip the rotation.
  EXPECT_EQ(sut->init({0, 0, 0}, Eigen::Quaterniond(0, 0, 0, 0), zeroOffsets, OriCap::NO_ORI, TRAFO_DIRECTION_AS_GIVEN),
            REFUSED);
  KinPose out;
  (void)sut->bwdTrafo(KinPose{}, out);
  EXPECT_TRUE(near(out.pos, {1, 0, 0}));
  // Taken as given, the zero quaternion would turn every orientation into zero.
  EXPECT_NEAR(out.ori.norm(), 1.0, 1e-12);
  (void)sut->fwdTrafo(KinPose{}, out);
  EXPECT_NEAR(out.ori.norm(), 1.0, 1e-12);
  // The orientation capability stayed, so the full path is still taken.
  (void)sut->bwdTrafoCapability(KinPose{}, out, KinCapabilitiesT{PosCap::POS_3D, OriCap::ORI_3D});
  EXPECT_TRUE(near(out.pos, {1, 0, 0}));
}

TEST_F(AffineCoordTrafoTest, CapabilityVariantsTreatMissingCoordinateDifferently) {
  ASSERT_EQ(sut->init({1, 2, 3}, Eigen::Quaterniond::Identity(), zeroOffsets, TRAFO_DIRECTION_AS_GIVEN), OK);
  // Z is missing from these capabilities. Backward yields 1 + 1 = 2, 1 + 2 = 3 and NaN for z,
  // whereas forward yields 1 - 1 = 0, 1 - 2 = -1 and passes the 9 through unchanged.
  KinCapabilitiesT const caps{PosCap::POS_XY, OriCap::NO_ORI};
  KinPose out;
  (void)sut->bwdTrafoCapability(poseAt(1, 1, 9), out, caps);
  EXPECT_EQ(out.pos.x(), 2);
  EXPECT_EQ(out.pos.y(), 3);
  EXPECT_TRUE(std::isnan(out.pos.z()));
  (void)sut->fwdTrafoCapability(poseAt(1, 1, 9), out, caps);
  EXPECT_EQ(out.pos.x(), 0);
  EXPECT_EQ(out.pos.y(), -1);
  EXPECT_EQ(out.pos.z(), 9);
}

// The first member is the capability handed to init, the next two describe the kinematics, and the
// flags are the expected effect on position and orientation.
struct RotCase {
  OriCap own;
  PosCap posCap;
  OriCap kinOri;
  bool rotatesPos;
  bool rotatesOri;
};

class AffineRotCapabilityTest : public AffineCoordTrafoTest, public ::testing::WithParamInterface<RotCase> {};

TEST_P(AffineRotCapabilityTest, RotationActsByCapabilities) {
  RotCase const& c = GetParam();
  // The turn has to fit the capability under test. A quarter turn about Y or Z takes x from 1 to
  // 0, so an applied rotation shows clearly in the position.
  Eigen::Quaterniond const q = c.own == OriCap::ORI_1D_Y ? rotY(90) : rotZ(90);
  ASSERT_EQ(sut->init({0, 0, 0}, q, zeroOffsets, c.own, TRAFO_DIRECTION_AS_GIVEN), OK);
  KinCapabilitiesT const caps{c.posCap, c.kinOri};
  // The two queries and the transformation itself are checked against the same flags, so they
  // cannot drift apart unnoticed.
  EXPECT_EQ(sut->applyRotToPos(caps), c.rotatesPos);
  EXPECT_EQ(sut->applyRotToOri(caps), c.rotatesOri);
  KinPose out;
  (void)sut->bwdTrafoCapability(poseAt(1, 0, 0), out, caps);
  bool const moved = std::isfinite(out.pos.x()) && std::fabs(out.pos.x() - 1.0) > 1e-9;
  EXPECT_EQ(moved, c.rotatesPos);
  bool const turned = !sameRotation(out.ori, Eigen::Quaterniond::Identity());
  EXPECT_EQ(turned, c.rotatesOri);
}

// A turn about Z stays within the XY plane and is applied there, while one about Y would leave it
// and is not. Orientation turns only if the kinematics can follow: a Z turn has no effect on a
// kinematics with ORI_1D_Y. NO_ORI at init switches off both effects, even for a full 3D
// kinematics.
INSTANTIATE_TEST_SUITE_P(
    Capabilities, AffineRotCapabilityTest,
    ::testing::Values(RotCase{OriCap::ORI_1D_Z, PosCap::POS_XY, OriCap::NO_ORI, true, false},
                      RotCase{OriCap::ORI_1D_Y, PosCap::POS_XY, OriCap::NO_ORI, false, false},
                      RotCase{OriCap::ORI_1D_Z, PosCap::POS_XY, OriCap::ORI_1D_Z, true, true},
                      RotCase{OriCap::ORI_1D_Z, PosCap::POS_XY, OriCap::ORI_1D_Y, true, false},
                      RotCase{OriCap::NO_ORI, PosCap::POS_3D, OriCap::ORI_3D, false, false},
                      RotCase{OriCap::ORI_3D, PosCap::POS_3D, OriCap::ORI_3D, true, true}));

TEST_F(AffineCoordTrafoTest, NoOrientationCapabilityAppliesOnlyTranslationAndOffsets) {
  double offsets[16] = {0, 2};
  ASSERT_EQ(sut->init({1, 1, 1}, rotZ(90), offsets, OriCap::NO_ORI, TRAFO_DIRECTION_AS_GIVEN), OK);
  KinPose in = poseAt(1, 0, 0);
  KinPose out;
  (void)sut->bwdTrafoCapability(in, out, KinCapabilitiesT{PosCap::POS_3D, OriCap::ORI_3D});
  // Translation alone gives (1, 0, 0) + (1, 1, 1) = (2, 1, 1); with the quarter turn applied it
  // would be (1, 2, 1).
  EXPECT_TRUE(near(out.pos, {2, 1, 1}));
  EXPECT_TRUE(sameRotation(out.ori, Eigen::Quaterniond::Identity()));
  EXPECT_EQ(out.addAxes[1], 2);
  (void)sut->fwdTrafoCapability(out, out, KinCapabilitiesT{PosCap::POS_3D, OriCap::ORI_3D});
  // Forward ran in place on the backward result, so position and axis return to their initial
  // values, the axis by 2 - 2 = 0.
  EXPECT_TRUE(near(out.pos, {1, 0, 0}));
  EXPECT_EQ(out.addAxes[1], 0);
}

}  // namespace
}  // namespace motion::core::geo
