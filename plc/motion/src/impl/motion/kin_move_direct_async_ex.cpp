// Direct asynchronous move of a kinematics to a pose target.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_move_direct_async_ex";
}

extern "C" void ml_kinmovedirectasyncex(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 552, FILE_NAME, ObjectType::Kinematics, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinMoveDirectAsyncCmdEx,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       std::vector<MovCmdKinPosePair> poses;
                       std::string poseText;
                       if (!CmdHelper::kinPoseConvert(rdRecord<tagML_KinMotionCmdTarget>(rec, 80, IEC_TARGET_BYTES), poses,
                                                      poseText))
                         return false;
                       const char* cosText = rdText(rec, 488, 16);
                       if (cosText == nullptr) return false;
                       const uint8_t buffered = rdBool(rec, 504) ? 1 : 0;
                       MovDynamicLimits limits;
                       CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 512), limits);
                       if (!finiteLimits(limits)) return false;
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematic cmd MoveDirectAsyncEx( Kin= %s; Pos %s; Cos= %s; %s )", name, poseText.c_str(), cosText,
                                   buffered ? "buffered" : "non-buffered");
                       *result = fn(h, &info, name, poses.data(), static_cast<uint32_t>(poses.size()), cosNumber(cosText), &limits, buffered, id);
                       return true;
                     });
}
