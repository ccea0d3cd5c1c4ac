// Braking distance of an axis with limited deceleration and jerk.
#include <algorithm>
#include <cmath>
#include <limits>

#include "motion/core/safe_zones/intersection_aabox.h"

namespace motion::core {

double CollisionAvoidance::getBrakingDistance(double v, double a, double dec, double j) noexcept {
  if (std::fabs(v) < 1e-6 || dec < 1e-6 || j < 0.0) {
    return 0.0;
  }
  // Braking harder than the limit: the closed form gives no distance there,
  // the drive is counted as braking with the limit. An acceleration beyond
  // the limit in the direction of motion is ramped down by the formula.
  if ((v > 0.0 && a < -dec) || (v < 0.0 && a > dec)) {
    a = std::clamp(a, -dec, dec);
  }
  if (j == 0.0) {
    return v * std::fabs(v) / (2.0 * dec);
  }
  const double ta = a / j;
  const bool up = a >= 0.0;
  const bool early = up ? (v + a * a / (2.0 * j) <= 0.0) : (v - a * a / (2.0 * j) <= 0.0);
  const bool inRange = std::fabs(a) <= dec;
  const double td = dec / j;
  const double c1 = inRange ? (early ? 0.5 : -0.5) : (up ? -0.5 : 0.5);
  const double w = v - c1 * a * ta;
  const double k = early ? -1.0 : 1.0;
  const double sUp = up ? 1.0 : -1.0;
  const double sDn = -sUp;
  const double m = 1.0 - (early ? sUp : sDn);
  const double T = k * w / dec - td * (inRange ? 1.0 : m / 2.0);
  const double c2 = inRange ? 0.0 : dec * (k + sDn) / 4.0;
  const double c3 = -(inRange ? (early ? 1.0 : -1.0) : sDn) * w - a * ta / 6.0;
  const double c4 = inRange ? 2.0 : m;
  if (T >= 0.0) {
    return -c2 * T * td + c3 * ta + (w / 2.0) * (td * c4 + T);
  }
  const double rad = w * (inRange ? k : sUp) / j;
  const double tau = rad > 0.0 ? std::sqrt(rad) : 0.0;
  return c3 * ta + (w / 2.0) * tau * c4;
}

}  // namespace motion::core
