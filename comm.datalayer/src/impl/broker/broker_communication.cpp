#include "broker_communication.h"
#include "message_readers.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

#include "capabilities_codec.h"
#include "util.h"
#include "broker_trace.h"
#include "broker.h"
#include "subscription_reflection.h"
#include "broker_provider.h"
#include "check_operation_provider.h"
#include "scope_provider.h"
#include "server_dir_provider.h"
#include "token_scope_check.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/persistence_diag.h"

namespace comm::datalayer {

namespace {

bool isNotification(ZmqMessage::MessageTypes type) {
  return type == ZmqMessage::NOTIFICATION || type == ZmqMessage::NOTIFICATION_BROWSE ||
         type == ZmqMessage::NOTIFICATION_METADATA || type == ZmqMessage::NOTIFICATION_EVENT;
}

// The kind of request an answer of this kind closes first.
ZmqMessage::MessageTypes answeredKind(ZmqMessage::MessageTypes type) {
  return isNotification(type) ? ZmqMessage::SUBSCRIPTION : type;
}

bool isSubscriptionTraffic(ZmqMessage::MessageTypes type) {
  switch (type) {
    case ZmqMessage::SUBSCRIPTION:
    case ZmqMessage::UNSUBSCRIPTION:
    case ZmqMessage::NOTIFICATION:
    case ZmqMessage::KEEPALIVE:
    case ZmqMessage::NOTIFICATION_BROWSE:
    case ZmqMessage::NOTIFICATION_METADATA:
    case ZmqMessage::NOTIFICATION_EVENT:
      return true;
    default:
      return false;
  }
}

// The entry's address frame, normalised; null without one.
zmq_msg_t* addressFrame(ZmqMessage& message, uint64_t index) { return message.getAddress(index); }

// The segment right after `place` in `address` ("" when the address is not
// below the place).
std::string_view nameBelow(std::string_view place, std::string_view address) {
  if (place.empty() || address.size() <= place.size() + 1 || address.compare(0, place.size(), place) != 0 ||
      address[place.size()] != '/') {
    return {};
  }
  const std::string_view rest = address.substr(place.size() + 1);
  return rest.substr(0, rest.find('/'));
}

bool isWildcard(std::string_view segment) { return segment == "*" || segment == "**"; }

}  // namespace

// ------------------------------------------------------------ construction

namespace {

IProvider* internalProviderOf(DatalayerSystem* system) {
  return system != nullptr && system->factory() != nullptr ? system->factory()->createProvider("intern") : nullptr;
}

// A server setting as the system gives it; 0 without a system, as without
// its settings.
uint32_t serverSetting(DatalayerSystem* system, DatalayerSystem::ServerSetting setting) {
  return system != nullptr ? system->getSetting(setting) : 0;
}

const DatalayerSystemOptions& optionsOf(DatalayerSystem* system) {
  static const DatalayerSystemOptions defaults;
  return system != nullptr ? systemOptionsOf(*system) : defaults;
}

}  // namespace

BrokerCommunication::BrokerCommunication(DatalayerSystem* system)
    : m_system(system),
      m_internalProvider(internalProviderOf(system)),
      m_stats(m_internalProvider, "datalayer/statistics/broker", false),
      m_directory(system, &m_timeoutHandler, sendPingToServer(), noServerResponse(), &m_scopeCheck),
      m_rtDirectory(system),
      m_reflection(system, &m_timeoutHandler),
      m_socketMessageSize(serverSetting(system, DatalayerSystem::serverMaxMessageSize)),
      m_outgoing(optionsOf(system).brokerPeerQueueMaxCount),
      m_peerNoteBound(optionsOf(system).brokerPeerNoteMaxCount) {
  if (system != nullptr && m_internalProvider != nullptr) createSystemNodes();
  setCapabilities();
}

void BrokerCommunication::createSystemNodes() {
  m_serverDirNode = std::make_unique<ServerDirProvider>(m_internalProvider, &m_directory);
  m_brokerNode = std::make_unique<BrokerProvider>(m_internalProvider, &m_directory, &m_rtDirectory);
  m_checkOperationNode = std::make_unique<CheckOperationProvider>(m_internalProvider, &m_scopeCheck);
  const DatalayerSystemOptions& options = systemOptionsOf(*m_system);
  ScopeProviderOptions scopeOptions;
  scopeOptions.publish = options.publishScopes;
  scopeOptions.port = static_cast<int>(options.scopePublishPort);
  scopeOptions.caFile = options.scopePublishCaFile;
  scopeOptions.periodMs = options.scopePublishPeriodMs;
  IClient* client = m_system->factory() != nullptr ? m_system->factory()->createClient("intern") : nullptr;
  m_scopeNode = std::make_unique<ScopeProvider>(m_internalProvider, client, &m_scopeCheck);
  ScopeProviderDeployment::apply(*m_scopeNode, client, scopeOptions);
}

// Members go in reverse order of their making: the nodes before the
// directories and the check they read, the bookkeeping before the time-out
// handler its timer runs on.
BrokerCommunication::~BrokerCommunication() = default;

void BrokerCommunication::setServerCapabilities(ZmqMessage& message) { m_directory.setServerCapabilities(message); }

void BrokerCommunication::setCapabilities() {
  const uint32_t bulkLimit = serverSetting(m_system, DatalayerSystem::maxBulkRequest);
  // The sockets keep the size they were made with: a smaller size is
  // announced at once, a larger one only up to what they take.
  const uint32_t size = serverSetting(m_system, DatalayerSystem::serverMaxMessageSize);
  CapabilitiesRecord record;
  record.bulkMax = bulkLimit;
  record.maximumMessageSize = size == 0 ? m_socketMessageSize : std::min(size, m_socketMessageSize);
  Variant capabilities = encodeCapabilities(record);
  std::lock_guard<std::mutex> guard(m_lock);
  m_bulkLimit = bulkLimit;
  m_capabilities = std::move(capabilities);
}

void BrokerCommunication::loadConfig(const Variant& config) {
  m_reflection.loadConfig(config);
  if (m_scopeNode && m_system != nullptr) m_scopeNode->loadConfig(config, m_system->persistenceHelper());
  setCapabilities();
}

DlResult BrokerCommunication::saveConfig() {
  DlResult result = m_reflection.saveConfig();
  if (m_scopeNode && m_system != nullptr) {
    // The first failure stays the persistence's last error, which the
    // caller reports; a later save that succeeds would clear it.
    PersistenceDetailDiag first;
    if (static_cast<int32_t>(result) < 0) PersistenceDiag::instance()->getLastError(first);
    const DlResult scopes = m_scopeNode->saveConfig(m_system);
    if (static_cast<int32_t>(result) >= 0) {
      result = scopes;
    } else {
      PersistenceDiag::instance()->setLastError(first.code, first.dlResult, first.errNbr, first.detail);
    }
  }
  return result;
}

Variant BrokerCommunication::getCapabilities() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_capabilities;
}

