#pragma once

// Triple buffer over one shared-memory area: one side writes a complete
// image per cycle without waiting, the other side reads the newest complete
// image. Three slots change hands through one 32-bit state word, changed by
// compare-and-swap only; the parties of the waiting side (all readers of an
// input area, all writers of an output area) take turns through a robust,
// process-shared, error-checking, priority-inheriting mutex in the header.
//
// Area (S = slot size):
//   0          state word
//   4          60 bytes reserved
//   64         header: magic "smDL", 12 reserved, mutex at 16
//   128        staging slot
//   128 + S    slots 0, 1, 2
// Slot: magic "imDL", revision, write counter, data at 12.
//
// Every index and offset read from the area is checked before it is used:
// the area is shared with other processes.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "debug_value.h"
#include "imemory_nrt.h"
#include "memory_generated.h"
#include "shared_memory.h"

// Test and benchmark programs set the spin time through this hook; the
// library does not define it. True: `ns` holds the time to spin.
extern "C" bool nodebusTripleBufferLockSpinNs(uint32_t* ns) __attribute__((weak));

namespace comm::datalayer {

class RTDebug;
class MemoryOwnerInput;
class MemoryOwnerOutput;

namespace triple_buffer {

// "smDL" and "imDL" as little-endian words.
inline constexpr uint32_t kHeaderMagic = 0x4C446D73U;
inline constexpr uint32_t kSlotMagic = 0x4C446D69U;
inline constexpr uint32_t kInitialState = 3;
inline constexpr uint64_t kAreaHeaderBytes = 128;
inline constexpr uint64_t kSlotHeaderBytes = 12;
inline constexpr uint64_t kHeaderOffset = 64;
// How long a party waiting for an area's mutex spins on it (a few reads of
// its lock word, then a try; after 5 us it yields its CPU between tries, as
// the holder may be waiting for one) before it blocks in the kernel. A hold lasts a
// copy of one image, far less than a sleep and wake-up, so readers that meet
// by design (woken by the same tick) pass the mutex on without a system
// call. Spinning takes no part in priority inheritance: a spinner whose
// holder cannot run loses at most this long, then blocks with inheritance.
inline constexpr uint32_t kDefaultLockSpinNs = 50000;
// Per process: the default, or what the program's hook gives (0 blocks at
// once as a plain pthread_mutex_lock, for measurements).
[[gnu::visibility("hidden")]] uint32_t lockSpinNs();

// S = sizeBytes + 12 rounded up to 64; false on overflow.
[[gnu::visibility("hidden")]] bool slotSize(uint64_t sizeBytes, uint64_t& slot);
// 4 x S + 128; false on overflow.
[[gnu::visibility("hidden")]] bool areaSize(uint64_t sizeBytes, uint64_t& area);

struct SlotHeader {
  uint32_t magic;
  uint32_t revision;
  uint32_t counter;
};

}  // namespace triple_buffer

// The slot state machine over the state word. T is the byte type of the
// slots, H the header type.
template <typename T, typename H>
class TripleBufferSM {
 public:
  // Takes the shared-memory object; an unmapped one leaves every slot null.
  TripleBufferSM(std::unique_ptr<SharedMemory> memory, uint64_t slotSize);
  virtual ~TripleBufferSM();
  TripleBufferSM(const TripleBufferSM&) = delete;
  TripleBufferSM& operator=(const TripleBufferSM&) = delete;

  // Slot R (after taking the ready slot when new is set); null when the
  // state word is corrupt or the area unmapped.
  virtual T* startRead();
  virtual void endRead();
  // Slot W; null when the state word is corrupt or the area unmapped.
  virtual T* startWrite();
  // The slot just written becomes ready, the writer takes the old ready one.
  virtual void endWrite();

  [[gnu::visibility("hidden")]] bool isMapped() const { return m_state != nullptr; }
  H* getHeader() const { return m_header; }
  [[gnu::visibility("hidden")]] T* getStaging() const { return m_staging; }
  SharedMemory* getMemory() const { return m_memory.get(); }
  uint32_t getState() const;

 private:
  [[gnu::visibility("hidden")]] T* slotAt(uint32_t index) const { return index < 3 ? m_slots[index] : nullptr; }

  std::unique_ptr<SharedMemory> m_memory;
  uint32_t* m_state = nullptr;
  T* m_slots[3] = {nullptr, nullptr, nullptr};
  H* m_header = nullptr;
  T* m_staging = nullptr;
  uint64_t m_headerSize = 0;
};

// The address of an area's mutex. Leaves the mutex alone when destroyed:
// other processes may still hold it.
class IPCMutex {
 public:
  explicit IPCMutex(pthread_mutex_t* mutex) : m_mutex(mutex) {}
  virtual ~IPCMutex() = default;

