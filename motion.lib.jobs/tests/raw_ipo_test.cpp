/*
 * Checks how the limits of single axes become limits along a path. PathLimitation gives them at
 * one position, RawIpo searches their minimum over a stretch, and JobObjRawIpo combines that
 * minimum with the limits the command brings. RawCmd ties a test path to a data handler: each
 * geometry run writes axis positions there, and the limit code reads them back, so a run counter
 * shows how much work a result took. The calculators need a successful init before they are asked
 * for limits, and the job needs its data published and registered.
 */
#include "motion/core/raw_ipo/job_obj_raw_ipo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "path_dyn_fixture.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using job::SectionNameList;
using jobs_test::AxisPath;
using jobs_test::PathCmd;
using raw_ipo::RawIpo;

class RawIpoTest : public testing_support::FpCleanTest {};

// A command whose geometry list writes KinematicsPos into its own handler.
struct RawCmd {
  // The published position and the handler are members of the same cmd, so the datum the limit
  // code reads stays valid as long as the handler does.
  explicit RawCmd(AxisPath path) : cmd(std::move(path)) {
    publishJobData(cmd.handler, SectionNameList::g_geometryPathACS, "test", cmd.kinPos);
  }
  PathCmd cmd;
};

// The limits of axes 0 and 1.
raw_ipo::AxsLimits twoAxes(const cfg::AxsLimT& a0, const cfg::AxsLimT& a1) {
  raw_ipo::AxsLimits lim{};
  lim[0] = &a0;
  lim[1] = &a1;
  return lim;
}

cfg::AxsLimT axisLimit(double vel, double acc, double dec, double ja, double jd) {
  cfg::AxsLimT l;
  l.velPos = vel;
  l.velNeg = vel;
  l.acc = acc;
  l.dec = dec;
  l.jerkAcc = ja;
  l.jerkDec = jd;
  return l;
}

TEST_F(RawIpoTest, OneLinearAxisNeedsNoBisection) {
  // The line runs along axis 0 alone, so that axis moves one to one with the path and its limits
  // must come out unchanged, for example 0.5 for the velocity.
  RawCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.8, 0, 0}));
  const cfg::AxsLimT x = axisLimit(0.5, 2.0, 3.0, 20.0, 30.0);
  raw_ipo::AxsLimits lim{};
  lim[0] = &x;
  RawIpo raw;
  ASSERT_EQ(raw.init(lim, &c.cmd, &c.cmd.handler, nullptr, UNIT_NONE), raw_ipo::RAW_IPO_OK);
  cmd::DynamicLimitsT out{};
  ASSERT_EQ(raw.determineDynamicLimits(out, 0.0, 0.8, nullptr, nullptr), raw_ipo::RAW_IPO_OK);
  EXPECT_NEAR(out.vel, 0.5, 1e-9);
  EXPECT_NEAR(out.acc, 2.0, 1e-9);
  EXPECT_NEAR(out.dec, 3.0, 1e-9);
  EXPECT_NEAR(out.jerkAcc, 20.0, 1e-7);
  EXPECT_EQ(out.jerkAcc2, 0.0) << "the linear case copies a sample that never writes the sixth value";
  EXPECT_EQ(c.cmd.geometryRuns, 5 * 5 * 2) << "five coarse samples, two runs for each of the five limits, no bisection";
}

