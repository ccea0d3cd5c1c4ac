// The kernel's generic command factories, taken from its system core.

#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/i_system.h"

namespace motion::core::provider_new {

// The factories belong to the kernel's system.
[[gnu::visibility("hidden")]] cmd::IGenericCmdFactory* kernelCommands() {
  ISystem* core = ExtDepMgr::getInstance()->getMotionSystem();
  return core != nullptr ? core->getGenericCmdFactory() : nullptr;
}

[[gnu::visibility("hidden")]] cmd::IGenericCmdOptionFactory* kernelOptions() {
  ISystem* core = ExtDepMgr::getInstance()->getMotionSystem();
  return core != nullptr ? core->getGenericCmdOptionFactory() : nullptr;
}

}  // namespace motion::core::provider_new
