#include <gtest/gtest.h>

#include <future>

#include "control_comm.h"
#include "fake_registration.h"
#include "provider_fixture.h"
#include "trace.h"
#include "support/provider_access.h"
#include "support/message_values.h"

namespace comm::datalayer::test {
namespace {

// A CurveZMQ server in place of a remote broker's backend: answers every
// registration of the provider and records what it saw.
class CurveBroker {
 public:
  CurveBroker(void* context, const std::string& publicKey, const std::string& secretKey, const std::string& bind) {
    m_socket = zmq_socket(context, ZMQ_ROUTER);
    int on = 1, linger = 0;
    zmq_setsockopt(m_socket, ZMQ_LINGER, &linger, sizeof linger);
    zmq_setsockopt(m_socket, ZMQ_CURVE_SERVER, &on, sizeof on);
    zmq_setsockopt(m_socket, ZMQ_CURVE_SECRETKEY, secretKey.c_str(), 40);
    (void)publicKey;
    m_bound = zmq_bind(m_socket, bind.c_str()) == 0;
    char endpoint[256] = {};
    size_t size = sizeof endpoint;
    zmq_getsockopt(m_socket, ZMQ_LAST_ENDPOINT, endpoint, &size);
    m_endpoint = endpoint;
  }
  ~CurveBroker() { zmq_close(m_socket); }

  bool bound() const { return m_bound; }
  const std::string& endpoint() const { return m_endpoint; }

  // Serves for a while: every request is answered DL_OK; answers of the
  // provider are returned.
  MessagePtr serve(long ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      zmq_pollitem_t item{m_socket, 0, ZMQ_POLLIN, 0};
      if (zmq_poll(&item, 1, 20) != 1) continue;
      auto message = std::make_unique<ZmqMessage>(ZmqMessage::UNKNOWN, "", 0, Variant());
      message->recv(m_socket);
      zmq_msg_t* id = message->getIdentity();
      if (id != nullptr) {
        identity.assign(static_cast<const char*>(ZmqMessage::getDataFrom(id)), ZmqMessage::getSizeFrom(id));
      }
      if (message->getMessageType(0).response) return message;
      const uint32_t kind = message->getMessageType(0).type;
      const char* address = message->getAddressString(0);
      if (kind == ZmqMessage::REGISTER && address != nullptr) registered.emplace_back(address);
      if (static_cast<int32_t>(tokenValue(*message, tokenView)) >= 0 && tokenView.type == 12) {
        tokens.emplace_back(reinterpret_cast<const char*>(tokenView.data));
      }
      message->setStatusCode(DL_OK, 0);
      message->send(m_socket, uint64_t{0});
    }
    return nullptr;
  }

  void send(ZmqMessage& message) { message.send(m_socket, uint64_t{0}); }

  std::string identity;
  std::vector<std::string> registered;
  std::vector<std::string> tokens;
  ValueView tokenView;

