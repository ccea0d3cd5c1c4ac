/*
 * Checks how the broker watches over providers and how it splits, limits and merges requests, and
 * which endpoints it binds. Two timers drive the supervision tests: an idle provider is pinged
 * after serverIdlePingTimeout, and one that owes an answer is dropped after
 * serverWaitResponseTimeout. Tests shorten the timer they are about and lengthen the other, so
 * that a removal has one possible cause. Whether a provider is gone is seen from outside, by its
 * addresses turning into DL_INVALID_ADDRESS, or in the broker's directory. The settings have to be
 * in place before startBroker().
 */
#include <sys/stat.h>
#include "support/subscription_access.h"
#include "support/broker_access.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>

#include "broker_fixture.h"
#include "support/stats_count.h"
#include "platform/logsvc/log_services.h"
#include "testing/temp_folder.h"
#include "trace.h"

namespace comm::datalayer::test {
namespace {

// Short supervision so that silence is noticed quickly.
constexpr uint32_t kShortMs = 100;
// One minute, far longer than these tests run, which in effect switches a timer off.
constexpr uint32_t kLongMs = 60000;
// The shortest response time-out the server settings take.
constexpr uint32_t kResponseMs = 1000;

TEST_F(BrokerTest, IdleProviderIsPingedAndStaysWhenItAnswers) {
  m_config.settings.serverIdlePingTimeout = kShortMs;
  m_config.settings.serverWaitResponseTimeout = kResponseMs;
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("p/x"), DL_OK);
  // Three rounds show that an answered ping starts the idle time again and does not just delay the
  // removal once. Each ping has to be answered within kResponseMs.
  for (int round = 0; round < 3; ++round) {
    MessagePtr ping = prov.receive();
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->getMessageType(0).type, ZmqMessage::PING);
    ping->setStatusCode(DL_OK, 0);
    prov.send(*ping);
  }
  EXPECT_EQ(BrokerTestAccess::directory(*m_broker).getAllNodeNames(), std::vector<std::string>{"p/x"});
}

TEST_F(BrokerTest, ProviderSilentOnPingIsDroppedFromRouting) {
  m_config.settings.serverIdlePingTimeout = kShortMs;
  m_config.settings.serverWaitResponseTimeout = kResponseMs;
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("p/x"), DL_OK);
  // The provider never reads or answers the ping, so it should go after about 1100 ms: 100 ms idle
  // and 1000 ms waiting. The client notices when "p/x" is answered as an unknown address.
  EXPECT_TRUE(eventuallyAnswers(client(), "p/x", DL_INVALID_ADDRESS));
}

// The registration traffic and the supervision of a provider that falls
// silent are traced: the registrations and the ping as messages, the
// provider's removal as a warning.
TEST_F(BrokerTest, RegistrationsAndSupervisionAreTracedAtTheirLevels) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  // Attached before the broker starts, so that the first registration is already recorded. At the
  // end the order is reversed: the broker is stopped and deleted, then the service is detached,
  // and flush() comes before the entries are read.
  trace::datalayerTRACEENTITY.attach(&service);
  m_config.settings.serverIdlePingTimeout = kShortMs;
  m_config.settings.serverWaitResponseTimeout = kResponseMs;
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("t/a"), DL_OK);
  ASSERT_EQ(prov.registerNode("t/b"), DL_OK);
  EXPECT_EQ(prov.unregisterNode("t/b"), DL_OK);
  EXPECT_EQ(prov.registerNode("t/rt", ZmqMessage::REGISTER_RT), DL_OK);
  EXPECT_EQ(prov.registerNode("t/rt", ZmqMessage::UNREGISTER_RT), DL_OK);
  prov.registerNode("", ZmqMessage::REGISTER_SCOPE);
  MessagePtr ping = prov.receive();
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->getMessageType(0).type, ZmqMessage::PING);
  // Silent on the ping: the provider goes.
  EXPECT_TRUE(eventuallyAnswers(client(), "t/a", DL_INVALID_ADDRESS));
  m_broker->stop();
  m_broker.reset();
  trace::datalayerTRACEENTITY.detach(&service);
  service.flush();

  struct Line {
    const char* text;
    int level;  // 0 message, 1 warning
  };
  const Line lines[] = {
      {"Broker::registerServer", 0},     {"Broker::unregisterServer", 0},
      {"Broker::registerServerRT", 0},   {"Broker::unregisterServerRT", 0},
      {"Broker::registerScope", 0},      {"Broker::send ping to not used provider 0x", 0},
      {"Broker::no response from provider 0x", 1},
  };
  const std::vector<platform::logsvc::Entry> entries = record.entries();
  for (const Line& line : lines) {
    SCOPED_TRACE(line.text);
    // A line must start with the expected text and also have its length, because
    // "Broker::registerServer" is the beginning of "Broker::registerServerRT" as well: 22
    // characters against 24. Texts that end in "0x" are followed by a changing number, so for them
    // the beginning is enough.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const platform::logsvc::Entry& e) {
      return e.unit == "comm.datalayer.broker" && e.text.rfind(line.text, 0) == 0 &&
             (e.text.size() == std::strlen(line.text) || std::strstr(line.text, "0x") != nullptr);
    });
    ASSERT_NE(found, entries.end());
    EXPECT_EQ(platform::logsvc::levelOf(found->mainCode), line.level);
  }
}

