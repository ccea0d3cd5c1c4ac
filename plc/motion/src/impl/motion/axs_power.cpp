// Power on or off of one axis.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_power";
}

extern "C" void ml_axspower(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 88, FILE_NAME, &MotionCmdIf2AxsT::axsPowerCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const uint8_t on = rdBool(rec, 80) ? 1 : 0;
                        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd Power( Axis= %s; SwitchOn= %s )", axis,
                                    on ? " on" : " off");
                        *result = fn(h, &info, axis, on, id);
                        return true;
                      });
}
