// The software manager against the package-manager stand-in.
#include "../../internal/softwaremanager/softwaremanager_seam.h"
#include "orvanet/softwaremanager/softwaremanager.h"
#include "orvanet/errors/problem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "../test_support.h"
#include "orvanet/utils/os_functions.h"
#include "orvanet/utils/s2s_helper.h"
#include "platform/devservices/datalayer_rest.h"
#include "platform/devservices/file_retrieval.h"
#include "platform/devservices/package_manager.h"

#include <filesystem>

namespace dev = platform::devservices;
using namespace std::chrono_literals;

namespace {

// The token file cannot be read: every token comes from the authentication
// service, here the fixture's current token.
class NoTokenFile final : public orvanet::utils::OsFunctions {
 public:
  const orvanet::utils::OsFunctions& os = orvanet::utils::Os();
  std::string ExpandEnv(const std::string& t) const override { return os.ExpandEnv(t); }
  std::string Getenv(const std::string& n) const override { return os.Getenv(n); }
  bool IsNotExist(const orvanet::errors::Error& e) const override { return os.IsNotExist(e); }
  orvanet::errors::Error MkdirAll(const std::string& p, mode_t m) const override { return os.MkdirAll(p, m); }
  orvanet::errors::Error OpenFile(const std::string& p, int f, mode_t m, orvanet::utils::File& file) const override {
    return os.OpenFile(p, f, m, file);
  }
  orvanet::errors::Error ReadFile(const std::string& p, std::string& c) const override { return os.ReadFile(p, c); }
  orvanet::errors::Error Remove(const std::string& p) const override { return os.Remove(p); }
  orvanet::errors::Error RemoveAll(const std::string& p) const override { return os.RemoveAll(p); }
  orvanet::errors::Error Stat(const std::string& p, struct stat& i) const override { return os.Stat(p, i); }
  orvanet::errors::Error UpdateToken(std::string&) const override {
    return orvanet::errors::Error(orvanet::errors::Code::NotExist, "no token file");
  }
  orvanet::errors::Error WriteFile(const std::string& p, const std::string& d, mode_t m) const override {
    return os.WriteFile(p, d, m);
  }
};

class CountingAuthService final : public orvanet::utils::S2SHelper {
 public:
  orvanet::errors::Error S2SUpdateToken(std::string& t) const override {
    ++fetched;
    std::lock_guard l(m);
    t = token;
    return {};
  }
  void set(const std::string& t) {
    std::lock_guard l(m);
    token = t;
  }
  mutable std::atomic<int> fetched{0};
  mutable std::mutex m;
  std::string token = "tok-1";
};

struct SoftwareManagerTest : ::testing::Test {
  orvanet_test::TempDir dir;
  dev::TestCa ca{dir.path()};
  dev::PackageManager pm{ca};
  NoTokenFile osFunctions;
  CountingAuthService auth;
  std::atomic<int>& tokensFetched = auth.fetched;
  std::shared_ptr<orvanet::softwaremanager::SoftwareManager> sm;

  std::shared_ptr<orvanet::softwaremanager::SoftwareManager> make(const orvanet::softwaremanager::seam::Options& o) {
    auto made = orvanet::softwaremanager::seam::CreateSoftwareManager(o);
    made->Init(osFunctions, auth);
    return made;
  }

  static orvanet::softwaremanager::Release release(const std::string& location, const std::string& version = "1") {
    orvanet::softwaremanager::Release r;
    r.Version = version;
    r.Location = location;
    return r;
  }

  // Installs with the device's certificate (none unless given).
  orvanet::errors::Error install(const std::string& id, const std::string& version, const std::string& location,
                                 const std::string& authentication, std::string& taskId) {
    orvanet::softwaremanager::Task task;
    auto e = sm->InstallSoftware(id, release(location, version), authentication, deviceTls, task);
    taskId = task.Id;
    return e;
  }

  orvanet::errors::Error uninstall(const std::string& id, std::string& taskId) {
    orvanet::softwaremanager::Task task;
    auto e = sm->UninstallSoftware(id, task);
    taskId = task.Id;
    return e;
  }

  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(pm.start());
    pm.setAccessToken("tok-1");
    pm.setStepDuration(1ms);
    pm.setServiceState(true);
    orvanet::softwaremanager::seam::Options o;
    o.host = "127.0.0.1:" + std::to_string(pm.port());
    o.httpClient = orvanet_test::httpsClient(ca);
    o.retryDelay = 1ms;
    o.taskPoll = 1ms;
    o.downloadFolder = dir.path() + "/download";
    options = o;
    sm = make(o);
  }

