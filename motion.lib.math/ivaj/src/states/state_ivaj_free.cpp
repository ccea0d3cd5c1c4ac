// Free state: free ramp, switch rules, acceleration and zero-acceleration
// models.

#include "motion/core/ipo/state_ivaj_free.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "motion/core/ipo/ivaj_approach.h"
#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {

using M = MathVAJTrajectory;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kStandstillPhaseTime = 1e9;  // s

// The tolerance grows with the size of the values. Compared with 0.0, only zero itself and values
// below the smallest normal double count as equal, so this is no test for a small velocity.
bool relEqual(double a, double b) noexcept {
  const double d = std::fabs(a - b);
  return d <= 2.0 * 2.220446049250313e-16 * std::fabs(a + b) || d < 2.2250738585072014e-308;
}

constexpr GeneralPhaseType kRampKinds[4] = {PHASE_JRK_CONST, PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};

}  // namespace

// The NaN targets stand for "none set yet": checkTargetDynamic treats a NaN as a change.
StateIVAJFree::StateIVAJFree(IVAJCommon* common, BrakingLimit* brakingLimit) noexcept
    : m_common(common), m_targetVel(kNaN), m_targetAcc(kNaN), m_brakingLimit(brakingLimit) {}

std::int32_t StateIVAJFree::boundaries(double vel, double acc, double factor, LowerPhaseEndCondID id) const noexcept {
  return m_common->checkPhaseBoundaries(vel, acc, factor, id);
}

std::int32_t StateIVAJFree::rampEndBoundary(double vel, double acc) noexcept {
  return boundaries(vel, acc, 0.99, lowerId());
}

// Loads the targets and the start values before checkSwitchToLimit, which reads them from the
// members, and builds the ramp only when no other state has to take over. The free state is
// registered as active at the very end, so a failed ramp does not register it.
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
    // The reduced velocity is kept separately. While it is not zero, initializeTrajectory turns
    // off the intermediate checks, and checkTargetDynamic does not take the higher commanded
    // velocity for a new target.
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

