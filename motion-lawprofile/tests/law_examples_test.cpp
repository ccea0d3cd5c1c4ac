// Worked examples of the individual laws.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "law_catalogue.h"
#include "law_probe.h"
#include "motion/flexprofile/laws.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

using testing_probe::Probe;

using testing::Config;
using testing::configure;

constexpr double kPi = 3.141592653589793;

class LawExamples : public testing_support::FpCleanTest {
protected:
  static Config boundaries(double vL, double aL, double vR, double aR) {
    Config c;
    c.left[0] = vL;
    c.left[1] = aL;
    c.right[0] = vR;
    c.right[1] = aR;
    return c;
  }
  static Config limited(Config c, double v, double a, double d, double js = 0.0, double je = 0.0) {
    c.limits[0] = v;
    c.limits[1] = a;
    c.limits[2] = d;
    c.limits[3] = js;
    c.limits[4] = je;
    return c;
  }
  static double characteristic(const Law& law, FML_CharacteristicType t) {
    double v = 0.0;
    EXPECT_EQ(law.getCharacteristicNF(t, &v), K_FML_S_OK) << t;
    return v;
  }
  static FML_SegmentValidStatus status(const Law& law) {
    FML_SegmentValidStatus s = 99;
    EXPECT_EQ(law.checkValid(&s), K_FML_S_OK);
    return s;
  }
};

// --- dwell-to-dwell and symmetric laws ----------------------------------------------

TEST_F(LawExamples, CycloidIsTheClosedForm) {
  LawRRsinBestehorn sut;
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  for (double x : {0.0, 0.1, 0.3, 0.5, 0.8, 1.0}) {
    EXPECT_NEAR(sut.calculateNF(0, x), x - std::sin(2 * kPi * x) / (2 * kPi), 1e-15);
    EXPECT_NEAR(sut.calculateNF(1, x), 1 - std::cos(2 * kPi * x), 1e-14);
  }
}

TEST_F(LawExamples, CycloidCharacteristicsAtLambdaQuarter) {
  LawRRsinBestehorn sut;
  sut.setLambda(0.25);
  const double expected[7] = {2.0, 12.56, 158.0, 16.32, 0.0, -6.28 / 1.5, -158.0};
  for (FML_CharacteristicType t = 0; t < 7; ++t) {
    EXPECT_NEAR(characteristic(sut, t), expected[t], 1e-9) << t;
  }
  double v = 1.0;
  EXPECT_EQ(sut.getCharacteristicNF(7, &v), K_FML_E_NOTIMPL);
  EXPECT_EQ(v, 0.0);
}

TEST_F(LawExamples, SimpleHarmonicStartsWithItsFullAcceleration) {
  LawRRsin sut;
  EXPECT_DOUBLE_EQ(sut.calculateNF(2, 0.0), 4.934802200544679);
  EXPECT_EQ(characteristic(sut, 2), 1e11);
  EXPECT_EQ(sut.calculateNF(4, 0.3), 0.0);
  // Non-zero boundary accelerations suit only the simple harmonic law.
  const Config withAcc = boundaries(0.0, 1.0, 0.0, 1.0);
  configure(sut, withAcc);
  EXPECT_EQ(status(sut), K_FML_VALID);
  LawRRmodSin modSin;
  configure(modSin, withAcc);
  EXPECT_EQ(status(modSin), K_FML_INVALID_BOUNDING_VALUES);
  LawRRsinGutman gutman;
  configure(gutman, withAcc);
  EXPECT_EQ(status(gutman), K_FML_INVALID_BOUNDING_VALUES);
}

TEST_F(LawExamples, DwellPolynomialsAreTheClosedForms) {
  LawRRpoly5 poly5;
  LawRRpoly7 poly7;
  for (double x : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    EXPECT_NEAR(poly5.calculateNF(0, x), 10 * std::pow(x, 3) - 15 * std::pow(x, 4) + 6 * std::pow(x, 5), 1e-14);
    EXPECT_NEAR(poly7.calculateNF(0, x),
                35 * std::pow(x, 4) - 84 * std::pow(x, 5) + 70 * std::pow(x, 6) - 20 * std::pow(x, 7), 1e-13);
  }
  // Outside the step the polynomial goes on, the mirrored laws stop.
  EXPECT_NEAR(poly5.calculateNF(0, 1.2), 10 * std::pow(1.2, 3) - 15 * std::pow(1.2, 4) + 6 * std::pow(1.2, 5), 1e-12);
  LawRRpoly8 poly8;
  LawRRmodTrapez trapez;
  LawRRParabola parabola;
  EXPECT_EQ(poly8.calculateNF(0, 1.2), 0.0);
  EXPECT_EQ(trapez.calculateNF(1, 1.2), 0.0);
  EXPECT_EQ(parabola.calculateNF(0, 1.2), 0.0);
}

TEST_F(LawExamples, SymmetricDwellLawsArePointSymmetricAtHalfLambda) {
  LawRRsinBestehorn a;
  LawRRsin b;
  LawRRsinGutman c;
  LawRRmodSin d;
  LawRRpoly5 e;
  LawRRpoly7 f;
  LawRRpoly8 g;
  LawRRmodTrapez h;
  LawRRParabola i;
  LawRRsinAcc j;
  LawRRsinTor k;
  for (Law* law : std::initializer_list<Law*>{&a, &b, &c, &d, &e, &f, &g, &h, &i, &j, &k}) {
    ASSERT_EQ(law->init(), K_FML_S_OK);
    EXPECT_NEAR(law->calculateNF(0, 0.5), 0.5, 1e-12);
    for (double x : {0.05, 0.2, 0.33, 0.45}) {
      EXPECT_NEAR(law->calculateNF(0, 1.0 - x), 1.0 - law->calculateNF(0, x), 1e-9) << typeid(*law).name();
    }
  }
}

TEST_F(LawExamples, ParabolaAndModifiedTrapezoidValues) {
  LawRRParabola parabola;
  EXPECT_EQ(parabola.calculateNF(2, 0.5), 4.0);
  EXPECT_EQ(parabola.calculateNF(1, 0.5), 2.0);
  LawRRmodTrapez trapez;
  EXPECT_DOUBLE_EQ(trapez.calculateNF(2, 0.25), 4.888123762813258);
  EXPECT_EQ(trapez.calculateNF(3, 0.25), 0.0);
  EXPECT_DOUBLE_EQ(trapez.calculateNF(2, 0.75), -4.888123762813258);
  EXPECT_NEAR(trapez.calculateNF(1, 0.5), 2.0, 1e-12);
  LawRRpoly5 poly5;
  poly5.setLambda(0.25);
  EXPECT_NEAR(characteristic(poly5, 1), 11.547, 1e-9);
  Config acc = boundaries(0.0, 1.0, 0.0, 0.0);
  configure(parabola, acc);
  EXPECT_EQ(status(parabola), K_FML_VALID);
  configure(poly5, acc);
  EXPECT_EQ(status(poly5), K_FML_INVALID_BOUNDING_VALUES);
  poly5.setBoundaryLeft(0.0, 0.0, 0.0);
  EXPECT_EQ(status(poly5), K_FML_VALID);
}

TEST_F(LawExamples, LinearAndDwell) {
  LawGGLinear line;
  EXPECT_EQ(line.calculateNF(0, 0.25), 0.25);
  EXPECT_EQ(line.calculateNF(1, 0.25), 1.0);
  EXPECT_EQ(line.calculateNF(2, 0.25), 0.0);
  EXPECT_EQ(line.calculateNF(0, 1.5), 1.5);
  configure(line, boundaries(2.0, 0.0, 2.0, 0.0));
  EXPECT_EQ(status(line), K_FML_VALID);
  LawRRLinear dwell;
  dwell.setGainY(5.0);
  EXPECT_EQ(status(dwell), K_FML_INVALID_GAIN);
  dwell.setGainY(0.0);
  EXPECT_EQ(status(dwell), K_FML_VALID);
  dwell.setGainY(1e-11);
  EXPECT_EQ(status(dwell), K_FML_VALID);
}

// --- polynomial laws --------------------------------------------------------------------

