// The client's request path against a ROUTER socket that plays the broker.

#include <flatbuffers/flatbuffers.h>

#include <cstring>
#include <set>

#include "client_fixture.h"
#include "support/client_test_access.h"
#include "support/message_values.h"

namespace comm::datalayer::test {
namespace {

// Builds a 16-byte header frame by hand, for answers that the message class is not asked to
// compose. The first four bytes stay zero; kind, request id and status follow at offsets 4, 8 and
// 12 in the byte order of the host.
std::string header(uint32_t kind, uint32_t requestId, uint32_t status) {
  std::string h(16, '\0');
  std::memcpy(h.data() + 4, &kind, 4);
  std::memcpy(h.data() + 8, &requestId, 4);
  std::memcpy(h.data() + 12, &status, 4);
  return h;
}

// Puts a four-byte type code in front of the payload and checks nothing, so a test can pair a type
// with bytes that do not fit it.
std::string valueFrame(uint32_t type, const std::string& payload) {
  std::string frame(4, '\0');
  std::memcpy(frame.data(), &type, 4);
  return frame + payload;
}

// Gives each test its own context, endpoint and hand-played broker. The test thread usually plays
// the broker, so a synchronous client call needs a thread of its own: made on the test thread, it
// would wait for an answer that the same thread has yet to send.
class ClientRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The broker and the client share this context because an inproc endpoint can only be reached
    // from within the context it was bound in.
    m_context = zmq_ctx_new();
    m_endpoint = "inproc://" + uniqueName("client-fake-");
    m_fake = std::make_unique<FakeBroker>(m_context, m_endpoint);
    ASSERT_TRUE(m_fake->bound());
  }
  // The order matters: zmq_ctx_term blocks until the sockets of the context are closed, so the
  // client and the fake broker have to go first. The client goes before the broker, so its
  // endpoint still exists while the client shuts down.
  void TearDown() override {
    m_client.reset();
    m_fake.reset();
    zmq_ctx_term(m_context);
  }

  // A client connected to the fake broker whose capabilities request has
  // been answered.
  Client& connect(ClientOptions options = fastOptions(), uint32_t bulkMax = 0, uint32_t maximumSize = 0) {
    m_client = std::make_unique<Client>(m_context, m_endpoint, nullptr, nullptr, std::move(options));
    // Takes the message with receive, because receiveRequest would answer a capabilities request
    // with a plain DL_OK and keep it from the test.
    MessagePtr capabilities = m_fake->receive();
    // The checks here are EXPECT and not ASSERT, since a fatal gtest assertion returns without a
    // value and does not compile in a function that returns a reference.
    EXPECT_TRUE(capabilities);
    if (capabilities) {
      EXPECT_EQ(capabilities->getMessageType(0).type, ZmqMessage::CAPABILITIES);
      m_fake->answerCapabilities(*capabilities, bulkMax, maximumSize);
    }
    // The answer is handled on the client thread. Waiting until no request is open ensures that
    // the limits have arrived and that a test starts from a count of zero.
    EXPECT_TRUE(eventually([&] { return m_client->getOpenRequests() == 0; }));
    return *m_client;
  }

  void* m_context = nullptr;
  std::string m_endpoint;
  std::unique_ptr<FakeBroker> m_fake;
  std::unique_ptr<Client> m_client;
};

// Builds the client directly instead of through connect, because the unanswered first request is
// itself under test.
TEST_F(ClientRequestTest, InprocClientIsConnectedAtOnceAndAsksCapabilitiesFirstWithIdTwo) {
  m_client = std::make_unique<Client>(m_context, m_endpoint, nullptr, nullptr, fastOptions());
  EXPECT_TRUE(m_client->isConnected());
  EXPECT_EQ(m_client->getConnectStatus(), DL_OK);
  MessagePtr first = m_fake->receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getMessageType(0).type, ZmqMessage::CAPABILITIES);
  EXPECT_EQ(first->getRequestID(0), 2u);
  const std::string inproc = m_client->getAddress(Client::INPROC_ADDRESS);
  // Searching backwards from position 0 can only match at the start, so a result of 0 means that
  // the address begins with this prefix.
  EXPECT_EQ(inproc.rfind("inproc://toclient-", 0), 0u);
  EXPECT_EQ(m_client->getAddress(Client::MONITOR_ADDRESS), inproc + "-mon");
  EXPECT_EQ(m_client->getAddress(static_cast<Client::StringID>(99)), "");
}

