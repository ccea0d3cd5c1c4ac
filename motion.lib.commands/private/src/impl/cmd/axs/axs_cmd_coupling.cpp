/*
 * Couples an axis to a gantry master or to a kinematics, and releases it again, with one command
 * class for each of the four jobs. isAllowed finds the partner by name, keeps it in an atomic
 * pointer and checks the preconditions; buffered add commands also look it up in prepare. execute
 * then runs preExecute, checks the same preconditions again because the partner may have moved or
 * changed state since, and finishes by reporting to the axis state machine before marking itself
 * done. The add commands do the coupling inside checkPreCondition, while the remove commands do
 * the release in execute. Refusals are reported through setDiag, internal errors through traces.
 */
#include "motion/core/cmd/axs/axs_cmd_coupling.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/axs/axs_cmd_slave.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd_type.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/state/obj_stm_axs.h"
#include "motion/core/state/obj_stm_kin.h"
#include "motion/core/unit_helper.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::cmd::axs {

namespace {

// Limit below which an object counts as standing. It is compared with the raw getIpoVel values,
// before the unit conversion done for messages, and a velocity of exactly 1e-6 already counts as
// moving.
constexpr double kSlow = 1e-6;
// State numbers as axisStateOf returns them, so they must stay equal to the values of the axis
// state machine.
constexpr std::int32_t kStandstill = 2;
constexpr std::int32_t kCoordinated = 6;
constexpr std::int32_t kDisabled = 0;
// Command type numbers of a kinematics that may still be active while an axis is added. Neither
// may be 0, which checkPreCondition uses for "no kinematics command".
constexpr std::uint32_t kKinReset = 6;
constexpr std::uint32_t kKinDummy = 1;

// The numbers must follow the kinematics state machine. The -1 that kinStateOf gives without a
// state machine ends in the default and prints as empty text.
const char* kinStateName(std::int32_t s) {
  switch (s) {
    case 0: return "DISABLED";
    case 1: return "STANDBY";
    case 2: return "MOVING";
    case 3: return "STOPPING";
    case 4: return "ERRORSTOP";
    case 5: return "OUTDATED";
    default: return "";
  }
}

// The values start at -1, not 0. Anything outside -1 to 4 is named DEVICE_NOT_DEFINED_ERR, so the
// result can go straight into a %s.
const char* devErrTypeName(cfg::DeviceErrType t) {
  switch (static_cast<int>(t)) {
    case -1: return "NO_DEVICE_ERR_INFO";
    case 0: return "NO_ERR";
    case 1: return "DEVICE_LIGHT_ERR";
    case 2: return "DEVICE_FIELDBUS_ERR";
    case 3: return "DEVICE_CRITICAL_ERR";
    case 4: return "DEVICE_FATAL_ERR";
    default: return "DEVICE_NOT_DEFINED_ERR";
  }
}

const char* axisTypeName(std::uint32_t t) {
  switch (t) {
    case 0: return "LINEAR";
    case 1: return "ROTATIONAL";
    case 2: return "UNDEFINED";
    default: return "";
  }
}

// A name record from outside: at most 15 characters, NUL or not.
std::string nameOf(const MotionObjNameT& record) {
  // The copy gives later code a terminated string, so c_str() can be used for lookups and messages
  // even if the record itself has no NUL.
  return std::string(record.name, strnlen(record.name, sizeof record.name));
}

// A velocity in the object's user unit, with the unit's text.
double velInUserUnit(const cfg::IObjUnitCfg* units, double value, const char*& text) {
  // Without a unit configuration the unit is UNIT_NONE, and the conversion below is tried with
  // that.
  const Unit unit = units != nullptr ? units->getUnit(UnitValueType::VELOCITY) : UNIT_NONE;
  text = UnitHelper::unitToString(unit);
  // The text is printed with %s, which must not get a null pointer.
  if (text == nullptr) text = "";
  double converted = value;
  // NaN and infinity are not given to the converter. They, and values it fails to convert, come
  // back unchanged, so the message still shows the measured figure.
  if (std::isfinite(value) && UnitHelper::convertFromSI(UNIT_OBJ_ANY, UnitValueType::VELOCITY, value, unit, converted)) {
    return converted;
  }
  return value;
}

const cfg::IObjUnitCfg* unitsOf(IObjAxs* axis) {
  const cfg::IAxsCfg* c = axis != nullptr ? axis->getAxsCfg() : nullptr;
  return c != nullptr ? c->getUnitCfg() : nullptr;
}

// Gives empty text instead of null for a missing manager, object or name, so callers can print the
// result without a check.
const char* objName(obj_manager::IObjectManager* objects, const IObj* obj) {
  const char* name = objects != nullptr && obj != nullptr ? objects->getObjectName(obj) : nullptr;
  return name != nullptr ? name : "";
}

IObj* objOf(IObjAxs* axis) { return axis != nullptr ? axis->toIObj() : nullptr; }

// A diagnosis with the frame's source, or without any source.
void setDiag(dia::IDia* d, const ICmdFrame* frame, bool withSource, std::uint32_t mainCode, std::uint32_t detailed,
             const char* format, ...) __attribute__((format(printf, 6, 7)));
// The message is formatted here first, and text beyond 255 characters is cut. It is then handed on
// as an argument of "%s", because a percent sign in an object name would otherwise be read as a
// format. Asking for the source has no effect when the command has no frame: the diagnosis then
// goes out without one.
void setDiag(dia::IDia* d, const ICmdFrame* frame, bool withSource, std::uint32_t mainCode, std::uint32_t detailed,
             const char* format, ...) {
  if (d == nullptr) {
    return;
  }
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (withSource && frame != nullptr) {
    d->setNewDiag(mainCode, detailed, frame->getSourceInfo(), __FILE__, __func__, __LINE__, "%s", text);
  } else {
    d->setNewDiag(mainCode, detailed, __FILE__, __func__, __LINE__, "%s", text);
  }
}

// The command an object was running at one moment. Without a frame the state stays DONE, so
// "nothing active" reads as finished, but the frame must still be tested before it is used.
struct ActiveCmd {
  ICmdFrame* frame = nullptr;
  CmdState state = CmdState::DONE;
};

ActiveCmd activeOf(const IObj* obj) {
  ActiveCmd a;
  a.frame = obj != nullptr ? obj->getActiveCommand() : nullptr;
  if (a.frame != nullptr) {
    a.state = a.frame->getCmdState();
  }
  return a;
}

// Returns -1 without an axis or state machine. That equals none of the accepted states, so the
// gantry checks refuse such a master.
std::int32_t axisStateOf(IObjAxs* axis) {
  statemachine::axs::IStateAxs* stm = axis != nullptr ? axis->getStm() : nullptr;
  return stm != nullptr ? static_cast<std::int32_t>(stm->getState()) : -1;
}

// Returns -1 without a state machine, which the kinematics checks treat like any other state that
// is not accepted.
std::int32_t kinStateOf(IObjKin* kin) {
  statemachine::kin::IStateKin* stm = kin != nullptr ? kin->getStm() : nullptr;
  return stm != nullptr ? static_cast<std::int32_t>(stm->getState()) : -1;
}

// Tells whether the axis is itself the slave of a kinematics. The gantry checks use this to accept
// a master whose active command is not finished.
bool isKinematicsAxis(IObjAxs* axis) {
  IObj* obj = objOf(axis);
  IObjSlave* slave = obj != nullptr ? obj->getSlave() : nullptr;
  return slave != nullptr && slave->hasKinMaster();
}

// The name of the axis' current master, empty without one.
std::string currentMasterName(IObj* axis) {
  // The remove commands carry no parameters, so this is where they learn their partner's name. An
  // empty result makes the lookup return null, and the command is refused with ERR_PARAM_ERR_ID.
  IObjSlave* slave = axis != nullptr ? axis->getSlave() : nullptr;
  const char* name = slave != nullptr ? slave->getMasterName(0) : nullptr;
  return name != nullptr ? name : "";
}

IObjAxs* findAxis(obj_manager::IObjectManager* objects, const std::string& name) {
  // An empty name is not looked up at all. The object type is part of the search, so the caller
  // gets null and not an object of another kind.
  IObj* found = objects != nullptr && !name.empty() ? objects->findObject(name.c_str(), ObjectType::Axis) : nullptr;
  return found != nullptr ? found->toIObjAxs() : nullptr;
}

IObjKin* findKin(obj_manager::IObjectManager* objects, const std::string& name) {
  IObj* found =
      objects != nullptr && !name.empty() ? objects->findObject(name.c_str(), ObjectType::Kinematics) : nullptr;
  return found != nullptr ? found->toIObjKin() : nullptr;
}

// Builds its own trace record, so it needs nothing from the command but its name and buffered
// flag.
void traceWrongData(const char* cmdName, bool buffered) {
  CmdTrace trace;
  trace.init(cmdName, buffered);
  DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                      trace.createTraceMsg(ERR_WRONG_DATA_ID));
}

