// The controller device: status reports, the command handlers, the
// executer with its one-at-a-time rule, resumption from the history and the
// single status loop after a portal URL change.
#include "orvanet/devices/ordixcore/ordixcore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "agent_fixture.h"
#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/repository/repository.h"
#include "../../internal/devices/ordixcore/ordixcore_access.h"
#include "../../internal/devices/ordixcore/ordixcore_seam.h"
#include "../support/local_services_set.h"
#include "platform/devservices/cert_maker.h"
#include "platform/devservices/system_info.h"
#include "testing/free_port.h"

namespace oc = orvanet::devices::ordixcore;
using orvanet::errors::Code;
using orvanet::errors::Error;
using namespace std::chrono_literals;

using agent_test::freshDir;

namespace {

// Generous: the wait ends with the event; a loaded machine must not fail it.
template <class F>
bool waitFor(F condition, std::chrono::milliseconds limit = 30000ms) {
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

class FakeClient final : public orvanet::deviceportal::Client {
 public:
  Error UpdateCmdStatus(const std::string& id, const orvanet::models::CommandState& state,
                        const std::string& detail) override {
    std::lock_guard l(m);
    reports.push_back({id, state, detail});
    return {};
  }
  Error UpdatePartialDeviceStatus(const std::vector<oc::Status>& statuses, bool) override {
    std::lock_guard l(m);
    if (statuses.size() > 1) {
      fullReports.push_back(statuses);
      activeLoops = std::max(activeLoops, ++inReport);
    } else {
      single.push_back(statuses.front());
    }
    const bool f = failing;
    m.unlock();
    if (statuses.size() > 1) std::this_thread::sleep_for(1ms);
    m.lock();
    if (statuses.size() > 1) --inReport;
    return f ? Error(Code::Remote, "portal down") : Error{};
  }
  // As the portal: one pending command per request.
  std::optional<orvanet::models::InternalResponseCommandForDevice> GetPendingCommand() override {
    std::lock_guard l(m);
    ++pendingRequests;
    if (pending.empty()) return std::nullopt;
    auto next = pending.front();
    pending.erase(pending.begin());
    return next;
  }
  std::shared_ptr<const orvanet::openapi::TlsSettings> GetDeviceX509KeyPair() override { return nullptr; }
  int pendingRequests = 0;
  Error ConfirmClamming() override { return {}; }

  std::vector<Report> reportsFor(const std::string& id) {
    std::lock_guard l(m);
    std::vector<Report> out;
    for (auto& r : reports) if (r.id == id) out.push_back(r);
    return out;
  }
  std::string lastState(const std::string& id) {
    auto r = reportsFor(id);
    return r.empty() ? "" : r.back().state;
  }
  std::size_t fullCount() {
    std::lock_guard l(m);
    return fullReports.size();
  }

  std::mutex m;
  std::vector<Report> reports;
  std::vector<std::vector<oc::Status>> fullReports;
  std::vector<oc::Status> single;
  std::vector<orvanet::models::InternalResponseCommandForDevice> pending;
  bool failing = false;
  int inReport = 0, activeLoops = 0;
};

class FakeSoftware final : public agent_test::SoftwareManagerStub {
 public:
  Error InstallSoftware(const std::string& name, const Release& release, const std::string&,
                        std::shared_ptr<const orvanet::openapi::TlsSettings> certificate, Task& task) override {
    std::lock_guard l(m);
    installs.push_back(name + " " + release.Version + " " + release.Location);
    certificates.push_back(certificate);
    if (!installError.empty()) return Error(Code::Remote, installError);
    task.Id = "task-" + std::to_string(installs.size());
    return {};
  }
  Error UninstallSoftware(const std::string& name, Task& task) override {
    std::lock_guard l(m);
    installs.push_back("remove " + name);
    task.Id = "task-u";
    return {};
  }
  Error WaitForTaskReady(const std::string& taskId) override {
    std::unique_lock l(m);
    waits.push_back(taskId);
    ++running;
    maxRunning = std::max(maxRunning, running);
    cv.wait(l, [&] { return open; });
    --running;
    return taskError.empty() ? Error{} : Error(Code::Remote, taskError);
  }
  Error SetServiceMode(bool on) override {
    std::lock_guard l(m);
    serviceMode = on;
    return {};
  }
  bool ServiceModeActive() override {
    std::lock_guard l(m);
    return serviceMode;
  }
  Error GetInstalledSoftware(std::vector<nlohmann::json>& list) override {
    std::lock_guard l(m);
    if (listFails) return Error(Code::Remote, "package manager down");
    list = {nlohmann::json{{"name", "snap_abc"}}};
    return {};
  }
  void release() {
    std::lock_guard l(m);
    open = true;
    cv.notify_all();
  }

  std::mutex m;
  std::condition_variable cv;
  bool open = true, serviceMode = false, listFails = false;
  std::string installError, taskError;
  std::vector<std::string> installs, waits;
  std::vector<std::shared_ptr<const orvanet::openapi::TlsSettings>> certificates;
  int running = 0, maxRunning = 0;
};

class FakeTunnel final : public orvanet::wstunnel::WsTunnel {
 public:
  void Init(const std::string& token, const std::string& tunnelURL, const std::string& server, int timeoutSeconds,
            const std::string& proxy, std::shared_ptr<const orvanet::openapi::TlsSettings>) override {
    ++prepared;
    std::lock_guard l(m);
    init = token + " " + tunnelURL + " " + server + " " + std::to_string(timeoutSeconds) + " [" + proxy + "]";
  }
  // As the tunnel wrapper: a started client switches remote access on.
  void Connect() override { connected = active = true; }
  void ConnectWithAddress(const std::string& a) override { connected = active = true; address = a; }
  void Disconnect() override { connected = active = false; }
  bool GetActive() const override { return active; }
  void SetActive(bool a) override { active = a; }
  std::string GetURL() const override { return url; }
  void SetURL(const std::string& u) override { url = u; }
  bool IsConnected() const override { return connected; }
  std::atomic<bool> active{false}, connected{false};
  std::atomic<int> prepared{0};
  std::string url, address;
  std::mutex m;
  std::string init;
};

const std::vector<std::string> kAllTypes = {"INSTALL_SOFTWARE", "UPDATE_SOFTWARE", "UNINSTALL_SOFTWARE",
                                            "UPDATE_TUNNEL"};

class OrdixDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = freshDir();
    ASSERT_FALSE(dir.empty());
    repo = orvanet::repository::NewFileBasedRepo(dir, dir + "/template.json");
    manager = orvanet::commandmanager::NewCommandControlManager(*repo);
    control = manager->AddCommandControl("dev-1", nullptr, queue);
    for (const auto& t : kAllTypes) control->AddSupportedCommand(t);
    control->AddSupportedCommand("UPDATE_SERVICE_MODE");
    for (const auto& t : kAllTypes) ASSERT_FALSE(control->SetCommandPolicy({t, "ACCEPT"}));
    ASSERT_FALSE(control->SetCommandPolicy({"UPDATE_SERVICE_MODE", "ACCEPT"}));
    settings.statusInterval = 20ms;
    settings.statusTrace = [this](bool warning, const std::string& text) {
      std::lock_guard l(traceMutex);
      traces.push_back((warning ? "W " : "I ") + text);
    };
  }
  void TearDown() override {
    device.reset();
    oc::seam::setSettings({});
    std::filesystem::remove_all(dir);
  }

