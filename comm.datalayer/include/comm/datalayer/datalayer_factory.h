#pragma once

// The data layer's factory of one process. It hands out clients and
// providers for local and remote connection strings, lists those alive with
// the call stack of their creation, and owns the shared internal client and
// provider ("intern").
//
// Local connection strings: "ipc://" without a path resolves to the
// in-process endpoints when this process runs the broker, else to the
// broker's IPC endpoints below SNAP_DATA (or the base path). Every other
// string is used as it is; a "tcp://" string without port gets 2069
// (client) or 2070 (provider).
//
// Credentials of a connection string go only to the connection's control
// channel; the factory neither keeps nor traces them.
//
// Threads: createClient*, createProvider*, the memory functions, getStats,
// getCtxUsageCounter, setZmqPublicKey and setToken may be called from any
// thread; the lists of clients and providers and the keys are under locks.
// The shared "intern" client and provider are made on first use, under a
// lock, by whichever thread asks first (the system's start makes the
// provider with the broker); all callers get the same object. Stop,
// the retain functions and the destructor belong to the system's
// controlling thread. A client or provider may be deleted on any thread,
// also after the factory is gone.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <functional>
#include <mutex>

#include "comm/datalayer/client_options.h"
#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/provider_options.h"

namespace comm::datalayer {

struct RealtimeConfigT;

class Client;
class ControlComm;
class DatalayerSystem;
class FactoryStatsProvider;
class Provider;
class RTDebug;
class SharedMemoryLedger;


class Retain;

class Factory : public IDataLayerFactory4 {
 public:
  // Creation record of a client or provider: one symbolic stack frame per
  // entry, at most 29.
  struct TMoreInfo {
    std::vector<std::string> frames;
  };
  struct Stats {
    uint32_t numClients = 0;
    uint32_t numProviders = 0;
    uint32_t openClientRequests = 0;
    uint32_t openProviderRequests = 0;
  };

  // The system (not owned) gives the settings, the waits of new clients and
  // providers and whether its broker runs here. context may be null: the
  // factory then creates one on first use and destroys it when its last
  // client or provider is gone.
  Factory(DatalayerSystem* system, void* context, const std::string& basePath);
  ~Factory() override;
  Factory(const Factory&) = delete;
  Factory& operator=(const Factory&) = delete;

  // IDataLayerFactory
  IClient* createClient(const std::string& connection) override { return createClient3(connection); }
  IProvider* createProvider(const std::string& connection) override { return createProvider3(connection); }
  DlResult createMemoryAsync(const std::string& address, IProvider* provider, uint64_t sizeBytes, MemoryType type,
                             Variant& data, const MemoryOwnerCallback& callback) override;
  DlResult createMemorySync(std::shared_ptr<IMemoryOwner>& owner, const std::string& address, IProvider* provider,
                            uint64_t sizeBytes, MemoryType type, Variant& data) override;
  DlResult createMemoryAsync(const std::string& address, IProvider* provider, uint64_t sizeBytes, MemoryType type,
                             const MemoryOwnerCallback& callback) override;
  DlResult createMemorySync(std::shared_ptr<IMemoryOwner>& owner, const std::string& address, IProvider* provider,
                            uint64_t sizeBytes, MemoryType type) override;
  DlResult deleteMemoryAsync(std::shared_ptr<IMemoryOwner>& owner, const MemoryCallback& callback) override;
  DlResult deleteMemorySync(std::shared_ptr<IMemoryOwner>& owner) override;
  DlResult openMemory(std::shared_ptr<IMemoryUser>& user, const std::string& address) override;
  DlResult closeMemory(std::shared_ptr<IMemoryUser>& user) override;
  // IDataLayerFactory2, 3
  IClient* createClient2(const std::string& connection) override { return createClient3(connection); }
  IProvider* createProvider2(const std::string& connection) override { return createProvider3(connection); }
  IClient* createClient3(const std::string& connection) override;
  IProvider* createProvider3(const std::string& connection) override;

