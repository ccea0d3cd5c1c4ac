/*
 * Moves an axis at a commanded velocity with no end position, publishing position, velocity,
 * acceleration and jerk in each cycle. preexecute() copies target and limits and seeds the motion
 * from the axis's present set values, then recalculate() plans from there. execute() plans again
 * when an override, the drive's safety mode or a modulo wrap calls for it, and then evaluates the
 * plan at the advanced time. Each plan counts time and distance from zero, so recalculate() first
 * moves the progress made so far into m_timeOffset and m_distOffset. A successful execute() uses
 * up the whole cycle and reports no end of its own.
 */
#include "motion/core/ipo/job_obj_ipo_axs_vel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "axs_job_common.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/job/shared_limits.h"

namespace motion::core::ipo {

namespace {
constexpr const char* PUBLISHER = "JobObjIpoAxsVel::execute()";
constexpr const char* READER = "JobObjIpoAxsVel::prepare()";
constexpr const char* READER_OBJ = "JobObjIpoAxsVel::registerInputs()";
constexpr double REPLAN_EPS = 1e-10;
// m_cyclesSincePlan has to exceed this value, so 13 executed cycles must lie behind the last plan
// before a wrap leads to a new one.
constexpr std::uint32_t MODULO_REBASE_CYCLES = 12;
using job::SectionNameList;
}  // namespace

JobObjIpoAxsVel::JobObjIpoAxsVel() : m_ipo(getIpo(IPO_KIND_AJ)) {}
JobObjIpoAxsVel::~JobObjIpoAxsVel() = default;

// An object without an interpolator is deleted here and reported as null, since m_ipo is
// dereferenced unchecked everywhere else.
JobObjIpoAxsVel* JobObjIpoAxsVel::createNew() const {
  auto* made = new (std::nothrow) JobObjIpoAxsVel();
  if (made != nullptr && !made->m_ipo) {
    delete made;
    return nullptr;
  }
  return made;
}

MotionResult JobObjIpoAxsVel::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) {
    return job::JOB_E_NULL;
  }
  switch (type) {
    case job::JOBLIST_PRE_EXECUTION:
      return list->addJob([this]() { return preexecute(); }, "JobObjIpoAxsVel::preexecute()",
                          SectionNameList::g_preExec.id);
    case job::JOBLIST_EXECUTION:
      return list->addJob([this]() { return execute(); }, "JobObjIpoAxsVel::execute()",
                          SectionNameList::g_execDynamics.id);
    case job::JOBLIST_PREPARATION:
      return job::JOB_E_NO_JOBS_FOR_LIST;
    default:
      return job::JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjIpoAxsVel::registerOutputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  const auto& s = SectionNameList::g_execDynamics;
  return detail::firstFailure({job::publishJobData(*handler, s, PUBLISHER, m_ipoPos),
                               job::publishJobData(*handler, s, PUBLISHER, m_ipoVel),
                               job::publishJobData(*handler, s, PUBLISHER, m_ipoAcc),
                               job::publishJobData(*handler, s, PUBLISHER, m_ipoJrk),
                               job::publishJobData(*handler, s, PUBLISHER, m_ipoTime)});
}

MotionResult JobObjIpoAxsVel::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  using job::SECTION_MATCH_EARLIER;
  using job::SECTION_MATCH_EXACT;
  const MotionResult r = detail::firstFailure(
      {job::readJobData(*handler, SectionNameList::g_execDynamics, SECTION_MATCH_EARLIER, READER, m_target),
       job::readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_limits),
       job::readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmd),
       job::readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER_OBJ, m_axsData),
       job::readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER_OBJ, m_axsCfg),
       job::readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_obj)});
  data::IAxsData* axs = m_axsData != nullptr ? m_axsData->get() : nullptr;
  m_velOverride = axs != nullptr ? &axs->getVelOverrideData() : nullptr;
  // Both override pointers lead into the axis data bound above, so they are valid only as long as
  // that object lives.
  m_accOverride = axs != nullptr ? &axs->getAccOverrideData() : nullptr;
  return r;
}

