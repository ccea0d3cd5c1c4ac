// The axis profile's nodes as a client meets them on the booted machine:
// the system nodes, the profile list, category and configuration nodes and
// the save and load nodes, each family a table on one host, in Running and
// in Configuration, with the answers a refusal carries and the metadata.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include "metadata_generated.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace machine_test {
namespace {

using comm::datalayer::DlResult;
namespace dl = comm::datalayer;

// The main code run() expects of a refusal unless a row gives its own. Saving and loading the
// ghost profile give their own, as those two refusals carry another main code.
constexpr std::uint32_t NODE_MAIN = 0x090F0003;

// Each table row is one request plus the answer it must get. run() sends it and compares, runAll()
// goes through a table in order, and checkMetadata() does the same job for a node's description.
// The helpers return void because gtest's ASSERT macros leave the function they stand in. Callers
// therefore wrap them in ASSERT_NO_FATAL_FAILURE, or a fatal failure would end the helper only and
// the test would go on.
class AxisprofileNodesTest : public MachineSteps {
 protected:
  // CREATE turns the row's text into a typed value, while CREATE_NONE sends an untouched Variant
  // and ignores the text. The nodes tell the two apart: the state command answers a number with
  // DL_TYPE_MISMATCH and no value with DL_INVALID_VALUE.
  enum Op { CREATE, CREATE_NONE, WRITE, READ, REMOVE };
  // Rows are filled by position, so a new field belongs at the end with a default, as `main` is,
  // or the existing rows shift. Which fields count depends on the result: a refusal is checked
  // against detail, text and main, a success against expect only.
  struct Row {
    Op op;
    std::string address;
    std::string value;     // written or created; a read's request data
    DlResult result;
    std::uint32_t detail;  // of a refusal
    std::string text;      // of a refusal, its start
    // Left empty, a success is checked by its result alone, which suits writes whose effect a
    // later READ row shows.
    std::string expect;    // fields an answer holds (a JSON object's subset)
    std::uint32_t main = NODE_MAIN;
  };

  // Goes to the client directly, so that no text has to be converted to a value first. The Variant
  // serves both ways: it is sent empty and afterwards holds either the node's answer or its
  // diagnosis.
  Answer createWithoutValue(const std::string& address) {
    Answer a;
    Variant value;
    a.result = machine.client().createSync(address, &value, "");
    // DlResult codes below zero are failures; run() draws the same line, so both agree on when a
    // diagnosis is expected.
    if (static_cast<int32_t>(a.result) < 0) {
      a.text = diagnosisText(value);
    } else if (value.getType() == VariantType::STRING) {
      // Stored under "value", where a row such as {"value": "Saving finished."} looks for it. An
      // answer of another type leaves a.value without that field, and such a row then fails.
      a.value["value"] = value.getString();
    }
    return a;
  }

