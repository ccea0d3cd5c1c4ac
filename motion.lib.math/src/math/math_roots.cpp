// Solvers for equations of degree two and three and general equations.
#include <algorithm>
#include <cmath>
#include <limits>

#include "motion/core/math/math_basic.h"

namespace motion::core::math {

namespace {
// An eps of -1.0 is a marker for the machine test, not a tolerance.
bool isZeroEps(double x, double eps) { return eps == -1.0 ? isMachineZero(x) : std::fabs(x) <= eps; }
int signOf(double x) { return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0); }
}  // namespace

// Coefficients are in ascending order, the return value is the number of roots written, and two
// roots come in ascending order. A vanishing c[2] leaves the linear equation, whose root must lie
// strictly within the closed range; quadratic roots may exceed it by 1e-10 and are not clamped. If
// all coefficients vanish, the root 0 is reported whatever the range.
std::int32_t MathBasicRoots::solve2DegreePolyAnalytical(const double* c, const double range[2], double* roots,
                                                        double eps) noexcept {
  if (isZeroEps(c[2], eps)) {
    if (isZeroEps(c[1], eps)) {
      if (isZeroEps(c[0], eps)) {
        roots[0] = 0.0;
        return 1;
      }
      return 0;
    }
    roots[0] = -c[0] / c[1];
    return (range[0] <= roots[0] && roots[0] <= range[1]) ? 1 : 0;
  }
  const double p = c[1] / c[2] / 2.0;
  const double d = p * p - c[0] / c[2];
  double s;
  if (isZeroEps(d, eps)) {
    // A double root is returned as two equal roots: x^2 - 2x + 1 gives 1 and 1.
    // solve3DegreePolyNumerical() relies on comparing the two values to recognise this case.
    s = 0.0;
  } else if (d < 0.0) {
    return 0;
  } else {
    s = std::sqrt(d);
  }
  double r0 = -p - s;
  double r1 = -p + s;
  if (r0 > r1) std::swap(r0, r1);
  const double lo = range[0] - 1e-10;
  const double hi = range[1] + 1e-10;
  const bool in0 = lo <= r0 && r0 <= hi;
  const bool in1 = lo <= r1 && r1 <= hi;
  if (in0 && in1) {
    roots[0] = r0;
    roots[1] = r1;
    return 2;
  }
  if (in0) {
    roots[0] = r0;
    return 1;
  }
  if (in1) {
    roots[0] = r1;
    return 1;
  }
  return 0;
}

std::int32_t MathBasicRoots::solveRegulaFalsi(const EquationFct& f, double tol, double a, double b, std::uint16_t maxIter,
                                              double& root) {
  double fa, fb, slope;
  f(a, fa, slope);
  f(b, fb, slope);
  const int sa0 = signOf(fa);
  // Without a sign change between a and b nothing is bracketed, and root stays unwritten.
  if (sa0 == signOf(fb)) {
    return -5;
  }
  double cPrev = b;
  double c = b;
  for (std::uint32_t k = 1;; ++k) {
    const double den = fb - fa;
    c = den != 0.0 ? b - fb * (b - a) / den : 0.5 * (a + b);
    double fc;
    f(c, fc, slope);
    // a keeps the sign it had at the start and b takes everything else, so the bracket always
    // encloses the change of sign.
    if (signOf(fc) != sa0) {
      b = c;
      fb = fc;
    } else {
      a = c;
      fa = fc;
    }
    // A positive tolerance limits the function value, any other one the movement of c between two
    // passes. The pass count is tested first, so convergence on pass maxIter + 1 still returns -6,
    // with root set to the last c.
    const bool conv = tol > 0.0 ? std::fabs(fc) <= tol : std::fabs(c - cPrev) <= std::fabs(tol);
    if (k > maxIter) {
      root = c;
      return -6;
    }
    if (conv) {
      root = c;
      return 1;
    }
    cPrev = c;
  }
}

