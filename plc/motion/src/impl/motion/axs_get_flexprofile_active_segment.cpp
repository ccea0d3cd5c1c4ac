// Segment of the flex profile the axis is in.
#include "ml_data_call.h"

extern "C" void ml_axsgetflexprofileactivesegment(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  using Fn = uint32_t (*)(void*, const char*, uint32_t*);
  detail::syncReader<Fn>(
      param, 16, 24, "axs_get_flexprofile_active_segment", &MotionDataIfAxsT::getFlexProfileActiveSegment,
      [](Fn fn, void* h, const char* axis, uint8_t* rec) -> MotionResult {
        uint32_t segment = rd<uint32_t>(rec, 32);
        const MotionResult r = fn(h, axis, &segment);
        wr<uint32_t>(rec, 32, segment);
        return r;
      },
      [](uint8_t*) {});
}
