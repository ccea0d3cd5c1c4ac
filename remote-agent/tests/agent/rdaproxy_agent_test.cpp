// The remote-access proxy: app handlers from the manifests, command lookup,
// an app command through the control to the app's service and back, state
// polling and the app's status reports.
#include "orvanet/rdaproxy/rdaproxy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "agent_fixture.h"
#include "orvanet/models/device.h"
#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/repository/repository.h"
#include "platform/devservices/cert_maker.h"
#include "platform/devservices/rda_proxy.h"
#include "../../internal/devices/ordixcore/ordixcore_seam.h"
#include "../../pkg/rdaproxy/lifecycle.h"
#include "../../pkg/rdaproxy/rdaproxy_seam.h"

namespace oc = orvanet::devices::ordixcore;
namespace rda = orvanet::rdaproxy;
namespace dev = platform::devservices;
using orvanet::errors::Code;
using orvanet::errors::Error;
using namespace std::chrono_literals;

namespace {

template <class F>
bool waitFor(F condition, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return condition();
}

struct Report {
  std::string id, state, detail;
};

class FakePortal final : public orvanet::deviceportal::Client {
 public:
  Error UpdateCmdStatus(const std::string& id, const orvanet::models::CommandState& state,
                        const std::string& detail) override {
    std::lock_guard l(m);
    reports.push_back({id, state, detail});
    return {};
  }
  Error UpdatePartialDeviceStatus(const std::vector<oc::Status>& statuses, bool sendNow) override {
    std::lock_guard l(m);
    for (const auto& s : statuses) status.push_back(s);
    lastSendNow = sendNow;
    return {};
  }
  std::optional<orvanet::models::InternalResponseCommandForDevice> GetPendingCommand() override {
    std::lock_guard l(m);
    if (pending.empty()) return std::nullopt;
    auto next = pending.front();
    pending.erase(pending.begin());
    return next;
  }
  std::shared_ptr<const orvanet::openapi::TlsSettings> GetDeviceX509KeyPair() override {
    std::lock_guard l(m);
    if (onKeyPair) onKeyPair();
    return keyPair;
  }
  Error ConfirmClamming() override { return {}; }
  std::vector<Report> reportsOf(const std::string& id) {
    std::lock_guard l(m);
    std::vector<Report> out;
    for (const auto& r : reports) {
      if (r.id == id) out.push_back(r);
    }
    return out;
  }
  bool reported(const std::string& id, const std::string& state) {
    for (const auto& r : reportsOf(id)) {
      if (r.state == state) return true;
    }
    return false;
  }
  std::mutex m;
  std::vector<Report> reports;
  std::vector<oc::Status> status;
  std::vector<orvanet::models::InternalResponseCommandForDevice> pending;
  bool lastSendNow = true;
  std::shared_ptr<const orvanet::openapi::TlsSettings> keyPair;
  std::function<void()> onKeyPair;
};

class FakeSoftware final : public agent_test::SoftwareManagerStub {
 public:
  Error GetManifests(std::vector<nlohmann::json>& out) override {
    std::lock_guard l(m);
    ++reads;
    times.push_back(std::chrono::steady_clock::now());
    if (failures > 0) {
      --failures;
      return Error(Code::Remote, "package manager down");
    }
    out = manifests;
    return {};
  }
  int readCount() {
    std::lock_guard l(m);
    return reads;
  }
  void set(std::vector<nlohmann::json> list) {
    std::lock_guard l(m);
    manifests = std::move(list);
  }
  static nlohmann::json manifest(const std::string& id, std::vector<std::string> commands) {
    nlohmann::json m = {{"id", id}};
    m["apps"]["kelvane-orvanet"]["commands"] = commands;
    return m;
  }
  std::mutex m;
  std::vector<nlohmann::json> manifests;
  int failures = 0;
  int reads = 0;
  std::vector<std::chrono::steady_clock::time_point> times;
};

struct RdaProxyTest : ::testing::Test {
  std::string dir;
  std::unique_ptr<orvanet::repository::Repository> repo;
  std::unique_ptr<orvanet::commandmanager::CommandControlManager> manager;
  std::shared_ptr<orvanet::commandmanager::CommandQueue> queue = std::make_shared<orvanet::commandmanager::CommandQueue>();
  orvanet::commandmanager::CommandControl* control = nullptr;
  std::shared_ptr<FakePortal> portal = std::make_shared<FakePortal>();
  std::shared_ptr<FakeSoftware> software = std::make_shared<FakeSoftware>();
  std::shared_ptr<rda::RdaProxy> proxy;
  // The proxy of the device made by makeAppDevice.
  std::weak_ptr<oc::AppCommandProxy> deviceProxy;
  // No portal client can be made for this address.
  const std::string unservedUrl = "https://unserved.example";
  // The client the device makes for this address.
  const std::string portalBUrl = "https://portal-b.example";
  std::shared_ptr<FakePortal> portalB = std::make_shared<FakePortal>();

