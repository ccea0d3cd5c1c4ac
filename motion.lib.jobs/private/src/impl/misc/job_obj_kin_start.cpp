/*
 * Sets the start position and start velocity of a kinematics command from the current state of its
 * axes. changeStartPosJob takes the interpolated axis positions as the start. changeStartVelJob
 * runs the geometry ahead by m_step, compares the resulting axis positions with that start and
 * turns the current axis velocities into one path velocity, which checkStartVelJob caps at the
 * limit of the first zone. The jobs share m_startPos and m_velStart and must run in this order,
 * which rests on the sections they are bound to.
 */
#include "motion/core/job/misc/job_obj_kin_start.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/geo/kin_basic_types_helper.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::job {

namespace {
constexpr const char* NB_FILE = "motion.lib.jobs/private/src/impl/misc/job_obj_kin_nonbuffered";
constexpr const char* START_POS = "JobObjKinNonbuffered::changeStartPosJob()";
constexpr const char* START_VEL = "JobObjKinNonbuffered::changeStartVelJob()";
constexpr const char* CHECK_VEL = "JobObjKinNonbuffered::checkStartVelJob()";

MotionResult listResult(JobListTypes type) {
  return static_cast<std::uint32_t>(type) < 10u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
}

// The axis object of a slave slot, null when the slot is empty; found is
// false when an assigned slot's axis is not known.
IObjAxs* slaveAxis(IObj* kin, std::uint32_t slot, bool& found, std::string& name) {
  // True up front, because a missing master or an empty slot is not a failure.
  found = true;
  IObjMaster* master = kin != nullptr ? kin->getMaster() : nullptr;
  if (master == nullptr || !master->isSlaveAssigned(slot)) return nullptr;
  // Filled in before the lookup, so that the caller can name the axis in its trace when it is not
  // found.
  name = master->getSlaveName(slot);
  obj_manager::IObjectManager* objects = motion::jobs::ExtDepMgr::getInstance().getObjectManager();
  IObj* o = objects != nullptr ? objects->findObject(name.c_str(), ObjectType::Axis) : nullptr;
  IObjAxs* axis = o != nullptr ? o->toIObjAxs() : nullptr;
  found = axis != nullptr;
  return axis;
}
}  // namespace

// --- JobObjKinNonbuffered ---

JobObjKinNonbuffered* JobObjKinNonbuffered::createNew() const { return new (std::nothrow) JobObjKinNonbuffered(); }

MotionResult JobObjKinNonbuffered::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) return JOB_E_NULL;
  if (type != JOBLIST_PREPARATION) return listResult(type);
  list->addJob([this]() { return changeStartPosJob(); }, START_POS, SectionNameList::g_initPrep.id);
  list->addJob([this]() { return changeStartVelJob(); }, START_VEL, SectionNameList::g_dynamicsPreparationInit.id);
  list->addJob([this]() { return checkStartVelJob(); }, CHECK_VEL, SectionNameList::g_prepAddDynamics.id);
  return JOB_OK;
}

MotionResult JobObjKinNonbuffered::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  // The array is filled completely before a result is looked at, so a failure in one does not keep
  // the others from being published.
  const MotionResult r[] = {
      publishJobData(*handler, SectionNameList::g_modStartPos, START_POS, m_startPos),
      publishJobData(*handler, SectionNameList::g_dynamicsPreparationInit, START_VEL, m_velStart),
      publishJobData(*handler, SectionNameList::g_modStartPos, START_POS, m_noBlending),
  };
  for (MotionResult x : r) {
    if (isMotionFailure(x)) return x;
  }
  return JOB_OK;
}

