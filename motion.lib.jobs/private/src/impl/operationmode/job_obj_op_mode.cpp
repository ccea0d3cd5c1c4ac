/*
 * Puts an axis into the operation mode held in its command data, by way of a pre-execution job.
 * registerInputs binds the data containers and must succeed before the job can work; the job reads
 * their contents afresh on each run and leaves the switching to OpModeSwitchHelper. The member
 * m_context goes along by reference, so a switch that takes several runs keeps its state between
 * them.
 */
#include "motion/core/opmode/job_obj_op_mode.h"

#include <new>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/i_obj.h"

namespace motion::core::opmode {

namespace {
constexpr const char* READER = "JobObjOpMode::switchOpMode()";
using job::SectionNameList;
}  // namespace

JobObjOpMode* JobObjOpMode::createNew() const { return new (std::nothrow) JobObjOpMode(); }

MotionResult JobObjOpMode::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) {
    return job::JOB_E_NULL;
  }
  switch (type) {
    case job::JOBLIST_PRE_EXECUTION:
      // The lambda holds this object's address, so the object has to outlive the list's use of the
      // job.
      list->addJob([this]() { return switchOperationMode(); }, "JobObjOpMode::switchOperationMode()",
                   SectionNameList::g_preExecOpMode.id);
      return 0;
    case job::JOBLIST_EXECUTION:
    case job::JOBLIST_PREPARATION:
      return job::JOB_E_NO_JOBS_FOR_LIST;
    default:
      return job::JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjOpMode::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) {
    return job::JOB_E_NULL;
  }
  using job::SECTION_MATCH_EXACT;
  const MotionResult results[] = {
      job::readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, READER, m_obj),
      job::readJobData(*handler, SectionNameList::g_preExecOpMode, SECTION_MATCH_EXACT, READER, m_mode),
      job::readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_cmd),
  };
  // All three reads have run by now; the first non-zero result, in the order of the array, is the
  // one reported.
  for (MotionResult r : results) {
    if (r != 0) {
      return r;
    }
  }
  // Optional: without it the diagnoses carry main code 0.
  if (job::readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, READER, m_mainDiag) != 0) {
    m_mainDiag = nullptr;
  }
  return 0;
}

job::JobResult JobObjOpMode::switchOperationMode() {
  // A container can be bound and still hold a null pointer, hence two checks per input.
  IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  cmd::ICmd* command = m_cmd != nullptr ? m_cmd->get() : nullptr;
  if (axis == nullptr || m_mode == nullptr || command == nullptr) {
    return job::JOB_E_NULL;
  }
  cmd::ICmdFrame* frame = command->getFrame();
  const dia::CmdSourceInfoInternal source = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
  const std::uint32_t mainDiag = m_mainDiag != nullptr ? m_mainDiag->get() : 0u;
  return OpModeSwitchHelper::opModeSwitchWithCheck(axis, m_mode->get(), m_context, mainDiag, source);
}

}  // namespace motion::core::opmode
