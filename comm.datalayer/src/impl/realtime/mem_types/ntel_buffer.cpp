/*
 * Hands the chunks of one shared area between a writer and readers in several processes, using one
 * atomic word per chunk. The writer goes from acquireWrite to publish; a reader goes from
 * acquireRead to release and keeps its chunk pinned in between. Each word packs revision, reader
 * count and state, so one compare-and-swap changes them together. The semaphore counts pinned
 * chunks rather than readers, and clearing the magic ends use of the area for everyone.
 */
#include "ntel_buffer.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace comm::datalayer::ntelbuffer {

std::unique_ptr<NTelBufferAlgo> NTelBufferAlgo::create(uint16_t n, uint64_t slot) {
  // One chunk is published and one must stay free for the writer, so N - 2 may be pinned; below 3
  // no reader could get a unit.
  if (n < 3) throw std::runtime_error("N-element buffer needs N of at least 3");
  auto algo = std::make_unique<NTelBufferAlgo>();
  algo->m_n = n;
  algo->m_slot = slot;
  algo->m_shm = std::make_unique<SharedMemory>("", areaSize(n, slot));
  algo->m_base = static_cast<uint8_t*>(algo->m_shm->getPtr());
  if (algo->m_base == nullptr) throw std::runtime_error("no shared memory available (ntel buffer)");
  for (uint16_t i = 0; i < n; ++i) algo->word(i)->store(0);
  // Readers wait on it only for a bounded time, also when it was not set up.
  if (sem_init(algo->semaphore(), 1, n - 2u) != 0) std::perror("sem_init");
  reinterpret_cast<std::atomic<uint32_t>*>(algo->m_base + 12)->exchange(0);
  reinterpret_cast<std::atomic<uint32_t>*>(algo->m_base + 16)->exchange(0);
  algo->magic()->exchange(kMagic);
  // The area starts zero-filled, and 0 would name chunk 0 as published.
  algo->lastPublished()->exchange(kNothingPublished);
  return algo;
}

std::unique_ptr<NTelBufferAlgo> NTelBufferAlgo::open(const std::string& id, uint16_t n, uint64_t slot) {
  if (n < 3) return nullptr;
  auto algo = std::make_unique<NTelBufferAlgo>();
  algo->m_n = n;
  algo->m_slot = slot;
  algo->m_shm = std::make_unique<SharedMemory>(id, areaSize(n, slot));
  algo->m_base = static_cast<uint8_t*>(algo->m_shm->getPtr());
  // The mapping only requires an object that is large enough; this also refuses a larger one. For
  // N = 3 and a slot of 100 the size must be 128 + 300 = 428.
  if (algo->m_base == nullptr || shm::objectSize(*algo->m_shm) != areaSize(n, slot)) return nullptr;
  return algo;
}

bool NTelBufferAlgo::isValid() const {
  // If loading the magic itself hits a shrunk object, the fault handler's zero pages make it read
  // 0, so the result is still false.
  return m_base != nullptr && m_shm && shm::isIntact(*m_shm) && magic()->load() == kMagic;
}

DlResult NTelBufferAlgo::acquireWrite(uint32_t revision, ChunkInfo& info) {
  if (!isValid()) return DL_RT_INVALIDOBJECT;
  for (;;) {
    bool found = false;
    for (uint16_t i = 0; i < m_n; ++i) {
      uint64_t value = word(i)->load();
      if (stateOf(value) != Free) continue;
      found = true;
      const uint64_t next = makeWord(revision, 0, Writing);
      if (word(i)->compare_exchange_strong(value, next)) {
        info.word = word(i);
        info.value = next;
        info.index = i;
        return DL_OK;
      }
      break;  // start again from index 0
    }
    if (!found) return DL_RT_MEMORYLOCKED;  // a peer broke the counting
    if (!isValid()) return DL_RT_INVALIDOBJECT;
  }
}

