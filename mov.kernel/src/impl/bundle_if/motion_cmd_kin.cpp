// The kinematics commands: name and target checks, limits in SI, the
// command's record and the shared creation path.

#include <cmath>
#include <cstdio>
#include <string>

#include "motion/core/bundle_if/kin_cmd_records.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/state/obj_stm_kin.h"
#include "motion/core/system/bundle_if_helper.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_cmd.h"

namespace motion::core::bundle_if {

// The traces carry the source file as the system names it.
#define KIN_TRACE(type, ...)                                                                          \
  do {                                                                                                \
    if (::motion::core::traceEnabled(type)) {                                                         \
      ::motion::core::DebugTrace::doTrace((type), "impl/bundle_if/motion_cmd_kin", __func__, __LINE__, \
                                          __VA_ARGS__);                                               \
    }                                                                                                 \
  } while (0)
// The arguments are evaluated only while the trace type is enabled, so they must not have side
// effects the code depends on.
#define KIN_TRACE_MSG(...) KIN_TRACE(::motion::core::TraceType::TRACE_MESSAGE, __VA_ARGS__)
// For the shared steps of several operations: the operation that called them.
#define KIN_TRACE_AT(fn, type, ...)                                                                               \
  do {                                                                                                            \
    if (::motion::core::traceEnabled(type)) {                                                                     \
      ::motion::core::DebugTrace::doTrace((type), "impl/bundle_if/motion_cmd_kin", (fn), __LINE__, __VA_ARGS__); \
    }                                                                                                             \
  } while (0)
// In a helper, __func__ would name the helper. Helpers shared by several operations therefore take
// the operation's name as fn and trace through the _AT forms, while the line is still that of the
// helper.
#define KIN_TRACE_MSG_AT(fn, ...) KIN_TRACE_AT((fn), ::motion::core::TraceType::TRACE_MESSAGE, __VA_ARGS__)
#define KIN_TRACE_ERR_AT(fn, ...) KIN_TRACE_AT((fn), ::motion::core::TraceType::TRACE_ERROR, __VA_ARGS__)
#define KIN_TRACE_WARN(...) KIN_TRACE(::motion::core::TraceType::TRACE_WARNING, __VA_ARGS__)
#define KIN_TRACE_ERR(...) KIN_TRACE(::motion::core::TraceType::TRACE_ERROR, __VA_ARGS__)

namespace {

// Main codes of the diagnoses by subject: MAIN_KIN for command types and brake limits,
// MAIN_KIN_LIM for dynamic limits and missing units, MAIN_KIN_TARGET for target positions and
// MAIN_KIN_JOG for jog values.
constexpr std::uint32_t MAIN_KIN = 0x090F2011;
constexpr std::uint32_t MAIN_KIN_LIM = 0x090F2012;
constexpr std::uint32_t MAIN_KIN_TARGET = 0x090F2019;
constexpr std::uint32_t MAIN_KIN_JOG = 0x090F2013;
// The target coordinate system of axis values.
constexpr std::int32_t COS_ACS_NUMBER = 4;

// These numbers are cast to and from KinCmdType, so they have to match the values of that enum.
// Numbers missing from the sequence, such as 14 or 26, have no name here and must not be closed
// up.
enum : std::uint32_t {
  MOVE_ABS = 2,
  MOVE_REL = 3,
  GROUP_ENA = 4,
  GROUP_DIS = 5,
  RESET = 6,
  ABORT = 7,
  JOG_ABS = 8,
  JOG_REL = 9,
  INTERRUPT = 10,
  CONTINUE = 11,
  MOVE_DIRECT_ABS = 12,
  MOVE_DIRECT_REL = 13,
  MOVE_DIRECT_ASYNC_ABS = 15,
  MOVE_DIRECT_ASYNC_REL = 16,
  CONTOUR = 19,
  CIRCLE_3D = 20,
  CIRCLE_2D_CW = 21,
  CIRCLE_2D_CCW = 22,
  MOVE_EX = 23,
  MOVE_DIRECT_EX = 24,
  MOVE_DIRECT_ASYNC_EX = 25,
  PATH_SMOOTH = 27,
};

// Needs the object for the diagnosis and the error level, so kinGroupCmd and circleCmd can call it
// only after doInit has delivered the kinematics. The fixed result lets them return the call
// directly.
MotionResult refuseType(IObj* obj, const CmdSourceInfo& info, std::uint32_t type) {
  obj->getDiagnosis()->setNewDiag(MAIN_KIN, 0x0C570101, info, __FILE__, __func__, __LINE__, "command type %s",
                                  kinCmdTypeText(type));
  obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
  obj->setErrLevel(ErrLevel::LIGHT, false);
  return CMD_ERR_INVALID;
}

// Null means either no configuration or a configuration without units. unitsOf refuses the values
// in both cases; kinJogCmd, which wants the unit just for a message, prints none.
const cfg::IObjUnitCfg* unitCfgOf(IObjKin* kin) {
  cfg::IKinCfg* c = kin->getKinCfg();
  return c != nullptr ? c->getUnitCfg() : nullptr;
}

// The kinematics' configured units. One without a configuration has no units
// to convert from: its values are refused, not taken as linear ones.
bool unitsOf(IObjKin* kin, const CmdSourceInfo& info, UnitCtx& u) {
  const cfg::IObjUnitCfg* units = unitCfgOf(kin);
  if (units == nullptr) {
    dia::IDia* d = kin->toIObj()->getDiagnosis();
    d->setNewDiag(MAIN_KIN_LIM, UNIT_DIAG_SINGLE, info, __FILE__, __func__, __LINE__, "%s",
                  "the kinematics has no configuration");
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
    return false;
  }
  u.units = units->getCfg();
  return true;
}

// Converts the limits in place and needs the units first, so a kinematics without them stops
// before the conversion. The error level is not raised here: moveCmd, moveCmdEx and circleCmd do
// that when they get false.
bool limToSI(IObjKin* kin, DynamicLimitsT& lim, const CmdSourceInfo& info) {
  UnitCtx units;
  return unitsOf(kin, info, units) &&
         convertLimToSI(units, lim, kin->toIObj()->getDiagnosis(), MAIN_KIN_LIM, info);
}

// Hands the result back unchanged, so a creation can be wrapped in it inside a return statement.
// Failures are not traced here.
MotionResult createdTrace(MotionResult r, std::uint32_t type, const char* name, std::uint64_t id, const char* fn) {
  if (r == CMD_OK) {
    KIN_TRACE_MSG_AT(fn, "new kin cmd %s for %s created, cmdID=%lu", kinCmdTypeText(type), name,
                  static_cast<unsigned long>(id));
  }
  return r;
}

// The part of a move's trace after the object name, in the form of the
// operation (whatever type it was given); limits as given.
std::string moveText(const double* t, const DynamicLimitsT* lim, bool factors, bool buffered) {
  // A %f prints a value near 1e300 with about 300 digits, so extreme targets can exceed this
  // buffer. snprintf then cuts the text and still terminates it.
  char text[512];
  const char* mode = buffered ? "" : "non-buffered";
  // A null lim stands for a move without limits, so the other two branches are the ones that may
  // read it.
  if (lim == nullptr) {
    std::snprintf(text, sizeof text, "(target=[%f,%f,%f,%f,%f,%f]) %s", t[0], t[1], t[2], t[3], t[4], t[5], mode);
  } else if (factors) {
    std::snprintf(text, sizeof text,
                  "(target=[%f,%f,%f,%f,%f,%f], velFact=%f, accFact=%f, decFact=%f, jrkAccFact=%f, jrkDecFact=%f, %s)",
                  t[0], t[1], t[2], t[3], t[4], t[5], lim->vel, lim->acc, lim->dec, lim->jerkAcc, lim->jerkDec, mode);
  } else {
    std::snprintf(text, sizeof text,
                  "(target=[%f,%f,%f,%f,%f,%f], vel=%f, acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f, %s)", t[0], t[1], t[2],
                  t[3], t[4], t[5], lim->vel, lim->acc, lim->dec, lim->jerkAcc, lim->jerkDec, mode);
  }
  return text;
}

// Used where a command ends the streaming by itself: non-buffered moves and the abort. A
// kinematics without data is left alone and not reported.
void streamingOff(IObjKin* kin) {
  if (kin->getData() != nullptr) {
    kin->getData()->setCmdStreaming(false);
  }
}

}  // namespace

// Checks limits given as factors or as absolute values. The check functions fill the diagnosis but
// do not receive info, so the command source is added here before sending. Whatever the check
// reports, the caller gets CMD_ERR_INVALID.
MotionResult MotionCmdKin::checkKinLimits(IObj* obj, const CmdSourceInfo& info, DynamicLimitsT& lim,
                                          bool factors) const {
  dia::IDia* d = obj->getDiagnosis();
  const MotionResult r =
      factors ? BundleIFHelper::checkDynamicLimitsFactorKin(lim, d) : BundleIFHelper::checkDynamicLimitsKin(lim, d);
  if (isMotionFailure(r)) {
    d->setCmdSourceInfo(info.type, info.name, info.number);
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  return CMD_OK;
}

// Shared path of the three moves whose target is an array. Values are checked in the caller's
// units, copied into a record, converted to SI there and handed to createCommand, so the caller's
// array and limits stay unchanged. typeA and typeB are the absolute and the relative type of the
// calling operation and go into the parameter check. lim is null for a move without limits, and
// factors tells whether its values are ratios.
MotionResult MotionCmdKin::moveCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type,
                                   std::uint32_t typeA, std::uint32_t typeB, const double* targets,
                                   std::int32_t cos, const DynamicLimitsT* lim, bool factors, std::uint64_t& id,
                                   bool buffered, const char* fn) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  // Must come before moveText, which reads the first six targets without a test.
  if (!BundleIFHelper::checkForNullptrParam(info, name, ObjectType::Kinematics, targets, "targetPos", objects)) {
    return CMD_ERR_INVALID;
  }
  const std::string what = moveText(targets, lim, factors, buffered);
  KIN_TRACE_MSG_AT(fn, "new kin cmd %s for %s %s received", kinCmdTypeText(type), name, what.c_str());
  IObjKin* kin = nullptr;
  // Delivers the kinematics through kin. The code below uses kin without a null test and so relies
  // on doInit failing whenever it has none.
  const MotionResult init = doInit(info, name, static_cast<KinCmdType>(type), kin);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = kin->toIObj();
  KinCmdMoveDataT record;
  if (lim != nullptr) {
    record.lim = *lim;
  }
  // Factors are checked on their own after the target.
  if (!BundleIFHelper::checkKinMoveParameter(obj, info, targets, cos, type, typeA, typeB,
                                             lim != nullptr && !factors ? &record.lim : nullptr)) {
    return CMD_ERR_INVALID;
  }
  if (lim != nullptr && factors && isMotionFailure(checkKinLimits(obj, info, record.lim, true))) {
    return CMD_ERR_INVALID;
  }
  // Sixteen values are read although the traces show six, so a caller's array has to hold sixteen
  // even for a kinematics with fewer axes.
  for (int i = 0; i < 16; ++i) record.targetPos[i] = targets[i];
  record.cos = static_cast<cmd::kin::CmdTargetCOS>(cos);
  // Factors are ratios without a unit, so converting them would change their meaning. They stay in
  // the record as given, as does the default limit set of a move without limits.
  if (lim != nullptr && !factors && !limToSI(kin, record.lim, info)) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  // The flag tells the conversion whether the targets are axis values, which is the case for
  // coordinate system 4 alone. It works on the record's copy, which holds SI values afterwards.
  if (!convertKinPosToSI(obj, cos == COS_ACS_NUMBER, record.targetPos.data(), obj->getDiagnosis(), MAIN_KIN_TARGET,
                         info, objects)) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  // Placed after the checks and conversions, so a move refused by them leaves the streaming state
  // as it was.
  if (!buffered) {
    streamingOff(kin);
  }
  // createCommand gets the address of a datum that is a temporary in the calls below. The pointer
  // is valid until createCommand returns and not longer.
  const auto create = [&](const auto& datum) { return createCommand(info, kin, static_cast<KinCmdType>(type), &datum, id, buffered); };
  // The datum must fit the command type. Types 2 and 3 take the move record, 12 and 13 a direct
  // record made from it, and the remaining types the asynchronous one, so a new move type needs
  // its own branch here.
  const MotionResult r = type == MOVE_ABS || type == MOVE_REL ? create(KinCmdMoveDatum(record))
                         : type == MOVE_DIRECT_ABS || type == MOVE_DIRECT_REL
                             ? create(KinCmdMoveDirectDatum(toDirectRecord(record)))
                             : create(KinCmdMoveDirectAsyncDatum(record));
  if (r == CMD_OK) {
    KIN_TRACE_MSG_AT(fn, "new kin cmd %s for %s %s created, cmdID=%lu", kinCmdTypeText(type), name, what.c_str(),
                  static_cast<unsigned long>(id));
  }
  return r;
}

