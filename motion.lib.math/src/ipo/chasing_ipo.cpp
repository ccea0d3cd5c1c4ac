// Chasing interpolator base: velocity window, master checks, velocity
// synchronisation.
#include "motion/core/ipo/chasing_ipo.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {
// Brings a slave's velocity and acceleration onto those of a moving master, one cycle per call,
// within a velocity window. The window is built from the absolute and relative settings and the
// master's current velocity, so determineSlaveVelLimits has to run before the checks and the
// synchronisation that read it. syncVelToMaster prunes the master's state to a permitted target,
// plans a velocity profile to it and samples that profile over the following cycles through
// writeSlaveValues. Where the profile would leave the window, one directly computed step replaces
// it and the next cycle plans anew.
constexpr double kInf = std::numeric_limits<double>::infinity();
// A limit of 0, or of 100000 and above, counts as no jerk limit, and the master checks that depend
// on it are skipped.
bool jerkValid(double j) { return j > 0.0 && j < 100000.0; }
}  // namespace

const char* ChasingIpo::stateName(ChasingState s) {
  switch (s) {
    case CHASING_VEL: return "CHASING_VEL";
    case CHASING_POS: return "CHASING_POS";
    case SYNCD: return "SYNCD";
    default: return "UNKNOWN";
  }
}

void ChasingIpo::init(double cycleTime, double slavePos, double slaveVel, double slaveAcc) {
  m_slave = {slavePos, slaveVel, slaveAcc, 0.0};
  m_cycleTime = cycleTime;
  reset();
  // Infinity marks "no previous master value", which isMasterExceedingSlaveDynamics tests before
  // it compares accelerations. It is set after reset() so that the marks hold whatever reset()
  // does.
  m_masterLast = {kInf, kInf, kInf, kInf};
}

void ChasingIpo::resetMasterLastWay() { m_masterLast.pos = kInf; }

// The signs of the arguments are dropped: (1, 2) and (-1, 2) both give the window -1 to 2, so 0
// lies inside it.
void ChasingIpo::setSlaveVelLimAbsolute(double a, double b) { m_velLimAbs = {-std::fabs(a), std::fabs(b), true}; }

void ChasingIpo::setSlaveVelLimRelative(double a, double b) { m_velLimRel = {-std::fabs(a), std::fabs(b), true}; }

void ChasingIpo::determineSlaveVelLimits() {
  if (!m_velLimAbs.set && !m_velLimRel.set) {
    m_velLim.min = -m_cmdMaxVelocity;
    m_velLim.max = m_cmdMaxVelocity;
    return;
  }
  // Once either window is set, m_cmdMaxVelocity no longer bounds the result; a relative window
  // alone is cut out of an infinite one.
  if (m_velLimAbs.set) {
    m_velLim.min = m_velLimAbs.min;
    m_velLim.max = m_velLimAbs.max;
  } else {
    m_velLim.min = -kInf;
    m_velLim.max = kInf;
  }
  if (m_velLimRel.set) {
    const double lo = m_master.vel + m_velLimRel.min;
    const double hi = m_master.vel + m_velLimRel.max;
    // Windows that are disjoint or merely touch leave the absolute one in force. With -1..2
    // absolute and +-0.5 relative, a master at 1.8 gives 1.3..2, while a master at 3 (2.5..3.5)
    // leaves -1..2.
    if (!(m_velLim.max <= lo || hi <= m_velLim.min)) {
      m_velLim.min = std::fmax(m_velLim.min, lo);
      m_velLim.max = std::fmin(m_velLim.max, hi);
    }
  }
}

bool ChasingIpo::isMasterExceedingSlaveDynamics() {
  const double aMax = m_cmdMaxAcceleration, dMax = m_cmdMaxDeceleration;
  const double jAcc = m_cmdMaxJerkAcc, jDec = m_cmdMaxJerkDec;
  if (m_master.vel < m_velLim.min - 1e-9 || m_master.vel > m_velLim.max + 1e-9) return true;
  if ((m_master.acc >= 0.0 && m_master.acc > 1.05 * aMax) || (m_master.acc < 0.0 && m_master.acc < -1.05 * dMax)) {
    return true;
  }
  if (m_master.jrk < 0.0 && jerkValid(jDec) && m_master.jrk < -2.0 * jDec) return true;
  if (m_master.jrk >= 0.0 && jerkValid(jAcc) && m_master.jrk > 2.0 * jAcc) return true;
  // The acceleration step since the last cycle is checked as well as the reported jerk. With a
  // jerk limit of 50 and a cycle of 0.001 the threshold is 2 * 50 * 0.001 = 0.1; a step of 0.1005
  // still passes because of the 0.001 margin, 0.102 does not.
  if (std::isfinite(m_masterLast.acc)) {
    const double da = m_master.acc - m_masterLast.acc;
    const double dt = m_cycleTime;
    if (da < 0.0 && jerkValid(jDec) && da <= -2.0 * jDec * dt && std::fabs(da + 2.0 * jDec * dt) > 0.001) return true;
    if (da >= 0.0 && jerkValid(jAcc) && std::fabs(da) >= 2.0 * jAcc * dt &&
        std::fabs(std::fabs(da) - 2.0 * jAcc * dt) > 0.001) {
      return true;
    }
  }
  return false;
}

