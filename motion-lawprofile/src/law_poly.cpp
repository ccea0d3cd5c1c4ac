/*
 * Evaluates polynomial motion curves over the normalised position x = 0..1 and reports the
 * extremes of their velocity, acceleration and jerk. A law turns its boundary values (index 0
 * velocity, 1 acceleration, 2 jerk) into coefficients in precalcCoefficients(), which initNF()
 * calls; calculateNF() only reads them, so they must exist before a position is asked for. Curves
 * start at y = 0, so the constant term is not stored and array index k belongs to x^(k+1).
 * Extremes come as seven numbers: the maxima of v, a and j at 0..2, the product v·a of largest
 * magnitude at 3, and the minima at 4..6. The last two groups of laws join scaled local pieces,
 * with a single quintic where the pieces do not fit.
 */
#include "motion/flexprofile/law_poly.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "motion/flexprofile/missing_values.h"
#include "motion/flexprofile/poly_solve.h"
#include "numeric_guard.h"

namespace motion::flexprofile {

namespace {

// Sizes the buffer in solveOwnExtremes(), which holds c0 plus eight coefficients. A law of higher
// degree must raise this number first.
constexpr unsigned kPolyMaxDegree = 8;

// Gives the k-th derivative of the sum of c[i]·x^i by Horner, from the highest coefficient down to
// i = k; the terms below have already been differentiated away. Unlike in evaluatePoly(), c
// includes the constant term at index 0.
double hornerDerivative(const double* c, unsigned degree, double x, unsigned k) {
  if (k > degree) {
    return 0.0;
  }
  double result = 0.0;
  // The test looks at i before lowering it, so the body runs for i = degree down to k and the
  // unsigned counter also ends properly when k is 0.
  for (unsigned i = degree + 1; i-- > k;) {
    double weight = 1.0;
    // Builds i·(i-1)·…·(i-k+1), the factor that k differentiations leave on x^i. For k = 2 and i =
    // 3 it is 3·2 = 6.
    for (unsigned f = 0; f < k; ++f) {
      weight *= static_cast<double>(i - f);
    }
    result = result * x + c[i] * weight;
  }
  return result;
}

// Coefficients c1..c5 (array index 0..4) of a local quintic piece.
double pieceValue(const double* c5, FML_Derivation d, double u) {
  // The result is a derivative by the local u, not by x. A caller whose piece has width w and
  // height h still has to multiply by h / w^d.
  const double c[6] = {0.0, c5[0], c5[1], c5[2], c5[3], c5[4]};
  return hornerDerivative(c, 5, u, d);
}

// Coefficients c1..c5 of the quintic with y(0) = 0, y(1) = 1 and the given
// end velocities and accelerations.
void quinticCoefficients(double* c, double vs, double ve, double as, double ae) {
  c[0] = vs;
  c[1] = as / 2.0;
  // The first two coefficients depend on the start alone; these three solve y(1) = 1, y'(1) = ve
  // and y''(1) = ae together. Four zero inputs give 10u³ - 15u⁴ + 6u⁵, whose coefficients add up
  // to 1. Velocities and accelerations must already be in the scale of the unit piece.
  c[2] = 10.0 - 6.0 * vs - 4.0 * ve - 1.5 * as + 0.5 * ae;
  c[3] = -15.0 + 8.0 * vs + 7.0 * ve + 1.5 * as - ae;
  c[4] = 6.0 - 3.0 * (vs + ve) - 0.5 * (as - ae);
}

}  // namespace

LawPoly::LawPoly() {
  m_boundingTypeLeft = kBoundFree;
  m_boundingTypeRight = kBoundFree;
}

double LawPoly::evaluatePoly(const double* c, unsigned n, FML_Derivation d, double x) {
  // A derivative above the degree is zero by nature; one above the third is not offered and also
  // reads as zero.
  if (d > 3 || d > n) {
    return 0.0;
  }
  // Horner over c1..cn as stored (c0 is 0), one loop per derivative with
  // its weight written out: called per position.
  double result = 0.0;
  switch (d) {
    case 0:
      for (unsigned i = n; i >= 1; --i) result = result * x + c[i - 1];
      // At x = 0 with a negative c1 the product is -0.0; adding +0.0 makes it +0.0.
      return result * x + 0.0;  // the zero constant term, with its sign rule
    case 1:
      for (unsigned i = n; i >= 1; --i) result = result * x + c[i - 1] * static_cast<double>(i);
      return result;
    case 2:
      for (unsigned i = n; i >= 2; --i) result = result * x + c[i - 1] * static_cast<double>(i * (i - 1));
      return result;
    default:
      for (unsigned i = n; i >= 3; --i) {
        result = result * x + c[i - 1] * static_cast<double>(i * (i - 1) * (i - 2));
      }
      return result;
  }
}

// Here c has n + 1 entries including c0, and out needs room for seven values. If the solver
// refuses the coefficients, calculate() is skipped and out gets whatever the solver holds without
// a calculation.
void LawPoly::solveExtremes(const double* c, unsigned n, double* out) {
  PolySolve solver;
  if (FML_SUCCEEDED(solver.setCoefficients(c, n + 1))) {
    solver.calculate(0.0, 1.0);
  }
  solver.getExtremeValues(out);
}

void LawPoly::solveOwnExtremes(const double* c, unsigned n, double* out) {
  // The solver wants c0 at index 0 while the laws store from c1 on, so the entries move up by one
  // and full[0] stays 0. There is no check of n here: it must not exceed kPolyMaxDegree.
  double full[kPolyMaxDegree + 1] = {};
  for (unsigned k = 1; k <= n; ++k) {
    full[k] = c[k - 1];
  }
  solveExtremes(full, n, out);
}

FML_Result LawPoly::storedCharacteristic(const double* table, FML_CharacteristicType type, double* value) {
  // The types 0..6 are plain indices into the seven stored extremes. A larger type still writes
  // 0.0 to the output, so the caller never reads an unset value.
  if (type > 6) {
    *value = 0.0;
    return K_FML_E_NOTIMPL;
  }
  *value = table[type];
  return K_FML_S_OK;
}

// Converts from the normalised position to real units in place: the coefficient of x^k is
// multiplied by gainY / gainX^k. With gainX = 2 and gainY = 10, a c2 of 1.5 becomes 1.5·10/4 =
// 3.75. The index must equal the power, so c0 has to be present at index 0.
FML_Result LawPoly::DenormalizeCoefficients(double* coefficients, unsigned count) {
  if (m_gainX == 0.0) {
    return K_FML_E_INVALIDARG;
  }
  // Comparing k·log|gainX| with this limit tells whether the power stays in range without
  // computing it. The absolute value keeps the logarithm defined for a negative gain.
  const double magnitude = std::log(std::fabs(m_gainX));
  const double limit = std::log(detail::kMaxMagnitude);
  for (unsigned k = 0; k < count; ++k) {
    // pow itself would overflow beyond the largest accepted magnitude.
    double power = detail::kMaxMagnitude;
    if (static_cast<double>(k) * magnitude <= limit) {
      power = std::pow(m_gainX, static_cast<double>(k));
    }
    double scale = 0.0;
    // A quotient or product that the guards refuse turns this one coefficient into 0; the others
    // keep their values and the call still succeeds.
    if (!detail::safeDivide(m_gainY, power, &scale) || !detail::safeMultiply(coefficients[k], scale, &coefficients[k])) {
      coefficients[k] = 0.0;
    }
  }
  return K_FML_S_OK;
}

FML_Result LawPoly::coefficientsOut(const double* c, unsigned n, double* coefficients, unsigned size, unsigned* count,
                                    unsigned piece) {
  // The buffer must hold n + 1 values because c0 is written as well, and a law exported this way
  // has just the one piece 0.
  if (coefficients == nullptr || count == nullptr || piece != 0 || size <= n) {
    return K_FML_E_INVALIDARG;
  }
  // The offset is divided by gainY here because the denormalising step multiplies it back. An
  // offset of 5 with gainY = 10 is stored as 0.5 and returns to 5, since gainX^0 is 1.
  coefficients[0] = m_gainY != 0.0 ? detail::divideOrZero(m_offsetY, m_gainY) : 0.0;
  for (unsigned k = 1; k <= n; ++k) {
    coefficients[k] = c[k - 1];
  }
  *count = n + 1;
  const FML_Result d = DenormalizeCoefficients(coefficients, n + 1);
  // With a zero gain every coefficient was scaled to zero, the offset included, so it is put back
  // afterwards. Doing this before DenormalizeCoefficients() would lose it. The result of that call
  // is passed on, so a caller has to check it before using the values.
  if (m_gainY == 0.0) {
    coefficients[0] = m_offsetY;
  }
  return d;
}

// --- LawPoly2 ----------------------------------------------------------------

LawPoly2::LawPoly2() = default;

FML_Result LawPoly2::checkValid(FML_SegmentValidStatus* status) const {
  *status = K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawPoly2::initNF() { return precalcCoefficients(); }

double LawPoly2::calculateNF(FML_Derivation d, double x) const { return evaluatePoly(m_coeff, kDegree, d, x); }

FML_Result LawPoly2::precalcCoefficients() {
  const double vL = m_boundaryLeft[0];
  m_coeff[0] = vL;
  // Chosen so that y(1) = 1. No freedom is left for the right boundary velocity, which is not
  // read; the curve ends with velocity 2 - vL.
  m_coeff[1] = 1.0 - vL;
  return K_FML_S_OK;
}

FML_Result LawPoly2::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  const double c1 = m_coeff[0];
  const double c2 = m_coeff[1];
  // The velocity of a parabola is linear, so its extremes lie at the two ends and no stored table
  // is needed, only valid coefficients. For vL = 0 the coefficients are 0 and 1, which gives vs =
  // 0, ve = 2 and a = 2.
  const double vs = c1;
  const double ve = c1 + 2.0 * c2;
  const double a = 2.0 * c2;
  switch (type) {
    case 0:
      *value = vs < ve ? ve : vs;
      return K_FML_S_OK;
    case 4:
      *value = vs > ve ? ve : vs;
      return K_FML_S_OK;
    case 1:
    case 5:
      *value = a;
      return K_FML_S_OK;
    case 2:
    case 6:
      *value = 0.0;
      return K_FML_S_OK;
    // With constant acceleration v·a is largest in magnitude at one of the ends. The comparison
    // uses c2 instead of 2·c2 on both sides, which does not change its outcome. For vL = 0 it
    // picks a·ve = 4.
    case 3:
      *value = std::fabs(c1 * c2) > std::fabs(c2 * (c1 + 2.0 * c2)) ? vs * a : a * ve;
      return K_FML_S_OK;
    default:
      *value = 0.0;
      return K_FML_E_NOTIMPL;
  }
}

FML_Result LawPoly2::getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) {
  // Recomputes from the current boundary values, so the export does not depend on initNF() having
  // run since they were last changed.
  const FML_Result r = precalcCoefficients();
  if (FML_FAILED(r)) {
    return r;
  }
  return coefficientsOut(m_coeff, kDegree, coefficients, size, count, piece);
}

