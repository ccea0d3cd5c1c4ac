// Offset steps over cycles: the first-order filter against its exponential
// closed form, the ramp at its rate, units and providers.

#include <gtest/gtest.h>

#include <cmath>

#include "motion/sync/cfg_helper.h"
#include "offset_step_access.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

using namespace motion::sync;
using sync_test::Kernel;
using sync_test::makeStep;
using sync_test::setParams;

namespace {

// Runs a step on its own, without a pipeline. The helpers build two entries for each call, the
// input at index 0 and the output at index 1, so whatever carries over from cycle to cycle is kept
// in the step.
class OffsetTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override { Kernel::get().install(); }
  // One incremental cycle with input increment 0; the output increment.
  double deltaCycle(ICalculationStep& step, Unit unit = NO_UNIT, bool dry = false) {
    // With an input increment of 0 the output is the offset's share alone. Input and output get
    // the same unit, into which the step has to convert its offset.
    std::vector<Context::Entry> e{{0.0, unit}, {0.0, unit}};
    Context ctx = makeContext(e.data());
    // In a dry run the step must calculate as usual but leave its applied offset alone, so the
    // next real cycle still gives the full increment.
    ctx.m_dryRun = dry;
    EXPECT_TRUE(step.calculateDelta(ctx, {0}, {1}));
    return e[1].m_value;
  }
  double absCycle(ICalculationStep& step, double x) {
    std::vector<Context::Entry> e{{x, NO_UNIT}, {0.0, NO_UNIT}};
    Context ctx = makeContext(e.data());
    EXPECT_TRUE(step.calculateAbs(ctx, {0}, {1}));
    return e[1].m_value;
  }
};

TEST_F(OffsetTest, PlainOffsetEntersIncrementsOnceAndAbsoluteRunsWhole) {
  auto step = makeStep("Offset_REF_POS");
  ASSERT_EQ(setParams(*step, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 5.0}}), result::OK);
  EXPECT_DOUBLE_EQ(deltaCycle(*step, NO_UNIT, true), 5.0);  // dry: nothing kept
  EXPECT_DOUBLE_EQ(deltaCycle(*step), 5.0);
  EXPECT_DOUBLE_EQ(deltaCycle(*step), 0.0);
  // An absolute run adds the whole offset each time, 1.0 + 5.0, no matter what the increments have
  // already brought in.
  EXPECT_DOUBLE_EQ(absCycle(*step, 1.0), 6.0);
  EXPECT_DOUBLE_EQ(absCycle(*step, 1.0), 6.0);
  // An offset in m subtracted from an input in mm.
  auto metric = makeStep("Offset_REF_POS");
  ASSERT_EQ(setParams(*metric, {{"ArithmeticOperator", std::int64_t{1}}, {"Offset", ParamVariant(0.002, motion::core::UNIT_M)}}),
            result::OK);
  // 0.002 m are 2 mm, and operator 1 subtracts. The whole offset enters in the first cycle and the
  // second adds nothing.
  EXPECT_NEAR(deltaCycle(*metric, motion::core::UNIT_MM), -2.0, 1e-12);
  EXPECT_NEAR(deltaCycle(*metric, motion::core::UNIT_MM), 0.0, 1e-12);
  // Only the operators 0 for adding and 1 for subtracting are used above. 2 is refused as a value,
  // not as a wrong kind.
  EXPECT_EQ(setParams(*step, {{"ArithmeticOperator", std::int64_t{2}}, {"Offset", 1.0}}), result::E_PARAM_VALUE);
}