// The limits are absolute values here, so moveCmd checks them together with the target and
// converts them to SI.
MotionResult MotionCmdKin::kinMoveCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                      const double* targets, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                      std::uint64_t& id, bool buffered) const {
  return moveCmd(info, name, static_cast<std::uint32_t>(type), MOVE_ABS, MOVE_REL, targets,
                 static_cast<std::int32_t>(cos), &lim, false, id, buffered, __func__);
}

// Passes no limits: moveCmd then skips their check and conversion, and its trace shows the target
// alone.
MotionResult MotionCmdKin::kinMoveDirectCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                            const double* targets, CmdTargetCOS cos, std::uint64_t& id,
                                            bool buffered) const {
  return moveCmd(info, name, static_cast<std::uint32_t>(type), MOVE_DIRECT_ABS, MOVE_DIRECT_REL, targets,
                 static_cast<std::int32_t>(cos), nullptr, false, id, buffered, __func__);
}

// The limits are factors in this operation. moveCmd checks them on their own and leaves them
// without conversion.
MotionResult MotionCmdKin::kinMoveDirectAsyncCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                                 const double* targets, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                                 std::uint64_t& id, bool buffered) const {
  return moveCmd(info, name, static_cast<std::uint32_t>(type), MOVE_DIRECT_ASYNC_ABS, MOVE_DIRECT_ASYNC_REL, targets,
                 static_cast<std::int32_t>(cos), &lim, true, id, buffered, __func__);
}