  void SetUp() override {
    dir = agent_test::freshDir();
    ::setenv("SNAP_COMMON", dir.c_str(), 1);
    repo = orvanet::repository::NewFileBasedRepo(dir, dir + "/template.json");
    manager = orvanet::commandmanager::NewCommandControlManager(*repo);
    control = manager->AddCommandControl("dev-1", nullptr, queue);
    control->SetClient(portal);
  }
  void TearDown() override {
    if (proxy) rda::stopProxy(*proxy);
    if (control) control->SetRdaProxy(nullptr);
    oc::seam::setSettings({});
    proxy.reset();
    std::filesystem::remove_all(dir);
  }
  void makeProxy(rda::seam::Settings o = {}) {
    o.delay = 1ms;
    o.attempts = 3;
    o.refresher = false;
    o.commandPoll = 5ms;
    o.waitPoll = 5ms;
    o.statusInterval = 10ms;
    o.portalUrl = "https://portal.example:8443/device";
    o.deviceID = "dev-1";
    proxy = rda::seam::GetRdaProxy(control, software, [this] { return portal; }, o);
    control->SetRdaProxy(proxy);
  }
  // The app's service on its socket.
  void serve(dev::RdaProxy& service, const std::string& app) {
    const std::string socket = dir + "/rda-proxy-service/" + app + "/statusAndCommands.sock";
    std::filesystem::create_directories(std::filesystem::path(socket).parent_path());
    ASSERT_TRUE(service.startUnix(socket));
  }
  orvanet::models::InternalResponseCommandForDevice pending(const std::string& id, const std::string& cmd,
                                                            const std::string& target) {
    orvanet::models::InternalResponseCommandForDevice p;
    p.Id = id;
    p.Cmd = cmd;
    p.Target = target;
    p.RawData = {{"id", id}, {"cmd", cmd}, {"target", target}, {"project", "line 4"}};
    return p;
  }
  // The controller device with a remote-access proxy of short waits.
  Error makeAppDevice(const orvanet::models::Device& record, std::unique_ptr<orvanet::devices::Device>& device) {
    oc::seam::Settings settings;
    settings.softwareManager = software;
    settings.portalClient = [this](const orvanet::models::Device& r) {
      if (r.Url == unservedUrl) return std::shared_ptr<FakePortal>();
      return r.Url == portalBUrl ? portalB : portal;
    };
    settings.keyPair = [](const orvanet::models::Device&, std::shared_ptr<const orvanet::openapi::TlsSettings>&) {
      return Error{};
    };
    settings.proxy = [this](const orvanet::models::Device& r, orvanet::commandmanager::CommandControl* c,
                            std::shared_ptr<orvanet::softwaremanager::SoftwareManager> software,
                            std::function<std::shared_ptr<orvanet::deviceportal::Client>()> client) {
      rda::seam::Settings o;
      o.delay = 1ms;
      o.attempts = 2;
      o.commandPoll = 5ms;
      o.waitPoll = 5ms;
      o.portalUrl = r.Url;
      o.deviceID = r.Id;
      std::shared_ptr<oc::AppCommandProxy> made(rda::seam::GetRdaProxy(c, std::move(software), std::move(client), o));
      deviceProxy = made;
      return made;
    };
    settings.statusInterval = 10ms;
    settings.statusTrace = [](bool, const std::string&) {};
    oc::seam::setSettings(settings);
    // The control holds the client the device is given, as the device
    // manager makes them (a device that ended gave it up).
    control->SetClient(portal);
    return oc::OrdixDeviceFactory(record, portal, nullptr, control, queue, nullptr, device);
  }
  // A device key pair of a test authority, as the portal client holds it.
  std::shared_ptr<const orvanet::openapi::TlsSettings> deviceKeyPair() {
    dev::TestCa ca(dir);
    dev::IssuedCertificate cert;
    auto tls = std::make_shared<orvanet::openapi::TlsSettings>();
    std::string error;
    EXPECT_TRUE(ca.ok() && ca.issueClient("device", "urn:dev-1", cert));
    EXPECT_TRUE(orvanet::openapi::TlsSettings::fromPemFiles(cert.certFile, cert.keyFile, ca.caFile(), *tls, error))
        << error;
    return tls;
  }
  // Where an app's local proxy listens.
  std::string localProxySocket(const std::string& app) {
    std::filesystem::create_directories(dir + "/rda-proxy-service/" + app);
    return dir + "/rda-proxy-service/" + app + "/proxy.sock";
  }
  // App types are settable once the control has listed them.
  void accept(const std::string& type) {
    (void)control->GetCommandPolicies();
    ASSERT_FALSE(control->SetCommandPolicy({type, "ACCEPT"}));
  }
  std::string stateOf(const std::string& id) {
    auto e = agent_test::historyEntry(*control, id);
    return e ? e->CommandStatus : "";
  }
};

}  // namespace

TEST(RdaProxyHost, HostAndPortOfThePortalUrl) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://portal.example:8443/device", "portal.example:8443"},
      {"https://user:pw@portal.example/x?y", "portal.example"},
      {"https://[::1]:9/", "[::1]:9"},
      {"portal.example:8443", ""},
      {"://x", ""},
      {"https:///path", ""},
      {"", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(rda::hostOf(url), host) << url;
}

