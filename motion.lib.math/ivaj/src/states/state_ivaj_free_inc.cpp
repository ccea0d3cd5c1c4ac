// Free state: incremental deceleration model (classification of the end
// state against the phase boundaries and the in-cycle search for the start
// of the intermediate deceleration).

#include <algorithm>
#include <cmath>

#include "motion/core/ipo/ivaj_approach.h"
#include "motion/core/ipo/state_ivaj_free.h"
#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {
using M = MathVAJTrajectory;
// The backward search needs all ten steps: it moves by a tenth of the first estimate, so fewer
// would stop short of the start of the cycle.
constexpr int kSearchSteps = 10;
}  // namespace

// First only classifies the end state that braking from the given state would reach. A ramp is
// searched for only on IMD_BRAKE; other results are returned as they are.
std::int32_t StateIVAJFree::imdDecModelInc(double pos, double acc, double vel) noexcept {
  double aO = 0.0, vO = 0.0, t[3] = {0.0, 0.0, 0.0};
  bool jerkUp = false;
  const std::int32_t r = imdDecModelIncCheck(pos, true, acc, vel, aO, vO, t, jerkUp);
  if (r != IMD_BRAKE) return r;
  // Other outcomes, IMD_ERROR among them, become IMD_BRAKE_5 below, so that calcIntermediateDec
  // still tries initDecApproach.
  if (imdDecModelIncApproach() == IMD_INTERMEDIATE) return IMD_INTERMEDIATE;
  MATH_TRACE_MSG("Approach with incremental model failed in tick = %u.", stateTick());
  return IMD_BRAKE_5;
}

// Predicts velocity and acceleration at the end of the limit trajectory if braking began at the
// given state. Up to three phases are strung together: reduce a positive acceleration to zero,
// jerk towards the end acceleration, then hold it. Whichever phase is running when the way is used
// up gets cut there.
std::int32_t StateIVAJFree::imdDecModelIncCheck(double pos, bool classifyOnly, double acc, double vel, double& accOut,
                                                double& velOut, double* times, bool& jerkUp) noexcept {
  const TrajectoryData& lt = *m_common->getLimitTrajectory();
  const double ja = m_common->getZoneLimits()->jrkAccMax;
  const double jB = m_brakingLimit->getJrkBraking();
  const double aE = lt.accEnd;
  double t[3] = {0.0, 0.0, 0.0};
  std::int32_t result = IMD_OUTSIDE;
  // The times found so far are handed out with every result, also where
  // the model gives up; a classification hands none.
  const auto done = [&](std::int32_t res) {
    if (!classifyOnly) {
      for (int i = 0; i < 3; ++i) times[i] = t[i];
    }
    return res;
  };
  const double rest0 = lt.wayEnd - pos;
  double s1 = 0.0, v1 = vel, a1 = acc, d1 = 0.0;
  if (acc > 0.0) {
    d1 = acc / ja;
    M::calcPhaseByTime(d1, -ja, vel, acc, s1, v1, a1);
    // Set to exactly zero so that rounding left by the phase calculation cannot disturb the
    // comparisons with aE below.
    a1 = 0.0;
  }
  const double rest = rest0 - s1;
  if (rest0 < STD_IPO_EPS) {
    // No way is left, so the given state is itself the end state and all times stay zero.
    accOut = acc;
    velOut = vel;
    result = imdDecGetResult(acc, vel, classifyOnly, false);
  } else if (rest < -STD_IPO_EPS) {
    // The way ends while the acceleration is still being reduced, so this phase is shortened and
    // the other two never begin.
    if (ipoFailed(M::calcJrkPhaseByWay(rest0, -ja, acc, vel, accOut, velOut, t[0]))) return done(IMD_OUTSIDE);
    result = imdDecGetResult(accOut, velOut, classifyOnly, false);
  } else {
    t[0] = d1;
    // With both accelerations zero there is neither a jerk phase nor a deceleration to hold, so
    // the model cannot change the velocity. imdDecGenerateVALo answers this code with a constant
    // velocity ramp.
    if (std::fabs(aE) < STD_IPO_EPS && std::fabs(a1) < STD_IPO_EPS) {
      MATH_TRACE_MSG("exception case limTraj.accEnd==0 and t5.accStart==0 in tick = %u.", stateTick());
      return done(IMD_DEGENERATE);
    }
    // The jerk takes the sign of the change, which keeps d2 from being negative: from 0 to -3 with
    // jB 15, j is -15 and d2 is 0.2.
    const double j = aE > a1 ? jB : -jB;
    const double d2 = (aE - a1) / j;
    double s2 = 0.0;
    M::calcPhaseByTime(d2, j, v1, a1, s2, velOut, accOut);
    if (velOut < 0.0) {
      double t2 = 0.0;
      // The full jerk phase would reverse the motion, so it is replaced by one that stops at
      // standstill or at the end of the way.
      if (!imdDecHandleNegVel(a1, v1, rest, accOut, velOut, t2)) return done(IMD_NEG_VEL);
      t[1] = t2;
      jerkUp = false;
      result = imdDecGetResult(accOut, velOut, classifyOnly, false);
    } else if (rest - s2 >= 0.0) {
      t[1] = d2;
      jerkUp = j > 0.0;
      if (std::fabs(accOut) < STD_IPO_EPS) {
        result = imdDecGetResult(accOut, velOut, classifyOnly, false);
      } else {
        double t6 = 0.0;
        // The state goes in by value and comes back by reference, so the same variables can serve
        // as input and output.
        if (!imdDecCalcT6PreventingNegVel(accOut, velOut, rest - s2, accOut, velOut, t6)) return done(IMD_OUTSIDE);
        t[2] = t6;
        result = imdDecGetResult(accOut, velOut, classifyOnly, false);
      }
    } else {
      // The way ends inside the jerk phase, so t[1] becomes shorter than d2 and aE is not reached.
      if (ipoFailed(M::calcJrkPhaseByWay(rest, j, a1, v1, accOut, velOut, t[1]))) return done(IMD_OUTSIDE);
      jerkUp = j > 0.0;
      result = imdDecGetResult(accOut, velOut, classifyOnly, false);
    }
  }
  return done(result);
}

