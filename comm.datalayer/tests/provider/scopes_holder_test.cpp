// The scope registry of a provider: addresses it takes, identifiers it
// refuses, the order of the list it sends to the broker.

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/variant.h"
#include "provider_sysnodes.h"
#include "scopes_generated.h"
#include "testing/temp_folder.h"

namespace comm::datalayer {
namespace {

// Builds a value as a caller would register it. {"a1"} gives one scope with identifier "a1" and
// name "a1 name"; an empty list gives a valid table without scopes.
Variant scopesValue(const std::vector<std::string>& identifiers) {
  ScopesT table;
  for (const auto& identifier : identifiers) {
    auto scope = std::make_unique<ScopeT>();
    scope->identifier = identifier;
    scope->name = identifier + " name";
    table.scopes.push_back(std::move(scope));
  }
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(Scopes::Pack(builder, &table));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

const uint8_t* bytesOf(const Variant& value) { return static_cast<const uint8_t*>(value.getData()); }

// Returns the identifiers in the order of the table. A value of another type gives an empty list,
// just as a table without scopes does, so tests that care about the difference check the type
// themselves.
std::vector<std::string> identifiersOf(const Variant& value) {
  std::vector<std::string> out;
  if (value.getType() != VariantType::FLATBUFFERS) {
    return out;
  }
  // Checked before it is read, because the generated accessors follow the offsets in the buffer
  // without testing them.
  flatbuffers::Verifier verifier(bytesOf(value), value.getSize());
  EXPECT_TRUE(VerifyScopesBuffer(verifier));
  const Scopes* table = GetScopes(value.getData());
  // FlatBuffers returns null for a vector that was not written.
  if (table->scopes() != nullptr) {
    for (const Scope* scope : *table->scopes()) {
      out.push_back(scope->identifier()->str());
    }
  }
  return out;
}

// Compares type and size first, so memcmp runs only over equal lengths. This is stricter than
// comparing identifiers, as it also notices a value that was packed anew.
bool sameBytes(const Variant& a, const Variant& b) {
  return a.getType() == b.getType() && a.getSize() == b.getSize() &&
         std::memcmp(a.getData(), b.getData(), a.getSize()) == 0;
}

using Ids = std::vector<std::string>;

TEST(ScopesHolderTest, RegisterUnderAddressAnswersByPrefix) {
  struct Case {
    const char* address;
    DlResult expected;
  };
  // The address has to start with "scopes/", slash and lower case included. Nothing needs to
  // follow the slash, but "scopes" alone is refused, being the name under which getScope returns
  // the whole list.
  const Case cases[] = {
      {"scopes/", DL_OK},
      {"scopes/motion", DL_OK},
      {"scopes/motion/axes", DL_OK},
      {"scopes", DL_INVALID_ADDRESS},
      {"scope/x", DL_INVALID_ADDRESS},
      {"types/x", DL_INVALID_ADDRESS},
      {"Scopes/x", DL_INVALID_ADDRESS},
      {"xscopes/a", DL_INVALID_ADDRESS},
      {"", DL_INVALID_ADDRESS},
  };
  for (const auto& c : cases) {
    ScopesHolder sut;
    EXPECT_EQ(sut.registerScope(c.address, scopesValue({"x.read"})), c.expected) << c.address;
    // Read as a signed number, a DlResult of zero or more counts as success here, so the check
    // does not depend on which error code comes back.
    EXPECT_EQ(static_cast<int32_t>(sut.unregisterScope(c.address)) >= 0, c.expected == DL_OK) << c.address;
    // Succeeds only if the withdrawal has freed both the address and the identifier, since a
    // leftover of either would give DL_ALREADY_EXISTS.
    EXPECT_EQ(sut.registerScope(c.address, scopesValue({"x.read"})), c.expected) << c.address;
    EXPECT_EQ(identifiersOf(sut.getScopes()), c.expected == DL_OK ? Ids{"x.read"} : Ids{}) << c.address;
  }
}

// A registration is taken whole or not at all: with a2 held, {"b1", "a2"} must not leave b1
// behind.
TEST(ScopesHolderTest, RegisterOfIdentifierHeldByOtherRegistrationIsRefusedAndStoresNothing) {
  struct Case {
    const char* name;
    Ids second;
  };
  const Case cases[] = {
      {"same single identifier", {"a1"}},
      {"one new, one held", {"b1", "a2"}},
      {"held one first", {"a1", "b1"}},
      {"held one twice", {"a2", "a2"}},
  };
  for (const auto& c : cases) {
    ScopesHolder sut;
    ASSERT_EQ(sut.registerScope("scopes/a", scopesValue({"a1", "a2"})), DL_OK);
    EXPECT_EQ(sut.registerScope("scopes/b", scopesValue(c.second)), DL_ALREADY_EXISTS) << c.name;
    Variant stored;
    EXPECT_EQ(sut.getScope("scopes/b", stored), DL_INVALID_ADDRESS) << c.name;
    EXPECT_EQ(identifiersOf(sut.getScopes()), (Ids{"a1", "a2"})) << c.name;
    // The refused address was not recorded either, so there is nothing to withdraw.
    EXPECT_EQ(sut.unregisterScope("scopes/b"), DL_INVALID_ADDRESS) << c.name;
  }
}

// The identifier belongs to its registration and not to the address, so after the withdrawal a
// different address may claim it.
TEST(ScopesHolderTest, RegisterOfIdentifierAfterItsOwnerLeftIsAccepted) {
  ScopesHolder sut;
  ASSERT_EQ(sut.registerScope("scopes/a", scopesValue({"a1"})), DL_OK);
  ASSERT_EQ(sut.unregisterScope("scopes/a"), DL_OK);
  EXPECT_EQ(sut.registerScope("scopes/b", scopesValue({"a1"})), DL_OK);
  EXPECT_EQ(identifiersOf(sut.getScopes()), Ids{"a1"});
}

TEST(ScopesHolderTest, RegisterUnderKnownAddressIsRefusedEvenWithOtherScopes) {
  ScopesHolder sut;
  const Variant first = scopesValue({"a1"});
  ASSERT_EQ(sut.registerScope("scopes/a", first), DL_OK);
  // c1 is free, so it is the address alone that causes the refusal. Registering again does not
  // replace the first value.
  EXPECT_EQ(sut.registerScope("scopes/a", scopesValue({"c1"})), DL_ALREADY_EXISTS);
  Variant stored;
  ASSERT_EQ(sut.getScope("scopes/a", stored), DL_OK);
  EXPECT_TRUE(sameBytes(stored, first));
  EXPECT_EQ(identifiersOf(sut.getScopes()), Ids{"a1"});
}

// Identifiers are compared with those of other registrations, not with each other, so a repeat
// within one value is accepted and stays in the list.
TEST(ScopesHolderTest, RepeatedIdentifierWithinOneRegistrationIsKeptTwiceAndRemovedTogether) {
  ScopesHolder sut;
  ASSERT_EQ(sut.registerScope("scopes/a", scopesValue({"a1", "a1"})), DL_OK);
  EXPECT_EQ(identifiersOf(sut.getScopes()), (Ids{"a1", "a1"}));
  ASSERT_EQ(sut.unregisterScope("scopes/a"), DL_OK);
  // With no scope left the list is an UNKNOWN variant and not a table with zero entries.
  EXPECT_EQ(sut.getScopes().getType(), VariantType::UNKNOWN);
}

TEST(ScopesHolderTest, ScopeListFollowsRegistrationOrderNotAddressOrder) {
  ScopesHolder sut;
  // "scopes/z" sorts after "scopes/b" but registers first.
  ASSERT_EQ(sut.registerScope("scopes/z", scopesValue({"z2", "z1"})), DL_OK);
  ASSERT_EQ(sut.registerScope("scopes/b", scopesValue({"b1"})), DL_OK);
  // A registration without scopes is accepted and takes its address, but adds nothing to the list.
  ASSERT_EQ(sut.registerScope("scopes/m", scopesValue({})), DL_OK);
  EXPECT_EQ(identifiersOf(sut.getScopes()), (Ids{"z2", "z1", "b1"}));
  ASSERT_EQ(sut.unregisterScope("scopes/z"), DL_OK);
  EXPECT_EQ(identifiersOf(sut.getScopes()), Ids{"b1"});
  ASSERT_EQ(sut.registerScope("scopes/a", scopesValue({"a1"})), DL_OK);
  // Sorted by address this would be a1, b1. The later registration goes to the end, even after an
  // earlier one has left.
  EXPECT_EQ(identifiersOf(sut.getScopes()), (Ids{"b1", "a1"}));
  ASSERT_EQ(sut.unregisterScope("scopes/b"), DL_OK);
  ASSERT_EQ(sut.unregisterScope("scopes/a"), DL_OK);
  // scopes/m is still registered at this point. The type depends on whether there are scopes to
  // list, not on whether there are registrations.
  EXPECT_EQ(sut.getScopes().getType(), VariantType::UNKNOWN);
  // The empty registration is still known.
  EXPECT_EQ(sut.unregisterScope("scopes/m"), DL_OK);
  EXPECT_EQ(sut.unregisterScope("scopes/m"), DL_INVALID_ADDRESS);
}

TEST(ScopesHolderTest, ScopeListCarriesEveryFieldOfEachScope) {
  ScopesT table;
  auto scope = std::make_unique<ScopeT>();
  scope->identifier = "motion.all";
  scope->name = "Motion";
  scope->description = "All of motion";
  // The four permission lists differ in content, so a list that was lost or swapped with another
  // shows in the comparison at the end.
  scope->permissionsR = {"motion/r/**"};
  scope->permissionsRW = {"motion/rw/*", "motion/rw2"};
  scope->permissionsX = {"motion/x"};
  scope->permissionsRWX = {"motion/**"};
  table.scopes.push_back(std::move(scope));
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(Scopes::Pack(builder, &table));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());

  ScopesHolder sut;
  ASSERT_EQ(sut.registerScope("scopes/motion", value), DL_OK);
  const Variant all = sut.getScopes();
  ASSERT_EQ(identifiersOf(all), Ids{"motion.all"});
  // UnPack() returns a raw pointer that the caller owns, hence the unique_ptr.
  std::unique_ptr<ScopesT> back(GetScopes(all.getData())->UnPack());
  ASSERT_EQ(back->scopes.size(), 1u);
  // Compares the objects field by field. Bytes would not do, as the list is packed anew and may be
  // laid out differently.
  EXPECT_TRUE(*back->scopes[0] == *table.scopes[0]);
}

TEST(ScopesHolderTest, GetScopeOfScopesAnswersTheListAndOfAddressTheRegisteredValue) {
  ScopesHolder sut;
  Variant value;
  // Asking for the list succeeds even with nothing registered; the value is then UNKNOWN.
  EXPECT_EQ(sut.getScope("scopes", value), DL_OK);
  EXPECT_EQ(value.getType(), VariantType::UNKNOWN);

  const Variant a = scopesValue({"a1", "a2"});
  ASSERT_EQ(sut.registerScope("scopes/a", a), DL_OK);
  ASSERT_EQ(sut.registerScope("scopes/b", scopesValue({"b1"})), DL_OK);
  ASSERT_EQ(sut.getScope("scopes", value), DL_OK);
  EXPECT_EQ(identifiersOf(value), (Ids{"a1", "a2", "b1"}));
  ASSERT_EQ(sut.getScope("scopes/a", value), DL_OK);
  // The single address returns the bytes as registered, while the list above is put together from
  // both registrations.
  EXPECT_TRUE(sameBytes(value, a));
  EXPECT_EQ(sut.getScope("scopes/c", value), DL_INVALID_ADDRESS);
  // With the trailing slash it is an ordinary address that nobody has registered here, not another
  // name for the list.
  EXPECT_EQ(sut.getScope("scopes/", value), DL_INVALID_ADDRESS);
}

// A Scope table without its required identifier.
Variant scopeWithoutIdentifier() {
  flatbuffers::FlatBufferBuilder builder;
  // Made before StartTable, as FlatBuffers does not allow a string to be built inside an open
  // table.
  const auto name = builder.CreateString("nameless");
  // Uses the low-level calls, because the generated builder asserts on a missing required field
  // and could not produce this buffer.
  const auto start = builder.StartTable();
  builder.AddOffset(Scope::VT_NAME, name);
  const flatbuffers::Offset<Scope> scope(builder.EndTable(start));
  const auto list = builder.CreateVector(&scope, 1);
  builder.Finish(CreateScopes(builder, list));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

TEST(ScopesHolderTest, RegisterOfValueThatIsNoScopesBufferIsRefusedAsTypeMismatch) {
  const Variant good = scopesValue({"a1"});
  std::vector<uint8_t> truncated(bytesOf(good), bytesOf(good) + good.getSize() / 2);
  Variant truncatedValue;
  truncatedValue.setFlatbuffers(truncated.data(), truncated.size());
  const uint8_t junk[] = {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4, 5, 6, 7, 8};
  Variant junkValue;
  junkValue.setFlatbuffers(junk, sizeof junk);
  Variant text;
  text.setValue(std::string("scopes"));
  Variant bytes;
  // Holds the same bytes as the good value but is typed RAW, so it is the variant's type that gets
  // it refused.
  bytes.setArray(VariantType::RAW, good.getData(), good.getSize());

  struct Case {
    const char* name;
    Variant value;
  };
  const Case cases[] = {
      {"empty variant", Variant()},
      {"string", text},
      {"raw bytes of a valid buffer", bytes},
      {"truncated buffer", truncatedValue},
      {"junk", junkValue},
      {"scope without identifier", scopeWithoutIdentifier()},
  };
  for (const auto& c : cases) {
    // A fresh holder per case, so that anything stored can only come from the value just refused.
    ScopesHolder sut;
    EXPECT_EQ(sut.registerScope("scopes/a", c.value), DL_TYPE_MISMATCH) << c.name;
    Variant stored;
    EXPECT_EQ(sut.getScope("scopes/a", stored), DL_INVALID_ADDRESS) << c.name;
    EXPECT_EQ(sut.getScopes().getType(), VariantType::UNKNOWN) << c.name;
  }
}

TEST(ScopesHolderTest, UnregisterOfUnknownAddressAnswersInvalidAddress) {
  ScopesHolder sut;
  ASSERT_EQ(sut.registerScope("scopes/a", scopesValue({"a1"})), DL_OK);
  EXPECT_EQ(sut.unregisterScope("scopes/b"), DL_INVALID_ADDRESS);
  EXPECT_EQ(sut.unregisterScope("scopes"), DL_INVALID_ADDRESS);
  // Failed withdrawals leave the existing registration as it was.
  EXPECT_EQ(identifiersOf(sut.getScopes()), Ids{"a1"});
}

// Each thread has its own address and one identifier of its own, so "shared" is the only thing
// they compete for. Checking and storing must be one step, or two threads could both find it free.
TEST(ScopesHolderTest, ConcurrentRegistrantsOfOneIdentifierLeaveExactlyOneOwner) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    ScopesHolder sut;
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&sut, &accepted, i] {
        const std::string own = "own." + std::to_string(i);
        if (sut.registerScope("scopes/t" + std::to_string(i), scopesValue({own, "shared"})) == DL_OK) {
          ++accepted;
        }
        Variant list;
        // The result is ignored: the call is there to read the list while other threads are still
        // registering.
        sut.getScope("scopes", list);
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    ASSERT_EQ(accepted.load(), 1) << "round " << round;
    const Ids held = identifiersOf(sut.getScopes());
    // Just the winner's two identifiers remain, for example own.3 and shared. A loser that had
    // stored part of its value would make the list longer.
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1], "shared");
  }
}

