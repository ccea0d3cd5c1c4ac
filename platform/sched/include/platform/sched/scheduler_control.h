#pragma once
// What the system handler drives the scheduler with: the platform's own
// interface, registered by the scheduler bundle under its type name.

#include <functional>
#include <optional>

#include "common/scheduler/sched_types.h"
#include "comm/datalayer/variant.h"

namespace platform::sched {

using common::scheduler::SchedState;
using common::scheduler::SchedStatus;

// How the last system-state switch ended.
struct SwitchOutcome {
  SchedState from = common::scheduler::SCHED_STATE_INIT;
  SchedState target = common::scheduler::SCHED_STATE_INIT;
  SchedStatus result = common::scheduler::SCHED_S_OK;
  bool timedOut = false;
  std::string refusedBy;               // callable name
  comm::datalayer::Variant diagnosis;  // what the refusing callable answered
};

class ISchedulerControl {
 public:
  virtual ~ISchedulerControl() = default;
  virtual SchedStatus requestState(SchedState target) = 0;
  virtual SchedState getState() const = 0;
  virtual bool switchPending() const = 0;
  virtual std::optional<SwitchOutcome> lastSwitch() const = 0;
  virtual void setSwitchListener(std::function<void(const SwitchOutcome&)> listener) = 0;
};

}  // namespace platform::sched
