/*
 * Passes the newest image of a fixed size between processes without making the real-time side wait
 * for a slot. A write goes into a staging area, endWrite copies that to the writer's slot and
 * swaps it with the ready slot in one atomic state word; a read swaps the ready slot in as its
 * own. The side with many users is serialised by a robust mutex in the area: readers of a
 * BufferInput, writers of a BufferOutput. The owner classes at the end add a lock of their own
 * process, bounds-checked partial access and the replacement of an area that another process
 * shrank.
 */
#include "triple_buffer.h"

#include <linux/futex.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace comm::datalayer {

namespace triple_buffer {

uint32_t lockSpinNs() {
  uint32_t ns = kDefaultLockSpinNs;
  if (nodebusTripleBufferLockSpinNs != nullptr && nodebusTripleBufferLockSpinNs(&ns)) return ns;
  // A hook that declines may still have written ns, so the default is returned afresh.
  return kDefaultLockSpinNs;
}

}  // namespace triple_buffer

namespace {

using triple_buffer::SlotHeader;

// State word: bits 1-2 hold the read index, bits 3-4 the write index, then the reading and the new
// flag. Read slot 0 and write slot 1 with an unread image in slot 2 give 0x08 | 0x40 = 0x48.
constexpr uint32_t kReading = 0x20;
constexpr uint32_t kNew = 0x40;
constexpr uint32_t kIndexBits = 0x1E;

static_assert(offsetof(BufferIOBase::HeaderType, mutex) == 16, "the mutex lies at offset 16 of the header");
static_assert(sizeof(BufferIOBase::HeaderType) <= 64, "the header fits its 64 bytes");

std::atomic_ref<uint32_t> word(uint32_t& value) { return std::atomic_ref<uint32_t>(value); }

// Reader, writer and ready index of a state word; false when the word does
// not name three distinct slots (a corrupt area).
bool decode(uint32_t state, uint32_t& r, uint32_t& w, uint32_t& x) {
  r = (state >> 1) & 3;
  w = (state >> 3) & 3;
  // The three indices add up to 3, so the ready slot needs no bits of its own: r = 0 and w = 1
  // give ~1 & 3 = 2.
  x = ~(r + w) & 3;
  return r < 3 && w < 3 && r != w;
}

// Replaces both indices and keeps the flags, so each transition has to set or clear its flags
// itself.
uint32_t withIndices(uint32_t state, uint32_t r, uint32_t w) { return (state & ~kIndexBits) | (r << 1) | (w << 3); }

// Subtracts instead of adding, since offset + length can wrap: with size 16, offset 8 and length
// 2^64 - 4 the sum would be 4 and pass, while here the length exceeds 16 - 8. An empty range at
// the very end is inside.
bool rangeInside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

}  // namespace

// ------------------------------------------------------------ state machine

template <typename T, typename H>
TripleBufferSM<T, H>::TripleBufferSM(std::unique_ptr<SharedMemory> memory, uint64_t slotSize)
    : m_memory(std::move(memory)) {
  // Without a mapping the pointers stay null, and the methods below answer with null, 0 or no
  // effect.
  if (!m_memory || m_memory->getPtr() == nullptr) return;
  auto* base = static_cast<T*>(m_memory->getPtr());
  m_state = reinterpret_cast<uint32_t*>(base);
  m_header = reinterpret_cast<H*>(base + triple_buffer::kHeaderOffset);
  m_staging = base + triple_buffer::kAreaHeaderBytes;
  // Staging comes first behind the area's header, the three slots follow it at one slot size each.
  for (uint64_t i = 0; i < 3; ++i) m_slots[i] = base + triple_buffer::kAreaHeaderBytes + (i + 1) * slotSize;
  m_headerSize = triple_buffer::kHeaderOffset + slotSize;
  uint32_t expected = 0;
  // The first process to map a zeroed area sets the initial state. One that opens it later fails
  // the exchange and leaves the running state alone.
  word(*m_state).compare_exchange_strong(expected, triple_buffer::kInitialState);
}

template <typename T, typename H>
TripleBufferSM<T, H>::~TripleBufferSM() = default;

template <typename T, typename H>
uint32_t TripleBufferSM<T, H>::getState() const {
  // The 0 for a missing area has no reading bit, so recoverDeadHolder has nothing to end.
  return m_state != nullptr ? word(*m_state).load() : 0;
}

