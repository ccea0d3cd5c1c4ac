// Sets the flex-profile event condition control word of the axis.
#include "ml_data_call.h"

extern "C" void ml_axssetflexprofileeventconditioncontrol(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  using Fn = uint32_t (*)(void*, const char*, uint64_t);
  detail::syncReader<Fn>(
      param, 24, 32, "axs_set_flexprofile_event_condition_control",
      &MotionDataIfAxsT::setFlexProfileEventConditionControl,
      [](Fn fn, void* h, const char* axis, uint8_t* rec) -> MotionResult {
        return fn(h, axis, rd<uint64_t>(rec, 16));
      },
      [](uint8_t*) {});
}
