// Lower phase end conditions, zone-end admissibility and the admissible
// end state search.

#include "motion/core/ipo/phase_end_condition.h"

#include <algorithm>
#include <cmath>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {

using M = MathVAJTrajectory;
// Upper bound on the zones one forward walk may visit. A chain that never ends then gives
// IVAJ_E_GENERAL from calcFwdCheckIntersection instead of an endless loop.
constexpr std::uint32_t MAX_ZONE_WALK = 1000000u;

// The tolerance e widens the test downwards: a value up to e below b still counts as reaching it.
bool atLeast(double a, double b, double e) noexcept { return std::fabs(a - b) <= e || a > b; }

// Slot of a lower condition in lowerIpoData; with 3 added it is also its slot in phaseEnds, so
// commanded uses 3, reduced 4 and configured 5. PhasePreparation::calcPhEndCnd456MinVelMaxDec
// picks its phaseEnds index by the same mapping, so both have to change together.
std::uint32_t lowerIndex(LowerPhaseEndCondType type) noexcept {
  switch (type) {
    case LOWER_PH_END_CFG: return 2;
    case LOWER_PH_END_COMMANDED: return 0;
    default: return 1;
  }
}

// Compares with exact zero, unlike PhasePreparation::endsAtStandstill, which allows a small
// remainder.
bool endsAtStandstill(const TrajectoryData& lt) noexcept { return lt.velEnd == 0.0 && lt.accEnd == 0.0; }

// True where the way to a full stop from t is certainly longer than the
// zone and its calculation certainly succeeds, so neither needs computing.
// With the acceleration never below -decMax on the way to rest, the velocity
// falls at most at decMax: the way is at least vel^2 / (2 decMax). The stop
// ramp fails only where a deceleration cannot be taken back to zero before
// the velocity reaches zero (vel < acc^2 / (2 jrkDecMax)). Both bounds are
// taken twice over, far from where rounding could decide.
bool stopsBeyondZone(VATuple t, const ZoneEffLimits& l) noexcept {
  // The comparisons are written negated so that a NaN also lands here. Returning false claims
  // nothing about the state; it merely sends the caller to the full stop calculation.
  if (!(l.decMax > 0.0 && l.jrkAccMax > 0.0 && l.jrkDecMax > 0.0) || !std::isfinite(l.decMax) ||
      !std::isfinite(l.jrkAccMax) || !std::isfinite(l.jrkDecMax) || !std::isfinite(l.dWay) || !(t.vel > 0.0) || !std::isfinite(t.vel) ||
      !(t.acc >= -l.decMax) || !std::isfinite(t.acc)) {
    return false;
  }
  // With acc -2 and jrkDecMax 4 the ramp needs a velocity of 4 / 8 = 0.5; this test asks for more
  // than 1.
  if (t.acc < 0.0 && !(t.vel > 2.0 * t.acc * t.acc / (2.0 * l.jrkDecMax))) return false;
  // Velocity 2 and decMax 1 give a bound of 2, so the shortcut holds for zones a little shorter
  // than 1. The final isfinite rejects a square that overflowed.
  const double lowerBound = t.vel * t.vel / (2.0 * l.decMax);
  return lowerBound > 2.0 * (l.dWay + 1e-12) && std::isfinite(lowerBound);
}

}  // namespace

// Decides whether t at the end of the zone is not below the commanded lower condition. The tests
// go from cheap to costly: a condition of {0, 0} admits every state, a state above the corner in
// both velocity and acceleration passes directly, then the sampled curve is asked, and last the
// brake ramp.
bool PhaseEndCondition::checkZoneEndVATuple(const Zone* zone, VATuple t) {
  if (zone == nullptr) return false;
  const PhaseEnd& c4 = zone->phaseEndCond.phaseEnds[3];
  if (c4.vel == 0.0 && c4.acc == 0.0) return true;
  if (t.vel > c4.vel && c4.acc < t.acc) return true;
  double velLim = 0.0;
  if (!M::checkPhaseEndCondLowerBound(zone->phaseEndCond.lowerIpoData[0], t.acc, velLim)) return false;
  if (atLeast(t.vel, velLim, 1e-10)) return true;
  // A state under the sampled curve can still be admissible if the ramp through the following
  // zones brings the acceleration to zero without a negative velocity.
  const Zone* next = nextZone(zone);
  if (next == nullptr) return false;
  return BrakeRamp::checkVelNegUntilAccZero(t, next, m_zoneManager) == IVAJ_OK;
}

