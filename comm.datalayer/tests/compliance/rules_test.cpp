// Every rule of the catalogue on a node that breaks it and one that does
// not, through a client that serves crafted nodes and counts requests.

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "compliance_fixture.h"
#include "rules.h"
#include "testing/build_path.h"

namespace comm::datalayer::compliance_test {
namespace {

// The registry's factories, counted by the rules they make.
size_t registeredRules() {
  // The rules get neither logger nor cache, so they may be counted and deleted here but not run.
  // The result covers the whole process-wide registry, including what earlier tests in the same
  // process registered.
  std::vector<Rule*> rules = RuleAllFactory::getInstance().createAllRules(nullptr, nullptr);
  const size_t count = rules.size();
  RuleAllFactory::deleteAllRules(rules);
  return count;
}

using Report = std::tuple<ComplianceChecker::Target, uint32_t, std::string>;

// Called while the case table is being initialised, so the schema files have to exist before the
// first test starts. A missing file yields empty bytes, and it is the case using them that shows
// it, not this function.
std::string bfbs(const std::string& name) { return readBytes(std::string(testing_support::buildPath(COMPLIANCE_BFBS_DIR)) + "/" + name + ".bfbs"); }

// The reports of all rules of the registry for one node.
class RuleRun {
 public:
  // Only a pointer to the client is kept, so the client has to be declared before the run and
  // outlive it. It may still be changed after construction, but an answer that the cache already
  // holds is not asked for again.
  explicit RuleRun(TreeClient& client) : m_cache(&client) {
    // Fills the registry first, so that a test started on its own finds the same rules as one that
    // runs after others. Repeating the call adds nothing, which the registry test below checks.
    initRules();
    // The callback captures this and appends to reports, so a run has to stay at the address where
    // it was constructed. Findings are stored in the order in which the rules raise them.
    m_logger.setCallback([this](ComplianceChecker::Target target, uint32_t id, const std::string& text) {
      reports.emplace_back(target, id, text);
    });
    m_rules = RuleAllFactory::getInstance().createAllRules(&m_logger, &m_cache);
  }
  // The rules are owned through raw pointers and hold pointers to the logger and the cache. They
  // are deleted in the destructor body, when both members still exist, since members are destroyed
  // only after the body has finished.
  ~RuleRun() { RuleAllFactory::deleteAllRules(m_rules); }
  // Runs the rules in the order in which the registry made them, which is by rising id. Calling it
  // for several addresses adds to the same reports and uses the same cache, so an answer fetched
  // for one node also serves the next.
  void checkAll(const std::string& address) {
    for (Rule* rule : m_rules) rule->check(address);
  }
  // An id that no rule carries runs nothing and reports nothing, so a case that expects no
  // findings would pass with a mistyped id. A case that expects a text would fail.
  void checkOne(uint32_t id, const std::string& address) {
    for (Rule* rule : m_rules) {
      if (rule->getID() == id) rule->check(address);
    }
  }
  std::vector<Report> reports;

