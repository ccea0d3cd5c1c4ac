#include "plc/system/event_auto_mode.h"

#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "plc/system/rt_trace.h"
#include "external_event_execute.h"
#include "plc/system/sched_callables.h"
#include "sched_tables_generated.h"
#include "sleep.h"

namespace plc::system {

namespace cs = common::scheduler;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

std::vector<std::string> describe(const char* fourthLine) {
  return {"@author Velorkelvane PLC system integration", "@origin PLC",
          "@description This callable triggers an external event-controlled PLC task.", fourthLine};
}

}  // namespace

const std::vector<CallableFactoryParameters> EVENT_AUTOMODE_PARAMETERS{
    {"plc-after-ordix-ethercat-master",
     "",
     describe("@description The scheduler calls it after sync point 'fieldbuses-ethercat-master-exit'."),
     "AFTER_ORDIX_ETHERCAT_MASTER",
     {"OrdixAutomation", "high", "cyclic/ms/2"},
     {"axisprofile-adaption-entry", "motion-entry", "oscilloscope-entry"},
     {"fieldbuses-ethercat-master-exit"}},
    {"plc-before-ordix-motion-value-generation",
     "",
     describe("@description The scheduler calls it before sync point 'motion-value-generation-entry'."),
     "BEFORE_ORDIX_MOTION_VALUE_GENERATION",
     {"OrdixAutomation", "high", "cyclic/ms/2"},
     {"motion-value-generation-entry", "axisprofile-distribution-entry", "oscilloscope-entry"},
     {"motion-determine-state-exit", "fieldbuses-ethercat-master-exit", "axisprofile-adaption-exit"}},
    {"plc-after-ordix-motion-value-generation",
     "",
     describe("@description The scheduler calls it after sync point 'motion-value-generation-exit'."),
     "AFTER_ORDIX_MOTION_VALUE_GENERATION",
     {"OrdixAutomation", "high", "cyclic/ms/2"},
     {"axisprofile-distribution-entry", "oscilloscope-entry"},
     {"motion-value-generation-exit"}},
    {"plc-after-ordix-profinet-device",
     "",
     describe("@description The scheduler calls it after sync point 'fieldbuses-profinet-device-exit'."),
     "AFTER_ORDIX_PROFINET_DEVICE",
     {"profinetdevice", "high+1", "cyclic/ms/2"},
     {},
     {"fieldbuses-profinet-device-exit"}},
};

cs::SchedEventResponse CallableTaskExternalEventAutoMode::execute(const cs::SchedEventType& type,
                                                                  const cs::SchedEventPhase&, Variant& data) {
  return executeExternalEvent(m_eventHandle, type, data);
}

CallableFactoryTaskExternalEventAutoMode::CallableFactoryTaskExternalEventAutoMode(cs::IScheduler4* scheduler,
                                                                                   CallableFactoryParameters parameters)
    : m_scheduler(scheduler), m_parameters(std::move(parameters)) {}

uint32_t CallableFactoryTaskExternalEventAutoMode::numBoundTasks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_numBoundTasks;
}

void CallableFactoryTaskExternalEventAutoMode::cdsHookInit2() {
  if (m_scheduler == nullptr) {
    PLC_TRACE_ERROR("Scheduler service not available");
    return;
  }
  RTS_HANDLE handle = CmpCxSchedStateMgr::getInstance()->registerTaskExternalEvent(m_parameters.eventName, nullptr);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eventHandle = handle;
  }
  registerCallableFactory();
}

void CallableFactoryTaskExternalEventAutoMode::cdsHookExit2() {
  if (m_scheduler == nullptr) {
    PLC_TRACE_ERROR("Scheduler service not available");
    return;
  }
  unregisterCallableFactory();
  RTS_HANDLE handle;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    handle = m_eventHandle;
    m_eventHandle = nullptr;
  }
  CmpCxSchedStateMgr::getInstance()->unregisterTaskExternalEvent(handle);
}

void CallableFactoryTaskExternalEventAutoMode::registerCallableFactory() { runRegistration(true); }

void CallableFactoryTaskExternalEventAutoMode::unregisterCallableFactory() { runRegistration(false); }