TEST_F(BrokerTest, PingFromUnknownProviderCreatesSupervisedRecord) {
  m_config.settings.serverIdlePingTimeout = kShortMs;
  startBroker();
  ProviderPeer& prov = provider("pinger");
  ZmqMessage ping(ZmqMessage::PING, "", 1, Variant());
  prov.send(ping);
  MessagePtr brokerPing = prov.receive();
  ASSERT_TRUE(brokerPing);
  EXPECT_EQ(brokerPing->getMessageType(0).type, ZmqMessage::PING);
  // Identities are listed as hex text, two digits per byte: "pinger" is 70 69 6e 67 65 72. The
  // provider registered no address, so the ping alone made it known.
  EXPECT_EQ(BrokerTestAccess::directory(*m_broker).getIdentities(), std::vector<std::string>{"70696e676572"});
}

// The provider answers everything except one read; the open read must
// keep the response supervision armed however the other answers arrive:
// 0 a bulk answered at once, 1 interim keep-alives, 2 a browse answered,
// 3 a registration answered (it must not end the response supervision).
class OpenRequestSupervision : public BrokerTest, public ::testing::WithParamInterface<int> {};

// One read stays unanswered while other traffic of the same provider is completed, chosen by the
// parameter. The idle ping is set to a minute, so the removal at the end cannot come from a missed
// ping. If any of the other answers cleared the response timer, the provider would stay and the
// last check would fail.
TEST_P(OpenRequestSupervision, ProviderOwingAnAnswerIsDroppedAfterResponseTimeout) {
  m_config.settings.serverIdlePingTimeout = kLongMs;
  m_config.settings.serverWaitResponseTimeout = kResponseMs;
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("p/**"), DL_OK);
  ASSERT_EQ(prov.announceBulkMax(10), DL_OK);  // taken from known providers only
  Peer& cli = client();

  // The request that will never be answered.
  ZmqMessage owed(ZmqMessage::READ, "p/owed", 1, Variant());
  cli.send(owed);
  MessagePtr owedAtProvider = prov.receiveRequest();
  ASSERT_TRUE(owedAtProvider);

  switch (GetParam()) {
    case 0: {  // a bulk of three answered in one message
      // The announced limit of 10 lets the three entries travel together in one message. One
      // answer therefore settles three entries at once, and the count of open requests must fall
      // by these three and not take the owed read with it.
      ZmqMessage bulk(ZmqMessage::READ, "p/a", 2, Variant());
      bulk.addData("p/b", nullptr, 0);
      bulk.addData("p/c", nullptr, 0);
      cli.send(bulk);
      MessagePtr atProvider = prov.receiveRequest();
      ASSERT_TRUE(atProvider);
      ASSERT_EQ(atProvider->getDataCount(), 3u);
      ProviderPeer::answerAll(*atProvider, "bulk");
      prov.send(*atProvider);
      MessagePtr answer = cli.receive();
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->getDataCount(), 3u);
      break;
    }
    case 1: {  // interim keep-alives for the owed read
      for (int i = 0; i < 3; ++i) {
        // Built from the owed request, which supplies the way back to the client; type, request ID
        // and status are then set for the interim answer. The client sees each keep-alive, but the
        // read it belongs to is still owed afterwards.
        ZmqMessage keepalive(*owedAtProvider, true);
        keepalive.setMessageType(ZmqMessage::KEEPALIVE, false, false, 0);
        keepalive.setRequestID(1, 0);
        keepalive.setStatusCode(DL_OK, 0);
        prov.send(keepalive);
        MessagePtr atClient = cli.receive();
        ASSERT_TRUE(atClient);
        EXPECT_EQ(atClient->getMessageType(0).type, ZmqMessage::KEEPALIVE);
        EXPECT_EQ(atClient->getRequestID(0), 1u);
      }
      break;
    }
    case 2: {  // a browse answered by the provider
      ZmqMessage browse(ZmqMessage::BROWSE, "p", 3, Variant());
      cli.send(browse);
      MessagePtr atProvider = prov.receiveRequest();
      ASSERT_TRUE(atProvider);
      Variant names;
      names.setValue(std::vector<std::string>{"k"});
      atProvider->setData(&names, 0);
      atProvider->setStatusCode(DL_OK, 0);
      prov.send(*atProvider);
      ASSERT_TRUE(cli.receive());
      break;
    }
    case 3:
      // The broker's confirmation of this registration is traffic with the provider too, but it is
      // not an answer to the owed read.
      ASSERT_EQ(prov.registerNode("q/more"), DL_OK);
      break;
  }
  // Nothing answers the owed read: the provider goes.
  EXPECT_TRUE(eventuallyAnswers(cli, "p/other", DL_INVALID_ADDRESS));
}

