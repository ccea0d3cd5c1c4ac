// The per-profile nodes of the axis profile as a client meets them on the
// booted machine: the value mappings, their single values and the detail
// nodes, with the answers a refusal carries.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include "metadata_generated.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace machine_test {
namespace {

using comm::datalayer::DlResult;
namespace dl = comm::datalayer;

// The main code that run() and expectRefusal() look for in a refusal carrying a diagnosis. It is
// the same for all of them, so the detail code and the start of the description tell the cases
// apart.
constexpr std::uint32_t NODE_MAIN = 0x090F0003;

// Two paths lead to the nodes. Rows send JSON text through run(), while writeRaw() sends a Variant
// of an exact type or a hand-built buffer and expectRefusal() checks its answer. Each test calls
// addProfiles() first, which adds X3, X4 and X5 but not X1, whose nodes already answer. X9 is
// never created and serves as the missing profile throughout.
class AxisProfileNodesTest : public MachineSteps {
 protected:
  // An ASSERT in a helper leaves only that helper, so each call is wrapped to end the set-up at
  // the first failure. Otherwise the wait would run on a machine that did not boot.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }

  enum Op { WRITE, READ };
  // One request and its expected answer. The rows of a table share the machine and run in order,
  // so a read often checks what an earlier row wrote or left unchanged; moving a row can change
  // its answer.
  struct Row {
    Op op;
    std::string address;
    std::string value;
    // Compared exactly. Its sign also picks the checks that follow: a negative code is a refusal
    // and uses detail and text, any other uses expect.
    DlResult result;
    std::uint32_t detail;  // of a refusal with a diagnosis, else 0
    // An empty text matches every description, so such a row checks the codes alone.
    std::string text;      // of a refusal, its start
    // Left empty, the value that was read is not compared.
    std::string expect;    // fields a read answers (a JSON object's subset)
  };

  void run(const Row& row) {
    SCOPED_TRACE(row.address + " " + row.value);
    // A read also passes the row's value on as its argument; the read rows in these tables leave
    // it empty.
    const Answer a = row.op == WRITE ? machine.write(row.address, row.value) : machine.read(row.address, row.value);
    ASSERT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
    if (static_cast<int32_t>(a.result) < 0) {
      // The diagnosis is the JSON object inside the answer's text, so it is taken from the first
      // brace on. A refusal without a diagnosis must have no brace at all.
      const size_t brace = a.text.find('{');
      if (row.detail == 0) {
        EXPECT_EQ(brace, std::string::npos) << a.text;
        return;
      }
      ASSERT_NE(brace, std::string::npos) << a.text;
      const Json d = Json::parse(a.text.substr(brace), nullptr, false);
      EXPECT_EQ(d.value("mainDiagnosisCode", 0u), NODE_MAIN) << a.text;
      EXPECT_EQ(d.value("detailedDiagnosisCode", 0u), row.detail) << a.text;
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test: 0 if the description begins with the text, npos otherwise. Whatever follows the
      // prefix is left open.
      EXPECT_EQ(d.value("dynamicDescription", std::string()).rfind(row.text, 0), 0u) << a.text;
    } else if (!row.expect.empty()) {
      const Json want = Json::parse(row.expect);
      EXPECT_TRUE(jsonContains(a.value, want)) << a.value.dump() << " lacks " << want.dump();
    }
  }


  // A value the JSON form cannot carry, written as it stands.
  Answer writeRaw(const std::string& address, const Variant& given) {
    Answer a;
    // The write takes a pointer to a variant that can be changed, and a refusal is read back from
    // that same variant. The copy keeps the caller's value intact.
    Variant value = given;
    a.result = machine.client().writeSync(address, &value, "");
    // A refusal comes back in one of two forms: a flatbuffer holding the diagnosis, turned into
    // JSON text here, or a bare uint32 code, kept as the value. With any other type both text and
    // value stay unset.
    if (static_cast<int32_t>(a.result) < 0 && value.getType() == dl::VariantType::FLATBUFFERS) {
      Variant type;
      machine.converter().getType(dl::IFlatbufferJson::SCHEMA_DIAGNOSIS, &type);
      std::string text;
      // Text is kept only if the conversion worked. If it failed, there is no brace to find and
      // expectRefusal() fails for any expected detail other than 0.
      if (static_cast<int32_t>(machine.converter().generateJson(value, type, text, -1)) >= 0) a.text = text;
    } else if (static_cast<int32_t>(a.result) < 0 && value.getType() == dl::VariantType::UINT32) {
      a.value = value.getUint32();
    }
    return a;
  }

