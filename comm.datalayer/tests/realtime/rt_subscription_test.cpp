// Real-time subscriptions: the rules that make one, the ring's discard
// behaviours and state word, change detection on the update path, the
// lock-free list under a real-time thread, and the subscription of a
// memory variable end to end.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "memory_fixture.h"
#include "memory_node_variable.h"
#include "platform/logsvc/log_services.h"
#include "notify_info_generated.h"
#include "rt_subscription.h"
#include "sub_properties_generated.h"

namespace comm::datalayer {
struct RTSubscriptionTestAccess {
  // Dereferences the ring without a check, so it is called only after an init that returned DL_OK.
  static uint32_t capacity(const RTSubscription& subscription) { return subscription.ring()->capacity(); }
  static uint64_t state(const RTRingBuffer& ring) { return ring.state(); }
};
}  // namespace comm::datalayer

namespace comm::datalayer::test {
namespace {

// The defaults describe a real-time subscription: a sampling property that is present with
// interval 0. For deadBand and rateLimit, 0 means that the property is left out altogether.
struct Rules {
  bool sampling = true;
  uint64_t samplingInterval = 0;
  std::vector<std::pair<uint32_t, QueueBehaviour>> queues;
  float deadBand = 0;
  uint32_t rateLimit = 0;
};

Variant properties(const Rules& rules, uint32_t publishInterval = 20) {
  flatbuffers::FlatBufferBuilder builder;
  // Scalars equal to their default are not stored, so a sampling interval of 0 would normally be
  // indistinguishable from one that was not given.
  builder.ForceDefaults(false);
  std::vector<flatbuffers::Offset<Property>> list;
  if (rules.sampling) {
    SamplingBuilder sampling(builder);
    // Stored explicitly, also when 0.
    builder.AddElement<uint64_t>(Sampling::VT_SAMPLINGINTERVAL, rules.samplingInterval, 1);
    list.push_back(CreateProperty(builder, Properties_Sampling, sampling.Finish().Union()));
  }
  // One property for each entry, in the given order, so a test can pass several queue sizes in one
  // subscription.
  for (const auto& [size, behaviour] : rules.queues) {
    list.push_back(CreateProperty(builder, Properties_Queueing, CreateQueueing(builder, size, behaviour).Union()));
  }
  if (rules.deadBand != 0) {
    list.push_back(CreateProperty(builder, Properties_DataChangeFilter,
                                  CreateDataChangeFilter(builder, rules.deadBand).Union()));
  }
  if (rules.rateLimit != 0) {
    list.push_back(CreateProperty(builder, Properties_LosslessRateLimit,
                                  CreateLosslessRateLimit(builder, rules.rateLimit).Union()));
  }
  // "rt" is the identifier under which the client tests subscribe and unsubscribe.
  builder.Finish(CreateSubscriptionPropertiesDirect(builder, "rt", 60000, publishInterval, &list));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// What a subscription delivered: every status, and the values of the
// notifications with DL_OK with their time stamps.
struct Received {
  // Guards both vectors, which the callback fills while the test thread reads them.
  std::mutex lock;
  std::vector<std::pair<uint32_t, uint64_t>> values;
  std::vector<DlResult> statuses;
  std::function<void(DlResult, const std::vector<NotifyItem>&)> callback() {
    // Captures this, so the object must stay in place until the subscription has ended; the tests
    // unsubscribe before it goes out of scope.
    return [this](DlResult result, const std::vector<NotifyItem>& items) {
      std::lock_guard<std::mutex> guard(lock);
      statuses.push_back(result);
      // An error is recorded as a status only; its items are not read, so values holds nothing but
      // delivered data.
      if (result != DL_OK) return;
      for (const NotifyItem& item : items) {
        const auto* i = flatbuffers::GetRoot<NotifyInfo>(item.info.getData());
        values.emplace_back(item.data.getUint32(), i->timestamp());
      }
    };
  }
};

// Points at the argument itself. The tests keep the properties in a named variable for that
// reason, as a temporary would be gone after the statement.
const Variant* props(const Variant& value) { return &value; }

// A map with the single variable "v". The revision matters as much as the layout: an update that
// carries another one ends the subscription.
Variant oneVariable(uint32_t revision, uint32_t bitoffset, uint32_t bitsize, const std::string& type) {
  MemoryMapT map;
  map.revision = revision;
  auto variable = std::make_unique<VariableT>();
  variable->name = "v";
  variable->bitoffset = bitoffset;
  variable->bitsize = bitsize;
  variable->type = type;
  map.variables.push_back(std::move(variable));
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(MemoryMap::Pack(builder, &map));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// Points into the value's own buffer, so the value must outlive the map. Nothing is verified here,
// which is fine for buffers built by oneVariable only.
const MemoryMap* mapOf(const Variant& value) { return flatbuffers::GetRoot<MemoryMap>(value.getData()); }

// The argument's type selects the type of the Variant, which is why the callers write uint32_t{0}
// or uint8_t{0} and not a plain 0.
template <typename T>
Variant valueOf(T v) {
  Variant out;
  out.setValue(v);
  return out;
}

// Publishing takes the captured entries out of the ring. The address "a" only ends up in the
// notification's info, which is not looked at here.
std::vector<uint32_t> drainUint32(RTSubscription& subscription) {
  std::vector<NotifyItem> items;
  EXPECT_EQ(subscription.publish("a", items), DlResult(DL_OK));
  std::vector<uint32_t> out;
  for (const NotifyItem& item : items) out.push_back(item.data.getUint32());
  return out;
}

TEST(RTSubscriptionInit, OnlyAnExplicitSamplingOfZeroIsRealTime) {
  const Variant map = oneVariable(1, 0, 32, "types/datalayer/uint32");
  struct Case {
    Rules rules;
    DLR_RESULT expected;
  };
  Rules none;
  // No sampling property at all, as opposed to one with the interval 0.
  none.sampling = false;
  Rules slow;
  slow.samplingInterval = 1000;
  const Case cases[] = {{Rules{}, DL_OK}, {none, DL_PROVIDER_SUB_HANDLING}, {slow, DL_PROVIDER_SUB_HANDLING}};
  for (const Case& c : cases) {
    RTSubscription subscription;
    const Variant p = properties(c.rules);
    // Both refusals use DL_PROVIDER_SUB_HANDLING, so the caller can tell "not a real-time
    // subscription" from a wrong address.
    EXPECT_EQ(subscription.init("v", props(p), mapOf(map), valueOf(uint32_t{0})), DlResult(c.expected));
  }
  RTSubscription unknown;
  const Variant p = properties(Rules{});
  // The map knows only "v". A missing map is answered in the same way as a missing variable.
  EXPECT_EQ(unknown.init("w", props(p), mapOf(map), valueOf(uint32_t{0})), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(unknown.init("v", props(p), nullptr, valueOf(uint32_t{0})), DlResult(DL_INVALID_ADDRESS));
}

TEST(RTSubscriptionInit, QueueCapacityIsAtLeastTenAndAtMost65535) {
  const Variant map = oneVariable(1, 0, 32, "types/datalayer/uint32");
  struct Case {
    std::vector<std::pair<uint32_t, QueueBehaviour>> queues;
    uint32_t capacity;
  };
  // Without a queue the minimum of 10 applies, and a request for 5 is raised to it. 100000 is cut
  // to 65535, the largest 16-bit number.
  const Case cases[] = {{{}, 10},
                        {{{5, QueueBehaviour_DiscardOldest}}, 10},
                        {{{50, QueueBehaviour_DiscardOldest}}, 50},
                        {{{20, QueueBehaviour_DiscardOldest}, {30, QueueBehaviour_DiscardNewest}}, 30},
                        {{{100000, QueueBehaviour_DiscardOldest}}, 65535}};
  for (const Case& c : cases) {
    Rules rules;
    rules.queues = c.queues;
    const Variant p = properties(rules);
    RTSubscription subscription;
    ASSERT_EQ(subscription.init("v", props(p), mapOf(map), valueOf(uint32_t{0})), DlResult(DL_OK));
    EXPECT_EQ(RTSubscriptionTestAccess::capacity(subscription), c.capacity);
  }
}

// 12 changes into a ring of 10 before one publish.
TEST(RTRingBufferTest, DiscardOldestAndDiscardNewest) {
  const Variant map = oneVariable(1, 0, 32, "types/datalayer/uint32");
  for (QueueBehaviour behaviour : {QueueBehaviour_DiscardOldest, QueueBehaviour_DiscardNewest}) {
    Rules rules;
    rules.queues = {{10, behaviour}};
    const Variant p = properties(rules);
    RTSubscription subscription;
    ASSERT_EQ(subscription.init("v", props(p), mapOf(map), valueOf(uint32_t{0})), DlResult(DL_OK));
    // The counter serves as value and as time stamp, so each update is a change from the one
    // before.
    for (uint32_t change = 1; change <= 12; ++change) subscription.update(reinterpret_cast<uint8_t*>(&change), 1, change);
    std::vector<uint32_t> expected;
    // Both behaviours keep 10 of the 12 changes. Discarding the oldest drops 1 and 2 and leaves 3
    // to 12. Discarding the newest keeps 1 to 9, and the last place is overwritten by 10, 11 and
    // then 12, so the most recent value is delivered in either case.
    if (behaviour == QueueBehaviour_DiscardOldest) {
      for (uint32_t i = 3; i <= 12; ++i) expected.push_back(i);
    } else {
      for (uint32_t i = 1; i <= 9; ++i) expected.push_back(i);
      expected.push_back(12);
    }
    EXPECT_EQ(drainUint32(subscription), expected);
  }
}

// A full ring overwritten N times comes back to the same indices, yet the
// word differs: a consumer that copied meanwhile fails its swap.
TEST(RTRingBufferTest, StateWordChangesWithEveryWriteOfAFullRing) {
  RTRingBuffer ring(4, valueOf(uint32_t{0}), 4, QueueBehaviour_DiscardOldest);
  uint32_t value = 0;
  // Fills the ring to its capacity, so that each of the next four writes has to displace an entry.
  for (int i = 0; i < 4; ++i) ring.write(reinterpret_cast<uint8_t*>(&value), 0);
  const uint64_t before = RTSubscriptionTestAccess::state(ring);
  for (int i = 0; i < 4; ++i) ring.write(reinterpret_cast<uint8_t*>(&value), 0);
  // The mask leaves out the top 8 bits. Four writes into a ring of four bring the lower 56 bits
  // back to where they were, so the difference checked next lies in the top byte alone.
  EXPECT_EQ(RTSubscriptionTestAccess::state(ring) & 0x00FFFFFFFFFFFFFFull, before & 0x00FFFFFFFFFFFFFFull);
  EXPECT_NE(RTSubscriptionTestAccess::state(ring), before);
}

TEST(RTSubscriptionUpdate, CapturesChangesOncePerExaminedUpdate) {
  const Variant map = oneVariable(1, 0, 32, "types/datalayer/uint32");
  const Variant p = properties(Rules{});
  RTSubscription subscription;
  // The initial value 5 is what the first update is compared with, so an update that also carries
  // 5 captures nothing.
  ASSERT_EQ(subscription.init("v", props(p), mapOf(map), valueOf(uint32_t{5})), DlResult(DL_OK));
  uint32_t data = 5;
  subscription.update(reinterpret_cast<uint8_t*>(&data), 1, 1);
  EXPECT_TRUE(drainUint32(subscription).empty());
  data = 6;
  // Three updates with the same 6 give one entry, since each is compared with the value captured
  // last.
  for (int i = 0; i < 3; ++i) subscription.update(reinterpret_cast<uint8_t*>(&data), 1, 2);
  std::vector<NotifyItem> items;
  ASSERT_EQ(subscription.publish("rt/m/data/v", items), DlResult(DL_OK));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].data.getUint32(), 6u);
  const NotifyInfo* info = flatbuffers::GetRoot<NotifyInfo>(items[0].info.getData());
  EXPECT_EQ(info->node()->str(), "rt/m/data/v");
  // The time stamp is the one passed to update, not the time of the publish.
  EXPECT_EQ(info->timestamp(), 2u);
  // Another revision ends the subscription for good.
  subscription.update(reinterpret_cast<uint8_t*>(&data), 2, 3);
  // Going back to revision 1 does not revive the subscription: publish still answers with the
  // error.
  subscription.update(reinterpret_cast<uint8_t*>(&data), 1, 4);
  items.clear();
  EXPECT_EQ(subscription.publish("a", items), DlResult(DL_RT_WRONGREVISON));
}

TEST(RTSubscriptionUpdate, BitsRateLimitAndDeadBand) {
  {
    // A bit at bit 3 that goes to 1 and stays there: one entry.
    const Variant map = oneVariable(1, 3, 1, "types/datalayer/bool8");
    const Variant p = properties(Rules{});
    RTSubscription bit;
    ASSERT_EQ(bit.init("v", props(p), mapOf(map), valueOf(false)), DlResult(DL_OK));
    // 0x08 has only bit 3 set.
    uint8_t byte = 0x08;
    for (int i = 0; i < 3; ++i) bit.update(&byte, 1, 1);
    std::vector<NotifyItem> items;
    bit.publish("a", items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].data.getBool8());
  }
  {
    // A bool8 variable mapped with 8 bits is, as its node reads it, the one
    // bit at its offset: the other bits of its byte change nothing.
    const Variant map = oneVariable(1, 8, 8, "types/datalayer/bool8");
    const Variant p = properties(Rules{});
    RTSubscription bit;
    ASSERT_EQ(bit.init("v", props(p), mapOf(map), valueOf(false)), DlResult(DL_OK));
    // Offset 8 is bit 0 of the second byte. 0x02 leaves that bit at 0, so the first update
    // captures nothing although bit 1 is set and the first byte is 0xFF. With 0x03 the bit becomes
    // 1.
    uint8_t bytes[2] = {0xFF, 0x02};
    bit.update(bytes, 1, 1);
    bytes[1] = 0x03;
    bit.update(bytes, 1, 2);
    std::vector<NotifyItem> items;
    bit.publish("a", items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].data.getBool8());
    uint8_t raw = 0;
    // Looks at the stored byte itself, because getBool8 could not tell 1 from 3: the value must be
    // the extracted bit, not a copy of the byte 0x03.
    std::memcpy(&raw, items[0].data.getData(), 1);
    EXPECT_EQ(raw, 1u);
  }
  {
    // Every third update is examined: a change undone in between is not seen.
    const Variant map = oneVariable(1, 0, 32, "types/datalayer/uint32");
    Rules rules;
    rules.rateLimit = 3;
    const Variant p = properties(rules);
    RTSubscription limited;
    ASSERT_EQ(limited.init("v", props(p), mapOf(map), valueOf(uint32_t{0})), DlResult(DL_OK));
    // Examined are the third value, 1, which differs from the initial 0, and the sixth, again 1,
    // which differs from nothing. The 2 in fourth place falls between them.
    const uint32_t sequence[] = {0, 0, 1, 2, 1, 1};
    for (uint32_t value : sequence) limited.update(reinterpret_cast<const uint8_t*>(&value), 1, 1);
    EXPECT_EQ(drainUint32(limited), (std::vector<uint32_t>{1}));
  }
  {
    const Variant map = oneVariable(1, 0, 64, "types/datalayer/float64");
    Rules rules;
    rules.deadBand = 0.5F;
    const Variant p = properties(rules);
    RTSubscription band;
    ASSERT_EQ(band.init("v", props(p), mapOf(map), valueOf(1.0)), DlResult(DL_OK));
    // From 1.0, the step to 1.4 is 0.4 and stays inside the band. 1.5 is compared with 1.0, not
    // with the unreported 1.4, and a difference of exactly 0.5 counts. 0.5 is then 1.0 away from
    // 1.5. NaN has no usable distance and must still be reported.
    const double sequence[] = {1.4, 1.5, 0.5, std::nan("")};
    for (double value : sequence) band.update(reinterpret_cast<const uint8_t*>(&value), 1, 1);
    std::vector<NotifyItem> items;
    band.publish("a", items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].data.getFloat64(), 1.5);
    EXPECT_EQ(items[1].data.getFloat64(), 0.5);
    // NaN is not equal to itself, so it needs isnan rather than a comparison.
    EXPECT_TRUE(std::isnan(items[2].data.getFloat64()));
  }
}