void CallableFactoryTaskExternalEventAutoMode::runRegistration(bool doRegister) {
  const char* verb = doRegister ? "register" : "unregister";
  if (m_scheduler == nullptr) {
    PLC_TRACE_ERROR("Scheduler service not available");
    return;
  }
  const std::string& name = m_parameters.name;
  std::shared_ptr<CallableFactoryTaskExternalEventAutoMode> self = EventAutoModeMgr::getInstance()->getFactoryByName(name);
  if (!self) {
    PLC_TRACE_ERROR("Couldn't get shared ptr of factory '%s'", name.c_str());
    return;
  }
  cs::SchedStatus status = cs::SCHED_E_ERROR;
  for (uint32_t attempt = 1; attempt <= m_maxRegisterTries; ++attempt) {
    PLC_TRACE_MESSAGE("Try (%u) to %s callable factory '%s' at scheduler", attempt, verb, name.c_str());
    status = doRegister ? m_scheduler->registerCallableFactory(self, name)
                        : m_scheduler->unregisterCallableFactory(self, true);
    if (status == cs::SCHED_S_OK) {
      PLC_TRACE_MESSAGE("Succeeded to %s callable factory '%s' at scheduler", verb, name.c_str());
      return;
    }
    if (status != cs::SCHED_E_LOCK_TIMEOUT || attempt == m_maxRegisterTries) break;
    sleepFor(std::chrono::milliseconds(10));
  }
  PLC_TRACE_ERROR("Can't %s callable factory '%s'! (%s)", verb, name.c_str(), cs::getSchedStatusAsString(status));
}

void CallableFactoryTaskExternalEventAutoMode::updateSchedulerRegistration() {
  unregisterCallableFactory();
  registerCallableFactory();
}

void CallableFactoryTaskExternalEventAutoMode::appAdded(const std::string& appName) {
  PLC_TRACE_MESSAGE("App '%s' added on callable factory '%s'.", appName.c_str(), m_parameters.name.c_str());
  uint32_t count = 0;
  CmpCxSchedStateMgr::getInstance()->getNumTasksExternalEvent(appName, m_parameters.eventName, count);
  bool update = false;
  uint32_t sum = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t previous = m_numBoundTasks;
    m_tasksPerApp[appName] = count;
    for (const auto& entry : m_tasksPerApp) sum += entry.second;
    m_numBoundTasks = sum;
    update = !m_callable && sum != 0 && previous == 0;
  }
  PLC_TRACE_MESSAGE("Number of all extern event tasks bound to '%s' = %u", m_parameters.eventName.c_str(), sum);
  if (update) updateSchedulerRegistration();
}

void CallableFactoryTaskExternalEventAutoMode::appRemoved(const std::string& appName) {
  PLC_TRACE_MESSAGE("App '%s' removed of callable factory '%s'.", appName.c_str(), m_parameters.name.c_str());
  bool update = false;
  uint32_t sum = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t previous = m_numBoundTasks;
    m_tasksPerApp.erase(appName);
    for (const auto& entry : m_tasksPerApp) sum += entry.second;
    m_numBoundTasks = sum;
    update = m_callable && previous != 0 && m_autoGenerated && sum == 0;
  }
  PLC_TRACE_MESSAGE("Number of all extern event tasks bound to '%s' = %u", m_parameters.eventName.c_str(), sum);
  if (update) updateSchedulerRegistration();
}

std::shared_ptr<cs::ICallable> CallableFactoryTaskExternalEventAutoMode::createCallable(const Variant& arguments) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_eventHandle == nullptr) {
    lock.unlock();
    PLC_TRACE_ERROR("No event handle available");
    return nullptr;
  }
  if (m_callable) {
    lock.unlock();
    PLC_TRACE_ERROR("Callable is already existing");
    return nullptr;
  }
  bool automatic = false;
  if (arguments.getType() == VariantType::ARRAY_STRING) {
    const size_t count = arguments.getCount();
    if (count == 1) {
      const char* argument = arguments.getStringTable() != nullptr ? arguments.getStringTable()[0] : nullptr;
      if (argument == nullptr || m_autoArgument != argument) {
        lock.unlock();
        PLC_TRACE_ERROR("Wrong argument '%s'", argument != nullptr ? argument : "");
        return nullptr;
      }
      automatic = true;
    } else if (count > 1) {
      lock.unlock();
      PLC_TRACE_ERROR("Wrong number of arguments '%i'", static_cast<int>(count));
      return nullptr;
    }
  }
  m_autoGenerated = automatic;
  m_callable = std::make_shared<CallableTaskExternalEventAutoMode>(m_eventHandle);
  std::shared_ptr<cs::ICallable> result = m_callable;
  lock.unlock();
  if (automatic)
    PLC_TRACE_MESSAGE("Callable of factory '%s' automatically generated", m_parameters.name.c_str());
  else
    PLC_TRACE_MESSAGE("Callable of factory '%s' manually generated", m_parameters.name.c_str());
  return result;
}