// An axis whose rate along the path is no number (its values are none)
// limits nothing, as an axis that does not move: the other axes give the
// limits, and no comparison with NaN raises the invalid flag.
TEST_F(RawIpoTest, AxisRateNotANumberDoesNotLimit) {
  // Axis 0 moves at half the path's rate, so each of its limits doubles on the path: velocity 1.0
  // / 0.5 = 2.0, jerk 20.0 / 0.5 = 40.0. The limits of 1e-3 on axis 1 are far tighter and would
  // show in the results if that axis counted.
  AxisPath path;
  path.length = 1.0;
  path.axes = 2;
  path.joints = [](double s, double* q) {
    q[0] = 0.5 * s;
    q[1] = std::nan("");
  };
  RawCmd c(path);
  const cfg::AxsLimT a0 = axisLimit(1.0, 2.0, 3.0, 20.0, 30.0);
  const cfg::AxsLimT a1 = axisLimit(1e-3, 1e-3, 1e-3, 1e-3, 1e-3);
  raw_ipo::PathLimitation limitation;
  ASSERT_EQ(limitation.init(twoAxes(a0, a1), &c.cmd, &c.cmd.handler), raw_ipo::RAW_IPO_OK);
  raw_ipo::PathLimitation* p = &limitation;
  cmd::DynamicLimitsT all{};
  ASSERT_EQ(p->calculateLimits(0.5, all), raw_ipo::RAW_IPO_OK);
  const struct {
    raw_ipo::DynamicLimitType type;
    double all, expected;
  } each[] = {{raw_ipo::LIM_VEL, all.vel, 2.0},
              {raw_ipo::LIM_ACC, all.acc, 4.0},
              {raw_ipo::LIM_DEC, all.dec, 6.0},
              {raw_ipo::LIM_JRK_ACC, all.jerkAcc, 40.0},
              {raw_ipo::LIM_JRK_DEC, all.jerkDec, 60.0}};
  for (const auto& e : each) {
    double v = -1.0;
    ASSERT_EQ(p->calculateSingleLimit(0.5, e.type, v), raw_ipo::RAW_IPO_OK);
    EXPECT_NEAR(v, e.expected, 1e-6) << e.type;
    EXPECT_NEAR(e.all, e.expected, 1e-6) << e.type;
  }
}

// All five limits at a position are the very values the limits give one by
// one, each from its own pair of geometry runs (SCARA arcs, seeded, bit for bit).
TEST_F(RawIpoTest, AllLimitsAtOnceEqualEachLimitAlone) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int round = 0; round < 6; ++round) {
    RawCmd c(jobs_test::scaraCircle(0.3, 0.25, {0.3 + 0.05 * u(rng), 0.05 * u(rng)}, 0.05 + 0.1 * u(rng),
                                    6.28 * u(rng), 0.5 + 2.0 * u(rng)));
    const cfg::AxsLimT a0 = axisLimit(1.0 + u(rng), 5.0, 6.0, 50.0, 60.0);
    // Odd rounds give axis 1 jerk limits of 0, even rounds positive ones, so both ways of
    // calculating must also agree on how a zero jerk limit is treated.
    const cfg::AxsLimT a1 = axisLimit(1.5 + u(rng), 7.0, 4.0, round % 2 == 0 ? 40.0 : 0.0, round % 2 == 0 ? 80.0 : 0.0);
    raw_ipo::PathLimitation limitation;
    ASSERT_EQ(limitation.init(twoAxes(a0, a1), &c.cmd, &c.cmd.handler), raw_ipo::RAW_IPO_OK);
    raw_ipo::PathLimitation* p = &limitation;
    const double L = c.cmd.path.length;
    for (int k = 0; k <= 40; ++k) {
      const double s = L * k / 40.0;
      cmd::DynamicLimitsT all{};
      // The counter also grows with the single-limit calls below, so the ten runs of
      // calculateLimits are measured as a difference.
      const int before = c.cmd.geometryRuns;
      ASSERT_EQ(p->calculateLimits(s, all), raw_ipo::RAW_IPO_OK) << round << " " << k;
      EXPECT_EQ(c.cmd.geometryRuns - before, 5 * 2);
      const struct {
        raw_ipo::DynamicLimitType type;
        double value;
      } each[] = {{raw_ipo::LIM_VEL, all.vel},
                  {raw_ipo::LIM_ACC, all.acc},
                  {raw_ipo::LIM_DEC, all.dec},
                  {raw_ipo::LIM_JRK_ACC, all.jerkAcc},
                  {raw_ipo::LIM_JRK_DEC, all.jerkDec}};
      for (const auto& e : each) {
        double v = -1.0;
        ASSERT_EQ(p->calculateSingleLimit(s, e.type, v), raw_ipo::RAW_IPO_OK);
        // The bytes are compared because == would accept 0.0 for -0.0 and reject two equal NaNs.
        EXPECT_EQ(std::memcmp(&v, &e.value, sizeof v), 0) << round << " " << k << " type " << e.type << ": " << v
                                                         << " vs " << e.value;
      }
    }
  }
}

