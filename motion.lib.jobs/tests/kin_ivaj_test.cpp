#include "motion/core/ipo/ivaj/job_obj_kin_ivaj.h"

#include <gtest/gtest.h>

#include <random>

#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/job/job_list.h"
#include "motion/core/look_ahead.h"
#include "ivaj_cmd.h"
#include "path_dyn_fixture.h"
#include "testing/fp_guard.h"
#include "test_access.h"
#include "trace_capture.h"

namespace {

using namespace motion::core;
using ipo::JobObjKinIVAJ;
using job::SectionNameList;
using jobs_test::AxisCfgs;
using jobs_test::AxisLimits;
using jobs_test::AxisPath;
using jobs_test::IvajCmd;
using jobs_test::PathCmd;

constexpr double kDt = 0.002;

struct CycleStats {
  std::size_t cycles = 0;
  bool finished = false;
  job::JobResult error = 0;
  double endWay = 0.0;
  double endVel = 0.0;
  double pathVelOverZone = 0.0;  // largest v / zone velocity limit
  double axisVel = 0.0;          // largest |axis velocity| / limit
  double axisAcc = 0.0;
  double axisJrk = 0.0;
};

// Runs the execution cycle by cycle; axis derivatives by finite
// differences of the joint values over the cycle.
CycleStats run(IvajCmd& c, std::size_t maxCycles = 200000) {
  CycleStats st;
  const AxisPath& p = c.cmd.path;
  std::vector<std::array<double, 16>> q(1);
  p.joints(0.0, q[0].data());
  double vPrev[16] = {}, aPrev[16] = {};
  for (std::size_t k = 0; k < maxCycles; ++k) {
    c.kin.remaining = kDt;
    const job::JobResult r = c.job.ivajExecutionJob();
    if (isMotionFailure(r)) {
      st.error = r;
      return st;
    }
    ++st.cycles;
    const double s = job::TestAccess::getInterpolatedLength(c.job);
    const double v = job::TestAccess::getIpoKinVel(c.job);
    const ipo::Zone* z = nullptr;
    for (std::uint64_t i = 0; i < job::TestAccess::size(job::TestAccess::zoneManager(c.job)); ++i) {
      z = job::TestAccess::zoneManager(c.job).getZoneOfCmd(i);
      if (s <= z->limits.wayEnd + 1e-12) break;
    }
    st.pathVelOverZone = std::max(st.pathVelOverZone, v / z->limits.velMax);
    std::array<double, 16> now{};
    p.joints(std::min(s, p.length), now.data());
    for (std::size_t a = 0; a < p.axes; ++a) {
      const double av = (now[a] - q.back()[a]) / kDt;
      const double aa = (av - vPrev[a]) / kDt;
      const double aj = (aa - aPrev[a]) / kDt;
      const cfg::IAxsCfg& lim = *c.axes.record.cfg[a];
      st.axisVel = std::max(st.axisVel, std::fabs(av) / lim.getLimVelPos());
      st.axisAcc = std::max(st.axisAcc, std::fabs(aa) / std::max(lim.getLimAcc(), lim.getLimDec()));
      if (k >= 2) st.axisJrk = std::max(st.axisJrk, std::fabs(aj) / std::max(lim.getLimJerkAcc(), lim.getLimJerkDec()));
      vPrev[a] = av;
      aPrev[a] = aa;
    }
    q.back() = now;
    if (r == job::JOB_FINISHED) {
      st.finished = true;
      st.endWay = s;
      st.endVel = v;
      return st;
    }
  }
  return st;
}

cmd::DynamicLimitsT cmdLimits(double vel) {
  cmd::DynamicLimitsT l;
  l.vel = vel;
  l.acc = 10.0;
  l.dec = 10.0;
  l.jerkAcc = 200.0;
  l.jerkDec = 200.0;
  return l;
}

class KinIvajTest : public testing_support::FpCleanTest {};

TEST_F(KinIvajTest, SeededScaraCirclesAndLinesKeepTheirLimits) {
  std::mt19937_64 rng(6767);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double worstZone = 0, worstVel = 0;
  double worstAcc[2] = {0, 0}, worstJrk[2] = {0, 0};  // circles, lines
  std::size_t zonesSeen = 0;
  for (int round = 0; round < 24; ++round) {
    AxisPath path;
    std::vector<AxisLimits> lim;
    if (round % 2 == 0) {
      path = jobs_test::scaraCircle(0.3, 0.25, {0.3 + 0.05 * u(rng), 0.05 * u(rng)}, 0.05 + 0.1 * u(rng),
                                    6.28 * u(rng), 0.5 + 4.0 * u(rng));
      lim = {{1.0 + u(rng), 6.0, 6.0, 60.0, 60.0}, {1.5 + u(rng), 8.0, 8.0, 80.0, 80.0}};
    } else {
      const Eigen::Vector3d a(u(rng), u(rng), u(rng));
      path = jobs_test::cartesianLine(a, a + Eigen::Vector3d(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5));
      lim = {{0.2 + u(rng), 2 + u(rng), 2 + u(rng), 40, 40},
             {0.2 + u(rng), 2 + u(rng), 2 + u(rng), 40, 40},
             {0.2 + u(rng), 2 + u(rng), 2 + u(rng), 40, 40}};
    }
    IvajCmd c(path, lim, cmdLimits(2.0));
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.prepare(), job::JOB_OK) << round;
    zonesSeen += job::TestAccess::size(job::TestAccess::zoneManager(c.job));
    const CycleStats st = run(c);
    ASSERT_EQ(st.error, 0u) << round << std::hex << " 0x" << st.error;
    ASSERT_TRUE(st.finished) << round;
    EXPECT_NEAR(st.endWay, path.length, 1e-9) << round;
    EXPECT_NEAR(st.endVel, 0.0, 1e-9) << round;
    worstZone = std::max(worstZone, st.pathVelOverZone);
    worstVel = std::max(worstVel, st.axisVel);
    worstAcc[round % 2] = std::max(worstAcc[round % 2], st.axisAcc);
    worstJrk[round % 2] = std::max(worstJrk[round % 2], st.axisJrk);
  }
  EXPECT_GT(zonesSeen, 24u) << "the circles need more than one zone";
  // The path never runs faster than its zone allows, and no axis faster
  // than its limit beyond what sampling the constraints at zone ends misses.
  EXPECT_LE(worstZone, 1.0 + 1e-6);
  EXPECT_LE(worstVel, 1.02);
  // On a line the path limits are the axis limits.
  EXPECT_LE(worstAcc[1], 1.0 + 1e-6);
  EXPECT_LE(worstJrk[1], 1.0 + 1e-6);
  // On a curve the constraints bound the centripetal part (d2 v^2) and the
  // tangential part (d1 a) each by the axis limit, so their sum may reach
  // twice the limit; the jerk's three parts likewise.
  EXPECT_LE(worstAcc[0], 2.0 * 1.02);
  EXPECT_LE(worstJrk[0], 3.0 * 1.02);
  std::printf("worst: v/zone %.5f axis v %.4f; circles a %.4f j %.4f; lines a %.4f j %.4f\n", worstZone, worstVel,
              worstAcc[0], worstJrk[0], worstAcc[1], worstJrk[1]);
}

