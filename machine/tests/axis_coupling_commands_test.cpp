// The axis commands that couple an axis to what a user configures first: a
// gantry of X1 and X2 set up through the axes' gantry nodes, then coupled,
// moved together, homed together and uncoupled by command, read back
// through the nodes with the command states and the axes' states; the cam commands through a cam
// table configured first; the generic sync commands through the axis'
// calculation pipelines; and a refusal answered with the
// diagnosis of its own request, not with the text an earlier refusal left.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "axis_command_steps.h"

namespace machine_test {
namespace {

std::string posCmd(double pos, bool buffered, double vel) { return axisPosCmd(pos, buffered, vel); }

class AxisCouplingCommandsTest : public AxisCommandSteps {
 protected:

  // The refusal's diagnosis as the answer carries it.
  Json refusal(const Answer& a) {
    const auto space = a.text.find(' ');
    return space == std::string::npos ? Json() : Json::parse(a.text.substr(space + 1), nullptr, false);
  }
  // Both axes members of one gantry that may move on their own.
  void configureGantry() {
    ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
    for (const char* axis : {"X1", "X2"}) {
      const Answer set = machine.write(std::string("motion/axs/") + axis + "/cfg/functions/coupling/gantry",
                                       R"({"member": true, "moveAllowed": true, "multiBrakeDyn": false})");
      ASSERT_TRUE(set.ok()) << set.text;
      const Answer member =
          machine.read(std::string("motion/axs/") + axis + "/cfg/functions/coupling/gantry/member");
      ASSERT_EQ(member.value["value"], true) << member.value.dump();
    }
    ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  }
};

struct Row {
  std::string command;
  std::function<void()> check;
};

TEST_F(AxisCouplingCommandsTest, EveryCouplingCommandDoesWhatItSays) {
  ASSERT_NO_FATAL_FAILURE(configureGantry());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  // A refused coupling: its result's name, codes and text.
  const auto refused = [&](const Answer& a, const std::string& result, std::uint32_t main, std::uint32_t detail,
                           const std::string& text) {
    ASSERT_FALSE(a.ok()) << a.value.dump();
    EXPECT_EQ(a.text.rfind(result + " ", 0), 0u) << a.text;
    const Json d = refusal(a);
    EXPECT_EQ(d["mainDiagnosisCode"], main) << a.text;
    EXPECT_EQ(d["detailedDiagnosisCode"], detail) << a.text;
    EXPECT_EQ(d["dynamicDescription"], text + " ,DLResult: " + result) << a.text;
  };
  const std::vector<Row> rows = {
      {"add-to-gantry refused",
       [&] {
         // A master that is not ready: switched off.
         const std::uint64_t off = accepted(send("X2", "power", "false"));
         EXPECT_TRUE(reaches("X2", off, "DONE")) << cmdState("X2", off);
         ASSERT_TRUE(inState("X2", "DISABLED")) << plcopen("X2");
         refused(send("X1", "add-to-gantry", R"({"masterName": "X2", "buffered": false})"), "DL_CREATION_FAILED",
                 0x090F2009, 0x0C570100, "act state: DISABLED");
         // A refused command leaves its axis a light error, as the axis
         // object does for every command it does not admit.
         EXPECT_TRUE(inState("X1", "ERRORSTOP")) << plcopen("X1");
         EXPECT_EQ(plcopen("X2"), "DISABLED") << "no coupling was made";
         const std::uint64_t reset = accepted(send("X1", "reset", ""));
         EXPECT_TRUE(reaches("X1", reset, "DONE")) << cmdState("X1", reset);
         EXPECT_TRUE(inState("X1", "STANDSTILL")) << plcopen("X1");
         ASSERT_NO_FATAL_FAILURE(power("X2"));
       }},
      {"add-to-gantry",
       [&] {
         const std::uint64_t id = accepted(send("X1", "add-to-gantry", R"({"masterName": "X2", "buffered": false})"));
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id) << diagnosis("X1").dump();
         EXPECT_TRUE(inState("X1", "GANTRY_SLAVE")) << plcopen("X1");
         // The master's move moves both.
         const double slave = position("X1");
         const double master = position("X2");
         const std::uint64_t move = accepted(send("X2", "pos-rel", posCmd(20.0, false, 3000.0)));
         EXPECT_TRUE(reaches("X2", move, "DONE")) << cmdState("X2", move) << diagnosis("X2").dump();
         EXPECT_TRUE(eventually([&] { return onTarget(position("X2"), master + 20.0); }, kEventCapMs))
             << position("X2");
         EXPECT_TRUE(eventually([&] { return std::fabs(position("X1") - (slave + 20.0)) < 1e-6; }, kEventCapMs))
             << position("X1") << " " << slave;
         EXPECT_EQ(drivePosition(1001), counts(position("X1")));
         EXPECT_EQ(plcopen("X1"), "GANTRY_SLAVE");
         EXPECT_EQ(plcopen("X2"), "STANDSTILL");
       }},
      {"ctrl-based-homing-gantry",
       [&] {
         // On the master: the home switch of its drive is on from 20 to 30
         // mm; the search passes it forward, finds its lower edge backward
         // and sets the master's reference there, the slave takes its own
         // at the same edge.
         const std::uint64_t start = accepted(send("X2", "pos-abs", posCmd(5.0, false, 3000.0)));
         ASSERT_TRUE(reaches("X2", start, "DONE")) << cmdState("X2", start) << diagnosis("X2").dump();
         const double slaveStart = position("X1");
         const std::string search = R"({"vel": 600.0, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0})";
         const std::string back = R"({"vel": 60.0, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0})";
         const std::uint64_t id = accepted(send(
             "X2", "ctrl-based-homing-gantry",
             R"({"param": {"newRefPos": 100.0, "travelDisLim": 50.0, "direction": "+", "refType": 1, "forwardLimits": )" +
                 search + R"(, "backwardLimits": )" + back +
                 R"(, "refMode": 1, "homingBehavior": 1}, "slaveParams": {"slaves": [{"slaveId": 1, "newRefPos": 200.0,
                 "refSwitchMode": 0}]}})"));
         EXPECT_TRUE(eventually([&] { return plcopen("X2") == "HOMING"; }, kEventCapMs)) << plcopen("X2");
         EXPECT_TRUE(eventually([&] { return position("X2") > 30.0; }, kEventCapMs)) << "passes the switch: " << position("X2");
         EXPECT_GT(position("X1"), slaveStart + 20.0) << "the slave moves with its master";
         EXPECT_TRUE(reaches("X2", id, "DONE")) << cmdState("X2", id) << diagnosis("X2").dump();
         EXPECT_TRUE(inState("X2", "STANDSTILL")) << plcopen("X2");
         EXPECT_NEAR(position("X2"), 100.0, 1e-6) << "the master's new reference at the switch edge";
         EXPECT_NEAR(drivePosition(1002), 20000, 20) << "the master's drive stands at the lower edge of its switch";
         EXPECT_NEAR(position("X1"), 200.0, 1e-6) << "the slave's new reference";
         EXPECT_EQ(plcopen("X1"), "GANTRY_SLAVE");
         // Both move together from their new references.
         const std::uint64_t move = accepted(send("X2", "pos-abs", posCmd(95.0, false, 3000.0)));
         EXPECT_TRUE(reaches("X2", move, "DONE")) << cmdState("X2", move) << diagnosis("X2").dump();
         EXPECT_TRUE(eventually([&] { return std::fabs(position("X1") - 195.0) < 1e-6; }, kEventCapMs)) << position("X1");
       }},
      {"rem-frm-gantry",
       [&] {
         const std::uint64_t id = accepted(send("X1", "rem-frm-gantry", ""));
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id) << diagnosis("X1").dump();
         EXPECT_TRUE(inState("X1", "STANDSTILL")) << plcopen("X1");
         // Both unconnected members again: the coupling's reset forbade
         // moves of their own, so the former master refuses one as such.
         const Answer own = send("X2", "pos-rel", posCmd(-5.0, false, 3000.0));
         ASSERT_FALSE(own.ok());
         const Json d = refusal(own);
         EXPECT_EQ(d["mainDiagnosisCode"], 0x090F2008u) << own.text;
         EXPECT_EQ(d["detailedDiagnosisCode"], 0x0C550153u) << own.text;
         EXPECT_EQ(d["dynamicDescription"], "cmd: PosRel ,DLResult: DL_CREATION_FAILED") << own.text;
         EXPECT_EQ(plcopen("X1"), "STANDSTILL");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    ASSERT_NO_FATAL_FAILURE(row.check());
  }
}

