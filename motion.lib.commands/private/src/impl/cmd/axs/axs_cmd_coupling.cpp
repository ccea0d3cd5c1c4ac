#include "motion/core/cmd/axs/axs_cmd_coupling.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/axs/axs_cmd_slave.h"
#include "motion/core/cmd/axs/axs_coupling_view.h"
#include "motion/core/cmd/axs/axs_drive_view.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd_type.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/unit_helper.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::cmd::axs {

namespace {

constexpr double kSlow = 1e-6;
constexpr std::int32_t kStandstill = 2;
constexpr std::int32_t kCoordinated = 6;
constexpr std::int32_t kDisabled = 0;
constexpr std::uint32_t kKinReset = 6;
constexpr std::uint32_t kKinDummy = 1;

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
  return std::string(record.name, strnlen(record.name, sizeof record.name));
}

// A velocity in the object's user unit, with the unit's text.
double velInUserUnit(const cfg::IObjUnitCfg* units, double value, const char*& text) {
  const Unit unit = units != nullptr ? units->getUnit(UnitValueType::VELOCITY) : UNIT_NONE;
  text = UnitHelper::unitToString(unit);
  if (text == nullptr) text = "";
  double converted = value;
  if (std::isfinite(value) && UnitHelper::convertFromSI(UNIT_OBJ_ANY, UnitValueType::VELOCITY, value, unit, converted)) {
    return converted;
  }
  return value;
}

struct ActiveCmd {
  ICmdFrame* frame = nullptr;
  CmdState state = CmdState::DONE;
};

ActiveCmd activeOf(IObj& obj) {
  ActiveCmd a;
  if (auto* cycle = dynamic_cast<IObjActiveCmd*>(&obj)) {
    a.frame = cycle->getActiveCommand();
  }
  if (a.frame != nullptr) {
    a.state = a.frame->getCmdState();
  }
  return a;
}

}  // namespace

AxsCmdCoupling::AxsCmdCoupling(AxsCmdType type, bool buffered, std::uint32_t mainDiag)
    : AxsCmd(type, buffered), m_objMgr(motion::commands::ExtDepMgr::getInstance().getObjectManager()), m_mainDiag(mainDiag) {}

IAxsCouplingView* AxsCmdCoupling::view() const { return dynamic_cast<IAxsCouplingView*>(m_obj); }

const char* AxsCmdCoupling::objNameOf(const IObj* obj) const {
  // The object's own name, as its diagnosis carries it.
  dia::IDia* d = obj != nullptr ? const_cast<IObj*>(obj)->getDiagnosis() : nullptr;
  return d != nullptr ? d->getObjNameRef().c_str() : "";
}

void AxsCmdCoupling::diag(bool withSource, std::uint32_t mainCode, std::uint32_t detailed, const char* format, ...) {
  if (m_dia == nullptr) {
    return;
  }
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const ICmdFrame* frame = getFrame();
  if (withSource && frame != nullptr) {
    m_dia->setNewDiag(mainCode, detailed, frame->getSourceInfo(), __FILE__, __func__, __LINE__, "%s", text);
  } else {
    m_dia->setNewDiag(mainCode, detailed, __FILE__, __func__, __LINE__, "%s", text);
  }
}

CmdResult AxsCmdCoupling::isAllowed() {
  const CmdResult base = AxsCmd::isAllowed();
  if (base != STS_OK) {
    return base;
  }
  std::string name;
  const bool named = masterName(name);
  IObj* master = named && m_objMgr != nullptr ? m_objMgr->findObject(name.c_str(), masterType()) : nullptr;
  if (master == nullptr) {
    reportNotFound(name, false);
    return ERR_PARAM_ERR_ID;
  }
  const CmdResult r = checkPreCondition(*master, false);
  if (r != STS_OK) {
    return r;
  }
  std::lock_guard<std::mutex> lock(m_stageMutex);
  m_stagedMaster = master;
  m_stagedName = name;
  m_hasStaged.store(true, std::memory_order_release);
  return STS_OK;
}