bool ChasingIpo::checkIfVelAdapted() {
  return std::fabs(m_master.vel - m_slave.vel) <= 1e-9 && std::fabs(m_master.acc - m_slave.acc) <= 1e-7;
}

// Tells whether the change to targetVel raises the speed away from zero (true) or lowers it
// (false); the caller picks acceleration or deceleration limits by it. From standstill, any other
// target counts as accelerating.
bool ChasingIpo::checkSgmTypeAcc(double targetVel) {
  const double v = m_slave.vel;
  const bool acc = (v >= 0.0 && targetVel > v) || (v <= 0.0 && targetVel < v);
  const double aMax = m_cmdMaxAcceleration, dMax = m_cmdMaxDeceleration;
  if (v * targetVel < 0.0 && aMax < dMax && std::fabs(m_slave.acc) > aMax) {
    const double num = (aMax - m_slave.acc) * aMax;
    if (m_cmdMaxJerkDec == 0.0) {
      // Unlimited jerk: x is +inf (any velocity lies below it) or -inf
      // (none does); the division would raise the cycle's fatal flag.
      if (num > 0.0) return true;
    } else {
      // Example: aMax 2, acceleration -4 and jerk 50 give x = 6 * 2 / 50 = 0.24, so a slave at 0.2
      // heading for a negative target already uses the acceleration limits.
      const double x = num / m_cmdMaxJerkDec;
      if (std::fabs(v) < x || std::fabs(std::fabs(v) - x) <= 1e-9) return true;
    }
  }
  return acc;
}

// Changes the target in place and returns whether it had to. A velocity cut to the window edge
// gets acceleration 0, since the edge is to be held, not crossed.
bool ChasingIpo::velSyncPruningToSlaveDynamics(double& vel, double& acc) {
  if (math::cmp(vel, m_velLim.max, math::CMP_GREATER_NOT_EQUAL, -1.0) && vel > m_velLim.max) {
    vel = m_velLim.max;
    acc = 0.0;
    return true;
  }
  if (math::cmp(vel, m_velLim.min, math::CMP_LESS_NOT_EQUAL, -1.0) && vel < m_velLim.min) {
    vel = m_velLim.min;
    acc = 0.0;
    return true;
  }
  // Acceleration and deceleration swap sides with the direction of motion: with limits 2 and 5, a
  // positive velocity allows -5..2 and a negative one -2..5. Neither limit may be negative, or
  // std::clamp could get lo above hi.
  const double lo = vel >= 0.0 ? -m_cmdMaxDeceleration : -m_cmdMaxAcceleration;
  const double hi = vel >= 0.0 ? m_cmdMaxAcceleration : m_cmdMaxDeceleration;
  const double clamped = std::clamp(acc, lo, hi);
  const bool changed = clamped != acc;
  acc = clamped;
  return changed;
}

// Works from the differences between two consecutive states, not from the values they report, so a
// jump in position shows up as excess velocity. A cycle time that is not positive fails the check.
bool ChasingIpo::velSyncCheckSlaveDynamics(const TrajectoryParam& next, const TrajectoryParam& cur) {
  const double dt = m_cycleTime;
  if (!(dt > 0.0)) return false;
  const double v = (next.pos - cur.pos) / dt;
  if (v < m_velLim.min - 1e-9 || v > m_velLim.max + 1e-9) return false;
  const double a = (next.vel - cur.vel) / dt;
  const double aMax = m_cmdMaxAcceleration, dMax = m_cmdMaxDeceleration;
  if (next.vel >= 0.0) {
    if (a > aMax + 1e-7 || a < -dMax - 1e-7) return false;
  } else {
    if (a < -aMax - 1e-7 || a > dMax + 1e-7) return false;
  }
  const double j = std::fabs(next.acc - cur.acc) / dt;
  const bool same = (next.vel >= 0.0 && next.acc >= 0.0) || (next.vel < 0.0 && next.acc < 0.0);
  const double lim = same ? m_cmdMaxJerkAcc : m_cmdMaxJerkDec;
  return !(j > lim + 0.001);
}

