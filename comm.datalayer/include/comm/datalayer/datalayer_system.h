#pragma once

// The entry object of the data layer in one process. Create one with a
// base directory, start it with its own broker (this process then serves
// the data layer to all others, in process, over ipc below the base
// directory and over TCP) or without (it uses a broker that runs
// elsewhere), take clients and providers from its factory, then stop and
// delete it.
//
// Calling order: construct, start, use, stop, destroy; start, stop and the
// destructor belong to one controlling thread. stop may be called more than
// once.

#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "comm/datalayer/bind_node.h"
#include "comm/datalayer/client_options.h"
#include "comm/datalayer/datalayer_c_itf.h"
#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/flatc.h"
#include "comm/datalayer/provider_options.h"
#include "comm/datalayer/variant.h"

namespace common::log::trace {
class IRegistrationRealTime3;
}

namespace comm::datalayer {

class Broker;
class ComplianceChecker;
class Factory;
class FlatbufferJson;
class IFlatbufferJson;
class IProvider;
class LoadSaveProvider;
class PersistenceHelper;
class RealtimeBroker;
class RTDebug;
class ServerSettingsProvider;
class TokenScopeCheck;
class WatchlistProvider;
inline namespace v2_6_4 {
class UtilFlatcProvider;
}
namespace remote {
class C2CMain;
}

// Waits and overrides of a system. The defaults are those of a product;
// tests shorten the waits and pick free ports.
struct DatalayerSystemOptions {
  // Pause at the end of a start with broker, in ms.
  uint32_t startPauseMs = 1000;
  // Pauses of the broker's start handshake, in ms.
  uint32_t brokerStartDelayMs = 100;
  // TCP ports of the broker; unset: the server settings (2069, 2070).
  // 0 switches that TCP endpoint off.
  std::optional<uint32_t> tcpPortFrontend;
  std::optional<uint32_t> tcpPortBackend;
  // Bounds of the TCP peers: connections in all and from one address, and
  // the time of a connection's handshake in ms; unset: 1024, 128, 10000.
  std::optional<uint32_t> tcpMaxConnections;
  std::optional<uint32_t> tcpMaxConnectionsPerAddress;
  std::optional<uint32_t> tcpHandshakeTimeoutMs;
  // Connections not yet admitted, bounded apart from the sessions (TCP in
  // all and from one address), and the ipc sessions and pending ipc
  // connections in all; unset: 256, 32, 4096, 256.
  std::optional<uint32_t> tcpMaxPendingConnections;
  std::optional<uint32_t> tcpMaxPendingPerAddress;
  std::optional<uint32_t> ipcMaxConnections;
  std::optional<uint32_t> ipcMaxPendingConnections;
  // Bounds of the subscriptions at the broker: subscriptions and subscribed
  // nodes of one subscriber, and subscribed nodes in all (beyond, a
  // subscribe is refused with DL_TOO_MANY_OPERATIONS); unset: 1000, 10000,
  // 20000.
  std::optional<uint32_t> subscriptionMaxPerClient;
  std::optional<uint32_t> subscriptionMaxNodesPerClient;
  std::optional<uint32_t> subscriptionMaxNodes;
  // Schema-compiler tasks: at most this many unfinished and this many in
  // all (beyond, a create is refused with DL_TOO_MANY_OPERATIONS).
  uint32_t flatcMaxRunning = 16;
  uint32_t flatcMaxTasks = 256;
  // Watchlists: at most this many lists, and items and item bytes in all
  // lists together (beyond, a create or write is refused with
  // DL_TOO_MANY_OPERATIONS; a load takes lists up to them).
  uint32_t watchlistMaxCount = 1000;
  uint32_t watchlistMaxItems = 100000;
  uint32_t watchlistMaxItemBytes = 16u << 20;
  // Retain memory chunks that one token may hold, in bytes in all
  // (beyond, a create is refused with DL_TOO_MANY_OPERATIONS); the host's
  // own processes are not bound by it.
  uint32_t retainMaxBytesPerOwner = 65536;
  // Socket of the authentication service that confirms the tokens of TCP
  // peers; empty: its default.
  std::string tokenValidationSocket;
  // Users besides root whose validation service is trusted; an answer from
  // a service of any other user is not taken.
  std::vector<uint32_t> tokenServiceUsers;
  // Seconds a TCP peer's validated token is taken before it is validated
  // again (a revoked token works on its session until then).
  uint32_t tokenRecheckSeconds = 300;
  // Who may open the IPC endpoints (local processes pass without token):
  // the endpoint files' mode and group (-1: the process's group), and the
  // mode of the folders below the base path. 0777 opens them to every user.
  uint32_t ipcEndpointMode = 0660;
  int64_t ipcEndpointGroup = -1;
  uint32_t ipcFolderMode = 0750;
  // Waits of every client and provider the factory creates.
  ClientOptions clientOptions;
  ProviderOptions providerOptions;
  // The kernel's tracing switch and trace marker, written by the real-time
  // debug channels.
  std::string tracingOnPath = "/sys/kernel/debug/tracing/tracing_on";
  std::string traceMarkerPath = "/sys/kernel/debug/tracing/trace_marker";
  // Publication of the user scopes to the identity manager; unset: on
  // exactly when SNAP_DATA is set. Port of the identity manager on the
  // local host, and the trust anchor of its certificate (empty: the
  // system's).
  std::optional<bool> publishScopes;
  uint32_t scopePublishPort = 443;
  std::string scopePublishCaFile;
  // Wait after a change of the scopes before they are published, in ms.
  uint32_t scopePublishPeriodMs = 1000;
  // Forwards to other controllers and reverse connections, each holding a
  // client with its sockets and threads: at most this many of each (beyond,
  // a create is refused with DL_TOO_MANY_OPERATIONS; a load keeps those
  // beyond for the next save).
  uint32_t forwardMaxCount = 32;
  uint32_t reverseConnectionMaxCount = 16;
  // Messages the broker keeps for one peer that does not read them: beyond,
  // a notification or answer is dropped and counted, and a request for a
  // provider is refused with DL_TOO_MANY_OPERATIONS. Subscribe requests
  // seen on the peers' connections and not yet routed: beyond, the oldest
  // note goes.
  uint32_t brokerPeerQueueMaxCount = 10000;
  uint32_t brokerPeerNoteMaxCount = 4096;
  // Key file that seals the credentials of stored forwarding addresses;
  // kept outside the configuration files. Unset: below the base path,
  // ".datalayer/forwarding/credentials.key".
  std::optional<std::string> credentialKeyFile;
};

class DatalayerSystem {
 public:
  enum ServerSetting : uint32_t {
    serverIdlePingTimeout = 0,
    serverWaitResponseTimeout = 1,
    serverMaxMessageSize = 2,
    serverMaxRtSize = 3,
    serverEmulatedNvramSize = 4,
    tcpPortFrontend = 5,
    tcpPortBackend = 6,
    forceEmulatedNvram = 7,
    serverZmqHighWaterMark = 8,
    maxBulkRequest = 9,
  };