CmdResult AxsCmdCoupling::preExecute() {
  if (!isBuffered() && getState() == CmdState::CREATED && m_hasStaged.load(std::memory_order_acquire)) {
    std::unique_lock<std::mutex> lock(m_stageMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      return STS_IN_WORK;  // a request is being checked; taken next cycle
    }
    m_master = m_stagedMaster;
    m_masterName = m_stagedName;
    m_hasStaged.store(false, std::memory_order_release);
  }
  const CmdResult base = AxsCmd::preExecute();
  if (isCmdFailure(base)) {
    return base;
  }
  if (m_master == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, masterMember());
    return ERR_INVALID_POINTER;
  }
  m_opModeContext = opmode::OpModeSwitchHelper::Context{};
  // The command's traces name the axis and its master from now on.
  obj_manager::IObjectManager* registry = m_objMgr;
  const char* axisName = registry != nullptr ? registry->getObjectName(m_obj) : nullptr;
  m_trace->setAxsName(axisName != nullptr ? axisName : objNameOf(m_obj));
  m_trace->setKinName(m_masterName.c_str());
  const CmdResult activated = setCmdStateActive();
  if (!isCmdFailure(activated)) {
    m_preExecFinished = true;
  }
  return activated;
}

CmdResult AxsCmdCoupling::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult pre = preExecute();
    if (isCmdFailure(pre) || !m_preExecFinished) {
      return pre;
    }
  }
  const CmdResult r = checkPreCondition(*m_master, true);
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
  const CmdResult after = afterCheck();
  if (isCmdFailure(after)) {
    return after;
  }
  if (isCmdFailure(m_axsStm->iCmdDone())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_AXS_STATE, axsStateName());
    return ERR_INVALID_AXS_STATE;
  }
  return setCmdStateDone();
}

// ---- add to gantry

AxsCmdAddToGantry::AxsCmdAddToGantry(bool buffered)
    : AxsCmdCoupling(AxsCmdType::AXS_CMD_ADD_TO_GANTRY, buffered, 0x090F2009u) {}

CmdResult AxsCmdAddToGantry::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj*, bool) {
  if (data == nullptr || data->getID() != AxsCmdAddToGantryDatum::getMyID()) {
    CmdTrace trace;
    trace.init(getCmdName(), isBuffered());
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                        trace.createTraceMsg(ERR_WRONG_DATA_ID));
    return ERR_WRONG_DATA_ID;
  }
  std::lock_guard<std::mutex> lock(m_nameMutex);
  m_requestedName = nameOf(static_cast<const AxsCmdAddToGantryDatum*>(data)->get());
  if (isBuffered()) {
    m_cmdSource = source;
  }
  return STS_OK;
}

bool AxsCmdAddToGantry::masterName(std::string& name) const {
  std::lock_guard<std::mutex> lock(m_nameMutex);
  name = m_requestedName;
  return !name.empty();
}

void AxsCmdAddToGantry::reportNotFound(const std::string& name, bool withSource) {
  diag(withSource, m_mainDiag, 0x0C550155u, "gantry name: %s", name.c_str());
}

CmdResult AxsCmdAddToGantry::prepare(std::uint32_t level) {
  if (!isBuffered()) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_NOT_IMPLEMENTED);
    return ERR_NOT_IMPLEMENTED;
  }
  std::string name;
  IObj* master = masterName(name) && m_objMgr != nullptr ? m_objMgr->findObject(name.c_str(), ObjectType::Axis) : nullptr;
  if (master == nullptr || master->toIObjAxs() == nullptr) {
    reportNotFound(name, true);
    return ERR_PARAM_ERR_ID;
  }
  m_master = master;
  m_masterName = name;
  return Cmd::prepare(level);
}

