#pragma once
// The command library's axis factory as the kernel's axes ask for it.

#include <functional>
#include <memory>
#include <string>

#include "motion/core/motion_result.h"

namespace motion::core {
class IObj;
class ISystem;
}  // namespace motion::core
namespace motion::core::cmd::axs {
class IAxsCmdFactory;
}

namespace motion::core::system {

// The command library's axis factory as the axis object asks for it; one
// for the process, valid while the library is loaded; the library's own.
[[gnu::visibility("hidden")]] cmd::axs::IAxsCmdFactory* kernelAxsCmdFactory();
}  // namespace motion::core::system
