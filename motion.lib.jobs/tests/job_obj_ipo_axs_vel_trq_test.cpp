// Velocity and torque interpolation jobs of axis commands, driven through
// their pre-execution and execution lists by the test command.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>

#include "axis_fixture.h"
#include "motion/core/ipo/job_obj_ipo_axs_trq.h"
#include "motion/core/ipo/job_obj_ipo_axs_vel.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/modulo/modulo.h"
#include "testing/fp_guard.h"

using namespace motion::core;
using motion::core::ipo::JobObjIpoAxsTrq;
using motion::core::ipo::JobObjIpoAxsVel;
using jobs_test::AxisDouble;
using jobs_test::TestCmd;

namespace {

// Looks the value up by the type's own ID as seen from the final execution section, taking the
// match of an earlier section, so it returns what the jobs have published so far. The result of
// the read is not looked at: call it only after a pre-execution or cycle that publishes C.
template <typename C>
double published(TestCmd& command) {
  const IContainer* c = nullptr;
  command.handler.readWhenAvailable(C::getMyID(), &job::SectionNameList::g_execFinal, job::SECTION_MATCH_EARLIER, c);
  return containerCast<C>(c)->get();
}
using Time = NamedType<double, InterpolatedTime___t>;
using Jrk = NamedType<double, IpoAxsJrk___t>;
using TrqVelLim = NamedType<double, TorqueVelLimit___t>;

// Axis, command and job for tests that need a single run; tests with several start states build
// their own set for each case instead.
class VelocityJobTest : public testing_support::FpCleanTest {
 protected:
  // Target and limits have to be in the command before init() and preExecute(), because the plan
  // is made from them. A failing ASSERT leaves only this function, not the test that called it.
  void start(double target, cmd::DynamicLimitsT lim) {
    cmd.targetVelocity.set(target);
    cmd.limits.set(lim);
    ASSERT_EQ(cmd.init({&job}), 0u);
    ASSERT_EQ(cmd.preExecute(), job::JOB_OK);
  }
  // The command is constructed from the axis, so the axis has to be declared before it.
  AxisDouble axis;
  TestCmd cmd{axis};
  JobObjIpoAxsVel job;
};

TEST_F(VelocityJobTest, ReachesAndKeepsTheTargetVelocity) {
  // The cases speed up from rest in both directions, brake to a stop, and reverse through zero.
  struct Case {
    double startVel, target;
  } cases[] = {{0.0, 50.0}, {0.0, -30.0}, {40.0, 0.0}, {-20.0, 20.0}};
  // In order: velocity, acceleration, deceleration, and the jerks for accelerating and
  // decelerating. The velocity limit of 100 lies above each target, so the targets are reached
  // unclipped.
  const cmd::DynamicLimitsT lim{100.0, 400.0, 300.0, 8000.0, 6000.0, 0, 0};
  for (const Case& c : cases) {
    // A new axis for each case keeps position and velocity of the previous case out of the start
    // state.
    AxisDouble ax;
    TestCmd command{ax};
    JobObjIpoAxsVel sut;
    ax.data.setIpoVel(c.startVel);
    command.targetVelocity.set(c.target);
    command.limits.set(lim);
    ASSERT_EQ(command.init({&sut}), 0u);
    ASSERT_EQ(command.preExecute(), job::JOB_OK);
    double lastPos = ax.data.getIpoPos();
    double lastVel = c.startVel;
    // 1000 cycles of 2 ms are 2 s. The largest change, 50 at 400 per second, takes 0.125 s plus
    // the jerk phases, so the end state is settled long before the loop ends.
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(command.cycle(ax.cycleTime), job::JOB_OK);
      const double vel = ax.data.getIpoVel();
      // The bound takes the larger of acceleration and deceleration, 400 against 300, which gives
      // at most 0.8 per cycle; the jerk bound below likewise takes 8000 rather than 6000.
      EXPECT_LE(std::fabs(vel - lastVel), 400.0 * ax.cycleTime * (1 + 1e-9)) << c.target << " cycle " << i;
      EXPECT_LE(std::fabs(published<Jrk>(command)), 8000.0 * (1 + 1e-9));
      // The mean of both velocities times the cycle is exact only for constant acceleration. A
      // constant jerk j adds an error of j * dt^3 / 12, about 5e-6 for 8000 and 2 ms, well inside
      // the tolerance.
      EXPECT_NEAR(ax.data.getIpoPos() - lastPos, 0.5 * (vel + lastVel) * ax.cycleTime, 1e-3) << c.target;
      // Velocity interpolation uses up the whole cycle, unlike a torque target without ramp, which
      // leaves it untouched.
      EXPECT_EQ(ax.getRemainingCycleTime(), 0.0);
      lastPos = ax.data.getIpoPos();
      lastVel = vel;
    }
    EXPECT_NEAR(ax.data.getIpoVel(), c.target, 1e-9) << c.target;
    EXPECT_NEAR(ax.data.getIpoAcc(), 0.0, 1e-9);
    // At standstill the position is compared exactly: even a rounding-sized creep per cycle would
    // add up while the axis is held.
    if (c.target == 0.0) {
      const double held = ax.data.getIpoPos();
      ASSERT_EQ(command.cycle(ax.cycleTime), job::JOB_OK);
      EXPECT_EQ(ax.data.getIpoPos(), held);
    }
    // A velocity command has no target position, so the distance stays 0 even while the axis moves
    // on.
    EXPECT_EQ(ax.data.getIpoDistToTarget(), 0.0);
  }
}