// ---------------------------------------------------------------- helpers

bool BrokerCommunication::checkFrame(ZmqMessage& message, void* socket, bool fromProvider) {
  const DlResult valid = validateMessage(message);
  if (static_cast<int32_t>(valid) >= 0) return true;
  // Answer a request whose header can still carry the refusal; anything
  // else cannot be answered and is dropped.
  if (envelopeLength(message) >= 2 && message.getStatusCode(0) != DlResult(DL_COMM_INVALID_HEADER) &&
      !message.getMessageType(0).response) {
    for (uint64_t n = 0; n < message.getDataCount(); ++n) {
      clearEntryData(message, n);
      message.setStatusCode(valid, n);
    }
    sendBack(message, socket, fromProvider ? StatsProvider::BACKEND_OUT : StatsProvider::FRONTEND_OUT);
  }
  return false;
}

void BrokerCommunication::sendBack(ZmqMessage& message, void* socket, StatsProvider::SocketType counted,
                                   uint64_t first, bool notification) {
  const ZmqMessage::MessageTypes kind = message.getMessageType(0).type;
  // The broker never waits for a peer: what a peer cannot take now waits in
  // its queue; only past the queue's bound (or for a peer that is gone) is
  // it lost, and counted.
  if (static_cast<int32_t>(m_outgoing.send(socket, message, first)) < 0) {
    if (counted == StatsProvider::FRONTEND_OUT) m_outgoing.countDropped(notification);
    return;
  }
  // A queued message counts with its size as it waits.
  m_stats.count(counted, kind, message.getBytesSent() != 0 ? message.getBytesSent() : message.getSize());
}

void BrokerCommunication::sendUncounted(ZmqMessage& message, void* socket) {
  if (static_cast<int32_t>(m_outgoing.send(socket, message)) < 0) m_outgoing.countDropped(false);
}

bool BrokerCommunication::flushOutgoing() {
  return m_outgoing.flush([this](uint32_t kind, uint64_t, DlResult result) {
    if (static_cast<int32_t>(result) < 0) {
      m_outgoing.countDropped(kind == ZmqMessage::NOTIFICATION || kind == ZmqMessage::NOTIFICATION_EVENT);
    }
  });
}

void BrokerCommunication::answerClient(ZmqMessage& message, void* socket, DlResult status) {
  clearEntryData(message, 0);
  message.setStatusCode(status, 0);
  sendBack(message, socket, StatsProvider::FRONTEND_OUT);
}

void BrokerCommunication::sendCapabilites(ZmqMessage& message, void* socket, StatsProvider::SocketType type) {
  const Variant capabilities = getCapabilities();
  message.setData(&capabilities, 0);
  message.setStatusCode(DL_OK, 0);
  sendBack(message, socket, type);
}

// ---------------------------------------------------------------- frontend

void BrokerCommunication::handleFrontend(ZmqMessage& message, void* frontend) {
  m_clientFrontend = frontend;
  if (!checkFrame(message, frontend, false)) return;
  if (!m_scopeCheck.isAllowed(message, frontend, false)) return;
  const ZmqMessage::MessageTypes kind = message.getMessageType(0).type;
  m_stats.count(StatsProvider::FRONTEND_IN, kind, message.getBytesReceived());

  switch (kind) {
    case ZmqMessage::PING:
      message.setStatusCode(DL_OK, 0);
      sendBack(message, frontend, StatsProvider::FRONTEND_OUT);
      break;
    case ZmqMessage::CREATE:
    case ZmqMessage::DELETE:
    case ZmqMessage::READ:
    case ZmqMessage::WRITE:
    case ZmqMessage::METADATA:
    case ZmqMessage::SUBSCRIPTION:
    case ZmqMessage::UNSUBSCRIPTION:
    case ZmqMessage::KEEPALIVE:
      forwardMessage(message, frontend);
      break;
    case ZmqMessage::BROWSE:
      browse(message, frontend);
      break;
    case ZmqMessage::CAPABILITIES:
      sendCapabilites(message, frontend, StatsProvider::FRONTEND_OUT);
      break;
    default:
      answerClient(message, frontend, DL_UNSUPPORTED);
      break;
  }
}

