// State of a command as its text.
#include "ml_functions.h"
#include "ml_pattern.h"

extern "C" void ml_getcmdstate(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 24, 32, ObjectType::Undefined, &MotionDataIfT::cmd, &MotionDataIfCmdT::getCmdState,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        uint32_t state = 0;
        const MotionResult r = fn(h, name, rd<uint64_t>(rec, 16), &state);
        if (r == KERNEL_OK) writeStateText(rec + 40, StateTable::Command, static_cast<int32_t>(state));
        return r;
      },
      [](uint8_t* rec) {
        std::memset(rec + 40, 0, 51);
      });
}
