#include <gtest/gtest.h>

#include <cmath>

#include "motion/flexprofile/els.h"
#include "motion/flexprofile/gear.h"
#include "motion/flexprofile/profile.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

// Linear step on master 1 (the gear output) with slope 1: the given
// velocity is in slave rev/min per nominal master speed (360 rev/min...).
FML_SegmentDescriptor slopeOne(double range) {
  FML_SegmentDescriptor d{};
  d.dGain = range;
  d.dRange = range;
  d.dLambda = 0.5;
  d.eLawType = 0x0600;
  d.uMaster = 1;
  // internal = given x 6 / (360 x 6): given 360 gives slope 1.
  d.dVelLeft = d.dVelRight = 360.0;
  return d;
}

class ElsTest : public testing_support::FpCleanTest {
protected:
  void fpSetUp() override {
    els.attachGear(&gear);
    els.attachProfile(&profile);
    els.setCycleTime(1000);
    els.setSlaveModuloMode(false);
    profile.setCheckLevel(1);
    FML_SegmentDescriptor d = slopeOne(360.0);
    ASSERT_EQ(profile.appendSegment(0, &d), K_FML_S_OK);
    unsigned err = 0;
    ASSERT_EQ(profile.checkProfileGroup(0, &err), K_FML_S_OK);
    start = FML_ElsStart{};
    start.uGearNumerator = 1;
    start.uGearDenominator = 1;
    start.eStartMode = 1;
    start.eGroupMode = K_FML_GROUP_CYCLIC;
  }
  FML_Result cycle(double master, double* pos, double* vel) {
    els.updateMasterPosition(&master);
    double slave = lastSlave;
    els.updateSlavePosition(&slave);
    double gd = 0.0;
    unsigned ev = 0;
    const FML_Result r = els.calculate(&gd, pos, vel, &ev);
    lastSlave = *pos;
    return r;
  }
  FML_ElsState state() {
    FML_ElsState s = 0;
    els.getCurrentState(&s);
    return s;
  }
  Gear gear;
  Profile profile;
  Els els;
  FML_ElsStart start{};
  double lastSlave = 0.0;
};

TEST_F(ElsTest, AFinishedSingleRunIsAPlainSuccessOfTheShaft) {
  els.setMasterModuloMode(false);
  start.eGroupMode = K_FML_GROUP_SINGLE;
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  double pos = 0.0, vel = 0.0;
  ASSERT_EQ(cycle(0.0, &pos, &vel), K_FML_S_OK);
  bool done = false;
  for (double master = 0.0; master <= 500.0 && !done; master += 50.0) {
    ASSERT_EQ(cycle(master, &pos, &vel), K_FML_S_OK) << master;
    profile.isDone(&done);
  }
  ASSERT_TRUE(done);
  // Every later cycle of the finished profile: still the shaft's success.
  EXPECT_EQ(cycle(550.0, &pos, &vel), K_FML_S_OK);
  EXPECT_EQ(state(), 1u);
}

TEST_F(ElsTest, StartAtOnceFollowsTheGearThroughTheProfile) {
  double pos = 0.0, vel = 0.0;
  EXPECT_EQ(cycle(5.0, &pos, &vel), K_FML_E_FAIL);  // stopped
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  EXPECT_EQ(state(), 2u);
  ASSERT_EQ(cycle(5.0, &pos, &vel), K_FML_S_OK);  // takes the positions over
  EXPECT_EQ(state(), 3u);
  EXPECT_EQ(pos, 0.0);
  ASSERT_EQ(cycle(5.0, &pos, &vel), K_FML_S_OK);  // profile starts here
  EXPECT_EQ(state(), 1u);
  bool started = false;
  els.isProfileStart(&started);
  EXPECT_TRUE(started);
  const double first = pos;
  for (int i = 1; i <= 50; ++i) {
    ASSERT_EQ(cycle(5.0 + 0.5 * i, &pos, &vel), K_FML_S_OK) << i;
  }
  // Ratio 1 and slope 1: the slave moved as far as the master.
  EXPECT_NEAR(pos - first, 25.0, 1e-6);
  EXPECT_NEAR(vel, 500.0 / 6.0, 1e-6);  // 0.5 per ms in rev/min of degrees
  double gm = 0.0;
  els.getCurrentGearMasterPos(&gm);
  EXPECT_NEAR(gm, 30.0, 1e-9);
}