template <typename T, typename H>
T* TripleBufferSM<T, H>::startRead() {
  if (m_state == nullptr) return nullptr;
  auto state = word(*m_state);
  uint32_t old = state.load(std::memory_order_acquire);
  uint32_t next = 0;
  uint32_t r = 0, w = 0, x = 0;
  do {
    if (!decode(old, r, w, x)) return nullptr;
    // With a new image the read and ready slots change places: 0x48 (r = 0, w = 1) becomes 0x2C,
    // and slot 2 is returned. Without one the reader gets its last slot again. The write index is
    // kept in both cases, so a write in progress is not disturbed.
    next = (old & kNew) ? (withIndices(old, x, w) & ~kNew) | kReading : old | kReading;
  } while (!state.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire));
  return slotAt((next >> 1) & 3);
}

template <typename T, typename H>
void TripleBufferSM<T, H>::endRead() {
  if (m_state == nullptr) return;
  auto state = word(*m_state);
  uint32_t old = state.load(std::memory_order_acquire);
  uint32_t next = 0;
  uint32_t r = 0, w = 0, x = 0;
  do {
    if (!decode(old, r, w, x)) return;
    // An image published during the read is swapped in here already. From 0x64 (r = 2, w = 0, both
    // flags) the state becomes 0x02: the new flag is gone, but slot 1 is now the read slot, so the
    // next startRead still returns that image.
    next = (old & kNew) ? withIndices(old, x, w) & ~(kNew | kReading) : old & ~kReading;
  } while (!state.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire));
}

template <typename T, typename H>
T* TripleBufferSM<T, H>::startWrite() {
  if (m_state == nullptr) return nullptr;
  uint32_t r = 0, w = 0, x = 0;
  if (!decode(word(*m_state).load(std::memory_order_acquire), r, w, x)) return nullptr;
  // No state changes here. The transitions of a reader keep the write index, so the slot stays the
  // writer's until its own endWrite; this holds for one writer at a time.
  return slotAt(w);
}

template <typename T, typename H>
void TripleBufferSM<T, H>::endWrite() {
  if (m_state == nullptr) return;
  auto state = word(*m_state);
  uint32_t old = state.load(std::memory_order_acquire);
  uint32_t next = 0;
  uint32_t r = 0, w = 0, x = 0;
  do {
    if (!decode(old, r, w, x)) return;
    // The written slot becomes the ready one and the former ready slot is written next: r = 0, w =
    // 1 turns into r = 0, w = 2 with the new flag, 0x50. An image nobody has read is thereby given
    // up, so readers get the newest one, not each one.
    next = withIndices(old, r, x) | kNew;
  } while (!state.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire));
}

// The members are defined in this source file, so other sources link against this instantiation; a
// further slot or header type needs its own line.
template class TripleBufferSM<unsigned char, BufferIOBase::HeaderType>;

// -------------------------------------------------------------------- mutex

bool IPCMutex::initialise() {
  // Builds the attributes step by step and stops at the first call that fails, so the mutex is not
  // initialised with part of them.
  pthread_mutexattr_t attr;
  // The call and the system's reason, for whoever reads the process's error
  // output; the rest of the set-up is skipped then.
  auto failed = [](int rc, const char* call) {
    if (rc == 0) return false;
    std::fprintf(stderr, "%s: %s\n", call, std::strerror(rc));
    return true;
  };
  if (failed(pthread_mutexattr_init(&attr), "pthread_mutexattr_init")) return false;
  // Destroys the attributes on each way out, and is set up after their init has succeeded.
  struct AttrGuard {
    pthread_mutexattr_t* attr;
    ~AttrGuard() { pthread_mutexattr_destroy(attr); }
  } guard{&attr};
  // Error checking makes a second lock by the holding thread return an error instead of hanging.
  // Priority inheritance lifts a holder to the priority of the most urgent thread waiting for it.
  return !failed(pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED), "pthread_mutexattr_setpshared") &&
         !failed(pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK), "pthread_mutexattr_settype") &&
         !failed(pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT), "pthread_mutexattr_setprotocol") &&
         // A holder killed inside its access must not block the others for ever.
         !failed(pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST), "pthread_mutexattr_setrobust") &&
         !failed(pthread_mutex_init(m_mutex, &attr), "pthread_mutex_init");
}

namespace {

uint64_t nowNs() {
  timespec t{};
  // Monotonic, so that setting the wall clock neither stretches nor cuts a spin.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000U + static_cast<uint64_t>(t.tv_nsec);
}

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

constexpr uint64_t kSpinBeforeYieldNs = 5000;

// With one CPU the holder cannot run while we spin.
bool spinningHelps() {
  // Asked once per process; the answer is kept for later calls.
  static const bool several = sysconf(_SC_NPROCESSORS_ONLN) > 1;
  return several;
}

}  // namespace

