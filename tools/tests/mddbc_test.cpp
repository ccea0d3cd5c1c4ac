// nodebus_mddbc as a child process on CSV fixtures, and the files it writes
// read back by the data layer's metadata database.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "mddb_generator.h"
#include "metadata_database.h"
#include "support/environment.h"
#include "support/host_process.h"
#include "testing/build_path.h"

namespace comm::datalayer {

// The generator's buffer and its size limit, for the tests.
struct MddbGeneratorTestAccess {
  // Has to be called before readFile, which is where the limit takes effect. A small limit lets a
  // small table reach the refusal.
  static void setMaxBufferSize(MddbGenerator& generator, size_t size) { generator.m_maxBufferSize = size; }
  // GetBufferPointer asserts that the builder is finished, so this may be called only after a
  // readFile that ended without errors.
  static const uint8_t* data(const MddbGenerator& generator) { return generator.m_builder.GetBufferPointer(); }
  static size_t size(const MddbGenerator& generator) {
    // GetSize also counts the bytes of a buffer that is still being built, so an unfinished one is
    // reported as 0 here.
    return generator.m_finished ? generator.m_builder.GetSize() : 0;
  }
  static std::string kilobytes(size_t bytes) { return MddbGenerator::kilobytes(bytes); }
};

namespace {

using test::runProgram;
using test::TempDir;

// The address column plus eleven needed ones. Tests that drop columns expect the number missing as
// exit status, so adding a needed column here changes the 10 and 11 expected further down.
const std::string kHeader =
    "address;nodeClass;operations.read;operations.write;operations.create;operations.remove;operations.browse;"
    "description;descriptionURL;displayName;displayFormat;unit";

// A data row for the needed columns.
std::string row(const std::string& address, const std::string& nodeClass = "Variable",
                const std::string& operations = "true;false;false;false;true", const std::string& description = "d",
                const std::string& rest = ";;;") {
  // The cells must add up to the twelve of kHeader: address, class, five operations, description
  // and four in rest. The default ";;;" is four empty cells (descriptionURL, displayName,
  // displayFormat, unit), so ";;hex;" sets displayFormat. Tests with extra columns append their
  // cells to rest.
  return address + ";" + nodeClass + ";" + operations + ";" + description + ";" + rest;
}

// Binary mode keeps line ends and zero bytes as the test gives them. The stream closes on return,
// so the whole text is in the file before the tool is started.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Whether the table stores the field (a default is not stored).
template <typename T>
bool has(const T* table, flatbuffers::voffset_t field) {
  // Generated tables derive privately from flatbuffers::Table, hence the cast to reach CheckField.
  // The accessors cannot answer this question, because they return the default for a field that is
  // absent.
  return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MddbcTest : public ::testing::Test {
 protected:
  std::string input() const { return m_dir.path() + "/in.csv"; }
  std::string output() const { return m_dir.path() + "/out.mddb"; }
  // Input and output paths are fixed per test, so a second call replaces the input and works on
  // the same output file. Extra options go after the two paths.
  test::ProgramRun compile(const std::string& csv, std::vector<std::string> extra = {}) {
    writeFile(input(), csv);
    std::vector<std::string> args{"-in", input(), "-out", output()};
    args.insert(args.end(), extra.begin(), extra.end());
    return runProgram(testing_support::buildPath(NODEBUS_MDDBC_PATH), args);
  }
  bool outputExists() const { return std::filesystem::exists(output()); }

  TempDir m_dir{"mddbc"};
};

// The status is the number of errors reported, so a case with two missing columns expects 2. With
// exact unset, err only has to occur somewhere in the standard error.
struct ErrorCase {
  const char* name;
  std::string csv;
  int status;
  std::string err;  // expected standard error (exact when exact is set)
  bool exact;
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the one of MddbcTest.
class MddbcErrors : public MddbcTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(MddbcErrors, ReportsCountsAndWritesNothing) {
  const ErrorCase& c = GetParam();
  const test::ProgramRun run = compile(c.csv);
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.exact) {
    EXPECT_EQ(run.err, c.err);
  } else {
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // A single error is enough to keep the file from being created at all, even when other rows are
  // good.
  EXPECT_FALSE(outputExists());
}

// Some cases rest on the splitting rules. A first column is taken as the row name, so a leading
// nodeClass counts as missing. Operations are shown joined by commas, and a trailing empty piece
// is dropped as in MddbGenerator::split: an empty browse cell leaves four values and a wrong
// count, while an empty read cell keeps its place and fails as a value. Row numbers include the
// header, so the first data row is row 2.
const ErrorCase kErrorCases[] = {
    {"MissingColumnsInSortedOrder",
     "address;unitx;nodeClass;operations.read;operations.write;operations.create;operations.remove;"
     "operations.browse;description;descriptionURL;displayFormat\n",
     2, "\terror: column \"displayName\" is missing\n\terror: column \"unit\" is missing\n", true},
    {"AddressColumnIsNeverANeededColumn",
     "nodeClass;operations.read;operations.write;operations.create;operations.remove;operations.browse;"
     "description;descriptionURL;displayName;displayFormat;unit\n",
     1, "\terror: column \"nodeClass\" is missing\n", true},
    {"EmptyBrowseCellIsWrongCount", kHeader + "\n" + row("a", "Variable", "true;true;false;false;") + "\n", 1,
     "\terror: a: wrong count of operations (expecting 5 boolean values): \"true,true,false,false,\"\n", true},
    {"UpperCaseTrue", kHeader + "\n" + row("a", "Variable", "TRUE;true;false;false;true") + "\n", 1,
     "\terror: a: invalid value for operation expected true or false - got: TRUE\n", true},
    {"EmptyReadCell", kHeader + "\n" + row("a", "Variable", ";true;false;false;true") + "\n", 1,
     "\terror: a: invalid value for operation expected true or false - got: \n", true},
    {"NodeClassIsCaseSensitive", kHeader + "\n" + row("a", "variable") + "\n", 1,
     "\terror: invalid nodeClass \"variable\"\n", true},
    {"EmptyNodeClass", kHeader + "\n" + row("a", "") + "\n", 1, "\terror: invalid nodeClass \"\"\n", true},
    {"UnknownDisplayFormat", kHeader + "\n" + row("a", "Variable", "true;false;false;false;true", "d", ";;hex;") + "\n",
     1, "\terror: invalid displayFormat \"hex\"\n", true},
    {"AddressTwice", kHeader + "\n" + row("a") + "\n" + row("b") + "\n" + row("a") + "\n", 1,
     "error: Node \"a\" is twice in csv\n", true},
    {"NoDuplicateCheckAfterAnError",
     kHeader + "\n" + row("a", "Nodes") + "\n" + row("a") + "\n" + row("a") + "\n", 1,
     "\terror: invalid nodeClass \"Nodes\"\n", true},
    {"InvalidUtf8IsFatal", kHeader + "\n" + row("a", "Nodes") + "\n" + row("b", "Variable", "true;false;false;false;true", "x\xff") + "\n",
     1, "is no valid utf8 string - please convert your csv file to an UTF8 file\n", false},
    {"SurrogateIsInvalidUtf8", kHeader + "\n" + row("a", "Variable", "true;false;false;false;true", "\xed\xa0\x80") + "\n",
     1, "is no valid utf8 string", false},
    {"LeadingSlash", kHeader + "\n" + row("/a") + "\n", 1, "\terror: row 2: address \"/a\" has an empty segment\n", true},
    {"DoubleSlash", kHeader + "\n" + row("a//b") + "\n", 1, "address \"a//b\" has an empty segment", false},
    {"TrailingSlash", kHeader + "\n" + row("a/") + "\n", 1, "address \"a/\" has an empty segment", false},
    {"ZeroByteInAddress", kHeader + "\n" + row(std::string("a\0b", 3)) + "\n", 1,
     "\terror: row 2: the address holds a zero byte\n", true},
    {"ShortRow", kHeader + "\na;Variable;true\n", 1, "line 2 has 3 cells", false},
    {"EmptyFile", "", 1, "no header line", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, MddbcErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MddbcTest, MoreThan255ErrorsStillFail) {
  std::string csv = kHeader + "\n";
  // One bad value per row makes 300 errors. An exit status keeps only eight bits: passed on as it
  // is, 300 would arrive as 44 and 256 as 0, which means success. The count therefore has to stop
  // at 255.
  for (int i = 0; i < 300; ++i) csv += row("n" + std::to_string(i), "Variable", "TRUE;true;true;true;true") + "\n";
  const test::ProgramRun run = compile(csv);
  EXPECT_EQ(run.status, 255);
  EXPECT_FALSE(outputExists());
}

TEST_F(MddbcTest, UnreadableInputAndUnwritableOutputFail) {
  test::ProgramRun run = runProgram(testing_support::buildPath(NODEBUS_MDDBC_PATH), {"-in", m_dir.path() + "/missing.csv", "-out", output()});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("cannot open"), std::string::npos) << run.err;

  // The table is valid this time, so only opening the output can fail.
  writeFile(input(), kHeader + "\n" + row("a") + "\n");
  run = runProgram(testing_support::buildPath(NODEBUS_MDDBC_PATH), {"-in", input(), "-out", m_dir.path() + "/no/such/folder/out.mddb"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
}

// Paths are converted under the user's character set: in the start-up C
// locale a path outside ASCII could not be named at all.
TEST_F(MddbcTest, PathOutsideAsciiIsTakenUnderTheUsersLocale) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  // The probe above has switched this test process to the other locale; going back keeps the tests
  // that follow in the start-up one.
  std::setlocale(LC_CTYPE, "C");
  const std::string in = m_dir.path() + "/gr\xc3\xbc\xc3\x9f.csv";
  const std::string out = m_dir.path() + "/gr\xc3\xbc\xc3\x9f.mddb";
  writeFile(in, kHeader + "\n" + row("a") + "\n");
  const char* saved = std::getenv("LC_ALL");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string before = saved != nullptr ? saved : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  const test::ProgramRun run = runProgram(testing_support::buildPath(NODEBUS_MDDBC_PATH), {"-in", in, "-out", out});
  // The changed value is meant for the child's run only. A variable that was not set before is
  // removed again instead of being left behind as an empty string.
  if (saved != nullptr) {
    setenv("LC_ALL", before.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(std::filesystem::exists(out)) << run.err;
}

TEST_F(MddbcTest, VerboseReadAndWriteLinesOnlyForWhatWasDone) {
  // Missing columns end the read: no "read" line.
  test::ProgramRun run = compile("address;nodeClass\n", {"-verbose"});
  // Of the eleven needed columns only nodeClass is there, so ten are missing.
  EXPECT_EQ(run.status, 10) << run.err;
  EXPECT_NE(run.out.find("check header line\n\tfound needed column nodeClass\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("read  "), std::string::npos) << run.out;
  // An output that cannot be opened: a "read" line but no "write" line.
  writeFile(input(), kHeader + "\n" + row("a") + "\n");
  // Started directly because compile always writes to output(), whose folder exists.
  run = runProgram(testing_support::buildPath(NODEBUS_MDDBC_PATH),
                   {"-in", input(), "-out", m_dir.path() + "/no/such/folder/out.mddb", "-verbose"});
  EXPECT_NE(run.out.find("\nread  "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("write "), std::string::npos) << run.out;
}

TEST_F(MddbcTest, AnExistingOutputStaysWhenTheTableHasErrors) {
  writeFile(output(), "old");
  // The status is left to the error cases; what counts here is that the output is not opened, and
  // so truncated, before the table is known to be free of errors.
  compile(kHeader + "\n" + row("a", "Bad") + "\n");
  EXPECT_EQ(readFile(output()), "old");
}

// Cells separated by "," (or a tab): the header is one column, and every
// needed column is missing; nothing more is said.
TEST_F(MddbcTest, ATableOfAnotherSeparatorMissesEveryNeededColumn) {
  for (const char separator : {',', '\t'}) {
    // With no ";" left, the whole header line is the first cell and is taken as the row name
    // column. No other column remains, so all eleven needed ones are reported.
    std::string header = kHeader;
    std::replace(header.begin(), header.end(), ';', separator);
    std::string line = row("a");
    std::replace(line.begin(), line.end(), ';', separator);
    const test::ProgramRun run = compile(header + "\n" + line + "\n");
    EXPECT_EQ(run.status, 11) << run.err;
    EXPECT_NE(run.err.find("\terror: column \"nodeClass\" is missing\n"), std::string::npos) << run.err;
    const std::string last = "\terror: column \"unit\" is missing\n";
    // The message must be the very end of the standard error: its start plus its length gives the
    // total size. The missing names are reported in sorted order, which puts "unit" last.
    EXPECT_EQ(run.err.size() - run.err.rfind(last), last.size()) << run.err;
    EXPECT_FALSE(std::filesystem::exists(output()));
  }
}

TEST_F(MddbcTest, HelpAndMissingPathsPrintUsage) {
  const std::string usage =
      "nodebus_mddbc 2.6.4\nUsage: nodebus_mddbc <options> <filename>\n* '-in <infile>': set the infile\n"
      "* '-out <outfile>': set the outfile\n* '-verbose': set verbose mode\n";
  // One missing path is enough for the usage text, and a help option wins even when both paths are
  // given. All of these count as success, with status 0.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-in", "x.csv"}, {"-out", "x.mddb"}, {"-in", "x", "-out", "y", "-h"},
        {"--help"}, {"-?"}}) {
    const test::ProgramRun run = runProgram(testing_support::buildPath(NODEBUS_MDDBC_PATH), args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, usage);
    // "y" is the relative output path of the "-h" run, so it would appear in the working directory
    // and not in the fixture's folder.
    EXPECT_FALSE(std::filesystem::exists("y"));
  }
}

TEST_F(MddbcTest, VerboseRunEndsWithReadAndWriteLines) {
  const test::ProgramRun run = compile(kHeader + "\n" + row("a") + "\n", {"-verbose"});
  ASSERT_EQ(run.status, 0) << run.err;
  // rfind with position 0 can match only at the start, so this tests the first line of the output.
  EXPECT_EQ(run.out.rfind("nodebus_mddbc 2.6.4\n", 0), 0u);
  const size_t read = run.out.rfind("\nread  ");
  const size_t write = run.out.rfind("\nwrite ");
  ASSERT_NE(read, std::string::npos);
  ASSERT_NE(write, std::string::npos);
  EXPECT_LT(read, write);
  // The search starts at the write line, so a path printed earlier does not satisfy it.
  EXPECT_NE(run.out.find("kb) to " + output() + "\n", write), std::string::npos);
  EXPECT_EQ(run.out.back(), '\n');
}

// Lookups through the data layer's reader.
class MddbcLookup : public MddbcTest {
 protected:
  // The assertions leave only this helper and not the calling test, so after a failed load the
  // find calls still run and mostly report "-".
  void load(const std::string& csv) {
    const test::ProgramRun run = compile(csv);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(m_database.addDatabase("db", output()), DlResult(DL_OK));
  }
  // Description of the metadata found, or "-" when none.
  std::string find(const std::string& address) {
    // The three outcomes stay apart: "-" for no metadata, "invalid" for bytes that fail
    // verification, and otherwise the description, which may be the empty string.
    Variant out;
    if (m_database.find(address, out) != DlResult(DL_OK)) return "-";
    // GetMetadata only casts the bytes and follows offsets unchecked, so the verifier has to run
    // first.
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(out.getData()), out.getSize());
    if (!VerifyMetadataBuffer(verifier)) return "invalid";
    return GetMetadata(out.getData())->description()->str();
  }
  MetadataDatabase m_database;
};

TEST_F(MddbcLookup, ExactBeforeWildcardAndEarlierSegmentDecides) {
  load(kHeader + "\n" + row("a/b", "Variable", "true;false;false;false;true", "ab") + "\n" +
       row("a/*", "Variable", "true;false;false;false;true", "a*") + "\n" +
       row("*/b", "Variable", "true;false;false;false;true", "*b") + "\n" +
       row("x/y/z", "Variable", "true;false;false;false;true", "xyz") + "\n" +
       row("*/y", "Variable", "true;false;false;false;true", "*y") + "\n");
  // At each level the exact name is tried before the wildcard, and a choice is not taken back.
  // "a/c" enters a and falls to its "*"; "c/b" finds no c, enters the root's "*" and finds b
  // there; "c/c" enters the same "*", which holds only b and y, and ends without a match.
  EXPECT_EQ(find("a/b"), "ab");
  EXPECT_EQ(find("a/c"), "a*");
  EXPECT_EQ(find("c/b"), "*b");
  EXPECT_EQ(find("c/c"), "-");
  // x/y exists without metadata: */y is never reached.
  EXPECT_EQ(find("x/y"), "-");
  EXPECT_EQ(find("x/y/z"), "xyz");
  EXPECT_EQ(find(""), "-");
}

TEST_F(MddbcLookup, ZeroByteInADescriptionIsStoredWhole) {
  // The length is given because a string built from a plain literal would end at the zero byte. In
  // an address such a byte is an error; in a description it is kept.
  load(kHeader + "\n" + row("a", "Variable", "true;false;false;false;true", std::string("x\0y", 3)) + "\n");
  EXPECT_EQ(find("a"), std::string("x\0y", 3));
}

TEST_F(MddbcLookup, CellsOfTheCsvSettingsReachTheMetadata) {
  // Combines a byte order mark, CRLF line ends, an empty line, a row starting with "#" and a
  // quoted cell. The four added columns show how names are read: the part up to the first dot
  // picks the list and the rest is the key, so "extensions.a.b" gives the key "a.b".
  const std::string csv = "\xEF\xBB\xBF" + kHeader + ";references.readType;extensions.a.b;descriptions.en;descriptions.de\r\n" +
                          "# comment row;Folder;false;false;false;false;true;;;;;;;;;\r\n\r\n" +
                          "q;Variable;true;true;false;false;true;\"one;two \"\"x\"\"\";url;name;Hex;mm;types/t;v;E;D\r\n";
  load(csv);
  // The row is found and its description is empty; "-" would mean that it had been skipped as a
  // comment.
  EXPECT_EQ(find("# comment row"), "");
  Variant out;
  ASSERT_EQ(m_database.find("q", out), DlResult(DL_OK));
  // Points into the bytes held by out, so out has to live as long as metadata is used.
  const Metadata* metadata = GetMetadata(out.getData());
  EXPECT_EQ(metadata->description()->str(), "one;two \"x\"");
  EXPECT_EQ(metadata->descriptionUrl()->str(), "url");
  EXPECT_EQ(metadata->displayName()->str(), "name");
  EXPECT_EQ(metadata->displayFormat(), DisplayFormat_Hex);
  EXPECT_EQ(metadata->nodeClass(), NodeClass_Variable);
  EXPECT_EQ(metadata->unit()->str(), "mm");
  EXPECT_TRUE(metadata->operations()->read());
  EXPECT_TRUE(metadata->operations()->write());
  ASSERT_NE(metadata->references(), nullptr);
  EXPECT_EQ(metadata->references()->Get(0)->type()->str(), "readType");
  EXPECT_EQ(metadata->references()->Get(0)->targetAddress()->str(), "types/t");
  EXPECT_EQ(metadata->extensions()->Get(0)->key()->str(), "a.b");
  ASSERT_EQ(metadata->descriptions()->size(), 2u);
  // Descriptions are stored sorted by id and not in column order: the header names en first, yet
  // de comes out at index 0.
  EXPECT_EQ(metadata->descriptions()->Get(0)->id()->str(), "de");
  EXPECT_EQ(metadata->descriptions()->Get(1)->id()->str(), "en");
}

// Two columns of one name share their key: each cell is read from its own
// column, so the later non-empty cell wins and an empty later cell keeps
// the earlier one. Looked up by name, both would read one column.
TEST_F(MddbcLookup, ColumnsOfOneKeyKeepTheLaterNonEmptyCell) {
  // The fourth ";" of rest opens the first k column. Row a has x and then an empty cell, row b an
  // empty cell and then y, and row c has x and then y.
  load(kHeader + ";extensions.k;extensions.k\n" + row("a", "Variable", "true;false;false;false;true", "d", ";;;;x;") +
       "\n" + row("b", "Variable", "true;false;false;false;true", "d", ";;;;;y") + "\n" +
       row("c", "Variable", "true;false;false;false;true", "d", ";;;;x;y") + "\n");
  for (const auto& [address, value] : std::vector<std::pair<std::string, std::string>>{{"a", "x"}, {"b", "y"}, {"c", "y"}}) {
    Variant out;
    ASSERT_EQ(m_database.find(address, out), DlResult(DL_OK)) << address;
    const Metadata* metadata = GetMetadata(out.getData());
    ASSERT_NE(metadata->extensions(), nullptr) << address;
    // Two columns of one key must not leave two entries.
    ASSERT_EQ(metadata->extensions()->size(), 1u) << address;
    EXPECT_EQ(metadata->extensions()->Get(0)->key()->str(), "k") << address;
    EXPECT_EQ(metadata->extensions()->Get(0)->value()->str(), value) << address;
  }
}

// The layout of the written file.
class MddbcLayout : public MddbcTest {
 protected:
  // The returned pointer leads into m_bytes, so a second call makes the earlier root invalid. The
  // checks are EXPECT because ASSERT needs a function that returns void.
  const MetadataDB* root(const std::string& csv) {
    const test::ProgramRun run = compile(csv);
    EXPECT_EQ(run.status, 0) << run.err;
    m_bytes = readFile(output());
    flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size());
    EXPECT_TRUE(VerifyMetadataDBBuffer(verifier));
    // A FlatBuffers file starts with the four-byte root offset, followed by the four-byte file
    // identifier.
    EXPECT_EQ(m_bytes.compare(4, 4, "MDDB"), 0);
    return GetMetadataDB(m_bytes.data());
  }
  std::string m_bytes;
};

TEST_F(MddbcLayout, ChildrenSortedWildcardApartTextsAndOperationsStoredOnce) {
  const MetadataDB* db = root(kHeader + "\n" + row("p/B", "Node", "false;false;false;false;false", "same") + "\n" +
                              row("p/a", "Variable", "true;false;false;false;true", "same") + "\n" +
                              row("p/ab", "Variable", "true;false;false;false;true", "") + "\n" +
                              row("p/*", "Variable", "true;false;false;false;true", "") + "\n" +
                              row("p/*/q", "Variable", "true;false;false;false;true", "") + "\n");
  ASSERT_NE(db, nullptr);
  // The root stands for no segment: its name is empty, and the first segment of an address is one
  // of its children.
  EXPECT_EQ(db->name()->str(), "");
  EXPECT_EQ(db->metadata(), nullptr);
  EXPECT_EQ(db->wildcard(), nullptr);
  ASSERT_EQ(db->childs()->size(), 1u);
  const MetadataDB* p = db->childs()->Get(0);
  EXPECT_EQ(p->metadata(), nullptr);
  ASSERT_EQ(p->childs()->size(), 3u);
  // Names are ordered by byte value, so "B" comes before "a", and a prefix such as "a" before
  // "ab". The wildcard is not in this vector; it has a field of its own.
  EXPECT_EQ(p->childs()->Get(0)->name()->str(), "B");
  EXPECT_EQ(p->childs()->Get(1)->name()->str(), "a");
  EXPECT_EQ(p->childs()->Get(2)->name()->str(), "ab");
  ASSERT_NE(p->wildcard(), nullptr);
  EXPECT_EQ(p->wildcard()->name()->str(), "*");
  EXPECT_NE(p->wildcard()->metadata(), nullptr);
  ASSERT_NE(p->wildcard()->childs(), nullptr);
  EXPECT_EQ(p->wildcard()->childs()->Get(0)->name()->str(), "q");
  // A node without children has no vector at all rather than an empty one. The loop of the deep
  // address test ends on this.
  EXPECT_EQ(p->wildcard()->childs()->Get(0)->childs(), nullptr);

  const Metadata* big = p->childs()->Get(0)->metadata();
  const Metadata* a = p->childs()->Get(1)->metadata();
  const Metadata* ab = p->childs()->Get(2)->metadata();
  // One string per text, one operations table per combination.
  EXPECT_EQ(big->description(), a->description());
  EXPECT_EQ(ab->description(), ab->descriptionUrl());
  // Empty cells share even the empty name of the root.
  EXPECT_EQ(ab->description(), db->name());
  EXPECT_EQ(a->operations(), ab->operations());
  EXPECT_NE(a->operations(), big->operations());
  // Defaults are not stored: class Node, format Auto, browse true, the
  // other operations false.
  EXPECT_FALSE(has(big, Metadata::VT_NODECLASS));
  EXPECT_FALSE(has(big, Metadata::VT_DISPLAYFORMAT));
  EXPECT_FALSE(has(big, Metadata::VT_DISPLAYNAME));
  EXPECT_FALSE(has(big, Metadata::VT_UNIT));
  EXPECT_FALSE(has(big, Metadata::VT_REFERENCES));
  // The row of B sets browse to false, which differs from the default and has to be stored. For
  // "a" it is the other way round: browse is true and left out, read is true and stored.
  EXPECT_TRUE(has(big->operations(), AllowedOperations::VT_BROWSE));
  EXPECT_FALSE(has(big->operations(), AllowedOperations::VT_READ));
  EXPECT_FALSE(has(a->operations(), AllowedOperations::VT_BROWSE));
  EXPECT_TRUE(has(a, Metadata::VT_NODECLASS));
}

TEST_F(MddbcLayout, AddressWithRowAndChildrenCarriesBoth) {
  // "a" is both a row of its own and the parent of "a/b", so filing the second row must not
  // displace the metadata of the first.
  const MetadataDB* db = root(kHeader + "\n" + row("a") + "\n" + row("a/b") + "\n");
  const MetadataDB* a = db->childs()->Get(0);
  EXPECT_NE(a->metadata(), nullptr);
  ASSERT_NE(a->childs(), nullptr);
  EXPECT_NE(a->childs()->Get(0)->metadata(), nullptr);
}

TEST_F(MddbcTest, AddressWithFortyThousandSegmentsIsFiledLevelByLevel) {
  constexpr int kSegments = 40000;
  std::string deep;
  // Builds "s0/s1/.../s6/s0/..." so that neighbouring levels have different names and a level lost
  // or filed twice is noticed. Code that recursed once per segment would need 40000 nested calls.
  for (int i = 0; i < kSegments; ++i) deep += (i == 0 ? "s" : "/s") + std::to_string(i % 7);
  const test::ProgramRun run =
      compile(kHeader + "\n" + row(deep, "Variable", "true;false;false;false;true", "deep") + "\n" + row("x") + "\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string bytes = readFile(output());
  ASSERT_GE(bytes.size(), 12u);
  // Walked with a loop: the verifier would refuse this depth.
  const MetadataDB* node = GetMetadataDB(bytes.data());
  // Two rows give two children of the root, and the first segment "s0" sorts before "x".
  ASSERT_EQ(node->childs()->size(), 2u);
  EXPECT_EQ(node->childs()->Get(1)->name()->str(), "x");
  node = node->childs()->Get(0);
  // The node at depth 1 is the first segment, so the name expected inside the loop is "s" plus
  // (depth - 1) % 7. The loop stops on the node without children, where depth equals the number of
  // segments.
  int depth = 1;
  while (node->childs() != nullptr) {
    ASSERT_EQ(node->childs()->size(), 1u);
    EXPECT_EQ(node->metadata(), nullptr);
    EXPECT_EQ(node->name()->str(), "s" + std::to_string((depth - 1) % 7));
    node = node->childs()->Get(0);
    ++depth;
  }
  EXPECT_EQ(depth, kSegments);
  ASSERT_NE(node->metadata(), nullptr);
  EXPECT_EQ(node->metadata()->description()->str(), "deep");
  // The data layer's reader refuses a tree this deep instead of walking it.
  MetadataDatabase database;
  EXPECT_EQ(database.addDatabase("db", output()), DlResult(DL_TYPE_MISMATCH));
}

// Many rows, and one cell larger than the limit on its own: refused with a
// message before the buffer passes the limit, nothing written.
TEST(MddbGeneratorLimits, TableLargerThanTheBufferLimitIsRefusedWithAMessage) {
  std::string manyRows = kHeader + "\n";
  // Every row has its own name and description. Repeated texts would be stored once and might keep
  // the table under the limit.
  for (int i = 0; i < 2000; ++i) manyRows += row("node" + std::to_string(i), "Variable", "true;false;false;false;true", "text" + std::to_string(i)) + "\n";
  const std::string oneLargeCell =
      kHeader + "\n" + row("a", "Variable", "true;false;false;false;true", std::string(20000, 'x')) + "\n";
  for (const std::string& csv : {manyRows, oneLargeCell}) {
    TempDir dir("mddbgen");
    writeFile(dir.path() + "/in.csv", csv);
    MddbGenerator generator;
    // 16 * 1024 is the 16384 in the expected message. The single cell of 20000 characters exceeds
    // it alone, while the other table gets there by adding up small rows.
    MddbGeneratorTestAccess::setMaxBufferSize(generator, 16 * 1024);
    testing::internal::CaptureStderr();
    generator.readFile(dir.path() + "/in.csv");
    const std::string err = testing::internal::GetCapturedStderr();
    // The refusal counts once for the whole table and not once per row.
    EXPECT_EQ(generator.getErrors(), 1);
    EXPECT_NE(err.find("larger than one buffer can hold (16384 bytes)"), std::string::npos) << err;
    EXPECT_EQ(MddbGeneratorTestAccess::size(generator), 0u);
    // saveFile is called on purpose after the failure: it has to notice the error itself and
    // create nothing.
    generator.saveFile(dir.path() + "/out.mddb");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out.mddb"));
  }
}

TEST(MddbGeneratorRows, MoreThanTenThousandRowsKeepTheirAddresses) {
  TempDir dir("mddbgen");
  std::string csv = kHeader + "\n";
  // All rows are children of the one node "n". Sorted as text, "10000" comes before "9999", so the
  // stored order differs from the row order and a row mixed up on the way would return another
  // row's text.
  for (int i = 0; i < 12000; ++i) csv += row("n/" + std::to_string(i), "Variable", "true;false;false;false;true", "t" + std::to_string(i)) + "\n";
  writeFile(dir.path() + "/in.csv", csv);
  MddbGenerator generator;
  generator.readFile(dir.path() + "/in.csv");
  ASSERT_EQ(generator.getErrors(), 0);
  Variant value;
  // Hands the generator's buffer to the reader without a file in between. The error check above
  // has to come first, since the buffer is finished only when there were none.
  ASSERT_EQ(value.setFlatbuffers(MddbGeneratorTestAccess::data(generator), MddbGeneratorTestAccess::size(generator)),
            DlResult(DL_OK));
  MetadataDatabase database;
  ASSERT_EQ(database.addDatabase("db", value), DlResult(DL_OK));
  // The first and last row, and the two on either side of ten thousand.
  for (const int i : {0, 9999, 10000, 11999}) {
    Variant out;
    ASSERT_EQ(database.find("n/" + std::to_string(i), out), DlResult(DL_OK));
    EXPECT_EQ(GetMetadata(out.getData())->description()->str(), "t" + std::to_string(i));
  }
}

TEST(MddbGeneratorText, Utf8CheckAndKilobytes) {
  EXPECT_TRUE(MddbGenerator::utf8CheckIsValid(""));
  EXPECT_TRUE(MddbGenerator::utf8CheckIsValid("gr\xc3\xbc\xc3\x9f"));
  EXPECT_TRUE(MddbGenerator::utf8CheckIsValid("\xf4\x90\x80\x80"));  // above U+10FFFF is accepted
  EXPECT_TRUE(MddbGenerator::utf8CheckIsValid("\xc0\x80"));          // overlong is accepted
  // Refused are a continuation byte without a lead byte, a lead byte without its continuation, a
  // five-byte form, and a surrogate. The error case above uses the first surrogate, this one the
  // last.
  EXPECT_FALSE(MddbGenerator::utf8CheckIsValid("\x80"));
  EXPECT_FALSE(MddbGenerator::utf8CheckIsValid("\xc3"));
  EXPECT_FALSE(MddbGenerator::utf8CheckIsValid("\xf8\x80\x80\x80\x80"));
  EXPECT_FALSE(MddbGenerator::utf8CheckIsValid("\xed\xbf\xbf"));
  // 4092 / 1024 is 3.996: the digits are cut off after the second one, as rounding would give
  // "4.00".
  EXPECT_EQ(MddbGeneratorTestAccess::kilobytes(4092), "3.99");
  EXPECT_EQ(MddbGeneratorTestAccess::kilobytes(0), "0.00");
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(MddbGenerator::split("a,,b,", ","), (Pieces{"a", "", "b"}));
  // The text splits into two empty pieces and only the last is dropped.
  EXPECT_EQ(MddbGenerator::split(",", ","), (Pieces{""}));
}

}  // namespace
}  // namespace comm::datalayer
