#pragma once
// The callable factory of one instance: owns the nine commands, hands each
// to at most one live callable and offers the scheduler the instance's
// default task configuration.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/scheduler/i_callable_factory.h"
#include "features/scheduler_mgmt/callables/ethercat_callable_control.h"
#include "features/scheduler_mgmt/commands/cmd.h"

namespace comm::ethercat::master {

// The instance's commands. Shared with every callable so that no callable
// runs a command after the factory is gone (a forced stop leaves the
// callables to the scheduler).
struct CommandSet {
  [[gnu::visibility("hidden")]] CommandSet(ManagerData* m, InstanceData* i);
  CmdBaseCycleBegin baseCycleBegin;
  CmdBaseCycleEnd baseCycleEnd;
  CmdEoeEndpointProcessAdmin eoeEndpointProcessAdmin;
  CmdEoeSwitchFrames eoeSwitchFrames;
  CmdProcessAdmin processAdmin;
  CmdProcessAllRxFrames processAllRxFrames;
  CmdSendAllAcyclicFrames sendAllAcyclicFrames;
  CmdSendAllCyclicFrames sendAllCyclicFrames;
  CmdDebug debug;
  // Cleared when the factory goes: a callable the scheduler still holds then
  // touches neither the commands nor the instance.
  std::atomic<bool> alive{true};
};

class EthercatCallableFactory2 : public common::scheduler::ICallableFactory2 {
 public:
  using Variant = comm::datalayer::Variant;
  EthercatCallableFactory2(ManagerData* managerData, InstanceData* instanceData);
  ~EthercatCallableFactory2() override;
  EthercatCallableFactory2(const EthercatCallableFactory2&) = delete;
  EthercatCallableFactory2& operator=(const EthercatCallableFactory2&) = delete;

  std::shared_ptr<common::scheduler::ICallable> createCallable(const Variant& arguments) override;
  common::scheduler::SchedStatus destroyCallable(const std::shared_ptr<common::scheduler::ICallable>& callable) override;
  common::scheduler::SchedStatus getCallableArguments(std::vector<std::string>& arguments) override;
  void getFactoryDescription(std::vector<std::string>& description) const override;
  void getCallableConfigurations(Variant& configurations) const override;

  virtual void getEthercatCallables2(std::vector<std::shared_ptr<EthercatCallable2>>& out);
  virtual uint32_t u32GetNumCallables(uint32_t* count);
  virtual uint32_t u32GetTraceIndex() { return m_u32TraceIndex; }
  virtual uint32_t u32GetCallableType(const Variant& arguments, eCEM_CallableType* type);
  virtual uint32_t u32GetCallableCommands(eCEM_CallableType type, ICommand** commands, uint32_t capacity,
                                          uint32_t* count);

 private:
  uint32_t m_u32Status = CEM_STATUS_ALIVE;
  ManagerData* m_poManagerData;
  InstanceData* m_poInstanceData;
  uint32_t m_u32TraceIndex = 0;
  std::shared_ptr<CommandSet> m_commands;
  // The scheduler creates and destroys while data-layer threads read.
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<EthercatCallable2>> m_callables;
};

}  // namespace comm::ethercat::master