FML_Result LawPoly2::calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) {
  return xFML_LawCalcMissingValues::CalculateMissingValues(used, phase, this);
}

// --- LawPoly3 ----------------------------------------------------------------

LawPoly3::LawPoly3() = default;

FML_Result LawPoly3::checkValid(FML_SegmentValidStatus* status) const {
  *status = K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawPoly3::initNF() { return precalcCoefficients(); }

double LawPoly3::calculateNF(FML_Derivation d, double x) const { return evaluatePoly(m_coeff, kDegree, d, x); }

FML_Result LawPoly3::precalcCharacteristic() {
  // Whatever prepare() reports is reduced to the general failure code, and this method then leaves
  // the stored extremes alone. getCharacteristicNF() only looks values up in that table, so this
  // has to run before it.
  if (FML_FAILED(prepare())) {
    return K_FML_E_FAIL;
  }
  solveOwnExtremes(m_coeff, kDegree, m_characteristic);
  return K_FML_S_OK;
}

FML_Result LawPoly3::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return storedCharacteristic(m_characteristic, type, value);
}

FML_Result LawPoly3::precalcCoefficients() {
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  m_coeff[0] = vL;
  // c2 and c3 solve y(1) = 1 and y'(1) = vR. With both velocities zero the curve is 3x² - 2x³.
  m_coeff[1] = (3.0 - vR) - 2.0 * vL;
  m_coeff[2] = vL + vR - 2.0;
  return K_FML_S_OK;
}

FML_Result LawPoly3::getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) {
  const FML_Result r = precalcCoefficients();
  if (FML_FAILED(r)) {
    return r;
  }
  return coefficientsOut(m_coeff, kDegree, coefficients, size, count, piece);
}

FML_Result LawPoly3::calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) {
  return xFML_LawCalcMissingValues::CalculateMissingValues(used, phase, this);
}

// --- LawPoly4 ----------------------------------------------------------------

LawPoly4::LawPoly4() = default;

double LawPoly4::calculateNF(FML_Derivation d, double x) const { return evaluatePoly(m_coeff, kDegree, d, x); }

FML_Result LawPoly4::precalcCharacteristic() {
  if (FML_FAILED(prepare())) {
    return K_FML_E_FAIL;
  }
  solveOwnExtremes(m_coeff, kDegree, m_characteristic);
  return K_FML_S_OK;
}

