#include "gated_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform::devservices {

namespace {

// How long an answered 503 waits for its peer to go.
constexpr long long kClosingMs = 1000;
// How long accepting rests when no descriptor is left.
constexpr long long kAcceptPauseMs = 50;

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool waitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

std::string addressText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  }
  return text;
}

int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

// One connection as httplib's request handling reads and writes it: every
// wait for the peer ends after the idle time, and reading ends at the
// request's deadline however the peer spreads its bytes, so that a slow
// sender holds a worker no longer than that.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int fd, SSL* ssl, int idleMs, int requestMs)
      : m_fd(fd), m_ssl(ssl), m_idleMs(idleMs), m_readDeadlineMs(nowMs() + requestMs) {}

  bool is_readable() const override {
    return (m_ssl != nullptr && SSL_pending(m_ssl) > 0) || waitFor(m_fd, POLLIN, readWaitMs());
  }
  bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_idleMs); }

  ssize_t read(char* ptr, size_t size) override {
    const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
    return transfer(
        true, [&] { return ::recv(m_fd, ptr, static_cast<size_t>(chunk), 0); },
        [&] { return SSL_read(m_ssl, ptr, chunk); });
  }

  ssize_t write(const char* ptr, size_t size) override {
    const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
    return transfer(
        false, [&] { return ::send(m_fd, ptr, static_cast<size_t>(chunk), MSG_NOSIGNAL); },
        [&] { return SSL_write(m_ssl, ptr, chunk); });
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      ip = addressText(address);
      port = portOf(address);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      ip = addressText(address);
      port = portOf(address);
    }
  }
  socket_t socket() const override { return m_fd; }

 private:
  // One read or write, waiting (at most the idle time each) while the
  // socket or the TLS layer asks to; 0 only for a read at the peer's end.
  template <typename Plain, typename Tls>
  ssize_t transfer(bool reading, Plain plain, Tls tls) {
    for (;;) {
      if (m_ssl == nullptr) {
        const ssize_t n = plain();
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
            !waitFor(m_fd, reading ? POLLIN : POLLOUT, reading ? readWaitMs() : m_idleMs)) {
          return -1;
        }
        continue;
      }
      const int n = tls();
      if (n > 0) return n;
      const int error = SSL_get_error(m_ssl, n);
      if (!retry(error, reading)) return reading && error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
  }

  bool retry(int error, bool reading) const {
    const int waitMs = reading ? readWaitMs() : m_idleMs;
    if (error == SSL_ERROR_WANT_READ) return waitFor(m_fd, POLLIN, waitMs);
    if (error == SSL_ERROR_WANT_WRITE) return waitFor(m_fd, POLLOUT, waitMs);
    return false;
  }

  // The idle time, cut to what is left of the request's time; 0 once over.
  int readWaitMs() const {
    const long long left = m_readDeadlineMs - nowMs();
    return static_cast<int>(std::clamp<long long>(left, 0, m_idleMs));
  }

  int m_fd;
  SSL* m_ssl;
  int m_idleMs;
  long long m_readDeadlineMs;
};

}  // namespace

// httplib's routing and request handling, reached through its protected
// entry for a stream of one's own.
class GatedServer::Http : public httplib::Server {
 public:
  // Streamed answers go on while the server has a listening socket.
  void setListening(int fd) { svr_sock_ = fd; }
  void serve(httplib::Stream& stream, SSL* ssl) {
    bool closed = false;
    process_request(stream, true, closed, [ssl](httplib::Request& request) { request.ssl = ssl; });
  }
};

GatedServer::GatedServer(const Tls* tls, GateLimits limits, Handler handler)
    : m_limits(limits), m_http(std::make_unique<Http>()) {
  for (auto route : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put, &httplib::Server::Patch,
                     &httplib::Server::Delete}) {
    (m_http.get()->*route)(".*", handler);
  }
  if (tls == nullptr) return;
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  bool ok = ctx != nullptr && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
            SSL_CTX_use_certificate_chain_file(ctx, tls->certFile.c_str()) == 1 &&
            SSL_CTX_use_PrivateKey_file(ctx, tls->keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
            SSL_CTX_check_private_key(ctx) == 1;
  if (ok) {
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
    SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
  }
  if (ok && !tls->clientCaFile.empty()) {
    ok = SSL_CTX_load_verify_locations(ctx, tls->clientCaFile.c_str(), nullptr) == 1;
    if (ok) {
      SSL_CTX_set_client_CA_list(ctx, SSL_load_client_CA_file(tls->clientCaFile.c_str()));
      SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
  }
  if (!ok && ctx != nullptr) {
    SSL_CTX_free(ctx);
    ctx = nullptr;
  }
  m_ctx = ctx;
  m_tls = true;
}

GatedServer::~GatedServer() {
  stop();
  if (m_ctx != nullptr) SSL_CTX_free(m_ctx);
}

int GatedServer::start() {
  if (m_tls && m_ctx == nullptr) return 0;
  // A peer that went away while its answer is written must not end the
  // process: the TLS layer writes without MSG_NOSIGNAL.
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_listen < 0) return 0;
  const int yes = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 512) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(m_listen);
    m_listen = -1;
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopping = false;
  }
  m_http->setListening(m_listen);
  m_gate = std::thread([this] { gate(); });
  return ntohs(address.sin_port);
}

