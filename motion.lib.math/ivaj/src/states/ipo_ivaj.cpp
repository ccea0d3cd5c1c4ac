// Zone-based jerk-limited interpolator: cycle execution over the zones of
// a command with switching among its four states.

#include "motion/core/ipo/ipo_ivaj.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "motion/core/math/math_basic.h"
#include "motion/core/math/trace_sink.h"

namespace motion::core::ipo {

namespace {
// Moves along the zones of a command one cycle at a time, with one of four states doing the
// interpolation. After prepare() has worked out the zones, executeIncr() or execute() enters
// executeStep(), which looks for a valid state, interpolates, and repeats with the time left over
// until the cycle is used up or the last zone ends. The states read the zone, the targets and the
// preselected next state from m_common, so initZone() and setTargetDynamic() must run before a
// state is initialised. A separate path, prepareAbs() and executeAbs(), delegates to m_absIpo and
// leaves the zones alone.
constexpr std::uint16_t kLoopGuardCycle = 9;
// One more than the cycle value, because the pass that switches the zone is itself counted at the
// end of the loop: 10 drops to 9, the same allowance a fresh cycle starts with.
constexpr std::uint16_t kLoopGuardZone = 10;
constexpr std::uint16_t kZoneSwitchReport = 10;
// The last pass can only confirm or fail: a switch made in the third pass is not checked again, so
// at most two switches in a row can lead to a valid state.
constexpr int kStatePasses = 3;
}  // namespace

// The states keep pointers to m_common and m_brakingLimit of this very object, and m_activeState
// points at one of its members. A memberwise copy would still refer to the source, which is why
// createNew() constructs a fresh object and transfers selected values.
IpoIVAJ::IpoIVAJ()
    : m_stateFree(&m_common, &m_brakingLimit),
      m_stateBrake(&m_common, &m_brakingLimit),
      m_stateLimit(&m_common, &m_brakingLimit),
      m_stateIntermediate(&m_common, &m_brakingLimit),
      m_totalTime(&m_common),
      m_brakingLimit(&m_common) {
  m_activeState = &m_stateFree;
}

// The new object works on the same zone manager, not on zones of its own. It takes over the
// command velocity, the actual values and the current zone, while its active state is the free one
// set by the constructor. Null means that the allocation failed.
IIpo* IpoIVAJ::createNew() const {
  auto* copy = new (std::nothrow) IpoIVAJ();
  if (copy == nullptr) {
    return nullptr;
  }
  copy->setZoneManager(m_zoneManager);
  copy->setActCmdVelocity(m_actCmdVelocity);
  copy->m_actual = m_actual;
  copy->m_currentZone = m_currentZone;
  return copy;
}

void IpoIVAJ::setStartData(double way, double vel, double acc) {
  m_actual.pos = way;
  m_actual.vel = vel;
  m_actual.acc = acc;
}

void IpoIVAJ::traceActual(const char* what, MotionResult code) const {
  MATH_TRACE_ERR("Error from %s, errorCode: 0x%x, m_actual: way=%.13e, vel=%.13e, acc=%.13e, jrk=%.13e", what, code,
                 m_actual.pos, m_actual.vel, m_actual.acc, m_actual.jrk);
}

// Needs a zone manager with a first and a last zone. A command whose last zone ends below 1e-12
// counts as having no distance: no phases are calculated, and executeStep() will report its end
// straight away.
MotionResult IpoIVAJ::prepare() {
  if (m_zoneManager == nullptr) {
    MATH_TRACE_ERR("No zone manager: ERR_INVALID_POINTER");
    return IVAJ_E_POINTER;
  }
  Zone* last = m_zoneManager->getLastZoneOfCmd();
  Zone* first = m_zoneManager->getFirstZoneOfCmd();
  if (last == nullptr || first == nullptr) {
    return IVAJ_E_POINTER;
  }
  m_targetDistZero = last->limits.wayEnd < 1e-12;
  if (!m_targetDistZero) {
    MATH_TRACE_MSG("New cmd preparation with target distance=%.13e [0x%x]", m_targetIpoDistance,
                   static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(m_zoneManager)));
    m_phasePreparation.init(m_zoneManager, first);
    return m_phasePreparation.calcPhases();
  }
  last->limitTrajectory.calcState = 2;
  const Zone* prev = m_zoneManager->getPrevZone(last);
  if (prev != nullptr) {
    last->limitTrajectory = prev->limitTrajectory;
    // Set again because the assignment above has just overwritten calcState with the value of the
    // previous zone.
    last->limitTrajectory.calcState = 2;
    last->connectionType = prev->connectionType;
  }
  return IVAJ_OK;
}