TEST_F(RdaProxyTest, HandlersFollowTheManifests) {
  software->set({FakeSoftware::manifest("plc", {"saveProject", "restart"}),
                 FakeSoftware::manifest("hmi", {"restart"}), FakeSoftware::manifest("quiet", {})});
  makeProxy();
  // Two apps listing the same type give one policy for it.
  auto policies = proxy->GetCommandPolicies();
  std::map<std::string, std::string> byType;
  for (const auto& p : policies) EXPECT_TRUE(byType.emplace(p.CommandType, p.CommandAction).second) << p.CommandType;
  EXPECT_EQ(byType, (std::map<std::string, std::string>{{"restart", "ASK_USER"}, {"saveProject", "ASK_USER"}}));

  std::shared_ptr<rda::AppHandler> handler;
  ASSERT_FALSE(proxy->GetAppHandlerFromCommand("saveProject", handler));
  EXPECT_EQ(rda::seam::appName(*handler), "plc");
  // No certificate, so no local proxy.
  EXPECT_FALSE(rda::seam::hasLocalProxy(*handler));
  Error none = proxy->GetAppHandlerFromCommand("quietCommand", handler);
  EXPECT_EQ(none.message(), "no app handler found for \"quietCommand\"");
  EXPECT_EQ(proxy->GetAppHandlerFromCommand("save<&>", handler).message(), "no app handler found for \"save<&>\"");

  // The app no longer lists commands: its handler goes.
  software->set({FakeSoftware::manifest("hmi", {"restart"}), FakeSoftware::manifest("plc", {})});
  EXPECT_TRUE(proxy->GetAppHandlerFromCommand("saveProject", handler));
  bool has = true;
  EXPECT_EQ(proxy->HasCommand("plc", "saveProject", has).message(), "no commands for \"plc\" found");

  // Manifests that cannot be read keep the handlers.
  software->failures = 3;
  EXPECT_FALSE(proxy->GetAppHandlerFromCommand("restart", handler));
  EXPECT_EQ(rda::seam::appName(*handler), "hmi");
}

TEST_F(RdaProxyTest, HasCommandByTarget) {
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  makeProxy();
  struct Case {
    std::string target, type;
    bool has;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"dev-1#SOFTWARE.name.plc", "saveProject", true, ""},
      {"dev-1#SOFTWARE.name.plc", "SaveProject", false, ""},
      {"dev-1#SOFTWARE.name.plc", "other", false, ""},
      {"plc", "saveProject", true, ""},
      {"dev-1#SOFTWARE.name.ghost", "saveProject", false, "no app handler for \"ghost\" found"},
      {"dev-1#SOFTWARE.name.", "saveProject", false, "no commands for \"dev-1#SOFTWARE.name.\" found"},
      {"ghost", "saveProject", false, "no commands for \"ghost\" found"},
      {"x#SOFTWARE.name.ghost\ndev-1#SOFTWARE.name.plc", "saveProject", true, ""},
      {"dev-1#SOFTWARE.name.plc\n", "saveProject", false, "no commands for \"dev-1#SOFTWARE.name.plc\\n\" found"},
      // Only a line feed ends the name: a carriage return belongs to it.
      {"dev-1#SOFTWARE.name.plc\r", "saveProject", false, "no app handler for \"plc\\r\" found"},
      {"x\r#SOFTWARE.name.plc", "saveProject", true, ""},
      // Quoted as the messages quote: "<", ">" and "&" as they are, a control byte escaped.
      {"a<b>&c", "saveProject", false, "no commands for \"a<b>&c\" found"},
      {"dev-1#SOFTWARE.name.x&y\x01", "saveProject", false, "no app handler for \"x&y\\x01\" found"},
      // A long target is judged, not a stack overflow.
      {"dev-1#SOFTWARE.name." + std::string(200000, 'g'), "saveProject", false,
       "no app handler for \"" + std::string(200000, 'g') + "\" found"},
  };
  for (const auto& c : cases) {
    bool has = !c.has;
    Error e = proxy->HasCommand(c.target, c.type, has);
    EXPECT_EQ(e.message(), c.error) << c.target << " " << c.type;
    EXPECT_EQ(has, c.has) << c.target << " " << c.type;
  }
}

TEST_F(RdaProxyTest, AdmissionOfAppCommandsThroughTheControl) {
  // Without a proxy an app target is refused, an untargeted app type fails.
  ASSERT_EQ(control->AddCommand(pending("a1", "saveProject", "dev-1#SOFTWARE.name.plc")).message(),
            "error forwarding command, no proxy found");
  EXPECT_FALSE(agent_test::historyEntry(*control, "a1"));

  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  makeProxy();
  Error unknown = control->AddCommand(pending("a2", "format", "dev-1#SOFTWARE.name.plc"));
  EXPECT_EQ(unknown.message(), "command \"format\" not found for \"dev-1#SOFTWARE.name.plc\"");
  EXPECT_FALSE(agent_test::historyEntry(*control, "a2"));

  // An untargeted type no app handles is kept as failed.
  ASSERT_FALSE(control->AddCommand(pending("a3", "format", "dev-1")));
  EXPECT_EQ(stateOf("a3"), "FAILED");
  ASSERT_FALSE(portal->reportsOf("a3").empty());
  EXPECT_EQ(portal->reportsOf("a3").back().detail, "command \"format\" not found for \"dev-1\"");

  // App types appear among the policies and can be set.
  bool listed = false;
  for (const auto& p : control->GetCommandPolicies()) listed |= p.CommandType == "saveProject";
  EXPECT_TRUE(listed);
  ASSERT_FALSE(control->SetCommandPolicy({"saveProject", "ACCEPT"}));
  ASSERT_FALSE(control->AddCommand(pending("a4", "saveProject", "dev-1#SOFTWARE.name.plc")));
  EXPECT_EQ(stateOf("a4"), "ACCEPTED");
}

