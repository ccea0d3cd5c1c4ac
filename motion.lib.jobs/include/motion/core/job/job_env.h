#pragma once
// The drive operation mode type the jobs and the kernel's drive adapter share,
// and what the jobs need of a kinematics' data beyond the kernel's IKinData.

#include <cstdint>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/job/named_type.h"
#include "motion/core/motion_result.h"

namespace motion::core {
class LookAhead;
namespace cmd {
class ICmd;
class ICmdFrame;
struct KinPose;
enum class CoordSys : std::uint8_t;
namespace kin {
struct COSChangeCounter;
}  // namespace kin
}  // namespace cmd

// Drive operation mode requested through the axis profile; the kernel's
// axis profile adapter uses the same type under its shorter names.
enum MotionAxsOperationMode : std::uint32_t {
  MOTION_AXS_OPMODE_UNDEFINED = 0,
  MOTION_AXS_OPMODE_POSITIONING = 1,
  MOTION_AXS_OPMODE_VELOCITY = 2,
  MOTION_AXS_OPMODE_TORQUE = 3,
  OPMODE_UNDEFINED = MOTION_AXS_OPMODE_UNDEFINED,
  OPMODE_POSITION = MOTION_AXS_OPMODE_POSITIONING,
  OPMODE_VELOCITY = MOTION_AXS_OPMODE_VELOCITY,
  OPMODE_TORQUE = MOTION_AXS_OPMODE_TORQUE,
};

namespace job {

// The kinematics data's active joint transformations (points of work 0 to
// 2), replaced only as a whole entry so that readers in other threads keep
// the object they hold; until IKinData offers such an accessor.
class IJobKinActiveJointTrafos {
 public:
  virtual ~IJobKinActiveJointTrafos() = default;
  virtual void releaseActiveJointTrafo(std::uint32_t pointOfWork) = 0;
};

}  // namespace job
}  // namespace motion::core

MOTION_TYPE_NAME(motion::core::MotionAxsOperationMode);
