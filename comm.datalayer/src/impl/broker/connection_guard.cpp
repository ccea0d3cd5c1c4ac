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
  bound = zmq_socket(context, ZMQ_PAIR);
  setInt(bound, ZMQ_LINGER, 0);
  zmq_bind(bound, address.c_str());
  connected = zmq_socket(context, ZMQ_PAIR);
  setInt(connected, ZMQ_LINGER, 0);
  zmq_connect(connected, address.c_str());
}

uint64_t descriptorLimit() {
  rlimit limit{};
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

}  // namespace

ConnectionGuard::ConnectionGuard(void* context, ConnectionLimits limits) : m_context(context), m_limits(limits) {
  char address[48];
  std::snprintf(address, sizeof address, "inproc://connection-guard-%p", static_cast<void*>(this));
  m_wakeAddress = address;
}

ConnectionGuard::~ConnectionGuard() {
  stop();
  for (void* monitor : m_monitors) zmq_close(monitor);
  m_monitors.clear();
  for (void** socket : {&m_endedIn, &m_endedOut}) {
    if (*socket != nullptr) zmq_close(*socket);
    *socket = nullptr;
  }
}

std::vector<int> ConnectionGuard::takeEnded() {
  std::lock_guard<std::mutex> lock(m_endedLock);
  return std::exchange(m_ended, {});
}

bool ConnectionGuard::refuses(const ConnectionLimits& limits, size_t fromAddress, size_t total, int fd,
                              uint64_t limit) {
  const uint64_t reserve = std::max<uint64_t>(limits.descriptorReserve, limit / 8);
  return fromAddress >= limits.maxPerAddress || total >= limits.maxConnections ||
         static_cast<uint64_t>(fd) + reserve >= limit;
}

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
    zmq_socket_monitor(socket, nullptr, 0);
    return false;
  }
  m_monitors.push_back(monitor);
  m_reportEnds.push_back(reportEnds);
  return true;
}

void ConnectionGuard::start() {
  if (m_thread.joinable() || m_monitors.empty()) return;
  pairAt(m_context, m_wakeAddress, m_wakeInner, m_wake);
  pairAt(m_context, m_wakeAddress + "-ended", m_endedIn, m_endedOut);
  m_thread = std::thread([this] { run(); });
}

void ConnectionGuard::stop() {
  if (!m_thread.joinable()) return;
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
  items.push_back({m_wakeInner, 0, ZMQ_POLLIN, 0});
  while (true) {
    if (zmq_poll(items.data(), static_cast<int>(items.size()), -1) < 0) {
      if (zmq_errno() == EINTR) continue;
      break;
    }
    if ((items.back().revents & ZMQ_POLLIN) != 0) break;
    // All that waits at once: a connection that ended already (its
    // descriptor may be another's by now) is not touched.
    std::vector<Event> batch;
    for (size_t m = 0; m < m_monitors.size(); ++m) {
      void* monitor = m_monitors[m];
      while (true) {
        zmq_msg_t head;
        zmq_msg_init(&head);
        if (zmq_msg_recv(&head, monitor, ZMQ_DONTWAIT) < 0) {
          zmq_msg_close(&head);
          break;
        }
        Event event;
        event.report = m_reportEnds[m];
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
      wake = m_ended.empty();
      m_ended.insert(m_ended.end(), ended.begin(), ended.end());
    }
    // One wake-up covers all that wait until they are taken.
    if (wake) zmq_send(m_endedOut, "", 0, ZMQ_DONTWAIT);
  }
  for (size_t i = 0; i < batch.size(); ++i) {
    const Event& event = batch[i];
    if (event.id == ZMQ_EVENT_ACCEPTED) {
      const bool over = std::any_of(batch.begin() + static_cast<long>(i) + 1, batch.end(), [&](const Event& later) {
        return later.id == ZMQ_EVENT_DISCONNECTED && later.value == event.value;
      });
      if (over) {
        m_connections.erase(event.value);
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

void ConnectionGuard::accepted(int fd, const std::string& endpoint) {
  // A descriptor seen again without its end is a new connection on it.
  disconnected(fd);
  Connection connection;
  connection.address = peerOf(fd, endpointPort(endpoint));
  if (connection.address.empty()) return;
  size_t& fromAddress = m_perAddress[connection.address];
  if (refuses(m_limits, fromAddress, m_count.load(), fd, descriptorLimit())) {
    if (fromAddress == 0) m_perAddress.erase(connection.address);
    const uint64_t refused = ++m_refused;
    // Every refusal would flood the trace under an attack.
    if ((refused & (refused - 1)) == 0) {
      BROKER_TRACE_WARN("TCP connection from %s refused (%zu open, %llu refused)", connection.address.c_str(),
                        m_count.load(), static_cast<unsigned long long>(refused));
    }
    shutdown(fd, SHUT_RDWR);
  } else {
    ++fromAddress;
    ++m_count;
    connection.counted = true;
  }
  m_connections[fd] = std::move(connection);
}

void ConnectionGuard::disconnected(int fd) {
  const auto found = m_connections.find(fd);
  if (found == m_connections.end()) return;
  if (found->second.counted) {
    const auto peer = m_perAddress.find(found->second.address);
    if (peer != m_perAddress.end() && --peer->second == 0) m_perAddress.erase(peer);
    --m_count;
  }
  m_connections.erase(found);
}

}  // namespace comm::datalayer
