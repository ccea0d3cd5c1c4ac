#include "motion/core/ipo/job_obj_ipo_kin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geo_base_bench.h"
#include "kin_fixture.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "testing/fp_guard.h"
#include "test_access.h"

long testAllocationCount();

namespace {

using namespace motion::core;
using namespace motion::core::job;
using ipo::JobObjIpoKin;

constexpr double kDt = 0.002;

// A linear move whose backward chain takes the Cartesian position minus an
// offset as the first three joint values; its geometry list evaluates the
// geometry base and carries the pose down into axis coordinates.
class LinearMoveCmd : public jobs_test::KinCmdDouble {
 public:
  LinearMoveCmd() : KinCmdDouble(2) { shift = Eigen::Vector3d(0.1, -0.2, 0.05); }
  // The start is given in program coordinates already.
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    out = in;
    return 0;
  }
  cmd::CmdResult runBwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    // Writes the first three joint values and nothing else. The line's end (0.3, 0.4, 0) becomes
    // 0.2, 0.6 and -0.05.
    for (int i = 0; i < 3; ++i) out.addAxes[static_cast<std::size_t>(i)] = in.pos[i] - shift[i];
    return 0;
  }
  std::uint32_t runGeometryJobList(double length) override {
    // Both pointers are set by Move while it wires the geometry; a call before that ends in an
    // error code.
    if (input == nullptr || pose == nullptr) return JOB_E_NULL;
    // The length has to be in place before the list runs, as the geometry reads it there. The
    // reset lets the same list run again for each new length.
    input->set(length);
    geometry.resetJobListExecution();
    const JobResult r = geometry.runAllJobs();
    // A geometry failure is passed on before the backward chain, so acsPose keeps its last good
    // value.
    if (isMotionFailure(r)) return r;
    return runBwdTrafoJobList(pose->get(), acsPose.getRef(), cmd::CoordSys::PCS, cmd::CoordSys::ACS);
  }
  JobList geometry;
  GeometryInputLengthJD* input{nullptr};
  const KinematicsPosJD* pose{nullptr};
  JobNamedType<cmd::KinPose, KinematicsPos___t> acsPose;
};

