#pragma once

// The N-element buffer's area: N chunks of one image each, one writer, any
// number of readers in any process; at most N-2 chunks pinned by readers.
// Every word read from the area is range-checked: any process may write it.

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/datalayer/dl_result.h"
#include "shared_memory.h"

namespace comm::datalayer::ntelbuffer {

constexpr uint32_t kMagic = 0x2B836FBA;
constexpr uint32_t kNothingPublished = 0xFFFFFFFF;
// How long a reader waits for a unit of the chunk semaphore, ms.
constexpr uint32_t kReaderWaitMs = 100;
enum ChunkState : uint8_t { Free = 0, Superseded = 1, Writing = 2, Published = 3 };

inline uint64_t makeWord(uint32_t revision, uint16_t readers, uint8_t state, uint8_t reserved = 0) {
  return uint64_t{revision} | (uint64_t{readers} << 32) | (uint64_t{state} << 48) | (uint64_t{reserved} << 56);
}
inline uint32_t revisionOf(uint64_t word) { return static_cast<uint32_t>(word); }
inline uint16_t readersOf(uint64_t word) { return static_cast<uint16_t>(word >> 32); }
inline uint8_t stateOf(uint64_t word) { return static_cast<uint8_t>(word >> 48); }
inline uint64_t withState(uint64_t word, uint8_t state) {
  return (word & ~(uint64_t{0xFF} << 48)) | (uint64_t{state} << 48);
}
inline uint64_t withReaders(uint64_t word, uint16_t readers) {
  return (word & ~(uint64_t{0xFFFF} << 32)) | (uint64_t{readers} << 32);
}

// D: the header and the state words rounded up to 64 bytes.
inline uint64_t dataOffset(uint16_t n) { return (8ull * n + 127) & ~uint64_t{63}; }
inline uint64_t areaSize(uint16_t n, uint64_t slot) { return dataOffset(n) + uint64_t{n} * slot; }

class DsHandle {
 public:
  virtual ~DsHandle() = default;

 protected:
  uint16_t m_n = 0;
  uint64_t m_slot = 0;
  std::unique_ptr<SharedMemory> m_shm;
  uint8_t* m_base = nullptr;
};

class NTelBufferAlgo : public DsHandle {
 public:
  struct ChunkInfo {
    virtual ~ChunkInfo() = default;
    std::atomic<uint64_t>* word = nullptr;
    uint64_t value = 0;
    uint16_t index = 0;
  };

  // Creates the area (name empty); throws std::runtime_error when N < 3 or
  // the area cannot be mapped. A failing sem_init is printed.
  static std::unique_ptr<NTelBufferAlgo> create(uint16_t n, uint64_t slot);
  // Null when it cannot be opened or N and the object's size disagree.
  static std::unique_ptr<NTelBufferAlgo> open(const std::string& id, uint16_t n, uint64_t slot);

  [[gnu::visibility("hidden")]] bool isValid() const;
  std::string getID() const { return m_shm ? m_shm->getID() : std::string(); }
  uint8_t* chunkData(uint16_t index) const { return m_base + dataOffset(m_n) + uint64_t{index} * m_slot; }

  [[gnu::visibility("hidden")]] DlResult acquireWrite(uint32_t revision, ChunkInfo& info);
  void publish(ChunkInfo& info);
  // waitMs bounds the wait for a unit of the chunk semaphore.
  [[gnu::visibility("hidden")]] DlResult acquireRead(uint32_t revision, ChunkInfo& info, uint32_t waitMs,
                                                     bool checkRevision = true);
  void release(ChunkInfo& info);
  // Clears the magic and wakes every waiter; the semaphore stays.
  void invalidate();

 private:
  std::atomic<uint32_t>* magic() const { return reinterpret_cast<std::atomic<uint32_t>*>(m_base + 8); }
  std::atomic<uint32_t>* lastPublished() const { return reinterpret_cast<std::atomic<uint32_t>*>(m_base + 20); }
  sem_t* semaphore() const { return reinterpret_cast<sem_t*>(m_base + 32); }
  std::atomic<uint64_t>* word(uint16_t index) const {
    return reinterpret_cast<std::atomic<uint64_t>*>(m_base + 64 + 8ull * index);
  }
};

}  // namespace comm::datalayer::ntelbuffer
