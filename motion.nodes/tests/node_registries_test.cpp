// What the command and the state registries hand to the provider manager:
// every command node at its address with its description, create only, in
// the order of registration; every state node of an axis and of a
// kinematics and of the system read only, each address once.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/nodes/state/node_state_base.h"
#include "provider/nodes/cmd/node_cmd_base.h"
#include "recording_mgr.h"

namespace {

namespace pn = motion::core::provider_new;

using nodes_test::Entry;
using nodes_test::RecordingMgr;

// The node's metadata record, which only the node itself hands out.
struct MetaDataPeek : pn::NodeBase {
  // The pointer to member is named through the derived struct, which is what lets a protected
  // member be reached. Its type still belongs to the base, so it can be applied to a node that is
  // not a MetaDataPeek, and no object is ever cast to this struct. Writing node.m_metaDataInfo
  // here would be refused for a protected member. The result refers into the node, so it is valid
  // only while the node lives.
  static const pn::MetaDataInfo& of(const pn::NodeBase& node) { return node.*(&MetaDataPeek::m_metaDataInfo); }
};
// The static_cast makes no runtime check, so whatever a registry hands over must really derive
// from NodeBase.
const pn::MetaDataInfo& info(const Entry& e) { return MetaDataPeek::of(static_cast<pn::NodeBase&>(*e.node)); }

// Registers into a recorder and compares entry i with row i. A registration that is added, removed
// or moved therefore needs the same change at the same position in the table.
TEST(NodeRegistriesTest, EveryCommandNodeAtItsAddressWithItsDescriptionInOrder) {
  struct Row {
    const char* address;
    const char* description;
  };
  // Axis rows come first, then kinematics, then the two system commands, and each of the first two
  // groups opens with its wildcard address. Descriptions are not unique, jog-cont and jog-incr
  // share one, so only the address tells rows apart. Texts are compared character by character,
  // spacing and case included.
  const Row rows[] = {
      {"motion/axs/*/cmd/*", "per registered command"},
      {"motion/axs/*/cmd/pos-abs", "cmd axis position: PosAbs"},
      {"motion/axs/*/cmd/pos-add", "cmd axis position: PosAdd"},
      {"motion/axs/*/cmd/pos-rel", "cmd axis position: PosRel"},
      {"motion/axs/*/cmd/velocity", "cmd axis velocity"},
      {"motion/axs/*/cmd/power", "cmd axis power"},
      {"motion/axs/*/cmd/abort", "cmd axis abort"},
      {"motion/axs/*/cmd/reset", "reset axis"},
      {"motion/axs/*/cmd/add-to-kin", "cmd axis add to kin"},
      {"motion/axs/*/cmd/rem-frm-kin", "remove axis from kinematic"},
      {"motion/axs/*/cmd/add-to-gantry", "cmd axis add to gantry"},
      {"motion/axs/*/cmd/rem-frm-gantry", "remove axis from gantry"},
      {"motion/axs/*/cmd/jog-cont", "cmd axis jogging"},
      {"motion/axs/*/cmd/jog-incr", "cmd axis jogging"},
      {"motion/axs/*/cmd/override", "set override of axis"},
      {"motion/axs/*/cmd/acc-override", "set acceleration override of axis"},
      {"motion/axs/*/cmd/err-level", "set error level of axis"},
      {"motion/axs/*/cmd/interrupt", "interrupt axis"},
      {"motion/axs/*/cmd/continue", "continue axis"},
      {"motion/axs/*/cmd/probe", "cmd axis probe"},
      {"motion/axs/*/cmd/probe-abort", "cmd axis probe abort"},
      {"motion/axs/*/cmd/stop", "cmd axis stop"},
      {"motion/axs/*/cmd/torque", "cmd axis torque"},
      {"motion/axs/*/cmd/force-override-100-percent", "force override to 100 percent of axis"},
      {"motion/axs/*/cmd/force-acc-override-100-percent", "force acceleration override to 100 percent of axis"},
      {"motion/kin/*/cmd/*", "per registered command"},
      {"motion/kin/*/cmd/move-abs", "cmd kinematic move: MoveAbs"},
      {"motion/kin/*/cmd/move-rel", "cmd kinematic move: MoveRel"},
      {"motion/kin/*/cmd/move-ex", "kinematic extended move command"},
      {"motion/kin/*/cmd/move-direct-abs", "cmd kinematic move direct: MoveDirectAbs"},
      {"motion/kin/*/cmd/move-direct-rel", "cmd kinematic move direct: MoveDirectRel"},
      {"motion/kin/*/cmd/move-direct-ex", "kinematic extended move direct command"},
      {"motion/kin/*/cmd/move-direct-async-abs", "cmd kinematic move direct async: MoveDirectAsyncAbs"},
      {"motion/kin/*/cmd/move-direct-async-rel", "cmd kinematic move direct async: MoveDirectAsyncRel"},
      {"motion/kin/*/cmd/move-direct-async-ex", "kinematic extended move direct async command"},
      {"motion/kin/*/cmd/move-3D-circle", "cmd kinematiccircle: KinCmdCircle3D"},
      {"motion/kin/*/cmd/circle2d-cw", "cmd kinematiccircle: KinCmdCircle2D_CW"},
      {"motion/kin/*/cmd/circle2d-ccw", "cmd kinematiccircle: KinCmdCircle2D_CCW"},
      {"motion/kin/*/cmd/group-ena", "enable kinematics group"},
      {"motion/kin/*/cmd/group-dis", "disable kinematics group"},
      {"motion/kin/*/cmd/reset", "reset kinematics"},
      {"motion/kin/*/cmd/abort", "abort kinematics"},
      {"motion/kin/*/cmd/jog-cont", "cmd kinematics jogging"},
      {"motion/kin/*/cmd/jog-incr", "cmd kinematics jogging"},
      {"motion/kin/*/cmd/override", "set override of kinematics"},
      {"motion/kin/*/cmd/acc-override", "set acceleration override of kinematics"},
      {"motion/kin/*/cmd/err-level", "set error level of kinematics"},
      {"motion/kin/*/cmd/interrupt", "interrupt kinematics"},
      {"motion/kin/*/cmd/continue", "continue kinematics"},
      {"motion/kin/*/cmd/contour", "kinematics command contour"},
      {"motion/kin/*/cmd/force-override-100-percent", "force override to 100 percent of kinematics"},
      {"motion/kin/*/cmd/force-acc-override-100-percent", "force acceleration override to 100 percent of kinematics"},
      {"motion/kin/*/cmd/path-smooth", "kinematic path smooth command"},
      {"motion/kin/*/cmd/opt-blend", "cmd option kinematic blending"},
      {"motion/kin/*/cmd/opt-pcs", "cmd option kinematic PCS"},
      {"motion/kin/*/cmd/opt-pcs-tool", "cmd option kinematic PCS"},
      {"motion/kin/*/cmd/opt-mcs", "cmd option kinematic MCS"},
      {"motion/kin/*/cmd/opt-safe-area", "cmd option kinematic safe zone monitoring"},
      {"motion/kin/*/cmd/opt-cont-motion", "continuous motion command option"},
      {"motion/kin/*/cmd/opt-axs-dyn-lim", "cmd option kinematic axis dynamic limit lowering"},
      {"motion/kin/*/cmd/opt-poly-trans",
       "kinematics cmd option for inserting polynomial commands between successively move commands"},
      {"motion/kin/*/cmd/opt-feed-group", "cmd option kinematic feedGroup"},
      {"motion/kin/*/cmd/opt-active-plane", "cmd option kinematic activePlane"},
      {"motion/kin/*/cmd/opt-tool-length", "cmd option kinematic tool length"},
      {"motion/cmd/opstate", "request motion system state change"},
      {"motion/cmd/reset-all", "reset all motion objects"}
  };
  RecordingMgr m;
  pn::NodeCmdBase::addNodes(&m);
  // This has to be an ASSERT: the loop below runs over the recorded entries and indexes rows with
  // the same i, so one entry too many would read past the end of the table.
  ASSERT_EQ(m.entries.size(), sizeof rows / sizeof rows[0]);
  for (std::size_t i = 0; i < m.entries.size(); ++i) {
    // Puts the expected address into each failure message of this pass, since the checks below
    // carry no text of their own.
    SCOPED_TRACE(rows[i].address);
    EXPECT_EQ(m.entries[i].address, rows[i].address);
    EXPECT_EQ(info(m.entries[i]).description, rows[i].description);
    EXPECT_EQ(info(m.entries[i]).descriptionUrl, "");
    EXPECT_EQ(info(m.entries[i]).nodeClass, 6);
    // Compares the whole value instead of testing a bit: 5 would fail although it contains 4.
    EXPECT_EQ(info(m.entries[i]).flags, 4);
  }
}

// Runs the same checks over four registries. Unlike the command test it keeps no table of
// addresses, so a changed order or description goes unnoticed here, while a changed number of
// nodes does not.
TEST(NodeRegistriesTest, TheStateTreesReadOnlyEachAddressOnce) {
  struct Case {
    const char* what;
    // A plain function pointer, so the registries must be static members that need nothing but the
    // manager.
    void (*registry)(pn::IProviderMgr*);
    const char* prefix;
    // The exact number of registrations. Together with the duplicate check below it is also the
    // number of distinct addresses, and it must be adjusted whenever a node is added or removed.
    std::size_t count;
  } cases[] = {
      {"axes", &pn::NodeStateBase::addAxisNodes, "motion/axs/*/state/", 127},
      {"kinematics", &pn::NodeStateBase::addKinematicsNodes, "motion/kin/*/state/", 94},
      {"system", &pn::NodeStateBase::addGlobalNodes, "motion/state/", 37},
      {"lists", &pn::NodeStateBase::addBrowseNodes, "motion/", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new recorder for each case keeps the counts apart. With a shared one, kinematics would see
    // 127 + 94 = 221 entries.
    RecordingMgr m;
    c.registry(&m);
    // EXPECT is enough here, because the loop walks the entries themselves and indexes no table.
    // After a wrong count the checks and the dump still run.
    EXPECT_EQ(m.entries.size(), c.count);
    // Starts empty for each registry, so an address is compared only with others from the same
    // registry.
    std::set<std::string> seen;
    for (const Entry& e : m.entries) {
      // Setting the variable to any value prints address and description, separated by a tab. This
      // comes before the checks, so entries that fail them are listed too, which helps to find the
      // node behind a changed count.
      if (std::getenv("STATE_REGISTRY_DUMP") != nullptr) {
        std::printf("%s\t%s\n", e.address.c_str(), info(e).description.c_str());
      }
      // With start position 0, rfind can match only at the beginning, so 0 means the address
      // starts with the prefix. An address under motion/kin/ tested against the axis prefix gives
      // npos.
      EXPECT_EQ(e.address.rfind(c.prefix, 0), 0u) << e.address;
      // The second member of insert's result is false when the address was already in the set, so
      // the repeated entry is the one reported.
      EXPECT_TRUE(seen.insert(e.address).second) << e.address;
      // The three accepted classes are folded into one bool, so a failure shows the address but
      // not the class found.
      EXPECT_EQ(info(e).nodeClass == 3 || info(e).nodeClass == 1 || info(e).nodeClass == 7, true) << e.address;
    }
  }
}

}  // namespace
