#pragma once
// The callable the factory hands out: brings the bus into the state the
// settings assign to the system state the scheduler commands, step by step
// inside the switch's execute calls, and publishes the component state.

#include <atomic>
#include <cstdint>

#include "features/scheduler_mgmt/callables/ethercat_callable2.h"

namespace comm::ethercat::master {

class EthercatCallableControl : public EthercatCallable2 {
 public:
  enum SwitchStep : uint32_t { kNone = 0, kRequest = 1, kWait = 2, kPublish = 3, kFailed = 4 };

  using EthercatCallable2::EthercatCallable2;

  SchedEventResponse OnSwitchToService(const SchedEventPhase& phase, Variant& data) override;
  SchedEventResponse OnSwitchToSetup(const SchedEventPhase& phase, Variant& data) override;
  SchedEventResponse OnSwitchToOperating(const SchedEventPhase& phase, Variant& data) override;
  SchedEventResponse OnTick(const SchedEventPhase& phase, Variant& data) override;
  SchedEventResponse OnTaskPropertiesChange(const SchedEventPhase& phase, Variant& data) override;

  virtual uint32_t u32SwitchEthercatState(eECM_State target, CurrentState commanded, SchedEventResponse* answer);
  virtual bool boAllCyclicRequiredCallablesActive();
  virtual void HandleTaskStartTime(Variant& data);

 private:
  // The module's tests read the switch step through this friend.
  friend struct EthercatMasterParts;
  uint32_t switchStep() const { return m_u32SwitchStep.load(); }
  enum class Kind { service, setup, operating };
  [[gnu::visibility("hidden")]] SchedEventResponse onSwitch(Kind kind, const SchedEventPhase& phase, Variant& data);
  [[gnu::visibility("hidden")]] void vPublish(uint32_t state);

  std::atomic<uint32_t> m_u32SwitchStep{kNone};
  std::atomic<eECM_State> m_eTarget{eECM_State_UNKNOWN};
  std::atomic<uint64_t> m_u64RequestTimeNs{0};
};

// The component state published for a reached bus state.
[[gnu::visibility("hidden")]] uint32_t u32ComponentStateOfBusState(uint32_t busState, CurrentState commanded);

}  // namespace comm::ethercat::master