  orvanet::models::Device record() {
    orvanet::models::Device r;
    r.Id = "dev-1";
    r.Name = "ctrl";
    r.Url = "https://portal-a";
    r.SupportedCommands = kAllTypes;
    return r;
  }

  // The doubles of the devices made from now on.
  void replace() {
    oc::seam::Settings s = settings;
    s.softwareManager = software;
    s.portalClient = [this](const orvanet::models::Device&) { ++clientsMade; return client; };
    s.keyPair = [this](const orvanet::models::Device&, std::shared_ptr<const orvanet::openapi::TlsSettings>& cert) {
      return loadKeyPair ? loadKeyPair(cert) : Error{};
    };
    s.proxy = [this](const orvanet::models::Device&, orvanet::commandmanager::CommandControl*,
                     std::shared_ptr<orvanet::softwaremanager::SoftwareManager>,
                     std::function<std::shared_ptr<orvanet::deviceportal::Client>()>) { return proxy; };
    oc::seam::setSettings(s);
  }

  // As the factory makes it, with the fake tunnel.
  Error make(orvanet::models::Device r) {
    replace();
    auto& types = *r.SupportedCommands;
    if (std::find(types.begin(), types.end(), "UPDATE_SERVICE_MODE") == types.end()) types.push_back("UPDATE_SERVICE_MODE");
    return oc::newOrdixDevice(r, nullptr, queue, control, nullptr, tunnel, device);
  }

  static orvanet::models::InternalResponseCommandForDevice cmd(const std::string& id, const std::string& type) {
    orvanet::models::InternalResponseCommandForDevice c;
    c.Id = id;
    c.Cmd = type;
    return c;
  }

  void push(const orvanet::models::InternalResponseCommandForDevice& c) {
    std::lock_guard l(client->m);
    client->pending.push_back(c);
  }

  std::vector<std::string> tracesCopy() {
    std::lock_guard l(traceMutex);
    return traces;
  }

  std::string dir;
  std::unique_ptr<orvanet::repository::Repository> repo;
  std::unique_ptr<orvanet::commandmanager::CommandControlManager> manager;
  std::shared_ptr<oc::CommandQueue> queue = std::make_shared<oc::CommandQueue>();
  orvanet::commandmanager::CommandControl* control = nullptr;
  std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
  std::shared_ptr<FakeSoftware> software = std::make_shared<FakeSoftware>();
  std::shared_ptr<FakeTunnel> tunnel = std::make_shared<FakeTunnel>();
  std::shared_ptr<oc::AppCommandProxy> proxy;
  std::function<Error(std::shared_ptr<const orvanet::openapi::TlsSettings>&)> loadKeyPair;
  std::atomic<int> clientsMade{0};
  oc::seam::Settings settings;
  std::unique_ptr<oc::ordixDevice> device;
  std::mutex traceMutex;
  std::vector<std::string> traces;
};

TEST(SoftwareDetails, Table) {
  oc::seam::Settings s;
  s.storeHost = "store.maker.example";
  s.snapStoreDomain = "snapstore.example";
  oc::seam::setSettings(s);
  const std::string id = "urn:DIDU:abc?=channel=stable&revision=12&version=1.2.3";
  struct Case {
    std::string id, source, name, version, location;
  } cases[] = {
      {id, "", "snap_abc", "1.2.3", "store:///stable/12"},
      {id, "https://store.maker.example/x", "snap_abc", "1.2.3", "store:///stable/12"},
      {id, "http://api.snapstore.example:8080", "snap_abc", "1.2.3", "store:///stable/12"},
      {id, "https://evilsnapstore.example/", "snap_abc", "1.2.3", "https://evilsnapstore.example//" + id},
      {id, "https://files.local", "snap_abc", "1.2.3", "https://files.local/" + id},
      {"urn:DIDU:abc?=channel=stable&revision=12", "", "snap_abc", "", ""},
      {"urn:DIDU:a b?=version=1", "", "", "", ""},
      {"abc", "", "", "", ""},
      {"urn:DIDU:a-b_1?=x=y=z&channel=c&revision=r&version=v", "", "snap_a-b_1", "v", "store:///c/r"},
      {"urn:DIDU:abc?=channel=s&&revision=1&version=2", "", "", "", ""},
      {"urn:DIDU:abc?=channel=s&revision=1&version=2&", "", "snap_abc", "2", "store:///s/1"},
      // A long identity from the portal is judged, not a stack overflow.
      {"urn:DIDU:abc?=channel=" + std::string(200000, 'a') + "&revision=1&version=2", "", "snap_abc", "2",
       "store:///" + std::string(200000, 'a') + "/1"},
      {"urn:DIDU:" + std::string(200000, 'a') + "?=version=1 ", "", "", "", ""},
  };
  for (const auto& c : cases) {
    auto d = oc::getSoftwareDetails(c.id, c.source);
    EXPECT_EQ(d.name, c.name) << c.id << " " << c.source;
    EXPECT_EQ(d.version, c.version) << c.id;
    EXPECT_EQ(d.location, c.location) << c.id << " " << c.source;
  }
  oc::seam::setSettings({});
}