struct Move {
  explicit Move(const cmd::DynamicLimitsT& lim) : limits(lim) {
    bench.cmdPtr.set(&cmd);
    // The line runs 0.3 in X and 0.4 in Y, a length of 0.5.
    bench.pair(0.3, 0);
    bench.pair(0.4, 1);
    // The geometry is wired and prepared first because the command and the second handler need
    // pointers to its results. A failure leaves ok false, and the steps chained to it are skipped.
    ok = bench.wire(base, {&line}) == 0u && bench.prepare(base) == 0u &&
         base.addJobsToJoblist(&cmd.geometry, JOBLIST_GEOMETRY) == 0u &&
         readJobData(bench.h, SectionNameList::g_geometryPathPCS, SECTION_MATCH_EXACT, "test", cmd.pose) == 0u &&
         readJobData(bench.h, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, "test", geometryRead) == 0u;
    // The command writes its length into the very object that the bench's geometry reads as input.
    cmd.input = &bench.length;
    cmdPtr.set(&cmd);
    obj.set(&kin);
    // If the wiring above failed, geometryRead is still null and must not be followed.
    geo.set(geometryRead != nullptr ? geometryRead->get() : nullptr);
    kinCfg.set(&kin.cfg);
    ok = ok && publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr) == 0u &&
         publishJobData(h, SectionNameList::g_objData, "test", obj) == 0u &&
         publishJobData(h, SectionNameList::g_objData, "test", kinCfg) == 0u &&
         publishJobData(h, SectionNameList::g_cmdData, "test", geo) == 0u &&
         publishJobData(h, SectionNameList::g_cmdData, "test", limits) == 0u &&
         publishJobData(h, SectionNameList::g_getCmdStartPos, "test", start) == 0u &&
         publishJobData(h, SectionNameList::g_geometryPathACS, "test", cmd.acsPose) == 0u;
    // Both jobs publish their outputs before either looks up its inputs, and the reads below
    // likewise need the interpolated values to be there already.
    ok = ok && ipoJob.registerOutputs(&h) == 0u && common.registerOutputs(&h) == 0u &&
         ipoJob.registerInputs(&h) == 0u && common.registerInputs(&h) == 0u;
    // What the command's execution reads of the time law.
    ok = ok && readJobData(h, SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "test", lengthIn) == 0u &&
         readJobData(h, SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "test", timeIn) == 0u &&
         readJobData(h, SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "test", velIn) == 0u &&
         readJobData(h, SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "test", accIn) == 0u &&
         readJobData(h, SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "test", jrkIn) == 0u;
    ok = ok && ipoJob.addJobsToJoblist(&prep, JOBLIST_PREPARATION) == 0u &&
         ipoJob.addJobsToJoblist(&exec, JOBLIST_EXECUTION) == 0u &&
         common.addJobsToJoblist(&exec, JOBLIST_EXECUTION) == 0u;
    if (geometryRead != nullptr) geometryRead->get()->getGeoIpoLength(ipoLength);
  }
  // The five getters follow pointers that are set only when the wiring succeeded, so a test must
  // assert ok before using them.
  double length() const { return lengthIn->get(); }
  double time() const { return timeIn->get(); }
  double vel() const { return velIn->get(); }
  double acc() const { return accIn->get(); }
  double jrk() const { return jrkIn->get(); }
  // Refills the cycle time before each run; what the job does not use stays in kin.remaining.
  JobResult cycle() {
    kin.remaining = kDt;
    exec.resetJobListExecution();
    return exec.runAllJobs();
  }

  jobs_test::KinDouble kin;
  LinearMoveCmd cmd;
  // The geometry base on its own job data.
  jobs_test::GeoBaseBench bench{2};
  JobObjGeoBasePCS base;
  JobObjGeoLinearPos line;
  const JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata>* geometryRead{nullptr};
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<const cfg::IKinCfg*, ObjKinCfg___t> kinCfg;
  JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata> geo;
  JobNamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t> limits;
  JobNamedType<cmd::KinPose, KinStartPos___t> start;
  JobObjIpoKin ipoJob;
  JobObjKinCommon common;
  JobList prep;
  JobList exec;
  const NamedType<double, InterpolatedLength___t>* lengthIn{nullptr};
  const NamedType<double, InterpolatedTime___t>* timeIn{nullptr};
  const NamedType<double, IpoKinVel___t>* velIn{nullptr};
  const NamedType<double, IpoKinAcc___t>* accIn{nullptr};
  const NamedType<double, IpoKinJrk___t>* jrkIn{nullptr};
  double ipoLength{0.0};
  bool ok{false};
};

class IpoKinTest : public testing_support::FpCleanTest {};

TEST_F(IpoKinTest, BufferedLinearMoveCycleByCycle) {
  cmd::DynamicLimitsT lim;
  lim.vel = 0.5;
  lim.acc = 2.0;
  lim.dec = 3.0;
  lim.jerkAcc = 20.0;
  lim.jerkDec = 30.0;
  auto move = std::make_unique<Move>(lim);
  ASSERT_TRUE(move->ok);
  ASSERT_NEAR(move->ipoLength, 0.5, 1e-12);
  ASSERT_EQ(move->prep.runAllJobs(), 0u);
  EXPECT_EQ(move->ipoJob.getJobString().rfind("ipoVAJ(vel=0.500000,acc=2.000000,dec=3.000000", 0), 0u);
  double last = 0.0;
  double lastVel = 0.0;
  JobResult r = 0;
  int cycles = 0;
  // Taken after preparation, so memory used for planning does not count.
  const long allocsBefore = testAllocationCount();
  for (; cycles < 5000; ++cycles) {
    r = move->cycle();
    ASSERT_TRUE(r == 0u || r == JOB_FINISHED) << std::hex << r;
    const double s = move->length();
    const double v = move->vel();
    EXPECT_GE(s - last, -1e-12) << cycles;
    // At 0.5 the length may grow by 0.001 per cycle. The tolerance covers rounding.
    EXPECT_LE(s - last, lim.vel * kDt + 1e-12) << cycles;
    EXPECT_LE(v, lim.vel + 1e-9) << cycles;
    // Deceleration, at 3.0, is the larger of the two limits and thus bounds the velocity change in
    // both directions: 0.006 per cycle.
    EXPECT_LE(std::fabs(v - lastVel), lim.dec * kDt + 1e-9) << cycles;
    EXPECT_LE(move->acc(), lim.acc + 1e-9) << cycles;
    EXPECT_GE(move->acc(), -lim.dec - 1e-9) << cycles;
    EXPECT_LE(std::fabs(move->jrk()), lim.jerkDec + 1e-9) << cycles;
    last = s;
    lastVel = v;
    if (r == JOB_FINISHED) break;
  }
  EXPECT_EQ(testAllocationCount(), allocsBefore);  // nothing allocated over the whole move
  ASSERT_EQ(r, JOB_FINISHED);
  EXPECT_NEAR(move->length(), move->ipoLength, 1e-12);
  // The unused part of the last cycle goes to the next command.
  EXPECT_GE(move->kin.remaining, 0.0);
  // Strictly less than a full cycle, because the finishing cycle must still have used some time
  // for the rest of the way.
  EXPECT_LT(move->kin.remaining, kDt);
  // Joint values of the last cycle: the backward chain of the geometry's pose.
  const cmd::KinPose& joints = job::TestAccess::getIpoKinPos(move->common);
  EXPECT_NEAR(joints.addAxes[0], 0.3 - 0.1, 1e-12);
  EXPECT_NEAR(joints.addAxes[1], 0.4 + 0.2, 1e-12);
  EXPECT_NEAR(joints.addAxes[2], 0.0 - 0.05, 1e-12);
  const data::IpoKinAdditionalDataT add = move->kin.data.getIpoAdditionalData();
  // The whole length is behind and nothing is left ahead, so both distances add up to 0.5.
  EXPECT_NEAR(add.distToTarget, 0.0, 1e-12);
  EXPECT_NEAR(add.distFromStart, 0.5, 1e-12);
}