TEST_F(OffsetTest, FirstOrderFilterFollowsTheExponential) {
  auto step = makeStep("FirstOrderFilteredOffset_REF_POS");
  // The time constant keeps 1.0 until parameters are set.
  EXPECT_DOUBLE_EQ(*getSetDouble(*step->getParameterHandler(), "TimeConstant"), 1.0);
  ASSERT_EQ(setParams(*step, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 1.0}, {"TimeConstant", 0.1}}), result::OK);
  // The share of the remaining difference applied per cycle of 0.002 s, about 0.0198. The first
  // increment is 0.0198 and the second 0.0198 * 0.9802, about 0.0194.
  const double k = 1.0 - std::exp(-0.002 / 0.1);
  double applied = 0.0;
  long cycles = 0;
  for (; cycles < 5000; ++cycles) {
    const double inc = deltaCycle(*step);
    // The filter ends by giving an increment of exactly 0. At this time constant the rest falls
    // below 1e-6 after roughly 691 cycles, so the limit of 5000 only stops a filter that never
    // ends.
    if (inc == 0.0) break;
    applied += inc;
    // Closed form after n cycles: 1 - (1 - k)^n.
    EXPECT_NEAR(applied, 1.0 - std::pow(1.0 - k, static_cast<double>(cycles + 1)), 1e-12) << cycles;
  }
  EXPECT_LT(cycles, 5000);
  EXPECT_LT(1.0 - applied, 1e-6);
  EXPECT_GT(1.0 - applied, 0.0);  // stopped, not snapped onto the target
  // What the step believes it has applied must equal the sum of the increments it gave out,
  // otherwise the following axis would drift from it.
  EXPECT_NEAR(OffsetStepTestAccess::applied(*static_cast<CalcStepFOFilteredOffset*>(step.get())), applied, 1e-15);
  // Time constant 0 or negative: the whole difference at once.
  for (double tau : {0.0, -1.0}) {
    auto s = makeStep("FirstOrderFilteredOffset_REF_POS");
    ASSERT_EQ(setParams(*s, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 2.0}, {"TimeConstant", tau}}), result::OK);
    EXPECT_DOUBLE_EQ(deltaCycle(*s), 2.0);
    EXPECT_DOUBLE_EQ(deltaCycle(*s), 0.0);
  }
}

// Filter and ramp run with the cycle time of their axis, not the context's.
TEST_F(OffsetTest, FilterAndRampUseTheAxisCycleTime) {
  sync_test::TimedAxis axis("Axis_1");
  // Twice the 0.002 s of the context, so a step using the wrong cycle time would give a clearly
  // different value.
  axis.cycle = 0.004;
  // The steps keep the address of this record and not a copy, so it is declared before them and
  // outlives them.
  const CommonInterfaces ci{&axis, &axis.cfg, &axis.data, nullptr, nullptr};
  auto filter = makeStep("FirstOrderFilteredOffset_REF_POS");
  filter->setCommonInterfaces(ci);
  ASSERT_EQ(setParams(*filter, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 1.0}, {"TimeConstant", 0.1}}),
            result::OK);
  EXPECT_NEAR(deltaCycle(*filter), 1.0 - std::exp(-0.004 / 0.1), 1e-15);
  auto ramp = makeStep("FirstOrderIpoOffset_REF_VEL");
  ramp->setCommonInterfaces(ci);
  ASSERT_EQ(setParams(*ramp, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 1.0}, {"OffsetAcc", 10.0}}),
            result::OK);
  // 10.0 * 0.004 = 0.04, where the context's cycle time would give 0.02.
  EXPECT_NEAR(deltaCycle(*ramp), 0.04, 1e-15);
  auto so = makeStep("SecondOrderIpoOffset_REF_POS");
  so->setCommonInterfaces(ci);
  ASSERT_EQ(setParams(*so, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 10.0}, {"OffsetVel", 2.0},
                            {"OffsetAcc", 1.0}}),
            result::OK);
  // From rest the first cycle covers half the acceleration times the time squared, 0.5 * 1.0 *
  // 0.004 * 0.004 = 8e-6. The velocity limit of 2.0 is far from reached.
  EXPECT_NEAR(deltaCycle(*so), 0.5 * 0.004 * 0.004, 1e-15);
}

