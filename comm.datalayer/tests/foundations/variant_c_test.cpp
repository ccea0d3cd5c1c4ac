#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "comm/datalayer/c/datalayer_variant_c.h"
#include "comm/datalayer/variant.h"

using comm::datalayer::Variant;
using comm::datalayer::VariantType;

extern "C" int foundations_c_round_trip(void);

namespace {

// One variant per test, deleted at the end.
class VariantCTest : public ::testing::Test {
 protected:
  void SetUp() override { sut = DLR_variantCreate(); }
  void TearDown() override { DLR_variantDelete(sut); }
  DLR_VARIANT sut = nullptr;
};

}  // namespace

TEST(VariantCHeaderTest, CompilesAndRunsAsC) { EXPECT_EQ(foundations_c_round_trip(), 1); }

TEST_F(VariantCTest, CreateGivesUnknownOfSizeOneCountZero) {
  EXPECT_EQ(DLR_variantGetType(sut), DLR_VARIANT_TYPE_UNKNOWN);
  EXPECT_EQ(DLR_variantGetSize(sut), 1u);
  EXPECT_EQ(DLR_variantGetCount(sut), 0u);
  EXPECT_STREQ(DLR_getTypeAsString(sut), "unknown");
}

TEST_F(VariantCTest, ScalarSettersGiveTypeAndSize) {
  struct Case {
    DLR_RESULT (*set)(DLR_VARIANT);
    DLR_VARIANT_TYPE type;
    size_t size;
  };
  const Case cases[] = {
      {[](DLR_VARIANT v) { return DLR_variantSetBOOL8(v, true); }, DLR_VARIANT_TYPE_BOOL8, 1},
      {[](DLR_VARIANT v) { return DLR_variantSetINT8(v, -1); }, DLR_VARIANT_TYPE_INT8, 1},
      {[](DLR_VARIANT v) { return DLR_variantSetUINT8(v, 1); }, DLR_VARIANT_TYPE_UINT8, 1},
      {[](DLR_VARIANT v) { return DLR_variantSetINT16(v, -1); }, DLR_VARIANT_TYPE_INT16, 2},
      {[](DLR_VARIANT v) { return DLR_variantSetUINT16(v, 1); }, DLR_VARIANT_TYPE_UINT16, 2},
      {[](DLR_VARIANT v) { return DLR_variantSetINT32(v, -1); }, DLR_VARIANT_TYPE_INT32, 4},
      {[](DLR_VARIANT v) { return DLR_variantSetUINT32(v, 1); }, DLR_VARIANT_TYPE_UINT32, 4},
      {[](DLR_VARIANT v) { return DLR_variantSetINT64(v, -1); }, DLR_VARIANT_TYPE_INT64, 8},
      {[](DLR_VARIANT v) { return DLR_variantSetUINT64(v, 1); }, DLR_VARIANT_TYPE_UINT64, 8},
      {[](DLR_VARIANT v) { return DLR_variantSetTimestamp(v, 1); }, DLR_VARIANT_TYPE_TIMESTAMP, 8},
      {[](DLR_VARIANT v) { return DLR_variantSetFLOAT32(v, 1.0f); }, DLR_VARIANT_TYPE_FLOAT32, 4},
      {[](DLR_VARIANT v) { return DLR_variantSetFLOAT64(v, 1.0); }, DLR_VARIANT_TYPE_FLOAT64, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    EXPECT_EQ(c.set(sut), DL_OK);
    EXPECT_EQ(DLR_variantGetType(sut), c.type);
    EXPECT_EQ(DLR_variantGetSize(sut), c.size);
    EXPECT_EQ(DLR_variantGetCount(sut), 1u);
  }
}

TEST_F(VariantCTest, NullStringStoresEmptyText) {
  ASSERT_EQ(DLR_variantSetSTRING(sut, nullptr), DL_OK);
  EXPECT_EQ(DLR_variantGetType(sut), DLR_VARIANT_TYPE_STRING);
  EXPECT_EQ(DLR_variantGetSize(sut), 1u);
  EXPECT_STREQ(DLR_variantGetSTRING(sut), "");
}

TEST_F(VariantCTest, ArraySettersStoreCountTimesElementSize) {
  const int16_t values[] = {1, -2, 3};
  ASSERT_EQ(DLR_variantSetARRAY_OF_INT16(sut, values, 3), DL_OK);
  EXPECT_EQ(DLR_variantGetSize(sut), 6u);
  EXPECT_EQ(DLR_variantGetCount(sut), 3u);
  EXPECT_EQ(DLR_variantGetArrayOfINT16(sut)[1], -2);

  ASSERT_EQ(DLR_variantSetARRAY_OF_INT16(sut, nullptr, 0), DL_OK);
  EXPECT_EQ(DLR_variantGetSize(sut), 0u);
  EXPECT_EQ(DLR_variantGetCount(sut), 0u);
  EXPECT_EQ(DLR_variantGetData(sut), nullptr);

  EXPECT_EQ(DLR_variantSetARRAY_OF_FLOAT64(sut, nullptr, 4), DL_INVALID_VALUE);

  const uint64_t stamps[] = {10, 20};
  ASSERT_EQ(DLR_variantSetARRAY_OF_TIMESTAMP(sut, stamps, 2), DL_OK);
  EXPECT_EQ(DLR_variantGetType(sut), DLR_VARIANT_TYPE_ARRAY_OF_TIMESTAMP);
  EXPECT_EQ(DLR_variantGetArrayOfTIMESTAMP(sut)[1], 20u);
  EXPECT_EQ(DLR_variantGetArrayOfUINT64(sut)[0], 10u);

  const int8_t fb[] = {4, 0, 0, 0};
  ASSERT_EQ(DLR_variantSetFlatbuffers(sut, fb, 4), DL_OK);
  EXPECT_EQ(DLR_variantGetType(sut), DLR_VARIANT_TYPE_FLATBUFFERS);
  EXPECT_EQ(DLR_variantGetSize(sut), 4u);
}

TEST_F(VariantCTest, StringArraySetterRefusesNullArrayAndKeepsOldValue) {
  ASSERT_EQ(DLR_variantSetINT32(sut, 9), DL_OK);
  EXPECT_EQ(DLR_variantSetARRAY_OF_STRING(sut, nullptr, 2), DL_INVALID_VALUE);
  EXPECT_EQ(DLR_variantGetINT32(sut), 9);

  const char* texts[] = {"a", "bc"};
  ASSERT_EQ(DLR_variantSetARRAY_OF_STRING(sut, texts, 2), DL_OK);
  EXPECT_EQ(DLR_variantGetSize(sut), 5u);
  EXPECT_EQ(DLR_variantGetCount(sut), 2u);
  EXPECT_STREQ(DLR_variantGetArrayOfSTRING(sut)[0], "a");

  const char* withNull[] = {"x", nullptr, "y"};
  ASSERT_EQ(DLR_variantSetARRAY_OF_STRING(sut, withNull, 3), DL_OK);
  EXPECT_EQ(DLR_variantGetCount(sut), 3u);
  EXPECT_STREQ(DLR_variantGetArrayOfSTRING(sut)[1], "");

  ASSERT_EQ(DLR_variantSetARRAY_OF_STRING(sut, texts, 0), DL_OK);
  EXPECT_EQ(DLR_variantGetCount(sut), 0u);
}

TEST_F(VariantCTest, PointerReadsMatchOnlyTheirTypes) {
  DLR_variantSetINT32(sut, 7);
  ASSERT_NE(DLR_variantGetArrayOfINT32(sut), nullptr);
  EXPECT_EQ(DLR_variantGetArrayOfINT32(sut)[0], 7);
  EXPECT_EQ(DLR_variantGetArrayOfINT64(sut), nullptr);
  EXPECT_EQ(DLR_variantGetSTRING(sut), nullptr);
  EXPECT_EQ(DLR_variantGetArrayOfSTRING(sut), nullptr);

  DLR_variantSetINT64(sut, 7);
  EXPECT_EQ(DLR_variantGetArrayOfINT32(sut), nullptr);
  EXPECT_NE(DLR_variantGetArrayOfINT64(sut), nullptr);

  DLR_variantSetTimestamp(sut, 99);
  ASSERT_NE(DLR_variantGetArrayOfUINT64(sut), nullptr);
  EXPECT_EQ(*DLR_variantGetArrayOfTIMESTAMP(sut), 99u);
  EXPECT_EQ(DLR_variantGetUINT64(sut), 99u);

  DLR_variantSetSTRING(sut, "solo");
  const char** table = DLR_variantGetArrayOfSTRING(sut);
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table[0], "solo");
  EXPECT_EQ(DLR_variantGetCount(sut), 1u);
}