// Newton's method with limited steps, started from the value passed in x; regula falsi over lo to
// hi follows when it does not settle. 1 means that x holds a root, negative values are failures.
std::int32_t MathBasicRoots::solveGeneralEquation(const EquationFct& f, double tol, double lo, double hi, double maxStep,
                                                  double& x) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double atol = std::fabs(tol);
  double fPrev = inf;
  double stepPrev = 0.0;
  double change = inf;
  int newtonIter = 0;
  int loHits = 0;
  int hiHits = 0;
  double xCur = x;
  for (;;) {
    double value, slope;
    f(xCur, value, slope);
    double xNew;
    if (slope == 0.0) {
      if (std::fabs(value) < atol) {
        change = 0.0;
        break;
      }
      change = 2.0 * atol;
      // A flat spot gives no Newton direction, so the search moves on by a hundredth of the
      // largest step.
      xNew = xCur + 0.01 * maxStep;
    } else {
      double step = -value / slope;
      step = std::clamp(step, -maxStep, maxStep);
      // A reversed step of more than half the previous one points to swinging around the root. It
      // is replaced by half the previous step backwards: after 0.4, a step of -0.3 becomes -0.2.
      if (stepPrev != 0.0 && ((step < 0.0) != (stepPrev < 0.0)) && std::fabs(step / stepPrev) > 0.5) {
        step = -0.5 * stepPrev;
      }
      xNew = xCur + step;
      if (xNew < lo) {
        ++loHits;
        // This value exceeds the tolerance, so running into a bound can't pass for convergence.
        change = 2.0 * atol;
        xNew = lo;
      } else if (xNew > hi) {
        ++hiHits;
        change = 2.0 * atol;
        xNew = hi;
      } else {
        change = std::fabs(value - fPrev);
      }
      stepPrev = step;
    }
    if (change <= atol && std::fabs(stepPrev) <= atol) {
      break;
    }
    ++newtonIter;
    if (newtonIter > 50 || loHits > 2) {
      break;
    }
    if (hiHits >= 3) {
      return -3;
    }
    fPrev = value;
    xCur = xNew;
  }
  if (change <= atol && std::fabs(stepPrev) <= atol) {
    double value, slope;
    f(xCur, value, slope);
    if (std::fabs(value) < 1.0) {
      x = xCur;
      return 1;
    }
    return -1;
  }
  if (loHits <= 2 && hiHits <= 2) {
    return solveRegulaFalsi(f, tol, lo, hi, 20, x) == 1 ? 1 : -4;
  }
  return hiHits > 2 ? -3 : -2;
}

void MathBasicRoots::cubicEquation(const double* c, double x, double& value, double& slope) noexcept {
  value = c[0] + x * (c[1] + x * (c[2] + x * c[3]));
  slope = c[1] + x * (2.0 * c[2] + 3.0 * c[3] * x);
}

bool MathBasicRoots::checkRootOfCubicEq(double x, const double* c, double tol) noexcept {
  double v, s;
  cubicEquation(c, x, v, s);
  return std::fabs(v) <= std::fabs(tol);
}

double MathBasicRoots::findNewtonStartValueCubicEquation(const double range[2], const double* c) noexcept {
  const double lo = range[0];
  const double hi = range[1];
  // With almost no quadratic term the start comes from the dominant remaining term: x^3 + 2x - 1
  // starts at 0.5, the root of its linear part. The division by c[3] needs a cubic that
  // degenerateCubic() has not sorted out.
  if (std::fabs(c[2]) < 1e-10 && c[1] > -1.0) {
    double v;
    if (c[1] > 1.0 && std::fabs(-c[0] / c[1]) <= 1.0) {
      v = -c[0] / c[1];
    } else {
      v = std::cbrt(-c[0] / c[3]);
    }
    if (lo - 1e-10 < v && v < hi + 1e-10) {
      return v;
    }
  }
  const double w = hi - lo;
  const bool symmetric = std::fabs(std::fabs(lo) - std::fabs(hi)) < 1e-10;
  // Starting inside the range matters because its edges can be extremes of the cubic, where the
  // slope is 0. If only the lower end lies within the 100000 limit, the start stays close to it: 0
  // to 100000 gives 10.
  if (lo > -100000.0 && hi < 100000.0) return lo + 0.25 * w;
  if (lo > -100000.0) return symmetric ? 0.0 : lo + 0.0001 * w;
  if (symmetric) return 0.0;
  return hi < 100000.0 ? hi - 0.0001 * w : 0.5 * w;
}

