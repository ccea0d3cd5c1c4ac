/*
 * Builds and owns the catalogues of values offered as real-time data for axes, kinematics and the
 * system, and finds the interface that a value is read from. init stores the factory and both
 * managers, starts a data layer provider if there is none yet, and fills the lists with prototype
 * containers, which RTData clones for its selections. Each entry pairs a getter with a source
 * interface, and the rtDataSource overloads lead from an owner to such an interface. RTDataHelper
 * supplies units and conversion factors. The lists hold raw owning pointers, so they are emptied
 * through clear.
 */
#include "motion/core/cfg/rt/rt_data_mgr.h"

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/core/system/execute.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/timing.h"
#include <cmath>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/obj.h"
#include "motion/core/obj_axs.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_obj.h"

namespace motion::core::cfg {

// The manager's failures carry the source file as the system names it.
#define RT_MGR_TRACE_ERR(...)                                                                      \
  do {                                                                                             \
    if (::motion::core::traceEnabled(::motion::core::TraceType::TRACE_ERROR)) {                    \
      ::motion::core::DebugTrace::doTrace(::motion::core::TraceType::TRACE_ERROR,                  \
                                          "impl/object/cfg/rt/rt_data_mgr", __func__, __LINE__, __VA_ARGS__); \
    }                                                                                              \
  } while (0)

namespace {

template <typename T, typename I, typename O>
DataEntryRT entry(const char* name, const std::function<T(const I&)>& getter, const char* type,
                  std::uint32_t unit) {
  return {name, new RTDataContainer<T, I, O>(getter, std::string("types/datalayer/") + type,
                                             static_cast<UnitValueType>(unit))};
}

// Taking the getter as a template argument gives every getter its own plain function. That is why
// axsGet<&D::getIpoPos> fits the function pointer parameter of the axsDouble helper, with no
// capture and no stored member pointer.
template <double (data::IAxsData::*G)() const>
double axsGet(const data::IAxsData& d) {
  return (d.*G)();
}
template <double (data::IKinData::*G)() const>
double kinGet(const data::IKinData& d) {
  return (d.*G)();
}
// Accepts only const getters that return std::uint64_t exactly. Getters with another signature are
// wrapped in a lambda, as in the lists below.
template <std::uint64_t (IObj::*G)() const>
std::uint64_t objGet(const IObj& o) {
  return (o.*G)();
}

// Serves both objects and the system. Which timing is read depends on the rtDataSource overload
// for the owner, not on this function.
std::uint64_t maxTimeUs(const ITiming& t) { return t.getMaxTimeUs(); }

// The command is the one active in this cycle, looked up each cycle: a
// command bound once would be read after it ended and was released.
cmd::axs::AxsCmdType activeAxsCmdType(const IObj& object) {
  cmd::ICmdFrame* frame = object.getActiveCommand();
  cmd::ICmd* command = frame != nullptr ? frame->getCommand() : nullptr;
  cmd::axs::IAxsCmd* axs = command != nullptr ? command->toIAxsCmd() : nullptr;
  return static_cast<cmd::axs::AxsCmdType>(axs != nullptr ? axs->getCmdType() : 0u);
}
// Follows the same chain as the axis variant and also falls back to 0, for example while the
// active command is not a kinematics command.
cmd::kin::KinCmdType activeKinCmdType(const IObj& object) {
  cmd::ICmdFrame* frame = object.getActiveCommand();
  cmd::ICmd* command = frame != nullptr ? frame->getCommand() : nullptr;
  cmd::kin::IKinCmd* kin = command != nullptr ? command->toIKinCmd() : nullptr;
  return kin != nullptr ? kin->getCmdType() : static_cast<cmd::kin::KinCmdType>(0u);
}

// Entries every object has, in the order both catalogues list them.
void addCmdIds(std::vector<DataEntryRT>& list) {
  list.push_back(entry<std::uint64_t, IObj, IObj>("state/values/act-cmd/cmd-id", objGet<&IObj::getExecCmdID>, "uint64", UNIT_VALUE_NONE));
  // The braces reject a narrowing conversion at compile time. If the line getter ever returned a
  // signed type, this entry would stop compiling instead of publishing wrapped values.
  list.push_back(entry<std::uint64_t, IObj, IObj>(
      "state/values/act-cmd/src/line", [](const IObj& o) { return std::uint64_t{o.getExecCmdSrcLine()}; }, "uint64", UNIT_VALUE_NONE));
}
void addTicksAndIds(std::vector<DataEntryRT>& list) {
  list.push_back(entry<std::uint64_t, IObj, IObj>("state/diag/prep-tick", objGet<&IObj::getPrepTick>,
                                                  "uint64", UNIT_VALUE_NONE));
  list.push_back(entry<std::uint64_t, IObj, IObj>(
      "state/diag/exec-tick", [](const IObj& o) { return o.getExecTick(); }, "uint64", UNIT_VALUE_NONE));
  list.push_back(entry<std::uint64_t, IObj, IObj>("state/diag/inbuffer-cmd-id", objGet<&IObj::getNewestAddedCmdID>, "uint64", UNIT_VALUE_NONE));
  list.push_back(entry<std::uint64_t, IObj, IObj>("state/diag/prep-start-cmd-id", objGet<&IObj::getPrepStartCmdID>, "uint64", UNIT_VALUE_NONE));
  list.push_back(entry<std::uint64_t, IObj, IObj>("state/diag/prep-cmd-id", objGet<&IObj::getPrepFinishCmdID>, "uint64", UNIT_VALUE_NONE));
  // The same getter as for state/values/act-cmd/cmd-id; the executing command's id is published
  // under two names, so a change to one entry usually concerns the other.
  list.push_back(entry<std::uint64_t, IObj, IObj>("state/diag/exec-cmd-id", objGet<&IObj::getExecCmdID>,
                                                  "uint64", UNIT_VALUE_NONE));
  list.push_back(entry<std::uint64_t, ITiming, IObj>("state/diag/exec-time/max", maxTimeUs, "uint64",
                                                      UNIT_VALUE_NONE));
}
void addDiagAndErrLevel(std::vector<DataEntryRT>& list) {
  list.push_back(entry<std::uint32_t, dia::IDia, IObj>(
      "state/diag-info/diag-main", [](const dia::IDia& d) { return d.getMainDiagCode(); }, "uint32",
      UNIT_VALUE_NONE));
  list.push_back(entry<std::uint32_t, dia::IDia, IObj>(
      "state/diag-info/diag-detail", [](const dia::IDia& d) { return d.getDetailedDiagCode(); }, "uint32",
      UNIT_VALUE_NONE));
  // The error level is read with load() on every call of the getter, so the entry follows the
  // current level and does not keep the one found when the catalogue was built.
  list.push_back(entry<ErrLevel, IObj, IObj>(
      "state/err-level", [](const IObj& o) { return o.getErrLevel()->load(); }, "uint32", UNIT_VALUE_NONE));
}
void addPrepBufferCount(std::vector<DataEntryRT>& list) {
  list.push_back(entry<std::uint64_t, IObj, IObj>("state/diag/cmds-in-prep-buffer",
                                                  objGet<&IObj::getNumberOfPrepBufferCmds>, "uint64",
                                                  UNIT_VALUE_NONE));
}

// The shared entries are written with their published names; the object
// lists carry the state nodes' address pattern in front of them.
void addObjectPattern(std::vector<DataEntryRT>& list, const char* pattern) {
  for (auto& e : list) {
    e.name = pattern + e.name;
  }
}

}  // namespace

// In this and the following overloads the second parameter is unnamed and its value is never read;
// only its type selects the source. A null result here means that the object is no axis or has no
// data. The object itself must not be null.
data::IAxsData* rtDataSource(IObj* object, data::IAxsData*) {
  IObjAxs* axs = object->toIObjAxs();
  return axs != nullptr ? axs->getData() : nullptr;
}
data::IKinData* rtDataSource(IObj* object, data::IKinData*) {
  IObjKin* kin = object->toIObjKin();
  return kin != nullptr ? kin->getData() : nullptr;
}
// Accepts a null object and passes it on as a null source, like the two command overloads that
// follow.
statemachine::axs::IStateAxs* rtDataSource(IObj* object, statemachine::axs::IStateAxs*) {
  IObjAxs* axis = object != nullptr ? object->toIObjAxs() : nullptr;
  return axis != nullptr ? axis->getStm() : nullptr;
}
// Returns the command that is active at the moment of the call. The pointer must not be kept
// across cycles, since the command can end and be released.
cmd::axs::IAxsCmd* rtDataSource(IObj* object, cmd::axs::IAxsCmd*) {
  cmd::ICmdFrame* frame = object != nullptr ? object->getActiveCommand() : nullptr;
  cmd::ICmd* command = frame != nullptr ? frame->getCommand() : nullptr;
  return command != nullptr ? command->toIAxsCmd() : nullptr;
}
cmd::kin::IKinCmd* rtDataSource(IObj* object, cmd::kin::IKinCmd*) {
  cmd::ICmdFrame* frame = object != nullptr ? object->getActiveCommand() : nullptr;
  cmd::ICmd* command = frame != nullptr ? frame->getCommand() : nullptr;
  return command != nullptr ? command->toIKinCmd() : nullptr;
}
dia::IDia* rtDataSource(IObj* object, dia::IDia*) { return object->getDiagnosis(); }
ITiming* rtDataSource(IObj* object, ITiming*) { return object->getTiming(); }
IObj* rtDataSource(IObj* object, IObj*) { return object; }
// The value generation's timing of the kernel's execution object.
ITiming* rtDataSource(ISystem* system, ITiming*) {
  IExecute* execute = system != nullptr ? system->getExecute() : nullptr;
  return execute != nullptr ? execute->getTiming() : nullptr;
}
state::IStateMachine* rtDataSource(ISystem* system, state::IStateMachine*) { return system->getStateMachine(); }
dia::IDia* rtDataSource(ISystem* system, dia::IDia*) { return system->getDiagnosis(); }

// Writes unit and objType only when the whole chain down to the unit configuration exists. For a
// null object, another object type or a missing configuration both keep the values they came in
// with, so the caller has to preset them.
void RTDataHelper::getUnitFromObj(IObj* object, ObjectType type, UnitValueType valueType, Unit& unit,
                                  UnitObjType& objType) {
  if (object == nullptr) {
    return;
  }
  if (type == ObjectType::Axis) {
    IObjAxs* axis = object->toIObjAxs();
    const IAxsCfg* axisCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
    if (axisCfg != nullptr && axisCfg->getUnitCfg() != nullptr) {
      unit = axisCfg->getUnitCfg()->getUnit(valueType);
      // Every axis type other than rotational is treated as linear here.
      objType = axisCfg->getAxisType() == AXS_TYPE_ROTATIONAL ? UNIT_OBJ_ROTATIONAL : UNIT_OBJ_LINEAR;
    }
  } else if (type == ObjectType::Kinematics) {
    IObjKin* kin = object->toIObjKin();
    const IKinCfg* kinCfg = kin != nullptr ? kin->getKinCfg() : nullptr;
    if (kinCfg != nullptr && kinCfg->getUnitCfg() != nullptr) {
      unit = kinCfg->getUnitCfg()->getUnit(valueType);
      // A kinematics can combine linear and rotational axes, so no single kind fits.
      objType = UNIT_OBJ_ANY;
    }
  }
}

void RTDataHelper::kinPosConvFactors(IObj* object, obj_manager::IObjectManager* objects, KinPosArray& factors) {
  IObjKin* kin = object != nullptr ? object->toIObjKin() : nullptr;
  const IKinCfg* kinCfg = kin != nullptr ? kin->getKinCfg() : nullptr;
  if (kinCfg == nullptr) {
    return;
  }
  // One SI unit of each axis value, in the unit of that value.
  const KinPosArray ones = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  // Starts from the caller's factors, so a slot that the conversion does not write keeps its old
  // factor.
  KinPosArray converted = factors;
  std::string text;
  (void)UnitHelperObject::kinPosFromSI(*kinCfg, objects, ones.data(), converted.data(), true, text, nullptr);
  for (std::size_t i = 0; i < factors.size(); ++i) {
    // The result of the call above is ignored and each slot is judged alone: a NaN or infinity
    // leaves the previous factor in place, while the other slots are still updated.
    if (std::isfinite(converted[i])) {
      factors[i] = converted[i];
    }
  }
}



RTDataMgr::RTDataMgr() = default;

// The names are the state nodes' address patterns; init cuts them to what
// clients request.
void RTDataMgr::initGlobalRTDataNodes() {

  // These names contain no star, so init shortens them with removeNRTSubStrGlobal and not with the
  // function used for the object lists.
  m_globalRTDataNodes.push_back(entry<std::uint32_t, dia::IDia, ISystem>(
      "motion/state/diag-info/diag-main", [](const dia::IDia& d) { return d.getMainDiagCode(); }, "uint32",
      UNIT_VALUE_NONE));
  m_globalRTDataNodes.push_back(entry<std::uint32_t, dia::IDia, ISystem>(
      "motion/state/diag-info/diag-detail", [](const dia::IDia& d) { return d.getDetailedDiagCode(); }, "uint32",
      UNIT_VALUE_NONE));
  m_globalRTDataNodes.push_back(entry<state::StateIDType, state::IStateMachine, ISystem>(
      "motion/state/opstate", [](const state::IStateMachine& s) { return s.getState(); }, "uint32", UNIT_VALUE_NONE));
  // Microseconds; the system's time values are never converted.
  m_globalRTDataNodes.push_back(
      entry<std::uint64_t, ITiming, ISystem>("motion/state/diag/exec-time/max", maxTimeUs, "uint64", 6));
}

void RTDataMgr::initAxsRTDataNodes() {
  using D = data::IAxsData;
  // The getter is a plain function pointer, which axsGet provides. All entries made this way are
  // published as float64; other value types call entry directly.
  auto axsDouble = [this](const char* name, double (*getter)(const D&), std::uint32_t unit) {
    m_axsRTDataNodes.push_back(entry<double, D, IObj>(name, getter, "float64", unit));
  };
  axsDouble("state/values/ipo/pos", axsGet<&D::getIpoPos>, 0);
  axsDouble("state/values/ipo/vel", axsGet<&D::getIpoVel>, 1);
  axsDouble("state/values/ipo/acc", axsGet<&D::getIpoAcc>, 2);
  axsDouble("state/values/ipo/jrk", axsGet<&D::getIpoJrk>, 3);
  axsDouble("state/values/ipo-add/dist-from-start", axsGet<&D::getDistFromStart>, 0);
  axsDouble("state/values/ipo-add/dist-to-target", axsGet<&D::getDistToTarget>, 0);
  axsDouble("state/values/ipo-add/time-from-start", axsGet<&D::getTimeFromStart>, 6);
  axsDouble("state/values/ipo-add/time-to-target", axsGet<&D::getTimeToTarget>, 6);
  axsDouble("state/values/actual/pos", axsGet<&D::getActualPos>, 0);
  axsDouble("state/values/actual/vel", axsGet<&D::getActualVel>, 1);
  axsDouble("state/values/actual/acc", axsGet<&D::getActualAcc>, 2);
  axsDouble("state/values/actual/trq", axsGet<&D::getActualTrq>, 5);
  axsDouble("state/values/extrapolated-actual/pos", axsGet<&D::getExtrapolatedActualPos>, 0);
  axsDouble("state/values/extrapolated-actual/vel", axsGet<&D::getExtrapolatedActualVel>, 1);
  axsDouble("state/values/extrapolated-actual/acc", axsGet<&D::getExtrapolatedActualAcc>, 2);
  axsDouble("state/values/actual/dist-left", axsGet<&D::getDistLeft>, 0);
  axsDouble("state/values/act-cmd/pos", axsGet<&D::getActiveCmdPos>, 0);
  axsDouble("state/values/act-cmd/vel", axsGet<&D::getActiveCmdVel>, 1);
  axsDouble("state/values/act-cmd/trq", axsGet<&D::getActiveCmdTrq>, 5);
  // Added in the middle on purpose of order: getAllowedRTData of RTData lists the names in the
  // sequence they are pushed here, so moving a call changes the list clients see.
  addCmdIds(m_axsRTDataNodes);
  axsDouble("state/values/override", axsGet<&D::getOverrideValueUser>, UNIT_VALUE_NONE);
  axsDouble("state/values/acc-override", axsGet<&D::getAccOverrideValueUser>, UNIT_VALUE_NONE);
  m_axsRTDataNodes.push_back(entry<std::uint64_t, D, IObj>(
      "state/functions/coupling/sync-slaves", [](const D& data) { return std::uint64_t{data.getSyncSlavesCnt()}; }, "uint64", UNIT_VALUE_NONE));
  m_axsRTDataNodes.push_back(entry<data::SyncMotionState, D, IObj>(
      "state/functions/coupling/sync-state", [](const D& data) { return data.getSyncMotionState(); }, "uint32",
      UNIT_VALUE_NONE));
  addTicksAndIds(m_axsRTDataNodes);
  m_axsRTDataNodes.push_back(entry<std::uint32_t, D, IObj>(
      "state/diag/invalid-at-telegrams", [](const D& data) { return data.getAllAtTelegramErrorsCnt(); },
      "uint32", UNIT_VALUE_NONE));
  addDiagAndErrLevel(m_axsRTDataNodes);
  m_axsRTDataNodes.push_back(entry<bool, D, IObj>(
      "state/interrupt", [](const D& data) { return data.getInterruptActive(); }, "bool8", UNIT_VALUE_NONE));
  m_axsRTDataNodes.push_back(entry<statemachine::PlcOpenStateAxis, statemachine::axs::IStateAxs, IObj>(
      "state/opstate/plcopen", [](const statemachine::axs::IStateAxs& s) { return s.getState(); }, "uint32",
      UNIT_VALUE_NONE));
  m_axsRTDataNodes.push_back(
      entry<cmd::axs::AxsCmdType, IObj, IObj>("state/cmd-type", activeAxsCmdType, "uint32", UNIT_VALUE_NONE));
  addPrepBufferCount(m_axsRTDataNodes);
  // Must remain the last step, after the shared helpers have added their entries.
  addObjectPattern(m_axsRTDataNodes, "motion/axs/*/");
}

void RTDataMgr::initKinRTDataNodes() {
  using K = data::IKinData;
  auto kinDouble = [this](const char* name, double (*getter)(const K&), std::uint32_t unit) {
    m_kinRTDataNodes.push_back(entry<double, K, IObj>(name, getter, "float64", unit));
  };
  // Positions of a kinematics are whole arrays, one value per slot, so each is a single entry of
  // type array-of-float64. The lambdas passed in capture nothing and therefore convert to the
  // function pointer.
  auto kinArray = [this](const char* name, KinPosArray (*getter)(const K&)) {
    m_kinRTDataNodes.push_back(entry<KinPosArray, K, IObj>(name, getter, "array-of-float64", 0));
  };
  kinArray("state/values/ipo/pos", [](const K& d) { return d.getIpoPos(); });
  kinDouble("state/values/ipo/vel", kinGet<&K::getIpoVel>, 1);
  kinDouble("state/values/ipo/acc", kinGet<&K::getIpoAcc>, 2);
  kinDouble("state/values/ipo/jrk", kinGet<&K::getIpoJrk>, 3);
  kinDouble("state/values/ipo-add/dist-from-start", kinGet<&K::getDistFromStart>, 0);
  kinDouble("state/values/ipo-add/dist-to-target", kinGet<&K::getDistToTarget>, 0);
  kinDouble("state/values/ipo-add/time-from-start", kinGet<&K::getTimeFromStart>, 6);
  kinDouble("state/values/ipo-add/time-to-target", kinGet<&K::getTimeToTarget>, 6);
  kinArray("state/values/actual/pos", [](const K& d) { return d.getActualPos(); });
  kinDouble("state/values/actual/vel", kinGet<&K::getActualVel>, 1);
  kinDouble("state/values/actual/acc", kinGet<&K::getActualAcc>, 2);
  kinDouble("state/values/actual/jrk", kinGet<&K::getActualJrk>, 3);
  kinArray("state/values/act-cmd/pos", [](const K& d) { return d.getActiveCmdPos(); });
  m_kinRTDataNodes.push_back(entry<cmd::kin::CmdTargetCOS, K, IObj>(
      "state/values/act-cmd/target-coord-system", [](const K& d) { return d.getActiveCmdCOS(); }, "uint32",
      UNIT_VALUE_NONE));
  addCmdIds(m_kinRTDataNodes);
  kinDouble("state/values/override", kinGet<&K::getOverrideValueUser>, UNIT_VALUE_NONE);
  kinDouble("state/values/acc-override", kinGet<&K::getAccOverrideValueUser>, UNIT_VALUE_NONE);
  addTicksAndIds(m_kinRTDataNodes);
  addDiagAndErrLevel(m_kinRTDataNodes);
  m_kinRTDataNodes.push_back(entry<bool, K, IObj>(
      "state/interrupt", [](const K& d) { return d.getInterruptActive(); }, "bool8", UNIT_VALUE_NONE));
  // Unlike the axis entry, which reads the PLCopen state from the state machine interface, this
  // one takes it from the kinematics data.
  m_kinRTDataNodes.push_back(entry<statemachine::PlcOpenStateGroup, K, IObj>(
      "state/opstate/plcopen", [](const K& d) { return d.getPLCOpenState(); }, "uint32", UNIT_VALUE_NONE));
  m_kinRTDataNodes.push_back(
      entry<cmd::kin::KinCmdType, IObj, IObj>("state/cmd-type", activeKinCmdType, "uint32", UNIT_VALUE_NONE));
  addPrepBufferCount(m_kinRTDataNodes);
  addObjectPattern(m_kinRTDataNodes, "motion/kin/*/");
}

RTDataMgr::~RTDataMgr() { stop(); }

// Fills the list of cyclic axis status fields. These containers get a type name and a byte size
// but no getter, and the names begin with a slash and are not shortened by init. The size has to
// match the type by hand, for example uint16 with 2.
void RTDataMgr::initAxisCyclicStatusRTData() {
  // The widest fields come first. Laid end to end in this order they start at bytes 0, 8, 16, 24
  // and 28, the one-byte flags follow from 30, and every field sits on a multiple of its own size.
  // The total is 46 bytes.
  static const struct {
    const char* name;
    const char* type;
    std::uint32_t size;
  } FIELDS[] = {{"/ActualPos", "float64", 8},       {"/ActualVel", "float64", 8},
                {"/ActualTRQ", "float64", 8},       {"/PlcOpenState", "uint32", 4},
                {"/DriveStatusWord", "uint16", 2},  {"/DataValid", "bool8", 1},
                {"/Homed", "bool8", 1},             {"/Standstill", "bool8", 1},
                {"/PowerReady", "bool8", 1},        {"/PowerOn", "bool8", 1},
                {"/HasError", "bool8", 1},          {"/HasWarning", "bool8", 1},
                {"/AxisFollowCommand", "bool8", 1}, {"/InPosition", "bool8", 1},
                {"/InVelocity", "bool8", 1},        {"/InTorque", "bool8", 1},
                {"/InSynchronization", "bool8", 1}, {"/OverrideIsZero", "bool8", 1},
                {"/ActualSafeMode", "bool8", 1},    {"/TorqueCtrlPosVelLim", "bool8", 1},
                {"/TorqueCtrlNegVelLim", "bool8", 1}};
  for (const auto& field : FIELDS) {
    m_axisCyclicStatusRTData.push_back(
        {field.name, new RTCSDataContainer(std::string("types/datalayer/") + field.type, field.size)});
  }
}

// Checks and stores its arguments one by one, so a failed call can leave the earlier ones set. It
// can be called again: an existing provider is reused and the lists are rebuilt from empty.
bool RTDataMgr::init(comm::datalayer::IDataLayerFactory* factory, obj_manager::IObjectManager* objects,
                     data_mgr::IDataProviderMgr* providers) {
  if (factory == nullptr) {
    RT_MGR_TRACE_ERR("dlFactory is nullptr.");
    return false;
  }
  m_dlFactory = factory;
  // Created and started only once. A call that failed later on, say for a null object manager,
  // does not create a second provider when it is repeated.
  if (m_dlProviderRT == nullptr) {
    m_dlProviderRT = factory->createProvider("inproc:///tmp/datalayer/backend");
    if (m_dlProviderRT == nullptr) {
      RT_MGR_TRACE_ERR("creation of m_dlProviderRT failed.");
      return false;
    }
    m_dlProviderRT->start();
  }
  if (objects == nullptr) {
    RT_MGR_TRACE_ERR("objMgr is nullptr.");
    return false;
  }
  m_objMgr = objects;
  if (providers == nullptr) {
    RT_MGR_TRACE_ERR("dataProviderMgr is nullptr.");
    return false;
  }
  m_dataProviderMgr = providers;
  // Without this a second init would append every entry again, and each name would be listed
  // twice.
  clear();
  initKinRTDataNodes();
  initAxsRTDataNodes();
  initGlobalRTDataNodes();
  initAxisCyclicStatusRTData();
  // The entries were built with full address patterns, while setRTData compares against the short
  // names. A name without the expected pattern ends init with false.
  for (auto* list : {&m_kinRTDataNodes, &m_axsRTDataNodes}) {
    for (auto& e : *list) {
      if (!removeNRTSubStr(e.name)) {
        return false;
      }
    }
  }
  for (auto& e : m_globalRTDataNodes) {
    if (!removeNRTSubStrGlobal(e.name)) {
      return false;
    }
  }
  return true;
}

// Deletes the prototypes and status containers and empties all lists. References obtained from
// getAllowedRTData then show an empty list, and pointers to prototypes taken from it are invalid.
// Clones made by RTData are separate objects with their own owner.
void RTDataMgr::clear() {
  for (auto* list : {&m_kinRTDataNodes, &m_axsRTDataNodes, &m_globalRTDataNodes}) {
    for (DataEntryRT& e : *list) {
      delete e.prototype;
      e.prototype = nullptr;
    }
    list->clear();
  }
  for (CSDataEntryRT& e : m_axisCyclicStatusRTData) {
    delete e.container;
    e.container = nullptr;
  }
  m_axisCyclicStatusRTData.clear();
}

// The provider pointer marks whether there is anything to stop, so a second call, such as the one
// from the destructor, returns at once. The lists need no care in that case, because init fills
// them only after the provider exists.
void RTDataMgr::stop() {
  if (m_dlProviderRT == nullptr) {
    return;
  }
  clear();
  delete m_dlProviderRT;
  m_dlProviderRT = nullptr;
}

bool RTDataMgr::removeNRTSubStr(std::string& name) {
  const auto star = name.find('*');
  if (star == std::string::npos) {
    return false;
  }
  name = star + 2 <= name.size() ? name.substr(star + 2) : std::string();
  return true;
}

bool RTDataMgr::removeNRTSubStrGlobal(std::string& name) {
  const auto at = name.find("motion/");
  if (at == std::string::npos) {
    return false;
  }
  // 7 is the length of motion/, so motion/state/opstate becomes state/opstate.
  name.erase(at, 7);
  return true;
}

// Returns a reference to the manager's own list, not a copy. No lock is taken, so init and stop
// must not run while a caller is going through the list.
const std::vector<DataEntryRT>& RTDataMgr::getAllowedRTData(ObjectType type) const {
  switch (type) {
    case ObjectType::Axis:
      return m_axsRTDataNodes;
    case ObjectType::Kinematics:
      return m_kinRTDataNodes;
    case ObjectType::Undefined:
      return m_globalRTDataNodes;
    default: {
      // Static, because the function returns a reference and a local vector would be gone by the
      // time the caller reads it.
      static const std::vector<DataEntryRT> none;
      RT_MGR_TRACE_ERR("undefined objType %d", static_cast<int>(type));
      return none;
    }
  }
}

}  // namespace motion::core::cfg
