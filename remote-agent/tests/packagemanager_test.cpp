#include "orvanet/services/packagemanager/client/client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/devservices/package_manager.h"
#include "test_support.h"

namespace pm = packagemanagerclient;
namespace dev = platform::devservices;
using orvanet::openapi::ErrorCode;

namespace {

struct PackageManagerClient : ::testing::Test {
  orvanet_test::TempDir dir;
  dev::TestCa ca{dir.path()};
  dev::PackageManager service{ca};
  std::shared_ptr<pm::APIClient> client;
  std::shared_ptr<orvanet::openapi::Configuration> cfg;
  pm::Context ctx = pm::Context().withValue(pm::ContextAccessToken, std::string("tok"));

  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(service.start());
    service.setAccessToken("tok");
    // As the agent builds it: plain HTTP in the base path, Host and Scheme over it.
    cfg = pm::NewConfiguration();
    cfg->Host = "127.0.0.1:" + std::to_string(service.port());
    cfg->Scheme = "https";
    cfg->HTTPClient = orvanet_test::httpsClient(ca);
    client = pm::NewAPIClient(cfg);
  }
  const pm::Problem* problem(const pm::ApiError& e) {
    const auto* record = e.as<pm::GenericOpenAPIError>();
    return record == nullptr ? nullptr : std::any_cast<pm::Problem>(&record->Model());
  }
  std::string file(const std::string& name, const std::string& content) {
    const std::string path = dir.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

}  // namespace

TEST_F(PackageManagerClient, RequestsGoByHttpsToTheLocalHost) {
  service.addPackage(nlohmann::json::parse(
      R"({"id":"core","name":"core","summary":"runtime","required":true,"release":{"version":"1.2","location":"store:stable/7"}})"));
  auto r = client->PackagesApi.GetPackages(&ctx);
  ASSERT_FALSE(r.error) << r.error.message();
  ASSERT_EQ(r.value.size(), 1u);
  EXPECT_EQ(r.value[0].Summary, "runtime");
  EXPECT_TRUE(r.value[0].Required);
  EXPECT_EQ(r.value[0].Release.Location, "store:stable/7");
  const auto req = service.lastRequest();
  EXPECT_EQ(req.target, "/package-manager/api/v1/packages");
  EXPECT_EQ(req.header("Host"), "127.0.0.1:" + std::to_string(service.port()));
  EXPECT_EQ(req.headerValues("Authorization"), std::vector<std::string>{"Bearer tok"});
}

TEST_F(PackageManagerClient, PackageIdsEscapedAndQueryOnlyWhenSet) {
  auto r = client->PackagesApi.GetPackageById(&ctx, "a b/c", nullptr);
  EXPECT_EQ(service.lastRequest().target, "/package-manager/api/v1/packages/a+b%2Fc");
  ASSERT_NE(problem(r.error), nullptr);  // not installed: 404 with the problem
  EXPECT_EQ(r.response->StatusCode, 404);
  pm::GetPackageByIdOpts unset;
  client->PackagesApi.GetPackageById(&ctx, "x", &unset);
  EXPECT_EQ(service.lastRequest().query, "");
  pm::GetPackageByIdOpts empty{std::string()};
  client->PackagesApi.GetPackageById(&ctx, "x", &empty);
  EXPECT_EQ(service.lastRequest().query, "query=");

  auto s = client->StoreApi.FindStorePackages(&ctx, "");
  ASSERT_FALSE(s.error) << s.error.message();
  EXPECT_EQ(service.lastRequest().query, "query=");
  service.answerNext({401, R"({"type":"t","title":"no"})", "application/json", {}});
  s = client->StoreApi.FindStorePackages(&ctx, "x");
  EXPECT_EQ(problem(s.error), nullptr);
  service.answerNext({401, R"({"type":"t","title":"no"})", "application/json", {}});
  auto st = client->StoreApi.GetStoreState(&ctx);
  ASSERT_NE(problem(st.error), nullptr);
  st = client->StoreApi.GetStoreState(&ctx);
  EXPECT_TRUE(st.value.Reachable);
}

TEST_F(PackageManagerClient, SettingsBodies) {
  pm::UpdateSettingsOpts opts;
  opts.Settings = pm::Settings{false};
  ASSERT_FALSE(client->SettingsApi.UpdateSettings(&ctx, &opts).error);
  EXPECT_EQ(service.lastRequest().body, "{}\n");
  opts.Settings = pm::Settings{true};
  ASSERT_FALSE(client->SettingsApi.UpdateSettings(&ctx, &opts).error);
  EXPECT_EQ(service.lastRequest().body, "{\"allowUnknownApps\":true}\n");
  EXPECT_TRUE(client->SettingsApi.GetSettings(&ctx).value.AllowUnknownApps);
  client->SettingsApi.UpdateSettings(&ctx, nullptr);
  EXPECT_EQ(service.lastRequest().method, "PUT");
  EXPECT_EQ(service.lastRequest().header("Content-Type"), "application/json");
  EXPECT_EQ(service.lastRequest().body, "");
  opts.Settings = std::string("x");
  EXPECT_EQ(client->SettingsApi.UpdateSettings(&ctx, &opts).error.message(), "settings should be Settings");
}

TEST_F(PackageManagerClient, TasksPassTheirStatesOverTime) {
  service.setStepDuration(std::chrono::milliseconds(300));
  pm::OneOfTasks task;
  task.Action = "uninstall";
  task.Parameters = {{"id", "app"}};
  pm::CreateTaskOpts opts;
  opts.OneOfTasks = task;
  auto created = client->TasksApi.CreateTask(&ctx, &opts);
  ASSERT_FALSE(created.error) << created.error.message();
  EXPECT_EQ(service.lastRequest().body,
            "{\"action\":\"uninstall\",\"parameters\":{\"id\":\"app\"},\"result\":{\"type\":\"\",\"title\":\"\"}}\n");
  ASSERT_FALSE(created.value.Id.empty());
  std::vector<std::string> states;
  for (int i = 0; i < 200; ++i) {
    auto t = client->TasksApi.GetTask(&ctx, created.value.Id);
    ASSERT_FALSE(t.error) << t.error.message();
    if (states.empty() || states.back() != t.value.State) states.push_back(t.value.State);
    if (t.value.State == "done") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(states, (std::vector<std::string>{"pending", "running", "done"}));

  service.setNextTaskFails(true, "disk full");
  service.setStepDuration(std::chrono::milliseconds(1));
  created = client->TasksApi.CreateTask(&ctx, &opts);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto failed = client->TasksApi.GetTask(&ctx, created.value.Id);
  EXPECT_EQ(failed.value.State, "failed");
  EXPECT_EQ(failed.value.Result.Detail, "disk full");

  auto missing = client->TasksApi.GetTask(&ctx, "nope");
  ASSERT_NE(problem(missing.error), nullptr);
  service.setServiceState(false);
  auto refused = client->TasksApi.CreateTask(&ctx, &opts);
  EXPECT_EQ(refused.response->StatusCode, 409);
  EXPECT_EQ(problem(refused.error), nullptr);
  opts.OneOfTasks = pm::Settings{};
  EXPECT_EQ(client->TasksApi.CreateTask(&ctx, &opts).error.message(), "oneOfTasks should be OneOfTasks");
}

TEST_F(PackageManagerClient, UploadForms) {
  pm::ApiError e;
  pm::InstallPackageFromUploadOpts opts;
  opts.File = pm::OpenFile::open(file("app_1.0.snap", "SNAPBYTES"), e);
  opts.Update = true;
  auto r = client->PackagesApi.InstallPackageFromUpload(&ctx, &opts);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.response->StatusCode, 202);
  EXPECT_EQ(r.response->Header.get("Location").rfind("/tasks/", 0), 0u);
  auto uploads = service.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].fileName, "app_1.0.snap");
  EXPECT_EQ(uploads[0].content, "SNAPBYTES");
  EXPECT_EQ(uploads[0].update, "true");

  pm::InstallPackageFromUploadOpts onlyUpdate;
  onlyUpdate.Update = false;
  client->PackagesApi.InstallPackageFromUpload(&ctx, &onlyUpdate);  // no file: the stand-in refuses
  auto req = service.lastRequest();
  EXPECT_EQ(req.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);

  // A zero-byte file and no flag: no form at all.
  auto capture = std::make_shared<orvanet_test::CapturingClient>(orvanet_test::httpsClient(ca));
  // The configuration is shared: its creator's change holds for the client.
  cfg->HTTPClient = capture;
  pm::InstallPackageFromUploadOpts empty;
  empty.File = pm::OpenFile::open(file("empty.snap", ""), e);
  client->PackagesApi.InstallPackageFromUpload(&ctx, &empty);
  ASSERT_EQ(capture->count, 1);
  EXPECT_EQ(capture->last.header.get("Content-Type"), "multipart/form-data");
  EXPECT_FALSE(capture->last.hasBody);

  service.clearRequests();
  pm::InstallPackageFromUploadOpts wrong;
  wrong.File = std::string("/etc/hostname");
  EXPECT_EQ(client->PackagesApi.InstallPackageFromUpload(&ctx, &wrong).error.code(), ErrorCode::InvalidArgument);
  EXPECT_EQ(service.requestCount(), 0u);

  service.setServiceState(false);
  opts.File = pm::OpenFile::open(file("app_1.0.snap", "SNAPBYTES"), e);
  r = client->PackagesApi.InstallPackageFromUpload(&ctx, &opts);
  EXPECT_EQ(r.error.message(), "409 Conflict");
  EXPECT_EQ(problem(r.error), nullptr);
  EXPECT_FALSE(r.error.as<pm::GenericOpenAPIError>()->Body().empty());
}

