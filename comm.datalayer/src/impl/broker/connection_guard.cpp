/*
 * Counts the connections ZeroMQ accepts on the watched sockets and ends those beyond a bound. The
 * monitor events go to the guard's own thread: run() drains them into batches, and handle() first
 * passes on the ends that are to be reported and then updates the tables through accepted() and
 * disconnected(). admit() comes from other threads and turns a pending connection into a session,
 * so tables and counts share m_lock, while the list of ended descriptors has its own lock. Sockets
 * are watched before start(), and stop() joins the thread before the wake sockets are closed.
 */
#include "connection_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <zmq.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "broker_trace.h"

namespace comm::datalayer {

namespace {

void setInt(void* socket, int option, int value) { zmq_setsockopt(socket, option, &value, sizeof value); }

// Two PAIR sockets joined at an in-process address: `bound` and `connected`.
void pairAt(void* context, const std::string& address, void*& bound, void*& connected) {
  // Without linger, a message nobody reads cannot hold up the end of the context.
  bound = zmq_socket(context, ZMQ_PAIR);
  setInt(bound, ZMQ_LINGER, 0);
  zmq_bind(bound, address.c_str());
  connected = zmq_socket(context, ZMQ_PAIR);
  setInt(connected, ZMQ_LINGER, 0);
  zmq_connect(connected, address.c_str());
}

uint64_t descriptorLimit() {
  rlimit limit{};
  // An unlimited or unreadable limit counts as 1048576 entries, so the reserve stays computable:
  // an eighth is 131072, and descriptors from 917504 on fall into it.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1U << 20;
  return limit.rlim_cur;
}

// Port of a TCP endpoint text ("tcp://host:port"); 0 when it has none.
int endpointPort(const std::string& endpoint) {
  const size_t colon = endpoint.rfind(':');
  if (colon == std::string::npos) return 0;
  return std::atoi(endpoint.c_str() + colon + 1);
}

// The peer address of a TCP connection whose local port is `port`; empty
// when `fd` is no such connection (any more): a descriptor that is no socket
// fails getsockname. The descriptor is libzmq's, closed on its I/O thread.
std::string peerOf(int fd, int port) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t localSize = sizeof local;
  socklen_t peerSize = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 || local.ss_family != peer.ss_family) {
    return {};
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (local.ss_family == AF_INET) {
    // The number may belong to another TCP connection by now; a different local port shows that it
    // is not one of this endpoint.
    if (ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) != port) return {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
  } else if (local.ss_family == AF_INET6) {
    if (ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port) != port) return {};
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
  } else {
    return {};
  }
  return text;
}

// Whether `fd` is (still) an accepted stream socket of an ipc endpoint.
bool isIpc(int fd, const std::string& endpoint) {
  if (endpoint.rfind("ipc://", 0) != 0) return false;
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  int type = 0;
  socklen_t typeSize = sizeof type;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0 && local.ss_family == AF_UNIX &&
         getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 && type == SOCK_STREAM;
}

}  // namespace

// The guard's own address in the name keeps several guards on one context apart, as an inproc name
// can be bound only once.
ConnectionGuard::ConnectionGuard(void* context, ConnectionLimits limits) : m_context(context), m_limits(limits) {
  char address[48];
  std::snprintf(address, sizeof address, "inproc://connection-guard-%p", static_cast<void*>(this));
  m_wakeAddress = address;
}

// The thread polls the monitors, so it has to end before they are closed. The pair for ended
// connections outlives stop() and goes only here; a pointer from endedSocket() must not be used
// afterwards.
ConnectionGuard::~ConnectionGuard() {
  stop();
  for (void* monitor : m_monitors) zmq_close(monitor);
  m_monitors.clear();
  for (void** socket : {&m_endedIn, &m_endedOut}) {
    if (*socket != nullptr) zmq_close(*socket);
    *socket = nullptr;
  }
}

// Leaves the list empty, which is what makes handle() send a wake-up for the next end.
std::vector<int> ConnectionGuard::takeEnded() {
  std::lock_guard<std::mutex> lock(m_endedLock);
  return std::exchange(m_ended, {});
}

// The system hands out the lowest free number, so a high descriptor means a full table. With a
// limit of 1024 the eighth (128) exceeds the default 64 and the reserve starts at 896; with 256
// the 64 wins and it starts at 192.
bool ConnectionGuard::inReserve(const ConnectionLimits& limits, int fd, uint64_t limit) {
  const uint64_t reserve = std::max<uint64_t>(limits.descriptorReserve, limit / 8);
  return static_cast<uint64_t>(fd) + reserve >= limit;
}