DlResult BrokerCommunication::forwardMessage(ZmqMessage& message, void* frontend) {
  if (message.getDataCount() > 1) return forwardBulkMessage(message, frontend);
  const ZmqMessage::MessageTypes kind = message.getMessageType(0).type;
  if (kind == ZmqMessage::SUBSCRIPTION || kind == ZmqMessage::UNSUBSCRIPTION || kind == ZmqMessage::KEEPALIVE) {
    const DlResult admitted = m_reflection.handleRequest(message);
    if (kind == ZmqMessage::SUBSCRIPTION) bindPeer(message, static_cast<int32_t>(admitted) >= 0);
    if (static_cast<int32_t>(admitted) < 0) {
      answerClient(message, frontend, admitted);
      return DL_OK;
    }
    if (m_directory.findServerByPath(addressFrame(message, 0), kind) == nullptr && m_reflection.isBrowse(message)) {
      browse(message, frontend);
      return DL_OK;
    }
  }
  if (ServerData* server = handleForward(message, 0); server != nullptr) {
    return sendToServer(message, server, true);
  }
  sendBack(message, frontend, StatsProvider::FRONTEND_OUT);
  return DL_OK;
}

BrokerCommunication::ServerData* BrokerCommunication::handleForward(ZmqMessage& message, unsigned long index) {
  const char* address = message.getAddressString(index);
  const ZmqMessage::MessageTypes kind = message.getMessageType(index).type;
  if (ServerData* server = m_directory.findServerByPath(addressFrame(message, index), kind); server != nullptr) {
    return server;
  }
  clearEntryData(message, index);
  message.setStatusCode(DL_INVALID_ADDRESS, index);
  if (kind == ZmqMessage::METADATA && address != nullptr) {
    std::vector<std::string> names;
    bool known = false;
    m_directory.findChilds(addressFrame(message, index), names, false, &known, nullptr, nullptr);
    if (known) {
      message.setData(&Util::getMetadataFolder(), index);
      message.setStatusCode(DL_OK, index);
    }
  }
  return nullptr;
}

DlResult BrokerCommunication::sendToServer(ZmqMessage& message, ServerData* server, bool request) {
  if (server == nullptr) return DL_INVALID_ADDRESS;
  if (!request) {
    sendBack(message, server->socket, StatsProvider::BACKEND_OUT);
    // An answer to the provider's own registration proves it alive; with
    // requests still open the response supervision stays as it is.
    if (server->getOutstanding() == 0) {
      server->idlePingTimer->setActive(true);
      server->responseTimer->setActive(false);
    }
    return DL_OK;
  }
  const ZmqMessage::MessageTypes kind = message.getMessageType(0).type;
  const uint64_t outstanding = server->getOutstanding();
  if (const char* address = addressText(message, 0); isDebugAddress(address)) {
    BROKER_TRACE_WARN("want response for %s, %s, count = %lu", messageTypeName(kind), address,
                      static_cast<unsigned long>(outstanding));
  }
  // A client's request comes with its envelope and is answered on the
  // frontend it came through; the broker's own ping has none.
  void* client = envelopeLength(message) != 0 ? m_clientFrontend : nullptr;
  bookRequest(message, server, client, true);
  if (!sendBooked(message, server, client)) return DL_RESOURCE_UNAVAILABLE;
  m_stats.count(StatsProvider::BACKEND_OUT, kind, message.getBytesSent());
  server->idlePingTimer->setActive(false);
  // A running response timer is not restarted by further requests.
  if (outstanding == 0) server->responseTimer->setActive(true);
  return DL_OK;
}

void BrokerCommunication::bookRequest(ZmqMessage& message, ServerData* server, void* clientSocket, bool supervised) {
  server->openRequests.emplace_back();
  OpenRequest& open = server->openRequests.back();
  const uint64_t envelope = envelopeLength(message);
  open.client.assign(message, 0, envelope >= 1 ? envelope - 1 : 0);
  open.requestId = message.getRequestID(0);
  open.type = message.getMessageType(0).type;
  open.clientSocket = clientSocket;
  open.supervised = supervised;
  if (open.type == ZmqMessage::SUBSCRIPTION && clientSocket != nullptr) {
    noteSubscriptions(message, server, open.client, clientSocket);
  }
}

bool BrokerCommunication::sendBooked(ZmqMessage& message, ServerData* server, void* clientSocket) {
  const DlResult sent = m_outgoing.send(server->socket, message, 0, &server->identity);
  if (static_cast<int32_t>(sent) >= 0) return true;
  // The provider's queue is full (or it is gone): the client learns it now
  // instead of by its time-out; a full queue with the code of every bound.
  server->openRequests.pop_back();
  if (clientSocket != nullptr) {
    answerClient(message, clientSocket,
                 sent == DlResult(DL_RESOURCE_UNAVAILABLE) ? DlResult(DL_TOO_MANY_OPERATIONS)
                                                           : DlResult(DL_RESOURCE_UNAVAILABLE));
  }
  // A provider whose connection is gone goes with its nodes, as one that
  // fell silent.
  if (sent == DlResult(DL_COMMUNICATION_ERROR)) noServerResponse()(server);
  return false;
}

