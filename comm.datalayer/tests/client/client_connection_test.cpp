// Connection kinds, CurveZMQ on tcp, masked credentials and the token of
// the client.

#include "common/trace/trace_test_access.h"
#include <flatbuffers/flatbuffers.h>

#include "client_control.h"
#include "client_fixture.h"
#include "control_comm.h"
#include "fake_registration.h"
#include "monitor_event.h"
#include "support/traced_unit.h"
#include "token_codec.h"
#include "trace.h"
#include "testing/temp_folder.h"
#include "support/message_values.h"

namespace comm::datalayer::test {
namespace {

class ClientConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_context = zmq_ctx_new();
    std::string pattern = testing_support::tempPattern("client-conn-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    m_client.reset();
    m_fake.reset();
    zmq_ctx_term(m_context);
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  void answerCapabilities() {
    MessagePtr capabilities = m_fake->receive();
    ASSERT_TRUE(capabilities);
    ASSERT_EQ(capabilities->getMessageType(0).type, ZmqMessage::CAPABILITIES);
    m_fake->answerCapabilities(*capabilities, 0, 0);
  }

  void* m_context = nullptr;
  std::string m_dir;
  std::unique_ptr<FakeBroker> m_fake;
  std::unique_ptr<Client> m_client;
};

// The Token table in the token part of a message, or null.
const Token* tokenOf(const ZmqMessage& message, Variant& holder) {
  ValueView view;
  if (static_cast<int32_t>(tokenValue(message, view)) < 0 || view.type != static_cast<uint32_t>(VariantType::FLATBUFFERS)) {
    return nullptr;
  }
  holder.setFlatbuffers(view.data, view.size);
  return readToken(holder);
}

std::string tokenText(const ZmqMessage& message) {
  ValueView view;
  if (static_cast<int32_t>(tokenValue(message, view)) < 0 || view.type != static_cast<uint32_t>(VariantType::STRING)) {
    return "<none>";
  }
  return reinterpret_cast<const char*>(view.data);
}

TEST_F(ClientConnectionTest, IpcClientConnectsThroughTheMonitorAndReads) {
  const std::string endpoint = "ipc://" + m_dir + "/frontend";
  m_fake = std::make_unique<FakeBroker>(m_context, endpoint);
  ASSERT_TRUE(m_fake->bound());
  m_client = std::make_unique<Client>(m_context, "ipc://", nullptr, new ControlComm(endpoint, 2069),
                                      fastOptions());
  ASSERT_TRUE(eventually([&] { return m_client->isConnected(); }));
  answerCapabilities();
  std::string value;
  std::thread caller([&] {
    Variant data;
    EXPECT_EQ(m_client->readSync("a/b", &data, ""), DL_OK);
    value = stringOf(data);
  });
  MessagePtr request = m_fake->receiveRequest();
  ASSERT_TRUE(request);
  // No CurveZMQ and no token text on ipc.
  EXPECT_EQ(tokenText(*request), "<none>");
  answerAll(*request, "ipc");
  m_fake->send(*request);
  caller.join();
  EXPECT_EQ(value, "a/b@ipc");
}

// The connection traces name the address the socket connects to, which
// holds no user, password or token.
TEST_F(ClientConnectionTest, ConnectionTracesNameTheAddressConnectedTo) {
  const common::log::trace::EnablingState before = ::common::trace::TraceTestAccess::enablingState(trace::CLIENTTRACE);
  common::log::testing::FakeRegistration service;
  trace::datalayerTRACEENTITY.attach(&service);
  service.report("comm.datalayer.client", common::log::trace::EnablingState(true, true, true));
  struct Traces {
    common::log::testing::FakeRegistration& service;
    size_t from = 0;
    size_t count(const std::string& text) const {
      const auto calls = service.logger("comm.datalayer.client")->loggedCalls();
      size_t n = 0;
      for (size_t i = from; i < calls.size(); ++i) n += calls[i].text.find(text) != std::string::npos ? 1 : 0;
      return n;
    }
    void clear() { from = service.logger("comm.datalayer.client")->loggedCalls().size(); }
  } traces{service};
  const std::string endpoint = "ipc://" + m_dir + "/traced";
  m_fake = std::make_unique<FakeBroker>(m_context, endpoint);
  ASSERT_TRUE(m_fake->bound());
  m_client = std::make_unique<Client>(m_context, "ipc://", nullptr, new ControlComm(endpoint, 2069),
                                      fastOptions());
  ASSERT_TRUE(eventually([&] { return m_client->isConnected(); }));
  EXPECT_EQ(traces.count("Client::connectToBroker, connect to " + endpoint), 1u);
  EXPECT_EQ(traces.count("Client: connected to \"" + endpoint + "\""), 1u);
  m_fake.reset();
  EXPECT_TRUE(eventually([&] {
    return traces.count("Client: disconnected from \"" + endpoint + "\" - wait some time for reconnect") >= 1;
  }));
  m_client.reset();

  traces.clear();
  const std::string port = std::to_string(freeTcpPort());
  ClientOptions options = fastOptions();
  options.readyWaitMs = 300;
  m_client = std::make_unique<Client>(m_context, "tcp://user:secret@127.0.0.1:" + port, nullptr, nullptr, options);
  EXPECT_GE(traces.count("Client::connectToBroker, connect to tcp://127.0.0.1:" + port), 1u);
  EXPECT_EQ(traces.count("secret"), 0u);
  m_client.reset();
  trace::datalayerTRACEENTITY.detach(&service);
  ::common::trace::TraceTestAccess::enablingState(trace::CLIENTTRACE) = before;
}

TEST_F(ClientConnectionTest, ClientWithoutReachableBrokerAnswersNotConnectedAtOnce) {
  ClientOptions options = fastOptions();
  options.readyWaitMs = 300;
  const std::string endpoint = "ipc://" + m_dir + "/nobody";
  m_client = std::make_unique<Client>(m_context, "ipc://", nullptr, new ControlComm(endpoint, 2069),
                                      options);
  EXPECT_FALSE(m_client->isConnected());
  EXPECT_EQ(m_client->getConnectStatus(), DL_CLIENT_NOT_CONNECTED);
  Variant value;
  EXPECT_EQ(m_client->readSync("a/b", &value, ""), DL_CLIENT_NOT_CONNECTED);
  EXPECT_EQ(m_client->pingSync(), DL_CLIENT_NOT_CONNECTED);
}

TEST_F(ClientConnectionTest, RequestOnTheClientThreadWhileDisconnectedIsAnsweredBeforeTheCallReturns) {
  ClientOptions options = fastOptions();
  options.readyWaitMs = 300;
  const std::string endpoint = "ipc://" + m_dir + "/nobody";
  m_client = std::make_unique<Client>(m_context, "ipc://", nullptr, new ControlComm(endpoint, 2069),
                                      options);
  Signal done;
  bool innerAnsweredFirst = false;
  DlResult innerResult;
  Variant innerDetail;
  ASSERT_EQ(m_client->readAsync("a/b", Variant(),
                                [&](DlResult, const Variant*) {
                                  bool answered = false;
                                  m_client->readAsync("a/c", Variant(),
                                                      [&](DlResult r, const Variant*, const Variant* detail) {
                                                        answered = true;
                                                        innerResult = r;
                                                        if (detail != nullptr) innerDetail = *detail;
                                                      }, "");
                                  innerAnsweredFirst = answered;
                                  done.notify();
                                }, ""),
            DL_OK);
  ASSERT_TRUE(done.waitFor());
  EXPECT_TRUE(innerAnsweredFirst);
  EXPECT_EQ(innerResult, DL_CLIENT_NOT_CONNECTED);
  // The local answer carries the time it was given.
  ASSERT_EQ(innerDetail.getType(), VariantType::FLATBUFFERS);
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(innerDetail.getData());
  EXPECT_NE(table->GetField<uint64_t>(flatbuffers::FieldIndexToOffset(0), 0), 0u);
}

TEST_F(ClientConnectionTest, TcpClientSpeaksCurveWithTheBrokerKeyAndSendsItsTokenAsText) {
  char serverPublic[41] = {};
  char serverSecret[41] = {};
  ASSERT_EQ(zmq_curve_keypair(serverPublic, serverSecret), 0);
  const int port = freeTcpPort();
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(port);
  m_fake = std::make_unique<FakeBroker>(m_context, endpoint, serverSecret);
  ASSERT_TRUE(m_fake->bound());

  auto* control = new ControlComm(endpoint, 2069);
  control->setTestToken("fixed-token");
  m_client = std::make_unique<Client>(m_context, endpoint, nullptr, control, fastOptions());
  m_client->setZmqTestPublicKey(serverPublic);
  // The key is taken at the next connection: this one has none yet.
  EXPECT_FALSE(m_client->isConnected());
  EXPECT_EQ(m_client->getConnectStatus(), DL_INVALID_CONFIGURATION);
  ASSERT_TRUE(eventually([&] { return m_client->isConnected(); }));
  answerCapabilities();

  std::string value;
  std::thread caller([&] {
    Variant data;
    EXPECT_EQ(m_client->readSync("secure/node", &data, ""), DL_OK);
    value = stringOf(data);
  });
  MessagePtr request = m_fake->receiveRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(tokenText(*request), "fixed-token");
  answerAll(*request, "curve");
  m_fake->send(*request);
  caller.join();
  EXPECT_EQ(value, "secure/node@curve");
  EXPECT_EQ(m_client->getAuthToken(), "fixed-token");
}

TEST_F(ClientConnectionTest, TcpClientWithWrongBrokerKeyGetsNoAnswer) {
  char serverPublic[41] = {};
  char serverSecret[41] = {};
  char otherPublic[41] = {};
  char otherSecret[41] = {};
  ASSERT_EQ(zmq_curve_keypair(serverPublic, serverSecret), 0);
  ASSERT_EQ(zmq_curve_keypair(otherPublic, otherSecret), 0);
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(freeTcpPort());
  m_fake = std::make_unique<FakeBroker>(m_context, endpoint, serverSecret);
  ASSERT_TRUE(m_fake->bound());
  auto* control = new ControlComm(endpoint, 2069);
  control->setTestToken("t");
  control->setTestKey(otherPublic);
  ClientOptions options = fastOptions();
  options.responseMs = 200;
  options.reconnectMs = 1000;
  m_client = std::make_unique<Client>(m_context, endpoint, nullptr, control, options);
  Variant value;
  const DlResult result = m_client->readSync("secure/node", &value, "");
  EXPECT_TRUE(result == DlResult(DL_TIMEOUT) || result == DlResult(DL_CLIENT_NOT_CONNECTED)) << result.toString();
  EXPECT_FALSE(m_fake->receive(kSilenceMs));
}

// Nobody answers on the identity manager's port: the login finds no device.
TEST_F(ClientConnectionTest, LoginAtAnUnreachableIdentityManagerFailsWithoutLeakingCredentials) {
  ClientOptions options = fastOptions();
  options.readyWaitMs = 500;
  const std::string connection = "tcp://boss:s3cr3t@127.0.0.1:" + std::to_string(freeTcpPort()) +
                                 "?sslport=" + std::to_string(freeTcpPort());
  m_client = std::make_unique<Client>(m_context, connection, nullptr, nullptr, options);
  EXPECT_FALSE(m_client->isConnected());
  EXPECT_EQ(m_client->getConnectStatus(), DL_CLIENT_NOT_CONNECTED);
  Variant value;
  EXPECT_EQ(m_client->readSync("a/b", &value, ""), DL_CLIENT_NOT_CONNECTED);
  const std::string shown = m_client->getAddress(Client::CONNECTION_STRING);
  EXPECT_EQ(shown.find("s3cr3t"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("boss"), std::string::npos) << shown;
}

TEST(ControlChannelTest, ConnectionStringsAreMaskedAndMappedToZeroMqAddresses) {
  struct Case {
    const char* input;
    const char* masked;
    const char* connect;
  };
  const Case cases[] = {
      {"tcp://boss:s3cr3t@10.0.0.1:2069", "tcp://***:***@10.0.0.1:2069", "tcp://10.0.0.1:2069"},
      {"tcp://boss:s3cr3t@10.0.0.1", "tcp://***:***@10.0.0.1", "tcp://10.0.0.1:2069"},
      {"tcp://10.0.0.2:3000?token=abc", "tcp://10.0.0.2:3000?token=***", "tcp://10.0.0.2:3000"},
      {"ipc://", "ipc://", "ipc://"},
      {"ipc:///run/broker", "ipc:///run/broker", "ipc:///run/broker"},
      {"inproc:///tmp/datalayer/frontend", "inproc:///tmp/datalayer/frontend", "inproc:///tmp/datalayer/frontend"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(maskConnectString(c.input), c.masked);
    EXPECT_EQ(ControlComm(c.input, 2069).getConnectString(), c.connect);
  }
}

TEST(ControlChannelTest, NoLoginWithoutTcpOrAUserOrWithAFixedToken) {
  EXPECT_EQ(ControlComm("inproc:///x", 2069).login(), DL_OK);
  EXPECT_EQ(ControlComm("ipc://", 2069).login(), DL_OK);
  ControlComm fixed("tcp://user:pw@10.0.0.1", 2069);
  fixed.setTestToken("first");
  fixed.setTestToken("second");
  EXPECT_EQ(fixed.login(), DL_OK);
  EXPECT_EQ(fixed.getToken(), "first");
}

class ClientTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_context = zmq_ctx_new();
    m_endpoint = "inproc://" + uniqueName("client-token-");
    m_fake = std::make_unique<FakeBroker>(m_context, m_endpoint);
    ASSERT_TRUE(m_fake->bound());
    ClientOptions options = fastOptions();
    options.responseMs = 200;
    m_client = std::make_unique<Client>(m_context, m_endpoint, nullptr, nullptr, options);
    MessagePtr capabilities = m_fake->receive();
    ASSERT_TRUE(capabilities);
    m_fake->answerCapabilities(*capabilities, 0, 0);
  }
  void TearDown() override {
    m_client.reset();
    m_fake.reset();
    zmq_ctx_term(m_context);
  }

  // Sends a read with the given token and returns it as the broker sees it.
  MessagePtr readWith(const std::string& token, Answer& answer) {
    EXPECT_EQ(m_client->readAsync("a/b", Variant(), answer.callback(), token), DL_OK);
    MessagePtr request = m_fake->receiveRequest();
    if (request) {
      ZmqMessage reply(*request, false);
      answerAll(reply, "t");
      m_fake->send(reply);
      EXPECT_TRUE(answer.done.waitFor());
    }
    return request;
  }
  // The name in the token of a read sent with `token` as the broker sees
  // it; "<no token>" when the read carries none.
  std::string sentName(const std::string& token = "") {
    Answer answer;
    MessagePtr request = readWith(token, answer);
    EXPECT_TRUE(request);
    if (!request) return "";
    Variant holder;
    const Token* sent = tokenOf(*request, holder);
    if (sent == nullptr) return "<no token>";
    return sent->name() != nullptr ? sent->name()->str() : "";
  }

  void* m_context = nullptr;
  std::string m_endpoint;
  std::unique_ptr<FakeBroker> m_fake;
  std::unique_ptr<Client> m_client;
};

TEST_F(ClientTokenTest, LocalClientSendsTheDecodedOwnTokenAndShowsItAsSortedJson) {
  m_client->setAuthToken(makeJwt(
      R"({"name":"bob","iat":0,"exp":123,"scope":["b","a","b"],"zeta":"z","plchandle":7,"id":"x1","age":"42"})"));
  EXPECT_EQ(m_client->getAuthToken(), R"({
  "age": "42",
  "exp": 123,
  "id": "x1",
  "name": "bob",
  "plchandle": 7,
  "scope": [
    "a",
    "b"
  ],
  "zeta": "z"
})");
  EXPECT_STREQ(m_client->getAuthToken2(), m_client->getAuthToken().c_str());

