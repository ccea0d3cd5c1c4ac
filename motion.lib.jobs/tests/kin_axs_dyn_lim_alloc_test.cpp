// The kinematics' axis dynamic-limits job when an axis configuration cannot
// be copied for lack of memory: the axis keeps its own configuration, the
// job goes on. Own program: it replaces the global allocation functions.

#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "kin_fixture.h"
#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/misc/job_obj_kin_axs_dyn_lim.h"
#include "motion/core/testing/alloc_failure.h"

namespace {

using namespace motion::core;
using job::JobObjKinAxsDynLim;
using job::SectionNameList;
using motion::core::testing::failAllocationsFrom;
using motion::core::testing::g_liveAllocations;
using motion::core::testing::stopFailingAllocations;

struct Fixture {
  Fixture() : own(&kin.diag, &kin.stateMachine) {
    own.setLimVelPos(1.0);
    own.setLimVelNeg(1.0);
    own.setLimAcc(5.0);
    kin.names[0] = "X";
    objPtr.set(&kin);
    cfgIn.getRef().cfg[0] = &own;
    publishJobData(handler, SectionNameList::g_objData, "test", objPtr);
    publishJobData(handler, SectionNameList::g_initPrep, "test", cfgIn);
    cmd::OptKinAxsDynLimDatum opt;
    opt.getRef().axisLimits = {{"X", {0.5, 2.0, 0, 0, 0}}};
    ok = job.setJobData(&opt) == 0u && job.registerOutputs(&handler) == 0u && job.registerInputs(&handler) == 0u &&
         readJobData(handler, SectionNameList::g_prepDynLimits, job::SECTION_MATCH_EARLIER, "reader", out) == 0u &&
         out != nullptr;
  }
  jobs_test::KinDouble kin;
  cfg::AxsCfg own;
  NamedType<IObj*, IObjPtr___t> objPtr{nullptr};
  job::KinAxsCfgJD cfgIn;
  job::JobDataHandler handler;
  JobObjKinAxsDynLim job;
  const job::KinAxsCfgJD* out{nullptr};
  bool ok = false;
};

// Each allocation of the run fails in turn: until the copy can be made the
// job answers OK with the axis' own, unlowered configuration, and what the
// failed copy had made is freed; then the lowered copy comes out.
TEST(KinAxsDynLimAllocTest, ACopyThatCannotBeMadeLeavesTheAxisItsOwnConfiguration) {
  long copiedAt = -1;
  for (long n = 0; n < 2000 && copiedAt < 0; ++n) {
    Fixture f;
    ASSERT_TRUE(f.ok);
    const long liveBefore = g_liveAllocations.load();
    job::JobResult r = 0;
    bool thrown = false;
    failAllocationsFrom(n);
    try {
      r = f.job.overwriteKinAxsCfgJob();
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    stopFailingAllocations();
    ASSERT_FALSE(thrown) << "allocation " << n;
    EXPECT_EQ(r, job::JOB_OK) << "allocation " << n;
    const cfg::IAxsCfg* x = f.out->get().cfg[0];
    ASSERT_NE(x, nullptr);
    if (x == &f.own) {
      EXPECT_EQ(g_liveAllocations.load(), liveBefore) << "allocation " << n << ": the failed copy left memory";
    } else {
      copiedAt = n;
      EXPECT_DOUBLE_EQ(x->getLimVelPos(), 0.5);
      EXPECT_DOUBLE_EQ(x->getLimAcc(), 2.0);
    }
    EXPECT_DOUBLE_EQ(f.own.getLimVelPos(), 1.0) << "the axis' own configuration is never lowered";
    EXPECT_DOUBLE_EQ(f.own.getLimAcc(), 5.0);
  }
  EXPECT_GE(copiedAt, 1) << "the copy allocates";
}

}  // namespace
