// The pipeline engine: step IDs, validation findings, execution order,
// state addresses, the lock counter and the two kinds of run.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#include "pipeline_access.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/frame.h"
#include "motion/sync/i_calculation_pipeline.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

namespace motion::sync {
// Gives a placeholder the type name it stands for, as the reader does.
struct PlaceholderTestAccess {
  static void setID(CalcStepPlaceholder& p, const std::string& id) { p.setID(id); }
};
}  // namespace motion::sync

using namespace motion::sync;
using sync_test::Kernel;
using sync_test::makeStep;
using sync_test::master;
using sync_test::setParams;

namespace {

const std::string ADDR = "motion/axs/Axis_1/cfg/functions/coupling/sync-motion/calculation-pipeline/P1";

class EngineTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override { Kernel::get().install(); }
  CalculationPipeline pipe{false};
};

TEST_F(EngineTest, NewStepIdsFollowTheHighestAndStartAgainAtOne) {
  ASSERT_TRUE(pipe.lockForEdit());
  std::uint32_t id = 0;
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), &id, {}), result::OK);
  EXPECT_EQ(id, 1u);
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {master(0)}, 5), result::OK);
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), &id, {}), result::OK);
  EXPECT_EQ(id, 6u);
  for (std::uint32_t r : {1u, 5u, 6u}) EXPECT_EQ(pipe.removeCalcStep(r), result::OK);
  EXPECT_EQ(pipe.removeCalcStep(6), result::E_STEP_ID);
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), &id, {}), result::OK);
  EXPECT_EQ(id, 1u);
}

TEST_F(EngineTest, GivenIdsAreUniqueAndBelowTheMasterRange) {
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {master(0)}, 7), result::OK);
  struct Case {
    std::uint32_t id;
    std::vector<std::uint32_t> inputs;
    MotionResult expected;
  };
  const Case cases[] = {
      {7, {master(0)}, result::E_STEP_ID},        // duplicate
      {0x10000, {master(0)}, result::E_STEP_ID},  // collides with master 0
      {0xFFFF, {master(0)}, result::OK},
      {8, {}, result::E_INPUT_COUNT},  // a step with inputs needs them all
      {9, {1, 2}, result::E_INPUT_COUNT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), c.inputs, c.id), c.expected) << c.id;
  }
  // With 0xFFFF taken the allocator falls back to the lowest free ID.
  std::uint32_t id = 0;
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), &id, {}), result::OK);
  EXPECT_EQ(id, 1u);
  pipe.releaseAfterEdit("");
  CalculationPipeline unlocked(false);
  EXPECT_EQ(unlocked.addCalcStep(makeStep("Factor_REF_POS"), nullptr, {}), result::E_NOT_EDIT);
}

struct ValidationCase {
  const char* name;
  // type text and inputs per step, added with new IDs 1, 2, ...
  std::vector<std::pair<const char*, std::vector<std::uint32_t>>> steps;
  MotionResult code;
  std::uint32_t detail;
  const char* text;
  const char* object;  // suffix after the address, or null for the address itself
};

