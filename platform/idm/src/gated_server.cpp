#include "platform/idm/gated_server.h"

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

namespace platform::idm {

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

// One connection as httplib's request handling reads and writes it: the
// request comes from what the gate read, and the peer is never waited for
// beyond it; every wait to write ends after the idle time.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int fd, SSL* ssl, int idleMs, const std::string& request)
      : m_fd(fd), m_ssl(ssl), m_idleMs(idleMs), m_request(request) {}

  bool is_readable() const override { return m_read < m_request.size(); }
  bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_idleMs); }

  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, m_request.size() - m_read);
    std::memcpy(ptr, m_request.data() + m_read, n);
    m_read += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
    return transfer([&] { return ::send(m_fd, ptr, static_cast<size_t>(chunk), MSG_NOSIGNAL); },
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
  // One write, waiting (at most the idle time each) while the socket or
  // the TLS layer asks to.
  template <typename Plain, typename Tls>
  ssize_t transfer(Plain plain, Tls tls) {
    for (;;) {
      if (m_ssl == nullptr) {
        const ssize_t n = plain();
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(m_fd, POLLOUT, m_idleMs)) return -1;
        continue;
      }
      const int n = tls();
      if (n > 0) return n;
      const int error = SSL_get_error(m_ssl, n);
      const bool waited = (error == SSL_ERROR_WANT_READ && waitFor(m_fd, POLLIN, m_idleMs)) ||
                          (error == SSL_ERROR_WANT_WRITE && waitFor(m_fd, POLLOUT, m_idleMs));
      if (!waited) return -1;
    }
  }

  int m_fd;
  SSL* m_ssl;
  int m_idleMs;
  const std::string& m_request;
  size_t m_read = 0;
};

bool iequalsPrefix(const std::string& text, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  if (text.size() < at + n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

std::string trimmedValue(const std::string& line, size_t from) {
  size_t begin = from;
  size_t end = line.size();
  while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
  return line.substr(begin, end - begin);
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "HTTP/1.1 <status>" with a short text body, the connection closed.
std::string plainAnswer(const char* status, const std::string& text) {
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
}

}  // namespace

RequestFrame::State RequestFrame::scan(std::string& bytes) {
  if (m_bodyStart == std::string::npos) {
    size_t end = bytes.find("\r\n\r\n", m_searchFrom);
    size_t length = 4;
    const size_t bare = bytes.find("\n\n", m_searchFrom);
    if (bare != std::string::npos && (end == std::string::npos || bare < end)) {
      end = bare;
      length = 2;
    }
    if (end == std::string::npos) {
      if (bytes.size() > m_headerBytes) return State::HeaderTooLarge;
      m_searchFrom = bytes.size() >= 3 ? bytes.size() - 3 : 0;
      return State::More;
    }
    if (end + length > m_headerBytes) return State::HeaderTooLarge;
    if (!headersDone(bytes, end, length)) return State::BodyTooLarge;
  }
  if (m_unclear) return State::Complete;
  if (!m_chunked) return bytes.size() - m_bodyStart >= m_length ? State::Complete : State::More;
  return chunks(bytes);
}

bool RequestFrame::continueDue() {
  const bool due = m_expect;
  m_expect = false;
  return due;
}

bool RequestFrame::headersDone(std::string& bytes, size_t end, size_t length) {
  size_t lineStart = bytes.find('\n');  // the request line ends there
  bool lengthSeen = false;
  size_t expectLine = std::string::npos;
  size_t expectEnd = 0;
  while (lineStart != std::string::npos && lineStart < end) {
    const size_t begin = lineStart + 1;
    size_t next = bytes.find('\n', begin);
    if (next == std::string::npos || next > end) next = end;
    const std::string line = bytes.substr(begin, next - begin);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      const std::string value = trimmedValue(line, colon + 1);
      if (iequalsPrefix(line, 0, "transfer-encoding:")) {
        m_chunked = m_chunked || lowered(value).find("chunked") != std::string::npos;
      } else if (iequalsPrefix(line, 0, "content-length:")) {
        const bool digits = !value.empty() && value.size() <= 18 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        const size_t parsed = digits ? std::stoull(value) : 0;
        m_unclear = m_unclear || !digits || (lengthSeen && parsed != m_length);
        m_length = parsed;
        lengthSeen = true;
      } else if (iequalsPrefix(line, 0, "expect:") && lowered(value) == "100-continue") {
        expectLine = begin;
        expectEnd = next + 1;
      }
    }
    lineStart = next == end ? std::string::npos : next;
  }
  m_bodyStart = end + length;
  if (m_chunked) m_length = 0;
  if (!m_unclear && m_length > m_bodyBytes) return false;
  if (expectLine != std::string::npos) {
    // Said by the gate, not again by httplib once the body is there.
    bytes.erase(expectLine, expectEnd - expectLine);
    m_bodyStart -= expectEnd - expectLine;
    m_expect = bytes.size() - m_bodyStart < m_length || m_chunked;
  }
  m_at = m_bodyStart;
  return true;
}

RequestFrame::State RequestFrame::chunks(const std::string& bytes) {
  // Chunk lines and trailers may add at most a header section's worth.
  if (bytes.size() - m_bodyStart > m_bodyBytes + m_headerBytes) return State::BodyTooLarge;
  for (;;) {
    if (m_phase == Phase::Data) {
      const size_t have = bytes.size() - m_at;
      if (have < m_remaining) {
        m_at += have;
        m_remaining -= have;
        return State::More;
      }
      m_at += m_remaining;
      m_remaining = 0;
      m_phase = Phase::Size;
    }
    const size_t lineEnd = bytes.find('\n', m_at);
    if (lineEnd == std::string::npos) return State::More;
    const std::string line = trimmedValue(bytes.substr(m_at, lineEnd - m_at), 0);
    m_at = lineEnd + 1;
    if (m_phase == Phase::Trailer) {
      if (line.empty()) return State::Complete;
      continue;
    }
    const size_t digits = std::min(line.find_first_not_of("0123456789abcdefABCDEF"), line.size());
    if (digits == 0 || digits > 15) {
      m_unclear = true;
      return State::Complete;
    }
    const size_t size = std::stoull(line.substr(0, digits), nullptr, 16);
    if (size == 0) {
      m_phase = Phase::Trailer;
      continue;
    }
    m_decoded += size;
    if (m_decoded > m_bodyBytes) return State::BodyTooLarge;
    m_remaining = size + 2;  // and the line end after the data
    m_phase = Phase::Data;
  }
}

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
    : GatedServer(tls, limits, [&handler](httplib::Server& server) {
        for (auto route : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put,
                           &httplib::Server::Patch, &httplib::Server::Delete}) {
          (server.*route)(".*", handler);
        }
      }) {}