  // An empty base path becomes the platform's temporary directory. The
  // first form takes the product's defaults (tests may replace them).
  explicit DatalayerSystem(const std::string& basePath);
  DatalayerSystem(const std::string& basePath, DatalayerSystemOptions options);
  ~DatalayerSystem();
  DatalayerSystem(const DatalayerSystem&) = delete;
  DatalayerSystem& operator=(const DatalayerSystem&) = delete;

  void start(bool startBroker);
  // DL_OK when clients or providers were still alive, DL_OK_NO_CONTENT
  // when none were (or there was no factory).
  // flag: handed to the factory's stop.
  DlResult stop(bool flag);

  // Null before start and after stop.
  Factory* factory();
  Factory* factory4();
  IFlatbufferJson* jsonConverter();
  // Made on first use.
  PersistenceHelper* persistenceHelper();
  // Made on first use; owned by the system.
  ComplianceChecker* complianceChecker();
  DatalayerCItf* datalayerCInterface();
  FlatbuffersCItf* flatbuffersCInterface();

  void setBfbsPath(const std::string& path);
  std::string getTmpPath() const;

  void setServerKeypair(const std::string& publicKey, const std::string& privateKey);
  std::string getServerPublicKey() const;
  std::string getServerPrivateKey() const;
  DlResult setRemotePublicKey(const std::string& key);
  DlResult setRemoteToken(const std::string& token);
  DlResult setTokenCheck(bool check);
  DlResult persistNvram();
  DlResult enableTrace(bool enable, common::log::trace::IRegistrationRealTime3* registration);
  uint32_t getSetting(ServerSetting setting) const;
  void enableExperimentalFeatures(const std::vector<std::string>& names);
  std::string getBrokerBindNode(BindNode node) const;
  DlResult setDebugAddress(const std::string& address);
  void loadConfig(const Variant& param);
  // The first failure of the parts' saves, each part still saved; `reason`
  // (when given) gets the persistence's account of it.
  DlResult saveConfig(std::string* reason = nullptr);

