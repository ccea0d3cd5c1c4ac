// The value, command and kinematics state nodes as a client sees them on
// the booted machine: each node's metadata (class, read type, browsing),
// its answer to a read without a value, its refusal of a value that is not
// its table (an empty value, a number, a FlatBuffers value without bytes),
// and the refusal of an address that names an object of the other kind.

#include <functional>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "diagnosis_generated.h"
#include "machine_steps.h"
#include "metadata_generated.h"

namespace machine_test {
namespace {

namespace dl = comm::datalayer;

// The defaults mark metadata that was never read: a node class of -1, no operation allowed and an
// empty read type. metadata() returns them untouched apart from result when the answer holds no
// valid table.
struct Meta {
  DlResult result{dl::DL_FAILED};
  int nodeClass = -1;
  bool read = false, write = false, browse = false;
  std::string readType;
};

// The codes stay 0 and the text stays empty when the answer carries no diagnosis table that
// verifies, so an empty text also tells a caller that there is nothing further to compare.
struct Refusal {
  DlResult result{dl::DL_FAILED};
  std::uint32_t main = 0, detail = 0;
  std::string text;
};

// Takes a result and the variant that came back with it, since a refusal puts its Diagnosis table
// in the place where the value would be. The result is kept on each path; codes and text are
// filled in only from a verified table.
Refusal refusalOf(DlResult result, const Variant& value) {
  Refusal r;
  r.result = result;
  if (value.getType() != VariantType::FLATBUFFERS) return r;
  // GetRoot only casts the pointer and follows the offsets it finds, so the buffer has to pass the
  // verifier first. Without this step, bytes of some other layout could lead to reads outside the
  // buffer.
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return r;
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  r.main = d->mainDiagnosisCode();
  r.detail = d->detailedDiagnosisCode();
  // A string field of a FlatBuffers table may be absent and is then a null pointer, which is
  // turned into an empty text here.
  r.text = d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
  return r;
}

// Every test boots a machine of its own, so objects and states that one test sets up are not there
// for the next.
class MotionStateValuesTest : public MachineSteps {
 protected:
  // A fatal assertion leaves only the function it stands in. The wrapper carries the failure of a
  // boot step out of SetUp, and GoogleTest then skips the test body.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }
  // TearDown also runs after a failed SetUp, when the host may not be up, hence the question
  // before the stop. For a running host, a nonzero return from stop() fails the test.
  void TearDown() override {
    if (machine.host().running()) {
      EXPECT_EQ(machine.stop(), 0) << machine.output();
    }
  }

  // Fetches the node's metadata and flattens it into Meta. The result of the call is stored first,
  // so a caller can tell a failed request from an answer that holds no usable table.
  Meta metadata(const std::string& address) {
    Meta m;
    Variant value;
    m.result = machine.client().metadataSync(address, &value, "");
    // A negative result means failure: the enum is cast to a signed 32-bit number because the
    // failure codes have the top bit set.
    if (static_cast<int32_t>(m.result) < 0 || value.getType() != VariantType::FLATBUFFERS) return m;
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    if (!verifier.VerifyBuffer<dl::Metadata>(nullptr)) return m;
    const auto* root = flatbuffers::GetRoot<dl::Metadata>(value.getData());
    m.nodeClass = static_cast<int>(root->nodeClass());
    // Operations and references are optional in the table. If one is absent, its flags or read
    // type keep their defaults, and the comparison in the test reports the difference.
    if (root->operations() != nullptr) {
      m.read = root->operations()->read();
      m.write = root->operations()->write();
      m.browse = root->operations()->browse();
    }
    if (root->references() != nullptr) {
      for (const auto* r : *root->references()) {
        // The read type is not a field of its own but the target address of the reference whose
        // type is "readType". Other references are passed over.
        if (r->type()->str() == "readType") m.readType = r->targetAddress()->str();
      }
    }
    return m;
  }

