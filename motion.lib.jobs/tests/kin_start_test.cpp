/*
 * Tests two jobs on simulated axes: one takes the start pose and path velocity of a non-buffered
 * command from the current axis state, the other derives the path velocity at which no adapted
 * axis exceeds its drive SLS limit. The fixture installs an object manager that knows the axes by
 * name. Each test publishes the inputs into a job data handler, registers the job and calls its
 * steps directly, and the results are read through TestAccess or from the handler. RecordingList
 * serves to check which steps the jobs add to a list and in which section.
 */
#include "motion/core/job/misc/job_obj_kin_start.h"

#include <gtest/gtest.h>

#include "motion/jobs/ext_dep_mgr.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/job/job_data_handler.h"
#include "path_dyn_fixture.h"
#include "testing/fp_guard.h"
#include "test_access.h"

namespace {

using namespace motion::core;
using job::JobObjKinNonbuffered;
using job::JobObjSLSMoveDirect;
using job::SectionNameList;

class KinStartTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    // Only the first three name slots are filled. Tests put an unknown name in a later slot to
    // make the axis lookup fail.
    for (int i = 0; i < 3; ++i) {
      kin.names[i] = "ax" + std::to_string(i);
      objects.objects[kin.names[i]] = &axes[i];
    }
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(&objects);
  }
  // The manager is a process-wide instance that outlives the fixture, so the pointer to the
  // objects member has to be taken back before that member is destroyed.
  void fpTearDown() override { motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr); }
  jobs_test::AxisDouble axes[3];
  jobs_test::ObjectsDouble objects;
  jobs_test::KinDouble kin;
};

// Non-buffered start from moving axes on a line: the start pose is the
// current interpolated one, the path velocity follows the dominant axis.
TEST_F(KinStartTest, NonBufferedStartFromTheCurrentState) {
  const struct {
    const char* what;
    Eigen::Vector3d dir;
    double axisVel[3];
    double userOverride;
    // The velocity of the dominant axis divided by its share of the direction and by the override.
    // Axis x with 0.4 and a share of 0.8 gives 0.5; 0.2 at an override of 0.5 gives 0.4; 0.02 at
    // an override of 0.01 is divided by 0.1 and gives 0.2, not 2. In the last case y moves, but
    // the dominant axis x stands still, so the result is 0.
    double expected;
  } cases[] = {
      {"standstill", {1, 0, 0}, {0, 0, 0}, 1.0, 0.0},
      {"dominant axis x", {0.8, 0.6, 0}, {0.4, 0.3, 0}, 1.0, 0.5},
      {"equal magnitudes: the lower index", {0.6, -0.6, 0}, {0.3, -0.6, 0}, 1.0, 0.3 * std::sqrt(2.0)},
      {"override halves the commanded value", {1, 0, 0}, {0.2, 0, 0}, 0.5, 0.4},
      {"override below 0.1 counts as 0.1", {1, 0, 0}, {0.02, 0, 0}, 0.01, 0.2},
      {"dominant axis without velocity", {1, 0, 0}, {0, 0.5, 0}, 1.0, 0.0},
  };
  for (const auto& c : cases) {
    const double start[16] = {0.3, -0.1, 0.2};
    kin.data.setIpoPos(start);
    kin.data.getVelOverrideData().setOverrideValueUser(c.userOverride);
    for (int i = 0; i < 3; ++i) axes[i].data.setIpoVel(c.axisVel[i]);
    const Eigen::Vector3d from(0.3, -0.1, 0.2);
    // The line has length 1 whatever the table gives. The direction (0.6, -0.6, 0) becomes 0.7071
    // per axis, so x yields 0.3 / 0.7071 = 0.424, while y would yield twice that.
    jobs_test::PathCmd cmd(jobs_test::cartesianLine(from, from + c.dir.normalized()));
    NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{&cmd};
    NamedType<IObj*, IObjPtr___t> objPtr{&kin};
    NamedType<data::IKinData*, ObjKinData___t> kinData{&kin.data};
    job::IJobDataHandler& h = cmd.handler;
    publishJobData(h, SectionNameList::g_cmdData, "t", cmdPtr);
    publishJobData(h, SectionNameList::g_objData, "t", objPtr);
    publishJobData(h, SectionNameList::g_objData, "t", kinData);
    publishJobData(h, SectionNameList::g_geometryPathACS, "t", cmd.kinPos);
    JobObjKinNonbuffered job;
    ASSERT_EQ(job.registerOutputs(&h), 0u) << c.what;
    ASSERT_EQ(job.registerInputs(&h), 0u) << c.what;
    ASSERT_EQ(job.changeStartPosJob(), job::JOB_OK);
    // Exact comparison: the start pose takes over the interpolated axis values without calculating
    // on them.
    EXPECT_EQ(job::TestAccess::getStartPos(job).addAxes[0], 0.3) << c.what;
    EXPECT_EQ(job::TestAccess::getStartPos(job).addAxes[2], 0.2);
    ASSERT_EQ(job.changeStartVelJob(), job::JOB_OK) << c.what;
    EXPECT_NEAR(job::TestAccess::getRequestedPathVelStart(job), c.expected, 1e-6) << c.what;
    // This handler holds no zone datum. Registration accepted that, and the check has to pass
    // without one.
    EXPECT_EQ(job.checkStartVelJob(), job::JOB_OK) << "no zone manager: nothing to check";
    const job::NoBlendingToPrevCmdJD* nb = nullptr;
    // The read names a later section and accepts earlier ones, since the job publishes the datum
    // in the start position section.
    ASSERT_EQ(readJobData(h, SectionNameList::g_modPrep, job::SECTION_MATCH_EARLIER, "t", nb), 0u);
    EXPECT_TRUE(nb->get()) << "a non-buffered command never blends";
  }
}

