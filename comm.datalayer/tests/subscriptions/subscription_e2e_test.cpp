// Subscriptions end to end: the broker a data-layer system starts, with its
// subscription bookkeeping on the system's internal provider, providers with
// the subscription manager, clients with theirs.

#include <gtest/gtest.h>
#include "support/broker_access.h"
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "broker.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "server_settings_generated.h"
#include "sub_settings_generated.h"
#include "sub_stats_generated.h"
#include "subscription_generated.h"
#include "event_info_generated.h"
#include "metadata_generated.h"
#include "sub_util.h"
#include "sub_test_util.h"
#include "../broker/broker_fixture.h"
#include "../system/system_fixture.h"
#include "support/system_test_access.h"
#include "testing/persistence_folder.h"

namespace comm::datalayer::subtest {
namespace {

// Starts one complete data-layer system per test in a folder of its own and ends it afterwards.
// The fixture owns the values, providers and clients that its helpers hand out as references, so a
// test can use them until its end without managing lifetimes, while nodes a test declares itself
// must outlive the provider that serves them.
class SubscriptionEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    DatalayerSystemOptions options = test::fastSystemOptions();
    options.providerOptions.ackWaitMs = 3000;
    options.providerOptions.rejectedMs = 100;
    // Runs after the defaults above, so a derived fixture can override them as well as add to
    // them.
    adjust(options);
    // The settings files of the system go below the test's own folder.
    testing_support::setPersistenceFolder(m_dir.path(), m_dir.path());
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), options);
    // Sits between construction and start: the system's converter and persistence helper already
    // exist, and whatever is stored here is in place before start() runs. A fatal assertion inside
    // the hook returns from the hook alone, so start() still runs, but gtest then skips the test
    // body.
    beforeStart(*m_system);
    m_system->start(true);
    ASSERT_NE(SystemTestAccess::broker(*m_system), nullptr);
  }

  // Goes from users to used. Clients and providers come from the system's factory and are released
  // before the system, and the nodes go last because providers were given plain pointers to them.
  // After a SetUp that failed early the lists are empty and the system pointer is null, which each
  // step here tolerates.
  void TearDown() override {
    m_clients.clear();
    // A test may have stopped its provider already, as the restart test does, so stop() can be
    // called a second time here.
    for (auto& p : m_providers) p->stop();
    m_providers.clear();
    m_system.reset();
    m_nodes.clear();
  }

  // Options and stored settings of the system, before it starts.
  virtual void adjust(DatalayerSystemOptions&) {}
  virtual void beforeStart(DatalayerSystem&) {}

  // Each node has its own heap allocation, so the returned reference stays valid when a later call
  // makes the vector grow. Tests that hold two nodes at once depend on this.
  ValueNode& node(double initial) {
    m_nodes.push_back(std::make_unique<ValueNode>());
    m_nodes.back()->set(initial);
    return *m_nodes.back();
  }

  // A provider of the system's factory, started.
  IProvider& provider() {
    // Neither registers a node nor calls start(), so that a test can register its own nodes first.
    // The overload below does both.
    m_providers.emplace_back(m_system->factory()->createProvider("ipc://"));
    return *m_providers.back();
  }

  // Registers before starting. EXPECT is used because gtest's ASSERT macros need a function that
  // returns void; a failure is recorded and the provider is returned all the same. Callers follow
  // up with reachable() before they subscribe.
  IProvider& provider(const std::string& address, ValueNode& value) {
    IProvider& p = provider();
    EXPECT_EQ(p.registerNode(address, &value), DL_OK);
    EXPECT_EQ(p.start(), DL_OK);
    return p;
  }

  // Waits for the connection so that the first request of a test does not race with it. A timeout
  // is recorded as a failure, yet the client is still returned.
  IClient& client() {
    m_clients.emplace_back(m_system->factory()->createClient("ipc://"));
    IClient& c = *m_clients.back();
    EXPECT_TRUE(eventually([&] { return c.isConnected(); }));
    return c;
  }

  // Until the address answers a read through the broker.
  static bool reachable(IClient& c, const std::string& address) {
    // Any result of zero or above counts as success. Each poll is a real read that can reach the
    // node, so read counters have to be sampled after this call, and a node that counts its
    // answers has already used up some numbers.
    return eventually([&] {
      Variant v;
      return static_cast<int32_t>(c.readSync(address, &v, "")) >= 0;
    });
  }

  SubscriptionCounters statistics(IClient& c) {
    SubscriptionCounters out;
    Variant v;
    if (static_cast<int32_t>(c.readSync("datalayer/subscriptions/statistics", &v, "")) < 0 ||
        !subutil_verify(v)) {
      // Marks a failed or malformed read with a client count that no test expects, so a comparison
      // of numberClients fails instead of passing by accident. The other counters keep their
      // initial values, so the marker shows in numberClients alone.
      out.numberClients = 9999;
      return out;
    }
    // The table is a view into the buffer of v, so the numbers are copied out before v leaves
    // scope.
    const auto* t = flatbuffers::GetRoot<SubscriptionStatistics>(v.getData());
    out.numberClients = t->numberClients();
    out.numberSubscriptions = t->numberSubscriptions();
    out.numberSubscribedNodes = t->numberSubscribedNodes();
    out.numberRTSubscribedNodes = t->numberRTSubscribedNodes();
    return out;
  }

  // GetRoot checks nothing, so the type and the bounds of the buffer are verified before it is
  // used. The nullptr means that no file identifier is required.
  static bool subutil_verify(const Variant& v) {
    if (v.getType() != VariantType::FLATBUFFERS) return false;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(v.getData()), v.getSize());
    return verifier.VerifyBuffer<SubscriptionStatistics>(nullptr);
  }

  // Members are destroyed in reverse order of declaration, which repeats the order of TearDown:
  // clients, providers, system, nodes, and finally the folder. Keep this order when adding a
  // member.
  test::TempDir m_dir{"subs-e2e"};
  std::vector<std::unique_ptr<ValueNode>> m_nodes;
  std::unique_ptr<DatalayerSystem> m_system;
  std::vector<std::unique_ptr<IProvider>> m_providers;
  std::vector<std::unique_ptr<IClient>> m_clients;
};