void BrokerCommunication::noteSubscriptions(ZmqMessage& message, ServerData* server, const EnvelopeKey& client,
                                            void* clientSocket) {
  auto& subscriber = server->subscriptions[{client, message.getRequestID(0)}];
  subscriber.clientSocket = clientSocket;
  for (uint64_t n = 0; n < message.getDataCount(); ++n) {
    if (const char* address = addressText(message, n); address != nullptr) subscriber.addresses.insert(address);
  }
}

// ----------------------------------------------------------------- backend

void BrokerCommunication::handleBackend(ZmqMessage& message, void* backend, void* /*frontend*/) {
  if (!checkFrame(message, backend, true)) return;
  if (!m_scopeCheck.isAllowed(message, backend, true)) return;
  const ZmqMessage::MessageTypes kind = message.getMessageType(0).type;
  m_stats.count(StatsProvider::BACKEND_IN, kind, message.getBytesReceived());

  // Only what answers a request or subscription of this provider's own
  // goes on to a client.
  OpenRequest matched;
  switch (kind) {
    case ZmqMessage::PING:
      bookAnswer(message, &matched);
      gotResponseFromServer(message, backend);
      break;
    case ZmqMessage::REGISTER:
      registerServer(message, backend);
      break;
    case ZmqMessage::UNREGISTER:
      unregisterServer(message, backend);
      break;
    case ZmqMessage::REGISTER_RT:
      registerServerRT(message, backend);
      break;
    case ZmqMessage::UNREGISTER_RT:
      unregisterServerRT(message, backend);
      break;
    case ZmqMessage::CREATE:
    case ZmqMessage::DELETE:
    case ZmqMessage::READ:
    case ZmqMessage::WRITE:
    case ZmqMessage::KEEPALIVE: {
      const Booking booking = bookAnswer(message, &matched);
      gotResponseFromServer(message, backend);
      if (booking != Booking::DROP) answerToClient(message, matched, booking);
      break;
    }
    case ZmqMessage::BROWSE:
    case ZmqMessage::METADATA: {
      const Booking booking = bookAnswer(message, &matched);
      if (booking != Booking::DROP) handleBrowseBulkResponse(message);
      gotResponseFromServer(message, backend);
      if (booking != Booking::DROP) answerToClient(message, matched, booking);
      break;
    }
    case ZmqMessage::SUBSCRIPTION:
    case ZmqMessage::UNSUBSCRIPTION:
    case ZmqMessage::NOTIFICATION:
    case ZmqMessage::NOTIFICATION_METADATA:
    case ZmqMessage::NOTIFICATION_EVENT: {
      const Booking booking = bookAnswer(message, &matched);
      if (booking != Booking::DROP) m_reflection.handleMessage(message);
      gotResponseFromServer(message, backend);
      if (booking != Booking::DROP) answerToClient(message, matched, booking);
      break;
    }
    case ZmqMessage::NOTIFICATION_BROWSE: {
      const Booking booking = bookAnswer(message, &matched);
      if (booking != Booking::DROP) handleBrowseResponse(message, 0);
      gotResponseFromServer(message, backend);
      if (booking != Booking::DROP && m_reflection.handleBrowse(message)) answerToClient(message, matched, booking);
      break;
    }
    case ZmqMessage::REGISTER_SCOPE:
      registerScope(message, backend);
      break;
    case ZmqMessage::CAPABILITIES:
      setServerCapabilities(message);
      sendCapabilites(message, backend, StatsProvider::BACKEND_OUT);
      break;
    default:
      clearEntryData(message, 0);
      message.setStatusCode(DL_UNSUPPORTED, 0);
      sendBack(message, backend, StatsProvider::BACKEND_OUT);
      break;
  }
}

void BrokerCommunication::answerToClient(ZmqMessage& message, const OpenRequest& request, Booking booking) {
  if (request.clientSocket == nullptr) return;
  // From the second frame on: the provider's identity stays behind and the
  // client's envelope, checked against the open request, leads.
  sendBack(message, request.clientSocket, StatsProvider::FRONTEND_OUT, 1, booking == Booking::NOTIFICATION);
}

void BrokerCommunication::gotResponseFromServer(ZmqMessage& message, void* socket) {
  zmq_msg_t* identity = message.getIdentity();
  ServerData* server = m_directory.findServerByAddr(identity);
  const ZmqMessage::MessageTypes kind = message.getMessageType(0).type;
  if (kind == ZmqMessage::PING) {
    BROKER_TRACE_MSG("Broker::got ping response from provider %p", static_cast<void*>(server));
    if (server == nullptr) {
      // A provider that pings is known and supervised before it registers.
      DlResult result;
      m_directory.addServer(nullptr, identity, socket, result);
      server = m_directory.findServerByAddr(identity);
    }
  }
  if (server == nullptr) return;
  // The requests this answer closes left the open ones when it was booked:
  // what remains is the outstanding count.
  const uint64_t outstanding = server->getOutstanding();
  if (const char* address = addressText(message, 0); isDebugAddress(address)) {
    BROKER_TRACE_WARN("got response for %s, %s, %lu -> %lu", messageTypeName(kind), address,
                      static_cast<unsigned long>(message.getDataCount()), static_cast<unsigned long>(outstanding));
  }
  if (outstanding > 0) {
    server->idlePingTimer->setActive(false);
    server->responseTimer->setActive(true);
  } else {
    if (!server->idlePingTimer->getActive()) server->idlePingTimer->setActive(true);
    server->responseTimer->setActive(false);
  }
}

