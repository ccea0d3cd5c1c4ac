/*
 * Exercises one kinematics configuration through its public calls: axes, path and orientation
 * limits, units, joint-transformation sets and belt synchronisation. The fixtures hand the
 * configuration a recording diagnosis and a state machine whose state a test assigns directly; a
 * test then calls setters and getters and compares return codes, stored values, dirty flags,
 * diagnoses and error traces. The transformation tests first fill an object factory and publish it
 * through a singleton, because sets are shaped by the registered transformations. Several tests
 * run a writer against a reader to show that values handed out are copies or shared objects that
 * outlive later writes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <atomic>

#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/obj_factory.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/kinematics/obj_register.h"
#include "overlap.h"
#include "recording_dia.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cfg;
using kernel_test::FixedStateMachine;
using kernel_test::RecordingDia;

namespace {

// The order of the members matters: the configuration receives the addresses of the other two, so
// they are constructed before it and destroyed after it.
class KinCfgTest : public testing_support::FpCleanTest {
 protected:
  // The name given here shows up in every diagnosis path the tests expect, as in
  // "motion/kin/robot/cfg/lim/vel".
  RecordingDia dia{"robot", ObjectType::Kinematics};
  // A test moves the configuration to another state by plain assignment to stm.state; no
  // transition is run.
  FixedStateMachine stm;
  KinCfg cfg{&dia, &stm};
};

TEST_F(KinCfgTest, NewConfigurationDefaults) {
  EXPECT_DOUBLE_EQ(cfg.getPathLimVel(), 0.1);
  EXPECT_DOUBLE_EQ(cfg.getOriLimVel(), 45.0);
  EXPECT_DOUBLE_EQ(cfg.getOriLimJrkAcc(), 180.0);
  EXPECT_DOUBLE_EQ(cfg.getOriLimJrkDec(), 180.0);
  EXPECT_EQ(cfg.getFeedGroup(), 0u);
  EXPECT_DOUBLE_EQ(cfg.getRot2LinConversionFactor(), 0.001);
  EXPECT_TRUE(cfg.getKinAxsNames().empty());
  // A new configuration counts as changed. Tests that look for a change made by one call must
  // therefore clear the flag first.
  EXPECT_TRUE(cfg.getDirtyFlag());
  EXPECT_TRUE(cfg.getFlatItems().getDirtyFlag());
  cfg.clearDirtyFlag();
  EXPECT_FALSE(cfg.getDirtyFlag());
}

TEST_F(KinCfgTest, AxesByName) {
  cfg.clearDirtyFlag();
  EXPECT_TRUE(cfg.addKinAxs("b", 1, 0));
  // The second "b" is refused and does not overwrite the first: its meaning is still 1 further
  // down, not 2.
  EXPECT_FALSE(cfg.addKinAxs("b", 2, 0));
  EXPECT_FALSE(cfg.addKinAxs("", 0, 0));
  EXPECT_TRUE(cfg.addKinAxs("a", 0, 1));
  EXPECT_TRUE(cfg.getDirtyFlag());
  // Names come back sorted, not in the order of adding: "b" was added before "a".
  EXPECT_EQ(cfg.getKinAxsNames(), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(cfg.getKinAxsMeaning("b"));
  EXPECT_EQ(*cfg.getKinAxsMeaning("b"), 1u);
  EXPECT_FALSE(cfg.getKinAxsDir("zz"));
  // A direction is not limited to 0 and 1; 5 is stored and read back.
  EXPECT_TRUE(cfg.setKinAxsDir("a", 5));
  // Both outputs start at a value that was not stored, so the 5 read into d must come from the
  // call.
  KinAxsMeaning m = 9;
  KinAxsDir d = 9;
  EXPECT_TRUE(cfg.getKinAxsProperties("a", m, d));
  EXPECT_EQ(d, 5u);
  EXPECT_FALSE(cfg.setKinAxsMeaning("", 3));
  EXPECT_FALSE(cfg.remKinAxs("zz"));
  EXPECT_TRUE(cfg.remKinAxs("a"));
  // "b" is still there at this point, so removing all has something to remove.
  cfg.remAllKinAxs();
  EXPECT_TRUE(cfg.getKinAxsNames().empty());
}

// A configuration node removes and adds an axis while a command thread looks
// its meaning and direction up: a value handed out stays readable after the
// axis is gone, and each read gives the value written with the axis.
TEST_F(KinCfgTest, AxisPropertiesReadWhileTheConfigurationRemovesTheAxis) {
  ASSERT_TRUE(cfg.addKinAxs("x", 3, 1));
  // Both values are fetched before the axis is removed and read after it, which only works if they
  // do not point into the removed entry.
  const auto meaning = cfg.getKinAxsMeaning("x");
  const auto dir = cfg.getKinAxsDir("x");
  ASSERT_TRUE(meaning && dir);
  ASSERT_TRUE(cfg.remKinAxs("x"));
  EXPECT_EQ(*meaning, 3u) << "the value handed out outlives the axis";
  EXPECT_EQ(*dir, 1u);
  EXPECT_FALSE(cfg.getKinAxsMeaning("x"));

  constexpr int kRounds = 5000;
  kernel_test::overlap(
      [&] {
        for (int i = 0; i < kRounds; ++i) {
          ASSERT_TRUE(cfg.addKinAxs("x", 3, 1));
          // i % 7 gives the names filler0 to filler6. The first seven adds must succeed; from i =
          // 7 on the name exists ("filler0" again) and the add answers false, which the second
          // operand accepts. The fillers stay, so "x" comes and goes among other entries.
          ASSERT_TRUE(cfg.addKinAxs("filler" + std::to_string(i % 7), 4, 0) || i >= 7);
          ASSERT_TRUE(cfg.remKinAxs("x"));
        }
      },
      [&] {
        // Meaning and direction are two separate lookups. The axis can vanish or return between
        // them, so each result is tested by itself and an absent one is a valid outcome.
        const auto m = cfg.getKinAxsMeaning("x");
        const auto d = cfg.getKinAxsDir("x");
        if (m) {
          ASSERT_EQ(*m, 3u);
        }
        if (d) {
          ASSERT_EQ(*d, 1u);
        }
      });
}

// The path limits are written by configuration nodes while commands read
// them: a record read is a copy of values that were written, never a view
// into the record being changed.
TEST_F(KinCfgTest, PathLimitsReadWhileTheConfigurationWritesThem) {
  // The two records differ in velocity, acceleration and deceleration, so a value read can be
  // matched to the write it came from.
  KinLimPathT a;
  a.vel = 1.0;
  a.acc = 3.0;
  a.dec = 3.0;
  KinLimPathT b = a;
  b.vel = 2.0;
  b.acc = 5.0;
  b.dec = 5.0;
  ASSERT_TRUE(cfg.setPathLim(a));
  // Held by value across the next write; the 3.0 checked below would become 5.0 if this were a
  // view of the stored record.
  const KinLimPathT held = cfg.getPathLim();
  ASSERT_TRUE(cfg.setPathLim(b));
  EXPECT_DOUBLE_EQ(held.acc, 3.0) << "a record read keeps its values";
  kernel_test::overlap(
      [&] {
        for (int i = 0; i < 5000; ++i) {
          // Even rounds write a, odd rounds write b, so every round changes all three values.
          ASSERT_TRUE(cfg.setPathLim(i % 2 == 0 ? a : b));
        }
      },
      [&] {
        const KinLimPathT l = cfg.getPathLim();
        // Each field is compared by itself. A record with the velocity of one write and the
        // acceleration of the other passes; a value that was in neither record does not.
        ASSERT_TRUE(l.vel == 1.0 || l.vel == 2.0) << l.vel;
        ASSERT_TRUE(l.acc == 3.0 || l.acc == 5.0) << l.acc;
        ASSERT_TRUE(l.dec == 3.0 || l.dec == 5.0) << l.dec;
      });
}

TEST_F(KinCfgTest, FeedGroupOrientationAndFactors) {
  // The flag starts set, so without this clear none of the checks for an unchanged state below
  // could hold.
  cfg.clearDirtyFlag();
  EXPECT_FALSE(cfg.setFeedGroup(static_cast<FeedGroup>(4)));
  // The enumeration is signed: a negative number is no feed group either.
  EXPECT_FALSE(cfg.setFeedGroup(static_cast<FeedGroup>(-1)));
  EXPECT_TRUE(cfg.setFeedGroup(FG_XYZ));
  EXPECT_FALSE(cfg.getDirtyFlag());
  // 45.0 is the default, so the call succeeds but changes nothing and the flag stays clear.
  EXPECT_TRUE(cfg.setOriLimVel(45.0));
  EXPECT_FALSE(cfg.getDirtyFlag());
  EXPECT_TRUE(cfg.setPathLimVelForDriveSLS(0.001));
  EXPECT_FALSE(cfg.getDirtyFlag());
  // 20.0 lies above the upper limit of 10.0. The refusal sends a diagnosis with the actual and the
  // allowed value and leaves the flag alone.
  EXPECT_FALSE(cfg.setRot2LinConversionFactor(20.0));
  EXPECT_EQ(dia.last().uri, "motion/kin/robot/cfg/geometry/orientation/rot-to-lin-conversion/factor");
  EXPECT_EQ(dia.last().text, "actual: 20.000000 , allowed: 10.000000 ");
  EXPECT_FALSE(cfg.getDirtyFlag());
  // 0.0001 differs from the default 0.001, so this write does set the flag.
  EXPECT_TRUE(cfg.setRot2LinConversionFactor(0.0001));
  EXPECT_TRUE(cfg.getDirtyFlag());
  // A true answer does not mean the number was taken over: the factor read back is 0.001, not 5.0.
  EXPECT_TRUE(cfg.setRadiusFactor(5.0));
  EXPECT_DOUBLE_EQ(cfg.getRadiusFactor(), 0.001);
  // Orientation limits are shown in the orientation units.
  EXPECT_FALSE(cfg.setOriLimAcc(0.0));
  // The text names the bound that was broken, here the lower one of 0.00001, so zero is no valid
  // acceleration.
  EXPECT_EQ(dia.last().text, "actual: 0.000000 deg/s^2, allowed: 0.000010 deg/s^2");
  // Infinity is refused like a value out of range, and the default of 180.0 remains.
  EXPECT_FALSE(cfg.setOriLimJrkDec(std::numeric_limits<double>::infinity()));
  EXPECT_DOUBLE_EQ(cfg.getOriLimJrkDec(), 180.0);
}

// The effective jerks depend on both sides. With 7.0 for acceleration and 0.0 for deceleration,
// the zero side reads as 100000.0; with 0.0 on both sides, both read as 0.0. A jerk getter can
// therefore return a number that nobody set.
TEST_F(KinCfgTest, PathJerkRuleAndPathLim) {
  ASSERT_TRUE(cfg.setPathLimJerkAcc(7.0));
  ASSERT_TRUE(cfg.setPathLimJerkDec(0.0));
  EXPECT_DOUBLE_EQ(cfg.getPathLimJerkAcc(), 7.0);
  EXPECT_DOUBLE_EQ(cfg.getPathLimJerkDec(), 100000.0);
  KinLimPathT lim;
  lim.vel = -1.0;  // refused, the rest taken
  lim.acc = 3.0;
  lim.dec = 4.0;
  // Both zeros replace the 7.0 and 0.0 set before, so the rule has no non-zero side left and
  // yields 0.0 twice.
  lim.jerkAcc = 0.0;
  lim.jerkDec = 0.0;
  EXPECT_FALSE(cfg.setPathLim(lim));
  // The refused velocity leaves the default in place, while the acceleration of the same record is
  // already the new one. A false answer from setPathLim does not mean that nothing changed.
  EXPECT_DOUBLE_EQ(cfg.getPathLimVel(), 0.1);
  EXPECT_DOUBLE_EQ(cfg.getPathLimAcc(), 3.0);
  EXPECT_DOUBLE_EQ(cfg.getPathLimJerkAcc(), 0.0);
  EXPECT_DOUBLE_EQ(cfg.getPathLimJerkDec(), 0.0);
  EXPECT_EQ(dia.last().uri, "motion/kin/robot/cfg/lim/vel");
}

TEST_F(KinCfgTest, MeaningsOfTheDirtyState) {
  cfg.clearDirtyFlag();
  // Belt synchronisation and orientation units are outside it.
  ASSERT_TRUE(cfg.getKinBeltSyncCfg()->getErrorCfg()->setErrorReaction(1));
  ASSERT_TRUE(cfg.getKinUnitCfg()->getKinOriCfg()->setUnit(UnitValueType::VELOCITY, UNIT_RPM));
  EXPECT_FALSE(cfg.getDirtyFlag());
  // The position-type units do count: unlike the two writes above, this one makes the
  // configuration dirty.
  ASSERT_TRUE(cfg.getUnitCfg()->setUnit(UnitValueType::VELOCITY, UNIT_M_PER_S));
  EXPECT_TRUE(cfg.getDirtyFlag());
  // Clearing the configuration reaches down into its unit part, whose own flag is checked next.
  cfg.clearDirtyFlag();
  EXPECT_FALSE(cfg.getUnitCfg()->getDirtyFlag());
}

// ---- joint-transformation sets against the real transformations

class McsTest : public KinCfgTest {
 protected:
  void SetUp() override {
    KinCfgTest::SetUp();
    // The fixture owns the factory; the singleton below gets only the raw pointer.
    factory.reset(getObjFactory());
    // A fatal failure in SetUp keeps the test body from running, so no test works with a
    // half-filled factory. Registration comes before the factory is published.
    ASSERT_FALSE(isMotionFailure(motion::kinematics::ObjRegister::registerAllObj(factory.get())));
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(factory.get());
    // Adding, writing and removing sets is done in booting state; MapResults shows that running
    // state refuses to add or remove them.
    stm.state = state::STATE_BOOTING;
  }
  void TearDown() override {
    // The singleton outlives the test, so its pointer is taken back here, before the factory is
    // destroyed together with the fixture.
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    KinCfgTest::TearDown();
  }
  IMcs& mcs() { return *cfg.getMcsInterface(); }
  // As a member of the derived fixture it is destroyed before the configuration in the base.
  std::unique_ptr<IObjFactory> factory;
};

TEST_F(McsTest, SetIsReshapedToItsTransformationsDescription) {
  MCSSet set;
  set.jntTrafo = "Scara_LinearAxisFlange";
  set.paramGroups["geometry"]["l1"] = 0.4;                 // kept
  set.paramGroups["geometry"]["l2"] = std::int64_t{3};     // wrong type: reset to 0.0
  set.paramGroups["geometry"]["unknown"] = 1.0;            // dropped
  set.paramGroups["other"]["l3"] = 2.0;                    // wrong group: dropped
  set.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Lin1", 3}};
  ASSERT_EQ(mcs().addJntTrafoSet("s1", set), MCS_OK);
  MCSSet stored;
  ASSERT_EQ(mcs().getJntTrafoSet("s1", stored), MCS_OK);
  // One group is "geometry"; the other, "axes_coupling", was not given by the caller but is filled
  // in from the description. "other" is gone.
  ASSERT_EQ(stored.paramGroups.size(), 2u);
  const auto& geometry = stored.paramGroups.at("geometry");
  // l1 and l2 plus three parameters the caller left out. The stored set lists what the
  // transformation describes, not what was passed in.
  EXPECT_EQ(geometry.size(), 5u);
  EXPECT_EQ(std::get<double>(geometry.at("l1")), 0.4);
  EXPECT_EQ(std::get<double>(geometry.at("l2")), 0.0);
  EXPECT_EQ(geometry.count("unknown"), 0u);
  EXPECT_EQ(stored.paramGroups.at("axes_coupling").count("cRot3Lin1"), 1u);
  EXPECT_EQ(stored.axisAssignment.size(), 4u);
  EXPECT_TRUE(cfg.getDirtyFlag());
}

// A set with a missing axis is stored and the call answers MCS_OK. Callers learn of the gap only
// by asking for the findings of the last validation.
TEST_F(McsTest, MissingRequiredAxisIsCollectedNotRefused) {
  MCSSet set;
  set.jntTrafo = "Cartesian_XYZ";
  set.axisAssignment = {{"LinX", 0}, {"LinY", 1}};  // LinZ missing
  ASSERT_EQ(mcs().addJntTrafoSet("cart", set), MCS_OK);
  auto findings = mcs().getDiagnosesFromLastValidation("cart");
  ASSERT_TRUE(findings);
  ASSERT_EQ(findings->getAllDiag().size(), 1u);
  EXPECT_NE(findings->getAllDiag()[0].text.find("LinZ"), std::string::npos) << findings->getAllDiag()[0].text;
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the path open.
  EXPECT_EQ(findings->getAllDiag()[0].uri.rfind("motion/kin/robot/cfg/coord-systems/mcs/cart/param", 0), 0u)
      << findings->getAllDiag()[0].uri;

  // Adding the axis to the local set changes nothing stored; the write that follows hands it over
  // and validates again.
  set.axisAssignment["LinZ"] = 2;
  ASSERT_EQ(mcs().setJntTrafoSet("cart", set), MCS_OK);
  EXPECT_TRUE(mcs().getDiagnosesFromLastValidation("cart")->getAllDiag().empty());
  // Readers share the stored collector; what one holds does not change with
  // a later validation, which stores a new one.
  EXPECT_EQ(findings->getAllDiag().size(), 1u);
  EXPECT_EQ(mcs().getDiagnosesFromLastValidation("cart"), mcs().getDiagnosesFromLastValidation("cart"));
  // The old collector is still held by findings, so its memory cannot be reused and different
  // addresses really mean different objects.
  EXPECT_NE(mcs().getDiagnosesFromLastValidation("cart"), findings);
}

TEST_F(McsTest, UnregisteredTransformationStoresAnEmptySetWithOneFinding) {
  MCSSet set;
  set.jntTrafo = "NoSuchTrafo";
  // Without a registered transformation there is no description to shape the set by, so this
  // parameter is not kept.
  set.paramGroups["g"]["p"] = 1.0;
  ASSERT_EQ(mcs().addJntTrafoSet("x", set), MCS_OK);
  MCSSet stored;
  ASSERT_EQ(mcs().getJntTrafoSet("x", stored), MCS_OK);
  EXPECT_TRUE(stored.paramGroups.empty());
  auto findings = mcs().getDiagnosesFromLastValidation("x");
  ASSERT_TRUE(findings);
  ASSERT_EQ(findings->getAllDiag().size(), 1u);
  EXPECT_EQ(findings->getAllDiag()[0].mainCode, 0x090F0052u);
  EXPECT_EQ(findings->getAllDiag()[0].detailedCode, 0x0C560258u);
  EXPECT_EQ(findings->getAllDiag()[0].text, "transformation: NoSuchTrafo");
  EXPECT_EQ(findings->getAllDiag()[0].uri, "motion/kin/robot/cfg/coord-systems/mcs/x/param");
}

// Adding shapes a set to its description and drops unknown parameters. Writing under the same
// transformation name keeps them, so "g"/"extra" survives; a changed name shapes the set anew and
// drops it.
TEST_F(McsTest, WritingKeepsParametersOfTheSameTransformationOnly) {
  MCSSet set;
  set.jntTrafo = "Cartesian_XY";
  ASSERT_EQ(mcs().addJntTrafoSet("s", set), MCS_OK);
  set.paramGroups["g"]["extra"] = 1.0;
  ASSERT_EQ(mcs().setJntTrafoSet("s", set), MCS_OK);
  MCSSet stored;
  ASSERT_EQ(mcs().getJntTrafoSet("s", stored), MCS_OK);
  EXPECT_EQ(stored.paramGroups["g"].count("extra"), 1u);
  set.jntTrafo = "Cartesian_XZ";
  ASSERT_EQ(mcs().setJntTrafoSet("s", set), MCS_OK);
  // The same output object is used again. That "g" is missing afterwards shows the call replaces
  // the old content instead of merging into it.
  ASSERT_EQ(mcs().getJntTrafoSet("s", stored), MCS_OK);
  EXPECT_EQ(stored.paramGroups.count("g"), 0u);
}

// The rows build on each other: "s" exists only from the row "add" to the row "remove", so they
// cannot be reordered. "duplicate in running" answers MCS_NO_SUCH_SET while "add in running"
// answers MCS_NOT_ALLOWED_IN_STATE, so a taken name is found before the state is asked. The
// pointer form is refused in configuration state and allowed in running state.
TEST_F(McsTest, MapResults) {
  MCSSet set;
  set.jntTrafo = "Cartesian_XY";
  struct Step {
    const char* what;
    state::StateIDType state;
    std::function<MotionResult()> call;
    MotionResult expected;
  };
  // Filled by the row "pointer in running" and read after the loop, when the set has already been
  // removed.
  std::shared_ptr<const MCSSet> held;
  const Step steps[] = {
      {"remove unknown", state::STATE_BOOTING, [&] { return mcs().removeJntTrafoSet("s"); }, MCS_NO_SUCH_SET},
      {"write unknown", state::STATE_BOOTING, [&] { return mcs().setJntTrafoSet("s", set); }, MCS_NO_SUCH_SET},
      {"add in running", state::STATE_RUNNING, [&] { return mcs().addJntTrafoSet("s", set); },
       MCS_NOT_ALLOWED_IN_STATE},
      {"add", state::STATE_BOOTING, [&] { return mcs().addJntTrafoSet("s", set); }, MCS_OK},
      {"duplicate in running", state::STATE_RUNNING, [&] { return mcs().addJntTrafoSet("s", set); },
       MCS_NO_SUCH_SET},
      {"pointer in configuration", state::STATE_CONFIGURATION, [&] { return mcs().getJntTrafoSet("s", held); },
       MCS_NOT_ALLOWED_IN_STATE},
      {"pointer in running", state::STATE_RUNNING, [&] { return mcs().getJntTrafoSet("s", held); }, MCS_OK},
      {"remove in running", state::STATE_RUNNING, [&] { return mcs().removeJntTrafoSet("s"); },
       MCS_NOT_ALLOWED_IN_STATE},
      {"ui data in running", state::STATE_RUNNING, [&] { return mcs().setJntTrafoUIData("s", "ui"); }, MCS_OK},
      {"remove all in running", state::STATE_RUNNING, [&] { return mcs().remAllJntTrafoData(); },
       MCS_NOT_ALLOWED_IN_STATE},
      {"remove", state::STATE_BOOTING, [&] { return mcs().removeJntTrafoSet("s"); }, MCS_OK},
      {"copy of removed", state::STATE_BOOTING,
       [&] {
         // The type of the output argument picks the overload: an MCSSet gets a copy, a shared
         // pointer shares the stored set.
         MCSSet out;
         return mcs().getJntTrafoSet("s", out);
       },
       MCS_NO_SUCH_SET},
  };
  for (const Step& s : steps) {
    // The state must be in place before the call, since most rows test how the state decides the
    // answer.
    stm.state = s.state;
    EXPECT_EQ(s.call(), s.expected) << s.what;
  }
  // The set a reader held outlives its removal.
  ASSERT_TRUE(held);
  EXPECT_EQ(held->jntTrafo, "Cartesian_XY");
  // The findings of a removed set stay.
  EXPECT_TRUE(mcs().getDiagnosesFromLastValidation("s"));
}

TEST_F(McsTest, ValidFlagDoesNotMakeTheSetsDirty) {
  MCSSet set;
  set.jntTrafo = "Cartesian_XY";
  ASSERT_EQ(mcs().addJntTrafoSet("s", set), MCS_OK);
  // Adding the set comes first; clearing afterwards leaves the validity marks as the sole possible
  // cause of a set flag.
  mcs().clearDirtyFlag();
  mcs().setJntTrafoSetValid("s", true);
  // An unknown name is passed over: no set is created and the flag stays clear.
  mcs().setJntTrafoSetValid("unknown", true);
  EXPECT_FALSE(mcs().getDirtyFlag());
  MCSSet stored;
  ASSERT_EQ(mcs().getJntTrafoSet("s", stored), MCS_OK);
  EXPECT_TRUE(stored.valid);
}

// A user interface reads the findings while the configuration writes the
// set again: each write replaces the stored findings, and a reader holds
// either the old or the new ones, never a collector being freed.
TEST_F(McsTest, FindingsReadWhileTheSetIsWritten) {
  MCSSet set;
  // This name is not registered, yet the add succeeds and stores findings, so the reader has a
  // collector from the start.
  set.jntTrafo = "not-installed";
  ASSERT_EQ(mcs().addJntTrafoSet("s", set), MCS_OK);
  std::atomic<bool> stop{false};
  // The writer works on the local set and stop flag by reference, so it has to be joined before
  // they go out of scope.
  std::thread writer([&] {
    while (!stop.load(std::memory_order_relaxed)) (void)mcs().setJntTrafoSet("s", set);
  });
  for (int n = 0; n < 5000; ++n) {
    // The shared pointer taken here keeps its collector alive even if the writer replaces the
    // stored one right after.
    const std::shared_ptr<IDiagCollector> found = mcs().getDiagnosesFromLastValidation("s");
    ASSERT_NE(found, nullptr);
  }
  // The flag has to be set before the join, because the writer loops until it sees it.
  stop = true;
  writer.join();
}

// The configuration drops all sets (a load) while a reader takes one by
// pointer or by copy: the reader gets the whole set or none, never a set
// being freed or a map being emptied under it.
TEST_F(McsTest, AllSetsRemovedWhileAReaderTakesOne) {
  MCSSet set;
  set.jntTrafo = "Cartesian_XY";
  // A marker for the reader: a set that is found must carry this text, so an emptied or partly
  // built one would be noticed.
  set.uiData = "ui";
  kernel_test::overlap(
      [&] {
        // Each round adds the set and drops all sets again, so the reader can meet it present or
        // absent.
        for (int n = 0; n < 2000; ++n) {
          (void)mcs().addJntTrafoSet("s", set);
          (void)mcs().remAllJntTrafoData();
        }
      },
      [&] {
        std::shared_ptr<const MCSSet> shared;
        if (mcs().getJntTrafoSet("s", shared) == MCS_OK) {
          ASSERT_NE(shared, nullptr);
          EXPECT_EQ(shared->uiData, "ui");
        }
        // A fresh object for each pass, so the text cannot be left over from an earlier copy. This
        // read is independent of the one above and may find the set gone.
        MCSSet copy;
        if (mcs().getJntTrafoSet("s", copy) == MCS_OK) {
          EXPECT_EQ(copy.uiData, "ui");
        }
      });
}

// A programmed MCS option points to the set's parameters: the pointer stays
// readable with the values it was made from after the set is written anew,
// and a mark of validity alone keeps the same values at the same place.
TEST_F(McsTest, ParameterValuesHandedToAnOptionOutliveLaterWrites) {
  EXPECT_EQ(mcs().getJntTrafoParamValues("none"), nullptr);
  MCSSet set;
  set.jntTrafo = "Scara_LinearAxisFlange";
  set.paramGroups["geometry"]["l1"] = 0.3;
  set.paramGroups["geometry"]["l2"] = 0.25;
  set.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Lin1", 3}};
  ASSERT_EQ(mcs().addJntTrafoSet("s", set), MCS_OK);
  // A raw pointer without ownership: the caller frees nothing and relies on the values staying
  // where they are.
  const joint_trafo::ParamValues* first = mcs().getJntTrafoParamValues("s");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::get<double>(first->params.at("geometry").at("l1")), 0.3);
  EXPECT_EQ(std::get<double>(first->params.at("geometry").at("l2")), 0.25);
  EXPECT_EQ(first->axisAssignment, set.axisAssignment);
  mcs().setJntTrafoSetValid("s", true);
  // The address is compared, not only the values: an option holding the pointer needs no update
  // after a mark of validity.
  EXPECT_EQ(mcs().getJntTrafoParamValues("s"), first);

  set.paramGroups["geometry"]["l1"] = 0.4;
  ASSERT_EQ(mcs().setJntTrafoSet("s", set), MCS_OK);
  const joint_trafo::ParamValues* second = mcs().getJntTrafoParamValues("s");
  ASSERT_NE(second, nullptr);
  // The write creates new values at another place instead of changing the old ones, which is why
  // 0.3 can still be read through the first pointer while the second shows 0.4.
  EXPECT_NE(second, first);
  EXPECT_EQ(std::get<double>(second->params.at("geometry").at("l1")), 0.4);
  EXPECT_EQ(std::get<double>(first->params.at("geometry").at("l1")), 0.3);
  ASSERT_EQ(mcs().removeJntTrafoSet("s"), MCS_OK);
  // Removal ends the lookup by name only; the pointer fetched earlier is still read on the next
  // line.
  EXPECT_EQ(mcs().getJntTrafoParamValues("s"), nullptr);
  EXPECT_EQ(std::get<double>(second->params.at("geometry").at("l1")), 0.4);
}

// ---- belt synchronisation

class BeltSyncTest : public KinCfgTest {
 protected:
  KinBeltSyncCfg& belt() { return *cfg.getKinBeltSyncCfg(); }
};

TEST_F(BeltSyncTest, AddAndSetters) {
  // The third value is the synchronisation length, whose -1.0 makes the record invalid; the last
  // one is the dynamics limit factor.
  KinBeltSyncCfgT c{0.1, 0.2, -1.0, "cam", 0.5};
  EXPECT_EQ(belt().addKinBeltSyncCfg("b1", c), BELT_SYNC_INVALID);
  c.syncLength = 0.3;
  // The record is valid by now, so the empty belt name alone causes this refusal.
  EXPECT_EQ(belt().addKinBeltSyncCfg("", c), BELT_SYNC_INVALID);
  EXPECT_EQ(belt().addKinBeltSyncCfg("b1", c), BELT_SYNC_OK);
  EXPECT_EQ(belt().addKinBeltSyncCfg("b1", c), BELT_SYNC_EXISTS);
  // The upper bound belongs to the range and the lower does not: 0.95 is taken, 0.950001 and 0.0
  // are refused.
  EXPECT_EQ(belt().setDynLimFactor("b1", 0.95), BELT_SYNC_OK);
  EXPECT_EQ(belt().setDynLimFactor("b1", 0.950001), BELT_SYNC_INVALID);
  EXPECT_EQ(belt().setDynLimFactor("b1", 0.0), BELT_SYNC_INVALID);
  // Comparisons with NaN are false, so a check that only looks for values too small or too large
  // would let it through.
  EXPECT_EQ(belt().setDynLimFactor("b1", std::numeric_limits<double>::quiet_NaN()), BELT_SYNC_INVALID);
  // A tiny negative distance counts as a rounding error: it is accepted and stored as exactly 0.0,
  // as the read below shows.
  EXPECT_EQ(belt().setDistToEndPlane("b1", -0.0000005), BELT_SYNC_OK);
  double v = 1.0;
  EXPECT_EQ(belt().getDistToEndPlane("b1", v), BELT_SYNC_OK);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(belt().getSyncLength("nope", v), BELT_SYNC_NOT_FOUND);
  EXPECT_EQ(belt().setSyncLength("nope", 1.0), BELT_SYNC_NOT_FOUND);
  EXPECT_EQ(belt().setCoordSysNameCameraDefault("b1", ""), BELT_SYNC_INVALID);
}

TEST_F(BeltSyncTest, RunningAcceptsOnlyTheStoredValue) {
  KinBeltSyncCfgT c{0.1, 0.2, 0.3, "cam", 0.5};
  ASSERT_EQ(belt().addKinBeltSyncCfg("b1", c), BELT_SYNC_OK);
  stm.state = state::STATE_RUNNING;
  // In running state the stored value may be written again, which changes nothing; a different one
  // is refused.
  EXPECT_EQ(belt().setSyncLength("b1", 0.3), BELT_SYNC_OK);
  EXPECT_EQ(belt().setSyncLength("b1", 0.4), BELT_SYNC_NOT_ALLOWED);
  EXPECT_EQ(belt().setCoordSysNameCameraDefault("b1", "other"), BELT_SYNC_NOT_ALLOWED);
  EXPECT_EQ(belt().removeKinBeltSyncCfg("b1"), BELT_SYNC_NOT_ALLOWED);
  EXPECT_EQ(belt().renameBeltName("b1", "b2"), BELT_SYNC_NOT_ALLOWED);
  stm.state = state::STATE_CONFIGURATION;
  // A second belt makes "b2" a taken name for the rename below. Adding it needs the configuration
  // state set just before.
  ASSERT_EQ(belt().addKinBeltSyncCfg("b2", c), BELT_SYNC_OK);
  belt().clearDirtyFlag();
  EXPECT_EQ(belt().renameBeltName("b1", "b2"), BELT_SYNC_OK);  // target taken: nothing changes
  EXPECT_EQ(belt().renameBeltName("zz", "b3"), BELT_SYNC_OK);  // unknown: nothing changes
  EXPECT_EQ(belt().getBeltNames(), (std::vector<std::string>{"b1", "b2"}));
  EXPECT_EQ(belt().renameBeltName("b1", "b0"), BELT_SYNC_OK);
  EXPECT_EQ(belt().getBeltNames(), (std::vector<std::string>{"b0", "b2"}));
  // Even the rename that took effect, from "b1" to "b0", leaves the flag clear.
  EXPECT_FALSE(belt().getDirtyFlag());
}

// Each refusal writes its error trace, and the order of the checks shows in
// which one: a value is checked before the belt is looked up, an unknown belt
// before the running state; creating and removing ask for the state first.
class BeltSyncTraced : public BeltSyncTest {
 protected:
  void fpSetUp() override {
    DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    // The recorder is registered by address and belongs to the fixture, so the teardown puts the
    // buffered trace back before the recorder is destroyed.
    DebugTrace::setGTrace(&m_trace);
  }
  void fpTearDown() override { DebugTrace::setGTrace(DebugTrace::getBufferedTrace()); }
  movtest::TraceRecorder m_trace;
};

TEST_F(BeltSyncTraced, RefusalsTraceTheirReasonInTheOrderOfTheChecks) {
  // Writing the stored value in running state answers BELT_SYNC_OK but still leaves this trace, so
  // an error trace does not imply a refusal.
  const std::string running = "Kinematics belt sync configuration cannot be changed in running state";
  // Setters and removal write this text as it is; the getters put their own name and a colon in
  // front.
  const std::string unknown = "For belt: zz, no kinematics belt sync configuration exists";
  const std::string factor =
      "For belt: b1, wrong dynamics limit factor is set. Dynamics limit factor must be greater than 0.000000 and must "
      "be less than or equal to 0.950000";
  KinBeltSyncCfgT c{0.1, 0.2, 0.3, "cam", 0.5};
  ASSERT_EQ(belt().addKinBeltSyncCfg("b1", c), BELT_SYNC_OK);
  double v = 0.0;
  std::string name;
  const struct {
    const char* what;
    bool inRunning;
    std::function<MotionResult()> op;
    MotionResult code;
    std::vector<std::string> traces;  // every error trace written, in order
  } cases[] = {
      {"second add", false, [&] { return belt().addKinBeltSyncCfg("b1", c); }, BELT_SYNC_EXISTS,
       {"For belt: b1, a kinematics belt sync configuration already exists"}},
      {"set on an unknown belt", false, [&] { return belt().setSyncLength("zz", 1.0); }, BELT_SYNC_NOT_FOUND, {unknown}},
      {"remove an unknown belt", false, [&] { return belt().removeKinBeltSyncCfg("zz"); }, BELT_SYNC_NOT_FOUND,
       {unknown}},
      {"get of an unknown belt", false, [&] { return belt().getSyncLength("zz", v); }, BELT_SYNC_NOT_FOUND,
       {"getSyncLength: " + unknown}},
      {"record of an unknown belt", false, [&] { return belt().getKinBeltSyncCfg("zz", c); }, BELT_SYNC_NOT_FOUND,
       {"getKinBeltSyncCfg: " + unknown}},
      {"camera of an unknown belt", false, [&] { return belt().getCoordSysNameCameraDefault("zz", name); },
       BELT_SYNC_NOT_FOUND, {"getCoordSysNameCameraDefault: " + unknown}},
      {"factor above 0.95", false, [&] { return belt().setDynLimFactor("b1", 0.950001); }, BELT_SYNC_INVALID, {factor}},
      {"factor 0", false, [&] { return belt().setDynLimFactor("b1", 0.0); }, BELT_SYNC_INVALID, {factor}},
      {"factor on an unknown belt", false, [&] { return belt().setDynLimFactor("zz", 0.5); }, BELT_SYNC_NOT_FOUND,
       {unknown}},
      {"negative length", false, [&] { return belt().setSyncLength("b1", -1.0); }, BELT_SYNC_INVALID, {}},
      {"stored value in running", true, [&] { return belt().setSyncLength("b1", 0.3); }, BELT_SYNC_OK, {running}},
      {"new value in running", true, [&] { return belt().setSyncLength("b1", 0.4); }, BELT_SYNC_NOT_ALLOWED, {running}},
      {"stored factor in running", true, [&] { return belt().setDynLimFactor("b1", 0.5); }, BELT_SYNC_OK, {running}},
      {"unknown belt in running", true, [&] { return belt().setSyncLength("zz", 0.4); }, BELT_SYNC_NOT_FOUND,
       {unknown}},
      {"negative length in running", true, [&] { return belt().setSyncLength("b1", -1.0); }, BELT_SYNC_INVALID, {}},
      {"add in running", true,
       [&] {
         // Name and length are both invalid here, yet the answer is BELT_SYNC_NOT_ALLOWED: adding
         // asks for the state before it looks at its arguments.
         KinBeltSyncCfgT bad{0.1, 0.2, -1.0, "cam", 0.5};
         return belt().addKinBeltSyncCfg("", bad);
       },
       BELT_SYNC_NOT_ALLOWED, {running}},
      {"remove an unknown belt in running", true, [&] { return belt().removeKinBeltSyncCfg("zz"); },
       BELT_SYNC_NOT_ALLOWED, {running}},
      {"rename in running", true, [&] { return belt().renameBeltName("b1", ""); }, BELT_SYNC_NOT_ALLOWED, {running}},
  };
  for (const auto& t : cases) {
    stm.state = t.inRunning ? state::STATE_RUNNING : state::STATE_CONFIGURATION;
    // Cleared for each row, so the list compared below holds only what this one call wrote.
    m_trace.clear();
    EXPECT_EQ(t.op(), t.code) << t.what;
    std::vector<std::string> errors;
    for (const auto& line : m_trace.lines()) {
      // Other trace levels are left out; only error lines are part of the expectation.
      if (line.code == movtest::ERR) errors.push_back(line.text);
    }
    // The whole list is compared, so an extra trace fails as well. An empty list, as for a
    // negative length, demands that the refusal is silent.
    EXPECT_EQ(errors, t.traces) << t.what;
  }
  stm.state = state::STATE_CONFIGURATION;
  EXPECT_EQ(belt().getSyncLength("b1", v), BELT_SYNC_OK);
  // Still the value from the add: none of the refused writes in the table got through.
  EXPECT_EQ(v, 0.3);
  EXPECT_EQ(belt().getDynLimFactor("b1", v), BELT_SYNC_OK);
  EXPECT_EQ(v, 0.5);
}

TEST_F(BeltSyncTest, ErrorConfiguration) {
  KinBeltSyncErrorCfg* err = belt().getErrorCfg();
  EXPECT_EQ(err->getErrorReaction(), 2u);
  EXPECT_EQ(err->getRetractMotionDirection(), 4u);
  EXPECT_DOUBLE_EQ(err->getRetractMotionLimVel(), 0.1);
  EXPECT_TRUE(err->setRetractMotionLimJerkDec(3.0));
  // The jerk rule of the path limits holds here too: with 3.0 set for deceleration, the untouched
  // acceleration side reads as 100000.0.
  EXPECT_DOUBLE_EQ(err->getRetractMotionLimJerkAcc(), 100000.0);
  EXPECT_FALSE(err->setRetractPlaneValue(2e9));
  EXPECT_EQ(dia.last().uri, "motion/kin/robot/cfg/functions/belt-sync/error-reaction/retract-motion-plane-value");
}

// The whole record is set value by value: a refused value keeps its old one,
// the others are still taken and the answer is false. The record's effective
// jerks are what is set; the error part takes changes in running state, and
// each of the two parts keeps and clears its own dirty flag.
TEST_F(BeltSyncTest, RetractLimitsSetAllValuesAndTheDirtyFlagsStaySeparate) {
  KinBeltSyncErrorCfg* err = belt().getErrorCfg();
  KinBeltSyncCfgT c{0.1, 0.2, 0.3, "cam", 0.5};
  ASSERT_EQ(belt().addKinBeltSyncCfg("b1", c), BELT_SYNC_OK);
  belt().clearDirtyFlag();
  stm.state = state::STATE_RUNNING;
  KinLimPathT lim;
  lim.vel = 1.0;
  lim.acc = 0.0;  // below 1e-5: refused
  lim.dec = 4.0;
  lim.jerkAcc = 9.0;
  lim.jerkDec = 0.0;
  lim.jerkAccCfg = 123.0;  // not what is set
  lim.jerkDecCfg = 456.0;
  // The velocity, deceleration and jerks are taken although the acceleration is refused, and
  // running state does not stand in the way.
  EXPECT_FALSE(err->setRetractMotionLim(lim));
  EXPECT_EQ(dia.last().uri, "motion/kin/robot/cfg/functions/belt-sync/error-reaction/retract-motion-limits/acc");
  const KinLimPathT got = err->getRetractMotionLim();
  EXPECT_EQ(got.vel, 1.0);
  // 2.0 is the value from before the call, kept because 0.0 was refused.
  EXPECT_EQ(got.acc, 2.0);
  EXPECT_EQ(got.dec, 4.0);
  // The configured jerk comes from lim.jerkAcc (9.0), not from lim.jerkAccCfg (123.0). The
  // effective ones follow from the rule: 9.0 stays, and the 0.0 for deceleration becomes 100000.0.
  EXPECT_EQ(got.jerkAccCfg, 9.0);
  EXPECT_EQ(got.jerkDecCfg, 0.0);
  EXPECT_EQ(got.jerkAcc, 9.0);
  EXPECT_EQ(got.jerkDec, 100000.0);
  EXPECT_TRUE(err->getDirtyFlag());
  EXPECT_FALSE(belt().getDirtyFlag());

  stm.state = state::STATE_CONFIGURATION;
  // A new length is refused in running state, hence the change of state before it. It makes the
  // belt part dirty, so the next lines can show that clearing the error part leaves that flag set.
  ASSERT_EQ(belt().setSyncLength("b1", 0.4), BELT_SYNC_OK);
  err->clearDirtyFlag();
  EXPECT_TRUE(belt().getDirtyFlag());
  belt().clearDirtyFlag();
  // The reaction number is taken as given; 77 is stored and read back.
  EXPECT_TRUE(err->setErrorReaction(77));
  EXPECT_EQ(err->getErrorReaction(), 77u);
  EXPECT_FALSE(belt().getDirtyFlag());
  EXPECT_TRUE(err->getDirtyFlag());
}

// The retract limits are handed out as one record while a configuration
// thread changes a jerk: the configured jerk and the effective jerk the rule
// derives from it come from one write. A reference to the record being
// written would let the cycle read the new configured jerk with the old
// effective one (or a half-written double).
TEST_F(BeltSyncTest, RetractLimitsAreReadAsOneRecordWhileAJerkChanges) {
  KinBeltSyncErrorCfg* err = belt().getErrorCfg();
  // A non-zero deceleration jerk is what makes the rule visible: only then does 0.0 on the
  // acceleration side turn into 100000.0.
  ASSERT_TRUE(err->setRetractMotionLimJerkDec(3.0));
  constexpr int kRounds = 20000;
  int reads = 0;
  kernel_test::overlap(
      [&] {
        for (int i = 0; i < kRounds; ++i) {
          // Odd rounds write 5.0, even rounds 0.0, so configured and effective jerk both change
          // each time.
          ASSERT_TRUE(err->setRetractMotionLimJerkAcc((i & 1) != 0 ? 5.0 : 0.0));
        }
      },
      [&] {
        const KinLimPathT l = err->getRetractMotionLim();
        ++reads;
        ASSERT_TRUE(l.jerkAccCfg == 0.0 || l.jerkAccCfg == 5.0) << l.jerkAccCfg;
        // Only two pairs are valid: 0.0 with 100000.0, and 5.0 with 5.0. A record mixed from two
        // writes, such as 5.0 with 100000.0, fails here.
        ASSERT_EQ(l.jerkAcc, l.jerkAccCfg == 0.0 ? 100000.0 : 5.0) << "configured " << l.jerkAccCfg;
        ASSERT_EQ(l.jerkDec, 3.0);
      });
  // Without a single read the checks above would have passed without testing anything.
  EXPECT_GT(reads, 0);
}

}  // namespace