// Small broker queues, so that a client which stops reading loses
// notifications at the high-water mark.
class SubscriptionEndToEndBackpressure : public SubscriptionEndToEnd {
 protected:
  void adjust(DatalayerSystemOptions& options) override {
    options.brokerPeerQueueMaxCount = 10;  // past the queue of a slow subscriber
  }
  // The high-water mark comes from the stored server settings, as on a host.
  void beforeStart(DatalayerSystem& system) override {
    // Fields not set here keep the defaults of the schema. The builder owns the serialized bytes
    // and stays alive until save() has returned.
    ServerSettingsT settings;
    settings.serverZmqHighWaterMark = 100;  // the least the settings take
    flatbuffers::FlatBufferBuilder builder(1024);
    builder.Finish(ServerSettings::Pack(builder, &settings));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    Variant schema;
    // The schema comes from the system's own converter, which is why this has to run on a
    // constructed system. The backpressure test first checks that the stored 100 really became the
    // active setting.
    system.jsonConverter()->getType(IFlatbufferJson::SCHEMA_SERVER_SETTINGS, &schema);
    ASSERT_EQ(system.persistenceHelper()->save(value, schema, "types/datalayer/server-settings",
                                               "datalayer/server_settings"),
              DL_OK);
  }
};

// An item of type Data can arrive without a value; it must not be taken for a number, so the type
// of the value is checked too.
bool isData(const Seen& s) { return s.type == NotifyType_Data && s.valueType != VariantType::UNKNOWN; }

TEST_F(SubscriptionEndToEnd, DataChangeReachesTheCallbackOnTheClientThread) {
  ValueNode& value = node(1);
  provider("plant/temp", value);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "plant/temp"));
  Collector seen;
  ASSERT_EQ(c.createSubscriptionSync(properties(Props{.id = "s1", .publish = 50}), seen.callback(), ""), DL_OK);
  ASSERT_EQ(c.subscribeSync("s1", "plant/temp"), DL_OK);
  ASSERT_TRUE(seen.waitForNumber(1));
  // Set only after the first value has arrived. Changing it earlier could let the first sample
  // already read 2, and the wait for 1 would time out.
  value.set(2);
  ASSERT_TRUE(seen.waitForNumber(2));
  for (const Seen& s : seen.seen()) {
    if (isData(s)) {
      EXPECT_EQ(s.node, "plant/temp");
    }
  }
  const auto threads = seen.threads();
  ASSERT_FALSE(threads.empty());
  // Comparing each entry with the first shows that all callbacks shared one thread, and the second
  // check shows that it was not the thread running the test.
  for (const auto& id : threads) {
    EXPECT_EQ(id, threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
  const SubscriptionCounters stats = statistics(c);
  EXPECT_EQ(stats.numberClients, 1u);
  EXPECT_EQ(stats.numberSubscriptions, 1u);
  EXPECT_EQ(stats.numberSubscribedNodes, 1u);
}

// The reads of a subscription's sample passes are measured by the
// provider's timing statistics like any other read while they are on.
TEST_F(SubscriptionEndToEnd, SampledReadsAreMeasuredWhileTimingIsOn) {
  ValueNode& value = node(1);
  IProvider& p = provider("timed/value", value);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "timed/value"));
  Variant identity;
  ASSERT_EQ(p.getRegisteredType("identityString", identity), DL_OK);
  // The statistics path contains the provider's identity, so timing is switched on for this
  // provider and not for the one behind the system's own nodes.
  const std::string base = "datalayer/statistics/provider/" + std::string(identity.getString()) + "/timing";
  Variant on;
  on.setValue(true);
  ASSERT_EQ(c.writeSync(base + "/settings", &on, ""), DL_OK);
  // Reads measured so far, less the reads of the histogram made here.
  uint64_t own = 0;
  // Reading the histogram is itself a measured read, so own is raised before each one and
  // subtracted afterwards: with a total of 15 on the third call, 12 is returned. The comparison
  // with own keeps the unsigned subtraction from wrapping, and a failed read returns 0.
  const auto measured = [&]() -> uint64_t {
    ++own;
    Variant read;
    if (static_cast<int32_t>(c.readSync(base + "/categories/read", &read, "")) < 0) return 0;
    const Variant aligned(read);
    const auto* histogram = flatbuffers::GetRoot<flatbuffers::Table>(aligned.getData());
    // The histogram is read without a generated type. FlatBuffers numbers table fields from offset
    // 4 in steps of 2, so offset 6 is the second field. The pointer is null when the field is
    // absent, which then counts as no reads.
    const auto* counts = histogram->GetPointer<const flatbuffers::Vector<uint64_t>*>(6);
    uint64_t total = 0;
    if (counts != nullptr) {
      for (uint64_t n : *counts) total += n;
    }
    return total > own ? total - own : 0;
  };
  const uint64_t before = measured();
  Collector seen;
  ASSERT_EQ(c.createSubscriptionSync(properties(Props{.id = "timed", .publish = 50}), seen.callback(), ""), DL_OK);
  ASSERT_EQ(c.subscribeSync("timed", "timed/value"), DL_OK);
  ASSERT_TRUE(seen.waitForNumber(1));
  // A sample pass every 50 ms.
  EXPECT_TRUE(eventually([&] { return measured() >= before + 10; }));
}

