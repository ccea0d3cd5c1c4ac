#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "launcher.h"
#include "test_support.h"

namespace plc::system {
namespace {

namespace fs = std::filesystem;
using test::JournalCapture;
using test::TempDir;

class ScriptedIdm : public comm::idm::client::ICommIdmClient2Cm {
 public:
  std::atomic<int> calls{0};
  int answerAtCall = 1;  // 0: never
  comm::idm::client::IdmStatus checkPassword(const std::string&, const std::string&) override {
    return comm::idm::client::IDM_OK;
  }
  comm::idm::client::IdmStatus getIdmDataBase(comm::idm::client::IdmDataBase&) override {
    int n = ++calls;
    return answerAtCall != 0 && n >= answerAtCall ? comm::idm::client::IDM_OK
                                                  : static_cast<comm::idm::client::IdmStatus>(1);
  }
  comm::idm::client::IdmStatus getScopePlcAdminUsers(std::vector<comm::idm::client::IdmUser>&) override {
    return comm::idm::client::IDM_OK;
  }
  comm::idm::client::IdmStatus getScopePlcAdminGroups(std::vector<comm::idm::client::IdmGroup>&) override {
    return comm::idm::client::IDM_OK;
  }
  comm::idm::client::IdmStatus getScopeDevAdminUsers(std::vector<comm::idm::client::IdmUser>&) override {
    return comm::idm::client::IDM_OK;
  }
};

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("SNAP_COMMON");
    ::unsetenv("SNAP_DATA");
  }
  void TearDown() override {
    ::unsetenv("SNAP_COMMON");
    ::unsetenv("SNAP_DATA");
  }
  TempDir dir;
  JournalCapture journal;
  ScriptedIdm idm;
  Launcher launcher;
};

TEST_F(LauncherTest, WithoutSnapCommonOrSnapDataTheStartFailsAndCreatesNothing) {
  EXPECT_EQ(Launcher::START_STOP_FAILED, launcher.start());
  EXPECT_TRUE(journal.contains("Failed to get environment variable: 'SNAP_COMMON'"));
  ::setenv("SNAP_COMMON", "", 1);
  EXPECT_EQ(Launcher::START_STOP_FAILED, launcher.start());

  std::string common = dir.path() + "/common";
  ::setenv("SNAP_COMMON", common.c_str(), 1);
  EXPECT_EQ(Launcher::START_STOP_FAILED, launcher.start());
  EXPECT_TRUE(journal.contains("Failed to get environment variable: 'SNAP_DATA'"));
  EXPECT_EQ(common + "/plc", launcher.getRootPathPermanent());

  ::setenv("SNAP_DATA", (dir.path() + "/data").c_str(), 1);
  EXPECT_EQ(Launcher::START_STOP_FAILED, launcher.start());
  EXPECT_TRUE(journal.contains("Persistence helper not available"));
  EXPECT_FALSE(fs::exists(common + "/plc"));
  EXPECT_FALSE(launcher.plcSystem()->active());
}

TEST_F(LauncherTest, IdentityWait) {
  EXPECT_EQ(PLC_E_CREATE_INSTANCE, launcher.waitUntilIdentityManagerIsAvailable());
  EXPECT_TRUE(journal.contains("No client for identity manager available"));

  launcher.setIdmClient(&idm);
  launcher.setIdentityWait(std::chrono::milliseconds(300), std::chrono::milliseconds(20));
  EXPECT_EQ(PLC_S_OK, launcher.waitUntilIdentityManagerIsAvailable());
  EXPECT_EQ(1, idm.calls.load());
  EXPECT_TRUE(journal.contains("identity manager is available, waiting time = 0 seconds"));

  idm.calls = 0;
  idm.answerAtCall = 3;
  EXPECT_EQ(PLC_S_OK, launcher.waitUntilIdentityManagerIsAvailable());
  EXPECT_EQ(3, idm.calls.load());

  idm.calls = 0;
  idm.answerAtCall = 0;
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(PLC_E_LOCK_TIMEOUT, launcher.waitUntilIdentityManagerIsAvailable());
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
  EXPECT_GE(idm.calls.load(), 2);
  EXPECT_TRUE(journal.contains("identity manager is not available, waiting time = 0 seconds"));
}

TEST_F(LauncherTest, EnvironmentVariables) {
  std::string value = "stale";
  EXPECT_FALSE(Launcher::getEnvVar("SNAP_DATA", value));
  EXPECT_TRUE(value.empty());
  ::setenv("SNAP_DATA", "/x", 1);
  EXPECT_TRUE(Launcher::getEnvVar("SNAP_DATA", value));
  EXPECT_EQ("/x", value);
}

}  // namespace
}  // namespace plc::system

namespace plc::system {
namespace {

TEST_F(LauncherTest, TheExternalPouTableRefusesANullHandleOrNameAndForwardsToTheRegistry) {
  IExtPou* pou = &launcher;
  int probe = 0;
  EXPECT_EQ(4, registerExtPou(nullptr, "Probe", &probe, 1, 1));
  EXPECT_TRUE(journal.contains("Invalid handle (nullptr)"));
  EXPECT_EQ(4, registerExtPou(pou, nullptr, &probe, 1, 1));
  EXPECT_EQ(4, unregisterExtPou(nullptr, "Probe", &probe, 1, 1));
  EXPECT_EQ(4, unregisterAllExtPou(nullptr));
  ASSERT_EQ(0, registerExtPou(pou, "LauncherProbe", &probe, 1, 1));
  EXPECT_NE(0, registerExtPou(pou, "LauncherProbe", &probe, 1, 1));  // a duplicate
  EXPECT_EQ(0, unregisterExtPou(pou, "LauncherProbe", &probe, 1, 1));
  EXPECT_EQ(0, unregisterAllExtPou(pou));
}

}  // namespace
}  // namespace plc::system