// A value outside the limits is still accepted if the jerk leads it back. With jrk 0 this becomes
// a plain range check.
bool ChasingIpo::accInLim(double acc, double vel, double jrk) const {
  const double lo = vel >= 0.0 ? -m_cmdMaxDeceleration : -m_cmdMaxAcceleration;
  const double hi = vel >= 0.0 ? m_cmdMaxAcceleration : m_cmdMaxDeceleration;
  if (acc < lo - 1e-7) return jrk > 0.0;
  if (acc > hi + 1e-7) return jrk < 0.0;
  return true;
}

bool ChasingIpo::velInLim(double vel, double acc) const {
  if (vel < m_velLim.min - 1e-9) return acc > 0.0;
  if (vel > m_velLim.max + 1e-9) return acc < 0.0;
  return true;
}

MotionResult ChasingIpo::syncVelToMaster() {
  const double dt = m_cycleTime;
  double tv = m_master.vel, ta = m_master.acc;
  velSyncPruningToSlaveDynamics(tv, ta);
  // Already at the target: the position alone moves on, and no profile is planned.
  if (std::fabs(m_slave.vel - tv) <= 1e-9 && m_slave.acc == 0.0) {
    m_slave.pos += m_slave.vel * dt;
    return IPO_OK;
  }
  const bool accelerating = checkSgmTypeAcc(tv);
  // The running profile stays valid while target and limit set are unchanged; m_segmCycle then
  // selects the next sample. Any change replans from the slave's present state.
  if (std::fabs(tv - m_lastTargetVel) <= 1e-9 && accelerating == m_lastSgmTypAcc && m_segmVel.dTimeTotal > 0.0 &&
      !m_newSegm) {
    ++m_segmCycle;
    writeSlaveValues(tv, ta, m_segmCycle);
    return IPO_OK;
  }
  m_segmCycle = 0;
  m_newSegm = false;
  const double d1 = accelerating ? m_cmdMaxAcceleration : m_cmdMaxDeceleration;
  const double d2 = accelerating ? m_cmdMaxJerkAcc : m_cmdMaxJerkDec;
  const double d2Rev = accelerating ? m_cmdMaxJerkDec : m_cmdMaxJerkAcc;
  m_segmVel.reset();
  const MotionResult r = m_segmVel.determinePhases(m_slave.vel, m_slave.acc, tv, ta, d1, d2, d2Rev, 0.0, 0.0);
  if (ipoFailed(r)) {
    MATH_TRACE_ERR(
        "Step1-VelSync failed:0x%x! sgmTypAcc=%d, SlaveVel=%0.10f, SlaveAcc=%0.10f, TargetVel=%0.10f, TargetAcc=%0.10f, "
        "cmdMaxAcc=%0.10f, cmdMaxDec=%0.10f, cmdMaxJerkAcc=%f, cmdMaxJerkDec=%f",
        r, accelerating ? 1 : 0, m_slave.vel, m_slave.acc, tv, ta, m_cmdMaxAcceleration, m_cmdMaxDeceleration,
        m_cmdMaxJerkAcc, m_cmdMaxJerkDec);
    return r;
  }
  const double j1 = m_segmVel.getValByTime(dt, math::DERIV_2);
  const double vLow = m_segmVel.getExtremeVal(math::DERIV_0, false);
  const double vHigh = m_segmVel.getExtremeVal(math::DERIV_0, true);
  // A slave still inside the window must not follow a profile that starts by heading out of it.
  // m_newSegm keeps the next cycle from sampling this rejected profile.
  if ((vLow < m_velLim.min - 1e-9 && j1 < 0.0 && m_slave.vel >= m_velLim.min - 1e-9) ||
      (vHigh > m_velLim.max + 1e-9 && j1 > 0.0 && m_slave.vel <= m_velLim.max + 1e-9)) {
    TrajectoryParam out;
    specialCaseMoveOneStepForwardToTargetValues(out);
    m_slave = out;
    m_newSegm = true;
    return IPO_OK;
  }
  writeSlaveValues(tv, ta, 0);
  m_lastSgmTypAcc = accelerating;
  m_lastTargetVel = tv;
  return IPO_OK;
}

