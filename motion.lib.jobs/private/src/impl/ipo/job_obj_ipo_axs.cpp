#include "motion/core/ipo/job_obj_ipo_axs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/dynamic_limits_helper.h"
#include "motion/core/i_obj.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/unit_helper.h"
#include "motion/core/job/shared_limits.h"

namespace motion::core::ipo {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/ipo/job_obj_ipo_axs";
constexpr const char* READER_COPY = "JobObjIpoAxs::copyDataToIpo()";
constexpr const char* PUBLISHER = "JobObjIpoAxs::execute()";
constexpr double JERK_MIN = 1e-4;
constexpr double REPLAN_EPS = 1e-10;
constexpr double END_EPS = 1e-12;
using job::SectionNameList;
}  // namespace

JobObjIpoAxs::JobObjIpoAxs() : m_ipoVA(getIpo(IPO_KIND_VA)), m_ipoVAJ(getIpo(IPO_KIND_VAJ)) {}

JobObjIpoAxs::~JobObjIpoAxs() = default;

JobObjIpoAxs* JobObjIpoAxs::createNew() const {
  // The constructor allocates too: running out of memory there is answered
  // with null as well, not thrown through the factory.
  JobObjIpoAxs* made = nullptr;
  try {
    made = new JobObjIpoAxs();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (made != nullptr && (!made->m_ipoVA || !made->m_ipoVAJ)) {
    delete made;
    return nullptr;
  }
  return made;
}

MotionResult JobObjIpoAxs::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) {
    return job::JOB_E_NULL;
  }
  switch (type) {
    case job::JOBLIST_PREPARATION:
      list->addJob([this]() { return prepare(); }, "JobObjIpoAxs::prepare()", SectionNameList::g_prepDynamics.id);
      return 0;
    case job::JOBLIST_EXECUTION:
      list->addJob([this]() { return execute(); }, "JobObjIpoAxs::execute()", SectionNameList::g_execDynamics.id);
      return 0;
    case job::JOBLIST_PRE_EXECUTION:
      return job::JOB_E_NO_JOBS_FOR_LIST;
    default:
      return job::JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjIpoAxs::registerOutputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  const auto& sect = SectionNameList::g_execDynamics;
  MotionResult r = job::publishJobData(*handler, sect, PUBLISHER, m_ipoPos);
  if (r == 0) r = job::publishJobData(*handler, sect, PUBLISHER, m_ipoVel);
  if (r == 0) r = job::publishJobData(*handler, sect, PUBLISHER, m_ipoAcc);
  if (r == 0) r = job::publishJobData(*handler, sect, PUBLISHER, m_ipoJrk);
  if (r == 0) r = job::publishJobData(*handler, sect, PUBLISHER, m_ipoTime);
  return r;
}

MotionResult JobObjIpoAxs::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  using job::SECTION_MATCH_EARLIER;
  using job::SECTION_MATCH_EXACT;
  MotionResult r = job::readJobData(*handler, SectionNameList::g_execDynamics, SECTION_MATCH_EARLIER, READER_COPY,
                                    m_targetDistance);
  if (r == 0)
    r = job::readJobData(*handler, SectionNameList::g_targetPosReady, SECTION_MATCH_EXACT, READER_COPY,
                         m_cmdAxisPosition);
  if (r == 0) r = job::readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER_COPY, m_limits);
  if (r == 0)
    r = job::readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, "JobObjIpoAxs::init()", m_cmd);
  if (r == 0)
    r = job::readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, "AxsCmd::registerObjInterfaces",
                         m_axsData);
  if (r == 0 && m_axsData != nullptr && m_axsData->get() != nullptr) {
    m_velOverride = &m_axsData->get()->getVelOverrideData();
    m_accOverride = &m_axsData->get()->getAccOverrideData();
  }
  if (r == 0)
    r = job::readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, "AxsCmd::registerObjInterfaces",
                         m_axsCfg);
  if (r == 0)
    r = job::readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, "AxsCmd::setActiveIpo()", m_obj);
  return r;
}