  // The device's certificate and the test CA as trust.
  void withDeviceCertificate() {
    dev::IssuedCertificate device;
    ASSERT_TRUE(ca.issueClient("device", "urn:device:A", device));
    auto t = std::make_shared<orvanet::openapi::TlsSettings>();
    std::string error;
    ASSERT_TRUE(orvanet::openapi::TlsSettings::fromPemFiles(device.certFile, device.keyFile, ca.caFile(), *t, error))
        << error;
    deviceTls = t;
  }

  size_t filesInDownloadFolder() {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(dir.path() + "/download", ec);
         !ec && it != std::filesystem::directory_iterator(); ++it) {
      ++n;
    }
    return n;
  }

  // A software manager whose data layer is `dl`, with a token of its own.
  void useDatalayer(dev::DatalayerRest& dl) {
    dl.setRequiredToken("tok-1");
    options.datalayerHost = "127.0.0.1:" + std::to_string(dl.port());
    sm = make(options);
    tokensAtStart = tokensFetched.load();
  }

  std::vector<std::string> schedulerWrites(dev::DatalayerRest& dl) {
    std::vector<std::string> out;
    for (const auto& r : dl.requests()) {
      if (r.method == "PUT") out.push_back(nlohmann::json::parse(r.body)["value"]["state"]);
    }
    return out;
  }

  std::shared_ptr<const orvanet::openapi::TlsSettings> deviceTls;
  orvanet::softwaremanager::seam::Options options;
  int tokensAtStart = 0;
  // Tokens taken since the data layer was set up: the data layer's own.
  int coreTokensFetched() const { return tokensFetched.load() - tokensAtStart; }
};

TEST_F(SoftwareManagerTest, InstallFromTheStoreRunsATaskToItsEnd) {
  std::string task;
  ASSERT_FALSE(install("snap_abc", "1.2.3", "store:///stable/12", "", task));
  ASSERT_FALSE(task.empty());
  EXPECT_FALSE(sm->WaitForTaskReady(task));
  auto created = pm.createdTasks();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["action"], "install");
  EXPECT_EQ(created[0]["parameters"]["location"], "store:///stable/12");
  EXPECT_EQ(created[0]["parameters"]["version"], "1.2.3");

  pm.setNextTaskFails(true, "disk full");
  ASSERT_FALSE(uninstall("snap_abc", task));
  auto e = sm->WaitForTaskReady(task);
  EXPECT_EQ(e.message(), "disk full");
}

TEST_F(SoftwareManagerTest, InstalledPackageIsAnUpdateAndOutsideServiceStateIsRefused) {
  pm.addPackage({{"id", "snap_abc"}, {"name", "snap_abc"}, {"release", {{"version", "1"}, {"location", "store:///s/1"}}}});
  std::string task;
  ASSERT_FALSE(install("snap_abc", "2", "store:///s/2", "", task));
  EXPECT_EQ(pm.createdTasks().back()["action"], "update");
  pm.setServiceState(false);
  auto e = install("snap_abc", "3", "store:///s/3", "", task);
  EXPECT_EQ(e.message(), "system must be in state 'SERVICE' to execute this task");
  // Not from the store, a file retrieval that cannot be reached: no task made.
  const auto before = pm.createdTasks().size();
  EXPECT_TRUE(install("snap_abc", "3", "https://files/urn:x", "CERTIFICATE", task));
  EXPECT_EQ(pm.createdTasks().size(), before);
}

TEST_F(SoftwareManagerTest, UnauthorizedRefreshesTheTokenAndRetries) {
  pm.setAccessToken("tok-2");
  auth.set("tok-2");
  const int before = tokensFetched.load();
  std::string task;
  ASSERT_FALSE(uninstall("snap_abc", task));
  EXPECT_EQ(tokensFetched.load(), before + 1);
}

// Before Init there is no source of a token: a 401 fails the request with
// that error rather than reaching for a source that is not there.
TEST_F(SoftwareManagerTest, UnauthorizedBeforeInitFailsWithoutATokenSource) {
  auto fresh = orvanet::softwaremanager::seam::CreateSoftwareManager(options);
  orvanet::softwaremanager::Task task;
  testing::internal::CaptureStdout();
  const auto e = fresh->UninstallSoftware("snap_abc", task);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(e);
  EXPECT_NE(e.message().find("no service token source"), std::string::npos) << e.message();
  EXPECT_TRUE(task.Id.empty());
  // Each attempt's failed refresh is printed as a whole line.
  EXPECT_NE(printed.find("error updating token: no service token source\n"), std::string::npos) << printed;
}

