#pragma once
// One unit of cyclic work the scheduler runs at its place in a task's cycle
// and switches through the system states. The Variant carries data both
// ways: the task table in, a time-out or a diagnosis out.

#include "comm/datalayer/variant.h"
#include "common/scheduler/sched_types.h"

namespace common::scheduler {

class ICallable {
 public:
  virtual ~ICallable() = default;
  virtual SchedEventResponse execute(const SchedEventType& eventType, const SchedEventPhase& eventPhase,
                                     comm::datalayer::Variant& data) = 0;
};

}  // namespace common::scheduler
