/*
 * Moves the additional axes of a kinematics directly from a start to a target pose, with dynamics
 * given as factors and one shared way value for progress. prepareJob() sets up m_ipo and the drive
 * speed limits, and setPathStartVelJob() can then give it a start velocity. executionJob()
 * advances m_ipo in each cycle, has replan() adapt it to new overrides or drive modes, and keeps
 * the reached axis positions in m_current. The calculateIPOPoint() methods turn a way value back
 * into axis positions. Safe zone lines are calculated on a separate interpolator from
 * getIpoCopy().
 */
#include "motion/core/ipo/job_obj_ipo_kin_async.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/ipo/ipo_kin_async_safe_area.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::ipo {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/ipo/job_obj_ipo_kin_async";
// Used both as the job's name in the list and as publisher and reader name, which keeps the two
// registrations in step.
constexpr const char* PREPARE = "JobObjIpoKinAsync::prepareJob()";
constexpr const char* EXECUTE = "JobObjIpoKinAsync::executionJob()";
using job::SectionNameList;
using PoseJD = NamedType<cmd::KinPose, KinematicsPos___t>;
using LengthJD = NamedType<double, GeometryInputLength___t>;
}  // namespace

JobObjIpoKinAsync* JobObjIpoKinAsync::createNew() const { return new (std::nothrow) JobObjIpoKinAsync(); }

MotionResult JobObjIpoKinAsync::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) {
    return job::JOB_E_NULL;
  }
  switch (type) {
    case job::JOBLIST_PREPARATION:
      list->addJob([this]() { return prepareJob(); }, PREPARE, SectionNameList::g_prepGeometry.id);
      // Needs the m_ipo that prepareJob() has set up, so it must run after that job.
      list->addJob([this]() { return setPathStartVelJob(); }, "JobObjIpoKinAsync::setPathStartVelJob()",
                   SectionNameList::g_prepDynamics.id);
      list->addJob([this]() { return calcAdditionalSafeZoneLinesJob(); },
                   "JobObjIpoKinAsync::calcAdditionalSafeZoneLinesJob()", SectionNameList::g_safeZoneMod.id);
      return job::JOB_OK;
    case job::JOBLIST_EXECUTION:
      list->addJob([this]() { return executionJob(); }, EXECUTE, SectionNameList::g_execDynamics.id);
      return job::JOB_OK;
    case job::JOBLIST_GEOMETRY:
      list->addJob([this]() { return calculateIPOPoint(); }, "JobObjIpoKinAsync::calculateIPOPoint()",
                   SectionNameList::g_geometryPathACS.id);
      return job::JOB_OK;
    case job::JOBLIST_GEOMETRY_REENTRANT:
      // The variant for reentrant use takes input and destination from its context and writes no
      // member, unlike the job for the plain geometry list.
      list->addJob([this](const job::JobListContext& c) { return calculateIPOPoint(c); },
                   "JobObjIpoKinAsync::calculateIPOPoint(context)", SectionNameList::g_geometryPathACS.id);
      return job::JOB_OK;
    default:
      return static_cast<std::uint32_t>(type) <= 9u ? job::JOB_E_NO_JOBS_FOR_LIST : job::JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjIpoKinAsync::registerOutputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  // Filled before it is published, so a reader that gets the container finds the pointer already
  // in it.
  m_selfPtr.set(this);
  MotionResult first = job::JOB_OK;
  // Each output is tried even after a failure, and the first failure is the one returned.
  auto keep = [&first](MotionResult r) {
    if (isMotionFailure(r) && !isMotionFailure(first)) first = r;
  };
  keep(job::publishJobData(*handler, SectionNameList::g_prepGeometry, PREPARE, m_targetDistance));
  keep(job::publishJobData(*handler, SectionNameList::g_execDynamics, EXECUTE, m_length));
  keep(job::publishJobData(*handler, SectionNameList::g_execDynamics, EXECUTE, m_vel));
  keep(job::publishJobData(*handler, SectionNameList::g_execDynamics, EXECUTE, m_acc));
  keep(job::publishJobData(*handler, SectionNameList::g_execDynamics, EXECUTE, m_jrk));
  keep(job::publishJobData(*handler, SectionNameList::g_execDynamics, EXECUTE, m_time));
  keep(job::publishJobData(*handler, SectionNameList::g_cmdData, "JobObjIpoKinAsync::registerOutputs()", m_selfPtr));
  keep(job::publishJobData(*handler, SectionNameList::g_geometryPathACS, "JobObjIpoKinAsync::calculateIPOPoint()",
                           m_kinematicsPos));
  return first;
}