// Rebuilds the ramp if the braking signal or the target changed, makes the step, and then checks
// whether the axis can still meet the conditions at the zone end. The step result waits in
// m_actual until interpolate fetches it. When another state has to take over, time returns the
// part of the cycle left for it.
SwitchResult StateIVAJFree::checkPreInterpolation(double& time, double velTarget, double accTarget) {
  // The full cycle time has to be saved now, because interpolationStep overwrites time with the
  // remainder. accZeroApproach needs both.
  m_cycleTime = time;
  const bool signal = m_brakingLimit->newBrakingSignal();
  if (signal || checkTargetDynamic(velTarget, accTarget)) {
    m_targetVel = velTarget;
    m_targetAcc = accTarget;
    // The new ramp starts from the last interpolated point, so position, velocity and acceleration
    // continue without a jump.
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
  const std::int32_t r = checkIntermediate(m_actual.pos, m_actual.vel, m_actual.acc);
  // An exhausted model sequence leads to the intermediate state only if a ramp model is set; with
  // m_imdRampModel at 0 the same result means braking.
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
  return SWITCH_STAY;
}

MotionResult StateIVAJFree::interpolationStep(double& time, TrajectoryParam& out) noexcept {
  m_rampTime += time;
  const MotionResult r =
      m_common->interpolateTrajectory(m_rampData, m_phaseCnt, m_phaseIdx, m_rampTime, m_timeRemain, out);
  // The used time has to be taken before time is overwritten with the remainder. A failed step
  // counts as no time used.
  m_timeUsed = ipoFailed(r) ? 0.0 : time - m_timeRemain;
  time = m_timeRemain;
  return r;
}

MotionResult StateIVAJFree::interpolate(double& time, TrajectoryParam& out) {
  out = m_actual;
  time = m_timeRemain;
  // The snapshot is taken when the step is handed out and not when it is computed. During the
  // checks it therefore still marks the previous point, or the ramp start if the ramp was just
  // rebuilt.
  actualizeScndData();
  return m_ipoResult;
}

// At standstill, and where m_noCheck says that the ramp end already fits, the intermediate check
// is left out.
bool StateIVAJFree::getCheckMode() const noexcept {
  if (m_noCheck) return false;
  return !(std::fabs(m_actual.vel) < STD_IPO_EPS && std::fabs(m_actual.acc) < STD_IPO_EPS);
}

bool StateIVAJFree::checkTargetDynamic(double targetVel, double targetAcc) const noexcept {
  // After a reduction, a command at or above the reduced velocity is treated as that velocity.
  // With 0.5 in force, 0.8 is no change, while 0.3 is one and leads to a new ramp.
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

// Looks dt beyond the snapshot. Phase index and time are local copies, so the running ramp is not
// moved on.
void StateIVAJFree::scndInterpolationStep(double dt, TrajectoryParam& out) const noexcept {
  std::uint32_t idx = m_scndData.phaseIdx;
  double t = m_scndData.rampTime + dt;
  double rest = 0.0;
  (void)m_common->interpolateTrajectory(m_rampData, m_phaseCnt, idx, t, rest, out);
}

void StateIVAJFree::setImdRamp(const TrajectoryData* ramp) noexcept {
  for (int i = 0; i < 7; ++i) m_imdRamp[i] = ramp[i];
}

// Compares the start with the limit trajectory: a matching start moves onto it, and otherwise the
// emergency check decides about braking. A target clearly below the velocity the limit trajectory
// dips to keeps the free state before either test is made.
SwitchResult StateIVAJFree::checkSwitchToLimit() const noexcept {
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  if (lt == nullptr) return SWITCH_STAY;
  bool found = false;
  double vL = 0.0;
  if ((lt->type & PHASE_KIND_MASK) == PHASE_VEL_CONST) {
    vL = lt->param;
    found = true;
  } else if (lt->type == PHASE_JRK_POS && lt->velEnd > 0.0) {
    // The velocity is lowest where the acceleration crosses zero. From velocity 3 and acceleration
    // -2 with jerk 4, that is after 0.5 s at velocity 2.5.
    const double t = -lt->accStart / lt->param;
    vL = lt->velStart + t * (lt->accStart + lt->param * t / 2.0);
    found = true;
  }
  if (found && m_targetVel < vL - STD_IPO_EPS) return SWITCH_STAY;
  if (m_targetVel > 0.0 && std::fabs(m_actual.vel - lt->velStart) <= STD_IPO_EPS &&
      std::fabs(m_actual.acc - lt->accStart) <= STD_IPO_EPS) {
    return SWITCH_TO_LIMIT;
  }
  return m_common->checkForEmergencyMode(m_actual) ? SWITCH_TO_BRAKE : SWITCH_STAY;
}

// Measures how much velocity changes while the acceleration is taken back, as a ratio to the room
// left up to velLim or down to zero. The ratio f is also the factor by which the jerk must grow to
// just fit. With acceleration 2, jerk 4 and a room of 0.4 the change is 0.5, so f is 1.25 and the
// limit would be passed.
MotionResult StateIVAJFree::checkOvershoot(double vel, double acc, double velLim, double jrkAcc, double jrkBraking,
                                           double& f) noexcept {
  if (acc > STD_IPO_EPS) {
    const double den = (velLim - vel) * jrkAcc;
    // Without room no finite jerk fits. The second test keeps a tiny denominator out of the
    // division.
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

// The raised jerk jrkAcc * f brings the acceleration to zero exactly at velLim. For acceleration
// 2, jerk 4 and f = 1.25 that takes 0.4 s and gains 0.4. A second part then goes down from velLim
// to vT; if velLim is not above vT, the ramp ends after the first phase.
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
      // tA is the time to reach accMax, tV the jerk time if accMax is not reached. If tA is
      // shorter, a hold makes up the difference: for D = 6 with jB and accMax both 2, tA is 1 s
      // and each jerk phase loses 1, so holding 2 for 2 s covers the remaining 4.
      if (tA < tV - STD_IPO_EPS) times[2] = (D - jB * tA * tA) / accMax;
      times[1] = times[3] = std::fabs(tA - tV) > STD_IPO_EPS ? std::min(tA, tV) : tA;
    }
  }
  const double params[4] = {-jrkAcc * f, -jB, 0.0, jB};
  M::fillTrajectoryData(4, kRampKinds, times, params, TrajectoryParam{pos, vel, acc, 0.0}, m_rampData);
  return IVAJ_OK;
}

// Mirrors the upper case: the braking jerk is raised by f so that the deceleration ends just as
// the velocity reaches zero. The ramp then climbs from standstill to vT with jrkAcc, or stays at
// standstill if vT is zero.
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

// Builds the five phases of the free ramp: four for the change to the target velocity and a fifth
// to the zone end. It also restarts the intermediate check at its first model and decides through
// m_noCheck whether that check is needed at all. The member m_targetAcc is read besides the
// parameter targetAcc, so callers set it beforehand.
MotionResult StateIVAJFree::initializeTrajectory(const TrajectoryParam& start, const ZoneEffLimits& limits,
                                                 double targetVel, double targetAcc, double velLimStart) noexcept {
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  const PhaseEndCond* pec = m_common->getPhaseEndCond();
  if (lt == nullptr || pec == nullptr) return IVAJ_E_POINTER;
  m_noCheck = false;
  m_imdModel = 1;
  m_imdRampModel = 0;
  m_imdDecState = 0;
  // std::min with a NaN as first argument returns NaN, hence the separate case for an unset target
  // acceleration.
  m_imdAccLimit = std::isnan(m_targetAcc) ? pec->phaseEnds[0].acc : std::min(m_targetAcc, pec->phaseEnds[0].acc);
  const double jB = m_brakingLimit->getJrkBraking();
  const double dB = m_brakingLimit->getDecBraking();
  const double ja = limits.jrkAccMax;
  double vT = targetVel;
  if (lt->type == PHASE_JRK_POS && std::fabs(lt->accEnd) < STD_IPO_EPS && 0.01 * targetVel < lt->velEnd &&
      lt->velEnd < targetVel) {
    vT = lt->velEnd;
  }
  // This comes after the limit velocity has been applied, so an active downslope wins and the ramp
  // goes to zero.
  if (m_brakingLimit->downslopeActive()) vT = 0.0;
  m_phaseIdx = 0;
  m_rampTime = 0.0;
  // The snapshot must point to the start of the new ramp, or a look ahead would begin at the time
  // and phase of the old one.
  actualizeScndData();

  double f = 1.0;
  const MotionResult ov = checkOvershoot(start.vel, start.acc, velLimStart, ja, jB, f);
  bool ordinary = false;
  if (ov == VAJ_VEL_BEYOND_TARGET) {
    // The jerk is raised by at most a factor of 1.5. Where more would be needed, the ordinary ramp
    // with unchanged jerks is used.
    if (f > 1.5) {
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
    // An infinite factor would give an infinite jerk and a phase time of zero.
    if (std::isinf(f)) {
      MATH_TRACE_MSG("ERR_MATH_ERR: calculation failed, jrkFactor eqal DBL_INF at State tick = %u.", stateTick());
      return IVAJ_E_STEP;
    }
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
      // The acceleration is above the allowed one and is lowered first. From 3 to 2 at jerk 4 this
      // takes 0.25 s, and the phase times are then computed from the state reached there.
      const double tR = (start.acc - targetAcc) / ja;
      double s, v, a;
      M::calcPhaseByTime(tR, -ja, start.vel, start.acc, s, v, a);
      r = M::calcPhaseTimesToTargetVelocity(v, targetAcc, vT, targetAcc, dB, ja, jB, times, accelerating);
      // The lowering is joined to the first phase, since the ramp has only four entries before the
      // cruise. That works because both jerk sets below begin with -ja.
      times[0] += tR;
      const double accJ[4] = {-ja, ja, 0.0, -ja};
      const double decJ[4] = {-ja, -jB, 0.0, jB};
      for (int i = 0; i < 4; ++i) params[i] = accelerating ? accJ[i] : decJ[i];
    } else {
      r = M::calcPhaseTimesToTargetVelocity(start.vel, start.acc, vT, targetAcc, dB, ja, jB, times, accelerating);
      // Here an accelerating ramp may still have to end a deceleration first, which happens with
      // the braking jerk.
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
  // The ramp ends inside the zone and still moving, so the fifth phase cruises to the zone end.
  // With 2 left at velocity 0.5 it lasts 4 s.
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
    // The state at the zone end is known now. If it lies inside the phase boundaries, the
    // per-cycle checks are unnecessary.
    m_rampEndBoundary = rampEndBoundary(v3, p4.accEnd);
    if (m_rampEndBoundary == PH_BOUND_INSIDE) m_noCheck = true;
    return IVAJ_OK;
  }
  // At velocity zero the zone end would not be reached, so the axis gets a long phase at rest in
  // place of a division by zero.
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
  // The cut may have changed the final values, so the boundary is judged by the last phase after
  // cutting.
  m_rampEndBoundary = rampEndBoundary(p4.velEnd, p4.accEnd);
  m_noCheck = !(m_reducedTargetVel == 0.0 && m_rampEndBoundary != PH_BOUND_INSIDE);
  return IVAJ_SIMPLE_BRAKE_NO_FIT;
}

// Asks the models in turn whether the zone end can still be met from this point. The first that
// fits ends the search with 0, and one that does not fit hands over to the next. The model stays
// selected between cycles and goes back to the first only when initializeTrajectory builds a new
// ramp.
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
        // A deceleration is eased with the braking jerk, while a positive acceleration is lowered
        // with the acceleration jerk.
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
      // The memory of a fitting zero model belongs to the current run of that model and starts
      // empty.
      m_zeroModelFits = false;
    } else if (m_imdModel == 2) {
      m_imdModel = 3;
    } else {
      return IMD_NEXT_MODEL;
    }
  }
  return IMD_NEXT_MODEL;
}