TEST_F(IpoKinTest, OverrideChangeReplansWithContinuousLengthAndVelocity) {
  cmd::DynamicLimitsT lim;
  lim.vel = 0.5;
  lim.acc = 2.0;
  lim.dec = 2.0;
  lim.jerkAcc = 20.0;
  lim.jerkDec = 20.0;
  auto move = std::make_unique<Move>(lim);
  ASSERT_TRUE(move->ok);
  ASSERT_EQ(move->prep.runAllJobs(), 0u);
  double last = 0.0;
  double lastVel = 0.0;
  JobResult r = 0;
  bool replanned = false;
  for (int cycle = 0; cycle < 5000; ++cycle) {
    // Set before the cycle runs, so this same cycle, 0.6 s into the move, already has to plan with
    // 40 % of the velocity.
    if (cycle == 300) move->kin.data.getVelOverrideData().setOverrideValueUser(0.4);
    r = move->cycle();
    ASSERT_TRUE(r == 0u || r == JOB_FINISHED) << std::hex << r;
    const double s = move->length();
    const double v = move->vel();
    if (cycle == 300) {
      replanned = true;
      // A new profile: its time starts again, the length goes on.
      EXPECT_NEAR(move->time(), kDt, 1e-12);
    }
    EXPECT_GE(s - last, -1e-12) << cycle;
    // These bounds use the original limits and hold across the change as well: a jump in length or
    // velocity at the re-plan would break them.
    EXPECT_LE(s - last, lim.vel * kDt + 1e-12) << cycle;
    EXPECT_LE(std::fabs(v - lastVel), lim.dec * kDt + 1e-9) << cycle;
    // The new limit is 0.4 * 0.5 = 0.2. Braking from 0.5 at 2.0 with a jerk of 20 takes about 0.25
    // s, or 125 cycles; the check waits 300.
    if (cycle > 600 && r != JOB_FINISHED) {
      EXPECT_LE(v, 0.4 * lim.vel + 1e-9) << cycle;
    }
    last = s;
    lastVel = v;
    if (r == JOB_FINISHED) break;
  }
  EXPECT_TRUE(replanned);
  ASSERT_EQ(r, JOB_FINISHED);
  EXPECT_NEAR(move->length(), move->ipoLength, 1e-12);
}

