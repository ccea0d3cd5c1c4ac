// Continuous motion of a kinematics, on or off.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_cont_motion_p";
}

extern "C" void ml_kincontmotionp(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::kinOption(param, 88, FILE_NAME, &MotionCmdIf2KinOptT::kinContMotion,
                    [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                       MotionResult* result) {
                      const int32_t perm = detail::permanence(rec, 80);
                      if (perm == 2)
                        PLC_MOV_MSG(FILE_NAME, "remove plc command option ContMotion( Kin= %s )", name);
                      else
                        PLC_MOV_MSG(FILE_NAME, "create permanent plc command option ContMotion( Kin= %s )", name);
                      *result = fn(h, &info, perm, name);
                      return true;
                    });
}
