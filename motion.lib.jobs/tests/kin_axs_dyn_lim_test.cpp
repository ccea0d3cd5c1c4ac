/*
 * Runs the job that lowers the axis limits of a kinematics to those of a command option, and
 * checks the list of axis configurations it hands on. The option is keyed by axis name; the job
 * takes the kinematics object and the original configurations from the data handler and publishes
 * a list of its own. An axis named in the option appears there as a lowered copy, while the others
 * keep their original pointer. The data must be published and the job registered before it runs.
 * Further tests cover a second run, the sharing of outputs between jobs, and infinite or NaN
 * limits.
 */
#include "motion/core/job/misc/job_obj_kin_axs_dyn_lim.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "path_dyn_fixture.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using job::JobObjKinAxsDynLim;
using job::SectionNameList;

class KinAxsDynLimTest : public testing_support::FpCleanTest {};

// Three axes X, Y and Z with their inputs already published, so that setup() can register the job
// right away.
struct Fixture {
  // Each row gives velocity, acceleration, deceleration and the two jerks. The values differ
  // between axes, so a limit taken from the wrong axis would be noticed.
  Fixture() : axes({{1.0, 5.0, 6.0, 50.0, 70.0}, {2.0, 7.0, 8.0, 0.0, 60.0}, {3.0, 9.0, 9.0, 90.0, 90.0}}) {
    // X gets different limits per direction, 1.0 forward and 0.3 backward, to show that each is
    // lowered by itself.
    axes.cfgs[0]->setLimVelNeg(0.3);
    kin.names[0] = "X";
    kin.names[1] = "Y";
    kin.names[2] = "Z";
    objPtr.set(&kin);
    cfgIn.set(axes.record);
    publishJobData(handler, SectionNameList::g_objData, "test", objPtr);
    publishJobData(handler, SectionNameList::g_initPrep, "test", cfgIn);
  }
  // The steps run in this order and stop at the first failure: the option, the outputs, the
  // inputs, and then the reader's pointer to the output. The pointer is fetched before the job
  // runs; later runs are seen through it without reading again.
  bool setup(const std::map<std::string, cmd::DynamicLimitsT>& limits) {
    cmd::OptKinAxsDynLimDatum opt;
    opt.getRef().axisLimits = limits;
    return job.setJobData(&opt) == 0u && job.registerOutputs(&handler) == 0u && job.registerInputs(&handler) == 0u &&
           readJobData(handler, SectionNameList::g_prepDynLimits, job::SECTION_MATCH_EARLIER, "reader", out) == 0u &&
           out != nullptr;
  }
  // The list as the later sections read it.
  const job::KinAxsCfgRecord& getOutput() const { return out->get(); }
  jobs_test::AxisCfgs axes;
  jobs_test::KinDouble kin;
  NamedType<IObj*, IObjPtr___t> objPtr{nullptr};
  job::KinAxsCfgJD cfgIn;
  job::JobDataHandler handler;
  JobObjKinAxsDynLim job;
  const job::KinAxsCfgJD* out{nullptr};
};

// One option for axis X and the six limits its copy must have afterwards; a limit the option does
// not lower is expected at the axis' own value.
struct LimCase {
  const char* what;
  cmd::DynamicLimitsT lim;
  double velPos, velNeg, acc, dec, jrkAcc, jrkDec;  // axis X's copy afterwards
};

