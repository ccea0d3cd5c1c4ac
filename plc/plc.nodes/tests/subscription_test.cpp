// Subscriptions of PLC programs: notifications stored by the client thread,
// handed to each user at its task's update, and the dl_clientsub entries.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/iprovider_node.h"
#include "metadata_generated.h"
#include "notify_info_generated.h"
#include "sub_properties_generated.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "tarn_subscription.h"
#include "test_support.h"

extern "C" {
// Each entry takes one untyped pointer to its parameter record. The compiler therefore cannot
// check the records the tests declare further down: the order and width of their fields are the
// contract with the entry, and a field moved or resized there compiles but makes the entry read
// the wrong bytes.
void dl_clientsub__subscribe_node(void*);
void dl_clientsub__unsubscribe_node(void*);
void dl_clientsub__create_subscription(void*);
void dl_clientsub__fb_exit(void*);
void dl_clientsub__publish_event(void*);
void dl_clientsub__subscription_update(void*);
void dl_clientsub__subscription_getvaluestate(void*);
}

namespace plc::cmp::datalayer {
// The table's ids and its clearing, as the block's exit entry reaches them.
struct SubscriptionManagerTestAccess {
  static std::vector<std::string> ids(SubscriptionManager& m) { return m.ids(); }
  static void clear(SubscriptionManager& m) { m.clear(); }
};
}  // namespace plc::cmp::datalayer

namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::NotifyItem;
using comm::datalayer::Variant;

