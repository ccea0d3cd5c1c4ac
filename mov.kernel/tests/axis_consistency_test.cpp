// The checks of an axis before the system runs, against the simulated
// drive: limits, the profile's category, the operation modes, the kind of
// axis and the position format the drive can handle.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cfg/flat_items.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/obj_axs.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/state/i_state_machine.h"
#include "diagnosis_log_double.h"
#include "motion/common/ext_dep_mgr.h"
#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "testing/fp_guard.h"
#include "testing/axis_with_factory.h"

using namespace motion::core;
using kernel_test::TestAxsFactory;

namespace {

// Builds an axis on a simulated drive, changes a setting of the drive, the axis or the system, and
// compares the answer of checkConsistency() with the expected one; true means inconsistent. Rig
// does the wiring in its constructor, so a test changes settings first, runs the check next, and
// reads the diagnosis or the capability table last. Later tests look at what the check leaves
// behind: capability entries, the verdict of an extension's configuration, and the findings that
// prepareForRunning() sends afterwards. Two tests do without the rig: one for an axis that has no
// profile, one for the category values.
constexpr MotionResult OK = 0x140000;

// Holds the system in the configuration state for the whole test, whatever the axis does.
class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_CONFIGURATION; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "Configuration"; }
};

// The axis is declared last and so destroyed first, while the state, the system items, the drive
// and the factory it was given pointers to still exist. Keep that order when adding members.
struct Rig {
  Rig() {
    axis = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>("cc", &global, &factory, nullptr);
    // The axis gets the address of the system items, so a case can still change them after the rig
    // is built and before the check runs.
    EXPECT_EQ(axis->init({}, nullptr, &system, nullptr), OK);
    // Name and table together give the axis its profile. Without them it would be the profile-less
    // axis of a later test, whose profile dependent capabilities are merely assumed.
    axis->getAxsCfg()->setAxisProfileName("drv");
    axis->getAxisProfileAdapter()->registerAxisProfile(drive.table());
  }
  // Writes the configuration item only; the copy in the axis data is not touched here, so a test
  // that wants to see it has to run the check first.
  void openLoop(bool on) { axis->getAxsCfg()->getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::OPEN_LOOP_ALLOWED, on); }
  std::uint32_t detail() { return axis->getDiagnosis()->getDetailedDiagCode(); }
  GlobalState global;
  // The system configuration the axis reads while it checks itself.
  cfg::SysCfgFlatItems system;
  sim::SimDrive drive;
  TestAxsFactory factory;
  std::unique_ptr<testing_support::AxisWithFactory<ObjAxs>> axis;
};

// One row: setUp bends a freshly built rig away from the consistent state, then the check has to
// give the verdict in inconsistent.
struct Case {
  const char* what;
  std::function<void(Rig&)> setUp;
  bool inconsistent;
  std::uint32_t detail;  // last diagnosis, 0: none expected
};

class AxisConsistency : public testing_support::FpCleanTestWithParam<Case> {};

