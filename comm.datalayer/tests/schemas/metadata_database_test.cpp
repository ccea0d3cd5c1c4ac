/*
 * Builds small metadata trees in memory and checks how MetadataDatabase stores, searches and
 * refuses them. A Node tree passes through build() and database() into a flatbuffers Variant for
 * addDatabase(); find() then answers an address, and description() tells which node supplied the
 * answer. Other tests damage the packed bytes, load from files, fill placeholders, call back into
 * the database during a lookup and change it while other threads read.
 */
#include "metadata_database.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "metadata_db_generated.h"
#include "schemas_test_util.h"

using comm::datalayer::DL_INVALID_ADDRESS;
using comm::datalayer::DL_OK;
using comm::datalayer::DL_TYPE_MISMATCH;
using comm::datalayer::DL_UNSUPPORTED;
using comm::datalayer::DlResult;
using comm::datalayer::GetMetadata;
using comm::datalayer::MetadataDatabase;
using comm::datalayer::MetadataDBT;
using comm::datalayer::MetadataT;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

// Tree builder: nodes named by segment, "*" goes to the wildcard.
struct Node {
  std::string name;
  std::string description;  // empty: no metadata
  // May be listed in any order, since build() sorts them.
  std::vector<Node> childs;
};

// Nodes differ in their description alone. "%area%" is placed in a reference address, an extension
// key and an extension value, so a test can see which of these texts have placeholders filled in.
std::unique_ptr<MetadataT> metadata(const std::string& description) {
  auto m = std::make_unique<MetadataT>();
  m->operations = std::make_unique<comm::datalayer::AllowedOperationsT>();
  m->operations->read = true;
  m->description = description;
  m->descriptionUrl = "";
  auto ref = std::make_unique<comm::datalayer::ReferenceT>();
  ref->type = "readType";
  ref->targetAddress = "types/%area%/x";
  m->references.push_back(std::move(ref));
  auto ext = std::make_unique<comm::datalayer::ExtensionT>();
  ext->key = "%area%";
  ext->value = "%area%";
  m->extensions.push_back(std::move(ext));
  return m;
}

// Converts a node and, by recursion, everything below it. A child named "*" goes into the separate
// wildcard slot and not into the child list; if there were several, the last would win.
std::unique_ptr<MetadataDBT> build(const Node& node) {
  auto db = std::make_unique<MetadataDBT>();
  db->name = node.name;
  if (!node.description.empty()) {
    db->metadata = metadata(node.description);
  }
  std::vector<const Node*> sorted;
  for (const auto& child : node.childs) {
    if (child.name == "*") {
      db->wildcard = build(child);
    } else {
      sorted.push_back(&child);
    }
  }
  // Stores the children in ascending name order: a tree written as n, m is packed as m, n. The
  // pointers refer to node.childs, which does not change during the call.
  std::sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) { return a->name < b->name; });
  for (const Node* child : sorted) {
    db->childs.push_back(build(*child));
  }
  return db;
}

Variant database(const Node& root) {
  auto tree = build(root);
  flatbuffers::FlatBufferBuilder builder;
  comm::datalayer::FinishMetadataDBBuffer(builder, comm::datalayer::MetadataDB::Pack(builder, tree.get()));
  Variant v;
  // The bytes belong to the builder, which ends with this function, so the Variant must not merely
  // point at them.
  v.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return v;
}

std::string description(const Variant& v) {
  // A failed lookup leaves no metadata to read. The fixed text makes the comparison fail legibly
  // where reading the data would be undefined.
  if (v.getType() != VariantType::FLATBUFFERS) {
    return "<none>";
  }
  return GetMetadata(v.getData())->description()->str();
}

// The one piece of metadata sits on the wildcard below datalayer/debug. The unnamed outer node is
// the root and corresponds to the empty address.
const Node kDebugTree{"", "", {{"datalayer", "", {{"debug", "", {{"*", "channel", {}}}}}}}};

}  // namespace

TEST(SchemasMetadataDatabase, WildcardChildAnswersBelowNodeWithoutMetadata) {
  MetadataDatabase sut;
  ASSERT_EQ(sut.addDatabase("db", database(kDebugTree)), DL_OK);
  Variant out;
  EXPECT_EQ(sut.find("datalayer/debug/abc", out), DL_OK);
  EXPECT_EQ(description(out), "channel");
  // The node exists but carries no metadata, which counts as not found. out still holds the
  // previous answer at this point and has to be reset.
  EXPECT_EQ(sut.find("datalayer/debug", out), DL_UNSUPPORTED);
  EXPECT_EQ(out.getType(), VariantType::UNKNOWN);
  // A wildcard stands for exactly one segment: it matches abc, and nothing lies below it to match
  // def.
  EXPECT_EQ(sut.find("datalayer/debug/abc/def", out), DL_UNSUPPORTED);
}

