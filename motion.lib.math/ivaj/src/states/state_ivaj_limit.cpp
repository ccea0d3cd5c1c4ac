// Intermediate and limit states of the zone-based interpolator.

#include <cmath>
#include <limits>

#include "motion/core/ipo/state_ivaj_intermediate.h"
#include "motion/core/ipo/state_ivaj_limit.h"
#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {
using M = MathVAJTrajectory;
// Marks a target that has not been taken over yet. checkTargetDynamic() asks for it with isnan,
// because a tolerance comparison against NaN is false and would read as "unchanged".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// How far the actual values may lie off the limit trajectory when the limit
// state starts on it.
constexpr double kOnPhaseVelTol = 1e-6;
constexpr double kOnPhaseAccTol = 1e-5;
}  // namespace

// ---- intermediate ----

StateIVAJIntermediate::StateIVAJIntermediate(IVAJCommon* common, BrakingLimit* brakingLimit) noexcept
    : m_common(common), m_targetVel(kNaN), m_targetAcc(kNaN), m_brakingLimit(brakingLimit) {}

// Targets, actual values and ramp are taken over as one set; m_time and m_phaseIdx restart at 0
// because they count from the start of the new ramp.
SwitchResult StateIVAJIntermediate::init(double /*dt*/, const TrajectoryParam& actual) {
  MATH_TRACE_MSG("Switch to state intermediate at tick : %u", m_common->getTick(IVAJ_TICK_CMD));
  m_common->setNxtZoneInitState(TRAJT_FREE);
  m_targetVel = m_common->getTargetVelocity();
  m_targetAcc = m_common->getTargetAcceleration();
  m_values = actual;
  m_time = 0.0;
  m_phaseIdx = 0;
  m_common->getIntermediateRamp(m_ramp);
  // The ramp must not run past the zone end unnoticed: the interpolator
  // switches zones only where a state's trajectory ends.
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  // Index 6 is the last of the seven phases, so its wayEnd is where the whole ramp ends. An
  // overrun of up to STD_IPO_EPS is tolerated, and without zone limits nothing is cut.
  if (lim != nullptr && m_ramp[6].wayEnd > lim->wayEnd + STD_IPO_EPS) {
    const MotionResult c = m_common->cutOffTrajectory(m_ramp, 7, lim->wayEnd);
    if (ipoFailed(c)) return SWITCH_ERROR;
  }
  m_common->setActiveExecState(TRAJT_INTERMEDIATE);
  return SWITCH_STAY;
}

// Decides first and steps second: on a switch to the free or limit state neither time nor m_values
// has been touched, so the whole step is still to be done from the same point. A successful step
// leaves its values in m_values for interpolate().
SwitchResult StateIVAJIntermediate::checkPreInterpolation(double& time, double velTarget, double accTarget) {
  if (m_brakingLimit->newBrakingSignal()) return SWITCH_TO_FREE;
  if (checkTargetDynamic(velTarget, accTarget)) return checkSwitchToLimit() ? SWITCH_TO_LIMIT : SWITCH_TO_FREE;
  m_stepResult = interpolationStep(time, m_values);
  if (!ipoFailed(m_stepResult)) return SWITCH_STAY;
  MATH_TRACE_MSG("Error 0x%x from interpolationStep() at State tick = %u.", m_stepResult,
                 m_common->getTick(IVAJ_TICK_STATE));
  return SWITCH_ERROR;
}

// Adds the step to the time since the ramp's start and leaves dt itself alone; m_rest is what
// interpolate() later reports as time.
MotionResult StateIVAJIntermediate::interpolationStep(double& dt, TrajectoryParam& out) noexcept {
  m_time += dt;
  return m_common->interpolateTrajectory(m_ramp, m_phaseCnt, m_phaseIdx, m_time, m_rest, out);
}

// Computes nothing: it hands out what the last step in checkPreInterpolation() stored, so that
// call must come first. Calling this twice does not advance the ramp.
MotionResult StateIVAJIntermediate::interpolate(double& time, TrajectoryParam& out) {
  out = m_values;
  time = m_rest;
  return m_stepResult;
}

// A velocity target that moves either way by more than STD_IPO_EPS counts in every phase. A new
// acceleration target counts only while the current phase is PHASE_JRK_POS or holds a positive
// acceleration; during constant velocity, for instance, it is ignored.
bool StateIVAJIntermediate::checkTargetDynamic(double vT, double aT) const noexcept {
  if (std::isnan(m_targetVel) || std::fabs(m_targetVel - vT) > STD_IPO_EPS) return true;
  if (!std::isnan(m_targetAcc) && std::fabs(m_targetAcc - aT) <= STD_IPO_EPS) return false;
  // Should m_phaseIdx have reached m_phaseCnt, the last phase is judged instead of an entry behind
  // it.
  const std::uint32_t idx = m_phaseIdx < m_phaseCnt ? m_phaseIdx : m_phaseCnt - 1;
  const TrajectoryData& p = m_ramp[idx];
  return p.type == PHASE_JRK_POS || ((p.type & PHASE_KIND_MASK) == PHASE_ACC_CONST && p.param > 0.0);
}

