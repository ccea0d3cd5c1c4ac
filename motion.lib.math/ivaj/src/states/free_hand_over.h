// Free state: the check of an end state handed on to the next zone.

#pragma once

#include <algorithm>
#include <cmath>

#include "motion/core/ipo/state_ivaj_free.h"

namespace motion::core::ipo {

// A state handed on at a zone end that lies above the next zone's limit
// trajectory of constant full deceleration by the time the fastest build
// of deceleration at that zone's deceleration jerk reaches it: no motion
// within that zone's limits gets below it again.
inline bool aboveNextFullDecTrajectory(double vel, double acc, const ZoneEffLimits& next,
                                       const TrajectoryData* lt) noexcept {
  if (lt == nullptr || !(lt->accStart < 0.0) || !(next.jrkDecMax > 0.0)) return false;
  // A trajectory that lets a deceleration short of the full one go at a
  // positive jerk: a state handed on faster and with no more deceleration
  // is one the next zone takes for a state above it and brakes.
  if (lt->type == PHASE_JRK_POS && lt->accStart > -next.decMax + STD_IPO_EPS) {
    return acc >= lt->accStart - STD_IPO_EPS && vel > lt->velStart + STD_IPO_EPS;
  }
  if (lt->accStart > -next.decMax + STD_IPO_EPS) return false;
  // A trajectory that starts at full deceleration and lets it go at a
  // positive jerk (a zone's last stop) has no deceleration left to get
  // below it either: a state handed on there at full deceleration and a
  // faster velocity stays above it.
  if (lt->type == PHASE_JRK_POS) return acc <= lt->accStart + STD_IPO_EPS && vel > lt->velStart + STD_IPO_EPS;
  if ((lt->type & PHASE_KIND_MASK) != PHASE_ACC_CONST) return false;
  if (acc <= lt->accStart) return vel > lt->velStart + STD_IPO_EPS;
  double s = 0.0, v = 0.0, a = 0.0;
  MathVAJTrajectory::calcPhaseByTime((acc - lt->accStart) / next.jrkDecMax, -next.jrkDecMax, vel, acc, s, v, a);
  if (!(s <= lt->dWay)) return false;
  const double v2 = lt->velStart * lt->velStart + 2.0 * lt->accStart * s;
  return v > std::sqrt(std::max(v2, 0.0)) + STD_IPO_EPS;
}

}  // namespace motion::core::ipo
