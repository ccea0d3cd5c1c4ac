// Whether a kinematics' axes and transformation sets are unambiguous, the
// findings of each way they are not, and the fallback set-up: unambiguous
// axes attached to the kinematics, transformation instances made and
// initialised from their sets.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "recording_dia.h"
#include "test_axs_cmd.h"
#include "test_joint_trafo.h"
#include "testing/axis_with_factory.h"

using namespace motion::core;
namespace jt = motion::core::joint_trafo;
using kernel_test::axis;
using kernel_test::Objects;
using kernel_test::TestTrafo;

namespace {

// The two directions the check takes without a finding; direction 0 is reported at the axis' dir
// item.
constexpr cfg::KinAxsDir kPlus = 1;
constexpr cfg::KinAxsDir kMinus = static_cast<cfg::KinAxsDir>(-1);

// Reports the configuration state on every call, so a KinCfg built on it sees one fixed state for
// a whole case.
class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_CONFIGURATION; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "Configuration"; }
};

// Another kinematics: only its configuration is asked.
class OtherKin : public IObj, public IObjKin {
 public:
  OtherKin() : m_cfg(&m_dia, &m_stm) {}
  ObjectType getObjectType() const override { return ObjectType::Kinematics; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return this; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override {
    // Static, so the returned pointer stays valid after the call; all instances share this one
    // level.
    static const std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
  IObj* toIObj() override { return this; }
  data::IKinData* getData() override { return nullptr; }
  cfg::IKinCfg* getKinCfg() override { return &m_cfg; }

 private:
  // The diagnosis and the state machine stand before m_cfg, which receives their addresses in the
  // constructor and must be destroyed before them.
  kernel_test::RecordingDia m_dia{"other", ObjectType::Kinematics};
  GlobalState m_stm;
  cfg::KinCfg m_cfg;
};

// Holds copies of one diagnosis entry, so the values can be compared after the collector is gone.
struct Finding {
  std::uint32_t detail;
  std::string uri;
  std::string text;
};

// Takes ownership of the raw collector and destroys it on return, so a pointer may be passed only
// once and must not be null. The entries keep the collector's order, which the cases rely on when
// they index them. The main code is the same for all findings; the detailed code tells them apart.
std::vector<Finding> findings(IDiagCollector* raw) {
  std::unique_ptr<IDiagCollector> collector(raw);
  std::vector<Finding> out;
  for (const auto& d : collector->getAllDiag()) {
    EXPECT_EQ(d.mainCode, 0x090F0052u);
    out.push_back({d.detailedCode, d.uri, d.text});
  }
  return out;
}

}  // namespace

namespace motion::core::data {
// Forwards to setLookups, so that the fixture can put its own factory and object map in place
// before a check. It sits in the namespace of the class it reaches into.
struct KinJointTrafoDataTestAccess {
  static void setLookups(KinJointTrafoData& data, const IObjFactory* factory, obj_manager::IObjectManager* objects) {
    data.setLookups(factory, objects);
  }
};
}  // namespace motion::core::data

namespace {

// Assembles what a check looks at: a configuration, axes found by name, transformations made by
// the factory, and a master that takes the fallback slaves. A case fills these through the add
// helpers and then starts the check itself. The members stand in dependency order, as each is
// destroyed before those declared above it.
class JointTrafoData : public ::testing::Test {
 protected:
  void SetUp() override { data::KinJointTrafoDataTestAccess::setLookups(data, factory.get(), &objects); }
  // Creates the axis and makes it findable by name, but does not assign it to the kinematics: that
  // takes a separate cfg.addKinAxs. The returned reference survives later calls, since the vector
  // holds pointers and only these move when it grows.
  ObjAxs& addAxis(const std::string& name, cfg::AxsType type = cfg::AXS_TYPE_LINEAR) {
    axes.push_back(std::make_unique<testing_support::AxisWithFactory<ObjAxs>>(name, &stm, &commands, nullptr));
    EXPECT_TRUE(axes.back()->getAxsCfg()->setAxisType(type));
    objects.map[name] = axes.back().get();
    return *axes.back();
  }
  // Takes ownership of the raw pointer, so callers pass a fresh object and do not delete it.
  void addTrafo(TestTrafo* trafo) {
    std::unique_ptr<IAmCreatable> owned(trafo);
    ASSERT_EQ(factory->registerObj(owned, ObjFactoryType::JOINT_TRANSFORMATION), result::OBJ_FACTORY_OK);
  }
  // The assignment maps an axis name of the transformation to an index of the kinematics, not to
  // the name of a configured axis. Every set also carries the length 0.5, which the fallback case
  // reads back from the initialised instance.
  void addSet(const std::string& name, const std::string& trafo, std::map<std::string, std::uint32_t> assignment,
              bool valid = true) {
    cfg::MCSSet set;
    set.jntTrafo = trafo;
    set.axisAssignment = std::move(assignment);
    set.paramGroups["geometry"]["length"] = 0.5;
    set.valid = valid;
    ASSERT_EQ(cfg.getMcsInterface()->addJntTrafoSet(name, set), cfg::MCS_OK);
  }
  // Three linear axes X, Y, Z at 0, 1, 2 and a Cartesian base set "base".
  void cartesian() {
    // The index given here must agree with the assignment of the set below, since a set finds its
    // axes by index alone.
    for (const auto& [name, index] : {std::pair<const char*, std::uint32_t>{"X", 0}, {"Y", 1}, {"Z", 2}}) {
      addAxis(name);
      ASSERT_TRUE(cfg.addKinAxs(name, index, kPlus));
    }
    addTrafo(new TestTrafo("Cartesian", jt::BASE,
                           {axis("x", jt::AXIS_TYPE_LINEAR), axis("y", jt::AXIS_TYPE_LINEAR),
                            axis("z", jt::AXIS_TYPE_LINEAR)},
                           jt::CapabilityValue{cmd::OriCap::NO_ORI}));
    addSet("base", "Cartesian", {{"x", 0}, {"y", 1}, {"z", 2}});
  }

