/*
 * Tests how a motion profile is configured, checked and started, and how its events fire while the
 * master moves. A test builds step descriptions, hands them to a profile and then judges the
 * returned codes, the getters or, through ProfileAccess, the stored steps and the group's check
 * flags. Order matters: a change of steps clears the group's check, and setStart refuses a group
 * without a valid one. The event tests share a fixture whose group is already checked; they set
 * events, start, advance the master by a fixed amount per cycle and look up the cycles in which an
 * event bit was set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "motion/flexprofile/profile.h"
#include "profile_fixture.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

using testing::linear;
using testing::run;
using testing::step;

using ProfileConfig = testing_support::FpCleanTest;

// Looks up where a step leads, which is how the tests see the order of a group. The step is
// dereferenced without a test, so g and s must name an existing step.
FML_SegmentID nextOf(Profile& p, unsigned g, unsigned s) {
  FML_SegmentID id{};
  ProfileAccess::segment(p, g, s)->getNextSegment(&id);
  return id;
}

// A new profile holds the listed defaults: timing, masters, slave, units,
// group successors, event words and the check level.
TEST_F(ProfileConfig, ANewProfileHoldsItsDefaults) {
  Profile p;
  double v = 0.0;
  p.getCycleTime(&v);
  EXPECT_DOUBLE_EQ(v, 0.001);
  // Preloaded with a value other than the expected one, as are the other outputs here, so that a
  // getter that writes nothing is noticed.
  unsigned int word = 0;
  p.getDebugId(&word);
  EXPECT_EQ(word, 0xFFFFFFFFu);
  FML_CheckLevel level = 9;
  p.getCheckLevel(&level);
  EXPECT_EQ(level, 0u);
  // The same pair serves as nominal velocity and as modulo, since both defaults are equal for each
  // master.
  const double nomVel[2] = {1000.0, 360.0};
  for (unsigned m = 0; m < 2; ++m) {
    p.getMasterNomVel(m, &v);
    EXPECT_DOUBLE_EQ(v, nomVel[m]) << m;
    p.getMasterModulo(m, &v);
    EXPECT_DOUBLE_EQ(v, nomVel[m]) << m;
    bool on = false;
    p.getMasterModuloMode(m, &on);
    EXPECT_TRUE(on) << m;
  }
  p.getSlaveModulo(&v);
  EXPECT_DOUBLE_EQ(v, 360.0);
  bool on = false;
  p.getSlaveModuloMode(&on);
  EXPECT_TRUE(on);
  // Scale and time per derivation: master 0 as given, master 1 and the
  // slave preset 2.
  const FML_UnitScale scale0[4] = {1, 1, 1, 1}, scale2[4] = {2, 4, 3, 3};
  const FML_UnitTime time0[4] = {0, 1, 1, 1}, time2[4] = {0, 2, 1, 1};
  for (FML_UnitDerivation d = 0; d < 4; ++d) {
    FML_UnitScale s = 0;
    FML_UnitTime t = 9;
    p.getMasterUnit(0, d, &s, &t);
    EXPECT_EQ(s, scale0[d]) << d;
    EXPECT_EQ(t, time0[d]) << d;
    p.getMasterUnit(1, d, &s, &t);
    EXPECT_EQ(s, scale2[d]) << d;
    EXPECT_EQ(t, time2[d]) << d;
    p.getSlaveUnit(d, &s, &t);
    EXPECT_EQ(s, scale2[d]) << d;
    EXPECT_EQ(t, time2[d]) << d;
  }
  FML_AxisUnit preset = 0;
  // Reads the preset as a whole through the two-argument overload; the loop above used the
  // four-argument one, which gives scale and time for one derivation.
  p.getMasterUnit(1, &preset);
  EXPECT_EQ(preset, 2u);
  p.getSlaveUnit(&preset);
  EXPECT_EQ(preset, 2u);
  for (unsigned short g = 0; g < 4; ++g) {
    // Starts at {9, 9}, a pair no group expects, because an untouched group must name its own step
    // 0 as successor even while it holds no step.
    FML_SegmentID next{9, 9};
    p.getGroupNextSegment(g, &next);
    EXPECT_EQ(next.uGroup, g);
    EXPECT_EQ(next.uSegment, 0u);
    EXPECT_EQ(p.numSegments(g), 0u);
    EXPECT_EQ(p.numEvents(g), 0u);
  }
  word = 9;
  p.getEventControl(&word);
  EXPECT_EQ(word, 0u);
  word = 9;
  p.getEventStatus(&word);
  EXPECT_EQ(word, 0u);
  // The three getters have the same signature, so one loop over member pointers covers them; v is
  // set to 9 each time to show that the zero was really written.
  for (auto get : {&Profile::getMasterOffset, &Profile::getSlaveOffset, &Profile::getMasterStartPos}) {
    v = 9.0;
    (p.*get)(&v);
    EXPECT_EQ(v, 0.0);
  }
  ICamData* cams = nullptr;
  EXPECT_EQ(p.getCamData(&cams), K_FML_S_OK);
  EXPECT_EQ(cams, nullptr);
}

TEST_F(ProfileConfig, AppendChainsStepsAndGroupModesSetTheLastSuccessor) {
  Profile p;
  FML_SegmentDescriptor d = step(0x0100, 1.0, 1.0);
  // Appending links the previous last step to the new one and the new one back to step 0: 0 to 1,
  // 1 to 2, 2 to 0. A group is therefore cyclic until its mode is changed.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(p.appendSegment(1, &d), K_FML_S_OK);
  EXPECT_EQ(nextOf(p, 1, 0).uSegment, 1u);
  EXPECT_EQ(nextOf(p, 1, 1).uSegment, 2u);
  EXPECT_EQ(nextOf(p, 1, 2).uGroup, 1u);
  EXPECT_EQ(nextOf(p, 1, 2).uSegment, 0u);
  FML_GroupMode mode = 9;
  ASSERT_EQ(p.setGroupMode(1, K_FML_GROUP_SINGLE, nullptr), K_FML_S_OK);
  // 0xFFFF as successor marks the end of a single run; the links between the earlier steps are not
  // part of the mode.
  EXPECT_EQ(nextOf(p, 1, 2).uSegment, 0xFFFFu);
  p.getGroupMode(1, &mode);
  EXPECT_EQ(mode, K_FML_GROUP_SINGLE);
  // Group 2 is still empty here, so a chain target is accepted without its step having to exist
  // yet.
  FML_SegmentID chained{2, 5};
  ASSERT_EQ(p.setGroupMode(1, K_FML_GROUP_CHAINED, &chained), K_FML_S_OK);
  p.getGroupMode(1, &mode);
  EXPECT_EQ(mode, K_FML_GROUP_CHAINED);
  // A chained group needs a target, while the single mode above takes null. Modes from 3 and
  // groups from 4 are refused as well.
  EXPECT_EQ(p.setGroupMode(1, K_FML_GROUP_CHAINED, nullptr), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.setGroupMode(1, 3, nullptr), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.setGroupMode(4, 0, nullptr), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.numGroups(), 4u);
  // Asking for the steps of a group that does not exist answers 0 and not an error, so a count of
  // 0 does not prove that the group number is valid.
  EXPECT_EQ(p.numSegments(9), 0u);
}

TEST_F(ProfileConfig, ListGrowsBeyondSixtyFourSteps) {
  Profile p;
  FML_SegmentDescriptor d = step(0x0100, 1.0, 1.0);
  // One step more than 64, so the list has to grow past that size with its links intact.
  for (int i = 0; i < 65; ++i) ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  EXPECT_EQ(p.numSegments(0), 65u);
  // Stops at step 63, whose successor is 64; the last step is looked at separately because it
  // leads back to 0.
  for (unsigned i = 0; i + 1 < 65; ++i) EXPECT_EQ(nextOf(p, 0, i).uSegment, i + 1);
  EXPECT_EQ(nextOf(p, 0, 64).uSegment, 0u);
}

TEST_F(ProfileConfig, InsertionBeforeTheLastStepKeepsTheStepsAndUnchecksTheGroup) {
  Profile p;
  FML_SegmentDescriptor d = step(0x0100, 1.0, 1.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  unsigned err = 0;
  // A description the step refuses answers the step's failure.
  struct Case {
    FML_SegmentLawType law;
    uint32_t mode;
    FML_Result want;
  };
  const Case cases[] = {
      {0x0100, 0, K_FML_E_NOTIMPL}, {0x9900, 0, K_FML_E_INVALID_MOTION_LAW}, {0x0100, 7, K_FML_E_INVALID_STEPMODE}};
  // A refused law or step mode is reported as such, and a description that is fine in itself gets
  // K_FML_E_NOTIMPL, because inserting in front of an existing step is not offered.
  for (const Case& c : cases) {
    for (unsigned pos : {0u, 1u}) {
      SCOPED_TRACE(::testing::Message() << c.law << " mode " << c.mode << " at " << pos);
      // Checked anew for each attempt: the previous refusal has cleared the flag, and without this
      // line the test of bChecked below would pass on that old state. Its success also shows that
      // the group is still usable.
      ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
      FML_SegmentDescriptor x = step(c.law, 1.0, 1.0);
      x.eStepMode = c.mode;
      // Both insertion calls are covered: position 0 goes through insertSegmentBefore and position
      // 1 through insertSegmentAfter.
      EXPECT_EQ(pos == 0 ? p.insertSegmentBefore(0, pos, &x) : p.insertSegmentAfter(0, pos, &x), c.want);
      EXPECT_EQ(p.numSegments(0), 2u);
      // A refused insertion costs the check although the steps are unchanged, so the caller has to
      // check the group again before starting.
      EXPECT_FALSE(ProfileAccess::groupCheck(p, 0).bChecked);
      EXPECT_EQ(nextOf(p, 0, 0).uSegment, 1u);
      EXPECT_EQ(nextOf(p, 0, 1).uSegment, 0u);
    }
  }
  ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  EXPECT_EQ(p.insertSegmentAfter(0, 2, &d), K_FML_S_OK);  // at the end: appends
  EXPECT_EQ(p.numSegments(0), 3u);
  // The former last step, which led back to 0, now leads to the appended one.
  EXPECT_EQ(nextOf(p, 0, 1).uSegment, 2u);
  EXPECT_EQ(p.insertSegmentAfter(4, 0, &d), K_FML_E_INVALIDARG);
}

TEST_F(ProfileConfig, RefusedValuesChangeNothing) {
  Profile p;
  const double bad[] = {0.0, -1.0, std::nan(""), INFINITY, 1e-6};
  for (double v : bad) {
    SCOPED_TRACE(v);
    // The modulo setters are held to refusing values that are not finite; the cycle time and the
    // nominal velocity below must refuse zero and negative values too.
    if (!std::isfinite(v)) {
      EXPECT_EQ(p.setMasterModulo(0, v), K_FML_E_INVALIDARG);
      EXPECT_EQ(p.setSlaveModulo(v), K_FML_E_INVALIDARG);
    }
    if (!std::isfinite(v) || v <= 0.0) {
      EXPECT_EQ(p.setCycleTime(v), K_FML_E_INVALIDARG);
      EXPECT_EQ(p.setMasterNomVel(0, v), K_FML_E_INVALIDARG);
    }
  }
  // The defaults must still stand after all the refused calls: 1000 and 360 for the moduli and
  // 0.001 for the cycle time.
  double v = 0.0;
  p.getMasterModulo(0, &v);
  EXPECT_EQ(v, 1000.0);
  p.getSlaveModulo(&v);
  EXPECT_EQ(v, 360.0);
  p.getCycleTime(&v);
  EXPECT_EQ(v, 0.001);
  // Masters with settings of their own are numbered 0 and 1, so index 2 is out of range even with
  // a usable value.
  EXPECT_EQ(p.setMasterModulo(2, 10.0), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.setMasterNomVel(2, 100.0), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.setCheckLevel(3), K_FML_E_INVALIDARG);
  FML_CheckLevel level = 9;
  p.getCheckLevel(&level);
  EXPECT_EQ(level, 0u);
  // The modulo is read back to the last digit, so it is not rounded on storing, unlike the trigger
  // value of an event.
  EXPECT_EQ(p.setMasterModulo(1, 12.34567), K_FML_S_OK);
  p.getMasterModulo(1, &v);
  EXPECT_EQ(v, 12.34567);
  EXPECT_EQ(p.setCalculationCycleFactorPosition(1.5), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.setCalculationCycleFactorPosition(std::nan("")), K_FML_E_INVALIDARG);
}

TEST_F(ProfileConfig, UnitsConvertStepsAndReadBack) {
  Profile p;
  FML_AxisUnit preset = 0;
  p.getSlaveUnit(&preset);
  EXPECT_EQ(preset, 2u);
  p.getMasterUnit(0, &preset);
  // Master 0 has units that match no preset by default, and 99 reports that.
  EXPECT_EQ(preset, 99u);
  // Master 1 in preset 2 (revolutions per minute, 6.0), nominal 360.
  FML_SegmentDescriptor d = step(0x2000, 10.0, 20.0, 1);
  d.dVelLeft = 60.0;
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  // The stored velocity is relative to the master: 60 becomes 360 through the unit factor 6, the
  // nominal 360 becomes 2160, and the quotient is 1/6.
  EXPECT_NEAR(ProfileAccess::segment(p, 0, 0)->getDescriptor()->dVelLeft, 60.0 * 6.0 / (360.0 * 6.0), 1e-15);
  std::vector<FML_SegmentDescriptor> back(1);
  ASSERT_EQ(p.getSegmentGroup(0, back.data()), K_FML_S_OK);
  // Reading the group back undoes the conversion, so the caller gets the 60 that was given and not
  // the stored 1/6.
  EXPECT_NEAR(back[0].dVelLeft, 60.0, 1e-9);
  EXPECT_EQ(back[0].pdPointTable, nullptr);
  EXPECT_EQ(back[0].pcFileName, nullptr);
  // Negative gain negates velocities and limits; velocity cams get gain 1.
  FML_SegmentDescriptor neg = step(0x2000, -10.0, 20.0);
  // Given as positive values together with a gain of -10; the stored copies must come out
  // negative.
  neg.dVelRight = 6.0;
  neg.dVelLimit = 12.0;
  ASSERT_EQ(p.appendSegment(1, &neg), K_FML_S_OK);
  EXPECT_LT(ProfileAccess::segment(p, 1, 0)->getDescriptor()->dVelRight, 0.0);
  EXPECT_LT(ProfileAccess::segment(p, 1, 0)->getDescriptor()->dVelLimit, 0.0);
  // The gain of 7 is given on purpose, to show that it is replaced by 1 and not just kept.
  FML_SegmentDescriptor vcam = step(0x8100, 7.0, 20.0);
  ASSERT_EQ(p.appendSegment(2, &vcam), K_FML_S_OK);
  EXPECT_EQ(ProfileAccess::segment(p, 2, 0)->getDescriptor()->dGain, 1.0);
  // Unit setters.
  EXPECT_EQ(p.setSlaveUnit(2, 3, 3), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.setSlaveUnit(0, 2, 1), K_FML_E_INVALIDARG);
  // Derivation 1 with time 1 is taken elsewhere in these tests, so it is the scale 0 that is
  // refused.
  EXPECT_EQ(p.setSlaveUnit(1, 0, 1), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.setMasterUnit(2, 0, 1, 0), K_FML_E_INVALIDARG);
  // The explicit type picks the overload for a whole preset. Preset 4 is refused, 3 is taken, and
  // 0 is accepted but leaves the present units in place.
  EXPECT_EQ(p.setSlaveUnit(FML_AxisUnit{4}), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.setSlaveUnit(FML_AxisUnit{3}), K_FML_S_OK);
  p.getSlaveUnit(&preset);
  EXPECT_EQ(preset, 3u);
  EXPECT_EQ(p.setSlaveUnit(FML_AxisUnit{0}), K_FML_S_OK);  // changes nothing
  p.getSlaveUnit(&preset);
  EXPECT_EQ(preset, 3u);
  // A master 2 step is taken with master velocity 1.0.
  FML_SegmentDescriptor m2 = step(0x2000, 1.0, 1.0, 2);
  // Taking the step does not make it valid: checkProfileGroup later refuses a rotary step on
  // master 2 with K_FML_E_CHECK_MASTER_INVALID.
  EXPECT_EQ(p.appendSegment(3, &m2), K_FML_S_OK);
}

TEST_F(ProfileConfig, UnitFactorsAreTheTableConstants) {
  // With a master velocity of exactly 1 the step conversion multiplies by
  // the slave's unit factor alone.
  struct Case {
    FML_UnitDerivation derivation;
    FML_UnitScale scale;
    FML_UnitTime time;
    double factor;
  };
  // Time 2 divides by 60 once per derivation: scale 4 gives 360 / 60 = 6 for derivation 1, 360 /
  // 3600 = 0.1 for derivation 2 and 360 / 216000 = 0.00167 for derivation 3. With time 0 the 360
  // stays whole.
  const Case cases[] = {
      {1, 1, 2, 0.016666666666666666},  {2, 1, 2, 0.0002777777777777778},   {3, 1, 2, 4.6296296296296296e-06},
      {1, 3, 2, 0.954929658551372},     {2, 3, 2, 0.015915494309189534},    {3, 3, 2, 0.0002652582384864922},
      {1, 4, 2, 6.0},                   {2, 4, 2, 0.1},                     {3, 4, 2, 0.0016666666666666666},
      {1, 3, 1, 57.29577951308232},     {3, 4, 0, 360.0},                   {2, 6, 1, 1.0},
  };
  for (const Case& c : cases) {
    Profile p;
    ASSERT_EQ(p.setMasterNomVel(0, 1.0), K_FML_S_OK);
    ASSERT_EQ(p.setSlaveUnit(c.derivation, c.scale, c.time), K_FML_S_OK);
    FML_SegmentDescriptor d = step(0x2000, 1.0, 1.0);
    // With 1.0 in all three fields, each stored value is the unit factor itself.
    d.dVelLeft = d.dAccLeft = d.dJrkLeft = 1.0;
    ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
    const FML_SegmentDescriptor* copy = ProfileAccess::segment(p, 0, 0)->getDescriptor();
    // The leading 0.0 stands in for derivation 0, so the derivation can be used directly as index.
    const double converted[] = {0.0, copy->dVelLeft, copy->dAccLeft, copy->dJrkLeft};
    // Compared exactly and not with a tolerance, so a factor that is computed with a different
    // rounding fails here.
    EXPECT_EQ(converted[c.derivation], c.factor) << c.derivation << " " << c.scale << " " << c.time;
  }
}

TEST_F(ProfileConfig, GroupAndSetChanges) {
  Profile p;
  FML_SegmentDescriptor d[3] = {step(0x0100, 1.0, 1.0), step(0x0100, 1.0, 1.0), step(0x9900, 1.0, 1.0)};
  // The array gives the group of each step, and the numbers must not fall: 0, 2, 1 goes back from
  // 2 to 1. This is found before any step is stored, so all groups stay empty.
  const unsigned badOrder[] = {0, 2, 1};
  EXPECT_EQ(p.changeSegmentSet(3, badOrder, d), K_FML_E_INVALIDARG);
  for (unsigned g = 0; g < 4; ++g) EXPECT_EQ(p.numSegments(g), 0u);
  // The first two steps go to group 0 and the third, with the unknown law 0x9900, to group 3. The
  // call fails at the third, and the two stored before it remain.
  const unsigned order[] = {0, 0, 3};
  EXPECT_EQ(p.changeSegmentSet(3, order, d), K_FML_E_INVALID_MOTION_LAW);
  EXPECT_EQ(p.numSegments(0), 2u);
  EXPECT_EQ(p.numSegments(3), 0u);
  // The same holds for a single group: a failure in the middle is not rolled back, so the caller
  // must look at the number of steps or clear the group.
  EXPECT_EQ(p.changeSegmentGroup(3, 1, d), K_FML_E_INVALID_MOTION_LAW);
  EXPECT_EQ(p.numSegments(1), 2u);
  FML_SegmentDescriptor mode = step(0x0100, 1.0, 1.0);
  mode.eStepMode = 5;
  EXPECT_EQ(p.appendSegment(2, &mode), K_FML_E_INVALID_STEPMODE);
  EXPECT_EQ(p.numSegments(2), 0u);
}

TEST_F(ProfileConfig, EveryStepChangeClearsTheCheck) {
  FML_SegmentDescriptor d = step(0x0100, 1.0, 1.0);
  // The lambdas share d by reference and get the profile as argument, so each change can run on a
  // fresh one.
  const std::vector<std::pair<std::string, std::function<FML_Result(Profile&)>>> changes = {
      {"append", [&](Profile& p) { return p.appendSegment(0, &d); }},
      {"insert", [&](Profile& p) { return p.insertSegmentAfter(0, 9, &d); }},
      {"modify", [&](Profile& p) { return p.modifySegment(0, 0, &d); }},
      {"remove", [&](Profile& p) { return p.removeSegment(0, 0); }},
      {"clear group", [&](Profile& p) { return p.clearSegmentGroup(0); }},
      {"clear", [&](Profile& p) { return p.clearSegments(); }},
      {"group", [&](Profile& p) { return p.changeSegmentGroup(1, 0, &d); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    Profile p;
    ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
    unsigned err = 0;
    // The check has to succeed first, otherwise a flag that was never set would look like one that
    // was cleared.
    ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
    // The returned code is left aside; what counts is that the check is gone afterwards, whatever
    // the change did to the list.
    change(p);
    EXPECT_FALSE(ProfileAccess::groupCheck(p, 0).bChecked);
    const double pos[2] = {0.0, 0.0};
    // After a removal or a clearing, step 0 no longer exists, yet the answer is still the missing
    // check.
    EXPECT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0),
              K_FML_E_PROFILECHECK_INVALID);
  }
}

TEST_F(ProfileConfig, CamTableChangeOfANonCamStepIsRefused) {
  Profile p;
  FML_SegmentDescriptor d = step(0x0100, 1.0, 1.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  unsigned err = 0;
  ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  FML_SegmentDescriptor cam = step(0x0002, 1.0, 1.0);
  EXPECT_EQ(p.modifySegmentCamTable(0, 0, &cam), K_FML_E_INVALID_MOTION_LAW);
  // Unlike a refused insertion, a refused table change leaves the check valid, so the group can
  // still be started.
  EXPECT_TRUE(ProfileAccess::groupCheck(p, 0).bChecked);
  // Group 0 has one step, so index 1 is out of range, and that is reported as a wrong argument and
  // not as a wrong law.
  EXPECT_EQ(p.modifySegmentCamTable(0, 1, &cam), K_FML_E_INVALIDARG);
  // A cam step switches its table and must be checked again.
  FML_SegmentDescriptor c1 = step(0x0001, 1.0, 1.0);
  ASSERT_EQ(p.appendSegment(1, &c1), K_FML_S_OK);
  EXPECT_EQ(p.modifySegmentCamTable(1, 0, &cam), K_FML_S_OK);
  // Starts at 0 so that the 2 must come from the law; for cam number 0 further down, the 2 left
  // here does the same service.
  unsigned id = 0;
  ProfileAccess::law(*ProfileAccess::segment(p, 1, 0))->getCamID(&id);
  EXPECT_EQ(id, 2u);
  // Cam number 0 is taken; the check then finds no table behind it.
  FML_SegmentDescriptor zero = step(0x0000, 1.0, 1.0);
  EXPECT_EQ(p.modifySegmentCamTable(1, 0, &zero), K_FML_S_OK);
  ProfileAccess::law(*ProfileAccess::segment(p, 1, 0))->getCamID(&id);
  EXPECT_EQ(id, 0u);
  EXPECT_FALSE(ProfileAccess::groupCheck(p, 1).bChecked);
}

TEST_F(ProfileConfig, CheckCodesAndLevels) {
  struct Case {
    const char* name;
    std::vector<FML_SegmentDescriptor> steps;
    FML_CheckLevel level;
    FML_Result expect;
    unsigned errStep;
  };
  // The helpers take a description by value and return the changed copy, so they can be nested and
  // the shared rr and bb stay as they are.
  auto velRight = [](FML_SegmentDescriptor d, double v) {
    d.dVelRight = v;
    return d;
  };
  auto velLeft = [](FML_SegmentDescriptor d, double v) {
    d.dVelLeft = v;
    return d;
  };
  auto accRight = [](FML_SegmentDescriptor d, double v) {
    d.dAccRight = v;
    return d;
  };
  auto accLeft = [](FML_SegmentDescriptor d, double v) {
    d.dAccLeft = v;
    return d;
  };
  auto flex = [](FML_SegmentDescriptor d) {
    d.eStepMode = 1;
    return d;
  };
  // Internal values = given x 6 / 1000 (slave rev/min, master 1000 per s).
  const double k = 1000.0 / 6.0;
  const FML_SegmentDescriptor rr = step(0x0100, 10.0, 10.0);
  const FML_SegmentDescriptor bb = step(0x2000, 10.0, 10.0);
  // Values given as multiples of k become plain numbers inside: 1.0 * k is 166.67, and 166.67 x 6
  // / 1000 = 1. The velocity jump case thus compares 1.0 with 1.002, and the step that begins with
  // the differing value is the one reported.
  const std::vector<Case> cases = {
      {"empty", {}, 0, K_FML_E_CHECK_EMPTY, 0},
      {"range", {rr, step(0x0100, 1.0, 0.0)}, 0, K_FML_E_CHECK_RANGE_INVALID, 1},
      {"master", {rr, step(0x0100, 1.0, 1.0, 2)}, 0, K_FML_E_CHECK_MASTER_INVALID, 1},
      {"rest then constant velocity", {rr, step(0x0600, 10.0, 10.0)}, 0, K_FML_E_CHECK_BOUNDING_TYPE_INVALID, 1},
      {"bounding types skipped", {rr, velLeft(velRight(step(0x0600, 10.0, 10.0), 0.0), 0.0)}, 1, K_FML_S_OK, 0},
      {"flex law", {rr, flex(rr)}, 0, K_FML_E_CHECK_INVALID_FLEXLAW_COMB, 1},
      {"flex sequence", {flex(bb), bb, flex(bb)}, 0, K_FML_E_CHECK_FLEXSEQUENCE_INVALID, 0},
      {"bounding values", {accLeft(step(0x0800, 0.0, 10.0), 1.0 * k)}, 0, K_FML_E_CHECK_BOUNDING_VALUE_INVALID, 0},
      {"gain", {step(0x0800, 1.0, 10.0)}, 0, K_FML_E_CHECK_GAIN_INVALID, 0},
      {"table", {step(0xA000, 1.0, 10.0)}, 0, K_FML_E_CHECK_TABLE_INVALID, 0},
      // Reversal accelerations too weak for the sine shape pass the law's
      // check; its set-up refuses them after every step was checked.
      {"set-up refused", {accRight(accLeft(step(0x3700, 10.0, 10.0), 0.001), -0.001)}, 0,
       K_FML_E_CHECK_BOUNDING_VALUE_INVALID, 0},
      {"check before set-up",
       {accRight(accLeft(step(0x3700, 10.0, 10.0), 0.001), -0.001), step(0xA000, 1.0, 10.0)},
       0,
       K_FML_E_CHECK_TABLE_INVALID,
       1},
      {"velocity jump", {velRight(bb, 1.0 * k), velLeft(bb, 1.002 * k)}, 0, K_FML_E_CHECK_VEL_JUMP, 1},
      {"acceleration jump at level 0", {accRight(bb, 5.0 * k * k / 1000.0 * 1000.0), bb}, 0, K_FML_S_OK, 0},
      {"acceleration jump at level 1", {bb, accLeft(bb, 5.0 * k * k)}, 1, K_FML_S_OK, 0},
      {"velocity jump at level 1", {velRight(bb, 1.0 * k), velLeft(bb, 2.0 * k)}, 1, K_FML_S_OK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile p;
    p.setCheckLevel(c.level);
    // The empty case skips the call, so its group is checked as a new profile leaves it.
    if (!c.steps.empty()) {
      ASSERT_EQ(p.changeSegmentGroup(static_cast<unsigned>(c.steps.size()), 0, c.steps.data()), K_FML_S_OK);
    }
    // 77 is no valid result, so the check must write the step index on success too, where 0 is
    // expected.
    unsigned err = 77;
    EXPECT_EQ(p.checkProfileGroup(0, &err), c.expect);
    EXPECT_EQ(err, c.errStep);
  }
  // Acceleration jumps are checked from level 0 on only when the mask asks:
  // level 0 (mask 0x0C) skips them, level 2 checks nothing of continuity.
  Profile p;
  FML_SegmentDescriptor two[] = {bb, accLeft(bb, 5.0 * k * k)};
  ASSERT_EQ(p.changeSegmentGroup(2, 0, two), K_FML_S_OK);
  unsigned err = 0;
  EXPECT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  // A group number out of range is answered like an empty group, not with K_FML_E_INVALIDARG as in
  // most other calls.
  EXPECT_EQ(p.checkProfileGroup(4, &err), K_FML_E_CHECK_EMPTY);
}

TEST_F(ProfileConfig, SingleAndCyclicValidity) {
  Profile p;
  const double k = 1000.0 / 6.0;
  FML_SegmentDescriptor one = step(0x2000, 10.0, 10.0);
  one.dVelRight = 0.5 * k;  // ends faster than it starts
  ASSERT_EQ(p.appendSegment(0, &one), K_FML_S_OK);
  unsigned err = 0;
  // The check passes because nothing inside the list is wrong. The end velocity of 0.5 (83.33 x 6
  // / 1000) only clashes with the start at 0 when the step follows itself, so it costs
  // bCyclicValid alone.
  ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  EXPECT_TRUE(ProfileAccess::groupCheck(p, 0).bSingleValid);
  EXPECT_FALSE(ProfileAccess::groupCheck(p, 0).bCyclicValid);
  const double pos[2] = {0.0, 0.0};
  // The group was never given a mode, so it runs cyclically, and setStart looks at the cyclic
  // flag.
  EXPECT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0),
            K_FML_E_PROFILECHECK_CYCLIC_INVALID);
  p.setGroupMode(0, K_FML_GROUP_SINGLE, nullptr);
  // No new check is needed after the change of mode: the check had worked out both flags, and
  // setStart picks the one that fits the mode.
  EXPECT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
  // A last flex step forbids a single run.
  Profile q;
  FML_SegmentDescriptor steps[] = {step(0x2000, 10.0, 10.0), step(0x2000, 10.0, 10.0)};
  steps[1].eStepMode = 1;
  ASSERT_EQ(q.changeSegmentGroup(2, 0, steps), K_FML_S_OK);
  // The check itself accepts the flex step at the end; the refusal comes at the start, once the
  // single mode is chosen.
  ASSERT_EQ(q.checkProfileGroup(0, &err), K_FML_S_OK);
  EXPECT_FALSE(ProfileAccess::groupCheck(q, 0).bSingleValid);
  q.setGroupMode(0, K_FML_GROUP_SINGLE, nullptr);
  EXPECT_EQ(q.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0),
            K_FML_E_PROFILECHECK_SINGLE_INVALID);
}

TEST_F(ProfileConfig, CharacteristicQueriesCheckTheirIndices) {
  Profile p;
  FML_SegmentDescriptor d = step(0x0100, 10.0, 10.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  unsigned err = 0;
  ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  // One velocity for each of the two masters. The single-master query takes just the one for the
  // master it names.
  double vel[2] = {1000.0, 360.0};
  double v = 0.0;
  ASSERT_EQ(p.getCharacteristicInfoGroupSingleMaster(0, 0, 1000.0, K_FML_CHAR_VEL_MAX, &v), K_FML_S_OK);
  // RRpoly5: Cv 1.875 (gain/range 1) at 1000 units/s, in rev/min of the slave.
  EXPECT_NEAR(v, 1.875 * 1000.0 / 6.0, 1e-9);
  double all = 0.0;
  ASSERT_EQ(p.getCharacteristicInfoGroupAllMasters(0, vel, K_FML_CHAR_VEL_MAX, &all), K_FML_S_OK);
  // The group has one step, driven by master 0, so the queries for one master, for all masters and
  // for the step must agree.
  EXPECT_NEAR(all, v, 1e-9);
  ASSERT_EQ(p.getCharacteristicInfoSegment(0, 0, vel, K_FML_CHAR_VEL_MAX, &all), K_FML_S_OK);
  EXPECT_NEAR(all, v, 1e-9);
  EXPECT_EQ(p.getCharacteristicInfoSegment(0, 1, vel, K_FML_CHAR_VEL_MAX, &v), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.getCharacteristicInfoSegment(0, 0, vel, 7, &v), K_FML_E_NOTIMPL);
  EXPECT_EQ(p.getCharacteristicInfoGroupSingleMaster(4, 0, 1.0, 0, &v), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.getCharacteristicInfoGroupSingleMaster(0, 2, 1.0, 0, &v), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.getCharacteristicInfoGroupAllMasters(4, vel, 0, &v), K_FML_E_INVALIDARG);
  // The group number is tested before the call admits that it is not implemented, so a wrong group
  // gives K_FML_E_INVALIDARG and a valid one K_FML_E_NOTIMPL.
  EXPECT_EQ(p.calcMaxMasterVelocity(4, 0, 0, 0, 0, 0, &v), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.calcMaxMasterVelocity(0, 0, 0, 0, 0, 0, &v), K_FML_E_NOTIMPL);
  // Null outputs and velocities are refused, not written through.
  EXPECT_EQ(p.getCharacteristicInfoSegment(0, 0, nullptr, K_FML_CHAR_VEL_MAX, &v), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.getCharacteristicInfoSegment(0, 0, vel, K_FML_CHAR_VEL_MAX, nullptr), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.getCharacteristicInfoGroupAllMasters(0, nullptr, K_FML_CHAR_VEL_MAX, &v), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.getCharacteristicInfoGroupSingleMaster(0, 0, 1.0, K_FML_CHAR_VEL_MAX, nullptr), K_FML_E_INVALIDARG);
  // The step index is optional here: null is accepted, unlike the null outputs above.
  EXPECT_EQ(p.checkProfileGroup(0, nullptr), K_FML_S_OK);
}

// ---- events ----

class ProfileEvents : public testing_support::FpCleanTest {
protected:
  // Two steps of 50 fill the master modulo of 100, and the slave moves 1 per master unit. The
  // slave has no modulo, so its position keeps growing from pass to pass. Check level 1 lets
  // velocity jumps between steps through.
  void fpSetUp() override {
    p.setSlaveModuloMode(false);
    p.setMasterModulo(0, 100.0);
    p.setCheckLevel(1);
    FML_SegmentDescriptor d[] = {linear(p, 50.0, 50.0), linear(p, 50.0, 50.0)};
    ASSERT_EQ(p.changeSegmentGroup(2, 0, d), K_FML_S_OK);
    unsigned err = 0;
    ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  }
  // An ASSERT that fails in here leaves just this helper; the test that called it runs on with the
  // failure recorded.
  void setEvents(std::vector<FML_EventDescriptor> events) {
    unsigned err = 0;
    ASSERT_EQ(p.changeEventGroup(static_cast<unsigned>(events.size()), 0, events.data(), &err), K_FML_S_OK);
  }
  // Returns sample indices counted from 0. Sample i is taken after i + 1 advances, so with 0.7 per
  // cycle sample 7 stands at 5.6.
  std::vector<unsigned> cyclesWithBit(const std::vector<testing::Sample>& s, unsigned bit) {
    std::vector<unsigned> out;
    for (size_t i = 0; i < s.size(); ++i) {
      if ((s[i].events & (1u << bit)) != 0) out.push_back(static_cast<unsigned>(i));
    }
    return out;
  }
  void start(double master) {
    const double pos[2] = {master, 0.0};
    ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
    // The master is first reported at its start position, so the first cycle of the run moves on
    // from there: start(0.0) and 0.7 per cycle put sample 0 at 0.7.
    p.updateMasterPosition(0, master);
  }
  Profile p;
};

TEST_F(ProfileEvents, EachTriggerFiresOncePerPassInTheCycleItIsPassed) {
  // The fields used are the step, the trigger kind, the trigger value, then in fifth place the
  // action and last the bit to set. Kinds 1 and 2 watch the slave, 3 and 4 the master; 1 and 3 are
  // absolute, 2 and 4 count from the start of the step.
  setEvents({
      {0, 3, 20.0, 0, 0, 0},   // absolute master 20 in step 0
      {1, 3, 70.0, 0, 0, 1},   // absolute master 70 in step 1
      {0, 1, 30.0, 0, 0, 2},   // absolute slave 30 in step 0
      {1, 2, 10.0, 0, 0, 3},   // relative slave 10 in step 1
      {0, 4, 5.0, 0, 0, 4},    // relative master 5 in step 0
  });
  start(0.0);
  // 0.7 per cycle: master 20 is passed in cycle 28 (19.6 -> 20.3).
  auto s = run(p, 0.0, 0.7, 430, 100.0);
  // 430 cycles of 0.7 move the master by 301, so triggers at 20, 70, 60 and 5 within the modulo of
  // 100 are passed three times. A fourth pass of the earliest would need 305.
  for (const auto& x : s) ASSERT_EQ(x.result, K_FML_S_OK);
  const auto a = cyclesWithBit(s, 0);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], 28u);
  const auto b = cyclesWithBit(s, 1);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0], 99u);  // 69.3 -> 70.0
  EXPECT_EQ(cyclesWithBit(s, 2).size(), 1u);  // the slave has no modulo: passed once
  const auto rs = cyclesWithBit(s, 3);
  ASSERT_EQ(rs.size(), 3u);
  EXPECT_EQ(rs[0], 85u);  // step 1 entered at 50 (cycle 71), 10 further at 60.2
  const auto rm = cyclesWithBit(s, 4);
  ASSERT_EQ(rm.size(), 3u);
  EXPECT_EQ(rm[0], 7u);  // 5.6 after eight cycles
}

TEST_F(ProfileEvents, AbsoluteEventsFireAcrossTheWrapAndBackwards) {
  setEvents({{1, 3, 99.9, 0, 0, 0}, {0, 3, 0.2, 0, 0, 1}});
  start(98.0);
  auto fwd = run(p, 98.0, 0.7, 4, 100.0);  // 98.7, 99.4, 0.1 (wrap), 0.8
  // Cycle 2 goes from 99.4 over the wrap to 0.1 and passes 99.9 on the way. The trigger at 0.2
  // lies beyond 0.1 and must wait for cycle 3.
  EXPECT_EQ(cyclesWithBit(fwd, 0), std::vector<unsigned>{2});
  EXPECT_EQ(cyclesWithBit(fwd, 1), std::vector<unsigned>{3});
  p.setStop();
  setEvents({{1, 3, 98.5, 0, 0, 0}});
  start(99.0);
  auto back = run(p, 99.0, -0.7, 4, 100.0);  // 98.3 passes 98.5 backwards
  EXPECT_EQ(cyclesWithBit(back, 0), std::vector<unsigned>{0});
}

TEST_F(ProfileEvents, ActionsSetTheirWords) {
  setEvents({
      {0, 3, 10.0, 0, 1, 5},    // at the next step change
      {0, 3, 20.0, 0, 2, 6},    // at the end of the group
      {0, 3, 30.0, 0, 0, 255},  // own index: bit 2
  });
  start(0.0);
  // 101 cycles end at master 1 of the second pass, short of the trigger at 10, so each event is
  // seen once.
  auto s = run(p, 0.0, 1.0, 101, 100.0);
  // Master 30 is reached exactly in sample 29, which shows that arriving at the value counts as
  // passing it.
  EXPECT_EQ(cyclesWithBit(s, 2), std::vector<unsigned>{29});
  EXPECT_EQ(cyclesWithBit(s, 5), std::vector<unsigned>{49});   // step change at 50
  EXPECT_EQ(cyclesWithBit(s, 6), std::vector<unsigned>{99});   // group end at 100
  // The status word holds an event for one cycle: the group end was in sample 99, and sample 100
  // has already emptied it.
  unsigned status = 0;
  p.getEventStatus(&status);
  EXPECT_EQ(status, 0u);
}

TEST_F(ProfileEvents, ForcingActionLeavesTheStepAndControlBitsFire) {
  // The first event has action 3, which ends step 0 early. The second has trigger kind 0 and waits
  // for its control bit.
  setEvents({{0, 3, 10.0, 0, 3, 0}, {1, 0, 0.0, 0, 0, 1}});
  start(0.0);
  auto s = run(p, 0.0, 1.0, 12, 100.0);
  EXPECT_EQ(cyclesWithBit(s, 0), std::vector<unsigned>{9});
  FML_SegmentID cur{};
  p.getCurrentSegment(&cur);
  // The master is at 12, well inside the 50 units of step 0, so step 1 can only have been entered
  // through the forced change.
  EXPECT_EQ(cur.uSegment, 1u);
  // The slave stays continuous over the forced switch.
  for (size_t i = 1; i < s.size(); ++i) EXPECT_LT(std::fabs(s[i].pos - s[i - 1].pos), 1.5) << i;
  // Event 1 has no trigger; its control bit makes it fire once per pass.
  p.setEventControl(1u << 1);
  auto c = run(p, 12.0, 1.0, 5, 100.0);
  // The control bit stays set for all five cycles, yet the event fires in the first one alone.
  EXPECT_EQ(cyclesWithBit(c, 1), std::vector<unsigned>{0});
}

// Only the step left by the forcing event is cut short: a step that the
// master then passes whole in the same cycle starts where the master and
// the slave stood and adds its whole stroke, and the step after it starts
// at its end. Starting every step of that cycle at the previous master
// position again would drop the short step and leave the slave behind by
// its stroke.
TEST_F(ProfileEvents, AForcedChangeOverAShortStepKeepsThatStepsStroke) {
  // The master ranges 50, 0.5 and 49.5 add up to the modulo of 100. The middle step is shorter
  // than one cycle and has slope 10, so losing it would show as a slave 5 units behind.
  FML_SegmentDescriptor d[] = {linear(p, 50.0, 50.0), linear(p, 5.0, 0.5), linear(p, 44.5, 49.5)};
  ASSERT_EQ(p.changeSegmentGroup(3, 0, d), K_FML_S_OK);
  unsigned err = 0;
  ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK) << err;
  setEvents({{0, 3, 10.0, 0, 3, 0}});
  start(0.0);
  // Master 1 per cycle: the event fires at 10, the next cycle (10 to 11)
  // leaves step 0, passes step 1 (10 to 10.5) and ends in step 2.
  const auto before = run(p, 0.0, 1.0, 10, 100.0);
  ASSERT_EQ(cyclesWithBit(before, 0), std::vector<unsigned>{9});
  // Up to the event the slave follows with slope 1. The firing cycle itself still belongs to step
  // 0; the change takes effect in the next one.
  EXPECT_NEAR(before[9].pos, 10.0, 1e-9);
  const auto after = run(p, 10.0, 1.0, 2, 100.0);
  ASSERT_EQ(after[0].result, K_FML_S_OK);
  FML_SegmentID cur{};
  p.getCurrentSegment(&cur);
  EXPECT_EQ(cur.uSegment, 2u);
  // 10 + 5 (step 1 whole) + 0.5 (step 2 from 10.5 to 11, slope 44.5/49.5).
  EXPECT_NEAR(after[0].pos, 15.0 + 0.5 * 44.5 / 49.5, 1e-6);
  // The second cycle lies wholly in step 2, so it must add one slope of 44.5 / 49.5, about 0.899,
  // with nothing left to catch up from the forced change.
  EXPECT_NEAR(after[1].pos - after[0].pos, 44.5 / 49.5, 1e-6);
}

TEST_F(ProfileEvents, EventListChecks) {
  // The first entry is valid and the second has action 4, one above the highest that is known, so
  // the reported index must be 1.
  FML_EventDescriptor d[] = {{0, 3, 1.0, 0, 0, 0}, {0, 3, 1.0, 0, 4, 0}};
  unsigned err = 9;
  EXPECT_EQ(p.changeEventGroup(2, 0, d, &err), K_FML_E_EVTCHECK_ACTION_INVALID);
  EXPECT_EQ(err, 1u);
  // An event list is taken as a whole or not at all: the valid first entry is not kept, unlike the
  // steps of changeSegmentGroup, and the group's events count as invalid.
  EXPECT_EQ(p.numEvents(0), 0u);
  EXPECT_FALSE(ProfileAccess::groupCheck(p, 0).bEventsValid);
  d[1] = {64, 3, 1.0, 0, 0, 0};
  EXPECT_EQ(p.checkEventGroup(d, 2, &err), K_FML_E_EVTCHECK_SEG_NR_INVALID);
  d[1] = {0, 5, 1.0, 0, 0, 0};
  EXPECT_EQ(p.checkEventGroup(d, 2, &err), K_FML_E_EVTCHECK_TRIGGER_INVALID);
  // Adding a single event applies the same test and gives the same code as checking a list.
  EXPECT_EQ(p.addEvent(0, &d[1]), K_FML_E_EVTCHECK_TRIGGER_INVALID);
  EXPECT_EQ(p.changeEventGroup(1, 4, d, &err), K_FML_E_INVALIDARG);
  d[0].dValue = 1.234567;
  // A count of 1 leaves out the second entry, which still has the refused trigger. The value
  // 1.234567 is rounded to four decimals on the way in and comes back as 1.2346.
  ASSERT_EQ(p.changeEventGroup(1, 0, d, &err), K_FML_S_OK);
  FML_EventDescriptor back{};
  ASSERT_EQ(p.getEventGroup(0, &back), K_FML_S_OK);
  EXPECT_DOUBLE_EQ(back.dValue, 1.2346);
}

}  // namespace
}  // namespace motion::flexprofile
