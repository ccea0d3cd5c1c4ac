// Setup configuration over the device manager, the command manager and the
// categories manager; the connectivity check against local servers.

#include "orvanet/setupconfig/setupconfig.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <thread>

#include "agent_fixture.h"
#include "orvanet/api/router.h"
#include "orvanet/connectivity/connectivity.h"
#include "orvanet/dependencymanager/dependencymanager.h"
#include "orvanet/repository/repository.h"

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
    devicemanager::UnregisterDeviceFactory(devicemanager::kMainDeviceType);
    ASSERT_FALSE(devicemanager::RegisterDeviceFactory(
        devicemanager::kMainDeviceType, [](const models::Device& r, std::shared_ptr<commandmanager::CommandQueue>, std::unique_ptr<devices::Device>& out) {
          out = std::make_unique<UrlDevice>(r);
          return errors::Error{};
        }));
    dir = agent_test::freshDir();
    agent_test::writeFile(dir + "/devices.json.template", R"([{"name":"c","id":"t","url":"https://tmpl/dp"}])");
    repo = repository::NewFileBasedRepo(dir, dir + "/devices.json.template");
    cm = commandmanager::NewCommandControlManager(*repo);
    dm = devicemanager::NewDeviceManager(*repo, cm.get());
    categories = categoriesmanager::NewCategoriesManager(utils::Os(), dir);
    setup = setupconfig::NewSetupConfigManager(*dm, *cm, *categories);
  }
  void TearDown() override {
    devicemanager::UnregisterDeviceFactory(devicemanager::kMainDeviceType);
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
  auto deps = dependencymanager::NewDependencyManager();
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
  deps->SetConnectivityCheck([] { return true; });
  EXPECT_EQ(nlohmann::json::parse(call("GET", "/state").body)["portal"], "CONNECTED");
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
  EXPECT_EQ(connectivity::MaskedProxy("http://user:secret@host" + path), "http://user:xxxxx@host" + path);
  EXPECT_EQ(connectivity::MaskedProxy("http://u:p@[::1]:8080/x"), "http://u:xxxxx@[::1]:8080/x");
  for (const char* unread : {"http://u:p@h:123456/", "http://u:p@h/x\n", "http://u:p@h:99999", "1http://u:p@h"}) {
    EXPECT_EQ(connectivity::MaskedProxy(unread), unread);
  }
}

TEST(Connectivity, AnswersProxiesAndFailures) {
  LocalServer portal;
  const std::string url = "http://127.0.0.1:" + std::to_string(portal.port) + "/dp/x";
  std::map<std::string, std::string> env;
  std::vector<std::string> logs;
  connectivity::Options options;
  options.getenv = [&](const std::string& n) { return env.count(n) ? env[n] : std::string(); };
  options.log = [&](const std::string& l) { logs.push_back(l); };
  options.timeout = std::chrono::seconds(2);

  EXPECT_TRUE(connectivity::tryConnectionToPath(url, options));  // 404 counts as reached
  EXPECT_EQ(logs.back(), "No proxy set");
  EXPECT_EQ(portal.seen().back(), "/dp/x");
  EXPECT_FALSE(connectivity::tryConnectionToPath("http://127.0.0.1:" + std::to_string(testing_support::freeTcpPort()) + "/",
                                                 options));

  // A proxy named without a scheme is used with "http"; its password is
  // not logged.
  LocalServer proxy;
  env["https_proxy"] = "user:secret@127.0.0.1:" + std::to_string(proxy.port);
  EXPECT_TRUE(connectivity::tryConnectionToPath("http://portal.example/dp", options));
  EXPECT_EQ(proxy.seen().back(), "http://portal.example:80/dp");
  EXPECT_EQ(logs.back(), "Use proxy: http://user:xxxxx@127.0.0.1:" + std::to_string(proxy.port));
  env["HTTPS_PROXY"] = "::bad::";
  EXPECT_FALSE(connectivity::tryConnectionToPath(url, options));
  EXPECT_EQ(logs.back().rfind("Invalid proxy address: \"::bad::\"", 0), 0u) << logs.back();
  for (const auto& l : logs) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

}  // namespace
