// Subscriptions of TCP peers at the stand-alone host: bounded per peer and
// in all, and ended with the peer's connection.

#include <zmq.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "comm/datalayer/node_base.h"
#include "sub_properties_generated.h"
#include "sub_settings_generated.h"
#include "sub_stats_generated.h"
#include "subscription_generated.h"
#include "support/host_process.h"
#include "support/raw_dealer.h"
#include "system_fixture.h"
#include "testing/build_path.h"

namespace comm::datalayer::test {
namespace {

// Counts its reads: the provider samples it while a subscription holds it.
class CountingNode : public NodeBase {
 public:
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    value.setValue(int32_t{++m_reads});
    callback(DL_OK, &value);
  }
  int32_t reads() const { return m_reads.load(); }

 private:
  std::atomic<int32_t> m_reads{0};
};

Variant subscriptionProperties(const std::string& id) {
  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<Property>> rules{
      CreateProperty(builder, Properties_Sampling, CreateSampling(builder, 100000).Union())};
  builder.Finish(CreateSubscriptionPropertiesDirect(builder, id.c_str(), 60000, 50, &rules));
  Variant properties;
  properties.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return properties;
}

class SubscriptionBoundsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    ASSERT_FALSE(m_dir.path().empty());
  }
  // Boots the host with these bounds (JSON members of "datalayer", may be
  // empty) and a provider of "sb/**" over ipc.
  void boot(const std::string& bounds) {
    m_frontendPort = freeTcpPort();
    const std::string config = m_dir.path() + "/bounds.json";
    std::ofstream(config) << "{\"datalayer\": {" << bounds << "}, \"bundles\": []}\n";
    ASSERT_TRUE(m_host.start(testing_support::buildPath(DATALAYER_HOST_PATH),
                             {"--config", config, "--base-dir", m_dir.path(), "--frontend-port",
                              std::to_string(m_frontendPort), "--backend-port", std::to_string(freeTcpPort()),
                              "--no-token-check"}));
    ASSERT_TRUE(m_host.waitReady());
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), fastSystemOptions());
    m_system->start(false);
    m_key = m_host.value("server public key ");
    ASSERT_EQ(m_key.size(), 40u);
    m_provider = m_system->factory()->createProvider("ipc://");
    ASSERT_EQ(m_provider->registerNode("sb/**", &m_node), DlResult(DL_OK));
    ASSERT_EQ(m_provider->start(), DlResult(DL_OK));
    m_local = m_system->factory()->createClient("ipc://");
    ASSERT_TRUE(eventually([&] { return m_local->isConnected(); }));
    Variant value;
    ASSERT_TRUE(eventually([&] { return m_local->readSync("sb/ready", &value, "") == DlResult(DL_OK); }));
  }
  void TearDown() override {
    delete m_local;
    if (m_provider != nullptr) {
      m_provider->stop();
      delete m_provider;
    }
    m_system.reset();
    EXPECT_EQ(m_host.stop(), 0);
  }
  std::string tcpEndpoint() const { return "tcp://127.0.0.1:" + std::to_string(m_frontendPort); }
  DealerOptions curve() const {
    DealerOptions options;
    options.curveServerKey = m_key;
    return options;
  }
  // The status of the answer to the subscribe of `node`; notifications on
  // the way are passed over.
  static DlResult answerOf(RawDealer& peer, const std::string& node) {
    for (MessagePtr answer = peer.receive(); answer; answer = peer.receive()) {
      const ZmqMessage::MessageType kind = answer->getMessageType(0);
      const char* address = answer->getAddressString(0);
      if (kind.type == ZmqMessage::SUBSCRIPTION && kind.response && address != nullptr && node == address) {
        return answer->getStatusCode(0);
      }
    }
    return DL_TIMEOUT;
  }
  // TCP peers log in with a token; a local member over ipc sends none.
  DlResult subscribe(RawDealer& peer, uint32_t subscription, const char* node, bool withToken = true) {
    ZmqMessage message(ZmqMessage::SUBSCRIPTION, node, subscription, withToken ? m_token : Variant());
    message.setData(&m_properties, 0);
    peer.send(message);
    return answerOf(peer, node);
  }
  std::vector<std::string> subscribers() {
    Variant names;
    if (static_cast<int32_t>(m_local->browseSync("datalayer/subscriptions/clients", &names, "")) < 0) return {};
    std::vector<std::string> list;
    if (names.getType() != VariantType::ARRAY_STRING || names.getStringTable() == nullptr) return list;
    for (size_t i = 0; i < names.getCount(); ++i) list.emplace_back(names.getStringTable()[i]);
    return list;
  }

  TempDir m_dir;
  int m_frontendPort = 0;
  std::string m_key;
  HostProcess m_host;
  std::unique_ptr<DatalayerSystem> m_system;
  IProvider* m_provider = nullptr;
  IClient* m_local = nullptr;
  CountingNode m_node;
  Variant m_token = [] {
    Variant token;
    token.setValue("bounds");
    return token;
  }();
  const Variant m_properties = subscriptionProperties("bounds");
};