// Follows one read both ways: the argument 5 and the address go out, and the value, the status and
// the timestamp come back through the callback. The slashes at both ends of the address are gone
// by the time the broker sees it.
TEST_F(ClientRequestTest, ReadAsyncAnswerRunsCallbackOnClientThreadWithValueAndDetail) {
  Client& client = connect();
  Answer answer;
  Variant args;
  args.setValue(int32_t{5});
  ASSERT_EQ(client.readAsync("/motion/axs/x/", args, answer.detailCallback(), ""), DL_OK);
  MessagePtr request = m_fake->receiveRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->getMessageType(0).type, ZmqMessage::READ);
  EXPECT_STREQ(request->getAddressString(0), "motion/axs/x");
  Variant sent;
  ASSERT_EQ(messageValue(*request, sent, 0), DL_OK);
  EXPECT_EQ(sent.getInt32(), 5);
  // A value with eight different bytes would show up a truncated or reordered timestamp when it is
  // compared with the detail below.
  request->setTimestamp(0x1122334455667788ull, 0);
  answerAll(*request, "p");
  m_fake->send(*request);

  // The callback stores its fields before it notifies, so once this wait succeeds they can be read
  // here without the lock.
  ASSERT_TRUE(answer.done.waitFor());
  EXPECT_EQ(answer.get(), DL_OK);
  EXPECT_EQ(stringOf(answer.value), "motion/axs/x@p");
  EXPECT_NE(answer.thread, std::this_thread::get_id());
  ASSERT_TRUE(answer.hasDetail);
  ASSERT_EQ(answer.detail.getType(), VariantType::FLATBUFFERS);
  // The detail is read without a generated class: field index 0 is turned into its vtable offset,
  // and the last argument is the default returned if the field is absent.
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(answer.detail.getData());
  EXPECT_EQ(table->GetField<uint64_t>(flatbuffers::FieldIndexToOffset(0), 0), 0x1122334455667788ull);
}

// The read carries an empty Variant and the broker adds no data, so the callback gets a null value
// pointer. The detail is still passed, as it does not depend on a value.
TEST_F(ClientRequestTest, AnswerWithoutDataGivesNullValueButADetail) {
  Client& client = connect();
  Answer answer;
  ASSERT_EQ(client.readAsync("a/b", Variant(), answer.detailCallback(), ""), DL_OK);
  MessagePtr request = m_fake->receiveRequest();
  ASSERT_TRUE(request);
  request->setStatusCode(DL_OK_NO_CONTENT, 0);
  m_fake->send(*request);
  ASSERT_TRUE(answer.done.waitFor());
  EXPECT_EQ(answer.get(), DL_OK_NO_CONTENT);
  EXPECT_FALSE(answer.hasValue);
  EXPECT_TRUE(answer.hasDetail);
}