// The published time counts from the last plan, which makes a re-plan visible: it falls back to
// one cycle instead of growing by one.
TEST_F(VelocityJobTest, ReplanThreshold) {
  start(10.0, {100.0, 400.0, 400.0, 0.0, 0.0, 0, 0});
  // Reaching 10 at 400 per second takes 0.025 s; after 50 cycles (0.1 s) the velocity is constant
  // and only the override can cause a new plan.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
  struct Case {
    double override;
    bool replans;
  } cases[] = {{1.0 + 1e-12, false}, {1.0 + 1e-10, true}};  // velocity change 1e-11 and 1e-9
  for (const Case& c : cases) {
    // Read before the cycle, since the next cycle overwrites the published time.
    const double before = published<Time>(cmd);
    axis.data.getVelOverrideData().setOverrideValueUser(c.override);
    ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
    if (c.replans) {
      EXPECT_NEAR(published<Time>(cmd), axis.cycleTime, 1e-15);
    } else {
      EXPECT_NEAR(published<Time>(cmd), before + axis.cycleTime, 1e-12);
    }
  }
}

// The axis starts at 359 and moves 0.2 per cycle, so it gets to 360 after about five cycles. The
// position may run beyond 360 for a while, and a later re-plan brings it back into the range.
TEST_F(VelocityJobTest, ModuloAxisStaysContinuousAcrossTheWrap) {
  ASSERT_TRUE(axis.cfg.setAxisModuloValue(360.0));
  ASSERT_TRUE(axis.cfg.setAxisModulo(true));
  // Position and velocity are set before start() so that the plan begins at its target velocity;
  // without a ramp each step has the same length.
  axis.data.setIpoPos(359.0);
  axis.data.setIpoVel(100.0);
  start(100.0, {200.0, 1000.0, 1000.0, 0.0, 0.0, 0, 0});
  double last = 359.0;
  int above = 0;
  bool rebased = false;
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
    const double pos = axis.data.getIpoPos();
    // Continuous modulo 360: each cycle moves by v * dt.
    const double step = modulo::Modulo::calcModulo(pos - last + 180.0, 360.0) - 180.0;
    // Across the jump the raw difference is useless: from 359.9 to 0.1 it is -359.8, plus 180
    // gives -179.8, modulo 360 gives 180.2, minus 180 gives the true step 0.2.
    EXPECT_NEAR(step, 0.2, 1e-9) << i;
    if (pos >= 360.0) ++above;
    if (pos < last) rebased = true;
    last = pos;
  }
  EXPECT_TRUE(rebased);
  // At least one position at or above 360 shows that the wrap waits for the re-plan and is not
  // made at the crossing itself.
  EXPECT_GT(above, 0);
  EXPECT_LE(above, 13);  // re-based with the first re-plan more than 12 cycles after the last one
  // 40 cycles cover 8 units, so the run ends near 367 - 360 = 7.
  EXPECT_LT(last, 360.0);
}

