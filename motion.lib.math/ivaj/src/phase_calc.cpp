// Four-phase passage of one zone, forward and backward.

#include "motion/core/ipo/phase_calc.h"

#include <cmath>
#include <limits>

#include "motion/core/math/math_basic.h"
#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {

using M = MathVAJTrajectory;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double DBL_MIN_NORM = 2.2250738585072014e-308;

}  // namespace

// Keeps the pointer and copies nothing, so the limits must outlive the use of this object. A null
// pointer is accepted here; the calc methods that check m_limits then return IVAJ_E_POINTER. Old
// phase times are dropped, so a walk after init yields no phase until one of them has run.
void PhaseCalc::init(const ZoneEffLimits* limits) noexcept {
  m_phase1Kind = PHASE_JRK_CONST;
  clearT();
  m_velStart = 0.0;
  m_accStart = 0.0;
  m_limits = limits;
}

// Runs a positive acceleration down to zero with -jrkAccMax, so velOut is the peak velocity. With
// vel 1, acc 2 and jerk 4, T1 is 0.5, velOut is 1.5 and way is about 0.667. With acc at or below
// zero there is nothing to run down and slot 0 stays empty. Slots 1 to 3 are not touched.
void PhaseCalc::calcMaxVel(double vel, double acc, double& way, double& velOut) noexcept {
  m_velStart = vel;
  m_accStart = acc;
  if (acc > 0.0 && m_limits != nullptr && m_limits->jrkAccMax > 0.0) {
    const double j = m_limits->jrkAccMax;
    const double T1 = acc / j;
    m_T[0] = T1;
    way = T1 * (vel + T1 * (acc / 2.0 - j * T1 / 6.0));
    velOut = vel + T1 * (acc - j * T1 / 2.0);
    m_phase1Kind = PHASE_JRK_CONST;
  } else {
    m_T[0] = 0.0;
    way = 0.0;
    velOut = vel;
  }
}

// Solves all four slots at once for an end with zero velocity and zero acceleration and reports
// the way this takes. It does not compare that way with the zone; the callers do. On failure
// m_velStart and m_accStart keep their former values.
MotionResult PhaseCalc::calcWayToFullStop(double vel, double acc, double& way, bool trace) noexcept {
  if (m_limits == nullptr) return IVAJ_E_POINTER;
  const ZoneEffLimits& l = *m_limits;
  const MotionResult r =
      M::calc4PhJrkJrkAccJrkByEndCond(vel, acc, 0.0, 0.0, l.decMax, l.jrkAccMax, l.jrkDecMax, way, m_T, true, NaN);
  if (ipoFailed(r)) {
    if (trace) {
      MATH_TRACE_ERR(
          "MathVAJTrajectory. errorCode: 0x%x, velStart: %.9e, accStart: %.9e, decMax: %.9e, jrkAccMax: %.9e, "
          "jrkDecMax: %.9e, currentZoneWayStart: %.9e",
          r, vel, acc, l.decMax, l.jrkAccMax, l.jrkDecMax, l.wayStart);
    }
    return r;
  }
  if (m_T[0] > 0.0) m_phase1Kind = PHASE_JRK_CONST;
  m_velStart = vel;
  m_accStart = acc;
  return IVAJ_OK;
}

// Covers the whole dWay with one phase and files its duration in the slot that nextPhase will read
// as that kind of phase. Only the duration is kept: nextPhase takes the jerk from the limits and
// not from constant.
MotionResult PhaseCalc::calcOnePhaseZone(double vel, double acc, GeneralPhaseType kind, double constant,
                                         double& velEnd, double& accEnd, bool trace) noexcept {
  if (m_limits == nullptr) return IVAJ_E_POINTER;
  clearT();
  m_velStart = vel;
  m_accStart = acc;
  double dur = 0.0;
  const MotionResult r = M::calcPhaseByWay(kind, m_limits->dWay, constant, acc, vel, accEnd, velEnd, dur);
  if (ipoFailed(r)) {
    if (trace) {
      MATH_TRACE_ERR(
          "MathVAJTrajectory. errorCode: 0x%x, velStart: %.9e, accStart: %.9e, constType: 0x%x, constParam: %.9e, "
          "currentZoneWayStart: %.9e",
          r, vel, acc, static_cast<unsigned>(kind), constant, m_limits->wayStart);
    }
    return r;
  }
  // The slot fixes the sign of the jerk later on: slot 0 uses -jrkAccMax or cruises, slot 1 uses
  // -jrkDecMax, slot 2 holds the acceleration and slot 3 uses +jrkDecMax. So a jerk phase starting
  // at acc -1 goes to slot 1 with constant -2, and to slot 3 with constant 2.
  if (kind == PHASE_VEL_CONST) {
    m_phase1Kind = PHASE_VEL_CONST;
    m_T[0] = dur;
  } else if (acc > 0.0) {
    // Slot 0 stands for running a positive acceleration down to zero at most. An end below zero
    // would belong partly to slot 1, which a single phase can't express.
    if (accEnd < 0.0) {
      MATH_TRACE_ERR(
          "InvalidParam. errorCode: 0x%x, velStart: %.9e, accStart: %.9e, constType: 0x%x, constParam: %.9e, "
          "currentZoneWayStart: %.9e",
          IVAJ_E_PARAM, vel, acc, static_cast<unsigned>(kind), constant, m_limits->wayStart);
      return IVAJ_E_PARAM;
    }
    m_phase1Kind = PHASE_JRK_CONST;
    m_T[0] = dur;
  } else if (kind == PHASE_ACC_CONST) {
    m_T[2] = dur;
  } else if (kind == PHASE_JRK_CONST && constant < 0.0) {
    m_T[1] = dur;
  } else {
    m_T[3] = dur;
  }
  return IVAJ_OK;
}

