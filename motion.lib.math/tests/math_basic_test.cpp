#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "math_trace_test.h"
#include "motion/core/math/math_basic.h"

using namespace motion::core::math;
using motion::core::NormalizeVector;
using motion::core::Position;

namespace {
// The integral's interval bound as the library would take it without this
// program: the 32-bit count of its sums.
std::atomic<std::int32_t> g_intervalLimit{std::numeric_limits<std::int32_t>::max()};
}  // namespace

extern "C" std::int32_t mov_math_integral_interval_limit() { return g_intervalLimit.load(); }

namespace {
class MathBasicTest : public MathTraceTest {
protected:
  void TearDown() override {
    g_intervalLimit.store(std::numeric_limits<std::int32_t>::max());
    MathTraceTest::TearDown();
  }
};
}  // namespace

TEST_F(MathBasicTest, CmpFollowsToleranceRules) {
  EXPECT_TRUE(cmp(1.0, 1.0 + 1e-17, CMP_EQUAL, -1.0));
  EXPECT_FALSE(cmp(1.0, 1.1, CMP_LESS_NOT_EQUAL, 0.2));
  EXPECT_TRUE(cmp(1.0, 1.1, CMP_LESS_NOT_EQUAL, 0.05));
  EXPECT_FALSE(cmp(1.0, 2.0, static_cast<CmpType>(8), 0.1));
  EXPECT_TRUE(cmp(1.0, 1.05, CMP_GREATER_EQUAL, 0.1));
}

TEST_F(MathBasicTest, CalcPolyGivesDerivatives) {
  const double c[] = {1, 2, 3};
  EXPECT_DOUBLE_EQ(MathBasic::calcPoly(2.0, std::int64_t{1}, c, 2), 14.0);
  EXPECT_DOUBLE_EQ(MathBasic::calcPoly(2.0, std::int64_t{0}, c, 2), 17.0);
  EXPECT_EQ(MathBasic::calcPoly(2.0, std::int64_t{3}, c, 2), 0.0);
}

TEST_F(MathBasicTest, QuadraticRootsInsideRange) {
  const double c[] = {-1, 0, 1};
  double r[2];
  const double full[2] = {-2, 2};
  ASSERT_EQ(MathBasicRoots::solve2DegreePolyAnalytical(c, full, r, 0), 2);
  EXPECT_DOUBLE_EQ(r[0], -1.0);
  EXPECT_DOUBLE_EQ(r[1], 1.0);
  const double half[2] = {0, 2};
  ASSERT_EQ(MathBasicRoots::solve2DegreePolyAnalytical(c, half, r, 0), 1);
  EXPECT_DOUBLE_EQ(r[0], 1.0);
  const double none[] = {1, 0, 1};
  EXPECT_EQ(MathBasicRoots::solve2DegreePolyAnalytical(none, full, r, 0), 0);
}

TEST_F(MathBasicTest, CubicRootsAnalyticalAndNumerical) {
  const double c[] = {-6, 11, -6, 1};
  double r[3];
  const double range[2] = {0, 10};
  ASSERT_EQ(MathBasicRoots::solve3DegreePolyAnalytical(c, range, r), 3);
  EXPECT_NEAR(r[0], 1.0, 1e-9);
  EXPECT_NEAR(r[1], 2.0, 1e-9);
  EXPECT_NEAR(r[2], 3.0, 1e-9);
  const double upper[2] = {1.5, 10};
  ASSERT_EQ(MathBasicRoots::solve3DegreePolyAnalytical(c, upper, r), 2);
  EXPECT_NEAR(r[0], 2.0, 1e-9);
  ASSERT_EQ(MathBasicRoots::solve3DegreePolyNumerical(c, range, r, 0, 0), 3);
  EXPECT_NEAR(r[2], 3.0, 1e-8);
}

