// Circles in the active plane of a kinematics, clockwise and counter-clockwise.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_move_2D_circle";

void move2DCircle(void* param, uint32_t kind) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 664, FILE_NAME, ObjectType::Kinematics, &MotionCmdIf2T::kin,
                     &MotionCmdIf2KinT::kinMove2DCircleCmd,
                     [kind](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                            uint64_t* id, MotionResult* result) {
                       PoseData poses;
                       CircleData circle;
                       if (!kinPoseConvert(rec + 80, poses) || !circleDataConvert(rec + 488, circle)) return false;
                       MovDynamicLimits limits;
                       CmdHelper::dynLimitsIecToMotion(rec + 624, limits);
                       if (!finiteLimits(limits)) return false;
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematic cmd Move2DCircle%s( Kin= %s, Pos %s , Circle %s)",
                                   kind == 21 ? "Cw" : "Ccw", name, poses.text, circle.text);
                       *result = fn(h, &info, name, kind, poses.pairs, poses.count, circle.pairs, circle.count, &limits,
                                    id);
                       return true;
                     });
}
}  // namespace

extern "C" void ml_kinmovecirclecw2d(void* param) { move2DCircle(param, 21); }
extern "C" void ml_kinmovecircleccw2d(void* param) { move2DCircle(param, 22); }