// Variables of a few bits, or off the byte grid, report their changes.
TEST(RTSubscriptionUpdate, UnalignedVariablesReportChanges) {
  // Bits 2 to 4 of one byte: neither the start nor the size falls on a byte boundary.
  const Variant map = oneVariable(1, 2, 3, "types/datalayer/uint8");
  const Variant p = properties(Rules{});
  RTSubscription bits;
  ASSERT_EQ(bits.init("v", props(p), mapOf(map), valueOf(uint8_t{0})), DlResult(DL_OK));
  // 0x03 sets bits 0 and 1, just below the variable.
  uint8_t byte = 0x03;  // bits outside the variable change: nothing
  bits.update(&byte, 1, 1);
  byte = 0x14;  // bits 2 to 4 = 0b101
  bits.update(&byte, 1, 2);
  std::vector<NotifyItem> items;
  bits.publish("a", items);
  ASSERT_EQ(items.size(), 1u);
  // 0x14 is binary 00010100; shifted right by 2 and cut to three bits it gives 101, which is 5.
  EXPECT_EQ(items[0].data.getUint8(), 5u);
}

// The real-time thread walks while the provider thread adds, marks and
// collects.
TEST(ListLockfreeTest, WalkWhileSubscribingAndUnsubscribing) {
  const Variant map = oneVariable(1, 0, 32, "types/datalayer/uint32");
  const Variant p = properties(Rules{});
  ListLockfree<RTSubscription> list;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> visits{0};
  std::atomic<uint64_t> walks{0};
  std::thread realtime([&] {
    uint32_t data = 0;
    while (!stop.load()) {
      // A new value for each walk, so the subscriptions see changes and write into their rings
      // while the other thread publishes.
      ++data;
      listlockfree::walk(list, [&](RTSubscription& s) {
        s.update(reinterpret_cast<uint8_t*>(&data), 1, data);
        // Relaxed is enough, since the counter orders nothing; it only shows that subscriptions
        // were reached.
        visits.fetch_add(1, std::memory_order_relaxed);
      });
      walks.fetch_add(1);
    }
  });
  // The walks run from the first change of the list on.
  ASSERT_TRUE(eventually([&] { return walks.load() > 0; }));
  std::vector<ListLockfreeItem<RTSubscription>*> live;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Runs at least 2000 rounds, then goes on until 1000 visits have happened or the two seconds are
  // over, so a slow machine still gets overlap but cannot hang the test.
  for (int round = 0; round < 2000 || (visits.load() < 1000 && std::chrono::steady_clock::now() < deadline);
       ++round) {
    // Fully initialised before it is added, because the walking thread may reach it as soon as it
    // is in the list. The test does not delete it; from add on it is handled through its list
    // item.
    auto* subscription = new RTSubscription();
    ASSERT_EQ(subscription->init("v", props(p), mapOf(map), valueOf(uint32_t{0})), DlResult(DL_OK));
    live.push_back(listlockfree::add(list, subscription));
    if (live.size() > 5) {
      // Only marks the item, as the walking thread may be on it at this moment; collectGarbage
      // deals with marked items later.
      listlockfree::markRemoved(live.front());
      // Dropped from live at once, so this thread does not touch an item again after marking it.
      live.erase(live.begin());
    }
    if (round % 10 == 0) {
      std::vector<NotifyItem> items;
      // Publishes the newest subscription while the other thread may be writing into its ring.
      live.back()->m_value->publish("a", items);
      list.collectGarbage();
    }
  }
  // The thread uses the list and the counters by reference, so it has to end before they go out of
  // scope.
  stop.store(true);
  realtime.join();
  EXPECT_GT(visits.load(), 0u);
}