// Counterpart of moveCmd for targets given as pairs of meaning and value. Its three callers fix
// the type themselves, so there is no pair of allowed types to check. The order is the same: check
// in the caller's units, copy, convert the copy, then create.
MotionResult MotionCmdKin::moveCmdEx(const CmdSourceInfo& info, const char* name, std::uint32_t type,
                                     const CmdKinPosePair* pairs, std::uint64_t count, std::int32_t cos,
                                     const DynamicLimitsT& lim, bool factors, std::uint64_t& id,
                                     bool buffered, const char* fn) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  // The pointer is tested whatever the count is, so a null target with count 0 is handed to this
  // check as well. circleCmd differs there and skips the test for a count of 0.
  if (!BundleIFHelper::checkForNullptrParam(info, name, ObjectType::Kinematics, pairs, "targetPose", objects)) {
    return CMD_ERR_INVALID;
  }
  const char* exName = type == MOVE_EX ? "MoveCmdEx" : type == MOVE_DIRECT_EX ? "MoveDirectCmdEx" : "MoveDirectAsyncCmdEx";
  const std::string target = BundleIFHelper::getTraceStringFromPose(pairs, count);
  KIN_TRACE_MSG_AT(fn, "new kin cmd %s for %s (target=[%s], vel=%f, acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f, %s) received",
                exName, name, target.c_str(), lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec,
                buffered ? "" : "non-buffered");
  IObjKin* kin = nullptr;
  const MotionResult init = doInit(info, name, static_cast<KinCmdType>(type), kin);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = kin->toIObj();
  KinCmdMoveExDataT record;
  record.lim = lim;
  // The limits are checked for the direct move too, although they are dropped further down. Limits
  // that fail this check therefore refuse a MOVE_DIRECT_EX as well.
  if (!BundleIFHelper::checkKinMoveParameterEx(obj, info, pairs, count, cos, &record.lim, factors)) {
    return CMD_ERR_INVALID;
  }
  BundleIFHelper::copyPoseToCmdData(pairs, count, record.targetPose);
  record.cos = static_cast<cmd::kin::CmdTargetCOS>(cos);
  // Of the three types, MOVE_EX has its limits converted, MOVE_DIRECT_ASYNC_EX skips that because
  // it passes factors, and MOVE_DIRECT_EX goes on with a default set, so its command does not see
  // the caller's limits.
  if (type == MOVE_DIRECT_EX) {
    record.lim = DynamicLimitsT{};  // the direct move carries no limits
  } else if (!factors && !limToSI(kin, record.lim, info)) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  // The pairs arrive in the kinematics' units, each by its meaning.
  if (!convertKinPoseToSI(obj, record.targetPose, objects, obj->getDiagnosis(), MAIN_KIN_TARGET, info)) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  // As in moveCmd, the streaming ends only once the checks and conversions have passed.
  if (!buffered) {
    streamingOff(kin);
  }
  // Each command takes only the record of its own name.
  const auto create = [&](const auto& datum) { return createCommand(info, kin, static_cast<KinCmdType>(type), &datum, id, buffered); };
  const MotionResult r = type == MOVE_EX          ? create(KinCmdMoveExDatum(record))
                         : type == MOVE_DIRECT_EX ? create(KinCmdMoveDirectExDatum(record))
                                                  : create(KinCmdMoveDirectAsyncExDatum(record));
  if (r == CMD_OK) {
    KIN_TRACE_MSG_AT(fn, 
        "new kin cmd %s for %s (target=[%s], vel=%f, acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f, %s) created, cmdID=%lu",
        exName, name, target.c_str(), lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec,
        buffered ? "" : "non-buffered", static_cast<unsigned long>(id));
  }
  return r;
}

// Limits are absolute values here. The 32-bit count widens to the 64-bit one of moveCmdEx, so no
// value is lost.
MotionResult MotionCmdKin::kinMoveCmdEx(const CmdSourceInfo& info, const char* name, const CmdKinPosePair* pairs,
                                        std::uint32_t count, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                        std::uint64_t& id, bool buffered) const {
  return moveCmdEx(info, name, MOVE_EX, pairs, count, static_cast<std::int32_t>(cos), lim, false, id, buffered, __func__);
}

// Takes limits like its sister operations, but moveCmdEx just checks and traces them and then
// replaces them by defaults in the record.
MotionResult MotionCmdKin::kinMoveDirectCmdEx(const CmdSourceInfo& info, const char* name,
                                              const CmdKinPosePair* pairs, std::uint32_t count, CmdTargetCOS cos,
                                              const DynamicLimitsT& lim, std::uint64_t& id, bool buffered) const {
  return moveCmdEx(info, name, MOVE_DIRECT_EX, pairs, count, static_cast<std::int32_t>(cos), lim, false, id, buffered, __func__);
}

// Passes factors as true, so the limits are checked as ratios and kept without a unit conversion.
MotionResult MotionCmdKin::kinMoveDirectAsyncCmdEx(const CmdSourceInfo& info, const char* name,
                                                   const CmdKinPosePair* pairs, std::uint32_t count,
                                                   CmdTargetCOS cos, const DynamicLimitsT& lim, std::uint64_t& id,
                                                   bool buffered) const {
  return moveCmdEx(info, name, MOVE_DIRECT_ASYNC_EX, pairs, count, static_cast<std::int32_t>(cos), lim, true, id,
                   buffered, __func__);
}

