// Switches the real-time state provider of an axis on or off.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_set_rt_state_enabled";
using SetFn = MovResult (*)(void*, const char*, uint8_t);
}  // namespace

extern "C" void ml_axssetrtstateenabled(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 24, 32, ObjectType::Axis, &MotionDataIfT::axs, &MotionDataIfAxsT::setRTStateProviderEnabled,
      [](void* fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        const uint8_t enable = rdBool(rec, 16) ? 1 : 0;
        PLC_MOV_MSG(FILE_NAME, "create plc set RTState enabled( Axis= %s; Enable= %s )", name, enable ? " on" : " off");
        const MotionResult r = reinterpret_cast<SetFn>(fn)(h, name, enable);
        if (r == KERNEL_OK)
          PLC_MOV_MSG(FILE_NAME, "  --> success!");
        else
          PLC_MOV_ERR(FILE_NAME, "  --> failed! error is 0x%08X", static_cast<unsigned>(r));
        return r;
      },
      [](uint8_t*) {});
}
