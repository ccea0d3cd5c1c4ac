/*
 * Turns changes of one memory variable into notifications handed from a real-time thread to a
 * publisher. init finds the variable in the map, checks the subscription rules and creates the
 * ring last, so after a failed init on a new object update and publish have nothing to do. update
 * compares the memory with the last captured bytes and writes a changed value into the ring;
 * publish drains the ring and builds one NotifyItem per entry. The two threads synchronise through
 * the ring's state word and through m_status, which stops both once it is negative.
 */
#include "rt_subscription.h"

#include <cmath>
#include <cstring>

#include "memory_map_generated.h"
#include "memory_node_access.h"
#include "notify_info_generated.h"
#include "shared_records.h"
#include "sub_properties_generated.h"

namespace comm::datalayer {

namespace {

constexpr uint64_t kIndexMask = 0xFFFFu;

// w is the entry written next, r the entry read next. When they are equal the ring is either empty
// or full, and only the full flag tells which.
struct State {
  uint32_t w, r, n, full, generation;
};

State unpack(uint64_t word) {
  return State{static_cast<uint32_t>(word & kIndexMask), static_cast<uint32_t>((word >> 16) & kIndexMask),
               static_cast<uint32_t>((word >> 32) & kIndexMask), static_cast<uint32_t>((word >> 48) & 0xFFu),
               static_cast<uint32_t>((word >> 56) & 0xFFu)};
}

// Every change of the word carries the next generation.
uint64_t pack(const State& s) {
  // The indices have 16 bits each, hence the capacity limit of 65535. s must come from the word
  // being replaced: the generation then differs by one (255 wraps to 0), even where the indices
  // end up the same.
  return uint64_t{s.w} | (uint64_t{s.r} << 16) | (uint64_t{s.n} << 32) | (uint64_t{s.full & 0xFFu} << 48) |
         (uint64_t{(s.generation + 1) & 0xFFu} << 56);
}

// The consumer may be copying the same entry at this moment. Atomic bytes keep that overlap from
// being a data race; the copy can still be torn, which read notices by its failed
// compare-and-swap.
void storeBytes(uint8_t* destination, const uint8_t* source, uint64_t length) {
  for (uint64_t i = 0; i < length; ++i) __atomic_store_n(destination + i, source[i], __ATOMIC_RELAXED);
}

void loadBytes(uint8_t* destination, const uint8_t* source, uint64_t length) {
  for (uint64_t i = 0; i < length; ++i) destination[i] = __atomic_load_n(source + i, __ATOMIC_RELAXED);
}

// Bytes a value holds: the type's width for scalars, the buffer otherwise.
uint64_t byteSizeOf(const Variant& value) {
  if (Variant::isBufferType(value.getType())) return value.getSize();
  const size_t width = Variant::getElementSize(value.getType());
  return width == 0 ? 1 : width;
}

bool numericType(VariantType type) {
  const auto code = static_cast<int32_t>(type);
  return (code >= 1 && code <= 11) || type == VariantType::TIMESTAMP;
}

// The bytes read as the type, as a double; tiny magnitudes count as 0.
double asDouble(VariantType type, const uint8_t* bytes) {
  double out = 0;
  switch (type) {
#define RT_CASE(code, T)            \
  case VariantType::code: {         \
    T v;                            \
    std::memcpy(&v, bytes, sizeof v); \
    out = static_cast<double>(v);   \
    break;                          \
  }
    RT_CASE(BOOL8, uint8_t)
    RT_CASE(INT8, int8_t)
    RT_CASE(UINT8, uint8_t)
    RT_CASE(INT16, int16_t)
    RT_CASE(UINT16, uint16_t)
    RT_CASE(INT32, int32_t)
    RT_CASE(UINT32, uint32_t)
    RT_CASE(INT64, int64_t)
    RT_CASE(UINT64, uint64_t)
    RT_CASE(FLOAT32, float)
    RT_CASE(FLOAT64, double)
    RT_CASE(TIMESTAMP, uint64_t)
#undef RT_CASE
    default:
      break;
  }
  if (std::isfinite(out) && std::fabs(out) < 2.2250738585072014e-308) out = 0;
  return out;
}

bool hasField(const void* table, flatbuffers::voffset_t field) {
  // CheckField tells whether the field is stored in the buffer, which the accessor cannot: it
  // returns the default for an absent field.
  return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

}  // namespace

// ------------------------------------------------------------------ ring

RTRingBuffer::RTRingBuffer(uint32_t capacity, const Variant& initial, uint64_t valueSize, QueueBehaviour behaviour)
    : m_valueSize(valueSize),
      m_behaviour(behaviour),
      m_entries(capacity == 0 ? 1 : std::min(capacity, kRingMaxCapacity)),
      m_state(uint64_t{static_cast<uint32_t>(m_entries.size())} << 32) {
  for (BufferData& entry : m_entries) entry.value = initial;
  // An entry whose copy holds fewer bytes than are copied into it takes none.
  for (BufferData& entry : m_entries) {
    if (entry.value.getData() == nullptr || byteSizeOf(entry.value) < m_valueSize) m_valueSize = 0;
  }
}

// A full ring first gives up one entry with a compare-and-swap of its own, and the loop starts
// over. Then the bytes are stored at W, and a second compare-and-swap makes them visible by moving
// W past them.
void RTRingBuffer::write(const uint8_t* bytes, uint64_t timestamp) {
  uint64_t word = m_state.load();
  for (;;) {
    State s = unpack(word);
    if (s.full != 0) {
      // With n = 10, r = w = 3 and full set, r becomes 4 and slot 3 takes the new value. A
      // consumer still copying slot 3 fails its compare-and-swap and starts again at 4.
      if (m_behaviour == QueueBehaviour_DiscardOldest) {
        s.r = (s.r + 1) % s.n;
        s.full = 0;
      } else {
        // From the same state w steps back to 2, the entry written last, which the new value
        // replaces. Adding n first keeps the unsigned subtraction from wrapping at w = 0.
        s.w = (s.w + s.n - 1) % s.n;
        s.full = s.r == s.w ? 1 : 0;
      }
      const uint64_t next = pack(s);
      if (!m_state.compare_exchange_strong(word, next)) continue;
      // A failed exchange reloads word by itself, a successful one does not; the next pass would
      // start from the old state.
      word = next;
      continue;
    }
    storeBytes(entry(s.w), bytes, m_valueSize);
    __atomic_store_n(&m_entries[s.w].timestamp, timestamp, __ATOMIC_RELAXED);
    State after = s;
    after.w = (s.w + 1) % s.n;
    after.full = after.w == s.r ? 1 : 0;
    if (m_state.compare_exchange_strong(word, pack(after))) return;
    // The consumer moved R: write the entry again on the fresh state.
  }
}

bool RTRingBuffer::read(uint8_t* bytes, uint64_t& timestamp) {
  for (;;) {
    uint64_t word = m_state.load();
    State s = unpack(word);
    if (s.r == s.w && s.full == 0) return false;
    // The copy comes before R moves, because afterwards the producer may reuse the slot. bytes and
    // timestamp are therefore valid only when true is returned.
    loadBytes(bytes, entry(s.r), m_valueSize);
    timestamp = __atomic_load_n(&m_entries[s.r].timestamp, __ATOMIC_RELAXED);
    State after = s;
    after.r = (s.r + 1) % s.n;
    after.full = 0;
    if (m_state.compare_exchange_strong(word, pack(after))) return true;
    // The producer changed the ring meanwhile: the copy may be torn.
  }
}

// ---------------------------------------------------------- subscription

DlResult RTSubscription::init(const std::string& name, const Variant* propertiesValue, const MemoryMap* map,
                              const Variant& initial) {
  if (map == nullptr || map->variables() == nullptr) return DL_INVALID_ADDRESS;
  // LookupByKey is a binary search and relies on the variables being sorted by key.
  const Variable* variable = map->variables()->LookupByKey(name.c_str());
  if (variable == nullptr) return DL_INVALID_ADDRESS;
  m_revision = map->revision();
  m_bitOffset = variable->bitoffset();
  m_bitSize = variable->bitsize();
  // A value that is no SubscriptionProperties table has no rules.
  const SubscriptionProperties* properties =
      propertiesValue != nullptr ? readSubscriptionProperties(*propertiesValue) : nullptr;
  if (properties == nullptr || properties->rules() == nullptr) return DL_PROVIDER_SUB_HANDLING;

  const Sampling* sampling = nullptr;
  const ChangeEvents* events = nullptr;
  // Also the lower bound: a queueSize of 4 gives 10 entries, 50 gives 50, and 100000 is cut to
  // 65535 when the ring is made.
  uint32_t capacity = 10;
  QueueBehaviour behaviour = QueueBehaviour_DiscardOldest;
  for (const Property* rule : *properties->rules()) {
    if (rule == nullptr) continue;
    switch (rule->rule_type()) {
      case Properties_Sampling:
        sampling = rule->rule_as_Sampling();
        break;
      case Properties_Queueing:
        if (const Queueing* queueing = rule->rule_as_Queueing()) {
          capacity = std::max(capacity, queueing->queueSize());
          behaviour = queueing->behaviour() == QueueBehaviour_DiscardNewest ? QueueBehaviour_DiscardNewest
                                                                            : QueueBehaviour_DiscardOldest;
        }
        break;
      case Properties_DataChangeFilter:
        if (const DataChangeFilter* filter = rule->rule_as_DataChangeFilter()) m_deadBand = filter->deadBandValue();
        break;
      case Properties_ChangeEvents:
        events = rule->rule_as_ChangeEvents();
        break;
      case Properties_LosslessRateLimit:
        if (const LosslessRateLimit* limit = rule->rule_as_LosslessRateLimit()) {
          m_rateLimit = m_rateCountdown = limit->rateLimit();
        }
        break;
      default:
        break;
    }
  }
  if (events != nullptr) {
    // Only the variable's bytes are watched, so requests for other events are refused. An absent
    // field is no request, whatever its default.
    if ((hasField(events, ChangeEvents::VT_VALUECHANGE) && events->valueChange() != DataChangeTrigger_StatusValue) ||
        (hasField(events, ChangeEvents::VT_BROWSELISTCHANGE) && events->browselistChange()) ||
        (hasField(events, ChangeEvents::VT_METADATACHANGE) && events->metadataChange())) {
      return DL_PROVIDER_SUB_HANDLING;
    }
  }
  // The interval must be stored explicitly as 0; leaving it out is refused like a nonzero one.
  if (sampling == nullptr || !hasField(sampling, Sampling::VT_SAMPLINGINTERVAL) || sampling->samplingInterval() != 0) {
    return DL_PROVIDER_SUB_HANDLING;
  }
  // The initial value is the baseline of the first comparison: an update that finds the same bytes
  // queues nothing.
  m_value = initial;
  // For a type without a case in asDouble both values would read as 0, and a positive dead band
  // would swallow each change.
  if (!numericType(m_value.getType())) m_deadBand = 0;
  m_ring = std::make_unique<RTRingBuffer>(std::min(capacity, kRingMaxCapacity), m_value, byteSizeOf(m_value), behaviour);
  return DL_OK;
}

bool RTSubscription::capture(const uint8_t* data) {
  const uint64_t size = m_ring->valueSize();
  auto* last = static_cast<uint8_t*>(m_value.getData());
  // At most the value's width of the variable's bits, from its first bit.
  const uint64_t bits = std::min<uint64_t>(m_bitSize, size * 8);
  if (bits == 0 || last == nullptr) return false;
  if (m_bitOffset % 8 == 0 && bits == size * 8) {
    // The common case: whole bytes, compared in place.
    const uint8_t* source = data + m_bitOffset / 8;
    if (std::memcmp(source, last, static_cast<size_t>(size)) == 0) return false;
    if (m_deadBand != 0) {
      const double difference =
          std::fabs(asDouble(m_value.getType(), source) - asDouble(m_value.getType(), last));
      // With a dead band of 5 and a last value of 100, 104 is dropped and 105 passes. A dropped
      // value leaves last at 100, so a slow drift is still reported once it adds up to 5. A NaN
      // difference bypasses the dead band.
      if (!std::isnan(difference) && m_deadBand > difference) return false;
    }
    std::memcpy(last, source, static_cast<size_t>(size));
    return true;
  }
  // Bits off whole bytes: taken a chunk at a time on the stack, the rest of
  // the value zero.
  constexpr uint64_t kChunk = 64;
  bool changed = false;
  uint8_t chunk[kChunk];
  // For 600 bits in a 100-byte value the first chunk takes 512 bits; the second compares 36 bytes,
  // of which only the first 88 bits come from the memory.
  for (uint64_t at = 0; at < size && !changed; at += kChunk) {
    const uint64_t length = std::min(kChunk, size - at);
    std::memset(chunk, 0, sizeof chunk);
    if (bits > at * 8) {
      MemoryNodeAccess::copyBits(chunk, 0, data, static_cast<uint32_t>(m_bitOffset + at * 8),
                                 static_cast<uint32_t>(std::min(bits - at * 8, length * 8)));
    }
    changed = std::memcmp(chunk, last + at, static_cast<size_t>(length)) != 0;
    // asDouble needs the whole value at once, which holds only when it fits into the first chunk.
    if (changed && m_deadBand != 0 && size <= kChunk) {
      const double difference = std::fabs(asDouble(m_value.getType(), chunk) - asDouble(m_value.getType(), last));
      if (!std::isnan(difference) && m_deadBand > difference) return false;
    }
  }
  if (!changed) return false;
  // Clearing first keeps the bits past the variable zero, as in the chunks; leftovers there would
  // count as a change at the next update.
  std::memset(last, 0, static_cast<size_t>(size));
  MemoryNodeAccess::copyBits(last, 0, data, m_bitOffset, static_cast<uint32_t>(bits));
  return true;
}

void RTSubscription::update(const uint8_t* data, uint32_t revision, uint64_t timestamp) {
  if (!m_ring || data == nullptr) return;
  // The bit offset belongs to the map seen by init and may be wrong for another revision. The
  // error is final: nothing here resets m_status, so later updates do nothing even if the revision
  // matches again.
  if (revision != m_revision) {
    m_status.store(static_cast<uint32_t>(DlResult(DL_RT_WRONGREVISON)), std::memory_order_release);
    return;
  }
  // Only this thread writes the status.
  if (static_cast<int32_t>(DlResult(m_status.load(std::memory_order_relaxed))) < 0) return;
  auto* last = static_cast<uint8_t*>(m_value.getData());
  const uint64_t size = m_ring->valueSize();
  if (isBit()) {
    // Bits count from the lowest of each byte: offset 13 is bit 5 of byte 1. This path returns
    // before the rate limit and the dead band.
    const uint8_t bit = (data[m_bitOffset / 8] >> (m_bitOffset % 8)) & 1u;
    const uint8_t before = size == 0 || last == nullptr ? 0 : static_cast<uint8_t>(last[0] != 0);
    if (bit == before) return;
    if (size != 0 && last != nullptr) {
      std::memset(last, 0, static_cast<size_t>(size));
      last[0] = bit;
    }
    m_ring->write(last, timestamp);
    return;
  }
  // With a limit of 3 the countdown goes 3, 2, 1, 0: two updates are skipped and the third looks
  // at the memory, whether or not it finds a change. Changes that come and go in between are not
  // seen.
  if (m_rateLimit != 0) {
    if (m_rateCountdown != 0) --m_rateCountdown;
    if (m_rateCountdown != 0) return;
    m_rateCountdown = m_rateLimit;
  }
  if (capture(data)) m_ring->write(last, timestamp);
}

DlResult RTSubscription::publish(std::string address, std::vector<NotifyItem>& items) {
  // Checked before draining, so entries still queued when the revision went wrong are not
  // delivered.
  const DlResult status(m_status.load(std::memory_order_acquire));
  if (static_cast<int32_t>(status) < 0) return status;
  if (!m_ring) return DL_OK;
  const auto size = static_cast<size_t>(m_ring->valueSize());
  std::vector<uint8_t> bytes(size);
  uint64_t timestamp = 0;
  while (m_ring->read(bytes.data(), timestamp)) {
    NotifyItem item;
    // The type only: update writes value's bytes meanwhile.
    if (const DlResult made = item.data.setType(m_value.getType(), size); made != DL_OK) return made;
    if (size > 0) std::memcpy(item.data.getData(), bytes.data(), size);
    // The timestamp is the one given to update with the captured value, not the time of
    // publishing.
    flatbuffers::FlatBufferBuilder builder(1024);
    builder.Finish(CreateNotifyInfoDirect(builder, address.c_str(), timestamp));
    item.info.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    items.push_back(std::move(item));
  }
  return DL_OK;
}

}  // namespace comm::datalayer
