// Motion configuration nodes of the booted machine as a client meets them:
// the values it writes are typed by the metadata it reads, refusals carry
// their own diagnoses, and what an edit publishes appears where the
// configuration says.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "comm/datalayer/bulk_request.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"

namespace machine_test {
namespace {

using comm::datalayer::DlResult;

// A refusal as its diagnosis shows it.
struct Diagnosis {
  std::uint32_t main = 0;
  std::uint32_t detail = 0;
  std::string text;
};

Diagnosis diagnosisOf(const Answer& a) {
  Diagnosis d;
  const size_t brace = a.text.find('{');
  if (brace == std::string::npos) return d;
  const Json j = Json::parse(a.text.substr(brace), nullptr, false);
  if (j.is_discarded()) return d;
  d.main = j.value("mainDiagnosisCode", 0u);
  d.detail = j.value("detailedDiagnosisCode", 0u);
  d.text = j.value("dynamicDescription", std::string());
  return d;
}

class MotionConfigNodesTest : public MachineSteps {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }

  // The names of the kernel's published data items that start with prefix.
  std::set<std::string> dataItems(const std::string& prefix) {
    std::set<std::string> names;
    const Answer items = machine.read("motion/state/data-items");
    EXPECT_TRUE(items.ok()) << items.text;
    if (!items.ok() || !items.value.contains("items")) return names;
    for (const Json& item : items.value["items"]) {
      const std::string name = item.value("name", std::string());
      if (name.rfind(prefix, 0) == 0) names.insert(name);
    }
    return names;
  }

  // The metadata of a node: class, operations and the type references.
  struct Meta {
    DlResult result{comm::datalayer::DL_FAILED};
    int nodeClass = -1;
    bool read = false, write = false, create = false, remove = false;
    std::map<std::string, std::string> references;
    std::string unit;
    Diagnosis diagnosis;
    std::string reference(const std::string& type) const {
      const auto it = references.find(type);
      return it != references.end() ? it->second : std::string();
    }
  };
  Meta metadata(const std::string& address) {
    Meta m;
    Variant value;
    m.result = machine.client().metadataSync(address, &value, "");
    if (value.getType() != VariantType::FLATBUFFERS) return m;
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    if (static_cast<int32_t>(m.result) < 0) {
      if (verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) {
        const auto* d = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value.getData());
        m.diagnosis.main = d->mainDiagnosisCode();
        m.diagnosis.detail = d->detailedDiagnosisCode();
        m.diagnosis.text = d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
      }
      return m;
    }
    if (!verifier.VerifyBuffer<comm::datalayer::Metadata>(nullptr)) return m;
    const auto* root = flatbuffers::GetRoot<comm::datalayer::Metadata>(value.getData());
    m.nodeClass = static_cast<int>(root->nodeClass());
    if (root->unit() != nullptr) m.unit = root->unit()->str();
    if (root->operations() != nullptr) {
      m.read = root->operations()->read();
      m.write = root->operations()->write();
      m.create = root->operations()->create();
      m.remove = root->operations()->delete_();
    }
    if (root->references() != nullptr) {
      for (const auto* r : *root->references()) m.references[r->type()->str()] = r->targetAddress()->str();
    }
    return m;
  }

};

constexpr const char* PIPES = "motion/axs/X1/cfg/functions/coupling/sync-motion/calculation-pipeline";
constexpr const char* STATE_PIPES = "motion/axs/X1/state/functions/coupling/sync-motion/calculation-pipeline";

// Every edit of a pipeline, whichever node below the pipeline takes it,
// publishes the step's inputs and outputs under the pipeline's state
// address, and nowhere else; a refused validation publishes nothing.
TEST_F(MotionConfigNodesTest, PipelineResultsStayAtTheirAddressesAfterEveryEdit) {
  const std::string p = std::string(PIPES) + "/P";
  const std::string state = std::string(STATE_PIPES) + "/P";
  const Answer made = machine.create(PIPES, "\"P\"");
  ASSERT_TRUE(made.ok()) << made.text;
  const std::set<std::string> published = {state + "/steps/1/inputs[0]", state + "/steps/1/outputs[0]"};
  const std::string step = R"({"id": 1, "type": "Factor_REF_POS", "inputs": ["master_0"],
                               "parameter": {"params": [{"name": "Factor", "value": "3", "unit": ""}]}})";
  enum Op { CREATE, WRITE };
  const struct Row {
    Op op;
    std::string address;
    std::string value;
    std::set<std::string> items;
  } rows[] = {
      // The new step's input is not set yet: nothing to publish.
      {CREATE, p + "/steps", R"("Factor_REF_POS")", {}},
      {WRITE, p + "/steps/1/inputs", R"({"type": "arstring", "value": ["master_0"]})", published},
      {WRITE, p + "/steps/1/parameter/Factor", R"({"name": "Factor", "value": "2", "unit": ""})", published},
      {WRITE, p + "/steps/1/parameter", R"({"params": [{"name": "Factor", "value": "2.5", "unit": ""}]})", published},
      {WRITE, p + "/steps/1", step, published},
      {WRITE, p, R"({"name": "P", "steps": {"steps": [)" + step + "]}}", published},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    const Answer a = row.op == CREATE ? machine.create(row.address, row.value) : machine.write(row.address, row.value);
    ASSERT_TRUE(a.ok()) << a.text;
    // Everything the kernel publishes for the axis' pipelines.
    EXPECT_EQ(dataItems(state + "/"), row.items);
  }
  // Before any run the published values are the kept ones: 0.
  const Answer items = machine.read("motion/state/data-items");
  ASSERT_TRUE(items.ok()) << items.text;
  std::set<std::string> read;
  for (const Json& item : items.value["items"]) {
    const std::string name = item.value("name", std::string());
    if (published.count(name) == 0) continue;
    read.insert(name);
    EXPECT_EQ(item.value("result", std::string()), "okay") << item.dump();
    EXPECT_FALSE(item.value("isInt", true)) << item.dump();
    EXPECT_EQ(item.value("value", 99.0), 0.0) << item.dump();
  }
  EXPECT_EQ(read, published);
}

// The text of a refusal as the motion nodes answer it.
std::string answered(const std::string& text, DlResult result) {
  return text + " ,DLResult: " + result.toString();
}

constexpr const char* BELTS = "motion/kin/K1/cfg/functions/belt-sync/belts";
constexpr std::uint32_t KIN_CFG = 0x090F0052;

// A client that knows nothing but the addresses: it follows each belt's
// metadata to the belt type, writes and reads through it, and every refusal
// carries its own diagnosis; in Running the belts stay as they are.
TEST_F(MotionConfigNodesTest, BeltsAreReadAndWrittenThroughTheirMetadata) {
  namespace dl = comm::datalayer;
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  const Answer kin = machine.create("motion/kin", "\"K1\"");
  ASSERT_TRUE(kin.ok()) << kin.text << machine.output();
  // With both axes the kinematics boots with the system.
  for (const char* axis : {R"({"name": "X1", "meaning": "MAIN_AXIS_X"})", R"({"name": "X2", "meaning": "MAIN_AXIS_Y"})"}) {
    const Answer added = machine.create("motion/kin/K1/cfg/kin-axs", axis);
    ASSERT_TRUE(added.ok()) << added.text << machine.output().substr(machine.output().size() > 3000 ? machine.output().size() - 3000 : 0);
  }
  const std::string belts = BELTS;
  const std::string beltType = "types/motion/kin/cfg/functions/belt-sync/belts/belt-name";
  const std::string belt1 = R"({"name": "belt_1", "data": {"distToStartPlane": 100.0, "distToStartPlaneUnit": "mm",
      "distToEndPlane": 250.0, "syncLength": 80.0, "dynLimFactor": 0.5, "coordSysNameCameraDefault": "CAM"}})";
  std::string belt1Faster = belt1;
  belt1Faster.replace(belt1Faster.find("0.5"), 3, "0.7");

  // The collection and a belt name their types.
  const Meta collection = metadata(belts);
  ASSERT_TRUE(static_cast<int32_t>(collection.result) >= 0) << collection.diagnosis.text;
  EXPECT_EQ(collection.nodeClass, static_cast<int>(dl::NodeClass_Collection));
  EXPECT_TRUE(collection.create);
  EXPECT_FALSE(collection.read || collection.write || collection.remove);
  EXPECT_EQ(collection.reference("createType"), "types/datalayer/string");

  enum Op { CREATE, WRITE, READ, REMOVE, METADATA, BROWSE };
  struct Row {
    Op op;
    std::string address;
    std::string value;  // the request, or the answer a read or browse gives
    DlResult result;
    std::uint32_t detail;  // of a refusal
    std::string text;      // of a refusal
  };
  const auto run = [&](const Row& row) {
    SCOPED_TRACE(row.address + " " + row.value);
    if (row.op == METADATA) {
      const Meta m = metadata(row.address);
      ASSERT_EQ(m.result, row.result) << m.diagnosis.text;
      if (static_cast<int32_t>(m.result) >= 0) {
        EXPECT_EQ(m.nodeClass, static_cast<int>(dl::NodeClass_Resource));
        EXPECT_TRUE(m.read && m.write && m.remove);
        EXPECT_FALSE(m.create);
        EXPECT_EQ(m.reference("readType"), row.value);
        EXPECT_EQ(m.reference("writeType"), row.value);
        // The type the metadata names is there to be read.
        EXPECT_TRUE(machine.read(row.value).ok()) << row.value;
        return;
      }
      EXPECT_EQ(m.diagnosis.main, KIN_CFG);
      EXPECT_EQ(m.diagnosis.detail, row.detail);
      EXPECT_EQ(m.diagnosis.text, answered(row.text, m.result));
      return;
    }
    Answer a;
    switch (row.op) {
      case CREATE: a = machine.create(row.address, row.value); break;
      case WRITE: a = machine.write(row.address, row.value); break;
      case READ: a = machine.read(row.address); break;
      case REMOVE: a = remove(row.address); break;
      default: {
        a.value = Json(machine.browse(row.address));
        a.result = dl::DL_OK;
      }
    }
    ASSERT_EQ(a.result, row.result) << a.text;
    if (static_cast<int32_t>(a.result) < 0) {
      const Diagnosis d = diagnosisOf(a);
      EXPECT_EQ(d.main, KIN_CFG) << a.text;
      EXPECT_EQ(d.detail, row.detail) << a.text;
      EXPECT_EQ(d.text, answered(row.text, a.result)) << a.text;
    } else if (row.op == READ || row.op == BROWSE) {
      EXPECT_EQ(a.value, Json::parse(row.value)) << a.value.dump();
    }
  };

  const Row inConfiguration[] = {
      {CREATE, belts, R"("belt_1")", dl::DL_OK, 0, ""},
      {CREATE, belts, R"("belt_1")", dl::DL_INVALID_CONFIGURATION, 0x0C5602A1,
       "Belt synchronization configuration for belt belt_1 already exists."},
      {CREATE, belts, R"("_belt")", dl::DL_INVALID_VALUE, 0x0C570101,
       "Value does not fit to naming conventions: _belt"},
      {CREATE, belts, "7", dl::DL_TYPE_MISMATCH, 0x0C570101, "Wrong type of data, string expected"},
      {METADATA, belts + "/belt_1", beltType, dl::DL_OK, 0, ""},
      {METADATA, belts + "/belt_9", "", dl::DL_INVALID_ADDRESS, 0x0C560291,
       "Unknown belt name in address: " + belts + "/belt_9"},
      {METADATA, "motion/kin/K9/cfg/functions/belt-sync/belts/belt_1", "", dl::DL_INVALID_ADDRESS, 0x0C560291,
       "Unknown kinematics in address: motion/kin/K9/cfg/functions/belt-sync/belts/belt_1"},
      // Without a camera name the kernel refuses the write.
      {WRITE, belts + "/belt_1", R"({"name": "belt_1", "data": {"dynLimFactor": 0.5}})", dl::DL_INVALID_CONFIGURATION,
       0x0C570101, "Invalid value for belt synchronization configuration."},
      // Written through the type the metadata named; read back in the
      // units asked for when written, and the configured unit elsewhere.
      {WRITE, belts + "/belt_1", belt1, dl::DL_OK, 0, ""},
      {READ, belts + "/belt_1",
       R"({"name": "belt_1", "data": {"distToStartPlane": 100.0, "distToStartPlaneUnit": "mm",
           "distToEndPlane": 250.0, "distToEndPlaneUnit": "mm", "syncLength": 80.0, "syncLengthUnit": "mm",
           "dynLimFactor": 0.5, "coordSysNameCameraDefault": "CAM"}})",
       dl::DL_OK, 0, ""},
      {REMOVE, belts + "/belt_9", "", dl::DL_INVALID_CONFIGURATION, 0x0C5602A2,
       "Cannot remove belt synchronization configuration for belt belt_9. Belt not found."},
      {CREATE, belts, R"("belt_2")", dl::DL_OK, 0, ""},
      {REMOVE, belts + "/belt_2", "", dl::DL_OK, 0, ""},
      {BROWSE, belts, R"(["belt_1"])", dl::DL_OK, 0, ""},
  };
  for (const Row& row : inConfiguration) ASSERT_NO_FATAL_FAILURE(run(row));

  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  const Row inRunning[] = {
      {CREATE, belts, R"("belt_3")", dl::DL_INVALID_OPERATION_MODE, 0x0C5602A0,
       "Creating a belt synchronization configuration is only allowed in state SETUP or SERVICE."},
      {REMOVE, belts + "/belt_1", "", dl::DL_INVALID_OPERATION_MODE, 0x0C5602A0,
       "Removing belt belt_1 is only allowed in state SETUP or SERVICE."},
      // The same lengths and camera with another factor.
      {WRITE, belts + "/belt_1", belt1Faster, dl::DL_INVALID_OPERATION_MODE, 0x0C5602A0,
       "Writing of belt synchronization configuration is only allowed in state SETUP and SERVICE."},
      {METADATA, belts + "/belt_1", beltType, dl::DL_OK, 0, ""},
      {BROWSE, belts, R"(["belt_1"])", dl::DL_OK, 0, ""},
  };
  for (const Row& row : inRunning) ASSERT_NO_FATAL_FAILURE(run(row));
}

