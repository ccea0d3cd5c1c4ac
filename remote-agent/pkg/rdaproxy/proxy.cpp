#include "orvanet/rdaproxy/proxy.h"

#include <httplib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "orvanet/errors/problem.h"
#include "orvanet/utils/std_log.h"
#include "orvanet/wstunnel/wstunnel.h"
#include "proxy_seam.h"

namespace orvanet::rdaproxy {

namespace {

constexpr const char* kPlaceholder = "\"===communicationId===\"";

constexpr const char* kHopByHop[] = {"Connection", "Keep-Alive", "Proxy-Authenticate", "Proxy-Authorization",
                                     "Te",         "Trailer",    "Transfer-Encoding",  "Upgrade"};

bool hopByHop(const std::string& name) {
  for (const char* h : kHopByHop) {
    if (strcasecmp(name.c_str(), h) == 0) return true;
  }
  return false;
}

// Of the app's request, besides the hop-by-hop headers: the target's own
// Host, the length of the body as sent, and the app's choice of target.
bool notForwarded(const std::string& name) {
  return hopByHop(name) || strcasecmp(name.c_str(), "Host") == 0 || strcasecmp(name.c_str(), "Content-Length") == 0 ||
         strcasecmp(name.c_str(), "Location") == 0;
}

class HttplibWriter final : public errors::ResponseWriter {
 public:
  explicit HttplibWriter(httplib::Response& r) : r_(r) {}
  void setHeader(const std::string& name, const std::string& value) override {
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      type_ = value;
    } else {
      r_.set_header(name, value);
    }
  }
  void writeHeader(int status) override { r_.status = status; }
  bool write(const std::string& body) override {
    r_.set_content(body, type_.empty() ? "application/json" : type_.c_str());
    return true;
  }

 private:
  httplib::Response& r_;
  std::string type_;
};

void badLocation(httplib::Response& res, const std::string& why) {
  errors::Problem p;
  p.Type = "BadRequest";
  p.Status = 400;
  p.Title = errors::MainDiagnosisCodes().at(errors::kMainHttpClientError);
  p.Detail = errors::DetailedDiagnosisCodes().at(errors::kDetailedBadRequest);
  p.SetMainDiagnosisCode(errors::kMainHttpClientError)
      .SetDetailedDiagnosisCode(errors::kDetailedBadRequest)
      .SetDynamicDescription(why);
  HttplibWriter writer(res);
  p.Write(writer);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The app's request body on its way to the portal: the app's task puts the
// pieces in as it reads them, the exchange takes them out as it sends, at
// most kHeldBytes waiting between the two.
struct BodyPipe {
  static constexpr size_t kHeldBytes = 1u << 20;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::string> pieces;  // under lock
  size_t held = 0;                 // under lock
  bool ended = false;              // under lock: the app's body is all in
  bool failed = false;             // under lock: the app's body was cut off
  bool closed = false;             // under lock: the exchange takes no more

  // Once the exchange is over the rest is read and dropped, so that the
  // app's connection stays at a request's start.
  void put(const char* data, size_t length) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return held < kHeldBytes || closed; });
    if (closed) return;
    pieces.emplace_back(data, length);
    held += length;
    changed.notify_all();
  }
  void finish(bool complete) {
    std::lock_guard<std::mutex> guard(lock);
    ended = true;
    failed = !complete;
    changed.notify_all();
  }
  bool take(std::string& piece) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return !pieces.empty() || ended || closed; });
    piece.clear();
    if (!pieces.empty()) {
      piece = std::move(pieces.front());
      pieces.pop_front();
      held -= piece.size();
      changed.notify_all();
      return true;
    }
    return ended && !failed;
  }
  void close() {
    std::lock_guard<std::mutex> guard(lock);
    closed = true;
    changed.notify_all();
  }
};

// The portal's answer passed on to the app while it arrives: the exchange
// runs in a task of its own and hands over its body in pieces, holding at
// most kRelayBytes at a time.
struct AnswerRelay {
  static constexpr size_t kRelayBytes = 1u << 20;
  std::mutex lock;
  std::condition_variable changed;
  bool headed = false, ended = false, released = false;  // under lock
  openapi::HttpResponse answer;                          // under lock
  openapi::Error error;                                  // under lock
  std::deque<std::string> pieces;                        // under lock
  size_t held = 0;                                       // under lock
  openapi::StreamHandle handle;
  std::thread task;

