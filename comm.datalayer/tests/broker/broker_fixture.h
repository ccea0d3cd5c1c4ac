#pragma once

// A broker on its own endpoints and temporary base directory, and raw
// DEALER peers that play client and provider with the wire message.

#include <gtest/gtest.h>
#include "support/broker_access.h"
#include <stdlib.h>
#include <zmq.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "broker.h"
#include "support/environment.h"
#include "support/raw_dealer.h"
#include "support/wait.h"
#include "comm/datalayer/variant.h"
#include "zmq_message.h"
#include "sub_properties_generated.h"
#include "support/message_values.h"

namespace comm::datalayer::test {

// Properties the broker's bookkeeping takes for a subscribe request.
inline Variant subscriptionProperties() {
  flatbuffers::FlatBufferBuilder builder(256);
  builder.Finish(CreateSubscriptionPropertiesDirect(builder, "sub", 5000, 1000));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

constexpr long kReplyWaitMs = kWaitMs;

using Peer = RawDealer;

// A provider: registers addresses and answers requests by hand.
class ProviderPeer : public Peer {
 public:
  using Peer::Peer;

  DlResult registerNode(const std::string& address, ZmqMessage::MessageTypes kind = ZmqMessage::REGISTER) {
    ZmqMessage message(kind, address, ++m_requestId, Variant());
    send(message);
    MessagePtr answer = receiveRequest();
    if (!answer) return DL_TIMEOUT;
    return answer->getStatusCode(0);
  }
  DlResult unregisterNode(const std::string& address) { return registerNode(address, ZmqMessage::UNREGISTER); }

  DlResult announceBulkMax(uint32_t bulkMax);

  // Answers every entry with a string value "<address>@<tag>".
  static void answerAll(ZmqMessage& request, const std::string& tag, DlResult status = DL_OK) {
    for (uint64_t n = 0; n < request.getDataCount(); ++n) {
      Variant value;
      const char* address = addressText(request, n);
      value.setValue(std::string(address == nullptr ? "" : address) + "@" + tag);
      request.setData(&value, n);
      request.setStatusCode(status, n);
    }
  }

 private:
  uint32_t m_requestId = 1000;
};

class BrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    m_baseDir = m_dir.path();
    m_config.basePath = m_baseDir;
    m_config.settings.tcpPortFrontend = 0;
    m_config.settings.tcpPortBackend = 0;
    m_context = zmq_ctx_new();
  }

  void TearDown() override {
    m_peers.clear();
    if (m_broker) {
      m_broker->stop();
      m_broker.reset();
    }
    zmq_ctx_term(m_context);
  }

  void startBroker() {
    m_broker = BrokerTestAccess::make(m_context, m_config);
    if (m_internalProvider != nullptr) BrokerTestAccess::setInternalProvider(*m_broker, m_internalProvider);
    ASSERT_EQ(m_broker->start(), DL_OK);
  }

  Peer& client(const std::string& identity = "", int receiveQueue = 0) {
    m_peers.push_back(std::make_unique<Peer>(m_context, m_config.frontendInproc, identity, receiveQueue));
    return *m_peers.back();
  }

  ProviderPeer& provider(const std::string& identity = "") {
    auto peer = std::make_unique<ProviderPeer>(m_context, m_config.backendInproc, identity);
    ProviderPeer& ref = *peer;
    m_peers.push_back(std::move(peer));
    return ref;
  }

  // Sends a read and returns the broker's or provider's answer to the client.
  static MessagePtr request(Peer& from, ZmqMessage::MessageTypes kind, const std::string& address,
                            uint32_t requestId) {
    ZmqMessage message(kind, address, requestId, Variant());
    from.send(message);
    return from.receive();
  }

  // Repeats a read until its status is `status` or the wait runs out.
  static bool eventuallyAnswers(Peer& from, const std::string& address, DlResult status) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWaitMs);
    uint32_t id = 50000;
    while (std::chrono::steady_clock::now() < end) {
      ZmqMessage read(ZmqMessage::READ, address, ++id, Variant());
      from.send(read);
      // Short wait: a read forwarded to a provider that never answers is
      // simply repeated.
      MessagePtr answer = from.receive(kSilenceMs);
      if (answer && answer->getStatusCode(0) == status) return true;
    }
    return false;
  }

  static std::string stringValue(const ZmqMessage& message, uint64_t n = 0) {
    Variant value;
    if (static_cast<int32_t>(messageValue(message, value, n)) < 0 || value.getType() != VariantType::STRING) return "<none>";
    return value.getString();
  }

  static std::vector<std::string> stringList(const ZmqMessage& message, uint64_t n = 0) {
    Variant value;
    std::vector<std::string> out;
    if (static_cast<int32_t>(messageValue(message, value, n)) < 0 || value.getType() != VariantType::ARRAY_STRING) {
      out.push_back("<none>");
      return out;
    }
    for (size_t i = 0; i < value.getCount(); ++i) out.emplace_back(value.getStringTable()[i]);
    return out;
  }

  TempDir m_dir{"broker-test"};  // removed with the fixture
  std::string m_baseDir;
  TestBrokerConfig m_config;
  // Called right after each ipc endpoint was bound (broker thread).
  IProvider* m_internalProvider = nullptr;  // null: none
  void* m_context = nullptr;
  std::unique_ptr<Broker> m_broker;
  std::vector<std::unique_ptr<Peer>> m_peers;
};

}  // namespace comm::datalayer::test
