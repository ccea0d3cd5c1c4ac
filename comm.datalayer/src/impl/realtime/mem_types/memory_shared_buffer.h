#pragma once

// The area of a shared real-time memory on one shared-memory object:
// revision (uint32), state (32-bit result; negative: the area is gone) and
// sizeBytes of data. Every process that maps the object sees the same
// bytes; revision and state change only atomically.

#include <cstdint>
#include <memory>
#include <string>

#include "comm/datalayer/dl_result.h"
#include "imemory_nrt.h"
#include "shared_memory.h"

namespace comm::datalayer {

class MemoryOwnerSharedBuffer : public IMemoryNRT {
 public:
  static constexpr uint64_t kHeaderSize = 8;

  // Owner: creates a new zero-filled object for sizeBytes of data.
  explicit MemoryOwnerSharedBuffer(uint64_t sizeBytes);
  // User: opens the object of that name; refused (not mapped) when the
  // name is not one of ours or the object is smaller than the layout.
  MemoryOwnerSharedBuffer(const std::string& id, uint64_t sizeBytes);
  // Marks the area as gone, then unmaps; the creator removes the object.
  ~MemoryOwnerSharedBuffer() override;
  MemoryOwnerSharedBuffer(const MemoryOwnerSharedBuffer&) = delete;
  MemoryOwnerSharedBuffer& operator=(const MemoryOwnerSharedBuffer&) = delete;

  // Copies at data + offset. DL_RT_INVALIDOBJECT without a mapped area;
  // DL_SIZE_MISMATCH (nothing copied) for a range that leaves the data
  // part or a null buffer with length > 0. writeNRT ignores the revision.
  DlResult readNRT(uint8_t* destination, uint64_t offset, uint64_t length) override;
  DlResult writeNRT(const uint8_t* source, uint32_t revision, uint64_t offset, uint64_t length) override;
  // The data for the given revision: DL_RT_INVALIDOBJECT without a mapped
  // area, the state when it is negative, DL_RT_WRONGREVISON for another
  // revision.
  DlResult beginUserAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endUserAccess() override;
  // The usable size, sizeBytes.
  DlResult getSize(uint64_t& size) override;
  // Marks the area as gone for every user.
  void destroy() override;

  // False once another process shrank the area.
  bool isValid() const;
  // The same, with the object's size asked first; not for the cycle.
  bool checkSize() const { return m_area != nullptr && shm::checkSize(*m_memory); }
  std::string getID() const { return m_memory ? m_memory->getID() : std::string(); }
  uint8_t* data() const { return m_area != nullptr ? m_area + kHeaderSize : nullptr; }
  uint64_t getDataSize() const { return m_dataSize; }
  void setRevision(uint32_t revision);
  uint32_t getRevision() const;

 private:
  [[gnu::visibility("hidden")]] void adopt(uint64_t sizeBytes);
  uint32_t* revisionWord() const { return reinterpret_cast<uint32_t*>(m_area); }
  int32_t* stateWord() const { return reinterpret_cast<int32_t*>(m_area + 4); }
  [[gnu::visibility("hidden")]] bool inRange(uint64_t offset, uint64_t length) const;

  std::unique_ptr<SharedMemory> m_memory;
  uint8_t* m_area = nullptr;
  uint64_t m_dataSize = 0;
};

}  // namespace comm::datalayer
