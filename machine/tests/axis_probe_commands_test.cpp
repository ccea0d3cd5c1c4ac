// The probe and flex profile commands sent by a client to the booted
// machine: the probes measure where the touch probe sensor of the drive
// (on from 40 to 60 mm) switches, read back at the axis' probe values and
// at the drive's touch probe, the aborts end a running probe and disarm
// the drive; the flex profile commands run a profile group written through
// its node first, X1 following X2 as the profile gives. Each row checks the
// command state and the axis' state afterwards.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "axis_command_steps.h"

namespace machine_test {
namespace {

constexpr uint16_t STATION = 1001;
constexpr const char* PROBE_CFG = "motion/axs/X1/cfg/functions/probe/probe1";
constexpr const char* PROBE_VALUES = "motion/axs/X1/state/functions/probe/probe1";
constexpr const char* FLEX_GROUPS = "motion/axs/X1/cfg/functions/coupling/sync-motion/flexprofile/profiles";
constexpr const char* FLEX_STATE = "motion/axs/X1/state/functions/coupling/sync-motion/flexprofile";

class AxisProbeCommandsTest : public AxisCommandSteps {
 protected:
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
  void moveAndWait(const std::string& axis, double target) {
    ASSERT_TRUE(moveTo(axis, target, 3000.0).ok());
    ASSERT_TRUE(eventually([&] { return onTarget(position(axis), target) && plcopen(axis) == "STANDSTILL"; },
                           kEventCapMs))
        << axis << ": " << position(axis) << " " << plcopen(axis);
  }
  Json probeValues() { return machine.read(PROBE_VALUES).value; }
  // The drive's touch probe function word: bit 0 arms unit 1.
  int64_t probeFunction() { return driveObject(STATION, 0x60B8, 2); }
  bool armed(bool on = true) {
    return eventually(
        [&] {
          const int64_t function = probeFunction();
          return function >= 0 && ((function & 1) == 1) == on;
        },
        kEventCapMs);
  }
  bool disarmed() { return armed(false); }
  // Probe 1 as the configuration node holds it, with the edges and the shot
  // type a row wants.
  void configureProbe(bool continuous) {
    Answer cfg = machine.read(PROBE_CFG);
    ASSERT_TRUE(cfg.ok()) << cfg.text;
    cfg.value["signal"]["select"] = "ENCODER_1";
    cfg.value["signal"]["shotType"] = continuous ? "CONTINUOUS" : "SINGLE_SHOT";
    cfg.value["edge"]["posEdge"] = true;
    cfg.value["edge"]["negEdge"] = true;
    const Answer written = machine.write(PROBE_CFG, cfg.value.dump());
    ASSERT_TRUE(written.ok()) << written.text;
  }
  // A single shot over the sensor: both edges recorded where it switches.
  void expectBothEdges(std::uint64_t id) {
    ASSERT_TRUE(armed()) << probeFunction();
    EXPECT_EQ(cmdState("X1", id), "ACTIVE");
    EXPECT_TRUE(eventually([&] { return probeValues()["state"] == "active"; }, kEventCapMs)) << probeValues().dump();
    ASSERT_NO_FATAL_FAILURE(moveAndWait("X1", 70.0));
    EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id) << diagnosis("X1").dump();
    const Json v = probeValues();
    EXPECT_EQ(v["state"], "idle") << "the single shot is over: " << v.dump();
    EXPECT_EQ(v["valid"], true) << v.dump();
    EXPECT_NEAR(v["edge1Value"].get<double>(), 40.0, 1e-9) << v.dump();
    EXPECT_NEAR(v["edge2Value"].get<double>(), 60.0, 1e-9) << v.dump();
    EXPECT_EQ(v["edge1Cnt"], 1) << v.dump();
    EXPECT_EQ(v["edge2Cnt"], 1) << v.dump();
    EXPECT_EQ(v["edge1Unit"], "mm");
    EXPECT_EQ(driveObject(STATION, 0x60BA, 4), 40000) << "the drive's positive edge";
    EXPECT_EQ(driveObject(STATION, 0x60BB, 4), 60000) << "the drive's negative edge";
    EXPECT_TRUE(disarmed()) << "the single shot disarms the drive: " << probeFunction();
    EXPECT_EQ(plcopen("X1"), "STANDSTILL");
  }
  // A continuous probe aborted after its first edge: the abort is done, the
  // probe aborted, the drive disarmed and a later edge no longer counted.
  void expectAbortEnds(std::uint64_t probe, const std::function<std::uint64_t()>& abort) {
    ASSERT_TRUE(armed()) << probeFunction();
    ASSERT_NO_FATAL_FAILURE(moveAndWait("X1", 50.0));
    ASSERT_TRUE(eventually([&] { return probeValues()["edge1Cnt"] == 1; }, kEventCapMs)) << probeValues().dump();
    EXPECT_EQ(cmdState("X1", probe), "ACTIVE") << "a continuous probe goes on";
    const std::uint64_t id = abort();
    EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id) << diagnosis("X1").dump();
    EXPECT_TRUE(reaches("X1", probe, "ABORTED")) << cmdState("X1", probe);
    EXPECT_TRUE(disarmed()) << probeFunction();
    EXPECT_EQ(probeValues()["state"], "idle") << "the abort leaves the probe off: " << probeValues().dump();
    ASSERT_NO_FATAL_FAILURE(moveAndWait("X1", 30.0));
    ASSERT_NO_FATAL_FAILURE(moveAndWait("X1", 50.0));
    const Json v = probeValues();
    EXPECT_EQ(v["edge1Cnt"], 1) << v.dump();
    EXPECT_EQ(v["edge2Cnt"], 0) << "the sensor left only after the abort: " << v.dump();
    EXPECT_NEAR(v["edge1Value"].get<double>(), 40.0, 1e-9) << v.dump();
    EXPECT_EQ(plcopen("X1"), "STANDSTILL");
  }
};

