#pragma once
// Fixed ring of the last Capacity samples of one channel, overwriting the
// oldest. Exactly one thread writes a ring (the sampling tick for a
// real-time channel, the channel's client thread for a subscribed one);
// any number of threads read it.
//
// Every push gets a number (1, 2, ...). A slot holds timestamp, type code
// and the 8-byte value word as atomics, so a reader never waits for the
// writer and the writer never waits for a reader: a reader validates a copy
// against the number of the push being written and drops values that were
// overwritten meanwhile. Values kept in a buffer (strings, arrays) live in
// shared, immutable Variants beside the slots; a reader holds its own share
// while it copies, so the writer never frees a buffer under it. Those only
// come from subscriptions, never from the tick.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <cstring>
#include <mutex>

#include "comm/datalayer/variant.h"
#include "comm/osci/osci_recorder.h"

namespace comm::osci {

template <typename T, size_t Capacity, typename Index>
class CircularBuffer {
 public:
  static constexpr size_t capacity = Capacity;

  CircularBuffer() : m_slots(new Slot[Capacity]) {}
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  // Real-time path: no allocation, no lock.
  void pushScalar(uint64_t timestamp, comm::datalayer::VariantType type, uint64_t word) noexcept {
    const uint64_t number = m_pushed.load(std::memory_order_relaxed) + 1;
    const size_t index = number % Capacity;
    Slot& slot = m_slots[index];
    // The next ticks write the following slots: fetch them ahead.
    __builtin_prefetch(&m_slots[(number + 3) % Capacity], 1);
    m_claimed.store(number, std::memory_order_relaxed);
    // Release stores: a reader that sees one of them also sees the claim.
    slot.timestamp.store(timestamp, std::memory_order_release);
    slot.word.store(word, std::memory_order_release);
    slot.type.store(static_cast<int32_t>(type), std::memory_order_release);
    if (m_hasShared.load(std::memory_order_relaxed)) {
      std::lock_guard<std::mutex> lock(m_sharedMutex);
      m_shared[index].reset();
    }
    m_pushed.store(number, std::memory_order_release);
  }

  void push(const T& value) {
    const comm::datalayer::Variant variant = value.getRecVal();
    if (!comm::datalayer::Variant::isBufferType(variant.getType())) {
      pushScalar(value.getTimeCfg().getTimeVal(), variant.getType(), variant.getValueWord());
      return;
    }
    auto copy = std::make_shared<const comm::datalayer::Variant>(variant);
    const uint64_t number = m_pushed.load(std::memory_order_relaxed) + 1;
    const size_t index = number % Capacity;
    Slot& slot = m_slots[index];
    m_claimed.store(number, std::memory_order_relaxed);
    slot.timestamp.store(value.getTimeCfg().getTimeVal(), std::memory_order_release);
    slot.word.store(0, std::memory_order_release);
    slot.type.store(static_cast<int32_t>(variant.getType()), std::memory_order_release);
    {
      std::lock_guard<std::mutex> lock(m_sharedMutex);
      if (!m_shared) m_shared.reset(new std::shared_ptr<const comm::datalayer::Variant>[Capacity]);
      m_shared[index] = std::move(copy);
      m_hasShared.store(true, std::memory_order_relaxed);
    }
    m_pushed.store(number, std::memory_order_release);
  }

  // Number of the newest push; 0 before the first.
  uint64_t pushCount() const noexcept { return m_pushed.load(std::memory_order_acquire); }

  Index count() const noexcept { return static_cast<Index>(std::min<uint64_t>(pushCount(), Capacity)); }

  // Number of the oldest push still held (1 before the ring is full).
  static uint64_t oldestOf(uint64_t pushed) noexcept { return pushed > Capacity ? pushed - Capacity + 1 : 1; }

  // The timestamp of push `number`; false when it is not held (not pushed
  // yet, or overwritten before or during the read).
  bool timeAt(uint64_t number, uint64_t& timestamp) const noexcept {
    if (number == 0 || number > pushCount()) return false;
    timestamp = m_slots[number % Capacity].timestamp.load(std::memory_order_acquire);
    return stillHeld(number);
  }

