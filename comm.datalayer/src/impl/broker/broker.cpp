#include "broker.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>

#include "comm/datalayer/ipc_socket.h"
#include "comm/datalayer/safe_folders.h"
#include "broker_trace.h"
#include "connection_guard.h"
#include "server_curvemq.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "inproc_endpoints.h"

// Called, where a program defines it, with each ipc endpoint file right
// after it was bound and before its rights are set. The library defines it
// nowhere.
extern "C" void nodebusBrokerIpcBound(const char* file) __attribute__((weak));

namespace comm::datalayer {

namespace {

// A TCP bind tries the given port and the next ones two apart, 50 in all.
constexpr int kTcpBindAttempts = 50;

// The forwarding's list of remote data layers: peers' reverse connections
// take their names below it.
constexpr const char* kPeerNamePlace = "devices/remotes";

void sleepMs(uint32_t ms) {
  // std::this_thread::sleep_for resumes after signals by itself.
  if (ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void setSocketInt(void* socket, int option, int value) { zmq_setsockopt(socket, option, &value, sizeof value); }

std::string dataLayerDir(const std::string& base) {
  std::string dir = base;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + ".datalayer/";
}

}  // namespace

uint32_t Broker::startPauseMs() const {
  return m_system != nullptr ? systemOptionsOf(*m_system).brokerStartDelayMs : 0;
}

Broker::Broker(void* context, DatalayerSystem* system, std::string basePath)
    : m_servers(system != nullptr ? std::make_unique<ServerCurveMQ>(context, system, basePath) : nullptr),
      m_internalProvider(system != nullptr && system->factory() != nullptr ? system->factory()->createProvider("intern")
                                                                           : nullptr),
      m_context(context),
      m_basePath(basePath),
      m_communication(system),
      m_system(system) {
  std::snprintf(m_controlAddress, sizeof m_controlAddress, "inproc://%p", static_cast<void*>(this));
}

Broker::~Broker() {
  if (m_thread) stop();
  unlockBasePath();
}

DlResult Broker::createDirTreeRecursive(const char* path) {
  if (path == nullptr || *path == '\0') return DL_CREATION_FAILED;
  std::string dir(path);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  struct stat st {};
  if (dir == "/" || (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return DL_OK;
  const size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash != 0) {
    const std::string parent = dir.substr(0, slash);
    if (createDirTreeRecursive(parent.c_str()) == DlResult(DL_CREATION_FAILED)) return DL_CREATION_FAILED;
  }
  if (mkdir(dir.c_str(), 0755) != 0 && !(errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    return DL_CREATION_FAILED;
  }
  return DL_OK;
}

DlResult Broker::ensureOwnFolder(const std::string& path, uint32_t mode, int64_t group) {
  int fd = -1;
  const DlResult result = openOwnFolder(path, mode, group, fd);
  if (fd >= 0) close(fd);
  return result;
}

DlResult Broker::openOwnFolder(const std::string& path, uint32_t mode, int64_t group, int& folder) {
  folder = -1;
  std::string dir = path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const size_t slash = dir.rfind('/');
  const std::string parentPath = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  const std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
  // The folder is made and opened below its parent's descriptor, and the
  // parents must be safe from others: whoever could write into one of them
  // could rename the folder away and put his own in its place.
  UnsafeFolder unsafe;
  const int parent = openSafeFolderChain(parentPath, unsafe);
  if (parent < 0) {
    std::cerr << "data layer folder " << dir << " refused: " << unsafe.path
              << (unsafe.error != 0 ? " cannot be opened" : " can be changed by others") << std::endl;
    return DL_PERMISSION_DENIED;
  }
  if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    std::cerr << "data layer folder " << dir << " cannot be created: " << std::strerror(errno) << std::endl;
    close(parent);
    return DL_CREATION_FAILED;
  }
  // Checked and changed through the opened folder itself: a link swapped in
  // after the check changes nothing of another file.
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int openError = errno;
  close(parent);
  if (fd < 0) {
    std::cerr << "data layer folder " << dir << " refused: not a folder of its own (" << std::strerror(openError)
              << ")" << std::endl;
    return openError == ELOOP || openError == ENOTDIR ? DlResult(DL_PERMISSION_DENIED)
                                                      : DlResult(DL_CREATION_FAILED);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
    std::cerr << "data layer folder " << dir << " refused: owned by user " << st.st_uid << ", not by user "
              << geteuid() << std::endl;
    close(fd);
    return DL_PERMISSION_DENIED;
  }
  if (group >= 0 && st.st_gid != static_cast<gid_t>(group) && fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group)) != 0) {
    std::cerr << "data layer folder " << dir << ": group " << group << " cannot be set" << std::endl;
  }
  if ((st.st_mode & 07777) != (mode & 07777) && fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) {
    std::cerr << "data layer folder " << dir << " refused: its mode cannot be set" << std::endl;
    close(fd);
    return DL_PERMISSION_DENIED;
  }
  folder = fd;
  return DL_OK;
}

DlResult Broker::bindIpc(SocketInfo& info, const std::string& dir, int folder) {
  std::string& address = info.address;
  const std::string name = std::to_string(info.port);
  const std::string file = dir + name;
  if (mkfifoat(folder, name.c_str(), 0600) != 0) BROKER_TRACE_MSG("can't make fifo \"%s\"", file.c_str());
  address = "ipc://" + file;
  BROKER_TRACE_MSG("bind to \"%s\"", address.c_str());
  std::cout << "bind to " << address << std::endl;
  IpcSocketBind how;
  how.bind = [&](const std::string& path, std::string& error) {
    if (zmq_bind(info.socket, ("ipc://" + path).c_str()) != 0) {
      error = zmq_strerror(zmq_errno());
      return false;
    }
    if (nodebusBrokerIpcBound != nullptr) nodebusBrokerIpcBound(file.c_str());
    return true;
  };
  how.unbind = [&](const std::string& path) { zmq_unbind(info.socket, ("ipc://" + path).c_str()); };
  how.mode = detail::brokerSettingsOf(m_system).ipcEndpointMode & 0777;
  how.group = endpointGroup();
  how.warn = [&](bool mode, int error) {
    if (mode) {
      BROKER_TRACE_WARN("can't chmod fifo \"%s\"", file.c_str());
      std::cout << "can't chmod fifo " << file << " with result " << error << std::endl;
    } else {
      BROKER_TRACE_WARN("can't set group %ld of fifo \"%s\": %s", static_cast<long>(how.group), file.c_str(),
                        std::strerror(error));
    }
  };
  std::string bound;
  const std::string failed = bindIpcSocket(folder, dir, name, how, bound);
  if (!failed.empty()) {
    BROKER_TRACE_WARN("can't bind to \"%s\"", address.c_str());
    std::cout << "can't bind to " << address << std::endl;
    return DL_FAILED;
  }
  m_ipcBound.emplace_back(info.socket, "ipc://" + bound);
  return DL_OK;
}

uint32_t Broker::folderMode() const {
  const BrokerSettings settings = detail::brokerSettingsOf(m_system);
  uint32_t mode = (settings.ipcFolderMode & 0777) | 0700;
  // Whom the endpoints let in must get through the folders as well.
  if ((settings.ipcEndpointMode & 0070) != 0) mode |= 0050;
  if ((settings.ipcEndpointMode & 0007) != 0) mode |= 0005;
  return mode;
}

gid_t Broker::endpointGroup() const {
  const int64_t group = detail::brokerSettingsOf(m_system).ipcEndpointGroup;
  return group < 0 ? getegid() : static_cast<gid_t>(group);
}

DlResult Broker::lockBasePath() {
  if (m_basePath.empty()) return DL_OK;
  const std::string dir = dataLayerDir(m_basePath);
  std::string base = m_basePath;
  // Without the base folder there are no IPC endpoints to guard either.
  if (static_cast<int32_t>(createDirTreeRecursive(base.c_str())) < 0) {
    std::cerr << "base folder " << base << " cannot be created: no ipc endpoints" << std::endl;
    return DL_OK;
  }
  // The folders of the lock and the endpoints must be this process's own:
  // whoever else can write there could hold the lock or swap the endpoints.
  for (const std::string& folder : {dir, dir + "frontend/", dir + "backend/"}) {
    if (const DlResult own = ensureOwnFolder(folder, folderMode(), endpointGroup()); static_cast<int32_t>(own) < 0) return own;
  }
  const std::string lockFile = dir + "broker.lock";
  const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    std::cerr << "lock " << lockFile << " cannot be opened: " << std::strerror(errno) << std::endl;
    return DL_CREATION_FAILED;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    // A second broker on this base path would unlink the running broker's
    // IPC endpoints when binding its own.
    std::cout << "broker already running on base path " << m_basePath << std::endl;
    return DL_ALREADY_EXISTS;
  }
  m_lockFd = fd;
  return DL_OK;
}

void Broker::unlockBasePath() {
  if (m_lockFd >= 0) {
    flock(m_lockFd, LOCK_UN);
    close(m_lockFd);
    m_lockFd = -1;
  }
}

DlResult Broker::start() {
  if (m_thread) return DL_FAILED;
  if (const DlResult locked = lockBasePath(); static_cast<int32_t>(locked) < 0) return locked;
  m_thread = std::make_unique<std::thread>([this] { brokerThread(); });
  const uint32_t pauseMs = startPauseMs();
  sleepMs(pauseMs);
  m_control = zmq_socket(m_context, ZMQ_PAIR);
  zmq_connect(m_control, m_controlAddress);
  ZmqMessage ready(ZmqMessage::UNKNOWN, "", 0, Variant());
  ready.recv(m_control);
  if (m_internalProvider != nullptr) m_internalProvider->start();
  sleepMs(pauseMs);
  return DL_OK;
}

DlResult Broker::stop() {
  if (m_internalProvider != nullptr) m_internalProvider->stop();
  if (!m_thread) return DL_FAILED;
  ZmqMessage stopCommand(ZmqMessage::STOP, "", 0, Variant());
  stopCommand.send(m_control, uint64_t{0});
  m_thread->join();
  m_thread.reset();
  zmq_close(m_control);
  m_control = nullptr;
  unlockBasePath();
  return DL_OK;
}

std::string Broker::getBindNode(BindNode kind) const {
  std::lock_guard<std::mutex> guard(m_bindLock);
  auto it = m_bindNodes.find(kind);
  return it == m_bindNodes.end() ? std::string() : it->second;
}

std::string Broker::getServerPublicKey() const {
  return m_servers ? m_servers->getPublicKey() : std::string();
}

DlResult Broker::setTokenCheck(bool on) {
  return m_servers ? m_servers->setTokenCheck(on) : DlResult(DL_UNSUPPORTED);
}

DlResult Broker::bindTo(SocketInfo& info) {
  std::string& address = info.address;
  if (address.empty()) return DL_OK;
  if (address.rfind("tcp://", 0) == 0) {
    const std::string base = address;
    bool bound = false;
    for (int attempt = 0; attempt < kTcpBindAttempts; ++attempt) {
      const std::string candidate = base + ":" + std::to_string(info.port);
      if (zmq_bind(info.socket, candidate.c_str()) == 0) {
        bound = true;
        break;
      }
      info.port += 2;
    }
    if (!bound) return DL_FAILED;
    address = "tcp://127.0.0.1:" + std::to_string(info.port);
  } else if (address.rfind("ipc://", 0) == 0) {
    const std::string dir = address.substr(6);
    BROKER_TRACE_MSG("create dir cmd \"mkdir -p %s\"", dir.c_str());
    std::cout << "create dir " << dir << std::endl;
    int folder = -1;
    if (static_cast<int32_t>(openOwnFolder(dir, folderMode(), endpointGroup(), folder)) < 0) {
      BROKER_TRACE_WARN("can't create dir \"%s\"", dir.c_str());
      std::cout << "can't create dir " << dir << std::endl;
      return DL_FAILED;
    }
    const DlResult bound = bindIpc(info, dir, folder);
    close(folder);
    if (static_cast<int32_t>(bound) < 0) return bound;
  } else if (zmq_bind(info.socket, address.c_str()) != 0) {
    std::cout << "can't bind to " << address << std::endl;
    return DL_FAILED;
  }
  if (info.kind != BindNode::INTERNAL) {
    std::lock_guard<std::mutex> guard(m_bindLock);
    m_bindNodes[info.kind] = address;
  }
  return DL_OK;
}

void Broker::brokerThread() {
  pthread_setname_np(pthread_self(), "dl_broker");
  void* control = zmq_socket(m_context, ZMQ_PAIR);
  m_frontend = zmq_socket(m_context, ZMQ_ROUTER);
  m_backend = zmq_socket(m_context, ZMQ_ROUTER);
  // Read once: ports, high-water mark and endpoint rights stay as the
  // sockets were made.
  const BrokerSettings settings = detail::brokerSettingsOf(m_system);
  // Without secured servers the IPC and TCP endpoints share these sockets:
  // limit what peers of other processes may send. With them, their own
  // sockets carry those limits and these only in-process traffic.
  for (void* socket : {m_frontend, m_backend}) {
    if (m_servers) break;
    const int64_t maxSize = settings.serverMaxMessageSize;
    zmq_setsockopt(socket, ZMQ_MAXMSGSIZE, &maxSize, sizeof maxSize);
    setSocketInt(socket, ZMQ_SNDHWM, static_cast<int>(settings.serverZmqHighWaterMark));
    setSocketInt(socket, ZMQ_RCVHWM, static_cast<int>(settings.serverZmqHighWaterMark));
  }
  // A client that does not read must neither stall the broker thread nor
  // lose its messages unnoticed: the frontend refuses at once what it cannot
  // deliver, and the routing counts it.
  // Both routers refuse at once what a peer cannot take: it waits in the
  // peer's outgoing queue instead of being dropped by ZeroMQ.
  for (void* socket : {m_frontend, m_backend}) {
    setSocketInt(socket, ZMQ_ROUTER_MANDATORY, 1);
    setSocketInt(socket, ZMQ_SNDTIMEO, 0);
  }

  void* frontend = m_frontend;
  std::vector<SocketInfo> polled(3);
  polled[0] = {m_frontend, BindNode::INPROC_FRONTEND, endpoints::kInprocFrontend, 0,
               [this](ZmqMessage& message, void* socket) {
                 m_communication.handleFrontend(message, socket);
                 return false;
               }};
  polled[1] = {m_backend, BindNode::INPROC_BACKEND, endpoints::kInprocBackend, 0,
               [this, frontend](ZmqMessage& message, void* socket) {
                 m_communication.handleBackend(message, socket, frontend);
                 return false;
               }};
  polled[2] = {control, BindNode::INTERNAL, m_controlAddress, 0, [](ZmqMessage& message, void*) {
                 return message.getMessageType(0).type == ZmqMessage::STOP;
               }};

  std::vector<SocketInfo> endpoints;
  ServerCurveMQ* servers = m_servers.get();
  if (servers != nullptr) {
    servers->start();
    servers->setMaxMessageSize(settings.serverMaxMessageSize);
    servers->setZmqHwm(settings.serverZmqHighWaterMark);
    servers->setOutgoing(&m_communication.getOutgoing());
    // The in-process backend carries only the host's own providers now.
    m_communication.setHostBackend(m_backend);
    m_communication.setPeerNamePlace(kPeerNamePlace);
    servers->addSockets(polled, [this, frontend](ZmqMessage& message, void* socket) {
      m_communication.handleBackend(message, socket, frontend);
      return false;
    });
  }
  if (servers == nullptr && settings.tcpPortFrontend != 0) {
    endpoints.push_back({m_frontend, BindNode::TCP_FRONTEND, std::string("tcp://127.0.0.1"), settings.tcpPortFrontend, {}});
  }
  if (servers == nullptr && settings.tcpPortBackend != 0) {
    endpoints.push_back({m_backend, BindNode::TCP_BACKEND, std::string("tcp://127.0.0.1"), settings.tcpPortBackend, {}});
  }
  if (servers == nullptr && !m_basePath.empty()) {
    const std::string dir = dataLayerDir(m_basePath);
    endpoints.push_back({m_frontend, BindNode::IPC_FRONTEND, "ipc://" + dir + "frontend/", endpoints::kClientPort, {}});
    endpoints.push_back({m_backend, BindNode::IPC_BACKEND, "ipc://" + dir + "backend/", endpoints::kProviderPort, {}});
  }

  // Peers are bounded before the first one can connect: a handshake must
  // end in time, connections that were never admitted are bounded apart
  // from the sessions, and the guard keeps their number below what the
  // process's descriptor table can carry besides.
  ConnectionLimits limits;
  limits.maxConnections = settings.tcpMaxConnections;
  limits.maxPerAddress = settings.tcpMaxConnectionsPerAddress;
  limits.maxPending = settings.tcpMaxPendingConnections;
  limits.maxPendingPerAddress = settings.tcpMaxPendingPerAddress;
  limits.ipcMaxConnections = settings.ipcMaxConnections;
  limits.ipcMaxPending = settings.ipcMaxPendingConnections;
  // The guard also reports the ends of the clients' connections, whose
  // subscriptions end with them.
  ConnectionGuard guard(m_context, limits);
  std::set<void*> watched;
  std::set<void*> clientSockets;
  // Sockets whose messages make their connection a session at once; the
  // servers' TCP sockets ask the guard once a token passed.
  std::set<void*> admitAll;
  std::set<void*> checked;
  for (std::vector<SocketInfo>* list : {&polled, &endpoints}) {
    for (const SocketInfo& info : *list) {
      const bool tcp = info.kind == BindNode::TCP_FRONTEND || info.kind == BindNode::TCP_BACKEND;
      const bool ipc = info.kind == BindNode::IPC_FRONTEND || info.kind == BindNode::IPC_BACKEND;
      const bool client = info.kind == BindNode::TCP_FRONTEND || info.kind == BindNode::IPC_FRONTEND;
      if (!tcp && !ipc) continue;
      if (tcp) setSocketInt(info.socket, ZMQ_HANDSHAKE_IVL, static_cast<int>(settings.tcpHandshakeTimeout));
      if (client) clientSockets.insert(info.socket);
      if (tcp && servers != nullptr) checked.insert(info.socket);
      if (!watched.insert(info.socket).second) continue;
      if (!guard.watch(info.socket, client)) {
        BROKER_TRACE_WARN("Connections of \"%s\" are not bounded", info.address.c_str());
      }
    }
  }
  for (void* socket : watched) {
    if (checked.count(socket) == 0) admitAll.insert(socket);
  }
  if (servers != nullptr) servers->setAdmission([&guard](int fd) { return guard.admit(fd); });
  guard.start();
  const auto endConnections = [this, &guard] {
    for (const int fd : guard.takeEnded()) m_communication.connectionEnded(fd);
  };

  std::vector<zmq_pollitem_t> items;
  std::vector<bool> fromClients;
  std::vector<bool> admitted;
  for (const SocketInfo& info : polled) {
    items.push_back({info.socket, 0, ZMQ_POLLIN, 0});
    fromClients.push_back(clientSockets.count(info.socket) != 0);
    admitted.push_back(admitAll.count(info.socket) != 0);
  }
  void* ended = guard.endedSocket();
  if (ended != nullptr) items.push_back({ended, 0, ZMQ_POLLIN, 0});
  for (SocketInfo& info : polled) bindTo(info);
  for (SocketInfo& info : endpoints) bindTo(info);

  {
    ZmqMessage ready(ZmqMessage::PING, "", 0, Variant());
    ready.send(control, uint64_t{0});
  }

  TimeoutHandler& timers = m_communication.m_timeoutHandler;
  bool running = true;
  while (running) {
    const uint32_t next = timers.getNextTimeout();
    long timeout = next == 0xFFFFFFFFu ? -1L : static_cast<long>(next);
    // A ROUTER cannot tell which peer became writable: what waits is
    // retried every millisecond and after every pass.
    const bool waiting = m_communication.getOutgoing().waiting();
    if (waiting && (timeout < 0 || timeout > 1)) timeout = 1;
    const int rc = zmq_poll(items.data(), static_cast<int>(items.size()), timeout);
    if (rc > 0) {
      for (size_t i = 0; i < polled.size(); ++i) {
        if ((items[i].revents & ZMQ_POLLIN) == 0) continue;
        ZmqMessage message(ZmqMessage::UNKNOWN, "", 0, Variant());
        if (static_cast<int32_t>(message.recv(items[i].socket)) < 0) continue;
        if (fromClients[i]) {
          // Ends first: a descriptor may have been taken again since.
          endConnections();
        }
        // A request of a connection beyond the sessions' bounds is refused;
        // answers go on.
        if (admitted[i] && !guard.admit(sourceFd(message)) &&
            !(message.getMessageType(0).response && message.getMessageType(0).type != ZmqMessage::REGISTER)) {
          message.setStatusCode(DL_TOO_MANY_OPERATIONS, 0);
          m_communication.getOutgoing().send(items[i].socket, message);
          continue;
        }
        if (fromClients[i]) m_communication.notePeerMessage(message, sourceFd(message));
        if (polled[i].handler(message, items[i].socket)) {
          running = false;
          break;
        }
      }
      if (ended != nullptr && (items.back().revents & ZMQ_POLLIN) != 0) {
        while (zmq_recv(ended, nullptr, 0, ZMQ_DONTWAIT) >= 0) {
        }
        endConnections();
      }
    }
    timers.handleTimeouts();
    m_communication.dropSilentProviders();
    if (m_communication.getOutgoing().waiting()) m_communication.flushOutgoing();
  }

  // Under the name they were bound with; the servers close theirs next.
  for (const auto& [socket, bound] : m_ipcBound) zmq_unbind(socket, bound.c_str());
  m_ipcBound.clear();
  if (servers != nullptr) {
    servers->setAdmission({});
    servers->setOutgoing(nullptr);
    servers->stop();
  }
  guard.stop();
  m_communication.getOutgoing().forget(m_frontend);
  m_communication.getOutgoing().forget(m_backend);
  zmq_unbind(m_frontend, endpoints::kInprocFrontend);
  zmq_unbind(m_backend, endpoints::kInprocBackend);
  zmq_unbind(control, m_controlAddress);
  zmq_close(m_frontend);
  zmq_close(m_backend);
  zmq_close(control);
  m_frontend = nullptr;
  m_backend = nullptr;
}

}  // namespace comm::datalayer
