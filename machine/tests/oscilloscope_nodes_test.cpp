// The oscilloscope's instance and configuration nodes as a client meets them
// on the booted machine: one table per node family on one boot, each row a
// request, its result, the refusal's text and detail code, and what a read
// afterwards shows; the metadata of every family.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "metadata_generated.h"

namespace machine_test {
namespace {

namespace dl = comm::datalayer;

constexpr uint32_t MAIN_REQUEST = 0x100F0003;
constexpr uint32_t MAIN_NAME = 0x100F0002;

class OscilloscopeNodesTest : public MachineSteps {
 protected:
  // Until the system operates the scheduler may not yet have told the
  // oscilloscope its cycle, against which the intervals below are checked.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_TRUE(eventually([&] { return machine.text("system/state") == "OPERATING"; }, kEventCapMs))
        << machine.text("system/state") << machine.output();
  }

  enum Op { READ, WRITE, CREATE, REMOVE, BROWSE };
  struct Row {
    Op op;
    std::string address;
    std::string value;      // written or created
    DlResult result;
    std::string expect{};   // a successful answer's fields (a JSON subset), or a browse's names as a JSON array
    std::string refusal{};  // the text of a refusal's diagnosis
    uint32_t detail = 0;    // a refusal's detail code; 0: none checked
    uint32_t main = MAIN_REQUEST;
  };

  Answer browse(const std::string& address) {
    Answer a;
    Variant value;
    a.result = machine.client().browseSync(address, &value, "");
    if (static_cast<int32_t>(a.result) >= 0 && value.getType() == VariantType::ARRAY_STRING) {
      a.value = Json::array();
      const char* const* names = value.getStringTable();
      for (size_t i = 0; names != nullptr && i < value.getCount(); ++i) a.value.push_back(names[i]);
    } else if (static_cast<int32_t>(a.result) < 0 && value.getType() == VariantType::FLATBUFFERS) {
      std::string text;
      Variant type;
      machine.converter().getType(dl::IFlatbufferJson::SCHEMA_DIAGNOSIS, &type);
      if (static_cast<int32_t>(machine.converter().generateJson(value, type, text, -1)) >= 0) a.text = text;
    }
    return a;
  }

  Answer run(const Row& row) {
    SCOPED_TRACE(row.address + " " + row.value);
    const Answer a = row.op == READ     ? machine.read(row.address)
                     : row.op == WRITE  ? machine.write(row.address, row.value)
                     : row.op == CREATE ? machine.create(row.address, row.value)
                     : row.op == BROWSE ? browse(row.address)
                                        : remove(row.address);
    EXPECT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
    if (!row.refusal.empty()) {
      const std::string shown = "\"" + row.refusal + " ,DLResult: ";
      EXPECT_NE(a.text.find(shown), std::string::npos) << a.text;
    }
    if (row.detail != 0) {
      const size_t brace = a.text.find('{');
      Json diagnosis = brace == std::string::npos ? Json() : Json::parse(a.text.substr(brace), nullptr, false);
      if (!diagnosis.is_object()) diagnosis = Json::object();
      EXPECT_EQ(diagnosis.value("detailedDiagnosisCode", 0u), row.detail) << a.text;
      EXPECT_EQ(diagnosis.value("mainDiagnosisCode", 0u), row.main) << a.text;
    }
    if (static_cast<int32_t>(a.result) >= 0 && !row.expect.empty()) {
      const Json want = Json::parse(row.expect);
      if (want.is_array()) {
        EXPECT_EQ(a.value, want);
      } else {
        EXPECT_TRUE(jsonContains(a.value, want)) << a.value.dump() << " lacks " << want.dump();
      }
    }
    return a;
  }

  struct Meta {
    std::string address;
    int nodeClass;
    uint32_t operations;     // bits 1 read, 2 write, 4 create, 8 delete
    std::string references;  // "type=target;" in the table's order
    std::string description;
  };

