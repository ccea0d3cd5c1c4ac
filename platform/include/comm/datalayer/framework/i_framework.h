#pragma once
// The data-layer framework service: a C table that reports framework events
// to registered event functions. The table keeps the pointer it is given;
// the function must stay at that address until it is unregistered, and is
// not called after the unregistration returned. Results: 0 done, negative
// refused.

#include <cstdint>
#include <functional>

namespace comm::datalayer::framework {

inline constexpr const char* FRAMEWORK_SERVICE_NAME = "com.velorkelvane.comm.datalayer.framework";

enum FrameworkEvent : uint32_t {
  // Every bundle of the configuration has started; the count says how often
  // the framework has reported it.
  FRAMEWORK_EVENT_STARTED = 1,
};

using FrameworkEventFunction = std::function<void(FrameworkEvent, unsigned int)>;

}  // namespace comm::datalayer::framework

extern "C" {
namespace comm::datalayer::framework {
struct IFramework {
  void* handle;
  int32_t (*registerEventCallback)(void* handle, FrameworkEvent event, const FrameworkEventFunction* function);
  int32_t (*unregisterEventCallback)(void* handle, const FrameworkEventFunction* function);
};
}  // namespace comm::datalayer::framework
}
