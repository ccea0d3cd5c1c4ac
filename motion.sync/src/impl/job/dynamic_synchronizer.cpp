/*
 * Leads a slave axis onto a moving target, cycle by cycle, by feeding the target to a chasing
 * interpolator and handing out its result as the slave's values. There is a variant for velocity,
 * one for velocity followed by position, and one that does both in a single step. On a modulo axis
 * the position variants turn the target into a linear position, shift it by whole turns to suit
 * the direction, and wrap the result at the end. setInitialStateToChase has to run before execute,
 * since it sets the cycle time, the counters and the limits that execute relies on.
 */
#include "job/dynamic_synchronizer.h"

#include <cmath>

#include "motion/core/ipo/chasing_ipo.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/ipo_result.h"
#include "motion/core/modulo/modulo.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "frame/helper_tables.h"

namespace motion::sync::chasing {

using motion::core::ipo::TrajectoryParam;
namespace ipo = motion::core::ipo;

namespace {

// A jerk limit of exactly 0 stands for "not given" and is replaced by a large finite value.
double jerkOrDefault(double j) { return j == 0.0 ? 100000.0 : j; }
double targetJerk(double j) { return j < 1e-4 ? 0.0 : j; }

void commonLimits(ipo::IChasingIpo& ipo, const AxisDynamicLimits& dynLim) {
  ipo.setCmdMaxAcceleration(dynLim.acc);
  ipo.setCmdMaxDeceleration(dynLim.dec);
  ipo.setCmdMaxJerkAcc(jerkOrDefault(dynLim.jerkAcc));
  ipo.setCmdMaxJerkDec(jerkOrDefault(dynLim.jerkDec));
}

// A start that lies on the modulo value is the same place as 0: with modulo 360, 360 becomes 0
// while 359.5 stays. Without a modulo the position passes unchanged.
double startPosition(double modulo, double pos) {
  if (std::fabs(modulo) > EPS_MOD && std::fabs(pos - std::fabs(modulo)) <= EPS_MOD) return 0.0;
  return pos;
}

void startChase(ipo::IChasingIpo& ipo, double cycleTime, double modulo, const TrajectoryParam& start) {
  ipo.setStartVelocity(0.0);
  ipo.setStartAcceleration(0.0);
  ipo.init(cycleTime, startPosition(modulo, start.pos), start.vel, start.acc);
}
}  // namespace


ChasingIpoPtr createChasingIpo(std::int32_t kind, const char* name) {
  const auto* factory = static_cast<const ipo::IpoFactoryT*>(Frame::getInstance().getIpoFactory());
  ipo::IIpo* raw = factory != nullptr && factory->m_getIpo != nullptr ? factory->m_getIpo(kind) : nullptr;
  // The factory returns the general interface, so the cast checks that the object can really
  // chase. One that can't is deleted below and counts as a failed creation.
  auto* chasing = dynamic_cast<ipo::IChasingIpo*>(raw);
  if (chasing == nullptr) {
    delete raw;
    SYNC_TRACE_ERR("Failed to create IpoTypeID::%s from the Ipo factory%s", name,
                   factory == nullptr ? " (no Ipo factory)" : "");
  }
  return ChasingIpoPtr(chasing);
}

namespace {
const std::vector<std::string>& logOf(const ChasingIpoPtr& ipo) {
  // Gives the function something to return a reference to when there is no interpolator.
  static const std::vector<std::string> none;
  return ipo != nullptr ? ipo->getLog() : none;
}
}  // namespace

static LinearizePtr createLinearizer() {
  LinearizePtr p(Frame::getInstance().createLinearizeInstance());
  if (p == nullptr) SYNC_TRACE_ERR("%s", "createLinearizeInstance failed");
  return p;
}

// ---- velocity ----

VelDynamicSynchronizer::VelDynamicSynchronizer()
    : m_ipo(createChasingIpo(ipo::IPO_KIND_CHASING_VEL_1STEP, "IPO_TYPE_ID_CHASING_VEL")) {}

void VelDynamicSynchronizer::setInitialStateToChase(double modulo, double cycleTime, const TrajectoryParam& start,
                                                    const AxisDynamicLimits& dynLim, const motion::core::cfg::AxsLimT&,
                                                    double, double) {
  m_modulo = std::fabs(modulo);
  m_isModulo = m_modulo > EPS_MOD;
  m_cycleTime = cycleTime;
  m_cycleCount = 0;
  // Execute counts this down on cycles that report the end or synchronism, and reports success
  // when it finds 0. With 3 that is the fourth such cycle; other cycles in between don't reset the
  // count.
  m_syncCountdown = 3;
  if (m_ipo == nullptr) return;
  m_ipo->setSlaveVelLimRelative(dynLim.velNeg, dynLim.velPos);
  commonLimits(*m_ipo, dynLim);
  m_ipo->setActCmdVelocity(dynLim.velPos);
  startChase(*m_ipo, cycleTime, modulo, start);
}

ChasingResult VelDynamicSynchronizer::execute(double& pos, double& vel, double& acc, double& jerk) {
  if (m_ipo == nullptr) return CHASING_E_IPO;
  m_ipo->setMasterValues(pos, vel, acc, targetJerk(jerk));
  ++m_cycleCount;
  // The time is the cycle count times the cycle time, not a running sum, so rounding errors don't
  // add up. The count is raised first, so the first call asks for the state after one full cycle.
  const motion::core::MotionResult r =
      m_ipo->execute(static_cast<double>(m_cycleCount) * m_cycleTime, &pos, &vel, &acc, &jerk);
  if (motion::core::isMotionFailure(r)) return CHASING_E_IPO;
  if (m_isModulo) pos = wrapModulo(pos, m_modulo);
  if (r == ipo::IPO_END_REACHED || r == ipo::IPO_SYNCD) {
    if (m_syncCountdown == 0) return CHASING_SYNCHRONIZED;
    --m_syncCountdown;
  }
  return CHASING_RUNNING;
}

const std::vector<std::string>& VelDynamicSynchronizer::getLog() const { return logOf(m_ipo); }

// ---- position, modulo ----

PosDynamicSynchronizerModulo::PosDynamicSynchronizerModulo()
    : m_linearizer(createLinearizer()),
      m_ipo(createChasingIpo(ipo::IPO_KIND_CHASING_POS_2STEP, "IPO_TYPE_ID_CHASING_VEL_POS")) {}

void PosDynamicSynchronizerModulo::setInitialStateToChase(double modulo, double cycleTime,
                                                          const TrajectoryParam& start,
                                                          const AxisDynamicLimits& dynLim,
                                                          const motion::core::cfg::AxsLimT& axisLim, double slavePrev,
                                                          double targetPrev) {
  m_modulo = std::fabs(modulo);
  m_isModulo = m_modulo > EPS_MOD;
  m_cycleTime = cycleTime;
  m_cycleCount = 0;
  m_syncCountdown = 2;
  m_directionApplied = false;
  m_lastSlavePos = slavePrev;
  // The linearizer is seeded with the target of the cycle before the chase, at turn 0.
  if (m_linearizer != nullptr && m_isModulo) m_linearizer->init(m_modulo, cycleTime, targetPrev, 0);
  if (m_ipo == nullptr) return;
  m_ipo->setSlaveVelLimAbsolute(axisLim.velNeg, axisLim.velPos);
  m_ipo->setSlaveVelLimRelative(dynLim.velNeg, dynLim.velPos);
  commonLimits(*m_ipo, dynLim);
  startChase(*m_ipo, cycleTime, modulo, start);
}

ChasingResult PosDynamicSynchronizerModulo::execute(double& pos, double& vel, double& acc, double& jerk) {
  if (m_ipo == nullptr) return CHASING_E_IPO;
  if (m_isModulo) {
    // The linearizer gets the target wrapped into one modulo range and gives back a position that
    // counts on over the turns.
    const double w = wrapModulo(pos, m_modulo);
    if (m_linearizer == nullptr || !m_linearizer->toLin(w, m_linTarget)) return CHASING_E_LINEARIZE;
  } else {
    m_linTarget = pos;
  }
  m_ipo->setMasterValues(m_linTarget, vel, acc, targetJerk(jerk));
  ++m_cycleCount;
  double out = 0.0;
  const motion::core::MotionResult r =
      m_ipo->execute(static_cast<double>(m_cycleCount) * m_cycleTime, &out, &vel, &acc, &jerk);
  if (motion::core::isMotionFailure(r)) {
    SYNC_TRACE_ERR("Chasing Interpolator failed with return value: 0x%X", r);
    return CHASING_E_IPO;
  }
  // Falling back from position to velocity chasing opens the choice of direction again. This has
  // to stand before the next line, because m_chasingPos must still hold the result of the previous
  // cycle.
  if (m_chasingPos && r == ipo::IPO_CHASING_VEL) m_directionApplied = false;
  m_chasingPos = r == ipo::IPO_CHASING_POS;
  // Kept unwrapped, because the direction logic compares it with the linear target.
  m_lastSlavePos = out;
  if (m_isModulo) {
    pos = wrapModulo(out, m_modulo);
    // Runs after this cycle's output is fixed, so a shifted target takes effect through the
    // linearizer in the next cycle.
    optimizeTurnsAndApplyDynSyncDirection();
  } else {
    pos = out;
  }
  if (r == ipo::IPO_END_REACHED || r == ipo::IPO_SYNCD) {
    if (m_syncCountdown == 0) return CHASING_SYNCHRONIZED;
    --m_syncCountdown;
  }
  return CHASING_RUNNING;
}

const std::vector<std::string>& PosDynamicSynchronizerModulo::getLog() const { return logOf(m_ipo); }

// Acts while the position is being chased on a modulo axis. It first brings the target to within
// one modulo of the slave, then lets the sync window overrule the commanded direction, and last
// applies the direction.
void PosDynamicSynchronizerModulo::optimizeTurnsAndApplyDynSyncDirection() {
  if (!m_chasingPos || !(m_modulo > EPS_MOD)) return;
  const double d = m_linTarget - m_lastSlavePos;
  if (std::fabs(d) > m_modulo) {
    m_directionApplied = false;
    // Takes off the whole turns between target and slave. With modulo 360, target 1000 and slave
    // 100 the distance is 900, so two turns go and the target becomes 280.
    m_linTarget -= m_modulo * std::trunc(d / m_modulo);
  }
  const double w = m_syncWindow + 1e-10;
  const double e = std::fabs(m_linTarget - m_lastSlavePos);
  // The second test catches closeness across the modulo border: a distance of 359 with modulo 360
  // is really 1. The choice is stored, so it stays in force until setDirection is called again.
  if (w >= e || w >= std::fabs(m_modulo - e)) m_direction = cmd::SHORTEST_WAY;
  applyDynSyncDirection();
}

void PosDynamicSynchronizerModulo::applyDynSyncDirection() {
  // The target is shifted once per position chase; doing it each cycle could move it by another
  // turn while the slave is still on its way.
  if (m_directionApplied) return;
  double L = m_linTarget;
  const double S = m_lastSlavePos;
  const double M = m_modulo;
  switch (m_direction) {
    case cmd::POSITIVE:
      // With the slave at 350, the target at 10 and modulo 360, the target becomes 370 and the
      // slave runs forward by 20. One turn is enough, as the caller has already limited the
      // distance to one modulo.
      if (S - L > 1e-6) L += M;
      break;
    case cmd::NEGATIVE:
      if (L - S > 1e-6) L -= M;
      break;
    case cmd::SHORTEST_WAY:
    case cmd::DIRECT:
      if (L - S > 1e-6) {
        // The target moves back a turn if that way is not longer. Slave 10 and target 350 give
        // -10, a way of 20 instead of 340; at exactly half a modulo the shifted target wins.
        if (S - (L - M) <= L - S) L -= M;
      } else if (S - L > 1e-6) {
        if ((L + M) - S <= S - L) L += M;
      }
      break;
    default: break;
  }
  m_linTarget = L;
  // Hands the shift to the linearizer as position within the turn and number of turns: 370 with
  // modulo 360 is 10 and 1. M isn't zero here, because the caller returns early without a modulo.
  if (m_linearizer != nullptr) m_linearizer->reset(std::fmod(L, M), static_cast<std::int64_t>(std::trunc(L / M)));
  if (m_ipo != nullptr) m_ipo->resetMasterLastWay();
  m_directionApplied = true;
}

// ---- one step ----

OneStepSynchronizer::OneStepSynchronizer()
    : m_ipo(createChasingIpo(ipo::IPO_KIND_CHASING_ONE_STEP, "IPO_TYPE_ID_CHASING_ONE_STEP")),
      m_linearizer(createLinearizer()) {}

void OneStepSynchronizer::setInitialStateToChase(double modulo, double cycleTime, const TrajectoryParam& start,
                                                 const AxisDynamicLimits& dynLim,
                                                 const motion::core::cfg::AxsLimT& axisLim, double slavePrev,
                                                 double targetPrev) {
  m_modulo = std::fabs(modulo);
  m_isModulo = m_modulo > EPS_MOD;
  if (m_linearizer != nullptr && m_isModulo) m_linearizer->init(m_modulo, cycleTime, targetPrev, 0);
  m_cycleCount = 0;
  m_turnCorrection = 0;
  m_cycleTime = cycleTime;
  m_lastSlavePos = slavePrev;
  m_lastSlaveVel = start.vel;
  m_prevSlaveVel = start.vel;
  // The interpolator takes a single velocity limit for both directions, so the smaller one counts.
  m_axisVelLim = std::min(axisLim.velPos, axisLim.velNeg);
  m_dynVelLim = std::min(dynLim.velNeg, dynLim.velPos);
  if (m_ipo == nullptr) return;
  m_ipo->setCmdMaxVelocity(getEffectiveDynSyncVelLim(start.vel));
  commonLimits(*m_ipo, dynLim);
  m_ipo->setActCmdVelocity(dynLim.velPos);
  startChase(*m_ipo, cycleTime, modulo, start);
}

// The dynamic limit is an allowance on top of the given speed, capped by the axis. With axis limit
// 100 and allowance 20, speed 30 gives 50 and speed 90 gives 100. An allowance below 1e-10 counts
// as not set.
double OneStepSynchronizer::getEffectiveDynSyncVelLim(double v) const {
  if (m_dynVelLim >= 1e-10) return std::min(m_axisVelLim, std::fabs(v) + m_dynVelLim);
  return m_axisVelLim;
}

ChasingResult OneStepSynchronizer::execute(double& pos, double& vel, double& acc, double& jerk) {
  if (m_ipo == nullptr) return CHASING_E_IPO;
  // Saved now, because the interpolator writes the slave's velocity into the same variable.
  m_masterVel = vel;
  if (std::fabs(m_masterVel - m_prevSlaveVel) > 1e-6) m_ipo->setCmdMaxVelocity(getEffectiveDynSyncVelLim(m_masterVel));
  if (!preAdjustForModulo(pos)) return CHASING_E_LINEARIZE;
  m_linTarget = pos;
  m_ipo->setMasterValues(pos, vel, acc, targetJerk(jerk));
  m_masterAcc = acc;
  ++m_cycleCount;
  const motion::core::MotionResult r =
      m_ipo->execute(static_cast<double>(m_cycleCount) * m_cycleTime, &pos, &vel, &acc, &jerk);
  m_slaveAcc = acc;
  if (motion::core::isMotionFailure(r)) return CHASING_E_IPO;
  m_lastSlavePos = pos;
  // Uses the check result of the previous cycle, so it has to stand before m_dirCheckNeeded is
  // renewed below.
  if (r == ipo::IPO_CHASING_VEL && m_dirCheckNeeded) m_dirDetermined = false;
  m_lastSlaveVel = vel;
  m_slaveVel = vel;
  // The check compares this cycle with the last one, so the previous master and slave velocities
  // may be updated only after it.
  m_dirCheckNeeded = isDirDeterminationNeeded(r);
  m_prevMasterVel = m_masterVel;
  m_prevSlaveVel = vel;
  postAdjustForModulo(pos);
  return r == ipo::IPO_SYNCD ? CHASING_SYNCHRONIZED : CHASING_RUNNING;
}

// Replaces the wrapped target by its linear position. While the direction is open, a first
// conversion supplies the position for the turn calculation, and the one at the end reads it again
// with the corrected turns.
bool OneStepSynchronizer::preAdjustForModulo(double& pos) {
  if (!m_isModulo) return true;
  if (m_linearizer == nullptr) return false;
  const double w = wrapModulo(pos, m_modulo);
  if (!m_linearizer->toLin(w, pos)) return false;
  if (!m_dirDetermined) {
    const double A = m_ipo->getCmdMaxAcceleration();
    const auto [direction, turns] = calculateDirectionCorrection(m_lastSlavePos, m_lastSlaveVel, pos, m_masterVel, A,
                                                                 m_direction, m_modulo, m_syncWindow);
    // The turns are the whole modulos to take off the target, hence the minus sign.
    m_linearizer->modifyTurns(-turns);
    m_direction = direction;
    m_turnCorrection = turns;
  }
  return m_linearizer->toLin(w, pos);
}

void OneStepSynchronizer::postAdjustForModulo(double& pos) {
  if (!m_isModulo) return;
  const double x = pos;
  // Must run on the unwrapped slave position; after wrapping, the lost turns could no longer be
  // seen.
  const std::int64_t n = detectMultiTurns(m_linTarget, x, m_modulo, m_turnCorrection);
  if (m_linearizer != nullptr) m_linearizer->modifyTurns(-n);
  pos = wrapModulo(x, m_modulo);
}

// Time is the speed difference over the acceleration, distance the mean speed times that time.
// From 0 with speeds 10 and 30 and acceleration 10 this gives 2 and 40. A must not be zero.
std::pair<double, double> OneStepSynchronizer::jogOrder2(double S, double vS, double vM, double A) {
  const double t = std::fabs(vM - vS) / A;
  return {S + t * (vM + vS) / 2.0, t};
}

std::pair<cmd::DynSyncDirection, std::int64_t> OneStepSynchronizer::calculateDirectionCorrection(
    double S, double vS, double P, double vM, double A, cmd::DynSyncDirection dir, double M, double W) {
  if (M < 0.0 || W < 0.0 || !(M > 0.0)) return {dir, 0};
  // A zero acceleration would divide by zero; the job refuses such limits
  // before any chase, this keeps the cycle safe all the same.
  if (!(A > 0.0)) return {dir, 0};
  const auto [s, t] = jogOrder2(S, vS, vM, A);
  // The gap that will be left between target and slave once their speeds match, not the gap of
  // this moment.
  const double D = P + vM * t - s;
  double r = std::fmod(D, M);
  if (r < 0.0) r += M;
  const double dist = std::fabs(P - S);
  const auto shortest = [&]() -> std::int64_t {
    // Rounds to the turn that leaves the smaller gap. With modulo 360 a gap of 400 gives 1 turn
    // and leaves 40; a gap of 700 gives 2 and leaves -20.
    return static_cast<std::int64_t>(M * 0.5 > r ? std::floor(D / M) : std::ceil(D / M));
  };
  // Set after the guards above, so a call that gives up there leaves the direction open and the
  // next cycle tries again.
  m_dirDetermined = true;
  const bool inWindow = std::fabs(W - dist) <= 1e-10 || dist < W || std::fabs(W - std::fabs(M - dist)) <= 1e-10 ||
                        std::fabs(M - dist) < W;
  if (inWindow) return {cmd::SHORTEST_WAY, shortest()};
  switch (dir) {
    // Rounding down leaves a gap of 0 or more, rounding up one of 0 or less. For a gap of 400 and
    // modulo 360 positive leaves 40, negative -320.
    case cmd::POSITIVE: return {dir, static_cast<std::int64_t>(std::floor(D / M))};
    case cmd::NEGATIVE: return {dir, static_cast<std::int64_t>(std::ceil(D / M))};
    case cmd::SHORTEST_WAY:
    case cmd::DIRECT: return {dir, shortest()};
    default: return {dir, 0};
  }
}

// Counts whole turns between a and b beyond those already corrected, with the sign of a - b. For
// 1000 and 100 with modulo 360 there are 2; with a correction of 1 the result is 1, with 2 it is
// 0.
std::int64_t OneStepSynchronizer::detectMultiTurns(double a, double b, double M, std::int64_t d) {
  if (std::fabs(a - b) <= M) return 0;
  const auto e = static_cast<std::int64_t>(std::trunc((a - b) / M));
  const std::int64_t ae = e < 0 ? -e : e;
  const std::int64_t ad = d < 0 ? -d : d;
  if (ae - ad <= 0) return 0;
  return e < 0 ? -(ae - ad) : (ae - ad);
}

bool OneStepSynchronizer::isDirDeterminationNeeded(std::uint32_t r) {
  if (m_firstDirCheck && m_cycleCount == 1) {
    m_firstDirCheck = false;
    return true;
  }
  if (r == ipo::IPO_SYNCD) return false;
  constexpr double tol = 1e-9;
  // Sorting the bounds makes the test work for rising and falling speeds alike.
  const auto between = [](double x, double a, double b) {
    const double lo = std::min(a, b) - tol, hi = std::max(a, b) + tol;
    return x >= lo && x <= hi;
  };
  // Three cases follow, all asking whether both speeds met in this cycle. With a steady slave, the
  // master's change must span the slave's speed; if both accelerate, the speeds must be equal; if
  // just the slave does, its change must span the master's speed, as 9 to 11 spans 10.
  if (std::fabs(m_slaveAcc) < 1e-7) return between(m_slaveVel, m_prevMasterVel, m_masterVel);
  if (std::fabs(m_masterAcc) >= 1e-7) return std::fabs(m_slaveVel - m_masterVel) <= tol;
  return between(m_masterVel, m_prevSlaveVel, m_slaveVel);
}

}  // namespace motion::sync::chasing