  // Turns a refusal's binary diagnosis into JSON with the field names run() reads, so that direct
  // client calls can be checked like those made through the machine's helpers. It returns an empty
  // text when the value is no valid diagnosis, and run() then fails for want of a brace.
  static std::string diagnosisText(const Variant& value) {
    if (value.getType() != VariantType::FLATBUFFERS) return {};
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    // FlatBuffers accessors follow offsets without checking them, so the buffer is verified before
    // GetRoot. The nullptr means that no file identifier is asked for.
    if (!verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return {};
    const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
    Json j;
    j["mainDiagnosisCode"] = d->mainDiagnosisCode();
    j["detailedDiagnosisCode"] = d->detailedDiagnosisCode();
    // A string field absent from a FlatBuffers table reads as a null pointer, so it is tested
    // before str().
    j["dynamicDescription"] = d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
    return " " + j.dump();
  }

  // Sends one row and checks its answer. The result is compared first and fatally, because it
  // decides how the remaining fields are to be read.
  void run(const Row& row) {
    SCOPED_TRACE(row.address + " " + row.value);
    Answer a;
    switch (row.op) {
      case CREATE: a = machine.create(row.address, row.value); break;
      case CREATE_NONE: a = createWithoutValue(row.address); break;
      case WRITE: a = machine.write(row.address, row.value); break;
      case READ: a = machine.read(row.address, row.value); break;
      case REMOVE: a = remove(row.address); break;
    }
    ASSERT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
    if (static_cast<int32_t>(a.result) < 0) {
      // The diagnosis may stand behind other text, so the JSON is taken from the first brace on.
      // Without a brace there is nothing to compare, hence the fatal check.
      const size_t brace = a.text.find('{');
      ASSERT_NE(brace, std::string::npos) << a.text;
      const Json d = Json::parse(a.text.substr(brace), nullptr, false);
      // A code missing from the diagnosis reads as 0 and so fails against the row's non-zero code.
      EXPECT_EQ(d.value("mainDiagnosisCode", 0u), row.main) << a.text;
      EXPECT_EQ(d.value("detailedDiagnosisCode", 0u), row.detail) << a.text;
      const std::string text = d.value("dynamicDescription", std::string());
      // rfind with position 0 matches at the start only, so this is a prefix test. "profile ghost
      // not found" fits "profile ghost not found ,DLResult: DL_INVALID_HANDLE"; the part behind it
      // is checked next.
      EXPECT_EQ(text.rfind(row.text, 0), 0u) << a.text;
      // Every refusal names its result behind the text.
      EXPECT_NE(text.find(std::string(" ,DLResult: ") + a.result.toString()), std::string::npos) << a.text;
    } else if (!row.expect.empty()) {
      const Json want = Json::parse(row.expect);
      EXPECT_TRUE(jsonContains(a.value, want)) << a.value.dump() << " lacks " << want.dump();
    }
  }

  // Stops at the first row that fails fatally, since later rows may build on earlier ones: X3's
  // category, for example, is written by one row and read back by the next.
  void runAll(const std::vector<Row>& rows) {
    for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(run(row));
  }

  // What checkMetadata() compares for one node. The four flags follow the order read, write,
  // create, remove, and the description must match in full, not just at its start.
  struct Meta {
    std::string address;
    int nodeClass;
    bool read, write, create, remove;
    // Expected of the create, read and write references alike, even where the node does not allow
    // that operation: opstate/actual can only be read, yet its three references name the string
    // type.
    std::string type;  // every way names it
    std::string description;
  };

  void checkMetadata(const Meta& m) {
    SCOPED_TRACE(m.address);
    Variant value;
    ASSERT_EQ(machine.client().metadataSync(m.address, &value, ""), dl::DL_OK);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
    const auto* meta = flatbuffers::GetRoot<dl::Metadata>(value.getData());
    EXPECT_EQ(static_cast<int>(meta->nodeClass()), m.nodeClass);
    ASSERT_NE(meta->operations(), nullptr);
    EXPECT_EQ(meta->operations()->read(), m.read);
    EXPECT_EQ(meta->operations()->write(), m.write);
    EXPECT_EQ(meta->operations()->create(), m.create);
    // The generated accessor has a trailing underscore because delete is a C++ keyword.
    EXPECT_EQ(meta->operations()->delete_(), m.remove);
    // Expected false even for opstate/cmd, which this test browses successfully: the broker
    // answers the browse, not the node.
    EXPECT_FALSE(meta->operations()->browse());
    ASSERT_NE(meta->description(), nullptr);
    EXPECT_EQ(meta->description()->str(), m.description);
    // The address of the description has to be present and empty; a missing field would fail here.
    ASSERT_NE(meta->descriptionUrl(), nullptr);
    EXPECT_EQ(meta->descriptionUrl()->str(), "");
    std::vector<std::string> kinds;
    // Absent references skip the loop and leave `kinds` empty, so the comparison behind it reports
    // them instead of a null access.
    for (size_t i = 0; meta->references() != nullptr && i < meta->references()->size(); ++i) {
      const auto* r = meta->references()->Get(i);
      kinds.push_back(r->type()->str());
      EXPECT_EQ(r->targetAddress()->str(), m.type) << r->type()->str();
    }
    // The order counts as well as the content: exactly these three references, sorted by name.
    EXPECT_EQ(kinds, (std::vector<std::string>{"createType", "readType", "writeType"}));
  }

  // The axis profile alone in `state`, the motion system left in
  // Configuration first so that it lets its profiles go.
  void axisprofileTo(const std::string& state, const std::string& at = "axisprofile/system/opstate/cmd") {
    // The command takes a JSON string, hence the added quotes: Booting is sent as "Booting". An
    // accepted command does not mean that the state is reached, so the actual state is polled
    // afterwards.
    const Answer asked = machine.create(at, "\"" + state + "\"");
    ASSERT_TRUE(asked.ok()) << asked.text;
    // Booting is passed through and ends in Running, so waiting for Booting itself could miss it.
    // The one caller that asks for it starts in Configuration, so a Running seen here cannot be
    // left over from before the command.
    const std::string until = state == "Booting" ? "Running" : state;
    ASSERT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") == until; }, kEventCapMs))
        << machine.text("axisprofile/system/opstate/actual") << machine.output();
  }
};

// The sections share one machine and depend on their order. The tables for Running come first,
// because they expect creating and removing profiles to fail; only then are the motion system and
// the axis profile taken to Configuration. X3 exists in that last part alone and is removed before
// the profiles boot again.
TEST_F(AxisprofileNodesTest, EveryFamilyAnswersAsItsClientsExpect) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  const std::string sys = "axisprofile/system";
  const std::string x1 = "axisprofile/profiles/X1";
  // No step creates this profile, so its addresses stand for an unknown one throughout. The
  // refusals differ by node: reading its configuration gives DL_INVALID_HANDLE, writing it
  // DL_INVALID_ADDRESS, and saving it DL_SUBMODULE_FAILURE.
  const std::string ghost = "axisprofile/profiles/ghost";
  const std::string cfgType = "types/axisprofile/profiles/cfg";