constexpr std::uint32_t SYS_CFG = 0x090F0053;

// The single-value configuration nodes as a client meets them: each value
// type takes exactly its own data-layer type, an accepted value reads back
// as written (in the unit asked for), and every refusal names its reason.
TEST_F(MotionConfigNodesTest, SingleValueNodesTakeTheirOwnTypeAndAnswerEachRefusal) {
  namespace dl = comm::datalayer;
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  ASSERT_TRUE(machine.create("motion/cfg/coord-systems/pcs/sets", R"({"name": "P1"})").ok());
  ASSERT_TRUE(machine.create("motion/kin", "\"K3\"").ok());
  const std::string x1 = "motion/axs/X1/cfg";
  const std::string k3 = "motion/kin/K3/cfg";
  const std::string pcs = "motion/cfg/coord-systems/pcs/sets/P1";
  enum Op { WRITE, READ };
  const struct Row {
    Op op;
    std::string address;
    std::string value;  // written, or the "value" a read answers
    DlResult result;
    std::uint32_t main;  // of a refusal; 0: not looked at
    std::string text;    // of a refusal; empty: not looked at
  } rows[] = {
      // An item of a flat table.
      {WRITE, x1 + "/realtime-inputs/int64-array-size", R"({"type": "int32", "value": 3})", dl::DL_TYPE_MISMATCH,
       SYS_CFG, "Wrong type of data; expected uint32, found int32"},
      {WRITE, x1 + "/functions/open-loop", R"({"type": "uint32", "value": 1})", dl::DL_TYPE_MISMATCH, SYS_CFG,
       "Wrong type of data; expected bool8, found uint32"},
      {WRITE, x1 + "/realtime-inputs/int64-array-size", R"({"type": "uint32", "value": 4294967295})", dl::DL_OK, 0,
       ""},
      {READ, x1 + "/realtime-inputs/int64-array-size", "4294967295", dl::DL_OK, 0, ""},
      {WRITE, "motion/axs/X9/cfg/functions/open-loop", "true", dl::DL_INVALID_ADDRESS, SYS_CFG, "Object not found"},
      // The command buffer of a kinematics holds at least 30.
      {WRITE, k3 + "/prep-limits/max-cmds-in-buffer", R"({"type": "uint64", "value": 10})", dl::DL_OK, 0, ""},
      {READ, k3 + "/prep-limits/max-cmds-in-buffer", "30", dl::DL_OK, 0, ""},
      {WRITE, k3 + "/prep-limits/max-cmds-in-buffer", R"({"type": "uint32", "value": 40})", dl::DL_TYPE_MISMATCH,
       SYS_CFG, "Wrong type of data; expected uint64, found uint32"},
      // A double in the axis's unit and in the unit the address names.
      {WRITE, x1 + "/lim/acc", R"({"type": "float32", "value": 1.5})", dl::DL_TYPE_MISMATCH, SYS_CFG,
       "Wrong type of data (double expected)"},
      {WRITE, x1 + "/lim/pos-max/mm", "640.0", dl::DL_OK, 0, ""},
      {READ, x1 + "/lim/pos-max/m", "0.64", dl::DL_OK, 0, ""},
      {READ, x1 + "/lim/pos-max", "640.0", dl::DL_OK, 0, ""},
      {WRITE, x1 + "/lim/pos-max", "2e15", dl::DL_SUBMODULE_FAILURE, 0, ""},
      // A simple value, an enumeration by its name, a text.
      {WRITE, x1 + "/functions/encoder/resolution", R"({"type": "int32", "value": 3})", dl::DL_TYPE_MISMATCH,
       SYS_CFG, "Wrong type of data"},
      {WRITE, x1 + "/properties/type", R"("linear")", dl::DL_SUBMODULE_FAILURE, SYS_CFG,
       "Unknown string 'linear' received"},
      {WRITE, "motion/cfg/ui-data", "true", dl::DL_TYPE_MISMATCH, SYS_CFG, "Wrong type of data"},
      {WRITE, "motion/cfg/ui-data", R"("")", dl::DL_OK, 0, ""},
      {READ, "motion/cfg/ui-data", R"("")", dl::DL_OK, 0, ""},
      // A unit of the axis by its value type.
      {WRITE, x1 + "/units/velocity", R"({"type": "int32", "value": 3})", dl::DL_TYPE_MISMATCH, SYS_CFG,
       "Wrong type of data"},
      // An array of a set: short ones filled up with zeros, long ones cut.
      {WRITE, pcs + "/offset-xyz", R"({"type": "arfloat64", "value": [1.5, 2.5]})", dl::DL_OK, 0, ""},
      {READ, pcs + "/offset-xyz", "[1.5, 2.5, 0.0]", dl::DL_OK, 0, ""},
      {WRITE, pcs + "/offset-xyz", R"({"type": "arfloat64", "value": [4.0, 5.0, 6.0, 7.0]})", dl::DL_OK, 0, ""},
      {READ, pcs + "/offset-xyz", "[4.0, 5.0, 6.0]", dl::DL_OK, 0, ""},
      {WRITE, pcs + "/offset-xyz", "1.0", dl::DL_TYPE_MISMATCH, SYS_CFG, "Invalid data"},
      {WRITE, pcs + "/offset-xyz-units", R"({"type": "arstring", "value": ["mm", "mm"]})", dl::DL_INVALID_VALUE,
       SYS_CFG, "Unexpected number of elements (required 3, found 2)"},
      // The active real-time data: the object first, then the type.
      {WRITE, x1 + "/realtime/active-data", R"("x")", dl::DL_TYPE_MISMATCH, SYS_CFG, "Wrong type of data"},
      {WRITE, "motion/axs/X9/cfg/realtime/active-data", R"("x")", dl::DL_INVALID_ADDRESS, SYS_CFG,
       "Object not found"},
      // The units of an axis: each entry on its own, the first refusal answered.
      {WRITE, x1 + "/units", R"({"units": [{"valueType": "position", "unit": "mm"},
                                           {"valueType": "velocity", "unit": "mm/min"}]})",
       dl::DL_INVALID_VALUE, 0x090F0051, "Unkown unit value type position"},
      {READ, x1 + "/units/velocity", R"("mm/min")", dl::DL_OK, 0, ""},
      {WRITE, x1 + "/units", R"({"units": [{"valueType": "velocity", "unit": "mm-per-s"}]})", dl::DL_INVALID_VALUE,
       0x090F0051, "Invalid unit mm-per-s"},
      // The unsaved flag is read only.
      {READ, x1 + "/unsaved", "true", dl::DL_OK, 0, ""},
      {READ, "motion/cfg/unsaved", "true", dl::DL_OK, 0, ""},
      {WRITE, x1 + "/unsaved", "false", dl::DL_UNSUPPORTED, 0, ""},
      // The real-time input sizes: a refused size leaves the other one set.
      {WRITE, "motion/cfg/realtime-inputs", R"({"double_array_size": 2000, "int64_array_size": 10})",
       dl::DL_INVALID_VALUE, SYS_CFG, "Array size for type double too great for system  (received: 2000; limit: 1000)."},
      {READ, "motion/cfg/realtime-inputs/int64-array-size", "10", dl::DL_OK, 0, ""},
  };
  // What the metadata of each kind of node tells a client.
  const struct MetaRow {
    std::string address;
    int nodeClass;
    bool write;
    std::string type;
  } metas[] = {
      {x1 + "/lim/vel-pos", dl::NodeClass_Variable, true, "types/datalayer/float64"},
      {x1 + "/lim/vel-pos/mm-per-s", dl::NodeClass_Variable, true, "types/datalayer/float64"},
      {x1 + "/realtime-inputs/double-array-size", dl::NodeClass_Variable, true, "types/datalayer/uint32"},
      {x1 + "/properties/type", dl::NodeClass_Variable, true, "types/datalayer/string"},
      {x1 + "/units/velocity", dl::NodeClass_Variable, true, "types/datalayer/string"},
      {pcs + "/offset-xyz", dl::NodeClass_Variable, true, "types/datalayer/array-of-float64"},
      {pcs + "/offset-xyz-units", dl::NodeClass_Variable, true, "types/datalayer/array-of-string"},
      {x1 + "/realtime/active-data", dl::NodeClass_Variable, true, "types/datalayer/array-of-string"},
      {"motion/cfg/realtime-inputs", dl::NodeClass_Variable, true, "types/motion/cfg/realtime-inputs"},
      {x1 + "/unsaved", dl::NodeClass_Variable, false, "types/datalayer/bool8"},
      {k3 + "/validation/kin-axs-cfg-unambiguous", dl::NodeClass_Method, false,
       "types/motion/kin/cfg/validation/kin-axs-cfg-unambiguous"},
  };
  for (const MetaRow& row : metas) {
    SCOPED_TRACE(row.address);
    const Meta m = metadata(row.address);
    ASSERT_TRUE(static_cast<int32_t>(m.result) >= 0) << m.diagnosis.text;
    EXPECT_EQ(m.nodeClass, row.nodeClass);
    EXPECT_TRUE(m.read);
    EXPECT_EQ(m.write, row.write);
    EXPECT_EQ(m.reference("readType"), row.type);
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.address + " " + row.value);
    const Answer a = row.op == WRITE ? machine.write(row.address, row.value) : machine.read(row.address);
    ASSERT_EQ(a.result, row.result) << a.text;
    if (static_cast<int32_t>(a.result) < 0) {
      const Diagnosis d = diagnosisOf(a);
      if (row.main != 0) {
        EXPECT_EQ(d.main, row.main) << a.text;
      }
      if (!row.text.empty()) {
        EXPECT_EQ(d.text, answered(row.text, a.result)) << a.text;
      }
    } else if (row.op == READ) {
      EXPECT_EQ(a.value["value"], Json::parse(row.value)) << a.value.dump();
    }
  }
}

