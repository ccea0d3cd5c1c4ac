// The configuration registries as the provider manager receives them: every
// node once, in the registries' order, each its own object.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "motion/core/provider_new/i_node_base.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"
#include "recording_mgr.h"

namespace pn = motion::core::provider_new;

namespace {

using nodes_test::Entry;
using nodes_test::RecordingMgr;

// Prints one tab-separated line per node if the variable is set, even to an empty text.
void dump(const RecordingMgr& m) {
  if (std::getenv("CFG_REGISTRY_DUMP") == nullptr) return;
  for (const auto& e : m.entries) {
    std::printf("%s\t%s\t%s\n", e.address.c_str(), e.node->getNodeDescription().c_str(),
                e.node->getBfbsPath().c_str());
  }
}

// Takes each registry alone with a fresh recorder. The expected count and the two end addresses
// must follow when a registry gains or loses nodes at its ends.
TEST(CfgRegistryTest, EachRegistryHandsOverItsNodesInOrderEachItsOwnObject) {
  struct Case {
    const char* what;
    void (*registry)(pn::IProviderMgr*);
    std::size_t count;
    const char* first;
    const char* last;
  } cases[] = {
      {"system", &pn::NodeCfgBase::addSysCfgNodes, 59, "motion/cfg", "motion/cfg/functions/tool-data/groups/*"},
      {"axes", &pn::NodeCfgBase::addAxsCfgNodes, 108, "motion/axs/*",
       "motion/axs/*/cfg/functions/belt/belt-coord-sys-name-default"},
      {"kinematics", &pn::NodeCfgBase::addKinCfgNodes, 106, "motion/kin/*",
       "motion/kin/*/cfg/functions/belt-sync/error-reaction/retract-motion-limits/jrk-dec/*"},
      {"validation", &pn::NodeCfgBase::addValidationNodes, 2, "motion/kin/*/cfg/validation/kin-axs-cfg-unambiguous",
       "motion/kin/*/cfg/validation/kin-joint-trafo-unambiguous"},
  };
  for (const Case& c : cases) {
    RecordingMgr m;
    c.registry(&m);
    // Comes before the count check, so the list is printed even when the count is wrong.
    dump(m);
    // Must be fatal: front() and back() need at least one entry. A wrong count also ends the test
    // before the remaining registries run.
    ASSERT_EQ(m.entries.size(), c.count) << c.what;
    EXPECT_EQ(m.entries.front().address, c.first) << c.what;
    EXPECT_EQ(m.entries.back().address, c.last) << c.what;
    // Both sets start empty for each registry, so repeats are found within one registry, not
    // between two.
    std::set<std::string> addresses;
    std::set<const pn::INodeBase*> nodes;
    for (const auto& e : m.entries) {
      EXPECT_TRUE(addresses.insert(e.address).second) << c.what << ": " << e.address << " twice";
      EXPECT_TRUE(nodes.insert(e.node.get()).second) << c.what << ": " << e.address << " shares a node";
    }
  }
}

}  // namespace

namespace {

// Checks where each registry's block starts in the combined list. The sizes repeat those of the
// table above, so a changed count has to be updated in both tests.
TEST(CfgRegistryTest, AllRegistriesRunSystemAxesKinematicsValidation) {
  RecordingMgr m;
  pn::NodeCfgBase::addNodes(&m);
  ASSERT_EQ(m.entries.size(), 59u + 108u + 106u + 2u);
  // Each start is the sum of the sizes before it: 0, 59, 167 and 273. The size check above, 275 in
  // all, keeps these indexes in range.
  const struct {
    std::size_t at;
    const char* address;
  } firsts[] = {{0, "motion/cfg"},
                {59, "motion/axs/*"},
                {59 + 108, "motion/kin/*"},
                {59 + 108 + 106, "motion/kin/*/cfg/validation/kin-axs-cfg-unambiguous"}};
  for (const auto& f : firsts) EXPECT_EQ(m.entries[f.at].address, f.address) << f.at;
}

}  // namespace
