#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <condition_variable>
#include <list>
#include <mutex>
#include <set>
#include <thread>

#include "platform/devservices/cert_maker.h"
#include "platform/devservices/tunnel_standins.h"

namespace platform::devservices {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

struct LocalWebServer::Impl {
  explicit Impl(TestCa& ca) : ca(ca), ctx(asio::ssl::context::tls_server) {}
  TestCa& ca;
  asio::io_context ioc;  // sync operations only
  asio::ssl::context ctx;
  int listenFd = -1;
  int port = 0;
  std::thread acceptThread;

  mutable std::mutex lock;
  mutable std::condition_variable wake;
  bool stopping = false;             // under lock
  std::set<int> fds;                 // under lock: open connections
  std::list<std::thread> threads;    // under lock
  uint64_t eventSerial = 0;          // under lock: pushes so far
  std::vector<std::string> events;   // under lock: every push
  bool eventsEnded = false;          // under lock
  int openStreams = 0;               // under lock
  int closedStreams = 0;             // under lock
  int closedSockets = 0;             // under lock
  std::vector<std::string> targets;  // under lock
  std::vector<std::string> hosts;    // under lock
  std::vector<std::vector<std::string>> headerNames;  // under lock

  void serve(int fd);
  template <class Stream>
  void route(Stream& stream, beast::flat_buffer& buffer, http::request<http::string_body>& req);
  template <class Stream>
  void events_(Stream& stream, const std::string& type);
};

namespace {

template <class Stream>
bool writeAll(Stream& stream, const std::string& data) {
  error_code ec;
  asio::write(stream, asio::buffer(data), ec);
  return !ec;
}

std::string chunk(const std::string& data) {
  char size[20];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

}  // namespace

template <class Stream>
void LocalWebServer::Impl::events_(Stream& stream, const std::string& type) {
  size_t next;
  {
    // Pushes from here on are this stream's, also those made while the
    // head is on its way.
    std::lock_guard<std::mutex> guard(lock);
    ++openStreams;
    next = events.size();
    eventsEnded = false;
  }
  wake.notify_all();
  if (!writeAll(stream, "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                            "\r\nCache-Control: no-cache\r\nTransfer-Encoding: chunked\r\n\r\n")) {
    std::lock_guard<std::mutex> guard(lock);
    --openStreams;
    return;
  }
  for (;;) {
    std::string out;
    bool end = false;
    {
      std::unique_lock<std::mutex> guard(lock);
      wake.wait_for(guard, std::chrono::milliseconds(50),
                    [&] { return stopping || eventsEnded || events.size() > next; });
      if (stopping) break;
      while (next < events.size()) out += events[next++];
      end = eventsEnded;
    }
    // An empty chunk would end the body: probe the peer with nothing sent.
    if (!out.empty() && !writeAll(stream, chunk(out))) break;
    if (end) {
      writeAll(stream, "0\r\n\r\n");
      break;
    }
    if (out.empty()) {
      // Sees whether the agent closed the stream.
      const int fd = beast::get_lowest_layer(stream).native_handle();
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        char c;
        if (::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) break;
      }
    }
  }
  std::lock_guard<std::mutex> guard(lock);
  --openStreams;
  ++closedStreams;
  wake.notify_all();
}

template <class Stream>
void LocalWebServer::Impl::route(Stream& stream, beast::flat_buffer& buffer, http::request<http::string_body>& req) {
  const std::string target(req.target());
  const std::string path = target.substr(0, target.find('?'));
  {
    std::lock_guard<std::mutex> guard(lock);
    targets.push_back(target);
    hosts.push_back(std::string(req[http::field::host]));
    std::vector<std::string> names;
    for (const auto& f : req) names.push_back(std::string(f.name_string()));
    headerNames.push_back(names);
  }
  auto answer = [&](http::status status, const std::string& body, const std::string& type) {
    http::response<http::string_body> res(status, req.version());
    res.set(http::field::content_type, type);
    res.body() = body;
    res.prepare_payload();
    error_code ec;
    http::write(stream, res, ec);
  };
  if (path == "/echo") {
    answer(http::status::ok,
           std::string(req.method_string()) + " " + target + "\nhost=" + std::string(req[http::field::host]) +
               "\nbody=" + req.body(),
           "text/plain");
  } else if (path.rfind("/size/", 0) == 0) {
    answer(http::status::ok, std::string(std::stoul(path.substr(6)), 'a'), "application/octet-stream");
  } else if (path.rfind("/slow/", 0) == 0) {
    {
      std::unique_lock<std::mutex> guard(lock);
      if (wake.wait_for(guard, std::chrono::milliseconds(300), [&] { return stopping; })) return;
    }
    answer(http::status::ok, std::string(std::stoul(path.substr(6)), 's'), "application/octet-stream");
  } else if (path.rfind("/chunked/", 0) == 0) {
    size_t left = std::stoul(path.substr(9));
    if (!writeAll(stream, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    while (left > 0) {
      const size_t n = std::min<size_t>(left, 1000);
      if (!writeAll(stream, chunk(std::string(n, 'c')))) return;
      left -= n;
    }
    writeAll(stream, "0\r\n\r\n");
  } else if (path == "/redirect") {
    http::response<http::string_body> res(http::status::found, req.version());
    res.set(http::field::location, "/echo");
    res.prepare_payload();
    error_code ec;
    http::write(stream, res, ec);
  } else if (path == "/events") {
    events_(stream, "text/event-stream");
  } else if (path == "/events-upper") {
    events_(stream, "Text/Event-Stream");
  } else if (path == "/events-charset") {
    events_(stream, "text/event-stream; charset=utf-8");
  } else if (path == "/endless") {
    if (!writeAll(stream, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(lock);
        if (wake.wait_for(guard, std::chrono::milliseconds(20), [&] { return stopping; })) return;
      }
      if (!writeAll(stream, chunk("more\n"))) return;
    }
  } else if (path == "/badstatus") {
    writeAll(stream, "HTTP/1.1 abc nonsense\r\nContent-Length: 0\r\n\r\n");
  } else if (path == "/silent") {
    std::unique_lock<std::mutex> guard(lock);
    wake.wait(guard, [&] { return stopping; });
  } else if (path == "/ws" && websocket::is_upgrade(req)) {
    websocket::stream<Stream&> ws(stream);
    error_code ec;
    ws.accept(req, ec);
    if (ec) return;
    for (;;) {
      beast::flat_buffer message;
      ws.read(message, ec);
      if (ec) break;
      ws.text(ws.got_text());
      ws.write(message.data(), ec);
      if (ec) break;
    }
    std::lock_guard<std::mutex> guard(lock);
    ++closedSockets;
    wake.notify_all();
  } else {
    answer(http::status::not_found, "not found", "text/plain");
  }
  (void)buffer;
}

void LocalWebServer::Impl::serve(int fd) {
  {
    tcp::socket socket(ioc, tcp::v4(), fd);
    beast::ssl_stream<tcp::socket> stream(std::move(socket), ctx);
    error_code ec;
    stream.handshake(asio::ssl::stream_base::server, ec);
    if (!ec) {
      beast::flat_buffer buffer;
      for (;;) {
        http::request<http::string_body> req;
        http::read(stream, buffer, req, ec);
        if (ec) break;
        const bool keep = req.keep_alive() && !websocket::is_upgrade(req);
        route(stream, buffer, req);
        if (!keep) break;
      }
      stream.shutdown(ec);
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      fds.erase(fd);
    }
    // The socket closes fd here.
  }
}

LocalWebServer::LocalWebServer(TestCa& ca) : impl_(std::make_unique<Impl>(ca)) {}
LocalWebServer::~LocalWebServer() { stop(); }

bool LocalWebServer::start() {
  IssuedCertificate cert;
  if (!impl_->ca.issueServer("local-web", cert)) return false;
  error_code ec;
  impl_->ctx.use_certificate_chain_file(cert.certFile, ec);
  if (!ec) impl_->ctx.use_private_key_file(cert.keyFile, asio::ssl::context::pem, ec);
  if (ec) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  impl_->listenFd = fd;
  impl_->port = ntohs(addr.sin_port);
  impl_->acceptThread = std::thread([this] {
    for (;;) {
      const int c = ::accept4(impl_->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR) continue;
        return;
      }
      const int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard<std::mutex> guard(impl_->lock);
      if (impl_->stopping) {
        ::close(c);
        return;
      }
      impl_->fds.insert(c);
      impl_->threads.emplace_back([this, c] { impl_->serve(c); });
    }
  });
  return true;
}

void LocalWebServer::stop() {
  if (!impl_->acceptThread.joinable()) return;
  std::list<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->stopping = true;
    ::shutdown(impl_->listenFd, SHUT_RDWR);
    for (int fd : impl_->fds) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->wake.notify_all();
  impl_->acceptThread.join();
  ::close(impl_->listenFd);
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    threads.swap(impl_->threads);
  }
  for (auto& t : threads) t.join();
}

int LocalWebServer::port() const { return impl_->port; }
std::string LocalWebServer::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }

void LocalWebServer::pushEvents(const std::string& text) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->events.push_back(text);
  impl_->wake.notify_all();
}