void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class ValidationTest : public EngineTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(ValidationTest, ReportsTheFindingAndStaysInvalid) {
  const ValidationCase& c = GetParam();
  ASSERT_TRUE(pipe.lockForEdit());
  for (const auto& [type, inputs] : c.steps) ASSERT_EQ(pipe.addCalcStep(makeStep(type), nullptr, inputs), result::OK);
  EXPECT_EQ(pipe.validate(ADDR), c.code);
  const auto& diags = pipe.getLastErrors().getAllDiag();
  ASSERT_FALSE(diags.empty());
  EXPECT_EQ(diags.back().m_mainDiag, diag::MAIN_VALIDATION);
  EXPECT_EQ(diags.back().m_detailDiag, c.detail);
  EXPECT_EQ(diags.back().m_text, c.text);
  EXPECT_EQ(diags.back().m_objName, ADDR + (c.object ? c.object : ""));
  pipe.releaseAfterEdit(ADDR);
  EXPECT_EQ(pipe.getState(), PIPELINE_NOT_VALID);
  EXPECT_EQ(pipe.lockForRun(), result::E_UNVALIDATED);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidationTest,
    ::testing::Values(
        ValidationCase{"EmptyInputList", {{"Factor_REF_POS", {}}}, result::E_UNCONNECTED, diag::INPUT_NOT_SET,
                       "Input type: REF_POS", "/steps/1/inputs[0]"},
        ValidationCase{"OnlyMasterTwo", {{"Factor_REF_POS", {master(2)}}}, result::E_MISSING_INPUTS,
                       diag::MISSING_MASTER, "Missing master: 1", nullptr},
        ValidationCase{"MastersZeroAndTwo",
                       {{"Factor_REF_POS", {master(0)}}, {"Factor_REF_POS", {master(2)}}, {"Sum2_REF_POS", {1, 2}}},
                       result::E_MISSING_INPUTS, diag::MISSING_MASTER, "Missing master: 2", nullptr},
        ValidationCase{"TwoUnreadOutputs", {{"Factor_REF_POS", {master(0)}}, {"Factor_REF_POS", {master(0)}}},
                       result::E_MULTIPLE_OUTPUTS, diag::MULTIPLE_OUTPUTS, "multiple outputs; expect one", nullptr},
        ValidationCase{"VelocityFromPositionStep",
                       {{"Factor_REF_POS", {master(0)}}, {"Factor_REF_VEL", {1}}},
                       result::E_TYPE_MISMATCH, diag::INPUT_NO_SOURCE, "Input type: REF_VEL", "/steps/2/inputs[0]"},
        ValidationCase{"UnknownStepId", {{"Factor_REF_POS", {42}}}, result::E_TYPE_MISMATCH, diag::INPUT_NO_SOURCE,
                       "Input type: REF_POS", "/steps/1/inputs[0]"},
        ValidationCase{"StepsReadingEachOther",
                       {{"Factor_REF_POS", {2}}, {"Factor_REF_POS", {1}}, {"Factor_REF_POS", {master(0)}}},
                       result::E_CIRCULAR, diag::CIRCULAR, "", nullptr},
        ValidationCase{"NoSteps", {}, result::E_NO_OUTPUT, diag::NO_OUTPUT, "no output; expect one", nullptr},
        ValidationCase{"AllOutputsConsumed", {{"Factor_REF_POS", {2}}, {"Factor_REF_POS", {1}}},
                       result::E_NO_OUTPUT, diag::NO_OUTPUT, "no output; expect one", nullptr},
        // Master 10 and above have no data to read from.
        ValidationCase{"MasterBeyondTen",
                       {{"Factor_REF_POS", {master(0)}}, {"Factor_REF_POS", {0x1000A}}, {"Sum2_REF_POS", {1, 2}}},
                       result::E_MISSING_INPUTS, diag::MISSING_MASTER, "Missing master: 2", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, MasterIdsBeyondTheTenInputsAreRefusedEvenWhenCounted) {
  // Masters 0..9 plus 0x1000A: eleven distinct masters, no gap.
  ASSERT_TRUE(pipe.lockForEdit());
  std::vector<std::uint32_t> sumInputs;
  for (std::uint32_t n = 0; n <= 10; ++n) {
    std::uint32_t id = 0;
    ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), &id, {master(n)}), result::OK);
    sumInputs.push_back(id);
  }
  // Chain the eleven outputs through sums of two.
  std::uint32_t acc = sumInputs[0];
  for (std::size_t i = 1; i < sumInputs.size(); ++i) {
    std::uint32_t id = 0;
    ASSERT_EQ(pipe.addCalcStep(makeStep("Sum2_REF_POS"), &id, {acc, sumInputs[i]}), result::OK);
    acc = id;
  }
  EXPECT_EQ(pipe.validate(ADDR), result::E_TYPE_MISMATCH);
  EXPECT_EQ(pipe.getLastErrors().getAllDiag().back().m_detailDiag, diag::INPUT_NO_SOURCE);
  EXPECT_EQ(pipe.getLastErrors().getAllDiag().back().m_objName, ADDR + "/steps/11/inputs[0]");
  pipe.releaseAfterEdit(ADDR);
}

TEST_F(EngineTest, ARepeatedStepIdIsRefusedSoNoStepReadsItsOwnOutput) {
  // Taken as it is, a second step 1 reading "1" would be connected to its own
  // output (a later output of a key replaces an earlier one): the pipeline
  // would validate and yield 0 instead of the master's 3, with no finding.
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {master(0)}, 1), result::OK);
  EXPECT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {1}, 1), result::E_STEP_ID);
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {1}, 2), result::OK);
  EXPECT_EQ(pipe.browse().size(), 2u);
  ASSERT_EQ(pipe.validate(ADDR), result::OK);
  pipe.releaseAfterEdit(ADDR);
  std::vector<Context::Entry> e(pipe.getContextContainerCnt());
  Context ctx = makeContext(e.data());
  ASSERT_TRUE(pipe.determineUnitsForContext(e.data()));
  e[0].m_value = 3.0;
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  ASSERT_EQ(pipe.runAbs(ctx), result::OK);
  pipe.releaseAfterRun();
  EXPECT_DOUBLE_EQ(e.back().m_value, 3.0);
}

