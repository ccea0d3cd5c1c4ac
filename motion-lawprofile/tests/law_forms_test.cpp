// The exact forms in which the laws compute (factors, coefficients, finite
// differences), what a refused preparation leaves behind, and preparations
// that would otherwise report a profile of negative phases as sized.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "motion/flexprofile/laws.h"
#include "motion/flexprofile/poly_solve.h"
#include "law_probe.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

using testing_probe::Probe;

class LawForms : public testing_support::FpCleanTest {};

// Reads the normalisation factors a law keeps.
class FactorProbe : public LawRRpoly5 {
public:
  double factor(int k) const { return m_normFactor[k]; }
};

void setUp(Law& law, double vL, double aL, double vR, double aR, double V = 0.0, double A = 0.0,
           double D = 0.0) {
  law.setGainY(1.0);
  law.setGainX(1.0);
  law.setBoundaryLeft(vL, aL, 0.0);
  law.setBoundaryRight(vR, aR, 0.0);
  law.setLimits(V, A, D, 0.0, 0.0);
}

TEST_F(LawForms, SignificantDigitsOfLargeValuesAreRoundedToo) {
  for (double v : {123456789012.34567, -98765432109.87654, 8626903632435095.0, 5.458915783827469e16,
                   -1.255127288698057e17, 9.452342465006595e20}) {
    const double expected =
        v > 0.0 ? std::floor(v * 10000.0 + 0.5) * 0.0001 : std::ceil(v * 10000.0 - 0.5) * 0.0001;
    EXPECT_EQ(Law::adjustSignificant(v), expected) << v;
  }
  // Where v * 10000 would overflow the value stays as it is.
  EXPECT_EQ(Law::adjustSignificant(1.7e305), 1.7e305);
}

TEST_F(LawForms, NormalisationFactorsArePowersOfTheRangeOverTheStroke) {
  struct Case {
    double gainX;
    double gainY;
  };
  for (const Case c : {Case{3.0, 7.0}, Case{1.1, 0.3}, Case{-2.5, 1.7}, Case{0.37, -5.9}, Case{123.456, 0.0789}}) {
    FactorProbe law;
    law.setGainY(c.gainY);
    law.setGainX(c.gainX);
    EXPECT_EQ(law.factor(0), std::fabs(c.gainX / c.gainY)) << c.gainX << " " << c.gainY;
    EXPECT_EQ(law.factor(1), std::fabs(c.gainX * c.gainX / c.gainY)) << c.gainX << " " << c.gainY;
    EXPECT_EQ(law.factor(2), std::fabs(c.gainX * c.gainX * c.gainX / c.gainY)) << c.gainX << " " << c.gainY;
  }
  // A range whose cube leaves the double range keeps finite factors.
  FactorProbe huge;
  huge.setGainY(1.0);
  huge.setGainX(1e160);
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(std::isfinite(huge.factor(k)));
    EXPECT_GT(huge.factor(k), 0.0);
  }
}

TEST_F(LawForms, ARefusedPolynomialKeepsTheSolversEarlierResults) {
  testing_probe::SolverProbe solver;
  const double cubic[] = {0.0, 0.0, 3.0, -2.0};
  ASSERT_EQ(solver.setCoefficients(cubic, 4), K_FML_S_OK);
  ASSERT_EQ(solver.calculate(0.0, 1.0), K_FML_S_OK);
  double before[7];
  solver.getExtremeValues(before);
  const double constant[] = {5.0, 0.0, 0.0};
  ASSERT_EQ(solver.setCoefficients(constant, 3), K_FML_S_OK);
  EXPECT_EQ(solver.calculate(0.0, 1.0), K_FML_E_INVALIDARG);
  EXPECT_EQ(solver.degree(), 0u);
  double after[7];
  solver.getExtremeValues(after);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(after[i], before[i]) << i;
  }
  EXPECT_EQ(after[0], 1.5);
}