TEST_F(PackageManagerClient, DetailsAreRangeAndTimeChecked) {
  service.addPackage(nlohmann::json::parse(R"({"id":"rt"})"),
                     nlohmann::json::parse(R"({"apps":[{"name":"control","active":true}],"installed-size":2147483647,
                                              "install-date":"2026-12-01T10:00:00+01:00"})"));
  service.addPackage(nlohmann::json::parse(R"({"id":"big"})"), nlohmann::json::parse(R"({"installed-size":2147483648})"));
  service.addPackage(nlohmann::json::parse(R"({"id":"bad"})"), nlohmann::json::parse(R"({"install-date":"yesterday"})"));
  auto r = client->PackagesApi.GetPackageDetailsById(&ctx, "rt");
  ASSERT_FALSE(r.error) << r.error.message();
  ASSERT_EQ(r.value.Apps.size(), 1u);
  EXPECT_TRUE(r.value.Apps[0].Active);
  EXPECT_EQ(r.value.InstallDate.format(), "2026-12-01T10:00:00+01:00");
  for (const char* id : {"big", "bad"}) {
    r = client->PackagesApi.GetPackageDetailsById(&ctx, id);
    EXPECT_EQ(r.error.code(), ErrorCode::Decode) << id;
    EXPECT_NE(r.error.message().find("Snap.install"), std::string::npos) << r.error.message();
  }
}

TEST_F(PackageManagerClient, ManifestsWithAgentCommands) {
  service.addManifest(nlohmann::json::parse(
      R"({"id":"plc","apps":{"kelvane-orvanet":{"commands":["saveProject"]}},"menus":{"sidebar":[{"id":"m","items":[{"id":"n"}]}]}})"));
  auto r = client->ManifestsApi.GetManifests(&ctx);
  ASSERT_FALSE(r.error) << r.error.message();
  ASSERT_EQ(r.value.size(), 1u);
  EXPECT_EQ(r.value[0].Apps.KelvaneOrvanet.Commands, std::vector<std::string>{"saveProject"});
  EXPECT_EQ(r.value[0].Menus.Sidebar.at(0).Items.at(0).Id, "n");
  auto icon = client->PackagesApi.GetPackageIcon(&ctx, "plc");
  ASSERT_FALSE(icon.error) << icon.error.message();
  EXPECT_EQ(icon.value.substr(0, 4), "\x89PNG");
}
