/*
 * Turns the length of a path into a motion over time and publishes in each cycle how far along the
 * path the kinematics has come. prepareJob() picks one of two interpolators, depending on whether
 * jerk limits are set, and m_active points to it from then on. calculateLength() advances it, has
 * prepare() plan the rest of the path when an override changes, and asks ipoFinished() whether the
 * end is reached. Since each plan starts again at zero, m_distanceOffset and m_timeOffset carry
 * what earlier plans have covered. getIpoCopy(), prepareAbs() and executeAbs() let a caller
 * evaluate the profile on a separate interpolator without moving this one.
 */
#include "motion/core/ipo/job_obj_ipo_kin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/i_obj.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::ipo {

namespace {
constexpr const char* PUBLISHER = "JobObjIpoKin::calculateLength()";
constexpr const char* READER = "JobObjIpoKin::prepareJob()";
constexpr double JERK_MIN = 1e-4;
constexpr double REPLAN_EPS = 1e-10;
constexpr double END_EPS = 1e-12;
using job::SectionNameList;
}  // namespace

JobObjIpoKin::JobObjIpoKin() : m_ipoVA(getIpo(IPO_KIND_VA)), m_ipoVAJ(getIpo(IPO_KIND_VAJ)) {
  // Gives getJobString() and getIpoCopy() a usable interpolator before prepareJob() has chosen
  // one. m_active owns nothing; it points into m_ipoVA or m_ipoVAJ.
  m_active = m_ipoVAJ.get();
}

JobObjIpoKin::~JobObjIpoKin() = default;

JobObjIpoKin* JobObjIpoKin::createNew() const {
  // The constructor allocates too: running out of memory there is answered
  // with null as well, not thrown through the factory.
  JobObjIpoKin* job = nullptr;
  try {
    job = new JobObjIpoKin();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (job != nullptr && (job->m_ipoVA == nullptr || job->m_ipoVAJ == nullptr)) {
    delete job;
    return nullptr;
  }
  return job;
}

MotionResult JobObjIpoKin::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) {
    return job::JOB_E_NULL;
  }
  switch (type) {
    case job::JOBLIST_PREPARATION:
      list->addJob([this]() { return prepareJob(); }, "JobObjIpoKin::prepareJob()", SectionNameList::g_prepDynamics.id);
      return job::JOB_OK;
    case job::JOBLIST_EXECUTION:
      list->addJob([this]() { return calculateLength(); }, "JobObjIpoKin::calculateLength()",
                   SectionNameList::g_execDynamics.id);
      return job::JOB_OK;
    case job::JOBLIST_PRE_EXECUTION:
      return job::JOB_E_LIST_TYPE;
    default:
      // The unsigned cast turns a negative value into a large one, so it also ends up as an
      // invalid list type.
      return static_cast<std::uint32_t>(type) <= 9u ? job::JOB_E_NO_JOBS_FOR_LIST : job::JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjIpoKin::registerOutputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  MotionResult r = job::publishJobData(*handler, SectionNameList::g_execDynamics, PUBLISHER, m_vel);
  // Stops at the first failure, so outputs further down are then not published.
  if (isMotionFailure(r)) return r;
  r = job::publishJobData(*handler, SectionNameList::g_execDynamics, PUBLISHER, m_acc);
  if (isMotionFailure(r)) return r;
  r = job::publishJobData(*handler, SectionNameList::g_execDynamics, PUBLISHER, m_jrk);
  if (isMotionFailure(r)) return r;
  r = job::publishJobData(*handler, SectionNameList::g_execDynamics, PUBLISHER, m_length);
  if (isMotionFailure(r)) return r;
  r = job::publishJobData(*handler, SectionNameList::g_execDynamics, PUBLISHER, m_time);
  if (isMotionFailure(r)) return r;
  r = job::publishJobData(*handler, SectionNameList::g_cmdData, "JobObjIpoKin::registerOutputs()", m_selfPtr);
  return isMotionFailure(r) ? r : job::JOB_OK;
}