  Refusal readWith(const std::string& address, const Variant& given) {
    // readSync uses one variant for both directions: the request goes in and the answer or the
    // diagnosis comes back in it. The copy keeps the given value intact, which checkNodes needs
    // because it sends the same three values to one node after another.
    Variant value = given;
    const DlResult result = machine.client().readSync(address, &value, "");
    return refusalOf(result, value);
  }

  // A node of the table below.
  struct Node {
    std::string address;
    int nodeClass;
    std::string readType;
    bool browse;
    // The answer of a read without a value (its variant type) or its result.
    VariantType answer;
    // The expected result of the read without a value. The variant type in answer is compared only
    // when this is DL_OK; the methods that need an argument have DL_TYPE_MISMATCH here.
    DlResult withoutValue;
    // The refusal of a value that is not the node's table; empty when the
    // node does not look at the value.
    std::string refusal;
    // The main diagnosis code expected with the refusal. It is not looked at when the refusal text
    // is empty, which is why those rows carry 0.
    std::uint32_t refusalMain;
  };

  // Runs each row through three stages: the metadata, a read without a value, and, if the row
  // names a refusal text, one read for each of the three wrong values.
  void checkNodes(const std::vector<Node>& nodes) {
    Variant empty;
    // An explicitly EMPTY variant is a different request from the default-constructed one used
    // below: the nodes answer the latter as a read without a value, but refuse the former as a
    // value of the wrong type.
    empty.setType(VariantType::EMPTY);
    Variant number;
    number.setValue(std::int32_t{7});
    Variant noBytes;
    // The type is right but there is no buffer behind it, so a node that looked at the variant
    // type alone would not refuse this one.
    noBytes.setFlatbuffers(nullptr, 0);
    const std::pair<const char*, Variant> others[] = {{"empty", empty}, {"int32", number}, {"no bytes", noBytes}};
    for (const Node& node : nodes) {
      SCOPED_TRACE(node.address);
      const Meta m = metadata(node.address);
      // Without metadata the comparisons below would only report defaults. The assertion leaves
      // checkNodes at this row, so the rows after it are not visited.
      ASSERT_EQ(m.result, dl::DL_OK);
      EXPECT_EQ(m.nodeClass, node.nodeClass);
      // Readable and not writable is expected of every row and has no column in Node. A writable
      // node cannot be described by this table as it stands.
      EXPECT_TRUE(m.read);
      EXPECT_FALSE(m.write);
      EXPECT_EQ(m.browse, node.browse);
      EXPECT_EQ(m.readType, node.readType);

      Variant value;
      const DlResult result = machine.client().readSync(node.address, &value, "");
      EXPECT_EQ(result, node.withoutValue) << refusalOf(result, value).text;
      // After an expected failure the variant holds no value of the node, so its type says nothing
      // about the row.
      if (node.withoutValue == dl::DL_OK) {
        EXPECT_EQ(value.getType(), node.answer);
      }
      if (node.refusal.empty()) continue;
      for (const auto& [what, given] : others) {
        SCOPED_TRACE(what);
        const Refusal r = readWith(node.address, given);
        EXPECT_EQ(r.result, dl::DL_TYPE_MISMATCH);
        EXPECT_EQ(r.main, node.refusalMain);
        // One detailed code is shared by the refusals of all nodes and all three wrong values;
        // what differs between nodes is the text. A node that answers with another detailed code
        // needs a check of its own.
        EXPECT_EQ(r.detail, 0x0C570101u);
        // rfind with position 0 can match only at the start, so this is a prefix test: the text
        // may go on after the expected part, but nothing may stand before it.
        EXPECT_EQ(r.text.rfind(node.refusal, 0), 0u) << r.text;
      }
    }
  }

