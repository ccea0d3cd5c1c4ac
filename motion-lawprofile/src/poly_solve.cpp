/*
 * Finds the extreme values of the first three derivatives of a polynomial, and the value of
 * largest magnitude of the product p'.p''. setCoefficients sizes and fills the arrays, calculate
 * does the search, and getExtremeValues hands out the seven results. The search starts at the
 * highest useful derivative and works down: the roots of one derivative split the range into
 * pieces on which the next lower one is monotonic, so a sign change across a piece points to a
 * single root for newton. The sorted list in m_points carries these split points from one order to
 * the next.
 */
#include "motion/flexprofile/poly_solve.h"

#include <cmath>
#include <new>

namespace motion::flexprofile {

namespace {

// Absolute bound on the function value at which a point counts as a root; it does not scale with
// the coefficients.
constexpr double kRootTolerance = 0.01;
constexpr double kDiffStep = 1e-8;
constexpr double kConvergence = 1e-10;
// Reaching this limit is no failure in itself: newton returns its last x, and the caller tests the
// function value there.
constexpr unsigned kMaxSteps = 199;
// Far beyond any segment bound, yet small enough that x^8 stays finite.
constexpr double kEscape = 1e30;

// Horner over coefficients c[0..count-1] for the k-th derivative.
double hornerDerivative(const double* c, unsigned count, double x, unsigned k) {
  // The test k >= count also gives 0 for an empty coefficient list and for derivatives above the
  // degree.
  if (c == nullptr || k >= count) {
    return 0.0;
  }
  double result = 0.0;
  for (unsigned i = count; i-- > k;) {
    double weight = 1.0;
    for (unsigned f = 0; f < k; ++f) {
      // The weight is i(i-1)...(i-k+1), the factor the k-th derivative puts on x^i. For 1 + 2x +
      // 3x^2, k = 1 and x = 2, the steps are 6 and then 6 * 2 + 2 = 14.
      weight *= static_cast<double>(i - f);
    }
    result = result * x + c[i] * weight;
  }
  return result;
}

// Reduced degree: the top coefficient may stay zero (one above the highest
// non-zero coefficient of order 1 or more); 0 when there is none.
unsigned reducedDegree(const double* c, unsigned degree) {
  if (degree == 0 || c[degree] != 0.0) {
    return degree;
  }
  for (unsigned k = degree; k-- > 1;) {
    if (c[k] != 0.0) {
      // The coefficients 0, 1, 0, 0 with degree 3 give 2 although c[2] is zero, so callers test
      // the top coefficient before dividing by it.
      return k + 1;
    }
  }
  return 0;
}

}  // namespace

PolySolve::~PolySolve() { freeCoefficients(); }

FML_Result PolySolve::setCoefficients(const double* c, unsigned count) {
  if (c == nullptr || count == 0) {
    return K_FML_E_INVALIDARG;
  }
  // New coefficients replace the arrays; the results stay until the next
  // calculate (a calculate that refuses the polynomial keeps them).
  double kept[7];
  for (int i = 0; i < 7; ++i) {
    kept[i] = m_extremes[i];
  }
  freeCoefficients();
  for (int i = 0; i < 7; ++i) {
    m_extremes[i] = kept[i];
  }
  const unsigned n = count - 1;
  m_degree = n;
  // Below degree 2 the list still holds the range ends.
  const unsigned points = pointCapacity();
  // p' has n coefficients and p'' has n - 1, so their product has 2n - 2; n = 5 needs 8.
  const unsigned moments = n >= 2 ? 2 * (n - 1) : 1;
  m_coeff = new (std::nothrow) double[count]();
  m_points = new (std::nothrow) double[points]();
  m_momentCoeff = new (std::nothrow) double[moments]();
  if (m_coeff == nullptr || m_points == nullptr || m_momentCoeff == nullptr) {
    // This also zeroes the results and the degree, so a later calculate is refused instead of
    // using missing arrays.
    freeCoefficients();
    return K_FML_E_OUTOFMEMORY;
  }
  for (unsigned i = 0; i < count; ++i) {
    m_coeff[i] = c[i];
  }
  return K_FML_S_OK;
}

// The order is the maxima of derivatives 1 to 3, the signed p'.p'' value of largest magnitude,
// then the minima of derivatives 1 to 3. out must have room for seven values.
FML_Result PolySolve::getExtremeValues(double* out) {
  for (int i = 0; i < 7; ++i) {
    out[i] = m_extremes[i];
  }
  return K_FML_S_OK;
}

double PolySolve::evaluatePolynom(double x, unsigned k) const {
  if (k > m_degree) {
    return 0.0;
  }
  return hornerDerivative(m_coeff, m_degree + 1, x, k);
}

double PolySolve::evaluateMomentDyn(double x, unsigned k) const {
  const unsigned count = m_degree >= 2 ? 2 * m_degree - 2 : 0;
  return hornerDerivative(m_momentCoeff, count, x, k);
}

unsigned PolySolve::pointCapacity() const { return m_degree >= 2 ? 2 * m_degree * (m_degree - 1) : 2; }

FML_Result PolySolve::freeCoefficients() {
  delete[] m_coeff;
  delete[] m_points;
  delete[] m_momentCoeff;
  m_coeff = m_points = m_momentCoeff = nullptr;
  m_degree = 0;
  for (double& e : m_extremes) {
    e = 0.0;
  }
  return K_FML_S_OK;
}

void PolySolve::update(unsigned order, double v) {
  // Valid orders are 1 to 3; order 4 would hit the p'.p'' slot and run past the end. The else
  // below relies on maximum >= minimum, which calculate sets up from the range ends.
  double& maximum = m_extremes[order - 1];
  double& minimum = m_extremes[order + 3];
  if (v > maximum) {
    maximum = v;
  } else if (v < minimum) {
    minimum = v;
  }
}

bool PolySolve::insertAfter(unsigned index, double x, unsigned* count) const {
  // The reduced degree never exceeds the one the list was made for.
  if (*count >= pointCapacity()) {
    return false;  // the list is full: further roots are dropped
  }
  // Shifting from the back keeps the list sorted, which the interval walk in calculate depends on.
  for (unsigned i = *count; i > index + 1; --i) {
    m_points[i] = m_points[i - 1];
  }
  m_points[index + 1] = x;
  ++*count;
  return true;
}

double PolySolve::newton(double a, double b, unsigned order, bool moment) const {
  auto f = [&](double x) { return moment ? evaluateMomentDyn(x, order) : evaluatePolynom(x, order); };
  double x = 0.5 * (a + b);
  for (unsigned step = 0; step < kMaxSteps; ++step) {
    const double fx = f(x);
    // The slope is a forward difference, so the division by kDiffStep moves into scaled. Iteration
    // is not confined to a and b, hence the range checks at the callers.
    const double slope = f(x + kDiffStep) - fx;
    // A flat or runaway step would end in an infinity or NaN, which no caller
    // accepts; stop before the arithmetic overflows (callers reject -1).
    const double scaled = fx * kDiffStep;
    if (slope == 0.0 || std::fabs(scaled) / kEscape > std::fabs(slope)) {
      return -1.0;
    }
    const double delta = scaled / slope;
    x -= delta;
    // Written as a negated comparison so that a NaN also ends the iteration.
    if (!(std::fabs(x) < kEscape)) {
      return -1.0;
    }
    if (std::fabs(delta) <= kConvergence) {
      break;
    }
  }
  return x;
}

FML_Result PolySolve::calculate(double x0, double x1) {
  if (m_degree == 0 || m_coeff == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  const unsigned n = reducedDegree(m_coeff, m_degree);
  // The reduced degree is kept, and reducing it again gives the same value, so a repeated
  // calculate works on the same polynomial.
  m_degree = n;
  if (n == 0) {
    return K_FML_E_INVALIDARG;
  }
  m_points[0] = x0;
  m_points[1] = x1;
  unsigned points = 2;
  for (unsigned k = 1; k <= 3; ++k) {
    const double a = evaluatePolynom(x0, k);
    const double b = evaluatePolynom(x1, k);
    m_extremes[k - 1] = a < b ? b : a;
    m_extremes[k + 3] = a < b ? a : b;
  }
  if (m_coeff[n] != 0.0 && n >= 1) {
    // Derivative n - 1 is linear, and r is its zero, where derivative n - 2 has an extreme. For
    // 3x^2 - 2x^3, r is -3 / (-2 * 3) = 0.5 and the slope there is 1.5.
    const double r = -m_coeff[n - 1] / (m_coeff[n] * n);
    if (r > 0.0 && r < 1.0) {
      insertAfter(0, r, &points);
      if (n >= 3 && n <= 5) {
        update(n - 2, evaluatePolynom(r, n - 2));
      }
    }
  }
  if (n > 2) {
    for (unsigned m = n - 2; m >= 1; --m) {
      unsigned i = 0;
      while (i + 1 < points) {
        const double a = m_points[i];
        const double b = m_points[i + 1];
        const double fb = evaluatePolynom(b, m);
        // b is already a root of derivative m, so its value enters the extremes of order m - 1 and
        // no second root is sought in this interval.
        if (std::fabs(fb) < kRootTolerance) {
          if (m >= 2 && m <= 4) {
            update(m - 1, evaluatePolynom(b, m - 1));
          }
          ++i;
          continue;
        }
        if (evaluatePolynom(a, m) * fb < 0.0) {
          const double x = newton(a, b, m, false);
          if (x > 0.0 && x < 1.0 && std::fabs(evaluatePolynom(x, m)) < kRootTolerance && insertAfter(i, x, &points)) {
            if (m >= 2 && m <= 4) {
              update(m - 1, evaluatePolynom(x, m - 1));
            }
            // The new root now sits at i + 1 and the old b at i + 2, so the walk goes on from b.
            i += 2;
            continue;
          }
        }
        ++i;
      }
      if (m == 1) {
        break;
      }
    }
  }

  // Moment p'.p''.
  m_points[0] = x0;
  m_points[1] = x1;
  points = 2;
  if (n < 2) {
    m_extremes[3] = 0.0;  // a straight line has no acceleration
    return K_FML_S_OK;
  }
  const unsigned momentCount = 2 * (n - 1);
  for (unsigned i = 0; i < momentCount; ++i) {
    m_momentCoeff[i] = 0.0;
  }
  for (unsigned i = 0; i + 1 <= n; ++i) {  // p' coefficient i: (i+1) c[i+1]
    const double vi = (i + 1) * m_coeff[i + 1];
    for (unsigned j = 0; j + 2 <= n; ++j) {  // p'' coefficient j: (j+2)(j+1) c[j+2]
      // For p = x^2, p' gives 0 and 2 and p'' gives 2, so the product coefficients become 0 and 4,
      // that is 4x.
      const double aj = (j + 2) * (j + 1) * m_coeff[j + 2];
      if (i + j < momentCount) {
        m_momentCoeff[i + j] += vi * aj;
      }
    }
  }
  double& moment = m_extremes[3];
  moment = evaluateMomentDyn(0.0, 0);
  const double m1 = evaluateMomentDyn(1.0, 0);
  // Magnitudes are compared but the signed value is stored.
  if (std::fabs(m1) > std::fabs(moment)) {
    moment = m1;
  }
  const unsigned d = reducedDegree(m_momentCoeff, momentCount - 1);
  if (d == 0) {
    return K_FML_S_OK;  // no moment (a straight line)
  }
  if (d == 1) {
    if (m_momentCoeff[1] != 0.0) {
      const double r = -m_momentCoeff[0] / m_momentCoeff[1];
      if (r > 0.0 && r < 1.0) {
        insertAfter(0, r, &points);
        const double mr = evaluateMomentDyn(r, 0);
        if (std::fabs(mr) > std::fabs(moment)) {
          moment = mr;
        }
      }
    }
    return K_FML_S_OK;
  }
  if (m_momentCoeff[d] != 0.0) {
    const double r = -m_momentCoeff[d - 1] / (m_momentCoeff[d] * d);
    if (r > 0.0 && r < 1.0) {
      insertAfter(0, r, &points);
    }
  }
  // d = 2 arises only when the cubic term of p is zero; the product is then linear and its largest
  // magnitude lies at an end, already compared above.
  if (d <= 2) {
    return K_FML_S_OK;
  }
  for (unsigned m = d - 2; m >= 1; --m) {
    unsigned i = 0;
    while (i + 1 < points) {
      const double a = m_points[i];
      const double b = m_points[i + 1];
      if (m == 1 && std::fabs(evaluateMomentDyn(b, 1)) < kRootTolerance) {
        const double mb = evaluateMomentDyn(b, 0);
        if (std::fabs(mb) > std::fabs(moment)) {
          moment = mb;
        }
      }
      if (evaluateMomentDyn(a, m) * evaluateMomentDyn(b, m) < 0.0) {
        const double x = newton(a, b, m, true);
        if (x > a && x < b && std::fabs(evaluateMomentDyn(x, m)) < kRootTolerance && insertAfter(i, x, &points)) {
          // Roots of the higher orders only split the range; a root of the first derivative marks
          // an extreme of the product itself.
          if (m == 1) {
            const double mx = evaluateMomentDyn(x, 0);
            if (std::fabs(mx) > std::fabs(moment)) {
              moment = mx;
            }
          }
          i += 2;
          continue;
        }
      }
      ++i;
    }
    if (m == 1) {
      break;
    }
  }
  return K_FML_S_OK;
}

}  // namespace motion::flexprofile
