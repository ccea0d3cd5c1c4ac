#pragma once

// Producer and consumer sides of a real-time memory as the factory hands
// them out. Every operation answers a DlResult.

#include <cstdint>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// Kinds of real-time memory (the values of the Memory table's MemoryType).
enum class MemoryType : int8_t {
  Unknown = 0,
  Input = 1,
  Output = 2,
  SharedRetain = 3,
  Shared = 4,
  TriggerInput = 5,
  TriggerOutput = 6,
};

// Access kinds of an input memory.
enum class AccessType : uint8_t { Unknown = 0, Raw = 1, TripleBuffer = 2, NTelBuf = 3 };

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
