// Configuration texts and tables, dry runs, context filling and the
// kernel's C run entry.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pipeline_access.h"
#include "calc_pipeline_cfg_generated.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/sync_axs_cfg.h"
#include "coupled_axes_seam.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

using namespace motion::sync;
using sync_test::Kernel;
using sync_test::makeStep;
using sync_test::master;
using sync_test::setParams;
namespace fb = motion::sync::fbtypes;

namespace {
// A stored table is verified before it is read (depth 64, 1,000,000 tables).
const fb::CalcPipelineCfg* verifiedCfg(const void* data, std::size_t size) {
  if (data == nullptr || size == 0) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(data), size, 64, 1000000);
  if (!fb::VerifyCalcPipelineCfgBuffer(verifier)) return nullptr;
  return fb::GetCalcPipelineCfg(data);
}
}  // namespace

namespace {

class ReaderTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override { Kernel::get().install(); }
  DiagCollector diag;
};

struct TextCase {
  const char* text;
  bool ok;
  std::uint32_t id;
  std::uint32_t detail;
  const char* message;
};

TEST_F(ReaderTest, InputTextsReadInAnyCaseAndRefuseEverythingElse) {
  const TextCase cases[] = {
      {"NOT SET", true, 0xFFFFFFFF, 0, nullptr},
      {"not set", true, 0xFFFFFFFF, 0, nullptr},
      {"master_3", true, 0x10003, 0, nullptr},
      {"MASTER_03", true, 0x10003, 0, nullptr},
      {"MASTER_10", false, 0, 0x0C550508, "Max. master inputs: 10; found 10"},
      {"MASTER_", false, 0, 0x0C550508, "Expected number after 'MASTER_'; found 'MASTER_'"},
      {"MASTER_-1", false, 0, 0x0C550508, "Expected number after 'MASTER_'; found 'MASTER_-1'"},
      {"MASTER_1x", false, 0, 0x0C550508, "Expected only digits after 'MASTER_'; found 'MASTER_1x'"},
      {"MASTER_99999999999999999999999", false, 0, 0x0C550508, "Max. master inputs: 10; found 4294967295"},
      {"65535", true, 65535, 0, nullptr},
      {"007", true, 7, 0, nullptr},
      {"65536", false, 0, 0x0C550508, "Max. calcStep ID: 65535; found 65536"},
      {"123456789012345678901234567890", false, 0, 0x0C550508, "Max. calcStep ID: 65535; found 4294967295"},
      {"12a", false, 0, 0x0C550509, "Expected only digits; found '12a'"},
      {"", false, 0, 0x0C550509, "Expected number as input; found ''"},
      {" 1", false, 0, 0x0C550509, "Expected number as input; found ' 1'"},
      {"+1", false, 0, 0x0C550509, "Expected number as input; found '+1'"},
      {"1 ", false, 0, 0x0C550509, "Expected only digits; found '1 '"},
  };
  for (const TextCase& c : cases) {
    diag.clear();
    std::uint32_t id = 0xABCD;
    EXPECT_EQ(CalcPipelineHelper::getInputIDByString(c.text, id, &diag, "node"), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(id, c.id) << c.text;
      EXPECT_TRUE(diag.getAllDiag().empty());
    } else {
      EXPECT_EQ(id, 0xABCDu) << c.text;  // left unwritten
      ASSERT_EQ(diag.getAllDiag().size(), 1u) << c.text;
      EXPECT_EQ(diag.getAllDiag()[0].m_detailDiag, c.detail) << c.text;
      EXPECT_EQ(diag.getAllDiag()[0].m_text, c.message) << c.text;
      EXPECT_EQ(diag.getAllDiag()[0].m_objName, "node");
    }
  }
  struct Written {
    std::uint32_t id;
    const char* text;
  };
  for (const Written& w : {Written{0xFFFFFFFF, "NOT SET"}, Written{0, "0"}, Written{65535, "65535"},
                           Written{0x10000, "MASTER_0"}, Written{0x1000A, "MASTER_10"}}) {
    EXPECT_EQ(CalcPipelineHelper::getStringByInputID(w.id), w.text);
  }
}

