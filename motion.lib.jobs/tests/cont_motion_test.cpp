#include "motion/core/ipo/cont_motion/job_obj_cont_motion.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <cfenv>
#include <cstdio>
#include <limits>
#include <random>

#include "motion/core/job/job_list.h"
#include "motion/core/look_ahead.h"
#include "motion/core/safe_zones/intersection_aabox.h"
#include "motion/core/ipo/ivaj/job_obj_kin_ivaj.h"
#include "path_dyn_fixture.h"
#include "testing/fp_guard.h"
#include "test_access.h"
#include "trace_capture.h"

namespace {

using namespace motion::core;
using ipo::JobObjContMotion;
using job::PrepareZones;
using job::SectionNameList;
using jobs_test::AxisCfgs;
using jobs_test::AxisPath;
using jobs_test::PathCmd;

// The commands after the own one, handed over one more per call to
// requireAndGetData until `available` are there; 0x102 when none is new.
class FakeLookAhead : public LookAhead {
 public:
  FakeLookAhead() : LookAhead(nullptr) {}
  void init(cmd::ICmd* owner) override { m_owner = owner; }
  std::uint32_t requireAndGetNextData(job::IJobDataHandler*& out, cmd::ICmd* from) override {
    out = nullptr;
    const std::size_t i = indexAfter(from);
    if (i >= available) return noMore;
    m_newest = following[i];
    out = following[i]->getJobDataHandler();
    return 0;
  }
  std::uint32_t requireAndGetData(std::vector<job::IJobDataHandler*>& out, std::uint64_t count,
                                  cmd::ICmd* from) override {
    std::size_t i = indexAfter(from);
    if (i >= available) return noMore;
    for (; i < available && out.size() < count; ++i) {
      out.push_back(following[i]->getJobDataHandler());
      m_newest = following[i];
    }
    return 0;
  }
  cmd::ICmd* getNewestCmd() const override { return m_newest; }
  std::vector<cmd::ICmd*> following;
  std::size_t available = 0;
  std::uint32_t noMore = job::JOB_LOOKAHEAD_REQUIRED;

 private:
  std::size_t indexAfter(cmd::ICmd* c) const {
    for (std::size_t i = 0; i < following.size(); ++i) {
      if (following[i] == c) return i + 1;
    }
    return 0;  // the own command
  }
  cmd::ICmd* m_owner = nullptr;
  cmd::ICmd* m_newest = nullptr;
};

class LookKin : public jobs_test::KinDouble {
 public:
  LookAhead* getLookAhead() override { return lookAhead; }
  LookAhead* lookAhead = nullptr;
};

class ContMotionTest : public testing_support::FpCleanTest {};

// A command with the continuous-motion job over its path.
struct ContCmd {
  ContCmd(AxisPath path, LookKin& kin, const job::KinAxsCfgRecord& axes) : cmd(std::move(path)) {
    cmdPtr.set(&cmd);
    objPtr.set(&kin);
    cfg.set(axes);
    job::IJobDataHandler& h = cmd.handler;
    publishJobData(h, SectionNameList::g_cmdData, "t", cmd.geoPtr);
    publishJobData(h, SectionNameList::g_cmdData, "t", cmdPtr);
    publishJobData(h, SectionNameList::g_objData, "t", objPtr);
    publishJobData(h, SectionNameList::g_initPrep, "t", cfg);
    publishJobData(h, SectionNameList::g_cmdData, "t", limits);
    publishJobData(h, SectionNameList::g_geometryPathACS, "t", cmd.kinPos);
    publishJobData(h, SectionNameList::g_cmdData, "t", zones);
    cmd.jobObjects.push_back(&job);
  }
  bool registerJob() { return job.registerOutputs(&cmd.handler) == 0u && job.registerInputs(&cmd.handler) == 0u; }
  PathCmd cmd;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{nullptr};
  NamedType<IObj*, IObjPtr___t> objPtr{nullptr};
  job::KinAxsCfgJD cfg;
  job::DynamicLimitsJD limits{cmd::DynamicLimitsT{2.0, 10.0, 8.0, 100.0, 80.0}};
  job::ZoneManager manager;
  job::ZoneMgrJD zones{&manager};
  JobObjContMotion job;
};

const std::vector<jobs_test::AxisLimits> kAxes = {
    {1.0, 4.0, 5.0, 40.0, 50.0}, {1.0, 6.0, 3.0, 60.0, 30.0}, {1.0, 8.0, 8.0, 0.0, 0.0}};

// Two straight lines meeting at a corner: the axes whose direction changes
// limit the transition velocity by their acceleration over one cycle.
TEST_F(ContMotionTest, TransitionVelocityAtACorner) {
  // The record a command publishes: its start and end velocity.
  static_assert(std::is_same_v<decltype(job::CmdTransitionLimitT::start), double>);
  static_assert(std::is_same_v<decltype(job::CmdTransitionLimitT::end), double>);
  std::mt19937_64 rng(112);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int round = 0; round < 20; ++round) {
    LookKin kin;
    FakeLookAhead la;
    kin.lookAhead = &la;
    AxisCfgs axes(kAxes);
    const Eigen::Vector3d a(u(rng), u(rng), u(rng));
    const Eigen::Vector3d b = a + Eigen::Vector3d(u(rng), u(rng), u(rng));
    const Eigen::Vector3d c = round == 0 ? Eigen::Vector3d(b + 0.7 * (b - a))
                                          : Eigen::Vector3d(b + Eigen::Vector3d(u(rng), u(rng), u(rng)));
    ContCmd first(jobs_test::cartesianLine(a, b), kin, axes.record);
    ContCmd second(jobs_test::cartesianLine(b, c), kin, axes.record);
    ASSERT_TRUE(first.registerJob());
    ASSERT_TRUE(second.registerJob());
    la.following = {&second.cmd};
    la.available = 1;
    ASSERT_EQ(job::TestAccess::cmdTransitionJob(job::TestAccess::transition(first.job)), job::JOB_OK);
    const Eigen::Vector3d u1 = (b - a).normalized();
    const Eigen::Vector3d u2 = (c - b).normalized();
    double expected = 1e9;
    for (int i = 0; i < 3; ++i) {
      const double d1 = std::fabs(u1[i] - u2[i]);
      const auto& l = kAxes[static_cast<std::size_t>(i)];
      if (d1 > 1e-10) expected = std::min(expected, 0.2 * std::min(l.acc, l.dec) * kin.cycleTime / d1);
    }
    const double v = job::TestAccess::getLimit(job::TestAccess::transition(first.job)).end;
    if (round == 0) {
      EXPECT_EQ(v, 1e9) << "collinear lines: no axis limits the joint";
    } else {
      EXPECT_NEAR(v, expected, 1e-6 * expected) << round;
    }
    EXPECT_EQ(job::TestAccess::getLimit(job::TestAccess::transition(second.job)).start, v) << "handed to the next command as its start";
  }
}

