/*
 * Stores ids with "*" and "**" segments in a TreePatternMap and checks which of them answers an
 * address. TreeFixture uses pointers to the ids' own strings as items, so a lookup tells by its
 * text which id won. The tests cover precedence, refused ids, sharing of items, removal with
 * pruning, listing and wide or deep trees. TreePatternMapTestAccess gives them the root and the
 * full listing. The replaced operator new counts allocations per thread, and the last test uses
 * that to show that lookups need no heap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "tree_pattern_map.h"
#include "support/tree_pattern_map_access.h"

using comm::datalayer::TreePatternMap;
using comm::datalayer::TreePatternMapTestAccess;

namespace {

// Heap allocations made by this thread, so a test can show that a lookup
// makes none.
thread_local size_t g_allocations = 0;

}  // namespace

// Replaces the global operator for the whole program. malloc(0) may return null, which would look
// like a lack of memory, so at least one byte is asked for. The counter is per thread, so other
// threads cannot disturb a measurement.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
// The compiler cannot see that these pair with the operator new above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The sized form must be replaced too, since the compiler may call it for memory that came from
// malloc above.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Items are the addresses of these ids' own strings, so a lookup names the
// winning id directly.
class TreeFixture {
 public:
  // The settings are made before any id is added, because they decide which ids addItem accepts
  // and how it splits them.
  explicit TreeFixture(bool shared = true, bool doubleWildcard = true) {
    map.separator = '/';
    map.allowSharedItems = shared;
    map.allowDoubleWildcard = doubleWildcard;
  }

  // Keeps the string even when the map refuses the id, so ids[n] belongs to the n-th call. Each
  // string has its own allocation, so its address stays valid for the map when the vector grows.
  bool add(const std::string& id) {
    ids.push_back(std::make_unique<std::string>(id));
    return map.addItem(id.c_str(), ids.back().get());
  }

  // The id that serves `address`, or "-" on a miss.
  std::string find(const std::string& address) const {
    const std::string* item = nullptr;
    if (!map.findItem(address.c_str(), item)) {
      return "-";
    }
    return *item;
  }

  // Holds only pointers to the strings in ids; none of those may be dropped while an entry still
  // refers to it.
  TreePatternMap<const std::string*> map;
  std::vector<std::unique_ptr<std::string>> ids;
};

// One case of the precedence table: the ids in the order they are added, the address looked up and
// the id expected to answer.
struct Lookup {
  std::vector<std::string> stored;
  std::string address;
  std::string winner;  // "-" for no match
};

}  // namespace

TEST(TreePatternMapTest, PrecedenceExactBeatsStarBeatsDoubleStar) {
  const Lookup cases[] = {
      {{"a/**"}, "a/b", "a/**"},
      {{"a/**"}, "a/b/c/d", "a/**"},
      {{"a/**"}, "a", "-"},
      {{"a/*/c", "a/**"}, "a/b/c", "a/*/c"},
      {{"a/*/c", "a/**"}, "a/b/d", "a/**"},
      {{"a/b/**", "a/*/c"}, "a/b/c", "a/b/**"},
      {{"a/*", "a/**"}, "a/b", "a/*"},
      {{"a/*", "a/**"}, "a/b/c", "a/**"},
      {{"a/**", "a/*"}, "a/b", "a/*"},  // insertion order does not matter
      {{"a/b/c", "a/*"}, "a/b", "a/*"},
      {{"a/b", "a/*"}, "a/b", "a/b"},
      {{"a/*", "a/b"}, "a/b", "a/b"},
      {{"*/b", "a/*"}, "a/b", "a/*"},  // decided at the first segment
      {{"**", "a/*"}, "a/b", "a/*"},
      {{"**"}, "x/y/z", "**"},
      {{"*/*"}, "x/y", "*/*"},
      {{"*/*"}, "x", "-"},
      {{"*/*"}, "x/y/z", "-"},
      {{"a/b"}, "a/b/c", "-"},
      {{"a/b"}, "a", "-"},
      {{"*"}, "", "*"},
      {{"**"}, "", "**"},
      {{"a"}, "", "-"},
      {{"a/*"}, "a/", "a/*"},
      {{"a"}, "a/", "-"},
      {{"a/*/c"}, "a//c", "a/*/c"},
      {{"a"}, "/a", "-"},
      {{"a/*"}, "a/b*", "a/*"},
  };
  for (const auto& c : cases) {
    // A fresh map for each case, so that ids from an earlier case cannot answer.
    TreeFixture sut;
    std::string label;
    for (const auto& id : c.stored) {
      ASSERT_TRUE(sut.add(id)) << id;
      label += id + " ";
    }
    SCOPED_TRACE(label + "<- " + c.address);
    EXPECT_EQ(sut.find(c.address), c.winner);
  }
}

