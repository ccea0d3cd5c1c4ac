// Non-real-time channels against a real data-layer system with its broker
// and a test provider whose node publishes with its own timestamps.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/iprovider_node.h"
#include "comm/osci/osci_channel_pool.h"
#include "notify_info_generated.h"
#include "sub_properties_generated.h"
#include "support/osci_test_support.h"

namespace {

using namespace comm::osci;
using namespace osci_test;
using comm::datalayer::DlResult;
using comm::datalayer::NotifyItem;
using comm::datalayer::Variant;

// Polls the condition about every 5 ms until it holds or the time is used up: the default 5000 ms
// gives 1000 tries, then one last check. The condition may have side effects, such as adding a
// channel or publishing, because polling ends at its first success.
template <typename F>
bool eventually(F condition, int ms = 5000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// Plays the provider's side of the test. Subscriptions come and go through the callbacks while the
// tests publish and ask for state, so everything shared is reached under m_mutex.
class PublishingNode : public comm::datalayer::ISubscriptionNode {
 public:
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override {
    cb(comm::datalayer::DL_UNSUPPORTED, nullptr);
  }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(comm::datalayer::DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(comm::datalayer::DL_UNSUPPORTED, nullptr); }
  // Answers with a double so that addChan can read the node; a node it cannot read is refused. The
  // variant is a local, so the pointer given to the callback is valid only during the call.
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override {
    Variant value;
    value.setValue(1.5);
    cb(comm::datalayer::DL_OK, &value);
  }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override {
    cb(comm::datalayer::DL_UNSUPPORTED, nullptr);
  }
  void onMetadata(const std::string&, const ResponseCallback& cb) override {
    cb(comm::datalayer::DL_UNSUPPORTED, nullptr);
  }
  DlResult onSubscription(comm::datalayer::ISubscription* subscription, const std::string&) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subscriptions.push_back(subscription);
    // A subscription without properties leaves m_props as it was, so the properties of an earlier
    // subscription stay readable.
    if (const Variant* props = subscription->getProps()) m_props = *props;
    return comm::datalayer::DL_OK;
  }
  DlResult onUnsubscription(comm::datalayer::ISubscription* subscription, const std::string&) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Removing a pointer that is not in the list changes nothing, and one entered twice goes
    // completely.
    m_subscriptions.erase(std::remove(m_subscriptions.begin(), m_subscriptions.end(), subscription),
                          m_subscriptions.end());
    return comm::datalayer::DL_OK;
  }
  Variant props() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_props;
  }
  size_t active() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_subscriptions.size();
  }
  // One value per timestamp; 0 leaves the timestamp out of the info.
  bool publish(DlResult status, const std::vector<std::pair<uint64_t, double>>& values) {
    // The lock is held until the batch has been published, so onUnsubscription cannot take the
    // subscription out of the list while it is in use here.
    std::lock_guard<std::mutex> lock(m_mutex);
    // False without a subscriber lets a test poll this call until the subscription has arrived.
    if (m_subscriptions.empty()) return false;
    std::vector<NotifyItem> items(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      items[i].data.setValue(values[i].second);
      flatbuffers::FlatBufferBuilder builder;
      // The string has to be created before the table is begun, since FlatBuffers does not allow
      // an object to be built inside an open table.
      const auto node = builder.CreateString("test/signal");
      comm::datalayer::NotifyInfoBuilder info(builder);
      info.add_node(node);
      if (values[i].first != 0) info.add_timestamp(values[i].first);
      builder.Finish(info.Finish());
      items[i].info.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    }
    // Only the oldest subscription gets the batch. The result code is read as signed, so negative
    // codes count as failure and zero or above as success.
    return static_cast<int32_t>(m_subscriptions.front()->publish(status, items)) >= 0;
  }

 private:
  std::mutex m_mutex;
  // Not owned: a pointer is kept from onSubscription until onUnsubscription for the same
  // subscription.
  std::vector<comm::datalayer::ISubscription*> m_subscriptions;
  Variant m_props;  // of the last subscription
};

class NrtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.clientOptions.reconnectMs = 50;
    options.providerOptions.reconnectMs = 50;
    options.providerOptions.disconnectPauseMs = 5;
    options.providerOptions.endPauseMs = 5;
    system = std::make_unique<comm::datalayer::DatalayerSystem>(dir.path(), options);
    // The system runs before a provider is made from its factory, and the node is registered
    // before the provider starts. Tests still poll their first access, because start returning
    // does not mean that the node can already be reached.
    system->start(true);
    provider = system->factory()->createProvider("ipc://");
    ASSERT_EQ(provider->registerSubscriptionNode("test/signal", &node), comm::datalayer::DL_OK);
    ASSERT_EQ(provider->start(), comm::datalayer::DL_OK);
    pool = std::make_shared<OsciChannelPool>(nullptr);
    pool->setDataLayer(system->factory());
    pool->setEntityInfoIf(std::make_shared<OsciEntityInfo>());
  }
  void TearDown() override {
    // Taken down in reverse order of use: the pool goes while system and provider still run, so
    // the channels it alone holds can still end their subscriptions. The provider is a raw pointer
    // owned by the fixture and is stopped before it is deleted.
    pool.reset();
    provider->stop();
    delete provider;
    system->stop(false);
  }
  std::shared_ptr<IOsciChannelCfg> cfg(const std::string& source) {
    // The fixed name "sig" is what the diagnosis texts show as the channel name; the source is the
    // node's address.
    return std::make_shared<OsciChannelCfg>("sig", "", source, "", CHANNEL_NRT, "");
  }
  // Lists the ring as pairs of timestamp and value in index order. An unknown channel gives an
  // empty list, which polling callers simply see as not there yet.
  std::vector<std::pair<uint64_t, double>> ring(const std::string& source) {
    std::shared_ptr<IOsciChannel> channel;
    std::vector<std::pair<uint64_t, double>> out;
    if (pool->getChannel(source, channel) != OSCI_OK) return out;
    auto buffer = channel->getRingBuffer();
    for (unsigned short i = 0; i < buffer->count(); ++i) {
      auto value = buffer->operator[](i);
      out.emplace_back(value.getTimeCfg().getTimeVal(), value.getRecVal().getFloat64());
    }
    return out;
  }
  TempDir dir;
  DiagnosisCapture diag;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  comm::datalayer::IProvider* provider = nullptr;
  // Registered by address, so it has to outlive the provider; TearDown deletes the provider before
  // the fixture's members are destroyed.
  PublishingNode node;
  std::shared_ptr<OsciChannelPool> pool;
};