TEST_F(RdaProxyTest, AppCommandRunsToItsFinalState) {
  dev::RdaProxy service;
  serve(service, "plc");
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  makeProxy();
  accept("saveProject");
  ASSERT_FALSE(control->AddCommand(pending("c1", "saveProject", "dev-1#SOFTWARE.name.plc")));
  auto entry = agent_test::historyEntry(*control, "c1");
  ASSERT_TRUE(entry);

  std::atomic<bool> done{false};
  Error result;
  std::thread runner([&] {
    result = proxy->TransmitAndWaitForCommand(entry->ConvertCommandObject());
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return !service.commands().empty(); }));
  const auto sent = service.commands().front();
  EXPECT_EQ(sent.value("state", ""), "ACCEPTED");
  EXPECT_EQ(sent.value("project", ""), "line 4");
  EXPECT_EQ(sent.value("id", ""), "c1");
  // The task id marks the command as handed over, for resumption.
  ASSERT_TRUE(waitFor([&] { return agent_test::historyEntry(*control, "c1")->ResponseCommand->TaskId == "c1"; }));
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(done.load());

  service.setCommandState("c1", "SUCCESSFUL");
  ASSERT_TRUE(waitFor([&] { return done.load(); }));
  runner.join();
  EXPECT_FALSE(result) << result.message();
  EXPECT_EQ(stateOf("c1"), "SUCCESSFUL");
  EXPECT_TRUE(portal->reported("c1", "SUCCESSFUL"));
  // Polling has stopped: no further state queries.
  service.clearRequests();
  std::this_thread::sleep_for(40ms);
  for (const auto& r : service.requests()) EXPECT_NE(r.path, "/api/v1/commands/c1");
}

TEST_F(RdaProxyTest, FailedQueriesAndRefusedSends) {
  dev::RdaProxy service;
  serve(service, "plc");
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  makeProxy();
  accept("saveProject");

  // 502 is asked again; any other failed answer fails the command.
  ASSERT_FALSE(control->AddCommand(pending("q1", "saveProject", "dev-1#SOFTWARE.name.plc")));
  service.setQueryStatus(502);
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    EXPECT_FALSE(proxy->WaitForCommand(agent_test::historyEntry(*control, "q1")->ConvertCommandObject()));
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return service.requestCount() >= 3; }));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(stateOf("q1"), "ACCEPTED");
  service.setQueryStatus(404);
  ASSERT_TRUE(waitFor([&] { return done.load(); }));
  waiter.join();
  EXPECT_EQ(stateOf("q1"), "FAILED");

  // A refused send with a problem record: that record is the error, and the
  // command is recorded as failed with it; a problem's text is its title,
  // also an empty one. A body that is no problem record, or one without a
  // main code, leaves the failure itself.
  struct Refusal {
    const char* id;
    const char* body;
    const char* detail;
  };
  const Refusal refusals[] = {
      {"s1", R"({"type":"about:blank","title":"Busy","status":409,"mainDiagnosisCode":"080F0001","detail":"project locked"})",
       "Busy"},
      {"s2", R"({"type":"about:blank","status":409,"mainDiagnosisCode":"080F0001","detail":"project locked"})", ""},
      {"s3", R"({"title":7,"mainDiagnosisCode":"080F0001"})", "409 Conflict"},
      {"s4", R"({"title":"Busy","detail":"project locked"})", "409 Conflict"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.id);
    service.setCreateAnswer(409, c.body);
    ASSERT_FALSE(control->AddCommand(pending(c.id, "saveProject", "dev-1#SOFTWARE.name.plc")));
    EXPECT_FALSE(proxy->TransmitAndWaitForCommand(agent_test::historyEntry(*control, c.id)->ConvertCommandObject()));
    EXPECT_EQ(stateOf(c.id), "FAILED");
    ASSERT_FALSE(portal->reportsOf(c.id).empty());
    EXPECT_EQ(portal->reportsOf(c.id).back().detail, c.detail);
  }
  {
    // The caller gets the record itself, not only its title.
    service.setCreateAnswer(409, refusals[0].body);
    ASSERT_FALSE(control->AddCommand(pending("s5", "saveProject", "dev-1#SOFTWARE.name.plc")));
    auto command = agent_test::historyEntry(*control, "s5")->ConvertCommandObject();
    const auto e = proxy->TransmitCommand(command);
    ASSERT_NE(e.problem(), nullptr);
    EXPECT_EQ(e.problem()->MainDiagnosisCode, "080F0001");
    EXPECT_EQ(e.problem()->Detail, "project locked");
    EXPECT_EQ(e.message(), "Busy");
    service.setCreateAnswer(409, refusals[3].body);
    EXPECT_EQ(proxy->TransmitCommand(command).problem(), nullptr);
  }

  // No app for the command: failed with the lookup's text.
  accept("saveProject");
  orvanet::models::HistoryEntry orphan = *agent_test::historyEntry(*control, "s1");
  orphan.Id = "n1";
  orphan.CommandStatus = "ACCEPTED";
  orphan.Type = "restart";
  orphan.ResponseCommand->Id = "n1";
  orphan.ResponseCommand->Target = "dev-1";
  orphan.ResponseCommand->Cmd = "restart";
  (*control->GetCommandHistoryMap())[orphan.Id] = orphan;
  EXPECT_FALSE(proxy->TransmitAndWaitForCommand(orphan.ConvertCommandObject()));
  EXPECT_EQ(stateOf("n1"), "FAILED");
  EXPECT_EQ(portal->reportsOf("n1").back().detail, "no app handler found for \"restart\"");

  orvanet::models::Command stranger;
  stranger.Id = "zz";
  stranger.State = "ACCEPTED";
  testing::internal::CaptureStdout();
  EXPECT_EQ(proxy->TransmitAndWaitForCommand(stranger).message(), "command not found: zz");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TransmitAndWaitForCommand, id, state=== zz ACCEPTED\n");
}

