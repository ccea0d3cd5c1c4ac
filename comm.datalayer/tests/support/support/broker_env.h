#pragma once

// The real broker thread on in-process endpoints and a base directory of
// its own, without TCP endpoints and without start delay.

#include <memory>
#include <optional>
#include <string>

#include "support/broker_access.h"
#include "support/environment.h"

namespace comm::datalayer::test {

class BrokerEnv {
 public:
  explicit BrokerEnv(void* context, const std::string& prefix = "broker");
  ~BrokerEnv();
  BrokerEnv(const BrokerEnv&) = delete;
  BrokerEnv& operator=(const BrokerEnv&) = delete;

  // The broker made, not started, for what must know it before its start
  // (a subscription reflection's time-out handler); startBroker starts it.
  Broker& createBroker();
  bool startBroker();
  void stopBroker();
  // Changes before startBroker take effect.
  TestBrokerConfig& config() { return m_config; }
  // Messages per peer that wait for it to read; unset: the routing's own.
  void setOutgoingBound(size_t bound) { m_outgoingBound = bound; }
  bool hasBroker() const { return m_broker != nullptr; }
  Broker& broker() { return *m_broker; }
  std::string frontend() const { return m_config.frontendInproc; }
  std::string backend() const { return m_config.backendInproc; }
  const std::string& baseDir() const { return m_dir.path(); }

 private:
  void* m_context;
  TempDir m_dir;
  TestBrokerConfig m_config;
  std::optional<size_t> m_outgoingBound;
  std::unique_ptr<Broker> m_broker;
};

}  // namespace comm::datalayer::test
