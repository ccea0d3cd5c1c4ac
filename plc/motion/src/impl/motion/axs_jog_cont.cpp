// Continuous jog of one axis.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_jog_cont";
}

extern "C" void ml_axsjogcont(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 128, FILE_NAME, &MotionCmdIf2AxsT::axsJogCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const bool positive = rdBool(rec, 80);
                        MovDynamicLimits limits;
                        CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 88), limits);
                        if (!finiteLimits(limits)) return false;
                        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd JogContAxs( Axis= %s; direction = %s )", axis,
                                    positive ? "positive" : "negative");
                        *result = fn(h, &info, axis, 11, positive ? 0 : 1, 0.0, &limits, id);
                        return true;
                      });
}
