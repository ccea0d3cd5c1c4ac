#pragma once
// Bracketing root finder (Pegasus variant of the regula falsi) over a member
// function of a law. Returns x0 when [x0, x1] holds no sign change; callers
// treat a result not strictly inside (x0, x1) as "no root". Costs at most
// maxSteps + 2 evaluations and allocates nothing.
#include <cmath>

namespace motion::flexprofile {

template <typename T>
double pegasus(double x0, double x1, unsigned maxSteps, const T* object, double (T::*function)(double, unsigned) const,
               unsigned argument) {
  double f0 = (object->*function)(x0, argument);
  double f1 = (object->*function)(x1, argument);
  if (!(f0 * f1 < 0.0)) {
    return x0;
  }
  unsigned k = 0;
  for (;;) {
    if (f1 == f0) {
      break;
    }
    const double eps = 1e-4 * std::fabs(x1);
    const double x2 = x1 + (x0 - x1) * f1 / (f1 - f0);
    const double f2 = (object->*function)(x2, argument);
    if (std::fabs(f2) < eps) {
      return x2;
    }
    if (f2 * f1 < 0.0) {
      x0 = x1;
      f0 = f1;
    } else {
      const double sum = f1 + f2;
      if (sum == 0.0) {
        break;
      }
      f0 = f0 * f1 / sum;
    }
    x1 = x2;
    f1 = f2;
    ++k;
    if (!(std::fabs(x1 - x0) > eps && k < maxSteps)) {
      break;
    }
  }
  return std::fabs(f0) > std::fabs(f1) ? x1 : x0;
}

}  // namespace motion::flexprofile