// accEnd is read as the wanted end acceleration and then overwritten with the one reached. The
// passage is built as slot 0 down to zero acceleration, then slots 1 to 3 over the way that is
// left, with fallbacks chosen by the solver's error code.
MotionResult PhaseCalc::calc4PhasesForward(double vel, double acc, double& velEnd, double& accEnd,
                                           bool fullStopCheck) noexcept {
  if (m_limits == nullptr) return IVAJ_E_POINTER;
  const ZoneEffLimits& l = *m_limits;
  m_velStart = vel;
  m_accStart = acc;
  if (fullStopCheck) {
    double way = 0.0;
    // A stop that fits the zone ends the work here, and the times from calcWayToFullStop stay in
    // m_T as the result. If it does not fit, clearT below discards them.
    if (!ipoFailed(calcWayToFullStop(vel, acc, way, true)) && way <= l.dWay) {
      velEnd = 0.0;
      accEnd = 0.0;
      return IVAJ_OK;
    }
  }
  clearT();
  m_phase1Kind = PHASE_JRK_CONST;
  // A wanted end acceleration counts only strictly between -decMax and zero. With decMax 5, -2 is
  // taken as it is, while 0 and -7 both become -5.
  const double target = (accEnd > -l.decMax && accEnd < 0.0) ? accEnd : -l.decMax;
  double way1 = 0.0, v1 = vel;
  calcMaxVel(vel, acc, way1, v1);
  // Running down the acceleration already uses up the zone, so one shortened jerk phase is the
  // whole passage. The solve replaces the m_T[0] that calcMaxVel left, which was the time for
  // reaching zero.
  if (way1 >= l.dWay) {
    const MotionResult r = M::calcJrkPhaseByWay(l.dWay, -l.jrkAccMax, acc, vel, accEnd, velEnd, m_T[0]);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("MathVAJTrajectory. errorCode: 0x%x, velStart: %.9e, accStart: %.9e, currentZoneWayStart: %.9e",
                     r, vel, acc, l.wayStart);
    }
    return r;
  }
  // Once slot 0 has run, the acceleration is exactly zero. Otherwise the start acceleration, zero
  // or negative, carries over into slot 1.
  const double a1 = (way1 > 0.0 && way1 < l.dWay) ? 0.0 : acc;
  double rem = l.dWay - way1;
  // The solver gets m_T + 1 so that its three times land in slots 1 to 3, behind the time already
  // set in slot 0.
  MotionResult r =
      M::calc3PhJrkAccJrkByWayAndAccEndCond(v1, a1, target, rem, l.decMax, l.jrkDecMax, velEnd, m_T + 1, true);
  if (!ipoFailed(r)) {
    keepPeakWithinLimit(v1, a1, target, rem, velEnd);
    accEnd = target;
    return IVAJ_OK;
  }
  if (r == VAJ_E_REVERSE) return r;
  // Here the passage is solved again from the zone start with the full dWay, not with rem, because
  // the recalculation also clears slot 0 and builds it anew.
  if (r == VAJ_E_NO_PEAK) return recalcAllPhasesByWay(vel, acc, l.dWay, velEnd, accEnd);
  const MotionResult r3 = r;
  // The fallbacks below solve two phases only, so slot 3 must not keep a time from the failed
  // three-phase solve.
  m_T[1] = m_T[2] = m_T[3] = 0.0;
  // The way is too short to raise the acceleration from acc to the target. A positive acc does not
  // come here, since the target lies below zero.
  if (r3 == VAJ_E_WAY_SHORT && target > acc) {
    accEnd = target;
    r = M::calc2PhJrkAccByWay(v1, a1, rem, std::fabs(target), l.jrkDecMax, velEnd, accEnd, m_T + 1, false);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR(
          "MathVAJTrajectory. errorCode: 0x%x, velStart: %.9e, accStart: %.9e, dWay: %.9e, accMax: %.9e, "
          "currentZoneWayStart: %.9e",
          r, v1, a1, rem, std::fabs(target), l.wayStart);
      return r;
    }
    // The jerk here is upward, and nextPhase applies +jrkDecMax in slot 3 while slot 1 would give
    // it the opposite sign.
    m_T[3] = m_T[1];
    m_T[1] = 0.0;
    // With a start at -4 and a target of -1, an end at -2 means the zone ran out first. The times
    // and end values are set all the same, and the code tells the caller that the target was
    // missed.
    return accEnd < target ? PHC_E_FWD_ABOVE_TARGET : IVAJ_OK;
  }
  // For the remaining errors the target is given up: the passage jerks towards -decMax and holds
  // it, and accEnd becomes whatever the way allows. A reversal is handed back without a trace.
  accEnd = -l.decMax;
  r = M::calc2PhJrkAccByWay(v1, a1, rem, l.decMax, l.jrkDecMax, velEnd, accEnd, m_T + 1, true);
  if (ipoFailed(r) && r != VAJ_E_REVERSE) {
    MATH_TRACE_ERR(
        "MathVAJTrajectory. errorCode: 0x%x, velStart: %.9e, accStart: %.9e, dWay: %.9e, currentZoneWayStart: %.9e",
        r, v1, a1, rem, l.wayStart);
  }
  return r;
}