  GlobalState stm;
  kernel_test::RecordingDia dia{"K", ObjectType::Kinematics};
  cfg::KinCfg cfg{&dia, &stm};
  std::unique_ptr<IObjFactory> factory{getObjFactory()};
  Objects objects;
  kernel_test::TestAxsFactory commands;  // outlives the axes
  std::vector<std::unique_ptr<ObjAxs>> axes;
  ObjMaster master;
  // Declared last and so destroyed first, while the factory, the objects and the axes it works
  // with still exist.
  data::KinJointTrafoData data;
};

TEST_F(JointTrafoData, TwoAxesAtOneIndexLoseItAndEveryBadAxisIsAFinding) {
  for (const char* name : {"A", "B", "C", "D", "E"}) addAxis(name);
  // The configuration accepts all five entries; only the check judges them. A and B collide at 3,
  // C is the good one, D has no direction, and E sits one past the last index 15.
  ASSERT_TRUE(cfg.addKinAxs("A", 3, kPlus));
  ASSERT_TRUE(cfg.addKinAxs("B", 3, kMinus));
  ASSERT_TRUE(cfg.addKinAxs("C", 4, kPlus));
  ASSERT_TRUE(cfg.addKinAxs("D", 5, 0));
  ASSERT_TRUE(cfg.addKinAxs("E", 16, kPlus));
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  // Only the unambiguous axis becomes a fallback slave at its index.
  EXPECT_FALSE(master.isFallbackSlaveAssigned(3));
  EXPECT_TRUE(master.isFallbackSlaveAssigned(4));
  EXPECT_FALSE(master.isFallbackSlaveAssigned(5));
  const auto f = findings(data.getCheckErrorsAxes());
  // Four bad axes give three findings, because the colliding pair shares one. That text names the
  // later axis first: B, then A.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].detail, 0x0C5602B6u);
  EXPECT_EQ(f[0].text, "Axes B and A are both at index 3");
  EXPECT_EQ(f[0].uri, "motion/kin/K/cfg/kin-axs");
  EXPECT_EQ(f[1].detail, 0x0C5602B4u);
  EXPECT_EQ(f[1].uri, "motion/kin/K/cfg/kin-axs/D/dir");
  EXPECT_EQ(f[2].detail, 0x0C5602B5u);
  EXPECT_EQ(f[2].text, "Axis E is configured to invalid index 16 (must be less than 16)");
  EXPECT_EQ(f[2].uri, "motion/kin/K/cfg/kin-axs/E/meaning");
}

TEST_F(JointTrafoData, AnAxisOfAnotherKinematicsLosesItsIndexWithAFindingOnly) {
  cartesian();
  OtherKin other;
  // The other kinematics holds Y at index 0, while K has it at 1: the conflict lies in the axis
  // itself and does not need equal indices.
  ASSERT_TRUE(other.getKinCfg()->addKinAxs("Y", 0, kPlus));
  // Other kinematics are found through the object map, so without this entry Y would count as
  // unambiguous.
  objects.map["Other"] = &other;
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  const auto f = findings(data.getCheckErrorsAxes());
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].detail, 0x0C5602BBu);
  EXPECT_EQ(f[0].text, "Axis Y is configured in kinematics Other and kinematics K");
  // The base set now misses its y axis; X and Z still become fallback slaves.
  const auto t = findings(data.getCheckErrorsJointTrafo());
  // The lost axis has a second effect: index 1 now counts as empty, so the base set fails on it
  // with the detail code of an index without an axis.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].detail, 0x0C5602B7u);
  EXPECT_TRUE(master.isFallbackSlaveAssigned(0));
  EXPECT_FALSE(master.isFallbackSlaveAssigned(1));
  EXPECT_TRUE(master.isFallbackSlaveAssigned(2));
  EXPECT_EQ(data.getBaseTrafo(), nullptr);
}

