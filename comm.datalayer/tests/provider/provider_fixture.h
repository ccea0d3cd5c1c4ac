/*
 * Runs a broker, its providers and its clients inside one test process on a single ZeroMQ context.
 * SetUp prepares configuration and provider options but starts nothing; a test calls startBroker()
 * and then adds what it needs through provider(), node() and client(). The fixture keeps ownership
 * of all of them and hands out references. TearDown dismantles them in a fixed order, because
 * providers refer to handlers and the context can end only after its sockets are closed.
 */
#pragma once

// A broker on endpoints and a base directory of its own, raw DEALER clients
// that speak the wire message, and providers with short waits.

#include <gtest/gtest.h>
#include "support/broker_access.h"
#include <stdlib.h>
#include <unistd.h>
#include <zmq.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "broker.h"
#include "provider.h"
#include "provider_test_util.h"
#include "support/environment.h"
#include "support/raw_dealer.h"
#include "support/wait.h"
#include "support/provider_access.h"
#include "support/message_values.h"

namespace comm::datalayer::test {

class RawClient : public RawDealer {
 public:
  RawClient(void* context, const std::string& endpoint) : RawDealer(context, endpoint) {}

  // The answer to a request; keep-alives on the way are counted.
  MessagePtr request(ZmqMessage::MessageTypes kind, const std::string& address, const Variant* data = nullptr,
                     int* keepAlives = nullptr, long timeoutMs = kWaitMs) {
    // Each request gets a fresh id, so a late answer to an earlier request that timed out is
    // recognised below and skipped instead of being taken for this one.
    const uint32_t id = ++m_id;
    ZmqMessage message(kind, address, id, Variant());
    if (data != nullptr) message.setData(data, 0);
    send(message);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      MessagePtr answer = receive(timeoutMs);
      if (!answer) return nullptr;
      if (answer->getRequestID(0) != id) continue;
      if (answer->getMessageType(0).type == ZmqMessage::KEEPALIVE) {
        if (keepAlives != nullptr) ++*keepAlives;
        continue;
      }
      return answer;
    }
    return nullptr;
  }
  DlResult status(ZmqMessage::MessageTypes kind, const std::string& address, const Variant* data = nullptr) {
    MessagePtr answer = request(kind, address, data);
    // No answer at all is reported as DL_TIMEOUT, so a caller cannot tell it from an answer that
    // carries that status.
    return answer ? answer->getStatusCode(0) : DlResult(DL_TIMEOUT);
  }
  // Reads until the status is as expected (registrations reach the broker
  // a little after start returns).
  bool eventuallyReads(const std::string& address, DlResult expected) {
    // Each try sends a new READ with a short wait of 500 ms; no answer counts as "not yet", like a
    // wrong status.
    return eventually([&] {
      MessagePtr answer = request(ZmqMessage::READ, address, nullptr, nullptr, 500);
      return answer && answer->getStatusCode(0) == expected;
    });
  }

 private:
  uint32_t m_id = 100;
};

class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    m_baseDir = m_dir.path();
    m_config.basePath = m_baseDir;
    m_config.settings.tcpPortFrontend = 0;
    m_config.settings.tcpPortBackend = 0;
    m_context = zmq_ctx_new();

    m_options.ackWaitMs = 3000;
    m_options.reconnectMs = 100;
    m_options.rejectedMs = 100;
    m_options.disconnectPauseMs = 10;
    m_options.endPauseMs = 10;
    m_options.holder.keepAlivePeriodMs = 50;
  }

  void TearDown() override {
    // Clients and providers go first: the providers hold plain pointers to the handlers in
    // m_nodes. The context is last, since zmq_ctx_term blocks until every socket opened on it is
    // closed.
    m_clients.clear();
    m_providers.clear();
    m_nodes.clear();
    if (m_broker) {
      m_broker->stop();
      m_broker.reset();
    }
    zmq_ctx_term(m_context);
  }

  void startBroker() {
    m_broker = BrokerTestAccess::make(m_context, m_config);
    ASSERT_EQ(m_broker->start(), DL_OK);
  }

  // An empty connection means the broker's in-process backend. The provider is created but not
  // started. The reference stays good when more are added, as the vector moves only the owning
  // pointers.
  Provider& provider(const std::string& connection = "") {
    m_providers.push_back(ProviderTestAccess::make(
        m_context, connection.empty() ? m_config.backendInproc : connection, nullptr, nullptr, m_options));
    return *m_providers.back();
  }

  // Handlers live until the providers are gone.
  template <typename T, typename... Args>
  T& node(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    m_nodes.push_back(std::move(owned));
    return ref;
  }

  RawClient& client() {
    m_clients.push_back(std::make_unique<RawClient>(m_context, m_config.frontendInproc));
    return *m_clients.back();
  }

  static std::string stringValue(const ZmqMessage& message) {
    Variant value;
    // Error codes are negative when read as signed, hence the cast.
    if (static_cast<int32_t>(messageValue(message, value, 0)) < 0) return "<none>";
    return stringOf(value);
  }

  TempDir m_dir{"provider-test"};  // removed with the fixture
  std::string m_baseDir;
  TestBrokerConfig m_config;
  ProviderOptions m_options;
  void* m_context = nullptr;
  std::unique_ptr<Broker> m_broker;
  std::vector<std::unique_ptr<RawClient>> m_clients;
  std::vector<std::unique_ptr<IProviderNode>> m_nodes;
  std::vector<std::unique_ptr<Provider>> m_providers;
};

}  // namespace comm::datalayer::test
