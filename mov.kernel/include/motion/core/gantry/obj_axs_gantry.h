#pragma once
// The gantry rules of an axis: its gantry state, the commands a member may
// take in each state, and whether the drives of a member brake alike on
// device errors so that all members stop within the same time.

#include <cstdint>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/dia/i_dia.h"

namespace motion::core {
class ObjAxs;
namespace cmd {
class ICmd;
}

namespace ObjAxsGantry {

enum GantryState : std::int32_t {
  NOT_GANTRY = -1,
  CONNECTED_MASTER = 0,
  CONNECTED_SLAVE = 1,
  UNCONNECTED = 2,
  UNCONNECTED_INDEP_MOVE_ALLOWED = 3,
};

inline constexpr std::uint32_t GANTRY_MAIN_CODE = 0x090F2008;
inline constexpr std::uint32_t GANTRY_NOT_MEMBER_CODE = 0x0C550150;
// Detailed code of a refusal, by gantry state 0 to 3.
inline constexpr std::uint32_t MAPPED_ERROR_CODE[4] = {0x0C550151, 0x0C550152, 0x0C550153, 0x0C550154};

// Whether the command type is in the allowed set of the state; false for
// states outside 0 to 3.
bool isTypeAllowedInState(std::int32_t state, std::uint32_t cmdType);

std::int32_t getGantryState(ObjAxs& axis);
const char* getGantryStateString(ObjAxs& axis);
const char* gantryStateName(std::int32_t state);
std::int32_t getGantryStateInteger(ObjAxs& axis);
bool cmdAllowed(ObjAxs& axis, const dia::CmdSourceInfo& source, cmd::ICmd& command);
bool isCmdAllowedForGantry(ObjAxs& axis, const dia::CmdSourceInfo& source, cmd::ICmd& command);
bool checkMultiBrakeDynCfg(ObjAxs& axis);
bool checkEstopDynLimitAndTimeDelay(ObjAxs& axis, cfg::DeviceErrType type);
double getMaxEstopTotalTime(ObjAxs& axis, double deceleration, double jerk);

}  // namespace ObjAxsGantry
}  // namespace motion::core