TEST_F(SubscriptionEndToEnd, DeadBandHoldsBackSmallChanges) {
  ValueNode& value = node(1.0);
  provider("plant/level", value);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "plant/level"));
  Collector seen;
  // With a dead band of 0.5, the step from 1.0 to 1.2 is 0.2 and is held back, while 2.0 lies 1.0
  // above the published value and passes.
  Props p{.id = "band", .publish = 50, .rules = {Rules{.deadBand = 0.5f}}};
  ASSERT_EQ(c.createSubscriptionSync(properties(p), seen.callback(), ""), DL_OK);
  ASSERT_EQ(c.subscribeSync("band", "plant/level"), DL_OK);
  ASSERT_TRUE(seen.waitForNumber(1.0));
  value.set(1.2);
  // Taken after the value was set to 1.2, so that the five further reads saw it. Without this
  // wait, 2.0 could replace 1.2 before any sample, and the test would pass without exercising the
  // dead band.
  const int reads = value.reads.load();
  ASSERT_TRUE(eventually([&] { return value.reads.load() >= reads + 5; }));  // sampled several times
  value.set(2.0);
  ASSERT_TRUE(seen.waitForNumber(2.0));
  EXPECT_EQ(seen.numbers(), (std::vector<double>{1.0, 2.0}));
}

class QueueEndToEnd : public SubscriptionEndToEnd, public ::testing::WithParamInterface<QueueBehaviour> {};

TEST_P(QueueEndToEnd, OverflowBetweenTwoPublishesKeepsTheConfiguredEnd) {
  ValueNode& value = node(0);
  provider("plant/count", value);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "plant/count"));
  Collector seen;
  // A long publish interval; writes make the provider sample at once.
  Props p{.id = "q", .publish = 1500, .rules = {Rules{.queue = std::make_pair(2u, GetParam())}}};
  ASSERT_EQ(c.createSubscriptionSync(properties(p), seen.callback(), ""), DL_OK);
  ASSERT_EQ(c.subscribeSync("q", "plant/count"), DL_OK);
  ASSERT_TRUE(seen.waitForNumber(0));
  for (double d : {1.0, 2.0, 3.0}) {
    Variant v;
    v.setValue(d);
    ASSERT_EQ(c.writeSync("plant/count", &v, ""), DL_OK);
  }
  ASSERT_TRUE(eventually([&] { return seen.numbers().size() >= 3; }));
  const auto numbers = seen.numbers();
  // The 0 has been published before the writes, so the queue of two sees 1, 2 and 3. Discarding
  // the oldest drops 1 and leaves 2, 3; discarding the newest keeps 1, 2 and loses 3.
  const std::vector<double> expected = GetParam() == QueueBehaviour_DiscardOldest ? std::vector<double>{0, 2, 3}
                                                                                  : std::vector<double>{0, 1, 2};
  // Compares the first three numbers only, because the wait above accepts three or more.
  EXPECT_EQ(std::vector<double>(numbers.begin(), numbers.begin() + 3), expected);
}

INSTANTIATE_TEST_SUITE_P(Behaviours, QueueEndToEnd,
                         ::testing::Values(QueueBehaviour_DiscardOldest, QueueBehaviour_DiscardNewest));

TEST_F(SubscriptionEndToEnd, KeepaliveItemsArriveWhileNothingChanges) {
  ValueNode& value = node(5);
  provider("plant/still", value);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "plant/still"));
  Collector seen;
  ASSERT_EQ(c.createSubscriptionSync(properties(Props{.id = "ka", .keepalive = 200, .publish = 50}), seen.callback(), ""),
            DL_OK);
  ASSERT_EQ(c.subscribeSync("ka", "plant/still"), DL_OK);
  ASSERT_TRUE(seen.waitForNumber(5));
  ASSERT_TRUE(eventually([&] { return seen.count([](const Seen& s) { return s.type == NotifyType_Keepalive; }) >= 3; }));
  // Several keep-alives have passed, yet 5 appears once: they neither repeat the value nor count
  // as a number.
  EXPECT_EQ(seen.numbers(), std::vector<double>{5});
  // The provider still holds the subscription: keep-alives reached it.
  value.set(6);
  EXPECT_TRUE(seen.waitForNumber(6));
}

TEST_F(SubscriptionEndToEnd, UnsubscribeStopsNotificationsAndEmptiesTheRecords) {
  ValueNode& value = node(1);
  provider("plant/flow", value);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "plant/flow"));
  Collector seen;
  ASSERT_EQ(c.createSubscriptionSync(properties(Props{.id = "u", .publish = 50}), seen.callback(), ""), DL_OK);
  ASSERT_EQ(c.subscribeSync("u", "plant/flow"), DL_OK);
  ASSERT_TRUE(seen.waitForNumber(1));
  ASSERT_EQ(c.unsubscribeSync("u", "plant/flow"), DL_OK);
  // Waits for the broker's record to go before taking the read count, because unsubscribeSync
  // returning does not by itself show that the bookkeeping has caught up.
  ASSERT_TRUE(eventually([&] { return statistics(c).numberSubscriptions == 0; }));
  const int reads = value.reads.load();
  value.set(2);
  // Six sample intervals of 50 ms. Proving that nothing happens needs a fixed wait, as there is no
  // event to wait for.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(value.reads.load(), reads);  // the provider samples no more
  EXPECT_EQ(seen.count([](const Seen& s) { return isData(s) && s.number == 2; }), 0u);
  const SubscriptionCounters stats = statistics(c);
  // The client is still connected, so this counter covers clients that hold a subscription, not
  // connections. The entry goes away with the last subscription.
  EXPECT_EQ(stats.numberClients, 0u);
  EXPECT_EQ(stats.numberSubscribedNodes, 0u);
}