std::string JobObjIpoAxsVel::getJobString() const {
  // Called from the state nodes' thread while the cycle may take over new limits.
  const cmd::DynamicLimitsT lim = m_limits != nullptr ? job::loadShared(*m_limits) : cmd::DynamicLimitsT{};
  // Wide enough for any double in "%f".
  char text[1800];
  // The longest "%f" output of a double has 317 characters, so five of them and 58 characters of
  // fixed text need 1643 plus the terminator.
  std::snprintf(text, sizeof text, "ipoVelocity(velLim=%f,accLim=%f,decLim=%f,jrkAccLim=%f,jrkDecLim=%f)", lim.vel,
                lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec);
  return text;
}

// Works on the m_targetVel copied at the start, while override and drive mode are read afresh, so
// changes of these two act during the motion. NaN marks an unusable factor, and both callers test
// for it before comparing or planning. Hold mode gives 0, which execute() sees as a change and
// plans a stop.
double JobObjIpoAxsVel::getActCommandVelocity() const {
  const double o = m_velOverride != nullptr ? m_velOverride->getActiveOverrideValue() : 1.0;
  if (!std::isfinite(o) || !std::isfinite(m_targetVel)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const double v = o * m_targetVel;
  switch (m_axsData->get()->getDriveSLSOperationMode()) {
    case data::SOM_SAFE_LIMITED_SPEED:
      return std::min(v, m_axsCfg->get()->getLimVelForDriveSLS());
    case data::SOM_SAFE_HOLD:
      return 0.0;
    default:
      return v;
  }
}

// The override scales the acceleration only; m_lim.dec goes to the interpolator as commanded.
double JobObjIpoAxsVel::getActCommandAcceleration() const {
  const double o = m_accOverride != nullptr ? m_accOverride->getActiveOverrideValue() : 1.0;
  if (!std::isfinite(o) || !std::isfinite(m_lim.acc)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return o * m_lim.acc;
}

bool JobObjIpoAxsVel::checkForRecalculateBecauseOfModulo() const {
  return m_wrapped && m_cyclesSincePlan > MODULO_REBASE_CYCLES;
}

MotionResult JobObjIpoAxsVel::copyDataToIpo() {
  if (m_target == nullptr || m_limits == nullptr || m_axsData == nullptr || m_axsData->get() == nullptr ||
      m_axsCfg == nullptr || m_axsCfg->get() == nullptr || detail::cycleOf(m_obj) == nullptr) {
    return job::JOB_E_NULL;
  }
  m_targetVel = m_target->get();
  m_lim = m_limits->get();
  // Values from outside are compared below only when finite.
  for (double v : {m_targetVel, m_lim.vel, m_lim.acc, m_lim.dec, m_lim.jerkAcc, m_lim.jerkDec}) {
    if (!std::isfinite(v)) {
      return job::JOB_E_STEP_FAILED;
    }
  }
  m_direction = m_targetVel < 0.0 ? -1.0 : 1.0;
  // Both getters read m_targetVel and m_lim, so these have to be assigned and tested first.
  m_lastVel = getActCommandVelocity();
  m_lastAcc = getActCommandAcceleration();
  if (!std::isfinite(m_lastVel) || !std::isfinite(m_lastAcc)) {
    return job::JOB_E_STEP_FAILED;
  }
  m_ipo->setCmdMaxVelocity(m_lim.vel);
  m_ipo->setCmdMaxAcceleration(m_lastAcc);
  m_ipo->setCmdMaxDeceleration(m_lim.dec);
  m_ipo->setCmdMaxJerkAcc(m_lim.jerkAcc);
  m_ipo->setCmdMaxJerkDec(m_lim.jerkDec);
  m_ipo->setActCmdVelocity(m_lastVel);
  // The end velocity equals the commanded one, so the plan ends in steady travel and not at rest.
  m_ipo->setEndVelocity(m_lastVel);
  m_ipo->setEndAcceleration(0.0);
  data::IAxsData* axs = m_axsData->get();
  // Seeds the published values with the axis's present state, because recalculate() takes its
  // start position, velocity and acceleration from them.
  m_ipoPos.set(axs->getIpoPos());
  m_ipoVel.set(axs->getIpoVel());
  m_ipoAcc.set(axs->getIpoAcc());
  const cfg::IAxsCfg* cfg = m_axsCfg->get();
  m_modulo = cfg->getAxisModulo();
  m_moduloValue = cfg->getAxisModuloValue();
  m_time = 0.0;
  m_timeOffset = 0.0;
  m_distOffset = 0.0;
  return 0;
}

// Starts a new plan at the last published state. Expects the new velocity and acceleration to be
// set in m_ipo already. Old progress has to be added to the offsets before m_time and m_relPos are
// cleared, or the part already travelled would drop out of the progress data.
MotionResult JobObjIpoAxsVel::recalculate() {
  m_distOffset += m_relPos * m_direction;
  m_timeOffset += m_time;
  m_time = 0.0;
  m_relPos = 0.0;
  m_cyclesSincePlan = 0;
  m_wrapped = false;
  m_ipo->setStartVelocity(m_ipoVel.get());
  m_ipo->setStartAcceleration(m_ipoAcc.get());
  // Brings the start back into the modulo range: with a modulo value of 360, a position of 365
  // becomes 5.
  m_startPos = m_modulo ? modulo::Modulo::calcModulo(m_ipoPos.get(), m_moduloValue) : m_ipoPos.get();
  return isMotionFailure(m_ipo->prepare()) ? job::JOB_E_STEP_FAILED : 0u;
}

job::JobResult JobObjIpoAxsVel::preexecute() {
  const MotionResult r = copyDataToIpo();
  return r != 0 ? r : recalculate();
}

job::JobResult JobObjIpoAxsVel::execute() {
  IObj* cycle = detail::cycleOf(m_obj);
  if (cycle == nullptr || m_axsData == nullptr || m_axsCfg == nullptr) {
    return job::JOB_E_NULL;
  }
  const double v = getActCommandVelocity();
  const double a = getActCommandAcceleration();
  if (!std::isfinite(v) || !std::isfinite(a)) {
    return job::JOB_E_STEP_FAILED;
  }
  // Must come before m_time advances, since a new plan starts from the end of the last cycle and
  // sets m_time to zero. With a target of 200, an override going from 1.0 to 0.5 changes v from
  // 200 to 100 and triggers it.
  if (std::fabs(m_lastVel - v) > REPLAN_EPS || std::fabs(m_lastAcc - a) > REPLAN_EPS ||
      checkForRecalculateBecauseOfModulo()) {
    m_ipo->setActCmdVelocity(v);
    m_ipo->setCmdMaxAcceleration(a);
    m_ipo->setEndVelocity(v);
    const MotionResult r = recalculate();
    if (r != 0) {
      return r;
    }
    // Stored only after a successful plan, so a change that failed still differs in the next call
    // and is tried again.
    m_lastVel = v;
    m_lastAcc = a;
  }
  m_time += cycle->getRemainingCycleTime();
  m_ipoTime.set(m_time);
  double p = 0.0;
  double vel = 0.0;
  double acc = 0.0;
  double jrk = 0.0;
  if (isMotionFailure(m_ipo->execute(m_time, &p, &vel, &acc, &jrk))) {
    return job::JOB_E_STEP_FAILED;
  }
  m_relPos = p;
  const double position = m_startPos + p;
  if (m_modulo) {
    // Only notes the wrap. The position is published unwrapped, for example as 365 with a modulo
    // value of 360, until the next plan moves m_startPos back into range.
    m_wrapped = std::fabs(modulo::Modulo::calcModulo(position, m_moduloValue) - position) > 1e-6;
  }
  m_ipoPos.set(position);
  m_ipoVel.set(vel);
  m_ipoAcc.set(acc);
  m_ipoJrk.set(jrk);
  if (!detail::isRecursiveCall(m_cmd)) {
    const double total = m_ipo->getTotalTime();
    data::IpoAxsAdditionalDataT add;
    // The target here is the moment the commanded velocity is reached. After that both fields keep
    // the defaults of the struct.
    if (total - m_time > 0.0) {
      add.timeToTarget = total - m_time;
      add.distToTarget = std::fabs(m_ipo->getTotalWaySigned() - p);
    }
    add.timeFromStart = m_timeOffset + m_time;
    // The sign turns travel in the commanded direction into a positive distance: p = -3 with
    // direction -1 counts as 3.
    add.distFromStart = p * m_direction + m_distOffset;
    data::IAxsData* axs = m_axsData->get();
    axs->setIpoAdditionalData(add);
    axs->setIpoDistToTarget(add.distToTarget);
  }
  ++m_cyclesSincePlan;
  cycle->setRemainingCycleTime(0.0);
  return job::JOB_OK;
}

}  // namespace motion::core::ipo
