#include "motion/core/cfg/rt/rt_data_mgr.h"

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"
#include "motion/core/state/i_state_machine.h"

namespace motion::core::cfg::rt {

namespace {

template <typename T, typename I, typename O>
DataEntryRT entry(const char* name, T (*getter)(const I&), const I* (*source)(O*), const char* type,
                  std::uint32_t unit) {
  return {name, std::make_shared<RTDataContainer<T, I, O>>(getter, source, std::string("types/datalayer/") + type,
                                                           unit)};
}

template <double (data::IAxsData::*G)() const>
double axsGet(const data::IAxsData& d) {
  return (d.*G)();
}

const data::IAxsData* axsData(IObj* o) {
  IObjAxs* axs = o->toIObjAxs();
  return axs != nullptr ? axs->getData() : nullptr;
}
const dia::IDia* objDia(IObj* o) { return o->getDiagnosis(); }
const IObj* self(IObj* o) { return o; }
const dia::IDia* sysDia(ISystem* s) { return s->getDiagnosis(); }
const state::IStateMachine* sysStm(ISystem* s) { return s->getStateMachine(); }

void addObjectCommon(std::vector<DataEntryRT>& list) {
  list.push_back(entry<std::uint64_t, IObj, IObj>(
      "state/diag/exec-tick", [](const IObj& o) { return o.getExecTick(); }, self, "uint64", UNIT_VALUE_NONE));
  list.push_back(entry<std::uint32_t, dia::IDia, IObj>(
      "state/diag-info/diag-main", [](const dia::IDia& d) { return d.getMainDiagCode(); }, objDia, "uint32",
      UNIT_VALUE_NONE));
  list.push_back(entry<std::uint32_t, dia::IDia, IObj>(
      "state/diag-info/diag-detail", [](const dia::IDia& d) { return d.getDetailedDiagCode(); }, objDia, "uint32",
      UNIT_VALUE_NONE));
  list.push_back(entry<std::uint32_t, IObj, IObj>(
      "state/err-level", [](const IObj& o) { return static_cast<std::uint32_t>(o.getErrLevel()); }, self, "uint32",
      UNIT_VALUE_NONE));
}

}  // namespace

RTDataMgr::RTDataMgr() {
  m_globalRTDataNodes.push_back(entry<std::uint32_t, dia::IDia, ISystem>(
      "state/diag-info/diag-main", [](const dia::IDia& d) { return d.getMainDiagCode(); }, sysDia, "uint32",
      UNIT_VALUE_NONE));
  m_globalRTDataNodes.push_back(entry<std::uint32_t, dia::IDia, ISystem>(
      "state/diag-info/diag-detail", [](const dia::IDia& d) { return d.getDetailedDiagCode(); }, sysDia, "uint32",
      UNIT_VALUE_NONE));
  m_globalRTDataNodes.push_back(entry<std::uint32_t, state::IStateMachine, ISystem>(
      "state/opstate", [](const state::IStateMachine& s) { return static_cast<std::uint32_t>(s.getState()); },
      sysStm, "uint32", UNIT_VALUE_NONE));

  using D = data::IAxsData;
  auto axsDouble = [this](const char* name, double (*getter)(const D&), std::uint32_t unit) {
    m_axsRTDataNodes.push_back(entry<double, D, IObj>(name, getter, axsData, "float64", unit));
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
  axsDouble("state/values/override", axsGet<&D::getOverrideValueUser>, UNIT_VALUE_NONE);
  axsDouble("state/values/acc-override", axsGet<&D::getAccOverrideValueUser>, UNIT_VALUE_NONE);
  m_axsRTDataNodes.push_back(entry<std::uint64_t, D, IObj>(
      "state/functions/coupling/sync-slaves", [](const D& data) { return std::uint64_t{data.getSyncSlavesCnt()}; },
      axsData, "uint64", UNIT_VALUE_NONE));
  m_axsRTDataNodes.push_back(entry<std::uint32_t, D, IObj>(
      "state/functions/coupling/sync-state",
      [](const D& data) { return static_cast<std::uint32_t>(data.getSyncMotionState()); }, axsData, "uint32",
      UNIT_VALUE_NONE));
  m_axsRTDataNodes.push_back(entry<std::uint32_t, D, IObj>(
      "state/diag/invalid-at-telegrams", [](const D& data) { return data.getAllAtTelegramErrorsCnt(); }, axsData,
      "uint32", UNIT_VALUE_NONE));
  addObjectCommon(m_axsRTDataNodes);
  addObjectCommon(m_kinRTDataNodes);
}

RTDataMgr::~RTDataMgr() { stop(); }

bool RTDataMgr::init(comm::datalayer::IDataLayerFactory* factory, obj_manager::IObjectManager* objects,
                     data_mgr::IDataProviderMgr* providers, comm::datalayer::IProvider* provider) {
  if (factory == nullptr) {
    MOV_TRACE_ERR("dlFactory is nullptr.");
    return false;
  }
  m_dlFactory = factory;
  if (provider != nullptr) {
    stop();
    m_dlProviderRT = provider;
  } else if (m_dlProviderRT == nullptr) {
    m_dlProviderRT = factory->createProvider("inproc:///tmp/datalayer/backend");
    if (m_dlProviderRT == nullptr) {
      MOV_TRACE_ERR("creation of m_dlProviderRT failed.");
      return false;
    }
    m_ownsProvider = true;
    m_dlProviderRT->start();
  }
  m_objMgr = objects;
  m_dataProviderMgr = providers;
  return objects != nullptr && providers != nullptr;
}

void RTDataMgr::stop() {
  if (m_dlProviderRT != nullptr && m_ownsProvider) {
    m_dlProviderRT->stop();
    delete m_dlProviderRT;
  }
  m_dlProviderRT = nullptr;
  m_ownsProvider = false;
}

const std::vector<DataEntryRT>& RTDataMgr::getAllowedRTData(ObjectType type) const {
  switch (type) {
    case ObjectType::Axis:
      return m_axsRTDataNodes;
    case ObjectType::Kinematics:
      return m_kinRTDataNodes;
    default:
      return m_globalRTDataNodes;
  }
}

}  // namespace motion::core::cfg::rt
