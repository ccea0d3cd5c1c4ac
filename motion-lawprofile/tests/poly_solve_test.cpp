#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "motion/flexprofile/pegasus.h"
#include "motion/flexprofile/poly_solve.h"
#include "law_probe.h"
#include "testing/fp_guard.h"

namespace {
// When armed, the nothrow array allocations of this thread pass this many
// times and the next one fails; -1 disarms.
thread_local int g_arraysBeforeFailure = -1;
}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  if (g_arraysBeforeFailure == 0) {
    g_arraysBeforeFailure = -1;
    return nullptr;
  }
  if (g_arraysBeforeFailure > 0) --g_arraysBeforeFailure;
  return ::operator new(size, tag);
}

namespace motion::flexprofile {
namespace {

using PolySolveTest = testing_support::FpCleanTest;

TEST_F(PolySolveTest, CubicDwellGivesItsKnownExtremes) {
  PolySolve sut;
  const double c[4] = {0.0, 0.0, 3.0, -2.0};
  ASSERT_EQ(sut.setCoefficients(c, 4), K_FML_S_OK);
  ASSERT_EQ(sut.calculate(0.0, 1.0), K_FML_S_OK);
  double e[7];
  sut.getExtremeValues(e);
  EXPECT_NEAR(e[0], 1.5, 1e-12);
  EXPECT_NEAR(e[4], 0.0, 1e-12);
  EXPECT_NEAR(e[1], 6.0, 1e-12);
  EXPECT_NEAR(e[5], -6.0, 1e-12);
  EXPECT_NEAR(e[2], -12.0, 1e-12);
  EXPECT_NEAR(e[6], -12.0, 1e-12);
  EXPECT_NEAR(e[3], 2.0 * std::sqrt(3.0), 1e-6);  // +2 sqrt 3 found first, the mirror is not larger
}

TEST_F(PolySolveTest, QuinticDwellMatchesItsClosedForm) {
  PolySolve sut;
  const double c[6] = {0.0, 0.0, 0.0, 10.0, -15.0, 6.0};
  sut.setCoefficients(c, 6);
  ASSERT_EQ(sut.calculate(0.0, 1.0), K_FML_S_OK);
  double e[7];
  sut.getExtremeValues(e);
  EXPECT_NEAR(e[0], 1.875, 1e-9);
  EXPECT_NEAR(e[1], 10.0 / std::sqrt(3.0), 1e-6);
  EXPECT_NEAR(e[5], -10.0 / std::sqrt(3.0), 1e-6);
  EXPECT_NEAR(e[2], 60.0, 1e-9);
  EXPECT_NEAR(e[6], -30.0, 1e-6);
  // Dense sampling of p'.p'' agrees with the moment found.
  double best = 0.0;
  for (int i = 0; i <= 20000; ++i) {
    const double x = i / 20000.0;
    const double m = sut.evaluatePolynom(x, 1) * sut.evaluatePolynom(x, 2);
    if (std::fabs(m) > std::fabs(best)) {
      best = m;
    }
  }
  EXPECT_NEAR(std::fabs(e[3]), std::fabs(best), 1e-4);
}

TEST_F(PolySolveTest, MonotonicVelocityGivesEndValues) {
  PolySolve sut;
  const double c[4] = {0.0, 1.0, 1.0, 0.1};  // p' = 1 + 2x + 0.3x^2, rising on [0, 1]
  sut.setCoefficients(c, 4);
  ASSERT_EQ(sut.calculate(0.0, 1.0), K_FML_S_OK);
  double e[7];
  sut.getExtremeValues(e);
  EXPECT_NEAR(e[0], 3.3, 1e-12);
  EXPECT_NEAR(e[4], 1.0, 1e-12);
}

TEST_F(PolySolveTest, ConstantPolynomialIsRefused) {
  testing_probe::SolverProbe sut;
  const double c[3] = {5.0, 0.0, 0.0};
  sut.setCoefficients(c, 3);
  EXPECT_EQ(sut.calculate(0.0, 1.0), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.degree(), 0u);
  EXPECT_EQ(sut.setCoefficients(nullptr, 3), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.setCoefficients(c, 0), K_FML_E_INVALIDARG);
  PolySolve empty;
  EXPECT_EQ(empty.calculate(0.0, 1.0), K_FML_E_INVALIDARG);
}

TEST_F(PolySolveTest, ZeroTopCoefficientKeepsDegreeAndGivesTheLine) {
  testing_probe::SolverProbe sut;
  const double c[3] = {0.0, 1.0, 0.0};
  sut.setCoefficients(c, 3);
  ASSERT_EQ(sut.calculate(0.0, 1.0), K_FML_S_OK);
  EXPECT_EQ(sut.degree(), 2u);
  double e[7];
  sut.getExtremeValues(e);
  EXPECT_EQ(e[0], 1.0);
  EXPECT_EQ(e[4], 1.0);
  EXPECT_EQ(e[1], 0.0);
  EXPECT_EQ(e[5], 0.0);
}

// Memory that cannot be had is answered with a code, no exception, and
// leaves an empty solver that refuses to calculate: whichever of the three
// arrays (coefficients, points, moments) is refused.
TEST_F(PolySolveTest, CoefficientsWithoutMemoryLeaveAnEmptySolver) {
  const double c[4] = {0.0, 0.0, 3.0, -2.0};
  for (int passing = 0; passing < 3; ++passing) {
    SCOPED_TRACE(passing);
    testing_probe::SolverProbe sut;
    ASSERT_EQ(sut.setCoefficients(c, 4), K_FML_S_OK);
    g_arraysBeforeFailure = passing;
    const FML_Result r = sut.setCoefficients(c, 4);
    g_arraysBeforeFailure = -1;
    EXPECT_EQ(r, K_FML_E_OUTOFMEMORY);
    EXPECT_EQ(sut.degree(), 0u);
    EXPECT_EQ(sut.calculate(0.0, 1.0), K_FML_E_INVALIDARG);
    // Memory again: the solver works as before.
    ASSERT_EQ(sut.setCoefficients(c, 4), K_FML_S_OK);
    ASSERT_EQ(sut.calculate(0.0, 1.0), K_FML_S_OK);
    double e[7];
    sut.getExtremeValues(e);
    EXPECT_NEAR(e[0], 1.5, 1e-12);
  }
}

TEST_F(PolySolveTest, DerivativesByHorner) {
  PolySolve sut;
  const double c[4] = {1.0, 2.0, 3.0, 4.0};
  sut.setCoefficients(c, 4);
  EXPECT_DOUBLE_EQ(sut.evaluatePolynom(2.0, 0), 1.0 + 4.0 + 12.0 + 32.0);
  EXPECT_DOUBLE_EQ(sut.evaluatePolynom(2.0, 1), 2.0 + 12.0 + 48.0);
  EXPECT_DOUBLE_EQ(sut.evaluatePolynom(2.0, 3), 24.0);
  EXPECT_EQ(sut.evaluatePolynom(2.0, 4), 0.0);
}

// A zero forward difference (a flat derivative, or a step so far out that
// x + 1e-8 == x) would divide by zero and run on with infinities: the root
// is dropped instead, and no flag is raised.
TEST_F(PolySolveTest, NewtonStepsOnAFlatOrRunawayDerivativeDropTheRoot) {
  struct Case {
    const char* what;
    double c[4];
    unsigned order;
    double a, b;
  };
  const Case cases[] = {
      {"constant velocity of p = x", {0.0, 1.0, 0.0, 0.0}, 1, 0.0, 1.0},
      {"p = x^3 + 1 from 0 jumps to -1e16", {1.0, 0.0, 0.0, 1.0}, 0, -1.0, 1.0},
  };
  for (const Case& k : cases) {
    testing_probe::SolverProbe sut;
    ASSERT_EQ(sut.setCoefficients(k.c, 4), K_FML_S_OK);
    const double x = sut.newton(k.a, k.b, k.order, false);
    EXPECT_TRUE(std::isfinite(x)) << k.what;
    EXPECT_FALSE(x > 0.0 && x < 1.0) << k.what;
  }
}

// Functions for the root finder.
struct Probe {
  int calls = 0;
  double linear(double x, unsigned) const {
    ++const_cast<Probe*>(this)->calls;
    return 2.0 * x - 1.0;
  }
  double cubic(double x, unsigned k) const {
    ++const_cast<Probe*>(this)->calls;
    return x * x * x - static_cast<double>(k) * 0.1;
  }
};

TEST_F(PolySolveTest, PegasusWithoutSignChangeReturnsTheFirstEnd) {
  Probe p;
  EXPECT_EQ(pegasus<Probe>(0.6, 0.9, 50, &p, &Probe::linear, 0), 0.6);
  EXPECT_EQ(p.calls, 2);
  EXPECT_EQ(pegasus<Probe>(0.5, 0.9, 50, &p, &Probe::linear, 0), 0.5);  // zero at an end
}

TEST_F(PolySolveTest, PegasusFindsALinearRootInOneStep) {
  Probe p;
  const double r = pegasus<Probe>(0.0, 1.0, 50, &p, &Probe::linear, 0);
  EXPECT_NEAR(r, 0.5, 1e-12);
  EXPECT_EQ(p.calls, 3);
}

TEST_F(PolySolveTest, PegasusConvergesOnACubic) {
  Probe p;
  const double r = pegasus<Probe>(0.0, 1.0, 100, &p, &Probe::cubic, 1);
  EXPECT_NEAR(r, std::cbrt(0.1), 1e-3);
  EXPECT_LE(p.calls, 102);
}

// Values handed out in call order, whatever x: lets a test reach a step
// whose Pegasus scaling would divide by f1 + f2 = 0.
struct Scripted {
  const double* values;
  mutable int calls = 0;
  double next(double, unsigned) const { return values[calls++]; }
};

// Two residuals of opposite sign whose product underflows to zero look
// like a kept bracket; scaling by their sum, zero, would make f0 infinite
// and raise the division flag. The search stops on the current ends.
TEST_F(PolySolveTest, PegasusStopsWhereTheScalingWouldDivideByZero) {
  const double values[] = {-1.0, 1e-170, -1e-170, 0.5, 0.5};
  Scripted f{values};
  const double r = pegasus<Scripted>(-1.0, 1e-200, 100, &f, &Scripted::next, 0);
  EXPECT_TRUE(std::isfinite(r));
  EXPECT_EQ(r, 1e-200) << "the end with the smaller residual";
  EXPECT_EQ(f.calls, 3);
}

}  // namespace
}  // namespace motion::flexprofile
