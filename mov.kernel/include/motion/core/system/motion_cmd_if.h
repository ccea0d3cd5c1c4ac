#pragma once
// The kernel's command C table as the system functions use it: they send
// their reset commands through its axis and kinematics reset slots.

#include <cstddef>
#include <cstdint>

#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"

namespace motion::core {

inline constexpr std::size_t MOTION_CMD_IF_KIN_RESET_CMD = offsetof(MotionCmdIfT, kinResetCmd) / sizeof(void*);
inline constexpr std::size_t MOTION_CMD_IF_AXS_RESET_CMD = offsetof(MotionCmdIfT, axsResetCmd) / sizeof(void*);
static_assert(MOTION_CMD_IF_KIN_RESET_CMD == 4 && MOTION_CMD_IF_AXS_RESET_CMD == 12);

// (handle, source, object name, command id out); negative on failure.
using MotionResetCmdFn = MovObjCmdFn;

}  // namespace motion::core
