// The axis commands whose records the kernel's C table hands the command
// library, sent by a client through the broker to the booted machine: each
// is taken (DL_OK); jog, velocity and torque set the powered axis in motion out of
// STANDSTILL and never into ERRORSTOP, the continuous ones end with a stop.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "machine_steps.h"

namespace machine_test {
namespace {

constexpr const char* AXIS = "X1";
constexpr const char* LIMITS = R"("dynLim": {"vel": 3000, "acc": 1, "dec": 1})";

class AxisCommandRecordsTest : public MachineSteps {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
    ASSERT_NO_FATAL_FAILURE(power(AXIS));
  }

  Answer command(const std::string& name, const std::string& json) {
    return machine.create(std::string("motion/axs/") + AXIS + "/cmd/" + name, json);
  }
  std::string diagnosis() { return machine.read(std::string("motion/axs/") + AXIS + "/state/diag-info").value.dump(); }
  double velocity() {
    const Answer a = machine.read(std::string("motion/axs/") + AXIS + "/state/values/actual");
    return a.ok() && a.value.contains("actualVel") ? a.value["actualVel"].get<double>() : std::nan("");
  }

  // Taken, out of STANDSTILL and moving, never in ERRORSTOP on the way.
  void takenAndMoving(const std::string& name, const Answer& answer, double start) {
    ASSERT_TRUE(answer.ok()) << name << ": " << answer.text << " " << diagnosis();
    bool errorStop = false;
    const bool moved = eventually(
        [&] {
          const std::string state = plcopen(AXIS);
          errorStop = errorStop || state == "ERRORSTOP";
          return errorStop || (state != "STANDSTILL" && std::fabs(position(AXIS) - start) > 1e-6);
        },
        kEventCapMs, 5);
    ASSERT_FALSE(errorStop) << name << ": " << diagnosis();
    ASSERT_TRUE(moved) << name << ": " << plcopen(AXIS) << " at " << position(AXIS);
  }

  // A stop down to rest, then released: the axis is back in STANDSTILL.
  void stopAndRelease(const std::string& name) {
    const Answer stop = command("stop", R"({"doStop": true, "dec": 1.0})");
    ASSERT_TRUE(stop.ok()) << name << ": stop " << stop.text;
    ASSERT_TRUE(eventually([&] { return plcopen(AXIS) == "STOPPED" && std::fabs(velocity()) < 1e-9; }, kEventCapMs))
        << name << ": " << plcopen(AXIS) << " at " << velocity() << " " << diagnosis();
    const Answer release = command("stop", R"({"doStop": false})");
    ASSERT_TRUE(release.ok()) << name << ": release " << release.text;
    ASSERT_TRUE(eventually([&] { return plcopen(AXIS) == "STANDSTILL"; }, kEventCapMs))
        << name << ": " << plcopen(AXIS) << " " << diagnosis();
  }
};

TEST_F(AxisCommandRecordsTest, JogIncrementMovesByItsIncrementAndStopsThere) {
  const double start = position(AXIS);
  ASSERT_TRUE(std::isfinite(start));
  const Answer jog = command("jog-incr", std::string(R"({"dir": "+", "incr": 10, )") + LIMITS + "}");
  ASSERT_NO_FATAL_FAILURE(takenAndMoving("jog-incr", jog, start));
  ASSERT_TRUE(eventually([&] { return plcopen(AXIS) == "STANDSTILL"; }, kEventCapMs)) << plcopen(AXIS) << diagnosis();
  // At rest once the set point is there; the drive's position follows it
  // a few cycles later, on a loaded machine later still.
  EXPECT_TRUE(eventually([&] { return std::fabs(position(AXIS) - (start + 10.0)) <= 1e-6; }, kEventCapMs))
      << position(AXIS) << " " << start;
  EXPECT_EQ(plcopen(AXIS), "STANDSTILL");
}

TEST_F(AxisCommandRecordsTest, JogContinuousRunsUntilStopped) {
  const double start = position(AXIS);
  const Answer jog = command("jog-cont", std::string(R"({"dir": "-", "incr": 0, )") + LIMITS + "}");
  ASSERT_NO_FATAL_FAILURE(takenAndMoving("jog-cont", jog, start));
  EXPECT_LT(position(AXIS), start) << "negative direction";
  ASSERT_NO_FATAL_FAILURE(stopAndRelease("jog-cont"));
}

TEST_F(AxisCommandRecordsTest, VelocityRunsUntilStopped) {
  const double start = position(AXIS);
  const Answer run =
      command("velocity", std::string(R"({"targetVel": 600, "driveVelMode": false, "buffered": false, )") + LIMITS + "}");
  ASSERT_NO_FATAL_FAILURE(takenAndMoving("velocity", run, start));
  ASSERT_TRUE(eventually([&] { return plcopen(AXIS) == "CONTINUOUS_MOTION"; }, kEventCapMs))
      << plcopen(AXIS) << " " << diagnosis();
  ASSERT_NO_FATAL_FAILURE(stopAndRelease("velocity"));
}

// The machine's drives give torque in their cyclic synchronous torque mode:
// the command is taken, its record read, and the axis runs under it until
// stopped.
TEST_F(AxisCommandRecordsTest, TorqueRunsTheAxisUntilStopped) {
  const double start = position(AXIS);
  const Answer torque = command("torque", std::string(R"({"targetTrq": 1, "trqRamp": 10, )") + LIMITS + "}");
  ASSERT_NO_FATAL_FAILURE(takenAndMoving("torque", torque, start));
  ASSERT_TRUE(eventually([&] { return plcopen(AXIS) == "CONTINUOUS_MOTION"; }, kEventCapMs))
      << plcopen(AXIS) << " " << diagnosis();
  EXPECT_GT(position(AXIS), start) << "a positive torque";
  ASSERT_NO_FATAL_FAILURE(stopAndRelease("torque"));
}

}  // namespace
}  // namespace machine_test