TEST_F(SubscriptionBoundsHostTest, SubscriptionsBeyondTheBoundsOfAPeerOrOfAllAreRefusedAndFreedOnesMakeRoom) {
  boot(R"("subscriptionMaxPerClient": 3, "subscriptionMaxNodesPerClient": 5, "subscriptionMaxNodes": 8)");
  void* context = zmq_ctx_new();
  {
    RawDealer first(context, tcpEndpoint(), curve());
    RawDealer second(context, tcpEndpoint(), curve());
    // Subscription ids are request ids here; every one asks for its own id
    // in the properties.
    const struct {
      RawDealer* peer;
      uint32_t subscription;
      const char* node;
      DlResult expected;
    } steps[] = {
        {&first, 1, "sb/a1", DL_OK},
        {&first, 1, "sb/a2", DL_OK},
        {&first, 1, "sb/a1", DL_OK},  // held already: no new node
        {&first, 2, "sb/a3", DL_OK},
        {&first, 3, "sb/a4", DL_OK},
        {&first, 4, "sb/a5", DL_TOO_MANY_OPERATIONS},  // a fourth subscription of the peer
        {&first, 1, "sb/a5", DL_OK},
        {&first, 1, "sb/a6", DL_TOO_MANY_OPERATIONS},  // a sixth node of the peer
        {&second, 1, "sb/b1", DL_OK},                  // the same request id: another peer's own
        {&second, 1, "sb/b2", DL_OK},
        {&second, 2, "sb/b3", DL_OK},
        {&second, 2, "sb/b4", DL_TOO_MANY_OPERATIONS},  // a ninth node in all
    };
    for (const auto& step : steps) {
      EXPECT_EQ(subscribe(*step.peer, step.subscription, step.node), step.expected)
          << step.subscription << " " << step.node;
    }
    EXPECT_EQ(subscribers().size(), 2u);
    // A bulk of subscribe entries is bounded entry by entry.
    ZmqMessage bulk(ZmqMessage::SUBSCRIPTION, "sb/c1", 5, m_token);
    bulk.setData(&m_properties, 0);
    bulk.addData("sb/c2", &m_properties, 0);
    bulk.setMessageType(ZmqMessage::SUBSCRIPTION, false, false, 1);
    bulk.setRequestID(5, 1);
    second.send(bulk);
    EXPECT_EQ(answerOf(second, "sb/c1"), DlResult(DL_TOO_MANY_OPERATIONS));
    EXPECT_EQ(answerOf(second, "sb/c2"), DlResult(DL_TOO_MANY_OPERATIONS));

    ZmqMessage unsubscribe(ZmqMessage::UNSUBSCRIPTION, "sb/a3", 2, m_token);
    first.send(unsubscribe);
    EXPECT_TRUE(eventually([&] { return subscribe(second, 2, "sb/b4") == DlResult(DL_OK); }));
    EXPECT_EQ(subscribe(first, 4, "sb/a6"), DlResult(DL_TOO_MANY_OPERATIONS)) << "eight nodes in all again";
  }
  zmq_ctx_term(context);
}