namespace {
// A cubic term this small against the others would make the division by c[3] useless, so the
// callers solve the quadratic instead. This gives up a far root: c[2] = 1 and c[3] = 1e-6 have one
// near -1e6.
bool degenerateCubic(const double* c) {
  if (isMachineZero(c[3])) return true;
  if (!isMachineZero(c[2]) && std::fabs(c[3] / c[2]) < 1e-5) return true;
  if (!isMachineZero(c[1]) && std::fabs(c[3] / c[1]) < 1e-10) return true;
  if (!isMachineZero(c[0]) && (!isMachineZero(c[1]) || !isMachineZero(c[2])) && std::fabs(c[3] / c[0]) < 1e-15) return true;
  return false;
}

std::int32_t keepInRange(double* r, std::int32_t n, const double range[2], double* roots) {
  std::sort(r, r + n);
  std::int32_t k = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    // The tolerance applies to the lower end only, so a root may lie up to 1e-10 below the range;
    // shortenTransition() clamps what it gets.
    if (range[0] - 1e-10 <= r[i] && r[i] <= range[1]) {
      roots[k++] = r[i];
    }
  }
  return k;
}
}  // namespace

std::int32_t MathBasicRoots::solve3DegreePolyNumerical(const double* c, const double range[2], double* roots, double,
                                                       std::int32_t) {
  if (degenerateCubic(c)) {
    return solve2DegreePolyAnalytical(c, range, roots, -1.0);
  }
  const double lo = std::max(range[0], -100000.0000000001);
  const double hi = std::min(range[1], 100000.0000000001);
  roots[0] = roots[1] = roots[2] = 0.0;
  const EquationFct f = [c](double x, double& v, double& s) { cubicEquation(c, x, v, s); };
  const double dc[3] = {c[1], 2.0 * c[2], 3.0 * c[3]};
  const double whole[2] = {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  double ext[2];
  const std::int32_t ne = solve2DegreePolyAnalytical(dc, whole, ext, -1.0);
  // Without two distinct extremes the cubic is monotonic, and one search over the whole range is
  // enough.
  if (ne < 2 || isMachineEqual(ext[0], ext[1])) {
    const double r2[2] = {lo, hi};
    double x = findNewtonStartValueCubicEquation(r2, c);
    if (solveGeneralEquation(f, 1e-10, lo, hi, 0.3 * (hi - lo), x) == 1) {
      roots[0] = x;
      return 1;
    }
    return 0;
  }
  double found[3];
  std::int32_t n = 0;
  // Between neighbouring extremes the cubic is monotonic, so each piece holds at most one root,
  // and the pieces deliver them in ascending order.
  const double bounds[4] = {lo, ext[0], ext[1], hi};
  for (int i = 0; i < 3; ++i) {
    double a = bounds[i];
    double b = bounds[i + 1];
    if (b < -100000.0) {
      if (i == 2) break;
      continue;
    }
    if (a > 100000.0) continue;
    a = std::max(a, -100000.0);
    b = std::min(b, 100000.0);
    if (!(a <= b)) continue;
    const double r2[2] = {a, b};
    double x = findNewtonStartValueCubicEquation(r2, c);
    if (solveGeneralEquation(f, 1e-10, a, b, 0.3 * (b - a), x) == 1) {
      // A root that touches zero at an extreme belongs to both neighbouring pieces; it is stored
      // once when both searches end on the same value.
      if (n == 0 || !isMachineEqual(found[n - 1], x)) {
        found[n++] = x;
      }
    }
  }
  std::int32_t k = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    // The middle piece runs between the extremes and can reach outside the requested range.
    if (range[0] - 1e-10 <= found[i] && found[i] <= range[1]) roots[k++] = found[i];
  }
  return k;
}

