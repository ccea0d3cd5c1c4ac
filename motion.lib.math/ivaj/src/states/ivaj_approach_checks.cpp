// The approach's last jerk phase.

#include <algorithm>
#include <cmath>

#include "motion/core/ipo/ivaj_approach.h"
#include "motion/core/math/math_basic.h"

namespace motion::core::ipo {

namespace {
using M = MathVAJTrajectory;
}  // namespace

// Solves the way balance of the three-phase approach for t, the duration of its last jerk phase.
// With the other two times expressed through t, the balance becomes a quadratic with c[2] as
// leading coefficient; firstCase selects the variant that lowers the deceleration first. J must
// not be 0, which calcDecApproachRamp() ensures before calling.
bool IVAJApproach::solveApproachQuadratic(bool firstCase, double A, double J, double dV, double Ve, double W,
                                          double& t) noexcept {
  const double J2 = J * J;
  const double J3 = J2 * J;
  const double J4 = J3 * J;
  const double A2 = A * A;
  const double A3 = A2 * A;
  const double A4 = A2 * A2;
  double c[3];
  if (firstCase) {
    c[2] = A2 / (4.0 * J2) - dV / (2.0 * J);
    c[1] = -A * dV / J2 + A3 / (3.0 * J3) - W / J - A * Ve / J2;
    c[0] = dV * dV / (2.0 * J2) - dV * A2 / (2.0 * J3) + A4 / (8.0 * J4) + Ve * dV / J2 - Ve * A2 / (2.0 * J3);
  } else {
    // For A 0, J 4, dV 2, Ve 0 and W 1.5 the coefficients c[2], c[1], c[0] are 0.25, -0.375 and
    // 0.125, with roots 0.5 and 1.
    c[2] = A2 / (4.0 * J2) + dV / (2.0 * J) + Ve / J;
    c[1] = A * dV / J2 + A3 / (3.0 * J3) - W / J + A * Ve / J2;
    c[0] = dV * dV / (2.0 * J2) + dV * A2 / (2.0 * J3) + A4 / (8.0 * J4) + Ve * dV / J2 + Ve * A2 / (2.0 * J3);
  }
  const double range[2] = {0.0, INFINITY};
  double roots[2] = {0.0, 0.0};
  const std::int32_t n = math::MathBasicRoots::solve2DegreePolyAnalytical(c, range, roots, -1.0);
  if (n <= 0) return false;
  // A negative first root becomes 0, which the caller refuses as shorter than STD_IPO_EPS.
  t = roots[0] < 0.0 ? 0.0 : roots[0];
  return true;
}

}  // namespace motion::core::ipo
