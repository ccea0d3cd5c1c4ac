#include "motion/core/bundle_if/unit_helper_cmd.h"

#include <cstring>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/unit_helper_cmd.h"
#include "motion/core/unit_helper_obj.h"
#include "motion/jobs/ext_dep_mgr.h"

namespace motion::core::bundle_if {

namespace {

void sendKinDiag(dia::IDia* d, std::uint32_t main, const dia::CmdSourceInfo& info, const std::string& text) {
  if (d == nullptr) return;
  d->setNewDiag(main, UNIT_DIAG_SINGLE, info, __FILE__, __func__, __LINE__, "%s", text.c_str());
  d->sendDiagnosis(__FILE__, __func__, __LINE__);
}

// A kinematics of this kernel without its configuration answers SI values;
// one of another library without a configuration takes the values as SI, as
// its limits are.
bool takenAsSI(IObj* kinematics) {
  IObjKin* view = kinematics != nullptr ? kinematics->toIObjKin() : nullptr;
  return view != nullptr && dynamic_cast<ObjKin*>(kinematics) == nullptr && view->getKinCfg() == nullptr;
}

}  // namespace

bool convertSingleToSI(const UnitCtx& u, UnitValueType type, double& value, dia::IDia* d, std::uint32_t main,
                       const dia::CmdSourceInfo& info) {
  return UnitHelperCmd::convertSingleToSI(value, u.units, u.objType, type, d, main, info);
}

bool convertLimToSI(const UnitCtx& u, cmd::DynamicLimitsT& lim, dia::IDia* d, std::uint32_t main,
                    const dia::CmdSourceInfo& info) {
  return UnitHelperCmd::convertLimToSI(lim, u.units, u.objType, d, main, info);
}

bool convertBrakeLimToSI(const UnitCtx& u, cmd::DynamicBreakLimitsT& lim, dia::IDia* d, std::uint32_t main,
                         const dia::CmdSourceInfo& info) {
  return UnitHelperCmd::convertLimToSI(lim, u.units, u.objType, d, main, info);
}

bool kinAxesReachable(IObj* kinematics, std::string& text) {
  auto* kin = dynamic_cast<ObjKin*>(kinematics);
  const cfg::IKinCfg* config = kin != nullptr ? kin->getKinCfg() : nullptr;
  if (config == nullptr) {
    return true;  // the unit helper asks the object manager for the axes of other kinematics
  }
  obj_manager::IObjectManager* objects = motion::jobs::ExtDepMgr::getInstance().getObjectManager();
  for (const std::string& name : config->getKinAxsNames()) {
    IObj* axis = objects != nullptr ? objects->findObject(name.c_str(), ObjectType::Axis) : nullptr;
    const IObjAxs* view = axis != nullptr ? axis->toIObjAxs() : nullptr;
    if (view == nullptr || view->getAxsCfg() == nullptr) {
      text = "Axis " + name + " of kinematics " + kin->getDiagnosis()->getObjName() + " not found";
      return false;
    }
  }
  return true;
}

bool convertKinPosToSI(IObj* kinematics, bool axisValues, double* values, dia::IDia* d, std::uint32_t main,
                       const dia::CmdSourceInfo& info, obj_manager::IObjectManager* objects) {
  if (values != nullptr && takenAsSI(kinematics)) {
    return true;
  }
  IObjKin* view = kinematics != nullptr ? kinematics->toIObjKin() : nullptr;
  const cfg::IKinCfg* config = view != nullptr ? view->getKinCfg() : nullptr;
  std::string text;
  if (values == nullptr || config == nullptr) {
    sendKinDiag(d, main, info, "No kinematics position or configuration given");
    return false;
  }
  // A value in the unit of an axis that is gone would be taken in another.
  if (axisValues && !kinAxesReachable(kinematics, text)) {
    sendKinDiag(d, main, info, text);
    return false;
  }
  if (objects == nullptr && dynamic_cast<ObjKin*>(kinematics) != nullptr) {
    objects = motion::jobs::ExtDepMgr::getInstance().getObjectManager();
  }
  if (objects == nullptr) {  // the command library's own object manager
    return UnitHelperCmd::convertKinPosToSI(values, config, axisValues, d, main, info);
  }
  double si[KIN_POS_COORDS];
  if (!UnitHelperObject::kinPosToSI(*config, objects, values, si, axisValues, text, nullptr)) {
    sendKinDiag(d, main, info, text);
    return false;
  }
  std::memcpy(values, si, sizeof si);
  return true;
}

bool convertKinPoseToSI(IObj* kinematics, cmd::CmdKinPose& pose, obj_manager::IObjectManager* objects, dia::IDia* d,
                        std::uint32_t main, const dia::CmdSourceInfo& info) {
  if (takenAsSI(kinematics)) {
    return true;
  }
  IObjKin* view = kinematics != nullptr ? kinematics->toIObjKin() : nullptr;
  std::string text = "the kinematics has no configuration";
  const bool ok = view != nullptr && view->getKinCfg() != nullptr &&
                  UnitHelperObject::kinPoseToSI(*view->getKinCfg(), objects, pose, text);
  if (!ok) {
    sendKinDiag(d, main, info, text);
  }
  return ok;
}

}  // namespace motion::core::bundle_if
