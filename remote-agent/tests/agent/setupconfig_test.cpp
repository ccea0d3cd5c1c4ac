// Setup configuration over the device manager, the command manager and the
// categories manager; the connectivity check against local servers.

#include "orvanet/setupconfig/setupconfig.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "agent_fixture.h"
#include "orvanet/api/router.h"
#include "orvanet/connectivity/connectivity.h"
#include "../../internal/connectivity/connectivity_seam.h"
#include "../../internal/connectivity/proxy_text.h"
#include "orvanet/dependencymanager/dependencymanager.h"
#include "../../internal/dependencymanager/dependencymanager_seam.h"
#include "orvanet/repository/repository.h"
#include "platform/devservices/cert_maker.h"

#include <openssl/ssl.h>

namespace {

using namespace orvanet;

class UrlDevice final : public devices::Device {
 public:
  errors::Error AddCommands(const std::vector<std::string>&, commandmanager::CommandControl*,
                            std::shared_ptr<orvanet::deviceportal::Client>) override {
    return {};
  }
  errors::Error UpdateCommand(models::HistoryEntry&) override { return {}; }
  errors::Error UpdateCommandWithDetail(models::HistoryEntry&, const std::string&) override { return {}; }
  explicit UrlDevice(models::Device r) : record(std::move(r)) {}
  errors::Error ConfirmClaiming() override { return {}; }
  models::Device GetDeviceModel() const override { return record; }
  models::RemoteAccess GetRemoteAccessConnectionState() const override { return {}; }
  errors::Error StartDevice() override { return {}; }
  void StopDevice() override {}
  models::Device UpdateDevice(const models::Device& r, bool) override {
    record.Url = r.Url;
    record.Tunnel = r.Tunnel;
    return record;
  }
  models::RemoteAccess UpdateRemoteAccessConnectionState(const models::RemoteAccess*) override { return {}; }
  models::Device record;
};

class SetupConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
    ASSERT_FALSE(devicemanager::RegisterDeviceFactory(
        devicemanager::kMainDeviceType, [](const models::Device& r, std::shared_ptr<deviceportal::Client>, certificatestore::CertificateStore*, commandmanager::CommandControl*,
           std::shared_ptr<commandmanager::CommandQueue>, std::shared_ptr<systeminfo::TypePlateApi>,
           std::unique_ptr<devices::Device>& out) {
          out = std::make_unique<UrlDevice>(r);
          return errors::Error{};
        }));
    dir = agent_test::freshDir();
    agent_test::writeFile(dir + "/devices.json.template", R"([{"name":"c","id":"t","url":"https://tmpl/dp"}])");
    repo = repository::NewFileBasedRepo(dir, dir + "/devices.json.template");
    cm = commandmanager::NewCommandControlManager(*repo);
    dm = agent_test::deviceManager(*repo, cm.get());
    categories = categoriesmanager::NewCategoriesManager(utils::Os(), dir);
    setup = setupconfig::NewSetupConfigManager(*dm, *cm, *categories);
  }
  void TearDown() override {
    devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
    std::filesystem::remove_all(dir);
  }

  // A device with two policies and the categories DEVICE (mandatory) and APP#1.
  void addDevice(const std::string& id, const std::string& url) {
    models::Device d;
    d.Name = id;
    d.Id = id;
    d.Url = url;
    d.Tunnel = models::Tunnel{false, "wss://" + id};
    ASSERT_FALSE(dm->AddDevice(d));
    auto* control = cm->GetCommandControl(id);
    ASSERT_NE(control, nullptr);
    for (const char* t : {"UPDATE_TUNNEL", "INSTALL_SOFTWARE"}) control->AddSupportedCommand(t);
    deviceportalclient::StatusList sent;
    ASSERT_FALSE(categories->ManageCategories({{"DEVICE", {}}}, id, true, sent));
    ASSERT_FALSE(categories->ManageCategories({{"APP#1", {}}}, id, false, sent));
  }

  nlohmann::json document() {
    setupconfig::SetupConfigurations out;
    EXPECT_FALSE(setup->GetSetupConfig(out));
    std::string text, error;
    EXPECT_TRUE(json::marshal(out, text, error)) << error;
    return nlohmann::json::parse(text);
  }

  errors::Error set(const std::string& body) {
    setupconfig::SetupConfigurations in;
    std::string error;
    EXPECT_TRUE(json::unmarshal(body, in, error)) << error;
    return setup->SetSetupConfig(&in);
  }

