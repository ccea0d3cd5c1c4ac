#include <gtest/gtest.h>

#include <functional>

#include "codec_test_support.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/genericfb/fb_decoder.h"
#include "comm/datalayer/genericfb/fb_encoder.h"

using namespace comm::datalayer;
using namespace comm::datalayer::genericfb;
using namespace genericfb_test;

namespace {

Variant treeData(const Variant& schema, const std::string& json) {
  FlatbufferJson converter;
  Variant data;
  std::string error;
  EXPECT_EQ(converter.parseJson(json, schema, &data, &error), DL_OK) << error;
  return data;
}

class GenericfbDecoder : public ::testing::Test {
 protected:
  void open(const std::string& json) {
    data = treeData(schema, json);
    decoder = std::make_unique<DecoderProbe>(schema, data);
    ASSERT_EQ(decoder->initDecoder(), DL_OK);
    ASSERT_EQ(decoder->decodeFieldStructureStart("", 0, &root, &table), DL_OK);
  }

  Variant schema = treeSchema();
  Variant data;
  std::unique_ptr<DecoderProbe> decoder;
  reflection::ObjectT* root = nullptr;
  const flatbuffers::Table* table = nullptr;
};

}  // namespace

// Every refusal of the walk: its result, its text and an untouched stack.
TEST_F(GenericfbDecoder, RefusalsAnswerTheirTextAndLeaveTheStack) {
  struct Row {
    const char* what;
    bool enterRoot;
    std::function<DlResult(FbDecoder&, reflection::ObjectT*)> call;
    const char* text;  // null: no error record
  };
  reflection::ObjectT* def = nullptr;
  const flatbuffers::Table* tab = nullptr;
  const std::vector<Row> rows = {
      {"read before the root", false, [&](FbDecoder& d, auto) { uint32_t v; return d.decodeField("v", v); },
       "Struct stack is empty"},
      {"named start before the root", false,
       [&](FbDecoder& d, auto) { return d.decodeFieldStructureStart("child", 0, &def, &tab); },
       "Struct stack is empty"},
      {"union before the root", false,
       [&](FbDecoder& d, auto) { uint8_t t; return d.decodeFieldUnionStart("pick", 0, &def, t, &tab); },
       "Union always has to be within a structure"},
      {"end before the root", false, [&](FbDecoder& d, auto r) { return d.decodeFieldStructureEnd(r); },
       "Struct stack is empty"},
      {"null name", true, [&](FbDecoder& d, auto) { uint32_t v; return d.decodeField(nullptr, v); },
       "Field has no name"},
      {"empty name", true, [&](FbDecoder& d, auto) { std::string s; return d.decodeField("", s); },
       "Field has no name"},
      {"unknown field", true, [&](FbDecoder& d, auto) { uint32_t v; return d.decodeField("nope", v); },
       "Field nope does not exist in current structure"},
      {"wrong scalar type", true, [&](FbDecoder& d, auto) { int32_t v; return d.decodeField("v", v); },
       "Field v did not get data of correct type"},
      {"scalar read of a vector", true, [&](FbDecoder& d, auto) { uint8_t v; return d.decodeField("nums", v); },
       "Field nums did not get data of correct type"},
      {"vector read of a scalar", true,
       [&](FbDecoder& d, auto) { std::vector<uint32_t> v; return d.decodeField("v", v); },
       "Field v did not get data of correct type"},
      {"string read of a table", true, [&](FbDecoder& d, auto) { std::string v; return d.decodeField("child", v); },
       "Field child did not get data of correct type"},
      {"timestamp variant", true,
       [&](FbDecoder& d, auto) {
         Variant v;
         v.setTimestamp(uint64_t{1});
         return d.decodeField("v", v);
       },
       "Field v did not get data of correct type"},
      {"unknown variant of a table", true, [&](FbDecoder& d, auto) { Variant v; return d.decodeField("child", v); },
       nullptr},
      {"start of an unknown field", true,
       [&](FbDecoder& d, auto) { return d.decodeFieldStructureStart("nope", 0, &def, &tab); },
       "Field nope does not exist in current structure"},
      {"start of a scalar", true,
       [&](FbDecoder& d, auto) { return d.decodeFieldStructureStart("v", 0, &def, &tab); },
       "Field v is not of type structure"},
      {"element outside a vector", true,
       [&](FbDecoder& d, auto) { return d.decodeFieldStructureStart("", 0, &def, &tab); }, "Field has no name"},
      {"vector start of a scalar vector", true,
       [&](FbDecoder& d, auto) {
         uint32_t n;
         const void* vec;
         return d.decodeFieldStructureVectorStart("nums", &def, &vec, n);
       },
       "Field nums is not of type structure vector"},
      {"union start of an unknown field", true,
       [&](FbDecoder& d, auto) { uint8_t t; return d.decodeFieldUnionStart("nope", 0, &def, t, &tab); },
       "Field nope does not exist in current structure"},
      {"union start of a table", true,
       [&](FbDecoder& d, auto) { uint8_t t; return d.decodeFieldUnionStart("child", 0, &def, t, &tab); },
       "Field child is not of type union"},
      {"union start without name", true,
       [&](FbDecoder& d, auto) { uint8_t t; return d.decodeFieldUnionStart("", 0, &def, t, &tab); }, nullptr},
      {"end with another object", true,
       [&](FbDecoder& d, auto) { return d.decodeFieldStructureEnd(static_cast<DecoderProbe&>(d).getSchema()->objects[0].get()); },
       "Invalid structDef"},
      {"union end of the root", true, [&](FbDecoder& d, auto r) { return d.decodeFieldUnionEnd(r); },
       "Invalid structDef"},
  };
  for (const Row& row : rows) {
    data = treeData(schema, R"({"v": 1, "nums": [1, 2], "kids": [{"v": 2}]})");
    DecoderProbe sut(schema, data);
    ASSERT_EQ(sut.initDecoder(), DL_OK);
    reflection::ObjectT* rootDef = nullptr;
    if (row.enterRoot) {
      ASSERT_EQ(sut.decodeFieldStructureStart("", 0, &rootDef, &tab), DL_OK);
    }
    const size_t depth = sut.stackDepth();
    TraceScope trace;
    EXPECT_EQ(row.call(sut, rootDef), DL_INVALID_VALUE) << row.what;
    EXPECT_EQ(sut.stackDepth(), depth) << row.what;
    const auto errors = trace.unit.errors();
    if (row.text == nullptr) {
      EXPECT_TRUE(errors.empty()) << row.what << ": " << (errors.empty() ? "" : errors[0]);
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{row.text}) << row.what;
    }
    // Every record names the decoder and the operation.
    for (const auto& record : trace.unit.records()) {
      EXPECT_EQ(record.file, "fb_decoder");
      EXPECT_FALSE(record.function.empty());
    }
  }
}

