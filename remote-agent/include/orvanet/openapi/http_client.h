#pragma once

// The agent's HTTP transport: HTTP and HTTPS over TCP, or HTTP over a UNIX
// socket, one new connection per request. Every answer body is read under a
// bound, every exchange has connect, read and write time-outs, and every
// HTTPS connection verifies the server's certificate and host name; there is
// no switch to turn that off.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "orvanet/openapi/client_core.h"

namespace orvanet::openapi {

// Trust anchors that an owner (the certificate store) may replace while
// clients use them: each new connection takes the pool current at its start.
// No pool means the system's default anchors; an empty pool trusts no server.
class TrustAnchors {
 public:
  using Pool = std::vector<std::shared_ptr<X509>>;
  void set(std::optional<Pool> pool) {
    std::lock_guard<std::mutex> guard(lock_);
    pool_ = std::move(pool);
  }
  std::optional<Pool> get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pool_;
  }

 private:
  mutable std::mutex lock_;
  std::optional<Pool> pool_;
};

// TLS settings of a client. The certificate and key are presented to servers
// that ask for them; the CA certificates (or the PEM file) are the trust
// anchors. `configure` runs last on each new OpenSSL context, for keys that
// live elsewhere (a TPM) or settings beyond these.
struct TlsSettings {
  std::shared_ptr<X509> certificate;
  std::vector<std::shared_ptr<X509>> chain;
  std::shared_ptr<EVP_PKEY> privateKey;
  std::vector<std::shared_ptr<X509>> caCertificates;
  std::string caFile;
  std::function<bool(SSL_CTX*)> configure;
  // When set, these anchors decide the trust and the two fields above are
  // not used.
  std::shared_ptr<TrustAnchors> trustAnchors;

  // Reads PEM files; false when one cannot be read. Empty paths are skipped.
  static bool fromPemFiles(const std::string& certFile, const std::string& keyFile, const std::string& caFile,
                           TlsSettings& out, std::string& error);
};

struct HttpClientOptions {
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::milliseconds readTimeout{30000};
  std::chrono::milliseconds writeTimeout{30000};
  // When set, one limit on the whole exchange (connect, request and the
  // whole answer): the three above are cut to what is left of it, and the
  // exchange ends with Timeout once it has passed, in whichever step.
  std::chrono::milliseconds exchangeTimeout{0};
  // Longest answer body; a longer one ends the call with BodyTooLarge.
  size_t maxBodyBytes = 8u << 20;
  std::shared_ptr<const TlsSettings> tls;
  // When set, every request goes to this UNIX socket, whatever the URL's host.
  std::string unixSocket;
  // Use HTTPS_PROXY / HTTP_PROXY (and lower-case forms, NO_PROXY) from the
  // environment.
  bool proxyFromEnvironment = false;
  // When set, every request goes through this proxy, whatever the
  // environment says.
  std::optional<Url> proxy;
  // The request goes out as given: its method, target and headers, with
  // none of the HTTP layer's own (Accept, User-Agent, a type or a length of
  // zero for a request that has none), and the body of every answer is
  // read, a CONNECT's too.
  bool asGiven = false;
};

// Lets another thread end a running exchange.
class StreamHandle {
 public:
  StreamHandle();
  ~StreamHandle();
  void stop();
  bool stopped() const;

 private:
  friend class StandardHttpClient;
  struct State;
  std::unique_ptr<State> state_;
};

class StandardHttpClient final : public HttpClient {
 public:
  explicit StandardHttpClient(HttpClientOptions options = {});
  Error Do(const HttpRequest& request, HttpResponse& response, std::string& body) override;
  // Hands the body to `receiver` as it arrives (false from it ends the
  // exchange without an error); `onHeaders` sees the answer before its body
  // and may refuse it. The read time-out applies between two pieces.
  Error Stream(const HttpRequest& request, HttpResponse& response,
               const std::function<bool(const HttpResponse&)>& onHeaders,
               const std::function<bool(const char*, size_t)>& receiver, StreamHandle* handle);
  const HttpClientOptions& options() const { return options_; }

 private:
  HttpClientOptions options_;
};

// Applies `tls` to a client context of another transport (web sockets):
// certificate, key, chain, trust anchors (the system's when none are named),
// peer verification, then `configure`. False with a text on failure.
bool configureClientContext(SSL_CTX* ctx, const TlsSettings& tls, std::string& error);

// The proxy for a URL by the environment; empty for none.
std::string proxyFromEnvironment(const Url& url);

// "$NAME" and "${NAME}" replaced from the environment.
std::string expandEnvironment(const std::string& text);

}  // namespace orvanet::openapi