  // The counterpart of run()'s refusal checks for answers from writeRaw(). It is stricter for
  // detail 0: besides a text without a brace, the answer must hold the one bare code that
  // writeRaw() put into the value.
  void expectRefusal(const Answer& a, DlResult result, std::uint32_t detail, const std::string& text) {
    ASSERT_EQ(a.result, result) << a.text;
    if (detail == 0) {
      EXPECT_EQ(a.text.find('{'), std::string::npos) << a.text;
      EXPECT_EQ(a.value, Json(0xF0000503u)) << a.value.dump();
      return;
    }
    const size_t brace = a.text.find('{');
    ASSERT_NE(brace, std::string::npos) << a.text;
    const Json d = Json::parse(a.text.substr(brace), nullptr, false);
    EXPECT_EQ(d.value("mainDiagnosisCode", 0u), NODE_MAIN) << a.text;
    EXPECT_EQ(d.value("detailedDiagnosisCode", 0u), detail) << a.text;
    EXPECT_EQ(d.value("dynamicDescription", std::string()).rfind(text, 0), 0u) << a.text;
  }

  // Unconfigured profiles of each kind: X3 a Sercos drive, X4 a CANopen
  // drive, X5 a CANopen encoder.
  void addProfiles() {
    // The create call only requests the state, so the actual state is polled before any profile is
    // added. Nothing switches back afterwards: the tests go on in Configuration.
    ASSERT_TRUE(machine.create("axisprofile/system/opstate/cmd", R"("Configuration")").ok());
    ASSERT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") == "Configuration"; },
                           kEventCapMs));
    const std::pair<const char*, const char*> profiles[] = {
        {"X3", "Servodrive_over_Ethercat"}, {"X4", "CANopen_over_Ethercat"}, {"X5", "CANopen_over_Ethercat"}};
    for (const auto& [name, type] : profiles) {
      const Answer a = machine.create("axisprofile/profiles",
                                      std::string(R"({"name": ")") + name + R"(", "type": ")" + type + R"("})");
      ASSERT_TRUE(a.ok()) << name << " " << a.text;
    }
    // X4 and X5 are created with the same type, so only this category sets them apart. It is why
    // X4 offers 26 input values and X5 just position and velocity.
    const Answer a = machine.write("axisprofile/profiles/X5/cfg/profile-category", R"({"category": "CATEGORY_ENCODER"})");
    ASSERT_TRUE(a.ok()) << a.text;
  }

  // The value ids in the order the table gives them, so a comparison checks the order too. A table
  // without an entries field yields an empty list, the expected result for an encoder's outputs.
  static std::vector<std::string> ids(const Json& table) {
    std::vector<std::string> out;
    if (table.contains("entries"))
      for (const Json& e : table["entries"]) out.push_back(e.value("valueId", std::string()));
    return out;
  }

  void ok(const std::string& address, const Variant& value) {
    const Answer a = writeRaw(address, value);
    EXPECT_TRUE(a.ok()) << address << " " << a.text;
  }

  struct Meta {
    std::string address;
    bool write;
    std::string description;
    std::string readType;
  };
  // Checks what a node says about itself: readable, never creatable or deletable, writable as the
  // row states. The description must match in full, and a missing one counts as empty.
  void meta(const Meta& m) {
    SCOPED_TRACE(m.address);
    Variant value;
    ASSERT_TRUE(static_cast<int32_t>(machine.client().metadataSync(m.address, &value, "")) >= 0);
    // GetRoot() only casts the bytes and follows their offsets unchecked. The buffer is therefore
    // verified first, and a failure returns before any field is touched.
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
    const auto* md = flatbuffers::GetRoot<dl::Metadata>(value.getData());
    EXPECT_EQ(static_cast<int>(md->nodeClass()), 3);
    ASSERT_NE(md->operations(), nullptr);
    EXPECT_TRUE(md->operations()->read());
    EXPECT_EQ(md->operations()->write(), m.write);
    EXPECT_FALSE(md->operations()->create());
    EXPECT_FALSE(md->operations()->delete_());
    EXPECT_EQ(md->description() != nullptr ? md->description()->str() : "", m.description);
    std::string readType;
    // The list of references is optional, hence the null test in the loop condition. Without a
    // readType reference the string stays empty and the comparison below reports it.
    for (size_t i = 0; md->references() != nullptr && i < md->references()->size(); ++i) {
      const auto* r = md->references()->Get(i);
      if (r->type()->str() == "readType") readType = r->targetAddress()->str();
    }
    EXPECT_EQ(readType, m.readType);
  }
};

