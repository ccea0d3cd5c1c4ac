// Moves of a kinematics to a named point of its point collection, through
// the robotics extension's two slots; both must be there.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_move_to_point";

// The move of a tagML_iKinMoveToPoint record; result is its command result.
// The blocks set their call's result from it.
void kinMoveToPoint(uint8_t* record, uint8_t* result, bool direct) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::CallRecord call{record};
  detail::runCommandWith(
      &call, static_cast<size_t>(result - record), FILE_NAME, ObjectType::Kinematics,
      [direct](const MotionCmdIf2T& t) -> KinMoveToPointFn {
        auto lin = detail::kinExtSlot<KinMoveToPointFn>(t, &MotionCmdIf2KinT::kinMoveToPointLin);
        auto dir = detail::kinExtSlot<KinMoveToPointFn>(t, &MotionCmdIf2KinT::kinMoveToPointDirect);
        if (lin == nullptr || dir == nullptr) return nullptr;
        return direct ? dir : lin;
      },
      [direct](KinMoveToPointFn fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
               uint64_t* id, MotionResult* result) {
        const char* point = rdText(rec, 80, 56);
        if (point == nullptr) return false;
        MovDynamicLimits limits;
        CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 136), limits);
        const uint8_t buffered = rdBool(rec, 176) ? 1 : 0;
        PLC_MOV_MSG(FILE_NAME, "create plc kinematic cmd MoveToPoint%s( Kin= %s; TargetPoint= %s; %s )",
                    direct ? "Direct" : "Lin", name, point, buffered ? "buffered" : "non-buffered");
        *result = fn(h, &info, name, point, &limits, buffered, id);
        return true;
      });
}
}  // namespace

namespace {
constexpr size_t POINT_RESULT = 184;

void pointBlock(void* param, bool direct) {
  using namespace plc::cmp::motion;
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) return detail::setResult(param, false);
  kinMoveToPoint(rec, rec + POINT_RESULT, direct);
  detail::setResult(param, !detail::cmdError(rec, POINT_RESULT));
}
}  // namespace

extern "C" void ml_kinmovetopointlin(void* param) { pointBlock(param, false); }
extern "C" void ml_kinmovetopointdirect(void* param) { pointBlock(param, true); }