// A quarter circle of radius 1 in X/Y that leaves `from` along +X: at the
// joint with a line along +X the direction stays, the curvature jumps.
AxisPath quarterCircle(const Eigen::Vector3d& from) {
  AxisPath p;
  p.length = M_PI / 2.0;
  p.axes = 3;
  p.joints = [from](double s, double* q) {
    q[0] = from[0] + std::sin(s);
    q[1] = from[1] + 1.0 - std::cos(s);
    q[2] = from[2];
  };
  return p;
}

// The transition scales each axis's limits by its reserve factors as they
// are configured. A factor that is not a number makes the comparison with
// the other axes' limits an invalid operation, fatal in the cycle; a
// negative infinite one gives a transition velocity of -inf, an infinite
// one none from that axis. This is why the configuration refuses them.
TEST_F(ContMotionTest, ReserveFactorsAsConfiguredAtTheTransition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  using E = cfg::AxsCfgFlatItemsEnum;
  enum Joint { CORNER, CURVE };  // direction changes in X and Y; curvature in Y
  enum Outcome { INVALID, MINUS_INF, NEGATIVE, FINITE };
  const struct {
    const char* what;
    Joint joint;
    E item;
    std::vector<double> factors;  // of the axes X, Y
    Outcome outcome;
  } cases[] = {
      {"acceleration reserve NaN", CORNER, E::RESERVE_ACC_FACTOR, {nan, 0.2}, INVALID},
      {"acceleration reserve -inf", CORNER, E::RESERVE_ACC_FACTOR, {-inf, 0.2}, MINUS_INF},
      {"acceleration reserve +inf, Y limits", CORNER, E::RESERVE_ACC_FACTOR, {inf, 0.2}, FINITE},
      {"jerk reserve NaN", CURVE, E::RESERVE_JRK_FACTOR, {1.0, nan}, INVALID},
      {"jerk reserve -inf", CURVE, E::RESERVE_JRK_FACTOR, {1.0, -inf}, INVALID},
      {"jerk reserve +inf", CURVE, E::RESERVE_JRK_FACTOR, {1.0, inf}, FINITE},
      // The root of a negative jerk reserve is an invalid operation as
      // well (the configuration refuses it); a negative acceleration
      // reserve gives a negative velocity.
      {"jerk reserve -0.5", CURVE, E::RESERVE_JRK_FACTOR, {1.0, -0.5}, INVALID},
      {"acceleration reserve -0.5", CORNER, E::RESERVE_ACC_FACTOR, {-0.5, 0.2}, NEGATIVE},
      {"finite factors", CORNER, E::RESERVE_ACC_FACTOR, {0.5, 0.2}, FINITE},
      {"finite factors on a curve", CURVE, E::RESERVE_JRK_FACTOR, {1.0, 0.5}, FINITE},
  };
  for (const auto& k : cases) {
    LookKin kin;
    FakeLookAhead la;
    kin.lookAhead = &la;
    AxisCfgs axes(kAxes);
    for (std::size_t i = 0; i < k.factors.size(); ++i) {
      ASSERT_TRUE(axes.cfgs[i]->getFlatItems().setItem(k.item, k.factors[i])) << k.what;
    }
    const bool corner = k.joint == CORNER;
    ContCmd first(corner ? jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}) : jobs_test::cartesianLine({-1, 0, 0}, {0, 0, 0}),
                  kin, axes.record);
    ContCmd second(corner ? jobs_test::cartesianLine({1, 0, 0}, {1, 1, 0}) : quarterCircle({0, 0, 0}), kin,
                   axes.record);
    ASSERT_TRUE(first.registerJob());
    ASSERT_TRUE(second.registerJob());
    la.following = {&second.cmd};
    la.available = 1;
    std::feclearexcept(FE_ALL_EXCEPT);
    (void)job::TestAccess::cmdTransitionJob(job::TestAccess::transition(first.job));
    const bool invalid = std::fetestexcept(FE_INVALID) != 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(invalid, k.outcome == INVALID) << k.what;
    const double v = job::TestAccess::getLimit(job::TestAccess::transition(first.job)).end;
    if (k.outcome == MINUS_INF) {
      EXPECT_TRUE(std::isinf(v) && v < 0.0) << k.what << ": " << v;
    } else if (k.outcome == NEGATIVE) {
      EXPECT_TRUE(std::isfinite(v) && v < 0.0) << k.what << ": " << v;
    } else if (k.outcome == FINITE) {
      EXPECT_TRUE(std::isfinite(v) && v > 0.0 && v < 1e9) << k.what << ": " << v;
    }
  }
}

