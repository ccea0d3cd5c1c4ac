// Access state of one flex-profile group of the axis (2 while asked, 5 when
// it could not be read).
#include "ml_data_call.h"

namespace {
constexpr size_t STATE_AT = 64;
}

extern "C" void ml_axsgetflexprofileaccessstate(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  using Fn = uint32_t (*)(void*, const char*, const char*, uint32_t*);
  detail::syncReader<Fn>(
      param, 48, 56, "axs_get_flexprofile_access_state", &MotionDataIfAxsT::getFlexProfileAccessState,
      [](Fn fn, void* h, const char* axis, uint8_t* rec) -> MotionResult {
        wr<int16_t>(rec, STATE_AT, 2);
        const char* group = rdText(rec, 16, 32);
        if (group == nullptr) return detail::READER_BAD_RECORD;
        uint32_t state = 2;
        const MotionResult r = fn(h, axis, group, &state);
        if (r == KERNEL_OK) wr<int16_t>(rec, STATE_AT, static_cast<int16_t>(state));
        return r;
      },
      [](uint8_t* rec) { wr<int16_t>(rec, STATE_AT, 5); });
}