TEST_F(KinAxsDynLimTest, NamedAxesGetLoweredCopies) {
  // The copy gets the smaller of both values, per limit. With 0.5 the forward velocity falls from
  // 1.0 to 0.5, but the backward one stays at 0.3. A value of exactly 1e-6 is still ignored.
  const LimCase cases[] = {
      {"velocity between the directions' limits", {0.5, 0, 0, 0, 0}, 0.5, 0.3, 5.0, 6.0, 50.0, 70.0},
      {"jerks above and below the axis' jerks", {0, 0, 0, 100.0, 30.0}, 1.0, 0.3, 5.0, 6.0, 50.0, 30.0},
      {"all limits 0 change nothing", {0, 0, 0, 0, 0}, 1.0, 0.3, 5.0, 6.0, 50.0, 70.0},
      {"limits not above 1e-6 are ignored", {1e-6, 1e-6, 1e-6, 1e-6, 1e-6}, 1.0, 0.3, 5.0, 6.0, 50.0, 70.0},
      {"never raised", {5.0, 50.0, 60.0, 500.0, 0}, 1.0, 0.3, 5.0, 6.0, 50.0, 70.0},
      {"all lowered", {0.2, 1.0, 2.0, 10.0, 20.0}, 0.2, 0.2, 1.0, 2.0, 10.0, 20.0},
  };
  for (const LimCase& c : cases) {
    Fixture f;
    ASSERT_TRUE(f.setup({{"X", c.lim}, {"Q", {0.1, 0.1, 0.1, 0.1, 0.1}}})) << c.what;
    ASSERT_EQ(f.job.overwriteKinAxsCfgJob(), job::JOB_OK);
    const job::KinAxsCfgRecord& out = f.getOutput();
    ASSERT_NE(out.cfg[0], nullptr);
    // The copy is made for each axis named in the option, even if no limit changes.
    EXPECT_NE(out.cfg[0], f.axes.record.cfg[0]) << c.what << ": a private copy";
    EXPECT_EQ(out.cfg[1], f.axes.record.cfg[1]) << "an axis without entry passes through";
    EXPECT_EQ(out.cfg[2], f.axes.record.cfg[2]) << "an entry naming no axis has no effect";
    // The record has more places than there are axes; an unused one stays null.
    EXPECT_EQ(out.cfg[3], nullptr);
    const cfg::IAxsCfg& x = *out.cfg[0];
    EXPECT_EQ(x.getLimVelPos(), c.velPos) << c.what;
    EXPECT_EQ(x.getLimVelNeg(), c.velNeg) << c.what;
    EXPECT_EQ(x.getLimAcc(), c.acc) << c.what;
    EXPECT_EQ(x.getLimDec(), c.dec) << c.what;
    EXPECT_EQ(x.getLimJerkAcc(), c.jrkAcc) << c.what;
    EXPECT_EQ(x.getLimJerkDec(), c.jrkDec) << c.what;
    const cfg::IAxsCfg& own = *f.axes.record.cfg[0];
    EXPECT_EQ(own.getLimVelPos(), 1.0) << "the axis' own configuration is unchanged";
    EXPECT_EQ(own.getLimJerkDec(), 70.0);
  }
}

// The kernel's configuration reads a jerk limit of 0 as 100000; a
// configuration that answers 0 (no jerk limit) takes the option's jerk.
TEST_F(KinAxsDynLimTest, AMissingJerkLimitTakesTheOptions) {
  struct Cfg : cfg::AxsCfg {
    Cfg(dia::IDia* d, state::IStateMachine* s, double j) : AxsCfg(d, s), jerk(j), d_(d), s_(s) {}
    double getLimJerkAcc() const override { return jerk; }
    bool setLimJerkAcc(double v) override { return jerk = v, true; }
    // Without this override the copy would lose the overridden jerk methods, and the test would no
    // longer see the jerk of 0.
    std::unique_ptr<cfg::IAxsCfg> createDeepCopy() const override { return std::make_unique<Cfg>(d_, s_, jerk); }
    double jerk;
    dia::IDia* d_;
    state::IStateMachine* s_;
  };
  // With 0 the option's 100 is taken although it is larger; with 50 the smaller own value stays.
  for (const double own : {0.0, 50.0}) {
    Fixture f;
    Cfg c(&f.axes.diag, &f.axes.stateMachine, own);
    // Replaces the first entry in the record the Fixture has already published; the job finds it
    // there when it runs.
    f.cfgIn.getRef().cfg[0] = &c;
    ASSERT_TRUE(f.setup({{"X", {0, 0, 0, 100.0, 0}}}));
    ASSERT_EQ(f.job.overwriteKinAxsCfgJob(), job::JOB_OK);
    ASSERT_NE(f.getOutput().cfg[0], &c);
    EXPECT_EQ(f.getOutput().cfg[0]->getLimJerkAcc(), own == 0.0 ? 100.0 : 50.0) << own;
    EXPECT_EQ(c.jerk, own);
  }
}

TEST_F(KinAxsDynLimTest, ASecondRunReplacesTheCopies) {
  Fixture f;
  ASSERT_TRUE(f.setup({{"Y", {0.5, 1, 1, 1, 1}}}));
  f.job.overwriteKinAxsCfgJob();
  const cfg::IAxsCfg* first = f.getOutput().cfg[1];
  // The second run has to start from the original, not from the first copy: the new own limit 0.5
  // is below the option's 1 and must come through.
  f.axes.cfgs[1]->setLimAcc(0.5);  // the original changed meanwhile
  f.job.overwriteKinAxsCfgJob();
  // The earlier pointer is not dereferenced after this run, since its copy has been replaced.
  const cfg::IAxsCfg* second = f.getOutput().cfg[1];
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getLimAcc(), 0.5);
  EXPECT_EQ(second->getLimVelPos(), 0.5);
  (void)first;
  JobObjKinAxsDynLim other;
  // Only the pointers are handed over, so the first job has to live as long as the other's output
  // is read.
  EXPECT_EQ(f.job.copyOutputs(&other), 0u);
  job::JobDataHandler otherHandler;
  const job::KinAxsCfgJD* otherOut = nullptr;
  ASSERT_EQ(other.registerOutputs(&otherHandler), 0u);
  ASSERT_EQ(readJobData(otherHandler, SectionNameList::g_prepDynLimits, job::SECTION_MATCH_EARLIER, "reader", otherOut),
            0u);
  EXPECT_EQ(otherOut->get().cfg[1], second) << "the copy stays owned by the first job";
}

