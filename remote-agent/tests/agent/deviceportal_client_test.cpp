// The device-portal client against the portal stand-in (mutual TLS on
// 127.0.0.1), and one portal command's road through the controller device.
#include "orvanet/deviceportal/deviceportal.h"
#include "orvanet/errors/problem.h"

#include <gtest/gtest.h>

#include <regex>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <sstream>
#include <thread>

#include "../core/journal_capture.h"
#include "../test_support.h"
#include "agent_fixture.h"
#include "orvanet/categoriesmanager/categoriesmanager.h"
#include "orvanet/certificatestore/certificate_store.h"
#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/devices/ordixcore/ordixcore.h"
#include "orvanet/utils/os_functions.h"
#include "orvanet/repository/repository.h"
#include "platform/devservices/device_portal.h"
#include "platform/devservices/tunnel_standins.h"
#include "../../internal/devices/ordixcore/ordixcore_seam.h"

namespace oc = orvanet::devices::ordixcore;
namespace dev = platform::devservices;
using namespace std::chrono_literals;

namespace {

const char* kDevice = "urn:kelvane:device:0001";

struct PortalClient : ::testing::Test {
  orvanet_test::TempDir dir;
  dev::TestCa ca{dir.path()};
  dev::DevicePortal portal{ca};
  dev::IssuedCertificate cert;
  std::unique_ptr<orvanet::certificatestore::certificateStoreImpl> store;
  // The categories a client reports pass through, as in the agent.
  std::unique_ptr<orvanet::categoriesmanager::Categoriesmanager> categories =
      orvanet::categoriesmanager::NewCategoriesManager(orvanet::utils::Os(), dir.path());
  std::shared_ptr<orvanet::deviceportal::Client> client;

  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(ca.issueClient("device", kDevice, cert));
    ASSERT_TRUE(portal.start());
    // The device's key pair and the portal's CA where the store keeps them.
    store = std::make_unique<orvanet::certificatestore::certificateStoreImpl>(dir.path() + "/store",
                                                                             orvanet::utils::Os());
    namespace fs = std::filesystem;
    fs::copy_file(cert.certFile, store->GetPathOfClientCertificate("device.crt"));
    fs::copy_file(cert.keyFile, store->GetPathOfClientPrivatekey("device.key"));
    fs::copy_file(ca.caFile(), store->GetPathOfCaCertificate("portal-ca.crt"));
    client = make();
    ASSERT_TRUE(client);
  }

  orvanet::models::Device record() {
    orvanet::models::Device r;
    r.Id = kDevice;
    r.Url = portal.origin();
    r.Certificate = "device.crt";
    r.Privatekey = "device.key";
    return r;
  }

  std::shared_ptr<orvanet::deviceportal::Client> make(orvanet::models::Device r = {}) {
    if (r.Id.empty() && r.Url.empty()) r = record();
    return orvanet::deviceportal::NewClient(r, *store, 1ms, categories.get());
  }

  static oc::Status status(const std::string& category, const std::string& name) {
    return oc::Status{category, {oc::Measurement{name, "v", {}, 7}}};
  }
};

TEST_F(PortalClient, RecordsWithoutWhatTheClientNeedsGiveNone) {
  for (auto change : {+[](orvanet::models::Device& r) { r.Id.clear(); }, +[](orvanet::models::Device& r) { r.Url.clear(); },
                      +[](orvanet::models::Device& r) { r.Certificate.clear(); },
                      +[](orvanet::models::Device& r) { r.Privatekey.clear(); }}) {
    auto r = record();
    change(r);
    EXPECT_FALSE(make(r));
  }
}

// The record's checks, made before any key pair is loaded: only a missing
// certificate or key name is logged; a key pair the store cannot load is
// printed.
TEST_F(PortalClient, RecordChecksComeFirstAndLogTheMissingNames) {
  struct Row {
    void (*change)(orvanet::models::Device&);
    const char* logged;
  } rows[] = {
      {+[](orvanet::models::Device& r) { r.Id.clear(); }, ""},
      {+[](orvanet::models::Device& r) { r.Url.clear(); }, ""},
      {+[](orvanet::models::Device& r) { r.Certificate.clear(); }, "No certificate file was specified\n"},
      {+[](orvanet::models::Device& r) { r.Privatekey.clear(); }, "No private key file was specified\n"},
  };
  for (const auto& row : rows) {
    auto r = record();
    row.change(r);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(make(r));
    const std::string err = testing::internal::GetCapturedStderr();
    const auto at = err.find(' ', err.find(' ') + 1);  // after the date and time
    EXPECT_EQ(err.empty() ? err : err.substr(at + 1), row.logged) << row.logged;
  }
  auto r = record();
  r.Privatekey = "other.key";
  testing::internal::CaptureStdout();
  EXPECT_FALSE(make(r));
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Deviceportal - Error while loading the keypair: ", 0), 0u);
  EXPECT_TRUE(make(record()));
}