// Builds one notification as the client would deliver it: the value in `data`, and a serialized
// NotifyInfo with node, timestamp and type in `info`. The table code picks the user by the node
// name and judges newness by the timestamp, so a test that wants an item taken must pass a
// timestamp above the last one for that node.
NotifyItem item(const std::string& node, uint64_t timestamp, int32_t value,
                comm::datalayer::NotifyType type = comm::datalayer::NotifyType_Data) {
  flatbuffers::FlatBufferBuilder builder;
  // The string has to exist before NotifyInfoBuilder opens its table, because FlatBuffers does not
  // allow an object to be created while a table is under construction.
  const auto name = builder.CreateString(node);
  comm::datalayer::NotifyInfoBuilder info(builder);
  info.add_node(name);
  info.add_timestamp(timestamp);
  info.add_notifyType(type);
  builder.Finish(info.Finish());
  NotifyItem out;
  out.data.setValue(value);
  out.info.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

// A user's record bound to its own value. `record` holds the address of the `variant` beside it,
// so a copy of the whole struct would still point at the original's variant; the tests pass it by
// reference or hand out the address of `record`.
struct NodeValue {
  Variant variant;
  tagdl_nodevalue_struct record{nullptr, &variant};
};

// The manager behind `instance()` is shared by the tests, and its table refers to records that
// live in a test's body. Clearing at teardown keeps ids and users of one test from showing up in
// the id lists and updates of the next.
class SubscriptionTable : public ::testing::Test {
 protected:
  void TearDown() override { SubscriptionManagerTestAccess::clear(manager); }
  SubscriptionManager& manager = SubscriptionManager::instance();
};

// Both users are registered for the same node of the same id, and one update serves them both. The
// response brings timestamps 10 and 11 together, so the update hands out the later value 2. The
// change flag is kept per user record: taking a's flag must leave b's standing.
TEST_F(SubscriptionTable, EachUserSeesItsOwnChangeAndTheLastValueBetweenUpdates) {
  NodeValue a, b;
  ASSERT_EQ(manager.addSubscriptionID("s", "n/x", &a.record), DL_OK);
  ASSERT_EQ(manager.addSubscriptionID("s", "n/x", &b.record), DL_OK);
  processSubscriptionResponse("s", DL_OK, {item("n/x", 10, 1), item("n/x", 11, 2)});
  ASSERT_EQ(manager.updateSubscriptionValues("s"), DL_OK);
  EXPECT_EQ(a.variant.getInt32(), 2);
  EXPECT_EQ(b.variant.getInt32(), 2);
  EXPECT_TRUE(manager.getValueState("s", "n/x", &a.record));
  EXPECT_FALSE(manager.getValueState("s", "n/x", &a.record));  // once per value
  EXPECT_TRUE(manager.getValueState("s", "n/x", &b.record));   // b's own flag
  // A second update without a notification hands nothing out.
  manager.updateSubscriptionValues("s");
  EXPECT_FALSE(manager.getValueState("s", "n/x", &a.record));
  // An older or equal timestamp is not taken; the error state is still set.
  processSubscriptionResponse("s", DL_OK, {item("n/x", 11, 9)});
  manager.updateSubscriptionValues("s");
  // The value 9 came with timestamp 11, which equals the stored one, so 2 stays in place.
  EXPECT_EQ(a.variant.getInt32(), 2);
  EXPECT_EQ(manager.GetErrorStateByNodeName("s", "n/x", &a.record), DL_OK);
}

// A response with an error code must not store values, even though its items carry newer
// timestamps. The code is recorded for the first item, n/x, and handling ends there, which is why
// n/y still answers DL_OK afterwards.
TEST_F(SubscriptionTable, AnErrorKeepsTheValueAndStopsTheCall) {
  NodeValue a, other;
  manager.addSubscriptionID("s", "n/x", &a.record);
  manager.addSubscriptionID("s", "n/y", &a.record);
  processSubscriptionResponse("s", DL_OK, {item("n/x", 5, 1)});
  processSubscriptionResponse("s", DL_CLIENT_NOT_CONNECTED, {item("n/x", 6, 2), item("n/y", 6, 3)});
  manager.updateSubscriptionValues("s");
  EXPECT_EQ(a.variant.getInt32(), 1);
  EXPECT_EQ(manager.GetErrorStateByNodeName("s", "n/x", &a.record), DL_CLIENT_NOT_CONNECTED);
  EXPECT_EQ(manager.GetErrorStateByNodeName("s", "n/y", &a.record), DL_OK);  // not looked at
  // `other` was never added as a user, and the state is looked up by the record as well as by id
  // and node, so a known node alone is not enough.
  EXPECT_EQ(manager.GetErrorStateByNodeName("s", "n/x", &other.record), DL_INVALID_VALUE);
  // Types other than data and event change no node; unknown ids get an empty entry.
  processSubscriptionResponse("s", DL_OK, {item("n/y", 9, 7, comm::datalayer::NotifyType_Keepalive)});
  processSubscriptionResponse("t", DL_OK, {item("n/y", 9, 7)});
  manager.updateSubscriptionValues("s");
  EXPECT_FALSE(manager.getValueState("s", "n/y", &a.record));
  EXPECT_EQ(SubscriptionManagerTestAccess::ids(manager), (std::vector<std::string>{"s", "t"}));
  // A malformed info is skipped, not read.
  NotifyItem bad;
  bad.data.setValue(int32_t{4});
  const uint8_t junk[] = {9, 9, 9};
  bad.info.setFlatbuffers(junk, sizeof(junk));
  processSubscriptionResponse("s", DL_OK, {bad});
  // An info cut off inside its node name (the name's last byte, its end
  // mark, is missing) reads as a newer value of "n/x" when taken unchecked.
  NotifyItem cut = item("n/x", 99, 5);
  // The bytes are copied out before the shortened buffer is set, since that call replaces the
  // content of the very variant they come from.
  const std::vector<uint8_t> whole(static_cast<const uint8_t*>(cut.info.getData()),
                                   static_cast<const uint8_t*>(cut.info.getData()) + cut.info.getSize());
  // FlatBuffers fills its buffer from the end, so the name created first lies last. "n/x" plus its
  // terminating zero is exactly four bytes and needs no padding, hence the final byte is the
  // terminator. The assertion guards this premise: with another layout the cut below would remove
  // something else.
  ASSERT_EQ(whole.back(), 0);
  cut.info.setFlatbuffers(whole.data(), whole.size() - 1);
  // The change from value 1 has not been asked for yet. Unless it is consumed here, the check
  // after the update would see that old flag and could not tell whether the cut item was skipped.
  manager.getValueState("s", "n/x", &a.record);  // the earlier change taken
  processSubscriptionResponse("s", DL_OK, {cut});
  manager.updateSubscriptionValues("s");
  EXPECT_FALSE(manager.getValueState("s", "n/x", &a.record));
  EXPECT_EQ(a.variant.getInt32(), 1);
  // ... but its id is looked up like any other.
  processSubscriptionResponse("u", DL_OK, {bad});
  EXPECT_EQ(SubscriptionManagerTestAccess::ids(manager), (std::vector<std::string>{"s", "t", "u"}));
  // An empty node name and a null record are refused alike, before an entry could be made that no
  // notification or update can serve.
  EXPECT_EQ(manager.addSubscriptionID("s", "", &a.record), DL_MISSING_ARGUMENT);
  EXPECT_EQ(manager.addSubscriptionID("s", "n/z", nullptr), DL_MISSING_ARGUMENT);
}

// Exercises the table's locking with one storing and two updating threads. An update by either
// task serves both users, so the test reads the two variants only after the threads are joined.
TEST_F(SubscriptionTable, NotificationsWhileTasksUpdate) {
  // The client thread stores while two task threads update and ask.
  NodeValue a, b;
  manager.addSubscriptionID("s", "n/x", &a.record);
  manager.addSubscriptionID("s", "n/x", &b.record);
  std::atomic<bool> stop{false};
  std::atomic<int> seenA{0}, seenB{0};
  auto task = [&](NodeValue& nv, std::atomic<int>& seen) {
    while (!stop.load()) {
      manager.updateSubscriptionValues("s");
      if (manager.getValueState("s", "n/x", &nv.record)) ++seen;
    }
  };
  std::thread ta(task, std::ref(a), std::ref(seenA)), tb(task, std::ref(b), std::ref(seenB));
  // Timestamps rise with the values from 1 to 2000, so each item is newer than the one before and
  // must be taken. The last one therefore decides the final value.
  for (uint64_t t = 1; t <= 2000; ++t) processSubscriptionResponse("s", DL_OK, {item("n/x", t, int32_t(t))});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  ta.join();
  tb.join();
  // A task may have stopped before the last notification was handed out. This update after the
  // joins delivers whatever is left, which makes 2000 certain. How many changes each task saw
  // depends on scheduling, as several notifications can fall between two updates, so the counters
  // are only required to reach 1.
  manager.updateSubscriptionValues("s");
  EXPECT_EQ(a.variant.getInt32(), 2000);
  EXPECT_EQ(b.variant.getInt32(), 2000);
  EXPECT_GE(seenA.load(), 1);
  EXPECT_GE(seenB.load(), 1);
}

// The plain variables stand in for PLC memory, and the test reads them through atomic references
// with acquire order. That pairs with a release store of the flag, which has to come last in the
// answer: with the flag written first, a round could see it set while result or value are still
// old.
TEST(SubscriptionAnswer, ATaskThatSeesTheDoneFlagReadsTheWholeAnswer) {
  // The answer callback runs in the client thread while a PLC task polls
  // its done flag: once the flag is set, result and value must be there.
  for (int round = 0; round < 200; ++round) {
    uint8_t done = 0;
    uint32_t result = 0;
    NodeValue answer;
    Variant value;
    // A long string makes the copy take time, which widens the window for a flag set too early.
    // The letter changes with the round, so round 27 sends 4096 times 'b'.
    value.setValue(std::string(4096, static_cast<char>('a' + round % 26)));
    std::atomic<bool> go{false};
    std::thread client([&] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      createSubscriptionResult("s", &done, &result, &answer.record, 0, comm::datalayer::DL_ALREADY_EXISTS, &value);
    });
    go.store(true, std::memory_order_release);
    while (std::atomic_ref<uint8_t>(done).load(std::memory_order_acquire) == 0) std::this_thread::yield();
    // These are EXPECT checks on purpose of control flow: an ASSERT would return from the test
    // with `client` still joinable, and destroying such a thread ends the process.
    EXPECT_EQ(std::atomic_ref<uint32_t>(result).load(std::memory_order_acquire),
              static_cast<uint32_t>(comm::datalayer::DL_ALREADY_EXISTS));
    EXPECT_EQ(answer.variant.getType(), comm::datalayer::VariantType::STRING);
    EXPECT_EQ(answer.variant.getSize(), value.getSize());
    client.join();
    if (HasFailure()) break;
  }
}

