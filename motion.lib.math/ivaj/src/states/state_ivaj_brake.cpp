// Brake state: emergency trajectory back under the limit trajectory.

#include "motion/core/ipo/state_ivaj_brake.h"

#include <algorithm>
#include <cmath>

#include "motion/core/ipo/ivaj_approach.h"
#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {
using M = MathVAJTrajectory;
// Duration of a phase that holds standstill until a new target arrives.
constexpr double kStandstillPhaseTime = 1e9;  // s
}  // namespace

// The hold flag has to be cleared before the trajectory is built, because building it may set the
// flag again. The active state changes to brake only after that has succeeded, so on an error the
// state active before stays registered.
SwitchResult StateIVAJBrake::init(double /*dt*/, const TrajectoryParam& actual) {
  MATH_TRACE_MSG("Switch to state brake at cmdTick %u", m_common->getTick(IVAJ_TICK_CMD));
  m_common->setNxtZoneInitState(TRAJT_FREE);
  m_time = 0.0;
  m_phaseIdx = 0;
  m_phaseCnt = 5;
  m_holdStandstill = false;
  MATH_TRACE_MSG("startCond: vel:%.13e, acc:%.13e, jrk:%.13e, way%.13e", actual.vel, actual.acc, actual.jrk,
                 actual.pos);
  m_common->setTraceError(true);
  if (ipoFailed(initializeEmergencyTrajectory(actual))) return SWITCH_ERROR;
  m_common->setActiveExecState(TRAJT_BRAKE);
  return SWITCH_STAY;
}

// The step is computed here and kept in m_values, m_rest and m_stepResult; interpolate only hands
// these out. This method therefore has to run first in a cycle. A new braking signal gives the
// axis back to the free state before any step is made.
SwitchResult StateIVAJBrake::checkPreInterpolation(double& time, double velTarget, double /*accTarget*/) {
  if (m_brakingLimit->newBrakingSignal()) return SWITCH_TO_FREE;
  // Holding standstill for a commanded velocity of 0: a new target resumes.
  if (m_holdStandstill && velTarget > STD_IPO_EPS) return SWITCH_TO_FREE;
  m_stepResult = interpolationStep(time, m_values);
  if (!ipoFailed(m_stepResult)) return SWITCH_STAY;
  MATH_TRACE_MSG("Error 0x%x from interpolationStep() at stateTick %u", m_stepResult,
                 m_common->getTick(IVAJ_TICK_STATE));
  return SWITCH_ERROR;
}

MotionResult StateIVAJBrake::interpolationStep(double& dt, TrajectoryParam& out) noexcept {
  // The time is summed up from the start of the trajectory, not from the start of the phase.
  m_time += dt;
  return m_common->interpolateTrajectory(m_trajectory, m_phaseCnt, m_phaseIdx, m_time, m_rest, out);
}

MotionResult StateIVAJBrake::interpolate(double& time, TrajectoryParam& out) {
  out = m_values;
  time = m_rest;
  return m_stepResult;
}

// Computes the way until the velocity is vT when A is held first and then taken back to zero with
// jerk J. With V = 1.5, A = -2, J = 4 and vT = 0 the take-back lasts 0.5 s and has to start at
// velocity 0.5. The hold before it lasts (1.5 - 0.5) / 2 = 0.5 s, and the way is about 0.583.
MotionResult StateIVAJBrake::calcApproachDecisionRamp(double V, double A, double vT, double J, double& w,
                                                      double* T) noexcept {
  const double a = std::fabs(A);
  const double t = a / J;
  const double vChange = J * t * t / 2.0 + vT;
  // Even taking the deceleration back at once would end below vT. The way of minus infinity makes
  // a comparison with the stop way come out in favour of easing the deceleration.
  if (V + STD_IPO_EPS < vChange) {
    w = -INFINITY;
    T[0] = -INFINITY;
    return 0x00120009u;
  }
  // Without a deceleration there is nothing to hold, and the division by zero is avoided.
  const double tc = a > 0.0 ? std::max((V - vChange) / a, 0.0) : 0.0;
  w = vT * t + tc * vChange + J * t * t * t / 6.0 + a * tc * tc / 2.0;
  T[0] = tc;
  T[1] = t;
  return IVAJ_OK;
}