std::int32_t StateIVAJFree::imdDecGetResult(double acc, double vel, bool classifyOnly, bool relaxed) noexcept {
  const std::int32_t b = boundaries(vel, acc, relaxed ? 1.01 : 1.0, lowerId());
  // A real ramp has to end inside the boundaries. IMD_BRAKE can therefore arise only from a
  // classification.
  if (b != PH_BOUND_INSIDE && !classifyOnly) return IMD_OUTSIDE;
  std::int32_t res;
  if (b == PH_BOUND_INSIDE) res = IMD_KEEP;
  else if (b == PH_BOUND_BELOW) res = imdDecHandleLowerLimitViolation();
  else if (b == PH_BOUND_ABOVE) res = imdDecHandleUpperLimitViolation();
  else res = IMD_OUTSIDE;
  if (res == IMD_BRAKE) {
    // The violating point is kept apart from m_vaLo, the latest other point with positive
    // velocity. initDecIncAppproach draws its line between the two.
    m_vaViolation = VASample{true, vel, acc};
    return IMD_BRAKE;
  }
  if (vel > 0.0) m_vaLo = VASample{true, vel, acc};
  return res;
}

// Falling below the boundary calls for braking only if the ramp end lies below it too. With the
// ramp end above, the free motion simply goes on.
std::int32_t StateIVAJFree::imdDecHandleLowerLimitViolation() const noexcept {
  if (m_rampEndBoundary == PH_BOUND_BELOW) return IMD_BRAKE;
  if (m_rampEndBoundary == PH_BOUND_ABOVE) return IMD_KEEP;
  return IMD_OUTSIDE;
}

// Mirror image of the lower case: the side on which the ramp end lies decides between braking and
// going on.
std::int32_t StateIVAJFree::imdDecHandleUpperLimitViolation() const noexcept {
  if (m_rampEndBoundary == PH_BOUND_ABOVE) return IMD_BRAKE;
  if (m_rampEndBoundary == PH_BOUND_BELOW) return IMD_KEEP;
  return IMD_OUTSIDE;
}

bool StateIVAJFree::imdDecHandleNegVel(double acc, double vel, double rest, double& accOut, double& velOut,
                                       double& t) const noexcept {
  const double jB = m_brakingLimit->getJrkBraking();
  // Time at which the jerk phase -jB from (vel, acc) reaches standstill.
  const double rad = acc * acc + 2.0 * jB * vel;
  if (rad < 0.0) return false;
  t = (acc + std::sqrt(rad)) / jB;
  double sS, vS, aS;
  M::calcPhaseByTime(t, -jB, vel, acc, sS, vS, aS);
  if (std::fabs(vS) > STD_IPO_EPS) return false;
  // Standstill comes before the way is used up, so its time is the length of the phase. Otherwise
  // the phase is cut at the end of the way, and the velocity there must still be positive.
  if (sS <= rest) return true;
  double a = 0.0, v = 0.0, tc = 0.0;
  if (ipoFailed(M::calcJrkPhaseByWay(rest, -jB, acc, vel, a, v, tc)) || v <= STD_IPO_EPS) return false;
  accOut = a;
  velOut = v;
  t = tc;
  return true;
}

