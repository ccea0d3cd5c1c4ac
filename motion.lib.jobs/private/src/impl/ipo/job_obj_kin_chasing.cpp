/*
 * Lets the additional axes of a kinematics object catch up with a pose that is already being
 * interpolated, and reports when they have joined it. The register methods connect the shared
 * data, then the preparation jobs build one chasing interpolator per assigned axis and extend the
 * safe-zone lines. During execution getKinAxesStateJob seeds the interpolators once, and
 * calculateChasingStateJob copies the incoming pose in each call and overwrites the additional
 * axes with chased positions until they are synchronous. The jobs work on the shared m_axes, so
 * initKinAxsDataJob has to fill it before the execution jobs run.
 */
#include "motion/core/ipo/job_obj_kin_chasing.h"

#include <algorithm>
#include <cmath>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/dynamic_limits_helper.h"
#include "motion/core/i_obj.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/ipo_kin_async_safe_area.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/safe_zones/intersection_aabox.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::ipo {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/ipo/job_obj_kin_chasing";
using job::SectionNameList;
}  // namespace

JobObjKinChasing::~JobObjKinChasing() { releaseAxes(); }

// m_axes owns its interpolators through raw pointers, so clearing the vector alone would leak
// them. Both the destructor and a repeated initKinAxsDataJob rely on this.
void JobObjKinChasing::releaseAxes() {
  for (SingleAxis& a : m_axes) {
    delete a.ipo;
    a.ipo = nullptr;
  }
  m_axes.clear();
}

MotionResult JobObjKinChasing::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) {
    return job::JOB_E_NULL;
  }
  switch (type) {
    case job::JOBLIST_PREPARATION:
      list->addJob([this]() { return initKinAxsDataJob(); }, "JobObjKinChasing::initKinAxsDataJob()",
                   SectionNameList::g_initPrep.id);
      list->addJob([this]() { return calcAdditionalSafeZoneLinesJob(); },
                   "JobObjKinChasing::calcAdditionalSafeZoneLinesJob()", SectionNameList::g_safeZoneMod.id);
      return job::JOB_OK;
    case job::JOBLIST_EXECUTION:
      list->addJob([this]() { return getKinAxesStateJob(); }, "JobObjKinChasing::getKinAxesStateJob()",
                   SectionNameList::g_preExec.id);
      list->addJob([this]() { return calculateChasingStateJob(); }, "JobObjKinChasing::calculateChasingStateJob()",
                   SectionNameList::g_execPostProcess.id);
      return job::JOB_OK;
    default:
      // Types up to 9 are valid lists for which there is nothing to add here, and larger ones are
      // unknown. The unsigned cast turns a negative value into a large one, so it also ends up as
      // JOB_E_LIST_TYPE.
      return static_cast<std::uint32_t>(type) <= 9u ? job::JOB_E_NO_JOBS_FOR_LIST : job::JOB_E_LIST_TYPE;
  }
}

// Publishes the address-stable member m_ipoKinPos, which calculateChasingStateJob refills in each
// successful call, so this object must outlive its readers.
MotionResult JobObjKinChasing::registerOutputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  const MotionResult r = job::publishJobData(*handler, SectionNameList::g_execPostProcess,
                                             "JobObjKinChasing::calculateChasingStateJob()", m_ipoKinPos);
  return isMotionFailure(r) ? r : job::JOB_OK;
}