MotionResult JobObjIpoKinAsync::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  MotionResult first = job::JOB_OK;
  auto counts = [&first](MotionResult r) {
    if (isMotionFailure(r) && !isMotionFailure(first)) first = r;
  };
  counts(job::readJobData(*handler, SectionNameList::g_setCmdEndPosACS, job::SECTION_MATCH_EXACT, PREPARE, m_target));
  counts(job::readJobData(*handler, SectionNameList::g_startposReady, job::SECTION_MATCH_EARLIER, PREPARE, m_start));
  counts(job::readJobData(*handler, SectionNameList::g_getAbsEndPos, job::SECTION_MATCH_EARLIER, PREPARE, m_axsCfg));
  counts(job::readJobData(*handler, SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT, PREPARE, m_factors));
  counts(job::readJobData(*handler, SectionNameList::g_objData, job::SECTION_MATCH_EXACT, PREPARE, m_obj));
  counts(job::readJobData(*handler, SectionNameList::g_objData, job::SECTION_MATCH_EXACT, EXECUTE, m_kinData));
  counts(job::readJobData(*handler, SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT, EXECUTE, m_cmd));
  // An optional input: if it cannot be read, the error is not counted and setPathStartVelJob()
  // does nothing.
  if (isMotionFailure(job::readJobData(*handler, SectionNameList::g_prepDynamics, job::SECTION_MATCH_EARLIER, PREPARE,
                                       m_pathVelStart))) {
    m_pathVelStart = nullptr;
  }
  IContainer* lines = nullptr;
  // Optional as well, and bound as mutable because calcAdditionalSafeZoneLinesJob() hands the line
  // container on to be filled. Without it that job ends at once with success.
  if (isMotionSuccess(handler->registerReadMutable(NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>::getMyID(),
                                                   &SectionNameList::g_safeZoneMod, job::SECTION_MATCH_EARLIER,
                                                   "JobObjIpoKinAsync::calcAdditionalSafeZoneLinesJob()", lines))) {
    m_safeZoneLines = containerCastMutable<NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>>(lines);
  }
  counts(job::readJobData(*handler, SectionNameList::g_geometryInput, job::SECTION_MATCH_EXACT,
                          "JobObjIpoKinAsync::calculateIPOPoint()", m_geometryInput));
  data::IKinData* kinData = m_kinData != nullptr ? m_kinData->get() : nullptr;
  m_velOverride = kinData != nullptr ? &kinData->getVelOverrideData() : nullptr;
  m_accOverride = kinData != nullptr ? &kinData->getAccOverrideData() : nullptr;
  return first;
}

std::string JobObjIpoKinAsync::getJobString() const {
  std::string s = "moveDirectAsync(";
  // Wide enough for any double in "%f".
  char buf[400];
  const cmd::KinPose t = m_target != nullptr ? m_target->get() : cmd::KinPose{};
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    // The longest "%f" output has 317 characters, so with the comma 318 of the 400 are used.
    std::snprintf(buf, sizeof buf, i == 0 ? "%f" : ",%f", t.addAxes[i]);
    s += buf;
  }
  const cmd::DynamicLimitsT f = m_factors != nullptr ? m_factors->get() : cmd::DynamicLimitsT{};
  char tail[1800];
  std::snprintf(tail, sizeof tail, ",velFact=%f,accFact=%f,decFact=%f,jrkAccFact=%f,jrkDecFact=%f)", f.vel, f.acc,
                f.dec, f.jerkAcc, f.jerkDec);
  return s + tail;
}

dia::IDia* JobObjIpoKinAsync::diagnosis() const {
  IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  return obj != nullptr ? obj->getDiagnosis() : nullptr;
}

// Gives the diagnosis the source position of the command. Called when the interpolator fails, and
// does nothing if the diagnosis or the command's frame is not available.
void JobObjIpoKinAsync::setSourceInfo() {
  dia::IDia* dia = diagnosis();
  cmd::ICmd* c = m_cmd != nullptr ? m_cmd->get() : nullptr;
  const cmd::ICmdFrame* frame = c != nullptr ? c->getFrame() : nullptr;
  if (dia != nullptr && frame != nullptr) {
    dia->setCmdSourceInfo(frame->getSourceInfo());
  }
}

