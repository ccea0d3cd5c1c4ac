/*
 * Connects the job to the kernel and validates its points. registerInputs binds the pose and the
 * object datum, addJobsToJoblist puts a step into the final execution section, and in each cycle
 * that step passes position and cycle time to the inline overload of execute. checkParameter
 * judges a point list without storing it, while setJobData stores one without judging it, so the
 * check has to come first.
 */
#include "switch_on_path/job_obj_switch_on_path.h"

#include <cmath>

#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/job/job_env.h"
#include "motion/somo/debug_trace.h"
#include "motion/somo/ext_dep_mgr.h"

#undef SOMO_TRACE_FILE
#define SOMO_TRACE_FILE "impl/switch_on_path/job_obj_switch_on_path"

namespace motion::somo {

using core::job::JobResult;

namespace job {

const JobObjSwitchOnPath::StaticInfo& JobObjSwitchOnPath::getStaticInfo() {
  static const StaticInfo info{"JobObjSwitchOnPath", "JobObjSwitchOnPath::registerInputs()"};
  return info;
}

// Both reads are attempted before either result is judged, so both members are assigned even when
// one read fails; the pose's error is returned ahead of the object's. A code counts as a failure
// when it is negative as a signed 32-bit number, so positive codes pass.
core::MotionResult JobObjSwitchOnPath::registerInputs(core::job::IJobDataHandler* handler) {
  if (handler == nullptr) return core::job::JOB_E_NULL;
  const char* reader = getStaticInfo().readerName.c_str();
  const core::job::IJobSection* geo = ExtDepMgr::getInstance().getSection(SectionID::GEOMETRY_TOOL_OFFSET);
  const core::job::IJobSection* objData = ExtDepMgr::getInstance().getSection(SectionID::OBJ_DATA);
  const core::IContainer* found = nullptr;
  const core::MotionResult a = handler->registerRead(
      core::job::JobNamedType<core::cmd::KinPose, core::KinematicsPos___t>::getMyID(), geo,
      core::job::SECTION_MATCH_EARLIER, reader, found);
  m_kinPos = core::containerCast<core::job::JobNamedType<core::cmd::KinPose, core::KinematicsPos___t>>(found);
  // Cleared so that a failed second read cannot leave the pose container behind to be cast as the
  // object datum.
  found = nullptr;
  const core::MotionResult b = handler->registerRead(core::job::IObjDatum::getMyID(), objData,
                                                     core::job::SECTION_MATCH_EXACT, reader, found);
  m_objPtr = core::containerCast<core::job::IObjDatum>(found);
  if (static_cast<std::int32_t>(a) < 0) return a;
  if (static_cast<std::int32_t>(b) < 0) return b;
  return 0;
}

core::MotionResult JobObjSwitchOnPath::addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) {
  if (list == nullptr) return core::job::JOB_E_NULL;
  if (type != core::job::JOBLIST_EXECUTION) return core::job::JOB_E_NO_JOBS_FOR_LIST;
  const core::job::IJobSection* fin = ExtDepMgr::getInstance().getSection(SectionID::EXEC_FINAL);
  if (fin == nullptr) return core::job::JOB_E_STEP_FAILED;
  // The step captures this, so the job has to outlive the list that runs it.
  return list->addJob([this] { return execute(); }, getStaticInfo().name.c_str(), fin->id);
}

core::MotionResult JobObjSwitchOnPath::setJobData(const core::IContainer* data) {
  const auto* c = core::containerCast<SwitchOnPathParsList>(data);
  if (c == nullptr) {
    SOMO_TRACE_ERR("%s", "Invalid jobData");
    return core::job::JOB_E_WRONG_TYPE;
  }
  m_jobData.set(c->get());
  return 0;
}

core::MotionResult JobObjSwitchOnPath::checkParameter(const core::IContainer* data, core::dia::IDia* dia) const {
  const auto* c = core::containerCast<SwitchOnPathParsList>(data);
  if (c == nullptr) {
    SOMO_TRACE_ERR("%s", "jobData is invalid or nullptr");
    return core::job::JOB_E_STEP_FAILED;
  }
  if (c->get().points.empty()) {
    SOMO_TRACE_ERR("%s", "empty parameter container");
    return core::job::JOB_E_STEP_FAILED;
  }
  const char* message = nullptr;
  for (const auto& p : c->get().points) {
    // A null entry is skipped here just as the cycle skips it.
    if (p == nullptr) continue;
    // Quiet comparisons: NaN fails without raising a flag.
    if (!std::isgreaterequal(p->radius, 0.0)) {
      message = "invalid 'radius': should be >= 0";
      break;
    }
    if (!std::isgreaterequal(p->preTriggerTime, 0.0)) {
      message = "invalid 'preTriggerTime': should be >= 0";
      break;
    }
    if (p->action != SwitchOnPathAction::SET_SIGNAL && p->action != SwitchOnPathAction::RESET_SIGNAL) {
      message = "invalid 'action': should be SET_SIGNAL or RESET_SIGNAL";
    }
    if (p->mode != SwitchOnPathMode::ENTER_SPHERE) message = "invalid 'mode': only ENTER_SPHERE is currently supported";
    if (!m_rtSignals.isValidId(p->signalId)) {
      message = "invalid 'signalId': should be in range [0..99]";
      break;
    }
  }
  if (message == nullptr) return 0;
  // The refusal is reported once, through the diagnosis if there is one and otherwise through the
  // trace; the return code is the same.
  if (dia != nullptr) {
    dia->setNewDiag(0x090F2030u, 0x0C5701B1u, core::dia::CmdSourceInfo{}, SOMO_TRACE_FILE, __func__, __LINE__, "%s", message);
    dia->sendDiagnosis(SOMO_TRACE_FILE, __func__, __LINE__);
  } else {
    SOMO_TRACE_ERR("%s", message);
  }
  return core::job::JOB_E_WRONG_TYPE;
}

// Without a bound pose the cycle does nothing and returns 0. Without an object the cycle time is
// passed as 0.0, which turns the extrapolation off. With a cycle time of 0.002 and a
// preTriggerTime of 0.01 the overload looks 0.01 / 0.002 = 5 cycles ahead.
JobResult JobObjSwitchOnPath::execute() {
  const core::IObj* obj = m_objPtr != nullptr ? m_objPtr->get() : nullptr;
  const auto* kinObj = obj;
  if (m_kinPos == nullptr) return 0;
  const auto& pos = m_kinPos->get().pos;
  return execute({pos.x(), pos.y(), pos.z()}, kinObj != nullptr ? kinObj->getCycleTime() : 0.0);
}

JobResult JobObjSwitchOnPath::signalActionFailed() {
  SOMO_TRACE_ERR("%s", "signal action failed");
  return core::job::JOB_E_STEP_FAILED;
}

}  // namespace job
}  // namespace motion::somo