// Ends with a slash so that a profile's name can be appended directly.
const std::string P = "axisprofile/profiles/";

// The variant takes its type from the argument of setValue(), so this helper and the ones below
// fix the exact width. That matters because the nodes refuse another integer type: device-address
// takes a uint32 but not an int32.
Variant u32(std::uint32_t v) {
  Variant out;
  out.setValue(v);
  return out;
}
Variant u8(std::uint8_t v) {
  Variant out;
  out.setValue(v);
  return out;
}
Variant f64(double v) {
  Variant out;
  out.setValue(v);
  return out;
}
Variant str(const char* v) {
  Variant out;
  out.setValue(v);
  return out;
}

// A mapping whose root table has no fields at all, not even an empty list of entries. Sent to the
// missing X9, it must be answered with the missing profile, not with a complaint about its
// content.
Variant emptyMapping() {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(flatbuffers::Offset<void>(b.EndTable(b.StartTable())));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// A valueMapping whose one entry lacks its required id.
Variant entryWithoutId() {
  flatbuffers::FlatBufferBuilder b;
  // FlatBuffers cannot nest objects while a table is open, so the string comes before its entry's
  // table, and the vector of entries before the root table.
  const auto uri = b.CreateString("u");
  const auto start = b.StartTable();
  // The first field of a table sits at vtable offset 4 and each further one 2 higher, so 6 is the
  // second field, the URI. The id at 4 is left out; the raw builder does not object, and the
  // buffer reaches the node for its own check to refuse.
  b.AddOffset(6, uri);
  const flatbuffers::Offset<void> entry(b.EndTable(start));
  const auto vector = b.CreateVector(&entry, 1);
  const auto root = b.StartTable();
  b.AddOffset(4, vector);
  b.Finish(flatbuffers::Offset<void>(b.EndTable(root)));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST_F(AxisProfileNodesTest, MappingListsAnswerAndApplyTheirEntries) {
  ASSERT_NO_FATAL_FAILURE(addProfiles());
  const std::string in4 = P + "X4/cfg/input-mapping", out4 = P + "X4/cfg/output-mapping";
  // Unconfigured: every value the profile can be given, empty URIs, by text.
  Answer a = machine.read(in4);
  ASSERT_TRUE(a.ok()) << a.text;
  const std::vector<std::string> all = ids(a.value);
  // With nothing configured the list offers all possible values. Checking the count, the first
  // four and the last pins down the sorted order without naming all 26.
  ASSERT_EQ(all.size(), 26u) << a.value.dump();
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 4),
            (std::vector<std::string>{"diagcode", "opmode-display", "position", "probe1-active"}));
  EXPECT_EQ(all.back(), "velocity");
  for (const Json& e : a.value["entries"]) EXPECT_EQ(e.value("valueUri", std::string("?")), "") << e.dump();
  EXPECT_EQ(ids(machine.read(P + "X5/cfg/input-mapping").value), (std::vector<std::string>{"position", "velocity"}));
  EXPECT_EQ(ids(machine.read(P + "X5/cfg/output-mapping").value), std::vector<std::string>{});
  // An encoder keeps a URI for input 1, but answers only what encoders have.
  ASSERT_TRUE(machine.write(P + "X5/cfg/input-mapping", R"({"entries": [{"valueId": "statusword", "valueUri": "S"}]})").ok());
  EXPECT_EQ(machine.text(P + "X5/cfg/input-mapping/statusword"), "S");
  // One configured entry switches the list from everything possible to what is configured. Since
  // statusword is not an encoder value, the list drops from position and velocity to nothing,
  // although the URI can still be read at its own node.
  EXPECT_EQ(ids(machine.read(P + "X5/cfg/input-mapping").value), std::vector<std::string>{});

  // The mapping type belongs to the value, not to the client: statusword is written as PROBE and
  // reads back as BASE. In the row with the unknown id the sorted order is diagcode, foo,
  // position, so diagcode gets its URI and position stays empty.
  const Row rows[] = {
      // One entry changes that URI only; the read lists what is configured.
      {WRITE, in4, R"({"entries": [{"valueId": "statusword", "valueUri": "A", "mappingType": "PROBE"}]})", dl::DL_OK, 0, "", ""},
      {READ, in4, "", dl::DL_OK, 0, "", R"({"entries": [{"valueId": "statusword", "valueUri": "A", "mappingType": "BASE", "mandatory": true}]})"},
      {WRITE, out4, R"({"entries": [{"valueId": "velocity", "valueUri": "V"}, {"valueId": "controlword", "valueUri": "C"}]})", dl::DL_OK, 0, "", ""},
      {READ, out4, "", dl::DL_OK, 0, "", R"({"entries": [{"valueId": "controlword", "valueUri": "C", "mappingType": "BASE", "mandatory": true}, {"valueId": "velocity", "valueUri": "V", "mappingType": "VELOCITY", "mandatory": false}]})"},
      // An unknown id is id 0, which the handler refuses; earlier entries
      // (the JSON form sorts them by id text) stay, later ones are not applied.
      {WRITE, in4, R"({"entries": [{"valueId": "position", "valueUri": "P"}, {"valueId": "foo", "valueUri": "bar"}, {"valueId": "diagcode", "valueUri": "D"}]})",
       dl::DL_INVALID_VALUE, 0x0C580092, "configure InputValue ID:0, URI:bar failed", ""},
      {READ, in4 + "/diagcode", "", dl::DL_OK, 0, "", R"({"value": "D"})"},
      {READ, in4 + "/position", "", dl::DL_OK, 0, "", R"({"value": ""})"},
      {WRITE, out4, R"({"entries": [{"valueId": "foo", "valueUri": "bar"}]})", dl::DL_INVALID_VALUE, 0x0C580093,
       "configure OutputValue ID:0, URI:bar failed", ""},
      {WRITE, in4, "{}", dl::DL_TYPE_MISMATCH, 0x0C580200, "extract flatbuffer failed", ""},
      {WRITE, out4, "{}", dl::DL_TYPE_MISMATCH, 0x0C580200, "extract flatbuffer failed", ""},
      {READ, P + "X9/cfg/input-mapping", "", dl::DL_INVALID_HANDLE, 0x0C580006, "profile X9 not found", ""},
  };
  // A failed assertion leaves only run(), so the remaining rows are still tried, on whatever state
  // the failed one left.
  for (const Row& row : rows) run(row);
  for (const std::string& node : {in4, out4}) {
    SCOPED_TRACE(node);
    // The two content errors have the same code and differ in the text: an entry without its id
    // fails the check of the buffer, a mapping without entries fails the extraction. A plain
    // string is no flatbuffer at all and gets the bare code.
    expectRefusal(writeRaw(node, entryWithoutId()), dl::DL_TYPE_MISMATCH, 0x0C580200, "check flatbuffer failed");
    Variant text;
    text.setValue("x");
    expectRefusal(writeRaw(node, text), dl::DL_TYPE_MISMATCH, 0, "");
  }
  expectRefusal(writeRaw(P + "X9/cfg/output-mapping", emptyMapping()), dl::DL_INVALID_HANDLE, 0x0C580006,
                "profile X9 not found");
  meta({in4, true, "input value mapping", "types/axisprofile/profiles/cfg/input-mapping"});
  meta({out4, true, "output value mapping", "types/axisprofile/profiles/cfg/output-mapping"});
  Variant md;
  EXPECT_EQ(machine.client().metadataSync(P + "X9/cfg/input-mapping", &md, ""), dl::DL_INVALID_HANDLE);
}