TEST_F(GenericfbDecoder, AbsentSubTableIsEnteredButHoldsNoFields) {
  open(R"({"v": 3})");
  reflection::ObjectT* child = nullptr;
  ASSERT_EQ(decoder->decodeFieldStructureStart("child", 0, &child, &table), DL_OK);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(child->name, root->name);
  {
    TraceScope trace;
    uint32_t v = 0;
    EXPECT_EQ(decoder->decodeField("v", v), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"No current table"});
  }
  EXPECT_EQ(decoder->decodeFieldStructureEnd(child), DL_OK);

  reflection::ObjectT* element = nullptr;
  const void* vector = &element;
  uint32_t count = 9;
  ASSERT_EQ(decoder->decodeFieldStructureVectorStart("kids", &element, &vector, count), DL_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(vector, nullptr);
  EXPECT_EQ(decoder->decodeFieldStructureVectorEnd(element), DL_OK);
  EXPECT_EQ(decoder->decodeFieldStructureEnd(root), DL_OK);
  EXPECT_EQ(decoder->stackDepth(), 0u);
}

TEST_F(GenericfbDecoder, VectorOfTablesIsWalkedByIndexAndRefusesTheCount) {
  open(R"({"kids": [{"v": 10}, {"name": "b"}]})");
  reflection::ObjectT* element = nullptr;
  const void* vector = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(decoder->decodeFieldStructureVectorStart("kids", &element, &vector, count), DL_OK);
  ASSERT_EQ(count, 2u);
  {
    TraceScope trace;
    reflection::ObjectT* outside = nullptr;
    EXPECT_EQ(decoder->decodeFieldStructureStart("", 2, &outside, &table), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid index for vector"});
    // The vector itself is no table.
    uint32_t v = 0;
    EXPECT_EQ(decoder->decodeField("v", v), DL_INVALID_VALUE);
  }
  uint32_t values[2] = {};
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(decoder->decodeFieldStructureStart("", i, &element, &table), DL_OK);
    EXPECT_EQ(decoder->decodeField("v", values[i]), DL_OK);
    // An element is no vector: no element inside it; the failed start gives null.
    reflection::ObjectT* inner = element;
    EXPECT_EQ(decoder->decodeFieldStructureStart("", 0, &inner, &table), DL_INVALID_VALUE);
    EXPECT_EQ(inner, nullptr);
    ASSERT_EQ(decoder->decodeFieldStructureEnd(element), DL_OK);
  }
  EXPECT_EQ(values[0], 10u);
  EXPECT_EQ(values[1], 7u);
  ASSERT_EQ(decoder->decodeFieldStructureVectorEnd(element), DL_OK);
}

