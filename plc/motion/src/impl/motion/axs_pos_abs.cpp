// Absolute positioning of one axis.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_pos_abs";
}

extern "C" void ml_axsposabs(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 136, FILE_NAME, &MotionCmdIf2AxsT::axsPosCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const double position = rd<double>(rec, 80);
                        const uint8_t buffered = rdBool(rec, 88) ? 1 : 0;
                        MovDynamicLimits limits;
                        CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 96), limits);
                        if (!finiteValue(position) || !finiteLimits(limits)) return false;
                        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd PosAbs( Axis= %s; Pos= %f )", axis, position);
                        *result = fn(h, &info, axis, 1, position, &limits, buffered, id);
                        return true;
                      });
}