void GatedServer::stop() {
  m_http->setListening(-1);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopping = true;
    // Requests being read or answered end at once.
    for (const int fd : m_serving) ::shutdown(fd, SHUT_RDWR);
  }
  m_work.notify_all();
  if (m_wake[1] >= 0) {
    const char c = 'x';
    (void)!::write(m_wake[1], &c, 1);
  }
  if (m_gate.joinable()) m_gate.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    workers.swap(m_workers);
  }
  for (std::thread& worker : workers) worker.join();
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Ready& ready : m_ready) closeConnection(ready.fd, ready.ssl);
  m_ready.clear();
  m_idle = 0;
  if (m_listen >= 0) ::close(m_listen);
  m_listen = -1;
  for (int& fd : m_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void GatedServer::closeConnection(int fd, SSL* ssl) {
  if (ssl != nullptr) SSL_free(ssl);
  if (fd >= 0) ::close(fd);
}

bool GatedServer::dropOldest(std::list<Waiting>& waiting, const std::string& peer) {
  auto chosen = waiting.end();
  for (auto it = waiting.begin(); it != waiting.end(); ++it) {
    if (!peer.empty() && it->peer != peer) continue;
    // What came since the last poll counts: a request's first bytes follow
    // its connect at once, while others may connect faster than the gate
    // polls.
    char byte = 0;
    if (!it->spoken && ::recv(it->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) it->spoken = true;
    if (!it->spoken) {
      chosen = it;
      break;
    }
    if (chosen == waiting.end()) chosen = it;
  }
  if (chosen == waiting.end()) return false;
  closeConnection(chosen->fd, chosen->ssl);
  waiting.erase(chosen);
  return true;
}

void GatedServer::acceptAll(std::list<Waiting>& waiting) {
  for (;;) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors: the waiting queue of the listener is left alone
      // for a moment instead of being polled in a loop.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        m_acceptPausedUntilMs = nowMs() + kAcceptPauseMs;
      }
      return;
    }
    const std::string peer = addressText(address);
    size_t ofPeer = 0;
    for (const Waiting& w : waiting) ofPeer += w.peer == peer ? 1 : 0;
    if (ofPeer >= std::max<size_t>(m_limits.waitingPerPeer, 1)) dropOldest(waiting, peer);
    if (waiting.size() >= std::max<size_t>(m_limits.waitingTotal, 1)) dropOldest(waiting, "");
    Waiting connection;
    connection.fd = fd;
    connection.peer = peer;
    connection.deadlineMs = nowMs() + m_limits.handshakeMs;
    connection.events = POLLIN;
    if (m_tls) {
      connection.ssl = SSL_new(m_ctx);
      if (connection.ssl == nullptr || SSL_set_fd(connection.ssl, fd) != 1) {
        closeConnection(fd, connection.ssl);
        continue;
      }
      SSL_set_accept_state(connection.ssl);
    }
    waiting.push_back(connection);
  }
}