TEST_F(GenericfbDecoder, UnionWithoutMemberIsLeftOnlyAsUnion) {
  open(R"({"v": 1})");
  reflection::ObjectT* member = root;
  uint8_t type = 9;
  const flatbuffers::Table* value = table;
  reflection::EnumT* pick = nullptr;
  ASSERT_EQ(decoder->decodeFieldUnionStart("pick", 0, &member, type, &value, &pick), DL_OK);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(member, nullptr);
  EXPECT_EQ(value, nullptr);
  ASSERT_NE(pick, nullptr);
  EXPECT_TRUE(pick->is_union);
  EXPECT_EQ(decoder->decodeFieldStructureEnd(nullptr), DL_INVALID_VALUE);
  EXPECT_EQ(decoder->decodeFieldUnionEnd(nullptr), DL_OK);
  EXPECT_EQ(decoder->stackDepth(), 1u);
}

TEST_F(GenericfbDecoder, FieldReadsByTypeWithDefaultsAndNoContent) {
  EncoderProbe encoder(schema);
  ASSERT_EQ(encoder.initEncoder(), DL_OK);
  reflection::ObjectT* def = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureStart("", &def), DL_OK);
  std::string withZero("ab\0cd", 5);
  ASSERT_EQ(encoder.encodeField("name", withZero), DL_OK);
  ASSERT_EQ(encoder.encodeField("tags", std::vector<std::string>{withZero, "x"}), DL_OK);
  ASSERT_EQ(encoder.encodeField("bytes", std::vector<int8_t>{-1, 5}), DL_OK);
  ASSERT_EQ(encoder.encodeField("f", 0.5f), DL_OK);
  ASSERT_EQ(encoder.encodeField("flag", true), DL_OK);
  ASSERT_EQ(encoder.encodeFieldStructureEnd(def), DL_OK);
  ASSERT_EQ(encoder.finishEncode(data), DL_OK);
  DecoderProbe sut(schema, data);
  ASSERT_EQ(sut.initDecoder(), DL_OK);
  ASSERT_EQ(sut.decodeFieldStructureStart("", 0, &root, &table), DL_OK);

  std::string name;
  EXPECT_EQ(sut.decodeField("name", name), DL_OK);
  EXPECT_EQ(name, "ab") << "cut at the zero byte";
  Variant nameVariant;
  EXPECT_EQ(sut.decodeField("name", nameVariant), DL_OK);
  EXPECT_STREQ(nameVariant.getString(), "ab");
  EXPECT_EQ(nameVariant.getSize(), 3u);
  std::vector<std::string> tags;
  EXPECT_EQ(sut.decodeField("tags", tags), DL_OK);
  EXPECT_EQ(tags, (std::vector<std::string>{withZero, "x"})) << "kept whole";

  struct Row {
    const char* field;
    VariantType preset;
    DlResult result;
    VariantType type;
  };
  for (const Row& row : {Row{"f", VariantType::UNKNOWN, DL_OK, VariantType::FLOAT32},
                         Row{"bytes", VariantType::UNKNOWN, DL_OK, VariantType::ARRAY_INT8},
                         Row{"nums", VariantType::UNKNOWN, DL_OK_NO_CONTENT, VariantType::UNKNOWN},
                         Row{"flag", VariantType::INT8, DL_OK, VariantType::INT8},
                         Row{"pick_type", VariantType::UINT8, DL_OK, VariantType::UINT8},
                         Row{"v", VariantType::UNKNOWN, DL_OK, VariantType::UINT32},
                         Row{"mode", VariantType::UNKNOWN, DL_OK, VariantType::INT8},
                         Row{"kids", VariantType::UNKNOWN, DL_INVALID_VALUE, VariantType::UNKNOWN},
                         Row{"pick", VariantType::UNKNOWN, DL_INVALID_VALUE, VariantType::UNKNOWN}}) {
    Variant value;
    if (row.preset != VariantType::UNKNOWN) value.setType(row.preset);
    EXPECT_EQ(sut.decodeField(row.field, value), row.result) << row.field;
    EXPECT_EQ(value.getType(), row.type) << row.field;
  }
  Variant v;
  ASSERT_EQ(sut.decodeField("v", v), DL_OK);
  EXPECT_EQ(v.getUint32(), 7u) << "absent: default 7";
  Variant flag;
  flag.setType(VariantType::INT8);
  ASSERT_EQ(sut.decodeField("flag", flag), DL_OK);
  EXPECT_EQ(flag.getInt8(), 1);
  std::vector<int8_t> bytes{9};
  EXPECT_EQ(sut.decodeField("bytes", bytes), DL_OK);
  EXPECT_EQ(bytes, (std::vector<int8_t>{9, -1, 5}));
  std::vector<uint8_t> nums{4};
  EXPECT_EQ(sut.decodeField("nums", nums), DL_OK_NO_CONTENT);
  EXPECT_EQ(nums, std::vector<uint8_t>{4});
  bool isBitFlags = true;
  reflection::EnumT* mode = nullptr;
  EXPECT_EQ(sut.checkEnum(0, isBitFlags, &mode), DL_OK);
  EXPECT_FALSE(isBitFlags);
  EXPECT_EQ(sut.checkEnum(static_cast<int32_t>(sut.getSchema()->enums.size()), isBitFlags, &mode), DL_INVALID_VALUE);
  EXPECT_EQ(mode, nullptr);
}