  Client* getClientIntern();
  Client* createClientInt(const std::string& connection);
  // The address to connect to; credentials stay in it only where a control
  // channel needs them for a login ("ipc://" below a directory, "tcp://").
  std::string findRemote(const std::string& connection, bool forClient) const;
  static void getMoreInfo(TMoreInfo& info);

  DlResult setZmqPublicKey(const std::string& key);
  DlResult setToken(const std::string& token);
  int32_t getCtxUsageCounter() const;
  Stats getStats() const;
  // Reports the clients and providers still alive; stopProviders also stops
  // those providers. DL_OK when any was left, DL_OK_NO_CONTENT when none.
  DlResult stop(bool stopProviders, bool flag);

  // Retain memory and the statistics node "datalayer/statistics/factory".
  // The provider may be null: then no statistics node.
  void createRetainMemory(IProvider* provider, DatalayerSystem* system);
  void deleteRetainMemory();
  DlResult persistNvram();
  // The real-time broker's configuration (null: none): NTelBuf as default
  // input access type selects the N-element buffer with findNforNTelBuf's
  // N, TripleBuffer and Unknown the triple buffer; with any other type
  // input memories are not created (DL_FAILED). The pointer is kept and
  // the record read at every creation; it must outlive the factory.
  void setRTConfig(RealtimeConfigT const* config);
  // defaultN of the configuration's nTelBufConfig; 6 without either.
  uint16_t findNforNTelBuf() const;

  // The system's debug channels for the memories created afterwards; only
  // the pointer is kept (not owned, may be null).
  void setRTDebug(RTDebug* debug) { m_rtDebug.store(debug, std::memory_order_release); }
 private:
  friend class DatalayerSystem;
  friend struct FactoryTestAccess;
  struct Registry;
  struct OwnerAddresses;

  RTDebug* getRTDebug() const { return m_rtDebug.load(std::memory_order_acquire); }
  // For the system's stop: when clients or providers are still alive, the
  // factory's lists take the context over (shut down, terminated with the
  // last of them) and the answer is true; the caller must not terminate it.
  [[gnu::visibility("hidden")]] bool adoptContextIfInUse();

  [[gnu::visibility("hidden")]] Provider* getProviderIntern();
  [[gnu::visibility("hidden")]] ControlComm* makeControl(const std::string& address, uint32_t port) const;
  std::function<void(Client*)> removeClient();
  std::function<void(Provider*)> removeProvider();

  DatalayerSystem* m_system;
  void* m_context;
  bool m_ownsContext;
  std::atomic<int32_t> m_memoryCounter{4711};
  // Made on first use by whichever thread asks first, once, under
  // m_internLock; read without it.
  std::mutex m_internLock;
  std::atomic<Client*> m_clientIntern{nullptr};
  std::atomic<Provider*> m_providerIntern{nullptr};
  std::string m_basePath;
  mutable std::mutex m_keyLock;
  std::string m_remotePublicKey;  // under m_keyLock
  std::string m_token;            // under m_keyLock
  std::shared_ptr<Registry> m_registry;
  std::unique_ptr<FactoryStatsProvider> m_statsNode;
  // The real-time broker's live configuration; read under its lock.
  std::atomic<RealtimeConfigT const*> m_rtConfig{nullptr};
  // Records the shared-memory objects of this factory below the base path;
  // made with the first memory.
  std::mutex m_ledgerLock;
  std::shared_ptr<SharedMemoryLedger> m_shmLedger;
  std::mutex m_retainLock;
  std::atomic<Retain*> m_retain{nullptr};  // owned; created and deleted under m_retainLock
  std::atomic<RTDebug*> m_rtDebug{nullptr};
  std::atomic<uint32_t> m_memoryUserStepMs{1000};
  // Addresses of this factory's memory owners that still exist: one owner
  // per address. Shared with the owners, which may outlive the factory.
  std::shared_ptr<OwnerAddresses> m_ownerAddresses;
};

}  // namespace comm::datalayer
