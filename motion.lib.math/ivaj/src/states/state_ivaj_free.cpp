// Free state: free ramp, switch rules, acceleration and zero-acceleration
// models.

#include "motion/core/ipo/state_ivaj_free.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "free_hand_over.h"
#include "motion/core/ipo/ivaj_approach.h"
#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {

using M = MathVAJTrajectory;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kStandstillPhaseTime = 1e9;  // s

bool relEqual(double a, double b) noexcept {
  const double d = std::fabs(a - b);
  return d <= 2.0 * 2.220446049250313e-16 * std::fabs(a + b) || d < 2.2250738585072014e-308;
}

constexpr GeneralPhaseType kRampKinds[4] = {PHASE_JRK_CONST, PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};

// A state still accelerating handed on where the next zone's limit
// trajectory holds its full deceleration: true where even the fastest turn
// into that deceleration (the acceleration taken back at the larger of the
// next zone's jerks, the deceleration built at its deceleration jerk) ends
// clearly above it, where no motion within that zone's limits gets back
// below it.
bool accelsAboveNextFullDec(double vel, double acc, const ZoneEffLimits* next, const TrajectoryData* lt) noexcept {
  if (next == nullptr || lt == nullptr || !(acc > 0.0) || (lt->type & PHASE_KIND_MASK) != PHASE_ACC_CONST ||
      lt->accStart > -next->decMax + STD_IPO_EPS || !(next->jrkDecMax > 0.0)) {
    return false;
  }
  const double jUp = std::max(next->jrkAccMax, next->jrkDecMax);
  double s1 = 0.0, v1 = 0.0, a1 = 0.0, s2 = 0.0, v2 = 0.0, a2 = 0.0;
  M::calcPhaseByTime(acc / jUp, -jUp, vel, acc, s1, v1, a1);
  M::calcPhaseByTime(next->decMax / next->jrkDecMax, -next->jrkDecMax, v1, 0.0, s2, v2, a2);
  const double s = s1 + s2;
  if (!(s <= lt->dWay)) return false;
  const double vLt2 = lt->velStart * lt->velStart + 2.0 * lt->accStart * s;
  if (v2 > std::sqrt(std::max(vLt2, 0.0)) * (1.0 + 1e-4)) return true;
  // Held at that deceleration the excess in the square of the velocity
  // stays, so a state only just above where it joins is clearly above at
  // the trajectory's slower end.
  const double vEnd2 = v2 * v2 - vLt2 + lt->velEnd * lt->velEnd;
  return lt->velEnd > STD_IPO_EPS && std::sqrt(std::max(vEnd2, 0.0)) > lt->velEnd * (1.0 + 1e-4);
}

// The end state of braking as hard as the next zone allows from its start
// (a positive acceleration taken back at the larger of its jerks, the
// deceleration built at its deceleration jerk, then held) to its end; false
// where that does not end moving.
bool brakedHardestThrough(double vel, double acc, const ZoneEffLimits& next, double& vE, double& aE) noexcept {
  const double way = next.wayEnd - next.wayStart;
  if (!(way > 0.0)) return false;
  const double jUp = std::max(next.jrkAccMax, next.jrkDecMax), jD = next.jrkDecMax;
  double s1 = 0.0, v1 = 0.0, a1 = 0.0, t = 0.0;
  M::calcPhaseByTime(acc / jUp, -jUp, vel, acc, s1, v1, a1);
  if (s1 >= way) {
    if (ipoFailed(M::calcJrkPhaseByWay(way, -jUp, acc, vel, aE, vE, t))) return false;
  } else {
    double s2 = 0.0, v2 = 0.0, a2 = 0.0;
    M::calcPhaseByTime(next.decMax / jD, -jD, v1, 0.0, s2, v2, a2);
    if (s1 + s2 >= way) {
      if (ipoFailed(M::calcJrkPhaseByWay(way - s1, -jD, 0.0, v1, aE, vE, t))) return false;
    } else {
      const double v2sq = v2 * v2 - 2.0 * next.decMax * (way - s1 - s2);
      if (!(v2 > 0.0) || !(v2sq > 0.0)) return false;
      vE = std::sqrt(v2sq);
      aE = -next.decMax;
    }
  }
  return true;
}

// A state still accelerating handed on to a next zone whose limit
// trajectory starts at its full deceleration and lets it go over the whole
// zone: true where even braking as hard as that zone allows from its start
// (the acceleration taken back at the larger of its jerks, the deceleration
// built at its deceleration jerk, then held) neither reaches the
// trajectory's end deceleration nor gets below the zone's end curve.
bool brakedAboveNextEndCurve(double vel, double acc, const ZoneEffLimits* next, const TrajectoryData* lt,
                             const PhaseEndCond* pec) noexcept {
  if (next == nullptr || lt == nullptr || pec == nullptr || !(acc > 0.0) || !(vel > 0.0) ||
      !(next->jrkDecMax > 0.0) || !(next->decMax > 0.0) || pec->upperIpoData.size() < 2 ||
      lt->type != PHASE_JRK_POS || lt->accStart > -next->decMax + STD_IPO_EPS ||
      std::fabs(lt->wayStart - next->wayStart) > STD_IPO_EPS || std::fabs(lt->wayEnd - next->wayEnd) > STD_IPO_EPS) {
    return false;
  }
  double aE = 0.0, vE = 0.0;
  if (!brakedHardestThrough(vel, acc, *next, vE, aE)) return false;
  return vE > 0.0 && aE > lt->accEnd && endsAboveUpperCurve(pec->upperIpoData, vE, aE);
}

// A state still accelerating handed on over a next zone crossed within one
// cycle onto a zone whose limit trajectory builds its deceleration at that
// zone's full deceleration jerk from its start: true where even braking as
// hard as both zones allow ends the zone after faster than that trajectory
// ends and with less deceleration, or above the full deceleration the zone
// after that holds; either way no motion gets below the trajectory again.
bool brakedAboveDecBuildingAfterShortZone(double vel, double acc, double cycleTime, const ZoneEffLimits* next,
                                          const ZoneEffLimits* after, const TrajectoryData* afterLt,
                                          const ZoneEffLimits* third, const TrajectoryData* thirdLt) noexcept {
  if (next == nullptr || after == nullptr || afterLt == nullptr || !(acc > 0.0) || !(vel > 0.0) ||
      !(next->wayEnd - next->wayStart < vel * cycleTime) || afterLt->type != PHASE_JRK_CONST ||
      !(after->jrkDecMax > 0.0) || afterLt->param > -after->jrkDecMax + STD_IPO_EPS ||
      std::fabs(afterLt->wayStart - after->wayStart) > STD_IPO_EPS ||
      std::fabs(afterLt->wayEnd - after->wayEnd) > STD_IPO_EPS) {
    return false;
  }
  double v1 = vel, a1 = acc, vE = 0.0, aE = 0.0;
  if (next->wayEnd > next->wayStart && !brakedHardestThrough(vel, acc, *next, v1, a1)) return false;
  // Still accelerating at that zone's end, the acceleration is taken back
  // at the larger jerk of the zone after too, which these bounds leave out.
  if (!(a1 >= 0.0) || !brakedHardestThrough(v1, a1, *after, vE, aE) || !(vE > 0.0) || aE > 0.0) return false;
  if (vE > afterLt->velEnd * (1.0 + 1e-6) + STD_IPO_EPS && aE > afterLt->accEnd + STD_IPO_EPS) return true;
  return third != nullptr && aboveNextFullDecTrajectory(vE, aE, *third, thirdLt);
}

}  // namespace

