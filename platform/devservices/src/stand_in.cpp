#include "platform/devservices/stand_in.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/devservices/cert_maker.h"

namespace platform::devservices {

namespace {

bool iequals(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 1;
  if (path.empty() || path[0] != '/') return out;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string peerCommonName(const httplib::Request& request) {
  if (request.ssl == nullptr) return std::string();
  X509* cert = SSL_get1_peer_certificate(request.ssl);
  if (cert == nullptr) return std::string();
  char buffer[256] = {0};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buffer, sizeof buffer);
  X509_free(cert);
  return buffer;
}

}  // namespace

std::string percentDecode(const std::string& text, bool plusIsSpace) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else if (plusIsSpace && text[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return std::string();
}

size_t RecordedRequest::headerCount(const std::string& name) const { return headerValues(name).size(); }

std::vector<std::string> RecordedRequest::headerValues(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) out.push_back(v);
  }
  return out;
}

std::string Call::queryValue(const std::string& name) const {
  auto it = query.find(name);
  return it == query.end() ? std::string() : it->second;
}

bool Call::hasQuery(const std::string& name) const { return query.count(name) != 0; }

StandIn::StandIn(Security security, TestCa* ca, std::string name)
    : m_security(security), m_ca(ca), m_name(std::move(name)) {}

StandIn::~StandIn() { stop(); }

std::string StandIn::origin() const {
  return std::string(m_security == Security::Http ? "http" : "https") + "://127.0.0.1:" + std::to_string(m_port);
}

bool StandIn::startServer() {
  GatedServer::Tls tls;
  if (m_security != Security::Http) {
    IssuedCertificate cert;
    if (m_ca == nullptr || !m_ca->issueServer(m_name, cert)) return false;
    tls.certFile = cert.certFile;
    tls.keyFile = cert.keyFile;
    if (m_security == Security::MutualTls) tls.clientCaFile = m_ca->caFile();
  }
  m_server = std::make_unique<GatedServer>(
      m_security == Security::Http ? nullptr : &tls, m_limits,
      [this](const httplib::Request& request, httplib::Response& response) { dispatch(request, response); });
  m_port = m_server->start();
  if (m_port <= 0) {
    m_server.reset();
    return false;
  }
  return true;
}

bool StandIn::start() {
  if (m_server) return true;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopping = false;
  }
  return startServer();
}

bool StandIn::startUnix(const std::string& path) {
  if (m_server) return true;
  m_security = Security::Http;
  if (!start()) return false;
  m_relay = std::make_unique<UnixRelay>(path, m_port);
  if (!m_relay->start()) {
    stop();
    return false;
  }
  return true;
}

void StandIn::stop() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_relay) {
    m_relay->stop();
    m_relay.reset();
  }
  if (m_server) {
    m_server->stop();
    m_server.reset();
  }
}

void StandIn::answerNext(const Answer& answer, int count) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (int i = 0; i < count; ++i) m_scripted.push_back(answer);
}

void StandIn::setRequiredToken(const std::string& token) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_requiredToken = token;
}

void StandIn::setSilent(bool silent) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_silent = silent;
  }
  m_wake.notify_all();
}

void StandIn::setRecordBound(size_t bound) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_recordBound = bound;
  while (m_requests.size() > m_recordBound) m_requests.pop_front();
}

std::vector<RecordedRequest> StandIn::requests() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return {m_requests.begin(), m_requests.end()};
}

RecordedRequest StandIn::lastRequest() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requests.empty() ? RecordedRequest() : m_requests.back();
}

size_t StandIn::requestCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requests.size();
}

void StandIn::clearRequests() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_requests.clear();
}

void StandIn::route(const std::string& method, const std::string& pattern, Handler handler) {
  m_routes.push_back(Route{method, splitPath(pattern), std::move(handler)});
}

void StandIn::json(httplib::Response& response, int status, const std::string& body, const std::string& contentType) {
  response.status = status;
  response.set_content(body, contentType);
}

void StandIn::problem(httplib::Response& response, int status, const std::string& title) {
  const std::string body = R"({"type":"about:blank","title":")" + title + R"(","status":)" + std::to_string(status) + "}";
  json(response, status, body, "application/json");
}

bool StandIn::hasRoute(const std::string& method, const std::vector<std::string>& segments) const {
  for (const Route& r : m_routes) {
    if (r.method != method) continue;
    const bool rest = !r.segments.empty() && r.segments.back() == "{*}";
    if (rest ? segments.size() < r.segments.size() - 1 : r.segments.size() != segments.size()) continue;
    bool match = true;
    for (size_t i = 0; i < segments.size() && match; ++i) {
      if (rest && i == r.segments.size() - 1) break;
      match = r.segments[i] == "{}" || r.segments[i] == segments[i];
    }
    if (match) return true;
  }
  return false;
}

