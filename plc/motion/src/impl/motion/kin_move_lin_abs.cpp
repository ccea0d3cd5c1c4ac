// Linear absolute move of a kinematics.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_move_lin_abs";
}

extern "C" void ml_kinmovelinabs(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 272, FILE_NAME, ObjectType::Kinematics, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinMoveCmd,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       double target[16];
                       for (int i = 0; i < 16; ++i) {
                         target[i] = rd<double>(rec, 80 + 8 * static_cast<size_t>(i));
                         if (!finiteValue(target[i])) return false;
                       }
                       const char* cosName = rdText(rec, 208, 16);
                       if (cosName == nullptr) return false;
                       const uint8_t buffered = rdBool(rec, 224) ? 1 : 0;
                       MovDynamicLimits limits;
                       CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 232), limits);
                       if (!finiteLimits(limits)) return false;
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematic cmd MoveAbs( Kin= %s; Pos= %f, %f, %f; Cos= %s; %s )", name,
                                   target[0], target[1], target[2], cosName, buffered ? "buffered" : "non-buffered");
                       *result = fn(h, &info, name, 2, target, cosNumber(cosName), &limits, buffered, id);
                       return true;
                     });
}
