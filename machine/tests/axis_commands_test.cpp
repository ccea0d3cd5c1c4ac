// Every command node of an axis as a client sends it to the booted machine:
// one row per command with what it does, read back through the nodes and
// from the drive, its command state and the axis' state afterwards; and a
// table of refusals, one invalid request per command with its code and text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "axis_command_steps.h"

namespace machine_test {
namespace {

namespace dl = comm::datalayer;

std::string limits(double vel) { return axisLimits(vel); }
std::string posCmd(double pos, bool buffered, double vel) { return axisPosCmd(pos, buffered, vel); }

class AxisCommandsTest : public AxisCommandSteps {
 protected:

  double velocity(const std::string& axis) {
    const Answer a = machine.read("motion/axs/" + axis + "/state/values/actual");
    return a.ok() && a.value.contains("actualVel") ? a.value["actualVel"].get<double>() : std::nan("");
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
  // A velocity held for a while: the mean of a few samples of a moving axis
  // once they agree. A change of speed takes its ramp, which a loaded
  // machine's late cycles stretch in wall time.
  double heldVelocity(const std::string& axis) {
    eventually([&] { return std::fabs(velocity(axis)) > 0.0; }, kEventCapMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    double mean = 0;
    eventually(
        [&] {
          double sum = 0;
          double low = INFINITY;
          double high = 0;
          for (int i = 0; i < 5; ++i) {
            const double v = std::fabs(velocity(axis));
            sum += v;
            low = std::min(low, v);
            high = std::max(high, v);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
          mean = sum / 5;
          return high - low <= 0.5;
        },
        kEventCapMs, 0);
    return mean;
  }
  // A far move inside the position limits that runs while a row looks at it.
  std::uint64_t startLongMove(const std::string& axis, double vel) {
    return accepted(send(axis, "pos-abs", posCmd(position(axis) < 0.0 ? 900.0 : -900.0, false, vel)));
  }
  void stopMove(const std::string& axis) {
    const std::uint64_t id = accepted(send(axis, "abort", R"({"dec": 2.0, "jrkDec": 0.0})"));
    EXPECT_TRUE(reaches(axis, id, "DONE")) << cmdState(axis, id);
    EXPECT_TRUE(inState(axis, "STANDSTILL")) << plcopen(axis);
  }

  // A set point goes to the drive truncated to its count (a thousandth of a
  // degree here): two settled slave positions differ from the geared
  // distance by up to one count and the noise of its decimal.
  static constexpr double ONE_COUNT = 1.5e-3;

  // X1 follows X2 by `ratio` while X2 moves; the coupling ends by abort.
  void couple(const std::string& command, const std::string& value, double ratio, double tolerance) {
    ASSERT_NO_FATAL_FAILURE(recover("X2"));
    const std::uint64_t id = accepted(send("X1", command, value));
    EXPECT_TRUE(reaches("X1", id, "ACTIVE")) << cmdState("X1", id) << diagnosis("X1").dump();
    EXPECT_TRUE(inState("X1", "SYNCHRONIZED_MOTION")) << plcopen("X1");
    const double master = settledPosition("X2");
    const double slave = settledPosition("X1");
    const std::uint64_t move = accepted(send("X2", "pos-rel", posCmd(20.0, false, 600.0)));
    EXPECT_NEAR(heldVelocity("X1"), ratio * 600.0, 1.0);
    EXPECT_TRUE(reaches("X2", move, "DONE")) << cmdState("X2", move);
    const double masterMoved = settledPosition("X2") - master;
    EXPECT_NEAR(settledPosition("X1") - slave, ratio * masterMoved, tolerance);
    EXPECT_EQ(cmdState("X1", id), "ACTIVE");
    stopMove("X1");
    EXPECT_EQ(cmdState("X1", id), "ABORTED");
  }
  // A signal set on X2, waited for on X1, reset and waited for as reset.
  void signals() {
    const std::uint64_t wait = accepted(send("X1", "wait-for-signal", R"({"signalId": 3})"));
    const std::uint64_t after = accepted(send("X1", "pos-rel", posCmd(1.0, true, 3000.0)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A move is done once its set point is there; the drive's position follows.
    const double x1 = settledPosition("X1");
    EXPECT_EQ(cmdState("X1", wait), "ACTIVE") << "waits for the signal";
    EXPECT_NE(cmdState("X1", after), "DONE");
    EXPECT_EQ(position("X1"), x1);
    const std::uint64_t set = accepted(send("X2", "set-signal", R"({"signalId": 3})"));
    EXPECT_TRUE(reaches("X2", set, "DONE")) << cmdState("X2", set);
    EXPECT_TRUE(reaches("X1", wait, "DONE")) << cmdState("X1", wait);
    EXPECT_TRUE(reaches("X1", after, "DONE")) << cmdState("X1", after);
    const std::uint64_t waitReset = accepted(send("X1", "wait-for-signal-reset", R"({"signalId": 3})"));
    const std::uint64_t later = accepted(send("X1", "pos-rel", posCmd(1.0, true, 3000.0)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(cmdState("X1", waitReset), "ACTIVE") << "waits for the reset of the signal";
    const std::uint64_t reset = accepted(send("X2", "reset-signal", R"({"signalId": 3})"));
    EXPECT_TRUE(reaches("X2", reset, "DONE")) << cmdState("X2", reset);
    EXPECT_TRUE(reaches("X1", waitReset, "DONE")) << cmdState("X1", waitReset);
    EXPECT_TRUE(reaches("X1", later, "DONE")) << cmdState("X1", later);
    EXPECT_EQ(plcopen("X1"), "STANDSTILL");
  }

  std::uint64_t interruptedMove = 0;
};

struct Row {
  std::string command;
  std::function<void()> check;
  // Goes on from the state the row before left (continue after interrupt).
  bool goesOn = false;
};

TEST_F(AxisCommandsTest, EveryCommandDoesWhatItSays) {
  // A kinematics for the axes to join by command.
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  ASSERT_TRUE(machine.create("motion/kin", "\"K1\"").ok()) << machine.output();
  for (const char* axis : {R"({"name": "X1", "meaning": "MAIN_AXIS_X"})", R"({"name": "X2", "meaning": "MAIN_AXIS_Y"})"}) {
    const Answer added = machine.create("motion/kin/K1/cfg/kin-axs", axis);
    ASSERT_TRUE(added.ok()) << added.text;
  }
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  const std::vector<Row> rows = {
      {"power",
       [&] {
         const std::uint64_t off = accepted(send("X1", "power", "false"));
         EXPECT_TRUE(reaches("X1", off, "DONE")) << cmdState("X1", off);
         EXPECT_TRUE(inState("X1", "DISABLED")) << plcopen("X1");
         const std::uint64_t on = accepted(send("X1", "power", "true"));
         EXPECT_TRUE(reaches("X1", on, "DONE")) << cmdState("X1", on);
         EXPECT_TRUE(inState("X1", "STANDSTILL")) << plcopen("X1");
       }},
      {"pos-abs",
       [&] {
         const std::uint64_t id = accepted(send("X1", "pos-abs", posCmd(10.0, false, 3000.0)));
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id);
         EXPECT_TRUE(eventually([&] { return onTarget(position("X1"), 10.0); }, kEventCapMs)) << position("X1");
         EXPECT_EQ(drivePosition(1001), counts(10.0));
         EXPECT_EQ(plcopen("X1"), "STANDSTILL");
       }},
      {"pos-rel",
       [&] {
         const std::uint64_t id = accepted(send("X1", "pos-rel", posCmd(5.0, true, 3000.0)));
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id);
         EXPECT_TRUE(eventually([&] { return onTarget(position("X1"), 15.0); }, kEventCapMs)) << position("X1");
         EXPECT_EQ(drivePosition(1001), counts(15.0));
         EXPECT_EQ(plcopen("X1"), "STANDSTILL");
       }},
      {"pos-add",
       [&] {
         const std::uint64_t id = accepted(send("X1", "pos-add", posCmd(5.0, true, 3000.0)));
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id);
         EXPECT_TRUE(eventually([&] { return onTarget(position("X1"), 20.0); }, kEventCapMs)) << position("X1");
         EXPECT_EQ(drivePosition(1001), counts(20.0));
         EXPECT_EQ(plcopen("X1"), "STANDSTILL");
       }},
      // A target beyond a position limit: the command is taken, then fails
      // where its distance is worked out (in the cycle when not buffered,
      // in the preparation when buffered), the axis in ERRORSTOP with the
      // limit on its diagnosis; the axis has not moved.
      {"pos-abs",
       [&] {
         const double start = position("X1");
         const std::uint64_t id = accepted(send("X1", "pos-abs", posCmd(1001.0, false, 3000.0)));
         EXPECT_TRUE(inState("X1", "ERRORSTOP")) << plcopen("X1") << diagnosis("X1").dump();
         const Json why = diagnosis("X1");
         EXPECT_EQ(why.value("diagMain", 0u), 0x090F2006u) << why.dump();
         EXPECT_EQ(why.value("diagDetail", 0u), 0x0C560107u) << why.dump();
         EXPECT_EQ(why.value("diagDescr", ""), "Commanded 1001 mm, upper position limit 1000 mm") << why.dump();
         EXPECT_NE(cmdState("X1", id), "DONE");
         EXPECT_EQ(position("X1"), start);
       }},
      {"pos-rel",
       [&] {
         const double start = position("X1");
         accepted(send("X1", "pos-rel", posCmd(-1001.0 - start, true, 3000.0)));
         EXPECT_TRUE(inState("X1", "ERRORSTOP")) << plcopen("X1") << diagnosis("X1").dump();
         const Json why = diagnosis("X1");
         EXPECT_EQ(why.value("diagMain", 0u), 0x090F2006u) << why.dump();
         EXPECT_EQ(why.value("diagDetail", 0u), 0x0C560106u) << why.dump();
         EXPECT_EQ(why.value("diagDescr", ""), "Commanded -1001 mm, lower position limit -1000 mm") << why.dump();
         EXPECT_EQ(position("X1"), start);
       }},

      {"jog-incr",
       [&] {
         const double start = position("X1");
         const std::uint64_t id = accepted(send("X1", "jog-incr", R"({"dir": "-", "incr": 2.0, "dynLim": )" + limits(3000.0) + "}"));
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id) << diagnosis("X1").dump();
         EXPECT_TRUE(eventually([&] { return onTarget(position("X1"), start - 2.0); }, kEventCapMs)) << position("X1");
         EXPECT_EQ(drivePosition(1001), counts(start - 2.0));
         EXPECT_EQ(plcopen("X1"), "STANDSTILL");
       }},
      {"jog-cont",
       [&] {
         const std::uint64_t id = accepted(send("X1", "jog-cont", R"({"dir": "+", "dynLim": )" + limits(600.0) + "}"));
         EXPECT_NEAR(heldVelocity("X1"), 600.0, 1.0) << diagnosis("X1").dump();
         EXPECT_GT(velocity("X1"), 0.0) << "in the positive direction";
         EXPECT_EQ(cmdState("X1", id), "ACTIVE");
         stopMove("X1");
         EXPECT_EQ(cmdState("X1", id), "ABORTED");
       }},
      {"velocity",
       [&] {
         const std::uint64_t id = accepted(send(
             "X1", "velocity",
             R"({"targetVel": -300.0, "driveVelMode": false, "buffered": false, "dynLim": )" + limits(3000.0) + "}"));
         EXPECT_NEAR(heldVelocity("X1"), 300.0, 1.0) << diagnosis("X1").dump();
         EXPECT_LT(velocity("X1"), 0.0);
         EXPECT_EQ(cmdState("X1", id), "ACTIVE");
         EXPECT_EQ(plcopen("X1"), "CONTINUOUS_MOTION");
         stopMove("X1");
         EXPECT_EQ(cmdState("X1", id), "ABORTED");
       }},
      {"override",
       [&] {
         startLongMove("X1", 600.0);
         const double full = heldVelocity("X1");
         EXPECT_NEAR(full, 600.0, 1.0);
         const Answer half = send("X1", "override", "0.5");
         ASSERT_TRUE(half.ok()) << half.text;
         EXPECT_EQ(half.value["value"], 0u) << "an override is no command";
         EXPECT_NEAR(heldVelocity("X1"), 300.0, 1.0);
         EXPECT_EQ(plcopen("X1"), "DISCRETE_MOTION");
         ASSERT_TRUE(send("X1", "override", "1.0").ok());
         EXPECT_NEAR(heldVelocity("X1"), 600.0, 1.0);
         stopMove("X1");
       }},
      {"force-override-100-percent",
       [&] {
         ASSERT_TRUE(send("X1", "override", "0.25").ok());
         startLongMove("X1", 600.0);
         EXPECT_NEAR(heldVelocity("X1"), 150.0, 1.0);
         const Answer forced = send("X1", "force-override-100-percent", "true");
         ASSERT_TRUE(forced.ok()) << forced.text;
         EXPECT_EQ(forced.value["value"], 0u);
         EXPECT_NEAR(heldVelocity("X1"), 600.0, 1.0) << "the user's override no longer counts";
         ASSERT_TRUE(send("X1", "force-override-100-percent", "false").ok());
         EXPECT_NEAR(heldVelocity("X1"), 150.0, 1.0) << "the user's override counts again";
         ASSERT_TRUE(send("X1", "override", "1.0").ok());
         stopMove("X1");
       }},
      {"acc-override",
       [&] {
         // A hundredth of the acceleration: the same move takes longer to reach its speed.
         const auto rampTime = [&] {
           const auto begin = Clock::now();
           startLongMove("X1", 600.0);
           eventually([&] { return std::fabs(velocity("X1")) >= 599.0; }, kEventCapMs, 2);
           const double ms = msSince(begin);
           stopMove("X1");
           return ms;
         };
         const double full = rampTime();
         const Answer slow = send("X1", "acc-override", "0.01");
         ASSERT_TRUE(slow.ok()) << slow.text;
         EXPECT_EQ(slow.value["value"], 0u);
         const double slowed = rampTime();
         EXPECT_GT(slowed, full + 300.0) << full << " " << slowed;
         ASSERT_TRUE(send("X1", "acc-override", "1.0").ok());
       }},
      {"force-acc-override-100-percent",
       [&] {
         ASSERT_TRUE(send("X1", "acc-override", "0.01").ok());
         const Answer forced = send("X1", "force-acc-override-100-percent", "true");
         ASSERT_TRUE(forced.ok()) << forced.text;
         EXPECT_EQ(forced.value["value"], 0u);
         const auto begin = Clock::now();
         startLongMove("X1", 600.0);
         EXPECT_TRUE(eventually([&] { return std::fabs(velocity("X1")) >= 599.0; }, kEventCapMs, 2));
         EXPECT_LT(msSince(begin), 2000.0) << "the full acceleration";
         stopMove("X1");
         ASSERT_TRUE(send("X1", "force-acc-override-100-percent", "false").ok());
         ASSERT_TRUE(send("X1", "acc-override", "1.0").ok());
       }},
      {"interrupt",
       [&] {
         const std::uint64_t move = startLongMove("X1", 600.0);
         heldVelocity("X1");
         const std::uint64_t id = accepted(send("X1", "interrupt", ""));
         EXPECT_TRUE(eventually([&] { return velocity("X1") == 0.0; }, kEventCapMs)) << velocity("X1");
         const double held = position("X1");
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         EXPECT_EQ(position("X1"), held) << "the interrupted axis holds";
         EXPECT_EQ(cmdState("X1", move), "ACTIVE") << "the move waits";
         EXPECT_TRUE(reaches("X1", id, "DONE")) << "done once the axis is at rest: " << cmdState("X1", id);
         interruptedMove = move;
       }},
      {"continue",
       [&] {
         ASSERT_NE(interruptedMove, 0u);
         const double held = position("X1");
         const std::uint64_t id = accepted(send("X1", "continue", ""));
         EXPECT_NEAR(heldVelocity("X1"), 600.0, 1.0) << "the move goes on";
         EXPECT_GT(std::fabs(position("X1") - held), 0.0);
         EXPECT_EQ(cmdState("X1", interruptedMove), "ACTIVE");
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id);
         EXPECT_EQ(plcopen("X1"), "DISCRETE_MOTION");
         stopMove("X1");
       },
       true},
      {"stop",
       [&] {
         startLongMove("X1", 600.0);
         heldVelocity("X1");
         const std::uint64_t id = accepted(send("X1", "stop", R"({"doStop": true, "dec": 1.0, "jrkDec": 0.0})"));
         EXPECT_TRUE(eventually([&] { return velocity("X1") == 0.0; }, kEventCapMs)) << velocity("X1");
         EXPECT_TRUE(inState("X1", "STOPPED")) << "held until the stop is released: " << plcopen("X1");
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id);
         const double held = position("X1");
         std::this_thread::sleep_for(std::chrono::milliseconds(200));
         EXPECT_EQ(position("X1"), held);
         const std::uint64_t release = accepted(send("X1", "stop", R"({"doStop": false})"));
         EXPECT_TRUE(inState("X1", "STANDSTILL")) << plcopen("X1");
         EXPECT_TRUE(reaches("X1", release, "DONE")) << cmdState("X1", release);
         ASSERT_NO_FATAL_FAILURE(recover("X1"));
       }},
      {"abort",
       [&] {
         const std::uint64_t move = startLongMove("X1", 600.0);
         heldVelocity("X1");
         const std::uint64_t id = accepted(send("X1", "abort", R"({"dec": 1.0, "jrkDec": 0.0})"));
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id);
         EXPECT_EQ(velocity("X1"), 0.0);
         EXPECT_EQ(cmdState("X1", move), "ABORTED");
         EXPECT_EQ(plcopen("X1"), "STANDSTILL");
         EXPECT_EQ(drivePosition(1001), counts(position("X1")));
       }},
      {"err-level",
       [&] {
         const Answer light = send("X1", "err-level", R"("LIGHT")");
         ASSERT_TRUE(light.ok()) << light.text;
         EXPECT_EQ(light.value["value"], 0u);
         EXPECT_TRUE(inState("X1", "ERRORSTOP")) << plcopen("X1");
         EXPECT_FALSE(send("X1", "pos-rel", posCmd(1.0, false, 600.0)).ok()) << "only a reset in ERRORSTOP";
       }},
      {"err-level",
       [&] {
         // A severe error while the axis moves: its emergency stop brakes it
         // to rest, ends the move and switches the drive off.
         const std::uint64_t move = startLongMove("X1", 600.0);
         heldVelocity("X1");
         ASSERT_TRUE(send("X1", "err-level", R"("SEVERE")").ok());
         EXPECT_TRUE(inState("X1", "ERRORSTOP")) << plcopen("X1");
         EXPECT_TRUE(eventually([&] { return velocity("X1") == 0.0; }, kEventCapMs)) << velocity("X1");
         EXPECT_TRUE(reaches("X1", move, "ABORTED")) << cmdState("X1", move);
         // The drive's status word: operation no longer enabled (bit 2).
         EXPECT_TRUE(eventually([&] { return (driveObject(1001, 0x6041, 2) & 0x4) == 0; }, kEventCapMs))
             << std::hex << driveObject(1001, 0x6041, 2);
         EXPECT_EQ(plcopen("X1"), "ERRORSTOP");
         const std::uint64_t reset = accepted(send("X1", "reset", ""));
         EXPECT_TRUE(reaches("X1", reset, "DONE")) << cmdState("X1", reset);
       }},
      {"reset",
       [&] {
         ASSERT_TRUE(send("X1", "err-level", R"("LIGHT")").ok());
         ASSERT_TRUE(inState("X1", "ERRORSTOP"));
         const std::uint64_t id = accepted(send("X1", "reset", ""));
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id);
         EXPECT_TRUE(inState("X1", "STANDSTILL")) << plcopen("X1");
         EXPECT_EQ(diagnosis("X1")["diagMain"], 0u) << diagnosis("X1").dump();
       }},
      {"gear-in-vel",
       [&] { couple("gear-in-vel", R"({"masterName": "X2", "params": {"ratioNum": 2, "ratioDen": 1}, "buffered": false})", 2.0, 0.05); }},
      {"gear-in-vel-ex",
       [&] {
         couple("gear-in-vel-ex",
                R"({"masterName": "X2", "params": {"ratioNum": 1, "ratioDen": 2}, "dlParams": {}, "buffered": false})", 0.5, 0.05);
       }},
      {"gear-in-pos",
       [&] { couple("gear-in-pos", R"({"masterName": "X2", "params": {"ratioNum": 2, "ratioDen": 1}, "buffered": false})", 2.0, ONE_COUNT); }},
      {"gear-in-pos-ex",
       [&] {
         couple("gear-in-pos-ex",
                R"({"masterName": "X2", "params": {"ratioNum": 3, "ratioDen": 1}, "dlParams": {}, "buffered": false})", 3.0, ONE_COUNT);
       }},
      // One row for the four signal commands: set, waited for, reset and
      // waited for as reset.
      {"set-signal", [&] { signals(); }},
      {"opt-set-signal",
       [&] {
         const Answer option = send("X1", "opt-set-signal", R"({"permType": "Once", "signalId": 7})");
         ASSERT_TRUE(option.ok()) << option.text;
         EXPECT_EQ(option.value["value"], 0u) << "an option is no command";
         // The next move sets the signal; a wait for it on X2 ends with it.
         const std::uint64_t wait = accepted(send("X2", "wait-for-signal", R"({"signalId": 7})"));
         const std::uint64_t after = accepted(send("X2", "pos-rel", posCmd(1.0, true, 3000.0)));
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         EXPECT_NE(cmdState("X2", after), "DONE") << "X2 waits for the signal";
         EXPECT_EQ(cmdState("X2", wait), "ACTIVE");
         const std::uint64_t move = accepted(send("X1", "pos-rel", posCmd(1.0, true, 3000.0)));
         EXPECT_TRUE(reaches("X1", move, "DONE")) << cmdState("X1", move);
         EXPECT_TRUE(reaches("X2", wait, "DONE")) << cmdState("X2", wait);
         EXPECT_TRUE(reaches("X2", after, "DONE")) << cmdState("X2", after);
       }},
      {"join",
       [&] {
         // The row before left X2's move done, its drive maybe still on the way.
         const double x2 = settledPosition("X2");
         const std::uint64_t join1 = accepted(send("X1", "join", R"({"group": ["X1", "X2"]})"));
         const std::uint64_t move1 = accepted(send("X1", "pos-rel", posCmd(1.0, true, 3000.0)));
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         EXPECT_NE(cmdState("X1", move1), "DONE") << "X1 waits for X2 to join";
         EXPECT_EQ(position("X2"), x2);
         const std::uint64_t join2 = accepted(send("X2", "join", R"({"group": ["X1", "X2"]})"));
         const std::uint64_t move2 = accepted(send("X2", "pos-rel", posCmd(1.0, true, 3000.0)));
         EXPECT_TRUE(reaches("X1", move1, "DONE")) << cmdState("X1", move1);
         EXPECT_TRUE(reaches("X2", move2, "DONE")) << cmdState("X2", move2);
         EXPECT_EQ(cmdState("X1", join1), "DONE");
         EXPECT_EQ(cmdState("X2", join2), "DONE");
       }},
      {"wait-prepare",
       [&] {
         const std::uint64_t id = accepted(send("X1", "wait-prepare", R"({"buffered": true})"));
         const std::uint64_t move = accepted(send("X1", "pos-rel", posCmd(1.0, true, 3000.0)));
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id);
         EXPECT_TRUE(reaches("X1", move, "DONE")) << cmdState("X1", move);
         EXPECT_EQ(plcopen("X1"), "STANDSTILL");
       }},
      {"add-to-kin",
       [&] {
         const std::uint64_t id = accepted(send("X1", "add-to-kin", R"({"kinName": "K1", "buffered": false})"));
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id) << diagnosis("X1").dump();
         EXPECT_TRUE(inState("X1", "COORDINATED_MOTION")) << plcopen("X1");
         const Answer axes = machine.read("motion/kin/K1/state/kin-axs");
         EXPECT_NE(axes.value.dump().find("X1"), std::string::npos) << axes.value.dump();
       }},
      {"rem-frm-kin",
       [&] {
         const std::uint64_t id = accepted(send("X1", "rem-frm-kin", ""));
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id) << diagnosis("X1").dump();
         EXPECT_TRUE(inState("X1", "STANDSTILL")) << plcopen("X1");
         const std::uint64_t move = accepted(send("X1", "pos-rel", posCmd(1.0, false, 3000.0)));
         EXPECT_TRUE(reaches("X1", move, "DONE")) << "its own again: " << cmdState("X1", move);
       },
       true},
      {"homing",
       [&] {
         // Behind a buffered move it starts when the move ends.
         const std::uint64_t move = accepted(send("X1", "pos-abs", posCmd(position("X1") + 5.0, true, 3000.0)));
         const std::uint64_t id = accepted(send("X1", "homing", R"({"buffered": true, "newRefPos": 3.0})"));
         EXPECT_TRUE(reaches("X1", move, "DONE")) << cmdState("X1", move);
         EXPECT_TRUE(reaches("X1", id, "DONE")) << cmdState("X1", id);
         EXPECT_TRUE(onTarget(position("X1"), 3.0)) << position("X1");
         EXPECT_EQ(plcopen("X1"), "STANDSTILL");
       }},
  };
  std::set<std::string> covered;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    covered.insert(row.command);
    if (!row.goesOn) {
      ASSERT_NO_FATAL_FAILURE(recover("X1"));
    }
    ASSERT_NO_FATAL_FAILURE(row.check());
  }
  covered.insert({"wait-for-signal", "reset-signal", "wait-for-signal-reset"});
  // The commands that need a feature of the drive have their rows in
  // axis_drive_commands_test.
  covered.insert({"torque", "ctrl-based-homing"});
  // Rows of axis_coupling_commands_test, on a gantry and a cam table it
  // configures first and through the axis' calculation pipelines.
  covered.insert({"add-to-gantry", "rem-frm-gantry", "ctrl-based-homing-gantry", "sync-pos-cmd-generic",
                  "sync-vel-cmd-generic", "cam-in", "cam-in-ex"});
  // Rows of axis_probe_commands_test, on the touch probe of the drive and a
  // flex profile group it writes first.
  covered.insert({"probe", "probe-abort", "probe-ex", "probe-abort-ex", "flexprofile", "flexprofile-ex"});
  // Rows of axis_sercos_commands_test, on the axis of a Sercos drive whose
  // profile carries them out.
  covered.insert({"set-pos-abs", "set-ipo-pos-from-act-pos", "fixed-stop", "reset-fixed-stop", "cyclic-set-point"});
  // Every command node the booted host has, the extensions' included, has
  // its row or is named here with what it lacks on this machine.
  const std::set<std::string> lacking = {};
  const std::vector<std::string> nodes = machine.browse("motion/axs/X1/cmd");
  EXPECT_GE(nodes.size(), covered.size());
  for (const std::string& name : nodes) {
    EXPECT_TRUE(covered.count(name) == 1 || lacking.count(name) == 1) << "no row for " << name;
  }
}