TEST_F(ContMotionTest, PartnersOfTheTransition) {
  const struct {
    const char* what;
    std::size_t available;
    std::uint32_t noMore;
    bool secondHasJob;
    double secondLength;
    bool stopAtEnd;
    job::JobResult result;
    bool endIsZero;
  } cases[] = {
      {"last command in the buffer", 0, job::JOB_LOOKAHEAD_REQUIRED, true, 1.0, false, job::JOB_LOOKAHEAD_REQUIRED, false},
      {"streaming asks for more", 0, job::JOB_MORE_CMDS_REQUIRED, true, 1.0, false, job::JOB_MORE_CMDS_REQUIRED, false},
      {"a wait ahead", 0, job::JOB_PRE_WAIT_ACTIVE, true, 1.0, false, job::JOB_OK, true},
      {"next without continuous motion", 2, 0, false, 1.0, false, job::JOB_OK, true},
      {"next of length 0: the one after", 2, 0, true, 0.0, false, job::JOB_OK, false},
      {"stop at the end", 2, 0, true, 1.0, true, job::JOB_OK, false},
  };
  for (const auto& k : cases) {
    LookKin kin;
    FakeLookAhead la;
    kin.lookAhead = &la;
    la.noMore = k.noMore;
    AxisCfgs axes(kAxes);
    ContCmd first(jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}), kin, axes.record);
    ContCmd second(k.secondLength > 0 ? jobs_test::cartesianLine({1, 0, 0}, {1, 1, 0})
                                      : jobs_test::cartesianLine({1, 0, 0}, {1, 1e-13, 0}),
                   kin, axes.record);
    if (k.secondLength == 0) second.cmd.geometry.length = 0.0;
    ContCmd third(jobs_test::cartesianLine({1, 0, 0}, {2, 1, 0}), kin, axes.record);
    if (!k.secondHasJob) second.cmd.jobObjects.clear();
    job::StopAtCmdEndJD stop{true};
    if (k.stopAtEnd) publishJobData(first.cmd.handler, SectionNameList::g_cmdData, "t", stop);
    ASSERT_TRUE(first.registerJob());
    ASSERT_TRUE(second.registerJob());
    ASSERT_TRUE(third.registerJob());
    job::TestAccess::transition(first.job).registerInputs(&first.cmd.handler);
    la.following = {&second.cmd, &third.cmd};
    la.available = k.available;
    // A value from an earlier run, to see whether the job writes the end.
    job::TestAccess::transition(first.job).registerOutputs(nullptr);
    const job::JobResult r = job::TestAccess::cmdTransitionJob(job::TestAccess::transition(first.job));
    EXPECT_EQ(r, k.result) << k.what;
    const double v = job::TestAccess::getLimit(job::TestAccess::transition(first.job)).end;
    if (k.endIsZero) {
      EXPECT_EQ(v, 0.0) << k.what;
    }
    if (std::string(k.what).find("length 0") != std::string::npos) {
      EXPECT_GT(v, 0.0) << k.what;
      EXPECT_EQ(job::TestAccess::getLimit(job::TestAccess::transition(third.job)).start, v) << "the command after the empty one is the partner";
    }
  }
}

// A command without own length takes the partner's start velocity as its
// start and end and hands nothing on; a look-ahead failure other than the
// ones that mean "wait" or "no partner" is traced and returned.
TEST_F(ContMotionTest, EmptyOwnPathAndLookAheadFailures) {
  const struct {
    const char* what;
    double ownLength;
    double partnerStart;
    std::uint32_t lookAhead;  // 0: the partner is there
    job::JobResult result;
    double start;
    double end;
    const char* trace;
  } cases[] = {
      {"own length 0, partner starts at 0.4", 0.0, 0.4, 0, job::JOB_OK, 0.4, 0.4, nullptr},
      {"own length 0, partner starts at rest", 0.0, 0.0, 0, job::JOB_OK, 0.0, 0.0, nullptr},
      {"look-ahead failure", 1.0, 0.4, 0xF0000010u, 0xF0000010u, 0.25, 0.75, "Error f0000010 from LookAhead"},
  };
  for (const auto& k : cases) {
    jobs_test::TraceCapture traces;
    LookKin kin;
    FakeLookAhead la;
    kin.lookAhead = &la;
    AxisCfgs axes(kAxes);
    ContCmd first(k.ownLength > 0 ? jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0})
                                  : jobs_test::cartesianLine({0, 0, 0}, {1e-13, 0, 0}),
                  kin, axes.record);
    if (k.ownLength == 0) first.cmd.geometry.length = 0.0;
    ContCmd second(jobs_test::cartesianLine({1, 0, 0}, {1, 1, 0}), kin, axes.record);
    ASSERT_TRUE(first.registerJob()) << k.what;
    ASSERT_TRUE(second.registerJob()) << k.what;
    la.following = {&second.cmd};
    la.available = k.lookAhead == 0 ? 1 : 0;
    la.noMore = k.lookAhead;
    // Values from an earlier run, to see what the job writes.
    first.job.setCmdStartTransitionVel(0.25);
    job::TestAccess::setLimitEnd(job::TestAccess::transition(first.job), 0.75);
    second.job.setCmdStartTransitionVel(k.partnerStart);
    EXPECT_EQ(job::TestAccess::cmdTransitionJob(job::TestAccess::transition(first.job)), k.result) << k.what;
    const job::CmdTransitionLimitT own = job::TestAccess::getLimit(job::TestAccess::transition(first.job));
    EXPECT_EQ(own.start, k.start) << k.what;
    EXPECT_EQ(own.end, k.end) << k.what;
    EXPECT_EQ(job::TestAccess::getLimit(job::TestAccess::transition(second.job)).start, k.partnerStart)
        << k.what << ": the partner's start stays";
    if (k.trace != nullptr) {
      const jobs_test::TraceCapture::Line* line = traces.find(k.trace);
      ASSERT_NE(line, nullptr) << k.what;
      EXPECT_EQ(line->file, "cmd_transition") << k.what;
    } else {
      EXPECT_EQ(traces.count("from LookAhead"), 0u) << k.what;
    }
  }
}

ipo::Zone zoneOf(double start, double length, double dec, double jrk) {
  ipo::Zone z;
  z.limits.velMax = 1.0;
  z.limits.accMax = 5.0;
  z.limits.decMax = dec;
  z.limits.jrkDecMax = jrk;
  z.limits.wayStart = start;
  z.limits.wayEnd = start + length;
  z.limits.dWay = length;
  return z;
}