  std::string dir;
  std::unique_ptr<repository::Repository> repo;
  std::unique_ptr<commandmanager::CommandControlManager> cm;
  std::unique_ptr<devicemanager::Devicemanager> dm;
  std::unique_ptr<categoriesmanager::Categoriesmanager> categories;
  std::unique_ptr<setupconfig::SetupConfig> setup;
};

TEST_F(SetupConfigTest, OneDeviceIsGenericSeveralAreListed) {
  addDevice("d1", "https://p1/dp");
  auto one = document();
  ASSERT_EQ(one.size(), 1u) << one;
  EXPECT_EQ(one["generic"]["url"], "https://p1/dp");
  EXPECT_EQ(one["generic"]["websocket"], "wss://d1");
  EXPECT_EQ(one["generic"]["policies"]["UPDATE_TUNNEL"], "ASK_USER");
  EXPECT_EQ(one["generic"]["categories"]["DEVICE"]["mandatory"], true);

  addDevice("d2", "https://p2/dp");
  auto two = document();
  ASSERT_EQ(two.size(), 3u) << two;
  EXPECT_EQ(two["generic"], nlohmann::json::parse(R"({"url":"","websocket":"","policies":{}})"));
  EXPECT_EQ(two["d2"]["url"], "https://p2/dp");
  EXPECT_EQ(two["d1"]["categories"]["APP#1"]["transmit"], false);
}

TEST_F(SetupConfigTest, SetAppliesKnownItemsAndCollectsErrors) {
  addDevice("d1", "https://p1/dp");
  // Unknown policy and category are dropped; an unknown device is reported
  // and the generic entry still applies.
  auto e = set(R"({
    "generic": {"url": "https://new/dp", "websocket": "wss://new",
                "policies": {"UPDATE_TUNNEL": "ACCEPT", "FLY": "REJECT"},
                "categories": {"DEVICE": {"transmit": true, "mandatory": true},
                               "APP#1": {"transmit": true, "mandatory": false},
                               "NEW": {"transmit": true, "mandatory": false}}},
    "nobody": {"url": "", "websocket": "", "policies": {}}})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "device with id: nobody does not exist");
  auto doc = document();
  EXPECT_EQ(doc["generic"]["url"], "https://new/dp");
  EXPECT_EQ(doc["generic"]["websocket"], "wss://new");
  EXPECT_EQ(doc["generic"]["policies"], nlohmann::json::parse(R"({"INSTALL_SOFTWARE":"ASK_USER","UPDATE_TUNNEL":"ACCEPT"})"));
  EXPECT_EQ(doc["generic"]["categories"]["APP#1"]["transmit"], true);
  EXPECT_FALSE(doc["generic"]["categories"].contains("NEW"));

  // A changed mandatory flag: the policies stay set, the URLs unchanged.
  e = set(R"({"d1": {"url": "https://other/dp", "websocket": "wss://other",
                     "policies": {"INSTALL_SOFTWARE": "REJECT"},
                     "categories": {"DEVICE": {"transmit": true, "mandatory": false},
                                    "APP#1": {"transmit": true, "mandatory": false}}}})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "changing value of 'mandatory' for DEVICE is not allowed");
  doc = document();
  EXPECT_EQ(doc["generic"]["policies"]["INSTALL_SOFTWARE"], "REJECT");
  EXPECT_EQ(doc["generic"]["url"], "https://new/dp");

  EXPECT_EQ(setup->SetSetupConfig(nullptr).message(), "configuration is missing");
}