StateIVAJFree::StateIVAJFree(IVAJCommon* common, BrakingLimit* brakingLimit) noexcept
    : m_common(common), m_targetVel(kNaN), m_targetAcc(kNaN), m_brakingLimit(brakingLimit) {}

std::int32_t StateIVAJFree::boundaries(double vel, double acc, double factor, LowerPhaseEndCondID id) const noexcept {
  return m_common->checkPhaseBoundaries(vel, acc, factor, id);
}

std::int32_t StateIVAJFree::rampEndBoundary(double vel, double acc) noexcept {
  return boundaries(vel, acc, 0.99, lowerId());
}

SwitchResult StateIVAJFree::init(double /*dt*/, const TrajectoryParam& start) {
  MATH_TRACE_MSG("Switch to state free at tick : %u", cmdTick());
  m_common->setNxtZoneInitState(TRAJT_FREE);
  m_imdDecState = 0;
  m_targetVel = m_common->getTargetVelocity();
  m_targetAcc = m_common->getTargetAcceleration();
  m_actual = m_startCond = start;
  m_noCheck = m_targetReduced = false;
  m_reducedTargetVel = 0.0;
  initScndData();
  (void)m_brakingLimit->newBrakingSignal();
  const SwitchResult r = checkSwitchToLimit();
  if (r != SWITCH_STAY) return r;
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  const PhaseEndCond* pec = m_common->getPhaseEndCond();
  if (lt == nullptr || lim == nullptr || pec == nullptr) return SWITCH_ERROR;
  if (m_common->checkStandstill(start) && lt->wayEnd - start.pos < 1e-9 && lt->velEnd > 0.0) {
    // Starting at rest right at the end of the limit trajectory: do not aim
    // above what the zone end admits at zero acceleration.
    m_targetReduced = true;
    m_targetVel = std::min(m_targetVel, pec->phaseEnds[1].vel);
    m_reducedTargetVel = m_targetVel;
  }
  const MotionResult t = initializeTrajectory(start, *lim, m_targetVel, m_targetAcc, lt->velStart);
  if (ipoFailed(t)) {
    MATH_TRACE_MSG("Error 0x%x from initializeTrajectory() at State tick = %u", t, stateTick());
    return SWITCH_ERROR;
  }
  m_common->setActiveExecState(TRAJT_FREE);
  return SWITCH_STAY;
}

SwitchResult StateIVAJFree::checkPreInterpolation(double& time, double velTarget, double accTarget) {
  m_cycleTime = time;
  const bool signal = m_brakingLimit->newBrakingSignal();
  if (signal || checkTargetDynamic(velTarget, accTarget)) {
    m_targetVel = (m_targetReduced && velTarget >= m_reducedTargetVel) ? m_reducedTargetVel : velTarget;
    m_targetAcc = accTarget;
    const MotionResult r = initializeTrajectory(m_actual, *m_common->getZoneLimits(), m_targetVel, m_targetAcc,
                                                m_common->getLimitTrajectory()->velStart);
    if (ipoFailed(r)) {
      MATH_TRACE_MSG("Error 0x%x from initializeTrajectory() at State tick = %u", r, stateTick());
      return SWITCH_ERROR;
    }
    initScndData();
  }
  m_ipoResult = interpolationStep(time, m_actual);
  if (ipoFailed(m_ipoResult)) {
    MATH_TRACE_MSG("Error 0x%x from interpolationStep() at State tick = %u", m_ipoResult, stateTick());
    return SWITCH_ERROR;
  }
  if (!getCheckMode()) return SWITCH_STAY;
  // Models that fail may reset the remaining time for a ramp from the last
  // state; where the free ramp is kept after all, its step stands, and at a
  // zone end the next zone may only have the time this step left.
  const double remainAfterStep = m_timeRemain;
  const std::int32_t r = checkIntermediate(m_actual.pos, m_actual.vel, m_actual.acc);
  if (r == IMD_INTERMEDIATE || r == IMD_NEG_VEL || (r == IMD_NEXT_MODEL && m_imdRampModel != 0)) {
    m_common->setIntermediateRamp(m_imdRamp);
    time = m_timeRemain;
    return SWITCH_TO_INTERMEDIATE;
  }
  if (r == IMD_BRAKE || (r == IMD_NEXT_MODEL && m_imdRampModel == 0)) {
    time = m_timeRemain;
    traceFreeRamp();
    return SWITCH_TO_BRAKE;
  }
  m_timeRemain = remainAfterStep;
  return SWITCH_STAY;
}

MotionResult StateIVAJFree::interpolationStep(double& time, TrajectoryParam& out) noexcept {
  m_rampTime += time;
  const MotionResult r =
      m_common->interpolateTrajectory(m_rampData, m_phaseCnt, m_phaseIdx, m_rampTime, m_timeRemain, out);
  m_timeUsed = ipoFailed(r) ? 0.0 : time - m_timeRemain;
  time = m_timeRemain;
  return r;
}

MotionResult StateIVAJFree::interpolate(double& time, TrajectoryParam& out) {
  out = m_actual;
  time = m_timeRemain;
  actualizeScndData();
  return m_ipoResult;
}

bool StateIVAJFree::getCheckMode() const noexcept {
  if (m_noCheck) return false;
  return !(std::fabs(m_actual.vel) < STD_IPO_EPS && std::fabs(m_actual.acc) < STD_IPO_EPS);
}

bool StateIVAJFree::checkTargetDynamic(double targetVel, double targetAcc) const noexcept {
  if (m_targetReduced && targetVel >= m_reducedTargetVel) targetVel = m_reducedTargetVel;
  const bool same = !std::isnan(m_targetVel) && std::fabs(m_targetVel - targetVel) <= STD_IPO_EPS &&
                    !std::isnan(m_targetAcc) && std::fabs(m_targetAcc - targetAcc) <= STD_IPO_EPS;
  return !same;
}

void StateIVAJFree::initScndData() noexcept {
  m_scndData.valid = false;
  m_iterationData[0].valid = false;
  m_iterationData[1].valid = false;
  m_imdStart = TrajectoryParam{};
}

