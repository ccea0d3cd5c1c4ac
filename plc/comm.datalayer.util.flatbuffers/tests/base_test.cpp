/*
 * Checks which value types a schema field takes, how names and attributes are matched, how bit
 * flag enumerations are recognised and what a repeated or failed parse leaves behind. The early
 * tests work on hand-built fields and a probe without a schema, while the later ones call
 * initParser before they look into the schema. The last test also runs a decoder and an encoder
 * over inline structs, where each structure opened becomes the scope for the field names that
 * follow until it is closed.
 */
#include <gtest/gtest.h>

#include "codec_test_support.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/genericfb/fb_decoder.h"
#include "comm/datalayer/genericfb/fb_encoder.h"

using namespace comm::datalayer;
using namespace comm::datalayer::genericfb;
using namespace genericfb_test;
namespace r = ::reflection;

namespace {

// Gives the tests a view of the parsed schema. The pointer stays owned by the probe, so content
// that must survive another parse has to be copied.
class Probe : public FbBase {
 public:
  using FbBase::FbBase;
  ~Probe() override = default;
  const reflection::SchemaT* getSchema() const { return m_schema.get(); }
};

std::unique_ptr<reflection::FieldT> field(r::BaseType base, r::BaseType element = r::None) {
  auto made = std::make_unique<reflection::FieldT>();
  made->name = "f";
  made->type = std::make_unique<reflection::TypeT>();
  // The cast bridges two separate enumerations for the same base types, one used by the tests'
  // tables and one by the object form of the schema.
  made->type->base_type = static_cast<ro::BaseType>(base);
  made->type->element = static_cast<ro::BaseType>(element);
  return made;
}

// The type questions need no parsed schema.
const Variant& noSchema() {
  // Being static, the variant outlives every probe built on it, including the temporary use inside
  // a helper.
  static const Variant none;
  return none;
}

// Finds the accepted types by asking checkType about every code from 0 up to VARIANT_TYPE_COUNT.
// The result is therefore in ascending code order, and the expected lists must be written in that
// order too, because vectors compare element by element.
std::vector<VariantType> accepted(const reflection::FieldT& f) {
  const Probe probe(noSchema());
  std::vector<VariantType> types;
  for (int32_t code = 0; code < VARIANT_TYPE_COUNT; ++code) {
    if (probe.checkType(static_cast<VariantType>(code), &f)) {
      types.push_back(static_cast<VariantType>(code));
    }
  }
  return types;
}

}  // namespace

TEST(GenericfbBase, TypeCompatibilityTableHasItsPairsInOrder) {
  EXPECT_EQ(FbBase::m_dlToFbTypeMap.size(), 28u);
  const auto uint8Range = FbBase::m_dlToFbTypeMap.equal_range(VariantType::UINT8);
  // UINT8 is a key with two entries, and their order matters: the plain UByte has to come before
  // UType.
  ASSERT_EQ(std::distance(uint8Range.first, uint8Range.second), 2);
  EXPECT_EQ(uint8Range.first->second, r::UByte);
  EXPECT_EQ(std::next(uint8Range.first)->second, r::UType);
}