 private:
  Cache m_cache;
  Logger m_logger;
  std::vector<Rule*> m_rules;
};

// One node situation for one rule. The setup fills an empty client, then the rule with this id
// checks the address, and the texts are the complete list of its findings. An empty list means
// that the rule has to stay silent.
struct RuleCase {
  const char* name;
  uint32_t id;
  std::string address;
  std::function<void(TreeClient&)> setup;
  // Expected texts in order; "*" stands for any non-empty text.
  std::vector<std::string> texts;
};

// These three rules, on an empty description and on the characters and the start of a name, report
// as warnings. A finding of any other id is expected as an error, so a new warning rule has to be
// added here as well.
bool isWarningRule(uint32_t id) { return id == 4 || id == 10 || id == 11; }

class RuleCatalogue : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleCatalogue, ReportsExactlyTheFindings) {
  const RuleCase& c = GetParam();
  TreeClient client;
  c.setup(client);
  // Made after the setup has filled the client. Each case gets a client, a cache and a logger of
  // its own, so no answer or finding carries over to the next case.
  RuleRun run(client);
  run.checkOne(c.id, c.address);
  // Stops the test when the number of findings differs, because the loop below indexes reports by
  // the position of the expected text and would run past its end.
  ASSERT_EQ(run.reports.size(), c.texts.size());
  for (size_t i = 0; i < c.texts.size(); ++i) {
    const auto& [target, id, text] = run.reports[i];
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(target, isWarningRule(c.id) ? ComplianceChecker::Warning : ComplianceChecker::Error);
    // Used where the wording comes from the comparison of two schemas, as in R803Incompatible:
    // there must be a text, but its content is left open.
    if (c.texts[i] == "*") {
      EXPECT_FALSE(text.empty());
    } else {
      EXPECT_EQ(text, c.texts[i]);
    }
  }
}

// Shorthands for the setups.
auto node(const std::string& address, Md md) {
  // Captures by copy, because the returned step is stored in the case table and runs long after
  // the arguments are gone.
  return [=](TreeClient& c) { c.meta(address, md); };
}
template <typename... F>
auto all(F... steps) {
  // The fold over the comma operator runs the steps from left to right on the same client. Steps
  // for one address add up: metadata set by the first stays when the second sets a read answer, as
  // each fills a different part of the node.
  return [=](TreeClient& c) { (steps(c), ...); };
}
auto readOk(const std::string& address, Variant value) {
  return [=](TreeClient& c) { c.value(address, value); };
}
// Makes a browse succeed with these child names, which are relative to the address: "a" and "b"
// under "c" stand for c/a and c/b. An empty list is still a successful browse, which
// R406BrowseWorks depends on. The children get no metadata from this step.
auto kids(const std::string& address, std::vector<std::string> names) {
  return [=](TreeClient& c) { c.kids(address, names); };
}
// A plain string value. As metadata or as the content of a type, it stands for an answer that
// succeeds but is not a flatbuffer.
Variant text(const std::string& s) {
  Variant v;
  v.setValue(s);
  return v;
}
// Leaves the tree empty, so each request answers DL_INVALID_ADDRESS. The rules on names need no
// more than that, since they judge the address alone.
const auto nothing = [](TreeClient&) {};

const NodeClass V = NodeClass_Variable, R = NodeClass_Resource, C = NodeClass_Collection, F = NodeClass_Folder,
                M = NodeClass_Method, P = NodeClass_Program, T = NodeClass_Type, N = NodeClass_Node;

// Rows pair a breaking node with nodes that come close to breaking the rule. A finding belongs to
// one rule: a failed metadata request is reported by rule 1, and rule 2 stays silent on it. Rule
// 31 looks at the target's parent, so "types/x/t" leads to "types/x", and a target without a slash
// is skipped. Rule 706 compares only the first five letters, so "typesx" passes. Rule 801 splits
// the target at ';' and tests each piece: of "types/events/a;other/b" only "other/b" is reported.
const RuleCase kCases[] = {
    // Metadata.
    {"R1Missing", 1, "f/x", nothing, {"metadata does not exist"}},
    {"R1Present", 1, "f/x", node("f/x", Md()), {}},
    {"R2NotFlatbuffers", 2, "f/x", [](TreeClient& c) { c.metaValue("f/x", text("abc")); }, {"metadata is not a flatbuffer"}},
    {"R2FailedRequestIsNotItsFinding", 2, "f/x", nothing, {}},
    {"R3Garbage", 3, "f/x", [](TreeClient& c) { c.metaValue("f/x", flatbuffersValue(std::string(16, '\x7f'))); },
     {"metadata is not from type types/datalayer/metadata"}},
    {"R3TooShort", 3, "f/x", [](TreeClient& c) { c.metaValue("f/x", flatbuffersValue("\x04\0\0\0")); },
     {"metadata is not from type types/datalayer/metadata"}},
    {"R3Valid", 3, "f/x", node("f/x", Md()), {}},
    {"R4EmptyDescription", 4, "f/x", node("f/x", Md().desc("")), {"description in metadata is empty"}},
    {"R4FolderMayBeEmpty", 4, "f/x", node("f/x", Md().cls(F).desc("")), {}},
    {"R5NodeClassNode", 5, "f/x", node("f/x", Md().cls(N)), {"Nodeclass Node is not allowed"}},
    {"R5Variable", 5, "f/x", node("f/x", Md()), {}},
    // Names.
    {"R10Space", 10, "f/a b", nothing, {"Name did contain not allowed characters"}},
    {"R10Plus", 10, "a+", nothing, {"Name did contain not allowed characters"}},
    {"R10TrailingSlash", 10, "f/", nothing, {"Name did contain not allowed characters"}},
    {"R10Allowed", 10, "f/a_b.c-1", nothing, {}},
    {"R10Root", 10, "", nothing, {}},
    {"R11Digit", 11, "f/1a", nothing, {"Name did not start with a letter or underscore"}},
    {"R11TopLevelDigit", 11, "9", nothing, {"Name did not start with a letter or underscore"}},
    {"R11Underscore", 11, "f/_1", nothing, {}},
    {"R11TrailingSlash", 11, "f/", nothing, {}},
    // References.
    {"R30Missing", 30, "f/x", node("f/x", Md().ref("readType", "types/missing").ref("writeType", "nowhere")),
     {"reference of \"readType\" to \"types/missing\" does not exist", "reference of \"writeType\" to \"nowhere\" does not exist"}},
    {"R30Exists", 30, "f/x", all(node("f/x", Md().ref("readType", "types/t")), node("types/t", Md().cls(T))), {}},
    {"R31ParentWithoutMetadata", 31, "f/x", node("f/x", Md().ref("readType", "types/x/t")),
     {"parent of reference of \"readType\" to \"types/x\" has no metadata"}},
    {"R31ParentNotBrowseableVariable", 31, "f/x",
     all(node("f/x", Md().ref("readType", "types/x/t")), node("types/x", Md().cls(F).ops(false, false, false, false, false))),
     {"reference of \"readType\" to \"types/x\" can't be reached - parent is not browseable"}},
    {"R31ParentNotBrowseableType", 31, "types/y",
     all(node("types/y", Md().cls(T).ref("readType", "types/x/t")),
         node("types/x", Md().cls(T).ops(true, false, false, false, false))),
     {"reference of \"readType\" to \"types/x\" can't be reached - parent is not browseable(types below types are not allowed)"}},
    {"R31TargetWithoutSlashSkipped", 31, "f/x", node("f/x", Md().ref("readType", "flat")), {}},
    {"R31Reachable", 31, "f/x", all(node("f/x", Md().ref("readType", "types/x/t")), node("types/x", Md().cls(F))), {}},
    {"R32", 32, "f/x", node("f/x", Md().ops(false, true, false, false, true).ref("readType", "t")),
     {"Referenced read type exists but node is not readable"}},
    {"R32Readable", 32, "f/x", node("f/x", Md().ref("readType", "t")), {}},
    {"R33", 33, "f/x", node("f/x", Md().ops(false, true, false, false, true).ref("readInType", "t")),
     {"Referenced readIn type exists but node is not readable"}},
    {"R33Readable", 33, "f/x", node("f/x", Md().ref("readInType", "t")), {}},
    {"R34", 34, "f/x", node("f/x", Md().ops(false, true, false, false, true).ref("readOutType", "t")),
     {"Referenced readOut type exists but node is not readable"}},
    {"R34Readable", 34, "f/x", node("f/x", Md().ref("readOutType", "t")), {}},
    {"R35", 35, "f/x", node("f/x", Md().ref("writeType", "t")), {"Referenced write type exists but node is not writeable"}},
    {"R35Writeable", 35, "f/x", node("f/x", Md().ops(true, true, false, false, true).ref("writeType", "t")), {}},
    {"R36", 36, "f/x", node("f/x", Md().ref("writeInType", "t")), {"Referenced writeIn type exists but node is not writeable"}},
    {"R36Writeable", 36, "f/x", node("f/x", Md().ops(true, true, false, false, true).ref("writeInType", "t")), {}},
    {"R37", 37, "f/x", node("f/x", Md().ref("writeOutType", "t")), {"Referenced writeOut type exists but node is not writeable"}},
    {"R37Writeable", 37, "f/x", node("f/x", Md().ops(true, true, false, false, true).ref("writeOutType", "t")), {}},
    {"R38", 38, "f/x", node("f/x", Md().ref("createType", "t")), {"Referenced create type exists but node is not createable"}},
    {"R38Createable", 38, "f/x", node("f/x", Md().ops(true, false, true, false, true).ref("createType", "t")), {}},
    {"R38EmptyTargetIsNoReference", 38, "f/x", node("f/x", Md().ref("createType", "")), {}},
    {"R39AllSix", 39, "f/x",
     node("f/x", Md().ref("readType", "a").ref("readInType", "b").ref("readOutType", "c").ref("writeType", "d")
                     .ref("writeInType", "e").ref("writeOutType", "f")),
     {"readType != readInType and not a method", "readType != readOutType and not a method",
      "readInType != readOutType and not a method", "writeType != writeInType and not a method",
      "writeType != writeOutType and not a method", "writeInType != writeOutType and not a method"}},
    {"R39MethodMayDiffer", 39, "f/x", node("f/x", Md().cls(M).ref("readInType", "a").ref("readOutType", "b")), {}},
    {"R39OneSideEmpty", 39, "f/x", node("f/x", Md().ref("readType", "a")), {}},
    // Variables.
    {"R100NotReadable", 100, "f/x", node("f/x", Md().ops(false, true, false, false, true)),
     {"metadata of variable indicates not readable"}},
    {"R100Readable", 100, "f/x", node("f/x", Md()), {}},
    {"R101ReadFails", 101, "f/x", node("f/x", Md()), {"variable read returns failure"}},
    {"R101ReadWorks", 101, "f/x", all(node("f/x", Md()), readOk("f/x", text("v"))), {}},
    {"R102Differ", 102, "f/x", node("f/x", Md().ops(true, true, false, false, true).ref("readType", "a").ref("writeType", "b")),
     {"Variable read and write type differ (\"a\" != \"b\""}},
    {"R102OnlyReadType", 102, "f/x", node("f/x", Md().ops(true, true, false, false, true).ref("readType", "a")),
     {"Variable read and write type differ (\"a\" != \"\""}},
    {"R102Equal", 102, "f/x", node("f/x", Md().ops(true, true, false, false, true).ref("readType", "a").ref("writeType", "a")), {}},
    {"R102NeedsBoth", 102, "f/x", node("f/x", Md().ops(false, true, false, false, true).ref("readType", "a")), {}},
    {"R103", 103, "f/x", node("f/x", Md().ops(true, false, true, false, true)), {"variable must not be createable"}},
    {"R103Not", 103, "f/x", node("f/x", Md()), {}},
    {"R104", 104, "f/x", node("f/x", Md().ops(true, false, false, true, true)), {"variable must not be deleteable"}},
    {"R104Not", 104, "f/x", node("f/x", Md()), {}},
    // Resources.
    {"R200Differ", 200, "f/x",
     node("f/x", Md().cls(R).ops(true, true, false, false, true).ref("writeType", "b")),
     {"Resource read and write type differ (\"\" != \"b\""}},
    {"R200Equal", 200, "f/x", node("f/x", Md().cls(R).ops(true, true, false, false, true)), {}},
    {"R201", 201, "f/x", node("f/x", Md().cls(R).ops(false, true, false, false, true)), {"Resource is writable but not readable"}},
    {"R201Both", 201, "f/x", node("f/x", Md().cls(R).ops(true, true, false, false, true)), {}},
    {"R202", 202, "f/x", node("f/x", Md().cls(R).ops(true, false, true, false, true)), {"Resource must not be createable"}},
    {"R202Not", 202, "f/x", node("f/x", Md().cls(R)), {}},
    // Collections.
    {"R300", 300, "f/x", node("f/x", Md().cls(C).ops(true, true, false, false, true)), {"Collection must not be writable (metadata)"}},
    {"R300Not", 300, "f/x", node("f/x", Md().cls(C)), {}},
    {"R301", 301, "f/x", node("f/x", Md().cls(C).ops(true, false, false, true, true)), {"Collection must not be deletable (metadata)"}},
    {"R301Not", 301, "f/x", node("f/x", Md().cls(C)), {}},
    {"R302", 302, "f/x", node("f/x", Md().cls(C).ops(true, false, false, false, false)), {"Collection must be browseable (metadata)"}},
    {"R302Not", 302, "f/x", node("f/x", Md().cls(C)), {}},
    {"R303FirstWithoutMetadata", 303, "c",
     all(node("c", Md().cls(C)), kids("c", {"a", "b"}), node("c/b", Md().ref("readType", "t"))),
     {"collection childs have different node classes", "collection childs have different readTypes in metadata references"}},
    {"R303Alike", 303, "c",
     all(node("c", Md().cls(C)), kids("c", {"a", "b"}), node("c/a", Md().ref("readType", "t")),
         node("c/b", Md().ref("readType", "t"))),
     {}},
    {"R303SecondDiffers", 303, "c",
     all(node("c", Md().cls(C)), kids("c", {"a", "b"}), node("c/a", Md()), node("c/b", Md().cls(R))),
     {"collection childs have different node classes"}},
    // Folders.
    {"R400", 400, "f/x", node("f/x", Md().cls(F).ops(false, false, false, false, false)), {"Folder should be browseable (metadata)"}},
    {"R400Not", 400, "f/x", node("f/x", Md().cls(F).ops(false, false, false, false, true)), {}},
    {"R401", 401, "f/x", node("f/x", Md().cls(F)), {"Folder should not be readable (metadata)"}},
    {"R401Not", 401, "f/x", node("f/x", Md().cls(F).ops(false, false, false, false, true)), {}},
    {"R402", 402, "f/x", node("f/x", Md().cls(F).ops(false, true, false, false, true)), {"Folder should not be writable (metadata)"}},
    {"R402Not", 402, "f/x", node("f/x", Md().cls(F)), {}},
    {"R403", 403, "f/x", node("f/x", Md().cls(F).ops(false, false, true, false, true)), {"Folder should not be createable (metadata)"}},
    {"R403Not", 403, "f/x", node("f/x", Md().cls(F)), {}},
    {"R404", 404, "f/x", node("f/x", Md().cls(F).ops(false, false, false, true, true)), {"Folder should not be deletable (metadata)"}},
    {"R404Not", 404, "f/x", node("f/x", Md().cls(F)), {}},
    {"R405ReadWorks", 405, "f/x", all(node("f/x", Md().cls(F)), readOk("f/x", text("v"))),
     {"Folder should not be readable (call of read)"}},
    {"R405ReadFails", 405, "f/x", node("f/x", Md().cls(F)), {}},
    {"R406BrowseFails", 406, "f/x", node("f/x", Md().cls(F)), {"Folder should be browseable (call of browse)"}},
    {"R406BrowseWorks", 406, "f/x", all(node("f/x", Md().cls(F)), kids("f/x", {})), {}},
    {"R407TopLevelVariable", 407, "v", node("v", Md()), {"Top level must be a folder"}},
    {"R407RootWithoutMetadata", 407, "", nothing, {"Top level must be a folder"}},
    {"R407TopLevelFolder", 407, "f", node("f", Md().cls(F)), {}},
    {"R407BelowTopIsNotTested", 407, "f/v", node("f/v", Md()), {}},
    // Methods.
    {"R500", 500, "f/x", node("f/x", Md().cls(M).ops(true, false, true, false, false)), {"Method must not be createable (metadata)"}},
    {"R500Not", 500, "f/x", node("f/x", Md().cls(M).ops(true, false, false, false, false)), {}},
    {"R501", 501, "f/x", node("f/x", Md().cls(M).ops(true, false, false, true, false)), {"Method must not be deletable (metadata)"}},
    {"R501Not", 501, "f/x", node("f/x", Md().cls(M).ops(true, false, false, false, false)), {}},
    {"R502BrowseAbsent", 502, "f/x", node("f/x", Md().cls(M)), {"Method must not be browseable (metadata)"}},
    {"R502Not", 502, "f/x", node("f/x", Md().cls(M).ops(true, false, false, false, false)), {}},
    {"R503Neither", 503, "f/x", node("f/x", Md().cls(M).ops(false, false, false, false, false)),
     {"Method must not be read or write (metadata)"}},
    {"R503Both", 503, "f/x", node("f/x", Md().cls(M).ops(true, true, false, false, false)),
     {"Method must not be read or write (metadata)"}},
    {"R503ReadOnly", 503, "f/x", node("f/x", Md().cls(M).ops(true, false, false, false, false)), {}},
    // Programs.
    {"R600", 600, "f/x", node("f/x", Md().cls(P).ops(true, true, true, false, true)), {"Method must not be writable (metadata)"}},
    {"R600Not", 600, "f/x", node("f/x", Md().cls(P).ops(true, false, true, false, true)), {}},
    {"R601", 601, "f/x", node("f/x", Md().cls(P)), {"Method must be createable (metadata)"}},
    {"R601Not", 601, "f/x", node("f/x", Md().cls(P).ops(true, false, true, false, true)), {}},
    {"R602", 602, "f/x", node("f/x", Md().cls(P).ops(true, false, true, true, true)), {"Method must not be deletable (metadata)"}},
    {"R602Not", 602, "f/x", node("f/x", Md().cls(P)), {}},
    {"R603", 603, "f/x", node("f/x", Md().cls(P).ops(true, false, true, false, false)), {"Method must be browseable (metadata)"}},
    {"R603Not", 603, "f/x", node("f/x", Md().cls(P)), {}},
    {"R604OneOffendingChild", 604, "p",
     all(node("p", Md().cls(P)), kids("p", {"r", "v", "n"}), node("p/r", Md().cls(R)), node("p/v", Md())),
     {"Child of program must be resource (child \"p/v\" is Variable)"}},
    {"R604AbsentClassIsNode", 604, "p", all(node("p", Md().cls(P)), kids("p", {"n"}), node("p/n", Md().cls(N))),
     {"Child of program must be resource (child \"p/n\" is Node)"}},
    {"R604AllResources", 604, "p", all(node("p", Md().cls(P)), kids("p", {"r"}), node("p/r", Md().cls(R))), {}},
    // Types.
    {"R700", 700, "types/t", node("types/t", Md().cls(T).ops(false, false, false, false, true)), {"Type should be readable (metadata)"}},
    {"R700Not", 700, "types/t", node("types/t", Md().cls(T)), {}},
    {"R701", 701, "types/t", node("types/t", Md().cls(T).ops(true, true, false, false, true)), {"Type should not be writeable (metadata)"}},
    {"R701Not", 701, "types/t", node("types/t", Md().cls(T)), {}},
    {"R702", 702, "types/t", node("types/t", Md().cls(T).ops(true, false, true, false, true)), {"Type should not be createable (metadata)"}},
    {"R702Not", 702, "types/t", node("types/t", Md().cls(T)), {}},
    {"R703", 703, "types/t", node("types/t", Md().cls(T).ops(true, false, false, true, true)), {"Type should not be deletable (metadata)"}},
    {"R703Not", 703, "types/t", node("types/t", Md().cls(T)), {}},
    {"R705ReadFails", 705, "types/t", node("types/t", Md().cls(T)), {"Type should be readable (call of read)"}},
    {"R705ReadWorks", 705, "types/t", all(node("types/t", Md().cls(T)), readOk("types/t", text("x"))), {}},
    {"R706Outside", 706, "other/t", node("other/t", Md().cls(T)), {"Type is not in type tree"}},
    {"R706OnlyTheFiveLetters", 706, "typesx", node("typesx", Md().cls(T)), {}},
    {"R707Missing", 707, "types/t", node("types/t", Md().cls(T)), {"Metadata reference readType is not \"types/datalayer/reflection\""}},
    {"R707Present", 707, "types/t", node("types/t", Md().cls(T).ref("readType", "types/datalayer/reflection")), {}},
    {"R708NotFlatbuffers", 708, "types/t", all(node("types/t", Md().cls(T)), readOk("types/t", text("x"))), {"Type is not a flatbuffers"}},
    {"R708ReadFailsIsNotItsFinding", 708, "types/t", node("types/t", Md().cls(T)), {}},
    {"R708Flatbuffers", 708, "types/t", all(node("types/t", Md().cls(T)), readOk("types/t", flatbuffersValue("abcdefghijkl"))), {}},
    {"R709WithoutIdentifier", 709, "types/t", all(node("types/t", Md().cls(T)), readOk("types/t", metadataValue(Md()))),
     {"Type is not a reflection flatbuffers"}},
    {"R709Schema", 709, "types/t", all(node("types/t", Md().cls(T)), readOk("types/t", flatbuffersValue(bfbs("compat_base")))), {}},
    {"R709NotFlatbuffersIsNotItsFinding", 709, "types/t", all(node("types/t", Md().cls(T)), readOk("types/t", text("x"))), {}},
    // Event types.
    {"R801SecondPiece", 801, "f/x", node("f/x", Md().cls(F).ref("eventType", "types/events/a;other/b")),
     {"eventType \"other/b\" does not start with types/events/"}},
    {"R801Prefixed", 801, "f/x", node("f/x", Md().cls(F).ref("eventType", "types/events/a")), {}},
    {"R802Variable", 802, "f/x", node("f/x", Md().ref("eventType", "types/events/a")), {"eventType not allowed for node class Variable"}},
    {"R802Folder", 802, "f/x", node("f/x", Md().cls(F).ref("eventType", "types/events/a")), {}},
    {"R803Incompatible", 803, "types/events/base/sub",
     all(node("types/events/base", Md().cls(T)), readOk("types/events/base", flatbuffersValue(bfbs("compat_base"))),
         node("types/events/base/sub", Md().cls(T)), readOk("types/events/base/sub", flatbuffersValue(bfbs("compat_renamed")))),
     {"*"}},
    {"R803Compatible", 803, "types/events/base/sub",
     all(node("types/events/base", Md().cls(T)), readOk("types/events/base", flatbuffersValue(bfbs("compat_base"))),
         node("types/events/base/sub", Md().cls(T)), readOk("types/events/base/sub", flatbuffersValue(bfbs("compat_base")))),
     {}},
    {"R803ParentNoType", 803, "types/events/base/sub",
     all(node("types/events/base", Md().cls(F)), node("types/events/base/sub", Md().cls(T)),
         readOk("types/events/base/sub", flatbuffersValue(bfbs("compat_renamed")))),
     {}},
    {"R803NoSchemaNoFinding", 803, "types/events/base/sub",
     all(node("types/events/base", Md().cls(T)), readOk("types/events/base", text("x")),
         node("types/events/base/sub", Md().cls(T)), readOk("types/events/base/sub", flatbuffersValue(bfbs("compat_renamed")))),
     {}},
};

// The row's name ends the test name, as in
// Rules/RuleCatalogue.ReportsExactlyTheFindings/R1Missing, so names have to be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rules, RuleCatalogue, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the table with the registry, so a newly registered rule fails here until a row shows it
// reporting something. The opposite mistake, a breaking row for an id that is not registered,
// fails in the catalogue test, where no finding arrives.
TEST(RuleCatalogueCoverage, EveryRuleHasABreakingCase) {
  std::set<uint32_t> broken;
  for (const RuleCase& c : kCases) {
    // Only rows that expect a finding count. A rule covered by silent rows alone would pass them
    // even if it never reported anything.
    if (!c.texts.empty()) broken.insert(c.id);
  }
  initRules();
  std::vector<Rule*> rules = RuleAllFactory::getInstance().createAllRules(nullptr, nullptr);
  for (Rule* rule : rules) EXPECT_EQ(broken.count(rule->getID()), 1u) << rule->getID();
  RuleAllFactory::deleteAllRules(rules);
}

TEST(RuleRegistry, FiftyEightRulesWithTheirNamesInIdOrder) {
  // The ids have gaps, such as 5 to 10 and 703 to 705, so a rule's position in the list cannot be
  // worked out from its id. A new rule has to be entered at its place by id, and the counts of 58
  // in the tests have to change with it.
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {1, "Metadata must exists"},
      {2, "Metadata must be flatbuffers"},
      {3, "Metadata must be from type types/datalayer/metadata"},
      {4, "Metadata description should not be empty"},
      {5, "Nodeclass Node is not allowed"},
      {10, "Name must only contain [a-z][A-Z][0-9]-._"},
      {11, "Name must start with a letter or underscore"},
      {30, "Referenced Types must exist"},
      {31, "Referenced Types must be reachable"},
      {32, "Referenced read type exists but node is not readable"},
      {33, "Referenced readIn type exists but node is not readable"},
      {34, "Referenced readOut type exists but node is not readable"},
      {35, "Referenced write type exists but node is not writeable"},
      {36, "Referenced writeIn type exists but node is not writeable"},
      {37, "Referenced writeOut type exists but node is not writeable"},
      {38, "Referenced create type exists but node is not createable"},
      {39, "Different in/out types only allowed for methods (read/write)"},
      {100, "Variable must be readable"},
      {101, "Variable must return success on read"},
      {102, "Variable read type equal to write type (if writeable)"},
      {103, "Variable must not be createable"},
      {104, "Variable must not be deleteable"},
      {200, "Resource read type equal to write type (if writeable)"},
      {201, "Resource is writable but not readable"},
      {202, "Resource must not be createable"},
      {300, "Collection must not be writable"},
      {301, "Collection must not be deletable"},
      {302, "Collection must be browseable"},
      {303, "Collection all childs must be same type"},
      {400, "Folder must be browseable"},
      {401, "Folder must not be readable"},
      {402, "Folder must not be writable"},
      {403, "Folder must not be createable"},
      {404, "Folder must not be deletable"},
      {405, "Folder must return error on read"},
      {406, "Folder must return success on browse"},
      {407, "Top level must be folder"},
      {500, "Method must not be createable"},
      {501, "Method must not be deletable"},
      {502, "Method must not be browseable"},
      {503, "Method must not be read or write"},
      {600, "Program must not be writable"},
      {601, "Program must be createable"},
      {602, "Program must not be deletable"},
      {603, "Program must be browseable"},
      {604, "Program childs must be resources"},
      {700, "Type must be readable"},
      {701, "Type must not be writeable"},
      {702, "Type must not be createable"},
      {703, "Type must not be deleteable"},
      {705, "Type must return success on read"},
      {706, "Type must be in types tree"},
      {707, "Type must have readType reflection"},
      {708, "Type read must return a flatbuffer"},
      {709, "Type read must return a flatbuffer with type schema"},
      {801, "All event references must link to types with the prefix types/events"},
      {802, "The hasEventType reference is only allowed on nodes with the NodeClass Resource, Collection or Folder"},
      {803, "Types in types/events must derive from each other (if subtype)"},
  };
  initRules();
  // The second call is deliberate: registering again has to leave the count at 58, not bring it to
  // 116.
  initRules();
  EXPECT_EQ(registeredRules(), 58u);
  std::vector<Rule*> rules = RuleAllFactory::getInstance().createAllRules(nullptr, nullptr);
  std::vector<std::pair<uint32_t, std::string>> got;
  for (Rule* rule : rules) got.emplace_back(rule->getID(), rule->getName());
  // Compares ids, names and order in one step, so a renamed, moved, lost or doubled rule shows up
  // here.
  EXPECT_EQ(got, expected);
  RuleAllFactory::deleteAllRules(rules);
  // The vector keeps its length after the rules are deleted. Its pointers must not be followed any
  // more; only the size is looked at.
  EXPECT_EQ(rules.size(), 58u);
}

