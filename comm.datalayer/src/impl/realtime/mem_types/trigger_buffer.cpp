/*
 * Runs a bounded queue between processes. A producer fills a private staging buffer, reserves an
 * entry, copies into it and commits by moving the write index; a consumer copies the entry at the
 * read index out and then moves that index. A write takes a unit of freeEntries and posts one to
 * entriesAvailable, a read does the reverse, so the semaphores do the waiting and the control word
 * carries the indices. Clearing the magic ends the queue for both sides, since waitFor looks at it
 * again on waking.
 */
#include "trigger_buffer.h"

#include <sched.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

// Weak: without a definition elsewhere the program still links and the symbol's address is null,
// which is why kHanded tests it before the call.
extern "C" void nodebusTriggerMemoryCalls(const comm::datalayer::trigger::TriggerMemoryCalls* calls)
    __attribute__((weak));

namespace comm::datalayer::trigger {

namespace {

void invalidateArea(TriggerMemory& memory) { memory.invalidate(); }

const TriggerMemoryCalls kCalls{&TriggerMemory::create, &TriggerMemory::open, &invalidateArea};

// Only a program that defines the hook gets the calls.
[[maybe_unused]] const bool kHanded = [] {
  if (nodebusTriggerMemoryCalls != nullptr) nodebusTriggerMemoryCalls(&kCalls);
  return true;
}();

}  // namespace

std::unique_ptr<TriggerMemory> TriggerMemory::create(uint16_t n, uint64_t slot) {
  // The indices are taken modulo N.
  if (n == 0) throw std::runtime_error("trigger memory needs at least one entry");
  auto memory = std::make_unique<TriggerMemory>();
  memory->m_n = n;
  memory->m_slot = slot;
  // With n = 4 and slot = 10 the entries start at (16 + 167) & ~63 = 128, and the area takes 128 +
  // 40 = 168 bytes.
  memory->m_shm = std::make_unique<SharedMemory>("", areaSize(n, slot));
  memory->m_base = static_cast<uint8_t*>(memory->m_shm->getPtr());
  if (memory->m_base == nullptr) throw std::runtime_error("can't create shared memory for trigger");
  for (uint16_t i = 0; i < n; ++i) memory->entryRevision(i)->store(0);
  if (sem_init(memory->entriesAvailable(), 1, 0) != 0) std::perror("sem_init");
  // The units of both semaphores start at N in sum: N free entries, none available, so the first N
  // writes need no reader.
  if (sem_init(memory->freeEntries(), 1, n) != 0) std::perror("sem_init");
  memory->reservation()->store(0);
  memory->queueControl()->exchange(makeControl(0, 0, n, 0, 0));
  memory->revision()->exchange(0);
  // The magic goes in last: until then a peer that maps the area finds it invalid and does not use
  // half-made semaphores or indices.
  memory->magic()->exchange(kMagic);
  return memory;
}

std::unique_ptr<TriggerMemory> TriggerMemory::open(const std::string& id, uint16_t n, uint64_t slot) {
  if (n == 0) return nullptr;
  auto memory = std::make_unique<TriggerMemory>();
  memory->m_n = n;
  memory->m_slot = slot;
  memory->m_shm = std::make_unique<SharedMemory>(id, areaSize(n, slot));
  memory->m_base = static_cast<uint8_t*>(memory->m_shm->getPtr());
  // Entry addresses are computed from the caller's n and slot, so the object must have exactly
  // that size. The N in the control word is compared at each commit and take.
  if (memory->m_base == nullptr || shm::objectSize(*memory->m_shm) != areaSize(n, slot)) return nullptr;
  return memory;
}

TriggerMemory::~TriggerMemory() {
  // Just the creator ends the queue; a peer that closes its mapping leaves it usable for the
  // others.
  if (m_shm && shm::isCreator(*m_shm)) invalidate();
}

void TriggerMemory::invalidate() {
  if (m_base == nullptr) return;
  // Cleared before the posts: a waiter woken first could still find the area valid and go on to an
  // entry that does not exist.
  magic()->exchange(0);
  // A woken waiter sees the magic cleared and passes the wake on.
  sem_post(entriesAvailable());
  sem_post(freeEntries());
}

// ------------------------------------------------------------------ access

BufferTrigger::BufferTrigger(std::unique_ptr<TriggerMemory> memory)
    : m_memory(std::move(memory)), m_staging(m_memory ? m_memory->getSlot() : 0) {}

// The data pointer carries the request on entry and the staging address on success. A value other
// than the two markers, null included, means a blocking wait.
BufferTrigger::Wait BufferTrigger::requestOf(const uint8_t* data) {
  const auto value = reinterpret_cast<uintptr_t>(data);
  if (value == kProbe) return Wait::Probe;
  if (value == kNoWait) return Wait::NoWait;
  return Wait::Block;
}

DlResult BufferTrigger::check(uint32_t revision) const {
  // Validity comes first, because the revision lies in the mapping.
  if (!valid()) return DL_RT_INVALIDOBJECT;
  if (m_memory->revision()->load() != revision) return DL_RT_WRONGREVISON;
  return DL_OK;
}

DlResult BufferTrigger::waitFor(sem_t* semaphore, Wait wait) const {
  int done = 0;
  if (wait == Wait::NoWait) {
    // A signal handler that interrupts the call is not a failure: try again.
    while ((done = sem_trywait(semaphore)) != 0 && errno == EINTR) {
    }
    if (done != 0) return valid() ? DlResult(DL_RT_WOULD_BLOCK) : DlResult(DL_RT_INVALIDOBJECT);
  } else {
    while ((done = sem_wait(semaphore)) != 0 && errno == EINTR) {
    }
    if (done != 0) return DL_RT_INVALIDOBJECT;
  }
  if (!valid()) {
    // Woken by the invalidation: hand the wake on to the next waiter.
    sem_post(semaphore);
    return DL_RT_INVALIDOBJECT;
  }
  return DL_OK;
}

DlResult BufferTrigger::beginWrite(uint8_t*& data, uint32_t revision) {
  const Wait wait = requestOf(data);
  const DlResult checked = check(revision);
  if (checked != DL_OK) return checked;
  // The probe only checks: it must not disturb an access in progress.
  if (wait == Wait::Probe) return DL_OK;
  if (m_pending >= 0) {
    // The last commit first: later producers wait for its entry.
    const DlResult finished = finishCommit(static_cast<uint16_t>(m_pending));
    if (finished != DL_OK) return finished;
  }
  // m_nothing is false while a begun write holds a unit of freeEntries. Waiting again here would
  // take a second unit for one entry.
  if (!m_nothing) {
    // Still holding the unit of the last begin: hand the same entry out again.
    m_stagingRevision = revision;
    data = m_staging.data();
    return DL_OK;
  }
  const DlResult waited = waitFor(m_memory->freeEntries(), wait);
  if (waited != DL_OK) return waited;
  m_stagingRevision = revision;
  m_nothing = false;
  data = m_staging.data();
  return DL_OK;
}

DlResult BufferTrigger::endWrite() {
  if (!valid()) return DL_RT_INVALIDOBJECT;
  if (m_pending >= 0) {
    const DlResult finished = finishCommit(static_cast<uint16_t>(m_pending));
    if (finished != DL_OK) return finished;
  }
  // An end without a begin commits nothing and succeeds.
  if (m_nothing) return DL_OK;
  const DlResult committed = commit();
  // Reset whatever commit() answers: after DL_RT_MEMORYLOCKED the unit belongs to the pending
  // entry, and the next write must wait for one of its own.
  m_nothing = true;
  return committed;
}

DlResult BufferTrigger::commit() {
  const uint16_t n = m_memory->getN();
  // Reserve an entry of our own before copying into it.
  std::atomic<uint64_t>* reservation = m_memory->reservation();
  uint64_t reserved = reservation->load();
  do {
    // Checked on each round, as a failed exchange reloads the word. With n = 4 a reserved value of
    // 3 gives entry 3 and leaves 0 for the next producer.
    if (reserved >= n) return DL_RT_INVALIDOBJECT;
  } while (!reservation->compare_exchange_weak(reserved, (reserved + 1) % n));
  const auto index = static_cast<uint16_t>(reserved);
  if (!m_staging.empty()) std::memcpy(m_memory->entry(index), m_staging.data(), m_staging.size());
  m_memory->entryRevision(index)->store(m_stagingRevision);
  return finishCommit(index);
}

DlResult BufferTrigger::finishCommit(uint16_t index) {
  const uint16_t n = m_memory->getN();
  m_pending = -1;
  // Commit in reservation order: wait for the producers that reserved before.
  std::atomic<uint64_t>* control = m_memory->queueControl();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_commitWaitMs);
  uint64_t word = control->load();
  for (unsigned spins = 0;; ++spins) {
    if (nOf(word) != n || writeIndexOf(word) >= n || readIndexOf(word) >= n) return DL_RT_INVALIDOBJECT;
    // Our turn has come once the write index reaches our entry. With n = 4, index 3 and read index
    // 0 the next index is 0, which meets the read index, so the full flag is set.
    if (writeIndexOf(word) == index) {
      const auto next = static_cast<uint16_t>((index + 1) % n);
      const uint64_t updated =
          makeControl(next, readIndexOf(word), n, next == readIndexOf(word) ? 1 : 0, reservedOf(word));
      if (control->compare_exchange_weak(word, updated)) break;
      // The failed exchange has already reloaded the word.
      continue;
    }
    if (!valid()) return DL_RT_INVALIDOBJECT;
    // The clock is read and the CPU given up once in 64 rounds, which keeps short waits cheap.
    if ((spins & 63u) == 63u) {
      if (std::chrono::steady_clock::now() > deadline) {
        // The entry stays reserved and filled; the next beginWrite or endWrite commits it.
        m_pending = index;
        return DL_RT_MEMORYLOCKED;
      }
      sched_yield();
    }
    word = control->load();
  }
  // Posted after the write index has moved, so a woken consumer finds the entry committed.
  sem_post(m_memory->entriesAvailable());
  return DL_OK;
}