MotionResult JobObjIpoKin::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  MotionResult r = job::readJobData(*handler, SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT, READER, m_geometry);
  if (isMotionFailure(r)) return r;
  r = job::readJobData(*handler, SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT, READER, m_cmdLimits);
  if (isMotionFailure(r)) return r;
  r = job::readJobData(*handler, SectionNameList::g_objData, job::SECTION_MATCH_EXACT, READER, m_obj);
  if (isMotionFailure(r)) return r;
  // Needs m_obj, so it can only run after that read. If a step of the chain gives null, the
  // override pointers stay null and count as 1.0.
  IObjKin* kin = obj() != nullptr ? obj()->toIObjKin() : nullptr;
  data::IKinData* kinData = kin != nullptr ? kin->getData() : nullptr;
  m_velOverride = kinData != nullptr ? &kinData->getVelOverrideData() : nullptr;
  m_accOverride = kinData != nullptr ? &kinData->getAccOverrideData() : nullptr;
  r = job::readJobData(*handler, SectionNameList::g_prepDynamics, job::SECTION_MATCH_EARLIER, READER, m_limits);
  if (isMotionFailure(r)) return r;
  r = job::readJobData(*handler, SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT, "JobObjIpoKin::calculateLength()",
                       m_cmd);
  return isMotionFailure(r) ? r : job::JOB_OK;
}

std::string JobObjIpoKin::getJobString() const {
  const cmd::DynamicLimitsT l = m_cmdLimits != nullptr ? m_cmdLimits->get() : cmd::DynamicLimitsT{};
  // Wide enough for any double in "%f".
  char buf[1700];
  if (m_active == m_ipoVA.get()) {
    std::snprintf(buf, sizeof buf, "ipoVA(vel=%f,acc=%f,dec=%f)", l.vel, l.acc, l.dec);
  } else {
    std::snprintf(buf, sizeof buf, "ipoVAJ(vel=%f,acc=%f,dec=%f,jrkAcc=%f,jrkDec=%f)", l.vel, l.acc, l.dec, l.jerkAcc,
                  l.jerkDec);
  }
  return buf;
}

// The unscaled maximum stays in the interpolator, and the scaled value goes to its separate
// ActCmdVelocity, so reading the maximum again in each cycle does not apply the override twice.
double JobObjIpoKin::getActCommandVelocity() const {
  const double o = m_velOverride != nullptr ? m_velOverride->getActiveOverrideValue() : 1.0;
  return o * m_active->getCmdMaxVelocity();
}

double JobObjIpoKin::getActCommandAcceleration() const {
  const double o = m_accOverride != nullptr ? m_accOverride->getActiveOverrideValue() : 1.0;
  // Taken from m_limits and not from the interpolator, whose maximum acceleration is overwritten
  // with the scaled value on a new plan. With a limit of 10 and an override of 0.5, reading it
  // back would give 5 and then 2.5.
  return o * (m_limits != nullptr ? m_limits->get().acc : 0.0);
}

// The caller owns the copy. It covers the whole path from rest to rest with the plain limits,
// without overrides, and is not planned yet: prepareAbs() has to run before executeAbs().
IIpo* JobObjIpoKin::getIpoCopy() const {
  IIpo* copy = m_active->createNew();
  if (copy == nullptr) {
    return nullptr;
  }
  const cmd::DynamicLimitsT l = m_limits != nullptr ? m_limits->get() : cmd::DynamicLimitsT{};
  copy->setCmdMaxJerkAcc(l.jerkAcc);
  copy->setCmdMaxJerkDec(l.jerkDec);
  copy->setCmdMaxAcceleration(l.acc);
  copy->setCmdMaxDeceleration(l.dec);
  copy->setCmdMaxVelocity(l.vel);
  copy->setActCmdVelocity(l.vel);
  copy->setEndVelocity(0.0);
  copy->setStartVelocity(0.0);
  double length = 0.0;
  if (m_geometry != nullptr && m_geometry->get() != nullptr) {
    m_geometry->get()->getGeoIpoLength(length);
  }
  copy->setTargetIpoDistance(length);
  copy->activateRecalculation();
  return copy;
}