  void metadata(const Meta& want) {
    SCOPED_TRACE(want.address);
    Variant value;
    ASSERT_EQ(machine.client().metadataSync(want.address, &value, ""), dl::DL_OK);
    ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
    const auto* md = flatbuffers::GetRoot<dl::Metadata>(value.getData());
    EXPECT_EQ(static_cast<int>(md->nodeClass()), want.nodeClass);
    ASSERT_NE(md->operations(), nullptr);
    const uint32_t ops = (md->operations()->read() ? 1u : 0u) | (md->operations()->write() ? 2u : 0u) |
                         (md->operations()->create() ? 4u : 0u) | (md->operations()->delete_() ? 8u : 0u);
    EXPECT_EQ(ops, want.operations);
    EXPECT_TRUE(md->operations()->browse());
    std::string references;
    if (md->references() != nullptr)
      for (const auto* r : *md->references()) references += r->type()->str() + "=" + r->targetAddress()->str() + ";";
    EXPECT_EQ(references, want.references);
    ASSERT_NE(md->description(), nullptr);
    EXPECT_EQ(md->description()->str(), want.description);
  }
};

TEST_F(OscilloscopeNodesTest, InstancesAndTheirConfigurationAnswerAsTheirNodes) {
  const std::string scope = "oscilloscope/instances/r166";
  const std::string none = "oscilloscope/instances/nosuch";
  const std::string cfg = scope + "/cfg";
  const std::string channels = cfg + "/channels";
  const std::string diagrams = cfg + "/diagrams";
  const std::string views = diagrams + "/Diagram_0/views";
  const std::string fullTrigger = R"({"type": 1, "name": "c1", "level": "-0.5", "preTrigger": 10.0})";

  // The instances: created by name, read as the name of the address.
  const std::vector<Row> instances = {
      {CREATE, "oscilloscope/instances", "\"r166\"", dl::DL_OK},
      {CREATE, "oscilloscope/instances", R"({"type": "int32", "value": 5})", dl::DL_TYPE_MISMATCH, "",
       "type of data is not string", 0x0C310001},
      {CREATE, "oscilloscope/instances", "\"1bad\"", dl::DL_INVALID_VALUE, "", "Invalid instance name: 1bad",
       0x0C310401, MAIN_NAME},
      {CREATE, "oscilloscope/instances", "\"r166\"", dl::DL_CREATION_FAILED, "", "Create instance failed",
       0x0C310400},
      {READ, scope, "", dl::DL_OK, R"({"type": "string", "value": "r166"})"},
      {READ, none, "", dl::DL_OK, R"({"type": "string", "value": "nosuch"})"},
      {WRITE, scope, "\"x\"", dl::DL_INVALID_VALUE, "", "not implemented", 0x0C310000},
      {REMOVE, none, "", dl::DL_FAILED, "", "Delete instance: nosuch failed", 0x0C310413},
  };
  for (const Row& row : instances) run(row);
  const Answer listed = browse("oscilloscope/instances");
  ASSERT_TRUE(listed.ok());
  EXPECT_NE(std::find(listed.value.begin(), listed.value.end(), "r166"), listed.value.end()) << listed.value.dump();

  // The trigger time: 0 until a trigger fires; read only.
  const std::vector<Row> time = {
      {READ, scope + "/rec-values/trigger-time", "", dl::DL_OK},
      {READ, none + "/rec-values/trigger-time", "", dl::DL_INVALID_HANDLE, "", "nosuch: not found ", 0x0C310413},
      {WRITE, scope + "/rec-values/trigger-time", R"({"ticks": 1})", dl::DL_INVALID_VALUE, "", "not implemented",
       0x0C310000},
  };
  for (const Row& row : time) run(row);
  EXPECT_EQ(machine.read(scope + "/rec-values/trigger-time").value.value("ticks", 1u), 0u);

  // The signal type: "Drive" or "Ordix CORE", changed while unconfigured.
  const std::vector<Row> signal = {
      {READ, cfg + "/signalType", "", dl::DL_OK, R"({"value": "Ordix CORE"})"},
      {WRITE, cfg + "/signalType", "\"Drive\"", dl::DL_OK},
      {READ, cfg + "/signalType", "", dl::DL_OK, R"({"value": "Drive"})"},
      {WRITE, cfg + "/signalType", "\"drive\"", dl::DL_OK},
      {READ, cfg + "/signalType", "", dl::DL_OK, R"({"value": "Ordix CORE"})"},
      {WRITE, cfg + "/signalType", R"({"type": "int32", "value": 1})", dl::DL_TYPE_MISMATCH},
      {WRITE, none + "/cfg/signalType", "\"Drive\"", dl::DL_INVALID_HANDLE, "", "Config interface nullptr!",
       0x0C310003},
      {READ, none + "/cfg/signalType", "", dl::DL_INVALID_HANDLE, "", "find oscillsocope instance/config failed",
       0x0C310003},
  };
  for (const Row& row : signal) run(row);

  // The buffer: a whole table is taken; a missing field or a time beyond the
  // limits changes nothing.
  const std::vector<Row> buffer = {
      {WRITE, cfg + "/buffer",
       R"({"recordingTime": {"ticks": 20000000}, "bufferType": 0, "recordingInterval": {"ticks": 20000}})",
       dl::DL_OK},
      {READ, cfg + "/buffer", "", dl::DL_OK,
       R"({"recordingTime": {"ticks": 20000000}, "recordingInterval": {"ticks": 20000}})"},
      {WRITE, cfg + "/buffer", R"({"type": "string", "value": "x"})", dl::DL_TYPE_MISMATCH},
      {WRITE, cfg + "/buffer", R"({"recordingTime": {"ticks": 10000000}, "bufferType": 0})", dl::DL_TYPE_MISMATCH,
       "", "extract flatbuffer failed, invalid recording time/interval value", 0x0C310001},
      {WRITE, cfg + "/buffer",
       R"({"recordingTime": {"ticks": 100000000000000}, "bufferType": 0, "recordingInterval": {"ticks": 20000}})",
       dl::DL_INVALID_HANDLE, "", "Set buffer configure failed!", 0x0C310003},
      {READ, cfg + "/buffer", "", dl::DL_OK, R"({"recordingTime": {"ticks": 20000000}})"},
      {READ, none + "/cfg/buffer", "", dl::DL_INVALID_HANDLE, "", "find oscilloscop instance failed", 0x0C310413},
      {WRITE, none + "/cfg/buffer",
       R"({"recordingTime": {"ticks": 20000000}, "bufferType": 0, "recordingInterval": {"ticks": 20000}})",
       dl::DL_INVALID_HANDLE, "", "Config interface nullptr!", 0x0C310003},
  };
  for (const Row& row : buffer) run(row);

  // Every configured channel's recording in one table: none configured yet.
  const Answer noSignals = run({READ, scope + "/rec-values/allsignals", "", dl::DL_OK});
  ASSERT_TRUE(noSignals.ok()) << noSignals.text;
  EXPECT_EQ(noSignals.value["signals"], Json::array()) << noSignals.value.dump();

  // The channels: created from the table's name wherever the create is
  // sent, rewritten without renaming, listed at any channel address.
  const std::vector<Row> channel = {
      {BROWSE, channels, "", dl::DL_OK, "[]"},
      {CREATE, channels, R"({"name": "c1", "source": "datalayer/nodes", "type": 1, "unit": "K"})", dl::DL_OK},
      {CREATE, channels + "/a", R"({"name": "c2", "source": "datalayer/nodes", "type": 1})", dl::DL_OK},
      {CREATE, channels, R"({"name": "c1", "source": "datalayer/nodes", "type": 1})", dl::DL_FAILED, "",
       "create channel failed", 0x0C310700},
      {CREATE, channels, R"({"name": "c3", "source": "datalayer/nodes"})", dl::DL_TYPE_MISMATCH, "",
       "extract flatbuffer failed, invalid channel configuration value", 0x0C310001},
      {CREATE, channels, R"({"type": "string", "value": "c4"})", dl::DL_TYPE_MISMATCH},
      {BROWSE, channels, "", dl::DL_OK, R"(["c1", "c2"])"},
      // An item of the pattern: the broker lists what lies below it.
      {BROWSE, channels + "/zz", "", dl::DL_OK, "[]"},
      {READ, channels + "/c1", "", dl::DL_OK, R"({"name": "c1", "source": "datalayer/nodes", "type": 1, "unit": "K"})"},
      {WRITE, channels + "/c1",
       R"({"name": "renamed", "alias": "A", "source": "datalayer/nodes", "type": 1, "unit": "mm"})", dl::DL_OK},
      {READ, channels + "/c1", "", dl::DL_OK, R"({"name": "c1", "alias": "A", "unit": "mm"})"},
      {WRITE, channels + "/c1", R"({"name": "c1", "source": "datalayer/nodes"})", dl::DL_TYPE_MISMATCH, "",
       "extract flatbuffer failed", 0x0C311000},
      {REMOVE, channels + "/c2", "", dl::DL_OK},
      {REMOVE, channels + "/c2", "", dl::DL_FAILED, "", "r166/c2: remove failed! ", 0x0C310710},
      {BROWSE, channels, "", dl::DL_OK, R"(["c1"])"},
      {READ, none + "/cfg/channels/c1", "", dl::DL_INVALID_HANDLE, "", "nosuch: not found ", 0x0C310413},
      // The broker answers a list the node refuses as an address it lacks.
      {BROWSE, none + "/cfg/channels", "", dl::DL_INVALID_ADDRESS},
      // Configured now: the signal type stays.
      {WRITE, cfg + "/signalType", "\"Drive\"", dl::DL_INVALID_HANDLE, "", "Set signal type failed!", 0x0C310003},
      {READ, cfg + "/signalType", "", dl::DL_OK, R"({"value": "Ordix CORE"})"},
  };
  for (const Row& row : channel) run(row);

  // A channel not recorded yet keeps its configured name, without slices.
  const std::vector<Row> allSignals = {
      {READ, none + "/rec-values/allsignals", "", dl::DL_INVALID_HANDLE, "", "nosuch: not found ", 0x0C310413},
      {WRITE, scope + "/rec-values/allsignals", R"({"signals": []})", dl::DL_INVALID_VALUE, "", "not implemented",
       0x0C310000},
  };
  for (const Row& row : allSignals) run(row);
  const Answer signals = run({READ, scope + "/rec-values/allsignals", "", dl::DL_OK});
  ASSERT_TRUE(signals.ok()) << signals.text;
  ASSERT_EQ(signals.value["signals"].size(), 1u) << signals.value.dump();
  EXPECT_EQ(signals.value["signals"][0].value("name", ""), "c1");
  EXPECT_TRUE(signals.value["signals"][0].value("slices", Json::array()).empty()) << signals.value.dump();

  // The recorded channels: none listed and none to read before a recording.
  const std::string recorded = scope + "/rec-values/signals";
  const std::vector<Row> recChannels = {
      {BROWSE, recorded, "", dl::DL_OK, "[]"},
      {READ, recorded, "", dl::DL_INVALID_ADDRESS, "", "signal name not found in address", 0x0C310003},
      {READ, recorded + "/c1", "", dl::DL_FAILED, "", "r166/signal/c1: get slices failed!", 0x0C310003},
      {READ, none + "/rec-values/signals/c1", "", dl::DL_INVALID_HANDLE, "", "nosuch: not found ", 0x0C310413},
      {WRITE, recorded + "/c1", "\"x\"", dl::DL_INVALID_VALUE, "", "not implemented", 0x0C310000},
  };
  for (const Row& row : recChannels) run(row);

  // The recorded values, the slices, the operating state and the record
  // counter of an instance that has recorded nothing yet.
  const std::vector<Row> recorded0 = {
      {READ, scope + "/rec-values", "", dl::DL_OK, R"({"triggerTime": {"ticks": 0}})"},
      {READ, none + "/rec-values", "", dl::DL_INVALID_HANDLE, "", "nosuch: not found ", 0x0C310413},
      {WRITE, scope + "/rec-values", R"({"channels": []})", dl::DL_INVALID_VALUE, "", "not implemented", 0x0C310000},
      {BROWSE, recorded + "/c1", "", dl::DL_OK, "[]"},
      {READ, recorded + "/c1/1500", "", dl::DL_FAILED, "", "r166/signal/c1/1500: get slice failed!", 0x0C310003},
      {READ, recorded + "/c1/01500", "", dl::DL_FAILED, "", "r166/signal/c1/01500: get slice failed!", 0x0C310003},
      {READ, none + "/rec-values/signals/c1/1500", "", dl::DL_INVALID_HANDLE, "", "nosuch: not found ", 0x0C310413},
      {READ, scope + "/state/opstate", "", dl::DL_OK, R"({"type": "int32"})"},
      {READ, none + "/state/opstate", "", dl::DL_INVALID_HANDLE, "", "nosuch: not found ", 0x0C310413},
      {READ, scope + "/recordcounter", "", dl::DL_OK, R"({"type": "uint32", "value": 0})"},
      {READ, none + "/recordcounter", "", dl::DL_INVALID_HANDLE, "", "nosuch: not found ", 0x0C310413},
      {WRITE, scope + "/recordcounter", R"({"type": "uint32", "value": 1})", dl::DL_INVALID_VALUE, "",
       "not implemented", 0x0C310000},
  };
  for (const Row& row : recorded0) run(row);

  // The trigger: checked against the channels for the controller's signals.
  const std::vector<Row> trigger = {
      {READ, cfg + "/trigger", "", dl::DL_OK, R"({"name": "", "level": "0"})"},
      {WRITE, cfg + "/trigger", R"({"type": 1, "name": "c1", "level": "1e3", "preTrigger": 10.0})",
       dl::DL_INVALID_ADDRESS, "", "set trigger failed", 0x0C310003},
      {WRITE, cfg + "/trigger", R"({"type": 1, "name": "c9", "level": "1", "preTrigger": 10.0})",
       dl::DL_INVALID_ADDRESS, "", "set trigger failed", 0x0C310003},
      {WRITE, cfg + "/trigger", fullTrigger, dl::DL_OK},
      {READ, cfg + "/trigger", "", dl::DL_OK, fullTrigger},
      {WRITE, cfg + "/trigger", R"({"type": 1, "name": "c1", "level": "1"})", dl::DL_TYPE_MISMATCH, "",
       "extract flatbuffer failed", 0x0C311000},
      {WRITE, cfg + "/trigger", R"({"type": "string", "value": "x"})", dl::DL_TYPE_MISMATCH},
      {READ, cfg + "/trigger", "", dl::DL_OK, R"({"level": "-0.5"})"},
      {READ, none + "/cfg/trigger", "", dl::DL_INVALID_ADDRESS, "", "find oscilloscop config failed", 0x0C310413},
      {WRITE, none + "/cfg/trigger", fullTrigger, dl::DL_INVALID_ADDRESS, "", "config interface nullptr", 0x0C310003},
  };
  for (const Row& row : trigger) run(row);

  // The diagrams: the default one and at most one more, read as their names.
  const std::vector<Row> diagram = {
      {BROWSE, diagrams, "", dl::DL_OK, R"(["Diagram_0"])"},
      {CREATE, diagrams, "\"Diagram_0\"", dl::DL_FAILED, "", "The default diagram Diagram_0 cannot be created again",
       0x0C310803},
      {CREATE, diagrams, "\"Second\"", dl::DL_OK},
      {CREATE, diagrams, "\"Third\"", dl::DL_FAILED, "", "r166create diagram failed with name: Third", 0x0C310805},
      {CREATE, diagrams, "\"bad-name\"", dl::DL_INVALID_ADDRESS, "", "Invalid diagram name: bad-name", 0x0C310802},
      {CREATE, diagrams, R"({"type": "int32", "value": 1})", dl::DL_TYPE_MISMATCH, "", "type of data not string",
       0x0C311000},
      {BROWSE, diagrams, "", dl::DL_OK, R"(["Diagram_0", "Second"])"},
      {BROWSE, diagrams + "/Diagram_0", "", dl::DL_OK, R"(["views"])"},
      {READ, diagrams + "/Whatever", "", dl::DL_OK, R"({"type": "string", "value": "Whatever"})"},
      {WRITE, diagrams + "/Second", "\"x\"", dl::DL_INVALID_VALUE, "", "not implemented", 0x0C310000},
      {REMOVE, diagrams + "/Second", "", dl::DL_OK},
      {REMOVE, diagrams + "/Nosuch", "", dl::DL_FAILED, "", "r166: delete diagram failed:Nosuch", 0x0C310810},
      {BROWSE, diagrams, "", dl::DL_OK, R"(["Diagram_0"])"},
      {BROWSE, none + "/cfg/diagrams", "", dl::DL_INVALID_ADDRESS},
      {CREATE, none + "/cfg/diagrams", "\"Second\"", dl::DL_INVALID_HANDLE, "", "nosuch: not found ", 0x0C310413},
      {REMOVE, none + "/cfg/diagrams/Second", "", dl::DL_INVALID_HANDLE, "", "nosuch: not found ", 0x0C310413},
  };
  for (const Row& row : diagram) run(row);

  // The view channels of a diagram: named by their source, which a write
  // never changes.
  const std::vector<Row> view = {
      {BROWSE, views, "", dl::DL_OK, "[]"},
      {CREATE, views, R"({"source": "c1", "color": "#00FF00", "visible": false, "connType": 0})", dl::DL_OK},
      {CREATE, views, R"({"source": "c1", "color": "#00FF00", "visible": false, "connType": 0})", dl::DL_FAILED, "",
       "r166:create view failed ", 0x0C310900},
      {CREATE, views, R"({"source": "c9", "color": "#00FF00", "connType": 0})", dl::DL_TYPE_MISMATCH, "",
       "extract flatbuffer failed, Invalid view configuration value", 0x0C310001},
      {READ, views + "/c1", "", dl::DL_OK, R"({"source": "c1", "color": "#00FF00"})"},
      {WRITE, views + "/c1", R"({"source": "other", "color": "#0000FF", "visible": true, "connType": 1})", dl::DL_OK},
      {READ, views + "/c1", "", dl::DL_OK, R"({"source": "c1", "color": "#0000FF", "visible": true, "connType": 1})"},
      {WRITE, views + "/c1", R"({"source": "c1", "color": "#0000FF"})", dl::DL_TYPE_MISMATCH, "",
       "extract flatbuffer failed, invalid view configuration value", 0x0C310001},
      {READ, views + "/none", "", dl::DL_FAILED, "", "r166: get view failed ", 0x0C310003},
      {WRITE, diagrams + "/Nosuch/views/c1",
       R"({"source": "c1", "color": "#0000FF", "visible": true, "connType": 1})", dl::DL_FAILED, "",
       "r166:set view failed ", 0x0C310003},
      {BROWSE, diagrams + "/Nosuch/views", "", dl::DL_OK, "[]"},
      {REMOVE, views + "/none", "", dl::DL_FAILED, "", "r166:delete view failed ", 0x0C310910},
      {BROWSE, views, "", dl::DL_OK, R"(["c1"])"},
      {READ, none + "/cfg/diagrams/Diagram_0/views/c1", "", dl::DL_INVALID_HANDLE, "", "nosuch: not found ",
       0x0C310003},
  };
  for (const Row& row : view) run(row);

  // The whole configuration: every part in one table, read only.
  const Answer whole = run({READ, cfg, "", dl::DL_OK,
                            R"({"name": "r166", "signalType": "Ordix CORE", "trigger": {"name": "c1", "level": "-0.5"},
                                "buffer": {"recordingTime": {"ticks": 20000000}}})"});
  ASSERT_TRUE(whole.ok()) << whole.text;
  ASSERT_EQ(whole.value["channels"].size(), 1u) << whole.value.dump();
  EXPECT_EQ(whole.value["channels"][0].value("alias", ""), "A");
  ASSERT_EQ(whole.value["diagrams"].size(), 1u) << whole.value.dump();
  EXPECT_EQ(whole.value["diagrams"][0]["views"][0].value("color", ""), "#0000FF");
  run({READ, none + "/cfg", "", dl::DL_INVALID_HANDLE, "", "nosuch: not found ", 0x0C310413});
  run({WRITE, cfg, whole.value.dump(), dl::DL_INVALID_VALUE, "", "not implemented", 0x0C310000});

  // One instance's file: saved below the active configuration and loaded
  // back into a new instance of that name; a file that is not there or an
  // instance that is not there fails and replaces nothing.
  const std::string fileOf = machine.active() + "/oscilloscope/r166.json";
  const std::string other = "r166-sub/copy.json";
  std::error_code gone;
  std::filesystem::remove(fileOf, gone);
  const std::vector<Row> files = {
      {CREATE, cfg + "/save", "\"\"", dl::DL_OK, R"({"value": "Saving finished."})"},
      {WRITE, cfg + "/buffer",
       R"({"recordingTime": {"ticks": 30000000}, "bufferType": 0, "recordingInterval": {"ticks": 20000}})", dl::DL_OK},
      {CREATE, cfg + "/load", "\"\"", dl::DL_OK, R"({"value": "Loading finished."})"},
      {READ, cfg + "/buffer", "", dl::DL_OK, R"({"recordingTime": {"ticks": 20000000}})"},
      {CREATE, cfg + "/save", "\"" + other + "\"", dl::DL_OK, R"({"value": "Saving finished."})"},
      {CREATE, none + "/cfg/save", "\"\"", dl::DL_SUBMODULE_FAILURE, "", "backup or restore failed", 0x0C310394,
       0x100F0009},
      {CREATE, none + "/cfg/load", "\"\"", dl::DL_SUBMODULE_FAILURE, "", "backup or restore failed", 0x0C310394,
       0x100F0009},
  };
  for (const Row& row : files) run(row);
  EXPECT_TRUE(std::filesystem::exists(fileOf));
  EXPECT_TRUE(std::filesystem::exists(machine.active() + "/" + other));
  const Answer loaded = browse("oscilloscope/instances");
  ASSERT_TRUE(loaded.ok());
  EXPECT_NE(std::find(loaded.value.begin(), loaded.value.end(), "r166"), loaded.value.end()) << loaded.value.dump();
  EXPECT_EQ(std::find(loaded.value.begin(), loaded.value.end(), "nosuch"), loaded.value.end()) << loaded.value.dump();

  // Metadata: node class, operations, type references and description.
  const std::string string = "types/datalayer/string";
  const std::vector<Meta> metas = {
      {"oscilloscope/instances", 4, 4, "createType=" + string + ";", "oscilloscopes"},
      {scope, 5, 9, "readType=" + string + ";", "oscilloscopes"},
      {scope + "/rec-values/trigger-time", 3, 1, "readType=types/oscilloscope/instances/rec-values/trigger-time;",
       "oscilloscope signals trigger time"},
      {scope + "/rec-values/allsignals", 3, 1, "readType=types/oscilloscope/instances/rec-values/allsignals;",
       "oscilloscope instance record allsignals"},
      {cfg + "/buffer", 3, 3,
       "readType=types/oscilloscope/instances/cfg/buffer;writeType=types/oscilloscope/instances/cfg/buffer;",
       "buffer configurations"},
      {cfg + "/signalType", 3, 3, "readType=" + string + ";writeType=" + string + ";", "signal type"},
      {cfg + "/trigger", 3, 3,
       "readType=types/oscilloscope/instances/cfg/trigger;writeType=types/oscilloscope/instances/cfg/trigger;",
       "trigger configurations"},
      {channels, 4, 4, "createType=types/oscilloscope/instances/cfg/channels;", "oscilloscope instance channels"},
      {channels + "/nosuch", 5, 11,
       "readType=types/oscilloscope/instances/cfg/channels;writeType=types/oscilloscope/instances/cfg/channels;",
       "oscilloscope instance channels"},
      {diagrams, 4, 4, "createType=" + string + ";", "diagram"},
      {diagrams + "/Diagram_0", 5, 9, "readType=" + string + ";", "diagram"},
      {views, 4, 4, "createType=types/oscilloscope/instances/cfg/diagrams/views;", "view channel"},
      {views + "/c1", 5, 11,
       "readType=types/oscilloscope/instances/cfg/diagrams/views;writeType=types/oscilloscope/instances/cfg/diagrams/"
       "views;",
       "view channel"},
      {cfg, 3, 1, "readType=types/oscilloscope/instances/cfg;", "oscilloscope configuration node"},
      {scope + "/rec-values/signals", 4, 0, "", "oscilloscope instance record channels"},
      {scope + "/rec-values/signals/c1", 3, 1, "readType=types/oscilloscope/instances/rec-values/signals;",
       "oscilloscope instance record channels"},
      {scope + "/rec-values/signals/c1/1500", 3, 1,
       "readType=types/oscilloscope/instances/rec-values/signals/slices;", "signal slice"},
      {scope + "/rec-values", 3, 1, "readType=types/oscilloscope/instances/rec-values;",
       "oscilloscope instance record channels"},
      {scope + "/state/opstate", 3, 1, "readType=types/datalayer/int32;", "oscilloscope opstate"},
      {scope + "/recordcounter", 3, 1, "readType=types/datalayer/uint32;", "recordcounter"},
  };
  for (const Meta& meta : metas) metadata(meta);

  // Removed: the instance and its configuration are gone.
  run({REMOVE, views + "/c1", "", dl::DL_OK});
  run({BROWSE, views, "", dl::DL_OK, "[]"});
  run({REMOVE, scope, "", dl::DL_OK});
  run({READ, cfg, "", dl::DL_INVALID_HANDLE, "", "r166: not found ", 0x0C310413});
  const Answer after = browse("oscilloscope/instances");
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(std::find(after.value.begin(), after.value.end(), "r166"), after.value.end()) << after.value.dump();
}

}  // namespace
}  // namespace machine_test