MotionResult IpoIVAJ::calcPhaseEndCond() {
  if (m_zoneManager == nullptr) {
    MATH_TRACE_ERR("No zone manager: ERR_INVALID_POINTER");
    return IVAJ_E_POINTER;
  }
  Zone* last = m_zoneManager->getLastZoneOfCmd();
  Zone* first = m_zoneManager->getFirstZoneOfCmd();
  if (last == nullptr || first == nullptr) {
    return IVAJ_E_POINTER;
  }
  // Refreshes the flag that executeStep() reads, here with 1e-10 as the bound. For a zero distance
  // there are no phase end conditions to calculate, and the call still succeeds.
  m_targetDistZero = last->limits.wayEnd < 1e-10;
  if (m_targetDistZero) return IVAJ_OK;
  m_phasePreparation.init(m_zoneManager, first);
  return m_phasePreparation.calcAllPhaseEndCond();
}

double IpoIVAJ::getTotalTimeMin() const {
  return m_phasePreparation.getTotalTimeMinOfCmd();
}

// Plans a movement from rest to rest over the whole target distance, so start and end velocity and
// acceleration are forced to 0. The setters must come before prepare() of m_absIpo, and the total
// time is taken over only if that succeeds.
MotionResult IpoIVAJ::prepareAbs() {
  m_absIpo.setActCmdVelocity(m_actCmdVelocity);
  m_absIpo.setCmdMaxVelocity(m_cmdMaxVelocity);
  m_absIpo.setCmdMaxAcceleration(m_cmdMaxAcceleration);
  m_absIpo.setCmdMaxDeceleration(m_cmdMaxDeceleration);
  m_absIpo.setCmdMaxJerkAcc(m_cmdMaxJerkAcc);
  m_absIpo.setCmdMaxJerkDec(m_cmdMaxJerkDec);
  m_absIpo.setTargetIpoDistance(m_targetIpoDistance);
  m_absIpo.setStartVelocity(0.0);
  m_absIpo.setEndVelocity(0.0);
  m_absIpo.setStartAcceleration(0.0);
  m_absIpo.setEndAcceleration(0.0);
  const MotionResult r = m_absIpo.prepare();
  if (ipoFailed(r)) {
    MATH_TRACE_ERR("Error 0x%x from VAJ prepare().", r);
    return r;
  }
  m_totalTime.setTotalTime(m_absIpo.getTotalTime());
  return r;
}

MotionResult IpoIVAJ::executeAbs(double time, double& way, double& vel, double& acc, double& jrk) {
  return m_absIpo.execute(time, &way, &vel, &acc, &jrk);
}

// Refuses COUNT, which is the number of requests and not a request. Valid requests pass without
// effect here; executeIncr() stores them afterwards, so a refused one leaves the previous request
// in force.
MotionResult IpoIVAJ::handleExternalSignal(IVAJBrakeLimit request) {
  if (request == COUNT) {
    MATH_TRACE_ERR("External ivaj signal failed with value COUNT");
    return IVAJ_E_GENERAL;
  }
  return IVAJ_OK;
}

// The stored request reaches the braking limit through setTargetDynamic() within executeStep().
// When the command ends, timeStep comes back as the unused part of the cycle, which the caller can
// spend on a following command. A refused request leaves timeStep untouched.
MotionResult IpoIVAJ::executeIncr(double& timeStep, double& way, double& vel, double& acc, double& jrk,
                                  IVAJBrakeLimit request) {
  const MotionResult h = handleExternalSignal(request);
  if (ipoFailed(h)) return h;
  m_brakeRequest = request;
  const MotionResult r = executeStep(timeStep, way, vel, acc, jrk);
  timeStep = m_remainingTime;
  return r;
}

