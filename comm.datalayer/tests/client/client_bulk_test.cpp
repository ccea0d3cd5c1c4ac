// Bulk requests and the subscription entry points of the client, against a
// ROUTER socket that plays the broker.

#include <set>

#include "client_fixture.h"
#include "comm/datalayer/c/datalayer_client_c.h"
#include "support/client_test_access.h"
#include "notify_info_generated.h"
#include "sub_properties_generated.h"
#include "support/message_values.h"

namespace comm::datalayer::test {
namespace {

std::vector<BulkRequest> requestsFor(int count, const std::string& prefix = "node/") {
  std::vector<BulkRequest> requests(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    requests[static_cast<size_t>(i)].address = prefix + std::to_string(i);
    requests[static_cast<size_t>(i)].data.setValue(int32_t{i});
  }
  return requests;
}

// Subscription properties with the given id; its keep-alives are far off.
Variant propertiesNamed(const std::string& id) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreateSubscriptionProperties(builder, builder.CreateString(id), 600000));
  Variant properties;
  properties.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return properties;
}

// What a subscription's callback was given, and on which thread.
struct Notified {
  std::mutex mutex;
  struct Call {
    DlResult result;
    std::vector<NotifyItem> items;
    std::thread::id thread;
  };
  std::vector<Call> calls;
  IClient::NotifyCallback callback() {
    return [this](DlResult result, const std::vector<NotifyItem>& items) {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back({result, items, std::this_thread::get_id()});
    };
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
  }
};

NotifyType notifyTypeOf(const NotifyItem& item) {
  if (item.info.getType() != VariantType::FLATBUFFERS) return static_cast<NotifyType>(-1);
  return GetNotifyInfo(item.info.getData())->notifyType();
}

class ClientBulkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_context = zmq_ctx_new();
    m_endpoint = "inproc://" + uniqueName("client-bulk-");
    m_fake = std::make_unique<FakeBroker>(m_context, m_endpoint);
    ASSERT_TRUE(m_fake->bound());
  }
  void TearDown() override {
    m_client.reset();
    m_fake.reset();
    zmq_ctx_term(m_context);
  }

  Client& connect(uint32_t bulkMax, uint32_t maximumSize = 0, ClientOptions options = fastOptions()) {
    m_client = std::make_unique<Client>(m_context, m_endpoint, nullptr, nullptr, std::move(options));
    MessagePtr capabilities = m_fake->receive();
    EXPECT_TRUE(capabilities);
    if (capabilities) m_fake->answerCapabilities(*capabilities, bulkMax, maximumSize);
    // The request leaves the open list before its answer is stored: wait
    // for the stored values themselves.
    EXPECT_TRUE(eventually([&] {
      return m_client->getOpenRequests() == 0 && ClientTestAccess::bulkMax(*m_client) == bulkMax &&
             ClientTestAccess::maximumMessageSize(*m_client) == maximumSize;
    }));
    return *m_client;
  }

  // The next message a subscription sends to the broker; keep-alives are
  // answered on the way.
  MessagePtr nextSubscriptionMessage(long timeoutMs = kWaitMs) {
    return m_fake->receiveSkipping({ZmqMessage::KEEPALIVE}, timeoutMs);
  }

  void* m_context = nullptr;
  std::string m_endpoint;
  std::unique_ptr<FakeBroker> m_fake;
  std::unique_ptr<Client> m_client;
};