// Three rules are at work: no segment may be empty, a star must stand alone in its segment, and
// "**" may only come last. They hold with and without the double wildcard.
TEST(TreePatternMapTest, ValidationRefusesMalformedIdsInBothModes) {
  const char* refused[] = {"", "/a", "a/", "a//b", "a/b*", "a/*b", "c*/d", "a/***", "a/**/b", "**/b", "//", "/"};
  for (bool doubleWildcard : {false, true}) {
    TreeFixture sut(true, doubleWildcard);
    for (const char* id : refused) {
      SCOPED_TRACE(std::string(id) + (doubleWildcard ? " (with **)" : " (without **)"));
      EXPECT_FALSE(sut.add(id));
    }
    for (const char* id : {"a/*/c", "*", "*/*"}) {
      SCOPED_TRACE(id);
      EXPECT_TRUE(sut.add(id));
    }
    // Whether "**" is accepted depends on the setting alone, so the flag itself is the expected
    // result.
    EXPECT_EQ(sut.add("a/**"), doubleWildcard);
    EXPECT_EQ(sut.add("**"), doubleWildcard);
    std::vector<std::pair<std::string, const std::string*>> all;
    TreePatternMapTestAccess::retrieveAll(sut.map, all);
    EXPECT_EQ(all.size(), doubleWildcard ? 5u : 3u);
  }
  TreeFixture sut;
  EXPECT_FALSE(sut.map.addItem(std::string_view{}, nullptr));
}

// Two separate rules: an id can be stored once, whatever the setting, while allowSharedItems
// decides whether one item may stand under two ids.
TEST(TreePatternMapTest, DuplicateIdsAndSharedItems) {
  TreeFixture shared(true);
  EXPECT_TRUE(shared.add("a/b"));
  EXPECT_FALSE(shared.add("a/b"));
  const std::string* item = shared.ids[0].get();
  EXPECT_TRUE(shared.map.addItem("a/c", item));

  TreeFixture exclusive(false);
  EXPECT_TRUE(exclusive.add("a/b"));
  const std::string* first = exclusive.ids[0].get();
  EXPECT_FALSE(exclusive.map.addItem("a/c", first));
  exclusive.map.removeItem("a/b");
  EXPECT_TRUE(exclusive.map.addItem("a/c", first));  // free again after removal
}

TEST(TreePatternMapTest, RemovalFollowsSpelledIdAndPrunes) {
  TreeFixture sut;
  sut.add("a/b/c");
  sut.map.removeItem("a/b/c");
  // With c gone, the nodes a and b carry no item and no children, so they must go too, up to the
  // root.
  EXPECT_TRUE(TreePatternMapTestAccess::root(sut.map)->children.empty());

  TreeFixture keep;
  keep.add("a/b");
  keep.add("a/*");
  keep.map.removeItem("a/*");
  EXPECT_EQ(keep.find("a/b"), "a/b");
  EXPECT_EQ(keep.find("a/x"), "-");

  TreeFixture onlyWildcard;
  onlyWildcard.add("a/*");
  onlyWildcard.map.removeItem("a/x");  // reaches it only through the wildcard
  EXPECT_EQ(onlyWildcard.find("a/x"), "a/*");

  TreeFixture inner;
  inner.add("a");
  inner.add("a/b/c");
  inner.map.removeItem("a/b/c");
  EXPECT_EQ(inner.find("a"), "a");
  ASSERT_EQ(TreePatternMapTestAccess::root(inner.map)->children.size(), 1u);
  // a stays because it has an item of its own, but the emptied node b below it is pruned.
  EXPECT_TRUE(TreePatternMapTestAccess::root(inner.map)->children[0]->children.empty());

  TreeFixture multi;
  multi.add("a/**");
  multi.map.removeItem("a/**");
  EXPECT_EQ(multi.find("a/b"), "-");
  EXPECT_TRUE(TreePatternMapTestAccess::root(multi.map)->children.empty());

  // Malformed removals change nothing.
  TreeFixture bad;
  bad.add("a/b");
  for (const char* id : {"", "/", "a//b", "/a/b", "a/b/", "a/**/b"}) {
    bad.map.removeItem(id);
  }
  bad.map.removeItem(std::string_view{});
  EXPECT_EQ(bad.find("a/b"), "a/b");
}

