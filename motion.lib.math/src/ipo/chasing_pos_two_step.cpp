// Two-step position chasing.
#include "motion/core/ipo/chasing_pos_two_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {
// Brings a slave onto a moving master in two stages: syncVelToMaster matches the velocity, then a
// seven-phase profile closes the remaining position gap. That profile describes motion relative to
// the master and is added to the master's values in each cycle. Phases 1 to 3 lead to a relative
// cruise velocity, phase 4 holds it and phases 5 to 7 bring it back to zero. The plan is kept
// across cycles and read at m_segmCycle, until needNew7PhaseCalc finds that it no longer fits the
// gap or the limits. Once the deviations are tiny, the slave copies the master.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Stands for an unlimited jerk in the limits given to the segments; nearOrBeyond recognises it
// again later.
constexpr double kUnlim = 100000.0;

bool nearOrBeyond(double x, double lim) {  // within 0.001 of lim or beyond it (away from 0)
  return std::fabs(x - lim) <= 0.001 || (lim > 0.0 ? x > lim : x < lim);
}
}  // namespace

// The relative velocity and acceleration go back to zero because position chasing starts only
// after the velocity has been matched.
void ChasingPos2StepIpo::reset() {
  m_state = CHASING_VEL;
  m_segmVel.reset();
  m_segm123.reset();
  m_segm567.reset();
  m_phase4 = PhaseDataSVAJ{};
  m_velAddPartOfLastIter = 0.0;
  m_accAddPartOfLastIter = 0.0;
  m_segmCycle = 0;
  m_calcMode = 0;
}

MotionResult ChasingPos2StepIpo::execute(double time, double* pos, double* vel, double* acc, double* jrk) {
  determineSlaveVelLimits();
  if (isMasterExceedingSlaveDynamics()) {
    // Even a synchronised slave starts again with velocity chasing when this check hits.
    reset();
  }
  MotionResult r = IPO_OK;
  switch (m_state) {
    case CHASING_VEL: r = syncVelToMaster(); break;
    case CHASING_POS: r = calcOne7PhStep(); break;
    case SYNCD: m_slave = m_master; break;
    default:
      MATH_TRACE_ERR(
          "%s unknown current chasing ipo state! TimeStamp=%0.3f, SlavePos=%f, SlaveVel=%f, SlaveAcc=%f, MasterPos=%f, "
          "MasterVel=%f, MasterAcc=%f, MasterJrk=%f",
          "UNKNOWN", time, m_slave.pos, m_slave.vel, m_slave.acc, m_master.pos, m_master.vel, m_master.acc, m_master.jrk);
      return IPO_E_NEG_START;
  }
  // A failed step leaves the outputs and m_masterLast as they were and is traced once.
  if (ipoFailed(r)) {
    if (!m_errorTraced) {
      MATH_TRACE_ERR(
          "%s failed! TimeStamp=%0.3f, SlavePos=%f, SlaveVel=%f, SlaveAcc=%f, MasterPos=%f, MasterVel=%f, MasterAcc=%f, "
          "MasterJrk=%f",
          stateName(m_state), time, m_slave.pos, m_slave.vel, m_slave.acc, m_master.pos, m_master.vel, m_master.acc,
          m_master.jrk);
      m_errorTraced = true;
    }
    return r;
  }
  // Runs before the result is formed, so the returned code already shows a state reached in this
  // cycle.
  checkAndSwitchState();
  *pos = m_slave.pos;
  *vel = m_slave.vel;
  *acc = m_slave.acc;
  *jrk = m_slave.jrk;
  m_masterLast = m_master;
  return stateToIpoResult();
}

// Once this holds, the next cycle copies the master outright, so these tolerances bound the
// deviation removed by that copy. Jerk is not compared.
bool ChasingPos2StepIpo::checkIfAdapted() {
  return std::fabs(m_master.pos - m_slave.pos) <= 1e-12 && std::fabs(m_master.vel - m_slave.vel) <= 1e-9 &&
         std::fabs(m_master.acc - m_slave.acc) <= 1e-7;
}

