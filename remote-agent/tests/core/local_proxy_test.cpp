#include "orvanet/rdaproxy/proxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "../support/local_proxy_transport.h"
#include "../test_support.h"
#include "orvanet/wstunnel/wstunnel.h"
#include "platform/devservices/device_portal.h"
#include "platform/devservices/tunnel_standins.h"

namespace fs = std::filesystem;
namespace dev = platform::devservices;

namespace {

struct LocalProxy : ::testing::Test {
  orvanet_test::TempDir dir;
  std::unique_ptr<dev::TestCa> ca;
  std::unique_ptr<dev::DevicePortal> portal;
  std::unique_ptr<orvanet::rdaproxy::Proxy> proxy;
  std::shared_ptr<orvanet::openapi::TlsSettings> device;

  void SetUp() override {
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) ::unsetenv(name);
    ::setenv("SNAP_COMMON", dir.path().c_str(), 1);
    fs::create_directories(dir.path() + "/rda-proxy-service/app1");
    ca = std::make_unique<dev::TestCa>(dir.path());
    ASSERT_TRUE(ca->ok());
    portal = std::make_unique<dev::DevicePortal>(*ca);
    ASSERT_TRUE(portal->start());
    dev::IssuedCertificate cert;
    ASSERT_TRUE(ca->issueClient("device", "urn:dev-1", cert));
    device = std::make_shared<orvanet::openapi::TlsSettings>();
    std::string error;
    ASSERT_TRUE(orvanet::openapi::TlsSettings::fromPemFiles(cert.certFile, cert.keyFile, ca->caFile(), *device, error));
  }
  void make() {
    proxy = orvanet::rdaproxy::getProxyServer("app1", orvanet::utils::Os(), "127.0.0.1:" + std::to_string(portal->port()),
                                              "dev-1", device);
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(fs::is_socket(socketPath()));
  }
  // Where the proxy of "app1" listens below $SNAP_COMMON.
  std::string socketPath() const { return dir.path() + "/rda-proxy-service/app1/proxy.sock"; }
  // The app's client over the socket and a request to `target` there.
  orvanet::openapi::StandardHttpClient appClient() const {
    orvanet::openapi::HttpClientOptions options;
    options.unixSocket = socketPath();
    return orvanet::openapi::StandardHttpClient(options);
  }
  static orvanet::openapi::HttpRequest appRequest(const std::string& method, const std::string& target) {
    orvanet::openapi::HttpRequest request;
    request.method = method;
    std::string error;
    EXPECT_TRUE(orvanet::openapi::Url::parse("http://localhost" + target, request.url, error)) << error;
    return request;
  }
  // One request of the app over the socket.
  orvanet::openapi::HttpResponse send(const std::string& method, const std::string& target, const std::string& body,
                                      const std::vector<std::pair<std::string, std::string>>& headers,
                                      std::string& answer) {
    auto client = appClient();
    auto request = appRequest(method, target);
    for (const auto& [n, v] : headers) request.header.add(n, v);
    request.body = body;
    request.hasBody = !body.empty();
    orvanet::openapi::HttpResponse response;
    const auto e = client.Do(request, response, answer);
    EXPECT_FALSE(e) << e.message();
    return response;
  }
};

}  // namespace

TEST_F(LocalProxy, PlaceholdersInJsonBecomeTheDeviceId) {
  make();
  std::string answer;
  send("POST", "/x?y=1", R"({"a":"===communicationId===","b":["===communicationId==="]})",
       {{"Content-Type", "application/json"}}, answer);
  const auto req = portal->lastRequest();
  EXPECT_EQ(req.path, "/x");
  EXPECT_EQ(req.query, "y=1");
  EXPECT_EQ(req.body, R"({"a":"dev-1","b":["dev-1"]})");
  EXPECT_EQ(req.header("Content-Length"), std::to_string(req.body.size()));
  EXPECT_EQ(req.header("Host"), "127.0.0.1:" + std::to_string(portal->port()));
  EXPECT_EQ(req.clientCommonName, "urn:dev-1");
}

TEST_F(LocalProxy, OtherBodiesAreForwardedUnchanged) {
  make();
  std::string answer;
  const std::string body = R"({"a":"===communicationId==="})";
  send("PUT", "/y", body, {{"Content-Type", "application/json; charset=utf-8"}}, answer);
  EXPECT_EQ(portal->lastRequest().body, body);
}

TEST_F(LocalProxy, LocationMustBeAUrlTheTransportSends) {
  make();
  {
    std::string answer;
    const auto res = send("GET", "/z", "", {{"Location", "::not a url"}}, answer);
    EXPECT_EQ(res.StatusCode, 400);
    EXPECT_NE(answer.find("\"mainDiagnosisCode\":\"080E0200\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"detailedDiagnosisCode\":\"0C7A0202\""), std::string::npos);
    EXPECT_NE(answer.find("\"dynamicDescription\":\"Location is invalid url\""), std::string::npos);
    EXPECT_NE(answer.find("\"title\":\"HTTP client error\""), std::string::npos);
  }
  // A URL that the transport cannot send is not reached: 502, as for an
  // unreachable target.
  for (const char* location : {"ftp://127.0.0.1/x", "/only/a/path"}) {
    std::string answer;
    EXPECT_EQ(send("GET", "/z", "", {{"Location", location}}, answer).StatusCode, 502) << location;
  }
  EXPECT_EQ(portal->requestCount(), 0u);

  std::string answer;
  send("GET", "/ignored", "", {{"Location", portal->origin() + "/elsewhere?q=2"}}, answer);
  EXPECT_EQ(portal->lastRequest().target, "/elsewhere?q=2");
  EXPECT_EQ(portal->lastRequest().header("Location"), "");
  // A plain HTTP target is forwarded too; none listens here.
  std::string unreachable;
  EXPECT_EQ(send("GET", "/z", "", {{"Location", "http://127.0.0.1:1/x"}}, unreachable).StatusCode, 502);
}

TEST_F(LocalProxy, AnswersAreCopiedAndUnreachableGives502) {
  make();
  portal->answerNext({201, "made", "text/plain", {{"X-Portal", "1"}}});
  std::string answer;
  auto res = send("POST", "/a", "x", {}, answer);
  EXPECT_EQ(res.StatusCode, 201);
  EXPECT_EQ(answer, "made");
  EXPECT_EQ(res.Header.get("X-Portal"), "1");

  // The answer's own headers pass, its Location among them.
  portal->answerNext({201, "made", "text/plain", {{"Location", "https://portal.example/items/7"}, {"X-Portal", "3"}}});
  res = send("POST", "/a", "x", {}, answer);
  EXPECT_EQ(res.StatusCode, 201);
  EXPECT_EQ(res.Header.get("Location"), "https://portal.example/items/7");
  EXPECT_EQ(res.Header.get("X-Portal"), "3");
  portal->answerNext({302, "", "text/plain", {{"Location", "/elsewhere"}}});
  res = send("GET", "/a", "", {}, answer);
  EXPECT_EQ(res.StatusCode, 302);
  EXPECT_EQ(res.Header.get("Location"), "/elsewhere");

  proxy->SetHostAddress("127.0.0.1:1");
  res = send("GET", "/a", "", {}, answer);
  EXPECT_EQ(res.StatusCode, 502);
}