TEST_F(MathBasicTest, IntegralOfSquareIsExact) {
  const double range[2] = {0, 1};
  double res = 0;
  ASSERT_EQ(MathBasic::integral(range, [](double x) { return x * x; }, res, 1e-12), 1);
  EXPECT_NEAR(res, 1.0 / 3.0, 1e-14);
  const double bad[2] = {1, 0};
  EXPECT_EQ(MathBasic::integral(bad, [](double x) { return x; }, res, 1e-12), -2);
}

TEST_F(MathBasicTest, GeneralEquationFindsRoot) {
  double x = 1.0;
  const EquationFct f = [](double v, double& val, double& slope) {
    val = v * v - 2.0;
    slope = 2.0 * v;
  };
  ASSERT_EQ(MathBasicRoots::solveGeneralEquation(f, 1e-12, 0.0, 3.0, 1.0, x), 1);
  EXPECT_NEAR(x, std::sqrt(2.0), 1e-9);
  double root = 0;
  EXPECT_EQ(MathBasicRoots::solveRegulaFalsi(f, 1e-12, 2.0, 3.0, 20, root), -5);
}

TEST_F(MathBasicTest, PosListWithModuloUnwrapsTurn) {
  const double pos[4] = {350, 355, 0, 5};
  motion::core::ipo::TrajectoryParam st;
  Position::calcVelAccJrkFromPosList(pos, st, true, 360.0, 1.0);
  EXPECT_DOUBLE_EQ(st.vel, 5.0);
  EXPECT_DOUBLE_EQ(st.acc, 0.0);
  EXPECT_DOUBLE_EQ(st.jrk, 0.0);
  EXPECT_DOUBLE_EQ(st.pos, 0.0);
}

TEST_F(MathBasicTest, CalcVelAccJrkAdvancesState) {
  motion::core::ipo::TrajectoryParam st{0, 0, 0, 0};
  Position::calcVelAccJrk(1.0, st, false, 0, 0.5);
  EXPECT_DOUBLE_EQ(st.vel, 2.0);
  EXPECT_DOUBLE_EQ(st.acc, 4.0);
  EXPECT_DOUBLE_EQ(st.jrk, 8.0);
  EXPECT_DOUBLE_EQ(st.pos, 1.0);
}

TEST_F(MathBasicTest, NormalizeVectorHonoursMinimumLength) {
  const double in[2] = {3, 4};
  double out[2] = {9, 9};
  EXPECT_TRUE(NormalizeVector::normalizeVector(in, out, 2, 1.0));
  EXPECT_DOUBLE_EQ(out[0], 0.6);
  EXPECT_DOUBLE_EQ(out[1], 0.8);
  out[0] = out[1] = 9;
  EXPECT_FALSE(NormalizeVector::normalizeVector(in, out, 2, 6.0));
  EXPECT_EQ(out[0], 9.0);
}

TEST_F(MathBasicTest, NormalizeZeroVectorFailsWithoutDivision) {
  const double in[3] = {0, 0, 0};
  double out[3] = {7, 7, 7};
  EXPECT_FALSE(NormalizeVector::normalizeVector(in, out, 3, 0.0));
  EXPECT_FALSE(NormalizeVector::normalizeVector(in, out, 3, -1.0));
  EXPECT_EQ(out[0], 7.0);
}

TEST_F(MathBasicTest, DistancePointLineCases) {
  const double pt[2] = {1, 1};
  const double p1[2] = {0, 0};
  const double p2[2] = {2, 0};
  EXPECT_DOUBLE_EQ(MathBasic::distancePointLine(pt, p1, p2, 2, LINE_TWO_POINTS, PERPENDICULAR_TO_LINE, nullptr), 1.0);
  const double dir[2] = {0, 5};
  EXPECT_DOUBLE_EQ(MathBasic::distancePointLine(pt, p1, dir, 2, LINE_POINT_DIRECTION, PERPENDICULAR_TO_LINE, nullptr), 1.0);
  EXPECT_TRUE(std::isinf(MathBasic::distancePointLine(pt, p1, p2, 2, static_cast<LineType>(5), PERPENDICULAR_TO_LINE, nullptr)));
}