// The single-value nodes of every template on the paths a client meets
// beside the plain read and write: unit siblings and their units, browses,
// validators, enumerations by name and as tables, named elements, sets and
// their arrays, the real-time inputs and the validation nodes.
TEST_F(MotionConfigNodesTest, ValueNodesOfEveryTemplateAnswerAsTheirClientsExpect) {
  namespace dl = comm::datalayer;
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  ASSERT_TRUE(machine.create("motion/kin", "\"K4\"").ok());
  const Answer tool = machine.create("motion/cfg/functions/tool-data/sets",
                                     R"({"name": "T1", "offset": [2.0, 3.0, 0.0], "offset_units": ["mm", "mm", "mm"],
                                         "orientation": [0.0, 0.0, 0.0], "orientation_units": ["deg", "deg", "deg"],
                                         "radius": 1.0, "radius_unit": "mm"})");
  ASSERT_TRUE(tool.ok()) << tool.text;
  const std::string x1 = "motion/axs/X1/cfg";
  const std::string fn = x1 + "/functions";
  const std::string k4 = "motion/kin/K4/cfg";
  const std::string t1 = "motion/cfg/functions/tool-data/sets/T1";
  const std::string err = k4 + "/functions/belt-sync/error-reaction";
  enum Op { WRITE, READ, BROWSE, METADATA };
  const struct Row {
    Op op;
    std::string address;
    std::string value;  // written; a read's "value"; a browse's first name; a metadata's unit
    DlResult result;
    std::uint32_t main = 0;    // of a refusal; 0: not looked at
    std::uint32_t detail = 0;  // of a refusal; 0: not looked at
    std::string text = {};     // of a refusal; empty: not looked at
  } rows[] = {
      // A double and its unit sibling: the unit the last segment names.
      {WRITE, x1 + "/lim/acc/m-per-s^2", "2.0", dl::DL_OK},
      {READ, x1 + "/lim/acc/mm-per-s^2", "2000.0", dl::DL_OK},
      {WRITE, x1 + "/lim/acc/bogus", "2.0", dl::DL_INVALID_ADDRESS},
      {METADATA, x1 + "/lim/acc/mm-per-s^2", "mm/s^2", dl::DL_OK},
      // A last segment that names no unit is the unit text as it stands.
      {METADATA, x1 + "/lim/acc/bogus", "bogus", dl::DL_OK},
      // The unit names a sibling may have are read at the value's address.
      {BROWSE, x1 + "/lim/acc", "mm-per-s^2", dl::DL_OK},
      // A flat item with a unit and its sibling.
      {WRITE, fn + "/extrapolation/extrapolation-time/ms", "3.0", dl::DL_OK},
      {READ, fn + "/extrapolation/extrapolation-time/s", "0.003", dl::DL_OK},
      {METADATA, fn + "/extrapolation/extrapolation-time/ms", "ms", dl::DL_OK},
      {METADATA, fn + "/extrapolation/extrapolation-time/bogus", "bogus", dl::DL_OK},
      {BROWSE, fn + "/extrapolation/extrapolation-time", "ms", dl::DL_OK},
      {WRITE, fn + "/open-loop", R"({"type": "bool8", "value": true})", dl::DL_OK},
      {READ, fn + "/open-loop", "true", dl::DL_OK},
      // The validator of the cutoff frequency refuses with its own answer
      // before anything is set.
      {WRITE, fn + "/filter/cutoff-frequency", "50.0", dl::DL_OK},
      {WRITE, fn + "/encoder/cutoff-frequency", "1e6", dl::DL_INVALID_VALUE, 0x090F0051, 0x0C550293,
       "The cutoff frequency should in range of 0.000 and 250.000."},
      {READ, fn + "/encoder/cutoff-frequency", "50.0", dl::DL_OK},
      // Enumerations by name; the encoder's filter type is the filter's.
      {WRITE, x1 + "/properties/type", R"("UNDEFINED")", dl::DL_SUBMODULE_FAILURE, SYS_CFG, 0x0C570101,
       "Unknown string 'UNDEFINED' received"},
      {WRITE, x1 + "/properties/type", "true", dl::DL_TYPE_MISMATCH, SYS_CFG, 0x0C570101,
       "Wrong type of data, expected string"},
      {WRITE, fn + "/filter/filter-type", R"("LOW_PASS_ORDER_2")", dl::DL_OK},
      {READ, fn + "/encoder/filter-type", R"("LOW_PASS_ORDER_2")", dl::DL_OK},
      {WRITE, fn + "/encoder/filter-type", R"("low_pass_order_1")", dl::DL_SUBMODULE_FAILURE, SYS_CFG, 0x0C570101,
       "Unknown string 'low_pass_order_1' received"},
      // A simple value the setter refuses; an after-write action.
      {WRITE, fn + "/encoder/resolution", R"({"type": "uint64", "value": 3})", dl::DL_TYPE_MISMATCH, SYS_CFG,
       0x0C570101, "Wrong type of data"},
      {WRITE, fn + "/maximum-value-monitoring", "true", dl::DL_OK},
      {READ, fn + "/maximum-value-monitoring", "true", dl::DL_OK},
      // A kinematics: enumerations as tables, named belts, flat items.
      {WRITE, err + "/retract-motion-direction", R"({"retractMotionDirection": "NEGATIVE_Y"})", dl::DL_OK},
      {READ, err + "/retract-motion-direction", "", dl::DL_OK},
      {WRITE, err + "/retract-motion-direction", "{}", dl::DL_OK},
      {WRITE, err + "/type", R"({"type": "DESYNC"})", dl::DL_OK},
      {WRITE, err + "/type", R"("DESYNC")", dl::DL_TYPE_MISMATCH, SYS_CFG, 0x0C570101, "Wrong type of data"},
      {READ, k4 + "/functions/belt-sync/belts/B9/dist-to-start-plane", "", dl::DL_FAILED, KIN_CFG, 0x0C5602A2,
       "B9 not found"},
      {WRITE, k4 + "/functions/belt-sync/belts/B9/dyn-lim-factor", "0.5", dl::DL_FAILED, KIN_CFG, 0x0C5602A2,
       "B9 not found"},
      {WRITE, k4 + "/functions/belt-sync/belts/B9/camera-coord-sys-name-default", R"({"type": "int32", "value": 1})",
       dl::DL_TYPE_MISMATCH, SYS_CFG, 0x0C570101, "Wrong type of data"},
      {METADATA, k4 + "/functions/belt-sync/belts/B9/dyn-lim-factor", "", dl::DL_FAILED, KIN_CFG, 0x0C5602A2,
       "B9 not found"},
      {WRITE, k4 + "/geometry/singularity/epsilon/mm", "5.0", dl::DL_OK},
      {READ, k4 + "/geometry/singularity/epsilon/m", "0.005", dl::DL_OK},
      // A tool-data set: its edge orientation by type, its radius of one.
      {WRITE, t1 + "/edge-orientation", R"({"type": "int32", "value": 3})", dl::DL_TYPE_MISMATCH, SYS_CFG, 0x0C570101,
       "Wrong type of data"},
      {WRITE, t1 + "/edge-orientation", R"({"type": "uint32", "value": 3})", dl::DL_OK},
      {READ, t1 + "/edge-orientation", "3", dl::DL_OK},
      {WRITE, t1 + "/radius", R"({"type": "arfloat64", "value": []})", dl::DL_OK},
      {READ, t1 + "/radius", "[0.0]", dl::DL_OK},
      {WRITE, t1 + "/radius-unit", R"({"type": "arstring", "value": ["mm", "mm"]})", dl::DL_INVALID_VALUE, SYS_CFG,
       0x0C570101, "Unexpected number of elements (required 1, found 2)"},
      {WRITE, t1 + "/radius-unit", R"("mm")", dl::DL_TYPE_MISMATCH, SYS_CFG, 0x0C570101, "Invalid data"},
      {METADATA, "motion/cfg/functions/tool-data/sets/T9/radius", "", dl::DL_INVALID_ADDRESS, SYS_CFG, 0x0C570101,
       "Object at address motion/cfg/functions/tool-data/sets/T9/radius not found"},
      // The system's real-time inputs: at most 1000 each.
      {WRITE, "motion/cfg/realtime-inputs", R"({"double_array_size": 1000, "int64_array_size": 20})", dl::DL_OK},
      {READ, "motion/cfg/realtime-inputs/double-array-size", "1000", dl::DL_OK},
      {WRITE, "motion/cfg/realtime-inputs", R"({"double_array_size": 10, "int64_array_size": 1001})",
       dl::DL_INVALID_VALUE, SYS_CFG, 0x0C570101,
       "Array size for type int64 too great for system  (received: 1001; limit: 1000)."},
      {READ, "motion/cfg/realtime-inputs/double-array-size", "10", dl::DL_OK},
      {WRITE, "motion/cfg/realtime-inputs", "{}", dl::DL_OK},
      {READ, "motion/cfg/realtime-inputs/int64-array-size", "0", dl::DL_OK},
      {WRITE, "motion/cfg/internal/time-measurement", "true", dl::DL_OK},
      // A validation node is read only.
      {WRITE, k4 + "/validation/kin-axs-cfg-unambiguous", "true", dl::DL_UNSUPPORTED, 0x090F2001, 0x0C57010B,
       "not implemented"},
      // The active real-time data: an empty list is a list.
      {WRITE, x1 + "/realtime/active-data", R"({"type": "arstring", "value": []})", dl::DL_OK},
      {READ, x1 + "/realtime/active-data", "[]", dl::DL_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address + " " + row.value);
    Answer a;
    Diagnosis d;
    if (row.op == METADATA) {
      const Meta m = metadata(row.address);
      EXPECT_EQ(m.result, row.result) << m.diagnosis.text;
      if (static_cast<int32_t>(m.result) >= 0) {
        EXPECT_EQ(m.unit, row.value) << row.address;
        continue;
      }
      d = m.diagnosis;
      d.text = d.text.substr(0, d.text.find(" ,DLResult: "));
      if (row.main != 0) {
        EXPECT_EQ(d.main, row.main);
      }
      if (row.detail != 0) {
        EXPECT_EQ(d.detail, row.detail);
      }
      if (!row.text.empty()) {
        EXPECT_EQ(d.text, row.text);
      }
      continue;
    }
    if (row.op == BROWSE) {
      Variant value;
      const DlResult result = machine.client().browseSync(row.address, &value, "");
      EXPECT_EQ(result, row.result) << row.address;
      if (static_cast<int32_t>(result) >= 0) {
        ASSERT_EQ(value.getType(), VariantType::ARRAY_STRING);
        std::vector<std::string> names;
        const char* const* table = value.getStringTable();
        for (size_t i = 0; table != nullptr && i < value.getCount(); ++i) names.emplace_back(table[i]);
        EXPECT_NE(std::find(names.begin(), names.end(), row.value), names.end()) << Json(names).dump();
        continue;
      }
      a.result = result;
      a.text = "{}";
      if (value.getType() == VariantType::FLATBUFFERS) {
        flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
        if (verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) {
          const auto* diag = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value.getData());
          d.main = diag->mainDiagnosisCode();
          d.detail = diag->detailedDiagnosisCode();
          d.text = diag->dynamicDescription() != nullptr ? diag->dynamicDescription()->str() : "";
        }
      }
    } else {
      a = row.op == WRITE ? machine.write(row.address, row.value) : machine.read(row.address);
      EXPECT_EQ(a.result, row.result) << a.text;
      if (static_cast<int32_t>(a.result) >= 0) {
        if (row.op == READ && !row.value.empty()) {
          EXPECT_EQ(a.value["value"], Json::parse(row.value)) << a.value.dump();
        }
        // Named and array nodes answer a write with the value written,
        // the others without data.
        if (row.op == WRITE) {
          const bool echoes = row.address.find("/edge-orientation") != std::string::npos ||
                              row.address.find("/radius") != std::string::npos;
          EXPECT_EQ(a.value.is_null(), !echoes) << a.value.dump();
        }
        continue;
      }
      d = diagnosisOf(a);
    }
    if (row.main != 0) {
      EXPECT_EQ(d.main, row.main) << a.text;
    }
    if (row.detail != 0) {
      EXPECT_EQ(d.detail, row.detail) << a.text;
    }
    if (!row.text.empty()) {
      EXPECT_EQ(d.text, answered(row.text, row.result)) << a.text;
    }
  }

  // Enumeration tables the client builds itself: a value beyond the range
  // is refused by the conversion, a buffer that is no table by the node.
  const auto table = [](int value, bool present) {
    flatbuffers::FlatBufferBuilder b;
    const auto start = b.StartTable();
    if (present) b.AddElement<std::int8_t>(4, static_cast<std::int8_t>(value));
    b.Finish(flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start)));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  const struct RawRow {
    std::string address;
    Variant value;
    DlResult result;
    std::uint32_t main;
    std::string text;
  } raws[] = {
      {err + "/retract-motion-direction", table(6, true), dl::DL_INVALID_VALUE, KIN_CFG,
       "Invalid retract direction type (6)"},
      {err + "/type", table(3, true), dl::DL_INVALID_VALUE, KIN_CFG, "Invalid error reaction type (3)"},
      {err + "/type", table(0, false), dl::DL_OK, 0, ""},
      {err + "/type", [] {
         Variant v;
         const std::uint8_t bytes[12] = {0xFF, 0xFF, 0xFF, 0x7F};
         v.setFlatbuffers(bytes, sizeof bytes);
         return v;
       }(), dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid configuration data for " + err + "/type."},
  };
  for (const RawRow& row : raws) {
    SCOPED_TRACE(row.address + " " + row.text);
    Variant value = row.value;
    const DlResult result = machine.client().writeSync(row.address, &value, "");
    EXPECT_EQ(result, row.result);
    if (static_cast<int32_t>(result) < 0 && value.getType() == VariantType::FLATBUFFERS) {
      flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
      ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr));
      const auto* diag = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value.getData());
      EXPECT_EQ(diag->mainDiagnosisCode(), row.main);
      EXPECT_EQ(diag->dynamicDescription()->str(), answered(row.text, row.result));
    }
  }
  // The reaction a table without its field sets.
  const Answer reaction = machine.read(err + "/type");
  ASSERT_TRUE(reaction.ok()) << reaction.text;
  EXPECT_EQ(reaction.value.value("type", std::string()), "RETRACT") << reaction.value.dump();

  // Running (the kinematics without axes would keep the system from it):
  // another axis type is refused by the setter, the same one taken.
  ASSERT_TRUE(remove("motion/kin/K4").ok());
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  const Answer type = machine.read(x1 + "/properties/type");
  ASSERT_TRUE(type.ok()) << type.text;
  const std::string other = type.value["value"] == "LINEAR" ? "ROTATIONAL" : "LINEAR";
  const Answer refused = machine.write(x1 + "/properties/type", "\"" + other + "\"");
  EXPECT_EQ(refused.result, dl::DL_SUBMODULE_FAILURE) << refused.text;
  const Diagnosis d = diagnosisOf(refused);
  EXPECT_EQ(d.detail, 0x0C560203u) << refused.text;
  EXPECT_EQ(d.text, answered("Cannot " + x1 + "/properties/type write in RUNNING", refused.result));
  EXPECT_TRUE(machine.write(x1 + "/properties/type", type.value["value"].dump()).ok());
}