GatedServer::GatedServer(const Tls* tls, GateLimits limits, const Routes& routes)
    : m_limits(limits), m_http(std::make_unique<Http>()) {
  m_http->set_payload_max_length(m_limits.bodyBytes);
  routes(*m_http);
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

int GatedServer::start(int port) {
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
  address.sin_port = htons(static_cast<uint16_t>(port));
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
  m_queuedBytes = 0;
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

void GatedServer::release(std::list<Waiting>& waiting, std::list<Waiting>::iterator it) {
  m_buffered -= it->request.size();
  closeConnection(it->fd, it->ssl);
  waiting.erase(it);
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
  release(waiting, chosen);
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
    connection.handshaken = !m_tls;
    connection.frame = std::make_unique<RequestFrame>(m_limits.headerBytes, m_limits.bodyBytes);
    if (m_tls) {
      connection.ssl = SSL_new(m_ctx);
      if (connection.ssl == nullptr || SSL_set_fd(connection.ssl, fd) != 1) {
        closeConnection(fd, connection.ssl);
        continue;
      }
      SSL_set_accept_state(connection.ssl);
    }
    waiting.push_back(std::move(connection));
  }
}

GatedServer::Read GatedServer::readRequest(Waiting& connection) {
  const size_t before = connection.request.size();
  bool received = false;
  Read outcome = Read::More;
  char chunk[16384];
  for (;;) {
    ssize_t n = 0;
    if (connection.ssl == nullptr) {
      n = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) outcome = errno == EAGAIN || errno == EWOULDBLOCK ? Read::More : Read::Gone;
      if (n == 0) outcome = Read::Gone;
    } else {
      const int r = SSL_read(connection.ssl, chunk, sizeof chunk);
      n = r;
      if (r <= 0) {
        const int error = SSL_get_error(connection.ssl, r);
        outcome = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? Read::More : Read::Gone;
        connection.events = error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
      }
    }
    if (n <= 0) break;
    connection.request.append(chunk, static_cast<size_t>(n));
    received = true;
    const RequestFrame::State state = connection.frame->scan(connection.request);
    if (state != RequestFrame::State::More) {
      outcome = state == RequestFrame::State::Complete         ? Read::Complete
                : state == RequestFrame::State::HeaderTooLarge ? Read::HeaderTooLarge
                                                               : Read::BodyTooLarge;
      break;
    }
    if (connection.frame->continueDue()) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      const bool sent = connection.ssl != nullptr
                            ? SSL_write(connection.ssl, kContinue, sizeof kContinue - 1) == sizeof kContinue - 1
                            : ::send(connection.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                                  static_cast<ssize_t>(sizeof kContinue - 1);
      if (!sent) {
        outcome = Read::Gone;
        break;
      }
    }
  }
  // What the frame took out of the headers counts no more.
  m_buffered = m_buffered - before + connection.request.size();
  if (received) {
    const long long now = nowMs();
    if (connection.requestDeadlineMs == 0) connection.requestDeadlineMs = now + m_limits.requestMs;
    connection.spoken = true;
    connection.deadlineMs = std::min(connection.requestDeadlineMs, now + m_limits.idleMs);
  }
  return outcome;
}