TEST_F(AxisProfileNodesTest, SingleValuesAnswerByTheirIdText) {
  ASSERT_NO_FATAL_FAILURE(addProfiles());
  const std::string in4 = P + "X4/cfg/input-mapping", out4 = P + "X4/cfg/output-mapping";
  // Reading an unknown id is not an error, it answers an empty URI just as an unconfigured value
  // does. Only writing it is refused. Writing an empty string to a known id clears its URI.
  const Row rows[] = {
      {READ, in4 + "/statusword", "", dl::DL_OK, 0, "", R"({"value": ""})"},
      {READ, in4 + "/foo", "", dl::DL_OK, 0, "", R"({"value": ""})"},
      {WRITE, in4 + "/statusword", R"("foo")", dl::DL_OK, 0, "", ""},
      {READ, in4 + "/statusword", "", dl::DL_OK, 0, "", R"({"value": "foo"})"},
      {READ, in4, "", dl::DL_OK, 0, "", R"({"entries": [{"valueId": "statusword", "valueUri": "foo", "mappingType": "BASE", "mandatory": true}]})"},
      {WRITE, in4 + "/statusword", R"("")", dl::DL_OK, 0, "", ""},
      {READ, in4 + "/statusword", "", dl::DL_OK, 0, "", R"({"value": ""})"},
      {WRITE, in4 + "/foo", R"("x")", dl::DL_INVALID_VALUE, 0x0C580092, "configure single InputValue failed", ""},
      {WRITE, out4 + "/velocity", R"("V")", dl::DL_OK, 0, "", ""},
      {READ, out4 + "/velocity", "", dl::DL_OK, 0, "", R"({"value": "V"})"},
      {WRITE, out4 + "/foo", R"("x")", dl::DL_INVALID_VALUE, 0x0C580093, "configure single OutputValue failed", ""},
      {READ, P + "X9/cfg/input-mapping/statusword", "", dl::DL_INVALID_HANDLE, 0x0C580006, "profile X9 not found", ""},
  };
  for (const Row& row : rows) run(row);
  Variant number;
  // The cast makes the variant an int32, a type that a string node refuses before any mapping is
  // touched.
  number.setValue(static_cast<std::int32_t>(5));
  expectRefusal(writeRaw(in4 + "/statusword", number), dl::DL_TYPE_MISMATCH, 0, "");
  Variant text;
  text.setValue("x");
  expectRefusal(writeRaw(P + "X9/cfg/output-mapping/velocity", text), dl::DL_INVALID_HANDLE, 0x0C580006,
                "profile X9 not found");
  // The ids a profile of that type and category can be given, read at the
  // collection (the broker gives them in name order).
  const std::vector<std::string> sercosIn = machine.browse(P + "X3/cfg/input-mapping");
  // The offer depends on type and category: 31 inputs for the Sercos drive, 26 for the CANopen
  // drive, 2 for the encoder. The opmode-display value, present in the CANopen list, must be
  // absent here.
  EXPECT_EQ(sercosIn.size(), 31u);
  EXPECT_EQ(std::count(sercosIn.begin(), sercosIn.end(), "statusword"), 1);
  EXPECT_EQ(std::count(sercosIn.begin(), sercosIn.end(), "user-pdo-input6"), 1);
  EXPECT_EQ(std::count(sercosIn.begin(), sercosIn.end(), "opmode-display"), 0);
  EXPECT_EQ(machine.browse(P + "X4/cfg/input-mapping").size(), 26u);
  EXPECT_EQ(machine.browse(P + "X5/cfg/input-mapping"), (std::vector<std::string>{"position", "velocity"}));
  const std::vector<std::string> sercosOut = machine.browse(P + "X3/cfg/output-mapping");
  EXPECT_EQ(sercosOut.size(), 12u);
  EXPECT_EQ(std::count(sercosOut.begin(), sercosOut.end(), "opmode"), 0);
  EXPECT_EQ(machine.browse(P + "X4/cfg/output-mapping").size(), 13u);
  EXPECT_EQ(machine.browse(P + "X5/cfg/output-mapping"), std::vector<std::string>{});
  // The reference names the string type: the address the node's own would
  // build serves no type.
  meta({out4 + "/torque-low-velocity-limit", true,
        "Optional, the low velocity limit for torque mode, when you use the function of Torque/Force Control with "
        "velocity limit Mode, it must be configured.",
        "types/datalayer/string"});
  // An unknown id still has metadata, with a general description, in line with its read being
  // answered.
  meta({in4 + "/foo", true, "Optional, unknown profile variable.", "types/datalayer/string"});
  Variant md;
  EXPECT_TRUE(static_cast<int32_t>(machine.client().metadataSync("types/axisprofile/profiles/cfg/input-mapping/statusword", &md, "")) < 0);
  EXPECT_TRUE(static_cast<int32_t>(machine.client().readSync("types/axisprofile/profiles/cfg/input-mapping/statusword", &md, "")) < 0);
  EXPECT_EQ(machine.client().metadataSync(P + "X9/cfg/input-mapping/statusword", &md, ""), dl::DL_INVALID_HANDLE);
}

