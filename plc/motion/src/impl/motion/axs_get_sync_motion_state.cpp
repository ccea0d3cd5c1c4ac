// Synchronised-motion state of the axis (0 to 4; 4 until known).
#include "ml_data_call.h"

namespace {
constexpr size_t STATE_AT = 32;
constexpr uint64_t DIAG_INVALID_STATE = plc::cmp::motion::diagCode(0x090F2040u, 0x0C560270u);
}  // namespace

extern "C" void ml_axsgetsyncmotionstate(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  // The kernel's slot 8 of the axis group: handle, name, state.
  using Fn = MotionResult (*)(void*, const char*, uint32_t*);
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  wr<int16_t>(rec, STATE_AT, 4);
  const detail::DataOut out(param, rec, 16, 24);
  Frame::DataUse table(Frame::getInstance()->data());
  const Fn fn = detail::axsDataSlot<Fn>(table, &MotionDataIfAxsT::getAxisSyncMotionState);
  if (fn == nullptr) {
    out.failNullptr();
    return;
  }
  const char* axis = rdText(rec, 0, 16);
  if (axis == nullptr) {
    out.fail(DIAG_BAD_RECORD);
    return;
  }
  uint32_t state = 4;
  const MotionResult r = fn(table->handle, axis, &state);
  if ((r & 0x80000000u) != 0) {
    out.fail(CmdHelper::getLastDiagCode(axis, ObjectType::Axis));
    return;
  }
  if (state > 4) {
    PLC_MOV_ERR("axs_get_sync_motion_state", "invalid sync motion state returned ( Axis= %s, SynMotionState= %d )",
                axis, static_cast<int>(state));
    out.fail(DIAG_INVALID_STATE);
    return;
  }
  wr<int16_t>(rec, STATE_AT, static_cast<int16_t>(state));
  out.ok();
}
