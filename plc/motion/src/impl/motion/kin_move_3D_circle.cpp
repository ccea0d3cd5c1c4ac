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
                       std::vector<MovCmdKinPosePair> poses;
                       std::vector<MovCmdCircleDataPair> circle;
                       std::string poseText, circleText;
                       if (!CmdHelper::kinPoseConvert(rdRecord<tagML_KinMotionCmdTarget>(rec, 80, IEC_TARGET_BYTES), poses,
                                                      poseText) ||
                           !CmdHelper::circleDataConvert(rdRecord<tagML_KinMotionCmdCircle>(rec, 488, IEC_CIRCLE_BYTES),
                                                         circle, circleText))
                         return false;
                       MovDynamicLimits limits;
                       CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 624), limits);
                       if (!finiteLimits(limits)) return false;
                       const int32_t cos = rd<int16_t>(rec, 664);
                       const uint8_t buffered = rdBool(rec, 666) ? 1 : 0;
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematic cmd Move3DCircle( Kin= %s, Pos %s , Circle %s, Cos= %s)",
                                   name, poseText.c_str(), circleText.c_str(), cosName(cos));
                       *result = fn(h, &info, name, poses.data(), static_cast<uint32_t>(poses.size()), circle.data(), static_cast<uint32_t>(circle.size()), cos, &limits,
                                    buffered, id);
                       return true;
                     });
}