 private:
  void* m_socket;
  bool m_bound = false;
  std::string m_endpoint;
};

TEST_F(ProviderTest, TcpProviderUsesCurveAndTokenAndReconnectsWithSameIdentity) {
  if (!zmq_has("curve")) GTEST_SKIP() << "libzmq without CurveZMQ";
  char pub[41] = {}, sec[41] = {};
  ASSERT_EQ(zmq_curve_keypair(pub, sec), 0);
  auto server = std::make_unique<CurveBroker>(m_context, pub, sec, "tcp://127.0.0.1:*");
  ASSERT_TRUE(server->bound());
  const std::string endpoint = server->endpoint();

  auto* control = new ControlComm(endpoint, 2070);
  control->setTestKey(pub);
  control->setTestToken("secret-token");
  m_providers.push_back(ProviderTestAccess::make(m_context, endpoint, nullptr, control, m_options));
  Provider& prov = *m_providers.back();
  EchoNode& echo = node<EchoNode>("tcp");
  ASSERT_EQ(prov.registerNode("tcp/node", &echo), DL_OK);

  auto started = std::async(std::launch::async, [&prov] { return prov.start(); });
  while (started.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) server->serve(20);
  EXPECT_EQ(started.get(), DL_OK);
  EXPECT_TRUE(prov.isConnected());
  EXPECT_NE(std::find(server->registered.begin(), server->registered.end(), "tcp/node"), server->registered.end());
  ASSERT_FALSE(server->tokens.empty());
  for (const auto& token : server->tokens) EXPECT_EQ(token, "secret-token");

  // A request over the encrypted link.
  const std::string identity = server->identity;
  ZmqMessage read(ZmqMessage::READ, "tcp/node", 5, Variant());
  zmq_msg_t frame;
  zmq_msg_init_size(&frame, identity.size());
  std::memcpy(zmq_msg_data(&frame), identity.data(), identity.size());
  prependIdentity(read, &frame);
  zmq_msg_close(&frame);
  server->send(read);
  MessagePtr answer = server->serve(kWaitMs);
  ASSERT_TRUE(answer);
  EXPECT_EQ(stringValue(*answer), "tcp/node:tcp");

  // The server goes away and comes back: the provider connects again under
  // the identity the server knew, since the server had talked to it.
  server.reset();
  ASSERT_TRUE(eventually([&] { return !prov.isConnected(); }));
  server = std::make_unique<CurveBroker>(m_context, pub, sec, endpoint);
  ASSERT_TRUE(server->bound());
  ASSERT_TRUE(eventually([&] {
    server->serve(50);
    return prov.isConnected() &&
           std::find(server->registered.begin(), server->registered.end(), "tcp/node") != server->registered.end();
  }));
  EXPECT_EQ(server->identity, identity);

  // An ordered stop: the withdrawals are answered.
  auto stopped = std::async(std::launch::async, [&prov] { return prov.stop(); });
  while (stopped.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) server->serve(20);
  EXPECT_EQ(stopped.get(), DL_OK);
}

// The reconnect and monitor traces name the address the provider connects
// to, the default port included, not the string it was given.
TEST_F(ProviderTest, ReconnectAndMonitorTracesNameTheConnectionString) {
  if (!zmq_has("curve")) GTEST_SKIP() << "libzmq without CurveZMQ";
  common::log::testing::FakeRegistration service;
  trace::datalayerTRACEENTITY.attach(&service);
  service.report("comm.datalayer.provider", common::log::trace::EnablingState(true, true, true));

  char pub[41] = {}, sec[41] = {};
  ASSERT_EQ(zmq_curve_keypair(pub, sec), 0);
  auto server = std::make_unique<CurveBroker>(m_context, pub, sec, "tcp://127.0.0.1:*");
  ASSERT_TRUE(server->bound());
  const std::string endpoint = server->endpoint();
  const uint32_t port = static_cast<uint32_t>(std::stoul(endpoint.substr(endpoint.rfind(':') + 1)));
  // No port in the string: the control adds its default.
  auto* control = new ControlComm("tcp://127.0.0.1", port);
  ASSERT_EQ(control->getConnectString(), endpoint);
  control->setTestKey(pub);
  control->setTestToken("secret-token");
  m_providers.push_back(ProviderTestAccess::make(m_context, "tcp://127.0.0.1", nullptr, control, m_options));
  Provider& prov = *m_providers.back();
  auto started = std::async(std::launch::async, [&prov] { return prov.start(); });
  while (started.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) server->serve(20);
  EXPECT_EQ(started.get(), DL_OK);
  server.reset();
  ASSERT_TRUE(eventually([&] { return !prov.isConnected(); }));
  EXPECT_EQ(prov.stop(), DL_OK);

  std::vector<std::string> texts;
  for (const auto& call : service.logger("comm.datalayer.provider")->loggedCalls()) texts.push_back(call.text);
  trace::datalayerTRACEENTITY.detach(&service);
  const auto has = [&texts](const std::string& start) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
  };
  const std::vector<std::string> expected = {
      "Provider::reconnect to '" + endpoint + "'",
      "Provider: connected to \"" + endpoint + "\": 1,",
      "Provider: disconnected from \"" + endpoint + "\": ",
  };
  std::string all;
  for (const auto& t : texts) all += t + "\n";
  for (const std::string& line : expected) EXPECT_TRUE(has(line)) << line << "\n" << all;
  for (const auto& t : texts) EXPECT_EQ(t.find("secret-token"), std::string::npos) << t;
}

}  // namespace
}  // namespace comm::datalayer::test

