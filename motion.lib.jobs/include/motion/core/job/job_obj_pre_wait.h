#pragma once
// Holds back a command's preparation until the command ahead of it ended,
// then wakes the kernel's preparation thread.

#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"

namespace motion::core::job {

class JobObjPreWait : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjPreWait";

  JobObjPreWait* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  bool copyToInsertCmd() const override { return false; }

  JobResult clearAndCheckWaitActive();

 private:
  const NamedType<IObj*, IObjPtr___t>* m_obj = nullptr;
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmd = nullptr;
};

}  // namespace motion::core::job
