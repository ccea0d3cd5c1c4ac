// Reads a motion signal of the signals extension.
#include "ml_raw_reader.h"
#include "ml_signal.h"

extern "C" void ml_getsignal(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  using GetSignalFn = MotionResult (*)(void*, int32_t, uint8_t*);
  Frame::SysUse table(Frame::getInstance()->sys());
  detail::rawReader(
      param, table, 8, 16,
      [](Frame::SysUse& t) -> GetSignalFn {
        void* const* group = sysGroup(t.get(), signal::SYS_GROUP_EXTENSION);
        return group != nullptr ? reinterpret_cast<GetSignalFn>(group[signal::SYS_EXT_GET_SIGNAL]) : nullptr;
      },
      [&table](GetSignalFn fn, uint8_t* rec) {
        uint8_t value = rec[24];
        const MotionResult r = fn(table->head[0], rd<int32_t>(rec, 0), &value);
        wr<uint8_t>(rec, 24, value != 0 ? 1 : 0);
        return r;
      },
      [](MotionResult r) { return r == 0xF010000Cu ? DIAG_INVALID : signal::DIAG_NOT_READY; }, "get_signal");
}