std::string JobObjIpoAxs::getJobString() const {
  // Called from the state nodes' thread while the cycle may take over new limits.
  const cmd::DynamicLimitsT lim = m_limits != nullptr ? job::loadShared(*m_limits) : cmd::DynamicLimitsT{};
  char text[256];
  if (m_activeIsVA.load(std::memory_order_relaxed)) {
    std::snprintf(text, sizeof text, "ipoVA(vel=%f,acc=%f,dec=%f)", lim.vel, lim.acc, lim.dec);
  } else {
    std::snprintf(text, sizeof text, "ipoVAJ(vel=%f,acc=%f,dec=%f,jrkAcc=%f,jrkDec=%f)", lim.vel, lim.acc, lim.dec,
                  lim.jerkAcc, lim.jerkDec);
  }
  return text;
}

std::uint32_t JobObjIpoAxs::getState() const {
  if (std::fabs(m_ipoVel.get()) > 1e-10 || std::fabs(m_ipoAcc.get()) > 1e-10) {
    return 1;
  }
  return std::fabs(targetPosition() - m_ipoPos.get()) < 1e-12 ? 2 : 0;
}

double JobObjIpoAxs::targetPosition() const {
  return m_cmdAxisPosition != nullptr ? m_cmdAxisPosition->get().pos : 0.0;
}

bool JobObjIpoAxs::isBuffered() const {
  cmd::ICmd* command = m_cmd != nullptr ? m_cmd->get() : nullptr;
  return command != nullptr && command->isBuffered();
}

bool JobObjIpoAxs::isRecursiveCall() const {
  const cmd::ICmd* command = m_cmd != nullptr ? m_cmd->get() : nullptr;
  return command != nullptr && command->isRecursiveCall();
}

void JobObjIpoAxs::copyDataToIpo() {
  const cmd::DynamicLimitsT& lim = m_limits->get();
  data::IAxsData* axs = m_axsData->get();
  const double distance = m_targetDistance->get();
  m_startPos = isBuffered() ? targetPosition() - distance : axs->getIpoPos();
  m_active->setCmdMaxVelocity(lim.vel);
  m_active->setActCmdVelocity(lim.vel);
  double jrkAcc = lim.jerkAcc;
  double jrkDec = lim.jerkDec;
  double acc = lim.acc;
  double dec = lim.dec;
  DynamicLimitsHelper::getMeaningfulLimits(jrkAcc, jrkDec, acc, dec, lim.vel, m_obj->get()->getCycleTime(), 0.01);
  m_active->setCmdMaxAcceleration(acc);
  m_active->setCmdMaxDeceleration(dec);
  if (std::fabs(lim.jerkAcc) > JERK_MIN && std::fabs(lim.jerkDec) > JERK_MIN) {
    m_active->setCmdMaxJerkAcc(jrkAcc);
    m_active->setCmdMaxJerkDec(jrkDec);
  }
  m_absDistance = std::fabs(distance);
  m_direction = std::signbit(distance) ? -1.0 : 1.0;
  m_time = 0.0;
  m_timeEarlier = 0.0;
  m_length = 0.0;
  m_lengthEarlier = 0.0;
  m_active->setEndVelocity(0.0);
}