TEST_F(MathBasicTest, DistancePointLineInManyDimensions) {
  // 20 dimensions: the point lies 2 off a line along the first axis.
  double pt[20] = {}, p1[20] = {}, p2[20] = {};
  pt[0] = 7.0;
  pt[19] = 2.0;
  p2[0] = 1.0;
  EXPECT_DOUBLE_EQ(MathBasic::distancePointLine(pt, p1, p2, 20, LINE_TWO_POINTS, PERPENDICULAR_TO_LINE, nullptr), 2.0);
}

// A tolerance below the rounding error is never met: halving on, the count
// of intervals would leave the 32 bits its sums count in (2^31 after 30
// halvings, about 2^31 evaluations before). The halving ends at the last
// count that fits; here the hook lowers that count to 2^12.
TEST_F(MathBasicTest, IntegralEndsWhenTheToleranceIsBelowTheRoundingError) {
  g_intervalLimit.store(1 << 12);
  const double range[2] = {0, 3};
  for (const double tol : {1e-300, -1e-300}) {
    double res = 0;
    std::uint32_t intervals = 0;
    long calls = 0;
    const ScalarFct f = [&calls](double x) {
      ++calls;
      return std::sin(x);
    };
    ASSERT_EQ(MathBasic::integral(range, f, res, tol, &intervals), 1) << tol;
    EXPECT_EQ(intervals, 1u << 12) << tol;
    EXPECT_EQ(calls, (1 << 12) + 1) << tol;  // every sample point once, the ends included
    EXPECT_NEAR(res, 1.0 - std::cos(3.0), 1e-12) << tol;
  }
}

// No iteration limit short of that count: a tolerance that needs more
// halvings than a few (sqrt is not smooth at 0, the error falls by only
// 2^1.5 per halving) is met.
TEST_F(MathBasicTest, IntegralHalvesUntilAReachableToleranceIsMet) {
  const double range[2] = {0, 1};
  const struct {
    double tol;
    std::uint32_t intervals;  // 2^(halvings + 1)
  } cases[] = {{1e-9, 1u << 19}, {1e-11, 1u << 23}};
  for (const auto& c : cases) {
    double res = 0;
    std::uint32_t intervals = 0;
    ASSERT_EQ(MathBasic::integral(range, [](double x) { return std::sqrt(x); }, res, c.tol, &intervals), 1) << c.tol;
    EXPECT_NEAR(res, 2.0 / 3.0, c.tol) << c.tol;
    EXPECT_EQ(intervals, c.intervals) << c.tol;
  }
}

TEST_F(MathBasicTest, DistancePointLineDegenerateCasesDoNotDivideByZero) {
  const double pt[2] = {3, 4};
  const double p1[2] = {0, 0};
  // Both points equal: the line is its point.
  EXPECT_DOUBLE_EQ(MathBasic::distancePointLine(pt, p1, p1, 2, LINE_TWO_POINTS, PERPENDICULAR_TO_LINE, nullptr), 5.0);
  // Measuring vector perpendicular to the line: no foot point.
  const double p2[2] = {1, 0};
  const double normal[2] = {0, 1};
  EXPECT_TRUE(std::isinf(
      MathBasic::distancePointLine(pt, p1, p2, 2, LINE_TWO_POINTS, PERPENDICULAR_TO_VECTOR, normal)));
}