  // Process-shared, error-checking, priority-inheriting and robust. A call
  // that fails is printed with its reason to the error output and the rest
  // is skipped; false then.
  [[gnu::visibility("hidden")]] bool initialise();
  // 0 when locked; ownerDied tells that the last holder died holding it
  // (the mutex is consistent again then).
  int lock(bool& ownerDied);
  void unlock();
  pthread_mutex_t* get() const { return m_mutex; }

 private:
  // EBUSY when the spin ran out (or is off), else what a try answered.
  [[gnu::visibility("hidden")]] int spin();
  [[gnu::visibility("hidden")]] uint32_t lockWord() const;

  pthread_mutex_t* m_mutex;
};

// One side's view of a triple-buffer area.
class BufferIOBase {
 public:
  struct HeaderType {
    uint32_t magic;
    uint8_t reserved[12];
    pthread_mutex_t mutex;
  };
  using StateMachine = TripleBufferSM<unsigned char, HeaderType>;

  // Owner: creates a zero-filled area for sizeBytes and initialises its
  // header.
  explicit BufferIOBase(uint64_t sizeBytes);
  // User: attaches to the area of that name; leaves the header alone.
  BufferIOBase(const std::string& id, uint64_t sizeBytes);
  virtual ~BufferIOBase();
  BufferIOBase(const BufferIOBase&) = delete;
  BufferIOBase& operator=(const BufferIOBase&) = delete;

  virtual DlResult beginWrite(uint8_t*& data, uint32_t revision) = 0;
  virtual DlResult endWrite() = 0;
  virtual DlResult beginRead(uint8_t*& data, uint32_t revision) = 0;
  virtual DlResult endRead() = 0;

  // Also false once another process shrank the area.
  bool isMapped() const;
  // The same, with the object's size asked first; not for the cycle.
  bool isMappedChecked() const { return m_sm && m_sm->isMapped() && shm::checkSize(*m_sm->getMemory()); }
  std::string getID() const;
  // Clears the header and staging magics and the staging slot's revision
  // and write counter; every later locked access of any party answers
  // DL_RT_INVALIDOBJECT. The mutex stays as it is.
  [[gnu::visibility("hidden")]] void invalidate();
  // Releases a locked access still open (destruction of its holder).
  [[gnu::visibility("hidden")]] void releaseBusy();

 protected:
  [[gnu::visibility("hidden")]] bool headerValid() const;
  [[gnu::visibility("hidden")]] bool stagingValid() const;
  [[gnu::visibility("hidden")]] triple_buffer::SlotHeader* staging() const;
  static uint8_t* dataOf(unsigned char* slot) { return slot + triple_buffer::kSlotHeaderBytes; }
  // Locks the area's mutex; a dead holder's state is repaired first.
  [[gnu::visibility("hidden")]] DlResult lockArea();
  [[gnu::visibility("hidden")]] void unlockArea();
  // What a holder that died inside its access left behind.
  virtual void recoverDeadHolder() = 0;
  [[gnu::visibility("hidden")]] void copyStagingTo(unsigned char* slot);
  [[gnu::visibility("hidden")]] static void bumpCounter(triple_buffer::SlotHeader* slot);

  uint32_t m_magic[2] = {triple_buffer::kHeaderMagic, triple_buffer::kSlotMagic};
  uint64_t m_sizeBytes = 0;
  uint64_t m_slotSize = 0;
  std::unique_ptr<StateMachine> m_sm;
  std::unique_ptr<IPCMutex> m_mutex;
  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_holdsMutex{false};

 private:
  friend struct TripleBufferTestAccess;
  void attach(const std::string& id, uint64_t sizeBytes);
};

// Input area: the owner writes without a lock; each user holds the mutex
// from the start to the end of its read.
class BufferInput : public BufferIOBase {
 public:
  // Owner.
  explicit BufferInput(uint64_t sizeBytes);
  // User.
  BufferInput(const std::string& id, uint64_t sizeBytes);
  ~BufferInput() override;

  DlResult beginWrite(uint8_t*& data, uint32_t revision) override;
  DlResult endWrite() override;
  DlResult beginRead(uint8_t*& data, uint32_t revision) override;
  DlResult endRead() override;
  // Copies bytes of the newest published image as a reader, whatever its
  // revision (zeros before the first publication); for the nodes, never
  // from the real-time thread.
  [[gnu::visibility("hidden")]] DlResult readImage(uint8_t* destination, uint64_t offset, uint64_t length);

 protected:
  [[gnu::visibility("hidden")]] void recoverDeadHolder() override;