// A present Bool field goes to a bool8 variant with its stored byte as it is;
// only an absent one reads its default as 0 or 1.
TEST_F(GenericfbDecoder, BoolVariantReadKeepsTheStoredByte) {
  struct Row {
    bool written;
    int8_t stored;
    uint8_t expected;
  };
  for (const Row& row : {Row{true, 2, 2}, Row{true, 1, 1}, Row{true, 0, 0}, Row{false, 0, 0}}) {
    EncoderProbe encoder(schema);
    ASSERT_EQ(encoder.initEncoder(), DL_OK);
    reflection::ObjectT* def = nullptr;
    ASSERT_EQ(encoder.encodeFieldStructureStart("", &def), DL_OK);
    if (row.written) {
      ASSERT_EQ(encoder.encodeField("flag", row.stored), DL_OK);
    }
    ASSERT_EQ(encoder.encodeField("v", uint32_t{1}), DL_OK);
    ASSERT_EQ(encoder.encodeFieldStructureEnd(def), DL_OK);
    ASSERT_EQ(encoder.finishEncode(data), DL_OK);
    DecoderProbe sut(schema, data);
    ASSERT_EQ(sut.initDecoder(), DL_OK);
    ASSERT_EQ(sut.decodeFieldStructureStart("", 0, &root, &table), DL_OK);
    Variant flag;
    ASSERT_EQ(sut.decodeField("flag", flag), DL_OK) << int(row.stored);
    ASSERT_EQ(flag.getType(), VariantType::BOOL8);
    EXPECT_EQ(*static_cast<const uint8_t*>(flag.getData()), row.expected) << int(row.stored);

    // Written back through the encoder, the byte stays what it was.
    EncoderProbe again(schema);
    ASSERT_EQ(again.initEncoder(), DL_OK);
    ASSERT_EQ(again.encodeFieldStructureStart("", &def), DL_OK);
    ASSERT_EQ(again.encodeField("flag", flag), DL_OK);
    ASSERT_EQ(again.encodeFieldStructureEnd(def), DL_OK);
    Variant copy;
    ASSERT_EQ(again.finishEncode(copy), DL_OK);
    DecoderProbe check(schema, copy);
    ASSERT_EQ(check.initDecoder(), DL_OK);
    ASSERT_EQ(check.decodeFieldStructureStart("", 0, &root, &table), DL_OK);
    int8_t byte = -1;
    ASSERT_EQ(check.decodeField("flag", byte), DL_OK);
    EXPECT_EQ(byte, static_cast<int8_t>(row.expected)) << int(row.stored);
  }
}