// Jogs along the given directions, either continuously (JOG_ABS) or by an increment (JOG_REL).
// Directions, limits and increment are checked first in the caller's units and converted together
// at the end, so the diagnoses of the checks show the values as they were given.
MotionResult MotionCmdKin::kinJogCmd(const CmdSourceInfo& info, const char* name, KinCmdType cmdType,
                                     const double* dirs, CmdTargetCOS cmdCos, double incr, const DynamicLimitsT& lim,
                                     std::uint64_t& id) const {
  const auto type = static_cast<std::uint32_t>(cmdType);
  const auto cos = static_cast<std::int32_t>(cmdCos);
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  if (!BundleIFHelper::checkForNullptrParam(info, name, ObjectType::Kinematics, dirs, "jogDir", objects)) {
    return CMD_ERR_INVALID;
  }
  // Kept for both traces, so the message after creation shows the same text as the one at
  // reception. The directions have passed the null check above, which this formatting depends on.
  char jogText[512];
  std::snprintf(jogText, sizeof jogText,
                "(dir=[%f,%f,%f,%f,%f,%f], incr=%f, vel=%f, acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f)", dirs[0], dirs[1],
                dirs[2], dirs[3], dirs[4], dirs[5], incr, lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec);
  KIN_TRACE_MSG("new kin cmd %s for %s %s received", kinCmdTypeText(type), name, jogText);
  IObjKin* kin = nullptr;
  const MotionResult init = doInit(info, name, static_cast<KinCmdType>(type), kin);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = kin->toIObj();
  KinCmdJogDataT record;
  record.lim = lim;
  if (!BundleIFHelper::checkKinMoveParameter(obj, info, dirs, cos, type, JOG_ABS, JOG_REL, &record.lim)) {
    return CMD_ERR_INVALID;
  }
  // A continuous jog arrives here with an increment of 0, so this check has to let zero through.
  // The check does not receive info, which is why the source is added before sending.
  record.jogIncr = incr;
  if (isMotionFailure(
          BundleIFHelper::checkPositiveDouble(record.jogIncr, obj->getDiagnosis(), MAIN_KIN_LIM, 0x0C560105))) {
    obj->getDiagnosis()->setCmdSourceInfo(info.type, info.name, info.number);
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  // A continuous jog has no end point, so an increment contradicts it: JOG_ABS with 5.0 is
  // refused, with 0.0 it goes on, and JOG_REL with 5.0 passes this test.
  if (type == JOG_ABS && record.jogIncr != 0.0) {
    KIN_TRACE_ERR("Expected no jog increment for continuous jog, buf got %0.5f", record.jogIncr);
    const cfg::IObjUnitCfg* units = unitCfgOf(kin);
    // Missing units and a null from unitToString both end as an empty text, because the message
    // prints the unit with %s.
    const char* unitText =
        units != nullptr
            ? UnitHelper::unitToString(units->getCfg()[static_cast<std::size_t>(UnitValueType::POSITION)])
            : "";
    obj->getDiagnosis()->setNewDiag(MAIN_KIN_JOG, 0x0C550141, info, __FILE__, __func__, __LINE__, "jogIncr:%0.5f %s",
                                    record.jogIncr, unitText != nullptr ? unitText : "");
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  // Like the targets of moveCmd, the directions are read as sixteen values, whatever number of
  // axes the kinematics has.
  for (int i = 0; i < 16; ++i) record.jogDir[i] = dirs[i];
  record.cos = static_cast<cmd::kin::CmdTargetCOS>(cos);
  // The units are fetched once and serve both the limits and the increment. The chain stops at the
  // first failure, so a kinematics without units does not reach the conversions, and the error
  // level is raised in one place for the four steps.
  UnitCtx units;
  if (!unitsOf(kin, info, units) || !convertLimToSI(units, record.lim, obj->getDiagnosis(), MAIN_KIN_LIM, info) ||
      !convertSingleToSI(units, UnitValueType::POSITION, record.jogIncr, obj->getDiagnosis(), MAIN_KIN_JOG, info) ||
      !convertKinPosToSI(obj, cos == COS_ACS_NUMBER, record.jogDir.data(), obj->getDiagnosis(), MAIN_KIN_JOG,
                         info, objects)) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  // A named local, so it outlives the createCommand call that gets its address. The jog has no
  // buffered parameter and passes true.
  const KinCmdJogDatum datum(record);
  const MotionResult r = createCommand(info, kin, static_cast<KinCmdType>(type), &datum, id, true);
  if (r == CMD_OK) {
    KIN_TRACE_MSG("new kin cmd %s for %s %s created, cmdID=%lu", kinCmdTypeText(type), name, jogText,
                  static_cast<unsigned long>(id));
  }
  return r;
}

// Path of the commands that need no record of their own; createCommand gets a null datum.
// kinResetCmd and kinContinueCmd differ just in the type they pass, and fn keeps their names in
// the traces.
MotionResult MotionCmdKin::plainKinCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type,
                                       std::uint64_t& id, const char* fn) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  KIN_TRACE_MSG_AT(fn, "new kin cmd %s for %s received", kinCmdTypeText(type), name);
  IObjKin* kin = nullptr;
  const MotionResult init = doInit(info, name, static_cast<KinCmdType>(type), kin);
  if (isMotionFailure(init)) {
    return init;
  }
  // Continuing a kinematics that is still stopping has nothing to do.
  if (type == CONTINUE && kin->getStm() != nullptr && kin->getStm()->getState() == statemachine::GROUP_STOPPING) {
    // An id of 0 together with CMD_OK says that the request is settled and no command exists to
    // wait for.
    id = 0;
    return CMD_OK;
  }
  return createdTrace(createCommand(info, kin, static_cast<KinCmdType>(type), nullptr, id, true), type, name, id, fn);
}

// Enables or disables the axis group. Unlike reset and continue, the type comes from the caller,
// so it has to be tested before a command is created.
MotionResult MotionCmdKin::kinGroupCmd(const CmdSourceInfo& info, const char* name, KinCmdType cmdType,
                                       std::uint64_t& id) const {
  const auto type = static_cast<std::uint32_t>(cmdType);
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  KIN_TRACE_MSG("new kin cmd %s for %s received", kinCmdTypeText(type), name);
  IObjKin* kin = nullptr;
  const MotionResult init = doInit(info, name, static_cast<KinCmdType>(type), kin);
  if (isMotionFailure(init)) {
    return init;
  }
  // Stands after doInit because refuseType reports through the kinematics object. Types 4 and 5 go
  // on; a RESET (6) passed here is refused with its name in the diagnosis.
  if (type != GROUP_ENA && type != GROUP_DIS) {
    return refuseType(kin->toIObj(), info, type);
  }
  return createdTrace(createCommand(info, kin, static_cast<KinCmdType>(type), nullptr, id, true), type, name, id, __func__);
}

// Fixes the type itself, so plainKinCmd needs no type check for it.
MotionResult MotionCmdKin::kinResetCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const {
  return plainKinCmd(info, name, RESET, id, __func__);
}

// Returns CMD_OK without a new command when the kinematics is in the GROUP_STOPPING state;
// plainKinCmd decides that.
MotionResult MotionCmdKin::kinContinueCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const {
  return plainKinCmd(info, name, CONTINUE, id, __func__);
}