TEST_F(ClientBulkTest, EntriesTravelInMessagesOfAtMostBulkMaxAndAnswersKeepRequestOrder) {
  Client& client = connect(3);
  std::vector<BulkResponse> responses;
  DlResult result;
  std::thread caller([&] { result = client.readBulkSync(requestsFor(7), &responses, ""); });

  std::vector<MessagePtr> messages;
  std::set<uint32_t> ids;
  for (int m = 0; m < 3; ++m) {
    MessagePtr message = m_fake->receiveRequest();
    ASSERT_TRUE(message);
    for (uint64_t n = 0; n < message->getDataCount(); ++n) ids.insert(message->getRequestID(n));
    messages.push_back(std::move(message));
  }
  ASSERT_EQ(messages[0]->getDataCount(), 3u);
  ASSERT_EQ(messages[1]->getDataCount(), 3u);
  ASSERT_EQ(messages[2]->getDataCount(), 1u);
  EXPECT_EQ(ids.size(), 7u);
  EXPECT_EQ(ids.count(0), 0u);
  Variant sent;
  ASSERT_EQ(messageValue(*messages[1], sent, 2), DL_OK);
  EXPECT_EQ(sent.getInt32(), 5);
  EXPECT_STREQ(messages[1]->getAddressString(2), "node/5");

  // Answered last message first; one entry fails.
  for (int m = 2; m >= 0; --m) {
    ZmqMessage& message = *messages[static_cast<size_t>(m)];
    answerAll(message, "bulk");
    if (m == 1) {
      clearEntryData(message, 0);
      message.setStatusCode(DL_INVALID_ADDRESS, 0);
    }
    for (uint64_t n = 0; n < message.getDataCount(); ++n) message.setTimestamp(1000 + n, n);
    m_fake->send(message);
  }
  caller.join();
  EXPECT_EQ(result, DL_OK);
  ASSERT_EQ(responses.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(responses[i].address, "node/" + std::to_string(i));
    if (i == 3) {
      EXPECT_EQ(responses[i].result, DL_INVALID_ADDRESS);
      EXPECT_EQ(responses[i].data.getType(), VariantType::UNKNOWN);
    } else {
      EXPECT_EQ(responses[i].result, DL_OK);
      EXPECT_EQ(stringOf(responses[i].data), "node/" + std::to_string(i) + "@bulk");
    }
    EXPECT_EQ(responses[i].timestamp, 1000 + i % 3);
  }
}

TEST_F(ClientBulkTest, WithoutBulkMaxEveryEntryIsASingleRequest) {
  Client& client = connect(0);
  std::vector<BulkResponse> responses;
  std::thread caller([&] { EXPECT_EQ(client.writeBulkSync(requestsFor(5), &responses, ""), DL_OK); });
  for (int i = 0; i < 5; ++i) {
    MessagePtr message = m_fake->receiveRequest();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->getDataCount(), 1u);
    EXPECT_EQ(message->getMessageType(0).type, ZmqMessage::WRITE);
    answerAll(*message, "w");
    m_fake->send(*message);
  }
  caller.join();
  ASSERT_EQ(responses.size(), 5u);
  EXPECT_EQ(stringOf(responses[4].data), "node/4@w");
}

// An entry whose value cannot go on the wire is answered at once with the
// refusal; the others travel and are answered as usual, so the bulk call
// still ends (were the refusal not answered, the call would wait forever;
// were the entry sent without its value, a create would be done without it).
TEST_F(ClientBulkTest, EntryWithAValueThatCannotTravelIsRefusedAloneAndTheCallEnds) {
  constexpr auto kNoWireType = static_cast<VariantType>(40);
  struct Row {
    uint32_t bulkMax;
    size_t messages;
  };
  const Row rows[] = {{0, 2}, {2, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bulkMax);
    TearDown();
    SetUp();
    Client& client = connect(row.bulkMax);
    std::vector<BulkRequest> requests = requestsFor(3);
    ASSERT_EQ(requests[1].data.setType(kNoWireType), DL_OK);
    std::vector<BulkResponse> responses;
    DlResult result = DL_FAILED;
    std::thread caller([&] { result = client.createBulkSync(requests, &responses, ""); });
    std::vector<std::string> sent;
    for (size_t m = 0; m < row.messages; ++m) {
      MessagePtr message = m_fake->receiveRequest();
      ASSERT_TRUE(message);
      for (uint64_t n = 0; n < message->getDataCount(); ++n) {
        sent.emplace_back(message->getAddressString(n));
        Variant value;
        ASSERT_EQ(messageValue(*message, value, n), DL_OK);
        EXPECT_EQ(value.getType(), VariantType::INT32);
      }
      answerAll(*message, "c");
      m_fake->send(*message);
    }
    caller.join();
    EXPECT_EQ(result, DL_OK);
    EXPECT_EQ(sent, (std::vector<std::string>{"node/0", "node/2"}));
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_EQ(responses[0].result, DL_OK);
    EXPECT_EQ(responses[1].result, DL_TYPE_MISMATCH);
    EXPECT_EQ(responses[1].address, "node/1");
    EXPECT_EQ(responses[2].result, DL_OK);
    EXPECT_FALSE(m_fake->receive(kSilenceMs));
  }
}

