#pragma once

// The broker's access decision by the scopes of the caller's token record:
// four scope trees (read, write, execute, browse) fed from the scopes of
// the scope node and of the providers.
//
// Thread safety: the broker thread checks messages while the broker's own
// nodes change scopes and ask for allowed operations from the internal
// provider's thread; one reader-writer lock guards the trees.

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "access_check.h"
#include "server_directory.h"
#include "scope_tree3.h"
#include "comm/datalayer/variant.h"
#include "zmq_message.h"

namespace comm::datalayer {

struct ScopeT;
struct Token;

// The main diagnosis code of a refused access, also in the refusals of
// the scope node and of a load.
inline constexpr uint32_t kAccessDiagnosisCode = 0x080F0600u;

class TokenScopeCheck {
 public:
  enum ListSelection : unsigned { readList = 0, writeList = 1, executeList = 2, browseList = 3 };

  struct Allowed {
    bool read = false;
    bool write = false;
    bool create = false;
    bool remove = false;
    bool browse = false;
  };

  TokenScopeCheck();
  virtual ~TokenScopeCheck();
  TokenScopeCheck(const TokenScopeCheck&) = delete;
  TokenScopeCheck& operator=(const TokenScopeCheck&) = delete;

  bool isAllowed(ZmqMessage& message, void* socket, bool answersAllowed);
  void filterBrowseList(ZmqMessage& message, uint64_t index);

  // `token` must not be null.
  Allowed getAllowed(const std::string& address, const Token* token) const;
  void addScope(const ScopeT& scope);
  void removeScope(const ScopeT& scope);

  static DlResult sendUnauthorized(ZmqMessage& message, void* socket, const Variant* data, uint64_t index) {
    return MessageAccessCheck::sendUnauthorized(message, socket, data, index);
  }

 private:
  friend class ScopeProvider;
  friend class ServerCurveMQ;
  // The routing hands it the provider traffic.
  friend class BrokerCommunication;
  friend DlResult detail::registerProviderScopes(TokenScopeCheck* check, const ServerAddress& provider,
                                                 ZmqMessage& message);
  friend std::vector<ScopeT> detail::providerScopesOf(const TokenScopeCheck* check, const ServerAddress& provider);
  friend void detail::removeProviderScopes(TokenScopeCheck* check, const ServerAddress& provider);

  // Scopes of providers (register-scope): a new list replaces the old one
  // scope by scope; an empty or unreadable list withdraws them all.
  // Identifiers of the scope node (built-in ones, and the "datalayer."
  // prefix of the user-defined ones) are never taken from a provider. A
  // provider whose message carries a token record (a remote peer) registers
  // only identifiers no other source holds, and only patterns its own token
  // already grants in the same way. Refused scopes are left out; the answer
  // is then DL_SEC_UNAUTHORIZED.
  [[gnu::visibility("hidden")]] DlResult registerScopes(const ServerAddress& provider, ZmqMessage& message);
  [[gnu::visibility("hidden")]] bool mayWrite(ZmqMessage& message, const std::string& address);
  [[gnu::visibility("hidden")]] void providerGone(const ServerAddress& provider);

  // Whether the token already holds every right the scope grants, each
  // pattern in the same way or wider; false for null.
  [[gnu::visibility("hidden")]] bool grantsNoMoreThan(const ScopeT& scope, const Token* token) const;
  // Copies of the scopes a provider published, in order.
  [[gnu::visibility("hidden")]] std::vector<ScopeT> getProviderScopeList(const ServerAddress& provider) const;

  // The refusal record naming the scopes that would grant the operation.
  [[gnu::visibility("hidden")]] static Variant buildDiagnosis(const std::set<std::string>& required);
  // The verified Token record of a value (type code and buffer), read from
  // its copy; null when it is not one.
  [[gnu::visibility("hidden")]] static const Token* readTokenRecord(const ValueView& value, std::vector<uint8_t>& copy);
  // Answers of providers may skip the check, except registrations: those
  // change the directory whatever the flag says.
  [[gnu::visibility("hidden")]] static bool isRegistration(ZmqMessage::MessageTypes kind);
  [[gnu::visibility("hidden")]] void walkLocked(const ScopeT& scope, bool add);
  // Every tree is a ScopeTree3 (the constructor makes them).
  const ScopeTree3& treeOf(ListSelection list) const { return static_cast<const ScopeTree3&>(*m_trees[list]); }
  // Whether a provider may enter the scope (lock held, the provider's own
  // scopes already out of the trees). tokenScopes: null for a local one.
  [[gnu::visibility("hidden")]] bool providerMayRegister(const ScopeT& scope, const std::string& provider, const TokenScopes* tokenScopes) const;
  // The scope's patterns, each granted to the token in the same way.
  [[gnu::visibility("hidden")]] bool grantsNoMore(const ScopeT& scope, const TokenScopes* tokenScopes) const;

  std::map<ZmqMessage::MessageTypes, ListSelection> m_selection;
  // Four, indexed by ListSelection.
  std::vector<std::unique_ptr<IScopeTree>> m_trees;
  std::map<std::string, std::vector<std::unique_ptr<ScopeT>>> m_providerScopes;
  // Identifiers entered through addScope (the scope node's), how often.
  std::map<std::string, uint32_t> m_nodeScopes;
  mutable std::shared_mutex m_lock;
};

}  // namespace comm::datalayer
