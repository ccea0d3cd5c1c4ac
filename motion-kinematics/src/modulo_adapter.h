#pragma once
// Modulo helpers of the motion base library, as the kinematics sources use them.

#include <cmath>

namespace motion::kinematics::detail {

// Remainder of value / modulus moved into [0, modulus).
inline double calcModulo(double value, double modulus) {
  double r = std::fmod(value, modulus);
  if (r < 0.0) {
    r += modulus;
  }
  return r;
}

// calcModulo; a result below eps or within eps below the modulus gives 0.
inline double calcModuloEps(double value, double modulus, double eps) {
  double const r = calcModulo(value, modulus);
  if (r < eps || modulus - r < eps) {
    return 0.0;
  }
  return r;
}

// The representative of target (modulo modulus) nearest to reference; a
// difference of exactly half the modulus is not wrapped.
inline double calcShortestWay(double reference, double target, double modulus) {
  double const a = calcModulo(reference, modulus);
  double const b = calcModulo(target, modulus);
  double const d = b - a;
  if (std::fabs(d) <= 0.5 * modulus) {
    return reference + d;
  }
  if (a < b) {
    return reference + (d - modulus);
  }
  return reference + (d + modulus);
}

}  // namespace motion::kinematics::detail