MotionResult JobObjKinChasing::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  // The object, command and kinematics data are kept; their containers
  // are needed only here.
  const NamedType<IObj*, IObjPtr___t>* objData = nullptr;
  const NamedType<cmd::ICmd*, ICmdPtr___t>* cmdData = nullptr;
  const NamedType<data::IKinData*, ObjKinData___t>* kinData = nullptr;
  // All six reads are attempted before any result is checked. The pose is read from an earlier
  // publication than g_execPostProcess because this object publishes its own pose in that same
  // section; an exact match would find its own output instead of the input.
  const MotionResult r[6] = {
      job::readJobData(*handler, SectionNameList::g_execPostProcess, job::SECTION_MATCH_EARLIER,
                       "JobObjKinChasing::calculateChasingStateJob()", m_ipoKinPosIn),
      job::readJobData(*handler, SectionNameList::g_posACSReady, job::SECTION_MATCH_EARLIER,
                       "JobObjKinChasing::calcAdditionalSafeZoneLinesJob()", m_target),
      job::readJobData(*handler, SectionNameList::g_getAbsEndPos, job::SECTION_MATCH_EARLIER,
                       "JobObjKinChasing::setCmdEndPosACS()", m_axsCfg),
      job::readJobData(*handler, SectionNameList::g_objData, job::SECTION_MATCH_EXACT,
                       "JobObjKinChasing::prepareJob()", objData),
      job::readJobData(*handler, SectionNameList::g_objData, job::SECTION_MATCH_EXACT,
                       "JobObjKinChasing::executionJob()", kinData),
      job::readJobData(*handler, SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT,
                       "JobObjKinChasing::executionJob()", cmdData),
  };
  IContainer* lines = nullptr;
  // The safe-zone lines are optional: a failed read is not part of r and does not fail the
  // registration. With m_safeZoneLines null, calcAdditionalSafeZoneLinesJob has nothing to do and
  // returns JOB_OK.
  if (isMotionSuccess(handler->registerReadMutable(NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>::getMyID(),
                                                   &SectionNameList::g_safeZoneMod, job::SECTION_MATCH_EARLIER,
                                                   "JobObjKinChasing::calcAdditionalSafeZoneLinesJob()", lines))) {
    m_safeZoneLines = containerCastMutable<NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>>(lines);
  }
  for (const MotionResult x : r) {
    if (isMotionFailure(x)) return x;
  }
  // The containers may be dereferenced only after the loop above has ruled out failed reads. The
  // pointers inside them can still be null, hence the fallbacks for the overrides and the cycle
  // time.
  m_obj = objData->get();
  m_cmd = cmdData->get();
  m_kinData = kinData->get();
  m_velOverride = m_kinData != nullptr ? &m_kinData->getVelOverrideData() : nullptr;
  m_accOverride = m_kinData != nullptr ? &m_kinData->getAccOverrideData() : nullptr;
  m_cycleTime = m_obj != nullptr ? m_obj->getCycleTime() : 0.0;
  return job::JOB_OK;
}

// Without override data the factor is 1.0, so the configured limit applies unscaled.
double JobObjKinChasing::velOverride() const {
  return m_velOverride != nullptr ? m_velOverride->getActiveOverrideValue() : 1.0;
}
double JobObjKinChasing::accOverride() const {
  return m_accOverride != nullptr ? m_accOverride->getActiveOverrideValue() : 1.0;
}

// Reduces a velocity to what the drive safety mode permits, if the axis is enabled for this. With
// vel 200 and slsVel 50, safe limited speed gives 50, safe hold gives 0 and other modes leave 200.
// A vel of 30 stays 30 under limited speed.
double JobObjKinChasing::getVelAxsIpoEff(double vel, double slsVel, bool adapt) const {
  if (!adapt || m_kinData == nullptr) return vel;
  const data::DriveSafetyOperationMode m = m_kinData->getDriveSLSOperationMode();
  if (m == data::SOM_SAFE_LIMITED_SPEED) return std::min(vel, slsVel);
  if (m == data::SOM_SAFE_HOLD) return 0.0;
  return vel;
}

// Looks up the configuration by slot number, not by position in m_axes. The result is null when no
// configuration was read or the slot has none, so callers must check it.
const cfg::IAxsCfg* JobObjKinChasing::axisCfg(const SingleAxis& a) const {
  return m_axsCfg != nullptr ? m_axsCfg->get().cfg[a.index] : nullptr;
}

// Adds the braking distance from the current velocity and acceleration to the positions already in
// pose, so the caller must fill pose with the current positions first. A distance of 10 with
// factor 1.3 shifts the axis by 13. Axes without data or configuration keep their position.
void JobObjKinChasing::getBrakePos(cmd::KinPose& pose, double factor) const {
  for (const SingleAxis& a : m_axes) {
    const cfg::IAxsCfg* c = axisCfg(a);
    if (a.data == nullptr || c == nullptr) continue;
    const data::IpoAxsDataT ipo = a.data->getIpoData();
    const cfg::AxsLimT l = c->getLim();
    pose.addAxes[a.index] += factor * CollisionAvoidance::getBrakingDistance(ipo.vel, ipo.acc, l.dec, l.jerkDec);
  }
}