CmdResult AxsCmdAddToGantry::checkMultiBrakeDynConfig(IObj& master) {
  IObjAxs* m = master.toIObjAxs();
  const cfg::IAxsCfg* mc = m != nullptr ? m->getAxsCfg() : nullptr;
  if (mc == nullptr || m_axsCfg == nullptr) {
    return ERR_NOK;
  }
  const auto* md = dynamic_cast<const IAxsDriveView*>(&master);
  const auto* sd = dynamic_cast<const IAxsDriveView*>(m_obj);
  if (!(md != nullptr && md->hasAxisProfile()) && !(sd != nullptr && sd->hasAxisProfile())) {
    return STS_OK;
  }
  const bool me = mc->getMultiBrakeDynEnabled();
  const bool se = m_axsCfg->getMultiBrakeDynEnabled();
  if (!me && !se) {
    return STS_OK;
  }
  if (me != se) {
    DebugTrace::doTrace(TraceType::TRACE_WARNING, __FILE__, __func__, __LINE__,
                        "Master axis %s %s multi-brake-dyn but Slave axis %s %s multi-brake-dyn", objNameOf(&master),
                        me ? "enabled" : "disabled", objNameOf(m_obj), se ? "enabled" : "disabled");
    return ERR_NOK;
  }
  bool equal = true;
  for (cfg::DeviceErrType type : {cfg::DeviceErrType::NO_ERR, cfg::DeviceErrType::DEVICE_LIGHT_ERR,
                                  cfg::DeviceErrType::DEVICE_FIELDBUS_ERR, cfg::DeviceErrType::DEVICE_CRITICAL_ERR}) {
    cfg::EStopLimT l;
    cfg::EStopLimT r;
    const bool lok = mc->getErrHandleCfg() != nullptr && mc->getErrHandleCfg()->getEstopLim(type, l);
    const bool rok = m_axsCfg->getErrHandleCfg() != nullptr && m_axsCfg->getErrHandleCfg()->getEstopLim(type, r);
    if (!lok || !rok) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                          "Can't get E-Stop dynamic limitations to %s on axis (%s).", devErrTypeName(type),
                          objNameOf(!lok ? &master : m_obj));
      equal = false;
      continue;
    }
    if (!(std::fabs(l.dec - r.dec) <= 1e-10 && std::fabs(l.jerk - r.jerk) <= 1e-10)) {
      DebugTrace::doTrace(TraceType::TRACE_WARNING, __FILE__, __func__, __LINE__,
                          "E-Stop dynamic limitations to %s is different between axis %s and %s.",
                          devErrTypeName(type), objNameOf(&master), objNameOf(m_obj));
      equal = false;
    }
  }
  return equal ? STS_OK : ERR_NOK;
}

CmdResult AxsCmdAddToGantry::checkPreCondition(IObj& master, bool add) {
  IObjAxs* m = master.toIObjAxs();
  const cfg::IAxsCfg* mc = m != nullptr ? m->getAxsCfg() : nullptr;
  const data::IAxsData* mdata = m != nullptr ? m->getData() : nullptr;
  auto* mview = dynamic_cast<IAxsCouplingView*>(&master);
  IAxsCouplingView* own = view();
  const char* name = objNameOf(&master);
  if (mc == nullptr || mdata == nullptr || m_axsCfg == nullptr || m_axsData == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "axis interfaces");
    return ERR_INVALID_POINTER;
  }
  if (mview == nullptr || own == nullptr) {
    diag(add, 0x090F2008u, 0x0C550150u, "master %s or slave %s offers no coupling interface", name, objNameOf(m_obj));
    return ERR_NOT_IMPLEMENTED;
  }
  if (!mc->getGantryMember()) {
    diag(add, 0x090F2008u, 0x0C550150u, "master %s not configured as gantry member", name);
    return ERR_INVALID_MASTER;
  }
  const bool sm = m_axsCfg->getAxisModulo();
  const bool mm = mc->getAxisModulo();
  if (m_axsCfg->getAxisType() != mc->getAxisType() || sm != mm ||
      (sm && m_axsCfg->getAxisModuloValue() != mc->getAxisModuloValue())) {
    char st[50];
    char mt[50];
    if (sm) std::snprintf(st, sizeof st, "modulo %f", m_axsCfg->getAxisModuloValue()); else std::snprintf(st, sizeof st, "non-modulo");
    if (mm) std::snprintf(mt, sizeof mt, "modulo %f", mc->getAxisModuloValue()); else std::snprintf(mt, sizeof mt, "non-modulo");
    diag(add, m_mainDiag, 0x0C57010Cu, "Slave: axis type %s (%s), Master: axis type %s (%s)",
         axisTypeName(m_axsCfg->getAxisType()), st, axisTypeName(mc->getAxisType()), mt);
    return ERR_INVALID_AXS_TYPE;
  }
  const double mv = mdata->getIpoVel();
  const double sv = m_axsData->getIpoVel();
  if (!(mv < kSlow && sv < kSlow)) {
    diag(add, m_mainDiag, 0x0C550158u, "gantryV: %0.3f, axsV: %0.3f", mv, sv);
    return ERR_OBJ_MOVING;
  }
  const std::int32_t state = mview->getAxisStateCode();
  if (state != kStandstill && state != kCoordinated) {
    diag(add, m_mainDiag, 0x0C570100u, "act state: %s", axsStateToString(state));
    return ERR_INVALID_AXS_STATE;
  }
  const ActiveCmd active = activeOf(master);
  if (active.frame != nullptr && active.state != CmdState::DONE && active.state != CmdState::ABORTED &&
      !mview->isKinematicsAxis()) {
    diag(add, m_mainDiag, 0x0C57010Au, "act cmd ID: %lu", static_cast<unsigned long>(active.frame->getId()));
    return ERR_ANOTHER_CMD_ACTIVE;
  }
  if (add) {
    const CmdResult r = CmdHelper::opModeSwitchWithCheck(m_obj->toIObjAxs(), MOTION_AXS_OPMODE_POSITIONING,
                                                         m_opModeContext, m_mainDiag, this, true);
    if (isCmdFailure(r) || r == STS_IN_WORK) {
      return r;
    }
  } else if (checkMultiBrakeDynConfig(master) != STS_OK) {
    diag(false, 0x090E0002u, 0x0C560242u, "E-Stop dynamic limitation should be same.");
  }
  AxsCmdSyncSlaveDatum datum(AxsCmdSyncSlaveDataT{&master});
  if (isMotionFailure(own->coupleToGantryMaster(master, name, &datum, add))) {
    return ERR_INVALID_MASTER;
  }
  return STS_OK;
}

