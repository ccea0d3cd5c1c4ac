// Opens or closes a contour section of a kinematics.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_contour";
}

extern "C" void ml_kincontour(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 88, FILE_NAME, ObjectType::Kinematics, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinContourCmd,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       const uint8_t start = rdBool(rec, 80) ? 1 : 0;
                       const uint32_t prepared = rd<uint32_t>(rec, 84);
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematic cmd Contour( Kin= %s; isStart=%s; prepCmds=%u )", name,
                                   start ? "true" : "false", prepared);
                       *result = fn(h, &info, name, start, prepared, id);
                       return true;
                     });
}
