#include "motion/core/ipo/job_obj_kin_chasing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <type_traits>

#include "kin_fixture.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/safe_zones/intersection_aabox.h"
#include "motion/core/job/job_list.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace motion::core::ipo {
// The chased pose and the number of chased axes.
struct JobObjKinChasingInspect {
  static const cmd::KinPose& ipoKinPos(const JobObjKinChasing& job) { return job.m_ipoKinPos.get(); }
  static std::size_t chasedAxes(const JobObjKinChasing& job) { return job.m_axes.size(); }
  // The actual command velocity the job last gave the chased axis k.
  static double actVelocity(const JobObjKinChasing& job, std::size_t k) { return job.m_axes[k].ipo->getActCmdVelocity(); }
};
}  // namespace motion::core::ipo

namespace {

using namespace motion::core;
using namespace motion::core::job;
using ipo::JobObjKinChasing;
using ipo::JobObjKinChasingInspect;

constexpr double kDt = 0.002;

// A non-buffered command of two axes whose pose moves axis 0 at constant
// speed while the axis itself still stands behind.
struct Takeover {
  explicit Takeover(bool moduloAxis = false, bool unknownAxis = false) {
    for (int i = 0; i < 2; ++i) {
      auto& c = axes[i].cfg;
      c.setLimVelPos(1.0);
      c.setLimVelNeg(1.0);
      c.setLimAcc(5.0);
      c.setLimDec(5.0);
      c.setLimJerkAcc(100.0);
      c.setLimJerkDec(100.0);
      kin.names[i] = "c" + std::to_string(i);
      if (!(unknownAxis && i == 1)) objects.objects[kin.names[i]] = &axes[i];
      axsCfg.getRef().cfg[static_cast<std::size_t>(i)] = &c;
    }
    if (moduloAxis) {
      axes[1].cfg.setAxisModulo(true);
      axes[1].cfg.setAxisModuloValue(360.0);
    }
    axes[0].data.setIpoData(data::IpoAxsDataT{0.1, -0.2, 0.5, 0.0});
    axes[1].data.setIpoData(data::IpoAxsDataT{0.5, 0.0, 0.0, 0.0});
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(&objects);
    cmdPtr.set(&cmd);
    obj.set(&kin);
    kinData.set(&kin.data);
    pose.getRef().addAxes[0] = 0.0;
    pose.getRef().addAxes[1] = 0.5;
    ok = publishJobData(h, SectionNameList::g_cmdData, "t", cmdPtr) == 0u &&
         publishJobData(h, SectionNameList::g_objData, "t", obj) == 0u &&
         publishJobData(h, SectionNameList::g_objData, "t", kinData) == 0u &&
         publishJobData(h, SectionNameList::g_initPrep, "t", axsCfg) == 0u &&
         publishJobData(h, SectionNameList::g_calcPosACS, "t", target) == 0u &&
         publishJobData(h, SectionNameList::g_execGeometry, "t", pose) == 0u && job.registerOutputs(&h) == 0u &&
         job.registerInputs(&h) == 0u && job.addJobsToJoblist(&prep, JOBLIST_PREPARATION) == 0u &&
         job.addJobsToJoblist(&exec, JOBLIST_EXECUTION) == 0u;
  }
  ~Takeover() { motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr); }
  JobResult cycle() {
    pose.getRef().addAxes[0] += 0.3 * kDt;
    exec.resetJobListExecution();
    return exec.runAllJobs();
  }
  jobs_test::AxisDouble axes[2];
  jobs_test::ObjectsDouble objects;
  jobs_test::KinDouble kin;
  jobs_test::KinCmdDouble cmd{12};
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<data::IKinData*, ObjKinData___t> kinData;
  KinAxsCfgJD axsCfg;
  JobNamedType<cmd::KinPose, cmd::CmdKinPosition___t> target;
  JobNamedType<cmd::KinPose, IpoKinPos___t> pose;
  JobObjKinChasing job;
  JobList prep;
  JobList exec;
  bool ok{false};
};

class KinChasingTest : public testing_support::FpCleanTest {};