TEST_F(SubscriptionEndToEnd, ProviderRestartUnderALiveSubscriptionResumesIt) {
  // Short error intervals for the test.
  flatbuffers::FlatBufferBuilder b(64);
  b.Finish(CreateSubscriptionSettings(b, 50, 100000, 50, 100, 50));
  Variant settings;
  settings.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "datalayer/subscriptions/settings"));
  // Written before the subscription is created, so that the subscription is set up under these
  // limits.
  ASSERT_EQ(c.writeSync("datalayer/subscriptions/settings", &settings, ""), DL_OK);

  ValueNode& first = node(1);
  IProvider& p1 = provider("plant/pump", first);
  ASSERT_TRUE(reachable(c, "plant/pump"));
  Collector seen;
  ASSERT_EQ(c.createSubscriptionSync(properties(Props{.id = "r", .keepalive = 100, .publish = 50, .error = 100}),
                                     seen.callback(), ""),
            DL_OK);
  ASSERT_EQ(c.subscribeSync("r", "plant/pump"), DL_OK);
  ASSERT_TRUE(seen.waitForNumber(1));

  p1.stop();
  // Waits until the client has been told of the loss. Starting the replacement sooner could hide
  // the interruption, and the test would not show a recovery.
  ASSERT_TRUE(seen.waitFor([](const Seen& s) { return static_cast<int32_t>(s.result) < 0 && s.node == "plant/pump"; }));

  // The new provider serves a value the first one did not have, so 42 can only come from the
  // replacement. The later change to 43 shows that sampling goes on and that 42 was not a single
  // initial value.
  ValueNode& second = node(42);
  provider("plant/pump", second);
  ASSERT_TRUE(seen.waitForNumber(42));
  second.set(43);
  EXPECT_TRUE(seen.waitForNumber(43));
}

TEST_F(SubscriptionEndToEnd, SeveralClientsOnOneNodeAllGetTheChange) {
  ValueNode& value = node(1);
  provider("plant/shared", value);
  IClient& a = client();
  IClient& b = client();
  ASSERT_TRUE(reachable(a, "plant/shared"));
  Collector seenA, seenB;
  // Both clients use the same subscription id on purpose: ids are separate per client, so neither
  // request disturbs the other.
  ASSERT_EQ(a.createSubscriptionSync(properties(Props{.id = "same", .publish = 50}), seenA.callback(), ""), DL_OK);
  ASSERT_EQ(b.createSubscriptionSync(properties(Props{.id = "same", .publish = 50}), seenB.callback(), ""), DL_OK);
  ASSERT_EQ(a.subscribeSync("same", "plant/shared"), DL_OK);
  ASSERT_EQ(b.subscribeSync("same", "plant/shared"), DL_OK);
  ASSERT_TRUE(seenA.waitForNumber(1));
  ASSERT_TRUE(seenB.waitForNumber(1));
  value.set(7);
  EXPECT_TRUE(seenA.waitForNumber(7));
  EXPECT_TRUE(seenB.waitForNumber(7));

  const SubscriptionCounters stats = statistics(a);
  EXPECT_EQ(stats.numberClients, 2u);
  EXPECT_EQ(stats.numberSubscriptions, 2u);
  // Two, although there is a single address: a node is counted once for each subscription that
  // contains it.
  EXPECT_EQ(stats.numberSubscribedNodes, 2u);
  Variant clients;
  ASSERT_EQ(a.browseSync("datalayer/subscriptions/clients", &clients, ""), DL_OK);
  ASSERT_EQ(clients.getType(), VariantType::ARRAY_STRING);
  ASSERT_EQ(clients.getCount(), 2u);
  // Either entry will do, since both clients have a subscription named "same" with the same node.
  const std::string name = clients.getStringTable()[0];
  EXPECT_EQ(name.rfind("client-", 0), 0u);
  Variant nodes;
  ASSERT_EQ(a.readSync("datalayer/subscriptions/clients/" + name + "/subscriptions/same/nodes", &nodes, ""), DL_OK);
  ASSERT_EQ(nodes.getCount(), 1u);
  EXPECT_STREQ(nodes.getStringTable()[0], "plant/shared");
  EXPECT_EQ(a.readSync("datalayer/subscriptions/clients/" + name + "/subscriptions/other/nodes", &nodes, ""),
            DL_INVALID_ADDRESS);
}

