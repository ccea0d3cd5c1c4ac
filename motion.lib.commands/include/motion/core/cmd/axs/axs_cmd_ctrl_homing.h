#pragma once
// The records of a controller-based homing as they cross the kernel's C
// entries: the homing parameters and one gantry slave. The drive-command
// extension carries the commands out; the PLC's blocks build the records.

#include <cstdint>

#include "motion/core/cmd/cmd_types.h"

namespace motion::core::cmd {

enum class HomingRefType : std::int32_t { STOPPED_POS = 0, MARKER_POS = 1, TYPE_UNDEF = -1 };
enum class SetNewPosMethod : std::int32_t {
  SetNewPositionToDevice = 0,
  SetNewPositionToProfile = 1,
  NoAction = 2,
  UndefinedSetNewPositionMethod = -1
};
enum class HomingBehavior : std::uint8_t { CurrentPosition = 0, HomeSwitch = 1 };

// Crosses the C entry point: the field order is fixed.
struct HomingParam {
  double newRefPos = 0.0;
  double travelDisLim = 0.0;
  std::int32_t direction = 0;  // 0 positive, 1 negative
  HomingRefType refType = HomingRefType::STOPPED_POS;
  DynamicLimitsT forwardLimits{};
  DynamicLimitsT backwardLimits{};
  SetNewPosMethod refMode = SetNewPosMethod::SetNewPositionToDevice;
  HomingBehavior homingBehavior = HomingBehavior::HomeSwitch;
};

// One gantry slave of a controller-based homing; crosses the C entry, so the
// member order is fixed.
struct HomingSlaveParam {
  std::uint16_t slaveId = 0;       // 1-based place in the master's gantry slave list
  double newRefPos = 0.0;          // slave's position unit on entry, SI after validation
  std::int32_t refSwitchMode = 0;  // 1: the slave watches a switch of its own
};

}  // namespace motion::core::cmd