TEST_F(AxisProfileNodesTest, DetailNodesReadAndWriteOneDetail) {
  ASSERT_NO_FATAL_FAILURE(addProfiles());
  const std::string c1 = P + "X1/cfg/", c3 = P + "X3/cfg/", c9 = P + "X9/cfg/";
  // The buffer nodes differ from their neighbours: a missing profile is an invalid value there,
  // not an invalid handle, and an empty URI is refused while device-name accepts one. In the
  // scaling record a numerator of 0 passes. The last read shows that the two refused records left
  // strategy and resolution as they were.
  const Row rows[] = {
      {READ, c1 + "input-buffer", "", dl::DL_OK, 0, "", R"({"value": "fieldbuses/ethercat/master/instances/m1/realtime_data/input"})"},
      {READ, c3 + "output-buffer", "", dl::DL_OK, 0, "", R"({"value": ""})"},
      {READ, c9 + "input-buffer", "", dl::DL_INVALID_VALUE, 0x0C580095, "set ProfileInput/Outputbuffer from profile X9 failed", ""},
      {WRITE, c3 + "input-buffer", R"("")", dl::DL_INVALID_VALUE, 0x0C580096, "set ProfileInput/Outputbuffer from profile X3 failed", ""},
      {WRITE, c3 + "output-buffer", R"("out")", dl::DL_OK, 0, "", ""},
      {READ, c3 + "output-buffer", "", dl::DL_OK, 0, "", R"({"value": "out"})"},
      {WRITE, c3 + "device-name", R"("D3")", dl::DL_OK, 0, "", ""},
      {READ, c3 + "device-name", "", dl::DL_OK, 0, "", R"({"value": "D3"})"},
      {WRITE, c3 + "device-name", R"("")", dl::DL_OK, 0, "", ""},
      {READ, c3 + "device-name", "", dl::DL_OK, 0, "", R"({"value": ""})"},
      {READ, c1 + "profileBasicData", "", dl::DL_OK, 0, "", R"({"name": "X1", "type": "CANopen_over_Ethercat"})"},
      {READ, c3 + "profileBasicData", "", dl::DL_OK, 0, "", R"({"name": "X3", "type": "Servodrive_over_Ethercat"})"},
      {READ, c9 + "profileBasicData", "", dl::DL_INVALID_HANDLE, 0x0C580006, "profile X9 not found", ""},
      {WRITE, c1 + "profileBasicData", R"({"name": "X1"})", dl::DL_INVALID_VALUE, 0x0C580000, "not implemented", ""},
      // CANopen: the record is applied; a zero resolution or a missing slot is refused.
      {WRITE, c1 + "scaling-information",
       R"({"scalingStrategy": {"strategy": "COE_CALC_CONTROL"}, "deviceScaling": {"scalingType": "ROTARY"}, "numerator": 0, "denominator": 3, "resolution": 4})",
       dl::DL_OK, 0, "", ""},
      {READ, c1 + "scaling-information", "", dl::DL_OK, 0, "",
       R"({"scalingStrategy": {"strategy": "COE_CALC_CONTROL"}, "numerator": 0, "denominator": 3, "resolution": 4})"},
      {WRITE, c1 + "scaling-information",
       R"({"scalingStrategy": {"strategy": "COE_CALC_DRIVE"}, "deviceScaling": {"scalingType": "LINEAR"}, "numerator": 1, "denominator": 1, "resolution": 0})",
       dl::DL_INVALID_VALUE, 0x0C580001, "set m_resolution 0 failed", ""},
      {WRITE, c1 + "scaling-information",
       R"({"scalingStrategy": {"strategy": "COE_CALC_DRIVE"}, "deviceScaling": {"scalingType": "LINEAR"}, "numerator": 1, "denominator": 1})",
       dl::DL_TYPE_MISMATCH, 0x0C580200, "check Field Present failed", ""},
      {READ, c1 + "scaling-information", "", dl::DL_OK, 0, "", R"({"scalingStrategy": {"strategy": "COE_CALC_CONTROL"}, "resolution": 4})"},
  };
  for (const Row& row : rows) run(row);
  const std::string s1 = c1 + "scaling-information/";
  ok(c3 + "device-address", u32(7));
  ok(c3 + "drive-number", u8(3));
  // A zero refused here is accepted for the numerator inside the whole record above, so the single
  // nodes have a stricter rule of their own. The empty text leaves the description unchecked.
  expectRefusal(writeRaw(s1 + "scaling-numerator", u32(0)), dl::DL_INVALID_VALUE, 0x0C580001, "");
  expectRefusal(writeRaw(s1 + "scaling-denominator", u32(0)), dl::DL_INVALID_VALUE, 0x0C580001, "");
  expectRefusal(writeRaw(s1 + "resolution", u32(0)), dl::DL_INVALID_VALUE, 0x0C580001, "set m_resolution 0 failed");
  ok(s1 + "scaling-numerator", u32(5));
  expectRefusal(writeRaw(c9 + "scaling-information/resolution", u32(2)), dl::DL_INVALID_HANDLE, 0x0C580006, "profile X9 not found");
  // The value is checked before the profile is looked up.
  expectRefusal(writeRaw(c9 + "scaling-information/resolution", u32(0)), dl::DL_INVALID_VALUE, 0x0C580001, "set m_resolution 0 failed");
  expectRefusal(writeRaw(c9 + "output-buffer", str("b")), dl::DL_INVALID_VALUE, 0x0C580096, "set ProfileInput/Outputbuffer from profile X9 failed");
  expectRefusal(writeRaw(P + "X1/state/device-pos-offset", f64(1.0)), dl::DL_INVALID_VALUE, 0x0C580000, "not implemented");
  EXPECT_EQ(machine.read(c3 + "device-address").value, Json::parse(R"({"type": "uint32", "value": 7})"));
  EXPECT_EQ(machine.read(c3 + "drive-number").value, Json::parse(R"({"type": "uint8", "value": 3})"));
  // Only the numerator was changed on its own, from 0 to 5. The denominator 3 and the resolution 4
  // still come from the record written in the table, which also shows that the refused zeros
  // changed nothing. Comparing the whole object checks the integer type as well.
  EXPECT_EQ(machine.read(s1 + "scaling-numerator").value, Json::parse(R"({"type": "uint32", "value": 5})"));
  EXPECT_EQ(machine.read(s1 + "scaling-denominator").value, Json::parse(R"({"type": "uint32", "value": 3})"));
  EXPECT_EQ(machine.read(s1 + "resolution").value, Json::parse(R"({"type": "uint32", "value": 4})"));
  // Kept apart from the first table because it replaces the strategy: COE_CALC_DRIVE set here is
  // what the check after the refused unknown strategy expects to find.
  const Row strategies[] = {
      {WRITE, c1 + "scaling-information/scaling-strategy", R"({"strategy": "COE_CALC_DRIVE"})", dl::DL_OK, 0, "", ""},
      {READ, c1 + "scaling-information/scaling-strategy", "", dl::DL_OK, 0, "", R"({"strategy": "COE_CALC_DRIVE"})"},
      {WRITE, c1 + "scaling-information/device-scaling-type", R"({"scalingType": "LINEAR"})", dl::DL_OK, 0, "", ""},
      {WRITE, c1 + "scaling-information/device-scaling-type", "{}", dl::DL_TYPE_MISMATCH, 0x0C580200, "check Field Present failed", ""},
      // Sercos reports its fixed record whatever is written.
      {WRITE, c3 + "scaling-information/scaling-strategy", R"({"strategy": "COE_CALC_CONTROL"})", dl::DL_OK, 0, "", ""},
      {READ, P + "X1/state/device-pos-offset", "", dl::DL_OK, 0, "", R"({"type": "double", "value": 0.0})"},
      {READ, P + "X9/state/device-pos-offset", "", dl::DL_INVALID_HANDLE, 0x0C580006, "profile X9 not found", ""},
  };
  for (const Row& row : strategies) run(row);
  // The device scaling type of positions as the profile's scaling reports it.
  EXPECT_EQ(machine.read(s1 + "device-scaling-type").value["scalingType"],
            machine.read(c1 + "scaling-information").value["deviceScaling"]["scalingType"]);
  Variant number;
  number.setValue(static_cast<std::int32_t>(5));
  // The same int32 goes to a string, a uint32, a uint8 and a flatbuffer node. None converts it,
  // not even where 5 would fit, and each answers with the bare code.
  expectRefusal(writeRaw(c3 + "device-name", number), dl::DL_TYPE_MISMATCH, 0, "");
  expectRefusal(writeRaw(c3 + "device-address", number), dl::DL_TYPE_MISMATCH, 0, "");
  expectRefusal(writeRaw(c3 + "drive-number", number), dl::DL_TYPE_MISMATCH, 0, "");
  expectRefusal(writeRaw(c3 + "input-buffer", number), dl::DL_TYPE_MISMATCH, 0, "");
  expectRefusal(writeRaw(c1 + "scaling-information", number), dl::DL_TYPE_MISMATCH, 0, "");
  // A strategy outside the enumeration becomes UNKNOWN.
  {
    flatbuffers::FlatBufferBuilder b;
    const auto start = b.StartTable();
    // The builder leaves out a field equal to its default, so the default is given as -1 to make
    // sure the 7 is stored. The expected text names strategy 0, the value that 7 is turned into.
    b.AddElement<std::int32_t>(4, 7, -1);
    b.Finish(flatbuffers::Offset<void>(b.EndTable(start)));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    // The CANopen profile refuses the unknown strategy it is given.
    expectRefusal(writeRaw(s1 + "scaling-strategy", v), dl::DL_INVALID_VALUE, 0x0C580005,
                  "set profie scaling strategy 0 failed");
    // The refused write must leave the earlier strategy in place.
    EXPECT_EQ(machine.read(s1 + "scaling-strategy").value, Json::parse(R"({"strategy": "COE_CALC_DRIVE"})"));
  }
  // The two nodes marked as not writable, profileBasicData and device-pos-offset, are the ones
  // whose writes were answered with "not implemented" above.
  const Meta metas[] = {
      {c1 + "input-buffer", true, "input uri", "types/datalayer/string"},
      {c1 + "output-buffer", true, "input uri", "types/datalayer/string"},
      {c1 + "device-address", true, "device address", "types/datalayer/uint32"},
      {c1 + "device-name", true, "device name", "types/datalayer/string"},
      {c1 + "profileBasicData", false, "Profile basic data node", "types/axisprofile/profiles/cfg/profileBasicData"},
      {c1 + "drive-number", true,
       "Used for situations where multiple axes correspond to a single address. If there is only one address "
       "corresponding to one axis, the default value is 0. Otherwise, add 1 in sequence",
       "types/datalayer/uint8"},
      {c1 + "scaling-information", true, "Profile scaling information", "types/axisprofile/profiles/cfg/scaling-information"},
      {c1 + "scaling-information/scaling-strategy", true, "Profile scaling strategy",
       "types/axisprofile/profiles/cfg/scaling-information/scaling-strategy"},
      {c1 + "scaling-information/device-scaling-type", true, "device scaling type",
       "types/axisprofile/profiles/cfg/scaling-information/device-scaling-type"},
      {c1 + "scaling-information/scaling-numerator", true,
       "Scaling Factor Numerator(valid only for COE_CALC_CONTROL strategy)", "types/datalayer/uint32"},
      {c1 + "scaling-information/scaling-denominator", true,
       "Scaling Factor Denominator(only valid for COE_CALC_CONTROL strategy)", "types/datalayer/uint32"},
      {c1 + "scaling-information/resolution", true, "Encoder resolution(valid only for COE_CALC_CONTROL strategy)",
       "types/datalayer/uint32"},
      {P + "X1/state/device-pos-offset", false, "Offset between control and device, SI unit", "types/datalayer/float64"},
  };
  for (const Meta& m : metas) meta(m);
  Variant md;
  // Metadata depends on the profile too: for the missing X9 it is refused, for a single detail as
  // well as for the whole scaling record.
  EXPECT_EQ(machine.client().metadataSync(c9 + "device-address", &md, ""), dl::DL_INVALID_HANDLE);
  EXPECT_EQ(machine.client().metadataSync(c9 + "scaling-information", &md, ""), dl::DL_INVALID_HANDLE);
}

}  // namespace
}  // namespace machine_test
