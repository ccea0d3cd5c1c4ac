#include "orvanet/deviceportal/generated/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "../pkg/deviceportal/generated/client_seam.h"
#include "../pkg/openapi/http_client_seam.h"
#include "platform/devservices/device_portal.h"
#include "platform/devservices/tunnel_standins.h"
#include "test_support.h"

namespace dp = deviceportalclient;
namespace dev = platform::devservices;
using orvanet::openapi::ErrorCode;

namespace {

const char* kDevice = "urn:kelvane:device:0001";

struct Portal : ::testing::Test {
  orvanet_test::TempDir dir;
  dev::TestCa ca{dir.path()};
  dev::DevicePortal portal{ca};
  dev::IssuedCertificate device;
  std::shared_ptr<dp::APIClient> client;

  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(ca.issueClient("device", kDevice, device));
    ASSERT_TRUE(portal.start());
    auto cfg = dp::NewConfiguration();
    cfg->BasePath = portal.origin();
    cfg->Host = "127.0.0.1:" + std::to_string(portal.port());
    auto tls = std::make_shared<orvanet::openapi::TlsSettings>();
    std::string error;
    ASSERT_TRUE(orvanet::openapi::TlsSettings::fromPemFiles(device.certFile, device.keyFile, ca.caFile(), *tls, error));
    cfg->HTTPClient = dp::NewPortalHttpClient(tls);
    client = dp::NewAPIClient(cfg);
  }

  const dp::GenericOpenAPIError* record(const dp::ApiError& e) { return e.as<dp::GenericOpenAPIError>(); }
};

}  // namespace

TEST_F(Portal, ClaimingConfirmationSendsAnEmptyListAndTheDeviceIsKnownByItsCertificate) {
  auto r = client->DefaultApi.ConfirmDeviceClaimingAttempt(nullptr, dp::ClaimingAttemptConfirmation{});
  ASSERT_FALSE(r.error) << r.error.message();
  const auto req = portal.lastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/v1/confirmClaimingAttempt");
  EXPECT_EQ(req.body, "{\"softwareList\":[]}\n");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.header("Accept"), "application/json");
  EXPECT_EQ(req.header("User-Agent"), "OpenAPI-Generator/1.0.0/cpp");
  EXPECT_EQ(req.headerCount("Authorization"), 0u);
  EXPECT_EQ(portal.claimedDevices(), std::vector<std::string>{kDevice});
}

TEST_F(Portal, ConnectionWithoutClientCertificateIsRefused) {
  auto cfg = dp::NewConfiguration();
  cfg->BasePath = portal.origin();
  cfg->HTTPClient = orvanet_test::httpsClient(ca);
  auto anonymous = dp::NewAPIClient(cfg);
  auto r = anonymous->DefaultApi.GetPendingCommand(nullptr);
  ASSERT_TRUE(r.error);
  EXPECT_FALSE(r.response.has_value());
  EXPECT_EQ(portal.requestCount(), 0u);
}

TEST_F(Portal, CommandIdLengthIsCountedInCodePoints) {
  std::string accented;
  for (int i = 0; i < 64; ++i) accented += "\xc3\xa9";
  struct Case {
    std::string id;
    bool sent;
    const char* message;
  };
  const Case cases[] = {
      {std::string(64, 'c'), true, ""},
      {std::string(65, 'c'), false, "commandId must have less than 64 elements"},
      {accented, true, ""},
      {accented + "x", false, "commandId must have less than 64 elements"},
      // A byte that is no UTF-8 counts as one code point; the id goes escaped.
      {"bad\xff", true, ""},
      {std::string(64, 'c') + "\xff", false, "commandId must have less than 64 elements"},
  };
  for (const Case& c : cases) {
    portal.clearRequests();
    auto r = client->DefaultApi.UpdateCommandStatus(nullptr, c.id, nullptr);
    EXPECT_EQ(portal.requestCount(), c.sent ? 1u : 0u) << c.id;
    if (!c.sent) {
      EXPECT_EQ(r.error.code(), ErrorCode::InvalidArgument);
      EXPECT_EQ(r.error.message(), c.message);
      EXPECT_FALSE(r.response.has_value());
    } else {
      EXPECT_FALSE(r.error) << r.error.message();
    }
  }
  dp::UpdateCommandStatusDeprecatedOpts none;
  auto r = client->DefaultApi.UpdateCommandStatusDeprecated(nullptr, std::string(65, 'd'), std::string(65, 'c'), &none);
  EXPECT_EQ(r.error.message(), "deviceId must have less than 64 elements");
}