// A step may read one container on several inputs: it then has more inputs
// than the pipeline has containers, and the units it is handed are gathered
// per input, not per container; a step with more inputs than the stack
// arrays hold is served as well.
TEST_F(EngineTest, AStepWithMoreInputsThanContainersGetsTheUnitsOfEveryInput) {
  for (const std::uint32_t count : {4u, 65u}) {
    SCOPED_TRACE(count);
    CalculationPipeline p{false};
    ASSERT_TRUE(p.lockForEdit());
    ASSERT_EQ(p.addCalcStep(std::make_unique<CalcStepSum>(REF_POS, count), std::vector<std::uint32_t>(count, master(0)), 1),
              result::OK);
    p.releaseAfterEdit(ADDR);
    ASSERT_EQ(p.getState(), PIPELINE_VALID);
    ASSERT_EQ(p.getContextContainerCnt(), 3u) << "the master, the sum and the result";
    std::vector<Context::Entry> e(p.getContextContainerCnt(), Context::Entry{0.0, static_cast<Unit>(0)});
    Context ctx = makeContext(e.data());
    ASSERT_TRUE(p.determineUnitsForContext(e.data()));
    for (const Context::Entry& entry : e) EXPECT_EQ(entry.m_unit, NO_UNIT);
    e[0].m_value = 1.5;
    ASSERT_EQ(p.lockForRun(), result::OK);
    ASSERT_EQ(p.runAbs(ctx), result::OK);
    p.releaseAfterRun();
    EXPECT_DOUBLE_EQ(e[2].m_value, 1.5 * count);
  }
}

TEST_F(EngineTest, AStepInTheMasterRangeWouldTakeTheMastersPlace) {
  // Step 1 reads master 0 (0x10000). A step under ID 0x10000 would put its
  // output in the connections under that same key, and step 1 would read the
  // step instead of the master; so that ID stays refused.
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {master(0)}, 1), result::OK);
  EXPECT_EQ(pipe.addCalcStep(makeStep("Const_REF_POS"), {}, master(0)), result::E_STEP_ID);
  ASSERT_EQ(pipe.validate(ADDR), result::OK);
  std::vector<InputData> inputs;
  ASSERT_EQ(pipe.getCalcStepConfInputs(1, inputs), result::OK);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].m_containerIdx, 0u);  // the master's container
  pipe.releaseAfterEdit(ADDR);
}

// No step at all is no step to ask for its inputs: both forms refuse it and
// the pipeline stays as it was.
TEST_F(EngineTest, AMissingStepIsRefusedByBothForms) {
  ASSERT_TRUE(pipe.lockForEdit());
  std::uint32_t id = 42;
  EXPECT_EQ(pipe.addCalcStep(std::unique_ptr<ICalculationStep>(), &id, {}), result::E_STEP_ID);
  EXPECT_EQ(id, 42u);
  EXPECT_EQ(pipe.addCalcStep(std::unique_ptr<ICalculationStep>(), {master(0)}, 3), result::E_STEP_ID);
  EXPECT_TRUE(pipe.browse().empty());
  pipe.releaseAfterEdit(ADDR);
}

TEST_F(EngineTest, ExecutionOrderMovesStepsBehindTheirSources) {
  ASSERT_TRUE(pipe.lockForEdit());
  // 1 reads 3, 3 reads 2, 2 reads master 0.
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {3}, 1), result::OK);
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {master(0)}, 2), result::OK);
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {2}, 3), result::OK);
  ASSERT_EQ(pipe.validate(ADDR), result::OK);
  // Positions in insertion order: 0 -> step 1, 1 -> step 2, 2 -> step 3.
  EXPECT_EQ(PipelineAccess::stepOrder(pipe), (std::vector<std::size_t>{1, 2, 0}));
  std::size_t out = 0;
  pipe.releaseAfterEdit(ADDR);
  ASSERT_TRUE(pipe.getPipelineOutputContainerIdx(0, out));
  EXPECT_EQ(out, 4u);  // master, three outputs, then the result
  EXPECT_FALSE(pipe.getPipelineOutputContainerIdx(1, out));
}

