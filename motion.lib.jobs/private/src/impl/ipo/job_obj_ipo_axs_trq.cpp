/*
 * Ramps an axis from its present torque set value to a target torque and publishes a velocity
 * limit beside it in each execution cycle. The ramp is run by a distance interpolator, with torque
 * in the place of position and torque slope in the place of velocity. registerInputs() binds the
 * shared values, preexecute() copies them and plans the ramp, and execute() moves along it by the
 * time left in the cycle. m_rampActive links the last two: preexecute() sets it and execute()
 * clears it at the target, after which just the velocity limit is refreshed.
 */
#include "motion/core/ipo/job_obj_ipo_axs_trq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "axs_job_common.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/job/shared_limits.h"

namespace motion::core::ipo {

namespace {
constexpr const char* PUBLISHER = "JobObjIpoAxsTrq::execute()";
constexpr const char* READER = "JobObjIpoAxsTrq::prepare()";
constexpr const char* READER_OBJ = "JobObjIpoAxsTrq::registerInputs()";
// A ramp limit at or below this, zero and negative values included, turns the ramp off, and the
// target torque is published in one step.
constexpr double RAMP_MIN = 1e-10;
constexpr double END_EPS = 1e-12;
using job::SectionNameList;
}  // namespace

JobObjIpoAxsTrq::JobObjIpoAxsTrq() : m_ipo(getIpo(IPO_KIND_VA)) {}
JobObjIpoAxsTrq::~JobObjIpoAxsTrq() = default;

// Gives null both when memory for the object runs out and when getIpo() delivered no interpolator,
// because the other methods use m_ipo without a check. Nothing is copied from this object, and the
// caller owns the result.
JobObjIpoAxsTrq* JobObjIpoAxsTrq::createNew() const {
  auto* made = new (std::nothrow) JobObjIpoAxsTrq();
  if (made != nullptr && !made->m_ipo) {
    delete made;
    return nullptr;
  }
  return made;
}

// The list entries capture this, so the object must outlive the list.
MotionResult JobObjIpoAxsTrq::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) {
    return job::JOB_E_NULL;
  }
  switch (type) {
    case job::JOBLIST_PRE_EXECUTION:
      return list->addJob([this]() { return preexecute(); }, "JobObjIpoAxsTrq::preexecute()",
                          SectionNameList::g_preExec.id);
    case job::JOBLIST_EXECUTION:
      return list->addJob([this]() { return execute(); }, "JobObjIpoAxsTrq::execute()",
                          SectionNameList::g_execDynamics.id);
    case job::JOBLIST_PREPARATION:
      return job::JOB_E_NO_JOBS_FOR_LIST;
    default:
      return job::JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjIpoAxsTrq::registerOutputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  const auto& s = SectionNameList::g_execDynamics;
  // A braced list is evaluated from left to right before the call, so a failing entry does not
  // keep the later ones from being published.
  return detail::firstFailure({job::publishJobData(*handler, s, PUBLISHER, m_ipoTrq),
                               job::publishJobData(*handler, s, PUBLISHER, m_velLimit),
                               job::publishJobData(*handler, s, PUBLISHER, m_ipoTime)});
}

MotionResult JobObjIpoAxsTrq::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  using job::SECTION_MATCH_EARLIER;
  using job::SECTION_MATCH_EXACT;
  const MotionResult r = detail::firstFailure(
      {job::readJobData(*handler, SectionNameList::g_execDynamics, SECTION_MATCH_EARLIER, READER, m_target),
       job::readJobData(*handler, SectionNameList::g_execDynamics, SECTION_MATCH_EARLIER, READER, m_ramp),
       job::readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_limits),
       job::readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmd),
       job::readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER_OBJ, m_axsData),
       job::readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER_OBJ, m_axsCfg),
       job::readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_obj)});
  data::IAxsData* axs = m_axsData != nullptr ? m_axsData->get() : nullptr;
  // Found through the m_axsData read above, so it has to come after the reads. A null pointer
  // counts as an override of 1.0 later on.
  m_velOverride = axs != nullptr ? &axs->getVelOverrideData() : nullptr;
  return r;
}

std::string JobObjIpoAxsTrq::getJobString() const {
  // Called from the state nodes' thread while the cycle may take over new limits.
  const cmd::DynamicLimitsT lim = m_limits != nullptr ? job::loadShared(*m_limits) : cmd::DynamicLimitsT{};
  // Wide enough for any double in "%f".
  char text[1800];
  std::snprintf(text, sizeof text, "ipoTorque(velLim=%f,accLim=%f,decLim=%f,jrkAccLim=%f,jrkDecLim=%f)", lim.vel,
                lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec);
  return text;
}

bool JobObjIpoAxsTrq::isRecursiveCall() const { return detail::isRecursiveCall(m_cmd); }

// Dereferences the bound inputs and the axis objects behind them, which copyDataToIpo() has
// checked beforehand. With an override of 0.5, a limit of 100 and a drive limit of 30, the result
// is 50 normally, 30 in limited speed mode and 0 in hold mode.
double JobObjIpoAxsTrq::getMaxVelocity() const {
  const double o = m_velOverride != nullptr ? m_velOverride->getActiveOverrideValue() : 1.0;
  const double v = o * m_limits->get().vel;
  switch (m_axsData->get()->getDriveSLSOperationMode()) {
    case data::SOM_SAFE_LIMITED_SPEED:
      // An unlimited command velocity still gets the drive's safe limit; NaN is not compared.
      return std::isnan(v) ? v : std::min(v, m_axsCfg->get()->getLimVelForDriveSLS());
    case data::SOM_SAFE_HOLD:
      return 0.0;
    default:
      return v;
  }
}