// Works with the brake request stored last. Since timeStep is passed by value, the time left at
// the end of a command is not handed back to the caller here.
MotionResult IpoIVAJ::execute(double timeStep, double* way, double* vel, double* acc, double* jrk) {
  if (way == nullptr || vel == nullptr || acc == nullptr || jrk == nullptr) return IVAJ_E_POINTER;
  return executeStep(timeStep, *way, *vel, *acc, *jrk);
}

void IpoIVAJ::initExecutionStep() {
  m_activeStateChanged = false;
  m_lastValues = m_actual;
  m_common.setLastIpoValues(m_actual);
}

// Records the actual values in the middle of a cycle, before another zone or state takes over.
// Unlike initExecutionStep() it leaves m_activeStateChanged alone, so a switch made earlier in the
// cycle stays visible.
void IpoIVAJ::saveLastIpoValues() {
  m_lastValues = m_actual;
  m_common.setLastIpoValues(m_actual);
}

// Passes addresses of the zone's own data, so the zone must stay alive and in place for as long as
// it is the current one.
void IpoIVAJ::initZone(const Zone* zone) {
  m_common.initZoneInterfaces(&zone->limits, &zone->limitTrajectory, &zone->phaseEndCond, zone->connectionType,
                              &zone->additional);
}

// Needs the interfaces set by initZone(). The smaller value wins: a command velocity of 2.0 with a
// limit trajectory starting at 1.5 gives a target of 1.5. It runs again in later cycles, so a
// changed command velocity or brake request takes effect within a zone.
void IpoIVAJ::setTargetDynamic() {
  const TrajectoryData* lt = m_common.getLimitTrajectory();
  const ZoneEffLimits* lim = m_common.getZoneLimits();
  m_common.setTargetVelocity(std::min(getActCmdVelocity(), lt->velStart));
  m_common.setTargetAcceleration(std::min(m_cmdMaxAcceleration, lim->accMax));
  m_brakingLimit.setBrakingDynamicData(m_actual.acc, m_brakeRequest);
}

// Translates a state's answer into the state to activate next. IVAJ_END_OF_CMD does not mean the
// end of the command here: it tells the caller that a switch was preselected and still has to be
// carried out, while IVAJ_OK means the active state remains.
MotionResult IpoIVAJ::switchStatePreSelection(SwitchResult r) {
  switch (r) {
    case SWITCH_STAY:
    case SWITCH_STAY_7:
      return IVAJ_OK;
    case SWITCH_TO_FREE:
      m_common.setNxtZoneInitState(TRAJT_FREE);
      return IVAJ_END_OF_CMD;
    case SWITCH_TO_LIMIT:
      m_common.setNxtZoneInitState(TRAJT_LIMIT);
      return IVAJ_END_OF_CMD;
    case SWITCH_TO_BRAKE:
      m_common.setNxtZoneInitState(TRAJT_BRAKE);
      return IVAJ_END_OF_CMD;
    case SWITCH_TO_INTERMEDIATE:
      m_common.setNxtZoneInitState(TRAJT_INTERMEDIATE);
      return IVAJ_END_OF_CMD;
    default:
      MATH_TRACE_ERR("Error undefined switch state. limRes=%d", static_cast<int>(r));
      return IVAJ_E_GENERAL;
  }
}

void IpoIVAJ::activatePreSelectedState() {
  switch (m_common.getZoneInitState()) {
    case TRAJT_BRAKE: m_activeState = &m_stateBrake; break;
    case TRAJT_LIMIT: m_activeState = &m_stateLimit; break;
    case TRAJT_INTERMEDIATE: m_activeState = &m_stateIntermediate; break;
    // Any other preselection, including the free one, ends up in the free state, so m_activeState
    // is never left null.
    default: m_activeState = &m_stateFree; break;
  }
  m_activeStateChanged = true;
}