TEST_F(EngineTest, StateAddressReplacesOnlyTheSegmentAfterTheAxisName) {
  struct Case {
    const char* cfg;
    const char* state;
  };
  const Case cases[] = {
      {"motion/axs/Axis_1/cfg/functions/coupling/sync-motion/calculation-pipeline/P1",
       "motion/axs/Axis_1/state/functions/coupling/sync-motion/calculation-pipeline/P1"},
      {"motion/axs/cfg/cfg/functions/x", "motion/axs/cfg/state/functions/x"},
      {"motion/axs/mycfgaxis/cfg", "motion/axs/mycfgaxis/state"},
      {"motion/axs/Axis_1/functions/coupling", ""},
      {"motion/kin/K/cfg/x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PipelineAccess::toStateAddress(c.cfg), c.state) << c.cfg;
}

// The providers of the intermediate results point into the pipeline: one
// that goes without its owner's edit lock takes them along.
TEST_F(EngineTest, ADiscardedPipelineWithdrawsItsIntermediateResults) {
  sync_test::TestAxis axis("Axis_Gone");
  const std::string cfg = "motion/axs/Axis_Gone/cfg/functions/coupling/sync-motion/calculation-pipeline/G";
  const std::string out = "motion/axs/Axis_Gone/state/functions/coupling/sync-motion/calculation-pipeline/G/steps/1/outputs[0]";
  auto& providers = Kernel::get().providerMgr;
  const void* handle = nullptr;
  {
    CalculationPipeline p{false};
    p.setCommonInterfaces(&axis, &axis.cfg, &axis.data, nullptr);
    ASSERT_TRUE(p.lockForEdit());
    ASSERT_EQ(p.addCalcStep(makeStep("Factor_REF_POS"), {master(0)}, 1), result::OK);
    p.releaseAfterEdit(cfg);
    ASSERT_EQ(p.getState(), PIPELINE_VALID);
    ASSERT_EQ(providers.getReadHandle(out, handle), 0x00100000u);
  }
  EXPECT_NE(providers.getReadHandle(out, handle), 0x00100000u) << "a provider still reads the freed pipeline";
}

TEST_F(EngineTest, LockCounterCarriesTheState) {
  EXPECT_EQ(pipe.getState(), PIPELINE_NOT_VALID);
  EXPECT_EQ(pipe.lockForRun(), result::E_UNVALIDATED);
  ASSERT_TRUE(pipe.lockForEdit());
  EXPECT_FALSE(pipe.lockForEdit());
  EXPECT_EQ(pipe.getState(), PIPELINE_LOCKED_FOR_EDIT);
  EXPECT_EQ(pipe.lockForRun(), result::E_IN_EDIT);
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), nullptr, {master(0)}), result::OK);
  pipe.releaseAfterEdit(ADDR);
  EXPECT_EQ(pipe.getState(), PIPELINE_VALID);
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  EXPECT_EQ(pipe.getState(), PIPELINE_LOCKED_FOR_RUN);
  EXPECT_FALSE(pipe.lockForEdit());
  pipe.releaseAfterRun();
  pipe.releaseAfterRun();
  EXPECT_EQ(pipe.getState(), PIPELINE_VALID);
  EXPECT_TRUE(pipe.lockForEdit());
  pipe.releaseAfterEdit(ADDR);
}

// One factor step of factor 2 on master 0, validated.
class RunTest : public EngineTest {
 protected:
  void fpSetUp() override {
    EngineTest::fpSetUp();
    ASSERT_TRUE(pipe.lockForEdit());
    auto factor = makeStep("Factor_REF_POS");
    ASSERT_EQ(setParams(*factor, {{"Factor", 2.0}}), result::OK);
    ASSERT_EQ(pipe.addCalcStep(std::move(factor), nullptr, {master(0)}), result::OK);
    pipe.releaseAfterEdit(ADDR);
    ASSERT_EQ(pipe.getState(), PIPELINE_VALID);
    ctx = makeContext(entries);
    ASSERT_TRUE(pipe.determineUnitsForContext(entries));
  }
  Context::Entry entries[3] = {};
  Context ctx{};
};