void ChasingIpo::writeSlaveValues(double targetVel, double targetAcc, unsigned long k) {
  const double dt = m_cycleTime;
  const double t = static_cast<double>(k + 1) * dt;
  if (t > m_segmVel.dTimeTotal) {
    // Uses the mean of old and new velocity, so it must come before m_slave.vel is overwritten:
    // 1.0 to 1.2 in 0.01 s adds 0.011.
    m_slave.pos += (m_slave.vel + targetVel) / 2.0 * dt;
    m_slave.vel = targetVel;
    m_slave.acc = targetAcc;
    m_slave.jrk = targetVel == m_master.vel ? m_master.jrk : 0.0;
    return;
  }
  TrajectoryParam cand;
  // Adding the difference of two integrals makes the step independent of where the profile's own
  // position starts.
  cand.pos = m_slave.pos + m_segmVel.getValByTime(t, math::DERIV_INTEGRAL) -
             m_segmVel.getValByTime(t - dt, math::DERIV_INTEGRAL);
  cand.vel = m_segmVel.getValByTime(t, math::DERIV_0);
  cand.acc = m_segmVel.getValByTime(t, math::DERIV_1);
  cand.jrk = m_segmVel.getValByTime(t, math::DERIV_2);
  // Acts when the velocity error has grown since the last cycle. While m_masterLast.vel is
  // infinite the right side is infinite too, so a first cycle cannot get in here.
  if (std::fabs(m_master.vel - cand.vel) > std::fabs(m_masterLast.vel - m_slave.vel) + 1e-9) {
    const double j1 = m_segmVel.getValByTime(dt, math::DERIV_2);
    const double vLow = m_segmVel.getExtremeVal(math::DERIV_0, false);
    const double vHigh = m_segmVel.getExtremeVal(math::DERIV_0, true);
    if (((m_master.vel > m_slave.vel && j1 < 0.0) || (m_master.vel < m_slave.vel && j1 > 0.0)) &&
        ((vLow > m_velLim.min + 1e-9 && j1 > 0.0) || (vHigh < m_velLim.max - 1e-9 && j1 < 0.0))) {
      specialCaseMoveOneStepForwardToTargetValues(cand);
      m_newSegm = true;
    }
  }
  m_slave = cand;
}

// Computes one cycle towards the master's velocity and acceleration. out must not be m_slave
// itself, because s is read again after out has been written.
void ChasingIpo::specialCaseMoveOneStepForwardToTargetValues(TrajectoryParam& out) const {
  const double dt = m_cycleTime;
  const double jDec = m_cmdMaxJerkDec;
  const TrajectoryParam& s = m_slave;
  const TrajectoryParam& m = m_master;
  const double J = m.acc > s.acc ? jDec : -jDec;
  if (J == 0.0) {
    out.jrk = 0.0;
    out.vel = Phase2Der::calcValByHorner(dt, math::DERIV_0, s.jrk, s.acc, s.vel, 0.0);
    out.pos = Phase2Der::calcValByHorner(dt, math::DERIV_INTEGRAL, s.jrk, s.acc, s.vel, s.pos);
    // Without a jerk limit the acceleration steps towards the master
    // velocity, as much as one cycle needs and the limit allows.
    const double need = dt > 0.0 ? std::fabs(m.vel - s.vel) / dt : 0.0;
    if (s.vel >= 0.0 && s.vel < m.vel) {
      out.acc = std::fmin(m_cmdMaxAcceleration, need);
    } else if (m.vel < s.vel && s.vel < 0.0) {
      out.acc = -std::fmin(m_cmdMaxAcceleration, need);
    } else {
      out.acc = 0.0;
    }
    return;
  }
  // T is the time the slave needs to reach the master's acceleration. The master's values already
  // belong to the end of this cycle, hence T - dt. Example: slave 1.0 with acceleration 0, master
  // 1.2 with 1, jerk 50 and dt 0.01 give T = 0.02, vM = 1.21 and vS = 1.01, so the jerk is +50 and
  // the new velocity 1.0025.
  const double T = (m.acc - s.acc) / J;
  const double vM = m.vel + m.acc * (T - dt);
  const double vS = s.vel + s.acc * T + J * T * T / 2.0;
  out.jrk = vM >= vS ? jDec : -jDec;
  auto recompute = [&]() {
    out.vel = s.vel + s.acc * dt + out.jrk * dt * dt / 2.0;
    out.acc = s.acc + out.jrk * dt;
  };
  recompute();
  if ((out.jrk > 0.0) == (J > 0.0)) {
    // An acceleration that was already outside its limits does not reverse the jerk; one that this
    // step would push out does.
    const bool keep = velInLim(out.vel, out.acc) && (!accInLim(s.acc, s.vel, 0.0) || accInLim(out.acc, out.vel, out.jrk));
    if (!keep) {
      out.jrk = -out.jrk;
      recompute();
    }
  } else {
    const double vS2 = s.vel + s.acc * T + out.jrk * T * T / 2.0;
    const bool signOk = (vM - vS2 >= 0.0) == (out.jrk > 0.0);
    // The opposite jerk is kept if it brings the velocities no further apart after T and does not
    // overshoot the master.
    if (!(std::fabs(vM - vS2) <= std::fabs(vM - vS) && signOk)) {
      out.jrk = -out.jrk;
      recompute();
    }
  }
  // Comes last because the jerk may have been reversed above.
  out.pos = s.pos + s.vel * dt + s.acc * dt * dt / 2.0 + out.jrk * dt * dt * dt / 6.0;
}

}  // namespace motion::core::ipo
