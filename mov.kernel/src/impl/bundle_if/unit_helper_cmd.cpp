/*
 * Brings command parameters from their configured units to SI in place, reporting a failed
 * conversion as a diagnosis and by returning false. The functions for single values and limits
 * unpack the unit context and leave the work to UnitHelperCmd. Those for kinematics positions and
 * poses first fetch the configuration from the object and fail without it.
 */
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

// Without a diagnosis object the return value of the caller is the sole sign of failure. The text
// goes through "%s" so that percent signs in it are not read as format.
void sendKinDiag(dia::IDia* d, std::uint32_t main, const dia::CmdSourceInfo& info, const std::string& text) {
  if (d == nullptr) return;
  d->setNewDiag(main, UNIT_DIAG_SINGLE, info, __FILE__, __func__, __LINE__, "%s", text.c_str());
  d->sendDiagnosis(__FILE__, __func__, __LINE__);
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

bool convertKinPosToSI(IObj* kinematics, bool axisValues, double* values, dia::IDia* d, std::uint32_t main,
                       const dia::CmdSourceInfo& info, obj_manager::IObjectManager* objects) {
  IObjKin* view = kinematics != nullptr ? kinematics->toIObjKin() : nullptr;
  const cfg::IKinCfg* config = view != nullptr ? view->getKinCfg() : nullptr;
  std::string text;
  if (values == nullptr || config == nullptr) {
    sendKinDiag(d, main, info, "No kinematics position or configuration given");
    return false;
  }
  // An ObjKin given without a manager uses the one from ExtDepMgr; for other implementations the
  // pointer stays null and the next branch applies.
  if (objects == nullptr && dynamic_cast<ObjKin*>(kinematics) != nullptr) {
    objects = motion::jobs::ExtDepMgr::getInstance().getObjectManager();
  }
  if (objects == nullptr) {  // the command library's own object manager
    return UnitHelperCmd::convertKinPosToSI(values, config, axisValues, d, main, info);
  }
  // A separate buffer keeps the caller's values unchanged if the conversion fails. The array
  // passed in must hold KIN_POS_COORDS doubles.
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
  IObjKin* view = kinematics != nullptr ? kinematics->toIObjKin() : nullptr;
  // Stands as the message when the object is null, no kinematics or unconfigured, because
  // kinPoseToSI is then not called.
  std::string text = "the kinematics has no configuration";
  const bool ok = view != nullptr && view->getKinCfg() != nullptr &&
                  UnitHelperObject::kinPoseToSI(*view->getKinCfg(), objects, pose, text);
  if (!ok) {
    sendKinDiag(d, main, info, text);
  }
  return ok;
}

}  // namespace motion::core::bundle_if