TEST(SchemasMetadataDatabase, ExactChildWinsOverWildcardAndHidesItWithinOneDatabase) {
  // Both x and the wildcard have a child y, but just the wildcard's has metadata, which makes the
  // two paths distinguishable.
  const Node tree{"", "", {{"a", "", {{"x", "exact", {{"y", "", {}}}}, {"*", "wild", {{"y", "wild-y", {}}}}}}}};
  MetadataDatabase sut;
  ASSERT_EQ(sut.addDatabase("db", database(tree)), DL_OK);
  Variant out;
  EXPECT_EQ(sut.find("a/x", out), DL_OK);
  EXPECT_EQ(description(out), "exact");
  EXPECT_EQ(sut.find("a/z", out), DL_OK);
  EXPECT_EQ(description(out), "wild");
  // The exact path a/x/y has no metadata: the wildcard path is not tried.
  EXPECT_EQ(sut.find("a/x/y", out), DL_UNSUPPORTED);
  EXPECT_EQ(sut.find("a/z/y", out), DL_OK);
  EXPECT_EQ(description(out), "wild-y");
}

TEST(SchemasMetadataDatabase, DatabasesAreTriedInNameOrder) {
  MetadataDatabase sut;
  ASSERT_EQ(sut.addDatabase("b", database(Node{"", "", {{"n", "from b", {}}, {"m", "b has m", {}}}})), DL_OK);
  // Added second but asked first, because the name "a" sorts before "b". Its node m has no
  // metadata, so the search moves on to "b": an exact match hides the wildcard of its own
  // database, not the other databases.
  ASSERT_EQ(sut.addDatabase("a", database(Node{"", "", {{"n", "from a", {}}, {"m", "", {}}}})), DL_OK);
  Variant out;
  EXPECT_EQ(sut.find("n", out), DL_OK);
  EXPECT_EQ(description(out), "from a");
  EXPECT_EQ(sut.find("m", out), DL_OK);
  EXPECT_EQ(description(out), "b has m");
  EXPECT_EQ(sut.removeDatabase("a"), DL_OK);
  EXPECT_EQ(sut.find("n", out), DL_OK);
  EXPECT_EQ(description(out), "from b");
}

TEST(SchemasMetadataDatabase, PlaceholdersAreFilledOnceInTextsButNotKeys) {
  MetadataDatabase sut;
  ASSERT_EQ(sut.addDatabase(
                "db", database(Node{"", "", {{"check", "Check allowed %operations% for an address token combination",
                                              {}}, {"self", "%self% and %self%", {}}}})),
            DL_OK);
  // The placeholders are set after the database was added and still apply to its texts.
  ASSERT_EQ(sut.setPlaceholder("%operations%", "operations"), DL_OK);
  // The value contains the placeholder's own name. If inserted text were searched again, the
  // replacement would never finish.
  ASSERT_EQ(sut.setPlaceholder("%self%", "[%self%]"), DL_OK);
  ASSERT_EQ(sut.setPlaceholder("%area%", "datalayer"), DL_OK);
  Variant out;
  ASSERT_EQ(sut.find("check", out), DL_OK);
  EXPECT_EQ(description(out), "Check allowed operations for an address token combination");
  const auto* m = GetMetadata(out.getData());
  EXPECT_EQ(m->references()->Get(0)->targetAddress()->str(), "types/datalayer/x");
  EXPECT_EQ(m->extensions()->Get(0)->key()->str(), "%area%");
  EXPECT_EQ(m->extensions()->Get(0)->value()->str(), "datalayer");
  ASSERT_EQ(sut.find("self", out), DL_OK);
  EXPECT_EQ(description(out), "[%self%] and [%self%]");
}

TEST(SchemasMetadataDatabase, EmptyAddressAndTrailingSlashFollowTheSplitRule) {
  MetadataDatabase sut;
  ASSERT_EQ(sut.addDatabase("db", database(Node{"", "root", {{"a", "", {{"b", "ab", {}}}}}})), DL_OK);
  Variant out;
  EXPECT_EQ(sut.find("", out), DL_OK);
  EXPECT_EQ(description(out), "root");
  // One trailing slash adds no segment, so "a/b/" finds the same node as "a/b". A leading slash
  // does count: it gives an empty first segment, which no child matches.
  EXPECT_EQ(sut.find("a/b/", out), DL_OK);
  EXPECT_EQ(description(out), "ab");
  EXPECT_EQ(sut.find("/a/b", out), DL_UNSUPPORTED);
}

