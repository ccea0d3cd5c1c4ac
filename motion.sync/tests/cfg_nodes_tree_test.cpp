// The configuration tree as addNodes hands it over: every address in
// registration order, the type each node registers, the point-table name of
// an address, and the default answers of the node base.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "impl/provider/nodes/cfg/node_cfg_base.h"
#include "impl/provider/nodes/cfg/node_cfg_point_table.h"
#include "motion/sync/frame.h"

namespace {

using motion::core::provider_new::INodeBase;

class RecordingMgr : public motion::core::provider_new::IProviderMgr {
 public:
  // The recorder owns the raw pointers handed to addNode and frees them here, so a test must not
  // delete a recorded node or use it after mgr goes out of scope. The same pointer recorded twice
  // would be deleted twice.
  ~RecordingMgr() override {
    for (auto& [a, n] : nodes) delete n;
  }
  void init(const std::string&) override {}
  // Takes each pair as it comes, with no check for null or for a repeated address, so that such a
  // registration shows up in the comparisons of the tests.
  void addNode(const std::string& address, INodeBase* node) override { nodes.emplace_back(address, node); }
  bool run() override { return false; }
  bool stop() override { return true; }
  bool registerCmd(const std::string&, const motion::core::cmd::CmdTypeID&) override { return false; }
  void unregisterCmd(const motion::core::cmd::CmdTypeID&) override {}
  bool registerCmdOption(const std::string&, const motion::core::cmd::CmdTypeID&) override { return false; }
  void unregisterCmdOption(const motion::core::cmd::CmdTypeID&) override {}
  // A vector rather than a map, because the tests compare by position and a map would lose both
  // the order and repeated addresses.
  std::vector<std::pair<std::string, INodeBase*>> nodes;
};

std::string typeOf(const std::string& address) {
  std::string t = address;
  for (auto p = t.find("/*"); p != std::string::npos; p = t.find("/*")) t.erase(p, 2);
  return "types/" + t;
}

TEST(CfgNodeTree, EveryAddressInRegistrationOrderWithItsType) {
  RecordingMgr mgr;
  motion::sync::provider::NodeCfgBase::addNodes(mgr);
  // Shared prefixes of the expected table: p and d both extend a, so a change to a moves nearly
  // the whole list with it.
  const std::string a = "motion/axs/*/cfg/functions/coupling/sync-motion";
  const std::string p = a + "/calculation-pipeline";
  const std::string d = a + "/dyn-synchronisation";
  // Address, and the type address the provider manager registers ("" none).
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"motion/cfg/functions/sync-motion/point-table/tables", "types/motion/cfg/functions/sync-motion/point-table/tables"},
      {"motion/cfg/functions/sync-motion/point-table/tables/*",
       "types/motion/cfg/functions/sync-motion/point-table/tables"},
      {p, "types/motion/axs/cfg/functions/coupling/sync-motion/calculation-pipeline/all"},
      {p + "/*", "types/motion/axs/cfg/functions/coupling/sync-motion/calculation-pipeline"},
      {p + "/*/steps", "types/motion/axs/cfg/functions/coupling/sync-motion/calculation-pipeline/steps/all"},
      {p + "/*/steps/*", "types/motion/axs/cfg/functions/coupling/sync-motion/calculation-pipeline/steps"},
      {p + "/*/steps/*/type", ""},
      {p + "/*/steps/*/inputs", ""},
      {p + "/*/steps/*/parameter",
       "types/motion/axs/cfg/functions/coupling/sync-motion/calculation-pipeline/steps/parameter/all"},
      {p + "/*/steps/*/parameter/*",
       "types/motion/axs/cfg/functions/coupling/sync-motion/calculation-pipeline/steps/parameter"},
      {a, "types/motion/axs/cfg/functions/coupling/sync-motion"},
      {d, "types/motion/axs/cfg/functions/coupling/sync-motion/dyn-synchronisation"},
      {d + "/sync-window-modulo", ""},
      {d + "/sync-window-modulo-extended",
       "types/motion/axs/cfg/functions/coupling/sync-motion/dyn-synchronisation/sync-window-modulo-extended"},
      {d + "/sync-window-modulo-extended/sync-pos-window-modulo", ""},
      {d + "/sync-window-modulo-extended/sync-pos-window-modulo/*", ""},
      {d + "/method", ""},
      {d + "/lim", "types/motion/axs/cfg/functions/coupling/sync-motion/dyn-synchronisation/lim"},
      {d + "/lim/vel-pos", ""}, {d + "/lim/vel-pos/*", ""}, {d + "/lim/vel-neg", ""}, {d + "/lim/vel-neg/*", ""},
      {d + "/lim/acc", ""},     {d + "/lim/acc/*", ""},     {d + "/lim/dec", ""},     {d + "/lim/dec/*", ""},
      {d + "/lim/jrk-acc", ""}, {d + "/lim/jrk-acc/*", ""}, {d + "/lim/jrk-dec", ""}, {d + "/lim/jrk-dec/*", ""},
      {a + "/flexprofile", "types/motion/axs/cfg/functions/coupling/sync-motion/flexprofile"},
      {a + "/flexprofile/profiles", ""},
      {a + "/flexprofile/profiles/*", "types/motion/axs/cfg/functions/coupling/sync-motion/flexprofile/profiles/singleprof"},
      {a + "/flexprofile/validate", ""},
      {a + "/cam-in", "types/motion/axs/cfg/functions/coupling/sync-motion/cam-in"},
      {a + "/cam-in/profiles", ""},
      {a + "/cam-in/profiles/*", "types/motion/axs/cfg/functions/coupling/sync-motion/cam-in/profiles/singleprof"},
      {a + "/error-reaction", "types/motion/axs/cfg/functions/coupling/sync-motion/error-reaction"},
      {a + "/error-reaction/slave-limits-exceeded",
       "types/motion/axs/cfg/functions/coupling/sync-motion/error-reaction/slave-limits-exceeded"},
      {a + "/error-reaction/slave-limits-exceeded/type", ""},
      {a + "/error-reaction/slave-limits-exceeded/diagnosis", ""},
  };
  // Has to stop the test rather than just record a failure, since the loop indexes both lists with
  // the same i and would run past the end of the shorter one.
  ASSERT_EQ(mgr.nodes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [address, node] = mgr.nodes[i];
    EXPECT_EQ(address, expected[i].first) << i;
    ASSERT_NE(node, nullptr) << address;
    auto types = node->getTypeInformation();
    std::string type;
    // Explicit type information wins over the node's own address. Expected types such as
    // ".../calculation-pipeline/all" or ".../profiles/singleprof" can only come from it, because
    // stripping wildcards from the node address does not yield them. Without it, a node with a
    // bfbs path gets the type of its address, and a node with neither keeps the empty string that
    // the table uses for "none".
    if (!types.empty()) {
      EXPECT_EQ(types.size(), 1u) << address;
      type = typeOf(types.front().first);
    } else if (!node->getBfbsPath().empty()) {
      type = typeOf(address);
    }
    EXPECT_EQ(type, expected[i].second) << address;
    EXPECT_TRUE(node->getDescriptionUrl().empty()) << address;
    EXPECT_FALSE(node->getNodeDescription().empty()) << address;
  }
}

}  // namespace