// The lock word of a glibc PI mutex: the owner's thread id (a died
// holder's is cleared by the kernel, so the next try sees EOWNERDEAD) and a
// bit for parties asleep in the kernel.
uint32_t IPCMutex::lockWord() const {
#ifdef __GLIBC__
  // Relaxed is enough: the value only suggests when to try, and the trylock decides and orders
  // memory.
  return static_cast<uint32_t>(__atomic_load_n(&m_mutex->__data.__lock, __ATOMIC_RELAXED));
#else
  // Without the glibc layout the mutex looks free, so spin() tries the lock itself each round.
  return 0;
#endif
}

// Returns 0 or EOWNERDEAD with the mutex held, EBUSY when the caller should block, or another
// error of the try.
int IPCMutex::spin() {
  const uint32_t budget = triple_buffer::lockSpinNs();
  if (budget == 0 || !spinningHelps()) return EBUSY;
  // An uncontended lock is taken here, before the clock is read at all.
  int rc = pthread_mutex_trylock(m_mutex);
  if (rc != EBUSY) return rc;
  const uint64_t start = nowNs();
  const uint64_t until = start + budget;
  for (;;) {
    // Reads of the word, not tries: a try writes the holder's cache line.
    for (int i = 0; i < 64 && (lockWord() & FUTEX_TID_MASK) != 0; ++i) cpuRelax();
    // Read again, because the loop above also ends after 64 rounds with the mutex still held.
    if ((lockWord() & FUTEX_TID_MASK) == 0) {
      rc = pthread_mutex_trylock(m_mutex);
      if (rc != EBUSY) return rc;
    }
    const uint64_t now = nowNs();
    if (now >= until) return EBUSY;
    // Past a few holds the holder is likely off its CPU: let it run.
    if (now - start > kSpinBeforeYieldNs) sched_yield();
  }
}

int IPCMutex::lock(bool& ownerDied) {
  ownerDied = false;
  int rc = spin();
  // Anything but a lock (EBUSY, or an error such as the caller's own hold)
  // goes to the blocking lock, which answers as it always did.
  if (rc != 0 && rc != EOWNERDEAD) rc = pthread_mutex_lock(m_mutex);
  // EOWNERDEAD means that we hold the lock after a holder died. It must be marked consistent
  // before the unlock, otherwise the mutex becomes unusable for every process.
  if (rc == EOWNERDEAD) {
    rc = pthread_mutex_consistent(m_mutex);
    if (rc != 0) {
      pthread_mutex_unlock(m_mutex);
      return rc;
    }
    // Tells the caller to repair the state the dead holder may have left.
    ownerDied = true;
  }
  return rc;
}

void IPCMutex::unlock() { pthread_mutex_unlock(m_mutex); }

// --------------------------------------------------------------- base view

BufferIOBase::BufferIOBase(uint64_t sizeBytes) : m_sizeBytes(sizeBytes) {
  uint64_t area = 0;
  // A size for which no slot or area size can be computed leaves the object without an area;
  // isMapped() is then false and the accesses refuse.
  if (!triple_buffer::slotSize(sizeBytes, m_slotSize) || !triple_buffer::areaSize(sizeBytes, area)) {
    m_slotSize = 0;
    return;
  }
  m_sm = std::make_unique<StateMachine>(std::make_unique<SharedMemory>(std::string(), area), m_slotSize);
  if (!m_sm->isMapped()) return;
  HeaderType* header = m_sm->getHeader();
  m_mutex = std::make_unique<IPCMutex>(&header->mutex);
  // Clears the header up to the end of the mutex before the mutex is initialised; the other order
  // would wipe the mutex.
  std::memset(static_cast<void*>(header), 0, offsetof(HeaderType, mutex) + sizeof(pthread_mutex_t));
  m_mutex->initialise();
  // Stored after the mutex is set up, with release: a process that reads this magic with acquire
  // also sees a finished mutex.
  word(header->magic).store(m_magic[0], std::memory_order_release);
  // Staging alone is stamped here. The three slots get their magic with the first image copied
  // into them, which is how a reader tells a slot that was not published yet.
  SlotHeader* slot = staging();
  slot->revision = 0;
  slot->counter = 0;
  word(slot->magic).store(m_magic[1], std::memory_order_release);
}

BufferIOBase::BufferIOBase(const std::string& id, uint64_t sizeBytes) : m_sizeBytes(sizeBytes) { attach(id, sizeBytes); }

