#pragma once

// Test access to the N-element buffer: the owner's accesses on the buffer
// alone, the parse of a user's id and a shorter reader wait.

#include <cstdint>
#include <string>

#include "memory_ntel.h"

namespace comm::datalayer {

struct NTelBufferTestAccess {
  static DlResult beginWrite(BufferInputNtel& buffer, uint8_t*& data, uint32_t revision) {
    return buffer.beginWrite(data, revision);
  }
  static void endWrite(BufferInputNtel& buffer) { buffer.endWrite(); }
  static void setInputImage(BufferInputNtel& buffer, bool used) { buffer.setInputImage(used); }
  static void setChannels(BufferInputNtel& buffer, const Variant& map) { buffer.setChannels(map); }
  static bool parseId(const std::string& id, std::string& object, uint16_t& n) {
    return MemoryUserInputNTelBuf::parseId(id, object, n);
  }
  static void setWaitMs(MemoryUserInputNTelBuf& user, uint32_t waitMs) { user.m_waitMs = waitMs; }
};

}  // namespace comm::datalayer
