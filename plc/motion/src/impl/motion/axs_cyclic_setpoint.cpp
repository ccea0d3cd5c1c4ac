// Switches an axis into cyclic set-point mode. The slot belongs to the drive-command
// extension: empty until the extension fills it.
#include "ml_functions.h"
#include "ml_pattern.h"
#include "set_point_log.h"

namespace {
constexpr const char* FILE_NAME = "axs_cyclic_setpoint";
using ExtFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint64_t*);
}  // namespace

extern "C" void ml_axscyclicsetpoint(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 80, FILE_NAME, &MotionCmdIf2AxsT::cyclicSetPointCmd,
                      [](void* fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t*,
                         uint64_t* id, MotionResult* result) {
                        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd CyclicSetPoint( Axis= %s)", axis);
                        *result = reinterpret_cast<ExtFn>(fn)(h, &info, axis, id);
                        // The mode starts anew: its first set-point call is traced again.
                        if (*result == KERNEL_OK) resetLogCount();
                        return true;
                      });
}
