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
#include "broker_settings.h"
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

// The broker's message counters, served on the internal provider below
// "datalayer/statistics/broker", and the messages for clients that the
// frontend refused (client gone, or its queue at the high-water mark):
// never sent, not counted as sent. Readable from any thread.
class BrokerStatistics : public StatsProvider {
 public:
  static constexpr const char* kBase = "datalayer/statistics/broker";
  // A null provider serves no nodes.
  explicit BrokerStatistics(IProvider* provider = nullptr) : StatsProvider(provider, kBase, false) {}

  void countDropped(bool notification);
  uint64_t droppedNotifications() const { return m_droppedNotifications.load(std::memory_order_relaxed); }
  uint64_t droppedAnswers() const { return m_droppedAnswers.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> m_droppedNotifications{0};
  std::atomic<uint64_t> m_droppedAnswers{0};
};

class DatalayerSystem;


class BrokerCommunication {
 public:
  using ServerData = ServerDirectory::ServerData;
  using ServerFunction = ServerDirectory::ServerFunction;

  // The routing of the system's broker: settings, counters on the internal
  // provider and the subscription bookkeeping from the system.
  explicit BrokerCommunication(DatalayerSystem* system);
  virtual ~BrokerCommunication();
  BrokerCommunication(const BrokerCommunication&) = delete;
  BrokerCommunication& operator=(const BrokerCommunication&) = delete;

  void handleFrontend(ZmqMessage& message, void* frontend);
  void handleBackend(ZmqMessage& message, void* backend, void* frontend);

  TimeoutHandler& getTimeoutHandler() { return m_timeoutHandler; }
  ServerDirectory& getDirectory() { return *m_directory; }
  ServerDirectory& getRealtimeDirectory() { return *m_rtDirectory; }
  const BrokerStatistics& getStatistics() const { return m_stats; }

  // Prefix of request addresses whose routing is traced; empty: none. Set
  // by the settings on their thread, read by the broker thread.
  void setDebugAddress(const std::string& address);

  // The functions the main directory calls with a provider record when its
  // idle-ping or its response timer expires.
  ServerFunction sendPingToServer();
  ServerFunction noServerResponse();
  // Stores the capabilities a provider announced (in the main directory).
  void setServerCapabilities(ZmqMessage& message);
  // Rebuilds the capabilities and the bulk limit from the server settings.
  void setCapabilities();
  // The broker-side configuration: the subscription settings, then the
  // capabilities from the settings loaded meanwhile.
  void loadConfig(const Variant& config);
  DlResult saveConfig();

  // Routing steps; public for the browse and bulk paths and for tests.
  DlResult forwardMessage(ZmqMessage& message, void* frontend);
  ServerData* handleForward(ZmqMessage& message, uint64_t index);
  DlResult sendToServer(ZmqMessage& message, ServerData* server, bool request);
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
  // The system asks the scope node whether a load may change the scopes.
  friend class DatalayerSystem;
  ScopeProvider* getScopeNode() { return m_scopeNode.get(); }
  // The access check; the system's load asks it too.
  TokenScopeCheck& getScopeCheck() { return m_scopeCheck; }
  // The broker's system nodes on the internal provider, with a system only.
  void createSystemNodes();

  // Messages per peer that wait for it to read; past it a notification or
  // answer is dropped and counted, a request answered refused.
  static constexpr size_t kOutgoingBound = 10000;
  static constexpr size_t kPeerNoteBound = 4096;

  // What the broker's sockets could not take at once, per peer; the broker
  // thread retries it while some waits.
  PeerQueues& getOutgoing() { return m_outgoing; }
  bool flushOutgoing();
  // Drops the providers whose response time-out expired; the broker thread
  // calls it after running the due timers.
  void dropSilentProviders();
  // The broker's in-process backend when secured servers carry the other
  // transports: the host's own providers, whose nodes no remote peer takes.
  // Broker thread only; null: none told apart.
  void setHostBackend(void* socket) { m_hostBackend = socket; }
  // Subscribers by connection: the broker thread notes every subscribe
  // request as it arrives on a peer's connection (descriptor `fd`); when it
  // reaches the routing, its subscriber's envelope is tied to that
  // connection, and once the connection ends, the subscriptions of that
  // envelope end: the providers get their unsubscriptions.
  void notePeerMessage(ZmqMessage& message, int fd);
  void connectionEnded(int fd);
  // The address below which peers take names of their own (a reverse
  // connection's <place>/<name>/**); empty: nowhere. Broker thread only.
  void setPeerNamePlace(const std::string& place) { m_peerNamePlace = place; }
  // Books a request at the provider and sends it; an unsupervised one
  // leaves the outstanding count and the timers alone. clientSocket: where
  // its answer goes (null: nobody waits for it).
  DlResult sendRequest(ZmqMessage& message, ServerData* server, void* clientSocket, bool supervised);