// Activates the preselected state and lets it redirect once. If its init() names another state,
// that one is activated and must accept with SWITCH_STAY; a second redirection is an error, which
// keeps two states from passing control back and forth.
MotionResult IpoIVAJ::switchState(double timeStep) {
  activatePreSelectedState();
  m_common.resetTick(IVAJ_TICK_STATE);
  const SwitchResult r = m_activeState->init(timeStep, m_actual);
  if (r == SWITCH_STAY) return IVAJ_OK;
  const MotionResult p = switchStatePreSelection(r);
  if (ipoFailed(p)) {
    traceActual("switchStatePreSelection()", p);
    return IVAJ_E_STEP;
  }
  if (p == IVAJ_OK) return IVAJ_OK;
  activatePreSelectedState();
  const SwitchResult r2 = m_activeState->init(timeStep, m_actual);
  if (r2 == SWITCH_STAY) return IVAJ_OK;
  traceActual("m_activeState->init()", static_cast<MotionResult>(r2));
  return IVAJ_E_PRESELECT;
}

// Asks the active state whether it may interpolate with the current targets and switches until one
// agrees. For example, free may hand over to brake and brake to limit; if limit then stays, the
// third pass returns IVAJ_OK.
MotionResult IpoIVAJ::findValidState(double timeStep) {
  double t = timeStep;
  for (int pass = 0; pass < kStatePasses; ++pass) {
    const SwitchResult r = m_activeState->checkPreInterpolation(t, m_common.getTargetVelocity(),
                                                                m_common.getTargetAcceleration());
    const MotionResult p = switchStatePreSelection(r);
    if (p != IVAJ_END_OF_CMD) return p;
    const MotionResult s = switchState(t);
    if (ipoFailed(s)) {
      traceActual("switchState()", s);
      return IVAJ_E_STEP;
    }
  }
  MATH_TRACE_ERR("Error no valid state found");
  return IVAJ_E_GENERAL;
}

// At the last zone it reports IVAJ_END_OF_CMD and keeps m_currentZone, whose end data
// executeStep() still needs. Otherwise the order matters: the zone interfaces feed the targets,
// and both must be in place before the state is initialised.
MotionResult IpoIVAJ::switchToNextZone(double timeStep) {
  if (m_currentZone == m_zoneManager->getLastZoneOfCmd()) return IVAJ_END_OF_CMD;
  Zone* next = m_zoneManager->getNextZone(m_currentZone);
  if (next == nullptr) {
    MATH_TRACE_ERR("Error from getNextZone(): ERR_INVALID_POINTER");
    return IVAJ_E_POINTER;
  }
  m_currentZone = next;
  initZone(next);
  setTargetDynamic();
  m_loopGuard = kLoopGuardZone;
  ++m_zoneSwitchCnt;
  return switchState(timeStep);
}

// Entering the first zone of a command is counted too, so in that cycle ten further switches are
// enough for the message. Called when a cycle has used up its time.
void IpoIVAJ::resetZoneSwitchCnt() {
  if (m_zoneSwitchCnt > kZoneSwitchReport) {
    MATH_TRACE_MSG("Detected %u zone switches in an ipo cycle; see cmdTick=%u, stateTick=%u, way=%.13e, vel=%.13e, "
                   "acc=%.13e, jrk=%.13e",
                   static_cast<unsigned>(m_zoneSwitchCnt), m_common.getTick(IVAJ_TICK_CMD),
                   m_common.getTick(IVAJ_TICK_STATE), m_actual.pos, m_actual.vel, m_actual.acc, m_actual.jrk);
  }
  m_zoneSwitchCnt = 0;
}

// Traces only when the error flag in m_common is raised, and lowers it first so that one event is
// reported once. A null zone returns early and leaves the flag raised.
void IpoIVAJ::doTrace(double way, double vel, double acc, double jrk, const Zone* zone) {
  if (zone == nullptr || !m_common.getTraceError()) return;
  m_common.setTraceError(false);
  MATH_TRACE_ERR("1 IVAJ execute detected switch to brake at zone no.%u in cmdTick=%u and stateTick=%u",
                 static_cast<unsigned>(zone->index), m_common.getTick(IVAJ_TICK_CMD),
                 m_common.getTick(IVAJ_TICK_STATE));
  MATH_TRACE_ERR("ipo inputs: way=%.13e, vel=%.13e, acc=%.13e, jrk=%.13e", way, vel, acc, jrk);
  MATH_TRACE_ERR("last ipo values: way=%.13e, vel=%.13e, acc=%.13e, jrk=%.13e", m_lastValues.pos, m_lastValues.vel,
                 m_lastValues.acc, m_lastValues.jrk);
  traceOneZoneData(zone);
}

