#pragma once
// The base of an instance's callables: dispatches the scheduler's events,
// counts the life sign, runs its command chain per tick and hands the
// task properties to the instance.

#include <atomic>
#include <cstdint>
#include <memory>

#include "cem_types.h"
#include "comm/datalayer/variant.h"
#include "common/scheduler/i_callable.h"
#include "ethercat_master/i_ethercat_master.h"
#include "features/data_holders/instance_data.h"
#include "features/data_holders/manager_data.h"
#include "filesystem_helper/inherit_mutex.h"

namespace comm::ethercat::master {

class EthercatMaster;
struct CommandSet;

// The scheduler's view of a callable's state: 0 operating, 1 setup,
// 2 service, 3 after an exit event.
using CurrentState = uint8_t;
inline constexpr CurrentState CEM_CURRENT_STATE_OPERATING = 0;
inline constexpr CurrentState CEM_CURRENT_STATE_SETUP = 1;
inline constexpr CurrentState CEM_CURRENT_STATE_SERVICE = 2;
inline constexpr CurrentState CEM_CURRENT_STATE_EXIT = 3;

inline constexpr uint32_t CEM_MAX_CALLABLE_COMMANDS = 10;

class EthercatCallable2 : public common::scheduler::ICallable {
 public:
  using SchedEventType = common::scheduler::SchedEventType;
  using SchedEventPhase = common::scheduler::SchedEventPhase;
  using SchedEventResponse = common::scheduler::SchedEventResponse;
  using Variant = comm::datalayer::Variant;

  struct Args {
    static eCEM_CallableType eGetCallableType(const char* text);
  };
  EthercatCallable2(ManagerData* managerData, InstanceData* instanceData, eCEM_CallableType type,
                    ICommand* const* commands, uint32_t count, std::shared_ptr<CommandSet> keepAlive);
  ~EthercatCallable2() override;
  EthercatCallable2(const EthercatCallable2&) = delete;
  EthercatCallable2& operator=(const EthercatCallable2&) = delete;

  SchedEventResponse execute(const SchedEventType& type, const SchedEventPhase& phase, Variant& data) override;
  virtual uint32_t u32GetCommandedState(CurrentState& state);
  virtual uint32_t u32GetType(eCEM_CallableType* type);
  virtual uint32_t u32GetCallableOnlineInfo(rCEM_CALLABLE_ONLINE_INFO* info);
  virtual uint32_t u32GetLifeSignCounter(uint64_t* counter);
  virtual uint32_t u32CheckCycleTimeConsistency();
  virtual const char* pcGetTypeName();
  virtual uint32_t u32GetCommands(ICommand** commands, uint32_t capacity, uint32_t* count);
  virtual uint32_t u32GetEthercatMaster(EthercatMaster** master);
  virtual uint32_t u32ProcessCommands();

  virtual SchedEventResponse OnSwitchToService(const SchedEventPhase& phase, Variant& data);
  virtual SchedEventResponse OnSwitchToSetup(const SchedEventPhase& phase, Variant& data);
  virtual SchedEventResponse OnSwitchToOperating(const SchedEventPhase& phase, Variant& data);
  virtual SchedEventResponse OnSwitchToConfig(const SchedEventPhase& phase, Variant& data);
  virtual SchedEventResponse OnSwitchToRun(const SchedEventPhase& phase, Variant& data);
  virtual SchedEventResponse OnSwitchToExit(const SchedEventPhase& phase, Variant& data);
  virtual SchedEventResponse OnGetCurrentState(const SchedEventPhase& phase, Variant& data);
  virtual SchedEventResponse OnTick(const SchedEventPhase& phase, Variant& data);
  virtual SchedEventResponse OnTaskPropertiesChange(const SchedEventPhase& phase, Variant& data);

 private:
  // The event's name in the trace of execute.
  [[gnu::visibility("hidden")]] static const char* pcGetEventName(int32_t type);
  // The type name of the table of callable types.
  static const char* pcGetTypeName(eCEM_CallableType type);

 protected:
  [[gnu::visibility("hidden")]] uint32_t u32QueueIrqThreadProperties(EthercatMaster* master, uint32_t priority, uint32_t core);

  std::atomic<uint32_t> m_u32Status{CEM_STATUS_ALIVE};
  ManagerData* m_poManagerData;
  InstanceData* m_poInstanceData;
  eCEM_CallableType m_eType;
  std::atomic<CurrentState> m_currentState{CEM_CURRENT_STATE_SERVICE};
  std::atomic<CurrentState> m_commandedState{CEM_CURRENT_STATE_SERVICE};
  std::atomic<int32_t> m_lastEvent{0};
  std::atomic<uint64_t> m_lifeSign{0};
  std::unique_ptr<ICommand*[]> m_apoCommands;  // its own copy; the commands are the factory's
  uint32_t m_u32NumCommands = 0;
  uint32_t m_u32TraceIndex = 0;
  std::shared_ptr<CommandSet> m_keepAlive;  // the commands outlive every callable that points at them
};

}  // namespace comm::ethercat::master
