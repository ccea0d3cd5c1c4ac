// The whole controller of a booted machine configured, saved through every
// area's save node and through the data layer's own, and brought back: in a
// fresh host on a new base directory that boots from the saved files, and
// by a restart of the same host. Each save answers success only with its
// files in the active configuration.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "motion_config_steps.h"

namespace machine_test {
namespace {

namespace fs = std::filesystem;

inline constexpr const char* PIPELINES = "motion/axs/X2/cfg/functions/coupling/sync-motion/calculation-pipeline";
inline constexpr const char* MASTER = "fieldbuses/ethercat/master";
inline constexpr const char* SCOPE = "oscilloscope/instances/scope";
inline constexpr const char* PERSISTENCE_PARAM = "types/datalayer/persistence_param";
inline constexpr const char* PLC_PART = "plc/run/linux-gcc-aarch64";

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// One area's save: its node, the phase it acts on, and files (with a text
// each must hold) that a successful answer vouches for. `works` is false
// where the save cannot work on this machine: it must then refuse with its
// reason, never answer success.
struct AreaSave {
  const char* area;
  const char* node;
  const char* phase;
  std::vector<std::pair<std::string, std::string>> files;
  bool works = true;
};

const std::vector<AreaSave>& areaSaves() {
  static const std::vector<AreaSave> saves = {
      {"motion", "motion/admin/cfg/save", "save", {}},
      {"sync pipelines", "motion/admin/cfg/save", "save", {{"motion/Axis/X2.json", "GearIn_REF_POS"}}},
      {"axis profile", "axisprofile/admin/cfg/save", "save", {{"axisprofile/X1.json", "X1"}, {"axisprofile/X2.json", "X2"}}},
      {"EtherCAT master", "fieldbuses/ethercat/master/admin/cfg/save", "save",
       {{"comm.ethercat.master/config/instances.ini", "nosuchport0"}}},
      {"oscilloscope", "oscilloscope/admin/cfg/save", "save",
       {{"oscilloscope/scope.json", "Drive1"}, {"oscilloscope/osci-storageConfiguration.json", "{"}}},
      {"data layer", "datalayer/admin/cfg/save", "save",
       {{"datalayer/watchlists/watchlists.json", "axisprofile/system/opstate/actual"},
        {"datalayer/subscriptions/settings.json", "77"}}},
      // The runtime's settings with the boot application, which lies in the
      // PLC's working folder of the active configuration already.
      {"PLC", "plc/admin/cfg/save", "save",
       {{std::string(PLC_PART) + "/misc/plc_sysint.cfg", "Machine"}, {std::string(PLC_PART) + "/data/Machine.app", "Machine"},
        {std::string(PLC_PART) + "/data/Machine.crc", ""}}},
  };
  return saves;
}

std::string param(const std::string& path, const char* phase) {
  return Json{{"configurationPath", path}, {"id", "whole"}, {"phase", phase}}.dump();
}

class ControllerSaveTest : public MotionConfigSteps {
 protected:
  // Every area that saves, changed from what the machine starts with.
  void configureAll() {
    ASSERT_NO_FATAL_FAILURE(configureMotion());
    // A gear pipeline of the second axis: slave = master / 2.
    expectOk(machine.create(PIPELINES, "\"half\""), "create pipeline");
    expectOk(machine.write(std::string(PIPELINES) + "/half",
                           R"({"name": "half", "steps": {"steps": [{"id": 1, "type": "GearIn_REF_POS",
                               "inputs": ["master_0"], "parameter": {"params": [
                               {"name": "RatioNumerator", "value": "1"}, {"name": "RatioDenominator", "value": "2"},
                               {"name": "FineAdjust", "value": "0"}]}}]}})"),
             "write pipeline");
    // An EtherCAT instance on a port this machine does not have: it stays
    // in INIT and keeps its configuration.
    expectOk(machine.create(std::string(MASTER) + "/instances",
                            R"({"request": {"instanceName": "m2", "port": "nosuchport0", "linkLayer": "",
                                "arguments": ""}})"),
             "create EtherCAT instance m2");
    expectOk(machine.create("oscilloscope/instances", "\"scope\""), "create scope");
    expectOk(machine.create(std::string(SCOPE) + "/cfg/channels",
                            R"({"name": "Drive1", "source": "fieldbuses/ethercat/master/instances/m1/realtime_data/input#Drive1.Position actual value", "type": 0, "unit": "mm"})"),
             "create channel");
    expectOk(machine.write(std::string(SCOPE) + "/cfg/buffer",
                           R"({"recordingTime": {"ticks": 50000000}, "bufferType": 0, "recordingInterval": {"ticks": 20000}})"),
             "write buffer");
    expectOk(machine.create("plc/app", R"({"path": ")" + machine.dir() +
                                           R"(/common/plc/machine", "applications": ["Machine"]})"),
             "load PLC application");
    expectOk(machine.create("datalayer/watchlists",
                            R"({"name": "mine", "items": ["motion/state/opstate", "axisprofile/system/opstate/actual"]})"),
             "create watchlist");
    Answer settings = machine.read("datalayer/subscriptions/settings");
    ASSERT_TRUE(settings.ok()) << settings.text;
    settings.value["minimumPublishInterval"] = 77;
    expectOk(machine.write("datalayer/subscriptions/settings", settings.value.dump()), "write subscription settings");
  }

  // Everything a client reads back of the areas.
  static Json snapshot(Machine& m) {
    Json all;
    all["motion"] = motionSnapshot(m);
    all["pipeline"] = m.read(std::string(PIPELINES) + "/half").value;
    for (const std::string& profile : m.browse("axisprofile/profiles")) {
      for (const char* item : {"device-name", "drive-number", "scaling-information", "profileBasicData"}) {
        all["axisprofile"][profile][item] = m.read("axisprofile/profiles/" + profile + "/cfg/" + item).value;
      }
    }
    all["instances"] = m.browse(std::string(MASTER) + "/instances");
    all["m2"] = m.read(std::string(MASTER) + "/instances/m2/admin/link_layer/main/config_info").value;
    all["scopes"] = m.browse("oscilloscope/instances");
    all["scope"] = m.read(std::string(SCOPE) + "/cfg").value;
    all["watchlists"] = m.read("datalayer/watchlists").value;
    all["subscriptions"] = m.read("datalayer/subscriptions/settings").value;
    all["plc"] = m.browse("plc/app");
    return all;
  }

  static void expectConfigured(const Json& now) {
    expectMotionConfigured(now["motion"]);
    ASSERT_TRUE(now["pipeline"]["steps"]["steps"].is_array()) << now["pipeline"].dump();
    ASSERT_EQ(now["pipeline"]["steps"]["steps"].size(), 1u) << now["pipeline"].dump();
    EXPECT_EQ(now["pipeline"]["steps"]["steps"][0]["type"], "GearIn_REF_POS") << now["pipeline"].dump();
    EXPECT_EQ(now["instances"], Json(std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(now["m2"]["response"]["port"], "nosuchport0") << now["m2"].dump();
    EXPECT_EQ(now["scopes"], Json(std::vector<std::string>{"scope"}));
    EXPECT_EQ(now["scope"]["channels"][0]["name"], "Drive1") << now["scope"].dump();
    EXPECT_EQ(now["scope"]["buffer"]["recordingInterval"]["ticks"], 20000) << now["scope"].dump();
    EXPECT_NE(now["watchlists"].dump().find("axisprofile/system/opstate/actual"), std::string::npos)
        << now["watchlists"].dump();
    EXPECT_EQ(now["subscriptions"]["minimumPublishInterval"], 77) << now["subscriptions"].dump();
    EXPECT_EQ(now["plc"], Json(std::vector<std::string>{"Machine"}));
  }

  // The PLC part of a configuration loaded phase by phase, as the data
  // layer's persistence drives a load.
  static void loadPlc(Machine& m, const std::string& path) {
    for (const char* phase : {"query", "prepare", "load", "validate", "activate"}) {
      const Answer loaded = m.create("plc/admin/cfg/load", param(path, phase), PERSISTENCE_PARAM);
      ASSERT_TRUE(loaded.ok()) << phase << ": " << loaded.text << m.output();
    }
  }

  // Each area's save; a success answer must leave its files in place.
  void saveAll() {
    for (const AreaSave& save : areaSaves()) {
      const Answer saved = machine.create(save.node, param("", save.phase), PERSISTENCE_PARAM);
      if (save.works) {
        EXPECT_TRUE(saved.ok()) << save.area << ": " << saved.text;
      } else if (!saved.ok()) {
        EXPECT_NE(saved.text.find("dynamicDescription"), std::string::npos) << save.area << ": " << saved.text;
      }
      if (!saved.ok()) continue;
      for (const auto& [file, content] : save.files) {
        const std::string path = machine.active() + "/" + file;
        EXPECT_TRUE(fs::exists(path)) << save.area << " answered success without " << file;
        EXPECT_NE(fileText(path).find(content), std::string::npos) << save.area << ": " << file << " lacks " << content;
      }
    }
    for (const std::string& file : motionFiles()) EXPECT_TRUE(fs::exists(machine.active() + "/" + file)) << file;
  }

  // A host of the same machine, the one before stopped: the instance m1 in
  // OP again, the axis profiles running, the motion system out of its boot.
  static void waitForHost(Machine& m) {
    ASSERT_TRUE(eventually(
        [&] {
          const Answer state = m.read(std::string(INSTANCE) + "/admin/fieldbus_status/master_state");
          return state.ok() && state.value["response"]["currentState"] == "op";
        },
        kEventCapMs))
        << m.output();
    ASSERT_TRUE(eventually([&] { return m.text("axisprofile/system/opstate/actual") == "Running"; }, kEventCapMs))
        << m.output();
    ASSERT_TRUE(motionBooted(m)) << m.text("motion/state/opstate") << m.output();
  }

  // The machine booted, every area configured and saved, the host stopped;
  // what a client read before the save.
  void configureSaveAndStop(Json& before) {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
    ASSERT_NO_FATAL_FAILURE(configureAll());
    before = snapshot(machine);
    ASSERT_NO_FATAL_FAILURE(expectConfigured(before));
    ASSERT_NO_FATAL_FAILURE(saveAll());
    ASSERT_EQ(machine.stop(), 0) << machine.output();
  }

  static void expectSame(const Json& before, const Json& after) {
    for (const auto& [area, value] : before.items()) {
      EXPECT_EQ(after[area], value) << area << "\nbefore: " << value.dump(1) << "\nafter: " << after[area].dump(1);
    }
  }
};

TEST_F(ControllerSaveTest, WhatEveryAreaSavedComesBackInAFreshHost) {
  Json before;
  ASSERT_NO_FATAL_FAILURE(configureSaveAndStop(before));

  // A new host on a new base directory whose active configuration is the
  // saved one, over the machine's own seed.
  Machine fresh;
  ASSERT_TRUE(fresh.prepare()) << fresh.dir();
  std::error_code failed;
  fs::copy(machine.active(), fresh.active(), fs::copy_options::recursive | fs::copy_options::overwrite_existing,
           failed);
  ASSERT_FALSE(failed) << failed.message();
  ASSERT_TRUE(fresh.start()) << fresh.output();
  ASSERT_TRUE(fresh.connect()) << fresh.output();
  ASSERT_NO_FATAL_FAILURE(waitForHost(fresh));
  // The fresh runtime's own settings name no boot application: the load of
  // the PLC part brings it back.
  EXPECT_TRUE(fresh.browse("plc/app").empty());
  ASSERT_NO_FATAL_FAILURE(loadPlc(fresh, ""));
  expectSame(before, snapshot(fresh));
  EXPECT_EQ(fresh.output().find("does not exist!"), std::string::npos);
}

TEST_F(ControllerSaveTest, WhatEveryAreaSavedComesBackAfterARestart) {
  Json before;
  ASSERT_NO_FATAL_FAILURE(configureSaveAndStop(before));

  ASSERT_TRUE(machine.start()) << machine.output();
  ASSERT_TRUE(machine.connect()) << machine.output();
  ASSERT_NO_FATAL_FAILURE(waitForHost(machine));
  const Json after = snapshot(machine);
  expectSame(before, after);
  // The booted application runs, so a load is refused until it stops;
  // then what was saved is loaded again over it.
  const Answer refused = machine.create("plc/admin/cfg/load", param("", "query"), PERSISTENCE_PARAM);
  EXPECT_EQ(refused.result, comm::datalayer::DL_ALREADY_EXISTS) << refused.text;
  ASSERT_TRUE(machine.write("plc/app/Machine/admin/cmd/stop", R"({"type": "bool8", "value": true})").ok());
  ASSERT_TRUE(eventually(
      [&] { return machine.create("plc/admin/cfg/load", param("", "query"), PERSISTENCE_PARAM).ok(); }, kEventCapMs));
  ASSERT_NO_FATAL_FAILURE(loadPlc(machine, ""));
  EXPECT_EQ(machine.browse("plc/app"), std::vector<std::string>{"Machine"});
}

// A load from a saved folder beside the active configuration, which the
// persistence service reads for a request but does not browse: the data
// layer, the motion system and the axis profiles (both in configuration)
// and the oscilloscope with an instance of its own either bring the saved
// configuration back or refuse and keep what they have; none answers
// success with its objects gone.
TEST_F(ControllerSaveTest, ALoadFromASavedFolderBringsItBackOrKeepsTheConfiguration) {
  Json saved;
  ASSERT_NO_FATAL_FAILURE(configureSaveAndStop(saved));

  Machine fresh;
  ASSERT_TRUE(fresh.prepare()) << fresh.dir();
  const std::string folder = fresh.dir() + "/common/solutions/saved";
  std::error_code failed;
  fs::copy(machine.active(), folder, fs::copy_options::recursive, failed);
  ASSERT_FALSE(failed) << failed.message();
  ASSERT_TRUE(fresh.start()) << fresh.output();
  ASSERT_TRUE(fresh.connect()) << fresh.output();
  ASSERT_NO_FATAL_FAILURE(waitForHost(fresh));
  ASSERT_TRUE(fresh.create("motion/cmd/opstate", "\"Configuration\"").ok());
  ASSERT_TRUE(eventually([&] { return fresh.text("motion/state/opstate") == "Configuration"; }, 20000));
  ASSERT_TRUE(fresh.create("axisprofile/system/opstate/cmd", "\"Configuration\"").ok());
  ASSERT_TRUE(eventually([&] { return fresh.text("axisprofile/system/opstate/actual") == "Configuration"; }, 20000));
  ASSERT_TRUE(fresh.create("oscilloscope/instances", "\"other\"").ok());
  const Json kept = snapshot(fresh);
  ASSERT_FALSE(kept["motion"]["probe"].is_null()) << kept.dump();

  const struct {
    const char* node;
    std::vector<const char*> areas;
  } loads[] = {{"datalayer/admin/cfg/load", {"watchlists", "subscriptions"}},
               {"motion/admin/cfg/load", {"motion"}},
               {"axisprofile/admin/cfg/load", {"axisprofile"}},
               {"oscilloscope/admin/cfg/load", {"scopes", "scope"}}};
  for (const auto& load : loads) {
    const Answer loaded = fresh.create(load.node, param(folder, "load"), PERSISTENCE_PARAM);
    const Json now = snapshot(fresh);
    for (const char* area : load.areas) {
      if (loaded.ok()) {
        EXPECT_EQ(now[area], saved[area]) << load.node << " answered success: " << now[area].dump(1);
      } else {
        EXPECT_EQ(now[area], kept[area]) << load.node << " refused (" << loaded.text << ") and lost "
                                         << now[area].dump(1);
      }
    }
  }
}

// A token that may only browse and create (the default create scope, with
// the read of the types every web client has) loads
// the folder of the solutions, which holds no configuration of its own,
// through every area's load: each is refused before anything is loaded,
// and the whole configuration stays as it was, live and in the saved files.
TEST_F(ControllerSaveTest, ALimitedTokenLoadsNoAreaOverTheConfiguration) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(configureAll());
  // Server settings of its own, which the token may not write.
  Answer settings = machine.read("datalayer/server/settings");
  ASSERT_TRUE(settings.ok()) << settings.text;
  settings.value["serverZmqHighWaterMark"] = 2000;
  expectOk(machine.write("datalayer/server/settings", settings.value.dump()), "write server settings");
  ASSERT_NO_FATAL_FAILURE(saveAll());
  Json before = snapshot(machine);
  before["settings"] = machine.read("datalayer/server/settings").value;
  const std::string watchlists = fileText(machine.active() + "/datalayer/watchlists/watchlists.json");
  ASSERT_FALSE(watchlists.empty());

  ASSERT_TRUE(machine.connect({"kelvane-automation.datalayer.x", "datalayer.types"})) << machine.output();
  const std::string empty = machine.dir() + "/common/solutions";
  for (const char* node : {"datalayer/admin/cfg/load", "motion/admin/cfg/load", "motion/cfg/load",
                           "axisprofile/admin/cfg/load", "fieldbuses/ethercat/master/admin/cfg/load",
                           "plc/admin/cfg/load"}) {
    const Answer loaded = machine.create(node, param(empty, "load"), PERSISTENCE_PARAM);
    EXPECT_EQ(loaded.result, comm::datalayer::DL_SEC_UNAUTHORIZED) << node << ": " << loaded.text;
  }
  ASSERT_TRUE(machine.connect()) << machine.output();
  Json after = snapshot(machine);
  after["settings"] = machine.read("datalayer/server/settings").value;
  expectSame(before, after);
  EXPECT_EQ(fileText(machine.active() + "/datalayer/watchlists/watchlists.json"), watchlists);
  // The administrator's token loads it.
  const Answer loaded = machine.create("datalayer/admin/cfg/load", param(empty, "load"), PERSISTENCE_PARAM);
  EXPECT_TRUE(loaded.ok()) << loaded.text;
}

}  // namespace
}  // namespace machine_test