void fillZones(job::ZoneManager& m, const std::vector<double>& lengths, double dec = 8.0, double jrk = 80.0) {
  m.init(nullptr, zoneOf(0.0, lengths[0], dec, jrk));
  double at = lengths[0];
  for (std::size_t i = 1; i < lengths.size(); ++i) {
    m.getLastZoneOfCmd()->limits.wayEnd += lengths[i];
    m.getLastZoneOfCmd()->limits.dWay += lengths[i];
    m.splitZone(at, m.getLastZoneOfCmd());
    at += lengths[i];
  }
}

// A command with two following commands in the look-ahead.
struct TwoFollowers {
  TwoFollowers() {
    kin.lookAhead = &la;
    la.following = {&next1.cmd, &next2.cmd};
  }
  LookKin kin;
  FakeLookAhead la;
  AxisCfgs axes{kAxes};
  ContCmd own{jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}), kin, axes.record};
  ContCmd next1{jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}), kin, axes.record};
  ContCmd next2{jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}), kin, axes.record};
};

TEST_F(ContMotionTest, BrakeRampAccumulatesOverRuns) {
  TwoFollowers t;
  FakeLookAhead& la = t.la;
  fillZones(t.next1.manager, {1.0, 1.0});
  fillZones(t.next2.manager, {1.0, 1.0});
  ASSERT_TRUE(t.own.registerJob());
  PrepareZones& pz = job::TestAccess::prepareZones(t.own.job);
  job::TestAccess::setRamp(pz, PrepareZones::BreakRampData{1.0, 5.0, 8.0, 80.0, 2.5, 0.0, true});
  la.available = 1;
  EXPECT_EQ(pz.zonePrepareJob(), job::JOB_LOOKAHEAD_REQUIRED);
  EXPECT_EQ(job::TestAccess::ramp(pz).way, 2.0);
  la.available = 2;
  EXPECT_EQ(pz.zonePrepareJob(), job::JOB_OK) << "the third zone covers 2.5";
  EXPECT_EQ(job::TestAccess::ramp(pz).way, 3.0);
}

// A deceleration of 0, the command's or one met in a following zone, never
// stops: the brake way is infinite and the check asks for more commands
// however many zones follow.
TEST_F(ContMotionTest, DecelerationOfZeroAsksForMoreCommands) {
  struct Case {
    const char* what;
    double rampDec, zoneDec;
  };
  const Case cases[] = {
      {"the command's deceleration", 0.0, 8.0},
      {"a following zone's deceleration", 8.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoFollowers t;
    fillZones(t.next1.manager, {1e6, 1e6}, c.zoneDec);
    fillZones(t.next2.manager, {1e300}, c.zoneDec);
    ASSERT_TRUE(t.own.registerJob());
    PrepareZones& pz = job::TestAccess::prepareZones(t.own.job);
    PrepareZones::BreakRampData r{1.0, 5.0, c.rampDec, 80.0, 0.0, 0.0, true};
    r.updateTotalWay();
    job::TestAccess::setRamp(pz, r);
    for (std::size_t available = 1; available <= 2; ++available) {
      t.la.available = available;
      EXPECT_EQ(pz.zonePrepareJob(), job::JOB_LOOKAHEAD_REQUIRED) << available;
    }
    EXPECT_FALSE(std::isfinite(job::TestAccess::ramp(pz).brakeWay));
  }
}

// A ramp that stands still at the joint needs no way: the first zone of the
// follower covers it, also with a deceleration of 0.
TEST_F(ContMotionTest, AStandingRampIsCoveredWhateverItsDeceleration) {
  for (const double dec : {0.0, 8.0}) {
    SCOPED_TRACE(dec);
    TwoFollowers t;
    fillZones(t.next1.manager, {1.0, 1.0}, dec);
    fillZones(t.next2.manager, {1.0}, dec);
    ASSERT_TRUE(t.own.registerJob());
    PrepareZones& pz = job::TestAccess::prepareZones(t.own.job);
    PrepareZones::BreakRampData r{0.0, 5.0, dec, 80.0, 0.0, 0.0, true};
    r.updateTotalWay();
    EXPECT_EQ(r.brakeWay, 0.0);
    job::TestAccess::setRamp(pz, r);
    t.la.available = 1;
    EXPECT_EQ(pz.zonePrepareJob(), job::JOB_OK);
    EXPECT_EQ(job::TestAccess::ramp(pz).way, 1.0) << "covered by the first zone";
  }
}

// What the check answers besides covering the way: the look-ahead's
// answers, a follower without zones or with a null zone manager, a ramp
// that cannot start, and the traces (error level, this file's name).
TEST_F(ContMotionTest, BrakeRampCheckAnswersAndTraces) {
  enum Follower { ZONES, NO_MANAGER, NULL_MANAGER };
  const struct {
    const char* what;
    std::uint32_t lookAhead;  // answer when no follower is delivered
    std::size_t available;
    Follower follower;
    bool rampReady;
    job::JobResult result;
    const char* trace;
  } cases[] = {
      {"pre-wait active", job::JOB_PRE_WAIT_ACTIVE, 0, ZONES, true, job::JOB_OK, nullptr},
      {"no command behind", 0xF000000Cu, 0, ZONES, true, job::JOB_OK, nullptr},
      {"look-ahead failure", 0xF0000010u, 0, ZONES, true, 0xF0000010u, "Error f0000010 from LookAhead"},
      {"nothing new yet", job::JOB_LOOKAHEAD_REQUIRED, 0, ZONES, true, job::JOB_LOOKAHEAD_REQUIRED, nullptr},
      {"follower without zone manager", 0, 1, NO_MANAGER, true, job::JOB_OK, nullptr},
      {"follower with a null zone manager", 0, 1, NULL_MANAGER, true, 0xF0000008u, "Error f0000008 from getInput"},
      {"ramp without a zone after the command", 0, 1, ZONES, false, job::JOB_OK, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    jobs_test::TraceCapture traces;
    LookKin kin;
    FakeLookAhead la;
    kin.lookAhead = &la;
    AxisCfgs axes(kAxes);
    ContCmd own(jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}), kin, axes.record);
    PathCmd next(jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}));
    job::ZoneManager nextZones;
    fillZones(nextZones, {1.0, 1.0});
    job::ZoneMgrJD published{c.follower == NULL_MANAGER ? nullptr : &nextZones};
    if (c.follower != NO_MANAGER) publishJobData(next.handler, SectionNameList::g_cmdData, "t", published);
    fillZones(own.manager, {1.0});
    ASSERT_TRUE(own.registerJob());
    PrepareZones& pz = job::TestAccess::prepareZones(own.job);
    if (c.rampReady) {
      PrepareZones::BreakRampData r{1.0, 5.0, 8.0, 80.0, 0.0, 0.0, true};
      r.updateTotalWay();
      job::TestAccess::setRamp(pz, r);
    }
    la.following = {&next};
    la.available = c.available;
    la.noMore = c.lookAhead;
    EXPECT_EQ(pz.zonePrepareJob(), c.result);
    // The own command has no frame, so no zone follows its last one.
    EXPECT_EQ(job::TestAccess::ramp(pz).initialised, c.rampReady);
    EXPECT_EQ(job::TestAccess::ramp(pz).way, 0.0) << "no zone counted";
    if (c.trace != nullptr) {
      ASSERT_EQ(traces.lines().size(), 1u);
      const jobs_test::TraceCapture::Line line = traces.lines()[0];
      EXPECT_EQ(line.text, c.trace);
      EXPECT_EQ(line.mainCode, TRACE_ERROR_MAIN_CODE);
      EXPECT_EQ(line.file, "job_obj_cont_motion.cpp");
    } else {
      EXPECT_TRUE(traces.lines().empty());
    }
  }
}