// One row gives the sets to add, the single finding expected or none, and the set names that must
// remain after the check.
struct SetCase {
  const char* what;
  // Sets by name: transformation id; transformations: "base", "base-ori",
  // "base-nocap", "ori", "bad-init" or one the factory does not know.
  std::vector<std::pair<const char*, const char*>> sets;
  std::uint32_t detail;  // 0: passes
  const char* text;
  // Empty where no set is chosen. A failing check can still leave one name: an orientation set
  // stays chosen when only the base set beside it is refused.
  const char* baseSet;
  const char* oriSet;
};

class JointTrafoSets : public JointTrafoData, public ::testing::WithParamInterface<SetCase> {};

TEST_P(JointTrafoSets, BaseAndOrientationSetsAreCheckedTogether) {
  const SetCase& c = GetParam();
  // X and Y are linear at 0 and 1, A is rotational at 3, so both kinds of transformation find axes
  // of the right type and a finding can only come from the combination of sets.
  for (const auto& [name, index] : {std::pair<const char*, std::uint32_t>{"X", 0}, {"Y", 1}, {"A", 3}}) {
    addAxis(name, index == 3 ? cfg::AXS_TYPE_ROTATIONAL : cfg::AXS_TYPE_LINEAR);
    ASSERT_TRUE(cfg.addKinAxs(name, index, kPlus));
  }
  const std::vector<jt::RequiredAxis> xy = {axis("x", jt::AXIS_TYPE_LINEAR), axis("y", jt::AXIS_TYPE_LINEAR)};
  // All four transformations are registered in every case; only the sets in the row decide which
  // are used. The three base variants differ in orientation capability alone: none, one, and not
  // stated.
  addTrafo(new TestTrafo("base", jt::BASE, xy, jt::CapabilityValue{cmd::OriCap::NO_ORI}));
  addTrafo(new TestTrafo("base-ori", jt::BASE, xy, jt::CapabilityValue{cmd::OriCap::ORI_1D_Z}));
  addTrafo(new TestTrafo("base-nocap", jt::BASE, xy, std::nullopt));
  addTrafo(new TestTrafo("ori", jt::ORIENTATION, {axis("c", jt::AXIS_TYPE_ROTATIONAL)}, std::nullopt));
  // The orientation transformation needs only c, which sits at index 3. All others, including the
  // unknown one, get x and y.
  for (const auto& [set, trafo] : c.sets) {
    addSet(set, trafo, std::string(trafo) == "ori" ? std::map<std::string, std::uint32_t>{{"c", 3}}
                                                   : std::map<std::string, std::uint32_t>{{"x", 0}, {"y", 1}});
  }
  // This check sets nothing up, yet it does choose the set names, which is what the last two
  // expectations read.
  data.checkForUnambiguousCfg(cfg, "K");
  const auto f = findings(data.getCheckErrorsJointTrafo());
  if (c.detail == 0) {
    EXPECT_TRUE(f.empty()) << c.what << ": " << (f.empty() ? "" : f[0].text);
  } else {
    ASSERT_EQ(f.size(), 1u) << c.what;
    EXPECT_EQ(f[0].detail, c.detail) << c.what;
    EXPECT_EQ(f[0].text, c.text) << c.what;
  }
  EXPECT_EQ(data.getBaseTrafoMCSsetName(), c.baseSet) << c.what;
  EXPECT_EQ(data.getOriTrafoMCSsetName(), c.oriSet) << c.what;
}