FML_Result LawPoly4::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return storedCharacteristic(m_characteristic, type, value);
}

bool LawPoly4::lambdaSingular() const {
  // Only where the denominator vanishes: there c4 grows so large that the
  // rounding of the evaluation exceeds the stroke. Close to it the quartic
  // is steep but exact enough, so those lambdas stay valid.
  constexpr double kMaxQuarticCoefficient = 1e12;
  // Lambda is the position at which the acceleration is zero. The denominator below equals 2·(6l²
  // - 6l + 1) and vanishes near l = 0.2113 and l = 0.7887. Both expressions must stay the same as
  // those behind c4 in precalcCoefficients(), or the check would judge a different curve.
  const double l = m_lambda;
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  const double m = 3.0 * l - 1.0;
  const double num = 4.0 * m - 2.0 * m * vR - 2.0 * vL * (m - 1.0) - 2.0;
  const double den = 2.0 * ((6.0 * l * l - 1.0) - 2.0 * m);
  // Written as a negated "less than" so that a zero denominator counts as singular even when the
  // numerator is zero too, and so that a NaN from the inputs is refused as well. The bound is
  // tested without dividing by the denominator.
  return !(std::fabs(num) / kMaxQuarticCoefficient < std::fabs(den));
}

FML_Result LawPoly4::checkValid(FML_SegmentValidStatus* status) const {
  *status = lambdaSingular() ? K_FML_INVALID_LAMBDA : K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawPoly4::initNF() { return precalcCoefficients(); }

FML_Result LawPoly4::precalcCoefficients() {
  // Must come before the division below. checkValid() uses the same test, so a lambda reported as
  // invalid there also makes initNF() fail.
  if (lambdaSingular()) {
    return K_FML_E_CHECK_LAMBDA_INVALID;
  }
  const double l = m_lambda;
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  const double m = 3.0 * l - 1.0;
  // Follows from y''(l) = 0 after c2 and c3 have been expressed through c4. For l = 0.5 and zero
  // velocities m is 0.5, the numerator 2 - 2 = 0 and the denominator -1, so c4 is 0 and the cubic
  // 3x² - 2x³ remains.
  const double c4 = (4.0 * m - 2.0 * m * vR - 2.0 * vL * (m - 1.0) - 2.0) / (2.0 * ((6.0 * l * l - 1.0) - 2.0 * m));
  // The end velocity fixes c3 once c4 is known, and y(1) = 1 then fixes c2; the order of these
  // steps matters.
  const double c3 = (vL + vR - 2.0) - 2.0 * c4;
  m_coeff[3] = c4;
  m_coeff[2] = c3;
  m_coeff[1] = 1.0 - vL - c3 - c4;
  m_coeff[0] = vL;
  return K_FML_S_OK;
}

// --- LawPoly5 ----------------------------------------------------------------

LawPoly5::LawPoly5() = default;

FML_Result LawPoly5::checkValid(FML_SegmentValidStatus* status) const {
  *status = K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawPoly5::initNF() { return precalcCoefficients(); }

double LawPoly5::calculateNF(FML_Derivation d, double x) const { return evaluatePoly(m_coeff, kDegree, d, x); }

FML_Result LawPoly5::precalcCharacteristic() {
  if (FML_FAILED(prepare())) {
    return K_FML_E_FAIL;
  }
  solveOwnExtremes(m_coeff, kDegree, m_characteristic);
  return K_FML_S_OK;
}

FML_Result LawPoly5::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return storedCharacteristic(m_characteristic, type, value);
}

FML_Result LawPoly5::precalcCoefficients() {
  const double vL = m_boundaryLeft[0];
  const double aL = m_boundaryLeft[1];
  const double vR = m_boundaryRight[0];
  const double aR = m_boundaryRight[1];
  m_coeff[0] = vL;
  m_coeff[1] = aL / 2.0;
  // These are the same equations as in quinticCoefficients(), written out for the whole segment; a
  // change to one belongs in the other.
  m_coeff[2] = 10.0 - 6.0 * vL - 4.0 * vR - 1.5 * aL + 0.5 * aR;
  m_coeff[3] = -15.0 + 8.0 * vL + 7.0 * vR + 1.5 * aL - aR;
  m_coeff[4] = 6.0 - 3.0 * (vL + vR) - 0.5 * (aL - aR);
  return K_FML_S_OK;
}

FML_Result LawPoly5::getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) {
  const FML_Result r = precalcCoefficients();
  if (FML_FAILED(r)) {
    return r;
  }
  return coefficientsOut(m_coeff, kDegree, coefficients, size, count, piece);
}

FML_Result LawPoly5::calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) {
  return xFML_LawCalcMissingValues::CalculateMissingValues(used, phase, this);
}

// Tells whether the acceleration changes sign inside the segment, judged from the two velocities
// alone as for a quintic with zero boundary accelerations. Then y'' is u·(1 - u) times a linear
// factor, and the two limits are the vR at which that factor is zero at one end: (5 - 2vL)/3 at
// the right, 2.5 - 1.5vL at the left. For vL = 0 the limits are about 1.667 and 2.5, so vR = 2
// gives false and vR = 0 gives true.
bool LawPoly5::hasInflection() {
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  const double lo = -vL * 0.6666666666666666 + 1.6666666666666667;
  const double hi = 2.5 - 1.5 * vL;
  // The two limits meet at vL = 1 and change places beyond it, so they are sorted before the range
  // test.
  const double a = lo < hi ? lo : hi;
  const double b = lo < hi ? hi : lo;
  return !(vR >= a && vR <= b);
}

// --- LawPoly7, LawPoly8 --------------------------------------------------------

LawPoly7::LawPoly7() = default;

FML_Result LawPoly7::checkValid(FML_SegmentValidStatus* status) const {
  *status = K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawPoly7::initNF() { return precalcCoefficients(); }

double LawPoly7::calculateNF(FML_Derivation d, double x) const { return evaluatePoly(m_coeff, kDegree, d, x); }

FML_Result LawPoly7::precalcCharacteristic() {
  if (FML_FAILED(prepare())) {
    return K_FML_E_FAIL;
  }
  solveOwnExtremes(m_coeff, kDegree, m_characteristic);
  return K_FML_S_OK;
}

FML_Result LawPoly7::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return storedCharacteristic(m_characteristic, type, value);
}