// Refused once the thread runs: run() builds its poll list a single time and reads m_monitors and
// m_reportEnds without a lock.
bool ConnectionGuard::watch(void* socket, bool reportEnds) {
  if (m_thread.joinable()) return false;
  char address[64];
  std::snprintf(address, sizeof address, "inproc://connection-monitor-%p-%zu", static_cast<void*>(this),
                m_monitors.size());
  if (zmq_socket_monitor(socket, address, ZMQ_EVENT_ACCEPTED | ZMQ_EVENT_DISCONNECTED | ZMQ_EVENT_ACCEPT_FAILED) !=
      0) {
    return false;
  }
  void* monitor = zmq_socket(m_context, ZMQ_PAIR);
  setInt(monitor, ZMQ_LINGER, 0);
  if (zmq_connect(monitor, address) != 0) {
    zmq_close(monitor);
    // Ends the monitoring just switched on, as nobody would read its events.
    zmq_socket_monitor(socket, nullptr, 0);
    return false;
  }
  m_monitors.push_back(monitor);
  // Shares its index with m_monitors; run() relies on the two growing together.
  m_reportEnds.push_back(reportEnds);
  return true;
}

// With nothing to watch no thread is started, and endedSocket() stays null.
void ConnectionGuard::start() {
  if (m_thread.joinable() || m_monitors.empty()) return;
  pairAt(m_context, m_wakeAddress, m_wakeInner, m_wake);
  pairAt(m_context, m_wakeAddress + "-ended", m_endedIn, m_endedOut);
  m_thread = std::thread([this] { run(); });
}

void ConnectionGuard::stop() {
  if (!m_thread.joinable()) return;
  // Any message on the pair ends the loop in run(). The inner socket is the thread's until the
  // join, because a ZeroMQ socket must not be used by two threads at once.
  zmq_send(m_wake, "", 0, 0);
  m_thread.join();
  zmq_close(m_wake);
  zmq_close(m_wakeInner);
  m_wake = m_wakeInner = nullptr;
}

void ConnectionGuard::run() {
  pthread_setname_np(pthread_self(), "dl_tcp_guard");
  std::vector<zmq_pollitem_t> items;
  for (void* monitor : m_monitors) items.push_back({monitor, 0, ZMQ_POLLIN, 0});
  // Last in the list, so that the entries before it match m_monitors and back() is the stop
  // signal.
  items.push_back({m_wakeInner, 0, ZMQ_POLLIN, 0});
  while (true) {
    // Waits without a time limit. A signal only repeats the wait; another error, such as a
    // terminated context, ends the thread.
    if (zmq_poll(items.data(), static_cast<int>(items.size()), -1) < 0) {
      if (zmq_errno() == EINTR) continue;
      break;
    }
    // A stop goes before events that still wait; they are dropped.
    if ((items.back().revents & ZMQ_POLLIN) != 0) break;
    // All that waits at once: a connection that ended already (its
    // descriptor may be another's by now) is not touched.
    std::vector<Event> batch;
    for (size_t m = 0; m < m_monitors.size(); ++m) {
      void* monitor = m_monitors[m];
      while (true) {
        zmq_msg_t head;
        zmq_msg_init(&head);
        // Every monitor is read until it is empty, whether or not poll named it, so that an accept
        // and its end land in one batch where possible.
        if (zmq_msg_recv(&head, monitor, ZMQ_DONTWAIT) < 0) {
          zmq_msg_close(&head);
          break;
        }
        Event event;
        event.report = m_reportEnds[m];
        // A monitor event starts with a frame of 6 bytes: 2 for the event and 4 for its value, in
        // host order. They are copied out because the value is not aligned.
        const bool valid = zmq_msg_size(&head) == 6;
        if (valid) {
          const auto* data = static_cast<const uint8_t*>(zmq_msg_data(&head));
          uint32_t value = 0;
          std::memcpy(&event.id, data, 2);
          std::memcpy(&value, data + 2, 4);
          event.value = static_cast<int>(value);
        }
        const bool more = zmq_msg_more(&head) != 0;
        zmq_msg_close(&head);
        if (more) {
          zmq_msg_t endpoint;
          zmq_msg_init(&endpoint);
          // The frames of a message arrive together, so this does not block. The endpoint is taken
          // even when the head is invalid; otherwise it would be read as the next head.
          if (zmq_msg_recv(&endpoint, monitor, 0) >= 0) {
            event.endpoint.assign(static_cast<const char*>(zmq_msg_data(&endpoint)), zmq_msg_size(&endpoint));
          }
          zmq_msg_close(&endpoint);
        }
        if (valid) batch.push_back(std::move(event));
      }
    }
    handle(batch);
  }
}

