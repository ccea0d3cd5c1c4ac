// The child's output is drained while the test does something else: a
// child that writes more than a pipe holds still runs to its end before the
// test first waits, and nothing it wrote is lost.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/host_child.h"
#include "testing/temp_folder.h"

namespace {

using testing_support::HostChild;

class HostChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing_support::tempPattern("host_child_XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // True once `path` exists, without touching the child's output.
  static bool appears(const std::filesystem::path& path, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (std::filesystem::exists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::filesystem::path dir;
};

struct Flood {
  const char* name;
  const char* redirect;  // where the flood goes
  size_t outLines;       // lines expected on standard output, "done" included
};

class HostChildFloodTest : public HostChildTest, public ::testing::WithParamInterface<Flood> {};

// 200000 lines of 5 bytes: about sixteen times what a pipe holds.
TEST_P(HostChildFloodTest, ChildWritingMoreThanAPipeHoldsEndsBeforeTheTestWaits) {
  const std::filesystem::path marker = dir / "written";
  HostChild host;
  const std::string script = std::string("yes line | head -n 200000 ") + GetParam().redirect +
                             "; touch \"$0\"; echo done";
  ASSERT_TRUE(host.start("/bin/sh", {"-c", script, marker.string()}));
  ASSERT_TRUE(appears(marker)) << "the child blocked on a full pipe";
  ASSERT_TRUE(host.readUntil("done", 5000));
  EXPECT_EQ(host.finish(false, 5000), 0);
  EXPECT_EQ(host.lines().size(), GetParam().outLines);
  EXPECT_EQ(host.droppedLines(), 0u);
  if (GetParam().outLines == 1) EXPECT_EQ(host.errors().size(), 200000u * 5u);
  else EXPECT_EQ(host.lines()[199999], "line");
}

INSTANTIATE_TEST_SUITE_P(Streams, HostChildFloodTest,
                         ::testing::Values(Flood{"StandardOutput", "", 200001},
                                           Flood{"StandardError", ">&2", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostChildTest, ViewChangesOnlyWhileTheTestWaits) {
  HostChild host;
  ASSERT_TRUE(host.start("/bin/sh", {"-c", "echo first; sleep 0.2; echo second; sleep 5"}));
  ASSERT_TRUE(host.readUntil("first", 5000));
  const auto seen = host.lines().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(host.lines().size(), seen);
  EXPECT_EQ(host.position("second"), -1);
  ASSERT_TRUE(host.readUntil("second", 5000));
  EXPECT_LT(host.position("first"), host.position("second"));
  EXPECT_NE(host.finish(true, 5000), 0);  // ended by SIGTERM, no exit code
}

TEST_F(HostChildTest, EndOfOutputEndsTheWaitEarly) {
  HostChild host;
  ASSERT_TRUE(host.start("/bin/sh", {"-c", "echo only; printf unfinished"}));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(host.readUntil("never", 10000));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_EQ(host.position("only"), 0);
  EXPECT_EQ(host.position("unfinished"), -1);  // a line is only what ends
  EXPECT_EQ(host.finish(false, 5000), 0);
}

// Left unread beyond the bound, the oldest lines give way to the newest.
TEST_F(HostChildTest, BoundKeepsTheNewestLinesAndCountsTheDropped) {
  const std::filesystem::path marker = dir / "written";
  HostChild host(4096);
  ASSERT_TRUE(host.start("/bin/sh", {"-c", "seq 1 20000; touch \"$0\"; echo done", marker.string()}));
  ASSERT_TRUE(appears(marker));
  ASSERT_TRUE(host.readUntil("done", 5000));
  EXPECT_GT(host.droppedLines(), 0u);
  EXPECT_EQ(host.lines().size() + host.droppedLines(), 20001u);
  EXPECT_EQ(host.position("1"), -1);
  EXPECT_GE(host.position("20000"), 0);
  EXPECT_EQ(host.finish(false, 5000), 0);
}

TEST_F(HostChildTest, MissingProgramFailsToStart) {
  HostChild host;
  EXPECT_FALSE(host.start((dir / "missing").string(), {}));
  EXPECT_FALSE(host.readUntil("anything", 200));
  EXPECT_EQ(host.finish(true, 200), -1);
}

}  // namespace
