#include "orvanet/openapi/http_client.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "http_client_seam.h"

namespace orvanet::openapi {

namespace {

// Plain HTTP whose every connection goes to one UNIX socket.
class UnixClient : public httplib::ClientImpl {
 public:
  UnixClient(const std::string& host, int port, std::string socketPath)
      : httplib::ClientImpl(host, port), path_(std::move(socketPath)) {}

 protected:
  bool create_and_connect_socket(Socket& socket, httplib::Error& error) override {
    sockaddr_un addr{};
    if (path_.size() >= sizeof addr.sun_path) {
      error = httplib::Error::Connection;
      return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = httplib::Error::Connection;
      return false;
    }
    if (socket_options_) socket_options_(fd);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      error = httplib::Error::Connection;
      return false;
    }
    socket.sock = fd;
    return true;
  }

 private:
  std::string path_;
};

// Ends an exchange once its limit has passed, in whichever step it is:
// the socket in use is shut down, which ends every wait on it. It is held
// through a duplicate, so that a shut-down never meets a socket that
// someone else has opened since under the same number.
class ExchangeLimit {
 public:
  explicit ExchangeLimit(std::chrono::steady_clock::time_point end) : end_(end), thread_([this] { run(); }) {}
  ~ExchangeLimit() { finish(); }

  // The socket the exchange uses from now on (a new one per address tried).
  void watch(int fd) {
    std::lock_guard<std::mutex> guard(lock_);
    if (finished_) return;
    if (held_ >= 0) ::close(held_);
    held_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (passed_ && held_ >= 0) ::shutdown(held_, SHUT_RDWR);
  }
  void finish() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (finished_) return;
      finished_ = true;
      changed_.notify_all();
    }
    thread_.join();
    if (held_ >= 0) ::close(held_);
    held_ = -1;
  }
  bool passed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return passed_;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> guard(lock_);
    if (changed_.wait_until(guard, end_, [this] { return finished_; })) return;
    passed_ = true;
    if (held_ >= 0) ::shutdown(held_, SHUT_RDWR);
  }

  const std::chrono::steady_clock::time_point end_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool finished_ = false;  // under lock_
  bool passed_ = false;    // under lock_
  int held_ = -1;          // under lock_
  std::thread thread_;
};

// A literal address and "localhost" are never asked of a name server.
bool needsLookup(const std::string& host) {
  if (host.empty() || host == "localhost") return false;
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return true;
  ::freeaddrinfo(found);
  return false;
}

// The host's addresses in the order the system gives them, as the HTTP
// layer would ask for them.
std::vector<std::string> systemLookup(const std::string& host) {
  std::vector<std::string> out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return out;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    char text[NI_MAXHOST];
    if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
      out.emplace_back(text);
    }
  }
  ::freeaddrinfo(found);
  return out;
}

enum class LookupResult { Found, NotFound, TimedOut, NotStarted };

// Looks the host up in a thread of its own, so that a name server that does
// not answer holds the caller no longer than `end`. The thread may outlive
// the call; all it touches is shared with it.
LookupResult lookUp(const std::string& host, std::chrono::steady_clock::time_point end,
                    std::vector<std::string>& addresses) {
  struct Shared {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;           // under lock
    std::vector<std::string> found;  // under lock
  };
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, host] {
      std::vector<std::string> found;
      try {
        std::string name = host;
        if (orvanet_openapi_lookup_seam == nullptr || !orvanet_openapi_lookup_seam(&name, &found)) {
          found = systemLookup(name);
        }
      } catch (...) {
        found.clear();
      }
      std::lock_guard<std::mutex> guard(shared->lock);
      shared->found = std::move(found);
      shared->finished = true;
      shared->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return LookupResult::NotStarted;
  }
  std::unique_lock<std::mutex> guard(shared->lock);
  if (!shared->done.wait_until(guard, end, [&shared] { return shared->finished; })) return LookupResult::TimedOut;
  addresses = std::move(shared->found);
  return addresses.empty() ? LookupResult::NotFound : LookupResult::Found;
}

// What of a request's head the HTTP layer wrote of its own accord and the
// request did not have, and the method it stood in for.
struct HeadEdit {
  std::vector<std::string> lines;  // whole header lines, taken out
  std::string method;              // in place of the request line's first word
};

