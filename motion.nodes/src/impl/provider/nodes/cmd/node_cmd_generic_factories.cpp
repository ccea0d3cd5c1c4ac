// The kernel's generic command factories, taken from its system core.

#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/system/system.h"

namespace motion::core::provider_new {

// The factories belong to the kernel's own system object.
cmd::IGenericCmdFactory* kernelCommands() {
  auto* core = dynamic_cast<System*>(ExtDepMgr::getInstance()->getMotionSystem());
  return core != nullptr ? core->getGenericCmdFactory() : nullptr;
}

cmd::IGenericCmdOptionFactory* kernelOptions() {
  auto* core = dynamic_cast<System*>(ExtDepMgr::getInstance()->getMotionSystem());
  return core != nullptr ? core->getGenericCmdOptionFactory() : nullptr;
}

}  // namespace motion::core::provider_new