// The kernel's checks of a kinematics follow the fallback switches a client
// writes: off, a check reports its switch; on, it looks at the
// configuration (no sets and no axes here).
TEST_F(MotionConfigNodesTest, TheKinematicsChecksFollowTheFallbackSwitches) {
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  const Answer kin = machine.create("motion/kin", "\"K2\"");
  ASSERT_TRUE(kin.ok()) << kin.text << machine.output();
  const std::string settings = "motion/kin/K2/cfg/coord-systems/settings/";
  const std::string trafos = "motion/kin/K2/cfg/validation/kin-joint-trafo-unambiguous";
  const std::string axes = "motion/kin/K2/cfg/validation/kin-axs-cfg-unambiguous";
  const struct Row {
    std::string sw;
    const char* value;
    std::string check;
    std::uint32_t detail;  // 0: the check finds nothing
    std::string text;
    std::string uri;
  } rows[] = {
      {settings + "use-axis-trafo-fallback", "false", trafos, 0x0C5602BD, "Axis transformation fallback disabled",
       settings + "use-axis-trafo-fallback"},
      {settings + "use-axis-trafo-fallback", "true", trafos, 0x0C5602B3, "You have 0",
       "motion/kin/K2/cfg/coord-systems/mcs"},
      {settings + "use-kin-axes-fallback", "false", axes, 0x0C5602BE, "Fallback for kinematics axes disabled",
       settings + "use-kin-axes-fallback"},
      {settings + "use-kin-axes-fallback", "true", axes, 0, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sw + " " + row.value);
    const Answer written = machine.write(row.sw, row.value);
    ASSERT_TRUE(written.ok()) << written.text;
    const Answer a = machine.read(row.check);
    ASSERT_TRUE(a.ok()) << a.text;
    if (row.detail == 0) {
      EXPECT_FALSE(a.value.contains("errors")) << a.value.dump();
      EXPECT_EQ(a.value.value("text", std::string()), "Validation successful") << a.value.dump();
      continue;
    }
    ASSERT_TRUE(a.value.contains("errors") && a.value["errors"].size() == 1u) << a.value.dump();
    const Json& finding = a.value["errors"][0];
    EXPECT_EQ(finding.value("mainDiag", 0u), KIN_CFG) << finding.dump();
    EXPECT_EQ(finding.value("detailDiag", 0u), row.detail) << finding.dump();
    EXPECT_EQ(finding.value("text", std::string()), row.text);
    EXPECT_EQ(finding.value("uri", std::string()), row.uri);
  }
}

// A new kinematics publishes its object data items at once: the exec tick,
// the error level and its group's PLCopen state (DISABLED, 0), read as
// integers; its position arrays only follow a consistent configuration.
TEST_F(MotionConfigNodesTest, ANewKinematicsPublishesItsGroupStateAsADataItem) {
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  const Answer kin = machine.create("motion/kin", "\"K5\"");
  ASSERT_TRUE(kin.ok()) << kin.text << machine.output();
  const std::string base = "motion/kin/K5/state/";
  const std::set<std::string> expected = {base + "diag/exec-tick", base + "err-level", base + "opstate/plcopen"};
  ASSERT_TRUE(eventually([&] { return dataItems(base) == expected; }, kEventCapMs))
      << ::testing::PrintToString(dataItems(base));
  const Answer items = machine.read("motion/state/data-items");
  ASSERT_TRUE(items.ok()) << items.text;
  bool found = false;
  for (const Json& item : items.value["items"]) {
    if (item.value("name", std::string()) != base + "opstate/plcopen") continue;
    found = true;
    EXPECT_EQ(item.value("valueInt", 99u), 0u) << item.dump();
    EXPECT_TRUE(item.value("isInt", false)) << item.dump();
    EXPECT_EQ(item.value("result", std::string()), "okay") << item.dump();
  }
  EXPECT_TRUE(found) << items.value.dump();
}

