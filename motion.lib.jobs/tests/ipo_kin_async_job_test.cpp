/*
 * Runs the asynchronous joint move job through its job lists against test doubles. AsyncMove
 * publishes command, object, limits, target and start velocity into one job data handler,
 * registers the job there and fills a preparation and an execution list. A test runs the
 * preparation list once, then calls cycle() repeatedly; the job takes the time it used off
 * kin.remaining and returns JOB_FINISHED in the cycle that ends the move. Positions, velocities
 * and lengths are read back through the inspect classes, because the job does not publish them
 * here.
 */
#include "motion/core/ipo/job_obj_ipo_kin_async.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ipo_kin_async_inspect.h"
#include "kin_fixture.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "testing/fp_guard.h"

long testAllocationCount();

namespace {

using namespace motion::core;
using namespace motion::core::job;
using ipo::IpoKinAsyncInspect;
using ipo::JobObjIpoKinAsync;
using ipo::JobObjIpoKinAsyncInspect;
using GeometryInputLengthJD = NamedType<double, GeometryInputLength___t>;

constexpr double kDt = 0.002;

// A direct asynchronous move of a kinematics of three axes; the forward
// chain takes the first three axis values as X, Y, Z.
struct AsyncMove {
  // The handler, the axis table and the object manager receive addresses of this struct's own
  // members, so an instance must stay where it was built. The tests keep it behind a unique_ptr
  // for its whole life.
  AsyncMove(const std::array<double, 3>& targetAxes, double startVel = 0.0) {
    const double vel[3] = {1.0, 0.5, 2.0};
    for (int i = 0; i < 3; ++i) {
      auto& c = axes[i].cfg;
      c.setLimVelPos(vel[i]);
      c.setLimVelNeg(vel[i]);
      c.setLimAcc(4.0);
      c.setLimDec(4.0);
      c.setLimJerkAcc(40.0);
      c.setLimJerkDec(40.0);
      c.setLimVelForDriveSLS(0.1);
      // Axis 0 alone follows the drive's limited speed, and the 0.1 set above is the velocity it
      // must then come down to.
      c.setEnabledForAdaptToDriveSLS(i == 0);
      kin.names[i] = "a" + std::to_string(i);
      objects.objects[kin.names[i]] = &axes[i];
      axsCfg.getRef().cfg[static_cast<std::size_t>(i)] = &c;
      target.getRef().addAxes[static_cast<std::size_t>(i)] = targetAxes[static_cast<std::size_t>(i)];
    }
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(&objects);
    cmdPtr.set(&cmd);
    obj.set(&kin);
    kinData.set(&kin.data);
    factors.getRef() = cmd::DynamicLimitsT{1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    pathVel.set(startVel);
    // The chain stops at the first step that fails, so ok is true only when all data is published,
    // the job is registered and both lists are filled. Tests assert it before running anything.
    ok = publishJobData(h, SectionNameList::g_cmdData, "t", cmdPtr) == 0u &&
         publishJobData(h, SectionNameList::g_objData, "t", obj) == 0u &&
         publishJobData(h, SectionNameList::g_objData, "t", kinData) == 0u &&
         publishJobData(h, SectionNameList::g_modStartPos, "t", start) == 0u &&
         publishJobData(h, SectionNameList::g_initPrep, "t", axsCfg) == 0u &&
         publishJobData(h, SectionNameList::g_cmdData, "t", factors) == 0u &&
         publishJobData(h, SectionNameList::g_setCmdEndPosACS, "t", target) == 0u &&
         publishJobData(h, SectionNameList::g_geometryInput, "t", input) == 0u &&
         publishJobData(h, SectionNameList::g_initPrep, "t", pathVel) == 0u &&
         h.registerPublishMutable(decltype(lines)::getMyID(), &SectionNameList::g_safeZoneInit, "t", lines) == 0u &&
         job.registerOutputs(&h) == 0u && job.registerInputs(&h) == 0u &&
         job.addJobsToJoblist(&prep, JOBLIST_PREPARATION) == 0u && job.addJobsToJoblist(&exec, JOBLIST_EXECUTION) == 0u;
  }
  // The manager is a singleton that outlives this struct; without the reset it would keep pointing
  // at the destroyed objects table.
  ~AsyncMove() { motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr); }
  // Gives the kinematics a full cycle of time and rewinds the list before running it. Afterwards
  // kin.remaining is 0 in mid-move, and whatever the move left over in its last cycle.
  JobResult cycle() {
    kin.remaining = kDt;
    exec.resetJobListExecution();
    return exec.runAllJobs();
  }

