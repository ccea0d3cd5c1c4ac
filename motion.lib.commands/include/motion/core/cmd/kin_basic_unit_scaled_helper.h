#pragma once
// A kinematics pose as the 16-value position array the data interface
// hands out, in SI or scaled into the units a user sees.

#include <array>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/motion_result.h"
#include "motion/core/orientation/euler_angle.h"

namespace motion::core {
class IObjKin;
namespace obj_manager {
class IObjectManager;
}
}  // namespace motion::core

namespace motion::core::cmd {

class KinBasicUnitScaledHelper {
 public:
  using Values = std::array<double, 16>;
  // With the kinematics' active command; 0xF0100004 without one.
  static MotionResult readFromKinPoseToDoubleArrayUnitScaled(IObjKin& kin, obj_manager::IObjectManager* objects,
                                                             Values& out, const KinPose& pose, bool withAxes, bool inSI,
                                                             orientation::EulerConvention convention,
                                                             const orientation::OriHints* hints);
  // 0xF0100004 without job-data handler, 0xF0100014 when the capabilities
  // are missing and withAxes is false.
  static MotionResult readFromKinPoseToDoubleArrayUnitScaled(IObjKin& kin, ICmd& cmd,
                                                             obj_manager::IObjectManager* objects, Values& out,
                                                             const KinPose& pose, bool withAxes, bool inSI,
                                                             orientation::EulerConvention convention,
                                                             const orientation::OriHints* hints);
  // Unit problems are not reported: the values that could be converted are.
  static void readFromKinPoseToDoubleArrayCfgUnitScaled(IObjKin& kin, obj_manager::IObjectManager* objects,
                                                        Values& out, const KinPose& pose, bool withAxes, PosCap posCap,
                                                        OriCap oriCap, orientation::EulerConvention convention,
                                                        const orientation::OriHints* hints);
};

}  // namespace motion::core::cmd
