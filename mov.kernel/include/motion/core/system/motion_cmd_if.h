#pragma once
// The kernel's command C table: the handle followed by 170 function words.
// The system functions send their reset commands through it; the command
// functions fill it.

#include <cstddef>
#include <cstdint>

#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"

struct MotionCmdIfT {
  void* words[171];
};

namespace motion::core {

inline constexpr std::size_t MOTION_CMD_IF_KIN_RESET_CMD = 4;
inline constexpr std::size_t MOTION_CMD_IF_AXS_RESET_CMD = 12;

// (handle, source, object name, command id out); negative on failure.
using MotionResetCmdFn = MotionResult (*)(void* handle, const dia::CmdSourceInfo& source, const char* name,
                                          std::uint64_t& cmdId);

}  // namespace motion::core
