/*
 * Tests FlatbufferJson from the outside: handing out the built-in schemas, turning JSON into
 * FlatBuffers values and back, and describing a schema as JSON Schema. Types come from builtin, or
 * from compiledSchema where a test needs its own schema text, and the results are compared as
 * parsed JSON, as exact text or as bytes. Many tests preset the outputs, because what a failed
 * call leaves in them is part of the contract. The later tests run one converter repeatedly and
 * others on several threads, to show that parsers kept between calls never change a result.
 */
#include "comm/datalayer/flatbufferjson.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <flatbuffers/idl.h>
#include <flatbuffers/reflection.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "builtin_schemas.h"
#include "comm/datalayer/schema_compare.h"
#include "testing/build_path.h"
#include "sub_settings_generated.h"

using comm::datalayer::DL_FAILED;
using comm::datalayer::DL_INVALID_HANDLE;
using comm::datalayer::DL_INVALID_VALUE;
using comm::datalayer::DL_OK;
using comm::datalayer::DL_TYPE_MISMATCH;
using comm::datalayer::DlResult;
using comm::datalayer::FlatbufferJson;
using comm::datalayer::IFlatbufferJson;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

// The whole file, empty when it cannot be read.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The built-in schemas are numbered 0 to 18.
constexpr int32_t kBuiltinSchemas = IFlatbufferJson::SCHEMA_REVERSE_CONNECTIONS + 1;

// Contains false flags besides the set values. The round trip must bring these back too, since the
// comparison is made on the whole document.
constexpr const char* kMetadataJson = R"({
  "nodeClass": "Variable",
  "operations": {"read": true, "write": true, "create": false, "delete": false, "browse": false},
  "description": "Datalayer server settings",
  "descriptionUrl": "",
  "displayName": "settings",
  "displayFormat": "Hex",
  "unit": "ms",
  "extensions": [{"key": "autoSave", "value": "true"}],
  "references": [{"type": "readType", "targetAddress": "types/datalayer/server-settings"},
                 {"type": "writeType", "targetAddress": "types/datalayer/server-settings"}],
  "descriptions": [{"id": "de", "text": "Servereinstellungen"}],
  "displayNames": [{"id": "en", "text": "Settings"}]
})";

// Every kind of field the schema language has.
constexpr const char* kAllKindsSchema = R"(
namespace test.kinds;
enum Color : byte { Red = 0, Green, Blue }
struct Point { x:float; y:double; tag:[ubyte:3]; }
table Leaf { name:string; }
table Other { value:long; }
union Choice { Leaf, Other }
table All {
  b:bool; i8:byte; u8:ubyte; i16:short; u16:ushort; i32:int; u32:uint; i64:long; u64:ulong;
  f32:float; f64:double; text:string; color:Color; point:Point; leaf:Leaf;
  numbers:[int]; words:[string]; leaves:[Leaf]; points:[Point]; choice:Choice;
}
root_type All;
)";

// The union needs two keys: choice_type names the member, and choice is then read by that table's
// fields, here value of Other. The enum is given by name and must come back as "Blue", not as 2.
constexpr const char* kAllKindsJson = R"({
  "b": true, "i8": -8, "u8": 200, "i16": -1600, "u16": 60000, "i32": -2000000000, "u32": 4000000000,
  "i64": -9000000000000000000, "u64": 18000000000000000000, "f32": 1.5, "f64": 0.25, "text": "héllo",
  "color": "Blue", "point": {"x": 1.0, "y": 2.0, "tag": [1, 2, 3]}, "leaf": {"name": "l"},
  "numbers": [1, -2, 3], "words": ["a", "b"], "leaves": [{"name": "x"}, {"name": "y"}],
  "points": [{"x": 0.5, "y": 4.0, "tag": [9, 8, 7]}], "choice_type": "Other", "choice": {"value": 42}
})";

// Uses a converter that is gone on return, so the schema handed back must not depend on it. A
// failed getType is reported here, and the test goes on with whatever the variant then holds.
Variant builtin(IFlatbufferJson::Schema schema) {
  FlatbufferJson sut;
  Variant type;
  EXPECT_EQ(sut.getType(schema, &type), DL_OK);
  return type;
}