TEST(RuleRun, ReportsOfOneNodeComeInIdOrder) {
  TreeClient client;
  // One node that breaks rules from several groups at once. The empty description gives 4, the
  // leading digit 11, and the missing target "x" 30. Being unreadable gives 100 and the failing
  // read 101. The create and remove flags give 103 and 104, and a Variable at the top level 407.
  // The event reference gives 801 for its prefix and 802 for the node class. Rule 31 stays silent,
  // because "x" has no slash and so no parent to look at.
  client.meta("1v", Md().ops(false, false, true, true, true).desc("").ref("eventType", "x"));
  RuleRun run(client);
  run.checkAll("1v");
  std::vector<uint32_t> ids;
  for (const auto& report : run.reports) ids.push_back(std::get<1>(report));
  EXPECT_EQ(ids, (std::vector<uint32_t>{4, 11, 30, 100, 101, 103, 104, 407, 801, 802}));
}

TEST(RuleRun, NodeWithoutMetadataIsReportedOnlyByMetadataNameAndTopLevelRules) {
  TreeClient client;
  RuleRun run(client);
  run.checkAll("1x");
  std::vector<uint32_t> ids;
  for (const auto& report : run.reports) ids.push_back(std::get<1>(report));
  // With no metadata, rule 1 reports the missing answer and rule 3 the missing table, while rule 2
  // leaves a failed request to rule 1. The name still breaks 11, and an address at the top level
  // that is not known to be a folder breaks 407. Rules that depend on a flag, a class or a
  // reference find nothing to judge.
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 3, 11, 407}));
}

