// The axis commands: name and value checks, conversion from the axis'
// user units into SI, the command's record and the shared creation path.

#include <algorithm>
#include <cstring>

#include "motion/core/bundle_if/axs_cmd_records.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_power.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/system/bundle_if_helper.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/unit_helper.h"

namespace motion::core::bundle_if {

namespace {

// Turns one axis request into one command for the axis. Each public method reaches the same
// sequence directly or through a helper: check the object name, let doInit find the axis and judge
// the system state, check the numbers, convert them to SI, pack them into a record and hand that
// to createCommand. A request without numbers skips the middle steps. The first failing step ends
// the call with its result, so later steps can rely on a usable axis and checked values. No state
// is kept here between calls; the new command's number comes back through id.
constexpr std::uint32_t MAIN_AXS = 0x090F2002;
// Main diagnosis code for the plain number checks and for converting the limits; converting a
// target value reports under MAIN_AXS instead.
constexpr std::uint32_t MAIN_LIM = 0x090F2006;
// Used for the jog increment alone, in its check, its conversion and the refusal of an increment
// on a continuous jog.
constexpr std::uint32_t MAIN_JOG = 0x090F2007;

// The numbers are cast to and from AxsCmdType and also index the text table in axsCmdTypeText, so
// they must stay equal to both. For example 10 is ABORT here and "Abort" there. 18 is left out
// because no method here issues it; the table has "Homing" at that place.
enum : std::uint32_t {
  POS_ABS = 1,
  POS_ADD = 2,
  POS_REL = 3,
  POWER = 4,
  RESET = 5,
  ADD_TO_KIN = 6,
  REMOVE_FROM_KIN = 7,
  ADD_TO_GANTRY = 8,
  REMOVE_FROM_GANTRY = 9,
  ABORT = 10,
  JOG_ABS = 11,
  JOG_REL = 12,
  INTERRUPT = 13,
  CONTINUE = 14,
  VELOCITY = 15,
  PROBE = 16,
  PROBE_ABORT = 17,
  STOP = 19,
  TORQUE = 20,
};

// Wording for the trace lines only; the flag itself decides the path in createCommand.
const char* bufText(bool buffered) { return buffered ? "buffered" : "non-buffered"; }

// The axis' units and the kind its values are converted as.
UnitCtx unitsOf(IObjAxs* axis, bool torque) {
  // An axis without a unit configuration falls back to the linear default units, so the
  // conversions have a filled table to work with.
  UnitCtx u;
  cfg::IAxsCfg* c = axis->getAxsCfg();
  if (c != nullptr && c->getUnitCfg() != nullptr) {
    u.units = c->getUnitCfg()->getCfg();
  } else {
    UnitHelper::initObjUnitConfig(UNIT_OBJ_LINEAR, u.units);
  }
  // Torque requests convert as UNIT_OBJ_ANY whatever the axis type is. Otherwise a configured
  // rotational axis gives UNIT_OBJ_ROTATIONAL, and everything else, including an axis without
  // configuration, counts as linear.
  u.objType = torque ? UNIT_OBJ_ANY
                     : (c != nullptr && c->getAxisType() == cfg::AXS_TYPE_ROTATIONAL ? UNIT_OBJ_ROTATIONAL
                                                                                     : UNIT_OBJ_LINEAR);
  return u;
}

// Refusal after a check that set the diagnosis: the caller's source, sent, LIGHT.
MotionResult refuseChecked(IObj* obj, const CmdSourceInfo& info) {
  // The value checks are not given the caller's source, so it has to be added before the diagnosis
  // is sent, or the report would go out without naming who asked.
  obj->getDiagnosis()->setCmdSourceInfo(info.type, info.name, info.number);
  obj->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
  obj->setErrLevel(ErrLevel::LIGHT, false);
  return CMD_ERR_INVALID;
}

// Sets the LIGHT level and refuses without touching the diagnosis. It serves the places where this
// function has nothing of its own to send: a refusal that was only traced, one already sent, or a
// failed unit conversion, which was itself given the diagnosis and the source.
MotionResult refuseQuiet(IObj* obj) {
  obj->setErrLevel(ErrLevel::LIGHT, false);
  return CMD_ERR_INVALID;
}

// Fills a fixed 16-byte name. The buffer is cleared first and at most 15 characters are copied, so
// the result ends in a zero byte: a 20-character name keeps its first 15, and a null name gives an
// empty one. The array reference makes a record field of another size fail to compile.
void copyName(char (&out)[16], const char* in) {
  std::memset(out, 0, sizeof(out));
  if (in != nullptr) {
    std::memcpy(out, in, strnlen(in, sizeof(out) - 1));
  }
}

}  // namespace

// The short form without a direction; it fixes SHORTEST_WAY and leaves all checks to axsPosCmdEx.
MotionResult MotionCmdAxs::axsPosCmd(const CmdSourceInfo& info, const char* name, AxsCmdType type, double target,
                                     const DynamicLimitsT& lim, bool buffered, std::uint64_t& id) const {
  return axsPosCmdEx(info, name, type, target, lim, CmdPosAbsDir::SHORTEST_WAY, buffered, id);
}

// Serves the absolute, additive and relative moves, which differ only in the type number. id is
// written by createCommand on success, so after a refusal the caller's variable still holds its
// old value.
MotionResult MotionCmdAxs::axsPosCmdEx(const CmdSourceInfo& info, const char* name, AxsCmdType cmdType,
                                       double target, const DynamicLimitsT& lim, CmdPosAbsDir direction,
                                       bool buffered, std::uint64_t& id) const {
  // Any number reaches the checks below: the types hold the caller's whole value.
  const auto type = static_cast<std::uint32_t>(cmdType);
  // Kept as an unsigned number so that one comparison with 3 also catches negative values: -1
  // becomes 4294967295.
  const auto dir = static_cast<std::uint32_t>(direction);
  // Without a system the name check still runs, with a null object manager.
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Axis, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  MOV_TRACE_MSG("new axis cmd %s for %s (target=%f, vel=%f, acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f, %s) received",
                axsCmdTypeText(type), name, target, lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec,
                bufText(buffered));
  IObjAxs* axis = nullptr;
  // The state check happens in here, so a request outside the allowed system state is refused
  // before its numbers are looked at. axis may be set even when the call fails; use it only after
  // a success.
  const MotionResult init = doInit(info, name, static_cast<AxsCmdType>(type), axis);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = axis->toIObj();
  dia::IDia* d = obj->getDiagnosis();
  // A copy takes the checks and the conversion, so lim keeps the caller's own figures and the
  // closing trace prints the same values as the first one.
  DynamicLimitsT checked = lim;
  // The target is checked first and the limits are skipped if it fails, so one request yields one
  // cause, not a mix of two.
  if (isMotionFailure(BundleIFHelper::checkDouble(d, MAIN_LIM, 0x0C560105, target)) ||
      isMotionFailure(BundleIFHelper::checkDynamicLimitsAxs(checked, d))) {
    return refuseChecked(obj, info);
  }
  // The direction is judged for POS_ABS alone. A relative move with direction 7 passes this test,
  // and the number goes into the record as it came.
  if (type == POS_ABS && dir > 3) {
    MOV_TRACE_ERR("Invalid command direction (%u)", dir);
    return refuseQuiet(obj);
  }
  // Must stay ahead of createCommand, since the factory would otherwise be asked for whatever
  // command the number names: type 4 is the power command and must not receive a position record.
  if (type != POS_ABS && type != POS_ADD && type != POS_REL) {
    MOV_TRACE_ERR("Invalid command type: %s", axsCmdTypeText(type));
    return refuseQuiet(obj);
  }
  cmd::axs::AxsCmdPosDataT record;
  record.target = target;
  record.limits = checked;
  record.direction = static_cast<cmd::axs::CmdPosAbsDir>(dir);
  const UnitCtx u = unitsOf(axis, false);
  // Limits first, then the target, both in place in the record. From here on the record holds SI
  // values; do not convert it a second time or trace it as user units.
  if (!convertLimToSI(u, record.limits, d, MAIN_LIM, info) ||
      !convertSingleToSI(u, UnitValueType::POSITION, record.target, d, MAIN_AXS, info)) {
    return refuseQuiet(obj);
  }
  // The datum lives on this stack frame and is passed by address, so it has to stay in scope until
  // createCommand has returned.
  const cmd::axs::AxsCmdPosDatum datum(record);
  const MotionResult r = createCommand(info, axis, static_cast<AxsCmdType>(type), &datum, buffered, id);
  if (r == CMD_OK) {
    MOV_TRACE_MSG(
        "new axis cmd %s for %s (target=%f, vel=%f, acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f, %s) created, cmdID=%lu",
        axsCmdTypeText(type), name, target, lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec, bufText(buffered),
        static_cast<unsigned long>(id));
  }
  return r;
}

// Follows the position path, but with a velocity as target and a mode flag that travels in the
// record. The flag picks no other branch here; besides the record it only changes the trace text.
MotionResult MotionCmdAxs::axsVelCmd(const CmdSourceInfo& info, const char* name, double targetVel,
                                     const DynamicLimitsT& lim, bool driveVelMode, bool buffered,
                                     std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Axis, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  const char* mode = driveVelMode ? "velMode" : "posMode";
  MOV_TRACE_MSG(
      "new axis cmd velocity for %s (targetVel=%f, velLim=%f, accLim=%f, decLim=%f, jrkAccLim=%f, jrkDecLim=%f, %s, "
      "%s) received",
      name, targetVel, lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec, mode, bufText(buffered));
  IObjAxs* axis = nullptr;
  const MotionResult init = doInit(info, name, AxsCmdType::AXS_CMD_VELOCITY, axis);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = axis->toIObj();
  dia::IDia* d = obj->getDiagnosis();
  AxsCmdVelDataT record;
  // The limits enter the record before they are checked, because the check and later the
  // conversion work on the record's own copy.
  record.limits = lim;
  if (isMotionFailure(BundleIFHelper::checkDouble(d, MAIN_LIM, 0x0C560100, targetVel)) ||
      isMotionFailure(BundleIFHelper::checkDynamicLimitsAxs(record.limits, d))) {
    return refuseChecked(obj, info);
  }
  record.targetVel = targetVel;
  record.velocityMode = driveVelMode;
  const UnitCtx u = unitsOf(axis, false);
  // The target goes through the VELOCITY unit, not POSITION; the two entries of the unit table are
  // independent, so a mix-up would scale the speed wrongly without any error.
  if (!convertLimToSI(u, record.limits, d, MAIN_LIM, info) ||
      !convertSingleToSI(u, UnitValueType::VELOCITY, record.targetVel, d, MAIN_AXS, info)) {
    return refuseQuiet(obj);
  }
  const AxsCmdVelDatum datum(record);
  const MotionResult r = createCommand(info, axis, AxsCmdType::AXS_CMD_VELOCITY, &datum, buffered, id);
  if (r == CMD_OK) {
    MOV_TRACE_MSG(
        "new axis cmd velocity for %s (targetVel=%f, velLim=%f, accLim=%f, decLim=%f, jrkAccLim=%f, jrkDecLim=%f, "
        "%s, %s) created, cmdID=%lu",
        name, targetVel, lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec, mode, bufText(buffered),
        static_cast<unsigned long>(id));
  }
  return r;
}

// Handles the continuous jog (JOG_ABS), which runs without an increment, and the stepwise one
// (JOG_REL). The command is created as non-buffered in both cases.
MotionResult MotionCmdAxs::axsJogCmd(const CmdSourceInfo& info, const char* name, AxsCmdType cmdType,
                                     CmdJogDir direction, double incr, const DynamicLimitsT& lim,
                                     std::uint64_t& id) const {
  const auto type = static_cast<std::uint32_t>(cmdType);
  const auto dir = static_cast<std::uint32_t>(direction);
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Axis, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  // The trace comes before the direction is checked, so an unknown number needs a text of its own.
  const char* dirText = dir == 0 ? "+" : (dir == 1 ? "-" : "?");
  MOV_TRACE_MSG("new axis cmd %s for %s (dir=%s, incr=%f, vel=%f, acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f) received",
                axsCmdTypeText(type), name, dirText, incr, lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec);
  IObjAxs* axis = nullptr;
  const MotionResult init = doInit(info, name, static_cast<AxsCmdType>(type), axis);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = axis->toIObj();
  dia::IDia* d = obj->getDiagnosis();
  // Fetched earlier than in the other methods because the refusal just below already needs the
  // axis' position unit for its message.
  const UnitCtx u = unitsOf(axis, false);
  // A continuous jog has no distance to travel, so an increment is refused rather than dropped:
  // JOG_ABS with 5.0 ends here, JOG_ABS with 0.0 or -0.0 goes on, and JOG_REL with 5.0 is not
  // concerned.
  if (type == JOG_ABS && incr != 0.0) {
    MOV_TRACE_ERR("Expected no jog increment for continuous jog, buf got %0.5f", incr);
    const char* unit = UnitHelper::unitToString(u.units[static_cast<std::size_t>(UnitValueType::POSITION)]);
    d->setNewDiag(MAIN_JOG, 0x0C550141, info, __FILE__, __func__, __LINE__, "jogIncr:%0.5f %s", incr,
                  unit != nullptr ? unit : "");
    // Sent here with the source already in setNewDiag, which is why the quiet refusal follows;
    // refuseChecked would send it again.
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
    return refuseQuiet(obj);
  }
  if (type != JOG_ABS && type != JOG_REL) {
    MOV_TRACE_ERR("Invalid command type: %s", axsCmdTypeText(type));
    return refuseQuiet(obj);
  }
  // 0 and 1 are the two directions. The check has to precede the sign mapping below, which would
  // turn any other number into a positive jog.
  if (dir > 1) {
    MOV_TRACE_ERR("Invalid jog direction (%u)", dir);
    return refuseQuiet(obj);
  }
  AxsCmdJogDataT record;
  record.increment = incr;
  record.limits = lim;
  if (isMotionFailure(BundleIFHelper::checkPositiveDouble(record.increment, d, MAIN_JOG, 0x0C550140)) ||
      isMotionFailure(BundleIFHelper::checkDynamicLimitsAxs(record.limits, d))) {
    return refuseChecked(obj, info);
  }
  // The sign of the motion has its own field beside the increment: direction 1 with an increment
  // of 5 is stored as -1.0 and 5, and only the 5 takes part in the unit conversion.
  record.direction = dir == 1 ? -1.0 : 1.0;
  if (!convertLimToSI(u, record.limits, d, MAIN_LIM, info) ||
      !convertSingleToSI(u, UnitValueType::POSITION, record.increment, d, MAIN_JOG, info)) {
    return refuseQuiet(obj);
  }
  const AxsCmdJogDatum datum(record);
  const MotionResult r = createCommand(info, axis, static_cast<AxsCmdType>(type), &datum, false, id);
  if (r == CMD_OK) {
    MOV_TRACE_MSG(
        "new axis cmd %s for %s (dir=%s, incr=%f, vel=%f, acc=%f, dec=%f, jrkAcc=%f, jrkDec=%f) created, cmdID=%lu",
        axsCmdTypeText(type), name, dirText, incr, lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec,
        static_cast<unsigned long>(id));
  }
  return r;
}

// Works like the velocity command with two values of its own, torque and ramp, and is created as
// non-buffered.
MotionResult MotionCmdAxs::axsTorqueCmd(const CmdSourceInfo& info, const char* name, double targetTrq,
                                        double trqRamp, const DynamicLimitsT& lim, std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Axis, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  MOV_TRACE_MSG(
      "new axis cmd torque for %s (targetTrq=%f, trqRamp=%f, velLim=%f, accLim=%f, decLim=%f, jrkAccLim=%f, "
      "jrkDecLim=%f) received",
      name, targetTrq, trqRamp, lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec);
  IObjAxs* axis = nullptr;
  const MotionResult init = doInit(info, name, AxsCmdType::AXS_CMD_TORQUE, axis);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = axis->toIObj();
  dia::IDia* d = obj->getDiagnosis();
  AxsCmdTorqueDataT record;
  record.limits = lim;
  // Each number has its own detail code, so the diagnosis tells a bad torque from a bad ramp; the
  // first failure stops the chain.
  if (isMotionFailure(BundleIFHelper::checkDouble(d, MAIN_LIM, 0x0C56010C, targetTrq)) ||
      isMotionFailure(BundleIFHelper::checkDouble(d, MAIN_LIM, 0x0C56010D, trqRamp)) ||
      isMotionFailure(BundleIFHelper::checkDynamicLimitsAxs(record.limits, d))) {
    return refuseChecked(obj, info);
  }
  record.targetTorque = targetTrq;
  record.torqueRamp = trqRamp;
  // The true selects the torque kind of conversion, and the limits below are converted under that
  // kind as well.
  const UnitCtx u = unitsOf(axis, true);
  // The ramp has its own unit entry, TORQUE_RAMP, separate from TORQUE. If any of the three
  // conversions fails, the partly converted record is dropped with the refusal.
  if (!convertLimToSI(u, record.limits, d, MAIN_LIM, info) ||
      !convertSingleToSI(u, UnitValueType::TORQUE, record.targetTorque, d, MAIN_AXS, info) ||
      !convertSingleToSI(u, UnitValueType::TORQUE_RAMP, record.torqueRamp, d, MAIN_AXS, info)) {
    return refuseQuiet(obj);
  }
  const AxsCmdTorqueDatum datum(record);
  const MotionResult r = createCommand(info, axis, AxsCmdType::AXS_CMD_TORQUE, &datum, false, id);
  if (r == CMD_OK) {
    MOV_TRACE_MSG(
        "new axis cmd torque for %s (targetTrq=%f, trqRamp=%f, velLim=%f, accLim=%f, decLim=%f, jrkAccLim=%f, "
        "jrkDecLim=%f) created, cmdID=%lu",
        name, targetTrq, trqRamp, lim.vel, lim.acc, lim.dec, lim.jerkAcc, lim.jerkDec, static_cast<unsigned long>(id));
  }
  return r;
}

// Shared body of stop and abort, which take the same braking limits. STOP selects the stop record;
// any other type runs as an abort, so callers must pass only STOP or ABORT.
MotionResult MotionCmdAxs::brakeCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type, bool doStop,
                                    const DynamicBreakLimitsT& lim, std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Axis, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  if (type == STOP) {
    MOV_TRACE_MSG("new axis cmd Stop for %s (doStop=%s, dec=%f, jrkDec=%f) received", name,
                  doStop ? "true" : "false", lim.dec, lim.jerkDec);
  } else {
    MOV_TRACE_MSG("new axis cmd Abort for %s (dec=%f, jrkDec=%f) received", name, lim.dec, lim.jerkDec);
  }
  IObjAxs* axis = nullptr;
  const MotionResult init = doInit(info, name, static_cast<AxsCmdType>(type), axis);
  if (isMotionFailure(init)) {
    return init;
  }
  IObj* obj = axis->toIObj();
  dia::IDia* d = obj->getDiagnosis();
  // A working copy, so that the created trace further down still shows the deceleration and jerk
  // the caller sent.
  DynamicBreakLimitsT checked = lim;
  if (isMotionFailure(BundleIFHelper::checkDynamicBreakLimitsAxs(checked, d))) {
    return refuseChecked(obj, info);
  }
  const UnitCtx u = unitsOf(axis, false);
  if (!convertBrakeLimToSI(u, checked, d, MAIN_LIM, info)) {
    return refuseQuiet(obj);
  }
  MotionResult r = CMD_OK;
  // The two commands need different datum types, hence a createCommand call in each branch, while
  // its datum is still in scope. The stop record carries doStop as well; the abort datum carries
  // the limits alone.
  if (type == STOP) {
    cmd::axs::AxsCmdStopDataT record;
    record.stop = doStop;
    record.limits = checked;
    const cmd::axs::AxsCmdStopDatum datum(record);
    r = createCommand(info, axis, static_cast<AxsCmdType>(type), &datum, false, id);
    if (r == CMD_OK) {
      MOV_TRACE_MSG("new axis cmd Stop for %s (doStop=%s, dec=%f, jrkDec=%f) created, cmdID=%lu", name,
                    doStop ? "true" : "false", lim.dec, lim.jerkDec, static_cast<unsigned long>(id));
    }
  } else {
    const cmd::axs::AxsCmdAbortDatum datum(checked);
    r = createCommand(info, axis, static_cast<AxsCmdType>(type), &datum, false, id);
    if (r == CMD_OK) {
      MOV_TRACE_MSG("new axis cmd Abort for %s (dec=%f, jrkDec=%f) created, cmdID=%lu", name, lim.dec, lim.jerkDec,
                    static_cast<unsigned long>(id));
    }
  }
  return r;
}