// Without a hold at the limit two peaks of deceleration may fit the way,
// and the profile takes the first it finds, which may lie beyond the limit.
// There the peak within the limit that covers the same way is taken, found
// by halving between the shallowest peak the end allows and the limit.
void PhaseCalc::keepPeakWithinLimit(double v1, double a1, double target, double way, double& velEnd) noexcept {
  const ZoneEffLimits& l = *m_limits;
  const double j = l.jrkDecMax;
  // Acts only where the solved profile has no hold and its peak passes the limit by more than
  // rounding. With a1 0, jerk 10 and decMax 5, a time of 0.6 gives a peak of -6 and goes on, while
  // 0.5 gives -5 and returns. The negated comparisons also make a NaN return, leaving the solver's
  // result in place.
  if (!(j > 0.0) || m_T[2] > 0.0 || !(a1 - j * m_T[1] < -l.decMax * (1.0 + 1e-9))) return;
  // Way and end velocity of the two jerk phases through the peak -p.
  const auto passage = [&](double p, double& vEnd) {
    // The acceleration goes from a1 down to -p and back up to target. With a1 0, p 4, target -1
    // and jerk 10 that takes 0.4 and 0.3. The smaller of the two velocities is reported, so a
    // reversal at either point shows up as a negative value.
    double s1 = 0.0, va = 0.0, aa = 0.0, s2 = 0.0, vb = 0.0, ab = 0.0;
    M::calcPhaseByTime((a1 + p) / j, -j, v1, a1, s1, va, aa);
    M::calcPhaseByTime((p + target) / j, j, va, -p, s2, vb, ab);
    vEnd = std::min(va, vb);
    return s1 + s2;
  };
  // At this lower bound neither duration is negative. With a1 -1 and target -2 it is 2, where the
  // second phase has zero length.
  double lo = std::max(-a1, -target), hi = l.decMax, vLo = 0.0, vHi = 0.0;
  // Halving needs the wanted way to lie between the ways of both bounds; otherwise the solver's
  // result is kept.
  if (!(lo < hi) || !(passage(lo, vLo) <= way) || !(passage(hi, vHi) >= way) || vHi < 0.0) return;
  // Each step keeps the invariant that lo covers no more than the way and hi no less. The count
  // caps the loop whatever the width does.
  for (int i = 0; i < 100 && hi - lo > 1e-15 * hi; ++i) {
    const double mid = (lo + hi) / 2.0;
    double v = 0.0;
    if (passage(mid, v) < way) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  double vEnd = 0.0;
  const double p = (lo + hi) / 2.0;
  // Nothing has been written up to here, so a peak that misses the way or would reverse leaves m_T
  // and velEnd as the solver set them.
  if (!(std::fabs(passage(p, vEnd) - way) <= 1e-9 * (1.0 + way)) || vEnd < 0.0) return;
  m_T[1] = (a1 + p) / j;
  m_T[2] = 0.0;
  m_T[3] = (p + target) / j;
  double s = 0.0, v = 0.0, a = 0.0;
  // velEnd is worked out by replaying both phases, because passage returns only the smaller of the
  // two velocities.
  M::calcPhaseByTime(m_T[1], -j, v1, a1, s, v, a);
  M::calcPhaseByTime(m_T[3], j, v, -p, s, velEnd, a);
}

// Plans a full stop from the zone start, then cuts that profile where the way runs out. m_limits
// is used unchecked, so the caller must have tested it, as calc4PhasesForward does.
MotionResult PhaseCalc::recalcAllPhasesByWay(double vel, double acc, double way, double& velEnd,
                                             double& accEnd) noexcept {
  const ZoneEffLimits& l = *m_limits;
  clearT();
  double stopWay = 0.0;
  MotionResult r = calcWayToFullStop(vel, acc, stopWay, true);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR(
        "calcWayToFullStop: errorCode: 0x%x, velStart: %.9e, accStart: %.9e, dWayRemain: %.9e, "
        "currentZoneWayStart: %.9e",
        r, vel, acc, way, l.wayStart);
    return r;
  }
  // Must stay in the slot order and with the signs that nextPhase uses, or the cut falls at a
  // different place from the phases put out.
  const double jerks[4] = {-l.jrkAccMax, -l.jrkDecMax, 0.0, l.jrkDecMax};
  double v = vel, a = acc, rest = way;
  int idx = -1;
  for (int i = 0; i < 4; ++i) {
    double s, vn, an;
    M::calcPhaseByTime(m_T[i], jerks[i], v, a, s, vn, an);
    // If the slots cover 1, 2 and 3 and the way is 2.5, slot 0 leaves 1.5, which slot 1 can cover,
    // so idx is 1. Velocity and acceleration then still hold the start of that slot.
    if (rest <= s) {
      idx = i;
      break;
    }
    rest -= s;
    v = vn;
    a = an;
  }
  if (idx < 0) {
    // The stop lies inside the way: the passage ends at standstill.
    velEnd = 0.0;
    accEnd = 0.0;
    return IVAJ_OK;
  }
  // The phases behind the cut lie outside the zone. The cut phase gets a new, shorter time, and
  // velEnd and accEnd are its values there.
  for (int k = idx + 1; k < 4; ++k) m_T[k] = 0.0;
  r = M::calcPhaseByWay(rest, jerks[idx], v, a, m_T[idx], velEnd, accEnd);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR(
        "MathVAJTrajectory. errorCode: 0x%x, velStart: %.9e, accStart: %.9e, dWay: %.9e, jrk: %.9e, "
        "currentZoneWayStart: %.9e",
        r, v, a, rest, jerks[idx], l.wayStart);
    return r;
  }
  return IVAJ_OK;
}