// Answers pass through as they arrive, whatever their size.
TEST_F(LocalProxy, AnswersOfAnySizeAndWithoutBodyPassThrough) {
  make();
  const struct {
    int status;
    size_t size;
  } cases[] = {{200, size_t{70} << 20}, {200, 0}, {204, 0}, {404, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.size));
    portal->answerNext({c.status, std::string(c.size, 'p'), "application/octet-stream", {{"X-Portal", "2"}}});
    auto client = appClient();
    auto request = appRequest("GET", "/big");
    orvanet::openapi::HttpResponse response;
    size_t received = 0;
    bool same = true;
    const auto e = client.Stream(request, response, nullptr,
                                 [&](const char* data, size_t length) {
                                   received += length;
                                   same = same && std::string(data, length).find_first_not_of('p') == std::string::npos;
                                   return true;
                                 },
                                 nullptr);
    ASSERT_FALSE(e) << e.message();
    EXPECT_EQ(response.StatusCode, c.status);
    EXPECT_EQ(response.Header.get("X-Portal"), "2");
    EXPECT_EQ(received, c.size);
    EXPECT_TRUE(same);
  }
}

// Request bodies of any size pass on as they are read, with their length or
// in chunks as the app sent them.
TEST_F(LocalProxy, RequestBodiesOfAnySizePassThrough) {
  make();
  const size_t size = size_t{80} << 20;  // more than any body the proxy could hold
  const struct {
    const char* name;
    bool withLength;
  } cases[] = {{"length", true}, {"chunked", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    portal->clearRequests();
    portal->answerNext({200, "stored", "text/plain", {}});
    auto client = appClient();
    auto request = appRequest("PUT", "/upload");
    request.header.add("Content-Type", "application/octet-stream");
    size_t sent = 0;
    request.bodySource = [&sent, size](std::string& piece) {
      const size_t n = std::min<size_t>(size - sent, 1u << 20);
      piece.assign(n, static_cast<char>('a' + (sent >> 20) % 26));
      sent += n;
      return true;
    };
    if (c.withLength) request.bodySourceLength = size;
    orvanet::openapi::HttpResponse response;
    std::string answer;
    const auto e = client.Do(request, response, answer);
    ASSERT_FALSE(e) << e.message();
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(answer, "stored");
    ASSERT_EQ(portal->requestCount(), 1u);
    const auto got = portal->lastRequest();
    ASSERT_EQ(got.body.size(), size);
    bool same = true;
    for (size_t at = 0; at < size && same; at += 1u << 20) {
      same = got.body.find_first_not_of(static_cast<char>('a' + (at >> 20) % 26), at) >= std::min(size, at + (1u << 20));
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(got.header("Content-Length"), c.withLength ? std::to_string(size) : "");
    EXPECT_EQ(got.header("Transfer-Encoding"), c.withLength ? "" : "chunked");
  }
}

namespace {

int listenLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// Reads until `done` holds, the peer closes or 10 s pass; true when the
// peer closed.
template <typename Done>
bool readUntil(int fd, std::string& into, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[65536];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return true;
    into.append(chunk, static_cast<size_t>(got));
  }
  return false;
}

// Whether the peer has closed `fd` already, without waiting.
bool closedNow(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char c;
  return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace

// The target gets the first part of a body while the app has not yet sent
// the rest: the proxy holds no whole body.
TEST_F(LocalProxy, ARequestBodyReachesTheTargetBeforeItsEnd) {
  make();
  int port = 0;
  const int listener = listenLoopback(port);
  ASSERT_GE(listener, 0);
  const size_t half = 1u << 20;
  const struct {
    const char* name;
    bool chunked;
    std::string first, rest;
  } cases[] = {
      {"length", false, std::string(half, 'x'), std::string(half, 'y')},
      {"chunked", true, "100000\r\n" + std::string(half, 'x') + "\r\n",
       "100000\r\n" + std::string(half, 'y') + "\r\n0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int app = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath().c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(app, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string head = "POST /up HTTP/1.1\r\nHost: localhost\r\nLocation: http://127.0.0.1:" +
                             std::to_string(port) + "/target\r\nContent-Type: application/octet-stream\r\n" +
                             (c.chunked ? "Transfer-Encoding: chunked" : "Content-Length: " + std::to_string(2 * half)) +
                             "\r\n\r\n";
    // The sender may block until the proxy reads on; the rest waits.
    std::thread sender([&] {
      const std::string text = head + c.first;
      (void)!::send(app, text.data(), text.size(), MSG_NOSIGNAL);
    });
    const int target = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(target, 0);
    std::string received;
    auto bodyStart = [&received] {
      const size_t at = received.find("\r\n\r\n");
      return at == std::string::npos ? std::string::npos : at + 4;
    };
    readUntil(target, received, [&] { return bodyStart() != std::string::npos && received.size() >= bodyStart() + half / 2; });
    sender.join();
    ASSERT_NE(bodyStart(), std::string::npos) << "no request reached the target";
    EXPECT_GE(received.size(), bodyStart() + half / 2) << "the body waited for its end";
    EXPECT_EQ(received.find('y', bodyStart()), std::string::npos);
    EXPECT_EQ(received.rfind("POST /target HTTP/1.1\r\n", 0), 0u) << received.substr(0, 200);
    EXPECT_NE(received.find(c.chunked ? "Transfer-Encoding: chunked" : "Content-Length: 2097152"), std::string::npos)
        << received.substr(0, bodyStart());

    ASSERT_EQ(::send(app, c.rest.data(), c.rest.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.rest.size()));
    readUntil(target, received, [&] {
      return c.chunked ? received.size() > bodyStart() + 2 * half && received.compare(received.size() - 5, 5, "0\r\n\r\n") == 0
                       : received.size() >= bodyStart() + 2 * half;
    });
    const size_t ys = std::count(received.begin() + static_cast<long>(bodyStart()), received.end(), 'y');
    EXPECT_EQ(ys, half);
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    ASSERT_EQ(::send(target, reply.data(), reply.size(), MSG_NOSIGNAL), static_cast<ssize_t>(reply.size()));
    ::close(target);
    std::string answer;
    readUntil(app, answer, [&] { return answer.find("\r\n\r\nok") != std::string::npos; });
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    ::close(app);
  }
  ::close(listener);
}

TEST_F(LocalProxy, LeftOverSocketIsReplaced) {
  std::ofstream(dir.path() + "/rda-proxy-service/app1/proxy.sock") << "stale";
  make();
  std::string answer;
  send("GET", "/b", "", {}, answer);
  EXPECT_EQ(portal->lastRequest().path, "/b");
  proxy->StopListen();
  proxy->StopListen();
}

// A socket that cannot be made leaves no proxy, and the log says why.
TEST_F(LocalProxy, AListenerThatCannotBeMadeLogsItsReason) {
  fs::remove_all(dir.path() + "/rda-proxy-service/app1");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(orvanet::rdaproxy::getProxyServer("app1", orvanet::utils::Os(), "127.0.0.1:1", "dev-1", device));
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("can not create listener for binding " + socketPath() + ": listen unix " + socketPath() +
                        ": " + std::strerror(ENOENT)),
            std::string::npos)
      << logged;
}

TEST_F(LocalProxy, InvalidProxyAddressLeavesNoProxy) {
  ::setenv("https_proxy", "bad host:1", 1);
  EXPECT_FALSE(orvanet::rdaproxy::getProxyServer("app1", orvanet::utils::Os(), "127.0.0.1:1", "dev-1", device));
  // A password in the text stays out of the log line that names the text.
  ::setenv("https_proxy", "user:secret@bad host:1", 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(orvanet::rdaproxy::getProxyServer("app1", orvanet::utils::Os(), "127.0.0.1:1", "dev-1", device));
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("invalid proxy address: \"user:xxxxx@bad host:1\", "), std::string::npos) << logged;
  EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
  ::unsetenv("https_proxy");
}

// The proxy named by the environment carries every request, whatever the
// target's scheme and host: one named for HTTP only takes the portal's HTTPS
// requests, also to a loopback portal that NO_PROXY names.
TEST_F(LocalProxy, EveryRequestGoesThroughTheProxyOfTheEnvironment) {
  dev::ConnectProxy connect;
  ASSERT_TRUE(connect.start());
  ::setenv("HTTP_PROXY", ("127.0.0.1:" + std::to_string(connect.port())).c_str(), 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  testing::internal::CaptureStderr();
  make();
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("Use proxy: http://127.0.0.1:" + std::to_string(connect.port())), std::string::npos) << logged;
  std::string answer;
  // The portal's own answer (it knows no such path), not the proxy's 502.
  const auto response = send("GET", "/through?x=1", "", {}, answer);
  EXPECT_EQ(response.StatusCode, 404);
  EXPECT_EQ(connect.connections(), 1);
  EXPECT_EQ(connect.lastTarget(), "127.0.0.1:" + std::to_string(portal->port()));
  EXPECT_EQ(portal->lastRequest().path, "/through");
  ::unsetenv("HTTP_PROXY");
  ::unsetenv("NO_PROXY");
}

TEST(ProxyUrl, BothFormsAndTheEnvironment) {
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) ::unsetenv(name);
  orvanet::openapi::Url url;
  std::string error;
  EXPECT_FALSE(orvanet::wstunnel::proxyUrl("", url, error));
  EXPECT_TRUE(error.empty());
  ASSERT_TRUE(orvanet::wstunnel::proxyUrl("proxy.local:3128", url, error));
  EXPECT_EQ(url.scheme, "http");
  EXPECT_EQ(url.host, "proxy.local:3128");
  ::setenv("https_proxy", "10.0.0.1:8080", 1);
  ASSERT_TRUE(orvanet::wstunnel::proxyUrl("", url, error));
  EXPECT_EQ(url.host, "10.0.0.1:8080");
  ::unsetenv("https_proxy");
  EXPECT_FALSE(orvanet::wstunnel::proxyUrl("http://u:secret@bad host", url, error));
  EXPECT_EQ(error.find("secret"), std::string::npos) << error;
}

// A raw connection of the app to its proxy; -1 when it cannot be made.
int connectApp(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

const std::string kUploadHead = "PUT /upload HTTP/1.1\r\nHost: app\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\n";

// Only the head of an app's request has a time limit: an app that pauses
// in its body, or reads its answer late, for longer than a head may take,
// still has its request passed on whole and gets the whole answer.
TEST_F(LocalProxy, SlowBodiesAndLateReadersAreServedInFull) {
  make();
  // More than the app's socket holds, and little enough for the proxy to
  // take in from the portal at once.
  const std::string bigAnswer(size_t{1} << 20, 'p');
  const struct {
    const char* name;
    std::chrono::seconds bodyPause;
    std::chrono::seconds readPause;
    const std::string& answer;
  } cases[] = {
      {"pause in the body", std::chrono::seconds(4), std::chrono::seconds(0), std::string("stored")},
      {"late reader", std::chrono::seconds(0), std::chrono::seconds(6), bigAnswer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    portal->clearRequests();
    portal->answerNext({200, c.answer, "text/plain", {}});
    const int fd = connectApp(socketPath());
    ASSERT_GE(fd, 0);
    const std::string first = kUploadHead + "abcde";
    ASSERT_EQ(::send(fd, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));
    std::this_thread::sleep_for(c.bodyPause);
    ASSERT_EQ(::send(fd, "fghij", 5, MSG_NOSIGNAL), 5);
    std::this_thread::sleep_for(c.readPause);
    std::string answer;
    readUntil(fd, answer, [&] {
      const size_t at = answer.find("\r\n\r\n");
      return at != std::string::npos && answer.size() >= at + 4 + c.answer.size();
    });
    ::close(fd);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK");
    const size_t at = answer.find("\r\n\r\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(answer.compare(at + 4, std::string::npos, c.answer) == 0) << answer.size() - at - 4 << " bytes";
    ASSERT_EQ(portal->requestCount(), 1u);
    EXPECT_EQ(portal->lastRequest().body, "abcdefghij");
  }
}

// A head that does not come in within its limit ends the connection, and
// nothing is sent on;
// a stop ends a request whose body is still on its way at once.
TEST_F(LocalProxy, AHeadHasItsLimitAndAStopEndsEveryWait) {
  make();
  const int slowHead = connectApp(socketPath());
  ASSERT_GE(slowHead, 0);
  const std::string part = "PUT /upload HTTP/1.1\r\nHost: app\r\n";
  ASSERT_EQ(::send(slowHead, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
  std::string answer;
  // The limit is seconds long: just after the part, the connection is open.
  EXPECT_FALSE(closedNow(slowHead)) << "the connection ended before the head's limit";
  EXPECT_TRUE(readUntil(slowHead, answer, [] { return false; })) << "the head's limit did not end the connection";
  ::close(slowHead);
  EXPECT_EQ(answer.find(" 200 "), std::string::npos) << answer;  // a refusal at most
  EXPECT_EQ(portal->requestCount(), 0u);

  const int stalled = connectApp(socketPath());
  ASSERT_GE(stalled, 0);
  const std::string first = kUploadHead + "abc";
  ASSERT_EQ(::send(stalled, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the proxy takes the head in
  // The stop runs aside; the body never comes while it runs, so only a stop
  // that does not wait for the body comes back.
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    proxy.reset();
    stopped = true;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!stopped && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool stoppedWithTheBodyOut = stopped;
  std::string rest;
  const bool closedByTheStop = stoppedWithTheBodyOut && readUntil(stalled, rest, [] { return false; });
  ::close(stalled);  // a stop that waited for the body ends here
  stopper.join();
  EXPECT_TRUE(stoppedWithTheBodyOut) << "the stop waited for the body";
  EXPECT_TRUE(closedByTheStop) << "the stop left the stalled request open";
  EXPECT_EQ(portal->requestCount(), 0u);
}

// A request target that makes no URL towards the portal is refused with a
// 400 problem and nothing is forwarded.
TEST_F(LocalProxy, ATargetThatMakesNoUrlIsRefused) {
  make();
  const int fd = connectApp(socketPath());
  ASSERT_GE(fd, 0);
  const std::string head = "GET /a%zz HTTP/1.1\r\nHost: app\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  std::string answer;
  readUntil(fd, answer, [] { return false; });  // up to the close
  ::close(fd);
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 400 Bad Request") << answer;
  // The server's own plain answer: no problem details, which belong to a bad Location.
  EXPECT_NE(answer.find("Content-Type: text/plain; charset=utf-8"), std::string::npos) << answer;
  EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "400 Bad Request") << answer;
  EXPECT_EQ(answer.find("dynamicDescription"), std::string::npos) << answer;
  EXPECT_EQ(portal->requestCount(), 0u);
}

namespace {

// A portal that takes any request over mutual TLS as it comes, raw, and
// answers each with the same raw answer: for the methods that the
// stand-in's own server does not route.
class RawPortal {
 public:
  // `silent`: takes each request and never answers it, until it ends.
  RawPortal(dev::TestCa& ca, std::string answer, bool silent = false) : answer_(std::move(answer)), silent_(silent) {
    dev::IssuedCertificate cert;
    ctx_ = SSL_CTX_new(TLS_server_method());
    ok_ = ctx_ != nullptr && ca.issueServer("raw-portal", cert) &&
          SSL_CTX_use_certificate_chain_file(ctx_, cert.certFile.c_str()) == 1 &&
          SSL_CTX_use_PrivateKey_file(ctx_, cert.keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
          SSL_CTX_load_verify_locations(ctx_, ca.caFile().c_str(), nullptr) == 1;
    if (ok_) SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    listener_ = ok_ ? listenLoopback(port_) : -1;
    ok_ = ok_ && listener_ >= 0;
    if (ok_) thread_ = std::thread([this] { run(); });
  }
  ~RawPortal() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ending_ = true;
    }
    ended_.notify_all();
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  }
  bool ok() const { return ok_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // The requests received, each whole as sent, and the client certificate's
  // common name of each.
  std::vector<std::pair<std::string, std::string>> requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

 private:
  void run() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      timeval limit{10, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) serve(ssl);
      SSL_shutdown(ssl);
      SSL_free(ssl);
      ::close(fd);
    }
  }
  void serve(SSL* ssl) {
    std::string request;
    char chunk[16384];
    while (!complete(request)) {
      const int got = SSL_read(ssl, chunk, sizeof chunk);
      if (got <= 0) return;
      request.append(chunk, static_cast<size_t>(got));
    }
    std::string commonName;
    if (X509* peer = SSL_get_peer_certificate(ssl)) {
      char name[256] = {};
      X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, name, sizeof name);
      commonName = name;
      X509_free(peer);
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.emplace_back(request, commonName);
    }
    if (silent_) {
      std::unique_lock<std::mutex> guard(lock_);
      ended_.wait(guard, [this] { return ending_; });
      return;
    }
    SSL_write(ssl, answer_.data(), static_cast<int>(answer_.size()));
  }

  SSL_CTX* ctx_ = nullptr;
  bool ok_ = false;
  int listener_ = -1;
  int port_ = 0;
  std::string answer_;
  bool silent_ = false;
  std::thread thread_;
  mutable std::mutex lock_;
  std::condition_variable ended_;
  bool ending_ = false;                                         // under lock_
  std::vector<std::pair<std::string, std::string>> requests_;  // under lock_

 public:
  // A head's header value, names without regard to case; empty when missing.
  static std::string header(const std::string& message, const std::string& name) {
    const size_t end = message.find("\r\n\r\n");
    size_t at = message.find("\r\n");
    while (at != std::string::npos && at < end) {
      const size_t next = message.find("\r\n", at + 2);
      const std::string line = message.substr(at + 2, next - at - 2);
      const size_t colon = line.find(':');
      if (colon != std::string::npos && strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0) {
        return line.substr(line.find_first_not_of(' ', colon + 1));
      }
      at = next;
    }
    return "";
  }
  static std::string body(const std::string& message) {
    const size_t end = message.find("\r\n\r\n");
    return end == std::string::npos ? "" : message.substr(end + 4);
  }
  // A whole message: its head and a body of its length, or chunks up to the
  // last one; none without either.
  static bool complete(const std::string& message) {
    const size_t end = message.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    if (strcasecmp(header(message, "Transfer-Encoding").c_str(), "chunked") == 0) {
      return message.size() >= end + 9 && message.compare(message.size() - 5, 5, "0\r\n\r\n") == 0;
    }
    const std::string length = header(message, "Content-Length");
    return message.size() >= end + 4 + (length.empty() ? 0 : std::stoul(length));
  }
};

const std::string kRawAnswer =
    "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nX-Portal: raw\r\nContent-Length: 9\r\n"
    "Connection: close\r\n\r\n<answer/>";

// One request of the app sent raw on `fd`, and its answer read whole.
std::string roundTrip(int fd, const std::string& request) {
  std::string answer;
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return answer;
  readUntil(fd, answer, [&answer] { return RawPortal::complete(answer); });
  return answer;
}

}  // namespace

// Every method the app sends reaches the portal as sent, with its target,
// headers and body, the body as long as sent or in chunks; the app gets the
// portal's answer.
TEST_F(LocalProxy, EveryMethodIsPassedOn) {
  RawPortal raw(*ca, kRawAnswer);
  ASSERT_TRUE(raw.ok());
  make();
  proxy->SetHostAddress(raw.host());
  const std::string xml = "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><allprop/></propfind>";
  const struct {
    std::string method, target, headers, body;
    std::string forwardedBody;  // as the portal gets it
    std::string length;         // the portal's Content-Length; empty: none
    bool chunked;
  } cases[] = {
      {"PROPFIND", "/dav/a?depth=1", "Depth: 1\r\nContent-Type: application/xml\r\nContent-Length: " +
           std::to_string(xml.size()) + "\r\n", xml, xml, std::to_string(xml.size()), false},
      {"MKCOL", "/dav/new/", "", "", "", "", false},
      {"REPORT", "/dav/r", "Content-Type: text/plain\r\nTransfer-Encoding: chunked\r\n", "5\r\nhello\r\n3\r\nabc\r\n0\r\n\r\n",
       "5\r\nhello\r\n3\r\nabc\r\n0\r\n\r\n", "", true},
      {"X-Custom.Op_1~", "/custom", "Content-Length: 3\r\n", "abc", "abc", "3", false},
      {"TRACE", "/t", "", "", "", "", false},
      {"search", "/lower", "", "", "", "", false},
      // A JSON body gets the device ID as for any other method.
      {"PROPPATCH", "/j", "Content-Type: application/json\r\nContent-Length: 30\r\n", R"({"id":"===communicationId==="})",
       R"({"id":"dev-1"})", "14", false},
  };
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const int fd = connectApp(socketPath());
    ASSERT_GE(fd, 0);
    const std::string answer = roundTrip(fd, c.method + " " + c.target + " HTTP/1.1\r\nHost: app\r\nX-App: a1\r\n" +
                                                c.headers + "\r\n" + c.body);
    ::close(fd);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 207 Multi-Status") << answer;
    EXPECT_EQ(RawPortal::header(answer, "X-Portal"), "raw");
    EXPECT_EQ(RawPortal::header(answer, "Content-Type"), "application/xml");
    EXPECT_EQ(RawPortal::body(answer), "<answer/>");

    const auto got = raw.requests();
    ASSERT_EQ(got.size(), ++seen);
    const std::string& request = got.back().first;
    EXPECT_EQ(request.substr(0, request.find("\r\n")), c.method + " " + c.target + " HTTP/1.1");
    EXPECT_EQ(got.back().second, "urn:dev-1");
    EXPECT_EQ(RawPortal::header(request, "Host"), raw.host());
    EXPECT_EQ(RawPortal::header(request, "X-App"), "a1");
    EXPECT_EQ(RawPortal::header(request, "X-Forwarded-Host"), "app");
    EXPECT_EQ(RawPortal::header(request, "Content-Length"), c.length);
    EXPECT_EQ(RawPortal::header(request, "Transfer-Encoding"), c.chunked ? "chunked" : "");
    EXPECT_EQ(RawPortal::body(request), c.forwardedBody);
    if (c.method == "PROPFIND") {
      EXPECT_EQ(RawPortal::header(request, "Depth"), "1");
    }
  }
  EXPECT_EQ(portal->requestCount(), 0u);
}

// Requests one after the other on one connection each keep their own
// method.
TEST_F(LocalProxy, EachRequestOfAConnectionKeepsItsMethod) {
  RawPortal raw(*ca, kRawAnswer);
  ASSERT_TRUE(raw.ok());
  make();
  proxy->SetHostAddress(raw.host());
  const int fd = connectApp(socketPath());
  ASSERT_GE(fd, 0);
  const char* methods[] = {"PROPFIND", "GET", "MKCOL", "POST", "COPY", "DELETE"};
  for (const std::string method : methods) {
    SCOPED_TRACE(method);
    // A GET's body is not read: it has none here.
    const std::string body = method == "GET" ? "" : "Content-Length: 2\r\n\r\nkk";
    const std::string answer = roundTrip(fd, method + " /k HTTP/1.1\r\nHost: app\r\n" + (body.empty() ? "\r\n" : body));
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 207 Multi-Status") << answer;
  }
  ::close(fd);
  const auto got = raw.requests();
  ASSERT_EQ(got.size(), std::size(methods));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first.substr(0, got[i].first.find("\r\n")), std::string(methods[i]) + " /k HTTP/1.1");
    EXPECT_EQ(RawPortal::body(got[i].first), std::string(methods[i]) == "GET" ? "" : "kk") << methods[i];
  }
}

// A request line that is no HTTP gets the server's 400, whatever its first
// word, and nothing is passed on.
TEST_F(LocalProxy, ARequestLineThatIsNoHttpIsRefused) {
  RawPortal raw(*ca, kRawAnswer);
  ASSERT_TRUE(raw.ok());
  make();
  proxy->SetHostAddress(raw.host());
  const char* lines[] = {
      "hello\r\n\r\n",
      "not http at all\r\n\r\n",
      "PROPFIND\r\n\r\n",
      "PROPFIND /x\r\nHost: app\r\n\r\n",
      "PROPFIND /x HTTP/7.0\r\nHost: app\r\n\r\n",
      "PROP(FIND /x HTTP/1.1\r\nHost: app\r\n\r\n",
      " /x HTTP/1.1\r\nHost: app\r\n\r\n",
      "\x01\x02\x03 /x HTTP/1.1\r\n\r\n",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const int fd = connectApp(socketPath());
    ASSERT_GE(fd, 0);
    const std::string answer = roundTrip(fd, line);
    ::close(fd);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 400 Bad Request") << answer;
  }
  EXPECT_TRUE(raw.requests().empty());
  EXPECT_EQ(portal->requestCount(), 0u);
}

// An answer of the portal without a type reaches the app without one: the
// app sees the portal's headers only.
TEST_F(LocalProxy, AnAnswerWithoutTypeGetsNone) {
  const struct {
    const char* name;
    std::string answer;
    std::string body;  // as the app gets it
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nX-Portal: raw\r\nContent-Length: 4\r\nConnection: close\r\n\r\ndata", "data"},
      {"to the close", "HTTP/1.1 200 OK\r\nX-Portal: raw\r\nConnection: close\r\n\r\ndata", "4\r\ndata\r\n0\r\n\r\n"},
      {"empty", "HTTP/1.1 200 OK\r\nX-Portal: raw\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawPortal raw(*ca, c.answer);
    ASSERT_TRUE(raw.ok());
    make();
    proxy->SetHostAddress(raw.host());
    const int fd = connectApp(socketPath());
    ASSERT_GE(fd, 0);
    std::string answer;
    const std::string request = "GET /plain HTTP/1.1\r\nHost: app\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    readUntil(fd, answer, [] { return false; });  // up to the close
    ::close(fd);
    proxy.reset();
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK") << answer;
    EXPECT_EQ(RawPortal::header(answer, "X-Portal"), "raw");
    EXPECT_EQ(answer.find("Content-Type"), std::string::npos) << answer;
    EXPECT_EQ(RawPortal::body(answer), c.body);
  }
}

// A form upload reaches the portal byte for byte as the app sent it, with
// every method: the proxy takes no form apart.
TEST_F(LocalProxy, AFormUploadIsPassedOnAsSent) {
  RawPortal raw(*ca, kRawAnswer);
  ASSERT_TRUE(raw.ok());
  make();
  proxy->SetHostAddress(raw.host());
  const std::string form =
      "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n\x01\x02 raw bytes\r\n--b0undary--\r\n";
  const std::string chunkedForm = "10\r\n" + form.substr(0, 16) + "\r\n" +
                                  [&] {
                                    char size[16];
                                    std::snprintf(size, sizeof size, "%zx", form.size() - 16);
                                    return std::string(size);
                                  }() +
                                  "\r\n" + form.substr(16) + "\r\n0\r\n\r\n";
  const struct {
    std::string method, framing, body;
  } cases[] = {
      {"POST", "Content-Length: " + std::to_string(form.size()) + "\r\n", form},
      {"PUT", "Content-Length: " + std::to_string(form.size()) + "\r\n", form},
      {"PATCH", "Transfer-Encoding: chunked\r\n", chunkedForm},
      {"DELETE", "Content-Length: " + std::to_string(form.size()) + "\r\n", form},
      {"PROPPATCH", "Content-Length: " + std::to_string(form.size()) + "\r\n", form},
  };
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const int fd = connectApp(socketPath());
    ASSERT_GE(fd, 0);
    const std::string answer = roundTrip(fd, c.method + " /form HTTP/1.1\r\nHost: app\r\n"
                                         "Content-Type: multipart/form-data; boundary=b0undary\r\n" +
                                             c.framing + "\r\n" + c.body);
    ::close(fd);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 207 Multi-Status") << answer;
    const auto got = raw.requests();
    ASSERT_EQ(got.size(), ++seen);
    const std::string& request = got.back().first;
    EXPECT_EQ(request.substr(0, request.find("\r\n")), c.method + " /form HTTP/1.1");
    EXPECT_EQ(RawPortal::header(request, "Content-Type"), "multipart/form-data; boundary=b0undary");
    if (c.body == form) {
      EXPECT_EQ(RawPortal::body(request), form);
    } else {
      // The chunks may be cut anew; their data is the form.
      std::string data, text = RawPortal::body(request);
      for (size_t at = 0;;) {
        const size_t line = text.find("\r\n", at);
        ASSERT_NE(line, std::string::npos);
        const size_t size = std::stoul(text.substr(at, line - at), nullptr, 16);
        if (size == 0) break;
        data += text.substr(line + 2, size);
        at = line + 2 + size + 2;
      }
      EXPECT_EQ(data, form);
    }
  }
}

// A body sent with a method that seldom has one is passed on with it, and
// never taken for a request of its own, on a kept-alive connection too.
TEST_F(LocalProxy, ABodyOfAGetIsPassedOnAndNeverARequest) {
  RawPortal raw(*ca, kRawAnswer);
  ASSERT_TRUE(raw.ok());
  make();
  proxy->SetHostAddress(raw.host());
  const std::string inner = "DELETE /smuggled HTTP/1.1\r\nHost: app\r\n\r\n";
  ASSERT_EQ(inner.size(), 0x28u);
  const struct {
    std::string method, framing, body, forwarded;
  } cases[] = {
      {"GET", "Content-Length: " + std::to_string(inner.size()) + "\r\n", inner, inner},
      {"OPTIONS", "Content-Length: " + std::to_string(inner.size()) + "\r\n", inner, inner},
      {"GET", "Transfer-Encoding: chunked\r\n", "28\r\n" + inner + "\r\n0\r\n\r\n", "28\r\n" + inner + "\r\n0\r\n\r\n"},
  };
  const int fd = connectApp(socketPath());
  ASSERT_GE(fd, 0);
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.framing);
    const std::string answer = roundTrip(fd, c.method + " /g HTTP/1.1\r\nHost: app\r\n" + c.framing + "\r\n" + c.body);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 207 Multi-Status") << answer;
    const auto got = raw.requests();
    ASSERT_EQ(got.size(), ++seen);
    EXPECT_EQ(got.back().first.substr(0, got.back().first.find("\r\n")), c.method + " /g HTTP/1.1");
    EXPECT_EQ(RawPortal::body(got.back().first), c.forwarded);
  }
  // The connection is still at a request's start.
  const std::string answer = roundTrip(fd, "GET /after HTTP/1.1\r\nHost: app\r\n\r\n");
  ::close(fd);
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 207 Multi-Status") << answer;
  const auto got = raw.requests();
  ASSERT_EQ(got.size(), seen + 1);
  EXPECT_EQ(got.back().first.substr(0, got.back().first.find("\r\n")), "GET /after HTTP/1.1");
  for (const auto& [request, name] : got) EXPECT_NE(request.rfind("DELETE", 0), 0u) << request;
}

