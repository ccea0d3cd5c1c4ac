#pragma once
// Settings for the systems of kernel components a test program makes: the
// component's init asks for them through its hook, which this program
// defines (the library defines it nowhere).

#include <memory>

#include "motion/core/system/mov_kernel_cmp.h"

namespace systest {

// The settings the system of `component` gets when the component initialises.
void setCmpOptions(const motion::core::IMovKernelCmpInternal* component, motion::core::SystemOptions options);

// A component whose system gets `options`.
std::unique_ptr<motion::core::MovKernelCmp> makeCmp(motion::core::SystemOptions options);

}  // namespace systest
