#include "features/scheduler_mgmt/factories/ethercat_callable_factory2.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "cem_scheduler_generated.h"
#include "features/trace_mgmt/cem_trace.h"

namespace comm::ethercat::master {

namespace cs = common::scheduler;
namespace sfb = comm::ethercat::master::fbs::sched;

CommandSet::CommandSet(ManagerData* m, InstanceData* i)
    : baseCycleBegin(m, i),
      baseCycleEnd(m, i),
      eoeEndpointProcessAdmin(m, i),
      eoeSwitchFrames(m, i),
      processAdmin(m, i),
      processAllRxFrames(m, i),
      sendAllAcyclicFrames(m, i),
      sendAllCyclicFrames(m, i),
      debug(m, i) {}

EthercatCallableFactory2::EthercatCallableFactory2(ManagerData* managerData, InstanceData* instanceData)
    : m_poManagerData(managerData),
      m_poInstanceData(instanceData),
      m_commands(std::make_shared<CommandSet>(managerData, instanceData)) {
  if (m_poInstanceData != nullptr) m_poInstanceData->u32GetTraceIndex(&m_u32TraceIndex);
}

EthercatCallableFactory2::~EthercatCallableFactory2() {
  m_commands->alive.store(false);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_callables.empty()) CEM_BUNDLE_ERR("Destruction of factory with still existing callables!!");
  m_callables.clear();
  m_u32Status = CEM_STATUS_DESTROYED;
}

uint32_t EthercatCallableFactory2::u32GetCallableType(const Variant& arguments, eCEM_CallableType* type) {
  if (type == nullptr) return CEM_E_INVALID_ARG;
  *type = eCEM_CallableType_UNDEFINED;
  if (arguments.getType() != comm::datalayer::VariantType::ARRAY_STRING) {
    char line[16];
    std::snprintf(line, sizeof line, "%d", __LINE__);
    CEM_INST_ERR(m_u32TraceIndex, "Unexpected type in '%s' @ line '%s'.\n", __func__, line);
    return CEM_E_FAILED;
  }
  const size_t count = arguments.getCount();
  if (count > 1) return CEM_E_FAILED;
  const char* text = "";
  if (count == 1 && arguments.getStringTable() != nullptr && arguments.getStringTable()[0] != nullptr)
    text = arguments.getStringTable()[0];
  *type = EthercatCallable2::Args::eGetCallableType(text);
  return *type == eCEM_CallableType_UNDEFINED ? CEM_E_INVALID_ARG : CEM_S_OK;
}

uint32_t EthercatCallableFactory2::u32GetCallableCommands(eCEM_CallableType type, ICommand** commands,
                                                          uint32_t capacity, uint32_t* count) {
  if (commands == nullptr || count == nullptr) return CEM_E_INVALID_ARG;
  *count = 0;
  CommandSet& c = *m_commands;
  ICommand* single = nullptr;
  switch (type) {
    case eCEM_CallableType_CYCLIC: {
      if (capacity < 8) return CEM_E_INVALID_ARG;
      ICommand* chain[8] = {&c.baseCycleBegin,  &c.processAllRxFrames,      &c.sendAllCyclicFrames,
                            &c.eoeSwitchFrames, &c.processAdmin,            &c.eoeEndpointProcessAdmin,
                            &c.sendAllAcyclicFrames, &c.baseCycleEnd};
      std::copy(chain, chain + 8, commands);
      *count = 8;
      return CEM_S_OK;
    }
    case eCEM_CallableType_BASE_CYCLE_BEGIN: single = &c.baseCycleBegin; break;
    case eCEM_CallableType_BASE_CYCLE_END: single = &c.baseCycleEnd; break;
    case eCEM_CallableType_PROCESS_ALL_RX_FRAMES: single = &c.processAllRxFrames; break;
    case eCEM_CallableType_SEND_ALL_CYCLIC_FRAMES: single = &c.sendAllCyclicFrames; break;
    case eCEM_CallableType_PROCESS_ADMIN: single = &c.processAdmin; break;
    case eCEM_CallableType_EOE_ENDPOINT_PROCESS_ADMIN: single = &c.eoeEndpointProcessAdmin; break;
    case eCEM_CallableType_EOE_SWITCH_FRAMES: single = &c.eoeSwitchFrames; break;
    case eCEM_CallableType_SEND_ALL_ACYCLIC_FRAMES: single = &c.sendAllAcyclicFrames; break;
    case eCEM_CallableType_DEBUG: single = &c.debug; break;
    default: return CEM_E_INVALID_ARG;
  }
  if (capacity < 1) return CEM_E_INVALID_ARG;
  commands[0] = single;
  *count = 1;
  return CEM_S_OK;
}

std::shared_ptr<cs::ICallable> EthercatCallableFactory2::createCallable(const Variant& arguments) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  std::shared_ptr<EthercatCallable2> created;
  eCEM_CallableType type = eCEM_CallableType_UNDEFINED;
  ICommand* wanted[CEM_MAX_CALLABLE_COMMANDS] = {};
  uint32_t count = 0;
  if (cemSucceeded(u32GetCallableType(arguments, &type)) &&
      cemSucceeded(u32GetCallableCommands(type, wanted, CEM_MAX_CALLABLE_COMMANDS, &count))) {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool taken = false;
    for (const auto& live : m_callables) {
      ICommand* have[CEM_MAX_CALLABLE_COMMANDS] = {};
      uint32_t n = 0;
      live->u32GetCommands(have, CEM_MAX_CALLABLE_COMMANDS, &n);
      bool overlap = false;
      for (uint32_t i = 0; i < count && !overlap; ++i) overlap = std::find(have, have + n, wanted[i]) != have + n;
      if (overlap) {
        CEM_INST_ERR(m_u32TraceIndex, "Requested callable type already active %s", live->pcGetTypeName());
        taken = true;
      }
    }
    if (!taken) {
      created = std::make_shared<EthercatCallableControl>(m_poManagerData, m_poInstanceData, type, wanted, count,
                                                          m_commands);
      m_callables.push_back(created);
    }
  }
  if (!created) CEM_INST_ERR(m_u32TraceIndex, "Failed to create callable!!!");
  CEM_INST_MSG(m_u32TraceIndex, "%s: %p", __PRETTY_FUNCTION__, static_cast<void*>(created.get()));
  return created;
}

