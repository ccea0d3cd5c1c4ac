// Chasing interpolator alpha.
#include "motion/core/ipo/chasing_ipo_alpha.h"

#include <cmath>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {
// Steers a slave onto a moving master in position, velocity and acceleration, one cycle per
// execute call. CHASING applies full jerk towards the master until the predicted end positions
// change order, APPROACH then runs off a two-part jerk ramp, and APPROACH_FINAL blends out the
// small position offset that is left. VEL_LIMIT interrupts this to settle on the velocity limit
// and returns to CHASING. The states share m_ramp, whose times shrink as they are used up, and
// m_dWayRampEnd, the gap expected at the ramp's end. m_master holds the master at the end of the
// current cycle, so its state at the start is found by stepping back.
constexpr double kPi = 3.14159265358979323846;
bool between(double x, double a, double b, double tol) {
  return x > std::fmin(a, b) - tol && x < std::fmax(a, b) + tol;
}
}  // namespace

const char* ChasingIpoAlpha::alphaStateName(AlphaState s) {
  switch (s) {
    case CHASING: return "CHASING";
    case APPROACH: return "APPROACH";
    case APPROACH_FINAL: return "APPROACH_FINAL";
    case VEL_LIMIT: return "VEL_LIMIT";
    case SYNCD: return "SYNCD";
    default: return "UNKNWON";
  }
}

// Integrates constant jerk over t, which may be negative to step back in time. The result is built
// in a local first, since callers pass the same object as in and out.
void ChasingIpoAlpha::updateState(TrajectoryParam& out, const TrajectoryParam& in, double t, double j) {
  TrajectoryParam next;
  next.acc = in.acc + j * t;
  next.jrk = j;
  next.vel = in.vel + in.acc * t + j * t * t / 2.0;
  next.pos = in.pos + in.vel * t + in.acc * t * t / 2.0 + j * t * t * t / 6.0;
  out = next;
}

// The ramp is jerk +jrk for t1, then -jrk for t2. From rest, jerk 50 and 0.1 s each raise the
// acceleration to 5 and back to 0 and leave a velocity of 0.5.
void ChasingIpoAlpha::calcSlaveState(TrajectoryParam& out, const TrajectoryParam& in, const ApproachRampData& ramp) {
  TrajectoryParam mid;
  updateState(mid, in, ramp.t1, ramp.jrk);
  updateState(out, mid, ramp.t2, -ramp.jrk);
}

MotionResult ChasingIpoAlpha::execute(double time, double* pos, double* vel, double* acc, double* jrk) {
  const double dt = m_cycleTime;
  if (!(dt > 0.0)) {
    *pos = m_slave.pos;
    *vel = m_slave.vel;
    *acc = m_slave.acc;
    *jrk = m_slave.jrk;
    return IPO_E_INVALID;
  }
  if (m_firstCycle) {
    if (willBeSyncdInThisCycle(dt)) {
      m_alphaState = SYNCD;
    }
    m_firstCycle = false;
  }
  // Has to run before the state handlers in each cycle, as the permitted jerk depends on the
  // master's current jerk.
  calcValidJerkLimit();
  bool ok = true;
  MotionResult r = IPO_OK;
  switch (m_alphaState) {
    case CHASING: ok = doChasing(dt); break;
    case APPROACH: ok = doApproach(dt); break;
    case APPROACH_FINAL: doApproachFinal(dt); break;
    case VEL_LIMIT: doVelLimit(dt); break;
    case SYNCD:
      m_slave = m_master;
      // A handler that switches to SYNCD still returns IPO_OK in that cycle; the end is reported
      // by the next call.
      r = IPO_END_REACHED;
      break;
    default: break;
  }
  *pos = m_slave.pos;
  *vel = m_slave.vel;
  *acc = m_slave.acc;
  *jrk = m_slave.jrk;
  if (!ok) {
    // The outputs are filled even on failure, but the trace is written once, so a lasting failure
    // does not flood it.
    if (!m_errorTraced) {
      MATH_TRACE_ERR(
          "%s failed! TimeStamp=%0.3f, SlavePos=%f, SlaveVel=%f, SlaveAcc=%f, MasterPos=%f, MasterVel=%f, MasterAcc=%f, "
          "MasterJrk=%f",
          alphaStateName(m_alphaState), time, m_slave.pos, m_slave.vel, m_slave.acc, m_master.pos, m_master.vel,
          m_master.acc, m_master.jrk);
      m_errorTraced = true;
    }
    return IPO_E_NO_SOLUTION;
  }
  return r;
}

