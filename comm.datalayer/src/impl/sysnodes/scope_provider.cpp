/*
 * Serves the user-defined permission scopes as Data Layer nodes and keeps the map m_scopes, the
 * token check and the identity-manager publisher in step. Create and write requests pass
 * verifyScope and mayChange, a remove only mayChange; the change then reaches all three under one
 * hold of m_lock. The saved file does not follow single changes: loadConfig and saveConfig move
 * the whole set between it and the map. mayLoad compares the file with the map and puts each
 * difference through mayChange without changing anything. Methods ending in Locked expect the
 * caller to hold m_lock, which is not recursive.
 */
#include "scope_provider.h"
#include "shared_records.h"

#include <algorithm>
#include <cstdlib>

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "scopes_generated.h"
#include "sysnode_util.h"
#include "text_check.h"
#include "token_codec.h"
#include "token_scope_check.h"

namespace comm::datalayer {

namespace {

// The member pointer picks which of the four permission lists gets the one pattern; the other
// three stay empty.
ScopeT makeScope(const char* identifier, const char* name, const char* description,
                 std::vector<std::string> ScopeT::*list, const char* pattern) {
  ScopeT scope;
  scope.identifier = identifier;
  scope.name = name;
  scope.description = description;
  (scope.*list).push_back(pattern);
  return scope;
}

// Patterns reach the saved file and the identity manager as JSON text.
bool allText(const std::vector<std::string>& patterns) {
  // An empty list passes, so a scope need not fill all four lists.
  return std::all_of(patterns.begin(), patterns.end(), [](const std::string& p) { return isUtf8Text(p); });
}

// Serves reads of a single scope and also gives mayLoad a form in which two definitions can be
// compared as a whole.
Variant packScope(const ScopeT& scope) {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.Finish(Scope::Pack(builder, &scope));
  return sysnodes::finished(builder);
}

}  // namespace

std::map<std::string, ScopeT> ScopeProvider::defaultScopes() {
  std::map<std::string, ScopeT> scopes;
  ScopeT rows[] = {
           makeScope("kelvane-device.all.rwx", "Full access",
                     "Unrestricted, administrative access to system resources", &ScopeT::permissionsRWX, "**"),
           makeScope("kelvane-automation.datalayer.r", "Data Layer full access view",
                     "Browse and read all nodes which are exposed by the Data Layer", &ScopeT::permissionsR, "**"),
           makeScope("kelvane-automation.datalayer.rw", "Data Layer full access modify",
                     "Browse, read and write nodes which are exposed by the Data Layer", &ScopeT::permissionsRW, "**"),
           makeScope("kelvane-automation.datalayer.x", "Data Layer full access create",
                     "Browse and make create operation on nodes which are exposed by the Data Layer",
                     &ScopeT::permissionsX, "**"),
           makeScope("datalayer.types", "Data Layer basic access",
                     "Allows read access to all types nodes needed for web access", &ScopeT::permissionsR,
                     "types/**"),
  };
  for (ScopeT& scope : rows) {
    // The key is copied out first, because moving the scope takes its identifier along.
    std::string identifier = scope.identifier;
    scopes.emplace(std::move(identifier), std::move(scope));
  }
  return scopes;
}

ScopeProvider::ScopeProvider(IProvider* provider, IClient* client, TokenScopeCheck* check)
    : m_provider(provider), m_check(check), m_address(kAddress), m_defaultScopes(defaultScopes()) {
  // The built-in scopes enter the check here and stay there: loadConfig and the node requests only
  // take out what m_scopes holds.
  if (m_check != nullptr) {
    for (const auto& [identifier, scope] : m_defaultScopes) m_check->addScope(scope);
  }
  if (m_provider != nullptr) {
    // Two registrations are needed: the list node itself, where scopes are created, and the
    // wildcard for the nodes one level below, one per user scope.
    m_provider->registerNode(m_address, this);
    m_provider->registerNode(m_address + "/*", this);
  }
  m_publisher = std::make_unique<ScopeComm>(client, std::getenv("SNAP_DATA") != nullptr, 443);
}

void ScopeProviderDeployment::apply(ScopeProvider& provider, IClient* client, const ScopeProviderOptions& options) {
  // An explicit option wins over the environment. With the option unset, SNAP_DATA only has to
  // exist; an empty value counts as set too.
  const bool publish = options.publish.value_or(std::getenv("SNAP_DATA") != nullptr);
  auto publisher = std::make_unique<ScopeComm>(client, publish, options.port);
  ScopeCommDeployment::apply(*publisher, options.caFile, options.periodMs);
  std::lock_guard<std::mutex> lock(provider.m_lock);
  // Swapped under the lock because sendNewScopesLocked uses the publisher under it. The new
  // publisher gets no list here; it receives one with the next change, load or sendNewScopes call.
  provider.m_publisher = std::move(publisher);
}

ScopeProvider::~ScopeProvider() {
  m_publisher.reset();
  if (m_provider != nullptr) {
    m_provider->unregisterNode(m_address);
    m_provider->unregisterNode(m_address + "/*");
  }
}

// The first rule that fails decides the message, and error is written only on failure.
// m_defaultScopes is not changed after construction, so callers need not hold m_lock.
bool ScopeProvider::verifyScope(const ScopeT& scope, Variant& error) const {
  const char* message = nullptr;
  // Has to come before the prefix test, since "datalayer.types" is built in and yet carries the
  // user prefix.
  if (m_defaultScopes.count(scope.identifier) != 0) {
    message = "modify default scopes not allowed";
  } else if (scope.identifier.compare(0, 10, kPrefix) != 0) {
    message = "user defined scope has to start with \"datalayer.\"";
  } else if (!isNameText(scope.identifier) || !isUtf8Text(scope.name) || !isUtf8Text(scope.description) ||
             !allText(scope.permissionsR) || !allText(scope.permissionsRW) || !allText(scope.permissionsX) ||
             !allText(scope.permissionsRWX)) {
    // The list goes to the identity manager and into the saved file as JSON
    // text, and an identifier names the scope's node.
    message = "user defined scope has to be UTF-8 text without control characters";
  }
  if (message == nullptr) return true;
  error = sysnodes::diagnosis(kAccessDiagnosisCode, message);
  return false;
}

// Touches neither scope map, so it works with or without m_lock held. It depends on the provider's
// current token and therefore has to run while the request is being handled.
bool ScopeProvider::mayChange(const std::string& node, Operation operation, const std::string& identifier,
                              std::initializer_list<const ScopeT*> definitions, Variant& error) const {
  const Variant* record = m_provider != nullptr ? m_provider->getToken() : nullptr;
  const Token* token = record != nullptr ? readToken(*record) : nullptr;
  // A request without token part comes with the empty record (no fields):
  // from a process of the host. A record without scope list cannot pass
  // the broker's check, so the two are not confused.
  if (token == nullptr || token->scope() == nullptr || m_check == nullptr) return true;
  const char* message = nullptr;
  const TokenScopeCheck::Allowed allowed = m_check->getAllowed(node, token);
  // The right is looked up on the node the caller names: the list node for a create, the scope's
  // own node for a write or remove.
  const bool onNode = operation == Operation::create   ? allowed.create
                      : operation == Operation::write ? allowed.write
                                                       : allowed.remove;
  const auto* names = token->scope();
  // A token that lists "datalayer.a" cannot write or remove datalayer.a, even with full rights on
  // the node, so a peer cannot alter its own permissions this way.
  const bool ownScope = std::any_of(names->begin(), names->end(), [&](const flatbuffers::String* name) {
    return name != nullptr && name->string_view() == identifier;
  });
  if (!onNode) {
    message = "no right on the scope node";
  } else if (ownScope) {
    message = "scopes of the own token cannot be changed";
  } else if (!std::all_of(definitions.begin(), definitions.end(),
                          [&](const ScopeT* scope) { return m_check->grantsNoMoreThan(*scope, token); })) {
    message = "scope grants more than the own token";
  }
  if (message == nullptr) return true;
  error = sysnodes::diagnosis(kAccessDiagnosisCode, message);
  return false;
}

void ScopeProvider::sendNewScopes() {
  std::lock_guard<std::mutex> lock(m_lock);
  sendNewScopesLocked();
}

// Hands over the complete current set, not the difference, so after the last removal an empty list
// goes out. The built-in scopes are not part of it.
void ScopeProvider::sendNewScopesLocked() {
  std::vector<ScopeT> scopes;
  scopes.reserve(m_scopes.size());
  for (const auto& [identifier, scope] : m_scopes) scopes.push_back(scope);
  if (m_publisher) m_publisher->sendDynamicScopes(scopes);
}

Variant ScopeProvider::getScopeList() {
  std::lock_guard<std::mutex> lock(m_lock);
  return getScopeListLocked();
}

// FlatBuffers needs the child tables finished before their parent is started, hence the scopes
// first, then the vector, then the root. The vector is sorted by the schema's key field.
Variant ScopeProvider::getScopeListLocked() const {
  flatbuffers::FlatBufferBuilder builder(1024);
  std::vector<flatbuffers::Offset<Scope>> tables;
  tables.reserve(m_scopes.size());
  for (const auto& [identifier, scope] : m_scopes) tables.push_back(Scope::Pack(builder, &scope));
  const auto list = builder.CreateVectorOfSortedTables(&tables);
  builder.Finish(CreateScopes(builder, list));
  return sysnodes::finished(builder);
}

// Does not touch m_scopes, so the file is read without the lock. Both `missing` and `unreadable`
// leave `loaded` empty, and callers must tell them apart by the result.
ScopeProvider::ReadResult ScopeProvider::readConfig(const Variant& config, PersistenceHelper* helper,
                                                    std::map<std::string, ScopeT>& loaded) const {
  loaded.clear();
  if (helper == nullptr || !helper->fileExists2(config, kFile)) return ReadResult::missing;
  Variant data;
  Variant type;
  // Error codes have the top bit set and are negative as int32_t. Content that loads but is not a
  // scope list counts as unreadable too.
  if (static_cast<int32_t>(helper->load2(config, kEntry, data, type)) < 0 || readScopes(data) == nullptr) {
    return ReadResult::unreadable;
  }
  ScopesT file;
  readScopes(data)->UnPackTo(&file);
  for (const std::unique_ptr<ScopeT>& entry : file.scopes) {
    Variant error;
    // Invalid entries are skipped without failing the load, so they are also gone from the file
    // after the next save. Of two entries with the same identifier the later one wins.
    if (!entry || !verifyScope(*entry, error)) continue;
    loaded[entry->identifier] = *entry;
  }
  return ReadResult::loaded;
}

bool ScopeProvider::mayLoad(const Variant& config, PersistenceHelper* helper, Variant& error) {
  std::map<std::string, ScopeT> loaded;
  // loadConfig leaves the set alone in this case, so there is no change to authorize. A missing
  // file does go on: it empties the set, and each present scope counts as a removal.
  if (readConfig(config, helper, loaded) == ReadResult::unreadable) return true;
  std::lock_guard<std::mutex> lock(m_lock);
  // With a and b present and a file holding a changed b and a new c, a is checked as remove, b as
  // write and c as create. A scope that packs to the same value needs no right.
  for (const auto& [identifier, scope] : m_scopes) {
    const std::string node = m_address + "/" + identifier;
    const auto next = loaded.find(identifier);
    if (next == loaded.end()) {
      if (!mayChange(node, Operation::remove, identifier, {&scope}, error)) return false;
    } else if (!(packScope(scope) == packScope(next->second))) {
      if (!mayChange(node, Operation::write, identifier, {&scope, &next->second}, error)) return false;
    }
  }
  for (const auto& [identifier, scope] : loaded) {
    if (m_scopes.count(identifier) == 0 && !mayChange(m_address, Operation::create, identifier, {&scope}, error)) {
      return false;
    }
  }
  return true;
}

void ScopeProvider::loadConfig(const Variant& config, PersistenceHelper* helper) {
  std::map<std::string, ScopeT> loaded;
  // Emptying the set on a file that cannot be read would let the next save
  // wipe every user scope; the persistence has reported why.
  const ReadResult read = readConfig(config, helper, loaded);
  if (read == ReadResult::unreadable) return;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_check != nullptr) {
    // The old definitions are taken out before the new ones go in, so a scope in both sets ends up
    // with its new definition. This must precede the move below, which empties `loaded`.
    for (const auto& [identifier, scope] : m_scopes) m_check->removeScope(scope);
    for (const auto& [identifier, scope] : loaded) m_check->addScope(scope);
  }
  m_scopes = std::move(loaded);
  // Without a file there is no list to hand on.
  if (read == ReadResult::loaded) sendNewScopesLocked();
}

