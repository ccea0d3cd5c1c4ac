/*
 * Command results carry the outcome in the top bit and the library number below it: 0x0011xxxx is
 * a status, 0xF011xxxx a failure. Callers separate the two with isCmdFailure and then compare
 * single codes, and the text functions make codes and states readable in traces.
 */
#pragma once
// Result codes of the command library (library number 0x11) and the texts
// traces and diagnoses print for codes, command states and axis states.

#include <cstdint>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/motion_result.h"

namespace motion::core::cmd {

using CmdResult = MotionResult;

// Success is not zero, so neither a truth test nor a comparison with JOB_OK works. Other
// libraries' success values, such as 0x140000 from readSlaveMasterState, differ from it too but
// pass isCmdFailure.
inline constexpr CmdResult STS_OK = 0x00110000u;
inline constexpr CmdResult STS_IN_WORK = 0x00110001u;
inline constexpr CmdResult STS_LOOKAHEAD_REQUIRED = 0x00110002u;
inline constexpr CmdResult STS_SWITCH_CMD = 0x00110003u;
// The low digits do not follow the job codes: JOB_PENDING ends in 3 and this in 4. Job results
// therefore need mapping code by code, not an added offset.
inline constexpr CmdResult STS_PENDING = 0x00110004u;
inline constexpr CmdResult STS_PRE_WAIT_ACTIVE = 0x00110005u;
inline constexpr CmdResult STS_ADD_CMD_FINISHED = 0x00110006u;
inline constexpr CmdResult STS_INSERT_CMD = 0x00110007u;
inline constexpr CmdResult STS_MORE_CMDS_REQUIRED = 0x00110008u;
inline constexpr CmdResult ERR_NOK = 0xF0110004u;
inline constexpr CmdResult ERR_NOT_IMPLEMENTED = 0xF0110005u;
inline constexpr CmdResult ERR_UNKNOWNTYPE = 0xF0110006u;
inline constexpr CmdResult ERR_JOB_REGISTER = 0xF0110007u;
inline constexpr CmdResult ERR_JOB_ADD = 0xF0110008u;
inline constexpr CmdResult ERR_JOB_PREP_FAILED = 0xF0110009u;
inline constexpr CmdResult ERR_JOB_EXEC_FAILED = 0xF011000Au;
inline constexpr CmdResult ERR_INVALID_CMD_STATE = 0xF011000Bu;
inline constexpr CmdResult ERR_INVALID_AXS_STATE = 0xF011000Cu;
inline constexpr CmdResult ERR_INVALID_KIN_STATE = 0xF011000Du;
inline constexpr CmdResult ERR_WRONG_DATA_ID = 0xF011000Eu;
inline constexpr CmdResult ERR_PARAM_ERR_ID = 0xF011000Fu;
// Not limited to failed allocations: copyCircleData also returns it for more than 8 entries.
inline constexpr CmdResult ERR_OUT_OF_MEMORY = 0xF0110010u;
inline constexpr CmdResult ERR_INVALID_POINTER = 0xF0110011u;
inline constexpr CmdResult ERR_INVALID_MASTER = 0xF0110012u;
inline constexpr CmdResult ERR_OBJ_MOVING = 0xF0110013u;
inline constexpr CmdResult ERR_DEVICE_PROFILE = 0xF0110014u;
inline constexpr CmdResult ERR_OBJECT = 0xF0110015u;
inline constexpr CmdResult ERR_CREATE_COMMAND = 0xF0110016u;
inline constexpr CmdResult ERR_CMD_IN_DISABLED = 0xF0110017u;
inline constexpr CmdResult ERR_ANOTHER_CMD_ACTIVE = 0xF0110018u;
inline constexpr CmdResult ERR_IPO = 0xF0110019u;
inline constexpr CmdResult ERR_OPTION = 0xF011001Au;
inline constexpr CmdResult ERR_OBJ_FACTORY = 0xF011001Bu;
inline constexpr CmdResult ERR_INVALID_AXS_TYPE = 0xF011001Cu;
inline constexpr CmdResult ERR_INVALID_PARAMS = 0xF011001Du;
inline constexpr CmdResult ERR_START_SEC_AFTER_LAST_JOB = 0xF011001Eu;
inline constexpr CmdResult ERR_OPTION_NOT_ACTIVE = 0xF011001Fu;
// The job library's timeout ends in 1A, which is ERR_OPTION's ending here.
inline constexpr CmdResult ERR_TIMEOUT = 0xF0110020u;

// Unfinished states such as STS_IN_WORK (0x00110001, positive) return false, so false does not
// mean the work is done.
constexpr bool isCmdFailure(CmdResult result) noexcept { return static_cast<std::int32_t>(result) < 0; }

// The name of a code ("STS_OK", ...); "Unknown command status" for others.
const char* cmdResultToString(CmdResult result);
// "CREATED" ... "OUTDATED"; the empty text outside 0 to 6.
const char* cmdStateToString(CmdState state);
// Takes the state as a bare number; being hidden, it cannot be linked from outside the shared
// library.
[[gnu::visibility("hidden")]] const char* cmdStateToString(std::uint32_t state);
// "DISABLED" ... "STOPPED"; the empty text outside 0 to 13.
[[gnu::visibility("hidden")]] const char* axsStateToString(std::int32_t state);

}  // namespace motion::core::cmd