// Shared path of abort and interrupt. The brake limit arrives as a plain number and becomes the
// enum after the range test, so the record holds one of the three accepted values.
MotionResult MotionCmdKin::brakeKinCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type,
                                       std::uint32_t brakeLimit, std::uint64_t& id, const char* fn) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  KIN_TRACE_MSG_AT(fn, "new kin cmd %s for %s received", kinCmdTypeText(type), name);
  IObjKin* kin = nullptr;
  const MotionResult init = doInit(info, name, static_cast<KinCmdType>(type), kin);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = kin->toIObj();
  // Accepts 1 to 3. A 0 is refused and reported as DONT_BRAKE, a 4 as UNKNOWN.
  if (brakeLimit < 1 || brakeLimit > 3) {
    obj->getDiagnosis()->setNewDiag(MAIN_KIN, 0x0C570101, info, __FILE__, __func__, __LINE__,
                                    "invalid brake limit %s", brakeLimit == 0 ? "DONT_BRAKE" : "UNKNOWN");
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  const KinCmdBrakeDataT record{static_cast<ipo::IVAJBrakeLimit>(brakeLimit)};
  // An abort also ends the command streaming, before its command is created. An interrupt leaves
  // the streaming state as it is.
  if (type == ABORT) {
    streamingOff(kin);
    const KinCmdAbortDatum datum(record);
    return createdTrace(createCommand(info, kin, static_cast<KinCmdType>(type), &datum, id, true), type, name, id, fn);
  }
  // Abort and interrupt share the record's content but not the datum type, so each needs its own
  // object and its own creation call.
  const KinCmdInterruptDatum datum(record);
  return createdTrace(createCommand(info, kin, static_cast<KinCmdType>(type), &datum, id, true), type, name, id, fn);
}

// Forwards to the extended form with the commanded limits as brake limit. Traces of this call
// carry the name kinAbortCmdEx, because __func__ is taken there.
MotionResult MotionCmdKin::kinAbortCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const {
  return kinAbortCmdEx(info, name, ipo::BRAKE_WITH_COMMANDED_LIMITS, id);
}

// Same forwarding as for the abort, so the traces name kinInterruptCmdEx.
MotionResult MotionCmdKin::kinInterruptCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const {
  return kinInterruptCmdEx(info, name, ipo::BRAKE_WITH_COMMANDED_LIMITS, id);
}

MotionResult MotionCmdKin::kinAbortCmdEx(const CmdSourceInfo& info, const char* name, ipo::IVAJBrakeLimit brakeLimit,
                                         std::uint64_t& id) const {
  return brakeKinCmd(info, name, ABORT, brakeLimit, id, __func__);
}

MotionResult MotionCmdKin::kinInterruptCmdEx(const CmdSourceInfo& info, const char* name,
                                             ipo::IVAJBrakeLimit brakeLimit,
                                             std::uint64_t& id) const {
  return brakeKinCmd(info, name, INTERRUPT, brakeLimit, id, __func__);
}

// Starts or ends the contour, that is, the command streaming of the kinematics. An end, or a start
// without commands to wait for, takes effect at once through the flag and gives id 0. A start with
// prepCmds above 0 creates a contour command that carries the number.
MotionResult MotionCmdKin::kinContourCmd(const CmdSourceInfo& info, const char* name, bool isStart,
                                         std::uint32_t prepCmds, std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  KIN_TRACE_MSG("new kin cmd contour for %s (isStart=%s; prepCmds=%u) received", name, isStart ? "true" : "false",
                prepCmds);
  IObjKin* kin = nullptr;
  const MotionResult init = doInit(info, name, KinCmdType::CONTOUR, kin);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = kin->toIObj();
  data::IKinData* data = kin->getData();
  if (data == nullptr) {
    return CMD_ERR_FAILED;
  }
  // For requests that are well formed but do not fit the present state, hence CMD_ERR_STATE and
  // not CMD_ERR_INVALID. The main and detail codes carry the reason; the text stays empty.
  auto refuseState = [&](std::uint32_t main, std::uint32_t detail) {
    obj->getDiagnosis()->setNewDiag(main, detail, info, __FILE__, __func__, __LINE__, "%s", "");
    obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_STATE;
  };
  // While path smoothing is active it owns the contour, and a direct contour call is refused.
  // kinPathSmoothCmd clears this flag before it calls this method itself; without that its own
  // call would end here.
  if (data->getPathSmoothFcnActive()) {
    return refuseState(0x090F2024, 0x0C570236);
  }
  // Covers both wrong directions with one comparison: a start while streaming is on and an end
  // while it is off. The detail code tells the two apart.
  if (isStart == data->getCmdStreaming()) {
    return refuseState(0x090F201A, isStart ? 0x0C570220 : 0x0C570221);
  }
  if (!isStart) {
    // The contour command waiting for prepared commands stops at this one.
    if (cmd::ICmdFrame* newest = obj->getNewestCmdInPrepBuffer()) {
      newest->setCmdFrameFlag(cmd::CmdFrameFlags::CONTOUR_END, true);
    }
  }
  // With isStart true and prepCmds 3 the code goes past this block and creates a command. With
  // prepCmds 0, or at an end, the flag is set here, the preparation is woken after it, and the
  // method is finished.
  if (!isStart || prepCmds == 0) {
    data->setCmdStreaming(isStart);
    id = 0;
    wakePreparation();
    KIN_TRACE_MSG("new kin cmd contour for %s (isStart=%s; prepCmds=0) received, cmdID=instantly done", name,
                  isStart ? "true" : "false");
    return CMD_OK;
  }
  data->setCmdStreaming(true);
  const KinCmdContourDatum datum(KinCmdContourDataT{prepCmds});
  const MotionResult r = createCommand(info, kin, KinCmdType::CONTOUR, &datum, id, true);
  if (r == CMD_OK) {
    KIN_TRACE_MSG("new kin cmd contour for %s (isStart=true; prepCmds=%u) created, cmdID=%lu", name, prepCmds,
                  static_cast<unsigned long>(id));
  }
  return r;
}

namespace {
constexpr std::uint32_t MAIN_KIN_CIRCLE = 0x090F201F;

// The meaning is used directly as an index, so the order of the names has to follow the numbering
// of the meanings, with UNDEF last. Larger numbers do not reach the array and give the fallback
// text.
const char* circleMeaningName(std::uint16_t meaning) {
  static const char* const NAMES[] = {"RADIUS", "CP_X", "CP_Y", "CP_Z", "IP_X", "IP_Y", "IP_Z", "REV", "UNDEF"};
  return meaning <= job::CIRCLE_UNDEF ? NAMES[meaning] : "Unknown meaning";
}

// The first pairs of the circle, at most four, as the traces show them.
std::string circleText(const CmdCircleDataPair* circle, std::uint64_t count) {
  std::string text;
  // The null test comes first, so a missing array gives an empty text even with a count above 0.
  // Pairs from the fifth on are left out of the trace but are still used by the command.
  for (std::uint64_t i = 0; circle != nullptr && i < count && i < 4; ++i) {
    // Very large values are cut to 63 characters here, which affects the trace alone.
    char value[64];
    std::snprintf(value, sizeof value, "%f", circle[i].value);
    text += std::string(circleMeaningName(circle[i].meaning)) + "=" + value + ", ";
  }
  return text;
}
}  // namespace

