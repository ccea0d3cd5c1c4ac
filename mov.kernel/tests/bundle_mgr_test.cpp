#include <gtest/gtest.h>

#include "motion/core/system/bundle_mgr.h"
#include "null_system.h"

using namespace motion::core;

namespace {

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
  EXPECT_TRUE(mgr.allBundlesAreActive());
  EXPECT_FALSE(mgr.removeBundle("com.velorkelvane.motion.robotics")) << "never added";
  EXPECT_FALSE(mgr.removeBundle(nullptr));
  EXPECT_EQ(cleanUps, 0);

  ASSERT_TRUE(mgr.addBundle(version("com.velorkelvane.motion.robotics", 1, 2, 3, 4, "master")));
  ASSERT_TRUE(mgr.addBundle(version("org.example.ext", 0, 1, 0, 9, "")));
  EXPECT_FALSE(mgr.addBundle(version("com.velorkelvane.motion.robotics", 2, 0, 0, 0, "master")));
  auto records = mgr.getBundleVersions();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, 2);
  EXPECT_EQ(records[0].versionText, "1.2.3");
  EXPECT_TRUE(records[0].active);
  EXPECT_EQ(records[1].type, 3);
  EXPECT_EQ(records[1].versionText, "0.1.0.9");

  EXPECT_TRUE(mgr.removeBundle("org.example.ext"));
  EXPECT_EQ(cleanUps, 1) << "an active extension goes: the system is cleared";
  EXPECT_FALSE(mgr.removeBundle("org.example.ext"));
  EXPECT_EQ(cleanUps, 1);
  EXPECT_FALSE(mgr.allBundlesAreActive());

  ASSERT_TRUE(mgr.addBundle(version("org.example.ext", 0, 2, 0, 1, "")));
  records = mgr.getBundleVersions();
  ASSERT_EQ(records.size(), 2u) << "records are never erased";
  EXPECT_EQ(records[1].versionText, "0.2.0.1");
  EXPECT_TRUE(records[1].active);
  EXPECT_TRUE(mgr.allBundlesAreActive());
}

}  // namespace
