// Free state: the check of an end state handed on to the next zone.

#pragma once

#include <algorithm>
#include <cmath>

#include "motion/core/ipo/state_ivaj_free.h"

namespace motion::core::ipo {

// How far above its limit trajectory's start a state handed on at the zone
// start may lie and still be put on it (well within what the limit state
// itself accepts).
inline constexpr double kOnLimitStartVelTol = 1e-7;  // m/s
inline constexpr double kOnLimitStartAccTol = 1e-6;  // m/s^2

// An end state on the zone end above that zone's upper end curve by more
// than 1e-4 of it, within the decelerations the curve spans.
inline bool endsAboveUpperCurve(const PhaseEndIpoData& up, double vE, double aE) noexcept {
  if (aE > up.front().acc || aE < up.back().acc) return false;
  double vUp = 0.0;
  return MathVAJTrajectory::checkPhaseEndCondUpperBound(up, aE, vUp) && vE > vUp * (1.0 + 1e-4);
}

// A state handed on at a zone end onto a next zone whose limit trajectory
// is one phase of rising jerk over the whole zone: braked as hard and as
// early as that zone allows (the deceleration built at its jerk, held at
// its limit, let go to the trajectory's end deceleration just at the zone
// end), it still arrives faster than the trajectory ends.
[[gnu::visibility("hidden")]]
inline bool brakedStillAboveNextTrajectoryEnd(double vel, double acc, const ZoneEffLimits& next,
                                              const TrajectoryData& lt) noexcept {
  const double j = next.jrkDecMax, dMax = next.decMax, aE = lt.accEnd, way = lt.dWay;
  if (lt.type != PHASE_JRK_POS || !(j > 0.0) || !(dMax > 0.0) || !(way > 0.0) || !(vel > 0.0) ||
      std::fabs(lt.wayStart - next.wayStart) > STD_IPO_EPS || std::fabs(lt.wayEnd - next.wayEnd) > STD_IPO_EPS ||
      !(aE < 0.0) || aE < -dMax - STD_IPO_EPS || acc < -dMax - STD_IPO_EPS) {
    return false;
  }
  // Way and end velocity down to the peak p, held there for h, up to aE;
  // false where the axis comes to rest on the way.
  const auto run = [&](double p, double h, double& s, double& v) {
    double s1 = 0.0, v1 = 0.0, a1 = 0.0, s3 = 0.0, a3 = 0.0;
    MathVAJTrajectory::calcPhaseByTime((acc - p) / j, -j, vel, acc, s1, v1, a1);
    const double v2 = v1 + p * h;
    MathVAJTrajectory::calcPhaseByTime((aE - p) / j, j, v2, p, s3, v, a3);
    s = s1 + v1 * h + 0.5 * p * h * h + s3;
    return v1 > 0.0 && v2 > 0.0 && v > 0.0;
  };
  const double pTop = std::min(acc, aE), pLow = -dMax;
  double s = 0.0, v = 0.0;
  if (!run(pTop, 0.0, s, v) || s > way) return false;
  // Where the deepest peak brings the axis to rest on the way, the peak
  // that just reaches the zone end lies between: a peak that rests is too
  // deep, like one that runs past the zone end.
  const bool restsAtDeepest = !run(pLow, 0.0, s, v);
  double lo = 0.0, hi = 0.0;
  const bool hold = !restsAtDeepest && s < way;
  if (hold) {
    hi = 2.0 * (vel + acc * acc / j) / dMax;  // the axis rests before
  } else {
    lo = pLow;
    hi = pTop;
  }
  for (int k = 0; k < 100 && hi - lo > STD_IPO_EPS * 1e-3; ++k) {
    const double m = 0.5 * (lo + hi);
    const bool moves = hold ? run(pLow, m, s, v) : run(m, 0.0, s, v);
    if (!moves) {
      if (restsAtDeepest) {
        lo = m;
        continue;
      }
      if (!hold) return false;
      hi = m;
      continue;
    }
    // The way grows with a deeper peak and a longer hold.
    if (hold ? s < way : s > way) {
      lo = m;
    } else {
      hi = m;
    }
  }
  if (!(hold ? run(pLow, lo, s, v) : run(hi, 0.0, s, v))) return false;
  // Clearly faster only: a state that ends on the trajectory's end within
  // rounding is one the next zone still takes.
  return v > lt.velEnd * (1.0 + 1e-6) + STD_IPO_EPS;
}

// A state handed on at a zone end that lies above the next zone's limit
// trajectory of constant full deceleration by the time the fastest build
// of deceleration at that zone's deceleration jerk reaches it: no motion
// within that zone's limits gets below it again.
[[gnu::visibility("hidden")]] inline bool aboveNextFullDecTrajectory(double vel, double acc, const ZoneEffLimits& next,
                                       const TrajectoryData* lt) noexcept {
  if (lt == nullptr || !(lt->accStart < 0.0) || !(next.jrkDecMax > 0.0)) return false;
  // A trajectory that lets a deceleration short of the full one go at a
  // positive jerk: a state handed on faster and with no more deceleration
  // is one the next zone takes for a state above it and brakes.
  if (lt->type == PHASE_JRK_POS && lt->accStart > -next.decMax + STD_IPO_EPS) {
    return (acc >= lt->accStart - STD_IPO_EPS && vel > lt->velStart + STD_IPO_EPS) ||
           brakedStillAboveNextTrajectoryEnd(vel, acc, next, *lt);
  }
  if (lt->accStart > -next.decMax + STD_IPO_EPS) return false;
  // A trajectory that starts at full deceleration and lets it go at a
  // positive jerk (a zone's last stop) has no deceleration left to get
  // below it either: a state handed on there at full deceleration and a
  // faster velocity stays above it; so does one faster with less
  // deceleration that no braking within that zone brings below its end.
  if (lt->type == PHASE_JRK_POS) {
    return vel > lt->velStart + STD_IPO_EPS &&
           (acc <= lt->accStart + STD_IPO_EPS || brakedStillAboveNextTrajectoryEnd(vel, acc, next, *lt));
  }
  if ((lt->type & PHASE_KIND_MASK) != PHASE_ACC_CONST) return false;
  if (acc <= lt->accStart) return vel > lt->velStart + STD_IPO_EPS;
  double s = 0.0, v = 0.0, a = 0.0;
  MathVAJTrajectory::calcPhaseByTime((acc - lt->accStart) / next.jrkDecMax, -next.jrkDecMax, vel, acc, s, v, a);
  if (!(s <= lt->dWay)) return false;
  const double v2 = lt->velStart * lt->velStart + 2.0 * lt->accStart * s;
  return v > std::sqrt(std::max(v2, 0.0)) + STD_IPO_EPS;
}

}  // namespace motion::core::ipo