void StateIVAJFree::actualizeScndData() noexcept {
  m_scndData.rampTime = m_rampTime;
  m_scndData.phaseIdx = m_phaseIdx;
  m_scndData.valid = true;
}

void StateIVAJFree::scndInterpolationStep(double dt, TrajectoryParam& out) const noexcept {
  std::uint32_t idx = m_scndData.phaseIdx;
  double t = m_scndData.rampTime + dt;
  double rest = 0.0;
  (void)m_common->interpolateTrajectory(m_rampData, m_phaseCnt, idx, t, rest, out);
}

void StateIVAJFree::setImdRamp(const TrajectoryData* ramp) noexcept {
  for (int i = 0; i < 7; ++i) m_imdRamp[i] = ramp[i];
}

SwitchResult StateIVAJFree::checkSwitchToLimit() const noexcept {
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  if (lt == nullptr) return SWITCH_STAY;
  bool found = false;
  double vL = 0.0;
  if ((lt->type & PHASE_KIND_MASK) == PHASE_VEL_CONST) {
    vL = lt->param;
    found = true;
  } else if (lt->type == PHASE_JRK_POS && lt->velEnd > 0.0 && lt->param != 0.0) {
    const double t = -lt->accStart / lt->param;
    vL = lt->velStart + t * (lt->accStart + lt->param * t / 2.0);
    found = true;
  }
  if (found && m_targetVel < vL - STD_IPO_EPS) return SWITCH_STAY;
  if (m_targetVel > 0.0 && std::fabs(m_actual.vel - lt->velStart) <= STD_IPO_EPS &&
      std::fabs(m_actual.acc - lt->accStart) <= STD_IPO_EPS) {
    return SWITCH_TO_LIMIT;
  }
  if (!m_common->checkForEmergencyMode(m_actual)) return SWITCH_STAY;
  // On the limit trajectory's start velocity with more deceleration than it
  // has, the values fall below it: within the zone's deceleration limit that
  // is a state the free ramps can take on, not one for the brake state.
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  if (lim != nullptr && std::fabs(m_actual.vel - lt->velStart) < STD_IPO_EPS &&
      m_actual.acc >= -lim->decMax - STD_IPO_EPS) {
    return SWITCH_STAY;
  }
  // Handed on right at the limit trajectory's start, a hair above it: the
  // ramp that ended the zone before and this zone's trajectory were
  // computed apart (a few 1e-9 m/s). Following the trajectory keeps the
  // limits; the brake state would take it for an emergency.
  if (m_targetVel > 0.0 && std::fabs(m_actual.pos - lt->wayStart) <= STD_IPO_EPS &&
      m_actual.vel - lt->velStart <= kOnLimitStartVelTol &&
      std::fabs(m_actual.acc - lt->accStart) <= kOnLimitStartAccTol) {
    return SWITCH_TO_LIMIT;
  }
  if (dipBelowFromAboveTrajectoryStart()) return SWITCH_TO_INTERMEDIATE;
  return SWITCH_TO_BRAKE;
}

// Faster than a limit trajectory that lets its deceleration go to a velocity
// above rest, but with less deceleration than it starts with: the zone end's
// curve admits such a state, and the zone's own jerk may still bring it
// inside that curve by building the deceleration further (held at the
// zone's limit where needed) before letting it go. The shallowest such dip
// (bounded bisection: a deeper or longer one ends slower) is handed to the
// intermediate state instead of the brake state's raised jerk.
bool StateIVAJFree::dipBelowFromAboveTrajectoryStart() const noexcept {
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  if (lt == nullptr || lim == nullptr) return false;
  const double j = lim->jrkDecMax, dMax = lim->decMax, a0 = -m_actual.acc, v0 = m_actual.vel;
  if (lt->type != PHASE_JRK_POS || !(lt->velEnd > STD_IPO_EPS) || std::fabs(lt->accEnd) > STD_IPO_EPS ||
      std::fabs(lt->wayEnd - lim->wayEnd) > STD_IPO_EPS || !(j > 0.0) || !(dMax > 0.0) || !(v0 > lt->velStart) ||
      !(a0 > 0.0) || !(m_actual.acc > lt->accStart + STD_IPO_EPS) || a0 > dMax || !(lim->wayEnd > m_actual.pos)) {
    return false;
  }
  static constexpr GeneralPhaseType kinds[7] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST, PHASE_VEL_CONST,
                                                PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double params[7] = {0.0, 0.0, 0.0, 0.0, -j, 0.0, j};
  const TrajectoryParam start{m_actual.pos, v0, m_actual.acc, 0.0};
  TrajectoryData ramp[7];
  // 0 inside the curve on the zone end, 1 too slow (or at rest), 2 too fast.
  const auto dipEnd = [&](double p, double h) {
    const double times[7] = {0.0, 0.0, 0.0, 0.0, (p - a0) / j, h, p / j};
    M::fillTrajectoryData(7, kinds, times, params, start, ramp);
    for (int i = 4; i < 7; ++i) {
      if (!(ramp[i].velEnd > STD_IPO_EPS)) return 1;
    }
    TrajectoryData cut[7];
    for (int i = 0; i < 7; ++i) cut[i] = ramp[i];
    if (cut[6].wayEnd > lim->wayEnd + STD_IPO_EPS && ipoFailed(m_common->cutOffTrajectory(cut, 7, lim->wayEnd))) {
      return 1;
    }
    const double vE = cut[6].velEnd, aE = cut[6].accEnd;
    if (!(vE > STD_IPO_EPS)) return 1;
    const std::int32_t b = boundaries(vE, aE, 1.0, lowerId());
    return b == PH_BOUND_INSIDE ? 0 : (b == PH_BOUND_ABOVE ? 2 : 1);
  };
  const int atOnce = dipEnd(a0, 0.0);
  if (atOnce == 1) return false;
  const bool hold = atOnce == 2 && dipEnd(dMax, 0.0) == 2;
  double lo = hold ? 0.0 : a0, hi = hold ? v0 / dMax : dMax, best = atOnce == 0 ? a0 : -1.0;
  for (int k = 0; k < 60 && best != a0 && hi - lo > 1e-12; ++k) {
    const double m = 0.5 * (lo + hi);
    const int e = hold ? dipEnd(dMax, m) : dipEnd(m, 0.0);
    if (e == 2) {
      lo = m;
    } else {
      hi = m;
      if (e == 0) best = m;
    }
  }
  if (best < 0.0) return false;
  if (hold) {
    (void)dipEnd(dMax, best);
  } else {
    (void)dipEnd(best, 0.0);
  }
  m_common->setIntermediateRamp(ramp);
  return true;
}