class FeedGroupStub : public job::IJobObjFeedGroup {
 public:
  job::JobResult stripKinPose(cmd::KinPose&) override { return 0; }
  job::JobResult checkPartOfFeedGroup(bool& part, job::KinPoseSubset) const override { return part = true, 0u; }
  job::JobResult overwriteFeedGroup(job::FeedGroup) override { return 0; }
  job::JobResult addToFeedGroup(job::KinPoseSubset) override { return 0; }
  job::JobResult mergeFeedGroupToKinPoseInfo(cmd::KinPoseInfo&) const override { return 0; }
  void setFlagExtendedFG(bool e) override { extended = e; }
  bool getFlagExtendedFG() const override { return extended; }
  void setFactorExtendedFG(double f) override { factor = f; }
  double getFactorExtendedFG() const override { return factor; }
  bool extended = true;
  double factor = 0.0;
};

const std::vector<AxisLimits> kFastAxes = {{1e4, 1e5, 1e5, 1e6, 1e6}, {1e4, 1e5, 1e5, 1e6, 1e6}, {1e4, 1e5, 1e5, 1e6, 1e6}};

TEST_F(KinIvajTest, APathWithoutLengthFinishesInItsFirstCycle) {
  IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {5e-9, 0, 0}), kFastAxes, cmdLimits(2.0));
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.job.rawIpoJob(), job::JOB_OK);
  EXPECT_TRUE(job::TestAccess::noMotion(c.job));
  EXPECT_EQ(job::TestAccess::getPublishedLimits(c.job).vel, 2.0) << "input limits published unchanged";
  EXPECT_EQ(job::TestAccess::getPublishedLimits(c.job).jerkAcc, 200.0);
  const int runs = c.cmd.geometryRuns;
  EXPECT_EQ(c.job.ivajPrepareJob(), job::JOB_OK);
  EXPECT_EQ(c.job.ivajPhaseEndCondJob(), job::JOB_OK);
  EXPECT_EQ(c.cmd.geometryRuns, runs) << "no zone calculation";
  c.kin.remaining = kDt;
  EXPECT_EQ(c.job.ivajExecutionJob(), job::JOB_FINISHED);
  EXPECT_EQ(job::TestAccess::getIpoKinVel(c.job), 0.0);
  EXPECT_EQ(job::TestAccess::getIpoKinAcc(c.job), 0.0);
  EXPECT_EQ(job::TestAccess::getIpoKinJrk(c.job), 0.0);
  EXPECT_EQ(job::TestAccess::getInterpolatedLength(c.job), 5e-9);
  EXPECT_EQ(c.kin.remaining, 0.0) << "the whole cycle consumed";
  EXPECT_EQ(c.kin.data.getIpoAdditionalData().distToTarget, 0.0);
}

// A length that is no number or infinite is no path without length: the
// preparation fails (the job list answers a raised flag with its own code).
TEST_F(KinIvajTest, APathLengthThatIsNotFiniteFailsThePreparation) {
  for (const double length : {std::nan(""), static_cast<double>(INFINITY)}) {
    IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.3, 0, 0}), kFastAxes, cmdLimits(2.0));
    ASSERT_TRUE(c.ok);
    c.cmd.geometry.length = length;
    job::JobList list;
    ASSERT_EQ(c.job.addJobsToJoblist(&list, job::JOBLIST_PREPARATION), 0u);
    const job::JobResult r = list.runAllJobs();
    EXPECT_TRUE(isMotionFailure(r)) << length << std::hex << " 0x" << r;
    EXPECT_EQ(list.getErrJobName(), "JobObjKinIVAJ::rawIpoJob()") << length;
    EXPECT_FALSE(job::TestAccess::noMotion(c.job)) << length;
  }
}