TEST_F(ClientBulkTest, EmptyBulkAnswersAtOnceOnTheCallingThread) {
  Client& client = connect(10);
  std::thread::id thread;
  size_t size = 99;
  ASSERT_EQ(client.readBulkAsync({},
                                 [&](const std::vector<BulkResponse>& responses) {
                                   thread = std::this_thread::get_id();
                                   size = responses.size();
                                 }, ""),
            DL_OK);
  EXPECT_EQ(thread, std::this_thread::get_id());
  EXPECT_EQ(size, 0u);
  std::vector<BulkResponse> responses(3);
  EXPECT_EQ(client.readBulkSync({}, &responses, ""), DL_OK);
  EXPECT_TRUE(responses.empty());
}

TEST_F(ClientBulkTest, OversizedBulkMessageAnswersEveryEntryAtOnce) {
  ClientOptions options = fastOptions();
  options.responseMs = 60000;
  Client& client = connect(10, 300, options);
  std::vector<BulkRequest> requests = requestsFor(5);
  for (BulkRequest& request : requests) request.data.setValue(std::string(100, 'x'));
  std::vector<BulkResponse> responses;
  // Would wait for the response time if only the first entry were answered.
  ASSERT_EQ(client.createBulkSync(requests, &responses, ""), DL_OK);
  ASSERT_EQ(responses.size(), 5u);
  for (const BulkResponse& response : responses) EXPECT_EQ(response.result, DL_TOO_MANY_OPERATIONS);
  EXPECT_FALSE(m_fake->receive(kSilenceMs));
}

TEST_F(ClientBulkTest, BulkKindsUseTheirMessageTypes) {
  Client& client = connect(4);
  using Sync = DlResult (Client::*)(const std::vector<BulkRequest>&, std::vector<BulkResponse>*,
                                    const std::string&);
  struct Case {
    const char* name;
    Sync call;
    uint32_t kind;
  };
  const Case cases[] = {
      {"read", &Client::readBulkSync, ZmqMessage::READ},
      {"write", &Client::writeBulkSync, ZmqMessage::WRITE},
      {"create", &Client::createBulkSync, ZmqMessage::CREATE},
      {"delete", &Client::deleteBulkSync, ZmqMessage::DELETE},
      {"browse", &Client::browseBulkSync, ZmqMessage::BROWSE},
      {"metadata", &Client::metadataBulkSync, ZmqMessage::METADATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BulkResponse> responses;
    std::thread caller([&] { EXPECT_EQ((client.*c.call)(requestsFor(2), &responses, ""), DL_OK); });
    MessagePtr message = m_fake->receiveRequest();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->getDataCount(), 2u);
    for (uint64_t n = 0; n < message->getDataCount(); ++n) EXPECT_EQ(message->getMessageType(n).type, c.kind);
    answerAll(*message, c.name);
    m_fake->send(*message);
    caller.join();
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(stringOf(responses[1].data), std::string("node/1@") + c.name);
  }
}

