#pragma once
// The data record of safe-area execution and the job object that the option
// hands to every kinematics command while it is active.

#include <string>
#include <vector>

#include "motion/core/job/i_job_object.h"
#include "motion/core/job/named_type.h"

namespace motion::robotics {

struct SafeAreaExecListT {
  std::vector<std::string> safeAreas;
};
struct SafeAreaExecList___t {};

}  // namespace motion::robotics

MOTION_TYPE_NAME(motion::robotics::SafeAreaExecListT);
MOTION_TYPE_NAME(motion::robotics::SafeAreaExecList___t);

namespace motion::robotics {

using SafeAreaExecList = motion::core::job::JobNamedType<SafeAreaExecListT, SafeAreaExecList___t>;

namespace job {

class JobObjSafeAreaExec : public motion::core::job::JobObjectBase {
 public:
  static constexpr const char* ID = "motion::robotics::job::JobObjSafeAreaExec";
  static constexpr motion::core::MotionResult E_INVALID = 0xF0000004u;
  static constexpr motion::core::MotionResult E_LIST_TYPE = 0xF0000007u;
  static constexpr motion::core::MotionResult E_NULL = 0xF0000008u;
  static constexpr motion::core::MotionResult E_NO_JOBS = 0xF000000Fu;
  static constexpr motion::core::MotionResult E_JOB_DATA = 0xF0000016u;

  JobObjSafeAreaExec* createNew() const override { return new JobObjSafeAreaExec(); }
  const char* getID() const override { return ID; }
  motion::core::MotionResult addJobsToJoblist(motion::core::job::IJobList* list,
                                              motion::core::job::JobListTypes type) override;
  motion::core::MotionResult setJobData(const motion::core::IContainer* data) override;
  motion::core::MotionResult checkParameter(const motion::core::IContainer* data,
                                            motion::core::dia::IDia* dia) const override;
  std::string getJobString() const override;
  const motion::core::IContainer* getJobData() const override { return &m_data; }

  static std::string getSafeZoneNames(const std::vector<std::string>& names);

 private:
  motion::core::job::JobResult prepareJobSafeArea();
  motion::core::job::JobResult executeJobSafeArea();

  SafeAreaExecList m_data;
};

}  // namespace job
}  // namespace motion::robotics