MotionResult JobObjKinNonbuffered::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  const NamedType<IObj*, IObjPtr___t>* obj = nullptr;
  const NamedType<cmd::ICmd*, ICmdPtr___t>* c = nullptr;
  const MotionResult r[] = {
      readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, START_POS, m_kinData),
      readJobData(*handler, SectionNameList::g_geometryACSReady, SECTION_MATCH_EARLIER, START_VEL, m_acsPos),
      readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, START_VEL, obj),
      readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, START_VEL, c),
  };
  m_obj = obj != nullptr ? obj->get() : nullptr;
  m_kinCmd = c != nullptr && c->get() != nullptr ? c->get()->toIKinCmd() : nullptr;
  // Reset before the read, so that a pointer from an earlier registration cannot survive when no
  // zones are published this time.
  m_zones = nullptr;
  const IContainer* found = nullptr;
  const MotionResult z =
      handler->readWhenAvailable(ZoneMgrJD::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EXACT, found);
  if (z == 0) {
    const auto* zm = containerCast<ZoneMgrJD>(found);
    // Zones are optional: a datum that was not published is accepted and leaves m_zones null,
    // while a different error is returned at once, ahead of failures collected in r.
    m_zones = zm != nullptr ? zm->get() : nullptr;
  } else if (z != JOB_E_DATUM_NOT_PUBLISHED) {
    return z;
  }
  for (MotionResult x : r) {
    if (isMotionFailure(x)) return x;
  }
  return JOB_OK;
}

JobResult JobObjKinNonbuffered::changeStartPosJob() {
  data::IKinData* kd = m_kinData != nullptr ? m_kinData->get() : nullptr;
  if (kd == nullptr) return JOB_E_NULL;
  // The axis positions go into addAxes; the rest of the start pose is left untouched.
  m_startPos.getRef().addAxes = kd->getIpoPos();
  return JOB_OK;
}

JobResult JobObjKinNonbuffered::changeStartVelJob() {
  data::IKinData* kd = m_kinData != nullptr ? m_kinData->get() : nullptr;
  auto* geo = m_kinCmd;
  if (kd == nullptr || m_acsPos == nullptr || geo == nullptr) return JOB_E_NULL;
  std::array<double, cmd::KIN_POSE_ADD_AXES> vel{};
  for (std::uint32_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    bool found = true;
    std::string name;
    IObjAxs* axis = slaveAxis(m_obj, i, found, name);
    if (!found) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, NB_FILE, __func__, __LINE__, "Did not find the axis %s.", name.c_str());
      return JOB_E_STEP_FAILED;
    }
    data::IAxsData* d = axis != nullptr ? axis->getData() : nullptr;
    // An empty slot counts as standing still.
    vel[i] = d != nullptr ? d->getIpoVel() : 0.0;
  }
  // The run has to come before m_acsPos is read below, because the direction is the difference
  // between the pose it produces and the start.
  const std::uint32_t r = geo->runGeometryJobList(m_step);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, NB_FILE, __func__, __LINE__,
                        "Could not run geometry JobList. Result: 0x%x", r);
    return JOB_E_STEP_FAILED;
  }
  std::size_t k = 0;
  double dk = 0.0;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    // Change of axis i per unit of path: going from 10.0 to 10.02 with an m_step of 0.01 gives
    // 2.0. m_step must not be zero.
    const double dir = (m_acsPos->get().addAxes[i] - m_startPos.get().addAxes[i]) / m_step;
    // Keep the axis that moves most along the path, since dividing by the largest derivative
    // amplifies errors least. On a tie the lower index stays.
    if (std::fabs(dir) > std::fabs(dk)) {
      dk = dir;
      k = i;
    }
  }
  double v = 0.0;
  // If the chosen axis stands still, or no axis moves noticeably along the path, the start
  // velocity stays 0 and a division by almost zero is avoided.
  if (std::fabs(vel[k]) > 1e-6 && std::fabs(dk) > 1e-6) {
    // An axis velocity of 0.5 and a derivative of 2.0 give a path velocity of 0.25, which an
    // override of 0.5 raises to 0.5. The override is taken as at least 0.1, so it can raise the
    // value tenfold at most and never divides by zero.
    v = (vel[k] / dk) / std::max(kd->getOverrideValueUser(), 0.1);
  }
  m_velStart.set(v);
  return JOB_OK;
}

JobResult JobObjKinNonbuffered::checkStartVelJob() {
  // Without a zone manager or a first zone the velocity from changeStartVelJob stays as it is.
  const ipo::Zone* first = m_zones != nullptr ? m_zones->getFirstZoneOfCmd() : nullptr;
  if (first != nullptr) {
    // The first zone's velocity limit: the start may not be faster than it.
    m_velStart.set(std::min(m_velStart.get(), first->limits.velMax));
  }
  return JOB_OK;
}

}  // namespace motion::core::job
