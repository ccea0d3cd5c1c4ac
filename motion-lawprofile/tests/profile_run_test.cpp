#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <string>
#include <vector>

#include "motion/flexprofile/profile.h"
#include "motion/flexprofile/laws.h"
#include "motion/flexprofile/factory.h"
#include "motion/flexprofile/fml_objects.h"
#include "profile_fixture.h"
#include "test_cam_data.h"
#include "testing/fp_guard.h"

namespace motion::flexprofile {
namespace {

using testing::linear;
using testing::run;
using testing::step;

class ProfileRun : public testing_support::FpCleanTest {
protected:
  void fpSetUp() override {
    p.setSlaveModuloMode(false);
  }
  void checkGroup(unsigned g = 0) {
    unsigned err = 99;
    ASSERT_EQ(p.checkProfileGroup(g, &err), K_FML_S_OK) << "step " << err;
  }
  void startAt(double master, FML_StartMode mode = 0, double slave = 0.0, unsigned g = 0) {
    const double pos[2] = {master, 0.0};
    ASSERT_EQ(p.setStart(FML_SegmentID{static_cast<uint16_t>(g), 0}, mode, false, 1, pos, slave, nullptr, 0.0, 0.0),
              K_FML_S_OK);
    p.updateMasterPosition(0, master);
  }
  Profile p;
};

TEST_F(ProfileRun, SingleStepRunEndsAtItsGain) {
  FML_SegmentDescriptor d = step(0x0100, 90.0, 100.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  ASSERT_EQ(p.setGroupMode(0, K_FML_GROUP_SINGLE, nullptr), K_FML_S_OK);
  checkGroup();
  startAt(0.0);
  auto samples = run(p, 0.0, 1.0, 120);
  double prev = 0.0;
  for (int i = 0; i < 99; ++i) {
    ASSERT_EQ(samples[i].result, K_FML_S_OK) << i;
    EXPECT_GE(samples[i].pos, prev - 1e-12);
    EXPECT_LT(samples[i].pos - prev, 2.0);
    prev = samples[i].pos;
  }
  // Master at 100 has left the step: the single run is done at 90.
  EXPECT_NEAR(samples[99].pos, 90.0, 1e-9);
  EXPECT_EQ(samples[100].result, K_FML_S_PROFILE_DONE);
  EXPECT_NEAR(samples[119].pos, 90.0, 1e-9);
  bool done = false;
  p.isDone(&done);
  EXPECT_TRUE(done);
}

TEST_F(ProfileRun, SlaveIsContinuousAcrossStepSwitches) {
  // Rest-to-rest steps: the position curve through the switches is smooth.
  FML_SegmentDescriptor d[] = {step(0x0100, 10.0, 30.0), step(0x0100, 20.0, 20.0), step(0x0E00, -30.0, 50.0)};
  ASSERT_EQ(p.changeSegmentGroup(3, 0, d), K_FML_S_OK);
  checkGroup();
  startAt(0.0);
  for (double speed : {0.7, 3.3}) {
    SCOPED_TRACE(speed);
    p.setStop();
    startAt(0.0);
    auto samples = run(p, 0.0, speed, static_cast<int>(400 / speed));
    double prev = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(samples[i].result, K_FML_S_OK) << i;
      // Largest slope of these laws is below 2 per master unit.
      EXPECT_LT(std::fabs(samples[i].pos - prev), 2.0 * speed + 1e-9) << i;
      prev = samples[i].pos;
    }
  }
}

TEST_F(ProfileRun, VelocityAndAccelerationAreContinuousWhereTheCheckDemandsIt) {
  // Rest-to-rest septics meet with velocity, acceleration and jerk 0.
  p.setCheckLevel(0);
  FML_SegmentDescriptor d[] = {step(0x0900, 10.0, 30.0), step(0x0900, 20.0, 20.0), step(0x0900, -30.0, 50.0)};
  ASSERT_EQ(p.changeSegmentGroup(3, 0, d), K_FML_S_OK);
  checkGroup();
  p.setCalcDerivations(true);
  // From cycle to cycle (1 ms) the velocity (rev/min) changes by about
  // acceleration (rad/s^2) x 1 ms x 180/pi / 6 and the acceleration by jerk x 1 ms,
  // also across the step switches.
  double prevVel = 0.0, prevAcc = 0.0, prevJrk = 0.0;
  double m = 0.0;
  p.setStop();
  startAt(0.0);
  for (int i = 0; i < 800; ++i) {
    m += 0.5;
    p.updateMasterPosition(0, m);
    double out = 0.0;
    ASSERT_EQ(p.calculate(&out, nullptr), K_FML_S_OK) << i;
    const double v = p.getResultingSlaveVel();
    const double a = p.getResultingSlaveAcc();
    const double j = p.getResultingSlaveJrk();
    if (i > 0) {
      EXPECT_LE(std::fabs(v - prevVel), 1.5 * std::fmax(std::fabs(a), std::fabs(prevAcc)) * 0.001 * 57.29577951308232 / 6.0 + 1e-9) << i;
      EXPECT_LE(std::fabs(a - prevAcc), 1.5 * std::fmax(std::fabs(j), std::fabs(prevJrk)) * 0.001 + 1e-6) << i;
    }
    prevVel = v;
    prevAcc = a;
    prevJrk = j;
  }
}

TEST_F(ProfileRun, ManyStepsInOneCycleKeepThePositionExact) {
  // Ten short linear steps of slope 0.5; the master passes several per cycle.
  std::vector<FML_SegmentDescriptor> d;
  for (int i = 0; i < 10; ++i) d.push_back(linear(p, 0.5, 1.0));
  ASSERT_EQ(p.changeSegmentGroup(10, 0, d.data()), K_FML_S_OK);
  p.setCheckLevel(1);
  checkGroup();
  p.setMasterModulo(0, 10.0);
  startAt(0.0);
  auto samples = run(p, 0.0, 3.3, 30, 10.0);
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(samples[i].result, K_FML_S_OK) << i;
    const double master = 3.3 * static_cast<double>(i + 1);
    EXPECT_NEAR(samples[i].pos, 0.5 * master, 1e-6) << i;
  }
  unsigned w = 0;
  p.getWarnings(&w);
  EXPECT_EQ(w, 0u);
}

TEST_F(ProfileRun, CyclicGroupRepeatsWithoutDriftInModulo) {
  p.setSlaveModuloMode(true);
  p.setSlaveModulo(360.0);
  p.setMasterModulo(0, 100.0);
  FML_SegmentDescriptor d[] = {step(0x0100, 120.0, 40.0), step(0x0900, 240.0, 60.0)};
  ASSERT_EQ(p.changeSegmentGroup(2, 0, d), K_FML_S_OK);
  checkGroup();
  startAt(0.0);
  // 0.7 does not divide the period: the boundaries fall between cycles.
  double master = 0.0;
  auto samples = run(p, 0.0, 0.7, 100000, 100.0, &master);
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(samples[i].result, K_FML_S_OK) << i;
  }
  // Reference: the same master position inside one period from a fresh start.
  Profile ref;
  ref.setSlaveModulo(360.0);
  ref.setMasterModulo(0, 100.0);
  ASSERT_EQ(ref.changeSegmentGroup(2, 0, d), K_FML_S_OK);
  unsigned err = 0;
  ASSERT_EQ(ref.checkProfileGroup(0, &err), K_FML_S_OK);
  const double pos[2] = {master, 0.0};
  ASSERT_EQ(ref.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
  ref.updateMasterPosition(0, master);
  double expect = 0.0;
  ASSERT_EQ(ref.calculate(&expect, nullptr), K_FML_S_OK);
  EXPECT_NEAR(samples.back().pos, expect, 1e-6);
}

TEST_F(ProfileRun, BackwardRunLeavesSingleGroupAtItsStart) {
  FML_SegmentDescriptor d[] = {step(0x0100, 10.0, 30.0), step(0x0100, 20.0, 20.0)};
  ASSERT_EQ(p.changeSegmentGroup(2, 0, d), K_FML_S_OK);
  p.setGroupMode(0, K_FML_GROUP_SINGLE, nullptr);
  checkGroup();
  startAt(45.0);
  auto samples = run(p, 45.0, -1.0, 60);
  double prev = samples[0].pos;
  for (int i = 0; i < 44; ++i) {
    ASSERT_EQ(samples[i].result, K_FML_S_OK) << i;
    EXPECT_LE(samples[i].pos, prev + 1e-12) << i;
    EXPECT_LT(std::fabs(samples[i].pos - prev), 2.0) << i;
    prev = samples[i].pos;
  }
  EXPECT_NEAR(samples[45].pos, 0.0, 1e-9);
  EXPECT_EQ(samples[50].result, K_FML_S_PROFILE_DONE);
}

TEST_F(ProfileRun, BackwardInCyclicGroupContinuesInTheLastStep) {
  p.setMasterModulo(0, 50.0);
  FML_SegmentDescriptor d[] = {step(0x0100, 10.0, 30.0), step(0x0100, 20.0, 20.0)};
  ASSERT_EQ(p.changeSegmentGroup(2, 0, d), K_FML_S_OK);
  checkGroup();
  startAt(5.0);
  auto samples = run(p, 5.0, -1.0, 10, 50.0);
  for (const auto& s : samples) ASSERT_EQ(s.result, K_FML_S_OK);
  // Master at 45: three quarters into step 1, which starts at slave -20 here.
  FML_SegmentID cur{};
  p.getCurrentSegment(&cur);
  EXPECT_EQ(cur.uSegment, 1u);
  LawRRpoly5 ref;
  ref.setGainX(20.0);
  ref.setGainY(20.0);
  double y = 0.0;
  ref.calculate(0, 15.0, &y);
  EXPECT_NEAR(samples.back().pos, -20.0 + y, 1e-9);
}

TEST_F(ProfileRun, StartModesPlaceTheRightStep) {
  FML_SegmentDescriptor d[] = {linear(p, 10.0, 20.0), linear(p, 30.0, 60.0)};
  p.setCheckLevel(1);
  ASSERT_EQ(p.changeSegmentGroup(2, 0, d), K_FML_S_OK);
  p.setGroupMode(0, K_FML_GROUP_SINGLE, nullptr);
  checkGroup();
  struct Case {
    FML_StartMode mode;
    double master;
    double slave;
    double expect;  // slave output at the start master position
    uint16_t step;
  };
  const Case cases[] = {
      {0, 30.0, 7.0, 15.0, 1},   // absolute/absolute: step 1 at slave 10 + 5
      {1, 30.0, 7.0, 7.0, 0},    // relative: step 0 begins here, at the slave
      {2, 30.0, 7.0, 0.0, 0},    // relative master, absolute slave
      {3, 30.0, 7.0, 12.0, 1},   // absolute master, relative slave: 7 + 5
      {4, 30.0, 7.0, 7.0, 1},    // continuous: the slave stays where it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    p.setStop();
    const double pos[2] = {c.master, 0.0};
    ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, c.mode, false, 1, pos, c.slave, nullptr, 0.0, 0.0), K_FML_S_OK);
    p.updateMasterPosition(0, c.master);
    p.updateSlavePosition(c.slave);
    double out = 0.0;
    ASSERT_EQ(p.calculate(&out, nullptr), K_FML_S_OK);
    EXPECT_NEAR(out, c.expect, 1e-9);
    FML_SegmentID cur{};
    p.getCurrentSegment(&cur);
    EXPECT_EQ(cur.uSegment, c.step);
  }
}