// Without a logger the rules still look at the node as they would with one
// (the same requests), and nothing they find reaches any logger.
TEST(RuleRun, RuleWithoutLoggerReportsNothing) {
  // Fills both clients with the same node, so that a difference in the request counts can only
  // come from the rules. The space in the address makes rule 10 report too.
  const auto tree = [](TreeClient& client) {
    client.meta("1 x", Md().ops(false, false, true, true, true).desc("").ref("eventType", "x"));
  };
  TreeClient logged;
  tree(logged);
  // Has to come before the silent rules are made, because constructing the run also fills the
  // registry they are taken from.
  RuleRun run(logged);
  run.checkAll("1 x");
  ASSERT_FALSE(run.reports.empty());  // the node is not clean
  // Emptied while the run and its logger stay alive, so that anything found here at the end could
  // only have come from the rules that were given no logger.
  run.reports.clear();

  TreeClient silent;
  tree(silent);
  // A second cache over the second client. With the first cache the answers would already be
  // present, and the silent rules would send no requests to compare.
  Cache cache(&silent);
  std::vector<Rule*> rules = RuleAllFactory::getInstance().createAllRules(nullptr, &cache);
  ASSERT_EQ(rules.size(), registeredRules());
  for (Rule* rule : rules) {
    EXPECT_EQ(rule->m_logger, nullptr) << rule->getID();
    // Runs the complete check with a null logger, so each rule also has to get through its
    // reporting branch on a node that breaks several rules.
    rule->check("1 x");
  }
  RuleAllFactory::deleteAllRules(rules);
  EXPECT_TRUE(run.reports.empty());
  // The maps are compared whole, so addresses as well as counts have to match. A rule that
  // returned early for want of a logger would leave out a request and show up here.
  EXPECT_EQ(silent.reads, logged.reads);
  EXPECT_EQ(silent.browses, logged.browses);
  EXPECT_EQ(silent.metadatas, logged.metadatas);
  // Guards the comparisons above, which would also hold if neither client had been asked anything.
  EXPECT_FALSE(silent.metadatas.empty());
}