void LocalWebServer::endEvents() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->eventsEnded = true;
  impl_->wake.notify_all();
}

int LocalWebServer::openEventStreams() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->openStreams;
}

bool LocalWebServer::waitEventStreams(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(impl_->lock);
  return impl_->wake.wait_for(guard, timeout, [&] { return impl_->openStreams >= count; });
}

int LocalWebServer::closedEventStreams() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->closedStreams;
}

int LocalWebServer::closedWebSockets() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->closedSockets;
}

std::vector<std::string> LocalWebServer::targets() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->targets;
}

std::vector<std::string> LocalWebServer::hosts() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->hosts;
}

std::vector<std::vector<std::string>> LocalWebServer::headerNames() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->headerNames;
}

int refusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // bound, never listened: connections are refused
  return ntohs(addr.sin_port);
}

// ------------------------------------------------------------ CONNECT proxy

struct ConnectProxy::Impl {
  int listenFd = -1;
  int port = 0;
  std::thread acceptThread;
  mutable std::mutex lock;
  bool stopping = false;
  std::set<int> fds;
  std::list<std::thread> threads;
  std::string requiredAuth;
  int refuseStatus = 0;
  std::string refuseReason;
  int connections = 0;
  std::string lastAuth;
  std::string lastTarget;

  void serve(int fd);
};

