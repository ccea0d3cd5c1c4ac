/*
 * Judges each addressed entry of a broker message by the scopes in the sender's token record, and
 * keeps the scope trees those judgements read. The message type picks one tree; a refused entry
 * gets its diagnosis and status written into the message, so one message can go on with some
 * entries answered and others open. Scopes come in from addScope and from the lists of providers,
 * and both ways go through walkLocked, which spreads a scope's patterns over the trees. Changes
 * hold the lock exclusively and checks hold it shared, so a check sees a provider's list either
 * before or after its replacement. A scope has to be withdrawn with the patterns it was entered
 * with.
 */
#include "token_scope_check.h"
#include "message_readers.h"
#include "shared_records.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

#include "diagnosis_generated.h"
#include "scope_generated.h"
#include "scopes_generated.h"
#include "text_check.h"
#include "token_codec.h"
#include "server_directory.h"

namespace comm::datalayer {

// Assigns message types to the tree that judges them. A type left out here is refused by isAllowed
// for a caller with or without a token, apart from PING and CAPABILITIES, so a new message type
// needs its entry here.
TokenScopeCheck::TokenScopeCheck() {
  for (ZmqMessage::MessageTypes kind :
       {ZmqMessage::REGISTER, ZmqMessage::UNREGISTER, ZmqMessage::CREATE, ZmqMessage::DELETE,
        ZmqMessage::REGISTER_RT, ZmqMessage::UNREGISTER_RT, ZmqMessage::REGISTER_SCOPE}) {
    m_selection[kind] = executeList;
  }
  for (ZmqMessage::MessageTypes kind :
       {ZmqMessage::READ, ZmqMessage::SUBSCRIPTION, ZmqMessage::UNSUBSCRIPTION, ZmqMessage::NOTIFICATION,
        ZmqMessage::KEEPALIVE, ZmqMessage::NOTIFICATION_EVENT}) {
    m_selection[kind] = readList;
  }
  m_selection[ZmqMessage::WRITE] = writeList;
  for (ZmqMessage::MessageTypes kind : {ZmqMessage::BROWSE, ZmqMessage::METADATA, ZmqMessage::NOTIFICATION_BROWSE,
                                        ZmqMessage::NOTIFICATION_METADATA}) {
    m_selection[kind] = browseList;
  }
  // The trees are made in the order of the enum values, because m_trees is indexed by
  // ListSelection. treeOf casts to ScopeTree3 without a check and relies on this type.
  for (unsigned list = readList; list <= browseList; ++list) m_trees.push_back(std::make_unique<ScopeTree3>());
}

TokenScopeCheck::~TokenScopeCheck() = default;

bool TokenScopeCheck::isRegistration(ZmqMessage::MessageTypes kind) {
  switch (kind) {
    case ZmqMessage::REGISTER:
    case ZmqMessage::UNREGISTER:
    case ZmqMessage::REGISTER_RT:
    case ZmqMessage::UNREGISTER_RT:
    case ZmqMessage::REGISTER_SCOPE:
      return true;
    default:
      return false;
  }
}

namespace {

// The returned record points into copy, so the caller must keep copy alive and unchanged while it
// uses the token or its scopes.
const Token* tokenRecordOf(const ValueView& value, std::vector<uint8_t>& copy) {
  if (value.type != static_cast<uint32_t>(VariantType::FLATBUFFERS) || value.data == nullptr) return nullptr;
  // The record is copied first: answering an entry drops the message's
  // token frame while the check still reads the scopes. The copy also gives
  // the verifier an aligned buffer.
  copy.assign(value.data, value.data + value.size);
  return readToken(copy.data(), copy.size());
}

}  // namespace

// Gives the class and its friends access to the file-local reader; the same lifetime rule for copy
// applies.
const Token* TokenScopeCheck::readTokenRecord(const ValueView& value, std::vector<uint8_t>& copy) {
  return tokenRecordOf(value, copy);
}

namespace {

// The configuration-load nodes of the modules and the part of the tree
// each replaces: "<root>/admin/cfg/load", "<root>/system/config/load",
// "<root>/cfg/load" and "<root>/cfg/load-all" load what lies below <root>.
// The data layer's own load, which checks what it changes itself, and the
// oscilloscope's are not among them.
bool replacedByLoad(const std::string& path, std::string& root) {
  if (path.rfind("datalayer/", 0) == 0 || path.rfind("oscilloscope/", 0) == 0) return false;
  // The order matters: "plc/admin/cfg/load" also ends in "/cfg/load". With the longer ending tried
  // first the root is "plc"; the shorter one would give "plc/admin" and the check would cover too
  // small a part of the tree.
  for (const std::string_view end : {"/admin/cfg/load", "/system/config/load", "/cfg/load", "/cfg/load-all"}) {
    // Strictly longer than the ending, so that root is not empty when the function returns true.
    if (path.size() > end.size() && std::string_view(path).substr(path.size() - end.size()) == end) {
      root = path.substr(0, path.size() - end.size());
      return true;
    }
  }
  return false;
}

// FlatBuffers cannot create a string while a table is under construction, so both strings are
// written before the DiagnosisBuilder starts.
Variant loadRefusal(const std::string& root) {
  flatbuffers::FlatBufferBuilder builder(256);
  const auto description = builder.CreateString("the load would replace what lies below '" + root +
                                                "', which the token may not write, create and remove");
  const auto entity = builder.CreateString("datalayer");
  DiagnosisBuilder diagnosis(builder);
  diagnosis.add_mainDiagnosisCode(kAccessDiagnosisCode);
  diagnosis.add_dynamicDescription(description);
  diagnosis.add_entity(entity);
  builder.Finish(diagnosis.Finish());
  Variant result;
  result.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return result;
}

}  // namespace

// The set keeps the identifiers sorted and free of duplicates. For "a" and "b" the description
// reads "Need one scope of a b" and the value of requiredScopes is "a, b".
Variant TokenScopeCheck::buildDiagnosis(const std::set<std::string>& required) {
  std::string description = "Need one scope of";
  std::string joined;
  for (const std::string& id : required) {
    description += " " + id;
    if (!joined.empty()) joined += ", ";
    joined += id;
  }
  flatbuffers::FlatBufferBuilder builder(256);
  const auto key = builder.CreateString("requiredScopes");
  const auto value = builder.CreateString(joined);
  // Strings, the info table and its vector must be complete before the DiagnosisBuilder opens the
  // outer table, since FlatBuffers does not allow nested construction.
  std::vector<flatbuffers::Offset<DiagMoreInfo>> infos{CreateDiagMoreInfo(builder, key, value)};
  const auto moreInfo = builder.CreateVector(infos);
  const auto dynamicDescription = builder.CreateString(description);
  const auto entity = builder.CreateString("datalayer");
  DiagnosisBuilder diagnosis(builder);
  diagnosis.add_mainDiagnosisCode(kAccessDiagnosisCode);
  diagnosis.add_dynamicDescription(dynamicDescription);
  diagnosis.add_entity(entity);
  diagnosis.add_moreInfo(moreInfo);
  builder.Finish(diagnosis.Finish());
  Variant result;
  result.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return result;
}

// True lets the message go on, possibly with some entries already answered by a refusal. False
// means that the refusal was sent on socket and the caller must not forward the message.
bool TokenScopeCheck::isAllowed(ZmqMessage& message, void* socket, bool answersAllowed) {
  const ZmqMessage::MessageType kind = message.getMessageType(0);
  // With answersAllowed an ordinary answer passes at once, but a registration flagged as an answer
  // falls through to the full check. Without answersAllowed any answer is refused here.
  if (kind.response && !(answersAllowed && isRegistration(kind.type))) {
    if (answersAllowed) return true;
    sendUnauthorized(message, socket, nullptr, 0);
    return false;
  }
  auto selected = m_selection.find(kind.type);
  if (selected == m_selection.end()) {
    if (kind.type == ZmqMessage::PING || kind.type == ZmqMessage::CAPABILITIES) return true;
    sendUnauthorized(message, socket, nullptr, 0);
    return false;
  }
  // Messages of the in-process and IPC endpoints may come without token.
  // The secured TCP servers never let one pass without a verified record.
  const zmq_msg_t* tokenFrame = message.getToken();
  if (tokenFrame == nullptr || ZmqMessage::getSizeFrom(tokenFrame) == 0) return true;

  // This variable hides the function of the same name, which is why the call below is written with
  // its namespace.
  ValueView tokenValue;
  std::vector<uint8_t> record;
  const Token* token = nullptr;
  if (static_cast<int32_t>(comm::datalayer::tokenValue(message, tokenValue)) < 0 || (token = readTokenRecord(tokenValue, record)) == nullptr) {
    sendUnauthorized(message, socket, nullptr, 0);
    return false;
  }
  const TokenScopes* scopes = token->scope();

  uint64_t refused = 0;
  const uint64_t count = message.getDataCount();
  {
    // Held over the whole loop, so all entries are judged by the same state of the trees. The
    // calls to grantsPattern read further trees and depend on this lock too.
    std::shared_lock<std::shared_mutex> guard(m_lock);
    const IScopeTree& tree = *m_trees[selected->second];
    for (uint64_t n = 0; n < count; ++n) {
      // Judged as routed: without its outer slashes, which the tree would
      // take for empty segments.
      const char* address = message.getAddressString(n);
      const std::string path = address != nullptr ? address : "";
      if (tree.isAllowed(path, scopes)) {
        // A load replaces a whole part of the tree: only a token that may
        // change every node of it one by one may ask for it.
        std::string root;
        // Loads are asked for with CREATE, so other operations on such a node need no more than
        // the ordinary check that just passed.
        if (kind.type != ZmqMessage::CREATE || !replacedByLoad(path, root)) continue;
        const std::string below = root + "/**";
        if (grantsPattern(treeOf(writeList), below, scopes) && grantsPattern(treeOf(executeList), below, scopes)) {
          continue;
        }
        const Variant diagnosis = loadRefusal(root);
        // Answers this entry alone. The loop goes on, so the remaining entries are still judged
        // and may be carried out.
        message.setData(&diagnosis, n);
        message.setStatusCode(DL_SEC_UNAUTHORIZED, n);
        ++refused;
        continue;
      }
      std::set<std::string> required;
      // Asks the tree of the requested operation, so a refused WRITE names scopes that grant
      // writing at this path, not ones for reading.
      tree.findScopes(path, required);
      const Variant diagnosis = buildDiagnosis(required);
      message.setData(&diagnosis, n);
      message.setStatusCode(DL_SEC_UNAUTHORIZED, n);
      ++refused;
    }
  }
  // A registration that came flagged as an answer counts as answered only
  // through the refusals.
  if (message.fullyAnswered() || refused == count) {
    // The entries already hold their diagnoses, and the index ~0 is not that of an entry. A
    // message without entries ends here as well, since refused and count are then both 0.
    sendUnauthorized(message, socket, nullptr, ~uint64_t{0});
    return false;
  }
  return true;
}

// Cuts a browse result down to the children the token may browse, by testing the full path of each
// name in the browse tree. A list for a peer without a token stays as it is.
void TokenScopeCheck::filterBrowseList(ZmqMessage& message, uint64_t index) {
  const zmq_msg_t* tokenFrame = message.getToken();
  if (tokenFrame == nullptr || ZmqMessage::getSizeFrom(tokenFrame) == 0) return;
  ValueView tokenValue;
  std::vector<uint8_t> record;
  if (static_cast<int32_t>(comm::datalayer::tokenValue(message, tokenValue)) < 0) return;
  const Token* token = readTokenRecord(tokenValue, record);
  if (token == nullptr) return;
  Variant data;
  if (static_cast<int32_t>(messageValue(message, data, index)) < 0 || data.getType() != VariantType::ARRAY_STRING) return;
  const char* address = addressText(message, index);
  const std::string base = address != nullptr ? address : "";
  std::set<std::string> kept;  // in name order, each name once
  {
    std::shared_lock<std::shared_mutex> guard(m_lock);
    const IScopeTree& tree = *m_trees[browseList];
    const char* const* names = data.getStringTable();
    const size_t count = data.getCount();
    for (size_t i = 0; names != nullptr && i < count; ++i) {
      const std::string child = names[i] != nullptr ? names[i] : "";
      // With base "plc" the child "app" is tested as "plc/app". At the root the child stands
      // alone, because a leading slash would add an empty segment.
      const std::string path = base.empty() ? child : base + "/" + child;
      if (tree.isAllowed(path, token->scope())) kept.insert(child);
    }
  }
  Variant filtered;
  filtered.setValue(kept);
  // The list is replaced even if no name was kept; the caller then gets an empty list.
  message.setData(&filtered, index);
}

TokenScopeCheck::Allowed TokenScopeCheck::getAllowed(const std::string& address, const Token* token) const {
  Allowed allowed;
  if (token == nullptr) return allowed;
  std::shared_lock<std::shared_mutex> guard(m_lock);
  const TokenScopes* scopes = token->scope();
  allowed.read = m_trees[readList]->isAllowed(address, scopes);
  allowed.write = m_trees[writeList]->isAllowed(address, scopes);
  // Create and remove share the execute tree, matching the constructor, which puts CREATE and
  // DELETE there.
  allowed.create = m_trees[executeList]->isAllowed(address, scopes);
  allowed.remove = allowed.create;
  allowed.browse = m_trees[browseList]->isAllowed(address, scopes);
  return allowed;
}

void TokenScopeCheck::walkLocked(const ScopeT& scope, bool add) {
  // Adding and removing share this one path, so both touch the same trees with the same prefix
  // flag. A difference between them would leave grants behind after a withdrawal.
  auto apply = [&](ListSelection list, const std::string& pattern, bool withPrefixes) {
    if (add) {
      m_trees[list]->addScope(pattern, scope.identifier, withPrefixes);
    } else {
      m_trees[list]->remScope(pattern, scope.identifier, withPrefixes);
    }
  };
  for (const std::string& pattern : scope.permissionsR) {
    apply(readList, pattern, false);
    apply(browseList, pattern, true);
  }
  for (const std::string& pattern : scope.permissionsRW) {
    apply(readList, pattern, false);
    apply(writeList, pattern, false);
    apply(browseList, pattern, true);
  }
  for (const std::string& pattern : scope.permissionsX) {
    apply(executeList, pattern, false);
    apply(browseList, pattern, true);
  }
  for (const std::string& pattern : scope.permissionsRWX) {
    apply(readList, pattern, false);
    apply(writeList, pattern, false);
    apply(executeList, pattern, false);
    apply(browseList, pattern, true);
  }
}

void TokenScopeCheck::addScope(const ScopeT& scope) {
  std::unique_lock<std::shared_mutex> guard(m_lock);
  // Counted because the same identifier may be entered more than once. After two additions and one
  // removal the count is 1, and providers still cannot take the identifier.
  ++m_nodeScopes[scope.identifier];
  walkLocked(scope, true);
}

// The patterns to withdraw are read from the argument, as no copy was stored. The caller must pass
// the scope with the content it gave to addScope.
void TokenScopeCheck::removeScope(const ScopeT& scope) {
  std::unique_lock<std::shared_mutex> guard(m_lock);
  auto held = m_nodeScopes.find(scope.identifier);
  // An identifier without a count is left alone, so the unsigned counter cannot wrap below 0.
  if (held != m_nodeScopes.end() && --held->second == 0) m_nodeScopes.erase(held);
  walkLocked(scope, false);
}

namespace {

// The token record a message carries; null without one (a local peer) and
// for a token part that is no record (`unreadable` set then).
const Token* messageToken(ZmqMessage& message, std::vector<uint8_t>& copy, bool& unreadable) {
  unreadable = false;
  const zmq_msg_t* frame = message.getToken();
  if (frame == nullptr || ZmqMessage::getSizeFrom(frame) == 0) return nullptr;
  ValueView value;
  const Token* token = nullptr;
  if (static_cast<int32_t>(tokenValue(message, value)) < 0 || (token = tokenRecordOf(value, copy)) == nullptr) {
    unreadable = true;
  }
  return token;
}

// The prefix of the scope node's user-defined scopes.
constexpr std::string_view kNodePrefix = "datalayer.";

}  // namespace

bool TokenScopeCheck::mayWrite(ZmqMessage& message, const std::string& address) {
  std::vector<uint8_t> copy;
  bool unreadable = false;
  const Token* token = messageToken(message, copy, unreadable);
  // No token part means a local peer, which may write; a token part that cannot be read as a
  // record may not.
  if (token == nullptr) return !unreadable;
  std::shared_lock<std::shared_mutex> guard(m_lock);
  return m_trees[writeList]->isAllowed(address, token->scope());
}

// The caller must hold m_lock, shared or exclusive; locking here again could deadlock. A pattern
// under permissionsRW must be granted in the read tree and in the write tree. A scope without
// patterns passes, as it grants nothing.
bool TokenScopeCheck::grantsNoMore(const ScopeT& scope, const TokenScopes* tokenScopes) const {
  const auto granted = [&](const std::vector<std::string>& patterns, std::initializer_list<ListSelection> lists) {
    return std::all_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
      return std::all_of(lists.begin(), lists.end(),
                         [&](ListSelection list) { return grantsPattern(treeOf(list), pattern, tokenScopes); });
    });
  };
  return granted(scope.permissionsR, {readList}) && granted(scope.permissionsRW, {readList, writeList}) &&
         granted(scope.permissionsX, {executeList}) &&
         granted(scope.permissionsRWX, {readList, writeList, executeList});
}