void ConnectionGuard::handle(const std::vector<Event>& batch) {
  std::vector<int> ended;
  for (const Event& event : batch) {
    if (event.report && event.id == ZMQ_EVENT_DISCONNECTED) ended.push_back(event.value);
  }
  if (!ended.empty()) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(m_endedLock);
      // Only the step from empty to filled wakes the reader: ends of 12 and 15 on an empty list
      // send one message, and 17 before the next takeEnded() sends none.
      wake = m_ended.empty();
      m_ended.insert(m_ended.end(), ended.begin(), ended.end());
    }
    // One wake-up covers all that wait until they are taken.
    if (wake) zmq_send(m_endedOut, "", 0, ZMQ_DONTWAIT);
  }
  for (size_t i = 0; i < batch.size(); ++i) {
    const Event& event = batch[i];
    if (event.id == ZMQ_EVENT_ACCEPTED) {
      // With "accepted 20, disconnected 20" in one batch, number 20 may already be another file,
      // so accepted() must not query it or shut it down. Only an older entry under 20 is dropped;
      // the later event then finds nothing.
      const bool over = std::any_of(batch.begin() + static_cast<long>(i) + 1, batch.end(), [&](const Event& later) {
        return later.id == ZMQ_EVENT_DISCONNECTED && later.value == event.value;
      });
      if (over) {
        disconnected(event.value);
        continue;
      }
      accepted(event.value, event.endpoint);
    } else if (event.id == ZMQ_EVENT_DISCONNECTED) {
      disconnected(event.value);
    } else if (event.id == ZMQ_EVENT_ACCEPT_FAILED) {
      BROKER_TRACE_WARN("TCP accept failed: %s", std::strerror(event.value));
    }
  }
}

void ConnectionGuard::noteRefused(const char* what, const std::string& from) {
  const uint64_t refused = ++m_refused;
  // Every refusal would flood the trace under an attack.
  if ((refused & (refused - 1)) == 0) {
    BROKER_TRACE_WARN("%s connection from %s closed (%zu TCP and %zu ipc open, %llu closed)", what, from.c_str(),
                      m_count.load(), m_ipcCount.load(), static_cast<unsigned long long>(refused));
  }
}

// The counted flag makes a second call harmless: an evicted connection is uncounted at once and
// comes here again when its end is reported. An address without connections leaves the map, so the
// map does not grow with every peer ever seen.
void ConnectionGuard::uncount(Connection& connection) {
  if (!connection.counted) return;
  connection.counted = false;
  Counts& kind = connection.ipc ? m_ipc : m_tcp;
  size_t& slot = connection.session ? kind.sessions : kind.pending;
  if (slot > 0) --slot;
  if (!connection.ipc) {
    const auto peer = m_perAddress.find(connection.address);
    if (peer != m_perAddress.end()) {
      size_t& from = connection.session ? peer->second.sessions : peer->second.pending;
      if (from > 0) --from;
      if (peer->second.sessions == 0 && peer->second.pending == 0) m_perAddress.erase(peer);
    }
    --m_count;
  } else {
    --m_ipcCount;
  }
}

bool ConnectionGuard::evictOldest(bool ipc, const std::string& address) {
  auto oldest = m_connections.end();
  for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
    const Connection& c = it->second;
    // Connections already evicted stay in the table uncounted until they end. Skipping them makes
    // each call free a different slot, on which the loops in accepted() depend.
    if (!c.counted || c.session || c.ipc != ipc || (!address.empty() && c.address != address)) continue;
    if (oldest == m_connections.end() || c.order < oldest->second.order) oldest = it;
  }
  if (oldest == m_connections.end()) return false;
  // The slot is free from here on, before ZeroMQ has noticed the close.
  uncount(oldest->second);
  noteRefused(ipc ? "Pending ipc" : "Pending TCP", ipc ? std::string("a local process") : oldest->second.address);
  // shutdown and not close: the descriptor is still libzmq's, and closing it here would let its
  // number be reused under libzmq.
  shutdown(oldest->first, SHUT_RDWR);
  return true;
}

