// The checker of a real data-layer system with its broker, against a
// provider whose nodes carry crafted metadata.

#include <gtest/gtest.h>

#include <mutex>
#include <tuple>

#include "../system/system_fixture.h"
#include "comm/datalayer/compliance_checker.h"
#include "comm/datalayer/node_base.h"
#include "compliance_fixture.h"
#include "testing/build_path.h"

namespace comm::datalayer::compliance_test {
namespace {

using Line = std::tuple<ComplianceChecker::Target, std::string, std::string>;

// Serves crafted nodes; an address it does not know answers
// DL_INVALID_ADDRESS. endless: every address below serves one child "x".
class CraftedNodes : public NodeBase {
 public:
  struct Node {
    Variant metadata;
    bool readable = false;
    Variant value;
    std::vector<std::string> children;
  };

  void add(const std::string& address, const Md& md, std::vector<std::string> children = {}) {
    std::lock_guard<std::mutex> lock(m_lock);
    Node& node = m_nodes[address];
    node.metadata = metadataValue(md);
    node.children = std::move(children);
  }
  void value(const std::string& address, Variant value) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_nodes[address].readable = true;
    m_nodes[address].value = std::move(value);
  }
  void setEndless(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_endless = prefix;
  }

  void onBrowse(const std::string& address, const ResponseCallback& callback) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_endless.empty() && address.rfind(m_endless, 0) == 0) {
      const Variant names = stringsValue({"x"});
      callback(DL_OK, &names);
      return;
    }
    const auto found = m_nodes.find(address);
    if (found == m_nodes.end()) {
      callback(DL_INVALID_ADDRESS, nullptr);
      return;
    }
    const Variant names = stringsValue(found->second.children);
    callback(DL_OK, &names);
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_nodes.find(address);
    if (found == m_nodes.end() || !found->second.readable) {
      callback(DL_INVALID_ADDRESS, nullptr);
      return;
    }
    callback(DL_OK, &found->second.value);
  }
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_endless.empty() && address.rfind(m_endless, 0) == 0) {
      const Variant metadata = metadataValue(Md().cls(NodeClass_Folder).ops(false, false, false, false, true));
      callback(DL_OK, &metadata);
      return;
    }
    const auto found = m_nodes.find(address);
    if (found == m_nodes.end()) {
      callback(DL_INVALID_ADDRESS, nullptr);
      return;
    }
    callback(DL_OK, &found->second.metadata);
  }

 private:
  std::mutex m_lock;
  std::map<std::string, Node> m_nodes;
  std::string m_endless;
};

std::string bfbs(const std::string& name) { return readBytes(std::string(testing_support::buildPath(COMPLIANCE_BFBS_DIR)) + "/" + name + ".bfbs"); }

class CheckerSystemTest : public test::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    m_system->start(true);
    m_provider = m_system->factory()->createProvider("ipc://");
    const Md folder = Md().cls(NodeClass_Folder).ops(false, false, false, false, true);
    m_nodes.add("crafted", folder, {"good", "bad", "1st"});
    m_nodes.add("crafted/good", Md());
    m_nodes.value("crafted/good", stringsValue({"v"}));
    m_nodes.add("crafted/bad", Md().ops(true, false, true, false, true).ref("readType", "types/nowhere/t"));
    m_nodes.value("crafted/bad", stringsValue({"v"}));
    m_nodes.add("crafted/1st", Md());
    m_nodes.value("crafted/1st", stringsValue({"v"}));

    const Md type = Md().cls(NodeClass_Type).ref("readType", "types/datalayer/reflection");
    m_nodes.add("types/events/ctest", type, {"same", "renamed", "added"});
    m_nodes.value("types/events/ctest", flatbuffersValue(bfbs("compat_base")));
    m_nodes.add("types/events/ctest/same", type);
    m_nodes.value("types/events/ctest/same", flatbuffersValue(bfbs("compat_base")));
    m_nodes.add("types/events/ctest/renamed", type);
    m_nodes.value("types/events/ctest/renamed", flatbuffersValue(bfbs("compat_renamed")));
    m_nodes.add("types/events/ctest/added", type);
    m_nodes.value("types/events/ctest/added", flatbuffersValue(bfbs("compat_added")));
    m_nodes.setEndless("endless");

    for (const char* pattern : {"crafted", "crafted/*", "types/events/ctest", "types/events/ctest/*", "endless",
                                "endless/**"}) {
      ASSERT_EQ(m_provider->registerNode(pattern, &m_nodes), DlResult(DL_OK)) << pattern;
    }
    ASSERT_EQ(m_provider->start(), DlResult(DL_OK));
    IClient* client = connectedClient();
    Variant value;
    EXPECT_EQ(readWhenRegistered(client, "crafted/good", &value), DlResult(DL_OK));
    delete client;

    m_checker = m_system->complianceChecker();
    m_checker->setLogCallback([this](ComplianceChecker::Target target, const std::string& address,
                                     const std::string& text) { lines.emplace_back(target, address, text); });
  }
  void TearDown() override {
    if (m_provider != nullptr) {
      m_provider->stop();
      delete m_provider;
    }
    SystemTest::TearDown();
  }
  // Rule reports as "address|text".
  std::vector<std::string> findings() const {
    std::vector<std::string> out;
    for (const Line& line : lines) {
      if (std::get<0>(line) != ComplianceChecker::Message) out.push_back(std::get<1>(line) + "|" + std::get<2>(line));
    }
    return out;
  }

  IProvider* m_provider = nullptr;
  CraftedNodes m_nodes;
  ComplianceChecker* m_checker = nullptr;
  std::vector<Line> lines;
};