MotionResult MotionCmdAxs::axsAbortCmd(const CmdSourceInfo& info, const char* name, const DynamicBreakLimitsT& lim,
                                       std::uint64_t& id) const {
  // The true fills the doStop parameter, which the abort branch does not read.
  return brakeCmd(info, name, ABORT, true, lim, id);
}

MotionResult MotionCmdAxs::axsStopCmd(const CmdSourceInfo& info, const char* name, bool doStop,
                                      const DynamicBreakLimitsT& lim, std::uint64_t& id) const {
  return brakeCmd(info, name, STOP, doStop, lim, id);
}

// The switch direction is the only value, so no number check and no unit conversion is needed
// between doInit and createCommand.
MotionResult MotionCmdAxs::axsPowerCmd(const CmdSourceInfo& info, const char* name, bool switchOn,
                                       std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Axis, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  const char* text = switchOn ? "switchOn" : "switchOff";
  MOV_TRACE_MSG("new axis cmd Power for %s (%s) received", name, text);
  IObjAxs* axis = nullptr;
  const MotionResult init = doInit(info, name, AxsCmdType::AXS_CMD_POWER, axis);
  if (isMotionFailure(init)) {
    return init;
  }
  const cmd::axs::AxsCmdPowerDatum datum(cmd::axs::AxsCmdPowerDataT{switchOn});
  const MotionResult r = createCommand(info, axis, AxsCmdType::AXS_CMD_POWER, &datum, false, id);
  if (r == CMD_OK) {
    MOV_TRACE_MSG("new axis cmd Power for %s (%s) created, cmdID=%lu", name, text, static_cast<unsigned long>(id));
  }
  return r;
}