// An absolute start into a step that begins beyond the first turn of the
// modulo master (1000): the master stands 100 into step 2 (start 1200,
// wrapped 200), not a whole turn further.
TEST_F(ProfileRun, AbsoluteStartBeyondTheFirstMasterTurn) {
  FML_SegmentDescriptor d[] = {linear(p, 100.0, 600.0), linear(p, 100.0, 600.0), linear(p, 100.0, 600.0)};
  p.setCheckLevel(1);
  ASSERT_EQ(p.changeSegmentGroup(3, 0, d), K_FML_S_OK);
  p.setGroupMode(0, K_FML_GROUP_SINGLE, nullptr);
  checkGroup();
  const double pos[2] = {1300.0, 0.0};
  ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
  FML_SegmentID cur{};
  p.getCurrentSegment(&cur);
  EXPECT_EQ(cur.uSegment, 2u);
  const auto samples = run(p, 300.0, 1.0, 3, 1000.0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(samples[i].result, K_FML_S_OK) << i;
    EXPECT_NEAR(samples[i].pos, 200.0 + 100.0 * (101.0 + i) / 600.0, 1e-9) << i;
  }
}

TEST_F(ProfileRun, DeferredStartRunsWhenTheMasterCrossesTheStartPosition) {
  FML_SegmentDescriptor d = step(0x0100, 90.0, 100.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  checkGroup();
  p.setMasterStartPos(10.0);
  const double pos[2] = {0.0, 0.0};
  ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, 1, true, 1, pos, 5.0, nullptr, 0.0, 0.0), K_FML_S_OK);
  FML_ProfileState st = 0;
  p.getProfileState(&st);
  EXPECT_EQ(st, 3u);
  p.updateSlavePosition(5.0);
  auto before = run(p, 0.0, 1.0, 9);
  for (const auto& s : before) {
    EXPECT_EQ(s.result, K_FML_S_PROFILE_NOT_ACTIVE);
    EXPECT_DOUBLE_EQ(s.pos, 5.0);
  }
  auto after = run(p, 9.0, 1.0, 2);
  p.getProfileState(&st);
  EXPECT_EQ(st, 1u);
  // Relative start at master 10 and slave 5: one cycle in, just above 5.
  EXPECT_NEAR(after[0].pos, 5.0, 1e-9);
  EXPECT_GT(after[1].pos, 5.0);
  EXPECT_LT(after[1].pos, 5.1);
}

