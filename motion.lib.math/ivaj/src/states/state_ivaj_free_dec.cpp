// Free state: deceleration model (working-state choice, VAEnd model with
// its secant iteration, safe trajectory from standstill, decelerating
// approach).

#include <algorithm>
#include <cmath>
#include <limits>

#include "motion/core/ipo/ivaj_approach.h"
#include "motion/core/ipo/state_ivaj_free.h"
#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {
using M = MathVAJTrajectory;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Works as a chain of fallbacks: the VAEnd model in state 1, the incremental model in state 2,
// then the approach planned by initDecApproach. IMD_BRAKE_5 hands control to the next link; every
// other code, IMD_ERROR included, goes straight back to the caller.
std::int32_t StateIVAJFree::calcIntermediateDec(double pos, double acc, double vel) noexcept {
  if (m_imdDecState == 0) {
    // Samples left from an earlier run must go before a new choice, otherwise the incremental
    // model would draw its line between unrelated points.
    m_vaEndStarted = false;
    m_vaLo.valid = false;
    m_vaViolation.valid = false;
    m_imdDecState = imdDecFindWorkingState();
  } else if (m_imdDecState != 1) {
    // State 2 is decided afresh on every call, while state 1 holds until the VAEnd model gives up.
    m_imdDecState = imdDecFindWorkingState();
  }
  std::int32_t r = IMD_BRAKE_5;
  if (m_imdDecState == 1) {
    r = imdDecModelVAEnd();
    // Switching the state here lets the test below run the incremental model within the same call.
    if (r == IMD_BRAKE_5) m_imdDecState = 2;
  }
  if (m_imdDecState == 2) {
    const TrajectoryParam l = last();
    r = m_common->checkStandstill(l) ? calcSafeImdTrajectory() : imdDecModelInc(pos, acc, vel);
  }
  if (r != IMD_BRAKE_5) return r;
  return initDecApproach() == IVAJ_OK ? IMD_INTERMEDIATE : IMD_BRAKE_5;
}

// The order of the tests matters: the velocity comparison comes first and can choose state 2 even
// when the end velocity is zero.
std::uint32_t StateIVAJFree::imdDecFindWorkingState() const noexcept {
  const TrajectoryData& lt = *m_common->getLimitTrajectory();
  const ZoneEffLimits& lim = *m_common->getZoneLimits();
  const TrajectoryParam l = last();
  const double vE = lt.velEnd;
  const double aE = lt.accEnd;
  const double jB = m_brakingLimit->getJrkBraking();
  if (l.acc >= 0.0 && aE < 0.0) {
    double s, vA, a;
    M::calcPhaseByTime(l.acc / lim.jrkAccMax, lim.jrkAccMax, l.vel, l.acc, s, vA, a);
    double vL;
    M::calcPhaseByTime(std::fabs(aE) / jB, -jB, vE, aE, s, vL, a);
    if (vA < vL) return 2;
  }
  if (vE < 1e-9) return 1;
  if (m_rampEndBoundary != PH_BOUND_BELOW && vE <= m_rampData[4].velEnd) {
    double s = 0.0, t[4];
    const MotionResult r = M::calc4PhJrkJrkAccJrkByEndCond(l.vel, l.acc, vE, aE, m_brakingLimit->getDecBraking(),
                                                           lim.jrkAccMax, jB, s, t, true, kNaN);
    // The ramp has to fit into the way left: with 0.30 left, a ramp of 0.25 gives state 1 and one
    // of 0.35 gives state 2. A failed calculation also ends in state 2, and s is not read then.
    if (!ipoFailed(r) && s <= lt.wayEnd - l.pos + STD_IPO_EPS) return 1;
  }
  return 2;
}

// Gives the way and the four phase times needed to brake from state to the end velocity and
// acceleration of the limit trajectory, without regard to the way available. Callers subtract the
// result from the way to the zone end, and the sign of that difference steers the VAEnd model.
MotionResult StateIVAJFree::scndIdmRamp(TrajectoryParam state, double& way, double* times) const noexcept {
  const TrajectoryData& lt = *m_common->getLimitTrajectory();
  return M::calc4PhJrkJrkAccJrkByEndCond(state.vel, state.acc, lt.velEnd, lt.accEnd, m_brakingLimit->getDecBraking(),
                                         m_common->getZoneLimits()->jrkAccMax, m_brakingLimit->getJrkBraking(), way,
                                         times, true, kNaN);
}