TEST_F(LawForms, PolynomialLawsEvaluateAsHornerOverWeightedCoefficients) {
  auto check = [this](auto& probe) {
    LawPoly* law = &probe;
    setUp(*law, 0.37, 1.3, 1.9, -0.7);
    law->setBoundaryLeft(0.37, 1.3, 2.9);
    law->setBoundaryRight(1.9, -0.7, -3.1);
    ASSERT_EQ(law->init(), K_FML_S_OK);
    std::vector<double> c(probe.degree() + 1);
    for (unsigned k = 0; k <= probe.degree(); ++k) {
      c[k] = probe.coefficient(k);
    }
    PolySolve reference;
    ASSERT_EQ(reference.setCoefficients(c.data(), static_cast<unsigned>(c.size())), K_FML_S_OK);
    for (double x : {0.0, 0.1234, 0.5, 0.777, 0.999, 1.0}) {
      for (unsigned d = 0; d <= 3; ++d) {
        EXPECT_EQ(law->calculateNF(d, x), reference.evaluatePolynom(x, d)) << probe.degree() << " d" << d << " x" << x;
      }
    }
  };
  Probe<LawPoly5> p5;
  Probe<LawPoly7> p7;
  Probe<LawPoly8> p8;
  Probe<LawPoly3> p3;
  check(p3);
  check(p5);
  check(p7);
  check(p8);
}

TEST_F(LawForms, RealCoefficientsDivideTheStrokeByPowersOfTheRange) {
  Probe<LawPoly5> law;
  law.setGainY(3.3);
  law.setGainX(1.1);
  law.setOffsetY(0.7);
  law.setBoundaryLeft(0.4, 0.2, 0.0);
  law.setBoundaryRight(1.3, -0.1, 0.0);
  double out[6] = {};
  unsigned count = 0;
  ASSERT_EQ(law.getCoefficients(out, 6, &count, 0), K_FML_S_OK);
  ASSERT_EQ(count, 6u);
  EXPECT_EQ(out[0], (0.7 / 3.3) * (3.3 / std::pow(1.1, 0.0)));
  for (unsigned k = 1; k < 6; ++k) {
    EXPECT_EQ(out[k], law.coefficient(k) * (3.3 / std::pow(1.1, static_cast<double>(k)))) << k;
  }
  // No stroke: offset / stroke would divide by zero; the first coefficient
  // is the slave offset and the others vanish.
  LawPoly5 flat;
  flat.setGainY(0.0);
  flat.setGainX(2.0);
  flat.setOffsetY(2.5);
  ASSERT_EQ(flat.getCoefficients(out, 6, &count, 0), K_FML_S_OK);
  EXPECT_EQ(out[0], 2.5);
  for (unsigned k = 1; k < 6; ++k) {
    EXPECT_EQ(out[k], 0.0) << k;
  }
  // A range whose powers leave the double range: no flag, finite values.
  LawPoly5 wide;
  wide.setGainY(2.0);
  wide.setGainX(1e100);
  ASSERT_EQ(wide.getCoefficients(out, 6, &count, 0), K_FML_S_OK);
  for (unsigned k = 0; k < 6; ++k) {
    EXPECT_TRUE(std::isfinite(out[k])) << k;
  }
}

TEST_F(LawForms, LinearTableSecondDifferenceIsOneSum) {
  const double points[] = {0.0, 0.31, 0.44, 0.9, 1.0};
  Probe<LawTableLin> law;
  ASSERT_EQ(law.setPointTable(points, 5), K_FML_S_OK);
  auto linear = [&](double u) {
    const unsigned n = law.pointCount();
    const double v = (n - 1) * u;
    unsigned i = v > 0.0 ? static_cast<unsigned>(v) : 0u;
    if (i + 1 >= n) {
      return law.point(n - 1);
    }
    const double step = static_cast<double>(n - 1);
    return law.point(i) + (law.point(i + 1) - law.point(i)) * (u - i / step) * step;
  };
  for (double x : {0.25, 0.5, 0.748, 0.001, 0.999, 0.006583158153604117, 0.007815077502288116}) {
    const double c = x <= 0.005 ? 0.005 : (x >= 0.995 ? 0.995 : x);
    const double expected = (linear(c + 0.005) - 2.0 * linear(c) + linear(c - 0.005)) * 40000.0;
    EXPECT_EQ(law.calculateNF(2, x), expected) << x;
  }
}