// A store that loads a key pair as a certificate without chain and without
// error (a TPM key whose certificate file is missing).
struct EmptyCertificateStore final : orvanet::certificatestore::CertificateStore {
  explicit EmptyCertificateStore(orvanet::certificatestore::CertificateStore& inner) : inner(inner) {}
  void AddTlsConfig(const std::shared_ptr<orvanet::openapi::TlsSettings>& config) override {
    inner.AddTlsConfig(config);
  }
  orvanet::errors::Error GetAllCaCertificates(std::vector<std::string>& names) const override {
    return inner.GetAllCaCertificates(names);
  }
  orvanet::errors::Error GetAllClientCertificates(std::vector<std::string>& names) const override {
    return inner.GetAllClientCertificates(names);
  }
  orvanet::errors::Error GetAllClientPrivatekeys(std::vector<std::string>& names) const override {
    return inner.GetAllClientPrivatekeys(names);
  }
  std::string GetPathOfCaCertificate(const std::string& name) const override {
    return inner.GetPathOfCaCertificate(name);
  }
  std::string GetPathOfClientCertificate(const std::string& name) const override {
    return inner.GetPathOfClientCertificate(name);
  }
  std::string GetPathOfClientPrivatekey(const std::string& name) const override {
    return inner.GetPathOfClientPrivatekey(name);
  }
  orvanet::errors::Error GetTlsCertificate(const std::string&, const std::string&,
                                           orvanet::certificatestore::TlsCertificate& out) const override {
    out = {};
    return {};
  }
  orvanet::certificatestore::CertificateStore& inner;
};

// Only a load that fails gives no client: a certificate without chain makes
// one, whose requests then fail in the handshake with the portal.
TEST_F(PortalClient, ACertificateWithoutChainStillGivesAClient) {
  EmptyCertificateStore empty(*store);
  auto made = orvanet::deviceportal::NewClient(record(), empty, 1ms, categories.get());
  ASSERT_TRUE(made);
  EXPECT_FALSE(made->GetDeviceX509KeyPair()->certificate);
  EXPECT_FALSE(made->GetPendingCommand());
  EXPECT_TRUE(made->UpdateCmdStatus("c1", "TRANSMITTED", ""));
}