TEST_F(SetupConfigTest, DeviceWithoutCategoriesKeepsItsUrlUntilItHasReported) {
  models::Device d;
  d.Name = d.Id = "bare";
  d.Url = "https://p/dp";
  ASSERT_FALSE(dm->AddDevice(d));
  const auto e = set(R"({"generic": {"url": "https://moved/dp", "websocket": "wss://moved", "policies": {}}})");
  EXPECT_EQ(e.message(), "categories for DeviceId not found");
  EXPECT_EQ(document()["generic"]["url"], "https://p/dp");
}

TEST_F(SetupConfigTest, RestRoutes) {
  addDevice("d1", "https://p1/dp");
  agent_test::FakeIdm idm;
  agent_test::RecordingDiagnostics diag;
  auto deps = dependencymanager::seam::NewDependencyManager();
  deps->Init(dm.get(), nullptr, cm.get(), &idm, categories.get());
  api::Router router(*deps, diag, [](const std::string&) {});
  auto call = [&](const std::string& method, const std::string& path, const std::string& body = "") {
    models::Request r;
    r.method = method;
    r.path = path;
    r.uri = "/remote-agent/api/v1" + path;
    r.headers["authorization"] = "Bearer anna:kelvane-orvanet.rw";
    r.body = body;
    return router.Serve(r);
  };
  auto got = call("GET", "/settings");
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(nlohmann::json::parse(got.body)["generic"]["url"], "https://p1/dp");
  struct Case {
    const char* body;
    int status;
    const char* detailedCode;
  };
  const Case cases[] = {
      {"{\"generic\": ", 400, "0C641022"},
      {R"({"generic": {"url": 5}})", 400, "0C641022"},
      {"null", 500, "0C64106E"},
      {R"({"nobody": {"url": "", "websocket": "", "policies": {}}})", 500, "0C64106E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = call("PUT", "/settings", c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(nlohmann::json::parse(r.body)["detailedDiagnosisCode"], c.detailedCode);
  }
  auto ok = call("PUT", "/settings",
                 R"({"generic": {"url": "https://x/dp", "websocket": "wss://x", "policies": {}, "extra": 1,
                     "categories": {"DEVICE": {"transmit": true, "mandatory": true},
                                    "APP#1": {"transmit": false, "mandatory": false}}}})");
  EXPECT_EQ(ok.status, 204) << ok.body;

  auto state = call("GET", "/state");
  ASSERT_EQ(state.status, 200);
  EXPECT_EQ(nlohmann::json::parse(state.body), nlohmann::json::parse(R"({"internet":"DISCONNECTED","portal":"DISCONNECTED"})"));
}

// The settings carry the command policies and the portal's URL: a token with
// the read scope alone, which may not set a device's policies, may not set
// them through the settings either.
TEST_F(SetupConfigTest, AReadTokenChangesNoPolicyThroughTheSettings) {
  addDevice("d1", "https://p1/dp");
  agent_test::FakeIdm idm;
  agent_test::RecordingDiagnostics diag;
  auto deps = dependencymanager::seam::NewDependencyManager();
  deps->Init(dm.get(), nullptr, cm.get(), &idm, categories.get());
  api::Router router(*deps, diag, [](const std::string&) {});
  auto call = [&](const std::string& scope, const std::string& method, const std::string& path,
                  const std::string& body) {
    models::Request r;
    r.method = method;
    r.path = path;
    r.uri = "/remote-agent/api/v1" + path;
    r.headers["authorization"] = "Bearer anna:kelvane-orvanet." + scope;
    r.body = body;
    return router.Serve(r);
  };
  auto actionOf = [&](const std::string& type) {
    auto policies = cm->GetCommandPolicies("d1");
    if (!policies) return std::string("none");
    for (const auto& p : *policies)
      if (p.CommandType == type) return std::string(p.CommandAction);
    return std::string("none");
  };
  const std::string before = actionOf("INSTALL_SOFTWARE");
  const std::string wanted = before == "ACCEPT" ? "REJECT" : "ACCEPT";
  const std::string settings = R"({"generic": {"url": "https://p1/dp", "websocket": "wss://d1", "policies": )"
                               R"({"INSTALL_SOFTWARE": ")" + wanted + R"("}, )"
                               R"("categories": {"DEVICE": {"transmit": true, "mandatory": true}, )"
                               R"("APP#1": {"transmit": false, "mandatory": false}}}})";
  const std::string policies = R"([{"commandType": "INSTALL_SOFTWARE", "commandAction": ")" + wanted +
                               R"("}, {"commandType": "UPDATE_TUNNEL", "commandAction": "ASK_USER"}])";
  EXPECT_EQ(call("r", "PUT", "/devices/d1/policies", policies).status, 403);
  EXPECT_EQ(call("r", "PUT", "/settings", settings).status, 403);
  EXPECT_EQ(actionOf("INSTALL_SOFTWARE"), before);
  EXPECT_EQ(call("r", "GET", "/settings", "").status, 200);
  // The write scope sets it.
  auto ok = call("rw", "PUT", "/settings", settings);
  EXPECT_EQ(ok.status, 204) << ok.body;
  EXPECT_EQ(actionOf("INSTALL_SOFTWARE"), wanted);
}

