/*
 * Pins down how a Variant changes type, in a strict and a lenient form. The strict conversions
 * report a DlResult, and a table of edge cases runs each source through both the C check and the
 * C++ conversion to prove that they agree. The lenient getters have no result to report and fall
 * back to zero where an integer cannot hold the value. Both groups run under a fixture that
 * watches the floating-point exception flags.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "comm/datalayer/c/datalayer_variant_c.h"
#include "comm/datalayer/variant.h"

using namespace comm::datalayer;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The C++ type of the argument decides the type of the variant, which is why the cases spell out
// int32_t{200} or 255.0f instead of plain literals.
template <typename T>
Variant make(T value) {
  Variant v;
  v.setValue(value);
  return v;
}

// A timestamp is carried in a uint64_t, so make() would produce a UINT64 variant; only the
// separate setter gives the timestamp type.
Variant makeTimestamp(uint64_t value) {
  Variant v;
  v.setTimestamp(value);
  return v;
}

Variant makeString(const char* text) {
  Variant v;
  v.setValue(text);
  return v;
}

// Gives a variant a type without assigning a value, for cases where the type alone decides the
// outcome, such as arrays, raw and empty.
Variant makeType(VariantType type) {
  Variant v;
  v.setType(type, 4);
  return v;
}

// Builds the value word expected for a signed number stored in the given number of bytes: the low
// bytes hold its two's complement and the rest are zero. word(-128, 1) is 0x80 and word(-32768, 2)
// is 0x8000, not sign-extended. Eight bytes take their own branch because shifting a 64-bit value
// by 64 is undefined.
uint64_t word(int64_t value, unsigned bytes) {
  return bytes == 8 ? static_cast<uint64_t>(value)
                    : static_cast<uint64_t>(value) & ((uint64_t{1} << (8 * bytes)) - 1);
}

// Copies the bit pattern instead of converting the number, so 1.0f becomes 0x3F800000. Widening to
// 64 bits leaves the upper half zero, as the value word is expected to have it.
uint64_t floatWord(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Comparing bits also makes the NaN case testable, since NaN never compares equal to itself as a
// double.
uint64_t doubleWord(double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, 8);
  return bits;
}

// One row of the conversion table. The last two fields are read only when DL_OK is expected; in
// rows that expect a failure they are mere fillers.
struct Case {
  const char* label;
  Variant source;
  VariantType target;
  DlResult expected;
  VariantType resultType;  // on DL_OK
  uint64_t resultWord;     // on DL_OK
};

// Clears the flags before each test and fails it if invalid, divide-by-zero or overflow is raised
// at the end. A bare cast of 1e300 to an integer or to float would normally raise one of these, so
// the conversions must not leave such a trace. Underflow and inexact are not checked, as ordinary
// rounding sets them.
class FloatingPointGuard : public ::testing::Test {
 protected:
  void SetUp() override { std::feclearexcept(FE_ALL_EXCEPT); }
  void TearDown() override { EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0); }
};

using ConversionTest = FloatingPointGuard;
using LenientReadTest = FloatingPointGuard;

}  // namespace

// Runs every row twice, on separate copies of the source: once through the check that only
// answers, once through the conversion that changes the variant.
TEST_F(ConversionTest, MatrixWithRangeEdges) {
  using VT = VariantType;
  // Integer sources out of range report which limit they broke, while floating sources give
  // DL_INVALID_VALUE for a fraction, a range error, NaN or infinity alike. The edges are exact: a
  // double of 2^63 is one too many for int64, yet -2^63 fits. For float, 0x1.fffffefp127 lies
  // below the midpoint between FLT_MAX and 2^128 and rounds down to FLT_MAX; 0x1.ffffffp127 is
  // that midpoint and rounds to infinity, so it is refused.
  const Case cases[] = {
      // integer sources to integer targets, at the range edges
      {"int32 200 -> int8", make(int32_t{200}), VT::INT8, DL_LIMIT_MAX, VT::INT8, 0},
      {"int32 127 -> int8", make(int32_t{127}), VT::INT8, DL_OK, VT::INT8, 127},
      {"int32 -128 -> int8", make(int32_t{-128}), VT::INT8, DL_OK, VT::INT8, word(-128, 1)},
      {"int32 -129 -> int8", make(int32_t{-129}), VT::INT8, DL_LIMIT_MIN, VT::INT8, 0},
      {"int32 200 -> uint8", make(int32_t{200}), VT::UINT8, DL_OK, VT::UINT8, 200},
      {"int32 256 -> uint8", make(int32_t{256}), VT::UINT8, DL_LIMIT_MAX, VT::UINT8, 0},
      {"int32 -1 -> uint32", make(int32_t{-1}), VT::UINT32, DL_LIMIT_MIN, VT::UINT32, 0},
      {"int16 -1 -> int64", make(int16_t{-1}), VT::INT64, DL_OK, VT::INT64, word(-1, 8)},
      {"uint16 65535 -> int16", make(uint16_t{65535}), VT::INT16, DL_LIMIT_MAX, VT::INT16, 0},
      {"uint16 32767 -> int16", make(uint16_t{32767}), VT::INT16, DL_OK, VT::INT16, 32767},
      {"int64 -32768 -> int16", make(int64_t{-32768}), VT::INT16, DL_OK, VT::INT16, word(-32768, 2)},
      {"uint32 max -> int32", make(uint32_t{4294967295u}), VT::INT32, DL_LIMIT_MAX, VT::INT32, 0},
      {"int64 2^31 -> int32", make(int64_t{2147483648}), VT::INT32, DL_LIMIT_MAX, VT::INT32, 0},
      {"int64 -2^31 -> int32", make(int64_t{-2147483648LL}), VT::INT32, DL_OK, VT::INT32, 0x80000000u},
      {"int64 2^32-1 -> uint32", make(int64_t{4294967295LL}), VT::UINT32, DL_OK, VT::UINT32, 4294967295u},
      {"int64 2^32 -> uint32", make(int64_t{4294967296LL}), VT::UINT32, DL_LIMIT_MAX, VT::UINT32, 0},
      {"uint64 2^63 -> int64", make(uint64_t{1} << 63), VT::INT64, DL_LIMIT_MAX, VT::INT64, 0},
      {"uint64 2^63-1 -> int64", make((uint64_t{1} << 63) - 1), VT::INT64, DL_OK, VT::INT64, (uint64_t{1} << 63) - 1},
      {"int64 min -> uint64", make(std::numeric_limits<int64_t>::min()), VT::UINT64, DL_LIMIT_MIN, VT::UINT64, 0},
      {"timestamp 2^63 -> int64", makeTimestamp(uint64_t{1} << 63), VT::INT64, DL_LIMIT_MAX, VT::INT64, 0},
      {"bool true -> int8", make(true), VT::INT8, DL_OK, VT::INT8, 1},
      {"bool false -> uint64", make(false), VT::UINT64, DL_OK, VT::UINT64, 0},
      // timestamps
      // A timestamp target checks as uint64 and leaves a uint64.
      {"timestamp -> uint64", makeTimestamp(77), VT::UINT64, DL_OK, VT::UINT64, 77},
      {"uint64 -> timestamp", make(uint64_t{77}), VT::TIMESTAMP, DL_OK, VT::UINT64, 77},
      {"int32 5 -> timestamp", make(int32_t{5}), VT::TIMESTAMP, DL_OK, VT::UINT64, 5},
      {"double 5.0 -> timestamp", make(5.0), VT::TIMESTAMP, DL_OK, VT::UINT64, 5},
      {"int64 -5 -> timestamp", make(int64_t{-5}), VT::TIMESTAMP, DL_LIMIT_MIN, VT::TIMESTAMP, 0},
      {"timestamp -> uint8", makeTimestamp(300), VT::UINT8, DL_LIMIT_MAX, VT::UINT8, 0},
      // floating sources to integer targets: integral and in range only
      {"double 3.0 -> int16", make(3.0), VT::INT16, DL_OK, VT::INT16, 3},
      {"double 3.5 -> int16", make(3.5), VT::INT16, DL_INVALID_VALUE, VT::INT16, 0},
      {"double 40000 -> int16", make(40000.0), VT::INT16, DL_INVALID_VALUE, VT::INT16, 0},
      {"double -32768 -> int16", make(-32768.0), VT::INT16, DL_OK, VT::INT16, word(-32768, 2)},
      {"double -32769 -> int16", make(-32769.0), VT::INT16, DL_INVALID_VALUE, VT::INT16, 0},
      {"double NaN -> int32", make(NaN), VT::INT32, DL_INVALID_VALUE, VT::INT32, 0},
      {"double inf -> int64", make(INF), VT::INT64, DL_INVALID_VALUE, VT::INT64, 0},
      {"double -inf -> uint8", make(-INF), VT::UINT8, DL_INVALID_VALUE, VT::UINT8, 0},
      {"double -0.0 -> uint8", make(-0.0), VT::UINT8, DL_OK, VT::UINT8, 0},
      {"double -1.0 -> uint8", make(-1.0), VT::UINT8, DL_INVALID_VALUE, VT::UINT8, 0},
      {"double 2^63 -> int64", make(9223372036854775808.0), VT::INT64, DL_INVALID_VALUE, VT::INT64, 0},
      {"double -2^63 -> int64", make(-9223372036854775808.0), VT::INT64, DL_OK, VT::INT64, uint64_t{1} << 63},
      {"double 2^63 -> uint64", make(9223372036854775808.0), VT::UINT64, DL_OK, VT::UINT64, uint64_t{1} << 63},
      {"double 2^64 -> uint64", make(18446744073709551616.0), VT::UINT64, DL_INVALID_VALUE, VT::UINT64, 0},
      {"double 1e300 -> uint64", make(1e300), VT::UINT64, DL_INVALID_VALUE, VT::UINT64, 0},
      {"double -1e300 -> int64", make(-1e300), VT::INT64, DL_INVALID_VALUE, VT::INT64, 0},
      {"float 255 -> uint8", make(255.0f), VT::UINT8, DL_OK, VT::UINT8, 255},
      {"float 256 -> uint8", make(256.0f), VT::UINT8, DL_INVALID_VALUE, VT::UINT8, 0},
      {"float 3e38 -> uint64", make(3e38f), VT::UINT64, DL_INVALID_VALUE, VT::UINT64, 0},
      {"float -0.5 -> int8", make(-0.5f), VT::INT8, DL_INVALID_VALUE, VT::INT8, 0},
      // bool target
      {"double NaN -> bool8", make(NaN), VT::BOOL8, DL_OK, VT::BOOL8, 1},
      {"double 0.0 -> bool8", make(0.0), VT::BOOL8, DL_OK, VT::BOOL8, 0},
      {"int16 -1 -> bool8", make(int16_t{-1}), VT::BOOL8, DL_OK, VT::BOOL8, 1},
      {"uint64 0 -> bool8", make(uint64_t{0}), VT::BOOL8, DL_OK, VT::BOOL8, 0},
      {"timestamp 1 -> bool8", makeTimestamp(1), VT::BOOL8, DL_OK, VT::BOOL8, 1},
      // floating targets
      {"double 1e300 -> float", make(1e300), VT::FLOAT32, DL_INVALID_VALUE, VT::FLOAT32, 0},
      {"double 1e-300 -> float", make(1e-300), VT::FLOAT32, DL_OK, VT::FLOAT32, floatWord(0.0f)},
      {"double FLT_MAX -> float", make(static_cast<double>(FLT_MAX)), VT::FLOAT32, DL_OK, VT::FLOAT32,
       floatWord(FLT_MAX)},
      {"double just above FLT_MAX rounds to it", make(0x1.fffffefp127), VT::FLOAT32, DL_OK, VT::FLOAT32,
       floatWord(FLT_MAX)},
      {"double rounding to float inf", make(0x1.ffffffp127), VT::FLOAT32, DL_INVALID_VALUE, VT::FLOAT32, 0},
      {"double NaN -> float", make(NaN), VT::FLOAT32, DL_INVALID_VALUE, VT::FLOAT32, 0},
      {"double 1.5 -> float", make(1.5), VT::FLOAT32, DL_OK, VT::FLOAT32, floatWord(1.5f)},
      {"float inf -> double", make(std::numeric_limits<float>::infinity()), VT::FLOAT64, DL_INVALID_VALUE,
       VT::FLOAT64, 0},
      {"float 0.25 -> double", make(0.25f), VT::FLOAT64, DL_OK, VT::FLOAT64, doubleWord(0.25)},
      {"float denormal -> double", make(1e-40f), VT::FLOAT64, DL_OK, VT::FLOAT64, doubleWord(1e-40f)},
      {"int32 -7 -> double", make(int32_t{-7}), VT::FLOAT64, DL_OK, VT::FLOAT64, doubleWord(-7.0)},
      {"uint64 max -> float", make(std::numeric_limits<uint64_t>::max()), VT::FLOAT32, DL_OK, VT::FLOAT32,
       floatWord(18446744073709551616.0f)},
      {"bool -> float", make(true), VT::FLOAT32, DL_OK, VT::FLOAT32, floatWord(1.0f)},
      // same type is always fine; other kinds never convert
      {"string -> string", makeString("x"), VT::STRING, DL_OK, VT::STRING, 0},
      {"double NaN -> double", make(NaN), VT::FLOAT64, DL_OK, VT::FLOAT64, doubleWord(NaN)},
      {"string -> int32", makeString("12"), VT::INT32, DL_TYPE_MISMATCH, VT::INT32, 0},
      {"int32 -> arint32", make(int32_t{1}), VT::ARRAY_INT32, DL_TYPE_MISMATCH, VT::INT32, 0},
      {"arint32 -> arint32", makeType(VT::ARRAY_INT32), VT::ARRAY_INT32, DL_OK, VT::ARRAY_INT32, 0},
      {"arint32 -> int32", makeType(VT::ARRAY_INT32), VT::INT32, DL_TYPE_MISMATCH, VT::INT32, 0},
      {"unknown -> bool8", Variant(), VT::BOOL8, DL_TYPE_MISMATCH, VT::BOOL8, 0},
      {"int8 -> empty", make(int8_t{1}), VT::EMPTY, DL_TYPE_MISMATCH, VT::EMPTY, 0},
      {"int8 -> unknown", make(int8_t{1}), VT::UNKNOWN, DL_TYPE_MISMATCH, VT::UNKNOWN, 0},
      {"int8 -> code 30", make(int8_t{1}), static_cast<VT>(30), DL_TYPE_MISMATCH, VT::UNKNOWN, 0},
      {"empty -> int8", makeType(VT::EMPTY), VT::INT8, DL_TYPE_MISMATCH, VT::INT8, 0},
      {"raw -> uint8", makeType(VT::RAW), VT::UINT8, DL_TYPE_MISMATCH, VT::UINT8, 0},
  };
  for (const auto& c : cases) {
    // Adds the row's label to any failure in this pass of the loop, since all rows share the same
    // assertion lines.
    SCOPED_TRACE(c.label);
    // The check of the C interface answers what the conversion answers.
    Variant checked(c.source);
    // A C handle is a pointer to a Variant, and the type codes are numerically the same in both
    // enums, so a cast is enough. This holds for the undefined code 30 too, which must be turned
    // down.
    EXPECT_EQ(DlResult(DLR_variantCheckConvert(&checked, static_cast<DLR_VARIANT_TYPE>(c.target))), c.expected)
        << c.expected.toString();
    // The check has to leave its argument as it was, even when it answers DL_OK.
    EXPECT_EQ(checked, c.source);
    Variant sut(c.source);
    const DlResult result = sut.convertTo(c.target);
    EXPECT_EQ(result, c.expected) << result.toString();
    if (result == DL_OK) {
      // The resulting type is listed apart from the target because they can differ: a conversion
      // to TIMESTAMP ends as UINT64.
      EXPECT_EQ(sut.getType(), c.resultType);
      // Strings and arrays keep their content in a buffer, so the word in their rows means nothing
      // and only the type is compared.
      if (!Variant::isBufferType(sut.getType())) {
        EXPECT_EQ(sut.getValueWord(), c.resultWord);
      }
    } else {
      EXPECT_EQ(sut, c.source);  // unchanged on failure
    }
  }
}

TEST_F(ConversionTest, ConvertIntegerUsesGivenRange) {
  const Variant sut = make(int32_t{-5});
  int16_t out = 0;
  // The limits are passed maximum first, then minimum, and they replace the natural range of the
  // output type: -5 passes with a minimum of -10 but fails below with -4.
  EXPECT_EQ(sut.convertInteger(out, 100, -10), DL_OK);
  EXPECT_EQ(out, -5);
  EXPECT_EQ(sut.convertInteger(out, 100, -4), DL_LIMIT_MIN);
  const Variant big = make(uint64_t{101});
  uint8_t small = 0;
  EXPECT_EQ(big.convertInteger(small, 100, 0), DL_LIMIT_MAX);
  // An unsigned source has no lower check, whatever minimum is given.
  EXPECT_EQ(big.convertInteger(small, 200, 150), DL_OK);
  EXPECT_EQ(small, 101u);
  const Variant fraction = make(2.5);
  // A failed call may still write its output, so callers must go by the result and not by whether
  // the variable changed.
  EXPECT_EQ(fraction.convertInteger(small, 255, 0), DL_INVALID_VALUE);
  EXPECT_EQ(small, 2u);  // the truncation is stored
}

TEST_F(ConversionTest, ConvertToBoolAndFloatOutputs) {
  bool b = false;
  EXPECT_EQ(make(0.0).convertToBool(b), DL_OK);
  EXPECT_FALSE(b);
  EXPECT_EQ(make(uint8_t{2}).convertToBool(b), DL_OK);
  EXPECT_TRUE(b);
  // Text is not parsed, so even "1" is a type mismatch and not true.
  EXPECT_EQ(makeString("1").convertToBool(b), DL_TYPE_MISMATCH);

  float f = 0.0f;
  EXPECT_EQ(make(int16_t{-3}).convertToFloat(f), DL_OK);
  EXPECT_EQ(f, -3.0f);
  EXPECT_EQ(make(1e300).convertToFloat(f), DL_INVALID_VALUE);
  EXPECT_TRUE(std::isinf(f));  // stored as it rounds
  double d = 0.0;
  // NaN is reported as invalid but still handed over, in the same way as the infinity above.
  EXPECT_EQ(make(NaN).convertToFloat<double>(d), DL_INVALID_VALUE);
  EXPECT_TRUE(std::isnan(d));
  EXPECT_EQ(make(1.25f).convertToFloat<double>(d), DL_OK);
  EXPECT_EQ(d, 1.25);
  // 1e-310 is below the smallest normal double, about 2.2e-308, and comes out as zero with DL_OK.
  // The float 1e-40 in the table keeps its value because it is a normal number once widened to
  // double.
  EXPECT_EQ(make(1e-310).convertToFloat(d), DL_OK);
  EXPECT_EQ(d, 0.0);
  // A recognisable value is put in first to show that a type mismatch, unlike a range failure,
  // does not touch the output.
  d = 7.0;
  EXPECT_EQ(Variant().convertToFloat(d), DL_TYPE_MISMATCH);
  EXPECT_EQ(d, 7.0);
  unsigned int u = 0;
  // 4000000000 is above the int32 maximum of 2147483647, so the value and its limits have to be
  // compared as unsigned.
  EXPECT_EQ(make(uint32_t{4000000000u}).convertInteger<unsigned int>(u, 0xFFFFFFFFu, 0), DL_OK);
  EXPECT_EQ(u, 4000000000u);
}

// The getters return a bare value, so a zero may mean a real zero, a value out of range or a type
// that does not convert. Code that must tell these apart needs convertTo or convertInteger.
TEST_F(LenientReadTest, OutOfRangeReadsGiveZero) {
  EXPECT_EQ(make(int32_t{200}).getInt8(), 0);
  EXPECT_EQ(make(int32_t{100}).getInt8(), 100);
  EXPECT_EQ(make(int16_t{-1}).getUint16(), 0);
  // 2^63 is one above the int64 maximum; a plain cast would give a large negative number instead
  // of zero.
  EXPECT_EQ(make(uint64_t{1} << 63).getInt64(), 0);
  EXPECT_EQ(make(uint16_t{300}).getInt8(), 0);
  EXPECT_EQ(makeTimestamp(42).getUint64(), 42u);
  EXPECT_EQ(makeTimestamp(42).getInt32(), 42);
  EXPECT_EQ(make(true).getInt64(), 1);
  EXPECT_EQ(makeString("5").getInt32(), 0);
  EXPECT_EQ(Variant().getUint64(), 0u);
}

// A fraction is dropped toward zero here, where convertTo would refuse it.
TEST_F(LenientReadTest, FloatingSourcesTruncateAndOutOfRangeGivesZero) {
  EXPECT_EQ(make(3.9).getInt32(), 3);
  EXPECT_EQ(make(-3.9).getInt32(), -3);
  // Truncation leaves -3, which is still below the unsigned range, so the answer is zero and not a
  // wrapped value.
  EXPECT_EQ(make(-3.9).getUint32(), 0u);
  EXPECT_EQ(make(1e300).getInt64(), 0);
  EXPECT_EQ(make(NaN).getInt16(), 0);
  EXPECT_EQ(make(INF).getUint64(), 0u);
  EXPECT_EQ(make(300.0f).getUint8(), 0);
  // 255.5 exceeds 255 but its truncated value fits, so the limit applies to what remains after the
  // fraction is cut.
  EXPECT_EQ(make(255.5f).getUint8(), 255);
}

TEST_F(LenientReadTest, BoolAndFloatingReads) {
  // NaN differs from zero and therefore reads as true, while -0.0 equals zero and reads as false.
  EXPECT_TRUE(make(NaN).getBool8());
  EXPECT_FALSE(make(-0.0).getBool8());
  EXPECT_TRUE(makeTimestamp(1).getBool8());
  EXPECT_FALSE(makeString("true").getBool8());
  // 1e-40 is a normal double but too small for a normal float, so the read gives zero instead of a
  // denormal.
  EXPECT_EQ(make(1e-40).getFloat32(), 0.0f);
  EXPECT_EQ(make(1e-310).getFloat64(), 0.0);
  // Floating reads let infinity and NaN through, unlike the integer reads, which turn them into
  // zero. Callers that need a finite number must test for it themselves.
  EXPECT_TRUE(std::isinf(make(1e300).getFloat32()));
  EXPECT_TRUE(std::isnan(make(NaN).getFloat32()));
  EXPECT_TRUE(std::isinf(make(-INF).getFloat64()));
  EXPECT_EQ(make(int64_t{-2}).getFloat64(), -2.0);
  EXPECT_EQ(makeString("1.0").getFloat64(), 0.0);
}