TEST_F(RunTest, RunsNeedTheRunLockWhateverDetailTheContextCarries) {
  ctx.m_diagDetail = 0x1234;
  EXPECT_EQ(pipe.runAbs(ctx), result::E_NOT_RUN);
  EXPECT_EQ(ctx.m_diagDetail, diag::NOT_LOCKED_FOR_RUN);
  ctx.m_diagDetail = 0x1234;
  EXPECT_EQ(pipe.runDelta(ctx, false), result::E_NOT_RUN);
  EXPECT_EQ(ctx.m_diagDetail, diag::NOT_LOCKED_FOR_RUN);
  double v = 0;
  EXPECT_FALSE(pipe.readOutput(ctx, v));
}

// What a cycle's run leaves for the providers: after an absolute run each
// value as the run left it; after a delta run the increments summed up on
// what was kept and the pipeline's output as it is. Bit for bit, against
// that model computed here, over increments that do not cancel exactly.
TEST_F(RunTest, KeptValuesSumIncrementsAndTakeTheOutput) {
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  ASSERT_EQ(PipelineAccess::keptValueCount(pipe), 3u);
  const auto bits = [](double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  double model[3] = {};
  entries[0].m_value = 0.1;
  ASSERT_EQ(pipe.runAbs(ctx), result::OK);
  for (int i = 0; i < 3; ++i) model[i] = entries[i].m_value;
  const double increments[] = {0.2, -0.7, 1e-9, 3.3e5, -0.0, 0.3};
  for (double inc : increments) {
    entries[0].m_value = inc;
    ASSERT_EQ(pipe.runDelta(ctx, false), result::OK);
    model[0] += entries[0].m_value;
    model[1] += entries[1].m_value;
    model[2] = entries[2].m_value;
    for (std::size_t i = 0; i < 3; ++i) {
      const Context::Entry kept = PipelineAccess::keptValue(pipe, i);
      EXPECT_EQ(bits(kept.m_value), bits(model[i])) << inc << " entry " << i;
      EXPECT_EQ(kept.m_unit, entries[i].m_unit) << i;
    }
  }
}

TEST_F(RunTest, RelativeReferenceAndDeltaIntegration) {
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  ctx.m_relative = true;
  ctx.m_slaveValue = 10.0;
  entries[0].m_value = 7.5;  // factor 2 -> 15
  ASSERT_EQ(pipe.runAbs(ctx), result::OK);
  EXPECT_DOUBLE_EQ(entries[2].m_value, 10.0);
  EXPECT_DOUBLE_EQ(PipelineAccess::refOffset(pipe), 5.0);
  EXPECT_DOUBLE_EQ(PipelineAccess::lastOutput(pipe), 15.0);
  entries[0].m_value = 0.5;  // delta 1
  ASSERT_EQ(pipe.runDelta(ctx, false), result::OK);
  EXPECT_DOUBLE_EQ(PipelineAccess::lastOutput(pipe), 16.0);
  EXPECT_DOUBLE_EQ(entries[2].m_value, 11.0);
  // Kept values stay absolute while the run computes deltas.
  EXPECT_DOUBLE_EQ(PipelineAccess::keptValue(pipe, 1).m_value, 16.0);
  // A dry run changes nothing kept.
  ctx.m_dryRun = true;
  ASSERT_EQ(pipe.runDelta(ctx, true), result::OK);
  EXPECT_DOUBLE_EQ(PipelineAccess::lastOutput(pipe), 16.0);
  EXPECT_DOUBLE_EQ(PipelineAccess::refOffset(pipe), 5.0);
  // Below 1e-12 the kept output is exactly 0.
  ctx.m_dryRun = false;
  ctx.m_relative = false;
  entries[0].m_value = -8.0 + 1e-13;
  ASSERT_EQ(pipe.runDelta(ctx, false), result::OK);
  EXPECT_EQ(PipelineAccess::lastOutput(pipe), 0.0);
  double v = 1;
  EXPECT_TRUE(pipe.readOutput(ctx, v));
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(pipe.readOutput(ctx, 0, 0, v));
  EXPECT_FALSE(pipe.readOutput(ctx, 1, 0, v));
  EXPECT_FALSE(pipe.readOutput(ctx, 0, 1, v));
  pipe.releaseAfterRun();
}

TEST_F(EngineTest, FailingStepStopsTheRunAndKeepsTheLastOutput) {
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {master(0)}, 1), result::OK);
  auto placeholder = std::make_unique<CalcStepPlaceholder>();
  PlaceholderTestAccess::setID(*placeholder, "NewerStep");
  ASSERT_EQ(pipe.addCalcStep(std::move(placeholder), {1}, 2), result::OK);
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {2}, 3), result::OK);
  pipe.releaseAfterEdit(ADDR);
  ASSERT_EQ(pipe.getState(), PIPELINE_VALID);
  Context::Entry entries[5] = {};
  entries[4].m_value = 99.0;
  Context ctx = makeContext(entries);
  ASSERT_TRUE(pipe.determineUnitsForContext(entries));
  entries[3].m_value = 42.0;
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  entries[0].m_value = 3.0;
  EXPECT_EQ(pipe.runAbs(ctx), result::E_STEP_FAILED);
  EXPECT_EQ(ctx.m_diagDetail, diag::STEP_FAILED);
  EXPECT_STREQ(ctx.m_diagText, "Error in calcStep 2 (NewerStep)");
  EXPECT_EQ(entries[3].m_value, 42.0);  // step 3 did not run
  EXPECT_EQ(entries[4].m_value, 99.0);
  EXPECT_EQ(PipelineAccess::lastOutput(pipe), 0.0);
  pipe.releaseAfterRun();
}

