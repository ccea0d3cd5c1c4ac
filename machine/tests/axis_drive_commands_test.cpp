// The axis commands that need a feature of the drive, sent by a client to
// the booted machine: one row per command with what it does, read back
// through the nodes and from the drive, its command state and the axis'
// state afterwards.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "axis_command_steps.h"

namespace machine_test {
namespace {

std::string limits(double vel) { return axisLimits(vel); }

class AxisDriveCommandsTest : public AxisCommandSteps {
 protected:

  Json actual(const std::string& axis) { return machine.read("motion/axs/" + axis + "/state/values/actual").value; }
  double velocity(const std::string& axis) {
    const Json a = actual(axis);
    return a.contains("actualVel") ? a["actualVel"].get<double>() : std::nan("");
  }
  double torque(const std::string& axis) {
    const Json a = actual(axis);
    return a.contains("actualTorque") ? a["actualTorque"].get<double>() : std::nan("");
  }
  // The axis at rest and powered again, whatever the row before left.
  void recover(const std::string& axis) {
    if (plcopen(axis) == "STANDSTILL") return;
    if (plcopen(axis) != "DISABLED") {
      const Answer reset = send(axis, "reset", "");
      ASSERT_TRUE(reset.ok()) << reset.text;
    }
    ASSERT_TRUE(eventually([&] { return plcopen(axis) == "STANDSTILL" || plcopen(axis) == "DISABLED"; }, kEventCapMs))
        << plcopen(axis) << diagnosis(axis).dump();
    if (plcopen(axis) == "DISABLED") {
      ASSERT_NO_FATAL_FAILURE(power(axis));
    }
  }
  // A signed 16-bit object of a drive.
  int16_t driveInt16(uint16_t station, uint16_t index) {
    return static_cast<int16_t>(static_cast<uint16_t>(driveObject(station, index, 2)));
  }
  int8_t driveMode(uint16_t station) { return static_cast<int8_t>(static_cast<uint8_t>(driveObject(station, 0x6061, 1))); }
};

struct Row {
  std::string command;
  std::function<void()> check;
};

TEST_F(AxisDriveCommandsTest, EveryDriveCommandDoesWhatItSays) {
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  const std::vector<Row> rows = {
      {"torque",
       [&] {
         // A linear axis counts force: the rated torque of 1 Nm on a screw of
         // 10 mm a revolution is 200 pi N; the drive counts thousandths of it
         // and is given the whole ones of the set value.
         const double perCount = 0.2 * M_PI;
         const int16_t counted = static_cast<int16_t>(5.0 / perCount);
         const std::uint64_t id = accepted(
             send("X1", "torque", R"({"targetTrq": 5.0, "trqRamp": 1000.0, "dynLim": )" + limits(60.0) + "}"));
         EXPECT_TRUE(reaches("X1", id, "ACTIVE")) << cmdState("X1", id) << diagnosis("X1").dump();
         EXPECT_TRUE(eventually([&] { return driveMode(1001) == 10; }, kEventCapMs)) << +driveMode(1001);
         EXPECT_TRUE(eventually([&] { return driveInt16(1001, 0x6071) == counted; }, kEventCapMs)) << driveInt16(1001, 0x6071);
         EXPECT_EQ(driveInt16(1001, 0x6077), counted) << "the drive gives the target torque";
         EXPECT_NEAR(torque("X1"), counted * perCount, 1e-9) << actual("X1").dump();
         EXPECT_EQ(plcopen("X1"), "CONTINUOUS_MOTION");
         EXPECT_TRUE(eventually([&] { return std::fabs(velocity("X1")) >= 59.0; }, kEventCapMs))
             << "the speed held at its limit: " << velocity("X1");
         const std::uint64_t stop = accepted(send("X1", "stop", R"({"doStop": true, "dec": 2.0, "jrkDec": 0.0})"));
         EXPECT_TRUE(reaches("X1", stop, "DONE")) << cmdState("X1", stop) << diagnosis("X1").dump();
         EXPECT_EQ(cmdState("X1", id), "ABORTED");
         EXPECT_TRUE(eventually([&] { return velocity("X1") == 0.0; }, kEventCapMs)) << velocity("X1");
         EXPECT_EQ(driveInt16(1001, 0x6077), 0) << +driveMode(1001);
         const std::uint64_t release = accepted(send("X1", "stop", R"({"doStop": false})"));
         EXPECT_TRUE(inState("X1", "STANDSTILL")) << plcopen("X1");
         EXPECT_NE(cmdState("X1", release), "");
       }},
      {"ctrl-based-homing",
       [&] {
         // The home switch of the drive is on from 20 to 30 mm: the search
         // passes it forward, finds its lower edge backward and sets the
         // reference there, in the axis profile.
         ASSERT_TRUE(moveTo("X1", 5.0, 3000.0).ok());
         ASSERT_TRUE(eventually([&] { return onTarget(position("X1"), 5.0) && plcopen("X1") == "STANDSTILL"; }, kEventCapMs));
         const std::string search = R"({"vel": 600.0, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0})";
         const std::string back = R"({"vel": 60.0, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0})";
         const std::uint64_t id = accepted(send(
             "X1", "ctrl-based-homing",
             R"({"param": {"newRefPos": 100.0, "travelDisLim": 50.0, "direction": "+", "refType": 1, "forwardLimits": )" +
                 search + R"(, "backwardLimits": )" + back + R"(, "refMode": 1, "homingBehavior": 1}})"));
         EXPECT_TRUE(eventually([&] { return plcopen("X1") == "HOMING"; }, kEventCapMs)) << plcopen("X1");
         EXPECT_TRUE(eventually([&] { return position("X1") > 30.0; }, kEventCapMs)) << "passes the switch: " << position("X1");
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id) << diagnosis("X1").dump();
         EXPECT_TRUE(inState("X1", "STANDSTILL")) << plcopen("X1");
         EXPECT_NEAR(position("X1"), 100.0, 1e-6) << "the new reference at the switch edge";
         EXPECT_NEAR(drivePosition(1001), 20000, 20) << "the drive stands at the lower edge of its switch";
         // The switch from 20 to 30 mm is now from 100 to 110 mm.
         ASSERT_TRUE(moveTo("X1", 105.0, 3000.0).ok());
         EXPECT_TRUE(eventually([&] { return onTarget(position("X1"), 105.0); }, kEventCapMs)) << position("X1");
         EXPECT_EQ(driveObject(1001, 0x60FD, 4), 4);
         ASSERT_TRUE(moveTo("X1", 99.0, 3000.0).ok());
         EXPECT_TRUE(eventually([&] { return onTarget(position("X1"), 99.0); }, kEventCapMs)) << position("X1");
         EXPECT_EQ(driveObject(1001, 0x60FD, 4), 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    ASSERT_NO_FATAL_FAILURE(recover("X1"));
    ASSERT_NO_FATAL_FAILURE(row.check());
  }
}

}  // namespace
}  // namespace machine_test