// The user's requests go to the client's subscription manager, not to the
// broker: creating sends nothing, and each node goes on a message of its own
// that carries the request id of the create.
TEST_F(ClientBulkTest, SubscriptionRequestsGoToTheManagerWhichSendsOneMessagePerNode) {
  Client& client = connect(0);
  Notified notified;
  EXPECT_EQ(client.createSubscriptionSync(propertiesNamed("sub1"), notified.callback(), ""), DL_OK);
  EXPECT_FALSE(m_fake->receive(kSilenceMs));
  EXPECT_EQ(client.subscribeSync("sub1", std::set<std::string>{"b", "a"}), DL_OK);
  EXPECT_EQ(client.subscribeSync("sub1", "c"), DL_OK);
  std::vector<std::string> nodes;
  std::set<uint32_t> requestIds;
  for (int i = 0; i < 3; ++i) {
    MessagePtr message = nextSubscriptionMessage();
    ASSERT_TRUE(message) << i;
    EXPECT_EQ(message->getMessageType(0).type, ZmqMessage::SUBSCRIPTION);
    EXPECT_EQ(message->getDataCount(), 1u);
    nodes.push_back(addressText(*message, 0));
    requestIds.insert(message->getRequestID(0));
  }
  EXPECT_EQ(nodes, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(requestIds.size(), 1u);

  EXPECT_EQ(client.unsubscribeSync("nope"), DL_INVALID_ADDRESS);
  Answer async;
  ASSERT_EQ(client.unsubscribeAsync("sub1", std::set<std::string>{"a"}, async.callback()), DL_OK);
  ASSERT_TRUE(async.done.waitFor());
  EXPECT_EQ(async.get(), DL_OK);
  MessagePtr unsubscribe = nextSubscriptionMessage();
  ASSERT_TRUE(unsubscribe);
  EXPECT_EQ(unsubscribe->getMessageType(0).type, ZmqMessage::UNSUBSCRIPTION);
  EXPECT_EQ(std::string(addressText(*unsubscribe, 0)), "a");
  EXPECT_EQ(requestIds.count(unsubscribe->getRequestID(0)), 1u);
  EXPECT_FALSE(nextSubscriptionMessage(kSilenceMs));
}

// What a C callback of notifications was given.
struct CNotifications {
  int calls = 0;
  uint32_t count = 0;
  std::vector<const void*> data;
  std::vector<const void*> info;
};

void recordNotification(DLR_RESULT, ::NotifyItem* items, uint32_t count, void* userData) {
  auto* seen = static_cast<CNotifications*>(userData);
  ++seen->calls;
  seen->count = count;
  for (uint32_t i = 0; i < count; ++i) {
    seen->data.push_back(items[i].data);
    seen->info.push_back(items[i].info);
  }
}

}  // namespace
}  // namespace comm::datalayer::test

namespace comm::datalayer {
// The wrapper the C subscription calls hand to the client.
IClient::NotifyCallback createNotify(DLR_CLIENT_NOTIFY_RESPONSE callback, void* userData);
}  // namespace comm::datalayer

namespace comm::datalayer::test {
namespace {

// The C subscription calls on a client: an address array becomes a set
// (each address once, in byte order), C input that cannot be read reaches
// nobody, and the client's own token text is kept for the caller.
TEST_F(ClientBulkTest, CSubscriptionCallsHandTheClientSetsAndRefuseWhatTheyCannotRead) {
  Client& client = connect(0);
  DLR_CLIENT handle = static_cast<IClient*>(&client);
  CNotifications seen;
  Variant properties = propertiesNamed("sub1");
  ASSERT_EQ(DLR_clientCreateSubscriptionSync(handle, &properties, recordNotification, &seen, nullptr), DL_OK);
  const char* repeated[] = {"b", "a", "b"};
  EXPECT_EQ(DLR_clientSubscribeMultiSync(handle, "sub1", repeated, 3), DL_OK);
  std::vector<std::string> nodes;
  for (int i = 0; i < 2; ++i) {
    MessagePtr message = nextSubscriptionMessage();
    ASSERT_TRUE(message) << i;
    EXPECT_EQ(message->getMessageType(0).type, ZmqMessage::SUBSCRIPTION);
    nodes.push_back(addressText(*message, 0));
  }
  EXPECT_EQ(nodes, (std::vector<std::string>{"a", "b"}));

  const char* withNull[] = {"c", nullptr};
  EXPECT_EQ(DLR_clientSubscribeMultiSync(handle, "sub1", withNull, 2), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientSubscribeMultiSync(handle, "sub1", nullptr, 1), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientUnsubscribeMultiSync(handle, "sub1", withNull, 2), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientCreateSubscriptionSync(handle, nullptr, recordNotification, &seen, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientSubscribeSync(handle, nullptr, "c"), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientSubscribeSync(handle, "sub1", nullptr), DL_INVALID_HANDLE);
  EXPECT_FALSE(nextSubscriptionMessage(kSilenceMs));

  DLR_clientSetAuthToken(handle, "not-a-token");
  const std::string first = DLR_clientGetAuthToken(handle);
  EXPECT_EQ(first, client.getAuthToken());
  EXPECT_EQ(std::string(DLR_clientGetAuthToken(handle)), first);
}

// One notification of three items reaches the C callback once, with three
// records that point into the client's items (lent, not copied).
TEST(CNotifyWrapper, ThreeItemsReachTheCallbackOnceAsRecordsIntoTheItems) {
  CNotifications seen;
  const IClient::NotifyCallback notify = createNotify(recordNotification, &seen);
  std::vector<NotifyItem> items(3);
  for (int i = 0; i < 3; ++i) items[static_cast<size_t>(i)].data.setValue(int32_t{i});
  notify(DL_OK, items);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.count, 3u);
  ASSERT_EQ(seen.data.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen.data[i], &items[i].data);
    EXPECT_EQ(seen.info[i], &items[i].info);
  }
}

// A timer of another component sends requests from the client thread while
// the thread's time-out handler is locked; a new subscription arms its
// timers in that handler. The subscription's hand-over does not hold the
// request lock meanwhile, so the two locks are never taken in both orders.
TEST_F(ClientBulkTest, ASubscriptionArmsItsTimersOutsideTheRequestLock) {
  Client& client = connect(0);
  TimeoutOnce timer;
  ASSERT_EQ(client.addTimeoutHandler(&timer), DL_OK);
  Signal sent;
  timer.setActive(0, [&] {
    client.pingAsync([](DlResult, const Variant*) {});
    sent.notify();
  });
  ASSERT_TRUE(sent.waitFor());
  ASSERT_TRUE(m_fake->receive());

  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreateSubscriptionProperties(builder, builder.CreateString("timers")));
  Variant properties;
  properties.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  EXPECT_EQ(client.createSubscriptionSync(properties, [](DlResult, const std::vector<NotifyItem>&) {}, ""), DL_OK);
  // Only the unanswered ping stays open.
  EXPECT_TRUE(eventually([&] { return client.getOpenRequests() == 1u; })) << client.getOpenRequests();
  client.removeTimeoutHandler(&timer);
}