// Spans the states reachable with full negative and full positive jerk and asks whether the master
// lies between them in all three values. With jerk 50 and dt 0.001 the acceleration may differ by
// about 0.05.
bool ChasingIpoAlpha::willBeSyncdInThisCycle(double dt) {
  const double j = std::fmin(m_cmdMaxJerkAcc, m_cmdMaxJerkDec);
  TrajectoryParam a, b;
  updateState(a, m_slave, dt, -j);
  updateState(b, m_slave, dt, j);
  return between(m_master.pos, a.pos, b.pos, 1e-10) && between(m_master.vel, a.vel, b.vel, 1e-6) &&
         between(m_master.acc, a.acc, b.acc, 1e-5);
}

void ChasingIpoAlpha::calcValidJerkLimit() {
  double j = std::fmin(m_cmdMaxJerkDec, m_cmdMaxJerkAcc);
  if (m_cycleTime > 0.0 && m_jerkBuildCycles > 0) {
    // Spreads the build-up of full deceleration over at least m_jerkBuildCycles cycles:
    // deceleration 5 over 20 cycles of 0.01 s caps the jerk at 25.
    j = std::fmin(j, m_cmdMaxDeceleration / (m_jerkBuildCycles * m_cycleTime));
  }
  // calculate divides by J - jM and J + jM, so a limit equal to the master's jerk in either
  // direction is moved off it: 50 becomes 50.001.
  if (std::fabs(m_master.jrk - j) < 0.001 || std::fabs(-m_master.jrk - j) < 0.001) {
    j += 0.001;
  }
  if (std::fabs(m_jrkLim - j) > 1e-10) {
    m_jrkLim = j;
    // Keeps the direction of the chase when the size of the jerk changes.
    m_jrkChasing = m_jrkChasing < 0.0 ? -j : j;
  }
}

// Finds the ramp after which velocity and acceleration equal the master's; position plays no part.
// It tries jerk J first, then -J. IPO_RAMP_INVALID still leaves ramp filled, which
// doChasingSingleStep relies on.
MotionResult ChasingIpoAlpha::calculate(double, double J, const TrajectoryParam& master, const TrajectoryParam& slave,
                                        ApproachRampData& ramp) {
  const double dv = master.vel - slave.vel;
  const double da = master.acc - slave.acc;
  const double jM = master.jrk;
  if (std::fabs(J) < 1e-10) {
    J = m_jrkLim;
  }
  ramp = ApproachRampData{};
  // The valid jerk limit keeps J away from +-jM; a degenerate pair has no ramp.
  const double den1 = J * J + jM * J, den2 = J - jM;
  const double denR1 = J * J - jM * J, denR2 = -J - jM;
  if (den1 == 0.0 || den2 == 0.0 || denR1 == 0.0 || denR2 == 0.0) {
    return IPO_E_NO_SOLUTION;
  }
  // Follows from equal accelerations and velocities after t1 + t2. For dv 0.5, da 0, jM 0 and J
  // 50: q = 25 / 2500 = 0.01, so t2 = 0.1 and t1 = 5 / 50 = 0.1. With dv -0.5, q is negative and
  // the reversed jerk gives the same times.
  const double q = (dv * (J - jM) + da * da / 2.0) / den1;
  bool failedOnT1 = false;
  if (q >= 0.0) {
    const double t2 = std::sqrt(q);
    const double t1 = (da + (J + jM) * t2) / den2;
    if (t1 >= 0.0) {
      ramp = {t1, t2, J};
      return (t1 < 1000.0 && t2 < 1000.0) ? IPO_OK : IPO_RAMP_INVALID;
    }
    failedOnT1 = true;
  }
  const double Jr = -J;
  const double qr = (dv * (Jr - jM) + da * da / 2.0) / denR1;
  const double t2 = qr >= 0.0 ? std::sqrt(qr) : 0.0;
  const double t1 = (da + (Jr + jM) * t2) / denR2;
  if (qr < 0.0 && !failedOnT1) {
    // No real ramp with either jerk: only the code counts for the caller.
    ramp = {std::fmax(t1, 0.0), 0.0, Jr};
    return IPO_RAMP_INVALID;
  }
  if (t1 < 0.0) {
    ramp = {0.0, 0.0, Jr};
    return IPO_RAMP_NEGATIVE_T1;
  }
  if (qr < 0.0) {
    ramp = {t1, t2, Jr};
    return IPO_RAMP_INVALID;
  }
  ramp = {t1, t2, Jr};
  return (t1 < 1000.0 && t2 < 1000.0) ? IPO_OK : IPO_RAMP_INVALID;
}