  // The refusal of an address whose object is of the other kind.
  void checkOtherKind(const std::vector<std::pair<std::string, DlResult>>& rows) {
    for (const auto& [address, expected] : rows) {
      SCOPED_TRACE(address);
      const Refusal r = readWith(address, Variant());
      EXPECT_EQ(r.result, expected);
      // A refusal without a diagnosis text is accepted on its result alone. If there is a text, it
      // has to repeat the full address that was asked for.
      if (r.text.empty()) continue;
      EXPECT_EQ(r.text.rfind("Object with address " + address + " does not exist", 0), 0u) << r.text;
    }
  }
};

constexpr std::uint32_t STATE = 0x090F2040;
constexpr int VAR = dl::NodeClass_Variable;
// In the tables below, rows of this class expect browsing to be off and rows of the variable class
// expect it to be on.
constexpr int METHOD = dl::NodeClass_Method;
constexpr auto FB = VariantType::FLATBUFFERS;

TEST_F(MotionStateValuesTest, TheAxisStateNodesOfAnAxis) {
  const std::string x1 = "motion/axs/X1/state/";
  // The type addresses mirror the node addresses without the object's name:
  // motion/axs/X1/state/values/ipo is read as types/motion/axs/state/values/ipo. Nodes with a
  // plain value, such as the gantry state, point to types/datalayer instead.
  const std::string t = "types/motion/axs/state/";
  // The text for braking-distance-ex contains a run of 43 blanks in the middle. The prefix test
  // compares them too, so the count has to match exactly.
  const std::vector<Node> nodes = {
      {x1 + "values/actual", VAR, t + "values/actual", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for axis actual values)", STATE},
      {x1 + "values/extrapolated-actual", VAR, t + "values/extrapolated-actual", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for extrapolated axis actual values)", STATE},
      {x1 + "values/ipo", VAR, t + "values/ipo", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for axis ipo values)", STATE},
      {x1 + "values/act-cmd", VAR, t + "values/act-cmd", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for axis cmd values)", STATE},
      {x1 + "values/act-cmd/lim", VAR, t + "values/act-cmd/lim", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for commanded limits)", STATE},
      {x1 + "values/maximum-value-monitoring", VAR, t + "values/maximum-value-monitoring", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for maximum axis dynamics values)", STATE},
      {x1 + "functions/probe/probe1", VAR, t + "functions/probe/probe1", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for probe actual values)", STATE},
      {x1 + "functions/probe/probe2", VAR, t + "functions/probe/probe2", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for probe actual values)", STATE},
      {x1 + "values/braking-distance-ex", METHOD, t + "values/braking-distance-ex", false, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for breaking distance" + std::string(43, ' ') +
           "(distance and distance type) of current axis)",
       STATE},
      {x1 + "functions/coupling/gantry/state", VAR, "types/datalayer/string", true, VariantType::STRING, dl::DL_OK,
       "", 0},
      {x1 + "diag/exec-cmds", VAR, t + "diag/exec-cmds", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for active cmd info)", STATE},
      {x1 + "diag/prep-cmds", VAR, t + "diag/prep-cmds", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for active cmd info)", STATE},
  };
  checkNodes(nodes);
  // The table checks only that this node answers with a string; its content for an axis outside
  // any gantry is checked here.
  EXPECT_EQ(machine.text(x1 + "functions/coupling/gantry/state"), "NOT_GANTRY");

  // The jobs of the active command: the axis' own command at rest, or no
  // command yet; both are answered as the node answers them.
  const Meta jobs = metadata(x1 + "values/act-cmd/functions");
  // This node stands outside the table because a row can hold only one expected result, while here
  // two are accepted. The metadata is the same in both cases.
  EXPECT_EQ(jobs.nodeClass, VAR);
  EXPECT_EQ(jobs.readType, t + "values/act-cmd/functions");
  Variant value;
  const DlResult result = machine.client().readSync(x1 + "values/act-cmd/functions", &value, "");
  if (static_cast<int32_t>(result) < 0) {
    const Refusal r = refusalOf(result, value);
    EXPECT_EQ(r.result, dl::DL_NOT_INITIALIZED);
    EXPECT_EQ(r.main, STATE);
    EXPECT_EQ(r.detail, 0x0C560270u);
  } else {
    EXPECT_EQ(value.getType(), FB);
  }
}

TEST_F(MotionStateValuesTest, TheKinematicsStateNodesAndTheUnits) {
  // The kinematics is created and given its axes in Configuration, before the switch to Running.
  // The order matters: a kinematics without axes would keep the system in Configuration.
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  ASSERT_TRUE(machine.create("motion/kin", "\"K1\"").ok()) << machine.output();
  for (const char* axis : {R"({"name": "X1", "meaning": "MAIN_AXIS_X"})", R"({"name": "X2", "meaning": "MAIN_AXIS_Y"})"}) {
    const Answer added = machine.create("motion/kin/K1/cfg/kin-axs", axis);
    ASSERT_TRUE(added.ok()) << added.text;
  }
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));

