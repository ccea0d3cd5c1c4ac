// The flex-profile event condition control word of the axis.
#include "ml_data_call.h"

extern "C" void ml_axsgetflexprofileeventconditioncontrol(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  using Fn = uint32_t (*)(void*, const char*, uint64_t*);
  detail::syncReader<Fn>(
      param, 16, 24, "axs_get_flexprofile_event_condition_control", &MotionDataIfAxsT::getFlexProfileEventConditionControl,
      [](Fn fn, void* h, const char* axis, uint8_t* rec) -> MotionResult {
        uint64_t value = rd<uint64_t>(rec, 32);
        const MotionResult r = fn(h, axis, &value);
        wr<uint64_t>(rec, 32, value);
        return r;
      },
      [](uint8_t*) {});
}