// Seeded SCARA arcs: the minimum found by 13 samples and bisection is
// within the bisection tolerance of a dense brute-force minimum.
TEST_F(RawIpoTest, MinimumMatchesADenseSearch) {
  std::mt19937_64 rng(120);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int round = 0; round < 15; ++round) {
    RawCmd c(jobs_test::scaraCircle(0.3, 0.25, {0.3 + 0.05 * u(rng), 0.05 * u(rng)}, 0.05 + 0.1 * u(rng),
                                    6.28 * u(rng), 0.5 + 2.0 * u(rng)));
    const cfg::AxsLimT a0 = axisLimit(1.0 + u(rng), 5.0, 6.0, 50.0, 60.0);
    const cfg::AxsLimT a1 = axisLimit(1.5 + u(rng), 7.0, 4.0, 40.0, 80.0);
    raw_ipo::AxsLimits lim{};
    lim[0] = &a0;
    lim[1] = &a1;
    RawIpo raw;
    ASSERT_EQ(raw.init(lim, &c.cmd, &c.cmd.handler, nullptr, UNIT_NONE), raw_ipo::RAW_IPO_OK);
    const double L = c.cmd.path.length;
    cmd::DynamicLimitsT out{};
    ASSERT_EQ(raw.determineDynamicLimits(out, 0.0, L, nullptr, nullptr), raw_ipo::RAW_IPO_OK) << round;
    // At most 13 samples of ten runs each; more runs are bisections.
    EXPECT_GT(c.cmd.geometryRuns, 13 * 10);
    // The sampler shares the command and so its run counter. The check of the counter has to stay
    // above this point, or the dense search would add its own runs to it.
    raw_ipo::PathLimitation sampler;
    ASSERT_EQ(sampler.init(lim, &c.cmd, &c.cmd.handler), raw_ipo::RAW_IPO_OK);
    const raw_ipo::DynamicLimitType types[] = {raw_ipo::LIM_VEL, raw_ipo::LIM_ACC, raw_ipo::LIM_DEC};
    const double found[] = {out.vel, out.acc, out.dec};
    for (int t = 0; t < 3; ++t) {
      double dense = 1e300;
      // Visits 4001 positions, both ends included, so a minimum at the edge of the stretch is
      // found as well.
      for (int k = 0; k <= 4000; ++k) {
        double v = 0.0;
        ASSERT_EQ(sampler.calculateSingleLimit(L * k / 4000.0, types[t], v), raw_ipo::RAW_IPO_OK);
        dense = std::min(dense, v);
      }
      // 1e-5 of path around a minimum moves the value by far less than this.
      EXPECT_NEAR(found[t], dense, 1e-4 * dense) << round << " type " << t;
    }
  }
}

TEST_F(RawIpoTest, FailuresGiveTheirDiagnoses) {
  jobs_test::RecordingDia dia;
  RawCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.8, 0, 0}));
  const cfg::AxsLimT x = axisLimit(0.5, 2.0, 3.0, 20.0, 30.0);
  raw_ipo::AxsLimits lim{};
  lim[0] = &x;
  cmd::DynamicLimitsT out{};
  RawIpo uninit;
  EXPECT_EQ(uninit.determineDynamicLimits(out, 0.0, 1.0, nullptr, nullptr), raw_ipo::RAW_IPO_E_NOT_INIT);
  // Positions are in metres and printed in the unit given to init, so 2.0 reads 2000.000 mm. The
  // path is 0.8 m long: 5.0 lies beyond its end and the geometry fails. In the first case both
  // positions lie beyond it too, yet the result is RAW_IPO_E_END_BEFORE_START, so the order of the
  // ends is checked before the geometry runs.
  const struct {
    double a, b;
    MotionResult result;
    std::uint32_t detail;
    const char* text;
  } cases[] = {{2.0, 1.0, raw_ipo::RAW_IPO_E_END_BEFORE_START, 0x0C570101u,
                "pathStart=2000.000 mm, pathEnd=1000.000 mm"},
               {0.0, 5.0, raw_ipo::RAW_IPO_E_GEOMETRY, 0x0C560122u, "pathPos=5000.000 mm, detailCode=0xf0130005"},
               // An end that is no number is not before the start: the path
               // cannot be evaluated there.
               {0.0, std::nan(""), raw_ipo::RAW_IPO_E_GEOMETRY, 0x0C560122u, nullptr}};
  for (const auto& k : cases) {
    RawIpo raw;
    ASSERT_EQ(raw.init(lim, &c.cmd, &c.cmd.handler, &dia, UNIT_MM), raw_ipo::RAW_IPO_OK);
    EXPECT_EQ(raw.determineDynamicLimits(out, k.a, k.b, nullptr, nullptr), k.result) << k.a << " " << k.b;
    EXPECT_EQ(dia.getMainDiagCode(), 0x090F2014u);
    EXPECT_EQ(dia.getDetailedDiagCode(), k.detail);
    // The NaN case carries no text, as C libraries print NaN differently; a null pointer must not
    // reach the string comparison either.
    if (k.text != nullptr) {
      EXPECT_EQ(std::string(dia.getDescription()), k.text);
    }
  }
}

