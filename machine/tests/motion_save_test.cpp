// The motion configuration of a booted machine saved through its save node
// and brought back by a load or by a restart, through a TCP client: the
// kinematics with its points, a cam table and an axis' probe and flex
// profile configuration, which the extensions save next to the kernel's
// files. Also what a client meets below objects that do not exist, and the
// component list of the motion system.

#include "motion_config_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace machine_test {
namespace {

namespace fs = std::filesystem;

const std::string SAVE = R"({"configurationPath": "", "id": "whole", "phase": "save"})";

class MotionSaveTest : public MotionConfigSteps {
 protected:
  void configure() { configureMotion(); }
  Json snapshot() { return motionSnapshot(machine); }
  static void expectConfigured(const Json& now) { expectMotionConfigured(now); }

  void saveAll() {
    const Answer saved = machine.create("motion/admin/cfg/save", SAVE);
    ASSERT_TRUE(saved.ok()) << saved.text << machine.output();
    EXPECT_EQ(saved.value.value("value", ""), "Saving finished.") << saved.value.dump();
    for (const std::string& file : motionFiles()) {
      EXPECT_TRUE(fs::exists(machine.active() + "/" + file)) << file;
    }
    for (const auto& entry : fs::directory_iterator(machine.active())) {
      EXPECT_EQ(entry.path().filename().string().rfind("motion.", 0), std::string::npos) << entry.path();
    }
  }
};

TEST_F(MotionSaveTest, WhatTheSaveWroteComesBackWithALoad) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(configure());
  const Json before = snapshot();
  ASSERT_NO_FATAL_FAILURE(expectConfigured(before));
  ASSERT_NO_FATAL_FAILURE(saveAll());
  // Saved twice: the second save keeps what the first one wrote.
  ASSERT_NO_FATAL_FAILURE(saveAll());

  // Everything changed after the save.
  expectOk(Answer{machine.client().removeSync(std::string(POINTS) + "/P2", ""), {}, "remove P2"}, "remove P2");
  expectOk(machine.write(std::string(TABLES) + "/Cam1", R"({"name": "Cam1", "points": [0.0, 1.0], "comment": "x"})"),
           "rewrite Cam1");
  expectOk(machine.create(TABLES, "\"Cam2\""), "create Cam2");
  Answer probe = machine.read(PROBE);
  probe.value["exptWindow"]["start"] = 1.0;
  expectOk(machine.write(PROBE, probe.value.dump()), "rewrite probe");
  Answer flex = machine.read(std::string(FLEX) + "/0");
  flex.value["masterAxisRefVel"] = 1.0;
  expectOk(machine.write(std::string(FLEX) + "/0", flex.value.dump()), "rewrite flex profile 0");
  ASSERT_NE(snapshot(), before);

  const Answer loaded =
      machine.create("motion/admin/cfg/load", R"({"configurationPath": "", "id": "whole", "phase": "load"})");
  ASSERT_TRUE(loaded.ok()) << loaded.text << machine.output();
  const Json after = snapshot();
  EXPECT_EQ(after, before) << "before: " << before.dump(1) << "\nafter: " << after.dump(1);
  EXPECT_EQ(machine.output().find("does not exist!"), std::string::npos);
}

// A whole save or load whose parameter names no phase is a phase of no
// action: answered done, it writes and loads nothing.
TEST_F(MotionSaveTest, ASaveOrLoadWithoutAPhaseDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(configure());
  const Json before = snapshot();
  fs::remove_all(machine.active() + "/motion");
  for (const char* address : {"motion/admin/cfg/save", "motion/admin/cfg/load"}) {
    const Answer a = machine.create(address, R"({"configurationPath": "", "id": "no phase"})");
    EXPECT_TRUE(a.ok()) << address << ": " << a.text;
  }
  EXPECT_FALSE(fs::exists(machine.active() + "/motion")) << "nothing saved";
  EXPECT_EQ(snapshot(), before) << "nothing loaded";
  // With its phase the same request saves.
  ASSERT_NO_FATAL_FAILURE(saveAll());
}

TEST_F(MotionSaveTest, WhatTheSaveWroteComesBackAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(configure());
  const Json before = snapshot();
  ASSERT_NO_FATAL_FAILURE(expectConfigured(before));
  ASSERT_NO_FATAL_FAILURE(saveAll());
  ASSERT_EQ(machine.stop(), 0) << machine.output();

  ASSERT_TRUE(machine.start()) << machine.output();
  ASSERT_TRUE(machine.connect()) << machine.output();
  // The boot restores the configuration before it leaves the booting
  // state; a kinematics without axes keeps it in Configuration.
  ASSERT_TRUE(motionBooted(machine)) << machine.text("motion/state/opstate") << machine.output();
  const Json after = snapshot();
  EXPECT_EQ(after, before) << "before: " << before.dump(1) << "\nafter: " << after.dump(1);
}

