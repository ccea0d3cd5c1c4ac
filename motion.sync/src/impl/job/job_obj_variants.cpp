/*
 * Fills in the hooks of the position and velocity jobs: predicting the next value, building and
 * reading histories, starting a synchronizer and shaping the set-point. Positions run through
 * PosHistory and one of three synchronizers, and the distance left over by a relative command is
 * kept in m_offset. Velocities run through VelHistoryHelper and a synchronizer, and an
 * interpolator turns the result into a position before the base takes it. Both variants start from
 * the axis' last interpolated data, so m_axsData and the configuration must be set before the
 * cycle.
 */
#include <cmath>

#include "job/job_obj_generic.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/ipo/i_ipo.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion/sync/sync_axs_cfg.h"

namespace motion::sync {

using motion::core::MotionResult;
using namespace jobresult;

namespace {
constexpr const char* SRC = "impl/job/job_obj_generic";

motion::core::ipo::TrajectoryParam ipoValues(const motion::core::data::IAxsData& d) {
  const auto v = d.getIpoData();
  return {v.pos, v.vel, v.acc, v.jrk};
}

// Both relative modes are handled alike: they chase velocity only, refuse one-step synchronisation
// and collect an offset.
bool isRelative(cmd::SyncMode m) { return m == cmd::SYNC_RELATIVE || m == cmd::SYNC_RELATIVE_KEEP_STATE; }
}  // namespace

// ---- position ----

JobObjGenericPosition::JobObjGenericPosition() {
  // Gives m_synchronizer a valid target before init() has run, so checkDynamicObjects() can
  // already be asked.
  m_synchronizer = &m_posSynchronizer;
  m_targetSlaveHistory = &m_targetHist;
  m_slaveHistory = &m_slaveHist;
}

// ID is a compile-time constant, so this static does not depend on the order in which other
// statics are set up.
const JobObjGeneric::StaticInfo JobObjGenericPosition::m_staticInfo(ID);

const JobObjGeneric::StaticInfo& JobObjGenericPosition::getStaticInfo() const { return m_staticInfo; }

// Extrapolates with constant acceleration and ignores jerk. With pos 10, vel 100, acc 1000 and T
// 0.002 the result is 10 + 0.2 + 0.002 = 10.202. The value is not wrapped to the modulo range
// here.
double JobObjGenericPosition::evalPipeGetNextValue() const {
  const auto v = m_axsData->getIpoData();
  const double T = cycleTime();
  return v.pos + v.vel * T + 0.5 * v.acc * T * T;
}

void JobObjGenericPosition::targetSlaveHistoryInit() {
  if (m_keepHistory) return;
  m_targetHist.reset();
  // The modulo value is set after the reset; on a linear axis the history stays as the reset
  // leaves it.
  if (m_isModulo) m_targetHist.init(m_moduloValue, cycleTime(), 0);
}

void JobObjGenericPosition::slaveHistoryInit() {
  if (m_keepHistory) return;
  m_slaveHist.reset();
  if (m_isModulo) m_slaveHist.init(m_moduloValue, cycleTime(), 0);
}

void JobObjGenericPosition::targetSlaveHistoryGetDynamics(double& pos, double& vel, double& acc, double& jerk) {
  m_targetHist.getDynamics(pos, vel, acc, jerk, cycleTime(), false);
}

// The unnamed argument is the velocity, which is not needed because the history forms it from
// positions.
void JobObjGenericPosition::probeNewParamForDynamics(double value, double, double& pos, double& vel, double& acc,
                                                     double& jerk) const {
  m_slaveHist.probeDynamics(value, pos, vel, acc, jerk, cycleTime(), false);
}

void JobObjGenericPosition::slaveHistoryGetDynamics(double& pos, double& vel, double& acc, double& jerk,
                                                    std::optional<double>& at) {
  m_slaveHist.getDynamics(pos, vel, acc, jerk, cycleTime(), true);
  at = m_slaveHist.read(-1);
}

MotionResult JobObjGenericPosition::generateOldSlaveHistory() {
  if (m_keepHistory) return OK;
  const auto v = m_axsData->getIpoData();
  double p1 = 0, p2 = 0, p3 = 0;
  // Calculates the positions one, two and three cycles back. With four positions a third
  // difference, and so a jerk, can be formed.
  PosHistory::getPositions(v.pos, v.vel, v.acc, v.jrk, p1, p2, p3, cycleTime());
  // Oldest first, so that the current position ends up as the newest sample. At a constant
  // velocity of 100 with pos 10 and a cycle of 0.01 the samples are 7, 8, 9, 10.
  const double samples[4] = {p3, p2, p1, v.pos};
  for (double s : samples) m_slaveHist.write(s);
  return OK;
}

bool JobObjGenericPosition::checkDynamicObjects() const {
  // Checks all three synchronizers and not just the selected one, since a later init() may switch
  // to another.
  return m_velSynchronizer.checkDynamicObjects() && m_posSynchronizer.checkDynamicObjects() &&
         m_oneStepSynchronizer.checkDynamicObjects() && m_synchronizer != nullptr &&
         m_synchronizer->checkDynamicObjects();
}

MotionResult JobObjGenericPosition::init() {
  // Without a sync configuration the method counts as not one-step.
  m_oneStep = m_syncAxsCfg != nullptr && m_syncAxsCfg->getDynSynchronisationMethod() == ONE_STEP;
  // An offset collected by an earlier command must not shift the new one.
  m_offset.reset();
  const SyncCmdParameterT& p = m_jobData->get();
  if (isRelative(m_syncMode)) {
    if (m_oneStep) {
      motion::core::dia::IDia* dia = m_obj->getDiagnosis();
      // The diagnosis is optional; the command is refused with E_OWN either way.
      if (dia != nullptr) {
        const char* name = m_cmd != nullptr ? m_cmd->getCmdName() : "";
        dia->setNewDiag(p.mainDiagCode, 0x0C550538u, sourceInfo(), SRC, __func__, __LINE__,
                        "Command %s; One-Step synchronization not supported for sync mode %s", name,
                        cmd::toString(m_syncMode));
        dia->sendDiagnosis(SRC, __func__, __LINE__);
      }
      return E_OWN;
    }
    // Direction and sync window are skipped, as they matter for catching up a position and not for
    // matching a velocity.
    m_synchronizer = &m_velSynchronizer;
    return OK;
  }
  const double w = m_syncAxsCfg != nullptr ? m_syncAxsCfg->getDynSynchronisationSyncWinModulo() : 0.0;
  if (m_oneStep) {
    m_oneStepSynchronizer.setDirection(p.dynSyncDirection);
    m_oneStepSynchronizer.setSyncWindow(w);
    m_synchronizer = &m_oneStepSynchronizer;
  } else {
    m_posSynchronizer.setDirection(p.dynSyncDirection);
    m_posSynchronizer.setSyncWindow(w);
    m_synchronizer = &m_posSynchronizer;
  }
  return OK;
}

void JobObjGenericPosition::ipoInit() {
  const SyncCmdParameterT& p = m_jobData->get();
  // Read again from the job data, so a direction changed since init() takes effect when chasing
  // starts anew.
  m_posSynchronizer.setDirection(p.dynSyncDirection);
  m_oneStepSynchronizer.setDirection(p.dynSyncDirection);
  motion::core::ipo::TrajectoryParam start = ipoValues(*m_axsData);
  // A velocity formed by a difference is the mean over the last cycle, which lags by half a cycle.
  // With acc 1000 and a cycle of 0.002, a mean of 99 becomes 99 + 1 = 100, the velocity at the end
  // of the cycle.
  if (m_axsData->getFlagIpoDerivIsNumerical()) start.vel += 0.5 * start.acc * cycleTime();
  const double modulo = m_isModulo ? m_moduloValue : 0.0;
  m_synchronizer->setInitialStateToChase(modulo, cycleTime(), start, m_syncAxsCfg->getEffectiveDynSyncLim(),
                                         m_axsCfg->getLim(), m_slaveHist.read(-1), m_targetHist.read(-1));
}

chasing::ChasingResult JobObjGenericPosition::ipoExecute(double& pos, double& vel, double& acc, double& jerk) {
  // execute() overwrites pos, so the target position has to be saved for the offset.
  const double before = pos;
  const chasing::ChasingResult r = m_synchronizer->execute(pos, vel, acc, jerk);
  // Holds just for the step into synchronism: once the axis' state is SYNCHRONIZED, nothing more
  // is added. With a target of 50 and a result of 47 the offset grows by 3; an earlier offset of 2
  // then gives 5.
  if (isRelative(m_syncMode) && r == chasing::CHASING_SYNCHRONIZED &&
      m_axsData->getSyncMotionState() != SYNCHRONIZED) {
    m_offset = (before - pos) + m_offset.value_or(0.0);
  }
  return r;
}

// ---- velocity ----

JobObjGenericVelocity::JobObjGenericVelocity() {
  m_synchronizer = &m_velSynchronizer;
  m_targetSlaveHistory = &m_targetHist;
  m_slaveHistory = &m_slaveHist;
  // The cast is unchecked, so the frame must hold a factory of exactly this type.
  const auto* factory = static_cast<const motion::core::ipo::IpoFactoryT*>(Frame::getInstance().getIpoFactory());
  m_ajIpo = factory != nullptr && factory->m_getIpo != nullptr ? factory->m_getIpo(motion::core::ipo::IPO_KIND_AJ)
                                                               : nullptr;
  // The constructor does not fail here; the missing interpolator shows later, when
  // checkDynamicObjects() returns false.
  if (m_ajIpo == nullptr) {
    SYNC_TRACE_ERR("Failed to create IpoTypeID::IPO_TYPE_ID_AJ from the Ipo factory%s",
                   factory == nullptr ? " (no Ipo factory)" : "");
  }
}

JobObjGenericVelocity::~JobObjGenericVelocity() { delete m_ajIpo; }

const JobObjGeneric::StaticInfo JobObjGenericVelocity::m_staticInfo(ID);

const JobObjGeneric::StaticInfo& JobObjGenericVelocity::getStaticInfo() const { return m_staticInfo; }

// With vel 100, acc 1000 and a cycle of 0.002 the next velocity is 102.
double JobObjGenericVelocity::evalPipeGetNextValue() const {
  const auto v = m_axsData->getIpoData();
  return v.vel + v.acc * cycleTime();
}

void JobObjGenericVelocity::targetSlaveHistoryGetDynamics(double&, double& vel, double& acc, double& jerk) {
  m_targetHist.getDynamics(vel, acc, jerk, cycleTime());
}

void JobObjGenericVelocity::probeNewParamForDynamics(double, double velocity, double&, double& vel, double& acc,
                                                     double& jerk) const {
  // The sample is written to a copy, so probing leaves the real history unchanged.
  VelHistoryHelper copy(m_slaveHist);
  copy.write(velocity);
  copy.getDynamics(vel, acc, jerk, cycleTime());
}

void JobObjGenericVelocity::slaveHistoryGetDynamics(double&, double& vel, double& acc, double& jerk,
                                                    std::optional<double>& at) {
  m_slaveHist.getDynamics(vel, acc, jerk, cycleTime());
  // There is no position that belongs to these derivatives, so none may be left over from the
  // caller.
  at.reset();
}

MotionResult JobObjGenericVelocity::generateOldSlaveHistory() {
  const auto v = m_axsData->getIpoData();
  double w1 = 0, w2 = 0;
  VelHistoryHelper::getVelocities(v.vel, v.acc, v.jrk, w1, w2, cycleTime());
  // Oldest first again. With vel 100, acc 1000, no jerk and a cycle of 0.002 the samples are 96,
  // 98, 100; three velocities are enough for a second difference, the jerk.
  m_slaveHist.write(w2);
  m_slaveHist.write(w1);
  m_slaveHist.write(v.vel);
  return OK;
}

bool JobObjGenericVelocity::checkDynamicObjects() const {
  return m_ajIpo != nullptr && m_velSynchronizer.checkDynamicObjects() && m_synchronizer != nullptr &&
         m_synchronizer->checkDynamicObjects();
}

MotionResult JobObjGenericVelocity::init() {
  // One-step synchronisation is refused for every velocity command, whatever its sync mode.
  if (m_syncAxsCfg != nullptr && m_syncAxsCfg->getDynSynchronisationMethod() == ONE_STEP) {
    motion::core::dia::IDia* dia = m_obj->getDiagnosis();
    if (dia != nullptr) {
      const char* name = m_cmd != nullptr ? m_cmd->getCmdName() : "";
      dia->setNewDiag(m_jobData->get().mainDiagCode, 0x0C550539u, sourceInfo(), SRC, __func__, __LINE__,
                      "Command %s; One-Step synchronization not supported for operation mode VELOCITY", name);
      dia->sendDiagnosis(SRC, __func__, __LINE__);
    }
    return E_OWN;
  }
  return OK;
}

void JobObjGenericVelocity::ipoInit() {
  const motion::core::cfg::AxsLimT A = m_axsCfg->getLim();
  // A copy whose velocity limits are replaced by the axis' own: the sync limits still bound the
  // other dynamics of the chase, but not its speed.
  chasing::AxisDynamicLimits L = m_syncAxsCfg->getEffectiveDynSyncLim();
  L.velNeg = A.velNeg;
  L.velPos = A.velPos;
  const double modulo = m_isModulo ? m_moduloValue : 0.0;
  // The two zeros stand where the position variant passes history positions; a velocity chase has
  // none.
  m_synchronizer->setInitialStateToChase(modulo, cycleTime(), ipoValues(*m_axsData), L, A, 0.0, 0.0);
}

// Interpolates from the last set-point's velocity and acceleration to the new ones and adds the
// distance covered to the last position. All setters must come before prepare(), which works on
// their values.
void JobObjGenericVelocity::getIpoPosition(double& pos, double& vel, double& acc, double& jerk) {
  const auto ipo = m_axsData->getIpoData();
  m_ajIpo->setActCmdVelocity(vel);
  m_ajIpo->setEndVelocity(vel);
  m_ajIpo->setStartVelocity(ipo.vel);
  m_ajIpo->setStartAcceleration(ipo.acc);
  m_ajIpo->setEndAcceleration(acc);
  (void)m_ajIpo->prepare();
  double p = 0.0;
  // The velocity transition within the rest of the axis' cycle.
  const auto* share = m_obj;
  const double t = share != nullptr ? share->getRemainingCycleTime() : cycleTime();
  (void)m_ajIpo->execute(t, &p, &vel, &acc, &jerk);
  // p is the distance covered in t, not an absolute position. Going evenly from velocity 100 to
  // 102 in 0.002 gives 0.202, so 10 becomes 10.202.
  pos = p + ipo.pos;
}

void JobObjGenericVelocity::updateAxisIpoData(double pos, double vel, double acc, double jerk,
                                              std::optional<double> at) {
  // Without the interpolator no position can be formed, so the base is not called and no set-point
  // is passed on.
  if (m_ajIpo == nullptr) return;
  const motion::core::cfg::AxsLimT A = m_axsCfg->getLim();
  // The interpolator takes one limit for both directions, so the smaller one applies: 200 and 150
  // give 150.
  m_ajIpo->setCmdMaxVelocity(std::min(A.velPos, A.velNeg));
  m_ajIpo->setCmdMaxAcceleration(A.acc);
  m_ajIpo->setCmdMaxDeceleration(A.dec);
  m_ajIpo->setCmdMaxJerkAcc(A.jerkAcc);
  m_ajIpo->setCmdMaxJerkDec(A.jerkDec);
  // Staying synchronous takes priority here: each limit is raised to what the set-point needs, so
  // that the interpolator does not hold it back. A vel of -180 with velNeg 150 raises the limit to
  // 180.
  if (m_syncAxsCfg != nullptr && m_syncAxsCfg->getSlaveCantFollowErrorReaction() == KEEP_SYNCHRONIZED) {
    m_ajIpo->setCmdMaxVelocity(std::max(std::fabs(vel), vel < 0.0 ? A.velNeg : A.velPos));
    // Equal signs mean the axis is speeding up, so the acceleration limits are raised; otherwise
    // it is braking and the deceleration limits are. A vel of -50 with acc -8 and a limit of 5
    // raises the acceleration limit to 8.
    if (std::signbit(vel) == std::signbit(acc)) {
      m_ajIpo->setCmdMaxAcceleration(std::max(std::fabs(acc), A.acc));
      m_ajIpo->setCmdMaxJerkAcc(std::max(std::fabs(jerk), A.jerkAcc));
    } else {
      m_ajIpo->setCmdMaxDeceleration(std::max(std::fabs(acc), A.dec));
      m_ajIpo->setCmdMaxJerkDec(std::max(std::fabs(jerk), A.jerkDec));
    }
  }
  getIpoPosition(pos, vel, acc, jerk);
  // The qualified call reaches the base version; an unqualified one would call this method again
  // without end.
  JobObjGeneric::updateAxisIpoData(pos, vel, acc, jerk, at);
}

}  // namespace motion::sync