MotionResult StateIVAJFree::checkOvershoot(double vel, double acc, double velLim, double jrkAcc, double jrkBraking,
                                           double& f) noexcept {
  if (acc > STD_IPO_EPS) {
    const double den = (velLim - vel) * jrkAcc;
    if (relEqual(velLim, vel) || std::fabs(den) < 1e-200) {
      f = kInf;
      return VAJ_VEL_BEYOND_TARGET;
    }
    f = (acc * acc / 2.0) / den;
    return f - 1.0 > STD_IPO_EPS ? VAJ_VEL_BEYOND_TARGET : IVAJ_OK;
  }
  if (acc < -STD_IPO_EPS) {
    const double den = vel * jrkBraking;
    if (relEqual(vel, 0.0) || std::fabs(den) < 1e-200) {
      f = kInf;
      return VAJ_VEL_BELOW_ZERO;
    }
    f = (acc * acc / 2.0) / den;
    return f - 1.0 > STD_IPO_EPS ? VAJ_VEL_BELOW_ZERO : IVAJ_OK;
  }
  f = 1.0;
  return IVAJ_OK;
}

MotionResult StateIVAJFree::calcJrkAdaptedUpperLimitFreeRamp(double pos, double vel, double acc, double velLim,
                                                             double jrkAcc, double jB, double accMax, double vT,
                                                             double f) noexcept {
  if (vel > velLim || acc < 0.0) {
    MATH_TRACE_MSG("ERR_INVALID_PARAM: velStart=%.13e greater than velLim=%.13e or accStart=%.13e less than 0.0 at "
                   "State tick = %u.",
                   vel, velLim, acc, stateTick());
    return IVAJ_E_PARAM;
  }
  double times[4] = {acc / (jrkAcc * f), 0.0, 0.0, 0.0};
  if (velLim > vT) {
    const double D = velLim - vT;
    if (std::fabs(D) > STD_IPO_EPS) {
      const double tA = accMax / jB;
      const double tV = std::sqrt(D / jB);
      if (tA < tV - STD_IPO_EPS) times[2] = (D - jB * tA * tA) / accMax;
      times[1] = times[3] = std::fabs(tA - tV) > STD_IPO_EPS ? std::min(tA, tV) : tA;
    }
  }
  const double params[4] = {-jrkAcc * f, -jB, 0.0, jB};
  M::fillTrajectoryData(4, kRampKinds, times, params, TrajectoryParam{pos, vel, acc, 0.0}, m_rampData);
  return IVAJ_OK;
}

MotionResult StateIVAJFree::calcJrkAdaptedLowerLimitFreeRamp(double pos, double vel, double acc, double jrkAcc,
                                                             double jB, double accMax, double vT, double f) noexcept {
  if (acc > 0.0) {
    MATH_TRACE_MSG("ERR_INVALID_PARAM: accStart=%.13e greater than 0.0 at State tick = %u.", acc, stateTick());
    return IVAJ_E_PARAM;
  }
  double times[4] = {-acc / (jB * f), 0.0, 0.0, 0.0};
  if (vT > STD_IPO_EPS) {
    const double tA = accMax / jrkAcc;
    const double tV = std::sqrt(vT / jrkAcc);
    if (tA < tV - STD_IPO_EPS) times[2] = (vT - jrkAcc * tA * tA) / accMax;
    times[1] = times[3] = std::fabs(tA - tV) > STD_IPO_EPS ? std::min(tA, tV) : tA;
  }
  const double params[4] = {jB * f, jrkAcc, 0.0, -jrkAcc};
  M::fillTrajectoryData(4, kRampKinds, times, params, TrajectoryParam{pos, vel, acc, 0.0}, m_rampData);
  return IVAJ_OK;
}

bool StateIVAJFree::stopsBeyondZoneEnd(const TrajectoryParam& start, double jB, double wayEnd) noexcept {
  // Deceleration ramped out at jB: the way at which the velocity reaches 0.
  if (!(start.acc < 0.0) || !(start.vel > 0.0) || !(jB > 0.0)) return false;
  const double rad = start.acc * start.acc - 2.0 * jB * start.vel;
  if (rad < 0.0) return false;  // the acceleration is gone first
  const double t0 = (-start.acc - std::sqrt(rad)) / jB;
  double s = 0.0, v = 0.0, a = 0.0;
  M::calcPhaseByTime(t0, jB, start.vel, start.acc, s, v, a);
  return start.pos + s > wayEnd + STD_IPO_EPS;
}

bool StateIVAJFree::accZeroBeyondZoneEnd(const TrajectoryParam& start, const ZoneEffLimits& limits) noexcept {
  // Lowered at the zone's jerk, the acceleration is gone only behind the
  // zone end: the velocity peak lies in a later zone, whose own limits and
  // the check at this zone's end rule it, not this zone's limit trajectory.
  if (!(start.acc > 0.0) || !(limits.jrkAccMax > 0.0)) return false;
  double s = 0.0, v = 0.0, a = 0.0;
  M::calcPhaseByTime(start.acc / limits.jrkAccMax, -limits.jrkAccMax, start.vel, start.acc, s, v, a);
  return start.pos + s > limits.wayEnd + STD_IPO_EPS;
}