// Finds the unit in which a circle value is configured, by its meaning. A radius is a length and
// takes the position unit; the coordinates take the unit of their own axis direction. REV and
// unknown meanings end in the error text, so a caller must sort REV out beforehand, as
// kinCircleDataToSI does.
bool MotionCmdKin::getKinCircleDataUnits(std::uint16_t meaning, const cfg::IKinCfg& kinCfg, Unit& unit,
                                         std::string& errorText) const {
  if (meaning == job::CIRCLE_RADIUS) {
    const cfg::IObjUnitCfg* units = kinCfg.getUnitCfg();
    if (units == nullptr) {
      errorText = "the kinematics has no unit configuration";
      return false;
    }
    unit = units->getUnit(UnitValueType::POSITION);
    return true;
  }
  // The range test and the index below need the six coordinates numbered in a row, CP_X to CP_Z
  // and then IP_X to IP_Z. The distance to CP_X modulo 3 gives the axis direction: IP_Y lies 4
  // after CP_X, and 4 % 3 = 1 selects Y, just as CP_Y does with 1 % 3.
  if (meaning >= job::CIRCLE_CP_X && meaning <= job::CIRCLE_IP_Z) {
    const cfg::KinUnitCfg* units = kinCfg.getKinUnitCfg();
    if (units == nullptr) {
      errorText = "the kinematics has no unit configuration";
      return false;
    }
    // The Cartesian X, Y and Z of the kinematics, whatever its axes are.
    unit = units->getKinCfg()[(meaning - job::CIRCLE_CP_X) % 3];
    return true;
  }
  errorText = std::string("Invalid meaning '") + circleMeaningName(meaning) + "' in circle data meaning configured!";
  return false;
}

// Converts the pairs in place and stops at the first failure. Pairs before the failing one then
// already hold SI values, so the data must be neither used nor converted again after false.
bool MotionCmdKin::kinCircleDataToSI(const cfg::IKinCfg& kinCfg, cmd::CmdCircleData& circleData,
                                     std::string& errorText) const {
  // The pairs hold eight at most, whatever the count says.
  for (std::uint64_t i = 0; i < circleData.count && i < job::kCircleMaxPairs; ++i) {
    job::CircleDataPair& pair = circleData.pairs[i];
    // A REV value has no length unit. It keeps its number, and leaving it out here also avoids the
    // error that getKinCircleDataUnits gives for it.
    if (pair.meaning == job::CIRCLE_REV) {
      continue;
    }
    Unit unit = UNIT_NONE;
    if (!getKinCircleDataUnits(pair.meaning, kinCfg, unit, errorText)) {
      return false;
    }
    double si = 0.0;
    if (!UnitHelper::convertToSI(UNIT_OBJ_ANY, UnitValueType::POSITION, pair.value, unit, si)) {
      // unitToString can give null for a unit it has no name for, and building a std::string from
      // null is undefined, hence the fallback.
      const char* name = UnitHelper::unitToString(unit);
      errorText = std::string("Invalid unit '") + (name != nullptr ? name : "UNSUPPORTED") +
                  "' in kinematics position unit configuration (index " + std::to_string(i) + ")";
      return false;
    }
    pair.value = si;
  }
  return true;
}

// Adds the report to the conversion. A null dia suppresses just the message; the conversion and
// its result are the same. The error level is left to the caller, and circleCmd raises it.
bool MotionCmdKin::convertKinCircleDataToSI(cmd::CmdCircleData& circleData, const cfg::IKinCfg& kinCfg, dia::IDia* dia,
                                            std::uint32_t mainCode, const CmdSourceInfo& info) const {
  std::string text;
  const bool ok = kinCircleDataToSI(kinCfg, circleData, text);
  if (!ok && dia != nullptr) {
    dia->setNewDiag(mainCode, 0x0C570164, info, __FILE__, __func__, __LINE__, "%s", text.c_str());
    dia->sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  return ok;
}

bool MotionCmdKin::circleToSI(IObjKin* kin, cmd::CmdCircleData& circleData, const CmdSourceInfo& info) const {
  // A kinematics without a configuration has no units to convert from.
  const cfg::IKinCfg* kinCfg = kin->getKinCfg();
  return kinCfg != nullptr &&
         convertKinCircleDataToSI(circleData, *kinCfg, kin->toIObj()->getDiagnosis(), MAIN_KIN_CIRCLE, info);
}

// Shared path of the 3D and the 2D circle; plane says which of them called and thereby which types
// are accepted. Target pose, circle data and limits are checked, copied into one record, converted
// to SI there and passed to createCommand. The circle commands are created as buffered ones.
MotionResult MotionCmdKin::circleCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type,
                                     const CmdKinPosePair* pairs, std::uint64_t count,
                                     const CmdCircleDataPair* circle, std::uint64_t circleCount, std::int32_t cos,
                                     const DynamicLimitsT& lim, bool allowInvalidMeanings, std::uint64_t& id,
                                     bool plane, const char* fn) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  // With a count of 0 a null pointer is accepted here, since there is nothing to read from it.
  // Whether an empty target or circle is valid is left to the parameter checks below. The circle
  // data follow the same rule.
  if (count > 0 &&
      !BundleIFHelper::checkForNullptrParam(info, name, ObjectType::Kinematics, pairs, "targetKinPosePair", objects)) {
    return CMD_ERR_INVALID;
  }
  if (circleCount > 0 &&
      !BundleIFHelper::checkForNullptrParam(info, name, ObjectType::Kinematics, circle, "circleDataPair", objects)) {
    return CMD_ERR_INVALID;
  }
  // Built before the conversion, so both traces show the values in the caller's units.
  const std::string circleTrace = circleText(circle, circleCount);
  const std::string targetTrace = BundleIFHelper::getTraceStringFromPose(pairs, count);
  KIN_TRACE_MSG_AT(fn, "new kin cmd %s for %s (target=[%s], circle=[%s], vel=%f, acc=%f, dec=%f, jrkAcc=%f, "
                "jrkDec=%f) received",
                kinCmdTypeText(type), name, targetTrace.c_str(), circleTrace.c_str(), lim.vel, lim.acc, lim.dec,
                lim.jerkAcc, lim.jerkDec);
  IObjKin* kin = nullptr;
  const MotionResult init = doInit(info, name, static_cast<KinCmdType>(type), kin);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = kin->toIObj();
  // Any other type would be created with the circle's record: a reset or a
  // group command from a circle call.
  if (plane ? type != CIRCLE_2D_CW && type != CIRCLE_2D_CCW : type != CIRCLE_3D) {
    return refuseType(obj, info, type);
  }
  cmd::kin::KinCmdMoveCircleDataT record;
  record.lim = lim;
  // The circle data are checked only if the pose and the limits have passed, so one call reports
  // the first problem and not both.
  if (!BundleIFHelper::checkKinMoveParameterEx(obj, info, pairs, count, cos, &record.lim, false) ||
      !BundleIFHelper::checkKinCircleData(obj, info, circle, circleCount)) {
    return CMD_ERR_INVALID;
  }
  // The copy loops have no bound of their own. The counts must fit the arrays of the record by the
  // time they run, so the loops have to stay behind the parameter checks.
  for (std::uint64_t i = 0; i < circleCount; ++i) record.circleData.pairs[i] = circle[i];
  record.circleData.count = circleCount;
  for (std::uint64_t i = 0; i < count; ++i) record.targetPose.pairs[i] = pairs[i];
  record.targetPose.count = count;
  record.cos = static_cast<cmd::kin::CmdTargetCOS>(cos);
  record.allowInvalidMeanings = allowInvalidMeanings ? 1 : 0;
  // Converts the record's copies one after the other and stops at the first failure. The error
  // level is raised once here for the three of them, because the conversion helpers do not do it.
  if (!convertKinPoseToSI(obj, record.targetPose, objects, obj->getDiagnosis(), MAIN_KIN_CIRCLE, info) ||
      !circleToSI(kin, record.circleData, info) ||
      !limToSI(kin, record.lim, info)) {
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_INVALID;
  }
  const job::JobNamedType<cmd::kin::KinCmdMoveCircleDataT, cmd::kin::KinCmdMoveCircleData___t> datum(record);
  const MotionResult r = createCommand(info, kin, static_cast<KinCmdType>(type), &datum, id, true);
  if (r == CMD_OK) {
    // The remark on invalid meanings belongs to the 3D circle. The 2D operation has no such
    // parameter and passes false, so its trace leaves the remark out.
    const char* meanings = type != CIRCLE_3D      ? ""
                           : allowInvalidMeanings ? ", invalid meanings allowed"
                                                  : ", invalid meanings not allowed";
    KIN_TRACE_MSG_AT(fn, "new kin cmd %s for %s (target=[%s], circle=[%s], vel=%f, acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f%s) "
                  "created, cmdID=%lu",
                  kinCmdTypeText(type), name, targetTrace.c_str(), circleTrace.c_str(), lim.vel, lim.acc, lim.dec,
                  lim.jerkAcc, lim.jerkDec, meanings, static_cast<unsigned long>(id));
  }
  return r;
}