TEST_F(RdaProxyTest, StopEndsAWaitWithoutAnswer) {
  // No service on the socket: every query goes unanswered.
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  makeProxy();
  orvanet::models::Command c;
  c.Id = "w1";
  c.Target = "dev-1#SOFTWARE.name.plc";
  c.CommandType = "saveProject";
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    EXPECT_TRUE(proxy->WaitForCommand(c));
    done = true;
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(done.load());
  rda::stopProxy(*proxy);
  ASSERT_TRUE(waitFor([&] { return done.load(); }));
  waiter.join();
}

TEST_F(RdaProxyTest, AppStatusReportedToThePortal) {
  dev::RdaProxy service;
  serve(service, "plc");
  service.setStatus(nlohmann::json::parse(
      R"([{"categoryName":"plc","properties":[{"name":"cycle","value":"4","ts":17,"list":[{"a":1}]}]}])"));
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  makeProxy();
  ASSERT_TRUE(proxy->GetCommandPolicies().size() == 1);
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard l(portal->m);
    return !portal->status.empty();
  }));
  std::lock_guard l(portal->m);
  EXPECT_FALSE(portal->lastSendNow);
  ASSERT_EQ(portal->status.front().categoryName, "plc");
  ASSERT_EQ(portal->status.front().properties.size(), 1u);
  const auto& m = portal->status.front().properties.front();
  EXPECT_EQ(m.name, "cycle");
  EXPECT_EQ(m.value, "4");
  EXPECT_EQ(m.ts, 17);
  ASSERT_EQ(m.list.size(), 1u);
  EXPECT_EQ(m.list.front()["a"], 1);
}

TEST_F(RdaProxyTest, CallersDoNotWaitBehindTheRefreshersRetries) {
  // The package manager stays down: the refresher keeps retrying.
  software->failures = 1000000;
  rda::seam::Settings o;
  o.portalUrl = "https://portal.example";
  o.delay = 20ms;
  o.attempts = 60;
  o.refreshInterval = 40ms;
  proxy = rda::seam::GetRdaProxy(control, software, [this] { return portal; }, o);
  control->SetRdaProxy(proxy);
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard l(software->m);
    return software->reads >= 2;
  }));
  std::atomic<bool> answered{false};
  std::thread caller([&] {
    (void)control->GetCommandPolicies();
    bool has = false;
    (void)proxy->HasCommand("plc", "x", has);
    answered = true;
  });
  EXPECT_TRUE(waitFor([&] { return answered.load(); }));
  rda::stopProxy(*proxy);
  caller.join();
}

// The refresher's wait after a failed reading of the manifests starts at
// the delay and doubles after each further failure, also beyond its own
// period between refreshes.
TEST_F(RdaProxyTest, TheRefreshersRetryWaitDoubles) {
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  {
    std::lock_guard l(software->m);
    software->failures = 3;
  }
  // Waits well above the jitter (below 100 ms), so that a wait held at the
  // period between refreshes shows.
  rda::seam::Settings o;
  o.portalUrl = "https://portal.example";
  o.delay = 100ms;
  o.attempts = 4;
  o.refreshInterval = 110ms;
  proxy = rda::seam::GetRdaProxy(control, software, [this] { return portal; }, o);
  ASSERT_TRUE(waitFor([&] { return software->readCount() >= 4; }, 5000ms));
  rda::stopProxy(*proxy);
  std::lock_guard l(software->m);
  ASSERT_GE(software->times.size(), 4u);
  std::chrono::milliseconds least = o.delay;
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_GE(software->times[i] - software->times[i - 1], least) << "wait before reading " << i + 1;
    least *= 2;
  }
}

