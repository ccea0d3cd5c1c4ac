#pragma once
// The outside scheduler service, one single-inheritance chain so the one
// registered object serves callers of every version.

#include <cstdint>
#include <memory>
#include <string>

#include "common/scheduler/i_callable_factory.h"

namespace common::scheduler {

inline constexpr const char* SCHEDULER_SERVICE_NAME = "com.velorkelvane.common.scheduler";

class IScheduler {
 public:
  virtual ~IScheduler() = default;
  // The scheduler reads the factory's configurations (ICallableFactory2) and
  // creates the callables they propose. Registering the same factory under
  // the same name again re-reads them.
  virtual SchedStatus registerCallableFactory(const std::shared_ptr<ICallableFactory>& factory,
                                              const std::string& name) = 0;
  // Returns when none of the factory's callables is still being called;
  // every callable it made has then gone back through destroyCallable.
  // The meaning of purge is the scheduler's; this one keeps nothing of a
  // factory beyond its callables, so both forms do the same.
  virtual SchedStatus unregisterCallableFactory(const std::shared_ptr<ICallableFactory>& factory,
                                                bool purge = true) = 0;
};

class IScheduler2 : public IScheduler {};

class IScheduler3 : public IScheduler2 {};

class IScheduler4 : public IScheduler3 {
 public:
  // While a component is registered for a state the scheduler stays in it.
  virtual SchedStatus registerWaitStateComponent(SchedState state, const std::string& component,
                                                 uint64_t reserved) = 0;
  virtual SchedStatus unregisterWaitStateComponent(SchedState state, const std::string& component) = 0;
};

}  // namespace common::scheduler