TEST(SchemasFlatbufferJson, GetTypeOutOfRangeFailsAndLeavesOutputUnknown) {
  FlatbufferJson sut;
  Variant out;
  // Preset to an INT32 so that the later UNKNOWN proves that the failed call cleared the output.
  out.setValue(int32_t{1});
  // 19 is the first number past the last built-in schema, 18.
  EXPECT_EQ(sut.getType(static_cast<IFlatbufferJson::Schema>(19), &out), DL_FAILED);
  EXPECT_EQ(out.getType(), VariantType::UNKNOWN);
  EXPECT_EQ(sut.getType(IFlatbufferJson::SCHEMA_METADATA, nullptr), DL_FAILED);
}

TEST(SchemasFlatbufferJson, EveryBuiltinSchemaIsOwnedVerifiedSchemaWithItsRootTable) {
  // Byte sizes depend on the FlatBuffers version that compiled them; the
  // root tables do not.
  const char* roots[kBuiltinSchemas] = {
      "comm.datalayer.Metadata", "reflection.Schema", "comm.datalayer.Memory", "comm.datalayer.MemoryMap",
      "comm.datalayer.Token", "comm.datalayer.Problem", "comm.datalayer.Diagnosis", "comm.datalayer.DebugChannel",
      "comm.datalayer.SubscriptionProperties", "comm.datalayer.SubscriptionData",
      "comm.datalayer.SubscriptionSettings", "comm.datalayer.Subscription", "comm.datalayer.PersistenceParam",
      "comm.datalayer.ServerSettings", "comm.datalayer.Watchlists", "comm.datalayer.Scopes",
      "comm.datalayer.remote.RemoteConfig", "comm.datalayer.remote.ReverseConnection",
      "comm.datalayer.remote.ReverseConnections"};
  FlatbufferJson sut;
  // The number of a schema is also its index in roots, so the names must stay in the order of the
  // enumeration: 0 is Metadata, 13 is ServerSettings and 18 is ReverseConnections. A new schema
  // moves kBuiltinSchemas and needs a name at its place.
  for (int32_t i = 0; i < kBuiltinSchemas; ++i) {
    Variant type;
    ASSERT_EQ(sut.getType(static_cast<IFlatbufferJson::Schema>(i), &type), DL_OK);
    ASSERT_EQ(type.getType(), VariantType::FLATBUFFERS);
    EXPECT_FALSE(type.isNotOwned());
    const auto* bytes = static_cast<const uint8_t*>(type.getData());
    // The file identifier follows the 4-byte root offset, so it is found in bytes 4 to 7.
    EXPECT_EQ(std::memcmp(bytes + 4, "BFBS", 4), 0);
    flatbuffers::Verifier verifier(bytes, type.getSize());
    // Must come before GetSchema, which does not check anything: the root table and its name are
    // read through offsets in these bytes.
    ASSERT_TRUE(reflection::VerifySchemaBuffer(verifier)) << i;
    const auto* schema = reflection::GetSchema(bytes);
    ASSERT_NE(schema->root_table(), nullptr) << i;
    EXPECT_STREQ(schema->root_table()->name()->c_str(), roots[i]);
  }
}

TEST(SchemasFlatbufferJson, ReflectionSchemaDescribesTheLibrarysSchemaFormat) {
  const Variant reflectionType = builtin(IFlatbufferJson::SCHEMA_REFLECTION);
  const Variant metadataType = builtin(IFlatbufferJson::SCHEMA_METADATA);
  FlatbufferJson sut;
  std::string json;
  // A binary schema is itself a FlatBuffers value whose type is reflection.Schema. So the metadata
  // schema can stand as the data here and be written out like other values.
  ASSERT_EQ(sut.generateJson(metadataType, reflectionType, json, -1), DL_OK);
  const auto doc = nlohmann::json::parse(json);
  EXPECT_EQ(doc["root_table"]["name"], "comm.datalayer.Metadata");
}

TEST(SchemasFlatbufferJson, DeserializedSchemaKeepsFullNamespaces) {
  // Pins how the packaged FlatBuffers restores namespaces from a .bfbs.
  const Variant type = builtin(IFlatbufferJson::SCHEMA_REMOTE_CONFIG);
  flatbuffers::Parser parser;
  ASSERT_TRUE(parser.Deserialize(static_cast<const uint8_t*>(type.getData()), type.getSize()));
  ASSERT_NE(parser.root_struct_def_, nullptr);
  // The name comes back without its namespace; the path is kept apart in defined_namespace, split
  // at the dots into three components.
  EXPECT_EQ(parser.root_struct_def_->name, "RemoteConfig");
  EXPECT_EQ(parser.root_struct_def_->defined_namespace->GetFullyQualifiedName("RemoteConfig"),
            "comm.datalayer.remote.RemoteConfig");
  EXPECT_EQ(parser.root_struct_def_->defined_namespace->components,
            (std::vector<std::string>{"comm", "datalayer", "remote"}));
}

