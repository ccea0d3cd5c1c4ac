// Disables a kinematics group.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_disable";
}

extern "C" void ml_kindisable(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 80, FILE_NAME, ObjectType::Kinematics, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinGroupCmd,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       (void)rec;
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematic cmd GroupDisable( Kin= %s )", name);
                       *result = fn(h, &info, name, 5, id);
                       return true;
                     });
}
