// Shared area of a shared real-time memory with bounds-checked copies.

#include "memory_shared_buffer.h"

#include <cstring>
#include <limits>

namespace comm::datalayer {

MemoryOwnerSharedBuffer::MemoryOwnerSharedBuffer(uint64_t sizeBytes) {
  // Keeps the sum with the header from wrapping. The object then stays without an area, and reads,
  // writes and user accesses answer DL_RT_INVALIDOBJECT.
  if (sizeBytes > std::numeric_limits<uint64_t>::max() - kSharedAreaHeaderSize) return;
  m_memory = std::make_unique<SharedMemory>("", sizeBytes + kSharedAreaHeaderSize);
  adopt(sizeBytes);
  if (m_area != nullptr) {
    __atomic_store_n(revisionWord(), 0u, __ATOMIC_RELEASE);
    __atomic_store_n(stateWord(), 0, __ATOMIC_RELEASE);
  }
}

void MemoryOwnerSharedBuffer::adopt(uint64_t sizeBytes) {
  // Until this check passes, m_area stays null and m_dataSize 0, so a missing or too small mapping
  // is never used.
  if (m_memory->getPtr() == nullptr || m_memory->getSize() < sizeBytes + kSharedAreaHeaderSize) return;
  m_area = static_cast<uint8_t*>(m_memory->getPtr());
  m_dataSize = sizeBytes;
}

MemoryOwnerSharedBuffer::~MemoryOwnerSharedBuffer() {
  m_writeCallback = nullptr;
  // Has to come before the unmapping, as it writes the state word inside the mapped area.
  destroy();
  m_area = nullptr;
  m_memory.reset();
}

bool MemoryOwnerSharedBuffer::inRange(uint64_t offset, uint64_t length) const {
  // Subtracting avoids an overflow of offset + length: with 100 bytes, offset 90 and length 20
  // fail because 20 exceeds 10.
  return offset <= m_dataSize && length <= m_dataSize - offset;
}

// Outside the cycle: the object's size is asked first, and an area shrunk
// during the copy makes the copy worthless.
DlResult MemoryOwnerSharedBuffer::readNRT(uint8_t* destination, uint64_t offset, uint64_t length) {
  if (m_area == nullptr || !shm::checkSize(*m_memory)) return DL_RT_INVALIDOBJECT;
  if (!inRange(offset, length) || (destination == nullptr && length > 0)) return DL_SIZE_MISMATCH;
  if (length > 0) std::memcpy(destination, data() + offset, static_cast<size_t>(length));
  // A failure here comes after the copy, so destination may already have been overwritten.
  return isValid() ? DlResult(DL_OK) : DlResult(DL_RT_INVALIDOBJECT);
}

DlResult MemoryOwnerSharedBuffer::writeNRT(const uint8_t* source, uint32_t, uint64_t offset, uint64_t length) {
  if (m_area == nullptr || !shm::checkSize(*m_memory)) return DL_RT_INVALIDOBJECT;
  if (!inRange(offset, length) || (source == nullptr && length > 0)) return DL_SIZE_MISMATCH;
  if (length > 0) std::memcpy(data() + offset, source, static_cast<size_t>(length));
  return isValid() ? DlResult(DL_OK) : DlResult(DL_RT_INVALIDOBJECT);
}

DlResult MemoryOwnerSharedBuffer::beginUserAccess(uint8_t*& out, uint32_t revision) {
  out = nullptr;
  // Checked before the header words are touched, since they lie in the shared mapping. State comes
  // before revision, so a destroyed area reports its state even to a caller with an outdated
  // revision.
  if (!isValid()) return DL_RT_INVALIDOBJECT;
  const int32_t state = __atomic_load_n(stateWord(), __ATOMIC_ACQUIRE);
  if (state < 0) return DlResult(static_cast<uint32_t>(state));
  if (__atomic_load_n(revisionWord(), __ATOMIC_ACQUIRE) != revision) return DL_RT_WRONGREVISON;
  out = data();
  return DL_OK;
}

DlResult MemoryOwnerSharedBuffer::endUserAccess() { return DL_OK; }

DlResult MemoryOwnerSharedBuffer::getSize(uint64_t& size) {
  size = m_dataSize;
  return DL_OK;
}

void MemoryOwnerSharedBuffer::destroy() {
  if (m_area == nullptr) return;
  // Only the state word changes; mapping and data stay until the destructor, and beginUserAccess
  // returns this value from then on.
  __atomic_store_n(stateWord(), static_cast<int32_t>(static_cast<uint32_t>(DlResult(DL_RT_INVALIDOBJECT))), __ATOMIC_RELEASE);
}

bool MemoryOwnerSharedBuffer::isValid() const { return m_area != nullptr && shm::isIntact(*m_memory); }

}  // namespace comm::datalayer