TEST_F(Portal, CommandStatusBodiesAndEscapedIds) {
  // The id is escaped as a query component: a slash cannot change the
  // path's shape.
  auto r = client->DefaultApi.UpdateCommandStatus(nullptr, "a/b c", nullptr);
  ASSERT_FALSE(r.error) << r.error.message();
  auto req = portal.lastRequest();
  EXPECT_EQ(req.target, "/v2/commands/a%2Fb+c/status");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, "");

  dp::UpdateCommandStatusOpts opts;
  opts.InlineObject = dp::InlineObject{"TRANSMITTED", ""};
  r = client->DefaultApi.UpdateCommandStatus(nullptr, "cmd-1", &opts);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(portal.lastRequest().body, "{\"status\":\"TRANSMITTED\"}\n");
  const auto updates = portal.commandUpdates();
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[1].device, kDevice);
  EXPECT_EQ(updates[1].commandId, "cmd-1");

  opts.InlineObject = std::string("TRANSMITTED");
  portal.clearRequests();
  r = client->DefaultApi.UpdateCommandStatus(nullptr, "cmd-1", &opts);
  EXPECT_EQ(r.error.message(), "inlineObject1 should be InlineObject1");
  dp::UpdateCommandStatusDeprecatedOpts old;
  old.InlineObject = dp::ClaimingAttemptConfirmation{};
  r = client->DefaultApi.UpdateCommandStatusDeprecated(nullptr, "dev", "cmd", &old);
  EXPECT_EQ(r.error.message(), "inlineObject should be InlineObject");
  EXPECT_EQ(portal.requestCount(), 0u);
}

TEST_F(Portal, ErrorAnswersCarryTheErrorRecordOnlyForDeclaredStatuses) {
  const std::string body = R"({"timestamp":1700000000000,"path":"/v2","status":404,"error":"Not Found","message":"no"})";
  portal.answerNext({404, body, "application/json", {}});
  auto r = client->DefaultApi.UpdateCommandStatus(nullptr, "c", nullptr);
  ASSERT_NE(record(r.error), nullptr);
  EXPECT_EQ(r.error.message(), "404 Not Found");
  const auto* model = std::any_cast<dp::Error>(&record(r.error)->Model());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Timestamp, 1700000000000);
  EXPECT_EQ(model->Path, "/v2");
  EXPECT_EQ(model->Status, 404);
  EXPECT_EQ(model->Error, "Not Found");
  EXPECT_EQ(model->Message, "no");

  portal.answerNext({409, body, "application/json", {}});
  r = client->DefaultApi.UpdateCommandStatus(nullptr, "c", nullptr);
  EXPECT_EQ(r.error.message(), "409 Conflict");
  EXPECT_EQ(std::any_cast<dp::Error>(&record(r.error)->Model()), nullptr);
  EXPECT_EQ(record(r.error)->Body(), body);

  portal.answerNext({400, body, "application/json", {}});
  r = client->DefaultApi.UpdatePartialDeviceStatusDeprecated(nullptr, "dev", {});
  EXPECT_EQ(std::any_cast<dp::Error>(&record(r.error)->Model()), nullptr);
  portal.answerNext({400, body, "application/json", {}});
  r = client->DefaultApi.UpdatePartialDeviceStatus(nullptr, {});
  EXPECT_NE(std::any_cast<dp::Error>(&record(r.error)->Model()), nullptr);
}

