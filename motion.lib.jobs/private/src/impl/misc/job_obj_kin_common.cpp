/*
 * Runs steps that kinematics commands share: it collects the axis configurations, obtains the end
 * pose in ACS, checks it against the position limits, runs the geometry during execution and
 * reduces modulo axes in both transformation directions. initKinAxsCfg fills m_kinAxsCfg, on which
 * checkPosACS and the modulo jobs depend. The end pose goes from setCmdEndPosACS through
 * m_cmdKinPosition to calcPosACS, which pairs it with the start for checkPosACS. The inputs are
 * pointers fetched in registerInputs, so that call has to come before the jobs.
 */
#include "motion/core/job/misc/job_obj_kin_common.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "geometry/geo_diag_send.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/unit_helper.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/misc/job_obj_kin_common";
using KinematicsPosJD = NamedType<cmd::KinPose, KinematicsPos___t>;

// Fills the diagnosis and hands r back, so that filling and returning fit in one expression. The
// builtins are default arguments and are evaluated at the call: a call in checkPosACS records that
// function and its line, not this helper's.
JobResult report(GeoDiag& diag, std::uint32_t mainCode, std::uint32_t detail, std::string text, JobResult r,
                 const char* function = __builtin_FUNCTION(), std::uint32_t line = __builtin_LINE()) {
  diag.function = function;
  diag.line = line;
  diag.mainCode = mainCode;
  diag.detailCode = detail;
  diag.text = std::move(text);
  diag.set = true;
  return r;
}
}  // namespace

JobObjKinCommon* JobObjKinCommon::createNew() const { return new (std::nothrow) JobObjKinCommon(); }

MotionResult JobObjKinCommon::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  switch (type) {
    case JOBLIST_EXECUTION:
      list->addJob([this]() { return callGeometryJobList(); }, "JobObjKinCommon::callGeometryJobList()",
                   SectionNameList::g_execGeometry.id);
      return JOB_OK;
    // The jobs pass their results on through members, and each is bound to its own section.
    // checkPosACS needs the configurations from initKinAxsCfg and the two poses from calcPosACS,
    // so its section must come after theirs.
    case JOBLIST_PREPARATION:
      list->addJob([this]() { return initKinAxsCfg(); }, "JobObjKinCommon::initKinAxsCfg()",
                   SectionNameList::g_initPrep.id);
      list->addJob([this]() { return calcPosACS(); }, "JobObjKinCommon::calcPosACS()", SectionNameList::g_calcPosACS.id);
      list->addJob([this]() { return checkPosACS(); }, "JobObjKinCommon::checkPosACS()",
                   SectionNameList::g_checkPosACS.id);
      list->addJob([this]() { return setCmdEndPosACS(); }, "JobObjKinCommon::setCmdEndPosACS()",
                   SectionNameList::g_setCmdEndPosACS.id);
      return JOB_OK;
    // Both transformation directions use the same routine, which gets its pose from the context of
    // the running list and not from a member.
    case JOBLIST_BWD_TRAFO:
      list->addJob([this](const JobListContext& c) { return moduloCalculation(c); },
                   "JobObjKinCommon::bwdModuloCalculation()", BwdTrafoSectionNameList::g_moduloACS.id);
      return JOB_OK;
    case JOBLIST_FWD_TRAFO:
      list->addJob([this](const JobListContext& c) { return moduloCalculation(c); },
                   "JobObjKinCommon::fwdModuloCalculation()", FwdTrafoSectionNameList::g_moduloPCS.id);
      return JOB_OK;
    default:
      return static_cast<std::uint32_t>(type) <= 9u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjKinCommon::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  // Publishing stops at the first failure, so the outputs after it stay unpublished.
  MotionResult r = publishJobData(*handler, SectionNameList::g_initPrep, "JobObjKinCommon::initKinAxsCfg()", m_kinAxsCfg);
  if (isMotionFailure(r)) return r;
  r = publishJobData(*handler, SectionNameList::g_initPrep, "JobObjKinCommon::initKinAxsCfg()", m_velDriveSLS);
  if (isMotionFailure(r)) return r;
  r = publishJobData(*handler, SectionNameList::g_execGeometry, "JobObjKinCommon::callGeometryJobList()", m_ipoKinPos);
  if (isMotionFailure(r)) return r;
  r = publishJobData(*handler, SectionNameList::g_setCmdEndPosACS, "JobObjKinCommon::setCmdEndPosACS()",
                     m_cmdKinPosition);
  return isMotionFailure(r) ? r : JOB_OK;
}

