#include "plc/system/sched_callables.h"

#include <cstring>
#include <map>

#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "plc/system/rt_trace.h"
#include "external_event_execute.h"
#include "sched_tables_generated.h"

namespace plc::system {

namespace cs = common::scheduler;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

const char* textOf(const std::map<int32_t, const char*>& texts, int32_t value, const char* unknown) {
  auto it = texts.find(value);
  return it == texts.end() ? unknown : it->second;
}

// Root offset 8; a vtable of 4 bytes giving a table size of 4; the table
// holding only its vtable offset.
const uint8_t EMPTY_TABLE[12] = {0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00};

}  // namespace

const char* schedEventTypeText(int32_t type) {
  static const std::map<int32_t, const char*> texts{{0, "SCHED_EVENT_TICK"},
                                                    {3, "SCHED_EVENT_SWITCH_TO_EXIT"},
                                                    {4, "SCHED_EVENT_TASK_PROPERTIES_CHANGE"},
                                                    {5, "SCHED_EVENT_GET_CURRENT_STATE"},
                                                    {6, "SCHED_EVENT_SWITCH_TO_OPERATING"},
                                                    {7, "SCHED_EVENT_SWITCH_TO_SETUP"},
                                                    {8, "SCHED_EVENT_SWITCH_TO_SERVICE"}};
  return textOf(texts, type, "Unknown eventType");
}

const char* schedEventPhaseText(int32_t phase) {
  static const std::map<int32_t, const char*> texts{{0, "SCHED_EVENT_PHASE_NONE"},
                                                    {1, "SCHED_EVENT_PHASE_BEGIN"},
                                                    {2, "SCHED_EVENT_PHASE_EXECUTE"},
                                                    {3, "SCHED_EVENT_PHASE_END"}};
  return textOf(texts, phase, "Unknown eventPhase");
}

const char* schedEventResponseText(int32_t response) {
  static const std::map<int32_t, const char*> texts{
      {0, "SCHED_EVENT_RESP_OKAY"}, {1, "SCHED_EVENT_RESP_ERROR"}, {2, "SCHED_EVENT_RESP_IN_PROCESS"}};
  return textOf(texts, response, "Unknown eventResponse");
}

void logSchedEvent(cs::SchedEventType type, cs::SchedEventPhase phase, cs::SchedEventResponse response) {
  PLC_TRACE_MESSAGE("%s, %s, %s", schedEventTypeText(type), schedEventPhaseText(phase),
                    schedEventResponseText(response));
}

void setEmptyTable(Variant& data) { data.setFlatbuffers(EMPTY_TABLE, sizeof(EMPTY_TABLE)); }

cs::SchedEventResponse executeExternalEvent(RTS_HANDLE handle, cs::SchedEventType type, Variant& data) {
  switch (type) {
    case cs::SCHED_EVENT_TICK:
      CmpCxSchedStateMgr::getInstance()->triggerTaskExternalEvent(handle);
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    case cs::SCHED_EVENT_GET_CURRENT_STATE:
      setEmptyTable(data);
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    case cs::SCHED_EVENT_SWITCH_TO_EXIT:
    case cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE:
    case cs::SCHED_EVENT_SWITCH_TO_OPERATING:
    case cs::SCHED_EVENT_SWITCH_TO_SETUP:
    case cs::SCHED_EVENT_SWITCH_TO_SERVICE:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

// ---- "plc-sched-state"

cs::SchedEventResponse CallableSchedState::execute(const cs::SchedEventType& type, const cs::SchedEventPhase& phase,
                                                   Variant& data) {
  switch (type) {
    case cs::SCHED_EVENT_TICK:
    case cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE:
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    case cs::SCHED_EVENT_GET_CURRENT_STATE:
      setEmptyTable(data);
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    case cs::SCHED_EVENT_SWITCH_TO_EXIT:
    case cs::SCHED_EVENT_SWITCH_TO_OPERATING:
    case cs::SCHED_EVENT_SWITCH_TO_SETUP:
    case cs::SCHED_EVENT_SWITCH_TO_SERVICE: {
      const cs::SchedEventResponse response = CmpCxSchedStateMgr::getInstance()->switchPlc(type, phase);
      logSchedEvent(type, phase, response);
      return response;
    }
    default:
      return cs::SCHED_EVENT_RESPONSE_ERROR;
  }
}

CallableFactorySchedState::CallableFactorySchedState()
    : m_description{"@author Velorkelvane PLC system integration", "@origin PLC",
                    "@description This callable notifies the PLC about switching of the system state.",
                    "@note It is automatically generated. Do not modify!"} {}

std::shared_ptr<cs::ICallable> CallableFactorySchedState::createCallable(const Variant&) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_callable) {
    PLC_TRACE_ERROR("Callable is already created");
    return nullptr;
  }
  m_callable = std::make_shared<CallableSchedState>();
  return m_callable;
}