// Gives the times of a ramp with jerk J upwards or downwards, a constant deceleration and a
// closing jerk +J that reaches vT at zero acceleration. The closing time t comes from the way
// condition and fixes the held deceleration at J * t; the other two times follow from it.
MotionResult StateIVAJBrake::calcApproachRamp(bool jerkUp, double V, double A, double J, double dist, double vT,
                                              double* T3) const noexcept {
  T3[0] = T3[1] = T3[2] = -1.0;
  double t = 0.0;
  if (!IVAJApproach::solveApproachQuadratic(jerkUp, A, J, V - vT, vT, dist, t)) {
    MATH_TRACE_MSG("Error ERR_NO_QUAD_ROOT_SOLUTION from emergency calculation at tick %u",
                   m_common->getTick(IVAJ_TICK_CMD));
    return IVAJ_E_NO_QUAD_ROOT;
  }
  // The hold time below is divided by t. T3 still holds -1 here, so the caller must replace the
  // times when it gets this code.
  if (t < STD_IPO_EPS) {
    MATH_TRACE_MSG("Degenerated times from emergency calculation at tick %u", m_common->getTick(IVAJ_TICK_CMD));
    return 0x0012000Bu;
  }
  const double dV = V - vT;
  const double J2 = J * J;
  // The first time is the one needed to get from A to -J * t. The second spreads the velocity
  // still to be lost over the held deceleration. With A = 0, J = 2, dV = 4 and t = 1, jerking down
  // gives 1 s each: the jerk phases lose 1 each and the hold loses 2.
  if (jerkUp) {
    T3[0] = -A / J - t;
    T3[1] = (2.0 * J * dV - A * A) / (2.0 * J2 * t);
  } else {
    T3[0] = t + A / J;
    T3[1] = (2.0 * J * dV + A * A) / (2.0 * J2 * t) - t;
  }
  T3[2] = t;
  // Rounding can push a time that is really zero just below it; such values are set back to zero.
  for (int i = 0; i < 3; ++i) {
    if (T3[i] > -STD_IPO_EPS && T3[i] < 0.0) T3[i] = 0.0;
  }
  return IVAJ_OK;
}

// The emergency jerk decides the form of the trajectory. An infinite value leads to a ramp to the
// lower of target and limit velocity, NaN is an error, and a finite value gives a three-phase stop
// at stopWay.
MotionResult StateIVAJBrake::initializeEmergencyTrajectory(const TrajectoryParam& actual) noexcept {
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  if (lt == nullptr || lim == nullptr) return IVAJ_E_POINTER;
  double stopWay = 0.0;
  const double J = emergencyJerk(*m_common, actual, stopWay);
  if (std::isinf(J)) {
    return initializeEmergencyTrajectoryToTargetVel(actual, std::min(m_common->getTargetVelocity(), lt->velEnd));
  }
  if (std::isnan(J)) return IVAJ_E_STEP;
  const double dist = stopWay - actual.pos;
  const double vel = actual.vel;
  const double acc = actual.acc;
  bool jerkUp = false;
  if (acc < -STD_IPO_EPS) {
    double w = 0.0;
    double T[2] = {0.0, 0.0};
    if (ipoFailed(calcApproachDecisionRamp(vel, acc, 0.0, J, w, T))) return IVAJ_E_STEP;
    // Keeping the present deceleration would stop the axis short of stopWay, so it is eased first.
    // Without a deceleration jerkUp stays false, as braking still has to be built up.
    jerkUp = actual.pos + w + STD_IPO_EPS < stopWay;
  }
  double T3[3];
  const MotionResult r = calcApproachRamp(jerkUp, vel, acc, J, dist, 0.0, T3);
  if (ipoFailed(r)) return IVAJ_E_STEP;
  if (r == 0x0012000Bu) {
    // Degenerate approach: no ramp phases; the trajectory ends at once and
    // the free state takes over from the actual values.
    T3[0] = T3[1] = T3[2] = 0.0;
  }
  static constexpr GeneralPhaseType kinds[3] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double params[3] = {jerkUp ? J : -J, 0.0, J};
  M::fillTrajectoryData(3, kinds, T3, params, TrajectoryParam{actual.pos, vel, acc, 0.0}, m_trajectory);
  // The two spare phases take no time and sit at the end way of the ramp, so all five entries are
  // defined and the way has no jump.
  for (int i = 3; i < 5; ++i) {
    m_trajectory[i] = TrajectoryData{};
    m_trajectory[i].wayStart = m_trajectory[i].wayEnd = m_trajectory[2].wayEnd;
  }
  if (m_trajectory[2].wayEnd > lim->wayEnd + STD_IPO_EPS) {
    const MotionResult c = m_common->cutOffTrajectory(m_trajectory, 5, lim->wayEnd);
    if (ipoFailed(c)) {
      MATH_TRACE_MSG("Error 0x%x from cutOffTrajectory() at cmd tick %u", c, m_common->getTick(IVAJ_TICK_CMD));
      return c;
    }
  }
  return IVAJ_OK;
}