TEST_F(ElsTest, GearOnlyWhileTheProfileIsOverridden) {
  els.setOverrideProfile(true);
  start.uGearNumerator = 1;
  start.uGearDenominator = 2;
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  double pos = 0.0, vel = 0.0;
  ASSERT_EQ(cycle(10.0, &pos, &vel), K_FML_S_OK);
  for (int i = 1; i <= 10; ++i) {
    ASSERT_EQ(cycle(10.0 + i, &pos, &vel), K_FML_S_OK);
    EXPECT_NEAR(vel, 0.5, 1e-9);
  }
  // Gear reset at the first start to master 10 x ratio; then half of 10.
  double gm = 0.0;
  els.getCurrentGearMasterPos(&gm);
  EXPECT_NEAR(pos, gm, 1e-12);
}

TEST_F(ElsTest, TimeMasterCountsCyclesAndWraps) {
  els.setTimeMaster(1999000);
  unsigned t = 0;
  els.getTimeMaster(&t);
  EXPECT_EQ(t, 999000u);
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  double pos = 0.0, vel = 0.0;
  cycle(0.0, &pos, &vel);
  cycle(0.0, &pos, &vel);
  els.getCurrentTimeMaster(&t);
  EXPECT_EQ(t, 0u);
  cycle(0.0, &pos, &vel);
  els.getTimeMaster(&t);
  EXPECT_EQ(t, 1000u);
}

TEST_F(ElsTest, FailingStartLeavesStateNinetyNineUntilRestarted) {
  start.uProfileGroup = 2;  // never checked
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  double pos = 0.0, vel = 0.0;
  ASSERT_EQ(cycle(0.0, &pos, &vel), K_FML_S_OK);
  EXPECT_EQ(cycle(1.0, &pos, &vel), K_FML_E_PROFILECHECK_INVALID);
  EXPECT_EQ(state(), 99u);
  EXPECT_EQ(cycle(2.0, &pos, &vel), K_FML_E_FAIL);
  EXPECT_EQ(els.startEls(&start), K_FML_E_FAIL);
  EXPECT_EQ(state(), 0u);
  start.uProfileGroup = 0;
  EXPECT_EQ(els.startEls(&start), K_FML_S_OK);
  ASSERT_EQ(cycle(2.0, &pos, &vel), K_FML_S_OK);
  ASSERT_EQ(cycle(3.0, &pos, &vel), K_FML_S_OK);
  EXPECT_EQ(state(), 1u);
  // A refused gear ratio also ends in 99; stopEls is the other way back.
  EXPECT_EQ(els.stopEls(), K_FML_S_OK);
  start.uGearDenominator = 0;
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  ASSERT_EQ(cycle(3.0, &pos, &vel), K_FML_S_OK);
  EXPECT_EQ(cycle(4.0, &pos, &vel), K_FML_E_INVALIDARG);
  EXPECT_EQ(state(), 99u);
  EXPECT_EQ(els.stopEls(), K_FML_S_OK);
  EXPECT_EQ(state(), 0u);
}

TEST_F(ElsTest, StartAtSwitchPositionWaitsForTheGearOutput) {
  start.bSwitchProfileOnPos = true;
  start.dSwitchPos = 20.0;
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  bool waiting = false;
  els.isWaitingForSwitchOver(&waiting);
  EXPECT_TRUE(waiting);
  double pos = 0.0, vel = 0.0;
  ASSERT_EQ(cycle(10.0, &pos, &vel), K_FML_S_OK);
  int startedAt = -1;
  for (int i = 1; i <= 20; ++i) {
    ASSERT_EQ(cycle(10.0 + i, &pos, &vel), K_FML_S_OK) << i;
    bool started = false;
    els.isProfileStart(&started);
    if (started) startedAt = i;
  }
  EXPECT_EQ(startedAt, 10);  // gear output 19 -> 20 passes the switch position
  EXPECT_EQ(state(), 1u);
  els.isWaitingForSwitchOver(&waiting);
  EXPECT_FALSE(waiting);
}