void IpoIVAJ::traceOneZoneData(const Zone* zone) const {
  const ZoneEffLimits& l = zone->limits;
  MATH_TRACE_MSG("ZoneLimits:  {{%.13e, %.13e, %.13e, %.13e, %.13e, %.13e, %.13e, %.13e, %.13e}, %.13e, %.13e}",
                 l.velMax, l.accMax, l.decMax, l.jrkAccMax, l.jrkDecMax, l.decCfg, l.decRedu, l.jrkDecCfg,
                 l.jrkDecRedu, l.wayStart, l.wayEnd);
  const TrajectoryData& lt = zone->limitTrajectory;
  MATH_TRACE_MSG("LimTraj:  {%u, %.13e, %.13e, %.13e, %.13e} [%.13e] [%u]", lt.type, lt.velStart, lt.velEnd,
                 lt.accStart, lt.accEnd, l.dWay, lt.calcState);
  for (const PhaseEnd& p : zone->phaseEndCond.upperIpoData) {
    MATH_TRACE_MSG("higher phase end cond: vel=%.13e and acc=%.13e", p.vel, p.acc);
  }
  for (const PhaseEnd& p : zone->phaseEndCond.lowerIpoData[0]) {
    MATH_TRACE_MSG("lower (4th) phase end cond: vel=%.13e and acc=%.13e", p.vel, p.acc);
  }
}