// The values have to match the cases of the switch above. A value without a case would run no
// extra traffic and test the owed read alone.
INSTANTIATE_TEST_SUITE_P(Traffic, OpenRequestSupervision, ::testing::Values(0, 1, 2, 3));

// A single browse that a provider serves is booked for its answer only: it
// neither counts as outstanding nor arms the response timer, so a provider
// slow to answer it stays, and its late answer still reaches the client.
TEST_F(BrokerTest, SingleBrowseAtAProviderArmsNoResponseTimeout) {
  m_config.settings.serverIdlePingTimeout = kLongMs;
  m_config.settings.serverWaitResponseTimeout = kResponseMs;
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("p/**"), DL_OK);
  Peer& cli = client();
  ZmqMessage browse(ZmqMessage::BROWSE, "p", 3, Variant());
  cli.send(browse);
  MessagePtr atProvider = prov.receiveRequest();
  ASSERT_TRUE(atProvider);
  EXPECT_EQ(atProvider->getMessageType(0).type, ZmqMessage::BROWSE);
  // Twice the response time-out, so a timer armed by the browse would have run out and removed the
  // provider before the directory is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(kResponseMs * 2));
  EXPECT_EQ(BrokerTestAccess::directory(*m_broker).getIdentities().size(), 1u);
  Variant names;
  names.setValue(std::vector<std::string>{"k"});
  atProvider->setData(&names, 0);
  atProvider->setStatusCode(DL_OK, 0);
  prov.send(*atProvider);
  MessagePtr answer = cli.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
  EXPECT_EQ(answer->getRequestID(0), 3u);
}

// A subscriber repeats its subscribe while the provider is busy; the
// provider answers one with a notification, and the subscription ends:
// the repeats owe no answer any more, the provider stays.
TEST_F(BrokerTest, EndedSubscriptionLeavesNoSubscribeOpen) {
  m_config.settings.serverIdlePingTimeout = kLongMs;
  m_config.settings.serverWaitResponseTimeout = kResponseMs;
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("s/**"), DL_OK);
  Peer& cli = client();
  MessagePtr first;
  // All three subscribes use request ID 7, and the provider receives each of them. The first is
  // kept for the notification below; the other two are never answered.
  for (int i = 0; i < 3; ++i) {
    ZmqMessage subscribe(ZmqMessage::SUBSCRIPTION, "s/a", 7, Variant());
    const Variant properties = subscriptionProperties();
    subscribe.setData(&properties, 0);
    cli.send(subscribe);
    MessagePtr atProvider = prov.receiveRequest();
    ASSERT_TRUE(atProvider);
    if (!first) first = std::move(atProvider);
  }
  // The kept subscribe is turned into a notification and sent back along its own route, so the
  // client hears from the subscription without a direct answer to the subscribe.
  first->setMessageType(ZmqMessage::NOTIFICATION, false, false, 0);
  first->setStatusCode(DL_OK, 0);
  prov.send(*first);
  ASSERT_TRUE(cli.receive());
  ZmqMessage unsubscribe(ZmqMessage::UNSUBSCRIPTION, "s/a", 7, Variant());
  cli.send(unsubscribe);
  MessagePtr atProvider = prov.receiveRequest();
  ASSERT_TRUE(atProvider);
  atProvider->setStatusCode(DL_OK, 0);
  prov.send(*atProvider);
  ASSERT_TRUE(cli.receive());

  // Well past the response supervision with nothing asked.
  std::this_thread::sleep_for(std::chrono::milliseconds(kResponseMs * 2));
  // A read that reaches the provider proves that it is still routed to. Had one of the unanswered
  // subscribes stayed open, the provider would have been dropped during the 2000 ms of sleep and
  // this read would be refused.
  ZmqMessage read(ZmqMessage::READ, "s/x", 8, Variant());
  cli.send(read);
  MessagePtr reached = prov.receiveRequest();
  ASSERT_TRUE(reached) << "the provider was dropped";
  ProviderPeer::answerAll(*reached, "still");
  prov.send(*reached);
  MessagePtr answer = cli.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
}