// Predicts where master and slave stand at the ramp's end. An invalid ramp is passed on as IPO_OK,
// because the end positions still serve to choose a direction.
MotionResult ChasingIpoAlpha::doChasingSingleStep(double dt, double jrk, const TrajectoryParam& master,
                                                  const TrajectoryParam& slave, TrajectoryParam& masterEnd,
                                                  TrajectoryParam& slaveEnd, ApproachRampData& ramp) {
  MotionResult r = calculate(dt, jrk, master, slave, ramp);
  calcSlaveState(slaveEnd, slave, ramp);
  updateState(masterEnd, master, ramp.t1 + ramp.t2, master.jrk);
  return r == IPO_RAMP_INVALID ? IPO_OK : r;
}

bool ChasingIpoAlpha::doChasing(double dt) {
  TrajectoryParam m0, mE1, sE1;
  updateState(m0, m_master, -dt, m_master.jrk);
  MotionResult r = doChasingSingleStep(dt, m_jrkChasing, m0, m_slave, mE1, sE1, m_ramp);
  if (ipoFailed(r)) return false;
  // If the master ends up ahead, the slave has to gain way, so the jerk is positive.
  const double jc = mE1.pos > sE1.pos ? m_jrkLim : -m_jrkLim;
  m_ramp.jrk = jc;
  TrajectoryParam s, m1, mE2, sE2;
  updateState(s, m_slave, dt, jc);
  updateState(m1, m0, dt, m0.jrk);
  ApproachRampData r2;
  r = doChasingSingleStep(dt, jc, m1, s, mE2, sE2, r2);
  if (ipoFailed(r)) return false;
  // The predicted gap changes sign within this cycle, so the moment to leave full jerk and start
  // the ramp lies inside it.
  if (std::signbit(mE2.pos - sE2.pos) != std::signbit(mE1.pos - sE1.pos)) {
    const double d1 = std::fabs(mE1.pos - sE1.pos);
    const double d2 = std::fabs(mE2.pos - sE2.pos);
    if (d1 + d2 == 0.0) {
      MATH_TRACE_ERR(
          "Can't calculate t1 time! dWay=%e, dWayNew=%e, dTime=%e, SlaveWay=%e, SlaveVel=%e, SlaveAcc=%e, MasterPos=%e, "
          "MasterVel=%e, MasterAcc=%e, MasterJrk=%e",
          d1, d2, dt, m_slave.pos, m_slave.vel, m_slave.acc, m_master.pos, m_master.vel, m_master.acc, m_master.jrk);
      return false;
    }
    if ((std::fabs(m_slave.acc + m_cmdMaxDeceleration) <= 1e-10 && jc < 0.0) ||
        (std::fabs(m_slave.acc - m_cmdMaxAcceleration) <= 1e-10 && jc > 0.0)) {
      // At the acceleration limit, jerk in this direction is not possible; the slave holds its
      // acceleration and keeps chasing.
      updateState(s, m_slave, dt, 0.0);
    } else {
      // Interpolates the zero of the gap linearly: gaps of 0.003 and 0.001 with dt 0.01 put the
      // switch at 0.0075. The rest of the cycle uses the ramp's jerk.
      const double tc = d1 / (d1 + d2) * dt;
      TrajectoryParam mid;
      updateState(mid, m_slave, tc, jc);
      updateState(s, mid, dt - tc, r2.jrk);
      r = doChasingSingleStep(dt, r2.jrk, m_master, s, mE2, sE2, r2);
      if (ipoFailed(r)) return false;
      if (r == IPO_OK) {
        m_alphaState = APPROACH;
        m_ramp = r2;
        m_dWayRampEnd = mE2.pos - sE2.pos;
      }
    }
  }
  // On false, checkLimits has already moved m_slave for this cycle; storing s as well would
  // overwrite that step.
  if (checkLimits(dt, s, m_ramp.jrk)) {
    m_jrkChasing = m_ramp.jrk;
    m_slave = s;
  }
  return true;
}