DlResult ScopeProvider::saveConfig(DatalayerSystem* system) {
  // Without persistence or converter there is nowhere to save to, which is reported as success.
  if (system == nullptr || system->persistenceHelper() == nullptr || system->jsonConverter() == nullptr) return DL_OK;
  Variant type;
  const DlResult typed = system->jsonConverter()->getType(IFlatbufferJson::SCHEMA_SCOPES, &type);
  if (static_cast<int32_t>(typed) < 0) return typed;
  const Variant data = getScopeList();
  return system->persistenceHelper()->save(data, type, kTypeName, kFile);
}

void ScopeProvider::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address != m_address) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  // GetRoot does no checking of its own, so the type has to be established before the data is
  // unpacked.
  if (!sysnodes::isTable<Scope>(data)) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  ScopeT scope;
  flatbuffers::GetRoot<Scope>(data->getData())->UnPackTo(&scope);
  if (scope.identifier.empty()) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  Variant error;
  if (!verifyScope(scope, error)) {
    callback(DL_INVALID_VALUE, &error);
    return;
  }
  if (!mayChange(m_address, Operation::create, scope.identifier, {&scope}, error)) {
    callback(DL_SEC_UNAUTHORIZED, &error);
    return;
  }
  // The duplicate test and the insertion share one hold of the lock, so two creates of the same
  // identifier cannot both succeed. The callback runs with the lock held and must not call a
  // method here that takes it.
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_scopes.count(scope.identifier) != 0) {
    callback(DL_ALREADY_EXISTS, nullptr);
    return;
  }
  if (m_check != nullptr) m_check->addScope(scope);
  std::string identifier = scope.identifier;
  m_scopes.emplace(std::move(identifier), std::move(scope));
  sendNewScopesLocked();
  callback(DL_OK, nullptr);
}