TEST_F(VariantCTest, SizesOfEmptyAndUnnamedTypes) {
  auto* v = static_cast<Variant*>(sut);
  v->setType(VariantType::EMPTY);
  EXPECT_EQ(DLR_variantGetSize(sut), 0u);
  EXPECT_EQ(DLR_variantGetCount(sut), 1u);
  v->setType(static_cast<VariantType>(30));
  EXPECT_EQ(DLR_variantGetSize(sut), 1u);
  EXPECT_STREQ(DLR_getTypeAsString(sut), "");
  DLR_variantSetINT16(sut, 1);
  EXPECT_EQ(DLR_variantGetSize(sut), 2u);
  // For inline types the data pointer is the value word.
  EXPECT_EQ(*reinterpret_cast<const int16_t*>(DLR_variantGetData(sut)), 1);
}

TEST_F(VariantCTest, TypeNamesThroughC) {
  EXPECT_EQ(DLR_getTypeByName("float32"), DLR_VARIANT_TYPE_FLOAT32);
  EXPECT_EQ(DLR_getTypeByName("Float"), DLR_VARIANT_TYPE_UNKNOWN);
  EXPECT_EQ(DLR_getTypeByName("empty"), DLR_VARIANT_TYPE_EMPTY);
  EXPECT_EQ(DLR_getTypeByName(nullptr), DLR_VARIANT_TYPE_UNKNOWN);
  DLR_variantSetFLOAT32(sut, 1.0f);
  EXPECT_STREQ(DLR_getTypeAsString(sut), "float");
}