// Input limits as given to the zone calculation: jerks of 0 become 100000,
// an extended feed group divides by its factor, a factor of 0 gives the
// fixed fall-back limits.
TEST_F(KinIvajTest, CommandLimitsBeforeTheZones) {
  const struct {
    const char* what;
    cmd::DynamicLimitsT in;
    bool feedGroup;
    double factor;
    double vel, acc, jrk;
  } cases[] = {
      {"jerks of 0", {2.0, 10.0, 10.0, 0.0, 0.0}, false, 0, 2.0, 10.0, 100000.0},
      {"feed group factor 2", {2.0, 10.0, 10.0, 200.0, 200.0}, true, 2.0, 1.0, 5.0, 100.0},
      {"feed group factor 0", {2.0, 10.0, 10.0, 200.0, 200.0}, true, 0.0, 1000.0, 10000.0, 100000.0},
  };
  for (const auto& k : cases) {
    IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}), kFastAxes, k.in);
    FeedGroupStub fg;
    fg.factor = k.factor;
    job::FeedGroupPtrJD fgPtr{&fg};
    if (k.feedGroup) {
      ASSERT_EQ(publishJobData(c.cmd.handler, SectionNameList::g_cmdData, "test", fgPtr), 0u);
      ASSERT_EQ(c.job.registerInputs(&c.cmd.handler), 0u);
    }
    c.kin.cycleTime = 1e-6;  // the cycle time caps nothing here
    ASSERT_EQ(c.job.rawIpoJob(), job::JOB_OK) << k.what;
    const job::ZoneLimits& l = job::TestAccess::cmdLimits(c.job);
    EXPECT_DOUBLE_EQ(l.vel, k.vel) << k.what;
    EXPECT_DOUBLE_EQ(l.acc, k.acc) << k.what;
    EXPECT_DOUBLE_EQ(l.jrkAcc, k.jrk) << k.what;
    EXPECT_DOUBLE_EQ(l.jrkDec, k.jrk) << k.what;
    EXPECT_EQ(job::TestAccess::getPublishedLimits(c.job).jerkAcc, job::TestAccess::zoneManager(c.job).getFirstZoneOfCmd()->limits.jrkAccMax)
        << "published limits are the first zone's";
    // Every zone carries the command's own limits, however it was split.
    auto& zones = job::TestAccess::zoneManager(c.job);
    for (std::uint64_t i = 0; zones.getZoneOfCmd(i) != nullptr; ++i) {
      const ipo::ZoneLimits& own = zones.getZoneOfCmd(i)->cmdLimits;
      EXPECT_EQ(own.vel, l.vel) << k.what << " zone " << i;
      EXPECT_EQ(own.acc, l.acc) << k.what << " zone " << i;
      EXPECT_EQ(own.dec, l.dec) << k.what << " zone " << i;
      EXPECT_EQ(own.jrkAcc, l.jrkAcc) << k.what << " zone " << i;
      EXPECT_EQ(own.jrkDec, l.jrkDec) << k.what << " zone " << i;
    }
  }
}

// The first cycle starts from the kinematics' last interpolated state only
// when a transition velocity of at least 1e-6 is given.
TEST_F(KinIvajTest, FirstCycleStartState) {
  const struct {
    bool transition;
    double transitionStart;
    bool requested;
    double requestedVel;
    double vMin, vMax;  // velocity after the first cycle
  } cases[] = {
      {true, 0.5, false, 0, 0.49, 0.51},
      {true, 5e-7, false, 0, 0.0, 1e-3},
      {true, 5e-7, true, 0.3, 0.29, 0.31},
      {false, 0, true, 0.3, 0.29, 0.31},
      {false, 0, false, 0, 0.0, 1e-3},
  };
  for (const auto& k : cases) {
    IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}), kFastAxes, cmdLimits(2.0));
    job::CmdTransitionLimitJD trans{job::CmdTransitionLimitT{k.transitionStart, 0.0}};
    job::RequestedPathVelStartJD req{k.requestedVel};
    if (k.transition) publishJobData(c.cmd.handler, SectionNameList::g_cmdData, "test", trans);
    if (k.requested) publishJobData(c.cmd.handler, SectionNameList::g_cmdData, "test", req);
    ASSERT_EQ(c.job.registerInputs(&c.cmd.handler), 0u);
    data::IpoKinDataT last;
    last.vel = k.transitionStart;
    c.kin.data.setIpoData(last);
    ASSERT_EQ(c.prepare(), job::JOB_OK);
    c.kin.remaining = kDt;
    ASSERT_EQ(c.job.ivajExecutionJob(), job::JOB_OK);
    EXPECT_GE(job::TestAccess::getIpoKinVel(c.job), k.vMin) << k.transitionStart << " " << k.requestedVel;
    EXPECT_LE(job::TestAccess::getIpoKinVel(c.job), k.vMax) << k.transitionStart << " " << k.requestedVel;
  }
}

// The published time to target is the time the move still needs: in every
// cycle the time from start and the time to target add up to the move's
// whole duration, up to the interpolator's own estimate (rougher where the
// jerk phases never reach the acceleration), and it is 0 in the last cycle.
// (Time still needed less time since the start would fall to 0 halfway.)
TEST_F(KinIvajTest, TimeToTargetIsTheTimeTheMoveStillNeeds) {
  const struct {
    const char* what;
    double length;
    cmd::DynamicLimitsT limits;
    double tolerance;  // s, or as a share of the whole move when below 0
  } cases[] = {
      {"cruise at the command velocity", 0.5, cmdLimits(0.2), 2.0 * kDt},
      {"no cruise: too short for the velocity", 0.02, cmdLimits(2.0), 2.0 * kDt},
      {"constant acceleration phases", 2.0, {1.0, 2.0, 2.0, 200.0, 200.0}, 2.0 * kDt},
      {"jerk-limited throughout", 0.3, {1.0, 10.0, 10.0, 20.0, 20.0}, -0.2},
  };
  for (const auto& k : cases) {
    IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {k.length, 0, 0}), kFastAxes, k.limits);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.prepare(), job::JOB_OK) << k.what;
    std::vector<data::IpoKinAdditionalDataT> seen;
    job::JobResult r = job::JOB_OK;
    while (r == job::JOB_OK && seen.size() < 100000) {
      c.kin.remaining = kDt;
      r = c.job.ivajExecutionJob();
      seen.push_back(c.kin.data.getIpoAdditionalData());
    }
    ASSERT_EQ(r, job::JOB_FINISHED) << k.what;
    ASSERT_GT(seen.size(), 10u) << k.what;
    // The move ends within its last cycle, before the part it left unused.
    const double whole = seen.back().timeFromStart - c.kin.remaining;
    EXPECT_EQ(seen.back().timeToTarget, 0.0) << k.what;
    const double tolerance = k.tolerance > 0.0 ? k.tolerance : -k.tolerance * whole;
    double worst = 0.0;
    for (const data::IpoKinAdditionalDataT& a : seen) {
      worst = std::max(worst, std::fabs(a.timeFromStart + a.timeToTarget - whole));
    }
    EXPECT_LT(worst, tolerance) << k.what << ": " << seen.size() << " cycles, " << whole << " s";
  }
}

