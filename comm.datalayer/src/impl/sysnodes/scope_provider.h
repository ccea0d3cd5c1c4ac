#pragma once

// The broker's permission scopes under datalayer/security/scopes: five
// built-in scopes always in force and never served, and the user scopes
// ("datalayer." prefix) that clients create, write and remove, entered into
// the token check at once, handed to the identity-manager publisher and
// kept in datalayer/security/scopes.json.
//
// Threads: node requests come in the internal provider's thread, load and
// save in the thread that asks the system for them; one lock guards both
// maps for every operation.

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "comm/datalayer/variant.h"
#include "scope_comm.h"
#include "scope_generated.h"

namespace comm::datalayer {

class DatalayerSystem;
class PersistenceHelper;
class TokenScopeCheck;

// The deployment's settings of the identity-manager publisher.
struct ScopeProviderOptions {
  // Publication to the identity manager; unset: on exactly when SNAP_DATA
  // is set.
  std::optional<bool> publish;
  int port = 443;
  // Trust anchor of the identity manager's certificate (empty: the
  // system's) and the wait after a change before a publication, in ms.
  std::string caFile;
  uint32_t periodMs = 1000;
};

class ScopeProvider : public NodeBase {
 public:

  // None is owned; the token check outlives this object. The publisher
  // sends only when SNAP_DATA is set, to port 443.
  ScopeProvider(IProvider* provider, IClient* client, TokenScopeCheck* check);
  ~ScopeProvider() override;
  ScopeProvider(const ScopeProvider&) = delete;
  ScopeProvider& operator=(const ScopeProvider&) = delete;

  // false with a Diagnosis value in error when the scope may not be a user
  // scope.
  bool verifyScope(const ScopeT& scope, Variant& error) const;
  void sendNewScopes();
  Variant getScopeList();
  void loadConfig(const Variant& config, PersistenceHelper* helper);
  DlResult saveConfig(DatalayerSystem* system);
  // Whether the peer of the request in progress may load the configuration:
  // each scope the load would remove, add or replace it may change one by
  // one. false with a Diagnosis value in error otherwise.
  [[gnu::visibility("hidden")]] bool mayLoad(const Variant& config, PersistenceHelper* helper, Variant& error);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  friend struct ScopeProviderDeployment;

  static constexpr const char* kAddress = "datalayer/security/scopes";
  static constexpr const char* kFile = "datalayer/security/scopes.json";
  static constexpr const char* kEntry = "datalayer/security/scopes";
  static constexpr const char* kTypeName = "comm/datalayer/scopes.bfbs";
  static constexpr const char* kPrefix = "datalayer.";
  // The built-in scopes, by identifier.
  [[gnu::visibility("hidden")]] static std::map<std::string, ScopeT> defaultScopes();

  enum class Operation { create, write, remove };
  // Whether the peer of the request in progress may change the scope: one
  // without token record (a process of the host) may; one with a record
  // needs the right on the node, may not touch a scope its token names, and
  // must already hold every right each definition grants. false with a
  // Diagnosis value in error otherwise.
  [[gnu::visibility("hidden")]] bool mayChange(const std::string& node, Operation operation, const std::string& identifier,
                 std::initializer_list<const ScopeT*> definitions, Variant& error) const;
  // What a load of the configuration finds: its valid scopes in `loaded`
  // (none without a file).
  enum class ReadResult { loaded, missing, unreadable };
  [[gnu::visibility("hidden")]] ReadResult readConfig(const Variant& config, PersistenceHelper* helper,
                        std::map<std::string, ScopeT>& loaded) const;
  [[gnu::visibility("hidden")]] void sendNewScopesLocked();
  [[gnu::visibility("hidden")]] Variant getScopeListLocked() const;

  IProvider* m_provider;
  TokenScopeCheck* m_check;
  std::string m_address;
  std::mutex m_lock;
  std::map<std::string, ScopeT> m_scopes;
  std::map<std::string, ScopeT> m_defaultScopes;
  std::unique_ptr<ScopeComm> m_publisher;
};

// Applied by the provider's owner right after making it: the publisher is
// made anew with the deployment's settings on the given client. Hidden from
// the library's interface.
struct [[gnu::visibility("hidden")]] ScopeProviderDeployment {
  static void apply(ScopeProvider& provider, IClient* client, const ScopeProviderOptions& options);
};

}  // namespace comm::datalayer
