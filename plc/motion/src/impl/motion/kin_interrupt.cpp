// Interrupt of a kinematics with the commanded limits.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_interrupt";
}

extern "C" void ml_kininterrupt(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 80, FILE_NAME, ObjectType::Axis, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinInterruptCmdEx,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t*,
                        uint64_t* id, MotionResult* result) {
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematics cmd Interrupt( Kin= %s )", name);
                       *result = fn(h, &info, name, 1, id);
                       return true;
                     });
}