BrokerCommunication::Booking BrokerCommunication::bookAnswer(ZmqMessage& message, OpenRequest* matched) {
  zmq_msg_t* identity = message.getIdentity();
  ServerData* server = m_directory.findServerByAddr(identity);
  const ZmqMessage::MessageType kind = message.getMessageType(0);
  if (server == nullptr) return Booking::DROP;
  if (kind.type == ZmqMessage::PING) {
    // Closes the broker's own ping; a ping is never passed on.
    auto& open = server->openRequests;
    auto ping = std::find_if(open.begin(), open.end(), [](const OpenRequest& r) {
      return r.type == ZmqMessage::PING && r.clientSocket == nullptr;
    });
    if (ping != open.end()) {
      *ping = std::move(open.back());
      open.pop_back();
    }
    return Booking::DROP;
  }

  const uint64_t envelope = envelopeLength(message);
  EnvelopeKey client;
  client.assign(message, 1, envelope >= 1 ? envelope - 1 : 1);
  const uint32_t requestId = message.getRequestID(0);

  auto& open = server->openRequests;
  // Every message of one subscription carries the subscription's request id:
  // an answer closes an open request of its own kind first (a notification
  // one of the subscribes it answers), and only then any other, so a
  // keep-alive answer never stands for a subscribe still waiting for its
  // first notification.
  const ZmqMessage::MessageTypes preferred = answeredKind(kind.type);
  const auto sameRequest = [&](const OpenRequest& r) {
    return r.clientSocket != nullptr && r.requestId == requestId && r.client == client;
  };
  auto it = std::find_if(open.begin(), open.end(),
                         [&](const OpenRequest& r) { return r.type == preferred && sameRequest(r); });
  if (it == open.end()) it = std::find_if(open.begin(), open.end(), sameRequest);
  if (it != open.end()) {
    *matched = *it;
    if (kind.type == ZmqMessage::KEEPALIVE && it->type != ZmqMessage::KEEPALIVE) {
      // Interim keep-alive: the provider still works on the request.
      return Booking::INTERIM;
    }
    const bool closesSubscribe = it->type == ZmqMessage::SUBSCRIPTION && isNotification(kind.type);
    *it = std::move(open.back());
    open.pop_back();
    if (closesSubscribe) {
      // A notification of several nodes answers the subscribe of each.
      for (uint64_t n = 1; n < message.getDataCount(); ++n) {
        auto more = std::find_if(open.begin(), open.end(), [&](const OpenRequest& r) {
          return r.type == ZmqMessage::SUBSCRIPTION && sameRequest(r);
        });
        if (more == open.end()) break;
        *more = std::move(open.back());
        open.pop_back();
      }
    }
    if (kind.type == ZmqMessage::UNSUBSCRIPTION || kind.type == ZmqMessage::SUBSCRIPTION) {
      auto sub = server->subscriptions.find({client, requestId});
      if (sub != server->subscriptions.end()) {
        if (kind.type == ZmqMessage::UNSUBSCRIPTION) {
          for (uint64_t n = 0; n < message.getDataCount(); ++n) {
            if (const char* a = addressText(message, n); a != nullptr) sub->second.addresses.erase(a);
          }
          if (sub->second.addresses.empty()) {
            server->subscriptions.erase(sub);
            // Subscribes of the ended subscription still waiting for their
            // first notification get none: left open they would have the
            // provider dropped as silent once nothing else is asked of it.
            open.erase(std::remove_if(open.begin(), open.end(),
                                      [&](const OpenRequest& r) {
                                        return r.type == ZmqMessage::SUBSCRIPTION && sameRequest(r);
                                      }),
                       open.end());
          }
        }
      }
    }
    return Booking::ANSWER;
  }

  // Not an answer: only subscription traffic to a subscriber of this very
  // provider may pass.
  if (!isSubscriptionTraffic(kind.type)) return Booking::DROP;
  auto sub = server->subscriptions.find({client, requestId});
  if (sub == server->subscriptions.end() || sub->second.clientSocket == nullptr) return Booking::DROP;
  matched->client = client;
  matched->requestId = requestId;
  matched->type = kind.type;
  matched->clientSocket = sub->second.clientSocket;
  if (kind.type == ZmqMessage::UNSUBSCRIPTION) {
    for (uint64_t n = 0; n < message.getDataCount(); ++n) {
      if (const char* a = addressText(message, n); a != nullptr) sub->second.addresses.erase(a);
    }
    if (sub->second.addresses.empty()) server->subscriptions.erase(sub);
  }
  return Booking::NOTIFICATION;
}

// ------------------------------------------------------------- registration

void BrokerCommunication::registerServer(ZmqMessage& message, void* socket) {
  BROKER_TRACE_MSG("Broker::registerServer");
  addRegistration(message, socket, m_directory);
}

void BrokerCommunication::registerServerRT(ZmqMessage& message, void* socket) {
  BROKER_TRACE_MSG("Broker::registerServerRT");
  addRegistration(message, socket, m_rtDirectory);
}

void BrokerCommunication::addRegistration(ZmqMessage& message, void* socket, ServerDirectory& directory) {
  const char* address = message.getAddressString(0);
  if (address != nullptr) {
    if (const DlResult shadowing = checkShadowing(message, socket, directory, address); static_cast<int32_t>(shadowing) < 0) {
      message.setStatusCode(shadowing, 0);
      sendBack(message, socket, StatsProvider::BACKEND_OUT);
      return;
    }
  }
  // Without an address only an unknown provider gets a record, as by a ping.
  DlResult result;
  ServerData* server = directory.addServer(address != nullptr ? addressFrame(message, 0) : nullptr,
                                           message.getIdentity(), socket, result);
  message.setStatusCode(result, 0);
  if (server == nullptr) return;
  sendToServer(message, server, false);
}

