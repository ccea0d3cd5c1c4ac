// Cumulative B-spline orientation curve: boundary conditions, validation and
// derivatives against finite differences.

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "fe_guard.h"
#include "motion/core/orientation/cumulative_bspline_interpolation.h"

namespace motion::core::orientation {
namespace {

using motion::kinematics::test::FeGuardTest;
using Cond = OrientationCurveBoundCond;

// Checks one curve object per test: conditions() turns a Boundary into six boundary conditions,
// prepare() builds the curve from them, and getOri(), getOriDeriv() and getWayMax() read it back.
// Start and end values are compared with the Boundary, and inner positions with finite differences
// formed by angularStep(). Derivatives travel as quaternions whose vector part holds the value.
// The fixture also fails a test if the code raised an invalid, divide-by-zero or overflow flag. A
// curve must be prepared before its values mean anything; without that it yields the identity.
constexpr std::uint32_t OK = 0x00170000u;
// One code covers the refusals tested here: wrong count, misplaced condition, bad path length,
// non-finite value and derivative order 4.
constexpr std::uint32_t REFUSED = 0xF0170010u;

// The axis may have any length except zero, since it is normalized here; {1, 2, 3} is fine.
Eigen::Quaterniond rot(double rad, Eigen::Vector3d const& axis) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(rad, axis.normalized()));
}

// Eigen's constructor takes w first, so this is a pure quaternion with (x, y, z) as its vector
// part.
Eigen::Quaterniond vec(double x, double y, double z) { return Eigen::Quaterniond(0, x, y, z); }

bool sameRotation(Eigen::Quaterniond const& a, Eigen::Quaterniond const& b, double tol) {
  // q and -q describe the same rotation, so a match with either sign counts.
  return (a.coeffs() - b.coeffs()).norm() < tol || (a.coeffs() + b.coeffs()).norm() < tol;
}

// Parent-frame angular velocity between two nearby orientations.
Eigen::Vector3d angularStep(Eigen::Quaterniond const& from, Eigen::Quaterniond const& to) {
  // Multiplying the inverse on the right leaves the difference in the parent frame. The conjugate
  // equals the inverse only for unit quaternions, so both inputs must have unit length.
  Eigen::Quaterniond d = to * from.conjugate();
  // With w negative the angle would come out above 180 degrees; flipping the sign picks the
  // shorter turn.
  if (d.w() < 0) {
    d.coeffs() = -d.coeffs();
  }
  double const n = d.vec().norm();
  // Equal orientations would otherwise give 0/0 below, which yields NaN and raises the invalid
  // flag that the fixture checks.
  if (n == 0.0) {
    return Eigen::Vector3d::Zero();
  }
  // Unit axis times full angle. For a quarter turn n and w are both 0.7071, atan2 gives pi/4 and
  // the result has length pi/2. The caller divides by the step to get a velocity.
  return d.vec() / n * (2.0 * std::atan2(n, d.w()));
}

// Orientation, first and second derivative at the start (qs, ws, as) and at the end (qe, we, ae).
// way is both the position of the end conditions and the path length given to prepare().
struct Boundary {
  Eigen::Quaterniond qs;
  Eigen::Vector3d ws;
  Eigen::Vector3d as;
  Eigen::Quaterniond qe;
  Eigen::Vector3d we;
  Eigen::Vector3d ae;
  double way;
};

std::vector<Cond> conditions(Boundary const& b) {
  // Tests change entries by index, so this order matters: 0 to 2 are orientation, first and second
  // derivative at the start, 3 to 5 the same at the end.
  return {Cond{0.0, Cond::ORIENTATION, b.qs},
          Cond{0.0, Cond::FIRST_DERIVATIVE, vec(b.ws.x(), b.ws.y(), b.ws.z())},
          Cond{0.0, Cond::SECOND_DERIVATIVE, vec(b.as.x(), b.as.y(), b.as.z())},
          Cond{b.way, Cond::ORIENTATION, b.qe},
          Cond{b.way, Cond::FIRST_DERIVATIVE, vec(b.we.x(), b.we.y(), b.we.z())},
          Cond{b.way, Cond::SECOND_DERIVATIVE, vec(b.ae.x(), b.ae.y(), b.ae.z())}};
}

