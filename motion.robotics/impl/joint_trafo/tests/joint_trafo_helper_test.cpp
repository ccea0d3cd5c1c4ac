/*
 * Checks the plane geometry helpers: where a circle meets the x axis, where two circles meet, and
 * which way three points turn. The helpers are called directly with literal coordinates and no
 * set-up. They answer true or false and hand the points back through output arguments. Where a
 * refusal must leave those outputs alone, they are filled with markers (-99 or 7) first and
 * compared exactly afterwards.
 */
#include "motion/robotics/joint_trafo/joint_trafo_helper.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <optional>

#include "testing/fp_guard.h"

namespace motion::robotics::joint_trafo {
namespace {

class JointTrafoHelperTest : public testing_support::FpCleanTest {};

struct XAxisCase {
  Eigen::Vector2d center;
  double radius;
  double tol;
  bool meets;
  double x1;
  double x2;
};

TEST_F(JointTrafoHelperTest, CircleMeetsXAxis) {
  // The points are centre x plus and minus sqrt(r^2 - y^2), the larger first: for y = 0.5 and r =
  // 1 that is 0.866 and -0.866. The third and fourth rows miss the axis by 1e-7: a tolerance of
  // 1e-6 takes this as touching and gives the centre's x twice, a tolerance of 0 refuses it.
  XAxisCase const cases[] = {
      {{0.0, 0.5}, 1.0, 0.0, true, 0.8660254037844386, -0.8660254037844386},
      {{2.0, 1.0}, 1.0, 0.0, true, 2.0, 2.0},
      {{2.0, 1.0000001}, 1.0, 1e-6, true, 2.0, 2.0},
      {{2.0, 1.0000001}, 1.0, 0.0, false, 0.0, 0.0},
      {{0.0, -3.0}, 1.0, 1e-6, false, 0.0, 0.0},
  };
  for (auto const& c : cases) {
    double x1 = -99.0;
    double x2 = -99.0;
    bool const meets = JointTrafoHelper::intersectionCircleXAxis(c.center, c.radius, x1, x2, c.tol);
    EXPECT_EQ(meets, c.meets) << c.center.transpose();
    if (c.meets) {
      EXPECT_NEAR(x1, c.x1, 1e-9);
      EXPECT_NEAR(x2, c.x2, 1e-9);
    } else {
      EXPECT_EQ(x1, -99.0);
      EXPECT_EQ(x2, -99.0);
    }
  }
  // Absent outputs are not written.
  EXPECT_TRUE(JointTrafoHelper::intersectionCircleXAxis({0.0, 0.0}, 1.0, std::nullopt, std::nullopt, 0.0));
}

TEST_F(JointTrafoHelperTest, TwoCirclesLeftPointFirst) {
  Eigen::Vector2d p1;
  Eigen::Vector2d p2;
  // The first point lies left of the direction from the first centre to the second, so it is the
  // upper one here.
  ASSERT_TRUE(JointTrafoHelper::intersectionCircleCircle({0, 0}, 1.0, {1, 0}, 1.0, p1, p2, 1e-9, false));
  EXPECT_NEAR(p1.x(), 0.5, 1e-12);
  EXPECT_NEAR(p1.y(), 0.8660254037844386, 1e-12);
  EXPECT_NEAR(p2.x(), 0.5, 1e-12);
  EXPECT_NEAR(p2.y(), -0.8660254037844386, 1e-12);
  // Swapping the circles reverses that direction, and the same two points come back in the
  // opposite order. Callers that choose a solution by its position depend on this.
  ASSERT_TRUE(JointTrafoHelper::intersectionCircleCircle({1, 0}, 1.0, {0, 0}, 1.0, p1, p2, 1e-9, false));
  EXPECT_NEAR(p1.y(), -0.8660254037844386, 1e-12);
  EXPECT_NEAR(p2.y(), 0.8660254037844386, 1e-12);
}

TEST_F(JointTrafoHelperTest, TwoCirclesTouchingAndApart) {
  Eigen::Vector2d p1(7, 7);
  Eigen::Vector2d p2(7, 7);
  // Circles that touch give the same point twice when the last argument is false.
  ASSERT_TRUE(JointTrafoHelper::intersectionCircleCircle({0, 0}, 1.0, {2, 0}, 1.0, p1, p2, 1e-9, false));
  EXPECT_NEAR((p1 - Eigen::Vector2d(1, 0)).norm(), 0.0, 1e-12);
  EXPECT_NEAR((p2 - Eigen::Vector2d(1, 0)).norm(), 0.0, 1e-12);

  p1 = p2 = Eigen::Vector2d(7, 7);
  // The same touching circles are refused once the last argument is true.
  EXPECT_FALSE(JointTrafoHelper::intersectionCircleCircle({0, 0}, 1.0, {2, 0}, 1.0, p1, p2, 1e-9, true));
  // The next three are too far apart (3 against a radius sum of 2), identical, and concentric with
  // different radii.
  EXPECT_FALSE(JointTrafoHelper::intersectionCircleCircle({0, 0}, 1.0, {3, 0}, 1.0, p1, p2, 1e-9, false));
  EXPECT_FALSE(JointTrafoHelper::intersectionCircleCircle({1, 1}, 1.0, {1, 1}, 1.0, p1, p2, 1e-9, false));
  EXPECT_FALSE(JointTrafoHelper::intersectionCircleCircle({1, 1}, 2.0, {1, 1}, 5.0, p1, p2, 1e-9, false));
  // Centres exactly tol apart are not coincident.
  ASSERT_TRUE(JointTrafoHelper::intersectionCircleCircle({0, 0}, 1.0, {0.5, 0}, 1.0, p1, p2, 0.5, false));
  // The centres are 0.5 apart, so the points lie at x = 0.25 and y = +/-sqrt(1 - 0.0625).
  EXPECT_NEAR((p1 - Eigen::Vector2d(0.25, std::sqrt(0.9375))).norm(), 0.0, 1e-12);
  EXPECT_NEAR((p2 - Eigen::Vector2d(0.25, -std::sqrt(0.9375))).norm(), 0.0, 1e-12);
  p1 = p2 = Eigen::Vector2d(7, 7);
  // Coincident centres with a zero tolerance: no division by zero.
  EXPECT_FALSE(JointTrafoHelper::intersectionCircleCircle({1, 1}, 1.0, {1, 1}, 1.0, p1, p2, 0.0, false));
  EXPECT_EQ(p1, Eigen::Vector2d(7, 7));
  EXPECT_EQ(p2, Eigen::Vector2d(7, 7));
}

// A circle with a value that is not a number meets nothing: the helpers
// answer false, write no output and raise no flag (a square root of NaN
// would hand the caller a point that is not a number as a solution).
TEST_F(JointTrafoHelperTest, ACircleThatIsNotANumberMeetsNothing) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    char const* what;
    Eigen::Vector2d c1;
    double r1;
    Eigen::Vector2d c2;
    double r2;
  };
  Case const cases[] = {
      {"radius", {0.0, 0.5}, nan, {1.0, 0.0}, 1.0},
      {"centre", {0.0, nan}, 1.0, {1.0, 0.0}, 1.0},
      {"other radius", {0.0, 0.5}, 1.0, {1.0, 0.0}, nan},
  };
  for (auto const& c : cases) {
    double x1 = -99.0;
    double x2 = -99.0;
    Eigen::Vector2d p1(7, 7);
    Eigen::Vector2d p2(7, 7);
    // The third row spoils only the second circle. Its first circle is valid and does meet the
    // axis, so the single-circle check would rightly answer true and is skipped.
    if (!std::isfinite(c.r1) || !std::isfinite(c.c1.y())) {
      EXPECT_FALSE(JointTrafoHelper::intersectionCircleXAxis(c.c1, c.r1, x1, x2, 1e-9)) << c.what;
    }
    EXPECT_FALSE(JointTrafoHelper::intersectionCircleCircle(c.c1, c.r1, c.c2, c.r2, p1, p2, 1e-9, false)) << c.what;
    EXPECT_EQ(x1, -99.0) << c.what;
    EXPECT_EQ(x2, -99.0) << c.what;
    EXPECT_EQ(p1, Eigen::Vector2d(7, 7)) << c.what;
    EXPECT_EQ(p2, Eigen::Vector2d(7, 7)) << c.what;
  }
}

TEST_F(JointTrafoHelperTest, TurnDirection) {
  // The expected values equal twice the signed area of the triangle: positive for a left turn,
  // negative for a right turn, zero for points on one line.
  EXPECT_DOUBLE_EQ(JointTrafoHelper::orientationIndicatorCCW({0, 0}, {1, 0}, {1, 1}), 1.0);
  EXPECT_DOUBLE_EQ(JointTrafoHelper::orientationIndicatorCCW({0, 0}, {1, 0}, {1, -1}), -1.0);
  EXPECT_DOUBLE_EQ(JointTrafoHelper::orientationIndicatorCCW({0, 0}, {1, 0}, {2, 0}), 0.0);
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