TEST_F(Portal, PendingCommandFillsRawDataFromTextMembersOnly) {
  portal.pushCommand(kDevice, R"({"cmd":"installSoftware","id":"c1","ipForWebServer":"","extra":"x"})");
  auto r = client->DefaultApi.GetPendingCommand(nullptr);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.value.Cmd, "installSoftware");
  const std::map<std::string, std::string> raw{
      {"cmd", "installSoftware"}, {"extra", "x"}, {"id", "c1"}, {"ipForWebServer", ""}};
  EXPECT_EQ(r.value.RawData, raw);

  portal.pushCommand(kDevice, R"({"cmd":"x","id":"c2","ipForWebServer":"","retries":3})");
  r = client->DefaultApi.GetPendingCommand(nullptr);
  ASSERT_EQ(r.error.code(), ErrorCode::Decode);
  ASSERT_NE(record(r.error), nullptr);
  EXPECT_NE(record(r.error)->Body().find("retries"), std::string::npos);
  EXPECT_EQ(r.value.Id, "c2");  // the record as the first decoding left it

  // A member that is null is no member of another kind: it stands as an empty text.
  portal.pushCommand(kDevice, R"({"cmd":"x","id":"c3","ipForWebServer":"","note":null})");
  r = client->DefaultApi.GetPendingCommand(nullptr);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.value.RawData.count("note"), 1u);
  EXPECT_EQ(r.value.RawData["note"], "");

  // Nothing pending: the portal's 404.
  r = client->DefaultApi.GetPendingCommand(nullptr);
  ASSERT_EQ(r.error.code(), ErrorCode::Status);
  EXPECT_EQ(r.response->StatusCode, 404);
  EXPECT_EQ(std::any_cast<dp::Error>(&record(r.error)->Model()), nullptr);  // only 500 is declared

  for (const char* type : {"", "text/plain", "text/json"}) {
    portal.answerNext({200, R"({"cmd":"x","id":"c"})", type, {}});
    r = client->DefaultApi.GetPendingCommand(nullptr);
    EXPECT_EQ(r.error.message(), "undefined response type") << type;
  }
  EXPECT_EQ(portal.lastRequest().headerCount("Content-Type"), 0u);

  // XML fills the record but cannot fill the map of texts: always a failure.
  portal.answerNext({200, "<ResponseCommandForDevice><cmd>x</cmd><id>c</id></ResponseCommandForDevice>",
                     "application/xml", {}});
  r = client->DefaultApi.GetPendingCommand(nullptr);
  EXPECT_EQ(r.error.code(), ErrorCode::Decode) << r.error.message();
  ASSERT_NE(record(r.error), nullptr);
  EXPECT_EQ(std::any_cast<dp::Error>(&record(r.error)->Model()), nullptr);
}

TEST_F(Portal, DeprecatedPendingCommandTakesRawOnlyFromItsMember) {
  portal.pushCommand("dev/1", R"({"cmd":"x","id":"c","ipForWebServer":"","raw":{"a":"b"},"n":1})");
  auto r = client->DefaultApi.GetPendingCommandDeprecated(nullptr, "dev/1");
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(portal.lastRequest().target, "/command/v1/devices/dev%2F1/pendingcommand");
  EXPECT_EQ(r.value.RawData, (std::map<std::string, std::string>{{"a", "b"}}));
}

