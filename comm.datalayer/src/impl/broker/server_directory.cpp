/*
 * Records which provider serves which address patterns and finds the provider for an address.
 * m_servers holds the records by identity, and m_tree leads from the patterns to the same records,
 * so the patterns of a record must leave the tree before destroyServer() deletes it. Lookups
 * return plain pointers that end with the record. Methods call each other with m_lock held, which
 * therefore has to be recursive. Capabilities and scopes are kept only with a scope check, and
 * statistics are copied under the lock but serialised after it.
 */
#include "server_directory.h"
#include "message_readers.h"
#include "comm/datalayer/datalayer_system.h"

#include "provider_stats_generated.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>

#include "capabilities_codec.h"
#include "comm/datalayer/variant.h"
#include "broker_trace.h"

namespace comm::datalayer {

namespace {

// The address text of a frame: null for a missing or empty frame and for
// one whose text has no NUL end inside it.
const char* textOf(const zmq_msg_t* frame) {
  const size_t size = ZmqMessage::getSizeFrom(frame);
  if (size == 0) return nullptr;
  const auto* data = static_cast<const char*>(ZmqMessage::getDataFrom(frame));
  // The result points into the frame and is valid only as long as the frame is.
  return data[size - 1] == '\0' ? data : nullptr;
}

}  // namespace

// --------------------------------------------------------------- EnvelopeKey

void EnvelopeKey::assign(const ZmqMessage& message, uint64_t first, uint64_t last) {
  // The key is each frame of [first, last) behind a length byte, which keeps the frame borders:
  // "ab", "c" becomes 2ab1c and "a", "bc" becomes 1a2bc, so the two differ.
  size_t total = 0;
  for (uint64_t i = first; i < last; ++i) total += 1 + ZmqMessage::getSizeFrom(message.getPart(i));
  m_size = total;
  uint8_t* out;
  // Short keys stay inside the object and need no allocation.
  if (total <= kInline) {
    out = m_inline.data();
  } else {
    m_heap.resize(total);
    out = reinterpret_cast<uint8_t*>(m_heap.data());
  }
  for (uint64_t i = first; i < last; ++i) {
    const zmq_msg_t* frame = message.getPart(i);
    // The length has one byte, so a frame contributes at most 255 bytes.
    const size_t size = std::min<size_t>(ZmqMessage::getSizeFrom(frame), 255);
    *out++ = static_cast<uint8_t>(size);
    if (size != 0) std::memcpy(out, ZmqMessage::getDataFrom(frame), size);
    out += size;
  }
}

bool EnvelopeKey::operator==(const EnvelopeKey& other) const {
  return m_size == other.m_size && (m_size == 0 || std::memcmp(bytes(), other.bytes(), m_size) == 0);
}

// Shorter keys come first whatever their bytes; content decides only between equal sizes. That is
// enough for an ordered map but is not alphabetical order.
bool EnvelopeKey::operator<(const EnvelopeKey& other) const {
  if (m_size != other.m_size) return m_size < other.m_size;
  return m_size != 0 && std::memcmp(bytes(), other.bytes(), m_size) < 0;
}

// ---------------------------------------------------------------- ServerData

ServerDirectory::ServerData::ServerData() { zmq_msg_init(&identity); }

// The init in the constructor makes this close valid also for a record whose identity was never
// filled.
ServerDirectory::ServerData::~ServerData() { zmq_msg_close(&identity); }

// Counts supervised requests only, so 0 does not mean that openRequests is empty;
// removeServerByPath() looks at the list itself.
uint64_t ServerDirectory::ServerData::getOutstanding() const {
  return static_cast<uint64_t>(
      std::count_if(openRequests.begin(), openRequests.end(), [](const OpenRequest& r) { return r.supervised; }));
}

ServerAddress ServerDirectory::ServerData::address() const {
  return ServerAddress(ZmqMessage::getDataFrom(&identity), ZmqMessage::getSizeFrom(&identity));
}

// The top bit of the identity's first byte marks a protected provider: 0x80 to 0xff are protected,
// 0x00 to 0x7f and an empty identity are not. addServer() does not let another provider take over
// an address of a protected one.
bool ServerDirectory::ServerData::isProtected() const {
  const size_t size = ZmqMessage::getSizeFrom(&identity);
  return size != 0 && (static_cast<const uint8_t*>(ZmqMessage::getDataFrom(&identity))[0] & 0x80) != 0;
}

// ----------------------------------------------------------------- directory

ServerDirectory::ServerDirectory() {
  m_tree.separator = '/';
  // One provider stands under all of its patterns, so the same pointer is in the tree several
  // times.
  m_tree.allowSharedItems = true;
  m_tree.allowDoubleWildcard = true;
}

ServerDirectory::ServerDirectory(TimeoutHandler* handler, uint32_t idlePingTimeoutMs, uint32_t responseTimeoutMs,
                                 ServerFunction idlePing, ServerFunction noResponse)
    : ServerDirectory() {
  m_handler = handler;
  m_idlePingTimeout = idlePingTimeoutMs;
  m_responseTimeout = responseTimeoutMs;
  m_idlePing = std::move(idlePing);
  m_noResponse = std::move(noResponse);
}

ServerDirectory::ServerDirectory(DatalayerSystem* system) : ServerDirectory() { (void)system; }

ServerDirectory::ServerDirectory(DatalayerSystem* system, TimeoutHandler* handler, ServerFunction idlePing,
                                 ServerFunction noResponse, TokenScopeCheck* check)
    : ServerDirectory(handler, 0, 0, std::move(idlePing), std::move(noResponse)) {
  // The source is asked again for each new provider, so a changed setting reaches providers added
  // later while existing timers keep their value. The system is held by plain pointer and has to
  // outlive its use here. Without a system both timeouts stay 0.
  if (system != nullptr) {
    m_idlePingTimeout = system->getSetting(DatalayerSystem::serverIdlePingTimeout);
    m_responseTimeout = system->getSetting(DatalayerSystem::serverWaitResponseTimeout);
    m_timeoutSource = [system] {
      return std::make_pair(system->getSetting(DatalayerSystem::serverIdlePingTimeout),
                            system->getSetting(DatalayerSystem::serverWaitResponseTimeout));
    };
  }
  m_check = check;
}

ServerDirectory::~ServerDirectory() {
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  // destroyServer() erases the entry from m_servers, which would invalidate a running iterator;
  // the loop therefore starts from begin() each time and ends when the map is empty.
  while (!m_servers.empty()) {
    ServerData* server = m_servers.begin()->second;
    for (const std::string& node : server->nodes) removePattern(node);
    server->nodes.clear();
    destroyServer(server);
  }
}

void ServerDirectory::addPattern(const std::string& address, ServerData* server) {
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  m_tree.addItem(std::string_view(address), server);
}

void ServerDirectory::removePattern(const std::string& address) {
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  m_tree.removeItem(std::string_view(address));
}

// Registers an address for the provider with this identity and creates its record at the first
// contact. When a protected provider holds the address, result is DL_ALREADY_EXISTS, yet the
// requester still gets a record, with the address among its rejected nodes. Without a usable
// address a new identity is recorded with no pattern, while a known one yields null.
ServerDirectory::ServerData* ServerDirectory::addServer(zmq_msg_t* addressFrame, zmq_msg_t* identity, void* socket,
                                                        DlResult& result) {
  result = DL_OK;
  if (identity == nullptr) return nullptr;
  const char* address = textOf(addressFrame);
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  ServerData* owner = address != nullptr ? findServer(address, ZmqMessage::UNKNOWN) : nullptr;
  ServerData* requester = findServerByAddr(identity);
  bool refused = false;

  if (owner != nullptr && owner->nodes.count(address) != 0) {
    if (owner == requester) {
      SERVERDIR_TRACE_MSG("Broker:: already inserted \"%s\" - %p", address, static_cast<void*>(owner));
      return owner;
    }
    if (!owner->isProtected()) {
      SERVERDIR_TRACE_MSG("Broker:: new server for addr \"%s\" - %p (removed)", address, static_cast<void*>(owner));
      removePattern(address);
      owner->nodes.erase(address);
      // An owner that loses its last pattern is deleted with its timers. The requester is another
      // record here, so its pointer stays valid; owner must not be used after this.
      if (owner->nodes.empty()) destroyServer(owner);
    } else {
      SERVERDIR_TRACE_MSG("Broker:: address is protected \"%s\" for server %p", address, static_cast<void*>(owner));
      result = DL_ALREADY_EXISTS;
      if (requester != nullptr) {
        requester->rejectedNodes.insert(address);
        return requester;
      }
      // The requester is new: its record is made below, but the address goes to rejectedNodes and
      // not into the tree.
      refused = true;
    }
  }

  if (requester != nullptr) {
    if (address == nullptr) return nullptr;
    SERVERDIR_TRACE_MSG("Broker:: existing server for addr \"%s\" - %p", address, static_cast<void*>(requester));
    requester->nodes.insert(address);
    // An earlier refusal no longer holds once the address is registered.
    requester->rejectedNodes.erase(address);
    addPattern(address, requester);
    return requester;
  }

  auto server = std::make_unique<ServerData>();
  if (address != nullptr) {
    SERVERDIR_TRACE_MSG("Broker:: new server for addr \"%s\" - %p", address, static_cast<void*>(server.get()));
  }
  // The timers capture the plain pointer. That holds because they belong to the record and
  // destroyServer() takes them out of the handler before deleting it.
  ServerData* raw = server.get();
  server->idlePingTimer = std::make_unique<TimeoutCallback>([this, raw] {
    if (m_idlePing) m_idlePing(raw);
  });
  server->responseTimer = std::make_unique<TimeoutCallback>([this, raw] {
    if (m_noResponse) m_noResponse(raw);
  });
  const auto [idlePing, response] =
      m_timeoutSource ? m_timeoutSource() : std::make_pair(m_idlePingTimeout, m_responseTimeout);
  server->idlePingTimer->setTimeout(idlePing);
  server->responseTimer->setTimeout(response);
  // Without a handler the timers exist but are not registered anywhere.
  if (m_handler != nullptr) {
    m_handler->addTimeout(server->idlePingTimer.get());
    m_handler->addTimeout(server->responseTimer.get());
  }
  // Has to precede address() below, which builds the map key from this copy.
  ZmqMessage::copyPart(&server->identity, identity);
  if (address != nullptr) {
    if (refused) {
      server->rejectedNodes.insert(address);
    } else {
      server->nodes.insert(address);
      addPattern(address, raw);
    }
  }
  server->socket = socket;
  m_servers.emplace(server->address(), raw);
  // From here the map's entry stands for the ownership, and destroyServer() is what deletes the
  // record.
  server.release();
  return raw;
}

DlResult ServerDirectory::removeServerByPath(zmq_msg_t* addressFrame, zmq_msg_t* identity) {
  const char* address = textOf(addressFrame);
  if (address == nullptr) return DL_INVALID_ADDRESS;
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  // An unknown or null identity gives null and ends in DL_INVALID_ADDRESS below, as does an
  // address that another provider serves.
  ServerData* server = findServerByAddr(identity);
  // Only the requester's own registration goes. One it serves through a
  // broader pattern of its own is withdrawn without removing anything.
  const bool exact = server != nullptr && server->nodes.count(address) != 0;
  if (server == nullptr || (!exact && findServer(address, ZmqMessage::UNKNOWN) != server)) {
    SERVERDIR_TRACE_MSG("Broker:: remove server by path \"%s\" cant find server", address);
    return DL_INVALID_ADDRESS;
  }
  if (exact) {
    removePattern(address);
    server->nodes.erase(address);
  }
  SERVERDIR_TRACE_MSG("Broker:: remove server by path \"%s\" %p remaining %lu", address, static_cast<void*>(server),
                      static_cast<unsigned long>(server->nodes.size()));
  // All three must be empty, unsupervised requests included, since open work still refers to this
  // record.
  if (server->nodes.empty() && server->openRequests.empty() && server->subscriptions.empty()) {
    // A provider with nothing left to serve is forgotten; one with requests
    // or subscriptions still open stays until they are done or it goes silent.
    destroyServer(server);
  }
  return DL_OK;
}

DlResult ServerDirectory::removeServerByAddr(zmq_msg_t* identity) {
  if (identity == nullptr) return DL_INVALID_ADDRESS;
  return removeServerByAddr(ServerAddress(identity));
}

// Unlike the removal by path, this drops the provider at once with all its patterns, whatever
// requests or subscriptions are open.
DlResult ServerDirectory::removeServerByAddr(const ServerAddress& identity) {
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  ServerData* server = findServerByAddr(identity);
  if (server == nullptr) return DL_INVALID_ADDRESS;
  SERVERDIR_TRACE_MSG("Broker:: remove server by addr %p", static_cast<void*>(server));
  for (const std::string& node : server->nodes) removePattern(node);
  server->nodes.clear();
  destroyServer(server);
  return DL_OK;
}

// Callers take the provider's patterns out of the tree first; a pattern left there would lead to
// freed memory.
void ServerDirectory::destroyServer(ServerData* server) {
  if (server == nullptr) return;
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  SERVERDIR_TRACE_MSG("Broker:: destroy server completely %p", static_cast<void*>(server));
  // address() reads the identity inside the record, so the map entry and the scopes have to go
  // before the delete.
  m_servers.erase(server->address());
  if (m_handler != nullptr) {
    // Both timers leave the handler while they still exist, as it was given plain pointers to
    // them.
    m_handler->removeTimeout(server->idlePingTimer.get());
    m_handler->removeTimeout(server->responseTimer.get());
  }
  if (m_check != nullptr && !server->scopes.empty()) detail::removeProviderScopes(m_check, server->address());
  delete server;
}

ServerDirectory::ServerData* ServerDirectory::findServerByAddr(zmq_msg_t* identity) const {
  if (identity == nullptr) return nullptr;
  return findServerByAddr(ServerAddress(identity));
}

// The lock covers the search only. A caller that goes on using the pointer needs to know that the
// record is not removed meanwhile.
ServerDirectory::ServerData* ServerDirectory::findServerByAddr(const ServerAddress& identity) const {
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  auto it = m_servers.find(identity);
  return it == m_servers.end() ? nullptr : it->second;
}

ServerDirectory::ServerData* ServerDirectory::findServerByPath(zmq_msg_t* addressFrame,
                                                               ZmqMessage::MessageTypes type) const {
  const char* address = textOf(addressFrame);
  if (address == nullptr) return nullptr;
  return findServer(address, type);
}

// The message type decides which lookup counts: the pattern that matches the address itself, or a
// provider found below the address. Types not listed find nothing.
ServerDirectory::ServerData* ServerDirectory::findServer(const char* address, ZmqMessage::MessageTypes type) const {
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  ServerData* found = nullptr;
  auto best = [&]() -> ServerData* {
    ServerData* item = nullptr;
    return m_tree.findItem(std::string_view(address), item) ? item : nullptr;
  };
  // Only the item is of interest here; the child names are collected and dropped.
  auto below = [&]() -> ServerData* {
    std::vector<std::string> names;
    ServerData* item = nullptr;
    m_tree.findChilds(std::string_view(address), item, names, true, nullptr, nullptr);
    return item;
  };
  switch (type) {
    case ZmqMessage::UNKNOWN:
    case ZmqMessage::DELETE:
    case ZmqMessage::WRITE:
    case ZmqMessage::SUBSCRIPTION:
    case ZmqMessage::UNSUBSCRIPTION:
    case ZmqMessage::KEEPALIVE:
      found = best();
      break;
    case ZmqMessage::CREATE:
    case ZmqMessage::BROWSE:
      // Below comes first for these types and the matching pattern is the fallback; METADATA asks
      // in the opposite order.
      found = below();
      if (found == nullptr) found = best();
      break;
    // A list address that only its items' pattern serves is read from that node.
    case ZmqMessage::READ:
      found = best();
      // Resets found on failure, so that nothing the failed search may have left in it is
      // returned.
      if (found == nullptr && !m_tree.findListItem(std::string_view(address), found)) found = nullptr;
      break;
    case ZmqMessage::METADATA:
      found = best();
      if (found == nullptr) found = below();
      break;
    default:
      break;
  }
  return found;
}

ServerDirectory::ServerData* ServerDirectory::findChilds(zmq_msg_t* addressFrame, std::vector<std::string>& names,
                                                         bool always, bool* known, bool* viaWildcard,
                                                         bool* wildcardBelow) const {
  // A null frame means the root, whose address is the empty text. A frame that is present but
  // malformed gives null: no names are added, and all three flags come out false.
  const char* address = addressFrame == nullptr ? "" : textOf(addressFrame);
  bool k = false;
  bool via = false;
  bool below = false;
  ServerData* item = nullptr;
  if (address != nullptr) {
    std::lock_guard<InheritRecursiveMutex> guard(m_lock);
    k = m_tree.findChilds(std::string_view(address), item, names, always, &via, &below);
  }
  // The flags are optional but are written in every case, so a caller need not preset them.
  if (known != nullptr) *known = k;
  if (viaWildcard != nullptr) *viaWildcard = via;
  if (wildcardBelow != nullptr) *wildcardBelow = below;
  return item;
}

void ServerDirectory::setServerCapabilities(ZmqMessage& message) {
  // The real-time directory keeps no capabilities.
  if (m_check == nullptr) return;
  ServerData* server = findServerByAddr(message.getIdentity());
  if (server == nullptr) return;
  // Through a Variant: a table from another process may lie misaligned in its frame.
  Variant value;
  CapabilitiesRecord record;
  // Decoded into a local record first: a message that fails either step, shown by a negative
  // result, leaves the earlier capabilities as they were.
  if (static_cast<int32_t>(messageValue(message, value, 0)) < 0 || static_cast<int32_t>(decodeCapabilities(value, record)) < 0) return;
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  server->capabilities = record;
}

void ServerDirectory::registerScope(ZmqMessage& message) {
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  // A directory without a check treats each provider as unknown here and answers
  // DL_INVALID_ADDRESS.
  ServerData* server = m_check != nullptr ? findServerByAddr(message.getIdentity()) : nullptr;
  if (server == nullptr) {
    message.setStatusCode(DL_INVALID_ADDRESS, 0);
    return;
  }
  // Before any status is written: writing one takes the token out of the
  // message, and the check judges a remote provider by its token.
  const DlResult result = detail::registerProviderScopes(m_check, server->address(), message);
  server->scopes.clear();
  // The list is read back from the check and not from the message, so it mirrors what the check
  // holds even when the registration failed. destroyServer() relies on it to decide whether scopes
  // have to be removed there.
  for (ScopeT& scope : detail::providerScopesOf(m_check, server->address())) {
    server->scopes.push_back(std::make_unique<ScopeT>(std::move(scope)));
  }
  message.setStatusCode(result, 0);
}

// Lists the other providers with registrations that can serve a common address with the pattern,
// each with just the nodes concerned. The entries carry plain pointers to the records.
std::vector<ServerDirectory::Overlap> ServerDirectory::findOverlapping(const std::string& pattern,
                                                                       const ServerData* except) const {
  // A registration whose last segment is "*" also serves its list address.
  const auto covers = [&](const std::string& node) {
    if (patternsOverlap(node, pattern)) return true;
    return node.size() > 2 && node.compare(node.size() - 2, 2, "/*") == 0 && node.substr(0, node.size() - 2) == pattern;
  };
  std::vector<Overlap> found;
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  for (const auto& [address, server] : m_servers) {
    if (server == except) continue;
    Overlap overlap{server, {}};
    std::copy_if(server->nodes.begin(), server->nodes.end(), std::back_inserter(overlap.nodes), covers);
    if (!overlap.nodes.empty()) found.push_back(std::move(overlap));
  }
  return found;
}

// The texts are the hex form that getStatOfServer() takes.
std::vector<std::string> ServerDirectory::getIdentities() const {
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  std::vector<std::string> out;
  out.reserve(m_servers.size());
  for (const auto& entry : m_servers) out.push_back(entry.first.toHex());
  return out;
}

namespace {

// One provider's entry, copied under the directory's lock.
struct StatCopy {
  std::string identityBytes;
  std::string identityText;
  std::vector<std::string> nodes;
  std::vector<std::string> rejectedNodes;
  std::vector<ScopeT> scopes;
  CapabilitiesRecord capabilities;
};

StatCopy copyOf(const ServerDirectory::ServerData& server, const ServerAddress& address) {
  StatCopy copy;
  copy.identityBytes.assign(reinterpret_cast<const char*>(address.data()), address.size());
  copy.identityText = address.toHex();
  copy.nodes.assign(server.nodes.begin(), server.nodes.end());
  copy.rejectedNodes.assign(server.rejectedNodes.begin(), server.rejectedNodes.end());
  // Copies the scopes themselves and not the pointers, since the provider may be gone by the time
  // the copy is packed.
  for (const auto& scope : server.scopes) copy.scopes.push_back(*scope);
  copy.capabilities = server.capabilities;
  return copy;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whole pairs of hex digits only; false for anything else.
bool decodeHex(const std::string& text, std::string& bytes) {
  // "0aFF" gives the two bytes 0x0a and 0xff; "0aF" and an empty text are refused. After a bad
  // digit bytes may hold the part decoded so far, so it counts only when the result is true.
  if (text.empty() || text.size() % 2 != 0) return false;
  bytes.clear();
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = hexDigit(text[i]);
    const int low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

// The statistics of all providers carry each one's capabilities, those of
// a single provider do not.
flatbuffers::Offset<ProviderStat> packStat(flatbuffers::FlatBufferBuilder& builder, const StatCopy& copy,
                                           bool withCapabilities) {
  // FlatBuffers does not allow nesting: strings, vectors and scope tables have to be finished
  // before the table that refers to them is begun.
  std::vector<flatbuffers::Offset<Scope>> scopeTables;
  for (const ScopeT& scope : copy.scopes) scopeTables.push_back(Scope::Pack(builder, &scope));
  // Empty fields are left out of the table.
  const auto identity = copy.identityText.empty() ? 0 : builder.CreateString(copy.identityText);
  const auto nodes = copy.nodes.empty() ? 0 : builder.CreateVectorOfStrings(copy.nodes);
  const auto rejected = copy.rejectedNodes.empty() ? 0 : builder.CreateVectorOfStrings(copy.rejectedNodes);
  const auto scopeList = scopeTables.empty() ? 0 : builder.CreateVector(scopeTables);
  // A null offset leaves the field out, as with the empty fields above.
  const auto capabilities =
      withCapabilities ? writeCapabilities(builder, copy.capabilities) : flatbuffers::Offset<Capabilities>();
  return CreateProviderStat(builder, identity, nodes, rejected, scopeList, capabilities);
}

}  // namespace

// Returns an empty Variant when the text is not hex or no provider has this identity.
Variant ServerDirectory::getStatOfServer(const std::string& identity) const {
  std::string bytes;
  if (!decodeHex(identity, bytes)) return Variant();
  StatCopy copy;
  {
    // The lock ends with the copy, so building the buffer does not hold up the directory.
    std::lock_guard<InheritRecursiveMutex> guard(m_lock);
    const auto it = m_servers.find(ServerAddress(bytes.data(), bytes.size()));
    if (it == m_servers.end() || it->second == nullptr) return Variant();
    copy = copyOf(*it->second, it->first);
  }
  // The provider as the caller named it, upper-case digits included.
  copy.identityText = identity;
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.Finish(packStat(builder, copy, false));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

Variant ServerDirectory::getStatAllServers() const {
  std::vector<StatCopy> copies;
  {
    std::lock_guard<InheritRecursiveMutex> guard(m_lock);
    copies.reserve(m_servers.size());
    for (const auto& [address, server] : m_servers) {
      // The key of the map is passed along, so the identity text comes from the same bytes the
      // provider is found by.
      if (server != nullptr) copies.push_back(copyOf(*server, address));
    }
  }
  flatbuffers::FlatBufferBuilder builder(1024);
  std::vector<flatbuffers::Offset<ProviderStat>> tables;
  tables.reserve(copies.size());
  for (const StatCopy& copy : copies) tables.push_back(packStat(builder, copy, true));
  // Without providers this is an empty list: the result is still a valid table, unlike the empty
  // Variant for a single unknown provider.
  const auto list = builder.CreateVector(tables);
  builder.Finish(CreateProviderStats(builder, list));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

std::vector<std::string> ServerDirectory::getAllNodeNames() const {
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  TreePatternMap<ServerData*>::IdList ids;
  std::string path;
  m_tree.retrieveIds(ids, &m_tree.root, path);
  std::vector<std::string> out;
  out.reserve(ids.size());
  // ids is local and not read again, so its strings can be moved out instead of copied.
  for (auto& entry : ids) out.push_back(std::move(entry.first));
  return out;
}



}  // namespace comm::datalayer