// The same command passes through hold, limited speed and normal mode without a new init() or
// preExecute(); the job has to notice each change in its cycle. A change of 20 at 1000 per second
// takes 0.02 s, so 100 cycles (0.2 s) are enough for each phase.
TEST_F(VelocityJobTest, DriveSafetyHoldReplansAndReleases) {
  start(20.0, {100.0, 1000.0, 1000.0, 0.0, 0.0, 0, 0});
  for (int i = 0; i < 100; ++i) ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
  EXPECT_NEAR(axis.data.getIpoVel(), 20.0, 1e-9);
  axis.data.setDriveSLSOperationMode(data::SOM_SAFE_HOLD);
  ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
  EXPECT_NEAR(published<Time>(cmd), axis.cycleTime, 1e-15) << "re-planned in the same cycle";
  for (int i = 0; i < 100; ++i) ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
  EXPECT_NEAR(axis.data.getIpoVel(), 0.0, 1e-9);
  // The speed limit is configured before the mode that uses it is switched on, so the first cycle
  // in that mode already plans to 5.
  ASSERT_TRUE(axis.cfg.setLimVelForDriveSLS(5.0));
  axis.data.setDriveSLSOperationMode(data::SOM_SAFE_LIMITED_SPEED);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
  EXPECT_NEAR(axis.data.getIpoVel(), 5.0, 1e-9);
  // Back in normal mode the velocity returns to 20: the safety modes limit the planned velocity
  // but leave the command's target as it was.
  axis.data.setDriveSLSOperationMode(data::SOM_NORMAL_MODE);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
  EXPECT_NEAR(axis.data.getIpoVel(), 20.0, 1e-9);
}

// A recursive run still moves the axis, but leaves the additional data alone.
TEST_F(VelocityJobTest, RecursiveRunPublishesWithoutAdditionalData) {
  start(10.0, {100.0, 100.0, 100.0, 0.0, 0.0, 0, 0});
  cmd.recursive = true;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
  EXPECT_GT(axis.data.getIpoPos(), 0.0);
  EXPECT_EQ(axis.data.getIpoAdditionalData().timeFromStart, 0.0);
  cmd.recursive = false;
  ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
  // The time went on during the ten recursive cycles although it was not written out: the first
  // normal cycle reports 11 cycles, 0.022 s, not one.
  EXPECT_NEAR(axis.data.getIpoAdditionalData().timeFromStart, 11 * axis.cycleTime, 1e-12);
}

