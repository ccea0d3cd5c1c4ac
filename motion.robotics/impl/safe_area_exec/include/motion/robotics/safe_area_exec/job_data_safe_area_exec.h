#pragma once
// The data record of safe-area execution and the job object that the option
// hands to every kinematics command while it is active.

#include <string>
#include <vector>

#include "motion/core/job/i_job_object.h"
#include "motion/core/job/named_type.h"
#include "motion/core/object_type.h"
#include "motion/robotics/safe_area_exec/safe_area_check.h"

namespace motion::core {
class IObj;
namespace cmd {
class ICmd;
namespace kin {
class IKinCmd;
}
}  // namespace cmd
namespace cfg {
class IKinUnitCfg;
}
namespace data {
class IKinSafeAreaData;
}
namespace dia {
class IDia;
}
}  // namespace motion::core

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

  JobObjSafeAreaExec() = default;
  JobObjSafeAreaExec(const JobObjSafeAreaExec&) = delete;
  JobObjSafeAreaExec& operator=(const JobObjSafeAreaExec&) = delete;
  JobObjSafeAreaExec* createNew() const override { return new JobObjSafeAreaExec(); }
  const char* getID() const override { return ID; }
  motion::core::MotionResult addJobsToJoblist(motion::core::job::IJobList* list,
                                              motion::core::job::JobListTypes type) override;
  motion::core::MotionResult registerInputs(motion::core::job::IJobDataHandler* handler) override;
  motion::core::MotionResult setJobData(const motion::core::IContainer* data) override;
  motion::core::MotionResult checkParameter(const motion::core::IContainer* data,
                                            motion::core::dia::IDia* dia) const override;
  std::string getJobString() const override;
  const motion::core::IContainer* getJobData() const override { return &m_data; }

 private:
  static std::string getSafeZoneNames(const std::vector<std::string>& names);
  motion::core::job::JobResult prepareJobSafeArea();
  motion::core::job::JobResult executeJobSafeArea();
  motion::core::MotionResult doInitialExecSteps();
  // Machine, world and product pose of a joint pose; the first failing code.
  motion::core::MotionResult transformToAllCS(const void* acsPose, CheckPoses& out);
  void setTrafoDiag(motion::core::MotionResult code);

  SafeAreaExecList m_data;
  motion::core::IObj* m_obj = nullptr;
  motion::core::dia::IDia* m_dia = nullptr;
  const motion::core::cfg::IKinUnitCfg* m_units = nullptr;
  motion::core::data::IKinSafeAreaData* m_areaData = nullptr;
  motion::core::cmd::ICmd* m_cmd = nullptr;
  motion::core::cmd::kin::IKinCmd* m_kinCmd = nullptr;
  const motion::core::IContainer* m_startPos = nullptr;
  const motion::core::IContainer* m_ipoPos = nullptr;
  SafeAreaCheck m_check;
  motion::core::ErrLevel m_errLevel = static_cast<motion::core::ErrLevel>(0);
  CheckPoses m_last = {};
  bool m_initDone = false;
};

}  // namespace job
}  // namespace motion::robotics
