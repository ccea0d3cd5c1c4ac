#pragma once

// A broker with its secured servers and the token scope check, the
// stand-in authentication service, and a small provider on the broker's
// in-process backend. Everything on temporary folders, free TCP ports and
// endpoint names of its own.

#include <arpa/inet.h>
#include "support/server_curvemq_access.h"
#include "support/broker_access.h"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "broker.h"
#include "client.h"
#include "control_comm.h"
#include "server_curvemq.h"
#include "token_scope_check.h"
#include "support/environment.h"
#include "support/raw_dealer.h"
#include "support/raw_provider.h"
#include "support/wait.h"
#include "platform/idm/auth_service.h"
#include "platform/idm/token_issuer.h"
#include "scopes_generated.h"
#include "security_test_util.h"
#include "support/message_values.h"

namespace comm::datalayer::testing {

// Answers reads with "<address>@read", writes with the value written and
// pings; registers its addresses first.
class SmallProvider : public test::RawProvider {
 public:
  SmallProvider(void* context, const std::string& backend) : RawProvider(context, backend, &answer) {}

 private:
  static bool answer(ZmqMessage& message, RawProvider&) {
    const uint32_t kind = message.getMessageType(0).type;
    for (uint64_t n = 0; n < message.getDataCount(); ++n) {
      if (message.getMessageType(n).response) continue;
      const char* raw = addressText(message, n);
      Variant value;
      if (kind == ZmqMessage::READ) {
        value.setValue(std::string(raw != nullptr ? raw : "") + "@read");
      } else if (kind == ZmqMessage::WRITE) {
        messageValue(message, value, n);
        Variant copy = value;  // owning: the frame goes with setData
        value = copy;
      }
      message.setData(&value, n);
      message.setStatusCode(DL_OK, n);
    }
    return true;
  }
};

class SecuredBroker {
 public:
  // tweak: changes the servers' options before they are made (null: none).
  explicit SecuredBroker(void* context, uint32_t recheckSeconds = 300,
                         const std::function<void(ServerCurveMQOptions&)>& tweak = {})
      : m_context(context),
        m_auth(m_dir.path() + "/token-validation.sock", [this](const std::string& t) { return issuer.isValid(t); }) {
    m_config.basePath = m_dir.path();
    m_config.settings.tcpPortFrontend = freeTcpPort();
    m_config.settings.tcpPortBackend = freeTcpPort();
    ServerCurveMQOptions options;
    options.basePath = m_dir.path();
    options.tcpHost = "127.0.0.1";
    options.validationSocket = m_auth.path();
    options.recheckSeconds = recheckSeconds;
    options.tcpPortFrontend = m_config.settings.tcpPortFrontend;
    options.tcpPortBackend = m_config.settings.tcpPortBackend;
    options.frontendInproc = m_config.frontendInproc;
    if (tweak) tweak(options);
    std::unique_ptr<ServerCurveMQ> servers = ServerCurveMQTestAccess::make(m_context, options);
    server = servers.get();
    m_broker = BrokerTestAccess::make(m_context, m_config, std::move(servers));
  }
  ~SecuredBroker() {
    stop();
    ServerCurveMQTestAccess::forget(server);
  }

  // The broker's access check, where the tests enter their scopes.
  TokenScopeCheck& check() { return BrokerTestAccess::scopeCheck(*m_broker); }

  // scopes: a Scopes table published after the registrations (null: none).
  bool start(const std::vector<std::string>& addresses, const Variant* scopes = nullptr) {
    if (!m_auth.start()) return false;
    if (static_cast<int32_t>(m_broker->start()) < 0) return false;
    provider = std::make_unique<SmallProvider>(m_context, m_config.backendInproc);
    return provider->start(addresses, scopes);
  }
  void stop() {
    if (provider) provider->stop();
    provider.reset();
    if (m_broker) m_broker->stop();
    m_auth.stop();
  }
  std::string tcpFrontend() const { return m_broker->getBindNode(BindNode::TCP_FRONTEND); }
  std::string tcpBackend() const { return m_broker->getBindNode(BindNode::TCP_BACKEND); }
  std::string ipcFrontend() const { return m_broker->getBindNode(BindNode::IPC_FRONTEND); }
  platform::idm::AuthService& auth() { return m_auth; }
  Broker& broker() { return *m_broker; }

  platform::idm::TokenIssuer issuer;
  ServerCurveMQ* server = nullptr;  // the broker's
  std::unique_ptr<SmallProvider> provider;

 private:
  void* m_context;
  TempDir m_dir;
  platform::idm::AuthService m_auth;
  TestBrokerConfig m_config;
  std::unique_ptr<Broker> m_broker;
};

// A bare DEALER peer on a TCP endpoint, with or without CurveZMQ keys.
class RawPeer : public RawDealer {
 public:
  RawPeer(void* context, const std::string& endpoint, const std::string& serverKey, bool withKeys = true,
          int receiveQueue = 0)
      : RawDealer(context, endpoint, DealerOptions{"", receiveQueue, withKeys ? serverKey : std::string()}) {}
  RawPeer(void* context, const std::string& endpoint, const DealerOptions& options)
      : RawDealer(context, endpoint, options) {}
  using RawDealer::send;
  bool receive(ZmqMessage& out, int ms = 3000) {
    zmq_pollitem_t item{socket(), 0, ZMQ_POLLIN, 0};
    if (zmq_poll(&item, 1, ms) != 1) return false;
    return static_cast<int32_t>(out.recv(socket())) >= 0;
  }
  // Sends and waits for the answer with the same request id.
  bool request(ZmqMessage& message, ZmqMessage& answer, int ms = 3000) {
    const uint32_t id = message.getRequestID(0);
    send(message);
    while (receive(answer, ms)) {
      if (answer.getRequestID(0) == id) return true;
    }
    return false;
  }
};

inline Variant scopesValue(const std::vector<ScopeT>& list) {
  ScopesT all;
  for (const ScopeT& s : list) all.scopes.push_back(std::make_unique<ScopeT>(s));
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(Scopes::Pack(builder, &all));
  Variant v;
  v.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return v;
}

// A client of the data-layer library on a TCP frontend with the token;
// waits until it is connected.
inline std::unique_ptr<Client> tcpClient(void* context, const std::string& endpoint, const std::string& key,
                                         const std::string& token) {
  auto* control = new ControlComm(endpoint, 2069);
  control->setTestKey(key);
  control->setTestToken(token);
  ClientOptions options;
  options.reconnectMs = 50;
  options.readyWaitMs = 3000;
  options.disconnectPauseMs = 5;
  auto client = std::make_unique<Client>(context, endpoint, nullptr, control, options);
  EXPECT_TRUE(eventually([&] { return client->isConnected(); }));
  return client;
}

inline Variant textToken(const std::string& text) {
  Variant v;
  v.setValue(text);
  return v;
}

}  // namespace comm::datalayer::testing
