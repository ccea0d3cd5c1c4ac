#pragma once
// What the axis commands need of an axis' drive and operation-mode switch,
// in one place: the axis object answers it from its drive adapter and the
// job library's operation-mode switch. An axis without it is a virtual
// axis: no torque mode, a halt that is done at once. Its drive commands
// are asked of the axis' drive adapter (DriveCmdHelper).

#include <cstdint>

#include "motion/core/job/job_env.h"
#include "motion/core/motion_result.h"

namespace motion::core::cmd::axs {

// Operation modes of an axis: 0 undefined, 1 positioning, 2 velocity, 3 torque.
enum class MotionAxsOperationMode : std::uint32_t { UNDEFINED = 0, POSITIONING = 1, VELOCITY = 2, TORQUE = 3 };
[[gnu::visibility("hidden")]] const char* opModeToString(std::uint32_t mode);

// The state of one operation-mode switch, kept by the command between cycles.
struct OpModeSwitchContext {
  bool started = false;
  std::uint32_t counter = 0;
};

class IAxsDriveView {
 public:
  virtual ~IAxsDriveView() = default;
  // The job library's mode type, so that one axis answers both libraries.
  virtual ::motion::core::MotionAxsOperationMode getMotionOperationMode() const = 0;
  virtual ::motion::core::MotionAxsOperationMode getLastCmdMotionOperationMode() const = 0;
  // 0x140000 done, 0x140001 still switching, negative refused.
  virtual MotionResult checkAndSetDriveHaltMode(bool halt) = 0;
  // The axis' default operation mode (from its drive and capabilities).
  virtual std::uint32_t getDefaultAxisOperationMode() const = 0;
  // Starts or continues a switch: 0 switched, 0x103 still switching,
  // 0xF0000015 another switch active, 0xF000001A time-out, other negative failure.
  virtual std::uint32_t opModeSwitch(std::uint32_t mode, OpModeSwitchContext& context) = 0;
  // Power mode 1 off, 2 on: 0x140000 done, 0x140001 still switching, negative refused.
  virtual MotionResult checkAndSetPowerMode(std::uint32_t mode) = 0;
  virtual bool deviceFollowsControlValues() const = 0;
  // False for an axis whose drive has no axis profile.
  virtual bool hasAxisProfile() const = 0;
  // The profile's homed query: 1 while the answer is pending, negative on failure, else done.
  virtual int checkAxisHomed(bool& homed) = 0;
};

}  // namespace motion::core::cmd::axs
