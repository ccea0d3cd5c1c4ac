/*
 * Pins how a ScopeTree3 turns an address into the set of scope identifiers entered under matching
 * patterns. The tests fill a tree with addScope, look addresses up through found, and undo entries
 * with remScope to see what is left. The last test intersects the identifiers found with the scope
 * list of a token.
 */
#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include "scope_tree3.h"

namespace comm::datalayer {
namespace {

std::set<std::string> found(const ScopeTree3& tree, const std::string& address) {
  std::set<std::string> out;
  tree.findScopes(address, out);
  return out;
}

struct MatchCase {
  std::string pattern;
  std::string address;
  bool matches;
};

TEST(ScopeTree3Test, PatternsMatchAddressesByTheirWildcards) {
  const std::vector<MatchCase> cases = {
      {"**", "", true},        {"**", "a", true},        {"**", "a/b/c", true},    {"a/**", "a", true},
      {"a/**", "a/b", true},   {"a/**", "a/b/c", true},  {"a/**", "b", false},     {"a/**", "", false},
      {"a/*", "a/b", true},    {"a/*", "a", false},      {"a/*", "a/b/c", false},  {"a/*/c", "a/x/c", true},
      {"a/*/c", "a//c", true}, {"a/**/c", "a/x/c", false}, {"a/b", "a/b/", true},  {"*/a", "/a", true},
      {"a", "/a", false},      {"", "/", true},          {"", "", false},          {"a/b", "a/B", false},
  };
  for (const MatchCase& c : cases) {
    ScopeTree3 tree;
    tree.addScope(c.pattern, "s", false);
    EXPECT_EQ(found(tree, c.address).count("s") == 1, c.matches) << c.pattern << " vs '" << c.address << "'";
  }
}

TEST(ScopeTree3Test, TwoScopesUnderOnePatternAreBothFoundAndRemovedOneByOne) {
  ScopeTree3 tree;
  tree.addScope("x/y", "one", false);
  tree.addScope("x/y", "two", false);
  EXPECT_EQ(found(tree, "x/y"), (std::set<std::string>{"one", "two"}));
  tree.remScope("x/y", "one", false);
  EXPECT_EQ(found(tree, "x/y"), (std::set<std::string>{"two"}));
}

// Two providers publish one identifier for one pattern: a plain set would
// let the first that leaves take the other's grant with it.
TEST(ScopeTree3Test, AnIdentifierEnteredTwiceStaysUntilBothSourcesLeave) {
  ScopeTree3 tree;
  tree.addScope("x/y", "shared", false);
  tree.addScope("x/y", "shared", false);
  tree.remScope("x/y", "shared", false);
  EXPECT_EQ(found(tree, "x/y").count("shared"), 1U);
  tree.remScope("x/y", "shared", false);
  EXPECT_TRUE(found(tree, "x/y").empty());
}

TEST(ScopeTree3Test, WithPrefixesTheScopeCoversEveryAncestor) {
  ScopeTree3 tree;
  tree.addScope("a/b/c", "s", true);
  for (const char* address : {"", "a", "a/b", "a/b/c"}) EXPECT_EQ(found(tree, address).count("s"), 1u) << address;
  EXPECT_TRUE(found(tree, "a/x").empty());
  tree.remScope("a/b/c", "s", true);
  for (const char* address : {"", "a", "a/b", "a/b/c"}) EXPECT_TRUE(found(tree, address).empty()) << address;
}

TEST(ScopeTree3Test, RemovalAlongAMissingPathClearsTheNodesWalked) {
  ScopeTree3 tree;
  tree.addScope("a/b", "s", true);
  // The walk follows the root and a, then finds no q and ends. Both nodes passed lose s although
  // a/q/r was never entered, while a/b keeps it because the walk does not reach it.
  tree.remScope("a/q/r", "s", true);
  EXPECT_TRUE(found(tree, "").empty());
  EXPECT_TRUE(found(tree, "a").empty());
  EXPECT_EQ(found(tree, "a/b").count("s"), 1u);
}

TEST(ScopeTree3Test, IsAllowedNeedsOneCommonScopeAndRefusesANullList) {
  ScopeTree3 tree;
  tree.addScope("**", "all", false);
  tree.addScope("m/n", "mn", false);
  flatbuffers::FlatBufferBuilder builder;
  const auto list = builder.CreateVectorOfStrings({"aa", "mn", "zz"});
  builder.Finish(list);
  const auto* scopes = flatbuffers::GetRoot<TokenScopes>(builder.GetBufferPointer());
  // m/n finds all and mn, and the list holds mn. m/o finds only all, which the list lacks. The
  // empty address is matched by ** too, so only the null list refuses it.
  EXPECT_TRUE(tree.isAllowed("m/n", scopes));
  EXPECT_FALSE(tree.isAllowed("m/o", scopes));
  EXPECT_FALSE(tree.isAllowed("", nullptr));
}

}  // namespace
}  // namespace comm::datalayer
