// Takes an axis' interpolated position over from its actual position. The slot belongs
// to the drive-command extension: empty until the extension fills it.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_set_ipopos_from_actpos";
using ExtFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*);
}  // namespace

extern "C" void ml_axssetipoposfromactpos(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 88, FILE_NAME, &MotionCmdIf2AxsT::axsSetIpoPosFromActPos,
                      [](void* fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const uint8_t buffered = rdBool(rec, 80) ? 1 : 0;
                        PLC_MOV_MSG(FILE_NAME, "create plc SetIpoPosFromActPos command, Axis:%s)", axis);
                        *result = reinterpret_cast<ExtFn>(fn)(h, &info, axis, buffered, id);
                        return true;
                      });
}
