#include "orvanet/api/router.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "agent_fixture.h"
#include "orvanet/dependencymanager/dependencymanager.h"
#include "../../internal/dependencymanager/dependencymanager_seam.h"
#include "orvanet/diagnosticCodes/codes.h"
#include "orvanet/errors/problem.h"
#include "orvanet/devicemanager/devicemanager.h"
#include "orvanet/repository/repository.h"

using namespace orvanet;
using agent_test::FakeIdm;
using agent_test::RecordingDiagnostics;

namespace {

class RecordDevice final : public devices::Device {
 public:
  errors::Error AddCommands(const std::vector<std::string>&, commandmanager::CommandControl*,
                            std::shared_ptr<orvanet::deviceportal::Client>) override {
    return {};
  }
  errors::Error UpdateCommand(models::HistoryEntry&) override { return {}; }
  errors::Error UpdateCommandWithDetail(models::HistoryEntry&, const std::string&) override { return {}; }
  explicit RecordDevice(models::Device record) : record(std::move(record)) {}
  errors::Error ConfirmClaiming() override { return claimingAnswer; }
  static inline errors::Error claimingAnswer;
  models::Device GetDeviceModel() const override { return record; }
  models::RemoteAccess GetRemoteAccessConnectionState() const override { return access; }
  errors::Error StartDevice() override { return {}; }
  void StopDevice() override {}
  models::Device UpdateDevice(const models::Device& r, bool) override {
    record = r;
    return record;
  }
  models::RemoteAccess UpdateRemoteAccessConnectionState(const models::RemoteAccess* s) override {
    if (!s) return {};
    access.Enabled = s->Enabled;
    access.Connected = s->Enabled;
    return access;
  }

 private:
  models::Device record;
  models::RemoteAccess access;
};

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
    ASSERT_FALSE(devicemanager::RegisterDeviceFactory(
        devicemanager::kMainDeviceType, [](const models::Device& r, std::shared_ptr<deviceportal::Client>, certificatestore::CertificateStore*, commandmanager::CommandControl*,
           std::shared_ptr<commandmanager::CommandQueue>, std::shared_ptr<systeminfo::TypePlateApi>,
           std::unique_ptr<devices::Device>& out) {
          out = std::make_unique<RecordDevice>(r);
          return errors::Error{};
        }));
    dir = agent_test::freshDir();
    agent_test::writeFile(dir + "/devices.json.template",
                          R"([{"name":"ctrl","id":"urn:x","active":true,"tunnel":null,"url":"https://portal.example/dp"}])");
    repo = repository::NewFileBasedRepo(dir, dir + "/devices.json.template");
    cm = commandmanager::NewCommandControlManager(*repo);
    dm = agent_test::deviceManager(*repo, cm.get());
    deps = dependencymanager::seam::NewDependencyManager();
    deps->Init(dm.get(), nullptr, cm.get(), &idm, nullptr);
    router = std::make_unique<api::Router>(*deps, diag, [this](const std::string& l) { lines.push_back(l); });
  }
  void TearDown() override {
    devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
    std::filesystem::remove_all(dir);
  }

  api::Response call(const std::string& method, const std::string& path, const std::string& token = "",
                     const std::string& body = "") {
    models::Request r;
    r.method = method;
    r.path = path;
    r.uri = "/remote-agent/api/v1" + path;
    if (!token.empty()) r.headers["authorization"] = "Bearer " + token;
    r.body = body;
    return router->Serve(r);
  }

  std::string dir;
  std::unique_ptr<repository::Repository> repo;
  std::unique_ptr<devicemanager::Devicemanager> dm;
  std::unique_ptr<commandmanager::CommandControlManager> cm;
  std::unique_ptr<dependencymanager::DependencyManager> deps;
  FakeIdm idm;
  RecordingDiagnostics diag;
  std::vector<std::string> lines;
  std::unique_ptr<api::Router> router;
};

const char* kRW = "anna:kelvane-orvanet.rw";
const char* kR = "anna:kelvane-orvanet.r";