 private:
  friend class Factory;
  friend class LoadSaveProvider;
  friend struct SystemTestAccess;
  // The options the system was made with, for the parts it owns; found by
  // argument lookup only.
  friend const DatalayerSystemOptions& systemOptionsOf(const DatalayerSystem& system);
  // The flag of the last start, read by the factory to resolve "ipc://".
  [[gnu::visibility("hidden")]] bool brokerStarted() const;

  // The broker's access check; null without a broker.
  [[gnu::visibility("hidden")]] TokenScopeCheck* scopeCheck() const;
  // The load/save, watchlist and schema-compiler nodes on the internal
  // provider, made after the retain memory.
  [[gnu::visibility("hidden")]] void createSystemNodes(Factory* factory);
  // Deletes the server settings once no reader holds them.
  [[gnu::visibility("hidden")]] void releaseSettings();
  // Whether the requester of the load in progress on the provider may
  // change what the load would remove, add or replace.
  [[gnu::visibility("hidden")]] bool mayLoad(IProvider* provider, const Variant& param, Variant& error);

  // Owned parts: made by start or on first use, deleted by stop or the
  // destructor in their order.
  void* m_context = nullptr;
  Factory* m_factory = nullptr;
  Broker* m_broker = nullptr;
  FlatbufferJson* m_jsonConverter = nullptr;
  PersistenceHelper* m_persistenceHelper = nullptr;
  ComplianceChecker* m_complianceChecker = nullptr;
  RTDebug* m_rtDebug = nullptr;
  LoadSaveProvider* m_loadSave = nullptr;
  WatchlistProvider* m_watchlists = nullptr;
  ServerSettingsProvider* m_serverSettings = nullptr;
  UtilFlatcProvider* m_flatc = nullptr;
  remote::C2CMain* m_c2c = nullptr;
  std::string m_basePath;
  DatalayerCItf m_datalayerCItf;
  FlatbuffersCItf m_flatbuffersCItf;
  RealtimeBroker* m_realtimeBroker = nullptr;
  std::string m_serverPublicKey;
  std::string m_serverPrivateKey;
  // Read by the factory from any thread that resolves "ipc://".
  std::atomic<bool> m_brokerStarted{false};
  // The settings the system was made with (waits, ports, bounds).
  DatalayerSystemOptions m_options;
  // Guards m_serverSettings: the broker's thread and node handlers read the
  // settings while a second start replaces them.
  mutable std::recursive_mutex m_settingsLock;
};

}  // namespace comm::datalayer
