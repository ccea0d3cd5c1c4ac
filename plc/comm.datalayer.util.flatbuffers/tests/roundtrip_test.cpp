/*
 * Writes and reads a Machine value through the generic encoder, the decoder and the JSON
 * converter, so that a mistake in one of them shows up against another. The helper encodes one
 * value; one test turns it into JSON text, another reads it back with the decoder, and a third
 * decodes data that was parsed from JSON instead. Structures, union members and vector elements
 * open and close like brackets: field names are looked up in whatever is open, so each Start needs
 * its End before the enclosing level goes on.
 */
#include <gtest/gtest.h>

#include "codec_test_support.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/genericfb/fb_decoder.h"
#include "comm/datalayer/genericfb/fb_encoder.h"

using namespace comm::datalayer;
using namespace comm::datalayer::genericfb;
using namespace genericfb_test;

namespace {

// A full Machine value: nested table, vector of tables, union member,
// scalars, strings and vectors; `comment`, `id` and `enabled` stay absent.
DlResult encodeMachine(const Variant& schema, Variant& out) {
  EncoderProbe encoder(schema);
  DlResult result = encoder.initEncoder();
  // Keeps the first result that is not DL_OK. The argument is evaluated before the lambda runs, so
  // the encoder calls after a failure are still made and only their results are dropped.
  auto step = [&](DlResult r) {
    if (result == DL_OK) result = r;
  };
  reflection::ObjectT* root = nullptr;
  step(encoder.encodeFieldStructureStart("", &root));
  std::string name = "press 4";
  step(encoder.encodeField("name", name));
  step(encoder.encodeField("speed", 0.75f));
  step(encoder.encodeField("mode", int8_t{2}));
  step(encoder.encodeField("flags", uint8_t{129}));
  step(encoder.encodeField("values", std::vector<int16_t>{-1, 2, 300}));
  step(encoder.encodeField("labels", std::vector<std::string>{"a", "bc"}));
  step(encoder.encodeField("bits", std::vector<bool>{true, false, true}));
  reflection::ObjectT* origin = nullptr;
  step(encoder.encodeFieldStructureStart("origin", &origin));
  // y is left out on purpose: the JSON test then finds the schema default 1.5 beside the written
  // 1.25.
  step(encoder.encodeField("x", 1.25));
  step(encoder.encodeFieldStructureEnd(origin));
  reflection::ObjectT* point = nullptr;
  step(encoder.encodeFieldStructureVectorStart("path", &point));
  for (double x : {10.0, 20.0}) {
    reflection::ObjectT* element = nullptr;
    // Vector elements have no field name of their own, so they are opened with "" like the root,
    // and must be closed before the next one starts.
    step(encoder.encodeFieldStructureStart("", &element));
    step(encoder.encodeField("x", x));
    step(encoder.encodeField("y", -x));
    step(encoder.encodeFieldStructureEnd(element));
  }
  step(encoder.encodeFieldStructureVectorEnd(point));
  reflection::ObjectT* member = nullptr;
  // The member is chosen by its number in the union; 2 comes out as "Gripper" in the JSON text,
  // and the encoder is not asked to write head_type separately.
  step(encoder.encodeFieldUnionStart("head", uint8_t{2}, &member));
  step(encoder.encodeField("force", int32_t{12}));
  step(encoder.encodeFieldUnionEnd(member));
  reflection::ObjectT* later = nullptr;
  step(encoder.encodeFieldStructureStart("later", &later));
  // Too large for 32 bits, so a narrowing anywhere on the way would change it.
  step(encoder.encodeField("count", int64_t{-9000000000}));
  step(encoder.encodeFieldStructureEnd(later));
  step(encoder.encodeFieldStructureEnd(root));
  step(encoder.finishEncode(out));
  return result;
}

}  // namespace

TEST(GenericfbRoundTrip, EncodedValueGivesTheExpectedJson) {
  const Variant schema = machineSchema();
  Variant data;
  ASSERT_EQ(encodeMachine(schema, data), DL_OK);
  ASSERT_EQ(data.getType(), VariantType::FLATBUFFERS);
  FlatbufferJson json;
  std::string text;
  ASSERT_EQ(json.generateJson(data, schema, text, -1), DL_OK);
  // Fields come out in an order of their own, not the order of encoding: speed was written second
  // but stands near the end. Absent scalars appear with their defaults (id 7, enabled false),
  // while the absent string comment is left out. The flags value 129 is 128 + 1, hence the two
  // names "A H".
  EXPECT_EQ(text,
            R"({"id": 7,"name": "press 4","origin": {"x": 1.25,"y": 1.5},)"
            R"("path": [{"x": 10.0,"y": -10.0},{"x": 20.0,"y": -20.0}],"values": [-1,2,300],"labels": ["a","bc"],)"
            R"("mode": "Auto","flags": "A H","head_type": "Gripper","head": {"force": 12},)"
            R"("later": {"count": -9000000000},"enabled": false,"speed": 0.75,"bits": [true,false,true]})");
}

