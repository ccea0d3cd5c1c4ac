// Tolerant comparison, polynomials, vectors, integral.
#include "motion/core/math/math_basic.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>

// A test program may define this hook to lower the interval count at which
// the integral stops halving; the library defines nothing of it.
extern "C" std::int32_t mov_math_integral_interval_limit() __attribute__((weak));

namespace motion::core::math {

namespace {
constexpr double kEps = 2.220446049250313e-16;
constexpr double kMinNormal = 2.2250738585072014e-308;
constexpr std::uint64_t kMaxDim = 16;
}  // namespace

// For finite x this holds only below the smallest normal double. A rounding rest such as 1e-17 is
// not zero here, so callers that expect one need their own tolerance.
bool isMachineZero(double x) noexcept { return std::fabs(x) <= 2.0 * kEps * std::fabs(x) || std::fabs(x) < kMinNormal; }

// The tolerance grows with the sum of both values, about 8.9e-16 around 1.0. For values of
// opposite sign the sum shrinks, and the test becomes much stricter.
bool isMachineEqual(double a, double b) noexcept {
  const double d = std::fabs(a - b);
  return d <= 2.0 * kEps * std::fabs(a + b) || d < kMinNormal;
}

bool cmp(double a, double b, CmpType type, double tol) noexcept {
  // A tolerance of -1.0 selects the machine comparison; the first test can't hold with a negative
  // tolerance. CMP_LESS and CMP_GREATER ignore the tolerance, while the NOT_EQUAL variants demand
  // a difference beyond it: 1.0 against 1.05 with tolerance 0.1 is CMP_LESS but not
  // CMP_LESS_NOT_EQUAL.
  const bool equal = std::fabs(a - b) <= tol || (tol == -1.0 && isMachineEqual(a, b));
  switch (type) {
    case CMP_EQUAL: return equal;
    case CMP_NOT_EQUAL: return !equal;
    case CMP_LESS: return a < b;
    case CMP_GREATER: return a > b;
    case CMP_LESS_EQUAL: return equal || a < b;
    case CMP_GREATER_EQUAL: return equal || a > b;
    case CMP_LESS_NOT_EQUAL: return !equal && a <= b;
    case CMP_GREATER_NOT_EQUAL: return !equal && a >= b;
    default: return false;
  }
}

double MathBasic::prodNN(std::int64_t from, std::int64_t to) noexcept {
  double p = 1.0;
  for (std::int64_t i = from; i <= to; ++i) {
    p *= static_cast<double>(i);
  }
  return p;
}

// Value of the k-th derivative by Horner's scheme, where n is the degree, so c holds n + 1
// coefficients in ascending order. prodNN() supplies the factor i! / (i - k)!, which is the empty
// product 1 for k = 0. For c = {1, 2, 3}, k = 1 and x = 2 the value runs 6, then 6 * 2 + 2 = 14.
double MathBasic::calcPoly(double x, std::int64_t k, const double* c, std::uint64_t n) noexcept {
  if (k < 0 || static_cast<std::uint64_t>(k) > n) {
    return 0.0;
  }
  double value = 0.0;
  for (std::int64_t i = static_cast<std::int64_t>(n); i >= k; --i) {
    value = value * x + c[i] * prodNN(i - k + 1, i);
  }
  return value;
}

double MathBasic::vectorAbs(const double* v, std::uint64_t n) noexcept { return std::sqrt(scalarProduct(v, v, n)); }

double MathBasic::scalarProduct(const double* a, const double* b, std::uint64_t n) noexcept {
  double s = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    s += a[i] * b[i];
  }
  return s;
}

double MathBasic::vectorDistance(const double* a, const double* b, std::uint64_t n) noexcept {
  double s = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double d = a[i] - b[i];
    s += d * d;
  }
  return std::sqrt(s);
}

void MathBasic::vectorDiff(const double* a, const double* b, double* out, std::uint64_t n) noexcept {
  for (std::uint64_t i = 0; i < n; ++i) {
    out[i] = a[i] - b[i];
  }
}

void MathBasic::vectorSum(const double* a, const double* b, double* out, std::uint64_t n) noexcept {
  for (std::uint64_t i = 0; i < n; ++i) {
    out[i] = a[i] + b[i];
  }
}

void MathBasic::vectorScalarProduct(const double* v, const double& s, double* out, std::uint64_t n) noexcept {
  const double f = s;  // out may alias the scalar's storage
  for (std::uint64_t i = 0; i < n; ++i) {
    out[i] = f * v[i];
  }
}