TEST_F(OffsetTest, RampMovesAtItsRateAndStopsOnTheTarget) {
  auto step = makeStep("FirstOrderIpoOffset_REF_VEL");
  ASSERT_EQ(setParams(*step, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 1.0}, {"OffsetAcc", 10.0}}), result::OK);
  double applied = 0.0;
  int cycles = 0;
  // A rate of 10.0 gives 0.02 per cycle of 0.002 s, so the way to 1.0 takes 50 cycles. The second
  // condition ends the loop if the ramp stands still.
  while (applied < 1.0 && cycles < 1000) {
    const double inc = deltaCycle(*step);
    EXPECT_LE(inc, 0.02 + 1e-15);
    applied += inc;
    ++cycles;
  }
  EXPECT_EQ(cycles, 50);
  EXPECT_NEAR(applied, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(deltaCycle(*step), 0.0);
  // Back down at the same rate; a rate of 0 freezes the ramp.
  ASSERT_EQ(setParams(*step, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 0.0}, {"OffsetAcc", 10.0}}), result::OK);
  // New parameters do not reset the applied offset: the ramp goes on from 1.0 towards 0.0 and does
  // not jump.
  EXPECT_NEAR(deltaCycle(*step), -0.02, 1e-15);
  ASSERT_EQ(setParams(*step, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 0.0}, {"OffsetAcc", 0.0}}), result::OK);
  EXPECT_DOUBLE_EQ(deltaCycle(*step), 0.0);
  // A rate with a unit but nothing else with one cannot be interpolated.
  ASSERT_EQ(setParams(*step, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 5.0},
                              {"OffsetAcc", ParamVariant(1.0, motion::core::UNIT_MM_PER_S2)}}),
            result::OK);
  std::vector<Context::Entry> e{{0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  EXPECT_FALSE(step->calculateDelta(ctx, {0}, {1}));
}

TEST_F(OffsetTest, ProvidersPublishTheAppliedOffsetAndAreRemovedByToken) {
  auto step = makeStep("FirstOrderIpoOffset_REF_VEL");
  // The offset is just one cycle of the ramp, 10.0 * 0.002 = 0.02, so a single cycle takes it from
  // not done to done.
  ASSERT_EQ(setParams(*step, {{"ArithmeticOperator", std::int64_t{0}}, {"Offset", 0.02}, {"OffsetAcc", 10.0}}), result::OK);
  auto& mgr = Kernel::get().providerMgr;
  RegisteredProviders list;
  const std::string base = "motion/axs/OffAxis/state/functions/coupling/sync-motion/calculation-pipeline/P/steps/1";
  step->registerDataProviders(&mgr, base, list);
  ASSERT_EQ(list.size(), 2u);
  const void* h = nullptr;
  ASSERT_EQ(mgr.getReadHandle(base + "/ipo-done", h), 0x00100000u);
  // Neither 0 nor 1, so the comparison below shows that the read really wrote a value.
  std::uint64_t done = 7;
  EXPECT_TRUE(isMotionSuccess(mgr.readNRT(h, done)));
  EXPECT_EQ(done, 0u);
  deltaCycle(*step);
  // The handle fetched before the cycle is used again: it leads to the step's current value, not
  // to the one at the time of the lookup.
  EXPECT_TRUE(isMotionSuccess(mgr.readNRT(h, done)));
  EXPECT_EQ(done, 1u);
  ASSERT_EQ(mgr.getReadHandle(base + "/offset", h), 0x00100000u);
  double v = 0;
  motion::core::Unit u{};
  EXPECT_TRUE(isMotionSuccess(mgr.readNRT(h, v, &u)));
  EXPECT_DOUBLE_EQ(v, 0.02);
  // The list holds what is needed to withdraw the two entries. It is emptied on the way, so a
  // second call would have nothing left to remove.
  CfgHelper::unregisterDataProviders(&mgr, "OffAxis", list);
  EXPECT_TRUE(list.empty());
  EXPECT_NE(mgr.getReadHandle(base + "/offset", h), 0x00100000u);
}

}  // namespace
