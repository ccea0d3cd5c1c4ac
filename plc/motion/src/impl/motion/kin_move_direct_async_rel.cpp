// Direct asynchronous relative move of a kinematics.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_move_direct_async_rel";
}

extern "C" void ml_kinmovedirectasyncrel(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 272, FILE_NAME, ObjectType::Kinematics, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinMoveDirectAsyncCmd,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       double target[16];
                       for (int i = 0; i < 16; ++i) {
                         target[i] = rd<double>(rec, 80 + 8 * static_cast<size_t>(i));
                         if (!finiteValue(target[i])) return false;
                       }
                       const char* cosText = rdText(rec, 208, 16);
                       if (cosText == nullptr) return false;
                       const uint8_t buffered = rdBool(rec, 224) ? 1 : 0;
                       MovDynamicLimits limits;
                       CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 232), limits);
                       if (!finiteLimits(limits)) return false;
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematic cmd kinMoveDirectRel( Kin= %s; Pos= %f, %f, %f; Cos= %s; %s )", name, target[0], target[1], target[2], cosText,
                                   buffered ? "buffered" : "non-buffered");
                       *result = fn(h, &info, name, 16, target, cosNumber(cosText), &limits, buffered, id);
                       return true;
                     });
}
