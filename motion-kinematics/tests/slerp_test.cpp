// Slerp orientation interpolation with the orientation modes.

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "fe_guard.h"
#include "motion/core/orientation/slerp_interpolation.h"

namespace motion::core::orientation {
namespace {

using motion::kinematics::test::FeGuardTest;

constexpr std::uint32_t OK = 0x00170000u;
constexpr std::uint32_t OUTSIDE = 0x00170001u;
constexpr double DEG = M_PI / 180.0;

Eigen::Quaterniond rot(double deg, Eigen::Vector3d const& axis) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(deg * DEG, axis.normalized()));
}

bool sameRotation(Eigen::Quaterniond const& a, Eigen::Quaterniond const& b, double tol = 1e-12) {
  return (a.coeffs() - b.coeffs()).norm() < tol || (a.coeffs() + b.coeffs()).norm() < tol;
}

class SlerpTest : public FeGuardTest {
 protected:
  void SetUp() override {
    FeGuardTest::SetUp();
    sut.reset(getSlerpInterpolationObject());
    ASSERT_NE(sut, nullptr);
  }
  std::unique_ptr<SlerpInterpolation> sut;
};

TEST_F(SlerpTest, NewObjectHasIdentityAndZeroAngle) {
  EXPECT_EQ(sut->getDeltaAngle(), 0.0);
  EXPECT_TRUE(sameRotation(sut->getOriStart(), Eigen::Quaterniond::Identity()));
  EXPECT_TRUE(sameRotation(sut->getOriEnd(), Eigen::Quaterniond::Identity()));
}

TEST_F(SlerpTest, EqualStartAndEndGiveStartForEveryPhiAndZeroDerivative) {
  Eigen::Quaterniond const q = rot(33, {1, 2, 3});
  sut->setOriStart(q);
  sut->setOriEnd(q);
  EXPECT_EQ(sut->getDeltaAngle(), 0.0);
  for (double phi : {-10.0, 0.0, 50.0, 400.0}) {
    Eigen::Quaterniond out[4];
    EXPECT_EQ(sut->interpolateWithDeriv(phi, 1, out), OK);
    EXPECT_TRUE(sameRotation(out[0], q));
    EXPECT_EQ(out[1].coeffs().squaredNorm(), 0.0);
  }
}

struct InterpolateCase {
  double phi;
  double expectedDeg;  // rotation about +Z
  std::uint32_t result;
};

class SlerpQuarterTurnTest : public SlerpTest, public ::testing::WithParamInterface<InterpolateCase> {};

TEST_P(SlerpQuarterTurnTest, QuarterTurnAboutZInterpolatesAndFlagsExtrapolation) {
  sut->setOriEnd(rot(90, Eigen::Vector3d::UnitZ()));
  EXPECT_NEAR(sut->getDeltaAngle(), 90.0, 1e-12);
  Eigen::Quaterniond q;
  EXPECT_EQ(sut->interpolate(GetParam().phi, q), GetParam().result);
  EXPECT_TRUE(sameRotation(q, rot(GetParam().expectedDeg, Eigen::Vector3d::UnitZ())));
}

INSTANTIATE_TEST_SUITE_P(Phi, SlerpQuarterTurnTest,
                         ::testing::Values(InterpolateCase{0, 0, OK}, InterpolateCase{45, 45, OK},
                                           InterpolateCase{90, 90, OK}, InterpolateCase{100, 100, OUTSIDE},
                                           InterpolateCase{-1, -1, OUTSIDE}));

struct ModeCase {
  double endDeg;
  Eigen::Vector3d endAxis;
  cmd::OriMode mode;
  double expectedDelta;
  double expectedAxisZ;
};