namespace motion::sync::provider {
// Gives the tests read access to a node's m_metaData. It stands in the namespace of NodeBase and
// outside the anonymous one, as a type in an anonymous namespace could not be named as a friend by
// a header. The reference points into the node and is valid only while that node lives.
struct NodeBaseTestAccess {
  static const MetaDataInfo& metaData(const NodeBase& node) { return node.m_metaData; }
};
}  // namespace motion::sync::provider

namespace {

// Node class and allowed operations (bit 0 read, 1 write, 2 create, 3 delete)
// of every registered node, in registration order.
TEST(CfgNodeTree, EveryNodeClassAndItsOperations) {
  RecordingMgr mgr;
  motion::sync::provider::NodeCfgBase::addNodes(mgr);
  // Single bits that are combined with |, so R | W | D is 11, R | C is 5, and a plain 0 means that
  // no operation is allowed.
  constexpr std::uint32_t R = 1, W = 2, C = 4, D = 8;
  constexpr std::int8_t VAR = 3, COL = 4, RES = 5, PRG = 6;
  std::vector<std::pair<std::int8_t, std::uint32_t>> expected = {
      {COL, C},     {RES, R | W | D}, {COL, R | C}, {RES, R | W | D}, {COL, R | C}, {RES, R | W | D},
      {VAR, R},     {VAR, R | W},     {VAR, R | W}, {VAR, R | W},     {VAR, R | W}, {VAR, R | W}};
  for (int i = 13; i <= 30; ++i) expected.push_back({VAR, R | W});  // the value rows, method and limits
  const std::vector<std::pair<std::int8_t, std::uint32_t>> rest = {
      {RES, R | W}, {COL, 0}, {VAR, R | W}, {PRG, C}, {RES, R}, {COL, 0}, {VAR, R},
      {VAR, R | W}, {VAR, R | W}, {VAR, R | W}, {VAR, R | W}};
  // The total is 12 + 18 + 11 = 41, the same length as the address list of the first test. A node
  // added or moved in addNodes needs the matching change at the same position in both.
  expected.insert(expected.end(), rest.begin(), rest.end());
  ASSERT_EQ(mgr.nodes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The recorder holds interface pointers, while the metadata belongs to NodeBase. The cast
    // gives null for a node of another kind, and the assertion then ends the test before the
    // dereference.
    const auto* node = dynamic_cast<const motion::sync::provider::NodeBase*>(mgr.nodes[i].second);
    ASSERT_NE(node, nullptr) << mgr.nodes[i].first;
    EXPECT_EQ(motion::sync::provider::NodeBaseTestAccess::metaData(*node).nodeClass, expected[i].first) << mgr.nodes[i].first;
    EXPECT_EQ(motion::sync::provider::NodeBaseTestAccess::metaData(*node).flags, expected[i].second) << mgr.nodes[i].first;
  }
}

TEST(CfgNodeTree, PointTableNameOfAnAddress) {
  RecordingMgr mgr;
  // Built directly on the stack, after mgr, so it is destroyed before the manager it was given.
  motion::sync::provider::NodeSysCfgPointTableSingle node(mgr);
  const std::string t = "motion/cfg/functions/sync-motion/point-table/tables";
  struct Case {
    std::string address;
    bool found;
    std::string name;
  };
  // The name is the segment after the tables prefix and ends at the next slash, so "/T1/x" still
  // gives "T1". The two kinds of miss differ: a trailing slash with nothing behind it empties the
  // name, while an address without the prefix and its slash, such as "tablesX/T1", leaves the
  // caller's string alone.
  const std::vector<Case> cases = {
      {t + "/T1", true, "T1"}, {t + "/T1/x", true, "T1"}, {t + "/", false, ""},
      {t, false, "unchanged"}, {t + "X/T1", false, "unchanged"},
  };
  for (const auto& c : cases) {
    // Set afresh for each case, so that a name left untouched can be told from one that was
    // emptied.
    std::string name = "unchanged";
    EXPECT_EQ(node.getCamTableName(c.address, name), c.found) << c.address;
    EXPECT_EQ(name, c.name) << c.address;
  }
}

}  // namespace

