// Free state: incremental deceleration model (classification of the end
// state against the phase boundaries and the in-cycle search for the start
// of the intermediate deceleration).

#include <algorithm>
#include <cmath>

#include "free_hand_over.h"
#include "motion/core/ipo/ivaj_approach.h"
#include "motion/core/ipo/state_ivaj_free.h"
#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {
using M = MathVAJTrajectory;
constexpr int kSearchSteps = 10;

// Whether a deceleration handed on at a zone end turns the velocity
// negative though each zone ahead takes it back at once at its own jerk.
// Zones not known count as no reversal.
bool reversesAhead(double vel, double acc, const ZoneEffLimits* const* zones, int count) noexcept {
  for (int i = 0; i < count && acc < -1e-7; ++i) {
    const ZoneEffLimits* z = zones[i];
    if (z == nullptr || !(z->jrkDecMax > 0.0)) return false;
    double t = 0.0, vE = 0.0, s = 0.0, aE = 0.0;
    if (ipoFailed(M::calcPhaseByAcc(PHASE_JRK_CONST, z->jrkDecMax, acc, vel, 0.0, t, vE, s))) return false;
    if (vE >= -1e-9) {
      if (s <= z->dWay + 1e-12) return false;
    } else {
      if (ipoFailed(M::calcPhaseByVel(PHASE_JRK_CONST, z->jrkDecMax, acc, vel, 0.0, t, aE, s))) return false;
      if (s <= z->dWay + 1e-12) return true;
    }
    if (ipoFailed(M::calcJrkPhaseByWay(z->dWay, z->jrkDecMax, acc, vel, aE, vE, t))) return false;
    acc = aE;
    vel = vE;
  }
  return false;
}

// Halves a fall time between lo (its end lies above the curve: fall longer)
// and hi; best keeps the first N times of the last end found inside.
template <int N, class EndAfterFall>
void halveFallTime(double& lo, double& hi, double* T, double* best, const EndAfterFall& endAfterFall) noexcept {
  for (int k = 0; k < 4 * kSearchSteps && hi - lo > STD_IPO_EPS; ++k) {
    const double tm = (lo + hi) / 2.0;
    const int e = endAfterFall(tm, T);
    if (e == 2) {
      lo = tm;
    } else {
      hi = tm;
      if (e == 0) {
        for (int i = 0; i < N; ++i) best[i] = T[i];
      }
    }
  }
}

// Falls at -jB for tFall, lets go at jB for tLetGo, then holds for tHold.
void fillFallRamp(const TrajectoryParam& l, double jAcc, double jB, double tFall, double tLetGo, double tHold,
                  TrajectoryData* ramp) noexcept {
  static constexpr GeneralPhaseType kinds[7] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST, PHASE_VEL_CONST,
                                                PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double times[7] = {0.0, 0.0, tFall, 0.0, tLetGo, tHold, 0.0};
  const double params[7] = {jAcc, 0.0, -jB, 0.0, jB, 0.0, jB};
  M::fillTrajectoryData(7, kinds, times, params, TrajectoryParam{l.pos, l.vel, l.acc, 0.0}, ramp);
}
}  // namespace

std::int32_t StateIVAJFree::imdDecModelInc(double pos, double acc, double vel) noexcept {
  double aO = 0.0, vO = 0.0, t[3] = {0.0, 0.0, 0.0};
  bool jerkUp = false;
  const std::int32_t r = imdDecModelIncCheck(pos, true, acc, vel, aO, vO, t, jerkUp);
  if (r != IMD_BRAKE) return r;
  if (imdDecModelIncApproach() == IMD_INTERMEDIATE) return IMD_INTERMEDIATE;
  MATH_TRACE_MSG("Approach with incremental model failed in tick = %u.", stateTick());
  return IMD_BRAKE_5;
}

std::int32_t StateIVAJFree::imdDecModelIncCheck(double pos, bool classifyOnly, double acc, double vel, double& accOut,
                                                double& velOut, double* times, bool& jerkUp) noexcept {
  const TrajectoryData& lt = *m_common->getLimitTrajectory();
  const double ja = m_imdLowerJrk > 0.0 ? m_imdLowerJrk : m_common->getZoneLimits()->jrkAccMax;
  const double jB = m_imdBrakeJrk > 0.0 ? m_imdBrakeJrk : m_brakingLimit->getJrkBraking();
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
    a1 = 0.0;
  }
  const double rest = rest0 - s1;
  if (rest0 < STD_IPO_EPS) {
    accOut = acc;
    velOut = vel;
    result = imdDecGetResult(acc, vel, classifyOnly, false);
  } else if (rest < -STD_IPO_EPS) {
    if (ipoFailed(M::calcJrkPhaseByWay(rest0, -ja, acc, vel, accOut, velOut, t[0]))) return done(IMD_OUTSIDE);
    result = imdDecGetResult(accOut, velOut, classifyOnly, false);
  } else {
    t[0] = d1;
    if (std::fabs(aE) < STD_IPO_EPS && std::fabs(a1) < STD_IPO_EPS) {
      MATH_TRACE_MSG("exception case limTraj.accEnd==0 and t5.accStart==0 in tick = %u.", stateTick());
      return done(IMD_DEGENERATE);
    }
    const double j = aE > a1 ? jB : -jB;
    const double d2 = (aE - a1) / j;
    double s2 = 0.0;
    M::calcPhaseByTime(d2, j, v1, a1, s2, velOut, accOut);
    if (velOut < 0.0) {
      double t2 = 0.0;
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
        if (!imdDecCalcT6PreventingNegVel(accOut, velOut, rest - s2, accOut, velOut, t6)) return done(IMD_OUTSIDE);
        t[2] = t6;
        result = imdDecGetResult(accOut, velOut, classifyOnly, false);
      }
    } else {
      if (ipoFailed(M::calcJrkPhaseByWay(rest, j, a1, v1, accOut, velOut, t[1]))) return done(IMD_OUTSIDE);
      jerkUp = j > 0.0;
      result = imdDecGetResult(accOut, velOut, classifyOnly, false);
    }
  }
  return done(result);
}

