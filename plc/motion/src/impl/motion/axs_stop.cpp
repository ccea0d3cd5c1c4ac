// Stop of one axis.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_stop";
}

extern "C" void ml_axsstop(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 104, FILE_NAME, &MotionCmdIf2AxsT::axsStopCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const uint8_t doStop = rdBool(rec, 80) ? 1 : 0;
                        MovDynamicBreakLimits limits{rd<double>(rec, 88), rd<double>(rec, 96), 0.0};
                        PLC_MOV_MSG(FILE_NAME,
                                    "create plc axis cmd Stop (Axis= %s; DoStop= %s, DynamicBreakLimits: dec=%0.3f; jrkDec=%0.3f)",
                                    axis, doStop ? " on" : " off", limits.dec, limits.jerkDec);
                        *result = fn(h, &info, axis, doStop, &limits, id);
                        return true;
                      });
}
