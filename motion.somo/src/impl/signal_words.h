#pragma once
// The counters of both sides of every signal, one atomic word per signal
// (low byte input counter, high byte output counter), changed by
// compare-and-swap. With separate read-modify-writes of the two memories, a
// set on each side at the same moment could read the other counter before
// either wrote and leave the counters equal: both sets reported done, the
// signal reset. The memories carry the words' bytes, written inside the
// same access. Internal to the library.

#include <array>
#include <atomic>
#include <cstdint>

#include "motion/somo/rt_signals.h"

namespace motion::somo {

class [[gnu::visibility("hidden")]] SignalWords {
 public:
  static SignalWords& get() {
    static SignalWords words;
    return words;
  }
  void clear() {
    for (auto& w : m_words) w.store(0, std::memory_order_release);
  }
  std::uint16_t load(std::uint32_t id) const { return m_words[id].load(std::memory_order_acquire); }
  void put(std::uint32_t id, std::uint8_t in, std::uint8_t out) {
    m_words[id].store(word(in, out), std::memory_order_release);
  }
  static std::uint8_t in(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
  static std::uint8_t out(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }

  // Command side: in + 1, or in + 2 where in + 1 would equal out.
  std::uint16_t setIn(std::uint32_t id, bool& bothSides) {
    return change(id, [&bothSides](std::uint16_t old) {
      std::uint8_t n = static_cast<std::uint8_t>(in(old) + 1);
      bothSides = n == out(old);
      if (bothSides) n = static_cast<std::uint8_t>(in(old) + 2);
      return word(n, out(old));
    });
  }
  std::uint16_t resetIn(std::uint32_t id) {
    return change(id, [](std::uint16_t old) { return word(out(old), out(old)); });
  }
  // isSet before the call; a set signal is reset when resetIfSet.
  bool queryIn(std::uint32_t id, bool resetIfSet, std::uint16_t& result) {
    bool isSet = false;
    result = change(id, [&isSet, resetIfSet](std::uint16_t old) {
      isSet = in(old) != out(old);
      return isSet && resetIfSet ? word(out(old), out(old)) : old;
    });
    return isSet;
  }
  // System-function side: out + 1, once more where it would equal in.
  std::uint16_t setOut(std::uint32_t id, bool& bothSides) {
    return change(id, [&bothSides](std::uint16_t old) {
      std::uint8_t n = static_cast<std::uint8_t>(out(old) + 1);
      bothSides = n == in(old);
      if (bothSides) n = static_cast<std::uint8_t>(n + 1);
      return word(in(old), n);
    });
  }
  std::uint16_t resetOut(std::uint32_t id) {
    return change(id, [](std::uint16_t old) { return word(in(old), in(old)); });
  }

 private:
  static std::uint16_t word(std::uint8_t in, std::uint8_t out) {
    return static_cast<std::uint16_t>(in | (static_cast<std::uint16_t>(out) << 8));
  }
  template <typename F>
  std::uint16_t change(std::uint32_t id, F next) {
    std::uint16_t old = m_words[id].load(std::memory_order_acquire);
    std::uint16_t value = next(old);
    while (!m_words[id].compare_exchange_weak(old, value, std::memory_order_acq_rel, std::memory_order_acquire)) {
      value = next(old);
    }
    return value;
  }
  std::array<std::atomic<std::uint16_t>, NR_OF_SIGNALS> m_words{};
};

}  // namespace motion::somo
