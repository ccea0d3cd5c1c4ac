// Incremental jog of one axis.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_jog_incr";
}

extern "C" void ml_axsjogincr(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 136, FILE_NAME, &MotionCmdIf2AxsT::axsJogCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const double increment = rd<double>(rec, 80);
                        const bool positive = rdBool(rec, 88);
                        MovDynamicLimits limits;
                        CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 96), limits);
                        if (!finiteValue(increment) || !finiteLimits(limits)) return false;
                        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd JogIncrAxs( Axis= %s; direction = %s; increment = %.3f )",
                                    axis, positive ? "positive" : "negative", increment);
                        *result = fn(h, &info, axis, 12, positive ? 0 : 1, increment, &limits, id);
                        return true;
                      });
}
