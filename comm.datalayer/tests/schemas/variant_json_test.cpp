#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "comm/datalayer/flatbufferjson.h"

using comm::datalayer::DL_FAILED;
using comm::datalayer::DL_INVALID_VALUE;
using comm::datalayer::DL_OK;
using comm::datalayer::DL_TYPE_MISMATCH;
using comm::datalayer::DlResult;
using comm::datalayer::FlatbufferJson;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

std::string write(const Variant& v, int32_t indent = -1) {
  FlatbufferJson sut;
  std::string json;
  EXPECT_EQ(sut.generateJson(v, json, indent), DL_OK);
  return json;
}

template <typename T>
Variant array(VariantType type, const std::vector<T>& items) {
  Variant v;
  v.setArray(type, items.data(), items.size());
  return v;
}

}  // namespace

TEST(SchemasVariantJson, EveryPlainTypeWritesAndReadsBackTheSameValue) {
  std::vector<Variant> values(24);
  values[0].setValue(true);
  values[1].setValue(int8_t{-5});
  values[2].setValue(uint8_t{250});
  values[3].setValue(int16_t{-30000});
  values[4].setValue(uint16_t{65000});
  values[5].setValue(int32_t{-2000000000});
  values[6].setValue(uint32_t{4000000000u});
  values[7].setValue(int64_t{-5});
  values[8].setValue(std::numeric_limits<uint64_t>::max());
  values[9].setValue(1.5f);
  values[10].setValue(-2.25);
  values[11].setValue(std::string("grüße"));
  values[12] = array<uint8_t>(VariantType::ARRAY_BOOL8, {1, 0, 1});
  values[13] = array<int8_t>(VariantType::ARRAY_INT8, {-1, 2});
  values[14] = array<uint8_t>(VariantType::ARRAY_UINT8, {1, 255});
  values[15] = array<int16_t>(VariantType::ARRAY_INT16, {1, -2});
  values[16] = array<uint16_t>(VariantType::ARRAY_UINT16, {65535});
  values[17] = array<int32_t>(VariantType::ARRAY_INT32, {-7, 7});
  values[18] = array<uint32_t>(VariantType::ARRAY_UINT32, {7});
  values[19] = array<int64_t>(VariantType::ARRAY_INT64, {std::numeric_limits<int64_t>::min()});
  values[20] = array<uint64_t>(VariantType::ARRAY_UINT64, {std::numeric_limits<uint64_t>::max()});
  values[21] = array<float>(VariantType::ARRAY_FLOAT32, {0.5f, -1.0f});
  values[22] = array<double>(VariantType::ARRAY_FLOAT64, {1e-310, 3.0});
  values[23].setValue(std::vector<std::string>{"a", "", "c"});
  Variant timestamp;
  timestamp.setTimestamp(uint64_t{133000000000000000});
  values.push_back(timestamp);
  Variant timestamps;
  timestamps.setTimestamp(std::vector<uint64_t>{1, 2});
  values.push_back(timestamps);
  Variant empty;
  empty.setType(VariantType::EMPTY);
  values.push_back(empty);
  Variant emptyArray;
  emptyArray.setType(VariantType::ARRAY_INT32);
  values.push_back(emptyArray);

  FlatbufferJson sut;
  for (const auto& value : values) {
    for (int32_t indent : {-1, 0, 4}) {
      std::string json;
      ASSERT_EQ(sut.generateJson(value, json, indent), DL_OK) << Variant::getTypeName(value.getType());
      Variant back;
      std::string error;
      ASSERT_EQ(sut.parseJson(json, back, &error), DL_OK) << json << " " << error;
      EXPECT_EQ(back.getType(), value.getType()) << json;
      EXPECT_TRUE(back == value) << json;
    }
  }
}

