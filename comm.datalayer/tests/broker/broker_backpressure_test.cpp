#include "broker_fixture.h"
#include "support/stats_count.h"
#include "support/broker_access.h"

namespace comm::datalayer::test {

namespace {

// Smallest queues: the broker's sockets hold what the least high-water mark
// of the server settings lets them, the slow client's receive side one.
constexpr uint32_t kTinyQueue = 100;
constexpr int kSlowClientQueue = 1;

MessagePtr notification(const ZmqMessage& subscribe, uint32_t requestId) {
  auto note = std::make_unique<ZmqMessage>(subscribe, true);  // the subscriber's envelope
  note->getHeader(0, true);
  note->setMessageType(ZmqMessage::NOTIFICATION, true, false, 0);
  note->setRequestID(requestId, 0);
  std::string address = "s/v";
  note->setAddress(address, 0);
  return note;
}

// Reads until nothing more arrives; counts the messages of one kind.
uint64_t drain(Peer& peer, ZmqMessage::MessageTypes kind) {
  uint64_t count = 0;
  while (MessagePtr message = peer.receive(kSilenceMs)) {
    if (message->getMessageType(0).type == kind) ++count;
  }
  return count;
}

}  // namespace

TEST_F(BrokerTest, NotificationsBeyondTheQueueOfAClientThatStopsReadingAreDroppedAndCounted) {
  m_config.settings.serverZmqHighWaterMark = kTinyQueue;
  m_config.options.brokerPeerQueueMaxCount = 0;
  startBroker();
  ProviderPeer& prov = provider("prov");
  ASSERT_EQ(prov.registerNode("s/**"), DL_OK);
  Peer& slow = client("slow", kSlowClientQueue);
  Peer& other = client("other");

  ZmqMessage subscribe(ZmqMessage::SUBSCRIPTION, "s/v", 40, Variant());
  const Variant properties = subscriptionProperties();
  subscribe.setData(&properties, 0);
  slow.send(subscribe);
  MessagePtr atProvider = prov.receiveRequest();
  ASSERT_TRUE(atProvider);
  const ZmqMessage envelope(*atProvider, true);
  atProvider->setStatusCode(DL_OK, 0);
  prov.send(*atProvider);
  ASSERT_TRUE(slow.receive());

  // The subscriber reads nothing while the provider publishes.
  constexpr uint64_t kPublished = 2000;
  for (uint64_t i = 0; i < kPublished; ++i) prov.send(*notification(envelope, 40));

  // Another client's read through the same provider: its answer leaves the
  // provider after every notification, so the broker has handled them all
  // once it arrives.
  ZmqMessage read(ZmqMessage::READ, "s/x", 7, Variant());
  other.send(read);
  MessagePtr readAtProvider = prov.receiveRequest();
  ASSERT_TRUE(readAtProvider);
  ProviderPeer::answerAll(*readAtProvider, "p");
  prov.send(*readAtProvider);
  MessagePtr answer = other.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(stringValue(*answer), "s/x@p");
  EXPECT_TRUE(BrokerTestAccess::isRunning(*m_broker));

  const PeerQueues& drops = BrokerTestAccess::outgoing(*m_broker);
  const uint64_t dropped = drops.droppedNotifications();
  const uint64_t delivered = drain(slow, ZmqMessage::NOTIFICATION);
  EXPECT_GT(dropped, 0u);
  EXPECT_GT(delivered, 0u);
  EXPECT_EQ(dropped + delivered, kPublished);
  EXPECT_EQ(drops.droppedAnswers(), 0u);

  // Reading again, the subscriber is served as before.
  MessagePtr pong = request(slow, ZmqMessage::PING, "", 9);
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->getStatusCode(0), DL_OK);
}

TEST_F(BrokerTest, AnswersBeyondTheQueueOfAClientThatStopsReadingAreDroppedAndCounted) {
  m_config.settings.serverZmqHighWaterMark = kTinyQueue;
  m_config.options.brokerPeerQueueMaxCount = 0;
  startBroker();
  Peer& slow = client("slow", kSlowClientQueue);
  Peer& other = client("other");

  // Requests the broker answers itself, none of them read.
  constexpr uint64_t kRequests = 1000;
  for (uint64_t i = 0; i < kRequests; ++i) {
    ZmqMessage read(ZmqMessage::READ, "nobody/here", static_cast<uint32_t>(i + 1), Variant());
    slow.send(read);
  }
  const StatsProvider& stats = BrokerTestAccess::statistics(*m_broker);
  const PeerQueues& drops = BrokerTestAccess::outgoing(*m_broker);
  auto handled = [&] { return brokerCount(stats, "frontend-out/read") + drops.droppedAnswers(); };
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWaitMs);
  while (handled() < kRequests && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(handled(), kRequests);

  // Meanwhile other clients get their answers.
  MessagePtr pong = request(other, ZmqMessage::PING, "", 3);
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->getStatusCode(0), DL_OK);

  const uint64_t dropped = drops.droppedAnswers();
  const uint64_t delivered = drain(slow, ZmqMessage::READ);
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(delivered, brokerCount(stats, "frontend-out/read"));
  EXPECT_EQ(dropped + delivered, kRequests);
  EXPECT_EQ(drops.droppedNotifications(), 0u);
}