// Returns true if s may be taken over. Otherwise it moves m_slave itself by one cycle within the
// limits, and the caller must not move it again.
bool ChasingIpoAlpha::checkLimits(double dt, const TrajectoryParam& s, double J) {
  const double vLim = m_actCmdVelocity;
  const double aMax = m_cmdMaxAcceleration, dMax = m_cmdMaxDeceleration;
  const double jAcc = m_cmdMaxJerkAcc, jDec = m_cmdMaxJerkDec;
  // The velocity at which the slave would settle if its acceleration were now taken to zero at the
  // jerk limit: 1.9 with acceleration 5 and jerk 50 ends at 2.15, too much for a limit of 2
  // although 1.9 is not.
  auto vInf = [&](const TrajectoryParam& x) {
    if (x.acc > 0.0) return jAcc > 0.0 ? x.vel + x.acc * x.acc / (2.0 * jAcc) : x.vel;
    return jDec > 0.0 ? x.vel - x.acc * x.acc / (2.0 * jDec) : x.vel;
  };
  const double vi = vInf(s);
  if (vi < -vLim || vi > vLim) {
    const double vT = getNearest(vi, -vLim, vLim);
    if (std::fabs(vT - m_slave.vel) < 1e-10) {
      updateState(m_slave, m_slave, dt, 0.0);
      m_alphaState = CHASING;
      return false;
    }
    // The present state would overshoot too, so the slave brakes its acceleration as hard as jerk
    // and acceleration limits permit.
    const double v2 = vInf(m_slave);
    if (v2 < -vLim) {
      updateState(m_slave, m_slave, dt, std::fmin((aMax - m_slave.acc) / dt, jAcc));
      return false;
    }
    if (v2 > vLim) {
      updateState(m_slave, m_slave, dt, std::fmax((-dMax - m_slave.acc) / dt, -jDec));
      return false;
    }
    m_alphaState = VEL_LIMIT;
    const double a = m_slave.acc;
    if (std::fabs(a) < 1e-10) {
      m_ramp.t1 = dt;
      m_ramp.jrk = 0.0;
    } else {
      // Jerk that brings the acceleration to zero exactly at vT: from 1.8 with acceleration 4 to
      // 2.0 it is -16 / 0.4 = -40, lasting 0.1 s. The 1e-10 check above keeps the divisor from
      // being zero.
      m_ramp.jrk = -a * a / (2.0 * (vT - m_slave.vel));
      m_ramp.t1 = -a / m_ramp.jrk;
    }
    doVelLimit(dt);
    return false;
  }
  if (s.acc < -dMax && J < 0.0) {
    // Shortens the step to land on the limit: from -4.8 to -5 in 0.01 s takes jerk -20. The
    // planned ramp no longer fits, hence CHASING.
    updateState(m_slave, m_slave, dt, (-dMax - m_slave.acc) / dt);
    m_alphaState = CHASING;
    return false;
  }
  if (s.acc > aMax && J > 0.0) {
    updateState(m_slave, m_slave, dt, (aMax - m_slave.acc) / dt);
    m_alphaState = CHASING;
    return false;
  }
  return true;
}

void ChasingIpoAlpha::doVelLimit(double dt) {
  if (m_ramp.t1 > dt) {
    updateState(m_slave, m_slave, dt, m_ramp.jrk);
    m_ramp.t1 -= dt;
    return;
  }
  updateState(m_slave, m_slave, m_ramp.t1, m_ramp.jrk);
  updateState(m_slave, m_slave, dt - m_ramp.t1, 0.0);
  m_ramp.t1 = 0.0;
  // Sets the end values exactly, so that rounding from the integration does not remain.
  m_slave.acc = 0.0;
  m_slave.vel = m_slave.vel > 0.0 ? m_actCmdVelocity : -m_actCmdVelocity;
  m_alphaState = CHASING;
}

bool ChasingIpoAlpha::doApproach(double dt) {
  TrajectoryParam s = m_slave;
  if (!doApproachStep(dt, s)) {
    m_slave = s;
    return true;
  }
  TrajectoryParam sE, mE;
  calcSlaveState(sE, s, m_ramp);
  updateState(mE, m_master, m_ramp.t1 + m_ramp.t2, m_master.jrk);
  if (!checkLimits(dt, s, m_ramp.jrk)) {
    return true;
  }
  // The ramp no longer leads to the expected gap, for instance because the master changed its
  // motion. m_slave is still untouched here, so the whole cycle is redone as a chase.
  if (std::fabs(m_dWayRampEnd - (mE.pos - sE.pos)) > m_wayTol) {
    m_alphaState = CHASING;
    return doChasing(dt);
  }
  // Where the acceleration passes through zero, a stretch of constant velocity can work off the
  // remaining gap: 0.002 at a velocity difference of 0.5 takes 0.004 s. The ramp's t1 grows by the
  // inserted time, and the new gap becomes the reference for the next cycle.
  if (std::signbit(m_slave.acc) != std::signbit(s.acc)) {
    // Equal velocities give no crossing time: the correction is skipped.
    const double dvel = m_slave.vel - m_master.vel;
    double tw = dvel != 0.0 ? m_dWayRampEnd / dvel : 0.0;
    if (tw > 1e-10 && tw < 3.0 * dt && m_jrkLim > 0.0) {
      tw = std::fmin(tw, dt);
      const double jh = m_slave.acc > 0.0 ? -m_jrkLim : m_jrkLim;
      const double ta = -m_slave.acc / jh;
      TrajectoryParam x;
      updateState(x, m_slave, ta, jh);
      updateState(x, x, tw, 0.0);
      updateState(s, x, dt - ta - tw, jh);
      m_ramp.t1 += tw;
      calcSlaveState(sE, s, m_ramp);
      updateState(mE, m_master, m_ramp.t1 + m_ramp.t2, m_master.jrk);
      m_dWayRampEnd = mE.pos - sE.pos;
    }
  }
  m_slave = s;
  if (std::fabs(mE.acc - sE.acc) > m_accTol || std::fabs(mE.vel - sE.vel) > m_velTol) {
    m_alphaState = CHASING;
  }
  return true;
}