TEST_F(RouterTest, ScopesOfEachKindOfRoute) {
  struct Case {
    const char* method;
    const char* path;
    const char* token;
    bool allowed;
  };
  const Case cases[] = {
      {"GET", "/devices", "u:kelvane-orvanet.r", true},
      {"GET", "/devices", "u:kelvane-orvanet.rx", true},
      {"GET", "/devices", "u:kelvane-device.all.rwx", true},
      {"GET", "/devices", "u:other.scope", false},
      {"GET", "/devices", "", false},
      {"GET", "/certificates", "u:kelvane-orvanet.rx", false},
      {"POST", "/devices", "u:kelvane-orvanet.r", false},
      {"POST", "/devices", "u:kelvane-orvanet.rx", false},
      {"DELETE", "/devices/x", "u:kelvane-orvanet.rx", false},
      {"PUT", "/commands/1", "u:kelvane-orvanet.r", false},
      {"PUT", "/commands/1", "u:kelvane-orvanet.rx", true},
      {"POST", "/commands", "u:kelvane-orvanet.rx", false},
      // The read scope alone does not change the settings.
      {"PUT", "/settings", "u:kelvane-orvanet.r", false},
      {"PUT", "/settings", "u:kelvane-orvanet.rx", false},
      {"PUT", "/settings", "u:kelvane-orvanet.rw", true},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.path, c.token, "{}");
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.token);
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=UTF-8");
    if (c.allowed) {
      EXPECT_NE(r.status, 403);
    } else {
      ASSERT_EQ(r.status, 403);
      auto body = nlohmann::json::parse(r.body);
      EXPECT_EQ(body["type"], "Forbidden");
      EXPECT_EQ(body["mainDiagnosisCode"], "080E0200");
      EXPECT_EQ(body["detailedDiagnosisCode"], "0C7A0204");
      EXPECT_EQ(body["detail"], "Forbidden (403)");
    }
  }
}

TEST_F(RouterTest, DeviceLifecycleWritesFileAndJournal) {
  const std::string body = R"({"Name":"plc","id":"urn:dev1","active":true,"tunnel":{"active":false},
                               "url":"https://p/x","unknownMember":5})";
  auto added = call("POST", "/devices", kRW, body);
  ASSERT_EQ(added.status, 201) << added.body;
  EXPECT_EQ(added.header("Location"), "/remote-agent/api/v1/devices/urn:dev1");
  auto stored = nlohmann::json::parse(agent_test::readFile(dir + "/devices.json"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["name"], "plc");

  auto again = call("POST", "/devices", kRW, body);
  EXPECT_EQ(again.status, 500);
  EXPECT_EQ(nlohmann::json::parse(again.body)["dynamicDescription"],
            "name: plc, error: device with id: urn:dev1 already exists");

  auto one = call("GET", "/devices/urn:dev1", kR);
  ASSERT_EQ(one.status, 200);
  EXPECT_NE(one.body.find("\n  \"name\": \"plc\""), std::string::npos) << one.body;
  auto all = call("GET", "/devices", kR);
  EXPECT_EQ(nlohmann::json::parse(all.body).size(), 1u);

  // An empty url takes the template's and derives the tunnel URL.
  auto updated = call("PUT", "/devices/ignored", kRW, R"({"name":"renamed","id":"urn:dev1","url":""})");
  ASSERT_EQ(updated.status, 204) << updated.body;
  auto after = nlohmann::json::parse(call("GET", "/devices/urn:dev1", kR).body);
  EXPECT_EQ(after["url"], "https://portal.example/dp");
  EXPECT_EQ(after["tunnel"]["url"], "wss://portal.example/dp/");

  EXPECT_EQ(call("DELETE", "/devices/urn:dev1", kRW).status, 204);
  EXPECT_EQ(nlohmann::json::parse(agent_test::readFile(dir + "/devices.json")).size(), 0u);

  auto journal = diag.entries();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0].mainCode, "0B0A0105");
  EXPECT_EQ(journal[0].user, "anna");
  EXPECT_EQ(journal[0].description, "name: plc");
  EXPECT_EQ(journal[1].description, "deviceId : urn:dev1, name:renamed");
  EXPECT_EQ(journal[2].mainCode, "0B0A0106");
}