  // ---- system nodes, Running ----
  // The node lists the states by number; the broker answers every browse
  // in name order.
  EXPECT_EQ(machine.browse(sys + "/opstate/cmd"),
            (std::vector<std::string>{"Booting", "Configuration", "Error", "Running"}));
  {
    // Two profiles: 1 + (222000 + 800 * 2) / 1000 seconds.
    const Answer timeout = machine.read(sys + "/boot-timeout");
    ASSERT_TRUE(timeout.ok()) << timeout.text;
    EXPECT_EQ(timeout.value.value("type", std::string()), "double") << timeout.value.dump();
    // The value depends on the number of configured profiles. By the formula above a third would
    // make it 1 + (222000 + 800 * 3) / 1000 = 225.4, so this number has to change with the
    // machine's configuration.
    EXPECT_NEAR(timeout.value.value("value", 0.0), 224.6, 1e-9) << timeout.value.dump();
    const Answer boot = machine.read(sys + "/boot-state");
    ASSERT_TRUE(boot.ok()) << boot.text;
    EXPECT_EQ(boot.value.value("text", std::string()), "Booting finished") << boot.value.dump();
    EXPECT_GT(boot.value.value("numberOfSteps", 0u), 0u) << boot.value.dump();
    // The two defaults differ on purpose of the check: with both fields missing, 0 is compared
    // with 1 and fails, where equal defaults would pass.
    EXPECT_EQ(boot.value.value("currentStep", 0u), boot.value.value("numberOfSteps", 1u)) << boot.value.dump();
    // A request table with only the text asks for the text alone.
    flatbuffers::FlatBufferBuilder request;
    // The string is built before StartTable because FlatBuffers does not allow another object to
    // be started inside an open table.
    const auto empty = request.CreateString("");
    const auto start = request.StartTable();
    // The 4 is a vtable offset, not an index: two 16-bit sizes open the vtable, so its first field
    // is at 4 and the next ones at 6 and 8. The checks on the answer use the same offsets.
    request.AddOffset(4, empty);
    request.Finish(flatbuffers::Offset<flatbuffers::Table>(request.EndTable(start)));
    Variant filtered;
    filtered.setFlatbuffers(request.GetBufferPointer(), request.GetSize());
    // The Variant holds the request on the way in and the answer on the way out, so its type is
    // checked anew before it is read as a table.
    ASSERT_EQ(machine.client().readSync(sys + "/boot-state", &filtered, ""), dl::DL_OK);
    ASSERT_EQ(filtered.getType(), VariantType::FLATBUFFERS);
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(filtered.getData());
    ASSERT_NE(table->GetPointer<const flatbuffers::String*>(4), nullptr);
    EXPECT_EQ(table->GetPointer<const flatbuffers::String*>(4)->str(), "Booting finished");
    // CheckField tells whether a field was written at all. Reading the number instead could not
    // tell a field left out from one that holds its default.
    EXPECT_FALSE(table->CheckField(6));
    EXPECT_FALSE(table->CheckField(8));
    // Request data of another kind is refused with an empty value.
    Variant other;
    other.setValue(static_cast<int32_t>(1));
    EXPECT_EQ(machine.client().readSync(sys + "/boot-state", &other, ""), dl::DL_TYPE_MISMATCH);
    // An empty value is a given value: refused like any other that is not
    // the table, and, at the state command, like any that is not a string.
    Variant emptyFilter;
    ASSERT_GE(static_cast<int32_t>(emptyFilter.setType(VariantType::EMPTY)), 0);
    EXPECT_EQ(machine.client().readSync(sys + "/boot-state", &emptyFilter, ""), dl::DL_TYPE_MISMATCH);
    Variant emptyState;
    // Setting the type to EMPTY makes a difference: at this same node the untouched Variant of
    // createWithoutValue() gets DL_INVALID_VALUE in the table below, this one DL_TYPE_MISMATCH.
    ASSERT_GE(static_cast<int32_t>(emptyState.setType(VariantType::EMPTY)), 0);
    EXPECT_EQ(machine.client().createSync(sys + "/opstate/cmd", &emptyState, ""), dl::DL_TYPE_MISMATCH);
    // A refused command must not have moved the state machine, and the tables that follow rely on
    // Running.
    EXPECT_EQ(machine.text(sys + "/opstate/actual"), "Running");
  }
  // The state command refuses in two stages: 5 fails as no string, "Idle" is a string but fails as
  // a state. The address with /any behaves alike. The create without a value has no text of its
  // own, so its description begins directly with the result's suffix.
  ASSERT_NO_FATAL_FAILURE(runAll({
      {READ, sys + "/opstate/actual", "", dl::DL_OK, 0, "", R"({"type": "string", "value": "Running"})"},
      {CREATE, sys + "/opstate/cmd", "5", dl::DL_TYPE_MISMATCH, 0x0C580001, "Data is not a string", ""},
      {CREATE, sys + "/opstate/cmd/any", R"({"type": "int32", "value": 5})", dl::DL_TYPE_MISMATCH, 0x0C580001,
       "Data is not a string", ""},
      {CREATE_NONE, sys + "/opstate/cmd", "", dl::DL_INVALID_VALUE, 0x0C580001, " ,DLResult: ", ""},
      {CREATE, sys + "/opstate/cmd", R"("Idle")", dl::DL_SUBMODULE_FAILURE, 0x0C580050,
       "Request profile state failed", ""},
      {CREATE, sys + "/opstate/cmd/any", R"("Idle")", dl::DL_SUBMODULE_FAILURE, 0x0C580050,
       "Request profile state failed", ""},
      {READ, sys + "/opstate/cmd", "", dl::DL_INVALID_VALUE, 0x0C580000, "not implemented", ""},
      {WRITE, sys + "/opstate/actual", R"("Running")", dl::DL_INVALID_VALUE, 0x0C580000, "not implemented", ""},
      {WRITE, sys + "/boot-timeout", "1.5", dl::DL_INVALID_VALUE, 0x0C580000, "not implemented", ""},
      {CREATE, sys + "/boot-state", R"("x")", dl::DL_INVALID_VALUE, 0x0C580000, "not implemented", ""},
  }));