namespace {

uint16_t slotOf(const Variant& schema, const std::string& name) {
  auto unpacked = comm::datalayer::unpackSchema(schema.getData(), schema.getSize());
  for (const auto& field : unpacked->root_table->fields) {
    if (field->name == name) return field->offset;
  }
  return 0;
}

Variant built(flatbuffers::FlatBufferBuilder& builder, flatbuffers::uoffset_t root) {
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(root));
  return flatbuffersVariantOf(std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize()));
}

}  // namespace

// A vector of tables and an element entered in it carry one and the same
// type. Read by the type alone, the vector would be taken for a table (its
// length for the distance to a vtable before the buffer) and the element for
// a vector (its vtable distance for a length, its first field for an offset
// far past the end). The decoder keeps them apart.
TEST_F(GenericfbDecoder, AVectorAndItsElementsAreToldApartThoughTheyShareTheirType) {
  constexpr uint32_t kCount = 50;
  constexpr uint32_t kFar = 0x40000000;
  flatbuffers::FlatBufferBuilder builder;
  const auto kidStart = builder.StartTable();
  builder.AddElement<uint32_t>(slotOf(schema, "v"), kFar, 7);
  const flatbuffers::Offset<flatbuffers::Table> kid(builder.EndTable(kidStart));
  const std::vector<flatbuffers::Offset<flatbuffers::Table>> kids(kCount, kid);
  const auto vectorOffset = builder.CreateVector(kids);
  const auto rootStart = builder.StartTable();
  builder.AddOffset(slotOf(schema, "kids"), vectorOffset);
  data = built(builder, builder.EndTable(rootStart));
  decoder = std::make_unique<DecoderProbe>(schema, data);
  ASSERT_EQ(decoder->initDecoder(), DL_OK);
  ASSERT_EQ(decoder->decodeFieldStructureStart("", 0, &root, &table), DL_OK);
  const auto* begin = static_cast<const uint8_t*>(data.getData());
  const uint8_t* end = begin + data.getSize();

  reflection::ObjectT* element = nullptr;
  const void* vector = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(decoder->decodeFieldStructureVectorStart("kids", &element, &vector, count), DL_OK);
  ASSERT_EQ(count, kCount);
  const reflection::TypeT* vectorType = nullptr;
  ASSERT_EQ(decoder->getSubTypeTables(&vectorType, nullptr, nullptr), DL_OK);
  // As a table, the vector's vtable would lie `count` bytes before it: outside.
  ASSERT_LT(static_cast<const uint8_t*>(vector) - begin, static_cast<ptrdiff_t>(count));
  {
    TraceScope trace;
    uint32_t v = 0;
    EXPECT_EQ(decoder->decodeField("v", v), DL_INVALID_VALUE);
    reflection::ObjectT* inner = nullptr;
    EXPECT_EQ(decoder->decodeFieldStructureStart("child", 0, &inner, &table), DL_INVALID_VALUE);
    uint8_t type = 0;
    EXPECT_EQ(decoder->decodeFieldUnionStart("pick", 0, &inner, type, &table), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>(3, "No current table"));
  }

  const flatbuffers::Table* first = nullptr;
  ASSERT_EQ(decoder->decodeFieldStructureStart("", 0, &element, &first), DL_OK);
  const reflection::TypeT* elementType = nullptr;
  ASSERT_EQ(decoder->getSubTypeTables(&elementType, nullptr, nullptr), DL_OK);
  EXPECT_EQ(elementType, vectorType);
  // As a vector, the element would have a length (its vtable distance) above
  // 0, and its entry 0 would point far past the end of the buffer.
  const auto* asVector = reinterpret_cast<const uint8_t*>(first);
  ASSERT_GT(flatbuffers::ReadScalar<uint32_t>(asVector), 0u);
  ASSERT_GT(asVector + 4 + flatbuffers::ReadScalar<uint32_t>(asVector + 4), end);
  {
    TraceScope trace;
    reflection::ObjectT* inner = element;
    EXPECT_EQ(decoder->decodeFieldStructureStart("", 0, &inner, &table), DL_INVALID_VALUE);
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Field has no name"});
  }
  uint32_t v = 0;
  EXPECT_EQ(decoder->decodeField("v", v), DL_OK);
  EXPECT_EQ(v, kFar);
  // A vector entered inside the element is a vector again.
  reflection::ObjectT* innerElement = nullptr;
  ASSERT_EQ(decoder->decodeFieldStructureVectorStart("kids", &innerElement, &vector, count), DL_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(decoder->decodeFieldStructureVectorEnd(innerElement), DL_OK);
  ASSERT_EQ(decoder->decodeFieldStructureEnd(element), DL_OK);
  ASSERT_EQ(decoder->decodeFieldStructureVectorEnd(element), DL_OK);
  ASSERT_EQ(decoder->decodeFieldStructureEnd(root), DL_OK);
  EXPECT_EQ(decoder->stackDepth(), 0u);
}

// A union whose type byte is 0 is not verified past its offset. Followed, a
// stray offset there (here to a byte vector) would be read as a table of the
// root's type, with its vtable before the start of the buffer. The union is
// entered without a value table.
TEST_F(GenericfbDecoder, AUnionWithoutMemberDoesNotFollowAStrayOffset) {
  constexpr size_t kBytes = 400;
  flatbuffers::FlatBufferBuilder builder;
  const auto bytes = builder.CreateVector(std::vector<uint8_t>(kBytes, 0xEE));
  const auto rootStart = builder.StartTable();
  builder.AddOffset(slotOf(schema, "nums"), bytes);
  builder.AddOffset(slotOf(schema, "pick"), bytes);
  data = built(builder, builder.EndTable(rootStart));
  decoder = std::make_unique<DecoderProbe>(schema, data);
  ASSERT_EQ(decoder->initDecoder(), DL_OK);
  ASSERT_EQ(decoder->decodeFieldStructureStart("", 0, &root, &table), DL_OK);
  const auto* stray = table->GetPointer<const uint8_t*>(slotOf(schema, "pick"));
  ASSERT_NE(stray, nullptr);
  ASSERT_LT(stray - static_cast<const uint8_t*>(data.getData()), static_cast<ptrdiff_t>(kBytes));

  reflection::ObjectT* member = root;
  uint8_t type = 9;
  const flatbuffers::Table* value = table;
  ASSERT_EQ(decoder->decodeFieldUnionStart("pick", 0, &member, type, &value), DL_OK);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(member, nullptr);
  EXPECT_EQ(value, nullptr);
  {
    TraceScope trace;
    uint32_t v = 0;
    EXPECT_EQ(decoder->decodeField("v", v), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"No current table"});
  }
  EXPECT_EQ(decoder->decodeFieldUnionEnd(nullptr), DL_OK);
  std::vector<uint8_t> nums;
  EXPECT_EQ(decoder->decodeField("nums", nums), DL_OK);
  EXPECT_EQ(nums.size(), kBytes);
}

