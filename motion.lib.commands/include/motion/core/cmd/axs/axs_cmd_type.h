#pragma once
// Types of the built-in axis commands and their names.

#include <cstdint>

namespace motion::core::cmd::axs {

enum class AxsCmdType : std::uint32_t {
  AXS_CMD_POS_ABS = 1,
  AXS_CMD_POS_ADD = 2,
  AXS_CMD_POS_REL = 3,
  AXS_CMD_POWER = 4,
  AXS_CMD_RESET = 5,
  AXS_CMD_ADD_TO_KIN = 6,
  AXS_CMD_REMOVE_FROM_KIN = 7,
  AXS_CMD_ADD_TO_GANTRY = 8,
  AXS_CMD_REMOVE_FROM_GANTRY = 9,
  AXS_CMD_ABORT = 10,
  AXS_CMD_JOG_ABS = 11,
  AXS_CMD_JOG_REL = 12,
  AXS_CMD_INTERRUPT = 13,
  AXS_CMD_CONTINUE = 14,
  AXS_CMD_VELOCITY = 15,
  AXS_CMD_PROBE = 16,
  AXS_CMD_PROBE_ABORT = 17,
  AXS_CMD_HOMING = 18,
  AXS_CMD_STOP = 19,
  AXS_CMD_TORQUE = 20,
  AXS_CMD_DUMMY = 30,
  AXS_CMD_E_STOP = 31,
  AXS_CMD_SLAVE = 32,
  AXS_CMD_GANTRY_SLAVE = 33,
  AXS_CMD_SYNC_SLAVE = 34,
  AXS_CMD_GENERIC_PROXY = 35,
  AXS_CMD_STAND_STILL = 36,
};

inline constexpr std::uint32_t AXS_CMD_TYPE_COUNT = 38;

// The command's name; "undef" below 38 without a row, the empty text from 38 on.
const char* getAxsCmdTypeName(std::uint32_t type);
inline const char* getAxsCmdTypeName(AxsCmdType type) { return getAxsCmdTypeName(static_cast<std::uint32_t>(type)); }

// Direction of an absolute move on a modulo axis.
enum class CmdPosAbsDir : std::uint32_t {
  SHORTEST_WAY = 0,
  POSITIVE_DIRECTION = 1,
  NEGATIVE_DIRECTION = 2,
  CURRENT_DIRECTION = 3,
};

// Direction of a jog; the kernel refuses any other number than 0 and 1.
enum class CmdJogDir : std::uint32_t {
  POSITIVE_DIRECTION = 0,
  NEGATIVE_DIRECTION = 1,
  NO_DIRECTION = 2,
};

}  // namespace motion::core::cmd::axs
