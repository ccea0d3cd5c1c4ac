// Drives one axis against a fixed stop with a torque limit. The slot belongs to the
// drive-command extension: empty until the extension fills it.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_fixed_stop";
// Buffered is always 1 for this command.
using ExtFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, const MovDynamicLimits*, uint8_t,
                            uint64_t*, double, double);
}  // namespace

extern "C" void ml_axsfixedstop(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 136, FILE_NAME, &MotionCmdIf2AxsT::axsFixedStopCmd,
                      [](void* fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const double maxTorque = rd<double>(rec, 80);
                        const double position = rd<double>(rec, 88);
                        MovDynamicLimits limits;
                        CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 96), limits);
                        if (!finiteValue(maxTorque) || !finiteValue(position) || !finiteLimits(limits)) return false;
                        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd axsFixedStop( Axis= %s; maxTorque=%.2f; Pos=%.2f ).",
                                    axis, maxTorque, position);
                        *result = reinterpret_cast<ExtFn>(fn)(h, &info, axis, &limits, 1, id, position, maxTorque);
                        return true;
                      });
}