// Predicts the state at wL if the acceleration goes to m_imdAccLimit now and is held from there.
// The free ramp may go on as long as that end state lies inside the boundaries. Times not set here
// keep the zeros of the caller.
std::int32_t StateIVAJFree::calcIntermediateAcc(double pos, double wL, double jrkAcc, double /*jrkDec*/, double acc,
                                                double vel, double& accOut, double& velOut, double* t) noexcept {
  const double aL = m_imdAccLimit;
  double jerk = 0.0;
  if (acc > aL) {
    // The ramps that take over later (acceleration to zero, intermediate
    // ramp) lower a positive acceleration with the acceleration jerk; a
    // model with the steeper deceleration jerk hands over too late, and the
    // acceleration overshoots the zone's limit.
    jerk = -jrkAcc;
    t[0] = (acc - aL) / jrkAcc;
  } else if (acc < aL) {
    jerk = jrkAcc;
    t[0] = (aL - acc) / jrkAcc;
  }
  double s = 0.0;
  M::calcPhaseByTime(t[0], jerk, vel, acc, s, velOut, accOut);
  const double rest = (wL - pos) - s;
  // A negative rest means that the jerk phase alone passes the end; it is then recomputed for the
  // way that really remains. With way left over, the acceleration reached is held to the end
  // instead.
  if (rest < -STD_IPO_EPS) {
    (void)M::calcJrkPhaseByWay(wL - pos, jerk, acc, vel, accOut, velOut, t[0]);
  } else if (rest > STD_IPO_EPS) {
    double vE = velOut;
    (void)M::calcAccPhaseByWay(rest, accOut, velOut, vE, t[1]);
    velOut = vE;
  }
  return boundaries(velOut, accOut, 1.0, LOWER_PH_END_ID_COMMANDED) == PH_BOUND_INSIDE ? IMD_KEEP : IMD_NEXT_MODEL;
}