// A body whose framing cannot be read ends the connection: what follows is
// never taken for a request.
TEST_F(LocalProxy, ABodyThatCannotBeReadEndsTheConnection) {
  RawPortal raw(*ca, kRawAnswer);
  ASSERT_TRUE(raw.ok());
  make();
  proxy->SetHostAddress(raw.host());
  const std::string next = "DELETE /smuggled HTTP/1.1\r\nHost: app\r\n\r\n";
  const char* framings[] = {"Content-Length: 4x\r\n\r\nabcd", "Transfer-Encoding: chunked\r\n\r\nzz\r\nabcd\r\n0\r\n\r\n",
                            "Transfer-Encoding: chunked\r\n\r\n4\r\nabcdXY0\r\n\r\n"};
  for (const char* framing : framings) {
    SCOPED_TRACE(framing);
    const int fd = connectApp(socketPath());
    ASSERT_GE(fd, 0);
    const std::string request = std::string("GET /g HTTP/1.1\r\nHost: app\r\n") + framing + next;
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string answer;
    EXPECT_TRUE(readUntil(fd, answer, [] { return false; })) << "the connection stayed open";
    ::close(fd);
  }
  for (const auto& [request, name] : raw.requests()) EXPECT_NE(request.rfind("DELETE", 0), 0u) << request;
}