// Takes at most one step per call: a slave whose velocity has just adapted starts closing the gap
// in the next cycle.
void ChasingPos2StepIpo::checkAndSwitchState() {
  if (m_state == CHASING_VEL && checkIfVelAdapted()) {
    m_state = CHASING_POS;
  } else if (m_state == CHASING_POS && checkIfAdapted()) {
    m_state = SYNCD;
  }
}

MotionResult ChasingPos2StepIpo::stateToIpoResult() {
  if (m_state >= CHASING_VEL && m_state <= SYNCD) {
    // Adds the state's number to the first result code, so the result codes must stay consecutive
    // and in the order of the states.
    return IPO_CHASING_VEL + static_cast<MotionResult>(m_state);
  }
  MATH_TRACE_ERR(
      "%s unknown current chasing ipo state! SlavePos=%f, SlaveVel=%f, SlaveAcc=%f, MasterPos=%f, MasterVel=%f, "
      "MasterAcc=%f, MasterJrk=%f",
      "UNKNOWN", m_slave.pos, m_slave.vel, m_slave.acc, m_master.pos, m_master.vel, m_master.acc, m_master.jrk);
  return IPO_E_NEG_START;
}

// One infinite value is enough to replace all four with estimates from the current master, because
// calcOne7PhStep needs a finite master step. At position 10, constant velocity 2 and a cycle of
// 0.01, the last position becomes 9.98.
void ChasingPos2StepIpo::checkLastMasterValues() {
  if (std::isinf(m_masterLast.pos) || std::isinf(m_masterLast.vel) || std::isinf(m_masterLast.acc) ||
      std::isinf(m_masterLast.jrk)) {
    const double dt = m_cycleTime;
    const double j = m_master.jrk;
    m_masterLast.acc = m_master.acc - j * dt;
    m_masterLast.vel = m_master.vel - m_master.acc * dt - j * dt * dt / 2.0;
    m_masterLast.pos = m_master.pos - m_master.vel * dt - m_master.acc * dt * dt / 2.0 - j * dt * dt * dt / 6.0;
    m_masterLast.jrk = j;
  }
}

double ChasingPos2StepIpo::totalDuration() const {
  return m_segm123.dTimeTotal + m_phase4.dTime + m_segm567.dTimeTotal;
}

// Takes the time since the plan began and picks the part it falls in; the small tolerance keeps a
// rounded boundary time in the earlier part.
double ChasingPos2StepIpo::getValAt7Phases(double t, DerivOrder order) {
  const double d123 = m_segm123.dTimeTotal;
  if (t <= d123 + 1e-10) {
    return m_segm123.getValByTime(t, order);
  }
  if (t <= m_phase4.tEnd + 1e-10) {
    return Phase2Der::getValByTime(t, m_phase4, order, true);
  }
  // Phases 5 to 7 have their own clock and their own way starting at zero, so the time is shifted
  // back and the way covered before is added.
  const double v = m_segm567.getValByTime(t - m_phase4.tEnd, order);
  return order == math::DERIV_INTEGRAL ? v + m_phase4.sEnd : v;
}

// Needs finished phases 1 to 3, whose end supplies the start time, way and velocity.
void ChasingPos2StepIpo::setData4thPhase(double dT) {
  const double d123 = m_segm123.dTimeTotal;
  m_phase4 = PhaseDataSVAJ{};
  // Written as a negation so that NaN also becomes zero, along with negative and very short times.
  // The boundaries below are still filled in, since getValAt7Phases relies on tEnd and sEnd.
  if (!(dT > 1e-6)) {
    dT = 0.0;
  }
  m_phase4.active = dT > 0.0;
  m_phase4.dTime = dT;
  m_phase4.tStart = d123;
  m_phase4.tEnd = d123 + dT;
  m_phase4.vStart = m_phase4.vEnd = m_segm123.getValByTime(d123, math::DERIV_0);
  m_phase4.sStart = m_segm123.getValByTime(d123, math::DERIV_INTEGRAL);
  m_phase4.sEnd = m_phase4.sStart + m_phase4.vStart * dT;
}

