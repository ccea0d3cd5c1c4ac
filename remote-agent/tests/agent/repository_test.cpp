#include "orvanet/repository/repository.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "agent_fixture.h"

namespace {

using orvanet::models::HistoryEntry;
using orvanet::models::Device;
using orvanet::models::Policy;

Device deviceNamed(const std::string& name) {
  Device d;
  d.Name = name;
  d.Id = "urn:" + name;
  d.Url = "https://portal.example";
  d.Certificate = "device.crt";
  d.Privatekey = "device.key";
  d.Tunnel = orvanet::models::Tunnel{};
  return d;
}

// The folder is made with the repository; a history goes to the file oldest
// first, whatever order the caller gives.
TEST(FileBasedRepo, MakesItsFolderAndWritesTheHistoryOldestFirst) {
  const std::string dir = agent_test::freshDir();
  ASSERT_FALSE(dir.empty());
  const std::string folder = dir + "/repo/sub";
  auto repo = orvanet::repository::NewFileBasedRepo(folder, dir + "/template.json");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  std::vector<HistoryEntry> history(3);
  const int64_t seconds[] = {300, 100, 200};
  const char* ids[] = {"c", "a", "b"};
  for (size_t i = 0; i < 3; ++i) {
    history[i].Id = ids[i];
    history[i].Timestamp.seconds = seconds[i];
  }
  ASSERT_FALSE(repo->StoreCommandHistory(history));
  // The caller's own list is sorted too.
  EXPECT_EQ(history[0].Id, "a");
  EXPECT_EQ(history[2].Id, "c");
  std::vector<HistoryEntry> back;
  ASSERT_FALSE(repo->GetCommandHistory(back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].Id, "a");
  EXPECT_EQ(back[1].Id, "b");
  EXPECT_EQ(back[2].Id, "c");
  std::filesystem::remove_all(dir);
}

// The folder is made once, with the repository: a store into a folder
// removed since fails, says so, and makes no folder.
TEST(FileBasedRepo, StoreIntoAVanishedFolderFailsAndMakesNoFolder) {
  const std::string dir = agent_test::freshDir();
  ASSERT_FALSE(dir.empty());
  const std::string folder = dir + "/repo";
  auto repo = orvanet::repository::NewFileBasedRepo(folder, dir + "/template.json");
  std::filesystem::remove_all(folder);
  testing::internal::CaptureStdout();
  const auto stored = repo->StoreDevices({});
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(stored);
  EXPECT_EQ(printed.rfind("Can't open file " + folder + "/devices.json: ", 0), 0u) << printed;
  std::vector<HistoryEntry> none;
  EXPECT_TRUE(repo->StoreCommandHistory(none));
  EXPECT_TRUE(repo->StoreCommandPolicies({}));
  EXPECT_FALSE(std::filesystem::exists(folder));
  std::filesystem::remove_all(dir);
}

// What the files hold, byte for byte where the layout is fixed.
TEST(FileBasedRepo, FilesHoldTheirLayout) {
  const std::string dir = agent_test::freshDir();
  ASSERT_FALSE(dir.empty());
  auto repo = orvanet::repository::NewFileBasedRepo(dir, dir + "/template.json");
  const std::string devicesFile = dir + "/devices.json";

  struct Case {
    const char* what;
    std::vector<Device> devices;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {"no devices", {}, {}, {}},
      {"empty texts and false flags left out",
       {deviceNamed("longer-one"), deviceNamed("second")},
       {"\"tunnel\": {\n      \"active\": false\n    }", "\"supportedCommands\": null"},
       {"isMainDevice", "description", "\"url\": \"\"", "isclaimed", "deviceType", "ipaddress"}},
      {"a shorter list replaces a longer one", {deviceNamed("s")}, {"\"name\": \"s\""}, {"longer-one", "second"}},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(repo->StoreDevices(c.devices)) << c.what;
    const std::string text = agent_test::readFile(devicesFile);
    if (c.devices.empty()) {
      EXPECT_EQ(text, "[]") << c.what;
    }
    for (const auto& want : c.present) EXPECT_NE(text.find(want), std::string::npos) << c.what << ": " << text;
    for (const auto& unwanted : c.absent) EXPECT_EQ(text.find(unwanted), std::string::npos) << c.what << ": " << text;
    std::vector<Device> back{deviceNamed("stale")};
    ASSERT_FALSE(repo->GetDevices(back)) << c.what;
    EXPECT_EQ(back.size(), c.devices.size()) << c.what;
  }
  // A file holding null reads as no devices.
  agent_test::writeFile(devicesFile, "null");
  std::vector<Device> back{deviceNamed("stale")};
  ASSERT_FALSE(repo->GetDevices(back));
  EXPECT_TRUE(back.empty());

  const std::map<std::string, std::vector<Policy>> policies = {
      {"dev", {Policy{"INSTALL_SOFTWARE", "ACCEPT"}, Policy{"UPDATE_TUNNEL", "ASK_USER"}}}};
  ASSERT_FALSE(repo->StoreCommandPolicies(policies));
  EXPECT_EQ(agent_test::readFile(dir + "/policies.yaml"),
            "{\n\"dev\": [\n{\n\"commandType\": \"INSTALL_SOFTWARE\",\n\"commandAction\": \"ACCEPT\"\n},\n"
            "{\n\"commandType\": \"UPDATE_TUNNEL\",\n\"commandAction\": \"ASK_USER\"\n}\n]\n}");

  std::vector<HistoryEntry> history(1);
  history[0].Id = "c1";
  history[0].ResponseCommand = orvanet::models::InternalResponseCommandForDevice{};
  ASSERT_FALSE(repo->StoreCommandHistory(history));
  EXPECT_NE(agent_test::readFile(dir + "/commandhistory.yaml").find("\"TaskId\": \"\""), std::string::npos);
  std::filesystem::remove_all(dir);
}

// The real file system, except that writing devices.json fails.
class FailingWrites final : public orvanet::utils::OsFunctions {
 public:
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
  orvanet::errors::Error UpdateToken(std::string& t) const override { return os.UpdateToken(t); }
  orvanet::errors::Error WriteFile(const std::string& p, const std::string& d, mode_t m) const override {
    if (failing) return orvanet::errors::Error(orvanet::errors::Code::Io, message);
    return os.WriteFile(p, d, m);
  }
  bool failing = false;
  std::string message = "no space left on device";