void BufferIOBase::attach(const std::string& id, uint64_t sizeBytes) {
  uint64_t area = 0;
  // The name is checked before anything is opened with it. On refusal there is neither a state
  // machine nor a mutex, as for a size that does not fit.
  if (!triple_buffer::slotSize(sizeBytes, m_slotSize) || !triple_buffer::areaSize(sizeBytes, area) ||
      !shm::isValidName(id)) {
    m_slotSize = 0;
    return;
  }
  m_sm = std::make_unique<StateMachine>(std::make_unique<SharedMemory>(id, area), m_slotSize);
  // The mutex lies in the mapping and was initialised by the creator, so it is just wrapped here.
  // The magic is not examined yet: each access does that.
  if (m_sm->isMapped()) m_mutex = std::make_unique<IPCMutex>(&m_sm->getHeader()->mutex);
}

BufferIOBase::~BufferIOBase() = default;

std::string BufferIOBase::getID() const {
  return m_sm && m_sm->getMemory() != nullptr ? m_sm->getMemory()->getID() : std::string();
}

bool BufferIOBase::headerValid() const {
  // Reads through m_sm, so callers ask isMapped() first.
  return word(m_sm->getHeader()->magic).load(std::memory_order_acquire) == m_magic[0];
}

bool BufferIOBase::stagingValid() const { return word(staging()->magic).load(std::memory_order_acquire) == m_magic[1]; }

SlotHeader* BufferIOBase::staging() const { return reinterpret_cast<SlotHeader*>(m_sm->getStaging()); }

void BufferIOBase::invalidate() {
  if (!isMapped()) return;
  // Takes no mutex, so a holder cannot delay it. Accesses that begin later are refused, and those
  // waiting for the mutex check the magics again once they have it.
  word(m_sm->getHeader()->magic).store(0, std::memory_order_release);
  SlotHeader* slot = staging();
  word(slot->magic).store(0, std::memory_order_release);
  word(slot->revision).store(0, std::memory_order_release);
  word(slot->counter).store(0, std::memory_order_release);
}

void BufferIOBase::releaseBusy() {
  // The exchanges let one call unlock: an owner's destructor calls this before the buffer's own
  // destructor does, and the second call finds nothing held.
  if (m_busy.exchange(false) && m_holdsMutex.exchange(false)) unlockArea();
}

DlResult BufferIOBase::lockArea() {
  if (!m_mutex) return DL_RT_INVALIDOBJECT;
  bool ownerDied = false;
  if (m_mutex->lock(ownerDied) != 0) return DL_RT_INVALIDOBJECT;
  // Repaired while the mutex is held and before the caller touches the slots.
  if (ownerDied) recoverDeadHolder();
  return DL_OK;
}

void BufferIOBase::unlockArea() {
  if (m_mutex) m_mutex->unlock();
}

// invalidate clears the staging magic at any time, without the mutex: that
// word moves atomically, the rest as bytes.
void BufferIOBase::copyStagingTo(unsigned char* slot) {
  const uint32_t magic = word(staging()->magic).load(std::memory_order_acquire);
  // The magic is the first word of a slot, so the copy leaves out those four bytes.
  std::memcpy(slot + sizeof(uint32_t), m_sm->getStaging() + sizeof(uint32_t), m_slotSize - sizeof(uint32_t));
  // Written last, with the value read at the start. If staging was invalidated by then, the
  // cleared magic goes along and the slot does not count as published.
  word(reinterpret_cast<SlotHeader*>(slot)->magic).store(magic, std::memory_order_release);
}

void BufferIOBase::bumpCounter(SlotHeader* slot) {
  // UINT32_MAX is followed by 1, so a counter of 0 does not come from a write.
  slot->counter = slot->counter == UINT32_MAX ? 1 : slot->counter + 1;
}

// -------------------------------------------------------------------- input

BufferInput::BufferInput(uint64_t sizeBytes) : BufferIOBase(sizeBytes) {}

BufferInput::BufferInput(const std::string& id, uint64_t sizeBytes) : BufferIOBase(id, sizeBytes) {}

BufferInput::~BufferInput() { releaseBusy(); }

DlResult BufferInput::beginWrite(uint8_t*& data, uint32_t revision) {
  if (!isMapped() || !stagingValid()) return DL_RT_INVALIDOBJECT;
  // No mutex: the readers use the slots, not staging. Staging keeps the previous image, so a
  // caller may change a part and endWrite still publishes the whole.
  SlotHeader* slot = staging();
  slot->revision = revision;
  bumpCounter(slot);
  data = dataOf(m_sm->getStaging());
  return DL_OK;
}