// What a client reads of a kinematics' sections: the whole configuration
// always carries the preparation limit, whatever part of it was asked;
// the node of its own answers what the request selects. The conversion
// factor is kept per radian and shown in the units asked for.
TEST_F(MotionConfigNodesTest, KinematicsSectionsAnswerTheValuesTheKernelKeeps) {
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  const Answer kin = machine.create("motion/kin", "\"K3\"");
  ASSERT_TRUE(kin.ok()) << kin.text << machine.output();
  const std::string base = "motion/kin/K3/cfg";
  const std::string conv = base + "/geometry/orientation/rot-to-lin-conversion";
  const struct Row {
    std::string write;    // written first, when not empty
    std::string address;  // then read with the request
    std::string request;
    std::string pointer;  // to the number in the answer
    double expected;
  } rows[] = {
      {"", base, R"({"prepLimits": {}})", "/prepLimits/maxCmdsInBuffer", 100},
      {"", base, "", "/prepLimits/maxCmdsInBuffer", 100},
      {"", base + "/prep-limits", "", "/maxCmdsInBuffer", 100},
      {"", base + "/prep-limits", R"({"maxCmdsInBuffer": 1})", "/maxCmdsInBuffer", 100},
      // A request without the field selects nothing.
      {"", base + "/prep-limits", "{}", "/maxCmdsInBuffer", 0},
      // The kernel starts with 0.001 m/rad.
      {"", conv, "", "/factor", 0.001 * 1000.0 / 57.29577951308232},
      {"", conv, R"({"unitLin": "m", "unitRot": "rad"})", "/factor", 0.001},
      {"", base, R"({"geometry": {"orientation": {"rotToLinConversion": {}}}})",
       "/geometry/orientation/rotToLinConversion/factor", 0.001 * 1000.0 / 57.29577951308232},
      {R"({"factor": 10, "unitLin": "mm", "unitRot": "deg"})", conv, R"({"unitLin": "m", "unitRot": "rad"})",
       "/factor", 57.29577951308232 / 1000.0 * 10.0},
      {"", conv, R"({"unitLin": "mm", "unitRot": "deg"})", "/factor", 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address + " " + row.request + " " + row.write);
    if (!row.write.empty()) {
      const Answer w = machine.write(row.address, row.write);
      ASSERT_TRUE(w.ok()) << w.text;
    }
    const Answer a = machine.read(row.address, row.request);
    ASSERT_TRUE(a.ok()) << a.text;
    const Json::json_pointer at(row.pointer);
    ASSERT_TRUE(a.value.contains(at)) << a.value.dump();
    EXPECT_NEAR(a.value[at].get<double>(), row.expected, 1e-9 * (1.0 + row.expected)) << a.value.dump();
  }
}

// A kinematics whose name begins the element after it ("c" and "cfg")
// keeps the types of its nodes, and the configuration is saved with it.
TEST_F(MotionConfigNodesTest, AKinematicsNamedLikeTheStartOfItsSectionsKeepsItsTypes) {
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  for (const char* name : {"\"c\"", "\"cf\""}) {
    const Answer kin = machine.create("motion/kin", name);
    ASSERT_TRUE(kin.ok()) << kin.text << machine.output();
  }
  const struct Row {
    std::string address;
    std::string type;
  } rows[] = {
      {"motion/kin/c/cfg", "types/motion/kin/cfg"},
      {"motion/kin/cf/cfg", "types/motion/kin/cfg"},
      {"motion/kin/c/cfg/lim", "types/motion/kin/cfg/lim"},
      {"motion/kin/c/cfg/functions/belt-sync", "types/motion/kin/cfg/functions/belt-sync"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    const Meta m = metadata(row.address);
    ASSERT_TRUE(static_cast<int32_t>(m.result) >= 0) << m.diagnosis.text;
    EXPECT_EQ(m.reference("readType"), row.type);
    EXPECT_TRUE(machine.read(row.type).ok()) << row.type;
  }
  const Answer saved = machine.create("motion/cfg/save-all", "null");
  EXPECT_TRUE(saved.ok()) << saved.text;
}

// Joint-transformation sets as a client meets them: a parameter takes any
// finite number in its unit, and a whole-sets write takes the table's set
// names as they are, while a single create keeps to the naming rules; a
// whole-sets table without sets leaves none.
TEST_F(MotionConfigNodesTest, JointTransformationSetsTakeLargeValuesAndTheTablesNames) {
  namespace dl = comm::datalayer;
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  const Answer kin = machine.create("motion/kin", "\"K3\"");
  ASSERT_TRUE(kin.ok()) << kin.text << machine.output();
  const std::string mcs = "motion/kin/K3/cfg/coord-systems/mcs";
  const std::string l3 = mcs + "/S1/param/groups/geometry/l3";
  enum Op { CREATE, WRITE, READ, BROWSE };
  const struct Row {
    Op op;
    std::string address;
    std::string value;  // the request, or what a read or browse answers
    DlResult result;
    std::string text;  // of a refusal
  } rows[] = {
      {CREATE, mcs, "\"S1\"", dl::DL_OK, ""},
      {WRITE, mcs + "/S1/jnt-trafo", "\"Scara_LinearAxisBase\"", dl::DL_OK, ""},
      {WRITE, l3, R"({"name": "l3", "value_double": 2e15, "unit": "mm"})", dl::DL_OK, ""},
      {READ, l3, R"({"name": "l3", "value_double": 2e15, "unit": "mm"})", dl::DL_OK, ""},
      {WRITE, l3, R"({"name": "l3", "value_double": -3e20, "unit": "m"})", dl::DL_OK, ""},
      {READ, l3, R"({"name": "l3", "value_double": -3e20, "unit": "m"})", dl::DL_OK, ""},
      {CREATE, mcs, "\"_y\"", dl::DL_INVALID_VALUE, "Value does not fit to naming conventions: _y"},
      {WRITE, mcs, R"({"sets": [{"name": "_x", "jnt_trafo": "Scara_LinearAxisBase"}]})", dl::DL_OK, ""},
      {BROWSE, mcs, R"(["_x"])", dl::DL_OK, ""},
      // A table without sets, as a kinematics without sets reads, leaves none.
      {WRITE, mcs, R"({"useKinAxesFallback": false})", dl::DL_OK, ""},
      {BROWSE, mcs, "[]", dl::DL_OK, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address + " " + row.value);
    if (row.op == BROWSE) {
      EXPECT_EQ(Json(machine.browse(row.address)), Json::parse(row.value));
      continue;
    }
    // A read asks for the unit the row expects.
    const std::string unit = row.op == READ ? Json::parse(row.value).value("unit", "") : "";
    const Answer a = row.op == CREATE  ? machine.create(row.address, row.value)
                     : row.op == WRITE ? machine.write(row.address, row.value)
                                       : machine.read(row.address, R"({"name": "l3", "unit": ")" + unit + "\"}");
    ASSERT_EQ(a.result, row.result) << a.text;
    if (!a.ok()) {
      EXPECT_EQ(diagnosisOf(a).text.rfind(row.text, 0), 0u) << a.text;
      continue;
    }
    if (row.op == READ) {
      const Json want = Json::parse(row.value);
      EXPECT_EQ(a.value.value("unit", ""), want.value("unit", "")) << a.text;
      EXPECT_DOUBLE_EQ(a.value.value("value_double", 0.0), want.value("value_double", 0.0)) << a.text;
    }
  }
}

// The whole system configuration takes the names of its collections as
// they stand; a create of a single element keeps to the naming rules.
TEST_F(MotionConfigNodesTest, WholeSystemWritesTakeElementNamesAsTheyStand) {
  namespace dl = comm::datalayer;
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  const struct Row {
    bool create;
    std::string address;
    std::string value;
    DlResult result;
    std::string text;     // of a refusal
    std::string browsed;  // what the collection then lists
  } rows[] = {
      {false, "motion/cfg", R"({"pcs": {"sets": [{"name": "a/b"}, {"name": "P1"}]}})", dl::DL_OK, "",
       R"(["P1", "a/b"])"},
      {false, "motion/cfg", R"({"safe_areas": {"safe_areas": [{"name": "z/1"}]}})", dl::DL_OK, "", R"(["z/1"])"},
      {true, "motion/cfg/safe-areas", "\"-Z\"", dl::DL_INVALID_VALUE, "Value does not fit to naming conventions: -Z",
       R"(["z/1"])"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address + " " + row.value);
    const Answer a = row.create ? machine.create(row.address, row.value) : machine.write(row.address, row.value);
    ASSERT_EQ(a.result, row.result) << a.text;
    if (!a.ok()) {
      EXPECT_EQ(diagnosisOf(a).text.rfind(row.text, 0), 0u) << a.text;
    }
    const std::string collection =
        row.value.find("pcs") != std::string::npos ? "motion/cfg/coord-systems/pcs/sets" : "motion/cfg/safe-areas";
    EXPECT_EQ(Json(machine.browse(collection)), Json::parse(row.browsed));
  }
}