TEST_F(KinIvajTest, FailuresReachTheDiagnosis) {
  IvajCmd c(jobs_test::scaraCircle(0.3, 0.25, {0.32, 0.02}, 0.1, 0.3, 3.0), kFastAxes, cmdLimits(2.0));
  c.cmd.geometry.length = c.cmd.path.length + 1.0;  // the geometry list fails beyond the path
  EXPECT_EQ(c.job.rawIpoJob(), job::JOB_E_STEP_FAILED);
  EXPECT_EQ(c.kin.diag.getMainDiagCode(), 0x090F2014u);
  EXPECT_EQ(c.kin.diag.getDetailedDiagCode(), 0x0C560124u);

  IvajCmd d(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}), kFastAxes, cmdLimits(2.0));
  d.cmd.geometry.lengthResult = 0xF0000123u;
  EXPECT_EQ(d.job.rawIpoJob(), 0xF0000123u) << "the geometry's failure unchanged";
}

// An orientation move caps the path velocity at what the orientation limit
// allows over the orientation length; an orientation length of 0 caps
// nothing (and divides by nothing).
TEST_F(KinIvajTest, AnOrientationMoveLowersTheVelocityLimit) {
  const struct {
    const char* what;
    bool oriMove;
    double oriLength;
    double vel;
  } cases[] = {
      {"orientation as long as the path", true, 0.5, 0.5},
      {"orientation twice as long", true, 1.0, 0.25},
      {"orientation short: the command velocity stays", true, 0.05, 2.0},
      {"orientation length 0", true, 0.0, 2.0},
      {"no orientation move", false, 1.0, 2.0},
  };
  for (const auto& k : cases) {
    IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}), kFastAxes, cmdLimits(2.0));
    ASSERT_TRUE(c.ok);
    ASSERT_TRUE(c.kin.cfg.setRot2LinConversionFactor(0.1));
    ASSERT_TRUE(c.kin.cfg.setOriLimVel(5.0));  // r * w = 0.5 m/s
    c.cmd.geometry.oriMove = k.oriMove;
    c.cmd.geometry.oriLength = k.oriLength;
    c.kin.cycleTime = 1e-6;  // the cycle time caps nothing here
    ASSERT_EQ(c.job.rawIpoJob(), job::JOB_OK) << k.what;
    EXPECT_DOUBLE_EQ(job::TestAccess::cmdLimits(c.job).vel, k.vel) << k.what;
    EXPECT_LE(job::TestAccess::getPublishedLimits(c.job).vel, k.vel * (1.0 + 1e-12)) << k.what;
  }
}

// A geometry container that holds no geometry fails each job with the null
// code instead of being called; a copy of the interpolator plans no distance.
TEST_F(KinIvajTest, NoGeometryFailsEveryJob) {
  IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}), kFastAxes, cmdLimits(2.0));
  ASSERT_TRUE(c.ok);
  c.cmd.geoPtr.set(nullptr);
  EXPECT_EQ(c.job.rawIpoJob(), job::JOB_E_NULL);
  EXPECT_EQ(c.job.ivajPrepareJob(), job::JOB_E_NULL);
  c.kin.remaining = kDt;
  EXPECT_EQ(c.job.ivajExecutionJob(), job::JOB_E_NULL);
  EXPECT_EQ(c.kin.remaining, kDt) << "no cycle time consumed";
  cmd::KinPose pose;
  EXPECT_FALSE(c.job.calcAxesPosForRawIpo(0.1, pose));
  std::unique_ptr<ipo::IIpo> copy(c.job.getIpoCopy());
  ASSERT_NE(copy, nullptr);
}