// Ramps to vT with jerks 1.5 times the zone's limits and then cruises to the zone end. Only the
// jerks are raised by this factor, not the acceleration limits.
MotionResult StateIVAJBrake::initializeEmergencyTrajectoryToTargetVel(const TrajectoryParam& actual,
                                                                      double vT) noexcept {
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  const double jA = 1.5 * lim->jrkAccMax;
  const double jD = 1.5 * lim->jrkDecMax;
  // The limits are widened to the acceleration the axis already has, so that the start lies inside
  // them: with accMax 2 and an actual 3, the ramp is computed with 3.
  const double accLimit = std::max(lim->accMax, actual.acc);
  const double decLimit = std::max(-actual.acc, lim->decMax);
  double T[4] = {0.0, 0.0, 0.0, 0.0};
  bool accelerating = false;
  const MotionResult r =
      M::calcPhaseTimesToTargetVelocity(actual.vel, actual.acc, vT, accLimit, decLimit, jA, jD, T, accelerating);
  if (ipoFailed(r)) return r;
  static constexpr GeneralPhaseType kinds[4] = {PHASE_JRK_CONST, PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double upJerks[4] = {jD, jA, 0.0, -jA};
  const double downJerks[4] = {-jA, -jD, 0.0, jD};
  M::fillTrajectoryData(4, kinds, T, accelerating ? upJerks : downJerks,
                        TrajectoryParam{actual.pos, actual.vel, actual.acc, 0.0}, m_trajectory);
  const TrajectoryData& p3 = m_trajectory[3];
  const double rest = lim->wayEnd - p3.wayEnd;
  // The ramp ends inside the zone, and the fifth phase covers the rest. A rest of 3 at velocity
  // 1.5 lasts 2 s; a rest within the tolerance gets zero way and zero time.
  if (rest > -STD_IPO_EPS) {
    TrajectoryData& p4 = m_trajectory[4];
    p4 = TrajectoryData{};
    p4.type = PHASE_VEL_CONST;
    p4.velStart = p4.velEnd = p4.param = p3.velEnd;
    p4.accStart = p4.accEnd = p3.accEnd;
    p4.wayStart = p3.wayEnd;
    if (p3.velEnd > STD_IPO_EPS) {
      p4.wayEnd = lim->wayEnd;
      p4.dWay = rest > STD_IPO_EPS ? rest : 0.0;
      p4.dT = rest > STD_IPO_EPS ? rest / p3.velEnd : 0.0;
    } else {
      // Target velocity 0: the axis stands still short of the zone end
      // instead of cruising an infinite time at velocity 0.
      p4.velStart = p4.velEnd = p4.param = 0.0;
      p4.wayEnd = p4.wayStart;
      p4.dWay = 0.0;
      p4.dT = kStandstillPhaseTime;
      // With this flag, checkPreInterpolation leaves the state as soon as a velocity above zero is
      // commanded, without waiting for the long phase to end.
      m_holdStandstill = true;
    }
    return IVAJ_OK;
  }
  // The ramp alone passes the zone end, so it is shortened there.
  const MotionResult c = m_common->cutOffTrajectory(m_trajectory, 5, lim->wayEnd);
  if (ipoFailed(c)) {
    MATH_TRACE_MSG("Error 0x%x from cutOffTrajectory() at cmd tick %u", c, m_common->getTick(IVAJ_TICK_CMD));
    return c;
  }
  return IVAJ_OK;
}

}  // namespace motion::core::ipo