 private:
  const orvanet::utils::OsFunctions& os = orvanet::utils::Os();
};

// Truncating devices.json before writing it would leave it empty when the
// write fails: the stored devices stay whole instead.
TEST(FileBasedRepo, AFailedStoreKeepsTheStoredDevices) {
  const std::string dir = agent_test::freshDir();
  ASSERT_FALSE(dir.empty());
  FailingWrites os;
  auto repo = orvanet::repository::NewFileBasedRepo(dir, dir + "/template.json", os);
  ASSERT_FALSE(repo->StoreDevices({deviceNamed("kept")}));
  const std::string before = agent_test::readFile(dir + "/devices.json");
  os.failing = true;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(repo->StoreDevices({deviceNamed("new-one"), deviceNamed("other")}));
  (void)testing::internal::GetCapturedStdout();
  EXPECT_EQ(agent_test::readFile(dir + "/devices.json"), before);
  std::filesystem::remove_all(dir);
}

// A failed store says which step failed, as the OS functions name it: the
// file not made, its bytes not written; a failed sync says nothing.
TEST(FileBasedRepo, AFailedStoreSaysWhichStepFailed) {
  const std::string dir = agent_test::freshDir();
  ASSERT_FALSE(dir.empty());
  FailingWrites os;
  auto repo = orvanet::repository::NewFileBasedRepo(dir, dir + "/template.json", os);
  const std::string file = dir + "/devices.json";
  const std::pair<std::string, std::string> cases[] = {
      {"create temporary file for " + file + ": Permission denied",
       "Can't open file " + file + ": create temporary file for " + file + ": Permission denied\n"},
      {"write " + file + ": No space left on device",
       "Failed to write at beginning: write " + file + ": No space left on device\n"},
      {"fsync " + file + ": Input/output error", ""},
      {"rename " + file + ": Permission denied", ""},
  };
  os.failing = true;
  for (const auto& [error, line] : cases) {
    os.message = error;
    testing::internal::CaptureStdout();
    const auto stored = repo->StoreDevices({deviceNamed("d")});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line) << error;
    EXPECT_EQ(stored.message(), error);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
