// A command that waits until a motion signal is reset.
#include "ml_signal.h"

namespace {
constexpr const char* FILE_NAME = "wait_for_signal_reset_cmd";
}

extern "C" void ml_waitforsignalresetcmd(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  // Same function type as the command that resets a signal: there is no auto-reset flag to pass,
  // so the record is not read here.
  signal::signalCommand<signal::SignalCmdFn>(
      param, 88, FILE_NAME, &MotionCmdIf2GeneralT::waitForSignalResetCmd,
      [](signal::SignalCmdFn fn, void* h, const MovCmdSourceInfo& info, const char* name, uint32_t signalId, uint8_t*,
         uint64_t* id, MotionResult* result) {
        PLC_MOV_MSG(FILE_NAME, "create plc waitForSignalReset cmd ( Object= %s, signalId = %u).", name, signalId);
        *result = fn(h, &info, name, signalId, id);
        // True even if the kernel refused; the refusal is in *result.
        return true;
      });
}
