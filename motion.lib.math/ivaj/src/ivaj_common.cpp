// Operations shared by the states of the zone-based interpolator.

#include "motion/core/ipo/ivaj_common.h"

#include <cmath>

#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

// Only the pointers are kept, so the data behind them must live until the next call replaces them.
// The ramp calculations return an error while the limits are null.
void IVAJCommon::initZoneInterfaces(const ZoneEffLimits* limits, const TrajectoryData* limitTrajectory,
                                    const PhaseEndCond* phaseEndCond, ConnectionTypeLT connection,
                                    const AdditionalZoneData* additional) noexcept {
  m_zoneLimits = limits;
  m_limitTrajectory = limitTrajectory;
  m_phaseEndCond = phaseEndCond;
  m_connection = connection;
  m_additional = additional;
}

MotionResult IVAJCommon::interpolateTrajectoryPhase(const TrajectoryData& phase, double& time,
                                                    TrajectoryParam& out) const noexcept {
  // A time equal to the phase length already counts as the end, with nothing left over. With a
  // phase of 0.5 s and a time of 0.8 s, the end state is returned and 0.3 s stay in time for the
  // next phase.
  if (time < phase.dT) {
    MathVAJTrajectory::calcPhaseByTime(phase, time, &out.pos, &out.vel, &out.acc, &out.jrk);
    out.pos += phase.wayStart;
    time = 0.0;
    return IVAJ_TIME_USED;
  }
  time -= phase.dT;
  // The stored end values are used instead of a fresh calculation, so no rounding error is carried
  // into the following phase.
  out.pos = phase.wayEnd;
  out.vel = phase.velEnd;
  out.acc = phase.accEnd;
  // The parameter is a jerk only in a constant-jerk phase; the flag bit for the sign is masked out
  // before the comparison.
  out.jrk = ((phase.type & ~PHASE_JRK_POS_FLAG) == PHASE_JRK_CONST) ? phase.param : 0.0;
  return IVAJ_END_WITH_TIME_LEFT;
}

// Here time counts from the start of phases[index] and stays there on return, unlike in
// interpolateTrajectoryPhase. For phases of 0.2, 0.3 and 0.5 s, index 0 and time 0.4 give index 1
// and time 0.2. Past the last phase, rest holds the time left over.
MotionResult IVAJCommon::interpolateTrajectory(const TrajectoryData* phases, std::uint32_t count,
                                               std::uint32_t& index, double& time, double& rest,
                                               TrajectoryParam& out) const noexcept {
  if (phases == nullptr || count == 0) return IVAJ_E_PARAM;
  while (index < count) {
    const TrajectoryData& p = phases[index];
    // The strict comparison steps over phases of zero length, such as those left by deletePhase,
    // even when time is 0.
    if (p.dT > time) {
      MathVAJTrajectory::calcPhaseByTime(p, time, &out.pos, &out.vel, &out.acc, &out.jrk);
      out.pos += p.wayStart;
      rest = 0.0;
      return IVAJ_TIME_USED;
    }
    time -= p.dT;
    ++index;
  }
  // The index is set back to the last phase so that it remains a valid index for the caller.
  index = count - 1;
  const TrajectoryData& last = phases[index];
  out.pos = last.wayEnd;
  out.vel = last.velEnd;
  out.acc = last.accEnd;
  out.jrk = ((last.type & PHASE_KIND_MASK) == PHASE_JRK_CONST) ? last.param : 0.0;
  rest = time;
  return IVAJ_END_WITH_TIME_LEFT;
}

// Turns a phase into one of no length that starts and ends in the given state. The array keeps its
// size and the motion stays continuous across the phase.
void IVAJCommon::deletePhase(TrajectoryData& phase, double way, double vel, double acc) const noexcept {
  phase.dWay = 0.0;
  phase.dT = 0.0;
  phase.param = 0.0;
  phase.velStart = phase.velEnd = vel;
  phase.accStart = phase.accEnd = acc;
  phase.wayStart = phase.wayEnd = way;
}

namespace {

// A phase whose velocity turns negative runs past wayMax and back when its
// way at the turn lies beyond wayMax, though it ends short of it.
bool turnsBackBeyond(const TrajectoryData& p, double wayMax) noexcept {
  // Only a motion that starts forwards and ends backwards has a turning point that lies further
  // along than both its ends.
  if (!(p.velStart > 0.0) || !(p.velEnd < 0.0)) return false;
  const auto kind = static_cast<GeneralPhaseType>(p.type & PHASE_KIND_MASK);
  if (kind != PHASE_JRK_CONST && kind != PHASE_ACC_CONST) return false;
  double t = 0.0, a = 0.0, s = 0.0;
  if (ipoFailed(MathVAJTrajectory::calcPhaseByVel(kind, p.param, p.accStart, p.velStart, 0.0, t, a, s))) return false;
  // The way at the turn is compared, not the end. Velocity 1 with constant acceleration -1 turns
  // after a way of 0.5; after 3 s the phase ends at -1.5, yet it has passed a wayMax of 0.3.
  return t <= p.dT && p.wayStart + s > wayMax;
}

}  // namespace