TEST(RuleRun, OneRequestOfEachKindPerAddressForAllRules) {
  TreeClient client;
  // A small tree in which rules meet the same nodes by different routes. The collection rule looks
  // at c/a and c/b as children before they are checked themselves, and both refer to types/x/t,
  // whose parent types/x is needed as well. The target types/x/t has no entry, so failed answers
  // are covered too.
  client.meta("c", Md().cls(C)).kids("c", {"a", "b"});
  client.meta("c/a", Md().ref("readType", "types/x/t").ref("writeType", "types/x/t"));
  client.meta("c/b", Md().ref("readType", "types/x/t"));
  client.meta("types/x", Md().cls(F));
  RuleRun run(client);
  // One run, and so one cache, serves the five addresses. The findings do not matter here and are
  // not looked at.
  for (const char* address : {"c", "c/a", "c/b", "types/x", "types/x/t"}) run.checkAll(address);
  for (const auto* counts : {&client.reads, &client.browses, &client.metadatas}) {
    // Only addresses that were asked appear in the maps, so this shows that nothing was asked
    // twice but not what was asked.
    for (const auto& [address, count] : *counts) EXPECT_EQ(count, 1) << address;
  }
  // The five addresses checked above are also the only ones whose metadata was requested:
  // children, reference targets and parents all lie among them.
  EXPECT_EQ(client.metadatas.size(), 5u);
}

