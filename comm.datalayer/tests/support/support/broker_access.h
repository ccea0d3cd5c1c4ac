#pragma once

// Test access to the broker: a broker made from a configuration record of
// the test's own (endpoints, settings, doubles), and its inner parts.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "broker.h"

namespace comm::datalayer {

struct BrokerTestAccess {
  static std::unique_ptr<Broker> make(void* context, BrokerConfig config) {
    return std::unique_ptr<Broker>(new Broker(context, std::move(config)));
  }
  static BrokerCommunication& communication(Broker& broker) { return broker.getCommunication(); }
  static bool isRunning(const Broker& broker) { return broker.isRunning(); }
  // Called with the endpoint file right after an ipc endpoint was bound.
  static void setAfterIpcBind(Broker& broker, std::function<void(const std::string&)> hook) {
    broker.m_afterIpcBind = std::move(hook);
  }
};

}  // namespace comm::datalayer
