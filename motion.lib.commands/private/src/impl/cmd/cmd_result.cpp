/*
 * Turns numeric results, command states, axis states and axis command types into fixed text. Each
 * function returns a pointer to a string literal, so the caller must not free it and may keep it.
 * Numbers outside the known range give a fallback text, never a null pointer, for results and
 * states.
 */
#include "motion/core/cmd/cmd_result.h"

#include "motion/core/cmd/axs/axs_cmd_type.h"

namespace motion::core::cmd {

const char* cmdResultToString(CmdResult result) {
  // Several names may not share one number, because duplicate case labels do not compile. A new
  // result code needs its own case, or it is reported through the default text.
  switch (result) {
    case STS_OK: return "STS_OK";
    case STS_IN_WORK: return "STS_IN_WORK";
    case STS_LOOKAHEAD_REQUIRED: return "STS_LOOKAHEAD_REQUIRED";
    case STS_SWITCH_CMD: return "STS_SWITCH_CMD";
    case STS_PENDING: return "STS_PENDING";
    case STS_PRE_WAIT_ACTIVE: return "STS_PRE_WAIT_ACTIVE";
    case STS_ADD_CMD_FINISHED: return "STS_ADD_CMD_FINISHED";
    case STS_INSERT_CMD: return "STS_INSERT_CMD";
    case STS_MORE_CMDS_REQUIRED: return "STS_MORE_CMDS_REQUIRED";
    case ERR_NOK: return "ERR_NOK";
    case ERR_NOT_IMPLEMENTED: return "ERR_NOT_IMPLEMENTED";
    case ERR_UNKNOWNTYPE: return "ERR_UNKNOWNTYPE";
    case ERR_JOB_REGISTER: return "ERR_JOB_REGISTER";
    case ERR_JOB_ADD: return "ERR_JOB_ADD";
    case ERR_JOB_PREP_FAILED: return "ERR_JOB_PREP_FAILED";
    case ERR_JOB_EXEC_FAILED: return "ERR_JOB_EXEC_FAILED";
    case ERR_INVALID_CMD_STATE: return "ERR_INVALID_CMD_STATE";
    case ERR_INVALID_AXS_STATE: return "ERR_INVALID_AXS_STATE";
    case ERR_INVALID_KIN_STATE: return "ERR_INVALID_KIN_STATE";
    case ERR_WRONG_DATA_ID: return "ERR_WRONG_DATA_ID";
    case ERR_PARAM_ERR_ID: return "ERR_PARAM_ERR_ID";
    case ERR_OUT_OF_MEMORY: return "ERR_OUT_OF_MEMORY";
    case ERR_INVALID_POINTER: return "ERR_INVALID_POINTER";
    case ERR_INVALID_MASTER: return "ERR_INVALID_MASTER";
    case ERR_OBJ_MOVING: return "ERR_OBJ_MOVING";
    case ERR_DEVICE_PROFILE: return "ERR_DEVICE_PROFILE";
    case ERR_OBJECT: return "ERR_OBJECT";
    case ERR_CREATE_COMMAND: return "ERR_CREATE_COMMAND";
    case ERR_CMD_IN_DISABLED: return "ERR_CMD_IN_DISABLED";
    case ERR_ANOTHER_CMD_ACTIVE: return "ERR_ANOTHER_CMD_ACTIVE";
    case ERR_IPO: return "ERR_IPO";
    case ERR_OPTION: return "ERR_OPTION";
    case ERR_OBJ_FACTORY: return "ERR_OBJ_FACTORY";
    case ERR_INVALID_AXS_TYPE: return "ERR_INVALID_AXS_TYPE";
    case ERR_INVALID_PARAMS: return "ERR_INVALID_PARAMS";
    case ERR_START_SEC_AFTER_LAST_JOB: return "ERR_START_SEC_AFTER_LAST_JOB";
    case ERR_OPTION_NOT_ACTIVE: return "ERR_OPTION_NOT_ACTIVE";
    case ERR_TIMEOUT: return "ERR_TIMEOUT";
    default: return "Unknown command status";
  }
}

const char* cmdStateToString(std::uint32_t state) {
  // The position is the state number: 3 gives "ACTIVE". A new state must be added at its own
  // index, or the names after it shift.
  static constexpr const char* kNames[] = {"CREATED", "INBUFFER", "PREPARED", "ACTIVE",
                                           "DONE",    "ABORTED",  "OUTDATED"};
  // The limit follows from the array itself, so it grows with the list. With seven names, 6 gives
  // "OUTDATED" and 7 the empty text.
  return state < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "";
}

// Goes through the numeric overload, so a value cast from an unknown number is range-checked as
// well.
const char* cmdStateToString(CmdState state) { return cmdStateToString(static_cast<std::uint32_t>(state)); }

const char* axsStateToString(std::int32_t state) {
  static constexpr const char* kNames[] = {"DISABLED",          "STANDSTILL_PENDING", "STANDSTILL",
                                           "HOMING",            "DISCRETE_MOTION",    "CONTINUOUS_MOTION",
                                           "COORDINATED_MOTION", "SYNCHRONIZED_MOTION", "STOPPING",
                                           "ABORTING",          "ERRORSTOP",          "OUTDATED",
                                           "GANTRY_SLAVE",      "STOPPED"};
  // The state is signed, so negative values are refused before the conversion to an unsigned size.
  // State 4 gives "DISCRETE_MOTION", while -1 and 14 give the empty text.
  return state >= 0 && static_cast<std::size_t>(state) < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "";
}

}  // namespace motion::core::cmd

namespace motion::core::cmd::axs {

// addBuiltInCommands hashes these names into the command ids, so changing one changes the id under
// which the relations table knows the command.
const char* getAxsCmdTypeName(std::uint32_t type) {
  // The "undef" entries hold the places of unused numbers and keep later names at their index,
  // such as "EStop" at 31. If the count grows without a new name, the added entry is a null
  // pointer rather than empty text.
  static constexpr const char* kNames[AXS_CMD_TYPE_COUNT] = {
      "undef",   "PosAbs",    "PosAdd",  "PosRel",        "Power",       "Reset",         "AddToKin",
      "RemoveFromKin", "AddToGantry", "RemoveFromGantry", "Abort", "JogAbs", "JogRel", "Interrupt",
      "Continue", "Velocity", "Probe", "ProbeAbort", "Homing", "Stop", "Torque",
      "undef", "undef", "undef", "undef", "undef", "undef", "undef", "undef", "undef",
      "Dummy", "EStop", "Slave", "GantrySlave", "SyncSlave", "AxsCmdGenericProxy", "StandStill", "undef"};
  return type < AXS_CMD_TYPE_COUNT ? kNames[type] : "";
}

}  // namespace motion::core::cmd::axs