bool StateIVAJFree::imdDecCalcT6PreventingNegVel(double acc, double vel, double rest, double& accOut, double& velOut,
                                                 double& t) const noexcept {
  if (std::fabs(acc) < STD_IPO_EPS) {
    MATH_TRACE_MSG("exception case t6.accStart==0 in tick = %u.", stateTick());
    return false;
  }
  // While decelerating, the way to standstill is vel * vel / (2 * |acc|): 0.5 for vel 2 and acc
  // -4. A rest of 0.3 is covered with velocity left over, whereas a rest of 0.8 is not reached.
  if (acc > 0.0 || rest < -vel * vel / (2.0 * acc)) {
    double v = 0.0;
    if (ipoFailed(M::calcAccPhaseByWay(rest, acc, vel, v, t))) return false;
    accOut = acc;
    velOut = v;
    return true;
  }
  // The phase stops at standstill, after 0.5 in the same example, because holding the deceleration
  // longer would reverse the motion.
  accOut = acc;
  velOut = 0.0;
  t = -vel / acc;
  return true;
}

std::int32_t StateIVAJFree::imdDecModelIncApproach() noexcept {
  // The violation can come before any good point was recorded. One is then made from the last
  // state, and only IMD_START_FOUND lets the search continue.
  if (!m_vaLo.valid) {
    const std::int32_t r = imdDecGenerateVALo();
    if (r != IMD_START_FOUND) return r;
  }
  if (m_rampEndBoundary == PH_BOUND_ABOVE) return imdDecApproachUpperLimit();
  if (m_rampEndBoundary == PH_BOUND_BELOW) return imdDecApproachLowerLimit();
  return 0;
}

std::int32_t StateIVAJFree::imdDecGenerateVALo() noexcept {
  const TrajectoryParam l = last();
  const TrajectoryData& lt = *m_common->getLimitTrajectory();
  double aO = 0.0, vO = 0.0, t[3] = {0.0, 0.0, 0.0};
  bool jerkUp = false;
  const std::int32_t r = imdDecModelIncCheck(l.pos, false, l.acc, l.vel, aO, vO, t, jerkUp);
  if (r == IMD_KEEP) {
    const double vE = lt.velEnd;
    // An end velocity within 0.1 percent counts as a hit: 2.001 against 2 deviates by 0.0005, so
    // braking starts at once and fills the cycle. Testing vE first avoids a division by zero.
    if (vE > 0.0 && std::fabs(vO - vE) / vE < 0.001) {
      m_imdStart = l;
      const double T[4] = {t[0], t[1], t[2], 0.0};
      imdDecRamp(T, jerkUp);
      m_timeRemain = m_cycleTime;
      return IMD_INTERMEDIATE;
    }
    // imdDecGetResult records only points with positive velocity, so the sample is set here for
    // the remaining ones too.
    m_vaLo = VASample{true, vO, aO};
    return IMD_START_FOUND;
  }
  if (r == IMD_OUTSIDE || r == IMD_NEG_VEL) return imdDecFullDecApproach(l.pos, l.acc, l.vel, aO, vO, t, jerkUp);
  if (r == IMD_DEGENERATE) return imdDecAccZeroIncModel(l.pos, lt.wayEnd, l.vel);
  return r;
}

// Unlike the upper limit, this side has no search within the cycle: the ramp starts at the last
// state or not at all.
std::int32_t StateIVAJFree::imdDecApproachLowerLimit() noexcept {
  const TrajectoryParam l = last();
  double aO = 0.0, vO = 0.0, t[3] = {0.0, 0.0, 0.0};
  bool jerkUp = false;
  m_timeRemain = m_cycleTime;
  if (imdDecModelIncCheck(l.pos, false, l.acc, l.vel, aO, vO, t, jerkUp) == IMD_KEEP) {
    m_imdStart = l;
    const double T[4] = {t[0], t[1], t[2], 0.0};
    imdDecRamp(T, jerkUp);
    return IMD_INTERMEDIATE;
  }
  return IMD_BRAKE_5;
}