TEST_F(SubscriptionEndToEnd, SettingsNodeIsReadAndWrittenThroughTheBroker) {
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "datalayer/subscriptions/settings"));
  flatbuffers::FlatBufferBuilder b(64);
  // Five different values, so that swapped fields would show. Read back are the first (100), the
  // third (20) and the fifth (10).
  b.Finish(CreateSubscriptionSettings(b, 100, 200000, 20, 5000, 10));
  Variant written;
  written.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  ASSERT_EQ(c.writeSync("datalayer/subscriptions/settings", &written, ""), DL_OK);
  Variant read;
  ASSERT_EQ(c.readSync("datalayer/subscriptions/settings", &read, ""), DL_OK);
  ASSERT_EQ(read.getType(), VariantType::FLATBUFFERS);
  const auto* t = flatbuffers::GetRoot<SubscriptionSettings>(read.getData());
  EXPECT_EQ(t->minimumPublishInterval(), 100u);
  EXPECT_EQ(t->maximumBufferSize(), 20u);
  EXPECT_EQ(t->maximumRTSubscribedNodes(), 10u);
}


TEST_F(SubscriptionEndToEnd, BrowseListChangesArriveOnceEach) {
  ValueNode& value = node(1);
  value.setChildren({"a"});
  provider("plant/tree", value);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "plant/tree"));
  Collector seen;
  Props p{.id = "tree", .publish = 50, .rules = {Rules{.browse = true}}};
  ASSERT_EQ(c.createSubscriptionSync(properties(p), seen.callback(), ""), DL_OK);
  ASSERT_EQ(c.subscribeSync("tree", "plant/tree"), DL_OK);
  // Builds a predicate for a given number of children. The inner lambda captures count by value
  // because it outlives the call that made it.
  const auto browse = [](size_t count) {
    return [count](const Seen& s) { return s.type == NotifyType_Browse && s.count == count; };
  };
  ASSERT_TRUE(seen.waitFor(browse(1)));
  // The read counter serves as a clock: four more reads mean that sampling went on with an
  // unchanged child list. Only then does a count of exactly one show that the list is not sent
  // again with each sample.
  const int reads = value.reads.load();
  ASSERT_TRUE(eventually([&] { return value.reads.load() >= reads + 4; }));  // sampled, unchanged
  EXPECT_EQ(seen.count(browse(1)), 1u);
  value.setChildren({"a", "b"});
  ASSERT_TRUE(seen.waitFor(browse(2)));
  EXPECT_EQ(seen.count(browse(2)), 1u);
}

Variant alarm(const std::string& node) {
  flatbuffers::FlatBufferBuilder b(128);
  b.Finish(CreateEventInfoDirect(b, "alarm", node.c_str(), "test"));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST_F(SubscriptionEndToEnd, EventsFromAnotherThreadArriveAsEventItems) {
  ValueNode& value = node(0);
  IProvider& p = provider("plant/alarm", value);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "plant/alarm"));
  Collector seen;
  Props props{.id = "ev", .publish = 50,
              .rules = {Rules{.queue = std::make_pair(10u, QueueBehaviour_DiscardOldest),
                              .trigger = DataChangeTrigger_Event}}};
  ASSERT_EQ(c.createSubscriptionSync(properties(props), seen.callback(), ""), DL_OK);
  ASSERT_EQ(c.subscribeSync("ev", "plant/alarm"), DL_OK);
  const auto isEvent = [](const Seen& s) { return s.type == NotifyType_Event; };
  // The subscription reaches the provider a little later: raise until seen.
  ASSERT_TRUE(eventually([&] {
    // An event raised before the subscription has arrived would have no receiver, so a single call
    // could be lost. Repeating it means that several events may be delivered, which the sequence
    // check below allows for.
    EXPECT_EQ(p.publishEvent(Variant(), alarm("plant/alarm")), DL_OK);
    return seen.count(isEvent) > 0;
  }));
  // An event that names no node is refused at the call, because there is no address to deliver it
  // under.
  EXPECT_EQ(p.publishEvent(Variant(), alarm("")), DL_INVALID_ADDRESS);
  uint64_t last = 0;
  for (const Seen& s : seen.seen()) {
    if (!isEvent(s)) continue;
    EXPECT_EQ(s.node, "plant/alarm");
    // Starting from 0, the first number must be at least 1 and each next one strictly higher. Gaps
    // are accepted, since the queue of ten may discard older events.
    EXPECT_GT(s.sequence, last);
    last = s.sequence;
  }
}

// Publishes its own values through the subscription, from the test thread.
class SelfPublishingNode : public ISubscriptionNode {
 public:
  // Keeps one subscription, so a later one replaces an earlier one. The lock is needed because the
  // provider makes this call while the test thread may be publishing.
  DlResult onSubscription(ISubscription* subscription, const std::string&) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_subscription = subscription;
    return DL_OK;
  }
  DlResult onUnsubscription(ISubscription* subscription, const std::string&) override {
    std::lock_guard<std::mutex> lock(m_lock);
    // Compared first, so that the end of an older subscription does not clear a newer one.
    if (m_subscription == subscription) m_subscription = nullptr;
    return DL_OK;
  }
  // The lock is held through the publish call, so onUnsubscription cannot return while the pointer
  // is still in use. The result is false without a subscription, and the test uses that in both
  // directions, to see the subscription arrive and to see it end.
  bool publish(const std::string& address, double number) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_subscription == nullptr) return false;
    std::vector<NotifyItem> items(1);
    items[0].data.setValue(number);
    items[0].info = subutil::buildNotifyInfo(&address, m_subscription->getTimestamp(), NotifyType_Data);
    return static_cast<int32_t>(m_subscription->publish(DL_OK, items)) >= 0;
  }
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  // Answers so that reachable() succeeds. The 0.0 differs from the 11.0 that is published, so the
  // expected number cannot come from a read.
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override {
    Variant v;
    v.setValue(0.0);
    cb(DL_OK, &v);
  }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(DL_UNSUPPORTED, nullptr); }

 private:
  std::mutex m_lock;
  ISubscription* m_subscription = nullptr;
};