Boundary sampleBoundary() {
  // Start and end differ in each of the three quantities, so a mix-up of the two ends shows in the
  // results.
  return Boundary{rot(0.4, {1, 2, 3}), {0.02, -0.01, 0.03}, {0.001, 0.002, -0.0005},
                  rot(-0.9, {0, 1, -1}), {-0.01, 0.015, 0.0}, {0.0, -0.001, 0.002}, 40.0};
}

class BSplineTest : public FeGuardTest {
 protected:
  void SetUp() override {
    // The flags are cleared before the object is created, so an exception raised during creation
    // counts as well.
    FeGuardTest::SetUp();
    sut.reset(getCumulativeBSplineOrientationInterpolationObject());
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests may use sut
    // without a null check.
    ASSERT_NE(sut, nullptr);
  }
  std::unique_ptr<CumulativeBSplineInterpolation> sut;
};

TEST_F(BSplineTest, PreparedCurveMeetsAllSixBoundaryConditions) {
  Boundary const b = sampleBoundary();
  ASSERT_EQ(sut->prepare(conditions(b), b.way), OK);
  Eigen::Quaterniond q;
  EXPECT_EQ(sut->getOri(0.0, q), OK);
  // Compared component by component with no tolerance, so even a flipped sign of the start
  // quaternion would fail.
  EXPECT_EQ(q.coeffs(), b.qs.coeffs());  // exactly
  cmd::OriAndOriDerivs out;
  ASSERT_EQ(sut->getOriDeriv(0.0, static_cast<math::DerivOrder>(2), out), OK);
  ASSERT_TRUE(out.oriD1.has_value());
  ASSERT_TRUE(out.oriD2.has_value());
  // Only orders up to the requested one are filled; order 2 leaves the third derivative empty.
  EXPECT_FALSE(out.oriD3.has_value());
  EXPECT_NEAR((out.oriD1->vec() - b.ws).norm(), 0.0, 1e-14);
  EXPECT_NEAR((out.oriD2->vec() - b.as).norm(), 0.0, 1e-14);
  EXPECT_EQ(out.oriD1->w(), 0.0);

  ASSERT_EQ(sut->getOriDeriv(b.way, static_cast<math::DerivOrder>(2), out), OK);
  // Unlike the start, the end orientation is met within rounding and may come back with the
  // opposite sign.
  EXPECT_TRUE(sameRotation(out.ori, b.qe, 1e-12));
  EXPECT_NEAR((out.oriD1->vec() - b.we).norm(), 0.0, 1e-13);
  EXPECT_NEAR((out.oriD2->vec() - b.ae).norm(), 0.0, 1e-13);
  double w = 0;
  EXPECT_EQ(sut->getWayMax(w), OK);
  EXPECT_EQ(w, b.way);
}

TEST_F(BSplineTest, ConditionsInAnyOrderAreAccepted) {
  Boundary const b = sampleBoundary();
  std::vector<Cond> c = conditions(b);
  // Here the end's first derivative comes first. Taking conditions by index would use it as the
  // start orientation, so they have to be told apart by position and type.
  std::vector<Cond> const shuffled{c[4], c[2], c[0], c[5], c[3], c[1]};
  ASSERT_EQ(sut->prepare(shuffled, b.way), OK);
  Eigen::Quaterniond q;
  (void)sut->getOri(0.0, q);
  EXPECT_EQ(q.coeffs(), b.qs.coeffs());
}