void ScopeProvider::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  const std::string identifier = sysnodes::childOf(address, m_address);
  // Taken before the lookup, because `found` has to stay valid until the scope is replaced.
  std::lock_guard<std::mutex> lock(m_lock);
  const auto found = identifier.empty() ? m_scopes.end() : m_scopes.find(identifier);
  if (address == m_address) {
    callback(DL_UNSUPPORTED, nullptr);
    return;
  }
  if (found == m_scopes.end()) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  if (!sysnodes::isTable<Scope>(data)) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  ScopeT scope;
  flatbuffers::GetRoot<Scope>(data->getData())->UnPackTo(&scope);
  // A write cannot rename a scope: map key, node name and identifier have to stay the same.
  if (scope.identifier != identifier) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  Variant error;
  if (!verifyScope(scope, error)) {
    callback(DL_INVALID_VALUE, &error);
    return;
  }
  // Narrowing a scope is as much a change as widening it.
  if (!mayChange(address, Operation::write, identifier, {&found->second, &scope}, error)) {
    callback(DL_SEC_UNAUTHORIZED, &error);
    return;
  }
  if (m_check != nullptr) {
    // Needs the old definition, so it runs before found->second is overwritten.
    m_check->removeScope(found->second);
    m_check->addScope(scope);
  }
  found->second = std::move(scope);
  sendNewScopesLocked();
  callback(DL_OK, nullptr);
}