TEST(SchemasFlatbufferJson, MetadataRoundTripsJsonToBufferToJson) {
  FlatbufferJson sut;
  const Variant type = builtin(IFlatbufferJson::SCHEMA_METADATA);
  Variant value;
  std::string error;
  ASSERT_EQ(sut.parseJson(kMetadataJson, type, &value, &error), DL_OK) << error;
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  std::string json;
  ASSERT_EQ(sut.generateJson(value, type, json, 2), DL_OK);
  // With an indent of 2 the text differs from the input, so the parsed documents are compared.
  EXPECT_EQ(nlohmann::json::parse(json), nlohmann::json::parse(kMetadataJson));
}

TEST(SchemasFlatbufferJson, DefaultsAreStoredAndWrittenSoEveryFieldShows) {
  FlatbufferJson sut;
  const Variant type = builtin(IFlatbufferJson::SCHEMA_SUB_SETTINGS);
  Variant value;
  // Gives one of the five fields, and with exactly the value that is its default. That separates a
  // field stored with its default from a field that is absent.
  ASSERT_EQ(sut.parseJson(R"({"minimumPublishInterval": 50})", type, &value), DL_OK);
  std::string json;
  ASSERT_EQ(sut.generateJson(value, type, json, -1), DL_OK);
  // FlatBuffers 2.0.8 keeps a blank after each colon also on one line.
  EXPECT_EQ(json,
            R"({"minimumPublishInterval": 50,"minimumSampleInterval": 100000,"maximumBufferSize": 50,)"
            R"("minimumErrorInterval": 10000,"maximumRTSubscribedNodes": 50})");
  // CheckField belongs to flatbuffers::Table, which the generated class hides as a private base,
  // hence the cast. It tells whether the vtable has an entry for the field, whatever its value.
  const auto* table = reinterpret_cast<const flatbuffers::Table*>(
      comm::datalayer::GetSubscriptionSettings(value.getData()));
  // Given with its default value: stored; not given: left out.
  EXPECT_TRUE(table->CheckField(comm::datalayer::SubscriptionSettings::VT_MINIMUMPUBLISHINTERVAL));
  // The 100000 in the JSON above therefore comes from the schema and not from the buffer.
  EXPECT_FALSE(table->CheckField(comm::datalayer::SubscriptionSettings::VT_MINIMUMSAMPLEINTERVAL));
}

TEST(SchemasFlatbufferJson, IndentStepSelectsLayout) {
  FlatbufferJson sut;
  const Variant type = builtin(IFlatbufferJson::SCHEMA_PERSISTENCE_PARAM);
  Variant value;
  ASSERT_EQ(sut.parseJson(R"({"phase": "load", "id": "x"})", type, &value), DL_OK);
  std::string compact;
  ASSERT_EQ(sut.generateJson(value, type, compact, -1), DL_OK);
  // A step of -1 puts everything on one line, while 2 gives each field its own line with two
  // blanks per level.
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  std::string indented;
  ASSERT_EQ(sut.generateJson(value, type, indented, 2), DL_OK);
  EXPECT_NE(indented.find("\n  \"id\": \"x\""), std::string::npos) << indented;
}