TEST(TreePatternMapTest, RetrieveIdsListsNamedThenDoubleThenSingleWildcard) {
  TreeFixture sut;
  sut.add("a/b");
  sut.add("a/**");
  sut.add("a/*");
  sut.add("z");
  std::vector<std::pair<std::string, const std::string*>> pairs;
  TreePatternMapTestAccess::retrieveAll(sut.map, pairs);
  std::vector<std::string> ids;
  for (const auto& p : pairs) {
    ids.push_back(p.first);
    // The listing rebuilds the id from the path through the tree; it must equal the text that was
    // stored with it.
    EXPECT_EQ(*p.second, p.first);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"a/b", "a/**", "a/*", "z"}));
}

// The item handed back for a is that of the wildcard below it, not one stored at a itself. The
// names hold only the named children; the star is reported through the last flag.
TEST(TreePatternMapTest, FindChildsListsNamesAndWildcardItem) {
  TreeFixture sut;
  sut.add("a/x");
  sut.add("a/y");
  sut.add("a/*");
  const std::string* item = nullptr;
  std::vector<std::string> names;
  bool viaWildcard = false;
  bool wildcardBelow = false;
  EXPECT_TRUE(sut.map.findChilds("a", item, names, false, &viaWildcard, &wildcardBelow));
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(*item, "a/*");
  EXPECT_TRUE(wildcardBelow);
  EXPECT_FALSE(viaWildcard);

  TreeFixture plain;
  plain.add("a/x");
  names.clear();
  EXPECT_TRUE(plain.map.findChilds("a", item, names, false, nullptr, nullptr));
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(names, (std::vector<std::string>{"x"}));

  names.clear();
  EXPECT_TRUE(plain.map.findChilds("a/", item, names, false, nullptr, nullptr));  // trailing separator ignored
  EXPECT_EQ(names, (std::vector<std::string>{"x"}));

  names.clear();
  EXPECT_TRUE(plain.map.findChilds("", item, names, false, nullptr, nullptr));  // the root's children
  EXPECT_EQ(names, (std::vector<std::string>{"a"}));

  // A miss must leave the caller's names alone and still set item to null.
  names = {"kept"};
  EXPECT_FALSE(plain.map.findChilds("q", item, names, true, nullptr, nullptr));
  EXPECT_EQ(names, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(item, nullptr);
}

TEST(TreePatternMapTest, FindChildsThroughWildcardOnlyNeedsAlways) {
  TreeFixture sut;
  sut.add("a/*/c");
  sut.add("a/*/d/**");
  const std::string* item = nullptr;
  std::vector<std::string> names;
  bool viaWildcard = false;
  // a/any exists only through the star. Without the fourth argument the call answers false, yet it
  // fills the names and sets viaWildcard; with it the same place counts as found.
  EXPECT_FALSE(sut.map.findChilds("a/any", item, names, false, &viaWildcard, nullptr));
  EXPECT_TRUE(viaWildcard);
  EXPECT_EQ(names, (std::vector<std::string>{"c", "d"}));
  names.clear();
  EXPECT_TRUE(sut.map.findChilds("a/any", item, names, true, nullptr, nullptr));

  names.clear();
  EXPECT_TRUE(sut.map.findChilds("a/any/d", item, names, true, nullptr, nullptr));
  ASSERT_NE(item, nullptr);
  // The item comes from the "**" below d, so the pattern's own end serves as the child entry.
  EXPECT_EQ(*item, "a/*/d/**");
}

TEST(TreePatternMapTest, OtherSeparatorAndDefaults) {
  TreePatternMap<int*> sut;
  EXPECT_EQ(sut.separator, '.');
  EXPECT_FALSE(sut.allowSharedItems);
  EXPECT_FALSE(sut.allowDoubleWildcard);
  int value = 1;
  EXPECT_TRUE(sut.addItem("a.*", &value));
  EXPECT_FALSE(sut.addItem("a.**", &value));
  int* found = nullptr;
  EXPECT_TRUE(sut.findItem("a.b", found));
  EXPECT_EQ(found, &value);
  // With '.' as separator, a/b is a single segment, so the star after a has nothing to match.
  EXPECT_FALSE(sut.findItem("a/b", found));
}

// The root is never a candidate: an item put there is neither found nor
// listed, and the names below it still are.
TEST(TreePatternMapTest, AnItemAtTheRootIsNeverReturned) {
  TreeFixture sut;
  sut.add("a/b");
  const std::string atRoot = "root item";
  // Set by hand, because addItem refuses the empty id and so gives no way to put an item at the
  // root.
  sut.map.root.hasItem = true;
  sut.map.root.item = &atRoot;
  for (const std::string address : {"", "a", "x"}) {
    EXPECT_EQ(sut.find(address), "-") << address;
  }
  std::vector<std::string> names;
  // Starts non-null, so the check after the call proves that findChilds cleared it.
  const std::string* item = &atRoot;
  EXPECT_TRUE(sut.map.findChilds("", item, names, false, nullptr, nullptr));
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(names, std::vector<std::string>{"a"});
  TreePatternMap<const std::string*>::IdList pairs;
  TreePatternMapTestAccess::retrieveAll(sut.map, pairs);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, "a/b");
}