// Shortens the phases so that they end at wayMax. With phase ends at 2, 5 and 9 and a wayMax of 4,
// the first is kept, the second is cut to a way of 2 and the third gets no length. A trajectory
// that never reaches wayMax is left alone.
MotionResult IVAJCommon::cutOffTrajectory(TrajectoryData* phases, std::uint32_t count, double wayMax) noexcept {
  if (count == 0 || phases == nullptr) return IVAJ_OK;
  std::uint32_t i = 0;
  while (i < count && phases[i].wayEnd < wayMax && !turnsBackBeyond(phases[i], wayMax)) ++i;
  if (i == count) return IVAJ_OK;
  TrajectoryData& p = phases[i];
  MotionResult result = IVAJ_OK;
  // A phase that already ends at wayMax keeps its values, but the phases after it are still
  // removed below.
  if (std::fabs(p.wayEnd - wayMax) > 1e-12) {
    p.dWay = wayMax - p.wayStart;
    result = MathVAJTrajectory::calcPhaseByWay(p, p.dWay, &p.velEnd, &p.accEnd, nullptr, &p.dT);
    // The phase already carries its new dWay at this point, so after an error the array no longer
    // holds a consistent trajectory.
    if (ipoFailed(result)) {
      MATH_TRACE_MSG("Error 0x%x from calcPhaseByWay(): cmdTick = %u, stateTick = %u", result, m_cmdTick,
                     m_stateTick);
      return IVAJ_E_STEP;
    }
    p.wayEnd = p.wayStart + p.dWay;
  }
  // The removed phases take over the end state of the cut phase, so the end of the array still
  // gives the end of the motion.
  for (std::uint32_t k = i + 1; k < count; ++k) deletePhase(phases[k], p.wayEnd, p.velEnd, p.accEnd);
  return result;
}