// Finds the point on the line from which the connection to the given point is perpendicular to m,
// and returns the length of that connection. Infinity stands for every case without an answer: an
// unknown type, a missing normal, no memory or no foot point.
double MathBasic::distancePointLine(const double* point, const double* p1, const double* p2, std::uint64_t n,
                                    LineType lineType, PerpendicularType perpType, const double* normal) noexcept {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Up to kMaxDim the work arrays live on the stack; larger lines get them
  // from the heap.
  double local[3 * kMaxDim];
  std::unique_ptr<double[]> heap;
  double* work = local;
  if (n > kMaxDim) {
    // Keeps the byte count of the three arrays from overflowing.
    if (n > std::numeric_limits<std::uint64_t>::max() / (3 * sizeof(double))) {
      return inf;
    }
    heap.reset(new (std::nothrow) double[3 * n]);
    if (!heap) {
      return inf;
    }
    work = heap.get();
  }
  double* d = work;
  double* m = work + n;
  double* w = work + 2 * n;
  if (lineType == LINE_TWO_POINTS) {
    vectorDiff(p2, p1, d, n);
  } else if (lineType == LINE_POINT_DIRECTION) {
    for (std::uint64_t i = 0; i < n; ++i) d[i] = p2[i];
  } else {
    return inf;
  }
  if (perpType == PERPENDICULAR_TO_LINE) {
    for (std::uint64_t i = 0; i < n; ++i) m[i] = d[i];
  } else if (perpType == PERPENDICULAR_TO_VECTOR && normal != nullptr) {
    for (std::uint64_t i = 0; i < n; ++i) m[i] = normal[i];
  } else {
    return inf;
  }
  vectorDiff(point, p1, w, n);
  const double dm = scalarProduct(d, m, n);
  if (isMachineZero(dm)) {
    // A line without direction degenerates to its point; a measuring
    // vector perpendicular to the line has no foot point.
    if (isMachineZero(vectorAbs(d, n))) {
      return vectorAbs(w, n);
    }
    return inf;
  }
  // For point (3, 4) and the line through (0, 0) along (1, 0), m = d gives t = 3 and distance 4.
  // With normal (1, 1) t becomes 7 and the distance is the length of (-4, 4).
  const double t = scalarProduct(w, m, n) / dm;
  for (std::uint64_t i = 0; i < n; ++i) {
    w[i] = point[i] - (p1[i] + t * d[i]);
  }
  return vectorAbs(w, n);
}

double MathBasic::sumFctVal(const double range[2], const ScalarFct& f, double h, IntegralSumType type) {
  std::int32_t start;
  std::int32_t step;
  switch (type) {
    case SUM_ALL_INNER: start = 1; step = 1; break;
    case SUM_ODD: start = 1; step = 2; break;
    case SUM_EVEN_INNER: start = 2; step = 2; break;
    default: return 0.0;
  }
  const double a = range[0];
  // The cast truncates. integral() obtains h only by halving the range, which keeps the quotient
  // at a power of two, so no interval gets lost.
  const std::int32_t n = static_cast<std::int32_t>((range[1] - a) / h);
  double s = 0.0;
  for (std::int32_t k = start; k < n; k += step) {
    s += f(a + k * h);
  }
  return s;
}

// Simpson's rule with repeated halving. A positive tolerance is absolute, a negative one relative
// to the previous value. An empty or reversed range or a zero tolerance returns -2 with result 0;
// otherwise 1 is returned, also when halving ends at the interval limit.
std::int32_t MathBasic::integral(const double range[2], const ScalarFct& f, double& result, double tol,
                                 std::uint32_t* intervals) {
  result = 0.0;
  if (!(range[0] < range[1]) || tol == 0.0) {
    return -2;
  }
  const double a = range[0];
  const double b = range[1];
  double h = (b - a) / 2.0;
  double sOdd = sumFctVal(range, f, h, SUM_ODD);
  const double sEven = sumFctVal(range, f, h, SUM_EVEN_INNER);
  double i0 = h / 3.0 * (f(a) + f(b)) + 2.0 * h / 3.0 * (2.0 * sOdd + sEven);
  double i1 = i0;
  // Halving until the tolerance is met. The sums count their intervals in
  // 32 bits: a tolerance below the rounding error ends at the last halving
  // whose count still fits.
  const double maxIntervals = static_cast<double>(mov_math_integral_interval_limit != nullptr
                                                      ? mov_math_integral_interval_limit()
                                                      : std::numeric_limits<std::int32_t>::max());
  while ((b - a) / (h / 2.0) <= maxIntervals) {
    h = h / 2.0;
    const double sOddNew = sumFctVal(range, f, h, SUM_ODD);
    // The former odd and even points together are the even points of the finer grid, so only the
    // new odd points are evaluated. Halving i0 accounts for the smaller h, and subtracting sOdd
    // lowers the old odd points from weight 4 to 2. For x^2 over 0 to 2, 8/3 becomes 4/3 + 1/3 *
    // (2 * 2.5 - 1) = 8/3.
    i1 = i0 / 2.0 + 2.0 * h / 3.0 * (2.0 * sOddNew - sOdd);
    const double diff = std::fabs(i1 - i0);
    bool done;
    // A previous value of 0 can't serve as a divisor, so the test turns absolute.
    if (tol > 0.0 || i0 == 0.0) {
      done = diff < std::fabs(tol);
    } else {
      done = diff / std::fabs(i0) < std::fabs(tol);
    }
    if (done) {
      break;
    }
    i0 = i1;
    sOdd = sOddNew;
  }
  result = i1;
  if (intervals != nullptr) {
    *intervals = static_cast<std::uint32_t>((b - a) / h);
  }
  return 1;
}

}  // namespace motion::core::math

