// Degree-5 polynomials and spline curves with a way table.
#include "motion/core/spline/polynomial.h"

#include <cmath>
#include <new>

#include "motion/core/math/trace_sink.h"

namespace motion::core::spline {

namespace {
// Largest range that calcPolyD5Coeff still treats as zero.
constexpr double kEps = 2.220446049250313e-16;
// Shared by three checks; it holds one %.16e, so each use must pass exactly one double.
const char* kInvalidParMax =
    "Error invalid maximal polynomial parameter. Maximal polynomial parameter must be greater 0.0. Value of maximal "
    "polynomial parameter: %.16e";
}  // namespace

// Coefficients come out in ascending powers. The start conditions fix the first three, with a0
// halved because the second derivative of c2 * t^2 is 2 * c2; the end conditions fix the other
// three. From 0 to 1 with zero derivatives and T = 1 this gives 10, -15 and 6, which sum to 1.
// When T is negative or not above kEps the last three stay 0, which avoids the divisions by powers
// of T.
void PolyD5::calcPolyD5Coeff(double p0, double d0, double a0, double p1, double d1, double a1, double T,
                             std::vector<double>& c) {
  c.assign(6, 0.0);
  c[0] = p0;
  c[1] = d0;
  c[2] = a0 / 2.0;
  if (std::fabs(T) <= kEps || T < 0.0) {
    return;
  }
  const double dl = p1 - p0;
  const double T2 = T * T, T3 = T2 * T;
  c[3] = (20.0 * dl - (12.0 * d0 + 8.0 * d1) * T - (3.0 * a0 - a1) * T2) / (2.0 * T3);
  c[4] = (-15.0 * dl + (8.0 * d0 + 7.0 * d1) * T + (1.5 * a0 - a1) * T2) / (T3 * T);
  c[5] = (6.0 * dl - 3.0 * (d0 + d1) * T + (a1 - a0) / 2.0 * T2) / (T3 * T2);
}

// bc holds position, first and second derivative at the start, then the same three at the end. A
// refused set leaves the earlier coefficients and range in place.
MotionResult PolynomialD5::init(double T, const double bc[6]) {
  if (math::isMachineZero(T) || T < 0.0) {
    MATH_TRACE_ERR(kInvalidParMax, T);
    return result::SPLINE_E_INVALID_BOUNDS;
  }
  // For so short a range the formulas would divide by up to T^5, at most 1e-30, and magnify any
  // rounding. The range is therefore accepted only when both ends agree, and the start conditions
  // alone define the polynomial.
  if (T <= 1e-6) {
    if (!math::isMachineEqual(bc[0], bc[3]) || !math::isMachineEqual(bc[1], bc[4]) ||
        !math::isMachineEqual(bc[2], bc[5])) {
      MATH_TRACE_ERR(
          "Error invalid polynomial parameter set. If curveParMax (%.16e) is lower than %.16e, the boundary conditions "
          "of start and end must be equal. But they are not!",
          T, 1e-6);
      return result::SPLINE_E_INVALID_BOUNDS;
    }
    m_c[0] = bc[0];
    m_c[1] = bc[1];
    m_c[2] = bc[2] / 2.0;
    m_c[3] = m_c[4] = m_c[5] = 0.0;
    m_curveParMax = T;
    return result::SPLINE_OK;
  }
  std::vector<double> c;
  PolyD5::calcPolyD5Coeff(bc[0], bc[1], bc[2], bc[3], bc[4], bc[5], T, c);
  for (int i = 0; i < 6; ++i) m_c[i] = c[i];
  m_curveParMax = T;
  return result::SPLINE_OK;
}

// An order outside DERIV_0 to DERIV_3 yields 0.0; u is not limited to the range given to init.
double PolynomialD5::getPointAtCurvePar(double u, math::DerivOrder d) const {
  if (d < math::DERIV_0 || d > math::DERIV_3) {
    return 0.0;
  }
  return math::MathBasic::calcPoly(u, static_cast<std::int64_t>(d), m_c, 5);
}

void PolynomialD5::getCoefficients(double out[6]) const {
  for (int i = 0; i < 6; ++i) out[i] = m_c[i];
}

// Derivatives of the way s by the curve parameter u, from the curve's own derivatives c1, c2 and
// c3 with n coordinates. The first is the length of c1. Pointers are checked before the order, and
// value is written only on success.
MotionResult WayCurveParamCorrelation::calcDerivWayDCurvePar(std::uint8_t order, double& value, const double* c1,
                                                             const double* c2, const double* c3, std::uint8_t n) {
  if (c1 == nullptr || (order >= 2 && c2 == nullptr) || (order == 3 && c3 == nullptr)) {
    return result::SPLINE_E_DERIV_MISSING;
  }
  if (order < 1 || order > 3) {
    return result::SPLINE_E_DERIV_ORDER;
  }
  const double s1 = math::MathBasic::vectorAbs(c1, n);
  if (order == 1) {
    value = s1;
    return result::SPLINE_OK;
  }
  // A zero length is a valid first derivative, but the higher orders divide by it.
  if (math::isMachineZero(s1)) {
    return result::SPLINE_E_ZERO_PATH_DERIV;
  }
  const double s2 = math::MathBasic::scalarProduct(c1, c2, n) / s1;
  if (order == 2) {
    value = s2;
    return result::SPLINE_OK;
  }
  // Follows from differentiating s1 * s2 = c1 * c2 once more: s2^2 + s1 * s3 = c2 * c2 + c1 * c3.
  // With c1 = (2, 0), c2 = (3, 4) and c3 = 0: s1 = 2, s2 = 3, and s3 = (25 - 9) / 2 = 8.
  value = (math::MathBasic::scalarProduct(c2, c2, n) + math::MathBasic::scalarProduct(c1, c3, n) - s2 * s2) / s1;
  return result::SPLINE_OK;
}

// Derivatives of the inverse function u(s), built from those of s(u) that calcDerivWayDCurvePar
// supplies.
MotionResult WayCurveParamCorrelation::calcDerivCurveParDWay(std::uint8_t order, double& value, const double* c1,
                                                             const double* c2, const double* c3, std::uint8_t n) {
  if (c1 == nullptr || (order >= 2 && c2 == nullptr) || (order == 3 && c3 == nullptr)) {
    return result::SPLINE_E_DERIV_MISSING;
  }
  if (order < 1 || order > 3) {
    return result::SPLINE_E_DERIV_ORDER;
  }
  double s1 = 0, s2 = 0, s3 = 0;
  MotionResult r = calcDerivWayDCurvePar(1, s1, c1, c2, c3, n);
  // Order 1 succeeds even for a zero length, so its result code would not reveal the zero divisor.
  if (math::isMachineZero(s1)) {
    return result::SPLINE_E_ZERO_PATH_DERIV;
  }
  if (order >= 2) {
    r = calcDerivWayDCurvePar(2, s2, c1, c2, c3, n);
    if (isMotionFailure(r)) return r;
  }
  if (order == 3) {
    r = calcDerivWayDCurvePar(3, s3, c1, c2, c3, n);
    if (isMotionFailure(r)) return r;
  }
  // With s1 = 2, s2 = 3 and s3 = 8 the three orders give 0.5, -3 / 8 = -0.375 and (27 - 16) / 32 =
  // 0.34375.
  switch (order) {
    case 1: value = 1.0 / s1; break;
    case 2: value = -s2 / (s1 * s1 * s1); break;
    default: value = (3.0 * s2 * s2 - s1 * s3) / (s1 * s1 * s1 * s1 * s1); break;
  }
  return result::SPLINE_OK;
}

// Samples the curve into 1000 pairs of parameter and way, both starting at 0. The way is the sum
// of the straight distances between neighbouring samples, so it never decreases, which the binary
// search in lookup relies on. The curve function is called only during this call and is not kept.
MotionResult WayCurveParamCorrelationLookup::init(double uMax, const std::function<void(double, double*)>& curve) {
  m_table.clear();
  m_table.reserve(1000);
  m_curveParMax = uMax;
  m_pathLengthMax = 0.0;
  m_table.push_back({0.0, 0.0});
  double P[kCoords], Q[kCoords];
  curve(0.0, P);
  const double h = uMax / 1000.0;
  double u = 0.0;
  double way = 0.0;
  for (int i = 1; i <= 999; ++i) {
    // The last sample is put on uMax itself, so rounding summed up in u cannot move the end of the
    // table. Its interval is two steps wide: for uMax = 1 it runs from 0.998 to 1.
    u = i == 999 ? uMax : u + h;
    curve(u, Q);
    way += math::MathBasic::vectorDistance(P, Q, kCoords);
    m_table.push_back({u, way});
    for (int k = 0; k < kCoords; ++k) P[k] = Q[k];
  }
  m_pathLengthMax = way;
  return result::SPLINE_OK;
}

namespace {
// Piecewise linear interpolation in either direction of the table, as key and val choose the
// columns. Keys must not decrease. An x outside the table gets the value of the nearest end, and
// an empty table gives 0.
template <typename Key, typename Val>
double lookup(const std::vector<WayCurveParamCorrelationLookup::relationCAndW>& t, double x, Key key, Val val,
              bool midpointOnFlat) {
  if (t.empty()) return 0.0;
  if (x <= key(t.front())) return val(t.front());
  if (x >= key(t.back())) return val(t.back());
  std::size_t lo = 0, hi = t.size() - 1;
  // Keeps key(lo) <= x < key(hi), so the two keys found differ and the division below has a
  // divisor above zero.
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (key(t[mid]) <= x) lo = mid; else hi = mid;
  }
  const double k0 = key(t[lo]), k1 = key(t[hi]);
  // Where the key hardly changes, the quotient of two tiny differences would be mostly rounding;
  // the middle value is taken instead.
  if (midpointOnFlat && std::fabs(k1 - k0) <= 1e-10) {
    return 0.5 * (val(t[lo]) + val(t[hi]));
  }
  return val(t[lo]) + (x - k0) / (k1 - k0) * (val(t[hi]) - val(t[lo]));
}
}  // namespace

