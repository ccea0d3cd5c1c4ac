#pragma once
// Settings for the systems of kernel components a test program makes: the
// component's system asks for them through the kernel's test seam.

#include <memory>

#include "motion/core/system/mov_kernel_cmp.h"
#include "motion/core/testing/system_options.h"

namespace systest {

// The settings the system of `component` gets when the component initialises.
void setCmpOptions(const motion::core::IMovKernelCmpInternal* component, motion::core::testing::SystemOptions options);

// A component whose system gets `options`.
std::unique_ptr<motion::core::MovKernelCmp> makeCmp(motion::core::testing::SystemOptions options);

}  // namespace systest
