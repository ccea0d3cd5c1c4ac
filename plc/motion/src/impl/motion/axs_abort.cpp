// Abort of one axis.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_abort";
}

extern "C" void ml_axsabort(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 96, FILE_NAME, &MotionCmdIf2AxsT::axsAbortCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        MovDynamicBreakLimits limits{rd<double>(rec, 80), rd<double>(rec, 88), 0.0};
                        PLC_MOV_MSG(FILE_NAME,
                                    "create plc axis cmd AbortAxs( Axis= %s; DynamicBreakLimits: dec=%0.3f; m_jrkDec=%0.3f  )",
                                    axis, limits.dec, limits.jerkDec);
                        *result = fn(h, &info, axis, &limits, id);
                        return true;
                      });
}