// Gives each test a temporary directory and removes it afterwards, together with the files that
// were made through write().
class ScopesHolderFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing_support::tempPattern("scopes-holder-XXXXXX");
    // mkdtemp replaces the X characters in place, so pattern holds the real name only after the
    // call and m_dir is set from it then.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    // The files go first, since std::remove fails on a directory that is not empty.
    for (const auto& path : m_files) {
      std::remove(path.c_str());
    }
    std::remove(m_dir.c_str());
  }
  // Writes the bytes to a file in the test's directory, notes it for TearDown and returns its full
  // path.
  std::string write(const std::string& name, const void* data, size_t size) {
    const std::string path = m_dir + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
      EXPECT_EQ(std::fwrite(data, 1, size, file), size);
      std::fclose(file);
    }
    m_files.push_back(path);
    return path;
  }
  std::string m_dir;
  std::vector<std::string> m_files;
};

TEST_F(ScopesHolderFileTest, RegisterFromFileAnswersByFileContent) {
  const Variant good = scopesValue({"f1", "f2"});
  const std::string goodFile = write("good.bin", good.getData(), good.getSize());
  // 18 is the length of the text without its terminating zero.
  const std::string junkFile = write("junk.bin", "not a scopes table", 18);
  struct Case {
    const char* name;
    std::string address;
    std::string path;
    DlResult expected;
  };
  // Each kind of failure has its own code: a file that can't be read, content that is no scopes
  // table, and an address outside "scopes/" although the file is good.
  const Case cases[] = {
      {"valid file", "scopes/f", goodFile, DL_OK},
      {"missing file", "scopes/f", m_dir + "/missing.bin", DL_INVALID_VALUE},
      {"junk file", "scopes/f", junkFile, DL_TYPE_MISMATCH},
      {"valid file, wrong address", "types/f", goodFile, DL_INVALID_ADDRESS},
  };
  for (const auto& c : cases) {
    ScopesHolder sut;
    // The path is a std::string and not a Variant, which selects the overload that loads the value
    // from a file.
    EXPECT_EQ(sut.registerScope(c.address, c.path), c.expected) << c.name;
    Variant stored;
    const DlResult found = sut.getScope(c.address, stored);
    EXPECT_EQ(static_cast<int32_t>(found) >= 0, c.expected == DL_OK) << c.name;
    if (c.expected == DL_OK) {
      // The file's bytes are stored as they are, so the value is the same as if it had been
      // registered directly.
      EXPECT_TRUE(sameBytes(stored, good)) << c.name;
      EXPECT_EQ(identifiersOf(sut.getScopes()), (Ids{"f1", "f2"})) << c.name;
    }
  }
}

// Loading from a file gives no way around the ownership of identifiers: a1 is held by scopes/a, so
// the file is refused just as a value would be.
TEST_F(ScopesHolderFileTest, RegisterFromFileOfHeldIdentifierIsRefused) {
  const Variant taken = scopesValue({"a1"});
  const std::string file = write("taken.bin", taken.getData(), taken.getSize());
  ScopesHolder sut;
  ASSERT_EQ(sut.registerScope("scopes/a", taken), DL_OK);
  EXPECT_EQ(sut.registerScope("scopes/b", file), DL_ALREADY_EXISTS);
  EXPECT_EQ(identifiersOf(sut.getScopes()), Ids{"a1"});
}

}  // namespace
}  // namespace comm::datalayer
