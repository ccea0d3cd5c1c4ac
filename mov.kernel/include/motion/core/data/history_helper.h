/*
 * Keeps four recent values in a ring of atomics that one thread writes and others read without a
 * lock. The writer fills the next slot first and then publishes its index, which is how a reader
 * finds a finished value.
 */
#pragma once
// The last N values of a cyclic quantity; read(0) is the newest.

#include <atomic>
#include <cstdint>

namespace motion::core {

template <std::uint32_t N>
class HistoryHelper {
  static_assert(N == 4, "only a history of four values exists");
  // Masking replaces a modulo and works only for a power of two: with N = 4 the mask is 3, and
  // index 3 advances to (3 + 1) & 3 = 0.
  static constexpr std::uint32_t MASK = N - 1;

 public:
  HistoryHelper() { reset(); }
  virtual ~HistoryHelper() = default;

  // Assumes a single writer, since the index is read and stored in separate steps and two writers
  // could choose the same slot.
  virtual void write(double value) {
    const std::uint32_t next = (m_index.load(std::memory_order_relaxed) + 1u) & MASK;
    m_values[next].store(value, std::memory_order_relaxed);
    // The release store pairs with the acquire load in read. Publishing the index before the value
    // would let a reader pick up the slot's old content.
    m_index.store(next, std::memory_order_release);
  }
  virtual double read(int age) const {
    const std::uint32_t index = m_index.load(std::memory_order_acquire);
    // The mask keeps the slot inside the array for any age, so ages that differ by 4 address the
    // same slot.
    return m_values[(index + static_cast<std::uint32_t>(age)) & MASK].load(std::memory_order_relaxed);
  }
  virtual void reset() {
    // Clears slot by slot, so a concurrent reader may see a mix of zeros and old values.
    for (auto& v : m_values) {
      v.store(0.0, std::memory_order_relaxed);
    }
    m_index.store(0, std::memory_order_release);
  }

 private:
  std::atomic<double> m_values[N];
  std::atomic<std::uint32_t> m_index{0};
};

}  // namespace motion::core
