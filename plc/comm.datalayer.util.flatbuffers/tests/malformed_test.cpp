/*
 * Feeds the generic decoder and encoder with wrong schemas and values and checks that they answer
 * with an error code instead of following bad offsets or indexes. Cases start from the schema of
 * treeSchema() and change either its raw bytes or, through mutateSchema, its unpacked form; values
 * come from JSON or are built by hand. Refusal comes at two stages: initialisation answers
 * DL_TYPE_MISMATCH, while definitions that pass it fail with DL_INVALID_VALUE once a structure or
 * union is started. For the later stage the tests also compare the trace messages and, in several
 * cases, the stack depth or pending entries, so that a failed start leaves nothing behind.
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

// Both codecs must refuse the schema at their initialisation.
void expectSchemaRefused(const Variant& schema, const Variant& data, const std::string& what) {
  DecoderProbe decoder(schema, data);
  EXPECT_EQ(decoder.initDecoder(), DL_TYPE_MISMATCH) << what;
  reflection::ObjectT* def = nullptr;
  const flatbuffers::Table* table = nullptr;
  // A start after the refused initialisation has to fail as well. The decoder may use any error
  // code here, whereas the encoder below must answer exactly DL_NOT_INITIALIZED.
  EXPECT_NE(decoder.decodeFieldStructureStart("", 0, &def, &table), DL_OK) << what;
  EncoderProbe encoder(schema);
  EXPECT_EQ(encoder.initEncoder(), DL_TYPE_MISMATCH) << what;
  EXPECT_EQ(encoder.encodeFieldStructureStart("", &def), DL_NOT_INITIALIZED) << what;
}

Variant treeValue(const Variant& schema, const std::string& json) {
  FlatbufferJson converter;
  Variant data;
  std::string error;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. After
  // a parse error the test is marked as failed but runs on with whatever data holds.
  EXPECT_EQ(converter.parseJson(json, schema, &data, &error), DL_OK) << error;
  return data;
}

// Looks a field up by object and field name and returns a pointer still owned by s, so it is valid
// only while s lives and keeps that field. An unknown name gives nullptr, and the callers
// dereference the result directly, so they may only ask for names the schema has.
reflection::FieldT* fieldOf(reflection::SchemaT& s, const std::string& object, const std::string& name) {
  for (auto& o : s.objects) {
    if (o->name != object) continue;
    for (auto& f : o->fields) {
      if (f->name == name) return f.get();
    }
  }
  return nullptr;
}

// A chain of `depth` Node tables linked through `child`.
Variant chain(const Variant& schema, int depth) {
  auto unpacked = comm::datalayer::unpackSchema(schema.getData(), schema.getSize());
  // For a table field, the reflection offset is the position of its slot in the vtable, which is
  // the number the builder's Add calls take.
  const uint16_t child = fieldOf(*unpacked, "Node", "child")->offset;
  const uint16_t v = fieldOf(*unpacked, "Node", "v")->offset;
  flatbuffers::FlatBufferBuilder builder;
  flatbuffers::uoffset_t inner = 0;
  // Built from the inside out, since a FlatBuffers offset can only point to something already
  // written. Table 0 is therefore the deepest and the root carries v = depth - 1; a chain of 60
  // has 59 at the root.
  for (int i = 0; i < depth; ++i) {
    const auto start = builder.StartTable();
    // The builder leaves out a value equal to the default passed as last argument. Table 7 thus
    // stores no v at all, and a reader has to supply the 7 from the schema's default.
    builder.AddElement<uint32_t>(v, static_cast<uint32_t>(i), 7);
    if (inner != 0) builder.AddOffset(child, flatbuffers::Offset<void>(inner));
    inner = builder.EndTable(start);
  }
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(inner));
  return flatbuffersVariantOf(std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize()));
}

}  // namespace

TEST(GenericfbMalformed, SchemaVariantsOfAnotherTypeAreRefused) {
  const Variant data = treeValue(treeSchema(), R"({"v": 1})");
  Variant text;
  text.setValue(std::string("table X {}"));
  Variant raw;
  const Variant schema = treeSchema();
  // The bytes are those of a good schema, only wrapped as a plain uint8 array, so the refusal must
  // rest on the variant's type and not on its contents.
  raw.setArray(VariantType::ARRAY_UINT8, schema.getData(), schema.getSize());
  for (const Variant* bad : {&text, &raw}) {
    expectSchemaRefused(*bad, data, Variant::getTypeName(bad->getType()));
  }
  expectSchemaRefused(Variant(), data, "unknown");
}

TEST(GenericfbMalformed, TruncatedAndDamagedSchemaBytesAreRefusedWithoutReadingOutside) {
  const Variant schema = treeSchema();
  const Variant data = treeValue(schema, R"({"v": 1, "kids": [{"v": 2}], "pick_type": "Node", "pick": {}})");
  const std::string bytes(static_cast<const char*>(schema.getData()), schema.getSize());
  // Cuts at 0 to 64 bytes are tried one by one, as the header lies there; after that the step is 7
  // (71, 78, ...) to keep the run short. The full length is never reached, so refusal is expected
  // for all lengths tried.
  for (size_t size = 0; size < bytes.size(); size += (size < 64 ? 1 : 7)) {
    expectSchemaRefused(flatbuffersVariantOf(bytes.substr(0, size)), data, "cut at " + std::to_string(size));
  }
  std::string outside = bytes;
  // A FlatBuffers file begins with the 32-bit offset of its root table; this one points 100 bytes
  // past the end.
  const uint32_t far = static_cast<uint32_t>(bytes.size() + 100);
  std::memcpy(outside.data(), &far, sizeof(far));
  expectSchemaRefused(flatbuffersVariantOf(outside), data, "root offset outside");
  std::string identifier = bytes;
  // Bytes 4 to 7 hold the file identifier, so one changed letter there is enough for refusal.
  identifier[4] = 'X';
  expectSchemaRefused(flatbuffersVariantOf(identifier), data, "identifier");

  // Any single damaged byte: refused, or accepted and walked without harm.
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    // XOR with a non-zero mask changes the byte whatever it was, for example 0x00 becomes 0xA5, so
    // no round repeats the undamaged schema.
    damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
    const Variant bad = flatbuffersVariantOf(damaged);
    DecoderProbe decoder(bad, data);
    const DlResult init = decoder.initDecoder();
    ASSERT_TRUE(init == DL_OK || init == static_cast<uint32_t>(DL_TYPE_MISMATCH)) << at;
    if (init != DL_OK) continue;
    reflection::ObjectT* def = nullptr;
    if (decoder.decodeFieldStructureStart("", 0, &def, nullptr) != DL_OK || def == nullptr) continue;
    // The results of these reads are not checked: a damaged schema that passes may describe other
    // names, types or defaults. What counts is that the walk ends without a crash.
    for (const auto& field : def->fields) {
      Variant value;
      decoder.decodeField(field->name.c_str(), value);
      // A pointer of its own, because def->fields is being iterated and def must not be
      // redirected.
      reflection::ObjectT* inner = nullptr;
      if (decoder.decodeFieldStructureStart(field->name.c_str(), 0, &inner, nullptr) == DL_OK) {
        // Ends the structure just entered, so that the next field is again looked up in the root.
        decoder.decodeFieldStructureEnd(inner);
      }
    }
  }
}

TEST(GenericfbMalformed, IndexesOutsideTheSchemaListsAreRefused) {
  const Variant schema = treeSchema();
  // The value holds only v. Broken entries for child, kids or pick are not touched by the data, so
  // their refusal has to come from checking the schema itself.
  const Variant data = treeValue(schema, R"({"v": 1})");
  struct Row {
    const char* what;
    std::function<void(reflection::SchemaT&)> change;
  };
  const std::vector<Row> rows = {
      {"table field", [](auto& s) { fieldOf(s, "Node", "child")->type->index = 99; }},
      {"vector of tables", [](auto& s) { fieldOf(s, "Node", "kids")->type->index = -2; }},
      {"union field", [](auto& s) { fieldOf(s, "Node", "pick")->type->index = 5; }},
      {"enumeration field", [](auto& s) { fieldOf(s, "Node", "mode")->type->index = 7; }},
      {"root table field", [](auto& s) { s.root_table->fields[0]->type->index = 1000; }},
      {"union member",
       [](auto& s) {
         // values[0] of a union is the implicit NONE, so values[1] is the first real member.
         for (auto& e : s.enums)
           if (e->is_union) e->values[1]->union_type->index = 42;
       }},
      {"union member without type",
       [](auto& s) {
         for (auto& e : s.enums)
           if (e->is_union) e->values[1]->union_type.reset();
       }},
      {"root as struct", [](auto& s) { s.root_table->is_struct = true; }},
      {"struct whose field lies outside",
       [](auto& s) {
         for (auto& o : s.objects)
           if (o->name == "Required") {
             // The struct claims 4 bytes, but the Long field added below takes 8 from offset 0 and
             // so ends 4 bytes beyond it.
             o->is_struct = true;
             o->bytesize = 4;
             o->fields.clear();
           }
         auto f = std::make_unique<reflection::FieldT>();
         f->name = "x";
         f->type = std::make_unique<reflection::TypeT>();
         f->type->base_type = ro::BaseType_Long;
         f->offset = 0;
         for (auto& o : s.objects)
           if (o->name == "Required") o->fields.push_back(std::move(f));
       }},
  };
  for (const Row& row : rows) {
    expectSchemaRefused(mutateSchema(schema, row.change), data, row.what);
  }
}

TEST(GenericfbMalformed, SchemaWithoutRootTable) {
  const Variant schema = mutateSchema(treeSchema(), [](auto& s) { s.root_table.reset(); });
  const Variant data = treeValue(treeSchema(), R"({"v": 1})");
  DecoderProbe decoder(schema, data);
  EXPECT_EQ(decoder.initDecoder(), DL_TYPE_MISMATCH);
  EncoderProbe encoder(schema);
  // Unlike the decoder, which needs the root table to verify its data, the encoder accepts this
  // schema and fails only when the root structure is started.
  ASSERT_EQ(encoder.initEncoder(), DL_OK);
  TraceScope trace;
  reflection::ObjectT* def = nullptr;
  EXPECT_EQ(encoder.encodeFieldStructureStart("", &def), DL_INVALID_VALUE);
  EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"No current structure"});
  EXPECT_EQ(encoder.structDepth(), 0u);
}

TEST(GenericfbMalformed, UnionDefinitionsTheReadersCannotFollow) {
  const Variant plain = treeSchema();
  // Only the enumeration loses its union mark; the field pick keeps its own type. Initialisation
  // still succeeds, and the contradiction shows when the union is started.
  const Variant notUnion = mutateSchema(plain, [](auto& s) {
    for (auto& e : s.enums)
      if (e->is_union) e->is_union = false;
  });
  const Variant data = treeValue(plain, R"({"v": 1})");
  {
    DecoderProbe decoder(notUnion, data);
    ASSERT_EQ(decoder.initDecoder(), DL_OK);
    reflection::ObjectT* def = nullptr;
    ASSERT_EQ(decoder.decodeFieldStructureStart("", 0, &def, nullptr), DL_OK);
    TraceScope trace;
    uint8_t type = 0;
    EXPECT_EQ(decoder.decodeFieldUnionStart("pick", 0, &def, type, nullptr), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Field is not of type union"});
    // Just the root is left on the stack; the failed union start must not have pushed an entry.
    EXPECT_EQ(decoder.stackDepth(), 1u);
  }
  // A member that is a string: the verifier knows it, the codec takes tables only.
  const Variant stringMember = mutateSchema(plain, [](auto& s) {
    for (auto& e : s.enums)
      if (e->is_union) e->values[1]->union_type->base_type = ro::BaseType_String;
  });
  {
    EncoderProbe encoder(stringMember);
    ASSERT_EQ(encoder.initEncoder(), DL_OK);
    reflection::ObjectT* def = nullptr;
    ASSERT_EQ(encoder.encodeFieldStructureStart("", &def), DL_OK);
    TraceScope trace;
    EXPECT_EQ(encoder.encodeFieldUnionStart("pick", uint8_t{1}, &def), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Union contains invalid type (only structures allowed): pick"});
    EXPECT_EQ(encoder.pendingEntries(), 0u);
  }
  // A member that is an inline struct is no table either.
  const Variant structMember = mutateSchema(plain, [](auto& s) {
    for (auto& o : s.objects) {
      if (o->name != "Required") continue;
      o->is_struct = true;
      o->bytesize = 4;
      o->minalign = 4;
      // Cut down to a well-formed struct: one field at byte 0 of 4 bytes, aligned to 4. In a
      // struct the offset counts bytes from its start and is no vtable slot. The layout has to be
      // valid, or initialisation would refuse the schema before the union is reached.
      std::erase_if(o->fields, [](const auto& f) { return f->name != "also"; });
      o->fields[0]->offset = 0;
    }
  });
  {
    EncoderProbe encoder(structMember);
    ASSERT_EQ(encoder.initEncoder(), DL_OK);
    reflection::ObjectT* def = nullptr;
    ASSERT_EQ(encoder.encodeFieldStructureStart("", &def), DL_OK);
    TraceScope trace;
    // The member is chosen here by two strings instead of the number 1 used above; both ways must
    // end in the same refusal.
    EXPECT_EQ(encoder.encodeFieldUnionStart("pick", "kind", "strict", &def), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Union contains invalid type (only structures allowed): pick"});
    EXPECT_EQ(encoder.pendingEntries(), 0u);
  }
  {
    auto unpacked = comm::datalayer::unpackSchema(plain.getData(), plain.getSize());
    const uint16_t pickType = fieldOf(*unpacked, "Node", "pick_type")->offset;
    const uint16_t pick = fieldOf(*unpacked, "Node", "pick")->offset;
    flatbuffers::FlatBufferBuilder builder;
    // The string has to be finished before StartTable, as the builder does not allow other objects
    // to be created while a table is open.
    const auto text = builder.CreateString("member text");
    const auto start = builder.StartTable();
    builder.AddOffset(pick, text);
    builder.AddElement<uint8_t>(pickType, 1, 0);
    builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
    const Variant value =
        flatbuffersVariantOf(std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize()));
    DecoderProbe decoder(stringMember, value);
    // Schema and value agree that member 1 is a string, so verification passes and the refusal is
    // left to the union start.
    ASSERT_EQ(decoder.initDecoder(), DL_OK);
    reflection::ObjectT* def = nullptr;
    ASSERT_EQ(decoder.decodeFieldStructureStart("", 0, &def, nullptr), DL_OK);
    TraceScope trace;
    uint8_t type = 0;
    EXPECT_EQ(decoder.decodeFieldUnionStart("pick", 0, &def, type, nullptr), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid union definition."});
  }
}

TEST(GenericfbMalformed, DataThatDoesNotFitTheSchemaOrIsCutIsRefused) {
  const Variant schema = treeSchema();
  const Variant data =
      treeValue(schema, R"({"v": 1, "name": "hello", "kids": [{"v": 2}, {"tags": ["a"]}], "nums": [1, 2, 3]})");
  const std::string bytes(static_cast<const char*>(data.getData()), data.getSize());
  // Only the alignment padding at the end may go unnoticed.
  for (size_t size = 0; size + 8 < bytes.size(); ++size) {
    const Variant cut = flatbuffersVariantOf(bytes.substr(0, size));
    DecoderProbe decoder(schema, cut);
    TraceScope trace;
    EXPECT_EQ(decoder.initDecoder(), DL_TYPE_MISMATCH) << size << " of " << bytes.size();
    EXPECT_EQ(trace.unit.errors(),
              std::vector<std::string>{"Failed to verify flatbuffers data with the given flatbuffers schema."});
  }
  // The same bytes read as a schema whose scalar field is a string: the
  // value 1 is no offset to a string.
  const Variant otherSchema = mutateSchema(schema, [](auto& s) {
    fieldOf(s, "Node", "v")->type->base_type = ro::BaseType_String;
  });
  DecoderProbe decoder(otherSchema, data);
  EXPECT_EQ(decoder.initDecoder(), DL_TYPE_MISMATCH);
  Variant scalar;
  // A number is stored in the variant itself and is no flatbuffer, so it is refused even though
  // the schema is good.
  scalar.setValue(uint32_t{5});
  DecoderProbe inlineValue(schema, scalar);
  EXPECT_EQ(inlineValue.initDecoder(), DL_TYPE_MISMATCH);
  const Variant nothing;
  DecoderProbe none(schema, nothing);
  EXPECT_EQ(none.initDecoder(), DL_TYPE_MISMATCH);
}

TEST(GenericfbMalformed, NestingDeeperThanTheVerifierAllowsIsRefused) {
  const Variant schema = treeSchema();
  {
    // The FlatBuffers verifier by default allows a nesting depth of 64; 70 tables lie above that
    // limit and the 60 used below stay within it.
    const Variant deep = chain(schema, 70);
    DecoderProbe decoder(schema, deep);
    EXPECT_EQ(decoder.initDecoder(), DL_TYPE_MISMATCH);
  }
  const Variant fits = chain(schema, 60);
  DecoderProbe decoder(schema, fits);
  ASSERT_EQ(decoder.initDecoder(), DL_OK);
  reflection::ObjectT* def = nullptr;
  ASSERT_EQ(decoder.decodeFieldStructureStart("", 0, &def, nullptr), DL_OK);
  uint32_t v = 0;
  // Starts at the root, where v is 59, and goes one child down per round. After 59 rounds the
  // decoder stands in table 0 with 60 entries on its stack.
  for (int level = 59; level > 0; --level) {
    ASSERT_EQ(decoder.decodeField("v", v), DL_OK);
    EXPECT_EQ(v, static_cast<uint32_t>(level));
    ASSERT_EQ(decoder.decodeFieldStructureStart("child", 0, &def, nullptr), DL_OK);
  }
  // The last level's child is absent: entered, but nothing lies below it.
  const flatbuffers::Table* absent = nullptr;
  ASSERT_EQ(decoder.decodeFieldStructureStart("child", 0, &def, &absent), DL_OK);
  EXPECT_EQ(absent, nullptr);
  EXPECT_EQ(decoder.decodeFieldStructureStart("child", 0, &def, nullptr), DL_INVALID_VALUE);
  // 60 tables plus the absent child that was entered make 61; the refused start below it adds
  // nothing.
  EXPECT_EQ(decoder.stackDepth(), 61u);
}

// A union whose slot in the vtable points far past the end of the buffer:
// the place is checked before the offset there is read.
TEST(GenericfbMalformed, UnionSlotOutsideTheBufferIsRefusedBeforeItIsRead) {
  const Variant schema = treeSchema();
  auto unpacked = comm::datalayer::unpackSchema(schema.getData(), schema.getSize());
  const uint16_t pick = fieldOf(*unpacked, "Node", "pick")->offset;
  // A union takes two neighbouring slots, the type first and the value 2 bytes later. The
  // hand-made vtable below relies on this.
  ASSERT_EQ(fieldOf(*unpacked, "Node", "pick_type")->offset + 2, pick);
  // [root offset][vtable: size, table size, slots][table: soffset, type byte]
  const size_t vtableSize = pick + 2u;
  // The slot of pick is the last one, so the vtable ends 2 bytes after it; the table then starts
  // at the next multiple of 4. If pick were 16, the vtable would take 18 bytes from byte 4, end at
  // 22 and put the table at 24.
  const size_t tableAt = (4 + vtableSize + 3) & ~size_t{3};
  std::vector<uint8_t> bytes(tableAt + 8, 0);
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&bytes[at], &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
  put32(0, static_cast<uint32_t>(tableAt));
  put16(4, static_cast<uint16_t>(vtableSize));
  put16(6, 8);
  // Slot offsets count from the start of the vtable, which lies at byte 4, hence the added 4.
  put16(4 + pick - 2, 4);       // pick_type: inside the table
  put16(4 + pick, 0xFF00);      // pick: far outside
  // A table begins with the distance back to its vtable. With the table at 24 this is 20, and 24 -
  // 20 leads to byte 4.
  put32(tableAt, static_cast<uint32_t>(tableAt - 4));
  bytes[tableAt + 4] = 1;
  const Variant data = flatbuffersVariantOf(std::string(bytes.begin(), bytes.end()));
  DecoderProbe decoder(schema, data);
  EXPECT_EQ(decoder.initDecoder(), DL_TYPE_MISMATCH);
  // The same value with the slot inside the table verifies.
  put16(4 + pick, 0);
  // A slot of 0 means that pick is absent, while the type byte still names member 1. This
  // contradiction is refused too.
  const Variant fixed = flatbuffersVariantOf(std::string(bytes.begin(), bytes.end()));
  DecoderProbe sound(schema, fixed);
  EXPECT_EQ(sound.initDecoder(), DL_TYPE_MISMATCH) << "type 1 without a value";
  bytes[tableAt + 4] = 0;
  const Variant none = flatbuffersVariantOf(std::string(bytes.begin(), bytes.end()));
  DecoderProbe empty(schema, none);
  // With type 0 (NONE) and no value the two fields agree and the same buffer passes. This shows
  // that its other parts are well formed and that the refusals above came from the union.
  EXPECT_EQ(empty.initDecoder(), DL_OK);
}