bool TokenScopeCheck::grantsNoMoreThan(const ScopeT& scope, const Token* token) const {
  if (token == nullptr) return false;
  std::shared_lock<std::shared_mutex> guard(m_lock);
  return grantsNoMore(scope, token->scope());
}

bool TokenScopeCheck::providerMayRegister(const ScopeT& scope, const std::string& provider,
                                          const TokenScopes* tokenScopes) const {
  // Identifiers are compared as C strings: one with a NUL or other
  // control character would pass for another.
  if (!isNameText(scope.identifier) || scope.identifier.empty() || m_nodeScopes.count(scope.identifier) != 0 ||
      std::string_view(scope.identifier).substr(0, kNodePrefix.size()) == kNodePrefix) {
    // The prefix includes the dot: "datalayer.x" is reserved, while "datalayer" alone is not
    // caught by the prefix test. substr shortens itself for brief identifiers and does not throw.
    return false;
  }
  // Null stands for a local provider here. A remote token without scopes would look the same, so
  // registerScopes has to sort that case out before it calls.
  if (tokenScopes == nullptr) return true;
  // A remote peer: an identifier of its own only, granting nothing beyond
  // what its token already may.
  for (const auto& [other, scopes] : m_providerScopes) {
    if (other == provider) continue;
    if (std::any_of(scopes.begin(), scopes.end(), [&](const auto& s) { return s->identifier == scope.identifier; })) {
      return false;
    }
  }
  return grantsNoMore(scope, tokenScopes);
}