// Most solves run from the zone end back to its start: velocities stay as they are and
// accelerations change sign, so an end acceleration of -2 enters as 2. start is both request and
// result. Slot 0 is used only for a cruise.
MotionResult PhaseCalc::calc4PhasesBackward(const VATuple& end, VATuple& start, bool withVelConst, bool decreaseAcc,
                                            double switchPoint) noexcept {
  if (m_limits == nullptr) return IVAJ_E_POINTER;
  const ZoneEffLimits& l = *m_limits;
  // Only passages that do not speed up are accepted: neither acceleration may be positive and the
  // end may not be faster than the start, apart from small tolerances. start.vel must therefore be
  // set before the call, even where the solve replaces it.
  if (end.vel - l.velMax > 1e-9 || start.vel - l.velMax > 1e-9 || start.acc > 1e-7 || end.acc > 1e-7 ||
      end.vel - start.vel > 1e-9) {
    MATH_TRACE_ERR("InvalidParam. velStart: %.9e, accStart: %.9e, velEnd: %.9e, accEnd: %.9e,currentZoneWayStart: %.9e",
                   start.vel, start.acc, end.vel, end.acc, l.wayStart);
    return IVAJ_E_PARAM;
  }
  clearT();
  m_phase1Kind = PHASE_JRK_CONST;
  MotionResult r;
  // A positive switch point takes precedence over decreaseAcc and withVelConst. A cruise is tried
  // only if the start acceleration is practically zero.
  if (switchPoint > 0.0) {
    r = calcBackwardBySwitchPoint(switchPoint, end, start);
  } else if (decreaseAcc) {
    r = calcBackwardDecreaseAcc(end, start, withVelConst);
  } else if (!withVelConst || start.acc < -1e-7) {
    r = calcBackwardNormalCase(end, start);
  } else {
    start.acc = 0.0;
    r = calcBackwardWithVelConstPhase(end, start.vel);
    if (r == PHC_E_WAY_TOO_LONG) {
      double aE = 0.0, vE = 0.0, t = 0.0;
      const MotionResult rj = M::calcJrkPhaseByWay(l.dWay, -l.jrkDecMax, -end.acc, end.vel, aE, vE, t);
      if (!ipoFailed(rj) && math::cmp(vE, l.velMax, math::CMP_EQUAL, 1e-10)) {
        clearT();
        r = IVAJ_OK;
        start.vel = vE;
        start.acc = -aE;
        m_T[1] = t;
      }
    }
  }
  // This runs after a failed solve too, so the stored start follows whatever start holds at that
  // point.
  m_velStart = start.vel;
  m_accStart = start.acc;
  return r;
}