TEST_F(ClientBulkTest, SubscriptionTrafficFromTheBrokerReachesTheCallbackOnTheClientThread) {
  Client& client = connect(0);
  Notified notified;
  ASSERT_EQ(client.createSubscriptionSync(propertiesNamed("sub"), notified.callback(), ""), DL_OK);
  ASSERT_EQ(client.subscribeSync("sub", "a/b"), DL_OK);
  MessagePtr request = nextSubscriptionMessage();
  ASSERT_TRUE(request);
  const struct {
    uint32_t kind;
    bool response;
    DlResult status;
  } sent[] = {
      {ZmqMessage::NOTIFICATION, false, DL_OK},
      {ZmqMessage::KEEPALIVE, true, DL_TIMEOUT},
      {ZmqMessage::NOTIFICATION_EVENT, false, DL_OK},
      {ZmqMessage::NOTIFICATION_BROWSE, false, DL_OK},
  };
  for (const auto& c : sent) {
    ZmqMessage notification(*request, true);
    notification.setMessageType(static_cast<ZmqMessage::MessageTypes>(c.kind), c.response, false, 0);
    notification.setRequestID(request->getRequestID(0), 0);
    notification.setStatusCode(c.status, 0);
    std::string address = "a/b";
    notification.setAddress(address, 0);
    m_fake->send(notification);
  }
  ASSERT_TRUE(eventually([&] { return notified.count() == 4; })) << notified.count();
  m_client.reset();
  std::lock_guard<std::mutex> lock(notified.mutex);
  for (const auto& call : notified.calls) {
    EXPECT_NE(call.thread, std::this_thread::get_id());
    ASSERT_EQ(call.items.size(), 1u);
  }
  EXPECT_EQ(notified.calls[0].result, DL_OK);
  EXPECT_EQ(notifyTypeOf(notified.calls[0].items[0]), NotifyType_Data);
  EXPECT_EQ(notified.calls[1].result, DL_TIMEOUT);
  EXPECT_EQ(notifyTypeOf(notified.calls[1].items[0]), NotifyType_Data);
  // An event without notify info has no info either.
  EXPECT_EQ(notified.calls[2].items[0].info.getType(), VariantType::UNKNOWN);
  EXPECT_EQ(notifyTypeOf(notified.calls[3].items[0]), NotifyType_Browse);
}

