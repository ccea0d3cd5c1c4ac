// Random input with a fixed seed against the parsers and lookups that take
// outside text: nothing may crash or read out of bounds (run it under the
// address sanitizer), and round trips must hold.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tree_pattern_map.h"
#include "support/tree_pattern_map_access.h"
#include "uri.h"
#include "comm/datalayer/variant.h"

using namespace comm::datalayer;

namespace {

// The standard fixes the numbers mt19937 gives for a seed, so a failing input comes back on the
// next run. The distributions on top may differ between standard libraries, and so may the texts.
constexpr unsigned SEED = 20261219;

// Text over an alphabet rich in separators and wildcards.
std::string randomText(std::mt19937& rng, size_t maxLength) {
  static const char alphabet[] = "ab/*:@?#[]%.-0\xff";
  std::uniform_int_distribution<size_t> length(0, maxLength);
  // sizeof also counts the terminating zero: 15 characters give 16, so the highest index is 14.
  // With 15, zero bytes would get into the text and cut it short wherever it is passed as c_str().
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  std::string text(length(rng), 'a');
  for (auto& c : text) {
    c = alphabet[pick(rng)];
  }
  return text;
}

}  // namespace

TEST(RobustnessTest, UriParseOfRandomTextRoundTripsWhenItHasAnAuthority) {
  std::mt19937 rng(SEED);
  for (int i = 0; i < 20000; ++i) {
    const std::string input = randomText(rng, 40);
    auto record = std::make_unique<uri>();
    const int result = uriparse(input.c_str(), record.get());
    ASSERT_TRUE(result == 0 || result == 1) << input;
    // Printed whatever the parse returned, so a record must be fit for printing after a refused
    // input too.
    const std::string plain = uriGenerate(*record, false);
    const std::string masked = uriGenerate(*record, true);
    if (record->user != nullptr && record->user[0] != '\0' && record->user[0] != '*') {
      EXPECT_EQ(masked.find(std::string("//") + record->user), std::string::npos) << input;
    }
    // Reparsing what was printed gives the same print again.
    auto again = std::make_unique<uri>();
    uriparse(plain.c_str(), again.get());
    // The round trip is claimed only for input that parsed, contains "://" and carries neither
    // user nor password. It compares the two prints and not the input, which may be spelled
    // differently from its print.
    if (result == 0 && input.find("://") != std::string::npos && record->user == nullptr &&
        record->password == nullptr) {
      EXPECT_EQ(uriGenerate(*again, false), plain) << input;
    }
  }
}

// The map keeps bare pointers to the strings, so stored must own each accepted one until the end.
// Moving the unique_ptr into the vector leaves the string at its address.
TEST(RobustnessTest, PatternTreeTakesRandomIdsAndAddresses) {
  std::mt19937 rng(SEED);
  TreePatternMap<const std::string*> sut;
  sut.separator = '/';
  sut.allowSharedItems = true;
  sut.allowDoubleWildcard = true;
  std::vector<std::unique_ptr<std::string>> stored;
  for (int i = 0; i < 5000; ++i) {
    auto id = std::make_unique<std::string>(randomText(rng, 12));
    if (sut.addItem(*id, id.get())) {
      stored.push_back(std::move(id));
    }
  }
  // Every stored id must resolve to an item (itself or a more precise one).
  for (const auto& id : stored) {
    const std::string* item = nullptr;
    bool concrete = id->find('*') == std::string::npos;
    if (concrete) {
      ASSERT_TRUE(sut.findItem(*id, item)) << *id;
      // An id without '*' is matched exactly, and an exact match beats the wildcards, so it must
      // find its own text and no pattern that also covers it.
      EXPECT_EQ(*item, *id);
    }
  }
  for (int i = 0; i < 20000; ++i) {
    const std::string address = randomText(rng, 16);
    const std::string* item = nullptr;
    sut.findItem(address, item);
    std::vector<std::string> names;
    sut.findChilds(address, item, names, i % 2 == 0, nullptr, nullptr);
  }
  std::vector<std::pair<std::string, const std::string*>> all;
  TreePatternMapTestAccess::retrieveAll(sut, all);
  // Listing and adding must agree: each accepted id appears, and no refused one left an entry
  // behind.
  EXPECT_EQ(all.size(), stored.size());
  for (const auto& id : stored) {
    sut.removeItem(*id);
  }
  all.clear();
  TreePatternMapTestAccess::retrieveAll(sut, all);
  EXPECT_TRUE(all.empty());
  // Once the ids are gone the root must be bare, which shows that removal also took the inner
  // nodes along the paths.
  EXPECT_TRUE(TreePatternMapTestAccess::root(sut)->children.empty());
  EXPECT_FALSE(TreePatternMapTestAccess::root(sut)->singleWildcard);
  EXPECT_FALSE(TreePatternMapTestAccess::root(sut)->multiWildcard);
}

TEST(RobustnessTest, StringArraysOverRandomBytesStayInsideTheirBuffer) {
  std::mt19937 rng(SEED);
  std::uniform_int_distribution<int> byte(0, 3);
  for (int i = 0; i < 5000; ++i) {
    // Lengths run from 0 to 36, so the empty buffer, whose data() may be null, is covered again
    // and again. About one byte in four is zero.
    std::vector<char> bytes(static_cast<size_t>(i % 37));
    for (auto& b : bytes) {
      b = byte(rng) == 0 ? '\0' : 'x';
    }
    Variant view;
    // The view points into bytes without owning them. bytes is declared first and so outlives it.
    view.setNotOwned(VariantType::ARRAY_STRING, bytes.data(), bytes.size());
    const char* end = bytes.data() + bytes.size();
    for (size_t s = 0; s < view.getCount(); ++s) {
      const char* text = view.getStringTable()[s];
      ASSERT_GE(text, bytes.data());
      // The pointer compared is that of the terminating zero, which must itself lie in the buffer.
      // In "x", zero, "x" the last x has no terminator, and counting it as a string would read
      // past the end.
      ASSERT_LT(text + std::char_traits<char>::length(text), end);
    }
    const Variant copy(view);
    ASSERT_EQ(copy.getCount(), view.getCount());
  }
}