job::JobResult JobObjKinChasing::initKinAxsDataJob() {
  IObjMaster* master = m_obj != nullptr ? m_obj->getMaster() : nullptr;
  if (master == nullptr) {
    return job::JOB_E_NULL;
  }
  obj_manager::IObjectManager* objects = motion::jobs::ExtDepMgr::getInstance().getObjectManager();
  // Dropping the old axes first lets the job run again without duplicate entries or leaked
  // interpolators.
  releaseAxes();
  for (std::uint32_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    if (!master->isSlaveAssigned(i)) {
      // Slots without an axis get neutral values, so nothing from an earlier run remains. They
      // also get no entry in m_axes: with slots 0 and 2 assigned, m_axes has two entries whose
      // index is 0 and 2.
      m_slsVel[i] = 0.0;
      m_slsAdapt[i] = false;
      continue;
    }
    const std::string name = master->getSlaveName(i);
    IObj* axis = objects != nullptr ? objects->findObject(name.c_str(), ObjectType::Axis) : nullptr;
    IObjAxs* axs = axis != nullptr ? axis->toIObjAxs() : nullptr;
    if (axs == nullptr || axs->getAxsCfg() == nullptr) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "initKinAxsDataJob", __LINE__, "Did not find the axis %s.",
                          name.c_str());
      return job::JOB_E_STEP_FAILED;
    }
    const cfg::IAxsCfg* c = axs->getAxsCfg();
    // The chasing calculation uses plain position differences with no wrap-around. On a modulo 360
    // axis a step from 359 to 1 would count as -358 instead of 2 and give a wrong velocity.
    if (c->getAxisModulo()) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "initKinAxsDataJob", __LINE__,
                          "modulo axes are not allowed (right now). problem with axis %s", name.c_str());
      return job::JOB_E_STEP_FAILED;
    }
    SingleAxis a;
    a.ipo = getIpo(IPO_KIND_CHASING_ALPHA);
    // The cast also fails for a null pointer, so one check covers a failed creation and an
    // unsuitable type. The interpolator is not in m_axes yet, so releaseAxes would not find it and
    // it has to be deleted here.
    if (dynamic_cast<IChasingIpo*>(a.ipo) == nullptr) {
      delete a.ipo;
      return job::JOB_E_IPO;
    }
    a.data = axs->getData();
    a.index = i;
    m_slsVel[i] = c->getLimVelForDriveSLS();
    m_slsAdapt[i] = c->getEnabledForAdaptToDriveSLS();
    m_axes.push_back(a);
  }
  return job::JOB_OK;
}

job::JobResult JobObjKinChasing::calcAdditionalSafeZoneLinesJob() {
  if (m_safeZoneLines == nullptr) {
    return job::JOB_OK;
  }
  cmd::kin::IKinCmd* kin = m_cmd != nullptr ? m_cmd->toIKinCmd() : nullptr;
  if (kin == nullptr || m_kinData == nullptr || m_target == nullptr || m_axsCfg == nullptr) {
    return job::JOB_E_NULL;
  }
  dia::IDia* dia = m_obj != nullptr ? m_obj->getDiagnosis() : nullptr;
  cmd::KinPose sA;
  sA.addAxes = m_kinData->getIpoPos();
  cmd::KinPose bA = sA;
  // bA is where the axes could come to rest when braking from now on, with a 30 percent margin on
  // the braking distance.
  getBrakePos(bA, 1.3);
  cmd::KinPose s, b, e;
  const cmd::KinPose* in[3] = {&sA, &bA, &m_target->get()};
  cmd::KinPose* out[3] = {&s, &b, &e};
  // Transforms start, braking and target pose from ACS to PCS. All three must succeed before the
  // shared list is touched, so a failed transformation leaves the lines unchanged.
  for (int k = 0; k < 3; ++k) {
    const MotionResult r = kin->runFwdTrafoJobList(*in[k], *out[k], cmd::CoordSys::ACS, cmd::CoordSys::PCS);
    if (isMotionFailure(r)) {
      if (dia != nullptr) {
        dia::CmdSourceInfoInternal source{};
        // m_cmd cannot be null here, because kin was obtained from it and has been checked above.
        if (m_cmd->getFrame() != nullptr) source = m_cmd->getFrame()->getSourceInfo();
        dia->setNewDiag(0x090F201Eu, r == job::JOB_E_POSE_NOT_TRANSFORMABLE ? 0x0C5604A1u : 0x0C57010Eu, source,
                        TRACE_FILE, "calcAdditionalSafeZoneLinesJob", __LINE__, "%s", "");
      }
      return r;
    }
  }
  // This is a reference into the shared container, so the lines added here are seen by its other
  // readers. The two straight lines run from the start to the braking position and from there to
  // the target.
  auto& lines = m_safeZoneLines->getRef().lines;
  lines.push_back({s, b});
  lines.push_back({b, e});
  IpoKinAsync async;
  // The asynchronous movement starts at the braking position, not at the current one, to match the
  // second line from b to e.
  if (isMotionFailure(async.init(bA.addAxes, m_target->get().addAxes, m_axsCfg->get().cfg,
                                 cmd::DynamicLimitsT{1.0, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0}, dia, m_cycleTime))) {
    return job::JOB_E_IPO;
  }
  const MotionResult r = IpoKinAsyncSafeArea::calcAdditionalSafeZoneLines(kin, b, e, async, lines, dia);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "calcAdditionalSafeZoneLinesJob", __LINE__,
                        "Can't calculate additional safe area monitoring lines");
    return r;
  }
  return job::JOB_OK;
}