// Bisects the end acceleration of a jerk, constant, jerk braking profile over the given way and
// looks for the hardest braking that the next zone still accepts. The phases are written only on
// success, but result takes each accepted candidate at once, so it may have changed even when an
// error is returned.
MotionResult PhaseEndCondition::calcZoneToReachPhaseEndCondition(const Zone* zone, VATuple start, double way,
                                                                 VATuple& result, TrajectoryData* phases) {
  if (way <= 1e-12) {
    MATH_TRACE_ERR("invalid way:%.9e", way);
    return PEC_E_INVALID_WAY;
  }
  if (zone == nullptr || phases == nullptr) return IVAJ_E_POINTER;
  const ZoneEffLimits& l = zone->limits;
  // accUpper is the side of harder braking, so for braking states it is numerically the smaller
  // bound. If the condition holds -2, the start acceleration is 0 and one falling jerk phase over
  // the way ends at -1, the range is 0 to -1 and the first candidate is -0.5.
  double accUpper = zone->phaseEndCond.phaseEnds[3].acc;
  double accLower = 0.0;
  double aE = 0.0, vE = 0.0, tt = 0.0;
  if (!ipoFailed(M::calcPhaseByWay(PHASE_JRK_CONST, way, l.jrkDecMax, start.acc, start.vel, aE, vE, tt)) &&
      aE < 0.0) {
    accLower = aE;
  }
  if (!ipoFailed(M::calcPhaseByWay(PHASE_JRK_CONST, way, -l.jrkDecMax, start.acc, start.vel, aE, vE, tt))) {
    // Braking harder than a single falling jerk phase can reach within the way is not possible, so
    // the bound is pulled back to that value.
    accUpper = std::max(accUpper, aE);
  } else if (accUpper < start.acc - 1e-7 && start.acc < -1e-7) {
    if (ipoFailed(M::calcPhaseByWay(PHASE_ACC_CONST, way, start.acc, start.acc, start.vel, aE, vE, tt))) {
      accUpper = start.acc;
    }
  }
  // Tells whether kept and result still hold a usable candidate. A later candidate that turns out
  // above the limit clears it, and a new accepted one must then be found.
  bool held = false;
  double kept[3] = {0.0, 0.0, 0.0};
  int tests = 0;
  for (int cnt = 1; cnt <= 64; ++cnt) {
    if (std::fabs(accUpper - accLower) <= 1e-10) break;
    tests = cnt;
    const double a = (accUpper + accLower) / 2.0;
    double v = 0.0;
    double t3[3] = {0.0, 0.0, 0.0};
    const MotionResult r =
        M::calc3PhJrkAccJrkByWayAndAccEndCond(start.vel, start.acc, a, way, l.decMax, l.jrkDecMax, v, t3, true);
    if (ipoFailed(r)) {
      // No three-phase profile exists for this end acceleration, so the search turns to softer
      // braking.
      accUpper = a;
      continue;
    }
    const Zone* next = nextZone(zone);
    if (next == nullptr) return IVAJ_E_GENERAL;
    const MotionResult rc = BrakeRamp::checkVelNegUntilAccZero({v, a}, next, m_zoneManager);
    if (rc == IVAJ_OK) {
      result = {v, a};
      kept[0] = t3[0];
      kept[1] = t3[1];
      kept[2] = t3[2];
      held = true;
      accLower = a;
    } else if (rc == IVAJ_E_VEL_ABOVE_LIMIT || rc == IVAJ_E_NO_NEXT_ZONE) {
      // The state is still too fast for the next zone, which calls for harder braking and makes
      // the softer candidate kept so far unusable.
      held = false;
      accLower = a;
    } else if (rc == IVAJ_E_VEL_NEGATIVE) {
      accUpper = a;
    } else {
      MATH_TRACE_ERR(
          "checkVelNegUntilAccZero. velStart:%.9e, accStart:%.9e, accUpperBound:%.9e, accLowerBound:%.9e, "
          "zoneStartWay:%.9e ",
          v, a, accUpper, accLower, l.wayStart);
      return IVAJ_E_GENERAL;
    }
    // Each pass halves the range, so after 12 passes it is 1/4096 of its first width. That is
    // accepted as soon as a valid candidate is held; otherwise the search goes on to 64 passes.
    if (cnt >= 12 && held) break;
  }
  if (!held) {
    MATH_TRACE_MSG("BrakeRampVelZero found no solution. Iterations:%d, accUpperBound:%.9e, accLowerBound:%.9e, "
                   "zoneStartWay:%.9e",
                   tests, accUpper, accLower, l.wayStart);
    return PEC_E_NO_SOLUTION;
  }
  static constexpr GeneralPhaseType kinds[3] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double params[3] = {-l.jrkDecMax, -l.decMax, l.jrkDecMax};
  double pos = l.wayStart;
  // A way shorter than the zone is placed at the zone's end. With wayStart 10, dWay 5 and way 3
  // the phases start at 12 and end at 15.
  if (way < l.dWay - 1e-12) pos += l.dWay - way;
  M::fillTrajectoryData(3, kinds, kept, params, TrajectoryParam{pos, start.vel, start.acc, 0.0}, phases);
  return IVAJ_OK;
}

