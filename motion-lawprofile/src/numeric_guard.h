#pragma once
// Arithmetic that cannot raise a floating-point flag: the motion cycle treats
// a raised flag as fatal, so divisions and products of user values go
// through these helpers.
#include <cmath>

namespace motion::flexprofile::detail {

// Largest magnitude accepted for a gain, offset, boundary value or position.
inline constexpr double kMaxMagnitude = 1e300;
// Normalisation factors are held below this bound.
inline constexpr double kFactorBound = 1e200;

inline bool isUsable(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxMagnitude; }

// a / b; false (out untouched) for b == 0 or a quotient beyond kMaxMagnitude.
inline bool safeDivide(double a, double b, double* out) {
  if (b == 0.0 || !std::isfinite(a) || !std::isfinite(b)) {
    return false;
  }
  const double ab = std::fabs(b);
  if (ab < 1.0 && std::fabs(a) > kMaxMagnitude * ab) {
    return false;
  }
  *out = a / b;
  return true;
}

// a * b; false for a product beyond kMaxMagnitude.
inline bool safeMultiply(double a, double b, double* out) {
  if (!std::isfinite(a) || !std::isfinite(b)) {
    return false;
  }
  const double ab = std::fabs(b);
  if (ab > 1.0 && std::fabs(a) > kMaxMagnitude / ab) {
    return false;
  }
  *out = a * b;
  return true;
}

inline double divideOrZero(double a, double b) {
  double r = 0.0;
  return safeDivide(a, b, &r) ? r : 0.0;
}

inline double clampedQuotient(double a, double b) {
  if (b < 1.0 && a > kFactorBound * b) {
    return kFactorBound;
  }
  return a / b;
}

inline double clampedProduct(double a, double b) {
  if (b > 1.0 && a > kFactorBound / b) {
    return kFactorBound;
  }
  return a * b;
}

}  // namespace motion::flexprofile::detail
