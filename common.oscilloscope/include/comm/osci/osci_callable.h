/*
 * Declares the object the scheduler runs cyclically and the factory it gets that object from.
 * Calls enter through execute with an event type, a phase and a data variant; the private methods
 * cover the tick, state switches, task properties and the current state. Numbers that other
 * threads may ask for are atomics, so getters take no lock. The factory holds a share of one
 * callable and has a mutex of its own, and both classes point to the same kind of component
 * without owning it.
 */
#pragma once
// The scheduler callable "osciruntime" and its factory: the sampling tick
// and the reactions to the scheduler's state switches.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "common/scheduler/i_callable.h"
#include "common/scheduler/i_callable_factory.h"

namespace comm::osci {

class IOsciComponent;

class OsciCallable : public common::scheduler::ICallable {
 public:
  explicit OsciCallable(IOsciComponent* component) : m_component(component) {}
  common::scheduler::SchedEventResponse execute(const common::scheduler::SchedEventType& type,
                                                const common::scheduler::SchedEventPhase& phase,
                                                comm::datalayer::Variant& data) override;
  uint32_t getState() { return m_state.load(); }
  // Returns 20000 before the task's properties have arrived, so check isSchCycleTimeKnown first
  // when an interval is to be compared with it.
  uint32_t getSchCycleTime() { return m_cycleTime.load(); }
  // False until the scheduler has handed over the task's properties; the
  // cycle time is the creation value until then.
  bool isSchCycleTimeKnown() const { return m_cycleTimeKnown.load(); }
  // A plain atomic store, so the interval can change while a tick is running.
  void setRecIntervalToCallable(uint64_t interval) { m_recInterval.store(interval); }

 private:
  friend struct OsciCallableProbe;  // unit tests read the stored task properties
  // Hidden visibility keeps these helpers out of a shared library's exported symbols; code outside
  // the library cannot link to them, even as a friend.
  [[gnu::visibility("hidden")]] common::scheduler::SchedEventResponse tick();
  [[gnu::visibility("hidden")]] common::scheduler::SchedEventResponse switchTo(const common::scheduler::SchedEventType& type,
                                                 const common::scheduler::SchedEventPhase& phase,
                                                 comm::datalayer::Variant& data);
  [[gnu::visibility("hidden")]] common::scheduler::SchedEventResponse taskProperties(const common::scheduler::SchedEventPhase& phase,
                                                       comm::datalayer::Variant& data);
  [[gnu::visibility("hidden")]] common::scheduler::SchedEventResponse currentState(comm::datalayer::Variant& data);
  [[gnu::visibility("hidden")]] void stopAll();

  // Not owned: the component has to outlive each share of the callable.
  IOsciComponent* m_component;
  std::string m_taskName;
  std::atomic<int32_t> m_taskProperty1{119};
  std::atomic<int32_t> m_taskProperty2{0};
  std::atomic<int32_t> m_stackSize{131072};
  std::string m_taskType = "cyclic";
  std::atomic<uint32_t> m_cycleTime{20000};
  // Kept apart from the cycle time because 20000 could also be a real cycle, so the value alone
  // cannot show whether it was handed over. A reader that sees true can rely on m_cycleTime only
  // if the time was stored before the flag.
  std::atomic<bool> m_cycleTimeKnown{false};
  std::atomic<uint32_t> m_state{6};
  std::atomic<uint32_t> m_tickCounter{1};
  std::atomic<uint64_t> m_recInterval{0};
};

class OsciCallableFactory : public common::scheduler::ICallableFactory2 {
 public:
  explicit OsciCallableFactory(IOsciComponent* component) : m_component(component) {}
  std::shared_ptr<common::scheduler::ICallable> createCallable(const comm::datalayer::Variant& arguments) override;
  common::scheduler::SchedStatus destroyCallable(const std::shared_ptr<common::scheduler::ICallable>& callable) override;
  common::scheduler::SchedStatus getCallableArguments(std::vector<std::string>& arguments) override;
  void getFactoryDescription(std::vector<std::string>& description) const override;
  void getCallableConfigurations(comm::datalayer::Variant& configurations) const override;
  uint32_t getCallableState(const std::string& name);
  uint32_t getCallableCycTime(const std::string& name);
  // Hands out a share, so the callable stays alive for the caller even if the factory lets go of
  // its own meanwhile.
  std::shared_ptr<OsciCallable> getCallable();

 private:
  IOsciComponent* m_component;
  // Mutable so that the const methods can lock it too.
  mutable std::mutex m_mutex;
  std::shared_ptr<OsciCallable> m_callable;
};

}  // namespace comm::osci
