#include <cfenv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include <memory>

#include "math_trace_test.h"
#include "motion/core/spline/polynomial.h"

using namespace motion::core::spline;
namespace result = motion::core::result;

namespace {
class PolynomialTest : public MathTraceTest {};

std::vector<PolyBoundCond> lineConditions(double L, double uMax) {
  std::vector<PolyBoundCond> c(6);
  for (int i = 0; i < 6; ++i) {
    c[i].u = i < 3 ? 0.0 : uMax;
    c[i].derivOrder = i % 3;
  }
  c[1].values[0] = L / uMax;
  c[3].values[0] = L;
  c[4].values[0] = L / uMax;
  return c;
}
}  // namespace

TEST_F(PolynomialTest, SmoothStepCoefficients) {
  PolynomialD5 sut;
  const double bc[6] = {0, 0, 0, 1, 0, 0};
  ASSERT_EQ(sut.init(1.0, bc), result::SPLINE_OK);
  double c[6];
  sut.getCoefficients(c);
  EXPECT_NEAR(c[3], 10.0, 1e-12);
  EXPECT_NEAR(c[4], -15.0, 1e-12);
  EXPECT_NEAR(c[5], 6.0, 1e-12);
  EXPECT_NEAR(sut.getPointAtCurvePar(0.5, motion::core::math::DERIV_0), 0.5, 1e-12);
  EXPECT_EQ(sut.getPointAtCurvePar(0.5, motion::core::math::DERIV_INTEGRAL), 0.0);
}

TEST_F(PolynomialTest, InitRejectsInvalidParameter) {
  PolynomialD5 sut;
  const double bc[6] = {0, 0, 0, 1, 0, 0};
  EXPECT_EQ(sut.init(0.0, bc), result::SPLINE_E_INVALID_BOUNDS);
  EXPECT_EQ(sut.init(-1.0, bc), result::SPLINE_E_INVALID_BOUNDS);
  EXPECT_EQ(sut.init(1e-7, bc), result::SPLINE_E_INVALID_BOUNDS);
  const double same[6] = {1, 2, 3, 1, 2, 3};
  EXPECT_EQ(sut.init(1e-7, same), result::SPLINE_OK);
  double c[6];
  sut.getCoefficients(c);
  EXPECT_EQ(c[3], 0.0);
  EXPECT_DOUBLE_EQ(c[2], 1.5);
}

TEST_F(PolynomialTest, StraightLineWayTable) {
  std::unique_ptr<Polynomial> sut(getPolynomial(0));
  ASSERT_NE(sut, nullptr);
  EXPECT_EQ(getPolynomial(1), nullptr);
  const double L = 4.0;
  ASSERT_EQ(sut->prepare(lineConditions(L, 1.0), 1.0), result::SPLINE_OK);
  double wayMax = 0;
  sut->getWayMax(wayMax);
  EXPECT_NEAR(wayMax, L, 1e-9);
  WayCurveParamCorrelationLookup line;
  ASSERT_EQ(line.init(1.0,
                      [L](double u, double* p) {
                        for (int k = 0; k < kCoords; ++k) p[k] = 0.0;
                        p[0] = L * u;
                      }),
            result::SPLINE_OK);
  EXPECT_NEAR(line.getCurveParByWay(L / 2), 0.5, 1e-9);
  EXPECT_EQ(line.getCurveParByWay(2 * L), 1.0);
  // 1000 entries, the last interval spanning two steps: in its middle the
  // way is interpolated between 0.998 and 1.0, h^2 above the curve's own.
  WayCurveParamCorrelationLookup parabola;
  ASSERT_EQ(parabola.init(1.0,
                          [](double u, double* p) {
                            for (int k = 0; k < kCoords; ++k) p[k] = 0.0;
                            p[0] = u * u;
                          }),
            result::SPLINE_OK);
  EXPECT_NEAR(parabola.getPathLengthMax(), 1.0, 1e-12);
  EXPECT_NEAR(parabola.getWayByCurvePar(0.999), 0.999 * 0.999 + 1e-6, 1e-12);
  EXPECT_NEAR(parabola.getWayByCurvePar(0.5), 0.25, 1e-12);
  double out[kCoords];
  ASSERT_EQ(sut->getPos(L / 2, 1, out), result::SPLINE_OK);
  EXPECT_NEAR(out[0], 1.0, 1e-9);
  ASSERT_EQ(sut->getPos(1.0, 6, out), result::SPLINE_OK);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(sut->getPos(1.0, 4, out), result::SPLINE_E_DERIV_ORDER);
  double point[kCoords] = {1.0, 0.5};
  double s = 0;
  ASSERT_EQ(sut->getWay(point, s), result::SPLINE_OK);
  EXPECT_NEAR(s, 1.0, 1e-6);
}

