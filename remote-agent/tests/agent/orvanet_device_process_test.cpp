// The program as a child process with the device's services: the first
// start makes devices.json from the template and the certificates of the
// certificate manager, and the controller device reports to the portal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "../test_support.h"
#include "agent_fixture.h"
#include "platform/devservices/certificate_manager.h"
#include "platform/devservices/device_portal.h"
#include "testing/build_path.h"

namespace dev = platform::devservices;
using namespace std::chrono_literals;

namespace {

constexpr const char* kDevice = "urn:kelvane:device:0001";

template <class F>
bool waitFor(F condition, std::chrono::milliseconds limit = 8000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

class OrvanetDeviceProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(certificates.start());
    certificates.setAccessToken("svc");
    ASSERT_TRUE(portal.start());
    dir = tmp.path();
    // The device's certificate as the certificate manager keeps it; the
    // agent's application lives in the agent's store, so copies into it
    // are the store's files.
    dev::IssuedCertificate device;
    ASSERT_TRUE(ca.issueClient("device", kDevice, device));
    deviceCert = agent_test::readFile(device.certFile);
    certificates.setStoreFolder("orvanet", dir + "/certs");
    certificates.addCertificate("permanent", {"c1", "own", "devicePortalDeviceCert_undeletable.pem", kDevice, false, deviceCert});
    certificates.addCertificate("permanent", {"c2", "ca", "device-ca.crt", "Device CA", true, agent_test::readFile(ca.caFile())});
    certificates.addKey("permanent", {"k1", "own", "devicePortalDeviceKey_undeletable.pem", agent_test::readFile(device.keyFile)});
    agent_test::writeFile(dir + "/certs/ca/test-ca.crt", agent_test::readFile(ca.caFile()));
    agent_test::writeFile(dir + "/data/service-token/kelvane-orvanet/kelvane-orvanet.token", "svc");
    nlohmann::json tmpl = nlohmann::json::array();
    tmpl.push_back({{"name", "ctrl"}, {"url", portal.origin()}, {"deviceType", "ordixCORE"}, {"isMainDevice", true}});
    agent_test::writeFile(dir + "/conf/devices.json.template", tmpl.dump());
    std::filesystem::create_directories(dir + "/static");
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    // Their servers end before their records go.
    portal.stop();
    certificates.stop();
  }

  void start() {
    const int port = testing_support::freeTcpPort();
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string err = dir + "/stderr.log";
      freopen(err.c_str(), "w", stderr);
      freopen((dir + "/stdout.log").c_str(), "w", stdout);
      setvbuf(stdout, nullptr, _IOLBF, 0);
      setenv("SNAP_DATA", (dir + "/data").c_str(), 1);
      setenv("SNAP_COMMON", (dir + "/common").c_str(), 1);
      setenv("ORVANET_LOCAL_HOST", ("127.0.0.1:" + std::to_string(certificates.port())).c_str(), 1);
      setenv("ORVANET_LOCAL_CA", ca.caFile().c_str(), 1);
      setenv("ORVANET_RETRY_DELAY_MS", "1", 1);
      setenv("ORVANET_IDM_URL", "https://127.0.0.1:1", 1);
      const std::string st = "-static=" + dir + "/static";
      const std::string repo = "-repository=" + dir + "/conf";
      const std::string tmpl = "-template=" + dir + "/conf/devices.json.template";
      const std::string certs = "-certstore=" + dir + "/certs";
      const std::string download = "-download=" + dir + "/download";
      const std::string listen = "-listen=http://127.0.0.1:" + std::to_string(port);
      execl(testing_support::buildPath(ORVANET_BINARY), "orvanet", st.c_str(), repo.c_str(), tmpl.c_str(), certs.c_str(), download.c_str(),
            listen.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  int stop() {
    kill(pid, SIGTERM);
    for (int i = 0; i < 800; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  std::string log() { return agent_test::readFile(dir + "/stderr.log") + agent_test::readFile(dir + "/stdout.log"); }

  orvanet_test::TempDir tmp;
  dev::TestCa ca{tmp.path()};
  dev::CertificateManager certificates{ca};
  dev::DevicePortal portal{ca};
  std::string dir;
  std::string deviceCert;
  pid_t pid = -1;
};

}  // namespace

TEST_F(OrvanetDeviceProcess, FirstStartMakesTheDeviceAndReportsToThePortal) {
  portal.pushCommand(kDevice, R"({"cmd":"UPDATE_SERVICE_MODE","id":"s1","serviceModeActive":"true"})");
  start();
  // devices.json from the template's record with the certificate's identity.
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(dir + "/conf/devices.json"); })) << log();
  // The device is started: a status report and the pending command fetched
  // and reported as it waits for the user.
  ASSERT_TRUE(waitFor([&] { return !portal.deviceStatusUpdates().empty(); })) << log() << "portal requests: " << portal.requestCount();
  ASSERT_TRUE(waitFor([&] {
    for (const auto& u : portal.commandUpdates()) {
      if (u.commandId == "s1" && u.body.find("TRANSMITTED") != std::string::npos) return true;
    }
    return false;
  })) << log();
  EXPECT_EQ(portal.deviceStatusUpdates().front().device, kDevice);
  auto devices = nlohmann::json::parse(agent_test::readFile(dir + "/conf/devices.json"), nullptr, false);
  ASSERT_TRUE(devices.is_array()) << agent_test::readFile(dir + "/conf/devices.json");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["id"], kDevice);
  EXPECT_EQ(devices[0]["certificate"], "devicePortalDeviceCert_undeletable.pem");
  EXPECT_EQ(devices[0]["privatekey"], "devicePortalDeviceKey_undeletable.pem");
  // The certificates were copied into the agent's own application.
  bool copied = false;
  for (const auto& r : certificates.requests()) copied |= r.method == "POST";
  EXPECT_TRUE(copied);
  // The certificate store keeps the CA certificates of both applications in
  // step: the permanent CA certificate is copied into the agent's own.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& t : certificates.tasks()) {
      const auto& p = t["parameters"];
      if (p.value("dstCategory", "") == "ca" && p.value("srcApplicationId", "") == "permanent" &&
          p.value("dstApplicationId", "") == "orvanet" && p.value("itemId", "") == "c2")
        return true;
    }
    return false;
  })) << log();
  EXPECT_EQ(stop(), 0) << log();
}