TEST_F(KinChasingTest, MovingAxesCaughtUpContinuouslyThenThePosePassesUnchanged) {
  // One chased axis: its chasing interpolator, owned by the job object.
  static_assert(std::is_same_v<decltype(JobObjKinChasing::SingleAxis::ipo), ipo::IIpo*>);
  auto t = std::make_unique<Takeover>();
  ASSERT_TRUE(t->ok);
  ASSERT_EQ(t->prep.runAllJobs(), 0u);
  ASSERT_EQ(JobObjKinChasingInspect::chasedAxes(t->job), 2u);
  double p = 0.1, v = -0.2, a = 0.5;  // the axis' state at the take-over
  int cycles = 0;
  // The list summary does not show that the job holds the command: its flag does.
  for (; cycles < 5000 && !t->job.allSyncd(); ++cycles) {
    ASSERT_EQ(t->cycle(), 0u);
    const double np = JobObjKinChasingInspect::ipoKinPos(t->job).addAxes[0];
    const double nv = (np - p) / kDt;
    const double na = (nv - v) / kDt;
    EXPECT_LE(std::fabs(nv), 1.0 + 1e-9) << cycles;
    if (cycles == 0) {
      // Continuous at the take-over: position and velocity go on from the axis' state.
      EXPECT_LE(std::fabs(np - (0.1 - 0.2 * kDt)), 5.0 * kDt * kDt) << cycles;
      EXPECT_LE(std::fabs(nv - v), (std::fabs(a) + 5.0) * kDt + 1e-9) << cycles;
    } else {
      EXPECT_LE(std::fabs(na), 5.0 * 1.05 + 1e-6) << cycles;
      if (cycles > 1 && !t->job.allSyncd()) {
        EXPECT_LE(std::fabs(na - a) / kDt, 100.0 * 1.05 + 1e-3) << cycles;
      }
    }
    p = np;
    v = nv;
    a = na;
  }
  ASSERT_TRUE(t->job.allSyncd()) << "not synchronised after " << cycles << " cycles";
  EXPECT_GT(cycles, 10);  // it had to catch up
  // From the first synchronised cycle on: the command's own pose.
  EXPECT_EQ(JobObjKinChasingInspect::ipoKinPos(t->job).addAxes, t->pose.get().addAxes);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(t->cycle(), 0u);
    EXPECT_EQ(JobObjKinChasingInspect::ipoKinPos(t->job).addAxes, t->pose.get().addAxes);
  }
}

// The braking pose moves each chased axis by the factor times its braking
// distance from its interpolated state; a still axis stays.
TEST_F(KinChasingTest, BrakePoseAddsEachAxisBrakingDistance) {
  auto t = std::make_unique<Takeover>();
  ASSERT_TRUE(t->ok);
  ASSERT_EQ(t->prep.runAllJobs(), 0u);
  cmd::KinPose pose;
  pose.addAxes[0] = 1.0;
  pose.addAxes[1] = 2.0;
  pose.addAxes[2] = 3.0;
  t->job.getBrakePos(pose, 1.3);
  const double d0 = CollisionAvoidance::getBrakingDistance(-0.2, 0.5, 5.0, 100.0);
  EXPECT_LT(d0, 0.0);
  EXPECT_DOUBLE_EQ(pose.addAxes[0], 1.0 + 1.3 * d0);
  EXPECT_EQ(pose.addAxes[1], 2.0);
  EXPECT_EQ(pose.addAxes[2], 3.0);
}

// The limits are the command's configuration of the axes (KinAxsCfg, which
// an option may have lowered), not the axis object's own.
TEST_F(KinChasingTest, LimitsAreTheCommandsAxisConfiguration) {
  auto t = std::make_unique<Takeover>();
  ASSERT_TRUE(t->ok);
  std::unique_ptr<cfg::IAxsCfg> lowered = t->axes[0].cfg.createDeepCopy();
  ASSERT_NE(lowered, nullptr);
  ASSERT_TRUE(lowered->setLimDec(2.0));
  t->axsCfg.getRef().cfg[0] = lowered.get();
  ASSERT_EQ(t->prep.runAllJobs(), 0u);
  cmd::KinPose pose;
  t->job.getBrakePos(pose, 1.0);
  EXPECT_DOUBLE_EQ(pose.addAxes[0], CollisionAvoidance::getBrakingDistance(-0.2, 0.5, 2.0, 100.0));
  EXPECT_NE(pose.addAxes[0], CollisionAvoidance::getBrakingDistance(-0.2, 0.5, 5.0, 100.0));
}

TEST_F(KinChasingTest, PreparationRefusesUnknownAndModuloAxes) {
  struct Case {
    const char* name;
    bool modulo, unknown;
    JobResult result;
  };
  for (const Case c : {Case{"modulo axis", true, false, 0xF0000004u}, Case{"unknown axis", false, true, 0xF0000004u},
                       Case{"plain axes", false, false, 0u}}) {
    auto t = std::make_unique<Takeover>(c.modulo, c.unknown);
    ASSERT_TRUE(t->ok) << c.name;
    EXPECT_EQ(t->prep.runAllJobs(), c.result) << c.name;
  }
}

