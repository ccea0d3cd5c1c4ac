/*
 * Turns a serialized homing command into a plain record and offers the checks made on it.
 * Unpacking verifies the buffer first, then maps text and numbers to enumerations, with unknown
 * reference types and modes becoming undefined markers. These are not refused at that point:
 * checkCtrlHomingParam rejects them later, so it has to run before the record is used. The
 * distance calculation is separate and keeps no state.
 */
#include "cmd_impl/axs/ctrl_homing_param.h"

#include <cmath>
#include <cstring>

#include "axsCmdCtrlBasedHoming_generated.h"

namespace motion::drivecmd::cmd::axs {

namespace {
core::cmd::DynamicLimitsT unpackLimits(const fbtypes::HomingLimits& lim) {
  core::cmd::DynamicLimitsT out{};
  out.vel = lim.vel();
  out.acc = lim.acc();
  out.dec = lim.dec();
  out.jerkAcc = lim.jrkAcc();
  out.jerkDec = lim.jrkDec();
  return out;
}
}  // namespace

// Reads without bounds checks, so the table must come from a verified buffer. Limits that are
// absent leave those in `out` as they were.
void unpackHomingTable(core::cmd::HomingParam& out, const fbtypes::HomingParam& table, bool& directionDefaulted) {
  using core::cmd::HomingBehavior;
  using core::cmd::HomingRefType;
  using core::cmd::SetNewPosMethod;
  out.newRefPos = table.newRefPos();
  out.travelDisLim = table.travelDisLim();
  const flatbuffers::String* dir = table.direction();
  directionDefaulted = false;
  // "-" gives 1; "+" gives 0; a missing text or "up" gives 0 with directionDefaulted set.
  if (dir != nullptr && dir->str() == "-") {
    out.direction = 1;
  } else {
    out.direction = 0;
    directionDefaulted = dir == nullptr || dir->str() != "+";
  }
  const std::int8_t refType = table.refType();
  out.refType = refType == 0 ? HomingRefType::STOPPED_POS
                : refType == 1 ? HomingRefType::MARKER_POS
                               : HomingRefType::TYPE_UNDEF;
  if (table.forwardLimits() != nullptr) out.forwardLimits = unpackLimits(*table.forwardLimits());
  if (table.backwardLimits() != nullptr) out.backwardLimits = unpackLimits(*table.backwardLimits());
  const std::int8_t refMode = table.refMode();
  // The range is tested before the cast, so 3 or -4 becomes the undefined marker and not an
  // unnamed enumerator.
  out.refMode = refMode >= 0 && refMode <= 2 ? static_cast<SetNewPosMethod>(refMode)
                                             : SetNewPosMethod::UndefinedSetNewPositionMethod;
  out.homingBehavior = table.homingBehavior() == 0 ? HomingBehavior::CurrentPosition : HomingBehavior::HomeSwitch;
}

std::uint32_t unpackCtrlHomingValue(const std::uint8_t* bytes, std::size_t size, core::cmd::HomingParam& out,
                                    bool& directionDefaulted, bool* unverified) {
  directionDefaulted = false;
  // Set to true in advance, so the early returns for short or malformed buffers need not touch it.
  if (unverified != nullptr) *unverified = true;
  if (bytes == nullptr || size < sizeof(flatbuffers::uoffset_t)) return CTRL_HOMING_ERR_PARAM;
  // Bounds the nesting depth to 64 and the number of tables to 1000000.
  flatbuffers::Verifier verifier(bytes, size, 64, 1000000);
  if (!fbtypes::VerifyAxsCmdCtrlBasedHomingBuffer(verifier)) return CTRL_HOMING_ERR_PARAM;
  if (unverified != nullptr) *unverified = false;
  const fbtypes::HomingParam* param = fbtypes::GetAxsCmdCtrlBasedHoming(bytes)->param();
  if (param == nullptr || param->direction() == nullptr || param->forwardLimits() == nullptr ||
      param->backwardLimits() == nullptr) {
    return CTRL_HOMING_ERR_PARAM;
  }
  // Filled locally and copied at the end, so `out` is unchanged on every error.
  core::cmd::HomingParam record{};
  unpackHomingTable(record, *param, directionDefaulted);
  out = record;
  return CTRL_HOMING_OK;
}

std::uint32_t ctrlHomingTargetDistance(double travelDisLim, std::int32_t direction, double minPos, double maxPos,
                                       bool modulo, double moduloValue, double& distance, double& range) {
  distance = 0.0;
  // With a modulo of 360 and limits 0 and 360 both ends open up, giving a range of 2e9. With
  // limits 10 and 350 neither does, and the range is 340.
  if (modulo) {
    if (minPos <= 1e-10) minPos = -1e9;
    if (maxPos >= moduloValue - 1e-10) maxPos = 1e9;
  }
  range = std::fabs(maxPos - minPos);
  // A non-finite distance would drive the search without end.
  if (!std::isfinite(travelDisLim) || std::fabs(travelDisLim) - range >= 1e-10) return CTRL_HOMING_ERR_RANGE;
  // The sign carries the direction: a limit of 50 gives -50 for direction 1 and 50 for direction
  // 0. On a range error the distance stays 0, while range is already set for the caller's message.
  distance = direction == 1 ? -travelDisLim : travelDisLim;
  return CTRL_HOMING_OK;
}

CtrlHomingCheck checkCtrlHomingParam(const core::cmd::HomingParam& param, double minPos, double maxPos) {
  constexpr double POS_TOL = 1e-6;
  // With limits 0 and 100, a position of 100.0000005 passes within the tolerance and 100.00001
  // fails.
  if (!std::isfinite(param.newRefPos) || param.newRefPos > maxPos + POS_TOL || param.newRefPos < minPos - POS_TOL) {
    return CtrlHomingCheck::RefPosOutOfLimits;
  }
  if (static_cast<std::uint32_t>(param.direction) > 1U) return CtrlHomingCheck::BadDirection;
  if (static_cast<std::uint32_t>(param.refType) > 1U) return CtrlHomingCheck::BadRefType;
  if (static_cast<std::uint32_t>(param.refMode) > 2U) return CtrlHomingCheck::BadRefMode;
  return CtrlHomingCheck::Ok;
}

}  // namespace motion::drivecmd::cmd::axs