// A new start at a switch position inside a cycle, while the old profile
// has finished and runs on at its end velocity: the cycle is split at the
// switch point, the old part covering the share b / (b + a) of the cycle
// before it and the new profile the rest, so the slave runs on without a
// step.
TEST_F(ElsTest, ASwitchInsideACycleAfterAFinishedProfileSplitsTheCycle) {
  ASSERT_EQ(els.setMasterModulo(3600.0), K_FML_S_OK);
  start.eGroupMode = K_FML_GROUP_SINGLE;
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  double pos = 0.0, vel = 0.0;
  double master = 0.0;
  ASSERT_EQ(cycle(master, &pos, &vel), K_FML_S_OK);
  // One degree per millisecond: the single profile of 360 ends and the
  // slave runs on at its end velocity.
  for (int i = 0; i < 400; ++i) {
    master += 1.0;
    ASSERT_FALSE(FML_FAILED(cycle(master, &pos, &vel))) << i;
  }
  bool done = false;
  profile.isDone(&done);
  ASSERT_TRUE(done);
  ASSERT_NEAR(pos, 400.0, 1e-9);
  double gm = 0.0;
  els.getCurrentGearMasterPos(&gm);
  ASSERT_NEAR(gm, 400.0, 1e-9);
  // The next start waits for 405.25: the gear's cycle 405 -> 406 is split
  // into b = 0.25 before and a = 0.75 after the switch point.
  FML_ElsStart next = start;
  next.bSwitchProfileOnPos = true;
  next.dSwitchPos = 405.25;
  ASSERT_EQ(els.startEls(&next), K_FML_S_OK);
  int startedAt = -1;
  for (int i = 1; i <= 10; ++i) {
    master += 1.0;
    const double before = pos;
    ASSERT_FALSE(FML_FAILED(cycle(master, &pos, &vel))) << i;
    bool started = false;
    els.isProfileStart(&started);
    if (started) startedAt = i;
    EXPECT_NEAR(pos - before, 1.0, 1e-9) << "cycle " << i;
    EXPECT_NEAR(vel, 1000.0 / 6.0, 1e-6) << "cycle " << i;
  }
  EXPECT_EQ(startedAt, 6);
}

// The running profile's part of a switch cycle fires its events into the
// caller's event word as well as into the shaft's event status.
TEST_F(ElsTest, EventsOfTheOldProfileInASwitchCycleReachTheCaller) {
  const FML_EventDescriptor ev{0, 4, 20.5, 1, 0, 3};  // 20.5 after the step's start
  unsigned err = 9;
  ASSERT_EQ(profile.changeEventGroup(1, 0, &ev, &err), K_FML_S_OK);
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  double master = 0.0;
  double pos = 0.0, vel = 0.0, gd = 0.0;
  unsigned word = 0;
  auto step = [&](double m) {
    els.updateMasterPosition(&m);
    els.updateSlavePosition(&pos);
    word = 0;
    return els.calculate(&gd, &pos, &vel, &word);
  };
  ASSERT_EQ(step(master), K_FML_S_OK);  // positions taken over
  for (int i = 0; i < 20; ++i) {
    master += 1.0;
    ASSERT_EQ(step(master), K_FML_S_OK) << i;
    ASSERT_EQ(word, 0u) << i;
  }
  FML_ElsStart next = start;
  next.bSwitchProfileOnPos = true;
  next.dSwitchPos = 20.75;
  ASSERT_EQ(els.startEls(&next), K_FML_S_OK);
  ASSERT_EQ(step(21.0), K_FML_S_OK);  // 20.5 lies before the switch point
  bool started = false;
  els.isProfileStart(&started);
  EXPECT_TRUE(started);
  unsigned status = 0;
  els.getEventStatus(&status);
  EXPECT_EQ(status, 1u << 3);
  EXPECT_EQ(word, 1u << 3);
}