TEST(GenericfbBase, WhichValueTypesAFieldAcceptsAndCarries) {
  using V = VariantType;
  // One expectation: for a field of this base and element type, the value types it accepts and the
  // single one getVariantType reports. The two differ where a field is lenient: a Bool field
  // accepts BOOL8 and INT8 but reports BOOL8. An empty list goes with UNKNOWN.
  struct Row {
    r::BaseType base;
    r::BaseType element;
    std::vector<VariantType> accepts;
    VariantType natural;
  };
  const std::vector<Row> rows = {
      {r::Bool, r::None, {V::BOOL8, V::INT8}, V::BOOL8},
      {r::UType, r::None, {V::UINT8}, V::UINT8},
      {r::Byte, r::None, {V::INT8}, V::INT8},
      {r::UByte, r::None, {V::UINT8}, V::UINT8},
      {r::ULong, r::None, {V::UINT64}, V::UINT64},
      {r::Float, r::None, {V::FLOAT32}, V::FLOAT32},
      {r::String, r::None, {V::STRING}, V::STRING},
      {r::Vector, r::Bool, {V::ARRAY_BOOL8, V::ARRAY_INT8, V::ARRAY_UINT8}, V::ARRAY_BOOL8},
      {r::Vector, r::Byte, {V::ARRAY_INT8}, V::ARRAY_INT8},
      {r::Vector, r::UType, {}, V::UNKNOWN},
      {r::Vector, r::String, {V::ARRAY_STRING}, V::ARRAY_STRING},
      {r::Vector, r::Double, {V::ARRAY_FLOAT64}, V::ARRAY_FLOAT64},
      {r::Vector, r::Obj, {}, V::UNKNOWN},
      {r::Vector, r::Union, {}, V::UNKNOWN},
      {r::Obj, r::None, {}, V::UNKNOWN},
      {r::Union, r::None, {}, V::UNKNOWN},
      {r::Array, r::Int, {}, V::UNKNOWN},
  };
  const Probe probe(noSchema());
  for (const Row& row : rows) {
    const auto f = field(row.base, row.element);
    EXPECT_EQ(accepted(*f), row.accepts) << static_cast<int>(row.base) << "/" << static_cast<int>(row.element);
    EXPECT_EQ(probe.getVariantType(f.get()), row.natural) << static_cast<int>(row.base);
  }
  // A vector of ULong does not take timestamps, although both are arrays. The temporary field
  // lives until the end of the statement, long enough for the raw pointer.
  EXPECT_FALSE(probe.checkType(VariantType::ARRAY_TIMESTAMP, field(r::Vector, r::ULong).get()));
  EXPECT_FALSE(probe.checkType(VariantType::INT8, nullptr));
}

TEST(GenericfbBase, FieldLookupAndAttributesMatchWholeNames) {
  std::vector<std::unique_ptr<reflection::FieldT>> fields;
  fields.push_back(field(r::Int));
  // The longer name stands first on purpose: a prefix comparison would return it for "speed", and
  // would also find something for "spee".
  fields.back()->name = "speedLimit";
  fields.push_back(field(r::Int));
  fields.back()->name = "speed";
  EXPECT_EQ(FbBase::findField("speed", fields), fields[1].get());
  EXPECT_EQ(FbBase::findField("spee", fields), nullptr);
  EXPECT_EQ(FbBase::findField(nullptr, fields), nullptr);

  std::vector<std::unique_ptr<reflection::KeyValueT>> attributes;
  // The same key appears twice, with "1" ahead of "0", so looking for "0" succeeds only if the
  // search goes on past the first entry with that key.
  for (const auto& [key, value] : {std::pair{"bit_flags", "1"}, std::pair{"bit_flags", "0"}}) {
    attributes.push_back(std::make_unique<reflection::KeyValueT>());
    attributes.back()->key = key;
    attributes.back()->value = value;
  }
  const Probe probe(noSchema());
  EXPECT_TRUE(probe.checkAttributes(attributes, "bit_flags", "0")) << "another value does not stop the search";
  EXPECT_FALSE(probe.checkAttributes(attributes, "bit_flags", "2"));
  EXPECT_FALSE(probe.checkAttributes(attributes, "bit", "0"));
}