TEST(GenericfbRoundTrip, ParsedJsonReadsBackFieldByField) {
  const Variant schema = machineSchema();
  FlatbufferJson json;
  Variant data;
  std::string error;
  // The path elements leave out y, x and both in turn, and later is an empty object, so defaults
  // are tested inside nested tables as well as at the root.
  ASSERT_EQ(json.parseJson(R"({"name": "mill", "origin": {"x": 3.5}, "path": [{"x": 1}, {"y": 2}, {}],)"
                           R"( "values": [7], "labels": ["p", "", "q"], "mode": "Manual", "flags": "B",)"
                           R"( "head_type": "Tool", "head": {"name": "drill", "length": 0.5},)"
                           R"( "later": {}, "enabled": true, "bits": [false, true]})",
                           schema, &data, &error),
            DL_OK)
      << error;

  DecoderProbe decoder(schema, data);
  ASSERT_EQ(decoder.initDecoder(), DL_OK);
  reflection::ObjectT* root = nullptr;
  const flatbuffers::Table* table = nullptr;
  ASSERT_EQ(decoder.decodeFieldStructureStart("", 0, &root, &table), DL_OK);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(root->name, "Machine");

  uint32_t id = 0;
  EXPECT_EQ(decoder.decodeField("id", id), DL_OK);
  EXPECT_EQ(id, 7u) << "absent: the schema default";
  float speed = 0;
  EXPECT_EQ(decoder.decodeField("speed", speed), DL_OK);
  EXPECT_EQ(speed, 2.5f);
  std::string name;
  EXPECT_EQ(decoder.decodeField("name", name), DL_OK);
  EXPECT_EQ(name, "mill");
  // An absent string has no default to hand out: the result is DL_OK_NO_CONTENT and the preset
  // text must survive. An absent scalar such as speed gives DL_OK and its default.
  std::string comment = "unchanged";
  EXPECT_EQ(decoder.decodeField("comment", comment), DL_OK_NO_CONTENT);
  EXPECT_EQ(comment, "unchanged");
  int8_t mode = 0;
  EXPECT_EQ(decoder.decodeField("mode", mode), DL_OK);
  EXPECT_EQ(mode, 1);
  uint8_t flags = 0;
  EXPECT_EQ(decoder.decodeField("flags", flags), DL_OK);
  EXPECT_EQ(flags, 2);
  bool enabled = false;
  EXPECT_EQ(decoder.decodeField("enabled", enabled), DL_OK);
  EXPECT_TRUE(enabled);
  std::vector<int16_t> values{99};
  EXPECT_EQ(decoder.decodeField("values", values), DL_OK);
  EXPECT_EQ(values, (std::vector<int16_t>{99, 7})) << "sequence reads append";
  std::vector<std::string> labels;
  EXPECT_EQ(decoder.decodeField("labels", labels), DL_OK);
  EXPECT_EQ(labels, (std::vector<std::string>{"p", "", "q"}));
  Variant bits;
  EXPECT_EQ(decoder.decodeField("bits", bits), DL_OK);
  // A bool vector arrives as one byte per element, so the size of two bytes is also the element
  // count, and the check guards the read of index 1.
  EXPECT_EQ(bits.getType(), VariantType::ARRAY_BOOL8);
  ASSERT_EQ(bits.getSize(), 2u);
  EXPECT_EQ(static_cast<const uint8_t*>(bits.getData())[1], 1);

  reflection::ObjectT* origin = nullptr;
  ASSERT_EQ(decoder.decodeFieldStructureStart("origin", 0, &origin, &table), DL_OK);
  double x = 0, y = 0;
  EXPECT_EQ(decoder.decodeField("x", x), DL_OK);
  EXPECT_EQ(decoder.decodeField("y", y), DL_OK);
  EXPECT_EQ(x, 3.5);
  EXPECT_EQ(y, 1.5);
  ASSERT_EQ(decoder.decodeFieldStructureEnd(origin), DL_OK);

  reflection::ObjectT* point = nullptr;
  const void* vector = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(decoder.decodeFieldStructureVectorStart("path", &point, &vector, count), DL_OK);
  ASSERT_EQ(count, 3u);
  // One pair per element of the JSON path, with gaps filled by the defaults x = 0 and y = 1.5:
  // {"y": 2} becomes {0, 2} and {} becomes {0, 1.5}.
  const std::vector<std::pair<double, double>> expected{{1, 1.5}, {0, 2}, {0, 1.5}};
  for (uint32_t i = 0; i < count; ++i) {
    reflection::ObjectT* element = nullptr;
    ASSERT_EQ(decoder.decodeFieldStructureStart("", i, &element, &table), DL_OK);
    // All elements share the object definition that the vector start returned; the index i selects
    // the data, not the type.
    EXPECT_EQ(element, point);
    Variant vx, vy;
    EXPECT_EQ(decoder.decodeField("x", vx), DL_OK);
    EXPECT_EQ(decoder.decodeField("y", vy), DL_OK);
    EXPECT_EQ(vx.getType(), VariantType::FLOAT64);
    EXPECT_EQ(vx.getFloat64(), expected[i].first) << i;
    EXPECT_EQ(vy.getFloat64(), expected[i].second) << i;
    ASSERT_EQ(decoder.decodeFieldStructureEnd(element), DL_OK);
  }
  ASSERT_EQ(decoder.decodeFieldStructureVectorEnd(point), DL_OK);

  reflection::ObjectT* member = nullptr;
  reflection::EnumT* head = nullptr;
  uint8_t type = 0;
  ASSERT_EQ(decoder.decodeFieldUnionStart("head", 0, &member, type, &table, &head), DL_OK);
  EXPECT_EQ(type, 1);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->name, "Tool");
  EXPECT_EQ(head->name, "Head");
  std::string toolName;
  EXPECT_EQ(decoder.decodeField("name", toolName), DL_OK);
  EXPECT_EQ(toolName, "drill");
  ASSERT_EQ(decoder.decodeFieldUnionEnd(member), DL_OK);

  reflection::ObjectT* later = nullptr;
  ASSERT_EQ(decoder.decodeFieldStructureStart("later", 0, &later, &table), DL_OK);
  // Preset to 5 so that the expected 0 can only come from the decoder: later is present but empty,
  // and count falls back to its default.
  int64_t laterCount = 5;
  EXPECT_EQ(decoder.decodeField("count", laterCount), DL_OK);
  EXPECT_EQ(laterCount, 0);
  ASSERT_EQ(decoder.decodeFieldStructureEnd(later), DL_OK);
  ASSERT_EQ(decoder.decodeFieldStructureEnd(root), DL_OK);
  // Every Start above has been matched by its End, so nothing may be left open.
  EXPECT_EQ(decoder.stackDepth(), 0u);
}

