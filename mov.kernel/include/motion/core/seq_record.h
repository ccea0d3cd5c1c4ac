#pragma once
// A record written by configuration threads and read whole by the cycle:
// readers never block and never see half of an old and half of a new
// record. Writers serialise among themselves with a spin flag (they are
// configuration paths, rare and short); the cycle only reads.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace motion::core {

template <typename T>
class SeqRecord {
  static_assert(std::is_trivially_copyable_v<T>, "record must be trivially copyable");
  static constexpr std::size_t WORDS = (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

 public:
  SeqRecord() : SeqRecord(T{}) {}
  explicit SeqRecord(const T& initial) {
    ::new (static_cast<void*>(m_written)) T(initial);
    publishWritten();
  }
  SeqRecord(const SeqRecord&) = delete;
  SeqRecord& operator=(const SeqRecord&) = delete;

  T load() const {
    std::uint64_t words[WORDS];
    for (;;) {
      const std::uint32_t before = m_seq.load(std::memory_order_acquire);
      if ((before & 1u) == 0u) {
        for (std::size_t i = 0; i < WORDS; ++i) {
          words[i] = m_words[i].load(std::memory_order_relaxed);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_seq.load(std::memory_order_relaxed) == before) {
          break;
        }
      }
    }
    T value;
    std::memcpy(&value, words, sizeof(T));
    return value;
  }

  void store(const T& value) {
    lockWriter();
    last() = value;
    publishWritten();
    unlockWriter();
  }

  // Read, change and write back under the writer flag, so that two
  // configuration threads changing different fields lose neither change.
  // The change works on the writers' own copy of the last record: no pass
  // over the shared words and no copy of the record.
  template <typename F>
  void update(F&& change) {
    lockWriter();
    change(last());
    publishWritten();
    unlockWriter();
  }

  // As update, for a change of the members from `first` to `lastMember`
  // (declared one after the other) and of nothing else: only the words
  // they lie in are written again, the others already hold the record's.
  template <typename M, typename F>
  void updateMembers(M T::*first, M T::*lastMember, F&& change) {
    lockWriter();
    T& record = last();
    change(record);
    const auto begin = static_cast<std::size_t>(reinterpret_cast<unsigned char*>(&(record.*first)) - m_written);
    const auto end = static_cast<std::size_t>(reinterpret_cast<unsigned char*>(&(record.*lastMember)) - m_written) +
                     sizeof(M);
    publishWords(begin / sizeof(std::uint64_t), (end + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    unlockWriter();
  }

  // The same for one member.
  template <typename M, typename F>
  void updateMember(M T::*member, F&& change) {
    updateMembers(member, member, [&](T& record) { change(record.*member); });
  }

 private:
  T& last() { return *std::launder(reinterpret_cast<T*>(m_written)); }

  // With the writer flag held.
  void publishWritten() { publishWords(0, WORDS); }

  void publishWords(std::size_t from, std::size_t to) {
    const std::uint32_t seq = m_seq.load(std::memory_order_relaxed);
    m_seq.store(seq + 1u, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = from; i < to; ++i) {
      std::uint64_t word;
      std::memcpy(&word, m_written + i * sizeof(std::uint64_t), sizeof word);
      m_words[i].store(word, std::memory_order_relaxed);
    }
    m_seq.store(seq + 2u, std::memory_order_release);
  }

  // A writer that finds the flag taken announces itself before it sleeps;
  // the unlock wakes one only then. A notify on every write costs the cycle
  // a locked add on a cache line that every waiting atomic of the process
  // shares. Both sides order their store before their load (seq_cst): either
  // the unlock sees the announcement, or the waiter sees the flag cleared.
  void lockWriter() {
    while (m_writer.test_and_set(std::memory_order_acquire)) {
      m_waiters.fetch_add(1u, std::memory_order_seq_cst);
      if (m_writer.test(std::memory_order_seq_cst)) {
        m_writer.wait(true, std::memory_order_relaxed);
      }
      m_waiters.fetch_sub(1u, std::memory_order_relaxed);
    }
  }
  void unlockWriter() {
    m_writer.clear(std::memory_order_seq_cst);
    if (m_waiters.load(std::memory_order_seq_cst) != 0u) {
      m_writer.notify_one();
    }
  }

  std::atomic<std::uint32_t> m_seq{0};
  std::atomic<std::uint64_t> m_words[WORDS];
  std::atomic_flag m_writer = ATOMIC_FLAG_INIT;
  std::atomic<std::uint32_t> m_waiters{0};  // writers about to sleep on m_writer
  // The last record written, as the writers see it; only under m_writer.
  // Bytes past the record stay zero.
  alignas(T) alignas(std::uint64_t) unsigned char m_written[WORDS * sizeof(std::uint64_t)] = {};
};

}  // namespace motion::core