void ScopeProvider::onRemove(const std::string& address, const ResponseCallback& callback) {
  const std::string identifier = sysnodes::childOf(address, m_address);
  std::lock_guard<std::mutex> lock(m_lock);
  const auto found = identifier.empty() ? m_scopes.end() : m_scopes.find(identifier);
  if (found == m_scopes.end()) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  Variant error;
  if (!mayChange(address, Operation::remove, identifier, {&found->second}, error)) {
    callback(DL_SEC_UNAUTHORIZED, &error);
    return;
  }
  // The check needs the definition that erase destroys, so this order must stay.
  if (m_check != nullptr) m_check->removeScope(found->second);
  m_scopes.erase(found);
  sendNewScopesLocked();
  callback(DL_OK, nullptr);
}

void ScopeProvider::onBrowse(const std::string&, const ResponseCallback& callback) {
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [identifier, scope] : m_scopes) names.push_back(identifier);
  }
  Variant value;
  value.setValue(names);
  callback(DL_OK, &value);
}

void ScopeProvider::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  Variant value;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (address == m_address) {
      value = getScopeListLocked();
    } else {
      const std::string identifier = sysnodes::childOf(address, m_address);
      const auto found = identifier.empty() ? m_scopes.end() : m_scopes.find(identifier);
      // Built-in scopes end here too, as verifyScope keeps them out of m_scopes.
      if (found == m_scopes.end()) {
        callback(DL_INVALID_ADDRESS, nullptr);
        return;
      }
      value = packScope(found->second);
    }
  }
  callback(DL_OK, &value);
}

}  // namespace comm::datalayer