// Fixes the type to CIRCLE_3D, so the type test in circleCmd cannot refuse this operation.
MotionResult MotionCmdKin::kinMove3DCircleCmd(const CmdSourceInfo& info, const char* name,
                                              const CmdKinPosePair* pairs, std::uint32_t count,
                                              const CmdCircleDataPair* circle, std::uint32_t circleCount,
                                              CmdTargetCOS cos, const DynamicLimitsT& lim, bool allowInvalidMeanings,
                                              std::uint64_t& id) const {
  return circleCmd(info, name, CIRCLE_3D, pairs, count, circle, circleCount, static_cast<std::int32_t>(cos), lim,
                   allowInvalidMeanings, id, false, __func__);
}

// The direction, clockwise or counterclockwise, comes in as the type and is tested by circleCmd.
// There is no parameter for the coordinate system; the call passes 1.
MotionResult MotionCmdKin::kinMove2DCircleCmd(const CmdSourceInfo& info, const char* name, KinCmdType type,
                                              const CmdKinPosePair* pairs, std::uint32_t count,
                                              const CmdCircleDataPair* circle, std::uint32_t circleCount,
                                              const DynamicLimitsT& lim, std::uint64_t& id) const {
  return circleCmd(info, name, static_cast<std::uint32_t>(type), pairs, count, circle, circleCount, 1, lim, false, id,
                   true, __func__);
}

namespace {

constexpr std::uint32_t MAIN_PATH_SMOOTH = 0x090F2024;
// The option type printed "undef": no rounding option is held.
constexpr KinCmdOptType NO_ROUNDING_OPT = KinCmdOptType::UNDEF_END;

// Rounding types and the command option that realises each.
struct RoundingEntry {
  cmd::kin::RoundingType rounding;
  KinCmdOptType option;
};

// Besides appearing in messages, this name is the key with which the option handler is asked, so
// it has to be the name under which the option was inserted.
const char* optTypeName(KinCmdOptType type) { return kinCmdOptTypeName(static_cast<std::uint32_t>(type)); }

cmd::ICmdOptHandler* optHandlerOfKin(IObjKin* kin) {
  IObj* obj = kin->toIObj();
  return obj != nullptr ? obj->getCmdOptHandler() : nullptr;
}

// Only the success of the lookup counts; the data it delivers are not used. Without a handler no
// option can be held, which gives false.
bool optionHeld(cmd::ICmdOptHandler* handler, KinCmdOptType type) {
  const IContainer* data = nullptr;
  return handler != nullptr && !isMotionFailure(handler->getDataOfOption(optTypeName(type), data));
}

// Reports without raising the error level; refuseState and pathSmoothCallSubCommands do that after
// calling it. Both texts default to empty strings, so a format with one %s or two works, as printf
// ignores surplus arguments.
void pathSmoothDiag(IObj* obj, const CmdSourceInfo& info, std::uint32_t detail, const char* format,
                    const char* a = "", const char* b = "") {
  obj->getDiagnosis()->setNewDiag(MAIN_PATH_SMOOTH, detail, info, __FILE__, __func__, __LINE__, format, a, b);
  obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
}

}  // namespace

// Path smoothing switches on continuous motion, a rounding option and the contour itself. A first
// start is therefore allowed only when none of the three is in use, and text receives the name of
// the one that blocks it.
bool MotionCmdKin::checkKinPathSmoothFirstStartCondition(IObjKin* kin, KinCmdOptType activeOpt,
                                                         std::string& text) const {
  if (kin->getData() != nullptr && kin->getData()->getCmdStreaming()) {
    text = "Contour";
    return false;
  }
  if (activeOpt == NO_ROUNDING_OPT) {
    cmd::ICmdOptHandler* handler = optHandlerOfKin(kin);
    const IContainer* data = nullptr;
    // Continuous motion counts as free only when the handler answers explicitly that it is not
    // active. Another answer, success or a different error, blocks the start.
    if (handler == nullptr ||
        handler->getDataOfOption(optTypeName(KinCmdOptType::CONT_MOTION), data) == cmd::CMD_ERR_OPTION_NOT_ACTIVE) {
      return true;
    }
    text = optTypeName(KinCmdOptType::CONT_MOTION);
    return false;
  }
  text = optTypeName(activeOpt);
  return false;
}

// Decides whether a start may be repeated while path smoothing is active. The number of prepared
// commands and the rounding option both have to match the running ones, which leaves eps as the
// value a repeated start can change.
bool MotionCmdKin::checkKinPathSmoothReCommandingCondition(IObjKin* kin, std::uint32_t prepCmds,
                                                           KinCmdOptType requestedOpt, KinCmdOptType activeOpt,
                                                           std::uint32_t& detail, std::string& text) const {
  const unsigned current = kin->getData() != nullptr ? kin->getData()->getPathSmoothFcnPrepCmds() : 0;
  // The number is compared first, so its mismatch is the one reported when both differ. With 3
  // running and 5 requested the text is "Command value:5, current value: 3".
  if (prepCmds == current) {
    if (requestedOpt == activeOpt) {
      return true;
    }
    detail = 0x0C570234;
    text = std::string("Command value:") + optTypeName(requestedOpt) + ", current value: " + optTypeName(activeOpt);
    return false;
  }
  detail = 0x0C570235;
  text = "Command value:" + std::to_string(prepCmds) + ", current value: " + std::to_string(current);
  return false;
}