// A keep-alive is passed on to the client but must not close the request. If it did, the real
// answer would no longer match an open request and would be dropped, as answers nobody waits for
// are.
TEST_F(BrokerTest, KeepaliveKeepsRequestOpenUntilTheRealAnswer) {
  m_config.settings.serverWaitResponseTimeout = kLongMs;
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("k"), DL_OK);
  Peer& cli = client();
  ZmqMessage read(ZmqMessage::READ, "k", 9, Variant());
  cli.send(read);
  MessagePtr atProvider = prov.receiveRequest();
  ASSERT_TRUE(atProvider);
  ZmqMessage keepalive(*atProvider, true);
  keepalive.setMessageType(ZmqMessage::KEEPALIVE, false, false, 0);
  keepalive.setRequestID(9, 0);
  keepalive.setStatusCode(DL_OK, 0);
  prov.send(keepalive);
  ASSERT_TRUE(cli.receive());
  EXPECT_EQ(BrokerTestAccess::directory(*m_broker).getIdentities().size(), 1u);

  ProviderPeer::answerAll(*atProvider, "late");
  prov.send(*atProvider);
  MessagePtr answer = cli.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(0).type, ZmqMessage::READ);
  EXPECT_EQ(stringValue(*answer), "k@late");
}

// Five entries go out as four parts: "a/x" and "a/y" as single messages, since that provider
// announced no bulk, "b/1" and "b/2" together, and "nowhere" answered by the broker itself. The
// client has to put the answers together from several messages, in whatever order they come.
TEST_F(BrokerTest, BulkIsSplitByProviderAndItsBulkMax) {
  startBroker();
  ProviderPeer& singles = provider("singles");  // announces nothing: bulkMax 0
  ProviderPeer& bulky = provider("bulky");
  ASSERT_EQ(singles.registerNode("a/x"), DL_OK);
  ASSERT_EQ(singles.registerNode("a/y"), DL_OK);
  ASSERT_EQ(bulky.registerNode("b/**"), DL_OK);
  ASSERT_EQ(bulky.announceBulkMax(100), DL_OK);
  Peer& cli = client();

  ZmqMessage bulk(ZmqMessage::READ, "a/x", 5, Variant());
  for (const char* address : {"b/1", "a/y", "nowhere", "b/2"}) bulk.addData(address, nullptr, 0);
  cli.send(bulk);

  // Neither provider has answered yet, so the first message can only be the broker's own part,
  // with just the unknown address in it.
  MessagePtr partial = cli.receive();
  ASSERT_TRUE(partial);
  // The broker's own partial answer is not counted as sent.
  const StatsProvider& stats = BrokerTestAccess::statistics(*m_broker);
  EXPECT_EQ(brokerCount(stats, "frontend-out/read"), 0u);
  ASSERT_EQ(partial->getDataCount(), 1u);
  EXPECT_STREQ(partial->getAddressString(0), "nowhere");
  EXPECT_EQ(partial->getStatusCode(0), DL_INVALID_ADDRESS);

  std::set<std::string> singleAddresses;
  for (int i = 0; i < 2; ++i) {
    MessagePtr one = singles.receiveRequest();
    ASSERT_TRUE(one);
    ASSERT_EQ(one->getDataCount(), 1u);
    singleAddresses.insert(one->getAddressString(0));
    ProviderPeer::answerAll(*one, "s");
    singles.send(*one);
  }
  EXPECT_EQ(singleAddresses, (std::set<std::string>{"a/x", "a/y"}));
  MessagePtr both = bulky.receiveRequest();
  ASSERT_TRUE(both);
  ASSERT_EQ(both->getDataCount(), 2u);
  ProviderPeer::answerAll(*both, "b");
  bulky.send(*both);

  // Three messages bring four values: two singles and one bulk of two. Values are collected in a
  // set because the order between the providers is not fixed.
  std::set<std::string> answered;
  for (int i = 0; i < 3; ++i) {
    MessagePtr answer = cli.receive();
    ASSERT_TRUE(answer);
    for (uint64_t n = 0; n < answer->getDataCount(); ++n) {
      EXPECT_EQ(answer->getStatusCode(n), DL_OK);
      answered.insert(stringValue(*answer, n));
    }
  }
  EXPECT_EQ(answered, (std::set<std::string>{"a/x@s", "a/y@s", "b/1@b", "b/2@b"}));
  // One count per provider answer passed on (counted just after the send).
  EXPECT_TRUE(eventually([&] { return brokerCount(stats, "frontend-out/read") == 3u; }));
  // The request counts once as it came in, however many parts it was split into.
  EXPECT_EQ(brokerCount(stats, "frontend-in/read"), 1u);
}

