// The README's recipe for the remote agent: the device-service stand-ins
// and the identity-manager stand-in as programs, the agent started with
// the environment and folders they print. It serves within seconds and
// answers a call with the user's token, and refuses one without.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "../test_support.h"
#include "testing/build_path.h"
#include "testing/free_port.h"
#include "testing/host_child.h"

namespace {

using testing_support::HostChild;

// The first line of standard output holding `text`; empty after `ms`.
std::string lineWith(HostChild& child, const std::string& text, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    child.readUntil("\x01never", 50);
    for (const std::string& line : child.lines()) {
      if (line.find(text) != std::string::npos) return line;
    }
    if (std::chrono::steady_clock::now() >= end || !child.alive()) return {};
  }
}

// Whether the log on standard error came to `text` within `ms`.
bool logged(HostChild& child, const std::string& text, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    child.readUntil("\x01never", 50);
    if (child.errors().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= end || !child.alive()) return false;
  }
}

// The word after `label` and blanks at the start of a line.
std::string after(const std::string& line, const std::string& label) {
  if (line.rfind(label, 0) != 0) return {};
  const size_t from = line.find_first_not_of(' ', label.size());
  if (from == std::string::npos) return {};
  return line.substr(from, line.find(' ', from) - from);
}

TEST(OrvanetStandIns, TheReadmeRecipeServesAndAnswersAnAuthorisedCall) {
  orvanet_test::TempDir tmp;
  const std::string services = tmp.path() + "/ds";
  {
    std::ofstream password(tmp.path() + "/password");
    password << "pw";
  }
  // As scripts/run.sh starts it, with a certificate folder of its own.
  std::filesystem::create_directories(tmp.path() + "/idmcerts");
  HostChild devices;
  ASSERT_TRUE(devices.start(testing_support::buildPath(DEVSERVICES_STANDIN_PATH), {services}));
  HostChild idm;
  ASSERT_TRUE(idm.start(testing_support::buildPath(IDM_STANDIN_PATH),
                        {"--user", "admin", "--password-file", tmp.path() + "/password", "--scope",
                         "kelvane-device.all.rwx", tmp.path() + "/idm.sock", tmp.path() + "/idmcerts"}));
  const std::string local = after(lineWith(devices, "local services", 15000), "local services");
  ASSERT_EQ(lineWith(devices, "service token file", 5000), "service token file  " + services +
                                                                "/service-token/kelvane-orvanet/kelvane-orvanet.token");
  const std::string idmLine = lineWith(idm, "https://127.0.0.1:", 15000);
  ASSERT_FALSE(local.empty()) << devices.errors();
  ASSERT_FALSE(idmLine.empty()) << idm.errors();
  const std::string idmUrl = idmLine.substr(0, idmLine.find(' '));
  const std::string idmCa = after(idmLine.substr(idmLine.find(' ') + 1), "certificate");

  // The agent as the README starts it.
  const std::string agentDir = services + "/orvanet";
  const int port = testing_support::freeTcpPort();
  setenv("SNAP_DATA", services.c_str(), 1);
  setenv("SNAP_COMMON", services.c_str(), 1);
  setenv("ORVANET_LOCAL_HOST", local.c_str(), 1);
  setenv("ORVANET_LOCAL_CA", (services + "/ca-cert.pem").c_str(), 1);
  setenv("ORVANET_IDM_URL", idmUrl.c_str(), 1);
  setenv("ORVANET_IDM_CA", idmCa.c_str(), 1);
  HostChild agent;
  ASSERT_TRUE(agent.start(testing_support::buildPath(ORVANET_BINARY),
                          {"-listen", "http://127.0.0.1:" + std::to_string(port), "-repository",
                           agentDir + "/configurations", "-template", agentDir + "/configurations/devices.json.template",
                           "-certstore", agentDir + "/certificates", "-static", agentDir + "/static", "-download",
                           agentDir + "/download", "-categories", "orvanet"}));
  ASSERT_TRUE(logged(agent, "Listening on http://127.0.0.1:" + std::to_string(port), 20000)) << agent.errors();

  httplib::SSLClient login("127.0.0.1", std::atoi(idmUrl.substr(idmUrl.rfind(':') + 1).c_str()));
  login.set_ca_cert_path(idmCa.c_str());
  login.enable_server_certificate_verification(true);
  const auto answer = login.Post("/identity-manager/api/v1.0/auth/token", R"({"name":"admin","password":"pw"})",
                                 "application/json");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 201) << answer->body;
  const std::string token = nlohmann::json::parse(answer->body)["access_token"].get<std::string>();

  httplib::Client api("127.0.0.1", port);
  api.set_read_timeout(10, 0);
  const auto devicesAnswer = api.Get("/remote-agent/api/v1/devices", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(devicesAnswer);
  EXPECT_EQ(devicesAnswer->status, 200) << devicesAnswer->body;
  EXPECT_NE(devicesAnswer->body.find("urn:kelvane:device:standin"), std::string::npos) << devicesAnswer->body;
  // Without a token, and with one the identity manager did not sign: the
  // agent's own Forbidden problem.
  for (const std::string& header : {std::string(), std::string("Bearer ") + token + "x"}) {
    httplib::Headers headers;
    if (!header.empty()) headers.emplace("Authorization", header);
    const auto refused = api.Get("/remote-agent/api/v1/devices", headers);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403) << refused->body;
  }
  EXPECT_EQ(agent.finish(true), 0) << agent.errors();
  EXPECT_EQ(idm.finish(true), 0);
  EXPECT_EQ(devices.finish(true), 0);
}

}  // namespace