// A stored pipeline table built with the generated builders.
struct StepSpec {
  std::uint32_t id;
  const char* type;
  std::vector<const char*> inputs;
  bool withInputs = true;
  std::vector<std::tuple<const char*, double, std::int64_t>> params = {};
};

std::vector<std::uint8_t> buildPipeline(const char* name, const std::vector<StepSpec>& steps, bool withSteps = true) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<fb::CalcStepCfg>> offs;
  for (const StepSpec& s : steps) {
    std::vector<flatbuffers::Offset<flatbuffers::String>> ins;
    for (const char* t : s.inputs) ins.push_back(b.CreateString(t));
    std::vector<flatbuffers::Offset<fb::CalcStepCfgSingleParam>> ps;
    for (const auto& [n, d, i] : s.params) ps.push_back(fb::CreateCalcStepCfgSingleParamDirect(b, n, d, i));
    offs.push_back(fb::CreateCalcStepCfg(b, s.id, s.type ? b.CreateString(s.type) : 0,
                                         s.withInputs ? b.CreateVector(ins) : 0, b.CreateVector(ps)));
  }
  b.Finish(fb::CreateCalcPipelineCfg(b, name ? b.CreateString(name) : 0, withSteps ? b.CreateVector(offs) : 0));
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

const std::string BASE = "motion/axs/Axis_1/cfg/functions/coupling/sync-motion/calculation-pipeline";

TEST_F(ReaderTest, PipelineTableIsReadAndValidated) {
  const auto buf = buildPipeline("P1", {{1, "GearIn_REF_POS", {"MASTER_0"}, true,
                                         {{"RatioNumerator", 0, 2}, {"RatioDenominator", 0, 1}, {"FineAdjust", 0, 0}}},
                                        {2, "Factor_REF_POS", {"1"}, true, {{"Factor", 0.5, 0}}}});
  const fb::CalcPipelineCfg* table = verifiedCfg(buf.data(), buf.size());
  ASSERT_NE(table, nullptr);
  std::unique_ptr<ICalculationPipeline> pipe;
  std::string name;
  ASSERT_TRUE(CalcPipelineHelper::readCalcPipelineFromFBS(table, pipe, name, &diag, BASE, nullptr));
  EXPECT_EQ(name, "P1");
  EXPECT_EQ(pipe->getState(), PIPELINE_VALID);
  Context::Entry e[4] = {};
  Context ctx = makeContext(e);
  ASSERT_TRUE(pipe->determineUnitsForContext(e));
  e[0].m_value = 3.0;
  ASSERT_EQ(pipe->lockForRun(), result::OK);
  ASSERT_EQ(pipe->runAbs(ctx), result::OK);
  pipe->releaseAfterRun();
  EXPECT_DOUBLE_EQ(e[3].m_value, 3.0);
}

struct BadTableCase {
  const char* name;
  std::vector<StepSpec> steps;
  std::uint32_t detail;  // expected among the collected diagnoses
  const char* text;
  std::size_t stepsKept;
};
void PrintTo(const BadTableCase& c, std::ostream* os) { *os << c.name; }

class BadTableTest : public ReaderTest, public ::testing::WithParamInterface<BadTableCase> {};

// The reader's answer for a stored table, which must verify.
bool readStored(const std::vector<std::uint8_t>& buf, DiagCollector& diag, std::unique_ptr<ICalculationPipeline>& pipe) {
  const fb::CalcPipelineCfg* table = verifiedCfg(buf.data(), buf.size());
  EXPECT_NE(table, nullptr);
  std::string name;
  return CalcPipelineHelper::readCalcPipelineFromFBS(table, pipe, name, &diag, BASE, nullptr);
}

