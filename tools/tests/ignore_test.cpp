// The ignore text of nodebus_compliance and its splitting.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Declared by hand instead of included, so these must match the definitions. A changed parameter
// type shows up only when the test is linked.
std::map<uint32_t, std::set<std::string>> getIgnore(const std::string& text);
std::vector<std::string> split(const std::string& text, const std::string& separator);
char* mywcstombs(char* buffer, const wchar_t* wideText, size_t size);

namespace {

using List = std::map<uint32_t, std::set<std::string>>;

// Entries are parted by ";", an id from its patterns by ":" and patterns by ",". An id with an
// empty set is not the same as an absent id: "5" lists 5 without patterns.
struct IgnoreCase {
  const char* name;
  std::string text;
  List expected;
};

class IgnoreText : public ::testing::TestWithParam<IgnoreCase> {};

TEST_P(IgnoreText, BuildsTheList) { EXPECT_EQ(getIgnore(GetParam().text), GetParam().expected); }

// An id that reads as 0 is dropped, so "x:a" and "0:a" both give an empty list, while "-1" is kept
// as its low 32 bits.
const IgnoreCase kIgnoreCases[] = {
    {"Empty", "", {}},
    {"IdAlone", "5", {{5, {}}}},
    {"IdWithColonOnly", "5:", {{5, {}}}},
    {"EmptyPatternKept", "5:a,,b", {{5, {"a", "", "b"}}}},
    {"TrailingCommaDropped", "5:a,", {{5, {"a"}}}},
    {"IdThatDoesNotReadIsSkipped", "x:a", {}},
    {"ZeroIsSkipped", "0:a", {}},
    {"LaterEntryReplaces", "3:a;3:b", {{3, {"b"}}}},
    {"PartsAfterSecondIgnored", "7:a:b", {{7, {"a"}}}},
    {"NegativeIdWraps", "-1:a", {{4294967295u, {"a"}}}},
    {"LeadingBlankAndDigitsThenText", " 12abc:x", {{12, {"x"}}}},
    {"BracketsArePartOfPatterns", "12:[a,b]", {{12, {"[a", "b]"}}}},
    {"SeveralEntries", "5;10:a/.*;11", {{5, {}}, {10, {"a/.*"}}, {11, {}}}},
    {"DuplicatePatternsOnce", "5:a,a", {{5, {"a"}}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, IgnoreText, ::testing::ValuesIn(kIgnoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IgnoreTextSplit, PiecesBetweenMatches) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(split("", ";"), Pieces{""});
  EXPECT_EQ(split("a", ";"), Pieces{"a"});
  EXPECT_EQ(split(";a;;b;", ";"), (Pieces{"", "a", "", "b"}));
  // Only an empty piece at the very end is dropped, which is why "5:a," holds one pattern and
  // "5:a,,b" holds three. The empty text still gives one empty piece.
  EXPECT_EQ(split("a;", ";"), Pieces{"a"});
}

TEST(IgnoreTextSplit, VeryLongTextStaysWhole) {
  const std::string id(100000, '9');
  // strtol saturates; the low 32 bits of LONG_MAX are 4294967295.
  const List list = getIgnore(id + ":" + std::string(100000, 'a'));
  // The saturated id is not 0, so the entry stays.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.begin()->second.begin()->size(), 100000u);
}

// The buffer is written within its size and always terminated; the tool
// sizes it as the value's characters plus one.
TEST(OptionValue, ConvertsIntoTheBufferWithinItsSize) {
  char buffer[8];
  EXPECT_EQ(std::string(mywcstombs(buffer, L"ipc://", sizeof buffer)), "ipc://");
  // Filled without a zero byte, so the terminator has to come from the function: size 4 leaves
  // room for "ipc" and the zero.
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(std::string(mywcstombs(small, L"ipc://", sizeof small)), "ipc");
}

}  // namespace