// A peer that vanishes without unsubscribing, over TCP or as a local
// member over ipc: its subscriptions end at the broker and at the provider
// with its connection, not at their keep-alive.
TEST_F(SubscriptionBoundsHostTest, APeersSubscriptionsEndWithItsConnection) {
  boot("");
  void* context = zmq_ctx_new();
  const struct {
    const char* name;
    std::string endpoint;
    DealerOptions options;
    bool token;
  } peers[] = {{"tcp", tcpEndpoint(), curve(), true}, {"ipc", m_host.value("listening ipc frontend "), {}, false}};
  for (const auto& route : peers) {
    SCOPED_TRACE(route.name);
    auto peer = std::make_unique<RawDealer>(context, route.endpoint, route.options);
    for (const char* node : {"sb/v1", "sb/v2", "sb/v3"}) {
      EXPECT_EQ(subscribe(*peer, 7, node, route.token), DlResult(DL_OK));
    }
    ASSERT_TRUE(eventually([&] { return subscribers().size() == 1; }));
    const int32_t before = m_node.reads();
    EXPECT_TRUE(eventually([&] { return m_node.reads() > before + 6; })) << "the provider samples the nodes";

    peer.reset();  // closes the connection, no unsubscription sent
    EXPECT_TRUE(eventually([&] { return subscribers().empty(); }, 10000));
    // The provider stops sampling: no read within several sampling periods.
    EXPECT_TRUE(eventually(
        [&] {
          const int32_t seen = m_node.reads();
          std::this_thread::sleep_for(std::chrono::milliseconds(600));
          return m_node.reads() == seen;
        },
        10000));
  }
  zmq_ctx_term(context);
}

// Subscription properties with the given rules, in order.
using RuleMaker = std::function<flatbuffers::Offset<Property>(flatbuffers::FlatBufferBuilder&)>;
Variant propertiesWithRules(const std::string& id, const std::vector<RuleMaker>& makers) {
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);  // a sampling interval of 0 is written
  std::vector<flatbuffers::Offset<Property>> rules;
  for (const RuleMaker& make : makers) rules.push_back(make(builder));
  builder.Finish(CreateSubscriptionPropertiesDirect(builder, id.c_str(), 60000, 50, &rules));
  Variant properties;
  properties.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return properties;
}
RuleMaker sampling(uint64_t interval) {
  return [interval](flatbuffers::FlatBufferBuilder& b) {
    return CreateProperty(b, Properties_Sampling, CreateSampling(b, interval).Union());
  };
}
RuleMaker browseChanges(bool browse) {
  return [browse](flatbuffers::FlatBufferBuilder& b) {
    return CreateProperty(b, Properties_ChangeEvents,
                          CreateChangeEvents(b, DataChangeTrigger_StatusValue, browse).Union());
  };
}

// What the broker answers a subscriber's subscribe request on its own: a
// real-time rule anywhere among the rules counts against the real-time
// maximum, and the first ChangeEvents rule decides whether a request for an
// address that no provider serves takes the broker's browse path.
TEST_F(SubscriptionBoundsHostTest, SubscribeRequestsTheBrokerRefusesOrAnswersItself) {
  boot("");
  CountingNode leaf;
  ASSERT_EQ(m_provider->registerNode("sbtree/a", &leaf), DlResult(DL_OK));
  Variant value;
  ASSERT_TRUE(eventually([&] { return m_local->readSync("sbtree/a", &value, "") == DlResult(DL_OK); }));
  // No real-time node may be subscribed at all.
  flatbuffers::FlatBufferBuilder settings;
  settings.ForceDefaults(true);
  settings.Finish(CreateSubscriptionSettings(settings, 50, 100000, 50, 10000, 0));
  Variant table;
  table.setFlatbuffers(settings.GetBufferPointer(), settings.GetSize());
  ASSERT_EQ(m_local->writeSync("datalayer/subscriptions/settings", &table, ""), DlResult(DL_OK));

  void* context = zmq_ctx_new();
  {
    RawDealer peer(context, m_host.value("listening ipc frontend "), DealerOptions{});
    const struct {
      const char* name;
      const char* node;
      std::vector<RuleMaker> rules;
      DlResult expected;
    } cases[] = {
        {"real time first", "sb/r1", {sampling(0), sampling(200000)}, DL_INVALID_CONFIGURATION},
        {"real time last", "sb/r2", {sampling(200000), sampling(0)}, DL_INVALID_CONFIGURATION},
        {"sampled only", "sb/r3", {sampling(200000)}, DL_OK},
        {"browse first", "sbtree", {browseChanges(true), browseChanges(false)}, DL_OK},
        {"browse later", "sbtree", {browseChanges(false), browseChanges(true)}, DL_INVALID_ADDRESS},
        {"no browse", "sbtree", {sampling(200000)}, DL_INVALID_ADDRESS},
    };
    uint32_t subscription = 20;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const Variant properties = propertiesWithRules(c.name, c.rules);
      ZmqMessage message(ZmqMessage::SUBSCRIPTION, c.node, subscription++, Variant());
      message.setData(&properties, 0);
      peer.send(message);
      EXPECT_EQ(answerOf(peer, c.node), c.expected);
    }
  }
  zmq_ctx_term(context);
  m_provider->unregisterNode("sbtree/a");
}