TEST_F(MemoryExchangeTest, VariableSubscriptionDeliversCurrentValueThenChangesInOrder) {
  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  ASSERT_EQ(owner->setMemoryMap(oneVariable(1, 0, 32, "types/datalayer/uint32")), DlResult(DL_OK));
  // The revision given to the write is that of the map set before; the value must be there before
  // anyone subscribes.
  ASSERT_EQ(ownerWrite(*owner, 1, 100), DlResult(DL_OK));
  Variant info;
  // Waits until the memory's nodes answer, so the subscription below does not run into an address
  // that is not registered yet.
  ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));

  Received received;
  auto& lock = received.lock;
  auto& values = received.values;
  auto& statuses = received.statuses;
  ASSERT_EQ(m_client->createSubscriptionSync(properties(Rules{}), received.callback(), ""), DlResult(DL_OK));
  ASSERT_EQ(m_client->subscribeSync("rt", name + "/data/v"), DlResult(DL_OK));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    return !values.empty();
  }));
  {
    std::lock_guard<std::mutex> guard(lock);
    // Nothing was written after subscribing, so this is the value the memory already held.
    EXPECT_EQ(values.front().first, 100u);
  }
  // Together with the current value this makes 1 + 5 = 6 notifications, the number waited for
  // next.
  for (uint32_t value = 101; value <= 105; ++value) ASSERT_EQ(ownerWrite(*owner, 1, value), DlResult(DL_OK));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    return values.size() >= 6;
  }));
  {
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 1; i < values.size(); ++i) {
      // No change may be lost, repeated or out of order: values[3] has to be 103. The time stamps
      // may be equal but must not go back.
      EXPECT_EQ(values[i].first, 100u + i);
      EXPECT_GE(values[i].second, values[i - 1].second);
    }
  }
  // A new revision: the address answers DL_RT_WRONGREVISON once.
  ASSERT_EQ(owner->setMemoryMap(oneVariable(2, 0, 32, "types/datalayer/uint32")), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*owner, 2, 200), DlResult(DL_OK));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    return std::find(statuses.begin(), statuses.end(), DlResult(DL_RT_WRONGREVISON)) != statuses.end();
  }));
  // Ends the deliveries before received, which the callback writes into, is destroyed.
  m_client->unsubscribeSync("rt");
  m_factory->deleteMemorySync(owner);
}

