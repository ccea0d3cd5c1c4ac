// Jerk-limited profile that does not reach its cruise velocity.
#include <cmath>

#include "vaj_plan.h"

namespace motion::core::ipo {

MotionResult IpoVAJSpecialMath::calculateForMaxVelNotReached(const vaj::Problem& p, double lo, double hi,
                                                             vaj::Chain& out, double& peak) {
  vaj::Pulse r1{}, r2{};
  if (!(lo <= hi) || twoRampWay(p, lo, r1, r2) > p.s) {
    return IPO_E_INVALID;
  }
  // Bisection to the resolution of the velocity; at most 200 halvings.
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (!(mid > lo && mid < hi)) {
      break;
    }
    if (twoRampWay(p, mid, r1, r2) <= p.s) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double w = twoRampWay(p, lo, r1, r2);
  // The rounding rest becomes a cruise of zero duration.
  const double rest = p.s - w;
  buildTwoRamps(out, p, r1, r2, lo, lo > 1e-9 ? rest : 0.0);
  peak = lo;
  return IPO_OK;
}

}  // namespace motion::core::ipo
