#pragma once
// The gantry rules of an axis: its gantry state, the commands a member may
// take in each state, and whether the drives of a member brake alike on
// device errors so that all members stop within the same time.

#include <cstdint>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/dia/i_dia.h"

namespace motion::core {
class IObjAxs;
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

// Detailed code of a refusal, by gantry state 0 to 3.
inline constexpr std::uint32_t MAPPED_ERROR_CODE[4] = {0x0C550151, 0x0C550152, 0x0C550153, 0x0C550154};

// The command types a member takes, by gantry state 0 to 3: bit n set for
// the command type n.
inline constexpr std::uint64_t ALLOWED_GANTRY_CMDS[4] = {
    // PosAbs to RemoveFromKin, Abort to Torque, Dummy, EStop, Slave, SyncSlave,
    // AxsCmdGenericProxy, StandStill
    0x1D'C01F'FCFEull,
    // Reset, RemoveFromGantry, Dummy, EStop, GantrySlave
    0x02'C000'0220ull,
    // Power, Reset, AddToKin, RemoveFromKin, AddToGantry, Stop, Dummy, EStop, Slave, SyncSlave
    0x05'C008'01F0ull,
    // the first set without Torque, with AddToGantry
    0x1D'C00F'FDFEull,
};

std::int32_t getGantryState(IObjAxs& axis);
const char* getGantryStateString(IObjAxs& axis);
std::int32_t getGantryStateInteger(IObjAxs& axis);
bool cmdAllowed(IObjAxs& axis, const dia::CmdSourceInfo& source, cmd::ICmd& command);
bool isCmdAllowedForGantry(IObjAxs& axis, const dia::CmdSourceInfo& source, cmd::ICmd& command);
bool checkMultiBrakeDynCfg(IObjAxs& axis);
bool checkEstopDynLimitAndTimeDelay(IObjAxs& axis, cfg::DeviceErrType type);
double getMaxEstopTotalTime(IObjAxs& axis, double deceleration, double jerk);

}  // namespace ObjAxsGantry
}  // namespace motion::core