TEST(SchemasFlatbufferJson, UnknownFieldFailsUnlessLenientFlagGiven) {
  FlatbufferJson sut;
  const Variant type = builtin(IFlatbufferJson::SCHEMA_PERSISTENCE_PARAM);
  const std::string json = R"({"phase": "load", "surprise": 1})";
  Variant value;
  // An INT32 in the output is not the lenient flag, so the unknown field is an error. After the
  // failure the variant must still hold what it held before.
  value.setValue(int32_t{5});
  std::string error;
  EXPECT_EQ(sut.parseJson(json, type, &value, &error), DL_FAILED);
  EXPECT_NE(error.find("surprise"), std::string::npos) << error;
  EXPECT_EQ(value.getType(), VariantType::INT32);

  Variant lenient;
  // The output variant is also an input: set to true before the call, it asks for unknown fields
  // to be skipped. On success the flag is replaced by the parsed value.
  lenient.setValue(true);
  EXPECT_EQ(sut.parseJson(json, type, &lenient), DL_OK);
  EXPECT_EQ(lenient.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(sut.parseJson(json, type, nullptr), DL_INVALID_HANDLE);
}

TEST(SchemasFlatbufferJson, UnknownDataGivesJsonSchemaOfType) {
  FlatbufferJson sut;
  std::string json;
  // Data of type UNKNOWN does not count as an error; it selects the other use of generateJson,
  // which describes the type instead of a value.
  ASSERT_EQ(sut.generateJson(Variant(), builtin(IFlatbufferJson::SCHEMA_METADATA), json, 2), DL_OK);
  const auto doc = nlohmann::json::parse(json);
  // The dots of the full name become underscores in the definition names.
  EXPECT_EQ(doc["$ref"], "#/definitions/comm_datalayer_Metadata");
  EXPECT_EQ(doc["definitions"]["comm_datalayer_NodeClass"]["enum"][7], "Folder");
  EXPECT_EQ(doc["definitions"]["comm_datalayer_Metadata"]["properties"]["operations"]["$ref"],
            "#/definitions/comm_datalayer_AllowedOperations");
}

TEST(SchemasFlatbufferJson, JsonSchemaFollowsTheIndentStep) {
  FlatbufferJson sut;
  const Variant type = builtin(IFlatbufferJson::SCHEMA_METADATA);
  std::string oneLine = "keep";
  ASSERT_EQ(sut.generateJson(Variant(), type, oneLine, -1), DL_OK);
  EXPECT_EQ(oneLine.find('\n'), std::string::npos);
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with the pattern.
  EXPECT_EQ(oneLine.rfind("{\"$schema\":", 0), 0u) << oneLine;
  std::string flat;
  ASSERT_EQ(sut.generateJson(Variant(), type, flat, 0), DL_OK);
  // A step of 0 differs from -1: lines are still broken, but without blanks in front.
  EXPECT_EQ(flat.rfind("{\n\"$schema\": ", 0), 0u) << flat;
  std::string four;
  ASSERT_EQ(sut.generateJson(Variant(), type, four, 4), DL_OK);
  EXPECT_EQ(four.rfind("{\n    \"$schema\": ", 0), 0u) << four;
  // The step may change the layout only, never the content.
  EXPECT_EQ(nlohmann::json::parse(oneLine), nlohmann::json::parse(four));
}

TEST(SchemasFlatbufferJson, BadSchemaOrDataVariantsAnswerTheirCodes) {
  FlatbufferJson sut;
  const Variant metadata = builtin(IFlatbufferJson::SCHEMA_METADATA);
  std::string json = "keep";

  Variant rawType;
  // The bytes are a good schema, but the variant is marked RAW; the type of the variant alone is
  // enough for a refusal.
  rawType.setArray(VariantType::RAW, metadata.getData(), metadata.getSize());
  Variant shortType;
  // 11 bytes hold the root offset and the identifier, which take 8, and then only three more.
  shortType.setFlatbuffers(metadata.getData(), 11);
  std::vector<uint8_t> damaged(static_cast<const uint8_t*>(metadata.getData()),
                               static_cast<const uint8_t*>(metadata.getData()) + metadata.getSize());
  // Flipping all bits changes these two bytes whatever they held before.
  damaged[damaged.size() / 2] ^= 0xFF;
  damaged[damaged.size() / 2 + 1] ^= 0xFF;
  Variant damagedType;
  damagedType.setFlatbuffers(damaged.data(), damaged.size());
  std::vector<uint8_t> farRoot(static_cast<const uint8_t*>(metadata.getData()),
                               static_cast<const uint8_t*>(metadata.getData()) + 16);
  // The lowest byte of the root offset becomes 0xF0, so the root lies at 240 or beyond, in a
  // buffer of 16 bytes.
  farRoot[0] = 0xF0;
  Variant farRootType;
  farRootType.setFlatbuffers(farRoot.data(), farRoot.size());
  // Identifier and root offset pass; only the schema verifier stops it.
  constexpr size_t kCut = 64;
  ASSERT_LT(flatbuffers::ReadScalar<uint32_t>(metadata.getData()), kCut);
  Variant truncatedType;
  truncatedType.setFlatbuffers(metadata.getData(), kCut);

  Variant data;
  data.setValue(int32_t{3});
  for (const Variant* type : {&rawType, &shortType, &farRootType, &truncatedType}) {
    EXPECT_EQ(sut.generateJson(data, *type, json, -1), DL_TYPE_MISMATCH);
    // The schema is checked in the same way when no data is given and a JSON Schema is asked for.
    EXPECT_EQ(sut.generateJson(Variant(), *type, json, -1), DL_TYPE_MISMATCH);
    EXPECT_EQ(json, "keep");
    Variant parsed;
    // The lenient flag is set here, but it loosens the rules for unknown fields only; a bad schema
    // is refused all the same, and the variant stays a BOOL8.
    parsed.setValue(true);
    EXPECT_EQ(sut.parseJson(R"({"nodeClass": "Variable"})", *type, &parsed), DL_TYPE_MISMATCH);
    EXPECT_EQ(parsed.getType(), VariantType::BOOL8);
  }
  const DlResult damagedResult = sut.generateJson(data, damagedType, json, -1);
  // The damage may or may not break the schema. If the schema still passes, the call fails on the
  // data instead, because an INT32 is not a FlatBuffers value.
  EXPECT_TRUE(damagedResult == static_cast<uint32_t>(DL_TYPE_MISMATCH) || damagedResult == static_cast<uint32_t>(DL_INVALID_VALUE));

  Variant emptyBuffer;
  // The type is set but no bytes are, so the value is refused before there is a root to look up.
  emptyBuffer.setType(VariantType::FLATBUFFERS);
  EXPECT_EQ(sut.generateJson(emptyBuffer, metadata, json, -1), DL_INVALID_VALUE);
  Variant junk;
  // The root offset 0x0C leads to byte 12, where 1, 2, 3, 4 read as the vtable distance
  // 0x04030201. Subtracted from 12, that lies far outside the 16 bytes.
  const uint8_t bytes[16] = {0x0C, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x40, 0, 0, 0, 1, 2, 3, 4};
  junk.setFlatbuffers(bytes, sizeof(bytes));
  EXPECT_EQ(sut.generateJson(junk, metadata, json, -1), DL_INVALID_VALUE);
  EXPECT_EQ(sut.generateJson(data, metadata, json, -1), DL_INVALID_VALUE);
}

TEST(SchemasFlatbufferJson, TableWithEveryFieldKindRoundTripsBySchemaText) {
  FlatbufferJson sut;
  uint8_t* bytes = nullptr;
  size_t size = 0;
  std::string error;
  ASSERT_EQ(sut.parseJson(kAllKindsSchema, kAllKindsJson, bytes, size, &error), DL_OK) << error;
  // This overload hands back an array that the caller must free with delete[]. It is taken over
  // before the next assertion, which could leave the test early.
  std::unique_ptr<uint8_t[]> owned(bytes);
  std::string json;
  ASSERT_EQ(sut.generateJson(kAllKindsSchema, bytes, json, 2), DL_OK);
  auto expected = nlohmann::json::parse(kAllKindsJson);
  auto actual = nlohmann::json::parse(json);
  EXPECT_EQ(actual, expected) << json;
}

TEST(SchemasFlatbufferJson, SchemaTextFailuresLeaveOutputsUnwritten) {
  FlatbufferJson sut;
  // An address that must not be read, and a size of 77: both serve as marks that show whether a
  // failed call has written to its outputs.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(0x1);
  size_t size = 77;
  std::string error;
  EXPECT_EQ(sut.parseJson("table {", "{}", bytes, size, &error), DL_FAILED);
  EXPECT_EQ(bytes, reinterpret_cast<uint8_t*>(0x1));
  EXPECT_EQ(size, 77u);
  EXPECT_FALSE(error.empty());
  std::string json;
  // bytes still holds the mark, so the schema text has to be refused before the buffer is touched.
  EXPECT_EQ(sut.generateJson("table {", bytes, json, 2), DL_FAILED);
  // With a good schema the null buffer is what fails, and it has a code of its own.
  EXPECT_EQ(sut.generateJson(kAllKindsSchema, nullptr, json, 2), DL_INVALID_HANDLE);
}

TEST(SchemasFlatbufferJson, EmbeddedReflectionSchemaAcceptsEveryBuiltinSchema) {
  FlatbufferJson sut;
  const Variant reflectionType = builtin(IFlatbufferJson::SCHEMA_REFLECTION);
  const auto* reflectionSchema = reflection::GetSchema(reflectionType.getData());
  ASSERT_NE(reflectionSchema->root_table(), nullptr);
  // Two that the library carries, two that it only compiles.
  const std::string capabilities = fileBytes(std::string(testing_support::buildPath(NODEBUS_BFBS_DIR)) + "/capabilities.bfbs");
  const std::string metadataDb = fileBytes(std::string(testing_support::buildPath(NODEBUS_BFBS_DIR)) + "/metadata_db.bfbs");
  // fileBytes gives an empty string for a missing file, so the test stops here with a clear cause
  // instead of failing later in the verifier.
  ASSERT_FALSE(capabilities.empty());
  ASSERT_FALSE(metadataDb.empty());
  const unsigned char* extra[] = {allowed_operations_bfbs, reinterpret_cast<const unsigned char*>(capabilities.data()),
                                  factory_stats_bfbs, reinterpret_cast<const unsigned char*>(metadataDb.data())};
  // Runs in parallel with extra: entry i is the length of the schema at extra[i]. Both refer to
  // four schemas, the count used in the last loop.
  const size_t extraLen[] = {allowed_operations_bfbs_len, capabilities.size(), factory_stats_bfbs_len,
                             metadataDb.size()};
  for (int32_t i = 0; i < kBuiltinSchemas; ++i) {
    Variant type;
    ASSERT_EQ(sut.getType(static_cast<IFlatbufferJson::Schema>(i), &type), DL_OK);
    // A schema is plain data to this check: the built-in reflection schema must describe each
    // built-in schema, itself included.
    EXPECT_TRUE(flatbuffers::Verify(*reflectionSchema, *reflectionSchema->root_table(),
                                    static_cast<const uint8_t*>(type.getData()), type.getSize()))
        << i;
  }
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(flatbuffers::Verify(*reflectionSchema, *reflectionSchema->root_table(), extra[i], extraLen[i])) << i;
  }
}