TEST_F(SubscriptionEndToEnd, NodeThatHandlesItsSubscriptionPublishesFromItsOwnThread) {
  // A local object, gone before TearDown runs. The provider holds its address and is therefore
  // stopped and dropped at the end of the test body.
  SelfPublishingNode self;
  IProvider& p = provider();
  ASSERT_EQ(p.registerSubscriptionNode("rt/signal", &self), DL_OK);
  ASSERT_EQ(p.start(), DL_OK);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "rt/signal"));
  Collector seen;
  ASSERT_EQ(c.createSubscriptionSync(properties(Props{.id = "self", .publish = 50}), seen.callback(), ""), DL_OK);
  ASSERT_EQ(c.subscribeSync("self", "rt/signal"), DL_OK);
  ASSERT_TRUE(eventually([&] { return self.publish("rt/signal", 11.0); }));
  EXPECT_TRUE(seen.waitForNumber(11.0));
  // Without an address, the whole subscription ends rather than one of its nodes.
  ASSERT_EQ(c.unsubscribeSync("self"), DL_OK);
  EXPECT_TRUE(eventually([&] { return !self.publish("rt/signal", 12.0); }));
  p.stop();
  // Removes the provider created in this test, which is the last in the list; the reference p must
  // not be used afterwards.
  m_providers.pop_back();  // before the node goes
}

TEST_F(SubscriptionEndToEndBackpressure, NotificationsDroppedForASlowSubscriberAreCounted) {
  ASSERT_EQ(m_system->getSetting(DatalayerSystem::serverZmqHighWaterMark), 100u);
  // Bare peers on the broker's sockets stand in for a provider and a client, because the test has
  // to decide itself when the subscriber reads.
  Broker& broker = *SystemTestAccess::broker(*m_system);
  void* context = SystemTestAccess::context(*m_system);
  test::ProviderPeer prov(context, broker.getBindNode(BindNode::INPROC_BACKEND), "prov");
  ASSERT_EQ(prov.registerNode("s/**"), DL_OK);
  test::Peer slow(context, broker.getBindNode(BindNode::INPROC_FRONTEND), "slow", 1);

  const Variant props = properties(Props{.id = "s"});
  ZmqMessage subscribe(ZmqMessage::SUBSCRIPTION, "s/v", 40, Variant());
  subscribe.setData(&props, 0);
  slow.send(subscribe);
  test::MessagePtr atProvider = prov.receiveRequest();
  ASSERT_TRUE(atProvider);
  // A copy of the request as it reached the provider, taken before the status turns the original
  // into an answer. It serves as the template for the notifications, so they travel back to the
  // same subscriber.
  const ZmqMessage envelope(*atProvider, true);
  atProvider->setStatusCode(DL_OK, 0);
  prov.send(*atProvider);
  ASSERT_TRUE(slow.receive());

  // The subscriber reads nothing while the provider publishes.
  constexpr uint64_t kPublished = 2000;
  for (uint64_t i = 0; i < kPublished; ++i) {
    ZmqMessage note(envelope, true);
    note.getHeader(0, true);
    note.setMessageType(ZmqMessage::NOTIFICATION, true, false, 0);
    // The same id as in the subscription request, 40, which ties each notification to that
    // subscription.
    note.setRequestID(40, 0);
    std::string address = "s/v";
    note.setAddress(address, 0);
    prov.send(note);
  }

  // A reference to the broker's live counters, so each poll sees the current number. Answers share
  // the outgoing path, and the check below shows that notifications alone were given up.
  const PeerQueues& drops = BrokerTestAccess::outgoing(broker);
  ASSERT_TRUE(eventually([&] { return drops.droppedNotifications() > 0; }));
  EXPECT_EQ(drops.droppedAnswers(), 0u);
  // The subscription counters stay readable beside it.
  IClient& c = client();
  // The one subscription is that of the slow peer; this client has none. The answer also shows
  // that a blocked subscriber does not keep the broker from serving others.
  EXPECT_EQ(statistics(c).numberSubscriptions, 1u);
}

TEST_F(SubscriptionEndToEnd, SamplesFollowTheNodeThatServesTheAddressNow) {
  ValueNode& wide = node(1);
  ValueNode& narrow = node(2);
  IProvider& p = provider("plant/**", wide);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "plant/x"));
  Collector seen;
  ASSERT_EQ(c.createSubscriptionSync(properties(Props{.id = "f", .publish = 50}), seen.callback(), ""), DL_OK);
  ASSERT_EQ(c.subscribeSync("f", "plant/x"), DL_OK);
  ASSERT_TRUE(seen.waitForNumber(1));
  // A more specific registration takes over the address, and gives it back.
  ASSERT_EQ(p.registerNode("plant/x", &narrow), DL_OK);
  ASSERT_TRUE(seen.waitForNumber(2));
  // Changed while the narrow node still serves the address, so 3 must stay unseen until the
  // unregistration. Its arrival then proves that sampling went back to the wide node; the old 1
  // would have been harder to tell apart.
  wide.set(3);
  ASSERT_EQ(p.unregisterNode("plant/x"), DL_OK);
  ASSERT_TRUE(seen.waitForNumber(3));
  const int reads = narrow.reads.load();
  // Three sample intervals, enough for a pass that still used the unregistered node to raise its
  // counter.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(narrow.reads.load(), reads);
  EXPECT_EQ(seen.numbers(), (std::vector<double>{1, 2, 3}));
}

