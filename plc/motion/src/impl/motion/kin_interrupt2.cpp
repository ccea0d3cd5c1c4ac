// Interrupt of a kinematics with the brake limit of the record.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_interrupt2";
}

extern "C" void ml_kininterrupt2(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 88, FILE_NAME, ObjectType::Axis, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinInterruptCmdEx,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       const uint32_t brake = brakeLimitConvert(rd<int16_t>(rec, 80));
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematics cmd Interrupt( Kin= %s, BrakeLim= %s )", name, brakeLimitName(brake));
                       *result = fn(h, &info, name, brake, id);
                       return true;
                     });
}
