#include "features/scheduler_mgmt/scheduler_mgmt3.h"

#include <flatbuffers/flatbuffers.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cem_scheduler_generated.h"
#include "ethercat_master/ethercat_master.h"
#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"
#include "features/node_builder/node_builder_factory.h"
#include "features/scheduler_mgmt/factories/ethercat_callable_factory2.h"
#include "features/trace_mgmt/cem_trace.h"
#include "metadata_generated.h"

namespace comm::ethercat::master {

namespace sfb = comm::ethercat::master::fbs::sched;

uint32_t SchedulerMgmt3::u32GetIdentifier(std::string& out) const {
  INodeBuilderInstance* builder = nullptr;
  if (id() == nullptr || cemFailed(id()->u32GetNodeBuilderInstance(&builder)) || builder == nullptr)
    return CEM_E_FAILED;
  out = builder->getInstanceAddress();
  for (char& c : out)
    if (c == '/') c = '-';
  return CEM_S_OK;
}

uint32_t SchedulerMgmt3::u32RegisterCallableFactory() {
  common::scheduler::IScheduler3* scheduler = nullptr;
  if (const uint32_t r = md()->u32GetScheduler3(&scheduler); cemFailed(r)) return r;
  if (scheduler == nullptr) return CEM_S_OK;
  auto factory = std::make_shared<EthercatCallableFactory2>(md(), id());
  std::string name;
  if (cemFailed(u32GetIdentifier(name))) return CEM_E_FAILED;
  // Stored first: the scheduler creates the proposed callables during the
  // registration, and their switches look the factory up.
  id()->u32SetCallableFactory2(factory);
  if (scheduler->registerCallableFactory(factory, name) != common::scheduler::SCHED_S_OK) {
    id()->u32SetCallableFactory2(nullptr);
    return CEM_E_FAILED;
  }
  return id()->u32SetCallableFactory2(factory);
}

uint32_t SchedulerMgmt3::u32UnregisterCallableFactory(bool boPurge) {
  common::scheduler::IScheduler3* scheduler = nullptr;
  if (const uint32_t r = md()->u32GetScheduler3(&scheduler); cemFailed(r)) return r;
  if (scheduler == nullptr) return CEM_E_FAILED;
  std::shared_ptr<EthercatCallableFactory2> factory;
  if (const uint32_t r = id()->u32GetCallableFactory2(factory); cemFailed(r)) return r;
  if (!factory) return CEM_E_FAILED;
  CEM_INST_MSG(m_u32TraceIndex, "u32UnregisterCallableFactory boPurge: %d", boPurge ? 1 : 0);
  scheduler->unregisterCallableFactory(factory, boPurge);
  return id()->u32SetCallableFactory2(nullptr);
}

uint32_t SchedulerMgmt3::u32RegisterSystemComponent() {
  CEM_INST_MSG(m_u32TraceIndex, "\nu32RegisterSystemComponent");
  uint32_t result = CEM_E_FAILED;
  do {
    common::systemhandler::ISystemState2* handler = nullptr;
    md()->u32GetSystemStateHandler(&handler);
    std::string identifier;
    char name[CEM_TEXT_SIZE] = {};
    if (handler == nullptr || cemFailed(u32GetIdentifier(identifier)) ||
        cemFailed(id()->u32GetInstanceName(name, sizeof name)))
      break;
    flatbuffers::FlatBufferBuilder b(1024);
    auto ops = comm::datalayer::CreateAllowedOperations(b, true, false, false, false, false);
    std::vector<flatbuffers::Offset<comm::datalayer::Reference>> refs{
        comm::datalayer::CreateReference(b, b.CreateString("readType"), b.CreateString("types/systemhandler/state"))};
    auto metadata = comm::datalayer::CreateMetadata(
        b, comm::datalayer::NodeClass_Variable, ops,
        b.CreateString("Activates the Master Interface for the Realtime Ethernet system EtherCAT"), b.CreateString(""),
        b.CreateString(std::string("EtherCAT Master-") + name), comm::datalayer::DisplayFormat_Auto, 0, 0,
        b.CreateVectorOfSortedTables(&refs));
    auto idText = b.CreateString(identifier);
    auto kind = sfb::CreateComponentKind(b, 7);
    const auto start = b.StartTable();
    b.AddOffset(4, idText);
    b.AddOffset(6, kind);
    b.AddOffset(8, metadata);
    b.Finish(flatbuffers::Offset<void>(b.EndTable(start)));
    comm::datalayer::Variant description;
    description.setNotOwned(comm::datalayer::VariantType::FLATBUFFERS, b.GetBufferPointer(), b.GetSize());
    auto component = handler->registerComponent(description);
    if (!component) break;
    result = id()->u32SetSystemComponent(component);
  } while (false);
  CEM_INST_MSG(m_u32TraceIndex, "\nu32RegisterSystemComponent END status: %x", result);
  return result;
}

uint32_t SchedulerMgmt3::u32UnregisterSystemComponent() {
  CEM_INST_MSG(m_u32TraceIndex, "\nu32UnregisterSystemComponent");
  std::shared_ptr<common::systemhandler::IComponent> component;
  uint32_t result = id()->u32GetSystemComponent(component);
  if (cemSucceeded(result) && !component) result = CEM_E_FAILED;
  if (cemSucceeded(result)) {
    component->unregister();
    result = id()->u32SetSystemComponent(nullptr);
  }
  CEM_INST_MSG(m_u32TraceIndex, "\nu32UnregisterSystemComponent END status %x", result);
  return result;
}

uint32_t SchedulerMgmt3::getSystemStateByEthercatState(eECM_State state, eCEM_SystemComponentState commanded) {
  switch (state) {
    case eECM_State_PREOP: return eCEM_SystemComponentState_SETUP;
    case eECM_State_UNKNOWN:
    case eECM_State_INIT:
      return commanded == eCEM_SystemComponentState_SERVICE ? eCEM_SystemComponentState_SERVICE
                                                            : eCEM_SystemComponentState_SETUP;
    case eECM_State_SAFEOP:
    case eECM_State_OP: return eCEM_SystemComponentState_OPERATING;
    default: return eCEM_SystemComponentState_NONE;
  }
}

uint32_t SchedulerMgmt3::u32PublishSystemComponentState(eECM_State state) {
  CEM_INST_MSG(m_u32TraceIndex, "\nu32PublishSystemComponentState state: %x", static_cast<unsigned>(state));
  std::shared_ptr<common::systemhandler::IComponent> component;
  id()->u32GetSystemComponent(component);
  uint32_t result = CEM_E_FAILED;
  if (component) {
    eCEM_SystemComponentState commanded = eCEM_SystemComponentState_NONE;
    result = u32GetCommandedComponentState(&commanded);
    if (cemSucceeded(result))
      component->setState(common::systemhandler::ComponentState(getSystemStateByEthercatState(state, commanded)));
  }
  CEM_INST_MSG(m_u32TraceIndex, "\nu32PublishSystemComponentState status: 0x%08x", result);
  return result;
}

uint32_t SchedulerMgmt3::u32GetCommandedComponentState(eCEM_SystemComponentState* state) {
  if (state == nullptr) return CEM_E_FAILED;
  std::shared_ptr<EthercatCallableFactory2> factory;
  id()->u32GetCallableFactory2(factory);
  if (!factory) return CEM_S_OK;
  std::vector<std::shared_ptr<EthercatCallable2>> callables;
  factory->getEthercatCallables2(callables);
  for (const auto& c : callables) {
    eCEM_CallableType type = eCEM_CallableType_UNDEFINED;
    c->u32GetType(&type);
    if (type != eCEM_CallableType_CYCLIC && type != eCEM_CallableType_BASE_CYCLE_BEGIN) continue;
    CurrentState commanded = 0;
    c->u32GetCommandedState(commanded);
    switch (commanded) {
      case CEM_CURRENT_STATE_SETUP: *state = eCEM_SystemComponentState_SETUP; break;
      case CEM_CURRENT_STATE_SERVICE: *state = eCEM_SystemComponentState_SERVICE; break;
      case CEM_CURRENT_STATE_OPERATING: *state = eCEM_SystemComponentState_OPERATING; break;
      default: *state = eCEM_SystemComponentState_NONE; break;
    }
    break;
  }
  return CEM_S_OK;
}

uint32_t SchedulerMgmt3::u32GetSystemComponentState(eCEM_SystemComponentState* state) {
  CEM_INST_MSG(m_u32TraceIndex, "\nu32GetSystemComponentState");
  std::shared_ptr<common::systemhandler::IComponent> component;
  id()->u32GetSystemComponent(component);
  uint32_t result = CEM_E_FAILED;
  if (component && state != nullptr) {
    *state = static_cast<eCEM_SystemComponentState>(component->getState().getState());
    result = CEM_S_OK;
  }
  CEM_INST_MSG(m_u32TraceIndex, "\nu32GetSystemComponentState State: %d, status: %x",
               state != nullptr ? static_cast<int>(*state) : -1, result);
  return result;
}

uint32_t SchedulerMgmt3::u32CheckConsistentCycleTime() {
  std::shared_ptr<EthercatCallableFactory2> factory;
  id()->u32GetCallableFactory2(factory);
  if (!factory) return CEM_S_OK;
  std::vector<std::shared_ptr<EthercatCallable2>> callables;
  factory->getEthercatCallables2(callables);
  uint32_t failures = 0, last = CEM_S_OK;
  for (const auto& c : callables) {
    eCEM_CallableType type = eCEM_CallableType_UNDEFINED;
    c->u32GetType(&type);
    if (type != eCEM_CallableType_CYCLIC) continue;
    last = c->u32CheckCycleTimeConsistency();
    if (cemFailed(last)) ++failures;
  }
  return failures != 0 ? CEM_E_FAILED : last;
}

// Under the map's own lock, as the callables walk it.
uint32_t SchedulerMgmt3::u32GetEthercatMaster(EthercatMaster** master) {
  if (master == nullptr) return CEM_E_INVALID_ARG;
  *master = nullptr;
  char name[CEM_TEXT_SIZE] = {};
  const uint32_t r = id()->u32GetInstanceName(name, sizeof name);
  if (cemFailed(r)) return r;
  std::lock_guard<InheritMutex> lock(md()->m_instancesLock);
  for (const auto& [key, candidate] : md()->m_instances) {
    char own[CEM_TEXT_SIZE] = {};
    if (candidate != nullptr && cemSucceeded(candidate->u32GetInstanceName(own, sizeof own)) &&
        std::strcmp(own, name) == 0) {
      *master = candidate;
      break;
    }
  }
  return r;
}

uint32_t SchedulerMgmt3::u32GetNumCallables(uint32_t* count) {
  std::shared_ptr<EthercatCallableFactory2> factory;
  if (id() != nullptr) id()->u32GetCallableFactory2(factory);
  if (count == nullptr || !factory) return CEM_E_INVALID_ARG;
  return factory->u32GetNumCallables(count);
}

}  // namespace comm::ethercat::master
