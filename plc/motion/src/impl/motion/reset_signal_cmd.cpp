// A command that resets a motion signal when the object's queue reaches it.
#include "ml_signal.h"

namespace {
constexpr const char* FILE_NAME = "reset_signal_cmd";
}

extern "C" void ml_resetsignalcmd(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  // The signal number is handed in ready to use and is the only parameter, which is why the record
  // pointer stays unnamed.
  signal::signalCommand<signal::SignalCmdFn>(
      param, 88, FILE_NAME, &MotionCmdIf2GeneralT::resetSignalCmd,
      [](signal::SignalCmdFn fn, void* h, const MovCmdSourceInfo& info, const char* name, uint32_t signalId, uint8_t*,
         uint64_t* id, MotionResult* result) {
        PLC_MOV_MSG(FILE_NAME, "create plc resetSignal cmd ( Object= %s, signalId = %u ).", name, signalId);
        *result = fn(h, &info, name, signalId, id);
        // True says that the call was made; whether the kernel took the command is in *result.
        return true;
      });
}