  const std::string k1 = "motion/kin/K1/state/";
  const std::string t = "types/motion/kin/state/";
  const std::string posText = "Invalid type given (expected flatbuffer for kinematics position values)";
  // The two methods coord-transform and joint-poses need an argument, so the read without a value
  // is refused as well. In the type address of the coordinate system set, "setname" stands where
  // the node address has the name of the set.
  std::vector<Node> nodes = {
      {k1 + "values/actual", VAR, t + "values/actual", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for kinematics actual values)", STATE},
      {k1 + "values/ipo", VAR, t + "values/ipo", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for kinematics ipo values)", STATE},
      {k1 + "values/act-cmd", VAR, t + "values/act-cmd", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for kinematics cmd values)", STATE},
      {k1 + "values/act-cmd/lim", VAR, t + "values/act-cmd/lim", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for commanded limits)", STATE},
      {k1 + "values/act-cmd/pos", VAR, "types/datalayer/array-of-float64", true, VariantType::ARRAY_FLOAT64,
       dl::DL_OK, "", 0},
      {k1 + "values/coord-transform", METHOD, t + "values/coord-transform", false, FB, dl::DL_TYPE_MISMATCH,
       "Invalid data", STATE},
      {k1 + "values/joint-poses", METHOD, t + "values/joint-poses", false, FB, dl::DL_TYPE_MISMATCH, "Invalid data",
       STATE},
      {k1 + "kin-axs", VAR, t + "kin-axs", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for kinematics axes)", STATE},
      {k1 + "coord-systems/mcs/S1", VAR, t + "coord-systems/mcs/setname", true, FB, dl::DL_OK, "", 0},
      {k1 + "diag/exec-cmds", VAR, t + "diag/exec-cmds", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for active cmd info)", STATE},
      {k1 + "diag/prep-cmds", VAR, t + "diag/prep-cmds", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for active cmd info)", STATE},
      {"motion/state/units", VAR, "types/motion/state/units", true, FB, dl::DL_OK, "Invalid data given", STATE},
  };
  // Adds 2 x 5 = 10 rows, from values/ipo/pos to values/actual/pos/pcs. The empty suffix stands
  // for the position node itself, the others for its children.
  for (const char* kind : {"ipo", "actual"}) {
    for (const char* cos : {"", "/acs", "/mcs", "/wcs", "/pcs"}) {
      const std::string tail = std::string("values/") + kind + "/pos" + cos;
      // Positions in a system the kernel has no job for are answered as
      // the kernel answers them; their refusal of a wrong value follows.
      nodes.push_back({k1 + tail, VAR, t + tail, true, FB, dl::DL_OK, posText, STATE});
    }
  }
  checkNodes(nodes);

