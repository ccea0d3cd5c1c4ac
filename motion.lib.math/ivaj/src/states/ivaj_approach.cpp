// Decelerating approach onto the next local minimum of the limit velocity.

#include "motion/core/ipo/ivaj_approach.h"

#include <algorithm>
#include <cmath>

#include "motion/core/math/math_basic.h"
#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {

using M = MathVAJTrajectory;

// Plans how the velocity comes down to the next local minimum of the limit velocity. decApproach()
// first takes back a positive acceleration, then tries to cruise and brake with
// trySimpleBrakeRampToVelEnd(), and falls back on the closed solution of calcDecApproachRamp().
// The resulting times go into seven phase slots from which calcIntermediateRamp() builds the
// trajectory, and whatever reaches past the zone end is cut off. Zone limits and the data of the
// minimum come from IVAJCommon, which must therefore be set up for the current zone beforehand.
double cleanNegZero(double t) noexcept { return (t > -STD_IPO_EPS && t < 0.0) ? 0.0 : t; }

// A negative phase time runs the jerk backwards: the acceleration would
// jump at the start of the ramp and the velocity turn negative. This holds
// for the ramp that only takes the deceleration back as for a solved one.
MotionResult checkApproachTimes(double* T3) noexcept {
  // Times just below zero, within STD_IPO_EPS, are rounding and become 0; a time further below
  // refuses the whole ramp.
  for (int i = 0; i < 3; ++i) {
    T3[i] = cleanNegZero(T3[i]);
    if (T3[i] < 0.0) return IVAJ_E_DEC_APPROACH;
  }
  return IVAJ_OK;
}

}  // namespace

// Places a pair of velocity and acceleration relative to the zone's phase end conditions. The
// tests run in order and the first that fails decides, so PH_BOUND_INSIDE means that the
// acceleration limit, the upper curve and the lower curve were all met. Missing conditions count
// as above, a missing lower curve as below.
std::int32_t IVAJApproach::checkPhaseBoundaries(const IVAJCommon& common, double vel, double acc, double factor,
                                                LowerPhaseEndCondID id) noexcept {
  const PhaseEndCond* pec = common.getPhaseEndCond();
  if (pec == nullptr) return PH_BOUND_ABOVE;
  // An id outside the table falls back to the commanded entry, which keeps the index valid.
  const std::uint32_t idx = static_cast<std::uint32_t>(id) < pec->phaseEnds.size() ? id : LOWER_PH_END_ID_COMMANDED;
  if (pec->phaseEnds[idx].acc - STD_IPO_EPS > acc) return PH_BOUND_BELOW;
  double vUp = 0.0;
  if (!M::checkPhaseEndCondUpperBound(pec->upperIpoData, acc, vUp)) return PH_BOUND_ABOVE;
  // The factor widens the upper bound only for a nonzero acceleration. With factor 1.01 and a
  // bound of 2.0, a velocity of 2.01 passes while accelerating or braking but is above at
  // acceleration 0.
  if (acc == 0.0) {
    if (vel - STD_IPO_EPS > vUp) return PH_BOUND_ABOVE;
  } else if (factor * vUp < vel - STD_IPO_EPS) {
    return PH_BOUND_ABOVE;
  }
  const PhaseEndIpoData* lower = common.getLowerPhaseEndCond(id);
  double vLo = 0.0;
  if (lower == nullptr || !M::checkPhaseEndCondLowerBound(*lower, acc, vLo)) return PH_BOUND_BELOW;
  if (vel < vLo - STD_IPO_EPS) return PH_BOUND_BELOW;
  return PH_BOUND_INSIDE;
}