namespace {

// Without the kernel's provider helper every node still answers once:
// DL_SUBMODULE_FAILURE after an error trace, never a call into a missing table.
TEST(CfgNodeTree, WithoutTheProviderHelperEveryRequestIsAnsweredAsFailure) {
  // Frame is a shared instance, so a helper set earlier in the same process would still be there.
  // The test stops here in that case, as its expectations hold only without one.
  ASSERT_EQ(motion::sync::Frame::getInstance().getProviderHelper(), nullptr);
  RecordingMgr mgr;
  motion::sync::provider::NodeCfgBase::addNodes(mgr);
  // One concrete address goes to all nodes, whatever pattern they were registered under, since the
  // expected failure does not depend on the address fitting the node.
  const std::string address = "motion/axs/X1/cfg/functions/coupling/sync-motion/calculation-pipeline/P/steps/1";
  comm::datalayer::Variant value;
  value.setValue(std::string("x"));
  for (auto& [pattern, node] : mgr.nodes) {
    int answers = 0;
    comm::datalayer::DlResult last = comm::datalayer::DL_OK;
    // Captures locals of this iteration by reference, so the nodes have to answer before their
    // call returns. That is also what the checks after the six calls rely on.
    const auto cb = [&](comm::datalayer::DlResult r, const comm::datalayer::Variant*) {
      ++answers;
      last = r;
    };
    node->onRead(address, nullptr, cb);
    node->onWrite(address, &value, cb);
    node->onCreate(address, &value, cb);
    node->onRemove(address, cb);
    node->onBrowse(address, cb);
    node->onMetadata(address, cb);
    // The count is the total over the six requests, and last keeps the result of the latest
    // callback. Because last starts as DL_OK, a node that gives no answer fails both checks.
    EXPECT_EQ(answers, 6) << pattern;
    EXPECT_EQ(last, comm::datalayer::DL_SUBMODULE_FAILURE) << pattern;
  }
}

// The object name of an address is the kernel helper's to give: without the
// helper none is taken, and the object lookup answers an invalid address
// before it asks for the object manager.
TEST(CfgNodeTree, WithoutTheProviderHelperNoObjectNameIsTakenFromTheAddress) {
  ASSERT_EQ(motion::sync::Frame::getInstance().getProviderHelper(), nullptr);
  RecordingMgr mgr;
  motion::sync::provider::NodeCfgBase::addNodes(mgr);
  // Index 10, counted from zero, is the "coupling/sync-motion" node itself in registration order,
  // so this number has to follow any change to the nodes registered before it.
  auto* node = dynamic_cast<motion::sync::provider::NodeBase*>(mgr.nodes.at(10).second);
  ASSERT_NE(node, nullptr);
  for (const char* address : {"motion/axs/X1/cfg/functions/coupling/sync-motion", "motion/kin/K1/state/x"}) {
    motion::core::IObj* object = nullptr;
    // Both outputs start with known values to show that a failed lookup writes to neither the name
    // nor the object pointer.
    std::string name = "unchanged";
    EXPECT_EQ(node->getObject(address, object, &name), comm::datalayer::DL_INVALID_ADDRESS) << address;
    EXPECT_EQ(name, "unchanged") << address;
    EXPECT_EQ(object, nullptr) << address;
  }
}

}  // namespace