  // ---- profile list, category and configuration, Running ----
  EXPECT_EQ(machine.browse("axisprofile/profiles"), (std::vector<std::string>{"X1", "X2"}));
  // Refused creates here fail at different stages. X3 is a good name and is refused for the state,
  // while "2axis", "a-b" and a name of 33 characters are refused for the name, with another code.
  // A table without a name is refused before either.
  ASSERT_NO_FATAL_FAILURE(runAll({
      {READ, x1 + "/cfg/profile-category", "", dl::DL_OK, 0, "", R"({"category": "CATEGORY_DRIVE"})"},
      {READ, x1 + "/cfg", "", dl::DL_OK, 0, "",
       R"({"profile": {"name": "X1", "type": "CANopen_over_Ethercat"}, "deviceName": "Drive1",
           "deviceAddress": 1001, "driveNumber": 0, "category": {"category": "CATEGORY_DRIVE"},
           "inputBuffer": "fieldbuses/ethercat/master/instances/m1/realtime_data/input"})"},
      {READ, ghost + "/cfg", "", dl::DL_INVALID_HANDLE, 0x0C580006, "profile ghost not found", ""},
      {READ, ghost + "/cfg/profile-category", "", dl::DL_INVALID_HANDLE, 0x0C580006, "profile ghost not found", ""},
      {WRITE, x1 + "/cfg/profile-category", "{}", dl::DL_TYPE_MISMATCH, 0x0C580200, "check Field Present failed",
       ""},
      // Profiles are made and removed in Configuration only: the cycle's
      // walk over the profiles runs without a lock.
      {CREATE, "axisprofile/profiles", R"({"name": "X3", "type": "CANopen_over_Ethercat"})", dl::DL_CREATION_FAILED,
       0x0C580060, "create profile failed", ""},
      {REMOVE, x1, "", dl::DL_FAILED, 0x0C580070, "delete profile name X1 failed", ""},
      // The name rules come before the state.
      {CREATE, "axisprofile/profiles", R"({"name": "2axis", "type": "CANopen_over_Ethercat"})",
       dl::DL_INVALID_VALUE, 0x0C580004,
       "profile2axis, name should begins with alphabetic character or Unicode character ,DLResult: DL_INVALID_VALUE",
       ""},
      {CREATE, "axisprofile/profiles", R"({"name": "a-b", "type": "CANopen_over_Ethercat"})", dl::DL_INVALID_VALUE,
       0x0C580004, "profile a-b, name should be alphanumerics or _", ""},
      {CREATE, "axisprofile/profiles", R"({"name": "a23456789012345678901234567890123", "type": 2})",
       dl::DL_INVALID_VALUE, 0x0C580004,
       "profile a23456789012345678901234567890123, name should less than 32characters", ""},
      {CREATE, "axisprofile/profiles", R"({"type": "CANopen_over_Ethercat"})", dl::DL_TYPE_MISMATCH, 0x0C580200,
       "extract flatbuffer failed", ""},
      {READ, "axisprofile/profiles", "", dl::DL_INVALID_VALUE, 0x0C580000, "not implemented", ""},
      {CREATE, x1 + "/cfg", "{}", dl::DL_INVALID_VALUE, 0x0C580000, "not implemented", ""},
  }));
  {
    // The configuration read back is written back as it stands; with
    // another profile's name it is not this profile's.
    const Answer cfg = machine.read(x1 + "/cfg");
    ASSERT_TRUE(cfg.ok()) << cfg.text;
    Json other = cfg.value;
    // Each variant starts from the configuration just read and breaks one thing, so that a refusal
    // can be traced to that one change.
    other["profile"]["name"] = "X2";
    Json noBuffer = cfg.value;
    noBuffer.erase("inputBuffer");
    // An entry the mapping would refuse refuses the whole configuration,
    // which the profile keeps as it was.
    Json badValue = cfg.value;
    // The changed device name is a marker. Had a refused write been taken in part, the final READ
    // would show "Other" instead of "Drive1".
    badValue["deviceName"] = "Other";
    badValue["inputMapping"]["entries"].push_back(
        Json{{"valueId", "nonsense"}, {"valueUri", "Drive1.Nothing"}, {"mappingType", "BASE"}, {"mandatory", false}});
    Json badGroup = cfg.value;
    badGroup["deviceName"] = "Other";
    badGroup["outputMapping"]["entries"][0]["mappingType"] = "UNKNOWN";
    // The unchanged configuration goes first, which proves that writing is possible in Running and
    // that the later refusals come from the content.
    ASSERT_NO_FATAL_FAILURE(runAll({
        {WRITE, x1 + "/cfg", cfg.value.dump(), dl::DL_OK, 0, "", ""},
        {READ, x1 + "/cfg", "", dl::DL_OK, 0, "", cfg.value.dump()},
        {WRITE, x1 + "/cfg", other.dump(), dl::DL_INVALID_VALUE, 0x0C580003, "extract data not consistent", ""},
        {WRITE, x1 + "/cfg", noBuffer.dump(), dl::DL_TYPE_MISMATCH, 0x0C580200, "check flatbuffer failed", ""},
        {WRITE, x1 + "/cfg", badValue.dump(), dl::DL_TYPE_MISMATCH, 0x0C580200, "check flatbuffer failed", ""},
        {WRITE, x1 + "/cfg", badGroup.dump(), dl::DL_TYPE_MISMATCH, 0x0C580200, "check flatbuffer failed", ""},
        {READ, x1 + "/cfg", "", dl::DL_OK, 0, "", cfg.value.dump()},
    }));
    // A profile that does not exist names no type: the value is X1's.
    Variant value;
    std::string error;
    // The client call needs a typed value, and the type is looked up at an existing node. X1's
    // value can be sent to ghost because both addresses stand for the same kind of configuration.
    ASSERT_TRUE(machine::parseValue(machine.client(), machine.converter(), x1 + "/cfg", "writeType", cfg.value.dump(),
                                    value, error))
        << error;
    EXPECT_EQ(machine.client().writeSync(ghost + "/cfg", &value, ""), dl::DL_INVALID_ADDRESS);
    // The write leaves its diagnosis in the Variant that carried the configuration.
    EXPECT_NE(diagnosisText(value).find("profile ghost not found ,DLResult: DL_INVALID_ADDRESS"), std::string::npos)
        << diagnosisText(value);
  }