// Assumes a start without acceleration and fills T with cruise, jerk down, constant deceleration
// and jerk up. T may already be written when IVAJ_SIMPLE_BRAKE_NO_FIT is returned, so use it only
// with IVAJ_OK.
MotionResult IVAJApproach::trySimpleBrakeRampToVelEnd(const IVAJCommon& common, double velStart, double velEnd,
                                                      double wayToMin, double wayInZone, double dec, double jrk,
                                                      LowerPhaseEndCondID id, bool checkBounds, double* T) noexcept {
  const ZoneEffLimits* lim = common.getZoneLimits();
  if (velStart < STD_IPO_EPS || velStart < velEnd) return IVAJ_E_PARAM;
  if (lim == nullptr || T == nullptr) return IVAJ_E_POINTER;
  bool accelerating = false;
  const MotionResult r = M::calcPhaseTimesToTargetVelocity(velStart, 0.0, velEnd, lim->accMax, dec, lim->jrkAccMax,
                                                           jrk, T, accelerating);
  if (ipoFailed(r)) return r;
  double sA, vA, aA;
  M::calcPhaseByTime(T[1], -jrk, velStart, 0.0, sA, vA, aA);
  double sB = 0.0, vB = vA;
  if (T[2] > 0.0) {
    sB = vA * T[2] + aA * T[2] * T[2] / 2.0;
    vB = vA + aA * T[2];
  }
  double sC, vC, aC;
  M::calcPhaseByTime(T[3], jrk, vB, aA, sC, vC, aC);
  // The ramp itself has a fixed length and the cruise absorbs the rest. From velocity 2 to 0 with
  // deceleration 2, jerk 4 and 0.5 s per phase, the ramp takes 0.9167 + 0.5 + 0.0833 = 1.5; a way
  // of 3.5 leaves 2 for cruising, which is 1 s. A negative rest means the braking would come too
  // late.
  const double sCruise = wayToMin - (sA + sB + sC);
  if (sCruise < -STD_IPO_EPS) return IVAJ_SIMPLE_BRAKE_NO_FIT;
  T[0] = sCruise > 0.0 ? sCruise / velStart : 0.0;
  if (!checkBounds) return IVAJ_OK;
  // Finds velocity and acceleration at the zone end by locating the phase in which it falls. The
  // start values hold for a zone end behind the ramp, where velEnd has been reached.
  double v = velEnd, a = 0.0, t = 0.0;
  const double w = wayInZone;
  if (w <= sCruise + STD_IPO_EPS) {
    v = velStart;
    a = 0.0;
  } else if (w - sCruise <= sA + STD_IPO_EPS) {
    // The lower bound of 0 catches a zone end that lies within the tolerance before the start of
    // this phase.
    if (ipoFailed(M::calcJrkPhaseByWay(std::max(w - sCruise, 0.0), -jrk, 0.0, velStart, a, v, t))) {
      return IVAJ_SIMPLE_BRAKE_NO_FIT;
    }
  } else if (w - sCruise - sA <= sB + STD_IPO_EPS) {
    a = aA;
    if (ipoFailed(M::calcAccPhaseByWay(w - sCruise - sA, aA, vA, v, t))) return IVAJ_SIMPLE_BRAKE_NO_FIT;
  } else if (w - sCruise - sA - sB <= sC - STD_IPO_EPS) {
    if (ipoFailed(M::calcJrkPhaseByWay(w - sCruise - sA - sB, jrk, aA, vB, a, v, t))) return IVAJ_SIMPLE_BRAKE_NO_FIT;
  }
  // The zone is left in this state, so it has to respect the zone's phase end conditions, with one
  // percent of tolerance on the upper velocity bound.
  if (checkPhaseBoundaries(common, v, a, 1.01, id) != PH_BOUND_INSIDE) return IVAJ_SIMPLE_BRAKE_NO_FIT;
  return IVAJ_OK;
}