// Answers every read with the next number: during the call on the calling
// thread, from another thread while the call still runs, or from another
// thread after the call has returned.
enum class Answer { Here, ElsewhereDuringCall, ElsewhereLater };

class CountingAnswerNode : public NodeBase {
 public:
  explicit CountingAnswerNode(Answer how) : m_how(how) {}
  // Joins the answering threads, since destroying a std::thread that is still joinable ends the
  // process.
  ~CountingAnswerNode() override { finish(); }
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant v;
    // The number is drawn atomically before the lock is taken, so each read has its own number
    // even when reads overlap.
    v.setValue(static_cast<double>(m_next.fetch_add(1)));
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_how == Answer::Here || m_finished) {
      callback(DL_OK, &v);
    } else if (m_how == Answer::ElsewhereDuringCall) {
      // Capturing by reference is sound here because join() keeps callback and v alive until the
      // thread has ended.
      std::thread([&] { callback(DL_OK, &v); }).join();
    } else {
      // onRead returns before this thread answers, so callback and v are captured by value. The
      // short sleep lets the call return first.
      m_threads.emplace_back([callback, v] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        callback(DL_OK, &v);
      });
    }
  }
  // Later reads are answered at once; the answering threads have ended.
  void finish() {
    // The flag and the swap share one lock, so no thread can be added after the list is taken.
    // Joining happens outside the lock so that reads arriving meanwhile are not held up. A second
    // call, such as the one from the destructor, finds an empty list.
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_finished = true;
      threads.swap(m_threads);
    }
    for (auto& t : threads) t.join();
  }

 private:
  const Answer m_how;
  std::atomic<uint64_t> m_next{0};
  std::mutex m_lock;
  bool m_finished = false;
  std::vector<std::thread> m_threads;
};

class SampledAnswerEndToEnd : public SubscriptionEndToEnd, public ::testing::WithParamInterface<Answer> {};

TEST_P(SampledAnswerEndToEnd, EverySampleArrivesInOrderWhereverTheNodeAnswers) {
  CountingAnswerNode counting(GetParam());
  IProvider& p = provider();
  // Both addresses share one node and thus one counter. If a receives 1, 3, 5 and b receives 2, 4,
  // 6, each series rises but has gaps, so the checks below ask for order and not for consecutive
  // numbers.
  ASSERT_EQ(p.registerNode("plant/count/a", &counting), DL_OK);
  ASSERT_EQ(p.registerNode("plant/count/b", &counting), DL_OK);
  ASSERT_EQ(p.start(), DL_OK);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "plant/count/a"));
  Collector seen;
  ASSERT_EQ(c.createSubscriptionSync(properties(Props{.id = "n", .publish = 50}), seen.callback(), ""), DL_OK);
  ASSERT_EQ(c.subscribeSync("n", std::set<std::string>{"plant/count/a", "plant/count/b"}), DL_OK);
  const auto dataOf = [&](const std::string& address) {
    std::vector<double> out;
    for (const Seen& s : seen.seen()) {
      if (s.node == address && isData(s)) out.push_back(s.number);
    }
    return out;
  };
  EXPECT_TRUE(eventually([&] { return dataOf("plant/count/a").size() >= 6 && dataOf("plant/count/b").size() >= 6; }));
  counting.finish();
  for (const char* address : {"plant/count/a", "plant/count/b"}) {
    const std::vector<double> numbers = dataOf(address);
    // Sorted and without equal neighbours means strictly rising: a sample that overtook another
    // fails the first check, a sample delivered twice fails the second.
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << address;
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << address;
  }
  EXPECT_EQ(seen.count([](const Seen& s) { return static_cast<int32_t>(s.result) < 0; }), 0u);
  c.unsubscribeSync("n", std::set<std::string>{"plant/count/a", "plant/count/b"});
  // Stopped here and not left to TearDown, which runs after the local node has been destroyed.
  p.stop();
}

INSTANTIATE_TEST_SUITE_P(Answers, SampledAnswerEndToEnd,
                         ::testing::Values(Answer::Here, Answer::ElsewhereDuringCall, Answer::ElsewhereLater));

