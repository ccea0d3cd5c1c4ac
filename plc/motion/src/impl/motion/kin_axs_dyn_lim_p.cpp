// Dynamic limits of one axis of a kinematics, on or off.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_axs_dyn_lim_p";
}

extern "C" void ml_kinaxsdynlimp(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::kinOption(param, 144, FILE_NAME, &MotionCmdIf2KinOptT::kinAxsDynLim,
                    [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                       MotionResult* result) {
                      const char* axis = rdText(rec, 80, 16);
                      if (axis == nullptr) return false;
                      MovDynamicLimits limits;
                      CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 96), limits);
                      const int32_t perm = detail::permanence(rec, 136);
                      if (perm == 2)
                        PLC_MOV_MSG(FILE_NAME, "remove plc command option KinAxsDynLim( Kin= %s; Axs= %s )", name, axis);
                      else
                        PLC_MOV_MSG(FILE_NAME,
                                    "create permanent plc command option KinAxsDynLim( Kin= %s; Axs=%s; vel=%f; acc=%f; "
                                    "dec=%f; jrkAcc=%f; jrkDec=%f )",
                                    name, axis, limits.vel, limits.acc, limits.dec, limits.jerkAcc, limits.jerkDec);
                      *result = fn(h, &info, perm, name, axis, &limits);
                      return true;
                    });
}