TEST_F(BrokerTest, BulkAboveTheLimitIsRefusedEntryByEntry) {
  m_config.settings.maxBulkRequest = 3;
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("a/**"), DL_OK);
  Peer& cli = client();
  // The limit itself is still accepted, one more is not: 3 entries pass and 4 are refused. The
  // message starts with "a/0" and the inner loop adds the rest, so the entry count equals the loop
  // value, which also serves as request ID.
  for (int entries : {3, 4}) {
    ZmqMessage bulk(ZmqMessage::READ, "a/0", static_cast<uint32_t>(entries), Variant());
    for (int i = 1; i < entries; ++i) bulk.addData("a/" + std::to_string(i), nullptr, 0);
    cli.send(bulk);
    if (entries == 3) {
      MessagePtr single = prov.receiveRequest();
      ASSERT_TRUE(single);  // accepted: the provider announced no bulk, the first single arrives
      continue;
    }
    MessagePtr refused = cli.receive();
    ASSERT_TRUE(refused);
    ASSERT_EQ(refused->getDataCount(), 4u);
    // The refusal keeps the shape of the request and gives each entry its own status, so a client
    // that reads entry by entry finds no gap. None of the four is carried out, not even the first
    // three.
    for (uint64_t n = 0; n < 4; ++n) EXPECT_EQ(refused->getStatusCode(n), DL_TOO_MANY_OPERATIONS);
  }
  // Both bulks came in; the refusal is not counted as sent.
  const StatsProvider& stats = BrokerTestAccess::statistics(*m_broker);
  EXPECT_EQ(brokerCount(stats, "frontend-in/read"), 2u);
  EXPECT_EQ(brokerCount(stats, "frontend-out/read"), 0u);
}

TEST_F(BrokerTest, BrowseIsAnsweredFromDirectoryOrMergedWithProviderNames) {
  startBroker();
  ProviderPeer& left = provider("left");
  ProviderPeer& right = provider("right");
  ASSERT_EQ(left.registerNode("x/a"), DL_OK);
  ASSERT_EQ(right.registerNode("y/b"), DL_OK);
  ASSERT_EQ(left.registerNode("w/*"), DL_OK);
  ASSERT_EQ(right.registerNode("w/z"), DL_OK);
  ASSERT_EQ(right.registerNode("w/a"), DL_OK);
  Peer& cli = client();

  MessagePtr root = request(cli, ZmqMessage::BROWSE, "", 1);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->getStatusCode(0), DL_OK);
  EXPECT_EQ(stringList(*root), (std::vector<std::string>{"w", "x", "y"}));

  MessagePtr leaf = request(cli, ZmqMessage::BROWSE, "x/a", 2);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->getStatusCode(0), DL_OK);
  EXPECT_TRUE(stringList(*leaf).empty());

  ZmqMessage browse(ZmqMessage::BROWSE, "w", 3, Variant());
  cli.send(browse);
  MessagePtr atLeft = left.receiveRequest();
  ASSERT_TRUE(atLeft);
  EXPECT_EQ(atLeft->getMessageType(0).type, ZmqMessage::BROWSE);
  Variant names;
  // The list has an empty name, a repeat and "z", which is registered as "w/z" too. Together with
  // "w/a" the result is a, p, q, z: "z" appears once and "a" is added although the provider did
  // not name it.
  names.setValue(std::vector<std::string>{"q", "", "p", "z", "q"});
  atLeft->setData(&names, 0);
  atLeft->setStatusCode(DL_OK, 0);
  left.send(*atLeft);
  MessagePtr merged = cli.receive();
  ASSERT_TRUE(merged);
  // One list in name order: the node's names without empty ones and
  // repeats, and the registered names it did not give.
  EXPECT_EQ(stringList(*merged), (std::vector<std::string>{"a", "p", "q", "z"}));

  MessagePtr unknown = request(cli, ZmqMessage::BROWSE, "nothing/here", 4);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->getStatusCode(0), DL_INVALID_ADDRESS);
}