// The type of the transformation decides the role of a set, not its position: with a as
// orientation and b as base, b becomes the base set. One or two sets are allowed, so none and
// three share a detail code and differ in the number in the text. With two base sets neither is
// chosen.
INSTANTIATE_TEST_SUITE_P(
    Cases, JointTrafoSets,
    ::testing::Values(
        SetCase{"one base set", {{"s1", "base"}}, 0, "", "s1", ""},
        SetCase{"orientation alone",
                {{"s1", "ori"}},
                0x0C5602B9,
                "MCS set s1; Trafo ori; Expected type BASE; Found ORIENTATION",
                "",
                ""},
        SetCase{"orientation first, base second", {{"a", "ori"}, {"b", "base"}}, 0, "", "b", "a"},
        SetCase{"base first, orientation second", {{"a", "base"}, {"b", "ori"}}, 0, "", "a", "b"},
        // A second base set changes places with the first before the text.
        SetCase{"two base sets", {{"a", "base"}, {"b", "base"}}, 0x0C5602BA, "You have b - BASE and a - BASE", "",
                ""},
        SetCase{"three sets", {{"a", "base"}, {"b", "ori"}, {"c", "base"}}, 0x0C5602B3, "You have 3", "", ""},
        SetCase{"no set", {}, 0x0C5602B3, "You have 0", "", ""},
        SetCase{"an unknown transformation", {{"s1", "nowhere"}}, 0x0C550311, "Can't find joint trafo nowhere", "",
                ""},
        SetCase{"a base that orients beside an orientation",
                {{"a", "base-ori"}, {"b", "ori"}},
                0x0C5602B0,
                "MCS set a; Trafo base-ori",
                "",
                "b"},
        SetCase{"a base without orientation capability beside an orientation",
                {{"a", "base-nocap"}, {"b", "ori"}},
                0x0C5602B2,
                "MCS set a; Trafo base-nocap",
                "",
                "b"}));

// One row gives the assignment of the set and the one finding it must cause; there is no passing
// row.
struct AxisCase {
  const char* what;
  std::map<std::string, std::uint32_t> assignment;
  std::uint32_t detail;
  const char* text;
};

class JointTrafoAxes : public JointTrafoData, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(JointTrafoAxes, EveryRequiredAxisMustSitAtAnUnambiguousIndexOfItsType) {
  const AxisCase& c = GetParam();
  // Only indices 0 and 1 are occupied, the first by a linear and the second by a rotational axis;
  // every other index is empty.
  addAxis("X");
  addAxis("R", cfg::AXS_TYPE_ROTATIONAL);
  ASSERT_TRUE(cfg.addKinAxs("X", 0, kPlus));
  ASSERT_TRUE(cfg.addKinAxs("R", 1, kPlus));
  // The false marks opt as optional, and AXIS_TYPE_ANY keeps its type from causing a finding. The
  // capability is stated, and the set stands alone, so only the axis assignment can fail.
  addTrafo(new TestTrafo("t", jt::BASE,
                         {axis("x", jt::AXIS_TYPE_LINEAR), axis("opt", jt::AXIS_TYPE_ANY, false)},
                         jt::CapabilityValue{cmd::OriCap::NO_ORI}));
  addSet("s", "t", c.assignment);
  data.checkForUnambiguousCfg(cfg, "K");
  const auto f = findings(data.getCheckErrorsJointTrafo());
  ASSERT_EQ(f.size(), 1u) << c.what;
  EXPECT_EQ(f[0].detail, c.detail) << c.what;
  EXPECT_EQ(f[0].text, c.text) << c.what;
  // Every row is reported at the assignment of the set, also when the configured axis has the
  // wrong type.
  EXPECT_EQ(f[0].uri, "motion/kin/K/cfg/coord-systems/mcs/s/param/axis-assignment");
  EXPECT_EQ(data.getBaseTrafoMCSsetName(), "");
}

