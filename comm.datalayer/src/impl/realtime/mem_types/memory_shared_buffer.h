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

// Revision word and state word in front of the data.
inline constexpr uint64_t kSharedAreaHeaderSize = 8;

class MemoryOwnerSharedBuffer : public IMemoryNRT {
 public:
  // Creates a new zero-filled object for sizeBytes of data.
  explicit MemoryOwnerSharedBuffer(uint64_t sizeBytes);
  // Marks the area as gone, then unmaps and removes the object.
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

 private:
  // The owner of the area publishes its object's name and writes the
  // revision of each access.
  friend class MemoryOwnerShared;
  friend struct MemoryOwnerSharedBufferTestAccess;

  // False once another process shrank the area.
  [[gnu::visibility("hidden")]] bool isValid() const;
  // The same, with the object's size asked first; not for the cycle.
  bool checkSize() const { return m_area != nullptr && shm::checkSize(*m_memory); }
  std::string getID() const { return m_memory ? m_memory->getID() : std::string(); }
  uint8_t* data() const { return m_area != nullptr ? m_area + kSharedAreaHeaderSize : nullptr; }
  void setRevision(uint32_t revision) {
    if (m_area != nullptr) __atomic_store_n(revisionWord(), revision, __ATOMIC_RELEASE);
  }

  [[gnu::visibility("hidden")]] void adopt(uint64_t sizeBytes);
  uint32_t* revisionWord() const { return reinterpret_cast<uint32_t*>(m_area); }
  int32_t* stateWord() const { return reinterpret_cast<int32_t*>(m_area + 4); }
  [[gnu::visibility("hidden")]] bool inRange(uint64_t offset, uint64_t length) const;

  std::unique_ptr<SharedMemory> m_memory;
  uint8_t* m_area = nullptr;
  uint64_t m_dataSize = 0;
};

}  // namespace comm::datalayer