  class ChainCmd : public jobs_test::KinCmdDouble {
   public:
    ChainCmd() : KinCmdDouble(15) {}
    cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys,
                                      cmd::CoordSys) override {
      out = cmd::KinPose{};
      for (int i = 0; i < 3; ++i) out.pos[i] = in.addAxes[static_cast<std::size_t>(i)];
      return 0;
    }
  };
  jobs_test::AxisDouble axes[3];
  jobs_test::ObjectsDouble objects;
  jobs_test::KinDouble kin;
  ChainCmd cmd;
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<data::IKinData*, ObjKinData___t> kinData;
  NamedType<cmd::KinPose, KinStartPos___t> start;
  KinAxsCfgJD axsCfg;
  JobNamedType<cmd::DynamicLimitsT, cmd::DynamicLimitsFact___t> factors;
  JobNamedType<cmd::KinPose, cmd::CmdKinPosition___t> target;
  GeometryInputLengthJD input{0.0};
  JobNamedType<double, RequestedPathVelStart___t> pathVel{0.0};
  JobNamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t> lines;
  JobObjIpoKinAsync job;
  JobList prep;
  JobList exec;
  bool ok{false};
};

class IpoKinAsyncJobTest : public testing_support::FpCleanTest {};

// Joint values and factors of any size are printed whole in the job text.
TEST_F(IpoKinAsyncJobTest, JobTextOfLargeValuesIsPrintedWhole) {
  auto move = std::make_unique<AsyncMove>(std::array<double, 3>{0.2, -0.6, 1.5});
  ASSERT_TRUE(move->ok);
  std::string expected = "moveDirectAsync(";
  for (std::size_t i = 0; i < 16; ++i) {
    // std::to_string writes such values in fixed notation with about 300 digits, so the sixteen
    // joint values alone give more than 4800 characters. Signs alternate so that the minus is
    // covered too.
    move->target.getRef().addAxes[i] = (i % 2 == 0 ? -1e300 : 1e299) * static_cast<double>(i + 1);
    expected += (i == 0 ? "" : ",") + std::to_string(move->target.get().addAxes[i]);
  }
  move->factors.getRef() = cmd::DynamicLimitsT{1e300, 2e300, 3e300, 4e300, -5e300, 0.0, 0.0};
  const cmd::DynamicLimitsT& f = move->factors.get();
  expected += ",velFact=" + std::to_string(f.vel) + ",accFact=" + std::to_string(f.acc) + ",decFact=" +
              std::to_string(f.dec) + ",jrkAccFact=" + std::to_string(f.jerkAcc) + ",jrkDecFact=" +
              std::to_string(f.jerkDec) + ")";
  // The preparation list has not run: the text comes from the data published at the moment of the
  // call.
  EXPECT_EQ(move->job.getJobString(), expected);
}

