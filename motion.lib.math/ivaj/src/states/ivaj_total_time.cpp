// Remaining-time estimate of the zone-based interpolator.

#include "motion/core/ipo/ivaj_total_time.h"

#include <algorithm>
#include <cmath>

#include "motion/core/math/math_basic.h"
#include "../vaj_tol.h"

namespace motion::core::ipo {

namespace {

using M = MathVAJTrajectory;

// The first phase ends an acceleration that points against the ramp, the second builds the wanted
// one, the third holds it and the fourth takes it back to zero. The times and jerks handed to
// fillTrajectoryData use this same order.
constexpr GeneralPhaseType kRampKinds[4] = {PHASE_JRK_CONST, PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};

double sum4(const double* T) noexcept { return T[0] + T[1] + T[2] + T[3]; }

double way4(const TrajectoryData* p) noexcept { return p[0].dWay + p[1].dWay + p[2].dWay + p[3].dWay; }

// The strict comparisons also turn down NaN. The jerks must be positive because later steps divide
// by them.
bool limitsUsable(const ZoneEffLimits* l) noexcept {
  return l != nullptr && l->accMax > 0.0 && l->decMax > 0.0 && l->jrkAccMax > 0.0 && l->jrkDecMax > 0.0;
}

}  // namespace

// The jerk follows the sign of the acceleration in the phase: jrkAccMax while it is positive,
// jrkDecMax while it is negative. An up ramp therefore starts with jrkDecMax, which ends a
// deceleration, and a down ramp starts with jrkAccMax. The zone limits are dereferenced unchecked,
// so calcTotalTimeToTargetDistance has to test them first.
void IVAJTotalTime::rampJerks(bool up, double* jerks) const noexcept {
  const ZoneEffLimits& l = *m_common->getZoneLimits();
  jerks[0] = up ? l.jrkDecMax : -l.jrkAccMax;
  jerks[1] = up ? l.jrkAccMax : -l.jrkDecMax;
  jerks[2] = 0.0;
  jerks[3] = up ? -l.jrkAccMax : l.jrkDecMax;
}

// The ramp starts at way 0, so the ways in out are relative to the start of the ramp and not to
// the zone.
void IVAJTotalTime::fillRamp(bool up, const double* T, double vel, double acc, TrajectoryData* out) const noexcept {
  double jerks[4];
  rampJerks(up, jerks);
  M::fillTrajectoryData(4, kRampKinds, T, jerks, TrajectoryParam{0.0, vel, acc, 0.0}, out);
}

double IVAJTotalTime::adjustedTargetVelocity() const noexcept {
  const double target = m_common->getTargetVelocity();
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  // The end velocity of the limit trajectory replaces the target only where its rising jerk phase
  // levels off between 1 % of the target and the target. For a target of 2.0, an end velocity of
  // 1.5 is taken, while 0.01 lies under 0.02 and leaves 2.0 in force.
  if (lt != nullptr && lt->type == PHASE_JRK_POS && std::fabs(lt->accEnd) < STD_IPO_EPS &&
      0.01 * target < lt->velEnd && lt->velEnd < target) {
    return lt->velEnd;
  }
  return target;
}

// The result of -1 means that there is no velocity to ramp to; findExtremePointOfFullRamp then
// leaves its ramp empty and the estimate brakes from the actual values.
double IVAJTotalTime::extremeTargetVelocity(const TrajectoryParam& actual, bool& stopFlag) const noexcept {
  stopFlag = false;
  const ZoneEffLimits& l = *m_common->getZoneLimits();
  double vT = -1.0;
  switch (m_common->getActiveExecState()) {
    case TRAJT_LIMIT:
    case TRAJT_INTERMEDIATE: {
      const AdditionalZoneData* add = m_common->getNxtLocVelMin();
      if (add != nullptr && add->locVelMin > STD_IPO_EPS) vT = add->locVelMin;
      break;
    }
    case TRAJT_BRAKE: {
      // Taking the deceleration back lasts t and costs jrkDecMax * t * t / 2 of velocity. With acc
      // -2 and jrkDecMax 4 that is 0.5 s and 0.5, so an axis at 0.3 comes to rest before the
      // deceleration is gone. Only then is the stop flagged and a new run up to the target
      // velocity assumed.
      if (actual.acc < -STD_IPO_EPS) {
        const double t = -actual.acc / l.jrkDecMax;
        if (actual.vel + STD_IPO_EPS < l.jrkDecMax * t * t / 2.0) {
          stopFlag = true;
          vT = adjustedTargetVelocity();
        }
      }
      break;
    }
    case TRAJT_FREE:
      vT = adjustedTargetVelocity();
      break;
    default:
      break;
  }
  return vT;
}

// The return value gives the direction of the ramp and has to reach fillRamp with the times, since
// it selects the signs of the jerks.
bool IVAJTotalTime::upRampTimes(const TrajectoryParam& actual, double vT, double* Tup) const noexcept {
  const ZoneEffLimits& l = *m_common->getZoneLimits();
  bool accelerating = false;
  // The result is not examined: the estimate uses the times as far as computed.
  (void)M::calcPhaseTimesToTargetVelocity(actual.vel, actual.acc, vT, l.accMax, l.decMax, l.jrkAccMax, l.jrkDecMax,
                                          Tup, accelerating);
  return accelerating;
}

void IVAJTotalTime::findExtremePointOfFullRamp(double& vX, double& aX, double& wX, double* Tup,
                                               const TrajectoryParam& actual, TrajectoryData* up,
                                               bool& stopFlag) const noexcept {
  // The outputs are set to "no ramp" first: zero way, zero times and the actual velocity and
  // acceleration. The caller can then add them up without asking whether a ramp exists.
  vX = actual.vel;
  aX = actual.acc;
  wX = 0.0;
  for (int i = 0; i < 4; ++i) {
    Tup[i] = 0.0;
    up[i] = TrajectoryData{};
  }
  const double vT = extremeTargetVelocity(actual, stopFlag);
  // The negated test also leaves on NaN.
  if (!(vT > STD_IPO_EPS)) return;
  const bool accelerating = upRampTimes(actual, vT, Tup);
  fillRamp(accelerating, Tup, actual.vel, actual.acc, up);
  wX = way4(up);
  vX = vT;
  aX = 0.0;
}

// Brakes from v at zero acceleration to standstill and spends what is left of the way cruising at
// v. T[0] carries the cruise time and not a jerk phase: with 10 to go, a braking way of 6 and v =
// 2, it becomes 2 s. If braking needs the whole way, T[0] keeps the zero set by the caller.
void IVAJTotalTime::calcDecRampUsingUpWay(double v, double* T, double rest, const ZoneEffLimits* limits) const noexcept {
  double times[4] = {0.0, 0.0, 0.0, 0.0};
  (void)M::calcPhaseTimesToStandstill(v, 0.0, limits->decMax, limits->jrkAccMax, limits->jrkDecMax, times);
  TrajectoryData down[4];
  fillRamp(false, times, v, 0.0, down);
  const double brakeWay = way4(down);
  T[1] = times[1];
  T[2] = times[2];
  T[3] = times[3];
  if (rest - STD_IPO_EPS > brakeWay) T[0] = (rest - brakeWay) / v;
}

void IVAJTotalTime::calcVelMaxPossibleSymmetrical(double& vMax, const TrajectoryData* up, double s, double missing,
                                                  double vBound, const TrajectoryParam& actual) const noexcept {
  const ZoneEffLimits& l = *m_common->getZoneLimits();
  double times[4] = {0.0, 0.0, 0.0, 0.0};
  double vEff = vBound;
  double v = 0.0;
  // If no solution is found, v stays 0 and the velocity after the first up phase serves as the
  // lower bound below.
  if (!ipoFailed(M::calcPhaseTimesFromStandstillToAccZero(s, l.accMax, l.jrkAccMax, vBound, vEff, times))) {
    static constexpr GeneralPhaseType kinds[4] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST,
                                                  PHASE_VEL_CONST};
    const double params[4] = {l.jrkAccMax, 0.0, -l.jrkAccMax, 0.0};
    TrajectoryData ph[4];
    M::fillTrajectoryData(4, kinds, times, params, TrajectoryParam{}, ph);
    v = ph[2].velEnd;
  }
  vMax = std::max(v, up[0].velEnd);
  // The ramps overlap by the missing way, and each of the two gives up half of it.
  const double halfMissing = std::fabs(missing) / 2.0;
  // The hold time can only be shortened where the up ramp really has a constant phase and that
  // phase runs at accMax.
  if (up[2].dT > STD_IPO_EPS && std::fabs(up[2].accStart - l.accMax) <= STD_IPO_EPS) {
    const double d = up[2].dWay + up[3].dWay - halfMissing;
    if (d > STD_IPO_EPS) {
      const double t4 = up[3].dT;
      const double a3 = up[2].accStart;
      const double v3 = up[2].velStart;
      // The unknown is the shortened hold time t, coefficients from the constant term upwards.
      // Holding a3 covers v3 * t + a3 * t * t / 2; the closing jerk phase of fixed length t4 then
      // starts at v3 + a3 * t. Both ways together must equal d.
      const double c[3] = {v3 * t4 - l.jrkAccMax * t4 * t4 * t4 / 6.0 + a3 * t4 * t4 / 2.0 - d, a3 * t4 + v3,
                           a3 / 2.0};
      const double range[2] = {0.0, INFINITY};
      double roots[2];
      if (math::MathBasicRoots::solve2DegreePolyAnalytical(c, range, roots, -1.0) > 0) {
        // The peak is the velocity before the hold, plus the gain of the shortened hold, plus the
        // unchanged gain of the closing phase. With v3 = 1, a3 = 2, a root of 1.5 and a closing
        // gain of 0.5 it is 4.5.
        vMax = (up[3].velEnd - up[3].velStart) + a3 * std::max(roots[0], 0.0) + v3;
      } else {
        // ta is the jerk time that would have built the present acceleration from zero, and dv is
        // the velocity gained in it.
        const double ta = actual.acc / l.jrkAccMax;
        const double dv = l.jrkAccMax * ta * ta / 2.0;
        const double D = up[1].dWay + up[2].dWay + up[3].dWay - halfMissing;
        const double cc[4] = {-(D + actual.acc * ta * ta / 6.0 + (actual.vel - dv) * dv), 2.0 * (actual.vel - dv),
                              0.0, l.jrkAccMax};
        double r3[3];
        if (math::MathBasicRoots::solve3DegreePolyAnalytical(cc, range, r3) > 0) {
          const double t = r3[0];
          double sA, vA, aA, sB, vB, aB;
          M::calcPhaseByTime(t - ta, l.jrkAccMax, actual.vel, actual.acc, sA, vA, aA);
          M::calcPhaseByTime(t, -l.jrkAccMax, vA, aA, sB, vB, aB);
          // The root counts only if replaying both jerk phases from the actual values covers D;
          // otherwise the earlier vMax stands.
          if (std::fabs(sA + sB - D) < STD_IPO_EPS) vMax = vA;
        }
      }
    }
  }
  if (actual.acc > STD_IPO_EPS) {
    // A positive acceleration can only be taken back at the jerk limit, and the velocity rises by
    // acc * acc / (2 * jrkAccMax) meanwhile. From velocity 1 with acceleration 2 and jerk 4 the
    // peak cannot be below 1.5.
    const double vBack = actual.vel + actual.acc * actual.acc / (2.0 * l.jrkAccMax);
    vMax = std::max(vMax, vBack);
  }
}