struct Row {
  std::string command;
  std::function<void()> check;
};

const std::string KERNEL_PROBE = R"({"baseData": {"probeIndex": "probe1"}, "cfgData": {"signalSelect": "encoder1",
    "evalEdge": "posNeg", "shotType": ")";

TEST_F(AxisProbeCommandsTest, EveryProbeCommandMeasuresTheSensorOfTheDrive) {
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  const std::vector<Row> rows = {
      {"probe",
       [&] {
         const std::uint64_t id = accepted(send("X1", "probe", KERNEL_PROBE + R"(singleShot"}})"));
         ASSERT_NO_FATAL_FAILURE(expectBothEdges(id));
       }},
      {"probe-abort",
       [&] {
         const std::uint64_t id = accepted(send("X1", "probe", KERNEL_PROBE + R"(continuous"}})"));
         ASSERT_NO_FATAL_FAILURE(expectAbortEnds(id, [&] {
           return accepted(send("X1", "probe-abort", R"({"probeIndex": "probe1"})"));
         }));
       }},
      {"probe-ex",
       [&] {
         ASSERT_NO_FATAL_FAILURE(configureProbe(false));
         const std::uint64_t id = accepted(send("X1", "probe-ex", R"({"probeIndex": 0})"));
         ASSERT_NO_FATAL_FAILURE(expectBothEdges(id));
       }},
      {"probe-abort-ex",
       [&] {
         ASSERT_NO_FATAL_FAILURE(configureProbe(true));
         const std::uint64_t id = accepted(send("X1", "probe-ex", R"({"probeIndex": 0})"));
         ASSERT_NO_FATAL_FAILURE(expectAbortEnds(id, [&] {
           return accepted(send("X1", "probe-abort-ex", R"({"probeIndex": 0})"));
         }));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    ASSERT_NO_FATAL_FAILURE(recover("X1"));
    ASSERT_NO_FATAL_FAILURE(moveAndWait("X1", 10.0));
    ASSERT_NO_FATAL_FAILURE(row.check());
  }
}

