#pragma once
// The waits between browse attempts and between memory map reads, which the
// tests and the bench shorten; the product keeps its defaults.

#include <cstdint>

#include "comm/axisprofile/axisprofile_manager.h"

namespace comm::axisprofile {

struct AxisProfileManagerTestAccess {
  static void setBrowseRetryMs(AxisProfileManager& m, uint32_t ms) { m.m_browseRetryMs = ms; }
  static void setMemoryMapRetryMs(AxisProfileManager& m, uint32_t ms) { m.m_memoryMapRetryMs = ms; }
};

}  // namespace comm::axisprofile
