// The kinematics command options the kernel creates itself.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_mcs.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/diag_collector.h"
#include "motion/core/i_obj.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/obj_factory.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/system/bundle_if_helper.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_cmd.h"

namespace motion::core::bundle_if {

namespace {

constexpr std::uint32_t MAIN_OPT = 0x090F2030;

const char* optName(KinCmdOptType type) { return kinCmdOptTypeName(static_cast<std::uint32_t>(type)); }

constexpr std::uint32_t MAIN_LIM = 0x090F2012;
constexpr std::uint32_t MAIN_AXS_LIM = 0x090F2006;

// Formats into a fixed buffer of 512 bytes; vsnprintf cuts longer text at 511 characters and still
// terminates it, so a long name shortens the message instead of overrunning. The attribute lets
// the compiler check the arguments against the format, and a std::string must therefore be passed
// as c_str().
__attribute__((format(printf, 1, 2))) std::string textOf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Both ends of the range are tested before the table is indexed, because callers print the group
// before they have checked it. Value 3 gives "FeedGroup XYZ_O_A"; 4 and -1 give "FeedGroup undef".
const char* feedGroupText(cfg::FeedGroup group) {
  static const char* const TEXTS[] = {"FeedGroup XYZ", "FeedGroup XYZ_O", "FeedGroup XYZ_A", "FeedGroup XYZ_O_A"};
  return group >= 0 && group < 4 ? TEXTS[group] : "FeedGroup undef";
}

// The cast to an unsigned type lets a single comparison cover both ends: -1 becomes 4294967295 and
// is reported as UNDEF, like 3 or more. A new plane needs an entry in the table and a new bound
// here and in kinActivePlane.
const char* planeText(cmd::ActivePlane plane) {
  static const char* const TEXTS[] = {"XY", "YZ", "ZX"};
  const auto value = static_cast<std::uint32_t>(plane);
  return value < 3 ? TEXTS[value] : "UNDEF";
}

// Refusal after a check that set the diagnosis: the caller's source, sent, LIGHT.
MotionResult refuseChecked(IObj* obj, const CmdSourceInfo& info) {
  // Only the source of the command is filled in here. The codes and the text stay as the failed
  // check left them, so nothing else may write to this diagnosis between the check and this call.
  obj->getDiagnosis()->setCmdSourceInfo(info.type, info.name, info.number);
  obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
  obj->setErrLevel(ErrLevel::LIGHT, false);
  return CMD_ERR_INVALID;
}

// The text is handed over as an argument of "%s", not as the format itself, so a percent sign
// inside a configured name is printed and not read as a conversion.
MotionResult refuseOpt(IObj* obj, const CmdSourceInfo& info, const std::string& text) {
  obj->getDiagnosis()->setNewDiag(MAIN_OPT, 0x0C570101, info, __FILE__, __func__, __LINE__, "%s", text.c_str());
  obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
  obj->setErrLevel(ErrLevel::LIGHT, false);
  return CMD_ERR_INVALID;
}

const char* permText(CmdOptPermType perm) { return cmdOptPermText(perm); }

// Returns null for a missing object as well as for one without a handler, so callers test one
// pointer for both cases.
cmd::ICmdOptHandler* optHandlerOf(IObj* obj) {
  return obj != nullptr ? obj->getCmdOptHandler() : nullptr;
}

// A unit configuration that is missing has no units to convert from: the
// values are refused, not taken as linear ones.
void refuseWithoutUnits(IObj* obj, const CmdSourceInfo& info, std::uint32_t main, const char* text) {
  obj->getDiagnosis()->setNewDiag(main, UNIT_DIAG_SINGLE, info, __FILE__, __func__, __LINE__, "%s", text);
  obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
  obj->setErrLevel(ErrLevel::LIGHT, false);
}

// Distances arrive in the kinematics' position unit; the options hold SI.
bool distancesToSI(IObj* obj, const CmdSourceInfo& info, std::uint32_t main, std::initializer_list<double*> values) {
  // Converts the values in place through the pointers. On false the diagnosis has been dealt with
  // and the level set, so the caller only returns its error code. Values ahead of the failing one
  // are already converted by then, so none of them may be used after a failure.
  UnitCtx u;
  IObjKin* kin = obj->toIObjKin();
  cfg::IKinCfg* c = kin != nullptr ? kin->getKinCfg() : nullptr;
  if (c == nullptr || c->getUnitCfg() == nullptr) {
    refuseWithoutUnits(obj, info, main, "the kinematics has no configuration");
    return false;
  }
  u.units = c->getUnitCfg()->getCfg();
  for (double* v : values) {
    // The conversion receives the diagnosis, the main code and the source itself, so a failure
    // here only needs the error level. The first value that fails ends the loop.
    if (!convertSingleToSI(u, UnitValueType::POSITION, *v, obj->getDiagnosis(), main, info)) {
      obj->setErrLevel(ErrLevel::LIGHT, false);
      return false;
    }
  }
  return true;
}

// While path smoothing is on, its options are its own: neither taken nor
// taken away by a request of their own (path smoothing clears the flag
// around its sub-commands).
bool refusedByPathSmooth(IObj* obj, const CmdSourceInfo& info, std::uint32_t detail) {
  // Returns true when the request has been refused and its diagnosis sent; the caller then only
  // has to return CMD_ERR_STATE. Kinematics without data count as not smoothing and let the
  // request through. The detail code is the caller's, so that each option reports its own.
  IObjKin* kin = obj->toIObjKin();
  data::IKinData* data = kin != nullptr ? kin->getData() : nullptr;
  if (data == nullptr || !data->getPathSmoothFcnActive()) {
    return false;
  }
  obj->getDiagnosis()->setNewDiag(0x090F2024, detail, info, __FILE__, __func__, __LINE__, "%s", "");
  obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
  obj->setErrLevel(ErrLevel::LIGHT, false);
  return true;
}

}  // namespace

// Common start of the option commands: name check, optional check of the set name, trace, then
// doInitGeneric, which delivers obj. A caller may use obj only after testing the result with
// isMotionFailure, because the earlier exits leave it null. The received text is built by the
// caller beforehand but traced only once the names have passed.
MotionResult MotionCmdKinOpt::optionPrologue(const CmdSourceInfo& info, const char* name, const char* option,
                                             const std::string& received, IObj*& obj, const char* label,
                                             const char* setName) const {
  obj = nullptr;
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  // A null label means that the command has no set name, or that it may be missing, and skips the
  // check. Otherwise label is the parameter name handed to the check and setName the pointer it
  // tests.
  if (label != nullptr &&
      !BundleIFHelper::checkForNullptrParam(info, name, ObjectType::Kinematics, setName, label, objects)) {
    return CMD_ERR_INVALID;
  }
  MOV_TRACE_MSG("%s", received.c_str());
  return doInitGeneric(info, option, true, ObjectType::Kinematics, name, obj, true);
}

// Passes a request on under the type made of the kinematics type and the option name; the name
// also serves as the last argument. A null data pointer is used for switching off and for options
// without data. Callers pass the address of a local record, so that pointer is valid only until
// this call returns.
MotionResult MotionCmdKinOpt::kinOption(const CmdSourceInfo& info, IObj* obj, const char* option,
                                        CmdOptPermType perm, const IContainer* data) const {
  return handleCmdOptionInternal(info, obj, CmdTypeID{ObjectType::Kinematics, option}, perm, data, option);
}

// Order matters here: switching off leaves before the distances are looked at, so their values are
// irrelevant for PermOff. For the other perm types the distances are checked as given, then
// converted, and only then put into the option.
MotionResult MotionCmdKinOpt::kinBlend(const CmdSourceInfo& info, CmdOptPermType perm, const char* name, double d1,
                                       double d2) const {
  const char* opt = optName(KinCmdOptType::BLEND);
  // Built once from the caller's values and used for both traces, so the "created" line shows the
  // same units as the "received" line although the option holds converted values.
  const std::string args = textOf("(%s, d1=%f, d2=%f)", permText(perm), d1, d2);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(
      info, name, opt, textOf("new kin cmdOpt Blending for %s %s received", name, args.c_str()), obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (perm == CmdOptPermType::PermOff) {
    return kinOption(info, obj, opt, perm, nullptr);
  }
  dia::IDia* d = obj->getDiagnosis();
  // Working copies: the conversion below writes through their addresses, and d1 and d2 keep what
  // the caller sent.
  double dist1 = d1;
  double dist2 = d2;
  // The second distance is not checked once the first has failed, so the diagnosis sent by
  // refuseChecked belongs to the first bad value and is not overwritten by a later one.
  if (isMotionFailure(BundleIFHelper::checkPositiveDouble(dist1, d, MAIN_LIM, 0x0C560108)) ||
      isMotionFailure(BundleIFHelper::checkPositiveDouble(dist2, d, MAIN_LIM, 0x0C560109))) {
    return refuseChecked(obj, info);
  }
  if (!distancesToSI(obj, info, 0x090F2031, {&dist1, &dist2})) {
    return CMD_ERR_INVALID;
  }
  const cmd::OptBlendingDatum datum(cmd::OptionBlendingT{dist1, dist2});
  const MotionResult made = kinOption(info, obj, opt, perm, &datum);
  if (!isMotionFailure(made)) {
    MOV_TRACE_MSG("new kin cmdOpt Blending for %s %s created", name, args.c_str());
  }
  return made;
}

// This option carries no data, so switching on and off both hand over null and differ only in
// perm.
MotionResult MotionCmdKinOpt::kinContMotion(const CmdSourceInfo& info, CmdOptPermType perm, const char* name) const {
  const char* opt = optName(KinCmdOptType::CONT_MOTION);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(
      info, name, opt, textOf("new kin cmdOpt ContMotion for %s (%s) received", name, permText(perm)), obj);
  if (isMotionFailure(r)) {
    return r;
  }
  // Stands ahead of any use of perm, so the refusal holds for switching off as well as for
  // switching on. CMD_ERR_STATE distinguishes it from a bad parameter, which gives
  // CMD_ERR_INVALID.
  if (refusedByPathSmooth(obj, info, 0x0C570237)) {
    return CMD_ERR_STATE;
  }
  const MotionResult made = kinOption(info, obj, opt, perm, nullptr);
  if (perm == CmdOptPermType::PermOff) {
    return made;
  }
  if (!isMotionFailure(made)) {
    MOV_TRACE_MSG("new kin cmdOpt ContMotion for %s (%s) created", name, permText(perm));
  }
  return made;
}

// The mode argument appears only in the "received" trace. The record's mode is derived from eps
// further down, and the "created" trace prints that derived value, so the two lines can show
// different modes for one request.
MotionResult MotionCmdKinOpt::kinPolyTrans(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                           double d1, double d2, double d3, cmd::PolyTransMode mode) const {
  const char* opt = optName(KinCmdOptType::POLY_TRANS);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(
      info, name, opt,
      textOf("new kin cmdOpt PolyTrans for %s (%s, d1=%f, d2=%f, eps=%f, mode=%d) received", name, permText(perm), d1,
             d2, d3, static_cast<int>(mode)),
      obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (refusedByPathSmooth(obj, info, 0x0C570238)) {
    return CMD_ERR_STATE;
  }
  // Leaves ahead of the perm and value checks, so after this point PermOn is the only type still
  // accepted and the distances of a PermOff are ignored.
  if (perm == CmdOptPermType::PermOff) {
    return kinOption(info, obj, opt, perm, nullptr);
  }
  // A transition belongs between moves: it is switched on or off, never once.
  if (perm != CmdOptPermType::PermOn) {
    obj->getDiagnosis()->setNewDiag(MAIN_OPT, 0x0C570101, info, __FILE__, __func__, __LINE__,
                                    "PolyTrans: Unexpected perm type %s (PermOn/PermOff allowed).", permText(perm));
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  dia::IDia* d = obj->getDiagnosis();
  double dist1 = d1;
  double dist2 = d2;
  double eps = d3;
  // Checked in the order d1, d2, eps, stopping at the first failure; each has its own detail code,
  // so the diagnosis tells which value was wrong.
  if (isMotionFailure(BundleIFHelper::checkPositiveDouble(dist1, d, MAIN_LIM, 0x0C560108)) ||
      isMotionFailure(BundleIFHelper::checkPositiveDouble(dist2, d, MAIN_LIM, 0x0C560109)) ||
      isMotionFailure(BundleIFHelper::checkPositiveDouble(eps, d, MAIN_LIM, 0x0C56010A))) {
    return refuseChecked(obj, info);
  }
  // The transition is given either by the two distances or by eps, never
  // both; which one it is follows from eps, not from the caller's mode.
  const bool byEps = std::fabs(eps) >= 1e-6;
  // At this point eps=0.5 with both distances 0 passes and means eps, while eps=0, d1=10, d2=20
  // passes and means distances; eps=0.5 with d1=10 is refused. The limit of 1e-6 applies to the
  // values in the caller's unit, so the test has to precede the conversion: 0.0005 mm counts as
  // given here, but in metres it would be 5e-7 and count as zero.
  if (byEps && (std::fabs(dist1) >= 1e-6 || std::fabs(dist2) >= 1e-6)) {
    obj->getDiagnosis()->setNewDiag(0x090F2035, 0x0C5701B3, info, __FILE__, __func__, __LINE__, "EPS=%f; L1=%f; L2=%f",
                                    eps, dist1, dist2);
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  // All three values are converted whichever form was chosen; the unused ones are below 1e-6 by
  // now.
  if (!distancesToSI(obj, info, 0x090F2035, {&dist1, &dist2, &eps})) {
    return CMD_ERR_INVALID;
  }
  cmd::OptionPolyTransT record;
  record.dist1 = dist1;
  record.dist2 = dist2;
  record.eps = eps;
  // 1 stands for a transition given by eps, 0 for one given by the two distances. Zero in all
  // three values ends up as 0 too.
  record.mode = byEps ? 1u : 0u;
  const cmd::OptPolyTransDatum datum(record);
  const MotionResult made = kinOption(info, obj, opt, perm, &datum);
  if (!isMotionFailure(made)) {
    MOV_TRACE_MSG("new kin cmdOpt PolyTrans for %s (%s, d1=%f, d2=%f, eps=%f, mode=%d) created", name,
                  permText(perm), d1, d2, d3, static_cast<int>(record.mode));
  }
  return made;
}

// Switching off needs no group and returns before the range check, so an out-of-range group is
// refused only when the option is to be switched on.
MotionResult MotionCmdKinOpt::kinFeedGroup(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                           cfg::FeedGroup group) const {
  const char* opt = optName(KinCmdOptType::FEED_GROUP);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(
      info, name, opt,
      textOf("new kin cmdOpt FeedGroup for %s (%s, feedGroup=%d) received", name, permText(perm),
             static_cast<int>(group)),
      obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (perm == CmdOptPermType::PermOff) {
    return kinOption(info, obj, opt, perm, nullptr);
  }
  // Accepts 0 to 3, the same range that feedGroupText has names for. A 4 is refused with the text
  // "FeedGroup undef" in the message; a new group needs both places changed.
  if (group < 0 || group > 3) {
    return refuseOpt(obj, info,
                     textOf("FeedGroup: Unexpected feedGroup %s ( FG_XYZ/FG_XYZ_O/FG_XYZ_A/FG_XYZ_O_A allowed ).",
                            feedGroupText(group)));
  }
  const cmd::OptFeedGroupDatum datum(cmd::OptionFeedGroupT{group, false});
  const MotionResult made = kinOption(info, obj, opt, perm, &datum);
  if (!isMotionFailure(made)) {
    MOV_TRACE_MSG("new kin cmdOpt feedGroup for %s (feedGroup: %s) created", name, feedGroupText(group));
  }
  return made;
}

// Runs like kinFeedGroup: PermOff is passed on without looking at the plane, and any other type
// needs a plane of 0 to 2.
MotionResult MotionCmdKinOpt::kinActivePlane(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                             cmd::ActivePlane plane) const {
  const char* opt = optName(KinCmdOptType::ACTIVE_PLANE);
  IObj* obj = nullptr;
  const MotionResult r = optionPrologue(
      info, name, opt,
      textOf("new kin cmdOpt ActivePlane for %s (%s, plane=%d) received", name, permText(perm),
             static_cast<int>(static_cast<std::uint32_t>(plane))),
      obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (perm == CmdOptPermType::PermOff) {
    return kinOption(info, obj, opt, perm, nullptr);
  }
  // Compared as unsigned, so a negative value turns into a large one and is refused by the same
  // test as 3.
  if (static_cast<std::uint32_t>(plane) > 2) {
    return refuseOpt(obj, info, textOf("ActivePlane: Unexpected plane %s ( XY/YZ/ZX allowed ).", planeText(plane)));
  }
  const cmd::OptActivePlaneDatum datum(cmd::OptionActivePlaneT{plane, false});
  const MotionResult made = kinOption(info, obj, opt, perm, &datum);
  if (!isMotionFailure(made)) {
    MOV_TRACE_MSG("new kin cmdOpt activePlane for %s (plane: %s) created", name, planeText(plane));
  }
  return made;
}

// One option holds the limits of several axes in a map keyed by axis name, and a request changes
// one entry. PermOn for A1 and then for A2 leaves both in the map; PermOff for A1 creates the
// option again with A2 alone; PermOff for A2 then empties the map and switches the option off.
// Because the whole map is replaced on each request, it must be read before it is written.
MotionResult MotionCmdKinOpt::kinAxsDynLim(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                           const char* axis, const DynamicLimitsT& lim) const {
  const char* opt = optName(KinCmdOptType::KIN_AXS_DYN_LIM);
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  // Both names are checked before either result counts; the kinematics' first.
  const MotionResult kinCheck =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  // Runs even when the check of the kinematics' name has failed, so both names are examined on
  // every request. The order of the two returns below decides which result the caller sees.
  const MotionResult axisCheck =
      BundleIFHelper::checkForValidMotionObjectName(info, axis, objects, ObjectType::Axis, "kinAxis", name);
  if (isMotionFailure(kinCheck)) {
    return kinCheck;
  }
  if (isMotionFailure(axisCheck)) {
    return axisCheck;
  }
  MOV_TRACE_MSG(
      "new kin cmdOpt KinAxsDynLim for %s (%s, axis=%s, vel=%f, acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f) received", name,
      permText(perm), axis, lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec);
  IObj* obj = nullptr;
  const MotionResult init = doInitGeneric(info, opt, true, ObjectType::Kinematics, name, obj, true);
  if (isMotionFailure(init)) {
    return init;
  }
  // Captures obj by reference and dereferences it, so it may be used only after doInitGeneric has
  // succeeded. The result is a parameter because an unreadable option returns CMD_ERR_FAILED while
  // bad input returns CMD_ERR_INVALID.
  auto refuseWith = [&](std::uint32_t detail, MotionResult result, const std::string& text) {
    obj->getDiagnosis()->setNewDiag(MAIN_OPT, detail, info, __FILE__, __func__, __LINE__, "%s", text.c_str());
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return result;
  };
  IObjMaster* master = obj->getMaster();
  // Kinematics without a master yield an empty list, so the search below finds nothing and the
  // axis is refused as not assigned.
  const std::vector<std::string> slaves = master != nullptr ? master->getSlaveNames() : std::vector<std::string>{};
  if (std::find(slaves.begin(), slaves.end(), axis) == slaves.end()) {
    return refuseWith(0x0C570101, CMD_ERR_INVALID,
                      std::string("Axis ") + axis + " is not assigned to the kinematics " + name);
  }
  // The checks and the conversion work on this copy; lim keeps the caller's values and units for
  // the final trace.
  DynamicLimitsT checked = lim;
  // Limits matter only when they are to be stored. PermOff skips this block and needs just the
  // axis name; other perm types skip it too and are refused further down.
  if (perm == CmdOptPermType::PermOn) {
    dia::IDia* d = obj->getDiagnosis();
    // The chain stops at the first failure, so the diagnosis sent below is that of the first bad
    // limit. The lower bounds rise with the order of the derivative: 5e-6 is within the bounds for
    // vel, but below the 1e-5 for acc and dec and the 1e-4 for the two jerks. The bounds apply to
    // values in the axis' units, so this must stay ahead of the conversion.
    const bool inRange = !isMotionFailure(BundleIFHelper::checkDynamicLimitsKin(checked, d)) &&
                         BundleIFHelper::isParamRange(checked.vel, 1e-6, 1e9, true, d, MAIN_AXS_LIM, 0x0C560100) &&
                         BundleIFHelper::isParamRange(checked.acc, 1e-5, 1e9, true, d, MAIN_AXS_LIM, 0x0C560101) &&
                         BundleIFHelper::isParamRange(checked.dec, 1e-5, 1e9, true, d, MAIN_AXS_LIM, 0x0C560102) &&
                         BundleIFHelper::isParamRange(checked.jerkAcc, 1e-4, 1e9, true, d, MAIN_AXS_LIM, 0x0C560103) &&
                         BundleIFHelper::isParamRange(checked.jerkDec, 1e-4, 1e9, true, d, MAIN_AXS_LIM, 0x0C560104);
    if (!inRange) {
      obj->getDiagnosis()->setCmdSourceInfo(info.type, info.name, info.number);
      obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
      obj->setErrLevel(ErrLevel::LIGHT, false);
      return CMD_ERR_INVALID;
    }
    // The limits come in the axis' own units.
    UnitCtx u;
    // The limits belong to the axis, so its configuration supplies the units, not that of the
    // kinematics. The diagnosis still goes to the kinematics' object, which received the command.
    IObj* axisObj = objects->findObject(axis, ObjectType::Axis);
    IObjAxs* axs = axisObj != nullptr ? axisObj->toIObjAxs() : nullptr;
    cfg::IAxsCfg* c = axs != nullptr ? axs->getAxsCfg() : nullptr;
    if (c == nullptr || c->getUnitCfg() == nullptr) {
      refuseWithoutUnits(obj, info, MAIN_AXS_LIM, "the axis has no configuration");
      return CMD_ERR_INVALID;
    }
    u.units = c->getUnitCfg()->getCfg();
    // The axis type selects between rotational and linear units for the conversion; each type
    // other than rotational is treated as linear.
    u.objType = c->getAxisType() == cfg::AXS_TYPE_ROTATIONAL ? UNIT_OBJ_ROTATIONAL : UNIT_OBJ_LINEAR;
    if (!convertLimToSI(u, checked, d, MAIN_AXS_LIM, info)) {
      obj->setErrLevel(ErrLevel::LIGHT, false);
      return CMD_ERR_INVALID;
    }
  }
  // The request changes the active map: read it, change a copy, hand the
  // whole copy back.
  cmd::OptionKinAxsDynLimT record;
  // Without a handler the option counts as not active, and the request starts from an empty map.
  cmd::ICmdOptHandler* options = optHandlerOf(obj);
  const cmd::IContainer* active = nullptr;
  const cmd::CmdResult read = options != nullptr ? options->getDataOfOption(opt, active) : cmd::ERR_OPTION_NOT_ACTIVE;
  // Three outcomes: not active leaves the record empty, a readable map of the expected type is
  // copied, and everything else, including data of another type, is refused. Reading happens
  // before the perm type is checked, so an unreadable option is reported first.
  if (read != cmd::ERR_OPTION_NOT_ACTIVE) {
    // An active option whose data cannot be read is not replaced: the
    // limits of its other axes would be lost.
    const auto* datum = cmd::isCmdFailure(read) ? nullptr : containerCast<cmd::OptKinAxsDynLimDatum>(active);
    if (datum == nullptr) {
      return refuseWith(0x0C5701B2, CMD_ERR_FAILED,
                        std::string("Could not read data of active kinematics axis dynamic limits. Axis to reduce "
                                    "limits ") +
                            axis);
    }
    // A copy, so the edits below do not touch the active data. It stays as it is until the new
    // record has been handed over, and a refusal in between changes nothing.
    record = datum->get();
  }
  // The option lives until switched off: one request per axis adds to it.
  if (perm != CmdOptPermType::PermOn && perm != CmdOptPermType::PermOff) {
    return refuseWith(0x0C570101, CMD_ERR_INVALID,
                      std::string("Invalid command option perm type ") + permText(perm) +
                          " (only PermOn and PermOff are allowed).");
  }
  if (perm == CmdOptPermType::PermOff) {
    // erase returns the number of entries removed, so 0 means that this axis had no reduced
    // limits. That is also the result when the option was not active at all, since the map is then
    // empty.
    if (record.axisLimits.erase(axis) == 0) {
      return refuseWith(0x0C570101, CMD_ERR_INVALID,
                        std::string("Command option to reduce axis ") + axis + " dynamic limits in kinematics " + name +
                            " is not active and can't be deactivated.");
    }
    // When the last axis has gone, the option itself is switched off; an option with an empty map
    // is never created here.
    if (record.axisLimits.empty()) {
      return kinOption(info, obj, opt, CmdOptPermType::PermOff, nullptr);
    }
  } else {
    // Overwrites an earlier entry of the same axis, so a repeated PermOn replaces the limits and
    // does not combine them. The values stored are the converted ones.
    record.axisLimits[axis] = checked;
  }
  const cmd::OptKinAxsDynLimDatum datum(record);
  const MotionResult created = kinOption(info, obj, opt, CmdOptPermType::PermOn, &datum);
  // The option is always created PermOn, also with the entries a PermOff left.
  if (!isMotionFailure(created)) {
    MOV_TRACE_MSG(
        "new kin cmdOpt KinAxsDynLim for %s (%s, axis=%s, vel=%f, acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f) created", name,
        permText(CmdOptPermType::PermOn), axis, lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec);
  }
  return created;
}

// ---- Options bound to the system configuration --------------------------------------

namespace {

constexpr std::uint32_t MAIN_NOT_CONFIGURED = 0x090F2032;
constexpr std::uint32_t MAIN_MCS = 0x090F2033;
constexpr std::uint32_t MAIN_SAFE_AREA = 0x090F2034;
constexpr std::uint32_t DETAIL_NOT_CONFIGURED = 0x0C5502E0;
constexpr std::uint32_t DETAIL_UNIT = 0x0C5701B1;
// A group nested deeper than this lists itself somewhere on the way.
constexpr int MAX_GROUP_DEPTH = 16;

const char* unitKindText(UnitObjType kind) {
  switch (kind) {
    case UNIT_OBJ_LINEAR:
      return "linear";
    case UNIT_OBJ_ROTATIONAL:
      return "rotational";
    case UNIT_OBJ_ANY:
      return "linear+rotational";
    default:
      return "invalid";
  }
}

// Turns a null text into an empty one, because the result is passed to "%s" conversions, which
// need a valid pointer.
const char* unitText(Unit unit) {
  const char* t = UnitHelper::unitToString(unit);
  return t != nullptr ? t : "";
}

// Kind and value type of a unit; an unknown unit counts as a linear position.
void unitData(Unit unit, UnitObjType& kind, UnitValueType& value) {
  if (!UnitHelper::getUnitData(unit, kind, value)) {
    kind = UNIT_OBJ_LINEAR;
    value = UnitValueType::POSITION;
  }
}

// Sends the prepared diagnosis of obj and lowers it to LIGHT.
void sendLight(IObj* obj) {
  obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
  obj->setErrLevel(ErrLevel::LIGHT, false);
}

// Falls back to millimetres when the object has no kinematics, configuration or unit
// configuration. The callers then compare against the kind of that unit, so the check goes on with
// a defined value instead of failing on a null pointer.
Unit kinPosUnit(IObj* obj, unsigned index) {
  IObjKin* kin = obj->toIObjKin();
  cfg::IKinCfg* cfg = kin != nullptr ? kin->getKinCfg() : nullptr;
  const cfg::KinUnitCfg* units = cfg != nullptr ? cfg->getKinUnitCfg() : nullptr;
  return units != nullptr ? units->getPosUnit(index) : UNIT_MM;
}

// One block of a PCS set and where it lies in the kinematics' coordinates: entry i belongs to
// coordinate first + i.
struct PcsPart {
  const char* name;
  const cfg::PCSEntry* entries;
  unsigned count;
  unsigned first;  // first kinematics coordinate
};

bool pcsSetUnitsFit(const CmdSourceInfo& info, IObj* obj, const char* kinName, const std::string& setName,
                    const cfg::PCSSet& set) {
  // The blocks follow each other without a gap: 0 to 2, 3 to 5 and 6 to 15, together 16
  // coordinates. AddOffset[2], for example, is compared with coordinate 6 + 2 = 8. A changed count
  // has to be matched by the first of the blocks behind it.
  const PcsPart parts[] = {{"XYZ-Offset", set.offsetXyz, 3, 0},
                           {"Orientation", set.rotationZyz, 3, 3},
                           {"AddOffset", set.addOffset, 10, 6}};
  for (const PcsPart& part : parts) {
    for (unsigned i = 0; i < part.count; ++i) {
      const Unit entry = part.entries[i].unit;
      const Unit kinUnit = kinPosUnit(obj, part.first + i);
      UnitObjType entryKind{};
      UnitObjType kinKind{};
      UnitValueType entryValue{};
      UnitValueType kinValue{};
      unitData(entry, entryKind, entryValue);
      unitData(kinUnit, kinKind, kinValue);
      // An offset has to be a position, so a unit of another value type, such as a velocity, is
      // refused on either side. This comes before the comparison of kinds because two velocity
      // units could agree in kind.
      if (entryValue != UnitValueType::POSITION || kinValue != UnitValueType::POSITION) {
        MOV_TRACE_ERR("Expected position unit! PCS set %s, PCS_%s[%u]=%s; Kin %s, KinPos[%u]=%s", setName.c_str(),
                      part.name, i, unitText(entry), kinName, part.first + i, unitText(kinUnit));
        return false;
      }
      // The kinds must be equal, so the kinematics decide what is required: a coordinate in
      // degrees needs a rotational entry, one in millimetres a linear entry. The units themselves
      // may differ, as metres and millimetres are both linear.
      if (entryKind != kinKind) {
        obj->getDiagnosis()->setNewDiag(
            MAIN_OPT, DETAIL_UNIT, info, __FILE__, __func__, __LINE__,
            "Invalid unit type in PCS set %s, %s[%u] : required %s unit, configured %s unit (%s)", setName.c_str(),
            part.name, i, unitKindText(kinKind), unitKindText(entryKind), unitText(entry));
        obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
        return false;
      }
    }
  }
  return true;
}

// Sends the diagnosis but leaves the error level alone. The validation methods only return false,
// and createPCSOption and createToolLengthsOption then set LIGHT once for whatever failed.
void notConfigured(const CmdSourceInfo& info, IObj* obj, const std::string& name) {
  obj->getDiagnosis()->setNewDiag(MAIN_NOT_CONFIGURED, DETAIL_NOT_CONFIGURED, info, __FILE__, __func__, __LINE__,
                                  "Set or group not configured: %s", name.c_str());
  obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
}

// Unlike PcsPart, this carries the required kind itself: the units of tool data are judged by the
// part they belong to, not by the kinematics' coordinates.
struct ToolPart {
  const char* name;
  const cfg::ToolDataEntry* entries;
  unsigned count;
  UnitObjType kind;
};

// Tells kinSafeArea whether a zone is left in one of the four lists; if not, the option is removed
// rather than created empty.
bool anyZone(const cmd::OptionSafeZonesT& z) {
  return !z.pcsZones.empty() || !z.wcsZones.empty() || !z.mcsZones.empty() || !z.acsZones.empty();
}

}  // namespace

// Each member of a group in list order, a member that names a group as
// that group; an empty group passes.
bool MotionCmdKinOpt::validatePCSUnits(const CmdSourceInfo& info, IObj* obj, const char* kinName,
                                       const std::string& name, int depth) const {
  cfg::ISysCfg* sysCfg = system()->getCfg();
  const cfg::IPcs* pcs = sysCfg != nullptr ? sysCfg->getPcsInterface() : nullptr;
  if (pcs == nullptr) {
    notConfigured(info, obj, name);
    return false;
  }
  std::vector<std::string> members;
  // The name is tried as a group first and as a set only if no such group exists, so a group hides
  // a set of the same name.
  if (pcs->getPCSGroup(name, members)) {
    // The depth grows by one with each nested group, so a group that contains itself, directly or
    // through another, ends in a refusal instead of recursing until the stack is used up.
    if (depth >= MAX_GROUP_DEPTH) {
      notConfigured(info, obj, name);
      return false;
    }
    // The first member that fails ends the walk, and false is passed up through all levels without
    // a further diagnosis.
    for (const std::string& m : members) {
      if (!validatePCSUnits(info, obj, kinName, m, depth + 1)) {
        return false;
      }
    }
    return true;
  }
  cfg::PCSSet set;
  if (!pcs->getPCSSet(name, set)) {
    notConfigured(info, obj, name);
    return false;
  }
  return pcsSetUnitsFit(info, obj, kinName, name, set);
}

// The group name serves only the message and is empty for a set requested directly. With a group,
// the text reads like "PCS set B as part of group G must be relative"; without one, that part is
// left out.
bool MotionCmdKinOpt::validatePCSRelativeSingle(const CmdSourceInfo& info, IObj* obj, const std::string& set,
                                                bool expected, const std::string& group) const {
  const char* asPart = group.empty() ? "" : "as part of group ";
  cfg::ISysCfg* sysCfg = system()->getCfg();
  const cfg::IPcs* pcs = sysCfg != nullptr ? sysCfg->getPcsInterface() : nullptr;
  cfg::PCSSet data;
  if (pcs == nullptr || !pcs->getPCSSet(set, data)) {
    obj->getDiagnosis()->setNewDiag(MAIN_NOT_CONFIGURED, DETAIL_NOT_CONFIGURED, info, __FILE__, __func__, __LINE__,
                                    "Set %s%s not configured: %s", asPart, group.c_str(), set.c_str());
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    return false;
  }
  // The flag must equal the expectation exactly, so an absolute set is refused in a relative place
  // just as a relative one is in an absolute place.
  if (data.relative != expected) {
    obj->getDiagnosis()->setNewDiag(MAIN_OPT, DETAIL_UNIT, info, __FILE__, __func__, __LINE__,
                                    "PCS set %s %s%s must be %s", set.c_str(), asPart, group.c_str(),
                                    expected ? "relative" : "absolute");
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    return false;
  }
  return true;
}

// A group is a chain: its first member absolute, every following one relative.
bool MotionCmdKinOpt::validatePCSRelative(const CmdSourceInfo& info, IObj* obj, const std::string& name) const {
  cfg::ISysCfg* sysCfg = system()->getCfg();
  const cfg::IPcs* pcs = sysCfg != nullptr ? sysCfg->getPcsInterface() : nullptr;
  std::vector<std::string> members;
  // A name that is not a group is a set on its own and has to be absolute. A missing PCS interface
  // takes the same way, and the single check then reports the set as not configured.
  if (pcs == nullptr || !pcs->getPCSGroup(name, members)) {
    return validatePCSRelativeSingle(info, obj, name, false, "");
  }
  // The index decides the expectation: for members A, B, C, A must be absolute and B and C
  // relative, so reordering a group can make it invalid. A group without members passes.
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!validatePCSRelativeSingle(info, obj, members[i], i != 0, name)) {
      return false;
    }
  }
  return true;
}

// Walks groups as validatePCSUnits does, with the same limit on depth, the same precedence of a
// group over a set of its name, and the first failure ending the walk. No coordinate of the
// kinematics is needed, because each part has a fixed kind.
bool MotionCmdKinOpt::validateToolDataUnits(const CmdSourceInfo& info, IObj* obj, const std::string& name,
                                            int depth) const {
  cfg::ISysCfg* sysCfg = system()->getCfg();
  const cfg::IToolData* tools = sysCfg != nullptr ? sysCfg->getToolDataInterface() : nullptr;
  if (tools == nullptr) {
    notConfigured(info, obj, name);
    return false;
  }
  std::vector<std::string> members;
  if (tools->getToolDataGroup(name, members)) {
    if (depth >= MAX_GROUP_DEPTH) {
      notConfigured(info, obj, name);
      return false;
    }
    for (const std::string& m : members) {
      if (!validateToolDataUnits(info, obj, m, depth + 1)) {
        return false;
      }
    }
    return true;
  }
  cfg::ToolDataSet set;
  if (!tools->getToolDataSet(name, set)) {
    notConfigured(info, obj, name);
    return false;
  }
  // Seven entries in all: three lengths, three angles and one radius. The name of the part and the
  // index within it go into the message to point to the entry at fault.
  const ToolPart parts[] = {{"XYZ-Offset", set.offsetXyz, 3, UNIT_OBJ_LINEAR},
                            {"Orientation", set.rotationZyz, 3, UNIT_OBJ_ROTATIONAL},
                            {"Radius", set.radius, 1, UNIT_OBJ_LINEAR}};
  for (const ToolPart& part : parts) {
    for (unsigned i = 0; i < part.count; ++i) {
      const Unit unit = part.entries[i].unit;
      if (UnitHelper::validateUnit(part.kind, UnitValueType::POSITION, unit)) {
        continue;
      }
      UnitObjType own{};
      UnitValueType value{};
      // Asks for the unit's data directly instead of through unitData, which would report an
      // unknown unit as linear; here the message says "invalid".
      const char* ownText = UnitHelper::getUnitData(unit, own, value) ? unitKindText(own) : "invalid";
      obj->getDiagnosis()->setNewDiag(
          MAIN_OPT, DETAIL_UNIT, info, __FILE__, __func__, __LINE__,
          "Invalid unit type in tool data set %s, %s[%u] : required %s unit, configured %s unit (%s)", name.c_str(),
          part.name, i, unitKindText(part.kind), ownText, unitText(unit));
      obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
      return false;
    }
  }
  return true;
}

// The first entry of this zone's name in each list goes.
void MotionCmdKinOpt::searchAndDeleteSafeZoneName(cmd::OptionSafeZonesT& zones, const std::string& name) {
  // All four lists are searched, because only the name is known here and not the coordinate system
  // under which the entry was stored.
  for (auto* list : {&zones.pcsZones, &zones.wcsZones, &zones.mcsZones, &zones.acsZones}) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if (it->name == name) {
        // erase invalidates the iterator, so the loop over this list must be left at once; the
        // next list is then searched with a fresh one.
        list->erase(it);
        break;
      }
    }
  }
}

// Sorts the zone by its coordinate system: 1 goes to the PCS list, 2 to WCS, 3 to MCS and 4 to
// ACS. It appends without looking for an entry of the same name, so the caller has to remove an
// old one first.
void MotionCmdKinOpt::addSafeZoneToContainer(const cfg::SafeZone& zone, const std::string& name,
                                             cmd::OptionSafeZonesT& zones) {
  std::vector<cmd::OptionSingleSafeZoneT>* list = nullptr;
  switch (static_cast<std::int32_t>(zone.cos)) {
    case 1:
      list = &zones.pcsZones;
      break;
    case 2:
      list = &zones.wcsZones;
      break;
    case 3:
      list = &zones.mcsZones;
      break;
    case 4:
      list = &zones.acsZones;
      break;
    default:
      return;  // CCS, TCS and unset zones are not checked by the path
  }
  cmd::OptionSingleSafeZoneT single;
  // The smaller of the two sizes bounds the copy, so neither the box nor the limits are indexed
  // past their end if one of them is resized.
  const std::size_t n = std::min<std::size_t>(single.limits.size(), cfg::SAFE_ZONE_BOX_ENTRIES);
  for (std::size_t i = 0; i < n; ++i) {
    single.limits[i].min = zone.box[i].min;
    single.limits[i].max = zone.box[i].max;
    single.limits[i].active = zone.box[i].active;
  }
  single.geometry = static_cast<std::int32_t>(zone.geometry);
  single.type = static_cast<std::int32_t>(zone.type);
  single.name = name;
  list->push_back(std::move(single));
}

// Withholds the label for PermOff, which makes optionPrologue skip the null check: switching off
// may come without a set name, every other perm type may not. Code behind this call must therefore
// still expect a null setName under PermOff.
MotionResult MotionCmdKinOpt::setOptPrologue(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                             const char* setName, const char* option, const char* label,
                                             const std::string& received, IObj*& obj) const {
  return optionPrologue(info, name, option, received, obj, perm != CmdOptPermType::PermOff ? label : nullptr,
                        setName);
}

// Shared body of kinPCS and kinPCSTool. The tool flag selects the option name and is passed on to
// generatePcsData; validation is the same for both. The set is validated before the data are
// generated, and the option is created only from a complete record.
MotionResult MotionCmdKinOpt::createPCSOption(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                              const char* setName, bool tool) const {
  const char* opt = tool ? "PCSTool" : "PCS";
  // An empty text replaces a missing name, which can occur with PermOff; the trace and the
  // std::string parameters below need a valid pointer.
  const char* set = setName != nullptr ? setName : "";
  IObj* obj = nullptr;
  const MotionResult r =
      setOptPrologue(info, perm, name, setName, opt, "setName",
                     textOf("new kin cmdOpt %s for %s (%s, set=%s) received", opt, name, permText(perm), set), obj);
  if (isMotionFailure(r)) {
    return r;
  }
  cmd::ICmdOptHandler* handler = optHandlerOf(obj);
  // Placed ahead of the early return, so the version is raised for switching off as well as for
  // switching on.
  if (handler != nullptr) {
    handler->increaseCOSVersion(cmd::kin::CmdTargetCOS::PCS);
  }
  if (perm == CmdOptPermType::PermOff) {
    return kinOption(info, obj, opt, perm, nullptr);
  }
  // Units come first, and the check for relative and absolute sets runs only if they fit, so one
  // request sends at most one of the two refusals. Both have sent their diagnosis already; only
  // the level is missing.
  if (!validatePCSUnits(info, obj, name, set) || !validatePCSRelative(info, obj, set)) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  cmd::OptPCSDatum record;
  record.getRef().name = set;
  const MotionResult gen = generatePcsData(info, set, obj->toIObjKin(), record, tool);
  // Stricter than the isMotionFailure test used for other results: anything but CMD_OK ends the
  // request and is returned unchanged, so no option is made from a partly filled record.
  if (gen != CMD_OK) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return gen;
  }
  const MotionResult made = kinOption(info, obj, opt, perm, &record);
  if (!isMotionFailure(made)) {
    MOV_TRACE_MSG("new kin cmdOpt %s for %s (%s, set=%s) created", opt, name, permText(perm), set);
  }
  return made;
}

MotionResult MotionCmdKinOpt::kinPCS(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                     const char* setName) const {
  return createPCSOption(info, perm, name, setName, false);
}

MotionResult MotionCmdKinOpt::kinPCSTool(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                         const char* setName) const {
  return createPCSOption(info, perm, name, setName, true);
}

// Follows the steps of createPCSOption with tool data: PermOff leaves first, then the units are
// validated, the record is filled and the option created. There is no check for relative sets and
// no coordinate system version to raise.
MotionResult MotionCmdKinOpt::createToolLengthsOption(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                                      const char* setName) const {
  const char* opt = "ToolLengths";
  const char* set = setName != nullptr ? setName : "";
  IObj* obj = nullptr;
  const MotionResult r = setOptPrologue(
      info, perm, name, setName, opt, "setName",
      textOf("new kin cmdOpt ToolLengths for %s (%s, set=%s) received", name, permText(perm), set), obj);
  if (isMotionFailure(r)) {
    return r;
  }
  if (perm == CmdOptPermType::PermOff) {
    return kinOption(info, obj, opt, perm, nullptr);
  }
  if (!validateToolDataUnits(info, obj, set)) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  cmd::OptTLCDatum record;
  record.getRef().name = set;
  const MotionResult gen = generateTlcData(info, set, obj->toIObjKin(), record);
  if (gen != CMD_OK) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return gen;
  }
  const MotionResult made = kinOption(info, obj, opt, perm, &record);
  if (!isMotionFailure(made)) {
    MOV_TRACE_MSG("new kin cmdOpt ToolLengths for %s (%s, set=%s) created", name, permText(perm), set);
  }
  return made;
}

MotionResult MotionCmdKinOpt::kinToolLengths(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                             const char* setName) const {
  return createToolLengthsOption(info, perm, name, setName);
}

// The set names a joint transformation, and the type of that transformation decides which of three
// options is meant. Switching off has to take the same way through configuration and factory,
// since the option to remove is known only at the end of it; a set that is no longer found or
// valid is refused for PermOff too.
MotionResult MotionCmdKinOpt::kinMCS(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                     const char* setName) const {
  IObj* obj = nullptr;
  const MotionResult r = setOptPrologue(
      info, perm, name, setName, "MCS", "mcsName",
      textOf("new kin cmdOpt MCS for %s (%s, trafo=%s) received", name, permText(perm), setName != nullptr ? setName : ""),
      obj);
  if (isMotionFailure(r)) {
    return r;
  }
  // Without a set name there is no transformation to derive the option from, so the request ends
  // here with the result of the prologue and no option is removed.
  if (perm == CmdOptPermType::PermOff && (setName == nullptr || setName[0] == '\0')) {
    return r;
  }
  // Not null here: the line above has returned for PermOff without a name, and the prologue has
  // checked the pointer for the other perm types.
  const std::string set = setName;
  // Arguments go through to a printf format, so strings have to be passed as c_str().
  auto refuse = [&](std::uint32_t detail, const char* format, auto... args) {
    obj->getDiagnosis()->setNewDiag(MAIN_MCS, detail, info, __FILE__, __func__, __LINE__, format, args...);
    sendLight(obj);
    return CMD_ERR_INVALID;
  };
  IObjKin* kin = obj->toIObjKin();
  cfg::IKinCfg* kinCfg = kin != nullptr ? kin->getKinCfg() : nullptr;
  cfg::IMcs* mcs = kinCfg != nullptr ? kinCfg->getMcsInterface() : nullptr;
  std::shared_ptr<const cfg::MCSSet> data;
  // A missing interface, a failed lookup and an empty result share one message. The shared pointer
  // keeps this set alive to the end of the method, even if the configuration puts another in its
  // place meanwhile.
  if (mcs == nullptr || isMotionFailure(mcs->getJntTrafoSet(set, data)) || data == nullptr) {
    return refuse(0x0C550310, "MCS transformation set %s not found", set.c_str());
  }
  if (!data->valid) {
    const std::shared_ptr<IDiagCollector> found = mcs->getDiagnosesFromLastValidation(set);
    // Only the first finding of the last validation is reported. It stays null if there is no
    // collector or if the collector is empty.
    const IDiagCollector::DiagInfo* first =
        found != nullptr && !found->getAllDiag().empty() ? &found->getAllDiag().front() : nullptr;
    // Without a finding that names a parameter, the message can give only the set.
    if (first == nullptr || first->uri.empty()) {
      return refuse(0x0C550316, "MCS set %s", set.c_str());
    }
    // This code is passed on with its own text; all other findings are reported under 0x0C550316
    // with the parameter they concern.
    if (first->detailedCode == 0x0C56020F) {
      return refuse(0x0C56020F, "MCS set %s; %s", set.c_str(), first->text.c_str());
    }
    return refuse(0x0C550316, "MCS set %s; Parameter %s", set.c_str(), first->uri.c_str());
  }
  IObjFactory* factory = system()->getObjFactory();
  const IAmCreatable* proto = nullptr;
  // The dynamic_cast of a null pointer is null, so the last condition covers both a missing
  // prototype and one of another class. That is why the same cast further down can be dereferenced
  // without a test.
  if (factory == nullptr ||
      isMotionFailure(factory->getConstObj(data->jntTrafo.c_str(), ObjFactoryType::JOINT_TRANSFORMATION, proto)) ||
      dynamic_cast<const joint_trafo::IJointTrafo*>(proto) == nullptr) {
    return refuse(0x0C550311, "Axis transformation %s (configured in the MCS set %s) is not installed",
                  data->jntTrafo.c_str(), set.c_str());
  }
  const auto trafoType =
      static_cast<std::uint32_t>(dynamic_cast<const joint_trafo::IJointTrafo*>(proto)->getJointTrafoType());
  static constexpr KinCmdOptType TYPES[] = {KinCmdOptType::MCS_BASE, KinCmdOptType::MCS_ORI, KinCmdOptType::MCS_ADD};
  // Guards the index into TYPES: 0 selects MCS_BASE, 1 MCS_ORI and 2 MCS_ADD, while 3 or more is
  // refused. The order of the table must follow the values of the transformation type.
  if (trafoType > 2) {
    return refuse(0x0C550311, "Joint trafo %s (in the MCS set %s) has an invalid point-of-work (%u)",
                  data->jntTrafo.c_str(), set.c_str(), trafoType);
  }
  const KinCmdOptType type = TYPES[trafoType];
  const char* opt = optName(type);
  cmd::ICmdOptHandler* handler = optHandlerOf(obj);
  // Reached only once the set has passed all checks, and for PermOff as well, so a refused request
  // leaves the MCS version alone.
  if (handler != nullptr) {
    handler->increaseCOSVersion(cmd::kin::CmdTargetCOS::MCS);
  }
  if (perm == CmdOptPermType::PermOff) {
    return removeCommandOpt(info, obj, opt);
  }
  // The set is named, not pointed to: a later write of the configuration
  // replaces the stored set, and the job reads it again by name.
  cmd::OptMCSDatum record;
  record.getRef().jntTrafoName = data->jntTrafo;
  record.getRef().mcsSetName = set;
  // The job initialises the transformation from these and shifts the
  // joints by the offsets; the option of the point of work sets the type.
  record.getRef().paramValues = mcs->getJntTrafoParamValues(set);
  record.getRef().axisOffsets = data->axisOffsets;
  const MotionResult made = createCommandOpt(info, obj, opt, type, &record, perm);
  if (!isMotionFailure(made)) {
    MOV_TRACE_MSG("new kin cmdOpt MCS for %s (%s, trafo=%s) created", name, permText(perm), data->jntTrafo.c_str());
  }
  return made;
}

// One option holds all active zones, and a request adds or removes one of them by reading the
// record, changing a copy and creating the option anew. With Z1 and Z2 active, PermOff for Z1
// creates it again with Z2 alone, and PermOff for Z2 then removes it.
MotionResult MotionCmdKinOpt::kinSafeArea(const CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                                          const char* zone) const {
  const char* opt = "SafeZones";
  IObj* obj = nullptr;
  const MotionResult r = setOptPrologue(
      info, perm, name, zone, opt, "safeAreaName",
      textOf("new kin cmdOpt SafeArea for %s (%s, safeArea=%s) received", name, permText(perm), zone != nullptr ? zone : ""),
      obj);
  if (isMotionFailure(r)) {
    return r;
  }
  // PermOff without a zone name ends here with the result of the prologue and leaves the active
  // zones as they are; it does not switch off all of them.
  if (perm == CmdOptPermType::PermOff && (zone == nullptr || zone[0] == '\0')) {
    return r;
  }
  const std::string zoneName = zone;
  auto refuse = [&](std::uint32_t main, std::uint32_t detail, MotionResult result, const char* format,
                    auto... args) {
    obj->getDiagnosis()->setNewDiag(main, detail, info, __FILE__, __func__, __LINE__, format, args...);
    sendLight(obj);
    return result;
  };
  cfg::ISysCfg* sysCfg = system()->getCfg();
  const cfg::ISafeZones* zones = sysCfg != nullptr ? sysCfg->getSafeZones() : nullptr;
  cfg::SafeZone configured;
  // The zone has to be configured for PermOff too, although its data are used only for PermOn.
  if (zones == nullptr || !zones->getSafeZone(zoneName, configured)) {
    return refuse(MAIN_SAFE_AREA, 0x0C550335, CMD_ERR_INVALID, "Safe zone or work area %s not found", zone);
  }
  if (perm != CmdOptPermType::PermOn && perm != CmdOptPermType::PermOff) {
    return refuse(MAIN_OPT, DETAIL_UNIT, CMD_ERR_INVALID, "duration %s (%u) not allowed. Zone to activate %s",
                  permText(perm), static_cast<unsigned>(perm), zone);
  }
  cmd::OptSafeZonesDatum record;
  cmd::ICmdOptHandler* handler = optHandlerOf(obj);
  const IContainer* active = nullptr;
  // A missing handler counts as a failed read and is refused below, unlike in kinAxsDynLim, where
  // it counts as an option that is not active.
  const MotionResult got = handler != nullptr ? handler->getDataOfOption(opt, active) : CMD_ERR_FAILED;
  // The ID is compared before the static_cast, which does no check of its own. A successful read
  // with null or foreign data falls through to the refusal, so zones that cannot be read are not
  // replaced.
  if (got == cmd::STS_OK && active != nullptr && active->getID() == cmd::OptSafeZonesDatum::getMyID()) {
    record.set(static_cast<const cmd::OptSafeZonesDatum*>(active)->get());
    // Removed for both perm types: for PermOff this is the whole change, and for PermOn it
    // prevents a second entry when an active zone is switched on again with newly configured data.
    searchAndDeleteSafeZoneName(record.getRef(), zoneName);
  } else if (got != cmd::ERR_OPTION_NOT_ACTIVE) {
    return refuse(MAIN_OPT, 0x0C5701B2, CMD_ERR_FAILED, "Could not read data of active safe area. Zone to activate %s",
                  zone);
  }
  if (perm == CmdOptPermType::PermOn) {
    addSafeZoneToContainer(configured, zoneName, record.getRef());
  } else if (!anyZone(record.get())) {
    return removeCommandOpt(info, obj, opt);
  }
  // Created with PermOn even when the request was PermOff, because the record then holds the zones
  // that stay active.
  const MotionResult made =
      createCommandOpt(info, obj, opt, KinCmdOptType::SAFE_ZONES, &record, CmdOptPermType::PermOn);
  if (!isMotionFailure(made)) {
    MOV_TRACE_MSG("new kin cmdOpt SafeArea for %s (PermOn, safeArea=%s) created", name, zone);
  }
  return made;
}

}  // namespace motion::core::bundle_if
