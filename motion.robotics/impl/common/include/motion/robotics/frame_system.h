#pragma once
// The system configuration behind the motion system table the frame holds,
// as the robotics options and jobs look it up.

#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/system/i_motion_sys.h"
#include "motion/core/i_system.h"
#include "motion/core/system/motion_sys.h"
#include "motion/robotics/frame.h"

namespace motion::robotics {

// Null while no table is set.
[[gnu::visibility("hidden")]] inline motion::core::cfg::ISysCfg* frameSystemCfg() {
  const MotionSysIf2T* table = Frame::getInstance().getMotionSysIF();
  auto* sys = table != nullptr ? static_cast<motion::core::IMotionSys*>(table->head[0]) : nullptr;
  motion::core::ISystem* system = sys != nullptr ? sys->getSystem() : nullptr;
  return system != nullptr ? system->getCfg() : nullptr;
}

}  // namespace motion::robotics