// Turns the last position into an offset on the limit trajectory and compares velocity and
// acceleration there. The tolerances, 1e-9 and 1e-7, are tighter than the kOnPhase ones that
// StateIVAJLimit::init() applies on entry.
bool StateIVAJIntermediate::checkSwitchToLimit() const noexcept {
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  if (lt == nullptr) return false;
  const TrajectoryParam last = m_common->getLastIpoValues();
  const double offset = last.pos - lt->wayStart;
  // Outside its own way the phase says nothing about the limit; the formulas below would merely
  // extrapolate it.
  if (offset < 0.0 || offset > lt->dWay) return false;
  double v = 0.0, a = 0.0, t = 0.0;
  switch (lt->type & PHASE_KIND_MASK) {
    case PHASE_VEL_CONST:
      return std::fabs(last.vel - lt->velStart) < 1e-9 && std::fabs(last.acc) < 1e-7;
    case PHASE_ACC_CONST:
      if (std::fabs(last.acc - lt->accStart) >= 1e-7) return false;
      if (ipoFailed(M::calcAccPhaseByWay(offset, lt->accStart, lt->velStart, v, t))) return false;
      return std::fabs(v - last.vel) < 1e-9;
    case PHASE_JRK_CONST:
      if (ipoFailed(M::calcJrkPhaseByWay(offset, lt->param, lt->accStart, lt->velStart, a, v, t))) return false;
      return std::fabs(v - last.vel) < 1e-9 && std::fabs(a - last.acc) < 1e-7;
    default:
      return false;
  }
}

// ---- limit ----

SwitchResult StateIVAJLimit::init(double /*dt*/, const TrajectoryParam& actual) {
  const std::uint32_t cmdTick = m_common->getTick(IVAJ_TICK_CMD);
  const std::uint32_t stateTick = m_common->getTick(IVAJ_TICK_STATE);
  MATH_TRACE_MSG("Switch to state limit at cmdTick %d", static_cast<int>(cmdTick));
  m_common->setNxtZoneInitState(m_common->isNxtLimTrajtContinuous() ? TRAJT_LIMIT : TRAJT_FREE);
  m_timeInPhase = 0.0;
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  if (lt == nullptr) return SWITCH_ERROR;
  // Later steps read this copy, so the state keeps following the phase on which it located its
  // start time.
  m_rampData = *lt;
  const double offset = actual.pos - m_rampData.wayStart;
  MotionResult code = IVAJ_OK;
  if (offset <= -STD_IPO_EPS) {
    MATH_TRACE_MSG("Error ERR_IVAJ_NEGATIVE_WAY at cmdTick %u, stateTick %u: startCond.m_way=%.9e, "
                   "m_rampData.m_wayStart=%.9e",
                   cmdTick, stateTick, actual.pos, m_rampData.wayStart);
    code = IVAJ_E_LT_START;
  } else {
    // Offsets between -STD_IPO_EPS and 0 count as rounding and start at the very beginning of the
    // phase.
    const double s = offset > 0.0 ? offset : 0.0;
    double v = 0.0, a = 0.0;
    switch (m_rampData.type & PHASE_KIND_MASK) {
      case PHASE_VEL_CONST:
        // Way over velocity: 0.2 at velStart 0.5 gives 0.4 as the time in the phase. At near
        // standstill the division is avoided and the time stays 0.
        m_timeInPhase = m_rampData.velStart > STD_IPO_EPS ? s / m_rampData.velStart : 0.0;
        break;
      case PHASE_ACC_CONST:
        // For a way of 1e-12 or less the start time stays at the 0 set above.
        if (s > 1e-12) code = M::calcAccPhaseByWay(s, m_rampData.param, m_rampData.velStart, v, m_timeInPhase);
        break;
      case PHASE_JRK_CONST:
        code = M::calcJrkPhaseByWay(s, m_rampData.param, m_rampData.accStart, m_rampData.velStart, a, v,
                                    m_timeInPhase);
        break;
      default:
        MATH_TRACE_MSG("Unknown ramp type 0x%x at cmdTick %u, stateTick %u", m_rampData.type, cmdTick, stateTick);
        code = IVAJ_E_LT_KIND;
        break;
    }
  }
  if (ipoFailed(code)) {
    MATH_TRACE_MSG("Error 0x%x at cmdTick %u, stateTick %u: limit trajectory type %u, dWay=%.9e, param=%.9e, "
                   "accStart=%.9e, velStart=%.9e, timeInPhase=%.9e",
                   code, cmdTick, stateTick, m_rampData.type, offset, m_rampData.param, m_rampData.accStart,
                   m_rampData.velStart, m_timeInPhase);
    return SWITCH_ERROR;
  }
  // The next-zone choice was made when this state started in the previous
  // zone; limits changed since then may have moved the limit trajectory
  // away from the actual values. Following it would jump: leave instead.
  TrajectoryParam onPhase{};
  // A separate variable, because interpolateTrajectoryPhase() may change the time it is given and
  // m_timeInPhase must keep the located start time for the following steps.
  double t = m_timeInPhase;
  (void)m_common->interpolateTrajectoryPhase(m_rampData, t, onPhase);
  if (std::fabs(onPhase.vel - actual.vel) > kOnPhaseVelTol || std::fabs(onPhase.acc - actual.acc) > kOnPhaseAccTol) {
    // On the limit trajectory's start velocity with more deceleration than
    // it has, the values fall below it: within the zone's deceleration limit
    // the free state takes them on, the brake state would exceed the jerk.
    const ZoneEffLimits* lim = m_common->getZoneLimits();
    // Example: velStart 2.0 with accStart -1, actual values 2.0 and -3, decMax 5. The
    // accelerations differ by 2, but -3 is not below -5, so the free state takes over.
    if (lim != nullptr && std::fabs(actual.vel - m_rampData.velStart) < STD_IPO_EPS &&
        actual.acc >= -lim->decMax - STD_IPO_EPS) {
      return SWITCH_TO_FREE;
    }
    return m_common->checkForEmergencyMode(actual) ? SWITCH_TO_BRAKE : SWITCH_TO_FREE;
  }
  // Reached only once the start time is found and the phase agrees with the actual values there;
  // the early returns above skip it.
  m_common->setActiveExecState(TRAJT_LIMIT);
  return SWITCH_STAY;
}

