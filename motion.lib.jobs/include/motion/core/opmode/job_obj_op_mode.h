/*
 * Steps a drive into another operation mode as one job of a job list. The four input pointers
 * start out null, so registerInputs has to supply them before switchOperationMode can work with
 * the axis and the mode.
 */
#pragma once
// Pre-execution job that switches the drive to the command's operation mode.

#include <string>

#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/opmode/op_mode_switch_helper.h"

namespace motion::core::opmode {

class JobObjOpMode : public job::JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::opmode::JobObjOpMode";

  JobObjOpMode* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  std::string getJobString() const override { return "operationModeSwitch"; }

  job::JobResult switchOperationMode();

 private:
  // Kept in the job object because the helper does one step per call and needs its progress from
  // the call before.
  OpModeSwitchHelper::Context m_context;
  const NamedType<IObj*, IObjPtr___t>* m_obj = nullptr;
  const NamedType<MotionAxsOperationMode, TargetAxisOperationMode___t>* m_mode = nullptr;
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmd = nullptr;
  const NamedType<unsigned int, CmdMainDiagnosis___t>* m_mainDiag = nullptr;
};

}  // namespace motion::core::opmode
