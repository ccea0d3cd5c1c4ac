#pragma once
// The waits between browse attempts and between memory map reads, which the
// tests and the bench shorten (the product keeps its defaults), and the
// profile map, in which a test puts a profile of its own.

#include <cstdint>

#include "comm/axisprofile/axisprofile_manager.h"

namespace comm::axisprofile {

struct AxisProfileManagerTestAccess {
  static void setBrowseRetryMs(AxisProfileManager& m, uint32_t ms) { m.m_browseRetryMs = ms; }
  static void setMemoryMapRetryMs(AxisProfileManager& m, uint32_t ms) { m.m_memoryMapRetryMs = ms; }
  static ProfileMap& profiles(AxisProfileManager& m) { return m.m_profiles; }
};

}  // namespace comm::axisprofile