TEST_F(KinAxsDynLimTest, OptionDataAndText) {
  JobObjKinAxsDynLim j;
  EXPECT_EQ(j.getJobString(), "");
  cmd::OptKinAxsDynLimDatum opt;
  // Given as B, A but printed as A, B: the map orders the entries by axis name.
  opt.getRef().axisLimits = {{"B", {1, 2, 3, 4, 5}}, {"A", {0.5, 0, 0, 0, 0}}};
  ASSERT_EQ(j.setJobData(&opt), 0u);
  EXPECT_EQ(j.getJobString(),
            "kinAxsDynLim(\"A\",0.500000,0.000000,0.000000,0.000000,0.000000);"
            "kinAxsDynLim(\"B\",1.000000,2.000000,3.000000,4.000000,5.000000)");
  EXPECT_EQ(j.setJobData(nullptr), 0xF0000016u);
  // Data of another type is refused with the same code as a null pointer.
  job::FactPathDynJD other{1.0};
  EXPECT_EQ(j.setJobData(&other), 0xF0000016u);
  EXPECT_EQ(j.getJobString().substr(0, 18), "kinAxsDynLim(\"A\",0") << "a refused option leaves the last one";
  job::JobList list;
  // The job belongs to the preparation only; the two other list types are refused with different
  // codes.
  EXPECT_EQ(j.addJobsToJoblist(&list, job::JOBLIST_PREPARATION), 0u);
  EXPECT_EQ(j.addJobsToJoblist(&list, job::JOBLIST_EXECUTION), 0xF000000Fu);
  EXPECT_EQ(j.addJobsToJoblist(&list, job::JOBLIST_PRE_EXECUTION), 0xF0000007u);
}

// Infinite limits are option data like any other: +inf never lowers a
// limit, -inf is not above the threshold and is ignored.
TEST_F(KinAxsDynLimTest, InfiniteOptionLimitsAreTakenAndLowerNothing) {
  Fixture f;
  ASSERT_TRUE(f.setup({{"X", {INFINITY, -INFINITY, INFINITY, -INFINITY, -INFINITY}}}));
  ASSERT_EQ(f.job.overwriteKinAxsCfgJob(), job::JOB_OK);
  const cfg::IAxsCfg* x = f.getOutput().cfg[0];
  ASSERT_NE(x, nullptr);
  // An option that lowers nothing still leads to a private copy.
  EXPECT_NE(x, f.axes.record.cfg[0]);
  EXPECT_EQ(x->getLimVelPos(), 1.0);
  EXPECT_EQ(x->getLimVelNeg(), 0.3);
  EXPECT_EQ(x->getLimAcc(), 5.0);
  EXPECT_EQ(x->getLimDec(), 6.0);
  EXPECT_EQ(x->getLimJerkAcc(), 50.0);
  EXPECT_EQ(x->getLimJerkDec(), 70.0);
}

// A NaN limit is option data like any other; comparing it raises the
// invalid flag, and the job list fails the preparation on it.
TEST_F(KinAxsDynLimTest, ANaNLimitFailsThePreparationOnTheInvalidFlag) {
  Fixture f;
  ASSERT_TRUE(f.setup({{"X", {std::nan(""), 1.0, 1.0, 1.0, 1.0}}}));
  // Run through a list rather than called directly, because it is the list that turns the raised
  // flag into an error.
  job::JobList list;
  ASSERT_EQ(f.job.addJobsToJoblist(&list, job::JOBLIST_PREPARATION), 0u);
  const job::JobResult r = list.runAllJobs();
  EXPECT_GE(r, 0xF0000010u);
  EXPECT_LE(r, 0xF0000013u);
  EXPECT_EQ(std::fetestexcept(FE_INVALID), 0) << "the list cleared the flag";
}

}  // namespace
