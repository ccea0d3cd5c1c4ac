/*
 * Checks how BundleMgr registers, removes and re-registers bundles, how it formats their versions
 * and what it traces on the way. The version helper builds the registration records, and
 * CountingSystem takes the place of the system so that a test can count the clean-ups a removal
 * sets off. The two tests that register bundles each drive one manager through a fixed sequence in
 * which a step relies on the records left by earlier steps, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/system/bundle_mgr.h"
#include "null_system.h"
#include "trace_recorder.h"

using namespace motion::core;

namespace {

// Leave the text empty to have the manager build the version string from the numbers and the
// branch. The application is the same in all records made here.
ComponentVersionAdd version(const char* name, std::int32_t major, std::int32_t minor, std::int32_t patch,
                            std::int32_t build, const char* branch, const char* text = "") {
  ComponentVersionAdd v;
  v.bundleName = name;
  v.application = "app.motion";
  v.major = major;
  v.minor = minor;
  v.patch = patch;
  v.build = build;
  v.branch = branch;
  v.versionText = text;
  return v;
}

TEST(BundleMgrTest, VersionStrings) {
  struct Case {
    ComponentVersionAdd v;
    const char* text;
  };
  const std::vector<Case> cases = {
      {version("a", 3, 8, 14, 0, "unknown_branch", "3.8.14-unknown_branch-unknown_commit.0"),
       "3.8.14-unknown_branch-unknown_commit.0"},
      {version("a", 3, 8, 14, 0, "unknown_branch"), "3.8.14-unknown_branch.0"},
      {version("a", 3, 8, 14, 0, "master"), "3.8.14"},
      {version("a", 3, 8, 14, 0, ""), "3.8.14.0"},
      {version("a", -1, 0, 2, 7, "dev"), "-1.0.2-dev.7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BundleMgr::getBundleVersionString(c.v), c.text);
  }
}

// Counts how often the manager clears the whole system.
class CountingSystem : public kernel_test::NullSystem {
 public:
  void cleanUpWholeSystem() override { ++cleanUps; }
  int cleanUps = 0;
};

TEST(BundleMgrTest, RegisterRemoveAndRegisterAgain) {
  CountingSystem system;
  int& cleanUps = system.cleanUps;
  BundleMgr mgr(&system);
  // With no records there is no inactive one, so an empty manager counts as fully active.
  EXPECT_TRUE(mgr.allBundlesAreActive());
  EXPECT_FALSE(mgr.removeBundle("com.velorkelvane.motion.robotics")) << "never added";
  EXPECT_FALSE(mgr.removeBundle(nullptr));
  EXPECT_EQ(cleanUps, 0);

  ASSERT_TRUE(mgr.addBundle(version("com.velorkelvane.motion.robotics", 1, 2, 3, 4, "master")));
  ASSERT_TRUE(mgr.addBundle(version("org.example.ext", 0, 1, 0, 9, "")));
  // A name that is still active is refused, and the refused 2.0.0 changes nothing: below there are
  // two records and the first still reads 1.2.3.
  EXPECT_FALSE(mgr.addBundle(version("com.velorkelvane.motion.robotics", 2, 0, 0, 0, "master")));
  auto records = mgr.getBundleVersions();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, 2);
  // Build 4 is left out because the branch is "master"; the empty branch of the other record keeps
  // its 9.
  EXPECT_EQ(records[0].versionText, "1.2.3");
  EXPECT_TRUE(records[0].active);
  EXPECT_EQ(records[1].type, 3);
  EXPECT_EQ(records[1].versionText, "0.1.0.9");

  EXPECT_TRUE(mgr.removeBundle("org.example.ext"));
  EXPECT_EQ(cleanUps, 1) << "an active extension goes: the system is cleared";
  // The record is still there but inactive, so a second removal is refused and does not clear the
  // system again.
  EXPECT_FALSE(mgr.removeBundle("org.example.ext"));
  EXPECT_EQ(cleanUps, 1);
  EXPECT_FALSE(mgr.allBundlesAreActive());

  ASSERT_TRUE(mgr.addBundle(version("org.example.ext", 0, 2, 0, 1, "")));
  // The earlier list is a copy made before the removal, so it has to be fetched again to show the
  // reused record.
  records = mgr.getBundleVersions();
  ASSERT_EQ(records.size(), 2u) << "records are never erased";
  EXPECT_EQ(records[1].versionText, "0.2.0.1");
  EXPECT_TRUE(records[1].active);
  EXPECT_TRUE(mgr.allBundlesAreActive());
}

// What the log shows of each registration and removal: the texts, their
// level and the versions they name, in the order they are written.
using BundleMgrTraced = movtest::TracedTest<::testing::Test>;
TEST_F(BundleMgrTraced, RegistrationsAndRemovalsTraceTheirVersions) {
  CountingSystem system;
  BundleMgr mgr(&system);
  ASSERT_TRUE(mgr.addBundle(version("com.velorkelvane.motion.sync", 1, 2, 3, 4, "master")));
  const struct {
    const char* what;
    std::function<bool()> op;
    bool result;
    std::vector<std::pair<std::uint32_t, std::string>> traces;
  } cases[] = {
      {"new bundle", [&] { return mgr.addBundle(version("org.example.ext", 0, 1, 0, 9, "")); }, true,
       {{movtest::MSG, "Bundle org.example.ext is added (new installed version: 0.1.0.9)"}}},
      {"active bundle again", [&] { return mgr.addBundle(version("org.example.ext", 0, 2, 0, 0, "dev")); }, false,
       {{movtest::ERR, "Bundle org.example.ext already added (existing version: 0.1.0.9; new version: 0.2.0-dev.0)"}}},
      {"never added", [&] { return mgr.removeBundle("org.example.none"); }, false,
       {{movtest::MSG, "Bundle org.example.none cannot be removed; it was never added"}}},
      {"active bundles removed",
       [&] { return mgr.removeBundle("org.example.ext") && mgr.removeBundle("com.velorkelvane.motion.sync"); }, true,
       {}},
      {"removed twice", [&] { return mgr.removeBundle("org.example.ext"); }, false,
       {{movtest::ERR, "Bundle org.example.ext already have been removed"}}},
      {"one of two back", [&] { return mgr.addBundle(version("org.example.ext", 0, 3, 0, 1, "", "0.3.0-rc")); }, true,
       {{movtest::MSG,
         "Bundle org.example.ext is updated (uninstalled version: 0.1.0.9; new installed version: 0.3.0-rc)"}}},
      {"the last one back",
       [&] { return mgr.addBundle(version("com.velorkelvane.motion.sync", 1, 2, 4, 0, "master")); }, true,
       {{movtest::MSG, "Bundle com.velorkelvane.motion.sync is updated (uninstalled version: 1.2.3; new installed "
                       "version: 1.2.4)"},
        {movtest::MSG, "Set flag for LOAD/SAVE possible again"}}},
  };
  for (const auto& c : cases) {
    // Drops the lines of the row before, and at the start those of the registration ahead of the
    // loop.
    m_trace.clear();
    EXPECT_EQ(c.op(), c.result) << c.what;
    std::vector<std::pair<std::uint32_t, std::string>> written;
    for (const auto& line : m_trace.lines()) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // Other lines are ignored, which means an empty expectation says only that none of these two
      // kinds was written.
      if (line.text.rfind("Bundle ", 0) == 0 || line.text.rfind("Set flag", 0) == 0) {
        written.emplace_back(line.code, line.text);
      }
    }
    EXPECT_EQ(written, c.traces) << c.what;
  }
  EXPECT_EQ(system.cleanUps, 2) << "each active extension that went cleared the system";
  EXPECT_TRUE(mgr.allBundlesAreActive());
}

}  // namespace
