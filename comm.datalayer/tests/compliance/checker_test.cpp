// The checker's walk, report forwarding, ignore list and schema-folder
// comparison, over the counting fake client and real temporary folders.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "comm/datalayer/compliance_checker.h"
#include "compliance_fixture.h"
#include "rules.h"
#include "support/environment.h"
#include "testing/build_path.h"

namespace comm::datalayer::compliance_test {
namespace {

using Line = std::tuple<ComplianceChecker::Target, std::string, std::string>;
namespace fs = std::filesystem;

class CheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initRules();
    m_checker.setLogCallback([this](ComplianceChecker::Target target, const std::string& address, const std::string& text) {
      lines.emplace_back(target, address, text);
    });
  }
  // A tree without findings: the root and "f" are Folders, "f/v" a Variable.
  void cleanTree() {
    const Md folder = Md().cls(NodeClass_Folder).ops(false, false, false, false, true);
    client.meta("", folder).kids("", {"f"});
    client.meta("f", folder).kids("f", {"v"});
    Variant value;
    value.setValue(int32_t{1});
    client.meta("f/v", Md()).value("f/v", value);
  }
  size_t count(ComplianceChecker::Target target) const {
    size_t n = 0;
    for (const Line& line : lines) n += std::get<0>(line) == target ? 1 : 0;
    return n;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Line& line : lines) out.push_back(std::get<2>(line));
    return out;
  }

  TreeClient client;
  ComplianceChecker m_checker{nullptr};
  std::vector<Line> lines;
};

TEST_F(CheckerTest, CleanTreeGivesNoReportAndVerboseNamesEveryNodeDepthFirst) {
  cleanTree();
  ComplianceCheckerTestAccess::check(m_checker, &client, "");
  EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : std::get<2>(lines[0]));
  EXPECT_EQ(m_checker.getPathCount(), 3u);

  m_checker.setVerbose(true);
  ComplianceCheckerTestAccess::check(m_checker, &client, "");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], Line(ComplianceChecker::Message, "", ""));
  EXPECT_EQ(lines[1], Line(ComplianceChecker::Message, "f", ""));
  EXPECT_EQ(lines[2], Line(ComplianceChecker::Message, "f/v", ""));
}

TEST_F(CheckerTest, MissingStartNodeIsCountedAndReported) {
  ComplianceCheckerTestAccess::check(m_checker, &client, "gone");
  EXPECT_EQ(m_checker.getPathCount(), 1u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Rule0001: metadata does not exist",
                                               "Rule0003: metadata is not from type types/datalayer/metadata",
                                               "Rule0407: Top level must be a folder"}));
  for (const Line& line : lines) EXPECT_EQ(std::get<1>(line), "gone");
}

TEST_F(CheckerTest, RuleTextsArePrefixedWithTheirPaddedId) {
  const auto forward = m_checker.logCallback();
  forward(ComplianceChecker::Error, 7, "x");
  forward(ComplianceChecker::Warning, 12345, "y");
  forward(ComplianceChecker::Message, 0, "z");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Rule0007: x", "Rule12345: y", "z"}));
}

TEST_F(CheckerTest, WithoutReportFunctionNothingIsReported) {
  ComplianceChecker quiet(nullptr);
  ComplianceCheckerTestAccess::check(quiet, &client, "gone");
  quiet.printRules(false);
  EXPECT_EQ(quiet.getPathCount(), 1u);
}

TEST_F(CheckerTest, PrintRulesListsEveryRuleWithTheEmptyAddress) {
  cleanTree();
  ComplianceCheckerTestAccess::check(m_checker, &client, "f/v");
  lines.clear();
  m_checker.printRules(true);
  ASSERT_EQ(lines.size(), 59u);
  EXPECT_EQ(std::get<2>(lines[0]), "\nList of all rules");
  EXPECT_EQ(std::get<2>(lines[1]), "Rule0001: Metadata must exists");
  EXPECT_EQ(std::get<2>(lines[58]), "Rule0803: Types in types/events must derive from each other (if subtype)");
  for (const Line& line : lines) EXPECT_EQ(std::get<1>(line), "");
  EXPECT_EQ(m_checker.getRulesCount(), 58u);
}

