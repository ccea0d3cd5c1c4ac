// A safe area watched while a kinematics executes, through the robotics extension.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_safe_area_exec_p";
}

extern "C" void ml_kinsafeareainexecutionp(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::kinOptionExt<KinSafeAreaExecFn>(param, 136, FILE_NAME, &MotionCmdIf2KinOptT::kinSafeAreaExecCmdOpt,
                    [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                       MotionResult* result) {
                      const char* set = rdText(rec, 80, 51);
                      if (set == nullptr) return false;
                      const int32_t perm = detail::permanence(rec, 131);
                      if (perm == 2)
                        PLC_MOV_MSG(FILE_NAME, "remove plc command option SafeAreaInExecution( Kin= %s; SafeArea= %s )", name, set);
                      else
                        PLC_MOV_MSG(FILE_NAME, "create permanent plc command option SafeAreaInExecution( Kin= %s; SafeArea=%s )", name, set);
                      *result = fn(h, &info, perm, name, set);
                      return true;
                    });
}