 private:
  [[gnu::visibility("hidden")]] DlResult checkSlot(const unsigned char* slot, uint32_t revision) const;
};

// Output area: users write under the mutex, the owner reads without a lock.
class BufferOutput : public BufferIOBase {
 public:
  using BufferIOBase::BufferIOBase;
  ~BufferOutput() override;

  DlResult beginWrite(uint8_t*& data, uint32_t revision) override;
  DlResult endWrite() override;
  DlResult beginRead(uint8_t*& data, uint32_t revision) override;
  DlResult endRead() override;
  // Copies bytes of the staging slot under the mutex.
  [[gnu::visibility("hidden")]] DlResult readStaging(uint8_t* destination, uint64_t offset, uint64_t length);

 protected:
  [[gnu::visibility("hidden")]] void recoverDeadHolder() override;
};

// Owner of an input area.
class BufferInputTripple : public IMemoryNRT {
 public:
  BufferInputTripple(MemoryT& memory, RTDebug* debug);
  ~BufferInputTripple() override;

  DlResult readNRT(uint8_t* destination, uint64_t offset, uint64_t length) override;
  DlResult writeNRT(const uint8_t* source, uint32_t revision, uint64_t offset, uint64_t length) override;
  DlResult beginUserAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endUserAccess() override;
  DlResult getSize(uint64_t& size) override;
  void destroy() override;

  // The owner's cycle: after an access found the area invalid (another
  // process shrank its object), or once a reader found so, a new area of
  // the same size replaces it, at most once a second; true when it did.
  // Readers outside the cycle are not inside the old one then.
  [[gnu::visibility("hidden")]] bool recreate();

  // The name of the area's object as users are to open it now. Asks the
  // system whether the object is still whole; not for the cycle.
  [[gnu::visibility("hidden")]] std::string currentId();

 private:
  friend class MemoryOwnerInput;
  friend struct TripleBufferTestAccess;

  MemoryT m_memory;  // its id under m_lock
  // The owner's real-time access.
  uint8_t* m_data = nullptr;
  std::unique_ptr<BufferInput> m_buffer;  // replaced by the cycle under m_lock
  RTDebug* m_debug;
  std::vector<TDebugValue> m_channels;
  uint32_t m_revision = 0;
  // Held by the readers outside the cycle; the cycle only tries it.
  std::mutex m_lock;
  bool m_userAccess = false;  // under m_lock: begun, not yet ended
  std::atomic<bool> m_invalid{false};  // a reader found the object shrunk
  int64_t m_lastAttemptMs = INT64_MIN / 2;  // cycle only
  SharedMemoryRights m_rights;  // of the first area, for the new ones
};

// Owner of an output area.
class BufferOutputTripple : public IMemoryNRT {
 public:
  BufferOutputTripple(MemoryT& memory, RTDebug* debug);
  ~BufferOutputTripple() override;

  DlResult readNRT(uint8_t* destination, uint64_t offset, uint64_t length) override;
  DlResult writeNRT(const uint8_t* source, uint32_t revision, uint64_t offset, uint64_t length) override;
  DlResult beginUserAccess(uint8_t*& data, uint32_t revision) override;
  DlResult endUserAccess() override;
  DlResult getSize(uint64_t& size) override;
  void destroy() override;

  // The owner's cycle: after an access found the area invalid (another
  // process shrank its object), or once a reader found so, a new area of
  // the same size replaces it, at most once a second; true when it did.
  // Readers outside the cycle are not inside the old one then.
  [[gnu::visibility("hidden")]] bool recreate();
  // The name of the area's object as users are to open it now. Asks the
  // system whether the object is still whole; not for the cycle.
  [[gnu::visibility("hidden")]] std::string currentId();

 private:
  friend class MemoryOwnerOutput;
  friend struct TripleBufferTestAccess;

  MemoryT m_memory;  // its id under m_lock
  std::unique_ptr<BufferOutput> m_buffer;  // replaced by the cycle under m_lock
  RTDebug* m_debug;
  std::vector<TDebugValue> m_channels;
  // Held by the readers outside the cycle; the cycle only tries it.
  std::mutex m_lock;
  bool m_userAccess = false;  // under m_lock: begun, not yet ended
  std::atomic<bool> m_invalid{false};  // a reader found the object shrunk
  int64_t m_lastAttemptMs = INT64_MIN / 2;  // cycle only
  SharedMemoryRights m_rights;  // of the first area, for the new ones
};

// The name users are to open for an area: the owner of a triple-buffer
// area may have made it anew; empty for every other memory.
[[gnu::visibility("hidden")]] std::string currentAreaId(IMemoryNRT* buffer);

}  // namespace comm::datalayer