TEST_F(BSplineTest, WrongNumberOfConditionsIsRefusedAndKeepsCurve) {
  Boundary const b = sampleBoundary();
  ASSERT_EQ(sut->prepare(conditions(b), b.way), OK);
  std::vector<Cond> five = conditions(b);
  five.pop_back();
  std::vector<Cond> seven = conditions(b);
  seven.push_back(seven.front());
  // The refused calls pass 10.0 while the valid curve has 40.0, so getWayMax() would reveal a
  // length that was overwritten before the check.
  EXPECT_EQ(sut->prepare(five, 10.0), REFUSED);
  EXPECT_EQ(sut->prepare(seven, 10.0), REFUSED);
  double w = 0;
  (void)sut->getWayMax(w);
  EXPECT_EQ(w, b.way);
}

struct PositionCase {
  double startPos;
  std::uint32_t result;
};

class BSplineStartPositionTest : public BSplineTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(BSplineStartPositionTest, StartPositionToleranceIsOneE10) {
  Boundary const b = sampleBoundary();
  std::vector<Cond> c = conditions(b);
  // Just the start orientation is moved; the two start derivatives stay at 0.0. A position 5e-11
  // away lies within 1e-10 and passes, 2e-10 does not.
  c[0].s = GetParam().startPos;
  EXPECT_EQ(sut->prepare(c, b.way), GetParam().result);
}

// NaN needs its own case because comparisons such as "difference > tolerance" are false for it and
// would let it through.
INSTANTIATE_TEST_SUITE_P(Positions, BSplineStartPositionTest,
                         ::testing::Values(PositionCase{5e-11, OK}, PositionCase{-5e-11, OK},
                                           PositionCase{2e-10, REFUSED},
                                           PositionCase{std::numeric_limits<double>::quiet_NaN(), REFUSED}));

TEST_F(BSplineTest, NonPositiveOrNotANumberWayIsRefused) {
  Boundary b = sampleBoundary();
  for (double way : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    b.way = way;
    std::vector<Cond> c = conditions(b);
    for (auto& x : c) {
      // Zero positions keep NaN and infinity out of the conditions, so they arrive through the way
      // argument alone. For way 0.0 the positions even match both path ends, and a position check
      // by itself would not refuse the call.
      x.s = 0.0;
    }
    EXPECT_EQ(sut->prepare(c, way), REFUSED);
  }
}

TEST_F(BSplineTest, NonFiniteConditionValueIsRefused) {
  Boundary b = sampleBoundary();
  b.as.y() = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(sut->prepare(conditions(b), b.way), REFUSED);
  std::vector<Cond> c = conditions(sampleBoundary());
  // Index 3 is the end orientation, where w is part of the value and must be finite, unlike the w
  // of a derivative.
  c[3].value.w() = std::numeric_limits<double>::infinity();
  EXPECT_EQ(sut->prepare(c, sampleBoundary().way), REFUSED);
}

// The w of a derivative condition is not read, whatever it holds.
TEST_F(BSplineTest, WOfDerivativeConditionsIsIgnored) {
  Boundary const b = sampleBoundary();
  std::vector<Cond> c = conditions(b);
  // If this w entered the arithmetic, NaN would spread into the derivatives compared below.
  c[1].value.w() = std::numeric_limits<double>::quiet_NaN();
  c[2].value.w() = 3.0;
  c[4].value.w() = -std::numeric_limits<double>::infinity();
  ASSERT_EQ(sut->prepare(c, b.way), OK);
  cmd::OriAndOriDerivs out;
  ASSERT_EQ(sut->getOriDeriv(0.0, math::DERIV_2, out), OK);
  EXPECT_NEAR((out.oriD1->vec() - b.ws).norm(), 0.0, 1e-12);
  EXPECT_NEAR((out.oriD2->vec() - b.as).norm(), 0.0, 1e-12);
  ASSERT_EQ(sut->getOriDeriv(b.way, math::DERIV_2, out), OK);
  EXPECT_NEAR((out.oriD1->vec() - b.we).norm(), 0.0, 1e-12);
}