// A local HTTP server that answers every target with 404 and records it.
class LocalServer {
 public:
  LocalServer() {
    server.Get(".*", [this](const httplib::Request& r, httplib::Response& res) {
      std::lock_guard lock(mutex);
      targets.push_back(r.target);
      res.status = 404;
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalServer() {
    server.stop();
    thread.join();
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return targets;
  }
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  std::vector<std::string> targets;
};

// The proxy's password is masked in what the parser reads as a URL; a long
// URL is read, not a stack overflow.
TEST(Connectivity, MaskedProxyReadsTheUrl) {
  const std::string path = "/" + std::string(200000, 'p');
  EXPECT_EQ(connectivity::maskedProxy("http://user:secret@host" + path), "http://user:xxxxx@host" + path);
  EXPECT_EQ(connectivity::maskedProxy("http://u:p@[::1]:8080/x"), "http://u:xxxxx@[::1]:8080/x");
  for (const char* unread : {"http://u:p@h:123456/", "http://u:p@h/x\n", "http://u:p@h:99999", "1http://u:p@h"}) {
    EXPECT_EQ(connectivity::maskedProxy(unread), unread);
  }
}

// The proxy variables of the process's environment, cleared for a test and
// restored after it.
class ProxyEnvironment {
 public:
  ProxyEnvironment() {
    for (const char* n : kNames) {
      if (const char* v = std::getenv(n)) saved[n] = v;
      unsetenv(n);
    }
  }
  ~ProxyEnvironment() {
    for (const char* n : kNames) {
      unsetenv(n);
      if (saved.count(n)) setenv(n, saved[n].c_str(), 1);
    }
  }
  static constexpr const char* kNames[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"};
  std::map<std::string, std::string> saved;
};

// The last line of the standard log that `check` writes, and its answer.
std::pair<bool, std::string> logged(const std::function<bool()>& check) {
  ::testing::internal::CaptureStderr();
  const bool answer = check();
  const std::string text = ::testing::internal::GetCapturedStderr();
  std::string last = text.substr(0, text.empty() ? 0 : text.size() - 1);
  last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
  // Behind the local date and time.
  const auto blank = last.find(' ', last.find(' ') + 1);
  return {answer, blank == std::string::npos ? last : last.substr(blank + 1)};
}

TEST(Connectivity, AnswersProxiesAndFailures) {
  ProxyEnvironment env;
  LocalServer portal;
  const std::string url = "http://127.0.0.1:" + std::to_string(portal.port) + "/dp/x";

  auto got = logged([&] { return connectivity::tryConnectionToPath(url); });
  EXPECT_TRUE(got.first);  // 404 counts as reached
  EXPECT_EQ(got.second, "No proxy set");
  EXPECT_EQ(portal.seen().back(), "/dp/x");
  EXPECT_FALSE(connectivity::tryConnectionToPath("http://127.0.0.1:" + std::to_string(testing_support::freeTcpPort()) + "/"));

  // A proxy named without a scheme is used with "http"; its password is
  // not logged.
  LocalServer proxy;
  setenv("https_proxy", ("user:secret@127.0.0.1:" + std::to_string(proxy.port)).c_str(), 1);
  got = logged([] { return connectivity::tryConnectionToPath("http://portal.example/dp"); });
  EXPECT_TRUE(got.first);
  EXPECT_EQ(proxy.seen().back(), "http://portal.example:80/dp");
  EXPECT_EQ(got.second, "Use proxy: http://user:xxxxx@127.0.0.1:" + std::to_string(proxy.port));
  setenv("HTTPS_PROXY", "::bad::", 1);
  got = logged([&] { return connectivity::tryConnectionToPath(url); });
  EXPECT_FALSE(got.first);
  EXPECT_EQ(got.second.rfind("Invalid proxy address: \"::bad::\"", 0), 0u) << got.second;
}

// A URL of a scheme no client speaks is not reached; why is printed.
TEST(Connectivity, AnUnsupportedSchemeIsPrintedAndNotReached) {
  ProxyEnvironment env;
  ::testing::internal::CaptureStdout();
  const bool reached = connectivity::tryConnectionToPath("ftp://127.0.0.1:21/dp");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(reached);
  EXPECT_EQ(printed, "unsupported protocol scheme \"ftp\"\n");
}

// A TLS server on a loop-back port that accepts one connection and either
// refuses the handshake with the alert "handshake failure" (no cipher it
// offers fits its certificate) or answers in plain text, not TLS.
class TlsRefuser {
 public:
  TlsRefuser(const std::string& dir, bool plainText) {
    std::filesystem::create_directories(dir);
    platform::devservices::TestCa ca(dir);
    platform::devservices::IssuedCertificate server;
    if (!ca.ok() || !ca.issueServer("server", server)) return;
    ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_use_certificate_chain_file(ctx, server.certFile.c_str());
    SSL_CTX_use_PrivateKey_file(ctx, server.keyFile.c_str(), SSL_FILETYPE_PEM);
    // The certificate's key is EC: an RSA suite leaves no shared cipher.
    SSL_CTX_set_cipher_list(ctx, "ECDHE-RSA-AES128-GCM-SHA256");
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    listen(listener, 1);
    thread = std::thread([this, plainText] {
      const int peer = accept(listener, nullptr, nullptr);
      if (peer < 0) return;
      if (plainText) {
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
      } else {
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, peer);
        SSL_accept(ssl);
        SSL_free(ssl);
      }
      shutdown(peer, SHUT_RDWR);
      close(peer);
    });
  }
  ~TlsRefuser() {
    if (listener >= 0) shutdown(listener, SHUT_RDWR);
    if (thread.joinable()) thread.join();
    if (listener >= 0) close(listener);
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }
  SSL_CTX* ctx = nullptr;
  int listener = -1;
  int port = 0;
  std::thread thread;
};

// Only a server that refuses the handshake counts as reached; a TLS failure
// of another kind (here: no TLS at all) does not.
TEST(Connectivity, ARefusedHandshakeIsReachedOtherTlsFailuresAreNot) {
  ProxyEnvironment env;
  const std::string dir = agent_test::freshDir();
  struct Case {
    bool plainText;
    bool reached;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.plainText);
    TlsRefuser server(dir + (c.plainText ? "/plain" : "/refuse"), c.plainText);
    ASSERT_GT(server.port, 0);
    ::testing::internal::CaptureStdout();
    const bool reached = connectivity::tryConnectionToPath("https://127.0.0.1:" + std::to_string(server.port) + "/dp");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(reached, c.reached) << printed;
    EXPECT_EQ(printed.find("tls: handshake failure") != std::string::npos, c.reached) << printed;
  }
  std::filesystem::remove_all(dir);
}

// The limit holds for the whole request: a server that sends its answer a
// byte at a time, each within the read time-out, is cut off at the limit.
TEST(Connectivity, LimitHoldsForTheWholeRequest) {
  ProxyEnvironment env;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  std::atomic<bool> stop{false};
  std::atomic<bool> sentAll{false};
  std::thread trickle([&] {
    const int peer = accept(listener, nullptr, nullptr);
    if (peer < 0) return;
    const std::string head = "HTTP/1.1 200 OK\r\nX-Slow: ";
    size_t i = 0;
    for (; !stop && i < 400; ++i) {
      const char c = i < head.size() ? head[i] : 'a';
      if (send(peer, &c, 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    sentAll = i == 400;
    close(peer);
  });
  connectivity::seam::setRequestLimit(std::chrono::milliseconds(600));
  EXPECT_FALSE(connectivity::tryConnectionToPath("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
  // The check gave up while the server was still sending its head.
  EXPECT_FALSE(sentAll.load());
  stop = true;
  trickle.join();
  close(listener);
  connectivity::seam::setRequestLimit(std::chrono::seconds(20));
}

// The check takes the registry's device manager: the first main device's
// URL, else the template's; no template, no check.
TEST_F(SetupConfigTest, CheckConnectionTakesTheMainDeviceOrTheTemplate) {
  ProxyEnvironment env;
  EXPECT_FALSE(connectivity::CheckConnection());  // no device manager yet
  LocalServer portal;
  const std::string local = "http://127.0.0.1:" + std::to_string(portal.port);
  agent_test::writeFile(dir + "/devices.json.template", R"([{"name":"c","id":"t","url":")" + local + R"(/tmpl"}])");
  dependencymanager::Singleton().Init(dm.get(), nullptr, cm.get(), nullptr, categories.get());
  EXPECT_TRUE(connectivity::CheckConnection());
  EXPECT_EQ(portal.seen().back(), "/tmpl");

  models::Device d;
  d.Name = d.Id = "main";
  d.IsMainDevice = true;
  d.Url = local + "/main";
  ASSERT_FALSE(dm->AddDevice(d));
  EXPECT_TRUE(connectivity::CheckConnection());
  EXPECT_EQ(portal.seen().back(), "/main");

  agent_test::writeFile(dir + "/devices.json.template", "[]");
  EXPECT_FALSE(connectivity::CheckConnection());
  EXPECT_EQ(portal.seen().size(), 2u);
}

}  // namespace
