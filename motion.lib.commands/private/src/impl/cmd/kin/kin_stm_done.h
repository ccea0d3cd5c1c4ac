#pragma once
// The kinematics state machine's done event for code that cannot include the
// state machine's header next to the kinematics data's.

#include "motion/core/cmd/cmd_result.h"

namespace motion::core {
namespace statemachine::kin {
class IStateKin;
}
namespace cmd {
class CmdTrace;
namespace kin {

// iCmdDone of the state machine; refused: the error trace of
// ERR_INVALID_KIN_STATE with the state's name, under the caller's file, and
// ERR_INVALID_KIN_STATE.
[[gnu::visibility("hidden")]]
CmdResult kinStmCmdDone(statemachine::kin::IStateKin& stm, CmdTrace* trace, const char* file, const char* function);
}  // namespace kin
}  // namespace cmd
}  // namespace motion::core