std::int32_t MathBasicRoots::solve3DegreePolyAnalytical(const double* c, const double range[2], double* roots) {
  if (degenerateCubic(c)) {
    return solve2DegreePolyAnalytical(c, range, roots, -1.0);
  }
  const double a = c[2] / c[3];
  const double b = c[1] / c[3];
  const double e = c[0] / c[3];
  // Substituting x = t - a / 3 removes the quadratic term and leaves t^3 + p * t + q = 0. The sign
  // of d then decides: negative means three distinct real roots, otherwise there is one or some
  // coincide. For x^3 - 6x^2 + 11x - 6, p = -1, q = 0 and d = -1/27; the cosine branch gives 3, 2
  // and 1.
  const double p = (3.0 * b - a * a) / 3.0;
  const double q = 2.0 * a * a * a / 27.0 - a * b / 3.0 + e;
  const double d = q * q / 4.0 + p * p * p / 27.0;
  const double shift = a / 3.0;
  double r[3];
  std::int32_t n = 0;
  if (d >= 0.0) {
    if (q != 0.0 && p / q != 0.0 && (std::fabs(p / q) < 0.001 || std::fabs(p / q) > 1000.0)) {
      return solve3DegreePolyNumerical(c, range, roots, 0.0, 0);
    }
    const double u = std::cbrt(-q / 2.0 + std::sqrt(d));
    if (u != 0.0) {
      const double v = -p / (3.0 * u);
      const double t1 = u + v;
      // Equal u and v mean a double root at -t1 / 2, stored once: x^3 - 3x + 2 gives u = v = -1
      // and the roots -2 and 1.
      if (std::fabs(u - v) <= 1e-10) {
        const double t2 = -t1 / 2.0;
        if (!checkRootOfCubicEq(t1 - shift, c, 1e-5) || !checkRootOfCubicEq(t2 - shift, c, 1e-5)) {
          return solve3DegreePolyNumerical(c, range, roots, 0.0, 0);
        }
        r[n++] = t1 - shift;
        r[n++] = t2 - shift;
      } else {
        if (!checkRootOfCubicEq(t1 - shift, c, 1e-5)) {
          return solve3DegreePolyNumerical(c, range, roots, 0.0, 0);
        }
        r[n++] = t1 - shift;
      }
    } else {
      // u is 0 for instance when p = 0 and q >= 0. The division by u is avoided, and t^3 = -q
      // gives the root directly.
      const double t1 = std::cbrt(-q);
      if (!checkRootOfCubicEq(t1 - shift, c, 1e-5)) {
        return solve3DegreePolyNumerical(c, range, roots, 0.0, 0);
      }
      r[n++] = t1 - shift;
    }
  } else {
    // A negative d implies p < 0, so both square roots are real. The clamp keeps rounding from
    // pushing the argument outside the domain of acos.
    const double arg = std::clamp(-q / 2.0 * std::sqrt(-27.0 / (p * p * p)), -1.0, 1.0);
    const double phi = std::acos(arg) / 3.0;
    const double rr = std::sqrt(-4.0 * p / 3.0);
    constexpr double kPi3 = 1.0471975511965976;
    r[n++] = rr * std::cos(phi) - shift;
    r[n++] = -rr * std::cos(phi + kPi3) - shift;
    r[n++] = -rr * std::cos(phi - kPi3) - shift;
  }
  return keepInRange(r, n, range, roots);
}

}  // namespace motion::core::math