// The job: a kinematics without axes keeps the command's limits; with
// axes the path's minimum lowers them, jerks as the input asks.
TEST_F(RawIpoTest, JobCombinesPathAndInputLimits) {
  // The smaller of input and path limit wins: velocity 2.0 against 0.5 gives 0.5, and 0.1 against
  // 0.5 gives 0.1. An input jerk of 0 means no limit rather than the smallest one, so the path's
  // 20.0 stays. Without axes the input passes through unchanged.
  const struct {
    const char* what;
    bool axes;
    cmd::DynamicLimitsT in;
    double vel, jerkAcc;
  } cases[] = {
      {"no axis", false, {2.0, 10, 10, 100, 100, 0, 0}, 2.0, 100.0},
      {"axes lower the velocity", true, {2.0, 10, 10, 100, 100, 0, 0}, 0.5, 20.0},
      {"input velocity lower", true, {0.1, 10, 10, 100, 100, 0, 0}, 0.1, 20.0},
      {"input without jerks keeps the path's", true, {2.0, 10, 10, 0, 0, 0, 0}, 0.5, 20.0},
  };
  for (const auto& k : cases) {
    RawCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.8, 0, 0}));
    jobs_test::AxisCfgs axes({{0.5, 2.0, 3.0, 20.0, 30.0}});
    jobs_test::KinDouble kin;
    NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{&c.cmd};
    NamedType<IObj*, IObjPtr___t> objPtr{&kin};
    job::DynamicLimitsJD in{k.in};
    job::KinAxsCfgJD cfg;
    // The configuration is published in either case; left unset, it stands for a kinematics
    // without axes.
    if (k.axes) cfg.set(axes.record);
    job::IJobDataHandler& h = c.cmd.handler;
    publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr);
    publishJobData(h, SectionNameList::g_cmdData, "test", c.cmd.geoPtr);
    publishJobData(h, SectionNameList::g_objData, "test", objPtr);
    publishJobData(h, SectionNameList::g_cmdData, "test", in);
    publishJobData(h, SectionNameList::g_initPrep, "test", cfg);
    raw_ipo::JobObjRawIpo job;
    // Registration comes after the publishing above, so that registerInputs can find its data.
    // registerOutputs must also precede the read of g_prepDynamics below, which looks up what this
    // job publishes.
    ASSERT_EQ(job.registerOutputs(&h), 0u);
    ASSERT_EQ(job.registerInputs(&h), 0u);
    // What the later jobs of the command read as its limits.
    const NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>* published = nullptr;
    // The pointer is fetched before the calculation and read after it, so the job has to write its
    // result into the datum already published; a reader that bound early then sees the final
    // limits.
    ASSERT_EQ(readJobData(h, SectionNameList::g_prepDynamics, job::SECTION_MATCH_EARLIER, "test", published), 0u);
    ASSERT_EQ(job.determineDynLimits(), job::JOB_OK) << k.what;
    EXPECT_NEAR(published->get().vel, k.vel, 1e-9) << k.what;
    EXPECT_NEAR(published->get().jerkAcc, k.jerkAcc, 1e-6) << k.what;
  }
}

}  // namespace