// Used when both full ramps do not fit into the way W. It looks for a lower peak velocity that the
// first half of the way can reach, ramps up to it, and leaves the rest of the way to
// calcDecRampUsingUpWay.
double IVAJTotalTime::calcSymmProfile(const TrajectoryData* up, double W, double vX, double missing, bool stopFlag,
                                      const TrajectoryParam& actual) const noexcept {
  const ZoneEffLimits* l = m_common->getZoneLimits();
  const double half = W / 2.0;
  double vMax = 0.0, vS = actual.vel, aS = actual.acc;
  // The first phase, which only ends a deceleration, uses up way before the climb starts. It is
  // taken off the half as long as something remains.
  if (up[0].dT > STD_IPO_EPS && up[0].dWay < half && !stopFlag) {
    calcVelMaxPossibleSymmetrical(vMax, up, half - up[0].dWay, missing, vX, actual);
  } else {
    calcVelMaxPossibleSymmetrical(vMax, up, half, missing, vX, actual);
    if (stopFlag) vS = aS = 0.0;
  }
  double T1[4] = {0.0, 0.0, 0.0, 0.0};
  bool accelerating = false;
  (void)M::calcPhaseTimesToTargetVelocity(vS, aS, vMax, l->accMax, l->decMax, l->jrkAccMax, l->jrkDecMax, T1,
                                          accelerating);
  TrajectoryData ramp[4];
  fillRamp(accelerating, T1, vS, aS, ramp);
  const double rampWayUp = way4(ramp);
  double T2[4] = {0.0, 0.0, 0.0, 0.0};
  // The brake part gets the way the up ramp really left over, not W / 2, so a difference between
  // the halves ends up in the cruise time.
  calcDecRampUsingUpWay(vMax, T2, W - rampWayUp, l);
  return sum4(T1) + sum4(T2);
}

