// The axis commands the drive's axis profile must carry out itself, sent by a
// client to the booted machine. The CANopen profile of the segment's drives
// lacks them: what a client sees when it asks for one anyway.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "machine_steps.h"

namespace machine_test {
namespace {

class AxisSercosCommandsTest : public MachineSteps {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }
  void TearDown() override {
    if (machine.host().running()) {
      EXPECT_EQ(machine.stop(), 0) << machine.output();
    }
  }
  std::string cmdState(const std::string& axis, std::uint64_t id) {
    return machine.text("motion/axs/" + axis + "/state/cmd-state/" + std::to_string(id));
  }
  Json diagnosis(const std::string& axis) { return machine.read("motion/axs/" + axis + "/state/diag-info").value; }
  bool logged(const std::string& line) {
    return eventually([&] { return machine.output().find(line) != std::string::npos; }, kEventCapMs);
  }
};

// The CANopen profile sets no absolute position: the command is taken, its
// job fails at the drive and aborts, the axis stops in ERRORSTOP where it
// was, and the profile's cause is named in the trace. The job sets no codes
// of its own, so the axis' diagnosis is the kernel's "codes not set" pair.
TEST_F(AxisSercosCommandsTest, SetPosAbsOnCanOpenAxisEndsNotImplemented) {
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  const double before = position("X1");
  const Answer a = machine.create("motion/axs/X1/cmd/set-pos-abs", R"({"buffered": true, "position": 50.0})");
  ASSERT_TRUE(a.ok() && a.value.contains("value")) << a.text;
  const std::uint64_t id = a.value["value"].get<std::uint64_t>();
  EXPECT_TRUE(eventually([&] { return cmdState("X1", id) == "ABORTED"; }, kEventCapMs)) << cmdState("X1", id);
  EXPECT_TRUE(eventually([&] { return plcopen("X1") == "ERRORSTOP"; }, kEventCapMs)) << plcopen("X1");
  EXPECT_EQ(position("X1"), before) << "no new position";
  const Json d = diagnosis("X1");
  EXPECT_EQ(d.value("diagMain", 0u), 0x090F2040u) << d.dump();
  EXPECT_EQ(d.value("diagDetail", 0u), 0x0C560270u) << d.dump();
  EXPECT_EQ(d.value("diagDescr", std::string()), "Diagnosis codes have not been set") << d.dump();
  EXPECT_EQ(d.value("objName", std::string()), "X1") << d.dump();
  EXPECT_TRUE(logged("Name: X1; Type: CoE; Addr: 1001; SetAbsolutPosition not implemented.")) << machine.output();
  EXPECT_TRUE(logged("JobObjSetAbsPos::onExecute(): set absolute position failed")) << machine.output();
  // A reset clears the error; the axis can be powered again.
  const Answer reset = machine.create("motion/axs/X1/cmd/reset", "");
  ASSERT_TRUE(reset.ok()) << reset.text;
  EXPECT_TRUE(eventually([&] { return plcopen("X1") == "STANDSTILL" || plcopen("X1") == "DISABLED"; }, kEventCapMs))
      << plcopen("X1");
}

}  // namespace
}  // namespace machine_test