// The generic sync commands couple X1 to X2 through a calculation pipeline
// of X1's configuration: X1 follows by the gear ratio its pipeline's steps
// name, read back through the pipeline's node.
TEST_F(AxisCouplingCommandsTest, EveryGenericSyncCommandFollowsItsPipeline) {
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  const std::string pipelines = "motion/axs/X1/cfg/functions/coupling/sync-motion/calculation-pipeline";
  const auto ratioOf = [&](const std::string& pipeline) {
    const Answer a = machine.read(pipelines + "/" + pipeline);
    EXPECT_TRUE(a.ok()) << a.text;
    double num = std::nan(""), den = std::nan("");
    if (!a.ok() || !a.value.contains("steps")) return std::nan("");
    for (const Json& step : a.value["steps"]["steps"]) {
      for (const Json& p : step["parameter"]["params"]) {
        if (p["name"] == "RatioNumerator") num = std::stod(p["value"].get<std::string>());
        if (p["name"] == "RatioDenominator") den = std::stod(p["value"].get<std::string>());
      }
    }
    return num / den;
  };
  struct Sync {
    std::string command, pipeline;
    double tolerance;
  };
  for (const Sync& row : {Sync{"sync-pos-cmd-generic", "gear_in_pos", 1e-3}, Sync{"sync-vel-cmd-generic", "gear_in_vel", 0.2}}) {
    SCOPED_TRACE(row.command);
    const double ratio = ratioOf(row.pipeline);
    ASSERT_TRUE(std::isfinite(ratio)) << row.pipeline;
    EXPECT_EQ(plcopen("X1"), "STANDSTILL");
    const std::uint64_t id = accepted(
        send("X1", row.command, R"({"masterName": "X2", "pipelineName": ")" + row.pipeline + R"(", "buffered": false})"));
    EXPECT_TRUE(reaches("X1", id, "ACTIVE")) << cmdState("X1", id) << diagnosis("X1").dump();
    EXPECT_TRUE(inState("X1", "SYNCHRONIZED_MOTION")) << plcopen("X1");
    const double slave = position("X1");
    const double master = position("X2");
    const std::uint64_t move = accepted(send("X2", "pos-rel", posCmd(10.0, false, 3000.0)));
    EXPECT_TRUE(reaches("X2", move, "DONE")) << cmdState("X2", move);
    EXPECT_TRUE(eventually([&] { return std::fabs(position("X1") - slave - ratio * 10.0) < row.tolerance; }, kEventCapMs))
        << position("X1") - slave << " " << position("X2") - master << " ratio " << ratio;
    EXPECT_EQ(cmdState("X1", id), "ACTIVE");
    const std::uint64_t stop = accepted(send("X1", "abort", R"({"dec": 2.0, "jrkDec": 0.0})"));
    EXPECT_TRUE(reaches("X1", stop, "DONE")) << cmdState("X1", stop);
    EXPECT_EQ(cmdState("X1", id), "ABORTED");
    EXPECT_TRUE(inState("X1", "STANDSTILL")) << plcopen("X1");
  }
  // A pipeline the axis does not have is refused with its name.
  const Answer unknown =
      send("X1", "sync-pos-cmd-generic", R"({"masterName": "X2", "pipelineName": "no_such", "buffered": false})");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(refusal(unknown)["dynamicDescription"], "no_such ,DLResult: DL_CREATION_FAILED") << unknown.text;
}