// Group 0 of X1's basic flex profile, one step of 10 mm over 10 mm of the
// master axis (master 1; master 0 is the time), run once (single mode): X1
// follows X2 from 0 to 10 mm and stays there.
TEST_F(AxisProbeCommandsTest, EveryFlexProfileCommandRunsTheGroupWrittenThroughItsNode) {
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  const std::string group = std::string(FLEX_GROUPS) + "/0";
  const Answer written = machine.write(
      group, R"({"name": "0", "masterAxisRefVel": 1.0, "segments": [{"gain": 10.0, "range": 10.0, "law": 0, "master": 1}]})");
  ASSERT_TRUE(written.ok()) << written.text;
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  EXPECT_EQ(machine.read(group).value["segments"][0]["gain"], 10.0) << machine.read(group).value.dump();
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  // Run cyclically (the default mode) the step would jump back by its
  // stroke at every turn of the master: the line shaft refuses the group in
  // the cycle and the command ends aborted, naming the group.
  ASSERT_NO_FATAL_FAILURE(moveAndWait("X2", 0.0));
  const std::uint64_t cyclic =
      accepted(send("X1", "flexprofile", R"({"masterName": "X2", "params": {"profileGroup": "0", "profileEntry": 0}})"));
  EXPECT_TRUE(reaches("X1", cyclic, "ABORTED")) << cmdState("X1", cyclic);
  const Json refused = diagnosis("X1");
  EXPECT_EQ(refused["diagMain"], 0x090F2505u) << refused.dump();
  EXPECT_EQ(refused["diagDescr"], "Profile: 0") << refused.dump();
  const std::string params = R"("params": {"profileGroup": "0", "profileEntry": 0, "groupExecutionMode": 1})";
  for (const std::string command : {"flexprofile", "flexprofile-ex"}) {
    SCOPED_TRACE(command);
    ASSERT_NO_FATAL_FAILURE(recover("X1"));
    ASSERT_NO_FATAL_FAILURE(moveAndWait("X1", 0.0));
    ASSERT_NO_FATAL_FAILURE(moveAndWait("X2", 0.0));
    const std::string value = R"({"masterName": "X2", )" + params +
                              (command == "flexprofile-ex" ? R"(, "dlParams": {}})" : "}");
    const std::uint64_t id = accepted(send("X1", command, value));
    EXPECT_TRUE(reaches("X1", id, "ACTIVE")) << cmdState("X1", id) << diagnosis("X1").dump();
    EXPECT_TRUE(inState("X1", "SYNCHRONIZED_MOTION")) << plcopen("X1") << diagnosis("X1").dump();
    const Json running = machine.read(FLEX_STATE).value;
    EXPECT_EQ(running["executionInfo"]["activeProfile"], "0") << running.dump();
    EXPECT_EQ(running["profiles"][0]["accessState"], "LOCKED_FOR_RUN") << running.dump();
    EXPECT_NEAR(position("X1"), 0.0, 1e-6);
    // Half the master's range: within the step, on the way up.
    ASSERT_NO_FATAL_FAILURE(moveAndWait("X2", 5.0));
    const double half = position("X1");
    EXPECT_GT(half, 0.5) << half;
    EXPECT_LT(half, 9.5) << half;
    ASSERT_NO_FATAL_FAILURE(moveAndWait("X2", 15.0));
    EXPECT_TRUE(eventually([&] { return std::fabs(position("X1") - 10.0) < 1e-6; }, kEventCapMs)) << position("X1");
    EXPECT_TRUE(eventually([&] { return machine.read(FLEX_STATE).value["executionInfo"]["singleExecutionDone"] == true; },
                           kEventCapMs))
        << machine.read(FLEX_STATE).value.dump();
    EXPECT_EQ(machine.read("motion/axs/X1/state/values/actual").value["actualVel"], 0.0);
    // A sync command stays active until it is aborted.
    EXPECT_EQ(cmdState("X1", id), "ACTIVE");
    const std::uint64_t stop = accepted(send("X1", "abort", R"({"dec": 2.0, "jrkDec": 0.0})"));
    EXPECT_TRUE(reaches("X1", stop, "DONE")) << cmdState("X1", stop);
    EXPECT_EQ(cmdState("X1", id), "ABORTED");
    EXPECT_TRUE(inState("X1", "STANDSTILL")) << plcopen("X1");
    EXPECT_NEAR(position("X1"), 10.0, 1e-6);
  }
}

}  // namespace
}  // namespace machine_test