DlResult BrokerCommunication::checkShadowing(ZmqMessage& message, void* socket, ServerDirectory& directory,
                                             const char* address) {
  // A remote peer is one whose message carries a token record; the host's
  // own providers and local processes are not judged here.
  const zmq_msg_t* token = message.getToken();
  if (m_hostBackend == nullptr || socket == m_hostBackend || token == nullptr || ZmqMessage::getSizeFrom(token) == 0) {
    return DL_OK;
  }
  // Below the place of the peers' names, the host's patterns stand for
  // names not taken yet: a peer's registration of a name of its own there
  // needs write on it; what the host registered by name stays the host's.
  const std::string_view name = nameBelow(m_peerNamePlace, address);
  const bool namesOne = !name.empty() && !isWildcard(name);
  const auto hostKeeps = [&](const std::string& node) {
    return !namesOne || !isWildcard(nameBelow(m_peerNamePlace, node));
  };
  const ServerData* requester = directory.findServerByAddr(message.getIdentity());
  bool othersServe = false;
  for (const ServerDirectory::Overlap& other : directory.findOverlapping(address, requester)) {
    if (other.server->socket == m_hostBackend && std::any_of(other.nodes.begin(), other.nodes.end(), hostKeeps)) {
      return DL_ALREADY_EXISTS;
    }
    othersServe = true;
  }
  if (othersServe && !m_scopeCheck.mayWrite(message, address)) {
    return DL_SEC_UNAUTHORIZED;
  }
  return DL_OK;
}

void BrokerCommunication::unregisterServer(ZmqMessage& message, void* socket) {
  BROKER_TRACE_MSG("Broker::unregisterServer");
  withdrawRegistration(message, socket, false);
}

void BrokerCommunication::unregisterServerRT(ZmqMessage& message, void* socket) {
  BROKER_TRACE_MSG("Broker::unregisterServerRT");
  withdrawRegistration(message, socket, true);
}

void BrokerCommunication::withdrawRegistration(ZmqMessage& message, void* socket, bool realtime) {
  ServerDirectory& directory = realtime ? m_rtDirectory : m_directory;
  // Withdrawn or never held by this provider: either way it no longer
  // serves the address.
  directory.removeServerByPath(addressFrame(message, 0), message.getIdentity());
  if (!realtime && message.getIdentity() != nullptr && directory.findServerByAddr(message.getIdentity()) == nullptr) {
    m_scopeCheck.providerGone(ServerAddress(message.getIdentity()));
  }
  message.setStatusCode(DL_OK, 0);
  sendBack(message, socket, StatsProvider::BACKEND_OUT);
}

void BrokerCommunication::registerScope(ZmqMessage& message, void* socket) {
  BROKER_TRACE_MSG("Broker::registerScope");
  m_directory.registerScope(message);
  sendBack(message, socket, StatsProvider::BACKEND_OUT);
}

void BrokerCommunication::setDebugAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_debugAddress = address;
}