MotionResult PhaseCalc::calcBackwardNormalCase(const VATuple& end, VATuple& start) noexcept {
  const ZoneEffLimits& l = *m_limits;
  double t[3] = {0.0, 0.0, 0.0};
  double vS = 0.0;
  MotionResult r = M::calc3PhJrkAccJrkByWayAndAccEndCond(end.vel, -end.acc, -start.acc, l.dWay, l.decMax,
                                                         l.jrkDecMax, vS, t, false);
  // The wanted start acceleration can't be reached within the zone. The retry drops that
  // condition, uses one jerk phase and a hold, and reports the acceleration that results.
  if (r == VAJ_E_WAY_SHORT) {
    double aS = -start.acc;
    t[0] = t[1] = t[2] = 0.0;
    r = M::calc2PhJrkAccByWay(end.vel, -end.acc, l.dWay, l.decMax, l.jrkDecMax, vS, aS, t, false);
    if (!ipoFailed(r)) start.acc = -aS;
  }
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("MathVAJTrajectory. errorCode: 0x%x, velEnd: %.9e, accEnd: %.9e, accStart: %.9e, "
                   "currentZoneWayStart: %.9e",
                   r, end.vel, end.acc, start.acc, l.wayStart);
    return r;
  }
  start.vel = vS;
  // The solver counts from the zone end, so its first time belongs to the last slot in driving
  // direction.
  m_T[3] = t[0];
  m_T[2] = t[1];
  m_T[1] = t[2];
  return IVAJ_OK;
}

// First tries to brake from startVel as late as possible and fills the way before that with a
// cruise. If the braking does not fit, it solves backward from the end with zero start
// acceleration, and startVel is replaced by the velocity found.
MotionResult PhaseCalc::calcBackwardWithVelConstPhase(const VATuple& end, double& startVel) noexcept {
  const ZoneEffLimits& l = *m_limits;
  double way = 0.0;
  double t3[3] = {0.0, 0.0, 0.0};
  // An end a rounding above the cruise velocity (accepted by the caller
  // within 1e-9) is reached by the cruise itself.
  const double vEnd = end.vel > startVel && end.vel - startVel <= 1e-9 ? startVel : end.vel;
  // This solve runs in driving direction, so end.acc keeps its sign and the times go into slots 1
  // to 3 in order, unlike the backward solve below.
  MotionResult r =
      M::calc3PhJrkAccJrkByEndCond(startVel, 0.0, vEnd, end.acc, l.decMax, l.jrkDecMax, way, t3, true, NaN);
  // A cruise needs a positive velocity to fill the rest of the zone.
  if (!ipoFailed(r) && way <= l.dWay && (startVel > STD_IPO_EPS || l.dWay - way <= 1e-12)) {
    m_T[1] = t3[0];
    m_T[2] = t3[1];
    m_T[3] = t3[2];
    m_phase1Kind = PHASE_VEL_CONST;
    // With dWay 10, a braking way of 4 and startVel 2, the cruise lasts 3. At practically zero
    // velocity the division is avoided, which the condition above allows only if no way is left to
    // fill.
    m_T[0] = startVel > STD_IPO_EPS ? (l.dWay - way) / startVel : 0.0;
    return IVAJ_OK;
  }
  double t[3] = {0.0, 0.0, 0.0};
  double vS = 0.0;
  r = M::calc3PhJrkAccJrkByWayAndAccEndCond(end.vel, -end.acc, 0.0, l.dWay, l.decMax, l.jrkDecMax, vS, t, false);
  if (ipoFailed(r)) {
    if (r != VAJ_E_WAY_SHORT) {
      MATH_TRACE_ERR("MathVAJTrajectory. errorCode: 0x%x, velEnd: %.9e, accEnd: %.9e, currentZoneWayStart: %.9e", r,
                     end.vel, end.acc, l.wayStart);
    }
    return r;
  }
  startVel = vS;
  m_T[3] = t[0];
  m_T[2] = t[1];
  m_T[1] = t[2];
  return IVAJ_OK;
}

// Uses a single jerk phase in slot 1, without a hold, and puts a cruise before it where that phase
// ends at zero acceleration short of the zone start.
MotionResult PhaseCalc::calcBackwardDecreaseAcc(const VATuple& end, VATuple& start, bool withVelConst) noexcept {
  const ZoneEffLimits& l = *m_limits;
  // Goes back from the end until the deceleration is zero. start is overwritten before the way is
  // tested, so it is changed even when the passage is refused.
  auto toAccZero = [&](bool mapShort) -> MotionResult {
    start.acc = 0.0;
    double vS = 0.0, way = 0.0;
    const MotionResult r = M::calcPhaseByAcc(PHASE_JRK_CONST, -l.jrkDecMax, -end.acc, end.vel, 0.0, m_T[1], vS, way);
    if (ipoFailed(r)) return r;
    start.vel = vS;
    // With the cruise allowed the way may end on the zone end; after a
    // failed jerk phase over the whole zone it must end short of it.
    if (mapShort ? way - l.dWay > 1e-12 : !(way < l.dWay)) return mapShort ? PHC_E_WAY_TOO_LONG : VAJ_E_NO_ROOT;
    if (way < l.dWay && vS > STD_IPO_EPS) {
      m_phase1Kind = PHASE_VEL_CONST;
      m_T[0] = (l.dWay - way) / vS;
    }
    return IVAJ_OK;
  };
  MotionResult r;
  if (withVelConst && std::fabs(start.acc) <= 1e-10) {
    r = toAccZero(true);
    if (r == PHC_E_WAY_TOO_LONG) return r;
  } else {
    double aS = 0.0, vS = 0.0;
    // One jerk phase over the whole zone decides both start values. If it has no root, the
    // acceleration may reach zero earlier, which toAccZero then tests.
    r = M::calcJrkPhaseByWay(l.dWay, -l.jrkDecMax, -end.acc, end.vel, aS, vS, m_T[1]);
    if (r == VAJ_E_NO_ROOT) {
      r = toAccZero(false);
      if (r == VAJ_E_NO_ROOT) return r;
    } else if (!ipoFailed(r)) {
      start.acc = -aS;
      start.vel = vS;
    }
  }
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("MathVAJTrajectory. errorCode: 0x%x, velEnd: %.9e, accEnd: %.9e, accStart: %.9e, "
                   "currentZoneWayStart: %.9e",
                   r, end.vel, end.acc, start.acc, l.wayStart);
  }
  return r;
}

