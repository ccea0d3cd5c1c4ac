#pragma once
// The common exception service: components report exceptions of their
// threads (OS thread, Linux signal code with its sub-code in the high 16
// bits, the thread's context words) through the function it hands out.

#include <cstdint>
#include <functional>

namespace app::automationframework {

class ICommonException {
 public:
  class Context {
   public:
    Context() = default;
    Context(uintptr_t first, uintptr_t second, uintptr_t third) : words{first, second, third} {}
    virtual ~Context() = default;
    uintptr_t words[3] = {0, 0, 0};
  };
  using ExceptionCallback = std::function<void(void* osTask, uint32_t code, Context& context)>;

  virtual ~ICommonException() = default;
  // The function through which a user reports exceptions.
  virtual ExceptionCallback getExceptionCallback() = 0;
  // The user lets go of the service.
  virtual void release() = 0;
};

}  // namespace app::automationframework