// The check's job goes to its section of the preparation list; the limits
// are read under the job's full name; without a list or handler nothing is
// touched, and a check never registered has nothing to check.
TEST_F(ContMotionTest, BrakeRampCheckRegistration) {
  struct Recording : job::JobList {
    using job::JobList::addJob;
    MotionResult addJob(std::function<job::JobResult()> j, const char* name, unsigned int sectId) override {
      jobs.emplace_back(name, sectId);
      return job::JobList::addJob(std::move(j), name, sectId);
    }
    std::vector<std::pair<std::string, unsigned int>> jobs;
  } list;
  PrepareZones alone;
  EXPECT_EQ(alone.addJobsToPrepare(nullptr), 0xF0000008u);
  EXPECT_EQ(alone.registerInputs(nullptr), 0xF0000008u);
  EXPECT_EQ(alone.zonePrepareJob(), job::JOB_OK);
  EXPECT_EQ(alone.addJobsToPrepare(&list), 0u);
  ASSERT_EQ(list.jobs.size(), 1u);
  EXPECT_EQ(list.jobs[0].first, "PrepareZones::zonePrepareJob()");
  EXPECT_EQ(list.jobs[0].second, SectionNameList::g_prepCmdTransition.id);

  LookKin kin;
  AxisCfgs axes(kAxes);
  ContCmd own(jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}), kin, axes.record);
  PrepareZones pz;
  ASSERT_EQ(pz.registerInputs(&own.cmd.handler), 0u);
  // The limits are the one input registered, in the check's section.
  const auto& readers = own.cmd.handler.getReaders();
  ASSERT_EQ(readers.size(), 1u);
  EXPECT_STREQ(readers[0].reader, "motion::core::job::PrepareZones::zonePrepareJob()");
  EXPECT_EQ(readers[0].readerSectId, SectionNameList::g_prepCmdTransition.id);
  EXPECT_EQ(readers[0].container, &own.limits);
}

// A zone without a jerk of deceleration never sets the ramp's jerk; a
// lower one does, also without a lower deceleration.
TEST_F(ContMotionTest, BrakeRampTakesOnlyAStricterJerk) {
  const struct {
    double zoneDec, zoneJrk, dec, jrk;
  } cases[] = {
      {8.0, 0.0, 8.0, 80.0}, {4.0, 0.0, 4.0, 80.0}, {8.0, 40.0, 8.0, 40.0},
      {4.0, 40.0, 4.0, 40.0}, {8.0, 120.0, 8.0, 80.0}, {8.0, 80.0 - 1e-7, 8.0, 80.0},
  };
  for (const auto& c : cases) {
    TwoFollowers t;
    fillZones(t.next1.manager, {1e-3}, c.zoneDec, c.zoneJrk);
    ASSERT_TRUE(t.own.registerJob());
    PrepareZones& pz = job::TestAccess::prepareZones(t.own.job);
    PrepareZones::BreakRampData r{1.0, 5.0, 8.0, 80.0, 0.0, 0.0, true};
    r.updateTotalWay();
    job::TestAccess::setRamp(pz, r);
    t.la.available = 1;
    EXPECT_EQ(pz.zonePrepareJob(), job::JOB_LOOKAHEAD_REQUIRED) << c.zoneDec << " " << c.zoneJrk;
    const PrepareZones::BreakRampData& now = job::TestAccess::ramp(pz);
    EXPECT_EQ(now.dec, c.dec) << c.zoneDec << " " << c.zoneJrk;
    EXPECT_EQ(now.jrk, c.jrk) << c.zoneDec << " " << c.zoneJrk;
    EXPECT_DOUBLE_EQ(now.brakeWay, 1.1 * CollisionAvoidance::getBrakingDistance(1.0, 0.0, c.dec, c.jrk));
  }
}