// The node cache: one entry per address however it is spelled, each kind
// asked once even when it fails, and the metadata table only when it
// verifies and has the asked class.
TEST(NodeCache, OneEntryPerAddressAndEachKindAskedOnce) {
  TreeClient client;
  // Two references of the same type, to settle which one a lookup by type returns.
  client.meta("n/a", Md().cls(F).ref("readType", "types/one").ref("readType", "types/two"));
  client.value("n/a", stringsValue({"v"}));
  // This answer and the next arrive with DL_OK and as flatbuffers, but their bytes do not verify
  // as metadata. Together with an address that has no entry, they cover the ways to end up without
  // a table.
  client.metaValue("n/bad", flatbuffersValue(std::string(16, '\xFF')));
  client.metaValue("n/short", flatbuffersValue(std::string(8, '\0')));
  Cache cache(&client);
  CacheEntry* entry = cache.get("n/a");
  // Slashes at the start and at the end do not count, however many there are, so "/n/a", "n/a///"
  // and "//n/a/" all lead to the entry of "n/a".
  EXPECT_EQ(cache.get("/n/a"), entry);
  EXPECT_EQ(cache.get("n/a///"), entry);
  EXPECT_EQ(cache.get("//n/a/"), entry);
  EXPECT_NE(cache.get("n"), entry);
  // A name "*" is a node of its own, never a pattern for its siblings; the
  // root and an address with an empty segment have their entries too.
  CacheEntry* star = cache.get("n/*");
  EXPECT_NE(star, entry);
  EXPECT_EQ(cache.get("n/*/"), star);
  EXPECT_NE(cache.get("n/b"), star);
  // The root is the empty address, and a lone slash is trimmed to the same.
  EXPECT_EQ(cache.get(""), cache.get("/"));
  EXPECT_EQ(cache.get("n//a"), cache.get("n//a"));
  // A doubled slash inside the address is kept, unlike one at either end, so "n//a" is a node
  // apart from "n/a".
  EXPECT_NE(cache.get("n//a"), entry);

  // The entry was fetched before several others were added, so this also needs pointers from get
  // to stay valid while the cache grows.
  ASSERT_NE(entry->getRead(), nullptr);
  EXPECT_EQ(entry->getReadStatus(), DlResult(DL_OK));
  // The node has no browse answer. The getter gives null for the failed request, and the status
  // keeps the reason for it.
  EXPECT_EQ(entry->getBrowse(), nullptr);
  EXPECT_EQ(entry->getBrowseStatus(), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(entry->getBrowse(), nullptr);
  EXPECT_EQ(client.reads["n/a"], 1);
  // Two getBrowse calls and one status call led to a single request. A failure is remembered just
  // like a success, otherwise the second getBrowse would ask again.
  EXPECT_EQ(client.browses["n/a"], 1);

  // The node is a Folder, so asking for a Variable gives null although the metadata is valid.
  // Asking for NodeClass_Node accepts the Folder as well and works as a request for any class, so
  // it is the one to use when the class does not matter.
  EXPECT_EQ(entry->getMetadataFB(NodeClass_Variable), nullptr);
  EXPECT_NE(entry->getMetadataFB(NodeClass_Folder), nullptr);
  EXPECT_NE(entry->getMetadataFB(NodeClass_Node), nullptr);
  // Of the two readType references the first one wins. A type that is absent gives an empty
  // string, so a caller cannot tell a missing reference from one with an empty target, and
  // R38EmptyTargetIsNoReference treats the two alike.
  EXPECT_EQ(entry->getMetadataReference("readType"), "types/one");
  EXPECT_EQ(entry->getMetadataReference("writeType"), "");
  // Three lookups by class and two by reference type were served from one request.
  EXPECT_EQ(client.metadatas["n/a"], 1);

  for (const char* address : {"n/bad", "n/short", "n/none"}) {
    SCOPED_TRACE(address);
    CacheEntry* other = cache.get(address);
    // Asked with the class that accepts any other, so null here means that there is no usable
    // table, not that the class was wrong.
    EXPECT_EQ(other->getMetadataFB(NodeClass_Node), nullptr);
    EXPECT_EQ(other->getMetadataReference("readType"), "");
    // Bytes that fail to verify are not fetched again, and neither is a request that failed: two
    // lookups, one request.
    EXPECT_EQ(client.metadatas[address], 1);
  }
  EXPECT_EQ(cache.get("n/none")->getMetadata(), nullptr);
  EXPECT_EQ(cache.get("n/none")->getMetadataStatus(), DlResult(DL_INVALID_ADDRESS));
}

// Each kind reaches the callable with its rule id and text; without a
// callable nothing happens, and a second callable replaces the first.
TEST(ReportLogger, EachKindReachesTheLastCallableSet) {
  Logger sut;
  // Sent before a callable is set. It is dropped and not kept for later, so it must be missing
  // from both lists at the end.
  sut.warning(12, "dropped");
  std::vector<Report> first;
  std::vector<Report> second;
  sut.setCallback([&](ComplianceChecker::Target t, uint32_t id, const std::string& text) { first.emplace_back(t, id, text); });
  sut.setCallback([&](ComplianceChecker::Target t, uint32_t id, const std::string& text) { second.emplace_back(t, id, text); });
  sut.warning(12, "w");
  // The id 0 is passed on like any other, so a callable has to be ready for reports that carry no
  // rule's id.
  sut.error(0, "e");
  sut.message(7, "m");
  // Takes the kind as an argument, where the three calls above each fix their own, and delivers it
  // in the same form.
  sut.log(ComplianceChecker::Error, 3, "l");
  // The first callable was replaced before any report came after it, so it must have received
  // nothing; callables do not add up.
  EXPECT_TRUE(first.empty());
  // The reports arrive in the order of the calls, each exactly once and with kind, id and text
  // unchanged.
  EXPECT_EQ(second, (std::vector<Report>{{ComplianceChecker::Warning, 12, "w"},
                                         {ComplianceChecker::Error, 0, "e"},
                                         {ComplianceChecker::Message, 7, "m"},
                                         {ComplianceChecker::Error, 3, "l"}}));
}

}  // namespace
}  // namespace comm::datalayer::compliance_test