TEST(SchemasMetadataDatabase, MalformedContentIsRefusedWithTypeMismatch) {
  const Variant good = database(kDebugTree);
  const auto* bytes = static_cast<const uint8_t*>(good.getData());
  std::vector<uint8_t> otherId(bytes, bytes + good.getSize());
  // The file identifier follows the four-byte root offset, hence position 4. Copying four
  // characters leaves out the literal's closing zero.
  std::copy_n("XXXX", 4, otherId.begin() + 4);
  std::vector<uint8_t> farRoot(bytes, bytes + good.getSize());
  // Makes the root offset at least 65535, far beyond the end of this small buffer.
  farRoot[0] = 0xFF;
  farRoot[1] = 0xFF;
  std::vector<uint8_t> badVtable(bytes, bytes + good.getSize());
  // A table begins with the offset to its vtable, so changing the bytes at root sends the reader
  // to a wrong place while header and identifier stay intact.
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(bytes);
  badVtable[root] ^= 0x7F;
  badVtable[root + 1] ^= 0x7F;

  MetadataDatabase sut;
  for (const auto& content : {std::vector<uint8_t>(bytes, bytes + 11), otherId, farRoot, badVtable}) {
    Variant v;
    v.setFlatbuffers(content.data(), content.size());
    EXPECT_EQ(sut.addDatabase("x", v), DL_TYPE_MISMATCH);
  }
  Variant raw;
  // The same valid bytes under another type are refused: the Variant has to be declared as
  // flatbuffers.
  raw.setArray(VariantType::RAW, bytes, good.getSize());
  EXPECT_EQ(sut.addDatabase("x", raw), DL_TYPE_MISMATCH);
  Variant out;
  EXPECT_EQ(sut.find("datalayer/debug/a", out), DL_UNSUPPORTED);
}

TEST(SchemasMetadataDatabase, FilesAreLoadedAndCheckedLikeValues) {
  schemas_test::TempDir dir;
  const Variant good = database(kDebugTree);
  schemas_test::writeFile(dir.file("good.mddb"),
                          std::string(static_cast<const char*>(good.getData()), good.getSize()));
  schemas_test::writeFile(dir.file("short.mddb"), std::string("0123456789A"));
  MetadataDatabase sut;
  EXPECT_EQ(sut.addDatabase("missing", dir.file("missing.mddb")), DL_INVALID_ADDRESS);
  EXPECT_EQ(sut.addDatabase("short", dir.file("short.mddb")), DL_TYPE_MISMATCH);
  EXPECT_EQ(sut.addDatabase("good", dir.file("good.mddb")), DL_OK);
  // A name in use is refused even though the content is valid; replacing a database means removing
  // it first.
  EXPECT_EQ(sut.addDatabase("good", database(Node{"", "other", {}})), DL_INVALID_ADDRESS);
  Variant out;
  EXPECT_EQ(sut.find("datalayer/debug/x", out), DL_OK);
  EXPECT_EQ(sut.find("", out), DL_UNSUPPORTED);  // the first database stayed
}

TEST(SchemasMetadataDatabase, FileTooLargeToReadAnswersTheReadersCode) {
  schemas_test::TempDir dir;
  // Sparse: a file beyond 4 GiB that the reader refuses before reading.
  const std::string big = dir.file("big.mddb");
  schemas_test::writeFile(big, std::string("x"));
  // Extends the file to 4 GiB plus 16 bytes without writing them. A size cut to 32 bits would read
  // as 16 and look harmless. The shift is done in off_t, as shifting a plain int by 32 is
  // undefined.
  ASSERT_EQ(::truncate(big.c_str(), (off_t{1} << 32) + 16), 0);
  MetadataDatabase sut;
  EXPECT_EQ(sut.addDatabase("big", big), comm::datalayer::DL_OUT_OF_MEMORY);
  Variant out;
  EXPECT_EQ(sut.find("", out), DL_UNSUPPORTED);  // nothing stored
}

