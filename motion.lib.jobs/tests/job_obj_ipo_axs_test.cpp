// Axis interpolation job of position commands, driven through its lists by
// the test command: limits held in every cycle, exact target, override
// re-plan with continuous position and velocity, the unused rest of the
// cycle, drive safety modes, and its refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "axis_fixture.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/job_obj_ipo_axs.h"
#include "testing/fp_guard.h"

using namespace motion::core;
using motion::core::ipo::JobObjIpoAxs;
using jobs_test::AxisDouble;
using jobs_test::TestCmd;

namespace {

// State of the axis after one cycle. runToEnd() adds one entry per cycle, the finishing one
// included, so the index in the vector is the cycle number and back() is the state the move ended
// with.
struct Sample {
  double pos, vel, acc, jrk;
};

// One axis, one command and one job, joined by setUpMove() and stepped by runToEnd(). The axis has
// to stay declared before the command, because members are built in declaration order and the
// command is built from the axis. Tests that go through a table of cases create their own three
// objects instead.
class JobObjIpoAxsTest : public testing_support::FpCleanTest {
 protected:
  // Takes a signed distance and leaves the command ready for its first cycle. The start position
  // and the limits are set before init() and prepare(), since the profile is planned from them. An
  // ASSERT that fails in here leaves only this helper, not the test that called it.
  void setUpMove(double start, double distance, cmd::DynamicLimitsT lim) {
    axis.data.setIpoPos(start);
    cmd.limits.set(lim);
    cmd.targetDistance.set(distance);
    // The target is absolute while the distance keeps its sign: a start of 100 with a distance of
    // -10 gives a target of 90.
    cmd.axisPosition.set(cmd::CmdAxisPositionT{start + distance});
    ASSERT_EQ(cmd.init({&job}), 0u);
    ASSERT_EQ(cmd.prepare(), job::JOB_OK);
    ASSERT_TRUE(cmd.prepList.finishedAllJobs());
    ASSERT_EQ(cmd.preExecute(), job::JOB_OK);
  }
  // Runs cycles until the job finishes; samples every cycle.
  job::JobResult runToEnd(std::vector<Sample>& samples, int maxCycles = 100000,
                          const std::function<void(int)>& beforeCycle = {}) {
    // The hook runs before the cycle with the same index, so what it changes at i already shows in
    // sample i. Running out of cycles returns JOB_OK, so a caller has to compare with JOB_FINISHED
    // to know that the move ended.
    for (int i = 0; i < maxCycles; ++i) {
      if (beforeCycle) beforeCycle(i);
      const job::JobResult r = cmd.cycle(axis.cycleTime);
      samples.push_back({axis.data.getIpoPos(), axis.data.getIpoVel(), axis.data.getIpoAcc(), jrk()});
      if (r != job::JOB_OK) return r;
    }
    return job::JOB_OK;
  }
  double jrk() { return jerkOf(cmd); }
  // Time within the current profile, as the job published it for the execution section. The result
  // is dereferenced without a check, so a value must have been published before the call.
  double time() {
    const IContainer* c = nullptr;
    cmd.handler.readWhenAvailable(NamedType<double, InterpolatedTime___t>::getMyID(), &job::SectionNameList::g_execFinal,
                                  job::SECTION_MATCH_EARLIER, c);
    return containerCast<NamedType<double, InterpolatedTime___t>>(c)->get();
  }
  // Static and given the command, so that tests with a command of their own can use it as well as
  // the fixture's jrk().
  static double jerkOf(TestCmd& command) {
    const IContainer* c = nullptr;
    command.handler.readWhenAvailable(NamedType<double, IpoAxsJrk___t>::getMyID(), &job::SectionNameList::g_execFinal,
                                  job::SECTION_MATCH_EARLIER, c);
    return containerCast<NamedType<double, IpoAxsJrk___t>>(c)->get();
  }

