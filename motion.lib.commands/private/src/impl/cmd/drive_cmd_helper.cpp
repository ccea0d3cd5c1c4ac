#include "motion/core/cmd/drive_cmd_helper.h"

#include <vector>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"

namespace motion::core::cmd {

namespace {
const char* stateName(std::int32_t state) {
  static constexpr const char* kNames[] = {"Idle", "Init", "InQueue", "Active", "Interrupt", "Aborting", "Error"};
  return state >= 0 && state < 7 ? kNames[state] : "NotDefinedState";
}
}  // namespace

bool DriveCmdHelper::checkForDriveCmdState(comm::axisprofile::AxisprofileCommandState commandState, IObj* obj,
                                           CmdTrace* trace) {
  const auto state = static_cast<std::int32_t>(commandState);
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  // The text costs more than the check: built only when it is traced.
  auto text = [trace] { return trace != nullptr ? trace->createTraceMsg(STS_OK) : ""; };
  if (adapter == nullptr) {
    if (DebugTrace::isMessageEnabled()) {
      DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__, "%s; %s", text(),
                          "Virtual axis, in simulation mode.");
    }
    return false;
  }
  // Asked in the cycle: one list per thread, its capacity kept.
  thread_local std::vector<comm::axisprofile::AxisProfileCommandType> commands;
  commands.clear();
  if (static_cast<std::int32_t>(adapter->getCommandsAtDeterminedState(commandState, commands)) < 0) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s; %s %s", text(),
                        "Could not get drive commands in determined state", stateName(state));
    return false;
  }
  if (!commands.empty()) {
    return true;
  }
  if (DebugTrace::isMessageEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__, "%s; %s %s", text(),
                        "There are no drive commands in determined state.", stateName(state));
  }
  return false;
}

}  // namespace motion::core::cmd
