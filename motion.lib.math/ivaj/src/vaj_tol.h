/*
 * Sorts numbers into zero, negative and positive with a band of 1e-10 around zero, so that each
 * falls into exactly one class; NaN falls into none.
 */
#pragma once
// Tolerance rules shared by the phase and profile mathematics.

#include <cmath>
#include <limits>

namespace motion::core::ipo::vaj {

inline constexpr double ZERO_TOL = 1e-10;
inline constexpr double WAY_TOL = 1e-12;
inline constexpr double INF = std::numeric_limits<double>::infinity();

inline bool isZero(double x) noexcept { return std::fabs(x) <= ZERO_TOL; }
inline bool isNeg(double x) noexcept { return std::fabs(x) > ZERO_TOL && x < 0.0; }
inline bool isPos(double x) noexcept { return std::fabs(x) > ZERO_TOL && x > 0.0; }
// The tolerance grows with the operands: near 1.0 it is about 8.9e-16.
inline bool relEqual(double a, double b) noexcept {
  const double d = std::fabs(a - b);
  return d <= 2.0 * 2.220446049250313e-16 * std::fabs(a + b) || d < 2.2250738585072014e-308;
}
inline double cleanZero(double x) noexcept { return std::fabs(x) <= ZERO_TOL ? 0.0 : x; }

}  // namespace motion::core::ipo::vaj
