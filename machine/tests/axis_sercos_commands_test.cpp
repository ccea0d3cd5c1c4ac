// The axis commands the drive's axis profile must carry out itself, sent by a
// client to the booted machine. The CANopen profile of the segment's drives
// lacks them: what a client sees when it asks for one anyway; a Sercos drive
// added to the segment has them. The cyclic set point, which reaches the
// motion system through the PLC, on the Sercos drive's axis too.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ecat_segment/segment.h"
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

// A Sercos drive with an axis on it: the segment's third slave, Drive3, a
// rotary Sercos drive of a thousandth of a degree per increment in front of
// a mechanical stop at 100 degrees, the rotational axis X3 on its Sercos
// axis profile. The commands its profile carries out in the drive: the
// absolute position set, the fixed stop with its clamping torque and its
// reset, the interpolated position taken from the actual one; and the
// cyclic set points a PLC program passes on.
class SercosAxisCommandsTest : public MachineSteps {
 protected:
  static constexpr std::uint16_t STATION = 1003;
  // A thousand increments a degree, as the shipped drives count a
  // millimetre: counts() holds for both.
  static constexpr int64_t STOP = 100000;  // increments: 100 degrees

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot([&] {
      ASSERT_TRUE(machine.useSegment([](Json& segment) {
        segment["slaves"].push_back({{"name", "Drive3"},
                                     {"vendorId", 1638},
                                     {"productCode", 1027},
                                     {"station", STATION},
                                     {"model", "sercos"},
                                     {"positionResolution", 360000},
                                     {"hardStop", STOP}});
      }));
      ecat_segment::SegmentDescription bus;
      std::string error;
      ASSERT_TRUE(ecat_segment::loadDescription(machine.dir() + "/segment.json", bus, error)) << error;
      std::ofstream(machine.active() + "/comm.ethercat.master/config/m1/ethercat.xml") << ecat_segment::generateEni(bus);
      ASSERT_NO_FATAL_FAILURE(configureAxis());
      machine.addBundle(testing_support::buildPath(SETPOINT_BUNDLE));
    }));
    ASSERT_NO_FATAL_FAILURE(waitForSercosBoot());
  }
  void TearDown() override {
    if (machine.host().running()) {
      EXPECT_EQ(machine.stop(), 0) << machine.output();
    }
  }

  // X3: the Sercos profile on Drive3 with its status and control word and
  // its position both ways, and an axis as X1 on that profile.
  void configureAxis() {
    const std::string active = machine.active();
    std::ifstream in(active + "/axisprofile/X1.json");
    Json profile = Json::parse(in, nullptr, false);
    ASSERT_FALSE(profile.is_discarded());
    profile["deviceAddress"] = STATION;
    profile["deviceName"] = "Drive3";
    profile["profile"] = {{"name", "X3"}, {"type", "Servodrive_over_Ethercat"}};
    profile["scalingCfg"]["scalingStrategy"]["strategy"] = "SOE_STANDARD";
    const auto entry = [](const char* group, const char* id, const char* uri, bool mandatory) {
      return Json{{"mandatory", mandatory}, {"mappingType", group}, {"valueId", id}, {"valueUri", uri}};
    };
    profile["inputMapping"]["entries"] = {entry("BASE", "statusword", "Drive3.Drive status word", true),
                                          entry("BASE", "position", "Drive3.Position feedback value 1", false)};
    profile["outputMapping"]["entries"] = {entry("BASE", "controlword", "Drive3.Master control word", true),
                                           entry("BASE", "position", "Drive3.Position command value", false)};
    std::ofstream(active + "/axisprofile/X3.json") << profile.dump(4);
    std::ifstream axisIn(active + "/motion/Axis/X1.json");
    Json axis = Json::parse(axisIn, nullptr, false);
    ASSERT_FALSE(axis.is_discarded());
    axis["axisProfile"] = "X3";
    axis["properties"]["axsType"] = "ROTATIONAL";
    toDegrees(axis);
    std::ofstream(active + "/motion/Axis/X3.json") << axis.dump(4);
  }

  // The linear axis' units as the rotary axis' units, a millimetre a
  // degree: the rotary drive serves a rotational axis only.
  static void toDegrees(Json& j) {
    static const std::map<std::string, std::pair<std::string, double>> units = {
        {"mm", {"deg", 1.0}}, {"mm/min", {"deg/min", 1.0}}, {"m/s^2", {"deg/s^2", 1000.0}}, {"m/s^3", {"deg/s^3", 1000.0}}};
    if (j.is_array()) {
      for (Json& e : j) toDegrees(e);
      return;
    }
    if (!j.is_object()) return;
    if (j.contains("unit") && j["unit"].is_string() && units.count(j["unit"].get<std::string>()) == 1) {
      j["unit"] = units.at(j["unit"].get<std::string>()).first;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string key = it.key();
      // the feed of the encoder and the belt's units stay lengths
      if (key == "feedConstUnit" || key == "nominatorUnit" || key == "denominatorUnit") continue;
      if (key.size() > 4 && key.compare(key.size() - 4, 4, "Unit") == 0 && it->is_string()) {
        const auto unit = units.find(it->get<std::string>());
        if (unit == units.end()) continue;
        *it = unit->second.first;
        const std::string value = key.substr(0, key.size() - 4);
        if (j.contains(value) && j[value].is_number()) j[value] = j[value].get<double>() * unit->second.second;
      } else {
        toDegrees(*it);
      }
    }
  }

  void waitForSercosBoot() {
    ASSERT_TRUE(eventually(
        [&] {
          const Answer state = machine.read(std::string(INSTANCE) + "/admin/fieldbus_status/master_state");
          return state.ok() && state.value["response"]["currentState"] == "op";
        },
        kEventCapMs))
        << machine.output();
    ASSERT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") == "Running"; }, kEventCapMs))
        << machine.text("axisprofile/system/opstate/actual") << machine.output();
    EXPECT_EQ(machine.browse("axisprofile/profiles"), (std::vector<std::string>{"X1", "X2", "X3"}));
    ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Running"; }, kEventCapMs))
        << machine.text("motion/state/opstate") << machine.output();
    EXPECT_EQ(machine.browse("motion/axs"), (std::vector<std::string>{"X1", "X2", "X3"}));
  }

  Answer send(const std::string& command, const std::string& value) {
    return machine.create("motion/axs/X3/cmd/" + command, value);
  }
  std::uint64_t accepted(const Answer& a) {
    EXPECT_TRUE(a.ok()) << a.text;
    return a.ok() && a.value.contains("value") ? a.value["value"].get<std::uint64_t>() : 0;
  }
  std::string cmdState(std::uint64_t id) {
    return machine.text("motion/axs/X3/state/cmd-state/" + std::to_string(id));
  }
  bool reaches(std::uint64_t id, const std::string& state) {
    return eventually([&] { return cmdState(id) == state; }, kEventCapMs);
  }
  bool inState(const std::string& state) {
    return eventually([&] { return plcopen("X3") == state; }, kEventCapMs);
  }
  Json diagnosis() { return machine.read("motion/axs/X3/state/diag-info").value; }
  double ipoPosition() {
    const Answer a = machine.read("motion/axs/X3/state/values/ipo");
    return a.ok() && a.value.contains("ipoPos") ? a.value["ipoPos"].get<double>() : std::nan("");
  }
  // A parameter of the drive by SoE over the mailbox, little endian and
  // signed by its length; INT64_MIN when it cannot be read.
  int64_t idn(std::uint16_t number) {
    const Answer a = machine.read(std::string(INSTANCE) + "/device_access/soe/parameter",
                                  R"({"request": {"addressType": "fixed", "address": )" + std::to_string(STATION) +
                                      R"(, "driveNo": 0, "idn": )" + std::to_string(number) +
                                      R"(, "elementFlags": "Value"}})");
    if (!a.ok() || !a.value["response"]["data"].is_array()) return INT64_MIN;
    const Json& data = a.value["response"]["data"];
    const size_t bytes = data.size();
    if (bytes != 2 && bytes != 4) return INT64_MIN;
    uint64_t raw = 0;
    for (size_t i = bytes; i-- > 0;) raw = (raw << 8) | data[i].get<uint64_t>();
    return bytes == 2 ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw);
  }
  // The PLC program that passes X3's set point on, loaded and started.
  const std::string symbols = "plc/app/SetPoint/sym/GVL/";
  void setPointsFromThePlc() {
    namespace fs = std::filesystem;
    std::error_code failed;
    const std::string folder = machine.dir() + "/common/plc/setpoint";
    fs::create_directories(folder, failed);
    fs::copy(std::string(testing_support::buildPath(MACHINE_DIR)) + "/tests/plc", folder, fs::copy_options::recursive,
             failed);
    ASSERT_FALSE(failed) << failed.message();
    const Answer load = machine.create("plc/app", R"({"path": ")" + folder + R"(", "applications": ["SetPoint"]})");
    ASSERT_TRUE(load.ok()) << load.text << machine.output();
    const Answer start = machine.write("plc/app/SetPoint/admin/cmd/start", R"({"type": "bool8", "value": true})");
    ASSERT_TRUE(start.ok()) << start.text;
  }
  // A move of X3 at `vel` degrees a minute, accelerating at 1000 degrees/s^2.
  Answer moveTo(double target, double vel) {
    return send("pos-abs", R"({"pos": )" + std::to_string(target) + R"(, "buffered": false, "dynLim": )" + limits(vel) + "}");
  }
  static std::string limits(double vel) {
    return R"({"vel": )" + std::to_string(vel) + R"(, "acc": 1000.0, "dec": 1000.0, "jrkAcc": 0.0, "jrkDec": 0.0})";
  }
  // The axis at rest on X3's target.
  void moveAndWait(double target) {
    const Answer move = moveTo(target, 3000.0);
    ASSERT_TRUE(move.ok()) << move.text;
    ASSERT_TRUE(eventually([&] { return onTarget(position("X3"), target) && plcopen("X3") == "STANDSTILL"; },
                           kEventCapMs))
        << position("X3") << " " << plcopen("X3") << diagnosis().dump();
  }
};

