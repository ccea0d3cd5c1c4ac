// Polynomial transitions of a kinematics, on or off.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_poly_trans_p";
}

extern "C" void ml_kinpolytransp(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::kinOption(param, 112, FILE_NAME, &MotionCmdIf2KinOptT::kinPolyTrans,
                    [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                       MotionResult* result) {
                      const double d1 = rd<double>(rec, 80), d2 = rd<double>(rec, 88), eps = rd<double>(rec, 96);
                      const int32_t perm = detail::permanence(rec, 104);
                      if (perm == 2)
                        PLC_MOV_MSG(FILE_NAME, "remove plc command option polyTrans( Kin= %s )", name);
                      else
                        PLC_MOV_MSG(FILE_NAME, "create permanent plc command option polyTrans( Kin= %s; D1=%f; D2=%f; Eps=%f)",
                                    name, d1, d2, eps);
                      *result = fn(h, &info, perm, name, d1, d2, eps, 0);
                      return true;
                    });
}
