// The collision guard state of two axes from the caller's guard
// parameters, and on request the extension's reaction on a motion object.
#include "ml_functions.h"
#include "ml_pattern.h"
#include "motion/core/collision_avoidance/collision_guard.h"

namespace {
namespace ca = ::motion::core::collision_avoidance;
// Word 0 of the extension's table is its handle, word 2 this function.
using AvoidanceFn = uint32_t (*)(void*, const char*, bool, const ca::CollisionGuardParams*, ca::CollisionGuardState*);
constexpr uint64_t DIAG_GUARD = plc::cmp::motion::diagCode(0x090F2001u, 0x0C570002u);
}  // namespace

extern "C" void ml_collisionavoidance(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  auto fail = [&](uint64_t diag) {
    wr<uint8_t>(rec, 120, 1);
    wr<uint64_t>(rec, 128, diag);
    detail::setResult(param, false);
  };
  Frame::ColAvoidUse table(Frame::getInstance()->colAvoid());
  auto* const* words = reinterpret_cast<void* const*>(table.get());
  auto avoid = words != nullptr && words[0] != nullptr ? reinterpret_cast<AvoidanceFn>(words[2]) : nullptr;
  if (avoid == nullptr) {
    uint64_t diag = 0;
    CmdHelper::doNullptrErrorReaction(diag);
    fail(diag);
    return;
  }
  // The eleven LREAL in their order, then the guard mode.
  ca::CollisionGuardParams params;
  double* const members[11] = {&params.emergencyStopDist,      &params.stopDist,  &params.slowdownDist,
                               &params.syncDist,       &params.ownPos,   &params.ownTargetPos,
                               &params.ownBrakingDist, &params.otherPos, &params.otherTargetPos,
                               &params.otherBrakingDist, &params.hysteresis};
  for (size_t i = 0; i < 11; ++i) *members[i] = rd<double>(rec, 24 + 8 * i);
  const int16_t mode = rd<int16_t>(rec, 112);
  if (mode < 0 || mode > 6) {
    fail(DIAG_GUARD);
    return;
  }
  const char* name = rdText(rec, 0, 16);
  if (name == nullptr) {
    fail(DIAG_BAD_RECORD);
    return;
  }
  params.prevState = static_cast<ca::CollisionGuardState>(mode);
  ca::CollisionGuardState state = ca::UNKNOWN;
  const uint32_t r = avoid(words[0], name, rdBool(rec, 16), &params, &state);
  if (static_cast<int32_t>(r) < 0) {
    fail(DIAG_GUARD);
    return;
  }
  if (static_cast<uint32_t>(state) > 6) {
    fail(DIAG_GUARD);
    return;
  }
  wr<int16_t>(rec, 136, static_cast<int16_t>(state));
  wr<uint8_t>(rec, 120, 0);
  wr<uint64_t>(rec, 128, 0);
  detail::setResult(param, true);
}