// Random followers: the check asks for more commands exactly until their
// zones cover the way to brake from the joint with 10% margin, with the
// lowest deceleration and jerk met on the way.
TEST_F(ContMotionTest, BrakeRampCheckWaitsForCover) {
  std::mt19937_64 rng(118);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int coveredAfterSeveral = 0;
  for (int round = 0; round < 30; ++round) {
    LookKin kin;
    FakeLookAhead la;
    kin.lookAhead = &la;
    AxisCfgs axes(kAxes);
    ContCmd own(jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}), kin, axes.record);
    std::vector<std::unique_ptr<ContCmd>> next;
    struct Z {
      double len, dec, jrk;
    };
    std::vector<std::vector<Z>> zones;
    for (int k = 0; k < 12; ++k) {
      next.push_back(std::make_unique<ContCmd>(jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}), kin, axes.record));
      std::vector<Z> zs;
      const int n = 1 + static_cast<int>(u(rng) * 3);
      for (int i = 0; i < n; ++i) zs.push_back({0.005 + 0.05 * u(rng), 2.0 + 6.0 * u(rng), u(rng) < 0.2 ? 0.0 : 20 + 60 * u(rng)});
      zones.push_back(zs);
      job::ZoneManager& m = next.back()->manager;
      double total = 0.0;
      for (const Z& z : zs) total += z.len;
      m.init(nullptr, zoneOf(0.0, total, zs[0].dec, zs[0].jrk));
      double at = 0.0;
      for (std::size_t i = 0; i + 1 < zs.size(); ++i) {
        at += zs[i].len;
        m.splitZone(at, m.getLastZoneOfCmd());
      }
      for (std::size_t i = 0; i < zs.size(); ++i) {
        m.getZoneOfCmd(i)->limits.decMax = zs[i].dec;
        m.getZoneOfCmd(i)->limits.jrkDecMax = zs[i].jrk;
      }
      la.following.push_back(&next.back()->cmd);
    }
    // The own command's last zone at velocity 1.5, the follower's first lower.
    fillZones(own.manager, {1.0}, 8.0, 80.0);
    own.manager.getLastZoneOfCmd()->limits.velMax = 1.5;
    ASSERT_TRUE(own.registerJob());
    // Ramp start values as its init takes them from the joint.
    const double vel = std::min(1.5, next[0]->manager.getFirstZoneOfCmd()->limits.velMax);
    PrepareZones& pz = job::TestAccess::prepareZones(own.job);
    job::TestAccess::setRamp(pz, PrepareZones::BreakRampData{vel, 5.0, 8.0, 80.0, 0.0, 0.0, true});
    {
      PrepareZones::BreakRampData r = job::TestAccess::ramp(pz);
      r.updateTotalWay();
      job::TestAccess::setRamp(pz, r);
    }
    // Reference: walk the zones, tightening deceleration and jerk.
    double dec = 8.0, jrk = 80.0, way = 0.0;
    std::size_t coveredBy = 99;
    for (std::size_t k = 0; k < zones.size() && coveredBy == 99; ++k) {
      for (const Z& z : zones[k]) {
        if (z.dec < dec - 1e-6) dec = z.dec;
        if (z.jrk != 0.0 && z.jrk < jrk - 1e-6) jrk = z.jrk;
        way += z.len;
        const double d = CollisionAvoidance::getBrakingDistance(vel, 0.0, dec, jrk);
        if (way >= 1.1 * d - 1e-6) {
          coveredBy = k;
          break;
        }
      }
    }
    if (coveredBy > 0 && coveredBy < zones.size()) ++coveredAfterSeveral;
    for (std::size_t k = 0; k < zones.size(); ++k) {
      la.available = k + 1;
      const job::JobResult r = pz.zonePrepareJob();
      if (k < coveredBy) {
        ASSERT_EQ(r, job::JOB_LOOKAHEAD_REQUIRED) << round << " after " << k + 1 << " commands";
      } else {
        ASSERT_EQ(r, job::JOB_OK) << round << " after " << k + 1 << " commands";
        EXPECT_GE(job::TestAccess::ramp(pz).way, job::TestAccess::ramp(pz).brakeWay - 1e-6);
        break;
      }
    }
  }
  EXPECT_GT(coveredAfterSeveral, 5) << "cases where the cover needs more than one follower";
}

TEST_F(ContMotionTest, JobObjectSurface) {
  JobObjContMotion j;
  EXPECT_EQ(j.getJobString(), "contMotion()");
  EXPECT_STREQ(j.getID(), "motion::core::ipo::JobObjContMotion");
  job::JobList list;
  EXPECT_EQ(j.addJobsToJoblist(nullptr, job::JOBLIST_PREPARATION), 0xF0000008u);
  EXPECT_EQ(j.addJobsToJoblist(&list, job::JOBLIST_EXECUTION), 0xF000000Fu);
  EXPECT_EQ(j.addJobsToJoblist(&list, job::JOBLIST_PRE_EXECUTION), 0xF0000007u);
  EXPECT_EQ(j.addJobsToJoblist(&list, static_cast<job::JobListTypes>(12)), 0xF0000007u);
  j.setCmdStartTransitionVel(0.75);
  EXPECT_EQ(job::TestAccess::getLimit(job::TestAccess::transition(j)).start, 0.75);
  std::unique_ptr<JobObjContMotion> c(j.createNew());
  EXPECT_EQ(job::TestAccess::getLimit(job::TestAccess::transition(*c)).start, 0.0);
}

// Two consecutive lines through a gentle corner, each with the path
// dynamics and the continuous motion, run cycle by cycle as the kernel
// does: the first hands the rest of its last cycle and its state to the
// second, which starts at the transition velocity.
struct JoinedCmd {
  JoinedCmd(AxisPath path, LookKin& kin, const job::KinAxsCfgRecord& axes) : cmd(std::move(path)) {
    cmdPtr.set(&cmd);
    objPtr.set(&kin);
    kinData.set(&kin.data);
    cfg.set(axes);
    job::IJobDataHandler& h = cmd.handler;
    publishJobData(h, SectionNameList::g_cmdData, "t", cmd.geoPtr);
    publishJobData(h, SectionNameList::g_cmdData, "t", cmdPtr);
    publishJobData(h, SectionNameList::g_objData, "t", objPtr);
    publishJobData(h, SectionNameList::g_objData, "t", kinData);
    publishJobData(h, SectionNameList::g_initPrep, "t", cfg);
    publishJobData(h, SectionNameList::g_cmdData, "t", limits);
    publishJobData(h, SectionNameList::g_cmdData, "t", sls);
    publishJobData(h, SectionNameList::g_geometryPathACS, "t", cmd.kinPos);
    cmd.jobObjects = {&cont, &ivaj};
  }
  bool registerJobs() {
    job::IJobDataHandler& h = cmd.handler;
    return cont.registerOutputs(&h) == 0u && ivaj.registerOutputs(&h) == 0u && cont.registerInputs(&h) == 0u &&
           ivaj.registerInputs(&h) == 0u;
  }
  PathCmd cmd;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{nullptr};
  NamedType<IObj*, IObjPtr___t> objPtr{nullptr};
  NamedType<data::IKinData*, ObjKinData___t> kinData{nullptr};
  job::KinAxsCfgJD cfg;
  job::DynamicLimitsJD limits{cmd::DynamicLimitsT{1.0, 4.0, 4.0, 40.0, 40.0}};
  job::VelDriveSLSKinJD sls{1e9};
  JobObjContMotion cont;
  ipo::JobObjKinIVAJ ivaj;
};

