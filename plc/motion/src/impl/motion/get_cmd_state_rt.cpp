// State of a command in the current cycle.
#include "ml_functions.h"
#include "ml_pattern.h"

extern "C" void ml_getcmdstatert(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 24, 32, ObjectType::Undefined, &MotionDataIfT::cmd, &MotionDataIfCmdT::getCmdStateRT,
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
