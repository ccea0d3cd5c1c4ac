#pragma once
// For tests: evaluates a capability manager's rules from a stand-in for the
// axis or kinematics instead of a kernel object.

#include "motion/core/capability/capability_mgr.h"

namespace motion::core {

struct CapabilityTestAccess {
  static bool init(AxsCapabilityMgr& mgr, IAxsCapabilitySource& axis, bool ignoreAxisProfile) {
    return mgr.evaluate(axis, ignoreAxisProfile);
  }
  static bool init(KinCapabilityMgr& mgr, IKinCapabilitySource& kin) { return mgr.evaluate(kin); }
};

}  // namespace motion::core