// Finds three phase times that lead from V and A to the minimum velocity in exactly the way W,
// without a cruise. jerkUp reports that the first phase lowers the deceleration instead of raising
// it; the caller must pass it on, because the times alone do not show the direction.
MotionResult IVAJApproach::calcDecApproachRamp(const IVAJCommon& common, double V, double A, double dec, double J,
                                               double W, double* T3, bool& jerkUp) noexcept {
  jerkUp = false;
  if (T3 == nullptr) return IVAJ_E_PARAM;
  // Negative times mark the result as unusable for the returns that leave before a solution is
  // found.
  T3[0] = T3[1] = T3[2] = -1.0;
  const std::uint32_t cmdTick = common.getTick(IVAJ_TICK_CMD);
  const std::uint32_t stateTick = common.getTick(IVAJ_TICK_STATE);
  if (V < STD_IPO_EPS) {
    MATH_TRACE_MSG("ERR_INVALID_PARAM: Velocity velStart=%e velocity lower STD_IPO_EPS, cmdTick = %u, stateTick = %u",
                   V, cmdTick, stateTick);
    return IVAJ_E_PARAM;
  }
  const ZoneEffLimits* lim = common.getZoneLimits();
  const AdditionalZoneData* add = common.getNxtLocVelMin();
  // Missing zone data is refused as by the other approach operations, not
  // read as a minimum of velocity 0.
  if (lim == nullptr || add == nullptr) return IVAJ_E_POINTER;
  // A jerk of zero divides every coefficient, one that is no finite number
  // turns them into NaN: either raises a flag in the cycle. A negative jerk
  // is left to the steps below, which refuse the times it gives.
  if (!std::isfinite(J) || J == 0.0) return IVAJ_E_PARAM;
  const double Ve = add->locVelMin > STD_IPO_EPS ? add->locVelMin : 0.0;
  double R = W, t1 = 0.0, t2 = 0.0;
  bool decelerating = false;
  if (A < -STD_IPO_EPS) {
    double T[4] = {0.0, 0.0, 0.0, 0.0};
    bool up = false;
    // Already braking: if the direct ramp to the minimum happens to use up W within 1e-12, it is
    // taken as it stands and nothing needs solving.
    const MotionResult r = M::calcPhaseTimesToTargetVelocity(V, A, Ve, lim->accMax, dec, J, J, T, up);
    if (!ipoFailed(r)) {
      bool fit;
      if (up || T[0] != 0.0) {
        fit = std::fabs(W) < 1e-12;
      } else {
        // The way of the three phases, from their end state back.
        double s3, v3, a3;
        M::calcPhaseByTime(T[3], J, Ve, 0.0, s3, v3, a3);
        const double s2 = v3 * T[2] + a3 * T[2] * T[2] / 2.0;
        double s1, v1, a1;
        M::calcPhaseByTime(T[1], -J, v3 + a3 * T[2], a3, s1, v1, a1);
        fit = std::fabs(W - (s3 + s2 + s1)) < 1e-12;
      }
      if (fit) {
        T3[0] = T[1];
        T3[1] = T[2];
        T3[2] = T[3];
        return IVAJ_OK;
      }
    }
    t1 = -A / J;
    t2 = -V / A - t1 / 2.0;
    double s1, v1, a1;
    M::calcPhaseByTime(t1, J, Ve, 0.0, s1, v1, a1);
    const double s2 = v1 * t2 + a1 * t2 * t2 / 2.0;
    R = W - (s1 + s2);
    decelerating = true;
  }
  // Holding the present deceleration and then taking it back fits the way, so the first phase
  // drops out.
  if (std::fabs(R) <= STD_IPO_EPS) {
    T3[0] = 0.0;
    T3[1] = t2;
    T3[2] = t1;
    return checkApproachTimes(T3);
  }
  const double dV = V - Ve;
  // R tells whether the present deceleration is more than needed. With A -2, J 4, V 2 and a
  // minimum of 0, holding it takes a way of about 1.0208: for W 1.2 the deceleration is lowered
  // first, for W 0.9 it is raised.
  const bool firstCase = R >= 0.0 && decelerating;
  double t = 0.0;
  if (!solveApproachQuadratic(firstCase, A, J, dV, Ve, W, t)) {
    if (firstCase) {
      MATH_TRACE_MSG("Error no rootNmb from solve2DegreePolyAnalytical(), ERR_NO_QUAD_ROOT_SOLUTION: cmdTick = %u, "
                     "stateTick = %u",
                     cmdTick, stateTick);
    } else {
      MATH_TRACE_MSG("ERR_NO_QUAD_ROOT_SOLUTION: no rootNmb from solve2DegreePolyAnalytical(), cmdTick = %u, "
                     "stateTick = %u",
                     cmdTick, stateTick);
    }
    return IVAJ_E_NO_QUAD_ROOT;
  }
  // The phase times below divide by t, so a last phase of practically no length is refused here.
  if (t < STD_IPO_EPS) {
    if (firstCase) {
      MATH_TRACE_MSG("Error rootNmb lower STD_IPO_EPS from solve2DegreePolyAnalytical(), ERR_MATH_ERR: cmdTick = %u, "
                     "stateTick = %u",
                     cmdTick, stateTick);
    } else {
      MATH_TRACE_MSG("ERR_MATH_ERR: rootNmb lower STD_IPO_EPS from solve2DegreePolyAnalytical(), cmdTick = %u, "
                     "stateTick = %u",
                     cmdTick, stateTick);
    }
    return IVAJ_E_STEP;
  }
  const double J2 = J * J;
  if (firstCase) {
    jerkUp = true;
    // The deceleration goes from -A to J * t, is held, and returns to 0 within t. For A -2, J 4,
    // dV 2 and t 0.25 the times are 0.25, 1.5 and 0.25, and the velocity drops by 0.375 + 1.5 +
    // 0.125 = 2.
    T3[0] = -A / J - t;
    T3[1] = (2.0 * J * dV - A * A) / (2.0 * J2 * t);
    T3[2] = t;
  } else {
    // A is zero or negative here, so braking already under way shortens the first phase. For A 0,
    // J 4, dV 2 and t 0.5 the three times are 0.5 each.
    T3[0] = t + A / J;
    T3[1] = (2.0 * J * dV + A * A) / (2.0 * J2 * t) - t;
    T3[2] = t;
  }
  return checkApproachTimes(T3);
}

