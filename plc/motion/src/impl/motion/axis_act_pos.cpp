// The older actual-position reader: the call record holds the axis name at
// 0 and takes the position as the function's LREAL result at 16.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axis_act_pos";
}

extern "C" void ml_axisactpos(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  if (param == nullptr) return;
  uint8_t* rec = static_cast<uint8_t*>(param);
  double position = 0;
  Frame::DataUse table(Frame::getInstance()->data());
  MovDataDoubleFn fn = nullptr;
  if (table && table->handle != nullptr && table->axs != nullptr) fn = table->axs->getAxisActPos;
  const char* axis = rdText(rec, 0, 16);
  if (fn == nullptr) {
    uint64_t diag = 0;
    CmdHelper::doNullptrErrorReaction(diag);
  } else if (axis != nullptr) {
    PLC_MOV_MSG(FILE_NAME, "function call: getAxisActPos( Axis=%s )", axis);
    const MotionResult r = fn(table->handle, axis, &position);
    if (r == KERNEL_OK) {
      PLC_MOV_MSG(FILE_NAME, "  --> success!");
    } else {
      position = 0;
      PLC_MOV_ERR(FILE_NAME, "  --> failed! error is 0x%08X", static_cast<unsigned>(r));
    }
  }
  wr<double>(rec, 16, position);
}
