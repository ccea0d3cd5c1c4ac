#pragma once

// What the broker thread needs of the servers that open it to other
// processes and devices: their sockets to poll and bind, started first and
// stopped last by the broker thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "broker.h"

namespace comm::datalayer {

class PeerQueues;

class ISecuredServers {
 public:
  using Handler = std::function<bool(ZmqMessage&, void*)>;
  virtual ~ISecuredServers() = default;
  virtual void start() = 0;
  virtual void setMaxMessageSize(uint32_t bytes) = 0;
  virtual void setZmqHwm(uint32_t count) = 0;
  // Appends the records of the servers' sockets; the broker binds those
  // with an address. backend: the broker's handler of provider messages.
  virtual void addSockets(std::vector<Broker::SocketInfo>& sockets, const BrokerSettings& settings,
                          const Handler& backend) = 0;
  virtual void stop() = 0;
  // The servers' CurveZMQ public key (Z85); any thread.
  virtual std::string getPublicKey() const = 0;
  // Switches the token check of the TCP servers; any thread.
  virtual DlResult setTokenCheck(bool on) = 0;
  // The access check that goes with the servers (the broker uses it unless
  // it was given one); null: none.
  virtual IAccessCheck* getAccessCheck() { return nullptr; }
  // The broker thread's outgoing queues for the servers' sockets (not
  // owned; null: sent directly). Set before addSockets, cleared before stop.
  virtual void setOutgoing(PeerQueues*) {}
  // Asked with the source descriptor of every message that passed the
  // servers' check before it goes on; false: the request is refused with
  // DL_TOO_MANY_OPERATIONS (its connection is beyond the sessions' bounds).
  // Set before addSockets; empty: every message goes on.
  virtual void setAdmission(std::function<bool(int)>) {}
};

class DatalayerSystem;

namespace detail {
// The servers of the system's broker; defined with the servers.
std::unique_ptr<ISecuredServers> createSecuredServers(void* context, DatalayerSystem* system,
                                                      const std::string& basePath);
}  // namespace detail

}  // namespace comm::datalayer