// Samples the lower curve between two conditions at eight inner velocities, in ninths of their
// distance: from 0 to 0.9 these are 0.1 to 0.8. The end points are left to the caller. Conditions
// that agree in velocity or acceleration add no points and count as success.
MotionResult PhaseEndCondition::calcPhaseEndIpoData(const Zone* zone, PhaseEndIpoData& list, PhaseEnd first,
                                                    PhaseEnd second, LowerPhaseEndCondType type) {
  if (std::fabs(first.vel - second.vel) <= 1e-10 || std::fabs(first.acc - second.acc) <= 1e-10) return IVAJ_OK;
  // If either end brakes, the smaller acceleration, which is the harder braking, is the start
  // value for each sample; otherwise the larger one is.
  const double accFix = (first.acc < 0.0 || second.acc < 0.0) ? std::min(first.acc, second.acc)
                                                              : std::max(first.acc, second.acc);
  for (int i = 1; i <= 8; ++i) {
    double vel = first.vel + i * (second.vel - first.vel) / 9.0;
    double acc = accFix;
    if (ipoFailed(m_brakeRamp.init(m_zoneManager, zone, type))) {
      MATH_TRACE_ERR("BrakeRamp init error. zoneStartWay:%f", zone->limits.wayStart);
      return IVAJ_E_GENERAL;
    }
    const MotionResult r = m_brakeRamp.calcVelAccStart(vel, acc);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("BrakeRamp calcVelAccStart error. vel:%f, acc:%f, zoneStartWay:%f", vel, acc,
                     zone->limits.wayStart);
      return r;
    }
    // calcVelAccStart may have changed the velocity, so a sample that does not lie above the last
    // point is dropped. This keeps the velocities strictly rising.
    if (list.empty() || vel > list.back().vel) list.push_back({vel, acc, 0});
  }
  return IVAJ_OK;
}