TEST_F(RdaProxyTest, AppCommandThroughTheDeviceAndResumedAfterARestart) {
  dev::RdaProxy service;
  serve(service, "plc");
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  orvanet::models::Device record;
  record.Id = "dev-1";
  record.Name = "ctrl";
  record.Url = "https://portal.example";
  record.SupportedCommands = std::vector<std::string>{};
  auto makeDevice = [&](std::unique_ptr<orvanet::devices::Device>& device) { return makeAppDevice(record, device); };
  std::unique_ptr<orvanet::devices::Device> device;
  ASSERT_FALSE(makeDevice(device));
  accept("saveProject");
  {
    std::lock_guard l(portal->m);
    portal->pending.push_back(pending("d1", "saveProject", "dev-1#SOFTWARE.name.plc"));
  }
  ASSERT_TRUE(waitFor([&] { return !service.commands().empty(); }));
  ASSERT_TRUE(waitFor([&] {
    auto e = agent_test::historyEntry(*control, "d1");
    return e && e->ResponseCommand && e->ResponseCommand->TaskId == "d1";
  }));
  // The agent stops while the app works; the command stays accepted.
  device.reset();
  EXPECT_EQ(stateOf("d1"), "ACCEPTED");
  service.setCommandState("d1", "SUCCESSFUL");
  // The next start resumes the wait from the history and sends nothing anew.
  ASSERT_FALSE(makeDevice(device));
  ASSERT_TRUE(waitFor([&] { return stateOf("d1") == "SUCCESSFUL"; }));
  EXPECT_TRUE(portal->reported("d1", "SUCCESSFUL"));
  EXPECT_EQ(service.commands().size(), 1u);
  device.reset();
}

TEST_F(RdaProxyTest, PortalUrlChangeDoesNotWaitForARunningAppCommand) {
  dev::RdaProxy service;
  serve(service, "plc");
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  orvanet::models::Device record;
  record.Id = "dev-1";
  record.Name = "ctrl";
  record.Url = "https://portal-a.example";
  record.SupportedCommands = std::vector<std::string>{};
  std::unique_ptr<orvanet::devices::Device> device;
  ASSERT_FALSE(makeAppDevice(record, device));
  accept("saveProject");
  {
    std::lock_guard l(portal->m);
    portal->pending.push_back(pending("u1", "saveProject", "dev-1#SOFTWARE.name.plc"));
  }
  ASSERT_TRUE(waitFor([&] {
    auto e = agent_test::historyEntry(*control, "u1");
    return e && e->ResponseCommand && e->ResponseCommand->TaskId == "u1";
  }));
  record.Url = portalBUrl;
  std::atomic<bool> updated{false};
  std::thread change([&] {
    (void)device->UpdateDevice(record, true);
    updated = true;
  });
  EXPECT_TRUE(waitFor([&] { return updated.load(); }));
  change.join();
  EXPECT_EQ(stateOf("u1"), "ACCEPTED");
  // The new start follows the command to its end.
  service.setCommandState("u1", "SUCCESSFUL");
  ASSERT_TRUE(waitFor([&] { return stateOf("u1") == "SUCCESSFUL"; }));
  EXPECT_EQ(service.commands().size(), 1u);
  // Reported to the portal the device belongs to now.
  ASSERT_TRUE(waitFor([&] { return portalB->reported("u1", "SUCCESSFUL"); }));
  EXPECT_FALSE(portal->reported("u1", "SUCCESSFUL"));
  device.reset();
}

// The device is made with the portal client the device manager made first,
// so the handler of its proxy's first refresh takes the client's device
// certificate and has its local proxy.
TEST_F(RdaProxyTest, FirstRefreshOfTheDevicesProxyTakesItsPortalClientsCertificate) {
  portal->keyPair = deviceKeyPair();
  std::atomic<int> readsAtFirstAsk{-1};
  portal->onKeyPair = [&] {
    int none = -1;
    readsAtFirstAsk.compare_exchange_strong(none, software->readCount());
  };
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  const std::string socket = localProxySocket("plc");
  orvanet::models::Device record;
  record.Id = "dev-1";
  record.Url = "https://portal.example";
  record.SupportedCommands = std::vector<std::string>{};
  std::unique_ptr<orvanet::devices::Device> device;
  ASSERT_FALSE(makeAppDevice(record, device));
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(socket); }));
  EXPECT_EQ(readsAtFirstAsk.load(), 1);
  auto made = std::dynamic_pointer_cast<rda::RdaProxy>(deviceProxy.lock());
  ASSERT_TRUE(made);
  std::shared_ptr<rda::AppHandler> handler;
  ASSERT_FALSE(made->GetAppHandlerFromCommand("saveProject", handler));
  EXPECT_TRUE(rda::seam::hasLocalProxy(*handler));
  made.reset();
  device.reset();
}

