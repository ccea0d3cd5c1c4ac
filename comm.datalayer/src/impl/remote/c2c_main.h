#pragma once

// Forwarding between controllers inside a data-layer system with its own
// broker: the remote data layers under devices/remotes, their file
// "datalayer/remotes/remote_config.json" and, while switched on, the
// reverse connections.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "configitem_generated.h"
#include "forward_access.h"

namespace comm::datalayer {
class DatalayerSystem;
class IProvider;
}  // namespace comm::datalayer

namespace comm::datalayer::remote {

class CredentialVault;
class ForwardManager;
class RemoteProviderNode;
class ReverseConnectionProvider;

class C2CMain {
 public:
  explicit C2CMain(DatalayerSystem* system);
  virtual ~C2CMain();
  C2CMain(const C2CMain&) = delete;
  C2CMain& operator=(const C2CMain&) = delete;

  void loadConfig(const Variant& param);
  // The first failure of the forwards' and the reverse connections' saves.
  DlResult saveConfig();
  void enableReverseConnections(bool enable);


 private:
  // The system hands over its scope check, for requests of limited peers
  // through forwards that lead back to this host.
  friend class comm::datalayer::DatalayerSystem;
  [[gnu::visibility("hidden")]] void setRightsCheck(RightsCheck check);

  [[gnu::visibility("hidden")]] std::shared_ptr<ReverseConnectionProvider> getReverseConnectionProvider() const;
  void start(DatalayerSystem* system);
  void stop();

  // The forwards' list; peers' reverse connections take their names below it.
  const char* m_basePath = "devices/remotes";
  DatalayerSystem* m_system = nullptr;
  IProvider* m_provider = nullptr;
  RemoteProviderNode* m_node = nullptr;
  Variant m_type;
  ForwardManager* m_manager = nullptr;
  std::unique_ptr<CredentialVault> m_vault;
  // A save comes in a provider thread while a load or a switch of the
  // experimental features runs in another: the two fields below only under
  // m_stateMutex, which no call out of this class holds. Users of the
  // reverse connections hold their share, so a switch-off while a save is
  // inside them keeps them until it has left.
  mutable std::mutex m_stateMutex;
  std::shared_ptr<ReverseConnectionProvider> m_reverse;
  // Items whose credentials could not be restored: saved as they were
  // stored until a forward takes their name.
  std::vector<ConfigItemT> m_kept;
  // Given to the reverse connections when they are switched on.
  RightsCheck m_rights;
  OwnPorts m_ownPorts;
};

}  // namespace comm::datalayer::remote