// The client presents the certificate it was made with, which the store loaded.
// The proxy that the environment names, as the log shows it: a value
// without scheme is taken with "http://", a password is masked, and one
// that does not read even so gives no client.
TEST_F(PortalClient, ProxyFromTheEnvironment) {
  const char* names[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"};
  std::map<std::string, std::string> saved;
  for (const char* n : names) {
    if (const char* v = std::getenv(n)) saved[n] = v;
    unsetenv(n);
  }
  struct Row {
    const char* variable;
    const char* value;
    bool made;
    const char* logged;
  } rows[] = {
      {nullptr, nullptr, true, "No proxy set"},
      {"https_proxy", "127.0.0.1:3128", true, "Use proxy: http://127.0.0.1:3128"},
      {"HTTP_PROXY", "http://user:secret@127.0.0.1:3128", true, "Use proxy: http://user:xxxxx@127.0.0.1:3128"},
      // The whole URL as its text, query and fragment included.
      {"HTTPS_PROXY", "http://127.0.0.1:3128/p?a=1#part", true, "Use proxy: http://127.0.0.1:3128/p?a=1#part\n"},
      {"https_proxy", "user:secret@bad host:1", false, "Invalid proxy address: \"user:xxxxx@bad host:1\""},
      // Quoted as the agent quotes a text: quotes and line breaks escaped.
      {"HTTPS_PROXY", "bad \"host\"\n:1", false, "Invalid proxy address: \"bad \\\"host\\\"\\n:1\", "},
  };
  for (const auto& row : rows) {
    for (const char* n : names) unsetenv(n);
    if (row.variable != nullptr) setenv(row.variable, row.value, 1);
    testing::internal::CaptureStderr();
    const bool made = static_cast<bool>(make());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(made, row.made) << row.logged;
    EXPECT_NE(err.find(row.logged), std::string::npos) << err;
    EXPECT_EQ(err.find("secret"), std::string::npos) << err;
  }
  for (const char* n : names) unsetenv(n);
  for (const auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
}

// The proxy address the client was made with is the one every request takes:
// the first variable set, whatever the portal's scheme or host, and a proxy
// address without a host makes the requests fail as unreachable.
TEST_F(PortalClient, RequestsGoThroughTheProxyItWasMadeWith) {
  const char* names[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"};
  std::map<std::string, std::string> saved;
  for (const char* n : names) {
    if (const char* v = std::getenv(n)) saved[n] = v;
    unsetenv(n);
  }
  dev::ConnectProxy proxy;
  ASSERT_TRUE(proxy.start());
  const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
  struct Row {
    const char* variable;
    std::string value;
    const char* logged;
    bool viaProxy;
    bool reached;
    const char* authorization;
  } rows[] = {
      {nullptr, "", "No proxy set", false, true, ""},
      {"HTTPS_PROXY", at, "Use proxy: http://127.0.0.1:", true, true, ""},
      // The portal speaks HTTPS; a proxy named only for HTTP is taken all the same.
      {"http_proxy", "http://user:secret@" + at, "Use proxy: http://user:xxxxx@127.0.0.1:", true, true,
       "Basic dXNlcjpzZWNyZXQ="},
      {"HTTPS_PROXY", "http:nohost", "Use proxy: http:nohost", false, false, ""},
      {"HTTPS_PROXY", "http:///", "Use proxy: http:///", false, false, ""},
  };
  for (const auto& row : rows) {
    for (const char* n : names) unsetenv(n);
    if (row.variable != nullptr) setenv(row.variable, row.value.c_str(), 1);
    // NO_PROXY names the portal: the client's own proxy still holds.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    testing::internal::CaptureStderr();
    auto made = make();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(made) << row.value;
    EXPECT_NE(err.find(row.logged), std::string::npos) << err;
    const int tunnels = proxy.connections();
    const size_t requests = portal.requestCount();
    const auto e = made->UpdateCmdStatus("c1", "ACCEPTED", "");
    if (row.reached) {
      EXPECT_FALSE(e) << row.value << ": " << e.message();
      EXPECT_EQ(portal.requestCount(), requests + 1) << row.value;
    } else {
      EXPECT_EQ(e.message(), "UpdateCmdStatus: Deviceportal not reachable. Check connection and retry. ") << row.value;
      EXPECT_EQ(portal.requestCount(), requests) << row.value;
    }
    EXPECT_EQ(proxy.connections(), tunnels + (row.viaProxy ? 1 : 0)) << row.value;
    if (row.viaProxy) {
      EXPECT_EQ(proxy.lastTarget(), "127.0.0.1:" + std::to_string(portal.port())) << row.value;
      EXPECT_EQ(proxy.lastAuthorization(), row.authorization) << row.value;
    }
  }
  for (const char* n : names) unsetenv(n);
  for (const auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
}

TEST_F(PortalClient, GivesTheDevicesKeyPair) {
  auto tls = client->GetDeviceX509KeyPair();
  ASSERT_TRUE(tls);
  EXPECT_TRUE(tls->certificate);
  EXPECT_TRUE(tls->privateKey);
}

TEST_F(PortalClient, PendingCommandIsReportedTransmittedAndArtifactBecomesSoftwareId) {
  portal.pushCommand(kDevice, R"({"cmd":"INSTALL_SOFTWARE","id":"c1","artifactId":"urn:DIDU:x?=version=1"})");
  auto command = client->GetPendingCommand();
  ASSERT_TRUE(command);
  // The portal's command as it came; the agent's record knows it by its artifact.
  EXPECT_EQ(command->SoftwareId, "");
  EXPECT_EQ(command->RawData.count("softwareId"), 0u);
  const auto entry = orvanet::deviceportal::NewCommand(kDevice, *command, "TRANSMITTED");
  const auto record = entry.ConvertCommandObject();
  EXPECT_EQ(record.SoftwareId, "urn:DIDU:x?=version=1");
  ASSERT_TRUE(record.Raw);
  EXPECT_EQ(record.Raw->at("softwareId"), "urn:DIDU:x?=version=1");
  EXPECT_EQ(record.Raw->at("artifactId"), "urn:DIDU:x?=version=1");
  // The entry's own raw map, which the history stores and other tasks read
  // while a request converts it, is left as it came.
  ASSERT_TRUE(entry.ResponseCommand);
  EXPECT_EQ(entry.ResponseCommand->RawData.count("softwareId"), 0u);
  auto updates = portal.commandUpdates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].commandId, "c1");
  EXPECT_EQ(nlohmann::json::parse(updates[0].body)["status"], "TRANSMITTED");
  // Nothing pending: no command.
  EXPECT_FALSE(client->GetPendingCommand());
}

// A pending-command answer of status 200 is the command, also one without
// an id; the command control admits an id only once per pass.
TEST_F(PortalClient, PendingAnswerWithoutIdIsReturnedAsItCame) {
  portal.answerNext(dev::Answer{200, "{}", "application/json", {}});
  auto bare = client->GetPendingCommand();
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->Id, "");
  EXPECT_EQ(bare->Cmd, "");
  // The empty answer was the one served: the next poll gets the real command.
  portal.pushCommand(kDevice, R"({"cmd":"UPDATE_TUNNEL","id":"c9"})");
  auto command = client->GetPendingCommand();
  ASSERT_TRUE(command);
  EXPECT_EQ(command->Id, "c9");
}

TEST_F(PortalClient, CommandStateAnswers) {
  struct Case {
    std::vector<int> statuses;  // answers in order; the stand-in serves the rest
    std::string error;
    std::size_t requests;
  } cases[] = {
      {{}, "", 1},
      {{404}, "404", 1},
      {{500, 500}, "", 3},
      {{500, 500, 500, 500, 500, 500}, "*", 6},
  };
  for (const auto& c : cases) {
    portal.clearRequests();
    for (int s : c.statuses) portal.answerNext(dev::Answer{s, "{}", "application/json", {}});
    auto e = client->UpdateCmdStatus("c1", "ACCEPTED", "");
    if (c.error.empty()) {
      EXPECT_FALSE(e) << e.message();
    }
    else if (c.error == "*") EXPECT_TRUE(e);
    else EXPECT_EQ(e.message(), c.error);
    EXPECT_EQ(portal.requestCount(), c.requests);
  }
  auto tooLong = client->UpdateCmdStatus(std::string(65, 'a'), "ACCEPTED", "");
  EXPECT_EQ(tooLong.message(), "commandId must have less than 64 elements");
  // Counted in characters, as the portal request counts them: 40 two-byte
  // characters (80 bytes) are sent.
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "\xC3\xA4";
  portal.clearRequests();
  EXPECT_FALSE(client->UpdateCmdStatus(accented, "ACCEPTED", ""));
  EXPECT_EQ(portal.requestCount(), 1u);
}

TEST_F(PortalClient, LongDetailIsCutToItsFirst255Bytes) {
  std::string detail(254, 'x');
  detail += "\xC3\xA4";  // a two-byte character across the 255th byte
  detail += std::string(40, 'y');
  ASSERT_FALSE(client->UpdateCmdStatus("c2", "FAILED", detail));
  auto updates = portal.commandUpdates();
  ASSERT_FALSE(updates.empty());
  // The broken half of the character travels as U+FFFD.
  EXPECT_EQ(nlohmann::json::parse(updates.back().body)["detail"], std::string(254, 'x') + "\xEF\xBF\xBD");
  EXPECT_EQ(orvanet::deviceportal::cutDetail("ab\xE2\x82\xAC", 4), "ab\xE2\x82");
  EXPECT_EQ(orvanet::deviceportal::cutDetail("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
}

// A detail of 256 bytes or more raises one diagnosis warning with the whole
// detail, and only its first 255 bytes go to the portal.
TEST_F(PortalClient, ALongDetailIsWarnedOfWholeAndSentCut) {
  struct Case {
    std::size_t size;
    bool warned;
  } cases[] = {{255, false}, {256, true}, {300, true}};
  for (const auto& c : cases) {
    std::string detail;
    for (std::size_t i = 0; i < c.size; ++i) detail.push_back(static_cast<char>('a' + i % 26));
    orvanet_test::JournalCapture journal;
    ASSERT_FALSE(client->UpdateCmdStatus("c3", "FAILED", detail)) << c.size;
    std::vector<orvanet_test::Fields> warnings;
    for (const auto& e : journal.entries()) {
      if (e.count("R_DIAG_MAIN") != 0 && e.at("R_DIAG_MAIN") == "0B0E0102") warnings.push_back(e);
    }
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.size;
    if (c.warned) {
      EXPECT_EQ(warnings[0].at("R_DIAG_DETAILED"), "0C6F002B");
      EXPECT_EQ(warnings[0].at("PRIORITY"), "4");
      const std::string& message = warnings[0].at("MESSAGE");
      EXPECT_EQ(message.substr(message.rfind('|') + 1), "detail: " + detail) << c.size;
    }
    auto updates = portal.commandUpdates();
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(nlohmann::json::parse(updates.back().body)["detail"], detail.substr(0, 255)) << c.size;
  }
}

// A pending-command request that fails with an answer is logged with the
// error and the status, except a 404; a success status other than 200 logs
// the status alone. Neither gives a command or reports one transmitted.
TEST_F(PortalClient, PendingCommandFailuresAreLoggedExceptNotFound) {
  struct Case {
    int status;
    const char* body;
    std::string logged;  // the one line written, empty for none
  } cases[] = {
      // A member that is not a text fails the decoding.
      {200, R"({"cmd":"INSTALL_SOFTWARE","id":"c5","retries":5})", "Fetching commands from device portal failed. Error: "},
      {500, "{}", "Fetching commands from device portal failed. Error: "},
      {201, R"({"cmd":"INSTALL_SOFTWARE","id":"c6"})", "201"},
      {404, "{}", ""},
  };
  for (const auto& c : cases) {
    portal.clearRequests();
    portal.answerNext(dev::Answer{c.status, c.body, "application/json", {}});
    testing::internal::CaptureStderr();
    const auto command = client->GetPendingCommand();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(command) << c.status;
    EXPECT_TRUE(portal.commandUpdates().empty()) << c.status;
    std::vector<std::string> lines;
    std::istringstream in(logged);
    for (std::string line; std::getline(in, line);) {
      // After the date and time of the process log.
      if (line.size() > 20 && std::regex_search(line, std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )"))) {
        lines.push_back(line.substr(20));
      }
    }
    if (c.logged.empty()) {
      EXPECT_TRUE(lines.empty()) << c.status << ": " << logged;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.status << ": " << logged;
    if (c.logged == std::to_string(c.status)) {
      EXPECT_EQ(lines[0], c.logged);
    } else {
      EXPECT_EQ(lines[0].rfind(c.logged, 0), 0u) << lines[0];
      const std::string code = ", Code: " + std::to_string(c.status);
      EXPECT_GT(lines[0].size(), c.logged.size() + code.size()) << lines[0];
      EXPECT_EQ(lines[0].substr(lines[0].size() - code.size()), code) << lines[0];
    }
  }
}

TEST_F(PortalClient, BufferedCategoriesGoWithTheNextReportAfterTheSentOnes) {
  ASSERT_FALSE(client->UpdatePartialDeviceStatus({status("A", "a")}, false));
  EXPECT_TRUE(portal.deviceStatusUpdates().empty());
  ASSERT_FALSE(client->UpdatePartialDeviceStatus({status("B", "b")}, true));
  auto updates = portal.deviceStatusUpdates();
  ASSERT_EQ(updates.size(), 1u);
  auto body = nlohmann::json::parse(updates[0].body);
  ASSERT_EQ(body[0]["status"].size(), 2u);
  EXPECT_EQ(body[0]["id"], kDevice);
  EXPECT_EQ(body[0]["status"][0]["categoryName"], "B");
  EXPECT_EQ(body[0]["status"][1]["categoryName"], "A");
  // A failed report keeps the buffer as it was. A category first seen in a
  // buffered report is optional and not transmitted: of this buffered call
  // only the known B waits for the next report.
  ASSERT_FALSE(client->UpdatePartialDeviceStatus({status("B", "b2"), status("C", "c")}, false));
  for (int i = 0; i < 6; ++i) portal.answerNext(dev::Answer{500, "{}", "application/json", {}});
  EXPECT_TRUE(client->UpdatePartialDeviceStatus({status("D", "d")}, true));
  ASSERT_FALSE(client->UpdatePartialDeviceStatus({status("E", "e")}, true));
  body = nlohmann::json::parse(portal.deviceStatusUpdates().back().body);
  ASSERT_EQ(body[0]["status"].size(), 2u);
  EXPECT_EQ(body[0]["status"][0]["categoryName"], "E");
  EXPECT_EQ(body[0]["status"][1]["categoryName"], "B");
  EXPECT_EQ(body[0]["status"][1]["properties"][0]["name"], "b2");
  const auto known = categories->GetCategories(kDevice);
  ASSERT_TRUE(known);
  EXPECT_FALSE(known->at("C").Transmit);
  EXPECT_TRUE(known->at("E").Mandatory);
}

// A status report that the portal answers with an error is tried again,
// at most six times, and fails with the last error; one that succeeds on
// a later try sends the same report again.
TEST_F(PortalClient, StatusReportErrorAnswersAreRetriedSixTimes) {
  struct Case {
    std::vector<int> statuses;  // answers in order; the stand-in serves the rest
    bool fails;
    std::size_t requests;
  } cases[] = {
      {{}, false, 1},
      {{500, 500}, false, 3},
      {{404}, false, 2},
      {{500, 500, 500, 500, 500, 500}, true, 6},
  };
  for (const auto& c : cases) {
    portal.clearRequests();
    for (int s : c.statuses) portal.answerNext(dev::Answer{s, "{}", "application/json", {}});
    const auto before = portal.deviceStatusUpdates().size();
    const auto e = client->UpdatePartialDeviceStatus({status("A", "a")}, true);
    EXPECT_EQ(portal.requestCount(), c.requests) << c.statuses.size();
    if (c.fails) {
      const std::string prefix = "failed to update the status on device portal. Error: ";
      ASSERT_TRUE(e);
      EXPECT_EQ(e.message().rfind(prefix, 0), 0u) << e.message();
      EXPECT_GT(e.message().size(), prefix.size()) << e.message();
      EXPECT_EQ(portal.deviceStatusUpdates().size(), before);
    } else {
      EXPECT_FALSE(e) << e.message();
      const auto updates = portal.deviceStatusUpdates();
      ASSERT_EQ(updates.size(), before + 1) << c.statuses.size();
      const auto body = nlohmann::json::parse(updates.back().body);
      EXPECT_EQ(body[0]["id"], kDevice);
      EXPECT_EQ(body[0]["status"][0]["categoryName"], "A");
    }
  }
}

TEST_F(PortalClient, UnreachablePortalIsTriedOnce) {
  portal.stop();
  auto e = client->UpdatePartialDeviceStatus({status("A", "a")}, true);
  EXPECT_EQ(e.message(), "UpdatePatialdeviceStatus: Deviceportal not reachable. Check connection and retry. ");
  e = client->UpdateCmdStatus("c1", "ACCEPTED", "");
  EXPECT_EQ(e.message(), "UpdateCmdStatus: Deviceportal not reachable. Check connection and retry. ");
}

TEST_F(PortalClient, ClaimingConfirmationOnlyFailsOn404) {
  EXPECT_FALSE(client->ConfirmClamming());
  portal.answerNext(dev::Answer{500, "{}", "application/json", {}});
  EXPECT_FALSE(client->ConfirmClamming());
  portal.answerNext(dev::Answer{404, "{}", "application/json", {}});
  testing::internal::CaptureStderr();
  const orvanet::errors::Error e = client->ConfirmClamming();
  const std::string logged = testing::internal::GetCapturedStderr();
  // The answer's status line on the process log, after the date and time.
  EXPECT_TRUE(std::regex_search(logged, std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d 404 Not Found\n)"))) << logged;
  // The 404 is the NotFound problem with the codes' texts as title and detail.
  ASSERT_TRUE(e);
  const auto* problem = e.problem();
  ASSERT_NE(problem, nullptr);
  EXPECT_EQ(problem->Type, "NotFound");
  EXPECT_EQ(problem->Status, 404);
  EXPECT_EQ(problem->MainDiagnosisCode, "0B0F0102");
  EXPECT_EQ(problem->Title, "Confirming claiming attempt failed");
  EXPECT_EQ(problem->DetailedDiagnosisCode, "0C6F002C");
  EXPECT_EQ(problem->Detail, "Check if claiming has already been activated in Ordix Device Portal");
  EXPECT_EQ(e.message(), problem->Title);
}

class NoSoftware final : public agent_test::SoftwareManagerStub {
 public:
  Error InstallSoftware(const std::string&, const Release&, const std::string&,
                        std::shared_ptr<const orvanet::openapi::TlsSettings>, Task&) override {
    return {orvanet::errors::Code::Remote, "package manager down"};
  }
  Error SetServiceMode(bool on) override { mode = on; return {}; }
  bool ServiceModeActive() override { return mode; }
  std::atomic<bool> mode{false};
};

// A portal command from the portal's queue to its final state there.
TEST_F(PortalClient, PortalCommandsThroughTheControllerDevice) {
  auto repo = orvanet::repository::NewFileBasedRepo(dir.path(), dir.path() + "/template.json");
  auto manager = orvanet::commandmanager::NewCommandControlManager(*repo);
  auto queue = std::make_shared<oc::CommandQueue>();
  auto* control = manager->AddCommandControl(kDevice, nullptr, queue);
  auto software = std::make_shared<NoSoftware>();
  oc::seam::Settings settings;
  settings.softwareManager = software;
  settings.proxy = [](const orvanet::models::Device&, orvanet::commandmanager::CommandControl*,
                      std::shared_ptr<orvanet::softwaremanager::SoftwareManager>,
                      std::function<std::shared_ptr<orvanet::deviceportal::Client>()>) {
    return std::shared_ptr<oc::AppCommandProxy>();
  };
  settings.statusInterval = 10ms;
  settings.statusTrace = [](bool, const std::string&) {};
  oc::seam::setSettings(settings);
  auto r = record();
  r.SupportedCommands = std::vector<std::string>{"INSTALL_SOFTWARE"};
  std::unique_ptr<orvanet::devices::Device> device;
  // The device's key pair from the store: one the store lacks fails the factory.
  auto missing = r;
  missing.Privatekey = "other.key";
  testing::internal::CaptureStdout();
  EXPECT_TRUE(oc::OrdixDeviceFactory(missing, client, store.get(), control, queue, nullptr, device));
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Devices - Error while loading the keypair: ", 0), 0u);
  EXPECT_FALSE(device);
  // The control holds the device's client, as the device manager makes them.
  control->SetClient(client);
  ASSERT_FALSE(oc::OrdixDeviceFactory(r, client, store.get(), control, queue, nullptr, device));
  ASSERT_FALSE(control->SetCommandPolicy({"UPDATE_SERVICE_MODE", "ACCEPT"}));
  ASSERT_FALSE(control->SetCommandPolicy({"INSTALL_SOFTWARE", "ACCEPT"}));
  portal.pushCommand(kDevice, R"({"cmd":"UPDATE_SERVICE_MODE","id":"s1","serviceModeActive":"true"})");
  portal.pushCommand(kDevice, R"({"cmd":"INSTALL_SOFTWARE","id":"i1","softwareId":"urn:DIDU:a?=channel=c&revision=1&version=2"})");
  auto states = [&](const std::string& id) {
    std::vector<std::string> out;
    for (const auto& u : portal.commandUpdates()) {
      if (u.commandId == id) out.push_back(nlohmann::json::parse(u.body)["status"].get<std::string>());
    }
    return out;
  };
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < end && (states("i1").size() < 3 || states("s1").size() < 3)) {
    std::this_thread::sleep_for(5ms);
  }
  device.reset();
  oc::seam::setSettings({});
  EXPECT_EQ(states("s1"), (std::vector<std::string>{"TRANSMITTED", "ACCEPTED", "SUCCESSFUL"}));
  EXPECT_EQ(states("i1"), (std::vector<std::string>{"TRANSMITTED", "ACCEPTED", "FAILED"}));
  EXPECT_TRUE(software->mode);
  EXPECT_FALSE(portal.deviceStatusUpdates().empty());
  // The history file holds both final states.
  std::vector<orvanet::models::HistoryEntry> stored;
  ASSERT_FALSE(repo->GetCommandHistory(stored));
  std::map<std::string, std::string> finalStates;
  for (const auto& h : stored) finalStates[h.Id] = h.CommandStatus;
  EXPECT_EQ(finalStates["s1"], "SUCCESSFUL");
  EXPECT_EQ(finalStates["i1"], "FAILED");
}

}  // namespace