// The connection of a request sent as given. The HTTP layer writes a
// request's head at once, so the first write holds all of it.
class AsGivenStream final : public httplib::Stream {
 public:
  AsGivenStream(int fd, SSL* ssl, std::chrono::microseconds readTimeout, std::chrono::microseconds writeTimeout,
                const HeadEdit& edit)
      : fd_(fd), ssl_(ssl), readTimeout_(readTimeout), writeTimeout_(writeTimeout), edit_(edit) {}

  bool is_readable() const override { return (ssl_ != nullptr && SSL_pending(ssl_) > 0) || wait(POLLIN, readTimeout_); }
  bool is_writable() const override { return wait(POLLOUT, writeTimeout_); }
  ssize_t read(char* ptr, size_t size) override {
    const int n = static_cast<int>(std::min<size_t>(size, INT_MAX));
    for (;;) {
      if (ssl_ == nullptr) {
        if (!wait(POLLIN, readTimeout_)) return -1;
        const ssize_t got = ::recv(fd_, ptr, static_cast<size_t>(n), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return got;
      }
      if (SSL_pending(ssl_) == 0 && !wait(POLLIN, readTimeout_)) return -1;
      const int got = SSL_read(ssl_, ptr, n);
      if (got >= 0) return got;  // 0: the peer closed
      if (!retry(got)) return -1;
    }
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (headWritten_) return writeAll(ptr, size) ? static_cast<ssize_t>(size) : -1;
    headWritten_ = true;
    std::string head(ptr, size);
    const size_t end = head.find("\r\n\r\n");
    for (const std::string& line : edit_.lines) {
      const size_t at = head.find("\r\n" + line + "\r\n");
      if (at != std::string::npos && end != std::string::npos && at < end) head.erase(at + 2, line.size() + 2);
    }
    if (!edit_.method.empty()) head.replace(0, head.find(' '), edit_.method);
    return writeAll(head.data(), head.size()) ? static_cast<ssize_t>(size) : -1;
  }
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
  bool writeAll(const char* ptr, size_t size) {
    while (size > 0) {
      if (!wait(POLLOUT, writeTimeout_)) return false;
      const int n = static_cast<int>(std::min<size_t>(size, INT_MAX));
      if (ssl_ == nullptr) {
        const ssize_t sent = ::send(fd_, ptr, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (sent <= 0) return false;
        ptr += sent;
        size -= static_cast<size_t>(sent);
        continue;
      }
      const int sent = SSL_write(ssl_, ptr, n);
      if (sent > 0) {
        ptr += sent;
        size -= static_cast<size_t>(sent);
      } else if (!retry(sent)) {
        return false;
      }
    }
    return true;
  }
  // Whether a TLS call that did not get through may be made again.
  bool retry(int result) const {
    switch (SSL_get_error(ssl_, result)) {
      case SSL_ERROR_WANT_READ:
        return wait(POLLIN, readTimeout_);
      case SSL_ERROR_WANT_WRITE:
        return wait(POLLOUT, writeTimeout_);
      default:
        return false;
    }
  }
  bool wait(short events, std::chrono::microseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{fd_, events, 0};
      const int rc = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()) + 1));
      if (rc < 0 && errno == EINTR) continue;
      return rc > 0;
    }
  }

  int fd_;
  SSL* ssl_;
  std::chrono::microseconds readTimeout_;
  std::chrono::microseconds writeTimeout_;
  const HeadEdit& edit_;
  bool headWritten_ = false;
};

// A client whose requests go out through an AsGivenStream.
template <class Base>
class AsGivenClient final : public Base {
 public:
  template <class... Args>
  explicit AsGivenClient(HeadEdit edit, Args&&... args) : Base(std::forward<Args>(args)...), edit_(std::move(edit)) {}

 private:
  using Socket = typename Base::Socket;
  bool process_socket(const Socket& socket, std::function<bool(httplib::Stream&)> callback) override {
    using std::chrono::microseconds;
    using std::chrono::seconds;
    AsGivenStream stream(socket.sock, socket.ssl, seconds(this->read_timeout_sec_) + microseconds(this->read_timeout_usec_),
                         seconds(this->write_timeout_sec_) + microseconds(this->write_timeout_usec_), edit_);
    return callback(stream);
  }