// ---- remove from gantry

AxsCmdRemoveFromGantry::AxsCmdRemoveFromGantry()
    : AxsCmdCoupling(AxsCmdType::AXS_CMD_REMOVE_FROM_GANTRY, false, 0x090F200Au) {}

CmdResult AxsCmdRemoveFromGantry::setCmdValues(const IContainer*, const dia::CmdSourceInfo&, IObj*, bool) {
  CmdTrace trace;
  trace.init(getCmdName(), false);
  DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s", trace.createTraceMsg(ERR_WRONG_DATA_ID));
  return ERR_WRONG_DATA_ID;
}

bool AxsCmdRemoveFromGantry::masterName(std::string& name) const {
  const char* n = m_obj != nullptr && m_obj->getSlave() != nullptr ? m_obj->getSlave()->getMasterName(0) : nullptr;
  name = n != nullptr ? n : "";
  return !name.empty();
}

void AxsCmdRemoveFromGantry::reportNotFound(const std::string& name, bool withSource) {
  diag(withSource, m_mainDiag, 0x0C55015Bu, "gantry name: %s", name.c_str());
}

CmdResult AxsCmdRemoveFromGantry::checkPreCondition(IObj& master, bool add) {
  IObjAxs* m = master.toIObjAxs();
  const data::IAxsData* mdata = m != nullptr ? m->getData() : nullptr;
  auto* mview = dynamic_cast<IAxsCouplingView*>(&master);
  if (mdata == nullptr || m_axsData == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "axis interfaces");
    return ERR_INVALID_POINTER;
  }
  if (mview == nullptr || view() == nullptr) {
    diag(add, m_mainDiag, 0x0C570100u, "master %s offers no coupling interface", objNameOf(&master));
    return ERR_NOT_IMPLEMENTED;
  }
  const ActiveCmd active = activeOf(master);
  const bool finished = active.frame == nullptr || active.state == CmdState::DONE;
  const bool kin = mview->isKinematicsAxis();
  const double mv = mdata->getIpoVel();
  if (mv >= kSlow) {
    const char* mu = nullptr;
    const char* su = nullptr;
    const double a = velInUserUnit(m->getAxsCfg() != nullptr ? m->getAxsCfg()->getUnitCfg() : nullptr, mv, mu);
    const double b = velInUserUnit(m_axsCfg != nullptr ? m_axsCfg->getUnitCfg() : nullptr, m_axsData->getIpoVel(), su);
    diag(add, m_mainDiag, 0x0C550158u, "gantryV: %0.3f %s, axsV: %0.3f %s", a, mu, b, su);
    return ERR_OBJ_MOVING;
  }
  const std::int32_t state = mview->getAxisStateCode();
  if ((state == kDisabled || state == kStandstill || state == kCoordinated) && (finished || kin)) {
    return STS_OK;
  }
  diag(add, m_mainDiag, 0x0C570100u, "gantry master state: %s", axsStateToString(state));
  return ERR_INVALID_KIN_STATE;
}

CmdResult AxsCmdRemoveFromGantry::afterCheck() {
  if (isMotionFailure(view()->uncoupleFromGantryMaster())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_MASTER);
    return ERR_INVALID_MASTER;
  }
  return STS_OK;
}

// ---- add to kinematics

