/*
 * Pins down which texts the version and range parsers accept and which versions a range contains.
 * A table of cases drives the containment test, while two plain tests list texts that must be
 * refused. Parsing answers with an optional, so the tests check for a value before they use it or
 * compare the optional directly.
 */
#include <gtest/gtest.h>

#include "platform/fw/version.h"

namespace fw {
namespace {

struct RangeCase {
  const char* range;
  const char* version;
  bool contained;
};

class VersionRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(VersionRangeTest, ContainsExactlyTheVersionsOfItsBounds) {
  const RangeCase& c = GetParam();
  const auto range = VersionRange::parse(c.range);
  // An ASSERT and not an EXPECT: it ends the test here, before the empty optional would be
  // dereferenced below.
  ASSERT_TRUE(range.has_value()) << c.range;
  const auto version = Version::parse(c.version);
  ASSERT_TRUE(version.has_value()) << c.version;
  EXPECT_EQ(range->contains(*version), c.contained) << c.range << " " << c.version;
}

// The 1.10.0 cases need numeric comparison, since as text "1.9.0" would sort after "1.10.0". A
// bare "1.3.0" is a lower bound without an upper one, so it contains 99.0.0.
INSTANTIATE_TEST_SUITE_P(
    Bounds, VersionRangeTest,
    ::testing::Values(RangeCase{"[2.0.0,3.0.0)", "2.0.0", true}, RangeCase{"[2.0.0,3.0.0)", "2.99.99", true},
                      RangeCase{"[2.0.0,3.0.0)", "3.0.0", false}, RangeCase{"[2.0.0,3.0.0)", "1.9.9", false},
                      RangeCase{"[1.10.0,2.0.0)", "1.9.0", false}, RangeCase{"[1.10.0,2.0.0)", "1.10.0", true},
                      RangeCase{"[1.0.0,2.0.0]", "2.0.0", true}, RangeCase{"(1.0.0,2.0.0)", "1.0.0", false},
                      RangeCase{"(1.0.0,2.0.0)", "1.0.1", true}, RangeCase{"(1.0.0,2.0.0]", "2.0.0", true},
                      RangeCase{"(1.0.0,2.0.0]", "2.0.1", false}, RangeCase{"1.3.0", "1.3.0", true},
                      RangeCase{"1.3.0", "99.0.0", true}, RangeCase{"1.3.0", "1.2.9", false},
                      RangeCase{"[1, 2)", "1.5", true}, RangeCase{"", "0.0.0", true},
                      RangeCase{"[1.0.0,1.0.0]", "1.0.0", true}));

// Equal bounds are refused as soon as one of them is exclusive, because such a range would be
// empty; "[1.0.0,1.0.0]" in the table above is valid.
TEST(VersionRangeParse, MalformedTextsAreRefused) {
  for (const char* text : {"[1.0.0,2.0.0", "1.0.0,2.0.0)", "[1.0.0;2.0.0)", "[a,b)", "[1.0.0,2.0.0,3.0.0)",
                           "[2.0.0,1.0.0)", "[1.0.0,1.0.0)", "(1.0.0,1.0.0]", "{1.0.0,2.0.0}", "[,2.0.0)",
                           "1.0.0.0", "-1", "1..2", "[1.0.0,2.0.0))", "x"}) {
    EXPECT_FALSE(VersionRange::parse(text).has_value()) << text;
  }
}

TEST(VersionParse, OneToThreeNumbers) {
  EXPECT_EQ(Version::parse("1.10.0"), (Version{1, 10, 0}));
  EXPECT_EQ(Version::parse("2"), (Version{2, 0, 0}));
  EXPECT_EQ(Version::parse("4.33"), (Version{4, 33, 0}));
  // 4294967296 is 2^32, one more than 32 bits can hold.
  for (const char* text : {"", "1.", ".1", "1.2.3.4", "1.a", " 1", "4294967296", "+1"}) {
    EXPECT_FALSE(Version::parse(text).has_value()) << text;
  }
  EXPECT_LT(*Version::parse("1.9.0"), *Version::parse("1.10.0"));
}

}  // namespace
}  // namespace fw
