// The conversion rules that memory variable writes rely on, run against
// Variant's own conversions.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

#include "comm/datalayer/variant.h"

using namespace comm::datalayer;

namespace {

// The argument's C++ type picks the Variant's type, which is why the tables spell out int8_t{-1}
// or 3.0f-style literals instead of plain numbers.
template <typename T>
Variant make(T value) {
  Variant v;
  v.setValue(value);
  return v;
}

// Floating-point exception flags are sticky, so they are cleared first and checked after the whole
// test. A conversion must therefore check the range before it casts: casting 1e300 to float raises
// FE_OVERFLOW, and casting NaN to an integer can raise FE_INVALID. Underflow and inexact results
// are allowed, as the tiny values and the largest uint64 need them.
class ConversionRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { std::feclearexcept(FE_ALL_EXCEPT); }
  void TearDown() override { EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0); }
};

}  // namespace

TEST_F(ConversionRulesTest, RangeAndFloatingEdges) {
  using VT = VariantType;
  const float nanF = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    Variant source;
    VariantType target;
    DlResult expected;
  };
  // Integer sources report which side they miss: 200 is above 127, so int8 gives DL_LIMIT_MAX, and
  // -1 gives DL_LIMIT_MIN for unsigned targets. Floating sources answer DL_INVALID_VALUE for a
  // fraction and for either side. The int32 range is lopsided, so -2147483648.0f fits while
  // 2147483648.0f does not.
  const Case cases[] = {
      {"int8 -1 -> uint8", make(int8_t{-1}), VT::UINT8, DL_LIMIT_MIN},
      {"int8 -1 -> uint16", make(int8_t{-1}), VT::UINT16, DL_LIMIT_MIN},
      {"int8 -1 -> uint32", make(int8_t{-1}), VT::UINT32, DL_LIMIT_MIN},
      {"int8 -1 -> uint64", make(int8_t{-1}), VT::UINT64, DL_LIMIT_MIN},
      {"uint8 200 -> int8", make(uint8_t{200}), VT::INT8, DL_LIMIT_MAX},
      {"int64 2^40 -> int32", make(int64_t{1} << 40), VT::INT32, DL_LIMIT_MAX},
      {"uint64 2^63 -> int64", make(uint64_t{1} << 63), VT::INT64, DL_LIMIT_MAX},
      {"int64 -2^63 -> uint64", make(std::numeric_limits<int64_t>::min()), VT::UINT64, DL_LIMIT_MIN},
      {"string -> int32", make(std::string("7")), VT::INT32, DL_TYPE_MISMATCH},
      {"float64 3.0 -> uint8", make(3.0), VT::UINT8, DL_OK},
      {"float64 3.5 -> uint8", make(3.5), VT::UINT8, DL_INVALID_VALUE},
      {"float64 256 -> uint8", make(256.0), VT::UINT8, DL_INVALID_VALUE},
      {"float64 -1 -> uint32", make(-1.0), VT::UINT32, DL_INVALID_VALUE},
      {"float64 -0.0 -> uint64", make(-0.0), VT::UINT64, DL_OK},
      {"float32 2^31 -> int32", make(2147483648.0f), VT::INT32, DL_INVALID_VALUE},
      {"float32 -2^31 -> int32", make(-2147483648.0f), VT::INT32, DL_OK},
      {"float64 1e300 -> float32", make(1e300), VT::FLOAT32, DL_INVALID_VALUE},
      {"float64 1e-40 -> float32", make(1e-40), VT::FLOAT32, DL_OK},
      {"float64 -1e-320 -> float32", make(-1e-320), VT::FLOAT32, DL_OK},
      {"float32 NaN -> float64", make(nanF), VT::FLOAT64, DL_INVALID_VALUE},
      {"float32 NaN -> int16", make(nanF), VT::INT16, DL_INVALID_VALUE},
      {"float32 NaN -> uint64", make(nanF), VT::UINT64, DL_INVALID_VALUE},
      {"float32 NaN -> bool8", make(nanF), VT::BOOL8, DL_OK},
      {"uint64 max -> float32", make(std::numeric_limits<uint64_t>::max()), VT::FLOAT32, DL_OK},
      {"bool8 -> int8", make(true), VT::INT8, DL_OK},
      {"timestamp target from int8", make(int8_t{3}), VT::TIMESTAMP, DL_OK},
      {"int32 -> raw", make(int32_t{1}), VT::RAW, DL_TYPE_MISMATCH},
      {"int32 -> flatbuffers", make(int32_t{1}), VT::FLATBUFFERS, DL_TYPE_MISMATCH},
      {"int32 -> array of timestamps", make(int32_t{1}), VT::ARRAY_TIMESTAMP, DL_TYPE_MISMATCH},
      {"int32 -> string", make(int32_t{1}), VT::STRING, DL_TYPE_MISMATCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // convertTo() changes the variant in place, so it works on a copy and the source stays for
    // comparison.
    Variant sut(c.source);
    EXPECT_EQ(sut.convertTo(c.target), c.expected);
    // Codes that are negative as int32 count as failures, and a failed conversion must leave type
    // and value as they were.
    if (static_cast<int32_t>(c.expected) < 0) {
      EXPECT_EQ(sut, c.source);
    }
  }

  Variant tiny = make(-1e-320);
  ASSERT_EQ(tiny.convertTo(VT::FLOAT32), DL_OK);
  // -1e-320 is far below the smallest float, about 1.4e-45, and becomes zero. -0.0f == 0.0f is
  // true, so this line alone would not show the sign.
  EXPECT_EQ(tiny.getFloat32(), 0.0f);
  EXPECT_FALSE(std::signbit(tiny.getFloat32()));  // +0.0, not -0.0
  Variant big = make(std::numeric_limits<uint64_t>::max());
  ASSERT_EQ(big.convertTo(VT::FLOAT32), DL_OK);
  // 18446744073709551615 has no exact float and rounds to 2^64. Lost precision is no error from
  // integer to float, whereas a lost fraction is one from float to integer.
  EXPECT_FLOAT_EQ(big.getFloat32(), 1.8446744e19f);
  Variant three = make(3.0);
  ASSERT_EQ(three.convertTo(VT::UINT8), DL_OK);
  EXPECT_EQ(three.getUint8(), 3);
}