std::int32_t StateIVAJFree::imdDecModelVAEnd() noexcept {
  // The ramp was already laid out from the end of the previous cycle, so it fills this cycle
  // completely.
  if (m_vaEndStarted) {
    m_timeRemain = m_cycleTime;
    return IMD_INTERMEDIATE;
  }
  const double wZ = m_common->getZoneLimits()->wayEnd;
  const TrajectoryParam l = last();
  double s = 0.0, t[4] = {0.0, 0.0, 0.0, 0.0};
  if (!ipoFailed(scndIdmRamp(m_actual, s, t))) {
    // Way left over if braking began at the end of this cycle. With the zone end at 10 and the
    // position at 9.2, a ramp of 0.5 leaves 0.3 and braking can wait; a ramp of 0.9 leaves -0.1
    // and braking must begin earlier.
    const double rest = wZ - m_actual.pos - s;
    if (std::fabs(rest) < 1e-12) {
      m_imdStart = m_actual;
      imdDecRamp(t, false);
      m_vaEndStarted = true;
      return IMD_KEEP;
    }
    if (rest >= 1e-12) {
      // Time 0 is right because the end of this cycle is the start of the next. If the next cycle
      // turns out too late, this sample is the positive end of its bracket.
      IterationData& d = m_iterationData[0];
      d.m_time = 0.0;
      d.m_way = rest;
      for (int i = 0; i < 4; ++i) d.times[i] = t[i];
      d.valid = true;
      return IMD_KEEP;
    }
    // Too late at the end of this cycle: braking must start within it.
    if (!m_iterationData[0].valid) {
      // Without a sample from the cycle before, the state at the start of this cycle must supply
      // the positive end of the bracket. If its rest is negative as well, no start time within the
      // cycle can help.
      double s2 = 0.0, t2[4] = {0.0, 0.0, 0.0, 0.0};
      if (ipoFailed(scndIdmRamp(l, s2, t2))) {
        m_timeRemain = m_cycleTime;
        return IMD_BRAKE_5;
      }
      const double rest2 = wZ - l.pos - s2;
      if (rest2 < -STD_IPO_EPS) {
        m_timeRemain = m_cycleTime;
        return IMD_BRAKE_5;
      }
      if (std::fabs(rest2) <= STD_IPO_EPS) {
        m_imdStart = l;
        imdDecRamp(t2, false);
        m_timeRemain = m_cycleTime;
        return IMD_INTERMEDIATE;
      }
      IterationData& d = m_iterationData[0];
      d.m_time = 0.0;
      d.m_way = rest2;
      for (int i = 0; i < 4; ++i) d.times[i] = t2[i];
      d.valid = true;
      m_startCond = l;
    }
    IterationData& d1 = m_iterationData[1];
    // m_timeUsed must be read before doApproachModelVAEnd runs, because the iteration overwrites
    // it with the start time it finds.
    d1.m_time = m_timeUsed;
    d1.m_way = rest;
    d1.valid = true;
    const MotionResult r = doApproachModelVAEnd();
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("doApproachModelVAEnd failed with res=0x%x!", r);
      m_timeRemain = m_cycleTime;
      return IMD_BRAKE_5;
    }
    m_common->setIntermediateRamp(m_imdRamp);
    // The free motion takes the first part of the cycle and the ramp the remainder: a start at
    // 0.003 in a cycle of 0.004 leaves 0.001.
    m_timeRemain = m_cycleTime - m_timeUsed;
    return IMD_INTERMEDIATE;
  }
  // Reached when no ramp exists from the end of this cycle, so the start of the cycle is the only
  // candidate left.
  double s2 = 0.0, t2[4] = {0.0, 0.0, 0.0, 0.0};
  if (ipoFailed(scndIdmRamp(l, s2, t2))) {
    m_timeRemain = m_cycleTime;
    return IMD_BRAKE_5;
  }
  const double rest2 = wZ - l.pos - s2;
  m_timeRemain = m_cycleTime;
  if (rest2 >= STD_IPO_EPS) {
    IterationData& d = m_iterationData[0];
    d.m_time = 0.0;
    d.m_way = rest2;
    for (int i = 0; i < 4; ++i) d.times[i] = t2[i];
    d.valid = true;
    m_startCond = l;
    return ipoFailed(calculateIntermediateRamp()) ? IMD_BRAKE_5 : IMD_INTERMEDIATE;
  }
  m_imdStart = l;
  imdDecRamp(t2, false);
  return IMD_INTERMEDIATE;
}

MotionResult StateIVAJFree::doApproachModelVAEnd() noexcept {
  // Sample 0 belongs to time 0, so the start condition must be the state at that time.
  // iterationStepVAEnd later replaces both together, and calculateIntermediateRamp relies on them
  // matching.
  m_startCond = last();
  doIterationModelVAEnd(3, 1e-12);
  return calculateIntermediateRamp();
}