DlResult BufferInput::endWrite() {
  if (!isMapped()) return DL_RT_INVALIDOBJECT;
  unsigned char* slot = m_sm->startWrite();
  // Null means that the state word names no three distinct slots; nothing is published then.
  if (slot == nullptr) return DL_RT_NOVALIDDATA;
  copyStagingTo(slot);
  m_sm->endWrite();
  return DL_OK;
}

DlResult BufferInput::checkSlot(const unsigned char* slot, uint32_t revision) const {
  const auto* header = reinterpret_cast<const SlotHeader*>(slot);
  // The magic goes first: the revision of a slot without it says nothing.
  if (header->magic != m_magic[1]) return DL_RT_NOVALIDDATA;
  if (header->revision != revision) return DL_RT_WRONGREVISON;
  return DL_OK;
}

DlResult BufferInput::beginRead(uint8_t*& data, uint32_t revision) {
  data = nullptr;
  if (!isMapped() || !headerValid()) return DL_RT_INVALIDOBJECT;
  // A second begin on this object is refused here instead of running into the mutex it already
  // holds.
  if (m_busy.load(std::memory_order_acquire)) return DL_RT_MEMORYLOCKED;
  // The state word has one read index, so readers of all processes take turns. On success the
  // mutex stays held until endRead.
  const DlResult locked = lockArea();
  if (static_cast<int32_t>(locked) < 0) return locked;
  // The area may have been invalidated while we waited for the mutex.
  if (!headerValid()) {
    unlockArea();
    return DL_RT_INVALIDOBJECT;
  }
  unsigned char* slot = m_sm->startRead();
  const DlResult result = slot == nullptr ? DlResult(DL_RT_INTERNAL_ERROR) : checkSlot(slot, revision);
  if (static_cast<int32_t>(result) < 0) {
    // Takes the reading bit back; with a corrupt state word this does nothing.
    m_sm->endRead();
    unlockArea();
    return result;
  }
  // Set before m_busy, since releaseBusy looks at m_busy first and then needs this flag to know
  // that it must unlock.
  m_holdsMutex.store(true, std::memory_order_release);
  m_busy.store(true, std::memory_order_release);
  data = dataOf(slot);
  return DL_OK;
}

DlResult BufferInput::endRead() {
  if (!m_busy.load(std::memory_order_acquire)) return DL_OK;
  const bool valid = isMapped() && headerValid();
  if (valid) m_sm->endRead();
  m_holdsMutex.store(false, std::memory_order_release);
  m_busy.store(false, std::memory_order_release);
  // Unlocked even if the area became invalid, so others waiting can see that and leave. It has to
  // be the thread that began the read: an error-checking mutex refuses the unlock of another.
  unlockArea();
  return valid ? DlResult(DL_OK) : DlResult(DL_RT_INVALIDOBJECT);
}

// Copies a part of the newest published image. No revision is compared, so the bytes may belong to
// any layout.
DlResult BufferInput::readImage(uint8_t* destination, uint64_t offset, uint64_t length) {
  if (!rangeInside(offset, length, m_sizeBytes)) return DL_INVALID_VALUE;
  if (!isMappedChecked() || !headerValid()) return DL_RT_INVALIDOBJECT;
  if (m_busy.load(std::memory_order_acquire)) return DL_RT_MEMORYLOCKED;
  const DlResult locked = lockArea();
  if (static_cast<int32_t>(locked) < 0) return locked;
  if (!headerValid()) {
    unlockArea();
    return DL_RT_INVALIDOBJECT;
  }
  DlResult result = DL_OK;
  unsigned char* slot = m_sm->startRead();
  if (slot == nullptr) {
    result = DL_RT_INTERNAL_ERROR;
  } else if (reinterpret_cast<SlotHeader*>(slot)->magic != m_magic[1]) {
    // Nothing published yet: the area holds the zeros it was created with.
    if (length > 0) std::memset(destination, 0, length);
  } else if (length > 0) {
    std::memcpy(destination, dataOf(slot) + offset, length);
  }
  // Reached on each outcome above, so neither the reading bit nor the mutex is left behind.
  m_sm->endRead();
  unlockArea();
  // Shrunk during the copy: the copy is zeros.
  return result == DL_OK && !isMapped() ? DlResult(DL_RT_INVALIDOBJECT) : result;
}

// A reader that died inside its read left the reading bit set; under the
// mutex no other reader is inside, so the read is ended for it.
void BufferInput::recoverDeadHolder() {
  if (m_sm->getState() & kReading) m_sm->endRead();
}

// ------------------------------------------------------------------- output

BufferOutput::~BufferOutput() { releaseBusy(); }