TEST_F(BSplineTest, DerivativeOrdersBelowOneClearFlagsAndFourIsRefused) {
  Boundary const b = sampleBoundary();
  ASSERT_EQ(sut->prepare(conditions(b), b.way), OK);
  cmd::OriAndOriDerivs out;
  // Set beforehand so that the next call has to clear it; an empty field at the start would prove
  // nothing.
  out.oriD1 = vec(1, 1, 1);
  EXPECT_EQ(sut->getOriDeriv(1.0, static_cast<math::DerivOrder>(0), out), OK);
  EXPECT_FALSE(out.oriD1.has_value());
  EXPECT_FALSE(out.oriD2.has_value());
  EXPECT_FALSE(out.oriD3.has_value());
  out.oriD1 = vec(1, 1, 1);
  EXPECT_EQ(sut->getOriDeriv(1.0, static_cast<math::DerivOrder>(4), out), REFUSED);
  // A refused order leaves the output as it was, including the value set just before.
  EXPECT_TRUE(out.oriD1.has_value());
  // Order -1 asks for no derivative either: the orientation alone.
  Eigen::Quaterniond q;
  ASSERT_EQ(sut->getOri(1.0, q), OK);
  EXPECT_EQ(sut->getOriDeriv(1.0, static_cast<math::DerivOrder>(-1), out), OK);
  EXPECT_FALSE(out.oriD1.has_value());
  EXPECT_EQ(out.ori.coeffs(), q.coeffs());
}

TEST_F(BSplineTest, RestingCurveStaysConstant) {
  Eigen::Quaterniond const q = rot(1.2, {3, -1, 2});
  Boundary const b{q, Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), q, Eigen::Vector3d::Zero(),
                   Eigen::Vector3d::Zero(), 5.0};
  ASSERT_EQ(sut->prepare(conditions(b), b.way), OK);
  for (double s : {0.0, 1.0, 2.5, 4.0, 5.0}) {
    cmd::OriAndOriDerivs out;
    ASSERT_EQ(sut->getOriDeriv(s, static_cast<math::DerivOrder>(3), out), OK);
    EXPECT_TRUE(sameRotation(out.ori, q, 1e-14));
    // Exactly zero, with no tolerance: equal end orientations must yield no rotation at all, and
    // without a division by a zero angle, which would raise a flag.
    EXPECT_EQ(out.oriD1->vec().norm(), 0.0);
    EXPECT_EQ(out.oriD2->vec().norm(), 0.0);
    EXPECT_EQ(out.oriD3->vec().norm(), 0.0);
  }
}

TEST_F(BSplineTest, PositionsOutsidePathExtrapolate) {
  Boundary const b = sampleBoundary();
  ASSERT_EQ(sut->prepare(conditions(b), b.way), OK);
  Eigen::Quaterniond q;
  // Positions before the start and past the end are accepted. The value there is not fixed by this
  // test, just its unit length.
  EXPECT_EQ(sut->getOri(-3.0, q), OK);
  EXPECT_NEAR(q.norm(), 1.0, 1e-12);
  EXPECT_EQ(sut->getOri(b.way + 3.0, q), OK);
  EXPECT_NEAR(q.norm(), 1.0, 1e-12);
}

TEST_F(BSplineTest, UnpreparedCurveGivesIdentity) {
  // Starting from four zeros shows that the identity was really written.
  Eigen::Quaterniond q(0, 0, 0, 0);
  EXPECT_EQ(sut->getOri(1.0, q), OK);
  EXPECT_EQ(q.w(), 1.0);
}

