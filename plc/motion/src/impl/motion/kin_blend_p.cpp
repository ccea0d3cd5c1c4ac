// Blending for every following command of a kinematics, or its removal.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_blend_p";
}

extern "C" void ml_kinblendp(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::kinOption(param, 104, FILE_NAME, &MotionCmdIf2KinOptT::kinBlend,
                    [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                       MotionResult* result) {
                      const double d1 = rd<double>(rec, 80), d2 = rd<double>(rec, 88);
                      const int32_t perm = detail::permanence(rec, 96);
                      if (perm == 2)
                        PLC_MOV_MSG(FILE_NAME, "remove plc command option blend( Kin= %s )", name);
                      else
                        PLC_MOV_MSG(FILE_NAME, "create permanent plc command option blend( Kin= %s; D1=%f; D2=%f )",
                                    name, d1, d2);
                      *result = fn(h, &info, perm, name, d1, d2);
                      return true;
                    });
}