TEST_F(PolynomialTest, ConditionsInAnyOrderAndMisplacedRejected) {
  auto c = lineConditions(4.0, 1.0);
  std::vector<PolyBoundCond> rev(c.rbegin(), c.rend());
  PolyD5 a, b;
  ASSERT_EQ(a.prepare(c, 1.0), result::SPLINE_OK);
  ASSERT_EQ(b.prepare(rev, 1.0), result::SPLINE_OK);
  double pa[kCoords], pb[kCoords];
  a.getPosByCurvePar(0.3, 0, pa);
  b.getPosByCurvePar(0.3, 0, pb);
  EXPECT_DOUBLE_EQ(pa[0], pb[0]);
  c[2].u = 0.5;
  EXPECT_EQ(a.prepare(c, 1.0), result::SPLINE_E_INVALID_BOUNDS);
}

// A failed prepare keeps the curve, its way table and its parameter range
// together: with the refused range stored, the kept curve was searched over
// a range it does not have, and a projection it answered before failed.
TEST_F(PolynomialTest, FailedPrepareKeepsTheParameterRangeOfTheKeptCurve) {
  auto c = lineConditions(4.0, 1.0);
  PolyD5 sut;
  ASSERT_EQ(sut.prepare(c, 1.0), result::SPLINE_OK);
  double beyond[kCoords] = {5.0};
  double s = -1;
  const MotionResult before = sut.getWay(beyond, s);
  auto bad = lineConditions(4.0, 2.0);
  bad[2].u = 0.5;
  ASSERT_EQ(sut.prepare(bad, 2.0), result::SPLINE_E_INVALID_BOUNDS);
  double s2 = -1;
  EXPECT_EQ(sut.getWay(beyond, s2), before);
  EXPECT_EQ(s2, s);
  double inside[kCoords] = {1.0, 0.5};
  ASSERT_EQ(sut.getWay(inside, s2), result::SPLINE_OK);
  EXPECT_NEAR(s2, 1.0, 1e-6);
  // A refused narrower range: a point on the kept curve beyond it still
  // projects onto the curve, where the narrower search failed.
  auto narrow = lineConditions(4.0, 0.5);
  narrow[2].u = 0.25;
  ASSERT_EQ(sut.prepare(narrow, 0.5), result::SPLINE_E_INVALID_BOUNDS);
  double onCurve[kCoords] = {3.2};
  ASSERT_EQ(sut.getWay(onCurve, s2), result::SPLINE_OK);
  EXPECT_NEAR(s2, 3.2, 1e-6);
}

// Before the first prepare there is no way table: the curve answers as the
// zero curve at parameter 0 instead of reading a table that is not there.
TEST_F(PolynomialTest, AnUnpreparedCurveAnswersWithoutAWayTable) {
  PolyD5 sut;
  struct Case {
    std::uint64_t k;
    MotionResult code;
    double out0;
  };
  const Case cases[] = {{0, result::SPLINE_OK, 0.0},          {1, result::SPLINE_OK, 0.0},
                        {3, result::SPLINE_OK, 0.0},          {4, result::SPLINE_E_DERIV_ORDER, 9.0},
                        {6, result::SPLINE_OK, 0.0}};
  for (const Case& c : cases) {
    double out[kCoords];
    for (double& o : out) o = 9.0;
    EXPECT_EQ(sut.getPos(1.0, c.k, out), c.code) << c.k;
    EXPECT_EQ(out[0], c.out0) << c.k;
    EXPECT_EQ(out[kCoords - 1], c.out0) << c.k;
  }
  double point[kCoords] = {1.0, 2.0};
  double s = -1.0;
  EXPECT_EQ(sut.getWay(point, s), result::SPLINE_OK);
  EXPECT_EQ(s, 0.0);
}