  // ---- single mapping values, Running ----
  {
    const Answer statusword = machine.read(x1 + "/cfg/input-mapping/statusword");
    ASSERT_TRUE(statusword.ok()) << statusword.text;
    EXPECT_EQ(statusword.value.value("type", std::string()), "string") << statusword.value.dump();
    // The text comes from the machine's configuration, so the check asks only that the statusword
    // is mapped.
    EXPECT_FALSE(statusword.value.value("value", std::string()).empty()) << statusword.value.dump();
    // A single value is an item of its wildcard registration: the broker
    // lists what is registered below it, which is nothing.
    Variant names;
    ASSERT_EQ(machine.client().browseSync(x1 + "/cfg/input-mapping/statusword", &names, ""), dl::DL_OK);
    EXPECT_EQ(names.getType(), VariantType::ARRAY_STRING);
    EXPECT_EQ(names.getCount(), 0u);
  }
  // An unknown id such as "foo" is no error when read: it answers an empty text, just as an
  // unmapped output does. Only writing it is refused, which the Configuration part shows.
  ASSERT_NO_FATAL_FAILURE(runAll({
      {READ, x1 + "/cfg/input-mapping/foo", "", dl::DL_OK, 0, "", R"({"type": "string", "value": ""})"},
      {READ, x1 + "/cfg/output-mapping/user-pdo-output1", "", dl::DL_OK, 0, "", R"({"type": "string", "value": ""})"},
      {READ, ghost + "/cfg/input-mapping/statusword", "", dl::DL_INVALID_HANDLE, 0x0C580006, "profile ghost not found",
       ""},
      {WRITE, ghost + "/cfg/output-mapping/controlword", R"("x")", dl::DL_INVALID_HANDLE, 0x0C580006,
       "profile ghost not found", ""},
      {CREATE, x1 + "/cfg/input-mapping/statusword", R"("x")", dl::DL_INVALID_VALUE, 0x0C580000, "not implemented", ""},
  }));

