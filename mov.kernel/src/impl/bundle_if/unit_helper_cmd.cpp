#include "motion/core/bundle_if/unit_helper_cmd.h"

#include "motion/core/unit_helper.h"

namespace motion::core::bundle_if {

bool convertSingleToSI(const UnitCtx& u, UnitValueType type, double& value, dia::IDia* d, std::uint32_t main,
                       const dia::CmdSourceInfo& info) {
  const Unit unit = u.units[static_cast<std::size_t>(type)];
  double out = 0.0;
  if (UnitHelper::convertToSI(u.objType, type, value, unit, out)) {
    value = out;
    return true;
  }
  if (d != nullptr) {
    d->setNewDiag(main, 0x0C570101, info, __FILE__, __func__, __LINE__, "unit conversion of %s failed (unit %u)",
                  UNIT_VALUE_TYPE_STR[static_cast<std::size_t>(type)], static_cast<unsigned>(unit));
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  return false;
}

bool convertLimToSI(const UnitCtx& u, cmd::DynamicLimitsT& lim, dia::IDia* d, std::uint32_t main,
                    const dia::CmdSourceInfo& info) {
  return convertSingleToSI(u, UnitValueType::VELOCITY, lim.vel, d, main, info) &&
         convertSingleToSI(u, UnitValueType::ACCELERATION, lim.acc, d, main, info) &&
         convertSingleToSI(u, UnitValueType::ACCELERATION, lim.dec, d, main, info) &&
         convertSingleToSI(u, UnitValueType::JERK, lim.jerkAcc, d, main, info) &&
         convertSingleToSI(u, UnitValueType::JERK, lim.jerkDec, d, main, info) &&
         convertSingleToSI(u, UnitValueType::JERK, lim.jerkAcc2, d, main, info) &&
         convertSingleToSI(u, UnitValueType::JERK, lim.jerkDec2, d, main, info);
}

bool convertBrakeLimToSI(const UnitCtx& u, cmd::DynamicBreakLimitsT& lim, dia::IDia* d, std::uint32_t main,
                         const dia::CmdSourceInfo& info) {
  return convertSingleToSI(u, UnitValueType::ACCELERATION, lim.dec, d, main, info) &&
         convertSingleToSI(u, UnitValueType::JERK, lim.jerkDec, d, main, info) &&
         convertSingleToSI(u, UnitValueType::JERK, lim.jerkDec2, d, main, info);
}

}  // namespace motion::core::bundle_if
