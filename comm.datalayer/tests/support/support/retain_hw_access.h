#pragma once

// Test access to the retain hardware: probes against a fake device tree
// with the tools and flush calls recorded, and the mode found.

#include "retain_hw.h"

namespace comm::datalayer {

struct RetainHWTestAccess {
  using Environment = RetainHW::Environment;
  static void useEnvironment(RetainHW& hw, Environment environment) { hw.useEnvironment(std::move(environment)); }
  static int mode(const RetainHW& hw) { return hw.m_mode; }
};

}  // namespace comm::datalayer
