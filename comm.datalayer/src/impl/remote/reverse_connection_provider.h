#pragma once

// Reverse connections: the local data layer shown inside remote data
// layers under devices/remotes/<name>, each through a connection this side
// opens. Served as datalayer/reverse-connections and kept in
// "datalayer/reverse-connections/reverse-connections.json".
//
// A remote's requests run on the local data layer through an in-process
// client: with the local data layer's full rights when the host's own
// processes (or a load) made the connection, since they trust the remote it
// names; with the rights of the creator's token when a limited peer made it.

#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "c2c_forward.h"
#include "forward_access.h"
#include "comm/datalayer/node_base.h"
#include "inherit_recursive_mutex.h"
#include "reverse_connections_generated.h"

namespace comm::datalayer {
class DatalayerSystem;
class IDataLayerFactory2;
class IProvider;
class PersistenceHelper;
}  // namespace comm::datalayer

namespace comm::datalayer::remote {

class CredentialVault;

class ReverseConnectionProvider : public NodeBase {
 public:
  struct ReverseConnectT {
    std::shared_ptr<C2CForward> forward;
    std::string connectionId;
    std::string connectionAddress;
    std::string name;
  };

  ReverseConnectionProvider(IDataLayerFactory2* factory, const std::string& basePath);
  ~ReverseConnectionProvider() override;
  ReverseConnectionProvider(const ReverseConnectionProvider&) = delete;
  ReverseConnectionProvider& operator=(const ReverseConnectionProvider&) = delete;

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

  void loadConfig(const Variant& param, PersistenceHelper* persistence);
  DlResult saveConfig(DatalayerSystem* system);
  Variant getConnections(bool mask);
  // Called with the create or write in progress: a limited requester
  // connects only to another controller over TCP, and the remote's
  // requests carry its rights.
  void createReverse(std::unique_ptr<ReverseConnectionT> record, const ResponseCallback& callback);
  void addReverse(C2CForward* forward, std::unique_ptr<ReverseConnectionT> record, const ResponseCallback& callback);
  void clearAllConnections();

 private:
  // The forwarding root sets up what the host gives; the tests set a bound.
  friend class C2CMain;
  friend struct ReverseConnectionTestAccess;
  // Credentials at rest; without one nothing is saved.
  void setVault(CredentialVault* vault) { m_vault = vault; }
  [[gnu::visibility("hidden")]] void setLimit(size_t limit) {
    std::lock_guard<InheritRecursiveMutex> lock(m_lock);
    m_limit = limit;
  }
  // The host's scope check and its own TCP ports, as for the forwards;
  // before any connection is made.
  [[gnu::visibility("hidden")]] void setAccess(RightsCheck rights, OwnPorts ownPorts);

  // Each connection holds a client and a provider with their sockets and
  // threads: past this many a create is refused with DL_TOO_MANY_OPERATIONS.
  static constexpr size_t kDefaultLimit = 16;
  struct Starting {
    std::shared_ptr<C2CForward> forward;
    bool rejected = false;
  };

  [[gnu::visibility("hidden")]] std::string connectionIdOf(const std::string& address) const;
  [[gnu::visibility("hidden")]] void reapRejected();

  IProvider* m_provider;
  IDataLayerFactory2* m_factory;
  std::string m_basePath;
  mutable InheritRecursiveMutex m_lock;
  std::map<std::string, ReverseConnectT> m_connections;
  std::list<Starting> m_starting;
  // Records whose credentials could not be restored: saved as they were
  // stored until a connection takes their id.
  std::vector<ReverseConnectionT> m_kept;
  CredentialVault* m_vault = nullptr;
  size_t m_limit = kDefaultLimit;
  RightsCheck m_rights;
  OwnPorts m_ownPorts;
  // Whether an address leads back to this host.
  [[gnu::visibility("hidden")]] bool reachesHost(const std::string& address) const;
  // Connections entered or being entered; under m_lock.
  [[gnu::visibility("hidden")]] size_t countLocked() const;
};

}  // namespace comm::datalayer::remote