// The answers are sent as raw frames so that their value frame can contradict its type code. In
// each case the callback still gets a Variant, not a null pointer, and the client has to stay
// usable for the next case.
TEST_F(ClientRequestTest, BrokenAnswerFramesGiveEmptyValueAndProtocolError) {
  Client& client = connect();
  struct Case {
    const char* name;
    std::string frame;
    DlResult result;
    VariantType type;
  };
  // The length of 6 takes in the terminating NUL, which a string payload must have; the case with
  // "abc" leaves it out.
  std::string goodString = valueFrame(12, std::string("hello", 6));
  // Two outcomes are kept apart. A known type with a payload that does not fit gives
  // DL_COMM_PROTOCOL_ERROR, such as 3 bytes for an int16 array, which needs a multiple of 2. A
  // code of 30, or a frame too short to hold a code, gives DL_OK with an UNKNOWN value.
  const Case cases[] = {
      {"short scalar", valueFrame(6, "\x01\x02"), DL_COMM_PROTOCOL_ERROR, VariantType::UNKNOWN},
      {"string without NUL", valueFrame(12, "abc"), DL_COMM_PROTOCOL_ERROR, VariantType::UNKNOWN},
      {"string array without final NUL", valueFrame(24, std::string("a\0b", 3)), DL_COMM_PROTOCOL_ERROR,
       VariantType::UNKNOWN},
      {"type code 30", valueFrame(30, std::string(8, '\0')), DL_OK, VariantType::UNKNOWN},
      {"shorter than a type code", std::string("\x06\x00", 2), DL_OK, VariantType::UNKNOWN},
      {"int16 array of odd size", valueFrame(16, "abc"), DL_COMM_PROTOCOL_ERROR, VariantType::UNKNOWN},
      {"good string", goodString, DL_OK, VariantType::STRING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer;
    ASSERT_EQ(client.readAsync("a/b", Variant(), answer.callback(), ""), DL_OK);
    MessagePtr request = m_fake->receiveRequest();
    ASSERT_TRUE(request);
    const uint32_t kind = ZmqMessage::READ | wire::kResponseFlag;
    // The answer has to repeat the id of the request, because the client finds the open request by
    // it. The address frame is 4 bytes long as it includes the NUL.
    m_fake->sendRaw(*request, {header(kind, request->getRequestID(0), 0), std::string("a/b", 4), c.frame});
    ASSERT_TRUE(answer.done.waitFor());
    EXPECT_EQ(answer.get(), c.result);
    EXPECT_TRUE(answer.hasValue);
    EXPECT_EQ(answer.value.getType(), c.type);
  }
}

// Sets the id counter by hand to reach the wrap without issuing billions of requests. The first
// read gets id 1 and stays unanswered, so that this id is still taken when the counter comes
// round.
TEST_F(ClientRequestTest, RequestIdsWrapPastZeroAndSkipIdsStillOpen) {
  Client& client = connect();
  ClientTestAccess::setLastRequestId(client, 0);
  Answer first;
  ASSERT_EQ(client.readAsync("a/first", Variant(), first.callback(), ""), DL_OK);
  MessagePtr firstRequest = m_fake->receiveRequest();
  ASSERT_TRUE(firstRequest);
  EXPECT_EQ(firstRequest->getRequestID(0), 1u);

  // From here the next id is 0xFFFFFFFF, and the one after it would wrap to 0.
  ClientTestAccess::setLastRequestId(client, 0xFFFFFFFEu);
  Answer second;
  Answer third;
  ASSERT_EQ(client.readAsync("a/second", Variant(), second.callback(), ""), DL_OK);
  ASSERT_EQ(client.readAsync("a/third", Variant(), third.callback(), ""), DL_OK);
  MessagePtr secondRequest = m_fake->receiveRequest();
  MessagePtr thirdRequest = m_fake->receiveRequest();
  ASSERT_TRUE(secondRequest && thirdRequest);
  EXPECT_EQ(secondRequest->getRequestID(0), 0xFFFFFFFFu);
  // 0 is never used and 1 is still open: the next free id follows.
  EXPECT_EQ(thirdRequest->getRequestID(0), 2u);

  // Answering all three shows that the ids still lead to the right callbacks after the wrap, since
  // each value carries the address of its own read.
  for (ZmqMessage* request : {firstRequest.get(), secondRequest.get(), thirdRequest.get()}) {
    answerAll(*request, "ok");
    m_fake->send(*request);
  }
  ASSERT_TRUE(first.done.waitFor());
  ASSERT_TRUE(second.done.waitFor());
  ASSERT_TRUE(third.done.waitFor());
  EXPECT_EQ(stringOf(first.value), "a/first@ok");
  EXPECT_EQ(stringOf(second.value), "a/second@ok");
  EXPECT_EQ(stringOf(third.value), "a/third@ok");
}

TEST_F(ClientRequestTest, KeepalivesWithTheRequestsIdKeepItOpenUntilItsAnswer) {
  ClientOptions options = fastOptions();
  // Short enough that the 18 rounds of 50 ms below, 900 ms in all, cover three response times.
  options.responseMs = 300;
  Client& client = connect(options);
  Answer answer;
  ASSERT_EQ(client.readAsync("slow/node", Variant(), answer.callback(), ""), DL_OK);
  MessagePtr request = m_fake->receiveRequest();
  ASSERT_TRUE(request);
  const uint32_t id = request->getRequestID(0);
  // Keep-alives for three response times. The response time-out still
  // fires meanwhile and pings the broker, which answers.
  int pings = 0;
  for (int i = 0; i < 18; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Built from the request to carry its envelope, since a ROUTER socket picks the receiver by
    // the leading identity frame.
    ZmqMessage keepalive(*request, true);
    keepalive.setMessageType(ZmqMessage::KEEPALIVE, true, false, 0);
    keepalive.setRequestID(id, 0);
    keepalive.setStatusCode(DL_OK, 0);
    m_fake->send(keepalive);
    // A wait of 0 drains what has already arrived without delaying the next keep-alive. The pings
    // have to be answered, because an unanswered one would disconnect the client and end the open
    // read.
    while (MessagePtr other = m_fake->receive(0)) {
      ASSERT_EQ(other->getMessageType(0).type, ZmqMessage::PING);
      ++pings;
      other->setStatusCode(DL_OK, 0);
      m_fake->send(*other);
    }
    ASSERT_EQ(answer.done.count(), 0) << "after keep-alive " << i;
  }
  // Without a ping the response time-out would never have fired, and the test would not show that
  // the keep-alives held the request open against it.
  EXPECT_GE(pings, 1);
  answerAll(*request, "late");
  m_fake->send(*request);
  ASSERT_TRUE(answer.done.waitFor());
  EXPECT_EQ(answer.get(), DL_OK);
  EXPECT_EQ(stringOf(answer.value), "slow/node@late");
  EXPECT_TRUE(client.isConnected());
}

TEST_F(ClientRequestTest, RequestExpiresWhileTrafficForOtherIdsKeepsArriving) {
  ClientOptions options = fastOptions();
  options.responseMs = 300;
  Client& client = connect(options);
  Answer silent;
  ASSERT_EQ(client.readAsync("silent/node", Variant(), silent.callback(), ""), DL_OK);
  MessagePtr request = m_fake->receiveRequest();
  ASSERT_TRUE(request);
  const uint32_t id = request->getRequestID(0);
  // Notifications and keep-alives for another id every 40 ms, 4 s in all:
  // the silent request expires while they still arrive, not only once they
  // stop (a client with a busy subscription would otherwise wait for good).
  int sent = 0;
  // Stops as soon as the silent request is answered. With a response time of 300 ms that should be
  // after roughly 8 rounds of 40 ms, far from the limit of 100.
  for (int i = 0; i < 100 && silent.done.count() == 0; ++i, ++sent) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ZmqMessage other(*request, true);
    other.setMessageType(i % 2 == 0 ? ZmqMessage::KEEPALIVE : ZmqMessage::NOTIFICATION, true, false, 0);
    // The offset of 1000 keeps this id clear of the few that the client has given out here.
    other.setRequestID(id + 1000, 0);
    other.setStatusCode(DL_OK, 0);
    m_fake->send(other);
  }
  ASSERT_TRUE(silent.done.waitFor());
  EXPECT_EQ(silent.get(), DL_TIMEOUT);
  // A count of 100 would mean that the request only expired after the traffic had ended.
  EXPECT_LT(sent, 100);
  // An answer after the expiry finds no request and is ignored.
  answerAll(*request, "late");
  m_fake->send(*request);
  std::this_thread::sleep_for(std::chrono::milliseconds(kSilenceMs));
  // The count is still 1, so the late answer did not run the callback a second time.
  EXPECT_EQ(silent.done.count(), 1);
}

