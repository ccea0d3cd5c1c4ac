// The motion system's unsaved flag as a client on a booted machine meets it:
// product coordinate systems added or removed through their nodes are
// changes of the system configuration that no save has written yet.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include <string>

namespace machine_test {
namespace {

const std::string SAVE = R"({"configurationPath": "", "id": "whole", "phase": "save"})";
const std::string SETS = "motion/cfg/coord-systems/pcs/sets";

class MotionUnsavedTest : public MachineSteps {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
    ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  }
  // The flag as read, or a failure of the read.
  ::testing::AssertionResult unsaved(bool expected) {
    const Answer a = machine.read("motion/cfg/unsaved");
    if (!a.ok()) return ::testing::AssertionFailure() << "read: " << a.text;
    if (!a.value.contains("value") || !a.value["value"].is_boolean()) {
      return ::testing::AssertionFailure() << "value: " << a.value.dump();
    }
    if (a.value["value"].get<bool>() != expected) return ::testing::AssertionFailure() << a.value.dump();
    return ::testing::AssertionSuccess();
  }
  void saveAll() {
    const Answer saved = machine.create("motion/admin/cfg/save", SAVE);
    ASSERT_TRUE(saved.ok()) << saved.text << machine.output();
  }
};

TEST_F(MotionUnsavedTest, AddingAndRemovingACoordinateSystemIsUnsaved) {
  ASSERT_NO_FATAL_FAILURE(saveAll());
  EXPECT_TRUE(unsaved(false));

  const Answer added = machine.create(SETS, R"({"name": "P1"})");
  ASSERT_TRUE(added.ok()) << added.text;
  EXPECT_TRUE(unsaved(true)) << "a set added";
  ASSERT_NO_FATAL_FAILURE(saveAll());
  EXPECT_TRUE(unsaved(false)) << "saved";

  const Answer removed = remove(SETS + "/P1");
  ASSERT_TRUE(removed.ok()) << removed.text;
  EXPECT_TRUE(unsaved(true)) << "a set removed";
  ASSERT_NO_FATAL_FAILURE(saveAll());
  EXPECT_TRUE(unsaved(false)) << "saved";
}

}  // namespace
}  // namespace machine_test