// Each case gets its own rig, so no setting carries over. A detail of 0 skips the comparison and
// does not demand an empty diagnosis; the last two inconsistent cases therefore state their
// verdict only.
TEST_P(AxisConsistency, FindingsAndTheirDiagnoses) {
  const Case& c = GetParam();
  Rig r;
  c.setUp(r);
  EXPECT_EQ(r.axis->checkConsistency(), c.inconsistent) << c.what;
  if (c.detail != 0) {
    EXPECT_EQ(r.detail(), c.detail) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AxisConsistency,
    ::testing::Values(
        Case{"a drive with every mode", [](Rig&) {}, false, 0},
        Case{"open loop on a drive without velocity mode",
             [](Rig& r) {
               // Mode 2 is the velocity mode, so {1, 3} lacks exactly that one. The next case uses
               // the same list without open loop and is consistent, which shows that open loop
               // makes the difference.
               r.drive.supportedModes = {1, 3};
               r.openLoop(true);
             },
             true, 0x0C550174},
        Case{"closed loop does not need the velocity mode", [](Rig& r) { r.drive.supportedModes = {1, 3}; }, false,
             0},
        Case{"closed loop on a drive without position mode", [](Rig& r) { r.drive.supportedModes = {2}; }, true,
             0x0C550185},
        Case{"an encoder profile behind a drive axis", [](Rig& r) { r.drive.category = 2; }, true, 0x0C550248},
        Case{"the category is not compared when the axis ignores its profile",
             [](Rig& r) {
               // The same mismatch as in the case before, now accepted because of the item set
               // below. If the drive kept a matching category, the case would pass without testing
               // the item.
               r.drive.category = 2;
               r.axis->getAxsCfg()->getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::IGNORE_AXIS_PROFILE, true);
             },
             false, 0},
        Case{"nor when the system ignores all profiles",
             [](Rig& r) {
               r.drive.category = 0;
               // A failed ASSERT in a lambda leaves only the lambda. The test body goes on, runs
               // the check all the same and may report a second failure that follows from the
               // first.
               ASSERT_TRUE(r.system.setItem(cfg::SysCfgFlatItemsEnum::IGNORE_AXIS_PROFILES, true));
             },
             false, 0},
        Case{"no range between the position limits",
             [](Rig& r) {
               // Each setter accepts its value, although the two together leave a range of 0.5 -
               // 0.5 = 0. Only the consistency check, which sees both limits, finds that.
               ASSERT_TRUE(r.axis->getAxsCfg()->setLimPosMax(0.5));
               ASSERT_TRUE(r.axis->getAxsCfg()->setLimPosMin(0.5));
             },
             true, 0x0C560240},
        Case{"only one jerk limit is a message, not a fault",
             [](Rig& r) { ASSERT_TRUE(r.axis->getAxsCfg()->setLimJerkAcc(100.0)); }, false, 0x0C56024A},
        Case{"a linear axis on a rotary scaled drive", [](Rig& r) { r.drive.scalingType = 0; }, true, 0},
        Case{"a modulo axis on a drive that only counts linearly",
             [](Rig& r) {
               // The properties are read, changed in one field and written back, so that modulo is
               // the only difference from the consistent axis.
               r.drive.positionFormat = 0;
               cfg::AxsPropertiesT p = r.axis->getAxsCfg()->getProperties();
               p.modulo = true;
               ASSERT_TRUE(r.axis->getAxsCfg()->setProperties(p));
             },
             true, 0}));

// In closed loop a missing velocity mode does not make the axis inconsistent, yet the table
// records it as absent with the same code 0x0C550174 that the open loop case gets as its
// diagnosis.
TEST(AxisCapabilities, ADriveWithoutVelocityModeIsSeenByTheCapabilityManager) {
  Rig r;
  r.drive.supportedModes = {1, 3};
  EXPECT_FALSE(r.axis->checkConsistency());
  const AxsCapabilityMgr& caps = *r.axis->getCapabilityMgr();
  const CapabilityRead vel = caps.readTableElement(AXS_CAP_OPMODE_VELOCITY);
  // Both ASSERTs come before the first use of vel.error: the entry must have been evaluated and
  // must be absent for an error to be there to read.
  ASSERT_TRUE(vel.evaluated());
  ASSERT_FALSE(vel.present());
  EXPECT_EQ(vel.error->detailedCode, 0x0C550174u);
  EXPECT_EQ(vel.error->description, "operation mode 2 not configured");
  EXPECT_TRUE(caps.readTableElement(AXS_CAP_OPMODE_POSITION).present());
  EXPECT_TRUE(caps.readTableElement(AXS_CAP_OPMODE_TORQUE).present());
  EXPECT_TRUE(caps.readTableElement(AXS_CAP_LINEAR).present());
  EXPECT_FALSE(caps.readTableElement(AXS_CAP_ROTATIONAL).present());
  EXPECT_TRUE(caps.readTableElement(AXS_CAP_DEVICE_ERROR_CODE).present());
  // The drive's open loop is copied into the data for the cycle.
  EXPECT_FALSE(r.axis->getData()->getOpenLoopDrive());
}