  AxisDouble axis;
  TestCmd cmd{axis};
  JobObjIpoAxs job;
};

TEST_F(JobObjIpoAxsTest, MovesToTheTargetWithinTheLimits) {
  // The limits start with velocity, acceleration and deceleration, followed by the two jerks. The
  // short move cannot reach its velocity: even without a jerk limit, 0.01 at an acceleration of
  // 100 peaks at sqrt(100 * 0.01) = 1, far below 50.
  struct Case {
    const char* what;
    double start, distance;
    cmd::DynamicLimitsT lim;
    bool buffered;
  } cases[] = {
      {"jerk-limited forward", 10.0, 50.0, {20.0, 100.0, 80.0, 2000.0, 1500.0, 0, 0}, false},
      {"jerk-limited backward", 100.0, -10.0, {20.0, 100.0, 100.0, 1000.0, 1000.0, 0, 0}, false},
      {"velocity/acceleration profile", 0.0, 3.0, {5.0, 50.0, 25.0, 0.0, 0.0, 0, 0}, false},
      {"short move never reaching the velocity", 0.0, 0.01, {50.0, 100.0, 100.0, 5000.0, 5000.0, 0, 0}, false},
      {"buffered start from the target minus the distance", 7.0, 2.0, {10.0, 40.0, 40.0, 400.0, 400.0, 0, 0}, true},
  };
  // Each case gets a new axis, command and job, so that no position, override or plan is carried
  // from one case into the next.
  for (const Case& c : cases) {
    AxisDouble ax;
    TestCmd command{ax};
    JobObjIpoAxs sut;
    command.buffered = c.buffered;
    ax.data.setIpoPos(c.buffered ? -1234.0 : c.start);  // a buffered move ignores the axis position
    command.limits.set(c.lim);
    command.targetDistance.set(c.distance);
    command.axisPosition.set(cmd::CmdAxisPositionT{c.start + c.distance});
    ASSERT_EQ(command.init({&sut}), 0u) << c.what;
    ASSERT_EQ(command.prepare(), job::JOB_OK) << c.what;
    job::JobResult r = job::JOB_OK;
    // Starting from the expected start makes the step check cover the first cycle too. In the
    // buffered case that start is 9 - 2 = 7; a move begun at the axis position of -1234 would show
    // up as a huge first step.
    double lastPos = c.start;
    double lastVel = 0.0;
    int cycles = 0;
    // Without jerk limits the acceleration may jump between cycles, so there is no jerk bound to
    // check.
    const bool jerkLimited = c.lim.jerkAcc > 1e-4;
    while (r == job::JOB_OK && cycles < 100000) {
      r = command.cycle(ax.cycleTime);
      ++cycles;
      const double pos = ax.data.getIpoPos();
      const double vel = ax.data.getIpoVel();
      const double acc = ax.data.getIpoAcc();
      EXPECT_LE(std::fabs(vel), c.lim.vel * (1 + 1e-9) + 1e-12) << c.what << " cycle " << cycles;
      // The sign of the acceleration is not matched to speeding up or slowing down, so the larger
      // limit is the bound: 100 in the first case, which has 100 and 80. The small absolute term
      // covers rounding where the relative one would vanish.
      EXPECT_LE(std::fabs(acc), std::max(c.lim.acc, c.lim.dec) * (1 + 1e-9) + 1e-9) << c.what;
      if (jerkLimited) {
        EXPECT_LE(std::fabs(jerkOf(command)), std::max(c.lim.jerkAcc, c.lim.jerkDec) * (1 + 1e-9) + 1e-6) << c.what;
      }
      EXPECT_LE(std::fabs(pos - lastPos), c.lim.vel * ax.cycleTime * (1 + 1e-9)) << c.what;
      // The sign is turned so that one bound serves both directions: a backward move may not have
      // a positive velocity, a forward move not a negative one.
      EXPECT_LE(c.distance < 0 ? vel : -vel, 1e-12) << c.what << ": no motion against the direction";
      lastPos = pos;
      lastVel = vel;
    }
    (void)lastVel;
    EXPECT_EQ(r, job::JOB_FINISHED) << c.what;
    // Compared without a tolerance on purpose. The expected value is the same sum that was given
    // to the command as its target, so both round alike and the last cycle has to land on exactly
    // that number.
    EXPECT_EQ(ax.data.getIpoPos(), c.start + c.distance) << c.what;
    EXPECT_NEAR(ax.data.getIpoVel(), 0.0, 1e-12) << c.what;
    EXPECT_EQ(ax.data.getIpoDistToTarget(), 0.0) << c.what;
    EXPECT_EQ(sut.getState(), 2u) << c.what;
    EXPECT_EQ(ax.data.getIpoAdditionalData().distToTarget, 0.0) << c.what;
    // The distance from the start is a length without sign: the move from 100 to 90 reports 10.
    EXPECT_EQ(ax.data.getIpoAdditionalData().distFromStart, std::fabs(c.distance)) << c.what;
  }
}

TEST_F(JobObjIpoAxsTest, OverrideChangeReplansContinuously) {
  // Each ramp takes 20/50 + 50/500 = 0.5 s and covers 5 units, which leaves 90 units, or 4.5 s, at
  // constant velocity for the override change to fall into.
  setUpMove(0.0, 100.0, {20.0, 50.0, 50.0, 500.0, 500.0, 0, 0});
  std::vector<Sample> s;
  const int change = 600;  // well inside the constant-velocity phase
  auto& vel = axis.data.getVelOverrideData();
  // A new profile starts its time at zero: count the cycles whose time is one cycle.
  int plans = 0;
  const job::JobResult r = runToEnd(s, 100000, [&](int i) {
    if (i == change) vel.setOverrideValueUser(0.5);
    // The hook sees the time left by the cycle before. At i = 1 that is one cycle of the first
    // plan, which must not count; the re-plan in cycle 600 is seen at i = 601. Testing i first
    // also keeps time() from being called before any cycle has run.
    if (i > 1 && std::fabs(time() - axis.cycleTime) < 1e-15) ++plans;  // past the first plan
  });
  EXPECT_EQ(plans, 1) << "one recalculation";
  EXPECT_EQ(r, job::JOB_FINISHED);
  ASSERT_GT(s.size(), static_cast<std::size_t>(change + 10));
  // The last sample before the override takes effect, still at the full commanded velocity.
  EXPECT_NEAR(s[change - 1].vel, 20.0, 1e-9);
  // Position and velocity continuous across the change; slowing to 10.
  for (int i = change - 2; i < change + 200; ++i) {
    EXPECT_LE(std::fabs(s[i + 1].pos - s[i].pos), 20.0 * axis.cycleTime * (1 + 1e-9)) << i;
    // A velocity that jumped at the re-plan would exceed what the acceleration limit of 50 allows
    // in one cycle. The loop starts before the change so that the step across it is included.
    EXPECT_LE(std::fabs(s[i + 1].vel - s[i].vel), 50.0 * axis.cycleTime * (1 + 1e-6)) << i;
    EXPECT_LE(std::fabs(s[i + 1].acc), 50.0 * (1 + 1e-9)) << i;
  }
  // Slowing from 20 to 10 takes 10/50 + 50/500 = 0.3 s, after which the velocity has to stand at
  // half the commanded one.
  EXPECT_NEAR(s[change + 400].vel, 10.0, 1e-9);
  EXPECT_EQ(s.back().pos, 100.0);
  EXPECT_EQ(s.back().vel, 0.0);
  // The totals refer to the whole command.
  EXPECT_EQ(axis.data.getIpoAdditionalData().distFromStart, 100.0);
}

// An override change re-plans while the signed distance less the lengths
// done is above 1e-10: a positive move at its end keeps its profile, a
// negative one plans its (empty) rest again.
TEST_F(JobObjIpoAxsTest, OverrideChangeAtTheEndReplansByTheSignedRest) {
  const struct {
    double distance;
    bool replans;
  } cases[] = {{1.0, false}, {-1.0, true}};
  for (const auto& c : cases) {
    AxisDouble a;
    TestCmd t{a};
    JobObjIpoAxs j;
    a.data.setIpoPos(5.0);
    t.limits.set({10.0, 100.0, 100.0, 0.0, 0.0, 0, 0});
    t.targetDistance.set(c.distance);
    t.axisPosition.set(cmd::CmdAxisPositionT{5.0 + c.distance});
    ASSERT_EQ(t.init({&j}), 0u);
    ASSERT_EQ(t.prepare(), job::JOB_OK);
    ASSERT_EQ(t.preExecute(), job::JOB_OK);
    job::JobResult r = job::JOB_OK;
    // Stops at the first result other than JOB_OK, so the cycle run after the override change
    // below is one beyond the end of the move. That extra cycle has to report JOB_FINISHED again.
    for (int i = 0; i < 100000 && r == job::JOB_OK; ++i) r = t.cycle(a.cycleTime);
    ASSERT_EQ(r, job::JOB_FINISHED) << c.distance;
    a.data.getVelOverrideData().setOverrideValueUser(0.5);
    EXPECT_EQ(t.cycle(a.cycleTime), job::JOB_FINISHED) << c.distance;
    const IContainer* ct = nullptr;
    t.handler.readWhenAvailable(NamedType<double, InterpolatedTime___t>::getMyID(),
                                &job::SectionNameList::g_execFinal, job::SECTION_MATCH_EARLIER, ct);
    const double time = containerCast<NamedType<double, InterpolatedTime___t>>(ct)->get();
    // The time tells whether a new plan was made: a new profile starts at zero and shows exactly
    // one cycle after its first step, while a kept profile is already past its end.
    EXPECT_EQ(std::fabs(time - a.cycleTime) < 1e-15, c.replans) << c.distance;
    EXPECT_EQ(a.data.getIpoPos(), 5.0 + c.distance) << c.distance;
  }
}

// The lengths of the profiles of a negative move can add up past its
// distance by rounding. A re-plan of its rest after the end then gets the
// distance 0: an interpolator refuses a negative one, and the finished
// move would fail.
TEST_F(JobObjIpoAxsTest, ARestBelowZeroByRoundingIsPlannedAsNoDistance) {
  const struct {
    double distance;
    int overrideCycle;
  } cases[] = {{-0.3, 13}, {-1.0 / 3.0, 13}, {-1.0, 13}};
  for (const auto& c : cases) {
    AxisDouble a;
    TestCmd t{a};
    JobObjIpoAxs j;
    a.data.setIpoPos(5.0);
    t.limits.set({10.0, 100.0, 100.0, 0.0, 0.0, 0, 0});
    t.targetDistance.set(c.distance);
    t.axisPosition.set(cmd::CmdAxisPositionT{5.0 + c.distance});
    ASSERT_EQ(t.init({&j}), 0u);
    ASSERT_EQ(t.prepare(), job::JOB_OK);
    ASSERT_EQ(t.preExecute(), job::JOB_OK);
    job::JobResult r = job::JOB_OK;
    for (int i = 0; i < 100000 && r == job::JOB_OK; ++i) {
      // Splits the move into two profiles whose lengths are then added up, which is where the
      // rounding comes from.
      if (i == c.overrideCycle) a.data.getVelOverrideData().setOverrideValueUser(0.5);
      r = t.cycle(a.cycleTime);
    }
    ASSERT_EQ(r, job::JOB_FINISHED) << c.distance;
    // The override has to differ from the 0.5 set during the move, otherwise the finished job
    // would see no change and would not plan its rest again.
    a.data.getVelOverrideData().setOverrideValueUser(1.0);
    EXPECT_EQ(t.cycle(a.cycleTime), job::JOB_FINISHED) << c.distance;
    EXPECT_NEAR(a.data.getIpoPos(), 5.0 + c.distance, 1e-12) << c.distance;
  }
}

TEST_F(JobObjIpoAxsTest, FinishingCycleHandsOnTheUnusedTime) {
  // With these limits the move is two ramps of 0.5 units, 0.1 s each, so the profile lasts 0.2 s.
  setUpMove(0.0, 1.0, {10.0, 100.0, 100.0, 0.0, 0.0, 0, 0});
  // Step exactly up to 0.3 ms before the profile's end, then one 2 ms cycle.
  double total = 0.0;
  {
    // A separate interpolator with the same values as the job's move supplies the total time, so
    // the test does not depend on a hand-computed end. The pointer from getIpo() is owned here.
    auto probe = std::unique_ptr<ipo::IIpo>(getIpo(ipo::IPO_KIND_VA));
    probe->setCmdMaxVelocity(10.0);
    probe->setActCmdVelocity(10.0);
    probe->setCmdMaxAcceleration(100.0);
    probe->setCmdMaxDeceleration(100.0);
    probe->setTargetIpoDistance(1.0);
    probe->setEndVelocity(0.0);
    ASSERT_FALSE(isMotionFailure(probe->prepare()));
    total = probe->getTotalTime();
  }
  ASSERT_GT(total, 0.01);
  EXPECT_EQ(cmd.cycle(total - 0.0003), job::JOB_OK);
  EXPECT_EQ(axis.getRemainingCycleTime(), 0.0);
  EXPECT_EQ(cmd.cycle(0.002), job::JOB_FINISHED);
  // Only 0.3 ms of the 2 ms cycle were needed to reach the target, so 1.7 ms are handed on. The
  // cycle before used all of its time and left 0.
  EXPECT_NEAR(axis.getRemainingCycleTime(), 0.0017, 1e-12);
  EXPECT_EQ(axis.data.getIpoPos(), 1.0);
}

TEST_F(JobObjIpoAxsTest, RecursiveRunWritesNoAxisData) {
  setUpMove(0.0, 5.0, {10.0, 100.0, 100.0, 0.0, 0.0, 0, 0});
  cmd.recursive = true;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
  EXPECT_GT(axis.data.getIpoPos(), 0.0);  // the command still takes the positions
  EXPECT_EQ(axis.data.getIpoAdditionalData().timeFromStart, 0.0);
  // Still the initial value, not an arrival: the cycles above all returned JOB_OK, so the move is
  // under way.
  EXPECT_EQ(axis.data.getIpoDistToTarget(), 0.0);
  cmd.recursive = false;
  ASSERT_EQ(cmd.cycle(axis.cycleTime), job::JOB_OK);
  // The job goes on counting while it runs recursively and merely does not write: the first normal
  // cycle reports all 21 cycles, not one.
  EXPECT_NEAR(axis.data.getIpoAdditionalData().timeFromStart, 21 * axis.cycleTime, 1e-12);
  EXPECT_NEAR(axis.data.getIpoDistToTarget(), 5.0 - axis.data.getIpoPos(), 1e-12);
}

TEST_F(JobObjIpoAxsTest, DriveSafetyModes) {
  // The limited speed of 5 is configured in every case, so the 20 expected in normal mode also
  // shows that it has no effect there.
  struct Case {
    data::DriveSafetyOperationMode mode;
    double expectedVel;
  } cases[] = {{data::SOM_NORMAL_MODE, 20.0}, {data::SOM_SAFE_LIMITED_SPEED, 5.0}, {data::SOM_SAFE_HOLD, 0.0}};
  for (const Case& c : cases) {
    AxisDouble ax;
    TestCmd command{ax};
    JobObjIpoAxs sut;
    ASSERT_TRUE(ax.cfg.setLimVelForDriveSLS(5.0));
    command.limits.set({20.0, 200.0, 200.0, 0.0, 0.0, 0, 0});
    // Long enough that the move is still going after all 500 cycles. Every cycle has to return
    // JOB_OK, also in safe hold, where the axis stands still but the command is not finished.
    command.targetDistance.set(1000.0);
    command.axisPosition.set(cmd::CmdAxisPositionT{1000.0});
    ASSERT_EQ(command.init({&sut}), 0u);
    ASSERT_EQ(command.prepare(), job::JOB_OK);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(command.cycle(ax.cycleTime), job::JOB_OK);
    ax.data.setDriveSLSOperationMode(c.mode);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(command.cycle(ax.cycleTime), job::JOB_OK);
    EXPECT_NEAR(ax.data.getIpoVel(), c.expectedVel, 1e-9) << c.mode;
  }
}

TEST_F(JobObjIpoAxsTest, CommandedVelocityAboveTheAxisLimit) {
  ASSERT_TRUE(axis.cfg.setLimVelNeg(5.0));
  // The distance is negative, so the negative limit of 5 applies to the commanded 8. The message
  // is expected once, already from the setup before any cycle, and the move then runs at -5
  // instead of failing.
  setUpMove(100.0, -10.0, {8.0, 100.0, 100.0, 0.0, 0.0, 0, 0});
  ASSERT_EQ(axis.diag.sent.size(), 1u);
  EXPECT_EQ(axis.diag.sent[0].main, 0x090E0000u);
  EXPECT_EQ(axis.diag.sent[0].detail, 0x0C560100u);
  EXPECT_NE(axis.diag.sent[0].text.find("negative limit: "), std::string::npos) << axis.diag.sent[0].text;
  std::vector<Sample> s;
  EXPECT_EQ(runToEnd(s), job::JOB_FINISHED);
  double vmin = 0.0;
  for (const Sample& x : s) vmin = std::min(vmin, x.vel);
  EXPECT_NEAR(vmin, -5.0, 1e-9);
  EXPECT_EQ(s.back().pos, 90.0);
}

TEST_F(JobObjIpoAxsTest, ListsTextsAndRefusals) {
  struct Case {
    std::uint32_t type;
    MotionResult expected;
  } cases[] = {{job::JOBLIST_PREPARATION, 0}, {job::JOBLIST_EXECUTION, 0},
               {job::JOBLIST_PRE_EXECUTION, job::JOB_E_NO_JOBS_FOR_LIST}, {job::JOBLIST_GEOMETRY, job::JOB_E_LIST_TYPE},
               {10, job::JOB_E_LIST_TYPE}};
  for (const Case& c : cases) {
    // A new list for each type, so that jobs added for one type cannot influence the result for
    // the next.
    job::JobList list;
    EXPECT_EQ(job.addJobsToJoblist(&list, static_cast<job::JobListTypes>(c.type)), c.expected) << c.type;
  }
  EXPECT_EQ(job.addJobsToJoblist(nullptr, job::JOBLIST_EXECUTION), job::JOB_E_NULL);
  EXPECT_EQ(job.registerInputs(nullptr), job::JOB_E_NULL);
  EXPECT_EQ(job.registerOutputs(nullptr), job::JOB_E_NULL);
  EXPECT_FALSE(job.copyToInsertCmd());
  // Inputs missing from the handler.
  job::JobDataHandler empty;
  EXPECT_EQ(job.registerInputs(&empty), job::JOB_E_DATUM_NOT_PUBLISHED);
  // Jerk-limited text.
  setUpMove(0.0, 1.0, {100.0, 1000.0, 1000.0, 1000.0, 1000.0, 0, 0});
  EXPECT_EQ(job.getJobString(),
            "ipoVAJ(vel=100.000000,acc=1000.000000,dec=1000.000000,jrkAcc=1000.000000,jrkDec=1000.000000)");
  std::unique_ptr<job::IJobObject> fresh(job.createNew());
  EXPECT_STREQ(fresh->getID(), "motion::core::ipo::JobObjIpoAxs");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // job itself was prepared with a velocity of 100 just before, so a 0 here cannot come from it.
  EXPECT_EQ(fresh->getJobString().rfind("ipoVAJ(vel=0.000000", 0), 0u);  // no state copied
}

TEST_F(JobObjIpoAxsTest, JerkOnlyOnOneSideChoosesTheJerkProfileWithoutJerks) {
  // The jerk-limited profile is chosen, yet no jerks are handed to it (both
  // must exceed 1e-4); the interpolator then refuses the plan, which fails
  // the job cleanly.
  axis.data.setIpoPos(0.0);
  // Set up by hand because setUpMove() asserts that the preparation succeeds, and here it has to
  // fail.
  cmd.limits.set({10.0, 100.0, 100.0, 0.0, 5.0, 0, 0});
  cmd.targetDistance.set(2.0);
  cmd.axisPosition.set(cmd::CmdAxisPositionT{2.0});
  ASSERT_EQ(cmd.init({&job}), 0u);
  EXPECT_EQ(cmd.prepare(), job::JOB_E_STEP_FAILED);
  EXPECT_EQ(job.getJobString().rfind("ipoVAJ(", 0), 0u);
  EXPECT_EQ(cmd.prepList.getErrJobName(), "JobObjIpoAxs::prepare()");
}

TEST_F(JobObjIpoAxsTest, RefusedProfileFailsTheJob) {
  struct Case {
    const char* what;
    cmd::DynamicLimitsT lim;
  } cases[] = {
      {"NaN velocity", {std::nan(""), 100.0, 100.0, 0.0, 0.0, 0, 0}},
      {"infinite acceleration", {1.0, HUGE_VAL, 100.0, 0.0, 0.0, 0, 0}},
      {"NaN jerk", {1.0, 10.0, 10.0, std::nan(""), 10.0, 0, 0}},
      {"zero acceleration", {10.0, 0.0, 0.0, 0.0, 0.0, 0, 0}},
      {"negative velocity", {-1.0, 10.0, 10.0, 0.0, 0.0, 0, 0}},
  };
  for (const Case& c : cases) {
    AxisDouble ax;
    TestCmd command{ax};
    JobObjIpoAxs sut;
    command.limits.set(c.lim);
    command.targetDistance.set(1.0);
    command.axisPosition.set(cmd::CmdAxisPositionT{1.0});
    // init() accepts these limits; the refusal comes from the preparation run. That run returns
    // the list's general step failure, so the name of the failed job is checked as well to show
    // where it arose.
    ASSERT_EQ(command.init({&sut}), 0u);
    const job::JobResult r = command.prepare();
    EXPECT_EQ(r, job::JOB_E_STEP_FAILED) << c.what << " 0x" << std::hex << r;
    EXPECT_EQ(command.prepList.getErrJobName(), "JobObjIpoAxs::prepare()") << c.what;
  }
}

// A value that is no number or infinite, from the command, the axis or an
// override, fails the job: planned or stepped with it, the axis would be
// handed an infinite or NaN position, or the maths would raise the invalid
// flag. An infinite velocity override is the exception where it asks for a
// velocity (below). In the cycle the position published before stays.
TEST_F(JobObjIpoAxsTest, ValueNotFiniteFailsTheJob) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    double vel, distance, target, ipoPos, velOverride, accOverride;
    bool inCycle;  // set after a few cycles of a finite move
  };
  // The infinite velocity override appears here with a velocity of 0, because infinity times zero
  // is not a number, whereas with a velocity above zero it is accepted. The cases in the cycle
  // leave the distance, target and position finite.
  const Case cases[] = {
      {"target distance not a number", 1.0, nan, 1.0, 0.0, 1.0, 1.0, false},
      {"target position infinite", 1.0, 1.0, HUGE_VAL, 0.0, 1.0, 1.0, false},
      {"interpolated position minus infinite", 1.0, 1.0, 1.0, -HUGE_VAL, 1.0, 1.0, false},
      {"velocity override not a number", 1.0, 1.0, 1.0, 0.0, nan, 1.0, false},
      {"velocity override minus infinite", 1.0, 1.0, 1.0, 0.0, -HUGE_VAL, 1.0, false},
      {"velocity override infinite on a velocity of zero", 0.0, 1.0, 1.0, 0.0, HUGE_VAL, 1.0, false},
      {"acceleration override infinite", 1.0, 1.0, 1.0, 0.0, 1.0, HUGE_VAL, false},
      {"velocity override minus infinite in the cycle", 1.0, 1.0, 1.0, 0.0, -HUGE_VAL, 1.0, true},
      {"velocity override not a number in the cycle", 1.0, 1.0, 1.0, 0.0, nan, 1.0, true},
      {"acceleration override not a number in the cycle", 1.0, 1.0, 1.0, 0.0, 1.0, nan, true},
      {"acceleration override infinite in the cycle", 1.0, 1.0, 1.0, 0.0, 1.0, HUGE_VAL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AxisDouble ax;
    TestCmd command{ax};
    JobObjIpoAxs sut;
    command.limits.set({c.vel, 10.0, 10.0, 0.0, 0.0, 0, 0});
    // A case that fails in the cycle first needs a valid plan, so it is prepared with plain values
    // and gets its overrides only after five good cycles.
    command.targetDistance.set(c.inCycle ? 1.0 : c.distance);
    command.axisPosition.set(cmd::CmdAxisPositionT{c.inCycle ? 1.0 : c.target});
    ax.data.setIpoPos(c.inCycle ? 0.0 : c.ipoPos);
    auto setOverrides = [&] {
      ax.data.getVelOverrideData().setOverrideValueUser(c.velOverride);
      ax.data.getAccOverrideData().setOverrideValueUser(c.accOverride);
    };
    if (!c.inCycle) setOverrides();
    ASSERT_EQ(command.init({&sut}), 0u);
    if (!c.inCycle) {
      EXPECT_EQ(command.prepare(), job::JOB_E_STEP_FAILED);
      EXPECT_EQ(command.prepList.getErrJobName(), "JobObjIpoAxs::prepare()");
      continue;
    }
    ASSERT_EQ(command.prepare(), job::JOB_OK);
    ASSERT_EQ(command.preExecute(), job::JOB_OK);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(command.cycle(ax.cycleTime), job::JOB_OK);
    const IContainer* published = nullptr;
    command.handler.readWhenAvailable(NamedType<double, IpoAxsPos___t>::getMyID(), &job::SectionNameList::g_execFinal,
                                      job::SECTION_MATCH_EARLIER, published);
    ASSERT_NE(published, nullptr);
    using PosJD = NamedType<double, IpoAxsPos___t>;
    // Copied as a number before the failing cycle. The check afterwards reads the same container
    // again, so it would notice a value overwritten in place.
    const double before = containerCast<PosJD>(published)->get();
    setOverrides();
    EXPECT_EQ(command.cycle(ax.cycleTime), job::JOB_E_STEP_FAILED);
    EXPECT_EQ(containerCast<PosJD>(published)->get(), before);
  }
}

