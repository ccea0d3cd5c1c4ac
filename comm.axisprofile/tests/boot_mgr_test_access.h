#pragma once
// The waits of the boot's fieldbus check and callable poll, which the tests
// shorten; the product keeps its defaults.

#include <cstdint>

#include "comm/axisprofile/boot_mgr.h"

namespace comm::axisprofile {

struct BootMgrTestAccess {
  static void setPassWaitMs(BootMgr& b, uint32_t ms) { b.m_passWaitMs = ms; }
  static void setPollWaitMs(BootMgr& b, uint32_t ms) { b.m_pollWaitMs = ms; }
};

}  // namespace comm::axisprofile