// The checks on an index build on each other and stop at the first failure: 16 is out of range and
// also has no axis, yet gives only the range finding. Index 1 is occupied but fails on the type.
// Rows without opt show that leaving it out gives no finding; assigned to the empty index 9, it
// fails like a mandatory axis.
INSTANTIATE_TEST_SUITE_P(
    Cases, JointTrafoAxes,
    ::testing::Values(
        AxisCase{"a mandatory axis not assigned", {}, 0x0C550313,
                 "MCS set s; Trafo t; Trafo requires axis x, but not configured"},
        AxisCase{"an index above 15", {{"x", 16}}, 0x0C5602B8,
                 "MCS set s; Trafo t; Required trafo axis x is set to index 16 (0..15 is allowed)"},
        AxisCase{"an index without an axis", {{"x", 7}}, 0x0C5602B7,
                 "MCS set s; Trafo t; Required trafo axis x is set to index 7, but no axis is unambiguous assigned to "
                 "this index"},
        AxisCase{"an axis of the wrong type", {{"x", 1}}, 0x0C550314,
                 "MCS set s; Trafo t; Required trafo axis x (index 1) of type LINEAR, but at index 1 is configured "
                 "axis R, which has type ROTATIONAL"},
        AxisCase{"an optional axis is only checked when assigned", {{"x", 0}, {"opt", 9}}, 0x0C5602B7,
                 "MCS set s; Trafo t; Required trafo axis opt is set to index 9, but no axis is unambiguous "
                 "assigned to this index"}));

TEST_F(JointTrafoData, TheFallbackAttachesTheAxesAndInitialisesTheTransformation) {
  cartesian();
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  EXPECT_TRUE(findings(data.getCheckErrorsAxes()).empty());
  EXPECT_TRUE(findings(data.getCheckErrorsJointTrafo()).empty());
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(master.isFallbackSlaveAssigned(i)) << i;
    // Adding the index to 'X' gives the expected names in order: 0 is X, 1 is Y and 2 is Z.
    EXPECT_EQ(master.getSlaveName(i), std::string(1, static_cast<char>('X' + i)));
  }
  // The cast to the test type opens lastInit, where the instance keeps what its initialisation
  // received.
  auto base = std::dynamic_pointer_cast<TestTrafo>(data.getBaseTrafo());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->lastInit.axisAssignment.at("z"), 2u);
  EXPECT_EQ(std::get<double>(base->lastInit.params.at("geometry").at("length")), 0.5);
  EXPECT_EQ(data.getBaseTrafoMCSsetRef().jntTrafo, "Cartesian");
  EXPECT_EQ(data.getOriTrafo(), nullptr);

  // Switched off, the transformations are cleared; the axes still attach.
  master.clearAllFallbacks();
  // The switch is the kinematics' configuration item that the node
  // use-axis-trafo-fallback writes.
  cfg.getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION, std::uint32_t{0});
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  EXPECT_EQ(data.getBaseTrafo(), nullptr);
  EXPECT_EQ(data.getBaseTrafoMCSsetName(), "");
  // The slaves of the first run were cleared before this one, so this run must have attached the
  // axis.
  EXPECT_TRUE(master.isFallbackSlaveAssigned(2));
  // Switching the transformations off is itself reported, as one finding at the switch and none at
  // the sets.
  const auto off = findings(data.getCheckErrorsJointTrafo());
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].detail, 0x0C5602BDu);
  EXPECT_EQ(off[0].uri, "motion/kin/K/cfg/coord-systems/settings/use-axis-trafo-fallback");

  // Now the switches are swapped: transformations on, axes off. The slaves are cleared again, as
  // those of the previous run would otherwise hide that none is attached.
  cfg.getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION, std::uint32_t{1});
  cfg.getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::AUTO_AXS_ACTUAL_VALUES, std::uint32_t{0});
  master.clearAllFallbacks();
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  EXPECT_FALSE(master.isFallbackSlaveAssigned(0)) << "no axis is unambiguous without the axis fallback";
  const auto axesOff = findings(data.getCheckErrorsAxes());
  // One finding stands for the switch, instead of one for each of the three axes.
  ASSERT_EQ(axesOff.size(), 1u);
  EXPECT_EQ(axesOff[0].detail, 0x0C5602BEu);
}

