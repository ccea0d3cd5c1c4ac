// One-step position chasing and velocity chasing.
#include "motion/core/ipo/chasing_one_step.h"

#include <cmath>
#include <limits>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

// Moves a slave axis onto a master's motion one cycle per call, with m_slave serving both as the
// output and as the start state of the next call. ChasingIpoOneStep plans afresh in each chasing
// cycle: signs, durations and boundaries are worked out in that order, then interpolate reads the
// plan one cycle ahead. With an infinite velocity limit or master position it settles for matching
// the velocity. ChasingVel1StepIpo matches the velocity first, then adds the master's position
// steps to its own position, and runs a synchronisation step again when such a step cannot be
// followed.
void ChasingIpoOneStep::reset() {
  m_segmVel.reset();
  m_state = CHASING_POS;
  m_segmCycle = 0;
}

// Velocity-only plan: one ramp from vS to vT, then zero-length entries holding the end state. With
// vS=2, vT=5 and a=1.5 the ramp lasts 2 and covers 7, the mean velocity times the duration.
ChasingIpoOneStep::Plan ChasingIpoOneStep::calculateIntervalData(double pS, double vS, double vT, double a) {
  Plan p;
  const double d = std::fabs(vT - vS) / a;
  p[0] = {d, pS, vS, vT - vS >= 0.0 ? a : -a};
  const Interval rest{0.0, pS + (vS + vT) / 2.0 * d, vT, 0.0};
  p[1] = p[2] = p[3] = rest;
  return p;
}

// Compares where both axes would be once the slave had ramped straight to vM; whoever is ahead
// then decides the cruise direction s[1]. With pS=0, vS=0, pM=10, vM=2 and a=1 the ramp takes 2,
// the master is at 14 and the slave at 2, so s[1] is 1. With vMax=5 the first ramp rises (1) and
// the last one falls (-1).
std::array<std::int8_t, 3> ChasingIpoOneStep::determineConstraintSigns(double pS, double vS, double pM, double vM,
                                                                       double vMax, double a) {
  std::array<std::int8_t, 3> s{};
  const double t = std::fabs(vM - vS) / a;
  s[1] = (pM + vM * t) - (pS + (vS + vM) / 2.0 * t) >= 0.0 ? 1 : -1;
  const double vC = s[1] * vMax;
  s[0] = vC - vS >= 0.0 ? 1 : -1;
  s[2] = vM - vC >= 0.0 ? 1 : -1;
  return s;
}

std::tuple<double, double, std::array<double, 3>> ChasingIpoOneStep::determineIntervalDurations(
    const std::array<std::int8_t, 3>& s, double pS, double vS, double pM, double vM, double vMax, double a, double dt) {
  const double s0 = s[0], s1 = s[1], s2 = s[2];
  const double vC = s1 * vMax;
  const double tol = 1e-6 * a * dt;
  double t0, t1, t2;
  // Cruising at vC would not gain on the master, and the division by vC - vM below would blow up.
  // A cruise of two cycles outlasts the one cycle that is read, so the chase cannot end in this
  // case.
  if (s1 * (vC - vM) <= tol) {
    t0 = std::fmax(0.0, s0 * (vC - vS) / a);
    t1 = 2.0 * dt;
    t2 = 0.0;
  } else {
    // Solves for the cruise time at which slave and master meet. In the example of
    // determineConstraintSigns this is -3 + 12/3 = 1, with t0=5 and t2=3; both axes are then at 28
    // after 9.
    t1 = (s2 - s0) * (vC - vM) / (2.0 * a) + (s0 * (vM - vS) * (vM - vS) / (2.0 * a) + pM - pS) / (vC - vM);
    if (t1 >= 0.0) {
      t0 = std::fmax(0.0, s0 * (vC - vS) / a);
      t2 = std::fmax(0.0, s2 * (vM - vC) / a);
    } else {
      // A negative cruise time means vC is never reached, so the two ramps meet at a lower peak.
      // From rest with a=1 and a resting master 1 ahead, q is 1 and both ramps last 1.
      const double q = s0 * (s0 * (vM - vS) * (vM - vS) / (2.0 * a) + pM - pS) / a;
      t2 = q > 0.0 ? std::sqrt(q) : 0.0;
      t0 = s0 * (vM - vS) / a + t2;
      t1 = 0.0;
      if (t0 < 0.0) {
        // With zero durations interpolate skips the whole plan and returns the master's state.
        t0 = t1 = t2 = 0.0;
      }
    }
  }
  const double T = t0 + t1 + t2;
  const double vEnd = vS + s0 * a * t0 + s2 * a * t2;
  // The velocity gained in the first ramp counts for half of t0 and then fully for t1 and t2.
  const double pEnd = pS + vS * T + s0 * a * t0 * (t0 / 2.0 + t1 + t2) + s2 * a * t2 * t2 / 2.0;
  return {vEnd, pEnd, {t0, t1, t2}};
}