// Limits go to the zone calculation and the interpolator as given: the
// interpolator refuses the ones it cannot move with in its own step, with
// its diagnosis; the others move. Limits that are no number, or an endless
// velocity, raise a flag in the zone calculation, which the job list
// answers with its own code.
TEST_F(KinIvajTest, CommandLimitsTheInterpolatorRefusesFailItsStep) {
  const double nan = std::nan("");
  const struct {
    const char* what;
    cmd::DynamicLimitsT in;
    job::JobResult raw;  // not 0: a flag the job list answers
    job::JobResult prep, phase;  // the phase-end job runs after a good preparation
    const char* diag;
  } cases[] = {
      {"command velocity NaN", {nan, 10, 10, 200, 200}, 1, 0, 0, nullptr},
      {"command velocity infinite", {INFINITY, 10, 10, 200, 200}, 1, 0, 0, nullptr},
      {"command acceleration NaN", {1.0, nan, 10, 200, 200}, 1, 0, 0, nullptr},
      {"command deceleration NaN", {1.0, 10, nan, 200, 200}, 1, 0, 0, nullptr},
      {"command jerk NaN", {1.0, 10, 10, 200, nan}, 1, 0, 0, nullptr},
      {"command velocity 0", {0.0, 10, 10, 200, 200}, 0, 0xF0000004u, 0, "prepare() returns with result: "},
      {"command deceleration 0", {1.0, 10, 0, 200, 200}, 0, 0xF0000004u, 0, "prepare() returns with result: "},
      {"command acceleration 0", {1.0, 0, 10, 200, 200}, 0, 0, 0xF0000004u, "calcPhaseEndCond() returns with result: "},
      {"command acceleration negative", {1.0, -10, 10, 200, 200}, 0, 0, 0xF0000004u,
       "calcPhaseEndCond() returns with result: "},
      {"command jerk infinite", {1.0, 10, 10, INFINITY, 200}, 0, 0, 0, nullptr},
      {"command acceleration infinite", {1.0, INFINITY, 10, 200, 200}, 0, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    IvajCmd k(jobs_test::cartesianLine({0, 0, 0}, {0.3, 0.4, 0}), kFastAxes, c.in);
    ASSERT_TRUE(k.ok);
    if (c.raw != 0) {
      job::JobList list;
      ASSERT_EQ(k.job.addJobsToJoblist(&list, job::JOBLIST_PREPARATION), 0u);
      const job::JobResult r = list.runAllJobs();
      EXPECT_GE(r, 0xF0000010u) << c.what << std::hex << " 0x" << r;
      EXPECT_LE(r, 0xF0000013u) << c.what << std::hex << " 0x" << r;
      EXPECT_EQ(list.getErrJobName(), "JobObjKinIVAJ::rawIpoJob()") << c.what;
      continue;
    }
    EXPECT_EQ(k.job.rawIpoJob(), 0u) << c.what;
    const job::JobResult prep = k.job.ivajPrepareJob();
    EXPECT_EQ(prep, c.prep) << c.what;
    if (prep == 0) {
      EXPECT_EQ(k.job.ivajPhaseEndCondJob(), c.phase) << c.what;
    }
    if (c.diag != nullptr) {
      EXPECT_EQ(k.kin.diag.getMainDiagCode(), 0x090F2022u) << c.what;
      EXPECT_EQ(k.kin.diag.getDescription().rfind(c.diag, 0), 0u) << c.what << ": " << k.kin.diag.getDescription();
      continue;
    }
    job::JobResult r = job::JOB_OK;
    for (int i = 0; i < 100000 && r == job::JOB_OK; ++i) {
      k.kin.remaining = kDt;
      r = k.job.ivajExecutionJob();
    }
    EXPECT_EQ(r, job::JOB_FINISHED) << c.what;
    EXPECT_NEAR(job::TestAccess::getInterpolatedLength(k.job), 0.5, 1e-9) << c.what;
  }
}

// A command acceleration of 0 goes to the zone calculation as given, which
// then leaves its limits as they are: whatever start velocity the command
// has, the preparation fails and no move is left for the cycle.
TEST_F(KinIvajTest, ACommandAccelerationOfZeroIsNeverPrepared) {
  const struct {
    const char* what;
    bool requested;
    bool transition;
    double vStart;
  } cases[] = {
      {"from standstill", false, false, 0.0},
      {"requested start velocity", true, false, 0.5},
      {"start velocity of the transition", false, true, 0.5},
  };
  for (const auto& k : cases) {
    IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.3, 0.4, 0}), kFastAxes, cmd::DynamicLimitsT{1.0, 0.0, 10.0, 200.0, 200.0});
    ASSERT_TRUE(c.ok) << k.what;
    job::RequestedPathVelStartJD req{k.vStart};
    job::CmdTransitionLimitJD trans{job::CmdTransitionLimitT{k.vStart, 0.0}};
    if (k.requested) {
      ASSERT_EQ(publishJobData(c.cmd.handler, SectionNameList::g_cmdData, "test", req), 0u);
    }
    if (k.transition) {
      ASSERT_EQ(publishJobData(c.cmd.handler, SectionNameList::g_cmdData, "test", trans), 0u);
    }
    ASSERT_EQ(c.job.registerInputs(&c.cmd.handler), 0u) << k.what;
    job::JobList list;
    ASSERT_EQ(c.job.addJobsToJoblist(&list, job::JOBLIST_PREPARATION), 0u);
    const job::JobResult r = list.runAllJobs();
    EXPECT_TRUE(isMotionFailure(r)) << k.what << std::hex << " 0x" << r;
  }
}

// The look-ahead's answers as the phase-end job passes them on.
class ScriptedLookAhead : public LookAhead {
 public:
  ScriptedLookAhead() : LookAhead(nullptr) {}
  void init(cmd::ICmd*) override {}
  std::uint32_t requireAndGetData(std::vector<job::IJobDataHandler*>&, std::uint64_t count, cmd::ICmd*) override {
    asked = count;
    return answer;
  }
  std::uint32_t answer = 0;
  std::uint64_t asked = 0;
};

class LookAheadKin : public jobs_test::KinDouble {
 public:
  LookAhead* getLookAhead() override { return &la; }
  ScriptedLookAhead la;
};

TEST_F(KinIvajTest, PhaseEndConditionsWaitForTheLookAhead) {
  const struct {
    std::uint32_t answer;
    job::JobResult result;
  } cases[] = {{0, 0}, {0x104, 0}, {0xF000000Cu, 0}, {0x102, 0x102}, {0x10B, 0x10B}, {0xF000000Bu, 0xF000000Bu}};
  for (const auto& c : cases) {
    IvajCmd k(jobs_test::cartesianLine({0, 0, 0}, {0.3, 0.4, 0}), kFastAxes, cmdLimits(2.0));
    LookAheadKin kin;
    k.objPtr.set(&kin);
    ASSERT_EQ(k.job.registerInputs(&k.cmd.handler), 0u);
    ASSERT_EQ(k.job.rawIpoJob(), job::JOB_OK);
    ASSERT_EQ(k.job.ivajPrepareJob(), job::JOB_OK);
    kin.la.answer = c.answer;
    EXPECT_EQ(k.job.ivajPhaseEndCondJob(), c.result) << std::hex << c.answer;
    EXPECT_EQ(kin.la.asked, 5u) << "up to five following commands";
    if (c.result == job::JOB_LOOKAHEAD_REQUIRED) {
      kin.la.answer = 0;
      EXPECT_EQ(k.job.ivajPhaseEndCondJob(), job::JOB_OK) << "run again once the followers are there";
    }
  }
}

// Other jobs evaluate a copy of the interpolator at absolute times.
TEST_F(KinIvajTest, InterpolatorCopyForOtherJobs) {
  IvajCmd k(jobs_test::scaraCircle(0.3, 0.25, {0.32, 0.02}, 0.1, 0.3, 2.0), kFastAxes, cmdLimits(0.5));
  ASSERT_EQ(k.prepare(), job::JOB_OK);
  std::unique_ptr<ipo::IIpo> copy(k.job.getIpoCopy());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->toIVAJ(), nullptr);
  copy->toIVAJ()->setZoneManager(&job::TestAccess::zoneManager(k.job));
  ASSERT_FALSE(isMotionFailure(copy->prepare()));
  ASSERT_FALSE(isMotionFailure(copy->toIVAJ()->calcPhaseEndCond()));
  ASSERT_EQ(k.job.prepareAbs(copy.get()), job::JOB_OK);
  double last = -1.0;
  for (int i = 0; i <= 20; ++i) {
    double way = 0, vel = 0, acc = 0, jrk = 0;
    const job::JobResult r = k.job.executeAbs(copy.get(), 0.1 * i, &way, &vel, &acc, &jrk);
    ASSERT_FALSE(isMotionFailure(r)) << std::hex << r;
    EXPECT_GE(way, last) << "the way grows with the time";
    EXPECT_LE(vel, 0.5 + 1e-9);
    last = way;
  }
  EXPECT_EQ(k.job.executeAbs(nullptr, 0, nullptr, nullptr, nullptr, nullptr), job::JOB_E_NULL);
}