// Writes the seven phases of the approach to out. Slot 2 of the times takes back a positive
// acceleration, slot 3 cruises, and slots 4 to 6 brake; slots 0 and 1 stay 0.
MotionResult IVAJApproach::decApproach(IVAJCommon& common, double vel, double acc, double way, double dec, double jrk,
                                       LowerPhaseEndCondID id, TrajectoryData* out) noexcept {
  const ZoneEffLimits* lim = common.getZoneLimits();
  const AdditionalZoneData* add = common.getNxtLocVelMin();
  if (vel < STD_IPO_EPS) return IVAJ_E_PARAM;
  if (lim == nullptr || add == nullptr || out == nullptr) return IVAJ_E_POINTER;
  double t0 = 0.0, offset = 0.0, vR = vel, aR = acc;
  bool trySimple = true;
  if (std::fabs(acc) < STD_IPO_EPS) {
    acc = 0.0;
    aR = 0.0;
  } else if (acc > 0.0) {
    // The approach starts once the acceleration is gone. For acc 1, jrkAccMax 4 and vel 2 this
    // takes 0.25 s, raises the velocity to 2.125 and uses about 0.5208 of way, which is missing
    // from the braking distance.
    t0 = acc / lim->jrkAccMax;
    M::calcPhaseByTime(t0, -lim->jrkAccMax, vel, acc, offset, vR, aR);
  } else {
    // The simple ramp presumes acceleration 0 at its start, so a movement that is already braking
    // goes directly to the closed solution.
    trySimple = false;
  }
  const double remaining = lim->wayEnd - (way + offset);
  // The acceleration cannot be taken back before the zone ends, so no approach is possible from
  // here.
  if (remaining < 0.0) return IVAJ_E_GENERAL;
  // The distance to the minimum counts from the zone end: with 1 left in the zone and 2.5 beyond
  // it, the approach has 3.5 to brake.
  const double wayToMin = remaining + add->wayToLocVelMin;
  const double velEnd = add->locVelMin > STD_IPO_EPS ? add->locVelMin : 0.0;
  // If the limits change before the minimum is reached, the state at the zone end must satisfy
  // this zone's conditions as well.
  const bool checkBounds = add->wayTillLimChange <= add->wayToLocVelMin - STD_IPO_EPS;
  double times[7] = {0.0, 0.0, t0, 0.0, 0.0, 0.0, 0.0};
  bool jerkUp = false;
  bool simpleFits = false;
  if (trySimple) {
    double T[4] = {0.0, 0.0, 0.0, 0.0};
    if (trySimpleBrakeRampToVelEnd(common, vR, velEnd, wayToMin, remaining, dec, jrk, id, checkBounds, T) ==
        IVAJ_OK) {
      for (int i = 0; i < 4; ++i) times[3 + i] = T[i];
      simpleFits = true;
    }
  }
  if (!simpleFits) {
    double T3[3];
    if (ipoFailed(calcDecApproachRamp(common, vR, aR, dec, jrk, wayToMin, T3, jerkUp))) return IVAJ_E_DEC_APPROACH;
    // The cruise slot stays 0 on this path, so the first jerk phase follows at once.
    times[4] = T3[0];
    times[5] = T3[1];
    times[6] = T3[2];
  }
  MotionResult r = common.calcIntermediateRamp(jerkUp, way, vel, acc, times, out, dec, jrk);
  if (ipoFailed(r)) return r;
  // The minimum may lie in a later zone, while the trajectory may only describe the current one.
  if (out[6].wayEnd > lim->wayEnd + STD_IPO_EPS) {
    r = common.cutOffTrajectory(out, 7, lim->wayEnd);
    if (ipoFailed(r)) {
      MATH_TRACE_MSG("Error 0x%x from cutOffTrajectory(): cmdTick = %u, stateTick = %u", r,
                     common.getTick(IVAJ_TICK_CMD), common.getTick(IVAJ_TICK_STATE));
      return IVAJ_E_STEP;
    }
  }
  if (checkBounds && out[4].accEnd < -STD_IPO_EPS - lim->decMax) {
    // The approach would brake harder than the zone allows: ramp the
    // deceleration to the zone's limit and hold it to the zone end.
    const double t4 = (lim->decMax + aR) / lim->jrkDecMax;
    // Yields the velocity at which the limited deceleration is reached and the way needed for it.
    // The constant phase then fills the rest of the zone, with the cruise way still read from the
    // first trajectory in out before that is rebuilt.
    double sD, vD, aD;
    M::calcPhaseByTime(t4, -lim->jrkDecMax, vR, aR, sD, vD, aD);
    double vE5 = 0.0, t5 = 0.0;
    const double w5 = lim->wayEnd - (way + offset + out[3].dWay) - sD;
    (void)M::calcAccPhaseByWay(w5, aD, vD, vE5, t5);
    times[4] = t4;
    times[5] = t5;
    // The zone ends while still braking, so there is no phase that takes the deceleration back.
    times[6] = 0.0;
    // With the zone's own jerk: t4 and t5 hold only for the phase of
    // -jrkDecMax, not for the braking jerk.
    r = common.calcIntermediateRamp(false, way, vel, acc, times, out);
    if (ipoFailed(r)) return r;
  }
  return IVAJ_OK;
}

