/*
 * Checks result codes against one table of numbers and names, through the C++ wrapper DlResult and
 * the C call DLR_resultToString. DlResult takes the table's unsigned numbers as they are, while
 * the C side gets them through asC, which makes them signed first. Further tests pin chosen
 * enumerators to their numbers, probe numbers outside the table and check that a negative signed
 * value marks a failure. The tests share only this constant table, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <type_traits>

#include "comm/datalayer/c/datalayer_variant_c.h"
#include "comm/datalayer/dl_result.h"

using namespace comm::datalayer;

namespace {

// The code is unsigned because the failure codes lie above the largest int32_t; in a signed field
// a literal such as 0x80000001u would be a narrowing error in the braces.
struct NamedCode {
  uint32_t code;
  const char* name;
};

// Every assigned code with its name, misspellings included.
constexpr NamedCode ALL_CODES[] = {
    {0x00000000u, "DL_OK"},
    {0x00000001u, "DL_OK_NO_CONTENT"},
    {0x00000002u, "DL_OK_WITH_ERRORS"},
    {0x0006000Au, "DL_RT_WOULD_BLOCK"},
    {0x80000001u, "DL_FAILED"},
    {0x80010001u, "DL_INVALID_ADDRESS"},
    {0x80010002u, "DL_UNSUPPORTED"},
    {0x80010003u, "DL_OUT_OF_MEMORY"},
    {0x80010004u, "DL_LIMIT_MIN"},
    {0x80010005u, "DL_LIMIT_MAX"},
    {0x80010006u, "DL_TYPE_MISMATCH"},
    {0x80010007u, "DL_SIZE_MISMATCH"},
    {0x80010009u, "DL_INVALID_FLOATINGPOINT"},
    {0x8001000Au, "DL_INVALID_HANDLE"},
    {0x8001000Bu, "DL_INVALID_OPERATION_MODE"},
    {0x8001000Cu, "DL_INVALID_CONFIGURATION"},
    {0x8001000Du, "DL_INVALID_VALUE"},
    {0x8001000Eu, "DL_SUBMODULE_FAILURE"},
    {0x8001000Fu, "DL_TIMEOUT"},
    {0x80010010u, "DL_ALREADY_EXISTS"},
    {0x80010011u, "DL_CREATION_FAILED"},
    {0x80010012u, "DL_VERSION_MISMATCH"},
    {0x80010013u, "DL_DEPRECATED"},
    {0x80010014u, "DL_PERMISSION_DENIED"},
    {0x80010015u, "DL_NOT_INITIALIZED"},
    {0x80010016u, "DL_MISSING_ARGUMENT"},
    {0x80010017u, "DL_TOO_MANY_ARGUMENTS"},
    {0x80010018u, "DL_RESOURCE_UNAVAILABLE"},
    {0x80010019u, "DL_COMMUNICATION_ERROR"},
    {0x8001001Au, "DL_TOO_MANY_OPERATIONS"},
    {0x8001001Bu, "DL_WOULD_BLOCK"},
    {0x80020001u, "DL_COMM_PROTOCOL_ERROR"},
    {0x80020002u, "DL_COMM_INVALID_HEADER"},
    {0x80030001u, "DL_CLIENT_NOT_CONNECTED"},
    {0x80040001u, "DL_PROVIDER_RESET_TIMEOUT"},
    {0x80040002u, "DL_PROVIDER_UPDATE_TIMEOUT"},
    {0x80040003u, "DL_PROVIDER_SUB_HANDLING"},
    {0x80060001u, "DL_RT_NOTOPEN"},
    {0x80060002u, "DL_RT_INVALIDOBJECT"},
    {0x80060003u, "DL_RT_WRONGREVISON"},
    {0x80060004u, "DL_RT_NOVALIDDATA"},
    {0x80060005u, "DL_RT_MEMORYLOCKED"},
    {0x80060006u, "DL_RT_INVALIDMEMORYMAP"},
    {0x80060007u, "DL_RT_INVALID_RETAIN"},
    {0x80060008u, "DL_RT_INTERNAL_ERROR"},
    {0x80060009u, "DL_RT_MALLOC_FAILED"},
    {0x80070001u, "DL_SEC_NOTOKEN"},
    {0x80070002u, "DL_SEC_INVALIDSESSION"},
    {0x80070003u, "DL_SEC_INVALIDTOKENCONTENT"},
    {0x80070004u, "DL_SEC_UNAUTHORIZED"},
    {0x80070005u, "DL_SEC_PAYMENT_REQUIRED"},
};

// The step through int32_t keeps the bits and turns bit 31 into the sign: 0x80010006 becomes
// -2147418106, the form in which the C side tells failures.
DLR_RESULT asC(uint32_t code) { return static_cast<DLR_RESULT>(static_cast<int32_t>(code)); }

}  // namespace

TEST(ResultTest, EveryCodeNamesItselfInCppAndC) {
  for (const auto& entry : ALL_CODES) {
    // Names the table row in a failure message, since the line number is the same for all rows.
    SCOPED_TRACE(entry.name);
    EXPECT_STREQ(DlResult(entry.code).toString(), entry.name);
    EXPECT_STREQ(DLR_resultToString(asC(entry.code)), entry.name);
  }
}

// Starts from the enumerators instead of the numbers. The table loop would not notice an
// enumerator that was given another value, because it never mentions one.
TEST(ResultTest, EnumeratorsCarryTheTableNumbers) {
  EXPECT_EQ(static_cast<uint32_t>(DlResult(DL_RT_WRONGREVISON)), 0x80060003u);
  EXPECT_EQ(static_cast<uint32_t>(DlResult(DL_RT_WOULD_BLOCK)), 0x0006000Au);
  EXPECT_EQ(static_cast<uint32_t>(DlResult(DL_FAILED)), 0x80000001u);
  EXPECT_EQ(static_cast<uint32_t>(DlResult(DL_WOULD_BLOCK)), 0x8001001Bu);
  EXPECT_EQ(static_cast<uint32_t>(DlResult(DL_SEC_PAYMENT_REQUIRED)), 0x80070005u);
  EXPECT_EQ(DlResult(comm::datalayer::DL_TIMEOUT), DlResult(0x8001000Fu));
  // The way back to C: the wrapper yields its number, the signed cast restores the negative value,
  // and only then does it equal the enumerator.
  EXPECT_EQ(static_cast<DLR_RESULT>(static_cast<int32_t>(DlResult(0x80010006u))), DL_TYPE_MISMATCH);
}

// A number without a name must give the fixed text "unknown" in both languages, not a null pointer
// or the name of a neighbour. The samples sit in gaps, just past the ends of groups and at both
// sides of bit 31.
TEST(ResultTest, UnassignedCodesAreUnknown) {
  const uint32_t unassigned[] = {
      3u,           // past the success codes
      0x80010008u,  // gap between size mismatch and invalid floating point
      0x8001001Cu,  // one above DL_WOULD_BLOCK
      0x8006000Au,  // real-time would-block with bit 31 set
      0x80060000u,  // group base
      0x80050001u,  // group 0x8005 does not exist
      0x80050000u,
      0x00010001u,  // general code with bit 31 cleared
      0x80000000u,
      0xFFFFFFFFu,
      0x80080001u,
  };
  for (uint32_t code : unassigned) {
    // The trace prints the number in decimal, so 0x8001001C shows up as 2147549212.
    SCOPED_TRACE(code);
    EXPECT_STREQ(DlResult(code).toString(), "unknown");
    EXPECT_STREQ(DLR_resultToString(asC(code)), "unknown");
  }
}

TEST(ResultTest, FailureIsDecidedBySign) {
  EXPECT_FALSE(static_cast<int32_t>(DlResult(DL_OK)) < 0);
  EXPECT_FALSE(static_cast<int32_t>(DlResult(DL_OK_NO_CONTENT)) < 0);
  EXPECT_FALSE(static_cast<int32_t>(DlResult(DL_OK_WITH_ERRORS)) < 0);
  EXPECT_FALSE(static_cast<int32_t>(DlResult(DL_RT_WOULD_BLOCK)) < 0);
  EXPECT_TRUE(static_cast<int32_t>(DlResult(DL_FAILED)) < 0);
  // bit 31 decides, also for codes that have no name
  EXPECT_TRUE(static_cast<int32_t>(DlResult(0x8006000Au)) < 0);   // would-block with bit 31 set
  // 0x00010001 is 65537 as a signed number, so it counts as no failure although nothing is
  // assigned there.
  EXPECT_FALSE(static_cast<int32_t>(DlResult(0x00010001u)) < 0);  // general code with bit 31 cleared
  for (const auto& entry : ALL_CODES) {
    SCOPED_TRACE(entry.name);
    // Compares signs, not values: wrapper and C enum must each fall on the same side of zero as
    // the raw number in the table.
    EXPECT_EQ(static_cast<int32_t>(DlResult(entry.code)) < 0, static_cast<int32_t>(entry.code) < 0);
    EXPECT_EQ(static_cast<int>(asC(entry.code)) < 0, static_cast<int32_t>(entry.code) < 0);
  }
}

TEST(ResultTest, NamesAreUnique) {
  std::set<std::string> names;
  for (const auto& entry : ALL_CODES) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
  }
  // Equals the number of rows in ALL_CODES, 4 without bit 31 and 47 with it; adding a code to the
  // table means raising it.
  EXPECT_EQ(names.size(), 51u);
}

// The static_asserts hold the implicit conversions in place at compile time, so making a
// constructor or conversion operator explicit stops the build instead of failing a test.
TEST(ResultTest, BuiltFromAndComparedWithThePlainCode) {
  static_assert(std::is_convertible_v<uint32_t, DlResult>);
  static_assert(std::is_convertible_v<DLR_RESULT, DlResult>);
  static_assert(std::is_convertible_v<DlResult, uint32_t>);
  const DlResult fromPlain = 0x8001000Fu;
  const DlResult fromC = DL_TIMEOUT;
  EXPECT_EQ(fromPlain, fromC);
  EXPECT_TRUE(fromPlain == 0x8001000Fu);
  EXPECT_TRUE(fromC != 0x8001000Eu);
  const uint32_t plain = fromC;
  EXPECT_EQ(plain, 0x8001000Fu);
  EXPECT_EQ(static_cast<DLR_RESULT>(static_cast<int32_t>(fromPlain)), DL_TIMEOUT);
  // A default-built result means success, so a caller that never assigns one reports DL_OK.
  EXPECT_EQ(DlResult(), DlResult(DL_OK));
}