// Sets up whichever interpolator is passed in, so m_ipo and the copies from getIpoCopy() start
// from the same data. JOB_E_NULL tells prepareJob() that an input was not bound, which it treats
// differently from a failed setup.
MotionResult JobObjIpoKinAsync::initIpo(IpoKinAsync& ipo) const {
  if (m_factors == nullptr || m_start == nullptr || m_target == nullptr || m_axsCfg == nullptr) {
    return job::JOB_E_NULL;
  }
  // A copy, so preparing the factors does not change the shared ones, and a second setup starts
  // from the same values.
  cmd::DynamicLimitsT f = m_factors->get();
  IpoKinAsyncHelper::prepareDynamicFactors(f);
  IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  const double cycleTime = obj != nullptr ? obj->getCycleTime() : 0.0;
  return ipo.init(m_start->get().addAxes, m_target->get().addAxes, m_axsCfg->get().cfg, f, diagnosis(), cycleTime);
}

job::JobResult JobObjIpoKinAsync::prepareJob() {
  const MotionResult r = initIpo(m_ipo);
  // A missing input is passed on as it is. Other failures get the command's source position and
  // are reported as JOB_E_IPO.
  if (r == job::JOB_E_NULL) {
    return r;
  }
  if (isMotionFailure(r)) {
    setSourceInfo();
    return job::JOB_E_IPO;
  }
  // The limits must be in place before the first cycle, because replan() passes them to the
  // interpolator.
  const MotionResult s = prepareDriveSLSData();
  if (isMotionFailure(s)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "prepareJob", __LINE__,
                        "Can't read axis object to get driveSLS data");
    return s;
  }
  m_targetDistance.set(m_ipo.getTotalWay());
  m_timeOffset = 0.0;
  // Makes m_current the start position, which replan() needs if the very first cycle already has a
  // changed override.
  m_ipo.updatePos(m_current);
  return job::JOB_OK;
}

// Collects for each additional axis the drive's speed limit and whether the motion may be adapted
// to it. The master's slave index is also the index in both arrays.
MotionResult JobObjIpoKinAsync::prepareDriveSLSData() {
  IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  IObjMaster* master = obj != nullptr ? obj->getMaster() : nullptr;
  if (master == nullptr) {
    return job::JOB_E_NULL;
  }
  obj_manager::IObjectManager* objects = motion::jobs::ExtDepMgr::getInstance().getObjectManager();
  for (std::uint32_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    // An index without an axis is normal and gets neutral entries. An assigned axis that cannot be
    // found, in contrast, fails the preparation.
    if (!master->isSlaveAssigned(i)) {
      m_slsVel[i] = 0.0;
      m_slsAdapt[i] = false;
      continue;
    }
    IObj* axis = objects != nullptr ? objects->findObject(master->getSlaveName(i).c_str(), ObjectType::Axis) : nullptr;
    IObjAxs* axs = axis != nullptr ? axis->toIObjAxs() : nullptr;
    const cfg::IAxsCfg* c = axs != nullptr ? axs->getAxsCfg() : nullptr;
    if (c == nullptr) {
      return job::JOB_E_STEP_FAILED;
    }
    m_slsVel[i] = c->getLimVelForDriveSLS();
    m_slsAdapt[i] = c->getEnabledForAdaptToDriveSLS();
  }
  return job::JOB_OK;
}

job::JobResult JobObjIpoKinAsync::setPathStartVelJob() {
  // No input, or a value below 1e-6 in either direction, means a start from rest, which needs no
  // change to the plan.
  if (m_pathVelStart == nullptr || std::fabs(m_pathVelStart->get()) < 1e-6) {
    return job::JOB_OK;
  }
  const double v = m_pathVelStart->get();
  const MotionResult r = m_ipo.setPathStartVel(v);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "setPathStartVelJob", __LINE__,
                        "Got error while setting path start to %f; error 0x%x", v, r);
    return job::JOB_E_STEP_FAILED;
  }
  return job::JOB_OK;
}