// Computes one lower condition of the zone and rebuilds its curve from {0, 0} up to that
// condition. The condition is overwritten with what the ramp left in vel and acc before the error
// check, so after a failure it no longer holds its old value.
MotionResult PhaseEndCondition::calcLowerPhEndCond(Zone* zone, double velStartMax, double accStartMax,
                                                   LowerPhaseEndCondType type) {
  if (zone == nullptr) return IVAJ_E_POINTER;
  if (velStartMax < 0.0) {
    MATH_TRACE_ERR("Negative velocity! ZoneStartWay:%f, vel:%f", zone->limits.wayStart, velStartMax);
    return IVAJ_E_GENERAL;
  }
  const Zone* next = nextZone(zone);
  if (next == nullptr) {
    MATH_TRACE_ERR("No next zone available. zoneStartWay:%f", zone->limits.wayStart);
    return IVAJ_E_GENERAL;
  }
  if (ipoFailed(m_brakeRamp.init(m_zoneManager, zone, type))) {
    MATH_TRACE_ERR("BrakeRamp init error. velStartMax:%f, accStartMax:%f, zoneStartWay:%f", velStartMax, accStartMax,
                   zone->limits.wayStart);
    return IVAJ_E_GENERAL;
  }
  const std::uint32_t li = lowerIndex(type);
  PhaseEnd& cond = zone->phaseEndCond.phaseEnds[3 + li];
  PhaseEndIpoData& curve = zone->phaseEndCond.lowerIpoData[li];
  MotionResult r = IVAJ_OK;
  if (type == LOWER_PH_END_COMMANDED) {
    const TrajectoryData& nlt = next->limitTrajectory;
    // If the next zone is finished and either comes to rest or is the last in the chain, the start
    // of its limit trajectory already is the state to hit, and no ramp has to be computed.
    if (nlt.calcState == 2 && (nextZone(next) == nullptr || endsAtStandstill(nlt))) {
      cond = {nlt.velStart, nlt.accStart, 0};
    } else {
      const PhaseEnd old = cond;
      double vel = velStartMax, acc = accStartMax;
      cond = {vel, acc, 0};
      r = m_brakeRamp.calcVelAccStart(vel, acc);
      cond.vel = vel;
      cond.acc = acc;
      if (ipoFailed(r)) {
        MATH_TRACE_ERR("BrakeRampVelZeroCalc. vel:%f, acc:%f, zoneStartWay:%f", vel, acc, zone->limits.wayStart);
        return r;
      }
      // An unchanged condition with a well filled curve keeps that curve, which saves the eight
      // ramp calculations.
      if (cond.vel == old.vel && cond.acc == old.acc && curve.size() > 7) return r;
    }
  } else {
    double vel = velStartMax, acc = accStartMax;
    cond = {vel, acc, 0};
    r = m_brakeRamp.calcVelAccStart(vel, acc);
    cond.vel = vel;
    cond.acc = acc;
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("BrakeRampVelZeroCalc. vel:%f, acc:%f, zoneStartWay:%f", vel, acc, zone->limits.wayStart);
      return r;
    }
  }
  curve.clear();
  curve.push_back({0.0, 0.0, 0});
  const MotionResult rs = calcPhaseEndIpoData(zone, curve, PhaseEnd{0.0, 0.0, 0}, cond, type);
  // The condition is appended even if sampling failed, so the curve still ends at it; the error is
  // reported through rs.
  curve.push_back(cond);
  return rs;
}