TEST_F(KinStartTest, NonBufferedStartLimitedByTheFirstZoneAndUnknownAxes) {
  const Eigen::Vector3d from(0, 0, 0);
  jobs_test::PathCmd cmd(jobs_test::cartesianLine(from, {1, 0, 0}));
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{&cmd};
  NamedType<IObj*, IObjPtr___t> objPtr{&kin};
  NamedType<data::IKinData*, ObjKinData___t> kinData{&kin.data};
  job::ZoneManager zones;
  job::ZoneMgrJD zonesPtr{&zones};
  ipo::Zone z;
  z.limits.velMax = 0.25;
  // The zone reaches from 0 to 1 and so covers the whole line.
  z.limits.wayEnd = z.limits.dWay = 1.0;
  zones.init(nullptr, z);
  job::IJobDataHandler& h = cmd.handler;
  publishJobData(h, SectionNameList::g_cmdData, "t", cmdPtr);
  publishJobData(h, SectionNameList::g_objData, "t", objPtr);
  publishJobData(h, SectionNameList::g_objData, "t", kinData);
  publishJobData(h, SectionNameList::g_geometryPathACS, "t", cmd.kinPos);
  // Published before the inputs are registered, so the job can find the zone manager there.
  publishJobData(h, SectionNameList::g_cmdData, "t", zonesPtr);
  JobObjKinNonbuffered job;
  ASSERT_EQ(job.registerOutputs(&h), 0u);
  ASSERT_EQ(job.registerInputs(&h), 0u);
  kin.data.getVelOverrideData().setOverrideValueUser(1.0);
  axes[0].data.setIpoVel(0.6);
  job.changeStartPosJob();
  ASSERT_EQ(job.changeStartVelJob(), job::JOB_OK);
  // The zone limit is not yet applied: changeStartVelJob gives the plain axis velocity of 0.6, and
  // only checkStartVelJob lowers it to the zone's 0.25.
  EXPECT_NEAR(job::TestAccess::getRequestedPathVelStart(job), 0.6, 1e-6);
  job.checkStartVelJob();
  EXPECT_EQ(job::TestAccess::getRequestedPathVelStart(job), 0.25);
  // A name the object manager cannot resolve makes the step fail; the axis is not passed over,
  // although the line does not need it.
  kin.names[3] = "unknown";
  EXPECT_EQ(job.changeStartVelJob(), job::JOB_E_STEP_FAILED);
}

