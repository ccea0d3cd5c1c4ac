// Absolute positioning of one axis with a direction.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_pos_absex";
}

extern "C" void ml_axsposabsex(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 144, FILE_NAME, &MotionCmdIf2AxsT::axsPosCmdEx,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const double position = rd<double>(rec, 80);
                        const uint8_t buffered = rdBool(rec, 88) ? 1 : 0;
                        MovDynamicLimits limits;
                        CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 96), limits);
                        // Widened with its sign: the kernel refuses directions it does not know.
                        const int32_t direction = rd<int16_t>(rec, 136);
                        if (!finiteValue(position) || !finiteLimits(limits)) return false;
                        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd PosAbsEx( Axis= %s; Pos= %f; Dir= %d )", axis,
                                    position, direction);
                        *result = fn(h, &info, axis, 1, position, &limits, static_cast<uint32_t>(direction), buffered, id);
                        return true;
                      });
}