  void start(std::shared_ptr<openapi::StandardHttpClient> transport, openapi::HttpRequest request,
             std::shared_ptr<BodyPipe> upload) {
    task = std::thread([this, transport = std::move(transport), request = std::move(request), upload] {
      openapi::HttpResponse response;
      openapi::Error e = transport->Stream(
          request, response,
          [this](const openapi::HttpResponse& r) {
            std::lock_guard<std::mutex> guard(lock);
            answer = r;
            headed = true;
            changed.notify_all();
            return true;
          },
          [this](const char* data, size_t length) {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [this] { return held < kRelayBytes || released; });
            if (released) return false;
            pieces.emplace_back(data, length);
            held += length;
            changed.notify_all();
            return true;
          },
          &handle);
      if (upload) upload->close();
      std::lock_guard<std::mutex> guard(lock);
      error = e;
      ended = true;
      changed.notify_all();
    });
  }
  // False when the exchange failed before its answer's head.
  bool waitHead() {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return headed || ended; });
    return headed;
  }
  // The next piece; false at the end (`failed` when the body was cut off).
  bool next(std::string& piece, bool& failed) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return !pieces.empty() || ended; });
    if (pieces.empty()) {
      failed = static_cast<bool>(error);
      return false;
    }
    piece = std::move(pieces.front());
    pieces.pop_front();
    held -= piece.size();
    changed.notify_all();
    return true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> guard(lock);
      released = true;
      changed.notify_all();
    }
    handle.stop();
    if (task.joinable()) task.join();
  }
  ~AnswerRelay() { release(); }
};

// A method token's characters.
bool tokenChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// The app's HTTP server. Only the head of a request has a time limit: the
// body and the answer take as long as the app does, and a kept-alive
// connection waits as long as a head may take for its next request. A stop
// ends every wait at once.
//
// The library parses and routes only a few methods and refuses any other
// before a handler sees it. A request with another method reaches the
// library as a POST, whose body it reads alike, and the app's own method is
// kept beside the connection for the handler.
class AppServer final : public httplib::Server {
 public:
  // The methods that have routes of their own (see initProxyServer).
  static bool routed(const std::string& method) {
    for (const char* m : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
      if (method == m) return true;
    }
    return false;
  }
  // The method of the request served on this thread, as the app sent it.
  static std::string methodOf(const httplib::Request& req) {
    if (current_ != nullptr && !current_->method().empty()) return current_->method();
    return req.method;
  }
  // Whether the request has a body: one of its length, or in chunks.
  static bool hasBody(const httplib::Request& req) {
    return chunked(req) || req.has_header("Content-Length");
  }
  static bool chunked(const httplib::Request& req) {
    return strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
  }
  // Reads the body of the request served on this thread from the app's
  // connection itself, whatever its method and type (the library reads the
  // bodies of a few methods only, and takes forms apart), and hands its
  // bytes on as they come: those of its length, or the data of its chunks.
  // False when it was cut off or malformed; the connection then ends after
  // the answer, as its next request's start is unknown.
  static bool readBody(const httplib::Request& req, const std::function<void(const char*, size_t)>& receiver) {
    if (current_ == nullptr) return false;
    const bool ok = chunked(req) ? current_->readChunks(receiver)
                                 : current_->readLength(req.get_header_value("Content-Length"), receiver);
    if (!ok) current_->spoil();
    return ok;
  }
  // The answer on its way has no Content-Type: none is added for it.
  static void untyped() {
    if (current_ != nullptr) current_->dropHeadLine("Content-Type: text/plain");
  }
  // The answer on its way has no body and no length: none is added for it.
  static void unlengthed() {
    if (current_ != nullptr) current_->dropHeadLine("Content-Length: 0");
  }
  // The answer to a HEAD on its way names no ranges: none are added for it.
  static void unranged() {
    if (current_ != nullptr) current_->dropHeadLine("Accept-Ranges: bytes");
  }