cs::SchedStatus CallableFactoryTaskExternalEventAutoMode::destroyCallable(const std::shared_ptr<cs::ICallable>& callable) {
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    known = callable && callable.get() == m_callable.get();
    if (known) m_callable.reset();
  }
  if (!known) {
    PLC_TRACE_ERROR("Unknown callable");
    return cs::SCHED_E_ERROR;
  }
  PLC_TRACE_MESSAGE("Callable of factory '%s' destroyed", m_parameters.name.c_str());
  return cs::SCHED_S_OK;
}

cs::SchedStatus CallableFactoryTaskExternalEventAutoMode::getCallableArguments(std::vector<std::string>& arguments) {
  arguments.clear();
  return cs::SCHED_S_OK;
}

void CallableFactoryTaskExternalEventAutoMode::getFactoryDescription(std::vector<std::string>& description) const {
  description = m_parameters.description;
}

void CallableFactoryTaskExternalEventAutoMode::getCallableConfigurations(Variant& configurations) const {
  const uint32_t bound = numBoundTasks();
  PLC_TRACE_MESSAGE("Number of all extern event tasks bound to '%s' = %u", m_parameters.eventName.c_str(), bound);
  if (bound == 0) return;
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  auto name = builder.CreateString(m_parameters.configName);
  auto after = builder.CreateVectorOfStrings(m_parameters.afterSyncPoints);
  auto before = builder.CreateVectorOfStrings(m_parameters.beforeSyncPoints);
  auto syncPoints = cs::fbs::CreateSyncPoints(builder, after, before);
  std::vector<std::string> argumentList{m_autoArgument};
  auto arguments = builder.CreateVectorOfStrings(argumentList);
  auto task = cs::fbs::CreateTaskDescriptorDirect(builder, m_parameters.task.name.c_str(),
                                                  m_parameters.task.priority.c_str(), m_parameters.task.trigger.c_str());
  auto config = cs::fbs::CreateCallableConfiguration(builder, name, syncPoints, arguments, 0, task);
  std::vector<flatbuffers::Offset<cs::fbs::CallableConfiguration>> list;
  list.push_back(config);
  builder.Finish(cs::fbs::CreateCallableConfigurationsDirect(builder, &list));
  configurations.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

// ---- manager

struct EventAutoModeMgr::EventAutoModeMgrGuard {
  ~EventAutoModeMgrGuard() { delete instance; }
  EventAutoModeMgr* instance = new EventAutoModeMgr();
};

EventAutoModeMgr* EventAutoModeMgr::getInstance() {
  static EventAutoModeMgrGuard guard;
  return guard.instance;
}

EventAutoModeMgr::~EventAutoModeMgr() = default;

void EventAutoModeMgr::setScheduler(cs::IScheduler4* scheduler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scheduler = scheduler;
}

std::list<std::shared_ptr<CallableFactoryTaskExternalEventAutoMode>> EventAutoModeMgr::factories() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_factories;
}

void EventAutoModeMgr::cdsHookInit2() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_scheduler == nullptr) {
      PLC_TRACE_ERROR("Scheduler service is not available");
      return;
    }
    // A new start of the runtime makes new factories; the old ones were
    // unregistered at CH_EXIT2 and would shadow the new ones by name.
    m_factories.clear();
    for (const auto& parameters : EVENT_AUTOMODE_PARAMETERS)
      m_factories.push_back(std::make_shared<CallableFactoryTaskExternalEventAutoMode>(m_scheduler, parameters));
  }
  for (auto& factory : factories()) factory->cdsHookInit2();
}

void EventAutoModeMgr::cdsHookExit2() {
  bool available;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    available = m_scheduler != nullptr;
  }
  if (!available) {
    PLC_TRACE_ERROR("Scheduler service is not available");
    return;
  }
  for (auto& factory : factories()) factory->cdsHookExit2();
}

void EventAutoModeMgr::appAdded(const std::string& appName) {
  bool available;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    available = m_scheduler != nullptr;
  }
  if (!available) {
    PLC_TRACE_ERROR("Scheduler service is not available");
    return;
  }
  for (auto& factory : factories()) factory->appAdded(appName);
}

void EventAutoModeMgr::appRemoved(const std::string& appName) {
  bool available;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    available = m_scheduler != nullptr;
  }
  if (!available) {
    PLC_TRACE_ERROR("Scheduler service is not available");
    return;
  }
  for (auto& factory : factories()) factory->appRemoved(appName);
}

std::shared_ptr<CallableFactoryTaskExternalEventAutoMode> EventAutoModeMgr::getFactoryByName(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& factory : m_factories)
    if (factory->m_parameters.name == name) return factory;
  return nullptr;
}

}  // namespace plc::system