// Subscribed before the owner's first write: the variable reads the zeros
// of the new memory, the first notification carries them, and the first
// written value follows.
TEST_F(MemoryExchangeTest, VariableSubscribedBeforeTheFirstWriteGetsTheWrittenValue) {
  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  ASSERT_EQ(owner->setMemoryMap(oneVariable(1, 0, 32, "types/datalayer/uint32")), DlResult(DL_OK));
  Variant info;
  ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));
  Variant unread;
  // The read succeeds although the owner has not written yet.
  ASSERT_EQ(m_client->readSync(name + "/data/v", &unread, ""), DlResult(DL_OK));
  EXPECT_EQ(unread.getUint32(), 0u);

  Received received;
  ASSERT_EQ(m_client->createSubscriptionSync(properties(Rules{}), received.callback(), ""), DlResult(DL_OK));
  ASSERT_EQ(m_client->subscribeSync("rt", name + "/data/v"), DlResult(DL_OK));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(received.lock);
    return !received.statuses.empty();
  }));
  {
    std::lock_guard<std::mutex> guard(received.lock);
    // The very first status must be a success; an error for a memory not yet written would show up
    // here.
    EXPECT_EQ(received.statuses.front(), DlResult(DL_OK));
    ASSERT_FALSE(received.values.empty());
    EXPECT_EQ(received.values.front().first, 0u);
  }
  ASSERT_EQ(ownerWrite(*owner, 1, 100), DlResult(DL_OK));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(received.lock);
    // Searched for rather than expected at a fixed position, since the initial zero comes first.
    for (const auto& value : received.values) {
      if (value.first == 100u) return true;
    }
    return false;
  }));
  m_client->unsubscribeSync("rt");
  m_factory->deleteMemorySync(owner);
}