MotionResult StateIVAJFree::initializeTrajectory(const TrajectoryParam& start, const ZoneEffLimits& limits,
                                                 double targetVel, double targetAcc, double velLimStart) noexcept {
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  const PhaseEndCond* pec = m_common->getPhaseEndCond();
  if (lt == nullptr || pec == nullptr) return IVAJ_E_POINTER;
  m_noCheck = false;
  m_imdModel = 1;
  m_imdRampModel = 0;
  m_imdDecState = 0;
  m_imdAccLimit = std::isnan(m_targetAcc) ? pec->phaseEnds[0].acc : std::min(m_targetAcc, pec->phaseEnds[0].acc);
  const double jB = m_brakingLimit->getJrkBraking();
  const double dB = m_brakingLimit->getDecBraking();
  const double ja = limits.jrkAccMax;
  double vT = targetVel;
  if (lt->type == PHASE_JRK_POS && std::fabs(lt->accEnd) < STD_IPO_EPS && 0.01 * targetVel < lt->velEnd &&
      lt->velEnd < targetVel) {
    vT = lt->velEnd;
  }
  if (m_brakingLimit->downslopeActive()) vT = 0.0;
  m_phaseIdx = 0;
  m_rampTime = 0.0;
  actualizeScndData();

  double f = 1.0;
  const MotionResult ov = checkOvershoot(start.vel, start.acc, velLimStart, ja, jB, f);
  bool ordinary = false;
  if (ov == VAJ_VEL_BEYOND_TARGET) {
    if (f > 1.5 || accZeroBeyondZoneEnd(start, limits)) {
      ordinary = true;
    } else {
      const MotionResult r =
          calcJrkAdaptedUpperLimitFreeRamp(start.pos, start.vel, start.acc, velLimStart, ja, jB, limits.accMax, vT, f);
      if (ipoFailed(r)) {
        MATH_TRACE_MSG("Error 0x%x from calcJrkAdaptedUpperLimitFreeRamp() at State tick = %u.", r, stateTick());
        return r;
      }
    }
  } else if (ov == VAJ_VEL_BELOW_ZERO) {
    if (std::isinf(f)) {
      MATH_TRACE_MSG("ERR_MATH_ERR: calculation failed, jrkFactor eqal DBL_INF at State tick = %u.", stateTick());
      return IVAJ_E_STEP;
    }
    // The raised jerk would leave the zone's limits; where the braking jerk
    // still reaches the zone end before the axis stops, the zone end cuts
    // the ramp and the next zone takes the rest of the deceleration.
    if (jB * f > std::max(limits.jrkAccMax, limits.jrkDecMax) && stopsBeyondZoneEnd(start, jB, limits.wayEnd)) f = 1.0;
    const MotionResult r =
        calcJrkAdaptedLowerLimitFreeRamp(start.pos, start.vel, start.acc, ja, jB, limits.accMax, vT, f);
    if (ipoFailed(r)) {
      MATH_TRACE_MSG("Error 0x%x from calcJrkAdaptedLowerLimitFreeRamp() at State tick = %u.", r, stateTick());
      return r;
    }
  } else if (ov == IVAJ_OK) {
    ordinary = true;
  } else {
    MATH_TRACE_MSG("Error 0x%x from checkOvershoot() at State tick = %u.", ov, stateTick());
    return ov;
  }

  if (ordinary) {
    double times[4] = {0.0, 0.0, 0.0, 0.0};
    bool accelerating = false;
    MotionResult r;
    double params[4];
    if (start.acc > targetAcc) {
      const double tR = (start.acc - targetAcc) / ja;
      double s, v, a;
      M::calcPhaseByTime(tR, -ja, start.vel, start.acc, s, v, a);
      r = M::calcPhaseTimesToTargetVelocity(v, targetAcc, vT, targetAcc, dB, ja, jB, times, accelerating);
      times[0] += tR;
      const double accJ[4] = {-ja, ja, 0.0, -ja};
      const double decJ[4] = {-ja, -jB, 0.0, jB};
      for (int i = 0; i < 4; ++i) params[i] = accelerating ? accJ[i] : decJ[i];
    } else {
      r = M::calcPhaseTimesToTargetVelocity(start.vel, start.acc, vT, targetAcc, dB, ja, jB, times, accelerating);
      const double accJ[4] = {jB, ja, 0.0, -ja};
      const double decJ[4] = {-ja, -jB, 0.0, jB};
      for (int i = 0; i < 4; ++i) params[i] = accelerating ? accJ[i] : decJ[i];
    }
    if (ipoFailed(r)) {
      MATH_TRACE_MSG("Error 0x%x from calcPhaseTimesToTargetVelocity() at State tick = %u.", r, stateTick());
      return r;
    }
    M::fillTrajectoryData(4, kRampKinds, times, params, TrajectoryParam{start.pos, start.vel, start.acc, 0.0},
                          m_rampData);
  }

  const double v3 = m_rampData[3].velEnd;
  const double s3 = m_rampData[3].wayEnd;
  const double wZ = limits.wayEnd;
  TrajectoryData& p4 = m_rampData[4];
  if (v3 > STD_IPO_EPS && wZ - s3 > -STD_IPO_EPS) {
    p4 = TrajectoryData{};
    p4.type = PHASE_VEL_CONST;
    p4.velStart = p4.velEnd = p4.param = v3;
    p4.accStart = p4.accEnd = m_rampData[3].accEnd;
    p4.wayStart = s3;
    p4.wayEnd = wZ;
    p4.dWay = wZ - s3 > STD_IPO_EPS ? wZ - s3 : 0.0;
    p4.dT = p4.dWay > 0.0 ? p4.dWay / v3 : 0.0;
    if (m_reducedTargetVel != 0.0) {
      m_noCheck = true;
      return IVAJ_OK;
    }
    m_rampEndBoundary = rampEndBoundary(v3, p4.accEnd);
    if (m_rampEndBoundary == PH_BOUND_INSIDE) m_noCheck = true;
    return IVAJ_OK;
  }
  if (v3 <= STD_IPO_EPS) {
    p4 = TrajectoryData{};
    p4.type = PHASE_VEL_CONST;
    p4.wayStart = p4.wayEnd = s3;
    p4.dT = kStandstillPhaseTime;
  }
  const MotionResult c = m_common->cutOffTrajectory(m_rampData, 5, wZ);
  if (ipoFailed(c)) {
    MATH_TRACE_MSG("Error 0x%x from cutOffTrajectory() at State tick = %u.", c, stateTick());
    return c;
  }
  m_rampEndBoundary = rampEndBoundary(p4.velEnd, p4.accEnd);
  m_noCheck = !(m_reducedTargetVel == 0.0 && m_rampEndBoundary != PH_BOUND_INSIDE);
  return IVAJ_SIMPLE_BRAKE_NO_FIT;
}

std::int32_t StateIVAJFree::checkIntermediate(double pos, double vel, double acc) noexcept {
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  const double wL = m_common->getLimitTrajectory()->wayEnd;
  // At most three models per call: the model number only moves forward.
  for (int pass = 0; pass < 3; ++pass) {
    double aOut = 0.0, vOut = 0.0;
    double t[4] = {0.0, 0.0, 0.0, 0.0};
    std::int32_t r;
    switch (m_imdModel) {
      case 1:
        r = calcIntermediateAcc(pos, wL, lim->jrkAccMax, lim->jrkDecMax, acc, vel, aOut, vOut, t);
        break;
      case 2:
        r = calcIntermediateZero(pos, wL, acc < 0.0 ? m_brakingLimit->getJrkBraking() : lim->jrkAccMax, acc, vel,
                                 aOut, vOut, t);
        break;
      case 3:
        r = calcIntermediateDec(pos, acc, vel);
        break;
      default:
        return IMD_ERROR;
    }
    if (r == IMD_INTERMEDIATE) return IMD_INTERMEDIATE;
    if (r != IMD_NEXT_MODEL) return r == IMD_KEEP ? 0 : IMD_BRAKE;
    if (m_imdModel == 1) {
      m_imdModel = 2;
      m_zeroModelFits = false;
    } else if (m_imdModel == 2) {
      m_imdModel = 3;
    } else {
      return IMD_NEXT_MODEL;
    }
  }
  return IMD_NEXT_MODEL;
}

