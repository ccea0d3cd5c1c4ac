// Shared area of a shared real-time memory with bounds-checked copies.

#include "memory_shared_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>

namespace comm::datalayer {

// Creates the object or opens an existing one. A failure does not throw but leaves m_area null,
// which the access methods report as DL_RT_INVALIDOBJECT. It also clears m_creator, so the
// destructor does not unlink an object of someone else.
MemoryOwnerSharedBuffer::MemoryOwnerSharedBuffer(const std::string& name, uint64_t dataSize, bool create)
    : m_name("/" + name), m_creator(create) {
  // The name may hold no slash beyond the leading one added here, and the size test keeps the
  // header addition from wrapping.
  if (name.empty() || name.find('/') != std::string::npos ||
      dataSize > std::numeric_limits<uint64_t>::max() - kHeaderSize) {
    m_creator = false;
    return;
  }
  // O_EXCL makes creation fail if the name exists, so a creator owns what it later unlinks.
  const int fd = create ? shm_open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0660)
                        : shm_open(m_name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    m_creator = false;
    return;
  }
  uint64_t size = dataSize + kHeaderSize;
  bool ok = true;
  if (create) {
    ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
  } else {
    struct stat st {};
    // An opener takes the size from the object and ignores dataSize. Requiring a full header keeps
    // the subtraction for m_dataSize from underflowing.
    ok = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= kHeaderSize;
    size = ok ? static_cast<uint64_t>(st.st_size) : 0;
  }
  void* area = ok ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  // The mapping stays valid without the descriptor.
  close(fd);
  if (area == MAP_FAILED) {
    if (create) shm_unlink(m_name.c_str());
    m_creator = false;
    return;
  }
  m_area = static_cast<uint8_t*>(area);
  m_mappedSize = size;
  m_dataSize = size - kHeaderSize;
  // Only the creator initialises the header, as an opener would reset words already in use.
  if (create) {
    __atomic_store_n(revisionWord(), 0u, __ATOMIC_RELEASE);
    __atomic_store_n(stateWord(), 0, __ATOMIC_RELEASE);
  }
}

MemoryOwnerSharedBuffer::~MemoryOwnerSharedBuffer() {
  if (m_area != nullptr) munmap(m_area, m_mappedSize);
  if (m_creator) shm_unlink(m_name.c_str());
}

bool MemoryOwnerSharedBuffer::inRange(uint64_t offset, uint64_t length) const {
  // Written without offset + length, which could wrap. With 100 data bytes, offset 90 and length
  // 20, the test is 20 <= 10 and fails.
  return offset <= m_dataSize && length <= m_dataSize - offset;
}

DlResult MemoryOwnerSharedBuffer::readNRT(void* destination, uint64_t offset, uint64_t length) const {
  if (m_area == nullptr) return DL_RT_INVALIDOBJECT;
  if (!inRange(offset, length) || (destination == nullptr && length > 0)) return DL_SIZE_MISMATCH;
  if (length > 0) std::memcpy(destination, m_area + kHeaderSize + offset, static_cast<size_t>(length));
  return DL_OK;
}

DlResult MemoryOwnerSharedBuffer::writeNRT(const void* source, uint32_t, uint64_t offset, uint64_t length) {
  if (m_area == nullptr) return DL_RT_INVALIDOBJECT;
  if (!inRange(offset, length) || (source == nullptr && length > 0)) return DL_SIZE_MISMATCH;
  if (length > 0) std::memcpy(m_area + kHeaderSize + offset, source, static_cast<size_t>(length));
  return DL_OK;
}

// Takes no lock. A negative state is itself the result code, and data stays null on each failure.
DlResult MemoryOwnerSharedBuffer::beginUserAccess(uint8_t*& data, uint32_t revision) {
  data = nullptr;
  if (m_area == nullptr) return DL_RT_INVALIDOBJECT;
  const int32_t state = __atomic_load_n(stateWord(), __ATOMIC_ACQUIRE);
  if (state < 0) return DlResult(static_cast<uint32_t>(state));
  if (__atomic_load_n(revisionWord(), __ATOMIC_ACQUIRE) != revision) return DL_RT_WRONGREVISON;
  data = m_area + kHeaderSize;
  return DL_OK;
}

DlResult MemoryOwnerSharedBuffer::endUserAccess() { return DL_OK; }

DlResult MemoryOwnerSharedBuffer::getSize(uint64_t& size) const {
  // Counts the header as well.
  size = m_mappedSize;
  return DL_OK;
}

// Marks the shared state only, so beginUserAccess fails in each process that maps the area.
// Unmapping is left to the destructor.
void MemoryOwnerSharedBuffer::destroy() {
  if (m_area == nullptr) return;
  __atomic_store_n(stateWord(), static_cast<int32_t>(DlResult(DL_RT_INVALIDOBJECT).code()), __ATOMIC_RELEASE);
}

// After a change from 3 to 4, beginUserAccess with 3 returns DL_RT_WRONGREVISON.
void MemoryOwnerSharedBuffer::setRevision(uint32_t revision) {
  if (m_area != nullptr) __atomic_store_n(revisionWord(), revision, __ATOMIC_RELEASE);
}

uint32_t MemoryOwnerSharedBuffer::getRevision() const {
  return m_area != nullptr ? __atomic_load_n(revisionWord(), __ATOMIC_ACQUIRE) : 0;
}

}  // namespace comm::datalayer