DlResult BufferOutput::beginWrite(uint8_t*& data, uint32_t revision) {
  if (!isMapped() || !stagingValid()) return DL_RT_INVALIDOBJECT;
  if (m_busy.load(std::memory_order_acquire)) return DL_RT_MEMORYLOCKED;
  // Several users may write, and they share one staging area, so the mutex is held from here to
  // endWrite.
  const DlResult locked = lockArea();
  if (static_cast<int32_t>(locked) < 0) return locked;
  if (!stagingValid() || !headerValid()) {
    unlockArea();
    return DL_RT_INVALIDOBJECT;
  }
  SlotHeader* slot = staging();
  // The revision in staging is set by the reading side in beginRead. Users with a new map are
  // refused until that side has read with it once.
  if (slot->revision != revision) {
    unlockArea();
    return DL_RT_WRONGREVISON;
  }
  m_holdsMutex.store(true, std::memory_order_release);
  m_busy.store(true, std::memory_order_release);
  bumpCounter(slot);
  data = dataOf(m_sm->getStaging());
  return DL_OK;
}

DlResult BufferOutput::endWrite() {
  if (!m_busy.load(std::memory_order_acquire)) return DL_OK;
  DlResult result = DL_OK;
  // A failed publish still runs through the release below; the write ends in either case.
  unsigned char* slot = isMapped() ? m_sm->startWrite() : nullptr;
  if (!isMapped()) {
    result = DL_RT_INVALIDOBJECT;
  } else if (slot == nullptr) {
    result = DL_RT_NOVALIDDATA;
  } else {
    copyStagingTo(slot);
    m_sm->endWrite();
  }
  m_holdsMutex.store(false, std::memory_order_release);
  m_busy.store(false, std::memory_order_release);
  unlockArea();
  return result;
}

DlResult BufferOutput::beginRead(uint8_t*& data, uint32_t revision) {
  data = nullptr;
  if (!isMapped() || !headerValid()) return DL_RT_INVALIDOBJECT;
  // With an unchanged revision the read takes no mutex, so a user in the middle of a write does
  // not hold it up.
  if (staging()->revision != revision) {
    // A new map: the users' image of the old map is void.
    const DlResult locked = lockArea();
    if (static_cast<int32_t>(locked) < 0) return locked;
    if (!stagingValid() || !headerValid()) {
      unlockArea();
      return DL_RT_INVALIDOBJECT;
    }
    // Clears the data but not the slot header, whose magic and counter stay in force.
    std::memset(m_sm->getStaging() + triple_buffer::kSlotHeaderBytes, 0,
                m_slotSize - triple_buffer::kSlotHeaderBytes);
    staging()->revision = revision;
    // Released first, because beginWrite takes the same mutex again.
    unlockArea();
    uint8_t* image = nullptr;
    // Publishes the zeroed image under the new revision, so the read below has a slot that
    // matches. If this fails, the slot checks below report it.
    if (beginWrite(image, revision) == DL_OK) endWrite();
  }
  unsigned char* slot = m_sm->startRead();
  DlResult result = DL_OK;
  if (slot == nullptr) {
    result = DL_RT_INTERNAL_ERROR;
  } else if (reinterpret_cast<SlotHeader*>(slot)->magic != m_magic[1]) {
    result = DL_RT_NOVALIDDATA;
  } else if (reinterpret_cast<SlotHeader*>(slot)->revision != revision) {
    result = DL_RT_WRONGREVISON;
  }
  if (static_cast<int32_t>(result) < 0) {
    m_sm->endRead();
    return result;
  }
  data = dataOf(slot);
  return DL_OK;
}

DlResult BufferOutput::endRead() {
  if (!isMapped()) return DL_RT_INVALIDOBJECT;
  m_sm->endRead();
  return DL_OK;
}

// Reads staging and not a slot: it holds what users wrote last, and the read index is left to the
// reading side. The mutex keeps a half-written image out of the copy.
DlResult BufferOutput::readStaging(uint8_t* destination, uint64_t offset, uint64_t length) {
  if (!rangeInside(offset, length, m_sizeBytes)) return DL_INVALID_VALUE;
  if (!isMappedChecked() || !stagingValid()) return DL_RT_INVALIDOBJECT;
  if (m_busy.load(std::memory_order_acquire)) return DL_RT_MEMORYLOCKED;
  const DlResult locked = lockArea();
  if (static_cast<int32_t>(locked) < 0) return locked;
  if (!stagingValid()) {
    unlockArea();
    return DL_RT_INVALIDOBJECT;
  }
  if (length > 0) std::memcpy(destination, m_sm->getStaging() + triple_buffer::kSlotHeaderBytes + offset, length);
  unlockArea();
  // Shrunk during the copy: the copy is zeros.
  return isMapped() ? DlResult(DL_OK) : DlResult(DL_RT_INVALIDOBJECT);
}

