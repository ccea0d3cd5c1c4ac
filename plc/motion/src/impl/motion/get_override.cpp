// Velocity override of a motion object.
#include "ml_functions.h"
#include "ml_pattern.h"

extern "C" void ml_getoverride(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 16, 24, ObjectType::Undefined, &MotionDataIfT::cmd, &MotionDataIfCmdT::getOverride,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        double value = 0;
        value = rd<double>(rec, 32);
        const MotionResult r = fn(h, name, &value);
        wr<double>(rec, 32, value);
        return r;
      },
      [](uint8_t* rec) {
        (void)rec;
      });
}