TEST_F(ConversionRulesTest, NanReadsAndTheTimestampDecision) {
  const Variant nan = make(std::numeric_limits<float>::quiet_NaN());
  double d = 0.0;
  // The result is an error, yet NaN is still written to the output. To bool the same value
  // succeeds and gives true, as NaN is not equal to zero.
  EXPECT_EQ(nan.convertToFloat(d), DL_INVALID_VALUE);
  EXPECT_TRUE(std::isnan(d));
  bool b = false;
  EXPECT_EQ(nan.convertToBool(b), DL_OK);
  EXPECT_TRUE(b);

  // A timestamp keeps its count as uint64; a conversion to timestamp checks
  // as uint64 and leaves a uint64.
  Variant stamp;
  // All eight bytes differ, so a narrowed or reordered count would show.
  stamp.setTimestamp(0x0123456789ABCDEFULL);
  ASSERT_EQ(stamp.convertTo(VariantType::UINT64), DL_OK);
  EXPECT_EQ(stamp.getUint64(), 0x0123456789ABCDEFULL);
  Variant number = make(uint32_t{99});
  ASSERT_EQ(number.convertTo(VariantType::TIMESTAMP), DL_OK);
  EXPECT_EQ(number.getType(), VariantType::UINT64);
  EXPECT_EQ(number.getValueWord(), 99U);

  // A floating value that fails an integer target leaves its truncation
  // where the target type holds it; NaN and values beyond leave out alone.
  struct Truncation {
    double value;
    DLR_RESULT expected;
    int32_t out;
  } truncations[] = {{2.5, DL_INVALID_VALUE, 2},   {-2.5, DL_INVALID_VALUE, -2}, {3.0, DL_OK, 3},
                     {1e20, DL_INVALID_VALUE, 77}, {std::nan(""), DL_INVALID_VALUE, 77}};
  for (const Truncation& t : truncations) {
    // 77 marks an output that was not written. 2.5 leaves 2 and -2.5 leaves -2, cut toward zero,
    // while 1e20 does not fit int32 and leaves 77.
    int32_t out = 77;
    EXPECT_EQ(make(t.value).convertInteger(out, 2147483647U, -2147483647LL - 1), t.expected) << t.value;
    EXPECT_EQ(out, t.out) << t.value;
  }
  uint8_t small = 77;
  // The truncated value decides whether the output is written: 255.5 is above the limit, but 255
  // fits. Likewise -0.5 is below 0 and still stores 0, over the 255 left by the call before.
  EXPECT_EQ(make(255.5).convertInteger(small, 255U, 0), DL_INVALID_VALUE);
  EXPECT_EQ(small, 255);
  EXPECT_EQ(make(-0.5).convertInteger(small, 255U, 0), DL_INVALID_VALUE);
  EXPECT_EQ(small, 0);

  // Same type: nothing changes, also for a string.
  Variant text;
  text.setValue("abc");
  // An int32 is refused for this target in the table above, so equal types have to be accepted
  // before that rule applies.
  EXPECT_EQ(text.convertTo(VariantType::STRING), DL_OK);
  EXPECT_STREQ(text.getString(), "abc");
}