std::int32_t StateIVAJFree::calcIntermediateAcc(double pos, double wL, double jrkAcc, double /*jrkDec*/, double acc,
                                                double vel, double& accOut, double& velOut, double* t) noexcept {
  const double aL = m_imdAccLimit;
  double jerk = 0.0;
  if (acc > aL) {
    // The ramps that take over later (acceleration to zero, intermediate
    // ramp) lower a positive acceleration with the acceleration jerk; a
    // model with the steeper deceleration jerk would hand over too late.
    jerk = -jrkAcc;
    t[0] = (acc - aL) / jrkAcc;
  } else if (acc < aL) {
    jerk = jrkAcc;
    t[0] = (aL - acc) / jrkAcc;
  }
  // A deceleration taken back at the acceleration jerk may stop the axis
  // on the way, and the way the whole phase nets says nothing of where it
  // stopped: stopping before the limit trajectory's end does not fit, and
  // where the axis gets there first the phase is cut there.
  bool stopsBehindEnd = false;
  if (acc < 0.0 && jerk > 0.0) {
    const double tLow = std::min(t[0], -acc / jerk);
    if (vel + tLow * (acc + jerk * tLow / 2.0) < 0.0) {
      const double tStop = (-acc - std::sqrt(std::max(0.0, acc * acc - 2.0 * jerk * vel))) / jerk;
      double sStop = 0.0, vStop = 0.0, aStop = 0.0;
      M::calcPhaseByTime(tStop, jerk, vel, acc, sStop, vStop, aStop);
      if (!(pos + sStop > wL)) return IMD_NEXT_MODEL;
      stopsBehindEnd = true;
    }
  }
  double s = 0.0;
  M::calcPhaseByTime(t[0], jerk, vel, acc, s, velOut, accOut);
  const double rest = (wL - pos) - s;
  if (stopsBehindEnd) {
    if (ipoFailed(M::calcJrkPhaseByWay(wL - pos, jerk, acc, vel, accOut, velOut, t[0])) || !(velOut > 0.0)) {
      return IMD_NEXT_MODEL;
    }
  } else if (rest < -STD_IPO_EPS) {
    if (jerk != 0.0 && wL - pos > 0.0) {
      (void)M::calcJrkPhaseByWay(wL - pos, jerk, acc, vel, accOut, velOut, t[0]);
    } else {
      accOut = acc;
      velOut = vel;
    }
  } else if (rest > STD_IPO_EPS && std::fabs(accOut) > STD_IPO_EPS) {
    double vE = velOut;
    if (ipoFailed(M::calcAccPhaseByWay(rest, accOut, velOut, vE, t[1]))) return IMD_NEXT_MODEL;
    velOut = vE;
  }
  return boundaries(velOut, accOut, 1.0, LOWER_PH_END_ID_COMMANDED) == PH_BOUND_INSIDE ? IMD_KEEP : IMD_NEXT_MODEL;
}

std::int32_t StateIVAJFree::calcIntermediateZero(double pos, double wL, double jerk, double acc, double vel,
                                                 double& accOut, double& velOut, double* t) noexcept {
  const double j = acc >= 0.0 ? -jerk : jerk;
  t[2] = std::fabs(acc) / jerk;
  double s = 0.0;
  M::calcPhaseByTime(t[2], j, vel, acc, s, velOut, accOut);
  const double rest = (wL - pos) - s;
  if (rest < -STD_IPO_EPS) {
    if (wL - pos > 0.0) {
      (void)M::calcJrkPhaseByWay(wL - pos, j, acc, vel, accOut, velOut, t[2]);
    } else {
      // Already at the end of the limit trajectory: the state itself is
      // what the zone end gets, not the one after the acceleration is gone.
      accOut = acc;
      velOut = vel;
      t[2] = 0.0;
    }
  } else if (rest > STD_IPO_EPS && std::fabs(velOut) > STD_IPO_EPS) {
    t[3] = rest / velOut;
  }
  if (boundaries(velOut, accOut, 1.0, LOWER_PH_END_ID_COMMANDED) == PH_BOUND_INSIDE) {
    m_zeroModelFits = true;
    return IMD_KEEP;
  }
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  const TrajectoryParam l = last();
  const bool ltMoving = std::fabs(lt->accEnd) < STD_IPO_EPS && lt->velEnd > STD_IPO_EPS;
  if ((ltMoving || accOut > STD_IPO_EPS) && l.acc > STD_IPO_EPS &&
      (m_zeroModelFits || !ipoFailed(checkAccZeroApproachLowerBound()))) {
    if (accZeroApproach(l.pos, l.vel, l.acc) == IMD_NEG_VEL) return IMD_INTERMEDIATE;
  }
  return IMD_NEXT_MODEL;
}

std::int32_t StateIVAJFree::accZeroApproach(double pos, double vel, double acc) noexcept {
  double tAcc = m_cycleTime - m_timeRemain;
  double tJrk = 0.0, tVel = 0.0;
  const MotionResult r = optimizeAccPhaseToAccZero(pos, vel, acc, tAcc, tJrk, tVel);
  if (ipoFailed(r)) {
    MATH_TRACE_MSG("ReturnCode 0x%x: No solution from optimizeAccPhaseToAccZero(), State tick = %u.", r,
                   stateTick());
    return IMD_BRAKE;
  }
  m_timeRemain = m_cycleTime;
  const double times[7] = {0.0, tAcc, tJrk, tVel, 0.0, 0.0, 0.0};
  TrajectoryData ramp[7];
  if (ipoFailed(m_common->calcIntermediateRamp(false, pos, vel, acc, times, ramp))) return IMD_BRAKE;
  setImdRamp(ramp);
  return IMD_NEG_VEL;
}

bool StateIVAJFree::newtonStep(const double* f, const double* x, double& xNew) noexcept {
  const double df = f[1] - f[0];
  const double dx = x[1] - x[0];
  if (std::fabs(df) < STD_IPO_EPS || std::fabs(dx) < STD_IPO_EPS) return false;
  xNew = x[0] - f[0] / (df / dx);
  if (xNew >= 0.0) return true;
  if (xNew > -STD_IPO_EPS) {
    xNew = 0.0;
    return true;
  }
  return false;
}

namespace {

// One candidate of the search for the acceleration-to-zero ramp: the
// acceleration held for t, then taken back at the acceleration jerk.
struct AccZeroCandidate {
  double t = -1.0;
  double aJ = 0.0, vJ = 0.0, tJrk = 0.0, tVel = 0.0;
  double margin = 0.0;  // upper bound velocity less the end velocity
  bool feasible = false;
};

// True where the upper bound velocity cannot rise with the acceleration:
// points strictly falling in acceleration, never falling in velocity, joined
// by straight lines only. Then the bound is non-increasing in the
// acceleration everywhere it is defined.
bool upperBoundFallsWithAcc(const PhaseEndIpoData& list) noexcept {
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    const PhaseEnd& p = list[i];
    const PhaseEnd& q = list[i + 1];
    if (!(p.acc > q.acc) || !(p.vel <= q.vel)) return false;
    const bool curved = (p.type == PHASE_END_BEFORE_CONCAVE || p.type == PHASE_END_IN_CONCAVE) &&
                        (q.type == PHASE_END_IN_CONCAVE || q.type == PHASE_END_AFTER_CONCAVE);
    if (curved) return false;
  }
  return true;
}