// Works out what the slave's limits leave over for the relative motion once the master's own
// motion is taken off. Whether closing the gap speeds the slave up or brakes it decides which of
// the commanded limits applies to which ramp.
void ChasingPos2StepIpo::determineRestDynLimits(double dWay, MaxDynamics& md) {
  const double v = m_slave.vel;
  const double sv = v >= 0.0 ? 1.0 : -1.0;
  const double dir = dWay >= 0.0 ? 1.0 : -1.0;
  const double aMax = m_cmdMaxAcceleration, dMax = m_cmdMaxDeceleration;
  const double dt = m_cycleTime;
  double accC, decC, j123, j567;
  if (v * dWay >= 0.0) {
    accC = sv * aMax;
    // If braking would reverse the slave within one cycle, both limits could apply, so the smaller
    // one is taken.
    decC = dWay * (v - sv * dMax * dt) < 0.0 ? -dir * std::fmin(aMax, dMax) : -sv * dMax;
    j123 = m_cmdMaxJerkAcc;
    j567 = m_cmdMaxJerkDec;
  } else {
    accC = dWay * (v + dir * dMax * dt) >= 0.0 ? dir * std::fmin(aMax, dMax) : dir * dMax;
    decC = -dir * aMax;
    j123 = m_cmdMaxJerkDec;
    j567 = m_cmdMaxJerkAcc;
  }
  // Zero always stays inside the range, as the profile has to end at the master's velocity. With
  // limits of -10 and 10 and a master at 4, the range is -14 to 6.
  md.m_velMin = std::fmin(m_velLim.min - m_master.vel, -1e-9);
  md.m_velMax = std::fmax(m_velLim.max - m_master.vel, 1e-9);
  const double am = m_master.acc;
  // Returns a magnitude that is never below 1e-7, since a limit of zero would leave no ramp. With
  // a master acceleration of 0.5, a limit of 2 leaves 1.5 and one of -3 leaves 3.5.
  auto room = [am](double c) {
    if (c >= 0.0) return c - am > 1e-7 ? c - am : 1e-7;
    return c - am < -1e-7 ? am - c : 1e-7;
  };
  md.m_accMax = room(accC);
  md.m_decMax = room(decC);
  const double jm = m_master.jrk;
  // However much jerk the master uses, the share m_restJrkFactor of the commanded jerk remains.
  auto pos = [this, jm](double J) { return std::fmax(J - jm, m_restJrkFactor * J); };
  auto neg = [this, jm](double J) { return std::fmin(-J - jm, -m_restJrkFactor * J); };
  const bool unl123 = isD2Unlimited(j123);
  const bool unl567 = isD2Unlimited(j567);
  md.m_jrkAccMax = unl123 ? kUnlim : pos(j123);
  md.m_jrkAccMin = unl123 ? -kUnlim : neg(j123);
  md.m_jrkDecMax = unl567 ? kUnlim : pos(j567);
  md.m_jrkDecMin = unl567 ? -kUnlim : neg(j567);
  // When just one side is unlimited it takes over the limited side's values, so both ramps work
  // with similar jerks.
  if (unl123 && !unl567) {
    if (std::fabs(md.m_jrkDecMax) < kUnlim) md.m_jrkAccMax = md.m_jrkDecMax;
    if (std::fabs(md.m_jrkDecMin) < kUnlim) md.m_jrkAccMin = md.m_jrkDecMin;
  } else if (unl567 && !unl123) {
    if (std::fabs(md.m_jrkAccMax) < kUnlim) md.m_jrkDecMax = md.m_jrkAccMax;
    if (std::fabs(md.m_jrkAccMin) < kUnlim) md.m_jrkDecMin = md.m_jrkAccMin;
  }
}

// Plans both ramps for one relative cruise velocity and returns their way without phase 4. The
// segments keep the ramps of the latest call, so whoever tries several velocities must finish with
// the chosen one.
MotionResult ChasingPos2StepIpo::calcPhasesByGivenVelMax(double vC, double v0, double a0, const MaxDynamics& md,
                                                         double& way) {
  m_segm123.reset();
  MotionResult r = m_segm123.determinePhases(v0, a0, vC, 0.0, md.m_accMax, md.m_jrkAccMax, md.m_jrkDecMax,
                                             md.m_jrkAccMin, md.m_jrkDecMin);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("Failed to calculate Phases123 at try with velMax: 0x%x!", r);
    return r;
  }
  m_segm567.reset();
  r = m_segm567.determinePhases(vC, 0.0, 0.0, 0.0, md.m_decMax, md.m_jrkDecMax, md.m_jrkAccMax, md.m_jrkDecMin,
                                md.m_jrkAccMin);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("Failed to calculate Phases567 at try with velMax: 0x%x!", r);
    return r;
  }
  way = m_segm123.getValByTime(m_segm123.dTimeTotal, math::DERIV_INTEGRAL) +
        m_segm567.getValByTime(m_segm567.dTimeTotal, math::DERIV_INTEGRAL);
  return IPO_OK;
}