// An answer without a body keeps the portal's headers: a HEAD answer its
// type and the length of what a GET would get, a 204 or 304 its type.
TEST_F(LocalProxy, AnAnswerWithoutBodyKeepsThePortalsTypeAndLength) {
  const struct {
    const char* method;
    std::string answer;
    const char* status;
    const char* length;  // as the app gets it; empty: none
  } cases[] = {
      {"HEAD", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 42\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK", "42"},
      {"HEAD", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK", "0"},
      {"GET", "HTTP/1.1 304 Not Modified\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 304 Not Modified", ""},
      {"GET", "HTTP/1.1 204 No Content\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 204 No Content", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.status);
    RawPortal raw(*ca, c.answer);
    ASSERT_TRUE(raw.ok());
    make();
    proxy->SetHostAddress(raw.host());
    const int fd = connectApp(socketPath());
    ASSERT_GE(fd, 0);
    std::string answer;
    const std::string request = std::string(c.method) + " /item HTTP/1.1\r\nHost: app\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    readUntil(fd, answer, [] { return false; });  // up to the close
    ::close(fd);
    proxy.reset();
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status) << answer;
    EXPECT_EQ(RawPortal::header(answer, "Content-Type"), "application/json") << answer;
    EXPECT_EQ(RawPortal::header(answer, "Content-Length"), c.length) << answer;
    EXPECT_EQ(RawPortal::body(answer), "") << answer;
  }
}

// After a HEAD answer the app's connection carries its next request.
TEST_F(LocalProxy, AHeadAnswerLeavesTheConnectionAtTheNextRequest) {
  RawPortal raw(*ca,
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  ASSERT_TRUE(raw.ok());
  make();
  proxy->SetHostAddress(raw.host());
  const int fd = connectApp(socketPath());
  ASSERT_GE(fd, 0);
  std::string head;
  const std::string first = "HEAD /item HTTP/1.1\r\nHost: app\r\n\r\n";
  ASSERT_EQ(::send(fd, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));
  readUntil(fd, head, [&head] { return head.find("\r\n\r\n") != std::string::npos; });
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "HTTP/1.1 200 OK") << head;
  EXPECT_EQ(RawPortal::header(head, "Content-Length"), "2") << head;
  EXPECT_EQ(RawPortal::header(head, "Content-Type"), "application/json") << head;
  EXPECT_EQ(RawPortal::body(head), "") << head;
  const std::string answer = roundTrip(fd, "GET /item HTTP/1.1\r\nHost: app\r\nConnection: close\r\n\r\n");
  ::close(fd);
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK") << answer;
  EXPECT_EQ(RawPortal::header(answer, "Content-Type"), "application/json") << answer;
  EXPECT_EQ(RawPortal::body(answer), "{}") << answer;
  const auto requests = raw.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].first.substr(0, 16), "HEAD /item HTTP/");
  EXPECT_EQ(requests[1].first.substr(0, 15), "GET /item HTTP/");
}

