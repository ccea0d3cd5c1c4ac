#pragma once
// The source of an object's executing command as readers of other threads
// see it. The thread that changes the active frame copies the frame's
// source here; readers copy it from here and never touch a frame, so a
// reader that stalls holds back neither the collection of frames nor the
// writer. A sequence count, odd while a copy is written, makes a reader
// take the copy again when it was rewritten under it: never a torn name.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "motion/core/dia/i_dia.h"

namespace motion::core {

class ExecSourceSnapshot {
 public:
  // One writer at a time: the cycle, and the configuration before the
  // cycle runs. Null: no executing command.
  void store(const dia::CmdSourceInfoInternal* source) {
    const std::uint32_t seq = m_seq.load(std::memory_order_relaxed);
    m_seq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    Words words{};
    if (source != nullptr) {
      std::memcpy(words.w, source, sizeof(*source));
    }
    for (std::size_t i = 0; i < kWords; ++i) {
      m_words[i].store(words.w[i], std::memory_order_relaxed);
    }
    m_present.store(source != nullptr, std::memory_order_relaxed);
    m_seq.store(seq + 2, std::memory_order_release);
  }

  // False without an executing command; source is then left as it was.
  bool load(dia::CmdSourceInfoInternal& source) const {
    for (;;) {
      const std::uint32_t before = m_seq.load(std::memory_order_acquire);
      if ((before & 1u) != 0) {
        std::this_thread::yield();
        continue;
      }
      Words words{};
      for (std::size_t i = 0; i < kWords; ++i) {
        words.w[i] = m_words[i].load(std::memory_order_relaxed);
      }
      const bool present = m_present.load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (m_seq.load(std::memory_order_relaxed) != before) {
        continue;
      }
      if (!present) {
        return false;
      }
      std::memcpy(&source, words.w, sizeof(source));
      // The copy came from a terminated name; it stays terminated.
      source.name[dia::CMD_SOURCE_NAME_SIZE - 1] = '\0';
      return true;
    }
  }

 private:
  static constexpr std::size_t kWords =
      (sizeof(dia::CmdSourceInfoInternal) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
  struct Words {
    std::uint64_t w[kWords];
  };
  static_assert(sizeof(Words) >= sizeof(dia::CmdSourceInfoInternal));

  std::atomic<std::uint32_t> m_seq{0};
  std::atomic<std::uint64_t> m_words[kWords] = {};
  std::atomic<bool> m_present{false};
};

}  // namespace motion::core