TEST_F(VelocityJobTest, ListsTextsAndBadValues) {
  // Two kinds of refusal are told apart: a list type for which the job has nothing to add, and a
  // type it does not accept.
  struct ListCase {
    std::uint32_t type;
    MotionResult expected;
  } lists[] = {{job::JOBLIST_PRE_EXECUTION, 0}, {job::JOBLIST_EXECUTION, 0},
               {job::JOBLIST_PREPARATION, job::JOB_E_NO_JOBS_FOR_LIST}, {job::JOBLIST_BWD_TRAFO, job::JOB_E_LIST_TYPE}};
  for (const ListCase& l : lists) {
    job::JobList list;
    EXPECT_EQ(job.addJobsToJoblist(&list, static_cast<job::JobListTypes>(l.type)), l.expected);
  }
  // A section without sequence number: the list's refusal is passed on.
  ASSERT_EQ(job::SectionManager::getMgr()->readSectionSequence("OBJ_DATA\n"), 0u);
  job::JobList list;
  EXPECT_EQ(job.addJobsToJoblist(&list, job::JOBLIST_EXECUTION), job::JOB_E_SECTION_NOT_SEQUENCED);
  // The manager is reached through a static getter, so the shortened sequence would outlast this
  // check. Reading a null text undoes it, which has to happen before start() builds lists again.
  ASSERT_EQ(job::SectionManager::getMgr()->readSectionSequence(static_cast<const char*>(nullptr)), 0u);
  EXPECT_EQ(job.addJobsToJoblist(nullptr, job::JOBLIST_EXECUTION), job::JOB_E_NULL);
  EXPECT_FALSE(job.copyToInsertCmd());

  // Five different values make a swapped pair of limits show up in the text.
  start(1.0, {1.0, 2.0, 3.0, 4.0, 5.0, 0, 0});
  EXPECT_EQ(job.getJobString(), "ipoVelocity(velLim=1.000000,accLim=2.000000,decLim=3.000000,jrkAccLim=4.000000,jrkDecLim=5.000000)");
}

TEST(VelocityJobRefusal, NonFiniteValuesFailThePreExecution) {
  // Infinite target, NaN target, and a NaN limit beside a valid target: each one alone must stop
  // the command.
  struct Case {
    double target;
    cmd::DynamicLimitsT lim;
  } cases[] = {{HUGE_VAL, {100.0, 100.0, 100.0, 0.0, 0.0, 0, 0}},
               {std::nan(""), {100.0, 100.0, 100.0, 0.0, 0.0, 0, 0}},
               {1.0, {100.0, std::nan(""), 100.0, 0.0, 0.0, 0, 0}}};
  for (const Case& c : cases) {
    AxisDouble ax;
    TestCmd command{ax};
    JobObjIpoAxsVel sut;
    command.targetVelocity.set(c.target);
    command.limits.set(c.lim);
    ASSERT_EQ(command.init({&sut}), 0u);
    // The list reports only that a step failed; the error job name tells which job refused.
    EXPECT_EQ(command.preExecute(), job::JOB_E_STEP_FAILED);
    EXPECT_EQ(command.preExecList.getErrJobName(), "JobObjIpoAxsVel::preexecute()");
    // The refusal itself must not raise a fatal flag, as an ordered comparison with NaN would by
    // raising the invalid flag.
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
  }
}

// Limits of any size are printed whole in the job texts of both jobs.
TEST(AxisJobTexts, LargeLimitsArePrintedWhole) {
  // In fixed notation 1e300 has 301 digits before the point and six after it, 308 characters; the
  // five values together exceed 1500.
  const cmd::DynamicLimitsT lim{1e300, -2e300, 3e300, 4e300, 5e300, 0, 0};
  const std::string values = "velLim=" + std::to_string(lim.vel) + ",accLim=" + std::to_string(lim.acc) +
                             ",decLim=" + std::to_string(lim.dec) + ",jrkAccLim=" + std::to_string(lim.jerkAcc) +
                             ",jrkDecLim=" + std::to_string(lim.jerkDec) + ")";
  JobObjIpoAxsVel vel;
  JobObjIpoAxsTrq trq;
  // The reference member lets both job types run through the same loop, and the jobs stay usable
  // although the array is const.
  const struct {
    job::JobObjectBase& job;
    std::string expected;
  } cases[] = {{vel, "ipoVelocity(" + values}, {trq, "ipoTorque(" + values}};
  for (const auto& c : cases) {
    AxisDouble ax;
    TestCmd command{ax};
    command.limits.set(lim);
    // The text is available after init() alone; these limits are not meant to be planned with.
    ASSERT_EQ(command.init({&c.job}), 0u) << c.expected;
    EXPECT_EQ(c.job.getJobString(), c.expected);
  }
}