bool BrokerCommunication::isDebugAddress(const char* address) const {
  if (address == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  return !m_debugAddress.empty() && std::strncmp(address, m_debugAddress.c_str(), m_debugAddress.size()) == 0;
}

// ------------------------------------------------------------- supervision

BrokerCommunication::ServerFunction BrokerCommunication::sendPingToServer() {
  return [this](ServerData* server) {
    BROKER_TRACE_MSG("Broker::send ping to not used provider %p", static_cast<void*>(server));
    ZmqMessage ping(ZmqMessage::PING, "", 0, Variant());
    sendToServer(ping, server, true);
  };
}

BrokerCommunication::ServerFunction BrokerCommunication::noServerResponse() {
  return [this](ServerData* server) {
    BROKER_TRACE_WARN("Broker::no response from provider %p", static_cast<void*>(server));
    // Removal deletes the record with the timer that is running this call:
    // it happens after the timer pass (dropSilentProviders).
    server->responseTimer->setActive(false);
    server->idlePingTimer->setActive(false);
    const ServerAddress address = server->address();
    m_silentProviders.emplace_back(reinterpret_cast<const char*>(address.data()), address.size());
  };
}

void BrokerCommunication::dropSilentProviders() {
  for (const std::string& identity : m_silentProviders) {
    const ServerAddress address(identity.data(), identity.size());
    m_rtDirectory.removeServerByAddr(address);
    m_directory.removeServerByAddr(address);
    m_scopeCheck.providerGone(address);
  }
  m_silentProviders.clear();
}

// ------------------------------------------------------- gone subscribers

namespace {

std::string frameBytes(const zmq_msg_t* frame) {
  return {static_cast<const char*>(ZmqMessage::getDataFrom(frame)), ZmqMessage::getSizeFrom(frame)};
}

}  // namespace

void BrokerCommunication::notePeerMessage(ZmqMessage& message, int fd) {
  if (fd < 0) return;
  const zmq_msg_t* identity = message.getClientIdentity();
  if (identity == nullptr) return;
  for (uint64_t n = 0; n < message.getDataCount(); ++n) {
    const ZmqMessage::MessageType kind = message.getMessageType(n);
    if (kind.type != ZmqMessage::SUBSCRIPTION || kind.response) continue;
    auto key = std::make_pair(frameBytes(identity), message.getRequestID(n));
    auto found = m_peerNotes.find(key);
    if (found == m_peerNotes.end()) {
      // Notes whose request never arrives (refused on the way) must not
      // crowd out the rest.
      if (!m_peerNotes.empty() && m_peerNotes.size() >= m_peerNoteBound) m_peerNotes.erase(m_peerNotes.begin());
      m_peerNotes.emplace(std::move(key), std::make_pair(fd, 1U));
    } else {
      found->second = {fd, found->second.first == fd ? found->second.second + 1 : 1U};
    }
  }
}

void BrokerCommunication::bindPeer(ZmqMessage& message, bool admitted) {
  if (m_peerNotes.empty()) return;
  const zmq_msg_t* identity = message.getClientIdentity();
  if (identity == nullptr) return;
  const auto found = m_peerNotes.find({frameBytes(identity), message.getRequestID(0)});
  if (found == m_peerNotes.end()) return;
  const int fd = found->second.first;
  if (--found->second.second == 0) m_peerNotes.erase(found);
  if (!admitted) return;
  std::vector<std::string> envelope;
  for (uint64_t i = 0; i + 1 < envelopeLength(message); ++i) envelope.push_back(frameBytes(message.getPart(i)));
  m_peerEnvelopes[fd].insert(std::move(envelope));
}

void BrokerCommunication::connectionEnded(int fd) {
  for (auto it = m_peerNotes.begin(); it != m_peerNotes.end();) {
    it = it->second.first == fd ? m_peerNotes.erase(it) : std::next(it);
  }
  const auto found = m_peerEnvelopes.find(fd);
  if (found == m_peerEnvelopes.end()) return;
  const std::set<std::vector<std::string>> envelopes = std::move(found->second);
  m_peerEnvelopes.erase(found);
  for (const std::vector<std::string>& envelope : envelopes) {
    m_reflection.clientGone(envelope, [this](ZmqMessage& unsubscribe) { unsubscribeGone(unsubscribe); });
  }
}

void BrokerCommunication::unsubscribeGone(ZmqMessage& message) {
  const char* address = message.getAddressString(0);
  ServerData* server = m_directory.findServerByPath(addressFrame(message, 0), ZmqMessage::UNSUBSCRIPTION);
  if (server == nullptr) return;
  const uint64_t envelope = envelopeLength(message);
  EnvelopeKey client;
  client.assign(message, 0, envelope >= 1 ? envelope - 1 : 0);
  const auto sub = server->subscriptions.find({client, message.getRequestID(0)});
  if (sub != server->subscriptions.end()) {
    sub->second.addresses.erase(address);
    if (sub->second.addresses.empty()) server->subscriptions.erase(sub);
  }
  // Not booked as a request: nobody waits for its answer, which the
  // routing drops.
  if (static_cast<int32_t>(m_outgoing.send(server->socket, message, 0, &server->identity)) < 0) return;
  m_stats.count(StatsProvider::BACKEND_OUT, ZmqMessage::UNSUBSCRIPTION, message.getBytesSent());
}

// ------------------------------------------------------------------- bulk

DlResult BrokerCommunication::handleTooManyBulk(ZmqMessage& message, void* frontend) {
  if (message.getDataCount() <= getBulkLimit()) return DL_OK;
  for (uint64_t n = 0; n < message.getDataCount(); ++n) {
    clearEntryData(message, n);
    message.setStatusCode(DL_TOO_MANY_OPERATIONS, n);
  }
  sendUncounted(message, frontend);
  return DL_FAILED;
}

void BrokerCommunication::moveMsgToServerMsg(ServerMessages& messages, ServerData* server, ZmqMessage& message,
                                             uint64_t index) {
  auto it = std::find_if(messages.begin(), messages.end(), [server](const auto& e) { return e.first == server; });
  if (it == messages.end()) {
    messages.emplace_back(server, std::make_unique<ZmqMessage>(message, true));
    it = messages.end() - 1;
  }
  it->second->moveMessagePart(message, index);
}

void BrokerCommunication::forwardMsgs(ZmqMessage& message, void* frontend, ServerMessages& messages) {
  // The broker's partial answer, like its refusal of a bulk above the
  // limit, is not counted.
  if (message.getDataCount() > 0) sendUncounted(message, frontend);
  for (auto& [server, serverMessage] : messages) {
    if (server->capabilities.bulkMax == 0) {
      while (serverMessage->getDataCount() > 1) {
        ZmqMessage single(*serverMessage, true);
        single.moveMessagePart(*serverMessage, 0);
        sendToServer(single, server, true);
      }
    }
    sendToServer(*serverMessage, server, true);
  }
}

DlResult BrokerCommunication::forwardBulkMessage(ZmqMessage& message, void* frontend) {
  if (static_cast<int32_t>(handleTooManyBulk(message, frontend)) < 0) return DL_OK;
  ServerMessages messages;
  for (uint64_t i = 0; i < message.getDataCount();) {
    const ZmqMessage::MessageType kind = message.getMessageType(i);
    if (!kind.response && (kind.type == ZmqMessage::SUBSCRIPTION || kind.type == ZmqMessage::UNSUBSCRIPTION ||
                           kind.type == ZmqMessage::KEEPALIVE)) {
      // Subscription traffic is booked and bounded entry by entry, as if
      // each came alone.
      ZmqMessage single(message, true);
      single.moveMessagePart(message, i);
      forwardMessage(single, frontend);
      continue;  // the last entry now sits at i
    }
    if (!kind.response) {
      if (ServerData* server = handleForward(message, i); server != nullptr) {
        moveMsgToServerMsg(messages, server, message, i);
        continue;  // the last entry now sits at i
      }
    }
    ++i;
  }
  forwardMsgs(message, frontend, messages);
  return DL_OK;
}

// ----------------------------------------------------------------- browse

void BrokerCommunication::answerBrowse(ZmqMessage& message, uint64_t index, const std::vector<std::string>& names) {
  Variant list;
  list.setValue(names);
  message.setData(&list, index);
  // Filter while the caller's token is still in the message.
  m_scopeCheck.filterBrowseList(message, index);
  message.setStatusCode(DL_OK, index);
}

void BrokerCommunication::browse(ZmqMessage& message, void* frontend) {
  if (message.getDataCount() > 1) {
    browseBulk(message, frontend);
    return;
  }
  if (ServerData* server = handleBrowseForward(message, 0); server != nullptr) {
    // Past sendToServer: booked so that its answer is accepted from this
    // provider only; it adds nothing to the outstanding count and arms no
    // response timer.
    bookRequest(message, server, frontend, false);
    if (sendBooked(message, server, frontend)) {
      m_stats.count(StatsProvider::BACKEND_OUT, message.getMessageType(0).type, message.getBytesSent());
    }
    return;
  }
  sendBack(message, frontend, StatsProvider::FRONTEND_OUT);
}

void BrokerCommunication::browseBulk(ZmqMessage& message, void* frontend) {
  if (static_cast<int32_t>(handleTooManyBulk(message, frontend)) < 0) return;
  ServerMessages messages;
  for (uint64_t i = 0; i < message.getDataCount();) {
    if (!message.getMessageType(i).response) {
      if (ServerData* server = handleBrowseForward(message, i); server != nullptr) {
        moveMsgToServerMsg(messages, server, message, i);
        continue;
      }
    }
    ++i;
  }
  forwardMsgs(message, frontend, messages);
}

BrokerCommunication::ServerData* BrokerCommunication::handleBrowseForward(ZmqMessage& message, uint64_t index) {
  std::vector<std::string> names;
  bool known = false;
  bool viaWildcard = false;
  bool wildcardBelow = false;
  ServerData* wildcard =
      m_directory.findChilds(addressFrame(message, index), names, true, &known, &viaWildcard, &wildcardBelow);
  if (wildcard != nullptr) return wildcard;
  if (known && !viaWildcard) {
    answerBrowse(message, index, sortedUnique(std::move(names)));
    return nullptr;
  }
  // An item of a pattern: its node serves the list it belongs to, not what
  // lies below the item, so it is only asked whether the item exists.
  if (ServerData* server = m_directory.findServerByPath(addressFrame(message, index), ZmqMessage::READ);
      server != nullptr) {
    message.setMessageType(ZmqMessage::METADATA, false, true, index);
    return server;
  }
  if (!names.empty()) {
    answerBrowse(message, index, sortedUnique(std::move(names)));
    return nullptr;
  }
  clearEntryData(message, index);
  message.setStatusCode(DL_INVALID_ADDRESS, index);
  return nullptr;
}

std::vector<std::string> BrokerCommunication::sortedUnique(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

void BrokerCommunication::handleBrowseResponse(ZmqMessage& message, uint64_t index) {
  const ZmqMessage::MessageType kind = message.getMessageType(index);
  if (kind.type == ZmqMessage::METADATA && !kind.probe) return;
  std::vector<std::string> names;
  bool known = false;
  bool wildcardBelow = false;
  m_directory.findChilds(addressFrame(message, index), names, false, &known, nullptr, &wildcardBelow);
  // Names reached only through a wildcard are those of a template: when the
  // provider refuses the address, nothing of that name exists below it.
  if (static_cast<int32_t>(message.getStatusCode(index)) < 0) {
    if (!known || wildcardBelow) {
      // Whatever the provider's refusal (a forward whose remote is away
      // included): nothing of that name exists below.
      clearEntryData(message, index);
      message.setStatusCode(DlResult(DL_INVALID_ADDRESS), index);
      return;
    }
    // A failed answer names nothing: what registrations give below the node.
    answerBrowse(message, index, sortedUnique(std::move(names)));
    return;
  }
  // One list in name order, each name once: the directory's names and the
  // non-empty names the node gave.
  {
    Variant value;  // views into the frame, which stays until the answer is set
    if (static_cast<int32_t>(messageValue(message, value, index)) >= 0) {
      if (value.getType() == VariantType::ARRAY_STRING) {
        const char* const* strings = value.getStringTable();
        names.reserve(names.size() + value.getCount());
        for (size_t i = 0; strings != nullptr && i < value.getCount(); ++i) {
          if (strings[i] != nullptr && strings[i][0] != '\0') names.emplace_back(strings[i]);
        }
      } else if (value.getType() == VariantType::STRING) {
        if (const char* text = value.getString(); text != nullptr && text[0] != '\0') names.emplace_back(text);
      }
    }
  }
  const std::vector<std::string> merged = sortedUnique(std::move(names));
  answerBrowse(message, index, merged);
}

void BrokerCommunication::handleBrowseBulkResponse(ZmqMessage& message) {
  for (uint64_t n = 0; n < message.getDataCount(); ++n) handleBrowseResponse(message, n);
}

}  // namespace comm::datalayer