TEST_F(KinIvajTest, JobListsAndPublications) {
  IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}), kFastAxes, cmdLimits(2.0));
  const struct {
    job::JobListTypes type;
    MotionResult result;
  } lists[] = {{job::JOBLIST_PREPARATION, 0}, {job::JOBLIST_EXECUTION, 0}, {job::JOBLIST_PRE_EXECUTION, 0xF0000007u},
               {static_cast<job::JobListTypes>(3), 0xF000000Fu}, {static_cast<job::JobListTypes>(9), 0xF000000Fu},
               {static_cast<job::JobListTypes>(10), 0xF0000007u}};
  for (const auto& l : lists) {
    job::JobList list;
    EXPECT_EQ(c.job.addJobsToJoblist(&list, l.type), l.result) << l.type;
  }
  EXPECT_EQ(c.job.addJobsToJoblist(nullptr, job::JOBLIST_EXECUTION), job::JOB_E_NULL);
  EXPECT_EQ(c.job.getJobString(), "ipoIVAJ(vel=2.000000,acc=10.000000,dec=10.000000,jrkAcc=200.000000,jrkDec=200.000000)");
  const job::ZoneMgrJD* mgr = nullptr;
  ASSERT_EQ(job::readJobData(c.cmd.handler, SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT, "test", mgr), 0u);
  EXPECT_EQ(mgr->get(), &job::TestAccess::zoneManager(c.job));
  std::unique_ptr<JobObjKinIVAJ> clone(c.job.createNew());
  ASSERT_NE(clone, nullptr);
  EXPECT_STREQ(clone->getID(), "motion::core::ipo::JobObjKinIVAJ");
  EXPECT_FALSE(clone->copyToInsertCmd());
}

// Each failing step leaves its own diagnosis with the interpolator's result,
// and the zone calculation's start is traced with the command and the length.
TEST_F(KinIvajTest, TracesAndDiagnosesNameTheirStep) {
  {
    IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}), kFastAxes, cmdLimits(2.0));
    job::RequestedPathVelStartJD req{0.25};
    ASSERT_EQ(publishJobData(c.cmd.handler, SectionNameList::g_cmdData, "test", req), 0u);
    ASSERT_EQ(c.job.registerInputs(&c.cmd.handler), 0u);
    c.cmd.frame.id = 42;
    jobs_test::TraceCapture traces;
    ASSERT_EQ(c.job.rawIpoJob(), job::JOB_OK);
    const auto* line = traces.find("RawIpoIVAJ start");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text, "Cmd 42: RawIpoIVAJ start; IpoLength 5.000e+02 mm; pathStartVel 2.500e-01 m/s");
    EXPECT_EQ(line->mainCode, TRACE_MESSAGE_MAIN_CODE);
    EXPECT_EQ(line->file, "job_obj_kin_ivaj");
  }
  // The interpolator's "no zones" answer, as the diagnosis prints it.
  const int noZones = static_cast<int>(ipo::IVAJ_E_POINTER);
  const struct {
    const char* what;
    job::JobResult (*run)(IvajCmd&);
    std::uint32_t main, detail;
    std::string text;
  } cases[] = {
      {"zone creation fails",
       [](IvajCmd& c) {
         c.cmd.geometry.length = c.cmd.path.length + 1.0;  // the geometry list fails beyond the path
         return c.job.rawIpoJob();
       },
       0x090F2014u, 0x0C560124u, "createZones() returns error"},
      {"preparation without zones", [](IvajCmd& c) { return c.job.ivajPrepareJob(); }, 0x090F2022u, 0x0C5604C0u,
       "prepare() returns with result: " + std::to_string(noZones)},
      {"phase-end conditions without zones", [](IvajCmd& c) { return c.job.ivajPhaseEndCondJob(); }, 0x090F2022u,
       0x0C5604C0u, "calcPhaseEndCond() returns with result: " + std::to_string(noZones)},
      {"execution without preparation",
       [](IvajCmd& c) {
         c.kin.remaining = kDt;
         return c.job.ivajExecutionJob();
       },
       0x090F2022u, 0x0C5604C1u, "executeIncr() returns with result: " + std::to_string(noZones)},
  };
  for (const auto& k : cases) {
    IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}), kFastAxes, cmdLimits(2.0));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(k.run(c), job::JOB_E_STEP_FAILED) << k.what;
    EXPECT_EQ(c.kin.diag.getMainDiagCode(), k.main) << k.what;
    EXPECT_EQ(c.kin.diag.getDetailedDiagCode(), k.detail) << k.what;
    EXPECT_EQ(c.kin.diag.getDescription(), k.text) << k.what;
    const char* file = nullptr;
    std::uint32_t line = 0;
    c.kin.diag.getFileSrc(file, line);
    ASSERT_NE(file, nullptr) << k.what;
    EXPECT_STREQ(file, "motion.lib.jobs/private/src/impl/ipo/ivaj/job_obj_kin_ivaj") << k.what;
  }
  {
    IvajCmd k(jobs_test::cartesianLine({0, 0, 0}, {0.3, 0.4, 0}), kFastAxes, cmdLimits(2.0));
    LookAheadKin kin;
    k.objPtr.set(&kin);
    ASSERT_EQ(k.job.registerInputs(&k.cmd.handler), 0u);
    ASSERT_EQ(k.job.rawIpoJob(), job::JOB_OK);
    ASSERT_EQ(k.job.ivajPrepareJob(), job::JOB_OK);
    jobs_test::TraceCapture traces;
    for (const std::uint32_t quiet : {0x102u, 0x10Bu, 0x104u, 0xF000000Cu}) {
      kin.la.answer = quiet;
      k.job.ivajPhaseEndCondJob();
    }
    EXPECT_EQ(traces.count("from LookAhead"), 0u) << "the answers the job goes on or waits with";
    kin.la.answer = 0xF000000Bu;
    EXPECT_EQ(k.job.ivajPhaseEndCondJob(), 0xF000000Bu);
    const auto* line = traces.find("from LookAhead");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text, "Error 0xf000000b from LookAhead");
    EXPECT_EQ(line->mainCode, TRACE_ERROR_MAIN_CODE);
  }
}