FML_Result LawPoly7::precalcCoefficients() {
  const double vL = m_boundaryLeft[0], aL = m_boundaryLeft[1], jL = m_boundaryLeft[2];
  const double vR = m_boundaryRight[0], aR = m_boundaryRight[1], jR = m_boundaryRight[2];
  constexpr double k23 = 0.6666666666666666;
  constexpr double k16 = 0.16666666666666666;
  m_coeff[0] = vL;
  m_coeff[1] = aL / 2.0;
  m_coeff[2] = jL / 6.0;
  // The first three coefficients carry the start values; these four solve y(1) = 1 and the
  // velocity, acceleration and jerk at the right end. With all boundary values zero they are 35,
  // -84, 70 and -20, which add up to 1.
  m_coeff[3] = 35.0 - 20.0 * vL - 15.0 * vR - 5.0 * aL + 2.5 * aR - k23 * jL - k16 * jR;
  m_coeff[4] = -84.0 + 45.0 * vL + 39.0 * vR + 10.0 * aL - 7.0 * aR + jL + 0.5 * jR;
  m_coeff[5] = 70.0 - 36.0 * vL - 34.0 * vR - 7.5 * aL + 6.5 * aR - k23 * jL - 0.5 * jR;
  m_coeff[6] = -20.0 + 10.0 * (vL + vR) + 2.0 * (aL - aR) + (jL + jR) / 6.0;
  return K_FML_S_OK;
}

LawPoly8::LawPoly8() = default;

FML_Result LawPoly8::checkValid(FML_SegmentValidStatus* status) const {
  *status = K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawPoly8::initNF() { return precalcCoefficients(); }

double LawPoly8::calculateNF(FML_Derivation d, double x) const { return evaluatePoly(m_coeff, kDegree, d, x); }

FML_Result LawPoly8::precalcCharacteristic() {
  if (FML_FAILED(prepare())) {
    return K_FML_E_FAIL;
  }
  solveOwnExtremes(m_coeff, kDegree, m_characteristic);
  return K_FML_S_OK;
}

FML_Result LawPoly8::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return storedCharacteristic(m_characteristic, type, value);
}

FML_Result LawPoly8::precalcCoefficients() {
  const double vL = m_boundaryLeft[0], aL = m_boundaryLeft[1], jL = m_boundaryLeft[2];
  const double vR = m_boundaryRight[0], aR = m_boundaryRight[1], jR = m_boundaryRight[2];
  constexpr double k23 = 0.6666666666666666;
  constexpr double k16 = 0.16666666666666666;
  constexpr double k53 = 1.6666666666666667;
  constexpr double k103 = 3.3333333333333335;
  m_coeff[0] = vL;
  m_coeff[1] = aL / 2.0;
  m_coeff[2] = jL / 6.0;
  // The eighth degree leaves one more free condition, used to make the fourth derivative zero at
  // the start. The curve is therefore not symmetric even for equal boundary values: with zeros the
  // remaining coefficients are 56, -140, 120 and -35.
  m_coeff[3] = 0.0;
  m_coeff[4] = 56.0 - 35.0 * vL - 21.0 * vR - 10.0 * aL + 3.0 * aR - k53 * jL - k16 * jR;
  m_coeff[5] = -140.0 + 84.0 * vL + 56.0 * vR + 22.5 * aL - 8.5 * aR + k103 * jL + 0.5 * jR;
  m_coeff[6] = 120.0 - 70.0 * vL - 50.0 * vR - 18.0 * aL + 8.0 * aR - 2.5 * jL - 0.5 * jR;
  m_coeff[7] = -35.0 + 20.0 * vL + 15.0 * vR + 5.0 * aL + k23 * jL - 2.5 * aR + k16 * jR;
  return K_FML_S_OK;
}

// --- half-wave polynomials ---------------------------------------------------

namespace {
// Looks at indices 1 and 2 of both sides only. The velocities at index 0 are free, since the
// coefficient formulas of the two laws below take them into account but have no terms for
// acceleration or jerk.
bool accelerationsAndJerksZero(const double* left, const double* right) {
  return isZero(left[1]) && isZero(right[1]) && isZero(left[2]) && isZero(right[2]);
}
}  // namespace

LawPoly4Type2::LawPoly4Type2() = default;

FML_Result LawPoly4Type2::initNF() { return precalcCoefficients(); }

FML_Result LawPoly4Type2::precalcCharacteristic() {
  if (FML_FAILED(prepare())) {
    return K_FML_E_FAIL;
  }
  solveOwnExtremes(m_coeff, kDegree, m_characteristic);
  return K_FML_S_OK;
}

FML_Result LawPoly4Type2::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return storedCharacteristic(m_characteristic, type, value);
}

FML_Result LawPoly4Type2::precalcCoefficients() {
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  m_switch = 1.0;
  m_coeff[0] = vL;
  // Makes the acceleration at x = 0 zero, in line with what checkValid() demands of the left side.
  m_coeff[1] = 0.0;
  m_coeff[2] = 8.0 - 5.0 * vL - 3.0 * vR;
  m_coeff[3] = -8.0 + 4.5 * vL + 3.5 * vR;
  return K_FML_S_OK;
}

double LawPoly4Type2::calculateNF(FML_Derivation d, double x) const {
  if (d > 3) {
    return 0.0;
  }
  if (x <= m_switch) {
    return evaluatePoly(m_coeff, kDegree, d, x);
  }
  const double u = 1.0 - x;
  switch (d) {
    case 0:
      return 1.0 - evaluatePoly(m_coeff, kDegree, 0, u);
    case 2:
      return -evaluatePoly(m_coeff, kDegree, 2, u);
    default:
      return evaluatePoly(m_coeff, kDegree, d, u);
  }
}

FML_Result LawPoly4Type2::checkValid(FML_SegmentValidStatus* status) const {
  *status = accelerationsAndJerksZero(m_boundaryLeft, m_boundaryRight) ? K_FML_VALID : K_FML_INVALID_BOUNDING_VALUES;
  return K_FML_S_OK;
}

FML_Result LawPoly4Type2::getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) {
  const FML_Result r = precalcCoefficients();
  if (FML_FAILED(r)) {
    return r;
  }
  return coefficientsOut(m_coeff, kDegree, coefficients, size, count, piece);
}

FML_Result LawPoly4Type2::calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) {
  return xFML_LawCalcMissingValues::CalculateMissingValues(used, phase, this);
}

LawPoly8Type2::LawPoly8Type2() = default;

FML_Result LawPoly8Type2::initNF() { return precalcCoefficients(); }

double LawPoly8Type2::calculateNF(FML_Derivation d, double x) const { return evaluatePoly(m_coeff, kDegree, d, x); }

FML_Result LawPoly8Type2::precalcCharacteristic() {
  if (FML_FAILED(prepare())) {
    return K_FML_E_FAIL;
  }
  solveOwnExtremes(m_coeff, kDegree, m_characteristic);
  return K_FML_S_OK;
}

