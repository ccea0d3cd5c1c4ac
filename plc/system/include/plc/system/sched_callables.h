#pragma once
// The callable factories the PLC offers the scheduler: "plc-sched-state"
// passes the scheduler's switches to the state manager, "plc-external-event"
// posts one of the runtime's ten external task events every tick.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "common/scheduler/i_callable_factory.h"
#include "plc/runtime/plc_types.h"

namespace plc::system {

// Text of an event type, phase or response for the switch trace.
[[gnu::visibility("hidden")]] const char* schedEventTypeText(int32_t type);
[[gnu::visibility("hidden")]] const char* schedEventPhaseText(int32_t phase);
[[gnu::visibility("hidden")]] const char* schedEventResponseText(int32_t response);
void logSchedEvent(common::scheduler::SchedEventType type, common::scheduler::SchedEventPhase phase,
                   common::scheduler::SchedEventResponse response);

class CallableSchedState : public common::scheduler::ICallable {
 public:
  common::scheduler::SchedEventResponse execute(const common::scheduler::SchedEventType& type,
                                                const common::scheduler::SchedEventPhase& phase,
                                                comm::datalayer::Variant& data) override;
};

class CallableFactorySchedState : public common::scheduler::ICallableFactory2 {
 public:
  CallableFactorySchedState();
  std::shared_ptr<common::scheduler::ICallable> createCallable(const comm::datalayer::Variant& arguments) override;
  common::scheduler::SchedStatus destroyCallable(const std::shared_ptr<common::scheduler::ICallable>& callable) override;
  common::scheduler::SchedStatus getCallableArguments(std::vector<std::string>& arguments) override;
  void getFactoryDescription(std::vector<std::string>& description) const override;
  void getCallableConfigurations(comm::datalayer::Variant& configurations) const override;

 private:
  const std::vector<std::string> m_description;
  mutable std::mutex m_mutex;  // the scheduler may create and destroy from different threads
  std::shared_ptr<CallableSchedState> m_callable;
};

class CallableTaskExternalEvent : public common::scheduler::ICallable {
 public:
  explicit CallableTaskExternalEvent(RTS_HANDLE eventHandle) : m_eventHandle(eventHandle) {}
  common::scheduler::SchedEventResponse execute(const common::scheduler::SchedEventType& type,
                                                const common::scheduler::SchedEventPhase& phase,
                                                comm::datalayer::Variant& data) override;

 private:
  const RTS_HANDLE m_eventHandle;
};

class CallableFactoryTaskExternalEvents : public common::scheduler::ICallableFactory2 {
 public:
  CallableFactoryTaskExternalEvents();
  std::shared_ptr<common::scheduler::ICallable> createCallable(const comm::datalayer::Variant& arguments) override;
  common::scheduler::SchedStatus destroyCallable(const std::shared_ptr<common::scheduler::ICallable>& callable) override;
  common::scheduler::SchedStatus getCallableArguments(std::vector<std::string>& arguments) override;
  void getFactoryDescription(std::vector<std::string>& description) const override;
  void getCallableConfigurations(comm::datalayer::Variant& configurations) const override;

 private:
  const std::vector<std::string> m_description;
  std::map<RTS_HANDLE, std::shared_ptr<CallableTaskExternalEvent>> m_callables;
  std::mutex m_mutex;
};

}  // namespace plc::system