// A set-up that clears the transformations takes their names and
// instances; the records of their sets stay as the last set-up read them.
TEST_F(JointTrafoData, AClearedTransformationKeepsTheRecordOfItsSet) {
  cartesian();
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  ASSERT_NE(data.getBaseTrafo(), nullptr);
  ASSERT_EQ(data.getBaseTrafoMCSsetRef().jntTrafo, "Cartesian");
  // Drops the slaves of the first set-up, so that the second one starts with free indices.
  master.clearAllFallbacks();
  cfg.getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION, std::uint32_t{0});
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  EXPECT_EQ(data.getBaseTrafoMCSsetName(), "");
  EXPECT_EQ(data.getBaseTrafo(), nullptr);
  // The record therefore does not tell whether a set is in use; the name and the instance do.
  EXPECT_EQ(data.getBaseTrafoMCSsetRef().jntTrafo, "Cartesian");
  EXPECT_EQ(data.getBaseTrafoMCSsetRef().axisAssignment.at("z"), 2u);
  EXPECT_TRUE(data.getOriTrafoMCSsetRef().jntTrafo.empty()) << "no orientation set was ever read";

  // Switched on again, the set is read anew.
  master.clearAllFallbacks();
  cfg.getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION, std::uint32_t{1});
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  // Name and instance come back together, as the configuration of the set was not touched in
  // between.
  EXPECT_EQ(data.getBaseTrafoMCSsetName(), "base");
  EXPECT_NE(data.getBaseTrafo(), nullptr);
}

// A check without set-up, run while the kinematics runs on the set of its
// last set-up, keeps the set name that transformation was set up on.
TEST_F(JointTrafoData, ACheckWithoutSetUpKeepsTheSetNameOfTheRunningTransformation) {
  cartesian();
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  ASSERT_EQ(data.getBaseTrafoMCSsetName(), "base");
  ASSERT_NE(data.getBaseTrafo(), nullptr);
  // With this switch off a set-up would clear both name and instance, so a check that did the same
  // would show here.
  cfg.getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION, std::uint32_t{0});
  data.checkForUnambiguousCfg(cfg, "K");
  EXPECT_NE(data.getBaseTrafo(), nullptr) << "the running transformation stays";
  EXPECT_EQ(data.getBaseTrafoMCSsetName(), "base") << "and so does its set name";
  // The finding proves that the check did see the switch and still left the running set alone.
  EXPECT_EQ(findings(data.getCheckErrorsJointTrafo()).size(), 1u);
}

// A set-up sets up only what this check found: the orientation set name of
// an earlier set-up, now the name of the only (base) set, is no orientation
// transformation any more.
TEST_F(JointTrafoData, ASetUpDropsTheOrientationSetOfAnEarlierSetUp) {
  // X, Y and A serve both rounds: the first uses all three, the second only X and Y.
  for (const auto& [name, index] : {std::pair<const char*, std::uint32_t>{"X", 0}, {"Y", 1}, {"A", 3}}) {
    addAxis(name, index == 3 ? cfg::AXS_TYPE_ROTATIONAL : cfg::AXS_TYPE_LINEAR);
    ASSERT_TRUE(cfg.addKinAxs(name, index, kPlus));
  }
  const std::vector<jt::RequiredAxis> xy = {axis("x", jt::AXIS_TYPE_LINEAR), axis("y", jt::AXIS_TYPE_LINEAR)};
  addTrafo(new TestTrafo("base", jt::BASE, xy, jt::CapabilityValue{cmd::OriCap::NO_ORI}));
  addTrafo(new TestTrafo("ori", jt::ORIENTATION, {axis("c", jt::AXIS_TYPE_ROTATIONAL)}, std::nullopt));
  addSet("a", "base", {{"x", 0}, {"y", 1}});
  addSet("b", "ori", {{"c", 3}});
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  ASSERT_EQ(data.getOriTrafoMCSsetName(), "b");
  ASSERT_NE(data.getOriTrafo(), nullptr);

  // Now a is gone and b changes its role: it was the orientation set and becomes the only base set
  // under the same name.
  ASSERT_EQ(cfg.getMcsInterface()->removeJntTrafoSet("a"), cfg::MCS_OK);
  cfg::MCSSet b;
  // The set is read, changed and written back, so its other entries, such as the valid flag and
  // the geometry group, stay as they were.
  ASSERT_EQ(cfg.getMcsInterface()->getJntTrafoSet("b", b), cfg::MCS_OK);
  b.jntTrafo = "base";
  b.axisAssignment = {{"x", 0}, {"y", 1}};
  ASSERT_EQ(cfg.getMcsInterface()->setJntTrafoSet("b", b), cfg::MCS_OK);
  master.clearAllFallbacks();
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  EXPECT_EQ(data.getBaseTrafoMCSsetName(), "b");
  EXPECT_NE(data.getBaseTrafo(), nullptr);
  // The name b must move over, not appear twice: left behind here, it would have the base
  // transformation made a second time as orientation.
  EXPECT_EQ(data.getOriTrafoMCSsetName(), "");
  EXPECT_EQ(data.getOriTrafo(), nullptr) << "a base transformation set up as orientation";
}