// Creates and writes below an axis, kinematics or cam table that does not
// exist are refused, with the values that the existing ones take.
TEST_F(MotionSaveTest, CreatesAndWritesBelowObjectsThatDoNotExistAreRefused) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(configure());
  auto value = [&](const std::string& address) {
    Variant v;
    EXPECT_TRUE(static_cast<int32_t>(machine.client().readSync(address, &v, "")) >= 0) << address;
    return v;
  };
  Variant name;
  name.setValue(std::string("P9"));
  const Variant point = value(std::string(POINTS) + "/P1");
  const Variant table = value(std::string(TABLES) + "/Cam1");
  const Variant probe = value(PROBE);
  const Variant flex = value(std::string(FLEX) + "/0");
  const Variant kinCfg = value("motion/kin/K1/cfg");
  const struct {
    bool create;
    std::string address;
    Variant data;
  } rows[] = {
      {true, "motion/kin/K9/cfg/points", name},
      {false, "motion/kin/K9/cfg/points/P1", point},
      {false, "motion/kin/K1/cfg/points/P9", point},
      {false, std::string(TABLES) + "/Cam9", table},
      {false, "motion/axs/X9/cfg/functions/probe/probe1", probe},
      {false, "motion/axs/X1/cfg/functions/probe/probe9", probe},
      {false, "motion/axs/X9/cfg/functions/coupling/sync-motion/flexprofile/profiles/0", flex},
      {false, "motion/kin/K9/cfg", kinCfg},
  };
  for (const auto& row : rows) {
    Variant data = row.data;
    const DlResult r =
        row.create ? machine.client().createSync(row.address, &data, "") : machine.client().writeSync(row.address, &data, "");
    EXPECT_TRUE(static_cast<int32_t>(r) < 0) << (row.create ? "create " : "write ") << row.address << ": " << r.toString();
  }
  // Nothing came into being on the way.
  EXPECT_EQ(machine.browse("motion/kin"), std::vector<std::string>{"K1"});
  std::vector<std::string> points = machine.browse(POINTS);
  std::sort(points.begin(), points.end());
  EXPECT_EQ(points, (std::vector<std::string>{"P1", "P2"}));
  EXPECT_EQ(machine.browse(TABLES), std::vector<std::string>{"Cam1"});
}

// With an axis in error and the motion system running, the creation of a
// kinematics is refused; creates and writes below it are refused too and
// leave nothing behind.
TEST_F(MotionSaveTest, BelowARefusedKinematicsNothingIsCreated) {
  machine.enableSegmentControl();
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_EQ(machine.segment("fault 0 0x2310"), "ok");
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "ERRORSTOP"; }, 5000)) << plcopen("X1");
  const Answer kin = machine.create("motion/kin", "\"K8\"");
  EXPECT_FALSE(kin.ok());
  Variant name;
  name.setValue(std::string("P1"));
  const DlResult created = machine.client().createSync("motion/kin/K8/cfg/points", &name, "");
  EXPECT_EQ(created, DlResult(comm::datalayer::DL_INVALID_ADDRESS)) << created.toString();
  const Answer written = machine.write(
      "motion/kin/K8/cfg/points/P1", R"({"name": "P1", "position": {"entries": [{"meaning": "X", "value": 1.0}]}})");
  EXPECT_EQ(written.result, DlResult(comm::datalayer::DL_INVALID_ADDRESS)) << written.text;
  EXPECT_NE(written.text.find("kinematic K8"), std::string::npos) << written.text;
  EXPECT_FALSE(machine.read("motion/kin/K8/cfg/points/P1").ok());
  EXPECT_EQ(machine.browse("motion/kin"), std::vector<std::string>{});
}

// The motion system lists its own components with the extension bundles.
TEST_F(MotionSaveTest, TheComponentListHoldsTheKernelsOwnComponents) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  const Answer a = machine.read("motion/state/components");
  ASSERT_TRUE(a.ok()) << a.text;
  std::vector<std::string> names;
  for (const Json& info : a.value["infos"]) names.push_back(info.value("name", ""));
  for (const char* own : {"mov.kernel", "motion.lib.base", "motion.lib.commands", "motion.sync", "motion.robotics",
                          "motion.drivecommands"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), own), names.end()) << own << " in " << a.value.dump();
  }
}

}  // namespace
}  // namespace machine_test