// The configuration's open-loop item decides which scaling the drive is asked
// for, already at the first check, before the axis data holds its copy.
TEST(AxisCapabilities, OpenLoopAsksTheDriveForTheScalingOfTheVelocity) {
  // Two rounds on the same mixed drive. With open loop the rotary velocity scaling decides and the
  // linear capability is absent; without it the linear position scaling decides and the capability
  // is present.
  struct Case {
    bool openLoop;
    bool linear;  // capability 6 expected present
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    Rig r;
    r.openLoop(c.openLoop);
    r.drive.scalingType = 2;          // linear positions
    r.drive.velocityScalingType = 0;  // rotary velocities
    // The verdict is dropped on purpose; the check is run here for the table entries it leaves,
    // and these are compared below.
    r.axis->checkConsistency();
    const AxsCapabilityMgr& caps = *r.axis->getCapabilityMgr();
    EXPECT_EQ(caps.readTableElement(AXS_CAP_LINEAR).present(), c.linear) << c.openLoop;
    EXPECT_EQ(caps.readTableElement(AXS_CAP_ROTATIONAL).present(), !c.linear) << c.openLoop;
    if (c.openLoop) {
      EXPECT_EQ(caps.readTableElement(AXS_CAP_LINEAR).error->description, "Device configured as ROTARY");
      EXPECT_TRUE(r.axis->getData()->getOpenLoopDrive());
    }
  }
}

namespace {
// An extension's configuration part of an axis, with its own verdict.
class ExtCfgVerdict : public cfg::IExtCfg {
 public:
  explicit ExtCfgVerdict(bool valid) : m_valid(valid) {}
  bool getDirtyFlag() const override { return false; }
  void clearDirtyFlag() override {}
  cfg::IExtCfgBase* get(std::uint64_t) override { return nullptr; }
  const cfg::IExtCfgBase* get(std::uint64_t) const override { return nullptr; }
  // Notes which object was handed in before it answers, so the test can tell a check that was
  // really made from a verdict that merely happens to fit. The overload for the system notes
  // nothing.
  bool validate(IObj* obj, dia::IDia*) override {
    asked = obj;
    return m_valid;
  }
  bool validate(ISystem*, dia::IDia*) override { return m_valid; }
  cfg::IExtCfg& operator=(const cfg::IExtCfg&) override { return *this; }
  IObj* asked = nullptr;

 private:
  bool m_valid;
};
}  // namespace

TEST(AxisExtensionCfg, TheExtensionConfigurationOfTheAxisIsCheckedToo) {
  for (const bool valid : {true, false}) {
    Rig r;
    // The raw pointer stays usable beside the owner: part is passed on by reference and may be
    // empty after the call, while verdict is still read at the end of the round.
    auto* verdict = new ExtCfgVerdict(valid);
    std::unique_ptr<cfg::IExtCfg> part(verdict);
    dynamic_cast<cfg::AxsCfg*>(r.axis->getAxsCfg())->setExtCfg(part);
    EXPECT_EQ(r.axis->checkConsistency(), !valid);
    // The cast brings the axis to the same interface type as the noted pointer, so both sides
    // compare the same base part of the object.
    EXPECT_EQ(verdict->asked, static_cast<IObj*>(r.axis.get())) << "the axis is handed to the check";
  }
}