// Predicts the end state if the acceleration is taken back to zero now and the axis cruises on.
// While this fits, the free ramp continues. On the first misfit it tries to build the change-over
// ramp from the previous point, which may still have fitted.
std::int32_t StateIVAJFree::calcIntermediateZero(double pos, double wL, double jerk, double acc, double vel,
                                                 double& accOut, double& velOut, double* t) noexcept {
  const double j = acc >= 0.0 ? -jerk : jerk;
  t[2] = std::fabs(acc) / jerk;
  double s = 0.0;
  M::calcPhaseByTime(t[2], j, vel, acc, s, velOut, accOut);
  const double rest = (wL - pos) - s;
  if (rest < -STD_IPO_EPS) {
    (void)M::calcJrkPhaseByWay(wL - pos, j, acc, vel, accOut, velOut, t[2]);
  } else if (rest > STD_IPO_EPS && std::fabs(velOut) > STD_IPO_EPS) {
    t[3] = rest / velOut;
  }
  if (boundaries(velOut, accOut, 1.0, LOWER_PH_END_ID_COMMANDED) == PH_BOUND_INSIDE) {
    // Remembered for the cycle in which the model stops fitting: the extra test of the previous
    // point is then skipped.
    m_zeroModelFits = true;
    return IMD_KEEP;
  }
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  const TrajectoryParam l = last();
  const bool ltMoving = std::fabs(lt->accEnd) < STD_IPO_EPS && lt->velEnd > STD_IPO_EPS;
  // The change-over needs a previous point that still accelerated, and an end at which the axis is
  // to keep moving or is still accelerating.
  if ((ltMoving || accOut > STD_IPO_EPS) && l.acc > STD_IPO_EPS &&
      (m_zeroModelFits || !ipoFailed(checkAccZeroApproachLowerBound()))) {
    // IMD_NEG_VEL is the success result of accZeroApproach; a failure falls through to the next
    // model.
    if (accZeroApproach(l.pos, l.vel, l.acc) == IMD_NEG_VEL) return IMD_INTERMEDIATE;
  }
  return IMD_NEXT_MODEL;
}

