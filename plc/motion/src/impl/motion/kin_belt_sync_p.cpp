// Belt synchronisation of a kinematics, on or off, through the robotics extension.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_belt_sync_p";
}

extern "C" void ml_kinbeltsyncp(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::kinOptionExt<KinBeltSyncFn>(param, 112, FILE_NAME, &MotionCmdIf2KinOptT::kinBeltSync,
                    [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                       MotionResult* result) {
                      const char* belt = rdText(rec, 80, 16);
                      const double value = rd<double>(rec, 96);
                      if (belt == nullptr) return false;
                      const int32_t perm = detail::permanence(rec, 104);
                      if (perm == 2)
                        PLC_MOV_MSG(FILE_NAME, "remove plc command option belt synchronization( Kin= %s )", name);
                      else
                        PLC_MOV_MSG(FILE_NAME,
                                    "create permanent plc command option belt synchronization( Kin= %s; Belt=%s; BeltValue=%f )",
                                    name, belt, value);
                      *result = fn(h, &info, perm, name, belt, value);
                      return true;
                    });
}