TEST_F(Portal, PartialDeviceStatusIsAJsonArray) {
  dp::DeviceStatus status;
  status.Id = kDevice;
  dp::Measurement m;
  m.Name = "version";
  m.Value = "1.2";
  m.Ts = 1700000000;
  // A link becomes a table of the list through its JSON form: an empty field is left out.
  std::string text, error;
  ASSERT_TRUE(orvanet::json::marshal(dp::ExternalLink{"Docs", ""}, text, error)) << error;
  std::map<std::string, orvanet::json::Value> link;
  ASSERT_TRUE(orvanet::json::unmarshal(text, link, error)) << error;
  m.List.push_back(link);
  status.Status.push_back(dp::Status{"software", {m}});
  auto r = client->DefaultApi.UpdatePartialDeviceStatus(nullptr, {status});
  ASSERT_FALSE(r.error) << r.error.message();
  const auto req = portal.lastRequest();
  EXPECT_EQ(req.method, "PATCH");
  EXPECT_EQ(req.body, "[{\"id\":\"urn:kelvane:device:0001\",\"status\":[{\"categoryName\":\"software\",\"properties\":"
                      "[{\"name\":\"version\",\"value\":\"1.2\",\"list\":[{\"label\":\"Docs\"}],\"ts\":1700000000}]}]}]\n");
  ASSERT_EQ(portal.deviceStatusUpdates().size(), 1u);
  EXPECT_EQ(portal.deviceStatusUpdates()[0].device, kDevice);
}

namespace {

// A portal over TLS that sends its one answer from `from` on a byte at a
// time, a pause between two; the part before goes at once.
class TricklePortal {
 public:
  TricklePortal(dev::TestCa& ca, std::string answer, size_t from, std::chrono::milliseconds pause)
      : TricklePortal(issued(ca), std::move(answer), from, pause) {}
  TricklePortal(const dev::IssuedCertificate& cert, std::string answer, size_t from, std::chrono::milliseconds pause)
      : answer_(std::move(answer)), from_(std::min(from, answer_.size())), pause_(pause) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    bool ok = ctx_ != nullptr && !cert.certFile.empty() &&
              SSL_CTX_use_certificate_chain_file(ctx_, cert.certFile.c_str()) == 1 &&
              SSL_CTX_use_PrivateKey_file(ctx_, cert.keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
    listener_ = ok ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    socklen_t len = sizeof addr;
    ok_ = listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
          ::listen(listener_, 4) == 0 && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    port_ = ntohs(addr.sin_port);
    if (ok_) thread_ = std::thread([this] { run(); });
  }
  ~TricklePortal() {
    stop_ = true;
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // The name the client asked for in its TLS hello, and its request's head.
  std::string serverName() const {
    std::lock_guard<std::mutex> guard(lock_);
    return serverName_;
  }
  std::string request() const {
    std::lock_guard<std::mutex> guard(lock_);
    return request_;
  }

 private:
  static dev::IssuedCertificate issued(dev::TestCa& ca) {
    dev::IssuedCertificate cert;
    if (!ca.issueServer("trickle-portal", cert)) cert = dev::IssuedCertificate();
    return cert;
  }

  void run() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      // The request's head, then the answer.
      std::string request;
      char chunk[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = SSL_read(ssl, chunk, sizeof chunk);
        if (got <= 0) break;
        request.append(chunk, static_cast<size_t>(got));
      }
      {
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        std::lock_guard<std::mutex> guard(lock_);
        serverName_ = name != nullptr ? name : "";
        request_ = request;
      }
      bool open = from_ == 0 || SSL_write(ssl, answer_.data(), static_cast<int>(from_)) > 0;
      for (size_t at = from_; open && at < answer_.size() && !stop_; ++at) {
        std::this_thread::sleep_for(pause_);
        open = SSL_write(ssl, answer_.data() + at, 1) > 0;
      }
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(fd);
  }

  std::string answer_;
  size_t from_;
  std::chrono::milliseconds pause_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::string serverName_;  // under lock_
  std::string request_;     // under lock_
  std::thread thread_;
};

// The exchange limit that a test sets, back to its default at the end.
struct ExchangeLimit {
  explicit ExchangeLimit(std::chrono::milliseconds limit) { dp::seam::setExchangeLimit(limit); }
  ~ExchangeLimit() { dp::seam::setExchangeLimit(std::chrono::milliseconds(30000)); }
};

}  // namespace