// Stopping after maxSteps with some way still left is acceptable, since calculateIntermediateRamp
// plans the remaining way into the ramp.
void StateIVAJFree::doIterationModelVAEnd(unsigned int maxSteps, double tol) noexcept {
  for (unsigned int i = 0; i < maxSteps && m_iterationData[0].m_way > tol; ++i) iterationStepVAEnd();
  m_timeUsed = m_iterationData[0].m_time;
}

// Secant step between sample 0, whose rest is positive, and sample 1, whose rest is negative. With
// rests 3 at time 0 and -1 at time 0.004 the slope is -1000, so the next trial is at 0.003.
void StateIVAJFree::iterationStepVAEnd() noexcept {
  const IterationData& d0 = m_iterationData[0];
  const IterationData& d1 = m_iterationData[1];
  const double dt = d1.m_time - d0.m_time;
  const double dw = d1.m_way - d0.m_way;
  if (dt == 0.0 || dw == 0.0) return;
  const double t = d0.m_time - d0.m_way / (dw / dt);
  TrajectoryParam state;
  scndInterpolationStep(t, state);
  double s = 0.0, times[4] = {0.0, 0.0, 0.0, 0.0};
  if (ipoFailed(scndIdmRamp(state, s, times))) {
    const TrajectoryData& lt = *m_common->getLimitTrajectory();
    MATH_TRACE_MSG("no physical solution for ramp from newStartCond(vel=%.13e, acc=%.13e) to limitTraj.End(vel=%.13e, "
                   "acc=%.13e)",
                   state.vel, state.acc, lt.velEnd, lt.accEnd);
    MATH_TRACE_MSG("m_iterationData[0].m_way=%.13e, m_iterationData[0].m_time=%.13e, m_iterationData[1].m_way=%.13e, "
                   "m_iterationData[1].m_time=%.13e",
                   d0.m_way, d0.m_time, d1.m_way, d1.m_time);
    // Both samples stay untouched, so the bracket and the start condition remain usable.
    return;
  }
  const double rest = m_common->getZoneLimits()->wayEnd - state.pos - s;
  // Only a trial that tightens the bracket is taken over. This keeps the rest of sample 0 at zero
  // or above, so the start finally chosen never overshoots the zone end.
  if (rest >= 0.0 && rest < d0.m_way) {
    m_startCond = state;
    IterationData& n = m_iterationData[0];
    n.m_time = t;
    n.m_way = rest;
    for (int i = 0; i < 4; ++i) n.times[i] = times[i];
  } else if (rest < 0.0 && rest > d1.m_way) {
    m_iterationData[1].m_time = t;
    m_iterationData[1].m_way = rest;
  }
}

MotionResult StateIVAJFree::calculateIntermediateRamp() noexcept {
  const ZoneEffLimits& lim = *m_common->getZoneLimits();
  const TrajectoryData& lt = *m_common->getLimitTrajectory();
  const double ja = lim.jrkAccMax;
  const double jB = m_brakingLimit->getJrkBraking();
  double dec = m_brakingLimit->getDecBraking();
  const TrajectoryParam& sc = m_startCond;
  double times[7] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double lastJerk = jB;
  // While not yet decelerating, the ramp keeps the four times of sample 0 and spends the leftover
  // way at constant velocity after the first phase. With vel 1, acc 2, ja 10 and t0 0.2, v is 1.2,
  // and a rest of 0.06 takes 0.05.
  if (sc.acc >= 0.0) {
    const IterationData& d = m_iterationData[0];
    const double t0 = d.times[0];
    const double v = sc.vel + t0 * sc.acc - ja * t0 * t0 / 2.0;
    times[2] = t0;
    times[3] = v > STD_IPO_EPS ? d.m_way / v : 0.0;
    times[4] = d.times[1];
    times[5] = d.times[2];
    times[6] = d.times[3];
  } else {
    double t3[3] = {0.0, 0.0, 0.0};
    MotionResult r;
    // The ramp ends where the deceleration model measured the rest of the
    // way: at the zone end. A limit trajectory that comes to rest inside its
    // zone ends before it, and the motion may reach rest at the zone end.
    const double way = lim.wayEnd - sc.pos;
    // Already decelerating, the motion has no constant velocity phase to absorb leftover way, so
    // the braking itself is adapted to it. The last jerk is negative if the limit trajectory ends
    // in constant acceleration; types other than the two handled here are refused.
    if ((lt.type & PHASE_KIND_MASK) == PHASE_ACC_CONST) {
      r = M::adaptDecToDecConst(way, sc.vel, sc.acc, lt.velEnd, lt.accEnd, jB, dec, t3);
      lastJerk = -jB;
    } else if (lt.type == PHASE_JRK_POS) {
      r = M::adaptDecToJrkPos(way, sc.vel, sc.acc, lt.velEnd, lt.accEnd, jB, dec, t3);
    } else {
      MATH_TRACE_ERR("Wrong limitTraj type: %u!", lt.type);
      return IVAJ_E_GENERAL;
    }
    if (ipoFailed(r)) return r;
    times[4] = t3[0];
    times[5] = t3[1];
    times[6] = t3[2];
  }
  static constexpr GeneralPhaseType kinds[7] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST, PHASE_VEL_CONST,
                                                PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double params[7] = {ja, lim.accMax, -ja, sc.vel, -jB, -dec, lastJerk};
  M::fillTrajectoryData(7, kinds, times, params, TrajectoryParam{sc.pos, sc.vel, sc.acc, 0.0}, m_imdRamp);
  return IVAJ_OK;
}