// The cam commands couple X1 to X2 through a cam table configured first:
// over one master cycle of 360 the slave follows the table's shape, its
// stroke scaled to the gain factor; a straight line and a gain of 180 move
// the slave half the master's way.
TEST_F(AxisCouplingCommandsTest, EveryCamCommandFollowsItsTable) {
  const std::string table = "motion/cfg/functions/sync-motion/point-table/tables/CAM1";
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  const Answer made = machine.create(table, "\"CAM1\"");
  ASSERT_TRUE(made.ok()) << made.text;
  const Answer points =
      machine.write(table, R"({"name": "CAM1", "points": [0.0, 45.0, 90.0, 135.0, 180.0], "interpolationType": 0})");
  ASSERT_TRUE(points.ok()) << points.text;
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  EXPECT_EQ(machine.read(table).value["points"], Json::parse("[0.0, 45.0, 90.0, 135.0, 180.0]"));
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  struct Cam {
    std::string command, value;
    double masterMove;
  };
  const std::string params = R"("params": {"pointTableName": "CAM1", "gainFactor": 180.0})";
  for (const Cam& row : {Cam{"cam-in", R"({"masterName": "X2", )" + params + "}", 10.0},
                         Cam{"cam-in-ex", R"({"masterName": "X2", )" + params + R"(, "dlParams": {}})", -10.0}}) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(plcopen("X1"), "STANDSTILL");
    const std::uint64_t id = accepted(send("X1", row.command, row.value));
    EXPECT_TRUE(reaches("X1", id, "ACTIVE")) << cmdState("X1", id) << diagnosis("X1").dump();
    EXPECT_TRUE(inState("X1", "SYNCHRONIZED_MOTION")) << plcopen("X1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double slave = position("X1");
    const double master = position("X2");
    const std::uint64_t move = accepted(send("X2", "pos-rel", posCmd(row.masterMove, false, 600.0)));
    EXPECT_TRUE(reaches("X2", move, "DONE")) << cmdState("X2", move);
    EXPECT_TRUE(eventually([&] { return std::fabs(position("X1") - slave - 0.5 * row.masterMove) < 2e-3; }, kEventCapMs))
        << position("X1") - slave << " " << position("X2") - master;
    EXPECT_EQ(cmdState("X1", id), "ACTIVE");
    EXPECT_EQ(plcopen("X1"), "SYNCHRONIZED_MOTION");
    const std::uint64_t stop = accepted(send("X1", "abort", R"({"dec": 2.0, "jrkDec": 0.0})"));
    EXPECT_TRUE(reaches("X1", stop, "DONE")) << cmdState("X1", stop);
    EXPECT_EQ(cmdState("X1", id), "ABORTED");
    EXPECT_TRUE(inState("X1", "STANDSTILL")) << plcopen("X1");
  }
  // A table nobody configured is refused with its name.
  const Answer unknown = send("X1", "cam-in", R"({"masterName": "X2", "params": {"pointTableName": "NONE"}})");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(refusal(unknown)["dynamicDescription"], "Point table name: 'NONE' ,DLResult: DL_CREATION_FAILED")
      << unknown.text;
}