// The system configuration, its function, internal and real-time input
// tables, the coordinate-system folders, the PCS and tool data set nodes
// and the metadata of the joint-transformation sets, as a client meets
// them on the booted machine.
TEST_F(MotionConfigNodesTest, SystemAndSetNodesAnswerAsTheirClientsExpect) {
  namespace dl = comm::datalayer;
  constexpr std::uint32_t SYS = 0x090F0053;
  constexpr std::uint32_t DETAIL = 0x0C570101;
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  ASSERT_TRUE(machine.create("motion/kin", R"("K6")").ok());
  ASSERT_TRUE(machine.create("motion/kin/K6/cfg/coord-systems/mcs", R"("S1")").ok());
  enum Op { CREATE, WRITE, READ, REMOVE, METADATA };
  const struct Row {
    Op op;
    std::string address;
    std::string value;  // written, or the read's request
    DlResult result;
    std::string expect;  // a read's fields; a metadata's "class ops reference=target"
    std::uint32_t main = 0, detail = 0;
    std::string text = "";  // of a refusal, its start
  } rows[] = {
      // The whole system configuration and its own tables.
      {READ, "motion/cfg/functions", "", dl::DL_OK, R"({"ignore_axisprofiles": false})"},
      {READ, "motion/cfg/internal", "", dl::DL_OK,
       R"({"save": false, "use_ipo_ivaj": true, "time_measurement": false, "drive_reset_timeout": 4.0})"},
      {READ, "motion/cfg/internal", R"({"type": "int32", "value": 5})", dl::DL_TYPE_MISMATCH, "", SYS, DETAIL,
       "Can not read configuration"},
      {WRITE, "motion/cfg/internal", "{}", dl::DL_OK, ""},
      {READ, "motion/cfg/internal", "", dl::DL_OK, R"({"use_ipo_ivaj": false, "drive_reset_timeout": 4.0})"},
      {WRITE, "motion/cfg/internal", R"({"use_ipo_ivaj": true})", dl::DL_OK, ""},
      {READ, "motion/cfg", R"({"type": "string", "value": "x"})", dl::DL_TYPE_MISMATCH, "", SYS, DETAIL,
       "Invalid system configuration request data"},
      {WRITE, "motion/cfg", R"({"ui_data": "system text"})", dl::DL_OK, ""},
      {READ, "motion/cfg/ui-data", "", dl::DL_OK, R"({"value": "system text"})"},
      {READ, "motion/cfg", R"({"internal": {}})", dl::DL_OK,
       R"({"internal": {"save": false}, "ui_data": "system text"})"},
      {WRITE, "motion/cfg", R"({"realtime_inputs": {"double_array_size": 1001, "int64_array_size": 3}})",
       dl::DL_INVALID_VALUE, "", SYS, DETAIL,
       "Array size for type double too great for system  (received: 1001; limit: 1000)."},
      {READ, "motion/cfg/realtime-inputs", "", dl::DL_OK, R"({"int64_array_size": 3})"},
      {READ, "motion/cfg", "", dl::DL_OK, R"({"realtime_inputs": {"int64_array_size": 3}, "functions": {}})"},
      // The folders of the coordinate-system collections.
      {READ, "motion/cfg/coord-systems/ccs", "", dl::DL_UNSUPPORTED, "", 0x090F2001, 0x0C57010B, "not implemented"},
      {METADATA, "motion/cfg/coord-systems/pcs", "", dl::DL_OK, "7 - hasSave=motion/cfg/save"},
      // A PCS set: created by its table's name, units by default.
      {CREATE, "motion/cfg/coord-systems/pcs/sets", R"({"name": "P5", "offset_xyz": [1.0, 2.0, 3.0]})", dl::DL_OK,
       ""},
      {READ, "motion/cfg/coord-systems/pcs/sets/P5", "", dl::DL_OK,
       R"({"offset_xyz": [1.0, 2.0, 3.0], "offset_xyz_units": ["mm", "mm", "mm"], "relative_to_pcs": false})"},
      {CREATE, "motion/cfg/coord-systems/pcs/sets/P5", R"({"name": "P5"})", dl::DL_ALREADY_EXISTS, "", SYS, DETAIL,
       "Invalid address"},
      {CREATE, "motion/cfg/coord-systems/pcs/sets", R"({"name": "_p"})", dl::DL_INVALID_ADDRESS, "", SYS, DETAIL,
       "Invalid set name '_p'."},
      {CREATE, "motion/cfg/coord-systems/pcs/sets", R"({"name": "P6", "offset_xyz_units": ["mm", "mm"]})",
       dl::DL_INVALID_VALUE, "", SYS, DETAIL, ""},
      {READ, "motion/cfg/coord-systems/pcs/sets/P9", "", dl::DL_INVALID_ADDRESS, "", SYS, DETAIL,
       "Pcs set 'P9' not found."},
      {WRITE, "motion/cfg/coord-systems/pcs/sets/P5", R"({"name": "P9"})", dl::DL_INVALID_CONFIGURATION, "", SYS,
       DETAIL, "Pcs set P9 is unkown or invalid set data found"},
      {REMOVE, "motion/cfg/coord-systems/pcs/sets/P9", "", dl::DL_INVALID_ADDRESS, "", SYS, DETAIL, "Invalid address"},
      {METADATA, "motion/cfg/coord-systems/pcs/sets", "", dl::DL_OK,
       "4 c createType=types/motion/cfg/coord-systems/pcs/sets"},
      {METADATA, "motion/cfg/coord-systems/pcs/sets/P5", "", dl::DL_OK,
       "5 rwd readType=types/motion/cfg/coord-systems/pcs/sets"},
      {METADATA, "motion/cfg/coord-systems/pcs/sets/P9", "", dl::DL_INVALID_ADDRESS, "", SYS, DETAIL,
       "Invalid address: 'motion/cfg/coord-systems/pcs/sets/P9'."},
      // A tool data set: every units field given, the edge as a signed byte.
      {CREATE, "motion/cfg/functions/tool-data/sets",
       R"({"name": "T5", "offset_units": ["mm", "mm", "mm"], "orientation_units": ["deg", "deg", "rad"],
           "radius": 5.0, "radius_unit": "mm", "edge_orientation": -1})",
       dl::DL_OK, ""},
      {READ, "motion/cfg/functions/tool-data/sets/T5", "", dl::DL_OK,
       R"({"radius": 5.0, "radius_unit": "mm", "edge_orientation": -1, "orientation_units": ["deg", "deg", "rad"]})"},
      {READ, "motion/cfg/functions/tool-data/sets/T5/edge-orientation", "", dl::DL_OK, R"({"value": 4294967295})"},
      {CREATE, "motion/cfg/functions/tool-data/sets",
       R"({"name": "T6", "offset_units": ["mm", "mm", "mm"], "radius_unit": "mm"})", dl::DL_INVALID_VALUE, "", SYS,
       DETAIL, ""},
      {READ, "motion/cfg/functions/tool-data/sets/T9", "", dl::DL_INVALID_ADDRESS, "", SYS, DETAIL,
       "Tool data set 'T9' not found."},
      {WRITE, "motion/cfg/functions/tool-data/sets/T5", "1.0", dl::DL_TYPE_MISMATCH, "", SYS, DETAIL,
       "Tool data data useless or inconsistent"},
      // The metadata of the joint-transformation sets and below them.
      {METADATA, "motion/kin/K6/cfg/coord-systems/mcs", "", dl::DL_OK,
       "3 rwc readType=types/motion/kin/cfg/coord-systems/mcs"},
      {METADATA, "motion/kin/K6/cfg/coord-systems/mcs/S1", "", dl::DL_OK,
       "5 rwd readType=types/motion/kin/cfg/coord-systems/mcs/setname"},
      {METADATA, "motion/kin/K6/cfg/coord-systems/mcs/S1/param/axis-assignment", "", dl::DL_OK,
       "3 rw readType=types/motion/kin/cfg/coord-systems/mcs/param/axis-assignment"},
      {METADATA, "motion/kin/K6/cfg/coord-systems/mcs/S9/param", "", dl::DL_INVALID_ADDRESS, "", 0x090F0052, DETAIL,
       "Unknown set: S9"},
      {METADATA, "motion/kin/K6/cfg/validation/kin-axs-cfg-unambiguous", "", dl::DL_OK,
       "1 r readType=types/motion/kin/cfg/validation/kin-axs-cfg-unambiguous"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address + " " + row.value);
    Diagnosis d;
    if (row.op == METADATA) {
      const Meta m = metadata(row.address);
      ASSERT_EQ(m.result, row.result) << m.diagnosis.text;
      if (static_cast<int32_t>(m.result) >= 0) {
        std::string ops;
        if (m.read) ops += 'r';
        if (m.write) ops += 'w';
        if (m.create) ops += 'c';
        if (m.remove) ops += 'd';
        const std::string have = std::to_string(m.nodeClass) + " " + (ops.empty() ? "-" : ops);
        const std::string want = row.expect.substr(0, row.expect.find(' ', 2));
        EXPECT_EQ(have, want);
        const std::string ref = row.expect.substr(want.size() + 1);
        const auto eq = ref.find('=');
        EXPECT_EQ(m.reference(ref.substr(0, eq)), ref.substr(eq + 1));
        continue;
      }
      d = m.diagnosis;
    } else {
      Answer a;
      switch (row.op) {
        case CREATE: a = machine.create(row.address, row.value); break;
        case WRITE: a = machine.write(row.address, row.value); break;
        case READ: a = machine.read(row.address, row.value); break;
        case REMOVE: a = remove(row.address); break;
        case METADATA: break;
      }
      ASSERT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
      if (static_cast<int32_t>(a.result) >= 0) {
        if (!row.expect.empty()) {
          EXPECT_TRUE(jsonContains(a.value, Json::parse(row.expect))) << a.value.dump() << " lacks " << row.expect;
        }
        continue;
      }
      d = diagnosisOf(a);
    }
    EXPECT_EQ(d.main, row.main);
    EXPECT_EQ(d.detail, row.detail);
    EXPECT_EQ(d.text.rfind(row.text, 0), 0u) << d.text;
  }
}

