#pragma once
// A record of N bytes shared between the cycle, the provider threads and the
// stack's hooks. Readers copy it out whole under a sequence counter and
// retry while a writer is in it; writers take the counter to an odd value
// (compare-exchange), so two writers never interleave. The bytes are kept
// as relaxed atomic words: no allocation, no mutex, no torn reads.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

namespace comm::ethercat::master {

template <size_t N>
class SeqRecord {
 public:
  static constexpr size_t kWords = (N + 3) / 4;

  SeqRecord() {
    for (auto& w : m_words) w.store(0, std::memory_order_relaxed);
  }
  SeqRecord(const SeqRecord&) = delete;
  SeqRecord& operator=(const SeqRecord&) = delete;

  // Copies the whole record out, consistent with one writer's update.
  [[gnu::visibility("hidden")]] void read(void* out) const {
    uint32_t words[kWords];
    for (unsigned tries = 0;; ++tries) {
      // A reader that keeps meeting updates takes the record as a writer
      // does: a busy writer cannot starve it.
      if (tries >= kOptimisticTries) {
        const uint32_t seq = lock();
        for (size_t i = 0; i < kWords; ++i) words[i] = m_words[i].load(std::memory_order_relaxed);
        unlock(seq);
        break;
      }
      const uint32_t before = m_seq.load(std::memory_order_acquire);
      if ((before & 1u) != 0u) {
        backOff(tries);
        continue;
      }
      for (size_t i = 0; i < kWords; ++i) words[i] = m_words[i].load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (m_seq.load(std::memory_order_relaxed) == before) break;
      backOff(tries);
    }
    std::memcpy(out, words, N);
  }

  // Reads `size` bytes at `offset` (a consistent part of the record).
  void readPart(size_t offset, void* out, size_t size) const {
    uint8_t all[kWords * 4];
    read(all);
    std::memcpy(out, all + offset, size);
  }

  // Writes `size` bytes at `offset`; only the words they touch change.
  void write(size_t offset, const void* data, size_t size) {
    if (size == 0) return;
    const uint32_t seq = lock();
    const auto* src = static_cast<const uint8_t*>(data);
    const size_t first = offset / 4, last = (offset + size - 1) / 4;
    for (size_t i = first; i <= last; ++i) {
      uint8_t word[4];
      const size_t begin = i * 4;
      if (begin < offset || begin + 4 > offset + size) {
        const uint32_t w = m_words[i].load(std::memory_order_relaxed);
        std::memcpy(word, &w, 4);
      }
      for (size_t b = 0; b < 4; ++b)
        if (begin + b >= offset && begin + b < offset + size) word[b] = src[begin + b - offset];
      uint32_t w;
      std::memcpy(&w, word, 4);
      m_words[i].store(w, std::memory_order_relaxed);
    }
    unlock(seq);
  }

  void writeAll(const void* data) { write(0, data, N); }

  // Writes a word-aligned part and copies the whole record out in the same
  // pass (the cycle's refresh and copy).
  void writePartAndRead(size_t offset, const void* data, size_t size, void* out) {
    const uint32_t seq = lock();
    const auto* src = static_cast<const uint8_t*>(data);
    uint32_t words[kWords];
    for (size_t i = 0; i < kWords; ++i) {
      const size_t begin = i * 4;
      if (begin >= offset && begin + 4 <= offset + size) {
        std::memcpy(&words[i], src + (begin - offset), 4);
        m_words[i].store(words[i], std::memory_order_relaxed);
      } else {
        words[i] = m_words[i].load(std::memory_order_relaxed);
      }
    }
    unlock(seq);
    std::memcpy(out, words, N);
  }

  template <class T>
  T get(size_t offset) const {
    T value;
    readPart(offset, &value, sizeof value);
    return value;
  }
  template <class T>
  void set(size_t offset, T value) {
    write(offset, &value, sizeof value);
  }

 private:
  static constexpr unsigned kOptimisticTries = 64;

  uint32_t lock() const {
    uint32_t seq = m_seq.load(std::memory_order_relaxed);
    for (unsigned tries = 0;; ++tries) {
      if ((seq & 1u) == 0u &&
          m_seq.compare_exchange_weak(seq, seq + 1u, std::memory_order_acquire, std::memory_order_relaxed))
        break;
      backOff(tries);
      seq = m_seq.load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_release);
    return seq + 1u;
  }
  void unlock(uint32_t seq) const { m_seq.store(seq + 1u, std::memory_order_release); }

  // A writer takes well under a microsecond; one that takes longer has been
  // preempted, maybe by this very thread at a higher priority on its core:
  // sleeping lets it run instead of spinning for ever. The sleep grows, as
  // a short one costs about as much processor time as it gives away on a
  // virtual machine, and the preempted writer would hardly get the core.
  static void backOff(unsigned tries) {
    if (tries < kSpinTries) return;
    const unsigned doublings = std::min(tries - kSpinTries, kMaxDoublings);
    std::this_thread::sleep_for(std::chrono::microseconds(10u << doublings));
  }
  static constexpr unsigned kSpinTries = 1000;
  static constexpr unsigned kMaxDoublings = 6;  // at most 640 us

  // Changed by a reader that takes the record as well.
  mutable std::atomic<uint32_t> m_seq{0};
  std::atomic<uint32_t> m_words[kWords];
};

}  // namespace comm::ethercat::master
