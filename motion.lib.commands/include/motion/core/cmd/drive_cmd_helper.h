#pragma once
// Whether an axis' drive holds drive-executed commands in a given state.

#include <cstdint>

#include "motion/core/cmd/cmd_trace.h"

// The axis profile's command state (its header builds the profile's name
// tables, which the commands do not need).
namespace comm::axisprofile {
enum AxisprofileCommandState : int16_t;
}

namespace motion::core {
class IObj;
}

namespace motion::core::cmd {

// The states the commands ask for: 3 "Active", 5 "Aborting".
inline constexpr auto DRIVE_CMD_STATE_ACTIVE = static_cast<comm::axisprofile::AxisprofileCommandState>(3);
inline constexpr auto DRIVE_CMD_STATE_ABORTING = static_cast<comm::axisprofile::AxisprofileCommandState>(5);

class DriveCmdHelper {
 public:
  // False for a virtual axis (message trace), when the drive cannot list
  // its commands (error trace) and when it has none in that state.
  static bool checkForDriveCmdState(comm::axisprofile::AxisprofileCommandState state, IObj* obj, CmdTrace* trace);
};

}  // namespace motion::core::cmd