namespace {

// A compiled schema of the text, as a registered type holds it.
Variant compiledSchema(const char* fbs) {
  flatbuffers::Parser parser;
  EXPECT_TRUE(parser.Parse(fbs)) << parser.error_;
  parser.Serialize();
  Variant out;
  out.setFlatbuffers(parser.builder_.GetBufferPointer(), parser.builder_.GetSize());
  return out;
}

constexpr const char* kSchemaV1 = "table T { a:int; } root_type T;";
// Adds b at the end, so values written with the first version remain readable. They have no b, and
// the converter shows the default 5 for it.
constexpr const char* kSchemaV2 = "table T { a:int; b:int = 5; } root_type T;";

}  // namespace

// Parsed schemas are kept between calls: a schema changed under the same
// type (a new file, a new registration) must be used at once, with every
// caller on every thread getting what a fresh load would give.
TEST(SchemasFlatbufferJson, ChangedSchemaIsUsedAtOnceByConcurrentCallers) {
  FlatbufferJson converter;
  const Variant v1 = compiledSchema(kSchemaV1);
  const Variant v2 = compiledSchema(kSchemaV2);
  Variant value;
  // The value is built once with the first schema and then read with both, so a difference in the
  // output can come from the schema alone.
  ASSERT_EQ(converter.parseJson(R"({"a": 1})", v1, &value), DL_OK);

  std::string json;
  ASSERT_EQ(converter.generateJson(value, v1, json, 0), DL_OK);
  const std::string expectedV1 = json;
  // The same converter gets another schema directly after the first. Were the kept parser of v1
  // used again, b would be missing here.
  ASSERT_EQ(converter.generateJson(value, v2, json, 0), DL_OK);
  const std::string expectedV2 = json;
  EXPECT_EQ(nlohmann::json::parse(expectedV1), nlohmann::json::parse(R"({"a": 1})"));
  EXPECT_EQ(nlohmann::json::parse(expectedV2), nlohmann::json::parse(R"({"a": 1, "b": 5})"));
  // Back to the first content, also in another buffer.
  const Variant v1Again = compiledSchema(kSchemaV1);
  // Equal content at another address must give the same text: what counts is the content of a
  // schema and not where it lies.
  ASSERT_EQ(converter.generateJson(value, v1Again, json, 0), DL_OK);
  EXPECT_EQ(json, expectedV1);
  // The indent is part of what is kept.
  ASSERT_EQ(converter.generateJson(value, v1, json, 2), DL_OK);
  EXPECT_NE(json, expectedV1);
  EXPECT_EQ(nlohmann::json::parse(json), nlohmann::json::parse(expectedV1));

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Every thread has a converter of its own, so whatever they have in common lies outside
      // these objects. The value and the two schemas are shared, but only read.
      FlatbufferJson own;
      for (int i = 0; i < 200; ++i) {
        // Each thread changes schema on every pass, and the start depends on t: threads 0 and 2
        // begin with v1, threads 1 and 3 with v2. So both schemas are asked for side by side.
        const bool second = (i + t) % 2 == 1;
        std::string out;
        if (static_cast<int32_t>(own.generateJson(value, second ? v2 : v1, out, 0)) < 0 ||
            out != (second ? expectedV2 : expectedV1)) {
          ++wrong;
        }
      }
    });
  }
  // The threads use locals of this test by reference, so they must have ended before wrong is read
  // and the test returns.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Parsers for JSON input are kept too, one caller at a time: every parse