TEST_F(BrokerTest, BrowseThroughOneSegmentWildcardBecomesMetadataProbe) {
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("m/*/leaf"), DL_OK);
  Peer& cli = client();
  ZmqMessage browse(ZmqMessage::BROWSE, "m/any/leaf", 8, Variant());
  cli.send(browse);
  MessagePtr probe = prov.receiveRequest();
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->getMessageType(0).type, ZmqMessage::METADATA);
  EXPECT_TRUE(probe->getMessageType(0).probe);
  // A probe that fails in a general way does not count as "does not exist": the client still gets
  // DL_OK with an empty list. DL_INVALID_ADDRESS is handled differently, as the next test shows.
  probe->setStatusCode(DL_FAILED, 0);
  prov.send(*probe);
  MessagePtr answer = cli.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getRequestID(0), 8u);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
  EXPECT_TRUE(stringList(*answer).empty());
}

// "m/*" stands for objects made at run time and "m/*/state/x" for what each
// of them has: the names below an object come from that template, and only
// the provider knows whether an object of the browsed name exists.
TEST_F(BrokerTest, BrowseOfAnObjectThatDoesNotExistBelowAWildcardIsAnInvalidAddress) {
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("m/*"), DL_OK);
  ASSERT_EQ(prov.registerNode("m/*/state/x"), DL_OK);
  Peer& cli = client();
  struct Case {
    DLR_RESULT providerAnswer;
    DLR_RESULT expected;
    std::vector<std::string> names;
  };
  const Case cases[] = {{DL_INVALID_ADDRESS, DL_INVALID_ADDRESS, {}}, {DL_OK, DL_OK, {"state"}}};
  uint32_t id = 20;
  for (const Case& c : cases) {
    ZmqMessage browse(ZmqMessage::BROWSE, "m/obj", ++id, Variant());
    cli.send(browse);
    MessagePtr probe = prov.receiveRequest();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->getMessageType(0).type, ZmqMessage::METADATA);
    EXPECT_TRUE(probe->getMessageType(0).probe);
    probe->setStatusCode(c.providerAnswer, 0);
    prov.send(*probe);
    MessagePtr answer = cli.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->getRequestID(0), id);
    EXPECT_EQ(answer->getStatusCode(0), c.expected);
    if (c.expected == DL_OK) {
      EXPECT_EQ(stringList(*answer), c.names);
    }
  }
}

TEST_F(BrokerTest, RealtimeRegistrationsRouteNothingAndGoWithTheProvider) {
  m_config.settings.serverIdlePingTimeout = kShortMs;
  m_config.settings.serverWaitResponseTimeout = kResponseMs;
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("rt/mem", ZmqMessage::REGISTER_RT), DL_OK);
  ASSERT_EQ(prov.registerNode("n"), DL_OK);
  // Realtime registrations live in a directory of their own. The read below looks in the normal
  // one and so finds no "rt/mem", although the registration succeeded.
  EXPECT_EQ(BrokerTestAccess::realtimeDirectory(*m_broker).getAllNodeNames(), std::vector<std::string>{"rt/mem"});
  MessagePtr read = request(client(), ZmqMessage::READ, "rt/mem", 1);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->getStatusCode(0), DL_INVALID_ADDRESS);
  // Silent on the idle ping: dropped from both directories.
  EXPECT_TRUE(eventuallyAnswers(client(), "n", DL_INVALID_ADDRESS));
  // The provider's removal from the normal directory is what the line above waits for; the
  // realtime entry must be gone by then as well.
  EXPECT_TRUE(BrokerTestAccess::realtimeDirectory(*m_broker).getAllNodeNames().empty());
}

