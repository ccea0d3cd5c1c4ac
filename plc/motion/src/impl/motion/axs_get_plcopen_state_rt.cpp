// PLCopen state of an axis in the current cycle.
#include "ml_functions.h"
#include "ml_pattern.h"

extern "C" void ml_axsgetplcopenstatert(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 16, 24, ObjectType::Axis, &MotionDataIfT::axs, &MotionDataIfAxsT::getAxsPlcOpenStateRT,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        int32_t state = 0;
        const MotionResult r = fn(h, name, &state);
        if (r == KERNEL_OK) writeStateText(rec + 32, StateTable::Axis, state);
        return r;
      },
      [](uint8_t* rec) {
        std::memset(rec + 32, 0, 51);
      });
}
