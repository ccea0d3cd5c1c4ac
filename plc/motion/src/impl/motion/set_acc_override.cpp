// Acceleration override of a motion object.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "set_acc_override";
}

extern "C" void ml_setaccoverride(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  // The two member pointers pick the slot, first the group and then the entry in it; fn takes its
  // type from that entry and needs no cast.
  detail::runCommand(param, 88, FILE_NAME, ObjectType::Axis, &MotionCmdIf2T::general, &MotionCmdIf2GeneralT::setAccOverride,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       // No range test here: a zero, negative or NaN value goes to the kernel as
                       // it stands.
                       const double value = rd<double>(rec, 80);
                       PLC_MOV_MSG(FILE_NAME, "create plc axis cmd SetAccOverride( obj= %s, value= %0.3f )", name, value);
                       *result = fn(h, &info, name, value, id);
                       return true;
                     });
}
