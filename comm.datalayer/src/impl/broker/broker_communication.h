#pragma once

// Routing state of the broker: decides for every message from a client
// (frontend) or a provider (backend) whether the broker answers, forwards
// it, or updates its provider directory; supervises the providers.
//
// Everything runs in the broker thread; no lock of its own. The directories
// and the time-out handler guard themselves for readers on other threads.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "outgoing_queue.h"
#include "server_directory.h"
#include "stats_provider.h"
#include "subscription_reflection.h"
#include "timeout.h"
#include "token_scope_check.h"
#include "comm/datalayer/variant.h"
#include "zmq_message.h"

namespace comm::datalayer {

class ServerDirProvider;
class BrokerProvider;
class CheckOperationProvider;
class ScopeProvider;

class DatalayerSystem;


class BrokerCommunication {
 public:
  using ServerData = ServerDirectory::ServerData;
  using ServerFunction = ServerDirectory::ServerFunction;

  // The routing of the system's broker: counters on the internal provider
  // and the subscription bookkeeping from the system.
  explicit BrokerCommunication(DatalayerSystem* system);
  virtual ~BrokerCommunication();
  BrokerCommunication(const BrokerCommunication&) = delete;
  BrokerCommunication& operator=(const BrokerCommunication&) = delete;

  void handleFrontend(ZmqMessage& message, void* frontend);
  void handleBackend(ZmqMessage& message, void* backend, void* frontend);
  DlResult forwardMessage(ZmqMessage& message, void* frontend);
  // The provider of one entry; without one, the entry holds its answer.
  ServerData* handleForward(ZmqMessage& message, unsigned long index);
  DlResult sendToServer(ZmqMessage& message, ServerData* server, bool request);
  // Books an answer from a provider: its outstanding count and timers.
  void gotResponseFromServer(ZmqMessage& message, void* socket);
  void registerServer(ZmqMessage& message, void* socket);
  void registerServerRT(ZmqMessage& message, void* socket);
  void unregisterServer(ZmqMessage& message, void* socket);
  void unregisterServerRT(ZmqMessage& message, void* socket);
  void registerScope(ZmqMessage& message, void* socket);
  void sendCapabilites(ZmqMessage& message, void* socket, StatsProvider::SocketType type);
  // Stores the capabilities a provider announced (in the main directory).
  void setServerCapabilities(ZmqMessage& message);
  // Rebuilds the capabilities and the bulk limit from the server settings.
  void setCapabilities();
  // The functions the main directory calls with a provider record when its
  // idle-ping or its response timer expires.
  ServerFunction sendPingToServer();
  ServerFunction noServerResponse();
  // The broker-side configuration: the subscription settings, the scopes,
  // then the capabilities from the settings loaded meanwhile.
  void loadConfig(const Variant& config);
  DlResult saveConfig();

  // Bulk requests and browse merging.
  DlResult handleTooManyBulk(ZmqMessage& message, void* frontend);
  DlResult forwardBulkMessage(ZmqMessage& message, void* frontend);
  void browse(ZmqMessage& message, void* frontend);
  void browseBulk(ZmqMessage& message, void* frontend);
  ServerData* handleBrowseForward(ZmqMessage& message, uint64_t index);
  void handleBrowseResponse(ZmqMessage& message, uint64_t index);
  void handleBrowseBulkResponse(ZmqMessage& message);

 private:
  friend class Broker;
  friend struct BrokerTestAccess;
  // The system sets the debug address, asks the scope node whether a load
  // may change the scopes, and its load asks the access check.
  friend class DatalayerSystem;
  ScopeProvider* getScopeNode() { return m_scopeNode.get(); }
  TokenScopeCheck& getScopeCheck() { return m_scopeCheck; }
  // Set on the settings' thread, read by the broker thread.
  void setDebugAddress(const std::string& address);
  // The broker's system nodes on the internal provider, with a system only.
  [[gnu::visibility("hidden")]] void createSystemNodes();

  // What the broker's sockets could not take at once, per peer; the broker
  // thread retries it while some waits.
  PeerQueues& getOutgoing() { return m_outgoing; }
  [[gnu::visibility("hidden")]] bool flushOutgoing();
  // Drops the providers whose response time-out expired; the broker thread
  // calls it after running the due timers.
  [[gnu::visibility("hidden")]] void dropSilentProviders();
  // The broker's in-process backend when secured servers carry the other
  // transports: the host's own providers, whose nodes no remote peer takes.
  // Broker thread only; null: none told apart.
  void setHostBackend(void* socket) { m_hostBackend = socket; }
  // Subscribers by connection: the broker thread notes every subscribe
  // request as it arrives on a peer's connection (descriptor `fd`); when it
  // reaches the routing, its subscriber's envelope is tied to that
  // connection, and once the connection ends, the subscriptions of that
  // envelope end: the providers get their unsubscriptions.
  [[gnu::visibility("hidden")]] void notePeerMessage(ZmqMessage& message, int fd);
  [[gnu::visibility("hidden")]] void connectionEnded(int fd);
  // The address below which peers take names of their own (a reverse
  // connection's <place>/<name>/**); empty: nowhere. Broker thread only.
  void setPeerNamePlace(const std::string& place) { m_peerNamePlace = place; }