std::int32_t StateIVAJFree::accZeroApproach(double pos, double vel, double acc) noexcept {
  // The acceleration may be held at most for the part of the cycle that the free ramp has used;
  // the search looks for the longest time within it.
  double tAcc = m_cycleTime - m_timeRemain;
  double tJrk = 0.0, tVel = 0.0;
  const MotionResult r = optimizeAccPhaseToAccZero(pos, vel, acc, tAcc, tJrk, tVel);
  if (ipoFailed(r)) {
    MATH_TRACE_MSG("ReturnCode 0x%x: No solution from optimizeAccPhaseToAccZero(), State tick = %u.", r,
                   stateTick());
    return IMD_BRAKE;
  }
  // The ramp starts at the previous point, so the whole cycle has to be interpolated again by the
  // state that takes over.
  m_timeRemain = m_cycleTime;
  // The entries for the hold, the jerk phase and the cruise are the only ones used; the others
  // take no time.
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
  // The search starts at time zero, so -1 marks an unused slot that matches no candidate.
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
  // Writing i + 1 < size() avoids the unsigned underflow of size() - 1 on an empty list. Lists
  // with fewer than two points pass.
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
  // margin + vJ is the bound velocity, so the tolerance grows with both velocities that were
  // subtracted.
  const double tol = STD_IPO_EPS + 1e-8 * (std::fabs(c.vJ) + std::fabs(c.margin + c.vJ));
  return std::isfinite(c.margin) && std::isfinite(c.vJ) && std::fabs(c.margin) > tol && c.vJ > tol;
}

}  // namespace