namespace motion::core {

using math::isMachineZero;
using math::MathBasic;

// On failure out stays untouched. The length is taken before the first write, so in and out may be
// the same array.
bool NormalizeVector::normalizeVector(const double* in, double* out, std::uint32_t n, double minLength) noexcept {
  if (n == 0) {
    return minLength <= 0.0;
  }
  const double len = MathBasic::vectorAbs(in, n);
  // A zero vector has no direction, whatever the minimum length.
  if (len < minLength || isMachineZero(len)) {
    return false;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    out[i] = in[i] / len;
  }
  return true;
}

void Position::calcVelAcc(double newPos, double oldPos, double& vel, double oldVel, double& acc, bool modulo,
                          double modValue, double dt) noexcept {
  if (modulo) {
    // The deviation is measured from the position predicted with the old velocity, so steady
    // motion of more than half a modulus per cycle is still resolved. With modulus 360, old
    // position 350, old velocity 10, dt 1 and new position 5, d is -355; one turn is added and the
    // velocity is 15.
    const double d = newPos - (oldPos + oldVel * dt);
    if (std::fabs(d) > modValue / 2.0) {
      vel = (newPos - modValue * std::round(d / modValue) - oldPos) / dt;
    } else {
      vel = (newPos - oldPos) / dt;
    }
  } else {
    vel = (newPos - oldPos) / dt;
  }
  acc = (vel - oldVel) / dt;
}

void Position::calcVelAccJrk(double newPos, ipo::TrajectoryParam& state, bool modulo, double modValue, double dt) noexcept {
  // calcVelAcc() writes its results into state.vel and state.acc, so the old values must be saved
  // first.
  const double oldAcc = state.acc;
  const double oldVel = state.vel;
  calcVelAcc(newPos, state.pos, state.vel, oldVel, state.acc, modulo, modValue, dt);
  state.pos = newPos;
  state.jrk = (state.acc - oldAcc) / dt;
}

void Position::calcVelAccJrkFromPosList(const double positions[4], ipo::TrajectoryParam& state, bool modulo,
                                        double modValue, double dt) noexcept {
  double q[4];
  if (!modulo) {
    for (int i = 0; i < 4; ++i) q[i] = positions[i];
  } else {
    double r[4];
    for (int i = 0; i < 4; ++i) r[i] = std::fmod(positions[i], modValue);
    // k counts the turns passed so far; a step of more than half the modulus is read as a wrap.
    // With modulus 360 the list 340, 350, 0, 10 unrolls to 340, 350, 360, 370.
    int k = 0;
    q[0] = r[0];
    for (int i = 1; i < 4; ++i) {
      if (std::fabs(r[i] - r[i - 1]) > modValue / 2.0) {
        k += r[i] > r[i - 1] ? 1 : -1;
      }
      q[i] = r[i] - k * modValue;
    }
  }
  // The state belongs to the third position, with the fourth one already known: velocity and
  // acceleration are central differences around it, and the jerk is the third difference over all
  // four. The position is passed on without reduction by the modulus.
  state.pos = positions[2];
  state.vel = (q[3] - q[1]) / (2.0 * dt);
  state.acc = (q[1] - 2.0 * q[2] + q[3]) / (dt * dt);
  state.jrk = (q[3] - 3.0 * q[2] + 3.0 * q[1] - q[0]) / (dt * dt * dt);
}

}  // namespace motion::core
