#pragma once

// The broker's directory of providers: who registered which address
// pattern, through which socket they are reached, and their supervision.
//
// Changes and routing lookups run in the broker thread; the listing
// functions may be called from other threads. The directory lock guards
// the pattern tree, the identity map and every record's node sets.

#include <zmq.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "scope_generated.h"
#include "inherit_recursive_mutex.h"
#include "timeout.h"
#include "tree_pattern_map.h"
#include "capabilities_codec.h"
#include "zmq_message.h"

namespace comm::datalayer {

class DatalayerSystem;
class TokenScopeCheck;

namespace detail {
// What the directory asks of the token scope check (defined with the
// check): the scopes a provider publishes replace its earlier ones as far
// as the check takes them (the answer's status); the scopes it holds of a
// provider, in order; and their removal. And the access check as the token
// scope check it is (null: another).
[[gnu::visibility("hidden")]] DlResult registerProviderScopes(TokenScopeCheck* check, const ServerAddress& provider, ZmqMessage& message);
[[gnu::visibility("hidden")]] std::vector<ScopeT> providerScopesOf(const TokenScopeCheck* check, const ServerAddress& provider);
[[gnu::visibility("hidden")]] void removeProviderScopes(TokenScopeCheck* check, const ServerAddress& provider);
}  // namespace detail

// The routing envelope of a request (its client identities, outermost
// first), kept as bytes: length-prefixed frames. Inline up to kInline bytes
// so that booking a request allocates nothing for usual identities.
class EnvelopeKey {
 public:
  static constexpr size_t kInline = 64;

  EnvelopeKey() = default;
  // Frames first .. last-1 of the message.
  [[gnu::visibility("hidden")]] void assign(const ZmqMessage& message, uint64_t first, uint64_t last);
  [[gnu::visibility("hidden")]] bool operator==(const EnvelopeKey& other) const;
  [[gnu::visibility("hidden")]] bool operator<(const EnvelopeKey& other) const;
  size_t size() const { return m_size; }

 private:
  const uint8_t* bytes() const { return m_size <= kInline ? m_inline.data() : reinterpret_cast<const uint8_t*>(m_heap.data()); }
  std::array<uint8_t, kInline> m_inline{};
  std::string m_heap;
  size_t m_size = 0;
};

// A request the broker sent to a provider and whose answer is still due.
struct OpenRequest {
  EnvelopeKey client;   // envelope of the client that sent it
  uint32_t requestId = 0;
  ZmqMessage::MessageTypes type = ZmqMessage::UNKNOWN;
  void* clientSocket = nullptr;  // socket the answer goes out on; null for the broker's own ping
  // Counted among the provider's outstanding requests and watched by its
  // response timer; a single browse is booked for its answer only.
  bool supervised = true;
};

class ServerDirectory {
 public:
  using Capabilities = CapabilitiesRecord;

  // One provider. Owned by the directory.
  struct ServerData {
    ServerData();
    ~ServerData();
    ServerData(const ServerData&) = delete;
    ServerData& operator=(const ServerData&) = delete;

    zmq_msg_t identity;                   // owned copy of the routing identity
    std::set<std::string> nodes;          // registered addresses and patterns
    std::set<std::string> rejectedNodes;  // refused: held by a protected provider
    std::unique_ptr<TimeoutCallback> idlePingTimer;
    std::unique_ptr<TimeoutCallback> responseTimer;
    // Requests sent to this provider and not yet answered; the routing
    // keeps it, its size is the outstanding count.
    std::vector<OpenRequest> openRequests;
    // The access scopes the provider published, in the order first published.
    std::vector<std::unique_ptr<ScopeT>> scopes;
    void* socket = nullptr;  // not owned
    Capabilities capabilities;
    // Subscriptions clients hold at this provider: subscriber envelope and
    // subscription request id to the subscribed addresses. Only these
    // subscribers may receive this provider's notifications.
    struct Subscriber {
      void* clientSocket = nullptr;
      std::set<std::string> addresses;
    };
    std::map<std::pair<EnvelopeKey, uint32_t>, Subscriber> subscriptions;

    [[gnu::visibility("hidden")]] uint64_t getOutstanding() const;
    ServerAddress address() const;
    [[gnu::visibility("hidden")]] bool isProtected() const;
  };

  using ServerFunction = std::function<void(ServerData*)>;
  // Idle-ping and response time-out (ms) that a new record's timers get,
  // read at its creation (the settings may change while the broker runs);
  // null: the time-outs set before.
  using TimeoutSource = std::function<std::pair<uint32_t, uint32_t>()>;