MotionResult JobObjKinCommon::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  MotionResult first = JOB_OK;
  // Remembers the first failure but lets the remaining reads go on, so one missing datum does not
  // leave the other inputs unread.
  auto keep = [&first](MotionResult r) {
    if (isMotionFailure(r) && !isMotionFailure(first)) first = r;
  };
  keep(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, "JobObjKinCommon::callGeometryJobList()",
                   m_cmdData));
  keep(readJobData(*handler, SectionNameList::g_execGeometry, SECTION_MATCH_EARLIER,
                   "JobObjKinCommon::callGeometryJobList()", m_ipoLength));
  keep(readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, "JobObjKinCommon::initKinAxsCfg()",
                   m_objData));
  keep(readJobData(*handler, SectionNameList::g_geometryOutput, SECTION_MATCH_EARLIER,
                   "JobObjKinCommon::callGeometryJobList()", m_geoOutput));
  keep(readJobData(*handler, SectionNameList::g_calcPosACS, SECTION_MATCH_EARLIER, "JobObjKinCommon::calcPosACS",
                   m_startPos));
  keep(readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, "JobObjKinCommon::registerInputs()",
                   m_geometryData));
  const NamedType<const cfg::IKinCfg*, ObjKinCfg___t>* kinCfg = nullptr;
  keep(readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, "JobObjKinCommon::registerInputs()",
                   kinCfg));
  // A missing container gives null here, which initKinAxsCfg later reports as JOB_E_NULL.
  m_kinCfg = kinCfg != nullptr ? kinCfg->get() : nullptr;
  return first;
}

MotionResult JobObjKinCommon::copyOutputs(IJobObject* other) const {
  auto* o = dynamic_cast<JobObjKinCommon*>(other);
  if (o == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  // The axis configurations and the end position are handed over; m_velDriveSLS and m_ipoKinPos of
  // the other object stay as they are.
  o->m_kinAxsCfg.set(m_kinAxsCfg.get());
  o->m_cmdKinPosition.set(m_cmdKinPosition.get());
  return JOB_OK;
}

// Returns r unchanged, so a job can send its diagnosis and leave in one statement.
JobResult JobObjKinCommon::sendDiag(const GeoDiag& diag, JobResult r) {
  sendGeoDiag(diag, diagnosisOf(obj()), command(), TRACE_FILE);
  return r;
}

JobResult JobObjKinCommon::initKinAxsCfg() {
  IObj* o = obj();
  if (o == nullptr) {
    return JOB_E_NULL;
  }
  // The kinematics' axis slots; an object without them cannot run a kinematics command.
  IObjMaster* assignment = o->getMaster();
  if (assignment == nullptr) {
    return JOB_E_NULL;
  }
  obj_manager::IObjectManager* objects = motion::jobs::ExtDepMgr::getInstance().getObjectManager();
  auto& slots = m_kinAxsCfg.getRef().cfg;
  for (std::uint32_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    // An empty slot is set to null, which checkPosACS skips and reduceSlot reports as not handled.
    if (!assignment->isSlaveAssigned(i)) {
      slots[i] = nullptr;
      continue;
    }
    IObj* axis = objects != nullptr ? objects->findObject(assignment->getSlaveName(i).c_str(), ObjectType::Axis) : nullptr;
    IObjAxs* axs = axis != nullptr ? axis->toIObjAxs() : nullptr;
    // Unlike an empty slot, an assigned slot whose axis cannot be found is an error, and so is a
    // missing object manager once a slot is assigned. The slots before it have already been
    // overwritten.
    if (axs == nullptr) {
      return JOB_E_STEP_FAILED;
    }
    slots[i] = axs->getAxsCfg();
  }
  // The configuration read with the inputs; without it the input is missing.
  if (m_kinCfg == nullptr) {
    return JOB_E_NULL;
  }
  m_velDriveSLS.set(m_kinCfg->getPathLimVelForDriveSLS());
  return JOB_OK;
}

JobResult JobObjKinCommon::setCmdEndPosACS() {
  IGeometryRead* geo = geometry();
  if (geo == nullptr) {
    return JOB_E_NULL;
  }
  cmd::KinPose pose;
  geo->getGeoKinPoseEnd(pose);
  // A pose already in ACS is stored as it is. Any other pose is handed to the backward
  // transformation as PCS, which writes straight into the published output.
  if (geo->getKinPoseInfo().coordSys == cmd::CoordSys::ACS) {
    m_cmdKinPosition.set(pose);
    return JOB_OK;
  }
  cmd::ICmd* c = command();
  cmd::kin::IKinCmd* kin = c != nullptr ? c->toIKinCmd() : nullptr;
  if (kin == nullptr) {
    return JOB_E_NULL;
  }
  const JobResult r = kin->runBwdTrafoJobList(pose, m_cmdKinPosition.getRef(), cmd::CoordSys::PCS, cmd::CoordSys::ACS);
  if (isMotionFailure(r)) {
    GeoDiag diag;
    // The arguments are evaluated before sendDiag starts, so report has already filled diag by the
    // time it is sent.
    return sendDiag(
        diag, report(diag, 0x090F201Du, r == JOB_E_POSE_NOT_TRANSFORMABLE ? 0x0C5604A1u : 0x0C57010Eu, "", r));
  }
  return r;
}

JobResult JobObjKinCommon::calcPosACS() {
  if (m_startPos == nullptr) {
    return JOB_E_NULL;
  }
  m_startACS.set(m_startPos->get());
  // The end is whatever m_cmdKinPosition holds at this moment, be it from setCmdEndPosACS or
  // handed over by copyOutputs.
  m_endACS.set(m_cmdKinPosition.get());
  return JOB_OK;
}

JobResult JobObjKinCommon::checkPosACS() {
  if (command() == nullptr || obj() == nullptr) {
    return JOB_E_NULL;
  }
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    const cfg::IAxsCfg* c = m_kinAxsCfg.get().cfg[i];
    // An empty slot has no limits to check, and a modulo axis is not held to its position limits.
    if (c == nullptr || c->getAxisModulo()) {
      continue;
    }
    const double lo = c->getLimPosMin();
    const double hi = c->getLimPosMax();
    const double s = m_startACS.get().addAxes[i];
    const double e = m_endACS.get().addAxes[i];
    // An axis that does not move is accepted even if it stands outside its limits.
    if (!(std::fabs(e - s) > 1e-10)) {
      continue;
    }
    // A move is refused when it ends outside and leads further out. With lo = 0 and a start of -5,
    // an end of -8 is refused while -2 is accepted, so an axis outside its range can be driven
    // back. The 1e-6 margin tolerates rounding at the limit itself.
    const bool below = e < lo - 1e-6 && e < s;
    const bool above = !below && e > hi + 1e-6 && e > s;
    if (!below && !above) {
      continue;
    }
    // The limit and the end value in the axis' position unit.
    double limit = below ? lo : hi;
    double end = e;
    const char* unitText = "";
    const cfg::IObjUnitCfg* units = c->getUnitCfg();
    if (units != nullptr) {
      // Changes limit and end for the message; the decision above was made on the unconverted
      // values. Without a unit configuration the text shows those values with no unit.
      UnitHelper::convertFromSI(UnitValueType::POSITION, units->getCfg(), unitText, limit, end);
    }
    // Wide enough for the axis number and any two doubles in "%0.3f".
    char buf[900];
    std::snprintf(buf, sizeof buf,
                  below ? "axis number: %d, limMin: %0.3f %s, posACS: %0.3f %s"
                        : "axis number: %d, limMax: %0.3f %s, posACS: %0.3f %s",
                  static_cast<int>(i), limit, unitText, end, unitText);
    GeoDiag diag;
    // The first offending axis ends the loop, so one call reports at most one axis. The axis
    // number in the text is the slot index counted from 0.
    return sendDiag(diag, report(diag, 0x090F2012u, below ? 0x0C560106u : 0x0C560107u, buf, JOB_E_STEP_FAILED));
  }
  return JOB_OK;
}

