#pragma once
// A record written by configuration threads and the cycle and read whole
// by any thread: readers never block and never see half of an old and half
// of a new record. Writers serialise among themselves on the sequence
// counter itself (odd while one writes); their writes are rare or short.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>

namespace motion::core {

template <typename T>
class SeqRecord {
  static_assert(std::is_trivially_copyable_v<T>, "record must be trivially copyable");
  static constexpr std::size_t WORDS = (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

 public:
  [[gnu::visibility("hidden")]] SeqRecord() : SeqRecord(T{}) {}
  [[gnu::visibility("hidden")]] explicit SeqRecord(const T& initial) {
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
    const std::uint32_t seq = lockWriter();
    last() = value;
    publishWords(seq, 0, WORDS);
  }

  // Read, change and write back as the one writer, so that two
  // configuration threads changing different fields lose neither change.
  // The change works on the writers' own copy of the last record: no pass
  // over the shared words and no copy of the record.
  template <typename F>
  void update(F&& change) {
    const std::uint32_t seq = lockWriter();
    change(last());
    publishWords(seq, 0, WORDS);
  }

  // The same for one member.
  template <typename M, typename F>
  void updateMember(M T::*member, F&& change) {
    updateMembers(member, member, [&](T& record) { change(record.*member); });
  }

 private:
  friend struct SeqRecordTestAccess;

  // One consistent read of the members from `first` to `lastMember`
  // (declared one after the other) into `into`: only the words they lie in
  // are read. Bytes of `into` that share those words with other members
  // take the record's bytes; the rest of `into` stays as it was.
  template <typename M>
  void loadMembers(M T::*first, M T::*lastMember, T& into) const {
    loadBytes(reinterpret_cast<unsigned char*>(&into), offsetOf(first), offsetOf(lastMember) + sizeof(M));
  }

  // As update, for a change of the members from `first` to `lastMember`
  // (declared one after the other) and of nothing else: only the words
  // they lie in are written again, the others already hold the record's.
  template <typename M, typename F>
  void updateMembers(M T::*first, M T::*lastMember, F&& change) {
    const std::uint32_t seq = lockWriter();
    change(last());
    publishWords(seq, firstWord(first), endWord(lastMember));
  }

  // As updateMembers, for two runs of members changed in one write: a reader
  // sees both runs of the same write. Nothing outside the two runs may change.
  template <typename M1, typename M2, typename F>
  void updateMemberRuns(M1 T::*first1, M1 T::*last1, M2 T::*first2, M2 T::*last2, F&& change) {
    const std::uint32_t seq = lockWriter();
    change(last());
    publishWords(seq, firstWord(first1), endWord(last1), firstWord(first2), endWord(last2));
  }

  // As updateMembers, for members of whole words each written whole from its
  // source: every word goes into the writers' copy and out to the shared
  // words in one pass, with no copy in between. Members other than these
  // keep their words.
  template <typename M, std::size_t N>
  void storeMembers(M T::* const (&members)[N], const void* const (&sources)[N]) {
    static_assert(alignof(M) % alignof(std::uint64_t) == 0 && sizeof(M) % sizeof(std::uint64_t) == 0,
                  "members must be whole words");
    constexpr std::size_t W = sizeof(std::uint64_t);
    const std::uint32_t seq = lockWriter();
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t k = 0; k < N; ++k) {
      const std::size_t first = firstWord(members[k]);
      const auto* from = static_cast<const unsigned char*>(sources[k]);
      // Three moves a word: the loop's own count would cost as much again.
#pragma GCC unroll 16
      for (std::size_t w = 0; w < sizeof(M) / W; ++w) {
        std::uint64_t word;
        std::memcpy(&word, from + w * W, W);
        std::memcpy(m_written + (first + w) * W, &word, W);
        m_words[first + w].store(word, std::memory_order_relaxed);
      }
    }
    m_seq.store(seq + 1u, std::memory_order_release);
  }

  T& last() { return *std::launder(reinterpret_cast<T*>(m_written)); }

  // Address arithmetic only: no object is read.
  template <typename M>
  std::size_t offsetOf(M T::*member) const {
    const T* layout = reinterpret_cast<const T*>(m_written);
    return static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&(layout->*member)) - m_written);
  }

  template <typename M>
  std::size_t firstWord(M T::*member) const {
    return offsetOf(member) / sizeof(std::uint64_t);
  }
  template <typename M>
  std::size_t endWord(M T::*member) const {
    return (offsetOf(member) + sizeof(M) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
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

  void copyOut(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      std::uint64_t word;
      std::memcpy(&word, m_written + i * sizeof(std::uint64_t), sizeof word);
      m_words[i].store(word, std::memory_order_relaxed);
    }
  }

  // With the counter taken (odd `seq`): the fence keeps the words after the
  // odd count for any reader that sees one of them, the even count's release
  // hands the record and the writers' copy to the next reader and writer.
  void publishWords(std::uint32_t seq, std::size_t from, std::size_t to) {
    std::atomic_thread_fence(std::memory_order_release);
    copyOut(from, to);
    m_seq.store(seq + 1u, std::memory_order_release);
  }
  void publishWords(std::uint32_t seq, std::size_t from1, std::size_t to1, std::size_t from2, std::size_t to2) {
    std::atomic_thread_fence(std::memory_order_release);
    copyOut(from1, to1);
    copyOut(from2, to2);
    m_seq.store(seq + 1u, std::memory_order_release);
  }
  void publishWritten() {
    const std::uint32_t seq = lockWriter();
    publishWords(seq, 0, WORDS);
  }

  // A writer takes the counter from even to odd in one exchange; letting go
  // is a plain release store of the next even count. The release suffices:
  // the only one who must see it is the next writer's acquiring exchange,
  // and nobody has to be woken, since a writer that finds the counter odd
  // waits on it itself (a short spin, then naps that let a preempted holder
  // of a lower priority run). A wake-up would need a full barrier between
  // the release and a look at waiters on every write, a second locked
  // instruction where the cycle writes. Returns the odd count taken.
  std::uint32_t lockWriter() {
    for (unsigned tries = 0;; ++tries) {
      std::uint32_t seq = m_seq.load(std::memory_order_relaxed);
      if ((seq & 1u) == 0u &&
          m_seq.compare_exchange_weak(seq, seq + 1u, std::memory_order_acquire, std::memory_order_relaxed)) {
        return seq + 1u;
      }
      backOff(tries);
    }
  }
  static void backOff(unsigned tries) {
    if (tries < 64u) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else if (tries < 80u) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }

  std::atomic<std::uint32_t> m_seq{0};  // odd while a writer holds it
  std::atomic<std::uint64_t> m_words[WORDS];
  // The last record written, as the writers see it; only while a writer
  // holds the counter.
  // Bytes past the record stay zero.
  alignas(T) alignas(std::uint64_t) unsigned char m_written[WORDS * sizeof(std::uint64_t)] = {};
};

}  // namespace motion::core