DlResult TokenScopeCheck::registerScopes(const ServerAddress& provider, ZmqMessage& message) {
  std::vector<std::unique_ptr<ScopeT>> fresh;
  ValueView value;
  if (static_cast<int32_t>(dataValue(message, value, 0)) >= 0 && value.type == static_cast<uint32_t>(VariantType::FLATBUFFERS) &&
      value.size >= 8) {
    const std::vector<uint8_t> copy(value.data, value.data + value.size);
    if (const Scopes* registered = readScopes(copy.data(), copy.size()); registered != nullptr) {
      // UnPack makes objects with strings of their own, so the scopes outlive the copied buffer.
      // The caller owns the result, hence the unique_ptr.
      std::unique_ptr<ScopesT> scopes(registered->UnPack());
      for (auto& scope : scopes->scopes) {
        // Empty entries are dropped, because the code below dereferences each scope.
        if (scope) fresh.push_back(std::move(scope));
      }
    }
  }
  std::vector<uint8_t> record;
  bool unreadable = false;
  const Token* token = messageToken(message, record, unreadable);
  // Returns before anything is changed, so the provider's earlier scopes stay in force.
  if (unreadable) return DL_SEC_UNAUTHORIZED;
  const TokenScopes* tokenScopes = token != nullptr ? token->scope() : nullptr;
  // One scope per identifier: a later entry of the same list replaces the
  // earlier one in its place.
  for (size_t n = 0; n < fresh.size();) {
    // Searches the part before n, which is already free of duplicates. From A1, B, A2 with A1 and
    // A2 sharing an identifier, n reaches 2, A2 takes the place of A1 and the list becomes A2, B.
    auto first = std::find_if(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(n),
                              [&](const auto& s) { return s->identifier == fresh[n]->identifier; });
    if (first == fresh.begin() + static_cast<std::ptrdiff_t>(n)) {
      ++n;
      continue;
    }
    *first = std::move(fresh[n]);
    // n stays put, as the erase moves the next unseen scope into its position.
    fresh.erase(fresh.begin() + static_cast<std::ptrdiff_t>(n));
  }

  // Built with an explicit length, so zero bytes in the address stay part of the key.
  const std::string key(reinterpret_cast<const char*>(provider.data()), provider.size());
  // Kept from the withdrawal of the old scopes to the entry of the new ones. Otherwise a check in
  // between would refuse operations that both lists grant.
  std::unique_lock<std::shared_mutex> guard(m_lock);
  // Creates an empty entry for a provider not yet known; it is erased again below if no scope is
  // accepted.
  std::vector<std::unique_ptr<ScopeT>>& held = m_providerScopes[key];
  // The provider's earlier scopes go out first: what it may register is
  // judged without what it granted itself before. Those it keeps keep
  // their place in its list.
  std::vector<std::string> order;
  for (const auto& scope : held) {
    order.push_back(scope->identifier);
    walkLocked(*scope, false);
  }
  held.clear();
  std::stable_sort(fresh.begin(), fresh.end(), [&](const auto& a, const auto& b) {
    // An identifier not held before yields the end position and sorts behind the known ones, and
    // the stable sort keeps the order among the new. Held A, B and a new list C, B, A give A, B,
    // C.
    return std::find(order.begin(), order.end(), a->identifier) < std::find(order.begin(), order.end(), b->identifier);
  });
  bool refused = false;
  for (auto& scope : fresh) {
    // A remote peer without any scope in its token may grant nothing.
    if ((token != nullptr && tokenScopes == nullptr) || !providerMayRegister(*scope, key, tokenScopes)) {
      // A refusal changes the result code but does not stop the loop; acceptable scopes of the
      // same list still come into force.
      refused = true;
      continue;
    }
    // Must come before the move, which leaves scope null. The stored scope later supplies the
    // patterns for its withdrawal.
    walkLocked(*scope, true);
    held.push_back(std::move(scope));
  }
  // Ends the life of held, which must not be used after this line.
  if (held.empty()) m_providerScopes.erase(key);
  return refused ? DL_SEC_UNAUTHORIZED : DL_OK;
}