// One torque command on its own axis, not yet initialised.
struct TorqueCommand {
  // The values are only stored here, so a test can still replace limits or cycle time before it
  // calls init(). Of the limits, the torque tests look at the velocity of 30 in the published
  // value.
  TorqueCommand(double startTrq, double target, double ramp) {
    ax.data.setIpoTrq(startTrq);
    command.targetTorque.set(target);
    command.torqueRamp.set(ramp);
    command.limits.set({30.0, 1.0, 1.0, 1.0, 1.0, 0, 0});
  }
  AxisDouble ax;
  TestCmd command{ax};
  JobObjIpoAxsTrq sut;
};

class TorqueJobTest : public testing_support::FpCleanTest {
 protected:
  // Same limits as in TorqueCommand, but this one also runs init() and the pre-execution.
  void start(double startTrq, double target, double ramp) {
    axis.data.setIpoTrq(startTrq);
    cmd.targetTorque.set(target);
    cmd.torqueRamp.set(ramp);
    cmd.limits.set({30.0, 1.0, 1.0, 1.0, 1.0, 0, 0});
    ASSERT_EQ(cmd.init({&job}), 0u);
    ASSERT_EQ(cmd.preExecute(), job::JOB_OK);
  }
  AxisDouble axis;
  TestCmd cmd{axis};
  JobObjIpoAxsTrq job;
};

TEST_F(TorqueJobTest, TargetWithoutRampAppliesAtOnce) {
  // A ramp of 1e-10 counts as no ramp; taken literally, the change of 5.5 would last 5.5e10
  // seconds.
  const double ramps[] = {0.0, 1e-10};
  for (double ramp : ramps) {
    TorqueCommand t(2.0, 7.5, ramp);
    AxisDouble& ax = t.ax;
    TestCmd& command = t.command;
    JobObjIpoAxsTrq& sut = t.sut;
    ASSERT_EQ(command.init({&sut}), 0u);
    ASSERT_EQ(command.preExecute(), job::JOB_OK);
    ax.setRemainingCycleTime(0.002);
    using Trq = NamedType<double, IpoAxsTrq___t>;
    // The target is already published by the pre-execution, before the first cycle has run.
    EXPECT_EQ(published<Trq>(command), 7.5);
    ASSERT_EQ(command.cycle(0.002), job::JOB_OK);
    EXPECT_EQ(ax.data.getIpoTrq(), 7.5);
    EXPECT_EQ(published<Time>(command), 0.0);
    EXPECT_EQ(published<TrqVelLim>(command), 30.0);
    EXPECT_EQ(ax.getRemainingCycleTime(), 0.002) << "no ramp, the cycle is not consumed";
    // This is the change from the start torque, 7.5 - 2.0, not the torque itself.
    EXPECT_EQ(sut.getActCommandTorque(), 5.5);
  }
}

// A torque that is not finite never reaches the drive: without the
// refusal an infinite target would be published as the torque at once.
TEST(TorqueJobRefusal, NonFiniteValuesFailThePreExecution) {
  // The last two cases have a finite target: an infinite ramp or an infinite start torque is
  // enough to be refused.
  struct Case {
    double start, target, ramp;
  } cases[] = {{0.0, HUGE_VAL, 0.0}, {0.0, -HUGE_VAL, 100.0}, {0.0, std::nan(""), 0.0},
               {0.0, 1.0, HUGE_VAL}, {HUGE_VAL, 1.0, 0.0}};
  for (const Case& c : cases) {
    TorqueCommand t(c.start, c.target, c.ramp);
    ASSERT_EQ(t.command.init({&t.sut}), 0u);
    EXPECT_EQ(t.command.preExecute(), job::JOB_E_STEP_FAILED) << c.target;
    EXPECT_EQ(t.command.preExecList.getErrJobName(), "JobObjIpoAxsTrq::preexecute()");
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
  }
}