namespace {

// The names of a head's header lines, in their order.
std::vector<std::string> headerNames(const std::string& message) {
  std::vector<std::string> names;
  const size_t end = message.find("\r\n\r\n");
  for (size_t at = message.find("\r\n"); at != std::string::npos && at < end;) {
    const size_t next = message.find("\r\n", at + 2);
    const std::string line = message.substr(at + 2, next - at - 2);
    names.push_back(line.substr(0, line.find(':')));
    at = next;
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The portal gets the app's own headers and the forwarding ones, and none
// that the app did not send: no Accept, User-Agent, type or zero length of
// the transport's; those the app sent itself go as sent.
TEST_F(LocalProxy, TheAppsHeadersGoOnAndNoneOfTheTransportsOwn) {
  RawPortal raw(*ca, kRawAnswer);
  ASSERT_TRUE(raw.ok());
  make();
  proxy->SetHostAddress(raw.host());
  const std::vector<std::string> forwarding = {"Connection", "Host", "X-App", "X-Forwarded-Host", "X-Forwarded-Proto"};
  const struct {
    std::string name, request;
    std::vector<std::string> added;  // besides the forwarding ones
    std::string accept, agent, type, length;
  } cases[] = {
      {"a bare GET", "GET /h HTTP/1.1\r\nHost: app\r\nX-App: a1\r\n\r\n", {}, "", "", "", ""},
      {"a POST without body", "POST /h HTTP/1.1\r\nHost: app\r\nX-App: a1\r\n\r\n", {}, "", "", "", ""},
      {"a body without type", "PUT /h HTTP/1.1\r\nHost: app\r\nX-App: a1\r\nContent-Length: 3\r\n\r\nabc",
       {"Content-Length"}, "", "", "", "3"},
      {"a JSON body", "POST /h HTTP/1.1\r\nHost: app\r\nX-App: a1\r\nContent-Type: application/json\r\n"
       "Content-Length: 2\r\n\r\n{}", {"Content-Length", "Content-Type"}, "", "", "application/json", "2"},
      {"the transport's values sent by the app",
       "GET /h HTTP/1.1\r\nHost: app\r\nX-App: a1\r\nAccept: */*\r\nUser-Agent: cpp-httplib/" CPPHTTPLIB_VERSION
       "\r\n\r\n",
       {"Accept", "User-Agent"}, "*/*", "cpp-httplib/" CPPHTTPLIB_VERSION, "", ""},
      {"the app's own values", "GET /h HTTP/1.1\r\nHost: app\r\nX-App: a1\r\nAccept: text/html\r\nUser-Agent: app/2\r\n\r\n",
       {"Accept", "User-Agent"}, "text/html", "app/2", "", ""},
  };
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = connectApp(socketPath());
    ASSERT_GE(fd, 0);
    const std::string answer = roundTrip(fd, c.request);
    ::close(fd);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 207 Multi-Status") << answer;
    const auto got = raw.requests();
    ASSERT_EQ(got.size(), ++seen);
    const std::string& request = got.back().first;
    std::vector<std::string> names = forwarding;
    names.insert(names.end(), c.added.begin(), c.added.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(headerNames(request), names) << request;
    EXPECT_EQ(RawPortal::header(request, "Accept"), c.accept);
    EXPECT_EQ(RawPortal::header(request, "User-Agent"), c.agent);
    EXPECT_EQ(RawPortal::header(request, "Content-Type"), c.type);
    EXPECT_EQ(RawPortal::header(request, "Content-Length"), c.length);
    EXPECT_EQ(RawPortal::header(request, "X-App"), "a1");
  }
}

// A request target that is no path goes as the app sent it (a CONNECT's
// authority, "*"), and of a whole URL its path and query go to the portal;
// the answer comes back with its body, a CONNECT's too.
TEST_F(LocalProxy, ATargetOfAnotherFormGoesAsSentAndItsAnswerWhole) {
  RawPortal raw(*ca, kRawAnswer);
  ASSERT_TRUE(raw.ok());
  make();
  proxy->SetHostAddress(raw.host());
  const struct {
    std::string request, line;  // as the app sends it, as the portal gets it
  } cases[] = {
      {"CONNECT other.example:443 HTTP/1.1\r\nHost: other.example:443\r\n\r\n", "CONNECT other.example:443 HTTP/1.1"},
      {"CONNECT other.example:443 HTTP/1.1\r\nHost: other.example:443\r\nContent-Length: 4\r\n\r\nping",
       "CONNECT other.example:443 HTTP/1.1"},
      {"OPTIONS * HTTP/1.1\r\nHost: app\r\n\r\n", "OPTIONS * HTTP/1.1"},
      {"GET https://app.example/abs/x?q=1 HTTP/1.1\r\nHost: app.example\r\n\r\n", "GET /abs/x?q=1 HTTP/1.1"},
  };
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const int fd = connectApp(socketPath());
    ASSERT_GE(fd, 0);
    const std::string answer = roundTrip(fd, c.request);
    ::close(fd);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 207 Multi-Status") << answer;
    EXPECT_EQ(RawPortal::header(answer, "Content-Length"), "9") << answer;
    EXPECT_EQ(RawPortal::body(answer), "<answer/>") << answer;
    const auto got = raw.requests();
    ASSERT_EQ(got.size(), ++seen);
    const std::string& request = got.back().first;
    EXPECT_EQ(request.substr(0, request.find("\r\n")), c.line) << request;
    EXPECT_EQ(RawPortal::header(request, "Host"), raw.host());
    EXPECT_EQ(RawPortal::body(request), RawPortal::body(c.request));
    EXPECT_EQ(RawPortal::header(request, "Content-Length"), RawPortal::header(c.request, "Content-Length"));
  }
  EXPECT_EQ(portal->requestCount(), 0u);
}

// An answer without a body carries the portal's length as given, a 304
// that of the body it stands for, and no header the portal did not give;
// the app's connection goes on with its next request.
TEST_F(LocalProxy, AnAnswerWithoutBodyCarriesThePortalsLength) {
  const struct {
    const char* method;
    std::string answer;
    const char* status;
    const char* length;
  } cases[] = {
      {"GET", "HTTP/1.1 304 Not Modified\r\nETag: \"e1\"\r\nContent-Length: 42\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 304 Not Modified", "42"},
      {"HEAD", "HTTP/1.1 304 Not Modified\r\nETag: \"e1\"\r\nContent-Length: 42\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 304 Not Modified", "42"},
      {"GET", "HTTP/1.1 204 No Content\r\nETag: \"e1\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 204 No Content", "0"},
      {"GET", "HTTP/1.1 304 Not Modified\r\nETag: \"e1\"\r\nConnection: close\r\n\r\n", "HTTP/1.1 304 Not Modified", ""},
      {"HEAD", "HTTP/1.1 200 OK\r\nETag: \"e1\"\r\nContent-Length: 42\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK",
       "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.answer.substr(0, c.answer.find("\r\n")) + " " + c.length);
    RawPortal raw(*ca, c.answer);
    ASSERT_TRUE(raw.ok());
    make();
    proxy->SetHostAddress(raw.host());
    const int fd = connectApp(socketPath());
    ASSERT_GE(fd, 0);
    for (int round = 0; round < 2; ++round) {
      std::string answer;
      const std::string request = std::string(c.method) + " /item HTTP/1.1\r\nHost: app\r\nIf-None-Match: \"e1\"\r\n\r\n";
      ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
      readUntil(fd, answer, [&answer] { return answer.find("\r\n\r\n") != std::string::npos; });
      EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status) << answer;
      EXPECT_EQ(RawPortal::header(answer, "ETag"), "\"e1\"") << answer;
      EXPECT_EQ(RawPortal::header(answer, "Content-Length"), c.length) << answer;
      // Besides the portal's: only the app's connection's own.
      for (const std::string& name : headerNames(answer)) {
        EXPECT_TRUE(name == "ETag" || name == "Content-Length" || name == "Connection" || name == "Keep-Alive")
            << name << " in " << answer;
      }
      EXPECT_EQ(RawPortal::body(answer), "") << answer;
    }
    ::close(fd);
    proxy.reset();
    EXPECT_EQ(raw.requests().size(), 2u);
  }
}

// A request for a range goes to the portal, whatever the range, and its
// answer, the part asked for, reaches the app as the portal gave it.
TEST_F(LocalProxy, ARangeIsThePortalsToCut) {
  RawPortal raw(*ca, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 2-5/10\r\nContent-Length: 4\r\n"
                     "Connection: close\r\n\r\ncdef");
  ASSERT_TRUE(raw.ok());
  make();
  proxy->SetHostAddress(raw.host());
  size_t seen = 0;
  for (const char* range : {"bytes=2-5", "bytes=0-1,4-5", "bytes=20-30", "pages=1", "bytes=x-"}) {
    SCOPED_TRACE(range);
    const int fd = connectApp(socketPath());
    ASSERT_GE(fd, 0);
    const std::string answer = roundTrip(fd, std::string("GET /r HTTP/1.1\r\nHost: app\r\nRange: ") + range + "\r\n\r\n");
    ::close(fd);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 206 Partial Content") << answer;
    EXPECT_EQ(RawPortal::header(answer, "Content-Range"), "bytes 2-5/10") << answer;
    EXPECT_EQ(answer.find("Content-Range", answer.find("Content-Range") + 1), std::string::npos) << answer;
    EXPECT_EQ(RawPortal::header(answer, "Content-Length"), "4") << answer;
    EXPECT_EQ(RawPortal::body(answer), "cdef") << answer;
    const auto got = raw.requests();
    ASSERT_EQ(got.size(), ++seen);
    EXPECT_EQ(RawPortal::header(got.back().first, "Range"), range);
  }
}

// A portal that takes the request and stays silent does not hold the app's
// request for ever: the transport's wait for the answer ends it, and the app
// gets 502 as for a portal it cannot reach.
TEST_F(LocalProxy, ASilentPortalEndsInTheTransportsWait) {
  RawPortal silent(*ca, "", true);
  ASSERT_TRUE(silent.ok());
  local_proxy_test::setPortalWaits(std::chrono::milliseconds(500));
  make();
  local_proxy_test::setPortalWaits(std::chrono::milliseconds(0));
  proxy->SetHostAddress(silent.host());
  std::string answer;
  const auto start = std::chrono::steady_clock::now();
  const auto response = send("GET", "/x", "", {}, answer);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(response.StatusCode, 502);
  EXPECT_GE(took, std::chrono::milliseconds(400));
  EXPECT_LT(took, std::chrono::seconds(5)) << "the silent portal held the request";
  ASSERT_EQ(silent.requests().size(), 1u);
  EXPECT_EQ(silent.requests()[0].first.rfind("GET /x HTTP/1.1\r\n", 0), 0u);
}
