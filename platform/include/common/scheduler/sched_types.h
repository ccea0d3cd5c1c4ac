#pragma once
// Value types of the outside scheduler service. Every enumeration is 32-bit
// and unscoped: callers compare them with plain integers as well.

#include <cstdint>

namespace common::scheduler {

enum SchedStatus : int32_t {
  SCHED_S_OK = 0,
  SCHED_E_ERROR = 1,
  SCHED_E_SUBSYSTEM = 2,
  SCHED_E_INVALID_ADDRESS = 3,
  SCHED_E_INVALID_ARGUMENTS = 4,
  SCHED_E_ALREADY_EXISTS = 5,
  SCHED_E_INVALID_OP_MODE = 6,
  SCHED_E_TYPE_MISMATCH = 7,
  SCHED_E_LOCK_TIMEOUT = 8,
  SCHED_E_CREATE_INSTANCE = 9,
  SCHED_E_NOT_INITIALIZED = 10,
  SCHED_E_UNSUPPORTED = 11,
  SCHED_E_SYSTEM = 12,
  SCHED_E_WOULD_BLOCK = 13,
  SCHED_E_TARGET_OP_MODE = 14,
};

enum SchedState : int32_t {
  SCHED_STATE_RUN = 0,
  SCHED_STATE_CONFIG = 1,
  SCHED_STATE_INIT = 2,
  SCHED_STATE_EXIT = 3,
  SCHED_STATE_OPERATING = 4,
  SCHED_STATE_SETUP = 5,
  SCHED_STATE_SERVICE = 6,
};

enum SchedEventType : int32_t {
  SCHED_EVENT_TICK = 0,
  SCHED_EVENT_SWITCH_TO_CONFIG = 1,
  SCHED_EVENT_SWITCH_TO_RUN = 2,
  SCHED_EVENT_SWITCH_TO_EXIT = 3,
  SCHED_EVENT_TASK_PROPERTIES_CHANGE = 4,
  SCHED_EVENT_GET_CURRENT_STATE = 5,
  SCHED_EVENT_SWITCH_TO_OPERATING = 6,
  SCHED_EVENT_SWITCH_TO_SETUP = 7,
  SCHED_EVENT_SWITCH_TO_SERVICE = 8,
};

enum SchedEventPhase : int32_t {
  SCHED_EVENT_PHASE_NONE = 0,
  SCHED_EVENT_PHASE_BEGIN = 1,
  SCHED_EVENT_PHASE_EXECUTE = 2,
  SCHED_EVENT_PHASE_END = 3,
};

// A callable's answer; IN_PROCESS asks for the same phase again.
enum SchedEventResponse : int32_t {
  SCHED_EVENT_RESPONSE_OKAY = 0,
  SCHED_EVENT_RESPONSE_ERROR = 1,
  SCHED_EVENT_RESPONSE_IN_PROCESS = 2,
};

inline const char* getSchedStatusAsString(int32_t status) {
  static const char* const texts[] = {"SCHED_S_OK",
                                      "SCHED_E_ERROR",
                                      "SCHED_E_SUBSYSTEM",
                                      "SCHED_E_INVALID_ADDRESS",
                                      "SCHED_E_INVALID_ARGUMENTS",
                                      "SCHED_E_ALREADY_EXISTS",
                                      "SCHED_E_INVALID_OP_MODE",
                                      "SCHED_E_TYPE_MISMATCH",
                                      "SCHED_E_LOCK_TIMEOUT",
                                      "SCHED_E_CREATE_INSTANCE",
                                      "SCHED_E_NOT_INITIALIZED",
                                      "SCHED_E_UNSUPPORTED",
                                      "SCHED_E_SYSTEM",
                                      "SCHED_E_WOULD_BLOCK",
                                      "SCHED_E_TARGET_OP_MODE"};
  if (status < 0 || status > SCHED_E_TARGET_OP_MODE) return "unknown SchedStatus";
  return texts[status];
}

inline const char* getSystemStateAsString(int32_t state) {
  static const char* const texts[] = {"RUN", "CONFIG", "INIT", "EXIT", "OPERATING", "SETUP", "SERVICE"};
  if (state < 0 || state > SCHED_STATE_SERVICE) return "INVALID";
  return texts[state];
}

}  // namespace common::scheduler
