// Layout of persistence files: header, companions, load back.

#include "persistence_test_util.h"
#include "persistence.h"

namespace persistence_test {
namespace {

// The suffix is optional when saving: SavingTheSameValueTwice also passes this name without
// ".bfbs" and lands on the same companions. The slashes in the name become folders below "bfbs/"
// and "types/".
constexpr const char* kTypeName = "comm/datalayer/persistence_param.bfbs";

// Adds direct access to a Persistence next to the inherited helper, for operations such as
// createHeader, removeHeader and createBfbs that are tested on the store itself. The base fixture
// is constructed before its derived members, so the inherited system exists when own is built from
// it.
class PersistenceFormatTest : public HelperFixture {
 protected:
  Persistence& store() { return own; }
  Persistence own{system};
};

TEST_F(PersistenceFormatTest, SaveWritesDataFileAndCompanionsInTheFixedLayout) {
  const Variant value = makeParam("cfg", "42", "save");
  const Variant type = paramType();
  ASSERT_EQ(sut.save(value, type, kTypeName, "datalayer/security/scopes.json"), DL_OK);

  const std::string folder = root() + "datalayer/security/";
  // Members come out sorted by byte value: '$' sorts before the letters, so the header and
  // "$schema" lead, followed by configurationPath, id and phase. Indentation is four spaces and no
  // newline ends the text. Both references start with "./" because they are relative to the folder
  // of the data file, here datalayer/security.
  const std::string expected =
      "{\n"
      "    \"$persistence_header\": {\n"
      "        \"bfbs\": \"./bfbs/comm/datalayer/persistence_param.bfbs\",\n"
      "        \"version\": \"0.0.2\"\n"
      "    },\n"
      "    \"$schema\": \"./types/comm/datalayer/persistence_param_schema.json\",\n"
      "    \"configurationPath\": \"cfg\",\n"
      "    \"id\": \"42\",\n"
      "    \"phase\": \"save\"\n"
      "}";
  EXPECT_EQ(readFile(folder + "scopes.json"), expected);
  // The binary companion holds the type's buffer byte for byte. The size is passed explicitly
  // because a binary schema can contain zero bytes, at which a plain C string would end.
  EXPECT_EQ(readFile(folder + "bfbs/comm/datalayer/persistence_param.bfbs"),
            std::string(static_cast<const char*>(type.getData()), type.getSize()));
  std::string schema;
  FlatbufferJson converter;
  // The expected schema text is generated from the same type with an empty value, so this check
  // follows the converter's output instead of fixing it here.
  ASSERT_EQ(converter.generateJson(Variant(), type, schema, 0), DL_OK);
  EXPECT_EQ(readFile(folder + "types/comm/datalayer/persistence_param_schema.json"), schema);
}

TEST_F(PersistenceFormatTest, SavingTheSameValueTwiceGivesIdenticalFilesAndRewritesCompanions) {
  const Variant value = makeParam("cfg");
  const Variant type = paramType();
  const std::string bfbs = root() + "a/bfbs/comm/datalayer/persistence_param.bfbs";
  const std::string schema = root() + "a/types/comm/datalayer/persistence_param_schema.json";
  ASSERT_EQ(sut.save(value, type, kTypeName, "a/x"), DL_OK);
  const std::string first = readFile(root() + "a/x.json");
  const std::string firstBfbs = readFile(bfbs);
  const std::string firstSchema = readFile(schema);
  struct stat bfbsBefore {};
  struct stat schemaBefore {};
  // The inode numbers must be taken before the second save, since afterwards the old files are
  // gone from these names.
  ASSERT_EQ(::stat(bfbs.c_str(), &bfbsBefore), 0);
  ASSERT_EQ(::stat(schema.c_str(), &schemaBefore), 0);

  // The name now lacks ".bfbs" but must lead to the same two companion names, otherwise the
  // comparisons below would read stale files.
  ASSERT_EQ(sut.save(value, type, "comm/datalayer/persistence_param", "a/x"), DL_OK);
  EXPECT_EQ(readFile(root() + "a/x.json"), first);
  EXPECT_EQ(readFile(bfbs), firstBfbs);
  EXPECT_EQ(readFile(schema), firstSchema);
  // Every save writes the companions anew (a new file renamed over the old).
  struct stat bfbsAfter {};
  struct stat schemaAfter {};
  ASSERT_EQ(::stat(bfbs.c_str(), &bfbsAfter), 0);
  ASSERT_EQ(::stat(schema.c_str(), &schemaAfter), 0);
  // Equal content cannot show a rewrite, but the inode can. While the new file is being written
  // the old one still exists, so the two must have different numbers, and the rename then puts the
  // new number under the old name.
  EXPECT_NE(bfbsBefore.st_ino, bfbsAfter.st_ino);
  EXPECT_NE(schemaBefore.st_ino, schemaAfter.st_ino);
}

TEST_F(PersistenceFormatTest, TypeNameWithTwoDotsKeepsEverythingBeforeTheLast) {
  // The name is cut at its last dot: "my.type.bfbs" gives "my.type", and from that "my.type.bfbs"
  // and "my.type_schema.json". Cutting at the first dot would reduce both to "my".
  ASSERT_EQ(sut.save(makeParam("x"), paramType(), "my.type.bfbs", "t/v.json"), DL_OK);
  EXPECT_TRUE(FileSystemHelper::fileExists(root() + "t/bfbs/my.type.bfbs"));
  EXPECT_TRUE(FileSystemHelper::fileExists(root() + "t/types/my.type_schema.json"));
}

TEST_F(PersistenceFormatTest, SavedValueLoadsBackWithTheTypeFromItsHeader) {
  ASSERT_EQ(sut.save(makeParam("/some/where", "7", "load"), paramType(), kTypeName, "m/v.json"), DL_OK);
  Variant value;
  Variant type;
  // No type is passed in: the header's "bfbs" reference leads to the binary companion, which
  // supplies both the schema for reading the value and the type handed back. The path may omit
  // ".json".
  ASSERT_EQ(sut.load("m/v", value, type), DL_OK);
  EXPECT_EQ(paramPath(value), "/some/where");
  EXPECT_EQ(paramPhase(value), "load");
  EXPECT_EQ(type, paramType());
}

TEST_F(PersistenceFormatTest, MovedFolderWithItsCompanionsStaysLoadable) {
  ASSERT_EQ(sut.save(makeParam("p"), paramType(), kTypeName, "old/v.json"), DL_OK);
  // The new parent must exist first, because rename does not create missing folders.
  std::filesystem::create_directories(root() + "new");
  // The companions move along with the data file. Its "./bfbs/..." reference is resolved against
  // the folder the file now lies in, so it still fits; a stored absolute path would point into the
  // vanished "old" folder.
  std::filesystem::rename(root() + "old", root() + "new/moved");
  Variant value;
  Variant type;
  ASSERT_EQ(sut.load("new/moved/v.json", value, type), DL_OK);
  EXPECT_EQ(paramPath(value), "p");
}

TEST_F(PersistenceFormatTest, NonAsciiTextIsWrittenUnescaped) {
  ASSERT_EQ(sut.save(makeParam("Größe/µm"), paramType(), kTypeName, "u.json"), DL_OK);
  EXPECT_NE(readFile(root() + "u.json").find("\"configurationPath\": \"Größe/µm\""), std::string::npos);
}

TEST_F(PersistenceFormatTest, FileWithoutHeaderLoadsOnlyWithAGivenType) {
  // The file lacks "id" and has a member the type does not know; neither prevents loading with a
  // given type.
  writeFile(root() + "plain.json", R"({"configurationPath": "c", "phase": "query", "unknownMember": 3})");
  Variant value;
  ASSERT_EQ(sut.loadData("plain.json", paramType(), value), DL_OK);
  EXPECT_EQ(paramPath(value), "c");
  Variant type;
  // Without a type from the caller the header is the source of the schema, so the same file is
  // refused here.
  EXPECT_EQ(sut.load("plain.json", value, type), DL_INVALID_VALUE);
  EXPECT_EQ(lastError().code, PST_ERR_NO_HEADER);
  EXPECT_EQ(lastError().detail, "No persistence header found");
}

// One refused file: its content, and the result and error code expected from loading it. The name
// becomes part of the test name, so it must be unique and made of letters, digits or underscores.
struct BrokenHeaderCase {
  const char* name;
  const char* text;
  DlResult result;
  PersistenceErrorCodes code;
};

// WithParamInterface adds GetParam without a second ::testing::Test base, which TestWithParam
// would bring in beside the one of the fixture.
class BrokenHeaderTest : public PersistenceFormatTest, public ::testing::WithParamInterface<BrokenHeaderCase> {};

TEST_P(BrokenHeaderTest, LoadRefusesTheFile) {
  // A schema beside the file, and a secret outside the companion folder.
  ASSERT_EQ(sut.save(makeParam("p"), paramType(), kTypeName, "h/good.json"), DL_OK);
  // A copy of a valid schema, so that following the reference to it would find usable content; a
  // refusal then comes from its location.
  writeFile(dir.path() + "/secret.bfbs", readFile(root() + "h/bfbs/comm/datalayer/persistence_param.bfbs"));
  writeFile(root() + "h/broken.json", GetParam().text);
  Variant value;
  Variant type;
  EXPECT_EQ(sut.load("h/broken.json", value, type), GetParam().result);
  EXPECT_EQ(lastError().code, GetParam().code) << lastError().detail;
  if (GetParam().code == PST_ERR_FILE_CONTENT) {
    // A reference outside the companions reads as a schema that cannot be read.
    const std::string detail = lastError().detail;
    const std::string end = "' failed with 'DL_INVALID_ADDRESS'";
    // The path in the middle of the message differs from case to case, so its start and end are
    // compared. rfind with position 0 is a test for a prefix.
    EXPECT_EQ(detail.rfind("Get file content of '" + root() + "h", 0), 0u) << detail;
    // The size test comes first because the subtraction is unsigned: with a shorter detail it
    // would wrap and compare would throw.
    EXPECT_TRUE(detail.size() > end.size() && detail.compare(detail.size() - end.size(), end.size(), end) == 0)
        << detail;
  }
  EXPECT_EQ(type.getType(), VariantType::UNKNOWN);
}

// An absent "bfbs" counts as no schema, one of the wrong type as a parse error.
// "./bfbs/../good.json" resolves to h/good.json, which exists, so it is refused for lying outside
// "bfbs". In ClimbsOutOfCompanions the first two ".." leave "bfbs" and "h", the other three climb
// above the root folder. The lambda at the end names the instances, for example
// LoadRefusesTheFile/NotJson.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenHeaderTest,
    ::testing::Values(
        BrokenHeaderCase{"NotJson", "{no json", DL_INVALID_VALUE, PST_ERR_JSON_PARSE},
        BrokenHeaderCase{"NoHeader", R"({"phase": "x"})", DL_INVALID_VALUE, PST_ERR_NO_HEADER},
        BrokenHeaderCase{"NoBfbs", R"({"$persistence_header": {"version": "0.0.2"}})", DL_INVALID_VALUE,
                         PST_ERR_NO_SCHEMA},
        BrokenHeaderCase{"BfbsNotAString", R"({"$persistence_header": {"bfbs": 3}})", DL_INVALID_VALUE,
                         PST_ERR_JSON_PARSE},
        BrokenHeaderCase{"MissingSchema", R"({"$persistence_header": {"bfbs": "./bfbs/none.bfbs"}})",
                         DL_INVALID_ADDRESS, PST_ERR_FILE_CONTENT},
        BrokenHeaderCase{"ClimbsOutOfCompanions",
                         R"({"$persistence_header": {"bfbs": "./bfbs/../../../../../secret.bfbs"}})",
                         DL_INVALID_ADDRESS, PST_ERR_FILE_CONTENT},
        BrokenHeaderCase{"ClimbsOutOneLevel", R"({"$persistence_header": {"bfbs": "./bfbs/../good.json"}})",
                         DL_INVALID_ADDRESS, PST_ERR_FILE_CONTENT},
        BrokenHeaderCase{"NotInCompanionFolder", R"({"$persistence_header": {"bfbs": "./good.json"}})",
                         DL_INVALID_ADDRESS, PST_ERR_FILE_CONTENT},
        BrokenHeaderCase{"EmptyReference", R"({"$persistence_header": {"bfbs": ""}})", DL_INVALID_ADDRESS,
                         PST_ERR_FILE_CONTENT},
        BrokenHeaderCase{"ClimbsSideways", R"({"$persistence_header": {"bfbs": "./bfbs/../h/good.json"}})",
                         DL_INVALID_ADDRESS, PST_ERR_FILE_CONTENT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersistenceFormatTest, LinkedCompanionFolderPointingOutsideIsRefused) {
  ASSERT_EQ(sut.save(makeParam("p"), paramType(), kTypeName, "l/good.json"), DL_OK);
  std::filesystem::create_directories(dir.path() + "/elsewhere/comm/datalayer");
  std::filesystem::copy_file(root() + "l/bfbs/comm/datalayer/persistence_param.bfbs",
                             dir.path() + "/elsewhere/comm/datalayer/persistence_param.bfbs");
  // symlink fails if its name is already taken, so the real folder has to go first.
  std::filesystem::remove_all(root() + "l/bfbs");
  ASSERT_EQ(::symlink((dir.path() + "/elsewhere").c_str(), (root() + "l/bfbs").c_str()), 0);
  Variant value;
  Variant type;
  // The link leads to an identical copy of the schema, and the reference looks as if it stays
  // inside the companion folder. The refusal therefore depends on resolving links before comparing
  // locations.
  EXPECT_EQ(sut.load("l/good.json", value, type), DL_INVALID_ADDRESS);
}

// A companion that cannot be written fails the save as a failed creation;
// the file helper's last error names the cause, and no data file is written.
TEST_F(PersistenceFormatTest, CompanionThatCannotBeWrittenFailsTheSaveAsACreation) {
  std::filesystem::create_directories(dir.path() + "/elsewhere");
  std::filesystem::create_directories(root() + "c");
  ASSERT_EQ(::symlink((dir.path() + "/elsewhere").c_str(), (root() + "c/bfbs").c_str()), 0);
  EXPECT_EQ(sut.save(makeParam("p"), paramType(), kTypeName, "c/v.json"), DL_CREATION_FAILED);
  EXPECT_EQ(lastError().code, PST_ERR_REALPATH) << lastError().detail;
  EXPECT_FALSE(FileSystemHelper::fileExists(root() + "c/v.json"));
  // The link's target exists and stays empty, so not even the subfolders of the type name were
  // created through it.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/elsewhere"));
}

TEST_F(PersistenceFormatTest, TypeNameThatLeavesTheCompanionFolderIsRefused) {
  // Seen from t/bfbs, the four ".." pass "t" and the root folder and end two levels above it.
  EXPECT_EQ(sut.save(makeParam("p"), paramType(), "../../../../evil", "t/v.json"), DL_CREATION_FAILED);
  EXPECT_EQ(lastError().code, PST_ERR_REALPATH);
  EXPECT_FALSE(FileSystemHelper::fileExists(root() + "t/v.json"));
}

TEST_F(PersistenceFormatTest, RemoveHeaderKeepsAnArrayAndRefusesNonJson) {
  std::string text = "[]";
  ASSERT_EQ(store().removeHeader(text), DL_OK);
  EXPECT_EQ(text, "[]");
  text = "[1,{\"b\":1,\"a\":2}]";
  ASSERT_EQ(store().removeHeader(text), DL_OK);
  // The text is parsed and written again, so it gains four-space indentation and sorted members:
  // "b","a" becomes "a","b".
  EXPECT_EQ(text, "[\n    1,\n    {\n        \"a\": 2,\n        \"b\": 1\n    }\n]");
  text = "not json";
  EXPECT_EQ(store().removeHeader(text), DL_INVALID_VALUE);
  // On a parse failure the caller's text stays as it was.
  EXPECT_EQ(text, "not json");
  EXPECT_EQ(lastError().code, PST_ERR_JSON_PARSE);
}

TEST_F(PersistenceFormatTest, CreateHeaderKeepsExistingMembersAndRefusesInvalidUtf8) {
  std::string text = R"({"$schema": "mine", "z": []})";
  ASSERT_EQ(store().createHeader("./types/t_schema.json", "./bfbs/t.bfbs", text), DL_OK);
  // The header is added, but the "$schema" already present wins over the reference passed in.
  EXPECT_EQ(text,
            "{\n    \"$persistence_header\": {\n        \"bfbs\": \"./bfbs/t.bfbs\",\n        \"version\": \"0.0.2\"\n"
            "    },\n    \"$schema\": \"mine\",\n    \"z\": []\n}");
  // The byte 0xff cannot occur in UTF-8, so this text is refused although its JSON structure is
  // sound.
  text = "{\"a\": \"\xff\"}";
  EXPECT_EQ(store().createHeader("s", "b", text), DL_INVALID_VALUE);
  EXPECT_EQ(lastError().code, PST_ERR_JSON_PARSE);
  // An array has no named members, so there is no place for a header.
  text = "[1]";
  EXPECT_EQ(store().createHeader("s", "b", text), DL_INVALID_VALUE);
}

TEST_F(PersistenceFormatTest, DeeplyNestedFileIsRefusedAsNotJson) {
  // The brackets are balanced, so depth is what gets the file refused. It has to end as an
  // ordinary parse error instead of using up the stack through recursion.
  const size_t depth = 100000;
  writeFile(root() + "deep.json", "{\"a\": " + std::string(depth, '[') + std::string(depth, ']') + "}");
  Variant value;
  Variant type;
  EXPECT_EQ(sut.load("deep.json", value, type), DL_INVALID_VALUE);
  EXPECT_EQ(lastError().code, PST_ERR_JSON_PARSE);
  EXPECT_EQ(sut.loadData("deep.json", paramType(), value), DL_INVALID_VALUE);
  // Brackets inside strings do not count.
  writeFile(root() + "brackets.json", R"({"configurationPath": ")" + std::string(1000, '[') + R"("})");
  ASSERT_EQ(sut.loadData("brackets.json", paramType(), value), DL_OK);
  EXPECT_EQ(paramPath(value), std::string(1000, '['));
}

TEST_F(PersistenceFormatTest, EmptyTypeFailsAtTheBinaryCompanion) {
  std::string reference;
  // An empty Variant holds no schema bytes to write, and that shows as a failed creation.
  EXPECT_EQ(store().createBfbs(Variant(), "t", root() + "x.json", reference), DL_CREATION_FAILED);
}

}  // namespace
}  // namespace persistence_test