TEST(GenericfbBase, EnumerationChecksOnTheParsedSchema) {
  const Variant schema = machineSchema();
  // A second schema that differs only in the value of its bit_flags attributes, to show that the
  // key alone is not enough.
  const Variant bitValueOne = mutateSchema(schema, [](reflection::SchemaT& s) {
    for (auto& e : s.enums) {
      for (auto& a : e->attributes) {
        if (a->key == "bit_flags") a->value = "1";
      }
    }
  });
  Probe probe(schema);
  bool isBitFlags = true;
  // A non-null dummy that is never dereferenced; together with the flag starting at true it proves
  // that a failing call resets both outputs.
  reflection::EnumT* found = reinterpret_cast<reflection::EnumT*>(&isBitFlags);
  EXPECT_EQ(probe.checkEnumImpl(0, isBitFlags, &found), DL_INVALID_VALUE) << "no schema yet";
  EXPECT_FALSE(isBitFlags);
  EXPECT_EQ(found, nullptr);
  ASSERT_EQ(probe.initParser(), DL_OK);
  const auto& enums = probe.getSchema()->enums;
  for (int32_t i = 0; i < static_cast<int32_t>(enums.size()); ++i) {
    ASSERT_EQ(probe.checkEnumImpl(i, isBitFlags, &found), DL_OK);
    EXPECT_EQ(found, enums[i].get());
    EXPECT_EQ(isBitFlags, enums[i]->name == "Flags") << enums[i]->name;
  }
  // Valid indexes run from 0 to size - 1, so both neighbours of that range are refused. The
  // pointer argument may be left out.
  EXPECT_EQ(probe.checkEnumImpl(-1, isBitFlags), DL_INVALID_VALUE);
  EXPECT_EQ(probe.checkEnumImpl(static_cast<int32_t>(enums.size()), isBitFlags), DL_INVALID_VALUE);

  Probe other(bitValueOne);
  ASSERT_EQ(other.initParser(), DL_OK);
  for (int32_t i = 0; i < static_cast<int32_t>(other.getSchema()->enums.size()); ++i) {
    ASSERT_EQ(other.checkEnumImpl(i, isBitFlags), DL_OK);
    EXPECT_FALSE(isBitFlags) << "only the value \"0\" marks bit flags";
  }
}

TEST(GenericfbBase, ParsingAgainGivesAnEqualFreshSchemaAndAFailureKeepsTheOld) {
  Variant schema = machineSchema();
  Probe probe(schema);
  ASSERT_EQ(probe.initParser(), DL_OK);
  const reflection::SchemaT* first = probe.getSchema();
  // Copied before the second parse, so that the comparison does not depend on the first schema
  // object still being alive.
  std::unique_ptr<reflection::SchemaT> firstCopy(new reflection::SchemaT(*first));
  ASSERT_EQ(probe.initParser(), DL_OK);
  std::unique_ptr<reflection::SchemaT> secondCopy(new reflection::SchemaT(*probe.getSchema()));
  SchemaCompare::Options options;
  options.compareNames = true;
  EXPECT_EQ(SchemaCompare::compareSchema(firstCopy, secondCopy, options), "");

  const reflection::SchemaT* kept = probe.getSchema();
  // The probe was built on this variant and sees the change made here, so the variant must outlive
  // it.
  schema.setValue(std::string("no schema"));
  EXPECT_EQ(probe.initParser(), DL_TYPE_MISMATCH);
  EXPECT_EQ(probe.getSchema(), kept);
  // The buffer bears the BFBS identifier but has no room for a schema behind it, so the identifier
  // alone must not be enough to pass.
  schema.setFlatbuffers("\x08\0\0\0BFBS", 8);
  EXPECT_EQ(probe.initParser(), DL_TYPE_MISMATCH);
  EXPECT_EQ(probe.getSchema(), kept);
}