namespace {

TEST(CfgNodeTree, UriPartNames) {
  using motion::sync::provider::NodeBase;
  const std::string base = "motion/axs/X/cfg/functions/coupling/sync-motion/calculation-pipeline";
  struct Case {
    std::string address;
    std::string part;
    bool found;
    std::string segment;
  };
  // The part must be followed by a slash and a non-empty segment, which runs to the next slash or
  // the end. In "/P1/stepsX/steps/3" the first "/steps" is followed by "X", and the result is a
  // miss even though a fitting "/steps/3" comes later. A part carrying its own trailing slash
  // misses too, and "motion/axs" shows that a part at the very start of the address needs no
  // leading slash.
  const std::vector<Case> cases = {
      {base + "/P1/steps/12", "/calculation-pipeline", true, "P1"},
      {base + "/P1/steps/12", "/steps", true, "12"},
      {base + "/P1", "/calculation-pipeline", true, "P1"},
      {base, "/calculation-pipeline", false, ""},
      {base + "/", "/calculation-pipeline", false, ""},
      {base + "//x", "/calculation-pipeline", false, ""},
      {base + "/P1", "calculation-pipeline", false, ""},
      {base + "/P1", "/calculation-pipeline/", false, ""},
      {base + "/P1", "motion/axs", true, "X"},
      {base + "/P1/stepsX/steps/3", "/steps", false, ""},
      {"", "/steps", false, ""},
  };
  for (const auto& c : cases) {
    std::string segment;
    EXPECT_EQ(NodeBase::getUriPartName(c.address, c.part, segment), c.found) << c.address << " " << c.part;
    EXPECT_EQ(segment, c.segment) << c.address << " " << c.part;
  }
  // Identifiers become their numeric values as 8-bit integers in the given order, here REF_POS to
  // 0 and ACT_VEL to 5. The outer parentheses around the expected vector keep the preprocessor
  // from splitting the macro argument at the comma inside the braces.
  EXPECT_EQ(NodeBase::convertEnumDataID({motion::sync::REF_POS, motion::sync::ACT_VEL}),
            (std::vector<std::int8_t>{0, 5}));
}

}  // namespace
