// The signals extension's set-signal command option of a motion object.
#include "ml_signal.h"

namespace {
constexpr const char* FILE_NAME = "set_signal_cmd_opt";
}

extern "C" void ml_setsignalcmdopt(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  // This slot gives back no command id, so the record holds just the error flag at 88 and the
  // diagnosis at 96 as outputs.
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  // Shared by each failure once the record is known: flag, diagnosis and BOOL result are set
  // together and cannot disagree.
  auto fail = [&](uint64_t diag) {
    wr<uint8_t>(rec, 88, 1);
    wr<uint64_t>(rec, 96, diag);
    detail::setResult(param, false);
  };
  Frame::CmdUse table(Frame::getInstance()->cmd());
  signal::SignalCmdOptFn fn = nullptr;
  if (table && table->handle != nullptr && table->general != nullptr)
    fn = reinterpret_cast<signal::SignalCmdOptFn>(table->general->setSignalCmdOpt);
  // Tested before the texts are read, so with both a missing slot and a bad name the record shows
  // the null-pointer diagnosis.
  if (fn == nullptr) {
    uint64_t diag = 0;
    CmdHelper::doNullptrErrorReaction(diag);
    fail(diag);
    return;
  }
  const char* name = rdText(rec, 0, 16);
  const char* source = rdText(rec, 16, 64);
  if (name == nullptr || source == nullptr) {
    // The record's diagnosis is the answer.
    fail(DIAG_BAD_RECORD);
    return;
  }
  // Lives on this stack, so the pointer handed to fn is good only until the call returns.
  MovCmdSourceInfo info{};
  info.type = ::motion::core::dia::CmdSourceType::PLC;
  info.name = source;
  const uint32_t signalId = rd<uint32_t>(rec, 80);
  PLC_MOV_MSG(FILE_NAME, "create plc setSignal cmd option ( Object= %s, signalId = %u ).", name, signalId);
  const MotionResult result = fn(table->handle, &info, name, signalId);
  if (result == KERNEL_OK) {
    // Both outputs are rewritten on success too; otherwise the diagnosis of an earlier failed call
    // would stay in the record.
    wr<uint8_t>(rec, 88, 0);
    wr<uint64_t>(rec, 96, 0);
    PLC_MOV_MSG(FILE_NAME, "  --> success!");
    detail::setResult(param, true);
    return;
  }
  // The diagnosis is taken first: asking the kernel for it may trace too.
  const uint64_t diag = signal::refusal(result, name);
  PLC_MOV_ERR(FILE_NAME, "  --> failed! error is 0x%08X", static_cast<unsigned>(result));
  fail(diag);
}