ChasingIpoOneStep::Plan ChasingIpoOneStep::determineIntervalBoundaries(const std::array<std::int8_t, 3>& s,
                                                                       const std::array<double, 3>& d, double pS,
                                                                       double vS, double pEnd, double vEnd,
                                                                       double vMax, double a) {
  const double s0 = s[0], s2 = s[2];
  const double vC = s[1] * vMax;
  // Without a cruise the inner velocities follow from the ramps, since vC was not reached.
  const double v2 = d[1] > 0.0 ? vC : vS + s0 * a * d[0];
  const double v3 = d[1] > 0.0 ? vC : vEnd - s2 * a * d[2];
  Plan p;
  p[0] = {d[0], pS, vS, s0 * a};
  p[1] = {d[1], pS + d[0] * (vS + s0 * a * d[0] / 2.0), v2, 0.0};
  // Worked backwards from the end state, whereas p[1] is worked forwards from the start.
  p[2] = {d[2], pEnd - d[2] * (vEnd - s2 * a * d[2] / 2.0), v3, s2 * a};
  p[3] = {0.0, pEnd, vEnd, 0.0};
  return p;
}

ChasingIpoOneStep::Plan ChasingIpoOneStep::calculateIntervalData(double pS, double vS, double pM, double vM,
                                                                 double vMax, double a, double dt) {
  const std::array<std::int8_t, 3> s = determineConstraintSigns(pS, vS, pM, vM, vMax, a);
  const auto [vEnd, pEnd, d] = determineIntervalDurations(s, pS, vS, pM, vM, vMax, a, dt);
  return determineIntervalBoundaries(s, d, pS, vS, pEnd, vEnd, vMax, a);
}

std::pair<bool, TrajectoryParam> ChasingIpoOneStep::interpolate(const Plan& plan, double t,
                                                                 const TrajectoryParam& master) {
  TrajectoryParam out;
  double t0 = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    const Interval& iv = plan[i];
    // The strict comparison skips intervals of zero length, which would otherwise divide by zero
    // below.
    if (t - t0 < iv.duration) {
      const double u = (t - t0) / iv.duration;
      const Interval& nx = plan[i + 1];
      // Linear interpolation between the boundary positions, less the bow of the parabola. From
      // rest with acc 2 over a duration of 2 the next position is 4; halfway this gives 2 - 1 = 1.
      // It reads plan[i + 1], so the fourth entry must hold the end state.
      out.pos = (1.0 - u) * iv.pos + u * nx.pos - (iv.acc / 2.0) * (1.0 - u) * u * iv.duration * iv.duration;
      out.vel = (1.0 - u) * iv.vel + u * nx.vel;
      out.acc = iv.acc;
      out.jrk = 0.0;
      return {false, out};
    }
    t0 += iv.duration;
  }
  out = {master.pos, master.vel, master.acc, 0.0};
  return {true, out};
}

MotionResult ChasingIpoOneStep::execute(double, double* pos, double* vel, double* acc, double* jrk) {
  if (pos == nullptr || vel == nullptr || acc == nullptr || jrk == nullptr) {
    return IPO_E_NULL_OUTPUT;
  }
  const double a = m_cmdMaxAcceleration;
  // The planning divides by the acceleration, so zero is refused before any state changes.
  if (a == 0.0) {
    return IPO_E_NO_SOLUTION;
  }
  MotionResult r = IPO_CHASING_VEL;
  if (m_state == SYNCD) {
    const TrajectoryParam own = m_slave;
    m_slave = m_master;
    if (!std::isfinite(m_master.pos)) {
      // No master position: the slave goes on with its own motion.
      m_slave.pos = own.pos + (own.vel + m_master.vel) / 2.0 * m_cycleTime;
    }
    r = IPO_SYNCD;
  } else {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Plan plan{};
    if (m_state == CHASING_POS) {
      // The switch to velocity chasing lasts until reset(); a position or limit that turns finite
      // later does not bring position chasing back.
      if (m_cmdMaxVelocity == inf || m_master.pos == inf) {
        m_state = CHASING_VEL;
        plan = calculateIntervalData(m_slave.pos, m_slave.vel, m_master.vel, a);
      } else {
        plan = calculateIntervalData(m_slave.pos, m_slave.vel, m_master.pos, m_master.vel, m_cmdMaxVelocity, a,
                                     m_cycleTime);
      }
    } else if (m_state == CHASING_VEL) {
      plan = calculateIntervalData(m_slave.pos, m_slave.vel, m_master.vel, a);
    }
    auto [done, out] = interpolate(plan, m_cycleTime, m_master);
    if (!done) {
      m_slave = out;
      r = IPO_CHASING_VEL;
    } else {
      if (m_state == CHASING_VEL) {
        // The master position is not usable here: the slave keeps its own.
        out.pos = plan[1].pos + plan[1].vel * (m_cycleTime - plan[0].duration);
      }
      // From the next call on the slave copies the master without planning.
      m_state = SYNCD;
      m_slave = out;
      r = IPO_SYNCD;
    }
  }
  *pos = m_slave.pos;
  *vel = m_slave.vel;
  *acc = m_slave.acc;
  *jrk = m_slave.jrk;
  return r;
}