// The refusal's trace names the axis and the job's own file.
TEST_F(KinChasingTest, PreparationRefusalsAreTracedWithTheAxis) {
  const struct {
    const char* name;
    bool modulo, unknown;
    const char* text;
  } cases[] = {
      {"modulo axis", true, false, "modulo axes are not allowed (right now). problem with axis c1"},
      {"unknown axis", false, true, "Did not find the axis c1."},
  };
  for (const auto& c : cases) {
    jobs_test::TraceCapture traces;
    auto t = std::make_unique<Takeover>(c.modulo, c.unknown);
    ASSERT_TRUE(t->ok) << c.name;
    EXPECT_EQ(t->prep.runAllJobs(), 0xF0000004u) << c.name;
    const jobs_test::TraceCapture::Line* line = traces.find(c.text);
    ASSERT_NE(line, nullptr) << c.name;
    EXPECT_EQ(line->file, "job_obj_kin_chasing") << c.name;
  }
}

// An axis adapted to the drive's safety mode: a limited speed bounds its
// velocity, a safe hold gives it none; other axes and modes keep theirs.
TEST_F(KinChasingTest, DriveSafetyModeBoundsAnAdaptedAxis) {
  auto t = std::make_unique<Takeover>();
  ASSERT_TRUE(t->ok);
  const struct {
    data::DriveSafetyOperationMode mode;
    bool adapt;
    double velocity;
  } cases[] = {
      {data::SOM_NORMAL_MODE, true, 1.0},       {data::SOM_SAFE_LIMITED_SPEED, true, 0.05},
      {data::SOM_SAFE_HOLD, true, 0.0},         {data::SOM_SAFE_LIMITED_SPEED, false, 1.0},
      {data::SOM_SAFE_HOLD, false, 1.0},
  };
  for (const auto& c : cases) {
    t->kin.data.setDriveSLSOperationMode(c.mode);
    EXPECT_EQ(t->job.getVelAxsIpoEff(1.0, 0.05, c.adapt), c.velocity) << c.mode << " " << c.adapt;
  }

  // While a safe hold lasts, the adapted axis' chasing interpolator gets
  // the actual command velocity 0 in every cycle, the other axis its limit.
  ASSERT_TRUE(t->axes[0].cfg.setEnabledForAdaptToDriveSLS(true));
  ASSERT_TRUE(t->axes[0].cfg.setLimVelForDriveSLS(0.05));
  t->kin.data.setDriveSLSOperationMode(data::SOM_SAFE_HOLD);
  ASSERT_EQ(t->prep.runAllJobs(), 0u);
  ASSERT_EQ(JobObjKinChasingInspect::chasedAxes(t->job), 2u);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(t->cycle(), 0u);
    ASSERT_FALSE(t->job.allSyncd()) << "cycle " << i;
    EXPECT_EQ(JobObjKinChasingInspect::actVelocity(t->job, 0), 0.0) << "cycle " << i;
    EXPECT_EQ(JobObjKinChasingInspect::actVelocity(t->job, 1), 1.0) << "cycle " << i;
  }
  // A limited speed bounds it; the normal mode gives it back its limit.
  t->kin.data.setDriveSLSOperationMode(data::SOM_SAFE_LIMITED_SPEED);
  ASSERT_EQ(t->cycle(), 0u);
  ASSERT_FALSE(t->job.allSyncd());
  EXPECT_EQ(JobObjKinChasingInspect::actVelocity(t->job, 0), 0.05);
  t->kin.data.setDriveSLSOperationMode(data::SOM_NORMAL_MODE);
  ASSERT_EQ(t->cycle(), 0u);
  ASSERT_FALSE(t->job.allSyncd());
  EXPECT_EQ(JobObjKinChasingInspect::actVelocity(t->job, 0), 1.0);
}

TEST_F(KinChasingTest, WithoutAxesThePosePassesAtOnce) {
  auto t = std::make_unique<Takeover>();
  ASSERT_TRUE(t->ok);
  for (auto& n : t->kin.names) n.clear();
  ASSERT_EQ(t->prep.runAllJobs(), 0u);
  EXPECT_EQ(JobObjKinChasingInspect::chasedAxes(t->job), 0u);
  EXPECT_EQ(t->cycle(), 0u);
  EXPECT_TRUE(t->job.allSyncd());
  EXPECT_EQ(JobObjKinChasingInspect::ipoKinPos(t->job).addAxes, t->pose.get().addAxes);
}

}  // namespace
