// State of the axis' flex profile, for the asked selector.
#include "ml_data_call.h"

extern "C" void ml_axsgetflexprofilestate(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  using Fn = uint32_t (*)(void*, const char*, int, int32_t*);
  detail::syncReader<Fn>(
      param, 24, 32, "axs_get_flexprofile_state", &MotionDataIfAxsT::getFlexProfileState,
      [](Fn fn, void* h, const char* axis, uint8_t* rec) -> MotionResult {
        int32_t state = rd<int32_t>(rec, 40);
        const MotionResult r = fn(h, axis, rd<int16_t>(rec, 16), &state);
        wr<int32_t>(rec, 40, state);
        return r;
      },
      [](uint8_t*) {});
}