void GatedServer::gate() {
  std::list<Waiting> waiting;
  std::vector<pollfd> fds;
  std::vector<std::list<Waiting>::iterator> polled;
  for (;;) {
    const long long now = nowMs();
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (it->deadlineMs > now) {
        ++it;
        continue;
      }
      closeConnection(it->fd, it->ssl);
      it = waiting.erase(it);
    }
    const bool accepting = m_acceptPausedUntilMs <= now;
    fds.assign({{m_wake[0], POLLIN, 0}, {m_listen, static_cast<short>(accepting ? POLLIN : 0), 0}});
    polled.clear();
    long long next = accepting ? -1 : m_acceptPausedUntilMs;
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      fds.push_back({it->fd, it->events, 0});
      polled.push_back(it);
      next = next < 0 ? it->deadlineMs : std::min(next, it->deadlineMs);
    }
    const int timeout = next < 0 ? -1 : static_cast<int>(std::max<long long>(next - now, 0) + 1);
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    for (size_t i = 0; i < polled.size(); ++i) {
      if (fds[i + 2].revents == 0) continue;
      Waiting& connection = *polled[i];
      connection.spoken = true;
      bool ready = false;
      bool failed = false;
      if (connection.closing) {
        // What the peer still sends is read away until it closes, so that
        // the answer is not lost to a reset.
        char drain[4096];
        ssize_t n = 0;
        while ((n = ::recv(connection.fd, drain, sizeof drain, MSG_DONTWAIT)) > 0) {
        }
        failed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
      } else if (connection.ssl != nullptr && connection.handshaken) {
        // The request's first record has come (or the peer's end).
        ready = true;
      } else if (connection.ssl != nullptr) {
        const int r = SSL_do_handshake(connection.ssl);
        const int error = r == 1 ? SSL_ERROR_NONE : SSL_get_error(connection.ssl, r);
        ready = r == 1;
        if (error == SSL_ERROR_WANT_READ) {
          connection.events = POLLIN;
        } else if (error == SSL_ERROR_WANT_WRITE) {
          connection.events = POLLOUT;
        } else {
          failed = !ready;
        }
      } else {
        char byte = 0;
        const ssize_t n = ::recv(connection.fd, &byte, 1, MSG_PEEK);
        ready = n > 0;
        failed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
      }
      if (ready && connection.ssl != nullptr && !connection.handshaken && SSL_has_pending(connection.ssl) == 0) {
        // Handshaken but its request not yet sent: it waits here, holding
        // no worker, until its first bytes come or its idle time is over.
        connection.handshaken = true;
        connection.events = POLLIN;
        connection.deadlineMs = nowMs() + m_limits.idleMs;
        continue;
      }
      if (ready && !handOver(connection)) {
        // Answered 503: closed once the peer has read it and gone.
        connection.closing = true;
        connection.events = POLLIN;
        connection.deadlineMs = nowMs() + kClosingMs;
        continue;
      }
      if (ready) {
        connection.fd = -1;
        connection.ssl = nullptr;
      }
      if (ready || failed) {
        closeConnection(connection.fd, connection.ssl);
        waiting.erase(polled[i]);
      }
    }
    if (fds[1].revents != 0) acceptAll(waiting);
  }
  for (Waiting& connection : waiting) closeConnection(connection.fd, connection.ssl);
}

bool GatedServer::handOver(Waiting& connection) {
  std::unique_lock<std::mutex> guard(m_lock);
  if (m_stopping || m_ready.size() >= std::max<size_t>(m_limits.queued, 1)) {
    guard.unlock();
    // The caller learns why, as far as the socket takes it without waiting.
    static const char kBusy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (connection.ssl != nullptr) {
      (void)SSL_write(connection.ssl, kBusy, static_cast<int>(sizeof kBusy - 1));
      (void)SSL_shutdown(connection.ssl);
    } else {
      (void)::send(connection.fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::shutdown(connection.fd, SHUT_WR);
    return false;
  }
  m_ready.push_back({connection.fd, connection.ssl});
  if (m_idle == 0 && m_workers.size() < std::max<size_t>(m_limits.workers, 1)) {
    ++m_idle;
    m_workers.emplace_back([this] { work(); });
  }
  m_work.notify_one();
  return true;
}

void GatedServer::work() {
  std::unique_lock<std::mutex> guard(m_lock);
  for (;;) {
    m_work.wait(guard, [this] { return m_stopping || !m_ready.empty(); });
    if (m_stopping) return;
    const Ready connection = m_ready.front();
    m_ready.pop_front();
    --m_idle;
    m_serving.insert(connection.fd);
    guard.unlock();
    serve(connection);
    guard.lock();
    m_serving.erase(connection.fd);
    ++m_idle;
    closeConnection(connection.fd, connection.ssl);
  }
}

void GatedServer::serve(Ready connection) {
  ConnectionStream stream(connection.fd, connection.ssl, m_limits.idleMs, m_limits.requestMs);
  m_http->serve(stream, connection.ssl);
  if (connection.ssl != nullptr) SSL_shutdown(connection.ssl);
}

}  // namespace platform::devservices