TEST(GenericfbRoundTrip, EncoderOutputDecodesToWhatWasWritten) {
  const Variant schema = machineSchema();
  Variant data;
  ASSERT_EQ(encodeMachine(schema, data), DL_OK);
  DecoderProbe decoder(schema, data);
  ASSERT_EQ(decoder.initDecoder(), DL_OK);
  reflection::ObjectT* root = nullptr;
  // The root also opens with a null name, and a caller that does not need the table may pass null
  // for it.
  ASSERT_EQ(decoder.decodeFieldStructureStart(nullptr, 0, &root, nullptr), DL_OK);
  Variant labels;
  ASSERT_EQ(decoder.decodeField("labels", labels), DL_OK);
  ASSERT_EQ(labels.getType(), VariantType::ARRAY_STRING);
  ASSERT_EQ(labels.getCount(), 2u);
  EXPECT_STREQ(labels.getStringTable()[1], "bc");
  Variant values;
  ASSERT_EQ(decoder.decodeField("values", values), DL_OK);
  ASSERT_EQ(values.getType(), VariantType::ARRAY_INT16);
  EXPECT_EQ(static_cast<const int16_t*>(values.getData())[2], 300);
  reflection::ObjectT* member = nullptr;
  uint8_t type = 0;
  ASSERT_EQ(decoder.decodeFieldUnionStart("head", 0, &member, type, nullptr), DL_OK);
  EXPECT_EQ(type, 2);
  int32_t force = 0;
  EXPECT_EQ(decoder.decodeField("force", force), DL_OK);
  EXPECT_EQ(force, 12);
  EXPECT_EQ(decoder.decodeFieldUnionEnd(member), DL_OK);
  // The companion field can be read as a plain scalar too, after the union has been closed, and
  // must agree with the type 2 reported by the union start. The start value 0 differs from it, so
  // an untouched variant would fail.
  Variant headType(var(uint8_t{0}));
  EXPECT_EQ(decoder.decodeField("head_type", headType), DL_OK);
  EXPECT_EQ(headType.getUint8(), 2);
}