// A geometry whose start derivative the test chooses.
class DerivGeometry : public jobs_test::LengthGeometry {
 public:
  DerivGeometry() : LengthGeometry(1.0) {
    for (auto& a : info.axisInfo) a = static_cast<cmd::AxisInfo>(1);
  }
  // The same derivative is returned for any way, order and reference, so a test fixes the axis
  // speeds per unit of path directly.
  job::JobResult getGeoDerivFromIpoParam(double, cmd::KinPose& p, job::DerivOrder, job::PathReference) override {
    p = deriv;
    return result;
  }
  cmd::KinPoseInfo getKinPoseInfo() const override { return info; }
  cmd::KinPose deriv;
  cmd::KinPoseInfo info;
  job::JobResult result = 0;
};

TEST_F(KinStartTest, DriveSlsBoundsEveryAdaptedAxis) {
  const struct {
    const char* what;
    bool adapted[3];
    double sls[3];
    double d[3];
    // The smallest quotient of limit and derivative among the adapted axes. In the second case 0.2
    // / 0.5 = 0.4 and 0.3 / 1.0 = 0.3, so 0.3 wins; the third axis would give 0.01 but is not
    // adapted. Backwards, 0.3 / 1.5 = 0.2 counts by magnitude. When no axis bounds the move the
    // result is 0.0, and a quotient of 5000 is cut to 1000.
    double expected;
  } cases[] = {
      {"no adapted axis", {false, false, false}, {0.1, 0.1, 0.1}, {1, 1, 1}, 0.0},
      {"the strictest adapted axis", {true, true, false}, {0.2, 0.3, 0.01}, {0.5, 1.0, 1.0}, 0.3},
      {"an axis moving backwards is bounded as well", {true, true, false}, {0.2, 0.3, 0.0}, {0.5, -1.5, 0.0}, 0.2},
      {"still axes do not bound", {true, true, true}, {0.2, 0.3, 0.1}, {0.0, 1e-11, 0.0}, 0.0},
      {"limits beyond 1000", {true, false, false}, {5000.0, 0, 0}, {1.0, 0, 0}, 1000.0},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 3; ++i) {
      // Set for all three axes in each round, because the axes belong to the fixture and keep the
      // values of the case before.
      axes[i].cfg.setEnabledForAdaptToDriveSLS(c.adapted[i]);
      axes[i].cfg.setLimVelForDriveSLS(c.sls[i]);
    }
    DerivGeometry geo;
    for (int i = 0; i < 3; ++i) geo.deriv.addAxes[static_cast<std::size_t>(i)] = c.d[i];
    NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata> geoPtr{&geo};
    NamedType<IObj*, IObjPtr___t> objPtr{&kin};
    job::JobDataHandler h;
    publishJobData(h, SectionNameList::g_cmdData, "t", geoPtr);
    publishJobData(h, SectionNameList::g_objData, "t", objPtr);
    JobObjSLSMoveDirect job;
    ASSERT_EQ(job.registerOutputs(&h), 0u);
    ASSERT_EQ(job.registerInputs(&h), 0u);
    ASSERT_EQ(job.calcSLSMoveDirect(), job::JOB_OK) << c.what;
    EXPECT_NEAR(job::TestAccess::getVelDriveSLS(job), c.expected, 1e-12) << c.what;
    // At that path velocity no adapted axis is faster than its SLS velocity.
    for (int i = 0; i < 3; ++i) {
      // Skipped for a result of 0.0, where the comparison would hold whatever the job did.
      if (c.adapted[i] && c.expected > 0.0) {
        // In the second case axis 0 runs at 0.5 * 0.3 = 0.15 below its 0.2, and axis 1 exactly at
        // its 0.3. The margin of 1e-12 covers rounding.
        EXPECT_LE(std::fabs(c.d[i]) * job::TestAccess::getVelDriveSLS(job), c.sls[i] + 1e-12) << c.what;
      }
    }
  }
  // Slots 3 and 4 keep their defaults, so the job has to look beyond them to meet this name and
  // must not stop at the first slot without an axis.
  kin.names[5] = "unknown";
  DerivGeometry geo;
  NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata> geoPtr{&geo};
  NamedType<IObj*, IObjPtr___t> objPtr{&kin};
  job::JobDataHandler h;
  publishJobData(h, SectionNameList::g_cmdData, "t", geoPtr);
  publishJobData(h, SectionNameList::g_objData, "t", objPtr);
  JobObjSLSMoveDirect job;
  job.registerInputs(&h);
  EXPECT_EQ(job.calcSLSMoveDirect(), job::JOB_E_STEP_FAILED) << "a slave the object manager does not know";
}

