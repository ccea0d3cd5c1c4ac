// Circle in space of a kinematics.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_move_3D_circle";
}

extern "C" void ml_kinmovecircle3d(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 672, FILE_NAME, ObjectType::Kinematics, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinMove3DCircleCmd,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       PoseData poses;
                       CircleData circle;
                       if (!kinPoseConvert(rec + 80, poses) || !circleDataConvert(rec + 488, circle)) return false;
                       MovDynamicLimits limits;
                       CmdHelper::dynLimitsIecToMotion(rec + 624, limits);
                       if (!finiteLimits(limits)) return false;
                       const int32_t cos = rd<int16_t>(rec, 664);
                       const uint8_t buffered = rdBool(rec, 666) ? 1 : 0;
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematic cmd Move3DCircle( Kin= %s, Pos %s , Circle %s, Cos= %s)",
                                   name, poses.text, circle.text, cosName(cos));
                       *result = fn(h, &info, name, poses.pairs, poses.count, circle.pairs, circle.count, cos, &limits,
                                    buffered, id);
                       return true;
                     });
}
