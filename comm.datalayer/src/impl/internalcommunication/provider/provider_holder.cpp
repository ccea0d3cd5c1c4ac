#include "provider_holder.h"
#include "message_readers.h"

#include <flatbuffers/flatbuffers.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "util.h"
#include "provider_sysnodes.h"
#include "provider_trace.h"
#include "token_codec.h"

// The pending-answer trace names its file as log readers know it.
// The holder's traces name the file "provider_holder", as log readers know
// it. A request left pending is traced from invokeNode, the road every
// request takes, also when a sample pass recorded it.
#define PROVIDER_HOLDER_TRACE_AT(function, ...)                                                     \
  do {                                                                                              \
    if (::common::trace::levelOn(::comm::datalayer::trace::PROVIDERTRACE, ::common::trace::TraceLevel::Message)) { \
      ::comm::datalayer::trace::PROVIDERTRACE.trace(::common::trace::TraceLevel::Message,           \
                                                    "provider_holder", function, __LINE__, __VA_ARGS__); \
    }                                                                                               \
  } while (0)
#define PROVIDER_HOLDER_TRACE_PENDING(...) PROVIDER_HOLDER_TRACE_AT("invokeNode", __VA_ARGS__)
#define PROVIDER_HOLDER_TRACE_TYPE(...) PROVIDER_HOLDER_TRACE_AT(__func__, __VA_ARGS__)