TEST(PolicyStatusName, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"UPDATE_TUNNEL", "configureRemoteAccess"}, {"REFRESH_SOFTWARE_LIST", "refreshSoftwareList"},
      {"REBOOT_DEVICE", "rebootDevice"},         {"SET_LED_2X", "setLed2X"},
      {"  _A_ ", "a"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(oc::PolicyStatus(in), out) << in;
}

TEST_F(OrdixDeviceTest, FactoryAddsServiceModeAndRefusesUnknownTypes) {
  replace();
  std::unique_ptr<orvanet::devices::Device> made;
  ASSERT_FALSE(oc::OrdixDeviceFactory(record(), client, nullptr, control, queue, nullptr, made));
  auto types = *made->GetDeviceModel().SupportedCommands;
  EXPECT_NE(std::find(types.begin(), types.end(), "UPDATE_SERVICE_MODE"), types.end());
  // The factory's own tunnel: switched off, its URL the record's (none).
  EXPECT_FALSE(made->GetRemoteAccessConnectionState().Enabled);
  EXPECT_EQ(made->GetDeviceModel().Tunnel->URL, "");
  made.reset();
  auto bad = record();
  bad.SupportedCommands->push_back("MAKE_COFFEE");
  Error e = oc::OrdixDeviceFactory(bad, client, nullptr, control, queue, nullptr, made);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "unknown command: MAKE_COFFEE");
  EXPECT_FALSE(made);
}

TEST_F(OrdixDeviceTest, KeyPairThatCannotBeLoadedFailsTheFactory) {
  loadKeyPair = [](std::shared_ptr<const orvanet::openapi::TlsSettings>&) { return Error(orvanet::errors::Code::NotExist, "open device.key: No such file"); };
  testing::internal::CaptureStdout();
  Error e = make(record());
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "open device.key: No such file");
  EXPECT_EQ(printed, "Devices - Error while loading the keypair: open device.key: No such file\n");
  EXPECT_FALSE(device);
}

TEST_F(OrdixDeviceTest, NoClientFailsTheStart) {
  client.reset();
  Error e = make(record());
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "error, key or certificate File is missing");
}

TEST_F(OrdixDeviceTest, StatusReportHoldsTheCategoriesInOrderAndTracesOnlyChanges) {
  software->listFails = true;
  ASSERT_FALSE(make(record()));
  ASSERT_TRUE(waitFor([&] { return client->fullCount() >= 2; }));
  {
    std::lock_guard l(client->m);
    const auto& first = client->fullReports.front();
    std::vector<std::string> names;
    for (const auto& s : first) names.push_back(s.categoryName);
    EXPECT_EQ(names, (std::vector<std::string>{"COMMUNICATION", "DEVICE", "COMMAND_EXECUTION_POLICIES",
                                               "DEVICE_ADMINISTRATION", "REMOTE_ACCESS", "SOFTWARE_MANAGEMENT"}));
    bool sawInstall = false;
    for (const auto& m : first[2].properties) {
      if (m.name == "installSoftware") {
        sawInstall = true;
        EXPECT_EQ(m.value, "accept");
      }
    }
    EXPECT_TRUE(sawInstall);
    const auto now = std::time(nullptr);
    for (const auto& s : first) {
      for (const auto& m : s.properties) EXPECT_LE(std::abs(now - m.ts), 2) << m.name;
    }
    const auto links = oc::ToJson(first.back());
    EXPECT_EQ(links["properties"][0]["list"][0]["label"], "Open Ordix Store");
    EXPECT_FALSE(links["properties"][0].contains("value"));
  }
  client->m.lock();
  client->failing = true;
  client->m.unlock();
  const auto before = client->fullCount();
  ASSERT_TRUE(waitFor([&] { return client->fullCount() >= before + 3; }));
  device.reset();
  auto t = tracesCopy();
  const auto count = [&](const std::string& text) { return std::count(t.begin(), t.end(), text); };
  EXPECT_EQ(count("I update status to deviceportal successful"), 1);
  EXPECT_EQ(count("W Failed update status: portal down"), 1);
  EXPECT_GE(count("W Failed generate status \"software list\": package manager down"), 3);
}

// The certificate the device loaded when it was made is the one an install
// downloads with.
TEST_F(OrdixDeviceTest, InstallGetsTheCertificateTheDeviceLoaded) {
  auto loaded = std::make_shared<orvanet::openapi::TlsSettings>();
  loadKeyPair = [loaded](std::shared_ptr<const orvanet::openapi::TlsSettings>& cert) {
    cert = loaded;
    return Error{};
  };
  ASSERT_FALSE(make(record()));
  auto install = cmd("c-install", "INSTALL_SOFTWARE");
  install.SoftwareId = "urn:DIDU:abc?=channel=stable&revision=12&version=1.2.3";
  push(install);
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard l(software->m);
    return !software->certificates.empty();
  }));
  std::lock_guard l(software->m);
  EXPECT_EQ(software->certificates.front(), loaded);
}