double ipoVelOf(IObjAxs* axis) {
  // Missing data reads as 0.0, which the velocity checks take as standing.
  const data::IAxsData* d = axis != nullptr ? axis->getData() : nullptr;
  return d != nullptr ? d->getIpoVel() : 0.0;
}

}  // namespace

// ---- add to gantry

AxsCmdAddToGantry::AxsCmdAddToGantry(bool buffered, obj_manager::IObjectManager* objMgr)
    : AxsCmd(AxsCmdType::AXS_CMD_ADD_TO_GANTRY, buffered), m_objMgr(objMgr) {}

AxsCmdAddToGantry::~AxsCmdAddToGantry() = default;

// Data of another type is refused before m_params is touched, so the earlier parameters stay in
// place. The source is kept for buffered commands only.
CmdResult AxsCmdAddToGantry::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj*, bool) {
  const auto* params = containerCast<AxsCmdAddToGantryDatum>(data);
  if (params == nullptr) {
    traceWrongData(getCmdName(), isBuffered());
    return ERR_WRONG_DATA_ID;
  }
  m_params.set(params->get());
  if (isBuffered()) {
    m_cmdSource = source;
  }
  return STS_OK;
}

// Valid for buffered commands only. It finds the master early, so that an unknown name fails here
// and the base prepare is not reached. isAllowed repeats the lookup, and its result replaces this
// one.
CmdResult AxsCmdAddToGantry::prepare(std::uint32_t level) {
  if (!isBuffered()) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_NOT_IMPLEMENTED);
    return ERR_NOT_IMPLEMENTED;
  }
  const std::string name = nameOf(m_params.get());
  IObjAxs* master = findAxis(m_objMgr, name);
  // Stored even when null, so that a master from an earlier run cannot be picked up by preExecute.
  // The release store pairs with the acquire loads: whoever sees the pointer also sees what was
  // written before it.
  m_masterObj.store(master, std::memory_order_release);
  if (master == nullptr) {
    setDiag(m_dia, getFrame(), true, 0x090F2009u, 0x0C550155u, "gantry name: %s", name.c_str());
    return ERR_PARAM_ERR_ID;
  }
  return Cmd::prepare(level);
}