TEST_F(LawForms, ARefusedInterpolatorSizingLeavesThePhasesItComputed) {
  // vL above the limit: the ramps alone overshoot the stroke and the
  // no-cruise form gives a negative first ramp.
  const double vL = 5.0;
  const double vR = 0.0;
  const double A = 2.0;
  const double D = 2.0;
  Probe<LawIntAcc> acc;
  setUp(acc, vL, 0.0, vR, 0.0, 1.0, A, D);
  EXPECT_EQ(acc.init(), K_FML_E_CHECK_LIMIT_UNREACHABLE);
  const double w = vL * (A + D);
  const double s = std::sqrt((A + D) * (D * vL * vL + A * vR * vR + 2.0 * A * D));
  const double t1 = std::fmax((s - w) / (A * (A + D)), -(s + w) / (A * (A + D)));
  const TrapezProfile& p = acc.profile();
  EXPECT_EQ(p.a1, -A);
  EXPECT_EQ(p.a3, D);
  EXPECT_EQ(p.T1, t1);
  EXPECT_LT(p.T1, 0.0);
  EXPECT_EQ(p.T2, 0.0);
  EXPECT_EQ(p.T3, (vL + p.a1 * t1 - vR) / p.a3);
  EXPECT_TRUE(acc.isDirty());
  double range = 0.0;
  acc.getGainX(&range);
  EXPECT_EQ(range, 1.0);  // gain and normalisation stay

  Probe<LawIntSin> sine;
  setUp(sine, vL, 0.0, vR, 0.0, 1.0, A, 3.0);
  EXPECT_EQ(sine.init(), K_FML_E_CHECK_LIMIT_UNREACHABLE);
  EXPECT_EQ(sine.profile().a1, -A);
  EXPECT_EQ(sine.profile().a3, 3.0);
  EXPECT_EQ(sine.profile().T2, 0.0);
  EXPECT_LT(sine.profile().T3, 0.0);
}

// A sine move that ends at its velocity limit has no deceleration ramp: the
// renormalised phases may end one rounding before 1, and the master values
// in between belong to the cruise, not to a ramp of length 0 whose
// frequency 2*pi/0 would divide by zero.
TEST_F(LawForms, ASineMoveWithoutDecelerationRampCruisesToItsEnd) {
  Probe<LawIntSin> law;
  setUp(law, 0.0, 0.0, 0.5, 0.0, 0.5, 5.0, 5.0);
  ASSERT_EQ(law.init(), K_FML_S_OK);
  const TrapezProfile& p = law.profile();
  ASSERT_EQ(p.T3, 0.0);
  ASSERT_LT(p.T1 + p.T2, 1.0) << "the phases end one rounding before 1";
  const double vm = 0.5 * p.a1 * p.T1;
  for (const double x : {std::nextafter(p.T1 + p.T2, 2.0), 1.0}) {
    EXPECT_NEAR(law.calculateNF(0, x), p.S1 + vm * (x - p.T1), 1e-12) << x;
    EXPECT_EQ(law.calculateNF(1, x), vm) << x;
    EXPECT_EQ(law.calculateNF(2, x), 0.0) << x;
    EXPECT_EQ(law.calculateNF(3, x), 0.0) << x;
  }
  double moment = 0.0;
  EXPECT_EQ(law.getCharacteristicNF(3, &moment), K_FML_S_OK);
  EXPECT_TRUE(std::isfinite(moment));
}

TEST_F(LawForms, TrapezoidWithANegativeLimitIsNotReportedAsSized) {
  // Ramps "at" a negative acceleration between two slow velocities: the
  // sizing's formula gives a first ramp of negative length, a profile that
  // would start away from the segment's start.
  const double vL = 0.5;
  const double vR = 0.5;
  const double A = -8.0;
  const double delta = A * A + 2.0 * A * (vL + vR) - (vL - vR) * (vL - vR) - 4.0 * A;
  const double c = 0.5 * (A + vR - vL);
  const double t1 = std::fmin((c + 0.5 * std::sqrt(delta)) / A, (c - 0.5 * std::sqrt(delta)) / A);
  EXPECT_LT(t1, 0.0);
  LawGGVelTrapezAcc law;
  setUp(law, vL, 0.0, vR, 0.0, 0.0, A, A);
  EXPECT_EQ(law.init(), K_FML_E_CHECK_LIMIT_UNREACHABLE);
  double y = 0.0;
  EXPECT_EQ(law.calculate(0, 0.0, &y), K_FML_E_FAIL);
}

