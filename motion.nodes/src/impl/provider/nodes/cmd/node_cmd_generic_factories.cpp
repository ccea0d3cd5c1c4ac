// The kernel's generic command factories, taken from its system core.

#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/system/system.h"

namespace motion::core::provider_new {

// System is the only implementation of the system core.
cmd::IGenericCmdFactory* kernelCommands() {
  auto* core = ExtDepMgr::getInstance()->getSystemCore();
  return core != nullptr ? static_cast<System*>(core)->getGenericCmdFactory() : nullptr;
}

cmd::IGenericCmdOptionFactory* kernelOptions() {
  auto* core = ExtDepMgr::getInstance()->getSystemCore();
  return core != nullptr ? static_cast<System*>(core)->getGenericCmdOptionFactory() : nullptr;
}

}  // namespace motion::core::provider_new