CmdResult AxsCmdAddToGantry::isAllowed() {
  // Any result other than STS_OK stops here, not just failures, so the master is looked up only
  // for a command the base class fully accepts.
  const CmdResult base = AxsCmd::isAllowed();
  if (base != STS_OK) {
    return base;
  }
  const std::string name = nameOf(m_params.get());
  IObjAxs* master = findAxis(m_objMgr, name);
  m_masterObj.store(master, std::memory_order_release);
  if (master == nullptr) {
    setDiag(m_dia, getFrame(), false, 0x090F2009u, 0x0C550155u, "gantry name: %s", name.c_str());
    return ERR_PARAM_ERR_ID;
  }
  // With false the check does not switch the operating mode, and false is also passed on to
  // addToGantryMaster.
  return checkPreCondition(false);
}

CmdResult AxsCmdAddToGantry::preExecute() {
  const CmdResult base = AxsCmd::preExecute();
  if (isCmdFailure(base)) {
    return base;
  }
  IObjAxs* master = m_masterObj.load(std::memory_order_acquire);
  if (master == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "m_masterObj");
    return ERR_INVALID_POINTER;
  }
  // A switch left half-way by an earlier run of this instance starts anew.
  m_opModeContext = opmode::OpModeSwitchHelper::Context{};
  m_trace->setAxsName(objName(m_objMgr, getObj()));
  // The kinematics field of the trace carries the name of the gantry master for this command.
  m_trace->setKinName(objName(m_objMgr, master->toIObj()));
  const CmdResult active = setCmdStateActive();
  if (!isCmdFailure(active)) {
    // Set only once the command is active. After a failure the flag stays unset, and the next
    // execute tries preExecute again.
    m_preExecFinished = true;
  }
  return active;
}

CmdResult AxsCmdAddToGantry::execute() {
  // A further call after completion must not couple the axis a second time.
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  // Has to run once, not in each cycle: preExecute clears m_opModeContext, so repeating it would
  // restart an operating mode switch that is still under way.
  if (!m_preExecFinished) {
    const CmdResult pre = preExecute();
    if (isCmdFailure(pre) || !m_preExecFinished) {
      return pre;
    }
  }
  const CmdResult r = checkPreCondition(true);
  if (isCmdFailure(r)) {
    const ICmdFrame* frame = getFrame();
    if (m_dia != nullptr && frame != nullptr) {
      // The errors from the check get the source of this command's frame, so the diagnosis can be
      // traced to the call that caused it.
      m_dia->setCmdSourceInfo(frame->getSourceInfo());
    }
    return r;
  }
  // The operating mode switch is not finished. The command stays active, and the next call goes
  // through all checks again before it continues the switch from m_opModeContext.
  if (r == STS_IN_WORK) {
    return r;
  }
  // The axis state machine has to accept the end of the command first. If it refuses, the command
  // is not marked done and the caller gets the error.
  if (isCmdFailure(m_axsStm->iCmdDone())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_AXS_STATE, axsStateName());
    return ERR_INVALID_AXS_STATE;
  }
  return setCmdStateDone();
}

// True only if both axes deliver limits for this error type and these agree within 1e-10. With
// equal dec but jerk 100.0 against 100.5, the difference of 0.5 is traced as a warning and the
// result is false.
bool AxsCmdAddToGantry::compareEstopDynLimts(IObjAxs* lhs, IObjAxs* rhs, cfg::DeviceErrType type) {
  cfg::EStopLimT l;
  cfg::EStopLimT r;
  IObjAxs* sides[] = {lhs, rhs};
  cfg::EStopLimT* limits[] = {&l, &r};
  // Stops at the first axis without limits, so if both lack them only lhs is traced.
  for (int i = 0; i < 2; ++i) {
    const cfg::IAxsCfg* c = sides[i]->getAxsCfg();
    const cfg::AxsErrHandleCfg* e = c != nullptr ? c->getErrHandleCfg() : nullptr;
    if (e == nullptr || !e->getEstopLim(type, *limits[i])) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                          "Can't get E-Stop dynamic limitations to %s on axis (%s).", devErrTypeName(type),
                          objName(m_objMgr, sides[i]->toIObj()));
      return false;
    }
  }
  if (std::fabs(l.dec - r.dec) <= 1e-10 && std::fabs(l.jerk - r.jerk) <= 1e-10) {
    return true;
  }
  DebugTrace::doTrace(TraceType::TRACE_WARNING, __FILE__, __func__, __LINE__,
                      "E-Stop dynamic limitations to %s is different between axis %s and %s.", devErrTypeName(type),
                      objName(m_objMgr, lhs->toIObj()), objName(m_objMgr, rhs->toIObj()));
  return false;
}

CmdResult AxsCmdAddToGantry::compareMultiBrakeDynConfig(IObjAxs* master, IObjAxs* slave) {
  bool equal = true;
  // All four are compared, so that every difference is traced.
  for (cfg::DeviceErrType type : {cfg::DeviceErrType::NO_ERR, cfg::DeviceErrType::DEVICE_LIGHT_ERR,
                                  cfg::DeviceErrType::DEVICE_FIELDBUS_ERR, cfg::DeviceErrType::DEVICE_CRITICAL_ERR}) {
    // The call must stay on the left of &&. The other way round, the first difference would make
    // the short-circuit skip the remaining types and their traces.
    equal = compareEstopDynLimts(master, slave, type) && equal;
  }
  return equal ? STS_OK : ERR_NOK;
}

