#pragma once
// Lookup in a transformation's capability map.

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::core::joint_trafo {

class CapabilityHelper {
 public:
  // Copies the value with its alternative; 0xF0170040 (value untouched)
  // when the key is missing.
  static JntTrafoResult findCapability(CapabilityMap const& caps, Capability key, CapabilityValue& value);
};

}  // namespace motion::core::joint_trafo
