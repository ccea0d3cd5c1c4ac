#pragma once
// Whether an axis' drive holds drive-executed commands in a given state.

#include <cstdint>

#include "motion/core/cmd/cmd_trace.h"

namespace motion::core {
class IObj;
}

namespace motion::core::cmd {
namespace axs {
class IAxsDriveView;
}

class DriveCmdHelper {
 public:
  // 0 "Idle", 1 "Init", 2 "InQueue", 3 "Active", 4 "Interrupt", 5 "Aborting",
  // 6 "Error"; any other "NotDefinedState".
  static const char* stateName(std::uint32_t state);
  // False for a virtual axis (message trace) and when the drive has none.
  static bool checkForDriveCmdState(std::uint32_t state, IObj* obj, CmdTrace* trace);
  // The same with the axis' drive view looked up before (null, or one
  // without drive adapter: a virtual axis).
  static bool checkForDriveCmdStateOfView(std::uint32_t state, const axs::IAxsDriveView* drive, CmdTrace* trace);
};

}  // namespace motion::core::cmd