// Compares the multi-brake setup of master and slave. Equal limits matter only if at least one
// axis has a profile and both have the function enabled; if just one has it enabled, that alone is
// a mismatch.
CmdResult AxsCmdAddToGantry::checkMultiBrakeDynConfig() {
  IObjAxs* master = m_masterObj.load(std::memory_order_acquire);
  IObjAxs* slave = getObj() != nullptr ? getObj()->toIObjAxs() : nullptr;
  if (master == nullptr || slave == nullptr || master->getAxsCfg() == nullptr || slave->getAxsCfg() == nullptr) {
    return ERR_NOK;
  }
  IAxisProfileAdapter* ma = master->getAxisProfileAdapter();
  IAxisProfileAdapter* sa = slave->getAxisProfileAdapter();
  // Skips the comparison only when neither axis has a profile. One profile on either side is
  // enough to go on.
  if ((ma == nullptr || ma->getProfile() == nullptr) && (sa == nullptr || sa->getProfile() == nullptr)) {
    return STS_OK;
  }
  const bool me = master->getAxsCfg()->getMultiBrakeDynEnabled();
  const bool se = slave->getAxsCfg()->getMultiBrakeDynEnabled();
  if (!me && !se) {
    return STS_OK;
  }
  if (me != se) {
    DebugTrace::doTrace(TraceType::TRACE_WARNING, __FILE__, __func__, __LINE__,
                        "Master axis %s %s multi-brake-dyn but Slave axis %s %s multi-brake-dyn",
                        objName(m_objMgr, master->toIObj()), me ? "enabled" : "disabled", objName(m_objMgr, getObj()),
                        se ? "enabled" : "disabled");
    return ERR_NOK;
  }
  return compareMultiBrakeDynConfig(master, slave);
}

// Runs in two modes. isAllowed passes false: check, report without source, change no operating
// mode. execute passes true: check again, report with source, switch the mode and couple. The
// checks go from fixed configuration to present motion and state, and the first one that fails
// decides the error code.
CmdResult AxsCmdAddToGantry::checkPreCondition(bool add) {
  IObjAxs* master = m_masterObj.load(std::memory_order_acquire);
  IObjAxs* slave = getObj() != nullptr ? getObj()->toIObjAxs() : nullptr;
  const cfg::IAxsCfg* mc = master != nullptr ? master->getAxsCfg() : nullptr;
  if (mc == nullptr || slave == nullptr || m_axsCfg == nullptr || m_axsData == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "m_masterObj");
    return ERR_INVALID_POINTER;
  }
  const char* masterName = objName(m_objMgr, master->toIObj());
  if (!mc->getGantryMember()) {
    setDiag(m_dia, getFrame(), add, 0x090F2008u, 0x0C550150u, "master %s not configured as gantry member",
            masterName);
    return ERR_INVALID_MASTER;
  }
  const bool sm = m_axsCfg->getAxisModulo();
  const bool mm = mc->getAxisModulo();
  // The modulo values are compared only for modulo axes, and exactly, without a tolerance. Two
  // axes with 360.0 pass and 360.0 against 180.0 is refused, while two non-modulo axes pass
  // whatever value is configured.
  if (m_axsCfg->getAxisType() != mc->getAxisType() || sm != mm ||
      (sm && m_axsCfg->getAxisModuloValue() != mc->getAxisModuloValue())) {
    char st[50];
    char mt[50];
    // The texts are needed for the message only; snprintf cuts them to the 50 bytes if a value is
    // very long.
    if (sm) std::snprintf(st, sizeof st, "modulo %f", m_axsCfg->getAxisModuloValue()); else std::snprintf(st, sizeof st, "non-modulo");
    if (mm) std::snprintf(mt, sizeof mt, "modulo %f", mc->getAxisModuloValue()); else std::snprintf(mt, sizeof mt, "non-modulo");
    setDiag(m_dia, getFrame(), add, 0x090F2009u, 0x0C57010Cu, "Slave: axis type %s (%s), Master: axis type %s (%s)",
            axisTypeName(m_axsCfg->getAxisType()), st, axisTypeName(mc->getAxisType()), mt);
    return ERR_INVALID_AXS_TYPE;
  }
  const double mv = ipoVelOf(master);
  const double sv = m_axsData->getIpoVel();
  // Written as a negated "less than" so that a NaN velocity also counts as moving.
  if (!(mv < kSlow && sv < kSlow)) {
    setDiag(m_dia, getFrame(), add, 0x090F2009u, 0x0C550158u, "gantryV: %0.3f, axsV: %0.3f", mv, sv);
    return ERR_OBJ_MOVING;
  }
  const std::int32_t state = axisStateOf(master);
  if (state != kStandstill && state != kCoordinated) {
    setDiag(m_dia, getFrame(), add, 0x090F2009u, 0x0C570100u, "act state: %s", axsStateToString(state));
    return ERR_INVALID_AXS_STATE;
  }
  const ActiveCmd active = activeOf(master->toIObj());
  // A master driven by a kinematics is let through here even if its active command is unfinished.
  // For any other master, only no command, DONE or ABORTED will do. The frame is tested first, so
  // getId below has a valid pointer.
  if (active.frame != nullptr && active.state != CmdState::DONE && active.state != CmdState::ABORTED &&
      !isKinematicsAxis(master)) {
    setDiag(m_dia, getFrame(), add, 0x090F2009u, 0x0C57010Au, "act cmd ID: %lu",
            static_cast<unsigned long>(active.frame->getId()));
    return ERR_ANOTHER_CMD_ACTIVE;
  }
  if (add) {
    const CmdResult r = CmdHelper::opModeSwitchWithCheck(slave, MOTION_AXS_OPMODE_POSITIONING, m_opModeContext,
                                                         0x090F2009u, this, true);
    // Returning on STS_IN_WORK keeps the coupling below from being reached before the slave is in
    // positioning mode.
    if (isCmdFailure(r) || r == STS_IN_WORK) {
      return r;
    }
  } else if (checkMultiBrakeDynConfig() != STS_OK) {
    // A mismatch is reported but does not refuse the command; control goes on to
    // addToGantryMaster. It is checked only when add is false, so the warning is not repeated in
    // each cycle of execute.
    setDiag(m_dia, getFrame(), false, 0x090E0002u, 0x0C560242u, "E-Stop dynamic limitation should be same.");
  }
  // The datum lives on the stack, so its address is valid only during the call below.
  AxsCmdSyncSlaveDatum datum(AxsCmdSyncSlaveDataT{master->toIObj()});
  // Called in both modes, with add telling them apart. Whatever the reason for a failure, the
  // caller sees ERR_INVALID_MASTER.
  if (isMotionFailure(slave->addToGantryMaster(master, masterName, &datum, add))) {
    return ERR_INVALID_MASTER;
  }
  return STS_OK;
}