// ------------------------------------------------------------- endpoints

TEST_F(BrokerTest, EndpointsAreRecordedAndIpcCarriesRequests) {
  startBroker();
  EXPECT_EQ(m_broker->getBindNode(BindNode::INPROC_FRONTEND), m_config.frontendInproc);
  EXPECT_EQ(m_broker->getBindNode(BindNode::INPROC_BACKEND), m_config.backendInproc);
  // The IPC endpoints lie below the base path, in one folder for each side, with the port number
  // as file name. TCP stays unbound with the settings used here and is reported as an empty
  // string, not as an error.
  const std::string ipcFrontend = m_broker->getBindNode(BindNode::IPC_FRONTEND);
  EXPECT_EQ(ipcFrontend, "ipc://" + m_baseDir + "/.datalayer/frontend/2069");
  EXPECT_EQ(m_broker->getBindNode(BindNode::IPC_BACKEND), "ipc://" + m_baseDir + "/.datalayer/backend/2070");
  EXPECT_EQ(m_broker->getBindNode(BindNode::TCP_FRONTEND), "");

  // These two peers connect to the IPC endpoints directly, so both legs of the request and of the
  // answer go through IPC.
  ProviderPeer ipcProvider(m_context, m_broker->getBindNode(BindNode::IPC_BACKEND));
  ASSERT_EQ(ipcProvider.registerNode("ipc/node"), DL_OK);
  Peer ipcClient(m_context, ipcFrontend);
  ZmqMessage read(ZmqMessage::READ, "ipc/node", 4, Variant());
  ipcClient.send(read);
  MessagePtr atProvider = ipcProvider.receiveRequest();
  ASSERT_TRUE(atProvider);
  ProviderPeer::answerAll(*atProvider, "ipc");
  ipcProvider.send(*atProvider);
  MessagePtr answer = ipcClient.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(stringValue(*answer), "ipc/node@ipc");
}

TEST_F(BrokerTest, SecondBrokerOnSameBasePathIsRefusedAndFirstKeepsItsEndpoints) {
  startBroker();
  // A context of its own: the second broker's in-process endpoints are
  // the same names.
  void* otherContext = zmq_ctx_new();
  std::unique_ptr<Broker> other = BrokerTestAccess::make(otherContext, m_config);
  // In-process names are separate for each zmq context, so the second broker does not fail on
  // those. What stops it is the base path that the first one holds.
  EXPECT_EQ(other->start(), DL_ALREADY_EXISTS);
  EXPECT_FALSE(BrokerTestAccess::isRunning(*other));

  // A new connection over IPC shows that the refused start did not remove or replace the first
  // broker's socket files.
  Peer ipcClient(m_context, m_broker->getBindNode(BindNode::IPC_FRONTEND));
  ZmqMessage ping(ZmqMessage::PING, "", 3, Variant());
  ipcClient.send(ping);
  MessagePtr answer = ipcClient.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);

  // Once the first one stops, the base path is free again.
  m_broker->stop();
  EXPECT_EQ(other->start(), DL_OK);
  EXPECT_EQ(other->stop(), DL_OK);
  // The broker must be gone before the context ends, because zmq_ctx_term() blocks while sockets
  // of that context are still open.
  other.reset();
  zmq_ctx_term(otherContext);
}

TEST_F(BrokerTest, BasePathBelowPlainFileLeavesIpcUnboundOnly) {
  const std::string file = m_baseDir + "/plain";
  std::ofstream(file) << "x";
  // No folder can be made below a plain file, so the IPC endpoints cannot be created. The start
  // still succeeds, and clients reach the broker in-process.
  m_config.basePath = file;
  startBroker();
  EXPECT_EQ(m_broker->getBindNode(BindNode::IPC_FRONTEND), "");
  EXPECT_EQ(m_broker->getBindNode(BindNode::IPC_BACKEND), "");
  MessagePtr answer = request(client(), ZmqMessage::PING, "", 1);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_OK);
}

