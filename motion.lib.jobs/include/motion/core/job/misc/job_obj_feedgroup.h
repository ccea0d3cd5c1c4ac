#pragma once
// The feed group of a kinematics command: which parts of the pose the path
// length and velocity refer to, widened when the path would have no length.

#include <optional>
#include <string>

#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"

namespace motion::core::job {

// The command option's own record and container type.
using OptFeedGroupJD = JobNamedType<cmd::OptionFeedGroupT, cmd::OptFeedGroup___t>;

class JobObjFeedGroup : public JobObjectBase, public IJobObjFeedGroup {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjFeedGroup";

  JobObjFeedGroup* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  MotionResult setJobData(const IContainer* data) override;
  MotionResult checkParameter(const IContainer* data, dia::IDia* dia) const override;
  std::string getJobString() const override;
  const IContainer* getJobData() const override { return &m_option; }

  JobResult stripKinPose(cmd::KinPose& pose) override;
  JobResult checkPartOfFeedGroup(bool& part, KinPoseSubset subset) const override;
  JobResult overwriteFeedGroup(FeedGroup fg) override;
  JobResult addToFeedGroup(KinPoseSubset subset) override;
  JobResult mergeFeedGroupToKinPoseInfo(cmd::KinPoseInfo& info) const override;
  void setFlagExtendedFG(bool extended) override { m_extended = extended; }
  bool getFlagExtendedFG() const override { return m_extended; }
  void setFactorExtendedFG(double factor) override { m_factor = factor; }
  double getFactorExtendedFG() const override { return m_factor; }

 private:
  // The override when it holds a value, else the option's feed group.
  [[gnu::visibility("hidden")]] std::uint32_t getEffectiveFeedGroup() const;
  [[gnu::visibility("hidden")]] JobResult checkType(const IContainer* data, const char* function) const;

  JobNamedType<IJobObjFeedGroup*, IJobObjFeedGroupPtr___t> m_feedGroupPtr;
  OptFeedGroupJD m_option;
  std::optional<FeedGroup> m_override;
  bool m_extended{false};
  double m_factor{1.0};
};

}  // namespace motion::core::job