double WayCurveParamCorrelationLookup::getWayByCurvePar(double u) const {
  return lookup(m_table, u, [](const relationCAndW& e) { return e.c; }, [](const relationCAndW& e) { return e.w; }, false);
}

// The way can stand still while the parameter moves on, hence the midpoint rule in this direction
// only.
double WayCurveParamCorrelationLookup::getCurveParByWay(double s) const {
  return lookup(m_table, s, [](const relationCAndW& e) { return e.w; }, [](const relationCAndW& e) { return e.c; }, true);
}

// A degree of 5 gives six coefficients per coordinate, all 0 until calcCoeff fills them.
Polynomial::Polynomial(std::uint64_t degree) : m_degree(degree) {
  for (auto& c : m_coeff) c.assign(degree + 1, 0.0);
}

void Polynomial::getPosByCurvePar(double u, std::uint64_t order, double out[kCoords]) const {
  for (int i = 0; i < kCoords; ++i) {
    out[i] = math::MathBasic::calcPoly(u, static_cast<std::int64_t>(order), m_coeff[i].data(), m_degree);
  }
}

// Takes over new conditions and rebuilds the way table. A failure puts the old range back and
// leaves the old table in use; PolyD5 fits this by writing coefficients only after its checks have
// passed.
MotionResult Polynomial::prepare(const std::vector<PolyBoundCond>& conditions, double uMax) {
  if (uMax < 0.0 && !math::isMachineZero(uMax)) {
    MATH_TRACE_ERR(kInvalidParMax, uMax);
    return result::SPLINE_E_INVALID_BOUNDS;
  }
  const double oldUMax = m_uMax;
  // Must be set before calcCoeff, which reads it to tell end conditions from start ones.
  m_uMax = uMax;
  const MotionResult r = calcCoeff(conditions);
  if (isMotionFailure(r)) {
    m_uMax = oldUMax;
    return r;
  }
  auto corr = std::make_unique<WayCurveParamCorrelationLookup>();
  // Samples the new coefficients, so it has to come after calcCoeff.
  corr->init(uMax, [this](double u, double* out) { getPosByCurvePar(u, 0, out); });
  m_wayMax = corr->getPathLengthMax();
  m_correlation = std::move(corr);
  return r;
}

