#pragma once

// Test access to the broker: a broker made without a system from a record of
// the test's own (base path, settings, doubles), and its inner parts.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "broker.h"
#include "comm/datalayer/datalayer_factory.h"
#include "server_curvemq.h"

namespace comm::datalayer {

// What a test broker is made of. Its in-process endpoints are the fixed
// ones; a test keeps brokers apart by giving each its own ZeroMQ context.
struct TestBrokerConfig {
  static constexpr const char* frontendInproc = Factory::kInprocFrontend;
  static constexpr const char* backendInproc = Factory::kInprocBackend;
  std::string basePath;  // empty: no IPC endpoints
  BrokerSettings settings;
};

struct BrokerTestAccess {
  // A main directory supervised with these time-outs (ms).
  struct Directory : ServerDirectory {
    Directory(TimeoutHandler* handler, uint32_t idlePingTimeoutMs, uint32_t responseTimeoutMs,
              ServerFunction idlePing, ServerFunction noResponse)
        : ServerDirectory(handler, idlePingTimeoutMs, responseTimeoutMs, std::move(idlePing), std::move(noResponse)) {}
  };

  // servers: the secured servers the broker takes over (null: none).
  static std::unique_ptr<Broker> make(void* context, const TestBrokerConfig& config,
                                      std::unique_ptr<ServerCurveMQ> servers = nullptr) {
    return std::unique_ptr<Broker>(new Broker(context, config.basePath, config.settings, std::move(servers)));
  }
  // Before the start: the provider the broker starts after its thread and
  // stops first.
  static void setInternalProvider(Broker& broker, IProvider* provider) { broker.m_internalProvider = provider; }
  // Before the start: messages per peer that wait for it to read (0: none
  // wait, a full peer loses them at once, counted).
  static void setOutgoingBound(Broker& broker, size_t bound) { broker.getCommunication().getOutgoing().setBound(bound); }
  static BrokerCommunication& communication(Broker& broker) { return broker.getCommunication(); }
  // The routing's provider directories, message counters, and the outgoing
  // queues with their drop counters.
  static ServerDirectory& directory(Broker& broker) { return *broker.getCommunication().m_directory; }
  static ServerDirectory& realtimeDirectory(Broker& broker) { return *broker.getCommunication().m_rtDirectory; }
  static const StatsProvider& statistics(Broker& broker) { return broker.getCommunication().m_stats; }
  static const PeerQueues& outgoing(Broker& broker) { return broker.getCommunication().m_outgoing; }
  static bool isRunning(const Broker& broker) { return broker.isRunning(); }
  // The routing's access check and subscription bookkeeping.
  static TokenScopeCheck& scopeCheck(Broker& broker) { return broker.getCommunication().m_scopeCheck; }
  static SubscriptionReflection& reflection(Broker& broker) { return broker.getCommunication().m_reflection; }
  // A routing state of its own with these settings and nothing around it.
  static std::unique_ptr<BrokerCommunication> makeCommunication(const BrokerSettings& settings) {
    return std::unique_ptr<BrokerCommunication>(new BrokerCommunication(settings, nullptr, nullptr));
  }
  static void setSettings(BrokerCommunication& communication, const BrokerSettings& settings) {
    communication.setSettings(settings);
  }
  static Variant capabilities(const BrokerCommunication& communication) { return communication.getCapabilities(); }
  static uint32_t bulkLimit(const BrokerCommunication& communication) { return communication.getBulkLimit(); }
};

inline Broker::Broker(void* context, std::string basePath, const BrokerSettings& settings,
                      std::unique_ptr<ServerCurveMQ> servers)
    : m_servers(std::move(servers)),
      m_internalProvider(nullptr),
      m_context(context),
      m_basePath(std::move(basePath)),
      m_communication(settings, nullptr, nullptr),
      m_system(nullptr) {
  std::snprintf(m_controlAddress, sizeof m_controlAddress, "inproc://%p", static_cast<void*>(this));
}

}  // namespace comm::datalayer