  HeadEdit edit_;
};

std::string methodWord(const std::string& method) {
  std::string out;
  for (size_t i = 0; i < method.size(); ++i) {
    const char c = method[i];
    out.push_back(i == 0 ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

bool isLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::string env(const char* upper, const char* lowerName) {
  const char* v = std::getenv(upper);
  if (v == nullptr || *v == '\0') v = std::getenv(lowerName);
  return v == nullptr ? std::string() : std::string(v);
}

bool noProxyFor(const std::string& host) {
  const std::string list = env("NO_PROXY", "no_proxy");
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    start = end + 1;
    while (!entry.empty() && entry.front() == ' ') entry.erase(entry.begin());
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (const size_t colon = entry.rfind(':'); colon != std::string::npos && entry.find(']') == std::string::npos &&
                                                 entry.find(':') == colon) {
      entry.resize(colon);
    }
    if (entry.front() == '.') entry.erase(entry.begin());
    if (host == entry) return true;
    if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
        host[host.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

template <class T, void (*Free)(T*)>
std::shared_ptr<T> own(T* p) {
  return std::shared_ptr<T>(p, [](T* q) { Free(q); });
}

bool applyTls(httplib::SSLClient& client, const TlsSettings& tls) {
  SSL_CTX* ctx = client.ssl_context();
  if (ctx == nullptr) return false;
  for (const auto& cert : tls.chain) {
    if (SSL_CTX_add1_chain_cert(ctx, cert.get()) != 1) return false;
  }
  if (tls.trustAnchors) {
    const auto pool = tls.trustAnchors->get();
    if (pool) {
      X509_STORE* store = X509_STORE_new();
      if (store == nullptr) return false;
      for (const auto& ca : *pool) X509_STORE_add_cert(store, ca.get());
      client.set_ca_cert_store(store);
      client.set_ca_cert_path(std::string(), "/nonexistent/orvanet-ca-pool-only");
    }
  } else if (!tls.caCertificates.empty()) {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return false;
    for (const auto& ca : tls.caCertificates) X509_STORE_add_cert(store, ca.get());
    client.set_ca_cert_store(store);  // the context owns it from here
    // Trust only the pool handed in: without a path of its own the HTTP
    // layer would add the system's CA bundle to this store (and parse it on
    // every connection). A lookup folder that holds nothing keeps it out.
    client.set_ca_cert_path(std::string(), "/nonexistent/orvanet-ca-pool-only");
  } else if (!tls.caFile.empty()) {
    client.set_ca_cert_path(tls.caFile);
  }
  if (tls.configure && !tls.configure(ctx)) return false;
  return true;
}

}  // namespace

bool configureClientContext(SSL_CTX* ctx, const TlsSettings& tls, std::string& error) {
  auto fail = [&](const char* what) {
    error = what;
    ERR_clear_error();
    return false;
  };
  if (tls.certificate && tls.privateKey) {
    if (SSL_CTX_use_certificate(ctx, tls.certificate.get()) != 1) return fail("client certificate refused");
    if (SSL_CTX_use_PrivateKey(ctx, tls.privateKey.get()) != 1) return fail("client key refused");
    for (const auto& cert : tls.chain) {
      if (SSL_CTX_add1_chain_cert(ctx, cert.get()) != 1) return fail("chain certificate refused");
    }
  }
  std::optional<TrustAnchors::Pool> pool;
  if (tls.trustAnchors) {
    pool = tls.trustAnchors->get();
  } else if (!tls.caCertificates.empty()) {
    pool = tls.caCertificates;
  }
  if (pool) {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return fail("no certificate store");
    for (const auto& ca : *pool) X509_STORE_add_cert(store, ca.get());
    SSL_CTX_set_cert_store(ctx, store);  // the context owns it from here
  } else if (!tls.trustAnchors && !tls.caFile.empty()) {
    if (SSL_CTX_load_verify_locations(ctx, tls.caFile.c_str(), nullptr) != 1) return fail("CA file refused");
  } else if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
    return fail("system trust anchors not available");
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (tls.configure && !tls.configure(ctx)) return fail("TLS settings refused");
  return true;
}

// ---------------------------------------------------------------- stream handle

struct StreamHandle::State {
  std::mutex lock;
  httplib::ClientImpl* client = nullptr;
  bool stopped = false;
};

StreamHandle::StreamHandle() : state_(std::make_unique<State>()) {}
StreamHandle::~StreamHandle() = default;

void StreamHandle::stop() {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->stopped = true;
  if (state_->client != nullptr) state_->client->stop();
}

bool StreamHandle::stopped() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->stopped;
}

// ---------------------------------------------------------------- TLS settings

bool TlsSettings::fromPemFiles(const std::string& certFile, const std::string& keyFile, const std::string& caFile,
                               TlsSettings& out, std::string& error) {
  out = TlsSettings();
  auto open = [&](const std::string& path) -> FILE* {
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) error = "open " + path + ": " + std::strerror(errno);
    return f;
  };
  auto readCerts = [&](const std::string& path, std::vector<std::shared_ptr<X509>>& certs) {
    FILE* f = open(path);
    if (f == nullptr) return false;
    while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
      certs.push_back(own<X509, X509_free>(cert));
    }
    ERR_clear_error();
    std::fclose(f);
    if (certs.empty()) error = path + ": no certificate";
    return !certs.empty();
  };
  if (!certFile.empty()) {
    std::vector<std::shared_ptr<X509>> certs;
    if (!readCerts(certFile, certs)) return false;
    out.certificate = certs.front();
    out.chain.assign(certs.begin() + 1, certs.end());
  }
  if (!keyFile.empty()) {
    FILE* f = open(keyFile);
    if (f == nullptr) return false;
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (key == nullptr) {
      error = keyFile + ": no private key";
      return false;
    }
    out.privateKey = own<EVP_PKEY, EVP_PKEY_free>(key);
  }
  if (!caFile.empty() && !readCerts(caFile, out.caCertificates)) return false;
  return true;
}

// ---------------------------------------------------------------- environment

std::string proxyFromEnvironment(const Url& url) {
  const std::string host = url.hostname();
  if (isLoopback(host) || noProxyFor(host)) return std::string();
  return url.scheme == "https" ? env("HTTPS_PROXY", "https_proxy") : env("HTTP_PROXY", "http_proxy");
}

std::string expandEnvironment(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    std::string name;
    size_t j = i + 1;
    if (text[j] == '{') {
      const size_t end = text.find('}', j);
      if (end == std::string::npos) {
        out.push_back(text[i]);
        continue;
      }
      name = text.substr(j + 1, end - j - 1);
      j = end + 1;
    } else {
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      name = text.substr(i + 1, j - i - 1);
    }
    if (const char* v = std::getenv(name.c_str())) out += v;
    i = j - 1;
  }
  return out;
}