// The callback runs on the client thread, which also delivers answers. A synchronous call made
// there would wait for an answer that its own thread must deliver, so each of the five calls
// returns DL_WOULD_BLOCK instead.
TEST_F(ClientRequestTest, SynchronousCallFromCallbackWouldBlockAndSendsNothing) {
  Client& client = connect();
  Signal done;
  std::vector<DlResult> inner;
  ASSERT_EQ(client.pingAsync([&](DlResult, const Variant*) {
    Variant value;
    Variant detail;
    std::vector<BulkResponse> responses;
    inner.push_back(client.readSync("a/b", &value, ""));
    inner.push_back(client.readSync("a/b", &value, &detail, ""));
    inner.push_back(client.pingSync());
    inner.push_back(client.readBulkSync({BulkRequest{"a/b", Variant()}}, &responses, ""));
    inner.push_back(client.subscribeSync("sub", "a/b"));
    done.notify();
  }),
            DL_OK);
  // Uses receive because the ping is the message under test, and receiveRequest would answer it
  // unseen.
  MessagePtr ping = m_fake->receive();
  ASSERT_TRUE(ping);
  ping->setStatusCode(DL_OK, 0);
  m_fake->send(*ping);
  ASSERT_TRUE(done.waitFor());
  ASSERT_EQ(inner.size(), 5u);
  for (DlResult r : inner) EXPECT_EQ(r, DL_WOULD_BLOCK);
  // The refused calls must not leave a request behind at the broker.
  EXPECT_FALSE(m_fake->receive(kSilenceMs));
}