// A stop ends the run and nothing else: the next start is the one that
// counts, and a shaft that was stopped calculates nothing until then.
TEST_F(ElsTest, AStopLeavesTheStartRecordToTheNextStart) {
  start.bSwitchProfileOnPos = true;
  start.dSwitchPos = 20.0;
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  bool waiting = false;
  els.isWaitingForSwitchOver(&waiting);
  EXPECT_TRUE(waiting);
  EXPECT_EQ(els.stopEls(), K_FML_S_OK);
  EXPECT_EQ(state(), 0u);
  double pos = 0.0, vel = 0.0;
  EXPECT_EQ(cycle(1.0, &pos, &vel), K_FML_E_FAIL) << "stopped";
  EXPECT_EQ(pos, 0.0);
  start.bSwitchProfileOnPos = false;
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  els.isWaitingForSwitchOver(&waiting);
  EXPECT_FALSE(waiting) << "the new start decides";
  ASSERT_EQ(cycle(2.0, &pos, &vel), K_FML_S_OK);
  ASSERT_EQ(cycle(3.0, &pos, &vel), K_FML_S_OK);
  EXPECT_EQ(state(), 1u) << "started at once, not at the old switch position";
}

TEST_F(ElsTest, RefusedSettingsArePassedOn) {
  EXPECT_EQ(els.setMasterModulo(std::nan("")), K_FML_E_FAIL);
  EXPECT_EQ(els.setMasterModulo(INFINITY), K_FML_E_FAIL);
  EXPECT_EQ(els.setSlaveModulo(std::nan("")), K_FML_E_INVALIDARG);
  // A cycle time the profile refuses is the shaft's own still: the time
  // master stands while the profile keeps the cycle time it had.
  EXPECT_EQ(els.setCycleTime(0), K_FML_E_INVALIDARG);
  double seconds = 0.0;
  profile.getCycleTime(&seconds);
  EXPECT_EQ(seconds, 0.001);
  ASSERT_EQ(els.setTimeMaster(500), K_FML_S_OK);
  double pos = 0.0, vel = 0.0;
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  ASSERT_EQ(cycle(1.0, &pos, &vel), K_FML_S_OK);
  ASSERT_EQ(cycle(2.0, &pos, &vel), K_FML_S_OK);
  unsigned t = 0;
  els.getTimeMaster(&t);
  EXPECT_EQ(t, 500u);
  // The refused moduli were not kept: the wraps stay numbers (a stored NaN
  // would make every wrapped position NaN, with the flag raised).
  double gearMaster = -1.0;
  els.getCurrentGearMasterPos(&gearMaster);
  EXPECT_EQ(gearMaster, 2.0);
  Els alone;
  EXPECT_EQ(alone.setCycleTime(0), K_FML_S_OK);
  EXPECT_EQ(els.setMasterModulo(720.0), K_FML_S_OK);
  double m = 0.0;
  profile.getMasterModulo(1, &m);
  EXPECT_EQ(m, 720.0);
  profile.getMasterModulo(0, &m);
  EXPECT_EQ(m, 1000.0);  // the time master in milliseconds
  double bad = INFINITY;
  EXPECT_EQ(els.updateMasterPosition(&bad), K_FML_E_INVALIDARG);
}

// A master modulo the gear refuses is still stored by the shaft and the
// profile (whose wraps leave positions alone then): the shaft answers the
// gear's failure, the gear keeps its own, and the shaft's cycles stay clean.
TEST_F(ElsTest, AModuloTheGearRefusesIsStoredAndAnsweredAsFailure) {
  for (const double bad : {0.0, -360.0}) {
    ASSERT_EQ(els.setMasterModulo(360.0), K_FML_S_OK);
    EXPECT_EQ(els.setMasterModulo(bad), K_FML_E_FAIL) << bad;
    double m = 0.0;
    profile.getMasterModulo(1, &m);
    EXPECT_EQ(m, bad) << bad;
    double pos = 0.0, vel = 0.0;
    ASSERT_EQ(els.stopEls(), K_FML_S_OK);
    ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
    ASSERT_EQ(cycle(400.0, &pos, &vel), K_FML_S_OK) << bad;
    double gearMaster = -1.0;
    EXPECT_EQ(els.getCurrentGearMasterPos(&gearMaster), K_FML_S_OK) << bad;
    EXPECT_TRUE(std::isfinite(gearMaster)) << bad;
  }
}

