#include "server_curvemq.h"
#include "message_readers.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string_view>
#include <cstdio>
#include <cstring>
#include <vector>

#include "broker_settings.h"
#include "security_trace.h"
#include "token_codec.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "inproc_endpoints.h"

namespace comm::datalayer {

namespace {

constexpr const char* kZapEndpoint = "inproc://zeromq.zap.01";
constexpr int kLingerMs = 100;

void setInt(void* socket, int option, int value) { zmq_setsockopt(socket, option, &value, sizeof value); }

// The broker thread sends on these sockets: a peer that cannot take a
// message now must neither stall it nor lose the message unnoticed, so the
// socket refuses at once and the message waits in the peer's queue.
void refuseAtOnce(void* socket, bool router) {
  if (router) setInt(socket, ZMQ_ROUTER_MANDATORY, 1);
  setInt(socket, ZMQ_SNDTIMEO, 0);
}

int64_t systemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string frameText(zmq_msg_t& frame) {
  return std::string(static_cast<const char*>(zmq_msg_data(&frame)), zmq_msg_size(&frame));
}

// A token part decoded as a Variant of its own (owning); empty when the part
// is missing or not a value.
Variant decodeTokenPart(const zmq_msg_t* part) {
  Variant view;
  if (part == nullptr || static_cast<int32_t>(frameValue(part, view)) < 0) return Variant();
  Variant result = view;  // owning copy: the record outlives the frame
  return result;
}

// The expiry of a token record; 0 when it names none.
uint64_t recordExpiry(const Variant& record) {
  const Token* token = readToken(record);
  return token != nullptr ? token->exp() : 0;
}

}  // namespace

// Where a program defines it (tests make servers with bounds and time-outs
// of their own), it may change the options of servers being made. The
// library defines it nowhere.
extern "C" void nodebusServerCurveMqOptions(ServerCurveMQOptions* options) __attribute__((weak));

namespace {

// IPC and TCP endpoints for other processes; TCP with CurveZMQ and the
// stored key pair, or a generated one.
ServerCurveMQOptions optionsOf(DatalayerSystem* system, std::string basePath) {
  ServerCurveMQOptions options;
  options.basePath = std::move(basePath);
  options.system = system;
  options.frontendInproc = endpoints::kInprocFrontend;
  if (system != nullptr) {
    const DatalayerSystemOptions& given = systemOptionsOf(*system);
    options.validationSocket = given.tokenValidationSocket;
    options.validationUsers = given.tokenServiceUsers;
    options.recheckSeconds = given.tokenRecheckSeconds;
  }
  if (nodebusServerCurveMqOptions != nullptr) nodebusServerCurveMqOptions(&options);
  return options;
}

}  // namespace

ServerCurveMQ::ServerCurveMQ(void* context, DatalayerSystem* system, std::string basePath)
    : m_context(context),
      m_options(optionsOf(system, std::move(basePath))),
      m_key(m_options.system),
      m_verifier(m_options.validationSocket) {
  m_verifier.setTrustedUsers(m_options.validationUsers);
  char address[48];
  std::snprintf(address, sizeof address, "inproc://zap-control-%p", static_cast<void*>(this));
  m_zapControlAddress = address;
  std::snprintf(address, sizeof address, "inproc://token-results-%p", static_cast<void*>(this));
  m_wakeAddress = address;
}

ServerCurveMQ::~ServerCurveMQ() { stop(); }

void ServerCurveMQ::start() {
  if (m_tcpFrontend != nullptr) return;
  const char* secret = m_key.getKeyPrivate();
  auto curveRouter = [&]() {
    void* socket = zmq_socket(m_context, ZMQ_ROUTER);
    zmq_setsockopt(socket, ZMQ_CURVE_SECRETKEY, secret, kCurveKeyLength);
    setInt(socket, ZMQ_CURVE_SERVER, 1);
    zmq_setsockopt(socket, ZMQ_ZAP_DOMAIN, "datalayer", 9);
    setInt(socket, ZMQ_LINGER, kLingerMs);
    refuseAtOnce(socket, true);
    return socket;
  };
  auto relay = [&]() {
    void* socket = zmq_socket(m_context, ZMQ_DEALER);
    zmq_connect(socket, m_options.frontendInproc.c_str());
    setInt(socket, ZMQ_LINGER, kLingerMs);
    refuseAtOnce(socket, false);
    return socket;
  };
  auto plainRouter = [&]() {
    void* socket = zmq_socket(m_context, ZMQ_ROUTER);
    setInt(socket, ZMQ_LINGER, kLingerMs);
    refuseAtOnce(socket, true);
    return socket;
  };

  // The key handshake handler must be in place before a peer connects: it
  // hands the peer's public key to every message as its user id.
  m_zap = zmq_socket(m_context, ZMQ_REP);
  setInt(m_zap, ZMQ_LINGER, 0);
  m_zapBound = zmq_bind(m_zap, kZapEndpoint) == 0;
  if (m_zapBound) {
    void* inner = zmq_socket(m_context, ZMQ_PAIR);
    zmq_bind(inner, m_zapControlAddress.c_str());
    m_zapControl = zmq_socket(m_context, ZMQ_PAIR);
    zmq_connect(m_zapControl, m_zapControlAddress.c_str());
    setInt(m_zapControl, ZMQ_LINGER, 0);
    m_zapThread = std::thread([this, inner] { zapThread(inner); });
  } else {
    zmq_close(m_zap);
    m_zap = nullptr;
  }

  m_wakeBroker = zmq_socket(m_context, ZMQ_PAIR);
  setInt(m_wakeBroker, ZMQ_LINGER, 0);
  zmq_bind(m_wakeBroker, m_wakeAddress.c_str());
  m_wakeWorker = zmq_socket(m_context, ZMQ_PAIR);
  setInt(m_wakeWorker, ZMQ_LINGER, 0);
  // A wake-up that cannot go is not needed: others are waiting already.
  setInt(m_wakeWorker, ZMQ_SNDTIMEO, 0);
  zmq_connect(m_wakeWorker, m_wakeAddress.c_str());
  {
    std::lock_guard<std::mutex> guard(m_jobLock);
    m_stopWorker = false;
  }
  m_worker = std::thread([this] { validationThread(); });

  m_tcpFrontend = curveRouter();
  m_tcpFrontendRelay = relay();
  m_ipcFrontend = plainRouter();
  m_ipcFrontendRelay = relay();
  m_tcpBackend = curveRouter();
  m_ipcBackend = plainRouter();
}

// Answers the key handshakes of the CurveZMQ routers: every peer that
// completed the handshake is accepted, and its public key (Z85) becomes the
// user id of all its messages.
void ServerCurveMQ::zapThread(void* control) {
  zmq_pollitem_t items[2] = {{m_zap, 0, ZMQ_POLLIN, 0}, {control, 0, ZMQ_POLLIN, 0}};
  while (true) {
    if (zmq_poll(items, 2, -1) < 0) {
      if (zmq_errno() == EINTR) continue;
      break;
    }
    if ((items[1].revents & ZMQ_POLLIN) != 0) break;
    if ((items[0].revents & ZMQ_POLLIN) == 0) continue;
    std::vector<std::string> frames;
    bool more = true;
    while (more) {
      zmq_msg_t frame;
      zmq_msg_init(&frame);
      if (zmq_msg_recv(&frame, m_zap, 0) < 0) {
        zmq_msg_close(&frame);
        break;
      }
      frames.push_back(frameText(frame));
      more = zmq_msg_more(&frame) != 0;
      zmq_msg_close(&frame);
    }
    // version, request id, domain, address, routing id, mechanism, credentials
    std::string status = "400";
    std::string userId;
    if (frames.size() >= 6 && frames[0] == "1.0") {
      status = "200";
      if (frames[5] == "CURVE") {
        if (frames.size() >= 7 && frames[6].size() == 32) {
          char text[kCurveKeyLength + 1] = {};
          zmq_z85_encode(text, reinterpret_cast<const uint8_t*>(frames[6].data()), 32);
          userId = text;
        } else {
          status = "400";
        }
      }
    }
    const std::string requestId = frames.size() >= 2 ? frames[1] : std::string();
    const std::string reply[6] = {"1.0", requestId, status, status == "200" ? "OK" : "refused", userId, ""};
    for (int i = 0; i < 6; ++i) zmq_send(m_zap, reply[i].data(), reply[i].size(), i < 5 ? ZMQ_SNDMORE : 0);
  }
  zmq_close(control);
}

void ServerCurveMQ::setMaxMessageSize(uint32_t bytes) {
  const int64_t size = bytes;
  for (void* socket : {m_tcpFrontend, m_tcpFrontendRelay, m_tcpBackend, m_ipcFrontend, m_ipcFrontendRelay, m_ipcBackend}) {
    if (socket != nullptr) zmq_setsockopt(socket, ZMQ_MAXMSGSIZE, &size, sizeof size);
  }
}

void ServerCurveMQ::setZmqHwm(uint32_t count) {
  for (void* socket : {m_tcpFrontend, m_tcpFrontendRelay, m_tcpBackend, m_ipcFrontend, m_ipcFrontendRelay, m_ipcBackend}) {
    if (socket == nullptr) continue;
    setInt(socket, ZMQ_RCVHWM, static_cast<int>(count));
    setInt(socket, ZMQ_SNDHWM, static_cast<int>(count));
  }
}

void ServerCurveMQ::addSockets(std::vector<Broker::SocketInfo>& sockets, const Handler& backend) {
  uint32_t frontendPort = m_options.tcpPortFrontend;
  uint32_t backendPort = m_options.tcpPortBackend;
  if (m_options.system != nullptr) {
    const BrokerSettings settings = detail::brokerSettingsOf(m_options.system);
    frontendPort = settings.tcpPortFrontend;
    backendPort = settings.tcpPortBackend;
  }
  const std::string tcp = "tcp://" + m_options.tcpHost;
  if (frontendPort != 0) {
    sockets.push_back({m_tcpFrontend, BindNode::TCP_FRONTEND, tcp, frontendPort, handleFrontend(m_tcpFrontendRelay, true)});
  }
  sockets.push_back({m_tcpFrontendRelay, BindNode::INTERNAL, "", 0, handleBrokerFrontend(m_tcpFrontend)});
  if (backendPort != 0) {
    sockets.push_back({m_tcpBackend, BindNode::TCP_BACKEND, tcp, backendPort, handleBackend(backend, true)});
  }
  std::string base = m_options.basePath;
  if (!base.empty() && base.back() != '/') base += '/';
  // Without a base path there is no place for IPC endpoints; their sockets
  // are polled all the same.
  const std::string ipcFront = base.empty() ? "" : "ipc://" + base + ".datalayer/frontend/";
  const std::string ipcBack = base.empty() ? "" : "ipc://" + base + ".datalayer/backend/";
  sockets.push_back({m_ipcFrontend, BindNode::IPC_FRONTEND, ipcFront, endpoints::kClientPort,
                     handleFrontend(m_ipcFrontendRelay, false)});
  sockets.push_back({m_ipcFrontendRelay, BindNode::INTERNAL, "", 0, handleBrokerFrontend(m_ipcFrontend)});
  sockets.push_back({m_ipcBackend, BindNode::IPC_BACKEND, ipcBack, endpoints::kProviderPort, handleBackend(backend, false)});
  sockets.push_back({m_wakeBroker, BindNode::INTERNAL, "", 0, [this](ZmqMessage&, void*) {
                       drainResults();
                       return false;
                     }});
}

ServerCurveMQ::Handler ServerCurveMQ::handleFrontend(void* relay, bool check) {
  return [this, relay, check](ZmqMessage& message, void* socket) {
    if (!check) {
      sendOut(relay, message);
    } else {
      admit(message, socket, [this, relay](ZmqMessage& passed, void* from) {
        if (admitted(passed, from)) sendOut(relay, passed);
      });
    }
    return false;
  };
}

ServerCurveMQ::Handler ServerCurveMQ::handleBrokerFrontend(void* router) {
  return [this, router](ZmqMessage& message, void*) {
    sendOut(router, message);
    return false;
  };
}

ServerCurveMQ::Handler ServerCurveMQ::handleBackend(const Handler& backend, bool check) {
  return [this, backend, check](ZmqMessage& message, void* socket) {
    if (!check) {
      backend(message, socket);
    } else {
      admit(message, socket, [this, backend](ZmqMessage& passed, void* from) {
        if (admitted(passed, from)) backend(passed, from);
      });
    }
    return false;
  };
}

DlResult ServerCurveMQ::refuse(ZmqMessage& message, void* socket, DlResult code) {
  message.setStatusCode(code, 0);
  sendOut(socket, message);
  return code;
}

DlResult ServerCurveMQ::sendOut(void* socket, ZmqMessage& message) {
  if (m_outgoing == nullptr) return message.send(socket, uint64_t{0});
  return m_outgoing->send(socket, message);
}

ServerCurveMQ::ClientInfo::ClientInfo() { zmq_msg_init(&identity); }

ServerCurveMQ::ClientInfo::~ClientInfo() { zmq_msg_close(&identity); }

ServerCurveMQ::ClientInfo::ClientInfo(ClientInfo&& other) noexcept
    : token(std::move(other.token)),
      tokenRecord(std::move(other.tokenRecord)),
      lastSeen(other.lastSeen),
      lastCheck(other.lastCheck) {
  zmq_msg_init(&identity);
  zmq_msg_move(&identity, &other.identity);
}

void ServerCurveMQ::forget(std::map<std::string, ClientInfo>::iterator entry) {
  m_clients.erase(entry);
  tableChanged();
}

void ServerCurveMQ::purge(int64_t now) {
  // Departed peers leave no record behind: a full pass now and then instead
  // of relying on their neighbours to speak.
  if (now - m_lastPurge < 10) return;
  m_lastPurge = now;
  for (auto it = m_clients.begin(); it != m_clients.end();) {
    if (now - it->second.lastSeen > static_cast<int64_t>(m_options.recheckSeconds)) {
      it = m_clients.erase(it);
    } else {
      ++it;
    }
  }
  tableChanged();
  // A peer quiet for a while after its last failure starts afresh.
  const int64_t forgiven = static_cast<int64_t>(m_options.maxBackoffSeconds) + m_options.refusedTokenSeconds;
  for (auto it = m_failures.begin(); it != m_failures.end();) {
    it = now - it->second.last > forgiven ? m_failures.erase(it) : std::next(it);
  }
}

// Where a program defines it (tests step the time), the time in whole
// seconds for these servers in place of the system clock; false: the
// clock's. The library defines it nowhere.
extern "C" bool nodebusServerCurveMqNow(const void* servers, int64_t* now) __attribute__((weak));

// Where a program defines it (tests watch the table), called with the
// sizes of the client table and of the validations in flight whenever
// they change, on the thread that changed them.
extern "C" void nodebusServerCurveMqTable(const void* servers, size_t clients, size_t validations)
    __attribute__((weak));

void ServerCurveMQ::tableChanged() const {
  if (nodebusServerCurveMqTable != nullptr) nodebusServerCurveMqTable(this, m_clients.size(), m_pending.size());
}

int64_t ServerCurveMQ::now() {
  int64_t seconds = 0;
  if (nodebusServerCurveMqNow != nullptr && nodebusServerCurveMqNow(this, &seconds)) return seconds;
  return systemSeconds();
}

namespace {

bool isRegistration(ZmqMessage::MessageTypes type) {
  return type == ZmqMessage::REGISTER || type == ZmqMessage::UNREGISTER || type == ZmqMessage::REGISTER_RT ||
         type == ZmqMessage::UNREGISTER_RT || type == ZmqMessage::REGISTER_SCOPE;
}

// The peer key libzmq attached to a frame at the handshake. libzmq writes it
// on its I/O thread and hands it over through its own pipe, which the thread
// sanitizer cannot see; kept apart so that only this read is exempt there.
__attribute__((noinline)) const char* zmqPeerKeyOf(zmq_msg_t* part, size_t& length) {
  const char* userId = zmq_msg_gets(part, "User-Id");
  length = userId != nullptr ? std::strlen(userId) : 0;
  return userId;
}

uint64_t tokenKeyOf(const zmq_msg_t* part) {
  const auto* data = static_cast<const char*>(ZmqMessage::getDataFrom(part));
  const size_t size = ZmqMessage::getSizeFrom(part);
  return std::hash<std::string_view>{}(std::string_view(data, size)) ^ (static_cast<uint64_t>(size) << 48);
}

}  // namespace

bool ServerCurveMQ::admitted(ZmqMessage& message, void* socket) {
  if (!m_admission || m_admission(sourceFd(message))) return true;
  // An answer is not lost: only requests are refused.
  if (message.getMessageType(0).response && !isRegistration(message.getMessageType(0).type)) return true;
  refuse(message, socket, DL_TOO_MANY_OPERATIONS);
  return false;
}

void ServerCurveMQ::admit(ZmqMessage& message, void* socket, const Forward& forward) {
  admitRequest(message, socket, forward, nullptr);
}

void ServerCurveMQ::admitRequest(ZmqMessage& message, void* socket, const Forward& forward,
                                 const std::string* knownPeer) {
  const ZmqMessage::MessageType kind = message.getMessageType(0);
  if (envelopeLength(message) < 2 || message.getIdentity() == nullptr) {
    refuse(message, socket, DL_SEC_NOTOKEN);
    return;
  }
  const int64_t time = now();
  purge(time);

  std::string peer;
  if (knownPeer != nullptr) {
    peer = *knownPeer;
  } else {
    // The peer's CurveZMQ key, set by the handshake handler on every frame.
    size_t userIdLength = 0;
    const char* userId = m_zapBound ? zmqPeerKeyOf(message.getPart(1), userIdLength) : nullptr;
    if (m_zapBound && (userId == nullptr || userIdLength != kCurveKeyLength)) {
      refuse(message, socket, DL_SEC_INVALIDSESSION);
      return;
    }
    peer = userId != nullptr ? std::string(userId) : ServerAddress(message.getIdentity()).toHex();
  }

  // Nothing large is kept for a peer whose token is not confirmed: neither
  // while it waits for the service nor in the answer.
  if (m_tokenCheck.load()) {
    auto known = m_clients.find(peer);
    const bool confirmed = known != m_clients.end() && known->second.tokenRecord.getType() == VariantType::FLATBUFFERS;
    const uint64_t size = message.getBytesReceived() != 0 ? message.getBytesReceived() : message.getSize();
    if (!confirmed && size > m_options.maxUnconfirmedMessageSize) {
      for (uint64_t n = 0; n < message.getDataCount(); ++n) clearEntryData(message, n);
      refuse(message, socket, DL_LIMIT_MAX);
      return;
    }
  }

  // An answer passes without a token only from a peer that passed the check:
  // only such a peer got requests of the broker. Registrations change the
  // directory and are requests whatever their flag says.
  if (kind.response && !isRegistration(kind.type)) {
    auto known = m_clients.find(peer);
    const bool passed = known != m_clients.end() && known->second.tokenRecord.getType() == VariantType::FLATBUFFERS;
    if (!passed && m_tokenCheck.load()) {
      refuse(message, socket, DL_SEC_NOTOKEN);
      return;
    }
    if (known != m_clients.end()) known->second.lastSeen = time;
    forward(message, socket);
    return;
  }

  // Behind a token still being decided: wait in the peer's queue.
  auto pending = m_pending.find(peer);
  auto wait = [&]() {
    if (pending->second.waiting.size() >= m_options.maxWaitingPerPeer) {
      refuse(message, socket, DL_TOO_MANY_OPERATIONS);
      return;
    }
    pending->second.waiting.push_back({std::make_unique<ZmqMessage>(message, false), socket, forward});
  };
  if (pending != m_pending.end()) {
    wait();
    return;
  }

  const Variant sent = decodeTokenPart(message.getToken());
  auto found = m_clients.find(peer);
  if (found == m_clients.end()) {
    ClientInfo info;
    info.token = sent;
    ZmqMessage::copyPart(&info.identity, message.getIdentity());
    info.lastSeen = time;
    info.lastCheck = time - static_cast<int64_t>(m_options.recheckSeconds);
    found = m_clients.emplace(peer, std::move(info)).first;
  } else {
    found->second.lastSeen = time;
  }
  ClientInfo& entry = found->second;
  tableChanged();

  bool due = !m_zapBound || time - entry.lastCheck >= static_cast<int64_t>(m_options.recheckSeconds) ||
             entry.tokenRecord.getType() == VariantType::UNKNOWN;
  // Another token than the one checked (a renewal, another user) is checked
  // itself, not covered by the old record.
  if (sent.getType() != VariantType::UNKNOWN && !(sent == entry.token)) {
    entry.token = sent;
    due = true;
  }
  const uint64_t exp = recordExpiry(entry.tokenRecord);
  if (exp != 0 && exp <= static_cast<uint64_t>(time)) due = true;

  if (!due) {
    message.setToken(&entry.tokenRecord);
    forward(message, socket);
    return;
  }
  // The session's token is being asked about: what needs a decision of its
  // own waits for that answer first.
  if (pending != m_pending.end()) {
    wait();
    return;
  }
  if (message.getToken() == nullptr && entry.token.getType() != VariantType::UNKNOWN) message.setToken(&entry.token);

  // A peer that never passed keeps no entry: new keys cost nothing to make,
  // the table would grow with every one of them.
  auto refuseEntry = [&](DlResult code) {
    if (entry.tokenRecord.getType() == VariantType::UNKNOWN) forget(found);
    refuse(message, socket, code);
  };
  if (!m_tokenCheck.load()) {
    entry.tokenRecord = convertToken(message);
    entry.lastCheck = time;
    message.setToken(&entry.tokenRecord);
    forward(message, socket);
    return;
  }
  const zmq_msg_t* part = message.getToken();
  if (part == nullptr || ZmqMessage::getSizeFrom(part) == 0) {
    refuseEntry(DL_SEC_NOTOKEN);
    return;
  }
  const uint64_t key = tokenKeyOf(part);
  if (const DlResult before = refusedBefore(key, time); static_cast<int32_t>(before) < 0) {
    refuseEntry(before);
    return;
  }
  // A peer whose tokens keep failing waits its turn; it cannot crowd out
  // the others.
  const auto failed = m_failures.find(peer);
  const bool failedLately = failed != m_failures.end();
  if (failedLately && time < failed->second.notBefore) {
    refuseEntry(DL_TOO_MANY_OPERATIONS);
    return;
  }
  if (m_pending.size() >= budgetFor(failedLately)) {
    refuseEntry(DL_TOO_MANY_OPERATIONS);
    return;
  }
  Pending next;
  next.job = ++m_nextJob;
  next.tokenKey = key;
  Job job{next.job, peer,
          std::string(static_cast<const char*>(ZmqMessage::getDataFrom(part)), ZmqMessage::getSizeFrom(part))};
  next.waiting.push_back({std::make_unique<ZmqMessage>(message, false), socket, forward});
  m_pending.emplace(peer, std::move(next));
  tableChanged();
  queueJob(std::move(job), failedLately);
}

size_t ServerCurveMQ::budgetFor(bool failedLately) const {
  const size_t all = m_options.maxValidationsInFlight;
  return failedLately ? all - std::min<size_t>(m_options.reservedValidations, all) : all;
}

void ServerCurveMQ::queueJob(Job job, bool low) {
  {
    std::lock_guard<std::mutex> guard(m_jobLock);
    (low ? m_lowJobs : m_jobs).push_back(std::move(job));
  }
  m_jobWake.notify_one();
}

void ServerCurveMQ::noteFailure(const std::string& peer, int64_t time) {
  if (m_failures.size() >= m_options.refusedTokenCount && m_failures.count(peer) == 0 && !m_failures.empty()) {
    m_failures.erase(m_failures.begin());
  }
  Failures& failures = m_failures[peer];
  ++failures.count;
  failures.last = time;
  if (failures.count >= m_options.failuresBeforeBackoff && m_options.failuresBeforeBackoff != 0) {
    const uint32_t steps = std::min<uint32_t>(failures.count - m_options.failuresBeforeBackoff, 16);
    const int64_t wait = std::min<int64_t>(int64_t{1} << steps, m_options.maxBackoffSeconds);
    failures.notBefore = time + wait;
  }
}

void ServerCurveMQ::decided(Result result) {
  auto pending = m_pending.find(result.peer);
  if (pending == m_pending.end() || pending->second.job != result.id) return;
  Pending done = std::move(pending->second);
  m_pending.erase(pending);
  tableChanged();
  if (done.waiting.empty()) return;

  const int64_t time = now();
  Waiting first = std::move(done.waiting.front());
  done.waiting.pop_front();
  ZmqMessage& message = *first.message;
  auto found = m_clients.find(result.peer);
  if (found == m_clients.end()) {
    ClientInfo info;
    info.token = decodeTokenPart(message.getToken());
    ZmqMessage::copyPart(&info.identity, message.getIdentity());
    info.lastSeen = time;
    found = m_clients.emplace(result.peer, std::move(info)).first;
    tableChanged();
  }
  ClientInfo& entry = found->second;
  // A peer that never passed keeps no entry; a token found bad is not
  // asked about again for a while.
  auto refuseEntry = [&](DlResult code, bool rememberToken) {
    if (rememberToken) {
      remember(done.tokenKey, time, code);
      noteFailure(result.peer, time);
    }
    if (entry.tokenRecord.getType() == VariantType::UNKNOWN) forget(found);
    refuse(message, first.socket, code);
  };
  if (!result.valid) {
    // A service that could not be reached says nothing about the token.
    refuseEntry(DL_SEC_INVALIDSESSION, result.refusedByService);
  } else {
    Variant record = convertToken(message);
    const uint64_t recordExp = recordExpiry(record);
    // A confirmed token must also give a record: without one the request
    // would pass the scope check unchecked.
    if (record.getType() != VariantType::FLATBUFFERS) {
      remember(done.tokenKey, time, DL_SEC_INVALIDTOKENCONTENT);
      noteFailure(result.peer, time);
      forget(found);
      refuse(message, first.socket, DL_SEC_INVALIDTOKENCONTENT);
    } else if (recordExp != 0 && recordExp <= static_cast<uint64_t>(time)) {
      remember(done.tokenKey, time, DL_SEC_INVALIDSESSION);
      noteFailure(result.peer, time);
      forget(found);
      refuse(message, first.socket, DL_SEC_INVALIDSESSION);
    } else {
      m_failures.erase(result.peer);
      entry.token = decodeTokenPart(message.getToken());
      entry.tokenRecord = std::move(record);
      entry.lastCheck = time;
      message.setToken(&entry.tokenRecord);
      first.forward(message, first.socket);
    }
  }
  // The rest is checked anew in order: covered by the record now, refused
  // with the same token, or waiting behind a token of its own.
  while (!done.waiting.empty()) {
    // Once the peer waits for a token again, the rest waits behind it as it is.
    if (auto again = m_pending.find(result.peer); again != m_pending.end()) {
      std::deque<Waiting>& queue = again->second.waiting;
      while (!done.waiting.empty() && queue.size() < m_options.maxWaitingPerPeer) {
        queue.push_back(std::move(done.waiting.front()));
        done.waiting.pop_front();
      }
      for (Waiting& left : done.waiting) refuse(*left.message, left.socket, DL_TOO_MANY_OPERATIONS);
      return;
    }
    Waiting next = std::move(done.waiting.front());
    done.waiting.pop_front();
    admitRequest(*next.message, next.socket, next.forward, &result.peer);
  }
}

void ServerCurveMQ::drainResults() {
  std::deque<Result> results;
  {
    std::lock_guard<std::mutex> guard(m_jobLock);
    results.swap(m_results);
  }
  for (Result& result : results) decided(std::move(result));
}

void ServerCurveMQ::remember(uint64_t tokenKey, int64_t time, DlResult code) {
  if (m_options.refusedTokenCount == 0 || m_options.refusedTokenSeconds == 0) return;
  const bool added =
      m_refused.insert_or_assign(tokenKey, Refusal{time + static_cast<int64_t>(m_options.refusedTokenSeconds), code})
          .second;
  if (added) m_refusedOrder.push_back(tokenKey);
  while (m_refused.size() > m_options.refusedTokenCount && !m_refusedOrder.empty()) {
    m_refused.erase(m_refusedOrder.front());
    m_refusedOrder.pop_front();
  }
}

DlResult ServerCurveMQ::refusedBefore(uint64_t tokenKey, int64_t time) {
  auto it = m_refused.find(tokenKey);
  if (it == m_refused.end()) return DL_OK;
  if (it->second.until > time) return it->second.code;
  m_refused.erase(it);
  m_refusedOrder.remove(tokenKey);
  return DL_OK;
}

void ServerCurveMQ::validationThread() {
  pthread_setname_np(pthread_self(), "dl_token_check");
  while (true) {
    Job job;
    {
      std::unique_lock<std::mutex> guard(m_jobLock);
      m_jobWake.wait(guard, [this] { return m_stopWorker || !m_jobs.empty() || !m_lowJobs.empty(); });
      if (m_stopWorker) break;
      // Peers whose tokens failed lately come after the others.
      std::deque<Job>& queue = !m_jobs.empty() ? m_jobs : m_lowJobs;
      job = std::move(queue.front());
      queue.pop_front();
    }
    zmq_msg_t part;
    zmq_msg_init_size(&part, job.token.size());
    if (!job.token.empty()) std::memcpy(zmq_msg_data(&part), job.token.data(), job.token.size());
    Result result{job.id, std::move(job.peer), false, false};
    result.valid = static_cast<int32_t>(checkToken(&part)) >= 0;
    // The service said no when the connection still stands.
    result.refusedByService = !result.valid && m_verifier.isConnected();
    zmq_msg_close(&part);
    {
      std::lock_guard<std::mutex> guard(m_jobLock);
      m_results.push_back(std::move(result));
    }
    // One wake-up per result: one that cannot go finds a full queue of
    // others, each of which drains every result.
    ZmqMessage signal(ZmqMessage::PING, "", 0, Variant());
    signal.send(m_wakeWorker, uint64_t{0});
  }
}

DlResult ServerCurveMQ::checkToken(const zmq_msg_t* tokenPart) {
  if (!m_tokenCheck.load()) return DL_OK;
  if (tokenPart == nullptr || ZmqMessage::getSizeFrom(tokenPart) == 0) return DL_SEC_NOTOKEN;
  if (!m_verifier.validateToken(tokenPart, m_options.validationTimeoutMs, true)) return DL_SEC_INVALIDSESSION;
  SECURITY_TRACE_MSG("Server: token passed (message ok)");
  return DL_OK;
}

Variant ServerCurveMQ::convertToken(const ZmqMessage& message) {
  const zmq_msg_t* part = message.getToken();
  // Only a token text becomes a record: a record sent by the peer itself is
  // never taken for one.
  if (part == nullptr || ZmqMessage::getSizeFrom(part) < 4) return Variant();
  uint32_t type = 0;
  std::memcpy(&type, ZmqMessage::getDataFrom(part), 4);
  if (type != static_cast<uint32_t>(VariantType::STRING)) return Variant();
  return TokenVerfier::convertTokenVariant(part);
}

DlResult ServerCurveMQ::setTokenCheck(bool on) {
  m_tokenCheck.store(on);
  return DL_OK;
}

void ServerCurveMQ::stop() {
  if (m_worker.joinable()) {
    {
      std::lock_guard<std::mutex> guard(m_jobLock);
      m_stopWorker = true;
    }
    m_jobWake.notify_all();
    m_worker.join();
  }
  {
    std::lock_guard<std::mutex> guard(m_jobLock);
    m_jobs.clear();
    m_lowJobs.clear();
    m_results.clear();
  }
  m_pending.clear();
  m_failures.clear();
  m_clients.clear();
  tableChanged();
  if (m_zapThread.joinable()) {
    zmq_send(m_zapControl, "", 0, 0);
    m_zapThread.join();
  }
  for (void** socket : {&m_tcpFrontend, &m_tcpFrontendRelay, &m_ipcFrontend, &m_ipcFrontendRelay, &m_tcpBackend,
                        &m_ipcBackend, &m_zap, &m_zapControl, &m_wakeBroker, &m_wakeWorker}) {
    if (*socket != nullptr) {
      zmq_close(*socket);
      *socket = nullptr;
    }
  }
  m_zapBound = false;
}

}  // namespace comm::datalayer