double JobObjIpoAxs::getActCommandVelocity() {
  const double c = m_active->getCmdMaxVelocity();
  const double o = m_velOverride != nullptr ? m_velOverride->getActiveOverrideValue() : 1.0;
  // An infinite override asks for the axis limit; one that is no number, or
  // an infinite one on a velocity of zero, gives no velocity: marker for the
  // caller, nothing is compared with it. A minus infinite one stays so and
  // fails the caller's check.
  if (!std::isfinite(c) || std::isnan(o) || (std::isinf(o) && c == 0.0)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const cfg::IAxsCfg* cfg = m_axsCfg->get();
  if (!m_velLimitChosen) {
    const double rest = m_targetDistance->get() - m_lengthEarlier - m_length;
    const bool negative = std::signbit(rest);
    m_velLimit = negative ? cfg->getLimVelNeg() : cfg->getLimVelPos();
    m_velLimitChosen = true;
    if (c > m_velLimit + 1e-6) {
      checkAndSetVelLimDiag(negative ? "negative" : "positive", m_velLimit, c);
    }
  }
  double v = std::min(o * c, m_velLimit);
  switch (m_axsData->get()->getDriveSLSOperationMode()) {
    case data::SOM_SAFE_LIMITED_SPEED:
      v = std::min(v, cfg->getLimVelForDriveSLS());
      break;
    case data::SOM_SAFE_HOLD:
      v = 0.0;
      break;
    default:
      break;
  }
  return v;
}

double JobObjIpoAxs::getActCommandAcceleration() const {
  const double o = m_accOverride != nullptr ? m_accOverride->getActiveOverrideValue() : 1.0;
  if (!std::isfinite(o)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return o * m_limits->get().acc;
}

MotionResult JobObjIpoAxs::recalculate(bool first) {
  m_planVel = m_active->getActCmdVelocity();
  m_planAcc = m_active->getCmdMaxAcceleration();
  m_timeEarlier += m_time;
  m_lengthEarlier += m_length;
  m_length = 0.0;
  // Rounding must not hand the interpolator a negative distance.
  m_active->setTargetIpoDistance(std::max(m_absDistance - m_lengthEarlier, 0.0));
  m_active->activateRecalculation();
  m_time = 0.0;
  data::IAxsData* axs = m_axsData->get();
  const bool buffered = isBuffered();
  m_startPos = (buffered && first) ? targetPosition() - m_targetDistance->get() : axs->getIpoPos();
  if (buffered) {
    m_active->setStartVelocity(m_direction * m_ipoVel.get());
    m_active->setStartAcceleration(m_direction * m_ipoAcc.get());
  } else {
    m_active->setStartVelocity(m_direction * axs->getIpoVel());
    m_active->setStartAcceleration(m_direction * axs->getIpoAcc());
  }
  const MotionResult r = m_active->prepare();
  m_totalTime = m_active->getTotalTime();
  m_time = 0.0;
  return isMotionFailure(r) ? job::JOB_E_STEP_FAILED : 0u;
}

job::JobResult JobObjIpoAxs::prepare() {
  if (m_targetDistance == nullptr || m_cmdAxisPosition == nullptr || m_limits == nullptr || m_axsData == nullptr ||
      m_axsData->get() == nullptr || m_axsCfg == nullptr || m_axsCfg->get() == nullptr || m_obj == nullptr ||
      m_obj->get() == nullptr) {
    return job::JOB_E_NULL;
  }
  const cmd::DynamicLimitsT& lim = m_limits->get();
  // Values from outside reach the comparisons below only when finite: a
  // comparison with NaN would raise the invalid flag.
  const double values[] = {lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec, m_targetDistance->get(),
                           targetPosition(), m_axsData->get()->getIpoPos()};
  for (double v : values) {
    if (!std::isfinite(v)) {
      return job::JOB_E_STEP_FAILED;
    }
  }
  m_active = (std::fabs(lim.jerkAcc) < JERK_MIN && std::fabs(lim.jerkDec) < JERK_MIN) ? m_ipoVA.get() : m_ipoVAJ.get();
  m_activeIsVA.store(m_active == m_ipoVA.get() && m_active != nullptr, std::memory_order_relaxed);
  copyDataToIpo();
  m_velLimitChosen = false;
  const double v = getActCommandVelocity();
  const double a = getActCommandAcceleration();
  if (!std::isfinite(v) || !std::isfinite(a)) {
    return job::JOB_E_STEP_FAILED;
  }
  m_active->setActCmdVelocity(v);
  m_active->setCmdMaxAcceleration(a);
  return recalculate(true);
}

job::JobResult JobObjIpoAxs::execute() {
  IObj* cycle = m_obj != nullptr ? m_obj->get() : nullptr;
  if (m_active == nullptr || cycle == nullptr) {
    return job::JOB_E_STEP_FAILED;
  }
  const double v = getActCommandVelocity();
  const double a = getActCommandAcceleration();
  if (!std::isfinite(v) || !std::isfinite(a)) {
    return job::JOB_E_STEP_FAILED;
  }
  // The rest is the signed distance less the lengths done: a negative move
  // re-plans up to its end, a positive one not within 1e-10 of it.
  if ((std::fabs(v - m_planVel) > REPLAN_EPS || std::fabs(a - m_planAcc) > REPLAN_EPS) &&
      std::fabs(m_targetDistance->get() - m_lengthEarlier - m_length) > REPLAN_EPS) {
    m_active->setActCmdVelocity(v);
    m_active->setCmdMaxAcceleration(a);
    const MotionResult r = recalculate(false);
    if (r != 0) {
      return r;
    }
  }
  const double remaining = cycle->getRemainingCycleTime();
  m_time += remaining;
  m_ipoTime.set(m_time);
  double s = 0.0;
  double vel = 0.0;
  double acc = 0.0;
  double jrk = 0.0;
  if (isMotionFailure(m_active->execute(m_time, &s, &vel, &acc, &jrk))) {
    return job::JOB_E_STEP_FAILED;
  }
  m_length = s;
  m_ipoPos.set(m_startPos + m_direction * s);
  m_ipoVel.set(m_direction * vel);
  m_ipoAcc.set(m_direction * acc);
  m_ipoJrk.set(m_direction * jrk);
  const bool finished = m_time >= m_totalTime && std::fabs(m_absDistance - m_lengthEarlier - s) < END_EPS;
  if (!isRecursiveCall()) {
    data::IAxsData* axs = m_axsData->get();
    const double done = m_lengthEarlier + s;
    data::IpoAxsAdditionalDataT add;
    add.distFromStart = std::min(done, m_absDistance);
    add.distToTarget = std::max(m_absDistance - done, 0.0);
    add.timeFromStart = m_timeEarlier + std::min(m_time, m_totalTime);
    add.timeToTarget = std::max(m_totalTime - m_time, 0.0);
    axs->setIpoAdditionalData(add);
    const double distance = m_targetDistance->get();
    axs->setIpoDistToTarget(distance < 0.0 ? std::min(done + distance, 0.0) : std::max(distance - done, 0.0));
  }
  if (finished) {
    const double rest = m_time - m_totalTime;
    cycle->setRemainingCycleTime(rest < remaining ? rest : 0.0);
    return job::JOB_FINISHED;
  }
  cycle->setRemainingCycleTime(0.0);
  return job::JOB_OK;
}

void JobObjIpoAxs::checkAndSetVelLimDiag(const char* direction, double limit, double commanded) {
  if (commanded <= limit + 1e-6) {
    return;
  }
  const cfg::IAxsCfg* cfg = m_axsCfg->get();
  const char* unit = "";
  if (cfg->getUnitCfg() != nullptr) {
    UnitHelper::convertFromSI(UnitValueType::VELOCITY, cfg->getUnitCfg()->getCfg(), unit, limit, commanded);
  }
  IObj* obj = m_obj->get();
  dia::IDia* diag = obj != nullptr ? obj->getDiagnosis() : nullptr;
  cmd::ICmd* command = m_cmd != nullptr ? m_cmd->get() : nullptr;
  cmd::ICmdFrame* frame = command != nullptr ? command->getFrame() : nullptr;
  if (diag == nullptr) {
    return;
  }
  const dia::CmdSourceInfoInternal source = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
  diag->setNewDiag(0x090E0000u, 0x0C560100u, source, TRACE_FILE, __func__, __LINE__,
                   "%s limit: %0.3f %s, commanded: %0.3f %s", direction, limit, unit, commanded, unit);
  diag->sendDiagnosis(TRACE_FILE, __func__, __LINE__);
}

}  // namespace motion::core::ipo