// Transforms start and target from axis to path coordinates and has the monitoring lines between
// them calculated. The line container is passed on only after both poses could be transformed.
job::JobResult JobObjIpoKinAsync::calcAdditionalSafeZoneLinesJob() {
  if (m_safeZoneLines == nullptr) {
    return job::JOB_OK;
  }
  cmd::ICmd* c = m_cmd != nullptr ? m_cmd->get() : nullptr;
  cmd::kin::IKinCmd* kin = c != nullptr ? c->toIKinCmd() : nullptr;
  if (kin == nullptr || m_start == nullptr || m_target == nullptr) {
    return job::JOB_E_NULL;
  }
  dia::IDia* dia = diagnosis();
  cmd::KinPose poses[2];
  const cmd::KinPose* inputs[2] = {&m_start->get(), &m_target->get()};
  for (int k = 0; k < 2; ++k) {
    const MotionResult r = kin->runFwdTrafoJobList(*inputs[k], poses[k], cmd::CoordSys::ACS, cmd::CoordSys::PCS);
    if (isMotionFailure(r)) {
      // Without a diagnosis object the failure is still returned, just not reported there.
      if (dia != nullptr) {
        dia::CmdSourceInfoInternal source{};
        if (c->getFrame() != nullptr) source = c->getFrame()->getSourceInfo();
        dia->setNewDiag(0x090F201Eu, r == job::JOB_E_POSE_NOT_TRANSFORMABLE ? 0x0C5604A1u : 0x0C57010Eu, source,
                        TRACE_FILE, "calcAdditionalSafeZoneLinesJob", __LINE__, "%s", "");
      }
      return r;
    }
  }
  // On a copy: executing at other times must not move the command's own interpolator.
  std::unique_ptr<IIpo> copy(getIpoCopy());
  // The cast also gives null when getIpoCopy() returned null, so one check covers both cases. The
  // unique_ptr frees the copy on each way out.
  auto* async = dynamic_cast<IpoKinAsync*>(copy.get());
  if (async == nullptr) {
    return job::JOB_E_IPO;
  }
  const MotionResult r = IpoKinAsyncSafeArea::calcAdditionalSafeZoneLines(kin, poses[0], poses[1], *async,
                                                                          m_safeZoneLines->getRef().lines, dia);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "calcAdditionalSafeZoneLinesJob", __LINE__,
                        "Can't calculate additional safe area monitoring lines");
    return r;
  }
  return job::JOB_OK;
}

// The caller owns the result. The copy gets start, target, configuration and factors, but not the
// current overrides, the drive mode or a path start velocity, so it describes the undisturbed
// motion.
IIpo* JobObjIpoKinAsync::getIpoCopy() const {
  auto* copy = new (std::nothrow) IpoKinAsync();
  if (copy == nullptr) {
    return nullptr;
  }
  if (isMotionFailure(initIpo(*copy))) {
    delete copy;
    return nullptr;
  }
  return copy;
}

job::JobResult JobObjIpoKinAsync::executeAbs(IIpo* ipo, double t, double* way, double* vel, double* acc, double* jrk) {
  if (ipo == nullptr) {
    return job::JOB_E_NULL;
  }
  return ipo->execute(t, way, vel, acc, jrk);
}

job::JobResult JobObjIpoKinAsync::prepareAbs(IIpo* ipo) {
  if (ipo == nullptr) {
    return job::JOB_E_NULL;
  }
  return isMotionFailure(ipo->prepare()) ? job::JOB_E_IPO : job::JOB_OK;
}

// Plans on from the given axis positions. The time of the old plan moves into m_timeOffset before
// m_t is cleared, which keeps the time from the start running on. With m_t = 0.5 and an offset of
// 1.0, the new offset is 1.5. All of this happens only after success, so after a failure the old
// values still differ and the next cycle tries again.
job::JobResult JobObjIpoKinAsync::replan(const AsyncPositions& pos, double v, double a,
                                         data::DriveSafetyOperationMode m) {
  const MotionResult r = m_ipo.replan(pos, v, a, m_slsVel, m_slsAdapt, m);
  if (isMotionFailure(r)) {
    setSourceInfo();
    return job::JOB_E_IPO;
  }
  m_timeOffset += m_t;
  m_t = 0.0;
  m_lastMode = m;
  m_lastVelOverride = v;
  m_lastAccOverride = a;
  return job::JOB_OK;
}

job::JobResult JobObjIpoKinAsync::executionJob() {
  IObj* cycle = m_obj != nullptr ? m_obj->get() : nullptr;
  data::IKinData* kinData = m_kinData != nullptr ? m_kinData->get() : nullptr;
  if (cycle == nullptr || kinData == nullptr) {
    return job::JOB_E_NULL;
  }
  const data::DriveSafetyOperationMode m = kinData->getDriveSLSOperationMode();
  const double v = m_velOverride != nullptr ? m_velOverride->getActiveOverrideValue() : 1.0;
  const double a = m_accOverride != nullptr ? m_accOverride->getActiveOverrideValue() : 1.0;
  // Compares the override factors themselves, and a change of drive mode counts too. This has to
  // happen before m_t advances, because m_current still holds the positions from the end of the
  // last cycle.
  if (std::fabs(m_lastVelOverride - v) > 1e-10 || std::fabs(m_lastAccOverride - a) > 1e-10 || m != m_lastMode) {
    const job::JobResult r = replan(m_current, v, a, m);
    if (isMotionFailure(r)) {
      return r;
    }
  }
  m_t += cycle->getRemainingCycleTime();
  m_time.set(m_t);
  double s = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  if (isMotionFailure(m_ipo.execute(m_t, &s, &vel, &acc, &jrk))) {
    setSourceInfo();
    return job::JOB_E_IPO;
  }
  // Published without an offset, so the code relies on the interpolator counting the way from the
  // start of the command, also after a new plan.
  m_length.set(s);
  m_vel.set(vel);
  m_acc.set(acc);
  m_jrk.set(jrk);
  // Must follow execute(), so that both the next replan() and calculateIPOPoint() see the
  // positions belonging to m_length.
  m_ipo.updatePos(m_current);
  cmd::ICmd* c = m_cmd != nullptr ? m_cmd->get() : nullptr;
  if (ipoFinished(c != nullptr && c->isRecursiveCall())) {
    const double o = m_t - m_ipo.getTotalTime();
    // Leaves the time beyond the end of the motion in the cycle. With 0.004 left, a total time of
    // 0.021 and m_t = 0.024, 0.003 remains. An excess greater than the cycle's remaining time
    // gives 0.
    cycle->setRemainingCycleTime(o <= cycle->getRemainingCycleTime() ? o : 0.0);
    return job::JOB_FINISHED;
  }
  cycle->setRemainingCycleTime(0.0);
  return job::JOB_OK;
}