// Runs the block entries against a real data layer and a started runtime. The factory has to be
// stored before the runtime starts, while the provider is left to the tests that publish, so a
// test can also run without one.
class ClientSubTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    startDatalayer();
    CmpDataLayer::instance().m_dataLayerFactory.store(system->factory());
    startRuntime();
  }
  void TearDown() override {
    // The subscription table goes first and the client manager after it. The factory and provider
    // pointers are then taken out of the shared CmpDataLayer before the base fixture's teardown,
    // so that it does not keep pointers to services of a finished test.
    SubscriptionManagerTestAccess::clear(SubscriptionManager::instance());
    TarnDataLayerClientManager::instance().exit();
    CmpDataLayer::instance().m_dataLayerFactory.store(nullptr);
    CmpDataLayer::instance().m_provider.store(nullptr);
    NodesTest::TearDown();
  }
};

// Parameter record of the subscribe entry. Addresses and user records come as bare arrays with
// inclusive bounds, so 0 and 2 mean three elements. The two arrays are matched by position, and
// `ret` lies at the end, where the entry writes its answer.
struct SubscribeRecord {
  void* instance;
  RTS_UINTPTR client;
  const char* id;
  const char* const* addresses;
  tagdl_nodevalue_struct* const* users;
  uint8_t* done;
  uint32_t* result;
  tagdl_nodevalue_struct* answer;
  int32_t addressLower, addressUpper, userLower, userUpper;
  uint32_t ret;
};