// ---- remove from gantry

AxsCmdRemoveFromGantry::AxsCmdRemoveFromGantry(obj_manager::IObjectManager* objMgr)
    : AxsCmd(AxsCmdType::AXS_CMD_REMOVE_FROM_GANTRY, false), m_objMgr(objMgr) {}

AxsCmdRemoveFromGantry::~AxsCmdRemoveFromGantry() = default;

// This command has no parameters, so any data is refused. The master is taken from the axis'
// present coupling instead.
CmdResult AxsCmdRemoveFromGantry::setCmdValues(const IContainer*, const dia::CmdSourceInfo&, IObj*, bool) {
  return ERR_WRONG_DATA_ID;
}

// Finds the master by the name the axis holds for it. An axis without a master has an empty name
// and is refused with ERR_PARAM_ERR_ID. Nothing is released here.
CmdResult AxsCmdRemoveFromGantry::isAllowed() {
  const CmdResult base = AxsCmd::isAllowed();
  if (base != STS_OK) {
    return base;
  }
  const std::string name = currentMasterName(getObj());
  IObjAxs* master = findAxis(m_objMgr, name);
  m_master.store(master, std::memory_order_release);
  if (master == nullptr) {
    setDiag(m_dia, getFrame(), false, 0x090F200Au, 0x0C55015Bu, "gantry name: %s", name.c_str());
    return ERR_PARAM_ERR_ID;
  }
  return checkPreCondition();
}

// Needs the master that isAllowed has stored. Unlike the add command it has no operating mode
// switch to reset.
CmdResult AxsCmdRemoveFromGantry::preExecute() {
  const CmdResult base = AxsCmd::preExecute();
  if (isCmdFailure(base)) {
    return base;
  }
  IObjAxs* master = m_master.load(std::memory_order_acquire);
  if (master == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "m_master");
    return ERR_INVALID_POINTER;
  }
  m_trace->setAxsName(objName(m_objMgr, getObj()));
  m_trace->setKinName(objName(m_objMgr, master->toIObj()));
  const CmdResult active = setCmdStateActive();
  if (!isCmdFailure(active)) {
    m_preExecFinished = true;
  }
  return active;
}

CmdResult AxsCmdRemoveFromGantry::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult pre = preExecute();
    if (isCmdFailure(pre) || !m_preExecFinished) {
      return pre;
    }
  }
  // This check returns either STS_OK or an error and has no state in between, so one passing call
  // carries the command through to its end.
  const CmdResult r = checkPreCondition();
  if (isCmdFailure(r)) {
    const ICmdFrame* frame = getFrame();
    if (m_dia != nullptr && frame != nullptr) {
      m_dia->setCmdSourceInfo(frame->getSourceInfo());
    }
    return r;
  }
  // Comes after the check, so a master that began to move after isAllowed keeps its slave.
  if (isMotionFailure(getObj()->toIObjAxs()->removeFromGantryMaster())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_MASTER);
    return ERR_INVALID_MASTER;
  }
  if (isCmdFailure(m_axsStm->iCmdDone())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_AXS_STATE, axsStateName());
    return ERR_INVALID_AXS_STATE;
  }
  return setCmdStateDone();
}

