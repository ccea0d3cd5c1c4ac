// The EtherCAT master's nodes as a client meets them on the booted machine:
// the root nodes, and per node family of the instance one table of reads and
// writes with the answers and diagnoses they carry.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include "metadata_generated.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace machine_test {
namespace {

namespace dl = comm::datalayer;

// The main code of a configuration load that an instance's state refuses.
constexpr std::uint32_t LOAD_MAIN = 0x080F0E00;
constexpr const char* ROOT = "fieldbuses/ethercat/master";

class EthercatNodesTest : public MachineSteps {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }

  enum Op { READ, WRITE, CREATE };
  struct Row {
    Op op;
    std::string address;   // below the instance when it does not start with "fieldbuses/"
    std::string value;     // written, or the read's request data
    DlResult result;
    std::uint32_t detail;  // of a diagnosis; 0: the refusal carries no value
    std::string expect;    // fields a successful answer holds (a JSON object's subset)
    std::vector<std::string> absent{};  // fields of the answer's "response" that must be left out
    std::uint32_t main = ECAT_ERROR_MAIN;    // of a diagnosis
  };

  Answer run(const Row& row) {
    const std::string address =
        row.address.rfind("fieldbuses/", 0) == 0 ? row.address : std::string(INSTANCE) + "/" + row.address;
    SCOPED_TRACE(address + " " + row.value);
    const Answer a = row.op == READ    ? machine.read(address, row.value)
                     : row.op == WRITE ? machine.write(address, row.value)
                                       : machine.create(address, row.value);
    EXPECT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
    if (a.result != row.result) return a;
    if (static_cast<int32_t>(a.result) < 0) {
      const size_t brace = a.text.find('{');
      if (row.detail == 0) {
        EXPECT_EQ(brace, std::string::npos) << a.text;
      } else {
        EXPECT_NE(brace, std::string::npos) << a.text;
        const Json d = brace == std::string::npos ? Json() : Json::parse(a.text.substr(brace), nullptr, false);
        EXPECT_EQ(d.value("mainDiagnosisCode", 0u), row.main) << a.text;
        EXPECT_EQ(d.value("detailedDiagnosisCode", 0u), row.detail) << a.text;
      }
    } else {
      if (!row.expect.empty()) {
        const Json want = Json::parse(row.expect);
        EXPECT_TRUE(jsonContains(a.value, want)) << a.value.dump() << " lacks " << want.dump();
      }
      for (const std::string& field : row.absent)
        EXPECT_FALSE(a.value.contains("response") && a.value["response"].contains(field)) << field << ": "
                                                                                            << a.value.dump();
    }
    return a;
  }
  void runAll(const std::vector<Row>& rows) {
    for (const Row& row : rows) run(row);
  }
};

