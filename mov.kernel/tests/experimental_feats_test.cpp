/*
 * Checks how ExperimentalFeats reads experimental_features.json and answers lookups in the
 * features it found. The fixture gives each test its own directory and points one
 * ExperimentalFeats object at it; a test writes content there, calls tryToReadFile and then
 * compares readFeats, getLastError or typed values. Reading comes before the lookups, since these
 * work on the features of the last read. Several tests read repeatedly with the same object, so
 * they also pin down what survives from one read to the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "motion/core/cfg/experimental_feats.h"

using motion::core::cfg::ExperimentalFeats;
namespace fs = std::filesystem;

namespace {

class ExperimentalFeatsTest : public ::testing::Test {
 protected:
  // The process id and the test name go into the directory name, so test programs running at the
  // same time don't overwrite each other's file.
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("expfeats_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    feats.setFilePath(dir.string() + "/");
  }
  void TearDown() override { fs::remove_all(dir); }
  // Opening the stream truncates the file, so a second call replaces the content instead of adding
  // to it. The stream is closed on return, which puts the bytes on disk before the test reads
  // them. Binary mode keeps line feeds and the byte-order mark as given.
  void write(const std::string& content) {
    std::ofstream out(dir / "experimental_features.json", std::ios::binary);
    out << content;
  }
  fs::path dir;
  ExperimentalFeats feats;
};

TEST_F(ExperimentalFeatsTest, FilesThatAreRead) {
  // In the escapes case a known escape is translated and an unknown one only loses its backslash:
  // \t becomes a tab, while a\qb becomes aqb.
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> expected;
  } cases[] = {
      {"blanks only", " \n\t\n ", {}},
      {"byte-order mark", "\xEF\xBB\xBF{\"ExperimentalFeatures\": [\"a\"]}", {"a"}},
      {"two features", "{\n \"ExperimentalFeatures\" : [ \"NumberOfAxes=128\", \"x\" ]\n}", {"NumberOfAxes=128", "x"}},
      {"empty list", "{\"ExperimentalFeatures\":[]}", {}},
      {"escapes", R"({"ExperimentalFeatures":["a\tb","a\qb","say \"hi\"","back\\slash"]})",
       {"a\tb", "aqb", "say \"hi\"", "back\\slash"}},
      {"text after the brace", "{\"ExperimentalFeatures\":[\"a\"]} trailing [ junk", {"a"}},
  };
  // The same object reads all cases, so a read has to replace the list: "empty list" follows "two
  // features" and must yield nothing.
  for (const Case& c : cases) {
    write(c.content);
    EXPECT_TRUE(feats.tryToReadFile()) << c.what << ": " << feats.getLastError();
    EXPECT_EQ(feats.readFeats(), c.expected) << c.what;
  }
}

// SetUp creates only the directory, so there is no file to open. The result is the same as for a
// blank file: true and no features.
TEST_F(ExperimentalFeatsTest, MissingFileIsNoFailure) {
  EXPECT_TRUE(feats.tryToReadFile());
  EXPECT_TRUE(feats.readFeats().empty());
}

TEST_F(ExperimentalFeatsTest, MalformedFiles) {
  struct Case {
    const char* what;
    std::string content;
    std::string error;
  } cases[] = {
      {"comma after the last", "{\"ExperimentalFeatures\":[\"a\",]}",
       "Unexpected character ']' found (expected '\"') at line 1"},
      {"other key", "{\"Features\":[]}", "Unexpected string 'Features' found (expected 'ExperimentalFeatures') at line 1"},
      {"other key on the next line", "{\n  \"Features\":[]}",
       "Unexpected string 'Features' found (expected 'ExperimentalFeatures') at line 2"},
      {"truncated array", "{\"ExperimentalFeatures\":[\"a\"", "Unexpected end of file (expected ']')"},
      {"open string", "{\"ExperimentalFeatures\":[\"a", "Unexpected end of file (expected '\"')"},
      {"backslash at the end", "{\"ExperimentalFeatures\":[\"a\\", "Unexpected end of file (expected another character after '\\')"},
      {"line feed in a string", "{\"ExperimentalFeatures\":[\"a\nb\"]}",
       "Unexpected end of line in string at line (missing '\"')"},
      {"no comma", "{\"ExperimentalFeatures\":[\"a\"\n\"b\"]}",
       "Unexpected character '\"' found (expected ',' or ']') at line 2"},
      {"not an object", "[1]", "Unexpected character '[' found (expected '{') at line 1"},
  };
  for (const Case& c : cases) {
    write(c.content);
    EXPECT_FALSE(feats.tryToReadFile()) << c.what;
    EXPECT_EQ(feats.getLastError(), c.error) << c.what;
    // Some cases fail after "a" has been parsed, such as the truncated array. That entry must not
    // show up as a partial result.
    EXPECT_TRUE(feats.readFeats().empty()) << c.what;
  }
}

// Only an empty file clears the reason of an earlier failure; a missing
// file changes nothing but the features.
TEST_F(ExperimentalFeatsTest, TheLastErrorStaysUntilAnEmptyFileIsRead) {
  write("{\"ExperimentalFeatures\":[\"a\"]]");
  EXPECT_FALSE(feats.tryToReadFile());
  const std::string error = "Unexpected character ']' found (expected '}') at line 1";
  EXPECT_EQ(feats.getLastError(), error);
  fs::remove(dir / "experimental_features.json");
  EXPECT_TRUE(feats.tryToReadFile());
  // The read succeeded and the old message is still there, so callers have to go by the return
  // value and not by whether the text is empty.
  EXPECT_EQ(feats.getLastError(), error);
  write("{\"ExperimentalFeatures\":[\"a\"]}");
  EXPECT_TRUE(feats.tryToReadFile());
  EXPECT_EQ(feats.getLastError(), error);
  EXPECT_EQ(feats.readFeats(), std::vector<std::string>{"a"});
  // Blanks and line feeds alone count as an empty file. This read also drops the feature "a" of
  // the read before.
  write(" \n ");
  EXPECT_TRUE(feats.tryToReadFile());
  EXPECT_EQ(feats.getLastError(), "");
  EXPECT_TRUE(feats.readFeats().empty());
}

// Without a directory the file is looked for below SNAP_COMMON, and the
// directory found stays for later calls.
TEST_F(ExperimentalFeatsTest, WithoutADirectoryTheFileIsBelowSnapCommon) {
  const char* old = std::getenv("SNAP_COMMON");
  // The value is copied because setenv may invalidate what getenv returned. Later, old serves only
  // to tell whether the variable was set.
  const std::string saved = old != nullptr ? old : "";
  const fs::path motion = dir / "solutions" / "activeConfiguration" / "motion";
  fs::create_directories(motion);
  {
    std::ofstream out(motion / "experimental_features.json", std::ios::binary);
    out << "{\"ExperimentalFeatures\":[\"NumberOfAxes=8\"]}";
  }
  ::setenv("SNAP_COMMON", dir.string().c_str(), 1);
  // The fixture's object already has a directory, so a new one is needed to reach the lookup
  // through the environment.
  ExperimentalFeats derived;
  EXPECT_TRUE(derived.tryToReadFile()) << derived.getLastError();
  ::setenv("SNAP_COMMON", "/nonexistent-d40c", 1);
  // A true result proves little here, as an absent file gives true as well. Only the feature list
  // below shows that the first directory was used again.
  EXPECT_TRUE(derived.tryToReadFile());
  EXPECT_EQ(derived.readFeats(), std::vector<std::string>{"NumberOfAxes=8"}) << "the directory stays";
  // Later tests in this process see the same environment, so it is put back. The checks above are
  // EXPECTs, which let a failing test get this far.
  if (old != nullptr) {
    ::setenv("SNAP_COMMON", saved.c_str(), 1);
  } else {
    ::unsetenv("SNAP_COMMON");
  }
}

TEST_F(ExperimentalFeatsTest, SizeLimit) {
  std::string content = "{\"ExperimentalFeatures\":[\"a\"]}";
  // Padding after the closing brace is ignored by the parser, so only the size counts: 1000000
  // bytes are accepted and 1000001 are refused.
  content.resize(1000000, ' ');
  write(content);
  EXPECT_TRUE(feats.tryToReadFile()) << feats.getLastError();
  content.push_back(' ');
  write(content);
  EXPECT_FALSE(feats.tryToReadFile());
  // rfind with position 0 can match only at the start, which makes this a prefix test. The rest of
  // the message is left open.
  EXPECT_EQ(feats.getLastError().rfind("Experimental features file too large: '", 0), 0u);
}

TEST_F(ExperimentalFeatsTest, TypedLookup) {
  write(R"({"ExperimentalFeatures":["NumberOfAxes=64","Other = 7","Blank=7 ","Bad=abc","Huge=99999999999999999999",)"
        R"("NoValue","Twice=x","Twice=3","Again=4","Again=5"]})");
  ASSERT_TRUE(feats.tryToReadFile());
  std::uint32_t n = 0;
  EXPECT_TRUE(feats.findAndParseTypedFeat("NumberOfAxes", n));
  EXPECT_EQ(n, 64u);
  EXPECT_TRUE(feats.findAndParseTypedFeat("Other", n));
  EXPECT_EQ(n, 7u);
  EXPECT_TRUE(feats.findAndParseTypedFeat("Again", n)) << "the first entry of a name is taken";
  EXPECT_EQ(n, 4u);
  // 5 differs from the last value found, 4, so a failed lookup that still wrote to n would be
  // noticed at the end.
  n = 5;
  EXPECT_FALSE(feats.findAndParseTypedFeat("Blank", n)) << "a blank after the number is a character";
  EXPECT_FALSE(feats.findAndParseTypedFeat("Bad", n));
  EXPECT_FALSE(feats.findAndParseTypedFeat("Huge", n));
  EXPECT_FALSE(feats.findAndParseTypedFeat("NoValue", n));
  // "Number" is only the beginning of "NumberOfAxes"; the whole name before the equals sign has to
  // match.
  EXPECT_FALSE(feats.findAndParseTypedFeat("Number", n));
  EXPECT_FALSE(feats.findAndParseTypedFeat("Twice", n)) << "a later entry of the same name is not looked at";
  EXPECT_EQ(n, 5u);
}

}  // namespace
