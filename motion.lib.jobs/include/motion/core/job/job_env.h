#pragma once
// What the axis jobs need of the motion object, its drive, the command and
// the command frame beyond the operations the kernel's IObj/IObjAxs and the
// command library's ICmd/ICmdFrame declare today. The kernel's objects and
// the command library's commands implement these beside their interfaces;
// the jobs find them by dynamic_cast of the pointers they read as job data,
// and a job whose object lacks one fails with 0xF0000008 instead of
// guessing.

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

// A missing axis capability: its detailed diagnosis code and text.
struct JobCapabilityEntry {
  std::uint32_t detailedCode = 0;
  const char* addInfo = "";
};

// The axis' drive adapter and capability table.
class IJobAxsDrive {
 public:
  virtual ~IJobAxsDrive() = default;
  virtual MotionResult setAndCheckOperationMode(MotionAxsOperationMode mode) = 0;
  virtual MotionAxsOperationMode getMotionOperationMode() const = 0;
  virtual MotionAxsOperationMode getLastCmdMotionOperationMode() const = 0;
  // Null when the axis has the capability (0 velocity, 1 positioning,
  // 2 torque, 15 switching while moving).
  virtual const JobCapabilityEntry* readCapability(std::uint32_t capability) const = 0;
  virtual MotionResult extrapolateOpModeSwitch(bool firstCall) = 0;
};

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