// The lookups interpolate whatever they are given: a not-a-number parameter
// stays one, also on the table of a zero parameter range, and is not turned
// into a way that looks valid.
TEST_F(PolynomialTest, NotANumberParameterStaysNotANumberInTheLookups) {
  auto flat = [](double, double* p) {
    for (int k = 0; k < kCoords; ++k) p[k] = 0.0;
  };
  auto line = [](double u, double* p) {
    for (int k = 0; k < kCoords; ++k) p[k] = 0.0;
    p[0] = u;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  WayCurveParamCorrelationLookup zeroRange, unitRange;
  ASSERT_EQ(zeroRange.init(0.0, flat), result::SPLINE_OK);
  ASSERT_EQ(unitRange.init(1.0, line), result::SPLINE_OK);
  const double zeroWay = zeroRange.getWayByCurvePar(nan);
  const double unitWay = unitRange.getWayByCurvePar(nan);
  const double unitPar = unitRange.getCurveParByWay(nan);
  // Equal ways at both neighbours give their midpoint, whatever the way.
  const double zeroPar = zeroRange.getCurveParByWay(nan);
  // Comparing the keys with a not-a-number input raises the invalid flag;
  // that flag is the caller's input, not a fault of the lookup.
  EXPECT_NE(std::fetestexcept(FE_INVALID), 0);
  std::feclearexcept(FE_INVALID);
  EXPECT_TRUE(std::isnan(zeroWay));
  EXPECT_TRUE(std::isnan(unitWay));
  EXPECT_TRUE(std::isnan(unitPar));
  EXPECT_EQ(zeroPar, 0.0);
}

TEST_F(PolynomialTest, ZeroParameterNeedsEqualEnds) {
  std::vector<PolyBoundCond> c(6);
  for (int i = 0; i < 6; ++i) {
    c[i].u = 0.0;
    c[i].derivOrder = i % 3;
  }
  PolyD5 sut;
  // Start and end conditions at u = 0 and uMax = 0 coincide.
  ASSERT_EQ(sut.prepare(c, 0.0), result::SPLINE_OK);
  double w = 1;
  sut.getWayMax(w);
  EXPECT_EQ(w, 0.0);
}

// A range no longer than the placement tolerance cannot tell start from end
// conditions, so they must coincide as for a zero range; a start position a
// later condition replaced would otherwise be lost behind a success. Just
// above the tolerance the ends are told apart again.
TEST_F(PolynomialTest, RangeWithinThePlacementToleranceNeedsEqualEnds) {
  using motion::core::math::MathTraceType;
  struct Case {
    double uMax;
    double endPos;
    MotionResult code;
  };
  const Case cases[] = {
      {1e-11, 0.0, result::SPLINE_OK},
      {1e-11, 0.5, result::SPLINE_E_INVALID_BOUNDS},
      {1e-10, 0.5, result::SPLINE_E_INVALID_BOUNDS},
      {2e-10, 0.5, result::SPLINE_OK},
  };
  for (const Case& c : cases) {
    std::vector<PolyBoundCond> cond(6);
    for (int i = 0; i < 6; ++i) {
      cond[i].u = i < 3 ? 0.0 : c.uMax;
      cond[i].derivOrder = i % 3;
    }
    cond[3].values[0] = c.endPos;
    PolyD5 sut;
    m_trace.clear();
    EXPECT_EQ(sut.prepare(cond, c.uMax), c.code) << c.uMax << " " << c.endPos;
    const auto records = m_trace.records();
    if (c.code == result::SPLINE_OK) {
      EXPECT_EQ(records.size(), 0u) << c.uMax << " " << c.endPos;
      double p[kCoords];
      sut.getPosByCurvePar(0.0, 0, p);
      EXPECT_EQ(p[0], 0.0) << c.uMax << " " << c.endPos;
      sut.getPosByCurvePar(c.uMax, 0, p);
      EXPECT_NEAR(p[0], c.endPos, 1e-6) << c.uMax << " " << c.endPos;
    } else {
      char text[64];
      std::snprintf(text, sizeof text, "%.16e", c.uMax);
      ASSERT_EQ(records.size(), 1u) << c.uMax << " " << c.endPos;
      EXPECT_EQ(records[0].type, MathTraceType::ERROR);
      EXPECT_EQ(records[0].text,
                std::string("Error invalid maximal polynomial parameter. Maximal polynomial parameter must be greater "
                            "0.0. Value of maximal polynomial parameter: ") +
                    text);
    }
  }
}

// Each refusal names its reason in one error trace and leaves the stored
// curve as it was.
TEST_F(PolynomialTest, RefusedParametersAreTracedAndChangeNothing) {
  using motion::core::math::MathTraceType;
  const std::string parMax =
      "Error invalid maximal polynomial parameter. Maximal polynomial parameter must be greater 0.0. Value of maximal "
      "polynomial parameter: ";
  const std::string shortSet = "Error invalid polynomial parameter set. If curveParMax (";
  auto sci = [](double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.16e", v);
    return std::string(text);
  };
  const double step[6] = {0, 0, 0, 1, 0, 0};
  const double posDiffer[6] = {1, 2, 3, 1.5, 2, 3};
  auto zeroEnds = [](double endPos) {
    std::vector<PolyBoundCond> c(6);
    for (int i = 0; i < 6; ++i) c[i].derivOrder = i % 3;
    c[3].values[0] = endPos;
    return c;
  };
  struct Case {
    const char* what;
    std::function<MotionResult()> call;
    std::string text;
  };
  PolynomialD5 d5;
  PolyD5 curve;
  const Case cases[] = {
      {"T = 0", [&] { return d5.init(0.0, step); }, parMax + "0.0000000000000000e+00"},
      {"T < 0", [&] { return d5.init(-1.0, step); }, parMax + "-1.0000000000000000e+00"},
      {"short T, ends differ", [&] { return d5.init(1e-7, posDiffer); },
       shortSet + sci(1e-7) + ") is lower than " + sci(1e-6) +
           ", the boundary conditions of start and end must be equal. But they are not!"},
      {"negative uMax", [&] { return curve.prepare(lineConditions(4.0, 1.0), -1.0); },
       parMax + "-1.0000000000000000e+00"},
      // All six at u = 0: the end position given after the start one.
      {"uMax 0, ends differ", [&] { return curve.prepare(zeroEnds(0.5), 0.0); }, parMax + "0.0000000000000000e+00"},
      {"uMax 0, end velocity differs",
       [&] {
         auto c = zeroEnds(0.0);
         c[4].values[1] = 1e-9;
         return curve.prepare(c, 0.0);
       },
       parMax + "0.0000000000000000e+00"},
  };
  ASSERT_EQ(d5.init(2.0, step), result::SPLINE_OK);
  ASSERT_EQ(curve.prepare(lineConditions(4.0, 1.0), 1.0), result::SPLINE_OK);
  for (const Case& c : cases) {
    m_trace.clear();
    EXPECT_EQ(c.call(), result::SPLINE_E_INVALID_BOUNDS) << c.what;
    const auto records = m_trace.records();
    ASSERT_EQ(records.size(), 1u) << c.what;
    EXPECT_EQ(records[0].type, MathTraceType::ERROR) << c.what;
    EXPECT_EQ(records[0].text, c.text) << c.what;
  }
  EXPECT_EQ(d5.getCurveParMax(), 2.0);
  EXPECT_NEAR(d5.getPointAtCurvePar(1.0, motion::core::math::DERIV_0), 0.5, 1e-12);
  double wayMax = 0;
  curve.getWayMax(wayMax);
  EXPECT_NEAR(wayMax, 4.0, 1e-9);
  // Misplaced conditions and a wrong count are refused without a trace.
  m_trace.clear();
  auto misplaced = lineConditions(4.0, 1.0);
  misplaced[4].u = 0.5;
  EXPECT_EQ(curve.prepare(misplaced, 1.0), result::SPLINE_E_INVALID_BOUNDS);
  EXPECT_EQ(curve.prepare(std::vector<PolyBoundCond>(5), 1.0), result::SPLINE_E_INVALID_BOUNDS);
  EXPECT_EQ(m_trace.count(), 0u);
}

// Derivatives not from a path-length parameterisation are warned about,
// one warning per end and kind, and the curve is computed all the same.
TEST_F(PolynomialTest, ImplausibleDerivativesAreWarnedAboutButTaken) {
  using motion::core::math::MathTraceType;
  const std::string gap(32, ' ');
  const std::string startLen =
      "The given first derivative for the starting point of the polynomial has a length not equal to one and is "
      "therefore not from a path length parameterized curve." + gap +
      "The resulting transition between pre-geometry and polynomial geometry could thus only be C0 continuous.";
  const std::string endLen =
      "The given first derivative for the end point of the polynomial has a length not equal to one and is therefore "
      "not from a path length parameterized curve." + gap +
      "The resulting transition between polynomial geometry and post-geometry could thus only be C0 continuous.";
  const std::string startOrtho =
      "The given second derivative for the starting point of the polynomial is not orthogonal on the first one and is "
      "therefore not from a path length parameterized curve." + gap +
      "The resulting transition between pre-geometry and polynomial geometry could thus only be C0 continuous.";
  const std::string endOrtho =
      "The given second derivative for the end point of the polynomial is not orthogonal on the first one and is "
      "therefore not from a path length parameterized curve." + gap +
      "The resulting transition between polynomial geometry and post-geometry could thus only be C0 continuous.";
  struct Case {
    const char* what;
    double startVel, endVel, startAcc, endAcc;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"unit, orthogonal", 1.0, 1.0, 0.0, 0.0, {}},
      {"zero first derivatives", 0.0, 0.0, 0.0, 0.0, {}},
      {"within 0.001 of one", 1.0004, 0.9996, 0.0, 0.0, {}},
      {"start too long", 2.0, 1.0, 0.0, 0.0, {startLen}},
      {"end too short", 1.0, 0.5, 0.0, 0.0, {endLen}},
      {"accelerations along the path", 1.0, 1.0, 0.5, -0.5, {startOrtho, endOrtho}},
      {"all four", 2.0, 0.5, 0.5, 0.5, {startLen, endLen, startOrtho, endOrtho}},
  };
  for (const Case& c : cases) {
    auto cond = lineConditions(1.0, 1.0);
    cond[1].values[0] = c.startVel;
    cond[4].values[0] = c.endVel;
    cond[2].values[0] = c.startAcc;
    cond[5].values[0] = c.endAcc;
    PolyD5 sut;
    m_trace.clear();
    EXPECT_EQ(sut.prepare(cond, 1.0), result::SPLINE_OK) << c.what;
    const auto records = m_trace.records();
    ASSERT_EQ(records.size(), c.warnings.size()) << c.what;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].type, MathTraceType::WARNING) << c.what;
      EXPECT_EQ(records[i].text, c.warnings[i]) << c.what;
    }
    // The end conditions hold whatever was warned about.
    double p[kCoords];
    sut.getPosByCurvePar(1.0, 1, p);
    EXPECT_NEAR(p[0], c.endVel, 1e-9) << c.what;
    sut.getPosByCurvePar(0.0, 2, p);
    EXPECT_NEAR(p[0], c.startAcc, 1e-9) << c.what;
  }
}

TEST_F(PolynomialTest, PathDerivativeChecks) {
  double v = 0;
  const double c1[2] = {1, 0};
  EXPECT_EQ(WayCurveParamCorrelation::calcDerivWayDCurvePar(4, v, c1, c1, c1, 2), result::SPLINE_E_DERIV_ORDER);
  EXPECT_EQ(WayCurveParamCorrelation::calcDerivWayDCurvePar(2, v, c1, nullptr, nullptr, 2), result::SPLINE_E_DERIV_MISSING);
  const double zero[2] = {0, 0};
  EXPECT_EQ(WayCurveParamCorrelation::calcDerivCurveParDWay(1, v, zero, zero, zero, 2), result::SPLINE_E_ZERO_PATH_DERIV);
}