// The acceleration target plays no part on the limit trajectory. As in the intermediate state, a
// switch is returned before any time is added.
SwitchResult StateIVAJLimit::checkPreInterpolation(double& time, double velTarget, double /*accTarget*/) {
  const bool signal = m_brakingLimit->newBrakingSignal();
  const bool changed = checkTargetDynamic(velTarget);
  if (signal || changed) return SWITCH_TO_FREE;
  m_stepResult = interpolationStep(time, m_values);
  if (!ipoFailed(m_stepResult)) return SWITCH_STAY;
  MATH_TRACE_MSG("Error 0x%x from interpolationStep() at stateTick %u", m_stepResult,
                 m_common->getTick(IVAJ_TICK_STATE));
  return SWITCH_ERROR;
}

// m_timeInPhase keeps the sum of all steps, while m_time is a working copy that the call may
// change. The changed value goes back through dt and again through interpolate().
MotionResult StateIVAJLimit::interpolationStep(double& dt, TrajectoryParam& out) noexcept {
  m_timeInPhase += dt;
  m_time = m_timeInPhase;
  const MotionResult r = m_common->interpolateTrajectoryPhase(m_rampData, m_time, out);
  dt = m_time;
  return r;
}

MotionResult StateIVAJLimit::interpolate(double& time, TrajectoryParam& out) {
  out = m_values;
  time = m_time;
  return m_stepResult;
}

// Only a target below the trajectory's velocity ends the state; a raised one changes nothing,
// since the limit is already being followed. Kinds not handled here report no change.
bool StateIVAJLimit::checkTargetDynamic(double vT) const noexcept {
  if ((m_rampData.type & PHASE_KIND_MASK) == PHASE_VEL_CONST) return m_rampData.param > vT + STD_IPO_EPS;
  if (m_rampData.type == PHASE_JRK_POS && m_rampData.velEnd > 0.0 && m_rampData.param != 0.0) {
    // Time at which the acceleration reaches zero. With accStart -2, param 50 and velStart 1.0 it
    // is 0.04, and the velocity there, the lowest of the curve, is 0.96: a target of 0.9 ends the
    // state, one of 0.97 does not.
    const double t = -m_rampData.accStart / m_rampData.param;
    return m_rampData.velStart + t * (m_rampData.accStart + m_rampData.param * t / 2.0) > vT + STD_IPO_EPS;
  }
  return false;
}

}  // namespace motion::core::ipo
