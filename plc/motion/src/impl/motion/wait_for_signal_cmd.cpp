// A command that waits until a motion signal is set, and may reset it then.
#include "ml_signal.h"

namespace {
constexpr const char* FILE_NAME = "wait_for_signal_cmd";
}

extern "C" void ml_waitforsignalcmd(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  signal::signalCommand<signal::WaitForSignalCmdFn>(
      param, 88, FILE_NAME, &MotionCmdIf2GeneralT::waitForSignalCmd,
      [](signal::WaitForSignalCmdFn fn, void* h, const MovCmdSourceInfo& info, const char* name, uint32_t signalId, uint8_t* rec,
         uint64_t* id, MotionResult* result) {
        // The flag is this command's own parameter, at byte 84 of the record. It is brought to
        // exactly 1 or 0 because the kernel's slot takes a byte.
        const uint8_t autoReset = rdBool(rec, 84) ? 1 : 0;
        PLC_MOV_MSG(FILE_NAME, "create plc waitForSignal cmd ( Object= %s, signalId = %u, autoReset = %s ).", name, signalId, autoReset ? "true" : "false");
        *result = fn(h, &info, name, signalId, autoReset, id);
        // Reports that the call was made; a refusal travels in *result.
        return true;
      });
}