TEST_F(OrvanetDeviceProcess, ConfigurationRemadeOnlyWhenTheSerialNumberChanged) {
  auto deviceName = [&] {
    auto devices = nlohmann::json::parse(agent_test::readFile(dir + "/conf/devices.json"), nullptr, false);
    return devices.is_array() && devices.size() == 1 ? devices[0].value("name", "") : std::string("?");
  };
  auto templateNamed = [&](const std::string& name) {
    nlohmann::json tmpl = nlohmann::json::array();
    tmpl.push_back({{"name", name}, {"url", portal.origin()}, {"deviceType", "ordixCORE"}, {"isMainDevice", true}});
    agent_test::writeFile(dir + "/conf/devices.json.template", tmpl.dump());
  };
  auto runOnce = [&] {
    const auto before = portal.deviceStatusUpdates().size();
    start();
    // Start-up has passed the configuration once the device reports.
    ASSERT_TRUE(waitFor([&] { return portal.deviceStatusUpdates().size() > before; })) << log();
    EXPECT_EQ(stop(), 0) << log();
  };
  runOnce();
  EXPECT_EQ(deviceName(), "ctrl");
  // Same certificates: devices.json stays as it is.
  templateNamed("ctrl-2");
  runOnce();
  EXPECT_EQ(deviceName(), "ctrl");
  // The permanent certificate was replaced: the configuration is made anew,
  // the old record's files are removed first, so the copies from permanent
  // replace them (files the agent kept would stay as they are).
  const std::string certFile = dir + "/certs/own/certs/devicePortalDeviceCert_undeletable.pem";
  const std::string keyFile = dir + "/certs/own/private/devicePortalDeviceKey_undeletable.pem";
  agent_test::writeFile(certFile, "stale certificate");
  agent_test::writeFile(keyFile, "stale key");
  const auto tasksBefore = certificates.tasks().size();
  certificates.setSerialNumber("permanent", "02");
  runOnce();
  EXPECT_EQ(deviceName(), "ctrl-2");
  EXPECT_EQ(agent_test::readFile(certFile), deviceCert);
  EXPECT_NE(agent_test::readFile(keyFile), "stale key");
  std::set<std::string> copied;
  const auto tasks = certificates.tasks();
  // The device's own copies; the store's CA synchronisation copies CA
  // certificates beside them.
  std::set<std::string> caCopies;
  for (size_t i = tasksBefore; i < tasks.size(); ++i) {
    const auto& parameters = tasks[i]["parameters"];
    (parameters.value("dstCategory", "") == "ca" ? caCopies : copied).insert(parameters.value("itemId", ""));
  }
  EXPECT_EQ(copied, (std::set<std::string>{"c1", "k1"}));
  // Those run in the background: only the CA certificate, if any yet.
  for (const auto& id : caCopies) EXPECT_EQ(id, "c2");
  EXPECT_NE(log().find("Application and permanent certificates are different"), std::string::npos);
}