// A ramp needs a cycle time to give its slope per cycle: with none (0, no
// number, or below 0) the ramp's acceleration would be a division by zero in
// the cycle, NaN, or negative. Without a ramp the cycle time is not used.
TEST(TorqueJobRefusal, RampWithoutACycleTimeFailsThePreExecution) {
  struct Case {
    double cycleTime, ramp;
    job::JobResult result;
  } cases[] = {{0.0, 100.0, job::JOB_E_STEP_FAILED},
               {-0.002, 100.0, job::JOB_E_STEP_FAILED},
               {std::nan(""), 100.0, job::JOB_E_STEP_FAILED},
               {0.0, 0.0, job::JOB_OK}};
  for (const Case& c : cases) {
    // Floating-point flags stay set until they are cleared, and a plain TEST has no fixture for
    // that, so each case clears them itself.
    std::feclearexcept(FE_ALL_EXCEPT);
    TorqueCommand t(0.0, 1.0, c.ramp);
    // Has to replace the fixture's cycle time before the pre-execution, where it is checked.
    t.ax.cycleTime = c.cycleTime;
    ASSERT_EQ(t.command.init({&t.sut}), 0u);
    EXPECT_EQ(t.command.preExecute(), c.result) << c.cycleTime << " " << c.ramp;
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0) << c.cycleTime << " " << c.ramp;
  }
}

// Without a velocity limit of its own the command still gets the drive's
// safely-limited speed; in normal mode the limit stays open.
TEST(TorqueJobVelocityLimit, UnlimitedCommandVelocityUnderSafeSpeed) {
  // With an infinite command limit the smaller value is the drive's: 4 at limited speed, 0 in
  // hold. In normal mode infinity itself is published and compares equal to HUGE_VAL.
  struct Case {
    data::DriveSafetyOperationMode mode;
    double expected;
  } cases[] = {{data::SOM_SAFE_LIMITED_SPEED, 4.0}, {data::SOM_SAFE_HOLD, 0.0}, {data::SOM_NORMAL_MODE, HUGE_VAL}};
  for (const Case& c : cases) {
    TorqueCommand t(0.0, 1.0, 0.0);
    t.command.limits.set({HUGE_VAL, 1.0, 1.0, 1.0, 1.0, 0, 0});
    ASSERT_TRUE(t.ax.cfg.setLimVelForDriveSLS(4.0));
    t.ax.data.setDriveSLSOperationMode(c.mode);
    ASSERT_EQ(t.command.init({&t.sut}), 0u);
    ASSERT_EQ(t.command.preExecute(), job::JOB_OK);
    ASSERT_EQ(t.command.cycle(t.ax.cycleTime), job::JOB_OK);
    EXPECT_EQ(published<TrqVelLim>(t.command), c.expected) << c.mode;
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
  }
}

// A command velocity that is no number is handed on as it is under the
// drive's safely-limited speed, not compared with the safe limit (the
// comparison would raise the invalid flag in the cycle).
TEST(TorqueJobVelocityLimit, AVelocityThatIsNoNumberIsNotComparedUnderSafeSpeed) {
  TorqueCommand t(0.0, 1.0, 0.0);
  t.command.limits.set({std::nan(""), 1.0, 1.0, 1.0, 1.0, 0, 0});
  ASSERT_TRUE(t.ax.cfg.setLimVelForDriveSLS(4.0));
  t.ax.data.setDriveSLSOperationMode(data::SOM_SAFE_LIMITED_SPEED);
  ASSERT_EQ(t.command.init({&t.sut}), 0u);
  ASSERT_EQ(t.command.preExecute(), job::JOB_OK);
  // Cleared after the pre-execution, so that the check below sees only what the cycle raises.
  std::feclearexcept(FE_ALL_EXCEPT);
  ASSERT_EQ(t.command.cycle(t.ax.cycleTime), job::JOB_OK);
  EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
  // NaN is not equal to itself, so EXPECT_EQ could not confirm it.
  EXPECT_TRUE(std::isnan(published<TrqVelLim>(t.command)));
}