job::JobResult JobObjIpoKin::executeAbs(IIpo* ipo, double t, double* way, double* vel, double* acc, double* jrk) {
  if (ipo == nullptr) {
    return job::JOB_E_NULL;
  }
  return ipo->execute(t, way, vel, acc, jrk);
}

job::JobResult JobObjIpoKin::prepareAbs(IIpo* ipo) {
  if (ipo == nullptr) {
    return job::JOB_E_NULL;
  }
  return isMotionFailure(ipo->prepare()) ? job::JOB_E_IPO : job::JOB_OK;
}

job::JobResult JobObjIpoKin::prepareJob() {
  if (m_limits == nullptr || m_geometry == nullptr || m_geometry->get() == nullptr) {
    return job::JOB_E_NULL;
  }
  const cmd::DynamicLimitsT& l = m_limits->get();
  // Both jerk limits must be near zero to choose the interpolator without jerk. With jerkAcc = 0
  // and jerkDec = 50 the one with jerk limits is used.
  if (std::fabs(l.jerkAcc) < JERK_MIN && std::fabs(l.jerkDec) < JERK_MIN) {
    m_active = m_ipoVA.get();
  } else {
    m_active = m_ipoVAJ.get();
    m_active->setCmdMaxJerkAcc(l.jerkAcc);
    m_active->setCmdMaxJerkDec(l.jerkDec);
  }
  m_active->setCmdMaxAcceleration(l.acc);
  m_active->setCmdMaxDeceleration(l.dec);
  m_active->setCmdMaxVelocity(l.vel);
  m_active->setEndVelocity(0.0);
  m_active->setStartVelocity(0.0);
  m_timeOffset = 0.0;
  // Has to be zero before prepare(), which adds m_p to m_distanceOffset and would otherwise
  // shorten the path.
  m_p = 0.0;
  m_distanceOffset = 0.0;
  m_selfPtr.set(this);
  // Depends on the maximum velocity set above. The acceleration is still unscaled at this point,
  // so an acceleration override other than 1 makes the first calculateLength() plan again.
  m_active->setActCmdVelocity(getActCommandVelocity());
  const job::JobResult r = prepare();
  return isMotionFailure(r) ? r : job::JOB_OK;
}

// Plans the rest of the path from the last published velocity and acceleration. On a path of 100
// with m_p = 30 the offset becomes 30, the new distance is 70 and m_p starts again at 0. Callers
// put the new velocity and acceleration into m_active first, because the values for the next
// comparison are read back from there.
job::JobResult JobObjIpoKin::prepare() {
  m_lastVel = m_active->getActCmdVelocity();
  m_lastAcc = m_active->getCmdMaxAcceleration();
  m_distanceOffset += m_p;
  double g = 0.0;
  const job::JobResult gr = m_geometry->get()->getGeoIpoLength(g);
  if (isMotionFailure(gr)) {
    return gr;
  }
  m_active->setTargetIpoDistance(g - m_distanceOffset);
  m_active->activateRecalculation();
  m_p = 0.0;
  m_active->setStartVelocity(m_vel.get());
  m_active->setStartAcceleration(m_acc.get());
  const MotionResult r = m_active->prepare();
  m_totalTime = m_active->getTotalTime();
  m_timeOffset += m_t;
  m_t = 0.0;
  return isMotionFailure(r) ? job::JOB_E_IPO : job::JOB_OK;
}