namespace {

// The kinematics' velocity, state and active command; false when the
// kinematics offers no coupling view.
struct KinFacts {
  double vel = 0.0;
  std::int32_t state = 0;
  ActiveCmd active;
  std::uint32_t activeType = 0;
};

bool kinFacts(IObj& kinObj, KinFacts& out) {
  IObjKin* kin = kinObj.toIObjKin();
  auto* kview = dynamic_cast<IKinCouplingView*>(&kinObj);
  if (kin == nullptr || kview == nullptr || kin->getData() == nullptr) {
    return false;
  }
  out.vel = kin->getData()->getIpoVel();
  out.state = kview->getKinStateCode();
  out.active.frame = kview->getKinActiveCommand();
  if (out.active.frame != nullptr) {
    out.active.state = out.active.frame->getCmdState();
    const ICmd* c = out.active.frame->getCommand();
    const kin::IKinCmd* k = c != nullptr ? c->toIKinCmd() : nullptr;
    out.activeType = k != nullptr ? static_cast<std::uint32_t>(k->getCmdType()) : 0;
  }
  return true;
}

}  // namespace

AxsCmdAddToKin::AxsCmdAddToKin(bool buffered) : AxsCmdCoupling(AxsCmdType::AXS_CMD_ADD_TO_KIN, buffered, 0x090F2003u) {}

CmdResult AxsCmdAddToKin::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj*, bool) {
  if (data == nullptr || data->getID() != AxsCmdAddToKinDatum::getMyID()) {
    CmdTrace trace;
    trace.init(getCmdName(), isBuffered());
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                        trace.createTraceMsg(ERR_WRONG_DATA_ID));
    return ERR_WRONG_DATA_ID;
  }
  std::lock_guard<std::mutex> lock(m_nameMutex);
  m_requestedName = nameOf(static_cast<const AxsCmdAddToKinDatum*>(data)->get());
  if (isBuffered()) {
    m_cmdSource = source;
  }
  return STS_OK;
}

bool AxsCmdAddToKin::masterName(std::string& name) const {
  std::lock_guard<std::mutex> lock(m_nameMutex);
  name = m_requestedName;
  return !name.empty();
}

void AxsCmdAddToKin::reportNotFound(const std::string& name, bool withSource) {
  diag(withSource, m_mainDiag, 0x0C550110u, "kinematics name: %s", name.c_str());
}

CmdResult AxsCmdAddToKin::prepare(std::uint32_t level) {
  if (!isBuffered()) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_NOT_IMPLEMENTED);
    return ERR_NOT_IMPLEMENTED;
  }
  std::string name;
  IObj* kin = masterName(name) && m_objMgr != nullptr ? m_objMgr->findObject(name.c_str(), ObjectType::Kinematics) : nullptr;
  if (kin == nullptr || kin->toIObjKin() == nullptr) {
    reportNotFound(name, true);
    return ERR_PARAM_ERR_ID;
  }
  m_master = kin;
  m_masterName = name;
  return Cmd::prepare(level);
}

