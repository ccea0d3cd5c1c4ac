// Removes one axis from its gantry.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_removefromgantry";
}

extern "C" void ml_axsremovefromgantry(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 80, FILE_NAME, &MotionCmdIf2AxsT::axsRemoveFromGantryCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        (void)rec;
                        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd RemoveFromGantry( Axis= %s )", axis);
                        *result = fn(h, &info, axis, id);
                        return true;
                      });
}