// What a caller can hand the shaft that the plain steps would crash on or
// turn into wrong positions: missing pointers, a shaft without gear or
// profile, values that are not numbers, and master positions whose cycle
// count does not fit 32 bits.
TEST_F(ElsTest, MissingPointersAndUnusableValuesAreRefusedAndTheCyclesStayNumbers) {
  EXPECT_EQ(els.startEls(nullptr), K_FML_E_POINTER);
  EXPECT_EQ(state(), 0u);
  double gd = 0.0, pos = 0.0, vel = 0.0;
  unsigned ev = 0;
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  EXPECT_EQ(els.calculate(nullptr, &pos, &vel, &ev), K_FML_E_POINTER);
  EXPECT_EQ(els.calculate(&gd, nullptr, &vel, &ev), K_FML_E_POINTER);
  EXPECT_EQ(els.calculate(&gd, &pos, nullptr, &ev), K_FML_E_POINTER);
  EXPECT_EQ(state(), 2u) << "a refused cycle takes nothing over";
  EXPECT_EQ(els.getCurrentState(nullptr), K_FML_E_POINTER);
  EXPECT_EQ(els.getCurrentGearMasterPos(nullptr), K_FML_E_POINTER);
  EXPECT_EQ(els.getTimeMaster(nullptr), K_FML_E_POINTER);

  for (const double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    double v = bad;
    EXPECT_EQ(els.updateMasterPosition(&v), K_FML_E_INVALIDARG) << bad;
    EXPECT_EQ(els.updateSlavePosition(&v), K_FML_E_INVALIDARG) << bad;
    EXPECT_EQ(els.updateAddControllerPosition(&v), K_FML_E_INVALIDARG) << bad;
    EXPECT_EQ(els.updateAddControllerFineadjust(&v), K_FML_E_INVALIDARG) << bad;
  }
  EXPECT_EQ(els.updateMasterPosition(nullptr), K_FML_E_INVALIDARG);

  // 1e12 degrees are 2777777777 turns and 280 degrees: more turns than a
  // 32-bit quotient holds.
  ASSERT_EQ(cycle(1e12, &pos, &vel), K_FML_S_OK);
  double gearMaster = -1.0, profileMaster = -1.0;
  els.getCurrentGearMasterPos(&gearMaster);
  els.getCurrentProfileMasterPos(&profileMaster);
  EXPECT_NEAR(gearMaster, 280.0, 1e-3);
  EXPECT_NEAR(profileMaster, 280.0, 1e-3);
  ASSERT_EQ(cycle(1e12 + 1.0, &pos, &vel), K_FML_S_OK);
  EXPECT_EQ(state(), 1u);
  EXPECT_TRUE(std::isfinite(pos) && std::isfinite(vel)) << pos << " " << vel;
}

TEST(ElsAlone, AShaftWithoutGearOrProfileFailsItsCyclesInsteadOfReachingThem) {
  Els els;
  FML_ElsStart start{};
  start.uGearNumerator = 1;
  start.uGearDenominator = 1;
  ASSERT_EQ(els.startEls(&start), K_FML_S_OK);
  double gd = 0.0, pos = 0.0, vel = 0.0;
  unsigned ev = 0;
  EXPECT_EQ(els.calculate(&gd, &pos, &vel, &ev), K_FML_E_FAIL);
  FML_ElsState s = 0;
  els.getCurrentState(&s);
  EXPECT_EQ(s, 2u);
  Gear gear;
  els.attachGear(&gear);
  EXPECT_EQ(els.calculate(&gd, &pos, &vel, &ev), K_FML_E_FAIL) << "still no profile";
}

}  // namespace
}  // namespace motion::flexprofile
