/*
 * Checks how address text is cut at slashes into segments and put together again in a normalised
 * form. A table of texts goes through the constructor; two further tests call parse on an object
 * that already holds a result.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "address.h"

using comm::datalayer::Address;

namespace {

struct AddressCase {
  std::string text;
  std::vector<std::string> segments;
  std::string normalised;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddressCase.
void PrintTo(const AddressCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, SegmentsAndNormalisedText) {
  const AddressCase& c = GetParam();
  const Address address(c.text);
  EXPECT_EQ(address.m_separator, "/");
  EXPECT_EQ(address.m_segments, c.segments);
  EXPECT_EQ(address.m_address, c.normalised);
}

// Empty pieces are dropped and a slash follows each remaining segment: "/a//b/" gives a and b,
// then "a/b/". "///" has no segment left and becomes the empty text, not "/". Wildcards are
// ordinary segments here.
INSTANTIATE_TEST_SUITE_P(Texts, AddressTest,
                         ::testing::Values(AddressCase{"a/b/c", {"a", "b", "c"}, "a/b/c/"},
                                           AddressCase{"/a//b/", {"a", "b"}, "a/b/"},
                                           AddressCase{"", {}, ""}, AddressCase{"///", {}, ""},
                                           AddressCase{"abc", {"abc"}, "abc/"},
                                           AddressCase{"x/*/**", {"x", "*", "**"}, "x/*/**/"},
                                           AddressCase{"/var/lib/app", {"var", "lib", "app"}, "var/lib/app/"}));

TEST(AddressReparseTest, ASecondParseDiscardsTheFirst) {
  Address address("x/y/z");
  address.parse("a/b");
  EXPECT_EQ(address.m_segments, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(address.m_address, "a/b/");
  address.parse("");
  EXPECT_TRUE(address.m_segments.empty());
  EXPECT_TRUE(address.m_address.empty());
}

// The text handed in may be the object's own normalised text or a segment:
// parse reads its own copy, not what it clears.
TEST(AddressReparseTest, ItsOwnMembersParseAsAnyText) {
  Address address("/a//b/");
  address.parse(address.m_address);
  EXPECT_EQ(address.m_segments, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(address.m_address, "a/b/");
  // The argument refers to the last segment, "b", inside the vector that this parse replaces.
  address.parse(address.m_segments.back());
  EXPECT_EQ(address.m_segments, (std::vector<std::string>{"b"}));
  EXPECT_EQ(address.m_address, "b/");
}

}  // namespace