// Without a parsed schema there is no root definition to give: the root is
// refused. With the schema parsed and the data refused, the root is entered
// without a table, as any absent table is.
TEST_F(GenericfbDecoder, TheRootBeforeASuccessfulInitialisation) {
  const Variant other = treeData(schema, R"({"v": 1})");
  Variant text;
  text.setValue(std::string("no schema"));
  DecoderProbe unparsed(text, other);
  EXPECT_EQ(unparsed.initDecoder(), DL_TYPE_MISMATCH);
  reflection::ObjectT* def = root;
  EXPECT_EQ(unparsed.decodeFieldStructureStart("", 0, &def, &table), DL_NOT_INITIALIZED);
  EXPECT_EQ(def, nullptr);
  EXPECT_EQ(unparsed.stackDepth(), 0u);

  const std::string bytes(static_cast<const char*>(other.getData()), other.getSize());
  const Variant cut = flatbuffersVariantOf(bytes.substr(0, 6));
  DecoderProbe refused(schema, cut);
  EXPECT_EQ(refused.initDecoder(), DL_TYPE_MISMATCH);
  ASSERT_EQ(refused.decodeFieldStructureStart("", 0, &def, &table), DL_OK);
  EXPECT_NE(def, nullptr);
  EXPECT_EQ(table, nullptr);
  TraceScope trace;
  uint32_t v = 0;
  EXPECT_EQ(refused.decodeField("v", v), DL_INVALID_VALUE);
  EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"No current table"});
  EXPECT_EQ(refused.decodeFieldStructureEnd(def), DL_OK);
}