TEST_F(VariantCTest, CheckConvertLeavesValueAndConvertChangesIt) {
  DLR_variantSetINT32(sut, 200);
  EXPECT_EQ(DLR_variantCheckConvert(sut, DLR_VARIANT_TYPE_INT8), DL_LIMIT_MAX);
  EXPECT_EQ(DLR_variantCheckConvert(sut, DLR_VARIANT_TYPE_UINT8), DL_OK);
  EXPECT_EQ(DLR_variantGetType(sut), DLR_VARIANT_TYPE_INT32);
  EXPECT_EQ(DLR_variantConvertTo(sut, DLR_VARIANT_TYPE_UINT8), DL_OK);
  EXPECT_EQ(DLR_variantGetType(sut), DLR_VARIANT_TYPE_UINT8);
  EXPECT_EQ(DLR_variantGetUINT8(sut), 200);
  EXPECT_EQ(DLR_variantConvertTo(sut, DLR_VARIANT_TYPE_TIMESTAMP), DL_OK);
  EXPECT_EQ(DLR_variantGetType(sut), DLR_VARIANT_TYPE_UINT64);
  EXPECT_EQ(DLR_variantGetUINT64(sut), 200u);
  DLR_variantSetINT64(sut, -5);
  EXPECT_EQ(DLR_variantConvertTo(sut, DLR_VARIANT_TYPE_TIMESTAMP), DL_LIMIT_MIN);
  EXPECT_EQ(DLR_variantGetType(sut), DLR_VARIANT_TYPE_INT64);
}