// The entry has to check both arrays completely before it touches the table or sends a request. In
// the first case bounds 0..2 give three nodes and 0..1 two records; in the second the counts
// match, but the middle record is null. The empty id list shows that no partial subscription was
// left behind.
TEST_F(ClientSubTest, SubscribeNodeChecksItsArraysBeforeAnyRequest) {
  attachTrace();
  NodeValue v1, v2, answer;
  tagdl_nodevalue_struct* users[] = {&v1.record, &v2.record};
  tagdl_nodevalue_struct* withNull[] = {&v1.record, nullptr, &v2.record};
  const char* three[] = {"a/1", "a/2", "a/3"};
  uint8_t done = 0;
  uint32_t result = 0;
  struct Case {
    const char* what;
    tagdl_nodevalue_struct* const* users;
    int32_t userUpper;
    uint32_t expected;
  } cases[] = {
      {"fewer records than nodes", users, 1, static_cast<uint32_t>(DL_INVALID_CONFIGURATION)},
      {"a null record", withNull, 2, static_cast<uint32_t>(DL_MISSING_ARGUMENT)},
  };
  for (const auto& c : cases) {
    SubscribeRecord r{nullptr, 0, "s", three, c.users, &done, &result, &answer.record, 0, 2, 0, c.userUpper, 0};
    dl_clientsub__subscribe_node(&r);
    EXPECT_EQ(r.ret, c.expected) << c.what;
    EXPECT_TRUE(SubscriptionManagerTestAccess::ids(SubscriptionManager::instance()).empty()) << c.what;
  }
  EXPECT_TRUE(traced("Array size of nodes does not match to array size of nodevalues"));
  // A required input missing: nothing is written.
  SubscribeRecord r{nullptr, 0, nullptr, three, users, &done, &result, &answer.record, 0, 1, 0, 1, 77};
  dl_clientsub__subscribe_node(&r);
  EXPECT_EQ(r.ret, 77u);
  // Counting stops at the first null address; the records become users at once.
  const char* gap[] = {"a/1", nullptr, "a/3"};
  // The bounds announce three addresses, but the null at index 1 ends the count at one node. Two
  // records are then enough, and "a/3" behind the gap never gets v2 as its user.
  SubscribeRecord ok{nullptr, 0, "s", gap, users, &done, &result, &answer.record, 0, 2, 0, 1, 0};
  dl_clientsub__subscribe_node(&ok);
  EXPECT_EQ(ok.ret, DL_OK);
  EXPECT_EQ(SubscriptionManager::instance().GetErrorStateByNodeName("s", "a/1", &v1.record), DL_OK);
  EXPECT_EQ(SubscriptionManager::instance().GetErrorStateByNodeName("s", "a/3", &v2.record), DL_INVALID_VALUE);
  // fb_exit ends every subscription and empties the table.
  dl_clientsub__fb_exit(nullptr);
  EXPECT_TRUE(SubscriptionManagerTestAccess::ids(SubscriptionManager::instance()).empty());
}