// An infinite velocity override, from the start or set while moving, asks
// for the axis' velocity limit: the move runs at that limit and ends at the
// target.
TEST_F(JobObjIpoAxsTest, InfiniteVelocityOverrideMovesAtTheAxisLimit) {
  // The cycle in which the override becomes infinite: 0 has it in place before the preparation,
  // 100 sets it on a move already planned at the commanded velocity.
  for (const int from : {0, 100}) {
    SCOPED_TRACE(from);
    AxisDouble ax;
    ASSERT_TRUE(ax.cfg.setLimVelPos(2.0));
    TestCmd command{ax};
    JobObjIpoAxs sut;
    command.limits.set({1.0, 10.0, 10.0, 0.0, 0.0, 0, 0});
    command.targetDistance.set(3.0);
    command.axisPosition.set(cmd::CmdAxisPositionT{3.0});
    ax.data.setIpoPos(0.0);
    if (from == 0) ax.data.getVelOverrideData().setOverrideValueUser(HUGE_VAL);
    ASSERT_EQ(command.init({&sut}), 0u);
    ASSERT_EQ(command.prepare(), job::JOB_OK);
    ASSERT_EQ(command.preExecute(), job::JOB_OK);
    double top = 0.0;
    job::JobResult r = job::JOB_OK;
    for (int i = 0; i < 100000 && r == job::JOB_OK; ++i) {
      if (i == from) ax.data.getVelOverrideData().setOverrideValueUser(HUGE_VAL);
      r = command.cycle(ax.cycleTime);
      top = std::max(top, ax.data.getIpoVel());
    }
    EXPECT_EQ(r, job::JOB_FINISHED);
    // The commanded velocity is only 1, so a peak of 2 shows that the axis limit was used.
    // Speeding up to 2 and slowing down take 0.2 units each, which leaves room in the 3 units to
    // reach it.
    EXPECT_NEAR(top, 2.0, 1e-9);
    EXPECT_EQ(ax.data.getIpoPos(), 3.0);
  }
}

}  // namespace
