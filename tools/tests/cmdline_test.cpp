#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <memory>
#include <new>
#include <stdexcept>

#include "CmdLine.h"

namespace {

struct ParseCase {
  const char* name;
  std::vector<std::wstring> args;  // without the program's name
  int32_t result;
  // Expected record: switch -> arguments.
  std::map<std::wstring, std::vector<std::wstring>> record;
};

class CmdLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CmdLineParse, RecordsSwitchesAndTheirArguments) {
  const ParseCase& c = GetParam();
  std::vector<const wchar_t*> argv{L"prog"};
  for (const std::wstring& arg : c.args) argv.push_back(arg.c_str());
  CCmdLine line;
  EXPECT_EQ(line.SplitLine(static_cast<int32_t>(argv.size()), argv.data()), c.result);
  std::map<std::wstring, std::vector<std::wstring>> got;
  for (const auto& [name, param] : line.switches) got[name] = param.arguments;
  EXPECT_EQ(got, c.record);
}

const ParseCase kParseCases[] = {
    {"NoArguments", {}, 0, {}},
    {"ArgumentsBeforeFirstSwitchDropped", {L"a", L"b", L"-x"}, 1, {{L"-x", {}}}},
    {"ListsPerSwitch", {L"-a", L"x", L"y", L"-b", L"-c", L"z"}, 3, {{L"-a", {L"x", L"y"}}, {L"-b", {}}, {L"-c", {L"z"}}}},
    {"SwitchAfterSwitchGetsNoArgument", {L"-v", L"-p", L"x"}, 2, {{L"-v", {}}, {L"-p", {L"x"}}}},
    {"EmptyFirstArgumentTakenAndDropped", {L"-x", L"", L"y"}, 1, {{L"-x", {L"y"}}}},
    {"EmptyLaterArgumentAppended", {L"-x", L"y", L""}, 1, {{L"-x", {L"y", L""}}}},
    {"NegativeNumberIsArgument", {L"-x", L"-5", L"-7"}, 1, {{L"-x", {L"-5", L"-7"}}}},
    {"SlashQuestionAndDashAloneAreNoSwitches", {L"/?", L"-"}, 0, {}},
    {"RepeatedSwitchKeepsFirstList", {L"-x", L"a", L"-x", L"b", L"c"}, 1, {{L"-x", {L"a", L"c"}}}},
    {"DoubleDashIsSwitch", {L"--help", L"-?"}, 2, {{L"--help", {}}, {L"-?", {}}}},
    {"CaseSensitive", {L"-Path", L"x"}, 1, {{L"-Path", {L"x"}}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CmdLineParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing switch or argument is thrown as the int 0; the safe lookup
// answers the default instead.
TEST(CmdLineLookup, MissingArgumentThrowsZeroAndTheSafeLookupGivesTheDefault) {
  const wchar_t* argv[] = {L"prog", L"-last", L"-one", L"v"};
  CCmdLine line;
  ASSERT_EQ(line.SplitLine(4, argv), 2);
  EXPECT_TRUE(line.HasSwitch(L"-last"));
  EXPECT_EQ(line.GetArgumentCount(L"-last"), 0);
  EXPECT_EQ(line.GetArgumentCount(L"-none"), -1);
  EXPECT_FALSE(line.HasSwitch(L"-path"));
  EXPECT_FALSE(line.HasSwitch(nullptr));
  EXPECT_EQ(line.GetArgument(L"-one", 0), L"v");
  EXPECT_EQ(line.GetSafeArgument(L"-one", 0, L"dflt"), L"v");

  struct Missing {
    const wchar_t* name;
    int32_t index;
  };
  for (const Missing m : {Missing{L"-last", 0}, Missing{L"-one", -1}, Missing{L"-one", 1}, Missing{L"-none", 0},
                          Missing{L"-One", 0}, Missing{nullptr, 0}}) {
    SCOPED_TRACE(testing::Message() << (m.name != nullptr ? m.name : L"(null)") << " " << m.index);
    int thrown = -1;
    try {
      line.GetArgument(m.name, m.index);
    } catch (int value) {
      thrown = value;
    }
    EXPECT_EQ(thrown, 0);
    EXPECT_EQ(line.GetSafeArgument(m.name, m.index, L"dflt"), L"dflt");
    EXPECT_EQ(line.GetSafeArgument(m.name, m.index, nullptr), L"");
  }
}

TEST(CmdLineLookup, SecondSplitForgetsTheFirst) {
  const wchar_t* first[] = {L"prog", L"-a", L"x"};
  const wchar_t* second[] = {L"prog", L"-b"};
  CCmdLine line;
  line.SplitLine(3, first);
  EXPECT_EQ(line.SplitLine(2, second), 1);
  EXPECT_FALSE(line.HasSwitch(L"-a"));
  EXPECT_TRUE(line.HasSwitch(L"-b"));
}

TEST(CmdLineBytes, ConvertsUnderTheLocaleAndRefusesWhatDoesNotConvert) {
  const char* good[] = {"prog", "-in", "a b.csv"};
  CCmdLine line;
  ASSERT_EQ(line.SplitLine(3, good), 1);
  EXPECT_EQ(line.GetSafeArgument(L"-in", 0, nullptr), L"a b.csv");

  // The earlier record stays when an argument cannot be taken.
  const char* negative[] = {"prog"};
  EXPECT_THROW(line.SplitLine(-1, negative), std::bad_array_new_length);
  EXPECT_TRUE(line.HasSwitch(L"-in"));

  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  const char* invalid[] = {"prog", "-in", "\xff\xfe"};
  try {
    line.SplitLine(3, invalid);
    ADD_FAILURE() << "an argument that does not convert was taken";
  } catch (const std::range_error& refused) {
    EXPECT_NE(std::string(refused.what()).find("argument 2"), std::string::npos) << refused.what();
  }
  EXPECT_TRUE(line.HasSwitch(L"-in"));
  const char* umlaut[] = {"prog", "-in", "gr\xc3\xbc\xc3\x9f"};
  ASSERT_EQ(line.SplitLine(3, umlaut), 1);
  const std::wstring wide = line.GetSafeArgument(L"-in", 0, nullptr);
  EXPECT_EQ(wide, L"gr\u00fc\u00df");
  // Back to bytes: sized by the conversion, four characters in six bytes.
  std::string bytes;
  ASSERT_TRUE(wideToBytes(wide, bytes));
  EXPECT_EQ(bytes, "gr\xc3\xbc\xc3\x9f");
  std::setlocale(LC_CTYPE, "C");
  EXPECT_FALSE(wideToBytes(wide, bytes));
  std::setlocale(LC_CTYPE, saved.c_str());
}

struct LineCase {
  const char* name;
  std::wstring line;
  std::vector<std::wstring> tokens;
};

class CmdLineSingle : public ::testing::TestWithParam<LineCase> {};

TEST_P(CmdLineSingle, SplitsTokensAtSpacesAndQuotes) {
  // Tokens become switches and arguments: read them back through a switch
  // that takes every token as argument.
  std::wstring text = L"-all " + GetParam().line;
  CCmdLine line;
  ASSERT_EQ(line.SplitLine(text.data()), 1);
  std::vector<std::wstring> got;
  for (int32_t i = 0; i < line.GetArgumentCount(L"-all"); ++i) got.push_back(line.GetSafeArgument(L"-all", i, nullptr));
  EXPECT_EQ(got, GetParam().tokens);
}

const LineCase kLineCases[] = {
    {"RunsOfSpaces", L"  a   b  ", {L"a", L"b"}},
    {"QuotedWithSpaceThenAdjacent", L"\"b c\"d e", {L"b c", L"d", L"e"}},
    {"UnclosedQuoteRunsToEnd", L"\"b c", {L"b c"}},
    {"QuoteInsideTokenIsOrdinary", L"a\"b", {L"a\"b"}},
    {"TabIsOrdinary", L"a\tb", {L"a\tb"}},
    // The first token after -all is its first argument: an empty one is
    // dropped there, later ones are kept.
    {"TwoQuotesGiveAnEmptyToken", L"a \"\" b \"\"\"\"", {L"a", L"", L"b", L"", L""}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CmdLineSingle, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CmdLineSingleLine, SwitchesOfALineAndTheOwnPath) {
  std::wstring text = L"  -a  \"b c\"d e";
  CCmdLine line;
  ASSERT_EQ(line.SplitLine(text.data()), 1);
  EXPECT_EQ(line.GetArgumentCount(L"-a"), 3);
  EXPECT_EQ(line.GetSafeArgument(L"-a", 0, nullptr), L"b c");
  std::unique_ptr<wchar_t[]> self(get_selfpath());
  ASSERT_NE(self, nullptr);
  EXPECT_NE(std::wstring(self.get()).find(L"tools_cmdline_tests"), std::wstring::npos);
}

// Run only by the test below, from a copy of this program in a folder whose
// name the start-up C locale cannot convert.
TEST(CmdLineSelfPath, DISABLED_PathThatDoesNotConvertGivesNull) { EXPECT_EQ(get_selfpath(), nullptr); }

// The conversion of such a path fails part way: handing out the buffer would
// hand out a text without its end.
TEST(CmdLineSelfPath, PathThatDoesNotConvertGivesNoText) {
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = std::string(tmp != nullptr ? tmp : "/tmp") + "/cmdline-" + std::to_string(::getpid());
  const std::filesystem::path folder = base / "gr\xc3\xbc\xc3\x9f";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file("/proc/self/exe", folder / "copy");
  std::filesystem::permissions(folder / "copy", std::filesystem::perms::owner_all);
  const std::string command = "'" + (folder / "copy").string() +
                              "' --gtest_also_run_disabled_tests --gtest_filter=CmdLineSelfPath.DISABLED_* >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  std::filesystem::remove_all(base);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