  // ---- save, load and make-persistent, Running ----
  ASSERT_NO_FATAL_FAILURE(runAll({
      {CREATE_NONE, x1 + "/cfg/save", "", dl::DL_OK, 0, "", R"({"value": "Saving finished."})"},
      {CREATE_NONE, x1 + "/cfg/load", "", dl::DL_OK, 0, "", R"({"value": "Loading finished."})"},
      {CREATE_NONE, sys + "/config/save", "", dl::DL_OK, 0, "", R"({"value": "Saving finished."})"},
      {CREATE_NONE, ghost + "/cfg/save", "", dl::DL_SUBMODULE_FAILURE, 0x0C580041, "backup or restore failed", "",
       0x080F0E00},
      {CREATE_NONE, ghost + "/cfg/load", "", dl::DL_SUBMODULE_FAILURE, 0x0C580040, "backup or restore failed", "",
       0x080F0E00},
      {READ, x1 + "/cfg/save", "", dl::DL_INVALID_VALUE, 0x0C580000, "not implemented", ""},
      {WRITE, "axisprofile/admin/cfg/load", R"("x")", dl::DL_INVALID_VALUE, 0x0C580000, "not implemented", ""},
      {REMOVE, "axisprofile/admin/cfg/make-persistent/X1", "", dl::DL_INVALID_VALUE, 0x0C580000, "not implemented",
       ""},
  }));
  // The load must have brought back the same drive, with no trace of the "Other" from the refused
  // writes.
  EXPECT_EQ(machine.read(x1 + "/cfg").value["deviceName"], "Drive1");
  {
    // A string value is the file to save to (within the active
    // configuration); a value of another type leaves the manager its default.
    const Answer toPath = machine.create(x1 + "/cfg/save", R"("x1-copy.json")");
    ASSERT_EQ(toPath.result, dl::DL_OK) << toPath.text;
    EXPECT_EQ(toPath.value.value("value", std::string()), "Saving finished.");
    // The path given was relative, so finding the file here shows which directory it is resolved
    // against.
    EXPECT_TRUE(std::filesystem::exists(machine.active() + "/x1-copy.json"));
    Variant number;
    number.setValue(int32_t{7});
    ASSERT_EQ(machine.client().createSync(sys + "/config/save", &number, ""), dl::DL_OK);
    // The int32 sent has been replaced by the answer; the type is checked fatally because
    // getString() is meaningful for a string only.
    ASSERT_EQ(number.getType(), VariantType::STRING);
    EXPECT_STREQ(number.getString(), "Saving finished.");
  }