TEST_F(ContMotionTest, ConsecutiveLinesJoinWithoutStop) {
  const double angles[] = {0.02, 0.05, 0.1};
  for (double angle : angles) {
    LookKin kin;
    FakeLookAhead la;
    kin.lookAhead = &la;
    la.noMore = 0xF000000Cu;  // nothing after the second
    AxisCfgs axes({{1.0, 4.0, 4.0, 40.0, 40.0}, {1.0, 4.0, 4.0, 40.0, 40.0}, {1.0, 4.0, 4.0, 40.0, 40.0}});
    const Eigen::Vector3d a(0, 0, 0), b(0.6, 0, 0);
    const Eigen::Vector3d c = b + 0.6 * Eigen::Vector3d(std::cos(angle), std::sin(angle), 0);
    JoinedCmd first(jobs_test::cartesianLine(a, b), kin, axes.record);
    JoinedCmd second(jobs_test::cartesianLine(b, c), kin, axes.record);
    first.cmd.frame.newer = &second.cmd.frame;
    second.cmd.frame.older = &first.cmd.frame;
    ASSERT_TRUE(first.registerJobs());
    ASSERT_TRUE(second.registerJobs());
    la.following = {&second.cmd};
    la.available = 1;
    // Preparation in section order, the second command one step behind.
    ASSERT_EQ(job::TestAccess::cmdTransitionJob(job::TestAccess::transition(first.cont)), job::JOB_OK);
    ASSERT_EQ(job::TestAccess::cmdTransitionJob(job::TestAccess::transition(second.cont)), job::JOB_OK);
    const double vJoint = job::TestAccess::getLimit(job::TestAccess::transition(first.cont)).end;
    ASSERT_GT(vJoint, 0.0) << angle;
    ASSERT_EQ(job::TestAccess::getLimit(job::TestAccess::transition(second.cont)).start, vJoint);
    ASSERT_EQ(first.ivaj.rawIpoJob(), job::JOB_OK);
    ASSERT_EQ(second.ivaj.rawIpoJob(), job::JOB_OK);
    ASSERT_EQ(first.ivaj.ivajPrepareJob(), job::JOB_OK);
    ASSERT_EQ(second.ivaj.ivajPrepareJob(), job::JOB_OK);
    ASSERT_EQ(first.ivaj.ivajPhaseEndCondJob(), job::JOB_OK) << angle;
    ASSERT_EQ(second.ivaj.ivajPhaseEndCondJob(), job::JOB_OK) << angle;

    // Execution: the joint values of both commands as one trajectory.
    std::vector<Eigen::Vector3d> q;
    double lastVelFirst = -1.0, firstVelSecond = -1.0;
    JoinedCmd* active = &first;
    bool done = false;
    for (int cycle = 0; cycle < 100000 && !done; ++cycle) {
      kin.remaining = kin.cycleTime;
      while (kin.remaining > 0.0) {
        const job::JobResult r = active->ivaj.ivajExecutionJob();
        ASSERT_FALSE(isMotionFailure(r)) << angle << std::hex << " 0x" << r;
        data::IpoKinDataT d;
        d.vel = job::TestAccess::getIpoKinVel(active->ivaj);
        d.acc = job::TestAccess::getIpoKinAcc(active->ivaj);
        kin.data.setIpoData(d);  // as the kernel keeps the last interpolated state
        if (active == &second && firstVelSecond < 0.0) firstVelSecond = d.vel;
        if (r == job::JOB_FINISHED && active == &first) {
          lastVelFirst = d.vel;
          active = &second;
          continue;
        }
        if (r == job::JOB_FINISHED) done = true;
        break;
      }
      const double s = job::TestAccess::getInterpolatedLength(active->ivaj);
      double joints[16] = {};
      active->cmd.path.joints(std::min(s, active->cmd.path.length), joints);
      q.emplace_back(joints[0], joints[1], joints[2]);
    }
    ASSERT_TRUE(done) << angle;
    // The velocity at the joint is the transition velocity, and the second
    // command takes it over: no stop between the two.
    EXPECT_LE(lastVelFirst, vJoint * (1 + 1e-6)) << angle;
    EXPECT_NEAR(lastVelFirst, vJoint, 1e-3 * vJoint + 1e-9) << angle;
    EXPECT_GT(firstVelSecond, 0.5 * vJoint) << angle;
    // Position continuous, axes within their limits through the joint.
    double maxV = 0.0, maxA = 0.0;
    for (std::size_t k = 2; k < q.size(); ++k) {
      const Eigen::Vector3d v1 = (q[k] - q[k - 1]) / kin.cycleTime;
      const Eigen::Vector3d v0 = (q[k - 1] - q[k - 2]) / kin.cycleTime;
      maxV = std::max(maxV, v1.cwiseAbs().maxCoeff());
      maxA = std::max(maxA, ((v1 - v0) / kin.cycleTime).cwiseAbs().maxCoeff());
    }
    EXPECT_LE(maxV, 1.0 * (1 + 1e-6)) << angle;
    // The direction change at the joint is taken within one cycle with the
    // reserve factor 0.2 of the acceleration.
    EXPECT_LE(maxA, 4.0 * 1.2 + 1e-6) << angle;
    EXPECT_NEAR((q.back() - c).norm(), 0.0, 1e-9);
    std::printf("angle %.2f: joint velocity %.4f, first cycles of the second %.4f, axis v %.4f a %.4f\n", angle,
                vJoint, firstVelSecond, maxV, maxA);
  }
}