TEST_F(OrdixDeviceTest, PortalCommandsRunThroughPoliciesAndHandlers) {
  ASSERT_FALSE(control->SetCommandPolicy({"UNINSTALL_SOFTWARE", "REJECT"}));
  ASSERT_FALSE(make(record()));
  auto install = cmd("c-install", "INSTALL_SOFTWARE");
  install.SoftwareId = "urn:DIDU:abc?=channel=stable&revision=12&version=1.2.3";
  auto service = cmd("c-service", "UPDATE_SERVICE_MODE");
  service.ServiceModeActive = "yes";
  auto tunnelEmpty = cmd("c-tunnel-empty", "UPDATE_TUNNEL");
  auto tunnelFtp = cmd("c-tunnel-ftp", "UPDATE_TUNNEL");
  tunnelFtp.TunnelStateActive = "true";
  tunnelFtp.IPForWebServer = "ftp://host/x";
  // A long address is judged, not a stack overflow.
  auto tunnelLong = cmd("c-tunnel-long", "UPDATE_TUNNEL");
  tunnelLong.TunnelStateActive = "true";
  tunnelLong.IPForWebServer = "https://host/" + std::string(200000, 'a') + " ";
  auto tunnelOn = cmd("c-tunnel-on", "UPDATE_TUNNEL");
  tunnelOn.TunnelStateActive = "T";
  tunnelOn.IPForWebServer = "https://192.168.1.5:8443/app";
  testing::internal::CaptureStderr();
  for (const auto& c : {install, service, tunnelEmpty, tunnelFtp, tunnelLong, tunnelOn, cmd("c-refresh", "REFRESH_SOFTWARE_LIST"),
                        cmd("c-uninstall", "UNINSTALL_SOFTWARE")}) {
    push(c);
  }
  const bool tunnelDone = waitFor([&] { return client->lastState("c-tunnel-on") == "SUCCESSFUL"; });
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(tunnelDone);
  // The tunnel command's lines go to the standard log.
  EXPECT_NE(logged.find("Tunnel Status is updating"), std::string::npos) << logged;
  EXPECT_TRUE(tunnel->connected);
  EXPECT_EQ(tunnel->address, "https://192.168.1.5:8443/app");
  // A command accepted by the user through the REST side reaches the executer.
  // The refresh is polled after the tunnel command, so wait until it is stored.
  ASSERT_TRUE(waitFor([&] {
    auto c = manager->GetCommand("c-refresh");
    return c && c->State.value_or("") == "TRANSMITTED";
  }));
  auto refresh = manager->GetCommand("c-refresh");
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->State.value_or(""), "TRANSMITTED");
  refresh->State = "ACCEPTED";
  ASSERT_FALSE(manager->UpdateCommand(*refresh));
  ASSERT_TRUE(waitFor([&] { return client->lastState("c-refresh") == "FAILED"; }));
  device.reset();
  EXPECT_FALSE(tunnel->connected) << "stopping the device ends the tunnel connection";

  struct Expect {
    std::string id;
    std::vector<std::string> states;
    std::string lastDetail;
  } expected[] = {
      {"c-install", {"ACCEPTED", "ACCEPTED", "SUCCESSFUL"}, "snap_abc 1.2.3: successfully installed\n"},
      {"c-service", {"ACCEPTED", "SUCCESSFUL"}, "system state set to 'OPERATING' "},
      {"c-tunnel-empty", {"ACCEPTED", "FAILED"}, "Invalid command. Failed to parse tunnel state active flag."},
      {"c-tunnel-ftp", {"ACCEPTED", "FAILED"}, "Invalid command. Provided url invalid"},
      {"c-tunnel-long", {"ACCEPTED", "FAILED"}, "Invalid command. Provided url invalid"},
      {"c-tunnel-on", {"ACCEPTED", "ACCEPTED", "SUCCESSFUL"}, ""},
      {"c-refresh", {"TRANSMITTED", "ACCEPTED", "FAILED", "FAILED"}, "Don't support command: REFRESH_SOFTWARE_LIST "},
      {"c-uninstall", {"REJECTED"}, ""},
  };
  for (const auto& e : expected) {
    std::vector<std::string> states;
    auto reports = client->reportsFor(e.id);
    for (const auto& r : reports) states.push_back(r.state);
    EXPECT_EQ(states, e.states) << e.id;
    ASSERT_FALSE(reports.empty()) << e.id;
    EXPECT_EQ(reports.back().detail, e.lastDetail) << e.id;
  }
  // The unsupported command's report through the control has no detail.
  const auto refreshReports = client->reportsFor("c-refresh");
  ASSERT_EQ(refreshReports.size(), 4u);
  EXPECT_EQ(refreshReports[2].detail, "");
  EXPECT_EQ(software->installs, (std::vector<std::string>{"snap_abc 1.2.3 store:///stable/12"}));
  // The history kept the final states and the install's task id.
  for (const auto& h : control->GetCommandHistory()) {
    if (h.Id == "c-install") {
      EXPECT_EQ(h.CommandStatus, "SUCCESSFUL");
      EXPECT_EQ(h.ResponseCommand->TaskId, "task-1");
    }
  }
}

TEST_F(OrdixDeviceTest, CommandsOfOneDeviceRunOneAtATime) {
  software->open = false;
  ASSERT_FALSE(make(record()));
  auto a = cmd("a", "INSTALL_SOFTWARE");
  a.SoftwareId = "urn:DIDU:a?=channel=s&revision=1&version=1";
  auto b = cmd("b", "INSTALL_SOFTWARE");
  b.SoftwareId = "urn:DIDU:b?=channel=s&revision=2&version=2";
  push(a);
  push(b);
  ASSERT_TRUE(waitFor([&] { std::lock_guard l(software->m); return software->waits.size() == 1; }));
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard l(software->m);
    EXPECT_EQ(software->installs.size(), 1u) << "the second install started before the first finished";
  }
  software->release();
  ASSERT_TRUE(waitFor([&] { return client->lastState("b") == "SUCCESSFUL"; }));
  EXPECT_EQ(software->maxRunning, 1);
}