TEST_F(NrtTest, OneSubscriptionForTwoInstancesWithTheProvidersTimestamps) {
  ASSERT_TRUE(eventually([&] { return pool->addChan("test/signal", cfg("test/signal")) == OSCI_OK; }));
  // The second add under the same name does not make a new channel but raises the instance count
  // to 2.
  ASSERT_EQ(pool->addChan("test/signal", cfg("test/signal")), OSCI_OK);
  std::shared_ptr<IOsciChannel> channel;
  ASSERT_EQ(pool->getChannel("test/signal", channel), OSCI_OK);
  EXPECT_EQ(channel->getInstCnt(), 2u);
  channel->startRun();
  channel->startRun();
  channel->startRun();  // more runs than instances are not counted: two stops end it
  // Exactly one subscription, although the channel has two instances and was started three times.
  ASSERT_TRUE(eventually([&] { return node.active() == 1; }));
  ASSERT_TRUE(eventually([&] { return node.publish(comm::datalayer::DL_OK, {{1000, 1.0}, {2000, 2.0}}); }));
  ASSERT_TRUE(eventually([&] { return ring("test/signal").size() >= 2; }));
  // A failed batch is dropped; an info without timestamp stores 0.
  node.publish(comm::datalayer::DL_INVALID_VALUE, {{3000, 3.0}});
  ASSERT_TRUE(node.publish(comm::datalayer::DL_OK, {{0, 4.0}}));
  ASSERT_TRUE(eventually([&] { return ring("test/signal").size() >= 3; }));
  const auto values = ring("test/signal");
  // The wait above guarantees at least three entries, without which end() - 3 would be invalid.
  // Had the failed batch been stored, the tail would be 2000, 3000, 0 instead of 1000, 2000, 0.
  std::vector<std::pair<uint64_t, double>> tail(values.end() - 3, values.end());
  EXPECT_EQ(tail, (std::vector<std::pair<uint64_t, double>>{{1000, 1.0}, {2000, 2.0}, {0, 4.0}}));
  // The search copes with the out-of-order 0.
  std::vector<OsciRecValue> out;
  // The ring now ends in 1000, 2000, 0 and the search asks for 1500. Only the return code is
  // checked, not what was found.
  EXPECT_EQ(pool->readDataFromchanRingbuffer("test/signal", out, 1500, false), OSCI_OK);
  channel->stopRun();
  // The first stop must not end the subscription. An unsubscription would arrive with a delay, so
  // checking at once could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(node.active(), 1u);
  channel->stopRun();
  EXPECT_FALSE(channel->getRunState());
  EXPECT_TRUE(eventually([&] { return node.active() == 0; }));
  // Each delChan gives back one instance; the channel leaves the pool only with the second.
  EXPECT_EQ(pool->delChan("test/signal"), OSCI_OK);
  EXPECT_TRUE(pool->isExistedChan("test/signal"));
  EXPECT_EQ(pool->delChan("test/signal"), OSCI_OK);
  EXPECT_FALSE(pool->isExistedChan("test/signal"));
  // This is the code delNRTchanInfo reports when the channel has no client, so removal through the
  // pool must have found one.
  EXPECT_FALSE(diag.log().has(0x100F0011, 0x0C310725));
}