// Runs one cycle. On an error return the four output references keep the values the caller passed
// in, because they are written only when the cycle or the command is finished.
MotionResult IpoIVAJ::executeStep(double& timeStep, double& way, double& vel, double& acc, double& jrk) {
  initExecutionStep();
  const double inWay = way, inVel = vel, inAcc = acc, inJrk = jrk;
  // While one of these flags is set, the call reports the end position of the last zone with jerk
  // 0 and gives the whole time step back as unused.
  if (m_targetDistZero || m_endReached) {
    const Zone* last = m_zoneManager != nullptr ? m_zoneManager->getLastZoneOfCmd() : nullptr;
    if (last == nullptr) {
      return IVAJ_E_POINTER;
    }
    way = last->limits.wayEnd;
    vel = m_actual.vel;
    acc = m_actual.acc;
    m_actual.jrk = 0.0;
    jrk = 0.0;
    m_remainingTime = timeStep;
    return IVAJ_END_OF_CMD;
  }
  // No current zone means that the command has not started yet, so the command tick restarts and
  // the first zone is set up. In later cycles the zone interfaces are still in place and only the
  // targets need refreshing.
  if (m_currentZone == nullptr) {
    Zone* first = m_zoneManager != nullptr ? m_zoneManager->getFirstZoneOfCmd() : nullptr;
    if (first == nullptr) {
      return IVAJ_E_POINTER;
    }
    m_common.resetTick(IVAJ_TICK_CMD);
    m_currentZone = first;
    initZone(first);
    setTargetDynamic();
    ++m_zoneSwitchCnt;
    const MotionResult s = switchState(timeStep);
    if (ipoFailed(s)) {
      traceActual("switchState()", s);
      return IVAJ_E_STEP;
    }
  } else {
    setTargetDynamic();
  }
  m_common.incrementTick(IVAJ_TICK_CMD);
  m_loopGuard = kLoopGuardCycle;
  // Bounded: the guard counts passes that neither finish the cycle nor
  // switch the zone; a zone switch refills it.
  for (;;) {
    // Checked again in each pass, since the previous pass may have moved the actual values,
    // changed the zone or consumed part of the time.
    MotionResult r = findValidState(timeStep);
    if (ipoFailed(r)) {
      traceActual("findValidState()", r);
      return r;
    }
    r = m_activeState->interpolate(timeStep, m_actual);
    doTrace(inWay, inVel, inAcc, inJrk, m_currentZone);
    m_common.incrementTick(IVAJ_TICK_STATE);
    if (r == IVAJ_TIME_USED) {
      way = m_actual.pos;
      vel = m_actual.vel;
      acc = m_actual.acc;
      jrk = m_actual.jrk;
      m_totalTime.calcTotalTimeToTargetDistance(&m_actual);
      resetZoneSwitchCnt();
      return IVAJ_OK;
    }
    if (r != IVAJ_END_WITH_TIME_LEFT) {
      MATH_TRACE_ERR("Unexpected result 0x%x from interpolate().", r);
      return r;
    }
    // Time is left, so a trajectory has ended. If that happened at the zone end, the next zone
    // takes over; if it happened earlier, the state is initialised anew within the same zone.
    if (std::fabs(m_currentZone->limits.wayEnd - m_actual.pos) <= STD_IPO_EPS) {
      saveLastIpoValues();
      // Snaps the position to the exact zone end so that the rounding difference is not carried
      // into the next zone.
      m_actual.pos = m_currentZone->limits.wayEnd;
      MATH_TRACE_MSG("End of zone no.%u reached: cmdTick=%u, m_actual: way=%.13e, vel=%.13e, acc=%.13e, jrk=%.13e, "
                     "timeRemain=%.13e",
                     static_cast<unsigned>(m_currentZone->index), m_common.getTick(IVAJ_TICK_CMD), m_actual.pos,
                     m_actual.vel, m_actual.acc, m_actual.jrk, timeStep);
      const MotionResult s = switchToNextZone(timeStep);
      if (ipoFailed(s)) {
        traceActual("switchToNextZone()", s);
        doTrace(inWay, inVel, inAcc, inJrk, m_zoneManager->getPrevZone(m_currentZone));
        return s;
      }
      if (s == IVAJ_END_OF_CMD) {
        m_endReached = true;
        way = m_actual.pos;
        vel = m_actual.vel;
        acc = m_actual.acc;
        jrk = m_actual.jrk;
        // At a standstill the remaining jerk is only a leftover of the last phase and is reported
        // as 0.
        if (std::fabs(acc) < 1e-7 && vel < 1e-6) jrk = 0.0;
        // A jerk limit of 100000 or more counts as unlimited.
        if (vel < 1e-6 && math::cmp(m_currentZone->limits.jrkDecMax, 100000.0, math::CMP_GREATER_EQUAL, 1e-4)) {
          // With unlimited jerk the acceleration may drop at once: a stop with acceleration -3 and
          // a jerk limit of 200000 is reported with acceleration 0 and jerk 0.
          acc = 0.0;
          jrk = 0.0;
        }
        m_remainingTime = timeStep;
        m_totalTime.setTotalTime(0.0);
        return IVAJ_END_OF_CMD;
      }
    } else {
      saveLastIpoValues();
      MATH_TRACE_MSG("End of trajectory reached: cmdTick=%u, wayCur=%.13e, wayMax=%.13e",
                     m_common.getTick(IVAJ_TICK_CMD), m_actual.pos, m_currentZone->limits.wayEnd);
      const MotionResult s = switchState(timeStep);
      if (ipoFailed(s)) {
        traceActual("switchState()", s);
        return IVAJ_E_STEP;
      }
    }
    // Starting from 9, eight passes may end with time left and no zone change; the ninth gives up,
    // so the cycle cannot hang.
    if (--m_loopGuard == 0) {
      MATH_TRACE_ERR("Endless loop in IVAJ execution: cmdTick=%u, stateTick=%u, way=%.13e, vel=%.13e, acc=%.13e, "
                     "jrk=%.13e",
                     m_common.getTick(IVAJ_TICK_CMD), m_common.getTick(IVAJ_TICK_STATE), m_actual.pos, m_actual.vel,
                     m_actual.acc, m_actual.jrk);
      return IVAJ_E_GENERAL;
    }
  }
}

}  // namespace motion::core::ipo