TEST_F(VariantCTest, CopyAndEqual) {
  DLR_VARIANT other = DLR_variantCreate();
  DLR_variantSetSTRING(sut, "copy me");
  EXPECT_EQ(DLR_variantCopy(other, sut), DL_OK);
  EXPECT_STREQ(DLR_variantGetSTRING(other), "copy me");
  EXPECT_NE(DLR_variantGetSTRING(other), DLR_variantGetSTRING(sut));
  EXPECT_TRUE(DLR_variantEqual(sut, other));
  EXPECT_TRUE(DLR_variantEqual(sut, sut));
  EXPECT_EQ(DLR_variantCopy(sut, sut), DL_OK);
  EXPECT_STREQ(DLR_variantGetSTRING(sut), "copy me");
  DLR_variantSetSTRING(other, "changed");
  EXPECT_FALSE(DLR_variantEqual(sut, other));
  EXPECT_EQ(DLR_variantCopy(nullptr, sut), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_variantCopy(sut, nullptr), DL_INVALID_HANDLE);
  DLR_variantDelete(other);
}

TEST(VariantCNullTest, NullHandlesAnswerErrorsOrZeroWithoutCrashing) {
  DLR_VARIANT none = nullptr;
  DLR_variantDelete(none);
  EXPECT_EQ(DLR_variantSetBOOL8(none, true), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_variantSetINT32(none, 1), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_variantSetFLOAT64(none, 1.0), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_variantSetTimestamp(none, 1), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_variantSetSTRING(none, "x"), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_variantSetARRAY_OF_UINT8(none, nullptr, 0), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_variantSetARRAY_OF_STRING(none, nullptr, 0), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_variantSetFlatbuffers(none, nullptr, 0), DL_INVALID_HANDLE);
  EXPECT_FALSE(DLR_variantGetBOOL8(none));
  EXPECT_EQ(DLR_variantGetINT64(none), 0);
  EXPECT_EQ(DLR_variantGetFLOAT32(none), 0.0f);
  EXPECT_EQ(DLR_variantGetSTRING(none), nullptr);
  EXPECT_EQ(DLR_variantGetArrayOfUINT64(none), nullptr);
  EXPECT_EQ(DLR_variantGetArrayOfSTRING(none), nullptr);
  EXPECT_EQ(DLR_variantGetArrayOfFLOAT32(none), nullptr);
  EXPECT_EQ(DLR_variantGetType(none), DLR_VARIANT_TYPE_UNKNOWN);
  EXPECT_EQ(DLR_variantGetData(none), nullptr);
  EXPECT_EQ(DLR_variantGetSize(none), 0u);
  EXPECT_EQ(DLR_variantGetCount(none), 0u);
  EXPECT_EQ(DLR_variantCheckConvert(none, DLR_VARIANT_TYPE_INT8), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_variantConvertTo(none, DLR_VARIANT_TYPE_INT8), DL_INVALID_HANDLE);
  EXPECT_FALSE(DLR_variantEqual(none, none));
  EXPECT_STREQ(DLR_getTypeAsString(none), "");
}

TEST_F(VariantCTest, StoringAVariantsOwnDataIntoItselfIsSafe) {
  DLR_variantSetSTRING(sut, "self");
  EXPECT_EQ(DLR_variantSetSTRING(sut, DLR_variantGetSTRING(sut)), DL_OK);
  EXPECT_STREQ(DLR_variantGetSTRING(sut), "self");

  const char* texts[] = {"one", "two"};
  DLR_variantSetARRAY_OF_STRING(sut, texts, 2);
  EXPECT_EQ(DLR_variantSetARRAY_OF_STRING(sut, DLR_variantGetArrayOfSTRING(sut), 2), DL_OK);
  EXPECT_STREQ(DLR_variantGetArrayOfSTRING(sut)[1], "two");

  const int32_t values[] = {4, 5, 6};
  DLR_variantSetARRAY_OF_INT32(sut, values, 3);
  EXPECT_EQ(DLR_variantSetARRAY_OF_INT32(sut, DLR_variantGetArrayOfINT32(sut) + 1, 2), DL_OK);
  EXPECT_EQ(DLR_variantGetArrayOfINT32(sut)[0], 5);
  EXPECT_EQ(DLR_variantGetArrayOfINT32(sut)[1], 6);
  EXPECT_EQ(DLR_variantGetCount(sut), 2u);
}