// Install and update: which software id each takes and the detail of each
// outcome, a refused installation and a failed task among them.
TEST_F(OrdixDeviceTest, InstallAndUpdateOutcomes) {
  ASSERT_FALSE(make(record()));
  const std::string id = "urn:DIDU:abc?=channel=stable&revision=12&version=1.2.3";
  struct Case {
    const char* type;
    const char* installError;
    const char* taskError;
    const char* state;
    std::string detail;
  } cases[] = {
      {"INSTALL_SOFTWARE", "", "", "SUCCESSFUL", "snap_abc 1.2.3: successfully installed\n"},
      {"INSTALL_SOFTWARE", "no room", "", "FAILED", "Failed to install snap_abc 1.2.3: no room\n"},
      {"INSTALL_SOFTWARE", "", "broken", "FAILED", "Failed to install snap_abc 1.2.3: broken\n"},
      {"UPDATE_SOFTWARE", "", "", "SUCCESSFUL", "snap_abc 1.2.3: successfully installed\n"},
      {"UPDATE_SOFTWARE", "no room", "", "FAILED", "Failed to update snap_abc 1.2.3: no room\n"},
      {"UPDATE_SOFTWARE", "", "broken", "FAILED", "Failed to update snap_abc 1.2.3: broken\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    {
      std::lock_guard l(software->m);
      software->installError = c.installError;
      software->taskError = c.taskError;
      software->installs.clear();
    }
    const std::string name = "c" + std::to_string(++n);
    auto command = cmd(name, c.type);
    // Each takes its own id: the other one names nothing.
    if (std::string(c.type) == "UPDATE_SOFTWARE") {
      command.NewSoftwareId = id;
      command.SoftwareId = "urn:DIDU:other?=channel=x&revision=1&version=9";
    } else {
      command.SoftwareId = id;
      command.NewSoftwareId = "urn:DIDU:other?=channel=x&revision=1&version=9";
    }
    push(command);
    ASSERT_TRUE(waitFor([&] { return client->lastState(name) == c.state; })) << name;
    const auto reports = client->reportsFor(name);
    ASSERT_FALSE(reports.empty()) << name;
    EXPECT_EQ(reports.back().detail, c.detail) << name;
    std::lock_guard l(software->m);
    EXPECT_EQ(software->installs, (std::vector<std::string>{"snap_abc 1.2.3 store:///stable/12"})) << name;
  }
}

TEST_F(OrdixDeviceTest, OnePassFetchesEveryPendingCommand) {
  settings.statusInterval = std::chrono::hours(1);  // one pass only
  ASSERT_FALSE(control->SetCommandPolicy({"UNINSTALL_SOFTWARE", "REJECT"}));
  for (const char* id : {"p1", "p2", "p3"}) push(cmd(id, "UNINSTALL_SOFTWARE"));
  push(cmd("p1", "UNINSTALL_SOFTWARE"));  // offered again: not admitted twice
  ASSERT_FALSE(make(record()));
  ASSERT_TRUE(waitFor([&] { return client->lastState("p3") == "REJECTED"; }));
  // Three admitted, the repeated one ends the pass.
  auto requests = [&] {
    std::lock_guard l(client->m);
    return client->pendingRequests;
  };
  ASSERT_TRUE(waitFor([&] { return requests() >= 4; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(requests(), 4);
  for (const char* id : {"p1", "p2", "p3"}) EXPECT_EQ(client->reportsFor(id).size(), 1u) << id;
}

// A device given a portal client keeps the command control's own: only a
// client the device makes at its start goes to the control.
TEST_F(OrdixDeviceTest, AGivenClientIsNotHandedToTheControl) {
  settings.statusInterval = std::chrono::hours(1);  // one pass only
  ASSERT_FALSE(control->SetCommandPolicy({"UNINSTALL_SOFTWARE", "REJECT"}));
  control->SetClient(client);
  auto given = std::make_shared<FakeClient>();
  push(cmd("c1", "UNINSTALL_SOFTWARE"));
  replace();
  ASSERT_FALSE(oc::newOrdixDevice(record(), given, queue, control, nullptr, tunnel, device));
  EXPECT_EQ(clientsMade.load(), 0);
  // The control fetched and answered through its own client.
  ASSERT_TRUE(waitFor([&] { return client->lastState("c1") == "REJECTED"; }));
  std::lock_guard l(given->m);
  EXPECT_EQ(given->pendingRequests, 0);
}

TEST_F(OrdixDeviceTest, RestartResumesTheHistory) {
  // As a restart finds them: one install waiting for its task, one never run.
  auto waiting = cmd("w", "INSTALL_SOFTWARE");
  waiting.SoftwareId = "urn:DIDU:w?=channel=s&revision=1&version=9";
  waiting.TaskId = "task-old";
  orvanet::models::HistoryEntry h;
  h.Id = "w";
  h.DeviceID = "dev-1";
  h.Type = "INSTALL_SOFTWARE";
  h.CommandStatus = "ACCEPTED";
  h.ResponseCommand = waiting;
  std::vector<orvanet::models::HistoryEntry> stored{h};
  auto fresh = cmd("f", "INSTALL_SOFTWARE");
  fresh.SoftwareId = "urn:DIDU:f?=channel=s&revision=1&version=3";
  h.Id = "f";
  h.ResponseCommand = fresh;
  stored.push_back(h);
  h.Id = "other";
  h.DeviceID = "dev-2";
  stored.push_back(h);
  // The history as the last run stored it; the device's control is made
  // anew, as the device manager does before the manager's own start.
  ASSERT_FALSE(repo->StoreCommandHistory(stored));
  control = manager->AddCommandControl("dev-1", nullptr, queue);
  ASSERT_EQ(control->GetCommandHistory().size(), 2u) << "only the device's own entries";

  ASSERT_FALSE(make(record()));
  ASSERT_TRUE(waitFor([&] { return client->lastState("w") == "SUCCESSFUL" && client->lastState("f") == "SUCCESSFUL"; }));
  device.reset();
  std::lock_guard l(software->m);
  EXPECT_EQ(software->installs, (std::vector<std::string>{"snap_f 3 store:///s/1"}));
  EXPECT_NE(std::find(software->waits.begin(), software->waits.end(), "task-old"), software->waits.end());
}

// The history file may hold an accepted command whose portal record is
// null: it is executed anew like one whose record names nothing.
TEST_F(OrdixDeviceTest, AResumedCommandWithoutItsPortalRecordRunsAsAnEmptyOne) {
  const std::pair<const char*, const char*> cases[] = {{"bare-install", "INSTALL_SOFTWARE"},
                                                       {"bare-uninstall", "UNINSTALL_SOFTWARE"}};
  for (const auto& [id, type] : cases) {
    orvanet::models::HistoryEntry h;
    h.Id = id;
    h.DeviceID = "dev-1";
    h.Type = type;
    h.CommandStatus = "ACCEPTED";
    (*control->GetCommandHistoryMap())[h.Id] = h;
  }
  ASSERT_FALSE(make(record()));
  ASSERT_TRUE(waitFor([&] {
    return client->lastState("bare-install") == "SUCCESSFUL" && client->lastState("bare-uninstall") == "SUCCESSFUL";
  }));
  device.reset();
  std::lock_guard l(software->m);
  EXPECT_EQ(software->installs, (std::vector<std::string>{"  ", "remove "}));
}

TEST_F(OrdixDeviceTest, MoreAcceptedCommandsThanTheQueueHoldsDoNotHang) {
  for (int i = 0; i < 130; ++i) {
    orvanet::models::HistoryEntry h;
    h.Id = "s" + std::to_string(i);
    h.DeviceID = "dev-1";
    h.Type = "UPDATE_SERVICE_MODE";
    h.CommandStatus = "ACCEPTED";
    h.Timestamp.seconds = i;
    h.ResponseCommand = cmd(h.Id, h.Type);
    h.ResponseCommand->ServiceModeActive = "true";
    (*control->GetCommandHistoryMap())[h.Id] = h;
  }
  ASSERT_FALSE(make(record()));
  // 130 commands one after the other: on a loaded or sanitized build this
  // takes seconds; only a hang waits the whole limit.
  ASSERT_TRUE(waitFor([&] { return client->lastState("s129") == "SUCCESSFUL"; }, 30000ms));
  EXPECT_EQ(client->lastState("s0"), "SUCCESSFUL");
}

TEST_F(OrdixDeviceTest, PortalUrlChangeRestartsWithOneStatusLoop) {
  ASSERT_FALSE(make(record()));
  ASSERT_TRUE(waitFor([&] { return client->fullCount() >= 1; }));
  for (int i = 0; i < 5; ++i) {
    const auto reports = client->fullCount();
    auto r = record();
    r.Url = "https://portal-" + std::to_string(i);
    const orvanet::models::Device answer = device->UpdateDevice(r, true);
    EXPECT_EQ(answer.Url, r.Url);
    ASSERT_TRUE(waitFor([&] { return client->fullCount() > reports; }));
  }
  EXPECT_EQ(clientsMade.load(), 6);
  EXPECT_EQ(tunnel->prepared.load(), 6);
  const auto before = client->fullCount();
  ASSERT_TRUE(waitFor([&] { return client->fullCount() >= before + 5; }));
  EXPECT_EQ(client->activeLoops, 1) << "two status loops reported at the same time";
  // A command still runs after the restarts: the executer was started anew.
  auto s = cmd("after", "UPDATE_SERVICE_MODE");
  s.ServiceModeActive = "1";
  push(s);
  ASSERT_TRUE(waitFor([&] { return client->lastState("after") == "SUCCESSFUL"; }));
  // Each restart's first report is traced again.
  device.reset();
  auto t = tracesCopy();
  EXPECT_EQ(std::count(t.begin(), t.end(), "I update status to deviceportal successful"), 6);
}

// The handlers send their statuses to the portal the device talks to now:
// the client they were made with belongs to the portal address before.
TEST_F(OrdixDeviceTest, HandlersReportToTheNewPortalAfterAnAddressChange) {
  ASSERT_FALSE(make(record()));
  const auto before = client;
  client = std::make_shared<FakeClient>();
  auto r = record();
  r.Url = "https://portal-b";
  (void)device->UpdateDevice(r, true);
  auto s = cmd("s-b", "UPDATE_SERVICE_MODE");
  s.ServiceModeActive = "true";
  push(s);
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard l(client->m);
    return !client->single.empty();
  }));
  EXPECT_EQ(client->lastState("s-b"), "SUCCESSFUL");
  {
    std::lock_guard l(client->m);
    EXPECT_EQ(client->single.front().categoryName, "DEVICE_ADMINISTRATION");
  }
  std::lock_guard l(before->m);
  EXPECT_TRUE(before->single.empty());
}