// ---------------------------------------------------------------- client

StandardHttpClient::StandardHttpClient(HttpClientOptions options) : options_(std::move(options)) {}

std::shared_ptr<HttpClient> makeDefaultHttpClient(size_t maxBody) {
  HttpClientOptions options;
  options.maxBodyBytes = maxBody;
  return std::make_shared<StandardHttpClient>(options);
}

Error StandardHttpClient::Do(const HttpRequest& request, HttpResponse& response, std::string& body) {
  body.clear();
  const size_t limit = options_.maxBodyBytes;
  bool tooLarge = false;
  std::string refused;
  Error e = Stream(
      request, response, nullptr,
      [&](const char* data, size_t length) {
        if (body.size() + length > limit) {
          tooLarge = true;
          return false;
        }
        if (request.bodyCheck && !request.bodyCheck(response, data, length, refused)) return false;
        body.append(data, length);
        return true;
      },
      nullptr);
  if (!e && !refused.empty()) {
    body.clear();
    return Error(ErrorCode::BodyTooLarge, methodWord(request.method) + " \"" + request.url.toString() + "\": " + refused);
  }
  if (!e && tooLarge) {
    body.clear();
    return Error(ErrorCode::BodyTooLarge, methodWord(request.method) + " \"" + request.url.toString() +
                                              "\": answer body larger than " + std::to_string(limit) + " bytes");
  }
  return e;
}

