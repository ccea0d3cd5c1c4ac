// Opens or closes a path-smoothing section of a kinematics.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_path_smooth";
}

extern "C" void ml_kinpathsmooth(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 104, FILE_NAME, ObjectType::Kinematics, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinPathSmoothCmd,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       const uint8_t start = rdBool(rec, 80) ? 1 : 0;
                       const double eps = rd<double>(rec, 88);
                       const uint32_t prepared = rd<uint16_t>(rec, 96);
                       const int16_t rounding = rd<int16_t>(rec, 98);
                       PLC_MOV_MSG(FILE_NAME,
                                   "create plc kinematic cmd PathSmooth( Kin= %s, is_Start= %s, eps= %f, prepCmds= %u, "
                                   "roundingType= %s)",
                                   name, start ? "true" : "false", eps, prepared, rounding == 0 ? "POLY_TRANS" : "UNKNOWN");
                       *result = fn(h, &info, name, start, eps, prepared, static_cast<uint32_t>(static_cast<int32_t>(rounding)), id);
                       return true;
                     });
}