// Path for commands that carry no values. The null datum makes createCommand skip setCmdValues, so
// a type that needs a record must not be sent through here.
MotionResult MotionCmdAxs::plainCmd(const CmdSourceInfo& info, const char* name, std::uint32_t type, bool buffered,
                                    std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Axis, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  MOV_TRACE_MSG("new axis cmd %s for %s received", axsCmdTypeText(type), name);
  IObjAxs* axis = nullptr;
  const MotionResult init = doInit(info, name, static_cast<AxsCmdType>(type), axis);
  if (isMotionFailure(init)) {
    return init;
  }
  const MotionResult r = createCommand(info, axis, static_cast<AxsCmdType>(type), nullptr, buffered, id);
  if (r == CMD_OK) {
    MOV_TRACE_MSG("new axis cmd %s for %s created, cmdID=%lu", axsCmdTypeText(type), name,
                  static_cast<unsigned long>(id));
  }
  return r;
}

// Reset is the one axis command doInit also admits while the system is in the error state; the
// others here need the running state.
MotionResult MotionCmdAxs::axsResetCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const {
  return plainCmd(info, name, RESET, false, id);
}

MotionResult MotionCmdAxs::axsRemoveFromKinCmd(const CmdSourceInfo& info, const char* name,
                                               std::uint64_t& id) const {
  return plainCmd(info, name, REMOVE_FROM_KIN, false, id);
}