  [[gnu::visibility("hidden")]] Variant getCapabilities() const;
  [[gnu::visibility("hidden")]] uint32_t getBulkLimit() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bulkLimit;
  }

  using ServerMessages = std::vector<std::pair<ServerData*, std::unique_ptr<ZmqMessage>>>;
  enum class Booking { DROP, ANSWER, INTERIM, NOTIFICATION };

  [[gnu::visibility("hidden")]] bool checkFrame(ZmqMessage& message, void* socket, bool fromProvider);
  [[gnu::visibility("hidden")]] void answerClient(ZmqMessage& message, void* socket, DlResult status);
  // Sends and counts; a message the frontend refuses counts as dropped.
  [[gnu::visibility("hidden")]] void sendBack(ZmqMessage& message, void* socket, StatsProvider::SocketType counted, uint64_t first = 0,
                bool notification = false);
  // Sends without counting it as sent (a drop is still counted).
  [[gnu::visibility("hidden")]] void sendUncounted(ZmqMessage& message, void* socket);
  [[gnu::visibility("hidden")]] void addRegistration(ZmqMessage& message, void* socket, ServerDirectory& directory);
  [[gnu::visibility("hidden")]] void withdrawRegistration(ZmqMessage& message, void* socket, bool realtime);
  // Records a request sent to the provider, so that only its answer goes to
  // the client; an unsupervised one is not outstanding. clientSocket: where
  // its answer goes (null: nobody waits for it).
  [[gnu::visibility("hidden")]] void bookRequest(ZmqMessage& message, ServerData* server, void* clientSocket, bool supervised);
  // Sends a booked request with the provider's identity in front; false
  // when the provider cannot take it (booking undone, client answered).
  [[gnu::visibility("hidden")]] bool sendBooked(ZmqMessage& message, ServerData* server, void* clientSocket);
  // Matches a provider message against the open requests and subscriptions
  // of its provider and closes what it answers; DROP when it answers
  // nothing of its own.
  [[gnu::visibility("hidden")]] Booking bookAnswer(ZmqMessage& message, OpenRequest* matched);
  [[gnu::visibility("hidden")]] void answerToClient(ZmqMessage& message, const OpenRequest& request, Booking booking);
  [[gnu::visibility("hidden")]] void noteSubscriptions(ZmqMessage& message, ServerData* server, const EnvelopeKey& client, void* clientSocket);
  void moveMsgToServerMsg(ServerMessages& messages, ServerData* server, ZmqMessage& message, uint64_t index);
  void forwardMsgs(ZmqMessage& message, void* frontend, ServerMessages& messages);
  [[gnu::visibility("hidden")]] void answerBrowse(ZmqMessage& message, uint64_t index, const std::vector<std::string>& names);
  // Takes the note of a subscribe request; an admitted one ties its
  // subscriber to the connection.
  [[gnu::visibility("hidden")]] void bindPeer(ZmqMessage& message, bool admitted);
  [[gnu::visibility("hidden")]] void unsubscribeGone(ZmqMessage& message);
  [[gnu::visibility("hidden")]] static std::vector<std::string> sortedUnique(std::vector<std::string> names);
  [[gnu::visibility("hidden")]] bool isDebugAddress(const char* address) const;
  // DL_OK when a registration of a remote peer shadows nothing it may not.
  [[gnu::visibility("hidden")]] DlResult checkShadowing(ZmqMessage& message, void* socket, ServerDirectory& directory, const char* address);

  DatalayerSystem* m_system;      // not owned
  IProvider* m_internalProvider;  // not owned; null: no nodes
  StatsProvider m_stats;
  TokenScopeCheck m_scopeCheck;
  TimeoutHandler m_timeoutHandler;
  ServerDirectory m_directory;
  ServerDirectory m_rtDirectory;
  // The system nodes on the internal provider: directory statistics, the
  // broker's own nodes, the check of operations.
  std::unique_ptr<ServerDirProvider> m_serverDirNode;
  std::unique_ptr<BrokerProvider> m_brokerNode;
  std::unique_ptr<CheckOperationProvider> m_checkOperationNode;
  SubscriptionReflection m_reflection;
  std::unique_ptr<ScopeProvider> m_scopeNode;
  Variant m_capabilities;      // under m_lock
  std::string m_debugAddress;  // under m_lock
  uint32_t m_bulkLimit = 0;    // under m_lock
  // The capabilities, the bulk limit and the debug address are set on the
  // settings' thread and read by the broker thread.
  mutable std::mutex m_lock;
  const uint32_t m_socketMessageSize;  // the sockets' limit, fixed at the start
  // Messages per peer that wait for it to read (the system's bound).
  PeerQueues m_outgoing;
  void* m_clientFrontend = nullptr;  // the frontend the clients' requests came through
  std::vector<std::string> m_silentProviders;  // identities to drop after the timer pass
  void* m_hostBackend = nullptr;
  std::string m_peerNamePlace;
  // Subscribe requests seen on a connection and not yet routed: innermost
  // identity and request id to the connection and how many wait.
  std::map<std::pair<std::string, uint32_t>, std::pair<int, uint32_t>> m_peerNotes;
  size_t m_peerNoteBound;
  std::map<int, std::set<std::vector<std::string>>> m_peerEnvelopes;  // by connection
};

}  // namespace comm::datalayer