// Ramps to the extreme velocity, brakes from there to standstill, and fills the way between with a
// cruise. If the ramps need more than the remaining way, calcSymmProfile takes over. Missing
// pointers or unusable limits leave the previous estimate as it is.
void IVAJTotalTime::calcTotalTimeToTargetDistance(const TrajectoryParam* actual) noexcept {
  if (m_common == nullptr || actual == nullptr || !limitsUsable(m_common->getZoneLimits())) return;
  const ZoneEffLimits* l = m_common->getZoneLimits();
  double vX = 0.0, aX = 0.0, wX = 0.0;
  double Tup[4];
  TrajectoryData up[4];
  bool stopFlag = false;
  findExtremePointOfFullRamp(vX, aX, wX, Tup, *actual, up, stopFlag);
  const double remaining = l->wayEnd - actual->pos + m_common->getWayToNextCmd();
  double Tdown[4] = {0.0, 0.0, 0.0, 0.0};
  (void)M::calcPhaseTimesToStandstill(vX, aX, l->decMax, l->jrkAccMax, l->jrkDecMax, Tdown);
  TrajectoryData down[4];
  fillRamp(false, Tdown, vX, aX, down);
  // With 10 to go, 3 used by the up ramp and 4 by braking, 3 remain; at vX = 2 they add 1.5 s to
  // the ramp times.
  const double cruise = remaining - wX - way4(down);
  double total;
  if (cruise >= -STD_IPO_EPS) {
    // A cruise short by no more than the tolerance counts as none: divided
    // by a velocity near 1e-10 it would make the estimate negative.
    total = (vX > STD_IPO_EPS ? std::max(cruise, 0.0) / vX : 0.0) + sum4(Tup) + sum4(Tdown);
  } else {
    total = calcSymmProfile(up, remaining, vX, cruise, stopFlag, *actual);
  }
  // An infinite, NaN or negative result is dropped, and m_totalTime keeps its last value.
  if (std::isfinite(total) && total >= 0.0) m_totalTime = total;
}

}  // namespace motion::core::ipo
