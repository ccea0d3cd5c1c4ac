#include "../src/linkage_geometry.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "testing/fp_guard.h"

namespace motion::robotics::joint_trafo {
namespace {

constexpr double TOL = 1e-6;
constexpr double NEAR = 1e-12;
double const SQRT_HALF = std::sqrt(0.5);
double const NAN_MARKER = std::numeric_limits<double>::quiet_NaN();

class LinkageGeometryTest : public testing_support::FpCleanTest {
 protected:
  // Checked after every computation, so a flag points at its case.
  static void expectNoFpFlag(char const* what) {
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << what;
  }
};

TEST_F(LinkageGeometryTest, RotationsTurnTheBaseVectors) {
  Eigen::Quaterniond const qz = linkage::rotationZ(0.5 * M_PI);
  expectNoFpFlag("rotationZ");
  EXPECT_NEAR(qz.w(), SQRT_HALF, NEAR);
  EXPECT_EQ(qz.x(), 0.0);
  EXPECT_EQ(qz.y(), 0.0);
  EXPECT_NEAR(qz.z(), SQRT_HALF, NEAR);
  EXPECT_NEAR((qz * Eigen::Vector3d::UnitX() - Eigen::Vector3d::UnitY()).norm(), 0.0, NEAR);

  Eigen::Quaterniond const qy = linkage::rotation(Eigen::Vector3d::UnitY(), 0.5 * M_PI);
  expectNoFpFlag("rotation about y");
  EXPECT_NEAR((qy * Eigen::Vector3d::UnitZ() - Eigen::Vector3d::UnitX()).norm(), 0.0, NEAR);
  EXPECT_NEAR(qy.norm(), 1.0, NEAR);

  // About Z both forms are the same rotation.
  for (double rad : {-2.5, -0.3, 0.0, 1.0, M_PI}) {
    Eigen::Quaterniond const a = linkage::rotation(Eigen::Vector3d::UnitZ(), rad);
    Eigen::Quaterniond const b = linkage::rotationZ(rad);
    expectNoFpFlag("rotation about z");
    EXPECT_NEAR(a.angularDistance(b), 0.0, 1e-9) << rad;
    EXPECT_NEAR(b.toRotationMatrix()(1, 0), std::sin(rad), NEAR) << rad;
  }
}

TEST_F(LinkageGeometryTest, SignedAngleFromFirstToSecond) {
  struct Case {
    Eigen::Vector2d u;
    Eigen::Vector2d v;
    double rad;
  };
  Case const cases[] = {
      {{1, 0}, {0, 1}, 0.5 * M_PI},   {{1, 0}, {0, -1}, -0.5 * M_PI}, {{1, 0}, {-1, 0}, M_PI},
      {{2, 0}, {5, 5}, 0.25 * M_PI},  {{0, 3}, {0, 0.5}, 0.0},        {{1, 1}, {-1, 0}, 0.75 * M_PI},
      {{-1, 0}, {0, -7}, 0.5 * M_PI},
  };
  for (Case const& c : cases) {
    double const rad = linkage::signedAngle(c.u, c.v);
    expectNoFpFlag("signedAngle");
    EXPECT_NEAR(rad, c.rad, NEAR) << c.u.transpose() << " -> " << c.v.transpose();
  }
}

TEST_F(LinkageGeometryTest, OnlyClearOppositeTurnsContradict) {
  struct Case {
    double x;
    double y;
    bool same;
  };
  Case const cases[] = {
      {1.0, 2.0, true},        {-1.0, -2.0, true},      {1.0, -2.0, false}, {-1.0, 2.0, false},
      {0.5 * TOL, -1.0, true}, {1.0, -0.5 * TOL, true}, {0.0, 0.0, true},   {2 * TOL, -2 * TOL, false},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(linkage::sameTurn(c.x, c.y, TOL), c.same) << c.x << " " << c.y;
    EXPECT_EQ(linkage::sameTurn(c.y, c.x, TOL), c.same) << c.y << " " << c.x;
  }
  expectNoFpFlag("sameTurn");
}

TEST_F(LinkageGeometryTest, ClampUnitWithinToleranceOnly) {
  struct Case {
    double in;
    bool ok;
    double out;
  };
  Case const cases[] = {
      {0.25, true, 0.25},
      {1.0, true, 1.0},
      {-1.0, true, -1.0},
      {1.0 + 0.5 * TOL, true, 1.0},
      {-1.0 - 0.5 * TOL, true, -1.0},
      {1.0 + 2 * TOL, false, 1.0 + 2 * TOL},
      {-1.5, false, -1.5},
  };
  for (Case const& c : cases) {
    double v = c.in;
    EXPECT_EQ(linkage::clampUnit(v, TOL), c.ok) << c.in;
    EXPECT_EQ(v, c.out) << c.in;
  }
  double v = NAN_MARKER;
  EXPECT_FALSE(linkage::clampUnit(v, TOL));
  EXPECT_TRUE(std::isnan(v));
  expectNoFpFlag("clampUnit");
}

TEST_F(LinkageGeometryTest, DeltaArmPointsInTheTurnedArmPlane) {
  struct Case {
    double phiDeg;
    double thetaDeg;
    Eigen::Vector3d shoulder;
    Eigen::Vector3d elbow;
  };
  // Reduced radius 150, upper arm 350.
  Case const cases[] = {
      {0.0, 0.0, {150, 0, 0}, {500, 0, 0}},
      {0.0, 90.0, {150, 0, 0}, {150, 0, -350}},
      {180.0, 0.0, {-150, 0, 0}, {-500, 0, 0}},
      {90.0, -90.0, {0, 150, 0}, {0, 150, 350}},
      {0.0, 30.0, {150, 0, 0}, {150 + 350 * std::sqrt(0.75), 0, -175}},
  };
  for (Case const& c : cases) {
    Eigen::Vector3d s;
    Eigen::Vector3d e;
    linkage::deltaArm(150.0, 350.0, c.phiDeg * DEG_TO_RAD, c.thetaDeg * DEG_TO_RAD, s, e);
    expectNoFpFlag("deltaArm");
    EXPECT_NEAR((s - c.shoulder).norm(), 0.0, 1e-9) << c.phiDeg << " " << c.thetaDeg;
    EXPECT_NEAR((e - c.elbow).norm(), 0.0, 1e-9) << c.phiDeg << " " << c.thetaDeg;
    EXPECT_NEAR((e - s).norm(), 350.0, 1e-9);
  }
}

TEST_F(LinkageGeometryTest, DeltaLowerArmAgainstTheSwingIsRefused) {
  // Arm along +x, upper arm horizontal: the elbow moves down (-z) as theta grows.
  Eigen::Vector3d const elbow(500, 0, 0);
  struct Case {
    Eigen::Vector3d flange;
    bool along;
  };
  Case const cases[] = {
      {{500, 0, -800}, true},        // straight down
      {{500, 0, 800}, false},        // straight up
      {{1300, 0, 0}, true},          // square to the swing
      {{1300, 0, 0.5 * TOL}, true},  // just against, within tol
      {{1300, 0, 2 * TOL}, false},   // against beyond tol
      {{500, 800, 0}, true},         // sideways
  };
  for (Case const& c : cases) {
    EXPECT_EQ(linkage::deltaLowerArmAlongSwing(c.flange, elbow, 0.0, 0.0, TOL), c.along) << c.flange.transpose();
    expectNoFpFlag("deltaLowerArmAlongSwing");
  }
  // Arm plane turned by 90 degrees, upper arm straight down: the elbow moves inwards (-y).
  Eigen::Vector3d const down(0, 150, -350);
  EXPECT_TRUE(linkage::deltaLowerArmAlongSwing({0, -500, -350}, down, 0.5 * M_PI, 0.5 * M_PI, TOL));
  EXPECT_FALSE(linkage::deltaLowerArmAlongSwing({0, 800, -350}, down, 0.5 * M_PI, 0.5 * M_PI, TOL));
  expectNoFpFlag("deltaLowerArmAlongSwing turned");
}

TEST_F(LinkageGeometryTest, DeltaArmAngleReachesTheTarget) {
  // Upper arm 1 from the shoulder at the origin; the target lies at
  // lower-arm distance from the elbow the angle gives.
  struct Case {
    double u;
    double z;
    double lowerArmSq;
    double thetaDeg;
  };
  Case const cases[] = {
      {1.0, -1.0, 1.0, 0.0},        // horizontal arm, lower arm down
      {0.0, -2.0, 1.0, 90.0},       // fully stretched down
      {1.0, 1.0, 1.0, -90.0},       // arm up: the raw angle 270 wraps
      {1.0, 0.0, -0.5 * TOL, 0.0},  // rounding below 0 counts as a lower arm of 0
      {2.0, 0.0, 1.0, 0.0},         // stretched outwards
  };
  for (Case const& c : cases) {
    double theta = -999.0;
    ASSERT_TRUE(linkage::deltaArmAngle(c.u, c.z, 1.0, c.lowerArmSq, TOL, theta)) << c.u << " " << c.z;
    expectNoFpFlag("deltaArmAngle");
    EXPECT_NEAR(theta, c.thetaDeg, 1e-4) << c.u << " " << c.z;
    double const t = theta * DEG_TO_RAD;
    double const du = c.u - std::cos(t);
    double const dz = c.z + std::sin(t);
    EXPECT_NEAR(du * du + dz * dz, std::max(c.lowerArmSq, 0.0), 1e-6) << c.u << " " << c.z;
  }
  // Round trip over the arm's range: elbow from the angle, target from the elbow.
  for (int step = -17; step <= 17; ++step) {
    double const deg = 10.0 * step;
    double const t = deg * DEG_TO_RAD;
    double const eu = 200.0 + 350.0 * std::cos(t);
    double const ez = -350.0 * std::sin(t);
    // Lower arm 600 at 80 degrees below the swing direction keeps the branch.
    double const beta = t + 80.0 * DEG_TO_RAD;
    double const u = eu + 600.0 * std::cos(beta);
    double const z = ez - 600.0 * std::sin(beta);
    double theta = -999.0;
    ASSERT_TRUE(linkage::deltaArmAngle(u - 200.0, z, 350.0, 600.0 * 600.0, TOL, theta)) << deg;
    expectNoFpFlag("deltaArmAngle round trip");
    EXPECT_NEAR(theta, deg, 1e-7) << deg;
  }
}

TEST_F(LinkageGeometryTest, DeltaArmAngleRefusalsLeaveTheAngle) {
  struct Case {
    double u;
    double z;
    double lowerArmSq;
  };
  Case const cases[] = {
      {0.0, 0.0, 1.0},        // on the shoulder axis
      {0.5 * TOL, 0.0, 1.0},  // within tol of it
      {5.0, 0.0, 1.0},        // too far
      {0.1, 0.0, 4.0},        // too close for the lower arm
      {1.0, -1.0, -2 * TOL},  // lower arm out of the plane beyond tol
      {1.0, -1.0, -1.0},
  };
  for (Case const& c : cases) {
    double theta = -999.0;
    EXPECT_FALSE(linkage::deltaArmAngle(c.u, c.z, 1.0, c.lowerArmSq, TOL, theta)) << c.u << " " << c.z;
    expectNoFpFlag("deltaArmAngle refused");
    EXPECT_EQ(theta, -999.0);
  }
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