void StandIn::dispatch(const httplib::Request& request, httplib::Response& response) {
  if (!m_also.empty()) {
    const std::vector<std::string> segments = splitPath(request.target.substr(0, request.target.find('?')));
    if (!hasRoute(request.method, segments)) {
      for (StandIn* other : m_also) {
        if (other->hasRoute(request.method, segments)) return other->dispatch(request, response);
      }
    }
  }
  RecordedRequest record;
  record.method = request.method;
  record.target = request.target;
  const size_t q = request.target.find('?');
  record.path = request.target.substr(0, q);
  record.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
  for (const auto& [name, value] : request.headers) {
    // The server adds these itself; they were not on the wire.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    record.headers.emplace_back(name, value);
  }
  record.body = request.body;
  record.clientCommonName = peerCommonName(request);

  std::unique_lock<std::mutex> guard(m_lock);
  if (m_recordBound > 0) {
    while (m_requests.size() >= m_recordBound) m_requests.pop_front();
    m_requests.push_back(record);
  }
  m_wake.wait(guard, [this] { return !m_silent || m_stopping; });
  if (m_stopping) return;
  if (!m_scripted.empty()) {
    Answer answer = m_scripted.front();
    m_scripted.pop_front();
    guard.unlock();
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (!answer.body.empty() || !answer.contentType.empty()) {
      response.body = answer.body;
      if (!answer.contentType.empty()) response.set_header("Content-Type", answer.contentType);
    }
    return;
  }
  const std::string token = m_requiredToken;
  guard.unlock();
  if (!token.empty()) {
    bool found = false;
    for (const auto& v : record.headerValues("Authorization")) found = found || v == "Bearer " + token;
    if (!found) return problem(response, 401, "invalid token");
  }

  const std::vector<std::string> segments = splitPath(record.path);
  for (const Route& r : m_routes) {
    if (r.method != request.method) continue;
    const bool rest = !r.segments.empty() && r.segments.back() == "{*}";
    if (rest ? segments.size() < r.segments.size() - 1 : r.segments.size() != segments.size()) continue;
    Call call{request, {}, {}, record.clientCommonName};
    bool match = true;
    for (size_t i = 0; i < segments.size() && match; ++i) {
      if (rest && i == r.segments.size() - 1) {
        std::string joined;
        for (size_t k = i; k < segments.size(); ++k) joined += (k == i ? "" : "/") + percentDecode(segments[k], true);
        call.params.push_back(joined);
        break;
      }
      if (r.segments[i] == "{}") {
        call.params.push_back(percentDecode(segments[i], true));
      } else {
        match = r.segments[i] == segments[i];
      }
    }
    if (!match) continue;
    size_t start = 0;
    while (start < record.query.size()) {
      size_t end = record.query.find('&', start);
      if (end == std::string::npos) end = record.query.size();
      const std::string pair = record.query.substr(start, end - start);
      const size_t eq = pair.find('=');
      call.query.emplace(percentDecode(pair.substr(0, eq), true),
                         eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1), true));
      start = end + 1;
    }
    r.handler(call, response);
    return;
  }
  problem(response, 404, "no such resource");
}

// ---------------------------------------------------------------- UNIX relay

UnixRelay::UnixRelay(std::string path, int port) : m_path(std::move(path)), m_port(port) {}

UnixRelay::~UnixRelay() { stop(); }

bool UnixRelay::start() {
  sockaddr_un addr{};
  if (m_path.size() >= sizeof addr.sun_path) return false;
  if (::pipe2(m_wake, O_CLOEXEC) != 0) return false;
  m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen < 0) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, m_path.c_str(), m_path.size() + 1);
  ::unlink(m_path.c_str());
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0) {
    ::close(m_listen);
    m_listen = -1;
    return false;
  }
  m_thread = std::thread([this] { run(); });
  return true;
}

void UnixRelay::stop() {
  if (m_wake[1] >= 0) {
    const char c = 'x';
    (void)!::write(m_wake[1], &c, 1);
  }
  if (m_thread.joinable()) m_thread.join();
  std::vector<std::thread> pumps;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    pumps.swap(m_pumps);
  }
  for (auto& t : pumps) t.join();
  if (m_listen >= 0) {
    ::close(m_listen);
    m_listen = -1;
    ::unlink(m_path.c_str());
  }
  for (int& fd : m_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void UnixRelay::run() {
  for (;;) {
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(client);
      if (server >= 0) ::close(server);
      continue;
    }
    const int wake = m_wake[0];
    std::lock_guard<std::mutex> guard(m_lock);
    m_pumps.emplace_back([client, server, wake] {
      char buffer[16384];
      bool open[2] = {true, true};  // client->server, server->client
      while (open[0] || open[1]) {
        pollfd fds[3] = {{open[0] ? client : -1, POLLIN, 0}, {open[1] ? server : -1, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
          if (errno == EINTR) continue;
          break;
        }
        if (fds[2].revents != 0) break;
        for (int side = 0; side < 2; ++side) {
          if (!open[side] || fds[side].revents == 0) continue;
          const int from = side == 0 ? client : server;
          const int to = side == 0 ? server : client;
          const ssize_t n = ::read(from, buffer, sizeof buffer);
          if (n <= 0) {
            open[side] = false;
            ::shutdown(to, SHUT_WR);
            continue;
          }
          ssize_t done = 0;
          while (done < n) {
            const ssize_t w = ::send(to, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
            if (w <= 0) break;
            done += w;
          }
          if (done < n) {
            open[0] = open[1] = false;
          }
        }
        if (!open[1]) break;  // the server finished its answer
      }
      ::close(client);
      ::close(server);
    });
  }
}

}  // namespace platform::devservices
