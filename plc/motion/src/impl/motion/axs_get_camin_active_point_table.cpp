// Name of the point table a cam-in coupling of the axis runs on.
#include <cstring>

#include "ml_data_call.h"

extern "C" void ml_axsgetcaminactivepointtable(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  using Fn = uint32_t (*)(void*, const char*, int, char*);
  detail::syncReader<Fn>(
      param, 16, 24, "axs_get_camin_active_point_table", &MotionDataIfAxsT::getCamInActivePointTable,
      [](Fn fn, void* h, const char* axis, uint8_t* rec) -> MotionResult {
        char text[32] = {};
        const MotionResult r = fn(h, axis, 31, text);
        text[31] = '\0';
        std::memcpy(rec + 32, text, sizeof text);
        return r;
      },
      [](uint8_t*) {});
}