TEST_F(EngineTest, ModuloAxisWrapsOnlyPositionResults) {
  sync_test::TestAxis axis("Axis_1");
  axis.cfg.setAxisModulo(true);
  axis.cfg.setAxisModuloValue(360.0);
  struct Case {
    const char* type;
    double in;
    double out;
  };
  for (const Case& c : {Case{"Factor_REF_POS", 370.0, 10.0}, Case{"Factor_REF_POS", -30.0, 330.0},
                        Case{"Factor_REF_VEL", 370.0, 370.0}}) {
    CalculationPipeline p(false);
    p.setCommonInterfaces(&axis, &axis.cfg, &axis.data, nullptr);
    ASSERT_TRUE(p.lockForEdit());
    ASSERT_EQ(p.addCalcStep(makeStep(c.type), nullptr, {master(0)}), result::OK);
    p.releaseAfterEdit("");
    Context::Entry entries[3] = {};
    Context ctx = makeContext(entries);
    ASSERT_TRUE(p.determineUnitsForContext(entries));
    entries[0].m_value = c.in;
    ASSERT_EQ(p.lockForRun(), result::OK);
    ASSERT_EQ(p.runAbs(ctx), result::OK);
    EXPECT_DOUBLE_EQ(entries[2].m_value, c.out) << c.type << " " << c.in;
    p.releaseAfterRun();
  }
}

// The wrap asks the axis configuration for its modulo flag and its modulo
// value one by one; the properties record is not what it reads.
TEST_F(EngineTest, ModuloWrapAsksTheAxisForItsModuloFlagAndValue) {
  class PropertiesElsewhere : public motion::core::cfg::AxsCfg {
   public:
    using AxsCfg::AxsCfg;
    motion::core::cfg::AxsPropertiesT getProperties() const override {
      ++propertyReads;
      return motion::core::cfg::AxsPropertiesT{};  // linear, not modulo
    }
    mutable int propertyReads = 0;
  };
  sync_test::TestAxis axis("Axis_1");
  PropertiesElsewhere cfg(&axis.dia, &axis.stm);
  ASSERT_TRUE(cfg.setAxisModulo(true));
  ASSERT_TRUE(cfg.setAxisModuloValue(360.0));
  CalculationPipeline p(false);
  p.setCommonInterfaces(&axis, &cfg, &axis.data, nullptr);
  ASSERT_TRUE(p.lockForEdit());
  ASSERT_EQ(p.addCalcStep(makeStep("Factor_REF_POS"), nullptr, {master(0)}), result::OK);
  p.releaseAfterEdit("");
  Context::Entry entries[3] = {};
  Context ctx = makeContext(entries);
  ASSERT_TRUE(p.determineUnitsForContext(entries));
  entries[0].m_value = 370.0;
  ASSERT_EQ(p.lockForRun(), result::OK);
  ASSERT_EQ(p.runAbs(ctx), result::OK);
  p.releaseAfterRun();
  EXPECT_DOUBLE_EQ(entries[2].m_value, 10.0);
  EXPECT_EQ(cfg.propertyReads, 0);
}

// The steps report into the pipeline's own collector: the record points to
// a DiagCollector, the pipeline's last errors.
static_assert(std::is_same_v<decltype(CommonInterfaces::m_diag), DiagCollector*>);