TEST(SchemasMetadataDatabase, StoredCopyOutlivesAViewedBuffer) {
  MetadataDatabase sut;
  {
    // The inner scope destroys the owner and the view before the lookup, so the database can
    // answer correctly only from a copy of its own.
    const Variant owner = database(kDebugTree);
    Variant view;
    view.setNotOwned(VariantType::FLATBUFFERS, owner.getData(), owner.getSize());
    ASSERT_EQ(sut.addDatabase("db", view), DL_OK);
  }
  Variant out;
  EXPECT_EQ(sut.find("datalayer/debug/a", out), DL_OK);
  EXPECT_FALSE(out.isNotOwned());
}

TEST(SchemasMetadataDatabase, PlaceholderNamesAndRemovalAreChecked) {
  MetadataDatabase sut;
  // A name needs a percent sign at both ends and at least one character between them.
  EXPECT_FALSE(MetadataDatabase::isPlaceholder("%%"));
  EXPECT_FALSE(MetadataDatabase::isPlaceholder("%a"));
  EXPECT_TRUE(MetadataDatabase::isPlaceholder("%a%"));
  EXPECT_EQ(sut.setPlaceholder("nope", "x"), DL_INVALID_ADDRESS);
  EXPECT_EQ(sut.removeDatabase("nope"), DL_INVALID_ADDRESS);
  Variant out;
  EXPECT_EQ(sut.find("x", out), DL_UNSUPPORTED);
}

TEST(SchemasMetadataDatabase, CallbackRunsUnderLockAndMayCallBackIn) {
  MetadataDatabase sut;
  ASSERT_EQ(sut.addDatabase("db", database(kDebugTree)), DL_OK);
  bool called = false;
  // The callback calls find() on the same object while the outer lookup is still in progress. A
  // lock that one thread cannot enter twice would hang here.
  const DlResult result = sut.find("datalayer/debug/c", [&](DlResult r, const Variant* value) {
    called = true;
    EXPECT_EQ(r, DL_OK);
    EXPECT_EQ(description(*value), "channel");
    Variant inner;
    EXPECT_EQ(sut.find("datalayer/debug/d", inner), DL_OK);
  });
  EXPECT_EQ(result, DL_OK);
  EXPECT_TRUE(called);
  // The callback also runs when nothing is found. It then gets a valid pointer to an empty
  // Variant, so it need not expect null.
  EXPECT_EQ(sut.find("nothing", [&](DlResult r, const Variant* value) {
    EXPECT_EQ(r, DL_UNSUPPORTED);
    EXPECT_EQ(value->getType(), VariantType::UNKNOWN);
  }),
            DL_UNSUPPORTED);
}

TEST(SchemasMetadataDatabase, ReplaceScansBehindInsertedText) {
  std::string text = "%a%%a%";
  // The first match turns the text into "x%a%%a%", and the search resumes at index 4, behind the
  // inserted part. It therefore finds the second original match and not the one just inserted.
  MetadataDatabase::replace(text, "%a%", "x%a%");
  EXPECT_EQ(text, "x%a%x%a%");
}

TEST(SchemasMetadataDatabase, TreeDeeperThanVerifierDepthIsRefused) {
  Node root{"", "", {}};
  Node* node = &root;
  for (int i = 0; i < 80; ++i) {
    // Builds a chain of 80 nodes with metadata on the last, deeper than the 64 nested tables that
    // flatbuffers' verifier allows by default. Each list receives a single child, so the pointer
    // taken from back() stays valid.
    node->childs.push_back(Node{"s", i == 79 ? "deep" : "", {}});
    node = &node->childs.back();
  }
  MetadataDatabase sut;
  EXPECT_EQ(sut.addDatabase("deep", database(root)), DL_TYPE_MISMATCH);
}

// Three threads repeat a lookup whose answer must not change while the main thread adds and
// removes a second database and resets a placeholder. Neither change touches the address being
// read, so any answer other than "channel" means a reader saw a half-finished state.
TEST(SchemasMetadataDatabase, LookupsOnSeveralThreadsSeeConsistentDatabases) {
  MetadataDatabase sut;
  ASSERT_EQ(sut.addDatabase("a", database(kDebugTree)), DL_OK);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&]() {
      while (!stop.load()) {
        Variant out;
        const DlResult r = sut.find("datalayer/debug/x", out);
        if (r != DL_OK || description(out) != "channel") {
          ++wrong;
        }
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(sut.addDatabase("b", database(Node{"", "", {{"other", "o", {}}}})), DL_OK);
    ASSERT_EQ(sut.setPlaceholder("%p%", std::to_string(i)), DL_OK);
    ASSERT_EQ(sut.removeDatabase("b"), DL_OK);
  }
  stop = true;
  // The threads use local variables by reference, so they must have ended before the count is read
  // and the function returns.
  for (auto& th : readers) {
    th.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}