CmdResult AxsCmdAddToKin::checkPreCondition(IObj& master, bool add) {
  IObjKin* kin = master.toIObjKin();
  cfg::IKinCfg* kc = kin != nullptr ? kin->getKinCfg() : nullptr;
  IAxsCouplingView* own = view();
  if (kc == nullptr || m_axsData == nullptr || m_axsCfg == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "kinematics interfaces");
    return ERR_INVALID_POINTER;
  }
  cfg::KinAxsMeaning meaning = 16;
  cfg::KinAxsDir dir{};
  if (!kc->getKinAxsProperties(objNameOf(m_obj), meaning, dir) || meaning >= 16) {
    diag(add, m_mainDiag, 0x0C57010Cu, "axis type: %d, axis meaning: %s", static_cast<int>(m_axsCfg->getAxisType()),
         "not defined");
    return ERR_INVALID_AXS_TYPE;
  }
  KinFacts f;
  if (own == nullptr || !kinFacts(master, f)) {
    diag(add, m_mainDiag, 0x0C570100u, "kinematics %s offers no coupling interface", objNameOf(&master));
    return ERR_NOT_IMPLEMENTED;
  }
  const double av = m_axsData->getIpoVel();
  const bool slow = f.vel < kSlow && av < kSlow;
  const bool reset = f.active.frame != nullptr && f.activeType == kKinReset;
  const bool dummy = f.active.frame != nullptr && f.activeType == kKinDummy;
  const bool finished =
      f.active.frame == nullptr || f.active.state == CmdState::DONE || f.active.state == CmdState::ABORTED;
  bool velocityError = false;
  if (f.state == 0 || f.state == 1) {
    if (!slow) {
      velocityError = true;
    } else if (!reset && !dummy && !finished) {
      diag(add, m_mainDiag, 0x0C57010Au, "act cmd ID: %lu; type %s",
           static_cast<unsigned long>(f.active.frame->getId()), kin::getKinCmdTypeName(f.activeType));
      return ERR_ANOTHER_CMD_ACTIVE;
    }
  } else if (reset && f.state == 4) {
    velocityError = !slow;
  } else if (!slow) {
    velocityError = true;
  } else {
    diag(add, m_mainDiag, 0x0C570100u, "act state: %s", kinStateName(f.state));
    return ERR_INVALID_KIN_STATE;
  }
  if (velocityError) {
    const char* ku = nullptr;
    const char* au = nullptr;
    const double k = velInUserUnit(kc->getUnitCfg(), f.vel, ku);
    const double a = velInUserUnit(m_axsCfg->getUnitCfg(), av, au);
    diag(add, m_mainDiag, 0x0C550120u, "kinV: %0.3f %s, axsV: %0.3f %s", k, ku, a, au);
    return ERR_OBJ_MOVING;
  }
  if (add) {
    const CmdResult r = CmdHelper::opModeSwitchWithCheck(m_obj->toIObjAxs(), MOTION_AXS_OPMODE_POSITIONING,
                                                         m_opModeContext, m_mainDiag, this, true);
    if (isCmdFailure(r) || r == STS_IN_WORK) {
      return r;
    }
  }
  if (isMotionFailure(own->coupleToKinematics(master, add))) {
    return ERR_INVALID_MASTER;
  }
  return STS_OK;
}

// ---- remove from kinematics

AxsCmdRemoveFromKin::AxsCmdRemoveFromKin()
    : AxsCmdCoupling(AxsCmdType::AXS_CMD_REMOVE_FROM_KIN, false, 0x090F2004u) {}

CmdResult AxsCmdRemoveFromKin::setCmdValues(const IContainer*, const dia::CmdSourceInfo&, IObj*, bool) {
  CmdTrace trace;
  trace.init(getCmdName(), false);
  DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s", trace.createTraceMsg(ERR_WRONG_DATA_ID));
  return ERR_WRONG_DATA_ID;
}

bool AxsCmdRemoveFromKin::masterName(std::string& name) const {
  const char* n = m_obj != nullptr && m_obj->getSlave() != nullptr ? m_obj->getSlave()->getMasterName(0) : nullptr;
  name = n != nullptr ? n : "";
  return !name.empty();
}

void AxsCmdRemoveFromKin::reportNotFound(const std::string& name, bool withSource) {
  diag(withSource, m_mainDiag, 0x0C550110u, "kinematics name: %s", name.c_str());
}

CmdResult AxsCmdRemoveFromKin::checkPreCondition(IObj& master, bool add) {
  KinFacts f;
  IObjKin* kin = master.toIObjKin();
  if (view() == nullptr || !kinFacts(master, f) || m_axsData == nullptr) {
    diag(add, m_mainDiag, 0x0C570100u, "kinematics %s offers no coupling interface", objNameOf(&master));
    return ERR_NOT_IMPLEMENTED;
  }
  const bool finished = f.active.frame == nullptr || f.active.state == CmdState::DONE;
  if (f.vel >= kSlow) {
    const char* ku = nullptr;
    const char* au = nullptr;
    const double k = velInUserUnit(kin->getKinCfg() != nullptr ? kin->getKinCfg()->getUnitCfg() : nullptr, f.vel, ku);
    const double a = velInUserUnit(m_axsCfg != nullptr ? m_axsCfg->getUnitCfg() : nullptr, m_axsData->getIpoVel(), au);
    diag(add, m_mainDiag, 0x0C550120u, "kinV: %0.3f %s, axsV: %0.3f %s", k, ku, a, au);
    return ERR_OBJ_MOVING;
  }
  if (finished && (f.state == 0 || f.state == 1)) {
    return STS_OK;
  }
  diag(add, m_mainDiag, 0x0C570100u, "act state: %s", kinStateName(f.state));
  return ERR_INVALID_KIN_STATE;
}

CmdResult AxsCmdRemoveFromKin::afterCheck() {
  if (isMotionFailure(view()->uncoupleFromKinematics())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_MASTER);
    return ERR_INVALID_MASTER;
  }
  return STS_OK;
}

}  // namespace motion::core::cmd::axs
