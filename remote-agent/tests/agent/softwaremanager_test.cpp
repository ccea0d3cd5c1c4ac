// The software manager against the package-manager stand-in.
#include "orvanet/softwaremanager/softwaremanager.h"

#include <gtest/gtest.h>

#include <atomic>

#include "../test_support.h"
#include "platform/devservices/package_manager.h"

namespace dev = platform::devservices;
using namespace std::chrono_literals;

namespace {

struct SoftwareManagerTest : ::testing::Test {
  orvanet_test::TempDir dir;
  dev::TestCa ca{dir.path()};
  dev::PackageManager pm{ca};
  std::atomic<int> tokensFetched{0};
  std::string token = "tok-1";
  std::shared_ptr<orvanet::devices::ordixcore::SoftwareManager> sm;

  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(pm.start());
    pm.setAccessToken("tok-1");
    pm.setStepDuration(1ms);
    pm.setServiceState(true);
    orvanet::softwaremanager::Options o;
    o.host = "127.0.0.1:" + std::to_string(pm.port());
    o.httpClient = orvanet_test::httpsClient(ca);
    o.fetchToken = [this](std::string& t) {
      ++tokensFetched;
      t = token;
      return orvanet::errors::Error{};
    };
    o.retryDelay = 1ms;
    o.taskPoll = 1ms;
    sm = orvanet::softwaremanager::NewSoftwareManager(o);
  }
};

TEST_F(SoftwareManagerTest, InstallFromTheStoreRunsATaskToItsEnd) {
  std::string task;
  ASSERT_FALSE(sm->InstallSoftware("snap_abc", "1.2.3", "store:///stable/12", "", task));
  ASSERT_FALSE(task.empty());
  EXPECT_FALSE(sm->WaitForTaskReady(task));
  auto created = pm.createdTasks();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["action"], "install");
  EXPECT_EQ(created[0]["parameters"]["location"], "store:///stable/12");
  EXPECT_EQ(created[0]["parameters"]["version"], "1.2.3");

  pm.setNextTaskFails(true, "disk full");
  ASSERT_FALSE(sm->UninstallSoftware("snap_abc", task));
  auto e = sm->WaitForTaskReady(task);
  EXPECT_EQ(e.message(), "disk full");
}

TEST_F(SoftwareManagerTest, InstalledPackageIsAnUpdateAndOutsideServiceStateIsRefused) {
  pm.addPackage({{"id", "snap_abc"}, {"name", "snap_abc"}, {"release", {{"version", "1"}, {"location", "store:///s/1"}}}});
  std::string task;
  ASSERT_FALSE(sm->InstallSoftware("snap_abc", "2", "store:///s/2", "", task));
  EXPECT_EQ(pm.createdTasks().back()["action"], "update");
  pm.setServiceState(false);
  auto e = sm->InstallSoftware("snap_abc", "3", "store:///s/3", "", task);
  EXPECT_EQ(e.message(), "system must be in state 'SERVICE' to execute this task");
  // Not from the store: refused with a clear error, no task made.
  const auto before = pm.createdTasks().size();
  EXPECT_TRUE(sm->InstallSoftware("snap_abc", "3", "https://files/urn:x", "CERTIFICATE", task));
  EXPECT_EQ(pm.createdTasks().size(), before);
}

TEST_F(SoftwareManagerTest, UnauthorizedRefreshesTheTokenAndRetries) {
  pm.setAccessToken("tok-2");
  token = "tok-2";
  const int before = tokensFetched.load();
  std::string task;
  ASSERT_FALSE(sm->UninstallSoftware("snap_abc", task));
  EXPECT_EQ(tokensFetched.load(), before + 1);
}

TEST_F(SoftwareManagerTest, SoftwareListTakesChannelAndRevisionFromStoreLocations) {
  pm.addPackage({{"id", "a"}, {"name", "a"}, {"summary", "A"}, {"required", true},
                 {"release", {{"version", "1.0"}, {"location", "store:///latest/stable/42"}}}});
  pm.addPackage({{"id", "b"}, {"name", "b"}, {"release", {{"version", "2.0"}, {"location", "/tmp/b.app"}}}});
  pm.addPackage({{"id", "c"}, {"name", "c"}, {"release", {{"version", "3.0"}, {"location", "store://"}}}});
  std::vector<nlohmann::json> list;
  ASSERT_FALSE(sm->ListSoftware(list));
  ASSERT_EQ(list.size(), 3u);
  std::map<std::string, nlohmann::json> byName;
  for (auto& j : list) byName[j["name"]] = j;
  EXPECT_EQ(byName["a"]["channel"], "latest/stable");
  EXPECT_EQ(byName["a"]["revision"], 42);
  EXPECT_EQ(byName["a"]["required"], true);
  EXPECT_EQ(byName["a"]["description"], "A");
  EXPECT_EQ(byName["b"]["channel"], "local");
  EXPECT_EQ(byName["b"]["revision"], 0);
  EXPECT_EQ(byName["c"]["channel"], "");
}

TEST_F(SoftwareManagerTest, ServiceModeThroughTheControlService) {
  pm.addPackage({{"id", "snap_kelvane-tessarine"}, {"name", "snap_kelvane-tessarine"}},
                {{"apps", {{{"name", "control"}, {"active", true}}}}});
  EXPECT_FALSE(sm->IsServiceModeActive());
  ASSERT_FALSE(sm->SetServiceMode(true));
  auto created = pm.createdTasks();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["action"], "stop");
  EXPECT_EQ(created[0]["parameters"]["service"], "kelvane-tessarine.control");
  EXPECT_EQ(created[0]["parameters"]["disable"], "true");
}

}  // namespace