class SlerpModeTest : public SlerpTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SlerpModeTest, OrientationModeChoosesSenseAboutCoordinateAxis) {
  ModeCase const& c = GetParam();
  sut->setOriEnd(rot(c.endDeg, c.endAxis));
  sut->setOriMode(c.mode);
  EXPECT_NEAR(sut->getDeltaAngle(), c.expectedDelta, 1e-9);
  Eigen::Quaterniond out[4];
  (void)sut->interpolateWithDeriv(0, 1, out);
  EXPECT_NEAR(out[1].z(), c.expectedAxisZ * DEG, 1e-15);
  Eigen::Quaterniond end;
  EXPECT_EQ(sut->interpolate(c.expectedDelta, end), OK);
  EXPECT_TRUE(sameRotation(end, rot(c.endDeg, c.endAxis), 1e-9));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SlerpModeTest,
    ::testing::Values(ModeCase{90, Eigen::Vector3d::UnitZ(), 0, 90, 1}, ModeCase{90, Eigen::Vector3d::UnitZ(), 1, 90, 1},
                      ModeCase{90, Eigen::Vector3d::UnitZ(), 2, 270, -1},
                      ModeCase{90, -Eigen::Vector3d::UnitZ(), 1, 270, 1},
                      ModeCase{90, -Eigen::Vector3d::UnitZ(), 2, 90, -1}));

TEST_F(SlerpTest, NegativeModeOnQuarterTurnRotatesMinusNinetyAtNinety) {
  sut->setOriEnd(rot(90, Eigen::Vector3d::UnitZ()));
  sut->setOriMode(2);
  Eigen::Quaterniond q;
  EXPECT_EQ(sut->interpolate(90, q), OK);
  EXPECT_TRUE(sameRotation(q, rot(-90, Eigen::Vector3d::UnitZ())));
}

TEST_F(SlerpTest, ModeIsIgnoredForAxisThatIsNoCoordinateAxis) {
  sut->setOriEnd(rot(90, {1, 1, 0}));
  sut->setOriMode(2);
  EXPECT_NEAR(sut->getDeltaAngle(), 90.0, 1e-9);
}

TEST_F(SlerpTest, HalfTurnKeepsAngleOfPi) {
  sut->setOriEnd(Eigen::Quaterniond(0, 0, 0, 1));
  EXPECT_NEAR(sut->getDeltaAngle(), 180.0, 1e-12);
  Eigen::Quaterniond q;
  EXPECT_EQ(sut->interpolate(90, q), OK);
  EXPECT_TRUE(sameRotation(q, rot(90, Eigen::Vector3d::UnitZ())));
}

TEST_F(SlerpTest, ShiftEndBeyondHalfTurnFlagsAndShiftStartShortensSpan) {
  sut->setOriEnd(rot(90, Eigen::Vector3d::UnitZ()));
  EXPECT_EQ(sut->shiftOriEnd(100), OUTSIDE);
  EXPECT_TRUE(sameRotation(sut->getOriEnd(), rot(190, Eigen::Vector3d::UnitZ())));

  sut->setOriEnd(rot(90, Eigen::Vector3d::UnitZ()));
  EXPECT_EQ(sut->shiftOriStart(30), OK);
  EXPECT_NEAR(sut->getDeltaAngle(), 60.0, 1e-9);
  EXPECT_TRUE(sameRotation(sut->getOriStart(), rot(30, Eigen::Vector3d::UnitZ())));
}

// A shift that is not a number moves the span nowhere known: both shifts
// report it as outside, without a floating-point flag.
TEST_F(SlerpTest, ShiftThatIsNotANumberIsOutside) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    char const* name;
    JntTrafoResult (SlerpInterpolation::*shift)(double);
  };
  Case const cases[] = {{"start", &SlerpInterpolation::shiftOriStart}, {"end", &SlerpInterpolation::shiftOriEnd}};
  for (Case const& c : cases) {
    sut->setOriStart(Eigen::Quaterniond::Identity());
    sut->setOriEnd(rot(90, Eigen::Vector3d::UnitZ()));
    EXPECT_EQ(((*sut).*c.shift)(nan), OUTSIDE) << c.name;
  }
}

// A path parameter that is not a number is no point of the span.
TEST_F(SlerpTest, InterpolateAtNotANumberIsOutside) {
  sut->setOriEnd(rot(90, Eigen::Vector3d::UnitZ()));
  Eigen::Quaterniond q;
  EXPECT_EQ(sut->interpolate(std::numeric_limits<double>::quiet_NaN(), q), OUTSIDE);
}

