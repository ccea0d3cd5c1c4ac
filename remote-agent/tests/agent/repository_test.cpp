#include "orvanet/repository/repository.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "agent_fixture.h"

namespace {

using orvanet::models::HistoryEntry;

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
  EXPECT_TRUE(repo->StoreCommandHistory({}));
  EXPECT_TRUE(repo->StoreCommandPolicies({}));
  EXPECT_FALSE(std::filesystem::exists(folder));
  std::filesystem::remove_all(dir);
}

}  // namespace