CmdResult AxsCmdRemoveFromGantry::checkPreCondition() {
  IObjAxs* master = m_master.load(std::memory_order_acquire);
  if (master == nullptr || m_axsData == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "m_master");
    return ERR_INVALID_POINTER;
  }
  // Takes the place of the add parameter of the other commands. preExecute makes the command
  // active before execute gets to the check, so only diagnoses from there carry the source.
  const bool inCycle = getState() == CmdState::ACTIVE;
  const ActiveCmd active = activeOf(master->toIObj());
  // Here only a missing frame or DONE counts as finished. With an ABORTED command still in place,
  // the master is accepted only if it belongs to a kinematics.
  const bool finished = active.frame == nullptr || active.state == CmdState::DONE;
  const bool kin = isKinematicsAxis(master);
  const double mv = ipoVelOf(master);
  // The master's velocity alone decides. The velocity of the slave appears only in the message.
  if (mv >= kSlow) {
    const char* mu = nullptr;
    const char* su = nullptr;
    // Each velocity is shown in the unit of its own axis, so the two figures may differ in scale.
    // A master at 0.05 m/s that is configured in mm/s appears as 50.000.
    const double a = velInUserUnit(unitsOf(master), mv, mu);
    const double b = velInUserUnit(m_axsCfg != nullptr ? m_axsCfg->getUnitCfg() : nullptr, m_axsData->getIpoVel(), su);
    setDiag(m_dia, getFrame(), inCycle, 0x090F200Au, 0x0C550158u, "gantryV: %0.3f %s, axsV: %0.3f %s", a, mu, b, su);
    return ERR_OBJ_MOVING;
  }
  const std::int32_t state = axisStateOf(master);
  // A disabled master is accepted for release, though not for adding. A master in state 6 with a
  // running command passes if it belongs to a kinematics, and otherwise ends in the error below.
  if ((state == kDisabled || state == kStandstill || state == kCoordinated) && (finished || kin)) {
    return STS_OK;
  }
  setDiag(m_dia, getFrame(), inCycle, 0x090F200Au, 0x0C570100u, "gantry master state: %s", axsStateToString(state));
  return ERR_INVALID_KIN_STATE;
}

// ---- add to kinematics

AxsCmdAddToKin::AxsCmdAddToKin(bool buffered, obj_manager::IObjectManager* objMgr)
    : AxsCmd(AxsCmdType::AXS_CMD_ADD_TO_KIN, buffered), m_objMgr(objMgr) {}

AxsCmdAddToKin::~AxsCmdAddToKin() = default;

// Works as in the gantry command: the type is checked before the stored parameters are replaced.
CmdResult AxsCmdAddToKin::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj*, bool) {
  const auto* params = containerCast<AxsCmdAddToKinDatum>(data);
  if (params == nullptr) {
    traceWrongData(getCmdName(), isBuffered());
    return ERR_WRONG_DATA_ID;
  }
  m_params.set(params->get());
  if (isBuffered()) {
    m_cmdSource = source;
  }
  return STS_OK;
}

// Finds the kinematics before the command's turn comes and rejects non-buffered commands. An
// unknown name is reported with the source, because this happens outside checkPreCondition and its
// add flag.
CmdResult AxsCmdAddToKin::prepare(std::uint32_t level) {
  if (!isBuffered()) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_NOT_IMPLEMENTED);
    return ERR_NOT_IMPLEMENTED;
  }
  const std::string name = nameOf(m_params.get());
  IObjKin* kin = findKin(m_objMgr, name);
  m_kinObject.store(kin, std::memory_order_release);
  if (kin == nullptr) {
    setDiag(m_dia, getFrame(), true, 0x090F2003u, 0x0C550110u, "kinematics name: %s", name.c_str());
    return ERR_PARAM_ERR_ID;
  }
  return Cmd::prepare(level);
}

CmdResult AxsCmdAddToKin::isAllowed() {
  const CmdResult base = AxsCmd::isAllowed();
  if (base != STS_OK) {
    return base;
  }
  const std::string name = nameOf(m_params.get());
  IObjKin* kin = findKin(m_objMgr, name);
  // A failed search overwrites the old pointer with null, so preExecute cannot go on with a
  // kinematics from an earlier run.
  m_kinObject.store(kin, std::memory_order_release);
  if (kin == nullptr) {
    setDiag(m_dia, getFrame(), false, 0x090F2003u, 0x0C550110u, "kinematics name: %s", name.c_str());
    return ERR_PARAM_ERR_ID;
  }
  return checkPreCondition(false);
}

// Clears the mode switch context, names both partners in the trace and makes the command active.
// It relies on m_kinObject being set by isAllowed or prepare.
CmdResult AxsCmdAddToKin::preExecute() {
  const CmdResult base = AxsCmd::preExecute();
  if (isCmdFailure(base)) {
    return base;
  }
  IObjKin* kin = m_kinObject.load(std::memory_order_acquire);
  if (kin == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "m_kinObject");
    return ERR_INVALID_POINTER;
  }
  // A switch left half-way by an earlier run of this instance starts anew.
  m_opModeContext = opmode::OpModeSwitchHelper::Context{};
  m_trace->setAxsName(objName(m_objMgr, getObj()));
  m_trace->setKinName(objName(m_objMgr, kin->toIObj()));
  const CmdResult active = setCmdStateActive();
  if (!isCmdFailure(active)) {
    m_preExecFinished = true;
  }
  return active;
}

CmdResult AxsCmdAddToKin::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult pre = preExecute();
    if (isCmdFailure(pre) || !m_preExecFinished) {
      return pre;
    }
  }
  // Does more than its name says: with true it also switches the operating mode and couples the
  // axis, so after STS_OK only the completion is left to do.
  const CmdResult r = checkPreCondition(true);
  if (isCmdFailure(r)) {
    const ICmdFrame* frame = getFrame();
    if (m_dia != nullptr && frame != nullptr) {
      m_dia->setCmdSourceInfo(frame->getSourceInfo());
    }
    return r;
  }
  if (r == STS_IN_WORK) {
    return r;
  }
  if (isCmdFailure(m_axsStm->iCmdDone())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_AXS_STATE, axsStateName());
    return ERR_INVALID_AXS_STATE;
  }
  return setCmdStateDone();
}

