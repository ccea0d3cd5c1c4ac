#pragma once

// The non-real-time side of a real-time memory area: the data-layer nodes
// of an area read and write it through this interface outside the cycle.

#include <cstdint>
#include <functional>

#include "comm/datalayer/dl_result.h"

namespace comm::datalayer {

class IMemoryNRT {
 public:
  // Called by the owner side whenever a complete image is in hand.
  using WriteCallback = std::function<void(const uint8_t* data, uint32_t revision)>;

  virtual ~IMemoryNRT() = default;
  // Copies length bytes at offset of the newest complete image. The caller
  // keeps offset + length within the memory's size; a range outside it
  // answers DL_INVALID_VALUE.
  virtual DlResult readNRT(uint8_t* destination, uint64_t offset, uint64_t length) = 0;
  // Writes the bytes as one image with the given revision where the memory
  // type lets the owner's side write. A write the area drops says why:
  // DL_UNSUPPORTED (not writable from outside), DL_RT_WRONGREVISON,
  // DL_RT_MEMORYLOCKED, DL_INVALID_VALUE (range outside the size).
  virtual DlResult writeNRT(const uint8_t* source, uint32_t revision, uint64_t offset, uint64_t length) = 0;
  // Accesses the area as one of its users would.
  virtual DlResult beginUserAccess(uint8_t*& data, uint32_t revision) = 0;
  virtual DlResult endUserAccess() = 0;
  virtual DlResult getSize(uint64_t& size) = 0;
  // Invalidates the area for every user.
  virtual void destroy() = 0;

  WriteCallback m_writeCallback;
};

}  // namespace comm::datalayer
