#include "motion/core/bundle_if/unit_helper_cmd.h"

#include <cmath>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_kin.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_obj.h"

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

bool kinPosUnits(IObj* kinematics, bool axisValues, std::array<Unit, 16>& units, std::string& text) {
  auto* kin = dynamic_cast<ObjKin*>(kinematics);
  if (kin == nullptr) {
    text = "no kinematics of the motion kernel";
    return false;
  }
  if (axisValues) {
    return kin->collectAxisPosUnits(units, text);
  }
  const cfg::KinUnitCfg* config = kin->getKinCfg()->getKinUnitCfg();
  if (config == nullptr) {
    text = "kinematics without unit configuration";
    return false;
  }
  for (unsigned i = 0; i < units.size(); ++i) units[i] = config->getPosUnit(i);
  return true;
}

bool convertKinPosToSI(IObj* kinematics, bool axisValues, double* values, dia::IDia* d, std::uint32_t main,
                       const dia::CmdSourceInfo& info) {
  IObjKin* view = kinematics != nullptr ? kinematics->toIObjKin() : nullptr;
  if (values != nullptr && dynamic_cast<ObjKin*>(kinematics) == nullptr && view != nullptr &&
      view->getKinCfg() == nullptr) {
    return true;  // without a configuration the values are taken as SI, as its limits are
  }
  std::array<Unit, 16> units{};
  std::string text;
  bool ok = values != nullptr && kinPosUnits(kinematics, axisValues, units, text);
  for (unsigned i = 0; ok && i < units.size(); ++i) {
    if (!std::isfinite(values[i]) || units[i] == UNIT_NONE) continue;
    double v = values[i];
    if (!UnitHelper::convertToSI(units[i], v)) {
      text = "unit " + std::to_string(static_cast<unsigned>(units[i])) + " of index " + std::to_string(i) +
             " cannot be converted";
      ok = false;
      break;
    }
    values[i] = v;
  }
  if (!ok && d != nullptr) {
    d->setNewDiag(main, 0x0C570164, info, __FILE__, __func__, __LINE__, "%s", text.c_str());
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  return ok;
}

bool convertKinPoseToSI(IObj* kinematics, cmd::CmdKinPose& pose, obj_manager::IObjectManager* objects, dia::IDia* d,
                        std::uint32_t main, const dia::CmdSourceInfo& info) {
  IObjKin* view = kinematics != nullptr ? kinematics->toIObjKin() : nullptr;
  if (view != nullptr && dynamic_cast<ObjKin*>(kinematics) == nullptr && view->getKinCfg() == nullptr) {
    return true;  // without a configuration the values are taken as SI, as its limits are
  }
  std::string text = "the kinematics has no configuration";
  const bool ok = view != nullptr && view->getKinCfg() != nullptr &&
                  UnitHelperObject::kinPoseToSI(*view->getKinCfg(), objects, pose, text);
  if (!ok && d != nullptr) {
    d->setNewDiag(main, 0x0C570164, info, __FILE__, __func__, __LINE__, "%s", text.c_str());
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  return ok;
}

}  // namespace motion::core::bundle_if