// Accepts the axis if the kinematics has a meaning configured for it, both stand still, and the
// kinematics is in a suitable state. As in the gantry command, false only checks, while true also
// switches the mode and couples.
CmdResult AxsCmdAddToKin::checkPreCondition(bool add) {
  IObjKin* kin = m_kinObject.load(std::memory_order_acquire);
  IObjAxs* axis = getObj() != nullptr ? getObj()->toIObjAxs() : nullptr;
  cfg::IKinCfg* kc = kin != nullptr ? kin->getKinCfg() : nullptr;
  const data::IKinData* kd = kin != nullptr ? kin->getData() : nullptr;
  if (kc == nullptr || kd == nullptr || axis == nullptr || m_axsData == nullptr || m_axsCfg == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "m_kinObject");
    return ERR_INVALID_POINTER;
  }
  const char* axisName = objName(m_objMgr, getObj());
  const char* kinName = objName(m_objMgr, kin->toIObj());
  // The lookup goes by the name of the axis, so an axis whose name cannot be found gives no usable
  // meaning. The null test has to come before the value is read, and values from 16 up are
  // refused.
  const std::shared_ptr<const cfg::KinAxsMeaning> meaning = kc->getKinAxsMeaning(axisName);
  if (meaning == nullptr || *meaning >= 16) {
    setDiag(m_dia, getFrame(), add, 0x090F2003u, 0x0C57010Cu, "axis type: %d, axis meaning: %s",
            static_cast<int>(m_axsCfg->getAxisType()), "not defined");
    return ERR_INVALID_AXS_TYPE;
  }
  const ActiveCmd active = activeOf(kin->toIObj());
  // Stays 0 when there is no active command or it is not a kinematics command, and so matches
  // neither kKinReset nor kKinDummy.
  std::uint32_t activeType = 0;
  if (active.frame != nullptr) {
    const ICmd* c = active.frame->getCommand();
    const kin::IKinCmd* k = c != nullptr ? c->toIKinCmd() : nullptr;
    activeType = k != nullptr ? static_cast<std::uint32_t>(k->getCmdType()) : 0;
  }
  const double kv = kd->getIpoVel();
  const double av = m_axsData->getIpoVel();
  const std::int32_t state = kinStateOf(kin);
  const bool slow = kv < kSlow && av < kSlow;
  const bool reset = active.frame != nullptr && activeType == kKinReset;
  const bool dummy = active.frame != nullptr && activeType == kKinDummy;
  const bool finished =
      active.frame == nullptr || active.state == CmdState::DONE || active.state == CmdState::ABORTED;
  bool velocityError = false;
  // DISABLED or STANDBY: both velocities must be below the limit, and an active command must be
  // finished, a reset or a dummy. In STANDBY at rest, a running command of type 6 passes, while an
  // unfinished one of another type gives ERR_ANOTHER_CMD_ACTIVE.
  if (state == 0 || state == 1) {
    if (!slow) {
      velocityError = true;
    } else if (!reset && !dummy && !finished) {
      // The frame cannot be null here, since a missing one would have made finished true.
      setDiag(m_dia, getFrame(), add, 0x090F2003u, 0x0C57010Au, "act cmd ID: %lu; type %s",
              static_cast<unsigned long>(active.frame->getId()), kin::getKinCmdTypeName(activeType));
      return ERR_ANOTHER_CMD_ACTIVE;
    }
  } else if (reset && state == 4) {
    velocityError = !slow;
  } else if (!slow) {
    velocityError = true;
  } else {
    setDiag(m_dia, getFrame(), add, 0x090F2003u, 0x0C570100u, "act state: %s", kinStateName(state));
    return ERR_INVALID_KIN_STATE;
  }
  if (velocityError) {
    const char* ku = nullptr;
    const char* au = nullptr;
    // Converted only for the message, each value with the units of its own object.
    const double k = velInUserUnit(kc->getUnitCfg(), kv, ku);
    const double a = velInUserUnit(m_axsCfg->getUnitCfg(), av, au);
    setDiag(m_dia, getFrame(), add, 0x090F2003u, 0x0C550120u, "kinV: %0.3f %s, axsV: %0.3f %s", k, ku, a, au);
    return ERR_OBJ_MOVING;
  }
  if (add) {
    // The axis must be in positioning mode before it joins the kinematics. While the switch runs,
    // STS_IN_WORK goes back to execute and the coupling below is not reached.
    const CmdResult r = CmdHelper::opModeSwitchWithCheck(axis, MOTION_AXS_OPMODE_POSITIONING, m_opModeContext,
                                                         0x090F2003u, this, true);
    if (isCmdFailure(r) || r == STS_IN_WORK) {
      return r;
    }
  }
  // Also called with add false, so isAllowed already gets a refusal from the axis itself. All
  // failures become ERR_INVALID_MASTER.
  if (isMotionFailure(axis->addToKinMaster(kin, axisName, kinName, add))) {
    return ERR_INVALID_MASTER;
  }
  return STS_OK;
}

// ---- remove from kinematics