TEST_P(BadTableTest, DiagnosedAndThePipelineKept) {
  const BadTableCase& c = GetParam();
  std::unique_ptr<ICalculationPipeline> pipe;
  EXPECT_FALSE(readStored(buildPipeline("P", c.steps), diag, pipe));
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(pipe->browse().size(), c.stepsKept);
  bool found = false;
  for (const auto& d : diag.getAllDiag()) found = found || (d.m_detailDiag == c.detail && d.m_text == c.text);
  EXPECT_TRUE(found) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTableTest,
    ::testing::Values(
        BadTableCase{"UnknownType", {{1, "Future_REF_POS", {"MASTER_0"}}}, 0x0C550505, "Type 'Future_REF_POS'", 1},
        BadTableCase{"TypeMissing", {{1, nullptr, {"MASTER_0"}}}, 0x0C550504, "Calculation step type missing", 1},
        BadTableCase{"WrongInputCount", {{1, "Factor_REF_POS", {"MASTER_0", "MASTER_1"}}}, 0x0C550506,
                     "Required: 1 inputs; Found: 2 inputs", 1},
        BadTableCase{"BadInputText", {{1, "Factor_REF_POS", {"master_1x"}}}, 0x0C550508,
                     "Expected only digits after 'MASTER_'; found 'master_1x'", 1},
        BadTableCase{"UnknownParameter", {{1, "Factor_REF_POS", {"MASTER_0"}, true, {{"Gain", 1.0, 0}}}}, 0x0C55050B,
                     "Parameter: 'Gain'", 1},
        BadTableCase{"DuplicateStepId",
                     {{1, "Factor_REF_POS", {"MASTER_0"}}, {1, "Factor_REF_POS", {"1"}}, {2, "Factor_REF_POS", {"1"}}},
                     0x0C550503, "Error Invalid calculation step ID", 2},
        BadTableCase{"StepIdAboveTheStepRange", {{70000, "Factor_REF_POS", {"MASTER_0"}}}, 0x0C550503,
                     "Error Invalid calculation step ID", 0},
        BadTableCase{"ValidationFinding", {{1, "Factor_REF_POS", {}, false}}, 0x0C55050E, "Input type: REF_POS", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A stored value the step itself refuses (a gear ratio of 0) stays out of
// the step: a read answered as successful would leave the step on its old
// ratio with nothing said, so the parameter's read counts as failed.
TEST_F(ReaderTest, AValueTheStepRefusesFailsTheRead) {
  const auto buf = buildPipeline("P1", {{1, "GearIn_REF_POS", {"MASTER_0"}, true,
                                         {{"RatioNumerator", 0, 0}, {"RatioDenominator", 0, 1}, {"FineAdjust", 0, 0}}}});
  std::unique_ptr<ICalculationPipeline> pipe;
  EXPECT_FALSE(readStored(buf, diag, pipe));
  ASSERT_NE(pipe, nullptr);
  ICalculationStep* gear = pipe->getCalcStep(1);
  ASSERT_NE(gear, nullptr);
  // The handler owns the values it hands out: it lives as long as they are read.
  const std::unique_ptr<CalcStepParam> handler = gear->getParameterHandler();
  ASSERT_NE(handler, nullptr);
  const std::int64_t* numerator = getSetInt(*handler, "RatioNumerator");
  ASSERT_NE(numerator, nullptr);
  EXPECT_EQ(*numerator, 3);  // the construction value: the 0 was not taken
}

TEST_F(ReaderTest, TablesWithoutNameOrStepsAndUnverifiableBytes) {
  std::unique_ptr<ICalculationPipeline> pipe;
  std::string name;
  const auto noSteps = buildPipeline("Empty", {}, false);
  ASSERT_TRUE(CalcPipelineHelper::readCalcPipelineFromFBS(
      verifiedCfg(noSteps.data(), noSteps.size()), pipe, name, &diag, BASE, nullptr));
  EXPECT_EQ(pipe->getState(), PIPELINE_NOT_VALID);
  EXPECT_TRUE(pipe->browse().empty());
  const auto noName = buildPipeline(nullptr, {});
  EXPECT_FALSE(CalcPipelineHelper::readCalcPipelineFromFBS(
      verifiedCfg(noName.data(), noName.size()), pipe, name, &diag, BASE, nullptr));
  EXPECT_EQ(diag.getAllDiag().back().m_text, "Name missing");
  EXPECT_FALSE(CalcPipelineHelper::readCalcPipelineFromFBS(nullptr, pipe, name, &diag, BASE, nullptr));
  EXPECT_EQ(diag.getAllDiag().back().m_text, "Flatbuffer structure nullptr");
  std::vector<std::uint8_t> garbage(noSteps.begin(), noSteps.end());
  garbage[0] = 0xFF;
  garbage[1] = 0xFF;
  EXPECT_EQ(verifiedCfg(garbage.data(), garbage.size()), nullptr);
  EXPECT_EQ(verifiedCfg(noSteps.data(), 3), nullptr);
  EXPECT_EQ(verifiedCfg(nullptr, 0), nullptr);
}

TEST_F(ReaderTest, PhaseTable) {
  const PipelineCalculationPhase expected[4][4] = {
      {PHASE_0, PHASE_0, PHASE_0, PHASE_0},
      {PHASE_1, PHASE_1, PHASE_2, PHASE_3},
      {PHASE_0, PHASE_2, PHASE_2, PHASE_3},
      {PHASE_0, PHASE_1, PHASE_3, PHASE_3},
  };
  for (std::uint32_t ev = 0; ev < 4; ++ev) {
    for (std::uint32_t ph = 0; ph < 4; ++ph) {
      EXPECT_EQ(CalcPipelineHelper::switchPipelineCalculationPhase(static_cast<PipelineCalculationPhase>(ph), ev),
                expected[ev][ph])
          << ev << "/" << ph;
    }
  }
}

// Gear 2:1 summed over three masters: result = 2 * (m0 + m1 + m2).
class DryRunTest : public ReaderTest {
 protected:
  void fpSetUp() override {
    ReaderTest::fpSetUp();
    masterAxis.data.setIpoPos(100.0);
    masterAxis.data.setIpoVel(5.0);
    ASSERT_TRUE(pipe->lockForEdit());
    ASSERT_EQ(pipe->addCalcStep(makeStep("Sum3_REF_POS"), {master(0), master(1), master(2)}, 1), result::OK);
    auto gear = makeStep("GearIn_REF_POS");
    ASSERT_EQ(setParams(*gear, {{"RatioNumerator", std::int64_t{2}}, {"RatioDenominator", std::int64_t{1}}, {"FineAdjust", 0.0}}), result::OK);
    ASSERT_EQ(pipe->addCalcStep(std::move(gear), {1}, 2), result::OK);
    pipe->releaseAfterEdit(BASE + "/P1");
    ASSERT_EQ(pipe->getState(), PIPELINE_VALID);
  }
  sync_test::TestAxis masterAxis{"Master"};
  std::shared_ptr<CalculationPipeline> pipe = std::make_shared<CalculationPipeline>(false);
};

TEST_F(DryRunTest, ModesAndMasterValues) {
  struct Case {
    SyncMode mode;
    std::vector<double> values;
    bool withMaster;
    MotionResult code;
    double result;
  };
  const Case cases[] = {
      {SYNC_ABSOLUTE, {1.0, 2.0, 3.0}, false, result::OK, 12.0},
      {SYNC_ABSOLUTE, {1.0, 2.0}, true, result::OK, 2.0 * (1.0 + 2.0 + 100.0)},  // third from the master
      {SYNC_ABSOLUTE, {}, true, result::OK, 600.0},
      {SYNC_ABSOLUTE, {}, false, result::E_MISSING_INPUTS, 0.0},
      {SYNC_RELATIVE, {1.0, 2.0, 3.0}, false, result::OK, 4.5},  // the slave value
      // Keep state: master values as changes against the kept position (0).
      {SYNC_ABSOLUTE_KEEP_STATE, {1.0, 1.0, 1.0}, false, result::OK, 6.0},
      {SYNC_ABSOLUTE_KEEP_STATE, {}, true, result::OK, 600.0},
      {SYNC_RELATIVE_KEEP_STATE, {1.0, 1.0, 1.0}, false, result::OK, 6.0},
  };
  for (const Case& c : cases) {
    double out = -1.0;
    Context ctx = makeContext(nullptr);
    const MotionResult r = CalcPipelineHelper::doDryRun(*pipe, &out, ctx, c.mode, 4.5, c.withMaster ? &masterAxis : nullptr,
                                                        c.values.empty() ? nullptr : c.values.data(), c.values.size(),
                                                        DYN_SYNC_DIRECTION_0);
    EXPECT_EQ(r, c.code) << c.mode << " " << c.values.size();
    if (r == result::OK) {
      EXPECT_DOUBLE_EQ(out, c.result) << c.mode << " " << c.values.size();
    }
    EXPECT_EQ(pipe->getState(), PIPELINE_VALID);  // no run lock left behind
  }
  EXPECT_EQ(PipelineAccess::lastOutput(static_cast<const CalculationPipeline&>(*pipe)), 0.0);  // dry runs keep nothing
}

TEST_F(DryRunTest, RefusedWhileEditedAndForBadArguments) {
  double out = 0.0;
  Context ctx = makeContext(nullptr);
  const double values[3] = {1.0, std::numeric_limits<double>::quiet_NaN(), 1.0};
  EXPECT_EQ(CalcPipelineHelper::doDryRun(*pipe, &out, ctx, SYNC_ABSOLUTE, 0.0, nullptr, values, 3, DYN_SYNC_DIRECTION_0),
            result::E_PARAM_VALUE);
  const double inf[1] = {std::numeric_limits<double>::infinity()};
  EXPECT_EQ(CalcPipelineHelper::doDryRun(*pipe, &out, ctx, SYNC_ABSOLUTE, 0.0, nullptr, inf, 1, DYN_SYNC_DIRECTION_0),
            result::E_PARAM_VALUE);
  EXPECT_EQ(CalcPipelineHelper::doDryRun(*pipe, nullptr, ctx, SYNC_ABSOLUTE, 0.0, nullptr, values, 1, DYN_SYNC_DIRECTION_0),
            result::E_PARAM_VALUE);
  // A count without values is taken as no values.
  EXPECT_EQ(CalcPipelineHelper::doDryRun(*pipe, &out, ctx, SYNC_ABSOLUTE, 0.0, &masterAxis, nullptr, 3, DYN_SYNC_DIRECTION_0),
            result::OK);
  EXPECT_DOUBLE_EQ(out, 600.0);
  // Only what the run takes is checked: a fourth value beyond the three
  // master inputs is not used, the slave's value only by the relative mode's
  // absolute run (the keep-state run takes no new reference).
  constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
  const double unusedNan[4] = {1.0, 2.0, 3.0, NOT_A_NUMBER};
  EXPECT_EQ(CalcPipelineHelper::doDryRun(*pipe, &out, ctx, SYNC_ABSOLUTE, 0.0, nullptr, unusedNan, 4, DYN_SYNC_DIRECTION_0),
            result::OK);
  EXPECT_DOUBLE_EQ(out, 12.0);
  struct SlaveCase {
    SyncMode mode;
    MotionResult code;
  };
  const SlaveCase slaveCases[] = {{SYNC_ABSOLUTE, result::OK},
                                  {SYNC_ABSOLUTE_KEEP_STATE, result::OK},
                                  {SYNC_RELATIVE, result::E_PARAM_VALUE},
                                  {SYNC_RELATIVE_KEEP_STATE, result::OK}};
  for (const SlaveCase& c : slaveCases) {
    EXPECT_EQ(CalcPipelineHelper::doDryRun(*pipe, &out, ctx, c.mode, NOT_A_NUMBER, nullptr, unusedNan, 3,
                                           DYN_SYNC_DIRECTION_0),
              c.code)
        << c.mode;
    EXPECT_EQ(pipe->getState(), PIPELINE_VALID) << c.mode;  // no run lock left behind
  }
  ASSERT_TRUE(pipe->lockForEdit());
  EXPECT_EQ(CalcPipelineHelper::doDryRun(*pipe, &out, ctx, SYNC_ABSOLUTE, 0.0, &masterAxis, nullptr, 0, DYN_SYNC_DIRECTION_0),
            result::E_IN_EDIT);
  // The run lock is asked first, before any value is looked at.
  EXPECT_EQ(CalcPipelineHelper::doDryRun(*pipe, &out, ctx, SYNC_ABSOLUTE, 0.0, nullptr, values, 3, DYN_SYNC_DIRECTION_0),
            result::E_IN_EDIT);
  pipe->releaseAfterEdit(BASE + "/P1");
  EXPECT_EQ(pipe->getState(), PIPELINE_VALID);
  // The caller's entries receive the local ones.
  std::vector<Context::Entry> entries(pipe->getContextContainerCnt(), Context::Entry{0.0, NO_UNIT});
  ctx = makeContext(entries.data());
  const double ok[3] = {1.0, 2.0, 3.0};
  ASSERT_EQ(CalcPipelineHelper::doDryRun(*pipe, &out, ctx, SYNC_ABSOLUTE, 0.0, nullptr, ok, 3, DYN_SYNC_DIRECTION_0),
            result::OK);
  EXPECT_EQ(ctx.m_entries, entries.data());
  EXPECT_DOUBLE_EQ(entries.back().m_value, 12.0);
}

TEST_F(DryRunTest, TheMastersCycleTimeGoesIntoTheContext) {
  sync_test::TimedAxis timed("Timed");
  timed.data.setIpoPos(1.0);
  // A cycle time that no microsecond count holds would be undefined as an
  // unsigned count: the preset stays.
  for (const auto& [cycle, expected] : {std::pair{0.004, 4000u}, std::pair{0.0, 0u},
                                        std::pair{std::numeric_limits<double>::quiet_NaN(), 2000u},
                                        std::pair{-0.001, 2000u}, std::pair{1e7, 2000u}}) {
    timed.cycle = cycle;
    double out = 0.0;
    Context ctx = makeContext(nullptr);
    ASSERT_EQ(CalcPipelineHelper::doDryRun(*pipe, &out, ctx, SYNC_ABSOLUTE, 0.0, &timed, nullptr, 0, DYN_SYNC_DIRECTION_0),
              result::OK);
    EXPECT_EQ(ctx.m_cycleTimeUs, expected) << cycle;
  }
  // Without a master object the preset stays.
  const double values[3] = {1.0, 2.0, 3.0};
  double out = 0.0;
  Context ctx = makeContext(nullptr);
  ASSERT_EQ(CalcPipelineHelper::doDryRun(*pipe, &out, ctx, SYNC_ABSOLUTE, 0.0, nullptr, values, 3, DYN_SYNC_DIRECTION_0),
            result::OK);
  EXPECT_EQ(ctx.m_cycleTimeUs, 2000u);
}

TEST_F(DryRunTest, HistoryEvaluationPredictsFromVelocityAndAcceleration) {
  auto& m = pipe->getInputMasterData();
  for (auto& d : m) {
    d.m_vel = 10.0;
    d.m_acc = 0.0;
  }
  std::vector<Context::Entry> entries(pipe->getContextContainerCnt(), Context::Entry{0.0, NO_UNIT});
  Context ctx = makeContext(entries.data());
  ASSERT_TRUE(CalcPipelineHelper::fillContextForHistory(*pipe, -0.004, ctx));
  EXPECT_TRUE(ctx.m_dryRun);
  EXPECT_EQ(ctx.m_timeOffsetUs, -4000);
  EXPECT_DOUBLE_EQ(entries[0].m_value, -0.04);
}

TEST_F(DryRunTest, MasterAxisGivesUnitsAndConversions) {
  masterAxis.cfg.getUnitCfg()->setUnit(motion::core::UnitValueType::POSITION, motion::core::UNIT_MM);
  for (auto& m : pipe->getInputMasterData()) m.m_masterAxs = &masterAxis;
  std::vector<Context::Entry> entries(pipe->getContextContainerCnt(), Context::Entry{0.0, NO_UNIT});
  ASSERT_TRUE(pipe->determineUnitsForContext(entries.data()));
  EXPECT_EQ(entries[0].m_unit, motion::core::UNIT_MM);
  EXPECT_EQ(entries.back().m_unit, motion::core::UNIT_MM);  // through sum and gear
  Context ctx = makeContext(entries.data());
  // The master as the kernel's axis with fixed values, read by its sync slave.
  synctest::CoupledAxes axes;
  ASSERT_NE(axes.slave(), nullptr);
  axes.setMaster(0.25, 0.5, 0.0);
  motion::core::IObj* slave = axes.slave();
  ASSERT_EQ(CalcPipelineHelper::fillContextForCmd(*pipe, slave, ctx, 0.0, false, SYNC_SOURCE_0), result::OK);
  EXPECT_EQ(ctx.m_masterUnits, masterAxis.cfg.getUnitCfg());
  EXPECT_DOUBLE_EQ(entries[0].m_value, 250.0);  // 0.25 m in mm
  EXPECT_EQ(CalcPipelineHelper::fillContextForCmd(*pipe, slave, ctx, 0.0, false, static_cast<SyncSource>(3)),
            result::E_PARAM_VALUE);
  // Incremental filling: the change since the previous cycle.
  ASSERT_EQ(CalcPipelineHelper::fillContextForCmd(*pipe, slave, ctx, 0.0, true, SYNC_SOURCE_0), result::OK);
  EXPECT_DOUBLE_EQ(entries[0].m_value, 0.0);
}

class FakeObjects : public motion::core::obj_manager::IObjectManager {
 public:
  motion::core::IObj* findObject(const char* name, motion::core::ObjectType) const override {
    if (name == nullptr) return nullptr;
    for (auto& [n, o] : objects)
      if (n == name) return o;
    return nullptr;
  }
  void getMotionObjectNames(std::vector<std::string>& names, motion::core::ObjectType) const override {
    for (auto& [n, o] : objects) names.push_back(n);
  }
  std::vector<std::pair<std::string, motion::core::IObj*>> objects;
  // The rest of the registry is not used here.
  ::motion::core::MotionResult addObject(const char*, ::motion::core::IObj*, bool) override { return 0xF0500003u; }
  ::motion::core::MotionResult removeObject(const char*) override { return 0xF0500001u; }
  const char* getObjectName(const ::motion::core::IObj*) const override { return nullptr; }
  ::motion::core::MotionResult renameObject(const char*, const char*) override { return 0xF0500001u; }
  const ::motion::core::obj_manager::ObjectMap& getMotionObjectMap() const override { return m_noObjects; }
  const ::motion::core::obj_manager::KinematicsVector& getKinematicsVector() const override { return m_noKinematics; }
  void clearRTMemoryForAllObjects() const override {}
  ::motion::core::MotionResult replaceObject(::motion::core::IObj*, ::motion::core::IObj*) override { return 0xF0500001u; }
  void clearAllObjects() override {}
  ::motion::core::obj_manager::ObjectMap m_noObjects;
  ::motion::core::obj_manager::KinematicsVector m_noKinematics;
};

TEST_F(DryRunTest, CFunctionCodes) {
  sync_test::TestAxis slave("Slave");
  sync_test::TestAxis bare("Bare");
  slave.data.setIpoPos(1.0);
  std::vector<motion::core::cfg::ExtCfg::Part> parts(1);
  auto cfg = std::make_unique<SyncAxsCfg>(&slave);
  SyncAxsCfg* syncCfg = cfg.get();
  parts[0].part = std::move(cfg);
  std::unique_ptr<motion::core::cfg::IExtCfg> ext = std::make_unique<motion::core::cfg::ExtCfg>(std::move(parts));
  slave.cfg.setExtCfg(ext);
  Frame::getInstance().setExtCfgHandleAxs(0);
  ASSERT_TRUE(syncCfg->getPipelineMgr().addPipeline("P1", pipe));
  auto failing = std::make_shared<CalculationPipeline>(false);
  ASSERT_TRUE(failing->lockForEdit());
  ASSERT_EQ(failing->addCalcStep(std::make_unique<CalcStepPlaceholder>(), {master(0)}, 1), result::OK);
  failing->releaseAfterEdit("");
  ASSERT_TRUE(syncCfg->getPipelineMgr().addPipeline("Bad", failing));
  FakeObjects objects;
  objects.objects = {{"Slave", &slave}, {"Master", &masterAxis}, {"Bare", &bare}};
  Kernel::get().ext.objManager = &objects;
  const double v3[3] = {1.0, 2.0, 3.0};
  // A value that is no number would come back as a result reported as success.
  const double vNan[3] = {1.0, std::numeric_limits<double>::quiet_NaN(), 3.0};
  const double vInf[3] = {std::numeric_limits<double>::infinity(), 2.0, 3.0};
  double out = -1.0;
  struct Case {
    const char* axis;
    const char* pipeline;
    const char* master;
    std::uint32_t mode;
    const double* values;
    std::uint32_t count;
    double* out;
    MotionResult code;
  };
  const Case cases[] = {
      {nullptr, "P1", nullptr, 2, v3, 3, &out, 0xF010000Cu},
      {"Slave", nullptr, nullptr, 2, v3, 3, &out, 0xF010000Cu},
      {"Slave", "P1", nullptr, 2, v3, 3, nullptr, 0xF010000Cu},
      {"Nobody", "P1", nullptr, 2, v3, 3, &out, 0xF010000Du},
      {"Bare", "P1", nullptr, 2, v3, 3, &out, 0xF010000Eu},
      {"Slave", "P9", nullptr, 2, v3, 3, &out, 0xF0100004u},
      {"Slave", "P1", "Nobody", 2, v3, 3, &out, 0xF0100004u},
      {"Slave", "Bad", nullptr, 2, v3, 1, &out, 0xF0100001u},
      {"Slave", "P1", nullptr, 2, nullptr, 3, &out, 0xF0100001u},  // no values, no master
      {"Slave", "P1", nullptr, 2, vNan, 3, &out, 0xF0100001u},
      {"Slave", "P1", "Master", 0, vInf, 3, &out, 0xF0100001u},
      {"Slave", "P1", "Master", 2, nullptr, 3, &out, 0x00100000u},
      {"Slave", "P1", nullptr, 2, v3, 3, &out, 0x00100000u},
  };
  for (const Case& c : cases) {
    out = -1.0;
    EXPECT_EQ(MOV_KERNEL_AxsRunCalculationPipeline(nullptr, c.axis, c.pipeline, c.mode, c.master, c.values, c.count, c.out),
              c.code)
        << (c.axis ? c.axis : "null") << "/" << (c.pipeline ? c.pipeline : "null");
  }
  EXPECT_DOUBLE_EQ(out, 12.0);
  Kernel::get().ext.objManager = nullptr;
  Frame::getInstance().setMotionExtIF(nullptr);
  EXPECT_EQ(MOV_KERNEL_AxsRunCalculationPipeline(nullptr, "Slave", "P1", 2, nullptr, v3, 3, &out), 0xF0100001u);
  Kernel::get().install();
}

}  // namespace
