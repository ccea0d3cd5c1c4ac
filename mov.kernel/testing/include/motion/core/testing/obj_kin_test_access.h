#pragma once
// For tests: what a kinematics keeps to itself, read or set from outside.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "motion/core/obj_kin.h"

namespace motion::core {

struct ObjKinTestAccess {
  // The names the next run's safe-area check starts from (the kernel's
  // creation code gives the system's safe zones).
  static void setSafeZoneNames(ObjKin& kin, std::function<std::vector<std::string>()> names) {
    kin.m_safeZoneNames = std::move(names);
  }
  // The joint positions the slave axes follow, one per slot.
  static const std::array<double, 16>& slaveCmdPos(const ObjKin& kin) { return kin.m_slaveCmdPos; }
};

}  // namespace motion::core