// Fills four phases: take back a positive acceleration, build up deceleration, hold it, and bring
// it back to zero. Phases that are not needed have zero time. The output must have room for four
// entries.
MotionResult IVAJCommon::calcBrakeRamp(double way, double vel, double acc, double velTarget,
                                       TrajectoryData* out) noexcept {
  if (m_zoneLimits == nullptr || out == nullptr) return IVAJ_E_POINTER;
  const ZoneEffLimits& l = *m_zoneLimits;
  double times[4] = {0.0, 0.0, 0.0, 0.0};
  bool toStandstill = velTarget <= STD_IPO_EPS;
  if (!toStandstill) {
    bool accelerating = false;
    const MotionResult r = MathVAJTrajectory::calcPhaseTimesToTargetVelocity(
        vel, acc, velTarget, l.accMax, l.decMax, l.jrkAccMax, l.jrkDecMax, times, accelerating);
    if (ipoFailed(r)) {
      MATH_TRACE_MSG("Error 0x%x from calcPhaseTimesToTargetVelocity(): cmdTick = %u, stateTick = %u", r, m_cmdTick,
                     m_stateTick);
      return r;
    }
    // A target that could only be reached by speeding up is no target for a brake ramp, so the
    // ramp goes to standstill instead.
    if (accelerating) toStandstill = true;
  }
  if (toStandstill) {
    // The times are cleared because the calculation for the target velocity may have filled them
    // already.
    times[0] = times[1] = times[2] = times[3] = 0.0;
    const MotionResult r =
        MathVAJTrajectory::calcPhaseTimesToStandstill(vel, acc, l.decMax, l.jrkAccMax, l.jrkDecMax, times);
    if (ipoFailed(r)) {
      MATH_TRACE_MSG("Error 0x%x from calcPhaseTimesToStandstill(): cmdTick = %u, stateTick = %u ", r, m_cmdTick,
                     m_stateTick);
      return r;
    }
  }
  static constexpr GeneralPhaseType kinds[4] = {PHASE_JRK_CONST, PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  const double params[4] = {-l.jrkAccMax, -l.jrkDecMax, 0.0, l.jrkDecMax};
  const TrajectoryParam start{way, vel, acc, 0.0};
  MathVAJTrajectory::fillTrajectoryData(4, kinds, times, params, start, out);
  return IVAJ_OK;
}

// Copies seven phases, so the output needs room for that many. Together with setIntermediateRamp
// this hands a ramp from one state to another without sharing memory.
MotionResult IVAJCommon::getIntermediateRamp(TrajectoryData* out) const noexcept {
  if (out == nullptr) return IVAJ_E_PARAM;
  for (int i = 0; i < 7; ++i) out[i] = m_intermediateRamp[i];
  return IVAJ_OK;
}

void IVAJCommon::setIntermediateRamp(const TrajectoryData* in) noexcept {
  if (in == nullptr) return;
  for (int i = 0; i < 7; ++i) m_intermediateRamp[i] = in[i];
}

MotionResult IVAJCommon::calcIntermediateRamp(bool jerkUp, double way, double vel, double acc, const double* times,
                                              TrajectoryData* out) noexcept {
  if (m_zoneLimits == nullptr) return IVAJ_E_POINTER;
  return calcIntermediateRamp(jerkUp, way, vel, acc, times, out, m_zoneLimits->decMax, m_zoneLimits->jrkDecMax);
}

// This form takes the braking jerk from the caller, while the jerk for accelerating still comes
// from the zone limits.
MotionResult IVAJCommon::calcIntermediateRamp(bool jerkUp, double way, double vel, double acc, const double* times,
                                              TrajectoryData* out, double /*dec*/, double jrk) noexcept {
  if (m_zoneLimits == nullptr) return IVAJ_E_POINTER;
  if (times == nullptr || out == nullptr) return IVAJ_E_PARAM;
  const double ja = m_zoneLimits->jrkAccMax;
  static constexpr GeneralPhaseType kinds[7] = {PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST, PHASE_VEL_CONST,
                                                PHASE_JRK_CONST, PHASE_ACC_CONST, PHASE_JRK_CONST};
  // jerkUp sets the sign of the fifth phase. With an acceleration jerk of 10 and a braking jerk of
  // 20, false gives 10, 0, -10, 0, -20, 0, 20, and true changes the -20 to 20.
  const double params[7] = {ja, 0.0, -ja, 0.0, jerkUp ? jrk : -jrk, 0.0, jrk};
  const TrajectoryParam start{way, vel, acc, 0.0};
  MathVAJTrajectory::fillTrajectoryData(7, kinds, times, params, start, out);
  return IVAJ_OK;
}

bool IVAJCommon::checkStandstill(const TrajectoryParam& v) const noexcept {
  // Both values must be near zero, since a velocity of zero with acceleration left is only a
  // moment of passing through.
  return std::fabs(v.vel) <= STD_IPO_EPS && std::fabs(v.acc) <= STD_IPO_EPS;
}

bool IVAJCommon::checkForEmergencyMode(const TrajectoryParam& v) const noexcept {
  if (m_limitTrajectory == nullptr) return false;
  const TrajectoryData& lt = *m_limitTrajectory;
  // The state is compared with the start of the limit trajectory. A higher velocity is enough on
  // its own; at equal velocity, an acceleration below the limit's start value decides, for example
  // -1.5 against -1. Below that velocity the acceleration does not matter.
  if (v.vel - lt.velStart > STD_IPO_EPS) return true;
  if (std::fabs(v.vel - lt.velStart) < STD_IPO_EPS) return v.acc < lt.accStart - STD_IPO_EPS;
  return false;
}

void IVAJCommon::resetTick(IVAJTick tick) noexcept {
  if (tick == IVAJ_TICK_CMD) m_cmdTick = 0;
  else m_stateTick = 0;
}

void IVAJCommon::incrementTick(IVAJTick tick) noexcept {
  if (tick == IVAJ_TICK_CMD) ++m_cmdTick;
  else ++m_stateTick;
}

std::uint32_t IVAJCommon::getTick(IVAJTick tick) const noexcept {
  return tick == IVAJ_TICK_CMD ? m_cmdTick : m_stateTick;
}

// The order in lowerIpoData is fixed: commanded, reduced, configured. The result points into the
// data passed to initZoneInterfaces and is null if none was given.
const PhaseEndIpoData* IVAJCommon::getLowerPhaseEndCond(LowerPhaseEndCondID id) const noexcept {
  if (m_phaseEndCond == nullptr) return nullptr;
  switch (id) {
    case LOWER_PH_END_ID_REDUCED: return &m_phaseEndCond->lowerIpoData[1];
    case LOWER_PH_END_ID_CFG: return &m_phaseEndCond->lowerIpoData[2];
    default: return &m_phaseEndCond->lowerIpoData[0];
  }
}

}  // namespace motion::core::ipo
