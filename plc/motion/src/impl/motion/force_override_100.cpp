// Forces the velocity override of a motion object to 100 %, or releases it.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "force_override_100";
}

extern "C" void ml_forceoverride100(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 88, FILE_NAME, ObjectType::Axis, &MotionCmdIf2T::general, &MotionCmdIf2GeneralT::forceOverrideTo100Percent,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       const uint8_t force = rdBool(rec, 80) ? 1 : 0;
                       PLC_MOV_MSG(FILE_NAME, "create plc axis cmd ForceOverride100( obj= %s, force100= %s )", name,
                                   force ? "true" : "false");
                       *result = fn(h, &info, name, force, id);
                       return true;
                     });
}