  explicit AppServer(std::chrono::milliseconds headLimit) : headLimit_(headLimit) {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Called once the head is read, before any of the body.
    set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      // A Range goes to the portal, whose answer is the part asked for: the
      // library must not cut that answer once more.
      const_cast<httplib::Request&>(req).ranges.clear();
      if (current_ != nullptr) current_->headRead();
      return HandlerResponse::Unhandled;
    });
    // The library answers a Range it cannot read with 416 before any
    // handler: such a request goes to the portal like any other.
    set_error_handler(HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
      if (res.status != 416 || current_ == nullptr || current_->served() || !req.has_header("Range") || !handler_) {
        return HandlerResponse::Unhandled;
      }
      const_cast<httplib::Request&>(req).ranges.clear();
      current_->headRead();
      res = httplib::Response();
      handler_(req, res);
      return HandlerResponse::Handled;
    }));
  }
  // Serves a request that the library refused before routing it.
  void setHandler(std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    handler_ = std::move(handler);
  }
  // The request served on this thread has reached its handler.
  static void serving() {
    if (current_ != nullptr) current_->serve();
  }
  ~AppServer() override {
    if (stopFd_ >= 0) ::close(stopFd_);
  }

  void stopAll() {
    const uint64_t one = 1;
    if (stopFd_ >= 0) (void)!::write(stopFd_, &one, sizeof one);
    stop();
  }

 private:
  using Clock = std::chrono::steady_clock;

  class ConnectionStream final : public httplib::Stream {
   public:
    ConnectionStream(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}

    void timeHead(Clock::time_point deadline) {
      deadline_ = deadline;
      timed_ = true;
    }
    void headRead() { timed_ = false; }
    // The next bytes read begin a request.
    void beginRequest() {
      atStart_ = true;
      method_.clear();
      dropped_.clear();
      served_ = false;
    }
    void spoil() { spoiled_ = true; }
    void serve() { served_ = true; }
    bool served() const { return served_; }
    // The connection cannot carry another request.
    bool spoiled() const { return spoiled_; }
    // A header line the library writes of its own accord into the head.
    void dropHeadLine(const std::string& line) { dropped_.push_back(line); }

    bool readLength(const std::string& text, const std::function<void(const char*, size_t)>& receiver) {
      if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
      errno = 0;
      unsigned long long left = std::strtoull(text.c_str(), nullptr, 10);
      if (errno != 0) return false;
      char chunk[16384];
      while (left > 0) {
        const ssize_t got = read(chunk, static_cast<size_t>(std::min<unsigned long long>(left, sizeof chunk)));
        if (got <= 0) return false;
        receiver(chunk, static_cast<size_t>(got));
        left -= static_cast<unsigned long long>(got);
      }
      return true;
    }
    // The chunks' data; their sizes and the trailer end here.
    bool readChunks(const std::function<void(const char*, size_t)>& receiver) {
      std::string line;
      for (;;) {
        if (!readLine(line)) return false;
        const size_t digits = line.find_first_not_of("0123456789abcdefABCDEF");
        if (digits == 0 || (digits != std::string::npos && line[digits] != ';' && line[digits] != ' ' &&
                            line[digits] != '\t')) {
          return false;
        }
        errno = 0;
        const unsigned long long size = std::strtoull(line.c_str(), nullptr, 16);
        if (errno != 0) return false;
        if (size == 0) break;
        if (!readLength(std::to_string(size), receiver) || !readLine(line) || !line.empty()) return false;
      }
      do {
        if (!readLine(line)) return false;
      } while (!line.empty());
      return true;
    }

    // The app's method when the library was given another; else empty.
    const std::string& method() const { return method_; }
    bool buffered() const { return !pending_.empty() || pos_ < size_; }
    // The head's limit ran out (the library may still have answered 400).
    bool expired() const { return expired_; }

    bool is_readable() const override { return buffered() || wait(POLLIN, timed_); }
    bool is_writable() const override { return wait(POLLOUT, false); }
    ssize_t read(char* ptr, size_t size) override {
      if (atStart_) {
        atStart_ = false;
        const ssize_t got = takeMethod();
        if (got <= 0) return got;
      }
      if (!pending_.empty()) {
        const size_t n = std::min(size, pending_.size());
        std::memcpy(ptr, pending_.data(), n);
        pending_.erase(0, n);
        return static_cast<ssize_t>(n);
      }
      return readSocket(ptr, size);
    }
    ssize_t write(const char* ptr, size_t size) override {
      if (!dropped_.empty()) {
        // The library gives an answer without a type or a length its own
        // defaults, in the head it writes at once: taken out again.
        const std::vector<std::string> lines = std::move(dropped_);
        dropped_.clear();
        std::string rest(ptr, size);
        bool changed = false;
        for (const std::string& line : lines) {
          const size_t end = rest.find("\r\n\r\n");
          const size_t at = rest.find("\r\n" + line + "\r\n");
          if (at != std::string::npos && end != std::string::npos && at < end) {
            rest.erase(at + 2, line.size() + 2);
            changed = true;
          }
        }
        if (changed) {
          for (size_t done = 0; done < rest.size();) {
            const ssize_t sent = sendSome(rest.data() + done, rest.size() - done);
            if (sent <= 0) return -1;
            done += static_cast<size_t>(sent);
          }
          return static_cast<ssize_t>(size);
        }
      }
      return sendSome(ptr, size);
    }
    ssize_t sendSome(const char* ptr, size_t size) {
      ssize_t sent;
      do {
        if (!wait(POLLOUT, false)) return -1;
        sent = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      } while (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
      return sent;
    }
    // A UNIX socket has no address.
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
      ip.clear();
      port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
      ip.clear();
      port = 0;
    }
    socket_t socket() const override { return fd_; }

   private:
    // One line of a chunked body, without its line end.
    bool readLine(std::string& line) {
      line.clear();
      for (;;) {
        char c;
        if (read(&c, 1) != 1) return false;
        if (c == '\n') break;
        if (line.size() >= 8192) return false;
        line.push_back(c);
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }

    // Longer words are no method the proxy passes on.
    static constexpr size_t kMethodBound = 1024;

    // Reads the request's first word into pending_, which the library reads
    // first: a method without a route of its own is put there as POST and
    // kept in method_. Anything that is no method followed by a space is
    // left as it came, for the library to refuse. The last read's result.
    ssize_t takeMethod() {
      std::string word;
      for (;;) {
        char c;
        const ssize_t got = readSocket(&c, 1);
        if (got <= 0) {
          pending_ = std::move(word);
          return pending_.empty() ? got : 1;
        }
        if (tokenChar(c) && word.size() < kMethodBound) {
          word.push_back(c);
          continue;
        }
        if (c == ' ' && !word.empty() && !routed(word)) {
          method_ = std::move(word);
          pending_ = "POST ";
        } else {
          pending_ = std::move(word);
          pending_.push_back(c);
        }
        return 1;
      }
    }

    ssize_t readSocket(char* ptr, size_t size) {
      if (pos_ >= size_) {
        ssize_t got;
        // The socket may carry the library's own receive and send time-outs:
        // a wait that ran out is waited again here.
        do {
          if (!wait(POLLIN, timed_)) return -1;
          got = ::recv(fd_, buffer_, sizeof buffer_, 0);
        } while (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
        if (got <= 0) return got;
        pos_ = 0;
        size_ = static_cast<size_t>(got);
      }
      const size_t n = std::min(size, size_ - pos_);
      std::memcpy(ptr, buffer_ + pos_, n);
      pos_ += n;
      return static_cast<ssize_t>(n);
    }

    // False on a stop, a failed socket or, when timed, the head's deadline.
    bool wait(short events, bool timed) const {
      for (;;) {
        int timeout = -1;
        if (timed) {
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
          if (left <= 0) {
            expired_ = true;
            return false;
          }
          timeout = static_cast<int>(std::min<long long>(left, 60000));
        }
        pollfd p[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
        const int rc = ::poll(p, 2, timeout);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0 || p[1].revents != 0) return false;
        if (rc == 0) continue;  // the deadline is checked again
        return true;
      }
    }

    int fd_;
    int stopFd_;
    bool timed_ = true;
    mutable bool expired_ = false;
    Clock::time_point deadline_;
    char buffer_[4096];
    size_t pos_ = 0;
    size_t size_ = 0;
    bool atStart_ = false;
    bool spoiled_ = false;
    bool served_ = false;
    std::vector<std::string> dropped_;
    std::string pending_;  // handed to the library before the socket's bytes
    std::string method_;
  };

  bool process_and_close_socket(socket_t sock) override {
    ConnectionStream stream(sock, stopFd_);
    current_ = &stream;
    bool ok = true;
    while (svr_sock_ != INVALID_SOCKET) {
      // The next request's first byte, then its whole head, each within
      // the head's limit.
      stream.timeHead(Clock::now() + headLimit_);
      if (!stream.is_readable()) break;
      stream.timeHead(Clock::now() + headLimit_);
      stream.beginRequest();
      bool closed = false;
      ok = process_request(stream, false, closed, nullptr);
      if (!ok || closed || stream.expired() || stream.spoiled()) break;
    }
    current_ = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  // The stream of the connection this thread serves.
  static thread_local ConnectionStream* current_;
  std::chrono::milliseconds headLimit_;
  int stopFd_ = -1;
  std::function<void(const httplib::Request&, httplib::Response&)> handler_;
};

thread_local AppServer::ConnectionStream* AppServer::current_ = nullptr;

class proxy final : public Proxy {
 public:
  proxy(std::string app, const utils::OsFunctions& os, std::string host, std::string deviceId,
        std::shared_ptr<const openapi::TlsSettings> certificate)
      : appName_(std::move(app)), os_(os), host_(std::move(host)), deviceId_(std::move(deviceId)),
        certificate_(std::move(certificate)) {
    std::string level = os_.Getenv("LOGLEVEL");
    for (auto& c : level) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    debug_ = level == "debug";
  }
  ~proxy() override { StopListen(); }

  errors::Error initProxyServer() {
    path_ = os_.ExpandEnv("$SNAP_COMMON/rda-proxy-service/" + appName_ + "/proxy.sock");
    struct stat info {};
    if (!os_.Stat(path_, info)) {
      utils::logLine("Unix domain socket already exists, deleting");
      if (auto e = os_.Remove(path_)) {
        return errors::Error(errors::Code::Io,
                             "can not delete existing domain socket at " + path_ + ": " + e.message());
      }
    }
    server_ = std::make_unique<AppServer>(std::chrono::seconds(3));  // the request's header
    server_->set_address_family(AF_UNIX);
    server_->set_keep_alive_timeout(3);  // as announced to the app
    // Bodies are passed on as they are read, so none is held whole (except a
    // JSON body, whose placeholders are replaced). The handler reads every
    // body itself; a route with a reader keeps the library from reading one.
    auto serve = [this](const httplib::Request& req, httplib::Response& res) { ServeHTTP(req, res); };
    auto serveBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader&) {
      ServeHTTP(req, res);
    };
    server_->Get(".*", serve);
    server_->Post(".*", serveBody);
    server_->Put(".*", serveBody);
    server_->Patch(".*", serveBody);
    server_->Delete(".*", serveBody);
    server_->Options(".*", serve);
    server_->setHandler(serve);
    // Any other method comes as a POST (see AppServer).
    errno = 0;
    if (!server_->bind_to_port(path_, 80)) {
      const int reason = errno;  // of the failed bind or listen
      server_.reset();
      return errors::Error(errors::Code::Io,
                           "can not create listener for binding " + path_ + ": listen unix " + path_ + ": " +
                               (reason != 0 ? std::strerror(reason) : "bind failed"),
                           reason);
    }
    thread_ = std::thread([this] {
      const bool ok = server_->listen_after_bind();
      utils::logLine("rda proxy for " + appName_ + ": " + (ok ? "server closed" : "listen failed"));
    });
    // A stop before the server runs would be lost and leave it running.
    for (int i = 0; i < 2000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {};
  }

  errors::Error initProxyTransport() {
    std::string text;
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
      text = os_.Getenv(name);
      if (!text.empty()) break;
    }
    openapi::HttpClientOptions options;
    options.tls = certificate_;
    options.asGiven = true;  // the app's request, with no header it did not send
    if (!text.empty()) {
      openapi::Url url;
      std::string error;
      if (!wstunnel::proxyUrl(text, url, error)) return errors::Error(errors::Code::Invalid, "invalid proxy address: " + error);
      openapi::Url shown = url;
      const size_t colon = shown.userinfo.find(':');
      if (colon != std::string::npos) shown.userinfo = shown.userinfo.substr(0, colon) + ":xxxxx";
      utils::logLine("Use proxy: " + shown.toString());
      options.proxy = url;
    } else {
      utils::logLine("No proxy set");
    }
    // The transport's own waits stay: a portal that takes the request and
    // stays silent would otherwise hold the app's request for ever.
    if (orvanet_local_proxy_transport_seam != nullptr) orvanet_local_proxy_transport_seam(&options);
    std::lock_guard<std::mutex> guard(lock_);
    transport_ = std::make_shared<openapi::StandardHttpClient>(options);
    return {};
  }

  void SetHostAddress(const std::string& host) override {
    std::lock_guard<std::mutex> guard(lock_);
    host_ = host;
  }

  void StopListen() override {
    if (server_) server_->stopAll();
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }

 private:
  void ServeHTTP(const httplib::Request& req, httplib::Response& res) {
    AppServer::serving();
    std::shared_ptr<openapi::StandardHttpClient> transport;
    std::string host;
    {
      std::lock_guard<std::mutex> guard(lock_);
      transport = transport_;
      host = host_;
    }
    bool unread = AppServer::hasBody(req);
    // A request answered here reads its body to the end first and drops it.
    auto drop = [&req, &unread] {
      if (unread) AppServer::readBody(req, [](const char*, size_t) {});
      unread = false;
    };
    if (!transport) {  // never forwarded without the transport's settings
      drop();
      res.status = 502;
      return;
    }
    const std::string method = AppServer::methodOf(req);
    openapi::HttpRequest out;
    out.method = method;
    std::string body = req.body;
    const std::string location = req.get_header_value("Location");
    std::string error;
    if (req.has_header("Location")) {
      if (!openapi::Url::parse(location, out.url, error)) {
        drop();
        badLocation(res, "Location is invalid url");
        return;
      }
      // A URL without host or of another scheme cannot be sent: the target
      // is not reached.
      if (out.url.hostname().empty() || (out.url.scheme != "https" && out.url.scheme != "http")) {
        drop();
        res.status = 502;
        return;
      }
    } else {
      // A path goes to the portal with its query; a target of another form
      // (a CONNECT's authority, "*") goes as the app sent it, and of a whole
      // URL its path and query go.
      std::string target = req.target.empty() ? "/" : req.target;
      openapi::Url absolute;
      if (target[0] != '/') {
        if (target.find("://") != std::string::npos && openapi::Url::parse(target, absolute, error) &&
            !absolute.scheme.empty() && !absolute.host.empty()) {
          target = absolute.requestUri();
        } else {
          out.target = target;
          target = "/";
        }
      }
      if (!openapi::Url::parse("https://" + host + target, out.url, error)) {
        // A request line whose target is no URL is a bad request of the
        // server itself, before any forwarding.
        drop();
        res.status = 400;
        res.set_header("Connection", "close");
        res.set_content("400 Bad Request", "text/plain; charset=utf-8");
        return;
      }
      if (req.get_header_value("Content-Type") == "application/json") {
        if (unread &&
            !AppServer::readBody(req, [&body](const char* data, size_t length) { body.append(data, length); })) {
          utils::logLine("error reading body: unexpected EOF");
        }
        unread = false;
        if (debug_) {
          utils::logLine("===bodylength " + req.get_header_value("Content-Length"));
          utils::logLine("===old body " + body);
        }
        body = replaceAll(body, kPlaceholder, "\"" + deviceId_ + "\"");
        if (debug_) utils::logLine("===bodylength2 " + std::to_string(body.size()));
      }
    }
    if (debug_) std::printf("serve %s %s\n", method.c_str(), req.path.c_str());
    for (const auto& [name, value] : req.headers) {
      if (!notForwarded(name) && strncasecmp(name.c_str(), "X-Forwarded-", 12) != 0 &&
          strcasecmp(name.c_str(), "REMOTE_ADDR") != 0 && strcasecmp(name.c_str(), "LOCAL_ADDR") != 0 &&
          strcasecmp(name.c_str(), "REMOTE_PORT") != 0 && strcasecmp(name.c_str(), "LOCAL_PORT") != 0) {
        out.header.add(name, value);
      }
    }
    out.header.add("X-Forwarded-Host", req.get_header_value("Host"));
    out.header.add("X-Forwarded-Proto", "http");
    out.header.set("Host", out.url.host);
    // Any other body goes on as it is read: with the app's length, or in
    // chunks when the app sent it so.
    std::shared_ptr<BodyPipe> upload;
    const bool chunked = AppServer::chunked(req);
    if (unread) {
      upload = std::make_shared<BodyPipe>();
      out.bodySource = [upload](std::string& piece) { return upload->take(piece); };
      if (!chunked) out.bodySourceLength = req.get_header_value<uint64_t>("Content-Length");
    } else {
      out.body = body;
      out.hasBody = !body.empty() || req.has_header("Content-Length");
    }
    auto relay = std::make_shared<AnswerRelay>();
    relay->start(transport, std::move(out), upload);
    if (upload) {
      upload->finish(AppServer::readBody(req, [&upload](const char* data, size_t length) { upload->put(data, length); }));
    }
    if (!relay->waitHead()) {
      relay->release();
      utils::logLine("rda proxy: " + relay->error.message());
      res.status = 502;
      return;
    }
    const openapi::HttpResponse& answer = relay->answer;  // no longer changed
    res.status = answer.StatusCode;
    std::string type;
    std::optional<size_t> length;
    std::optional<std::string> lengthText;
    for (const auto& [name, value] : answer.Header.fields()) {
      if (strcasecmp(name.c_str(), "Content-Type") == 0) {
        type = value;
      } else if (strcasecmp(name.c_str(), "Content-Length") == 0) {
        lengthText = value;
        char* end = nullptr;
        const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
        if (end != value.c_str() && *end == '\0') length = static_cast<size_t>(n);
      } else if (!hopByHop(name)) {
        res.headers.emplace(name, value);
      }
    }
    // No type is given that the portal did not give.
    if (type.empty()) AppServer::untyped();
    const bool bodiless = res.status == 204 || res.status == 304 || (res.status >= 100 && res.status < 200) ||
                          req.method == "HEAD" || (length && *length == 0);
    if (bodiless) {
      relay->release();
      if (req.method == "HEAD" && !answer.Header.has("Accept-Ranges")) AppServer::unranged();
      // Type and length stay the portal's: a HEAD answer's length is that
      // of the body a GET would get, which the library writes for none.
      if (req.method == "HEAD" && length && *length > 0 && res.status >= 200 && res.status != 204 &&
          res.status != 304) {
        res.set_content_provider(
            *length, type, [](size_t, size_t, httplib::DataSink&) { return false; }, [](bool) {});
        if (type.empty()) res.headers.erase("Content-Type");
        return;
      }
      // Any other answer without a body carries the portal's length as
      // given (a 304 that of the body it stands for), or none.
      if (!type.empty()) res.set_header("Content-Type", type);
      if (lengthText) {
        res.set_header("Content-Length", *lengthText);
      } else {
        AppServer::unlengthed();
      }
      return;
    }
    // A body cut off, or shorter than announced, ends the app's connection.
    auto provide = [relay](httplib::DataSink& sink, bool chunked) {
      std::string piece;
      bool failed = false;
      while (relay->next(piece, failed)) {
        if (!piece.empty()) return sink.write(piece.data(), piece.size());
      }
      if (failed || !chunked) return false;
      sink.done();
      return true;
    };
    auto done = [relay](bool) { relay->release(); };
    if (length) {
      res.set_content_provider(
          *length, type, [provide](size_t, size_t, httplib::DataSink& sink) { return provide(sink, false); }, done);
    } else {
      res.set_chunked_content_provider(type, [provide](size_t, httplib::DataSink& sink) { return provide(sink, true); },
                                       done);
    }
    if (type.empty()) res.headers.erase("Content-Type");
  }

  std::string appName_;
  const utils::OsFunctions& os_;
  std::mutex lock_;
  std::string host_;  // under lock_
  std::string deviceId_;
  std::shared_ptr<const openapi::TlsSettings> certificate_;
  std::shared_ptr<openapi::StandardHttpClient> transport_;  // under lock_
  bool debug_ = false;
  std::string path_;
  std::unique_ptr<AppServer> server_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Proxy> getProxyServer(const std::string& app, const utils::OsFunctions& os, const std::string& host,
                                      const std::string& deviceID,
                                      std::shared_ptr<const openapi::TlsSettings> certificate) {
  auto p = std::make_unique<proxy>(app, os, host, deviceID, std::move(certificate));
  if (auto e = p->initProxyServer()) {
    utils::logLine(e.message());
    return nullptr;
  }
  if (auto e = p->initProxyTransport()) {
    // The listening server stays without transport: it answers 502 and
    // forwards nothing; it ends with the object.
    utils::logLine(e.message());
    return nullptr;
  }
  return p;
}

}  // namespace orvanet::rdaproxy