namespace comm::datalayer {
namespace {

using Lock = std::lock_guard<InheritRecursiveMutex>;

bool isSubscriptionKind(uint32_t kind) {
  return kind == ZmqMessage::SUBSCRIPTION || kind == ZmqMessage::UNSUBSCRIPTION ||
         kind == ZmqMessage::NOTIFICATION || kind == ZmqMessage::NOTIFICATION_BROWSE ||
         kind == ZmqMessage::NOTIFICATION_METADATA;
}

std::string normalized(const std::string& address) {
  std::string copy = address;
  Util::normalizeAddress(copy);
  return copy;
}

}  // namespace

// ---- construction --------------------------------------------------------

ProviderHolder::ProviderHolder(SendFunction send, IProvider* provider, ProviderHolderOptions options)
    : m_options(std::move(options)),
      m_scopes(std::make_unique<ScopesHolder>()),
      m_provider(provider),
      m_types(std::make_unique<TypeProviderNode>(provider)),
      m_keepAlive([this] { keepAlivePass(); }),
      m_send(std::move(send)) {
  m_nodes.separator = '/';
  m_nodes.allowSharedItems = true;
  m_nodes.allowDoubleWildcard = true;
  m_subscriptionNodes.separator = '/';
  m_subscriptionNodes.allowSharedItems = true;
  m_subscriptionNodes.allowDoubleWildcard = true;

  m_subscriptions = detail::makeProviderSubscriptions(sendToBrokerCallback(), nodeCallback(), getSubscriptionNode());
  m_keepAlive.setTimeout(m_options.keepAlivePeriodMs);
  initEmptyToken();
}

ProviderHolder::~ProviderHolder() {
  std::unique_ptr<TimingStatistics> timing;
  {
    Lock lock(m_messageLock);
    timing.swap(m_timing);
  }
  timing.reset();
  m_subscriptions.reset();
}

void ProviderHolder::initEmptyToken() {
  flatbuffers::FlatBufferBuilder builder(1024);
  const auto start = builder.StartTable();
  builder.Finish(flatbuffers::Offset<void>(builder.EndTable(start)));
  m_emptyToken.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

// ---- registry ------------------------------------------------------------

DlResult ProviderHolder::registerNode(const std::string& address, IProviderNode* node) {
  if (node == nullptr) {
    return DL_INVALID_HANDLE;
  }
  const std::string copy = normalized(address);
  Lock tree(m_treeLock);
  if (!m_nodes.addItem(std::string_view(copy), node)) {
    return DL_INVALID_ADDRESS;
  }
  return DL_OK;
}

DlResult ProviderHolder::unregisterNode(const std::string& address) {
  const std::string copy = normalized(address);
  {
    // The type registry lives as long as this holder: no handler is waited
    // for, so that a thread that holds a lock a handler waits for may
    // withdraw a type.
    // Nor for an address no handler serves: there is nothing to wait for.
    Lock tree(m_treeLock);
    IProviderNode* node = nullptr;
    if (!m_nodes.findItem(std::string_view(copy), node)) {
      return DL_OK;
    }
    if (node == m_types.get()) {
      m_nodes.removeItem(std::string_view(copy));
      return DL_OK;
    }
  }
  Lock lock(m_registryLock);
  Lock tree(m_treeLock);
  m_nodes.removeItem(std::string_view(copy));
  return DL_OK;
}

DlResult ProviderHolder::registerNodeRT(const std::string& address) {
  Lock tree(m_treeLock);
  m_rtAddresses.insert(address);
  return DL_OK;
}

// Only an address: no handler to wait for.
DlResult ProviderHolder::unregisterNodeRT(const std::string& address) {
  Lock tree(m_treeLock);
  m_rtAddresses.erase(address);
  return DL_OK;
}

// The subscription tree takes the address as passed. A refused address is
// reported: the node would never be asked for a subscription.
DlResult ProviderHolder::registerSubscriptionNode(const std::string& address, ISubscriptionNode* node) {
  if (node == nullptr) {
    return DL_INVALID_HANDLE;
  }
  Lock tree(m_treeLock);
  if (!m_subscriptionNodes.addItem(std::string_view(address), node)) {
    return DL_INVALID_ADDRESS;
  }
  return DL_OK;
}

DlResult ProviderHolder::unregisterSubscriptionNode(const std::string& address) {
  Lock lock(m_registryLock);
  ISubscriptionNode* node = nullptr;
  {
    Lock tree(m_treeLock);
    if (!m_subscriptionNodes.findItem(std::string_view(address), node)) {
      node = nullptr;
    }
    m_subscriptionNodes.removeItem(std::string_view(address));
  }
  m_subscriptions->unregisterSubscriptionNode(node);
  return DL_OK;
}

ISubscriptionNode* ProviderHolder::findSubscriptionNode(const std::string& address) {
  Lock lock(m_registryLock);
  Lock tree(m_treeLock);
  if (m_withdrawn) {
    return nullptr;
  }
  ISubscriptionNode* node = nullptr;
  if (!m_subscriptionNodes.findItem(std::string_view(address), node)) {
    return nullptr;
  }
  return node;
}

void ProviderHolder::getNRTItems(NodeList& out) {
  Lock tree(m_treeLock);
  out.clear();
  std::string path;
  m_nodes.retrieveIds(out, &m_nodes.root, path);
}

void ProviderHolder::getRTItems(NodeList& out) {
  Lock tree(m_treeLock);
  out.clear();
  for (const auto& address : m_rtAddresses) {
    out.emplace_back(address, nullptr);
  }
}

// ---- types, scopes, databases --------------------------------------------

DlResult ProviderHolder::registerType(const std::string& address, const std::string& path) {
  const std::string norm = normalized(address);
  PROVIDER_HOLDER_TRACE_TYPE("Provider::registerType(%s, %s)\n", norm.c_str(), path.c_str());
  if (static_cast<int32_t>(m_scopes->registerScope(address, path)) >= 0) {
    registerScopes();
    return DL_OK;
  }
  if (static_cast<int32_t>(m_databases.setPlaceholder(address, path)) >= 0) {
    return DL_OK;
  }
  if (static_cast<int32_t>(m_types->registerType(norm, path)) >= 0) {
    return DL_OK;
  }
  return m_databases.addDatabase(address, path);
}

DlResult ProviderHolder::registerType(const std::string& address, const Variant& value) {
  const std::string norm = normalized(address);
  PROVIDER_HOLDER_TRACE_TYPE("Provider::registerType(%s, variant)\n", norm.c_str());
  if (static_cast<int32_t>(m_types->registerType(norm, value)) >= 0) {
    return DL_OK;
  }
  if (static_cast<int32_t>(m_scopes->registerScope(address, value)) >= 0) {
    registerScopes();
    return DL_OK;
  }
  return m_databases.addDatabase(address, value);
}

DlResult ProviderHolder::unregisterType(const std::string& address) {
  const std::string norm = normalized(address);
  PROVIDER_HOLDER_TRACE_TYPE("Provider::unregisterType(%s)\n", norm.c_str());
  if (static_cast<int32_t>(m_types->unregisterType(norm)) >= 0) {
    return DL_OK;
  }
  if (static_cast<int32_t>(m_scopes->unregisterScope(norm)) >= 0) {
    registerScopes();
    return DL_OK;
  }
  return m_databases.removeDatabase(norm);
}

DlResult ProviderHolder::getRegisteredType(const std::string& address, Variant& out) {
  const std::string norm = normalized(address);
  PROVIDER_HOLDER_TRACE_TYPE("Provider::getRegisteredType(%s, variant)\n", norm.c_str());
  if (static_cast<int32_t>(m_types->getRegisteredType(norm, out)) >= 0) {
    return DL_OK;
  }
  return m_scopes->getScope(norm, out);
}

Variant ProviderHolder::getScopes() { return m_scopes->getScopes(); }

void ProviderHolder::registerScopes() {
  const Variant scopes = getScopes();
  const Variant noToken;
  ZmqMessage message(ZmqMessage::REGISTER_SCOPE, "", nextRequestId(), noToken);
  if (scopes.getType() == VariantType::FLATBUFFERS) {
    message.setData(&scopes, 0);
  }
  if (m_send) {
    m_send(message);
  }
}

DlResult ProviderHolder::findMDDB(const std::string& address, Variant& out) { return m_databases.find(address, out); }

// ---- identity, thread, token ----------------------------------------------

void ProviderHolder::newIdentity(const std::string& identity) {
  std::unique_ptr<TimingStatistics> old;
  {
    Lock lock(m_messageLock);
    old.swap(m_timing);
  }
  // The old nodes go before the new ones register: the addresses differ
  // only when the identity does.
  old.reset();
  auto fresh = std::make_unique<TimingStatistics>(
      m_provider, "datalayer/statistics/provider/" + identity + "/timing",
      std::vector<std::string>{"create", "delete", "read", "write", "browse", "metadata"});
  Lock lock(m_messageLock);
  m_timing = std::move(fresh);
}

std::string ProviderHolder::setThreadName(std::thread* thread) {
  std::string name = "provider";
  {
    Lock tree(m_treeLock);
    IProviderNode* unused = nullptr;
    std::vector<std::string> names;
    m_nodes.findChilds(std::string_view(""), unused, names, true, nullptr, nullptr);
    for (const auto& segment : names) {
      if (segment != "types") {
        name = "prov_" + segment;
        break;
      }
    }
  }
  ThreadHelper::setName(thread, name);
  return name;
}

const Variant* ProviderHolder::getToken() {
  if (!isProviderThread() || !m_hasCurrentToken || m_currentToken.size() < 4) {
    return &m_emptyToken;
  }
  int32_t kind = 0;
  std::memcpy(&kind, m_currentToken.data(), 4);
  if (kind != static_cast<int32_t>(VariantType::FLATBUFFERS)) {
    return &m_emptyToken;
  }
  // Several parts of one handler ask (a scope check, the node itself): the
  // bytes stored at the first call stay where the earlier callers read them.
  const char* bytes = m_currentToken.data() + 4;
  const size_t size = m_currentToken.size() - 4;
  const bool stored = m_token.getType() == VariantType::FLATBUFFERS && m_token.getSize() == size &&
                      std::memcmp(m_token.getData(), bytes, size) == 0;
  if (!stored && static_cast<int32_t>(m_token.setFlatbuffers(bytes, size)) < 0) {
    return &m_emptyToken;
  }
  return readToken(m_token) != nullptr ? &m_token : &m_emptyToken;
}

DlResult ProviderHolder::setTimeoutNode(IProviderNode* node, uint32_t timeoutMs) {
  Lock tree(m_treeLock);
  m_nodeTimeouts[node] = timeoutMs;
  return DL_OK;
}

DlResult ProviderHolder::publishEvent(const Variant& data, const Variant& info) {
  return m_subscriptions->publishEvent(data, info, !isProviderThread());
}

void ProviderHolder::triggerSubRead(ZmqMessage* message, uint32_t) {
  if (message == nullptr) {
    return;
  }
  m_subscriptions->triggerRead(message, message->getMessageType(0).type);
}

void ProviderHolder::handleSubProviderMessage(ZmqMessage* message, uint32_t kind) {
  m_subscriptions->handleProviderMessage(message, kind);
}

void ProviderHolder::handleSubClientMsg(ZmqMessage* message, uint32_t kind) {
  // A node that takes a subscription over learns who subscribes, as a
  // handler of a request does.
  const zmq_msg_t* token = message != nullptr ? message->getToken() : nullptr;
  m_hasCurrentToken = token != nullptr && ZmqMessage::getSizeFrom(token) > 0;
  if (m_hasCurrentToken) {
    m_currentToken.assign(static_cast<const char*>(ZmqMessage::getDataFrom(token)), ZmqMessage::getSizeFrom(token));
  }
  m_subscriptions->handleClientMessage(message, kind);
  m_hasCurrentToken = false;
  m_currentToken.clear();
}

// ---- dispatch --------------------------------------------------------------

IProviderSubscriptions::Node ProviderHolder::nodeCallback() {
  return [this](ZmqMessage* message, uint32_t kind) { invokeNode(message, kind, 0); };
}

IProviderSubscriptions::Send ProviderHolder::sendToBrokerCallback() {
  return [this](ZmqMessage& message, uint32_t) {
    if (m_send) {
      m_send(message);
    }
  };
}

IProviderSubscriptions::Lookup ProviderHolder::getSubscriptionNode() {
  return [this](const std::string& address) { return findSubscriptionNode(address); };
}

DlResult ProviderHolder::findNode(ZmqMessage* message, IProviderNode*& handler, std::string& address, uint32_t kind,
                                  uint64_t index) {
  handler = nullptr;
  const char* text = message->getAddressString(index);
  if (text == nullptr) {
    clearEntryData(*message, index);
    message->setStatusCode(DL_COMM_PROTOCOL_ERROR, index);
    return DL_COMM_PROTOCOL_ERROR;
  }
  address = text;
  {
    Lock registry(m_registryLock);
    Lock tree(m_treeLock);
    handler = findProviderLocked(address, kind);
  }
  if (handler == nullptr) {
    clearEntryData(*message, index);
    message->setStatusCode(DL_INVALID_ADDRESS, index);
    return DL_INVALID_ADDRESS;
  }
  return DL_OK;
}

IProviderNode* ProviderHolder::findProvider(const std::string& address, uint32_t kind) {
  Lock lock(m_registryLock);
  Lock tree(m_treeLock);
  return findProviderLocked(address, kind);
}

IProviderNode* ProviderHolder::findProviderLocked(const std::string& address, uint32_t kind) {
  if (m_withdrawn) {
    return nullptr;
  }
  IProviderNode* node = nullptr;
  std::vector<std::string> names;
  switch (kind) {
    case ZmqMessage::CREATE:
    case ZmqMessage::BROWSE:
      m_nodes.findChilds(std::string_view(address), node, names, true, nullptr, nullptr);
      if (node == nullptr && !m_nodes.findItem(std::string_view(address), node)) {
        node = nullptr;
      }
      return node;
    // A list address that only its items' pattern serves is read from that
    // node; a write or remove names the node itself.
    case ZmqMessage::READ:
      if (!m_nodes.findItem(std::string_view(address), node) &&
          !m_nodes.findListItem(std::string_view(address), node)) {
        node = nullptr;
      }
      return node;
    case ZmqMessage::DELETE:
    case ZmqMessage::WRITE:
      if (!m_nodes.findItem(std::string_view(address), node)) {
        node = nullptr;
      }
      return node;
    case ZmqMessage::METADATA:
      if (!m_nodes.findItem(std::string_view(address), node)) {
        node = nullptr;
        m_nodes.findChilds(std::string_view(address), node, names, true, nullptr, nullptr);
      }
      return node;
    default:
      return nullptr;
  }
}

void ProviderHolder::invokeNode(ZmqMessage* message, uint32_t kind, uint64_t index) {
  if (message == nullptr) {
    return;
  }
  Lock registry(m_registryLock);
  std::string address;
  bool hasAddress = false;
  uint32_t id = 0;
  IProviderNode* node = nullptr;
  Variant* value = nullptr;
  {
    Lock lock(m_messageLock);
    // An id whose request is still pending is skipped, so every request
    // is recorded and answered.
    do {
      id = nextRequestId();
    } while (m_pending.count(id) != 0);

    std::unique_ptr<Variant> view;
    if (ZmqMessage::getSizeFrom(message->getData(index)) > 0) {
      view = std::make_unique<Variant>();
      Variant inMessage;
      if (static_cast<int32_t>(messageValue(*message, inMessage, index)) >= 0) {
        *view = std::move(inMessage);
      }
      value = view.get();
    }
    const DlResult found = findNode(message, node, address, kind, index);
    hasAddress = found != DlResult(DL_COMM_PROTOCOL_ERROR);
    uint64_t timeout = m_options.defaultNodeTimeoutMs;
    if (node != nullptr) {
      Lock tree(m_treeLock);
      const auto it = m_nodeTimeouts.find(node);
      if (it != m_nodeTimeouts.end()) {
        timeout = it->second;
      }
    }
    Invoke invoke;
    invoke.message = message;
    invoke.index = index;
    invoke.value = std::move(view);
    invoke.timeout = timeout;
    invoke.timingStart = m_timing ? m_timing->start() : 0;
    invoke.category = kind >= ZmqMessage::CREATE ? kind - ZmqMessage::CREATE : ~uint64_t{0};
    m_pending.emplace(id, std::move(invoke));
    if (hasAddress && node != nullptr) {
      const zmq_msg_t* token = message->getToken();
      m_hasCurrentToken = token != nullptr && ZmqMessage::getSizeFrom(token) > 0;
      if (m_hasCurrentToken) {
        m_currentToken.assign(static_cast<const char*>(ZmqMessage::getDataFrom(token)),
                              ZmqMessage::getSizeFrom(token));
      }
    }
  }
  const IProviderNode::ResponseCallback callback = handleNodeResponse(id);
  if (!hasAddress || node == nullptr) {
    callback(DlResult(DL_INVALID_ADDRESS), nullptr);
    return;
  }

  switch (kind) {
    case ZmqMessage::CREATE:
      node->onCreate(address, value, callback);
      break;
    case ZmqMessage::DELETE:
      node->onRemove(address, callback);
      break;
    case ZmqMessage::READ:
      node->onRead(address, value, callback);
      break;
    case ZmqMessage::WRITE:
      node->onWrite(address, value, callback);
      break;
    case ZmqMessage::BROWSE:
      node->onBrowse(address, callback);
      break;
    case ZmqMessage::METADATA:
      node->onMetadata(address, callback);
      break;
    default:
      callback(DL_UNSUPPORTED, nullptr);
      break;
  }
  m_hasCurrentToken = false;
  m_currentToken.clear();

  Lock lock(m_messageLock);
  if (m_pending.count(id) != 0) {
    PROVIDER_HOLDER_TRACE_PENDING("asynchron provider response for ID %u\n", id);
    if (!m_keepAlive.getActive()) {
      m_keepAlive.setActive(true);
    }
  }
}

IProviderNode::ResponseCallback ProviderHolder::handleNodeResponse(uint32_t id) {
  return [this, id](DlResult result, const Variant* value) {
    Lock lock(m_messageLock);
    auto entry = m_pending.find(id);
    if (entry == m_pending.end()) {
      return;
    }
    if (result == static_cast<uint32_t>(DL_PROVIDER_RESET_TIMEOUT)) {
      entry->second.elapsed = 0;
      return;
    }
    if (result == static_cast<uint32_t>(DL_PROVIDER_UPDATE_TIMEOUT)) {
      if (value != nullptr) entry->second.timeout = timeoutFromValue(*value);
      return;
    }
    finishRequest(entry, result, value);
  };
}

void ProviderHolder::finishRequest(std::unordered_map<uint32_t, Invoke>::iterator entry, DlResult result,
                                   const Variant* value) {
  ZmqMessage* message = entry->second.message;
  const uint64_t i = entry->second.index;
  const uint32_t kind = message->getMessageType(0).type;

  message->setData(value != nullptr && value->getType() != VariantType::UNKNOWN ? value : nullptr, i);
  message->setTimestamp(Util::getTimestamp(), i);
  message->setStatusCode(result, i);

  // A start of 0: a sampled read begun while the statistics were off.
  if (static_cast<int32_t>(result) >= 0 && m_timing && entry->second.timingStart != 0) {
    m_timing->stop(entry->second.timingStart, entry->second.category);
  }

  if ((kind == ZmqMessage::METADATA || kind == ZmqMessage::NOTIFICATION_METADATA) &&
      static_cast<int32_t>(message->getStatusCode(i)) < 0) {
    std::string address;
    if (value != nullptr && value->getType() == VariantType::STRING && value->getString() != nullptr) {
      address = value->getString();
    } else if (const char* text = message->getAddressString(i)) {
      address = text;
    }
    Variant found;
    if (!address.empty() && static_cast<int32_t>(m_databases.find(address, found)) >= 0) {
      message->setData(&found, i);
      message->setStatusCode(DL_OK, i);
    }
  }

  // The request value views the message: it goes before the message.
  m_pending.erase(entry);

  if (message->fullyAnswered()) {
    if (isProviderThread()) {
      m_subscriptions->triggerRead(message, kind);
      if (isSubscriptionKind(kind)) {
        m_subscriptions->handleProviderMessage(message, kind);
      } else if (m_send) {
        m_send(*message);
      }
    } else if (m_send) {
      m_send(*message);
    }
    delete message;
  }
}

void ProviderHolder::keepAlivePass() {
  Lock lock(m_messageLock);
  const uint64_t step = m_options.keepAlivePeriodMs;
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    ZmqMessage* message = it->second.message;
    if (message->getMessageType(0).type == ZmqMessage::NOTIFICATION) {
      ++it;
      continue;
    }
    Invoke& invoke = it->second;
    invoke.elapsed += step;
    if (invoke.timeout < invoke.elapsed) {
      const uint64_t i = invoke.index;
      message->setData(nullptr, i);
      message->setStatusCode(DL_TIMEOUT, i);
      it = m_pending.erase(it);
      if (message->fullyAnswered()) {
        if (m_send) {
          m_send(*message);
        }
        delete message;
      }
      continue;
    }
    ZmqMessage keepAlive(*message, true);
    keepAlive.setMessageType(ZmqMessage::KEEPALIVE, false, false, 0);
    keepAlive.setRequestID(message->getRequestID(invoke.index), 0);
    const char* text = message->getAddressString(invoke.index);
    std::string keepAliveAddress = text != nullptr ? text : "";
    keepAlive.setAddress(keepAliveAddress, 0);
    keepAlive.setStatusCode(DL_OK, 0);
    if (m_send) {
      m_send(keepAlive);
    }
    ++it;
  }
  if (m_pending.empty()) {
    m_keepAlive.setActive(false);
  }
}

void ProviderHolder::setTimeoutHandler(TimeoutHandler* handler) {
  Lock lock(m_registryLock);
  if (handler != nullptr) {
    m_providerThread.store(std::this_thread::get_id());
    handler->addTimeout(&m_keepAlive);
  } else if (m_timeoutHandler != nullptr) {
    m_timeoutHandler->removeTimeout(&m_keepAlive);
  }
  m_timeoutHandler = handler;
  m_subscriptions->setTimeoutHandler(handler);
}

void ProviderHolder::messageMapClear() {
  Lock lock(m_messageLock);
  std::set<ZmqMessage*> messages;
  for (auto& entry : m_pending) {
    messages.insert(entry.second.message);
  }
  m_pending.clear();
  for (ZmqMessage* message : messages) {
    delete message;
  }
  m_keepAlive.setActive(false);
}

}  // namespace comm::datalayer
