// The collision guard state of two axes from the caller's guard parameters.
#include "ml_data_call.h"
#include "motion/core/collision_avoidance/collision_guard.h"

namespace {
namespace ca = ::motion::core::collision_avoidance;
// Word 0 of the extension's table is its handle, word 1 this function.
using GuardFn = uint32_t (*)(void*, const ca::CollisionGuardParams*, ca::CollisionGuardState*);
constexpr uint64_t DIAG_GUARD = plc::cmp::motion::diagCode(0x090F2001u, 0x0C570002u);
}  // namespace

extern "C" void ml_getcollisionguardstate(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  const detail::DataOut out(param, rec, 96, 104);
  Frame::ColAvoidUse table(Frame::getInstance()->colAvoid());
  auto* const* words = reinterpret_cast<void* const*>(table.get());
  const auto guard = words != nullptr && words[0] != nullptr ? reinterpret_cast<GuardFn>(words[1]) : nullptr;
  if (guard == nullptr) {
    out.failNullptr();
    return;
  }
  ca::CollisionGuardParams params;
  double* const members[11] = {&params.emergencyStopDist,      &params.stopDist,  &params.slowdownDist,
                               &params.syncDist,       &params.ownPos,   &params.ownTargetPos,
                               &params.ownBrakingDist, &params.otherPos, &params.otherTargetPos,
                               &params.otherBrakingDist, &params.hysteresis};
  for (size_t i = 0; i < 11; ++i) *members[i] = rd<double>(rec, 8 * i);
  const int16_t mode = rd<int16_t>(rec, 88);
  if (mode < 0 || mode > 6) {
    out.fail(DIAG_GUARD);
    return;
  }
  params.prevState = static_cast<ca::CollisionGuardState>(mode);
  ca::CollisionGuardState state = ca::UNKNOWN;
  const uint32_t r = guard(words[0], &params, &state);
  if ((r & 0x80000000u) != 0 || static_cast<uint32_t>(state) > 6) {
    out.fail(DIAG_GUARD);
    return;
  }
  wr<int16_t>(rec, 112, static_cast<int16_t>(state));
  out.ok();
}
