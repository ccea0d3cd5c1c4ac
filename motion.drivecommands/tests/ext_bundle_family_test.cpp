// The motion extension bundles' hand-over of their bundle name and root
// path, in the order of an activator that announces itself first.

#include <gtest/gtest.h>

#include <string>

#include "fw_test_support.h"
#include "motion/ext_bundle/ext_bundle_family.h"

namespace {

namespace fam = motion::ext_bundle;

// The captured text must hold the announcement line first and the root path error second, which
// fixes the order of the two steps.
TEST(ExtBundleFamily, TheAnnouncementComesBeforeARootPathThatCannotBeDetermined) {
  fw::Framework framework;
  // Both fields start with a text that the expectations below reject, so a start callback that
  // never assigns identity fails the test.
  fam::BundleIdentity identity{"unset", "unset"};
  testing::internal::CaptureStdout();
  std::string error;
  const long id = framework.startBundle(
      fw::test::inProcessBundle(
          [&](fw::dm::DependencyManager& manager) {
            const BundleHelper helper(manager.bundleContext());
            identity = fam::announcedIdentityOf(
                helper, [](const std::string& name) { fam::announceActivator(name, "init"); });
          },
          "", {{"Bundle-Name", "motion.drivecommands"}}),
      error);
  framework.waitIdle();
  // Capturing ends before the ASSERT, which returns on failure and would otherwise leave stdout
  // redirected.
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(id, 0) << error;
  EXPECT_EQ(out,
            "call of 'motion.drivecommands: Activator::init'...\n"
            "Error '2' while getting bundle root path.\n");
  EXPECT_EQ(identity.name, "motion.drivecommands");
  EXPECT_EQ(identity.path, "");
}

}  // namespace