// The subscription nodes of the booted host, before and after one peer's
// subscriptions: what the broker books and how it clamps a request.
TEST_F(SubscriptionBoundsHostTest, SubscriptionNodesShowWhatTheBrokerBookedAndClamped) {
  boot("");
  const std::string root = "datalayer/subscriptions";
  const auto fieldsOf = [](const Variant& value, std::initializer_list<flatbuffers::voffset_t> fields) {
    size_t written = 0;
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(value.getData());
    for (const flatbuffers::voffset_t field : fields) written += table->CheckField(field) ? 1 : 0;
    return written;
  };
  // Nothing subscribed yet.
  Variant value;
  ASSERT_EQ(m_local->readSync(root + "/statistics", &value, ""), DlResult(DL_OK));
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(fieldsOf(value, {SubscriptionStatistics::VT_NUMBERCLIENTS, SubscriptionStatistics::VT_NUMBERSUBSCRIPTIONS,
                             SubscriptionStatistics::VT_NUMBERSUBSCRIBEDNODES,
                             SubscriptionStatistics::VT_NUMBERRTSUBSCRIBEDNODES}),
            0u);
  EXPECT_TRUE(subscribers().empty());
  ASSERT_EQ(m_local->readSync(root + "/settings", &value, ""), DlResult(DL_OK));
  const auto* limits = flatbuffers::GetRoot<SubscriptionSettings>(value.getData());
  EXPECT_EQ(limits->minimumPublishInterval(), 50u);
  EXPECT_EQ(limits->minimumSampleInterval(), 100000u);
  EXPECT_EQ(limits->maximumBufferSize(), 50u);
  EXPECT_EQ(limits->minimumErrorInterval(), 10000u);
  EXPECT_EQ(limits->maximumRTSubscribedNodes(), 50u);
  Variant text;
  text.setValue(std::string("{}"));
  EXPECT_EQ(m_local->writeSync(root + "/settings", &text, ""), DlResult(DL_TYPE_MISMATCH));
  EXPECT_EQ(m_local->createSync(root + "/settings", &text, ""), DlResult(DL_UNSUPPORTED));
  EXPECT_EQ(m_local->removeSync(root + "/settings", ""), DlResult(DL_UNSUPPORTED));

  void* context = zmq_ctx_new();
  {
    RawDealer peer(context, m_host.value("listening ipc frontend "), DealerOptions{});
    // Below the minimums and above the maximum: clamped on the way.
    flatbuffers::FlatBufferBuilder builder;
    std::vector<flatbuffers::Offset<Property>> rules{
        CreateProperty(builder, Properties_Sampling, CreateSampling(builder, 1000).Union()),
        CreateProperty(builder, Properties_Queueing, CreateQueueing(builder, 100).Union())};
    builder.Finish(CreateSubscriptionPropertiesDirect(builder, "clamped", 60000, 10, &rules, 500));
    Variant clamped;
    clamped.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    flatbuffers::FlatBufferBuilder plainBuilder;
    plainBuilder.Finish(CreateSubscriptionPropertiesDirect(plainBuilder, "plain"));
    Variant plain;
    plain.setFlatbuffers(plainBuilder.GetBufferPointer(), plainBuilder.GetSize());
    for (const char* node : {"sb/b", "sb/a"}) {
      ZmqMessage message(ZmqMessage::SUBSCRIPTION, node, 31, Variant());
      message.setData(&clamped, 0);
      peer.send(message);
      ASSERT_EQ(answerOf(peer, node), DlResult(DL_OK)) << node;
    }
    ZmqMessage message(ZmqMessage::SUBSCRIPTION, "sb/a", 32, Variant());
    message.setData(&plain, 0);
    peer.send(message);
    ASSERT_EQ(answerOf(peer, "sb/a"), DlResult(DL_OK));

    const std::vector<std::string> names = subscribers();
    ASSERT_EQ(names.size(), 1u);
    const std::string client = root + "/clients/" + names[0];
    ASSERT_EQ(m_local->readSync(root + "/statistics", &value, ""), DlResult(DL_OK));
    const auto* stats = flatbuffers::GetRoot<SubscriptionStatistics>(value.getData());
    EXPECT_EQ(stats->numberClients(), 1u);
    EXPECT_EQ(stats->numberSubscriptions(), 2u);
    EXPECT_EQ(stats->numberSubscribedNodes(), 3u);
    EXPECT_EQ(stats->numberRTSubscribedNodes(), 0u);

    ASSERT_EQ(m_local->browseSync(client + "/subscriptions", &value, ""), DlResult(DL_OK));
    ASSERT_EQ(value.getType(), VariantType::ARRAY_STRING);
    ASSERT_EQ(value.getCount(), 2u);
    EXPECT_STREQ(value.getStringTable()[0], "clamped");
    EXPECT_STREQ(value.getStringTable()[1], "plain");
    // The nodes in byte order, not in the order of subscribing.
    ASSERT_EQ(m_local->readSync(client + "/subscriptions/clamped/nodes", &value, ""), DlResult(DL_OK));
    ASSERT_EQ(value.getCount(), 2u);
    EXPECT_STREQ(value.getStringTable()[0], "sb/a");
    EXPECT_STREQ(value.getStringTable()[1], "sb/b");
    ASSERT_EQ(m_local->readSync(client + "/subscriptions/clamped/properties", &value, ""), DlResult(DL_OK));
    const auto* props = flatbuffers::GetRoot<SubscriptionProperties>(value.getData());
    EXPECT_EQ(props->publishInterval(), 50u);
    EXPECT_EQ(props->errorInterval(), 10000u);
    ASSERT_NE(props->rules(), nullptr);
    ASSERT_EQ(props->rules()->size(), 2u);
    EXPECT_EQ(props->rules()->Get(0)->rule_as_Sampling()->samplingInterval(), 100000u);
    EXPECT_EQ(props->rules()->Get(1)->rule_as_Queueing()->queueSize(), 50u);
    // Defaults only: nothing but the id is written.
    ASSERT_EQ(m_local->readSync(client + "/subscriptions/plain/properties", &value, ""), DlResult(DL_OK));
    EXPECT_EQ(fieldsOf(value, {SubscriptionProperties::VT_ID, SubscriptionProperties::VT_KEEPALIVEINTERVAL,
                               SubscriptionProperties::VT_PUBLISHINTERVAL, SubscriptionProperties::VT_RULES,
                               SubscriptionProperties::VT_ERRORINTERVAL}),
              1u);
    EXPECT_EQ(flatbuffers::GetRoot<SubscriptionProperties>(value.getData())->id()->str(), "plain");
    ASSERT_EQ(m_local->readSync(client + "/subscriptions/plain", &value, ""), DlResult(DL_OK));
    const auto* whole = flatbuffers::GetRoot<Subscription>(value.getData());
    ASSERT_NE(whole->nodes(), nullptr);
    ASSERT_EQ(whole->nodes()->size(), 1u);
    EXPECT_EQ(whole->nodes()->Get(0)->str(), "sb/a");
    EXPECT_EQ(m_local->readSync(client + "/subscriptions/gone/nodes", &value, ""), DlResult(DL_INVALID_ADDRESS));
  }
  zmq_ctx_term(context);
}