// Switches the parts of path smoothing on or off through the ordinary operations of this class,
// which do their own checks and reports. With alreadyActive true, continuous motion and the
// contour are left as they are and only the rounding option is commanded again, with the new eps.
MotionResult MotionCmdKin::pathSmoothCallSubCommands(IObjKin* kin, const CmdSourceInfo& info, const char* name,
                                                     bool isStart, double eps, std::uint32_t prepCmds,
                                                     KinCmdOptType optType, std::uint64_t& cmdId,
                                                     bool alreadyActive) const {
  const CmdOptPermType perm = isStart ? CmdOptPermType::PermOn : CmdOptPermType::PermOff;
  const char* action = isStart ? "enable" : "disable";
  struct SubResult {
    const char* name;
    MotionResult result;
  };
  // Three slots are enough: one each for continuous motion, the rounding option and the contour.
  SubResult results[3];
  std::size_t count = 0;
  if (!alreadyActive) {
    results[count++] = {"ContMotion", kinContMotion(info, perm, name)};
  }
  if (optType != KinCmdOptType::POLY_TRANS) {
    KIN_TRACE_ERR("PathSmooth %s: unknown command option for rounding %s", action, optTypeName(optType));
    return CMD_ERR_INVALID;
  }
  // The rounding is given by eps alone, as the last argument says; the two other values are passed
  // as 0.0.
  results[count++] = {"PolyTrans", kinPolyTrans(info, perm, name, 0.0, 0.0, eps, cmd::POLY_TRANS_BY_EPS)};
  if (!alreadyActive) {
    results[count++] = {"KinContour", kinContourCmd(info, name, isStart, prepCmds, cmdId)};
  }
  // The results are looked at after the calls have run, so a failed call does not keep the later
  // ones from being made. The first failure in call order is reported and returned, and a further
  // one is not mentioned here.
  for (std::size_t i = 0; i < count; ++i) {
    if (isMotionFailure(results[i].result)) {
      KIN_TRACE_ERR("PathSmooth %s: call sub-cmd(opt) %s (internally) for %s failed", action, results[i].name, name);
      IObj* obj = kin->toIObj();
      pathSmoothDiag(obj, info, 0x0C570233, "PathSmooth %s call sub-command(option) %s failed", action,
                     results[i].name);
      obj->setErrLevel(ErrLevel::LIGHT, false);
      return results[i].result;
    }
  }
  return CMD_OK;
}

// Starts, repeats or stops path smoothing. The active flag and the number of prepared commands in
// the kinematics data record the state, while the active rounding option is read back from the
// option handler. A stop needs the flag set, a first start needs the parts unused, and a repeated
// start needs the same settings.
MotionResult MotionCmdKin::kinPathSmoothCmd(const CmdSourceInfo& info, const char* name, bool isStart, double eps,
                                            std::uint32_t prepCmds, cmd::kin::RoundingType roundingType,
                                            std::uint64_t& cmdId) const {
  // Built for each call and searched by rounding type.
  const RoundingEntry roundingTable[] = {{cmd::kin::RoundingType::POLY_TRANS, KinCmdOptType::POLY_TRANS}};
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Kinematics, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  IObjKin* kin = nullptr;
  const MotionResult init = doInit(info, name, KinCmdType::PATH_SMOOTH, kin);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = kin->toIObj();
  data::IKinData* data = kin->getData();
  if (data == nullptr) {
    return CMD_ERR_FAILED;
  }
  // The lookup comes before the trace because the trace prints the option's name. A rounding type
  // missing from the table is refused for a stop as well as for a start.
  const RoundingEntry* requested = nullptr;
  for (const RoundingEntry& e : roundingTable) {
    if (e.rounding == roundingType) {
      requested = &e;
      break;
    }
  }
  if (requested == nullptr) {
    pathSmoothDiag(obj, info, 0x0C570230, "%s");
    return CMD_ERR_INVALID;
  }
  const KinCmdOptType requestedOpt = requested->option;
  KIN_TRACE_MSG("new kin cmd PathSmooth for %s (isStart=%s; eps=%f; prepCmds=%u; roundingType=%s) received", name,
                isStart ? "true" : "false", eps, prepCmds, optTypeName(requestedOpt));
  // Goes through the same table as the request, so a rounding type added there is recognised as
  // active too. NO_ROUNDING_OPT is the answer when the handler holds none of them.
  auto findActiveOpt = [&] {
    cmd::ICmdOptHandler* handler = optHandlerOfKin(kin);
    for (const RoundingEntry& e : roundingTable) {
      if (optionHeld(handler, e.option)) {
        return e.option;
      }
    }
    return NO_ROUNDING_OPT;
  };
  // The format takes one text, which may be empty. Each of these refusals raises the object to
  // LIGHT and returns CMD_ERR_STATE.
  auto refuseState = [&](std::uint32_t detail, const char* format, const char* text) {
    pathSmoothDiag(obj, info, detail, format, text);
    obj->setErrLevel(ErrLevel::LIGHT, false);
    return CMD_ERR_STATE;
  };
  if (!isStart) {
    if (!data->getPathSmoothFcnActive()) {
      return refuseState(0x0C570231, "%s", "");
    }
    // A stop works on the option that is really held, and not on the one requested; roundingType
    // has then served the table lookup and the trace alone.
    const KinCmdOptType activeOpt = findActiveOpt();
    // Has to happen before the sub-commands, because kinContourCmd refuses a call while the flag
    // is set.
    data->setPathSmoothFcnActive(false);
    data->setPathSmoothFcnPrepCmds(0);
    return pathSmoothCallSubCommands(kin, info, name, false, eps, prepCmds, activeOpt, cmdId, false);
  }
  const KinCmdOptType activeOpt = findActiveOpt();
  // Read before the flag is cleared further down, since it also decides which sub-commands a
  // repeated start leaves out.
  const bool wasActive = data->getPathSmoothFcnActive();
  std::string text;
  // The two kinds of start have opposite conditions: a repeated one requires the rounding option
  // to be held already, a first one refuses exactly that.
  if (wasActive) {
    std::uint32_t detail = 0;
    if (!checkKinPathSmoothReCommandingCondition(kin, prepCmds, requestedOpt, activeOpt, detail, text)) {
      return refuseState(detail, "%s", text.c_str());
    }
  } else if (!checkKinPathSmoothFirstStartCondition(kin, activeOpt, text)) {
    return refuseState(0x0C570232, "PathSmooth start not allowed when %s active", text.c_str());
  }
  // The options and the contour refuse while the flag is set.
  data->setPathSmoothFcnActive(false);
  // A first start with prepCmds 3 commands continuous motion, the rounding option and a contour
  // start that waits for 3 commands. The same call made again with another eps has wasActive true
  // and commands the rounding option alone.
  const MotionResult r =
      pathSmoothCallSubCommands(kin, info, name, true, eps, prepCmds, requestedOpt, cmdId, wasActive);
  data->setPathSmoothFcnActive(true);
  data->setPathSmoothFcnPrepCmds(prepCmds);
  return r;
}

}  // namespace motion::core::bundle_if