TEST_F(LawExamples, GeneralPolynomialCoefficients) {
  struct Case {
    const char* name;
    Law* law;
    std::function<double(unsigned)> coefficient;
    double lambda;
    std::vector<double> coefficients;  // c1..cn
  };
  Probe<LawPoly3> p3;
  Probe<LawPoly5> p5;
  Probe<LawPoly7> p7;
  Probe<LawPoly4> p4half;
  Probe<LawPoly4> p4third;
  Probe<LawPoly4Type2> half;
  const std::vector<Case> cases = {
      {"Poly3", &p3, [&](unsigned k) { return p3.coefficient(k); }, 0.5, {0, 3, -2}},
      {"Poly5", &p5, [&](unsigned k) { return p5.coefficient(k); }, 0.5, {0, 0, 10, -15, 6}},
      {"Poly7", &p7, [&](unsigned k) { return p7.coefficient(k); }, 0.5, {0, 0, 0, 35, -84, 70, -20}},
      {"Poly4 lambda 0.5", &p4half, [&](unsigned k) { return p4half.coefficient(k); }, 0.5, {0, 3, -2, 0}},
      {"Poly4 lambda 1/3", &p4third, [&](unsigned k) { return p4third.coefficient(k); }, 1.0 / 3.0, {0, 6, -8, 3}},
      {"Poly4Type2", &half, [&](unsigned k) { return half.coefficient(k); }, 0.5, {0, 0, 8, -8}},
  };
  for (const Case& c : cases) {
    c.law->setLambda(c.lambda);
    ASSERT_EQ(c.law->init(), K_FML_S_OK) << c.name;
    for (unsigned k = 1; k <= c.coefficients.size(); ++k) {
      EXPECT_NEAR(c.coefficient(k), c.coefficients[k - 1], 1e-12) << c.name << " c" << k;
    }
  }
  EXPECT_NEAR(p4third.calculateNF(2, 1.0 / 3.0), 0.0, 1e-12);
  // Near (not at) a vanishing denominator the quartic is steep yet valid.
  Probe<LawPoly4> p4steep;
  p4steep.setLambda(0.211325);
  FML_SegmentValidStatus status = K_FML_INVALID_LAMBDA;
  p4steep.checkValid(&status);
  EXPECT_EQ(status, K_FML_VALID);
  ASSERT_EQ(p4steep.init(), K_FML_S_OK);
  EXPECT_GT(std::fabs(p4steep.coefficient(4)), 1e5);
  EXPECT_NEAR(p4steep.calculateNF(0, 1.0), 1.0, 1e-9);
  EXPECT_NEAR(p4steep.calculateNF(2, 0.211325), 0.0, 1e-6);
  EXPECT_NEAR(half.calculateNF(0, 0.5), 0.5, 1e-15);
  EXPECT_NEAR(half.calculateNF(0, 1.0), 0.0, 1e-15);
  EXPECT_NEAR(half.calculateNF(0, 1.5), 1.0 - half.calculateNF(0, -0.5), 1e-15);
  LawPoly8Type2 p8;
  p8.init();
  EXPECT_NEAR(p8.calculateNF(0, 0.5), 0.5, 1e-12);
  EXPECT_NEAR(p8.calculateNF(0, 1.0), -32.0, 1e-9);
}

