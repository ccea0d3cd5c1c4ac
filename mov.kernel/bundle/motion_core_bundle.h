#pragma once
// The kernel's component as the bundle makes it: the boot reads the axis
// profiles' state from the axis-profile system service the component was
// handed, so it waits for their boot and connects them.

#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "comm/axisprofile/component_interfaces.h"
#include "fw/bundle_context.h"
#include "motion/core/system/mov_kernel_cmp.h"

namespace motion::core {

// The object is allocated zero-filled and released with the matching delete.
class MotionCoreBundle : public MovKernelCmp {
 public:
  MotionCoreBundle() = default;

  void setDependencyManager(fw_bundle_context* context) { m_context = context; }

  // Out of line, so that the compiler pairs these two and never sees
  // calloc on one side and a call of the class's delete on the other.
  [[gnu::noinline]] static void* operator new(std::size_t size) {
    void* memory = std::calloc(1, size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  [[gnu::noinline]] static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::calloc(1, size);
  }
  [[gnu::noinline]] static void operator delete(void* memory) noexcept { std::free(memory); }
  [[gnu::noinline]] static void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

 private:
  fw_bundle_context* m_context = nullptr;
};

}  // namespace motion::core
