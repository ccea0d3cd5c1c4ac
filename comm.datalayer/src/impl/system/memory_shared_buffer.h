#pragma once

// The non-real-time access part of a shared real-time memory: a POSIX
// shared-memory object laid out as revision (uint32), state (32-bit result;
// negative: the area is gone) and the data. Every process that maps the
// object sees the same bytes; revision and state change only atomically.

#include <cstdint>
#include <string>

#include "comm/datalayer/dl_result.h"

namespace comm::datalayer {

class MemoryOwnerSharedBuffer {
 public:
  static constexpr uint64_t kHeaderSize = 8;

  // Creates (or, with create false, opens) the object "/<name>" with room
  // for dataSize bytes after the header. isValid() tells whether it worked.
  MemoryOwnerSharedBuffer(const std::string& name, uint64_t dataSize, bool create = true);
  // Unmaps; the creator also removes the object's name.
  virtual ~MemoryOwnerSharedBuffer();
  MemoryOwnerSharedBuffer(const MemoryOwnerSharedBuffer&) = delete;
  MemoryOwnerSharedBuffer& operator=(const MemoryOwnerSharedBuffer&) = delete;

  // Copies length bytes at data + offset. DL_RT_INVALIDOBJECT without a
  // mapped area; DL_SIZE_MISMATCH (nothing copied) for a range that leaves
  // the data part or a null buffer with length > 0.
  virtual DlResult readNRT(void* destination, uint64_t offset, uint64_t length) const;
  virtual DlResult writeNRT(const void* source, uint32_t unused, uint64_t offset, uint64_t length);
  // The data for the given revision: DL_RT_INVALIDOBJECT without a mapped
  // area, the state when it is negative, DL_RT_WRONGREVISON for another
  // revision.
  virtual DlResult beginUserAccess(uint8_t*& data, uint32_t revision);
  virtual DlResult endUserAccess();
  // Size of the whole shared-memory object.
  virtual DlResult getSize(uint64_t& size) const;
  // Marks the area as gone for every user.
  virtual void destroy();

  bool isValid() const { return m_area != nullptr; }
  uint64_t getDataSize() const { return m_dataSize; }
  void setRevision(uint32_t revision);
  uint32_t getRevision() const;

 private:
  uint32_t* revisionWord() const { return reinterpret_cast<uint32_t*>(m_area); }
  int32_t* stateWord() const { return reinterpret_cast<int32_t*>(m_area + 4); }
  bool inRange(uint64_t offset, uint64_t length) const;

  std::string m_name;
  bool m_creator;
  uint8_t* m_area = nullptr;
  uint64_t m_mappedSize = 0;
  uint64_t m_dataSize = 0;
};

}  // namespace comm::datalayer