// Rounding can put the arccos argument of three real roots just beyond -1
// or +1; taken as it is, it gives NaN roots that the range filter drops.
TEST_F(MathBasicTest, CubicWithThreeRootsAndArccosArgumentBeyondOneKeepsItsRoots) {
  const double cases[][4] = {
      {370.19531455656681, -64.125000051560647, -5.3750000374986548, 1.0},
      {-15.361328125177449, -20.453125000107214, -5.3749999999841167, 1.0},
  };
  const double range[2] = {-100.0, 100.0};
  for (const auto& c : cases) {
    // The argument as the normalised cubic gives it: just beyond one.
    const double a = c[2] / c[3], b = c[1] / c[3], e = c[0] / c[3];
    const double p = (3.0 * b - a * a) / 3.0;
    const double q = 2.0 * a * a * a / 27.0 - a * b / 3.0 + e;
    ASSERT_LT(q * q / 4.0 + p * p * p / 27.0, 0.0);
    ASSERT_GT(std::fabs(-q / 2.0 * std::sqrt(-27.0 / (p * p * p))), 1.0);
    double r[3] = {};
    ASSERT_EQ(MathBasicRoots::solve3DegreePolyAnalytical(c, range, r), 3);
    for (double x : r) {
      ASSERT_TRUE(std::isfinite(x));
      EXPECT_TRUE(MathBasicRoots::checkRootOfCubicEq(x, c, 1e-6)) << x;
    }
    EXPECT_LE(r[0], r[1]);
    EXPECT_LE(r[1], r[2]);
  }
}

TEST_F(MathBasicTest, NumericalCubicClearsItsRootsAndSearchesAReversedFirstInterval) {
  // Extremes near 1.42 and 2.58: with the range starting at 1.5 the first
  // interval [1.5, 1.42] is empty.
  const double c[] = {-6, 11, -6, 1};
  const double upper[2] = {1.5, 10};
  double r[3] = {7, 7, 7};
  ASSERT_EQ(MathBasicRoots::solve3DegreePolyNumerical(c, upper, r, 0, 0), 2);
  EXPECT_NEAR(r[0], 2.0, 1e-8);
  EXPECT_NEAR(r[1], 3.0, 1e-8);
  EXPECT_EQ(r[2], 0.0);
  // No root in the range: nothing but the cleared entries.
  const double none[2] = {4.0, 10.0};
  double n[3] = {7, 7, 7};
  EXPECT_EQ(MathBasicRoots::solve3DegreePolyNumerical(c, none, n, 0, 0), 0);
  EXPECT_EQ(n[0], 0.0);
  EXPECT_EQ(n[2], 0.0);
}

TEST_F(MathBasicTest, RegulaFalsiCountsIterationsUpToTheLimit) {
  // Converges slowly on a convex function: the iterations are counted.
  int calls = 0;
  const EquationFct f = [&calls](double v, double& val, double& slope) {
    ++calls;
    val = std::exp(v) - 2.0;
    slope = std::exp(v);
  };
  struct Case {
    std::uint16_t maxIter;
    std::int32_t result;
    int calls;  // two evaluations of the bracket, then one per iteration
  };
  for (const Case k : {Case{0, -6, 3}, Case{1, -6, 4}, Case{3, -6, 6}}) {
    calls = 0;
    double root = -1.0;
    EXPECT_EQ(MathBasicRoots::solveRegulaFalsi(f, 1e-300, 0.0, 3.0, k.maxIter, root), k.result) << k.maxIter;
    EXPECT_EQ(calls, k.calls) << k.maxIter;
    EXPECT_GT(root, 0.0);
    EXPECT_LT(root, 3.0);
  }
  double root = 0.0;
  ASSERT_EQ(MathBasicRoots::solveRegulaFalsi(f, 1e-12, 0.0, 3.0, 200, root), 1);
  EXPECT_NEAR(root, std::log(2.0), 1e-9);
}

TEST_F(MathBasicTest, GeneralEquationHandsItsValueToRegulaFalsi) {
  // Flat start (slope 0, value far from 0): Newton takes a small step and
  // then regula falsi over the bounds, which it cannot finish in 20 steps
  // on this function: -4, with x where regula falsi left it.
  const EquationFct f = [](double v, double& val, double& slope) {
    val = std::exp(v) - 2.0;
    slope = 0.0;
  };
  double x = 0.5;
  EXPECT_EQ(MathBasicRoots::solveGeneralEquation(f, 1e-300, 0.0, 30.0, 1.0, x), -4);
  EXPECT_NE(x, 0.5);
  EXPECT_GT(x, 0.0);
  EXPECT_LT(x, 30.0);
}