// Needs a standing axis, because the phase times are calculated without the current velocity or
// acceleration. Only the first four phases get a duration; the braking phases stay empty. A
// failure gives IMD_ERROR, which calcIntermediateDec returns without trying initDecApproach.
std::int32_t StateIVAJFree::calcSafeImdTrajectory() noexcept {
  const ZoneEffLimits& lim = *m_common->getZoneLimits();
  const TrajectoryParam l = last();
  const double s = lim.wayEnd - l.pos;
  const double vMax = m_common->getPhaseEndCond()->phaseEnds[1].vel;
  double vEff = vMax, t[4] = {0.0, 0.0, 0.0, 0.0};
  const MotionResult r = M::calcPhaseTimesFromStandstillToAccZero(s, lim.accMax, lim.jrkAccMax, vMax, vEff, t);
  if (ipoFailed(r)) {
    MATH_TRACE_MSG("Error 0x%x from calcPhaseTimesFromStandstillToAccZero() at CmdTick = %u, stateTick = %u , "
                   "dWay=%.9e, limits.m_accMax=%.9e, limits.m_jrkAccMax=%.9e, velEndMax=%.9e, velEndEff=%.9e",
                   r, cmdTick(), stateTick(), s, lim.accMax, lim.jrkAccMax, vMax, vEff);
    return IMD_ERROR;
  }
  static constexpr GeneralPhaseType kinds[7] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST, PHASE_VEL_CONST,
                                                PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double times[7] = {t[0], t[1], t[2], t[3], 0.0, 0.0, 0.0};
  const double params[7] = {lim.jrkAccMax, lim.accMax, -lim.jrkAccMax, vEff, -lim.jrkDecMax, -lim.decMax,
                            lim.jrkDecMax};
  M::fillTrajectoryData(7, kinds, times, params, TrajectoryParam{l.pos, l.vel, l.acc, 0.0}, m_imdRamp);
  m_common->setIntermediateRamp(m_imdRamp);
  m_timeRemain = m_cycleTime;
  return IMD_INTERMEDIATE;
}

MotionResult StateIVAJFree::initDecApproach() noexcept {
  const TrajectoryParam l = last();
  const LowerPhaseEndCondID id = lowerId();
  const MotionResult r = m_common->decApproach(l.vel, l.acc, l.pos, m_brakingLimit->getDecBraking(),
                                               m_brakingLimit->getJrkBraking(), id, m_imdRamp);
  if (ipoFailed(r)) {
    MATH_TRACE_MSG("Error 0x%x from decApproach() at State tick = %u.", r, stateTick());
    return r;
  }
  // Planned by way towards a minimum behind later zones, the approach may
  // hold more deceleration than the one it was given to brake with.
  if (m_imdRamp[5].dT > 0.0 && m_imdRamp[5].accEnd < -m_brakingLimit->getDecBraking() - STD_IPO_EPS) {
    // With a braking deceleration of 5, a plan holding 6 is refused although decApproach
    // succeeded. An empty phase 5 is not tested, since it holds no deceleration.
    return 0xF012020Au;
  }
  // The end state is tested with the relaxed factor 1.01. m_imdRampModel is set only after this,
  // so a refused ramp does not change it.
  if (boundaries(m_imdRamp[6].velEnd, m_imdRamp[6].accEnd, 1.01, id) != PH_BOUND_INSIDE) return 0xF012020Au;
  m_imdRampModel = m_imdModel;
  return IVAJ_OK;
}

}  // namespace motion::core::ipo
