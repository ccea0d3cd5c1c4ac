// Circles in the active plane of a kinematics, clockwise and counter-clockwise.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_move_2D_circle";

// The 2D circle of a tagML_iKinCmdCircle record; result is its command
// result. The blocks set their call's result from it.
void move2DCircle(uint8_t* record, uint8_t* result, uint32_t kind) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::CallRecord call{record};
  detail::runCommand(&call, static_cast<size_t>(result - record), FILE_NAME, ObjectType::Kinematics, &MotionCmdIf2T::kin,
                     &MotionCmdIf2KinT::kinMove2DCircleCmd,
                     [kind](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                            uint64_t* id, MotionResult* result) {
                       std::vector<MovCmdKinPosePair> poses;
                       std::vector<MovCmdCircleDataPair> circle;
                       std::string poseText, circleText;
                       CmdHelper::kinPoseConvert(rdRecord<tagML_KinMotionCmdTarget>(rec, 80, IEC_TARGET_BYTES), poses,
                                                 poseText);
                       CmdHelper::circleDataConvert(rdRecord<tagML_KinMotionCmdCircle>(rec, 488, IEC_CIRCLE_BYTES),
                                                    circle, circleText);
                       MovDynamicLimits limits;
                       CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 624), limits);
                       PLC_MOV_MSG(FILE_NAME, "create plc kinematic cmd Move2DCircle%s( Kin= %s, Pos %s , Circle %s)",
                                   kind == 21 ? "Cw" : "Ccw", name, poseText.c_str(), circleText.c_str());
                       *result = fn(h, &info, name, kind, poses.data(), static_cast<uint32_t>(poses.size()), circle.data(), static_cast<uint32_t>(circle.size()), &limits,
                                    id);
                       return true;
                     });
}
}  // namespace

namespace {
constexpr size_t CIRCLE_RESULT = 664;

void circleBlock(void* param, uint32_t kind) {
  using namespace plc::cmp::motion;
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) return detail::setResult(param, false);
  move2DCircle(rec, rec + CIRCLE_RESULT, kind);
  detail::setResult(param, !detail::cmdError(rec, CIRCLE_RESULT));
}
}  // namespace

extern "C" void ml_kinmovecirclecw2d(void* param) { circleBlock(param, 21); }
extern "C" void ml_kinmovecircleccw2d(void* param) { circleBlock(param, 22); }