// Moves t from the start to the end of one zone along the braking profile, or reports why that is
// not possible. m_phaseCalc must have been initialised with this zone's limits beforehand. t
// changes only when a state at the zone end was found.
MotionResult PhaseEndCondition::calcZoneFwdCheckIntersection(const Zone* zone, const Zone* next, VATuple& t) {
  const ZoneEffLimits& l = zone->limits;
  if (t.acc > l.accMax) return PEC_CROSSES;
  // Far from rest the full stop cannot lie inside the zone: its way is
  // then not computed.
  if (!stopsBeyondZone(t, l)) {
    double stopWay = 0.0;
    // When no full stop can be computed, a single phase with rising acceleration is tried across
    // the zone. No root there means that the velocity would turn negative before the zone end.
    if (ipoFailed(m_phaseCalc.calcWayToFullStop(t.vel, t.acc, stopWay, false))) {
      double vE = 0.0, aE = 0.0;
      const MotionResult r = m_phaseCalc.calcOnePhaseZone(t.vel, t.acc, PHASE_JRK_CONST, l.jrkDecMax, vE, aE, false);
      if (r == VAJ_E_NO_ROOT) return PEC_NEG_VEL;
      if (!ipoFailed(r)) t = {vE, aE};
      return r;
    }
    if (stopWay <= l.dWay + 1e-12) return PEC_FULL_STOP;
  }
  // From here on the state does not stop inside the zone. Without a next zone that has limit data
  // there is nothing to continue into, so this counts as crossing.
  if (next == nullptr || next->limitTrajectory.calcState == 0) return PEC_CROSSES;
  if (zone->limitTrajectory.calcState == 2 && endsAtStandstill(zone->limitTrajectory)) return PEC_CROSSES;
  double vE = 0.0;
  // The target is the softer of the two decelerations, so that the state is admissible on both
  // sides of the border: 3 and 2 give -2.
  double aE = -std::min(l.decMax, next->limits.decMax);
  const MotionResult r = m_phaseCalc.calc4PhasesForward(t.vel, t.acc, vE, aE, false);
  if (!ipoFailed(r)) {
    t = {vE, aE};
    return IVAJ_OK;
  }
  if (r == VAJ_E_REVERSE) return PEC_NEG_VEL;
  if (r == PHC_E_FWD_ABOVE_TARGET) return PEC_CROSSES;
  MATH_TRACE_ERR("PhaseEndCondCalcForward. vel:%.9e, acc:%.9e, currentZoneStartWay:%.9e", t.vel, t.acc, l.wayStart);
  return r;
}

// Follows a state zone by zone until its relation to the limit trajectories is settled. Apart from
// errors it returns PEC_BELOW, PEC_CROSSES or PEC_NEG_VEL; a full stop is turned into one of the
// first two. t is a copy, so the caller's state stays as it is.
MotionResult PhaseEndCondition::calcFwdCheckIntersection(const Zone* zone, VATuple t) {
  if (t.vel == 0.0 && t.acc == 0.0) return PEC_BELOW;
  const Zone* cur = zone;
  for (std::uint32_t guard = 0; guard < MAX_ZONE_WALK && cur != nullptr; ++guard) {
    const Zone* n = nextZone(cur);
    // Has to come before the zone step and the intersection tests, which both work with these
    // limits.
    m_phaseCalc.init(&cur->limits);
    const MotionResult r = calcZoneFwdCheckIntersection(cur, n, t);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("PhaseEndCondCalcZoneForward. currentZoneStartWay:%.9e", cur->limits.wayStart);
      return r;
    }
    if (r == PEC_CROSSES || r == PEC_BELOW || r == PEC_NEG_VEL) return r;
    if (n == nullptr && r == PEC_FULL_STOP) return PEC_BELOW;
    MotionResult last = IVAJ_OK;
    const TrajectoryData& lt = cur->limitTrajectory;
    if (lt.calcState == 1) {
      // A zone with preliminary data holds several partial trajectories, and crossing one of them
      // is enough to settle the result.
      for (const TrajectoryData& slot : cur->additional.preliminaryLimTraj) {
        if (slot.calcState == 0) continue;
        last = m_phaseCalc.checkTrajIntersection(&slot);
        if (last == PEC_CROSSES) return PEC_CROSSES;
      }
    } else if (lt.calcState == 2) {
      last = m_phaseCalc.checkTrajIntersection(&lt);
      if (last == PEC_CROSSES) return PEC_CROSSES;
    } else {
      MATH_TRACE_ERR("No valid limit trajectory! currentZoneStartWay:%.9e, currentZoneDWay:%.9e, currentZoneState:%u",
                     cur->limits.wayStart, cur->limits.dWay, lt.calcState);
      return PHC_E_NO_LIMIT_TRAJ;
    }
    if (r == PEC_FULL_STOP || last == PEC_BELOW) return PEC_BELOW;
    // A state that has fallen under the lower condition at the zone end cannot reach the limits
    // any more, so the walk may stop early.
    if (!checkZoneEndVATuple(cur, t)) return PEC_BELOW;
    if (n == nullptr) return PEC_CROSSES;
    cur = n;
  }
  return IVAJ_E_GENERAL;
}