void ConnectProxy::Impl::serve(int fd) {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  std::string target;
  std::string auth;
  if (head.rfind("CONNECT ", 0) == 0) target = head.substr(8, head.find(' ', 8) - 8);
  const size_t at = head.find("\r\nProxy-Authorization: ");
  if (at != std::string::npos) {
    const size_t start = at + 23;
    auth = head.substr(start, head.find("\r\n", start) - start);
  }
  int status;
  std::string reason;
  {
    std::lock_guard<std::mutex> guard(lock);
    ++connections;
    lastAuth = auth;
    lastTarget = target;
    status = refuseStatus;
    reason = refuseReason;
    if (status == 0 && !requiredAuth.empty() && auth != requiredAuth) {
      status = 407;
      reason = "Proxy Authentication Required";
    }
  }
  int upstream = -1;
  if (status == 0) {
    const size_t colon = target.rfind(':');
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::atoi(target.c_str() + colon + 1)));
    ::inet_pton(AF_INET, target.substr(0, colon).c_str(), &addr.sin_addr);
    upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      status = 502;
      reason = "Bad Gateway";
    }
  }
  if (status != 0) {
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: 0\r\n\r\n";
    (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  } else {
    const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    (void)!::send(fd, ok.data(), ok.size(), MSG_NOSIGNAL);
    {
      std::lock_guard<std::mutex> guard(lock);
      fds.insert(upstream);
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {upstream, POLLIN, 0}};
    bool open = true;
    while (open && ::poll(p, 2, -1) > 0) {
      for (int i = 0; i < 2 && open; ++i) {
        if (p[i].revents == 0) continue;
        const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
        if (n <= 0 || ::send(p[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) open = false;
      }
    }
  }
  std::lock_guard<std::mutex> guard(lock);
  fds.erase(fd);
  ::close(fd);
  if (upstream >= 0) {
    fds.erase(upstream);
    ::close(upstream);
  }
}

ConnectProxy::ConnectProxy() : impl_(std::make_unique<Impl>()) {}
ConnectProxy::~ConnectProxy() { stop(); }

bool ConnectProxy::start() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  impl_->listenFd = fd;
  impl_->port = ntohs(addr.sin_port);
  impl_->acceptThread = std::thread([this] {
    for (;;) {
      const int c = ::accept4(impl_->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR) continue;
        return;
      }
      std::lock_guard<std::mutex> guard(impl_->lock);
      if (impl_->stopping) {
        ::close(c);
        return;
      }
      impl_->fds.insert(c);
      impl_->threads.emplace_back([this, c] { impl_->serve(c); });
    }
  });
  return true;
}

void ConnectProxy::stop() {
  if (!impl_->acceptThread.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->stopping = true;
    ::shutdown(impl_->listenFd, SHUT_RDWR);
    for (int fd : impl_->fds) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->acceptThread.join();
  ::close(impl_->listenFd);
  std::list<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    threads.swap(impl_->threads);
  }
  for (auto& t : threads) t.join();
}

int ConnectProxy::port() const { return impl_->port; }

void ConnectProxy::requireAuthorization(const std::string& value) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->requiredAuth = value;
}

void ConnectProxy::refuseWith(int status, const std::string& reason) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->refuseStatus = status;
  impl_->refuseReason = reason;
}

int ConnectProxy::connections() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->connections;
}

std::string ConnectProxy::lastAuthorization() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->lastAuth;
}

std::string ConnectProxy::lastTarget() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->lastTarget;
}

}  // namespace platform::devservices
