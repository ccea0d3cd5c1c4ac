// The unsaved flags of the motion configuration as a client on a booted
// machine meets them: one flag per axis, and the system-wide one over the
// configurations of every motion object.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include <flatbuffers/flatbuffers.h>

#include <string>

#include "metadata_generated.h"

namespace machine_test {
namespace {

namespace dl = comm::datalayer;

const std::string SAVE = R"({"configurationPath": "", "id": "whole", "phase": "save"})";
const std::string SETS = "motion/cfg/coord-systems/pcs/sets";
const std::string GLOBAL = "motion/cfg/unsaved";
const std::string X1 = "motion/axs/X1/cfg/unsaved";
const std::string X2 = "motion/axs/X2/cfg/unsaved";

class MotionUnsavedTest : public MachineSteps {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
    ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  }
  // The flag at `address` as read, or a failure of the read.
  ::testing::AssertionResult unsaved(const std::string& address, bool expected) {
    const Answer a = machine.read(address);
    if (!a.ok()) return ::testing::AssertionFailure() << address << " read: " << a.text;
    if (!a.value.contains("value") || !a.value["value"].is_boolean()) {
      return ::testing::AssertionFailure() << address << " value: " << a.value.dump();
    }
    if (a.value["value"].get<bool>() != expected) return ::testing::AssertionFailure() << address << a.value.dump();
    return ::testing::AssertionSuccess();
  }
  void saveAll() {
    const Answer saved = machine.create("motion/admin/cfg/save", SAVE);
    ASSERT_TRUE(saved.ok()) << saved.text << machine.output();
  }
};

TEST_F(MotionUnsavedTest, FlagsFollowTheChangesOfTheMotionObjects) {
  ASSERT_NO_FATAL_FAILURE(saveAll());
  for (const std::string& address : {GLOBAL, X1, X2}) EXPECT_TRUE(unsaved(address, false));

  const Answer limit = machine.write("motion/axs/X1/cfg/lim/vel-pos", "4500.0");
  ASSERT_TRUE(limit.ok()) << limit.text;
  EXPECT_TRUE(unsaved(X1, true));
  EXPECT_TRUE(unsaved(X2, false)) << "another axis stays saved";
  EXPECT_TRUE(unsaved(GLOBAL, true));
  ASSERT_NO_FATAL_FAILURE(saveAll());
  for (const std::string& address : {GLOBAL, X1, X2}) EXPECT_TRUE(unsaved(address, false)) << "saved";

  // The system-wide flag covers the motion objects, not the system
  // configuration itself.
  const Answer added = machine.create(SETS, R"({"name": "P1"})");
  ASSERT_TRUE(added.ok()) << added.text;
  EXPECT_TRUE(unsaved(GLOBAL, false)) << "a coordinate system added";
  const Answer removed = remove(SETS + "/P1");
  ASSERT_TRUE(removed.ok()) << removed.text;
  EXPECT_TRUE(unsaved(GLOBAL, false)) << "a coordinate system removed";
}

TEST_F(MotionUnsavedTest, FlagsAreReadOnlyAndNameAMissingAxis) {
  const Answer missing = machine.read("motion/axs/X9/cfg/unsaved");
  EXPECT_TRUE(static_cast<int32_t>(missing.result) < 0);
  EXPECT_NE(missing.text.find("Can not read configuration: motion/axs/X9/cfg/unsaved"), std::string::npos)
      << missing.text;

  const struct {
    std::string address;
    std::string description;
  } rows[] = {{GLOBAL, "is global configuration unsaved?"}, {X1, "is axis configuration unsaved?"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address);
    const Answer written = machine.write(row.address, "false");
    EXPECT_EQ(written.result, dl::DL_UNSUPPORTED) << written.text;
    EXPECT_NE(written.text.find("not implemented"), std::string::npos) << written.text;

    Variant value;
    ASSERT_TRUE(static_cast<int32_t>(machine.client().metadataSync(row.address, &value, "")) >= 0);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
    const auto* meta = flatbuffers::GetRoot<dl::Metadata>(value.getData());
    EXPECT_EQ(static_cast<int>(meta->nodeClass()), 3);
    EXPECT_EQ(meta->description()->str(), row.description);
    ASSERT_NE(meta->operations(), nullptr);
    EXPECT_TRUE(meta->operations()->read());
    EXPECT_FALSE(meta->operations()->write());
    std::string readType;
    bool writeType = false;
    for (size_t i = 0; meta->references() != nullptr && i < meta->references()->size(); ++i) {
      const auto* r = meta->references()->Get(i);
      if (r->type()->str() == "readType") readType = r->targetAddress()->str();
      if (r->type()->str() == "writeType") writeType = true;
    }
    EXPECT_EQ(readType, "types/datalayer/bool8");
    EXPECT_FALSE(writeType);
  }
}

}  // namespace
}  // namespace machine_test