TEST_F(TorqueJobTest, RampWithItsSlope) {
  // At 100 per second and 2 ms the torque changes by 0.2 per cycle: 5 cycles from 0 to 1, and 15
  // from 2 down to -1.
  struct Case {
    double start, target;
  } cases[] = {{0.0, 1.0}, {2.0, -1.0}};
  for (const Case& c : cases) {
    TorqueCommand run(c.start, c.target, 100.0);  // per second, with a cycle of 2 ms
    AxisDouble& ax = run.ax;
    TestCmd& command = run.command;
    ASSERT_EQ(command.init({&run.sut}), 0u);
    ASSERT_EQ(command.preExecute(), job::JOB_OK);
    double last = c.start;
    int cycles = 0;
    // The bound ends the loop if the exact target is not reached; the checks after it then fail
    // instead of the test hanging.
    while (cycles < 1000) {
      ASSERT_EQ(command.cycle(ax.cycleTime), job::JOB_OK);
      ++cycles;
      const double trq = ax.data.getIpoTrq();
      EXPECT_LE(std::fabs(trq - last), 100.0 * ax.cycleTime * (1 + 1e-9)) << cycles;
      // Multiplying by the total change makes one check serve both directions: falling from 2 to
      // -1, a step of -0.2 times -3 is 0.6, still positive.
      EXPECT_GE((trq - last) * (c.target - c.start), -1e-15) << "monotonic towards the target";
      last = trq;
      // Exact comparison on purpose: the last step has to land on the target itself, not merely
      // near it.
      if (trq == c.target) break;
    }
    const double expectedCycles = std::fabs(c.target - c.start) / (100.0 * ax.cycleTime);
    EXPECT_NEAR(cycles, expectedCycles, 2.0);
    EXPECT_EQ(ax.data.getIpoTrq(), c.target);
    // After the ramp the target stays and only the velocity limit is refreshed.
    const double t = published<Time>(command);
    ASSERT_EQ(command.cycle(ax.cycleTime), job::JOB_OK);
    ASSERT_EQ(command.cycle(ax.cycleTime), job::JOB_OK);
    EXPECT_EQ(ax.data.getIpoTrq(), c.target);
    // The published time stops with the ramp; two more cycles leave it unchanged.
    EXPECT_EQ(published<Time>(command), t);
  }
}

// One running command goes through all cases, so the limit has to be worked out anew in each
// cycle. The override scales it, 30 * 0.5 = 15, and the safety modes lower it to 4 or 0.
TEST_F(TorqueJobTest, VelocityLimitInTorqueControl) {
  start(0.0, 1.0, 0.0);
  ASSERT_TRUE(axis.cfg.setLimVelForDriveSLS(4.0));
  struct Case {
    data::DriveSafetyOperationMode mode;
    double override;
    double expected;
  } cases[] = {{data::SOM_NORMAL_MODE, 1.0, 30.0}, {data::SOM_NORMAL_MODE, 0.5, 15.0},
               {data::SOM_SAFE_LIMITED_SPEED, 1.0, 4.0}, {data::SOM_SAFE_HOLD, 1.0, 0.0}};
  for (const Case& c : cases) {
    axis.data.setDriveSLSOperationMode(c.mode);
    axis.data.getVelOverrideData().setOverrideValueUser(c.override);
    ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
    EXPECT_EQ(published<TrqVelLim>(cmd), c.expected) << c.mode;
  }
  EXPECT_EQ(job.getJobString(), "ipoTorque(velLim=30.000000,accLim=1.000000,decLim=1.000000,jrkAccLim=1.000000,jrkDecLim=1.000000)");
  struct ListCase {
    std::uint32_t type;
    MotionResult expected;
  } lists[] = {{job::JOBLIST_PRE_EXECUTION, 0}, {job::JOBLIST_EXECUTION, 0},
               {job::JOBLIST_PREPARATION, job::JOB_E_NO_JOBS_FOR_LIST}, {job::JOBLIST_INIT_TRAFO, job::JOB_E_LIST_TYPE}};
  for (const ListCase& l : lists) {
    job::JobList list;
    EXPECT_EQ(job.addJobsToJoblist(&list, static_cast<job::JobListTypes>(l.type)), l.expected);
  }
}

}  // namespace