namespace comm::datalayer::test {
namespace {

// A backend that answers only while told to.
class QuietBroker {
 public:
  QuietBroker(void* context, const std::string& endpoint) {
    m_socket = zmq_socket(context, ZMQ_ROUTER);
    int linger = 0;
    zmq_setsockopt(m_socket, ZMQ_LINGER, &linger, sizeof linger);
    zmq_bind(m_socket, endpoint.c_str());
    m_thread = std::thread([this] { run(); });
  }
  ~QuietBroker() {
    m_stop = true;
    m_thread.join();
    zmq_close(m_socket);
  }
  std::atomic<bool> answering{false};
  std::atomic<int> registrations{0};
  std::atomic<int> capabilities{0};

 private:
  void run() {
    while (!m_stop) {
      zmq_pollitem_t item{m_socket, 0, ZMQ_POLLIN, 0};
      if (zmq_poll(&item, 1, 10) != 1) continue;
      ZmqMessage message(ZmqMessage::UNKNOWN, "", 0, Variant());
      message.recv(m_socket);
      const uint32_t kind = message.getMessageType(0).type;
      if (kind == ZmqMessage::REGISTER) ++registrations;
      if (kind == ZmqMessage::CAPABILITIES) ++capabilities;
      if (answering && !message.getMessageType(0).response) {
        message.setStatusCode(DL_OK, 0);
        message.send(m_socket, uint64_t{0});
      }
    }
  }
  void* m_socket;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST_F(ProviderTest, UnansweredRegistrationsFailStartAndProviderReconnects) {
  const std::string endpoint = "inproc://quiet-" + std::to_string(getpid());
  QuietBroker quiet(m_context, endpoint);
  m_options.responseMs = 100;
  Provider& prov = provider(endpoint);
  EXPECT_EQ(prov.start(), DL_CLIENT_NOT_CONNECTED);
  // Every attempt announces everything again, capabilities last.
  ASSERT_TRUE(eventually([&] { return quiet.capabilities.load() >= 2; }));
  quiet.answering = true;
  ASSERT_TRUE(eventually([&] { return prov.isConnected(); }));
  quiet.answering = false;
  prov.stop();
}

TEST_F(ProviderTest, SilentBrokerCountsAsLostAfterIdleTime) {
  const std::string endpoint = "inproc://idle-" + std::to_string(getpid());
  QuietBroker quiet(m_context, endpoint);
  quiet.answering = true;
  m_options.idleMs = 150;
  m_options.ackWaitMs = 500;  // the teardown waits for a broker that is gone
  Provider& prov = provider(endpoint);
  ASSERT_EQ(prov.start(), DL_OK);
  const int first = quiet.capabilities.load();
  // Nothing comes from the broker: lost, reconnected, announced again.
  ASSERT_TRUE(eventually([&] { return quiet.capabilities.load() > first; }));
  EXPECT_TRUE(eventually([&] { return prov.isConnected(); }));
}

}  // namespace
}  // namespace comm::datalayer::test

namespace comm::datalayer::test {
namespace {

// A backend driven by the test: answers registrations, and lets the test
// send requests of its own to the provider.
class ScriptedBroker {
 public:
  ScriptedBroker(void* context, const std::string& endpoint) {
    m_socket = zmq_socket(context, ZMQ_ROUTER);
    int linger = 0;
    zmq_setsockopt(m_socket, ZMQ_LINGER, &linger, sizeof linger);
    zmq_bind(m_socket, endpoint.c_str());
  }
  ~ScriptedBroker() { zmq_close(m_socket); }

  // Answers registrations until the provider's start has returned.
  DlResult startServed(Provider& prov) {
    auto started = std::async(std::launch::async, [&prov] { return prov.start(); });
    while (started.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) next(20);
    return started.get();
  }

  // The next message that is not a registration (those are answered).
  MessagePtr next(long ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      zmq_pollitem_t item{m_socket, 0, ZMQ_POLLIN, 0};
      if (zmq_poll(&item, 1, 10) != 1) continue;
      auto message = std::make_unique<ZmqMessage>(ZmqMessage::UNKNOWN, "", 0, Variant());
      message->recv(m_socket);
      zmq_msg_t* id = message->getIdentity();
      identity.assign(static_cast<const char*>(ZmqMessage::getDataFrom(id)), ZmqMessage::getSizeFrom(id));
      const auto type = message->getMessageType(0);
      if (!type.response && type.type >= ZmqMessage::REGISTER && type.type != ZmqMessage::KEEPALIVE) {
        message->setStatusCode(DL_OK, 0);
        message->send(m_socket, uint64_t{0});
        continue;
      }
      return message;
    }
    return nullptr;
  }