  // The real-time directory: no supervision.
  explicit ServerDirectory(DatalayerSystem* system);
  // The main directory: records get timers on `handler` with the system's
  // idle-ping and response time-outs as they are when the record is made,
  // calling the two functions with the record; the providers' scopes go
  // to the access check (null: none are taken).
  ServerDirectory(DatalayerSystem* system, TimeoutHandler* handler, ServerFunction idlePing, ServerFunction noResponse,
                  TokenScopeCheck* check);
  virtual ~ServerDirectory();
  ServerDirectory(const ServerDirectory&) = delete;
  ServerDirectory& operator=(const ServerDirectory&) = delete;

  // Registers the address of the frame (may be null: a ping only makes the
  // record) for the provider `identity`. result: DL_OK, or
  // DL_ALREADY_EXISTS when a protected provider holds the address.
  ServerData* addServer(zmq_msg_t* address, zmq_msg_t* identity, void* socket, DlResult& result);
  // Withdraws the registration of the provider `identity` only: another
  // provider cannot take a registration away. DL_INVALID_ADDRESS when that
  // provider holds no such registration.
  DlResult removeServerByPath(zmq_msg_t* address, zmq_msg_t* identity);
  // Forgets a provider with all its registrations.
  DlResult removeServerByAddr(zmq_msg_t* identity);
  DlResult removeServerByAddr(const ServerAddress& identity);
  void destroyServer(ServerData* server);

  ServerData* findServerByAddr(zmq_msg_t* identity) const;
  ServerData* findServerByAddr(const ServerAddress& identity) const;
  // Null for a null or empty frame, or one whose text has no NUL end.
  ServerData* findServerByPath(zmq_msg_t* address, ZmqMessage::MessageTypes type) const;
  ServerData* findServer(const char* address, ZmqMessage::MessageTypes type) const;
  // A null frame stands for the root, as the empty address does.
  ServerData* findChilds(zmq_msg_t* address, std::vector<std::string>& names, bool always, bool* known,
                         bool* viaWildcard, bool* wildcardBelow) const;

  // Stores the capabilities a provider announced (kind 24, entry 0 data a
  // verified Capabilities table); anything else leaves them unchanged.
  void setServerCapabilities(ZmqMessage& message);
  // Replaces the scopes of the provider of the message (kind 22) by those
  // it publishes, as far as the access check takes them, and writes the
  // answer's status: DL_INVALID_ADDRESS without access check or record.
  void registerScope(ZmqMessage& message);

  std::vector<std::string> getIdentities() const;
  // A FLATBUFFERS value of the ProviderStat table of the provider whose
  // identity text (lowercase or uppercase hex, two digits per byte) is
  // given; empty for an unknown identity or a text of odd length or with
  // other characters.
  Variant getStatOfServer(const std::string& identity) const;
  // A FLATBUFFERS value of a ProviderStats table of all providers, in the
  // directory's order.
  Variant getStatAllServers() const;
  std::vector<std::string> getAllNodeNames() const;
  static std::string getAddress(const ServerAddress& identity) { return identity.toHex(); }

 private:
  friend class BrokerCommunication;
  friend struct BrokerTestAccess;

  ServerDirectory();
  // Supervised with these time-outs (ms) rather than the system's.
  ServerDirectory(TimeoutHandler* handler, uint32_t idlePingTimeoutMs, uint32_t responseTimeoutMs,
                  ServerFunction idlePing, ServerFunction noResponse);
  // A provider's registrations that serve some address a pattern covers.
  struct Overlap {
    ServerData* server;
    std::vector<std::string> nodes;
  };
  // The providers other than `except` with a registration that serves some
  // address the pattern covers (its list address included), each once.
  [[gnu::visibility("hidden")]] std::vector<Overlap> findOverlapping(const std::string& pattern, const ServerData* except) const;
  // Whether two registrations serve a common address.
  [[gnu::visibility("hidden")]] static bool patternsOverlap(const std::string& a, const std::string& b);

  [[gnu::visibility("hidden")]] void addPattern(const std::string& address, ServerData* server);
  [[gnu::visibility("hidden")]] void removePattern(const std::string& address);

  TimeoutHandler* m_handler = nullptr;
  uint32_t m_idlePingTimeout = 0;
  uint32_t m_responseTimeout = 0;
  ServerFunction m_idlePing;
  ServerFunction m_noResponse;
  TreePatternMap<ServerData*> m_tree;
  std::map<ServerAddress, ServerData*> m_servers;
  mutable InheritRecursiveMutex m_lock;
  TokenScopeCheck* m_check = nullptr;  // not owned
  TimeoutSource m_timeoutSource;  // guarded by m_lock
};

}  // namespace comm::datalayer