// Publishes the progress data unless the call is recursive, then decides on the end. It uses
// m_length, so executionJob() has to store the new way first.
bool JobObjIpoKinAsync::ipoFinished(bool recursive) {
  data::IKinData* kinData = m_kinData != nullptr ? m_kinData->get() : nullptr;
  const double s = m_length.get();
  const double total = m_ipo.getTotalTime();
  if (!recursive && kinData != nullptr) {
    data::IpoKinAdditionalDataT add;
    add.distFromStart = s;
    add.distToTarget = m_ipo.getTotalWaySigned() - s;
    // The time is held at the planned end, so an overshoot in the last cycle does not show up in
    // the progress data.
    add.timeFromStart = m_timeOffset + std::min(total, m_t);
    add.timeToTarget = std::max(total - m_t, 0.0);
    kinData->setIpoAdditionalData(add);
  }
  // Time alone is not enough: the way must match the total within 1e-12. No calculation back to
  // the end is made, so the interpolator has to stay at its end value for later times.
  return m_t >= total && std::fabs(s - m_ipo.getTotalWaySigned()) < 1e-12;
}

job::JobResult JobObjIpoKinAsync::calculateIPOPoint() {
  if (m_geometryInput == nullptr) {
    return job::JOB_E_NULL;
  }
  const double x = m_geometryInput->get();
  // For the way just executed, the interpolator's own axis positions are taken. Other values are
  // found on the straight line between start and target.
  if (std::fabs(x - m_length.get()) < 1e-12) {
    m_kinematicsPos.getRef().addAxes = m_current;
  } else {
    calculateIPOPoint(x, m_kinematicsPos.getRef());
  }
  return job::JOB_OK;
}

// Writes only the additional axes of the pose and leaves its other fields as they are.
void JobObjIpoKinAsync::calculateIPOPoint(double x, cmd::KinPose& pose) const {
  const cmd::KinPose target = m_target != nullptr ? m_target->get() : cmd::KinPose{};
  // With practically no way the division below would have no useful result, so the target is
  // taken. The same holds when no start pose is bound.
  if (m_ipo.getTotalWay() < 1e-10 || m_start == nullptr) {
    pose.addAxes = target.addAxes;
    return;
  }
  // The limits keep the point between start and target. On a way of 50 from 10 to 30, x = 20 gives
  // f = 0.4 and a position of 18, while x = 60 is held at f = 1 and gives 30.
  const double f = std::clamp(x / m_ipo.getTotalWaySigned(), 0.0, 1.0);
  const cmd::KinPose& start = m_start->get();
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    pose.addAxes[i] = start.addAxes[i] + f * (target.addAxes[i] - start.addAxes[i]);
  }
}

job::JobResult JobObjIpoKinAsync::calculateIPOPoint(const job::JobListContext& context) const {
  // The casts give null if a container is missing or holds another type, and both are tested
  // before anything is written.
  const auto* length = containerCast<LengthJD>(context.input);
  auto* dest = containerCastMutable<PoseJD>(context.inOut);
  if (length == nullptr || dest == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "calculateIPOPoint", __LINE__,
                        "Invalid data types (length=%p, dest=%p)", static_cast<const void*>(length),
                        static_cast<const void*>(dest));
    return job::JOB_E_NULL;
  }
  // Goes straight to the line between start and target and does not use m_current, which belongs
  // to the execution cycle.
  calculateIPOPoint(length->get(), dest->getRef());
  return job::JOB_OK;
}

}  // namespace motion::core::ipo