TEST_F(ClientBulkTest, SubscriptionRequestFromACallbackAlsoGoesToTheManager) {
  Client& client = connect(0);
  Notified notified;
  ASSERT_EQ(client.createSubscriptionSync(propertiesNamed("sub"), notified.callback(), ""), DL_OK);
  Answer inner;
  Answer ping;
  ASSERT_EQ(client.pingAsync([&](DlResult r, const Variant* v) {
    client.subscribeAsync("sub", "x/y", inner.callback());
    ping.callback()(r, v);
  }),
            DL_OK);
  MessagePtr request = m_fake->receive();
  ASSERT_TRUE(request);
  request->setStatusCode(DL_OK, 0);
  m_fake->send(*request);
  ASSERT_TRUE(ping.done.waitFor());
  ASSERT_TRUE(inner.done.waitFor());
  EXPECT_EQ(inner.get(), DL_OK);
  MessagePtr subscribe = nextSubscriptionMessage();
  ASSERT_TRUE(subscribe);
  EXPECT_EQ(subscribe->getMessageType(0).type, ZmqMessage::SUBSCRIPTION);
  EXPECT_EQ(std::string(addressText(*subscribe, 0)), "x/y");
  EXPECT_FALSE(nextSubscriptionMessage(kSilenceMs));
}

TEST_F(ClientBulkTest, DefaultSubscriptionManagerJudgesTheRequests) {
  Client& client = connect(0);
  Variant notProperties;
  notProperties.setValue(std::string("x"));
  EXPECT_EQ(client.createSubscriptionSync(notProperties, [](DlResult, const std::vector<NotifyItem>&) {}, ""),
            DL_RT_NOVALIDDATA);
  EXPECT_EQ(client.subscribeSync("unknown", "a/b"), DL_INVALID_ADDRESS);
  EXPECT_EQ(client.unsubscribeSync("unknown"), DL_INVALID_ADDRESS);
  EXPECT_FALSE(m_fake->receive(kSilenceMs));
}

TEST_F(ClientBulkTest, ClientDeletedInItsOwnNotifyCallbackGetsNoFurtherNotifications) {
  Client* client = &connect(0);
  ASSERT_EQ(m_client.release(), client);

  std::atomic<int> notified{0};
  std::atomic<int> notifiedAfterDelete{0};
  std::atomic<bool> deleteReturned{false};
  Signal deleted;
  ASSERT_EQ(client->createSubscriptionSync(propertiesNamed("sub"),
                                           [&](DlResult, const std::vector<NotifyItem>&) {
                                             if (deleteReturned.load()) ++notifiedAfterDelete;
                                             if (++notified != 1) return;
                                             delete client;
                                             deleteReturned.store(true);
                                             deleted.notify();
                                           }, ""),
            DL_OK);
  ASSERT_EQ(client->subscribeSync("sub", "a/b"), DL_OK);
  MessagePtr subscribe = nextSubscriptionMessage();
  ASSERT_TRUE(subscribe);
  Answer ping;
  ASSERT_EQ(client->pingAsync(ping.callback()), DL_OK);
  ASSERT_TRUE(nextSubscriptionMessage());
  // Two notifications that the client thread takes one after the other.
  for (int i = 0; i < 2; ++i) {
    ZmqMessage notification(*subscribe, true);
    notification.setMessageType(ZmqMessage::NOTIFICATION, false, false, 0);
    notification.setRequestID(subscribe->getRequestID(0), 0);
    std::string address = "a/b";
    notification.setAddress(address, 0);
    m_fake->send(notification);
  }

  ASSERT_TRUE(deleted.waitFor());
  // The open ping was answered by the delete.
  ASSERT_TRUE(ping.done.waitFor());
  EXPECT_EQ(ping.get(), DL_CLIENT_NOT_CONNECTED);
  std::this_thread::sleep_for(std::chrono::milliseconds(kSilenceMs));
  EXPECT_EQ(notified.load(), 1);
  EXPECT_EQ(notifiedAfterDelete.load(), 0);
}

// A caller that sees no open requests must see what their callbacks did:
// the request counts as open until its callback returns.
TEST_F(ClientBulkTest, NoOpenRequestsMeansTheirCallbacksAreDone) {
  Client& client = connect(4);
  std::atomic<bool> done{false};
  ASSERT_EQ(client.pingAsync([&](DlResult, const Variant*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done.store(true);
  }),
            DL_OK);
  MessagePtr request = m_fake->receive();
  ASSERT_TRUE(request);
  EXPECT_EQ(client.getOpenRequests(), 1u);
  request->setMessageType(ZmqMessage::PING, true, false, 0);
  m_fake->send(*request);
  ASSERT_TRUE(eventually([&] { return client.getOpenRequests() == 0; }));
  EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace comm::datalayer::test