// Accepts six conditions in mixed order, each lying at 0 or at m_uMax within 1e-10, and sorts them
// into slots: 0 to 2 for start position, first and second derivative, 3 to 5 for the end. A first
// derivative at m_uMax goes to slot 3 + 1 = 4.
MotionResult PolyD5::calcCoeff(const std::vector<PolyBoundCond>& cond) {
  if (cond.size() != 6) {
    return result::SPLINE_E_INVALID_BOUNDS;
  }
  // For a range within the placement tolerance no condition reaches slots 3 to 5, so these keep
  // pointing at conditions 3 to 5.
  std::size_t slot[6] = {0, 1, 2, 3, 4, 5};
  for (std::size_t i = 0; i < 6; ++i) {
    if (cond[i].derivOrder > 2) return result::SPLINE_E_INVALID_BOUNDS;
    std::size_t kind;
    if (std::fabs(cond[i].u) <= 1e-10) {
      kind = cond[i].derivOrder;
    } else if (std::fabs(cond[i].u - m_uMax) <= 1e-10) {
      kind = 3 + cond[i].derivOrder;
    } else {
      return result::SPLINE_E_INVALID_BOUNDS;
    }
    slot[kind] = i;
  }
  const double* sp = cond[slot[0]].values;
  const double* sd = cond[slot[1]].values;
  const double* sa = cond[slot[2]].values;
  const double* ep = cond[slot[3]].values;
  const double* ed = cond[slot[4]].values;
  const double* ea = cond[slot[5]].values;
  // Within the placement tolerance start and end cannot be told apart: every
  // condition counts as a start one, so every condition of an order must hold
  // at both ends, or a start position that a later one replaced would be lost
  // without a word (also for a range short of 1e-10 that is not zero).
  if (m_uMax <= 1e-10) {
    bool coincide = true;
    for (int k = 0; k < kCoords && coincide; ++k) {
      coincide = std::fabs(sp[k] - ep[k]) <= 1e-10 && std::fabs(sd[k] - ed[k]) <= 1e-10 &&
                 std::fabs(sa[k] - ea[k]) <= 1e-10;
      // Compares every condition with the one that ended up in the start slot of its order, which
      // catches values that were overwritten there.
      for (std::size_t i = 0; i < 6 && coincide; ++i) {
        coincide = std::fabs(cond[i].values[k] - cond[slot[cond[i].derivOrder]].values[k]) <= 1e-10;
      }
    }
    if (!coincide) {
      MATH_TRACE_ERR(kInvalidParMax, m_uMax);
      return result::SPLINE_E_INVALID_BOUNDS;
    }
  }
  const double sdd = math::MathBasic::scalarProduct(sd, sd, kCoords);
  const double edd = math::MathBasic::scalarProduct(ed, ed, kCoords);
  // The squared length is tested: 1.001 squared is 1.002001 and warns, 1.0004 squared is about
  // 1.0008 and does not. A derivative of practically zero length is let through silently. These
  // checks only warn; the coefficients are computed anyway.
  if (sdd > 1e-10 && std::fabs(sdd - 1.0) > 0.001) {
    MATH_TRACE_WARN(
        "The given first derivative for the starting point of the polynomial has a length not equal to one and is "
        "therefore not from a path length parameterized curve.                                The resulting transition "
        "between pre-geometry and polynomial geometry could thus only be C0 continuous.");
  }
  if (edd > 1e-10 && std::fabs(edd - 1.0) > 0.001) {
    MATH_TRACE_WARN(
        "The given first derivative for the end point of the polynomial has a length not equal to one and is therefore "
        "not from a path length parameterized curve.                                The resulting transition between "
        "polynomial geometry and post-geometry could thus only be C0 continuous.");
  }
  // Where the first derivative keeps length one along the curve, its product with the second
  // derivative must be zero.
  if (std::fabs(math::MathBasic::scalarProduct(sd, sa, kCoords)) > 0.001) {
    MATH_TRACE_WARN(
        "The given second derivative for the starting point of the polynomial is not orthogonal on the first one and "
        "is therefore not from a path length parameterized curve.                                The resulting "
        "transition between pre-geometry and polynomial geometry could thus only be C0 continuous.");
  }
  if (std::fabs(math::MathBasic::scalarProduct(ed, ea, kCoords)) > 0.001) {
    MATH_TRACE_WARN(
        "The given second derivative for the end point of the polynomial is not orthogonal on the first one and is "
        "therefore not from a path length parameterized curve.                                The resulting transition "
        "between polynomial geometry and post-geometry could thus only be C0 continuous.");
  }
  for (int k = 0; k < kCoords; ++k) {
    calcPolyD5Coeff(sp[k], sd[k], sa[k], ep[k], ed[k], ea[k], m_uMax, m_coeff[k]);
  }
  return result::SPLINE_OK;
}

