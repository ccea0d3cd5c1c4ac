#pragma once

// Real-time subscriptions of memory variables: the owner's real-time
// thread looks at a variable once per memory update and queues changed
// values in a lock-free ring; the provider's publisher drains the ring.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/notify_item.h"
#include "comm/datalayer/variant.h"
#include "sub_properties_generated.h"

namespace comm::datalayer {

struct MemoryMap;

// One producer, one consumer, one 64-bit state word: W (bits 0-15), R
// (16-31), N (32-47), the full flag (48-55) and a generation (56-63) that
// changes with every state change, so a consumer whose copy raced with the
// producer always fails its compare-and-swap. Entry bytes are copied with
// relaxed atomic byte accesses; the state word orders them.
[[gnu::visibility("hidden")]] inline constexpr uint32_t kRingMaxCapacity = 65535;

class RTRingBuffer {
 public:
  struct BufferData {
    Variant value;
    uint64_t timestamp = 0;
  };

  // capacity entries, each a copy of initial; valueSize bytes are copied
  // per entry.
  RTRingBuffer(uint32_t capacity, const Variant& initial, uint64_t valueSize, QueueBehaviour behaviour);
  virtual ~RTRingBuffer() = default;
  RTRingBuffer(const RTRingBuffer&) = delete;
  RTRingBuffer& operator=(const RTRingBuffer&) = delete;

  // Producer: never blocks, never allocates.
  void write(const uint8_t* bytes, uint64_t timestamp);
  // Consumer: the oldest entry into bytes (valueSize of them); false when empty.
  bool read(uint8_t* bytes, uint64_t& timestamp);

 private:
  // The tests' view of the ring.
  friend struct RTSubscriptionTestAccess;
  friend class RTSubscription;
  uint64_t valueSize() const { return m_valueSize; }
  uint32_t capacity() const { return static_cast<uint32_t>(m_entries.size()); }
  uint64_t state() const { return m_state.load(); }

  uint8_t* entry(uint32_t index) { return static_cast<uint8_t*>(m_entries[index].value.getData()); }

  uint64_t m_valueSize;
  QueueBehaviour m_behaviour;
  std::vector<BufferData> m_entries;
  std::atomic<uint64_t> m_state;
};

class RTSubscription {
 public:
  RTSubscription() = default;
  virtual ~RTSubscription() = default;
  RTSubscription(const RTSubscription&) = delete;
  RTSubscription& operator=(const RTSubscription&) = delete;

  // DL_INVALID_ADDRESS: no such variable; DL_PROVIDER_SUB_HANDLING: the
  // properties do not ask for real-time sampling.
  DlResult init(const std::string& name, const Variant* properties, const MemoryMap* map, const Variant& initial);
  // Real-time thread: no lock, no allocation.
  void update(const uint8_t* data, uint32_t revision, uint64_t timestamp);
  // Publisher: appends every captured value, oldest first.
  DlResult publish(std::string address, std::vector<NotifyItem>& items);

 private:
  friend struct RTSubscriptionTestAccess;
  const RTRingBuffer* ring() const { return m_ring.get(); }

  // One bit of the memory: a single-bit variable, or a bool8 as its node
  // reads it.
  bool isBit() const { return m_bitSize == 1 || m_value.getType() == VariantType::BOOL8; }
  // Whether the variable's bits differ from value (and lie outside the dead
  // band); when they do, value takes them.
  [[gnu::visibility("hidden")]] bool capture(const uint8_t* data);

  uint32_t m_revision = 0;
  uint32_t m_bitOffset = 0;
  uint32_t m_bitSize = 0;
  double m_deadBand = 0;
  uint32_t m_rateLimit = 0;
  uint32_t m_rateCountdown = 0;
  // The last captured value; after init only update writes its bytes, its
  // type never changes.
  Variant m_value;
  std::unique_ptr<RTRingBuffer> m_ring;
  std::atomic<uint32_t> m_status{0};
};

template <typename T>
class ListLockfreeItem {
 public:
  explicit ListLockfreeItem(T* value) : m_value(value) {}
  virtual ~ListLockfreeItem() = default;
  std::atomic<ListLockfreeItem*> m_next{nullptr};
  std::unique_ptr<T> m_value;
  std::atomic<bool> m_removed{false};
};

// The active list and the garbage list, each an atomic head. Items are
// added and marked on the provider thread, walked and unlinked on the
// real-time thread and deleted as garbage on the provider thread; the
// memory variable nodes do these steps on the two heads (below).
template <typename T>
class ListLockfree {
 public:
  using Item = ListLockfreeItem<T>;
  ListLockfree() = default;
  virtual ~ListLockfree() {
    collectGarbage();
    Item* active = m_head.exchange(nullptr);
    if (active != nullptr) {
      Item* last = active;
      while (last->m_next.load() != nullptr) last = last->m_next.load();
      Item* garbage = m_garbage.load();
      do {
        last->m_next.store(garbage);
      } while (!m_garbage.compare_exchange_weak(garbage, active));
    }
    collectGarbage();
  }
  ListLockfree(const ListLockfree&) = delete;
  ListLockfree& operator=(const ListLockfree&) = delete;

  // Provider thread: deletes every item of the garbage list.
  void collectGarbage() {
    Item* garbage = m_garbage.exchange(nullptr);
    while (garbage != nullptr) {
      Item* next = garbage->m_next.load();
      delete garbage;
      garbage = next;
    }
  }

  std::atomic<Item*> m_head{nullptr};
  std::atomic<Item*> m_garbage{nullptr};
};

namespace listlockfree {

template <typename T>
void pushGarbage(ListLockfree<T>& list, ListLockfreeItem<T>* item) {
  ListLockfreeItem<T>* head = list.m_garbage.load();
  do {
    item->m_next.store(head);
  } while (!list.m_garbage.compare_exchange_weak(head, item));
}

// Provider thread: the new item becomes the head, then the garbage goes.
template <typename T>
ListLockfreeItem<T>* add(ListLockfree<T>& list, T* value) {
  auto* item = new ListLockfreeItem<T>(value);
  ListLockfreeItem<T>* head = list.m_head.load();
  do {
    item->m_next.store(head);
  } while (!list.m_head.compare_exchange_weak(head, item));
  list.collectGarbage();
  return item;
}

// Provider thread: the item stays linked until the next walk.
template <typename T>
void markRemoved(ListLockfreeItem<T>* item) {
  item->m_removed.store(true);
}

// Real-time thread: unlinks marked items into the garbage list and visits
// the others.
template <typename T, typename F>
void walk(ListLockfree<T>& list, F&& visit) {
  ListLockfreeItem<T>* head = list.m_head.load(std::memory_order_acquire);
  while (head != nullptr && head->m_removed.load(std::memory_order_acquire)) {
    ListLockfreeItem<T>* next = head->m_next.load(std::memory_order_acquire);
    if (list.m_head.compare_exchange_strong(head, next)) {
      pushGarbage(list, head);
      head = next;
    }
    // On failure head holds the new head (an add): look at it again.
  }
  for (ListLockfreeItem<T>* current = head; current != nullptr;) {
    ListLockfreeItem<T>* next = current->m_next.load(std::memory_order_acquire);
    while (next != nullptr && next->m_removed.load(std::memory_order_acquire)) {
      ListLockfreeItem<T>* after = next->m_next.load(std::memory_order_acquire);
      current->m_next.store(after, std::memory_order_release);
      pushGarbage(list, next);
      next = after;
    }
    visit(*current->m_value);
    current = next;
  }
}

}  // namespace listlockfree

}  // namespace comm::datalayer