  Answer answer;
  MessagePtr request = readWith("", answer);
  ASSERT_TRUE(request);
  Variant holder;
  const Token* token = tokenOf(*request, holder);
  ASSERT_NE(token, nullptr);
  ASSERT_NE(token->name(), nullptr);
  EXPECT_EQ(token->name()->str(), "bob");
  EXPECT_EQ(token->exp(), 123u);
}

TEST_F(ClientTokenTest, RequestThatNamesATokenSendsThatToken) {
  m_client->setAuthToken(makeJwt(R"({"name":"bob"})"));
  EXPECT_EQ(sentName(makeJwt(R"({"name":"alice"})")), "alice");
}

// The connection attempt takes the connection's own token (none for a local
// client without login), replacing the one the user set.
TEST_F(ClientTokenTest, TokenSetByTheUserLastsUntilTheNextConnectionAttempt) {
  m_client->setAuthToken(makeJwt(R"({"name":"bob"})"));
  EXPECT_EQ(sentName(), "bob");
  // An unanswered ping disconnects the client; it connects again at once.
  Answer ping;
  ASSERT_EQ(m_client->pingAsync(ping.callback()), DL_OK);
  ASSERT_TRUE(ping.done.waitFor());
  EXPECT_EQ(ping.get(), DL_TIMEOUT);
  // Pings stay unanswered until the client has connected anew.
  MessagePtr capabilities;
  while ((capabilities = m_fake->receive()) && capabilities->getMessageType(0).type == ZmqMessage::PING) {
  }
  ASSERT_TRUE(capabilities);
  ASSERT_EQ(capabilities->getMessageType(0).type, ZmqMessage::CAPABILITIES);
  m_fake->answerCapabilities(*capabilities, 0, 0);

  EXPECT_EQ(m_client->getAuthToken(), "");
  EXPECT_EQ(sentName(), "<no token>");

  // Set again after the connection, it holds again.
  m_client->setAuthToken(makeJwt(R"({"name":"carol"})"));
  EXPECT_EQ(sentName(), "carol");
}

TEST_F(ClientTokenTest, WithoutAnyTokenTheOwnTokenIsEmpty) {
  EXPECT_EQ(m_client->getAuthToken(), "");
  m_client->setAuthToken("not a token");
  EXPECT_EQ(m_client->getAuthToken(), "");
  Answer answer;
  MessagePtr request = readWith("", answer);
  ASSERT_TRUE(request);
  Variant holder;
  EXPECT_EQ(tokenOf(*request, holder), nullptr);
}

// An address the socket cannot connect to at all leaves an ipc client
// connecting: no retry loop, no trace of its own, requests answered with
// the connect status.
TEST_F(ClientConnectionTest, AnIpcAddressTheSocketRefusesLeavesTheClientConnectingQuietly) {
  TracedUnit traces(trace::CLIENTTRACE, "comm.datalayer.client", common::log::trace::EnablingState(true, true, true));
  ClientOptions options = fastOptions();
  options.readyWaitMs = 200;
  m_client = std::make_unique<Client>(m_context, "ipc://", nullptr,
                                      new ControlComm("ipc://" + std::string(300, 'x'), 2069), options);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several reconnect periods
  EXPECT_FALSE(m_client->isConnected());
  EXPECT_EQ(m_client->getConnectStatus(), DL_CLIENT_NOT_CONNECTED);
  EXPECT_EQ(m_client->pingSync(), DL_CLIENT_NOT_CONNECTED);
  EXPECT_EQ(traces.count("Client::connectToBroker, connect to "), 1u);
  EXPECT_EQ(traces.count("failed"), 0u);
}

// The two frames of a socket-monitor event: number and value, then the
// endpoint; a frame too short for a value gives 0.
TEST(MonitorEventTest, ReadsTheEventNumberAndItsValueAndDropsTheEndpoint) {
  void* context = zmq_ctx_new();
  void* sender = zmq_socket(context, ZMQ_PAIR);
  void* receiver = zmq_socket(context, ZMQ_PAIR);
  const std::string address = "inproc://monitor-event-" + std::to_string(getpid());
  ASSERT_EQ(zmq_bind(receiver, address.c_str()), 0);
  ASSERT_EQ(zmq_connect(sender, address.c_str()), 0);
  struct Case {
    const char* name;
    std::string first;
    uint16_t event;
    uint32_t value;
  };
  auto frame = [](uint16_t event, uint32_t value) {
    std::string bytes(6, '\0');
    std::memcpy(bytes.data(), &event, 2);
    std::memcpy(bytes.data() + 2, &value, 4);
    return bytes;
  };
  const Case cases[] = {
      {"connected with its descriptor", frame(ZMQ_EVENT_CONNECTED, 17), ZMQ_EVENT_CONNECTED, 17},
      {"disconnected", frame(ZMQ_EVENT_DISCONNECTED, 4), ZMQ_EVENT_DISCONNECTED, 4},
      {"no value", frame(ZMQ_EVENT_CLOSED, 9).substr(0, 5), ZMQ_EVENT_CLOSED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(zmq_send(sender, c.first.data(), c.first.size(), ZMQ_SNDMORE), static_cast<int>(c.first.size()));
    ASSERT_EQ(zmq_send(sender, "tcp://x", 7, 0), 7);
    const MonitorEvent event(receiver);
    EXPECT_EQ(event.getEvent(), c.event);
    EXPECT_EQ(event.getErrno(), c.value);
  }
  // Both frames of each event were taken.
  char left = 0;
  EXPECT_EQ(zmq_recv(receiver, &left, 1, ZMQ_DONTWAIT), -1);
  zmq_close(sender);
  zmq_close(receiver);
  zmq_ctx_term(context);
}

}  // namespace
}  // namespace comm::datalayer::test