// The provider sees what the channel asks for: its source as id, samples
// every 100 ms, a queue of 10 dropping the oldest, a notification on every
// change of status, value or timestamp; the intervals at their defaults.
TEST_F(NrtTest, TheSubscriptionAsksForSamplingQueueAndChanges) {
  ASSERT_TRUE(eventually([&] { return pool->addChan("test/signal", cfg("test/signal")) == OSCI_OK; }));
  std::shared_ptr<IOsciChannel> channel;
  ASSERT_EQ(pool->getChannel("test/signal", channel), OSCI_OK);
  channel->startRun();
  ASSERT_TRUE(eventually([&] { return node.active() == 1; }));
  const Variant props = node.props();
  ASSERT_EQ(props.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  const auto* data = static_cast<const uint8_t*>(props.getData());
  // The buffer is verified against its size before any field is read; the nullptr means that no
  // file identifier is expected.
  flatbuffers::Verifier verifier(data, props.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::SubscriptionProperties>(nullptr));
  const auto* table = flatbuffers::GetRoot<comm::datalayer::SubscriptionProperties>(data);
  ASSERT_NE(table->id(), nullptr);
  EXPECT_EQ(table->id()->str(), "test/signal");
  EXPECT_EQ(table->keepaliveInterval(), 60000u);
  EXPECT_EQ(table->publishInterval(), 1000u);
  EXPECT_EQ(table->errorInterval(), 10000u);
  ASSERT_NE(table->rules(), nullptr);
  ASSERT_EQ(table->rules()->size(), 3u);
  // The rules are expected in a fixed order: queueing, sampling, changes. The accessor returns
  // null when the entry holds another kind of rule, so each is checked before use.
  const auto* queueing = table->rules()->Get(0)->rule_as_Queueing();
  ASSERT_NE(queueing, nullptr);
  EXPECT_EQ(queueing->queueSize(), 10u);
  EXPECT_EQ(queueing->behaviour(), comm::datalayer::QueueBehaviour_DiscardOldest);
  const auto* sampling = table->rules()->Get(1)->rule_as_Sampling();
  ASSERT_NE(sampling, nullptr);
  // The sampling interval is in microseconds: 100 ms * 1000 = 100000.
  EXPECT_EQ(sampling->samplingInterval(), 100000u);
  const auto* changes = table->rules()->Get(2)->rule_as_ChangeEvents();
  ASSERT_NE(changes, nullptr);
  EXPECT_EQ(changes->valueChange(), comm::datalayer::DataChangeTrigger_StatusValueTimestamp);
  EXPECT_FALSE(changes->browselistChange());
  EXPECT_FALSE(changes->metadataChange());
  channel->stopRun();
  EXPECT_TRUE(eventually([&] { return node.active() == 0; }));
}

// A channel dropped while it still holds its client and subscription (the
// pool's removal deletes the client first): the channel deletes the client,
// so its subscription ends and no notification reaches the channel that is
// gone.
TEST_F(NrtTest, AChannelDroppedWithItsClientEndsItsSubscription) {
  // Built without the pool, so this pointer alone decides when the channel goes.
  auto channel = std::make_unique<OsciChannel>(cfg("test/signal"));
  comm::datalayer::IClient* client = system->factory()->createClient2("ipc://");
  ASSERT_NE(client, nullptr);
  // From here the channel owns the client. Size and type match the double that the node's onRead
  // delivers.
  channel->setNRTchanInfo(client, sizeof(double), comm::datalayer::VariantType::FLOAT64);
  channel->createRingBuffer();
  channel->incInstCnt();
  ASSERT_TRUE(eventually([&] { return channel->subNRTsignalData() == OSCI_OK; }));
  ASSERT_TRUE(eventually([&] { return node.active() == 1; }));
  channel.reset();
  EXPECT_TRUE(eventually([&] { return node.active() == 0; }));
  // With the subscription gone, publish finds an empty list and returns false; the result does not
  // matter here.
  node.publish(comm::datalayer::DL_OK, {{1000, 1.0}});
}

// A failed step of the subscription is reported with the channel's name
// and source and answered with its code.
TEST_F(NrtTest, FailedSubscriptionStepsAreReported) {
  auto channel = std::make_unique<OsciChannel>(cfg("test/signal"));
  // Without a client both steps are refused before any subscription is tried.
  EXPECT_EQ(channel->subNRTsignalData(), ERR_OSCI_NULLPTR);
  EXPECT_EQ(channel->unSubNRTsignalData(), ERR_OSCI_NULLPTR);
  const std::string text = "Channel name is sig, Channel source is test/signal ";
  diag.log().clear();
  // Still no client, so there is nothing to delete, and that is reported exactly once.
  channel->delNRTchanInfo();
  auto sent = diag.log().sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].mainCode, 0x100F0011u);
  EXPECT_EQ(sent[0].detailCode, 0x0C310725u);
  EXPECT_EQ(sent[0].entity, "Oscilloscope");
  EXPECT_EQ(sent[0].text, text);
  comm::datalayer::IClient* client = system->factory()->createClient2("ipc://");
  ASSERT_NE(client, nullptr);
  channel->setNRTchanInfo(client, sizeof(double), comm::datalayer::VariantType::FLOAT64);
  channel->createRingBuffer();
  // No subscription of that name yet: its removal fails, reported under
  // the entity text the removal has always carried.
  diag.log().clear();
  EXPECT_EQ(channel->unSubNRTsignalData(), ERR_SUBSCRIPTION_REMOVE);
  sent = diag.log().sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].mainCode, 0x100F0006u);
  EXPECT_EQ(sent[0].detailCode, 0x0C310728u);
  EXPECT_EQ(sent[0].entity, "Oscilloscpe");
  EXPECT_EQ(sent[0].text, text);
  // A second subscription under the same name cannot be created.
  ASSERT_TRUE(eventually([&] { return channel->subNRTsignalData() == OSCI_OK; }));
  diag.log().clear();
  EXPECT_EQ(channel->subNRTsignalData(), ERR_SUBSCRIPTION_CREATE);
  sent = diag.log().sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].mainCode, 0x100F0006u);
  EXPECT_EQ(sent[0].detailCode, 0x0C310726u);
  EXPECT_EQ(sent[0].entity, "Oscilloscope");
  EXPECT_EQ(sent[0].text, text);
  diag.log().clear();
  // With a client set the same call as above reports nothing.
  channel->delNRTchanInfo();
  EXPECT_TRUE(diag.log().sent().empty());
}