// Position or derivative by way: the table turns s into the curve parameter, and the chain rule
// turns derivatives by parameter into derivatives by way. Before a successful prepare there is no
// table and u is 0.
MotionResult Polynomial::getPos(double s, std::uint64_t k, double out[kCoords]) const {
  const double u = m_correlation ? m_correlation->getCurveParByWay(s) : 0.0;
  if (k == 0) {
    getPosByCurvePar(u, 0, out);
    return result::SPLINE_OK;
  }
  if (k > m_degree) {
    for (int i = 0; i < kCoords; ++i) out[i] = 0.0;
    return result::SPLINE_OK;
  }
  if (k > 3) {
    return result::SPLINE_E_DERIV_ORDER;
  }
  double c1[kCoords], c2[kCoords], c3[kCoords];
  getPosByCurvePar(u, 1, c1);
  getPosByCurvePar(u, 2, c2);
  getPosByCurvePar(u, 3, c3);
  double u1 = 0, u2 = 0, u3 = 0;
  // Where the curve stands still the way has no usable inverse derivative; a factor of 0 then
  // makes the result 0 instead of failing the call.
  if (isMotionFailure(WayCurveParamCorrelation::calcDerivCurveParDWay(1, u1, c1, c2, c3, kCoords))) u1 = 0.0;
  if (k >= 2 && isMotionFailure(WayCurveParamCorrelation::calcDerivCurveParDWay(2, u2, c1, c2, c3, kCoords))) u2 = 0.0;
  if (k >= 3 && isMotionFailure(WayCurveParamCorrelation::calcDerivCurveParDWay(3, u3, c1, c2, c3, kCoords))) u3 = 0.0;
  for (int i = 0; i < kCoords; ++i) {
    // Chain rule for c(u(s)). In a single coordinate with c1 = 2 and c2 = 3, u1 is 0.5 and u2 is
    // -0.375, so order 2 gives -0.75 + 0.75 = 0, as expected for motion along a straight line.
    switch (k) {
      case 1: out[i] = c1[i] * u1; break;
      case 2: out[i] = c1[i] * u2 + c2[i] * u1 * u1; break;
      default: out[i] = c1[i] * u3 + 3.0 * c2[i] * u1 * u2 + c3[i] * u1 * u1 * u1; break;
    }
  }
  return result::SPLINE_OK;
}

