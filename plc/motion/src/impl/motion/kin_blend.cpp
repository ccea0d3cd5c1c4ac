// Blending for the next command of a kinematics.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_blend";
}

extern "C" void ml_kinblend(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::kinOption(param, 96, FILE_NAME, &MotionCmdIf2KinOptT::kinBlend,
                    [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                       MotionResult* result) {
                      const double d1 = rd<double>(rec, 80), d2 = rd<double>(rec, 88);
                      PLC_MOV_MSG(FILE_NAME, "create plc command option blend( Kin= %s; D1=%f; D2=%f )", name, d1, d2);
                      *result = fn(h, &info, 0, name, d1, d2);
                      return true;
                    });
}