// Property: the first to third derivative equal central finite differences
// of the orientation (first) and of the next lower derivative, at random
// boundary conditions and positions in all three segments.
TEST_F(BSplineTest, DerivativesMatchFiniteDifferences) {
  // The fixed seed repeats the same cases on each run, so the case number in a failure message can
  // be reproduced.
  std::mt19937 rng(4711);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // The explicit return type is needed. Without it the lambda would return an Eigen expression
  // that still refers to the destroyed temporary vector.
  auto rv = [&](double scale) -> Eigen::Vector3d { return Eigen::Vector3d(u(rng), u(rng), u(rng)) * scale; };
  for (int n = 0; n < 40; ++n) {
    // u lies in [-1, 1), so the length ranges from 2 to 22.
    double const way = 2.0 + 10.0 * (u(rng) + 1.0);
    // The offset of 1.5 keeps the axis away from zero, which could not be normalized: its z
    // component lies between 0.5 and 2.5 here.
    Boundary const b{rot(3 * u(rng), rv(1) + Eigen::Vector3d(0, 0, 1.5)), rv(0.1), rv(0.01),
                     rot(3 * u(rng), rv(1) + Eigen::Vector3d(1.5, 0, 0)), rv(0.1), rv(0.01), way};
    ASSERT_EQ(sut->prepare(conditions(b), way), OK);
    for (double frac : {0.1, 0.2, 0.45, 0.6, 0.8, 0.95}) {
      double const s = frac * way;
      // The step grows with the path, so the relative step is the same for short and long curves.
      // Even at fraction 0.95, s + h stays inside the path.
      double const h = 1e-5 * way;
      cmd::OriAndOriDerivs c;
      cmd::OriAndOriDerivs p;
      cmd::OriAndOriDerivs m;
      ASSERT_EQ(sut->getOriDeriv(s, static_cast<math::DerivOrder>(3), c), OK);
      ASSERT_EQ(sut->getOriDeriv(s + h, static_cast<math::DerivOrder>(3), p), OK);
      ASSERT_EQ(sut->getOriDeriv(s - h, static_cast<math::DerivOrder>(3), m), OK);
      // The rotation from s - h to s + h spans two steps, hence the division by 2h.
      Eigen::Vector3d const w = angularStep(m.ori, p.ori) / (2 * h);
      Eigen::Vector3d const a = (p.oriD1->vec() - m.oriD1->vec()) / (2 * h);
      Eigen::Vector3d const j = (p.oriD2->vec() - m.oriD2->vec()) / (2 * h);
      double const scale1 = 1.0 + c.oriD1->vec().norm();
      // The floor of 1/way keeps the bound above zero where the derivative nearly vanishes: with
      // way 10 the error may still be 1e-7.
      double const scale2 = 1.0 / way + c.oriD2->vec().norm();
      double const scale3 = 1.0 / (way * way) + c.oriD3->vec().norm();
      EXPECT_LT((w - c.oriD1->vec()).norm(), 1e-6 * scale1) << "case " << n << " s " << s;
      EXPECT_LT((a - c.oriD2->vec()).norm(), 1e-6 * scale2) << "case " << n << " s " << s;
      EXPECT_LT((j - c.oriD3->vec()).norm(), 1e-5 * scale3) << "case " << n << " s " << s;
      EXPECT_NEAR(c.ori.norm(), 1.0, 1e-12);
    }
  }
}

TEST_F(BSplineTest, QexpAndQlogAreInverseOnShorterRotations) {
  Eigen::Vector3d const v(0.3, -0.2, 0.5);
  EXPECT_NEAR((sut->qlog(sut->qexp(v)) - v).norm(), 0.0, 1e-15);
  Eigen::Quaterniond const q = sut->qexp(v);
  Eigen::Quaterniond const neg(-q.w(), -q.x(), -q.y(), -q.z());
  // The negated quaternion must give the same v, so qlog() has to choose the shorter of the two
  // equivalent rotations.
  EXPECT_NEAR((sut->qlog(neg) - v).norm(), 0.0, 1e-15);
  // A zero vector has no direction, so dividing by its length would give NaN and raise a flag.
  EXPECT_EQ(sut->qexp(Eigen::Vector3d::Zero()).w(), 1.0);
  EXPECT_EQ(sut->qlog(Eigen::Quaterniond::Identity()).norm(), 0.0);
  EXPECT_EQ(sut->vectorToQuaternion(v).w(), 0.0);
}

}  // namespace
}  // namespace motion::core::orientation