  void sendFrames(const std::vector<std::string>& frames) {
    zmq_send(m_socket, identity.data(), identity.size(), ZMQ_SNDMORE);
    zmq_send(m_socket, "", 0, ZMQ_SNDMORE);
    for (size_t i = 0; i < frames.size(); ++i) {
      zmq_send(m_socket, frames[i].data(), frames[i].size(), i + 1 < frames.size() ? ZMQ_SNDMORE : 0);
    }
  }

  void sendRequest(ZmqMessage::MessageTypes kind, const std::string& address, uint32_t id, bool response = false) {
    ZmqMessage message(kind, address, id, Variant());
    if (response) message.setStatusCode(DL_OK, 0);
    zmq_msg_t frame;
    zmq_msg_init_size(&frame, identity.size());
    std::memcpy(zmq_msg_data(&frame), identity.data(), identity.size());
    prependIdentity(message, &frame);
    zmq_msg_close(&frame);
    message.send(m_socket, uint64_t{0});
  }

  std::string identity;

 private:
  void* m_socket;
};

std::string header(uint32_t kind, uint32_t id) {
  std::string h(16, '\0');
  std::memcpy(h.data() + 4, &kind, 4);
  std::memcpy(h.data() + 8, &id, 4);
  return h;
}

TEST_F(ProviderTest, BrokerRequestsOfEveryKindAndMalformedFrames) {
  const std::string endpoint = "inproc://scripted-" + std::to_string(getpid());
  ScriptedBroker broker(m_context, endpoint);
  m_options.ackWaitMs = 500;
  Provider& prov = provider(endpoint);
  EchoNode& echo = node<EchoNode>("s");
  ASSERT_EQ(prov.registerNode("s/x", &echo), DL_OK);
  ASSERT_EQ(broker.startServed(prov), DL_OK);

  struct Case {
    ZmqMessage::MessageTypes kind;
    DlResult status;
  };
  const Case cases[] = {
      {ZmqMessage::PING, DL_OK},
      {ZmqMessage::REGISTER_SCOPE, DL_UNSUPPORTED},
      {ZmqMessage::BULK_READ, DL_UNSUPPORTED},
      {ZmqMessage::STOP, DL_UNSUPPORTED},
      {ZmqMessage::READ, DL_OK},
  };
  uint32_t id = 500;
  for (const Case& c : cases) {
    broker.sendRequest(c.kind, "s/x", ++id);
    MessagePtr answer = broker.next(kWaitMs);
    ASSERT_TRUE(answer) << c.kind;
    EXPECT_EQ(answer->getRequestID(0), id);
    EXPECT_EQ(answer->getStatusCode(0), c.status) << c.kind;
    if (c.kind != ZmqMessage::READ) {
      EXPECT_EQ(answer->getData(0), nullptr);
    }
  }

  // A value frame too short for its type code, and an address without its NUL.
  broker.sendFrames({header(ZmqMessage::WRITE, 601), std::string("s/x\0", 4), std::string("\x06\0\0\0\1\2", 6)});
  MessagePtr answer = broker.next(kWaitMs);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_COMM_PROTOCOL_ERROR);
  broker.sendFrames({header(ZmqMessage::READ, 602), std::string("s/x", 3)});
  answer = broker.next(kWaitMs);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getStatusCode(0), DL_COMM_PROTOCOL_ERROR);
  // A header of the wrong size carries no answer at all.
  broker.sendFrames({std::string(10, '\0'), std::string("s/x\0", 4)});
  EXPECT_FALSE(broker.next(200));
  EXPECT_EQ(echo.writes.load(), 0);

  // An answer to nothing the provider asked is dropped; the link stays.
  broker.sendRequest(ZmqMessage::REGISTER, "s/x", 99999, true);
  broker.sendRequest(ZmqMessage::READ, "s/x", 700);
  answer = broker.next(kWaitMs);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getRequestID(0), 700u);
  EXPECT_TRUE(prov.isConnected());

  auto stopped = std::async(std::launch::async, [&prov] { return prov.stop(); });
  while (stopped.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) broker.next(20);
  EXPECT_EQ(stopped.get(), DL_OK);
}

}  // namespace
}  // namespace comm::datalayer::test
