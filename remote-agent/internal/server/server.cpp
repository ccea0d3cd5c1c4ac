#include "orvanet/server/server.h"

#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include "orvanet/fileserver/fileserver.h"
#include "orvanet/utils/os_functions.h"

namespace orvanet::server {
namespace {

using errors::Code;
using errors::Error;

// Serves on a listening socket made here (TCP or UNIX).
class boundServer final : public httplib::Server {
 public:
  void adopt(int fd) { svr_sock_ = fd; }
};

class serverImpl final : public Server {
 public:
  ~serverImpl() override { Shutdown(); }

  void Shutdown() override {
    if (stopping.exchange(true)) {
      if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
      return;
    }
    // The serving task may not have started listening yet: stop until it ends.
    while (!finished.load()) {
      http.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (thread.joinable()) thread.join();
  }
  int Port() const override { return port; }

  boundServer http;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::atomic<bool> finished{false};
  int port = 0;
};

struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
};

bool parseUrl(const std::string& text, ParsedUrl& url, std::string& error) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) {
    error = "missing protocol scheme";
    return false;
  }
  url.scheme = text.substr(0, colon);
  for (char& c : url.scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      error = "first path segment in URL cannot contain colon";
      return false;
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string rest = text.substr(colon + 1);
  if (rest.rfind("//", 0) == 0) {
    rest.erase(0, 2);
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    url.path = slash == std::string::npos ? "" : rest.substr(slash);
    const auto at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') {
      const auto close = authority.find(']');
      if (close == std::string::npos) {
        error = "missing ']' in host";
        return false;
      }
      url.host = authority.substr(1, close - 1);
      if (close + 1 < authority.size() && authority[close + 1] == ':') url.port = authority.substr(close + 2);
    } else {
      const auto pc = authority.rfind(':');
      url.host = authority.substr(0, pc);
      if (pc != std::string::npos) url.port = authority.substr(pc + 1);
    }
    for (char c : url.port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) {
        error = "invalid port \":" + url.port + "\" after host";
        return false;
      }
    }
  } else {
    url.path = rest;
  }
  return true;
}

Error listenTcp(const ParsedUrl& url, int& fd, int& port) {
  if (url.port.empty()) return Error(Code::Invalid, "listen tcp " + url.host + ": missing port in address");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* result = nullptr;
  const char* host = url.host.empty() ? nullptr : url.host.c_str();
  if (int rc = getaddrinfo(host, url.port.c_str(), &hints, &result); rc != 0) {
    return Error(Code::Invalid, "listen tcp " + url.host + ":" + url.port + ": " + gai_strerror(rc));
  }
  Error last(Code::Io, "listen tcp: no address");
  for (addrinfo* ai = result; ai; ai = ai->ai_next) {
    int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (s < 0) continue;
    int yes = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(s, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(s, SOMAXCONN) == 0) {
      sockaddr_storage bound{};
      socklen_t len = sizeof bound;
      getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len);
      port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
      fd = s;
      freeaddrinfo(result);
      return {};
    }
    last = Error(Code::Io, "listen tcp " + url.host + ":" + url.port + ": " + std::strerror(errno), errno);
    ::close(s);
  }
  freeaddrinfo(result);
  return last;
}