// The velocity the cycle commands follows the velocity override and the
// drives' safety mode; the acceleration follows the acceleration override.
TEST_F(KinIvajTest, TheCommandedVelocityFollowsOverrideAndSafetyMode) {
  const struct {
    const char* what;
    double velOverride, accOverride;
    data::DriveSafetyOperationMode mode;
    double sls;
    double vel, acc;
  } cases[] = {
      {"no override", 1.0, 1.0, data::SOM_NORMAL_MODE, 0.3, 2.0, 10.0},
      {"half velocity, quarter acceleration", 0.5, 0.25, data::SOM_NORMAL_MODE, 0.3, 1.0, 2.5},
      {"safely limited speed below", 0.5, 1.0, data::SOM_SAFE_LIMITED_SPEED, 0.3, 0.3, 10.0},
      {"safely limited speed above", 0.5, 1.0, data::SOM_SAFE_LIMITED_SPEED, 5.0, 1.0, 10.0},
      {"safe hold", 1.0, 1.0, data::SOM_SAFE_HOLD, 5.0, 0.0, 10.0},
  };
  for (const auto& k : cases) {
    IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}), kFastAxes, cmdLimits(2.0));
    ASSERT_TRUE(c.ok);
    c.sls.set(k.sls);
    c.kin.data.getVelOverrideData().setOverrideValueUser(k.velOverride);
    c.kin.data.getAccOverrideData().setOverrideValueUser(k.accOverride);
    c.kin.data.setDriveSLSOperationMode(k.mode);
    ASSERT_EQ(c.kin.data.getDriveSLSOperationMode(), k.mode) << k.what;
    ASSERT_EQ(c.prepare(), job::JOB_OK) << k.what;
    c.kin.remaining = kDt;
    ASSERT_EQ(c.job.ivajExecutionJob(), job::JOB_OK) << k.what;
    EXPECT_DOUBLE_EQ(job::TestAccess::ipo(c.job)->getActCmdVelocity(), k.vel) << k.what;
    EXPECT_DOUBLE_EQ(job::TestAccess::ipo(c.job)->getCmdMaxAcceleration(), k.acc) << k.what;
  }
}

// The pose function answers within 1e-6 beyond the path's ends, at the end
// it is nearest; a parameter that is no number is no pose (and no flag).
TEST_F(KinIvajTest, ThePoseFunctionAnswersWithinItsTolerance) {
  const double L = 0.5;
  const struct {
    double s;
    bool valid;
    double at;  // where the geometry list ran
  } cases[] = {
      {0.0, true, 0.0},   {0.2, true, 0.2},   {L, true, L},  {-5e-7, true, 0.0}, {L + 5e-7, true, L},
      {-2e-6, false, 0},  {L + 2e-6, false, 0}, {std::nan(""), false, 0}, {INFINITY, false, 0}, {-INFINITY, false, 0},
  };
  for (const auto& k : cases) {
    IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {L, 0, 0}), kFastAxes, cmdLimits(2.0));
    ASSERT_TRUE(c.ok);
    cmd::KinPose pose;
    pose.addAxes[0] = -7.0;
    const int runs = c.cmd.geometryRuns;
    EXPECT_EQ(c.job.calcAxesPosForRawIpo(k.s, pose), k.valid) << k.s;
    if (k.valid) {
      EXPECT_EQ(c.cmd.geometryRuns, runs + 1) << k.s;
      double q[16] = {};
      c.cmd.path.joints(k.at, q);
      EXPECT_EQ(pose.addAxes[0], q[0]) << k.s;
      EXPECT_EQ(pose.addAxes[0], c.cmd.kinPos.get().addAxes[0]) << k.s;
    } else {
      EXPECT_EQ(c.cmd.geometryRuns, runs) << k.s << ": the geometry list is not run";
      EXPECT_EQ(pose.addAxes[0], -7.0) << k.s;
    }
  }
}

// Before its inputs are read, or given containers that hold nothing, the
// job answers instead of reaching through a null.
TEST_F(KinIvajTest, MissingInputsAreAnsweredNotFollowed) {
  JobObjKinIVAJ fresh;
  EXPECT_EQ(fresh.getJobString(), "ipoIVAJ(vel=0.000000,acc=0.000000,dec=0.000000,jrkAcc=0.000000,jrkDec=0.000000)");
  EXPECT_EQ(fresh.rawIpoJob(), job::JOB_E_NULL);
  EXPECT_EQ(fresh.ivajPrepareJob(), job::JOB_E_NULL);
  EXPECT_EQ(fresh.ivajExecutionJob(), job::JOB_E_NULL);
  EXPECT_EQ(fresh.prepareAbs(nullptr), job::JOB_E_NULL);
  std::unique_ptr<ipo::IIpo> constant(getIpo(ipo::IPO_KIND_VAJ));
  ASSERT_NE(constant, nullptr);
  ASSERT_EQ(constant->toIVAJ(), nullptr);
  double w = 0, v = 0, a = 0, j = 0;
  EXPECT_EQ(fresh.prepareAbs(constant.get()), job::JOB_E_NULL) << "an interpolator without zone side";
  EXPECT_EQ(fresh.executeAbs(constant.get(), 0.1, &w, &v, &a, &j), job::JOB_E_NULL);

  // Kinematics data that hold nothing: no override, no safety mode, nothing
  // to write the additional data to; the move still runs to its end.
  IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.05, 0, 0}), kFastAxes, cmdLimits(2.0));
  ASSERT_TRUE(c.ok);
  c.kinData.set(nullptr);
  ASSERT_EQ(c.job.registerInputs(&c.cmd.handler), 0u);
  ASSERT_EQ(c.prepare(), job::JOB_OK);
  job::JobResult r = job::JOB_OK;
  for (int i = 0; i < 100000 && r == job::JOB_OK; ++i) {
    c.kin.remaining = kDt;
    r = c.job.ivajExecutionJob();
  }
  EXPECT_EQ(r, job::JOB_FINISHED);
  EXPECT_NEAR(job::TestAccess::getInterpolatedLength(c.job), 0.05, 1e-9);

  // An object container that holds nothing: the cycle is left alone.
  IvajCmd d(jobs_test::cartesianLine({0, 0, 0}, {0.05, 0, 0}), kFastAxes, cmdLimits(2.0));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.prepare(), job::JOB_OK);
  d.objPtr.set(nullptr);
  d.kin.remaining = kDt;
  EXPECT_EQ(d.job.ivajExecutionJob(), job::JOB_E_NULL);
  EXPECT_EQ(d.kin.remaining, kDt);
}

