/*
 * Holds a command back in preparation while the command it must wait for is still pending.
 * registerInputs fetches the object and command containers, addJobsToJoblist puts one job on the
 * preparation list, and that job looks through both containers afresh on each run. The outcome is
 * kept as a flag on the command's own frame and returned as the job result.
 */
#include "motion/core/job/job_obj_pre_wait.h"

#include <new>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/job_env.h"
#include "motion/jobs/ext_dep_mgr.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/wait/job_obj_pre_wait";
constexpr const char* JOB_NAME = "JobObjPreWait::clearAndCheckWaitActive()";

// Accepts null because the job passes its own frame along even when the command has none.
void setPreWaitFlag(cmd::ICmdFrame* frame, bool value) {
  if (frame != nullptr) {
    frame->setCmdFrameFlag(cmd::CmdFrameFlags::PRE_WAIT_ACTIVE, value);
  }
}
}  // namespace

JobObjPreWait* JobObjPreWait::createNew() const { return new (std::nothrow) JobObjPreWait(); }

MotionResult JobObjPreWait::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  if (type == JOBLIST_PREPARATION) {
    // The lambda captures this, so the object must outlive the list's use of the job.
    list->addJob([this]() { return clearAndCheckWaitActive(); }, JOB_NAME, SectionNameList::g_preWait.id);
    return 0;
  }
  // The unsigned cast turns a negative type into a large number, so it gets JOB_E_LIST_TYPE just
  // like 10 and above.
  return static_cast<std::uint32_t>(type) < 10u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
}

MotionResult JobObjPreWait::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  MotionResult r = readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, JOB_NAME, m_obj);
  if (r == 0) {
    r = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, JOB_NAME, m_cmd);
  }
  return r;
}

JobResult JobObjPreWait::clearAndCheckWaitActive() {
  cmd::ICmd* command = m_cmd != nullptr ? m_cmd->get() : nullptr;
  cmd::ICmdFrame* own = command != nullptr ? command->getFrame() : nullptr;
  cmd::ICmdFrame* ahead = own != nullptr ? own->getNext() : nullptr;
  bool pending = false;
  if (ahead != nullptr) {
    // With a next frame the axis's active command is not asked; states ordered before DONE count
    // as pending.
    pending = static_cast<std::uint32_t>(ahead->getCmdState()) < static_cast<std::uint32_t>(cmd::CmdState::DONE);
  } else {
    // A missing active frame counts as ended.
    IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
    const auto* cycle = obj;
    cmd::ICmdFrame* active = cycle != nullptr ? cycle->getActiveCommand() : nullptr;
    pending = active != nullptr &&
              static_cast<std::uint32_t>(active->getCmdState()) <= static_cast<std::uint32_t>(cmd::CmdState::ACTIVE);
  }
  if (pending) {
    setPreWaitFlag(own, true);
    return JOB_PRE_WAIT_ACTIVE;
  }
  setPreWaitFlag(own, false);
  // An empty std::function throws when called, hence the test before the call.
  const std::function<void()> trigger = motion::jobs::ExtDepMgr::getInstance().getPreparationTrigger();
  if (trigger) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, TRACE_FILE, __func__, __LINE__,
                        "Command PreWait trigger the preparation");
    trigger();
  }
  return JOB_OK;
}

}  // namespace motion::core::job