// A writer that died inside its write leaves no slot state behind: it
// publishes only in endWrite.
void BufferOutput::recoverDeadHolder() {}

// ------------------------------------------------------------------- owners

namespace {

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A new area of the same size in place of one whose object another process
// shrank; the old object goes. Readers outside the cycle hold `lock`: the
// cycle only tries it and tries again in a later cycle.
template <typename Area>
bool replaceArea(std::unique_ptr<Area>& area, MemoryT& memory, std::mutex& lock, const bool& userAccess,
                 int64_t& lastAttemptMs, const SharedMemoryRights& rights) {
  const int64_t now = steadyMs();
  // At most one attempt a second: after one at 5000 ms a call at 5999 returns, one at 6000 goes
  // on. A busy lock does not use up the second, as the time is noted after it is taken.
  if (now - lastAttemptMs < 1000) return false;
  std::unique_lock<std::mutex> held(lock, std::try_to_lock);
  // userAccess is a reference, so it is read here under the lock. While it is set a user holds a
  // pointer into the old mapping, which the exchange would remove.
  if (!held.owns_lock() || userAccess) return false;
  lastAttemptMs = now;
  // Invalid for another reason (destroyed, a header another process wrote):
  // not made anew.
  if (!area || area->isMappedChecked()) return false;
  // With the rights of the first one, whatever thread the cycle runs on.
  SharedMemoryCreationScope scope(rights);
  // Made beside the old one, which stays in place if this fails.
  auto fresh = std::make_unique<Area>(uint64_t{memory.sizeBytes});
  if (!fresh->isMapped()) {
    std::fprintf(stderr, "rt memory \"%s\" is invalid and no new one could be made\n", memory.id.c_str());
    return false;
  }
  std::fprintf(stderr, "rt memory \"%s\" was shrunk by another process: made anew as \"%s\"\n",
               memory.id.c_str(), fresh->getID().c_str());
  // The old object is not written any more: its pages may be gone.
  area = std::move(fresh);
  // The new object has a new name, so other processes must fetch the id again to reach it.
  memory.id = area->getID();
  return true;
}

}  // namespace

BufferInputTripple::BufferInputTripple(MemoryT& memory, RTDebug* debug)
    : m_memory(memory), m_debug(debug), m_rights(SharedMemoryCreationScope::current()) {
  m_buffer = std::make_unique<BufferInput>(uint64_t{memory.sizeBytes});
  if (!m_buffer->isMapped()) throw std::runtime_error("no rt memory available (tripple buffer)");
  memory.id = m_buffer->getID();
  m_memory.id = memory.id;
}

BufferInputTripple::~BufferInputTripple() {
  if (m_buffer) {
    // Invalidated before the mutex is released: a process waiting for it then finds the header
    // void instead of starting an access to an area about to go.
    m_buffer->invalidate();
    m_buffer->releaseBusy();
    m_buffer.reset();
  }
  m_writeCallback = nullptr;
}

DlResult BufferInputTripple::readNRT(uint8_t* destination, uint64_t offset, uint64_t length) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_buffer) return DL_FAILED;
  const DlResult result = m_buffer->readImage(destination, offset, length);
  // Marked when the mapping itself no longer holds. An area ended by destroy() answers with the
  // same code but is not to be replaced.
  if (result == static_cast<uint32_t>(DL_RT_INVALIDOBJECT) && !m_buffer->isMappedChecked()) m_invalid.store(true);
  return result;
}

// Only the owner's real-time side writes an input area.
DlResult BufferInputTripple::writeNRT(const uint8_t*, uint32_t, uint64_t, uint64_t) { return DL_UNSUPPORTED; }

DlResult BufferInputTripple::beginUserAccess(uint8_t*& data, uint32_t revision) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_buffer) return DL_FAILED;
  // m_lock is held for this call, not for the whole access, so the flag is what keeps recreate()
  // away from the area in between. It is set whatever beginRead answers, and endUserAccess clears
  // it.
  m_userAccess = true;
  return m_buffer->beginRead(data, revision);
}

DlResult BufferInputTripple::endUserAccess() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_buffer) return DL_FAILED;
  // Cleared under the same lock that covers endRead, so recreate() cannot come between the two.
  m_userAccess = false;
  return m_buffer->endRead();
}