TEST_F(RouterTest, BadInputChangesNothing) {
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    int status;
    const char* mainCode;
    const char* detailedCode;
  };
  const Case cases[] = {
      {"POST", "/devices", "{not json", 400, "0B0F0107", "0C64101E"},
      {"POST", "/devices", R"({"id":5})", 400, "0B0F0107", "0C64101E"},
      {"PUT", "/devices/x", "[1,2]", 400, "0B0F010E", "0C64101E"},
      {"PUT", "/devices/x", R"({"id":"nobody"})", 500, "0B0F010E", "0C64106E"},
      {"GET", "/devices/nobody", "", 500, "0B0F0108", "0C64106E"},
      {"DELETE", "/devices/nobody", "", 500, "0B0F0109", "0C641044"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
    auto r = call(c.method, c.path, kRW, c.body);
    ASSERT_EQ(r.status, c.status);
    auto p = nlohmann::json::parse(r.body);
    EXPECT_EQ(p["mainDiagnosisCode"], c.mainCode);
    EXPECT_EQ(p["detailedDiagnosisCode"], c.detailedCode);
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/devices.json"));
  EXPECT_TRUE(diag.entries().empty());
}

TEST_F(RouterTest, OutsideTheTable) {
  EXPECT_EQ(call("GET", "/nothing", kRW).status, 404);
  EXPECT_EQ(call("GET", "/", kRW).status, 404);  // the mount point itself
  EXPECT_EQ(call("PATCH", "/devices", kRW).status, 405);
  auto redirect = call("GET", "/devices/", kRW);
  EXPECT_EQ(redirect.status, 301);
  EXPECT_EQ(redirect.header("Location"), "/devices");
  // A path variable never spans a slash.
  EXPECT_EQ(call("GET", "/devices/a/b", kRW).status, 404);
}

// The portal's 404 to a claiming confirmation reaches the caller as the
// NotFound problem; any other failure as the route's 500.
TEST_F(RouterTest, ClaimingConfirmationAnswers) {
  ASSERT_FALSE(dm->AddDevice([] {
    models::Device d;
    d.Id = "urn:c";
    d.Url = "https://p/x";
    return d;
  }()));
  struct Case {
    errors::Error answer;
    int status;
    const char* type;
    const char* detailedCode;
  };
  const Case cases[] = {
      {errors::AsError(errors::NewProblem("NotFound", 404, "0B0F0102", "0C6F002C", diagnosticCodes::MainDiagnosisCodes(),
                                          diagnosticCodes::DetailedDiagnosisCodes())),
       404, "NotFound", "0C6F002C"},
      {errors::Error(errors::Code::Remote, "portal down"), 500, "InternalServerError", "0C64106E"},
      // Only a problem is written as it is: a plain error with the same text is a failure like any other.
      {errors::Error(errors::Code::NotExist, "Confirming claiming attempt failed"), 500, "InternalServerError",
       "0C64106E"},
  };
  for (const auto& c : cases) {
    RecordDevice::claimingAnswer = c.answer;
    auto r = call("PUT", "/devices/urn:c/claimingattempt", kRW);
    ASSERT_EQ(r.status, c.status) << r.body;
    auto p = nlohmann::json::parse(r.body);
    EXPECT_EQ(p["type"], c.type);
    EXPECT_EQ(p["mainDiagnosisCode"], "0B0F0102");
    EXPECT_EQ(p["detailedDiagnosisCode"], c.detailedCode);
  }
  RecordDevice::claimingAnswer = {};
  EXPECT_EQ(call("PUT", "/devices/urn:c/claimingattempt", kRW).status, 204);
}

// Listing the devices checks each one's certificates; a failed check ends
// the listing with a diagnosis and no list. Remote access needs a main device.
TEST_F(RouterTest, DeviceListingChecksCertificatesAndRemoteAccessNeedsAMainDevice) {
  models::RemoteAccess answer;
  const models::RemoteAccess none{};
  EXPECT_EQ(dm->UpdateRemoteAccessConnectionState(&none, answer).message(), "no devices found");
  ASSERT_FALSE(dm->AddDevice([] {
    models::Device d;
    d.Id = "urn:m";
    d.Url = "https://p/x";
    return d;
  }()));
  EXPECT_FALSE(dm->UpdateRemoteAccessConnectionState(&none, answer)) << "no main device: no error";
  EXPECT_FALSE(answer.Enabled);
  std::vector<std::string> reported;
  int checks = 0;
  errors::Error failure;
  devicemanager::seam::Replacements replacements;
  replacements.portalClient = [](const models::Device&) { return std::make_shared<agent_test::NullPortal>(); };
  replacements.ensureCertificates = [&] {
    ++checks;
    return failure;
  };
  replacements.diagnosis = [&](const std::string& mainCode, const std::string& detailed, const std::string& text) {
    reported.push_back(mainCode + "/" + detailed + " " + text);
  };
  devicemanager::seam::replace(*dm, replacements);
  std::vector<models::Device> records;
  ASSERT_FALSE(dm->GetAllDevices(records));
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(checks, 1);
  failure = errors::Error(errors::Code::NotExist, "certificates not found");
  EXPECT_EQ(dm->GetAllDevices(records).message(), "certificates not found");
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(reported, std::vector<std::string>{"0B0F011B/0C6F002A error: certificates not found"});
  auto listed = call("GET", "/devices", kR);
  EXPECT_EQ(listed.status, 500);
  EXPECT_EQ(nlohmann::json::parse(listed.body)["mainDiagnosisCode"], "0B0F010C");
  replacements.ensureCertificates = [] { return errors::Error{}; };
  devicemanager::seam::replace(*dm, replacements);
}

// A store whose listing fails with the error it is given.
class FailingStore final : public certificatestore::CertificateStore {
 public:
  explicit FailingStore(errors::Error failure) : failure(std::move(failure)) {}
  void AddTlsConfig(const std::shared_ptr<openapi::TlsSettings>&) override {}
  errors::Error GetAllCaCertificates(std::vector<std::string>&) const override { return failure; }
  errors::Error GetAllClientCertificates(std::vector<std::string>&) const override { return failure; }
  errors::Error GetAllClientPrivatekeys(std::vector<std::string>&) const override { return failure; }
  std::string GetPathOfCaCertificate(const std::string&) const override { return {}; }
  std::string GetPathOfClientCertificate(const std::string&) const override { return {}; }
  std::string GetPathOfClientPrivatekey(const std::string&) const override { return {}; }
  errors::Error GetTlsCertificate(const std::string&, const std::string&,
                                  certificatestore::TlsCertificate&) const override {
    return failure;
  }
  errors::Error failure;
};

// A called part's problem goes out as the part gave it, on every route; a
// plain error becomes the route's own problem.
TEST_F(RouterTest, APartsProblemIsWrittenUnchanged) {
  ASSERT_FALSE(dm->AddDevice([] {
    models::Device d;
    d.Id = "urn:m";
    d.Url = "https://p/x";
    return d;
  }()));
  const errors::Problem given = errors::NewProblem("NotFound", 404, "0B0F0102", "0C6F002C",
                                                   diagnosticCodes::MainDiagnosisCodes(),
                                                   diagnosticCodes::DetailedDiagnosisCodes());
  struct Case {
    errors::Error failure;
    int status;
    std::string mainCode;
  };
  const Case cases[] = {
      {errors::AsError(given), 404, "0B0F0102"},
      {errors::Error(errors::Code::NotExist, "certificates not found"), 500, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure.message());
    devicemanager::seam::Replacements replacements;
    replacements.portalClient = [](const models::Device&) { return std::make_shared<agent_test::NullPortal>(); };
    replacements.ensureCertificates = [&] { return c.failure; };
    replacements.diagnosis = [](const std::string&, const std::string&, const std::string&) {};
    devicemanager::seam::replace(*dm, replacements);
    auto listed = call("GET", "/devices", kR);
    EXPECT_EQ(listed.status, c.status);
    EXPECT_EQ(nlohmann::json::parse(listed.body)["mainDiagnosisCode"], c.mainCode.empty() ? "0B0F010C" : c.mainCode);

    FailingStore store(c.failure);
    auto own = dependencymanager::seam::NewDependencyManager();
    own->Init(dm.get(), &store, cm.get(), &idm, nullptr);
    api::Router withStore(*own, diag, [](const std::string&) {});
    models::Request r;
    r.method = "GET";
    r.path = "/certificates";
    r.uri = "/remote-agent/api/v1/certificates";
    r.headers["authorization"] = std::string("Bearer ") + kR;
    auto certificates = withStore.Serve(r);
    EXPECT_EQ(certificates.status, c.status);
    EXPECT_EQ(nlohmann::json::parse(certificates.body)["mainDiagnosisCode"],
              c.mainCode.empty() ? "0B0F0101" : c.mainCode);
  }
  devicemanager::seam::Replacements restored;
  restored.ensureCertificates = [] { return errors::Error{}; };
  devicemanager::seam::replace(*dm, restored);
}

TEST_F(RouterTest, NotImplementedRoutes) {
  auto claim = call("GET", "/devices/x/claimingattempt", kR);
  EXPECT_EQ(claim.status, 501);
  EXPECT_EQ(nlohmann::json::parse(claim.body)["detailedDiagnosisCode"], "0C6F0023");
  auto policy = call("PUT", "/devices/x/policies/install", kRW, "{}");
  EXPECT_EQ(policy.status, 501);
  EXPECT_TRUE(policy.body.empty());
  auto journal = diag.entries();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].kind, "error");
  EXPECT_EQ(journal[1].description, "not implemented");
}