// Uses up dt across both parts of the ramp: with dt 0.01, t1 0.004 and t2 0.02, the second part
// runs for 0.006 and keeps 0.014. It returns false once the final blend takes over.
bool ChasingIpoAlpha::doApproachStep(double dt, TrajectoryParam& s) {
  if (m_ramp.t1 > dt) {
    updateState(s, s, dt, m_ramp.jrk);
    m_ramp.t1 -= dt;
    return true;
  }
  updateState(s, s, m_ramp.t1, m_ramp.jrk);
  dt -= m_ramp.t1;
  m_ramp.t1 = 0.0;
  if (m_ramp.t2 > dt) {
    updateState(s, s, dt, -m_ramp.jrk);
    m_ramp.t2 -= dt;
    return true;
  }
  updateState(s, s, m_ramp.t2, -m_ramp.jrk);
  const double rest = dt - m_ramp.t2;
  m_ramp.t2 = 0.0;
  m_alphaState = SYNCD;
  TrajectoryParam m;
  // Steps the master back to the instant the ramp ended, then carries its motion on from the
  // slave's position, so the slave runs parallel to the master for the rest of the cycle.
  updateState(m, m_master, rest - m_cycleTime, m_master.jrk);
  m.pos = s.pos;
  updateState(s, m, rest, m_master.jrk);
  if (std::fabs(s.vel - m_master.vel) > 0.1 * m_velTol) {
    // With both ramp times at zero, doApproach compares this value with the present gap; a
    // mismatch beyond m_wayTol sends it back to CHASING.
    m_dWayRampEnd = 1000.0;
    return true;
  }
  const double off = s.pos - m_master.pos;
  const double cycles = std::floor(std::fabs(off * m_finalCyclesPerWay));
  // The value is capped before the cast, as converting a double beyond the integer's range is
  // undefined. An offset of 0.0125 at 1000 cycles per unit of way gives 12 cycles.
  const std::uint32_t n = cycles >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(cycles);
  m_finalCycles = n;
  if (n > m_finalCyclesMax) {
    // Too long a blend is refused, but the bound grows by a quarter (100 becomes 125), so a later
    // attempt may pass.
    m_finalCyclesMax += m_finalCyclesMax / 4;
    m_dWayRampEnd = 1000.0;
    return true;
  }
  m_alphaState = APPROACH_FINAL;
  // doApproachFinal increments before use, so its first blend step is k = 0 with the full offset.
  m_finalCycle = -1;
  m_finalOffset = off;
  return false;
}

void ChasingIpoAlpha::doApproachFinal(double dt) {
  if (willBeSyncdInThisCycle(dt)) {
    m_alphaState = SYNCD;
    m_slave = m_master;
    return;
  }
  const std::int32_t k = ++m_finalCycle;
  m_slave = m_master;
  const std::uint32_t n = m_finalCycles;
  if (n == 0) {
    // An offset below one cycle's share is dropped at once.
    m_alphaState = SYNCD;
    return;
  }
  // Blend the offset out over n cycles; k/n in floating point.
  const double x = static_cast<double>(k) / static_cast<double>(n);
  const double sn = std::sin(x * kPi / 2.0);
  // The offset falls with a squared cosine, flat at both ends: for 0.004 over 4 cycles it is 0.004
  // at k = 0, 0.002 at k = 2 and 0 at k = 4. Velocity and acceleration stay the master's.
  const double o = m_finalOffset - m_finalOffset * sn * sn;
  m_slave.pos += o;
  if (k >= 0 && static_cast<std::uint32_t>(k) >= n) {
    m_alphaState = SYNCD;
  }
}

}  // namespace motion::core::ipo