  // The kinematics' axes: none is assigned before the axes join it by
  // command; a meaning that names no slot is refused.
  const Answer axes = machine.read(k1 + "kin-axs");
  ASSERT_TRUE(axes.ok()) << axes.text;
  EXPECT_TRUE(axes.value["kinAxs"].is_array()) << axes.value.dump();
  // The meaning is matched with its case: "main_axis_x" is refused although the axis was added as
  // MAIN_AXIS_X.
  const Answer wrong = machine.read(k1 + "kin-axs", R"({"kinAxs": [{"meaning": "main_axis_x"}]})");
  EXPECT_EQ(wrong.result, dl::DL_INVALID_VALUE) << wrong.text;
  EXPECT_NE(wrong.text.find("Invalid meaning main_axis_x requested"), std::string::npos) << wrong.text;

  // These nodes answer an object of the wrong kind with DL_INVALID_HANDLE, not with the
  // DL_INVALID_ADDRESS that other state nodes use, so the results cannot be merged into one
  // expected value.
  checkOtherKind({{"motion/axs/K1/state/values/actual", dl::DL_INVALID_HANDLE},
                  {"motion/axs/K1/state/values/act-cmd/lim", dl::DL_INVALID_HANDLE},
                  {"motion/axs/K1/state/values/braking-distance-ex", dl::DL_INVALID_HANDLE},
                  {"motion/kin/X1/state/values/actual", dl::DL_INVALID_HANDLE},
                  {"motion/kin/X1/state/values/act-cmd/lim", dl::DL_INVALID_HANDLE},
                  {"motion/kin/X1/state/kin-axs", dl::DL_INVALID_HANDLE}});
  // Without a geometry on the kinematics' frames the pose information is
  // the empty table whatever the argument; the jobs node uses no argument.
  Variant number;
  number.setValue(std::int32_t{7});
  for (const char* tail : {"diag/pose-info-active", "values/act-cmd/functions"}) {
    SCOPED_TRACE(tail);
    const Meta m = metadata(k1 + tail);
    EXPECT_EQ(m.nodeClass, VAR);
    EXPECT_EQ(m.readType, t + tail);
    const Refusal none = readWith(k1 + tail, Variant());
    EXPECT_EQ(none.result, dl::DL_OK);
    const Refusal withNumber = readWith(k1 + tail, number);
    EXPECT_EQ(withNumber.result, dl::DL_OK);
  }
  Variant info;
  // Read once more because readWith keeps only the result and the diagnosis and drops the value.
  ASSERT_EQ(machine.client().readSync(k1 + "diag/pose-info-active", &info, ""), dl::DL_OK);
  ASSERT_EQ(info.getType(), FB);
  // The content is looked at through the generic table type, which needs no generated header for
  // this node's schema.
  const auto* table = reinterpret_cast<const flatbuffers::Table*>(
      flatbuffers::GetRoot<flatbuffers::Table>(static_cast<const std::uint8_t*>(info.getData())));
  // In a FlatBuffers vtable, field n has its entry at 4 + 2n, so 4, 6, 8 and 10 are the first four
  // fields. An offset of 0 means that the field is absent.
  for (flatbuffers::voffset_t field = 4; field <= 10; field += 2) {
    EXPECT_EQ(table->GetOptionalFieldOffset(field), 0) << "field at " << field;
  }

  // The gantry state of a kinematics: no value and no diagnosis.
  Variant value;
  EXPECT_EQ(machine.client().readSync("motion/axs/K1/state/functions/coupling/gantry/state", &value, ""),
            dl::DL_INVALID_VALUE);
  EXPECT_NE(value.getType(), VariantType::STRING);
}