DlResult BufferInputTripple::getSize(uint64_t& size) {
  size = m_memory.sizeBytes;
  return DL_OK;
}

void BufferInputTripple::destroy() {
  std::lock_guard<std::mutex> lock(m_lock);
  // Ends the area for all processes but keeps it mapped until the destructor.
  if (m_buffer) m_buffer->invalidate();
}

std::string BufferInputTripple::currentId() {
  std::lock_guard<std::mutex> lock(m_lock);
  // A shrunk area is noticed here too, without anyone reading data.
  if (m_buffer && !m_buffer->isMappedChecked()) m_invalid.store(true);
  return m_memory.id;
}

bool BufferInputTripple::recreate() {
  if (!replaceArea(m_buffer, m_memory, m_lock, m_userAccess, m_lastAttemptMs, m_rights)) return false;
  m_invalid.store(false);
  return true;
}

BufferOutputTripple::BufferOutputTripple(MemoryT& memory, RTDebug* debug)
    : m_memory(memory), m_debug(debug), m_rights(SharedMemoryCreationScope::current()) {
  m_buffer = std::make_unique<BufferOutput>(uint64_t{memory.sizeBytes});
  if (!m_buffer->isMapped()) throw std::runtime_error("can't create tripple shared memory");
  memory.id = m_buffer->getID();
  m_memory.id = memory.id;
}

BufferOutputTripple::~BufferOutputTripple() {
  if (m_buffer) {
    m_buffer->invalidate();
    // Ends a write that is still open without publishing it.
    m_buffer->releaseBusy();
    m_buffer.reset();
  }
  m_writeCallback = nullptr;
}

DlResult BufferOutputTripple::readNRT(uint8_t* destination, uint64_t offset, uint64_t length) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_buffer) return DL_FAILED;
  const DlResult result = m_buffer->readStaging(destination, offset, length);
  if (result == static_cast<uint32_t>(DL_RT_INVALIDOBJECT) && !m_buffer->isMappedChecked()) m_invalid.store(true);
  return result;
}

DlResult BufferOutputTripple::writeNRT(const uint8_t* source, uint32_t revision, uint64_t offset, uint64_t length) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_buffer) return DL_FAILED;
  // Checked before beginWrite, so a bad range leaves no mutex to release.
  if (!rangeInside(offset, length, m_memory.sizeBytes)) return DL_INVALID_VALUE;
  uint8_t* data = nullptr;
  const DlResult begun = m_buffer->beginWrite(data, revision);
  if (begun != DL_OK) return begun;
  // The other bytes keep their last value: offset 4 and length 2 in 8 bytes change bytes 4 and 5,
  // and endWrite publishes all 8.
  if (length > 0) std::memcpy(data + offset, source, length);
  return m_buffer->endWrite();
}

DlResult BufferOutputTripple::beginUserAccess(uint8_t*& data, uint32_t revision) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_buffer) return DL_FAILED;
  // As on the input side, this holds off recreate() until endUserAccess; here the access also
  // keeps other writers out through the area's mutex.
  m_userAccess = true;
  return m_buffer->beginWrite(data, revision);
}

DlResult BufferOutputTripple::endUserAccess() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_buffer) return DL_FAILED;
  m_userAccess = false;
  return m_buffer->endWrite();
}

DlResult BufferOutputTripple::getSize(uint64_t& size) {
  size = m_memory.sizeBytes;
  return DL_OK;
}

void BufferOutputTripple::destroy() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_buffer) m_buffer->invalidate();
}

std::string BufferOutputTripple::currentId() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_buffer && !m_buffer->isMappedChecked()) m_invalid.store(true);
  return m_memory.id;
}

bool BufferOutputTripple::recreate() {
  if (!replaceArea(m_buffer, m_memory, m_lock, m_userAccess, m_lastAttemptMs, m_rights)) return false;
  // Cleared after a replacement only; a refused attempt keeps the mark for a later cycle.
  m_invalid.store(false);
  return true;
}

std::string currentAreaId(IMemoryNRT* buffer) {
  // The cast of a null pointer gives null, so no buffer, like one of another type, ends in the
  // empty string.
  if (auto* input = dynamic_cast<BufferInputTripple*>(buffer)) return input->currentId();
  if (auto* output = dynamic_cast<BufferOutputTripple*>(buffer)) return output->currentId();
  return {};
}

// Asked before accesses and again after long copies, because another process can shrink the object
// at any moment.
bool BufferIOBase::isMapped() const { return m_sm && m_sm->isMapped() && shm::isIntact(*m_sm->getMemory()); }

}  // namespace comm::datalayer