void ConnectionGuard::accepted(int fd, const std::string& endpoint) {
  std::lock_guard<std::mutex> lock(m_lock);
  // A descriptor seen again without its end is a new connection on it.
  const auto before = m_connections.find(fd);
  if (before != m_connections.end()) {
    uncount(before->second);
    m_connections.erase(before);
  }
  Connection connection;
  connection.address = peerOf(fd, endpointPort(endpoint));
  connection.ipc = connection.address.empty() && isIpc(fd, endpoint);
  // Ended already, or not a connection of this endpoint. It stays unknown, and admit() lets
  // unknown descriptors pass.
  if (connection.address.empty() && !connection.ipc) return;
  const std::string from = connection.ipc ? std::string("a local process") : connection.address;
  if (inReserve(m_limits, fd, descriptorLimit())) {
    noteRefused(connection.ipc ? "ipc" : "TCP", from);
    shutdown(fd, SHUT_RDWR);
    // Kept uncounted, so it takes no slot; disconnected() removes it.
    m_connections[fd] = std::move(connection);
    return;
  }
  // Room for the newcomer among the pending ones: the oldest goes.
  if (connection.ipc) {
    while (m_ipc.pending >= m_limits.ipcMaxPending && evictOldest(true, {})) {
    }
  } else {
    // The address is handled before the total, so a peer at its own bound loses its own oldest
    // connection and not another peer's. At 32 pending one goes and the newcomer is the 32nd
    // again. The entry is looked up anew each round because uncount() may erase it.
    while (m_perAddress[connection.address].pending >= m_limits.maxPendingPerAddress &&
           evictOldest(false, connection.address)) {
    }
    while (m_tcp.pending >= m_limits.maxPending && evictOldest(false, {})) {
    }
  }
  // The loops stop above a bound only when nothing is left to evict.
  const bool full = connection.ipc ? m_ipc.pending >= m_limits.ipcMaxPending
                                   : m_tcp.pending >= m_limits.maxPending ||
                                         m_perAddress[connection.address].pending >= m_limits.maxPendingPerAddress;
  if (full) {
    // Bounds of 0.
    if (!connection.ipc && m_perAddress[connection.address].pending == 0 &&
        m_perAddress[connection.address].sessions == 0) {
      m_perAddress.erase(connection.address);
    }
    noteRefused(connection.ipc ? "ipc" : "TCP", from);
    shutdown(fd, SHUT_RDWR);
  } else {
    connection.counted = true;
    connection.order = ++m_order;
    if (connection.ipc) {
      ++m_ipc.pending;
      ++m_ipcCount;
    } else {
      ++m_perAddress[connection.address].pending;
      ++m_tcp.pending;
      ++m_count;
    }
  }
  m_connections[fd] = std::move(connection);
}

// Cheap for repeated messages: a session passes at once. Both TCP bounds are tested before a
// counter moves, so a refusal changes nothing and a later message can try again. With 128 sessions
// from one address the next waits until one of them ends.
bool ConnectionGuard::admit(int fd) {
  std::lock_guard<std::mutex> lock(m_lock);
  const auto found = m_connections.find(fd);
  if (found == m_connections.end() || !found->second.counted || found->second.session) return true;
  Connection& connection = found->second;
  if (connection.ipc) {
    if (m_ipc.sessions >= m_limits.ipcMaxConnections) return false;
    --m_ipc.pending;
    ++m_ipc.sessions;
  } else {
    Counts& from = m_perAddress[connection.address];
    if (from.sessions >= m_limits.maxPerAddress || m_tcp.sessions >= m_limits.maxConnections) return false;
    --from.pending;
    ++from.sessions;
    --m_tcp.pending;
    ++m_tcp.sessions;
  }
  // Must change together with the counters, since uncount() picks the slot to lower by this flag.
  connection.session = true;
  return true;
}

void ConnectionGuard::disconnected(int fd) {
  std::lock_guard<std::mutex> lock(m_lock);
  const auto found = m_connections.find(fd);
  if (found == m_connections.end()) return;
  uncount(found->second);
  m_connections.erase(found);
}

}  // namespace comm::datalayer