AxsCmdRemoveFromKin::AxsCmdRemoveFromKin(obj_manager::IObjectManager* objMgr)
    : AxsCmd(AxsCmdType::AXS_CMD_REMOVE_FROM_KIN, false), m_objMgr(objMgr) {}

AxsCmdRemoveFromKin::~AxsCmdRemoveFromKin() = default;

// Refuses all data, because the kinematics to leave is known from the axis' own coupling.
CmdResult AxsCmdRemoveFromKin::setCmdValues(const IContainer*, const dia::CmdSourceInfo&, IObj*, bool) {
  return ERR_WRONG_DATA_ID;
}

CmdResult AxsCmdRemoveFromKin::isAllowed() {
  const CmdResult base = AxsCmd::isAllowed();
  if (base != STS_OK) {
    return base;
  }
  // The name comes from the axis, but the search accepts kinematics only. An axis whose master is
  // a gantry axis is therefore refused here.
  const std::string name = currentMasterName(getObj());
  IObjKin* kin = findKin(m_objMgr, name);
  m_kinObject.store(kin, std::memory_order_release);
  if (kin == nullptr) {
    setDiag(m_dia, getFrame(), false, 0x090F2004u, 0x0C550110u, "kinematics name: %s", name.c_str());
    return ERR_PARAM_ERR_ID;
  }
  return checkPreCondition();
}

// Makes the command active, which also changes how checkPreCondition reports: from then on its
// diagnoses carry the source.
CmdResult AxsCmdRemoveFromKin::preExecute() {
  const CmdResult base = AxsCmd::preExecute();
  if (isCmdFailure(base)) {
    return base;
  }
  IObjKin* kin = m_kinObject.load(std::memory_order_acquire);
  if (kin == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "m_kinObject");
    return ERR_INVALID_POINTER;
  }
  m_trace->setAxsName(objName(m_objMgr, getObj()));
  m_trace->setKinName(objName(m_objMgr, kin->toIObj()));
  const CmdResult active = setCmdStateActive();
  if (!isCmdFailure(active)) {
    m_preExecFinished = true;
  }
  return active;
}

CmdResult AxsCmdRemoveFromKin::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  // Skipped in later calls once the command is active, so a repeated execute starts directly with
  // the check.
  if (!m_preExecFinished) {
    const CmdResult pre = preExecute();
    if (isCmdFailure(pre) || !m_preExecFinished) {
      return pre;
    }
  }
  const CmdResult r = checkPreCondition();
  if (isCmdFailure(r)) {
    const ICmdFrame* frame = getFrame();
    if (m_dia != nullptr && frame != nullptr) {
      m_dia->setCmdSourceInfo(frame->getSourceInfo());
    }
    return r;
  }
  // The axis leaves the kinematics before the state machine is told that the command is done, so a
  // failed release does not end the command in the state machine.
  if (isMotionFailure(getObj()->toIObjAxs()->removeFromKinMaster())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_MASTER);
    return ERR_INVALID_MASTER;
  }
  if (isCmdFailure(m_axsStm->iCmdDone())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_AXS_STATE, axsStateName());
    return ERR_INVALID_AXS_STATE;
  }
  return setCmdStateDone();
}

// Used by isAllowed and execute alike and changes nothing itself. It needs the kinematics at rest,
// in DISABLED or STANDBY, and without an unfinished command.
CmdResult AxsCmdRemoveFromKin::checkPreCondition() {
  IObjKin* kin = m_kinObject.load(std::memory_order_acquire);
  const data::IKinData* kd = kin != nullptr ? kin->getData() : nullptr;
  if (kd == nullptr || m_axsData == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "m_kinObject");
    return ERR_INVALID_POINTER;
  }
  const bool inCycle = getState() == CmdState::ACTIVE;
  const ActiveCmd active = activeOf(kin->toIObj());
  const bool finished = active.frame == nullptr || active.state == CmdState::DONE;
  const double kv = kd->getIpoVel();
  // Only the velocity of the kinematics can refuse the release; the axis velocity is read just for
  // the message.
  if (kv >= kSlow) {
    const char* ku = nullptr;
    const char* au = nullptr;
    // A missing configuration is tolerated here, as it is needed only for the units; the message
    // then shows the velocity with UNIT_NONE.
    const cfg::IKinCfg* kc = kin->getKinCfg();
    const double k = velInUserUnit(kc != nullptr ? kc->getUnitCfg() : nullptr, kv, ku);
    const double a = velInUserUnit(m_axsCfg != nullptr ? m_axsCfg->getUnitCfg() : nullptr, m_axsData->getIpoVel(), au);
    setDiag(m_dia, getFrame(), inCycle, 0x090F2004u, 0x0C550120u, "kinV: %0.3f %s, axsV: %0.3f %s", k, ku, a, au);
    return ERR_OBJ_MOVING;
  }
  const std::int32_t state = kinStateOf(kin);
  // Stricter than for adding: an active reset or dummy command gets no exception, and ERRORSTOP is
  // refused in any case. A kinematics in STANDBY with a running command also ends in
  // ERR_INVALID_KIN_STATE, with "act state: STANDBY" in the message.
  if (finished && (state == 0 || state == 1)) {
    return STS_OK;
  }
  setDiag(m_dia, getFrame(), inCycle, 0x090F2004u, 0x0C570100u, "act state: %s", kinStateName(state));
  return ERR_INVALID_KIN_STATE;
}

}  // namespace motion::core::cmd::axs
