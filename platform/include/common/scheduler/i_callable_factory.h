#pragma once
// Callable factories a module registers with the scheduler under a name.
// createCallable answers an empty pointer to refuse. The descriptions are
// const so every override form of the callers matches one slot.

#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "common/scheduler/i_callable.h"

namespace common::scheduler {

class ICallableFactory {
 public:
  virtual ~ICallableFactory() = default;
  virtual std::shared_ptr<ICallable> createCallable(const comm::datalayer::Variant& arguments) = 0;
  virtual SchedStatus destroyCallable(const std::shared_ptr<ICallable>& callable) = 0;
  virtual SchedStatus getCallableArguments(std::vector<std::string>& arguments) = 0;
  virtual void getFactoryDescription(std::vector<std::string>& description) const = 0;
};

class ICallableFactory2 : public ICallableFactory {
 public:
  // A FlatBuffers common::scheduler::fbs::CallableConfigurations value; an
  // untouched Variant proposes nothing.
  virtual void getCallableConfigurations(comm::datalayer::Variant& configurations) const = 0;
};

}  // namespace common::scheduler
