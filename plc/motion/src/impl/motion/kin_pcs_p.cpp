// Product coordinate system set of a kinematics, on or off.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_pcs_p";
}

extern "C" void ml_kinpcsp(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::kinOption(param, 136, FILE_NAME, &MotionCmdIf2KinOptT::kinPCS,
                    [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                       MotionResult* result) {
                      const char* set = rdText(rec, 80, 51);
                      if (set == nullptr) return false;
                      const int32_t perm = detail::permanence(rec, 131);
                      if (perm == 2)
                        PLC_MOV_MSG(FILE_NAME, "remove plc command option PCS( Kin= %s )", name);
                      else
                        PLC_MOV_MSG(FILE_NAME, "create permanent plc command option PCS( Kin= %s; Set=%s )", name, set);
                      *result = fn(h, &info, perm, name, set);
                      return true;
                    });
}