// A restart after an address change that finds no portal client leaves the
// device inactive; what needs the client then fails instead of crashing.
TEST_F(OrdixDeviceTest, FailedRestartLeavesTheDeviceWithoutClient) {
  ASSERT_FALSE(make(record()));
  client.reset();
  auto r = record();
  r.Url = "https://portal-b";
  testing::internal::CaptureStdout();
  (void)device->UpdateDevice(r, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "start device failed: error, key or certificate File is missing\n");
  EXPECT_FALSE(device->GetDeviceModel().Active);
  EXPECT_TRUE(device->ConfirmClaiming());
  orvanet::models::HistoryEntry h;
  h.Id = "x";
  h.CommandStatus = "ACCEPTED";
  EXPECT_TRUE(device->UpdateCommandWithDetail(h, ""));
}

// Starting a started device runs one status loop and one executer still.
TEST_F(OrdixDeviceTest, StartingAStartedDeviceKeepsOneStatusLoop) {
  ASSERT_FALSE(make(record()));
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(device->StartDevice());
  const auto before = client->fullCount();
  ASSERT_TRUE(waitFor([&] { return client->fullCount() >= before + 5; }));
  EXPECT_EQ(client->activeLoops, 1) << "two status loops reported at the same time";
  auto s = cmd("after-start", "UPDATE_SERVICE_MODE");
  s.ServiceModeActive = "1";
  push(s);
  ASSERT_TRUE(waitFor([&] { return client->lastState("after-start") == "SUCCESSFUL"; }));
}