// A refusal that sets no diagnosis of its own answers the defaults, not the
// text of the refusal before it; the same refusal again answers its text.
TEST_F(AxisCouplingCommandsTest, ARefusalCarriesOnlyTheDiagnosisOfItsOwnRequest) {
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  const std::string homingText = "Command 'Homing' has not been registered as non-buffered";
  const Answer homing = send("X1", "homing", R"({"buffered": false, "newRefPos": 3.0})");
  ASSERT_FALSE(homing.ok());
  EXPECT_NE(homing.text.find(homingText), std::string::npos) << homing.text;
  // No probe has this index: refused before the drive, without a diagnosis.
  const Answer probe = send("X1", "probe-ex", R"({"probeIndex": 5})");
  ASSERT_FALSE(probe.ok());
  EXPECT_EQ(probe.text.find("Homing"), std::string::npos) << probe.text;
  const Json d = refusal(probe);
  ASSERT_TRUE(d.is_object()) << probe.text;
  EXPECT_EQ(d["mainDiagnosisCode"], 0x090F2002u) << probe.text;
  EXPECT_EQ(d["detailedDiagnosisCode"], 0x0C570103u) << probe.text;
  EXPECT_EQ(d["dynamicDescription"].get<std::string>().rfind("cmd returnValue: 0x", 0), 0u) << probe.text;
  // The same homing refusal again carries its text again.
  const Answer again = send("X1", "homing", R"({"buffered": false, "newRefPos": 3.0})");
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.text.find(homingText), std::string::npos) << again.text;
}

}  // namespace
}  // namespace machine_test