// Splits the zone at a path position. For a zone from 0 to 10 and a switch point at 7, the last 3
// take the hold and the closing jerk phase (slots 2 and 3), and the first 7 are one jerk phase in
// slot 1. The second solve starts from the velocity and acceleration the first one ends with.
MotionResult PhaseCalc::calcBackwardBySwitchPoint(double switchPoint, const VATuple& end, VATuple& start) noexcept {
  const ZoneEffLimits& l = *m_limits;
  const double d = l.wayEnd - switchPoint;
  // The next zone's start is accepted up to 1e-7 past the forward start's
  // deceleration, which this zone's limit bounds.
  const double aEnd = (-end.acc > l.decMax && -end.acc - l.decMax <= 1e-7) ? l.decMax : -end.acc;
  double v = 0.0, a = aEnd, t[2] = {0.0, 0.0};
  MotionResult r = M::calc2PhJrkAccByWay(end.vel, aEnd, d, l.decMax, l.jrkDecMax, v, a, t, false);
  if (!ipoFailed(r)) {
    m_T[3] = t[0];
    m_T[2] = t[1];
    double aS = 0.0, vS = 0.0;
    r = M::calcJrkPhaseByWay(l.dWay - d, -l.jrkDecMax, a, v, aS, vS, m_T[1]);
    if (!ipoFailed(r)) {
      start.acc = -aS;
      start.vel = vS;
      return IVAJ_OK;
    }
  }
  MATH_TRACE_ERR("MathVAJTrajectory. errorCode: 0x%x, velEnd: %.9e, accEnd: %.9e, dWay: %.9e, currentZoneWayStart: %.9e",
                 r, end.vel, end.acc, l.dWay, l.wayStart);
  return r;
}

// Builds the passage backward as a hold of the end deceleration for the given time, a jerk phase
// to zero acceleration and a cruise. It succeeds only if the velocity then matches velMax within
// 1e-10. m_velStart, m_accStart and velOut are set only on success, while the slots may already be
// changed on failure.
MotionResult PhaseCalc::calcBackwardWithDecConst(const VATuple& end, double velMax, double time,
                                                 double& velOut) noexcept {
  if (m_limits == nullptr) return IVAJ_E_POINTER;
  const ZoneEffLimits& l = *m_limits;
  clearT();
  double a3 = 0.0, v3 = 0.0, s3 = 0.0;
  // This form takes the phase kind first and puts acceleration before velocity, unlike the one
  // that takes time and jerk. An end at velocity 2 and acceleration -3 held for 0.5 gives v3 3.5
  // and s3 1.375.
  M::calcPhaseByTime(PHASE_ACC_CONST, time, -end.acc, -end.acc, end.vel, a3, v3, s3);
  m_T[2] = time;
  double v2 = 0.0, s2 = 0.0;
  MotionResult r = M::calcPhaseByAcc(PHASE_JRK_CONST, -l.jrkDecMax, -end.acc, v3, 0.0, m_T[1], v2, s2);
  if (ipoFailed(r)) {
    MATH_TRACE_WARN("MathVAJTrajectory. errorCode: 0x%x, jrkDec: %.9e, acc: %.9e, vel: %.9e", r, l.jrkDecMax,
                    -end.acc, v3);
    return r;
  }
  if (std::fabs(v2 - velMax) > 1e-10) {
    MATH_TRACE_WARN("Couldn't reach velMax: %.9e, velEnd: %.9e, jrkDec: %.9e, acc: %.9e, velStart: %.9e", velMax,
                    end.vel, l.jrkDecMax, end.acc, v2);
    return IVAJ_E_GENERAL;
  }
  // What the two braking phases leave is cruised at v2. A rest from zero to 1e-10 counts as none,
  // and slot 0 stays empty.
  const double rest = l.dWay - s3 - s2;
  if (rest > 1e-10) {
    double aE = 0.0, vE = 0.0;
    r = M::calcPhaseByWay(PHASE_VEL_CONST, rest, v2, 0.0, v2, aE, vE, m_T[0]);
    if (ipoFailed(r)) {
      MATH_TRACE_WARN("MathVAJTrajectory. errorCode: 0x%x, way: %.9e, dWay: %.9e, velMax: %.9e, vel: %.9e", r, rest,
                      l.dWay, velMax, v2);
      return r;
    }
  } else if (rest < 0.0) {
    return PHC_E_ZONE_TOO_SHORT;
  }
  m_phase1Kind = PHASE_VEL_CONST;
  m_accStart = 0.0;
  m_velStart = velOut = v2;
  return IVAJ_OK;
}