// What the metadata of a node says it takes is what it serves; a create
// finds its value's type there.
TEST_F(EthercatNodesTest, MetadataNamesTheOperationsEachNodeServes) {
  const std::string i = INSTANCE;
  const struct {
    std::string address;
    bool read, write, create, remove;
    std::string readType, writeType, createType;
  } metas[] = {
      {std::string(ROOT) + "/capable_interfaces", true, false, false, false, "types/ethercat/master/capable_interfaces",
       "", ""},
      {std::string(ROOT) + "/instances", false, false, true, false, "", "", "types/ethercat/master/instances_create"},
      {i, false, false, false, true, "", "", ""},
      {std::string(ROOT) + "/admin/cfg/load", false, false, true, false, "", "", "types/datalayer/persistence_param"},
      {std::string(ROOT) + "/admin/cfg/save", false, false, true, false, "", "", "types/datalayer/persistence_param"},
      {i + "/admin/fieldbus_status/master_state", true, true, false, false, "types/ethercat/master/master_state",
       "types/ethercat/master/master_state", ""},
      {i + "/admin/fieldbus_statistic/slave/mode/single_shot/inhibit_time", true, false, false, false,
       "types/ethercat/master/inhibit_time", "", ""},
      {i + "/admin/fieldbus_statistic/slave/mode/single_shot/trigger", false, true, false, false, "",
       "types/ethercat/master/slave_statistic_mode_single_shot_trigger", ""},
      {i + "/admin/fieldbus_statistic/link_layer/main/reset", false, true, false, false, "", "", ""},
      {i + "/admin/fieldbus_statistic/link_layer/main/counters", true, false, false, false,
       "types/ethercat/master/link_layer_statistic_counters", "", ""},
      {i + "/admin/fieldbus_statistic/slave/counters", true, false, false, false,
       "types/ethercat/master/slave_statistic_counters", "", ""},
      {i + "/admin/fieldbus_statistic/slave/reset", false, true, false, false, "", "", ""},
      {i + "/admin/fieldbus_statistic/slave/mode/auto", true, true, false, false,
       "types/ethercat/master/slave_statistic_mode_auto", "types/ethercat/master/slave_statistic_mode_auto", ""},
      {i + "/admin/fieldbus_statistic/frame/counters", true, false, false, false,
       "types/ethercat/master/frame_statistic_counters", "", ""},
      {i + "/admin/fieldbus_statistic/frame/reset", false, true, false, false, "",
       "types/ethercat/master/frame_statistic_reset", ""},
      {i + "/admin/fieldbus_statistic/mailbox/counters", true, false, false, false,
       "types/ethercat/master/mailbox_statistic_counters", "", ""},
      {i + "/admin/fieldbus_statistic/mailbox/reset", false, true, false, false, "",
       "types/ethercat/master/mailbox_statistic_reset", ""},
      {i + "/admin/task_config/task_default_info", true, false, false, false, "types/ethercat/master/task_default_info",
       "", ""},
      {i + "/admin/user_data/volatile/string", true, true, false, false, "", "", ""},
  };
  for (const auto& m : metas) {
    SCOPED_TRACE(m.address);
    Variant value;
    ASSERT_TRUE(static_cast<int32_t>(machine.client().metadataSync(m.address, &value, "")) >= 0);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::Metadata>(nullptr));
    const auto* meta = flatbuffers::GetRoot<comm::datalayer::Metadata>(value.getData());
    ASSERT_NE(meta->operations(), nullptr);
    EXPECT_EQ(meta->operations()->read(), m.read);
    EXPECT_EQ(meta->operations()->write(), m.write);
    EXPECT_EQ(meta->operations()->create(), m.create);
    EXPECT_EQ(meta->operations()->delete_(), m.remove);
    auto reference = [&](const char* type) {
      const auto* r = meta->references() != nullptr ? meta->references()->LookupByKey(type) : nullptr;
      return r != nullptr && r->targetAddress() != nullptr ? r->targetAddress()->str() : std::string();
    };
    EXPECT_EQ(reference("readType"), m.readType);
    EXPECT_EQ(reference("writeType"), m.writeType);
    EXPECT_EQ(reference("createType"), m.createType);
  }
  // The instances, created and removed through the root; a load, taken by
  // its phase and refused while an instance operates; a save.
  const std::string load = std::string(ROOT) + "/admin/cfg/load";
  auto param = [](const char* phase, bool withId = true) {
    Json p{{"configurationPath", ""}, {"phase", phase}};
    if (withId) p["id"] = "w";
    return p.dump();
  };
  runAll({
      {CREATE, std::string(ROOT) + "/instances", R"({"request": {"instanceName": "m2"}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {CREATE, std::string(ROOT) + "/instances", R"({"request": {"port": "lo"}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {CREATE, std::string(ROOT) + "/instances", R"({"request": {"instanceName": "9m", "port": "lo"}})",
       dl::DL_SUBMODULE_FAILURE, 0x0C880009, ""},
      {CREATE, load, param("validate"), dl::DL_OK, 0, ""},
      {CREATE, load, param("LOAD"), dl::DL_OK, 0, ""},
      {CREATE, load, param("load", false), dl::DL_TYPE_MISMATCH, 0, ""},
      {CREATE, load, param("load"), dl::DL_ALREADY_EXISTS, 0x0C884081, "", {}, LOAD_MAIN},
      {CREATE, std::string(ROOT) + "/admin/cfg/save", param("save"), dl::DL_OK, 0, ""},
  });
  // A value that is no persistence parameter, or none, is refused before
  // the manager is asked: a load phase in a plain text loads nothing.
  for (const char* node : {"/admin/cfg/load", "/admin/cfg/save"}) {
    Variant text;
    text.setValue(std::string("load"));
    EXPECT_EQ(machine.client().createSync(std::string(ROOT) + node, &text, ""), dl::DL_TYPE_MISMATCH) << node;
    EXPECT_EQ(text.getType(), dl::VariantType::UNKNOWN) << node << ": the refusal carries no value";
    Variant none;
    EXPECT_EQ(machine.client().createSync(std::string(ROOT) + node, &none, ""), dl::DL_TYPE_MISMATCH) << node;
    Variant empty;
    empty.setType(dl::VariantType::EMPTY);
    EXPECT_EQ(machine.client().createSync(std::string(ROOT) + node, &empty, ""), dl::DL_TYPE_MISMATCH) << node;
  }
  EXPECT_EQ(machine.browse(std::string(ROOT) + "/instances"), std::vector<std::string>{"m1"});
  EXPECT_EQ(machine.client().removeSync(std::string(ROOT) + "/instances", ""), dl::DL_UNSUPPORTED);
  EXPECT_EQ(machine.client().removeSync(std::string(ROOT) + "/instances/m9", ""), dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(machine.browse(std::string(ROOT) + "/instances"), std::vector<std::string>{"m1"});
  // A second instance: its name is unique without regard to case, it is
  // listed with the first, and removed by its node address.
  runAll({
      {CREATE, std::string(ROOT) + "/instances", R"({"request": {"instanceName": "M1", "port": "lnkdwn"}})",
       dl::DL_SUBMODULE_FAILURE, 0x0C880009, ""},
      {CREATE, std::string(ROOT) + "/instances", R"({"request": {"instanceName": "m2", "port": "lnkdwn"}})", dl::DL_OK,
       0, ""},
  });
  EXPECT_EQ(machine.browse(std::string(ROOT) + "/instances"), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(machine.client().removeSync(std::string(ROOT) + "/instances/M2", ""), dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(machine.client().removeSync(std::string(ROOT) + "/instances/m2", ""), dl::DL_OK);
  EXPECT_EQ(machine.browse(std::string(ROOT) + "/instances"), std::vector<std::string>{"m1"});

  // A second instance: its address answered, whatever the create's own
  // address; a priority alone changes the default task; its name once
  // more is the manager's refusal; its text starts empty and goes with it.
  const std::string m2 = std::string(ROOT) + "/instances/m2";
  const Answer created = machine.create(std::string(ROOT) + "/instances/x",
                                        R"({"request": {"instanceName": "m2", "port": "m2port",
                                            "taskConfiguration": {"priority": "low"}}})",
                                        "types/ethercat/master/instances_create");
  ASSERT_TRUE(created.ok()) << created.text;
  EXPECT_EQ(created.value.value("value", std::string()), m2) << created.value.dump();
  EXPECT_EQ(machine.browse(std::string(ROOT) + "/instances"), (std::vector<std::string>{"m1", "m2"}));
  runAll({
      {CREATE, std::string(ROOT) + "/instances", R"({"request": {"instanceName": "m2", "port": "lo"}})",
       dl::DL_SUBMODULE_FAILURE, 0x0C880009, ""},
      {READ, m2 + "/admin/link_layer/main/config_info", "", dl::DL_OK, 0, R"({"response": {"port": "m2port"}})",
       {"linkLayerType", "linkLayerArgs"}},
      {READ, m2 + "/admin/task_config/task_default_info", "", dl::DL_OK, 0,
       R"({"taskConfiguration": {"name": "OrdixAutomation", "core": "rt/1", "priority": "low"}})"},
  });
  EXPECT_EQ(machine.text(m2 + "/admin/user_data/volatile/string"), "");
  EXPECT_TRUE(machine.write(m2 + "/admin/user_data/volatile/string", R"("of m2")").ok());
  EXPECT_EQ(machine.text(m2 + "/admin/user_data/volatile/string"), "of m2");
  EXPECT_EQ(machine.text(i + "/admin/user_data/volatile/string"), "") << "each instance keeps its own text";
  EXPECT_EQ(machine.client().removeSync(m2, ""), dl::DL_OK);
  EXPECT_EQ(machine.browse(std::string(ROOT) + "/instances"), std::vector<std::string>{"m1"});
  const Answer gone = machine.read(m2 + "/admin/user_data/volatile/string");
  EXPECT_TRUE(static_cast<int32_t>(gone.result) < 0) << gone.value.dump();
  const Answer state = machine.read(i + "/admin/fieldbus_status/master_state");
  EXPECT_EQ(state.value["response"]["currentState"], "op") << state.value.dump();
}

TEST_F(EthercatNodesTest, EveryNodeFamilyAnswersAsItsClientsExpect) {
  const std::string ll = "admin/link_layer/";
  const std::string st = "admin/fieldbus_status/";
  const std::string stat = "admin/fieldbus_statistic/";
  const std::string msu = "admin/master_sync_units/";

  // The root: the instances by name, the capable interfaces (no IP-core
  // driver finds one here), and the instances node reads nothing.
  EXPECT_EQ(machine.browse("fieldbuses/ethercat/master/instances"), std::vector<std::string>{"m1"});
  // The root tree registered the master's 56 schemas below one folder.
  const std::vector<std::string> types = machine.browse("types/ethercat/master");
  ASSERT_EQ(types.size(), 56u);
  EXPECT_EQ(types.front(), "aoe_config_info");
  EXPECT_EQ(types.back(), "voe_data");
  EXPECT_NE(std::find(types.begin(), types.end(), "link_layer_online_info"), types.end());
  runAll({
      {READ, "fieldbuses/ethercat/master/capable_interfaces", "", dl::DL_OK, 0, R"({"interfaces": []})"},
      {READ, "fieldbuses/ethercat/master/instances", "", dl::DL_UNSUPPORTED, 0, ""},
  });

  // Link layers: "main" only; "red" is the master's refusal, another name
  // no address at all; texts the configuration leaves empty are left out.
  EXPECT_EQ(machine.browse(std::string(INSTANCE) + "/admin/link_layer"), std::vector<std::string>{"main"});
  EXPECT_EQ(machine.browse(std::string(INSTANCE) + "/admin/fieldbus_statistic/link_layer"),
            std::vector<std::string>{"main"});
  runAll({
      {READ, ll + "main/config_info", "", dl::DL_OK, 0, R"({"response": {"port": "lo"}})",
       {"linkLayerType", "linkLayerArgs"}},
      {READ, ll + "red/config_info", "", dl::DL_SUBMODULE_FAILURE, 0x0C88FFFF, ""},
      {READ, ll + "Main/config_info", "", dl::DL_INVALID_ADDRESS, 0, ""},
      {READ, ll + "mai/config_info", "", dl::DL_INVALID_ADDRESS, 0, ""},
      {READ, ll + "main/online_info", "", dl::DL_OK, 0,
       R"({"response": {"port": "lo", "reservedText": "", "linkControl24Accepted": false, "linkMode": 0,
           "linkStatus": 1, "physicalErrorCount": 0, "telegramErrorCount": 0}})"},
      {READ, ll + "red/online_info", "", dl::DL_SUBMODULE_FAILURE, 0x0C88FFFF, ""},
      {READ, ll + "mainx/online_info", "", dl::DL_INVALID_ADDRESS, 0, ""},
  });
  const Answer online = machine.read(std::string(INSTANCE) + "/" + ll + "main/online_info");
  ASSERT_TRUE(online.ok()) << online.text;
  EXPECT_EQ(online.value["response"]["macAddress"].size(), 6u) << online.value.dump();
  // Every scalar is written, also at 0.
  for (const char* field : {"linkControl24Accepted", "linkSpeed", "linkMode", "linkStatus", "systemTimeSize",
                            "systemTime", "physicalErrorCount", "telegramErrorCount"})
    EXPECT_TRUE(online.value["response"].contains(field)) << field << ": " << online.value.dump();

  // State and status of the bus in OP; a write without its request is
  // refused before the master is asked.
  runAll({
      {READ, st + "master_state", "", dl::DL_OK, 0, R"({"response": {"currentState": "op", "requestedState": "op"}})"},
      {WRITE, st + "master_state", R"({"response": {"currentState": "op"}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {READ, st + "master_status", "", dl::DL_OK, 0, R"({"response": {"status": 0}})"},
      {READ, st + "num_configured_slaves", "", dl::DL_OK, 0, R"({"response": {"count": 2}})"},
      {READ, st + "num_connected_slaves", "", dl::DL_OK, 0, R"({"response": {"count": 2}})"},
      {READ, st + "topology_status", "", dl::DL_OK, 0, R"({"response": {"topologyState": 0}})"},
      {READ, st + "master_info", "", dl::DL_OK, 0,
       R"({"response": {"masterState": {"currentState": "op"}, "masterStatus": 0,
           "componentState": {"systemState": "OPERATING"}}})"},
  });
  // Both checksums, sorted by name, the same in master_info and checksum.
  const Answer checksum = machine.read(std::string(INSTANCE) + "/admin/fieldbus_config/checksum");
  const Answer info = machine.read(std::string(INSTANCE) + "/" + st + "master_info");
  ASSERT_TRUE(checksum.ok() && info.ok()) << checksum.text << info.text;
  const Json& elements = checksum.value["response"]["elements"];
  ASSERT_EQ(elements.size(), 2u) << checksum.value.dump();
  EXPECT_EQ(elements[0]["key"], "eniCrc32");
  EXPECT_EQ(elements[1]["key"], "iniCrc32");
  EXPECT_EQ(elements[0]["value"].size(), 4u);
  EXPECT_EQ(info.value["response"]["checksums"], elements);
  // The configuration is replaced only in INIT: in OP a write is refused
  // before its files are looked at, an empty settings file among them.
  runAll({
      {WRITE, "admin/fieldbus_config", R"({"request": {"ini": [120], "eni": []}})", dl::DL_SUBMODULE_FAILURE,
       0x0C85000E, ""},
      {WRITE, "admin/fieldbus_config", R"({"request": {"ini": [], "eni": []}})", dl::DL_SUBMODULE_FAILURE,
       0x0C85000E, ""},
  });
  const Answer after = machine.read(std::string(INSTANCE) + "/admin/fieldbus_config/checksum");
  EXPECT_EQ(after.value["response"]["elements"], elements) << after.value.dump();

  // Distributed clocks of a free-running bus: the system time is the local
  // Unix time in EtherCAT time.
  runAll({
      {READ, "admin/distributed_clocks/config_info", "", dl::DL_OK, 0,
       R"({"response": {"syncMode": 0, "cycleTimeUs": 2000, "shiftTimeNs": 0, "outputShiftTimeNs": 0}})"},
  });
  const Answer dc = machine.read(std::string(INSTANCE) + "/admin/distributed_clocks/online_info");
  ASSERT_TRUE(dc.ok()) << dc.text;
  const Json& r = dc.value["response"];
  EXPECT_EQ(r["syncMode"], 0);
  const std::uint64_t unixNs = r["localTime"]["unixTimeNs"].get<std::uint64_t>();
  EXPECT_EQ(unixNs % 1000000000ull, 0u);
  EXPECT_EQ(r["systemTimeNs"].get<std::uint64_t>(), unixNs - 946684800ull * 1000000000ull) << r.dump();

  // Sync units: the stack's unit 0, which the settings file does not name.
  runAll({
      {READ, msu + "id_mapping/id_list", "", dl::DL_OK, 0, R"({"response": {"ids": [0]}})"},
      {READ, msu + "online_info", R"({"request": {"id": 0}})", dl::DL_OK, 0, R"({"response": {"id": 0}})"},
      {READ, msu + "config_info", R"({"request": {"id": 0}})", dl::DL_SUBMODULE_FAILURE, 0x0C880001, ""},
      {READ, msu + "id_mapping/id_to_name", R"({"request": {"id": 0}})", dl::DL_SUBMODULE_FAILURE, 0x0C880001, ""},
      {READ, msu + "id_mapping/name_to_id", R"({"request": {"name": "Msu0"}})", dl::DL_SUBMODULE_FAILURE,
       0x0C880001, ""},
      {READ, msu + "online_info", "", dl::DL_TYPE_MISMATCH, 0, ""},
  });

  // Statistics of the link layer, the frames, the mailboxes and the slaves,
  // with the collection modes.
  runAll({
      {READ, stat + "link_layer/main/counters", "", dl::DL_OK, 0,
       R"({"response": {"physicalErrorCount": 0, "telegramErrorCount": 0, "timing5Valid": false}})"},
      {READ, stat + "link_layer/red/counters", "", dl::DL_SUBMODULE_FAILURE, 0x0C880007, ""},
      {READ, stat + "link_layer/Main/counters", "", dl::DL_INVALID_ADDRESS, 0, ""},
      {READ, stat + "mailbox/counters", "", dl::DL_OK, 0, R"({"response": {"protocol6": {"counter7": 0}}})"},
      {READ, stat + "slave/counters", R"({"request": {"addressType": "fixed", "address": 1001}})", dl::DL_OK, 0,
       R"({"response": {"counterWord": 0}})"},
      {READ, stat + "slave/counters", R"({"request": {"addressType": "fixed"}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {READ, stat + "slave/mode/auto", "", dl::DL_OK, 0, R"({"response": {"enable": false, "idleTimeMs": 5000}})"},
      {WRITE, stat + "slave/mode/auto", R"({"request": {"enable": true, "idleTimeMs": 0}})", dl::DL_SUBMODULE_FAILURE,
       0x0C880007, ""},
      {READ, stat + "slave/mode/auto", "", dl::DL_OK, 0, R"({"response": {"enable": false, "idleTimeMs": 5000}})"},
      {READ, stat + "slave/mode/single_shot/inhibit_time", "", dl::DL_OK, 0,
       R"({"inhibitTime": {"inhibitTimeMs": 5000}})"},
  });
  const Answer frames = machine.read(std::string(INSTANCE) + "/" + stat + "frame/counters");
  ASSERT_TRUE(frames.ok()) << frames.text;
  EXPECT_EQ(frames.value["response"].size(), 12u) << frames.value.dump();
  EXPECT_GT(frames.value["response"]["counter0"].get<std::uint32_t>(), 0u) << frames.value.dump();
  // Frames per cycle of the running bus, and their reset, which starts the
  // next cycle's minimum and maximum afresh: the cycles before the bus ran
  // sent no cyclic frame, those after the reset each send one.
  const Json& cyclic = frames.value["response"]["cyclicFramesPerCycle"];
  EXPECT_GE(cyclic["act"].get<std::uint32_t>(), 1u) << frames.value.dump();
  EXPECT_LE(cyclic["min"].get<std::uint32_t>(), cyclic["act"].get<std::uint32_t>()) << frames.value.dump();
  EXPECT_LE(cyclic["act"].get<std::uint32_t>(), cyclic["max"].get<std::uint32_t>()) << frames.value.dump();
  runAll({
      {WRITE, stat + "frame/reset",
       R"({"request": {"resetCyclicFramesPerCycle": true, "resetAcyclicFramesPerCycle": true,
           "resetEoeFramesPerCycle": true}})",
       dl::DL_OK, 0, ""},
  });
  // The reset takes effect in the next cycle.
  Answer afresh;
  for (int i = 0; i < 200; ++i) {
    afresh = machine.read(std::string(INSTANCE) + "/" + stat + "frame/counters");
    ASSERT_TRUE(afresh.ok()) << afresh.text;
    if (afresh.value["response"]["cyclicFramesPerCycle"]["min"].get<std::uint32_t>() >= 1u) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Json& again = afresh.value["response"]["cyclicFramesPerCycle"];
  EXPECT_GE(again["min"].get<std::uint32_t>(), 1u) << afresh.value.dump();
  EXPECT_LE(again["min"].get<std::uint32_t>(), again["act"].get<std::uint32_t>()) << afresh.value.dump();
  EXPECT_LE(again["act"].get<std::uint32_t>(), again["max"].get<std::uint32_t>()) << afresh.value.dump();
  const Answer ports = machine.read(std::string(INSTANCE) + "/" + stat + "slave/counters",
                                    R"({"request": {"addressType": "fixed", "address": 1001}})");
  ASSERT_TRUE(ports.ok()) << ports.text;
  EXPECT_EQ(ports.value["response"]["portErrorCounters"].size(), 4u) << ports.value.dump();

  // Resets take any value, or refuse one their schema cannot read; the
  // automatic mode keeps what a write leaves out; operations a node does
  // not serve are unsupported.
  runAll({
      {WRITE, stat + "slave/reset", R"("any text")", dl::DL_OK, 0, ""},
      {WRITE, stat + "slave/reset", "7", dl::DL_OK, 0, ""},
      {READ, stat + "slave/reset", "", dl::DL_UNSUPPORTED, 0, ""},
      {WRITE, stat + "slave/counters", R"("x")", dl::DL_UNSUPPORTED, 0, ""},
      {READ, stat + "slave/counters", R"({"request": {"addressType": "autoinc", "address": 0}})", dl::DL_OK, 0,
       R"({"response": {"counterWord": 0, "counterByte1": 0, "counterByte2": 0}})"},
      {READ, stat + "slave/counters", R"({"request": {"addressType": "fixed", "address": 1009}})",
       dl::DL_SUBMODULE_FAILURE, 0x0C85000B, ""},
      {READ, stat + "slave/counters", "", dl::DL_TYPE_MISMATCH, 0, ""},
      {WRITE, stat + "slave/mode/auto", R"({"request": {"enable": true, "idleTimeMs": 200}})", dl::DL_OK, 0, ""},
      {READ, stat + "slave/mode/auto", "", dl::DL_OK, 0, R"({"response": {"enable": true, "idleTimeMs": 200}})"},
      {WRITE, stat + "slave/mode/auto", R"({"request": {"enable": false}})", dl::DL_OK, 0, ""},
      {READ, stat + "slave/mode/auto", "", dl::DL_OK, 0, R"({"response": {"enable": false, "idleTimeMs": 200}})"},
      {WRITE, stat + "slave/mode/auto", R"({"request": {"idleTimeMs": 300}})", dl::DL_OK, 0, ""},
      {READ, stat + "slave/mode/auto", "", dl::DL_OK, 0, R"({"response": {"enable": false, "idleTimeMs": 300}})"},
      {WRITE, stat + "slave/mode/auto", R"({"request": {}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {WRITE, stat + "slave/mode/auto", R"({"response": {"enable": true}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {WRITE, stat + "slave/mode/single_shot/inhibit_time", R"({"inhibitTime": {"inhibitTimeMs": 10}})",
       dl::DL_UNSUPPORTED, 0, ""},
      {WRITE, stat + "slave/mode/single_shot/trigger", R"({"response": {"force": true}})", dl::DL_TYPE_MISMATCH, 0,
       ""},
      {READ, stat + "slave/mode/single_shot/trigger", "", dl::DL_UNSUPPORTED, 0, ""},
      {WRITE, stat + "frame/reset", R"({"request": {"resetBit1": true, "resetEoeFramesPerCycle": true}})", dl::DL_OK,
       0, ""},
      {WRITE, stat + "frame/reset", R"({"request": {}})", dl::DL_OK, 0, ""},
      {WRITE, stat + "frame/reset", "5", dl::DL_TYPE_MISMATCH, 0, ""},
      {WRITE, stat + "frame/counters", R"("x")", dl::DL_UNSUPPORTED, 0, ""},
      {WRITE, stat + "mailbox/reset",
       R"({"request": {"protocol1": {"reset0": true, "reset2": false, "reset1": false, "reset3": false,
           "reset4": false, "reset6": false, "reset5": false, "reset7": false}}})",
       dl::DL_OK, 0, ""},
      {WRITE, stat + "mailbox/reset", R"({"response": {}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {WRITE, stat + "mailbox/reset", R"("x")", dl::DL_TYPE_MISMATCH, 0, ""},
      {READ, stat + "mailbox/reset", "", dl::DL_UNSUPPORTED, 0, ""},
      {WRITE, stat + "link_layer/main/reset", R"("x")", dl::DL_OK, 0, ""},
      {WRITE, stat + "link_layer/red/reset", R"("x")", dl::DL_OK, 0, ""},
      {WRITE, stat + "link_layer/mai/reset", R"("x")", dl::DL_INVALID_ADDRESS, 0, ""},
      {READ, stat + "link_layer/main/reset", "", dl::DL_UNSUPPORTED, 0, ""},
      {WRITE, "admin/task_config/task_default_info", R"("x")", dl::DL_UNSUPPORTED, 0, ""},
  });
  const Answer mailboxes = machine.read(std::string(INSTANCE) + "/" + stat + "mailbox/counters");
  ASSERT_TRUE(mailboxes.ok()) << mailboxes.text;
  EXPECT_EQ(mailboxes.value["response"].size(), 7u) << mailboxes.value.dump();
  const Answer links = machine.read(std::string(INSTANCE) + "/" + stat + "link_layer/main/counters");
  ASSERT_TRUE(links.ok()) << links.text;
  EXPECT_EQ(links.value["response"].size(), 14u) << links.value.dump();
  // A single shot collects once; another within the inhibit time is
  // discarded unless forced. The trigger node names no read type: its
  // answer is read by its write type.
  const std::string triggerAt = std::string(INSTANCE) + "/" + stat + "slave/mode/single_shot/trigger";
  const auto trigger = [&](bool force) {
    Variant value;
    std::string error;
    const std::string request = std::string(R"({"request": {"force": )") + (force ? "true" : "false") + "}}";
    EXPECT_TRUE(machine::parseValue(machine.client(), machine.converter(), triggerAt, "writeType", request, value,
                                    error))
        << error;
    EXPECT_EQ(machine.client().writeSync(triggerAt, &value, ""), dl::DL_OK);
    return Json::parse(machine::answerText(machine.client(), machine.converter(), triggerAt, "writeType", value),
                       nullptr, false);
  };
  // A value of type EMPTY is a value: refused where a value must be read,
  // taken where none is looked at.
  {
    Variant empty;
    empty.setType(VariantType::EMPTY);
    const std::string at = std::string(INSTANCE) + "/" + stat;
    dl::IClient& c = machine.client();
    Variant answer;
    EXPECT_EQ(c.writeSync(at + "frame/reset", &empty, ""), dl::DL_TYPE_MISMATCH);
    EXPECT_EQ(c.writeSync(at + "mailbox/reset", &empty, ""), dl::DL_TYPE_MISMATCH);
    EXPECT_EQ(c.writeSync(at + "slave/mode/auto", &empty, ""), dl::DL_TYPE_MISMATCH);
    EXPECT_EQ(c.writeSync(at + "slave/mode/single_shot/trigger", &empty, ""), dl::DL_TYPE_MISMATCH);
    answer = empty;
    EXPECT_EQ(c.readSync(at + "slave/counters", &answer, ""), dl::DL_TYPE_MISMATCH);
    EXPECT_EQ(c.writeSync(at + "slave/reset", &empty, ""), dl::DL_OK);
    EXPECT_EQ(c.writeSync(at + "link_layer/main/reset", &empty, ""), dl::DL_OK);
    answer = empty;
    EXPECT_EQ(c.readSync(at + "slave/mode/auto", &answer, ""), dl::DL_OK);
    answer = empty;
    EXPECT_EQ(c.readSync(std::string(INSTANCE) + "/admin/task_config/task_default_info", &answer, ""), dl::DL_OK);
  }
  const Json first = trigger(true);
  EXPECT_EQ(first, Json::parse(R"({"response": {"force": true, "discarded": false}})")) << first.dump();
  const Json discarded = trigger(false);
  EXPECT_EQ(discarded, Json::parse(R"({"response": {"force": false, "discarded": true}})")) << discarded.dump();
  const Json forced = trigger(true);
  EXPECT_EQ(forced, Json::parse(R"({"response": {"force": true, "discarded": false}})")) << forced.dump();

  // The task the callable runs in, and the instance's volatile text.
  runAll({
      {READ, "admin/task_config/task_default_info", "", dl::DL_OK, 0,
       R"({"taskConfiguration": {"name": "OrdixAutomation", "core": "rt/1", "priority": "high",
           "beforeSyncPoints": ["fieldbuses-exit", "fieldbuses-ethercat-master-exit",
                                "fieldbuses-ethercat-master-instances-m1-exit"],
           "afterSyncPoints": ["fieldbuses-entry", "fieldbuses-ethercat-master-entry",
                               "fieldbuses-ethercat-master-instances-m1-entry"]}})"},
  });
  const std::string text = std::string(INSTANCE) + "/admin/user_data/volatile/string";
  EXPECT_EQ(machine.text(text), "");
  EXPECT_TRUE(machine.write(text, R"("note of the tool")").ok());
  EXPECT_EQ(machine.text(text), "note of the tool");
  // Only a text is taken; a refused write keeps the text, so does one past
  // the bound on what a client may leave there.
  Variant number;
  number.setValue(std::uint32_t{5});
  EXPECT_EQ(machine.client().writeSync(text, &number, ""), dl::DL_TYPE_MISMATCH);
  Variant tooLong;
  tooLong.setValue(std::string((std::size_t{1} << 20) + 1, 'x'));
  EXPECT_EQ(machine.client().writeSync(text, &tooLong, ""), dl::DL_RESOURCE_UNAVAILABLE);
  EXPECT_EQ(machine.text(text), "note of the tool");
  // An empty value is a value of another type; a zero byte ends the text.
  Variant empty;
  empty.setType(VariantType::EMPTY);
  EXPECT_EQ(machine.client().writeSync(text, &empty, ""), dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(machine.client().writeSync(std::string(INSTANCE) + "/admin/fieldbus_status/master_state", &empty, ""),
            dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(machine.text(text), "note of the tool");
  Variant inner;
  inner.setValue(std::string("ab\0cd", 5));
  EXPECT_EQ(machine.client().writeSync(text, &inner, ""), dl::DL_OK);
  EXPECT_EQ(machine.text(text), "ab");
  Variant none;
  EXPECT_EQ(machine.client().createSync(text, &none, ""), dl::DL_UNSUPPORTED);
  EXPECT_EQ(machine.client().removeSync(text, ""), dl::DL_UNSUPPORTED);

  // The configuration files whole, and what a write of them refuses: a
  // request without its network information, and any write while the bus
  // is above INIT (the master stack's refusal).
  const Answer files = machine.read(std::string(INSTANCE) + "/admin/fieldbus_config");
  ASSERT_TRUE(files.ok()) << files.text;
  EXPECT_FALSE(files.value.contains("request")) << files.value.dump();
  EXPECT_FALSE(files.value["response"]["ini"].empty()) << files.value.dump();
  EXPECT_TRUE(files.value["response"].contains("eni")) << files.value.dump();
  runAll({
      {WRITE, "admin/fieldbus_config", R"({"request": {"ini": [65]}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {WRITE, "admin/fieldbus_config", R"({"response": {"ini": [65], "eni": []}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {WRITE, "admin/fieldbus_config", R"("ini")", dl::DL_TYPE_MISMATCH, 0, ""},
      {WRITE, "admin/fieldbus_config", R"({"request": {"ini": [65], "eni": []}})", dl::DL_SUBMODULE_FAILURE,
       0x0C85000E, ""},
  });
  EXPECT_EQ(machine.read(std::string(INSTANCE) + "/admin/fieldbus_config").value, files.value) << "files untouched";
}

// What the master-level nodes serve and refuse besides their reads: the
// counts, the state written, the keys of the sync units, and the writes
// none of the read-only nodes takes.
TEST_F(EthercatNodesTest, MasterLevelNodesRefuseWhatTheyDoNotServe) {
  const std::string st = "admin/fieldbus_status/";
  const std::string msu = "admin/master_sync_units/";
  runAll({
      {READ, st + "num_configured_mailbox_slaves", "", dl::DL_OK, 0, R"({"response": {"count": 2}})"},
      {READ, st + "num_connected_dc_slaves", "", dl::DL_OK, 0, R"({"response": {"count": 0}})"},
      {READ, st + "topology_status", "", dl::DL_OK, 0, R"({"response": {"topologyState": 0, "topologyDetail": 2}})"},
      {WRITE, st + "master_state", R"({"request": {"state": "op"}})", dl::DL_OK, 0, ""},
      {WRITE, st + "master_state", R"({"request": {}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {READ, st + "master_state", "", dl::DL_OK, 0, R"({"response": {"currentState": "op", "requestedState": "op"}})"},
      {READ, msu + "config_info", R"({"request": {}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {READ, msu + "id_mapping/id_to_name", R"({"request": {}})", dl::DL_TYPE_MISMATCH, 0, ""},
      {READ, msu + "id_mapping/name_to_id", R"({"request": {"name": "msu0"}})", dl::DL_SUBMODULE_FAILURE, 0x0C880001,
       ""},
      {READ, msu + "id_mapping/name_to_id", R"({"request": {}})", dl::DL_TYPE_MISMATCH, 0, ""},
  });
  const std::string i = INSTANCE;
  Variant number;
  number.setValue(std::uint32_t{1});
  for (const char* node : {"admin/fieldbus_status/master_status", "admin/fieldbus_status/master_info",
                           "admin/fieldbus_status/num_configured_slaves", "admin/fieldbus_status/topology_status",
                           "admin/fieldbus_config/checksum", "admin/link_layer/main/config_info",
                           "admin/link_layer/main/online_info", "admin/master_sync_units/id_mapping/id_list",
                           "admin/distributed_clocks/config_info", "admin/distributed_clocks/online_info"}) {
    EXPECT_EQ(machine.client().writeSync(i + "/" + node, &number, ""), dl::DL_UNSUPPORTED) << node;
    EXPECT_EQ(machine.client().removeSync(i + "/" + node, ""), dl::DL_UNSUPPORTED) << node;
  }
  EXPECT_EQ(machine.client().writeSync(std::string(ROOT) + "/capable_interfaces", &number, ""), dl::DL_UNSUPPORTED);
  EXPECT_EQ(machine.client().readSync(std::string(ROOT) + "/admin/cfg/load", &number, ""), dl::DL_UNSUPPORTED);
}

// The process-data memories as their users read them through the broker:
// each map names its variables in name order with their memory bit offsets,
// types, units and operations; the master's own record and the
// working-counter states lie in the input memory on 16-byte boundaries
// behind the slaves' inputs; every output variable is writable, no input one.
TEST_F(EthercatNodesTest, TheMemoryMapsDescribeEachVariableAsItsUsersReadIt) {
  const std::string base = std::string(INSTANCE) + "/realtime_data/";
  const Answer in = machine.read(base + "input/map");
  const Answer out = machine.read(base + "output/map");
  ASSERT_TRUE(in.ok() && out.ok()) << in.text << " " << out.text;
  for (const Answer* map : {&in, &out}) {
    ASSERT_TRUE(map->value["variables"].is_array()) << map->value.dump();
    EXPECT_GT(map->value.value("revision", 0u), 0u) << map->value.dump();
    std::vector<std::string> names;
    for (const Json& v : map->value["variables"]) names.push_back(v["name"]);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  }
  EXPECT_EQ(in.value["revision"], out.value["revision"]);
  auto find = [](const Json& map, const std::string& name) {
    for (const Json& v : map["variables"])
      if (v["name"] == name) return v;
    return Json();
  };
  struct Own {
    const char* name;
    std::uint32_t bitsWithin;  // bit offset within the master's record
    std::uint32_t bits;
    const char* type;
    const char* unit;
    const char* description;
  };
  const Own own[] = {
      {"Master/States.Current", 0, 32, "types/plc/udint", "", "Current EtherCAT master state"},
      {"Master/States.Requested", 32, 32, "types/plc/udint", "", "Requested EtherCAT master state"},
      {"Master/Task.CycleTime", 320, 32, "types/plc/udint", "ns", ""},
      {"Master/Task.StartTime", 352, 64, "types/plc/ulint", "ns", ""},
      {"Master/DistributedClocks.SyncMode", 288, 32, "types/plc/udint", "", "EtherCAT master synchronization mode"},
      {"Master/DistributedClocks.SendOffset", 544, 32, "types/plc/udint", "ns",
       "Send offset used for compensation of send jitter"},
      {"Master/DistributedClocks.OutputShiftTime", 480, 32, "types/plc/udint", "ns",
       "Time distance between task start time and DC_BASE"},
  };
  const Json current = find(in.value, "Master/States.Current");
  ASSERT_TRUE(current.is_object()) << in.value.dump();
  const std::uint32_t record = current.value("bitoffset", 0u);
  EXPECT_EQ(record % 128, 0u) << "the record starts on a 16-byte boundary";
  EXPECT_GT(record, 0u) << "behind the slaves' inputs";
  for (const Own& o : own) {
    SCOPED_TRACE(o.name);
    const Json v = find(in.value, o.name);
    ASSERT_TRUE(v.is_object());
    EXPECT_EQ(v.value("bitoffset", 0u), record + o.bitsWithin);
    EXPECT_EQ(v.value("bitsize", 0u), o.bits);
    EXPECT_EQ(v.value("type", ""), o.type);
    EXPECT_EQ(v["metadata"].value("unit", ""), o.unit);
    EXPECT_EQ(v["metadata"].value("description", ""), o.description);
    EXPECT_TRUE(v["metadata"]["operations"].value("read", false));
    EXPECT_FALSE(v["metadata"]["operations"].value("write", true));
    EXPECT_FALSE(v["metadata"]["operations"].value("browse", true));
  }
  // Working-counter states: one bit each, behind the master's record.
  std::size_t wkc = 0;
  for (const Json& v : in.value["variables"]) {
    const std::string name = v["name"];
    if (name.rfind("Master/SyncUnits/", 0) != 0) continue;
    ++wkc;
    EXPECT_NE(name.find(".WkcValid"), std::string::npos) << name;
    EXPECT_EQ(v.value("bitsize", 0u), 1u) << name;
    EXPECT_EQ(v.value("type", ""), "types/plc/bit") << name;
    EXPECT_GE(v.value("bitoffset", 0u), record + 124 * 8) << name;
  }
  EXPECT_GT(wkc, 0u) << in.value.dump();
  ASSERT_FALSE(out.value["variables"].empty());
  for (const Json& v : out.value["variables"]) {
    EXPECT_TRUE(v["metadata"]["operations"].value("write", false)) << v.dump();
    EXPECT_NE(v.value("name", "").rfind("Master/", 0), 0u) << "the output memory holds the slaves' outputs only";
  }
}

}  // namespace
}  // namespace machine_test
