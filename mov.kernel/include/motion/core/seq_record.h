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

  // The words go straight into the returned record: a copy through a word
  // buffer makes the caller's wide reads wait on narrow stores.
  T load() const {
    T value;
    loadBytes(reinterpret_cast<unsigned char*>(&value), 0, sizeof(T));
    return value;
  }

  // One consistent read of the members from `first` to `lastMember`
  // (declared one after the other) into `into`: only the words they lie in
  // are read. Bytes of `into` that share those words with other members
  // take the record's bytes; the rest of `into` stays as it was.
  template <typename M>
  void loadMembers(M T::*first, M T::*lastMember, T& into) const {
    loadBytes(reinterpret_cast<unsigned char*>(&into), offsetOf(first), offsetOf(lastMember) + sizeof(M));
  }

  // One member, read alone.
  template <typename M>
  M loadMember(M T::*member) const {
    alignas(T) unsigned char bytes[WORDS * sizeof(std::uint64_t)];
    const std::size_t at = offsetOf(member);
    loadBytes(bytes, at, at + sizeof(M));
    M value;
    std::memcpy(&value, bytes + at, sizeof(M));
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

  // Address arithmetic only: no object is read.
  template <typename M>
  std::size_t offsetOf(M T::*member) const {
    const T* layout = reinterpret_cast<const T*>(m_written);
    return static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&(layout->*member)) - m_written);
  }

  // The words holding bytes [begin, end) of the record, in one consistent read.
  void loadBytes(unsigned char* out, std::size_t begin, std::size_t end) const {
    const std::size_t from = begin / sizeof(std::uint64_t);
    const std::size_t to = (end + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
    for (;;) {
      const std::uint32_t before = m_seq.load(std::memory_order_acquire);
      if ((before & 1u) == 0u) {
        copyWords(out, from, to);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_seq.load(std::memory_order_relaxed) == before) {
          return;
        }
      }
    }
  }

  // Words [from, to) into the record's bytes at `out`; the last word only
  // as far as the record reaches. Copies of constant size: no call.
  void copyWords(unsigned char* out, std::size_t from, std::size_t to) const {
    constexpr std::size_t W = sizeof(std::uint64_t);
    constexpr std::size_t TAIL = sizeof(T) - (WORDS - 1) * W;
    for (std::size_t i = from; i < to; ++i) {
      const std::uint64_t word = m_words[i].load(std::memory_order_relaxed);
      if (i + 1 < WORDS) {
        std::memcpy(out + i * W, &word, W);
      } else {
        std::memcpy(out + i * W, &word, TAIL);
      }
    }
  }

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
