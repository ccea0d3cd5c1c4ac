#pragma once
// Pose functions of the kinematics jobs, the kernel and the commands: a
// pose as a flat array of 16 doubles, an axis pose carried into program
// coordinates, and the check lines of a move that is linear in the axes,
// refined until they stay within 1 mm of its Cartesian path.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/job_records.h"
#include "motion/core/orientation/euler_angle.h"

namespace motion::core::cmd::kin {
class IKinCmd;
}

namespace motion::core::job {

using PoseArray = std::array<double, cmd::KIN_POSE_ADD_AXES>;
using SafeZoneLines = std::vector<cmd::SafeZoneLineT>;

// At most this many check lines per move: one client's move whose path
// jumps could otherwise make the host split lines without end. A constant:
// the library is built into several bundles and reads no setting.
inline constexpr std::size_t kMaxAcsSafeZoneLines = 4096;

class KinBasicHelper {
 public:
  static void patchPose2(double* out, const cmd::KinPose& pose, cmd::PosCap posCap, cmd::OriCap oriCap,
                         orientation::EulerConvention convention, const orientation::OriHints* hints);
  static void patchPose(double* out, const cmd::KinPose& pose, cmd::OriCap oriCap,
                        orientation::EulerConvention convention);
  // The arrays hold 16 values. Raw: the pose's 16 axis values.
  static void readFromKinPoseToDoubleArray(double* out, const cmd::KinPose& pose, bool raw, cmd::PosCap posCap,
                                           cmd::OriCap oriCap, orientation::EulerConvention convention,
                                           const orientation::OriHints* hints);
  // The pose in axis coordinates becomes its PCS position and orientation;
  // its axis values stay those that went in.
  static std::uint32_t doFwdTrafoACStoPCS(cmd::kin::IKinCmd* cmd, cmd::KinPose& pose);
  // Distance of p's position from the line through a's and b's.
  static double calculateDeviation(const cmd::KinPose& a, const cmd::KinPose& b, const cmd::KinPose& p);
  static std::uint32_t processSegment(cmd::kin::IKinCmd* cmd, SafeZoneLines& lines, std::size_t index,
                                      double maxDeviation, double minLength, bool& split);
  static std::uint32_t createInitialSegments(const cmd::KinPose& start, const cmd::KinPose& end,
                                             cmd::kin::IKinCmd* cmd, SafeZoneLines& lines);
  static std::uint32_t getSafeZoneLinesForACSMotion(const double* start, const double* end,
                                                    cmd::kin::IKinCmd* cmd, SafeZoneLines& lines);
};

}  // namespace motion::core::job