MotionResult ChasingPos2StepIpo::calc7PhasesToSyncWay(double dWay, double v0, double a0, const MaxDynamics& md) {
  m_segm123.reset();
  m_segm567.reset();
  m_phase4 = PhaseDataSVAJ{};
  const double dir = dWay >= 0.0 ? 1.0 : -1.0;
  // Already moving towards the target: if slowing down uses up the gap or more, there is no room
  // for phases 1 to 4.
  if (dWay * v0 >= 0.0) {
    MotionResult r = m_segm567.determinePhases(v0, a0, 0.0, 0.0, md.m_decMax, md.m_jrkDecMax, md.m_jrkAccMax,
                                               md.m_jrkDecMin, md.m_jrkAccMin);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("Failed to calculate just Phases567: 0x%x!", r);
      return r;
    }
    const double way = m_segm567.getValByTime(m_segm567.dTimeTotal, math::DERIV_INTEGRAL);
    if (std::fabs(way) > std::fabs(dWay) || std::fabs(std::fabs(way) - std::fabs(dWay)) <= 1e-12) {
      m_calcMode = 1;
      return IPO_OK;
    }
  }
  // Peak velocity of a profile without jerk limits that uses the larger acceleration both ways.
  // With an acceleration of 1, a gap of 4 and v0=0 this is 2: two ramps of 2 each.
  double vF = dir * std::sqrt(std::fmax(md.m_accMax, md.m_decMax) * std::fabs(dWay) + v0 * v0 / 2.0);
  vF = std::clamp(vF, md.m_velMin, md.m_velMax);
  double way = 0.0;
  MotionResult r = calcPhasesByGivenVelMax(vF, v0, a0, md, way);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("Failed to calculate calcPhasesByGivenVelMax: 0x%x!", r);
    return r;
  }
  if (std::fabs(way) < std::fabs(dWay) || std::fabs(std::fabs(way) - std::fabs(dWay)) <= 1e-12) {
    // The ramps leave part of the gap over, which is cruised at vF: 3 left at 1.5 takes 2.
    setData4thPhase(vF != 0.0 ? (dWay - way) / vF : 0.0);
    m_calcMode = 2;
    return IPO_OK;
  }
  r = iterativeApproach7Phases(dWay, v0, a0, vF, md);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("Failed to calculate iterativeApproach7Phases: 0x%x!", r);
  }
  m_calcMode = 3;
  return r;
}