// The ramp starts at the joint of the command's last zone and the next
// command's first: the lower velocity and acceleration of the two, the
// command's deceleration and jerk of deceleration, the way with 10% margin.
TEST_F(ContMotionTest, BrakeRampStartsAtTheJoint) {
  struct Joint : ipo::IZoneManager {
    void clearZoneVector() override {}
    ipo::Zone* getFirstZoneOfCmd() override { return hasLast ? &last : nullptr; }
    ipo::Zone* getLastZoneOfCmd() override { return hasLast ? &last : nullptr; }
    ipo::Zone* getNextZone(const ipo::Zone* z) override { return z == &last && hasNext ? &next : nullptr; }
    ipo::Zone* getPrevZone(const ipo::Zone*) override { return nullptr; }
    ipo::Zone* splitZone(double, const ipo::Zone*) override { return nullptr; }
    ipo::Zone* mergeZones(const ipo::Zone*) override { return nullptr; }
    ipo::Zone* getZoneOfCmd(std::uint64_t i) override { return i == 0 && hasLast ? &last : nullptr; }
    ipo::Zone last, next;
    bool hasLast = true, hasNext = true;
  };
  const struct {
    const char* what;
    bool hasLast, hasNext;
    double lastVel, lastAcc, nextVel, nextAcc;
    bool ok;
    double vel, acc;
  } cases[] = {
      {"the next zone slower", true, true, 1.5, 5.0, 1.0, 7.0, true, 1.0, 5.0},
      {"the last zone slower", true, true, 0.5, 9.0, 1.0, 3.0, true, 0.5, 3.0},
      {"no zone after the command", true, false, 1.5, 5.0, 1.0, 7.0, false, 0.0, 0.0},
      {"no zone in the command", false, true, 1.5, 5.0, 1.0, 7.0, false, 0.0, 0.0},
  };
  const cmd::DynamicLimitsT limits{2.0, 10.0, 8.0, 100.0, 80.0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Joint m;
    m.hasLast = c.hasLast;
    m.hasNext = c.hasNext;
    m.last.limits.velMax = c.lastVel;
    m.last.limits.accMax = c.lastAcc;
    m.next.limits.velMax = c.nextVel;
    m.next.limits.accMax = c.nextAcc;
    PrepareZones::BreakRampData r;
    EXPECT_EQ(r.init(&m, limits), c.ok);
    EXPECT_EQ(r.initialised, c.ok);
    EXPECT_EQ(r.vel, c.vel);
    EXPECT_EQ(r.acc, c.acc);
    if (!c.ok) continue;
    EXPECT_EQ(r.dec, 8.0);
    EXPECT_EQ(r.jrk, 80.0);
    EXPECT_DOUBLE_EQ(r.brakeWay, 1.1 * CollisionAvoidance::getBrakingDistance(c.vel, 0.0, 8.0, 80.0));
    EXPECT_GT(r.brakeWay, 0.0);
    EXPECT_EQ(r.way, 0.0);
  }
}

// The reads of the check: a null motion object, command or published zone
// manager is refused with 0xF0000008; without a zone manager the check is
// off and answers JOB_OK without asking the look-ahead.
TEST_F(ContMotionTest, BrakeRampCheckReadsItsInputs) {
  enum Missing { NOTHING, OBJECT, COMMAND, NULL_ZONES, NO_ZONES };
  const struct {
    const char* what;
    Missing missing;
    std::uint32_t registered;
    job::JobResult job;
  } cases[] = {
      {"all there", NOTHING, 0u, job::JOB_LOOKAHEAD_REQUIRED},
      {"null motion object", OBJECT, 0xF0000008u, job::JOB_OK},
      {"null command", COMMAND, 0xF0000008u, job::JOB_OK},
      {"null zone manager", NULL_ZONES, 0xF0000008u, job::JOB_OK},
      {"no zone manager: check off", NO_ZONES, 0u, job::JOB_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LookKin kin;
    FakeLookAhead la;
    kin.lookAhead = &la;
    AxisCfgs axes(kAxes);
    ContCmd next(jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}), kin, axes.record);
    fillZones(next.manager, {1e-3});
    la.following = {&next.cmd};
    la.available = 1;
    job::JobDataHandler h;
    PathCmd own(jobs_test::cartesianLine({0, 0, 0}, {1, 0, 0}));
    job::DynamicLimitsJD limits{cmd::DynamicLimitsT{2.0, 10.0, 8.0, 100.0, 80.0}};
    NamedType<IObj*, IObjPtr___t> obj{c.missing == OBJECT ? nullptr : &kin};
    NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{c.missing == COMMAND ? nullptr : &own};
    job::ZoneManager zones;
    job::ZoneMgrJD zonesPtr{c.missing == NULL_ZONES ? nullptr : &zones};
    publishJobData(h, SectionNameList::g_cmdData, "t", limits);
    publishJobData(h, SectionNameList::g_objData, "t", obj);
    publishJobData(h, SectionNameList::g_cmdData, "t", cmdPtr);
    if (c.missing != NO_ZONES) publishJobData(h, SectionNameList::g_cmdData, "t", zonesPtr);
    PrepareZones pz;
    EXPECT_EQ(pz.registerInputs(&h), c.registered);
    if (c.registered == 0u) {
      // A ramp that the follower's one short zone cannot cover.
      PrepareZones::BreakRampData r{1.0, 5.0, 8.0, 80.0, 0.0, 0.0, true};
      r.updateTotalWay();
      job::TestAccess::setRamp(pz, r);
    }
    EXPECT_EQ(pz.zonePrepareJob(), c.job);
    EXPECT_EQ(job::TestAccess::ramp(pz).way, c.job == job::JOB_LOOKAHEAD_REQUIRED ? 1e-3 : 0.0);
  }
}

}  // namespace
