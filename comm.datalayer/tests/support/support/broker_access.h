#pragma once

// Test access to the broker: a broker made from a configuration record of
// the test's own (endpoints, settings, doubles), and its inner parts.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "broker.h"
#include "server_curvemq.h"

namespace comm::datalayer {

struct BrokerTestAccess {
  // A main directory supervised with these time-outs (ms).
  struct Directory : ServerDirectory {
    Directory(TimeoutHandler* handler, uint32_t idlePingTimeoutMs, uint32_t responseTimeoutMs,
              ServerFunction idlePing, ServerFunction noResponse)
        : ServerDirectory(handler, idlePingTimeoutMs, responseTimeoutMs, std::move(idlePing), std::move(noResponse)) {}
  };

  // servers: the secured servers the broker takes over (null: none).
  static std::unique_ptr<Broker> make(void* context, BrokerConfig config,
                                      std::unique_ptr<ServerCurveMQ> servers = nullptr) {
    return std::unique_ptr<Broker>(new Broker(context, std::move(config), std::move(servers)));
  }
  // Before the start: the provider the broker starts after its thread and
  // stops first.
  static void setInternalProvider(Broker& broker, IProvider* provider) { broker.m_internalProvider = provider; }
  // Before the start: messages per peer that wait for it to read (0: none
  // wait, a full peer loses them at once, counted).
  static void setOutgoingBound(Broker& broker, size_t bound) { broker.getCommunication().getOutgoing().setBound(bound); }
  static BrokerCommunication& communication(Broker& broker) { return broker.getCommunication(); }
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

}  // namespace comm::datalayer