// Halves a range of cruise velocities until the ramps fit the gap, on the basis that a higher
// velocity gives a larger signed way.
MotionResult ChasingPos2StepIpo::iterativeApproach7Phases(double dWay, double v0, double a0, double vF,
                                                          const MaxDynamics& md) {
  const double dir = dWay >= 0.0 ? 1.0 : -1.0;
  double vO = -dir * std::sqrt(std::fmax(md.m_accMax, md.m_decMax) * std::fabs(dWay) + v0 * v0 / 2.0);
  vO = std::clamp(vO, md.m_velMin, md.m_velMax);
  double lo = std::fmin(vO, vF), hi = std::fmax(vO, vF);
  double vN = v0;
  if (!nearOrBeyond(md.m_jrkAccMin, -kUnlim) && !nearOrBeyond(md.m_jrkDecMax, kUnlim)) {
    // Velocity reached when the present acceleration is simply run down to zero. With v0=1, a0=2
    // and a jerk of -4 it is 1.5. Its way tells which part of the range can be dropped.
    vN = a0 >= 0.0 ? v0 + a0 * a0 / (2.0 * std::fabs(md.m_jrkAccMin)) : v0 - a0 * a0 / (2.0 * md.m_jrkDecMax);
  }
  double way = 0.0;
  MotionResult r = calcPhasesByGivenVelMax(vN, v0, a0, md, way);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("Failed to calculate Phases123 or Phases567 at preparation of iterative part: 0x%x!.", r);
    m_newSegm = true;
    return r;
  }
  if (way <= dWay) {
    lo = std::fmax(lo, vN);
  } else {
    hi = std::fmin(hi, vN);
  }
  bool loSet = false, hiSet = false;
  int counter = 1;
  for (;;) {
    const double v = (lo + hi) / 2.0;
    r = calcPhasesByGivenVelMax(v, v0, a0, md, way);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR("Failed to calculate Phases123 or Phases567 at iterative part: 0x%x!. velMaxLo=%0.10f, "
                     "velMaxUp=%0.10f, counter=%d",
                     r, lo, hi, counter);
      m_newSegm = true;
      return r;
    }
    if (way < dWay) {
      lo = v;
      // Only velocities pointing towards the gap count as having confirmed a bound.
      if (dWay * v >= 0.0) loSet = true;
    } else {
      hi = v;
      if (dWay * v >= 0.0) hiSet = true;
    }
    ++counter;
    // Caps the search at 34 halvings; with both bounds confirmed it may stop after seven, as phase
    // 4 makes up the rest.
    if (counter >= 35) break;
    if (loSet && hiSet && (std::fabs(std::fabs(way) - std::fabs(dWay)) <= 1e-12 || counter > 7)) break;
  }
  // Takes the bound on the side of the shorter way, so that the remainder is cruised in a positive
  // time.
  const double vC = dWay >= 0.0 ? lo : hi;
  // The segments still hold the last velocity tried, so they are planned again for the chosen one.
  r = calcPhasesByGivenVelMax(vC, v0, a0, md, way);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("Failed to calculate Phases123 or Phases567 at final part: 0x%x!. velMaxLo=%0.10f, velMaxUp=%0.10f, "
                   "counter=%d",
                   r, lo, hi, counter);
    m_newSegm = true;
    return r;
  }
  setData4thPhase(vC != 0.0 ? (dWay - way) / vC : 0.0);
  if (!(loSet && hiSet)) {
    // Without two confirmed bounds the plan serves for this cycle and is asked for anew in the
    // next.
    m_newSegm = true;
  }
  return IPO_OK;
}

bool ChasingPos2StepIpo::needNew7PhaseCalc(double dWay, const MaxDynamics& md) {
  const double dt = m_cycleTime;
  if (m_newSegm) {
    m_newSegm = false;
    return true;
  }
  const double total = totalDuration();
  // The next step reads the plan up to m_segmCycle + 2 cycles. With m_segmCycle=3 and a cycle of
  // 0.01 the plan must last at least 0.05.
  if (total <= 0.0 || total < static_cast<double>(m_segmCycle + 2) * dt) return true;
  // The gap now plus the way already covered must equal the gap at planning time: 0.7 after
  // covering 0.3 of 1.0. A difference means that something other than the plan has changed the
  // gap.
  if (std::fabs(dWay + getValAt7Phases(static_cast<double>(m_segmCycle + 1) * dt, math::DERIV_INTEGRAL) - m_dWayLast) >
      1e-12) {
    return true;
  }
  if ((dWay >= 0.0) != m_dWayPosLast) return true;
  if (std::fabs(md.m_jrkAccMax - m_maxDynLast.m_jrkAccMax) > 0.001 ||
      std::fabs(md.m_jrkAccMin - m_maxDynLast.m_jrkAccMin) > 0.001 ||
      std::fabs(md.m_jrkDecMax - m_maxDynLast.m_jrkDecMax) > 0.001 ||
      std::fabs(md.m_jrkDecMin - m_maxDynLast.m_jrkDecMin) > 0.001) {
    return true;
  }
  // A plan with a cruise may have been held down by a velocity limit, so a wider range can allow a
  // quicker one.
  if (m_calcMode == 2) {
    if (md.m_velMin < m_maxDynLast.m_velMin - 1e-4 * std::fabs(m_maxDynLast.m_velMin) ||
        md.m_velMax > m_maxDynLast.m_velMax + 1e-4 * std::fabs(m_maxDynLast.m_velMax)) {
      return true;
    }
  }
  const double vLo = std::fmin(m_segm123.getExtremeVal(math::DERIV_0, false), m_segm567.getExtremeVal(math::DERIV_0, false));
  const double vHi = std::fmax(m_segm123.getExtremeVal(math::DERIV_0, true), m_segm567.getExtremeVal(math::DERIV_0, true));
  const double aAbs = std::fmax(m_segm123.getMaxAbsVal(math::DERIV_1), m_segm567.getMaxAbsVal(math::DERIV_1));
  auto strictlyOut = [&](double v) {
    return math::cmp(v, md.m_velMin, math::CMP_LESS_NOT_EQUAL, -1.0) && v < md.m_velMin
               ? true
               : (math::cmp(v, md.m_velMax, math::CMP_GREATER_NOT_EQUAL, -1.0) && v > md.m_velMax);
  };
  const bool accChanged = std::fabs(md.m_accMax - m_maxDynLast.m_accMax) > 1e-7 ||
                          std::fabs(md.m_decMax - m_maxDynLast.m_decMax) > 1e-7;
  if (strictlyOut(vLo) || strictlyOut(vHi) || (aAbs > std::fmin(md.m_accMax, md.m_decMax) && accChanged)) {
    const bool velChanged = std::fabs(md.m_velMin - m_maxDynLast.m_velMin) > 1e-9 ||
                            std::fabs(md.m_velMax - m_maxDynLast.m_velMax) > 1e-9;
    // Limits that have not moved would give much the same plan again, so exceeding them does not
    // by itself cause planning in every cycle.
    return velChanged || accChanged;
  }
  return false;
}