// A subscriber that sends no keep-alives loses its subscription at the
// provider after 1.5 keep-alive intervals: sampling ends, and the removal,
// a message without the subscriber's envelope, reaches no subscriber.
TEST_F(SubscriptionBoundsHostTest, ASilentSubscribersSubscriptionEndsAtTheProviderWithoutAnAnswerToIt) {
  boot("");
  void* context = zmq_ctx_new();
  {
    RawDealer peer(context, m_host.value("listening ipc frontend "), DealerOptions{});
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(CreateSubscriptionPropertiesDirect(builder, "silent", 200, 50));
    Variant properties;
    properties.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    ZmqMessage message(ZmqMessage::SUBSCRIPTION, "sb/silent", 41, Variant());
    message.setData(&properties, 0);
    peer.send(message);
    ASSERT_EQ(answerOf(peer, "sb/silent"), DlResult(DL_OK));
    // Past 300 ms the provider has dropped it: the reads stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int32_t reads = m_node.reads();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(m_node.reads(), reads);
    for (MessagePtr got = peer.receive(100); got; got = peer.receive(100)) {
      EXPECT_NE(got->getMessageType(0).type, static_cast<uint32_t>(ZmqMessage::UNSUBSCRIPTION));
    }
    // The host goes on serving.
    Variant value;
    EXPECT_EQ(m_local->readSync(std::string("datalayer/subscriptions/statistics"), &value, ""), DlResult(DL_OK));
  }
  zmq_ctx_term(context);
}

}  // namespace
}  // namespace comm::datalayer::test