// A margin far beyond the rounding of one evaluation.
bool clearMargin(const AccZeroCandidate& c) noexcept {
  const double tol = STD_IPO_EPS + 1e-8 * (std::fabs(c.vJ) + std::fabs(c.margin + c.vJ));
  return std::isfinite(c.margin) && std::isfinite(c.vJ) && std::fabs(c.margin) > tol && c.vJ > tol;
}

}  // namespace

MotionResult StateIVAJFree::optimizeAccPhaseToAccZero(double pos, double vel, double acc, double& tAcc, double& tJrk,
                                                      double& tVel) noexcept {
  const double j = m_common->getZoneLimits()->jrkAccMax;
  const double wZ = m_common->getZoneLimits()->wayEnd;
  const PhaseEndIpoData& upper = m_common->getPhaseEndCond()->upperIpoData;
  // Evaluates the candidate t; the last two are kept, a search may come back
  // to them.
  AccZeroCandidate kept[2];
  int keptNext = 0;
  MotionResult evalResult = IVAJ_OK;
  const auto evaluate = [&](double t) -> const AccZeroCandidate* {
    for (const AccZeroCandidate& k : kept) {
      if (k.t == t) return &k;
    }
    AccZeroCandidate& c = kept[keptNext];
    keptNext ^= 1;
    c = AccZeroCandidate{};
    double cJrk = acc / j, cVel = 0.0;
    const double cw = t * (vel + t * acc / 2.0);
    const double v1 = vel + t * acc;
    double sJ, vJ, aJ;
    M::calcPhaseByTime(cJrk, -j, v1, acc, sJ, vJ, aJ);
    const double rest = wZ - (pos + cw) - sJ;
    if (rest > 0.0) {
      cVel = vJ > STD_IPO_EPS ? rest / vJ : 0.0;
    } else {
      // Cut at the zone end; a constant phase that alone passes it leaves
      // no way for the jerk phase, and the search has no solution.
      const MotionResult r = M::calcJrkPhaseByWay(wZ - (pos + cw), -j, acc, v1, aJ, vJ, cJrk);
      if (ipoFailed(r)) {
        evalResult = r;
        return nullptr;
      }
    }
    double vLim = 0.0;
    c.t = t;
    c.aJ = aJ;
    c.vJ = vJ;
    c.tJrk = cJrk;
    c.tVel = cVel;
    c.feasible = M::checkPhaseEndCondUpperBound(upper, aJ, vLim) && vJ <= vLim;
    c.margin = vLim - vJ;
    return &c;
  };
  // The margin falls with t: a longer constant phase reaches the zone end
  // faster and with more acceleration, and the bound the list gives does not
  // rise with the acceleration where upperBoundFallsWithAcc holds. Where the
  // margin is clearly of one sign at both ends of what the bisection below
  // would still look at, every candidate in between has that sign too and
  // none ends the search early: its outcome is known and only the candidate
  // it ends on is evaluated (the same one, so the same result).
  const bool monotone = vel > 0.0 && acc > 0.0 && j > 0.0 && upperBoundFallsWithAcc(upper);
  double lo = 0.0, hi = tAcc;
  bool haveFeasible = false, haveInfeasible = false;
  double fFeas = 0.0, xFeas = 0.0, fInf = 0.0, xInf = 0.0;
  double bestT = 0.0, bestJrk = 0.0, bestVel = 0.0;
  bool found = false;
  int secantSteps = 0;
  bool useSecant = false;
  double secant = 0.0;
  double lastCandidate = -1.0, lastAJ = 0.0, lastVJ = 0.0, lastJrk = 0.0, lastVelT = 0.0;
  for (int round = 0; round < 10; ++round) {
    double t;
    if (useSecant) {
      t = secant;
    } else if (round == 9 && lo == 0.0) {
      t = 0.0;
    } else {
      t = (lo + hi) / 2.0;
    }
    useSecant = false;
    const AccZeroCandidate* c = evaluate(t);
    if (c == nullptr) {
      MATH_TRACE_MSG("ReturnCode 0x%x: No solution from calcJrkPhaseByWay(), State tick = %u.", evalResult,
                     stateTick());
      return IVAJ_E_GENERAL;
    }
    lastCandidate = t;
    lastAJ = c->aJ;
    lastVJ = c->vJ;
    lastJrk = c->tJrk;
    lastVelT = c->tVel;
    const double margin = c->margin;
    if (c->feasible) {
      found = true;
      bestT = t;
      bestJrk = c->tJrk;
      bestVel = c->tVel;
      if (t - lo <= 5e-6) break;
      lo = t;
      fFeas = margin;
      xFeas = t;
      haveFeasible = true;
    } else {
      hi = t;
      fInf = margin;
      xInf = t;
      haveInfeasible = true;
    }
    if (std::fabs(margin) < STD_IPO_EPS) break;
    if (round == 0 && monotone && clearMargin(*c)) {
      if (!c->feasible) {
        // Infeasible at the middle: the bisection halves towards zero and
        // ends on t = 0 in its last round. A candidate looked at out of turn
        // that cannot be evaluated decides nothing: the search goes on.
        const AccZeroCandidate* z = evaluate(0.0);
        if (z != nullptr && !z->feasible && clearMargin(*z)) {
          round = 8;
          continue;
        }
      } else {
        // Feasible at the middle: the bisection climbs towards hi until a
        // step is small enough; the candidate it ends on:
        double l = t, tEnd = t;
        for (int r = 1; r < 10; ++r) {
          tEnd = (l + hi) / 2.0;
          if (tEnd - l <= 5e-6) break;
          l = tEnd;
        }
        const AccZeroCandidate* e = evaluate(tEnd);
        if (e != nullptr && e->feasible && clearMargin(*e)) {
          bestT = tEnd;
          bestJrk = e->tJrk;
          bestVel = e->tVel;
          break;
        }
      }
    }
    if (haveFeasible && haveInfeasible && secantSteps < 2) {
      const double f[2] = {fFeas, fInf};
      const double x[2] = {xFeas, xInf};
      double xNew = 0.0;
      if (newtonStep(f, x, xNew) && xNew >= lo && xNew <= hi) {
        secant = xNew;
        useSecant = true;
        ++secantSteps;
      }
    }
  }
  if (found) {
    if (bestT < 0.0) {
      MATH_TRACE_MSG("ERR_NOK: the time of the beginning acc const t=%.13e phase is less 0.0 at State tick = %u.",
                     bestT, stateTick());
      return IVAJ_E_GENERAL;
    }
    // The zone end's curve is a chord between its points and may admit an
    // end state still accelerating beyond what the next zone's own curve
    // covers, which even the hardest braking within that zone, taking the
    // acceleration back there, leaves above its curve and above the full
    // deceleration the zone after holds, where the next zone lets nothing
    // pass. Only then the acceleration is lowered earlier: the latest such
    // start that zone takes (bounded bisection; both bounds fall with t).
    const ZoneEffLimits* nl = m_common->getNextZoneLimits();
    const PhaseEndCond* npec = m_common->getNextPhaseEndCond();
    const auto nextTakes = [&](const AccZeroCandidate& c) {
      if (nl == nullptr || npec == nullptr || npec->upperIpoData.size() < 2 || !(c.aJ > STD_IPO_EPS) ||
          !(c.aJ > npec->upperIpoData.front().acc + STD_IPO_EPS) || !(c.vJ > 0.0) || !(nl->jrkDecMax > 0.0) ||
          !(nl->decMax > 0.0)) {
        return true;
      }
      double vE = 0.0, aE = 0.0, vUp = 0.0;
      const PhaseEndIpoData& up = npec->upperIpoData;
      if (!brakedHardestThrough(c.vJ, c.aJ, *nl, vE, aE) || !(vE > 0.0) || aE > 0.0 || aE > up.front().acc ||
          aE < up.back().acc || !M::checkPhaseEndCondUpperBound(up, aE, vUp)) {
        return true;
      }
      const ZoneEffLimits* after = m_common->getAfterNextZoneLimits();
      return vE <= vUp * (1.0 + 1e-6) + STD_IPO_EPS || after == nullptr ||
             !aboveNextFullDecTrajectory(vE, aE, *after, m_common->getAfterNextLimitTrajectory());
    };
    // Still accelerating within what the next zone's curve covers, before a
    // next zone crossed within one cycle that takes the acceleration back
    // within itself, the chord may admit an end that even that hardest
    // braking leaves above the next zone's curve: the acceleration is
    // lowered earlier too, where lowering it at once does not end there.
    const auto endsAboveNext = [&](const AccZeroCandidate& c) {
      if (nl == nullptr || npec == nullptr || npec->upperIpoData.size() < 2 || !(c.aJ > STD_IPO_EPS) ||
          !(c.vJ > 0.0) || !(nl->jrkDecMax > 0.0) || !(nl->decMax > 0.0)) {
        return false;
      }
      double vE = 0.0, aE = 0.0, vUp = 0.0;
      const PhaseEndIpoData& up = npec->upperIpoData;
      return nl->wayEnd - nl->wayStart < c.vJ * m_cycleTime && brakedHardestThrough(c.vJ, c.aJ, *nl, vE, aE) &&
             vE > 0.0 && aE <= 0.0 && aE >= up.back().acc && M::checkPhaseEndCondUpperBound(up, aE, vUp) &&
             vE > vUp;
    };
    // The latest start of the lowering that still satisfies ok (bounded
    // bisection from lowering at once, z, which satisfies it).
    const auto latestLowering = [&](const AccZeroCandidate& z, const auto& ok) {
      double lo2 = 0.0, hi2 = bestT;
      bestT = 0.0;
      bestJrk = z.tJrk;
      bestVel = z.tVel;
      for (int k = 0; k < 40 && hi2 - lo2 > 1e-9; ++k) {
        const double m = 0.5 * (lo2 + hi2);
        const AccZeroCandidate* c = evaluate(m);
        if (c != nullptr && c->feasible && ok(*c)) {
          lo2 = m;
          bestT = m;
          bestJrk = c->tJrk;
          bestVel = c->tVel;
        } else {
          hi2 = m;
        }
      }
    };
    const auto takenInside = [&](const AccZeroCandidate& c) { return nextTakes(c) && !endsAboveNext(c); };
    const AccZeroCandidate* b = evaluate(bestT);
    if (b != nullptr && b->feasible && nextTakes(*b) && endsAboveNext(*b)) {
      const AccZeroCandidate* z = evaluate(0.0);
      if (z != nullptr && z->feasible && takenInside(*z)) latestLowering(*z, takenInside);
    } else if (b != nullptr && b->feasible && !nextTakes(*b)) {
      const AccZeroCandidate* z = evaluate(0.0);
      if (z == nullptr || !z->feasible || !nextTakes(*z)) return IVAJ_E_GENERAL;
      latestLowering(*z, nextTakes);
    }
    tAcc = bestT;
    tJrk = bestJrk;
    tVel = bestVel;
    return IVAJ_OK;
  }
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  // Even lowering at once ends above the zone end's curve, still
  // accelerating: taken for a limit trajectory that goes on, unless the
  // next zone's full deceleration cannot get below that state again, nor
  // the braking of the zone after a next zone crossed within one cycle.
  const ZoneEffLimits* next = m_common->getNextZoneLimits();
  if (lastCandidate == 0.0 && lt->velEnd > STD_IPO_EPS && lastAJ > STD_IPO_EPS &&
      !accelsAboveNextFullDec(lastVJ, lastAJ, next, m_common->getNextLimitTrajectory()) &&
      !brakedAboveNextEndCurve(lastVJ, lastAJ, next, m_common->getNextLimitTrajectory(),
                               m_common->getNextPhaseEndCond()) &&
      !brakedAboveDecBuildingAfterShortZone(lastVJ, lastAJ, m_cycleTime, next, m_common->getAfterNextZoneLimits(),
                                            m_common->getAfterNextLimitTrajectory(), m_common->getThirdZoneLimits(),
                                            m_common->getThirdLimitTrajectory())) {
    tAcc = 0.0;
    tJrk = lastJrk;
    tVel = lastVelT;
    return IVAJ_OK;
  }
  return IVAJ_E_GENERAL;
}