struct IgnoreCase {
  const char* name;
  ComplianceChecker::IgnoreList list;
  // Addresses at which rule 5 still reports (nodes "a" and "a/b").
  std::vector<std::string> reported;
};

class CheckerIgnore : public CheckerTest, public ::testing::WithParamInterface<IgnoreCase> {};

TEST_P(CheckerIgnore, DropsTheRulesReportsWhereAPatternMatchesTheWholeAddress) {
  client.meta("a", Md().cls(NodeClass_Node)).kids("a", {"b"});
  client.meta("a/b", Md().cls(NodeClass_Node));
  m_checker.setIgnoreList(GetParam().list);
  ComplianceCheckerTestAccess::check(m_checker, &client, "a");
  std::vector<std::string> reported;
  for (const Line& line : lines) {
    if (std::get<2>(line).rfind("Rule0005: ", 0) == 0) reported.push_back(std::get<1>(line));
  }
  EXPECT_EQ(reported, GetParam().reported);
}

const IgnoreCase kIgnoreCases[] = {
    {"NoList", {}, {"a", "a/b"}},
    {"EmptySetSilencesEverywhere", {{5, {}}}, {}},
    {"OtherRuleOnly", {{6, {}}}, {"a", "a/b"}},
    {"PlainAddressOnlyThatNode", {{5, {"a"}}}, {"a/b"}},
    {"BelowButNotAtTheNode", {{5, {"a/.*"}}}, {"a"}},
    {"PartialMatchIsNoMatch", {{5, {"b"}}}, {"a", "a/b"}},
    {"InvalidPatternMatchesNothing", {{5, {"[a", "a/b"}}}, {"a"}},
    {"EmptyPatternMatchesNoNamedNode", {{5, {""}}}, {"a", "a/b"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CheckerIgnore, ::testing::ValuesIn(kIgnoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A pattern that is no valid expression is compiled only when a report of
// its rule comes up; it matches nothing, is never reported and does not
// end the check.
TEST_F(CheckerTest, InvalidPatternIsNeitherReportedNorFatal) {
  client.meta("a", Md().cls(NodeClass_Node)).kids("a", {"b"});
  client.meta("a/b", Md().cls(NodeClass_Node));
  m_checker.setIgnoreList({{5, {"[a", "(b"}}, {6, {"[x"}}});
  ComplianceCheckerTestAccess::check(m_checker, &client, "a");
  EXPECT_EQ(m_checker.getPathCount(), 2u);
  size_t rule5 = 0;
  for (const Line& line : lines) {
    EXPECT_EQ(std::get<2>(line).find("regular expression"), std::string::npos) << std::get<2>(line);
    rule5 += std::get<2>(line).rfind("Rule0005: ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(rule5, 2u);
}

// Addresses from the target and patterns beyond 4096 bytes match nothing
// instead of overflowing the stack in the regular expression.
TEST_F(CheckerTest, LongAddressOrPatternMatchesNothing) {
  const std::string atBound(4096 - 2, 'b');
  const std::string beyond(200000, 'c');
  client.meta("a", Md().cls(NodeClass_Node)).kids("a", {atBound, beyond});
  client.meta("a/" + atBound, Md().cls(NodeClass_Node));
  client.meta("a/" + beyond, Md().cls(NodeClass_Node));
  m_checker.setIgnoreList({{5, {"a/.*", std::string(200000, 'a')}}});
  ComplianceCheckerTestAccess::check(m_checker, &client, "a");
  std::vector<std::string> reported;
  for (const Line& line : lines) {
    if (std::get<2>(line).rfind("Rule0005: ", 0) == 0) reported.push_back(std::get<1>(line));
  }
  EXPECT_EQ(reported, (std::vector<std::string>{"a", "a/" + beyond}));
}

// Answers every browse with one child: a tree that contains itself.
class EndlessClient : public TreeClient {
 public:
  DlResult browseSync(const std::string& address, Variant* data, const std::string& token) override {
    TreeClient::browseSync(address, data, token);
    *data = stringsValue({"x"});
    return DL_OK;
  }
};

TEST_F(CheckerTest, WalkStopsAtTheDepthLimitWithAWarningAtTheCut) {
  EndlessClient endless;
  ComplianceCheckerTestAccess::setMaxDepth(m_checker, 4);
  ComplianceCheckerTestAccess::check(m_checker, &endless, "");
  EXPECT_EQ(m_checker.getPathCount(), 5u);
  ASSERT_FALSE(lines.empty());
  const Line& last = lines.back();
  EXPECT_EQ(std::get<0>(last), ComplianceChecker::Warning);
  EXPECT_EQ(std::get<1>(last), "x/x/x/x");
  EXPECT_EQ(std::get<2>(last).find("Rule"), std::string::npos);

  lines.clear();
  ComplianceCheckerTestAccess::setMaxDepth(m_checker, ComplianceCheckerTestAccess::kDefaultMaxDepth);
  ComplianceCheckerTestAccess::check(m_checker, &endless, "");
  EXPECT_EQ(m_checker.getPathCount(), ComplianceCheckerTestAccess::kDefaultMaxDepth + 1);
}

// Two data layers that serve each other as remotes: local layer A forwards
// "b" and "b2" to layer B, and B serves A as "a" (a reverse connection), so
// A's tree holds B's, which holds A's again, without end.
class RemoteLoopClient : public TreeClient {
 public:
  RemoteLoopClient() {
    const Md folder = Md().cls(NodeClass_Folder).ops(false, false, false, false, true);
    for (const std::string layer : {"", "B:"}) {
      const std::string other = layer.empty() ? "b" : "a";
      meta(layer, folder).kids(layer, {"datalayer", "devices", "zz"});
      meta(layer + "datalayer", folder).kids(layer + "datalayer", {"curvemq"});
      meta(layer + "datalayer/curvemq", folder).kids(layer + "datalayer/curvemq", {"publickey"});
      Variant identity;
      identity.setValue(std::string(layer.empty() ? "key of A" : "key of B"));
      meta(layer + "datalayer/curvemq/publickey", Md()).value(layer + "datalayer/curvemq/publickey", identity);
      meta(layer + "devices", folder).kids(layer + "devices", {"remotes"});
      const std::vector<std::string> remotes =
          layer.empty() ? std::vector<std::string>{"b", "b2"} : std::vector<std::string>{"a"};
      meta(layer + "devices/remotes", folder).kids(layer + "devices/remotes", remotes);
      meta(layer + "zz", folder);
    }
  }
  DlResult readSync(const std::string& address, Variant* data, const std::string& token) override {
    return TreeClient::readSync(node(address), data, token);
  }
  DlResult browseSync(const std::string& address, Variant* data, const std::string& token) override {
    const std::string at = node(address);
    // A remote's node lists the root of the layer behind it.
    if (at == "devices/remotes/b" || at == "devices/remotes/b2") return TreeClient::browseSync("B:", data, token);
    if (at == "B:devices/remotes/a") return TreeClient::browseSync("", data, token);
    return TreeClient::browseSync(at, data, token);
  }
  DlResult metadataSync(const std::string& address, Variant* data, const std::string& token) override {
    const std::string at = node(address);
    const bool mount = at == "devices/remotes/b" || at == "devices/remotes/b2" || at == "B:devices/remotes/a";
    return TreeClient::metadataSync(mount ? (at[0] == 'B' ? "B:devices" : "devices") : at, data, token);
  }
  // The node an address reaches: "B:" and its address in B for B's nodes.
  static std::string node(const std::string& address) {
    std::string layer;
    std::string rest = address;
    for (bool moved = true; moved;) {
      moved = false;
      for (const std::string mount : {"devices/remotes/b/", "devices/remotes/b2/", "devices/remotes/a/"}) {
        const bool fromA = mount != "devices/remotes/a/";
        if ((layer.empty() == fromA) && rest.rfind(mount, 0) == 0) {
          rest.erase(0, mount.size());
          layer = fromA ? "B:" : "";
          moved = true;
          break;
        }
      }
    }
    return layer + rest;
  }
};

TEST_F(CheckerTest, EachDataLayerBehindRemotesIsWalkedOnce) {
  RemoteLoopClient loop;
  std::vector<std::string> walked;
  m_checker.setVerbose(true);
  ComplianceCheckerTestAccess::check(m_checker, &loop, "");
  for (const Line& line : lines) {
    if (std::get<0>(line) == ComplianceChecker::Message && std::get<2>(line).empty()) walked.push_back(std::get<1>(line));
  }
  const std::string skipped = "data layer checked already (remote loop), not entered again";
  // A's nodes, B's nodes behind "b", and the remotes that lead back: "b2"
  // (B again) and B's "a" (A again) are checked but not entered.
  EXPECT_EQ(walked, (std::vector<std::string>{
                        "", "datalayer", "datalayer/curvemq", "datalayer/curvemq/publickey", "devices",
                        "devices/remotes", "devices/remotes/b", "devices/remotes/b/datalayer",
                        "devices/remotes/b/datalayer/curvemq", "devices/remotes/b/datalayer/curvemq/publickey",
                        "devices/remotes/b/devices", "devices/remotes/b/devices/remotes",
                        "devices/remotes/b/devices/remotes/a", "devices/remotes/b/zz", "devices/remotes/b2", "zz"}));
  EXPECT_EQ(m_checker.getPathCount(), walked.size());
  std::vector<std::string> notEntered;
  for (const Line& line : lines) {
    if (std::get<2>(line) == skipped) notEntered.push_back(std::get<1>(line));
  }
  EXPECT_EQ(notEntered, (std::vector<std::string>{"devices/remotes/b/devices/remotes/a", "devices/remotes/b2"}));
  EXPECT_EQ(count(ComplianceChecker::Warning), 0u);
}

TEST_F(CheckerTest, AStartInsideARemoteTakesThatRemotesLayerAsWalked) {
  RemoteLoopClient loop;
  struct Case {
    std::string start;
    uint64_t paths;
  };
  // Inside B: B's devices, remotes and "a", which leads to A's eight nodes
  // (its "b" and "b2" lead back to B). From the forward's own node on A: it
  // and B's seven nodes, whose "a" leads back to A.
  for (const Case& c : {Case{"devices/remotes/b/devices", 3 + 8}, Case{"devices/remotes/b", 1 + 7}}) {
    lines.clear();
    ComplianceCheckerTestAccess::check(m_checker, &loop, c.start);
    EXPECT_EQ(m_checker.getPathCount(), c.paths) << c.start;
    EXPECT_EQ(count(ComplianceChecker::Warning), 0u) << c.start;
  }
}

// Over TCP a client counts as connected until the broker refuses its key:
// the first answer then tells the check that it has no connection, and the
// path count of the run before stays.
TEST_F(CheckerTest, ConnectionLostAtTheFirstRequestIsAFailedConnection) {
  cleanTree();
  ComplianceCheckerTestAccess::check(m_checker, &client, "");
  ASSERT_EQ(m_checker.getPathCount(), 3u);
  client.connected = false;
  client.browseValue("", Variant(), DL_CLIENT_NOT_CONNECTED);
  ComplianceCheckerTestAccess::check(m_checker, &client, "");
  // The report keeps the address last visited by the run before.
  EXPECT_EQ(lines, (std::vector<Line>{{ComplianceChecker::Error, "f/v", " ... failed"}}));
  EXPECT_EQ(m_checker.getPathCount(), 3u);
  // Answered so while connected, it is a node's answer like any other.
  lines.clear();
  client.connected = true;
  ComplianceCheckerTestAccess::check(m_checker, &client, "");
  EXPECT_EQ(m_checker.getPathCount(), 1u);
}

TEST_F(CheckerTest, OddBrowseAnswersAreLeavesNotCrashes) {
  client.meta("", Md().cls(NodeClass_Folder).ops(false, false, false, false, true));
  client.kids("", {"", "a/b", "ok", "*"});
  Variant single;
  single.setValue(std::string("child"));
  client.browseValue("ok", single);  // a single string: no children for the walk
  client.browseValue("*", flatbuffersValue(std::string(40, '\0')));
  client.kids("a/b", {"c"});  // a name with a slash is walked like any other
  ComplianceCheckerTestAccess::check(m_checker, &client, "");
  // The root, its four names and the child of "a/b"; nothing below the
  // empty name, which names the root again.
  EXPECT_EQ(m_checker.getPathCount(), 6u);
  EXPECT_EQ(client.browses.count("a/b/c"), 1u);
  EXPECT_EQ(client.browses.count("ok/child"), 0u);
  // "*" is a node like any other: its own entry, not a pattern.
  EXPECT_EQ(client.metadatas["*"], 1);
  EXPECT_EQ(client.metadatas["ok"], 1);
}

TEST_F(CheckerTest, ManyChildrenAreWalkedOnce) {
  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) names.push_back("n" + std::to_string(i));
  client.meta("", Md().cls(NodeClass_Folder).ops(false, false, false, false, true)).kids("", names);
  m_checker.setIgnoreList({{1, {}}, {3, {}}});
  ComplianceCheckerTestAccess::check(m_checker, &client, "");
  EXPECT_EQ(m_checker.getPathCount(), 100001u);
  EXPECT_EQ(client.metadatas.size(), 100001u);
}

TEST_F(CheckerTest, WholeCheckCostsOneRequestOfEachKindPerAddress) {
  const Md folder = Md().cls(NodeClass_Folder).ops(false, false, false, false, true);
  client.meta("", folder).kids("", {"f", "types"});
  client.meta("f", folder).kids("f", {"c", "p"});
  client.meta("f/c", Md().cls(NodeClass_Collection)).kids("f/c", {"a", "b"});
  client.meta("f/c/a", Md().ref("readType", "types/t"));
  client.meta("f/c/b", Md().ref("readType", "types/t").ref("writeType", "types/u"));
  client.meta("f/p", Md().cls(NodeClass_Program)).kids("f/p", {"r"});
  client.meta("f/p/r", Md().cls(NodeClass_Resource));
  client.meta("types", folder).kids("types", {"t"});
  client.meta("types/t", Md().cls(NodeClass_Type));
  ComplianceCheckerTestAccess::check(m_checker, &client, "");
  for (const auto* counts : {&client.reads, &client.browses, &client.metadatas}) {
    for (const auto& [address, n] : *counts) EXPECT_EQ(n, 1) << address;
  }
  EXPECT_EQ(client.metadatas.count("types/u"), 1u);
}

// Folders of compiled schemas.
class CheckerFolders : public CheckerTest {
 protected:
  std::string dir(const std::string& name) {
    const std::string path = m_tmp.path() + "/" + name;
    fs::create_directories(path);
    return path;
  }
  void put(const std::string& folder, const std::string& name, const std::string& schema) {
    fs::copy_file(std::string(testing_support::buildPath(COMPLIANCE_BFBS_DIR)) + "/" + schema + ".bfbs", folder + "/" + name,
                  fs::copy_options::overwrite_existing);
  }
  void write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  std::vector<std::string> findings() const {
    std::vector<std::string> out;
    for (const Line& line : lines) {
      if (std::get<0>(line) != ComplianceChecker::Message) out.push_back(std::get<2>(line));
    }
    return out;
  }
  test::TempDir m_tmp{"compat"};
};

TEST_F(CheckerFolders, CompatibleFoldersGiveOnlyMessages) {
  const std::string oldDir = dir("old");
  const std::string newDir = dir("new");
  put(oldDir, "item.bfbs", "compat_base");
  put(newDir, "item.bfbs", "compat_added");
  m_checker.checkCompatible(oldDir, newDir);
  EXPECT_TRUE(findings().empty());
  EXPECT_EQ(m_checker.getPathCount(), 1u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(std::get<1>(lines[0]), oldDir);
  EXPECT_EQ(std::get<1>(lines[1]), oldDir + "/item.bfbs");
}

TEST_F(CheckerFolders, IncompatibleMissingAndReplacedEntriesAreReported) {
  const std::string oldDir = dir("old");
  const std::string newDir = dir("new");
  put(oldDir, "changed.bfbs", "compat_base");
  put(newDir, "changed.bfbs", "compat_changed_type");
  put(oldDir, "renamed.bfbs", "compat_base");
  put(newDir, "renamed.bfbs", "compat_renamed");
  put(oldDir, "missing.bfbs", "compat_base");
  put(oldDir, "folder.bfbs", "compat_base");
  dir("new/folder.bfbs");
  m_checker.checkCompatible(oldDir, newDir);
  std::map<std::string, std::string> byEntry;
  for (const Line& line : lines) {
    if (std::get<0>(line) != ComplianceChecker::Message) byEntry[fs::path(std::get<1>(line)).filename()] = std::get<2>(line);
  }
  ASSERT_EQ(byEntry.size(), 4u);
  EXPECT_EQ(byEntry["changed.bfbs"].rfind("\n\tschemas are not compatible: ", 0), 0u);
  EXPECT_GT(byEntry["changed.bfbs"].size(), 30u);
  EXPECT_EQ(byEntry["renamed.bfbs"].rfind("\n\tschemas are not compatible: ", 0), 0u);
  EXPECT_EQ(byEntry["missing.bfbs"], "\n\tmissing in new directory");
  EXPECT_EQ(byEntry["folder.bfbs"], "\n\tmissing in new directory");
  EXPECT_EQ(count(ComplianceChecker::Error), 2u);
  EXPECT_EQ(count(ComplianceChecker::Warning), 2u);
  EXPECT_EQ(m_checker.getPathCount(), 2u);
}

TEST_F(CheckerFolders, NestedFoldersAreComparedAndCounted) {
  put(dir("old/a/b"), "x.bfbs", "compat_base");
  put(dir("new/a/b"), "x.bfbs", "compat_renamed");
  put(dir("old/a"), "y.bfbs", "compat_base");
  put(dir("new/a"), "y.bfbs", "compat_base");
  dir("new/only_new");
  m_checker.checkCompatible(m_tmp.path() + "/old", m_tmp.path() + "/new");
  EXPECT_EQ(m_checker.getPathCount(), 2u);
  EXPECT_EQ(count(ComplianceChecker::Error), 1u);
  EXPECT_EQ(count(ComplianceChecker::Warning), 0u);
}

TEST_F(CheckerFolders, FilesThatAreNoSchemasArePassedOverButCounted) {
  const std::string oldDir = dir("old");
  const std::string newDir = dir("new");
  write(oldDir + "/empty.bfbs", "");
  write(newDir + "/empty.bfbs", "");
  write(oldDir + "/text.bfbs", "not a schema at all");
  write(newDir + "/text.bfbs", "not a schema at all");
  const std::string good = readBytes(std::string(testing_support::buildPath(COMPLIANCE_BFBS_DIR)) + "/compat_base.bfbs");
  write(oldDir + "/cut.bfbs", good.substr(0, good.size() / 2));
  write(newDir + "/cut.bfbs", good);
  std::string hostile = good;
  hostile[0] = '\xff';  // root offset far outside the buffer
  write(oldDir + "/hostile.bfbs", hostile);
  write(newDir + "/hostile.bfbs", good);
  m_checker.checkCompatible(oldDir, newDir);
  EXPECT_TRUE(findings().empty());
  EXPECT_EQ(m_checker.getPathCount(), 4u);
}

TEST_F(CheckerFolders, MissingOldFolderAndFileInsteadOfFolder) {
  m_checker.checkCompatible(m_tmp.path() + "/nothing", m_tmp.path());
  write(m_tmp.path() + "/file", "x");
  m_checker.checkCompatible(m_tmp.path() + "/file", m_tmp.path());
  EXPECT_EQ(findings(), (std::vector<std::string>{"path did not exist or is no directory",
                                                  "path did not exist or is no directory"}));
  EXPECT_EQ(m_checker.getPathCount(), 0u);
}

TEST_F(CheckerFolders, LinkLoopIsEnteredOnceAndReported) {
  const std::string oldDir = dir("old");
  const std::string newDir = dir("new");
  put(oldDir, "x.bfbs", "compat_base");
  put(newDir, "x.bfbs", "compat_base");
  fs::create_directory_symlink(oldDir, oldDir + "/loop");
  fs::create_directory_symlink(newDir, newDir + "/loop");
  m_checker.checkCompatible(oldDir, newDir);
  EXPECT_EQ(m_checker.getPathCount(), 1u);
  EXPECT_EQ(count(ComplianceChecker::Warning), 1u);
  EXPECT_EQ(count(ComplianceChecker::Error), 0u);
}

TEST_F(CheckerFolders, FifosDoNotBlockTheWalk) {
  const std::string oldDir = dir("old");
  const std::string newDir = dir("new");
  ASSERT_EQ(mkfifo((oldDir + "/pipe.bfbs").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((newDir + "/pipe.bfbs").c_str(), 0600), 0);
  m_checker.checkCompatible(oldDir, newDir);
  EXPECT_EQ(findings(), std::vector<std::string>{"\n\tmissing in new directory"});
}

}  // namespace
}  // namespace comm::datalayer::compliance_test