// The synchronised-motion configuration as a client meets it: point tables,
// the flex profiles of an axis and their validation, the read-only cam-in
// profiles, the dynamic synchronisation and the error reaction, each
// refusal with its own diagnosis.
TEST_F(MotionConfigNodesTest, SyncConfigurationNodesAnswerAsTheirClientsExpect) {
  namespace dl = comm::datalayer;
  constexpr std::uint32_t AXS = 0x090F0051, KIN = 0x090F0052, SYS = 0x090F0053;
  constexpr std::uint32_t DETAIL = 0x0C570101, PARAM = 0x0C550501;
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  const std::string tables = "motion/cfg/functions/sync-motion/point-table/tables";
  const std::string sync = "motion/axs/X1/cfg/functions/coupling/sync-motion";
  const std::string flex = sync + "/flexprofile";
  const std::string dyn = sync + "/dyn-synchronisation";
  const std::string slave = sync + "/error-reaction/slave-limits-exceeded";
  enum Op { CREATE, WRITE, READ, REMOVE, METADATA };
  const struct Row {
    Op op;
    std::string address;
    std::string value;
    DlResult result;
    std::string expect;  // a read's fields; a metadata's "class ops reference=target"
    std::uint32_t main = 0, detail = 0;
    std::string text = "";  // of a refusal, its start
  } rows[] = {
      // Point tables: created by name, written in one table, values in millionths.
      {CREATE, tables, R"("R1")", dl::DL_OK, ""},
      {CREATE, tables, R"("R1")", dl::DL_INVALID_VALUE, "", SYS, DETAIL, "Point table name R1 already exists"},
      {CREATE, tables, R"("_R")", dl::DL_INVALID_VALUE, "", KIN, DETAIL,
       "Value does not fit to naming conventions: _R"},
      {CREATE, tables, R"({"type": "int32", "value": 5})", dl::DL_TYPE_MISMATCH, "", KIN, DETAIL,
       "Wrong type of data"},
      {WRITE, tables + "/R1", R"({"points": [1.5, -2.25, 1000.0, 0.0000005], "interpolationType": 2, "comment": "c"})",
       dl::DL_OK, ""},
      {READ, tables + "/R1", "", dl::DL_OK,
       R"({"name": "R1", "points": [1.5, -2.25, 1000.0, 0.000001], "interpolationType": 2, "comment": "c"})"},
      {WRITE, tables + "/R1", R"({"points": [1.0, 2.0, 1000.5]})", dl::DL_INVALID_VALUE, "", SYS, DETAIL,
       "Invalid point table point 2: value too high (limit is 1000.0)"},
      {WRITE, tables + "/R1", R"({"interpolationType": 3})", dl::DL_INVALID_VALUE, "", SYS, DETAIL,
       "Invalid interpolation type 3"},
      {READ, tables + "/R1", "", dl::DL_OK, R"({"points": [1.5, -2.25, 1000.0, 0.000001]})"},
      {READ, tables + "/R9", "", dl::DL_INVALID_ADDRESS, "", SYS, DETAIL, "Point table R9 can't be read"},
      {REMOVE, tables + "/R9", "", dl::DL_INVALID_ADDRESS, "", SYS, DETAIL, "Point table R9 can't be removed"},
      {METADATA, tables, "", dl::DL_OK, "4 c createType=types/datalayer/string"},
      {METADATA, tables + "/R1", "", dl::DL_OK, "5 rwd readType=types/motion/cfg/functions/sync-motion/point-table/tables"},
      {METADATA, tables + "/R9", "", dl::DL_INVALID_ADDRESS, "", KIN, DETAIL,
       "Address " + tables + "/R9 doesn't exists"},
      {REMOVE, tables + "/R1", "", dl::DL_OK, ""},
      // Flex profiles of the basic object: a write creates the profile.
      {WRITE, flex + "/profiles/2", R"({"name": "2", "masterAxisRefVel": 2.0, "segments": [{"gain": 10.0, "range": 20.0}]})",
       dl::DL_OK, ""},
      {READ, flex + "/profiles/2", "", dl::DL_OK, R"({"name": "2", "masterAxisRefVel": 2.0})"},
      {WRITE, flex + "/profiles/2", R"({"segments": []})", dl::DL_INVALID_VALUE, "", AXS, DETAIL,
       "Master axis reference velocity required."},
      {WRITE, flex + "/profiles/2", R"({"type": "int32", "value": 5})", dl::DL_TYPE_MISMATCH, "", AXS, DETAIL,
       "Invalid single flexprofile parameter type in " + flex + "/profiles/2"},
      {WRITE, flex, R"({"type": "int32", "value": 5})", dl::DL_TYPE_MISMATCH, "", AXS, DETAIL,
       "Invalid flexprofile object parameter type in " + flex},
      {CREATE, flex + "/validate", R"("9")", dl::DL_INVALID_VALUE, "", AXS, DETAIL,
       "Could not find single flexprofile 9"},
      {CREATE, flex + "/validate", R"({"type": "int32", "value": 1})", dl::DL_TYPE_MISMATCH, "", AXS, PARAM,
       "Invalid parameter type in " + flex + "/validate"},
      {READ, flex + "/profiles/9", "", dl::DL_INVALID_ADDRESS, "", AXS, DETAIL, "Could not find single flexprofile 9"},
      {METADATA, flex, "", dl::DL_OK, "5 rw readType=types/motion/axs/cfg/functions/coupling/sync-motion/flexprofile"},
      {METADATA, flex + "/validate", "", dl::DL_OK, "6 c createType=types/datalayer/string"},
      {METADATA, flex + "/profiles/2", "", dl::DL_OK,
       "3 rw readType=types/motion/axs/cfg/functions/coupling/sync-motion/flexprofile/profiles/singleprof"},
      // The cam-in object is read only.
      {WRITE, sync + "/cam-in", R"({"profiles": []})", dl::DL_UNSUPPORTED, "", 0x090F2040, 0x0C57010B,
       "not implemented"},
      {METADATA, sync + "/cam-in", "", dl::DL_OK, "5 r readType=types/motion/axs/cfg/functions/coupling/sync-motion/cam-in"},
      {READ, sync + "/cam-in/profiles/9", "", dl::DL_INVALID_ADDRESS, "", AXS, DETAIL,
       "Could not find single flexprofile 9"},
      // Dynamic synchronisation: the method by its name.
      {WRITE, dyn + "/method", R"("ONE_STEP")", dl::DL_OK, ""},
      {READ, dyn + "/method", "", dl::DL_OK, R"({"value": "ONE_STEP"})"},
      {WRITE, dyn + "/method", R"("one_step")", dl::DL_TYPE_MISMATCH, "", AXS, DETAIL, "Unknown enum value: one_step"},
      {WRITE, dyn + "/method", R"({"type": "int32", "value": 1})", dl::DL_TYPE_MISMATCH, "", AXS, DETAIL,
       "Invalid parameter, incorrect type in " + dyn + "/method"},
      {WRITE, dyn, R"({"method": "TWO_STEP"})", dl::DL_OK, ""},
      {READ, dyn + "/method", "", dl::DL_OK, R"({"value": "TWO_STEP"})"},
      // The error reaction: by name, as a table, and the empty table's defaults.
      {WRITE, slave + "/type", R"("KEEP_SYNCHRONIZED")", dl::DL_OK, ""},
      {READ, slave + "/type", "", dl::DL_OK, R"({"value": "KEEP_SYNCHRONIZED"})"},
      {WRITE, slave + "/type", R"("KEEP")", dl::DL_TYPE_MISMATCH, "", AXS, DETAIL, "Unknown enum value: KEEP"},
      {WRITE, slave + "/type", R"({"type": "int32", "value": 1})", dl::DL_TYPE_MISMATCH, "", AXS, DETAIL,
       "Wrong type of data"},
      {WRITE, slave, "{}", dl::DL_OK, ""},
      {READ, slave + "/type", "", dl::DL_OK, R"({"value": "TRY_TO_RESYNC"})"},
      {READ, slave + "/diagnosis", "", dl::DL_OK, R"({"value": "WARNING"})"},
      {WRITE, sync + "/error-reaction", "{}", dl::DL_INVALID_VALUE, "", AXS, PARAM,
       "Invalid data in " + sync + "/error-reaction"},
      {METADATA, sync + "/error-reaction", "", dl::DL_OK,
       "3 rw readType=types/motion/axs/cfg/functions/coupling/sync-motion/error-reaction"},
      // The sync-motion table over both.
      {WRITE, sync, R"({"type": "float64", "value": 1.0})", dl::DL_TYPE_MISMATCH, "", AXS, DETAIL,
       "Invalid axis sync. motion configuration data."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address + " " + row.value);
    Diagnosis d;
    if (row.op == METADATA) {
      const Meta m = metadata(row.address);
      ASSERT_EQ(m.result, row.result) << m.diagnosis.text;
      if (static_cast<int32_t>(m.result) >= 0) {
        std::string ops;
        if (m.read) ops += 'r';
        if (m.write) ops += 'w';
        if (m.create) ops += 'c';
        if (m.remove) ops += 'd';
        const std::string have = std::to_string(m.nodeClass) + " " + (ops.empty() ? "-" : ops);
        const std::string want = row.expect.substr(0, row.expect.find(' ', 2));
        EXPECT_EQ(have, want);
        const std::string ref = row.expect.substr(want.size() + 1);
        const auto eq = ref.find('=');
        EXPECT_EQ(m.reference(ref.substr(0, eq)), ref.substr(eq + 1));
        continue;
      }
      d = m.diagnosis;
    } else {
      Answer a;
      switch (row.op) {
        case CREATE: a = machine.create(row.address, row.value); break;
        case WRITE: a = machine.write(row.address, row.value); break;
        case READ: a = machine.read(row.address, row.value); break;
        case REMOVE: a = remove(row.address); break;
        case METADATA: break;
      }
      ASSERT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
      if (static_cast<int32_t>(a.result) >= 0) {
        if (!row.expect.empty()) {
          EXPECT_TRUE(jsonContains(a.value, Json::parse(row.expect))) << a.value.dump() << " lacks " << row.expect;
        }
        continue;
      }
      d = diagnosisOf(a);
    }
    EXPECT_EQ(d.main, row.main);
    EXPECT_EQ(d.detail, row.detail);
    EXPECT_EQ(d.text.rfind(row.text, 0), 0u) << d.text;
  }
  EXPECT_EQ(machine.browse(tables), std::vector<std::string>{});
}

// The state nodes of a pipeline and of the step-type catalogue as a client
// meets them: their types, the refused arguments with their main codes, and
// what only a configuration address may change.
TEST_F(MotionConfigNodesTest, SyncStateNodesAnswerAsTheirClientsExpect) {
  namespace dl = comm::datalayer;
  constexpr std::uint32_t DETAIL = 0x0C570101;
  const std::string q = std::string(STATE_PIPES) + "/Q";
  const std::string cs = "motion/state/calculation-steps/Factor_REF_POS/parameter";
  ASSERT_TRUE(machine.create(PIPES, "\"Q\"").ok());
  enum Op { WRITE, READ, METADATA };
  const struct Row {
    Op op;
    std::string address;
    std::string value;
    DlResult result;
    std::string expect;  // a read's fields; a metadata's "class ops reference=target"
    std::uint32_t main = 0, detail = 0;
    std::string text = "";  // of a refusal, its start
  } rows[] = {
      {READ, std::string(STATE_PIPES) + "/NOPE/state", "", dl::DL_INVALID_ADDRESS, "", 0x090F0504, DETAIL,
       "Could not find pipeline NOPE"},
      {READ, q + "/is-built-in", "", dl::DL_OK, R"({"value": false})"},
      {READ, std::string(STATE_PIPES) + "/gear_in_pos/is-built-in", "", dl::DL_OK, R"({"value": true})"},
      {WRITE, q + "/state", R"({"type": "int32", "value": 2})", dl::DL_UNSUPPORTED, "", 0x090F2040, 0x0C57010B,
       "not implemented"},
      {READ, q + "/runCalculationPipeline", R"({"type": "string", "value": "x"})", dl::DL_TYPE_MISMATCH, "",
       0x090F0504, DETAIL, "Invalid type given (expected input flatbuffer for reading pipeline)"},
      {READ, q, R"({"type": "string", "value": "x"})", dl::DL_TYPE_MISMATCH, "", 0x090F2040, DETAIL,
       "Invalid type given (expected input flatbuffer for reading pipeline)"},
      {METADATA, q + "/state", "", dl::DL_OK, "3 r readType=types/datalayer/int32"},
      {METADATA, q + "/validation", "", dl::DL_OK,
       "3 r readType=types/motion/axs/state/functions/coupling/sync-motion/calculation-pipeline/validation"},
      {METADATA, q, "", dl::DL_OK, "5 r readType=types/motion/axs/state/functions/coupling/sync-motion/calculation-pipeline"},
      {METADATA, q + "/is-built-in", "", dl::DL_OK, "3 r readType=types/datalayer/bool8"},
      {METADATA, q + "/runCalculationPipeline", "", dl::DL_OK,
       "1 r readInType=types/motion/axs/state/functions/coupling/sync-motion/calculation-pipeline/runCalculationPipeline"},
      {READ, cs + "/Factor", "", dl::DL_OK, R"({"name": "Factor"})"},
      {READ, cs + "/Nope", "", dl::DL_INVALID_ADDRESS, "", 0x090F0506, DETAIL, "Invalid address"},
      {METADATA, cs, "", dl::DL_OK, "4 r readType=types/motion/state/calculation-steps/parameter"},
      {METADATA, cs + "/Factor", "", dl::DL_OK, "5 r readType=types/motion/state/calculation-steps/parameter/param-name"},
      {METADATA, cs + "/Nope", "", dl::DL_INVALID_ADDRESS, "", 0x090F0506, DETAIL, "Invalid address"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address + " " + row.value);
    Diagnosis d;
    if (row.op == METADATA) {
      const Meta m = metadata(row.address);
      ASSERT_EQ(m.result, row.result) << m.diagnosis.text;
      if (static_cast<int32_t>(m.result) >= 0) {
        std::string ops;
        if (m.read) ops += 'r';
        if (m.write) ops += 'w';
        if (m.create) ops += 'c';
        if (m.remove) ops += 'd';
        const std::string have = std::to_string(m.nodeClass) + " " + (ops.empty() ? "-" : ops);
        const std::string want = row.expect.substr(0, row.expect.find(' ', 2));
        EXPECT_EQ(have, want);
        const std::string ref = row.expect.substr(want.size() + 1);
        const auto eq = ref.find('=');
        EXPECT_EQ(m.reference(ref.substr(0, eq)), ref.substr(eq + 1));
        continue;
      }
      d = m.diagnosis;
    } else {
      const Answer a = row.op == WRITE ? machine.write(row.address, row.value) : machine.read(row.address, row.value);
      ASSERT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
      if (static_cast<int32_t>(a.result) >= 0) {
        if (!row.expect.empty()) {
          EXPECT_TRUE(jsonContains(a.value, Json::parse(row.expect))) << a.value.dump() << " lacks " << row.expect;
        }
        continue;
      }
      d = diagnosisOf(a);
    }
    EXPECT_EQ(d.main, row.main);
    EXPECT_EQ(d.detail, row.detail);
    EXPECT_EQ(d.text.rfind(row.text, 0), 0u) << d.text;
  }
  // The built-in pipelines beside the configured one, ascending by name.
  EXPECT_EQ(machine.browse(STATE_PIPES),
            (std::vector<std::string>{"Q", "cam_in", "flexprofile", "gear_in_pos", "gear_in_vel"}));
}