MotionResult MotionCmdAxs::axsRemoveFromGantryCmd(const CmdSourceInfo& info, const char* name,
                                                  std::uint64_t& id) const {
  return plainCmd(info, name, REMOVE_FROM_GANTRY, false, id);
}

// Interrupt and continue are passed as buffered, unlike the reset and remove commands that share
// plainCmd, so a successful call also wakes the preparation.
MotionResult MotionCmdAxs::axsInterruptCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const {
  return plainCmd(info, name, INTERRUPT, true, id);
}

MotionResult MotionCmdAxs::axsContinueCmd(const CmdSourceInfo& info, const char* name, std::uint64_t& id) const {
  return plainCmd(info, name, CONTINUE, true, id);
}

// Shared body for joining a kinematics or a gantry. The axis receives the command; the other
// object is only looked up for its name and type, and enters the record as a name, not as a
// pointer.
MotionResult MotionCmdAxs::addToCmd(const CmdSourceInfo& info, const char* name, const char* other,
                                    ObjectType otherType, std::uint32_t type, bool buffered,
                                    std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  // Both names are checked before either result counts; the axis' first.
  const MotionResult axisCheck =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Axis, nullptr, nullptr);
  // Gets the axis' name as an extra argument, which the check of the axis itself leaves null.
  const MotionResult otherCheck =
      BundleIFHelper::checkForValidMotionObjectName(info, other, objects, otherType, nullptr, name);
  if (isMotionFailure(axisCheck)) {
    return axisCheck;
  }
  if (isMotionFailure(otherCheck)) {
    return otherCheck;
  }
  if (type == ADD_TO_KIN) {
    MOV_TRACE_MSG("new axis cmd AddToKin for %s (kin=%s, %s) received", name, other, bufText(buffered));
  } else {
    MOV_TRACE_MSG("new axis cmd AddToGantry for %s (master=%s, %s) received", name, other, bufText(buffered));
  }
  IObjAxs* axis = nullptr;
  const MotionResult init = doInit(info, name, static_cast<AxsCmdType>(type), axis);
  if (isMotionFailure(init)) {
    return init;
  }
  cmd::MotionObjNameT record;
  copyName(record.name, other);
  MotionResult r = CMD_OK;
  // Both branches carry the same name record; only the datum's type tells the command which kind
  // of group it is to join.
  if (type == ADD_TO_KIN) {
    const AxsCmdAddToKinDatum datum(record);
    r = createCommand(info, axis, static_cast<AxsCmdType>(type), &datum, buffered, id);
  } else {
    const AxsCmdAddToGantryDatum datum(record);
    r = createCommand(info, axis, static_cast<AxsCmdType>(type), &datum, buffered, id);
  }
  if (r == CMD_OK) {
    // The two formats take the same arguments in the same order, so a change to one has to be made
    // to the other.
    MOV_TRACE_MSG(type == ADD_TO_KIN ? "new axis cmd AddToKin for %s (kin=%s, %s) created, cmdID=%lu"
                                     : "new axis cmd AddToGantry for %s (master=%s, %s) created, cmdID=%lu",
                  name, other, bufText(buffered), static_cast<unsigned long>(id));
  }
  return r;
}