// Projects a point onto the curve and returns the way there. The function solved is the offset
// from the point times the tangent, half the derivative of the squared distance, so it is zero
// where the offset is perpendicular to the curve; slope is its derivative by u. s is written only
// on success.
MotionResult Polynomial::getWay(const double point[kCoords], double& s) const {
  const math::EquationFct f = [this, point](double u, double& val, double& slope) {
    double c0[kCoords], c1[kCoords], c2[kCoords], d[kCoords];
    getPosByCurvePar(u, 0, c0);
    getPosByCurvePar(u, 1, c1);
    getPosByCurvePar(u, 2, c2);
    math::MathBasic::vectorDiff(c0, point, d, kCoords);
    val = math::MathBasic::scalarProduct(d, c1, kCoords);
    slope = math::MathBasic::scalarProduct(c1, c1, kCoords) + math::MathBasic::scalarProduct(d, c2, kCoords);
  };
  // The search starts in the middle of the range; u then receives the root.
  double u = 0.5 * m_uMax;
  const std::int32_t r = math::MathBasicRoots::solveGeneralEquation(f, 1e-7, 0.0, m_uMax, 0.3 * m_uMax, u);
  if (r != 1) {
    MATH_TRACE_ERR(
        "Error code =%d ; Searched position on curve:{%f.4,%f.4,%f.4,%f.4,%f.4,%f.4,%f.4,%f.4,%f.4,%f.4,%f.4,%f.4,%f.4,"
        "%f.4,%f.4,%f.4",
        r, point[0], point[1], point[2], point[3], point[4], point[5], point[6], point[7], point[8], point[9], point[10],
        point[11], point[12], point[13], point[14], point[15]);
    return result::SPLINE_E_PROJECTION;
  }
  s = m_correlation ? m_correlation->getWayByCurvePar(u) : 0.0;
  return result::SPLINE_OK;
}

}  // namespace motion::core::spline

// Only kind 0 is known and gives a PolyD5; any other yields null. Nothing here keeps the pointer,
// so the caller owns the object.
extern "C" motion::core::spline::Polynomial* getPolynomial(std::int32_t kind) {
  if (kind != 0) {
    return nullptr;
  }
  // The constructor allocates the coefficient vectors: a failed allocation
  // there is answered with null too, not thrown through the C caller.
  try {
    return new (std::nothrow) motion::core::spline::PolyD5();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