FML_Result LawPoly8Type2::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return storedCharacteristic(m_characteristic, type, value);
}

FML_Result LawPoly8Type2::precalcCoefficients() {
  const double vL = m_boundaryLeft[0];
  const double vR = m_boundaryRight[0];
  m_coeff[0] = vL;
  m_coeff[1] = 0.0;
  m_coeff[2] = 18.666666666666668 - 11.666666666666666 * vL - 7.0 * vR;
  m_coeff[3] = -93.33333333333333 + 52.5 * vL + 40.833333333333336 * vR;
  m_coeff[4] = 298.6666666666667 - 158.66666666666666 * vL - 140.0 * vR;
  m_coeff[5] = -597.3333333333334 + 308.0 * vL + 289.3333333333333 * vR;
  m_coeff[6] = 682.6666666666666 - 346.6666666666667 * vL - 336.0 * vR;
  m_coeff[7] = -341.3333333333333 + 172.0 * vL + 169.33333333333334 * vR;
  return K_FML_S_OK;
}

FML_Result LawPoly8Type2::checkValid(FML_SegmentValidStatus* status) const {
  *status = accelerationsAndJerksZero(m_boundaryLeft, m_boundaryRight) ? K_FML_VALID : K_FML_INVALID_BOUNDING_VALUES;
  return K_FML_S_OK;
}

FML_Result LawPoly8Type2::getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) {
  const FML_Result r = precalcCoefficients();
  if (FML_FAILED(r)) {
    return r;
  }
  return coefficientsOut(m_coeff, kDegree, coefficients, size, count, piece);
}

FML_Result LawPoly8Type2::calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) {
  return xFML_LawCalcMissingValues::CalculateMissingValues(used, phase, this);
}

// --- boundary-typed laws -----------------------------------------------------

namespace {
// Status 1 at the first listed value that is not exactly 0.
FML_Result zeroCheck(FML_SegmentValidStatus* status, std::initializer_list<double> values) {
  // An empty list skips the loop and ends as valid. The return value is K_FML_S_OK either way, so
  // the verdict has to be read from status.
  for (double v : values) {
    if (!isZero(v)) {
      *status = K_FML_INVALID_BOUNDING_VALUES;
      return K_FML_S_OK;
    }
  }
  *status = K_FML_VALID;
  return K_FML_S_OK;
}
}  // namespace

// The empty list means that no boundary value has to be zero for this law or the next.
FML_Result LawBBpoly5::checkValid(FML_SegmentValidStatus* status) const { return zeroCheck(status, {}); }
FML_Result LawBBpoly7::checkValid(FML_SegmentValidStatus* status) const { return zeroCheck(status, {}); }
// Both ends may have a velocity but no acceleration; the seventh-degree law below also demands
// zero jerk at both ends.
FML_Result LawGGpoly5::checkValid(FML_SegmentValidStatus* status) const {
  return zeroCheck(status, {m_boundaryLeft[1], m_boundaryRight[1]});
}
FML_Result LawGGpoly7::checkValid(FML_SegmentValidStatus* status) const {
  return zeroCheck(status, {m_boundaryLeft[1], m_boundaryRight[1], m_boundaryLeft[2], m_boundaryRight[2]});
}
// Only the right end is bound: its velocity and acceleration must be zero, and its jerk too in the
// seventh-degree law. The left end may have any values.
FML_Result LawGRpoly5::checkValid(FML_SegmentValidStatus* status) const {
  return zeroCheck(status, {m_boundaryRight[0], m_boundaryRight[1]});
}
FML_Result LawGRpoly7::checkValid(FML_SegmentValidStatus* status) const {
  return zeroCheck(status, {m_boundaryRight[0], m_boundaryRight[1], m_boundaryRight[2]});
}
// The same demands as in the pair above, but on the left end.
FML_Result LawRGpoly5::checkValid(FML_SegmentValidStatus* status) const {
  return zeroCheck(status, {m_boundaryLeft[0], m_boundaryLeft[1]});
}
FML_Result LawRGpoly7::checkValid(FML_SegmentValidStatus* status) const {
  return zeroCheck(status, {m_boundaryLeft[0], m_boundaryLeft[1], m_boundaryLeft[2]});
}

// --- LawBBpoly5Osc -------------------------------------------------------------

LawBBpoly5Osc::LawBBpoly5Osc() = default;

FML_Result LawBBpoly5Osc::solvePoly5(double* c, double vs, double ve, double as, double ae) {
  quinticCoefficients(c, vs, ve, as, ae);
  return K_FML_S_OK;
}