// gives the bytes a fresh parser gives, also right after a parse that
// failed, and on many threads at once.
TEST(SchemasFlatbufferJson, ParsedJsonIsByteIdenticalToAFreshParseAfterFailuresAndAcrossThreads) {
  FlatbufferJson converter;
  const Variant v2 = compiledSchema(kSchemaV2);
  struct Case {
    const char* json;
    bool ok;
  };
  // The order matters: {"b": 7} comes right after the input that was cut short, so leftovers of
  // the failed parse would show in its bytes.
  const Case cases[] = {
      {R"({"a": 1, "b": 2})", true},
      {R"({"a": 1, "c": 2})", false},  // unknown field
      {R"({"a": )", false},            // cut short
      {R"({"b": 7})", true},
  };
  // The reference for the comparison: a new parser for each call. The bytes depend on the options;
  // force_defaults, for example, decides whether a field given with its default is stored. So the
  // options must agree with those the converter uses.
  auto fresh = [&](const char* json) {
    flatbuffers::IDLOptions options;
    options.strict_json = true;
    options.output_default_scalars_in_json = true;
    options.allow_non_utf8 = true;
    options.force_defaults = true;
    flatbuffers::Parser parser(options);
    // The schema has to be loaded before ParseJson, which needs its root type to know what to
    // build.
    EXPECT_TRUE(parser.Deserialize(static_cast<const uint8_t*>(v2.getData()), v2.getSize()));
    EXPECT_TRUE(parser.ParseJson(json));
    return std::string(reinterpret_cast<const char*>(parser.builder_.GetBufferPointer()), parser.builder_.GetSize());
  };
  auto bytes = [](const Variant& value) {
    return std::string(static_cast<const char*>(value.getData()), value.getSize());
  };
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.json);
      Variant value;
      const DlResult rc = converter.parseJson(c.json, v2, &value);
      // The result counts as a success unless it is negative. The value is compared only then, as
      // a failed parse has no bytes to offer.
      EXPECT_EQ(static_cast<int32_t>(rc) >= 0, c.ok);
      if (c.ok) {
        EXPECT_EQ(bytes(value), fresh(c.json));
      }
    }
  }
  // Worked out once before the threads start, so they only read it.
  const std::string expected = fresh(cases[0].json);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      FlatbufferJson own;
      for (int i = 0; i < 200; ++i) {
        Variant value;
        // Uses the first two cases only: even passes parse the good input and odd ones the unknown
        // field, so from i = 2 on each good parse follows a failed one. The check relies on their
        // order in cases.
        if ((static_cast<int32_t>(own.parseJson(cases[i % 2].json, v2, &value)) >= 0) != (i % 2 == 0)) ++wrong;
        if (i % 2 == 0 && bytes(value) != expected) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The parser builds a union vector with more types than values although its
// own verifier refuses the result; such a value is refused, so nothing is
// stored that cannot be read back.
TEST(SchemasFlatbufferJson, AUnionVectorWithMoreTypesThanValuesIsRefused) {
  FlatbufferJson sut;
  const Variant type = compiledSchema(R"(
namespace fuzz.unions;
table Leaf { v:int; }
union Member { Leaf }
table Node { members:[Member]; }
root_type Node;
)");
  Variant value;
  std::string error;
  // Two types stand against one value, so the second Leaf has nothing to refer to. The JSON itself
  // is readable, so the answer is DL_INVALID_VALUE and not the DL_FAILED of a syntax error.
  EXPECT_EQ(sut.parseJson(R"({"members_type":["Leaf","Leaf"],"members":[{"v":1}]})", type, &value, &error),
            DL_INVALID_VALUE);
  EXPECT_EQ(error, "the value does not verify against its schema");
  // The output was never set and must stay so: the built buffer is not handed out when it does not
  // verify.
  EXPECT_EQ(value.getType(), VariantType::UNKNOWN);
  // With two types and two values the same schema works, so the refusal above was due to the
  // counts and not to union vectors as such.
  ASSERT_EQ(sut.parseJson(R"({"members_type":["Leaf","Leaf"],"members":[{"v":1},{"v":2}]})", type, &value), DL_OK);
  std::string json;
  EXPECT_EQ(sut.generateJson(value, type, json, 0), DL_OK);
}

}  // namespace