void GatedServer::keepBufferedBound(std::list<Waiting>& waiting) {
  while (m_buffered > m_limits.bufferedBytes) {
    auto largest = waiting.end();
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      if (!it->dropped && (largest == waiting.end() || it->request.size() > largest->request.size())) largest = it;
    }
    if (largest == waiting.end() || largest->request.empty()) return;
    // Closed at the next round: the gate may still hold it in its poll.
    m_buffered -= largest->request.size();
    std::string().swap(largest->request);
    largest->dropped = true;
    largest->deadlineMs = 0;
  }
}

void GatedServer::answerAndClose(Waiting& connection, const std::string& answer) {
  if (connection.ssl != nullptr) {
    (void)SSL_write(connection.ssl, answer.data(), static_cast<int>(answer.size()));
    (void)SSL_shutdown(connection.ssl);
  } else {
    (void)::send(connection.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  ::shutdown(connection.fd, SHUT_WR);
  // What the peer still sends is read away until it closes, so that the
  // answer is not lost to a reset.
  connection.closing = true;
  connection.events = POLLIN;
  connection.deadlineMs = nowMs() + kClosingMs;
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
      auto gone = it++;
      release(waiting, gone);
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
      Waiting& connection = *polled[i];
      if (fds[i + 2].revents == 0 || connection.dropped) continue;
      connection.spoken = true;
      bool failed = false;
      if (connection.closing) {
        char drain[4096];
        ssize_t n = 0;
        while ((n = ::recv(connection.fd, drain, sizeof drain, MSG_DONTWAIT)) > 0) {
        }
        failed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
      } else if (!connection.handshaken) {
        const int r = SSL_do_handshake(connection.ssl);
        const int error = r == 1 ? SSL_ERROR_NONE : SSL_get_error(connection.ssl, r);
        if (r == 1) {
          // Handshaken: its request is read here, holding no worker, until
          // it is whole or its time is over.
          connection.handshaken = true;
          connection.events = POLLIN;
          connection.deadlineMs = nowMs() + m_limits.idleMs;
        } else if (error == SSL_ERROR_WANT_READ) {
          connection.events = POLLIN;
        } else if (error == SSL_ERROR_WANT_WRITE) {
          connection.events = POLLOUT;
        } else {
          failed = true;
        }
      }
      if (!failed && !connection.closing && connection.handshaken) {
        switch (readRequest(connection)) {
          case Read::More:
            break;
          case Read::Gone:
            failed = true;
            break;
          case Read::HeaderTooLarge:
            answerAndClose(connection, plainAnswer("431 Request Header Fields Too Large",
                                                   "request line and headers take more than " +
                                                       std::to_string(m_limits.headerBytes) + " bytes\n"));
            break;
          case Read::BodyTooLarge:
            answerAndClose(connection, plainAnswer("413 Payload Too Large",
                                                   "the request body takes more than " +
                                                       std::to_string(m_limits.bodyBytes) + " bytes\n"));
            break;
          case Read::Complete:
            if (handOver(connection)) {
              waiting.erase(polled[i]);
              continue;
            }
            break;
        }
        if (connection.closing) {
          m_buffered -= connection.request.size();
          std::string().swap(connection.request);
        }
      }
      if (failed) release(waiting, polled[i]);
    }
    keepBufferedBound(waiting);
    if (fds[1].revents != 0) acceptAll(waiting);
  }
  for (Waiting& connection : waiting) closeConnection(connection.fd, connection.ssl);
  m_buffered = 0;
}

bool GatedServer::handOver(Waiting& connection) {
  std::unique_lock<std::mutex> guard(m_lock);
  // Read requests waiting for a worker are bounded in bytes as well.
  if (m_stopping || m_ready.size() >= std::max<size_t>(m_limits.queued, 1) ||
      (!m_ready.empty() && m_queuedBytes + connection.request.size() > m_limits.bufferedBytes)) {
    guard.unlock();
    answerAndClose(connection, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return false;
  }
  m_buffered -= connection.request.size();
  m_queuedBytes += connection.request.size();
  m_ready.push_back({connection.fd, connection.ssl, std::move(connection.request)});
  connection.fd = -1;
  connection.ssl = nullptr;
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
    Ready connection = std::move(m_ready.front());
    m_ready.pop_front();
    m_queuedBytes -= connection.request.size();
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

void GatedServer::serve(Ready& connection) {
  {
    ConnectionStream stream(connection.fd, connection.ssl, m_limits.idleMs, connection.request);
    m_http->serve(stream, connection.ssl);
  }
  // The request is not kept once answered.
  std::string().swap(connection.request);
  if (connection.ssl != nullptr) SSL_shutdown(connection.ssl);
}

}  // namespace platform::idm
