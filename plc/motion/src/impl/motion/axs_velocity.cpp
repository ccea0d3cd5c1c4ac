// Velocity command of one axis.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_velocity";
}

extern "C" void ml_axsvelocity(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 136, FILE_NAME, &MotionCmdIf2AxsT::axsVelocityCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const double velocity = rd<double>(rec, 80);
                        const uint8_t driveMode = rdBool(rec, 88) ? 1 : 0;
                        const uint8_t buffered = rdBool(rec, 89) ? 1 : 0;
                        MovDynamicLimits limits;
                        CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 96), limits);
                        if (!finiteValue(velocity) || !finiteLimits(limits)) return false;
                        PLC_MOV_MSG(FILE_NAME, "create plc axis velocity cmd ( Axis= %s; Vel= %f; driveVelMode= %s )",
                                    axis, velocity, driveMode ? "true" : "false");
                        *result = fn(h, &info, axis, velocity, &limits, driveMode, buffered, id);
                        return true;
                      });
}