namespace {

// A compiled schema without root type parses no JSON: the answer carries the
// parser's own message.
TEST(SchemasFlatbufferJson, ParsingByASchemaWithoutRootTypeGivesTheParsersMessage) {
  FlatbufferJson sut;
  // Such a schema is well formed and gets past the schema check, so the answer is DL_FAILED from
  // parsing and not DL_TYPE_MISMATCH.
  const Variant type = compiledSchema("table T { a:int; }");
  Variant value;
  std::string error;
  EXPECT_EQ(sut.parseJson(R"({"a":1})", type, &value, &error), DL_FAILED);
  EXPECT_NE(error.find("no root type set to parse json with"), std::string::npos) << error;
  EXPECT_EQ(value.getType(), VariantType::UNKNOWN);
}

// A schema that names one thing twice is refused, never handed to the
// parser: it frees the second definition but keeps it listed, and frees it
// again with itself.
TEST(SchemasFlatbufferJson, ASchemaThatNamesOneThingTwiceIsRefused) {
  // The compiler writes tables and fields sorted by name: objects[0] is A and objects[1] is B, and
  // the fields of A are a and b in that order. The edits below rely on these places.
  const Variant base = compiledSchema("enum E : int { X, Y } table A { a:int; b:int; } table B { e:E; } root_type A;");
  using Edit = void (*)(comm::datalayer::reflection_object::SchemaT&);
  // Each edit makes exactly one pair of names equal. The second takes an enumeration and a table,
  // so names must differ across the two kinds as well.
  const std::pair<const char*, Edit> edits[] = {
      {"two tables", [](auto& s) { s.objects[1]->name = s.objects[0]->name; }},
      {"a table and an enumeration", [](auto& s) { s.enums[0]->name = s.objects[0]->name; }},
      {"two fields", [](auto& s) { s.objects[0]->fields[1]->name = s.objects[0]->fields[0]->name; }},
      {"two values", [](auto& s) { s.enums[0]->values[1]->name = s.enums[0]->values[0]->name; }},
  };
  FlatbufferJson sut;
  Variant value;
  // Made with the unedited schema, so the value is good and the refusals below can only be due to
  // the type.
  ASSERT_EQ(sut.parseJson(R"({"a": 1})", base, &value), DL_OK);
  for (const auto& [what, edit] : edits) {
    // Unpacked anew for every edit, so that changes do not add up. The result is a tree of objects
    // whose names can be assigned, which the packed bytes do not allow.
    auto schema = comm::datalayer::unpackSchema(base.getData(), base.getSize());
    ASSERT_NE(schema, nullptr);
    edit(*schema);
    flatbuffers::FlatBufferBuilder fbb;
    // The identifier must be given again when packing; without it the bytes would no longer be
    // marked as a binary schema, and a refusal would not prove anything about the names.
    fbb.Finish(comm::datalayer::reflection_object::Schema::Pack(fbb, schema.get()), reflection::SchemaIdentifier());
    Variant type;
    type.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    Variant parsed;
    EXPECT_EQ(sut.parseJson(R"({"a": 1})", type, &parsed), DL_TYPE_MISMATCH) << what;
    std::string json = "keep";
    // Both directions have to refuse the type, since both would otherwise load it into a parser.
    EXPECT_EQ(sut.generateJson(value, type, json, -1), DL_TYPE_MISMATCH) << what;
    EXPECT_EQ(json, "keep") << what;
  }
}

}  // namespace
