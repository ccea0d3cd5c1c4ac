/*
 * Derives a path velocity limit for a direct move from the drive limits of its axes. During
 * preparation calcSLSMoveDirect notes for each slot whether its axis takes part and how fast it
 * may go, asks the geometry for the first derivative at the start of the path and keeps the
 * highest path velocity at which no participating axis exceeds its limit. The result goes out
 * through m_vel. registerInputs must have fetched the object and the geometry before the job runs.
 */
#include "motion/core/job/misc/job_obj_sls_move_direct.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/geo/kin_basic_types_helper.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::job {

namespace {
constexpr const char* SLS_FILE = "motion.lib.jobs/private/src/impl/misc/job_obj_sls_move_direct";
constexpr const char* SLS_JOB = "JobObjSLSMoveDirect::calcSLSMoveDirect()";

MotionResult listResult(JobListTypes type) {
  return static_cast<std::uint32_t>(type) < 10u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
}

// The axis object of a slave slot, null when the slot is empty; found is
// false when an assigned slot's axis is not known.
IObjAxs* slaveAxis(IObj* kin, std::uint32_t slot, bool& found) {
  found = true;
  IObjMaster* master = kin != nullptr ? kin->getMaster() : nullptr;
  if (master == nullptr || !master->isSlaveAssigned(slot)) return nullptr;
  const std::string name = master->getSlaveName(slot);
  obj_manager::IObjectManager* objects = motion::jobs::ExtDepMgr::getInstance().getObjectManager();
  IObj* o = objects != nullptr ? objects->findObject(name.c_str(), ObjectType::Axis) : nullptr;
  IObjAxs* axis = o != nullptr ? o->toIObjAxs() : nullptr;
  found = axis != nullptr;
  return axis;
}
}  // namespace

JobObjSLSMoveDirect* JobObjSLSMoveDirect::createNew() const { return new (std::nothrow) JobObjSLSMoveDirect(); }

MotionResult JobObjSLSMoveDirect::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) return JOB_E_NULL;
  if (type != JOBLIST_PREPARATION) return listResult(type);
  // The result of addJob is passed on, so a refused job reaches the caller.
  return list->addJob([this]() { return calcSLSMoveDirect(); }, SLS_JOB, SectionNameList::g_dynamicsPreparationInit.id);
}

MotionResult JobObjSLSMoveDirect::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  const MotionResult r = publishJobData(*handler, SectionNameList::g_dynamicsPreparationInit, SLS_JOB, m_vel);
  return isMotionFailure(r) ? r : JOB_OK;
}

MotionResult JobObjSLSMoveDirect::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  const MotionResult a = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, SLS_JOB, m_geometry);
  // Read even if the geometry was not available; when both fail, the geometry's error is the one
  // returned.
  const MotionResult b = readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, SLS_JOB, m_obj);
  if (isMotionFailure(a)) return a;
  return isMotionFailure(b) ? b : JOB_OK;
}

MotionResult JobObjSLSMoveDirect::copyOutputs(IJobObject* other) const {
  auto* o = dynamic_cast<JobObjSLSMoveDirect*>(other);
  // An object of another class is left alone, and the call still succeeds.
  if (o != nullptr) o->m_vel.set(m_vel.get());
  return JOB_OK;
}

JobResult JobObjSLSMoveDirect::calcSLSMoveDirect() {
  if (m_obj == nullptr) return JOB_E_NULL;
  if (m_geometry == nullptr || m_geometry->get() == nullptr) return JOB_E_NULL;
  bool adapted[cmd::KIN_POSE_ADD_AXES] = {};
  double limit[cmd::KIN_POSE_ADD_AXES] = {};
  for (std::uint32_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    bool found = true;
    IObjAxs* axis = slaveAxis(m_obj->get(), i, found);
    // An assigned slot without a known axis stops the calculation, because its limit would be
    // missing from the result. m_vel then keeps its previous value.
    if (!found) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, SLS_FILE, __func__, __LINE__,
                          "No valid axis object but axis is existing slave with idx=%d of master", static_cast<int>(i));
      return JOB_E_STEP_FAILED;
    }
    const cfg::IAxsCfg* c = axis != nullptr ? axis->getAxsCfg() : nullptr;
    // An empty slot gets false and 0.0; the flag keeps that 0.0 from being used as a limit below.
    adapted[i] = c != nullptr && c->getEnabledForAdaptToDriveSLS();
    limit[i] = c != nullptr ? c->getLimVelForDriveSLS() : 0.0;
  }
  const cmd::KinPoseInfo info = m_geometry->get()->getKinPoseInfo();
  cmd::KinPose deriv;
  // The derivative is taken once, at parameter 0.0 counted from the start, so the limit reflects
  // the axis directions at that point of the path.
  const JobResult r = m_geometry->get()->getGeoDerivFromIpoParam(0.0, deriv, math::DERIV_1, PATH_REF_START);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, SLS_FILE, __func__, __LINE__,
                        "Can't calculate the derivation from the ipo parameter. Error code: 0x%x", r);
    return r;
  }
  // Start value of the minimum and therefore its upper bound: an axis that would allow more than
  // 1000 does not raise the result.
  double v = 1000.0;
  bool any = false;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    // Both conditions must hold: the axis is enabled for the adaptation, and the pose information
    // marks the slot as an additional axis.
    if (!adapted[i] || !geo::isAddAxis(info.axisInfo[i])) continue;
    // An axis moving in negative direction is as fast as one moving
    // forward: both directions are bounded.
    const double d = std::fabs(deriv.addAxes[i]);
    // An axis that hardly moves sets no bound, and skipping it avoids a division by almost zero.
    if (d <= 1e-10) continue;
    any = true;
    // A limit of 0.2 with a derivative of 0.5 allows a path velocity of 0.4; a second axis with
    // 0.6 and -2.0 allows 0.3, so 0.3 remains.
    v = std::min(v, limit[i] / d);
  }
  // When no participating axis moves, 0.0 is published instead of the start value 1000.
  m_vel.set(any ? v : 0.0);
  return JOB_OK;
}

}  // namespace motion::core::job