bool StateIVAJFree::handedOnRefusedAhead(double vel, double acc) const noexcept {
  const ZoneEffLimits* next = m_common->getNextZoneLimits();
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  if (next == nullptr || lt == nullptr || lt->wayEnd < m_common->getZoneLimits()->wayEnd - STD_IPO_EPS) return false;
  return decBuiltAtOnceRefusedAhead(vel, acc, *next, m_common->getNextPhaseEndCond(),
                                    m_common->getAfterNextZoneLimits(), m_common->getAfterNextLimitTrajectory(),
                                    m_common->getAfterNextPhaseEndCond(), m_common->getThirdZoneLimits(),
                                    m_common->getThirdLimitTrajectory());
}

std::int32_t StateIVAJFree::imdDecGetResult(double acc, double vel, bool classifyOnly, bool relaxed) noexcept {
  std::int32_t b = boundaries(vel, acc, relaxed ? 1.01 : 1.0, lowerId());
  // The band between the curves is not admissible as a whole: behind short
  // zones of a steep jerk, a zone of a shallow one may not take back in time
  // the deceleration of a state in it too fast to stop before that zone and
  // too slow for the limit trajectory. Such a state counts as below.
  const ZoneEffLimits* zl = m_common->getZoneLimits();
  if (b == PH_BOUND_INSIDE && m_common->getNextZoneLimits() != nullptr &&
      m_common->getLimitTrajectory()->wayEnd >= zl->wayEnd - STD_IPO_EPS) {
    const ZoneEffLimits* const ahead[3] = {m_common->getNextZoneLimits(), m_common->getAfterNextZoneLimits(),
                                           m_common->getThirdZoneLimits()};
    if (reversesAhead(vel, acc, ahead, 3)) b = PH_BOUND_BELOW;
  }
  // The braking models end on the deceleration the curve ends on. Where the
  // lower condition stops short of it (by more than the check lets pass, up
  // to 1e-3 of it), such an end state counts as below both curves, even one
  // faster than the curve's end, and the ramp was kept though no braking
  // could follow. Faster is above; once that was seen, the search for the
  // start within the cycle takes the slower ones on that deceleration for
  // inside.
  if (b == PH_BOUND_BELOW) {
    const PhaseEndCond* pec = m_common->getPhaseEndCond();
    const std::uint32_t id = lowerId();
    if (pec != nullptr && !pec->upperIpoData.empty() && id < pec->phaseEnds.size()) {
      const PhaseEnd& end = pec->upperIpoData.back();
      const double gap = pec->phaseEnds[id].acc - end.acc;
      if (std::fabs(acc - end.acc) <= STD_IPO_EPS && gap > 1e-4 * std::fabs(end.acc) &&
          gap <= 1e-3 * std::fabs(end.acc)) {
        const double vUp = (relaxed ? 1.01 : 1.0) * end.vel;
        if (vel > vUp + STD_IPO_EPS) {
          b = PH_BOUND_ABOVE;
          m_aboveOnCurveEndDec = true;
        } else if (m_aboveOnCurveEndDec && !classifyOnly) {
          b = boundaries(vel, pec->phaseEnds[id].acc, relaxed ? 1.01 : 1.0, lowerId());
        }
      }
    }
  }
  // The search for the start within the cycle looks for an end state
  // inside both curves. Where the lower condition stops short of the
  // deceleration the upper curve ends on (the limit trajectory's own end),
  // the states between are taken for below, and a ramp that follows the
  // trajectory finds none: there the upper curve judges them, the lower
  // point scaled by the square of the deceleration (the velocity it needs
  // to be let go without turning back).
  if (b == PH_BOUND_BELOW && !classifyOnly) {
    const PhaseEndCond* pec = m_common->getPhaseEndCond();
    const std::uint32_t id = lowerId();
    if (pec != nullptr && !pec->upperIpoData.empty() && id < pec->phaseEnds.size()) {
      const PhaseEnd& low = pec->phaseEnds[id];
      const double aUp = pec->upperIpoData.back().acc;
      double vUp = 0.0;
      if (low.acc < 0.0 && aUp < low.acc - STD_IPO_EPS && acc < low.acc - STD_IPO_EPS && acc >= aUp - STD_IPO_EPS &&
          M::checkPhaseEndCondUpperBound(pec->upperIpoData, acc, vUp) && !(vel > vUp + STD_IPO_EPS) &&
          vel >= low.vel * (acc / low.acc) * (acc / low.acc) &&
          !IVAJApproach::tooDeepForNextZone(*m_common, vel, acc, static_cast<LowerPhaseEndCondID>(id))) {
        b = PH_BOUND_INSIDE;
      }
    }
  }
  if (b != PH_BOUND_INSIDE && !classifyOnly) return IMD_OUTSIDE;
  std::int32_t res;
  if (b == PH_BOUND_INSIDE) res = IMD_KEEP;
  else if (b == PH_BOUND_BELOW) res = imdDecHandleLowerLimitViolation();
  else if (b == PH_BOUND_ABOVE) res = imdDecHandleUpperLimitViolation();
  else res = IMD_OUTSIDE;
  if (res == IMD_BRAKE) {
    m_vaViolation = VASample{true, vel, acc};
    return IMD_BRAKE;
  }
  if (vel > 0.0) m_vaLo = VASample{true, vel, acc};
  return res;
}

std::int32_t StateIVAJFree::imdDecHandleLowerLimitViolation() const noexcept {
  if (m_rampEndBoundary == PH_BOUND_BELOW) return IMD_BRAKE;
  if (m_rampEndBoundary == PH_BOUND_ABOVE) return IMD_KEEP;
  return IMD_OUTSIDE;
}

std::int32_t StateIVAJFree::imdDecHandleUpperLimitViolation() const noexcept {
  if (m_rampEndBoundary == PH_BOUND_ABOVE) return IMD_BRAKE;
  if (m_rampEndBoundary == PH_BOUND_BELOW) return IMD_KEEP;
  return IMD_OUTSIDE;
}