MotionResult MotionCmdAxs::axsAddToKinCmd(const CmdSourceInfo& info, const char* name, const char* kin,
                                          bool buffered, std::uint64_t& id) const {
  // The expected type of the second object is set here: a name that belongs to an axis does not
  // pass as a kinematics.
  return addToCmd(info, name, kin, ObjectType::Kinematics, ADD_TO_KIN, buffered, id);
}

MotionResult MotionCmdAxs::axsAddToGantryCmd(const CmdSourceInfo& info, const char* name, const char* master,
                                             bool buffered, std::uint64_t& id) const {
  return addToCmd(info, name, master, ObjectType::Axis, ADD_TO_GANTRY, buffered, id);
}

// Shared body of probe and probe abort. Both fill the same record and are created as buffered; the
// type number alone tells them apart.
MotionResult MotionCmdAxs::probeCmd(const CmdSourceInfo& info, const char* name, const char* source,
                                    std::uint32_t index, const cmd::ProbeDataT& data, std::uint32_t type,
                                    std::uint64_t& id) const {
  auto* objects = system() != nullptr ? system()->getObjectManager() : nullptr;
  const MotionResult check =
      BundleIFHelper::checkForValidMotionObjectName(info, name, objects, ObjectType::Axis, nullptr, nullptr);
  if (isMotionFailure(check)) {
    return check;
  }
  MOV_TRACE_MSG("new axis cmd %s for %s received", axsCmdTypeText(type), name);
  IObjAxs* axis = nullptr;
  const MotionResult init = doInit(info, name, static_cast<AxsCmdType>(type), axis);
  if (isMotionFailure(init)) {
    return init;
  }
  // Level monitoring is accepted for probe index 0 alone. Index 1 with monitoring is refused, and
  // so is a negative index, as -1 arrives here as 4294967295. The test covers PROBE only, so an
  // abort can name either probe.
  if (type == PROBE && index != 0 && data.levelMonitoring) {
    return refuseQuiet(axis->toIObj());
  }
  cmd::axs::AxsCmdProbeDataT record;
  copyName(record.triggerSrc, source);
  // Any index but 0 and 1 stays out of range for the command to refuse.
  record.probeIndex = static_cast<cmd::probe::ProbeIndex>(static_cast<std::int32_t>(index));
  record.probeData = data;
  const cmd::axs::AxsCmdProbeDatum datum(record);
  const MotionResult r = createCommand(info, axis, static_cast<AxsCmdType>(type), &datum, true, id);
  if (r == CMD_OK) {
    MOV_TRACE_MSG("new axis cmd %s for %s created, cmdID=%lu", axsCmdTypeText(type), name,
                  static_cast<unsigned long>(id));
  }
  return r;
}

// The index is passed on as a plain number, so a value outside the enumeration reaches probeCmd
// unchanged.
MotionResult MotionCmdAxs::axsProbeCmd(const CmdSourceInfo& info, const char* name, const char* source,
                                       cmd::probe::ProbeIndex index, const cmd::ProbeDataT& data,
                                       std::uint64_t& id) const {
  return probeCmd(info, name, source, static_cast<std::uint32_t>(index), data, PROBE, id);
}

MotionResult MotionCmdAxs::axsProbeAbortCmd(const CmdSourceInfo& info, const char* name, const char* source,
                                            cmd::probe::ProbeIndex index, std::uint64_t& id) const {
  // All zero but the single-shot mode.
  cmd::ProbeDataT none;
  none.evaluateEdge = cmd::probe::disabled;
  return probeCmd(info, name, source, static_cast<std::uint32_t>(index), none, PROBE_ABORT, id);
}

}  // namespace motion::core::bundle_if