cs::SchedStatus CallableFactorySchedState::destroyCallable(const std::shared_ptr<cs::ICallable>& callable) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (callable != m_callable) {
    PLC_TRACE_ERROR("Unknown callable");
    return cs::SCHED_E_ERROR;
  }
  m_callable.reset();
  return cs::SCHED_S_OK;
}

cs::SchedStatus CallableFactorySchedState::getCallableArguments(std::vector<std::string>& arguments) {
  arguments.clear();
  return cs::SCHED_S_OK;
}

void CallableFactorySchedState::getFactoryDescription(std::vector<std::string>& description) const {
  description = m_description;
}

void CallableFactorySchedState::getCallableConfigurations(Variant& configurations) const {
  flatbuffers::FlatBufferBuilder builder;
  auto name = builder.CreateString("PlcNotifySchedState");
  cs::fbs::CallableConfigurationBuilder config(builder);
  config.add_name(name);
  config.add_kind(1);
  std::vector<flatbuffers::Offset<cs::fbs::CallableConfiguration>> list{config.Finish()};
  builder.Finish(cs::fbs::CreateCallableConfigurationsDirect(builder, &list));
  configurations.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

// ---- "plc-external-event"

cs::SchedEventResponse CallableTaskExternalEvent::execute(const cs::SchedEventType& type, const cs::SchedEventPhase&,
                                                          Variant& data) {
  return executeExternalEvent(m_eventHandle, type, data);
}

CallableFactoryTaskExternalEvents::CallableFactoryTaskExternalEvents()
    : m_description{"@author Velorkelvane PLC system integration", "@origin PLC",
                    "@description This callable triggers an external event-controlled PLC task.",
                    "@description It needs exactly one argument.",
                    "@description Select one from 'TASK_EXTERNAL_EVENT_01' to 'TASK_EXTERNAL_EVENT_10'."} {}

std::shared_ptr<cs::ICallable> CallableFactoryTaskExternalEvents::createCallable(const Variant& arguments) {
  if (arguments.getType() != VariantType::ARRAY_STRING) {
    PLC_TRACE_ERROR("Array of strings expected as variant type");
    return nullptr;
  }
  const size_t count = arguments.getCount();
  if (count != 1 || arguments.getStringTable() == nullptr || arguments.getStringTable()[0] == nullptr) {
    PLC_TRACE_ERROR("Only one string as argument allowed, but '%s' passed", std::to_string(count).c_str());
    return nullptr;
  }
  const std::string name = arguments.getStringTable()[0];
  CmpCxSchedStateMgr::TaskExternalEvents events;
  CmpCxSchedStateMgr::getInstance()->getTaskExternalEvents(events);
  auto found = events.find(name);
  if (found == events.end()) {
    PLC_TRACE_ERROR("Unknown event '%s'", name.c_str());
    return nullptr;
  }
  if (found->second == nullptr || found->second == RTS_INVALID_HANDLE) {
    PLC_TRACE_ERROR("No handle for event '%s' available", name.c_str());
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_callables.count(found->second) != 0) {
    PLC_TRACE_ERROR("Callable is already in use");
    return nullptr;
  }
  auto callable = std::make_shared<CallableTaskExternalEvent>(found->second);
  if (!m_callables.emplace(found->second, callable).second) {
    PLC_TRACE_ERROR("Error inserting in map");
    return nullptr;
  }
  return callable;
}

cs::SchedStatus CallableFactoryTaskExternalEvents::destroyCallable(const std::shared_ptr<cs::ICallable>& callable) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_callables.begin(); it != m_callables.end(); ++it) {
    if (callable && it->second.get() == callable.get()) {
      m_callables.erase(it);
      return cs::SCHED_S_OK;
    }
  }
  PLC_TRACE_ERROR("Unknown callable");
  return cs::SCHED_E_ERROR;
}

cs::SchedStatus CallableFactoryTaskExternalEvents::getCallableArguments(std::vector<std::string>& arguments) {
  CmpCxSchedStateMgr* manager = CmpCxSchedStateMgr::getInstance();
  if (!manager->active()) {
    PLC_TRACE_ERROR("Plc not ready (yet)");
    return cs::SCHED_E_ERROR;
  }
  CmpCxSchedStateMgr::TaskExternalEvents events;
  manager->getTaskExternalEvents(events);
  for (const auto& entry : events) arguments.push_back(entry.first);
  return cs::SCHED_S_OK;
}

void CallableFactoryTaskExternalEvents::getFactoryDescription(std::vector<std::string>& description) const {
  description = m_description;
}

void CallableFactoryTaskExternalEvents::getCallableConfigurations(Variant&) const {}

}  // namespace plc::system