FML_Result LawBBpoly5Osc::checkValid(FML_SegmentValidStatus* status) const {
  *status = K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawBBpoly5Osc::initNF() {
  const FML_Result r = precalcCoefficients();
  return r;
}

FML_Result LawBBpoly5Osc::precalcCoefficients() {
  const double vL = m_boundaryLeft[0];
  const double aL = m_boundaryLeft[1];
  const double vR = m_boundaryRight[0];
  const double aR = m_boundaryRight[1];
  const double k = m_k;
  // All pieces and sizes are reset first, because the branches below fill in only what they use. A
  // width of 0 marks a piece as absent for calculateNF() and precalcCharacteristic().
  for (auto& p : m_piece) {
    for (double& c : p) {
      c = 0.0;
    }
  }
  m_inverse = false;
  m_h[0] = m_h[2] = m_w[0] = m_w[2] = 0.0;
  m_h[1] = m_w[1] = 1.0;
  if (vL >= 0.0 && vL < 1.0 && vR > 1.0) {
    // Weighted mean of the end velocities with weights (k + 2)/5 and (3 - k)/5, which add up to 1.
    // It is the mean velocity of the quintic part; the rest of the segment runs straight at vL.
    const double vm = ((k + 2.0) * vL + (3.0 - k) * vR) * 0.2;
    // Width of the quintic such that line and quintic together reach exactly 1. For k = 0.5, vL =
    // 0.5 and vR = 2.5, vm is 1.5, r is 0.5 and ym is 0.75, so the line covers the first half and
    // rises by 0.25, which is 0.5·0.5.
    const double r = (1.0 - vL) / (vm - vL);
    const double ym = r * vm;
    double s1 = 0.0;
    // More width than the segment has would be needed, so the line is dropped and the quintic
    // takes the whole range. For k = 0.5, vL = 0 and vR = 1.5 the width would be 0.75 into 1,
    // about 1.33.
    if (r > 1.0) {
      solvePoly5(m_piece[1], vL, vR, 0.0, aR);
    } else {
      m_w[1] = r;
      m_h[1] = ym;
      m_w[0] = 1.0 - r;
      m_h[0] = 1.0 - ym;
      // Boundary values are converted to the unit piece: a velocity by width/height, an
      // acceleration by width²/height. The start acceleration is zero to match the straight line
      // before it, so aL is not used.
      solvePoly5(m_piece[1], vL * r / ym, vR * r / ym, 0.0, aR * r * r / ym);
      // The local slope of the line comes to 1. With vL = 0 the line is a standstill of zero
      // height, and the threshold avoids dividing by it.
      s1 = m_h[0] > 1e-10 ? (1.0 - r) * vL / m_h[0] : 0.0;
    }
    m_piece[0][0] = s1;
    m_x1 = m_w[0];
    m_x2 = 1.0;
    m_x3 = 1.0;
    m_yo2 = m_h[0];
    m_yo3 = 1.0;
  } else if (vL > 1.0 && vR >= 0.0 && vR < 1.0) {
    const double vm = ((k + 2.0) * vL + (3.0 - k) * vR) * 0.2;
    // Mirrors the first case: the quintic comes first and a straight line at vR follows. Since 1 -
    // ym equals vR·(1 - r), the line meets the end point exactly, and it is the end acceleration
    // aR that is not used.
    const double r = (1.0 - vR) / (vm - vR);
    const double ym = r * vm;
    if (r > 1.0) {
      solvePoly5(m_piece[1], vL, vR, aL, 0.0);
    } else {
      m_w[1] = r;
      m_h[1] = ym;
      m_w[2] = 1.0 - r;
      m_h[2] = 1.0 - ym;
      solvePoly5(m_piece[1], vL * r / ym, vR * r / ym, aL * r * r / ym, 0.0);
    }
    m_piece[2][0] = m_h[2] > 1e-10 ? vR * m_w[2] / m_h[2] : 0.0;
    m_x1 = 0.0;
    m_yo2 = 0.0;
    m_x2 = m_w[1];
    m_x3 = 1.0;
    m_yo3 = m_h[1];
  } else if (vL > 1.0 && vR > 1.0) {
    // With both ends faster than the mean velocity 1, the roles of position and value are swapped:
    // m_q gives x for a given y, and its end slopes are the reciprocals, for instance 0.5 for vL =
    // 2. The piece limits are not set here, so calculateNF() must test m_inverse before it looks
    // at them.
    solvePoly5(m_q, 1.0 / vL, 1.0 / vR, 0.0, 0.0);
    m_inverse = true;
  } else {
    m_x1 = 0.0;
    m_x2 = 1.0;
    m_x3 = 1.0;
    m_yo2 = 0.0;
    m_yo3 = 1.0;
    // Takes the remaining combinations, such as both velocities within 0..1, with one quintic over
    // the whole segment. The boundary accelerations are replaced by zero.
    solvePoly5(m_piece[1], vL, vR, 0.0, 0.0);
  }
  return K_FML_S_OK;
}

namespace {
// Below this magnitude the inverse quintic (coefficients within +-15, the
// leading one at most 6) cannot overflow; not far above it, it can.
constexpr double kInverseReach = 1.9e61;
}  // namespace

// Solves m_q(t) = s for t with at most three Newton steps from start. There is no test for
// convergence, so the result is an approximation whose quality depends on the start value.
double LawBBpoly5Osc::inverse(double s, double start) const {
  double t = start;
  for (int i = 0; i < 3; ++i) {
    // A step is left out only where it would overflow or divide by zero;
    // every other step is taken as it comes.
    if (!(std::fabs(t) <= kInverseReach)) {
      break;
    }
    const double q = pieceValue(m_q, 0, t) - s;
    const double slope = pieceValue(m_q, 1, t);
    // The quotient can only overflow when the slope is below 1 in magnitude. Asking for that first
    // also keeps the product with the largest double from overflowing itself.
    if (slope == 0.0 || (std::fabs(slope) < 1.0 && std::fabs(q) > std::fabs(slope) * std::numeric_limits<double>::max())) {
      break;
    }
    t -= q / slope;
  }
  return t;
}

double LawBBpoly5Osc::calculateNF(FML_Derivation d, double x) const {
  if (d > 3) {
    return 0.0;
  }
  if (m_inverse) {
    // Every inversion starts its Newton steps at x itself, also those of
    // the neighbouring targets of the difference quotients.
    constexpr double h = 0.0001;
    // Derivatives of the inverted curve are central differences with step h = 0.0001, and the
    // factors are the reciprocals of their divisors: 1/(2h) = 5000, 1/h² = 1e8 and 1/(8h³) =
    // 1.25e11. Changing h means changing the factors and the 3h offsets as well.
    switch (d) {
      case 0:
        return inverse(x, x);
      case 1:
        return (inverse(x + h, x) - inverse(x - h, x)) * 5000.0;
      case 2:
        return (inverse(x + h, x) - 2.0 * inverse(x, x) + inverse(x - h, x)) * 1e8;
      default:
        return (inverse(x + 0.00030000000000000003, x) - 3.0 * inverse(x + h, x) + 3.0 * inverse(x - h, x) -
                inverse(x - 0.00030000000000000003, x)) *
               1.25e11;
    }
  }
  int piece = -1;
  double start = 0.0;
  double base = 0.0;
  // Both inner limits belong to the middle piece, so when m_x1 is 0 or m_x2 is 1 the outer range
  // is empty and an absent piece is not selected. Outside 0..1 no piece matches and the result is
  // 0.0, for the position too.
  if (x >= 0.0 && x < m_x1) {
    piece = 0;
  } else if (x >= m_x1 && x <= m_x2) {
    piece = 1;
    start = m_x1;
    base = m_yo2;
  } else if (x > m_x2 && x <= m_x3) {
    piece = 2;
    start = m_x2;
    base = m_yo3;
  }
  if (piece < 0 || m_w[piece] <= 0.0) {
    return 0.0;
  }
  const double w = m_w[piece];
  const double h = m_h[piece];
  const double u = (x - start) / w;
  const double v = pieceValue(m_piece[piece], d, u);
  if (d == 0) {
    return base + h * v;
  }
  // Each differentiation by x brings another factor 1/w from the local position. The base is a
  // constant and appears only in the value itself.
  return h / std::pow(w, static_cast<double>(d)) * v;
}

// Gives the product v·a for d = 0 and its derivative a² + v·j for d = 1. A further derivative
// would need more than the third derivative of the curve, so it reads as 0.0.
double LawBBpoly5Osc::calculateDyn(FML_Derivation d, double x) const {
  if (d == 0) {
    return calculateNF(1, x) * calculateNF(2, x);
  }
  if (d == 1) {
    const double a = calculateNF(2, x);
    return a * a + calculateNF(1, x) * calculateNF(3, x);
  }
  return 0.0;
}

FML_Result LawBBpoly5Osc::precalcCharacteristic() {
  if (FML_FAILED(prepare())) {
    return K_FML_E_FAIL;
  }
  double* out = m_characteristic;
  if (m_inverse) {
    // The two ends seed the maxima and minima before the scan, so nothing from an earlier
    // calculation takes part in the comparisons.
    for (unsigned k = 1; k <= 3; ++k) {
      const double a = calculateNF(k, 0.0);
      const double b = calculateNF(k, 1.0);
      out[k - 1] = a > b ? a : b;
      out[k + 3] = a > b ? b : a;
    }
    const double m0 = calculateDyn(0, 0.0);
    const double m1 = calculateDyn(0, 1.0);
    out[3] = std::fabs(m0) > std::fabs(m1) ? m0 : m1;
    // No polynomial in x exists for the inverted curve, so it is sampled. The step is 1/1023,
    // which with the two ends makes 1024 points; an extreme between two samples is only
    // approximated.
    for (int i = 1; i <= 1022; ++i) {
      const double x = i * 0.0009775171065493646;
      for (unsigned k = 1; k <= 3; ++k) {
        const double v = calculateNF(k, x);
        if (v > out[k - 1]) {
          out[k - 1] = v;
        } else if (v < out[k + 3]) {
          out[k + 3] = v;
        }
      }
      const double m = calculateDyn(0, x);
      if (std::fabs(m) > std::fabs(out[3])) {
        out[3] = m;
      }
    }
    return K_FML_S_OK;
  }
  bool any = false;
  for (int p = 0; p < 3; ++p) {
    if (!(m_w[p] > 0.0)) {
      continue;
    }
    const double c[6] = {0.0, m_piece[p][0], m_piece[p][1], m_piece[p][2], m_piece[p][3], m_piece[p][4]};
    double e[7];
    solveExtremes(c, 5, e);
    const double w = m_w[p];
    const double h = m_h[p];
    // The solver works on the unit piece, so its results are scaled back by height over a power of
    // the width. For v·a the two factors h/w and h/w² multiply to h²/w³.
    const double fv = h / w;
    const double fa = h / (w * w);
    const double fj = h / (w * w * w);
    const double fm = h * h / (w * w * w);
    double* pc = m_pieceCharacteristic[p];
    pc[0] = e[0] * fv;
    pc[4] = e[4] * fv;
    pc[1] = e[1] * fa;
    pc[5] = e[5] * fa;
    pc[2] = e[2] * fj;
    pc[6] = e[6] * fj;
    pc[3] = e[3] * fm;
    // The first present piece sets the result outright instead of being compared with old table
    // contents. Later pieces then only widen the range, and at index 3 the product of larger
    // magnitude wins with its sign kept.
    if (!any) {
      for (int i = 0; i < 7; ++i) {
        out[i] = pc[i];
      }
      any = true;
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      out[i] = pc[i] > out[i] ? pc[i] : out[i];
      out[i + 4] = pc[i + 4] < out[i + 4] ? pc[i + 4] : out[i + 4];
    }
    if (std::fabs(pc[3]) > std::fabs(out[3])) {
      out[3] = pc[3];
    }
  }
  if (!any) {
    for (unsigned k = 1; k <= 3; ++k) {
      out[k - 1] = out[k + 3] = calculateNF(k, 0.5);
    }
    out[3] = calculateNF(2, 0.5) * calculateNF(1, 0.5);
  }
  return K_FML_S_OK;
}

FML_Result LawBBpoly5Osc::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return storedCharacteristic(m_characteristic, type, value);
}

