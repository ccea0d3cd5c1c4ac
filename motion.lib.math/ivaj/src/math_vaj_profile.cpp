// Phase times of standard jerk-limited profiles and multi-phase profiles
// that reach an end state or cover a way.

#include <algorithm>
#include <cmath>

#include "motion/core/ipo/math_vaj_trajectory.h"
#include "motion/core/math/math_basic.h"
#include "vaj_tol.h"

namespace motion::core::ipo {

using math::MathBasicRoots;
using namespace vaj;

namespace {

// Comparisons with NaN are false, so a NaN limit is rejected together with zero and negative ones.
bool limitsOk(double a, double b, double c) noexcept { return a > 0.0 && b > 0.0 && c > 0.0; }

// Profile times of a deceleration ramp from acceleration 0 that removes ve.
void decRampTimes(double ve, double dMax, double jDec, double& tR, double& tConst) noexcept {
  // Two ramps of tR at full deceleration remove jDec * tR^2, and a hold at dMax removes the rest.
  // With dMax = 2, jDec = 4 and ve = 3, tR is 0.5, the ramps take 1 and the hold lasts 2 / 2 = 1.
  tR = dMax / jDec;
  const double rest = ve - jDec * tR * tR;
  tConst = 0.0;
  if (isZero(rest)) return;
  if (rest < 0.0) {
    // dMax is not reached, so the two ramps alone must remove ve = jDec * tR^2. For ve = 0.25 and
    // jDec = 4 this gives tR = 0.25 and a peak of 1.
    tR = std::sqrt(std::max(ve, 0.0) / jDec);
  } else {
    tConst = rest / dMax;
  }
}

// Clamps an end acceleration that lies beyond the limit only by rounding.
bool clampToLimit(double& aE, double aMax) noexcept {
  if (aE > aMax) {
    // aE changes only when the excess is within the relative tolerance; a real excess returns
    // false, which the callers turn into VAJ_E_PARAM.
    if (relEqual(aE, aMax)) aE = aMax;
    else return false;
  }
  if (aE < -aMax) {
    if (relEqual(aE, -aMax)) aE = -aMax;
    else return false;
  }
  return true;
}

}  // namespace

// Fills four times: t[0] takes a positive a0 to 0, t[1] builds up the deceleration, t[2] holds it
// and t[3] takes it back to 0. The start state is first reduced to an equivalent ramp from
// acceleration 0, whose times decRampTimes gives. t is zeroed before the other checks, so it is
// defined on every return except the one for a null pointer.
MotionResult MathVAJTrajectory::calcPhaseTimesToStandstill(double v0, double a0, double dMax, double jAcc,
                                                           double jDec, double* t) noexcept {
  if (t == nullptr) return VAJ_E_PARAM;
  t[0] = t[1] = t[2] = t[3] = 0.0;
  if (!isPos(v0)) return VAJ_NOTHING_TO_BRAKE;
  if (!limitsOk(dMax, jAcc, jDec)) return VAJ_E_PARAM;
  double tA = 0.0;
  double ve = v0;
  double tD = 0.0;
  if (isPos(a0)) {
    tA = a0 / jAcc;
    // The velocity still rises while a0 runs down, so the ramp has to remove more than v0. With v0
    // = 1, a0 = 2 and jAcc = 4, tA is 0.5 and ve is 1.5.
    ve = v0 + jAcc * tA * tA / 2.0;
  }
  MotionResult result = VAJ_OK;
  if (isNeg(a0)) {
    tD = -a0 / jDec;
    // Velocity that is lost in any case while the existing deceleration returns to 0 with jDec.
    const double vD = jDec * tD * tD / 2.0;
    if (vD - v0 > ZERO_TOL) {
      // Even releasing the deceleration at once overshoots standstill by vD - v0. The times then
      // describe the ramp that recovers this reverse velocity: t[1] carries the acceleration from
      // a0 through 0 to the opposite side in one stretch, hence tD + tR. They are filled although
      // the result is VAJ_E_REVERSE.
      ve = vD - v0;
      double tR, tC;
      decRampTimes(ve, dMax, jDec, tR, tC);
      t[0] = tA;
      t[1] = tD + tR;
      t[2] = tC;
      t[3] = tR;
      return VAJ_E_REVERSE;
    }
    // Releasing the deceleration ends just at standstill, so the last phase alone is the whole
    // profile.
    if (std::fabs(vD - v0) <= ZERO_TOL) {
      t[3] = tD;
      return VAJ_OK;
    }
    // The ramp is treated as if it had begun earlier, at acceleration 0 and velocity v0 + vD; the
    // part already done, tD, is taken off t[1] below. With v0 = 3, a0 = -2, dMax = 2 and jDec = 4,
    // ve is 3.5, tR and tD are both 0.5, t[1] is 0 and the hold lasts 1.25.
    ve = v0 + vD;
  }
  double tR, tC;
  decRampTimes(ve, dMax, jDec, tR, tC);
  t[0] = tA;
  t[1] = tR - tD;
  t[2] = tC;
  t[3] = tR;
  return result;
}

// Fills four times: t[0] removes an acceleration that points the wrong way, t[1] to t[3] are the
// ramp, hold and ramp towards vT, ending at acceleration 0. The flag accelerating tells the caller
// which direction, and so which jerk and limit, t[1] to t[3] belong to.
MotionResult MathVAJTrajectory::calcPhaseTimesToTargetVelocity(double v0, double a0, double vT, double aMax,
                                                               double dMax, double jAcc, double jDec, double* t,
                                                               bool& accelerating) noexcept {
  accelerating = false;
  if (t == nullptr || isZero(jAcc) || isZero(jDec)) return VAJ_E_PARAM;
  if (isPos(a0) && a0 > aMax) return VAJ_E_PARAM;
  enum { KIND_NONE, KIND_ACC, KIND_DEC } kind = KIND_NONE;
  double t0 = 0.0, dv = 0.0;
  if (a0 > 0.0) {
    kind = KIND_ACC;
    t0 = a0 / jAcc;
    // Velocity change while a0 returns to 0, here a0^2 / (2 jAcc); in the branch below it is
    // negative.
    dv = t0 * (a0 - jAcc * t0 / 2.0);
  } else if (a0 < 0.0) {
    kind = KIND_DEC;
    t0 = -a0 / jDec;
    dv = t0 * (a0 + jDec * t0 / 2.0);
  }
  const double D = vT - v0;
  double ve = v0;
  if (isPos(dv)) {
    // If running a0 down to 0 already reaches or passes vT, ve is the velocity really reached
    // there. Otherwise a0 is part of the ramp to come, and ve is the imagined earlier velocity at
    // acceleration 0. With v0 = 0, a0 = 2 and jAcc = 4, dv is 0.5: a target of 3 gives ve = -0.5
    // and R = 3.5, a target of 0.2 gives ve = 0.5 and R = -0.3.
    ve = (isZero(D - dv) || dv > D) ? v0 + dv : v0 - dv;
  } else {
    ve = (isZero(D - dv) || D > dv) ? v0 + dv : v0 - dv;
  }
  const double R = vT - ve;
  t[0] = t[1] = t[2] = t[3] = 0.0;
  if (isNeg(R)) {
    if (!(dMax > 0.0)) return VAJ_E_PARAM;
    double tR = dMax / jDec;
    double tC = 0.0;
    // Velocity that two full ramps change without a hold. Up to this amount the peak stays at or
    // below the limit and the ramp time follows from a square root.
    const double bound = 2.0 * (jDec / 2.0 * tR * tR);
    if (-R <= bound || isZero(-R - bound)) {
      if (-R != bound) tR = std::sqrt(-R / jDec);
    } else {
      tC = (-R - jDec * tR * tR) / dMax;
    }
    // A deceleration already under way is the first part of this ramp, so t0 is taken off. An
    // opposite acceleration needs its own phase t[0] first.
    if (kind == KIND_DEC) {
      t[1] = tR - t0;
    } else {
      t[0] = (kind == KIND_ACC) ? t0 : 0.0;
      t[1] = tR;
    }
    t[2] = tC;
    t[3] = tR;
  } else if (isPos(R)) {
    accelerating = true;
    if (!(aMax > 0.0)) return VAJ_E_PARAM;
    double tR = aMax / jAcc;
    double tC = 0.0;
    const double bound = 2.0 * (jAcc / 2.0 * tR * tR);
    if (R <= bound || isZero(R - bound)) {
      if (R != bound) tR = std::sqrt(R / jAcc);
    } else {
      tC = (R - jAcc * tR * tR) / aMax;
    }
    if (kind == KIND_ACC) {
      t[1] = tR - t0;
    } else {
      t[0] = (kind == KIND_DEC) ? t0 : 0.0;
      t[1] = tR;
    }
    t[2] = tC;
    t[3] = tR;
  } else {
    // Returning a0 to 0 meets vT by itself, so t[3] is the sole phase; with a0 = 0 all times stay
    // 0.
    if (kind == KIND_ACC) accelerating = true;
    if (kind != KIND_NONE) t[3] = t0;
  }
  // Without t[0], ve is no velocity that the motion passes at acceleration 0, so the two checks
  // below do not apply. Their results are returned with t fully filled.
  if (t[0] <= 0.0) return VAJ_OK;
  if (ve - vT > ZERO_TOL) return VAJ_VEL_BEYOND_TARGET;
  if (isNeg(ve)) return VAJ_VEL_BELOW_ZERO;
  return VAJ_OK;
}

namespace {
// A start acceleration that is not positive: t[0] takes it with the
// deceleration jerk straight to the end acceleration (down to a lower one,
// up to a higher one); the velocity still missing at that level is then
// gained by a peak of acceleration (t[1]..t[4]) or lost by a deeper
// deceleration (t[4]..t[6]) that returns to the end acceleration.
MotionResult endConditionFromLevel(double v0, double a0, double vE, double aE, double aMax, double dMax,
                                   double jAcc, double jDec, double* t) noexcept {
  t[0] = std::fabs(a0 - aE) / jDec;
  // The acceleration runs linearly from a0 to aE, so its mean times t[0] is the velocity change.
  const double vL = v0 + (a0 + aE) / 2.0 * t[0];
  const double R = vE - vL;
  if (isZero(R)) return VAJ_OK;
  if (R > 0.0) {
    // From aE up to the peak aP (jAcc), down to 0 (jAcc), down to aE (jDec):
    // gains aP^2/jAcc - aE^2/(2 jAcc) - aE^2/(2 jDec), more than R already
    // needs for aP = 0.
    const double lost = aE * aE / (2.0 * jAcc) + aE * aE / (2.0 * jDec);
    double aP = std::sqrt(jAcc * (R + lost));
    double t2 = 0.0;
    if (aP > aMax) {
      aP = aMax;
      // At the limit the ramps alone gain aMax^2 / jAcc - lost; the hold at aMax supplies the
      // remainder.
      t2 = (R - (aMax * aMax / jAcc - lost)) / aMax;
    }
    t[1] = (aP - aE) / jAcc;
    t[2] = t2;
    t[3] = aP / jAcc;
    t[4] = -aE / jDec;
    return VAJ_OK;
  }
  // From aE down to the deceleration peak and back to aE (jDec both).
  double t6 = (aE + dMax) / jDec;
  // Each of the two ramps between aE and -dMax changes the velocity by t6 * (aE - jDec * t6 / 2).
  // If R2 is still negative, a hold at -dMax has to remove the rest.
  const double R2 = R - 2.0 * t6 * (aE - jDec * t6 / 2.0);
  double t5 = 0.0;
  if (R2 < 0.0) {
    t5 = -R2 / dMax;
  } else {
    // Positive root of jDec * t6^2 - 2 aE * t6 + R = 0. R is negative here, so the root term
    // exceeds |aE| / jDec and t6 stays positive. With aE = 0, jDec = 4 and R = -1, t6 is 0.5.
    t6 = std::sqrt((aE / jDec) * (aE / jDec) - R / jDec) + aE / jDec;
  }
  t[4] = t6;
  t[5] = t5;
  t[6] = t6;
  return VAJ_OK;
}
}  // namespace

// Uses up to seven phases to reach vE together with aE. t[1] to t[3] form the acceleration part,
// t[4] to t[6] the deceleration part that ends at aE, and t[0] serves start accelerations that are
// not positive. In the branch for a positive a0, aE must not be above 0, because -aE / jDec enters
// t[4] as a time.
MotionResult MathVAJTrajectory::calcPhaseTimesToEndCondition(double v0, double a0, double vE, double aE, double aMax,
                                                             double dMax, double jAcc, double jDec,
                                                             double* t) noexcept {
  if (t == nullptr || !limitsOk(aMax, jAcc, jDec) || !(dMax > 0.0)) return VAJ_E_PARAM;
  for (int i = 0; i < 7; ++i) t[i] = 0.0;
  if (!isPos(a0)) {
    return endConditionFromLevel(v0, a0, vE, aE, aMax, dMax, jAcc, jDec, t);
  }
  // Velocity still missing after the shortest course: a0 down to 0 with jAcc, then on to aE with
  // jDec. Its sign decides whether the acceleration peak or the deceleration peak has to grow.
  const double R = vE - (v0 + a0 * a0 / (2.0 * jAcc) - aE * aE / (2.0 * jDec));
  if (isZero(R)) {
    t[3] = a0 / jAcc;
    t[4] = -aE / jDec;
    return VAJ_OK;
  }
  if (R > 0.0) {
    double t1 = (aMax - a0) / jAcc;
    // Going from a0 up to aMax and back to a0 adds this much velocity; what remains needs a hold
    // at aMax.
    const double R1 = R - 2.0 * t1 * (a0 + jAcc * t1 / 2.0);
    double t2 = 0.0;
    if (R1 > 0.0) {
      t2 = R1 / aMax;
    } else {
      // Positive root of jAcc * t1^2 + 2 a0 * t1 = R. With a0 = 2, jAcc = 4 and R = 3, t1 is 0.5
      // and the peak is 4; t[3] then lasts 0.5 + 0.5 = 1 to come down to 0.
      t1 = std::sqrt((a0 / jAcc) * (a0 / jAcc) + R / jAcc) - a0 / jAcc;
    }
    t[1] = t1;
    t[2] = t2;
    t[3] = a0 / jAcc + t1;
    t[4] = -aE / jDec;
    return VAJ_OK;
  }
  double t6 = (aE + dMax) / jDec;
  const double R2 = R - 2.0 * t6 * (aE - jDec * t6 / 2.0);
  double t5 = 0.0;
  if (R2 < 0.0) {
    t5 = -R2 / dMax;
  } else {
    t6 = std::sqrt((aE / jDec) * (aE / jDec) - R / jDec) + aE / jDec;
  }
  t[3] = a0 / jAcc;
  // One stretch with constant jerk from 0 through aE down to the deceleration peak; t[6] then
  // climbs back to aE.
  t[4] = -aE / jDec + t6;
  t[5] = t5;
  t[6] = t6;
  return VAJ_OK;
}

// Covers s from rest and ends at acceleration 0: ramp, hold, ramp, then cruise in t[3]. The
// smallest of three ramp times decides the shape: tA reaches aMax, tV reaches vEndMax and tS
// covers s without a hold. vEndEff falls below vEndMax when the way is too short to reach it.
MotionResult MathVAJTrajectory::calcPhaseTimesFromStandstillToAccZero(double s, double aMax, double j,
                                                                      double vEndMax, double& vEndEff,
                                                                      double* t) noexcept {
  if (t == nullptr || !isPos(vEndMax) || !(aMax > 0.0) || !(j > 0.0) || s < 0.0) return VAJ_E_PARAM;
  t[0] = t[1] = t[2] = t[3] = 0.0;
  vEndEff = vEndMax;
  const double tA = aMax / j;
  const double tV = std::sqrt(vEndMax / j);
  // Two ramps of length t reach j * t^2 at a mean of half that over 2 t, so they cover j * t^3.
  const double tS = std::cbrt(s / j);
  if (tA >= tS && tV >= tS) {
    t[0] = t[2] = tS;
    vEndEff = j * tS * tS;
    return VAJ_OK;
  }
  if (tA >= tV) {
    t[0] = t[2] = tV;
    t[3] = (s - j * tV * tV * tV) / vEndMax;
    return VAJ_OK;
  }
  t[0] = t[2] = tA;
  double tC = vEndMax / (j * tA) - tA;
  // Way of the acceleration part that just reaches vEndMax. A shorter s shortens the hold, a
  // longer one adds cruise.
  const double sC = (2.0 * tA + 3.0 * tC) * (j * tA * tA / 2.0) + (j * tA / 2.0) * tC * tC;
  if (s < sC) {
    const double p = tA / 2.0;
    // Solves tC^2 + 3 tA * tC + 2 tA^2 = 2 s / aMax for the hold. With aMax = 2, j = 2 and s = 6,
    // tA is 1, tC is 2.5 - 1.5 = 1 and the end velocity is 4.
    tC = std::sqrt(9.0 * p * p - 4.0 * p * tA + 2.0 * s / (j * tA)) - 3.0 * p;
    t[1] = tC;
    vEndEff = j * tA * tC + j * tA * tA;
    return VAJ_OK;
  }
  t[1] = tC;
  t[3] = (s - sC) / vEndMax;
  return VAJ_OK;
}

// Rest-to-rest move in seven phases, symmetric about the cruise phase t[3]. The limits are also
// outputs: the times hold for the reduced values, so the caller must run the profile with those.
MotionResult MathVAJTrajectory::calcPhaseTimesFromStandstillToStandstill(double s, double vMax, double& aMax,
                                                                         double& jAcc, double& dMax, double& jDec,
                                                                         double* t) noexcept {
  if (t == nullptr || !isPos(vMax) || s < 0.0) return VAJ_E_PARAM;
  for (int i = 0; i < 7; ++i) t[i] = 0.0;
  const double a = std::min(aMax, dMax);
  const double j = std::min(jAcc, jDec);
  if (!(a > 0.0) || !(j > 0.0)) return VAJ_E_PARAM;
  // The smaller value of each pair serves both halves, which makes them mirror images. An error
  // return comes before this point and leaves the limits as they were.
  aMax = dMax = a;
  jAcc = jDec = j;
  const double tA = a / j;
  const double tV = std::sqrt(vMax / j);
  // Both halves share s, and each covers j * t^3, hence the factor 2. For s = 0 all times stay 0.
  const double tS = std::cbrt(s / (2.0 * j));
  if (tA >= tS && tV >= tS) {
    t[0] = t[2] = t[4] = t[6] = tS;
    return VAJ_OK;
  }
  if (tA >= tV) {
    t[0] = t[2] = t[4] = t[6] = tV;
    t[3] = (s - 2.0 * j * tV * tV * tV) / vMax;
    return VAJ_OK;
  }
  t[0] = t[2] = t[4] = t[6] = tA;
  double tC = (vMax - j * tA * tA) / (j * tA);
  // Way of one half (acceleration part) without cruise, times two.
  const double sHalf = (2.0 * tA + 3.0 * tC) * (j * tA * tA / 2.0) + (j * tA / 2.0) * tC * tC;
  const double sNoCruise = 2.0 * sHalf;
  if (s < sNoCruise) {
    const double p = tA / 2.0;
    // Same equation as for the start from standstill, with half the way for each half of the move.
    // With a = 2, j = 2 and s = 12, tC is 1.
    tC = std::sqrt(9.0 * p * p - 4.0 * p * tA + s / (j * tA)) - 3.0 * p;
  } else {
    t[3] = (s - sNoCruise) / vMax;
  }
  t[1] = t[5] = tC;
  return VAJ_OK;
}

// Joins two states of velocity and acceleration by a ramp to a peak, a hold and a ramp to aE, and
// returns the way in s. With negative set, jerk and peak are mirrored through sg. A NaN for aPeak
// asks for the peak to be computed; another value is used as the peak after the same checks.
MotionResult MathVAJTrajectory::calc3PhJrkAccJrkByEndCond(double v0, double a0, double vE, double aE, double aMax,
                                                          double j, double& s, double* t, bool negative,
                                                          double aPeak) noexcept {
  if (t == nullptr || isNeg(vE) || !(aMax > 0.0) || !(j > 0.0)) return VAJ_E_PARAM;
  const double sg = negative ? -1.0 : 1.0;
  if (!negative && aE > aMax) {
    if (!relEqual(aE, aMax)) return VAJ_E_PARAM;
    aE = aMax;
  }
  if (negative && aE < -aMax) {
    if (!relEqual(aE, -aMax)) return VAJ_E_PARAM;
    aE = -aMax;
  }
  // P is the square of the peak acceleration of the profile without a
  // constant phase: below zero, no such profile joins the two states.
  const double P = sg * j * (vE - v0) + (aE * aE + a0 * a0) / 2.0;
  if (P < 0.0) return VAJ_E_NO_JOIN;
  if (std::isnan(aPeak)) aPeak = sg * std::sqrt(P);
  if (!negative) {
    // A peak short of a0 or aE would need a ramp of negative time, so it is refused beyond a small
    // rounding margin.
    if (aPeak < std::max(a0, aE) - 1e-7) return VAJ_E_NO_JOIN;
    if (aPeak < a0) aPeak = a0;
  } else {
    if (aPeak > std::min(a0, aE) + 1e-7) return VAJ_E_NO_JOIN;
    if (aPeak > a0) aPeak = a0;
  }
  const bool limited = std::fabs(aPeak) > aMax;
  if (limited) aPeak = sg * aMax;
  t[0] = sg * (aPeak - a0) / j;
  t[2] = sg * (aPeak - aE) / j;
  t[1] = 0.0;
  double s1, v1, a1;
  calcPhaseByTime(t[0], sg * j, v0, a0, s1, v1, a1);
  if (limited) {
    // Rounding may leave the two ramps a hair faster than the velocity
    // change: no constant phase then, never a negative one.
    const double v3 = vE - t[2] * (aE + sg * j * t[2] / 2.0);
    t[1] = std::max((v3 - v1) / aPeak, 0.0);
  }
  double s2, v2, a2;
  // The phases are evaluated in sequence, each from the end state of the one before, to add up the
  // way.
  calcPhaseByTime(t[1], 0.0, v1, aPeak, s2, v2, a2);
  double s3, v3, a3;
  calcPhaseByTime(t[2], -sg * j, v2, aPeak, s3, v3, a3);
  s = s1 + s2 + s3;
  return VAJ_OK;
}

// Puts a phase in front of the three-phase profile that takes an acceleration against the
// direction to 0, with the other jerk. t needs four entries, and calc3PhJrkAccJrkByEndCond fills
// the last three.
MotionResult MathVAJTrajectory::calc4PhJrkJrkAccJrkByEndCond(double v0, double a0, double vE, double aE, double aMax,
                                                             double jAcc, double jDec, double& s, double* t,
                                                             bool negative, double aPeak) noexcept {
  if (t == nullptr || isNeg(vE) || !limitsOk(aMax, jAcc, jDec)) return VAJ_E_PARAM;
  const double sg = negative ? -1.0 : 1.0;
  for (int i = 0; i < 4; ++i) t[i] = 0.0;
  // Both accelerations oppose the direction and a0 is the stronger one. One phase from a0 to aE
  // may then meet vE alone, without passing through 0 and back.
  const bool shortcut = negative ? (vE > v0 && a0 > aE && aE >= 0.0) : (vE < v0 && a0 < aE && aE <= 0.0);
  if (shortcut) {
    const double jr = negative ? -jAcc : jDec;
    const double tt = (aE - a0) / jr;
    double s0, v1, a1;
    calcPhaseByTime(tt, jr, v0, a0, s0, v1, a1);
    if (std::fabs(v1 - vE) <= ZERO_TOL) {
      t[0] = tt;
      s = s0;
      return VAJ_OK;
    }
  }
  double s0 = 0.0, v1 = v0, a1 = a0;
  if (sg * a0 < 0.0) {
    const double jr = negative ? -jAcc : jDec;
    t[0] = -a0 / jr;
    calcPhaseByTime(t[0], jr, v0, a0, s0, v1, a1);
    a1 = 0.0;
  }
  const MotionResult r =
      calc3PhJrkAccJrkByEndCond(v1, a1, vE, aE, aMax, negative ? jDec : jAcc, s, t + 1, negative, aPeak);
  // The inner call sets s to its own way, so the way of the leading phase can be added only
  // afterwards.
  if (!ipoFailed(r)) s += s0;
  return r;
}

// Extends the four-phase profile by a trailing phase for an end acceleration against the
// direction. That phase is split off first, backwards from vE and aE; the rest then ends at
// acceleration 0.
MotionResult MathVAJTrajectory::calc5PhJrkJrkAccJrkJrkByEndCond(double v0, double a0, double vE, double aE,
                                                                double aMax, double jAcc, double jDec, double& s,
                                                                double* t, bool negative, double aPeak) noexcept {
  if (t == nullptr || isNeg(vE) || !limitsOk(aMax, jAcc, jDec)) return VAJ_E_PARAM;
  const double sg = negative ? -1.0 : 1.0;
  for (int i = 0; i < 5; ++i) t[i] = 0.0;
  // This must be tested before the trailing phase is split off, as the inner call then sees vT and
  // 0 in place of vE and aE.
  const bool shortcut = negative ? (vE > v0 && a0 > aE && aE >= 0.0) : (vE < v0 && a0 < aE && aE <= 0.0);
  if (shortcut) {
    const double jr = negative ? -jAcc : jDec;
    const double tt = (aE - a0) / jr;
    double s0, v1, a1;
    calcPhaseByTime(tt, jr, v0, a0, s0, v1, a1);
    if (std::fabs(v1 - vE) <= ZERO_TOL) {
      // The single phase takes an opposite acceleration back towards aE:
      // it is the leading phase.
      t[0] = tt;
      s = s0;
      return VAJ_OK;
    }
  }
  double sT = 0.0;
  double vT = vE;
  double aT = aE;
  if (sg * aE < 0.0) {
    // The trailing phase builds the opposite acceleration from 0, so its
    // jerk points against the direction.
    const double jr = negative ? jAcc : -jDec;
    t[4] = aE / jr;
    // Velocity at which the trailing phase starts from acceleration 0. With vE = 1, aE = -2 and
    // jDec = 4, t[4] is 0.5 and vT is 1.5.
    vT = vE - jr * t[4] * t[4] / 2.0;
    double vx, ax;
    calcPhaseByTime(t[4], jr, vT, 0.0, sT, vx, ax);
    aT = 0.0;
  }
  const MotionResult r = calc4PhJrkJrkAccJrkByEndCond(v0, a0, vT, aT, aMax, jAcc, jDec, s, t, negative, aPeak);
  if (!ipoFailed(r)) s += sT;
  return r;
}

// Finds the velocity and acceleration after the way s when the acceleration ramps towards its
// limit and is then held. The full ramp is tried first, and its way s1 decides in which phase s
// ends.
MotionResult MathVAJTrajectory::calc2PhJrkAccByWay(double v0, double a0, double s, double aMax, double j, double& vE,
                                                   double& aE, double* t, bool negative) noexcept {
  if (t == nullptr || isNeg(s) || !(aMax > 0.0) || !(j > 0.0) || isNeg(v0)) return VAJ_E_PARAM;
  if (!clampToLimit(aE, aMax) || !clampToLimit(a0, aMax)) return VAJ_E_PARAM;
  const double sg = negative ? -1.0 : 1.0;
  double v1 = 0.0, s1 = 0.0;
  MotionResult r = calcPhaseByAcc(PHASE_JRK_CONST, sg * j, a0, v0, sg * aMax, t[0], v1, s1);
  if (ipoFailed(r)) return r;
  if (s - s1 > ZERO_TOL && v1 >= 0.0) {
    aE = sg * aMax;
    r = calcAccPhaseByWay(s - s1, sg * aMax, v1, vE, t[1]);
    if (r == VAJ_E_REVERSE) return r;
    return ipoFailed(r) ? VAJ_E_NO_SOLUTION : VAJ_OK;
  }
  // The way ends inside the ramp, or the velocity would turn negative before the limit. The ramp
  // is solved again for s itself, which replaces the t[0] of the full ramp.
  r = calcPhaseByWay(s, sg * j, v0, a0, t[0], vE, aE);
  if (r == VAJ_E_REVERSE) return r;
  t[1] = 0.0;
  return ipoFailed(r) ? VAJ_E_NO_SOLUTION : VAJ_OK;
}

MotionResult MathVAJTrajectory::calc3PhJrkJrkAccByWay(double v0, double a0, double s, double aMax, double jA,
                                                      double jB, double& vE, double& aE, double* t,
                                                      bool negative) noexcept {
  if (t == nullptr || isNeg(vE) || isNeg(s) || !limitsOk(aMax, jA, jB)) return VAJ_E_PARAM;
  if (!clampToLimit(aE, aMax)) return VAJ_E_PARAM;
  // After the swap jA builds acceleration in the chosen direction and jB releases an opposite one,
  // so callers pass the jerks in the same order for both directions.
  if (negative) std::swap(jA, jB);
  const double sg = negative ? -1.0 : 1.0;
  double s1 = 0.0, v1 = v0, a1 = a0;
  t[0] = 0.0;
  if (sg * a0 < 0.0) {
    const MotionResult r = calcPhaseByAcc(PHASE_JRK_CONST, sg * jB, a0, v0, 0.0, t[0], v1, s1);
    if (ipoFailed(r)) return r;
    a1 = 0.0;
  }
  // The way is used up before a0 has been released, so the first phase is solved for s from the
  // initial state.
  if (s <= s1) return calcPhaseByWay(s, sg * jB, v0, a0, t[0], vE, aE);
  return calc2PhJrkAccByWay(v1, a1, s - s1, aMax, jA, vE, aE, t + 1, negative);
}

// Covers s and ends at acceleration aE, with the end velocity vE as the free result. It tries a
// pure hold, then a single ramp, then a profile that reaches aMax, and last one whose peak stays
// below it.
MotionResult MathVAJTrajectory::calc3PhJrkAccJrkByWayAndAccEndCond(double v0, double a0, double aE, double s,
                                                                   double aMax, double j, double& vE, double* t,
                                                                   bool negative) noexcept {
  if (t == nullptr) return VAJ_E_PARAM;
  t[0] = t[1] = t[2] = 0.0;
  vE = v0;
  if (isNeg(s) || !(aMax > 0.0) || !(j > 0.0) || isNeg(v0)) return VAJ_E_PARAM;
  if (!clampToLimit(aE, aMax)) return VAJ_E_PARAM;
  const double sg = negative ? -1.0 : 1.0;
  if (std::fabs(a0 - aE) <= ZERO_TOL && !isZero(a0) && std::fabs(sg * aE - aMax) <= ZERO_TOL) {
    return calcAccPhaseByWay(s, a0, v0, vE, t[1]);
  }
  const bool beyond = negative ? (a0 > aE) : (a0 < aE);
  // The acceleration must at least travel from a0 to aE, and s0 is the way this takes. An equal s
  // is met by this ramp alone; a shorter one cannot end at aE.
  if (beyond) {
    const double tt = (aE - a0) / (sg * j);
    double s0, v1, a1;
    calcPhaseByTime(tt, sg * j, v0, a0, s0, v1, a1);
    t[0] = tt;
    if (std::fabs(s0 - s) <= ZERO_TOL) {
      vE = v1;
      return VAJ_OK;
    }
    if (s < s0) {
      t[0] = 0.0;
      return VAJ_E_WAY_SHORT;
    }
  } else if (sg * (aE - a0) < 0.0) {
    const double tt = (aE - a0) / (-sg * j);
    double s2, v2, a2;
    calcPhaseByTime(tt, -sg * j, v0, a0, s2, v2, a2);
    t[2] = tt;
    if (std::fabs(s2 - s) <= ZERO_TOL) {
      vE = v2;
      return VAJ_OK;
    }
    if (s < s2) {
      t[2] = 0.0;
      return VAJ_E_WAY_SHORT;
    }
  }
  // Full profile through the acceleration limit.
  double v1 = 0.0, s1 = 0.0;
  MotionResult r = calcPhaseByAcc(PHASE_JRK_CONST, sg * j, a0, v0, sg * aMax, t[0], v1, s1);
  if (ipoFailed(r)) return r;
  const double am = sg * aMax;
  t[2] = (am - aE) / (sg * j);
  const double t2 = t[2];
  // Coefficients, constant term first, of the way equation in the hold time: hold plus final ramp
  // must cover s - s1. The range admits no negative hold.
  const double c[3] = {t2 * (v1 + t2 * (am / 2.0 - sg * j * t2 / 6.0)) - (s - s1), v1 + am * t2, am / 2.0};
  const double range[2] = {0.0, INF};
  double roots[2];
  if ((MathBasicRoots::solve2DegreePolyAnalytical(c, range, roots, -1.0) & 0xFFFF) > 0) {
    const double tau = roots[0];
    const double vv = v1 + am * tau + t2 * (am - sg * j * t2 / 2.0);
    // A hold time that would leave a negative end velocity is not taken; the search goes on with a
    // lower peak.
    if (!isNeg(vv)) {
      t[1] = tau;
      vE = vv;
      return VAJ_OK;
    }
  }
  // The peak stays below the limit.
  t[1] = 0.0;
  const double j2 = j * j;
  // Way of the two ramps without a hold, times j^2, as a cubic in the peak acceleration. With v0,
  // a0 and aE all 0 it reduces to aP^3 = s * j^2, so s = 8 and j = 1 give a peak of 2.
  const double cc[4] = {(aE * aE * aE + 2.0 * a0 * a0 * a0 + 3.0 * aE * a0 * a0) / 6.0 - s * j2 -
                            (a0 + aE) * v0 * sg * j,
                        2.0 * sg * j * v0 - a0 * a0, -aE, 1.0};
  double range3[2];
  if (!negative) {
    range3[0] = std::min(a0, aE);
    range3[1] = INF;
  } else {
    range3[0] = -INF;
    range3[1] = std::max(a0, aE);
  }
  double pr[3];
  const std::int32_t n = MathBasicRoots::solve3DegreePolyAnalytical(cc, range3, pr) & 0xFFFF;
  if (n <= 0) return VAJ_E_NO_PEAK;
  for (std::int32_t i = 0; i < n && i < 3; ++i) {
    const double aP = pr[i];
    double ta = 0.0, va = 0.0, sa = 0.0, tb = 0.0, vb = 0.0, sb = 0.0;
    r = calcPhaseByAcc(PHASE_JRK_CONST, sg * j, a0, v0, aP, ta, va, sa);
    if (ipoFailed(r)) return r;
    r = calcPhaseByAcc(PHASE_JRK_CONST, -sg * j, aP, va, aE, tb, vb, sb);
    if (ipoFailed(r)) return r;
    // A root of the cubic need not be a usable motion. Both ramps are recomputed from it, and the
    // first root that reproduces the way with no negative velocity is taken.
    if (std::fabs(sa + sb - s) <= 1e-5 && !isNeg(va) && !isNeg(vb)) {
      t[0] = ta;
      t[2] = (aP - aE) / (sg * j);
      vE = vb;
      return VAJ_OK;
    }
  }
  return VAJ_E_NO_PEAK;
}

// Counterpart of calc4PhJrkJrkAccJrkByEndCond for a given way: an opposite a0 is first brought to
// 0, then the three-phase search covers what is left of s and fills t from its second entry.
MotionResult MathVAJTrajectory::calc4PhJrkJrkAccJrkByWayAndAccEndCond(double v0, double a0, double aE, double s,
                                                                      double aMax, double jA, double jB, double& vE,
                                                                      double* t, bool negative) noexcept {
  if (t == nullptr || isNeg(vE) || !limitsOk(aMax, jA, jB) || isNeg(s)) return VAJ_E_PARAM;
  if (negative) std::swap(jA, jB);
  const double sg = negative ? -1.0 : 1.0;
  double s1 = 0.0, v1 = v0, a1 = a0;
  t[0] = 0.0;
  if (sg * a0 < 0.0) {
    const MotionResult r = calcPhaseByAcc(PHASE_JRK_CONST, sg * jB, a0, v0, 0.0, t[0], v1, s1);
    if (ipoFailed(r)) return r;
    a1 = 0.0;
  }
  if (s > s1) return calc3PhJrkAccJrkByWayAndAccEndCond(v1, a1, aE, s - s1, aMax, jA, vE, t + 1, negative);
  const double tt = (aE - a0) / (sg * jB);
  // The way ends before a0 is released. This can succeed only if aE lies between a0 and 0 and is
  // reached just at s; otherwise t[0] is reset and the way is reported as too short.
  const bool inFirst = negative ? (a0 > aE && aE >= 0.0) : (a0 < aE && aE <= 0.0);
  if (inFirst) {
    double sx, vx, ax;
    calcPhaseByTime(tt, sg * jB, v0, a0, sx, vx, ax);
    if (std::fabs(sx - s) <= ZERO_TOL) {
      t[0] = tt;
      vE = v0 + tt * (a0 + sg * jB * tt / 2.0);
      return VAJ_OK;
    }
  }
  t[0] = 0.0;
  return VAJ_E_WAY_SHORT;
}

}  // namespace motion::core::ipo