MotionResult ChasingPos2StepIpo::calcOne7PhStep() {
  const double dt = m_cycleTime;
  checkLastMasterValues();
  // Carries the slave along with the master's step first; what then remains is the gap for the
  // relative profile. With the slave at 5 and the master going from 10 to 10.2, p is 5.2 and dWay
  // is 5.
  const double p = m_slave.pos + (m_master.pos - m_masterLast.pos);
  const double dWay = m_master.pos - p;
  MaxDynamics md;
  determineRestDynLimits(dWay, md);
  if (needNew7PhaseCalc(dWay, md)) {
    // Starts from the relative velocity and acceleration last put out, so a new plan joins the old
    // one without a jump.
    const MotionResult r = calc7PhasesToSyncWay(dWay, m_velAddPartOfLastIter, m_accAddPartOfLastIter, md);
    if (ipoFailed(r)) {
      MATH_TRACE_ERR(
          "dWay=%0.10f, m_velAddPartOfLastIter=%0.10f, m_accAddPartOfLastIter=%0.10f; maxRestDynamics: m_velMax=%0.10f, "
          "m_accMax=%0.10f, m_decMax=%0.10f, m_jrkAccMax = % 0.10f, m_jrkAccMin = % 0.10f, m_jrkDecMax = % 0.10f, "
          "m_jrkDecMin = % 0.10f",
          dWay, m_velAddPartOfLastIter, m_accAddPartOfLastIter, md.m_velMax, md.m_accMax, md.m_decMax, md.m_jrkAccMax,
          md.m_jrkAccMin, md.m_jrkDecMax, md.m_jrkDecMin);
      return r;
    }
    // These values are what needNew7PhaseCalc compares with, so they change only together with a
    // new plan.
    m_maxDynLast = md;
    m_dWayPosLast = dWay >= 0.0;
    m_dWayLast = dWay;
    m_segmCycle = 0;
  } else {
    m_segmCycle += 1;
  }
  const double t = static_cast<double>(m_segmCycle + 1) * dt;
  // Just this cycle's share of the way is added, because p already contains the earlier shares.
  const double ds = getValAt7Phases(t, math::DERIV_INTEGRAL) - getValAt7Phases(t - dt, math::DERIV_INTEGRAL);
  const double v = getValAt7Phases(t, math::DERIV_0);
  const double a = getValAt7Phases(t, math::DERIV_1);
  const double j = getValAt7Phases(t, math::DERIV_2);
  m_velAddPartOfLastIter = v;
  m_accAddPartOfLastIter = a;
  m_slave = {p + ds, m_master.vel + v, m_master.acc + a, m_master.jrk + j};
  return IPO_OK;
}

}  // namespace motion::core::ipo