// --- LawBBpoly5Vel -------------------------------------------------------------

LawBBpoly5Vel::LawBBpoly5Vel() = default;

FML_Result LawBBpoly5Vel::solvePoly5(double* c, double vs, double ve, double as, double ae) {
  quinticCoefficients(c, vs, ve, as, ae);
  return K_FML_S_OK;
}

FML_Result LawBBpoly5Vel::checkValid(FML_SegmentValidStatus* status) const {
  *status = K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawRRpoly5Vel::checkValid(FML_SegmentValidStatus* status) const {
  // The boundary values are tested first, so a wrong one is reported even if lambda is also
  // outside 0..1. Both 0 and 1 are allowed for lambda.
  if (!isZero(m_boundaryLeft[0]) || !isZero(m_boundaryRight[0]) || !isZero(m_boundaryLeft[1]) ||
      !isZero(m_boundaryRight[1])) {
    *status = K_FML_INVALID_BOUNDING_VALUES;
  } else {
    *status = (m_lambda < 0.0 || m_lambda > 1.0) ? K_FML_INVALID_LAMBDA : K_FML_VALID;
  }
  return K_FML_S_OK;
}

FML_Result LawBBpoly5Vel::initNF() {
  // precalcCoefficients() only clears this flag. Without setting it here, a law that once fell
  // back to the single quintic would stay there after its values change.
  m_threePhase = true;
  const FML_Result r = precalcCoefficients();
  return r;
}

FML_Result LawBBpoly5Vel::precalcCoefficients() {
  const double vmax = m_limitsStart[0];
  const double vL = m_boundaryLeft[0];
  const double aL = m_boundaryLeft[1];
  const double vR = m_boundaryRight[0];
  const double aR = m_boundaryRight[1];
  const double k = m_k;
  if (vmax <= 0.0) {
    return K_FML_E_CHECK_VELLIMIT_INVALID;
  }
  // Leaves a straight line in the first piece: with both slopes 1 and zero accelerations the
  // quintic reduces to y = u. The caller still gets the code for an unreachable limit.
  auto straight = [this]() {
    solvePoly5(m_pieceA, 1.0, 1.0, 0.0, 0.0);
    m_x1 = 1.0;
    m_y1 = 1.0;
    return K_FML_E_CHECK_LIMIT_UNREACHABLE;
  };
  // The start already runs at the limit, so no ramp is needed, and the division by vmax - vL below
  // would blow up.
  if (std::fabs(vmax - vL) < 1e-10) {
    m_x1 = 0.0;
    m_y1 = 0.0;
    m_vc = vL;
    m_vm1 = vL;
  } else {
    m_vm1 = ((k + 2.0) * vL + (3.0 - k) * vmax) * 0.2;
    // Length of the ramp from vL to vmax that lets the whole motion still reach 1. For k = 0.5,
    // vmax = 1.5 and zero end velocities, m_vm1 is 0.75, m_x1 is 1/3 and m_y1 is 0.25.
    m_x1 = (5.0 / (k + 2.0)) * 0.5 * (vmax - 1.0) / (vmax - vL);
    m_y1 = m_vm1 * m_x1;
    // Happens when vmax lies between vL and the mean velocity 1. For k = 0.5, vL = 0 and vmax =
    // 0.8 the length is -0.2/0.8 = -0.25.
    if (m_x1 < 0.0) {
      return straight();
    }
  }
  if (std::fabs(vmax - vR) < 1e-10) {
    m_x2 = 1.0;
    m_y2 = 1.0;
    m_vc = vR;
    m_vm2 = vR;
  } else {
    m_vm2 = ((k + 2.0) * vR + (3.0 - k) * vmax) * 0.2;
    // The same ramp length, counted back from the right end. In the example above l is 1/3, so the
    // constant phase ends at m_x2 = 2/3 and m_y2 = 0.75.
    const double l = (5.0 / (k + 2.0)) * 0.5 * (vmax - 1.0) / (vmax - vR);
    m_x2 = 1.0 - l;
    m_y2 = 1.0 - m_vm2 * l;
    if (m_x2 > 1.0) {
      return straight();
    }
  }
  // Either the ramps leave no room between them or their mean velocities differ. Both means come
  // from the same formula, so equal end velocities compare equal here although the test is exact.
  // The single quintic used instead does not read vmax.
  if (m_x2 <= m_x1 || m_vm1 != m_vm2) {
    m_threePhase = false;
    return LawPoly5::precalcCoefficients();
  }
  // A ramp of zero height has no scale factor and is left out. Otherwise it ends with zero
  // acceleration, so that it joins the constant phase smoothly.
  if (m_y1 != 0.0) {
    const double s = m_x1 / m_y1;
    solvePoly5(m_pieceA, vL * s, vmax * s, aL * s * m_x1, 0.0);
  }
  // Slope of the line between the two ramps; in the example it is 0.5 divided by 1/3, which gives
  // vmax = 1.5 again.
  m_vc = (m_y2 - m_y1) / (m_x2 - m_x1);
  // Without an end ramp the third piece needs no coefficients, and the division below would be by
  // zero.
  if (1.0 - m_y2 == 0.0) {
    return K_FML_S_OK;
  }
  const double s = (1.0 - m_x2) / (1.0 - m_y2);
  solvePoly5(m_pieceC, vmax * s, vR * s, 0.0, aR * s * (1.0 - m_x2));
  return K_FML_S_OK;
}

double LawBBpoly5Vel::calculateNF(FML_Derivation d, double x) const {
  if (!m_threePhase) {
    return LawPoly5::calculateNF(d, x);
  }
  if (d > 3) {
    return 0.0;
  }
  // This range is empty when m_x1 is 0, so the division by it is not reached in that case; the
  // last range protects its width in the same way.
  if (x >= 0.0 && x < m_x1) {
    const double u = x / m_x1;
    const double v = pieceValue(m_pieceA, d, u);
    return d == 0 ? m_y1 * v : m_y1 / std::pow(m_x1, static_cast<double>(d)) * v;
  }
  if (x >= m_x1 && x <= m_x2) {
    // The constant phase has only a value and a velocity; its acceleration and jerk are zero.
    if (d == 0) {
      return m_y1 + (x - m_x1) * m_vc;
    }
    return d == 1 ? m_vc : 0.0;
  }
  if (x > m_x2 && x <= 1.0) {
    const double w = 1.0 - m_x2;
    const double u = (x - m_x2) / w;
    const double v = pieceValue(m_pieceC, d, u);
    return d == 0 ? m_y2 + (1.0 - m_y2) * v : (1.0 - m_y2) / std::pow(w, static_cast<double>(d)) * v;
  }
  return 0.0;
}

FML_Result LawBBpoly5Vel::precalcCharacteristic() {
  if (FML_FAILED(prepare())) {
    return K_FML_E_FAIL;
  }
  double* out = m_characteristic;
  if (!m_threePhase) {
    // The plain quintic's values, kept as this law's own.
    const FML_Result r = LawPoly5::precalcCharacteristic();
    // getCharacteristicNF() reads this class's own table, not the one the base class has just
    // filled, hence the copy. It is made even when the base call failed, and the result code tells
    // the difference.
    for (int i = 0; i < 7; ++i) {
      out[i] = LawPoly5::m_characteristic[i];
    }
    return r;
  }
  bool any = false;
  for (int p = 0; p < 2; ++p) {
    const double w = p == 0 ? m_x1 : 1.0 - m_x2;
    const double h = p == 0 ? m_y1 : 1.0 - m_y2;
    // Only the two ramps are examined. The constant phase adds no new extreme to them, because its
    // velocity is also the velocity at the inner end of a ramp.
    if (!(w > 0.0)) {
      continue;
    }
    const double* src = p == 0 ? m_pieceA : m_pieceC;
    const double c[6] = {0.0, src[0], src[1], src[2], src[3], src[4]};
    double e[7];
    solveExtremes(c, 5, e);
    double fv = h / w;
    double fa = h / (w * w);
    double fj = h / (w * w * w);
    double fm = h * h / (w * w * w);
    if (p == 1) {
      fv = std::fabs(fv);
      fa = std::fabs(fa);
      fj = std::fabs(fj);
      fm = std::fabs(fm);
    }
    double* pc = m_pieceCharacteristic[p];
    pc[0] = e[0] * fv;
    pc[4] = e[4] * fv;
    pc[1] = e[1] * fa;
    pc[5] = e[5] * fa;
    pc[2] = e[2] * fj;
    pc[6] = e[6] * fj;
    pc[3] = e[3] * fm;
    if (h < 0.0) {
      for (int i = 0; i < 3; ++i) {
        const double t = pc[i];
        pc[i] = pc[i + 4];
        pc[i + 4] = t;
      }
    }
    if (!any) {
      for (int i = 0; i < 7; ++i) {
        out[i] = pc[i];
      }
      any = true;
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      out[i] = pc[i] > out[i] ? pc[i] : out[i];
      out[i + 4] = pc[i + 4] < out[i + 4] ? pc[i + 4] : out[i + 4];
    }
    if (std::fabs(pc[3]) > std::fabs(out[3])) {
      out[3] = pc[3];
    }
  }
  // Without either ramp the whole segment is the constant phase, so a single point in the middle
  // gives the maxima and minima alike: m_vc for the velocity and zero for the rest.
  if (!any) {
    for (unsigned k = 1; k <= 3; ++k) {
      out[k - 1] = out[k + 3] = calculateNF(k, 0.5);
    }
    out[3] = calculateNF(2, 0.5) * calculateNF(1, 0.5);
  }
  return K_FML_S_OK;
}

FML_Result LawBBpoly5Vel::getCharacteristicNF(FML_CharacteristicType type, double* value) const {
  return storedCharacteristic(m_characteristic, type, value);
}

}  // namespace motion::flexprofile
