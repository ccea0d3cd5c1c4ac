// Jerk-limited segment: preparation with ramps and cruise, execution.
#include "motion/core/ipo/ipo_segm_vaj.h"

#include <cmath>

#include "motion/core/math/trace_sink.h"
#include "vaj_plan.h"

namespace motion::core::ipo {

namespace {
bool positiveFinite(double x) { return x > 0.0 && std::isfinite(x); }
}  // namespace

void IpoSegmVAJ::resetIpo() {
  m_sections.start(m_startVelocity, m_startAcceleration);
  m_cruiseVelocity = 0.0;
  m_transitionResult = IPO_OK;
  m_totalWay = 0.0;
}

MotionResult IpoSegmVAJ::prepare() {
  if (!m_recalculation) {
    return IPO_OK;
  }
  m_recalculation = false;
  resetIpo();
  if (std::fabs(m_targetIpoDistance) < 1e-12 && m_startVelocity < 1e-6 && m_endVelocity < 1e-6 &&
      m_startAcceleration < 1e-5 && m_endAcceleration < 1e-5) {
    return IPO_OK;
  }
  if (!positiveFinite(m_cmdMaxAcceleration) || !positiveFinite(m_cmdMaxDeceleration) ||
      !positiveFinite(m_cmdMaxJerkAcc) || !positiveFinite(m_cmdMaxJerkDec)) {
    MATH_TRACE_ERR("Invalid limits of jerk-limited segment: acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f", m_cmdMaxAcceleration,
                   m_cmdMaxDeceleration, m_cmdMaxJerkAcc, m_cmdMaxJerkDec);
    return IPO_E_INVALID;
  }
  if (!(m_targetIpoDistance >= 0.0) || !std::isfinite(m_targetIpoDistance) || !std::isfinite(m_startVelocity) ||
      !std::isfinite(m_endVelocity) || !std::isfinite(m_startAcceleration) || !std::isfinite(m_endAcceleration) ||
      !std::isfinite(m_actCmdVelocity) || m_actCmdVelocity < 0.0) {
    MATH_TRACE_ERR("Invalid parameters of jerk-limited segment: way=%f, velStart=%f, velEnd=%f, vel=%f",
                   m_targetIpoDistance, m_startVelocity, m_endVelocity, m_actCmdVelocity);
    return IPO_E_INVALID;
  }
  // A cruise velocity of 0 is a hold: stop within the distance.
  if (std::fabs(m_actCmdVelocity - m_cmdMaxVelocity) > 1e-10 || m_actCmdVelocity == 0.0) {
    const MotionResult r = treatHoldInterpolation();
    if (ipoFailed(r) || r == IPO_HOLD) {
      return r;
    }
  }
  MotionResult r = preCalculateIpo(m_actCmdVelocity, false);
  if (ipoFailed(r)) {
    // Different jerk limits leave velocity ranges that one pulse cannot
    // join continuously; the smaller jerk on both sides always can.
    r = preCalculateIpo(m_actCmdVelocity, true);
  }
  return r;
}

MotionResult IpoSegmVAJ::treatHoldInterpolation() {
  if (m_actCmdVelocity != 0.0) {
    if (m_endVelocity > m_actCmdVelocity) {
      m_endVelocity = m_actCmdVelocity;
    }
    return IPO_END_VEL_LIMITED;
  }
  const vaj::Limits lim{m_cmdMaxAcceleration, m_cmdMaxDeceleration, m_cmdMaxJerkAcc, m_cmdMaxJerkDec};
  const vaj::Pulse brake = vaj::planPulse(m_startVelocity, m_startAcceleration, 0.0, 0.0, lim);
  vaj::Chain ramp;
  ramp.start(m_startVelocity, m_startAcceleration);
  vaj::appendPulse(ramp, brake);
  if (ramp.endPos - m_targetIpoDistance > 1e-12) {
    if (!vaj::shortenTransition(ramp, m_targetIpoDistance, m_sections)) {
      return IPO_E_NO_SOLUTION;
    }
    m_endVelocity = m_sections.endVel;
    m_endAcceleration = m_sections.endAcc;
  } else {
    m_sections = ramp;
    m_endVelocity = 0.0;
    m_endAcceleration = 0.0;
  }
  finishPreparation();
  m_transitionResult = IPO_HOLD;
  return IPO_HOLD;
}

MotionResult IpoSegmVAJ::preCalculateIpo(double vCruise, bool equalJerks) {
  const double jMin = std::fmin(m_cmdMaxJerkAcc, m_cmdMaxJerkDec);
  const vaj::Problem p{m_targetIpoDistance, m_startVelocity, m_startAcceleration, m_endVelocity, m_endAcceleration,
                       vCruise,
                       vaj::Limits{m_cmdMaxAcceleration, m_cmdMaxDeceleration, equalJerks ? jMin : m_cmdMaxJerkAcc,
                                   equalJerks ? jMin : m_cmdMaxJerkDec}};
  resetIpo();
  // 1. Ramps to and from the cruise velocity with a cruise between them.
  vaj::Pulse r1{}, r2{};
  const double wCruise = vaj::twoRampWay(p, vCruise, r1, r2);
  const double remaining = p.s - wCruise;
  if (remaining >= -1e-12) {
    vaj::buildTwoRamps(m_sections, p, r1, r2, vCruise, remaining);
    m_cruiseVelocity = vCruise;
    finishPreparation();
    return IPO_OK;
  }
  // 2. The cruise velocity is out of reach: the ramps meet at a lower peak.
  const double vsZeroDec = vaj::velAtZeroAcc(p.vs, p.as, p.lim.jerkDec);
  const double vsZero = vaj::velAtZeroAcc(p.vs, p.as, p.lim.jerkAcc);
  const double veZero = p.ve - p.ae * std::fabs(p.ae) / (2.0 * p.lim.jerkDec);
  const double lo = vsZeroDec > vCruise ? veZero : std::fmax(vsZero, veZero);
  if (lo <= vCruise && vaj::twoRampWay(p, lo, r1, r2) <= p.s) {
    IpoVAJSpecialMath special(p);
    if (!ipoFailed(special.calculateForMaxVelNotReached()) && special.getPeakVelocity() <= vCruise) {
      special.toChain(m_sections);
      m_cruiseVelocity = special.getPeakVelocity();
      finishPreparation();
      return IPO_OK;
    }
    // Where the closed cases have no profile, the transition is adapted by
    // the peak velocity.
    double peak = 0.0;
    if (vaj::fitPeakVelocity(p, lo, vCruise, m_sections, peak)) {
      m_cruiseVelocity = peak;
      finishPreparation();
      return IPO_OK;
    }
  }
  // 3. Direct transition from the start to the end state.
  const vaj::Pulse d = vaj::planPulse(p.vs, p.as, p.ve, p.ae, p.lim);
  vaj::Chain direct;
  direct.start(p.vs, p.as);
  vaj::appendPulse(direct, d);
  const double excess = p.s - direct.endPos;
  if (std::fabs(excess) <= 1e-12) {
    m_sections = direct;
    finishPreparation();
    return IPO_OK;
  }
  if (excess > 0.0) {
    if (!vaj::bridgeTransition(p, m_sections) && !vaj::insertCruiseAtZeroAcc(direct, p.s, m_sections)) {
      const bool restToRest = std::fabs(p.vs) < 1e-10 && std::fabs(p.ve) < 1e-10 && std::fabs(p.as) < 1e-10 &&
                              std::fabs(p.ae) < 1e-10;
      if (equalJerks && restToRest) {
        MATH_TRACE_MSG(
            "\nCalculation of 0-0-profile failed: way = %10.7f, vel = %f, acc = %f, dec = %f, jrkAcc = %f, jrkDec = %f",
            p.s, vCruise, p.lim.accMax, p.lim.decMax, p.lim.jerkAcc, p.lim.jerkDec);
      }
      return IPO_E_INVALID;
    }
    finishPreparation();
    return IPO_OK;
  }
  // 4. The direct transition is longer than the distance: the segment ends
  // where its way reaches the distance, still moving.
  if (!vaj::shortenTransition(direct, p.s, m_sections)) {
    return IPO_E_NO_SOLUTION;
  }
  m_endVelocity = m_sections.endVel;
  m_endAcceleration = m_sections.endAcc;
  m_transitionResult = IPO_SHORTENED;
  finishPreparation();
  return IPO_OK;
}

void IpoSegmVAJ::finishPreparation() {
  m_totalWay = m_sections.endPos;
  if (std::fabs(m_totalWay - m_targetIpoDistance) <= 1e-12) {
    m_totalWay = m_targetIpoDistance;
  }
}

MotionResult IpoSegmVAJ::execute(double t, double* pos, double* vel, double* acc, double* jrk) {
  const double total = m_sections.totalTime;
  MotionResult r = IPO_OK;
  double p, v, a, j;
  if (t == 0.0) {
    // The start state: no jerk has acted yet.
    m_sections.eval(0.0, p, v, a, j);
    j = 0.0;
  } else if (t >= total && t > 0.0) {
    const double tau = t - total;
    const double ve = m_sections.endVel;
    const double ae = m_sections.endAcc;
    p = m_totalWay + ve * tau + ae * tau * tau / 2.0;
    v = ve + ae * tau;
    a = ae;
    j = 0.0;
    r = IPO_END_REACHED;
  } else if (t > 0.0) {
    m_sections.eval(t, p, v, a, j);
  } else {
    MATH_TRACE_MSG("\nInvalid calculation time in ipo vaj. xT = %f, T = %f", t, total);
    return IPO_E_NO_SECTION;
  }
  *pos = p;
  *vel = v;
  *acc = a;
  *jrk = j;
  m_lastOutput[0] = v;
  m_lastOutput[1] = a;
  m_lastOutput[2] = p;
  m_lastOutput[3] = j;
  return r;
}

MotionResult IpoSegmVAJ::getMinDistance(double vStart, double vEnd, double aStart, double aEnd, double& distance,
                                        double& sign) const {
  distance = 0.0;
  sign = 1.0;
  if (!positiveFinite(m_cmdMaxAcceleration) || !positiveFinite(m_cmdMaxDeceleration) ||
      !positiveFinite(m_cmdMaxJerkAcc) || !positiveFinite(m_cmdMaxJerkDec)) {
    return IPO_E_INVALID;
  }
  const vaj::Limits lim{m_cmdMaxAcceleration, m_cmdMaxDeceleration, m_cmdMaxJerkAcc, m_cmdMaxJerkDec};
  const vaj::Pulse d = vaj::planPulse(vStart, aStart, vEnd, aEnd, lim);
  const double way = vaj::pulseWay(d, vStart, aStart);
  distance = std::fabs(way);
  sign = way < 0.0 ? -1.0 : 1.0;
  return IPO_OK;
}

}  // namespace motion::core::ipo