  // ---- metadata of every family ----
  const Meta metas[] = {
      {sys + "/opstate/actual", 3, true, false, false, false, "types/datalayer/string",
       "actual value of the axisprofile state machine"},
      {sys + "/opstate/cmd", 6, false, false, true, false, "types/datalayer/string",
       "command value for the axisprofile state machine"},
      {sys + "/opstate/cmd/any", 6, false, false, true, false, "types/datalayer/string",
       "command value for the axisprofile state machine"},
      {sys + "/boot-state", 3, true, false, false, false, "types/axisprofile/system/boot-state",
       "current booting state"},
      {sys + "/boot-timeout", 3, true, false, false, false, "types/datalayer/double", "booting timeout in seconds"},
      {sys + "/config/save", 6, false, false, true, false, "types/datalayer/string", "save all axisprofile"},
      {sys + "/config/load", 6, false, false, true, false, "types/datalayer/string", "load all axisprofile"},
      {"axisprofile/admin/cfg/save", 6, false, false, true, false, "types/datalayer/persistence_param",
       "save data of comm.axisprofile"},
      {"axisprofile/admin/cfg/load", 6, false, false, true, false, "types/datalayer/persistence_param",
       "load data of comm.axisprofile"},
      {"axisprofile/admin/cfg/make-persistent/X1", 6, false, false, true, false, "types/datalayer/persistence_param",
       "Make changes of a single axisprofile object persistent"},
      {"axisprofile/profiles", 5, false, false, true, true, "types/axisprofile/profiles", "name of profile"},
      {x1, 5, false, false, true, true, "types/axisprofile/profiles", "name of profile"},
      {x1 + "/cfg", 3, true, true, false, false, cfgType, "Profile configuration node"},
      {x1 + "/cfg/profile-category", 3, true, true, false, false, cfgType + "/profile-category", "profile category"},
      {x1 + "/cfg/save", 6, false, false, true, false, "types/datalayer/string", "save single axisprofile"},
      {x1 + "/cfg/load", 6, false, false, true, false, "types/datalayer/string", "load single axisprofile"},
      {x1 + "/cfg/input-mapping/statusword", 3, true, true, false, false, "types/datalayer/string",
       "Mandatory, the statusword is cyclically transmitted from drive to controller."},
      {x1 + "/cfg/input-mapping/foo", 3, true, true, false, false, "types/datalayer/string",
       "Optional, unknown profile variable."},
      {x1 + "/cfg/output-mapping/torque-low-velocity-limit", 3, true, true, false, false, "types/datalayer/string",
       "Optional, the low velocity limit for torque mode, when you use the function of Torque/Force Control with "
       "velocity limit Mode, it must be configured."},
  };
  for (const Meta& m : metas) ASSERT_NO_FATAL_FAILURE(checkMetadata(m));
  {
    Variant missing;
    // An unknown profile has no metadata, whereas an unknown mapping id below an existing profile
    // has: "foo" is described in the table above as an unknown variable.
    EXPECT_EQ(machine.client().metadataSync(ghost, &missing, ""), dl::DL_INVALID_HANDLE);
  }

  // ---- a load changes only what the requester may write ----
  ASSERT_TRUE(machine.connect({"kelvane-automation.datalayer.x", "datalayer.types"})) << machine.output();
  // This connection holds limited rights, so each of the three load nodes has to refuse it.
  for (const std::string& node : {sys + "/config/load", x1 + "/cfg/load", std::string("axisprofile/admin/cfg/load")}) {
    // The admin node takes a table of path, id and phase, and the type is named explicitly for the
    // conversion. The other two nodes work without a value.
    Answer loaded = node.find("/admin/") != std::string::npos
                        ? machine.create(node, Json{{"configurationPath", machine.active()}, {"id", "whole"}, {"phase", "LOAD"}}.dump(),
                                         "types/datalayer/persistence_param")
                        : createWithoutValue(node);
    EXPECT_EQ(loaded.result, dl::DL_SEC_UNAUTHORIZED) << node << ": " << loaded.text;
  }
  // Connects again with the default rights, which the creates, writes and removals below need.
  ASSERT_TRUE(machine.connect()) << machine.output();