TEST_F(IpoKinTest, InterpolatorChosenByTheJerks) {
  struct Case {
    double jerkAcc, jerkDec;
    const char* prefix;
  };
  // Jerks of 0.00005 in magnitude still count as none, and 0.0002 is enough to choose the profile
  // with jerk limits.
  for (const Case c : {Case{0.0, 0.0, "ipoVA(vel="}, Case{0.00005, -0.00005, "ipoVA(vel="},
                       Case{0.0002, 50.0, "ipoVAJ(vel="}}) {
    cmd::DynamicLimitsT lim;
    lim.vel = 0.5;
    lim.acc = 2.0;
    lim.dec = 2.0;
    lim.jerkAcc = c.jerkAcc;
    lim.jerkDec = c.jerkDec;
    auto move = std::make_unique<Move>(lim);
    ASSERT_TRUE(move->ok);
    ASSERT_EQ(move->prep.runAllJobs(), 0u);
    EXPECT_EQ(move->ipoJob.getJobString().rfind(c.prefix, 0), 0u) << c.jerkAcc;
  }
  JobObjIpoKin job;
  JobList list;
  // These refusals need no registered data. A null list, list types the job does not take and a
  // value outside the enumeration are rejected, with a separate code for the geometry list.
  EXPECT_EQ(job.addJobsToJoblist(nullptr, JOBLIST_EXECUTION), 0xF0000008u);
  EXPECT_EQ(job.addJobsToJoblist(&list, JOBLIST_PRE_EXECUTION), 0xF0000007u);
  EXPECT_EQ(job.addJobsToJoblist(&list, JOBLIST_GEOMETRY), 0xF000000Fu);
  EXPECT_EQ(job.addJobsToJoblist(&list, static_cast<JobListTypes>(10)), 0xF0000007u);
}

// A command whose object is not a kinematics has no override sources: the
// job plans with its limits as they are instead of reading through null.
TEST_F(IpoKinTest, WithoutOverrideSourcesTheLimitsAreTakenUnchanged) {
  cmd::DynamicLimitsT lim;
  lim.vel = 0.5;
  lim.acc = 2.0;
  lim.dec = 2.0;
  auto move = std::make_unique<Move>(lim);
  ASSERT_TRUE(move->ok);
  move->obj.set(nullptr);
  // A fresh job on the same handler, so it sees the null object from its first access on. It is
  // prepared directly, without a job list.
  JobObjIpoKin job;
  ASSERT_EQ(job.registerInputs(&move->h), 0u);
  EXPECT_EQ(job.prepareJob(), 0u);
  EXPECT_EQ(job.getJobString().rfind("ipoVA(vel=0.500000", 0), 0u) << job.getJobString();
}

// Limits of any size are printed whole in the job text.
TEST_F(IpoKinTest, JobTextOfLargeLimitsIsPrintedWhole) {
  // Five values of about 300 digits each make a text of more than 1500 characters. The text is
  // asked for without preparation, so no profile is planned with these limits.
  const cmd::DynamicLimitsT lim{1e300, -1e300, 2e300, 3e300, 4e300, 0.0, 0.0};
  auto move = std::make_unique<Move>(lim);
  ASSERT_TRUE(move->ok);
  EXPECT_EQ(move->ipoJob.getJobString(), "ipoVAJ(vel=" + std::to_string(lim.vel) + ",acc=" + std::to_string(lim.acc) +
                                             ",dec=" + std::to_string(lim.dec) + ",jrkAcc=" +
                                             std::to_string(lim.jerkAcc) + ",jrkDec=" + std::to_string(lim.jerkDec) +
                                             ")");
}

TEST_F(IpoKinTest, CopyOfTheInterpolatorRunsTheWholeCommand) {
  cmd::DynamicLimitsT lim;
  lim.vel = 0.5;
  lim.acc = 2.0;
  lim.dec = 2.0;
  lim.jerkAcc = 20.0;
  lim.jerkDec = 20.0;
  auto move = std::make_unique<Move>(lim);
  ASSERT_TRUE(move->ok);
  ASSERT_EQ(move->prep.runAllJobs(), 0u);
  // The running command is not disturbed by the copy.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(move->cycle(), 0u);
  const double before = move->length();
  // The caller owns the returned copy; the unique_ptr deletes it.
  std::unique_ptr<ipo::IIpo> copy(move->ipoJob.getIpoCopy());
  ASSERT_NE(copy, nullptr);
  // Plans the copy over the command's whole length, not from the point the running move has
  // reached. At its total time it must therefore stand at 0.5.
  ASSERT_EQ(move->ipoJob.prepareAbs(copy.get()), 0u);
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  ASSERT_TRUE(isMotionSuccess(move->ipoJob.executeAbs(copy.get(), copy->getTotalTime(), &way, &vel, &acc, &jrk)));
  EXPECT_NEAR(way, 0.5, 1e-12);
  // Compared exactly: running the copy must not touch the length published by the command.
  EXPECT_EQ(move->length(), before);
}

}  // namespace
