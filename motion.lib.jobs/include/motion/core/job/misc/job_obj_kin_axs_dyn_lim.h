#pragma once
// Per-command lowering of individual axes' dynamic limits: the named axes
// are represented in the command's axis configuration list by private
// copies with the lowered limits; the axes' own configurations stay as
// they are.

#include <array>
#include <map>
#include <memory>
#include <string>

#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/misc/job_obj_kin_common.h"

namespace motion::core::job {

class JobObjKinAxsDynLim : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjKinAxsDynLim";

  JobObjKinAxsDynLim() = default;
  ~JobObjKinAxsDynLim() override;
  JobObjKinAxsDynLim* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  MotionResult setJobData(const IContainer* data) override;
  std::string getJobString() const override;
  const IContainer* getJobData() const override { return &m_option; }
  MotionResult copyOutputs(IJobObject* other) const override;

  JobResult overwriteKinAxsCfgJob();

 private:
  const NamedType<IObj*, IObjPtr___t>* m_obj{nullptr};
  const KinAxsCfgJD* m_input{nullptr};
  KinAxsCfgJD m_output;
  cmd::OptKinAxsDynLimDatum m_option;
  std::map<std::string, cmd::DynamicLimitsT> m_work;
  std::array<std::unique_ptr<cfg::IAxsCfg>, cmd::KIN_POSE_ADD_AXES> m_copies;
};

}  // namespace motion::core::job
