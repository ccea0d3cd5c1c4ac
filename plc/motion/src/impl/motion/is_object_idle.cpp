// Whether a motion object stands still; the kernel's answer is the output.
#include <cstring>

#include "ml_functions.h"
#include "ml_pattern.h"

extern "C" void ml_isobjectidle(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 16, 24, ObjectType::Undefined, &MotionDataIfT::cmd, &MotionDataIfCmdT::motionObjectStopped,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        wr<uint8_t>(rec, 32, fn(h, name) != 0 ? 1 : 0);
        return KERNEL_OK;
      },
      [](uint8_t*) {});
}
