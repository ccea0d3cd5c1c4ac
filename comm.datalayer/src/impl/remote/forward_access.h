#pragma once

// Who asks through a forward and what they may reach with it. The broker
// checks a request against the caller's rights at devices/remotes/...; a
// forward that leads back to this host (in-process, IPC, the shared client
// or this host's own TCP ports) reaches this host's nodes with a client of
// its own, unchecked. A requester whose request carries a token record (a
// peer over TCP) is therefore checked again at the address the forward
// finally reaches, and may make forwards only to other controllers over
// TCP. Requests without a record come from this host's own processes,
// which no token limits.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace comm::datalayer {
class IProvider;
struct Token;
}  // namespace comm::datalayer

namespace comm::datalayer::remote {

// What a token may do at one address of this host.
struct Rights {
  bool read = false;
  bool write = false;
  bool create = false;
  bool remove = false;
  bool browse = false;
};
// The host's scope check; without one a limited requester may do nothing
// through a forward to this host.
using RightsCheck = std::function<Rights(const std::string& address, const Token& token)>;

enum class Operation { Create, Remove, Browse, Read, Write, Metadata, Subscribe };

[[gnu::visibility("hidden")]] bool allows(const Rights& rights, Operation operation);

// The requester of the request whose handler runs on a provider thread.
class Requester {
 public:
  Requester() = default;
  // The token record of the running request of the provider; none outside
  // a handler or for a request without record.
  static Requester current(IProvider* provider);
  // An empty record, as a provider hands on for a request without token,
  // limits nobody.
  [[gnu::visibility("hidden")]] static Requester fromRecord(const uint8_t* data, size_t size);
  // A peer whose token limits it.
  bool limited() const { return m_record != nullptr; }
  // Null when not limited.
  const Token* token() const;
  // A limited requester whose token has run out.
  bool expired() const;

 private:
  std::shared_ptr<const std::vector<uint8_t>> m_record;
};

// The TCP ports this host serves the data layer on.
using OwnPorts = std::function<std::vector<uint32_t>()>;

// Whether a connection string leads to this host: any transport but TCP,
// and TCP to one of this host's own ports on one of its addresses (a name
// that does not resolve counts as this host's).
[[gnu::visibility("hidden")]] bool reachesThisHost(const std::string& address, const std::vector<uint32_t>& ownPorts);

// The port of a bound TCP endpoint "tcp://host:port"; 0 when none.
[[gnu::visibility("hidden")]] uint32_t portOf(const std::string& endpoint);

}  // namespace comm::datalayer::remote
