// The brake state's emergency jerk.

#include <algorithm>
#include <cmath>

#include "motion/core/ipo/state_ivaj_brake.h"

namespace motion::core::ipo {

double StateIVAJBrake::emergencyJerk(IVAJCommon& common, const TrajectoryParam& actual, double& stopWay) noexcept {
  const TrajectoryData* lt = common.getLimitTrajectory();
  const ZoneEffLimits* lim = common.getZoneLimits();
  if (lt == nullptr || lim == nullptr) return NAN;
  double vL = lt->velEnd;
  double aL = lt->accEnd;
  if (std::fabs(aL) <= STD_IPO_EPS && vL > STD_IPO_EPS) return INFINITY;
  if (std::fabs(vL) < STD_IPO_EPS) vL = 0.0;
  if (std::fabs(aL) < STD_IPO_EPS) aL = 0.0;
  TrajectoryData ramp[4];
  if (ipoFailed(common.calcBrakeRamp(0.0, vL, aL, 0.0, ramp))) return NAN;
  stopWay = lt->wayEnd + ramp[0].dWay + ramp[1].dWay + ramp[2].dWay + ramp[3].dWay;
  const double dist = stopWay - actual.pos;
  const double vel = actual.vel;
  const double acc = actual.acc;
  // Jerk estimate vel^3/dist^2 (32 times that while accelerating), bounded
  // to [1.5, 10] times the zone's jerk (a stop point already passed counts
  // by its distance too); compared before dividing so that a tiny distance
  // cannot overflow.
  const double jMin = 1.5 * lim->jrkDecMax;
  const double jMax = 10.0 * lim->jrkDecMax;
  const double k = acc >= STD_IPO_EPS ? 32.0 : 1.0;
  const double num = k * vel * vel * vel;
  if (!(dist != 0.0) || num >= jMax * dist * dist) return jMax;
  return std::max(num / (dist * dist), jMin);
}

}  // namespace motion::core::ipo