TEST_F(ClientRequestTest, EmptyCallbacksAreRefusedAndTheClientGoesOn) {
  Client& client = connect();
  EXPECT_EQ(client.readAsync("a/b", Variant(), IClient::ResponseCallback(), ""), DL_INVALID_VALUE);
  EXPECT_EQ(client.readAsync("a/b", Variant(), IClient::ResponseDetailCallback(), ""), DL_INVALID_VALUE);
  EXPECT_EQ(client.pingAsync(IClient::ResponseCallback()), DL_INVALID_VALUE);
  EXPECT_EQ(client.readBulkAsync({BulkRequest{"a/b", Variant()}}, IClient::BulkCallback(), ""), DL_INVALID_VALUE);
  // Only the notify callback is empty here; the response callback is valid, so the refusal is due
  // to the former.
  EXPECT_EQ(client.createSubscriptionAsync(Variant(), IClient::NotifyCallback(), [](DlResult, const Variant*) {}, ""),
            DL_INVALID_VALUE);
  // The refusal is the return value itself: no request was opened and no callback is due later.
  EXPECT_EQ(client.getOpenRequests(), 0u);
  EXPECT_FALSE(m_fake->receive(kSilenceMs));

  // A round trip shows that the client thread still works after the refusals. The call blocks, so
  // it runs beside the test thread, which answers it.
  std::thread caller([&] { EXPECT_EQ(client.pingSync(), DL_OK); });
  MessagePtr ping = m_fake->receive();
  ASSERT_TRUE(ping);
  ping->setStatusCode(DL_OK, 0);
  m_fake->send(*ping);
  caller.join();
}

// A client whose reads cannot be issued: the asynchronous twin refuses the
// request and never calls back, as a request refused before it is sent.
class UnissuedReadClient : public Client {
 public:
  using Client::Client;
  // Both overloads are replaced because the test below calls readSync with and without a detail
  // and expects this DL_FAILED from each.
  DlResult readAsync(const std::string&, const Variant&, const ResponseCallback&, const std::string&) override {
    return DL_FAILED;
  }
  DlResult readAsync(const std::string&, const Variant&, const ResponseDetailCallback&,
                     const std::string&) override {
    return DL_FAILED;
  }
};

// Waiting for a callback that never comes would block the caller for good:
// a synchronous call whose request was not issued answers that failure.
TEST_F(ClientRequestTest, SynchronousCallsWhoseRequestIsNotIssuedAnswerItsFailureAtOnce) {
  // A local client replaces the one of the fixture. It is destroyed when the test body ends,
  // before TearDown terminates the context it uses.
  UnissuedReadClient client(m_context, m_endpoint, nullptr, nullptr, fastOptions());
  MessagePtr capabilities = m_fake->receive();
  ASSERT_TRUE(capabilities);
  m_fake->answerCapabilities(*capabilities, 0, 0);
  Variant value;
  Variant detail;
  DlResult plain;
  DlResult withDetail;
  std::thread caller([&] {
    plain = client.readSync("a/b", &value, "");
    withDetail = client.readSync("a/b", &value, &detail, "");
  });
  // The join makes the two results written by the caller thread visible here. It would hang if one
  // of the calls waited for a callback.
  caller.join();
  EXPECT_EQ(plain, DL_FAILED);
  EXPECT_EQ(withDetail, DL_FAILED);
  EXPECT_FALSE(m_fake->receive(kSilenceMs));
}

// The target starts with old content in both cases, so a call that left the variable alone would
// be noticed. An answer without data has to reset it to UNKNOWN.
TEST_F(ClientRequestTest, SynchronousReadCopiesTheValueOrEmptiesIt) {
  Client& client = connect();
  struct Case {
    const char* name;
    bool withData;
  };
  for (const Case c : {Case{"with value", true}, Case{"without value", false}}) {
    SCOPED_TRACE(c.name);
    Variant value;
    value.setValue(std::string("old content"));
    DlResult result;
    std::thread caller([&] { result = client.readSync("a/b", &value, ""); });
    MessagePtr request = m_fake->receiveRequest();
    ASSERT_TRUE(request);
    if (c.withData) {
      answerAll(*request, "new");
    } else {
      // The message that came in is reused as the answer, so its data is cleared to make sure that
      // none goes back.
      clearEntryData(*request, 0);
      request->setStatusCode(DL_OK, 0);
    }
    m_fake->send(*request);
    caller.join();
    EXPECT_EQ(result, DL_OK);
    if (c.withData) {
      EXPECT_EQ(stringOf(value), "a/b@new");
    } else {
      EXPECT_EQ(value.getType(), VariantType::UNKNOWN);
    }
  }
}

TEST_F(ClientRequestTest, SynchronousReadWithoutValuePointerSendsNoDataAndReturnsTheResult) {
  Client& client = connect();
  DlResult result;
  std::thread caller([&] { result = client.readSync("a/b", nullptr, ""); });
  MessagePtr request = m_fake->receiveRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->getData(0), nullptr);
  // The answer does carry a value, which has nowhere to go. The unusual status shows that the
  // result of the answer is passed on and not just replaced by DL_OK.
  answerAll(*request, "dropped", DL_OK_NO_CONTENT);
  m_fake->send(*request);
  caller.join();
  EXPECT_EQ(result, DL_OK_NO_CONTENT);
}