// Makes one phase per call from the slot times and keeps position, velocity and acceleration in
// the walk, so the slots must be taken in order. p is valid only when true is returned; a phase
// beyond the zone has already been written to it when the walk ends.
bool PhaseCalc::nextPhase(PhaseWalk& w, TrajectoryData& p) const noexcept {
  const ZoneEffLimits& l = *m_limits;
  while (!w.done && w.next < 4) {
    const int i = w.next++;
    const double T = m_T[i];
    // Empty slots are passed over; written this way, the test also skips a NaN.
    if (!(T > 0.0)) continue;
    p = TrajectoryData{};
    double j = 0.0;
    switch (i) {
      case 0:
        if (m_phase1Kind == PHASE_JRK_CONST) {
          p.type = PHASE_JRK_CONST;
          j = -l.jrkAccMax;
          p.param = j;
        } else if (m_phase1Kind == PHASE_VEL_CONST) {
          p.type = PHASE_VEL_CONST;
          p.param = m_velStart;
        } else {
          p.type = m_phase1Kind;
          // The phase is still put out, with zero jerk, and the error stays in the walk for the
          // caller to read at the end.
          w.result = IVAJ_E_GENERAL;
        }
        break;
      case 1:
        p.type = PHASE_JRK_CONST;
        j = -l.jrkDecMax;
        p.param = j;
        break;
      case 2:
        p.type = PHASE_ACC_CONST;
        p.param = w.acc;
        break;
      default:
        p.type = PHASE_JRK_POS;
        j = l.jrkDecMax;
        p.param = j;
        break;
    }
    const double v = w.vel, a = w.acc;
    p.velStart = v;
    p.accStart = a;
    // Constant-jerk motion over T. With v 4, a 0, jerk -2 and T 1 it gives velocity 3,
    // acceleration -2 and a way of about 3.667.
    p.velEnd = v + T * (a + T * j / 2.0);
    p.accEnd = a + T * j;
    p.dWay = T * (v + T * (a / 2.0 + T * j / 6.0));
    p.wayStart = w.pos;
    p.wayEnd = w.pos + p.dWay;
    p.dT = T;
    // Rounding at a standstill, including a slightly negative velocity, is set to exact zero.
    // These cleaned values go into the walk, so the next phase starts exactly where this one ends.
    if (p.velEnd <= 1e-9) {
      p.velEnd = 0.0;
      if (std::fabs(p.accEnd) <= 1e-10) p.accEnd = 0.0;
    } else if (std::fabs(p.accEnd) < DBL_MIN_NORM) {
      p.accEnd = 0.0;
    }
    // A phase beyond the zone ends the walk.
    if (p.wayEnd - l.wayEnd > 1e-10) break;
    w.vel = p.velEnd;
    w.acc = p.accEnd;
    w.pos = p.wayEnd;
    return true;
  }
  w.done = true;
  return false;
}

void PhaseCalc::traceInvalidPhase() const noexcept {
  MATH_TRACE_ERR("InvalidParam. velStart: %.9e, accStart: %.9e, phase1Type: 0x%x, T: {%.9e, %.9e, %.9e, %.9e}, "
                 "currentZoneWayStart: %.9e",
                 m_velStart, m_accStart, m_phase1Kind, m_T[0], m_T[1], m_T[2], m_T[3], m_limits->wayStart);
}

// out needs room for four entries, since each slot gives at most one phase. On an error count and
// the entries made so far remain valid to read.
MotionResult PhaseCalc::fillData(TrajectoryData* out, std::uint32_t& count) const noexcept {
  count = 0;
  if (m_limits == nullptr) return IVAJ_E_POINTER;
  PhaseWalk w{0, m_velStart, m_accStart, m_limits->wayStart, IVAJ_OK, false};
  TrajectoryData p;
  while (nextPhase(w, p)) out[count++] = p;
  if (ipoFailed(w.result)) traceInvalidPhase();
  return w.result;
}

MotionResult PhaseCalc::getData(std::vector<TrajectoryData>& list) const {
  list.clear();
  TrajectoryData buf[4];
  std::uint32_t n = 0;
  const MotionResult r = fillData(buf, n);
  list.insert(list.end(), buf, buf + n);
  return r;
}

