#pragma once
// The retain service's state as the tests look at it, and a save of its
// emulated area at once.

#include <mutex>
#include <string>

#include "retain.h"
#include "retain_memory_emu.h"

namespace comm::datalayer {

struct RetainTestAccess {
  static uint32_t syncCounter(const Retain& retain) { return retain.m_syncCounter.load(); }
  static const std::string& info(const Retain& retain) { return retain.m_info; }
  static DlResult saveNow(Retain& retain) {
    std::lock_guard<std::mutex> lock(retain.m_lock);
    if (!retain.m_emulation || retain.m_emulation->getNVRam() == nullptr) return DL_RT_INVALID_RETAIN;
    retain.m_emulation->saveNvRam();
    return DL_OK;
  }
};

}  // namespace comm::datalayer