void TokenScopeCheck::providerGone(const ServerAddress& provider) {
  const std::string key(reinterpret_cast<const char*>(provider.data()), provider.size());
  std::unique_lock<std::shared_mutex> guard(m_lock);
  auto it = m_providerScopes.find(key);
  if (it == m_providerScopes.end()) return;
  // The trees are cleaned from the stored scopes first, since the erase destroys them.
  for (const auto& scope : it->second) walkLocked(*scope, false);
  m_providerScopes.erase(it);
}

std::vector<ScopeT> TokenScopeCheck::getProviderScopeList(const ServerAddress& provider) const {
  const std::string key(reinterpret_cast<const char*>(provider.data()), provider.size());
  std::shared_lock<std::shared_mutex> guard(m_lock);
  std::vector<ScopeT> scopes;
  // Uses find, since operator[] would insert an entry, which neither the const method nor the
  // shared lock permits.
  auto it = m_providerScopes.find(key);
  if (it != m_providerScopes.end()) {
    for (const auto& scope : it->second) {
      if (scope) scopes.push_back(*scope);
    }
  }
  return scopes;
}

// Reaches the private method as a friend, for callers that hold just a pointer to the check.
// Without a check it returns DL_INVALID_ADDRESS and does not touch the message.
DlResult detail::registerProviderScopes(TokenScopeCheck* check, const ServerAddress& provider, ZmqMessage& message) {
  return check != nullptr ? check->registerScopes(provider, message) : DlResult(DL_INVALID_ADDRESS);
}

// A null check gives an empty list, the same result as for a provider without scopes.
std::vector<ScopeT> detail::providerScopesOf(const TokenScopeCheck* check, const ServerAddress& provider) {
  return check != nullptr ? check->getProviderScopeList(provider) : std::vector<ScopeT>();
}

// Does nothing without a check, and nothing for a provider that holds no scopes, so calling it
// twice does no harm.
void detail::removeProviderScopes(TokenScopeCheck* check, const ServerAddress& provider) {
  if (check != nullptr) check->providerGone(provider);
}


}  // namespace comm::datalayer
