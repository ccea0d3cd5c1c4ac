#pragma once

// <name>/access, <name>/access/read and (writable memories) <name>/access/write:
// several bit areas of one memory read or written under one user access of
// its buffer, so that they belong to the same cycle.

#include <cstdint>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "comm/datalayer/variant.h"
#include "imemory_nrt.h"

namespace comm::datalayer {

struct RtDataT;

class MemoryNodeAccess : public NodeBase {
 public:

  // The read bound is that of the creating thread's memory scope.
  MemoryNodeAccess(IMemoryNRT* buffer, const std::string& name, bool writable, IProvider* provider);
  ~MemoryNodeAccess() override;
  MemoryNodeAccess(const MemoryNodeAccess&) = delete;
  MemoryNodeAccess& operator=(const MemoryNodeAccess&) = delete;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  DlResult checkAccess(const std::string& address, const Variant* value, const std::string& suffix,
                       std::string& error);
  // Copies count bits from source bit sourceBit to destination bit
  // destinationBit; every other destination bit keeps its value.
  static void copyBits(uint8_t* destination, uint32_t destinationBit, const uint8_t* source, uint32_t sourceBit,
                       uint32_t count);
  static void sendResult(const RtDataT* data, const ResponseCallback& callback);
  static Variant getError(const std::string& text);
  static bool endsWith(const std::string& text, const std::string& suffix);

 private:
  IMemoryNRT* m_buffer;
  IProvider* m_provider;
  std::string m_name;
  bool m_writable;
  // Bytes one read may gather over all its areas (the largest message).
  uint64_t m_maxReadBytes;
};

}  // namespace comm::datalayer
