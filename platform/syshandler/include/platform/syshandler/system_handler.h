#pragma once
// The system handler stand-in: the component registry and the sequence of
// system states it drives the scheduler through: INIT, SERVICE once the
// host has started its bundles, then the target state (OPERATING by
// default) as soon as no wait-state component holds SERVICE. Requests for
// SERVICE, SETUP and OPERATING come through requestState or a write of
// "system/state"; EXIT at shutdown. A refused switch leaves the previous
// state and its diagnosis is kept.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/systemhandler/i_system_state2.h"
#include "comm/datalayer/dl_result.h"
#include "platform/sched/scheduler_control.h"

namespace platform::syshandler {

struct Config {
  common::scheduler::SchedState target = common::scheduler::SCHED_STATE_OPERATING;
  std::set<uint32_t> iecCores{1};
  std::set<uint32_t> taskGroupCores{0};
};

class SystemHandler : public common::systemhandler::ISystemState2, public common::systemhandler::ICpuCores {
 public:
  SystemHandler(sched::ISchedulerControl& scheduler, Config config = {});
  ~SystemHandler() override;

  std::shared_ptr<common::systemhandler::IComponent> registerComponent(
      const comm::datalayer::Variant& description) override;
  common::systemhandler::CpuCoreSet getIecCores() const override;
  common::systemhandler::CpuCoreSet getTaskGroupCores() const override;

  // The host has started every bundle: "system/admin/busy" turns false and
  // the way to the target state begins.
  void bundlesStarted();
  bool busy() const { return m_busy.load(); }
  common::scheduler::SchedStatus requestState(common::scheduler::SchedState state);
  // A write of "system/state": a string naming SERVICE, SETUP or OPERATING.
  comm::datalayer::DlResult writeState(const comm::datalayer::Variant& value);
  common::scheduler::SchedState state() const { return m_scheduler.getState(); }
  const char* stateText() const;
  void shutdown();
  // The outcome of the last refused switch, with the refusing diagnosis.
  std::optional<sched::SwitchOutcome> lastRefusal() const;
  std::vector<std::string> components() const;
  // State of the registered component of that name; none when there is none.
  std::optional<uint32_t> componentState(const std::string& name) const;

  class Component;

 private:
  void switched(const sched::SwitchOutcome& outcome);
  void removeComponent(const Component* component);

  sched::ISchedulerControl& m_scheduler;
  const Config m_config;
  std::atomic<bool> m_busy{true};
  mutable std::mutex m_mutex;
  bool m_targetPending = false;
  std::optional<sched::SwitchOutcome> m_lastRefusal;
  std::vector<std::shared_ptr<Component>> m_components;
};

}  // namespace platform::syshandler