// What the state nodes of an axis and a kinematics answer to the requests a
// client sends them: one row per request, on one booted host.
TEST_F(MotionStateValuesTest, RequestsOfTheAxisAndKinematicsStateNodes) {
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  ASSERT_TRUE(machine.create("motion/kin", "\"K1\"").ok()) << machine.output();
  for (const char* axis : {R"({"name": "X1", "meaning": "MAIN_AXIS_X"})", R"({"name": "X2", "meaning": "MAIN_AXIS_Y"})"}) {
    const Answer added = machine.create("motion/kin/K1/cfg/kin-axs", axis);
    ASSERT_TRUE(added.ok()) << added.text;
  }
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  const std::string x1 = "motion/axs/X1/state/";
  const std::string k1 = "motion/kin/K1/state/";
  std::string zeros = "[0";
  // The first zero is already in the literal, so the loop starts at 1 and adds 15 more. The 16
  // entries are the number that the inPos and inPosACS arguments require; the rows with two
  // entries show the refusal.
  for (int i = 1; i < 16; ++i) zeros += ",0";
  zeros += "]";
  using Check = std::function<void(const Json&)>;
  // One request and what must come of it. An empty text or an empty check means that this part is
  // not compared; the refused rows leave the check empty.
  struct Row {
    std::string address, request;
    DlResult result;
    std::string text;  // the start of the refusal's text
    Check check;
  };
  // The two kin-axs rows send the same acsIndex of 16. With an empty meaning it is refused; with
  // MAIN_AXIS_Y the request succeeds, so the index is not held against a request that names a
  // meaning.
  const std::vector<Row> rows = {
      {x1 + "values/braking-distance-ex", "", dl::DL_OK, "",
       [](const Json& v) {
         // The comparison is on the dumped text, so the order counts: [1,2] would fail.
         EXPECT_EQ(v["selectedTypes"].dump(), "[2,1]") << v.dump();
         EXPECT_FALSE(v["distanceUnit"].get<std::string>().empty()) << v.dump();
         EXPECT_EQ(v["distance"].get<double>(), 0.0) << "at standstill";
       }},
      {x1 + "values/braking-distance-ex", R"({"selectedTypes": [1]})", dl::DL_OK, "",
       [](const Json& v) { EXPECT_EQ(v["distanceType"].dump(), "1") << v.dump(); }},
      {x1 + "values/braking-distance-ex", R"({"selectedTypes": [3]})", dl::DL_SUBMODULE_FAILURE,
       "Could not calculate braking distance! Result: 0xf010000c", {}},
      {x1 + "values/braking-distance-ex", R"({"distanceUnit": "furlong"})", dl::DL_INVALID_VALUE,
       "unsupported unit furlong", {}},
      {x1 + "functions/probe/probe1", R"({"edgeDiffUnit": "m"})", dl::DL_OK, "",
       [](const Json& v) {
         EXPECT_EQ(v["edgeDiffUnit"], "m") << v.dump();
         EXPECT_EQ(v["state"], "idle") << v.dump();
       }},
      {x1 + "diag/exec-cmds", R"({"mainCmds": []})", dl::DL_OK, "",
       [](const Json& v) {
         EXPECT_TRUE(v["mainCmds"].is_array()) << v.dump();
         // This request leaves addCmds out, and the answer does too. The prep-cmds row below does
         // name it and still expects it to be absent.
         EXPECT_FALSE(v.contains("addCmds")) << v.dump();
       }},
      {x1 + "diag/prep-cmds", R"({"mainCmds": [], "addCmds": []})", dl::DL_OK, "",
       [](const Json& v) { EXPECT_FALSE(v.contains("addCmds")) << v.dump(); }},
      // The units a reader names: one value in its own unit, the others as
      // configured; the positions need a unit for each of the 16.
      {k1 + "values/actual", R"({"accUnit": "m/s^2"})", dl::DL_OK, "",
       [](const Json& v) {
         EXPECT_EQ(v["accUnit"], "m/s^2") << v.dump();
         EXPECT_EQ(v["acc"].get<double>(), 0.0) << v.dump();
         // The request named one unit only, yet the whole table is answered: 16 positions, a unit
         // for each of them and a velocity unit from the configuration.
         EXPECT_EQ(v["pos"].size(), 16u) << v.dump();
         EXPECT_EQ(v["posUnits"].size(), 16u) << v.dump();
         EXPECT_FALSE(v["velUnit"].get<std::string>().empty()) << v.dump();
       }},
      {k1 + "values/ipo", R"({"posUnits": ["mm", "mm", "mm", "mm", "mm", "mm"]})", dl::DL_INVALID_VALUE,
       "invalid number of requested kinematics position units given (required 16, found 6)", {}},
      // A set that was never validated has nothing to complain about.
      {k1 + "coord-systems/mcs/S1", "", dl::DL_OK, "",
       [](const Json& v) {
         EXPECT_EQ(v["valid"], true) << v.dump();
         // No diagnoses at all and an empty list of them count as the same answer.
         EXPECT_TRUE(!v.contains("diagnoses") || v["diagnoses"].empty()) << v.dump();
       }},
      // The meaning is the entries' key, which the schema makes required.
      {k1 + "kin-axs", R"({"kinAxs": [{"meaning": "", "acsIndex": 16}]})", dl::DL_INVALID_VALUE,
       "Invalid acsIndex 16 requested", {}},
      {k1 + "kin-axs", R"({"kinAxs": [{"meaning": "MAIN_AXIS_Y", "acsIndex": 16}]})", dl::DL_OK, "",
       [](const Json& v) { EXPECT_TRUE(v["kinAxs"].is_array()) << v.dump(); }},
      {k1 + "values/coord-transform", R"({"inPos": )" + zeros + R"(, "inCoordSys": "acs"})", dl::DL_INVALID_VALUE,
       "invalid inCoordSys acs, expect 'PCS', 'WCS', 'MCS' or 'ACS'", {}},
      {k1 + "values/coord-transform", R"({"inPos": [0, 0]})", dl::DL_TYPE_MISMATCH,
       "require 16 double values in inPos, but found 2", {}},
      {k1 + "values/coord-transform", R"({"inPos": )" + zeros + "}", dl::DL_OK, "",
       [](const Json& v) {
         // The request names neither system, so the answer shows the defaults that were filled in:
         // from PCS to ACS. They are in upper case, the only spelling accepted; the row with "acs"
         // is refused.
         EXPECT_EQ(v["inCoordSys"], "PCS") << v.dump();
         EXPECT_EQ(v["outCoordSys"], "ACS") << v.dump();
         EXPECT_EQ(v["outPos"].size(), 16u) << v.dump();
       }},
      // A given position with an empty list of unit names is in the
      // kinematics' units and reaches the kernel, which has no joint
      // transformation to take it; without the list it is refused.
      {k1 + "values/joint-poses", R"({"acsInputType": 2, "inPosACS": {"units": [], "pos": )" + zeros + "}}",
       dl::DL_CREATION_FAILED, "cmd returnValue: 0xf0100015", {}},
      {k1 + "values/joint-poses", R"({"acsInputType": 2, "inPosACS": {"pos": )" + zeros + "}}",
       dl::DL_TYPE_MISMATCH, "unitsACS missing in inPosACS", {}},
      {k1 + "values/joint-poses", R"({"acsInputType": 2, "inPosACS": {"pos": [1, 2]}})", dl::DL_TYPE_MISMATCH,
       "require 16 double values in inPosACS, but found 2", {}},
      // The kinematics has no joint transformation: the kernel's failure.
      {k1 + "values/joint-poses", R"({"acsInputType": 1})", dl::DL_CREATION_FAILED, "cmd returnValue: 0xf0100015",
       {}},
      {"motion/state/units", R"({"units": [{"objType": "rotational"}]})", dl::DL_OK, "",
       [](const Json& v) {
         // ASSERT returns from the lambda, which is possible because Check returns void. It keeps
         // the loop below from running over something that is not a list.
         ASSERT_TRUE(v["units"].is_array()) << v.dump();
         // An empty list would let the loop below pass without comparing anything.
         EXPECT_FALSE(v["units"].empty());
         for (const auto& u : v["units"]) {
           // The request filters by object type, and units that serve both types belong to the
           // selection. A purely linear unit in the answer fails the test.
           EXPECT_TRUE(u["objType"] == "rotational" || u["objType"] == "linear+rotational") << u.dump();
         }
       }},
  };
  for (const Row& row : rows) {
    // Several rows share an address, so the request is part of the trace; otherwise a failure
    // could not be matched to its row.
    SCOPED_TRACE(row.address + " " + row.request);
    const Answer a = machine.read(row.address, row.request);
    EXPECT_EQ(a.result, row.result) << a.text;
    if (!row.text.empty()) {
      // The text is searched for at any position because an answer's text starts with the name of
      // the result, ahead of the diagnosis.
      EXPECT_NE(a.text.find(row.text), std::string::npos) << a.text;
    }
    // Calling an empty std::function throws, hence the first condition. The second keeps the
    // checks away from a refused answer, which need not have the fields they look up.
    if (row.check && a.ok()) row.check(a.value);
  }
}

