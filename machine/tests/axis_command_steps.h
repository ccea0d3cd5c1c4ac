#pragma once
// The steps the axis command tables share: one booted machine per test,
// commands sent as a client sends them and their states read back.

#include <cstdint>
#include <string>

#include "machine_steps.h"

namespace machine_test {

// A move's limits: mm/min and m/s^2 as the shipped axes count them.
inline std::string axisLimits(double vel) {
  return R"({"vel": )" + std::to_string(vel) + R"(, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0})";
}
inline std::string axisPosCmd(double pos, bool buffered, double vel) {
  return R"({"pos": )" + std::to_string(pos) + R"(, "buffered": )" + (buffered ? "true" : "false") +
         R"(, "dynLim": )" + axisLimits(vel) + "}";
}

class AxisCommandSteps : public MachineSteps {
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

  std::string address(const std::string& axis, const std::string& command) {
    return "motion/axs/" + axis + "/cmd/" + command;
  }
  Answer send(const std::string& axis, const std::string& command, const std::string& value) {
    return machine.create(address(axis, command), value);
  }
  // The command's id from an accepted request; 0 when refused.
  std::uint64_t accepted(const Answer& a) {
    EXPECT_TRUE(a.ok()) << a.text;
    return a.ok() && a.value.contains("value") ? a.value["value"].get<std::uint64_t>() : 0;
  }
  std::string cmdState(const std::string& axis, std::uint64_t id) {
    return machine.text("motion/axs/" + axis + "/state/cmd-state/" + std::to_string(id));
  }
  bool reaches(const std::string& axis, std::uint64_t id, const std::string& state) {
    return eventually([&] { return cmdState(axis, id) == state; }, kEventCapMs);
  }
  bool inState(const std::string& axis, const std::string& state) {
    return eventually([&] { return plcopen(axis) == state; }, kEventCapMs);
  }
  Json diagnosis(const std::string& axis) { return machine.read("motion/axs/" + axis + "/state/diag-info").value; }
};

}  // namespace machine_test