TEST_F(ProfileRun, DeferredStartFiresAcrossTheWrapAndBackwardsAndSwitchesOver) {
  p.setMasterModulo(0, 100.0);
  FML_SegmentDescriptor d = step(0x0100, 90.0, 100.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  ASSERT_EQ(p.appendSegment(1, &d), K_FML_S_OK);
  checkGroup(0);
  checkGroup(1);
  struct Case {
    double start, dist, target;
    int firesAt;  // cycle in which the state becomes 1
  };
  const Case cases[] = {{98.0, 1.0, 0.5, 2}, {3.0, -1.0, 0.5, 2}, {2.0, -1.0, 99.5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    p.setStop();
    p.setMasterStartPos(c.target);
    const double pos[2] = {c.start, 0.0};
    ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, true, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
    p.updateMasterPosition(0, c.start);
    double m = c.start;
    int fired = -1;
    for (int i = 0; i < 5 && fired < 0; ++i) {
      m = std::fmod(m + c.dist + 100.0, 100.0);
      p.updateMasterPosition(0, m);
      double out = 0.0;
      p.calculate(&out, nullptr);
      FML_ProfileState st = 0;
      p.getProfileState(&st);
      if (st == 1) fired = i;
    }
    EXPECT_EQ(fired, c.firesAt);
  }
  // Armed while running: state 4, the running group goes on until the crossing.
  p.setStop();
  p.setMasterStartPos(20.0);
  startAt(0.0);
  const double pos[2] = {0.0, 0.0};
  ASSERT_EQ(p.setStart(FML_SegmentID{1, 0}, 1, true, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
  FML_ProfileState st = 0;
  p.getProfileState(&st);
  EXPECT_EQ(st, 4u);
  auto s = run(p, 0.0, 1.0, 21, 100.0);
  FML_SegmentID cur{};
  p.getCurrentSegment(&cur);
  EXPECT_EQ(cur.uGroup, 1u);
  p.getProfileState(&st);
  EXPECT_EQ(st, 1u);
  for (const auto& x : s) EXPECT_EQ(x.result, K_FML_S_OK);
}

TEST_F(ProfileRun, FailingCyclesFollowTheStateTable) {
  double out = 1.0;
  p.setSlaveOffset(2.0);
  p.updateSlavePosition(3.0);
  EXPECT_EQ(p.calculate(&out, nullptr), K_FML_E_PROFILE_ERROR);
  EXPECT_DOUBLE_EQ(out, 5.0);
  FML_SegmentDescriptor d = step(0x0100, 90.0, 100.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  const double pos[2] = {0.0, 0.0};
  // Unchecked group: refused, state 2.
  EXPECT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0),
            K_FML_E_PROFILECHECK_INVALID);
  FML_ProfileState st = 0;
  p.getProfileState(&st);
  EXPECT_EQ(st, 2u);
  checkGroup();
  // Offsets: refused, state unchanged.
  EXPECT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, -1.0, 0.0),
            K_FML_E_INVALID_MASTER_OFFSET);
  EXPECT_EQ(p.setStart(FML_SegmentID{0, 0}, 1, false, 1, pos, 0.0, nullptr, 1.0, 0.0),
            K_FML_E_INVALID_MASTER_OFFSET);
  EXPECT_EQ(p.setStart(FML_SegmentID{4, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0),
            K_FML_E_PROFILECHECK_INVALID);
  p.getProfileState(&st);
  EXPECT_EQ(st, 2u);
  EXPECT_EQ(p.setStart(FML_SegmentID{0, 3}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_E_STARTSEG_INVALID);
  EXPECT_EQ(p.setStart(FML_SegmentID{0, 0}, 7, false, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_E_INVALIDARG);
  // A cyclic group whose end does not fit its start is refused in cyclic mode.
  EXPECT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
  p.getProfileState(&st);
  EXPECT_EQ(st, 1u);
  // A running profile whose group changes fails its next cycle into state 2.
  FML_SegmentDescriptor more = step(0x0100, 10.0, 10.0);
  ASSERT_EQ(p.appendSegment(0, &more), K_FML_S_OK);
  p.updateMasterPosition(0, 1.0);
  EXPECT_EQ(p.calculate(&out, nullptr), K_FML_E_PROFILECHECK_INVALID);
  p.getProfileState(&st);
  EXPECT_EQ(st, 2u);
  EXPECT_EQ(p.setStop(), K_FML_S_OK);
  p.getProfileState(&st);
  EXPECT_EQ(st, 0u);
}

// A start position or offset that is not a number would reach the D form's
// integer truncation and the step search: refused before anything changes.
TEST_F(ProfileRun, StartWithANonFiniteValueIsRefusedAndChangesNothing) {
  FML_SegmentDescriptor d = step(0x0100, 90.0, 100.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  checkGroup();
  startAt(10.0);
  const double nan = std::nan("");
  const double inf = INFINITY;
  struct Case {
    const char* what;
    double master, slave, masterOffset, slaveOffset;
  };
  const Case cases[] = {{"master position", nan, 0.0, 0.0, 0.0},
                        {"slave position", 10.0, inf, 0.0, 0.0},
                        {"master offset", 10.0, 0.0, inf, 0.0},
                        {"slave offset", 10.0, 0.0, 0.0, nan}};
  for (const Case& c : cases) {
    const double pos[2] = {c.master, 0.0};
    EXPECT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, c.slave, nullptr, c.masterOffset, c.slaveOffset),
              K_FML_E_INVALIDARG)
        << c.what;
    FML_ProfileState st = 0;
    p.getProfileState(&st);
    EXPECT_EQ(st, 1u) << c.what << ": the running profile goes on";
  }
  double out = 0.0;
  p.updateMasterPosition(0, 11.0);
  EXPECT_EQ(p.calculate(&out, nullptr), K_FML_S_OK);
  EXPECT_TRUE(std::isfinite(out));
}

// A start without master positions (a null array, whatever number of
// masters it names) takes the masters at 0 instead of reading through the
// missing array.
TEST_F(ProfileRun, StartWithoutMasterPositionsTakesTheMastersAtZero) {
  FML_SegmentDescriptor d = step(0x0100, 90.0, 100.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  checkGroup();
  for (unsigned masters : {1u, 2u}) {
    ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, masters, nullptr, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK)
        << masters;
    FML_ProfileState st = 0;
    p.getProfileState(&st);
    EXPECT_EQ(st, 1u) << masters;
    FML_SegmentID cur{9, 9};
    p.getCurrentSegment(&cur);
    EXPECT_EQ(cur.uSegment, 0u) << masters;
    p.updateMasterPosition(0, 0.0);
    double out = 1.0;
    EXPECT_EQ(p.calculate(&out, nullptr), K_FML_S_OK) << masters;
    EXPECT_NEAR(out, 0.0, 1e-9) << masters << ": the slave at the step's start";
  }
}

TEST_F(ProfileRun, NegativeMasterVelocityIsRefusedForMixedMasters) {
  FML_SegmentDescriptor d[] = {step(0x0100, 10.0, 30.0, 0), step(0x0100, 10.0, 30.0, 1)};
  ASSERT_EQ(p.changeSegmentGroup(2, 0, d), K_FML_S_OK);
  checkGroup();
  EXPECT_TRUE(ProfileAccess::groupCheck(p, 0).bMixedMasters);
  startAt(5.0);
  p.updateMasterPosition(0, 4.0);
  double out = 0.0;
  EXPECT_EQ(p.calculate(&out, nullptr), K_FML_E_MASTER_VEL_NEGATIVE);
}

// A backward change onto a step of the other master starts that step at
// the master's position in the D form every master is compared in: the step
// then holds the master. Ten thousand times the position unrounded lies
// above the master's own D position off the 1e-4 grid, so the step would
// not hold it and a single run would end there.
TEST_F(ProfileRun, ABackwardChangeOntoTheOtherMasterHoldsThatMaster) {
  FML_SegmentDescriptor d[] = {linear(p, 10.0, 10.0), linear(p, 10.0, 10.0)};
  d[1].uMaster = 1;
  p.setCheckLevel(1);
  ASSERT_EQ(p.changeSegmentGroup(2, 0, d), K_FML_S_OK);
  ASSERT_EQ(p.setGroupMode(0, K_FML_GROUP_SINGLE, nullptr), K_FML_S_OK);
  checkGroup();
  ASSERT_TRUE(ProfileAccess::groupCheck(p, 0).bMixedMasters);
  const double pos[2] = {0.0, 20.0};
  ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 2, pos, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
  p.updateMasterPosition(1, 20.0);
  double out = 0.0;
  FML_SegmentID cur{};
  // Master 0 leaves step 0 at 10; step 1 starts where master 1 stands.
  for (double m : {4.0, 8.0, 10.50005}) {
    p.updateMasterPosition(0, m);
    ASSERT_EQ(p.calculate(&out, nullptr), K_FML_S_OK) << m;
  }
  p.getCurrentSegment(&cur);
  ASSERT_EQ(cur.uSegment, 1u);
  // Master 1 runs back out of step 1: step 0 is entered at master 0.
  p.updateMasterPosition(1, 10.0);
  EXPECT_EQ(p.calculate(&out, nullptr), K_FML_S_OK);
  p.getCurrentSegment(&cur);
  EXPECT_EQ(cur.uSegment, 0u);
  bool done = true;
  p.isDone(&done);
  EXPECT_FALSE(done);
}

// A flex step whose master target is the position it starts at runs one
// whole master turn: its range raised by the modulo stays that turn, where
// wrapping it by the modulo again would give it range 0, so that the master
// could never be inside it and the step would be passed over.
TEST_F(ProfileRun, AFlexStepToItsOwnStartRunsOneMasterTurn) {
  FML_SegmentDescriptor d[] = {linear(p, 10.0, 10.0), step(0x4000, 10.0, 10.0)};
  d[1].eStepMode = 2;  // master target 10: where the step starts
  p.setCheckLevel(1);
  ASSERT_EQ(p.changeSegmentGroup(2, 0, d), K_FML_S_OK);
  checkGroup();
  startAt(0.0);
  const auto s = run(p, 0.0, 1.0, 12);
  for (const auto& c : s) ASSERT_EQ(c.result, K_FML_S_OK);
  FML_SegmentID cur{};
  p.getCurrentSegment(&cur);
  EXPECT_EQ(cur.uSegment, 1u);
  double range = 0.0;
  ProfileAccess::segment(p, 0, 1)->getRange(&range);
  EXPECT_NEAR(range, 1000.0, 1e-9);
}

// A master or slave value that is not a number would reach the comparisons
// of the next cycle and raise the invalid flag there: refused, the stored
// value kept, and the cycle goes on.
TEST_F(ProfileRun, NonFiniteCycleInputsAreRefusedAndTheCycleGoesOn) {
  FML_SegmentDescriptor d = step(0x0100, 90.0, 100.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  checkGroup();
  startAt(10.0);
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    EXPECT_EQ(p.updateMasterPosition(0, bad), K_FML_E_INVALIDARG) << bad;
    EXPECT_EQ(p.updateMasterVelocity(0, bad), K_FML_E_INVALIDARG) << bad;
    EXPECT_EQ(p.updateSlavePosition(bad), K_FML_E_INVALIDARG) << bad;
    EXPECT_EQ(p.setCalculationCycleFactorPosition(bad), K_FML_E_INVALIDARG) << bad;
  }
  EXPECT_EQ(p.updateMasterPosition(2, 1.0), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.updateMasterVelocity(2, 1.0), K_FML_E_INVALIDARG);
  p.updateMasterPosition(0, 11.0);
  double out = 0.0;
  EXPECT_EQ(p.calculate(&out, nullptr), K_FML_S_OK);
  EXPECT_TRUE(std::isfinite(out));
}

// Running back into a step longer than the turn counter of the master can
// hold would take billions of modulo additions and overflow the counter:
// the change is refused at once and the profile goes into its error state.
TEST_F(ProfileRun, ABackwardChangeBeyondTheTurnCounterIsRefused) {
  p.setMasterModulo(0, 1.0);
  FML_SegmentDescriptor d[] = {linear(p, 1.0, 3e9), linear(p, 1.0, 3e9)};
  p.setCheckLevel(1);
  ASSERT_EQ(p.changeSegmentGroup(2, 0, d), K_FML_S_OK);
  checkGroup();
  startAt(0.5, 1);
  double out = 0.0;
  p.updateMasterPosition(0, 0.4);
  EXPECT_EQ(p.calculate(&out, nullptr), K_FML_E_CURRENTSEG_INVALID);
  FML_ProfileState st = 0;
  p.getProfileState(&st);
  EXPECT_EQ(st, 2u);
}

TEST_F(ProfileRun, AForcedChangeThatPassesAShortStepChainsTheStepsAfterIt) {
  // An event leaves step 0 at once; the cycle after it passes the short step
  // 1 whole and ends in step 2, which must start where step 1 ends, master
  // and slave, or step 1's stroke is lost.
  FML_SegmentDescriptor d[] = {linear(p, 100.0, 100.0), linear(p, 5.0, 1.0), linear(p, 100.0, 100.0)};
  p.setCheckLevel(2);
  ASSERT_EQ(p.changeSegmentGroup(3, 0, d), K_FML_S_OK);
  ASSERT_EQ(p.setGroupMode(0, K_FML_GROUP_SINGLE, nullptr), K_FML_S_OK);
  const FML_EventDescriptor force{0, 4, 30.0, 0, 3, 0};
  unsigned err = 99;
  ASSERT_EQ(p.changeEventGroup(1, 0, &force, &err), K_FML_S_OK);
  checkGroup();
  startAt(0.0);
  auto before = run(p, 0.0, 10.0, 4);
  EXPECT_EQ(before[3].events & 1u, 1u);  // fired at master 40
  EXPECT_NEAR(before[3].pos, 40.0, 1e-9);
  auto after = run(p, 40.0, 10.0, 2);
  ASSERT_EQ(after[0].result, K_FML_S_OK);
  FML_SegmentID cur{};
  p.getCurrentSegment(&cur);
  EXPECT_EQ(cur.uSegment, 2u);
  // Step 1 from master 40 to 41 adds its 5, step 2 the remaining 9.
  EXPECT_NEAR(after[0].pos, 54.0, 1e-9);
  double startX = 0.0, startY = 0.0;
  ProfileAccess::segment(p, 0, 2)->getStartPosXd(&startX);
  ProfileAccess::segment(p, 0, 2)->getStartPosYd(&startY);
  EXPECT_EQ(startX, 410000.0);
  EXPECT_EQ(startY, 450000.0);
  EXPECT_NEAR(after[1].pos, 64.0, 1e-9);
}

TEST_F(ProfileRun, TooManySkippedStepsAreReported) {
  std::vector<FML_SegmentDescriptor> d;
  for (int i = 0; i < 40; ++i) d.push_back(linear(p, 0.1, 0.1));
  p.setCheckLevel(1);
  ASSERT_EQ(p.changeSegmentGroup(40, 0, d.data()), K_FML_S_OK);
  checkGroup();
  p.setMasterModulo(0, 1000.0);
  startAt(0.0);
  // 0.55 per cycle passes five steps: a warning but a result.
  auto ok = run(p, 0.0, 0.55, 1);
  EXPECT_EQ(ok[0].result, K_FML_S_OK);
  EXPECT_NEAR(ok[0].pos, 0.55, 1e-9);
  unsigned w = 0;
  p.getWarnings(&w);
  EXPECT_EQ(w, 1u);
  // 2.0 per cycle would need twenty changes.
  auto bad = run(p, 0.55, 2.0, 1);
  EXPECT_EQ(bad[0].result, K_FML_E_SKIPPED_TOO_MUCH_STEPS);
}

TEST_F(ProfileRun, SlaveJumpBeyondHalfModuloFailsTheDistanceCheck) {
  p.setSlaveModuloMode(true);
  p.setSlaveModulo(10.0);
  FML_SegmentDescriptor d = linear(p, 100.0, 10.0);
  p.setCheckLevel(1);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  checkGroup();
  startAt(0.0);
  auto s = run(p, 0.0, 0.1, 2);
  EXPECT_EQ(s[0].result, K_FML_S_OK);  // the first cycle after a start is not compared
  EXPECT_EQ(s[1].result, K_FML_S_OK);  // 1.0 per cycle: fine
  auto big = run(p, 0.2, 0.6, 1);      // 6.0 > 47.5 % of 10
  EXPECT_EQ(big[0].result, K_FML_E_CHECK_SHANNON_FAILED);
}

TEST_F(ProfileRun, FarMasterJumpWrapsInBoundedTime) {
  FML_SegmentDescriptor d = step(0x0100, 90.0, 100.0);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  checkGroup();
  p.setMasterModulo(0, 100.0);
  startAt(0.0);
  EXPECT_EQ(p.updateMasterPosition(0, 1e300), K_FML_S_OK);
  double out = 0.0;
  // Any result, but it returns and raises no flag.
  p.calculate(&out, nullptr);
  EXPECT_TRUE(std::isfinite(out));
  EXPECT_EQ(p.updateMasterPosition(0, std::nan("")), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.updateMasterPosition(0, INFINITY), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.updateSlavePosition(-INFINITY), K_FML_E_INVALIDARG);
  EXPECT_EQ(p.updateMasterPosition(2, 1.0), K_FML_E_INVALIDARG);
}

// A master distance that is no number would reach the step search and
// the law's maths of the next cycle: it is refused and the last one kept.
TEST_F(ProfileRun, AMasterDistanceThatIsNoNumberIsRefused) {
  EXPECT_EQ(p.updateMasterVelocity(0, 0.25), K_FML_S_OK);
  for (const double bad : {std::nan(""), double{INFINITY}, -double{INFINITY}}) {
    EXPECT_EQ(p.updateMasterVelocity(0, bad), K_FML_E_INVALIDARG) << bad;
    EXPECT_EQ(p.updateMasterVelocity(1, bad), K_FML_E_INVALIDARG) << bad;
  }
  EXPECT_EQ(ProfileAccess::masterDist(p, 0), 0.25);
  EXPECT_EQ(p.updateMasterVelocity(2, 1.0), K_FML_E_INVALIDARG);
}

int gMasterWarnings = 0;
void masterWarningHook(volatile void*, FML_TraceType, uint32_t, const char* format, va_list) {
  if (std::string(format) == "\nFML: warning! invalid master!!!") ++gMasterWarnings;
}

// A third master runs along with a warning each; the recording refuses it
// and leaves the profile started, while a table of no entries succeeds.
TEST_F(ProfileRun, CalcTableWithAThirdMasterIsRefusedByTheRecording) {
  FML_SegmentDescriptor d = linear(p, 300.0, 100.0);
  p.setCheckLevel(1);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  checkGroup();
  FML_setTraceHook(&masterWarningHook, nullptr);
  struct Case {
    unsigned masters;
    double preTime, tableTime;
    FML_Result result;
    int warnings;
    bool stopped;
  };
  const Case cases[] = {
      {3, 0.0, 10.0, K_FML_E_INVALIDARG, 1, false},
      {4, 5.0, 10.0, K_FML_E_INVALIDARG, 2, false},
      {3, 5.0, 0.5, K_FML_S_OK, 1, true},
      {2, 0.0, 10.0, K_FML_S_OK, 0, true},
  };
  for (const Case& c : cases) {
    gMasterWarnings = 0;
    p.setSlaveModuloMode(true);
    std::vector<double> pos(20, -1.0);
    double mv[4] = {50.0, 50.0, 50.0, 50.0};
    EXPECT_EQ(p.calcTable(0, c.preTime, c.tableTime, c.masters, mv, pos.data(), nullptr, nullptr, nullptr, nullptr,
                          20, 0.0, 0.0, false),
              c.result)
        << c.masters;
    EXPECT_EQ(gMasterWarnings, c.warnings) << c.masters;
    const bool recorded = c.result == K_FML_S_OK && c.tableTime >= 1.0;
    EXPECT_EQ(pos[0] != -1.0, recorded) << c.masters << ": only a recording that runs writes entries";
    FML_ProfileState st = 9;
    p.getProfileState(&st);
    EXPECT_EQ(st == 0u, c.stopped) << c.masters << ": state " << st;
    bool mode = false;
    p.getSlaveModuloMode(&mode);
    EXPECT_TRUE(mode) << c.masters << ": the modulo mode is restored";
    if (st != 0u) p.setStop();
  }
  FML_setTraceHook(&FML_traceToNUL, nullptr);
}

TEST_F(ProfileRun, CalcTableRecordsTheUnwrappedRun) {
  p.setSlaveModuloMode(true);
  FML_SegmentDescriptor d = linear(p, 300.0, 100.0);
  p.setCheckLevel(1);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  checkGroup();
  std::vector<double> pos(300), vel(300);
  double mv[1] = {50.0};  // 50 per second, 0.05 per cycle
  ASSERT_EQ(p.calcTable(0, 0.0, 250.0, 1, mv, pos.data(), vel.data(), nullptr, nullptr, nullptr, 300, 0.0, 0.0,
                        false),
            K_FML_S_OK);
  // 250 entries; the slave passes 360 without wrapping (3 per master unit).
  for (int i = 1; i < 250; ++i) {
    EXPECT_NEAR(pos[i] - pos[i - 1], 0.15, 1e-6) << i;
  }
  EXPECT_DOUBLE_EQ(vel[0], vel[1]);
  FML_ProfileState st = 9;
  p.getProfileState(&st);
  EXPECT_EQ(st, 0u);
  bool mode = false;
  p.getSlaveModuloMode(&mode);
  EXPECT_TRUE(mode);
  // Shorter than a cycle: nothing recorded, success.
  EXPECT_EQ(p.calcTable(0, 0.0, 0.5, 1, mv, pos.data(), nullptr, nullptr, nullptr, nullptr, 300, 0.0, 0.0, false),
            K_FML_S_OK);
}

}  // namespace
}  // namespace motion::flexprofile

namespace motion::flexprofile {
namespace {

using ProfileCam = testing_support::FpCleanTest;

TEST_F(ProfileCam, CamStepNeedsCamDataAndHoldsItsTableWhileRunning) {
  FML_SegmentDescriptor d = testing::step(0x0001, 10.0, 100.0);
  {
    Profile none;
    ASSERT_EQ(none.appendSegment(0, &d), K_FML_S_OK);
    unsigned err = 9;
    EXPECT_EQ(none.checkProfileGroup(0, &err), K_FML_E_CHECK_TABLE_INVALID);
    EXPECT_EQ(err, 0u);
  }
  testing::TestCamData cams;
  cams.addTable(0, {0, 25000000, 50000000, 100000000});
  Profile p;
  p.setSlaveModuloMode(false);
  p.setCamData(&cams);
  ASSERT_EQ(p.appendSegment(0, &d), K_FML_S_OK);
  p.setGroupMode(0, K_FML_GROUP_SINGLE, nullptr);
  unsigned err = 0;
  ASSERT_EQ(p.checkProfileGroup(0, &err), K_FML_S_OK);
  EXPECT_TRUE(ProfileAccess::groupCheck(p, 0).bUsesCamTables);
  const double pos[2] = {0.0, 0.0};
  ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
  EXPECT_EQ(cams.usage(0), 1);
  auto s = testing::run(p, 0.0, 1.0, 105);
  double prev = 0.0;
  for (int i = 0; i < 99; ++i) {
    ASSERT_EQ(s[i].result, K_FML_S_OK) << i;
    EXPECT_GE(s[i].pos, prev - 1e-12);
    prev = s[i].pos;
  }
  EXPECT_EQ(s[104].result, K_FML_S_PROFILE_DONE);
  // The table ends with slope 1.5 (0.15 per master unit): the finished run
  // keeps that velocity, 0.15 per cycle from 10 at master 100.
  EXPECT_NEAR(s[104].pos, 10.75, 1e-9);
  EXPECT_NEAR(s[104].pos - s[103].pos, 0.15, 1e-9);
  // A second start on the running profile stops it first: the count stays 1.
  ASSERT_EQ(p.setStart(FML_SegmentID{0, 0}, 0, false, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_S_OK);
  EXPECT_EQ(cams.usage(0), 1);
  p.setStop();
  EXPECT_EQ(cams.usage(0), 0);
}

// A start that fails after it locked the laws of its group (here: an unknown
// start mode) leaves that group current, so that the stop releases what the
// start took; otherwise its cam table would stay in use for good.
TEST_F(ProfileCam, AStartThatFailsAfterLockingItsGroupIsReleasedByTheStop) {
  FML_SegmentDescriptor d = testing::step(0x0001, 10.0, 100.0);
  testing::TestCamData cams;
  cams.addTable(0, {0, 25000000, 50000000, 100000000});
  Profile p;
  p.setSlaveModuloMode(false);
  p.setCamData(&cams);
  ASSERT_EQ(p.appendSegment(1, &d), K_FML_S_OK);
  p.setGroupMode(1, K_FML_GROUP_SINGLE, nullptr);
  unsigned err = 0;
  ASSERT_EQ(p.checkProfileGroup(1, &err), K_FML_S_OK);
  const double pos[2] = {0.0, 0.0};
  EXPECT_EQ(p.setStart(FML_SegmentID{1, 0}, 7, false, 1, pos, 0.0, nullptr, 0.0, 0.0), K_FML_E_INVALIDARG);
  FML_ProfileState st = 0;
  p.getProfileState(&st);
  EXPECT_EQ(st, 2u);
  EXPECT_EQ(cams.usage(0), 1);
  p.setStop();
  EXPECT_EQ(cams.usage(0), 0);
}

TEST_F(ProfileCam, FactoryMakesAndReleasesProfilesAndLineShafts) {
  IProfile* p = Factory::createProfile();
  IEls* e = Factory::createEls();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(p->numGroups(), 4u);
  FML_ElsState st = 9;
  e->getCurrentState(&st);
  EXPECT_EQ(st, 0u);
  Factory::deleteProfile(p);
  Factory::deleteEls(e);
  Factory::deleteProfile(nullptr);
  Factory::deleteEls(nullptr);
  // A handle of kind 1 is a profile with the steps it is given, freed with them.
  void* h = nullptr;
  ASSERT_EQ(CreateMotionObject(&h, K_FML_OBJECT_PROFILE, 0), K_FML_S_OK);
  FML_SegmentDescriptor d = testing::step(0x0100, 1.0, 1.0);
  EXPECT_EQ(FML_changeSegmentGroup(h, 1, 0, &d), K_FML_S_OK);
  FML_EventDescriptor ev{0, 3, 0.5, 0, 0, 0};
  EXPECT_EQ(FML_addEvent(h, 0, &ev), K_FML_S_OK);
  EXPECT_EQ(FreeMotionObject(&h), K_FML_S_OK);
  EXPECT_EQ(h, nullptr);
}

}  // namespace
}  // namespace motion::flexprofile