TEST_F(JointTrafoData, ASetWhoseInitFailsOrIsInvalidLeavesNoInstance) {
  for (const auto& [name, index] : {std::pair<const char*, std::uint32_t>{"X", 0}}) {
    addAxis(name);
    ASSERT_TRUE(cfg.addKinAxs(name, index, kPlus));
  }
  // The last argument is the result that the initialisation gives back. Set and axis match, so the
  // refusal comes only when the instance is set up.
  addTrafo(new TestTrafo("refuses", jt::BASE, {axis("x", jt::AXIS_TYPE_LINEAR)},
                         jt::CapabilityValue{cmd::OriCap::NO_ORI}, jt::JNT_TRAFO_UNKNOWN_PARAM));
  addSet("s", "refuses", {{"x", 0}});
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  EXPECT_EQ(data.getBaseTrafo(), nullptr);
  // The name goes together with the instance, so a reader does not find a chosen set without a
  // transformation behind it.
  EXPECT_EQ(data.getBaseTrafoMCSsetName(), "");

  // Only the valid flag changes, the assignment stays correct. The finding therefore points at the
  // set itself, not at its axis assignment.
  cfg.getMcsInterface()->setJntTrafoSetValid("s", false);
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  const auto f = findings(data.getCheckErrorsJointTrafo());
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].detail, 0x0C550316u);
  EXPECT_EQ(f[0].text, "MCS set s is invalid");
  EXPECT_EQ(f[0].uri, "motion/kin/K/cfg/coord-systems/mcs/s");
}

}  // namespace

namespace {

// The nodes and jobs read the chosen set names and transformations from
// their own threads while a check writes them: each read is whole, the
// name before or after the check, never torn (ThreadSanitizer keeps watch).
TEST_F(JointTrafoData, SetNamesAndTransformationsAreReadWholeDuringACheck) {
  cartesian();
  // The first set-up runs before the reader starts, so the reader begins with a chosen set and an
  // instance.
  data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  ASSERT_EQ(data.getBaseTrafoMCSsetName(), "base");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      // These are three separate reads that may fall on both sides of a check, so each is judged
      // alone: an empty name beside an existing transformation is no error.
      const std::string base = data.getBaseTrafoMCSsetName();
      const std::string ori = data.getOriTrafoMCSsetName();
      const auto trafo = data.getBaseTrafo();
      if ((base != "base" && !base.empty()) || !ori.empty() ||
          (trafo != nullptr && trafo->getJointTrafoType() != jt::BASE)) {
        // Only counted here; the comparison follows on the main thread after the join.
        bad.fetch_add(1);
      }
      // The main thread waits for at least 10 of these before it stops the loop, so a reader that
      // is scheduled late cannot let the case pass without having read.
      reads.fetch_add(1);
    }
  });
  // The configuration does not change between the runs, so each must choose the same set; what
  // varies is only the moment at which a read meets the writing.
  for (int i = 0; i < 200; ++i) data.checkForUnambiguousCfgAndSetupFallback(cfg, master, "K");
  while (reads.load() < 10) std::this_thread::yield();
  stop.store(true);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  // Read after the join, so this is the settled result of the last run and an empty name is no
  // longer accepted.
  EXPECT_EQ(data.getBaseTrafoMCSsetName(), "base");
  EXPECT_NE(data.getBaseTrafo(), nullptr);
}

}  // namespace