// One subscriber's addresses share one publish timer: it is made with the
// first address and goes with the last; until then the other addresses
// are still published.
TEST_F(MemoryExchangeTest, AddressesOfOneSubscriberShareOnePublishTimer) {
  platform::logsvc::Record record;
  // Keeps using the record, which is declared before it and so outlives it.
  platform::logsvc::TraceService service(record);  // warnings and errors
  ASSERT_EQ(m_system->enableTrace(true, &service), DlResult(DL_OK));
  const std::string name = address("rt");
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(m_factory->createMemorySync(owner, name, m_provider, 8, MemoryType::Input), DlResult(DL_OK));
  MemoryMapT map;
  map.revision = 1;
  // Neither variable gets an offset of its own, so both cover the same 32 bits and a single write
  // by the owner changes "v" and "w" alike.
  for (const char* variableName : {"v", "w"}) {
    auto variable = std::make_unique<VariableT>();
    variable->name = variableName;
    variable->bitsize = 32;
    variable->type = "types/datalayer/uint32";
    map.variables.push_back(std::move(variable));
  }
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(MemoryMap::Pack(builder, &map));
  Variant mapValue;
  mapValue.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  ASSERT_EQ(owner->setMemoryMap(mapValue), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*owner, 1, 100), DlResult(DL_OK));
  Variant info;
  ASSERT_EQ(readWhenRegistered(m_client, name + "/info", &info), DlResult(DL_OK));

  std::mutex lock;
  std::vector<std::pair<std::string, uint32_t>> values;
  ASSERT_EQ(m_client->createSubscriptionSync(properties(Rules{}),
                                             [&](DlResult result, const std::vector<NotifyItem>& items) {
                                               if (result != DL_OK) return;
                                               std::lock_guard<std::mutex> guard(lock);
                                               for (const NotifyItem& item : items) {
                                                 const auto* i = flatbuffers::GetRoot<NotifyInfo>(item.info.getData());
                                                 // Keeps the address with the value, as both
                                                 // variables deliver equal numbers and could not be
                                                 // told apart otherwise.
                                                 values.emplace_back(i->node()->str(), item.data.getUint32());
                                               }
                                             }, ""),
            DlResult(DL_OK));
  const std::string v = name + "/data/v";
  const std::string w = name + "/data/w";
  // Takes the lock itself, so it must not be called with the lock held: std::mutex is not
  // recursive.
  const auto seen = [&](const std::string& node, uint32_t value) {
    std::lock_guard<std::mutex> guard(lock);
    return std::find(values.begin(), values.end(), std::make_pair(node, value)) != values.end();
  };
  ASSERT_EQ(m_client->subscribeSync("rt", v), DlResult(DL_OK));
  ASSERT_EQ(m_client->subscribeSync("rt", w), DlResult(DL_OK));
  ASSERT_TRUE(eventually([&] { return seen(v, 100) && seen(w, 100); }));

  // Removes the address that was added first, the one the timer was made with. The 101 arriving
  // for "w" proves that the timer runs on.
  ASSERT_EQ(m_client->unsubscribeSync("rt", v), DlResult(DL_OK));
  ASSERT_EQ(ownerWrite(*owner, 1, 101), DlResult(DL_OK));
  EXPECT_TRUE(eventually([&] { return seen(w, 101); }));
  ASSERT_EQ(m_client->unsubscribeSync("rt", w), DlResult(DL_OK));

  // Returns what follows the given prefix in each matching entry of the owner's trace. rfind with
  // position 0 finds the text only at the very start, so it works as a prefix test.
  const auto timerLines = [&](const char* text) {
    std::vector<std::string> out;
    for (const platform::logsvc::Entry& entry : record.entries()) {
      if (entry.unit == "comm.datalayer.owner" && entry.text.rfind(text, 0) == 0 &&
          platform::logsvc::levelOf(entry.mainCode) == 1) {
        out.push_back(entry.text.substr(std::strlen(text)));
      }
    }
    return out;
  };
  // The entry about the removal may appear only after unsubscribeSync has returned, so it is
  // waited for before the entries are counted.
  EXPECT_TRUE(eventually([&] { return !timerLines("RT sub: rem th ").empty(); }));
  const std::vector<std::string> added = timerLines("RT sub: add th ");
  const std::vector<std::string> removed = timerLines("RT sub: rem th ");
  ASSERT_EQ(added.size(), 1u);
  ASSERT_EQ(removed.size(), 1u);
  // The rest of both lines is equal, so the timer that was removed is the one that was added.
  EXPECT_EQ(removed[0], added[0]);
  {
    std::lock_guard<std::mutex> guard(lock);
    // 101 was written after "v" had been unsubscribed, so it must not have been delivered for that
    // address even though "w" covers the same bits.
    EXPECT_EQ(std::count_if(values.begin(), values.end(), [&](const auto& e) { return e.first == v && e.second == 101; }),
              0);
  }
  m_client->unsubscribeSync("rt");
  m_factory->deleteMemorySync(owner);
  // Detaches the trace service before it and its record go out of scope at the end of the test.
  m_system->enableTrace(false, &service);
}

}  // namespace
}  // namespace comm::datalayer::test