TEST_F(LawForms, CharacteristicsOfAChangedLawDescribeItsCurrentBoundaries) {
  LawPoly5 law;
  setUp(law, 0.0, 0.0, 0.0, 0.0);
  ASSERT_EQ(law.init(), K_FML_S_OK);
  ASSERT_EQ(law.precalcCharacteristic(), K_FML_S_OK);
  double v = 0.0;
  law.getCharacteristic(0, &v);
  EXPECT_DOUBLE_EQ(v, 1.875);
  // New boundaries mark the law dirty; its characteristic values follow them
  // (the straight line y = x), not the coefficients of the old ones.
  law.setBoundaryLeft(1.0, 0.0, 0.0);
  law.setBoundaryRight(1.0, 0.0, 0.0);
  ASSERT_EQ(law.precalcCharacteristic(), K_FML_S_OK);
  law.getCharacteristic(0, &v);
  EXPECT_DOUBLE_EQ(v, 1.0);
  law.getCharacteristic(1, &v);
  EXPECT_NEAR(v, 0.0, 1e-12);

  // The overshoot-free quintic changed from a straight start to one plain
  // quintic: its values describe the single quintic only, not the pieces
  // of the configuration before.
  LawBBpoly5Osc osc;
  setUp(osc, 0.5, 0.0, 3.0, 0.0);
  ASSERT_EQ(osc.init(), K_FML_S_OK);
  ASSERT_EQ(osc.precalcCharacteristic(), K_FML_S_OK);
  osc.getCharacteristic(0, &v);
  EXPECT_NEAR(v, 3.0, 1e-9);
  osc.setBoundaryLeft(0.0, 0.0, 0.0);
  osc.setBoundaryRight(0.0, 0.0, 0.0);
  ASSERT_EQ(osc.precalcCharacteristic(), K_FML_S_OK);
  osc.getCharacteristic(0, &v);
  EXPECT_DOUBLE_EQ(v, 1.875);
  osc.getCharacteristic(4, &v);
  EXPECT_NEAR(v, 0.0, 1e-12);

  // The velocity-limited quintic given a lower limit: its values follow the
  // new cruise velocity, not the pieces sized for the old limit.
  LawBBpoly5Vel vel;
  setUp(vel, 0.0, 0.0, 0.0, 0.0, 1.5);
  ASSERT_EQ(vel.init(), K_FML_S_OK);
  ASSERT_EQ(vel.precalcCharacteristic(), K_FML_S_OK);
  vel.getCharacteristic(0, &v);
  EXPECT_NEAR(v, 1.5, 1e-9);
  vel.setLimits(1.2, 0.0, 0.0, 0.0, 0.0);
  ASSERT_EQ(vel.precalcCharacteristic(), K_FML_S_OK);
  vel.getCharacteristic(0, &v);
  EXPECT_NEAR(v, 1.2, 1e-9);

  // A new inclined sine searches its own curve, not the straight line of
  // parameters it has not set yet.
  LawRRsinAcc inclined;
  ASSERT_EQ(inclined.precalcCharacteristic(), K_FML_S_OK);
  inclined.LawIncSin::getCharacteristicNF(0, &v);
  EXPECT_NEAR(v, 2.0 / 1.134, 2e-3);
}

TEST_F(LawForms, AccelerationCamFindsItsMomentInsideTheRange) {
  // y = x - x^3/3 before the stroke is taken out: M(0) = M(1) = 0, and the
  // inner extreme at sqrt(1/3) is (2/3) * (-2/sqrt 3).
  LawACam law;
  setUp(law, 1.0, 0.0, 0.0, -2.0);
  double stroke = 0.0;
  ASSERT_EQ(law.getGainY(&stroke), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(stroke, 2.0 / 3.0);
  double m = 0.0;
  ASSERT_EQ(law.getCharacteristic(3, &m), K_FML_S_OK);
  EXPECT_NEAR(m, (2.0 / 3.0) * (-2.0 / std::sqrt(3.0)), 1e-12);
  EXPECT_EQ(law.getCharacteristic(7, &m), K_FML_E_NOTIMPL);
  EXPECT_EQ(m, 0.0);
}

TEST_F(LawForms, TheOvershootFreeQuinticHasTheEmptySecondBase) {
  LawBBpoly5Osc law;
  EXPECT_NE(dynamic_cast<LawMarker*>(&law), nullptr);
  LawRRsinAcc inclined;
  EXPECT_NE(dynamic_cast<LawMarker*>(&inclined), nullptr);
}

}  // namespace
}  // namespace motion::flexprofile