// The broker announces a limit of 1000. A write of 2000 characters is accepted by the call, but
// its callback gets the failure from the client itself; one of 10 characters reaches the broker.
TEST_F(ClientRequestTest, MessageLargerThanBrokerLimitIsAnsweredLocallyAndNotSent) {
  Client& client = connect(fastOptions(), 0, 1000);
  EXPECT_EQ(ClientTestAccess::maximumMessageSize(client), 1000u);
  Variant big;
  big.setValue(std::string(2000, 'x'));
  Answer answer;
  ASSERT_EQ(client.writeAsync("a/b", big, answer.callback(), ""), DL_OK);
  ASSERT_TRUE(answer.done.waitFor());
  EXPECT_EQ(answer.get(), DL_TOO_MANY_OPERATIONS);
  EXPECT_FALSE(answer.hasValue);
  EXPECT_FALSE(m_fake->receive(kSilenceMs));

  Variant small;
  small.setValue(std::string(10, 'x'));
  Answer fits;
  ASSERT_EQ(client.writeAsync("a/b", small, fits.callback(), ""), DL_OK);
  EXPECT_TRUE(m_fake->receiveRequest());
  // The open request is answered by the destruction, while fits lives.
  m_client.reset();
  EXPECT_EQ(fits.get(), DL_CLIENT_NOT_CONNECTED);
}

// The answer has status DL_OK, so only its content can tell the client that it is unusable. The
// request still counts as answered, and both limits stay 0.
TEST_F(ClientRequestTest, CapabilitiesThatDoNotVerifyLeaveBulkAndSizeLimitsOff) {
  m_client = std::make_unique<Client>(m_context, m_endpoint, nullptr, nullptr, fastOptions());
  MessagePtr capabilities = m_fake->receive();
  ASSERT_TRUE(capabilities);
  Variant garbage;
  const uint8_t bytes[16] = {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  garbage.setFlatbuffers(bytes, sizeof bytes);
  capabilities->setData(&garbage, 0);
  capabilities->setStatusCode(DL_OK, 0);
  m_fake->send(*capabilities);
  ASSERT_TRUE(eventually([&] { return m_client->getOpenRequests() == 0; }));
  EXPECT_EQ(ClientTestAccess::bulkMax(*m_client), 0u);
  EXPECT_EQ(ClientTestAccess::maximumMessageSize(*m_client), 0u);
}

// An unknown setting is refused, while the four others are accepted with a long time that does not
// disturb the test. The read is then left unanswered so that it expires by the response time.
TEST_F(ClientRequestTest, TimeoutSettingsAreCheckedAndTheResponseTimeIsUsed) {
  Client& client = connect();
  EXPECT_EQ(client.setTimeout(static_cast<TimeoutSetting>(5), 1), DL_INVALID_VALUE);
  for (TimeoutSetting setting : {IDLE, RECONNECT, SEND_HWM, RECEIVE_HWM}) {
    EXPECT_EQ(client.setTimeout(setting, 40000), DL_OK);
  }
  EXPECT_EQ(client.setTimeout(RESPONSE, 200), DL_OK);
  Answer answer;
  ASSERT_EQ(client.readAsync("a/b", Variant(), answer.callback(), ""), DL_OK);
  ASSERT_TRUE(m_fake->receiveRequest());
  ASSERT_TRUE(answer.done.waitFor());
  EXPECT_EQ(answer.get(), DL_TIMEOUT);
}

// A new response time is the period of the response time-out from then
// on; it does not make the time-out fire (and ping the broker) at once.
TEST_F(ClientRequestTest, ResponseTimeSetWhileARequestIsOpenSendsNothingEarly) {
  ClientOptions options = fastOptions();
  options.responseMs = 1500;
  Client& client = connect(options);
  Answer answer;
  ASSERT_EQ(client.readAsync("a/b", Variant(), answer.callback(), ""), DL_OK);
  ASSERT_TRUE(m_fake->receiveRequest());
  for (TimeoutSetting setting : {RESPONSE, IDLE, SEND_HWM}) EXPECT_EQ(client.setTimeout(setting, 1500), DL_OK);
  // Watches for 500 ms of the 1500 ms response time. Neither a ping nor an expiry may occur in
  // that span, although the times were set while the read was open.
  EXPECT_FALSE(m_fake->receive(500));
  EXPECT_EQ(answer.done.count(), 0);
  ASSERT_TRUE(answer.done.waitFor());
  EXPECT_EQ(answer.get(), DL_TIMEOUT);
}

TEST_F(ClientRequestTest, FailedPingDisconnectsWithTimeoutAndTheClientConnectsAgain) {
  ClientOptions options = fastOptions();
  options.responseMs = 200;
  Client& client = connect(options);
  Answer answer;
  ASSERT_EQ(client.readAsync("a/b", Variant(), answer.callback(), ""), DL_OK);
  ASSERT_TRUE(m_fake->receiveRequest());
  // No answer: the request expires, then the broker is pinged.
  ASSERT_TRUE(answer.done.waitFor());
  EXPECT_EQ(answer.get(), DL_TIMEOUT);
  // Read with receive, as are the capabilities further down, because receiveRequest would answer
  // both kinds and so hide the disconnection.
  MessagePtr ping = m_fake->receive();
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->getMessageType(0).type, ZmqMessage::PING);
  // The unanswered ping disconnects; the client then connects anew and asks
  // for the capabilities again.
  MessagePtr capabilities = m_fake->receive();
  ASSERT_TRUE(capabilities);
  EXPECT_EQ(capabilities->getMessageType(0).type, ZmqMessage::CAPABILITIES);
  m_fake->answerCapabilities(*capabilities, 0, 0);
  EXPECT_TRUE(eventually([&] { return client.getConnectStatus() == DlResult(DL_OK); }));
  // A response time set before survives the reconnection.
  Answer again;
  ASSERT_EQ(client.readAsync("a/b", Variant(), again.callback(), ""), DL_OK);
  ASSERT_TRUE(m_fake->receiveRequest());
  ASSERT_TRUE(again.done.waitFor());
  EXPECT_EQ(again.get(), DL_TIMEOUT);
}