TEST_F(LawExamples, ParabolaPolynomialAsStraightLine) {
  LawPoly2 sut;
  sut.setBoundaryLeft(1.0, 0.0, 0.0);
  sut.init();
  EXPECT_EQ(characteristic(sut, 0), 1.0);
  EXPECT_EQ(characteristic(sut, 4), 1.0);
  EXPECT_EQ(characteristic(sut, 1), 0.0);
  EXPECT_EQ(sut.calculateNF(3, 0.5), 0.0);
  EXPECT_EQ(sut.calculateNF(4, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(sut.GetCvValue(), 2.0);
}

TEST_F(LawExamples, CoefficientsInRealUnits) {
  LawPoly5 sut;
  sut.setGainY(3.0);
  sut.setGainX(2.0);
  sut.setOffsetY(6.0);
  double c[6] = {};
  unsigned count = 0;
  EXPECT_EQ(sut.getCoefficients(c, 5, &count, 0), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.getCoefficients(c, 6, &count, 1), K_FML_E_INVALIDARG);
  // No buffer or no place for the count: refused, nothing written.
  EXPECT_EQ(sut.getCoefficients(nullptr, 6, &count, 0), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.getCoefficients(c, 6, nullptr, 0), K_FML_E_INVALIDARG);
  EXPECT_EQ(c[0], 0.0);
  ASSERT_EQ(sut.getCoefficients(c, 6, &count, 0), K_FML_S_OK);
  EXPECT_EQ(count, 6u);
  EXPECT_DOUBLE_EQ(c[0], 6.0);
  EXPECT_DOUBLE_EQ(c[3], 10.0 * 3.0 / 8.0);
  EXPECT_DOUBLE_EQ(c[5], 6.0 * 3.0 / 32.0);
  double d[3] = {0.0, 1.0, 1.0};
  ASSERT_EQ(sut.DenormalizeCoefficients(d, 3), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(d[1], 1.5);
  EXPECT_DOUBLE_EQ(d[2], 0.75);
  LawPoly7 septic;
  double untouched[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  unsigned n = 77;
  EXPECT_EQ(septic.getCoefficients(untouched, 8, &n, 0), K_FML_S_OK);
  EXPECT_EQ(untouched[0], 9.0);
  EXPECT_EQ(n, 77u);
  LawGGpoly5 gg;
  EXPECT_EQ(gg.getCoefficients(c, 6, &count, 0), K_FML_S_OK);
  EXPECT_EQ(count, 6u);
  LawPoly8Type2 p8;
  double c9[9];
  EXPECT_EQ(p8.getCoefficients(c9, 9, &count, 0), K_FML_S_OK);
  EXPECT_EQ(count, 9u);
  EXPECT_EQ(p8.getCoefficients(c9, 8, &count, 0), K_FML_E_INVALIDARG);
  EXPECT_EQ(p8.getCoefficients(c9, 9, &count, 1), K_FML_E_INVALIDARG);
  // Equal boundary velocities of 1: the half-wave quartic is the line y = x.
  LawPoly4Type2 p4;
  p4.setBoundaryLeft(1.0, 0.0, 0.0);
  p4.setBoundaryRight(1.0, 0.0, 0.0);
  double c5[5] = {};
  EXPECT_EQ(p4.getCoefficients(c5, 4, &count, 0), K_FML_E_INVALIDARG);
  ASSERT_EQ(p4.getCoefficients(c5, 5, &count, 0), K_FML_S_OK);
  EXPECT_EQ(count, 5u);
  EXPECT_DOUBLE_EQ(c5[1], 1.0);
  EXPECT_DOUBLE_EQ(c5[2], 0.0);
  EXPECT_DOUBLE_EQ(c5[3], 0.0);
  EXPECT_DOUBLE_EQ(c5[4], 0.0);
  EXPECT_DOUBLE_EQ(p4.calculateNF(0, 1.0), 1.0);
  sut.setGainX(0.0);
  EXPECT_EQ(sut.DenormalizeCoefficients(d, 3), K_FML_E_INVALIDARG);
}

TEST_F(LawExamples, BoundaryTypedLawsCheckTheirKinds) {
  struct Case {
    const char* name;
    Law* law;
    Config cfg;
    FML_SegmentValidStatus expected;
  };
  LawGRpoly5 gr5;
  LawRGpoly7 rg7;
  LawRGpoly5 rg5;
  LawBBpoly5 bb5;
  LawGGpoly7 gg7;
  LawPoly4Type2 half;
  Config jerkLeft;
  jerkLeft.left[2] = 0.5;
  Config accLeft;
  accLeft.left[1] = 0.1;
  const std::vector<Case> cases = {
      {"GRpoly5 moving start", &gr5, boundaries(0.8, 0.0, 0.0, 0.0), K_FML_VALID},
      {"GRpoly5 moving end", &gr5, boundaries(0.8, 0.0, 0.1, 0.0), K_FML_INVALID_BOUNDING_VALUES},
      {"RGpoly7 jerk", &rg7, jerkLeft, K_FML_INVALID_BOUNDING_VALUES},
      {"RGpoly5 jerk", &rg5, jerkLeft, K_FML_VALID},
      {"BBpoly5 anything", &bb5, boundaries(3.0, -2.0, 7.0, 1.0), K_FML_VALID},
      {"GGpoly7 acceleration", &gg7, accLeft, K_FML_INVALID_BOUNDING_VALUES},
      {"Poly4Type2 acceleration", &half, accLeft, K_FML_INVALID_BOUNDING_VALUES},
  };
  for (const Case& c : cases) {
    configure(*c.law, c.cfg);
    EXPECT_EQ(status(*c.law), c.expected) << c.name;
  }
  configure(gr5, boundaries(0.8, 0.0, 0.0, 0.0));
  gr5.init();
  EXPECT_NEAR(gr5.calculateNF(1, 0.0), 0.8, 1e-15);
  EXPECT_NEAR(gr5.calculateNF(1, 1.0), 0.0, 1e-13);
}

// The setters refuse a value that is not a number; a stored one still
// counts as a value that differs from zero, so the check cannot pass it.
template <typename L>
class StoredBoundary : public L {
public:
  void put(bool left, int k, double v) { (left ? this->m_boundaryLeft : this->m_boundaryRight)[k] = v; }
};

TEST_F(LawExamples, ABoundaryValueThatIsNoNumberIsNoZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  StoredBoundary<LawBBpoly5> bb5;
  StoredBoundary<LawGGpoly5> gg5;
  StoredBoundary<LawGRpoly7> gr7;
  StoredBoundary<LawRGpoly5> rg5;
  StoredBoundary<LawPoly4Type2> half4;
  StoredBoundary<LawPoly8Type2> half8;
  struct Case {
    const char* name;
    Law* law;
    std::function<void()> store;
    FML_SegmentValidStatus expected;
  };
  const std::vector<Case> cases = {
      {"BBpoly5 any", &bb5, [&] { bb5.put(true, 1, nan); bb5.put(false, 0, nan); }, K_FML_VALID},
      {"GGpoly5 right acceleration", &gg5, [&] { gg5.put(false, 1, nan); }, K_FML_INVALID_BOUNDING_VALUES},
      {"GGpoly5 velocity", &gg5, [&] { gg5.put(false, 1, 0.0); gg5.put(true, 0, nan); }, K_FML_VALID},
      {"GRpoly7 right jerk", &gr7, [&] { gr7.put(false, 2, nan); }, K_FML_INVALID_BOUNDING_VALUES},
      {"RGpoly5 left velocity", &rg5, [&] { rg5.put(true, 0, nan); }, K_FML_INVALID_BOUNDING_VALUES},
      {"Poly4Type2 velocity", &half4, [&] { half4.put(false, 0, nan); }, K_FML_VALID},
      {"Poly8Type2 left jerk", &half8, [&] { half8.put(true, 2, nan); }, K_FML_INVALID_BOUNDING_VALUES},
  };
  for (const Case& c : cases) {
    c.store();
    EXPECT_EQ(status(*c.law), c.expected) << c.name;
  }
}

TEST_F(LawExamples, OvershootFreeQuintic) {
  Probe<LawBBpoly5Osc> sut;
  configure(sut, boundaries(0.5, 0.0, 3.0, 0.0));
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  EXPECT_NEAR(sut.pieceEnd1(), 1.0 - 0.5 / 1.05, 1e-12);
  for (int i = 0; i <= 1000; ++i) {
    const double v = sut.calculateNF(1, i / 1000.0);
    EXPECT_GE(v, 0.5 - 1e-9);
    EXPECT_LE(v, 3.0 + 1e-9);
  }
  EXPECT_DOUBLE_EQ(sut.calculateNF(1, 0.3), 0.5);
  configure(sut, boundaries(0.5, 0.0, 1.2, 0.0));
  sut.init();
  EXPECT_EQ(sut.pieceEnd1(), 0.0);  // one quintic
  configure(sut, boundaries(2.0, 0.0, 2.0, 0.0));
  sut.init();
  EXPECT_TRUE(sut.isInverse());
  EXPECT_NEAR(sut.calculateNF(0, 0.0), 0.0, 1e-6);
  EXPECT_NEAR(sut.calculateNF(0, 1.0), 1.0, 1e-6);
  EXPECT_NEAR(sut.calculateNF(1, 0.0), 2.0, 1e-3);
  // Beyond the segment the inverse is still exactly three Newton steps from
  // t = x, wherever they lead.
  {
    double q[5];
    sut.solvePoly5(q, 0.5, 0.5, 0.0, 0.0);
    auto Q = [&](double t) { return t * (q[0] + t * (q[1] + t * (q[2] + t * (q[3] + t * q[4])))); };
    auto dQ = [&](double t) { return q[0] + t * (2 * q[1] + t * (3 * q[2] + t * (4 * q[3] + t * 5 * q[4]))); };
    auto newton = [&](double s, double t) {
      for (int i = 0; i < 3; ++i) {
        t -= (Q(t) - s) / dQ(t);
      }
      return t;
    };
    for (double x : {5.0, -3.0, 5e50, -1e60}) {
      EXPECT_DOUBLE_EQ(sut.calculateNF(0, x), newton(x, x)) << x;
      // The neighbouring targets of the velocity start from x too.
      EXPECT_DOUBLE_EQ(sut.calculateNF(1, x), (newton(x + 0.0001, x) - newton(x - 0.0001, x)) * 5000.0) << x;
    }
    // So far out the quintic of the first step overflows (the fixture fails
    // on the flag): no step is taken and the target stays where it started.
    for (double x : {1e70, -1e300}) {
      const double y = sut.calculateNF(0, x);
      EXPECT_TRUE(std::isfinite(y)) << x;
      EXPECT_EQ(y, x);
    }
  }
  configure(sut, boundaries(0.0, 3.0, 0.0, -1.0));
  sut.init();
  EXPECT_NEAR(sut.calculateNF(0, 0.3), 10 * 0.027 - 15 * 0.0081 + 6 * 0.00243, 1e-12);
  EXPECT_NEAR(sut.calculateDyn(1, 0.3),
              sut.calculateNF(2, 0.3) * sut.calculateNF(2, 0.3) + sut.calculateNF(1, 0.3) * sut.calculateNF(3, 0.3),
              1e-12);
}

TEST_F(LawExamples, VelocityLimitedQuintic) {
  Probe<LawRRpoly5Vel> sut;
  configure(sut, limited(Config{}, 1.5, 0.0, 0.0));
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  EXPECT_TRUE(sut.isThreePhase());
  EXPECT_NEAR(sut.pieceEnd1(), 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(sut.pieceEnd2(), 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(sut.calculateNF(0, 1.0 / 3.0), 0.25, 1e-12);
  EXPECT_NEAR(sut.calculateNF(1, 0.5), 1.5, 1e-12);
  configure(sut, limited(Config{}, 1.0, 0.0, 0.0));
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  EXPECT_NEAR(sut.calculateNF(0, 0.3), 0.3, 1e-12);
  Probe<LawBBpoly5Vel> bb;
  configure(bb, limited(boundaries(0.0, 0.0, 0.5, 0.0), 2.0, 0.0, 0.0));
  ASSERT_EQ(bb.init(), K_FML_S_OK);
  EXPECT_FALSE(bb.isThreePhase());
  EXPECT_NEAR(bb.calculateNF(1, 1.0), 0.5, 1e-12);
  configure(sut, boundaries(0.0, 0.2, 0.0, 0.0));
  EXPECT_EQ(status(sut), K_FML_INVALID_BOUNDING_VALUES);
  Config bent;
  bent.lambda = 1.2;
  configure(sut, bent);
  EXPECT_EQ(status(sut), K_FML_VALID);  // the setter clamps 1.2 to 1.0
  // The check itself, on a turning point that reached the law unclamped.
  for (const double lambda : {1.2, -0.1}) {
    sut.storeLambda(lambda);
    EXPECT_EQ(status(sut), K_FML_INVALID_LAMBDA) << lambda;
  }
}

// --- velocity trapezoids and interpolators ------------------------------------------------

TEST_F(LawExamples, VelocityTrapezoidSizing) {
  struct Case {
    const char* name;
    double vL, vR, A;
    double T1, T2, T3, a1, a3;
  };
  const Case cases[] = {
      {"speed up and down", 0.5, 0.5, 8.0, 0.0669873, 0.8660254, 0.0669873, 8.0, 8.0},
      {"speed up twice", 0.2, 1.5, 6.0, 0.1402482, 0.7833333, 0.0764184, 6.0, -6.0},
      {"valley", 1.5, 1.5, 3.0, 0.2113249, 1.0 - 2 * 0.2113249, 0.2113249, -3.0, -3.0},
  };
  for (const Case& c : cases) {
    Probe<LawGGVelTrapezAcc> sut;
    configure(sut, limited(boundaries(c.vL, 0.0, c.vR, 0.0), 0.0, c.A, c.A));
    ASSERT_EQ(sut.init(), K_FML_S_OK) << c.name;
    const TrapezProfile& p = sut.profile();
    EXPECT_NEAR(p.T1, c.T1, 1e-6) << c.name;
    EXPECT_NEAR(p.T2, c.T2, 1e-6) << c.name;
    EXPECT_NEAR(p.T3, c.T3, 1e-6) << c.name;
    EXPECT_EQ(p.a1, c.a1) << c.name;
    EXPECT_EQ(p.a3, c.a3) << c.name;
    EXPECT_NEAR(p.S3, 1.0, 1e-12) << c.name;
    EXPECT_EQ(sut.calculateNF(0, 1.2), 0.0);
  }
  Probe<LawGGVelTrapezVel> vel;
  configure(vel, limited(Config{}, 1.5, 0.0, 0.0));
  ASSERT_EQ(vel.init(), K_FML_S_OK);
  EXPECT_NEAR(vel.profile().T1, 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(vel.profile().T2, 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(vel.profile().a1, 4.5, 1e-12);
  double v = 1.0;
  EXPECT_EQ(vel.getCharacteristicNF(7, &v), K_FML_E_NOTIMPL);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(characteristic(vel, 2), 0.0);
}

TEST_F(LawExamples, InterpolatorsReportTheMasterRangeTheyNeed) {
  struct Case {
    const char* name;
    bool sine;
    double vL, vR, V, A, D;
    double T, T1, T2, T3;  // before renormalisation
  };
  const Case cases[] = {
      {"acc cruise", false, 0.0, 0.0, 2.0, 10.0, 10.0, 0.7, 0.2, 0.3, 0.2},
      {"sin cruise", true, 0.0, 0.0, 2.0, 10.0, 10.0, 0.9, 0.4, 0.1, 0.4},
      {"acc no cruise", false, 0.0, 0.0, 2.0, 2.0, 2.0, std::sqrt(2.0), std::sqrt(0.5), 0.0, std::sqrt(0.5)},
      {"sin no cruise", true, 0.0, 0.0, 2.0, 2.0, 2.0, 2.0, 1.0, 0.0, 1.0},
      {"acc moving start", false, 0.5, 0.0, 1.0, 4.0, 2.0, 1.28125, 0.125, 0.65625, 0.5},
      {"sin moving start", true, 0.5, 0.0, 1.0, 4.0, 2.0, 1.5625, 0.25, 0.3125, 1.0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Law> law;
    if (c.sine) {
      law = std::make_unique<Probe<LawIntSin>>();
    } else {
      law = std::make_unique<Probe<LawIntAcc>>();
    }
    Config cfg = limited(boundaries(c.vL, 0.0, c.vR, 0.0), c.V, c.A, c.D);
    cfg.gainX = 3.0;
    cfg.gainY = 2.0;
    // Limits in real units for the normalised values above.
    cfg.left[0] *= 2.0 / 3.0;
    cfg.right[0] *= 2.0 / 3.0;
    cfg.limits[0] *= 2.0 / 3.0;
    cfg.limits[1] *= 2.0 / 9.0;
    cfg.limits[2] *= 2.0 / 9.0;
    configure(*law, cfg);
    double range = 0.0;
    ASSERT_EQ(law->getGainX(&range), K_FML_S_OK) << c.name;
    EXPECT_NEAR(range, 3.0 * c.T, 1e-9) << c.name;
    const TrapezProfile& p =
        c.sine ? dynamic_cast<Probe<LawIntSin>&>(*law).profile() : dynamic_cast<Probe<LawIntAcc>&>(*law).profile();
    EXPECT_NEAR(p.T1, c.T1 / c.T, 1e-9) << c.name;
    EXPECT_NEAR(p.T2, c.T2 / c.T, 1e-9) << c.name;
    EXPECT_NEAR(p.T3, c.T3 / c.T, 1e-9) << c.name;
    // Limits and boundaries read back unchanged in real units.
    double lv, la, ld, lj1, lj2;
    law->getLimits(&lv, &la, &ld, &lj1, &lj2);
    EXPECT_NEAR(lv, cfg.limits[0], 1e-12);
    EXPECT_NEAR(la, cfg.limits[1], 1e-12);
    double end = 0.0;
    law->calculateRight(0, &end);
    EXPECT_NEAR(end, 2.0, 1e-9);
    // The real velocity never exceeds the real limit.
    for (int i = 0; i <= 200; ++i) {
      double vel = 0.0;
      law->calculate(1, range * i / 200.0, &vel);
      EXPECT_LE(std::fabs(vel), cfg.limits[0] + 1e-9) << c.name;
      double acc = 0.0;
      law->calculate(2, range * i / 200.0, &acc);
      EXPECT_LE(std::fabs(acc), std::max(cfg.limits[1], cfg.limits[2]) + 1e-9) << c.name;
    }
    // A second sizing computes T = 1 and changes nothing.
    ASSERT_EQ(law->initNF(), K_FML_S_OK);
    double again = 0.0;
    law->getGainX(&again);
    EXPECT_NEAR(again, range, 1e-9 * range) << c.name;
  }
  // A sizing whose stroke misses 1 (the no-cruise root of a velocity that
  // passes the limit) is reported, but stays done: the range is 2.
  Probe<LawIntAcc> missed;
  configure(missed, limited(boundaries(0.0, 0.0, 2.0, 0.0), 0.5, 1.0, 1.0));
  EXPECT_EQ(missed.init(), K_FML_E_CHECK_LIMIT_UNREACHABLE);
  EXPECT_NEAR(missed.profile().S3, 2.0, 1e-9);
  EXPECT_NEAR(missed.profile().T1 + missed.profile().T2 + missed.profile().T3, 1.0, 1e-12);
  Probe<LawIntSin> sin;
  configure(sin, limited(Config{}, 2.0, 10.0, 10.0));
  sin.init();
  const TrapezProfile& p = sin.profile();
  EXPECT_EQ(sin.calculateNF(2, p.T1), 0.0);  // x = T1 belongs to the cruise
  EXPECT_NEAR(sin.calculateNF(2, 0.0), 0.0, 1e-15);
  EXPECT_NEAR(sin.calculateNF(2, 1.0), 0.0, 1e-12);
}

TEST_F(LawExamples, JerkLimitedInterpolatorSizing) {
  struct Case {
    const char* name;
    double vL, vR, V, A, J;
    double T;                // normalised duration before renormalisation
    double phases[7];        // T1..T7 before renormalisation
    double cruise;           // cruise velocity before renormalisation
  };
  const Case cases[] = {
      {"reaches all limits", 0, 0, 2, 10, 100, 0.8, {0.1, 0.1, 0.1, 0.2, 0.1, 0.1, 0.1}, 2.0},
      {"cruise lowered", 0, 0, 2, 2, 10, 1.6282857,
       {0.2, 0.4141428, 0.2, 0.0, 0.2, 0.4141428, 0.2}, 1.2282857},
      {"moving ends", 0.5, 0.2, 1.5, 5, 50, 0.1 * 5 + 0.16 + 0.2626667,
       {0.1, 0.1, 0.1, 0.2626667, 0.1, 0.16, 0.1}, 1.5},
      {"acceleration out of reach", 1, 1, 1.2, 5, 50, 4 * 0.0632456 + (1.0 - 2 * 1.2 * 0.0632456 * 2) / 1.2,
       {0.0632456, 0.0, 0.0632456, -1, 0.0632456, 0.0, 0.0632456}, 1.2},
      {"short constant acceleration dropped", 0, 0, 1.005, 10, 100, 1.2, {0.1, 0.0, 0.1, 0.8, 0.1, 0.0, 0.1}, 1.0},
      {"shortest jerk phase", 0, 0, 2, 10, 100000, 2 * (0.001 + 0.199 + 0.001) + 0.299,
       {0.001, 0.199, 0.001, 0.299, 0.001, 0.199, 0.001}, 2.0},
      {"cruise only", 0.5, 0.5, 0.5, 10, 100, 2.0, {0, 0, 0, 2.0, 0, 0, 0}, 0.5},
  };
  for (const Case& c : cases) {
    Probe<LawIntJrk> sut;
    configure(sut, limited(boundaries(c.vL, 0.0, c.vR, 0.0), c.V, c.A, c.A, c.J, c.J));
    double range = 0.0;
    ASSERT_EQ(sut.getGainX(&range), K_FML_S_OK) << c.name;
    const double T = c.phases[3] < 0 ? range : c.T;
    EXPECT_NEAR(range, T, 1e-5) << c.name;
    for (int k = 1; k <= 7; ++k) {
      if (c.phases[k - 1] >= 0.0) {
        EXPECT_NEAR(sut.phaseDuration(k) * range, c.phases[k - 1], 2e-6) << c.name << " T" << k;
      }
    }
    EXPECT_NEAR(sut.cruiseVelocity() / range, c.cruise, 2e-6) << c.name;
    double end = 0.0;
    sut.calculateRight(0, &end);
    EXPECT_NEAR(end, 1.0, 1e-9);
    for (int i = 0; i <= 400; ++i) {
      double v = 0.0, a = 0.0, j = 0.0;
      sut.calculate(1, range * i / 400.0, &v);
      sut.calculate(2, range * i / 400.0, &a);
      sut.calculate(3, range * i / 400.0, &j);
      EXPECT_LE(v, c.V + 1e-9) << c.name;
      EXPECT_LE(std::fabs(a), c.A + 1e-9) << c.name;
      if (c.J < 1000) {
        EXPECT_LE(std::fabs(j), c.J + 1e-6) << c.name;
      }
    }
  }
}

// --- sine laws with searched extremes ----------------------------------------------------

// A search asked for before the first evaluation prepares the law first:
// without its parameters it would search a straight line instead.
TEST_F(LawExamples, InclinedSineSearchBeforeTheFirstEvaluationSearchesTheLawsCurve) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<LawIncSin>()> make;
    double peak;
  };
  const Case cases[] = {
      {"acc", [] { return std::make_unique<LawRRsinAcc>(); }, 2.0 / 1.134},
      {"tor", [] { return std::make_unique<LawRRsinTor>(); }, 2.0 / 1.41},
  };
  for (const Case& c : cases) {
    std::unique_ptr<LawIncSin> law = c.make();
    ASSERT_EQ(law->precalcCharacteristic(), K_FML_S_OK) << c.name;
    double peak = 0.0;
    ASSERT_EQ(law->LawIncSin::getCharacteristicNF(0, &peak), K_FML_S_OK) << c.name;
    EXPECT_NEAR(peak, c.peak, 2e-3) << c.name;
  }
}

TEST_F(LawExamples, InclinedSines) {
  LawRRsinAcc acc;
  LawRRsinTor tor;
  acc.init();
  tor.init();
  EXPECT_NEAR(acc.calculateNF(1, 0.5), 2.0 / 1.134, 1e-3);
  EXPECT_NEAR(tor.calculateNF(1, 0.5), 2.0 / 1.41, 1e-3);
  for (double x : {0.0, 1.0}) {
    EXPECT_EQ(acc.calculateNF(1, x), 0.0);
    EXPECT_EQ(acc.calculateNF(2, x), 0.0);
  }
  EXPECT_EQ(acc.calculateNF(4, 0.3), 0.0);
  EXPECT_NE(acc.LawIncSin::calculateNF(4, 0.3), 0.0);
  ASSERT_EQ(acc.precalcCharacteristic(), K_FML_S_OK);
  // The search over the law's own curve finds the velocity peak.
  double peak = 0.0;
  ASSERT_EQ(acc.LawIncSin::getCharacteristicNF(0, &peak), K_FML_S_OK);
  EXPECT_NEAR(peak, 2.0 / 1.134, 2e-3);
  double v = 1.0;
  EXPECT_EQ(acc.getCharacteristicNF(7, &v), K_FML_E_NOTIMPL);
  EXPECT_EQ(acc.LawIncSin::getCharacteristicNF(7, &v), K_FML_E_NOTIMPL);
  Config bent;
  bent.lambda = 1.0;
  configure(tor, bent);
  EXPECT_EQ(status(tor), K_FML_VALID);
}

TEST_F(LawExamples, VelocityModifiedSine) {
  Probe<LawGGmodSin> sut;
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  EXPECT_NEAR(sut.accAmp1(), 5.52795707054409, 1e-12);
  EXPECT_NEAR(sut.accAmp2(), -5.52795707054409, 1e-12);
  LawRRmodSin reference;
  for (double x : {0.05, 0.125, 0.3, 0.5, 0.8, 0.875, 0.95}) {
    for (FML_Derivation d = 0; d <= 3; ++d) {
      EXPECT_NEAR(sut.calculateNF(d, x), reference.calculateNF(d, x), 1e-9 * (1 + std::fabs(reference.calculateNF(d, x))))
          << d << " " << x;
    }
  }
  configure(sut, boundaries(0.5, 0.0, 1.5, 0.0));
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  EXPECT_NEAR(sut.accAmp1(), kPi / 2, 1e-12);
  EXPECT_NEAR(sut.accAmp2(), kPi / 2, 1e-12);
  const double expected[][2] = {{0.125, 0.625}, {0.5, 1.0}, {0.875, 1.375}, {1.0, 1.5}};
  for (const auto& e : expected) {
    EXPECT_NEAR(sut.calculateNF(1, e[0]), e[1], 1e-12) << e[0];
  }
  EXPECT_NEAR(characteristic(sut, 1), kPi / 2, 1e-12);
  configure(sut, boundaries(3.0, 0.0, -1.0, 0.0));
  EXPECT_EQ(status(sut), K_FML_VALID);
  configure(sut, boundaries(0.0, 0.1, 0.0, 0.0));
  EXPECT_EQ(status(sut), K_FML_INVALID_BOUNDING_VALUES);
}

TEST_F(LawExamples, VelocityModifiedSineStaysWholeWhenOnlyLambdaChanges) {
  // A new lambda alone does not prepare the law again; the pulses must still
  // meet, or the slave would jump where the new lambda puts the switch.
  LawGGmodSin sut;
  configure(sut, boundaries(0.2, 0.0, 0.8, 0.0));
  ASSERT_EQ(sut.init(), K_FML_S_OK);
  ASSERT_EQ(sut.setLambda(0.3), K_FML_S_OK);
  for (double x : {0.3, 0.5, 0.075, 0.125}) {
    for (FML_Derivation d = 0; d <= 2; ++d) {
      EXPECT_NEAR(sut.calculateNF(d, x - 1e-9), sut.calculateNF(d, x + 1e-9), 1e-6) << d << " " << x;
    }
  }
  EXPECT_NEAR(sut.calculateNF(0, 1.0), 1.0, 1e-12);
  EXPECT_NEAR(sut.calculateNF(1, 1.0), 0.8, 1e-12);
}

// --- reversal laws --------------------------------------------------------------------------

TEST_F(LawExamples, RestToReversal) {
  Probe<LawRUharmonic> harmonic;
  ASSERT_EQ(harmonic.init(), K_FML_S_OK);
  EXPECT_NEAR(harmonic.amplitude2(), -5.214566064158095, 1e-12);
  EXPECT_NEAR(harmonic.amplitude1(), 5.214566064158095, 1e-12);
  EXPECT_NEAR(harmonic.calculateNF(0, 1.0), 1.0, 1e-12);
  EXPECT_NEAR(harmonic.calculateNF(1, 1.0), 0.0, 1e-12);
  EXPECT_NEAR(harmonic.calculateNF(2, 1.0), harmonic.amplitude2(), 1e-12);
  EXPECT_NEAR(characteristic(harmonic, 0), 1.6598, 1e-4);
  EXPECT_NEAR(harmonic.calculateNF(1, 0.5), characteristic(harmonic, 0), 1e-12);
  EXPECT_EQ(harmonic.calculateNF(0, 1.01), 0.0);
  Probe<LawRUmodTrapez> trapez;
  ASSERT_EQ(trapez.init(), K_FML_S_OK);
  EXPECT_NEAR(trapez.amplitude2(), -4.216483685918149, 1e-12);
  EXPECT_NEAR(trapez.amplitude1(), 4.684578605540442, 1e-12);
  EXPECT_DOUBLE_EQ(trapez.calculateNF(2, 0.2), trapez.amplitude1());
  EXPECT_DOUBLE_EQ(trapez.calculateNF(2, 0.7), trapez.amplitude2());
  EXPECT_NEAR(trapez.calculateNF(0, 1.0), 1.0, 1e-12);
  Probe<LawRUharmonic> given;
  configure(given, boundaries(0.0, 0.0, 0.0, -5.214));
  ASSERT_EQ(given.init(), K_FML_S_OK);
  EXPECT_NEAR(given.switchPoint(), 0.49994, 1e-5);
  EXPECT_NEAR(given.calculateNF(0, 1.0), 1.0, 1e-5);
  struct Case {
    double aR;
    double lambda;
    FML_SegmentValidStatus expected;
  };
  for (const Case& c : {Case{0.5, 0.5, K_FML_INVALID_BOUNDING_VALUES}, Case{-3.0, 0.5, K_FML_VALID},
                        Case{-3.0, 0.4, K_FML_INVALID_LAMBDA}, Case{0.0, 0.6, K_FML_INVALID_LAMBDA}}) {
    Config cfg = boundaries(0.0, 0.0, 0.0, c.aR);
    cfg.lambda = c.lambda;
    configure(harmonic, cfg);
    EXPECT_EQ(status(harmonic), c.expected) << c.aR << " " << c.lambda;
  }
}

// Before its set-up a reversal law has the switch point 0, and its pieces
// divide by it (z = 2*pi*x/xs, jerk 2*pi/xs): it answers 0 for every value
// and characteristic instead of no number.
TEST_F(LawExamples, RestToReversalBeforeItsSetUpAnswersZero) {
  const LawRUharmonic harmonic;
  const LawRUmodTrapez trapez;
  for (const Law* law : {static_cast<const Law*>(&harmonic), static_cast<const Law*>(&trapez)}) {
    for (FML_Derivation d = 0; d <= 3; ++d) {
      for (double x : {0.0, 0.1, 0.5, 1.0}) EXPECT_EQ(law->calculateNF(d, x), 0.0) << d << " " << x;
    }
    for (FML_CharacteristicType t = 0; t <= 6; ++t) {
      double value = 42.0;
      EXPECT_EQ(law->getCharacteristicNF(t, &value), K_FML_S_OK) << t;
      EXPECT_EQ(value, 0.0) << t;
    }
  }
}

// The set-up formulas as they stand, without the preparation's checks: a
// reversal acceleration too small for the fitted switch point puts it before
// the segment, so only the decelerating arc is left and the law would leave
// its dwell at speed; a turning point of 0 divides by zero. This is why
// init refuses both (the refusal cases of the profile check).
TEST_F(LawExamples, RestToReversalSetUpOutsideItsRangeIsNoLaw) {
  Probe<LawRUharmonic> harmonic;
  ASSERT_EQ(harmonic.initNFWithCaStar(-2.4), K_FML_S_OK);
  const double xs = harmonic.switchPoint();
  EXPECT_LT(xs, 0.0);
  // Velocity of the decelerating arc at x = 0, the only piece that covers it.
  const double v0 = (-2.0 * (1.0 - xs) / kPi) * -2.4 * std::cos((kPi / 2.0) / (1.0 - xs) * (0.0 - xs));
  EXPECT_GT(v0, 1.5) << "not at rest at the start";
  Probe<LawRUmodTrapez> trapez;
  ASSERT_EQ(trapez.initNFWithCaStar(-2.0), K_FML_S_OK);
  EXPECT_LT(trapez.switchPoint(), 0.0);

  std::feclearexcept(FE_ALL_EXCEPT);
  harmonic.initNFWithLambda(0.0, false);
  const bool divided = std::fetestexcept(FE_DIVBYZERO) != 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_TRUE(divided);
  EXPECT_TRUE(std::isinf(harmonic.amplitude1()));
}

TEST_F(LawExamples, ReversalToRestMirrorsTheRestToReversalLaw) {
  Probe<LawURharmonic> harmonic;
  ASSERT_EQ(harmonic.init(), K_FML_S_OK);
  EXPECT_NEAR(harmonic.amplitude2(), 5.2145661, 1e-7);
  EXPECT_NEAR(harmonic.amplitude1(), -5.2145661, 1e-7);
  EXPECT_NEAR(harmonic.calculateNF(2, 0.0), harmonic.amplitude2(), 1e-12);
  EXPECT_NEAR(harmonic.calculateNF(0, 1.0), 1.0, 1e-12);
  EXPECT_NEAR(harmonic.calculateNF(1, 0.0), 0.0, 1e-12);
  EXPECT_NEAR(harmonic.calculateNF(1, 1.0), 0.0, 1e-12);
  LawRUharmonic base;
  base.init();
  for (double x : {0.1, 0.4, 0.8}) {
    EXPECT_NEAR(harmonic.calculateNF(0, x), 1.0 - base.calculateNF(0, 1.0 - x), 1e-12);
  }
  Probe<LawURharmonic> given;
  configure(given, boundaries(0.0, 5.2145661, 0.0, 0.0));
  ASSERT_EQ(given.init(), K_FML_S_OK);
  EXPECT_NEAR(given.switchPoint(), 0.4999971, 1e-6);
  Probe<LawURmodTrapez> trapez;
  ASSERT_EQ(trapez.init(), K_FML_S_OK);
  EXPECT_NEAR(trapez.amplitude2(), 4.2164837, 1e-7);
  EXPECT_NEAR(trapez.amplitude1(), -4.6845786, 1e-7);
  EXPECT_NEAR(trapez.calculateNF(0, 0.0), 0.0, 1e-12);
  EXPECT_NEAR(trapez.calculateNF(2, 0.0), trapez.amplitude2(), 1e-12);
  configure(trapez, boundaries(0.0, -1.0, 0.0, 0.0));
  EXPECT_EQ(status(trapez), K_FML_INVALID_BOUNDING_VALUES);
}

TEST_F(LawExamples, ReversalToReversal) {
  Probe<LawUUsinLin> lin;
  ASSERT_EQ(lin.init(), K_FML_S_OK);
  EXPECT_NEAR(lin.calculateNF(1, 0.5), 2 * kPi / (kPi + 2), 1e-7);
  EXPECT_DOUBLE_EQ(lin.uuStretch() * lin.uuLambda(), 0.25);
  EXPECT_DOUBLE_EQ(lin.calculateNF(2, 0.0), lin.uuA());
  EXPECT_EQ(lin.calculateNF(0, -0.1), 0.0);
  EXPECT_EQ(lin.calculateNF(3, 1.1), 0.0);
  configure(lin, boundaries(0.0, 10.0, 0.0, -10.0));
  ASSERT_EQ(lin.init(), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(lin.uuLambda(), 0.5);
  EXPECT_NEAR(lin.uuStretch(), 1.3759691969420544 * (1 - std::sqrt(1 - 2.2831853071795862 / 5.0)), 1e-15);
  EXPECT_NEAR(lin.calculateNF(0, 1.0), 1.0, 1e-12);
  Probe<LawUUsin> sine;
  configure(sine, boundaries(0.0, 10.0, 0.0, -10.0));
  ASSERT_EQ(sine.init(), K_FML_S_OK);
  EXPECT_NEAR(sine.calculateNF(0, 1.0), 4 * 0.5 * 10 / (kPi * kPi), 1e-4);
  // Its own set: the stretch 1, while the set it inherits stays untouched.
  EXPECT_EQ(sine.uuStretch(), 1.0);
  EXPECT_EQ(sine.inheritedUuA(), 0.0);
  Config off;
  off.lambda = 0.5000001;
  configure(sine, off);
  EXPECT_EQ(status(sine), K_FML_INVALID_LAMBDA);
  configure(sine, boundaries(0.0, 0.0, 0.3, 0.0));
  EXPECT_EQ(status(sine), K_FML_INVALID_BOUNDING_VALUES);
  double v = 1.0;
  EXPECT_EQ(sine.getCharacteristicNF(7, &v), K_FML_E_NOTIMPL);
  EXPECT_EQ(v, 0.0);
}

// --- cams -------------------------------------------------------------------------------------

TEST_F(LawExamples, AccelerationCamStroke) {
  struct Case {
    const char* name;
    double vL, aL, aR;
    double stroke;
    double c1, c2, c3;
  };
  const Case cases[] = {
      {"line", 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0},
      {"parabola", 0.0, 2.0, 2.0, 1.0, 0.0, 1.0, 0.0},
      {"standstill", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
      {"double stroke", 2.0, 0.0, 0.0, 2.0, 1.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    Probe<LawACam> sut;
    configure(sut, boundaries(c.vL, c.aL, 0.0, c.aR));
    double stroke = -1.0;
    ASSERT_EQ(sut.getGainY(&stroke), K_FML_S_OK) << c.name;
    EXPECT_DOUBLE_EQ(stroke, c.stroke) << c.name;
    EXPECT_DOUBLE_EQ(sut.cubic(1), c.c1) << c.name;
    EXPECT_DOUBLE_EQ(sut.cubic(2), c.c2) << c.name;
    EXPECT_DOUBLE_EQ(sut.cubic(3), c.c3) << c.name;
    double v = -1.0;
    sut.calculateLeft(1, &v);
    EXPECT_NEAR(v, c.stroke == 0.0 ? 0.0 : c.vL, 1e-12) << c.name;
  }
}

TEST_F(LawExamples, VelocityCamsComputeTheirStrokeOnceAndRepeatably) {
  Probe<LawVCam> vcam;
  configure(vcam, boundaries(1.0, 0.0, 3.0, 0.0));
  double stroke = 0.0;
  ASSERT_EQ(vcam.getGainY(&stroke), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(stroke, 2.0);
  EXPECT_DOUBLE_EQ(vcam.cubic(1), 0.5);
  EXPECT_DOUBLE_EQ(vcam.cubic(2), 0.5);
  double vl = 0.0;
  double vr = 0.0;
  vcam.calculateLeft(1, &vl);
  vcam.calculateRight(1, &vr);
  EXPECT_DOUBLE_EQ(vl, 1.0);  // the step still starts and ends with the velocities asked for
  EXPECT_DOUBLE_EQ(vr, 3.0);
  // The stored boundaries are the rescaled ones and the law derives from the
  // resulting-stroke base directly.
  EXPECT_DOUBLE_EQ(vcam.storedLeft(0), 2.0);
  EXPECT_NE(dynamic_cast<LawVarY*>(static_cast<Law*>(&vcam)), nullptr);
  // Preparing again (new limits mark it dirty, the boundaries stored are the
  // rescaled ones) sizes from the values as set: the same stroke, not 8.
  for (int again = 0; again < 2; ++again) {
    ASSERT_EQ(vcam.setLimits(1.0, 1.0, 1.0, 1.0, 1.0), K_FML_S_OK);
    ASSERT_EQ(vcam.getGainY(&stroke), K_FML_S_OK);
    EXPECT_DOUBLE_EQ(stroke, 2.0) << again;
    EXPECT_DOUBLE_EQ(vcam.cubic(1), 0.5) << again;
    ASSERT_EQ(vcam.calculateLeft(1, &vl), K_FML_S_OK);
    EXPECT_DOUBLE_EQ(vl, 1.0) << again;
  }

  Probe<LawVCam> rounded;
  configure(rounded, boundaries(1.23456789, 0.0, 1.23456789, 0.0));
  rounded.getGainY(&stroke);
  EXPECT_DOUBLE_EQ(stroke, 1.2346);
  EXPECT_NEAR(rounded.cubic(1), 1.0, 1e-15);

  Probe<LawVCam2a> a;
  configure(a, boundaries(1.5, 0.0, 0.0, 0.0));
  a.getGainY(&stroke);
  EXPECT_DOUBLE_EQ(stroke, 1.0);
  EXPECT_DOUBLE_EQ(a.cubic(3), -0.5);
  EXPECT_NEAR(characteristic(a, 3), -std::sqrt(3.0), 1e-12);
  Probe<LawVCam2b> b;
  configure(b, boundaries(0.0, 0.0, 1.0, 0.0));
  b.getGainY(&stroke);
  EXPECT_NEAR(stroke, 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(b.cubic(2), 1.5, 1e-15);
  EXPECT_NEAR(b.cubic(3), -0.5, 1e-15);
  EXPECT_NEAR(characteristic(b, 0), 1.5, 1e-15);
  EXPECT_NEAR(characteristic(b, 1), 3.0, 1e-15);
  Probe<LawVCam2b> same;
  configure(same, boundaries(0.7, 0.0, 0.7, 0.0));
  same.init();
  EXPECT_NEAR(same.cubic(1), 1.0, 1e-15);
  EXPECT_NEAR(same.cubic(2), 0.0, 1e-15);

  LawVCam still;
  configure(still, boundaries(0.0004, 0.0, -0.0002, 0.0));
  still.setOffsetY(3.0);
  still.getGainY(&stroke);
  EXPECT_EQ(stroke, 0.0);
  double out = 0.0;
  still.calculate(0, 0.5, &out);
  EXPECT_EQ(out, 3.0);
  still.calculate(1, 0.5, &out);
  EXPECT_EQ(out, 0.0);
}

// The boundaries are normalised with the gains in force when they are set: a
// master range given after them does not renormalise them, for the velocity
// cams as for every other law (vl = 1, vr = 3 set at gain X 1, so p stays
// that of the velocities as set).
TEST_F(LawExamples, VelocityCamsSizeFromTheBoundariesAsNormalisedWhenSet) {
  struct Row {
    const char* name;
    std::function<std::unique_ptr<Law>()> make;
    double stroke;
  };
  const Row rows[] = {{"VCam", [] { return std::make_unique<LawVCam>(); }, 2.0},
                      {"VCam2a", [] { return std::make_unique<LawVCam2a>(); }, 5.0 / 3.0},
                      {"VCam2b", [] { return std::make_unique<LawVCam2b>(); }, 7.0 / 3.0}};
  for (const Row& r : rows) {
    auto law = r.make();
    ASSERT_EQ(law->setGainY(1.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(law->setGainX(1.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(law->setBoundaryLeft(1.0, 0.0, 0.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(law->setBoundaryRight(3.0, 0.0, 0.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(law->setGainX(2.0), K_FML_S_OK) << r.name;
    double stroke = 0.0;
    ASSERT_EQ(law->getGainY(&stroke), K_FML_S_OK) << r.name;
    EXPECT_NEAR(stroke, r.stroke, 1e-4) << r.name;
    // Sizing again (limits mark it dirty) gives the same stroke.
    ASSERT_EQ(law->setLimits(1.0, 1.0, 1.0, 1.0, 1.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(law->getGainY(&stroke), K_FML_S_OK) << r.name;
    EXPECT_NEAR(stroke, r.stroke, 1e-4) << r.name;
  }
}

TEST_F(LawExamples, AccelerationCamSizesAgainToTheSameStroke) {
  // Limits mark a sized law dirty; sizing again from the stored (already
  // rescaled) boundaries would multiply the stroke once more (2, then 8) and
  // the step would no longer start with the velocity asked for.
  Probe<LawACam> sut;
  configure(sut, boundaries(2.0, 0.0, 0.0, 0.0));
  double stroke = 0.0;
  ASSERT_EQ(sut.getGainY(&stroke), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(stroke, 2.0);
  // The stored left velocity is the rescaled one.
  EXPECT_DOUBLE_EQ(sut.storedLeft(0), 4.0);
  for (int again = 0; again < 2; ++again) {
    ASSERT_EQ(sut.setLimits(1.0, 1.0, 1.0, 1.0, 1.0), K_FML_S_OK);
    ASSERT_EQ(sut.getGainY(&stroke), K_FML_S_OK);
    EXPECT_DOUBLE_EQ(stroke, 2.0) << again;
    EXPECT_DOUBLE_EQ(sut.cubic(1), 1.0) << again;
    double v = 0.0;
    ASSERT_EQ(sut.calculateLeft(1, &v), K_FML_S_OK);
    EXPECT_DOUBLE_EQ(v, 2.0) << again;
  }
  // The law derives from the resulting-stroke base directly.
  EXPECT_NE(dynamic_cast<LawVarY*>(static_cast<Law*>(&sut)), nullptr);
}

// The boundaries keep the normalisation of the gains in force when they
// were set: a master or slave range given after them is not applied to them
// again when the cam is sized (S = vL + aL/2 + (aR - aL)/6 of the values as
// normalised then, the stroke gain Y times S).
TEST_F(LawExamples, AccelerationCamSizesFromTheBoundariesAsNormalisedWhenSet) {
  struct Row {
    const char* name;
    double gainX, gainY;          // when the boundaries are set
    double vL, aL, aR;            // real units
    double laterX, laterY;        // given afterwards
    double stroke, c1, c2, c3;
  };
  const Row rows[] = {
      // vL 1 normalised at gain X 1 stays 1: S = 1 (not 2).
      {"master range after", 1.0, 1.0, 1.0, 0.0, 0.0, 2.0, 1.0, 1.0, 1.0, 0.0, 0.0},
      // aL = aR = 2 at gain X 1 stay 2: S = 1 (not 4).
      {"accelerations, master range after", 1.0, 1.0, 0.0, 2.0, 2.0, 2.0, 1.0, 1.0, 0.0, 1.0, 0.0},
      // vL 2 at gain Y 1 stays 2: S = 2, stroke 4 * 2 (not 4 * 0.5).
      {"slave range after", 1.0, 1.0, 2.0, 0.0, 0.0, 1.0, 4.0, 8.0, 1.0, 0.0, 0.0},
      // Set at gain X 2, gain Y 4: vL 3 -> 1.5, aL 1 -> 1, aR 4 -> 4:
      // c = (1.5, 0.5, 0.5), S = 2.5; then gain X 1 changes nothing.
      {"set at other gains", 2.0, 4.0, 3.0, 1.0, 4.0, 1.0, 4.0, 10.0, 0.6, 0.2, 0.2},
  };
  for (const Row& r : rows) {
    Probe<LawACam> sut;
    ASSERT_EQ(sut.setGainY(r.gainY), K_FML_S_OK) << r.name;
    ASSERT_EQ(sut.setGainX(r.gainX), K_FML_S_OK) << r.name;
    ASSERT_EQ(sut.setBoundaryLeft(r.vL, r.aL, 0.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(sut.setBoundaryRight(0.0, r.aR, 0.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(sut.setGainX(r.laterX), K_FML_S_OK) << r.name;
    ASSERT_EQ(sut.setGainY(r.laterY), K_FML_S_OK) << r.name;
    double stroke = 0.0;
    ASSERT_EQ(sut.getGainY(&stroke), K_FML_S_OK) << r.name;
    EXPECT_NEAR(stroke, r.stroke, 1e-12) << r.name;
    EXPECT_NEAR(sut.cubic(1), r.c1, 1e-12) << r.name;
    EXPECT_NEAR(sut.cubic(2), r.c2, 1e-12) << r.name;
    EXPECT_NEAR(sut.cubic(3), r.c3, 1e-12) << r.name;
    // Sizing again (limits mark it dirty) gives the same cam.
    ASSERT_EQ(sut.setLimits(1.0, 1.0, 1.0, 1.0, 1.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(sut.getGainY(&stroke), K_FML_S_OK) << r.name;
    EXPECT_NEAR(stroke, r.stroke, 1e-12) << r.name;
    EXPECT_NEAR(sut.cubic(1), r.c1, 1e-12) << r.name;
  }
}

// A running profile gives a sized cam its boundaries again when the step
// starts (normalised with the stroke the cam now has) and sizes it again:
// the step starts with the velocity asked for and covers the stroke it
// yields. Also when only one side is given again, again and again (sizing
// from the other side's rescaled boundaries would multiply the stroke each
// time), and after a standstill (multiplying its stroke 0 would keep it
// still). The values given again are those of the first sizing unless the
// row says otherwise.
TEST_F(LawExamples, CubicCamsGivenBoundariesAgainAfterSizing) {
  struct Row {
    const char* name;
    std::function<std::unique_ptr<Law>()> make;
    double vL, aL, vR, aR;   // first sizing
    bool left, right;        // given again
    double vL2;              // the left velocity given again
    double stroke;           // after each sizing again
    double startVel;
  };
  const Row rows[] = {
      {"ACam both", [] { return std::make_unique<LawACam>(); }, 2.0, 0.0, 0.0, 0.0, true, true, 2.0, 2.0, 2.0},
      {"ACam faster", [] { return std::make_unique<LawACam>(); }, 2.0, 0.0, 0.0, 0.0, true, true, 3.0, 3.0, 3.0},
      // c = (2, 0.5, -0.5): S = 2.
      {"ACam curved", [] { return std::make_unique<LawACam>(); }, 2.0, 1.0, 0.0, -2.0, true, true, 2.0, 2.0, 2.0},
      {"ACam right only", [] { return std::make_unique<LawACam>(); }, 2.0, 0.0, 0.0, 0.0, false, true, 2.0, 2.0, 2.0},
      {"ACam after standstill", [] { return std::make_unique<LawACam>(); }, 0.0, 0.0, 0.0, 0.0, true, true, 2.0, 2.0,
       2.0},
      {"VCam both", [] { return std::make_unique<LawVCam>(); }, 1.0, 0.0, 3.0, 0.0, true, true, 1.0, 2.0, 1.0},
      {"VCam right only", [] { return std::make_unique<LawVCam>(); }, 1.0, 0.0, 3.0, 0.0, false, true, 1.0, 2.0, 1.0},
      {"VCam2a both", [] { return std::make_unique<LawVCam2a>(); }, 1.5, 0.0, 0.0, 0.0, true, true, 1.5, 1.0, 1.5},
      {"VCam2b left only", [] { return std::make_unique<LawVCam2b>(); }, 1.0, 0.0, 0.0, 0.0, true, false, 1.0,
       1.0 / 3.0, 1.0},
  };
  for (const Row& r : rows) {
    auto law = r.make();
    ASSERT_EQ(law->setGainY(1.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(law->setGainX(1.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(law->setBoundaryLeft(r.vL, r.aL, 0.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(law->setBoundaryRight(r.vR, r.aR, 0.0), K_FML_S_OK) << r.name;
    ASSERT_EQ(law->init(), K_FML_S_OK) << r.name;
    for (int again = 0; again < 3; ++again) {
      if (r.left) {
        ASSERT_EQ(law->setBoundaryLeft(r.vL2, r.aL, 0.0), K_FML_S_OK) << r.name;
      }
      if (r.right) {
        ASSERT_EQ(law->setBoundaryRight(r.vR, r.aR, 0.0), K_FML_S_OK) << r.name;
      }
      double stroke = 0.0;
      ASSERT_EQ(law->getGainY(&stroke), K_FML_S_OK) << r.name;
      EXPECT_NEAR(stroke, r.stroke, 1e-12) << r.name << " " << again;
      double v = -1.0;
      ASSERT_EQ(law->calculateLeft(1, &v), K_FML_S_OK) << r.name;
      EXPECT_NEAR(v, r.startVel, 1e-12) << r.name << " " << again;
      double y = -1.0;
      ASSERT_EQ(law->calculate(0, 1.0, &y), K_FML_S_OK) << r.name;
      EXPECT_NEAR(y, r.stroke, 1e-12) << r.name << " " << again;
    }
  }
}

TEST_F(LawExamples, RangeGetterPreparesOnce) {
  struct Counting : public LawVCam {
    FML_Result initNF() override {
      ++calls;
      return LawVCam::initNF();
    }
    int calls = 0;
  };
  Counting sut;
  configure(sut, boundaries(1.0, 0.0, 1.0, 0.0));
  double g = 0.0;
  sut.getGainY(&g);
  sut.getGainY(&g);
  EXPECT_EQ(sut.calls, 1);
  FML_SegmentValidStatus s = 9;
  EXPECT_EQ(sut.checkValid(&s), K_FML_S_OK);
  EXPECT_EQ(s, K_FML_VALID);
}

// A range that is not a finite number would make every value of the law NaN
// or infinite: both variable-range bases refuse it and keep the one set.
TEST_F(LawExamples, VariableRangeSettersRefuseNonFiniteRanges) {
  LawIntJrk sized;
  LawVCam stroked;
  ASSERT_EQ(sized.setGainX(2.0), K_FML_S_OK);
  ASSERT_EQ(stroked.setGainY(3.0), K_FML_S_OK);
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    EXPECT_EQ(sized.LawVarX::setGainX(bad), K_FML_E_INVALIDARG) << bad;
    EXPECT_EQ(stroked.LawVarY::setGainY(bad), K_FML_E_INVALIDARG) << bad;
  }
  configure(sized, limited(boundaries(0.0, 0.0, 0.0, 0.0), 2.0, 10.0, 10.0, 100.0, 100.0));
  double range = 0.0;
  ASSERT_EQ(sized.getGainX(&range), K_FML_S_OK);
  EXPECT_TRUE(std::isfinite(range));
  EXPECT_NEAR(range, 0.8, 1e-9);  // the sizing of a stroke of 1, as without the refused values
}

TEST_F(LawExamples, ScaledCam) {
  Probe<LawScaledCam> sut;
  configure(sut, boundaries(1.0, 0.0, 1.0, 0.0));
  sut.init();
  for (double x : {0.1, 0.5, 0.9}) {
    EXPECT_NEAR(sut.calculateNF(0, x), x, 1e-12);
  }
  configure(sut, boundaries(0.0, 0.0, 0.0, 0.0));
  sut.init();
  EXPECT_NEAR(sut.piece(1)[2], 0.33, 1e-15);
  EXPECT_NEAR(sut.calculateNF(1, 0.5), 1.0 / 0.67, 1e-12);
  configure(sut, boundaries(10.0, 0.0, 1.0, 0.0));
  sut.init();
  EXPECT_NEAR(sut.piece(1)[3], 0.5, 1e-15);
  EXPECT_NEAR(sut.piece(1)[2], 0.1, 1e-15);
  configure(sut, boundaries(5.0, 0.0, 5.0, 0.0));
  sut.init();
  EXPECT_NEAR(sut.piece(1)[2], 0.2, 1e-15);
  EXPECT_NEAR(sut.piece(4)[2], 0.2, 1e-15);
  configure(sut, boundaries(2.0, 0.0, 1.0, 0.0));
  sut.init();
  EXPECT_NEAR(sut.calculateNF(0, -0.2), -0.4, 1e-12);
  EXPECT_NEAR(sut.calculateNF(1, -0.2), 2.0, 1e-12);
  double c = 1.0;
  EXPECT_EQ(sut.getCharacteristic(0, &c), K_FML_E_NOTIMPL);
  EXPECT_EQ(c, 0.0);
}

// Each transition of the scaled cam lasts 0.33 of the stroke's master
// range whatever velocity it starts from (below the height limit), and the
// curve is the closed form of the two quartic transitions around the line.
TEST_F(LawExamples, ScaledCamTransitionsLastAThirdOfTheRangeFromAnyBoundaryVelocity) {
  const double T = 0.33;
  for (const auto& [vL, vR] : std::vector<std::pair<double, double>>{{1.0, 0.0}, {0.0, 2.0}, {-1.0, 0.5}, {2.5, 1.5}}) {
    SCOPED_TRACE(::testing::Message() << "vL " << vL << " vR " << vR);
    Probe<LawScaledCam> sut;
    configure(sut, boundaries(vL, 0.0, vR, 0.0));
    ASSERT_EQ(sut.init(), K_FML_S_OK);
    EXPECT_NEAR(sut.piece(1)[2], T, 1e-15);
    EXPECT_NEAR(sut.piece(4)[2], T, 1e-15);
    const double hL = vL * T * 0.5, hR = vR * T * 0.5;
    const double vm = (1.0 - hL - hR) / (1.0 - T);
    const double gL = T * vm * 0.5, gR = T * vm * 0.5;
    // Closed form: start transition, line, end transition.
    auto closed = [&](double x, int d) {
      auto fall = [](double H, double L, double u, int k) {
        const double s = u / L;
        switch (k) {
          case 0: return H * (2.0 * s - 2.0 * s * s * s + s * s * s * s);
          case 1: return 2.0 * H / L - 6.0 * H * u * u / (L * L * L) + 4.0 * H * u * u * u / (L * L * L * L);
          default: return -12.0 * H * u / (L * L * L) + 12.0 * H * u * u / (L * L * L * L);
        }
      };
      auto rise = [](double H, double L, double u, int k) {
        const double s = u / L;
        switch (k) {
          case 0: return H * (2.0 * s * s * s - s * s * s * s);
          case 1: return 6.0 * H * u * u / (L * L * L) - 4.0 * H * u * u * u / (L * L * L * L);
          default: return 12.0 * H * u / (L * L * L) - 12.0 * H * u * u / (L * L * L * L);
        }
      };
      if (x < T) return fall(hL, T, x, d) + rise(gL, T, x, d);
      const double endStart = 1.0 - T;
      if (x < endStart) {
        if (d == 0) return hL + gL + vm * (x - T);
        return d == 1 ? vm : 0.0;
      }
      const double base = d == 0 ? hL + gL + vm * (endStart - T) : 0.0;
      return base + rise(hR, T, x - endStart, d) + fall(gR, T, x - endStart, d);
    };
    for (double x : {0.0, 0.1, 0.2, 0.32, 0.34, 0.5, 0.66, 0.68, 0.8, 0.95}) {
      for (int d = 0; d <= 2; ++d) {
        EXPECT_NEAR(sut.calculateNF(d, x), closed(x, d), 1e-9) << "x " << x << " d " << d;
      }
    }
    EXPECT_NEAR(sut.calculateNF(1, 0.0), vL, 1e-12);
    EXPECT_NEAR(sut.calculateNF(1, 0.999999), vR, 1e-4);
    EXPECT_EQ(sut.calculateNF(0, 1.0), 1.0);
  }
}

}  // namespace
}  // namespace motion::flexprofile
