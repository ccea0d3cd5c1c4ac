#pragma once
// The two callables the scheduler runs around the motion kernel (adaption:
// drive inputs to actual values; distribution: set-points to drive outputs)
// and their factory, registered as "axisprofile".

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/axisprofile/boot_mgr.h"
#include "comm/axisprofile/component_interfaces.h"
#include "common/scheduler/i_callable.h"
#include "common/scheduler/i_callable_factory.h"

namespace comm::axisprofile {

enum CallableType : uint32_t { CALLABLE_ADAPTION = 1, CALLABLE_DISTRIBUTION = 2 };

class AxisprofileCallable : public common::scheduler::ICallable {
 public:
  // Starts the motion cycle's trace queue (outside the cycle), which the
  // ticks' traces go into.
  explicit AxisprofileCallable(IAxisProfileComponent* component);
  ~AxisprofileCallable() override = default;

  common::scheduler::SchedEventResponse execute(const common::scheduler::SchedEventType& event,
                                                const common::scheduler::SchedEventPhase& phase,
                                                comm::datalayer::Variant& data) override;
  virtual common::scheduler::SchedEventResponse eventTick() = 0;
  virtual common::scheduler::SchedEventResponse switchToOperation(common::scheduler::SchedEventPhase phase,
                                                                  comm::datalayer::Variant& data);
  virtual common::scheduler::SchedEventResponse switchToSetup(common::scheduler::SchedEventPhase phase,
                                                              common::scheduler::SchedEventType event,
                                                              comm::datalayer::Variant& data);
  virtual common::scheduler::SchedEventResponse switchToExit(common::scheduler::SchedEventPhase phase,
                                                             comm::datalayer::Variant& data);
  virtual common::scheduler::SchedEventResponse changeTaskProperties(common::scheduler::SchedEventPhase phase,
                                                                     comm::datalayer::Variant& data);
  // Written in EXECUTE phases by the scheduler, read by ticks and by the
  // component's threads.
  common::scheduler::SchedState getState() { return m_state.load(); }
  common::scheduler::SchedEventResponse getCurrentState(comm::datalayer::Variant& data);
  void packDiagnosisToVariant(comm::datalayer::Variant& data, uint32_t mainCode, uint32_t detailedCode,
                                     const char* text);

 protected:
  // The Running test of the tick: the state machine's state number 2.
  [[gnu::visibility("hidden")]] bool isRunning() const;
  [[gnu::visibility("hidden")]] IAxisProfileSystem* system() const;
  void setState(common::scheduler::SchedState state) { m_state.store(state); }

  IAxisProfileComponent* m_component;
  std::atomic<common::scheduler::SchedState> m_state{common::scheduler::SCHED_STATE_SERVICE};
  bool m_bootRequestArmed = false;
  bool m_configRequestArmed = false;
};

class AxisprofileAdaptionCallable : public AxisprofileCallable {
 public:
  using AxisprofileCallable::AxisprofileCallable;
  common::scheduler::SchedEventResponse eventTick() override;
  common::scheduler::SchedEventResponse switchToOperation(common::scheduler::SchedEventPhase phase,
                                                          comm::datalayer::Variant& data) override;
  common::scheduler::SchedEventResponse switchToSetup(common::scheduler::SchedEventPhase phase,
                                                      common::scheduler::SchedEventType event,
                                                      comm::datalayer::Variant& data) override;
  common::scheduler::SchedEventResponse switchToExit(common::scheduler::SchedEventPhase phase,
                                                     comm::datalayer::Variant& data) override;
  common::scheduler::SchedEventResponse changeTaskProperties(common::scheduler::SchedEventPhase phase,
                                                             comm::datalayer::Variant& data) override;
  uint32_t getCallableTimeout();
};

class AxisprofileDistributionCallable : public AxisprofileCallable {
 public:
  using AxisprofileCallable::AxisprofileCallable;
  common::scheduler::SchedEventResponse eventTick() override;
};

class AxisprofileCallableFactory : public common::scheduler::ICallableFactory2 {
 public:
  explicit AxisprofileCallableFactory(IAxisProfileComponent* component) : m_component(component) {}
  ~AxisprofileCallableFactory() override = default;

  std::shared_ptr<common::scheduler::ICallable> createCallable(const comm::datalayer::Variant& arguments) override;
  common::scheduler::SchedStatus destroyCallable(const std::shared_ptr<common::scheduler::ICallable>& callable) override;
  common::scheduler::SchedStatus getCallableArguments(std::vector<std::string>& arguments) override;
  void getFactoryDescription(std::vector<std::string>& description) const override;
  void getCallableConfigurations(comm::datalayer::Variant& configurations) const override;
  std::shared_ptr<AxisprofileCallable> getCallable(CallableType type);
  // What the boot thread polls: 4 once the adaption callable runs in operation.
  common::scheduler::SchedState getCallableState(CallableType type);

 private:
  IAxisProfileComponent* m_component;
  // Written by the scheduler's create and destroy, read by the boot thread's
  // polls: atomic, so that a destroy never frees a callable under a reader.
  std::atomic<std::shared_ptr<AxisprofileCallable>> m_adaption;
  std::atomic<std::shared_ptr<AxisprofileCallable>> m_distribution;
};

}  // namespace comm::axisprofile