  bool readAt(uint64_t number, T& out) const {
    if (number == 0 || number > pushCount()) return false;
    const Slot& slot = m_slots[number % Capacity];
    const uint64_t timestamp = slot.timestamp.load(std::memory_order_acquire);
    const uint64_t word = slot.word.load(std::memory_order_acquire);
    const auto type = static_cast<comm::datalayer::VariantType>(slot.type.load(std::memory_order_acquire));
    std::shared_ptr<const comm::datalayer::Variant> shared;
    if (comm::datalayer::Variant::isBufferType(type)) {
      std::lock_guard<std::mutex> lock(m_sharedMutex);
      if (m_shared) shared = m_shared[number % Capacity];
    }
    if (!stillHeld(number)) return false;
    out.setTimeRec(timestamp);
    if (comm::datalayer::Variant::isBufferType(type)) {
      if (!shared) return false;
      out.setRecVal(*shared);
    } else {
      comm::datalayer::Variant value;
      setScalar(value, type, word);
      out.setRecVal(value);
    }
    return true;
  }

  // Copy of the value i places after the oldest; at or above the count,
  // the newest.
  T operator[](Index i) const {
    T out;
    const uint64_t pushed = pushCount();
    if (pushed == 0) return out;
    const uint64_t oldest = oldestOf(pushed);
    uint64_t number = oldest + i;
    if (number > pushed) number = pushed;
    readAt(number, out);
    return out;
  }

  // Number of the push being written or last written.
  uint64_t claimedCount() const noexcept { return m_claimed.load(std::memory_order_relaxed); }

  static void setScalar(comm::datalayer::Variant& variant, comm::datalayer::VariantType type, uint64_t word) {
    using comm::datalayer::VariantType;
    switch (type) {
      case VariantType::BOOL8: variant.setValue(word != 0); break;
      case VariantType::INT8: variant.setValue(static_cast<int8_t>(word)); break;
      case VariantType::UINT8: variant.setValue(static_cast<uint8_t>(word)); break;
      case VariantType::INT16: variant.setValue(static_cast<int16_t>(word)); break;
      case VariantType::UINT16: variant.setValue(static_cast<uint16_t>(word)); break;
      case VariantType::INT32: variant.setValue(static_cast<int32_t>(word)); break;
      case VariantType::UINT32: variant.setValue(static_cast<uint32_t>(word)); break;
      case VariantType::INT64: variant.setValue(static_cast<int64_t>(word)); break;
      case VariantType::UINT64: variant.setValue(static_cast<uint64_t>(word)); break;
      case VariantType::FLOAT32: {
        float value;
        const auto bits = static_cast<uint32_t>(word);
        std::memcpy(&value, &bits, sizeof value);
        variant.setValue(value);
        break;
      }
      case VariantType::FLOAT64: {
        double value;
        std::memcpy(&value, &word, sizeof value);
        variant.setValue(value);
        break;
      }
      case VariantType::TIMESTAMP: variant.setTimestamp(word); break;
      default: variant.setType(type); break;
    }
  }

 private:
  struct Slot {
    std::atomic<uint64_t> timestamp{0};
    std::atomic<uint64_t> word{0};
    std::atomic<int32_t> type{0};
  };

  // Push `number` is intact unless the writer has begun push number+Capacity;
  // called after the acquire loads of the slot.
  bool stillHeld(uint64_t number) const noexcept {
    return m_claimed.load(std::memory_order_relaxed) < number + Capacity;
  }

  std::unique_ptr<Slot[]> m_slots;
  std::atomic<uint64_t> m_pushed{0};
  std::atomic<uint64_t> m_claimed{0};
  std::atomic<bool> m_hasShared{false};
  mutable std::mutex m_sharedMutex;
  std::unique_ptr<std::shared_ptr<const comm::datalayer::Variant>[]> m_shared;
};

inline constexpr size_t OSCI_RING_CAPACITY = 20480;
using OsciRingBuffer = CircularBuffer<OsciRecValue, OSCI_RING_CAPACITY, unsigned short>;

}  // namespace comm::osci
