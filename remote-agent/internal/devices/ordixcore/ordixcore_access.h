#pragma once

// What the agent's own tests read of a controller device; not part of its
// interface.

#include <string>

#include "orvanet/devices/ordixcore/ordixcore.h"

namespace orvanet::devices::ordixcore::seam {

struct Access {
  static const std::string& serialNumber(const ordixDevice& device) { return device.serialNumber; }
};

}  // namespace orvanet::devices::ordixcore::seam