TEST_F(RouterTest, RequestLogDropsTokenValue) {
  models::Request r;
  r.method = "GET";
  r.path = "/devices";
  r.uri = "/remote-agent/api/v1/devices?a=1&token=secret.jwt&b=2";
  r.headers["authorization"] = std::string("Bearer ") + kR;
  router->Serve(r);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("secret"), std::string::npos);
  EXPECT_EQ(lines[0].rfind("GET /remote-agent/api/v1/devices?a=1&token=&b=2 GetDevices ", 0), 0u) << lines[0];
}

TEST_F(RouterTest, DevicePoliciesAllOrNothing) {
  ASSERT_EQ(call("POST", "/devices", kRW, R"({"name":"plc","id":"dev1","url":"https://p"})").status, 201);
  EXPECT_EQ(call("GET", "/devices/dev1/policies", kR).body, "[]");
  auto* control = cm->GetCommandControl("dev1");
  ASSERT_NE(control, nullptr);
  for (const char* t : {"UPDATE_TUNNEL", "INSTALL_SOFTWARE"}) control->AddSupportedCommand(t);

  auto listed = nlohmann::json::parse(call("GET", "/devices/dev1/policies", kR).body);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["commandType"], "INSTALL_SOFTWARE");
  EXPECT_EQ(listed[0]["commandAction"], "ASK_USER");

  struct Case {
    const char* device;
    const char* body;
    int status;
    const char* detailedCode;
  };
  const Case bad[] = {
      {"dev1", "not json", 400, "0C64101E"},
      {"dev1", R"([{"commandType":"","commandAction":"ACCEPT"}])", 400, "0C6F0026"},
      {"nobody", R"([{"commandType":"UPDATE_TUNNEL","commandAction":"ACCEPT"}])", 404, "0C6F0027"},
      {"dev1", R"([{"commandType":"UPDATE_TUNNEL","commandAction":"ACCEPT"}])", 400, "0C6F0028"},
      {"dev1", R"([{"commandType":"UPDATE_TUNNEL","commandAction":"ACCEPT"},
                  {"commandType":"INSTALL_SOFTWARE","commandAction":"MAYBE"}])", 400, "Internal use only"},
      {"dev1", R"([{"commandType":"UPDATE_TUNNEL","commandAction":"ACCEPT"},
                  {"commandType":"FLY","commandAction":"REJECT"}])", 400, "Internal use only"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.body);
    auto r = call("PUT", std::string("/devices/") + c.device + "/policies", kRW, c.body);
    ASSERT_EQ(r.status, c.status);
    EXPECT_EQ(nlohmann::json::parse(r.body)["detailedDiagnosisCode"], c.detailedCode);
  }
  EXPECT_EQ(nlohmann::json::parse(call("GET", "/devices/dev1/policies", kR).body), listed);
  // The policies set back after a refused entry are stored, unchanged.
  ASSERT_TRUE(std::filesystem::exists(dir + "/policies.yaml"));
  EXPECT_EQ(nlohmann::json::parse(agent_test::readFile(dir + "/policies.yaml"))["dev1"][1]["commandAction"], "ASK_USER");

  auto ok = call("PUT", "/devices/dev1/policies", kRW,
                 R"([{"commandType":"UPDATE_TUNNEL","commandAction":"ACCEPT"},
                     {"commandType":"INSTALL_SOFTWARE","commandAction":"REJECT"}])");
  ASSERT_EQ(ok.status, 204) << ok.body;
  const std::string stored = agent_test::readFile(dir + "/policies.yaml");
  EXPECT_EQ(nlohmann::json::parse(stored)["dev1"][1]["commandAction"], "ACCEPT");
  EXPECT_EQ(stored.find("  "), std::string::npos) << stored;  // no indentation

  // A new manager restores them for a known control.
  auto restored = commandmanager::NewCommandControlManager(*repo);
  auto* again = restored->AddCommandControl("dev1", nullptr, nullptr);
  for (const char* t : {"UPDATE_TUNNEL", "INSTALL_SOFTWARE"}) again->AddSupportedCommand(t);
  EXPECT_FALSE(restored->Init());
  auto back = restored->GetCommandPolicies("dev1");
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].CommandAction, "REJECT");
  EXPECT_EQ((*back)[1].CommandAction, "ACCEPT");
}