bool StateIVAJFree::imdDecHandleNegVel(double acc, double vel, double rest, double& accOut, double& velOut,
                                       double& t) const noexcept {
  const double jB = m_imdBrakeJrk > 0.0 ? m_imdBrakeJrk : m_brakingLimit->getJrkBraking();
  // Time at which the jerk phase -jB from (vel, acc) reaches standstill.
  const double rad = acc * acc + 2.0 * jB * vel;
  if (rad < 0.0) return false;
  t = (acc + std::sqrt(rad)) / jB;
  double sS, vS, aS;
  M::calcPhaseByTime(t, -jB, vel, acc, sS, vS, aS);
  if (std::fabs(vS) > STD_IPO_EPS) return false;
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
  if (acc > 0.0 || rest < -vel * vel / (2.0 * acc)) {
    double v = 0.0;
    if (ipoFailed(M::calcAccPhaseByWay(rest, acc, vel, v, t))) return false;
    accOut = acc;
    velOut = v;
    return true;
  }
  accOut = acc;
  velOut = 0.0;
  t = -vel / acc;
  return true;
}

std::int32_t StateIVAJFree::imdDecModelIncApproach() noexcept {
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
    if (vE > STD_IPO_EPS && std::fabs(vO - vE) / vE < 0.001) {
      m_imdStart = l;
      const double T[4] = {t[0], t[1], t[2], 0.0};
      imdDecRamp(T, jerkUp);
      m_timeRemain = m_cycleTime;
      return IMD_INTERMEDIATE;
    }
    m_vaLo = VASample{true, vO, aO};
    return IMD_START_FOUND;
  }
  if (r == IMD_OUTSIDE || r == IMD_NEG_VEL) return imdDecFullDecApproach(l.pos, l.acc, l.vel, aO, vO, t, jerkUp);
  if (r == IMD_DEGENERATE) return imdDecAccZeroIncModel(l.pos, lt.wayEnd, l.vel);
  return r;
}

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

// The start the incremental search found late in the cycle, before its
// next step ran past the cycle's end: its ramp ends inside the curve.
std::int32_t StateIVAJFree::imdDecLateIncStart() noexcept {
  if (!m_lateIncStart.valid) return IMD_BRAKE;
  const LateIncStart& s = m_lateIncStart;
  const double lowerJrk = m_imdLowerJrk, cruise = m_imdCruise, brakeJrk = m_imdBrakeJrk;
  m_imdLowerJrk = s.lowerJrk;
  m_imdCruise = s.cruise;
  m_imdBrakeJrk = s.brakeJrk;
  m_imdStart = s.start;
  const double T[4] = {s.times[0], s.times[1], s.times[2], 0.0};
  imdDecRamp(T, s.jerkUp);
  m_imdLowerJrk = lowerJrk;
  m_imdCruise = cruise;
  m_imdBrakeJrk = brakeJrk;
  m_timeRemain = s.timeRemain;
  m_lateIncStart.valid = false;
  return IMD_INTERMEDIATE;
}

std::int32_t StateIVAJFree::imdDecApproachUpperLimit() noexcept {
  double t[3] = {0.0, 0.0, 0.0};
  bool jerkUp = false;
  if (imdDecIncApproach(m_cycleTime, t, jerkUp) == IMD_START_FOUND) {
    const double T[4] = {t[0], t[1], t[2], 0.0};
    imdDecRamp(T, jerkUp);
    return IMD_INTERMEDIATE;
  }
  m_incApproachFailed = true;
  m_timeRemain = m_cycleTime;
  return IMD_BRAKE_5;
}