job::JobResult JobObjIpoKin::calculateLength() {
  IObj* cycle = obj();
  if (m_geometry == nullptr || m_geometry->get() == nullptr || cycle == nullptr) {
    return job::JOB_E_NULL;
  }
  const double v = getActCommandVelocity();
  const double a = getActCommandAcceleration();
  if (std::fabs(m_lastVel - v) > REPLAN_EPS || std::fabs(m_lastAcc - a) > REPLAN_EPS) {
    double g = 0.0;
    const job::JobResult gr = m_geometry->get()->getGeoIpoLength(g);
    if (isMotionFailure(gr)) {
      return gr;
    }
    // With practically no path left there is nothing to plan, so the current profile runs out with
    // its old values.
    if (g - m_distanceOffset - m_p > REPLAN_EPS) {
      m_active->setActCmdVelocity(v);
      m_active->setCmdMaxAcceleration(a);
      const job::JobResult r = prepare();
      if (isMotionFailure(r)) {
        return r;
      }
    }
  }
  m_t += cycle->getRemainingCycleTime();
  m_time.set(m_t);
  double p = 0.0;
  double vel = 0.0;
  double acc = 0.0;
  double jrk = 0.0;
  if (isMotionFailure(m_active->execute(m_t, &p, &vel, &acc, &jrk))) {
    return job::JOB_E_IPO;
  }
  m_p = p;
  m_vel.set(vel);
  m_acc.set(acc);
  m_jrk.set(jrk);
  m_length.set(m_distanceOffset + m_p);
  cmd::ICmd* c = m_cmd != nullptr ? m_cmd->get() : nullptr;
  const bool finished = ipoFinished(c != nullptr && c->isRecursiveCall());
  if (finished) {
    const double o = m_t - m_totalTime;
    // Hands the time after the end of the profile back to the cycle. With 0.004 left in the cycle,
    // a total time of 0.010 and m_t = 0.012, 0.002 remains. An excess that is not smaller than the
    // cycle's remaining time is dropped.
    cycle->setRemainingCycleTime(o < cycle->getRemainingCycleTime() ? o : 0.0);
    return job::JOB_FINISHED;
  }
  cycle->setRemainingCycleTime(0.0);
  return job::JOB_OK;
}

// Also publishes the progress data, except in a recursive call. Reads m_p, m_vel, m_acc, m_jrk and
// m_length, so calculateLength() has to store them first.
bool JobObjIpoKin::ipoFinished(bool recursive) {
  double g = 0.0;
  m_geometry->get()->getGeoIpoLength(g);
  bool finished = false;
  if (m_t >= m_totalTime) {
    // The cycle seldom ends exactly at the total time, so the state is calculated back by d with
    // constant jerk to find the position at the planned end. With velocity 2, no acceleration or
    // jerk, d = 0.001 and m_p = 10.002, pT is 10. This is compared with the length of the current
    // plan, not of the whole path.
    const double d = m_t - m_totalTime;
    const double j = m_jrk.get();
    const double aT = m_acc.get() - j * d;
    const double vT = m_vel.get() - aT * d - j * d * d / 2.0;
    const double pT = m_p - vT * d - aT * d * d / 2.0 - j * d * d * d / 6.0;
    finished = std::fabs((g - m_distanceOffset) - pT) < END_EPS;
  }
  IObjKin* kin = recursive || obj() == nullptr ? nullptr : obj()->toIObjKin();
  data::IKinData* kinData = kin != nullptr ? kin->getData() : nullptr;
  if (kinData != nullptr) {
    const double s = m_length.get();
    data::IpoKinAdditionalDataT add;
    // In the last cycle s can lie past the path's end. With s = 10.002 and g = 10 the data shows
    // 10 travelled and 0 to go.
    add.distFromStart = std::min(g, s);
    add.distToTarget = std::max(g - s, 0.0);
    // Time from the start includes earlier plans, while the time to the target needs the current
    // plan only.
    add.timeFromStart = m_timeOffset + std::min(m_t, m_totalTime);
    add.timeToTarget = std::max(m_totalTime - m_t, 0.0);
    kinData->setIpoAdditionalData(add);
  }
  return finished;
}

}  // namespace motion::core::ipo