// What a client meets under "datalayer/subscriptions" while one subscription
// with two nodes is booked: one row per request.
TEST_F(SubscriptionEndToEnd, DiagnosticNodesAnswerEveryRequestKindThroughTheBroker) {
  ValueNode& value = node(1);
  provider("plant/b", value);
  provider("plant/a", value);
  IClient& c = client();
  ASSERT_TRUE(reachable(c, "plant/a"));
  ASSERT_TRUE(reachable(c, "plant/b"));
  Collector seen;
  ASSERT_EQ(c.createSubscriptionSync(properties(Props{.id = "diag", .publish = 50}), seen.callback(), ""), DL_OK);
  // Subscribed in the order b, a, while the rows expect a, b: the node list is reported sorted and
  // not in the order of subscription.
  ASSERT_EQ(c.subscribeSync("diag", "plant/b"), DL_OK);
  ASSERT_EQ(c.subscribeSync("diag", "plant/a"), DL_OK);
  ASSERT_TRUE(eventually([&] { return statistics(c).numberSubscribedNodes == 2; }));

  const std::string clients = "datalayer/subscriptions/clients";
  Variant names;
  ASSERT_EQ(c.browseSync(clients, &names, ""), DL_OK);
  ASSERT_EQ(names.getType(), VariantType::ARRAY_STRING);
  ASSERT_EQ(names.getCount(), 1u);
  const std::string name = names.getStringTable()[0];
  EXPECT_EQ(name.rfind("client-", 0), 0u);
  const std::string sub = clients + "/" + name + "/subscriptions/diag";

  enum class Kind { Browse, Read, Metadata, Write, Create, Remove };
  struct Row {
    Kind kind;
    std::string address;
    DlResult result;
    std::vector<std::string> strings;  // expected string array, or the metadata's description
  };
  // Unknown names are treated differently by request: browsing below the unknown client
  // "client-00" succeeds with an empty list, whereas reading below an unknown subscription gives
  // DL_INVALID_ADDRESS.
  const std::vector<Row> rows = {
      {Kind::Browse, clients + "/" + name + "/subscriptions", DL_OK, {"diag"}},
      {Kind::Browse, clients + "/client-00/subscriptions", DL_OK, {}},
      {Kind::Read, sub + "/nodes", DL_OK, {"plant/a", "plant/b"}},
      {Kind::Read, clients + "/" + name + "/subscriptions/other/nodes", DL_INVALID_ADDRESS, {}},
      {Kind::Read, clients + "/" + name + "/subscriptions/other/properties", DL_INVALID_ADDRESS, {}},
      {Kind::Read, clients + "/" + name + "/subscriptions/other", DL_INVALID_ADDRESS, {}},
      {Kind::Read, clients + "/" + name, DL_UNSUPPORTED, {}},
      // The handlers have no metadata; the broker's metadata database answers.
      {Kind::Metadata, clients, DL_OK, {"Client with an open subscription"}},
      {Kind::Metadata, sub + "/nodes", DL_OK, {"Subscribed nodes"}},
      {Kind::Metadata, "datalayer/subscriptions/statistics", DL_OK, {"Statistics of subscription usage"}},
      {Kind::Write, "datalayer/subscriptions/statistics", DL_UNSUPPORTED, {}},
      {Kind::Write, sub + "/properties", DL_UNSUPPORTED, {}},
      {Kind::Create, sub, DL_UNSUPPORTED, {}},
      {Kind::Remove, sub, DL_UNSUPPORTED, {}},
  };
  for (const Row& row : rows) {
    Variant out;
    Variant in;
    in.setValue(int32_t{1});
    // Starts as a failure that no row expects, so a kind without a case in the switch cannot pass.
    DlResult r = DL_FAILED;
    switch (row.kind) {
      case Kind::Browse: r = c.browseSync(row.address, &out, ""); break;
      case Kind::Read: r = c.readSync(row.address, &out, ""); break;
      case Kind::Metadata: r = c.metadataSync(row.address, &out, ""); break;
      case Kind::Write: r = c.writeSync(row.address, &in, ""); break;
      case Kind::Create: r = c.createSync(row.address, &in, ""); break;
      case Kind::Remove: r = c.removeSync(row.address, ""); break;
    }
    // EXPECT lets the remaining rows run after a mismatch, and the address and kind in the message
    // tell which row it was.
    EXPECT_EQ(r, row.result) << row.address << " kind " << static_cast<int>(row.kind);
    if (row.result == DL_OK && (row.kind == Kind::Browse || row.kind == Kind::Read)) {
      ASSERT_EQ(out.getType(), VariantType::ARRAY_STRING) << row.address;
      std::vector<std::string> got;
      for (size_t i = 0; i < out.getCount(); ++i) got.emplace_back(out.getStringTable()[i]);
      EXPECT_EQ(got, row.strings) << row.address;
    }
    if (row.result == DL_OK && row.kind == Kind::Metadata) {
      ASSERT_EQ(out.getType(), VariantType::FLATBUFFERS) << row.address;
      flatbuffers::Verifier verifier(static_cast<const uint8_t*>(out.getData()), out.getSize());
      ASSERT_TRUE(verifier.VerifyBuffer<Metadata>(nullptr)) << row.address;
      const Metadata* metadata = flatbuffers::GetRoot<Metadata>(out.getData());
      ASSERT_NE(metadata->description(), nullptr) << row.address;
      // Wrapped in a vector of one string so that it compares directly with the strings of the
      // row.
      EXPECT_EQ(std::vector<std::string>{metadata->description()->str()}, row.strings) << row.address;
    }
  }

  // The subscription and its properties: only what differs from the defaults is written.
  Variant read;
  ASSERT_EQ(c.readSync(sub + "/properties", &read, ""), DL_OK);
  ASSERT_EQ(read.getType(), VariantType::FLATBUFFERS);
  // Points into the buffer of read, which is used again for the whole subscription below, so the
  // checks on props have to come before that second read.
  const auto* props = flatbuffers::GetRoot<SubscriptionProperties>(read.getData());
  EXPECT_EQ(props->id()->str(), "diag");
  EXPECT_EQ(props->publishInterval(), 50u);
  // The test did not set this interval. A FlatBuffers accessor returns the schema default for a
  // field that was not written, here 60000.
  EXPECT_EQ(props->keepaliveInterval(), 60000u);
  ASSERT_EQ(c.readSync(sub, &read, ""), DL_OK);
  ASSERT_EQ(read.getType(), VariantType::FLATBUFFERS);
  const auto* whole = flatbuffers::GetRoot<Subscription>(read.getData());
  ASSERT_NE(whole->nodes(), nullptr);
  ASSERT_EQ(whole->nodes()->size(), 2u);
  EXPECT_EQ(whole->nodes()->Get(0)->str(), "plant/a");
  EXPECT_EQ(whole->properties()->id()->str(), "diag");
}

}  // namespace
}  // namespace comm::datalayer::subtest