TEST_F(ClientSubTest, PublishEventWithoutProviderOrPathIsRefused) {
  struct {
    void* instance;
    const char* path;
    const char* source;
    uint32_t ret;
  } r{nullptr, nullptr, nullptr, 0};
  dl_clientsub__publish_event(&r);
  EXPECT_EQ(r.ret, DL_MISSING_ARGUMENT);
  r.path = "D.A.P.V";
  // No node there: the metadata read refuses before the provider is needed.
  dl_clientsub__publish_event(&r);
  // The exact code of the failed metadata read is left open. What matters is that it is a failure
  // and not the missing provider, which shows the order of the steps inside the entry.
  EXPECT_NE(r.ret, DL_OK);
  EXPECT_NE(r.ret, DL_RESOURCE_UNAVAILABLE);
}

// A symbol node of an application: its value and metadata naming its event type.
class EventNode : public comm::datalayer::IProviderNode {
 public:
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(DL_OK, nullptr); }
  // The variant lives on this function's stack, so the pointer given to the callback is good only
  // until the callback returns.
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override {
    Variant v;
    v.setValue(int32_t{42});
    cb(DL_OK, &v);
  }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  // Builds the metadata with the object API and packs it. The extension with key "eventType" is
  // where the publish entry finds the type address that later appears in the notification.
  void onMetadata(const std::string&, const ResponseCallback& cb) override {
    comm::datalayer::MetadataT m;
    m.operations = std::make_unique<comm::datalayer::AllowedOperationsT>();
    m.operations->read = true;
    auto e = std::make_unique<comm::datalayer::ExtensionT>();
    e->key = "eventType";
    e->value = "types/events/plc/alarm";
    m.extensions.push_back(std::move(e));
    flatbuffers::FlatBufferBuilder b;
    b.Finish(comm::datalayer::Metadata::Pack(b, &m));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    cb(DL_OK, &v);
  }
};

