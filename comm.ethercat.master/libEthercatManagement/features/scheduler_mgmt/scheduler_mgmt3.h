#pragma once
// Ties one instance to the scheduler and the system handler: registers its
// callable factory and its system component, publishes the component state
// and answers what the scheduler last commanded.

#include <cstdint>
#include <string>

#include "cem_types.h"
#include "features/feature_base.h"

namespace comm::ethercat::master {

class EthercatMaster;

class SchedulerMgmt3 : public FeatureInstBase {
 public:
  SchedulerMgmt3(ManagerData** managerData, InstanceData** instanceData)
      : FeatureInstBase(managerData, instanceData) {}
  ~SchedulerMgmt3() override { m_u32Status = CEM_STATUS_DESTROYED; }

  virtual uint32_t u32RegisterCallableFactory();
  virtual uint32_t u32UnregisterCallableFactory(bool boPurge);
  virtual uint32_t u32RegisterSystemComponent();
  virtual uint32_t u32UnregisterSystemComponent();
  virtual uint32_t u32CheckConsistentCycleTime();
  virtual uint32_t u32PublishSystemComponentState(eECM_State state);
  virtual uint32_t u32GetSystemComponentState(eCEM_SystemComponentState* state);
  virtual uint32_t u32GetCommandedComponentState(eCEM_SystemComponentState* state);
  virtual uint32_t u32GetEthercatMaster(EthercatMaster** master);
  virtual uint32_t u32GetNumCallables(uint32_t* count);

  // The published state for a bus state and the commanded state.
  static uint32_t getSystemStateByEthercatState(eECM_State state, eCEM_SystemComponentState commanded);

 private:
  [[gnu::visibility("hidden")]] uint32_t u32GetIdentifier(std::string& out) const;
};

}  // namespace comm::ethercat::master