TEST_F(BrokerTest, TakenTcpPortMovesTheBindTwoPortsUp) {
  // Occupy a free port, then ask the broker for exactly that one.
  void* blocker = zmq_socket(m_context, ZMQ_ROUTER);
  int linger = 0;
  zmq_setsockopt(blocker, ZMQ_LINGER, &linger, sizeof linger);
  ASSERT_EQ(zmq_bind(blocker, "tcp://127.0.0.1:*"), 0);
  char endpoint[256];
  size_t size = sizeof endpoint;
  zmq_getsockopt(blocker, ZMQ_LAST_ENDPOINT, endpoint, &size);
  const uint32_t taken = static_cast<uint32_t>(std::stoul(std::string(endpoint).substr(std::string(endpoint).rfind(':') + 1)));

  m_config.settings.tcpPortFrontend = taken;
  startBroker();
  const std::string bound = m_broker->getBindNode(BindNode::TCP_FRONTEND);
  ASSERT_EQ(bound.rfind("tcp://127.0.0.1:", 0), 0u) << bound;
  const uint32_t port = static_cast<uint32_t>(std::stoul(bound.substr(bound.rfind(':') + 1)));
  // The port has to be higher by an even number, not by exactly two, since the next candidate may
  // be in use by another program: from 40001 the bind may end at 40003 or at 40005.
  EXPECT_GT(port, taken);
  EXPECT_EQ((port - taken) % 2, 0u);

  Peer tcpClient(m_context, bound);
  ZmqMessage ping(ZmqMessage::PING, "", 3, Variant());
  tcpClient.send(ping);
  EXPECT_TRUE(tcpClient.receive());
  zmq_close(blocker);
}

TEST(BrokerDirectories, CreateDirTreeMakesParentsAndRefusesFiles) {
  std::string pattern = testing_support::tempPattern("broker-dir-XXXXXX");
  // mkdtemp() replaces the X characters in place, so the path is copied to base after the call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string base = pattern;
  EXPECT_EQ(Broker::createDirTreeRecursive((base + "/a/b/c").c_str()), DL_OK);
  struct stat st {};
  EXPECT_EQ(stat((base + "/a/b/c").c_str(), &st), 0);
  std::ofstream(base + "/file") << "x";
  // "file" exists but is not a folder, so nothing can be made below it and the call has to report
  // that. The root folder in the next check exists already, which counts as success.
  EXPECT_EQ(Broker::createDirTreeRecursive((base + "/file/sub").c_str()), DL_CREATION_FAILED);
  EXPECT_EQ(Broker::createDirTreeRecursive("/"), DL_OK);
  std::error_code ignored;
  // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
  std::filesystem::remove_all(base, ignored);
}

}  // namespace
}  // namespace comm::datalayer::test

namespace comm::datalayer::test {
namespace {

// A subscribe request with several entries passes the subscription limits
// entry by entry like a single one. Sent on to the providers as one bulk,
// unbooked, it would get past every limit of the broker.
TEST_F(BrokerTest, BulkSubscribeEntriesPassTheSubscriptionLimitsOneByOne) {
  // The bookkeeping refuses a subscribe request without usable properties,
  // as both entries here are.
  startBroker();
  ProviderPeer& prov = provider();
  ASSERT_EQ(prov.registerNode("s/a"), DL_OK);
  ASSERT_EQ(prov.registerNode("s/b"), DL_OK);
  // With a limit of 100 the two entries would fit into one message to the provider. Silence there
  // is then due to the refusal and not to a missing bulk ability.
  ASSERT_EQ(prov.announceBulkMax(100), DL_OK);
  Peer& cli = client();

  ZmqMessage bulk(ZmqMessage::SUBSCRIPTION, "s/a", 9, Variant());
  bulk.addData("s/b", nullptr, 0);
  cli.send(bulk);
  std::set<std::string> refused;
  // The refusals may come in one message or in two, so the loop receives at most twice and stops
  // as soon as both addresses have been seen.
  for (int i = 0; i < 2; ++i) {
    MessagePtr answer = cli.receive();
    ASSERT_TRUE(answer);
    for (uint64_t n = 0; n < answer->getDataCount(); ++n) {
      EXPECT_EQ(answer->getStatusCode(n), DL_INVALID_CONFIGURATION);
      refused.insert(answer->getAddressString(n));
    }
    if (refused.size() == 2) break;
  }
  EXPECT_EQ(refused, (std::set<std::string>{"s/a", "s/b"}));
  EXPECT_FALSE(prov.receiveRequest(kSilenceMs));
  m_broker->stop();
}

}  // namespace
}  // namespace comm::datalayer::test
