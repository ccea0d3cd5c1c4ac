#pragma once
// Ends its command in the first cycle its execution list runs.

#include "jobs/base/job_base_generic.h"

namespace motion::drivecmd::job {

class JobObjFinishCmd : public JobObjGeneric<JobObjFinishCmd> {
 public:
  static constexpr const char* ID = "motion::drivecmd::job::JobObjFinishCmd";
  core::job::JobResult onExecute() override { return JOB_CMD_FINISHED; }
};

}  // namespace motion::drivecmd::job