// Follows one event from the PLC entry through the provider to a client subscription.
// "Device.Ev.alarm" is resolved to the node "plc/app/Ev/sym/alarm", whose metadata supplies the
// type and whose read supplies the value.
TEST_F(ClientSubTest, PublishedEventReachesADataLayerSubscriber) {
  EventNode node;
  const std::string address = "plc/app/Ev/sym/alarm";
  ASSERT_EQ(provider->registerNode(address, &node), DL_OK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  Variant seen;
  // Registration and connection finish in the background, so the first reads may fail. The loop
  // gives up after five seconds instead of hanging the test run.
  while (client->readSync(address, &seen, "") != DL_OK && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  CmpDataLayer::instance().m_provider.store(provider);

  std::mutex mutex;
  std::atomic<int> notifications{0};
  std::vector<std::pair<int32_t, std::string>> events;  // value, event type
  flatbuffers::FlatBufferBuilder b;
  // A subscription that asks for the node's events.
  const auto change = comm::datalayer::CreateChangeEvents(b, comm::datalayer::DataChangeTrigger_StatusValueEvent);
  const std::vector<flatbuffers::Offset<comm::datalayer::Property>> rules = {
      comm::datalayer::CreateProperty(b, comm::datalayer::Properties_ChangeEvents, change.Union())};
  b.Finish(comm::datalayer::CreateSubscriptionPropertiesDirect(b, "events", 60000, 10, &rules));
  Variant properties;
  properties.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  // Runs on a client thread, hence the lock around `events` and the atomic counter. The info is
  // verified before it is read, and a value of another type is stored as -1, so it would fail the
  // later comparison with 42.
  auto onNotify = [&](DlResult, const std::vector<NotifyItem>& items) {
    for (const NotifyItem& n : items) {
      flatbuffers::Verifier verifier(static_cast<const uint8_t*>(n.info.getData()), n.info.getSize());
      if (!comm::datalayer::VerifyNotifyInfoBuffer(verifier)) continue;
      const auto* info = comm::datalayer::GetNotifyInfo(n.info.getData());
      ++notifications;
      if (info->notifyType() != comm::datalayer::NotifyType_Event) continue;
      std::lock_guard<std::mutex> lock(mutex);
      events.emplace_back(n.data.getType() == comm::datalayer::VariantType::INT32 ? n.data.getInt32() : -1,
                          info->eventType() != nullptr ? info->eventType()->str() : "");
    }
  };
  ASSERT_EQ(client->createSubscriptionSync(properties, onNotify, ""), DL_OK);
  ASSERT_EQ(client->subscribeSync("events", address), DL_OK);
  // The subscription stands at the provider once its first sample came.
  const auto sampled = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // An event published before the provider knows the subscription would have no one to go to. The
  // first sample of the node's value is the sign that the subscription has arrived there.
  while (notifications.load() == 0 && std::chrono::steady_clock::now() < sampled)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  struct {
    void* instance;
    const char* path;
    const char* source;
    uint32_t ret;
  } r{nullptr, "Device.Ev.alarm", "line 3", 0xFFFFFFFFu};
  // Node read, value read, and then no provider to publish on.
  CmpDataLayer::instance().m_provider.store(nullptr);
  dl_clientsub__publish_event(&r);
  EXPECT_EQ(r.ret, DL_RESOURCE_UNAVAILABLE);
  CmpDataLayer::instance().m_provider.store(provider);
  dl_clientsub__publish_event(&r);
  ASSERT_EQ(r.ret, DL_OK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      // The lock is held only in this inner block. Keeping it during the sleep would stop the
      // callback from appending the event being waited for.
      std::lock_guard<std::mutex> lock(mutex);
      if (!events.empty()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no event notification among " << notifications.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The callback refers to the mutex, the counter and the list on this test's stack, so the
  // subscription is ended before they go out of scope.
  client->unsubscribeSync("events");
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(events.front().first, 42);
  EXPECT_EQ(events.front().second, "types/events/plc/alarm");
  provider->unregisterNode(address);
}

// A symbol node whose metadata is no table at all: bytes a provider may
// answer with anything in them.
class GarbledMetadataNode : public EventNode {
 public:
  void onMetadata(const std::string&, const ResponseCallback& cb) override {
    // The root offset points far beyond the eight bytes.
    const uint8_t bytes[8] = {0xF0, 0xFF, 0xFF, 0x7F, 0x01, 0x02, 0x03, 0x04};
    Variant v;
    v.setFlatbuffers(bytes, sizeof bytes);
    cb(DL_OK, &v);
  }
};

// The wait uses readSync, which is answered by the inherited onRead, so the garbled metadata first
// comes into play inside the publish call. The entry has to verify the buffer there and go on to
// publish instead of failing or following the offset.
TEST_F(ClientSubTest, MetadataThatIsNoTableGivesAnEventWithoutType) {
  GarbledMetadataNode node;
  const std::string address = "plc/app/Gb/sym/alarm";
  ASSERT_EQ(provider->registerNode(address, &node), DL_OK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  Variant seen;
  while (client->readSync(address, &seen, "") != DL_OK && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  CmpDataLayer::instance().m_provider.store(provider);
  struct {
    void* instance;
    const char* path;
    const char* source;
    uint32_t ret;
  } r{nullptr, "Device.Gb.alarm", nullptr, 0xFFFFFFFFu};
  dl_clientsub__publish_event(&r);
  EXPECT_EQ(r.ret, DL_OK);
  CmpDataLayer::instance().m_provider.store(nullptr);
  provider->unregisterNode(address);
}

// A node whose value the test changes while subscribers sample it.
class CounterNode : public comm::datalayer::IProviderNode {
 public:
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(DL_OK, nullptr); }
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override {
    Variant v;
    v.setValue(value.load());
    cb(DL_OK, &v);
  }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  // Atomic because the test's thread changes it while onRead loads it for the sampling.
  std::atomic<int32_t> value{1};
};

// Waits up to five seconds for the done flag an answer callback sets. The acquire load makes the
// result and the answer written before the flag visible to the caller. False means the time ran
// out, and the callers assert on it.
bool waitFor(uint8_t& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::atomic_ref<uint8_t>(done).load(std::memory_order_acquire) == 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The whole path from a changing provider node to two PLC users: creation and subscription through
// the entries, sampling by the provider, storing by the client thread, and one updating task per
// user.
TEST_F(ClientSubTest, NotificationsThroughTheBrokerReachTwoUsersWhileTheirTasksUpdate) {
  CounterNode node;
  const std::string address = "bus/counter";
  ASSERT_EQ(provider->registerNode(address, &node), DL_OK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  Variant seen;
  while (client->readSync(address, &seen, "") != DL_OK && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // Sampled every 10 ms, published every 10 ms.
  flatbuffers::FlatBufferBuilder b;
  // The two intervals have different units: 10000 is the sampling in microseconds and the 10
  // passed below is the publishing in milliseconds, both meaning 10 ms.
  const auto sampling = comm::datalayer::CreateSampling(b, 10000);
  const std::vector<flatbuffers::Offset<comm::datalayer::Property>> rules = {
      comm::datalayer::CreateProperty(b, comm::datalayer::Properties_Sampling, sampling.Union())};
  b.Finish(comm::datalayer::CreateSubscriptionPropertiesDirect(b, "bus", 60000, 10, &rules));
  NodeValue properties, answer, a, c;
  properties.variant.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  uint8_t created = 0;
  uint32_t result = 0;
  struct {
    void* instance;
    const char* id;
    tagdl_nodevalue_struct* properties;
    uint8_t* done;
    RTS_UINTPTR client;
    uint32_t* result;
    tagdl_nodevalue_struct* answer;
    uint32_t ret;
  } create{nullptr, "bus", &properties.record, &created, 0, &result, &answer.record, 0xFFFFFFFFu};
  // A properties record without its value holds no properties to send.
  tagdl_nodevalue_struct empty{nullptr, nullptr};
  // The same record is sent twice. The first call must be refused before a request goes out,
  // otherwise the second one would create an id that exists already.
  create.properties = &empty;
  dl_clientsub__create_subscription(&create);
  EXPECT_EQ(create.ret, DL_INVALID_VALUE);
  create.properties = &properties.record;
  dl_clientsub__create_subscription(&create);
  ASSERT_EQ(create.ret, DL_OK);
  ASSERT_TRUE(waitFor(created));

  // Two blocks, one user each, on the same node.
  const char* addresses[] = {address.c_str()};
  // The flag, result and answer of a request are locals of one pass. Waiting for the flag at the
  // end of the pass keeps them alive until the callback has written them.
  for (NodeValue* user : {&a, &c}) {
    tagdl_nodevalue_struct* users[] = {&user->record};
    uint8_t subscribed = 0;
    uint32_t subscribeResult = 0;
    NodeValue subscribeAnswer;
    SubscribeRecord r{nullptr, 0, "bus", addresses, users, &subscribed, &subscribeResult, &subscribeAnswer.record,
                      0, 0, 0, 0, 0xFFFFFFFFu};
    dl_clientsub__subscribe_node(&r);
    ASSERT_EQ(r.ret, DL_OK);
    ASSERT_TRUE(waitFor(subscribed));
  }

  // Each task updates and asks for its own user's change.
  std::atomic<bool> stop{false};
  auto task = [&](NodeValue& user, std::atomic<int>& changes, std::atomic<int32_t>& last) {
    struct {
      void* instance;
      const char* id;
      uint32_t ret;
    } update{nullptr, "bus", 0};
    struct {
      void* instance;
      const char* id;
      const char* address;
      tagdl_nodevalue_struct* user;
      uint32_t ret;
    } state{nullptr, "bus", address.c_str(), &user.record, 0};
    while (!stop.load()) {
      dl_clientsub__subscription_update(&update);
      // Cleared before each query, since only the low byte is evaluated as the answer and a
      // leftover from the last pass must not count as a change.
      state.ret = 0;
      dl_clientsub__subscription_getvaluestate(&state);
      if ((state.ret & 0xFF) != 0) {
        ++changes;
        if (user.variant.getType() == comm::datalayer::VariantType::INT32) last = user.variant.getInt32();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  std::atomic<int> changesA{0}, changesC{0};
  std::atomic<int32_t> lastA{0}, lastC{0};
  std::thread ta(task, std::ref(a), std::ref(changesA), std::ref(lastA));
  std::thread tc(task, std::ref(c), std::ref(changesC), std::ref(lastC));
  // The node starts at 1, so 2 is the first real change. Each new value is set only after both
  // users have seen the current one, or after three seconds; setting them without waiting could
  // let several values merge into one notification. Five steps, 2 to 6, thus give at least five
  // changes per user, and the first sample may add one.
  for (int32_t v = 2; v <= 6; ++v) {
    node.value = v;
    const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while ((lastA.load() != v || lastC.load() != v) && std::chrono::steady_clock::now() < next)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  ta.join();
  tc.join();
  EXPECT_EQ(lastA.load(), 6);
  EXPECT_EQ(lastC.load(), 6);
  EXPECT_GE(changesA.load(), 5) << "every new value is a change of its own";
  EXPECT_GE(changesC.load(), 5);
  dl_clientsub__fb_exit(nullptr);
  provider->unregisterNode(address);
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