std::int32_t StateIVAJFree::imdDecCheckFreeStep(double t, double* times, bool& jerkUp, TrajectoryParam& state,
                                                bool& atEnd) noexcept {
  const TrajectoryData& lt = *m_common->getLimitTrajectory();
  scndInterpolationStep(t, state);
  double aO = 0.0, vO = 0.0;
  const std::int32_t r = imdDecModelIncCheck(state.pos, false, state.acc, state.vel, aO, vO, times, jerkUp);
  atEnd = std::fabs(vO - lt.velEnd) <= STD_IPO_EPS && std::fabs(aO - lt.accEnd) <= STD_IPO_EPS;
  return r;
}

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
    const double step = 0.01 * dt * frac;
    for (int k = 1; k <= kSearchSteps; ++k) {
      const double t = tau + k * step;
      if (t > dt) {
        // The cycle's end does not keep (that is why the search runs): the
        // last good step is a sound start, kept for the last resort before
        // the brake state.
        m_lateIncStart.valid = true;
        m_lateIncStart.jerkUp = goodJerkUp;
        m_lateIncStart.start = goodState;
        for (int i = 0; i < 3; ++i) m_lateIncStart.times[i] = goodTimes[i];
        m_lateIncStart.timeRemain = dt - goodTau;
        m_lateIncStart.lowerJrk = m_imdLowerJrk;
        m_lateIncStart.cruise = m_imdCruise;
        m_lateIncStart.brakeJrk = m_imdBrakeJrk;
        return IMD_ERROR;
      }
      double tt[3] = {0.0, 0.0, 0.0};
      bool ju = false;
      r = imdDecCheckFreeStep(t, tt, ju, state, atEnd);
      if (r != IMD_KEEP) {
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
  const double delta = tau > 1e-6 ? tau / 10.0 : tau / 3.0;
  for (int k = 1; k <= kSearchSteps; ++k) {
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

bool StateIVAJFree::initDecIncAppproach(double& frac) const noexcept {
  if (!m_vaLo.valid || !m_vaViolation.valid) return false;
  const PhaseEndIpoData& up = m_common->getPhaseEndCond()->upperIpoData;
  const VATuple lo{m_vaLo.vel, m_vaLo.acc};
  const VATuple vi{m_vaViolation.vel, m_vaViolation.acc};
  const double len = std::hypot(vi.vel - lo.vel, vi.acc - lo.acc);
  if (!(len > 0.0)) return false;
  for (std::size_t i = 0; i + 1 < up.size(); ++i) {
    VATuple p;
    if (findPhaseEndIsec(lo, vi, VATuple{up[i].vel, up[i].acc}, VATuple{up[i + 1].vel, up[i + 1].acc}, p)) {
      frac = std::hypot(p.vel - lo.vel, p.acc - lo.acc) / len;
      return frac > 0.0;
    }
  }
  return false;
}

bool StateIVAJFree::findPhaseEndIsec(VATuple p, VATuple q, VATuple r, VATuple u, VATuple& isec) noexcept {
  if (std::fabs(q.vel - p.vel) < STD_IPO_EPS || std::fabs(u.vel - r.vel) < STD_IPO_EPS) return false;
  const double mq = (q.acc - p.acc) / (q.vel - p.vel);
  const double mu = (u.acc - r.acc) / (u.vel - r.vel);
  if (mu == mq) return false;
  const double vel = ((p.acc - p.vel * mq) - (r.acc - r.vel * mu)) / (mu - mq);
  const double acc = p.acc - p.vel * mq + mq * vel;
  isec = VATuple{vel, acc};
  return u.acc <= acc && acc <= r.acc && r.vel <= vel && vel <= u.vel;
}

std::int32_t StateIVAJFree::imdDecFullDecApproach(double pos, double acc, double vel, double accEnd, double velEnd,
                                                  const double* t, bool jerkUp) noexcept {
  m_timeRemain = m_cycleTime;
  const double dB = m_brakingLimit->getDecBraking();
  // The 1 % allowance is not taken where the ramp ends on the zone end
  // above a next limit trajectory that no state above it can reach again.
  const ZoneEffLimits* next = m_common->getNextZoneLimits();
  const bool endsOnZoneEnd = m_common->getLimitTrajectory()->wayEnd >= m_common->getZoneLimits()->wayEnd - STD_IPO_EPS;
  const auto fits = [&](double aE, double vE, const double* T, bool up) {
    return (T[2] <= STD_IPO_EPS || std::fabs(dB + aE) <= STD_IPO_EPS) && !up &&
           imdDecGetResult(aE, vE, false, true) == IMD_KEEP &&
           !(next != nullptr && endsOnZoneEnd && boundaries(vE, aE, 1.0, lowerId()) != PH_BOUND_INSIDE &&
             (aboveNextFullDecTrajectory(vE, aE, *next, m_common->getNextLimitTrajectory()) ||
              aboveNextDecBuildingTrajectory(vE, aE, *next, m_common->getNextLimitTrajectory()) ||
              dipToNextTrajectoryEndPastZoneEnd(vE, aE, *next, m_common->getNextLimitTrajectory()) ||
              dipThroughSegmentAfterPastItsEnd(vE, aE, *next, m_common->getAfterNextZoneLimits(),
                                               m_common->getAfterNextLimitTrajectory())));
  };
  const double jB = m_brakingLimit->getJrkBraking();
  if (!fits(accEnd, velEnd, t, jerkUp)) return IMD_BRAKE_5;
  m_imdStart = TrajectoryParam{pos, vel, acc, 0.0};
  if (boundaries(velEnd, accEnd, 1.0, lowerId()) != PH_BOUND_INSIDE && acc > 0.0 &&
      jB > m_common->getZoneLimits()->jrkAccMax) {
    // The 1 % allowance only admits the ramp; it ends above the zone end
    // curve, and the next zone finds no approach from there. Lowering the
    // positive acceleration at the braking jerk ends lower.
    m_imdLowerJrk = jB;
    double aO = 0.0, vO = 0.0, T2[3] = {0.0, 0.0, 0.0};
    bool up = false;
    const std::int32_t r = imdDecModelIncCheck(pos, false, acc, vel, aO, vO, T2, up);
    const bool inside = (r == IMD_OUTSIDE || r == IMD_NEG_VEL || r == IMD_KEEP) &&
                        boundaries(vO, aO, 1.0, lowerId()) == PH_BOUND_INSIDE;
    if (inside && fits(aO, vO, T2, up)) {
      const double T[4] = {T2[0], T2[1], T2[2], 0.0};
      imdDecRamp(T, false);
      m_imdLowerJrk = 0.0;
      return IMD_INTERMEDIATE;
    }
    m_imdLowerJrk = 0.0;
  }
  const double T[4] = {t[0], t[1], t[2], 0.0};
  imdDecRamp(T, false);
  return IMD_INTERMEDIATE;
}

std::int32_t StateIVAJFree::imdDecTurnedRamp(double pos, double acc, double vel, double accEnd, double velEnd,
                                             const double* t, bool jerkUp, bool fallFirst) noexcept {
  // Lowering the acceleration at the braking jerk all the way to the zone
  // end ends below the zone end curve (a handed-over state on the braking
  // curve of the rest of a split zone). Turning the jerk up part way ends
  // at a lower deceleration: a bounded bisection on the turning time finds
  // one whose end state lies inside the curve; none found, it brakes.
  // With fallFirst the same ramp serves a deceleration that, let go or
  // built to the limit trajectory's end deceleration at the braking jerk and
  // held, ends above the curve: it falls (past that deceleration, within
  // the braking deceleration) before it turns.
  const double jB = m_brakingLimit->getJrkBraking();
  const double dB = m_brakingLimit->getDecBraking();
  const double rest = m_common->getLimitTrajectory()->wayEnd - pos;
  if (acc > 0.0 || t[0] > STD_IPO_EPS || vel <= STD_IPO_EPS || rest <= STD_IPO_EPS) return IMD_BRAKE_5;
  const std::int32_t straight = boundaries(velEnd, accEnd, 1.0, lowerId());
  if (fallFirst ? straight != PH_BOUND_ABOVE : (jerkUp || t[2] > STD_IPO_EPS || straight != PH_BOUND_BELOW)) {
    return IMD_BRAKE_5;
  }
  const double tMax = fallFirst ? (dB + acc) / jB : std::min(t[1], (dB + acc) / jB);
  if (!(tMax > STD_IPO_EPS)) return IMD_BRAKE_5;
  // End state after turning at t1: above the curve (turned too early),
  // inside, or below it (turned too late, or not before the zone end).
  const auto endAfterTurn = [&](double t1, double& t3) {
    double s1 = 0.0, v1 = vel, a1 = acc, aE = 0.0, vE = 0.0;
    M::calcPhaseByTime(t1, -jB, vel, acc, s1, v1, a1);
    if (v1 <= STD_IPO_EPS || rest - s1 <= STD_IPO_EPS) return std::int32_t{PH_BOUND_BELOW};
    if (ipoFailed(M::calcJrkPhaseByWay(rest - s1, jB, a1, v1, aE, vE, t3)) || vE <= STD_IPO_EPS) {
      return std::int32_t{PH_BOUND_BELOW};
    }
    if (aE > STD_IPO_EPS) return std::int32_t{PH_BOUND_ABOVE};
    return boundaries(vE, aE, 1.0, lowerId());
  };
  double lo = 0.0, hi = tMax, t1 = -1.0, t3 = 0.0;
  for (int k = 0; k < 2 * kSearchSteps && t1 < 0.0; ++k) {
    const double tm = (lo + hi) / 2.0;
    const std::int32_t b = endAfterTurn(tm, t3);
    if (b == PH_BOUND_INSIDE) t1 = tm;
    else if (b == PH_BOUND_ABOVE) lo = tm;
    else hi = tm;
  }
  if (t1 < 0.0) return IMD_BRAKE_5;
  m_imdStart = TrajectoryParam{pos, vel, acc, 0.0};
  m_timeRemain = m_cycleTime;
  const double T[4] = {0.0, t1, 0.0, t3};
  imdDecRamp(T, false);
  return IMD_INTERMEDIATE;
}

std::int32_t StateIVAJFree::imdDecFallFirstFromLast() noexcept {
  // The deceleration the incremental model lets go (or builds) at the
  // braking jerk from the last state and holds ends above the curve, and no
  // other approach was found: falling further before turning up ends lower.
  const TrajectoryParam l = last();
  const VASample vaLo = m_vaLo, vaViolation = m_vaViolation;  // the check notes its samples
  double aO = 0.0, vO = 0.0, t[3] = {0.0, 0.0, 0.0};
  bool jerkUp = false;
  const std::int32_t r = imdDecModelIncCheck(l.pos, false, l.acc, l.vel, aO, vO, t, jerkUp);
  m_vaLo = vaLo;
  m_vaViolation = vaViolation;
  if (r != IMD_OUTSIDE || !(l.acc < 0.0)) return IMD_BRAKE_5;
  return imdDecTurnedRamp(l.pos, l.acc, l.vel, aO, vO, t, jerkUp, true);
}

std::int32_t StateIVAJFree::imdDecFallThenHoldFromLast(bool stillAccelerating) noexcept {
  // A deceleration deeper than the one the limit trajectory ends on, let go
  // at the braking jerk at once, still has not reached it at the zone end:
  // the zone end is passed too fast and with more deceleration than the
  // next zone takes. Falling further first lets it go sooner, at a lower
  // velocity: fall for t1, let go to the trajectory's end deceleration and
  // hold it to the zone end. The shortest fall whose end lies inside the
  // curve (bounded bisection: falling longer ends slower); none found, it
  // brakes. Only the zone's own jerk and deceleration limits are used.
  // Still accelerating, the fall starts no shorter than down to that
  // deceleration (then held to the zone end), which must end too fast.
  const TrajectoryParam l = last();
  const TrajectoryData& lt = *m_common->getLimitTrajectory();
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  const double jB = m_brakingLimit->getJrkBraking();
  const double dMax = std::min(m_brakingLimit->getDecBraking(), lim->decMax);
  const double aE = lt.accEnd;
  const double rest = lt.wayEnd - l.pos;
  if (!std::isfinite(jB) || !(jB > 0.0) || jB > std::max(lim->jrkAccMax, lim->jrkDecMax) || !(aE < -STD_IPO_EPS) ||
      (stillAccelerating ? !(l.acc > STD_IPO_EPS) : !(l.acc < aE - STD_IPO_EPS)) || l.acc < -dMax - STD_IPO_EPS ||
      !(l.vel > STD_IPO_EPS) || !(rest > STD_IPO_EPS)) {
    return IMD_BRAKE_5;
  }
  // 0 inside, 1 too slow (below the curve or at rest), 2 too fast (above
  // it, or the deceleration not let go by the zone end).
  const auto endAfterFall = [&](double t1, double* T) {
    double s1 = 0.0, v1 = 0.0, a1 = 0.0, s2 = 0.0, v2 = 0.0, a2 = 0.0;
    M::calcPhaseByTime(t1, -jB, l.vel, l.acc, s1, v1, a1);
    if (!(v1 > STD_IPO_EPS) || !(rest - s1 > STD_IPO_EPS)) return 1;
    const double t2 = std::max(0.0, (aE - a1) / jB);
    M::calcPhaseByTime(t2, jB, v1, a1, s2, v2, a2);
    if (!(v2 > STD_IPO_EPS)) return 1;
    const double hold = rest - s1 - s2;
    if (hold < 0.0) return 2;
    const double vE2 = v2 * v2 + 2.0 * aE * hold;
    if (!(vE2 > STD_IPO_EPS * STD_IPO_EPS)) return 1;
    const double vE = std::sqrt(vE2);
    T[0] = t1;
    T[1] = t2;
    T[2] = (v2 - vE) / -aE;
    const std::int32_t b = boundaries(vE, aE, 1.0, lowerId());
    return b == PH_BOUND_INSIDE ? 0 : (b == PH_BOUND_ABOVE ? 2 : 1);
  };
  double T[3] = {0.0, 0.0, 0.0};
  double lo = stillAccelerating ? (l.acc - aE) / jB : 0.0;
  if (endAfterFall(lo, T) != 2) return IMD_BRAKE_5;
  double hi = (dMax + l.acc) / jB, best[3] = {-1.0, 0.0, 0.0};
  if (stillAccelerating) {
    // Falling long, the deceleration is not let go by the zone end either:
    // the first fall in a coarse scan that no longer ends too fast bounds
    // the search.
    const double t0 = lo, span = hi - lo;
    bool bounded = false;
    for (int i = 1; i <= 4 * kSearchSteps && !bounded; ++i) {
      const double tm = t0 + span * i / (4 * kSearchSteps);
      const int e = endAfterFall(tm, T);
      if (e == 2) {
        lo = tm;
        continue;
      }
      hi = tm;
      bounded = true;
      if (e == 0) {
        for (int k = 0; k < 3; ++k) best[k] = T[k];
      }
    }
    if (!bounded) return IMD_BRAKE_5;
  } else if (endAfterFall(hi, T) == 0) {
    for (int i = 0; i < 3; ++i) best[i] = T[i];
  }
  halveFallTime<3>(lo, hi, T, best, endAfterFall);
  if (best[0] < 0.0) return IMD_BRAKE_5;
  TrajectoryData ramp[7];
  fillFallRamp(l, lim->jrkAccMax, jB, best[0], best[1], best[2], ramp);
  setImdRamp(ramp);
  m_timeRemain = m_cycleTime;
  return IMD_INTERMEDIATE;
}

std::int32_t StateIVAJFree::imdDecFallThenLetGoFromLast() noexcept {
  // With less deceleration than the limit trajectory ends on and little way
  // left, the models aim at that end and find it no longer reachable, while
  // the curve still admits states a little slower with less deceleration:
  // fall at the braking jerk for t1, then let go at it just to the zone end.
  // The shortest fall whose end lies inside the curve (falling longer ends
  // slower); none found, it brakes. Only the zone's own jerk and
  // deceleration limits are used.
  const TrajectoryParam l = last();
  const TrajectoryData& lt = *m_common->getLimitTrajectory();
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  const double jB = m_brakingLimit->getJrkBraking();
  const double dMax = std::min(m_brakingLimit->getDecBraking(), lim->decMax);
  const double rest = lt.wayEnd - l.pos;
  if (!std::isfinite(jB) || !(jB > 0.0) || jB > std::max(lim->jrkAccMax, lim->jrkDecMax) ||
      !(lt.accEnd < -STD_IPO_EPS) || l.acc > STD_IPO_EPS || !(l.acc > lt.accEnd + STD_IPO_EPS) ||
      l.acc < -dMax - STD_IPO_EPS || !(l.vel > STD_IPO_EPS) || !(rest > STD_IPO_EPS) ||
      lt.wayEnd < lim->wayEnd - STD_IPO_EPS) {
    return IMD_BRAKE_5;
  }
  // 0 inside, 1 too slow (below the curve, at rest, or the deceleration
  // let go before the zone end), 2 too fast (above it).
  const auto endAfterFall = [&](double t1, double* T) {
    double s1 = 0.0, v1 = 0.0, a1 = 0.0;
    M::calcPhaseByTime(t1, -jB, l.vel, l.acc, s1, v1, a1);
    if (!(v1 > STD_IPO_EPS) || !(rest - s1 > STD_IPO_EPS)) return 1;
    double aZ = 0.0, vZ = 0.0, t2 = 0.0;
    if (ipoFailed(M::calcJrkPhaseByWay(rest - s1, jB, a1, v1, aZ, vZ, t2)) || !(vZ > STD_IPO_EPS) ||
        aZ > STD_IPO_EPS || t2 > -a1 / jB + STD_IPO_EPS) {
      return 1;
    }
    T[0] = t1;
    T[1] = t2;
    const std::int32_t b = boundaries(vZ, aZ, 1.0, lowerId());
    return b == PH_BOUND_INSIDE ? 0 : (b == PH_BOUND_ABOVE ? 2 : 1);
  };
  double T[2] = {0.0, 0.0}, best[2] = {-1.0, 0.0};
  double lo = 0.0;
  if (endAfterFall(lo, T) != 2) return IMD_BRAKE_5;
  // Falling long lets the deceleration go too late or comes to rest: the
  // first fall in a coarse scan that no longer ends too fast bounds the
  // search.
  const double span = (dMax + l.acc) / jB;
  double hi = -1.0;
  for (int i = 1; i <= 4 * kSearchSteps; ++i) {
    const double tm = span * i / (4 * kSearchSteps);
    const int e = endAfterFall(tm, T);
    if (e == 2) {
      lo = tm;
      continue;
    }
    hi = tm;
    if (e == 0) {
      for (int k = 0; k < 2; ++k) best[k] = T[k];
    }
    break;
  }
  if (hi < 0.0) return IMD_BRAKE_5;
  halveFallTime<2>(lo, hi, T, best, endAfterFall);
  if (best[0] < 0.0) return IMD_BRAKE_5;
  TrajectoryData ramp[7];
  fillFallRamp(l, lim->jrkAccMax, jB, best[0], best[1], 0.0, ramp);
  setImdRamp(ramp);
  m_timeRemain = m_cycleTime;
  return IMD_INTERMEDIATE;
}

std::int32_t StateIVAJFree::imdDecAccZeroIncModel(double pos, double wayEnd, double vel) noexcept {
  if (vel < 1e-9) return IMD_BRAKE_5;
  // A cruise faster than the limit trajectory's end hands the next zone a
  // velocity above what it admits.
  const TrajectoryData& lt = *m_common->getLimitTrajectory();
  if (wayEnd >= lt.wayEnd - STD_IPO_EPS && vel > lt.velEnd + STD_IPO_EPS) return IMD_BRAKE_5;
  const double times[7] = {0.0, 0.0, 0.0, (wayEnd - pos) / vel, 0.0, 0.0, 0.0};
  if (ipoFailed(m_common->calcIntermediateRamp(false, pos, vel, 0.0, times, m_imdRamp))) return IMD_BRAKE_5;
  m_timeRemain = m_cycleTime;
  return IMD_INTERMEDIATE;
}

std::int32_t StateIVAJFree::imdDecCruiseFromLast() noexcept {
  // A handed-over positive acceleration: lowered with the acceleration jerk
  // and braked at once the zone end is passed too fast, lowered with the
  // steeper braking jerk and braked at once it may come to rest too early.
  // In between, a cruise at the velocity the acceleration leaves ends
  // inside the curve: the longest such cruise (bounded bisection). Where
  // even braking at once ends too fast, the deceleration is built up with
  // the lowest jerk up to the zone's larger jerk limit that does not (a
  // bounded bisection). Every jerk stays within the zone's own limits; none
  // found, it brakes as before.
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  const TrajectoryParam l = last();
  const double jB = m_brakingLimit->getJrkBraking();
  const double ja = lim->jrkAccMax;
  const double jMax = std::max(lim->jrkAccMax, lim->jrkDecMax);
  if (!(l.acc > STD_IPO_EPS) || !(l.vel > STD_IPO_EPS) || !std::isfinite(jB) || !(jB > 0.0) || jB > jMax ||
      !(ja > 0.0)) {
    return IMD_BRAKE_5;
  }
  const double jL = std::max(ja, jB);
  double s1 = 0.0, v1 = l.vel, a1 = l.acc;
  M::calcPhaseByTime(l.acc / jL, -jL, l.vel, l.acc, s1, v1, a1);
  const double p1 = l.pos + s1;
  const double rest = m_common->getLimitTrajectory()->wayEnd - p1;
  if (!(v1 > STD_IPO_EPS) || v1 > lim->velMax + STD_IPO_EPS || !(rest > STD_IPO_EPS)) return IMD_BRAKE_5;
  const VASample vaLo = m_vaLo, vaViolation = m_vaViolation;  // the checks below note their samples
  m_imdLowerJrk = jL;
  // End state after a cruise of tc: 0 inside, 1 too low (below the curve
  // or at rest), 2 too high.
  const auto endAfterCruise = [&](double tc, double* tC) {
    double aC = 0.0, vC = 0.0;
    bool upC = false;
    const std::int32_t rC = imdDecModelIncCheck(p1 + v1 * tc, false, 0.0, v1, aC, vC, tC, upC);
    if (rC == IMD_NEG_VEL || rC == IMD_DEGENERATE || !(vC > STD_IPO_EPS)) return 1;
    const std::int32_t b = boundaries(vC, aC, 1.0, lowerId());
    if (b == PH_BOUND_INSIDE && rC == IMD_KEEP && !upC) return 0;
    return b == PH_BOUND_ABOVE ? 2 : 1;
  };
  double tC[3] = {0.0, 0.0, 0.0};
  int e0 = endAfterCruise(0.0, tC);
  if (e0 == 2 && jMax > jB) {
    m_imdBrakeJrk = jMax;
    e0 = endAfterCruise(0.0, tC);
    if (e0 != 2) {
      double lo = jB, hi = jMax;
      for (int k = 0; k < 2 * kSearchSteps; ++k) {
        m_imdBrakeJrk = (lo + hi) / 2.0;
        if (endAfterCruise(0.0, tC) == 2) lo = m_imdBrakeJrk;
        else hi = m_imdBrakeJrk;
      }
      m_imdBrakeJrk = hi;
      e0 = endAfterCruise(0.0, tC);
    }
  }
  std::int32_t result = IMD_BRAKE_5;
  if (e0 != 2) {
    double lo = 0.0, hi = rest / v1, cruise = -1.0, best[3] = {tC[0], tC[1], tC[2]};
    if (e0 == 0) cruise = 0.0;
    for (int k = 0; k < 2 * kSearchSteps && hi - lo > STD_IPO_EPS; ++k) {
      const double tc = (lo + hi) / 2.0;
      const int e = endAfterCruise(tc, tC);
      if (e == 2) {
        hi = tc;
        continue;
      }
      lo = tc;
      if (e == 0) {
        cruise = tc;
        for (int i = 0; i < 3; ++i) best[i] = tC[i];
      }
    }
    if (cruise >= 0.0) {
      m_imdStart = l;
      m_imdCruise = cruise;
      const double T[4] = {l.acc / jL, best[1], best[2], 0.0};
      imdDecRamp(T, false);
      m_imdCruise = 0.0;
      m_timeRemain = m_cycleTime;
      result = IMD_INTERMEDIATE;
    }
  }
  m_imdLowerJrk = 0.0;
  m_imdBrakeJrk = 0.0;
  m_vaLo = vaLo;
  m_vaViolation = vaViolation;
  return result;
}

std::int32_t StateIVAJFree::imdDecDipFromLast() noexcept {
  // The limit trajectory ends at rest acceleration on a velocity the
  // handed-over state lies above (or reaches once its positive acceleration
  // is gone): the deceleration models see no end deceleration to aim at.
  // The acceleration is lowered (the acceleration jerk, else the steeper
  // braking jerk), the velocity held, and a dip at the braking jerk ends on
  // the trajectory's end velocity right at the zone end.
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  const TrajectoryParam l = last();
  const double jB = m_brakingLimit->getJrkBraking();
  const double dB = m_brakingLimit->getDecBraking();
  const double vE = lt->velEnd;
  if (l.acc < 0.0) return imdDecLetGoDipFromLast();
  if (std::fabs(lt->accEnd) >= STD_IPO_EPS || !(vE > STD_IPO_EPS) || !(l.vel > STD_IPO_EPS) ||
      !std::isfinite(jB) || !(jB > 0.0) || !(dB > 0.0) || !(lim->jrkAccMax > 0.0) ||
      jB > std::max(lim->jrkAccMax, lim->jrkDecMax) ||
      boundaries(vE, 0.0, 1.0, lowerId()) != PH_BOUND_INSIDE) {
    return IMD_BRAKE_5;
  }
  static constexpr GeneralPhaseType kinds[7] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST, PHASE_VEL_CONST,
                                                PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double jLs[2] = {lim->jrkAccMax, std::max(lim->jrkAccMax, jB)};
  for (const double jL : jLs) {
    const double tL = l.acc / jL;
    double s1 = 0.0, v1 = l.vel, a1 = l.acc;
    M::calcPhaseByTime(tL, -jL, l.vel, l.acc, s1, v1, a1);
    const double dv = v1 - vE;
    if (!(dv > 0.0) || v1 > lim->velMax + STD_IPO_EPS) continue;
    // dip of depth a: dv = a^2/jB + a*tA
    const double aDip = std::min(std::sqrt(dv * jB), dB);
    const double tJ = aDip / jB;
    const double tA = std::max((dv - aDip * tJ) / aDip, 0.0);
    const double times0[7] = {0.0, 0.0, tL, 0.0, tJ, tA, tJ};
    const double params[7] = {jL, 0.0, -jL, 0.0, -jB, 0.0, jB};
    TrajectoryData ramp[7];
    M::fillTrajectoryData(7, kinds, times0, params, TrajectoryParam{l.pos, l.vel, l.acc, 0.0}, ramp);
    const double cruiseWay = lt->wayEnd - ramp[6].wayEnd;
    if (cruiseWay < -STD_IPO_EPS) continue;
    const double times[7] = {0.0, 0.0, tL, std::max(cruiseWay, 0.0) / v1, tJ, tA, tJ};
    M::fillTrajectoryData(7, kinds, times, params, TrajectoryParam{l.pos, l.vel, l.acc, 0.0}, ramp);
    const TrajectoryData& e = ramp[6];
    if (!(e.velEnd > STD_IPO_EPS) || std::fabs(e.accEnd) > STD_IPO_EPS ||
        boundaries(e.velEnd, e.accEnd, 1.0, lowerId()) != PH_BOUND_INSIDE) {
      continue;
    }
    setImdRamp(ramp);
    m_timeRemain = m_cycleTime;
    return IMD_INTERMEDIATE;
  }
  return IMD_BRAKE_5;
}

std::int32_t StateIVAJFree::imdDecLetGoDipFromLast() noexcept {
  // Handed on decelerating onto a trajectory that ends at rest acceleration
  // on the zone end: the shortest dip down to its end velocity builds the
  // deceleration further at once and lets it go at the braking jerk. Where
  // that dip runs a hair past the zone end, cut there it hands on a state
  // the next zone takes as on its trajectory's start (the tolerances with
  // which it takes a state handed on a hair above that start); the brake
  // state would leave the jerk for what no ramp within it can avoid.
  const ZoneEffLimits* lim = m_common->getZoneLimits();
  const ZoneEffLimits* next = m_common->getNextZoneLimits();
  const TrajectoryData* lt = m_common->getLimitTrajectory();
  const TrajectoryData* nextLt = m_common->getNextLimitTrajectory();
  const TrajectoryParam l = last();
  const double jB = m_brakingLimit->getJrkBraking();
  const double dB = std::min(m_brakingLimit->getDecBraking(), lim->decMax);
  const double vE = lt->velEnd;
  if (next == nullptr || nextLt == nullptr || std::fabs(lt->accEnd) >= STD_IPO_EPS || !(vE > STD_IPO_EPS) ||
      std::fabs(lt->wayEnd - lim->wayEnd) > STD_IPO_EPS || std::fabs(nextLt->wayStart - lim->wayEnd) > STD_IPO_EPS ||
      !(l.acc < 0.0) || !std::isfinite(jB) || !(jB > 0.0) || jB > std::max(lim->jrkAccMax, lim->jrkDecMax) ||
      !(dB > 0.0) || -l.acc > dB + STD_IPO_EPS) {
    return IMD_BRAKE_5;
  }
  const double dv = l.vel - vE;
  // Letting go at once already ends at or below the end velocity: no dip.
  if (!(dv > l.acc * l.acc / (2.0 * jB))) return IMD_BRAKE_5;
  // dv = (aP^2 - a^2) / (2 jB) + aP^2 / (2 jB) + aP tA
  const double aP = std::min(std::sqrt(jB * dv + l.acc * l.acc / 2.0), dB);
  const double tA = std::max((dv - (2.0 * aP * aP - l.acc * l.acc) / (2.0 * jB)) / aP, 0.0);
  static constexpr GeneralPhaseType kinds[7] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST, PHASE_VEL_CONST,
                                                PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double times[7] = {0.0, 0.0, 0.0, 0.0, std::max((aP + l.acc) / jB, 0.0), tA, aP / jB};
  const double params[7] = {0.0, 0.0, 0.0, 0.0, -jB, 0.0, jB};
  TrajectoryData ramp[7];
  M::fillTrajectoryData(7, kinds, times, params, TrajectoryParam{l.pos, l.vel, l.acc, 0.0}, ramp);
  // A dip that ends inside the zone is the models' to find.
  if (!(ramp[6].wayEnd > lim->wayEnd + STD_IPO_EPS)) return IMD_BRAKE_5;
  if (ipoFailed(m_common->cutOffTrajectory(ramp, 7, lim->wayEnd))) return IMD_BRAKE_5;
  const TrajectoryData& e = ramp[6];
  if (std::fabs(e.wayEnd - lim->wayEnd) > STD_IPO_EPS || e.velEnd - nextLt->velStart > kOnLimitStartVelTol ||
      e.velEnd - next->velMax > kOnLimitStartVelTol || std::fabs(e.accEnd - nextLt->accStart) > kOnLimitStartAccTol ||
      -e.accEnd > next->decMax) {
    return IMD_BRAKE_5;
  }
  setImdRamp(ramp);
  m_timeRemain = m_cycleTime;
  return IMD_INTERMEDIATE;
}

std::int32_t StateIVAJFree::imdDecBrakeFromLast() noexcept {
  // Braking at once from the last state ended inside the curve, from this
  // cycle's it no longer does, and the search for the start within the
  // cycle found none: the ramp from the last state is taken. A zone the
  // cycle crosses anyway is left to the brake state, which it leaves as
  // soon.
  const TrajectoryParam l = last();
  if (!m_incApproachFailed || !(l.vel > STD_IPO_EPS) ||
      m_common->getLimitTrajectory()->wayEnd - l.pos <= l.vel * m_cycleTime) {
    return IMD_BRAKE_5;
  }
  const VASample vaLo = m_vaLo, vaViolation = m_vaViolation;  // the check below notes its sample
  double aO = 0.0, vO = 0.0, t[3] = {0.0, 0.0, 0.0};
  bool jerkUp = false;
  const std::int32_t r = imdDecModelIncCheck(l.pos, false, l.acc, l.vel, aO, vO, t, jerkUp);
  m_vaLo = vaLo;
  m_vaViolation = vaViolation;
  if (r != IMD_KEEP || !(vO > STD_IPO_EPS) || boundaries(vO, aO, 1.0, lowerId()) != PH_BOUND_INSIDE) {
    return IMD_BRAKE_5;
  }
  m_imdStart = l;
  m_timeRemain = m_cycleTime;
  const double T[4] = {t[0], t[1], t[2], 0.0};
  imdDecRamp(T, jerkUp);
  return IMD_INTERMEDIATE;
}

void StateIVAJFree::imdDecRamp(const double* T, bool jerkUp) noexcept {
  const double ja = m_imdLowerJrk > 0.0 ? m_imdLowerJrk : m_common->getZoneLimits()->jrkAccMax;
  const double accMax = m_common->getZoneLimits()->accMax;
  const double jB = m_imdBrakeJrk > 0.0 ? m_imdBrakeJrk : m_brakingLimit->getJrkBraking();
  const double dB = m_brakingLimit->getDecBraking();
  static constexpr GeneralPhaseType kinds[7] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST, PHASE_VEL_CONST,
                                                PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double times[7] = {0.0, 0.0, T[0], m_imdCruise, T[1], T[2], T[3]};
  const double params[7] = {ja, accMax, -ja, m_targetVel, jerkUp ? jB : -jB, dB, jB};
  M::fillTrajectoryData(7, kinds, times, params, TrajectoryParam{m_imdStart.pos, m_imdStart.vel, m_imdStart.acc, 0.0},
                        m_imdRamp);
}

}  // namespace motion::core::ipo
