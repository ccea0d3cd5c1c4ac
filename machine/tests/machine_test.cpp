// The whole controller as `make run` starts it, end to end through a TCP
// client: the EtherCAT instance in OP on the simulated segment, both axis
// profiles and the motion kernel booted from the shipped configuration,
// both axes powered and moved and read back in the drives.

#include "machine_fixture.h"

#include <cmath>
#include <cstdint>

namespace machine_test {
namespace {

constexpr const char* INSTANCE = "fieldbuses/ethercat/master/instances/m1";

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.prepare()) << machine.dir();
    ASSERT_TRUE(machine.start(&readyMs)) << machine.output();
    ASSERT_TRUE(machine.connect()) << machine.output();
  }

  // The instance in OP, both profiles and the kernel running.
  void waitForBoot() {
    ASSERT_TRUE(eventually(
        [&] {
          const Answer state = machine.read(std::string(INSTANCE) + "/admin/fieldbus_status/master_state");
          return state.ok() && state.value["response"]["currentState"] == "op";
        },
        20000))
        << machine.read(std::string(INSTANCE) + "/admin/fieldbus_status/master_state").text << machine.output();
    ASSERT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") == "Running"; }, 20000))
        << machine.text("axisprofile/system/opstate/actual") << machine.output();
    EXPECT_EQ(machine.browse("axisprofile/profiles"), (std::vector<std::string>{"X1", "X2"}));
    ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Running"; }, 20000))
        << machine.text("motion/state/opstate") << machine.output();
    EXPECT_EQ(machine.browse("motion/axs"), (std::vector<std::string>{"X1", "X2"}));
  }

  std::string plcopen(const std::string& axis) { return machine.text("motion/axs/" + axis + "/state/opstate/plcopen"); }

  void power(const std::string& axis) {
    const Answer on = machine.create("motion/axs/" + axis + "/cmd/power", "true");
    ASSERT_TRUE(on.ok()) << on.text;
    ASSERT_TRUE(eventually([&] { return plcopen(axis) == "STANDSTILL"; }, 10000)) << axis << ": " << plcopen(axis);
  }

  double position(const std::string& axis) {
    const Answer a = machine.read("motion/axs/" + axis + "/state/values/actual");
    return a.ok() && a.value.contains("actualPos") ? a.value["actualPos"].get<double>() : std::nan("");
  }

  // The drive's position actual value (0x6064) by SDO over the mailbox.
  int32_t drivePosition(uint16_t station) {
    const Answer a = machine.read(std::string(INSTANCE) + "/device_access/coe/sdo",
                                  R"({"request": {"addressType": "fixed", "address": )" + std::to_string(station) +
                                      R"(, "objectIndex": 24676, "subIndex": 0, "maxLength": 4}})");
    if (!a.ok() || !a.value["response"]["data"].is_array() || a.value["response"]["data"].size() != 4) return INT32_MIN;
    uint32_t raw = 0;
    for (int i = 3; i >= 0; --i) raw = (raw << 8) | a.value["response"]["data"][i].get<uint32_t>();
    return static_cast<int32_t>(raw);
  }

  // An absolute move, sampled while it runs: every sample between start
  // and target, never going back, the last on the target.
  void moveAndFollow(const std::string& axis, double target, double velocity) {
    const double start = position(axis);
    ASSERT_TRUE(std::isfinite(start));
    const Answer move = machine.create(
        "motion/axs/" + axis + "/cmd/pos-abs",
        R"({"pos": )" + std::to_string(target) + R"(, "buffered": false, "dynLim": {"vel": )" + std::to_string(velocity) +
            R"(, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0}})");
    ASSERT_TRUE(move.ok()) << move.text;
    const double low = std::min(start, target);
    const double high = std::max(start, target);
    const double direction = target >= start ? 1.0 : -1.0;
    std::vector<double> samples{start};
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
      const double p = position(axis);
      ASSERT_TRUE(std::isfinite(p));
      samples.push_back(p);
      if (p == target && plcopen(axis) == "STANDSTILL") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string trail;
    for (double s : samples) trail += std::to_string(s) + " ";
    ASSERT_EQ(samples.back(), target) << axis << ": " << trail;
    size_t between = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
      EXPECT_GE(direction * (samples[i] - samples[i - 1]), 0.0) << axis << " went back at sample " << i << ": " << trail;
      EXPECT_GE(samples[i], low) << trail;
      EXPECT_LE(samples[i], high) << trail;
      if (samples[i] != start && samples[i] != target) ++between;
    }
    EXPECT_GT(between, 0u) << "no sample while " << axis << " moved: " << trail;
  }

  Machine machine;
  double readyMs = 0;
};

TEST_F(MachineTest, BootsToOperatingAndBothAxesMove) {
  const auto begin = Clock::now();
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  std::printf("[bench] host start to \"ready\": %.0f ms; to both axes in STANDSTILL: %.0f ms\n", readyMs,
              readyMs + msSince(begin));
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 100.0, 3000.0));
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X2", -40.0, 2000.0));
  EXPECT_EQ(drivePosition(1001), 100);
  EXPECT_EQ(drivePosition(1002), -40);
  // Both at once.
  const Answer first = machine.create("motion/axs/X1/cmd/pos-abs", R"({"pos": 20.0, "buffered": false, "dynLim": {"vel": 3000.0, "acc": 1.0, "dec": 1.0}})");
  const Answer second = machine.create("motion/axs/X2/cmd/pos-abs", R"({"pos": 30.0, "buffered": false, "dynLim": {"vel": 3000.0, "acc": 1.0, "dec": 1.0}})");
  ASSERT_TRUE(first.ok() && second.ok()) << first.text << second.text;
  EXPECT_TRUE(eventually([&] { return position("X1") == 20.0 && position("X2") == 30.0; }, 20000))
      << position("X1") << " " << position("X2");
  EXPECT_EQ(drivePosition(1001), 20);
  EXPECT_EQ(drivePosition(1002), 30);
  double stopMs = 0;
  EXPECT_EQ(machine.stop(&stopMs), 0) << machine.output();
  std::printf("[bench] stop on SIGTERM: %.0f ms\n", stopMs);
}

}  // namespace
}  // namespace machine_test