  // internalProvider, not owned, serves the message counters; null: none.
  BrokerCommunication(const BrokerSettings& settings, IProvider* internalProvider, DatalayerSystem* system);
  // Takes over the bulk limit, the time-outs and the message size and
  // computes the announced capabilities again; from any thread (a
  // configuration load runs on the internal provider's). The announced size
  // never exceeds the one the sockets were made with at the start; ports,
  // high-water mark and endpoint rights stay as they were made.
  void setSettings(const BrokerSettings& settings);
  BrokerSettings getSettings() const;
  Variant getCapabilities() const;
  uint32_t getBulkLimit() const { return m_bulkLimit.load(std::memory_order_relaxed); }

  using ServerMessages = std::vector<std::pair<ServerData*, std::unique_ptr<ZmqMessage>>>;
  enum class Booking { DROP, ANSWER, INTERIM, NOTIFICATION };

  bool checkFrame(ZmqMessage& message, void* socket, bool fromProvider);
  void answerClient(ZmqMessage& message, void* socket, DlResult status);
  // Sends and counts; a message the frontend refuses counts as dropped.
  void sendBack(ZmqMessage& message, void* socket, BrokerStatistics::SocketType counted, uint64_t first = 0,
                bool notification = false);
  // Sends without counting it as sent (a drop is still counted).
  void sendUncounted(ZmqMessage& message, void* socket);
  void sendCapabilites(ZmqMessage& message, void* socket, BrokerStatistics::SocketType counted);
  void registerServer(ZmqMessage& message, void* socket);
  void registerServerRT(ZmqMessage& message, void* socket);
  void unregisterServer(ZmqMessage& message, void* socket);
  void unregisterServerRT(ZmqMessage& message, void* socket);
  void addRegistration(ZmqMessage& message, void* socket, ServerDirectory& directory);
  void withdrawRegistration(ZmqMessage& message, void* socket, bool realtime);
  void registerScope(ZmqMessage& message, void* socket);
  // Matches a provider message against the open requests and subscriptions
  // of its provider and books it; DROP when it answers nothing of its own.
  Booking gotResponseFromServer(ZmqMessage& message, void* socket, OpenRequest* matched);
  void answerToClient(ZmqMessage& message, const OpenRequest& request, Booking booking);
  void updateTimers(ServerData* server);
  void noteSubscriptions(ZmqMessage& message, ServerData* server, const EnvelopeKey& client, void* clientSocket);
  void moveMsgToServerMsg(ServerMessages& messages, ServerData* server, ZmqMessage& message, uint64_t index);
  void forwardMsgs(ZmqMessage& message, void* frontend, ServerMessages& messages);
  void answerBrowse(ZmqMessage& message, uint64_t index, const std::vector<std::string>& names);
  // Takes the note of a subscribe request; an admitted one ties its
  // subscriber to the connection.
  void bindPeer(ZmqMessage& message, bool admitted);
  void unsubscribeGone(ZmqMessage& message);
  static std::vector<std::string> sortedUnique(std::vector<std::string> names);

  DatalayerSystem* m_system;  // not owned; null: the settings given stay
  IProvider* m_internalProvider;  // not owned; null: no nodes
  BrokerStatistics m_stats;
  TokenScopeCheck m_scopeCheck;
  TimeoutHandler m_timeoutHandler;
  std::unique_ptr<ServerDirectory> m_directory;
  std::unique_ptr<ServerDirectory> m_rtDirectory;
  // The system nodes on the internal provider, with a system only:
  // directory statistics, the broker's own nodes, the check of operations.
  std::unique_ptr<ServerDirProvider> m_serverDirNode;
  std::unique_ptr<BrokerProvider> m_brokerNode;
  std::unique_ptr<CheckOperationProvider> m_checkOperationNode;
  SubscriptionReflection m_reflection;
  std::unique_ptr<ScopeProvider> m_scopeNode;
  mutable std::mutex m_settingsLock;
  BrokerSettings m_settings;  // under m_settingsLock
  const uint32_t m_socketMessageSize;  // the sockets' limit, fixed at the start
  Variant m_capabilities;  // under m_settingsLock
  std::atomic<uint32_t> m_bulkLimit{0};
  // Without a debug address the routing never takes its lock.
  bool isDebugAddress(const char* address) const;
  mutable std::mutex m_debugLock;
  std::string m_debugAddress;  // under m_debugLock
  std::atomic<bool> m_debugSet{false};
  PeerQueues m_outgoing{kOutgoingBound};
  void* m_clientFrontend = nullptr;  // the frontend the clients' requests came through
  std::vector<std::string> m_silentProviders;  // identities to drop after the timer pass
  void* m_hostBackend = nullptr;
  std::string m_peerNamePlace;
  // DL_OK when a registration of a remote peer shadows nothing it may not.
  DlResult checkShadowing(ZmqMessage& message, void* socket, ServerDirectory& directory, const char* address);
  // Subscribe requests seen on a connection and not yet routed: innermost
  // identity and request id to the connection and how many wait.
  std::map<std::pair<std::string, uint32_t>, std::pair<int, uint32_t>> m_peerNotes;
  std::map<int, std::set<std::vector<std::string>>> m_peerEnvelopes;  // by connection
};

}  // namespace comm::datalayer
