#pragma once

// A booted data-layer system (its scope node, its own providers and its TCP
// endpoints behind the token check) with the stand-in authentication
// service, for tests of hostile peers: bare peers on the TCP or IPC
// backend, clients with tokens on the TCP frontend, and the host's own
// client and providers over IPC.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../system/system_fixture.h"
#include "control_comm.h"
#include "comm/datalayer/node_base.h"
#include "secured_fixture.h"

#include "testing/persistence_folder.h"

namespace comm::datalayer::testing {

constexpr const char* kCreateAll = "kelvane-automation.datalayer.x";
constexpr const char* kReadAll = "kelvane-automation.datalayer.r";
constexpr const char* kWriteAll = "kelvane-automation.datalayer.rw";
constexpr const char* kEverything = "kelvane-device.all.rwx";

// Answers every read with its text.
class TextNode : public NodeBase {
 public:
  explicit TextNode(std::string text) : m_text(std::move(text)) {}
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    value.setValue(m_text);
    callback(DL_OK, &value);
  }

 private:
  std::string m_text;
};

class HostileProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_auth = std::make_unique<platform::idm::AuthService>(
        m_dir.path() + "/token-validation.sock", [this](const std::string& t) { return m_issuer.isValid(t); });
    ASSERT_TRUE(m_auth->start());
    m_options = test::fastSystemOptions();
    testing_support::setPersistenceFolder(m_dir.path(), m_dir.path());
    m_options.publishScopes = false;
    m_options.tcpPortFrontend = freeTcpPort();
    m_options.tcpPortBackend = freeTcpPort();
    m_options.tokenValidationSocket = m_auth->path();
    tweak(m_options);
    startHost();
    m_context = zmq_ctx_new();
  }
  // Changes the options of the host before it starts.
  virtual void tweak(DatalayerSystemOptions&) {}
  void startHost() {
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), m_options);
    m_system->start(true);
    m_host.reset(m_system->factory()->createClient("ipc://"));
    ASSERT_TRUE(eventually([&] { return m_host->isConnected(); }));
  }
  // The host stops and starts again on its folders; its own clients and
  // providers go with it.
  void restartHost() {
    m_clients.clear();
    m_providers.clear();
    m_host.reset();
    m_system.reset();
    startHost();
  }
  void TearDown() override {
    m_peers.clear();
    m_clients.clear();
    if (m_context != nullptr) zmq_ctx_term(m_context);
    m_providers.clear();
    m_host.reset();
    m_system.reset();
    m_auth->stop();
  }

  Variant token(const std::vector<std::string>& scopes) { return textToken(m_issuer.mint("peer", scopes, 3600)); }
  std::string key() const { return m_system->getServerPublicKey(); }

  RawPeer& tcpProvider() {
    m_peers.push_back(
        std::make_unique<RawPeer>(m_context, m_system->getBrokerBindNode(BindNode::TCP_BACKEND), key()));
    return *m_peers.back();
  }
  // A process of the host's group on the IPC backend: no token, no keys.
  RawPeer& ipcProvider() {
    m_peers.push_back(
        std::make_unique<RawPeer>(m_context, m_system->getBrokerBindNode(BindNode::IPC_BACKEND), "", false));
    return *m_peers.back();
  }
  DlResult send(RawPeer& peer, ZmqMessage::MessageTypes kind, const std::string& address, const Variant* tokenPart,
                const Variant* data = nullptr) {
    ZmqMessage message(kind, address, ++m_id, tokenPart != nullptr ? *tokenPart : Variant());
    if (data != nullptr) message.setData(data, 0);
    ZmqMessage answer(ZmqMessage::UNKNOWN, "", 0, Variant());
    if (!peer.request(message, answer)) return DL_TIMEOUT;
    return answer.getStatusCode(0);
  }
  Client& userClient(const std::vector<std::string>& scopes, const std::string& name = "user") {
    m_clients.push_back(tcpClient(m_context, m_system->getBrokerBindNode(BindNode::TCP_FRONTEND), key(),
                                  m_issuer.mint(name, scopes, 3600)));
    return *m_clients.back();
  }
  // A provider of the host itself (the in-process backend).
  IProvider& hostProvider() {
    m_providers.emplace_back(m_system->factory()->createProvider("ipc://"));
    EXPECT_EQ(m_providers.back()->start(), DL_OK);
    EXPECT_TRUE(eventually([&] { return m_providers.back()->isConnected(); }));
    return *m_providers.back();
  }
  // A node lives as long as the fixture: it outlives every provider that
  // serves it, so no call on it can be in flight when it goes.
  NodeBase& textNode(const std::string& text) {
    m_nodes.push_back(std::make_unique<TextNode>(text));
    return *m_nodes.back();
  }
  DlResult hostRead(const std::string& address, std::string& text) {
    Variant value;
    const DlResult result = m_host->readSync(address, &value, "");
    text = value.getType() == VariantType::STRING ? value.getString() : "";
    return result;
  }

  TempDir m_dir;
  DatalayerSystemOptions m_options;
  platform::idm::TokenIssuer m_issuer;
  std::unique_ptr<platform::idm::AuthService> m_auth;
  std::unique_ptr<DatalayerSystem> m_system;
  std::unique_ptr<IClient> m_host;
  std::vector<std::unique_ptr<TextNode>> m_nodes;
  std::vector<std::unique_ptr<IProvider>> m_providers;
  void* m_context = nullptr;
  std::vector<std::unique_ptr<RawPeer>> m_peers;
  std::vector<std::unique_ptr<Client>> m_clients;
  uint32_t m_id = 100;
};

using HostileHostTest = HostileProviderTest;

}  // namespace comm::datalayer::testing