// A drive without actual position: the filter and the extrapolation are
// switched off, each finding naming the configuration node a user changes,
// under the axis' name of now (also after a rename).
TEST(AxisCapabilities, WithoutActualPositionFilterAndExtrapolationNameTheirNodes) {
  for (const char* name : {"cc", "renamed"}) {
    // The handler is registered before the rig is built and destroyed after it, so messages of the
    // axis find it during its whole life.
    movtest::DiagnosisRegistrationDouble registration;
    auto& deps = motion::common::ExtDepMgr::getInstance();
    deps.registerDiagnosisHandler(&registration);
    Rig r;
    if (std::string(name) != "cc") {
      ASSERT_EQ(r.axis->renameObject(name), OK);
    }
    r.drive.missingActualValues = {0};
    r.axis->getAxsCfg()->getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::EXTRAPOLATE_ACTUAL, true);
    (void)r.axis->checkConsistency();
    ASSERT_FALSE(r.axis->getCapabilityMgr()->readTableElement(AXS_CAP_ACTUAL_POSITION).present());
    // Marks the end of what the check and the rename have sent. Only entries from this index on,
    // those of prepareForRunning(), are compared below.
    const std::size_t before = registration.log->sent().size();
    EXPECT_EQ(r.axis->prepareForRunning(), OK);
    EXPECT_FALSE(r.axis->extrapolationActive());
    const std::string base = std::string("motion/axs/") + name + "/cfg/functions/";
    const std::string extrapolation = base + "extrapolation/extrapolate-actual";
    const std::string filter = base + "filter/filter-type";
    // Order and count matter as well as content. 0x0C550246 comes once per function, so the node
    // name is what tells the two apart; for the second round the filter's node is
    // motion/axs/renamed/cfg/functions/filter/filter-type.
    const std::vector<std::pair<std::uint32_t, std::string>> expected = {
        {0x0C550246u, extrapolation}, {0x0C550221u, extrapolation}, {0x0C550246u, filter}, {0x0C550291u, filter}};
    std::vector<std::pair<std::uint32_t, std::string>> seen;
    const auto sent = registration.log->sent();
    for (std::size_t i = before; i < sent.size(); ++i) seen.emplace_back(sent[i].detailedCode, sent[i].entity);
    EXPECT_EQ(seen, expected) << name;
    deps.removeDiagnosisHandler(&registration);
  }
}

// No profile is registered and no system configuration is passed, and still the check finds
// nothing wrong. The velocity mode counts as present here, unlike on a drive whose list leaves it
// out.
TEST(AxisCapabilities, WithoutAProfileTheProfileDependentOnesAreAssumed) {
  GlobalState g;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxs> a("virt", &g, &f, nullptr);
  ASSERT_EQ(a.init({}, nullptr, nullptr, nullptr), OK);
  EXPECT_FALSE(a.checkConsistency());
  EXPECT_TRUE(a.getCapabilityMgr()->readTableElement(AXS_CAP_OPMODE_VELOCITY).present());
}

}  // namespace

namespace {

// One category for the system's interface and the axis: both headers in one
// unit, the axis' answer compared with the names the callers use.
TEST(AxisCategory, TheAxisAndTheSystemShareOneCategory) {
  // Checked by the compiler, so a difference stops the build. These lines cover the values 0 and
  // 3, the table below covers 1, 2 and 4.
  static_assert(cfg::AxsCategory::DRIVEAXS == cfg::DRIVEAXS);
  static_assert(static_cast<std::uint32_t>(cfg::UNDEFINED) == 0u && static_cast<std::uint32_t>(cfg::C2C) == 3u);
  GlobalState global;
  TestAxsFactory factory;
  // The axes are const and are not initialised: the category has to be known from the kind of
  // object alone.
  const testing_support::AxisWithFactory<ObjAxs> drive("d", &global, &factory, nullptr);
  const testing_support::AxisWithFactory<ObjAxsEncoder> encoder("e", &global, &factory, nullptr);
  const testing_support::AxisWithFactory<ObjAxsMover> mover("m", &global, &factory, nullptr);
  const struct {
    const ObjAxs* axis;
    cfg::AxsCategory category;
    std::uint32_t value;
  } cases[] = {{&drive, cfg::DRIVEAXS, 1u}, {&encoder, cfg::ENCODERAXS, 2u}, {&mover, cfg::MOVERAXS, 4u}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.axis->getAxsCategory(), c.category) << c.value;
    EXPECT_EQ(static_cast<std::uint32_t>(c.axis->getAxsCategory()), c.value);
  }
}

}  // namespace