TEST(GenericfbBase, InlineStructsAreKnownByTheirFlagAndReadInPlace) {
  const Variant schema = referenceSchema("structs");
  Probe probe(schema);
  ASSERT_EQ(probe.initParser(), DL_OK);
  const reflection::ObjectT* shape = probe.getSchema()->root_table.get();
  const reflection::FieldT* box = FbBase::findField("box", shape->fields);
  ASSERT_NE(box, nullptr);
  // isStruct answers by the fixed length alone; the struct is still read in
  // place by its object's flag (below).
  EXPECT_EQ(box->type->fixed_length, 0);
  EXPECT_FALSE(probe.isStruct(*box->type));
  reflection::TypeT table;
  table.base_type = ro::BaseType_Obj;
  table.index = -1;
  EXPECT_FALSE(probe.isStruct(table));
  // Both conditions are needed: an Obj with length 0 is no struct, with length 3 it is, and a
  // Vector with the same length 3 is not.
  table.fixed_length = 3;
  EXPECT_TRUE(probe.isStruct(table));
  table.base_type = ro::BaseType_Vector;
  EXPECT_FALSE(probe.isStruct(table));

  FlatbufferJson json;
  Variant data;
  std::string error;
  ASSERT_EQ(json.parseJson(R"({"box": {"min": {"x": 1, "y": 2}, "max": {"x": 3, "y": 4}, "tag": 9},)"
                           R"( "corners": [{"x": 5, "y": 6}, {"x": 7, "y": 8}], "name": "s"})",
                           schema, &data, &error),
            DL_OK)
      << error;
  DecoderProbe decoder(schema, data);
  ASSERT_EQ(decoder.initDecoder(), DL_OK);
  reflection::ObjectT* def = nullptr;
  // The empty name opens the root. "box" is then looked up in the root, and "tag" and "max" in the
  // box, so the order of these calls matters.
  ASSERT_EQ(decoder.decodeFieldStructureStart("", 0, &def, nullptr), DL_OK);
  reflection::ObjectT* boxDef = nullptr;
  ASSERT_EQ(decoder.decodeFieldStructureStart("box", 0, &boxDef, nullptr), DL_OK);
  uint8_t tag = 0;
  EXPECT_EQ(decoder.decodeField("tag", tag), DL_OK);
  EXPECT_EQ(tag, 9);
  reflection::ObjectT* maxDef = nullptr;
  ASSERT_EQ(decoder.decodeFieldStructureStart("max", 0, &maxDef, nullptr), DL_OK);
  float y = 0;
  EXPECT_EQ(decoder.decodeField("y", y), DL_OK);
  // The 4 comes from "max"; reading "min" by mistake would give 2.
  EXPECT_EQ(y, 4.0f);
  // Structures are closed innermost first, each with the definition that its start call returned.
  ASSERT_EQ(decoder.decodeFieldStructureEnd(maxDef), DL_OK);
  ASSERT_EQ(decoder.decodeFieldStructureEnd(boxDef), DL_OK);
  reflection::ObjectT* vec = nullptr;
  uint32_t count = 0;
  const void* vector = nullptr;
  ASSERT_EQ(decoder.decodeFieldStructureVectorStart("corners", &vec, &vector, count), DL_OK);
  ASSERT_EQ(count, 2u);
  // Inside a vector the name is empty and the index picks the element: index 1 is the second
  // corner, whose x is 7.
  ASSERT_EQ(decoder.decodeFieldStructureStart("", 1, &vec, nullptr), DL_OK);
  float x = 0;
  EXPECT_EQ(decoder.decodeField("x", x), DL_OK);
  EXPECT_EQ(x, 7.0f);
  ASSERT_EQ(decoder.decodeFieldStructureEnd(vec), DL_OK);
  ASSERT_EQ(decoder.decodeFieldStructureVectorEnd(vec), DL_OK);
  std::string name;
  // With the vector closed, names refer to the root again, so "name" is found there.
  EXPECT_EQ(decoder.decodeField("name", name), DL_OK);
  EXPECT_EQ(name, "s");

  EncoderProbe encoder(schema);
  ASSERT_EQ(encoder.initEncoder(), DL_OK);
  ASSERT_EQ(encoder.encodeFieldStructureStart("", &def), DL_OK);
  // Encoding does not cover inline structs, neither single nor in a vector. A refused start must
  // not open a level, so the depth stays at 1, the root alone.
  EXPECT_EQ(encoder.encodeFieldStructureStart("box", &boxDef), DL_UNSUPPORTED);
  EXPECT_EQ(encoder.encodeFieldStructureVectorStart("corners", &vec), DL_UNSUPPORTED);
  EXPECT_EQ(encoder.structDepth(), 1u);
}