TEST_F(CheckerSystemTest, ReportsTheCraftedFindingsOfAProvider) {
  m_checker->check("ipc://", "crafted");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), Line(ComplianceChecker::Message, "", "\nconnect to ipc://"));
  // The broker answers the browse in name order.
  EXPECT_EQ(findings(), (std::vector<std::string>{
                            "crafted/1st|Rule0011: Name did not start with a letter or underscore",
                            "crafted/bad|Rule0030: reference of \"readType\" to \"types/nowhere/t\" does not exist",
                            "crafted/bad|Rule0031: parent of reference of \"readType\" to \"types/nowhere\" has no metadata",
                            "crafted/bad|Rule0103: variable must not be createable",
                        }));
  EXPECT_EQ(m_checker->getPathCount(), 4u);
}

TEST_F(CheckerSystemTest, EventTypesMustBeCompatibleWithTheirParent) {
  // This broker serves no types/datalayer/reflection.
  m_checker->setIgnoreList({{30, {}}});
  m_checker->check("ipc://", "types/events/ctest");
  const std::vector<std::string> found = findings();
  // The node's schema is compared as the first, the parent's as the second
  // schema: the parent must hold every field of the node, so a node that
  // adds a field is reported as well as one that renames one.
  ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
  EXPECT_EQ(found[0], "types/events/ctest/added|Rule0803: compat.Item->c not found");
  EXPECT_EQ(found[1], "types/events/ctest/renamed|Rule0803: compat.Item->aa not found");
}

TEST_F(CheckerSystemTest, EndlessTreeIsCutAtTheDepthLimit) {
  ComplianceCheckerTestAccess::setMaxDepth(*m_checker, 12);
  m_checker->check("ipc://", "endless");
  EXPECT_EQ(m_checker->getPathCount(), 13u);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::get<0>(lines.back()), ComplianceChecker::Warning);
  EXPECT_EQ(std::get<1>(lines.back()), "endless/x/x/x/x/x/x/x/x/x/x/x/x");
}

// "intern" reaches the factory's own client, which the factory keeps: a
// check over it leaves that client to the factory, connected, for the
// next check and every other user.
TEST_F(CheckerSystemTest, ACheckOverTheInternalClientLeavesItToTheFactory) {
  IClient* intern = m_system->factory()->createClient("intern");
  ASSERT_NE(intern, nullptr);
  for (int run = 0; run < 2; ++run) {
    lines.clear();
    m_checker->check("intern", "crafted");
    EXPECT_EQ(m_checker->getPathCount(), 4u) << run;
    EXPECT_EQ(findings().size(), 4u) << run;
  }
  EXPECT_EQ(m_system->factory()->createClient("intern"), intern);
  ASSERT_TRUE(intern->isConnected());
  Variant value;
  EXPECT_EQ(intern->readSync("crafted/good", &value, ""), DlResult(DL_OK));
}

TEST_F(CheckerSystemTest, UnreachableDataLayerIsReportedWithMaskedCredentials) {
  m_checker->check("ipc://", "crafted/good");
  const uint64_t before = m_checker->getPathCount();
  lines.clear();
  const std::string port = std::to_string(test::freeTcpPort());
  m_checker->check("tcp://user:secret@127.0.0.1:" + port + "?publickey=k&token=tok123", "");
  ASSERT_EQ(lines.size(), 2u);
  const std::string& connect = std::get<2>(lines[0]);
  EXPECT_EQ(connect.rfind("\nconnect to tcp://", 0), 0u);
  EXPECT_EQ(connect.find("secret"), std::string::npos) << connect;
  EXPECT_EQ(connect.find("tok123"), std::string::npos) << connect;
  EXPECT_NE(connect.find("127.0.0.1:" + port), std::string::npos) << connect;
  EXPECT_EQ(lines[1], Line(ComplianceChecker::Error, "crafted/good", " ... failed"));
  EXPECT_EQ(m_checker->getPathCount(), before);
}

}  // namespace
}  // namespace comm::datalayer::compliance_test