// A device the command manager has no control of lists no policies: an
// empty list is the right number, and the manager then names the device
// unknown.
TEST_F(RouterTest, PoliciesOfADeviceWithoutCommandControl) {
  ASSERT_EQ(call("POST", "/devices", kRW, R"({"name":"plc","id":"dev1","url":"https://p"})").status, 201);
  auto otherCm = commandmanager::NewCommandControlManager(*repo);
  auto otherDeps = dependencymanager::seam::NewDependencyManager();
  otherDeps->Init(dm.get(), nullptr, otherCm.get(), &idm, nullptr);
  router = std::make_unique<api::Router>(*otherDeps, diag, [this](const std::string& l) { lines.push_back(l); });
  struct Case {
    const char* method;
    const char* body;
    int status;
    const char* detailedCode;
  };
  const Case cases[] = {
      {"GET", "", 404, "0C6F0025"},
      {"PUT", "[]", 404, "0C6F0027"},
      {"PUT", R"([{"commandType":"UPDATE_TUNNEL","commandAction":"ACCEPT"}])", 400, "0C6F0028"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.body);
    const auto r = call(c.method, "/devices/dev1/policies", kRW, c.body);
    ASSERT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(nlohmann::json::parse(r.body)["detailedDiagnosisCode"], c.detailedCode);
  }
}

TEST_F(RouterTest, RemoteAccessOfTheMainDevice) {
  // Without a main device there is nothing to switch.
  EXPECT_EQ(call("PUT", "/remoteaccess", kRW, R"({"enabled":true})").status, 500);
  ASSERT_EQ(call("POST", "/devices", kRW, R"({"name":"plc","id":"dev1","url":"https://p","isMainDevice":true})").status,
            201);
  EXPECT_EQ(nlohmann::json::parse(call("GET", "/remoteaccess", kR).body), nlohmann::json::parse(R"({"enabled":false})"));
  auto bad = call("PUT", "/remoteaccess", kRW, R"({"enabled":"yes"})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(nlohmann::json::parse(bad.body)["detailedDiagnosisCode"], "0C641020");
  ASSERT_EQ(call("PUT", "/remoteaccess", kRW, R"({"enabled":true})").status, 204);
  EXPECT_EQ(nlohmann::json::parse(call("GET", "/remoteaccess", kR).body),
            nlohmann::json::parse(R"({"connected":true,"enabled":true})"));
  EXPECT_EQ(diag.entries().back().description, "enabled: true, connected: true");
  // A null body is no state: refused by the device manager, the tunnel stays on.
  auto none = call("PUT", "/remoteaccess", kRW, "null");
  EXPECT_EQ(none.status, 500);
  EXPECT_EQ(nlohmann::json::parse(none.body)["dynamicDescription"], "enabled: false, error: input parameter not given");
  EXPECT_EQ(nlohmann::json::parse(call("GET", "/remoteaccess", kR).body),
            nlohmann::json::parse(R"({"connected":true,"enabled":true})"));
}

// A start with stored policies that do not fit tries every device and
// answers with all the failures at once, the fitting ones applied.
TEST_F(RouterTest, StartNamesEveryDeviceWhosePoliciesFailed) {
  agent_test::writeFile(dir + "/policies.yaml",
                        R"({"dev1":[{"commandType":"NOPE","commandAction":"ACCEPT"}],
                            "dev2":[{"commandType":"UPDATE_TUNNEL","commandAction":"REJECT"}],
                            "ghost":[{"commandType":"UPDATE_TUNNEL","commandAction":"ACCEPT"}]})");
  auto restored = commandmanager::NewCommandControlManager(*repo);
  restored->AddCommandControl("dev1", nullptr, nullptr)->AddSupportedCommand("UPDATE_TUNNEL");
  restored->AddCommandControl("dev2", nullptr, nullptr)->AddSupportedCommand("UPDATE_TUNNEL");
  const errors::Error e = restored->Init();
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "[command NOPE is not supported DeviceId not found]");
  EXPECT_EQ((*restored->GetCommandPolicies("dev1"))[0].CommandAction, "ASK_USER");
  EXPECT_EQ((*restored->GetCommandPolicies("dev2"))[0].CommandAction, "REJECT");
  // The device set in full stored the policies of every control.
  const auto stored = nlohmann::json::parse(agent_test::readFile(dir + "/policies.yaml"));
  EXPECT_EQ(stored, nlohmann::json::parse(R"({"dev1":[{"commandAction":"ASK_USER","commandType":"UPDATE_TUNNEL"}],
                                              "dev2":[{"commandAction":"REJECT","commandType":"UPDATE_TUNNEL"}]})"));
}

TEST_F(RouterTest, BrokenPoliciesFileIsNotReplaced) {
  agent_test::writeFile(dir + "/policies.yaml", "{\"dev1\": [trunc");
  auto restored = commandmanager::NewCommandControlManager(*repo);
  restored->AddCommandControl("dev1", nullptr, nullptr)->AddSupportedCommand("UPDATE_TUNNEL");
  EXPECT_FALSE(restored->Init());
  EXPECT_EQ((*restored->GetCommandPolicies("dev1"))[0].CommandAction, "ASK_USER");
  EXPECT_EQ(agent_test::readFile(dir + "/policies.yaml"), "{\"dev1\": [trunc");
}

}  // namespace

namespace {

TEST_F(RouterTest, CommandsFromTheStoredHistory) {
  EXPECT_EQ(call("GET", "/commands", kR).body, "[]");
  ASSERT_EQ(call("POST", "/devices", kRW, R"({"name":"plc","id":"dev1","url":"https://p"})").status, 201);
  agent_test::writeFile(dir + "/commandhistory.yaml", R"([
    {"Id":"c1","DeviceID":"dev1","Timestamp":"2026-01-02T03:04:05.5Z","Type":"INSTALL_SOFTWARE",
     "CommandStatus":"SUCCESSFUL","ResponseCommand":{"cmd":"INSTALL_SOFTWARE","id":"c1","softwareId":"app@1",
     "ipForWebServer":"","serviceModeActive":"true","raw":{"cmd":"INSTALL_SOFTWARE"},"TaskId":"t1"}},
    {"Id":"c2","DeviceID":"dev1","Timestamp":"2026-01-03T00:00:00Z","Type":"UPDATE_TUNNEL",
     "CommandStatus":"TRANSMITTED","ResponseCommand":null},
    {"Id":"c3","DeviceID":"other","Timestamp":"2026-01-04T00:00:00Z","Type":"UPDATE_TUNNEL",
     "CommandStatus":"ACCEPTED","ResponseCommand":null}])");
  ASSERT_FALSE(cm->Init());
  auto all = nlohmann::json::parse(call("GET", "/commands", kR).body);
  ASSERT_EQ(all.size(), 2u);  // c3 belongs to no known device
  EXPECT_EQ(all[0]["id"], "c2");
  EXPECT_TRUE(all[0]["Raw"].is_null());
  EXPECT_EQ(all[1]["id"], "c1");
  EXPECT_EQ(all[1]["state"], "SUCCESSFUL");
  // The portal's flags stay with the portal command, not in the record.
  EXPECT_FALSE(all[1].contains("serviceModeActive"));
  EXPECT_EQ(all[1]["timestamp"], 1767323045);
  EXPECT_EQ(all[1]["Raw"]["cmd"], "INSTALL_SOFTWARE");

  EXPECT_EQ(nlohmann::json::parse(call("GET", "/commands/c1", kR).body)["softwareId"], "app@1");
  auto missing = call("GET", "/commands/c3", kR);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(nlohmann::json::parse(missing.body)["detailedDiagnosisCode"], "0C6F0024");
}

TEST_F(RouterTest, UnreadableHistoryCountsAsEmptyAndStays) {
  ASSERT_EQ(call("POST", "/devices", kRW, R"({"name":"plc","id":"dev1","url":"https://p"})").status, 201);
  for (const char* text : {"", "[{\"Id\":", "{\"Id\":\"x\"}", "[{\"Id\":5}]"}) {
    SCOPED_TRACE(text);
    agent_test::writeFile(dir + "/commandhistory.yaml", text);
    EXPECT_FALSE(cm->Init());
    EXPECT_EQ(call("GET", "/commands", kR).body, "[]");
    EXPECT_EQ(agent_test::readFile(dir + "/commandhistory.yaml"), text);
  }
}

}  // namespace

namespace {

class FakePortal final : public deviceportal::Client {
 public:
  std::optional<models::InternalResponseCommandForDevice> GetPendingCommand() override { return std::nullopt; }
  errors::Error ConfirmClamming() override { return {}; }
  std::shared_ptr<const openapi::TlsSettings> GetDeviceX509KeyPair() override { return nullptr; }
  errors::Error UpdatePartialDeviceStatus(const std::vector<devices::ordixcore::Status>&, bool) override { return {}; }
  errors::Error UpdateCmdStatus(const std::string& id, const models::CommandState& state,
                                const std::string& detail) override {
    std::lock_guard lock(mutex);
    reports.push_back(id + " " + state + " " + detail);
    return answer;
  }
  std::mutex mutex;
  std::vector<std::string> reports;
  errors::Error answer;
};

TEST_F(RouterTest, RestCommandsThroughAdmission) {
  ASSERT_EQ(call("POST", "/devices", kRW, R"({"name":"plc","id":"dev1","url":"https://p"})").status, 201);
  auto* control = cm->GetCommandControl("dev1");
  auto portalHolder = std::make_shared<FakePortal>();
  FakePortal& portal = *portalHolder;
  control->SetClient(portalHolder);
  control->AddSupportedCommand("UPDATE_TUNNEL");
  control->AddSupportedCommand("INSTALL_SOFTWARE");
  ASSERT_EQ(call("PUT", "/devices/dev1/policies", kRW,
                 R"([{"commandType":"UPDATE_TUNNEL","commandAction":"ACCEPT"},
                     {"commandType":"INSTALL_SOFTWARE","commandAction":"ASK_USER"}])").status, 204);

  struct Case {
    const char* id;
    const char* type;
    const char* state;
  };
  const Case cases[] = {{"a1", "UPDATE_TUNNEL", "ACCEPTED"},
                        {"a2", "INSTALL_SOFTWARE", "TRANSMITTED"},
                        {"a3", "SET_LED", "FAILED"},
                        {"a4", "SET<&>LED", "FAILED"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto r = call("POST", "/commands", kRW,
                  std::string(R"({"id":")") + c.id + R"(","commandType":")" + c.type + R"(","target":"dev1"})");
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(r.header("Location"), std::string("/remote-agent/api/v1/commands/") + c.id);
    EXPECT_EQ(nlohmann::json::parse(call("GET", std::string("/commands/") + c.id, kR).body)["state"], c.state);
  }
  const auto reported = [&](const std::string& line) {
    return std::find(portal.reports.begin(), portal.reports.end(), line) != portal.reports.end();
  };
  EXPECT_TRUE(reported("a3 FAILED command \"SET_LED\" not found for \"dev1\""));
  // Quoted with backslash escapes: "<", ">" and "&" stay as they are.
  EXPECT_TRUE(reported("a4 FAILED command \"SET<&>LED\" not found for \"dev1\""));
  auto dup = call("POST", "/commands", kRW, R"({"id":"a1","commandType":"UPDATE_TUNNEL","target":"dev1"})");
  EXPECT_EQ(dup.status, 500);
  EXPECT_EQ(call("POST", "/commands", kRW, "{oops").status, 400);
  EXPECT_EQ(call("POST", "/commands", kRW, R"({"id":"z","commandType":"UPDATE_TUNNEL","target":"nobody"})").status,
            500);

  // The user accepts the waiting one; the read-execute scope may do that.
  auto accept = call("PUT", "/commands/whatever", "u:kelvane-orvanet.rx",
                     R"({"id":"a2","deviceId":"dev1","commandType":"INSTALL_SOFTWARE","state":"ACCEPTED"})");
  ASSERT_EQ(accept.status, 204) << accept.body;
  EXPECT_EQ(nlohmann::json::parse(call("GET", "/commands/a2", kR).body)["state"], "ACCEPTED");
  // A record without a state is refused: an empty state would be kept and
  // reported to the portal.
  const size_t reportsBefore = portal.reports.size();
  EXPECT_EQ(call("PUT", "/commands/a2", kRW, R"({"id":"a2","deviceId":"dev1"})").status, 400);
  EXPECT_EQ(nlohmann::json::parse(call("GET", "/commands/a2", kR).body)["state"], "ACCEPTED");
  EXPECT_EQ(portal.reports.size(), reportsBefore);

  // A portal failure keeps the old state.
  portal.answer = errors::Error(errors::Code::Remote, "503");
  EXPECT_EQ(call("PUT", "/commands/a2", kRW, R"({"id":"a2","deviceId":"dev1","state":"CANCELED"})").status, 500);
  EXPECT_EQ(nlohmann::json::parse(call("GET", "/commands/a2", kR).body)["state"], "ACCEPTED");

  // The history file holds every command and is read back by a new manager.
  auto again = commandmanager::NewCommandControlManager(*repo);
  auto* next = again->AddCommandControl("dev1", nullptr, nullptr);
  next->AddSupportedCommand("UPDATE_TUNNEL");
  next->AddSupportedCommand("INSTALL_SOFTWARE");
  ASSERT_FALSE(again->Init());
  auto restored = again->GetCommand("a2");
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->State, "ACCEPTED");
  EXPECT_EQ(again->GetCommands().size(), 4u);
}

}  // namespace
