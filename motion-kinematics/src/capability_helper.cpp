/*
 * Looks a capability up with find, so a missing key adds no map entry and leaves value untouched.
 */
#include "motion/core/joint_trafo/capability_helper.h"

namespace motion::core::joint_trafo {

JntTrafoResult CapabilityHelper::findCapability(CapabilityMap const& caps, Capability key, CapabilityValue& value) {
  auto const it = caps.find(key);
  if (it == caps.end()) {
    return JNT_TRAFO_CAPABILITY_NOT_FOUND;
  }
  value = it->second;
  return JNT_TRAFO_OK;
}

}  // namespace motion::core::joint_trafo