// Stores 100 modules of 100 names each, plus one "**" per module, 10100 ids in all. n100 and m100
// lie just past the last stored ones: the first falls to its module's wildcard, the second finds
// nothing.
TEST(TreePatternMapTest, TenThousandPatternsResolveToTheirOwnItems) {
  TreeFixture sut;
  for (int i = 0; i < 100; ++i) {
    std::string module = "m";
    module += std::to_string(i);
    for (int j = 0; j < 100; ++j) {
      std::string id = module;
      id += "/n";
      id += std::to_string(j);
      ASSERT_TRUE(sut.add(id));
    }
    ASSERT_TRUE(sut.add(module + "/**"));
  }
  EXPECT_EQ(sut.find("m42/n7"), "m42/n7");
  EXPECT_EQ(sut.find("m42/n100"), "m42/**");
  EXPECT_EQ(sut.find("m42/n7/deeper"), "m42/**");
  EXPECT_EQ(sut.find("m100/n7"), "-");
}

TEST(TreePatternMapTest, LongAndOddAddressesDoNotBreakLookup) {
  TreeFixture sut;
  sut.add("a/**");
  std::string deep = "a";
  for (int i = 0; i < 2000; ++i) {
    deep += "/s";
  }
  // The address has 2001 segments, and "**" must take all that follow the first.
  EXPECT_EQ(sut.find(deep), "a/**");
  // An address of separators alone starts with an empty segment, which does not match a.
  EXPECT_EQ(sut.find(std::string(5000, '/')), "-");
  EXPECT_EQ(sut.find(std::string("a/\0b", 4)), "a/**");
  const std::string* item = nullptr;
  EXPECT_FALSE(sut.map.findItem(std::string_view{}, item));
}