// The client's time-out is one limit on the whole exchange: an answer that
// comes a byte at a time, each well within the limit, ends the call with
// the time-out once the limit has passed, long before its last byte; an
// answer that comes at once passes.
TEST_F(Portal, TheTimeOutLimitsTheWholeExchange) {
  const ExchangeLimit limit(std::chrono::milliseconds(1000));
  const std::string body = R"({"cmd":"c","id":"1","ipForWebServer":"w"})";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  const auto pause = std::chrono::milliseconds(200);
  const struct {
    const char* name;
    size_t from;  // where the trickle starts
    bool passes;
  } cases[] = {
      {"at once", std::string::npos, true},
      {"the head a byte at a time", 0, false},
      {"the body a byte at a time", head.size(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TricklePortal trickle(ca, head + body, c.from, pause);
    ASSERT_TRUE(trickle.ok());
    auto cfg = dp::NewConfiguration();
    cfg->BasePath = trickle.origin();
    auto tls = std::make_shared<orvanet::openapi::TlsSettings>();
    std::string error;
    ASSERT_TRUE(orvanet::openapi::TlsSettings::fromPemFiles(device.certFile, device.keyFile, ca.caFile(), *tls, error));
    cfg->HTTPClient = dp::NewPortalHttpClient(tls);
    auto trickled = dp::NewAPIClient(cfg);
    const auto start = std::chrono::steady_clock::now();
    const auto r = trickled->DefaultApi.GetPendingCommand(nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.passes) {
      ASSERT_FALSE(r.error) << r.error.message();
      EXPECT_EQ(r.value.Cmd, "c");
      EXPECT_EQ(r.value.IPForWebServer, "w");
      continue;
    }
    const size_t trickledBytes = head.size() + body.size() - std::min(c.from, head.size() + body.size());
    ASSERT_GT(pause * trickledBytes, std::chrono::seconds(8));  // the trickle alone takes that long
    EXPECT_EQ(r.error.code(), ErrorCode::Timeout) << r.error.message();
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(5)) << "the call waited for the trickle's end";
  }
}

namespace {

// A self-signed server certificate for the name `dnsName` (and 127.0.0.1),
// its files in `dir`.
bool namedServerCertificate(const std::string& dir, const std::string& dnsName, dev::IssuedCertificate& out) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = key != nullptr ? X509_new() : nullptr;
  bool ok = cert != nullptr;
  if (ok) {
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24L * 3600L);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(dnsName.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    const std::string names = "DNS:" + dnsName + ",IP:127.0.0.1,DNS:localhost";
    for (const auto& [nid, value] : {std::pair<int, std::string>{NID_basic_constraints, "critical,CA:TRUE"},
                                     std::pair<int, std::string>{NID_subject_alt_name, names}}) {
      X509V3_CTX ctx;
      X509V3_set_ctx_nodb(&ctx);
      X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
      ok = ok && ext != nullptr && X509_add_ext(cert, ext, -1) == 1;
      X509_EXTENSION_free(ext);
    }
    ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
  }
  out.certFile = dir + "/named-server-cert.pem";
  out.keyFile = dir + "/named-server-key.pem";
  if (ok) {
    FILE* c = std::fopen(out.certFile.c_str(), "w");
    FILE* k = std::fopen(out.keyFile.c_str(), "w");
    ok = c != nullptr && k != nullptr && PEM_write_X509(c, cert) == 1 &&
         PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (c != nullptr) std::fclose(c);
    if (k != nullptr) std::fclose(k);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

// The test's lookup settings, gone (and every held lookup let go) at its end.
struct Lookups {
  Lookups() { orvanet::openapi::seam::resetLookups(); }
  ~Lookups() { orvanet::openapi::seam::resetLookups(); }
};

}  // namespace

// The limit holds for the host name lookup too: a name server that does not
// answer for the portal's name, or the proxy's, ends the call with the
// time-out once the limit has passed.
TEST_F(Portal, TheTimeOutHoldsForTheHostNameLookup) {
  const ExchangeLimit limit(std::chrono::milliseconds(1000));
  const struct {
    const char* name;
    const char* portal;
    const char* proxy;  // none when empty
  } cases[] = {
      {"the portal's name", "https://stalled.portal.invalid:9", ""},
      {"the proxy's name", "https://127.0.0.1:9", "http://stalled.proxy.invalid:9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Lookups lookups;
    orvanet::openapi::seam::Lookup stall;
    stall.stall = true;
    orvanet::openapi::seam::setLookup("stalled.portal.invalid", stall);
    orvanet::openapi::seam::setLookup("stalled.proxy.invalid", stall);
    auto cfg = dp::NewConfiguration();
    cfg->BasePath = c.portal;
    auto tls = std::make_shared<orvanet::openapi::TlsSettings>();
    std::string error;
    ASSERT_TRUE(orvanet::openapi::TlsSettings::fromPemFiles(device.certFile, device.keyFile, ca.caFile(), *tls, error));
    std::optional<orvanet::openapi::Url> proxy;
    if (*c.proxy != '\0') {
      proxy.emplace();
      ASSERT_TRUE(orvanet::openapi::Url::parse(c.proxy, *proxy, error)) << error;
    }
    cfg->HTTPClient = dp::NewPortalHttpClient(tls, proxy);
    const auto start = std::chrono::steady_clock::now();
    const auto r = dp::NewAPIClient(cfg)->DefaultApi.GetPendingCommand(nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.error.code(), ErrorCode::Timeout) << r.error.message();
    EXPECT_NE(r.error.message().find("time-out: the exchange took longer than 1000 ms"), std::string::npos)
        << r.error.message();
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(5)) << "the call waited for the lookup";
    EXPECT_EQ(orvanet::openapi::seam::lookups(), 1);
  }
}

// A host name is looked up under the limit and the connection tries its
// addresses in turn: one that refuses passes on to the next, and the server's
// certificate is checked against the name, not the address. A literal
// address and "localhost" are looked up by no one.
TEST_F(Portal, ALookedUpHostIsTriedOnEachOfItsAddresses) {
  const ExchangeLimit limit(std::chrono::milliseconds(5000));
  dev::IssuedCertificate named;
  ASSERT_TRUE(namedServerCertificate(dir.path(), "portal.invalid", named));
  const std::string body = R"({"cmd":"c","id":"1","ipForWebServer":"w"})";
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  enum class Outcome { Passes, Tls, Transport };
  const struct {
    const char* name;
    const char* host;  // the portal's, or with a proxy the proxy's
    bool viaProxy;
    const char* instead;                 // looked up by the system in its place
    std::vector<std::string> addresses;  // else the answer
    int lookups;
    Outcome outcome;
  } cases[] = {
      {"a literal address", "127.0.0.1", false, "", {}, 0, Outcome::Passes},
      {"localhost", "localhost", false, "", {}, 0, Outcome::Passes},
      {"the system's lookup", "portal.invalid", false, "localhost", {}, 1, Outcome::Passes},
      {"the first of two addresses refuses", "portal.invalid", false, "", {"127.0.0.2", "127.0.0.1"}, 1,
       Outcome::Passes},
      {"the first, IPv6, refuses", "portal.invalid", false, "", {"::1", "127.0.0.1"}, 1, Outcome::Passes},
      {"every address refuses", "portal.invalid", false, "", {"127.0.0.2", "::1"}, 1, Outcome::Transport},
      {"a name not found", "portal.invalid", false, "", {}, 1, Outcome::Transport},
      {"a name the certificate does not give", "other.invalid", false, "", {"127.0.0.1"}, 1, Outcome::Tls},
      {"a proxy by the system's lookup", "proxy.invalid", true, "localhost", {}, 1, Outcome::Passes},
      {"a proxy whose first address refuses", "proxy.invalid", true, "", {"127.0.0.2", "127.0.0.1"}, 1,
       Outcome::Passes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Lookups lookups;
    orvanet::openapi::seam::Lookup how;
    how.instead = c.instead;
    how.addresses = c.addresses;
    orvanet::openapi::seam::setLookup(c.host, how);
    TricklePortal portal(named, answer, std::string::npos, std::chrono::milliseconds(0));
    ASSERT_TRUE(portal.ok());
    dev::ConnectProxy connectProxy;
    std::optional<orvanet::openapi::Url> proxy;
    std::string error;
    const std::string port = std::to_string(portal.port());
    auto cfg = dp::NewConfiguration();
    cfg->BasePath = "https://" + std::string(c.viaProxy ? "127.0.0.1" : c.host) + ":" + port;
    if (c.viaProxy) {
      ASSERT_TRUE(connectProxy.start());
      proxy.emplace();
      ASSERT_TRUE(orvanet::openapi::Url::parse("http://" + std::string(c.host) + ":" +
                                                   std::to_string(connectProxy.port()),
                                               *proxy, error))
          << error;
    }
    auto tls = std::make_shared<orvanet::openapi::TlsSettings>();
    ASSERT_TRUE(
        orvanet::openapi::TlsSettings::fromPemFiles(device.certFile, device.keyFile, named.certFile, *tls, error));
    cfg->HTTPClient = dp::NewPortalHttpClient(tls, proxy);
    const auto start = std::chrono::steady_clock::now();
    const auto r = dp::NewAPIClient(cfg)->DefaultApi.GetPendingCommand(nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(orvanet::openapi::seam::lookups(), c.lookups);
    switch (c.outcome) {
      case Outcome::Passes: {
        ASSERT_FALSE(r.error) << r.error.message();
        EXPECT_EQ(r.value.Cmd, "c");
        EXPECT_EQ(r.value.IPForWebServer, "w");
        const std::string host = c.viaProxy ? "127.0.0.1" : c.host;
        EXPECT_NE(portal.request().find("\r\nHost: " + host + ":" + port + "\r\n"), std::string::npos)
            << portal.request();
        EXPECT_EQ(portal.serverName(), host);
        if (c.viaProxy) {
          EXPECT_EQ(connectProxy.connections(), 1);
          EXPECT_EQ(connectProxy.lastTarget(), "127.0.0.1:" + port);
        }
        break;
      }
      case Outcome::Tls:
        EXPECT_EQ(r.error.code(), ErrorCode::Tls) << r.error.message();
        break;
      case Outcome::Transport:
        EXPECT_EQ(r.error.code(), ErrorCode::Transport) << r.error.message();
        // As the HTTP layer says it of a connection it could not make.
        EXPECT_EQ(r.error.message(), "Get \"https://portal.invalid:" + port + "/v2/pendingcommand\": Connection");
        EXPECT_EQ(portal.request(), "");
        break;
    }
  }
}

namespace {

size_t mappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

}  // namespace

// Where no thread can be started (no address space left for its stack), a
// portal call fails with a transport error and throws nothing: neither the
// name's lookup nor the limit's watch can run, and without the watch the
// limit would not hold.
TEST(PortalThreads, ACallWhoseHelperCannotStartFailsWithATransportError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* url;
    const char* text;
  } cases[] = {
      {"http://portal.invalid:9", "Get \"http://portal.invalid:9/v2/pendingcommand\": host name lookup not started"},
      {"http://127.0.0.1:9", "Get \"http://127.0.0.1:9/v2/pendingcommand\": time-out watch not started"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EXIT(
        {
          auto cfg = dp::NewConfiguration();
          cfg->BasePath = c.url;
          cfg->HTTPClient = dp::NewPortalHttpClient(nullptr);
          auto api = dp::NewAPIClient(cfg);
          rlimit tight{};
          ::getrlimit(RLIMIT_AS, &tight);
          // Room for the call's small needs, none for a thread's stack.
          tight.rlim_cur = mappedBytes() + (2u << 20);
          if (::setrlimit(RLIMIT_AS, &tight) != 0) std::_Exit(3);
          int code = 10;
          try {
            const auto r = api->DefaultApi.GetPendingCommand(nullptr);
            std::fprintf(stderr, "%s\n", r.error.message().c_str());
            code = r.error.code() == ErrorCode::Transport && r.error.message() == c.text && !r.response ? 0 : 11;
          } catch (...) {
            code = 12;
          }
          std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
  }
}