// Compares the phases with one limit phase. VAJ_INTERSECT and VAJ_NO_INTERSECT are decisions,
// while IVAJ_OK means that the phases ran out without one.
MotionResult PhaseCalc::checkTrajIntersection(const TrajectoryData* lim) const noexcept {
  if (lim == nullptr || m_limits == nullptr) return IVAJ_E_POINTER;
  if (lim->calcState == 0 || lim->calcState > 2) {
    MATH_TRACE_ERR("No valid limit trajectory. wayStart: %.9e, wayEnd; %.9e, dWay:%.9e, calcState: %u", lim->wayStart,
                   lim->wayEnd, lim->dWay, lim->calcState);
    return PHC_E_NO_LIMIT_TRAJ;
  }
  // The phases are made as the test walks them (the same ones fillData
  // makes), one ahead to tell the last; most tests decide before the last.
  PhaseWalk w{0, m_velStart, m_accStart, m_limits->wayStart, IVAJ_OK, false};
  TrajectoryData ph[2];
  if (!nextPhase(w, ph[0])) {
    if (ipoFailed(w.result)) traceInvalidPhase();
    return IVAJ_OK;
  }
  bool more = nextPhase(w, ph[1]);
  if (!more && ipoFailed(w.result)) traceInvalidPhase();
  double limVel = lim->velStart;
  double limAcc = lim->accStart;
  std::uint32_t i = 0;
  // Phase i lies in ph[i & 1], the one after it (where more) in the other.
  auto advance = [&]() {
    if (!more) return false;
    // Phase i + 2 takes the place of phase i, as both have the same parity. From i 0, ph[0]
    // receives phase 2 and i becomes 1, so ph[1], loaded earlier, is the current one.
    more = nextPhase(w, ph[i & 1u]);
    if (!more && ipoFailed(w.result)) traceInvalidPhase();
    ++i;
    return true;
  };
  for (bool go = true; go; go = advance()) {
    const TrajectoryData& p = ph[i & 1u];
    if (p.wayEnd < lim->wayStart) continue;
    // The phases follow each other along the way, so no later one can meet a limit that has
    // already ended.
    if (lim->wayEnd < p.wayStart) return VAJ_NO_INTERSECT;
    if (std::max(p.velStart, p.velEnd) < std::min(lim->velStart, lim->velEnd)) continue;
    if (p.velStart < lim->velStart && p.velEnd < lim->velEnd && p.accStart >= lim->accStart &&
        p.accEnd >= lim->accEnd) {
      continue;
    }
    double endVel, endAcc;
    // Where the last phase ends together with the limit, the limit's stored end values are taken
    // and no solve is needed.
    if (std::fabs(p.wayEnd - lim->wayEnd) <= 1e-10 && !more) {
      endVel = lim->velEnd;
      endAcc = lim->accEnd;
    } else {
      double v = 0.0, a = 0.0;
      // Reads the limit's velocity and acceleration at the position where this phase ends, so both
      // are compared at the same place.
      if (ipoFailed(M::calcPhaseByWay(*lim, std::max(p.wayEnd - lim->wayStart, 0.0), &v, &a, nullptr, nullptr))) {
        return VAJ_NO_INTERSECT;
      }
      endVel = v;
      endAcc = a;
    }
    if (p.velEnd > endVel) return VAJ_INTERSECT;
    bool skip = false;
    // The phase is below the limit at both ends. Three shapes then need no intersection test: its
    // acceleration is nowhere lower at the two ends, it holds the zone's full deceleration, or it
    // is a jerk phase from zero acceleration against a jerk limit.
    if (p.velStart < limVel && p.velEnd < endVel) {
      if (p.accStart >= limAcc && p.accEnd >= endAcc) skip = true;
      if (p.type == PHASE_ACC_CONST && std::fabs(p.param + m_limits->decMax) <= 1e-10) skip = true;
      if (p.type == PHASE_JRK_CONST && p.accStart == 0.0 && lim->type == PHASE_JRK_CONST) skip = true;
    }
    if (!skip) {
      const double pLo = std::min(p.velStart, p.velEnd), pHi = std::max(p.velStart, p.velEnd);
      const double lLo = std::min(limVel, endVel), lHi = std::max(limVel, endVel);
      const bool overlap = pLo <= lHi && lLo <= pHi;
      // A phase that leaves from the limit itself and ends below it touches it without crossing,
      // so it must not go to the intersection test.
      const bool startsOnLimit = std::fabs(p.velStart - limVel) <= 1e-10 && std::fabs(p.accStart - limAcc) <= 1e-10;
      const bool endsBelow = p.velEnd < endVel;
      if (overlap && !(startsOnLimit && endsBelow)) {
        const MotionResult r = M::checkIntersection(&p, lim, nullptr);
        if (r == VAJ_INTERSECT) return VAJ_INTERSECT;
        if (p.accEnd <= endAcc) return VAJ_NO_INTERSECT;
      }
    }
    // The sampled point is where the limit starts for the next phase compared.
    limVel = endVel;
    limAcc = endAcc;
  }
  // No phase decided the matter. The last one counts as clear of the limit if its end acceleration
  // is not above the limit's.
  return ph[i & 1u].accEnd <= lim->accEnd ? VAJ_NO_INTERSECT : IVAJ_OK;
}

}  // namespace motion::core::ipo