// On success imdDecIncApproach has already set m_imdStart and m_timeRemain, and imdDecRamp needs
// the former.
std::int32_t StateIVAJFree::imdDecApproachUpperLimit() noexcept {
  double t[3] = {0.0, 0.0, 0.0};
  bool jerkUp = false;
  if (imdDecIncApproach(m_cycleTime, t, jerkUp) == IMD_START_FOUND) {
    const double T[4] = {t[0], t[1], t[2], 0.0};
    imdDecRamp(T, jerkUp);
    return IMD_INTERMEDIATE;
  }
  m_timeRemain = m_cycleTime;
  return IMD_BRAKE_5;
}

std::int32_t StateIVAJFree::imdDecCheckFreeStep(double t, double* times, bool& jerkUp, TrajectoryParam& state,
                                                bool& atEnd) noexcept {
  const TrajectoryData& lt = *m_common->getLimitTrajectory();
  scndInterpolationStep(t, state);
  double aO = 0.0, vO = 0.0;
  const std::int32_t r = imdDecModelIncCheck(state.pos, false, state.acc, state.vel, aO, vO, times, jerkUp);
  // Meaningful only together with IMD_KEEP, since the check can give up before it has written vO
  // and aO.
  atEnd = std::fabs(vO - lt.velEnd) <= STD_IPO_EPS && std::fabs(aO - lt.accEnd) <= STD_IPO_EPS;
  return r;
}

// Looks for the latest moment in the cycle from which braking still ends inside the boundaries.
// The first guess comes from a straight line between two predicted end points; as the true path
// may bend, nearby times are then tried.
std::int32_t StateIVAJFree::imdDecIncApproach(double dt, double* times, bool& jerkUp) noexcept {
  double frac = 0.0;
  if (!initDecIncAppproach(frac)) return IMD_BRAKE_5;
  const double tau = dt * frac;
  TrajectoryParam state{};
  bool atEnd = false;
  std::int32_t r = imdDecCheckFreeStep(tau, times, jerkUp, state, atEnd);
  if (r == IMD_KEEP && atEnd) {
    m_imdStart = state;
    m_timeRemain = dt - tau;
    return IMD_START_FOUND;
  }
  if (r == IMD_KEEP) {
    // Forward: the last good step is where the free ramp must end.
    double goodTau = tau;
    TrajectoryParam goodState = state;
    double goodTimes[3] = {times[0], times[1], times[2]};
    bool goodJerkUp = jerkUp;
    // Each step is one percent of the first guess: for a guess of 0.002 it is 0.00002, so ten
    // steps reach 0.0022. If none of them fails, the limit was not located and the search reports
    // an error.
    const double step = 0.01 * dt * frac;
    for (int k = 1; k <= kSearchSteps; ++k) {
      const double t = tau + k * step;
      if (t > dt) return IMD_ERROR;
      double tt[3] = {0.0, 0.0, 0.0};
      bool ju = false;
      r = imdDecCheckFreeStep(t, tt, ju, state, atEnd);
      if (r != IMD_KEEP) {
        // The trial just made has failed, so times, jerk direction and start state all go back to
        // the last good step. They must come from the same step, or the ramp would not fit its
        // start.
        for (int i = 0; i < 3; ++i) times[i] = goodTimes[i];
        jerkUp = goodJerkUp;
        m_imdStart = goodState;
        m_timeRemain = dt - goodTau;
        return IMD_START_FOUND;
      }
      goodTau = t;
      goodState = state;
      for (int i = 0; i < 3; ++i) goodTimes[i] = tt[i];
      goodJerkUp = ju;
    }
    return IMD_ERROR;
  }
  // A guess of 0.002 gives steps of 0.0002 and reaches 0 at the tenth. Below 1e-6 three steps are
  // enough, and later ones repeat time 0.
  const double delta = tau > 1e-6 ? tau / 10.0 : tau / 3.0;
  for (int k = 1; k <= kSearchSteps; ++k) {
    // Clamping keeps rounding or surplus steps from asking for a state before the cycle began.
    const double t = std::max(tau - k * delta, 0.0);
    r = imdDecCheckFreeStep(t, times, jerkUp, state, atEnd);
    if (r == IMD_KEEP) {
      m_imdStart = state;
      m_timeRemain = dt - t;
      return IMD_START_FOUND;
    }
  }
  return IMD_ERROR;
}