// Wide nodes: 10k named siblings beside "*" and "**" must keep the same
// precedence, listing order and removal behaviour as small nodes.
TEST(TreePatternMapTest, TenThousandSiblingsKeepPrecedenceOrderAndRemoval) {
  constexpr int SIBLINGS = 10000;
  TreeFixture sut;
  // Wildcards first at "a", last at "b": insertion order must not matter.
  ASSERT_TRUE(sut.add("a/*"));
  ASSERT_TRUE(sut.add("a/**"));
  for (int n = 0; n < SIBLINGS; ++n) {
    ASSERT_TRUE(sut.add("a/s" + std::to_string(n)));
    ASSERT_TRUE(sut.add("b/s" + std::to_string(n) + "/leaf"));
  }
  // These come after the siblings on purpose: s77 gets a wildcard of its own, and the wildcards at
  // b are added to a node that is already wide.
  ASSERT_TRUE(sut.add("a/s77/*"));
  ASSERT_TRUE(sut.add("b/*/leaf"));
  ASSERT_TRUE(sut.add("b/**"));
  ASSERT_TRUE(sut.add("b/*"));
  ASSERT_FALSE(sut.add("a/s5000"));  // duplicates are still refused

  const std::pair<std::string, std::string> cases[] = {
      {"a/s0", "a/s0"},
      {"a/s5000", "a/s5000"},
      {"a/s9999", "a/s9999"},
      {"a/s10000", "a/*"},    // not a sibling: "*" wins over "**"
      {"a/S0", "a/*"},        // exact means case-sensitive
      {"a/", "a/*"},          // empty last segment matches "*" only
      {"a/s1/x", "a/**"},     // no a/s1/... stored: falls back to "**"
      {"a/s77/x", "a/s77/*"}, // exact s77 beats "**" at the second segment
      {"a/s77/x/y", "a/**"},
      {"a", "-"},
      {"b/s42", "b/*"},        // node without item never hides "*"
      {"b/s42/leaf", "b/s42/leaf"},
      {"b/other/leaf", "b/*/leaf"},
      {"b/other/else", "b/**"},
      {"b/s42/else", "b/**"},  // exact s42 has no "else", "*" has no "else"
      {"c/s1", "-"},
  };
  for (const auto& [address, winner] : cases) {
    EXPECT_EQ(sut.find(address), winner) << address;
  }

  // Listing keeps insertion order with the wildcards after the named ones.
  TreePatternMap<const std::string*>::IdList pairs;
  TreePatternMapTestAccess::retrieveAll(sut.map, pairs);
  // Each of a and b has 10000 siblings and three wildcard entries, which makes 20006.
  ASSERT_EQ(pairs.size(), static_cast<size_t>(2 * SIBLINGS + 6));
  EXPECT_EQ(pairs[0].first, "a/s0");
  // s0 to s77 fill places 0 to 77. The entry below s77 follows it directly, because a branch is
  // listed completely before the next sibling; from s78 on, places are shifted by one.
  EXPECT_EQ(pairs[78].first, "a/s77/*");
  EXPECT_EQ(pairs[SIBLINGS].first, "a/s9999");
  EXPECT_EQ(pairs[SIBLINGS + 1].first, "a/**");
  EXPECT_EQ(pairs[SIBLINGS + 2].first, "a/*");
  EXPECT_EQ(pairs[SIBLINGS + 3].first, "b/s0/leaf");
  EXPECT_EQ(pairs[2 * SIBLINGS + 3].first, "b/**");
  EXPECT_EQ(pairs[2 * SIBLINGS + 4].first, "b/*");
  EXPECT_EQ(pairs[2 * SIBLINGS + 5].first, "b/*/leaf");

  std::vector<std::string> names;
  const std::string* item = nullptr;
  EXPECT_TRUE(sut.map.findChilds("a", item, names, false, nullptr, nullptr));
  // Only named siblings count here. The star and double star are no names, so the size is exactly
  // 10000.
  ASSERT_EQ(names.size(), static_cast<size_t>(SIBLINGS));
  EXPECT_EQ(names.front(), "s0");
  EXPECT_EQ(names.back(), "s9999");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(*item, "a/*");

  // Removing a sibling drops it from lookups and keeps the others in order;
  // adding it again appends it at the end.
  sut.map.removeItem("a/s5000");
  EXPECT_EQ(sut.find("a/s5000"), "a/*");
  EXPECT_EQ(sut.find("a/s5001"), "a/s5001");
  ASSERT_TRUE(sut.add("a/s5000"));
  EXPECT_EQ(sut.find("a/s5000"), "a/s5000");
  names.clear();
  sut.map.findChilds("a", item, names, false, nullptr, nullptr);
  ASSERT_EQ(names.size(), static_cast<size_t>(SIBLINGS));
  // The removal moved s5001 up into place 5000, and the re-added s5000 went to the end. An index
  // kept for wide nodes has to follow this shift.
  EXPECT_EQ(names[5000], "s5001");
  EXPECT_EQ(names.back(), "s5000");
  sut.map.removeItem("b/s42/leaf");  // prunes the emptied b/s42 node
  // The address still matches, now through the star, since its exact node no longer exists.
  EXPECT_EQ(sut.find("b/s42/leaf"), "b/*/leaf");
  EXPECT_EQ(sut.find("b/s42"), "b/*");
}

TEST(TreePatternMapTest, LookupsOfExactAndWildcardAddressesAllocateNothing) {
  TreeFixture sut;
  for (int n = 0; n < 1000; ++n) {
    ASSERT_TRUE(sut.add("m/s" + std::to_string(n) + "/v"));
  }
  ASSERT_TRUE(sut.add("m/*/w"));
  ASSERT_TRUE(sut.add("m/**"));
  // Covers an exact hit, a hit through the star, a fall-back to "**" below and at an inner node, a
  // miss and the root itself.
  const std::string addresses[] = {"m/s999/v", "m/x/w", "m/s1/deep/er", "m/s1", "zz/top", ""};
  std::vector<std::string> names;
  // Reserved before measuring, so that adding names does not make the vector grow and count as an
  // allocation of the lookup. clear() below keeps this capacity.
  names.reserve(2000);
  const std::string* item = nullptr;
  for (const auto& address : addresses) {
    // Taken after the address strings are built, so only the two lookups lie between the readings.
    const size_t before = g_allocations;
    sut.map.findItem(address, item);
    sut.map.findChilds(address, item, names, true, nullptr, nullptr);
    EXPECT_EQ(g_allocations, before) << address;
    names.clear();
  }
}
