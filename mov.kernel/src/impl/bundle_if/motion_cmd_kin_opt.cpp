// The kinematics command options the kernel creates itself.

#include <cmath>
#include <initializer_list>

#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/system/bundle_if_helper.h"
#include "motion/core/system/i_system_core.h"
#include "motion/core/unit_helper.h"

namespace motion::core::bundle_if {

namespace {

constexpr std::uint32_t MAIN_OPT = 0x090F2030;

bool finiteValue(double v) { return std::isfinite(v) && std::fabs(v) <= BUNDLE_NUMERIC_LIMIT; }

MotionResult refuse(IObj* obj, const CmdSourceInfo& info, const char* optName, const char* what) {
  obj->getDiagnosis()->setNewDiag(MAIN_OPT, 0x0C570101, info, __FILE__, __func__, __LINE__, "cmd option: %s; %s",
                                  optName, what);
  obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
  obj->setErrLevel(ErrLevel::LIGHT, false);
  return CMD_ERR_INVALID;
}

const char* optName(KinCmdOptType type) { return kinCmdOptTypeName(static_cast<std::uint32_t>(type)); }

// Distances arrive in the kinematics' position unit; the options hold SI.
bool distancesToSI(IObj* obj, const CmdSourceInfo& info, std::uint32_t main, std::initializer_list<double*> values) {
  UnitCtx u;
  IObjKin* kin = obj->toIObjKin();
  cfg::IKinCfg* c = kin != nullptr ? kin->getKinCfg() : nullptr;
  if (c != nullptr && c->getUnitCfg() != nullptr) {
    u.units = c->getUnitCfg()->getCfg();
  } else {
    UnitHelper::initObjUnitConfig(UNIT_OBJ_LINEAR, u.units);
  }
  for (double* v : values) {
    if (!convertSingleToSI(u, UnitValueType::POSITION, *v, obj->getDiagnosis(), main, info)) {
      obj->setErrLevel(ErrLevel::LIGHT, false);
      return false;
    }
  }
  return true;
}

}  // namespace

MotionResult MotionCmdKinOpt::optionPrologue(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                             const char* option, IObj*& obj) const {
  obj = nullptr;
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  MOV_TRACE_MSG("New command option %s for motion object %s received", option, name);
  const MotionResult init = doInitGeneric(info, option, true, ObjectType::Kinematics, name, obj, true);
  if (isMotionFailure(init)) {
    return init;
  }
  const auto p = static_cast<std::int32_t>(perm);
  if (p < 0 || p > 2) {
    obj->getDiagnosis()->setNewDiag(MAIN_OPT, 0x0C5701B1, info, __FILE__, __func__, __LINE__,
                                    "duration %d not allowed for cmd option %s", p, option);
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  return CMD_OK;
}

MotionResult MotionCmdKinOpt::kinBlend(const CmdSourceInfo& info, CmdOptPermType perm, const char* name, double d1,
                                       double d2) const {
  const char* opt = optName(KinCmdOptType::BLEND);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(info, perm, name, opt, obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (perm == CmdOptPermType::PermOff) {
    return removeCommandOpt(info, obj, opt);
  }
  if (!finiteValue(d1) || !finiteValue(d2) || d1 < 0.0 || d2 < 0.0) {
    return refuse(obj, info, opt, "blending distances must be finite and not negative");
  }
  if (!distancesToSI(obj, info, 0x090F2031, {&d1, &d2})) {
    return CMD_ERR_INVALID;
  }
  const cmd::OptBlendingDatum datum(cmd::OptionBlendingT{d1, d2});
  return createCommandOpt(info, obj, opt, KinCmdOptType::BLEND, &datum, perm);
}

MotionResult MotionCmdKinOpt::kinContMotion(const CmdSourceInfo& info, CmdOptPermType perm, const char* name) const {
  const char* opt = optName(KinCmdOptType::CONT_MOTION);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(info, perm, name, opt, obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (perm == CmdOptPermType::PermOff) {
    return removeCommandOpt(info, obj, opt);
  }
  return createCommandOpt(info, obj, opt, KinCmdOptType::CONT_MOTION, nullptr, perm);
}

MotionResult MotionCmdKinOpt::kinPolyTrans(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                           double d1, double d2, double d3, std::uint32_t mode) const {
  const char* opt = optName(KinCmdOptType::POLY_TRANS);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(info, perm, name, opt, obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (perm == CmdOptPermType::PermOff) {
    return removeCommandOpt(info, obj, opt);
  }
  if (!finiteValue(d1) || !finiteValue(d2) || !finiteValue(d3) || d1 < 0.0 || d2 < 0.0 || d3 < 0.0) {
    return refuse(obj, info, opt, "distances must be finite and not negative");
  }
  // The transition is given either by the two distances or by eps, never
  // both; which one it is follows from eps, not from the caller's mode.
  const bool byEps = std::fabs(d3) >= 1e-6;
  if (byEps && (std::fabs(d1) >= 1e-6 || std::fabs(d2) >= 1e-6)) {
    obj->getDiagnosis()->setNewDiag(0x090F2035, 0x0C5701B3, info, __FILE__, __func__, __LINE__, "EPS=%f; L1=%f; L2=%f",
                                    d3, d1, d2);
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  (void)mode;
  if (!distancesToSI(obj, info, 0x090F2035, {&d1, &d2, &d3})) {
    return CMD_ERR_INVALID;
  }
  cmd::OptionPolyTransT record;
  record.dist1 = d1;
  record.dist2 = d2;
  record.eps = d3;
  record.mode = byEps ? 1u : 0u;
  const cmd::OptPolyTransDatum datum(record);
  return createCommandOpt(info, obj, opt, KinCmdOptType::POLY_TRANS, &datum, perm);
}

MotionResult MotionCmdKinOpt::kinFeedGroup(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                           std::uint32_t group) const {
  const char* opt = optName(KinCmdOptType::FEED_GROUP);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(info, perm, name, opt, obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (perm == CmdOptPermType::PermOff) {
    return removeCommandOpt(info, obj, opt);
  }
  if (group > 3) {
    return refuse(obj, info, opt, "unknown feed group");
  }
  const cmd::OptFeedGroupDatum datum(cmd::OptionFeedGroupT{group, false});
  return createCommandOpt(info, obj, opt, KinCmdOptType::FEED_GROUP, &datum, perm);
}

MotionResult MotionCmdKinOpt::kinActivePlane(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                             std::uint32_t plane) const {
  const char* opt = optName(KinCmdOptType::ACTIVE_PLANE);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(info, perm, name, opt, obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (perm == CmdOptPermType::PermOff) {
    return removeCommandOpt(info, obj, opt);
  }
  if (plane > 2) {
    return refuse(obj, info, opt, "unknown plane");
  }
  const cmd::OptActivePlaneDatum datum(cmd::OptionActivePlaneT{static_cast<cmd::ActivePlane>(plane), false});
  return createCommandOpt(info, obj, opt, KinCmdOptType::ACTIVE_PLANE, &datum, perm);
}

MotionResult MotionCmdKinOpt::kinAxsDynLim(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                           const char* axis, const DynamicLimitsT& lim) const {
  const char* opt = optName(KinCmdOptType::KIN_AXS_DYN_LIM);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(info, perm, name, opt, obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (perm == CmdOptPermType::PermOff) {
    return removeCommandOpt(info, obj, opt);
  }
  auto* objects = system()->getObjectManager();
  const MotionResult axisCheck =
      BundleIFHelper::checkForValidMotionObjectName(info, axis, objects, ObjectType::Axis, nullptr, name);
  if (isMotionFailure(axisCheck)) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return axisCheck;
  }
  DynamicLimitsT checked = lim;
  if (isMotionFailure(BundleIFHelper::checkDynamicLimitsAxs(checked, obj->getDiagnosis()))) {
    obj->getDiagnosis()->setCmdSourceInfo(info.type, info.name, info.number);
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  cmd::OptionKinAxsDynLimT record;
  record.limits[axis] = checked;
  const cmd::OptKinAxsDynLimDatum datum(record);
  return createCommandOpt(info, obj, opt, KinCmdOptType::KIN_AXS_DYN_LIM, &datum, perm);
}

// Options bound to a set of the system configuration. Their records are
// built from the configured sets, which the kernel does not resolve here
// yet: they are refused with a clear answer rather than set half-made.
MotionResult MotionCmdKinOpt::namedSetOpt(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                          const char* setName, KinCmdOptType type) const {
  const char* opt = optName(type);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(info, perm, name, opt, obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (perm == CmdOptPermType::PermOff) {
    return removeCommandOpt(info, obj, opt);
  }
  if (setName == nullptr || setName[0] == '\0') {
    return refuse(obj, info, opt, "no set name given");
  }
  obj->getDiagnosis()->setNewDiag(MAIN_OPT, 0x0C570101, info, __FILE__, __func__, __LINE__,
                                  "cmd option: %s; set '%.31s' cannot be resolved", opt, setName);
  obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
  obj->setErrLevel(ErrLevel::LIGHT, false);
  return CMD_ERR_NO_COMMAND;
}

MotionResult MotionCmdKinOpt::kinPCS(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                     const char* setName) const {
  return namedSetOpt(info, perm, name, setName, KinCmdOptType::PCS);
}

MotionResult MotionCmdKinOpt::kinPCSTool(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                         const char* setName) const {
  return namedSetOpt(info, perm, name, setName, KinCmdOptType::PCS_TOOL);
}

MotionResult MotionCmdKinOpt::kinMCS(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                     const char* setName) const {
  return namedSetOpt(info, perm, name, setName, KinCmdOptType::MCS_BASE);
}

MotionResult MotionCmdKinOpt::kinSafeArea(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                          const char* zone) const {
  return namedSetOpt(info, perm, name, zone, KinCmdOptType::SAFE_ZONES);
}

MotionResult MotionCmdKinOpt::kinToolLengths(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                             const char* setName) const {
  return namedSetOpt(info, perm, name, setName, KinCmdOptType::TOOL_LENGTHS);
}

}  // namespace motion::core::bundle_if