DlResult BufferTrigger::beginRead(uint8_t*& data, uint32_t revision) {
  const Wait wait = requestOf(data);
  const DlResult checked = check(revision);
  if (checked != DL_OK) return checked;
  if (wait == Wait::Probe) return DL_OK;
  // Each round uses up one entry. With NoWait the loop ends in DL_RT_WOULD_BLOCK once the stale
  // entries are gone.
  for (;;) {
    const DlResult waited = waitFor(m_memory->entriesAvailable(), wait);
    if (waited != DL_OK) {
      m_nothing = true;
      return waited;
    }
    const DlResult taken = take();
    if (taken != DL_OK) {
      m_nothing = true;
      return taken;
    }
    // An entry of another revision is dropped; the next one is awaited.
    if (m_stagingRevision == revision) {
      data = m_staging.data();
      return DL_OK;
    }
  }
}

DlResult BufferTrigger::take() {
  const uint16_t n = m_memory->getN();
  std::atomic<uint64_t>* control = m_memory->queueControl();
  m_nothing = false;
  uint64_t word = control->load();
  for (;;) {
    if (nOf(word) != n || writeIndexOf(word) >= n || readIndexOf(word) >= n) return DL_RT_INVALIDOBJECT;
    const uint16_t index = readIndexOf(word);
    m_stagingRevision = m_memory->entryRevision(index)->load();
    // Copied before the read index moves. Were it moved first, a second consumer could take and
    // free the following entry, and with N = 2 a producer would use that unit to overwrite this
    // one during the copy. If the exchange fails, the copy is void and repeated from the reloaded
    // index.
    if (!m_staging.empty()) std::memcpy(m_staging.data(), m_memory->entry(index), m_staging.size());
    const uint64_t updated =
        makeControl(writeIndexOf(word), static_cast<uint16_t>((index + 1) % n), n, 0, reservedOf(word));
    if (control->compare_exchange_weak(word, updated)) break;
  }
  sem_post(m_memory->freeEntries());
  return DL_OK;
}

// Nothing to release: take() has already copied the entry out and freed it.
DlResult BufferTrigger::endRead() { return DL_OK; }

// The magic is read last, since it needs a mapping that is present and intact.
bool TriggerMemory::isValid() const { return m_base != nullptr && m_shm && shm::isIntact(*m_shm) && magic()->load() == kMagic; }

}  // namespace comm::datalayer::trigger