JobResult JobObjKinCommon::callGeometryJobList() {
  cmd::ICmd* c = command();
  cmd::kin::IKinCmd* geo = c != nullptr ? c->toIKinCmd() : nullptr;
  if (geo == nullptr || m_ipoLength == nullptr || m_geoOutput == nullptr) {
    return JOB_E_NULL;
  }
  const JobResult r = geo->runGeometryJobList(m_ipoLength->get());
  if (isMotionFailure(r)) {
    return r;
  }
  // Taken over after the run, since the geometry output is meant to be that of the new ipo length.
  // A failed run returns above and leaves the previous m_ipoKinPos.
  m_ipoKinPos.getRef() = m_geoOutput->get();
  return JOB_OK;
}

// The axis' settings as they are now: its configuration may change while the
// command exists.
bool JobObjKinCommon::reduceSlot(std::size_t slot, double& v) const {
  const cfg::IAxsCfg* c = m_kinAxsCfg.get().cfg[slot];
  if (c == nullptr) {
    return false;
  }
  if (c->getAxisModulo()) {
    v = modulo::Modulo::calcModulo(v, c->getAxisModuloValue());
  }
  return true;
}

JobResult JobObjKinCommon::moduloCalculation(const JobListContext& context) {
  // The pose is changed in place inside the caller's container; a container of another type is
  // refused before anything is written.
  auto* pose = containerCastMutable<KinematicsPosJD>(context.inOut);
  if (pose == nullptr) {
    return JOB_E_WRONG_TYPE;
  }
  auto& axes = pose->getRef().addAxes;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    const bool handled = reduceSlot(i, axes[i]);
    // Slots 3 to 5, counted from 0, are reduced with 180.0 when they have no axis configuration;
    // other slots without one keep their value. A non-modulo axis counts as handled, so a value of
    // 400 in its slot stays 400.
    if (!handled && i >= 3 && i <= 5) {
      axes[i] = modulo::Modulo::calcModuloEps(axes[i], 180.0, 1e-12);
    }
  }
  return JOB_OK;
}

}  // namespace motion::core::job