TEST_F(NrtTest, UnreadableNodeIsRefused) {
  EXPECT_EQ(pool->addChan("test/none", cfg("test/none")), ERR_NODE_READ_FAILED);
  EXPECT_TRUE(diag.log().has(0x100F0006, 0x0C310724));
  // A refused channel leaves no entry behind in the pool.
  EXPECT_FALSE(pool->isExistedChan("test/none"));
}

// Notifications arrive in the client's thread while a recording thread
// reads the ring.
TEST_F(NrtTest, NotificationsWhileAReaderCopies) {
  ASSERT_TRUE(eventually([&] { return pool->addChan("test/signal", cfg("test/signal")) == OSCI_OK; }));
  std::shared_ptr<IOsciChannel> channel;
  ASSERT_EQ(pool->getChannel("test/signal", channel), OSCI_OK);
  channel->startRun();
  ASSERT_TRUE(eventually([&] { return node.active() == 1; }));
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    // Starts below the first published timestamp, 10, so nothing is skipped.
    uint64_t last = 1;
    while (!stop.load()) {
      std::vector<OsciRecValue> out;
      pool->readDataFromchanRingbuffer("test/signal", out, last, true);
      for (auto& v : out) {
        // Each value is published equal to its timestamp, so a mixed entry, say timestamp 20 with
        // value 10, would show up here.
        EXPECT_EQ(v.getRecVal().getFloat64(), static_cast<double>(v.getTimeCfg().getTimeVal()));
        // The next read asks from the newest timestamp seen so far; last never moves back.
        last = std::max(last, v.getTimeCfg().getTimeVal());
      }
    }
  });
  // Forty batches of one value each, with timestamps 10, 20 and so on up to 400.
  for (uint64_t t = 10; t <= 400; t += 10) ASSERT_TRUE(node.publish(comm::datalayer::DL_OK, {{t, static_cast<double>(t)}}));
  EXPECT_TRUE(eventually([&] {
    auto values = ring("test/signal");
    return !values.empty() && values.back().first == 400;
  }));
  stop.store(true);
  // The reader uses locals of this test by reference, so it has to end before they go out of
  // scope.
  reader.join();
  channel->stopRun();
  EXPECT_EQ(pool->delChan("test/signal"), OSCI_OK);
}

// A pool that was given no data layer has nothing to read the node with:
// the channel is refused as an unreadable node.
TEST(NrtWithoutDataLayer, TheChannelIsAnUnreadableNode) {
  // No fixture here: without a system there is nothing to connect to, so the refusal is expected
  // at the first call, without polling.
  DiagnosisCapture diag;
  auto pool = std::make_shared<OsciChannelPool>(nullptr);
  pool->setEntityInfoIf(std::make_shared<OsciEntityInfo>());
  auto cfg = std::make_shared<OsciChannelCfg>("sig", "", "test/signal", "", CHANNEL_NRT, "");
  EXPECT_EQ(pool->addChan("test/signal", cfg), ERR_NODE_READ_FAILED);
  EXPECT_TRUE(diag.log().has(0x100F0006, 0x0C310724));
  EXPECT_FALSE(pool->isExistedChan("test/signal"));
}

}  // namespace