// The client starts with a response time of 60 s, which is then lowered to 200 ms. If the
// reconnection brought back the first value, the last read would not expire until a minute had
// passed.
TEST_F(ClientRequestTest, SetTimeoutFromAnotherThreadSurvivesReconnect) {
  ClientOptions options = fastOptions();
  options.responseMs = 60000;
  Client& client = connect(options);
  ASSERT_EQ(client.setTimeout(RESPONSE, 200), DL_OK);
  // After 100 ms without traffic the client pings on its own, so the test needs no request to
  // provoke the disconnection.
  ASSERT_EQ(client.setTimeout(IDLE, 100), DL_OK);
  // The idle ping stays unanswered and disconnects the client.
  MessagePtr ping = m_fake->receive();
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->getMessageType(0).type, ZmqMessage::PING);
  MessagePtr capabilities = m_fake->receive();
  ASSERT_TRUE(capabilities);
  ASSERT_EQ(capabilities->getMessageType(0).type, ZmqMessage::CAPABILITIES);
  m_fake->answerCapabilities(*capabilities, 0, 0);
  Answer answer;
  ASSERT_EQ(client.readAsync("a/b", Variant(), answer.callback(), ""), DL_OK);
  ASSERT_TRUE(m_fake->receiveRequest());
  ASSERT_TRUE(answer.done.waitFor());
  EXPECT_EQ(answer.get(), DL_TIMEOUT);
}