TEST_F(SoftwareManagerTest, SoftwareListTakesChannelAndRevisionFromStoreLocations) {
  pm.addPackage({{"id", "a"}, {"name", "a"}, {"summary", "A"}, {"required", true},
                 {"release", {{"version", "1.0"}, {"location", "store:///latest/stable/42"}}}});
  pm.addPackage({{"id", "b"}, {"name", "b"}, {"release", {{"version", "2.0"}, {"location", "/tmp/b.app"}}}});
  pm.addPackage({{"id", "c"}, {"name", "c"}, {"release", {{"version", "3.0"}, {"location", "store://"}}}});
  // A revision no integer holds: listed with revision 0, nothing thrown.
  pm.addPackage({{"id", "d"}, {"name", "d"},
                 {"release", {{"version", "4.0"}, {"location", "store:///edge/123456789012345678901234567890"}}}});
  // A long location is read, not a stack overflow.
  const std::string longChannel(200000, 'e');
  pm.addPackage({{"id", "e"}, {"name", "e"}, {"release", {{"version", "5.0"}, {"location", "store:///" + longChannel + "/7"}}}});
  pm.addPackage({{"id", "f"}, {"name", "f"}, {"release", {{"version", "6.0"}, {"location", "store:///s/"}}}});
  std::vector<nlohmann::json> list;
  ASSERT_FALSE(sm->GetInstalledSoftware(list));
  ASSERT_EQ(list.size(), 6u);
  std::map<std::string, nlohmann::json> byName;
  for (auto& j : list) byName[j["name"]] = j;
  EXPECT_EQ(byName["a"]["channel"], "latest/stable");
  EXPECT_EQ(byName["a"]["revision"], 42);
  EXPECT_EQ(byName["a"]["required"], true);
  EXPECT_EQ(byName["a"]["description"], "A");
  EXPECT_EQ(byName["b"]["channel"], "local");
  EXPECT_EQ(byName["b"]["revision"], 0);
  EXPECT_EQ(byName["c"]["channel"], "");
  EXPECT_EQ(byName["d"]["channel"], "edge");
  EXPECT_EQ(byName["d"]["revision"], 0);
  EXPECT_EQ(byName["e"]["channel"], longChannel);
  EXPECT_EQ(byName["e"]["revision"], 7);
  EXPECT_EQ(byName["f"]["channel"], "local");
}

// Task and package reads take 200 alone as their answer: another status
// below 300, and a 409, are no answer and asked again; a 200 that is no
// record fails with the client's own error and is asked again.
TEST_F(SoftwareManagerTest, TaskAndPackageListReadsTakeOnly200) {
  std::string task;
  ASSERT_FALSE(uninstall("snap_abc", task));
  ASSERT_FALSE(task.empty());
  const std::string done = nlohmann::json{{"id", task}, {"state", "done"}}.dump();
  pm.answerNext({202, done, "application/json", {}}, 60);
  EXPECT_EQ(sm->WaitForTaskReady(task).message(), "unhandled http request error. Status code: 202");
  // Two answers that are no record, then the stand-in's own: the third
  // attempt reads the task.
  pm.answerNext({200, "{not json", "application/json", {}}, 1);
  pm.answerNext({200, "[1, 2]", "application/json", {}}, 1);
  EXPECT_FALSE(sm->WaitForTaskReady(task));
  pm.answerNext({200, "{not json", "application/json", {}}, 60);
  const auto undecoded = sm->WaitForTaskReady(task);
  ASSERT_TRUE(undecoded);
  EXPECT_EQ(undecoded.message().find("unhandled http request error"), std::string::npos) << undecoded.message();

  pm.addPackage({{"id", "a"}, {"name", "a"}, {"release", {{"version", "1.0"}, {"location", "store:///s/1"}}}});
  for (int status : {201, 204, 409}) {
    SCOPED_TRACE(status);
    pm.answerNext({status, "[]", "application/json", {}}, 6);
    std::vector<nlohmann::json> list;
    const auto e = sm->GetInstalledSoftware(list);
    ASSERT_TRUE(e);
    const std::string line = "unhandled http request error. Status code: " + std::to_string(status);
    EXPECT_NE(e.message().find("#1: " + line), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("#6: " + line), std::string::npos) << e.message();
  }
  // Asked again after a 202: the next answer lists the package.
  pm.answerNext({202, "[]", "application/json", {}}, 1);
  std::vector<nlohmann::json> list;
  ASSERT_FALSE(sm->GetInstalledSoftware(list));
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(SoftwareManagerTest, ServiceModeThroughTheControlService) {
  pm.addPackage({{"id", "snap_kelvane-tessarine"}, {"name", "snap_kelvane-tessarine"}},
                {{"apps", {{{"name", "control"}, {"active", true}}}}});
  EXPECT_FALSE(sm->ServiceModeActive());
  ASSERT_FALSE(sm->SetServiceMode(true));
  auto created = pm.createdTasks();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["action"], "stop");
  EXPECT_EQ(created[0]["parameters"]["service"], "kelvane-tessarine.control");
  EXPECT_EQ(created[0]["parameters"]["disable"], "true");
}

}  // namespace