void NTelBufferAlgo::publish(ChunkInfo& info) {
  if (info.word == nullptr) return;
  int previous = -1;
  for (uint16_t i = 0; i < m_n; ++i) {
    // Looked up before the new chunk is marked, while the old one is still the only other
    // published chunk.
    if (i != info.index && stateOf(word(i)->load()) == Published) {
      previous = i;
      break;
    }
  }
  uint64_t value = info.word->load();
  while (!info.word->compare_exchange_weak(value, withState(value, Published))) {
  }
  if (previous >= 0) {
    std::atomic<uint64_t>* old = word(static_cast<uint16_t>(previous));
    uint64_t current = old->load();
    // Decided again from every freshly read word: a reader may pin it now.
    while (!old->compare_exchange_weak(current, withState(current, readersOf(current) != 0 ? Superseded : Free))) {
    }
  }
  // Set last: until then readers follow the old index, find it no longer published and retry.
  lastPublished()->exchange(info.index);
  info = ChunkInfo();
}

DlResult NTelBufferAlgo::acquireRead(uint32_t revision, ChunkInfo& info, uint32_t waitMs, bool checkRevision) {
  for (;;) {
    if (!isValid()) return DL_RT_NOVALIDDATA;
    const uint32_t last = lastPublished()->load();
    if (last == kNothingPublished) return DL_RT_NOVALIDDATA;
    if (last >= m_n) return DL_RT_INVALIDOBJECT;
    const uint16_t index = static_cast<uint16_t>(last);
    uint64_t value = word(index)->load();
    // The writer has retired this chunk since the index was read; go round until the new index
    // appears.
    if (stateOf(value) != Published) continue;
    int waited = 0;
    // Most reads find a unit free: no clock for them.
    while ((waited = sem_trywait(semaphore())) != 0 && errno == EINTR) {
    }
    if (waited != 0) {
      timespec deadline{};
      clock_gettime(CLOCK_REALTIME, &deadline);
      // sem_timedwait takes an absolute time, so retries after a signal don't lengthen the wait.
      // With waitMs 1500 at 10.7 s, the sum is 11 s plus 1.2e9 ns, carried to 12.2 s.
      deadline.tv_sec += waitMs / 1000;
      deadline.tv_nsec += static_cast<long>(waitMs % 1000) * 1000000L;
      if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
      }
      while ((waited = sem_timedwait(semaphore(), &deadline)) != 0 && errno == EINTR) {
      }
    }
    if (waited != 0) return DL_RT_MEMORYLOCKED;
    if (!isValid()) {
      // Woken by the invalidation: hand the unit on to the next waiter.
      sem_post(semaphore());
      return DL_RT_NOVALIDDATA;
    }
    const uint16_t readers = readersOf(value);
    // Fails if the word changed in any part since it was loaded, so a chunk retired meanwhile is
    // not pinned. A count of 0xFFFF would wrap to 0.
    if (readers == 0xFFFF || !word(index)->compare_exchange_strong(value, withReaders(value, readers + 1))) {
      sem_post(semaphore());
      continue;
    }
    // The first reader's unit already covers this chunk, so a further reader gives its own back.
    if (readers != 0) sem_post(semaphore());
    info.word = word(index);
    info.value = withReaders(value, readers + 1);
    info.index = index;
    if (checkRevision && revisionOf(value) != revision) {
      // The chunk is already pinned here; release drops the count and clears info.
      release(info);
      return DL_RT_WRONGREVISON;
    }
    return DL_OK;
  }
}

void NTelBufferAlgo::release(ChunkInfo& info) {
  if (info.word == nullptr) return;
  uint64_t value = info.word->load();
  uint64_t next = 0;
  do {
    const uint16_t readers = readersOf(value);
    const uint16_t left = readers > 0 ? readers - 1 : 0;
    // The last reader of a superseded chunk frees it, as publish could not; a published chunk
    // stays published with 0 readers. With 2 readers the count only drops to 1.
    next = (left == 0 && stateOf(value) == Superseded) ? 0 : withReaders(value, left);
  } while (!info.word->compare_exchange_weak(value, next));
  // Returns the one unit held for the chunk, whichever reader took it.
  if (readersOf(next) == 0) sem_post(semaphore());
  info = ChunkInfo();
}

void NTelBufferAlgo::invalidate() {
  if (m_base == nullptr) return;
  magic()->exchange(0);
  // Waiters wake, see the magic cleared and pass the unit on.
  sem_post(semaphore());
}

}  // namespace comm::datalayer::ntelbuffer