TEST_F(MotionStateValuesTest, TheSystemStateNodesOfTheBoot) {
  const std::string s = "motion/state/";
  checkNodes({
      {s + "boot-state", VAR, "types/motion/state/boot-state", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for boot state)", STATE},
      {s + "boot-times", VAR, "types/motion/state/boot-times", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for boot times)", STATE},
      {s + "diag-info", VAR, "types/motion/state/diag-info", true, FB, dl::DL_OK,
       "Invalid type given (expected flatbuffer for diagnosis info)", STATE},
      {s + "init-finished", VAR, "types/datalayer/bool8", true, VariantType::BOOL8, dl::DL_OK, "", 0},
  });

  // After a successful boot the step is the count and the text says so.
  const Answer state = machine.read(s + "boot-state");
  ASSERT_TRUE(state.ok()) << state.text;
  EXPECT_EQ(state.value["text"], "Booting finished") << state.value.dump();
  // Comparing the two fields keeps this test independent of how many steps a boot has. The next
  // line rules out that they agree only because both are 0.
  EXPECT_EQ(state.value["actStep"], state.value["maxSteps"]) << state.value.dump();
  EXPECT_GT(state.value["maxSteps"].get<int>(), 0) << state.value.dump();
  EXPECT_EQ(machine.read(s + "init-finished").value["value"], true);

  // A request table is a field mask: only the end time stamp comes back
  // (an absent number reads as its default).
  const Answer all = machine.read(s + "boot-times");
  ASSERT_TRUE(all.ok()) << all.text;
  // The full read comes first to show that the elapsed time is above 0 and the start time is
  // present. Only then do the 0 and the missing start time further down prove that the request
  // masked them.
  EXPECT_GT(all.value["elapsedTime"].get<double>(), 0.0) << all.value.dump();
  EXPECT_FALSE(all.value["startTimeStamp"].get<std::string>().empty()) << all.value.dump();
  const Answer times = machine.read(s + "boot-times", R"({"endTimeStamp": ""})");
  ASSERT_TRUE(times.ok()) << times.text;
  EXPECT_FALSE(times.value["endTimeStamp"].get<std::string>().empty()) << times.value.dump();
  EXPECT_EQ(times.value["elapsedTime"].get<double>(), 0.0) << times.value.dump();
  EXPECT_FALSE(times.value.contains("startTimeStamp")) << times.value.dump();

  // The tool data folder answers its metadata and nothing else.
  const Meta folder = metadata("motion/cfg/functions/tool-data");
  ASSERT_EQ(folder.result, dl::DL_OK);
  EXPECT_EQ(folder.nodeClass, dl::NodeClass_Folder);
  // The flags default to false, so they mean something only because the result and the node class
  // were checked before.
  EXPECT_FALSE(folder.read);
  EXPECT_FALSE(folder.write);
  const Refusal read = readWith("motion/cfg/functions/tool-data", Variant());
  // The folder exists, so the read is refused as unsupported and not as an invalid address.
  EXPECT_EQ(read.result, dl::DL_UNSUPPORTED);
  EXPECT_EQ(read.text.rfind("not implemented", 0), 0u) << read.text;
}

}  // namespace
}  // namespace machine_test
