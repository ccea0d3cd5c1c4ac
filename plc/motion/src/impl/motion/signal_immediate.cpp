// The immediate set and reset of a motion signal through the system table.
#include "ml_signal.h"

namespace plc::cmp::motion::signal {

// The record holds the signal number at 0, the error flag at 8 and the diagnosis at 16. The
// caller's slot alone decides between set and reset, and file is just the name used in the trace.
void immediate(void* param, int slot, const char* file) {
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  Frame::SysUse table(Frame::getInstance()->sys());
  void* const* group = sysGroup(table.get(), SYS_GROUP_EXTENSION);
  // slot is used as an index without a test, so it must be an entry of the extension group.
  auto fn = group != nullptr ? reinterpret_cast<SignalFn>(group[slot]) : nullptr;
  if (fn == nullptr) {
    uint64_t diag = 0;
    CmdHelper::doNullptrErrorReaction(diag);
    wr<uint8_t>(rec, 8, 1);
    wr<uint64_t>(rec, 16, diag);
    detail::setResult(param, false);
    return;
  }
  const MotionResult result = fn(table->head[0], rd<uint32_t>(rec, 0));
  if (result == KERNEL_OK) {
    wr<uint8_t>(rec, 8, 0);
    wr<uint64_t>(rec, 16, 0);
    detail::setResult(param, true);
    return;
  }
  wr<uint8_t>(rec, 8, 1);
  // 0xF010000C has a diagnosis of its own; each other failure is reported as DIAG_NOT_READY.
  wr<uint64_t>(rec, 16, result == 0xF010000Cu ? DIAG_INVALID : DIAG_NOT_READY);
  PLC_MOV_ERR(file, "  --> failed! error is 0x%08X", static_cast<unsigned>(result));
  detail::setResult(param, false);
}

}  // namespace plc::cmp::motion::signal