  // ---- Configuration: profiles made, changed and removed ----
  {
    const Answer asked = machine.create("motion/cmd/opstate", "\"Configuration\"");
    ASSERT_TRUE(asked.ok()) << asked.text;
    // The axis profile is asked only once the motion system has arrived, because the command
    // returns before the change is complete.
    ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Configuration"; }, kEventCapMs));
  }
  ASSERT_NO_FATAL_FAILURE(axisprofileTo("Configuration", sys + "/opstate/cmd/any"));
  {
    // The address plays no part in a create: the table names the profile.
    // The client takes the type of the list, as "abc" names no profile.
    Variant value;
    std::string error;
    ASSERT_TRUE(machine::parseValue(machine.client(), machine.converter(), "axisprofile/profiles", "createType",
                                    R"({"name": "X3", "type": "CANopen_over_Ethercat"})", value, error))
        << error;
    ASSERT_EQ(machine.client().createSync("axisprofile/profiles/abc", &value, ""), dl::DL_OK) << diagnosisText(value);
  }
  // Creating X3 again fails since the create at ".../abc" has already made it. Removing the list
  // node itself names no profile, which leaves two spaces in the message. An id belongs to one
  // direction: statusword can be written as an input and is refused as an output, while an empty
  // text is accepted for a known id.
  ASSERT_NO_FATAL_FAILURE(runAll({
      {CREATE, "axisprofile/profiles", R"({"name": "X3", "type": "CANopen_over_Ethercat"})", dl::DL_CREATION_FAILED,
       0x0C580060, "create profile failed", ""},
      {CREATE, "axisprofile/profiles", R"({"name": "X4", "type": 5})", dl::DL_CREATION_FAILED, 0x0C580060,
       "create profile failed", ""},
      {WRITE, "axisprofile/profiles/X3/cfg/profile-category", R"({"category": "CATEGORY_ENCODER"})", dl::DL_OK, 0,
       "", ""},
      {READ, "axisprofile/profiles/X3/cfg/profile-category", "", dl::DL_OK, 0, "",
       R"({"category": "CATEGORY_ENCODER"})"},
      {READ, "axisprofile/profiles/X3/cfg", "", dl::DL_OK, 0, "",
       R"({"profile": {"name": "X3", "type": "CANopen_over_Ethercat"}, "category": {"category": "CATEGORY_ENCODER"}})"},
      {REMOVE, "axisprofile/profiles", "", dl::DL_FAILED, 0x0C580070, "delete profile name  failed", ""},
      {REMOVE, ghost, "", dl::DL_FAILED, 0x0C580070, "delete profile name ghost failed", ""},
      // Single mapping values: a text is stored as it is, an unknown id is refused.
      {WRITE, "axisprofile/profiles/X3/cfg/input-mapping/statusword", R"("foo")", dl::DL_OK, 0, "", ""},
      {READ, "axisprofile/profiles/X3/cfg/input-mapping/statusword", "", dl::DL_OK, 0, "",
       R"({"type": "string", "value": "foo"})"},
      {WRITE, "axisprofile/profiles/X3/cfg/output-mapping/velocity", R"("")", dl::DL_OK, 0, "", ""},
      {WRITE, "axisprofile/profiles/X3/cfg/input-mapping/foo", R"("bar")", dl::DL_INVALID_VALUE, 0x0C580092,
       "configure single InputValue failed", ""},
      {WRITE, "axisprofile/profiles/X3/cfg/output-mapping/statusword", R"("bar")", dl::DL_INVALID_VALUE, 0x0C580093,
       "configure single OutputValue failed", ""},
  }));

  // Shows that neither "abc" nor the refused X4 became a profile.
  EXPECT_EQ(machine.browse("axisprofile/profiles"), (std::vector<std::string>{"X1", "X2", "X3"}));
  ASSERT_NO_FATAL_FAILURE(run({REMOVE, "axisprofile/profiles/X3", "", dl::DL_OK, 0, "", ""}));
  EXPECT_EQ(machine.browse("axisprofile/profiles"), (std::vector<std::string>{"X1", "X2"}));
  ASSERT_NO_FATAL_FAILURE(axisprofileTo("Booting", sys + "/opstate/cmd/any"));
  EXPECT_EQ(machine.text(sys + "/opstate/actual"), "Running");
}

}  // namespace
}  // namespace machine_test