TEST_F(SlerpTest, ShiftOnLongWayReportsSuccess) {
  sut->setOriEnd(rot(90, Eigen::Vector3d::UnitZ()));
  sut->setOriMode(2);
  EXPECT_EQ(sut->shiftOriEnd(10), OK);
}

TEST_F(SlerpTest, DerivativeOrderLimitsWrittenEntries) {
  sut->setOriEnd(rot(90, Eigen::Vector3d::UnitZ()));
  Eigen::Quaterniond const marker(7, 7, 7, 7);
  Eigen::Quaterniond out[4] = {marker, marker, marker, marker};
  EXPECT_EQ(sut->interpolateWithDeriv(10, 0, out), OK);
  EXPECT_EQ(out[1].coeffs(), marker.coeffs());
  EXPECT_EQ(out[2].coeffs(), marker.coeffs());
  EXPECT_EQ(sut->interpolateWithDeriv(10, 3, out), OK);
  EXPECT_EQ(out[1].w(), 0.0);
  EXPECT_EQ(out[2].coeffs().squaredNorm(), 0.0);
  EXPECT_EQ(out[3].coeffs().squaredNorm(), 0.0);
}

TEST_F(SlerpTest, RateVectorIsLocalAxisExpressedInParentFrame) {
  Eigen::Quaterniond const start = rot(90, Eigen::Vector3d::UnitX());
  sut->setOriStart(start);
  sut->setOriEnd(start * rot(40, Eigen::Vector3d::UnitZ()));
  Eigen::Quaterniond out[4];
  (void)sut->interpolateWithDeriv(0, 1, out);
  EXPECT_NEAR(out[1].x(), 0.0, 1e-15);
  EXPECT_NEAR(out[1].y(), -DEG, 1e-15);
  EXPECT_NEAR(out[1].z(), 0.0, 1e-15);
}

// The first derivative equals the finite difference of the interpolated
// orientation (angular velocity in the parent frame per degree).
TEST_F(SlerpTest, DerivativeMatchesFiniteDifference) {
  sut->setOriStart(rot(20, {0, 1, 1}));
  sut->setOriEnd(rot(-70, {1, -2, 0.5}));
  double const h = 1e-4;
  for (double phi : {0.0, 10.0, 30.0}) {
    Eigen::Quaterniond out[4];
    Eigen::Quaterniond qp;
    Eigen::Quaterniond qm;
    (void)sut->interpolateWithDeriv(phi, 1, out);
    (void)sut->interpolate(phi + h, qp);
    (void)sut->interpolate(phi - h, qm);
    Eigen::AngleAxisd const d(qp * qm.conjugate());
    Eigen::Vector3d const omega = d.axis() * d.angle() / (2 * h);
    EXPECT_NEAR((omega - out[1].vec()).norm(), 0.0, 1e-9);
  }
}

// A start that is not a number gives no rotation of its own: the angle is
// the NaN the formula gives (a marker), not a rotation of 0.
TEST(SlerpNaNTest, StartThatIsNotANumberGivesNaNAngle) {
  std::unique_ptr<SlerpInterpolation> sut(getSlerpInterpolationObject());
  ASSERT_NE(sut, nullptr);
  double const nan = std::numeric_limits<double>::quiet_NaN();
  sut->setOriStart(Eigen::Quaterniond(nan, nan, nan, nan));
  sut->setOriEnd(rot(90, Eigen::Vector3d::UnitZ()));
  EXPECT_TRUE(std::isnan(sut->getDeltaAngle()));
  Eigen::Quaterniond q;
  (void)sut->interpolate(0.0, q);
  EXPECT_TRUE(std::isnan(q.w()));
}

TEST_F(SlerpTest, NotANumberPhiIsReportedOutsideInterval) {
  sut->setOriEnd(rot(90, Eigen::Vector3d::UnitZ()));
  Eigen::Quaterniond q;
  EXPECT_EQ(sut->interpolate(std::numeric_limits<double>::quiet_NaN(), q), OUTSIDE);
}

}  // namespace
}  // namespace motion::core::orientation