// Without the kernel's modulo helper a run must not call through a null
// table: a position result wraps as the helper wraps it.
TEST_F(EngineTest, ModuloWrapWithoutTheKernelsModuloHelperWrapsAsTheHelper) {
  sync_test::TestAxis axis("Axis_1");
  axis.cfg.setAxisModulo(true);
  axis.cfg.setAxisModuloValue(360.0);
  CalculationPipeline p(false);
  p.setCommonInterfaces(&axis, &axis.cfg, &axis.data, nullptr);
  ASSERT_TRUE(p.lockForEdit());
  ASSERT_EQ(p.addCalcStep(makeStep("Factor_REF_POS"), nullptr, {master(0)}), result::OK);
  p.releaseAfterEdit("");
  Context::Entry entries[3] = {};
  Context ctx = makeContext(entries);
  ASSERT_TRUE(p.determineUnitsForContext(entries));
  const double inputs[] = {370.0, -30.0, 720.0, 12.5};
  auto runAll = [&] {
    std::vector<double> out;
    for (double in : inputs) {
      entries[0].m_value = in;
      EXPECT_EQ(p.lockForRun(), result::OK);
      EXPECT_EQ(p.runAbs(ctx), result::OK);
      p.releaseAfterRun();
      out.push_back(entries[2].m_value);
    }
    return out;
  };
  Frame& frame = Frame::getInstance();
  const motion::core::IAmCreatable* helper = frame.getModulo();
  ASSERT_NE(helper, nullptr);
  const std::vector<double> withHelper = runAll();
  frame.setModuloHelper(nullptr);
  const std::vector<double> without = runAll();
  frame.setModuloHelper(helper);
  ASSERT_EQ(without.size(), withHelper.size());
  for (std::size_t i = 0; i < without.size(); ++i) EXPECT_NEAR(without[i], withHelper[i], 1e-12) << inputs[i];
  EXPECT_NEAR(without[0], 10.0, 1e-12);
}

// A context without entries is refused, never read.
TEST_F(EngineTest, AContextWithoutEntriesGetsNoUnitsAndNoOutput) {
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), nullptr, {master(0)}), result::OK);
  pipe.releaseAfterEdit(ADDR);
  ASSERT_EQ(pipe.getState(), PIPELINE_VALID);
  EXPECT_FALSE(pipe.determineUnitsForContext(nullptr));
  Context ctx = makeContext(nullptr);
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  double value = -1.0;
  EXPECT_FALSE(pipe.readOutput(ctx, value));
  EXPECT_FALSE(pipe.readOutput(ctx, 0, 0, value));
  EXPECT_EQ(value, -1.0);
  pipe.releaseAfterRun();
}

// A master's container takes its unit from the master's axis only where
// there is an axis configuration to ask. The job lists the command's masters,
// which may be fewer than the pipeline reads; a master without an entry, or
// with an axis that has no configuration, keeps "no unit" and nothing is
// read beyond the list.
TEST_F(EngineTest, MasterUnitsOnlyFromAMasterAxisThereIsToAsk) {
  using motion::core::UnitValueType;
  class WithoutCfg : public sync_test::TestAxis {
   public:
    using TestAxis::TestAxis;
    motion::core::cfg::IAxsCfg* getAxsCfg() override { return nullptr; }
  };
  sync_test::TestAxis axis("Axis_2");
  ASSERT_TRUE(axis.cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, motion::core::UNIT_MM));
  WithoutCfg bare("Axis_3");
  const Unit mm = motion::core::UNIT_MM;
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(pipe.addCalcStep(std::make_unique<CalcStepSum>(REF_POS, 2), {master(0), master(1)}, 1), result::OK);
  pipe.releaseAfterEdit(ADDR);
  ASSERT_EQ(pipe.getState(), PIPELINE_VALID);
  ASSERT_EQ(pipe.getContextContainerCnt(), 4u) << "two masters, the sum and the result";
  struct Case {
    const char* name;
    std::size_t listed;
    motion::core::IObjAxs* first;
    motion::core::IObjAxs* second;
    Unit unit0;
    Unit unit1;
  };
  const Case cases[] = {
      {"both masters with an axis", 2, &axis, &axis, mm, mm},
      {"one entry for two masters", 1, &axis, nullptr, mm, NO_UNIT},
      {"no entries", 0, nullptr, nullptr, NO_UNIT, NO_UNIT},
      {"an axis without configuration", 2, &bare, &axis, NO_UNIT, mm},
  };
  for (const Case& c : cases) {
    std::vector<InputMasterData>& list = pipe.getInputMasterData();
    list.clear();
    list.resize(c.listed);
    if (c.listed > 0) list[0].m_masterAxs = c.first;
    if (c.listed > 1) list[1].m_masterAxs = c.second;
    std::vector<Context::Entry> e(pipe.getContextContainerCnt(), Context::Entry{0.0, static_cast<Unit>(0)});
    ASSERT_TRUE(pipe.determineUnitsForContext(e.data())) << c.name;
    EXPECT_EQ(e[0].m_unit, c.unit0) << c.name;
    EXPECT_EQ(e[1].m_unit, c.unit1) << c.name;
    EXPECT_EQ(e[3].m_unit, e[2].m_unit) << c.name << ": the result takes the final output's unit";
  }
}