struct SercosRow {
  std::string command;
  std::function<void()> check;
};

TEST_F(SercosAxisCommandsTest, EverySercosCommandDoesWhatItSays) {
  ASSERT_NO_FATAL_FAILURE(power("X3"));
  const std::vector<SercosRow> rows = {
      {"set-pos-abs",
       [&] {
         // Powered: the drive at stand-still is powered off, takes the new
         // position by its procedure command and is powered on again; off,
         // it takes it as it is.
         struct Case {
           bool powered;
           double position;
         };
         for (const Case& c : {Case{true, 50.0}, Case{false, -20.0}}) {
           SCOPED_TRACE(c.powered ? "powered" : "off");
           if (!c.powered) {
             // The axis is DISABLED from the power-off command's start; the
             // drive is off once the command is done.
             const std::uint64_t off = accepted(send("power", "false"));
             ASSERT_TRUE(reaches(off, "DONE")) << cmdState(off);
             ASSERT_TRUE(inState("DISABLED")) << plcopen("X3");
           }
           const std::uint64_t id =
               accepted(send("set-pos-abs", R"({"buffered": true, "position": )" + std::to_string(c.position) + "}"));
           EXPECT_TRUE(reaches(id, "DONE")) << cmdState(id) << diagnosis().dump() << machine.output();
           EXPECT_TRUE(eventually([&] { return onTarget(position("X3"), c.position); }, kEventCapMs)) << position("X3");
           EXPECT_NEAR(ipoPosition(), c.position, 1e-9);
           EXPECT_EQ(idn(51), counts(c.position)) << "the drive's feedback set by its procedure";
           EXPECT_EQ(idn(447), 0) << "the procedure command is reset";
           EXPECT_EQ(plcopen("X3"), c.powered ? "STANDSTILL" : "DISABLED");
           if (c.powered) {
             EXPECT_EQ(idn(135) & 0xC000, 0xC000) << "powered again";
           }
         }
         ASSERT_NO_FATAL_FAILURE(power("X3"));
         // The axis moves from its new position.
         ASSERT_NO_FATAL_FAILURE(moveAndWait(10.0));
         EXPECT_EQ(idn(51), counts(10.0));
       }},
      {"fixed-stop",
       [&] {
         // Towards 150 degrees with 12 Nm at most: the axis presses against
         // the stop at 100 degrees and the command ends there.
         const std::uint64_t id = accepted(send(
             "fixed-stop", R"({"buffered": true, "targetPos": 150.0, "maxTorque": 12.0, "lim": )" + limits(600.0) + "}"));
         EXPECT_TRUE(reaches(id, "DONE")) << cmdState(id) << diagnosis().dump();
         EXPECT_EQ(idn(51), STOP) << "at the stop";
         EXPECT_TRUE(onTarget(position("X3"), 100.0)) << position("X3");
         EXPECT_NEAR(ipoPosition(), position("X3"), 1e-9) << "the command ends at the actual position";
         EXPECT_EQ(idn(149), 3) << "the drive stays in positive-stop operation";
         EXPECT_EQ(idn(305), 331) << "the cyclic stand-still check is on";
         EXPECT_EQ(idn(530), 12) << "the clamping torque, in the drive's unit: it names no torque scaling";
         EXPECT_EQ(plcopen("X3"), "STANDSTILL");
       }},
      {"reset-fixed-stop",
       [&] {
         const std::uint64_t id = accepted(send("reset-fixed-stop", R"({"buffered": true})"));
         EXPECT_TRUE(reaches(id, "DONE")) << cmdState(id) << diagnosis().dump();
         EXPECT_EQ(idn(149), 0) << "the positive stop is released";
         EXPECT_EQ(idn(305), 0) << "the real-time status bit is given back";
         EXPECT_EQ(plcopen("X3"), "STANDSTILL");
         ASSERT_NO_FATAL_FAILURE(moveAndWait(60.0));
       }},
      {"set-ipo-pos-from-act-pos",
       [&] {
         // A move beyond the stop: the interpolator goes on to 120 degrees
         // while the axis stands at 100; the command takes the standing
         // axis' position.
         const Answer move = moveTo(120.0, 600.0);
         ASSERT_TRUE(move.ok()) << move.text;
         const std::uint64_t moveId = move.value["value"].get<std::uint64_t>();
         EXPECT_TRUE(reaches(moveId, "DONE")) << cmdState(moveId) << diagnosis().dump();
         EXPECT_TRUE(inState("STANDSTILL")) << plcopen("X3") << diagnosis().dump();
         EXPECT_NEAR(ipoPosition(), 120.0, 1e-9);
         EXPECT_EQ(idn(51), STOP);
         const std::uint64_t id = accepted(send("set-ipo-pos-from-act-pos", R"({"buffered": false})"));
         EXPECT_TRUE(reaches(id, "DONE")) << cmdState(id) << diagnosis().dump();
         EXPECT_TRUE(onTarget(position("X3"), 100.0)) << position("X3");
         EXPECT_NEAR(ipoPosition(), 100.0, 1e-9);
         EXPECT_TRUE(inState("STANDSTILL")) << plcopen("X3");
         ASSERT_NO_FATAL_FAILURE(moveAndWait(90.0));
       }},
      {"cyclic-set-point",
       [&] {
         // The set points come from the PLC program that passes its
         // symbol's value to the motion library every task cycle; a client
         // writes the symbol in steps the axis' limits allow.
         ASSERT_NO_FATAL_FAILURE(setPointsFromThePlc());
         const double held = position("X3");
         const std::uint64_t id = accepted(send("cyclic-set-point", R"({"buffered": false})"));
         EXPECT_TRUE(reaches(id, "ACTIVE")) << cmdState(id) << diagnosis().dump();
         EXPECT_TRUE(inState("DISCRETE_MOTION")) << plcopen("X3");
         // Without a set point of its own the axis holds where it was.
         std::this_thread::sleep_for(std::chrono::milliseconds(200));
         EXPECT_EQ(position("X3"), held);
         ASSERT_TRUE(machine.write(symbols + "setPoint", R"({"type": "double", "value": )" + std::to_string(held) + "}").ok());
         ASSERT_TRUE(machine.write(symbols + "enable", R"({"type": "bool8", "value": true})").ok());
         EXPECT_TRUE(eventually([&] { return machine.read(symbols + "accepted").value["value"] == true; }, kEventCapMs))
             << machine.read(symbols + "lastDiag").value.dump();
         // 0.3 degrees in steps of an increment, one every few cycles (a
         // client writes faster than the axis cycles; on a loaded machine
         // eight steps in one cycle still keep to the acceleration): the
         // axis follows.
         double target = held;
         for (int i = 1; i <= 300; ++i) {
           target = held + 0.001 * i;
           ASSERT_TRUE(machine.write(symbols + "setPoint", R"({"type": "double", "value": )" + std::to_string(target) + "}").ok());
           std::this_thread::sleep_for(std::chrono::milliseconds(5));
         }
         EXPECT_TRUE(eventually([&] { return std::fabs(position("X3") - target) < 1e-6; }, kEventCapMs))
             << position("X3") << " " << target << diagnosis().dump();
         EXPECT_EQ(idn(47), counts(target)) << "the drive's position command is the set point";
         EXPECT_EQ(cmdState(id), "ACTIVE") << "the command never ends by itself";
         EXPECT_EQ(plcopen("X3"), "DISCRETE_MOTION");
         // A jump of ten degrees in one cycle is beyond the acceleration:
         // the command fails with its diagnosis and the axis stops.
         ASSERT_TRUE(machine.write(symbols + "setPoint", R"({"type": "double", "value": )" + std::to_string(target + 10.0) + "}").ok());
         EXPECT_TRUE(eventually([&] { return cmdState(id) != "ACTIVE"; }, kEventCapMs)) << cmdState(id);
         EXPECT_EQ(cmdState(id), "ABORTED");
         EXPECT_TRUE(inState("ERRORSTOP")) << plcopen("X3");
         const Json d = diagnosis();
         EXPECT_EQ(d.value("firstDiagMain", 0u), 0x090F2006u) << d.dump();
         EXPECT_EQ(d.value("firstDiagDetail", 0u), 0x0C560101u) << d.dump();
         EXPECT_TRUE(std::fabs(position("X3") - target) < 1e-6) << "the refused set point is not taken: " << position("X3");
         ASSERT_TRUE(machine.write(symbols + "enable", R"({"type": "bool8", "value": false})").ok());
         ASSERT_TRUE(send("reset", "").ok());
         ASSERT_TRUE(eventually([&] { return plcopen("X3") == "STANDSTILL" || plcopen("X3") == "DISABLED"; }, kEventCapMs))
             << plcopen("X3");
         if (plcopen("X3") == "DISABLED") {
           ASSERT_NO_FATAL_FAILURE(power("X3"));
         }
         ASSERT_NO_FATAL_FAILURE(moveAndWait(80.0));
       }},
  };
  for (const SercosRow& row : rows) {
    SCOPED_TRACE(row.command);
    ASSERT_NO_FATAL_FAILURE(row.check());
  }
}

}  // namespace
}  // namespace machine_test