// Bisects the start velocity at a fixed acceleration for the highest value that stays below the
// limits. Probe 0 is the lower bound, probe 1 the upper one, and after that come midpoints. If the
// upper bound already stays below, lo becomes up and the search ends after two probes.
MotionResult PhaseEndCondition::calcPhaseEndCondFixAcc(const Zone* zone, const Zone* startZone, VATuple& t) {
  const PhaseEnd& c4 = zone->phaseEndCond.phaseEnds[3];
  double lo = 0.0, up = t.vel;
  if (t.acc < 0.0) {
    // Without a lower condition there is no line to take the bound from.
    lo = (c4.acc != 0.0) ? t.acc * c4.vel / c4.acc : 0.0;
    up = std::max(t.vel, lo);
  }
  // For tiny velocities the tolerance shrinks with the bound: an upper bound of 1e-7 gives 1e-10.
  const double tol = up < 1.0000000000000002e-06 ? up * 0.001 : 1e-9;
  bool found = false;
  bool haveLast = false;
  double lastOk = 0.0;
  for (int k = 0; k < 30; ++k) {
    const double v = k == 0 ? lo : (k == 1 ? up : (lo + up) / 2.0);
    const MotionResult r = calcFwdCheckIntersection(startZone, {v, t.acc});
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("PhaseEndCondFixAccCalcForward. velStart:%.9e, accStart:%.9e, startZoneStartWay:%.9e", v, t.acc,
                     startZone->limits.wayStart);
      return r;
    }
    if (r == PEC_BELOW) {
      lastOk = v;
      haveLast = true;
      lo = v;
      // The state {0, 0} is reported as below without any walk, so it proves nothing and does not
      // count as a solution.
      if (!(v == 0.0 && t.acc == 0.0)) found = true;
    } else if (r == PEC_NEG_VEL) {
      lo = v;
      // The velocity is too low for this acceleration. lo moves up to a value that is itself not
      // valid, so an earlier find no longer describes lo.
      found = false;
    } else if (r == PEC_CROSSES) {
      up = v;
      // For an acceleration that is not negative, a crossing at the lower bound leaves velocity 0
      // as the answer. calcPhaseEndCond then lowers a positive acceleration instead.
      if (v == lo) found = true;
      if (k == 0 && t.acc < 0.0) {
        MATH_TRACE_ERR("velStartLoBnd invalid(intersection). velStart:%.9e, accStart:%.9e, startZoneStartWay:%.9e", v,
                       t.acc, startZone->limits.wayStart);
        return IVAJ_E_STEP;
      }
    } else {
      MATH_TRACE_ERR("Not implemented. result: 0x%x.", r);
      return IVAJ_E_GENERAL;
    }
    if ((std::fabs(up - lo) <= tol || up < lo) && found) {
      t.vel = lo;
      return IVAJ_OK;
    }
  }
  if (found) {
    t.vel = lo;
  } else if (haveLast && lastOk > 0.0) {
    t.vel = lastOk;
  } else {
    MATH_TRACE_ERR("No valid solution found. velStartUpBnd:%.9e, velStartLoBnd:%.9e, startZoneStartWay:%.9e", up, lo,
                   startZone->limits.wayStart);
    return IVAJ_E_GENERAL;
  }
  return IVAJ_OK;
}