// This member and the three below pass the object itself as the source of zone data, so states can
// call the approach through the common data they already hold.
std::int32_t IVAJCommon::checkPhaseBoundaries(double vel, double acc, double factor,
                                              LowerPhaseEndCondID id) const noexcept {
  return IVAJApproach::checkPhaseBoundaries(*this, vel, acc, factor, id);
}

MotionResult IVAJCommon::decApproach(double vel, double acc, double way, double dec, double jrk,
                                     LowerPhaseEndCondID id, TrajectoryData* out) noexcept {
  return IVAJApproach::decApproach(*this, vel, acc, way, dec, jrk, id, out);
}

MotionResult IVAJCommon::trySimpleBrakeRampToVelEnd(double velStart, double velEnd, double wayToMin, double wayInZone,
                                                    double dec, double jrk, LowerPhaseEndCondID id, bool checkBounds,
                                                    double* T) const noexcept {
  return IVAJApproach::trySimpleBrakeRampToVelEnd(*this, velStart, velEnd, wayToMin, wayInZone, dec, jrk, id,
                                                  checkBounds, T);
}

MotionResult IVAJCommon::calcDecApproachRamp(double vel, double acc, double dec, double jrk, double wayToMin,
                                             double* T3, bool& jerkUp) const noexcept {
  return IVAJApproach::calcDecApproachRamp(*this, vel, acc, dec, jrk, wayToMin, T3, jerkUp);
}

}  // namespace motion::core::ipo
