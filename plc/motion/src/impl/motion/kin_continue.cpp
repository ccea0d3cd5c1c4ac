// Continue of an interrupted kinematics.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_continue";
}

extern "C" void ml_kincontinue(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 80, FILE_NAME, ObjectType::Axis, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinContinueCmd,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t*,
                        uint64_t* id, MotionResult* result) {
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematics cmd continue( Kin= %s )", name);
                       *result = fn(h, &info, name, id);
                       return true;
                     });
}