// The filter catalogue as a client reads it: every filter type with its name,
// its description and the one cutoff parameter.
TEST_F(MotionConfigNodesTest, FilterCatalogueNamesEveryTypeWithItsCutoffParameter) {
  const struct Row {
    const char* name;
    const char* description;
  } rows[] = {
      {"All_pass", "A dummy all pass filter"},
      {"Low_pass_1st_order", "A 1st order low pass filter."},
      {"Low_pass_2nd_order", "A 2nd order low pass filter."},
      {"Low_pass_2nd_order_Butterworth", "A 2nd order low pass Butterworth filter."},
      {"Low_pass_2nd_order_vel_feedforward", "A 2nd order low pass filter, with velocity feedforward."},
      {"Low_pass_3rd_order", "A 3rd order low pass filter."},
      {"Low_pass_3rd_order_Butterworth", "A 3rd order low pass Butterworth filter."},
      {"Low_pass_3rd_order_vel_acc_feedforward",
       "A 3rd order low pass filter, with velocity and acceleration feedforward."},
  };
  for (const Row& row : rows) {
    const Answer a = machine.read(std::string("motion/state/filter/") + row.name);
    ASSERT_TRUE(a.ok()) << row.name << ": " << a.text;
    const Json& v = a.value.contains("value") ? a.value["value"] : a.value;
    EXPECT_EQ(v.value("name", std::string()), row.name);
    EXPECT_EQ(v.value("description", std::string()), row.description);
    ASSERT_TRUE(v.contains("param")) << v.dump();
    const Json& p = v["param"];
    EXPECT_EQ(p.value("name", std::string()), "cutoff_frequency");
    EXPECT_EQ(p.value("valueType", std::string()), "DOUBLE");
    EXPECT_EQ(p.value("unit", std::string()), "Hz");
    EXPECT_TRUE(p.value("mandatory", false)) << row.name;
    EXPECT_EQ(p.value("description", std::string()), "The cutoff frequency of filter");
  }
}

// The sync configuration nodes of an axis as a client meets them: the
// dynamic-synchronisation values in the axis' unit and in the unit an
// address names, and a pipeline with its steps, inputs, parameters and
// type, each refusal with its own diagnosis.
TEST_F(MotionConfigNodesTest, SyncConfigurationNodesAnswerTheirClients) {
  namespace dl = comm::datalayer;
  const std::string d = "motion/axs/X1/cfg/functions/coupling/sync-motion/dyn-synchronisation";
  const std::string pipes = PIPES;
  const std::string q = pipes + "/Q";
  constexpr std::uint32_t AXS = 0x090F0051;
  enum Op { CREATE, WRITE, READ, BROWSE, METADATA };
  const struct Row {
    Op op;
    std::string address;
    std::string value;  // written; a read's "value"; a browse's name; a metadata's unit
    DlResult result;
    std::uint32_t detail = 0;  // of a refusal (main 0x090F0051); 0: not looked at
    std::string text = {};     // of a refusal, without the result's name; empty: not looked at
  } rows[] = {
      // One value, in the unit an address names and in the axis' unit.
      {WRITE, d + "/lim/vel-pos/m-per-s", "0.5", dl::DL_OK},
      {READ, d + "/lim/vel-pos/mm-per-s", "500.0", dl::DL_OK},
      {WRITE, d + "/lim/vel-pos/m-per-s", "-1.0", dl::DL_SUBMODULE_FAILURE, 0x0C570101,
       "Negative values are not allowed"},
      {READ, d + "/lim/vel-pos/m-per-s", "0.5", dl::DL_OK},
      {WRITE, d + "/lim/acc", R"({"type": "float32", "value": 1.5})", dl::DL_TYPE_MISMATCH, 0x0C570101,
       "Wrong type of data (double expected)"},
      {WRITE, d + "/lim/dec/m-per-s^2", "2e15", dl::DL_SUBMODULE_FAILURE},
      {METADATA, d + "/lim/vel-pos/m-per-s", "m/s", dl::DL_OK},
      {BROWSE, d + "/lim/vel-pos", "mm-per-s", dl::DL_OK},
      // The sync window: one value seen through two nodes; a position has no metadata unit.
      {WRITE, d + "/sync-window-modulo", "90.0", dl::DL_OK},
      {READ, d + "/sync-window-modulo-extended/sync-pos-window-modulo", "90.0", dl::DL_OK},
      {METADATA, d + "/sync-window-modulo", "", dl::DL_OK},
      // A pipeline is created by its name at the collection.
      {CREATE, pipes, R"("Q")", dl::DL_OK},
      {CREATE, pipes, R"("_Q")", dl::DL_INVALID_VALUE, 0x0C570101, "Invalid pipeline name _Q"},
      {CREATE, pipes, R"("Q")", dl::DL_INVALID_VALUE, 0x0C570101, "Pipeline Q already exists"},
      {BROWSE, pipes, "Q", dl::DL_OK},
      // A step by its type; its inputs start unset.
      {CREATE, q + "/steps", R"("Factor_REF_POS")", dl::DL_OK},
      {CREATE, q + "/steps", R"("NoSuchStep")", dl::DL_INVALID_VALUE, 0x0C570101,
       "Create step NoSuchStep error in pipeline Q, reason:Type 'NoSuchStep'"},
      {BROWSE, q + "/steps", "1", dl::DL_OK},
      {READ, q + "/steps/1/type", R"("Factor_REF_POS")", dl::DL_OK},
      {WRITE, q + "/steps/1/type", R"("GearIn_REF_POS")", dl::DL_UNSUPPORTED, 0, ""},
      {READ, q + "/steps/7/type", "", dl::DL_INVALID_ADDRESS, 0, ""},
      {READ, q + "/steps/1/inputs", R"(["NOT SET"])", dl::DL_OK},
      {WRITE, q + "/steps/1/inputs", R"({"type": "arstring", "value": ["master_0"]})", dl::DL_OK},
      {READ, q + "/steps/1/inputs", R"(["MASTER_0"])", dl::DL_OK},
      {WRITE, q + "/steps/1/inputs", R"({"type": "arstring", "value": ["x"]})", dl::DL_INVALID_VALUE, 0x0C570101,
       "Input data error in pipeline Q, step 1, reason:Expected number as input; found 'x'"},
      {WRITE, q + "/steps/1/inputs", R"({"type": "arstring", "value": ["MASTER_10"]})", dl::DL_INVALID_VALUE,
       0x0C570101, "Input data error in pipeline Q, step 1, reason:Max. master inputs: 10; found 10"},
      {WRITE, q + "/steps/1/inputs", R"("master_0")", dl::DL_TYPE_MISMATCH, 0x0C570101,
       "Invalid data type given (expected array of strings) when writing step input in pipeline Q, step 1"},
      {READ, q + "/steps/1/inputs", R"(["MASTER_0"])", dl::DL_OK},
      // A parameter: the table names it; a unit must be spelt as the unit table spells it.
      {WRITE, q + "/steps/1/parameter/Factor", R"({"name": "Factor", "value": "2", "unit": ""})", dl::DL_OK},
      {WRITE, q + "/steps/1/parameter/Factor", R"({"name": "Nope", "value": "2", "unit": ""})", dl::DL_INVALID_VALUE,
       0x0C570101, "Parse parameter error in Q, reason:Can't find parameter:Nope"},
      {WRITE, q + "/steps/1/parameter/Factor", R"({"name": "Factor", "value": "2", "unit": "MM"})",
       dl::DL_INVALID_VALUE, 0x0C570101, "Parse parameter error in Q, reason:"},
      // The table's value text: a double as "%f" prints it.
      {READ, q + "/steps/1/parameter/Factor", R"("2.000000")", dl::DL_OK},
      {BROWSE, q + "/steps/1/parameter", "Factor", dl::DL_OK},
      {METADATA, q + "/steps/1/parameter/Factor", "", dl::DL_OK},
      // A step written whole keeps the ID of its address.
      {WRITE, q + "/steps/1", R"({"id": 4, "type": "Factor_REF_POS"})", dl::DL_INVALID_VALUE, 0x0C570101,
       "Input step ID is 4, expect 1"},
      {WRITE, q, R"({"name": "P", "steps": {"steps": []}})", dl::DL_INVALID_VALUE, 0x0C570101,
       "Pipeline name conflict, input:P, expect:Q"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address + " " + row.value);
    Diagnosis diag;
    DlResult result{dl::DL_FAILED};
    if (row.op == METADATA) {
      const Meta m = metadata(row.address);
      result = m.result;
      if (static_cast<int32_t>(result) >= 0) {
        EXPECT_EQ(m.unit, row.value);
      }
      diag = m.diagnosis;
    } else if (row.op == BROWSE) {
      Variant value;
      result = machine.client().browseSync(row.address, &value, "");
      if (static_cast<int32_t>(result) >= 0) {
        ASSERT_EQ(value.getType(), VariantType::ARRAY_STRING);
        std::vector<std::string> names;
        const char* const* table = value.getStringTable();
        for (size_t i = 0; table != nullptr && i < value.getCount(); ++i) names.emplace_back(table[i]);
        EXPECT_NE(std::find(names.begin(), names.end(), row.value), names.end()) << Json(names).dump();
      }
    } else {
      const Answer a = row.op == CREATE  ? machine.create(row.address, row.value)
                       : row.op == WRITE ? machine.write(row.address, row.value)
                                         : machine.read(row.address);
      result = a.result;
      if (static_cast<int32_t>(result) >= 0 && row.op == READ) {
        EXPECT_EQ(a.value["value"], Json::parse(row.value)) << a.value.dump();
      }
      diag = diagnosisOf(a);
    }
    ASSERT_EQ(result, row.result) << diag.text;
    if (static_cast<int32_t>(result) >= 0 || row.detail == 0) continue;
    EXPECT_EQ(diag.main, AXS);
    EXPECT_EQ(diag.detail, row.detail);
    if (!row.text.empty()) {
      EXPECT_EQ(diag.text.substr(0, diag.text.find(" ,DLResult: ")), row.text);
    }
  }
}

}  // namespace
}  // namespace machine_test