// Counterpart of calcPhaseEndCondFixAcc: the velocity is kept and the acceleration is bisected
// between t.acc and zero. For t.acc = -3 the probes are -3, 0 and then, if -3 is below and 0
// crosses, -1.5.
MotionResult PhaseEndCondition::calcPhaseEndCondFixVel(const Zone* zone, const Zone* startZone, VATuple& t) {
  double lo = std::min(t.acc, 0.0), up = std::max(t.acc, 0.0);
  const double tol = 1e-7;
  bool found = false;
  bool haveLast = false;
  double lastOk = 0.0;
  for (int k = 0; k < 40; ++k) {
    const double a = k == 0 ? lo : (k == 1 ? up : (lo + up) / 2.0);
    // Below the lower condition the state brakes too hard for its velocity, so the acceleration
    // has to rise. Testing this first also spares the forward walk.
    if (!checkZoneEndVATuple(zone, {t.vel, a})) {
      lo = a;
      found = false;
    } else {
      const MotionResult r = calcFwdCheckIntersection(startZone, {t.vel, a});
      if (ipoFailed(r)) {
        MATH_TRACE_ERR("PhaseEndCondFixVelCalcForward. velStart:%.9e, accStart:%.9e, startZoneStartWay:%.9e", t.vel,
                       a, startZone->limits.wayStart);
        return r;
      }
      if (r == PEC_BELOW) {
        lastOk = a;
        haveLast = true;
        if (!(t.vel == 0.0 && a == 0.0)) {
          // A valid probe away from the upper bound becomes the new lower bound; one that lies at
          // the upper bound cannot be improved and is returned at once.
          if (std::fabs(up - a) > 1e-7 && a <= up) {
            lo = a;
            found = true;
          } else {
            t.acc = a;
            return IVAJ_OK;
          }
        }
      } else if (r == PEC_NEG_VEL) {
        lo = a;
        found = false;
      } else if (r == PEC_CROSSES) {
        up = a;
        // If the lowest acceleration already crosses, no smaller one is left to try.
        if (a == lo) {
          MATH_TRACE_ERR("No valid solution found. accStartLoBnd == accStartUpBnd:%.9e, cnt:%d, "
                         "maxStartTuple:{%.9e,%.9e}, startZoneStartWay:%.9e",
                         a, k, t.vel, t.acc, startZone->limits.wayStart);
          return IVAJ_E_GENERAL;
        }
      } else {
        MATH_TRACE_ERR("Not implemented. result: 0x%x.", r);
        return IVAJ_E_GENERAL;
      }
    }
    if ((std::fabs(up - lo) <= tol || up < lo) && found) {
      t.acc = lo;
      return IVAJ_OK;
    }
  }
  if (found) {
    t.acc = lo;
  } else if (haveLast && lastOk != 0.0) {
    t.acc = lastOk;
  } else {
    MATH_TRACE_ERR("No valid solution found. accStartUpBnd:%.9e, accStartLoBnd:%.9e, startZoneStartWay:%.9e", up, lo,
                   startZone->limits.wayStart);
    return IVAJ_E_GENERAL;
  }
  return IVAJ_OK;
}

// Entry to both searches: fixAcc keeps the acceleration and reduces the velocity, otherwise the
// velocity is kept. The state is valid at the border, so its acceleration is checked against the
// limits of the next zone, where the forward walk starts.
MotionResult PhaseEndCondition::calcPhaseEndCond(const Zone* zone, VATuple& t, bool fixAcc) {
  const Zone* n = nextZone(zone);
  if (n == nullptr) return IVAJ_E_POINTER;
  if (t.acc < -n->limits.decMax - 1e-7 || t.acc > n->limits.accMax + 1e-7) {
    MATH_TRACE_ERR("PhaseEndCondInvalidParam. velStartMax:%.9e, accStartMax:%.9e, startZoneStartWay:%.9e", t.vel,
                   t.acc, n->limits.wayStart);
    return IVAJ_E_PARAM;
  }
  // Each search writes t only where it succeeds.
  MotionResult r;
  if (fixAcc) {
    r = calcPhaseEndCondFixAcc(zone, n, t);
    // Velocity 0 with a positive acceleration means that even a start from rest crosses, so the
    // acceleration is now reduced at velocity 0.
    if (!ipoFailed(r) && t.vel == 0.0 && t.acc > 0.0) r = calcPhaseEndCondFixVel(zone, n, t);
  } else {
    r = calcPhaseEndCondFixVel(zone, n, t);
  }
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("PhaseEndCond. velStart:%.9e, accStart:%.9e, PhaseEndCondZoneStartWay:%.9e", t.vel, t.acc,
                   zone->limits.wayStart);
    return r;
  }
  return IVAJ_OK;
}

}  // namespace motion::core::ipo
