#include "motion/core/job/job_env.h"

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/cmd_buffer/cmd_opt_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

std::uint32_t IJobKinCmdGeometry::runGeometryJobListReentrant(double, cmd::KinPose&, cmd::CoordSys) {
  return JOB_E_NOT_SUPPORTED;
}

cmd::kin::COSChangeCounter IJobKinCmdGeometry::getCOSChangeCounter() const { return {}; }

}  // namespace motion::core::job
