#pragma once

// The trigger memory's area: a bounded queue of fixed-size entries in
// shared memory, counted by two process-shared semaphores. Every word read
// from the area is range-checked: any process may write it.
//
// Producers reserve an entry in the reservation word before they copy, and
// commit in reservation order, so two producers never share an entry and a
// consumer only takes complete entries. A commit that waited its bound for
// an earlier one stays pending and is finished by the producer's next
// access, so the order never keeps a hole.

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "shared_memory.h"

namespace comm::datalayer {
class MemoryBufferTrigger;
class MemoryOwnerTrigger;
}  // namespace comm::datalayer

namespace comm::datalayer::trigger {

constexpr uint32_t kMagic = 0x6FBA2B83;
// Request values carried in the data pointer of a begin operation.
constexpr uintptr_t kNoWait = 0xA0EC;
constexpr uintptr_t kProbe = 0xC0EC;
// Bound of a producer's wait for the producers that reserved before it.
constexpr uint32_t kCommitWaitMs = 100;

// queueControl: write index, read index, N, full flag, reserved byte.
inline uint16_t writeIndexOf(uint64_t word) { return static_cast<uint16_t>(word); }
inline uint16_t readIndexOf(uint64_t word) { return static_cast<uint16_t>(word >> 16); }
inline uint16_t nOf(uint64_t word) { return static_cast<uint16_t>(word >> 32); }
inline uint8_t fullOf(uint64_t word) { return static_cast<uint8_t>(word >> 48); }
inline uint64_t makeControl(uint16_t write, uint16_t read, uint16_t n, uint8_t full, uint8_t reserved) {
  return uint64_t{write} | (uint64_t{read} << 16) | (uint64_t{n} << 32) | (uint64_t{full} << 48) |
         (uint64_t{reserved} << 56);
}
inline uint8_t reservedOf(uint64_t word) { return static_cast<uint8_t>(word >> 56); }

// D: the header and the entry revisions rounded up to 64 bytes.
inline uint64_t dataOffset(uint16_t n) { return (4ull * n + 167) & ~uint64_t{63}; }
inline uint64_t areaSize(uint16_t n, uint64_t slot) { return dataOffset(n) + uint64_t{n} * slot; }

class TriggerMemory {
 public:
  // The creator's area is invalidated before it is unlinked: peers still map it.
  virtual ~TriggerMemory();

  // Creates and initialises the area; throws std::runtime_error when N is 0
  // or the mapping is missing. A failing sem_init is printed.
  [[gnu::visibility("hidden")]] static std::unique_ptr<TriggerMemory> create(uint16_t n, uint64_t slot);
  // Null when the object cannot be opened or its size disagrees with N.
  [[gnu::visibility("hidden")]] static std::unique_ptr<TriggerMemory> open(const std::string& id, uint16_t n,
                                                                          uint64_t slot);

  std::string getID() const { return m_shm ? m_shm->getID() : std::string(); }
  // Clears the magic and wakes every waiter; the semaphores stay, peers map them.
  [[gnu::visibility("hidden")]] void invalidate();

 private:
  // The sides reach the layout of the mapping, the owner sets its
  // revision; the tests look at it.
  friend class BufferTrigger;
  friend class comm::datalayer::MemoryOwnerTrigger;
  friend struct TriggerMemoryTestAccess;

  [[gnu::visibility("hidden")]] bool isValid() const;
  uint16_t getN() const { return m_n; }
  uint64_t getSlot() const { return m_slot; }

  std::atomic<uint32_t>* magic() const { return reinterpret_cast<std::atomic<uint32_t>*>(m_base + 8); }
  std::atomic<uint32_t>* revision() const { return reinterpret_cast<std::atomic<uint32_t>*>(m_base + 12); }
  std::atomic<uint64_t>* queueControl() const { return reinterpret_cast<std::atomic<uint64_t>*>(m_base + 16); }
  // The next entry a producer reserves; kept in the header's reserved word.
  std::atomic<uint64_t>* reservation() const { return reinterpret_cast<std::atomic<uint64_t>*>(m_base + 24); }
  sem_t* entriesAvailable() const { return reinterpret_cast<sem_t*>(m_base + 32); }
  sem_t* freeEntries() const { return reinterpret_cast<sem_t*>(m_base + 72); }
  std::atomic<uint32_t>* entryRevision(uint16_t index) const {
    return reinterpret_cast<std::atomic<uint32_t>*>(m_base + 104 + 4ull * index);
  }
  uint8_t* entry(uint16_t index) const { return m_base + dataOffset(m_n) + uint64_t{index} * m_slot; }

  uint16_t m_n = 0;
  uint64_t m_slot = 0;
  std::unique_ptr<SharedMemory> m_shm;
  uint8_t* m_base = nullptr;
};

// The area's creation, opening and invalidation, handed at load to a hook
// that only the tests and benchmarks define: they reach the area without
// the library exporting these steps.
struct TriggerMemoryCalls {
  std::unique_ptr<TriggerMemory> (*create)(uint16_t n, uint64_t slot);
  std::unique_ptr<TriggerMemory> (*open)(const std::string& id, uint16_t n, uint64_t slot);
  void (*invalidate)(TriggerMemory& memory);
};

// One side's access to the queue, on its own mapping of the area; used by
// one thread at a time. Without an area every access that needs it is
// refused.
class BufferTrigger {
 public:
  explicit BufferTrigger(std::unique_ptr<TriggerMemory> memory);
  virtual ~BufferTrigger() = default;
  BufferTrigger(const BufferTrigger&) = delete;
  BufferTrigger& operator=(const BufferTrigger&) = delete;

  virtual DlResult beginWrite(uint8_t*& data, uint32_t revision);
  virtual DlResult endWrite();
  virtual DlResult beginRead(uint8_t*& data, uint32_t revision);
  virtual DlResult endRead();

 private:
  // The tests give producers that race each other a longer commit wait.
  friend struct TriggerMemoryTestAccess;
  // The owner's buffer names the area, invalidates it and sets its revision.
  friend class comm::datalayer::MemoryBufferTrigger;
  friend class comm::datalayer::MemoryOwnerTrigger;
  // Null when the area could not be opened.
  TriggerMemory* area() const { return m_memory.get(); }
  enum class Wait { Block, NoWait, Probe };
  [[gnu::visibility("hidden")]] static Wait requestOf(const uint8_t* data);
  bool valid() const { return m_memory && m_memory->isValid(); }
  [[gnu::visibility("hidden")]] DlResult check(uint32_t revision) const;
  // One unit of the semaphore: DL_OK, DL_RT_WOULD_BLOCK or DL_RT_INVALIDOBJECT.
  [[gnu::visibility("hidden")]] DlResult waitFor(sem_t* semaphore, Wait wait) const;
  [[gnu::visibility("hidden")]] DlResult commit();
  // Makes the reserved entry `index` visible once the entries reserved
  // before it are; DL_RT_MEMORYLOCKED after the commit wait, the entry then
  // pending.
  [[gnu::visibility("hidden")]] DlResult finishCommit(uint16_t index);
  [[gnu::visibility("hidden")]] DlResult take();

  std::unique_ptr<TriggerMemory> m_memory;
  // How long a commit waits for the producers that reserved before it.
  uint32_t m_commitWaitMs = kCommitWaitMs;
  std::vector<uint8_t> m_staging;
  uint32_t m_stagingRevision = 0;
  bool m_nothing = true;
  // The entry copied and reserved whose commit still waits; -1: none.
  int32_t m_pending = -1;
};

}  // namespace comm::datalayer::trigger