// A provider that stops reading: a request beyond what its queue takes is
// not sent, and its client is told so at once instead of waiting out its
// time-out for an answer that cannot come.
TEST_F(BrokerTest, RequestsBeyondTheQueueOfAProviderThatStopsReadingAreRefusedAtOnce) {
  m_config.settings.serverZmqHighWaterMark = kTinyQueue;
  m_config.options.brokerPeerQueueMaxCount = 0;
  startBroker();
  ProviderPeer& stuck = provider("stuck");
  ASSERT_EQ(stuck.registerNode("st/x"), DL_OK);
  Peer& asker = client("asker");

  constexpr uint32_t kRequests = 3000;
  uint64_t refused = 0;
  auto take = [&](long waitMs) {
    while (MessagePtr answer = asker.receive(waitMs)) {
      EXPECT_EQ(answer->getStatusCode(0), DL_TOO_MANY_OPERATIONS);
      ++refused;
    }
  };
  for (uint32_t i = 0; i < kRequests; ++i) {
    ZmqMessage read(ZmqMessage::READ, "st/x", i + 1, Variant());
    asker.send(read);
    take(0);
  }
  take(kSilenceMs);
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, kRequests) << "what the provider's queue took was sent";
}

TEST_F(BrokerTest, AnswersAndNotificationsWaitForAClientThatStopsReading) {
  m_config.settings.serverZmqHighWaterMark = kTinyQueue;
  startBroker();
  ProviderPeer& prov = provider("prov");
  ASSERT_EQ(prov.registerNode("s/**"), DL_OK);
  Peer& slow = client("slow", kSlowClientQueue);
  Peer& other = client("other");

  ZmqMessage subscribe(ZmqMessage::SUBSCRIPTION, "s/v", 40, Variant());
  const Variant properties = subscriptionProperties();
  subscribe.setData(&properties, 0);
  slow.send(subscribe);
  MessagePtr atProvider = prov.receiveRequest();
  ASSERT_TRUE(atProvider);
  const ZmqMessage envelope(*atProvider, true);
  atProvider->setStatusCode(DL_OK, 0);
  prov.send(*atProvider);
  ASSERT_TRUE(slow.receive());

  // Far more than the sockets hold, none of it read for now.
  constexpr uint64_t kPublished = 1500;
  constexpr uint64_t kRequests = 1000;
  for (uint64_t i = 0; i < kPublished; ++i) prov.send(*notification(envelope, 40));
  for (uint64_t i = 0; i < kRequests; ++i) {
    ZmqMessage read(ZmqMessage::READ, "nobody/here", static_cast<uint32_t>(i + 1), Variant());
    slow.send(read);
  }
  // The broker goes on serving others meanwhile.
  MessagePtr pong = request(other, ZmqMessage::PING, "", 3);
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->getStatusCode(0), DL_OK);

  uint64_t notifications = 0;
  uint64_t answers = 0;
  while (MessagePtr message = slow.receive(kSilenceMs)) {
    const uint32_t kind = message->getMessageType(0).type;
    if (kind == ZmqMessage::NOTIFICATION) ++notifications;
    if (kind == ZmqMessage::READ) {
      EXPECT_EQ(message->getRequestID(0), answers + 1);  // in order
      EXPECT_EQ(message->getStatusCode(0), DL_INVALID_ADDRESS);
      ++answers;
    }
  }
  EXPECT_EQ(notifications, kPublished);
  EXPECT_EQ(answers, kRequests);
  const PeerQueues& drops = BrokerTestAccess::outgoing(*m_broker);
  EXPECT_EQ(drops.droppedNotifications(), 0u);
  EXPECT_EQ(drops.droppedAnswers(), 0u);
}

}  // namespace comm::datalayer::test