TEST_F(IpoKinAsyncJobTest, AxesArriveEachOnItsOwnAndTheCommandEnds) {
  auto move = std::make_unique<AsyncMove>(std::array<double, 3>{0.2, -0.6, 1.5});
  ASSERT_TRUE(move->ok);
  // One line is there beforehand, so a size above 1 after preparation proves that lines were
  // appended.
  move->lines.getRef().lines.resize(1);
  ASSERT_EQ(move->prep.runAllJobs(), 0u) << move->prep.getErrJobName();
  EXPECT_NEAR(JobObjIpoKinAsyncInspect::targetIpoDistance(move->job), std::sqrt(0.04 + 0.36 + 2.25), 1e-12);
  // Safe-area lines were added on a copy: the command's own axes have not moved.
  EXPECT_GT(move->lines.get().lines.size(), 1u);
  for (double p : JobObjIpoKinAsyncInspect::currentPositions(move->job)) EXPECT_EQ(p, 0.0);
  // rfind with position 0 can match only at the very beginning, which makes this a prefix test.
  EXPECT_EQ(move->job.getJobString().rfind("moveDirectAsync(0.200000,-0.600000,1.500000,0.000000", 0), 0u);
  JobResult r = 0;
  std::array<double, 16> prev{};
  // Counted after preparation, so what planning allocates does not matter and the comparison
  // covers just the cycles.
  const long allocs = testAllocationCount();
  int cycles = 0;
  // The bound of 10000 cycles, 20 s of motion, turns a job that never finishes into a failed
  // assertion below instead of an endless loop.
  for (; cycles < 10000 && r != JOB_FINISHED; ++cycles) {
    r = move->cycle();
    ASSERT_TRUE(r == 0u || r == JOB_FINISHED) << std::hex << r;
    const auto& pos = JobObjIpoKinAsyncInspect::currentPositions(move->job);
    const double vel[3] = {1.0, 0.5, 2.0};
    // Velocity is taken from the position step: axis 1 with its limit of 0.5 may advance 0.001 in
    // a 2 ms cycle.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_LE(std::fabs(pos[i] - prev[i]) / kDt, vel[i] + 1e-9) << cycles;
    prev = pos;
  }
  EXPECT_EQ(testAllocationCount(), allocs);  // nothing allocated over the move
  ASSERT_EQ(r, JOB_FINISHED);
  EXPECT_NEAR(prev[0], 0.2, 1e-12);
  EXPECT_NEAR(prev[1], -0.6, 1e-12);
  EXPECT_NEAR(prev[2], 1.5, 1e-12);
  EXPECT_NEAR(JobObjIpoKinAsyncInspect::interpolatedLength(move->job), JobObjIpoKinAsyncInspect::targetIpoDistance(move->job), 1e-12);
  EXPECT_GE(move->kin.remaining, 0.0);
  // The move ends with the slowest axis (axis 1: 0.6 at 0.5).
  EXPECT_GE(cycles * kDt, 0.6 / 0.5);
}

// The cycle time comes from the object published now, not from the one the
// job first saw; without an object the job stops.
TEST_F(IpoKinAsyncJobTest, CycleTimeFollowsThePublishedObject) {
  auto move = std::make_unique<AsyncMove>(std::array<double, 3>{0.2, -0.6, 1.5});
  ASSERT_TRUE(move->ok);
  ASSERT_EQ(move->prep.runAllJobs(), 0u);
  ASSERT_EQ(move->cycle(), 0u);
  EXPECT_EQ(move->kin.remaining, 0.0);
  jobs_test::KinDouble other;
  move->obj.set(&other);
  other.remaining = kDt;
  // Both objects now hold a full cycle, so the one that is drawn down shows which the job used.
  move->kin.remaining = kDt;
  move->exec.resetJobListExecution();
  ASSERT_EQ(move->exec.runAllJobs(), 0u);
  EXPECT_EQ(other.remaining, 0.0);
  EXPECT_EQ(move->kin.remaining, kDt);
  move->obj.set(nullptr);
  move->exec.resetJobListExecution();
  EXPECT_EQ(move->exec.runAllJobs(), JOB_E_NULL);
  move->obj.set(&move->kin);
  // The null object leaves no lasting error: once an object is published again the move goes on
  // without new preparation.
  EXPECT_EQ(move->cycle(), 0u);
  EXPECT_EQ(move->kin.remaining, 0.0);
}

TEST_F(IpoKinAsyncJobTest, NoMotionFinishesAtOnceWithTheWholeCycleLeft) {
  auto move = std::make_unique<AsyncMove>(std::array<double, 3>{0.0, 0.0, 0.0});
  ASSERT_TRUE(move->ok);
  ASSERT_EQ(move->prep.runAllJobs(), 0u);
  EXPECT_EQ(JobObjIpoKinAsyncInspect::targetIpoDistance(move->job), 0.0);
  EXPECT_EQ(move->cycle(), JOB_FINISHED);
  EXPECT_EQ(move->kin.remaining, kDt);
  // A length of 0.3 on a way of 0 has no usable ratio; the point must stay at the start.
  move->input.set(0.3);
  EXPECT_EQ(move->job.calculateIPOPoint(), 0u);
  EXPECT_EQ(JobObjIpoKinAsyncInspect::kinematicsPos(move->job).addAxes[0], 0.0);
}