// A feed group whose factor leaves the path almost no speed gives zones
// the interpolator cannot move with: the preparation fails with its
// diagnosis, as for any other limit it refuses.
TEST_F(KinIvajTest, ZonesTooSlowToMoveFailThePreparation) {
  IvajCmd k(jobs_test::cartesianLine({0, 0, 0}, {0.3, 0.4, 0}), kFastAxes, cmdLimits(2.0));
  ASSERT_TRUE(k.ok);
  FeedGroupStub fg;
  fg.factor = 1e12;
  job::FeedGroupPtrJD fgPtr{&fg};
  ASSERT_EQ(publishJobData(k.cmd.handler, SectionNameList::g_cmdData, "test", fgPtr), 0u);
  ASSERT_EQ(k.job.registerInputs(&k.cmd.handler), 0u);
  ASSERT_EQ(k.job.rawIpoJob(), job::JOB_OK);
  EXPECT_LT(job::TestAccess::zoneManager(k.job).getFirstZoneOfCmd()->limits.velMax, 1e-10);
  EXPECT_EQ(k.job.ivajPrepareJob(), job::JOB_E_STEP_FAILED);
  EXPECT_EQ(k.kin.diag.getMainDiagCode(), 0x090F2022u);
  EXPECT_EQ(k.kin.diag.getDetailedDiagCode(), 0x0C5604C0u);
  EXPECT_EQ(k.kin.diag.getDescription().rfind("prepare() returns with result: ", 0), 0u) << k.kin.diag.getDescription();
}

// Each datum the job publishes is found in exactly the section it is
// published in, with its initial value.
TEST_F(KinIvajTest, EachDatumIsPublishedInItsSection) {
  IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}), kFastAxes, cmdLimits(2.0));
  ASSERT_TRUE(c.ok);
  job::IJobDataHandler& h = c.cmd.handler;
  const auto exact = [&h](const job::IJobSection& section, auto*& out) {
    return job::readJobData(h, section, job::SECTION_MATCH_EXACT, "test", out);
  };
  const job::JobNamedType<double, IpoKinVel___t>* vel = nullptr;
  const job::JobNamedType<double, IpoKinAcc___t>* acc = nullptr;
  const job::JobNamedType<double, IpoKinJrk___t>* jrk = nullptr;
  const job::JobNamedType<double, InterpolatedLength___t>* length = nullptr;
  const job::JobNamedType<double, InterpolatedTime___t>* time = nullptr;
  const job::ZoneMgrJD* zones = nullptr;
  const job::JobNamedType<ipo::IJobObjIpoKin*, IJobObjIpoKinPtr___t>* self = nullptr;
  const job::DynamicLimitsJD* limits = nullptr;
  const job::AdditionalLimitsJD* additional = nullptr;
  const job::FactPathDynJD* fact = nullptr;
  const job::JobNamedType<double, TotalTimeMinIpoMoveCmdJD___t>* timeMin = nullptr;
  ASSERT_EQ(exact(SectionNameList::g_execDynamics, vel), 0u);
  ASSERT_EQ(exact(SectionNameList::g_execDynamics, acc), 0u);
  ASSERT_EQ(exact(SectionNameList::g_execDynamics, jrk), 0u);
  ASSERT_EQ(exact(SectionNameList::g_execDynamics, length), 0u);
  ASSERT_EQ(exact(SectionNameList::g_execDynamics, time), 0u);
  ASSERT_EQ(exact(SectionNameList::g_cmdData, zones), 0u);
  ASSERT_EQ(exact(SectionNameList::g_cmdData, self), 0u);
  ASSERT_EQ(exact(SectionNameList::g_prepDynLimits, limits), 0u);
  ASSERT_EQ(exact(SectionNameList::g_prepDynLimits, additional), 0u);
  ASSERT_EQ(exact(SectionNameList::g_cmdData, fact), 0u);
  ASSERT_EQ(exact(SectionNameList::g_prepDynamics, timeMin), 0u);
  EXPECT_EQ(vel->get(), 0.0);
  EXPECT_EQ(length->get(), 0.0);
  EXPECT_EQ(zones->get(), &job::TestAccess::zoneManager(c.job));
  EXPECT_EQ(self->get(), nullptr) << "null until the first zone calculation";
  EXPECT_EQ(limits->get().vel, 0.0);
  EXPECT_EQ(additional->get().add[3], 0.0);
  EXPECT_EQ(fact->get(), 1.0);
  EXPECT_EQ(timeMin->get(), -1.0);
  const job::JobNamedType<double, IpoKinVel___t>* elsewhere = nullptr;
  EXPECT_NE(exact(SectionNameList::g_cmdData, elsewhere), 0u) << "the velocity only in its own section";
  ASSERT_EQ(c.prepare(), job::JOB_OK);
  EXPECT_EQ(self->get(), static_cast<ipo::IJobObjIpoKin*>(&c.job));
  EXPECT_EQ(limits->get().vel, job::TestAccess::zoneManager(c.job).getFirstZoneOfCmd()->limits.velMax);
  EXPECT_GT(timeMin->get(), 0.0);
}

}  // namespace