Error StandardHttpClient::Stream(const HttpRequest& request, HttpResponse& response,
                                 const std::function<bool(const HttpResponse&)>& onHeaders,
                                 const std::function<bool(const char*, size_t)>& receiver, StreamHandle* handle) {
  response = HttpResponse();
  const std::string where = methodWord(request.method) + " \"" + request.url.toString() + "\": ";
  using namespace std::chrono;
  milliseconds connectTimeout = options_.connectTimeout;
  milliseconds readTimeout = options_.readTimeout;
  milliseconds writeTimeout = options_.writeTimeout;
  auto cut = [&](milliseconds left) {
    connectTimeout = std::min(connectTimeout, left);
    readTimeout = std::min(readTimeout, left);
    writeTimeout = std::min(writeTimeout, left);
  };
  const auto started = steady_clock::now();
  if (options_.exchangeTimeout > milliseconds(0)) cut(options_.exchangeTimeout);
  if (request.context) {
    if (Error e = request.context->done()) return Error(e.code(), where + e.message());
    if (const auto& deadline = request.context->deadline()) {
      cut(duration_cast<milliseconds>(*deadline - steady_clock::now()) + milliseconds(1));
    }
  }

  // What the HTTP layer adds of its own to a request that lacks it, and the
  // method it reads no answer body for, when the request goes as given.
  HeadEdit edit;
  std::string method = request.method;
  if (options_.asGiven) {
    const bool bodiless = !request.bodySource && !request.hasBody;
    if (!request.header.has("Accept")) edit.lines.emplace_back("Accept: */*");
    if (!request.header.has("User-Agent")) edit.lines.emplace_back("User-Agent: cpp-httplib/" CPPHTTPLIB_VERSION);
    if (!request.header.has("Content-Type")) edit.lines.emplace_back("Content-Type: text/plain");
    if (bodiless && !request.header.has("Content-Length")) edit.lines.emplace_back("Content-Length: 0");
    if (method == "CONNECT") {
      edit.method = method;
      method = "POST";
    }
  }
  auto make = [&](auto tag, auto&&... args) -> std::unique_ptr<std::remove_pointer_t<decltype(tag)>> {
    using Client = std::remove_pointer_t<decltype(tag)>;
    if (options_.asGiven) {
      return std::make_unique<AsGivenClient<Client>>(edit, std::forward<decltype(args)>(args)...);
    }
    return std::make_unique<Client>(std::forward<decltype(args)>(args)...);
  };

  const Url& url = request.url;
  std::unique_ptr<httplib::ClientImpl> client;
  if (!options_.unixSocket.empty()) {
    client = make(static_cast<UnixClient*>(nullptr), url.hostname().empty() ? "localhost" : url.hostname(), url.port(),
                  options_.unixSocket);
  } else if (url.scheme == "https") {
    std::unique_ptr<httplib::SSLClient> ssl;
    const TlsSettings* tls = options_.tls.get();
    if (tls != nullptr && tls->certificate && tls->privateKey) {
      ssl = make(static_cast<httplib::SSLClient*>(nullptr), url.hostname(), url.port(), tls->certificate.get(),
                 tls->privateKey.get());
    } else {
      ssl = make(static_cast<httplib::SSLClient*>(nullptr), url.hostname(), url.port());
    }
    if (!ssl->is_valid() || (tls != nullptr && !applyTls(*ssl, *tls))) {
      return Error(ErrorCode::Tls, where + "TLS settings refused");
    }
    ssl->enable_server_certificate_verification(true);
    client = std::move(ssl);
  } else if (url.scheme == "http") {
    client = make(static_cast<httplib::ClientImpl*>(nullptr), url.hostname(), url.port());
  } else {
    return Error(ErrorCode::Transport, where + "unsupported protocol scheme \"" + url.scheme + "\"");
  }
  if (url.hostname().empty() && options_.unixSocket.empty()) {
    return Error(ErrorCode::Transport, where + "no host in request URL");
  }

  client->set_connection_timeout(connectTimeout);
  client->set_read_timeout(readTimeout);
  client->set_write_timeout(writeTimeout);
  client->set_keep_alive(false);
  client->set_follow_location(false);
  client->set_decompress(false);
  client->set_url_encode(false);  // the request line is escaped already
  std::optional<Url> viaProxy;
  if (options_.proxy && options_.unixSocket.empty()) {
    // A proxy without a host reaches nothing: the request fails rather than
    // going out directly past the proxy it was given.
    if (options_.proxy->hostname().empty()) return Error(ErrorCode::Transport, where + "proxy address without host");
    viaProxy = options_.proxy;
  } else if (options_.proxyFromEnvironment && options_.unixSocket.empty()) {
    const std::string proxy = proxyFromEnvironment(url);
    if (!proxy.empty()) {
      Url p;
      std::string error;
      if (!Url::parse(proxy.find("://") == std::string::npos ? "http://" + proxy : proxy, p, error) ||
          p.hostname().empty()) {
        return Error(ErrorCode::Transport, where + "invalid proxy address in the environment");
      }
      viaProxy = p;
    }
  }
  if (viaProxy) {
    const Url& p = *viaProxy;
    client->set_proxy(p.hostname(), p.port());
    if (!p.userinfo.empty()) {
      const size_t colon = p.userinfo.find(':');
      std::string user, password;
      queryUnescape(p.userinfo.substr(0, colon), user);
      if (colon != std::string::npos) queryUnescape(p.userinfo.substr(colon + 1), password);
      client->set_proxy_basic_auth(user, password);
    }
  }

  httplib::Request req;
  req.method = method;
  req.path = request.target ? *request.target : url.requestUri();
  for (const auto& [name, value] : request.header.fields()) req.headers.emplace(name, value);
  if (!request.header.has("Host")) req.headers.emplace("Host", url.host.empty() ? "localhost" : url.host);
  if (request.hasBody) req.body = request.body;
  bool sourceFailed = false;
  if (request.bodySource) {
    // Each piece goes out as it comes; the library calls the provider again
    // until the given length is written (or, in chunks, until done()).
    const BodySource& source = request.bodySource;
    req.body.clear();
    if (request.bodySourceLength) {
      req.content_length_ = static_cast<size_t>(*request.bodySourceLength);
      req.content_provider_ = [&source, &sourceFailed](size_t, size_t length, httplib::DataSink& sink) {
        std::string piece;
        if (!source(piece) || piece.empty() || piece.size() > length) {
          sourceFailed = true;
          return false;
        }
        return sink.write(piece.data(), piece.size());
      };
    } else {
      req.is_chunked_content_provider_ = true;
      req.headers.emplace("Transfer-Encoding", "chunked");
      req.content_provider_ = [&source, &sourceFailed](size_t, size_t, httplib::DataSink& sink) {
        std::string piece;
        if (!source(piece)) {
          sourceFailed = true;
          return false;
        }
        if (piece.empty()) {
          sink.done();
          return true;
        }
        return sink.write(piece.data(), piece.size());
      };
    }
  }

  bool refusedHeaders = false;
  bool contextEnded = false;
  auto fill = [&response](const httplib::Response& r) {
    response.StatusCode = r.status;
    response.Status = std::to_string(r.status) + (r.reason.empty() ? "" : " " + r.reason);
    for (const auto& [name, value] : r.headers) response.Header.add(name, value);
  };
  req.response_handler = [&](const httplib::Response& r) {
    fill(r);
    if (onHeaders && !onHeaders(response)) {
      refusedHeaders = true;
      return false;
    }
    return true;
  };
  req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
    if (request.context && request.context->done()) {
      contextEnded = true;
      return false;
    }
    return receiver(data, length);
  };

  const bool limited = options_.exchangeTimeout > milliseconds(0);
  const auto end = started + options_.exchangeTimeout;
  auto timedOut = [&] {
    return Error(ErrorCode::Timeout, where + "time-out: the exchange took longer than " +
                                         std::to_string(options_.exchangeTimeout.count()) + " ms");
  };
  // Under a limit, the host the connection goes to (the proxy or the server)
  // is looked up within it too, and its addresses are tried in turn, each
  // pinned, as the HTTP layer would try them.
  std::vector<std::string> addresses;
  const std::string connectHost = viaProxy ? viaProxy->hostname() : url.hostname();
  if (limited && options_.unixSocket.empty() && needsLookup(connectHost)) {
    switch (lookUp(connectHost, end, addresses)) {
      case LookupResult::Found:
        break;
      case LookupResult::TimedOut:
        return timedOut();
      case LookupResult::NotFound:
        return Error(ErrorCode::Transport, where + httplib::to_string(httplib::Error::Connection));
      case LookupResult::NotStarted:
        return Error(ErrorCode::Transport, where + "host name lookup not started");
    }
  }

  if (handle != nullptr) {
    std::lock_guard<std::mutex> guard(handle->state_->lock);
    if (handle->state_->stopped) return Error(ErrorCode::Cancelled, where + "stopped");
    handle->state_->client = client.get();
  }
  std::optional<ExchangeLimit> limit;
  if (limited) {
    // Without its watch the limit would not hold: the call is not made.
    try {
      limit.emplace(end);
    } catch (const std::system_error&) {
      return Error(ErrorCode::Transport, where + "time-out watch not started");
    }
    client->set_socket_options([&limit](socket_t fd) { limit->watch(fd); });
  }
  httplib::Response res;
  httplib::Error err = httplib::Error::Success;
  auto sent = steady_clock::now();
  bool ok = false;
  const size_t attempts = std::max<size_t>(1, addresses.size());
  for (size_t i = 0; i < attempts; ++i) {
    if (!addresses.empty()) {
      if (viaProxy) {
        client->set_proxy(addresses[i], viaProxy->port());
      } else {
        client->set_hostname_addr_map({{url.hostname(), addresses[i]}});
      }
      cut(std::max(duration_cast<milliseconds>(end - steady_clock::now()), milliseconds(1)));
      client->set_connection_timeout(connectTimeout);
      client->set_read_timeout(readTimeout);
      client->set_write_timeout(writeTimeout);
    }
    // A connection that could not be made has not used the request.
    res = httplib::Response();
    err = httplib::Error::Success;
    sent = steady_clock::now();
    ok = client->send(req, res, err);
    if (ok || (err != httplib::Error::Connection && err != httplib::Error::ConnectionTimeout)) break;
    if ((limit && limit->passed()) || (handle != nullptr && handle->stopped())) break;
  }
  if (limit) limit->finish();
  if (handle != nullptr) {
    std::lock_guard<std::mutex> guard(handle->state_->lock);
    handle->state_->client = nullptr;
    if (handle->state_->stopped) return Error(ErrorCode::Cancelled, where + "stopped");
  }
  // Answers without a body (204) never reach the response handler.
  if (response.StatusCode == 0 && res.status > 0) {
    fill(res);
    if (onHeaders && ok) onHeaders(response);
  }
  if (ok || err == httplib::Error::Success) return Error();

  if (limit && limit->passed()) return timedOut();
  if (sourceFailed) return Error(ErrorCode::Transport, where + "request body cut off");
  if (contextEnded && request.context) {
    const Error e = request.context->done();
    return Error(e.code(), where + e.message());
  }
  switch (err) {
    case httplib::Error::Canceled:
      // The receiver or the header check ended the exchange on purpose.
      (void)refusedHeaders;
      return Error();
    case httplib::Error::ConnectionTimeout:
      return Error(ErrorCode::Timeout, where + "connection time-out");
    case httplib::Error::SSLServerVerification: {
      auto* ssl = dynamic_cast<httplib::SSLClient*>(client.get());
      const long result = ssl != nullptr ? ssl->get_openssl_verify_result() : 0;
      return Error(ErrorCode::Tls, where + "certificate refused: " +
                                       (result != 0 ? X509_verify_cert_error_string(result) : "host name mismatch"));
    }
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
      return Error(ErrorCode::Tls, where + "TLS handshake failed");
    case httplib::Error::Read:
      if (steady_clock::now() - sent >= readTimeout * 9 / 10) {
        return Error(ErrorCode::Timeout, where + "read time-out");
      }
      return Error(ErrorCode::Transport, where + "read failed or truncated answer");
    default:
      return Error(ErrorCode::Transport, where + httplib::to_string(err));
  }
}

}  // namespace orvanet::openapi