// m_errorTraced is left alone, so the reset inside execute does not allow a second failure trace.
void ChasingVel1StepIpo::reset() {
  m_state = CHASING_VEL;
  m_segmVel.reset();
  m_segmCycle = 0;
}

void ChasingVel1StepIpo::checkAndSwitchState() {
  if (m_state == CHASING_VEL) {
    if (checkIfVelAdapted()) m_state = SYNCD;
  } else if (m_state != SYNCD) {
    MATH_TRACE_ERR("%s unknown current chasing ipo state! SlaveVel=%f, SlaveAcc=%f, MasterVel=%f, MasterAcc=%f, MasterJrk=%f",
                   "UNKNOWN", m_slave.vel, m_slave.acc, m_master.vel, m_master.acc, m_master.jrk);
  }
}

MotionResult ChasingVel1StepIpo::stateToIpoResult() {
  if (m_state == CHASING_VEL) return IPO_CHASING_VEL;
  if (m_state == SYNCD) return IPO_SYNCD;
  MATH_TRACE_ERR("%s unknown current chasing ipo state! SlaveVel=%f, SlaveAcc=%f, MasterVel=%f, MasterAcc=%f, MasterJrk=%f",
                 "UNKNOWN", m_slave.vel, m_slave.acc, m_master.vel, m_master.acc, m_master.jrk);
  return IPO_E_NEG_START;
}

MotionResult ChasingVel1StepIpo::execute(double time, double* pos, double* vel, double* acc, double* jrk) {
  const double dt = m_cycleTime;
  determineSlaveVelLimits();
  // Falls back to velocity chasing even from SYNCD, and the same call then runs the
  // synchronisation step.
  if (isMasterExceedingSlaveDynamics()) {
    reset();
  }
  MotionResult r = IPO_OK;
  if (m_state == CHASING_VEL) {
    r = syncVelToMaster();
  } else if (m_state == SYNCD) {
    const TrajectoryParam old = m_slave;
    TrajectoryParam nw = m_master;
    const bool pruned = velSyncPruningToSlaveDynamics(nw.vel, nw.acc);
    if (pruned) {
      // A pruned velocity no longer fits the master's step, so the way is the mean velocity times
      // the cycle.
      nw.pos = old.pos + (old.vel + nw.vel) / 2.0 * dt;
    } else {
      // Without a last master position (+inf) the step comes out infinite;
      // it is refused and a synchronisation step runs (without a velocity
      // limit the dynamics check alone would let it through).
      nw.pos = old.pos + (m_master.pos - m_masterLast.pos);
    }
    // A master that reports a positive velocity while its position stands still gives no usable
    // step.
    const bool excluded = std::fabs(m_master.pos - m_masterLast.pos) <= 1e-12 && m_master.vel > 1e-9;
    if (excluded || !std::isfinite(nw.pos) || !velSyncCheckSlaveDynamics(nw, old)) {
      // m_state stays SYNCD here, so the next cycle tries to follow the master again.
      m_slave = old;
      r = syncVelToMaster();
    } else {
      m_slave = nw;
    }
  } else {
    MATH_TRACE_ERR("%s unknown current chasing ipo state! TimeStamp=%0.3f, SlaveVel=%f, SlaveAcc=%f, MasterVel=%f, "
                   "MasterAcc=%f, MasterJrk=%f",
                   m_state == CHASING_POS ? "CHASING_POS" : "UNKNOWN", time, m_slave.vel, m_slave.acc, m_master.vel,
                   m_master.acc, m_master.jrk);
    return IPO_E_NEG_START;
  }
  // On failure the outputs and m_masterLast stay untouched, and the trace is written once rather
  // than every cycle.
  if (ipoFailed(r)) {
    if (!m_errorTraced) {
      MATH_TRACE_ERR("%s failed! TimeStamp=%0.3f, SlaveVel=%f, SlaveAcc=%f, MasterVel=%f, MasterAcc=%f, MasterJrk=%f",
                     stateName(m_state), time, m_slave.vel, m_slave.acc, m_master.vel, m_master.acc, m_master.jrk);
      m_errorTraced = true;
    }
    return r;
  }
  checkAndSwitchState();
  *pos = m_slave.pos;
  *vel = m_slave.vel;
  *acc = m_slave.acc;
  *jrk = m_slave.jrk;
  // Must come after the step, which needs the previous master position for its difference.
  m_masterLast = m_master;
  return stateToIpoResult();
}

}  // namespace motion::core::ipo
