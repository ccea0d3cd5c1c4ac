/*
 * Drives the generic flatbuffer encoder through its walk and checks what it answers, what it
 * refuses and what ends up in the buffer. A walk runs in a fixed order: initEncoder, open the root
 * with an empty name, write fields and open or close levels innermost first, close the root, then
 * finishEncode. Opening a level hands back an object pointer that the matching end call must be
 * given. The refusal tests compare the result code and the recorded error text, and mostly also
 * the depth of open levels and the number of pending entries before and after. The accepting tests
 * read the finished buffer back as JSON, through the decoder or through the raw table.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "codec_test_support.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/genericfb/fb_decoder.h"
#include "comm/datalayer/genericfb/fb_encoder.h"

using namespace comm::datalayer;
using namespace comm::datalayer::genericfb;
using namespace genericfb_test;

namespace {

// The expectation does not stop the test: on a failed conversion it is recorded and whatever text
// json holds is still returned, so the caller's comparison may fail as well. The expected strings
// in these tests are the one-line form that comes out with -1, so another value here would break
// the exact comparisons.
std::string toJson(const Variant& data, const Variant& schema) {
  FlatbufferJson converter;
  std::string json;
  EXPECT_EQ(converter.generateJson(data, schema, json, -1), DL_OK);
  return json;
}

// Gives each test an encoder whose root is already open. A test closes the levels it opened
// itself; the root is closed by finish(), or by the test when it wants to see the result of
// finishEncode on its own.
class GenericfbEncoderWalk : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can use root without
  // checking it.
  void SetUp() override {
    ASSERT_EQ(encoder.initEncoder(), DL_OK);
    ASSERT_EQ(encoder.encodeFieldStructureStart("", &root), DL_OK);
  }
  // Closes the root and finishes; the JSON of the value.
  std::string finish() {
    // The root has to be closed first, as finishEncode answers DL_TYPE_MISMATCH while a level is
    // open. These are EXPECT and not ASSERT because ASSERT needs a function that returns void.
    EXPECT_EQ(encoder.encodeFieldStructureEnd(root), DL_OK);
    Variant data;
    EXPECT_EQ(encoder.finishEncode(data), DL_OK);
    return toJson(data, schema);
  }

  // Must stay declared before encoder: members are initialised in declaration order and the
  // encoder is built from this schema.
  Variant schema = treeSchema();
  EncoderProbe encoder{schema};
  reflection::ObjectT* root = nullptr;
};

}  // namespace

// Every refusal of the writers and of the walk: result, text, and stacks
// and pending entries as they were.
TEST(GenericfbEncoder, RefusalsAnswerTheirTextAndChangeNothing) {
  const Variant schema = treeSchema();
  // One refusal. prepare brings the encoder into the state the refusal needs and its results are
  // not looked at; call is the single step that is measured.
  struct Row {
    const char* what;
    std::function<void(FbEncoder&)> prepare;  // after the root is open
    std::function<DlResult(FbEncoder&)> call;
    DlResult result;
    const char* text;  // null: no error record
  };
  // Shared by the row lambdas through capture by reference: prepare stores the opened level's
  // object here and call hands it to the end function. It has to outlive the table, as the lambdas
  // run later in the loop.
  reflection::ObjectT* def = nullptr;
  auto nothing = [](FbEncoder&) {};
  // Leaves "req" open with its required field "must" unset, which is the state the end call is to
  // refuse.
  auto openRequired = [&](FbEncoder& e) { e.encodeFieldStructureStart("req", &def); };
  // Sets v once, so that the write in call is the second one and meets the duplicate check.
  auto withV = [](FbEncoder& e) { e.encodeField("v", uint32_t{1}); };
  const std::vector<Row> rows = {
      {"unknown field", nothing, [](FbEncoder& e) { return e.encodeField("nope", uint32_t{1}); }, DL_INVALID_VALUE,
       "Field nope does not exist in current structure"},
      {"empty field name", nothing, [](FbEncoder& e) { return e.encodeField("", uint32_t{1}); }, DL_INVALID_VALUE,
       "Field  does not exist in current structure"},
      // A missing name is refused before any field search reads it.
      {"null field name", nothing, [](FbEncoder& e) { return e.encodeField(nullptr, uint32_t{1}); }, DL_INVALID_VALUE,
       "Field has no name"},
      {"null vector name", nothing, [&](FbEncoder& e) { return e.encodeFieldStructureVectorStart(nullptr, &def); },
       DL_INVALID_VALUE, "Field has no name"},
      {"uint8 into a Bool field", nothing, [](FbEncoder& e) { return e.encodeField("flag", uint8_t{1}); },
       DL_INVALID_VALUE, "Field flag did not get data of correct type"},
      {"int32 vector into a ubyte vector", nothing,
       [](FbEncoder& e) { return e.encodeField("nums", std::vector<int32_t>{1}); }, DL_INVALID_VALUE,
       "Field nums did not get data of correct type"},
      {"scalar into a vector", nothing, [](FbEncoder& e) { return e.encodeField("nums", uint8_t{1}); },
       DL_INVALID_VALUE, "Field nums did not get data of correct type"},
      {"value into a table field", nothing, [](FbEncoder& e) { return e.encodeField("child", uint32_t{1}); },
       DL_INVALID_VALUE, "Field child did not get data of correct type"},
      {"timestamp variant", nothing,
       [](FbEncoder& e) {
         Variant v;
         // The variant's type decides, not whether the number would fit: 5 would fit into v, yet a
         // timestamp is not taken for it.
         v.setTimestamp(uint64_t{5});
         return e.encodeField("v", v);
       },
       DL_INVALID_VALUE, "Field v did not get data of correct type"},
      {"raw variant", nothing,
       [](FbEncoder& e) {
         Variant v;
         // Two bytes of RAW are not taken as text for the string field.
         v.setType(VariantType::RAW, 2);
         return e.encodeField("name", v);
       },
       DL_INVALID_VALUE, "Field name did not get data of correct type"},
      {"unknown variant", nothing, [](FbEncoder& e) { return e.encodeField("v", Variant()); }, DL_INVALID_VALUE,
       nullptr},
      {"scalar twice", withV, [](FbEncoder& e) { return e.encodeField("v", uint32_t{2}); }, DL_INVALID_VALUE,
       "Field set more than once: v"},
      {"start of a scalar", nothing, [&](FbEncoder& e) { return e.encodeFieldStructureStart("v", &def); },
       DL_INVALID_VALUE, "Field v is not of type structure"},
      {"start of an unknown field", nothing,
       [&](FbEncoder& e) { return e.encodeFieldStructureStart("nope", &def); }, DL_INVALID_VALUE,
       "Field nope does not exist in current structure"},
      {"element outside a vector", nothing, [&](FbEncoder& e) { return e.encodeFieldStructureStart("", &def); },
       DL_INVALID_VALUE, "Field has no name"},
      {"end with another object", nothing,
       [&](FbEncoder& e) { return e.encodeFieldStructureEnd(static_cast<EncoderProbe&>(e).getSchema()->objects[1].get()); }, DL_INVALID_VALUE,
       "Invalid structDef"},
      {"required field missing", openRequired, [&](FbEncoder& e) { return e.encodeFieldStructureEnd(def); },
       DL_INVALID_VALUE, "required field is missing: must in Required"},
      {"vector start of a scalar vector", nothing,
       [&](FbEncoder& e) { return e.encodeFieldStructureVectorStart("nums", &def); }, DL_INVALID_VALUE,
       "Field nums is not of type structure vector"},
      {"vector end of a table level", nothing, [&](FbEncoder& e) { return e.encodeFieldStructureVectorEnd(def); },
       DL_INVALID_VALUE, "Invalid structDef"},
      {"table opened again",
       [&](FbEncoder& e) {
         // The child has to be closed again before call runs. Left open, the next start of "child"
         // would look in the child's own level, where that field is not set yet, and would
         // succeed.
         e.encodeFieldStructureStart("child", &def);
         e.encodeFieldStructureEnd(def);
       },
       [&](FbEncoder& e) { return e.encodeFieldStructureStart("child", &def); }, DL_INVALID_VALUE,
       "Field set more than once: child"},
      {"vector opened again",
       [&](FbEncoder& e) {
         // Closed again for the same reason: inside the open vector level, "kids" would name the
         // element object's own field and not the one already set at the root.
         e.encodeFieldStructureVectorStart("kids", &def);
         e.encodeFieldStructureVectorEnd(def);
       },
       [&](FbEncoder& e) { return e.encodeFieldStructureVectorStart("kids", &def); }, DL_INVALID_VALUE,
       "Field set more than once: kids"},
      {"union by type id 0", nothing, [&](FbEncoder& e) { return e.encodeFieldUnionStart("pick", uint8_t{0}, &def); },
       DL_INVALID_VALUE, "Illegal type id 0"},
      {"union by unknown type id", nothing,
       [&](FbEncoder& e) { return e.encodeFieldUnionStart("pick", uint8_t{9}, &def); }, DL_INVALID_VALUE,
       "Illegal type id for: pick"},
      {"union by missing attribute", nothing,
       [&](FbEncoder& e) { return e.encodeFieldUnionStart("pick", "kind", "loose", &def); }, DL_INVALID_VALUE,
       "Attribute not found for: pick"},
      {"union of a scalar", nothing, [&](FbEncoder& e) { return e.encodeFieldUnionNone("v"); }, DL_INVALID_VALUE,
       "Field v is not of type union"},
      {"union of an unknown field", nothing, [&](FbEncoder& e) { return e.encodeFieldUnionNone("nope"); },
       DL_INVALID_VALUE, "Field nope does not exist in current structure"},
      {"union without name", nothing, [&](FbEncoder& e) { return e.encodeFieldUnionNone(""); }, DL_INVALID_VALUE,
       nullptr},
      {"union twice", [&](FbEncoder& e) { e.encodeFieldUnionNone("pick"); },
       [&](FbEncoder& e) { return e.encodeFieldUnionStart("pick", uint8_t{1}, &def); }, DL_INVALID_VALUE,
       "Field set more than once: pick_type"},
      {"unknown union field in a vector level", [&](FbEncoder& e) { e.encodeFieldStructureVectorStart("kids", &def); },
       [&](FbEncoder& e) { return e.encodeFieldUnionNone("nope"); }, DL_INVALID_VALUE,
       "Field nope does not exist in current structure"},
      {"companion set before", [](FbEncoder& e) { e.encodeField("pick_type", uint8_t{1}); },
       [&](FbEncoder& e) { return e.encodeFieldUnionStart("pick", uint8_t{1}, &def); }, DL_INVALID_VALUE,
       "Field set more than once: pick_type"},
      {"finish with the root open", nothing,
       [](FbEncoder& e) {
         // Only the root start has run at this point, so one level is still open.
         Variant out;
         return e.finishEncode(out);
       },
       DL_TYPE_MISMATCH, nullptr},
  };
  for (const Row& row : rows) {
    // A fresh encoder for each row, so nothing that one row wrote or left open can reach the next.
    EncoderProbe sut(schema);
    ASSERT_EQ(sut.initEncoder(), DL_OK);
    reflection::ObjectT* rootDef = nullptr;
    ASSERT_EQ(sut.encodeFieldStructureStart("", &rootDef), DL_OK);
    row.prepare(sut);
    // Taken after prepare, so that a difference can only come from the refused call. With an empty
    // prepare the depth here is 1, the root alone.
    const size_t depth = sut.structDepth();
    const size_t pending = sut.pendingEntries();
    // Opened after prepare so that the records of the preparing calls do not mix with those of the
    // refusal.
    TraceScope trace;
    EXPECT_EQ(row.call(sut), row.result) << row.what;
    EXPECT_EQ(sut.structDepth(), depth) << row.what;
    EXPECT_EQ(sut.pendingEntries(), pending) << row.what;
    const auto errors = trace.unit.errors();
    // Refusals without a text are checked as well: they must answer by result code alone and leave
    // no error record.
    if (row.text == nullptr) {
      EXPECT_TRUE(errors.empty()) << row.what << ": " << (errors.empty() ? "" : errors[0]);
    } else {
      // Compares the whole list, so a second error record for the same refusal fails the row too.
      EXPECT_EQ(errors, std::vector<std::string>{row.text}) << row.what;
    }
    // Goes over all records, not just the errors: each must name the encoder as its source.
    for (const auto& record : trace.unit.records()) {
      EXPECT_EQ(record.file, "fb_encoder");
    }
  }
}

// Takes one encoder through its states in turn: not initialised, root closed, finished,
// initialised again. The order of the steps is the test, as each expectation depends on the state
// the step before has left.
TEST(GenericfbEncoder, LifecycleRefusalsAndReuse) {
  const Variant schema = treeSchema();
  EncoderProbe sut(schema);
  reflection::ObjectT* root = nullptr;
  // An empty name asks for the root here, and without initEncoder there is no buffer to open it
  // in, hence a different code from the named calls below.
  EXPECT_EQ(sut.encodeFieldStructureStart("", &root), DL_NOT_INITIALIZED);
  EXPECT_EQ(sut.structDepth(), 0u);
  {
    TraceScope trace;
    // Writing a field and opening one by name both need an enclosing level. With none open they
    // are refused for the empty stack, before the missing initialisation plays a part.
    EXPECT_EQ(sut.encodeField("v", uint32_t{1}), DL_INVALID_VALUE);
    EXPECT_EQ(sut.encodeFieldStructureStart("child", &root), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), (std::vector<std::string>{"Struct stack is empty", "Struct stack is empty"}));
  }
  ASSERT_EQ(sut.initEncoder(), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureStart("", &root), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureEnd(root), DL_OK);
  // The stack is empty again after the root was closed, but a buffer holds one root, so the closed
  // root has to be remembered until finishEncode.
  EXPECT_EQ(sut.encodeFieldStructureStart("", &root), DL_INVALID_OPERATION_MODE) << "a second root";
  Variant first;
  ASSERT_EQ(sut.finishEncode(first), DL_OK);
  Variant second;
  // The first finish used up the walk. The refused second one must leave its output alone, which
  // the UNKNOWN type on the next line shows.
  EXPECT_EQ(sut.finishEncode(second), DL_INVALID_OPERATION_MODE);
  EXPECT_EQ(second.getType(), VariantType::UNKNOWN);
  // Scalars that were not written show their schema defaults, such as 7 for v, while unset
  // strings, tables and vectors do not appear at all.
  EXPECT_EQ(toJson(first, schema), R"({"v": 7,"flag": false,"f": 0.0,"pick_type": "NONE","mode": "A"})") << "an empty root table";

  // The same encoder starts over on the same schema. The result below holds v as 3 and nothing of
  // the first walk.
  ASSERT_EQ(sut.initEncoder(), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureStart("", &root), DL_OK);
  ASSERT_EQ(sut.encodeField("v", uint32_t{3}), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureEnd(root), DL_OK);
  ASSERT_EQ(sut.finishEncode(second), DL_OK);
  EXPECT_EQ(toJson(second, schema), R"({"v": 3,"flag": false,"f": 0.0,"pick_type": "NONE","mode": "A"})");

  Variant text;
  // A string variant cannot serve as a schema. initEncoder refuses it, and the encoder then
  // behaves as one that was never initialised.
  text.setValue(std::string("not a schema"));
  EncoderProbe wrongSchema(text);
  EXPECT_EQ(wrongSchema.initEncoder(), DL_TYPE_MISMATCH);
  EXPECT_EQ(wrongSchema.encodeFieldStructureStart("", &root), DL_NOT_INITIALIZED);
}

TEST_F(GenericfbEncoderWalk, NestingBeyondTheVerifierDepthFailsWhenTheBufferIsFinished) {
  // 53.105: levels open at any depth; the verifier of the finished buffer
  // (maximum depth 64) refuses it with DL_TYPE_MISMATCH.
  constexpr size_t DEPTH = 70;
  // One slot per level, because each end call needs the object its own start returned.
  std::vector<reflection::ObjectT*> levels(DEPTH, nullptr);
  for (size_t depth = 0; depth < DEPTH; ++depth) {
    // Each start goes into the level opened just before, as the child's object has a field "child"
    // of its own.
    ASSERT_EQ(encoder.encodeFieldStructureStart("child", &levels[depth]), DL_OK) << depth;
  }
  // The root counts as a level: 70 children and the root make 71.
  EXPECT_EQ(encoder.structDepth(), DEPTH + 1);
  // Counts from 69 down to 0, innermost level first. The decrement sits in the condition because
  // an unsigned counter would never fall below zero.
  for (size_t depth = DEPTH; depth-- > 0;) {
    ASSERT_EQ(encoder.encodeFieldStructureEnd(levels[depth]), DL_OK) << depth;
  }
  // Closing still succeeds all the way to the root; only the finish on the next lines refuses the
  // value.
  ASSERT_EQ(encoder.encodeFieldStructureEnd(root), DL_OK);
  Variant data;
  EXPECT_EQ(encoder.finishEncode(data), DL_TYPE_MISMATCH);
}

// The counterpart to the test above: 40 children and the root make 41 levels, which stays below
// the verifier's 64.
TEST_F(GenericfbEncoderWalk, NestingWithinTheVerifierDepthIsWritten) {
  std::vector<reflection::ObjectT*> levels(40, nullptr);
  for (auto& level : levels) ASSERT_EQ(encoder.encodeFieldStructureStart("child", &level), DL_OK);
  for (size_t depth = levels.size(); depth-- > 0;) ASSERT_EQ(encoder.encodeFieldStructureEnd(levels[depth]), DL_OK);
  const std::string json = finish();
  // Looks only for the field's presence; that finish() got DL_OK is the real check here.
  EXPECT_NE(json.find("child"), std::string::npos);
}

TEST_F(GenericfbEncoderWalk, WritesPastTheBufferLimitAreRefused) {
  // The limit is lower than the 300 bytes of each payload below, so a single write is enough to
  // pass it.
  encoder.setBufferLimit(256);
  std::string big(300, 'x');
  EXPECT_EQ(encoder.encodeField("name", big), DL_LIMIT_MAX);
  // For a vector of strings the text of its elements counts as well: one element of 300 bytes is
  // already too much.
  EXPECT_EQ(encoder.encodeField("tags", std::vector<std::string>{big}), DL_LIMIT_MAX);
  EXPECT_EQ(encoder.encodeField("nums", std::vector<uint8_t>(300, 1)), DL_LIMIT_MAX);
  // None of the three refused writes may leave an entry, or the field would count as set and end
  // up in the table.
  EXPECT_EQ(encoder.pendingEntries(), 0u);
  std::string small(20, 'y');
  // The same field that was refused before is accepted now, so a refusal for size neither marks
  // the field as set nor spoils the buffer for later writes.
  EXPECT_EQ(encoder.encodeField("name", small), DL_OK);
  // Neither tags nor nums shows up, so nothing of the refused writes reached the finished buffer.
  EXPECT_EQ(finish(), R"({"v": 7,"name": "yyyyyyyyyyyyyyyyyyyy","flag": false,"f": 0.0,"pick_type": "NONE","mode": "A"})");
}

// Writes the same three fields in two orders and expects equal buffers, which holds only if the
// table's layout follows the schema and not the order of the calls.
TEST_F(GenericfbEncoderWalk, FieldsAreFiledByVtableOffsetWhateverTheOrder) {
  ASSERT_EQ(encoder.encodeField("f", 1.5f), DL_OK);
  ASSERT_EQ(encoder.encodeField("v", uint32_t{7}), DL_OK);
  ASSERT_EQ(encoder.encodeField("mode", int8_t{1}), DL_OK);
  ASSERT_EQ(encoder.encodeFieldStructureEnd(root), DL_OK);
  Variant first;
  ASSERT_EQ(encoder.finishEncode(first), DL_OK);

  EncoderProbe other(schema);
  ASSERT_EQ(other.initEncoder(), DL_OK);
  reflection::ObjectT* def = nullptr;
  ASSERT_EQ(other.encodeFieldStructureStart("", &def), DL_OK);
  // The reverse of the order above: mode, v, f against f, v, mode.
  ASSERT_EQ(other.encodeField("mode", int8_t{1}), DL_OK);
  ASSERT_EQ(other.encodeField("v", uint32_t{7}), DL_OK);
  ASSERT_EQ(other.encodeField("f", 1.5f), DL_OK);
  ASSERT_EQ(other.encodeFieldStructureEnd(def), DL_OK);
  Variant second;
  ASSERT_EQ(other.finishEncode(second), DL_OK);
  EXPECT_TRUE(first == second);

  // The default 7 is stored all the same.
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(first.getData());
  // The field's place in the vtable is taken from the schema object, which is still usable through
  // root after the buffer is finished.
  const reflection::FieldT* v = FbBase::findField("v", root->fields);
  // A result of 0 means the vtable has no entry for the field. The JSON could not tell the two
  // cases apart, since it prints 7 for a missing v as well.
  EXPECT_NE(table->GetOptionalFieldOffset(v->offset), 0);
}

TEST_F(GenericfbEncoderWalk, VectorsOfTablesKeepTheOrderTheElementsWereClosed) {
  // The object handed back for a vector level is that of its elements; it serves as the handle for
  // closing the vector.
  reflection::ObjectT* kid = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureVectorStart("kids", &kid), DL_OK);
  // The refused call leaves the vector open, which the loop below relies on.
  EXPECT_EQ(encoder.encodeFieldStructureEnd(kid), DL_INVALID_VALUE) << "a vector closes by its own end";
  // The values are deliberately unsorted, so that an encoder that sorted or reversed the elements
  // would not give 30, 10, 20.
  for (uint32_t v : {30u, 10u, 20u}) {
    reflection::ObjectT* element = nullptr;
    // Inside a vector level an empty name opens the next element; at a table level the same call
    // is refused for the missing name.
    ASSERT_EQ(encoder.encodeFieldStructureStart("", &element), DL_OK);
    ASSERT_EQ(encoder.encodeField("v", v), DL_OK);
    {
      TraceScope trace;
      // The element is the innermost level here, so the vector's end has nothing to close. After
      // the refusal the element still closes as a table on the line below.
      EXPECT_EQ(encoder.encodeFieldStructureVectorEnd(element), DL_INVALID_VALUE) << "an element closes as a table";
      EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid vector"});
    }
    ASSERT_EQ(encoder.encodeFieldStructureEnd(element), DL_OK);
  }
  ASSERT_EQ(encoder.encodeFieldStructureVectorEnd(kid), DL_OK);
  reflection::ObjectT* empty = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureStart("child", &empty), DL_OK);
  reflection::ObjectT* none = nullptr;
  // Opened and closed with no element between. The field must then be present as an empty list,
  // not left out.
  ASSERT_EQ(encoder.encodeFieldStructureVectorStart("kids", &none), DL_OK);
  ASSERT_EQ(encoder.encodeFieldStructureVectorEnd(none), DL_OK);
  ASSERT_EQ(encoder.encodeFieldStructureEnd(empty), DL_OK);
  const std::string json = finish();
  EXPECT_NE(json.find(R"("kids": [{"v": 30,)"), std::string::npos) << json;
  // Compares positions in the text: the elements must stand in the order in which they were
  // closed.
  EXPECT_LT(json.find(R"("v": 30)"), json.find(R"("v": 10)"));
  EXPECT_LT(json.find(R"("v": 10)"), json.find(R"("v": 20)"));
  EXPECT_NE(json.find(R"("child": {"v": 7,"kids": [],)"), std::string::npos) << json;
}

// A field of the element object written in a vector level is taken; the
// vector then does not close, as its run holds more than elements.
TEST(GenericfbEncoder, AFieldWrittenInAVectorLevelFailsTheVectorsEnd) {
  const Variant schema = treeSchema();
  struct Row {
    const char* what;
    // The union row keeps its member object in the second argument; the scalar row ignores it.
    std::function<DlResult(FbEncoder&, reflection::ObjectT*&)> write;
  };
  const std::vector<Row> rows = {
      {"scalar", [](FbEncoder& e, reflection::ObjectT*&) { return e.encodeField("v", uint32_t{1}); }},
      {"union", [](FbEncoder& e, reflection::ObjectT*& member) {
         // A failed start is returned as it is, so the end is not called for a member that was
         // never opened and the row reports the first failure.
         const DlResult opened = e.encodeFieldUnionStart("pick", uint8_t{1}, &member);
         return opened != DL_OK ? opened : e.encodeFieldUnionEnd(member);
       }},
  };
  for (const Row& row : rows) {
    EncoderProbe sut(schema);
    ASSERT_EQ(sut.initEncoder(), DL_OK);
    reflection::ObjectT* rootDef = nullptr;
    ASSERT_EQ(sut.encodeFieldStructureStart("", &rootDef), DL_OK);
    reflection::ObjectT* kid = nullptr;
    ASSERT_EQ(sut.encodeFieldStructureVectorStart("kids", &kid), DL_OK);
    reflection::ObjectT* member = nullptr;
    // The write itself is accepted. The vector level takes field names of the element object, and
    // only the vector's end finds out that the run holds something else.
    EXPECT_EQ(row.write(sut, member), DL_OK) << row.what;
    TraceScope trace;
    // The one entry in the run is a field and not a closed element, so the vector cannot be built
    // from it.
    EXPECT_EQ(sut.encodeFieldStructureVectorEnd(kid), DL_INVALID_VALUE) << row.what;
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid vector"}) << row.what;
  }
}

// A table field opened by name in a vector level opens and closes as in any
// level; its entry then fails the vector's end, also where the table is of
// the element object itself (its type index names that object, yet it is no
// element): nothing written, the vector stays open.
TEST_F(GenericfbEncoderWalk, ATableOpenedByNameInAVectorLevelFailsTheVectorsEnd) {
  reflection::ObjectT* kid = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureVectorStart("kids", &kid), DL_OK);
  // A name that is no table field keeps the text it has in any level.
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"nosuch", "Field nosuch does not exist in current structure"},
      {"v", "Field v is not of type structure"},
  };
  for (const auto& [name, text] : rows) {
    // Starts as null in each round, so the check below shows that a refused start leaves the
    // output pointer alone.
    reflection::ObjectT* child = nullptr;
    TraceScope trace;
    EXPECT_EQ(encoder.encodeFieldStructureStart(name, &child), DL_INVALID_VALUE) << name;
    EXPECT_EQ(child, nullptr) << name;
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{text}) << name;
  }
  reflection::ObjectT* child = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureStart("child", &child), DL_OK);
  // Both levels are known by the same pointer, so the object alone cannot tell this table from an
  // element. The test depends on that, hence the fatal check.
  ASSERT_EQ(child, kid) << "the element object's own table field";
  ASSERT_EQ(encoder.encodeField("v", uint32_t{5}), DL_OK);
  ASSERT_EQ(encoder.encodeFieldStructureEnd(child), DL_OK);
  // Measured after the child is closed: the depth is 2 again, the root and the vector, and the
  // child's entry is among the pending ones.
  const size_t depth = encoder.structDepth();
  const size_t pending = encoder.pendingEntries();
  TraceScope trace;
  EXPECT_EQ(encoder.encodeFieldStructureVectorEnd(kid), DL_INVALID_VALUE);
  EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid vector"});
  EXPECT_EQ(encoder.structDepth(), depth);
  EXPECT_EQ(encoder.pendingEntries(), pending);
  Variant data;
  // The refused end has left the vector level on top, so neither the root's end nor the finish can
  // go through.
  EXPECT_EQ(encoder.encodeFieldStructureEnd(root), DL_INVALID_VALUE) << "the vector is still open";
  EXPECT_EQ(encoder.finishEncode(data), DL_TYPE_MISMATCH);
}

// An element carries the vector's type record too, and its run starts with
// the vector field: an element opened inside an element would close into
// that run and write the vector field into the element's table. Refused as
// the top entry is no entry of the vector, and the open element goes on as
// it was; with a field set, that field is the top entry the step refuses.
TEST_F(GenericfbEncoderWalk, AnElementOpenedInsideAnElementIsRefused) {
  reflection::ObjectT* kid = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureVectorStart("kids", &kid), DL_OK);
  reflection::ObjectT* element = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureStart("", &element), DL_OK);
  // Can be run twice on the same element, because a refusal changes nothing. It checks the output
  // pointer, the text, the depth and the pending entries together.
  auto refused = [&](const char* what) {
    const size_t depth = encoder.structDepth();
    const size_t pending = encoder.pendingEntries();
    TraceScope trace;
    reflection::ObjectT* nested = nullptr;
    EXPECT_EQ(encoder.encodeFieldStructureStart("", &nested), DL_INVALID_VALUE) << what;
    EXPECT_EQ(nested, nullptr) << what;
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid type for vector"}) << what;
    EXPECT_EQ(encoder.structDepth(), depth) << what;
    EXPECT_EQ(encoder.pendingEntries(), pending) << what;
  };
  // Run in two states because the top entry differs: first the element has nothing of its own,
  // later its field v lies on top.
  refused("a fresh element");
  ASSERT_EQ(encoder.encodeField("v", uint32_t{12}), DL_OK);
  refused("an element with a field set");
  // The element that was open during both refusals still closes normally, and so does its vector.
  ASSERT_EQ(encoder.encodeFieldStructureEnd(element), DL_OK);
  ASSERT_EQ(encoder.encodeFieldStructureVectorEnd(kid), DL_OK);
  // The one element starts with v as 12, so the value written between the two refusals is kept.
  EXPECT_NE(finish().find(R"("kids": [{"v": 12,)"), std::string::npos);
}

// The element object's own vector field, opened by name in the vector level,
// opens and closes as in any level; its entry in the vector's run carries a
// vector of that very element object, as an element's does, so the vector's
// end takes only as many entries as elements have closed there. Taken by the
// entry's type alone, an empty one would read as an element no one opened.
TEST_F(GenericfbEncoderWalk, AVectorOpenedByNameInAVectorLevelFailsTheVectorsEnd) {
  reflection::ObjectT* kid = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureVectorStart("kids", &kid), DL_OK);
  {
    // A field that is no vector of tables keeps its own text there.
    TraceScope trace;
    reflection::ObjectT* inner = nullptr;
    EXPECT_EQ(encoder.encodeFieldStructureVectorStart("nums", &inner), DL_INVALID_VALUE);
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Field nums is not of type structure vector"});
  }
  reflection::ObjectT* inner = nullptr;
  // By name this opens the element object's own field "kids" inside the vector level; an empty
  // name would have opened an element.
  ASSERT_EQ(encoder.encodeFieldStructureVectorStart("kids", &inner), DL_OK);
  // The inner and the outer vector have the same element object, so both ends are called with the
  // same pointer and it is always the innermost level that closes.
  ASSERT_EQ(inner, kid);
  ASSERT_EQ(encoder.encodeFieldStructureVectorEnd(inner), DL_OK);
  const size_t depth = encoder.structDepth();
  const size_t pending = encoder.pendingEntries();
  {
    // Its entry is on top now, and its field is not the vector's.
    TraceScope trace;
    reflection::ObjectT* element = nullptr;
    // An element has to follow the vector field or another element of the same vector. The inner
    // vector's entry is neither, so no further element can be opened.
    EXPECT_EQ(encoder.encodeFieldStructureStart("", &element), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid type for vector"});
  }
  {
    TraceScope trace;
    // No element has closed in the outer vector, yet one entry lies in its run: 1 against 0, so
    // the end is refused.
    EXPECT_EQ(encoder.encodeFieldStructureVectorEnd(kid), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid vector"});
  }
  EXPECT_EQ(encoder.structDepth(), depth);
  EXPECT_EQ(encoder.pendingEntries(), pending);
  Variant data;
  EXPECT_EQ(encoder.encodeFieldStructureEnd(root), DL_INVALID_VALUE) << "the vector is still open";
  EXPECT_EQ(encoder.finishEncode(data), DL_TYPE_MISMATCH);
}

// Where an element closed in the run carries the very field found there (a
// vector of a table below the root), the field is set: the text of any level.
TEST_F(GenericfbEncoderWalk, AVectorFieldAnElementCarriesIsSetInItsVectorLevel) {
  reflection::ObjectT* child = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureStart("child", &child), DL_OK);
  reflection::ObjectT* kids = nullptr;
  // This vector belongs to the child and not to the root, which sets up the case described above.
  ASSERT_EQ(encoder.encodeFieldStructureVectorStart("kids", &kids), DL_OK);
  reflection::ObjectT* element = nullptr;
  // One element is closed without fields of its own. It has to be there before the inner start,
  // since its entry is what the duplicate check then finds.
  ASSERT_EQ(encoder.encodeFieldStructureStart("", &element), DL_OK);
  ASSERT_EQ(encoder.encodeFieldStructureEnd(element), DL_OK);
  const size_t depth = encoder.structDepth();
  const size_t pending = encoder.pendingEntries();
  {
    TraceScope trace;
    reflection::ObjectT* inner = nullptr;
    // In the test before, the same call succeeded because no element had closed yet. Here it is
    // refused at the start, so the vector is not spoiled and can still be closed.
    EXPECT_EQ(encoder.encodeFieldStructureVectorStart("kids", &inner), DL_INVALID_VALUE);
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Field set more than once: kids"});
  }
  EXPECT_EQ(encoder.structDepth(), depth);
  EXPECT_EQ(encoder.pendingEntries(), pending);
  ASSERT_EQ(encoder.encodeFieldStructureVectorEnd(kids), DL_OK);
  ASSERT_EQ(encoder.encodeFieldStructureEnd(child), DL_OK);
  const std::string json = finish();
  // The child's list holds exactly the one element, all defaults, so the refused start added
  // nothing to it.
  EXPECT_NE(json.find(R"("child": {"v": 7,"kids": [{"v": 7,"flag": false,"f": 0.0,"pick_type": "NONE","mode": "A"}],)"),
            std::string::npos)
      << json;
}

// A vector of another element object, opened by name in a vector level,
// opens and closes as in any level; its entry then fails the vector's end.
TEST(GenericfbEncoder, AVectorOfAnotherObjectInAVectorLevelFailsTheVectorsEnd) {
  namespace r = ::reflection;
  // A schema of its own: Node has a vector of Node and a vector of Other side by side. That gives
  // a vector level in which a vector of a different element object can be opened by name.
  FbSchemaBuilder builder;
  void* node = nullptr;
  ASSERT_EQ(builder.addStructure("Node", &node), DL_OK);
  ASSERT_EQ(builder.addStructureField(node, "v", r::UInt, "", false, false), DL_OK);
  ASSERT_EQ(builder.addStructureField(node, "kids", r::None, "Node", true, true), DL_OK);
  // Names Other before it is added below; the builder takes the name ahead of the structure, and
  // finish() still succeeds.
  ASSERT_EQ(builder.addStructureField(node, "others", r::None, "Other", true, true), DL_OK);
  void* other = nullptr;
  ASSERT_EQ(builder.addStructure("Other", &other), DL_OK);
  ASSERT_EQ(builder.addStructureField(other, "w", r::UInt, "", false, false), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);

  EncoderProbe sut(schema);
  ASSERT_EQ(sut.initEncoder(), DL_OK);
  reflection::ObjectT* rootDef = nullptr;
  ASSERT_EQ(sut.encodeFieldStructureStart("", &rootDef), DL_OK);
  reflection::ObjectT* kid = nullptr;
  ASSERT_EQ(sut.encodeFieldStructureVectorStart("kids", &kid), DL_OK);
  reflection::ObjectT* others = nullptr;
  ASSERT_EQ(sut.encodeFieldStructureVectorStart("others", &others), DL_OK);
  // Makes sure the two element objects differ, otherwise this would only repeat the case of a
  // vector of the same object.
  ASSERT_NE(others, kid);
  reflection::ObjectT* element = nullptr;
  // An element of the inner vector, so its field is w of Other and not v of Node.
  ASSERT_EQ(sut.encodeFieldStructureStart("", &element), DL_OK);
  ASSERT_EQ(sut.encodeField("w", uint32_t{4}), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureEnd(element), DL_OK);
  // The inner vector is complete and closes. What it leaves in the outer run is one entry that is
  // no element of "kids".
  ASSERT_EQ(sut.encodeFieldStructureVectorEnd(others), DL_OK);
  // Two levels are open here, the root and "kids", and both must survive the refusal.
  const size_t depth = sut.structDepth();
  const size_t pending = sut.pendingEntries();
  TraceScope trace;
  EXPECT_EQ(sut.encodeFieldStructureVectorEnd(kid), DL_INVALID_VALUE);
  EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid vector"});
  EXPECT_EQ(sut.structDepth(), depth);
  EXPECT_EQ(sut.pendingEntries(), pending);
}

// An element closed by the vector's end: with no field of its own, it would
// close as an empty vector into the vector's run, and that entry carries the
// vector field like an element. Refused; the element goes on and closes as a
// table, and the vector holds it alone.
TEST_F(GenericfbEncoderWalk, AnEmptyElementClosedByTheVectorsEndIsRefused) {
  // No field is written into the element on purpose: its run is then empty, the one case in which
  // it could pass for a vector without elements.
  reflection::ObjectT* kid = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureVectorStart("kids", &kid), DL_OK);
  reflection::ObjectT* element = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureStart("", &element), DL_OK);
  const size_t depth = encoder.structDepth();
  const size_t pending = encoder.pendingEntries();
  {
    TraceScope trace;
    // The element's own object is passed, so the refusal cannot be put down to a wrong handle.
    EXPECT_EQ(encoder.encodeFieldStructureVectorEnd(element), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid vector"});
  }
  EXPECT_EQ(encoder.structDepth(), depth);
  EXPECT_EQ(encoder.pendingEntries(), pending);
  ASSERT_EQ(encoder.encodeFieldStructureEnd(element), DL_OK);
  ASSERT_EQ(encoder.encodeFieldStructureVectorEnd(kid), DL_OK);
  // The closing bracket right after the first element shows that the list has a single entry and
  // that no empty vector slipped in beside it.
  EXPECT_NE(finish().find(R"("kids": [{"v": 7,"flag": false,"f": 0.0,"pick_type": "NONE","mode": "A"}])"),
            std::string::npos);
}

// A vector of an enumeration whose index in the enumeration list equals the
// element object's index in the object list is no element table: written in
// the vector level, it fails the vector's end instead of becoming an element.
TEST(GenericfbEncoder, AnEnumerationVectorInAVectorLevelIsNoElement) {
  namespace r = ::reflection;
  FbSchemaBuilder builder;
  void* node = nullptr;
  ASSERT_EQ(builder.addStructure("Node", &node), DL_OK);
  ASSERT_EQ(builder.addStructureField(node, "v", r::UInt, "", false, false), DL_OK);
  ASSERT_EQ(builder.addStructureField(node, "kids", r::None, "Node", true, true), DL_OK);
  // A vector of an enumeration type. The name Mode is used here before the enumeration is added.
  ASSERT_EQ(builder.addStructureField(node, "modes", r::None, "Mode", true, true), DL_OK);
  void* mode = nullptr;
  ASSERT_EQ(builder.addEnum("Mode", &mode, r::Byte), DL_OK);
  ASSERT_EQ(builder.addEnumFieldInternal(mode, "A", 0), DL_OK);
  ASSERT_EQ(builder.addEnumFieldInternal(mode, "B", 1), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);

  EncoderProbe sut(schema);
  ASSERT_EQ(sut.initEncoder(), DL_OK);
  reflection::ObjectT* rootDef = nullptr;
  ASSERT_EQ(sut.encodeFieldStructureStart("", &rootDef), DL_OK);
  const reflection::FieldT* modes = FbBase::findField("modes", rootDef->fields);
  ASSERT_NE(modes, nullptr);
  // Enumerations and objects are kept in separate lists, so both can have index 0. The test only
  // means something while the two indexes agree, and the fatal checks stop it if the schema is
  // ever built differently.
  ASSERT_EQ(modes->type->index, 0) << "the enumeration's index";
  reflection::ObjectT* kid = nullptr;
  ASSERT_EQ(sut.encodeFieldStructureVectorStart("kids", &kid), DL_OK);
  // Ties the element object to index 0 of the object list, the same number as the enumeration has
  // in its own list.
  ASSERT_EQ(kid, sut.getSchema()->objects[0].get()) << "the element object has the same index";
  // Written as int8_t because the enumeration is declared with Byte as its base; 1 and 0 are its
  // values B and A.
  ASSERT_EQ(sut.encodeField("modes", std::vector<int8_t>{1, 0}), DL_OK);
  const size_t depth = sut.structDepth();
  const size_t pending = sut.pendingEntries();
  TraceScope trace;
  // Comparing indexes alone would find 0 equal to 0 and take the enumeration's vector for an
  // element.
  EXPECT_EQ(sut.encodeFieldStructureVectorEnd(kid), DL_INVALID_VALUE);
  EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid vector"});
  EXPECT_EQ(sut.structDepth(), depth);
  EXPECT_EQ(sut.pendingEntries(), pending);
}

// A vector level closed as a table: the required fields of its element
// object are asked first, as for any level; then it is refused, as its run
// holds the elements' entries and no table of its own. Nothing changes.
TEST(GenericfbEncoder, AVectorLevelClosedAsATableAsksTheRequiredFieldsFirst) {
  // Builds a holder whose only field is a vector of a table with a required string, so that the
  // vector level itself has a required field to ask for.
  FbSchemaBuilder builder;
  void* holder = nullptr;
  ASSERT_EQ(builder.addStructure("Holder", &holder), DL_OK);
  ASSERT_EQ(builder.addStructureField(holder, "reqs", reflection::None, "Required", true, true), DL_OK);
  void* required = nullptr;
  ASSERT_EQ(builder.addStructure("Required", &required), DL_OK);
  ASSERT_EQ(builder.addStructureField(required, "must", reflection::String, "", false, false), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);
  EncoderProbe encoder(schema);
  ASSERT_EQ(encoder.initEncoder(), DL_OK);
  reflection::ObjectT* root = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureStart("", &root), DL_OK);
  reflection::ObjectT* element = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureVectorStart("reqs", &element), DL_OK);
  // Closes the vector level with the table's end and its own handle, and checks that depth and
  // pending entries stay. It is called twice, with only the text expected to differ.
  auto refused = [&](const std::string& text) {
    const size_t depth = encoder.structDepth();
    const size_t pending = encoder.pendingEntries();
    TraceScope trace;
    EXPECT_EQ(encoder.encodeFieldStructureEnd(element), DL_INVALID_VALUE) << text;
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{text});
    EXPECT_EQ(encoder.structDepth(), depth) << text;
    EXPECT_EQ(encoder.pendingEntries(), pending) << text;
  };
  // Nothing has been written in the level, so the check for required fields answers first.
  refused("required field is missing: must in Required");
  std::string must = "m";
  // Written into the vector level itself and not into an element. It satisfies the required check,
  // so the next attempt gets past it and meets the refusal for the level's kind.
  ASSERT_EQ(encoder.encodeField("must", must), DL_OK);
  refused("Invalid structDef");
}

TEST_F(GenericfbEncoderWalk, UnionsByTypeIdByAttributeAndNone) {
  reflection::ObjectT* member = nullptr;
  // Chooses the member by an attribute: the member whose "kind" is "strict" is Required, as the
  // name check below confirms.
  ASSERT_EQ(encoder.encodeFieldUnionStart("pick", "kind", "strict", &member), DL_OK);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->name, "Required");
  {
    TraceScope trace;
    // The union's end asks for required fields just as a table's end does. The member stays open,
    // so the field can be added and the end called again.
    EXPECT_EQ(encoder.encodeFieldUnionEnd(member), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"required field is missing: must in Required"});
  }
  std::string must = "m";
  ASSERT_EQ(encoder.encodeField("must", must), DL_OK);
  ASSERT_EQ(encoder.encodeFieldUnionEnd(member), DL_OK);
  reflection::ObjectT* child = nullptr;
  ASSERT_EQ(encoder.encodeFieldStructureStart("child", &child), DL_OK);
  // Selecting NONE opens no member level, so no union end follows and the child can be closed
  // directly.
  ASSERT_EQ(encoder.encodeFieldUnionStart("pick", "", "", &member), DL_OK) << "an empty key selects NONE";
  // The pointer still held Required from the first union, so null here shows that the call wrote
  // it.
  EXPECT_EQ(member, nullptr);
  ASSERT_EQ(encoder.encodeFieldStructureEnd(child), DL_OK);
  const std::string json = finish();
  // The companion pick_type was set by the union start; the test never writes it itself.
  EXPECT_NE(json.find(R"("pick_type": "Required","pick": {"must": "m","also": 0})"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("child": {"v": 7,"flag": false,"f": 0.0,"pick_type": "NONE",)"), std::string::npos) << json;
}

TEST(GenericfbEncoder, FieldWritersStoreExactlyTheGivenBytes) {
  const Variant schema = machineSchema();
  EncoderProbe sut(schema);
  ASSERT_EQ(sut.initEncoder(), DL_OK);
  reflection::ObjectT* root = nullptr;
  ASSERT_EQ(sut.encodeFieldStructureStart("", &root), DL_OK);
  Variant bits;
  // Chosen to show conversion if there were one: 2 would become 1 if the values were treated as
  // booleans, and -1 must come back as 255, the same byte read unsigned.
  const int8_t raw[] = {2, 0, -1};
  ASSERT_EQ(bits.setArray(VariantType::ARRAY_INT8, raw, 3), DL_OK);
  ASSERT_EQ(sut.encodeField("bits", bits), DL_OK);
  Variant name;
  // The explicit length matters: without it the string would end at the zero byte and hold "ab"
  // alone.
  name.setValue(std::string("ab\0cd", 5));
  ASSERT_EQ(sut.encodeField("name", name), DL_OK);
  std::string twice = "second";
  {
    TraceScope trace;
    // The earlier value came in through a variant and this one as a string; both writers share the
    // same duplicate check.
    EXPECT_EQ(sut.encodeField("name", twice), DL_INVALID_VALUE);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Field set more than once: name"});
  }
  // Without a closing zero the size ends the text; without a buffer it is empty.
  static const char unterminated[] = {'x', 'y', 'z'};
  Variant comment;
  // The size is 3, with no zero byte after the z. The writer has to go by this size, as reading on
  // to a terminator would run past the array.
  ASSERT_EQ(comment.setNotOwned(VariantType::STRING, unterminated, sizeof(unterminated)), DL_OK);
  ASSERT_EQ(sut.encodeField("comment", comment), DL_OK);
  reflection::ObjectT* tool = nullptr;
  ASSERT_EQ(sut.encodeFieldUnionStart("head", uint8_t{1}, &tool), DL_OK);
  Variant empty;
  // A string variant that was given a type but no text. It is written as an empty string, not
  // refused.
  empty.setType(VariantType::STRING);
  // This "name" belongs to the union's member, so the name already set at the root does not make
  // it a duplicate.
  ASSERT_EQ(sut.encodeField("name", empty), DL_OK);
  ASSERT_EQ(sut.encodeFieldUnionEnd(tool), DL_OK);
  // Empty vectors are written like any other value; the decoder below finds the labels field
  // present.
  ASSERT_EQ(sut.encodeField("labels", std::vector<std::string>{}), DL_OK);
  ASSERT_EQ(sut.encodeField("values", std::vector<int16_t>{}), DL_OK);
  ASSERT_EQ(sut.encodeField("enabled", int8_t{5}), DL_OK) << "int8 into Bool";
  // One pointer serves the following levels in turn, as a handle is needed only until its level is
  // closed.
  reflection::ObjectT* def = nullptr;
  ASSERT_EQ(sut.encodeFieldStructureStart("origin", &def), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureEnd(def), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureVectorStart("path", &def), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureVectorEnd(def), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureStart("later", &def), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureEnd(def), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureEnd(root), DL_OK);
  Variant data;
  ASSERT_EQ(sut.finishEncode(data), DL_OK);

  DecoderProbe decoder(schema, data);
  ASSERT_EQ(decoder.initDecoder(), DL_OK);
  // From here on root points to the decoder's object instead of the encoder's.
  ASSERT_EQ(decoder.decodeFieldStructureStart("", 0, &root, nullptr), DL_OK);
  std::vector<uint8_t> stored;
  ASSERT_EQ(decoder.decodeField("bits", stored), DL_OK);
  EXPECT_EQ(stored, (std::vector<uint8_t>{2, 0, 255})) << "copied byte for byte";
  std::string text;
  ASSERT_EQ(decoder.decodeField("name", text), DL_OK);
  // The decoder's text ends at the inner zero byte, so this shows "ab" although five bytes were
  // given. The next test looks at the stored bytes directly.
  EXPECT_EQ(text, "ab");
  std::vector<std::string> whole;
  ASSERT_EQ(decoder.decodeField("comment", text), DL_OK);
  EXPECT_EQ(text, "xyz");
  int8_t enabled = 0;
  ASSERT_EQ(decoder.decodeField("enabled", enabled), DL_OK);
  // The value stays 5 and is not turned into 1, although the field is a Bool.
  EXPECT_EQ(enabled, 5);
  // Filled beforehand to show what reading an empty vector does: the call succeeds, adds nothing
  // and does not clear the list.
  std::vector<std::string> labels{"kept"};
  ASSERT_EQ(decoder.decodeField("labels", labels), DL_OK);
  EXPECT_EQ(labels, std::vector<std::string>{"kept"}) << "an empty vector is present and empty";
  uint8_t type = 0;
  const flatbuffers::Table* member = nullptr;
  // Enters the member, so the name read next is the member's empty one and not the root's "ab".
  ASSERT_EQ(decoder.decodeFieldUnionStart("head", 0, &tool, type, &member), DL_OK);
  // Set beforehand so that the empty result must come from the read; a call that left text alone
  // would leave "x".
  text = "x";
  ASSERT_EQ(decoder.decodeField("name", text), DL_OK);
  EXPECT_EQ(text, "");
}

TEST(GenericfbEncoder, StringWriterKeepsInnerZeroBytesAndBoolVectorsAreOnesAndZeros) {
  const Variant schema = machineSchema();
  EncoderProbe sut(schema);
  ASSERT_EQ(sut.initEncoder(), DL_OK);
  reflection::ObjectT* root = nullptr;
  ASSERT_EQ(sut.encodeFieldStructureStart("", &root), DL_OK);
  std::string five("ab\0cd", 5);
  ASSERT_EQ(sut.encodeField("name", five), DL_OK);
  // A vector of bool has no byte array to copy from, since the standard library may pack its
  // elements. Each one has to be written out as a byte, here 1, 0, 1.
  ASSERT_EQ(sut.encodeField("bits", std::vector<bool>{true, false, true}), DL_OK);
  std::vector<std::string> labels{"l"};
  ASSERT_EQ(sut.encodeField("labels", labels), DL_OK);
  ASSERT_EQ(sut.encodeField("values", std::vector<int16_t>{1}), DL_OK);
  reflection::ObjectT* def = nullptr;
  for (const char* table : {"origin", "later"}) {
    ASSERT_EQ(sut.encodeFieldStructureStart(table, &def), DL_OK);
    ASSERT_EQ(sut.encodeFieldStructureEnd(def), DL_OK);
  }
  ASSERT_EQ(sut.encodeFieldStructureVectorStart("path", &def), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureVectorEnd(def), DL_OK);
  // Takes the second member type, which closes without any field being written.
  ASSERT_EQ(sut.encodeFieldUnionStart("head", uint8_t{2}, &def), DL_OK);
  ASSERT_EQ(sut.encodeFieldUnionEnd(def), DL_OK);
  ASSERT_EQ(sut.encodeFieldStructureEnd(root), DL_OK);
  Variant data;
  ASSERT_EQ(sut.finishEncode(data), DL_OK);
  DecoderProbe decoder(schema, data);
  ASSERT_EQ(decoder.initDecoder(), DL_OK);
  ASSERT_EQ(decoder.decodeFieldStructureStart("", 0, &root, nullptr), DL_OK);
  std::vector<uint8_t> bits;
  ASSERT_EQ(decoder.decodeField("bits", bits), DL_OK);
  EXPECT_EQ(bits, (std::vector<uint8_t>{1, 0, 1}));
  // The string read stops at the zero byte; the bytes are all there.
  const reflection::FieldT* name = FbBase::findField("name", root->fields);
  // Goes around the decoder and reads the table itself, as the decoder's string read would hide
  // the bytes after the zero.
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(data.getData());
  const auto* stored = table->GetPointer<const flatbuffers::String*>(name->offset);
  ASSERT_NE(stored, nullptr);
  // str() goes by the stored length, so all five bytes are compared, the zero included.
  EXPECT_EQ(stored->str(), five);
}

// One entry record per writer: the vector writer by name writes one, the
// variant writer two, as it hands the vector to the writer on a found field.
TEST(GenericfbEncoder, VectorWritersWriteOneEntryRecordEach) {
  const Variant schema = treeSchema();
  struct Row {
    const char* what;
    std::function<DlResult(FbEncoder&)> write;
    // How many entry records the call has to leave, those of the writers it calls in turn
    // included.
    size_t entries;
  };
  const std::vector<Row> rows = {
      {"vector by name", [](FbEncoder& e) { return e.encodeField("nums", std::vector<uint8_t>{1, 2}); }, 1},
      {"array variant", [](FbEncoder& e) {
         const uint8_t bytes[] = {1, 2};
         Variant value;
         value.setArray(VariantType::ARRAY_UINT8, bytes, 2);
         return e.encodeField("nums", value);
       }, 2},
  };
  for (const Row& row : rows) {
    // Created before the trace is opened, so the records of setting up the encoder and its root
    // are not counted.
    OpenEncoder open(schema);
    TraceScope trace;
    EXPECT_EQ(row.write(open.encoder), DL_OK) << row.what;
    size_t entries = 0;
    for (const auto& record : trace.unit.records()) {
      // An entry record is told from other messages by its empty text, so messages with a text do
      // not raise the count.
      if (record.code == Trace::MAIN_CODE_MESSAGE && record.text.empty()) ++entries;
    }
    EXPECT_EQ(entries, row.entries) << row.what;
  }
}