TEST_F(SoftwareManagerTest, InstallFromTheFileRetrievalInBothAuthenticationForms) {
  withDeviceCertificate();
  dev::FileRetrieval files{ca};
  ASSERT_TRUE(files.startAll());
  const std::string artifact = "urn:artifact:plc/1.0 b";
  // The artifact travels in Base64.
  files.addArtifact(orvanet::json::base64Encode(artifact), std::string("\x00pkg-bytes", 10));
  pm.addPackage({{"id", "snap_plc"}, {"name", "snap_plc"}, {"release", {{"version", "0.9"}, {"location", "x"}}}});
  const std::string location = files.baseUrl() + "/" + artifact;
  for (const bool thenNone : {false, true}) {
    SCOPED_TRACE(thenNone);
    files.setThenNone(thenNone);
    const auto before = pm.uploads().size();
    std::string task;
    ASSERT_FALSE(install("snap_plc", "1.0", location, thenNone ? "CERTIFICATE_THEN_NONE" : "CERTIFICATE",
                                     task));
    ASSERT_FALSE(task.empty());
    EXPECT_FALSE(sm->WaitForTaskReady(task));
    ASSERT_EQ(pm.uploads().size(), before + 1);
    EXPECT_EQ(pm.uploads().back().content, std::string("\x00pkg-bytes", 10));
    EXPECT_EQ(pm.uploads().back().update, "true");
    EXPECT_EQ(files.lastRequest().clientCommonName, "urn:device:A");
    if (thenNone) {
      EXPECT_EQ(files.blobServer().lastRequest().clientCommonName, "");
    }
    EXPECT_EQ(filesInDownloadFolder(), 0u);
  }
  // The download folder is the agent's own.
  EXPECT_EQ(std::filesystem::status(dir.path() + "/download").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

// Every folder made for the uploads is the agent's own, the parents too.
TEST_F(SoftwareManagerTest, TheDownloadFolderAndItsParentsAreMadeTheAgentsOwn) {
  auto o = options;
  o.downloadFolder = dir.path() + "/a/b/download";
  auto other = make(o);
  std::string task;
  ASSERT_FALSE(other->InstallPackageFromUpload("pkg", false, task));
  EXPECT_FALSE(task.empty());
  for (const char* folder : {"/a", "/a/b", "/a/b/download"}) {
    EXPECT_EQ(std::filesystem::status(dir.path() + folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all)
        << folder;
  }
}

// The upload file cannot be made (its path is one byte too long for the
// system): the answer is the server's problem record, not a bare text.
TEST_F(SoftwareManagerTest, AnUploadFileThatCannotBeMadeIsTheServersProblem) {
  std::string folder = dir.path();
  while (folder.size() + 201 < 4060) folder += "/" + std::string(200, 'd');
  folder += "/" + std::string(4080 - folder.size() - 1, 'e');
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  auto o = options;
  o.downloadFolder = folder;
  auto other = make(o);
  std::string task;
  const auto e = other->InstallPackageFromUpload("pkg", false, task);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "HTTP server error");
  ASSERT_NE(e.problem(), nullptr);
  EXPECT_EQ(e.problem()->Type, "InternalServerError");
  EXPECT_EQ(e.problem()->Status, 500);
  EXPECT_EQ(e.problem()->MainDiagnosisCode, "080F0200");
  EXPECT_EQ(e.problem()->Title, "HTTP server error");
  EXPECT_EQ(e.problem()->DetailedDiagnosisCode, "0C7A0200");
  EXPECT_EQ(e.problem()->Detail, "Internal server error (500)");
  EXPECT_EQ(e.problem()->DynamicDescription, "Can not create temporary file");
  EXPECT_TRUE(task.empty());
  EXPECT_TRUE(pm.uploads().empty());
}

// A task that cannot be read gives an empty record with the error.
TEST_F(SoftwareManagerTest, ATaskThatCannotBeReadGivesAnEmptyRecord) {
  orvanet::softwaremanager::Task task;
  task.Id = "earlier";
  task.State = "running";
  EXPECT_TRUE(sm->CheckState("nosuch", task));
  EXPECT_EQ(task.Id, "");
  EXPECT_EQ(task.State, "");
}

TEST_F(SoftwareManagerTest, FileRetrievalRefusals) {
  withDeviceCertificate();
  dev::FileRetrieval files{ca};
  ASSERT_TRUE(files.startAll());
  files.addArtifact(orvanet::json::base64Encode("urn:a"), "bytes");
  struct Case {
    std::string location, authentication, error;
  };
  const std::vector<Case> cases = {
      {files.baseUrl() + "/artifact-a", "CERTIFICATE", "Invalid location detected: " + files.baseUrl() + "/artifact-a"},
      {files.baseUrl() + "/urn:a", "NONE", "Invalid authentication detected: NONE"},
      {files.baseUrl() + "/urn:a", "", "Invalid authentication detected: "},
  };
  for (const auto& c : cases) {
    std::string task;
    EXPECT_EQ(install("snap_a", "1", c.location, c.authentication, task).message(), c.error);
  }
  // A bad location is refused before any request; the authentication form
  // is looked at once the file retrieval has answered.
  EXPECT_EQ(files.requestCount(), 2u);
  EXPECT_TRUE(pm.uploads().empty());

  // An unknown artifact: the download's error, nothing uploaded.
  std::string task;
  EXPECT_TRUE(install("snap_a", "1", files.baseUrl() + "/urn:b", "CERTIFICATE", task));
  EXPECT_TRUE(pm.uploads().empty());

  // Outside the service state the upload is refused at once; the file is gone.
  pm.setServiceState(false);
  auto e = install("snap_a", "1", files.baseUrl() + "/urn:a", "CERTIFICATE", task);
  EXPECT_EQ(e.message(), "All attempts fail:\n#1: system must be in state 'SERVICE' to execute this task");
  EXPECT_EQ(filesInDownloadFolder(), 0u);
}

// The second address of the certificate-then-none form is an outside peer:
// its error answer is no package, and a body beyond the bound is not held.
TEST_F(SoftwareManagerTest, SecondDownloadAddressErrorAnswerOrOversizeIsNoPackage) {
  withDeviceCertificate();
  options.maxPackageBytes = 1024;
  sm = make(options);
  dev::FileRetrieval files{ca};
  ASSERT_TRUE(files.startAll());
  files.setThenNone(true);
  files.addArtifact(orvanet::json::base64Encode("urn:small"), "small package");
  files.addArtifact(orvanet::json::base64Encode("urn:big"), std::string(4096, 'x'));
  struct Case {
    std::string artifact;
    int answerStatus;  // 0: the stored bytes
    std::string error;
  };
  const std::vector<Case> cases = {
      {"urn:small", 404, "unhandled http request error. Status code: 404"},
      {"urn:small", 503, "unhandled http request error. Status code: 503"},
      {"urn:big", 0, "answer body larger than 1024 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.artifact + " " + std::to_string(c.answerStatus));
    // Both the direct download and the install meet the answer.
    if (c.answerStatus != 0) files.blobServer().answerNext({c.answerStatus, "page not found", "text/plain", {}}, 2);
    std::string package;
    auto e = sm->DownloadFromFileRetrieval(release(files.baseUrl() + "/" + c.artifact), "CERTIFICATE_THEN_NONE", deviceTls, package);
    ASSERT_TRUE(e);
    EXPECT_NE(e.message().find(c.error), std::string::npos) << e.message();
    EXPECT_TRUE(package.empty());
    std::string task;
    EXPECT_TRUE(install("snap_a", "1", files.baseUrl() + "/" + c.artifact, "CERTIFICATE_THEN_NONE", task));
  }
  EXPECT_TRUE(pm.uploads().empty());
  // Within the bound the package arrives as before.
  std::string package;
  ASSERT_FALSE(sm->DownloadFromFileRetrieval(release(files.baseUrl() + "/urn:small"), "CERTIFICATE_THEN_NONE", deviceTls, package));
  EXPECT_EQ(package, "small package");
}

TEST_F(SoftwareManagerTest, ServiceModeThroughTheSchedulerState) {
  dev::DatalayerRest dl{ca};
  ASSERT_TRUE(dl.start());
  useDatalayer(dl);
  pm.addPackage({{"id", "snap_kelvane-tessarine"}, {"name", "snap_kelvane-tessarine"}},
                {{"apps", {{{"name", "control"}, {"active", true}}}}});
  EXPECT_FALSE(sm->ServiceModeActive());
  // The data layer's token is fetched on its first 401.
  EXPECT_EQ(coreTokensFetched(), 1);

  ASSERT_FALSE(sm->SetServiceMode(true));
  EXPECT_EQ(schedulerWrites(dl), (std::vector<std::string>{"SETUP", "SERVICE"}));
  EXPECT_EQ(dl.node("scheduler/admin/state")["value"]["state"], "SERVICE");
  EXPECT_TRUE(pm.createdTasks().empty());
  EXPECT_TRUE(sm->ServiceModeActive());

  // Already there: nothing written.
  dl.clearRequests();
  ASSERT_FALSE(sm->SetServiceMode(true));
  EXPECT_TRUE(schedulerWrites(dl).empty());

  ASSERT_FALSE(sm->SetServiceMode(false));
  EXPECT_EQ(schedulerWrites(dl), (std::vector<std::string>{"OPERATING"}));
  EXPECT_FALSE(sm->ServiceModeActive());
  EXPECT_EQ(coreTokensFetched(), 1);
}

TEST_F(SoftwareManagerTest, LeavingServiceModeStartsAStoppedControlServiceFirst) {
  dev::DatalayerRest dl{ca};
  ASSERT_TRUE(dl.start());
  useDatalayer(dl);
  pm.addPackage({{"id", "snap_kelvane-tessarine"}, {"name", "snap_kelvane-tessarine"}},
                {{"apps", {{{"name", "control"}, {"active", false}}}}});
  dl.setNode("scheduler/admin/state", {{"type", "object"}, {"value", {{"state", "SERVICE"}}}});
  // A stopped control service is service mode, whatever the scheduler says.
  EXPECT_TRUE(sm->ServiceModeActive());
  ASSERT_FALSE(sm->SetServiceMode(true));
  EXPECT_TRUE(pm.createdTasks().empty());

  ASSERT_FALSE(sm->SetServiceMode(false));
  auto created = pm.createdTasks();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["action"], "start");
  EXPECT_EQ(created[0]["parameters"]["enable"], "true");
  EXPECT_EQ(schedulerWrites(dl), (std::vector<std::string>{"OPERATING"}));

  // A strict-mode node of the wrong type counts as no strict mode.
  dl.setNode("scheduler/admin/info/strict-mode", {{"type", "string"}, {"value", "yes"}});
  pm.addPackage({{"id", "snap_kelvane-tessarine"}, {"name", "snap_kelvane-tessarine"}},
                {{"apps", {{{"name", "control"}, {"active", true}}}}});
  ASSERT_FALSE(sm->SetServiceMode(true));
  EXPECT_EQ(pm.createdTasks().back()["action"], "stop");
}

TEST_F(SoftwareManagerTest, PackageManagerTokenRefreshedOnItsPeriod) {
  options.tokenRefresh = 5ms;
  const int before = tokensFetched.load();
  sm = make(options);
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (tokensFetched.load() < before + 4 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  EXPECT_GE(tokensFetched.load(), before + 4);
  // Ending the manager ends its refresh.
  sm.reset();
  const int after = tokensFetched.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(tokensFetched.load(), after);
}

namespace {

namespace pmi = packagemanager;
namespace pmc = packagemanagerclient;

// Counts the calls the core makes through each interface, passing them on.
struct CallCounts {
  std::atomic<int> packages{0}, tasks{0}, manifests{0};
};

class CountingPackages final : public pmi::PackagesApi {
 public:
  CountingPackages(std::shared_ptr<pmi::PackagesApi> inner, CallCounts& counts) : inner(std::move(inner)), counts(counts) {}
  pmc::ApiResult<pmc::InstalledPackage> GetPackageById(const pmc::Context* ctx, const std::string& id,
                                                       const pmc::GetPackageByIdOpts* opts) override {
    ++counts.packages;
    return inner->GetPackageById(ctx, id, opts);
  }
  pmc::ApiResult<pmc::Snap> GetPackageDetailsById(const pmc::Context* ctx, const std::string& id) override {
    ++counts.packages;
    return inner->GetPackageDetailsById(ctx, id);
  }
  pmc::ApiResult<std::vector<pmc::InstalledPackage>> GetPackages(const pmc::Context* ctx) override {
    ++counts.packages;
    return inner->GetPackages(ctx);
  }
  pmc::ApiResult<void> InstallPackageFromUpload(const pmc::Context* ctx, pmc::InstallPackageFromUploadOpts* opts) override {
    ++counts.packages;
    return inner->InstallPackageFromUpload(ctx, opts);
  }
  std::shared_ptr<pmi::PackagesApi> inner;
  CallCounts& counts;
};

class CountingTasks final : public pmi::TasksApi {
 public:
  CountingTasks(std::shared_ptr<pmi::TasksApi> inner, CallCounts& counts) : inner(std::move(inner)), counts(counts) {}
  pmc::ApiResult<pmc::OneOfTasks> CreateTask(const pmc::Context* ctx, const pmc::CreateTaskOpts* opts) override {
    ++counts.tasks;
    return inner->CreateTask(ctx, opts);
  }
  pmc::ApiResult<pmc::OneOfTasks> GetTask(const pmc::Context* ctx, const std::string& id) override {
    ++counts.tasks;
    return inner->GetTask(ctx, id);
  }
  std::shared_ptr<pmi::TasksApi> inner;
  CallCounts& counts;
};

class CountingManifests final : public pmi::ManifestsApi {
 public:
  CountingManifests(std::shared_ptr<pmi::ManifestsApi> inner, CallCounts& counts) : inner(std::move(inner)), counts(counts) {}
  pmc::ApiResult<std::vector<pmc::PackageManifest>> GetManifests(const pmc::Context* ctx) override {
    ++counts.manifests;
    return inner->GetManifests(ctx);
  }
  std::shared_ptr<pmi::ManifestsApi> inner;
  CallCounts& counts;
};

}  // namespace

// The software manager reaches the package manager only through the
// services' interfaces it is given.
TEST_F(SoftwareManagerTest, ThePackageManagerIsReachedThroughTheInterfacesGiven) {
  auto cfg = pmc::NewConfiguration();
  cfg->Host = options.host;
  cfg->Scheme = "https";
  cfg->HTTPClient = options.httpClient;
  const auto client = pmc::NewAPIClient(cfg);
  CallCounts counts;
  options.packagesApi = std::make_shared<CountingPackages>(pmi::NewPackagesApi(client), counts);
  options.tasksApi = std::make_shared<CountingTasks>(pmi::NewTasksApi(client), counts);
  options.manifestsApi = std::make_shared<CountingManifests>(pmi::NewManifestsApi(client), counts);
  sm = make(options);
  pm.addManifest({{"id", "snap_app"},
                  {"documentation", {{{"name", "guide"}}}},
                  {"required", true},
                  {"apps", {{"kelvane-orvanet", {{"commands", {"app.cmd"}}}}}}});

  std::string task;
  ASSERT_FALSE(install("snap_abc", "1.2.3", "store:///stable/12", "", task));
  ASSERT_FALSE(sm->WaitForTaskReady(task));
  std::vector<nlohmann::json> manifests;
  ASSERT_FALSE(sm->GetManifests(manifests));
  ASSERT_EQ(manifests.size(), 1u);
  EXPECT_EQ(manifests[0]["id"], "snap_app");
  // The manifest whole, as the package manager gives it.
  EXPECT_EQ(manifests[0]["documentation"][0]["name"], "guide") << manifests[0].dump();
  EXPECT_EQ(manifests[0]["required"], true);
  EXPECT_EQ(manifests[0]["apps"]["kelvane-orvanet"]["commands"][0], "app.cmd");
  EXPECT_GE(counts.packages.load(), 1);  // is it installed?
  EXPECT_GE(counts.tasks.load(), 2);     // created, then polled
  EXPECT_EQ(counts.manifests.load(), 1);
  EXPECT_EQ(pm.createdTasks().size(), 1u);
}