MotionResult StateIVAJFree::checkAccZeroApproachLowerBound() const noexcept {
  const TrajectoryParam l = last();
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  const double t = l.acc > 0.0 ? l.acc / lim->jrkAccMax : 0.0;
  double s, v, a;
  M::calcPhaseByTime(t, -lim->jrkAccMax, l.vel, l.acc, s, v, a);
  double vLim = 0.0;
  if (lim->wayEnd - l.pos > s && M::checkPhaseEndCondUpperBound(m_common->getPhaseEndCond()->upperIpoData, a, vLim) &&
      vLim < v - 1e-9) {
    return IVAJ_E_GENERAL;
  }
  return IVAJ_OK;
}

void StateIVAJFree::traceFreeRamp() const noexcept {
  MATH_TRACE_ERR("Imd error switch to emergency class needed in cmdTick=%u and stateTick=%u", cmdTick(), stateTick());
  MATH_TRACE_MSG("failed free ramp");
  for (std::uint32_t i = 0; i < 5; ++i) {
    const TrajectoryData& p = m_rampData[i];
    MATH_TRACE_MSG("rampData[%u]: type=%u, velStart=%.13e, velEnd=%.13e, accStart=%.13e, accEnd=%.13e, "
                   "wayStart=%.13e, wayEnd=%.13e, param=%.13e, dT=%.13e",
                   i, p.type, p.velStart, p.velEnd, p.accStart, p.accEnd, p.wayStart, p.wayEnd, p.param, p.dT);
  }
  m_common->setTraceError(true);
}

}  // namespace motion::core::ipo