// A handler made while the device has no portal client (the new portal
// address could not be served) gets its local proxy at the first refresh
// after the device has a client again, not only once its app is gone.
TEST_F(RdaProxyTest, AHandlerMadeWithoutAPortalClientGetsItsLocalProxyOnceThereIsOne) {
  portal->keyPair = deviceKeyPair();
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  const std::string plcSocket = localProxySocket("plc");
  const std::string hmiSocket = localProxySocket("hmi");
  orvanet::models::Device record;
  record.Id = "dev-1";
  record.Url = "https://portal-a.example";
  record.SupportedCommands = std::vector<std::string>{};
  std::unique_ptr<orvanet::devices::Device> device;
  ASSERT_FALSE(makeAppDevice(record, device));
  auto made = std::dynamic_pointer_cast<rda::RdaProxy>(deviceProxy.lock());
  ASSERT_TRUE(made);

  record.Url = unservedUrl;
  (void)device->UpdateDevice(record, true);
  ASSERT_FALSE(device->GetDeviceModel().Active);
  software->set({FakeSoftware::manifest("plc", {"saveProject"}), FakeSoftware::manifest("hmi", {"restart"})});
  std::shared_ptr<rda::AppHandler> hmi;
  ASSERT_FALSE(made->GetAppHandlerFromCommand("restart", hmi));
  // No client, so no certificate yet.
  EXPECT_FALSE(rda::seam::hasLocalProxy(*hmi));
  EXPECT_FALSE(std::filesystem::exists(hmiSocket));

  record.Url = "https://portal-c.example";
  (void)device->UpdateDevice(record, true);
  ASSERT_TRUE(device->GetDeviceModel().Active);
  std::shared_ptr<rda::AppHandler> again;
  ASSERT_FALSE(made->GetAppHandlerFromCommand("restart", again));
  EXPECT_EQ(again, hmi);
  EXPECT_TRUE(rda::seam::hasLocalProxy(*hmi));
  EXPECT_TRUE(std::filesystem::exists(hmiSocket));
  // The handler made at the start kept its own.
  std::shared_ptr<rda::AppHandler> plc;
  ASSERT_FALSE(made->GetAppHandlerFromCommand("saveProject", plc));
  EXPECT_TRUE(rda::seam::hasLocalProxy(*plc));
  EXPECT_TRUE(std::filesystem::exists(plcSocket));
  hmi.reset();
  again.reset();
  plc.reset();
  made.reset();
  device.reset();
}

// One request of an app to its local proxy; the status, or 0 when the
// socket took no request.
int askLocalProxy(const std::string& socket) {
  orvanet::openapi::HttpClientOptions options;
  options.unixSocket = socket;
  options.connectTimeout = 2000ms;
  options.readTimeout = 5000ms;
  orvanet::openapi::StandardHttpClient client(options);
  orvanet::openapi::HttpRequest request;
  request.method = "GET";
  std::string error;
  if (!orvanet::openapi::Url::parse("http://localhost/x", request.url, error)) return 0;
  orvanet::openapi::HttpResponse response;
  std::string body;
  if (client.Do(request, response, body)) return 0;
  return response.StatusCode;
}

// The local proxy outlives its handler: an app that no longer lists commands
// keeps reaching the portal through its socket, and a handler made again for
// it listens anew on the same path.
TEST_F(RdaProxyTest, AnAppsLocalProxyOutlivesItsHandler) {
  portal->keyPair = deviceKeyPair();
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  const std::string socket = localProxySocket("plc");
  makeProxy();
  // A portal that refuses every connection: the proxy answers 502.
  proxy->SetHostAddress("https://127.0.0.1:1");
  std::shared_ptr<rda::AppHandler> handler;
  ASSERT_FALSE(proxy->GetAppHandlerFromCommand("saveProject", handler));
  ASSERT_TRUE(rda::seam::hasLocalProxy(*handler));
  EXPECT_EQ(askLocalProxy(socket), 502);

  software->set({FakeSoftware::manifest("plc", {})});
  EXPECT_TRUE(proxy->GetAppHandlerFromCommand("saveProject", handler));
  handler.reset();
  EXPECT_EQ(askLocalProxy(socket), 502);

  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  ASSERT_FALSE(proxy->GetAppHandlerFromCommand("saveProject", handler));
  ASSERT_TRUE(rda::seam::hasLocalProxy(*handler));
  EXPECT_EQ(askLocalProxy(socket), 502);
}

namespace {

namespace rpi = ::rdaproxy;
namespace rpc = rdaproxyclient;

struct AppCallCounts {
  std::mutex m;
  std::vector<std::string> apps;  // as the core asked for the services
  std::atomic<int> status{0}, created{0}, read{0};
};

class CountingState final : public rpi::StateApi {
 public:
  CountingState(std::shared_ptr<rpi::StateApi> inner, AppCallCounts& counts) : inner(std::move(inner)), counts(counts) {}
  rpc::ApiResult<std::vector<rpc::State>> GetStatus(const rpc::Context* ctx) override {
    ++counts.status;
    return inner->GetStatus(ctx);
  }
  std::shared_ptr<rpi::StateApi> inner;
  AppCallCounts& counts;
};

class CountingCommands final : public rpi::CommandsApi {
 public:
  CountingCommands(std::shared_ptr<rpi::CommandsApi> inner, AppCallCounts& counts)
      : inner(std::move(inner)), counts(counts) {}
  rpc::ApiResult<void> CreateCommand(const rpc::Context* ctx, const rpc::CreateCommandOpts* opts) override {
    ++counts.created;
    return inner->CreateCommand(ctx, opts);
  }
  rpc::ApiResult<rpc::Command> GetCommand(const rpc::Context* ctx, const std::string& id) override {
    ++counts.read;
    return inner->GetCommand(ctx, id);
  }
  std::shared_ptr<rpi::CommandsApi> inner;
  AppCallCounts& counts;
};

std::shared_ptr<rpc::APIClient> appClient(const std::string& app) {
  auto cfg = rpc::NewConfiguration();
  cfg->HTTPClient = rpc::NewSocketHttpClient(rpc::SocketPath(app));
  return rpc::NewAPIClient(cfg);
}

}  // namespace

