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
  // Regula falsi with the Illinois weighting on the bracket [lo, hi]; lo
  // keeps a way not above the distance. At most 100 steps, usually < 15.
  double fLo = twoRampWay(p, lo, r1, r2) - p.s;
  double fHi = twoRampWay(p, hi, r1, r2) - p.s;
  const double tol = 1e-13 * std::fmax(1.0, p.s);
  int side = 0;
  for (int i = 0; i < 100 && fLo < -tol; ++i) {
    double x = (fHi - fLo) > 0.0 ? lo - fLo * (hi - lo) / (fHi - fLo) : 0.5 * (lo + hi);
    if (!(x > lo && x < hi)) {
      x = 0.5 * (lo + hi);
      if (!(x > lo && x < hi)) break;
    }
    const double fx = twoRampWay(p, x, r1, r2) - p.s;
    if (fx <= 0.0) {
      lo = x;
      fLo = fx;
      if (side == -1) fHi /= 2.0;
      side = -1;
    } else {
      hi = x;
      fHi = fx;
      if (side == 1) fLo /= 2.0;
      side = 1;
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