Error listenUnix(const std::string& path, int& fd) {
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    return Error(Code::Invalid, "listen unix " + path + ": invalid socket path");
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return Error(Code::Io, std::string("socket: ") + std::strerror(errno), errno);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, SOMAXCONN) != 0) {
    const int err = errno;
    ::close(s);
    return Error(Code::Io, "listen unix " + path + ": " + std::strerror(err), err);
  }
  fd = s;
  return {};
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Error initializeServer(const std::string& binding, Handler handler, LogLine log,
                       std::function<void(const std::string&)> onServeError, std::unique_ptr<Server>& out) {
  const std::string expanded = utils::Os().ExpandEnv(binding);
  ParsedUrl url;
  std::string parseError;
  if (!parseUrl(expanded, url, parseError)) {
    return Error(Code::Invalid, "Skipping invalid binding " + binding + ": parse \"" + expanded + "\": " + parseError);
  }
  int fd = -1;
  int port = 0;
  if (url.scheme == "http") {
    if (Error e = listenTcp(url, fd, port)) {
      return Error(e.code(), "Can not create listener for binding " + binding + ": " + e.message());
    }
  } else if (url.scheme == "unix") {
    struct stat info {};
    if (::lstat(url.path.c_str(), &info) == 0) {
      if (log) log("Unix domain socket already exists, deleting");
      // Only a stale socket goes; a file or folder there is not ours to delete.
      if (!S_ISSOCK(info.st_mode)) {
        return Error(Code::Invalid,
                     "Can not delete existing domain socket at " + url.path + ": remove " + url.path + ": not a socket");
      }
      if (::unlink(url.path.c_str()) != 0) {
        return Error(Code::Io, "Can not delete existing domain socket at " + url.path + ": remove " + url.path + ": " +
                                   std::strerror(errno));
      }
    }
    if (Error e = listenUnix(url.path, fd)) {
      return Error(e.code(), "Can not create listener for binding " + binding + ": " + e.message());
    }
  } else {
    return Error(Code::Invalid, "Skipping unsupported binding " + binding);
  }

  auto server = std::make_unique<serverImpl>();
  server->port = port;
  auto& http = server->http;
  // Headers and bodies: every read is bounded in time, bodies in size.
  http.set_read_timeout(3, 0);
  http.set_payload_max_length(kMaxBodyBytes);
  auto dispatch = [handler](const httplib::Request& req, httplib::Response& res) {
    models::Request request;
    request.method = req.method;
    request.path = req.path;
    request.uri = req.target.empty() ? req.path : req.target;
    for (const auto& [k, v] : req.headers) request.headers.emplace(lower(k), v);
    for (const auto& [k, v] : req.params) request.query.emplace(k, v);
    request.body = req.body;
    api::Response answer = handler(request);
    res.status = answer.status;
    std::string type;
    for (const auto& [k, v] : answer.headers) {
      if (k == "Content-Type") {
        type = v;
      } else {
        res.set_header(k, v);
      }
    }
    if (!answer.body.empty() || !type.empty()) res.set_content(answer.body, type.empty() ? "text/plain" : type);
  };
  const std::string all = ".*";
  http.Get(all, dispatch);
  http.Post(all, dispatch);
  http.Put(all, dispatch);
  http.Delete(all, dispatch);
  http.Patch(all, dispatch);
  http.Options(all, dispatch);
  http.adopt(fd);
  serverImpl* raw = server.get();
  server->thread = std::thread([raw, onServeError, log] {
    const bool ok = raw->http.listen_after_bind();
    raw->finished.store(true);
    if (!raw->stopping.load() && onServeError) onServeError(ok ? "http: Server closed" : "accept failed");
  });
  if (log) log("Listening on " + binding);
  out = std::move(server);
  return {};
}

Handler NewRouting(const api::Router& router, std::string staticDir) {
  return [&router, staticDir](const models::Request& request) {
    static const std::string kApi10 = "/remote-agent/api/v1.0/";
    static const std::string kApi1 = "/remote-agent/api/v1/";
    static const std::string kStatic = "/remote-agent";
    for (const std::string* prefix : {&kApi10, &kApi1}) {
      const std::string base = prefix->substr(0, prefix->size() - 1);
      if (request.path.rfind(*prefix, 0) == 0) {
        models::Request inner = request;
        inner.path = request.path.substr(base.size());
        return router.Serve(inner);
      }
    }
    if (request.path.rfind(kStatic, 0) == 0) {
      return fileserver::Serve(staticDir, request.path.substr(kStatic.size()), request.headers);
    }
    api::Response notFound;
    notFound.status = 404;
    notFound.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    notFound.body = "404 page not found\n";
    return notFound;
  };
}

}  // namespace orvanet::server