job::JobResult JobObjKinChasing::getKinAxesStateJob() {
  // Only the first successful pass reads the axes. Seeding again would overwrite the state that
  // calculateChasingStateJob carries from cycle to cycle. An early error return leaves the flag
  // unset, so the next call starts over.
  if (m_axesStateRead) {
    return job::JOB_OK;
  }
  for (SingleAxis& a : m_axes) {
    const cfg::IAxsCfg* c = axisCfg(a);
    if (a.data == nullptr || c == nullptr) {
      return job::JOB_E_NULL;
    }
    const data::IpoAxsDataT ipo = a.data->getIpoData();
    a.lastPos = ipo.pos;
    a.lastVel = ipo.vel;
    a.lastAcc = ipo.acc;
    const cfg::AxsLimT l = c->getLim();
    // One limit serves both directions, so the smaller one is taken: 300 forward and 250 backward
    // give 250.
    a.velLimit = std::min(l.velPos, l.velNeg);
    a.accLimit = l.acc;
    chasing(a).init(m_cycleTime, ipo.pos, ipo.vel, ipo.acc);
    a.ipo->setCmdMaxVelocity(a.velLimit);
    a.ipo->setActCmdVelocity(getVelAxsIpoEff(a.velLimit * velOverride(), m_slsVel[a.index], m_slsAdapt[a.index]));
    double jrkAcc = l.jerkAcc;
    double jrkDec = l.jerkDec;
    double dec = l.dec;
    // The limits go through the helper before the setters below, so that the interpolator gets the
    // values as they stand after this call.
    DynamicLimitsHelper::getMeaningfulLimits(jrkAcc, jrkDec, a.accLimit, dec, a.velLimit, m_cycleTime, 0.01);
    a.ipo->setCmdMaxAcceleration(a.accLimit * accOverride());
    a.ipo->setCmdMaxDeceleration(dec);
    a.ipo->setCmdMaxJerkAcc(jrkAcc);
    a.ipo->setCmdMaxJerkDec(jrkDec);
  }
  m_axesStateRead = true;
  return job::JOB_OK;
}

job::JobResult JobObjKinChasing::calculateChasingStateJob() {
  if (m_ipoKinPosIn == nullptr) {
    return job::JOB_E_NULL;
  }
  // Starts from the complete incoming pose, so everything except the chasing axes passes through
  // unchanged. Once the axes are synchronous, this copy is the whole job.
  m_ipoKinPos.set(m_ipoKinPosIn->get());
  if (m_syncd) {
    return job::JOB_OK;
  }
  // Assumes that all axes are synchronous until one of them proves otherwise in the loop.
  m_syncd = true;
  if (m_axes.empty()) {
    m_chasingTime += m_cycleTime;
    return job::JOB_OK;
  }
  const double dt = m_cycleTime;
  cmd::KinPose& out = m_ipoKinPos.getRef();
  for (SingleAxis& a : m_axes) {
    // The incoming position must be read before the same element is overwritten with the chased
    // position p further down.
    const double w = out.addAxes[a.index];
    const double v = dt > 0.0 ? (w - a.lastPos) / dt : 0.0;
    double acc = 0.0;
    double jrk = 0.0;
    // While the chasing time is 0, lastVel and lastAcc still hold the axis's own state rather than
    // that of the incoming path, so acceleration and jerk stay 0. Later, with dt 0.01, a step from
    // 10 to 10.5 gives v 50, and a lastVel of 48 gives acc 200.
    if (m_chasingTime != 0.0 && dt > 0.0) {
      acc = (v - a.lastVel) / dt;
      jrk = (acc - a.lastAcc) / dt;
    }
    chasing(a).setMasterValues(w, v, acc, jrk);
    // From here on the last values describe the incoming path, not the interpolator output p,
    // because the next differences are formed on the path.
    a.lastPos = w;
    a.lastVel = v;
    a.lastAcc = acc;
    // Overrides and the safety mode can change during the movement, so velocity and acceleration
    // are set again in each cycle. Deceleration and jerk keep the values from getKinAxesStateJob.
    a.ipo->setActCmdVelocity(getVelAxsIpoEff(a.velLimit * velOverride(), m_slsVel[a.index], m_slsAdapt[a.index]));
    a.ipo->setCmdMaxAcceleration(a.accLimit * accOverride());
    double p = 0.0, sv = 0.0, sa = 0.0, sj = 0.0;
    const MotionResult r = a.ipo->execute(m_chasingTime, &p, &sv, &sa, &sj);
    if (isMotionFailure(r)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "calculateChasingStateJob", __LINE__,
                          "chasing interpolator failed with result 0x0%x", r);
      return job::JOB_E_STEP_FAILED;
    }
    out.addAxes[a.index] = p;
    // A single axis that is still chasing keeps the whole job unfinished, and the next cycle
    // executes all axes again, including those that had reached their end.
    if (r != IPO_END_REACHED) {
      m_syncd = false;
    }
  }
  m_chasingTime += dt;
  return m_syncd ? job::JOB_OK : job::JOB_NOT_FINISHED;
}

}  // namespace motion::core::ipo