TEST(SchemasVariantJson, WrittenFormsFollowTheJsonLibrary) {
  Variant v;
  v.setValue(int64_t{-5});
  EXPECT_EQ(write(v), R"({"type":"int64","value":-5})");
  v.setValue(std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(write(v), R"({"type":"uint64","value":18446744073709551615})");
  v.setValue(0.1f);
  EXPECT_EQ(write(v), R"({"type":"float","value":0.10000000149011612})");
  v.setValue(1e-310);
  EXPECT_EQ(write(v), R"({"type":"double","value":0.0})");
  v = array<double>(VariantType::ARRAY_FLOAT64, {1e-310});
  EXPECT_EQ(write(v), R"({"type":"ardouble","value":[1e-310]})");
  v.setValue(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(write(v), R"({"type":"double","value":null})");
  v.setType(VariantType::EMPTY);
  EXPECT_EQ(write(v), R"({"type":"empty"})");
  v = array<int16_t>(VariantType::ARRAY_INT16, {1, -2});
  EXPECT_EQ(write(v), R"({"type":"arint16","value":[1,-2]})");
  EXPECT_EQ(write(v, 2), "{\n  \"type\": \"arint16\",\n  \"value\": [\n    1,\n    -2\n  ]\n}");
  v.setType(VariantType::ARRAY_INT16);
  EXPECT_EQ(write(v, 2), "{\n  \"type\": \"arint16\",\n  \"value\": []\n}");
}

TEST(SchemasVariantJson, TypesWithoutJsonFormFailAndKeepOutput) {
  FlatbufferJson sut;
  std::string json = "keep";
  Variant raw;
  const uint8_t bytes[2] = {1, 2};
  raw.setArray(VariantType::RAW, bytes, 2);
  Variant fb;
  fb.setFlatbuffers(bytes, 2);
  Variant noBuffer;
  noBuffer.setType(VariantType::STRING);
  for (const Variant* v : {&raw, &fb, &noBuffer}) {
    EXPECT_EQ(sut.generateJson(*v, json, -1), DL_FAILED);
  }
  EXPECT_EQ(sut.generateJson(Variant(), json, -1), DL_FAILED);
  EXPECT_EQ(json, "keep");
}

TEST(SchemasVariantJson, ReadingChecksKindsAndRangesWithTheirMessages) {
  struct Case {
    const char* json;
    DlResult result;
    const char* error;
  };
  const Case cases[] = {
      {R"({"type":"int8","value":200})", DL_INVALID_VALUE, "value out of range for a INT8"},
      {R"({"type":"uint8","value":-1})", DL_TYPE_MISMATCH, "value not aUINT8"},
      {R"({"type":"bool8","value":2})", DL_INVALID_VALUE, "value out of range for a BOOL8"},
      {R"({"type":"bool8","value":"x"})", DL_TYPE_MISMATCH, "value not aBOOL8"},
      {R"({"type":"aruint8","value":[1,2,300]})", DL_INVALID_VALUE,
       "array value 3 : value out of range for a UINT8"},
      {R"({"type":"float","value":1e39})", DL_INVALID_VALUE, "value out of range for a float32"},
      {R"({"type":"double","value":"1"})", DL_TYPE_MISMATCH, "value not a flaot64"},
      {R"({"type":"int16","value":null})", DL_TYPE_MISMATCH, "value not aINT16"},
      {R"({"type":"int64","value":9223372036854775808})", DL_INVALID_VALUE, "value out of range for a INT64"},
      {R"({"type":"int32","value":2147483648})", DL_INVALID_VALUE, "value out of range for a INT32"},
      {R"({"type":"string","value":5})", DL_TYPE_MISMATCH, "value not a string"},
      {R"({"type":"timestamp","value":-1})", DL_TYPE_MISMATCH, "value not aTIMESTAMP"},
      {R"({"type":"arint32","value":5})", DL_TYPE_MISMATCH, "value not an array"},
      {R"([1,2])", DL_FAILED, "no object found"},
      {R"({"type":)", DL_FAILED, "no object found"},
      {R"({"value":1})", DL_FAILED, "invalid type"},
      {R"({"type":"nonsense","value":1})", DL_FAILED, "invalid type"},
      {R"({"type":"raw","value":"x"})", DL_TYPE_MISMATCH, "untouched"},
  };
  FlatbufferJson sut;
  for (const auto& c : cases) {
    Variant out;
    out.setValue(int32_t{9});
    std::string error = "untouched";
    EXPECT_EQ(sut.parseJson(c.json, out, &error), c.result) << c.json;
    EXPECT_EQ(error, c.error) << c.json;
    EXPECT_EQ(out.getType(), VariantType::INT32) << c.json;
  }
}

TEST(SchemasVariantJson, ReadFailuresOfTheJsonLibraryCarryItsMessage) {
  FlatbufferJson sut;
  for (const char* json : {R"({"type":"uint16","value":null})", R"({"type":"int32"})",
                           R"({"type":"arbool8","value":[1,0]})", R"({"type":5,"value":1})"}) {
    Variant out;
    std::string error;
    EXPECT_EQ(sut.parseJson(json, out, &error), DL_FAILED) << json;
    EXPECT_NE(error.find("[json.exception"), std::string::npos) << json << " " << error;
  }
}

TEST(SchemasVariantJson, ReadingAcceptsAliasesIntegersForBoolAndEmpty) {
  FlatbufferJson sut;
  Variant out;
  ASSERT_EQ(sut.parseJson(R"({"type":"bool8","value":1})", out), DL_OK);
  EXPECT_EQ(out.getType(), VariantType::BOOL8);
  EXPECT_TRUE(out.getBool8());
  ASSERT_EQ(sut.parseJson(R"({"type":"float32","value":1.5})", out), DL_OK);
  EXPECT_EQ(out.getType(), VariantType::FLOAT32);
  EXPECT_EQ(out.getFloat32(), 1.5f);
  ASSERT_EQ(sut.parseJson(R"({"type":"empty"})", out), DL_OK);
  EXPECT_EQ(out.getType(), VariantType::EMPTY);
  ASSERT_EQ(sut.parseJson(R"({"type":"arbool8","value":[true,false]})", out), DL_OK);
  ASSERT_EQ(out.getSize(), 2u);
  EXPECT_EQ(static_cast<const uint8_t*>(out.getData())[0], 1);
  EXPECT_EQ(static_cast<const uint8_t*>(out.getData())[1], 0);
  ASSERT_EQ(sut.parseJson(std::string("{\"type\":\"int8\",\"value\":3}\0garbage", 33), out), DL_OK);
  EXPECT_EQ(out.getInt8(), 3);
}