TEST_F(EngineTest, BrowseAndConfiguredInputs) {
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(pipe.addCalcStep(makeStep("GearIn_REF_POS"), {master(0)}, 4), result::OK);
  ASSERT_EQ(pipe.addCalcStep(makeStep("Sum2_REF_POS"), {4, master(0)}, 2), result::OK);
  EXPECT_EQ(pipe.setCalcStepConfInputs(2, {4}), result::E_INPUT_COUNT);
  EXPECT_EQ(pipe.setCalcStepConfInputs(9, {4, 4}), result::E_STEP_ID);
  pipe.releaseAfterEdit(ADDR);
  EXPECT_EQ(pipe.setCalcStepConfInputs(2, {4, 4}), result::E_NOT_EDIT);
  const auto names = pipe.browse();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names.begin()->first, 2u);
  EXPECT_EQ(names.begin()->second, "Sum2_REF_POS");
  std::vector<InputData> inputs;
  ASSERT_EQ(pipe.getCalcStepConfInputs(2, inputs), result::OK);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].m_inputID, 4u);
  EXPECT_EQ(inputs[0].m_containerIdx, 1u);  // the gear's output
  EXPECT_EQ(inputs[1].m_containerIdx, 0u);  // master 0 shared with the gear
  EXPECT_EQ(pipe.getCalcStepConfInputs(3, inputs), result::E_STEP_ID);
  EXPECT_TRUE(inputs.empty());
  std::vector<std::size_t> outs{7};
  EXPECT_EQ(pipe.getCalcStepOutputContainerIdx(3, outs), result::E_STEP_ID);
  EXPECT_TRUE(outs.empty());
  EXPECT_EQ(pipe.getMasterInputs().size(), 1u);
  EXPECT_EQ(pipe.getInputMasterCount(), 1u);
  EXPECT_EQ(pipe.getInputMasterData().size(), 1u);
}

}  // namespace

namespace {

// The cycle resets its run record field by field instead of clearing it
// whole: every field ends as makeContext leaves it, the text empty.
TEST(ContextReset, EveryFieldAsAFreshContext) {
  Context::Entry entries[2]{};
  Context used;
  std::memset(static_cast<void*>(&used), 0xA5, sizeof used);
  resetContext(used, entries);
  const Context fresh = makeContext(entries);
  EXPECT_EQ(used.m_entries, fresh.m_entries);
  EXPECT_EQ(used.m_dryRun, fresh.m_dryRun);
  EXPECT_EQ(used.m_relative, fresh.m_relative);
  EXPECT_EQ(used.m_slaveValue, fresh.m_slaveValue);
  EXPECT_EQ(used.m_newCmd, fresh.m_newCmd);
  EXPECT_EQ(used.m_masterModulo, fresh.m_masterModulo);
  EXPECT_EQ(used.m_masterModuloValue, fresh.m_masterModuloValue);
  EXPECT_EQ(used.m_diagMain, fresh.m_diagMain);
  EXPECT_EQ(used.m_diagDetail, fresh.m_diagDetail);
  EXPECT_STREQ(used.m_diagText, fresh.m_diagText);
  EXPECT_EQ(used.m_timeOffsetUs, fresh.m_timeOffsetUs);
  EXPECT_EQ(used.m_cycleTimeUs, fresh.m_cycleTimeUs);
  EXPECT_EQ(used.m_phase, fresh.m_phase);
  EXPECT_EQ(used.m_statusByte, fresh.m_statusByte);
  EXPECT_EQ(used.m_masterUnits, fresh.m_masterUnits);
  EXPECT_EQ(used.m_stateFlags, fresh.m_stateFlags);
  // A field added to the record needs its line in resetContext and here.
  EXPECT_EQ(sizeof(Context), 336u);
}

}  // namespace
