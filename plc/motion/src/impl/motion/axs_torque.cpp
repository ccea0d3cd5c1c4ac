// Torque command of one axis.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_torque";
}

extern "C" void ml_axstorque(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 136, FILE_NAME, &MotionCmdIf2AxsT::axsTorqueCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const double torque = rd<double>(rec, 80);
                        const double ramp = rd<double>(rec, 88);
                        MovDynamicLimits limits;
                        CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 96), limits);
                        if (!finiteValue(torque) || !finiteValue(ramp) || !finiteLimits(limits)) return false;
                        PLC_MOV_MSG(FILE_NAME, "create plc axis torque cmd ( Axis= %s; Trq= %f; TrqRamp= %f )", axis,
                                    torque, ramp);
                        *result = fn(h, &info, axis, torque, ramp, &limits, id);
                        return true;
                      });
}