// A table field whose type carries a fixed length is still a table: the
// verified buffer holds an offset there. Read in place, as the fixed length
// alone would have it, the offset's bytes would be taken for the sub-table
// and its vtable sought before the start of the buffer.
TEST_F(GenericfbDecoder, ATableFieldWithAFixedLengthIsReadThroughItsOffset) {
  data = treeData(schema, R"({"v": 1, "child": {"v": 42}})");
  const Variant fixed = mutateSchema(schema, [](reflection::SchemaT& model) {
    for (auto& field : model.root_table->fields) {
      if (field->name == "child") field->type->fixed_length = 3;
    }
    for (auto& object : model.objects) {
      for (auto& field : object->fields) {
        if (field->name == "child") field->type->fixed_length = 3;
      }
    }
  });
  decoder = std::make_unique<DecoderProbe>(fixed, data);
  ASSERT_EQ(decoder->initDecoder(), DL_OK);
  ASSERT_EQ(decoder->decodeFieldStructureStart("", 0, &root, &table), DL_OK);
  const reflection::FieldT* child = FbBase::findField("child", root->fields);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(decoder->isStruct(*child->type)) << "the fixed length alone would make it inline";
  const auto* slot = reinterpret_cast<const uint8_t*>(table) + table->GetOptionalFieldOffset(child->offset);
  reflection::ObjectT* def = nullptr;
  const flatbuffers::Table* sub = nullptr;
  ASSERT_EQ(decoder->decodeFieldStructureStart("child", 0, &def, &sub), DL_OK);
  EXPECT_NE(reinterpret_cast<const uint8_t*>(sub), slot);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(sub), slot + flatbuffers::ReadScalar<flatbuffers::uoffset_t>(slot));
  uint32_t v = 0;
  EXPECT_EQ(decoder->decodeField("v", v), DL_OK);
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(decoder->decodeFieldStructureEnd(def), DL_OK);
  EXPECT_EQ(decoder->decodeFieldStructureEnd(root), DL_OK);
  decoder.reset();  // it reads `fixed`, which ends with this test
}