TEST_F(OrdixDeviceTest, RemoteAccessFlagsAndUpdateWithoutUrlChange) {
  auto r = record();
  r.Tunnel = orvanet::models::Tunnel{false, "wss://tunnel"};
  ASSERT_FALSE(make(r));
  orvanet::models::RemoteAccess on, off;
  on.Enabled = true;
  auto answer = device->UpdateRemoteAccessConnectionState(&on);
  EXPECT_TRUE(answer.Enabled);
  EXPECT_TRUE(answer.Connected);
  // Without a state: both flags false, the tunnel as it was.
  answer = device->UpdateRemoteAccessConnectionState(nullptr);
  EXPECT_FALSE(answer.Enabled);
  EXPECT_FALSE(answer.Connected);
  EXPECT_TRUE(tunnel->connected);
  // Switching the flag off by record leaves the connection up.
  (void)device->UpdateDevice(r, false);
  auto state = device->GetRemoteAccessConnectionState();
  EXPECT_FALSE(state.Enabled);
  EXPECT_TRUE(state.Connected);
  answer = device->UpdateRemoteAccessConnectionState(&off);
  EXPECT_FALSE(answer.Enabled);
  EXPECT_FALSE(answer.Connected);
  EXPECT_EQ(device->GetDeviceModel().Tunnel->URL, "wss://tunnel");
  std::lock_guard l(tunnel->m);
  EXPECT_EQ(tunnel->init, "dev-1 wss://tunnel https://localhost:443 30 []");
}

class AddressOnlyProxy final : public oc::AppCommandProxy {
 public:
  Error TransmitAndWaitForCommand(const orvanet::models::Command&) override { return {}; }
  Error WaitForCommand(const orvanet::models::Command&) override { return {}; }
  void SetHostAddress(const std::string& url) override {
    std::lock_guard l(m);
    addresses.push_back(url);
  }
  std::mutex m;
  std::vector<std::string> addresses;
};

// Every update hands the record's portal address to the remote-access proxy,
// also when the address did not change.
TEST_F(OrdixDeviceTest, UpdateHandsThePortalAddressToTheProxy) {
  auto addresses = std::make_shared<AddressOnlyProxy>();
  proxy = addresses;
  ASSERT_FALSE(make(record()));
  (void)device->UpdateDevice(record(), false);
  auto changed = record();
  changed.Url = "https://portal-b";
  (void)device->UpdateDevice(changed, true);
  std::lock_guard l(addresses->m);
  EXPECT_EQ(addresses->addresses, (std::vector<std::string>{"https://portal-a", "https://portal-b"}));
}

TEST_F(OrdixDeviceTest, DeviceLevelReportTakesOnlyAcceptOrReject) {
  ASSERT_FALSE(make(record()));
  orvanet::models::HistoryEntry h;
  h.Id = "x";
  h.CommandStatus = "SUCCESSFUL";
  Error e = device->UpdateCommandWithDetail(h, "");
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "you cannot set the command state to SUCCESSFUL");
  h.CommandStatus = "REJECTED";
  EXPECT_FALSE(device->UpdateCommandWithDetail(h, "no"));
  EXPECT_EQ(client->lastState("x"), "REJECTED");
}

TEST_F(OrdixDeviceTest, DeviceManagerMakesTheDeviceThroughTheRegisteredFactory) {
  auto devices = agent_test::deviceManager(*repo, manager.get(), nullptr, client);
  replace();
  ASSERT_FALSE(orvanet::devicemanager::RegisterDeviceFactory(oc::kDeviceType, oc::OrdixDeviceFactory));
  auto r = record();
  r.Id = "dev-2";
  EXPECT_FALSE(devices->AddDevice(r));
  orvanet::models::Device stored;
  ASSERT_FALSE(devices->GetDevice("dev-2", stored));
  EXPECT_TRUE(stored.Active);
  ASSERT_TRUE(waitFor([&] { return client->fullCount() >= 1; }));
  EXPECT_FALSE(devices->RemoveDevice("dev-2"));
  orvanet::devicemanager::seam::unregisterDeviceFactory(oc::kDeviceType);
}

TEST_F(OrdixDeviceTest, DeviceManagerRefusesADeviceWithoutPortalClient) {
  auto devices = agent_test::deviceManager(*repo, manager.get());
  int clients = 0;
  int made = 0;
  orvanet::devicemanager::seam::Replacements replacements;
  replacements.portalClient = [&clients](const orvanet::models::Device&) -> std::shared_ptr<orvanet::deviceportal::Client> {
    ++clients;
    return nullptr;
  };
  orvanet::devicemanager::seam::replace(*devices, replacements);
  replace();
  ASSERT_FALSE(orvanet::devicemanager::RegisterDeviceFactory(
      oc::kDeviceType, [&made](const orvanet::models::Device& record, std::shared_ptr<orvanet::deviceportal::Client> c,
                               orvanet::certificatestore::CertificateStore* store,
                               orvanet::commandmanager::CommandControl* control,
                               std::shared_ptr<oc::CommandQueue> queue,
                               std::shared_ptr<systeminfo::TypePlateApi> typePlate,
                               std::unique_ptr<orvanet::devices::Device>& out) {
        ++made;
        return oc::OrdixDeviceFactory(record, std::move(c), store, control, std::move(queue), std::move(typePlate), out);
      }));
  auto r = record();
  r.Id = "dev-3";
  const Error e = devices->AddDevice(r);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "cannot establish device portal connection");
  EXPECT_EQ(clients, 1);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(manager->GetCommandControl("dev-3"), nullptr);
  orvanet::models::Device stored;
  EXPECT_TRUE(devices->GetDevice("dev-3", stored));
  orvanet::devicemanager::seam::unregisterDeviceFactory(oc::kDeviceType);
}

// The device's serial number from the system information service of the
// local host, read by each device the manager makes.
class TypePlateTest : public OrdixDeviceTest {
 protected:
  void SetUp() override {
    OrdixDeviceTest::SetUp();
    ca = std::make_unique<platform::devservices::TestCa>(dir);
    ASSERT_TRUE(ca->ok());
    service = std::make_unique<platform::devservices::SystemInformation>(*ca);
    ASSERT_TRUE(service->start());
    serviceHost = "127.0.0.1:" + std::to_string(service->port());
  }
  void TearDown() override {
    agent_test::setLocalServices({});
    orvanet::devicemanager::seam::unregisterDeviceFactory(oc::kDeviceType);
    service.reset();
    OrdixDeviceTest::TearDown();
  }