// Finds the longest time to hold the acceleration so that, after taking it back, the axis meets
// the upper velocity bound at the zone end. The interval from zero to tAcc is halved in at most
// ten rounds, helped by up to two secant steps. tAcc is both the upper end of the search and, on
// success, the result; on failure the three outputs are left untouched.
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
      // The exact comparison is enough, because a repeated candidate is computed by the same
      // halving steps.
      if (k.t == t) return &k;
    }
    AccZeroCandidate& c = kept[keptNext];
    // The two slots are filled in turn. A returned pointer stays valid over one further new
    // candidate but not over two, which matters for c in the loop below.
    keptNext ^= 1;
    c = AccZeroCandidate{};
    double cJrk = acc / j, cVel = 0.0;
    const double cw = t * (vel + t * acc / 2.0);
    const double v1 = vel + t * acc;
    double sJ, vJ, aJ;
    M::calcPhaseByTime(cJrk, -j, v1, acc, sJ, vJ, aJ);
    const double rest = wZ - (pos + cw) - sJ;
    // Way is left after the jerk phase, so the axis cruises to the zone end. A velocity near zero
    // gets no cruise time instead of a huge one.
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
    // The bound must exist for this acceleration, and the velocity must not exceed it.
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
  double lastCandidate = -1.0, lastAJ = 0.0, lastJrk = 0.0, lastVelT = 0.0;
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
    lastJrk = c->tJrk;
    lastVelT = c->tVel;
    const double margin = c->margin;
    if (c->feasible) {
      found = true;
      bestT = t;
      bestJrk = c->tJrk;
      bestVel = c->tVel;
      // A feasible time this close to the last one gains too little to go on. From tAcc = 0.004,
      // pure halving with feasible results makes a step of 3.9e-6 in the tenth round.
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
    // The candidate lies on the bound, and moving it further would change nothing of use.
    if (std::fabs(margin) < STD_IPO_EPS) break;
    if (round == 0 && monotone && clearMargin(*c)) {
      if (!c->feasible) {
        // Infeasible at the middle: the bisection halves towards zero and
        // ends on t = 0 in its last round. A candidate looked at out of turn
        // that cannot be evaluated decides nothing: the search goes on.
        const AccZeroCandidate* z = evaluate(0.0);
        if (z != nullptr && !z->feasible && clearMargin(*z)) {
          // The loop increment turns this into round 9, where lo is still zero and t = 0 is taken;
          // its values are already kept.
          round = 8;
          continue;
        }
      } else {
        // Feasible at the middle: the bisection climbs towards hi until a
        // step is small enough; the candidate it ends on:
        double l = t, tEnd = t;
        // Repeats the halving of the remaining rounds without evaluating, with hi unchanged
        // because every step is expected to be feasible.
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
    // Once a feasible and an infeasible time are known, the margin changes sign between them and a
    // secant step can get closer than halving. The result is used only inside the current
    // interval.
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
    tAcc = bestT;
    tJrk = bestJrk;
    tVel = bestVel;
    return IVAJ_OK;
  }
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  // Even lowering at once ends above the zone end's curve, still
  // accelerating: taken for a limit trajectory that goes on.
  if (lastCandidate == 0.0 && lt->velEnd > STD_IPO_EPS && lastAJ > STD_IPO_EPS) {
    tAcc = 0.0;
    tJrk = lastJrk;
    tVel = lastVelT;
    return IVAJ_OK;
  }
  return IVAJ_E_GENERAL;
}

// Tests whether lowering the acceleration at once from the previous point would still end above
// the velocity bound; then no hold time can help. If the jerk phase does not fit into the
// remaining way, the test passes and the search decides.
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

// Writes out the five phases of the ramp that no longer fits, before the brake state takes over,
// and marks the trace as an error.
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