// The app's status and command services are reached only through the
// interfaces the proxy is given.
TEST_F(RdaProxyTest, AppServicesAreReachedThroughTheInterfacesGiven) {
  dev::RdaProxy service;
  serve(service, "plc");
  service.setStatus(nlohmann::json::parse(R"([{"categoryName":"plc","properties":[]}])"));
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  AppCallCounts counts;
  rda::seam::Settings o;
  o.stateApi = [&counts](const std::string& app) {
    std::lock_guard l(counts.m);
    counts.apps.push_back(app);
    return std::make_shared<CountingState>(rpi::NewStateApi(appClient(app)), counts);
  };
  o.commandsApi = [&counts](const std::string& app) {
    return std::make_shared<CountingCommands>(rpi::NewCommandsApi(appClient(app)), counts);
  };
  makeProxy(o);
  accept("saveProject");
  ASSERT_FALSE(control->AddCommand(pending("c1", "saveProject", "dev-1#SOFTWARE.name.plc")));
  auto entry = agent_test::historyEntry(*control, "c1");
  ASSERT_TRUE(entry);
  Error result;
  std::thread runner([&] { result = proxy->TransmitAndWaitForCommand(entry->ConvertCommandObject()); });
  ASSERT_TRUE(waitFor([&] { return !service.commands().empty(); }));
  service.setCommandState("c1", "SUCCESSFUL");
  runner.join();
  EXPECT_FALSE(result) << result.message();
  EXPECT_EQ(stateOf("c1"), "SUCCESSFUL");
  ASSERT_TRUE(waitFor([&] { return counts.status.load() > 0; }));
  EXPECT_EQ(counts.created.load(), 1);
  EXPECT_GE(counts.read.load(), 1);
  EXPECT_EQ(service.commands().size(), 1u);
  std::lock_guard l(counts.m);
  EXPECT_EQ(counts.apps, std::vector<std::string>{"plc"});
}

namespace {

// An app that takes every command, also one without an id, and reports
// each as done in a record without its id; it records the ids it is asked
// for.
class AcceptingCommands final : public rpi::CommandsApi {
 public:
  rpc::ApiResult<void> CreateCommand(const rpc::Context*, const rpc::CreateCommandOpts*) override {
    rpc::ApiResult<void> r;
    r.response.emplace();
    r.response->StatusCode = 201;
    return r;
  }
  rpc::ApiResult<rpc::Command> GetCommand(const rpc::Context*, const std::string& id) override {
    {
      std::lock_guard l(m);
      asked.push_back(id);
    }
    rpc::ApiResult<rpc::Command> r;
    r.response.emplace();
    r.response->StatusCode = 200;
    r.value.State = "SUCCESSFUL";
    return r;
  }
  std::vector<std::string> askedFor() {
    std::lock_guard l(m);
    return asked;
  }
  std::mutex m;
  std::vector<std::string> asked;
};

}  // namespace

// A command whose raw map has no "id", and whose state the app reports in a
// record without its id, is reported and followed under its own id, never
// under an empty one.
TEST_F(RdaProxyTest, ACommandWhoseRawMapHasNoIdIsFollowedUnderItsOwnId) {
  software->set({FakeSoftware::manifest("plc", {"saveProject"})});
  auto app = std::make_shared<AcceptingCommands>();
  rda::seam::Settings o;
  o.commandsApi = [app](const std::string&) { return app; };
  makeProxy(o);
  accept("saveProject");
  auto command = pending("r1", "saveProject", "dev-1#SOFTWARE.name.plc");
  command.RawData.erase("id");
  ASSERT_FALSE(control->AddCommand(command));
  auto record = agent_test::historyEntry(*control, "r1")->ConvertCommandObject();
  const Error sent = proxy->TransmitCommand(record);
  ASSERT_FALSE(sent) << sent.message();
  EXPECT_TRUE(waitFor([&] { return portal->reported("r1", "ACCEPTED"); }));
  EXPECT_TRUE(waitFor([&] { return portal->reported("r1", "SUCCESSFUL"); }));
  EXPECT_EQ(stateOf("r1"), "SUCCESSFUL");
  ASSERT_FALSE(app->askedFor().empty());
  for (const auto& id : app->askedFor()) EXPECT_EQ(id, "r1");
  EXPECT_TRUE(portal->reportsOf("").empty());
}