// Finds where the line from the last good point to the violating one crosses the upper phase end
// curve, edge by edge, and returns that position as a share of the line. The same share of the
// cycle serves as the first guess.
bool StateIVAJFree::initDecIncAppproach(double& frac) const noexcept {
  const PhaseEndIpoData& up = m_common->getPhaseEndCond()->upperIpoData;
  const VATuple lo{m_vaLo.vel, m_vaLo.acc};
  const VATuple vi{m_vaViolation.vel, m_vaViolation.acc};
  const double len = std::hypot(vi.vel - lo.vel, vi.acc - lo.acc);
  for (std::size_t i = 0; i + 1 < up.size(); ++i) {
    VATuple p;
    if (findPhaseEndIsec(lo, vi, VATuple{up[i].vel, up[i].acc}, VATuple{up[i + 1].vel, up[i + 1].acc}, p)) {
      // With good velocity 2.0, violation 2.4 and crossing 2.1 at equal acceleration, frac is 0.1
      // / 0.4 = 0.25. len cannot be zero here, because findPhaseEndIsec rejects points of nearly
      // equal velocity.
      frac = std::hypot(p.vel - lo.vel, p.acc - lo.acc) / len;
      return frac > 0.0;
    }
  }
  return false;
}

bool StateIVAJFree::findPhaseEndIsec(VATuple p, VATuple q, VATuple r, VATuple u, VATuple& isec) noexcept {
  // Both lines are described by acceleration as a function of velocity, so a vertical one has no
  // usable slope.
  if (std::fabs(q.vel - p.vel) < STD_IPO_EPS || std::fabs(u.vel - r.vel) < STD_IPO_EPS) return false;
  const double mq = (q.acc - p.acc) / (q.vel - p.vel);
  const double mu = (u.acc - r.acc) / (u.vel - r.vel);
  if (mu == mq) return false;
  const double vel = ((p.acc - p.vel * mq) - (r.acc - r.vel * mu)) / (mu - mq);
  const double acc = p.acc - p.vel * mq + mq * vel;
  isec = VATuple{vel, acc};
  // Expects an edge on which acceleration falls while velocity rises from r to u. isec is written
  // even if the point lies off the edge, so it counts only when the result is true.
  return u.acc <= acc && acc <= r.acc && r.vel <= vel && vel <= u.vel;
}

std::int32_t StateIVAJFree::imdDecFullDecApproach(double pos, double acc, double vel, double accEnd, double velEnd,
                                                  const double* t, bool jerkUp) noexcept {
  m_timeRemain = m_cycleTime;
  const double dB = m_brakingLimit->getDecBraking();
  // The last attempt with the given times: it requires either no held phase or one at full braking
  // deceleration, no upward jerk, and an end state within the relaxed boundaries.
  if ((t[2] <= STD_IPO_EPS || std::fabs(dB + accEnd) <= STD_IPO_EPS) && !jerkUp &&
      imdDecGetResult(accEnd, velEnd, false, true) == IMD_KEEP) {
    m_imdStart = TrajectoryParam{pos, vel, acc, 0.0};
    const double T[4] = {t[0], t[1], t[2], 0.0};
    imdDecRamp(T, false);
    return IMD_INTERMEDIATE;
  }
  return IMD_BRAKE_5;
}

// Without acceleration at either end, the way left is covered at constant velocity: 0.05 at
// velocity 0.5 takes 0.1. The limit on vel protects this division.
std::int32_t StateIVAJFree::imdDecAccZeroIncModel(double pos, double wayEnd, double vel) noexcept {
  if (vel < 1e-9) return IMD_BRAKE_5;
  const double times[7] = {0.0, 0.0, 0.0, (wayEnd - pos) / vel, 0.0, 0.0, 0.0};
  (void)m_common->calcIntermediateRamp(false, pos, vel, 0.0, times, m_imdRamp);
  m_timeRemain = m_cycleTime;
  return IMD_INTERMEDIATE;
}

// m_imdStart must be set before the call, because the ramp begins there.
void StateIVAJFree::imdDecRamp(const double* T, bool jerkUp) noexcept {
  const double ja = m_common->getZoneLimits()->jrkAccMax;
  const double accMax = m_common->getZoneLimits()->accMax;
  const double jB = m_brakingLimit->getJrkBraking();
  const double dB = m_brakingLimit->getDecBraking();
  static constexpr GeneralPhaseType kinds[7] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST, PHASE_VEL_CONST,
                                                PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  // The four times go to phases 2, 4, 5 and 6 of the seven phase layout, and the others stay
  // empty. The incremental model passes zero for the last one; the VAEnd model passes all four
  // times of its ramp.
  const double times[7] = {0.0, 0.0, T[0], 0.0, T[1], T[2], T[3]};
  const double params[7] = {ja, accMax, -ja, m_targetVel, jerkUp ? jB : -jB, dB, jB};
  M::fillTrajectoryData(7, kinds, times, params, TrajectoryParam{m_imdStart.pos, m_imdStart.vel, m_imdStart.acc, 0.0},
                        m_imdRamp);
}

}  // namespace motion::core::ipo