// The jobs a list is given, by name and section.
class RecordingList : public job::IJobList {
 public:
  IJobList* createNew() const override { return nullptr; }
  const char* getID() const override { return "RecordingList"; }
  MotionResult addJob(std::function<job::JobResult()>, const char* name, unsigned int sectId) override {
    jobs.emplace_back(name, sectId);
    return 0;
  }
  MotionResult addJob(std::function<job::JobResult(const job::JobListContext&)>, const char* name,
                      unsigned int sectId) override {
    // Recorded in the same way as in the overload above, so the test does not depend on which form
    // of callable a job adds.
    jobs.emplace_back(name, sectId);
    return 0;
  }
  job::JobResult runAllJobs() override { return 0; }
  job::JobResult runAllJobs(const job::JobListContext&) override { return 0; }
  job::JobResult runJobsBySecSeq(unsigned int) override { return 0; }
  job::JobResult runJobsBySecSeq(const job::JobListContext&, unsigned int, unsigned int) override { return 0; }
  std::uint32_t getLastFinishedSectionSeq() const override { return job::LAST_FINISHED_NOTHING; }
  bool finishedAllJobs() const override { return true; }
  void resetJobListExecution() override {}
  // Returns a reference, so the empty string has to be a member; a local one would be gone when
  // the caller reads it.
  const std::string& getErrJobName() const override { return m_none; }
  MotionResult setStartSection(unsigned int) override { return 0; }
  unsigned int getStartSection() const override { return 0; }
  std::vector<std::pair<std::string, unsigned int>> jobs;

 private:
  std::string m_none;
};