TEST_F(ClientRequestTest, DestroyingAClientAnswersItsOpenRequestsBeforeOnDestroyed) {
  std::vector<std::string> events;
  std::mutex eventLock;
  // Built directly because connect passes no callback for the destruction. The list and its lock
  // are declared first and outlive the client, whose callbacks use both by reference.
  m_client = std::make_unique<Client>(
      m_context, m_endpoint,
      [&](Client*) {
        std::lock_guard<std::mutex> lock(eventLock);
        events.push_back("destroyed");
      },
      nullptr, fastOptions());
  MessagePtr capabilities = m_fake->receive();
  ASSERT_TRUE(capabilities);
  m_fake->answerCapabilities(*capabilities, 0, 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(m_client->readAsync("a/b", Variant(),
                                  [&](DlResult r, const Variant*) {
                                    std::lock_guard<std::mutex> lock(eventLock);
                                    events.push_back(r.toString());
                                  }, ""),
              DL_OK);
  }
  // Taking all three reads without an answer makes sure that they were sent and are still open
  // when the client is destroyed.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(m_fake->receiveRequest());
  m_client.reset();
  // The list is read without the lock because the destruction has already run every callback:
  // three answers and then the notice, 4 entries.
  ASSERT_EQ(events.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(events[i], DlResult(DL_CLIENT_NOT_CONNECTED).toString());
  EXPECT_EQ(events[3], "destroyed");
}

// Four threads make 10 blocking reads each against a broker that leaves some unanswered. Each call
// has to return with either an answer or a time-out, so the two counters add up to 40.
TEST_F(ClientRequestTest, SynchronousCallsFromManyThreadsAllReturn) {
  ClientOptions options = fastOptions();
  options.responseMs = 300;
  Client& client = connect(options);
  std::atomic<bool> run{true};
  // Answers every second request; the others expire.
  std::thread broker([&] {
    int n = 0;
    while (run.load()) {
      // The short wait lets the loop look at the run flag about every 20 ms when nothing arrives.
      MessagePtr request = m_fake->receive(20);
      if (!request) continue;
      // Pings are answered each time, since a missed one would disconnect the client and bring
      // results other than the two counted. They do not advance n either, because the increment is
      // skipped when the first condition holds.
      if (request->getMessageType(0).type == ZmqMessage::PING || (n++ % 2) == 0) {
        answerAll(*request, "x");
        m_fake->send(*request);
      }
    }
  });
  std::vector<std::thread> callers;
  std::atomic<int> ok{0};
  std::atomic<int> timedOut{0};
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        Variant value;
        const DlResult r = client.readSync("a/b", &value, "");
        if (r == DlResult(DL_OK)) ++ok;
        if (r == DlResult(DL_TIMEOUT)) ++timedOut;
      }
    });
  }
  // The callers are joined while the broker thread still answers. That thread is joined next,
  // because it uses the fake broker, which TearDown destroys.
  for (std::thread& caller : callers) caller.join();
  run.store(false);
  broker.join();
  EXPECT_EQ(ok.load() + timedOut.load(), 40);
  EXPECT_GT(ok.load(), 0);
}

// A broker that reads nothing for a while: what its queue cannot take
// waits in the client's outgoing queue, and past that queue's bound a
// request is refused at once. Nothing is lost: every request is either
// delivered (and answered once the broker reads) or refused.
TEST_F(ClientRequestTest, RequestsPastTheOutgoingBoundAreRefusedAtOnceTheOthersWaitForTheBroker) {
  ClientOptions options = fastOptions();
  options.outgoingBound = 10;
  Client& client = connect(options);
  constexpr int kRequests = 3000;  // more than the sockets' queues hold
  std::atomic<int> refused{0};
  std::atomic<int> ok{0};
  std::atomic<int> other{0};
  for (int i = 0; i < kRequests; ++i) {
    // The call returns DL_OK even for a request that is then refused; the refusal arrives through
    // the callback. The counters are atomic because the client thread raises them while the test
    // thread reads them.
    ASSERT_EQ(client.readAsync("a/b", Variant(), [&](DlResult result, const Variant*) {
      if (result == DlResult(DL_RESOURCE_UNAVAILABLE)) {
        ++refused;
      } else if (result == DlResult(DL_OK)) {
        ++ok;
      } else {
        ++other;
      }
    }, ""), DL_OK);
  }
  // The refusals come without the broker.
  ASSERT_TRUE(eventually([&] { return refused.load() > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(kSilenceMs));
  // Nothing has been read from the broker socket yet, so no request can have succeeded.
  EXPECT_EQ(ok.load(), 0);

  // The broker reads again until every request has its answer (those that
  // waited in the client's queue come once the socket is writable again).
  // Its answers wait for the client instead of being dropped at the
  // client's high-water mark.
  const int mandatory = 1;
  zmq_setsockopt(m_fake->socket(), ZMQ_ROUTER_MANDATORY, &mandatory, sizeof mandatory);
  int received = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  // Ends when each request has its result, or at the deadline, so a lost request fails the checks
  // below instead of hanging the test.
  while (ok.load() + refused.load() + other.load() < kRequests && std::chrono::steady_clock::now() < end) {
    MessagePtr request = m_fake->receive(20);
    if (!request || request->getMessageType(0).type != ZmqMessage::READ) continue;
    ++received;
    request->setStatusCode(DL_OK, 0);
    m_fake->send(*request);
  }
  EXPECT_EQ(other.load(), 0);
  // Each read taken by the broker was answered once and must have succeeded once.
  EXPECT_EQ(ok.load(), received);
  // Delivered and refused requests make up the whole: with 2500 delivered, for instance, 500 must
  // have been refused.
  EXPECT_EQ(received + refused.load(), kRequests);
}

}  // namespace
}  // namespace comm::datalayer::test