TEST_F(IpoKinAsyncJobTest, GeometryIsTheStraightJointSpaceLine) {
  auto move = std::make_unique<AsyncMove>(std::array<double, 3>{0.3, 0.0, 0.4});
  ASSERT_TRUE(move->ok);
  ASSERT_EQ(move->prep.runAllJobs(), 0u);
  // After 0.2 s the axes are still under way, each on its own profile and therefore generally off
  // the straight line.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(move->cycle(), 0u);
  // Asked for the current length: the actual joint position.
  move->input.set(JobObjIpoKinAsyncInspect::interpolatedLength(move->job));
  ASSERT_EQ(move->job.calculateIPOPoint(), 0u);
  EXPECT_EQ(JobObjIpoKinAsyncInspect::kinematicsPos(move->job).addAxes, JobObjIpoKinAsyncInspect::currentPositions(move->job));
  // Any other length: the point on the line, clamped to its ends.
  cmd::KinPose p;
  // The way is sqrt(0.09 + 0.16) = 0.5, so 0.25 is halfway: 0.15 and 0.2.
  move->job.calculateIPOPoint(0.25, p);
  EXPECT_NEAR(p.addAxes[0], 0.15, 1e-12);
  EXPECT_NEAR(p.addAxes[2], 0.2, 1e-12);
  move->job.calculateIPOPoint(9.0, p);
  EXPECT_NEAR(p.addAxes[2], 0.4, 1e-12);
  // The context carries a double under another type ID, so the job must refuse it instead of
  // reading it as the geometry length.
  NamedType<double, InterpolatedLength___t> wrong(1.0);
  JobNamedType<cmd::KinPose, KinematicsPos___t> out;
  EXPECT_EQ(move->job.calculateIPOPoint(JobListContext{&wrong, &out}), 0xF0000008u);
  GeometryInputLengthJD len(0.25);
  EXPECT_EQ(move->job.calculateIPOPoint(JobListContext{&len, &out}), 0u);
  EXPECT_NEAR(out.get().addAxes[0], 0.15, 1e-12);
}

TEST_F(IpoKinAsyncJobTest, DriveSafetyModeAloneReplans) {
  auto move = std::make_unique<AsyncMove>(std::array<double, 3>{5.0, 0.0, 0.0});
  ASSERT_TRUE(move->ok);
  ASSERT_EQ(move->prep.runAllJobs(), 0u);
  // One second takes axis 0 to its cruise velocity of 1.0; the target of 5.0 keeps it moving
  // through the second loop too.
  for (int i = 0; i < 500; ++i) ASSERT_EQ(move->cycle(), 0u);
  // Axis 0 adapts to safely limited speed: down to its 0.1 within a while.
  move->kin.data.setDriveSLSOperationMode(data::SOM_SAFE_LIMITED_SPEED);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(move->cycle(), 0u);
  EXPECT_NEAR(std::fabs(IpoKinAsyncInspect::axes(JobObjIpoKinAsyncInspect::interpolator(move->job))[0].vel), 0.1, 1e-9);
}

TEST_F(IpoKinAsyncJobTest, StartVelocityAndUnknownAxes) {
  {
    auto tiny = std::make_unique<AsyncMove>(std::array<double, 3>{0.3, 0.0, 0.4}, 5e-7);
    ASSERT_TRUE(tiny->ok);
    ASSERT_EQ(tiny->prep.runAllJobs(), 0u);
    EXPECT_EQ(IpoKinAsyncInspect::axes(JobObjIpoKinAsyncInspect::interpolator(tiny->job))[0].vel, 0.0);  // ignored
  }
  {
    // The unit vector is (0.6, 0, 0.8), so 0.5 along the line gives 0.3 and 0.4. Entry 1 of the
    // interpolator's axes is coordinate 2 here, since axis 1 does not move and has no entry.
    auto move = std::make_unique<AsyncMove>(std::array<double, 3>{0.3, 0.0, 0.4}, 0.5);
    ASSERT_TRUE(move->ok);
    ASSERT_EQ(move->prep.runAllJobs(), 0u);
    EXPECT_NEAR(IpoKinAsyncInspect::axes(JobObjIpoKinAsyncInspect::interpolator(move->job))[0].vel, 0.3, 1e-12);
    EXPECT_NEAR(IpoKinAsyncInspect::axes(JobObjIpoKinAsyncInspect::interpolator(move->job))[1].vel, 0.4, 1e-12);
  }
  {
    auto move = std::make_unique<AsyncMove>(std::array<double, 3>{0.3, 0.0, 0.4});
    ASSERT_TRUE(move->ok);
    // Axes are looked up by name during preparation. Even axis 1, which has no way to go, must be
    // found.
    move->objects.objects.erase("a1");
    EXPECT_EQ(move->prep.runAllJobs(), 0xF0000004u);
  }
}

}  // namespace