MotionResult JobObjIpoAxsTrq::copyDataToIpo() {
  IObj* cycle = detail::cycleOf(m_obj);
  // m_axsCfg and m_limits are not used in this method but are checked here because
  // getMaxVelocity() needs them in each cycle.
  if (m_target == nullptr || m_ramp == nullptr || m_limits == nullptr || m_axsData == nullptr ||
      m_axsData->get() == nullptr || m_axsCfg == nullptr || m_axsCfg->get() == nullptr || cycle == nullptr) {
    return job::JOB_E_NULL;
  }
  data::IAxsData* axs = m_axsData->get();
  const double rampLimit = m_ramp->get();
  if (!std::isfinite(m_target->get()) || !std::isfinite(rampLimit) || !std::isfinite(axs->getIpoTrq())) {
    return job::JOB_E_STEP_FAILED;
  }
  m_startTrq = axs->getIpoTrq();
  m_delta = m_target->get() - m_startTrq;
  m_rampDist = std::fabs(m_delta - m_rampPos);
  m_direction = m_delta < 0.0 ? -1.0 : 1.0;
  m_rampActive = rampLimit > RAMP_MIN;
  // A recursive call must leave the progress data that the axis shows for the running command
  // untouched.
  if (!isRecursiveCall()) {
    axs->setIpoAdditionalData(data::IpoAxsAdditionalDataT{});
    axs->setIpoDistToTarget(0.0);
  }
  if (m_rampActive) {
    const double dt = cycle->getCycleTime();
    // Without a cycle time the slope per cycle would divide by zero.
    if (std::isnan(dt) || dt <= 0.0) {
      return job::JOB_E_STEP_FAILED;
    }
    m_ipo->setCmdMaxVelocity(rampLimit);
    // The full slope is reached within one cycle: a limit of 50 and a cycle time of 0.004 give
    // 12500, and 12500 * 0.004 is 50 again.
    m_ipo->setCmdMaxAcceleration(rampLimit / dt);
    m_ipo->setCmdMaxDeceleration(rampLimit / dt);
    m_ipo->setCmdMaxJerkAcc(0.0);
    m_ipo->setCmdMaxJerkDec(0.0);
    m_ipo->setActCmdVelocity(rampLimit);
    m_ipo->setEndVelocity(0.0);
    m_ipo->setEndAcceleration(0.0);
    m_ipoTrq.set(m_startTrq);
  } else {
    m_ipoTrq.set(m_startTrq + m_delta);
  }
  m_time = 0.0;
  m_rampPos = 0.0;
  return 0;
}

MotionResult JobObjIpoAxsTrq::recalculate() {
  // The interpolator gets a positive distance, and execute() puts the sign back through
  // m_direction. From torque 10 to 4 the delta is -6, so the distance is 6 and the direction -1.
  m_ipo->setTargetIpoDistance(std::fabs(m_delta));
  m_ipo->setStartVelocity(0.0);
  m_ipo->setStartAcceleration(0.0);
  m_ipo->activateRecalculation();
  const MotionResult r = m_ipo->prepare();
  m_totalTime = m_ipo->getTotalTime();
  return isMotionFailure(r) ? job::JOB_E_STEP_FAILED : 0u;
}

job::JobResult JobObjIpoAxsTrq::preexecute() {
  const MotionResult r = copyDataToIpo();
  if (r != 0) {
    return r;
  }
  return m_rampActive ? recalculate() : job::JOB_OK;
}

job::JobResult JobObjIpoAxsTrq::execute() {
  IObj* cycle = detail::cycleOf(m_obj);
  if (cycle == nullptr || m_limits == nullptr || m_axsData == nullptr || m_axsCfg == nullptr) {
    return job::JOB_E_NULL;
  }
  // Refreshed before the ramp check, so changes of the override or of the drive's safety mode
  // still get through once the ramp is over.
  m_velLimit.set(getMaxVelocity());
  if (!m_rampActive) {
    return job::JOB_OK;
  }
  // Only the unused part of the cycle is added, which can be less than a full cycle time.
  m_time += cycle->getRemainingCycleTime();
  m_ipoTime.set(m_time);
  double vel = 0.0;
  double acc = 0.0;
  double jrk = 0.0;
  if (isMotionFailure(m_ipo->execute(m_time, &m_rampPos, &vel, &acc, &jrk))) {
    return job::JOB_E_STEP_FAILED;
  }
  // For a ramp from 10 down to 4, a ramp position of 2 gives 10 - 2 = 8.
  m_ipoTrq.set(m_startTrq + m_direction * m_rampPos);
  // Leaves before the end check, so a recursive call publishes no progress data and never switches
  // the ramp off.
  if (isRecursiveCall()) {
    cycle->setRemainingCycleTime(0.0);
    return job::JOB_OK;
  }
  data::IpoAxsAdditionalDataT add;
  add.timeFromStart = m_time;
  // The last cycle usually overshoots the planned end, which would make the difference negative.
  add.timeToTarget = std::max(m_ipo->getTotalTime() - m_time, 0.0);
  m_axsData->get()->setIpoAdditionalData(add);
  // Both time and position must have reached the end. Later calls then return right after the
  // velocity limit, and m_ipoTrq keeps the value set above.
  if (m_totalTime <= m_time && std::fabs(m_rampDist - m_rampPos) < END_EPS) {
    m_rampActive = false;
    return job::JOB_OK;
  }
  cycle->setRemainingCycleTime(0.0);
  return job::JOB_OK;
}

}  // namespace motion::core::ipo