cs::SchedStatus EthercatCallableFactory2::destroyCallable(const std::shared_ptr<cs::ICallable>& callable) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  cs::SchedStatus status = cs::SCHED_E_ERROR;
  std::shared_ptr<EthercatCallable2> released;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_callables.begin(), m_callables.end(),
                           [&](const std::shared_ptr<EthercatCallable2>& c) { return c.get() == callable.get(); });
    if (callable && it != m_callables.end()) {
      CEM_INST_MSG(m_u32TraceIndex, "Callable found, removing it from vector...");
      released = std::move(*it);
      m_callables.erase(it);
      status = cs::SCHED_S_OK;
    }
  }
  CEM_INST_MSG(m_u32TraceIndex, "%s: %s", __PRETTY_FUNCTION__, cs::getSchedStatusAsString(status));
  return status;
}

cs::SchedStatus EthercatCallableFactory2::getCallableArguments(std::vector<std::string>& arguments) {
  CEM_INST_MSG(m_u32TraceIndex, "%s", __PRETTY_FUNCTION__);
  arguments.clear();
  CEM_INST_MSG(m_u32TraceIndex, "%s: %s", __PRETTY_FUNCTION__, cs::getSchedStatusAsString(cs::SCHED_S_OK));
  return cs::SCHED_S_OK;
}

void EthercatCallableFactory2::getFactoryDescription(std::vector<std::string>& description) const {
  CEM_INST_MSG(m_u32TraceIndex, "%s", __PRETTY_FUNCTION__);
  description.clear();
  description.emplace_back("@author the EtherCAT master bundle");
  description.emplace_back("@origin app.ethercatmaster");
  description.emplace_back("@description Triggers the EtherCAT master stack of the related instance");
  CEM_INST_MSG(m_u32TraceIndex, "%s: void", __PRETTY_FUNCTION__);
}

void EthercatCallableFactory2::getCallableConfigurations(Variant& configurations) const {
  CEM_INST_MSG(m_u32TraceIndex, "%s", __PRETTY_FUNCTION__);
  rCEM_TASK_DEFAULT_CONFIG task;
  std::string priority = "high";
  if (m_poInstanceData != nullptr && cemSucceeded(m_poInstanceData->u32GetTaskDefaultConfig(&task)))
    priority = task.acPriority;
  else
    task = rCEM_TASK_DEFAULT_CONFIG{};
  uint32_t cycleNs = 0;
  std::string cycleText;
  if (m_poInstanceData != nullptr && cemSucceeded(m_poInstanceData->u32GetBaseCycleTimeNs(&cycleNs)))
    cycleText = "cyclic/us/" + std::to_string(cycleNs / 1000u);
  flatbuffers::FlatBufferBuilder b(1024);
  auto after = b.CreateVectorOfStrings(task.after);
  auto before = b.CreateVectorOfStrings(task.before);
  auto sync = sfb::CreateSyncPoints(b, after, before);
  auto args = b.CreateVectorOfStrings(std::vector<std::string>{});
  auto taskTable = sfb::CreateTaskDescriptor(b, b.CreateString(task.acName), b.CreateString(priority),
                                             b.CreateString("cyclic/ms/2"), b.CreateString(task.acCore));
  auto one = sfb::CreateCallableConfiguration(b, b.CreateString(""), sync, args, 3, taskTable);
  b.Finish(sfb::CreateCallableConfigurations(b, b.CreateVector(&one, 1)));
  configurations.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  CEM_INST_MSG(m_u32TraceIndex, "Default task/callable config");
  CEM_INST_MSG(m_u32TraceIndex, "Task name: %s", task.acName);
  CEM_INST_MSG(m_u32TraceIndex, "Task prio: %s", priority.c_str());
  CEM_INST_MSG(m_u32TraceIndex, "Task cycle time / type: %s", cycleText.c_str());
  CEM_INST_MSG(m_u32TraceIndex, "Task core index: %s", task.acCore);
  CEM_INST_MSG(m_u32TraceIndex, "Task before sync points: ");
  for (const auto& s : task.before) CEM_INST_MSG(m_u32TraceIndex, " %s,", s.c_str());
  CEM_INST_MSG(m_u32TraceIndex, "Task after sync points:");
  for (const auto& s : task.after) CEM_INST_MSG(m_u32TraceIndex, " %s,", s.c_str());
  CEM_INST_MSG(m_u32TraceIndex, "%s: void", __PRETTY_FUNCTION__);
}

void EthercatCallableFactory2::getEthercatCallables2(std::vector<std::shared_ptr<EthercatCallable2>>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  out = m_callables;
}

uint32_t EthercatCallableFactory2::u32GetNumCallables(uint32_t* count) {
  if (count == nullptr) return CEM_E_INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_mutex);
  *count = static_cast<uint32_t>(m_callables.size());
  return CEM_S_OK;
}

}  // namespace comm::ethercat::master