// One invalid request per command, answered with its code and text; every
// text ends in the result's name.
TEST_F(AxisCommandsTest, EveryCommandRefusesAnInvalidRequest) {
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  struct Refusal {
    std::string command;
    std::string value;
    std::string result;
    std::uint32_t main, detail;
    std::string text;
    // Sent to the axis switched off.
    bool off = false;
  };
  constexpr std::uint32_t NODE = 0x090F2001, PARAM = 0x0C570101, AXIS = 0x090F2002, STATE = 0x0C570100;
  // A request without a value reaches the nodes as a value of no type.
  const std::string noTable = "type of data not flatbuffer";
  const std::vector<Refusal> refusals = {
      {"pos-abs", R"({"pos": 1.0})", "DL_TYPE_MISMATCH", NODE, PARAM, "dynLim not provided"},
      {"pos-rel", "", "DL_TYPE_MISMATCH", NODE, PARAM, noTable},
      {"pos-add", R"({"pos": 1.0})", "DL_TYPE_MISMATCH", NODE, PARAM, "dynLim not provided"},
      {"velocity", R"({"targetVel": 1.0})", "DL_TYPE_MISMATCH", NODE, PARAM, "dynLim not provided"},
      {"torque", R"({"targetTrq": 1.0})", "DL_TYPE_MISMATCH", NODE, PARAM, "dynLim not provided"},
      {"jog-cont", R"({"incr": 1.0})", "DL_TYPE_MISMATCH", NODE, PARAM, "dir not provided"},
      {"jog-incr", R"({"dir": "+"})", "DL_TYPE_MISMATCH", NODE, PARAM, "dynLim not provided"},
      {"power", "", "DL_TYPE_MISMATCH", NODE, PARAM, "type of data not bool"},
      {"stop", "", "DL_TYPE_MISMATCH", NODE, PARAM, noTable},
      {"abort", "", "DL_TYPE_MISMATCH", NODE, PARAM, noTable},
      {"add-to-kin", "", "DL_TYPE_MISMATCH", NODE, PARAM, noTable},
      {"add-to-gantry", "", "DL_TYPE_MISMATCH", NODE, PARAM, noTable},
      {"probe", "", "DL_TYPE_MISMATCH", NODE, PARAM, noTable},
      {"probe-abort", "", "DL_TYPE_MISMATCH", NODE, PARAM, noTable},
      {"override", "1.5", "DL_CREATION_FAILED", 0x090F2017, 0x0C550401, "value: 1.500, allowed [0; 1]"},
      {"acc-override", "0.001", "DL_CREATION_FAILED", 0x090F2017, 0x0C550401, "value: 0.001, allowed [0.01; 1]"},
      {"err-level", R"("WARNING")", "DL_TYPE_MISMATCH", NODE, PARAM, "Invalid string WARNING for error level"},
      {"force-override-100-percent", "", "DL_TYPE_MISMATCH", NODE, PARAM, "type of data not bool"},
      {"force-acc-override-100-percent", "", "DL_TYPE_MISMATCH", NODE, PARAM, "type of data not bool"},
      // The commands without a value are refused by the state they find; a
      // reset is taken in every state and has no refusal.
      {"rem-frm-kin", "", "DL_CREATION_FAILED", AXIS, STATE, "cmd: RemoveFromKin, axsState: STANDSTILL"},
      {"rem-frm-gantry", "", "DL_CREATION_FAILED", 0x090F2008, 0x0C550150, "cmd: RemoveFromGantry"},
      {"interrupt", "", "DL_CREATION_FAILED", AXIS, STATE, "cmd: Interrupt, axsState: DISABLED", true},
      {"continue", "", "DL_CREATION_FAILED", AXIS, STATE, "cmd: Continue, axsState: DISABLED", true},
      // A non-buffered move is asked of the axis' state when it is taken.
      {"pos-abs", posCmd(1.0, false, 600.0), "DL_CREATION_FAILED", AXIS, STATE, "cmd: PosAbs, axsState: DISABLED", true},
      // The extensions' commands answer the failed marshalling of the value.
      {"homing", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command Homing"},
      {"set-pos-abs", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command SetPosAbs"},
      {"ctrl-based-homing", R"({"param": {"newRefPos": 1.0}})", "DL_TYPE_MISMATCH", NODE, PARAM,
       "marshalling failed for command CtrlBasedHoming"},
      {"ctrl-based-homing-gantry", R"({"param": {"newRefPos": 1.0}})", "DL_TYPE_MISMATCH", NODE, PARAM,
       "marshalling failed for command CtrlBasedHomingGantry"},
      // registered as non-buffered only: a buffered request fails its marshalling
      {"cyclic-set-point", R"({"buffered": true})", "DL_TYPE_MISMATCH", NODE, PARAM,
       "marshalling failed for command CyclicSetPoint"},
      {"fixed-stop", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command FixedStop"},
      {"wait-prepare", "7", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command WaitPrepare"},
      {"cam-in", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command CamIn"},
      {"cam-in-ex", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command CamInEx"},
      {"flexprofile", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command Flexprofile"},
      {"flexprofile-ex", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command FlexprofileEx"},
      {"gear-in-pos", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command GearInPos"},
      {"gear-in-pos-ex", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command GearInPosEx"},
      {"gear-in-vel", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command GearInVel"},
      {"gear-in-vel-ex", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command GearInVelEx"},
      {"sync-pos-cmd-generic", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command SyncPosCmdGeneric"},
      {"sync-vel-cmd-generic", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command SyncVelCmdGeneric"},
      {"probe-ex", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command ProbeEx"},
      {"probe-abort-ex", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command ProbeAbortEx"},
      {"set-ipo-pos-from-act-pos", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command SetIpoPosFromActPos"},
      {"reset-fixed-stop", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command ResetFixedStop"},
      {"set-signal", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command SetSignal"},
      {"reset-signal", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command ResetSignal"},
      {"wait-for-signal", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command WaitForSignal"},
      {"wait-for-signal-reset", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command WaitForSignalReset"},
      {"join", "", "DL_TYPE_MISMATCH", NODE, PARAM, "marshalling failed for command Join"},
      {"opt-set-signal", R"({"permType": "ONCE", "signalId": 2})", "DL_TYPE_MISMATCH", 0x090F2030, PARAM,
       "marshalling failed for command option SetSignal"},
      // A probe unit the drive has not, a trigger axis the machine has not;
      // a probe index without a configuration is refused before the drive
      // with the answer's own text; a profile group the axis has not, a
      // master the machine has not.
      {"probe", R"({"baseData": {"probeIndex": "probe3"}})", "DL_CREATION_FAILED", 0x090F2064, 0x0C560482,
       "Invalid probe index: undefine"},
      {"probe-abort", R"({"probeIndex": "probe1", "triggerSrc": "NONE"})", "DL_CREATION_FAILED", 0x090F2064,
       0x0C560481, "Can't find probe signal source NONE"},
      {"probe-ex", R"({"probeIndex": 5})", "DL_CREATION_FAILED", AXIS, 0x0C570103, "cmd returnValue: 0xf0100001"},
      {"probe-abort-ex", R"({"probeIndex": 5})", "DL_CREATION_FAILED", AXIS, 0x0C570103, "cmd returnValue: 0xf0100001"},
      {"flexprofile", R"({"masterName": "X2", "params": {"profileGroup": "7"}})", "DL_CREATION_FAILED", 0x090F2505,
       0x0C550510, "ProfileGroup value must be 0,1,2,3."},
      {"flexprofile-ex", R"({"masterName": "NONE", "params": {"profileGroup": "0"}, "dlParams": {}})",
       "DL_CREATION_FAILED", 0x090F2505, 0x0C55052D, "Received master name: 'NONE'"},
      // The commands' own checks of their values, each with its diagnosis:
      // a velocity beyond the axis' limit or the command's own, a torque
      // beyond the drive's limit either way (the negative limit for the
      // negative velocity), braking that could not stop the axis within a
      // year, limits too small to be reached.
      {"velocity", R"({"targetVel": -100000.0, "driveVelMode": false, "buffered": false, "dynLim": )" + limits(100000.0) + "}",
       "DL_CREATION_FAILED", 0x090F200F, 0x0C550172, "limit: 6000 mm/min, commanded: -100000 mm/min"},
      {"velocity", R"({"targetVel": 500.0, "driveVelMode": false, "buffered": false, "dynLim": )" + limits(100.0) + "}",
       "DL_CREATION_FAILED", 0x090F200F, 0x0C550173, "limit: 100 mm/min, commanded: 500 mm/min"},
      {"torque", R"({"targetTrq": 100000.0, "trqRamp": 1000.0, "dynLim": )" + limits(60.0) + "}", "DL_CREATION_FAILED",
       0x090F2006, 0x0C56010C, "positive torque limit: 10.000 , commanded: 100000.000 "},
      {"torque", R"({"targetTrq": -100000.0, "trqRamp": 1000.0, "dynLim": )" + limits(60.0) + "}", "DL_CREATION_FAILED",
       0x090F2006, 0x0C56010C, "negative torque limit: 10.000 , commanded: -100000.000 "},
      {"stop", R"({"doStop": true, "dec": 0.0, "jrkDec": 0.0})", "DL_CREATION_FAILED", 0x090F2065, 0x0C560102,
       "limit to break: 0.000000 m/s^2, commanded: 0.000000 m/s^2"},
      {"abort", R"({"dec": 0.0, "jrkDec": 0.0})", "DL_CREATION_FAILED", 0x090F200D, 0x0C560102,
       "limit to break: 0.000000 m/s^2, commanded: 0.000000 m/s^2"},
      {"jog-incr", R"({"dir": "+", "incr": 1.0, "dynLim": {"vel": 600.0, "acc": 1e-12, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0}})",
       "DL_CREATION_FAILED", 0x090F2006, 0x0C560101, "less than lower limit; limit: 3.17098E-10 m/s^2, commanded: 1E-12 m/s^2"},
      // The probe's own check of a window on a linear axis that ends before
      // it starts.
      {"probe", R"({"baseData": {"probeIndex": "probe1"}, "cfgData": {"signalSelect": "encoder1", "evalEdge": "posNeg", "shotType": "singleShot", "expWindowEnable": true, "expWindowStart": 20.0, "expWindowEnd": 10.0}})",
       "DL_CREATION_FAILED", 0x090F2064, 0x0C560484,
       "In Linear axis, Expected start window: 20.000000 is greater than end window: 10.000000."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.command + " " + r.value);
    ASSERT_NO_FATAL_FAILURE(recover("X1"));
    if (r.off) {
      ASSERT_TRUE(send("X1", "power", "false").ok());
      ASSERT_TRUE(inState("X1", "DISABLED")) << plcopen("X1");
    }
    const Answer a = send("X1", r.command, r.value);
    if (a.ok()) {
      ADD_FAILURE() << "accepted: " << a.value.dump();
      continue;
    }
    EXPECT_EQ(a.text.rfind(r.result + " ", 0), 0u) << a.text;
    const Json d = Json::parse(a.text.substr(a.text.find(' ') + 1), nullptr, false);
    if (!d.is_object()) {
      ADD_FAILURE() << a.text;
      continue;
    }
    EXPECT_EQ(d["mainDiagnosisCode"], r.main) << a.text;
    EXPECT_EQ(d["detailedDiagnosisCode"], r.detail) << a.text;
    EXPECT_EQ(d["dynamicDescription"], r.text + " ,DLResult: " + r.result) << a.text;
  }
}

}  // namespace
}  // namespace machine_test
