#pragma once
// Check lines of an asynchronous joint-space move: through the poses at
// which the single axes finish, as interpolated and at one common speed.
// The interpolator handed in is executed at other times: callers hand in a
// copy of the one that drives the command.

#include <vector>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/ipo/ipo_kin_async.h"
#include "motion/core/job/job_records.h"

namespace motion::core::cmd::kin {
class IKinCmd;
}

namespace motion::core::ipo {

class IpoKinAsyncSafeArea {
 public:
  static MotionResult getPCSPosition(cmd::kin::IKinCmd* cmd, IIpoKinAsync& ipo, double t, cmd::KinPose& out,
                                     dia::IDia* dia);
  static MotionResult calcAdditionalSafeZoneLines(cmd::kin::IKinCmd* cmd, const cmd::KinPose& start,
                                                  const cmd::KinPose& end, IIpoKinAsync& ipo,
                                                  std::vector<cmd::SafeZoneLineT>& lines, dia::IDia* dia);
};

}  // namespace motion::core::ipo
