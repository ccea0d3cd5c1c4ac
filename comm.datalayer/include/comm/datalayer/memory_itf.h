#pragma once

// Producer and consumer sides of a real-time memory as the factory hands
// them out. Every operation answers a DlResult.

#include <cstdint>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "memory_generated.h"

namespace comm::datalayer {

// MemoryType (Unknown, Input, Output, SharedRetain, Shared, TriggerInput,
// TriggerOutput) and AccessType (Unknown, Raw, TripleBuffer, NTelBuf) are
// the scoped enums of the memory description's schema, so that the handles
// and the Memory table share one definition.

class IMemoryOwner {
 public:
  virtual ~IMemoryOwner() = default;
  virtual DlResult beginAccess(uint8_t*& data, uint32_t revision) = 0;
  virtual DlResult endAccess() = 0;
  virtual DlResult getSize(uint64_t& size) = 0;
  virtual DlResult getType(MemoryType& type) = 0;
  virtual DlResult getMemoryMap(Variant& map) = 0;
  virtual DlResult setMemoryMap(const Variant& map) = 0;
  // Removes the owner's area and nodes; the object goes with its last
  // reference.
  virtual void destroy() = 0;
};

class IMemoryUser {
 public:
  virtual ~IMemoryUser() = default;
  virtual DlResult beginAccess(uint8_t*& data, uint32_t revision) = 0;
  virtual DlResult endAccess() = 0;
  virtual DlResult getSize(uint64_t& size) = 0;
  virtual DlResult getType(MemoryType& type) = 0;
  virtual DlResult getMemoryMap(Variant& map) = 0;
};

}  // namespace comm::datalayer