// What the command library and the kernel meet of both jobs: identity,
// job string, the jobs of each list with their sections, the sections their
// outputs are published in with the values they start with, and the
// answers for lists they have no jobs for.
TEST_F(KinStartTest, StartAndSlsJobsAsTheCommandMeetsThem) {
  using Jobs = std::vector<std::pair<std::string, unsigned int>>;
  JobObjKinNonbuffered nonbuffered;
  JobObjSLSMoveDirect sls;
  const struct {
    job::IJobObject* job;
    const char* id;
    const char* jobString;
    // Compared as a whole, so the order of adding counts as well as names and sections.
    Jobs prep;
  } cases[] = {
      {&nonbuffered, "motion::core::job::JobObjKinNonbuffered", "nonBufferedStartPos",
       {{"JobObjKinNonbuffered::changeStartPosJob()", SectionNameList::g_initPrep.id},
        {"JobObjKinNonbuffered::changeStartVelJob()", SectionNameList::g_dynamicsPreparationInit.id},
        {"JobObjKinNonbuffered::checkStartVelJob()", SectionNameList::g_prepAddDynamics.id}}},
      {&sls, "motion::core::job::JobObjSLSMoveDirect", "",
       {{"JobObjSLSMoveDirect::calcSLSMoveDirect()", SectionNameList::g_dynamicsPreparationInit.id}}},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.job->getID(), c.id);
    EXPECT_EQ(c.job->getJobString(), c.jobString) << c.id;
    EXPECT_FALSE(c.job->copyToInsertCmd()) << c.id;
    // createNew hands over a raw pointer, which the test owns from here on.
    std::unique_ptr<job::IJobObject> clone(c.job->createNew());
    ASSERT_NE(clone, nullptr) << c.id;
    EXPECT_STREQ(clone->getID(), c.id);
    RecordingList prep;
    EXPECT_EQ(c.job->addJobsToJoblist(&prep, job::JOBLIST_PREPARATION), 0u) << c.id;
    EXPECT_EQ(prep.jobs, c.prep) << c.id;
    EXPECT_EQ(c.job->addJobsToJoblist(nullptr, job::JOBLIST_PREPARATION), 0xF0000008u) << c.id;
    const struct {
      std::uint32_t type;
      MotionResult result;
    } others[] = {{0, 0xF000000Fu}, {1, 0xF000000Fu}, {3, 0xF000000Fu}, {9, 0xF000000Fu}, {10, 0xF0000007u}, {77, 0xF0000007u}};
    // Two groups with different answers: 0, 1, 3 and 9 give 0xF000000F, while 10 and 77 give
    // 0xF0000007. In both the list has to stay empty.
    for (const auto& o : others) {
      RecordingList list;
      EXPECT_EQ(c.job->addJobsToJoblist(&list, static_cast<job::JobListTypes>(o.type)), o.result) << c.id << " " << o.type;
      EXPECT_TRUE(list.jobs.empty()) << c.id << " " << o.type;
    }
    EXPECT_EQ(c.job->registerOutputs(nullptr), 0xF0000008u) << c.id;
    EXPECT_EQ(c.job->registerInputs(nullptr), 0xF0000008u) << c.id;
  }

  job::JobDataHandler h;
  // Both jobs publish into one handler, so registering the second must not collide with the first.
  ASSERT_EQ(nonbuffered.registerOutputs(&h), 0u);
  ASSERT_EQ(sls.registerOutputs(&h), 0u);
  auto exact = [&h](const job::IJobSection& s, unsigned long id) {
    const IContainer* found = nullptr;
    // The section has to match exactly: a datum published under another section comes back as
    // null, where SECTION_MATCH_EARLIER could still have found it.
    return h.readWhenAvailable(id, &s, job::SECTION_MATCH_EXACT, found) == 0u ? found : nullptr;
  };
  const auto* start = containerCast<job::KinStartPosJD>(exact(SectionNameList::g_modStartPos, job::KinStartPosJD::getMyID()));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->get().pos, Eigen::Vector3d::Zero());
  EXPECT_TRUE(start->get().ori.isApprox(Eigen::Quaterniond::Identity()));
  using VelStartJD = job::JobNamedType<double, RequestedPathVelStart___t>;
  const auto* vel = containerCast<VelStartJD>(exact(SectionNameList::g_dynamicsPreparationInit, VelStartJD::getMyID()));
  ASSERT_NE(vel, nullptr);
  EXPECT_EQ(vel->get(), 0.0);
  const auto* noBlend =
      containerCast<job::NoBlendingToPrevCmdJD>(exact(SectionNameList::g_modStartPos, job::NoBlendingToPrevCmdJD::getMyID()));
  ASSERT_NE(noBlend, nullptr);
  // True from registration on, before any step has run, so a reader that comes early already sees
  // that blending is ruled out.
  EXPECT_TRUE(noBlend->get());
  const auto* slsVel =
      containerCast<job::VelDriveSLSKinJD>(exact(SectionNameList::g_dynamicsPreparationInit, job::VelDriveSLSKinJD::getMyID()));
  ASSERT_NE(slsVel, nullptr);
  // The same value the calculation gives when no axis bounds the move.
  EXPECT_EQ(slsVel->get(), 0.0);
}

// A command copied into an inserted one takes its SLS path velocity along.
TEST_F(KinStartTest, SlsVelocityIsCopiedIntoTheInsertedCommand) {
  for (int i = 0; i < 3; ++i) {
    axes[i].cfg.setEnabledForAdaptToDriveSLS(true);
    axes[i].cfg.setLimVelForDriveSLS(0.3);
  }
  DerivGeometry geo;
  // Only axis 0 moves, so it alone bounds the velocity: 0.3 / 2.0 = 0.15. The other two are
  // adapted but stand still.
  geo.deriv.addAxes[0] = 2.0;
  NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata> geoPtr{&geo};
  NamedType<IObj*, IObjPtr___t> objPtr{&kin};
  job::JobDataHandler h;
  publishJobData(h, SectionNameList::g_cmdData, "t", geoPtr);
  publishJobData(h, SectionNameList::g_objData, "t", objPtr);
  JobObjSLSMoveDirect job;
  ASSERT_EQ(job.registerInputs(&h), 0u);
  ASSERT_EQ(job.calcSLSMoveDirect(), job::JOB_OK);
  ASSERT_EQ(job::TestAccess::getVelDriveSLS(job), 0.15);
  // Neither registered nor calculated, so the 0.15 read from it below can only have come through
  // copyOutputs.
  JobObjSLSMoveDirect copy;
  EXPECT_EQ(job.copyOutputs(&copy), 0u);
  EXPECT_EQ(job::TestAccess::getVelDriveSLS(copy), 0.15);
}

}  // namespace
