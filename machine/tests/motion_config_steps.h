#pragma once
// The motion configuration that the save tests write and expect back: a
// kinematics with two points, a cam table, an axis' probe and first flex
// profile, read as a client reads them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_steps.h"

namespace machine_test {

inline constexpr const char* POINTS = "motion/kin/K1/cfg/points";
inline constexpr const char* TABLES = "motion/cfg/functions/sync-motion/point-table/tables";
inline constexpr const char* PROBE = "motion/axs/X1/cfg/functions/probe/probe1";
inline constexpr const char* FLEX = "motion/axs/X1/cfg/functions/coupling/sync-motion/flexprofile/profiles";

class MotionConfigSteps : public MachineSteps {
 protected:
  void toConfiguration() {
    const Answer mode = machine.create("motion/cmd/opstate", "\"Configuration\"");
    ASSERT_TRUE(mode.ok()) << mode.text;
    ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Configuration"; }, 20000))
        << machine.text("motion/state/opstate");
  }

  void expectOk(const Answer& a, const std::string& what) { EXPECT_TRUE(a.ok()) << what << ": " << a.text; }

  // A kinematics with two points, a cam table, a changed probe and, where
  // the axis has flex profile groups, the first of them as it reads.
  void configureMotion() {
    ASSERT_NO_FATAL_FAILURE(toConfiguration());
    ASSERT_TRUE(machine.create("motion/kin", "\"K1\"").ok()) << machine.output();
    ASSERT_TRUE(eventually([&] { return machine.read(POINTS).ok(); }, 10000)) << machine.read(POINTS).text;
    for (const char* name : {"P1", "P2"}) {
      expectOk(machine.create(POINTS, std::string("\"") + name + "\""), name);
    }
    expectOk(machine.write(std::string(POINTS) + "/P1",
                           R"({"name": "P1", "position": {"entries": [{"meaning": "X", "value": 5.5, "unit": "mm"},
                               {"meaning": "Y", "value": -2.25, "unit": "mm"}]}, "referenceSystem": "ACS",
                               "userText1": "kept", "userText2": "too"})"),
             "write P1");
    expectOk(machine.create(TABLES, "\"Cam1\""), "create Cam1");
    expectOk(machine.write(std::string(TABLES) + "/Cam1",
                           R"({"name": "Cam1", "points": [0.0, 0.25, 0.75, 1.0], "interpolationType": 1,
                               "comment": "a cam"})"),
             "write Cam1");
    Answer probe = machine.read(PROBE);
    ASSERT_TRUE(probe.ok()) << probe.text;
    probe.value["exptWindow"] = {{"enable", true}, {"start", 12.5}, {"end", 40.0}};
    probe.value["deadTime"]["pos"] = 0.125;
    expectOk(machine.write(PROBE, probe.value.dump()), "write probe");
    Answer flex = machine.read(std::string(FLEX) + "/0");
    ASSERT_TRUE(flex.ok()) << flex.text;
    flex.value["masterAxisRefVel"] = 2.5;
    expectOk(machine.write(std::string(FLEX) + "/0", flex.value.dump()), "write flex profile 0");
  }

  // What the save must bring back, read as a client of `m` reads it.
  static Json motionSnapshot(Machine& m) {
    Json all;
    all["points"] = m.read(POINTS).value;
    all["P1"] = m.read(std::string(POINTS) + "/P1").value;
    all["Cam1"] = m.read(std::string(TABLES) + "/Cam1").value;
    all["tables"] = m.browse(TABLES);
    all["probe"] = m.read(PROBE).value;
    for (const std::string& group : m.browse(FLEX)) all["flex"][group] = m.read(std::string(FLEX) + "/" + group).value;
    all["kinematics"] = m.browse("motion/kin");
    return all;
  }

  // The state after configureMotion(), as the client sees it.
  static void expectMotionConfigured(const Json& now) {
    EXPECT_EQ(now["kinematics"], Json(std::vector<std::string>{"K1"}));
    EXPECT_EQ(now["P1"]["userText1"], "kept") << now["P1"].dump();
    EXPECT_EQ(now["points"]["points"].size(), 2u) << now["points"].dump();
    EXPECT_EQ(now["Cam1"]["comment"], "a cam") << now["Cam1"].dump();
    EXPECT_EQ(now["probe"]["exptWindow"]["start"], 12.5) << now["probe"].dump();
    EXPECT_EQ(now["probe"]["deadTime"]["pos"], 0.125) << now["probe"].dump();
    EXPECT_EQ(now["flex"]["0"]["masterAxisRefVel"], 2.5) << now["flex"].dump();
  }

  // The files of the motion save, below an active configuration.
  static std::vector<std::string> motionFiles() {
    return {"motion/Kinematics/K1.json",          "motion/Kinematics/K1/Points/points.json",
            "motion/System/Pointtables/Cam1.json", "motion/Axis/X1/Probe/probe1.json",
            "motion/Axis/X1/Flexprofiles/0.json",  "motion/system.json",
            "motion/Axis/X1.json"};
  }

  // The restarted or fresh host's motion system out of its boot: a
  // kinematics without axes keeps it in Configuration.
  static bool motionBooted(Machine& m) {
    return eventually(
        [&] {
          const std::string state = m.text("motion/state/opstate");
          return state == "Running" || state == "Configuration";
        },
        40000);
  }
};

}  // namespace machine_test