  // A manager whose local services are at `host`, its factory the
  // controller device's; `made` gets each device it makes, by id.
  std::unique_ptr<orvanet::devicemanager::Devicemanager> managerAt(const std::string& host) {
    orvanet::localservices::Settings local;
    local.host = host;
    local.caFile = ca->caFile();
    agent_test::setLocalServices(local);
    auto devices = agent_test::deviceManager(*repo, manager.get(), nullptr, client);
    agent_test::setLocalServices({});
    replace();
    orvanet::devicemanager::seam::unregisterDeviceFactory(oc::kDeviceType);
    EXPECT_FALSE(orvanet::devicemanager::RegisterDeviceFactory(
        oc::kDeviceType,
        [this](const orvanet::models::Device& record, std::shared_ptr<orvanet::deviceportal::Client> c,
               orvanet::certificatestore::CertificateStore* store, orvanet::commandmanager::CommandControl* control,
               std::shared_ptr<oc::CommandQueue> queue, std::shared_ptr<systeminfo::TypePlateApi> typePlate,
               std::unique_ptr<orvanet::devices::Device>& out) {
          Error e = oc::OrdixDeviceFactory(record, std::move(c), store, control, std::move(queue),
                                           std::move(typePlate), out);
          if (!e) made[record.Id] = dynamic_cast<oc::ordixDevice*>(out.get());
          return e;
        }));
    return devices;
  }

  std::string serialOf(const std::string& id) {
    auto it = made.find(id);
    return it != made.end() && it->second ? oc::seam::Access::serialNumber(*it->second) : "(no device)";
  }

  std::unique_ptr<platform::devservices::TestCa> ca;
  std::unique_ptr<platform::devservices::SystemInformation> service;
  std::string serviceHost;
  std::map<std::string, oc::ordixDevice*> made;
};

TEST_F(TypePlateTest, TheSerialNumberIsTakenOnlyFromAnAnswerOf200) {
  const std::string line = "Typeplate - Error while reading the typeplate: ";
  const int closed = testing_support::freeTcpPort();
  ASSERT_GT(closed, 0);
  struct Case {
    const char* name;
    std::optional<platform::devservices::Answer> answer;  // none: the type plate
    bool refused;
    std::string serial, printed;  // printed: what follows the line's text
  } cases[] = {
      {"type plate", std::nullopt, false, "SN-4711", ""},
      {"problem", platform::devservices::Answer{500, R"({"type":"about:blank","title":"broken","status":500})",
                                                "application/json", {}},
       false, "", "500 Internal Server Error"},
      {"success other than 200", platform::devservices::Answer{201, R"({"SerialNumber":"SN-4711"})",
                                                               "application/json", {}},
       false, "", "<nil>"},
      {"refused", std::nullopt, true, "", "*"},
  };
  service->setSerialNumber("SN-4711");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    made.clear();
    service->clearRequests();
    if (c.answer) service->answerNext(*c.answer);
    auto devices = managerAt(c.refused ? "127.0.0.1:" + std::to_string(closed) : serviceHost);
    auto r = record();
    r.Id = "dev-tp";
    testing::internal::CaptureStdout();
    const Error e = devices->AddDevice(r);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The device is made whatever the type plate gave.
    ASSERT_FALSE(e) << e.message();
    EXPECT_EQ(serialOf("dev-tp"), c.serial);
    // The device's tunnel logs its start on the same output first; the line
    // has no line end of its own.
    const auto at = printed.find(line);
    if (c.printed.empty()) {
      EXPECT_EQ(printed.find("Typeplate"), std::string::npos) << printed;
    } else if (c.printed == "*") {
      // The transport's own text, which names the address asked.
      ASSERT_NE(at, std::string::npos) << printed;
      const std::string text = printed.substr(at);
      EXPECT_EQ(text.rfind(line + "Get \"https://127.0.0.1:" + std::to_string(closed) +
                               "/systeminfo/api/v1/typeplate\": ", 0),
                0u)
          << text;
      EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    } else {
      ASSERT_NE(at, std::string::npos) << printed;
      EXPECT_EQ(printed.substr(at), line + c.printed);
    }
    EXPECT_EQ(service->requestCount(), c.refused ? 0u : 1u);
    EXPECT_FALSE(devices->RemoveDevice("dev-tp"));
  }
}

TEST_F(TypePlateTest, EveryDeviceTheManagerMakesAsksTheLocalServiceWithoutCredentials) {
  service->setSerialNumber("SN-0815");
  auto devices = managerAt(serviceHost);
  for (const char* id : {"dev-a", "dev-b"}) {
    auto r = record();
    r.Id = id;
    ASSERT_FALSE(devices->AddDevice(r));
    EXPECT_EQ(serialOf(id), "SN-0815") << id;
  }
  const auto requests = service->requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& q : requests) {
    EXPECT_EQ(q.method, "GET");
    EXPECT_EQ(q.target, "/systeminfo/api/v1/typeplate");
    EXPECT_EQ(q.headerCount("Authorization"), 0u);
    EXPECT_EQ(q.header("Accept"), "application/json");
    EXPECT_EQ(q.header("User-Agent"), "OpenAPI-Generator/1.0.0/cpp");
    EXPECT_EQ(q.header("Content-Type"), "");
  }
  // A device that cannot be made asks for nothing.
  loadKeyPair = [](std::shared_ptr<const orvanet::openapi::TlsSettings>&) {
    return Error(Code::NotExist, "no key");
  };
  replace();
  auto r = record();
  r.Id = "dev-c";
  testing::internal::CaptureStdout();
  EXPECT_TRUE(devices->AddDevice(r));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.find("Typeplate"), std::string::npos) << printed;
  EXPECT_EQ(service->requestCount(), 2u);
  EXPECT_FALSE(devices->RemoveDevice("dev-a"));
  EXPECT_FALSE(devices->RemoveDevice("dev-b"));
}

}  // namespace
