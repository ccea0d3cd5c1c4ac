// Parameter sets and the common check, the diagnosis collector, each step
// type's handler against its schema, and the single steps' arithmetic.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "motion/core/i_system.h"
#include "journal_double.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/calc_step_param.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/steps/calc_step_flex.h"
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
using sync_test::setParams;

namespace {

class ParamTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override { Kernel::get().install(); }
  // New for each test, but entries pile up within one. Tests therefore look at the last entry, or
  // clear the collector first when they check the number of entries.
  DiagCollector diag;
};

TEST_F(ParamTest, CollectorCutsTextsAndUsesItsCurrentMainCode) {
  const std::string longText(300, 'x');
  diag.addDiagnosis(1, 2, "obj", "%s", longText.c_str());
  // The text of 300 characters is cut to 255 and still added, so an overlong message costs its end
  // but not the entry.
  EXPECT_EQ(diag.getAllDiag().back().m_text.size(), 255u);
  // Switching the loading state changes the main code of entries added from then on, 0x090F0500
  // while loading and 0x090F0501 otherwise. A missing format text gives an empty message.
  diag.setLoading(true);
  diag.addDiagnosis(7, "o", nullptr);
  EXPECT_EQ(diag.getAllDiag().back().m_mainDiag, 0x090F0500u);
  EXPECT_EQ(diag.getAllDiag().back().m_text, "");
  diag.setLoading(false);
  diag.addDiagnosis(7, "o", "%d", 3);
  EXPECT_EQ(diag.getAllDiag().back().m_mainDiag, 0x090F0501u);
  diag.clear();
  EXPECT_TRUE(diag.getAllDiag().empty());
}

TEST_F(ParamTest, SetParameterChecksNameAndKind) {
  CalcStepParam p(CalcStepFactor::PARAMETER_SCHEMA);
  // Kinds are not converted: an integer 2 is refused for a double parameter even though its value
  // would fit.
  EXPECT_EQ(p.setParameter("Factor", ParamVariant(std::int64_t{2}), &diag, "node"), result::E_PARAM_TYPE);
  EXPECT_EQ(diag.getAllDiag().back().m_text, "Expected: double; Found: integer");
  EXPECT_EQ(diag.getAllDiag().back().m_detailDiag, 0x0C55050Cu);
  EXPECT_EQ(p.setParameter("Nope", ParamVariant(1.0), &diag, "node"), result::E_PARAM_NAME);
  EXPECT_EQ(diag.getAllDiag().back().m_text, "Parameter: 'Nope'");
  EXPECT_EQ(diag.getAllDiag().back().m_objName, "node");
  EXPECT_EQ(p.setParameter("Factor", ParamVariant(2.0), &diag, "node"), result::OK);
  EXPECT_DOUBLE_EQ(*getSetDouble(p, "Factor"), 2.0);
  // Returns the position of the group that contains the name within the mutex set, or -1 for a
  // name that is in none of its groups.
  EXPECT_EQ(p.getMutexGroupIdx(p.m_mutexSets[0], "FactorDLIdx"), 1);
  EXPECT_EQ(p.getMutexGroupIdx(p.m_mutexSets[0], "Other"), -1);
}

// A parameter that is not set keeps the kind and default of its schema:
// after clear a value of another kind is still refused, and the set is
// checked as one without values.
TEST_F(ParamTest, ClearKeepsKindsAndDefaults) {
  CalcStepParam p(CalcStepFactor::PARAMETER_SCHEMA);
  ASSERT_EQ(p.setParameter("Factor", ParamVariant(2.0)), result::OK);
  p.clear();
  const SingleParam* factor = findParam(p, "Factor");
  ASSERT_NE(factor, nullptr);
  EXPECT_FALSE(factor->isSet());
  // The default stays readable in m_value, while getSetDouble gives null for a parameter that is
  // not set. Callers can so tell a default from a chosen value.
  EXPECT_EQ(factor->m_value.kind(), ParamVariant::DOUBLE);
  EXPECT_EQ(getSetDouble(p, "Factor"), nullptr);
  EXPECT_EQ(p.validate(&diag), result::E_MANDATORY_NOT_SET);
  EXPECT_EQ(p.setParameter("Factor", ParamVariant(std::int64_t{2}), &diag, "node"), result::E_PARAM_TYPE);
  EXPECT_EQ(diag.getAllDiag().back().m_text, "Expected: double; Found: integer");
  EXPECT_FALSE(findParam(p, "Factor")->isSet()) << "a refused value sets nothing";
}

// One value for the common check with the expected code. The text is null where the value passes
// and no diagnosis is expected.
struct RangeCase {
  double value;
  MotionResult code;
  const char* text;
};

TEST_F(ParamTest, CommonCheckRefusesNonFiniteAndHugeDoubles) {
  // The limit itself still passes: 1e15 is accepted and 2e15 refused, and likewise below zero.
  // Infinity and NaN have texts of their own instead of being reported as out of range.
  const RangeCase cases[] = {
      {1.0, result::OK, nullptr},
      {1e15, result::OK, nullptr},
      {2e15, result::E_PARAM_VALUE, "Factor greater than default numerical limit"},
      {-2e15, result::E_PARAM_VALUE, "Factor less than default numerical limit"},
      {std::numeric_limits<double>::infinity(), result::E_PARAM_VALUE, "Factor is infinite"},
      {-std::numeric_limits<double>::infinity(), result::E_PARAM_VALUE, "Factor is infinite"},
      {std::numeric_limits<double>::quiet_NaN(), result::E_PARAM_VALUE, "Factor is not a number"},
  };
  for (const RangeCase& c : cases) {
    CalcStepParam p(CalcStepFactor::PARAMETER_SCHEMA);
    // setParameter looks at name and kind only and takes even NaN. The range is a matter for
    // validate.
    ASSERT_EQ(p.setParameter("Factor", ParamVariant(c.value)), result::OK);
    diag.clear();
    EXPECT_EQ(p.validate(&diag, "n"), c.code) << c.value;
    if (c.text != nullptr) {
      ASSERT_EQ(diag.getAllDiag().size(), 1u);
      EXPECT_EQ(diag.getAllDiag()[0].m_text, c.text);
      // The object name is the one passed to validate with the parameter's name after a slash.
      EXPECT_EQ(diag.getAllDiag()[0].m_objName, "n/Factor");
      EXPECT_EQ(diag.getAllDiag()[0].m_detailDiag, 0x0C550510u);
    }
    // A factor step refuses the same set and keeps its factor.
    auto step = makeStep("Factor_REF_POS");
    // The step runs the same check on its own and without a collector, so a caller that validated
    // nothing is still refused with the same code.
    const MotionResult r = step->setParameter(p, nullptr);
    EXPECT_EQ(r, c.code);
  }
}

TEST_F(ParamTest, MutexGroupsExcuseTheOtherGroupAndRefuseBoth) {
  struct Case {
    bool factor;
    bool idx;
    MotionResult code;
    const char* text;
  };
  // All four combinations of the two exclusive parameters. Either one alone excuses the other from
  // being mandatory. With neither set, the message names Factor.
  for (const Case& c : {Case{true, false, result::OK, nullptr}, Case{false, true, result::OK, nullptr},
                        Case{true, true, result::E_MUTEX, "Parameters Factor and FactorDLIdx exclude each other!"},
                        Case{false, false, result::E_MANDATORY_NOT_SET, "Parameter Factor not set!"}}) {
    CalcStepParam p(CalcStepFactor::PARAMETER_SCHEMA);
    if (c.factor) p.setParameter("Factor", ParamVariant(1.0));
    if (c.idx) p.setParameter("FactorDLIdx", ParamVariant(std::int64_t{0}));
    diag.clear();
    EXPECT_EQ(p.validate(&diag), c.code);
    if (c.text != nullptr) {
      EXPECT_EQ(diag.getAllDiag().back().m_text, c.text);
    }
  }
  // One group holding all three: nothing excluded, nothing excused.
  CalcStepParam gear(CalcStepGearIn::PARAMETER_SCHEMA);
  gear.setParameter("RatioNumerator", ParamVariant(std::int64_t{1}));
  gear.setParameter("RatioDenominator", ParamVariant(std::int64_t{1}));
  EXPECT_EQ(gear.validate(&diag), result::E_MANDATORY_NOT_SET);
  EXPECT_EQ(diag.getAllDiag().back().m_text, "Parameter FineAdjust not set!");
}

// A step type with the parameter names and the number of mutex sets its handler must show. The
// names are compared in order, so a new one has to be entered at its sorted place.
struct SchemaCase {
  const char* type;
  std::vector<std::string> names;  // map order
  std::size_t mutexSets;
};
// GoogleTest finds this by argument-dependent lookup and prints the type name of a failing case
// instead of the raw bytes of the struct.
void PrintTo(const SchemaCase& c, std::ostream* os) { *os << c.type; }

class SchemaTest : public ParamTest, public ::testing::WithParamInterface<SchemaCase> {};

TEST_P(SchemaTest, HandlerStartsFromExactlyTheSchema) {
  const SchemaCase& c = GetParam();
  auto step = makeStep(c.type);
  ASSERT_NE(step, nullptr);
  auto handler = step->getParameterHandler();
  std::vector<std::string> names;
  for (const auto& [name, p] : handler->getAllParameters()) names.push_back(name);
  EXPECT_EQ(names, c.names);
  EXPECT_EQ(handler->m_mutexSets.size(), c.mutexSets);
  // The handler of a new step validates as it is and is taken back.
  EXPECT_EQ(handler->validate(nullptr), result::OK);
  EXPECT_EQ(step->setParameter(*handler, nullptr), result::OK);
  // The name used to create the step is also the ID it reports, so a stored ID leads back to the
  // same type.
  EXPECT_STREQ(step->getID(), c.type);
  EXPECT_FALSE(step->isInternal());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SchemaTest,
    ::testing::Values(
        SchemaCase{"Factor_REF_POS", {"Factor", "FactorDLIdx"}, 1},
        SchemaCase{"FineAdjust_REF_VEL", {"FineAdjust", "FineAdjustDLIdx"}, 1},
        SchemaCase{"Const_REF_ACC", {"Const", "ConstDLIdx"}, 1},
        SchemaCase{"GearIn_REF_VEL", {"FineAdjust", "RatioDenominator", "RatioNumerator"}, 1},
        SchemaCase{"Offset_REF_JRK", {"ArithmeticOperator", "Offset", "OffsetDLIdx"}, 1},
        SchemaCase{"FirstOrderFilteredOffset_REF_POS",
                   {"ArithmeticOperator", "Offset", "OffsetDLIdx", "TimeConstant", "TimeConstantDLIdx"}, 2},
        SchemaCase{"FirstOrderIpoOffset_REF_VEL",
                   {"ArithmeticOperator", "Offset", "OffsetAcc", "OffsetAccDLIdx", "OffsetDLIdx"}, 2},
        SchemaCase{"SecondOrderIpoOffset_REF_POS",
                   {"ArithmeticOperator", "Offset", "OffsetAcc", "OffsetAccDLIdx", "OffsetDLIdx", "OffsetVel",
                    "OffsetVelDLIdx"},
                   3},
        SchemaCase{"Derivative_REF_POS_REF_VEL", {}, 0}, SchemaCase{"Sum3_REF_VEL", {}, 0},
        SchemaCase{"TypeChange_REF_ACC_REF_POS", {}, 0}),
    [](const auto& info) {
      // GoogleTest wants letters and digits in these names and advises against underscores, so
      // Factor_REF_POS becomes FactorxREFxPOS. The results have to stay unique within the suite.
      std::string n = info.param.type;
      for (char& ch : n) if (ch == '_') ch = 'x';
      return n;
    });

TEST_F(ParamTest, SchemaDefaultsAndProfileSchemas) {
  const auto& gear = CalcStepGearIn::PARAMETER_SCHEMA.m_params;
  // These defaults are the ratio 3/1 behind the expected results of gears built without
  // parameters, such as 2.0 giving 6.0.
  EXPECT_EQ(*gear.at("RatioNumerator").m_value.getInt(), 3);
  EXPECT_EQ(*gear.at("RatioDenominator").m_value.getInt(), 1);
  EXPECT_DOUBLE_EQ(*CalcStepFOFilteredOffset::PARAMETER_SCHEMA.m_params.at("TimeConstant").m_value.getDouble(), 1.0);
  // -1 is no usable index, since negative ones are refused when set. It only stands as the default
  // of a parameter nobody has chosen.
  EXPECT_EQ(*CalcStepFactor::PARAMETER_SCHEMA.m_params.at("FactorDLIdx").m_value.getInt(), -1);
  // Having a default does not make a parameter set, and the mandatory check relies on that
  // difference.
  for (const auto& [name, p] : CalcStepFactor::PARAMETER_SCHEMA.m_params) EXPECT_FALSE(p.isSet()) << name;
  std::vector<std::string> camIn;
  for (const auto& [name, p] : CalcStepCamIn::PARAMETER_SCHEMA.m_params) camIn.push_back(name);
  EXPECT_EQ(camIn, (std::vector<std::string>{"AngleOffset", "FineAdjust", "FineAdjustDLIdx", "GainFactor",
                                             "GroupExecutionMode", "PointTableID", "PointTableName", "ProfileEntry",
                                             "RatioMaster", "RatioSlave", "SwitchGainFactorOnPosition",
                                             "SwitchGearOnPosition", "SwitchPosition", "SwitchPositionGainFactor",
                                             "SwitchProfileOnPosition"}));
  EXPECT_EQ(CalcStepFlexProfile::PARAMETER_SCHEMA.m_params.size(), 13u);
  EXPECT_EQ(*CalcStepFlexProfile::PARAMETER_SCHEMA.m_params.at("ProfileGroup").m_value.getString(), "0");
  // The same name can be optional in one step type and mandatory in another, because the flag
  // belongs to the schema and not to the parameter name.
  EXPECT_FALSE(CalcStepFlexProfile::PARAMETER_SCHEMA.m_params.at("FineAdjust").m_mandatory);
  EXPECT_TRUE(CalcStepFineAdjust::PARAMETER_SCHEMA.m_params.at("FineAdjust").m_mandatory);
  EXPECT_EQ(CalcStepSOIpoOffset::PARAMETER_SCHEMA.m_params.size(), 7u);
  EXPECT_EQ(CalcStepSOIpoOffset::PARAMETER_SCHEMA.m_mutexSets.size(), 3u);
  EXPECT_NE(CalcStepOffset::PARAMETER_SCHEMA.m_params.at("OffsetDLIdx").m_description,
            CalcStepFOFilteredOffset::PARAMETER_SCHEMA.m_params.at("OffsetDLIdx").m_description);
}

// Runs one step on the given input values; the output value.
double runStep(ICalculationStep& step, std::vector<double> inputs, bool delta = false) {
  std::vector<Context::Entry> entries;
  IndexList in, out;
  for (double v : inputs) {
    in.push_back(entries.size());
    entries.push_back({v, NO_UNIT});
  }
  out.push_back(entries.size());
  entries.push_back({0.0, NO_UNIT});
  // The context takes a pointer into the vector, so it is made after the last push_back. A later
  // one could move the entries and leave the pointer dangling.
  Context ctx = makeContext(entries.data());
  EXPECT_TRUE(delta ? step.calculateDelta(ctx, in, out) : step.calculateAbs(ctx, in, out));
  return entries.back().m_value;
}

TEST_F(ParamTest, SingleStepArithmetic) {
  struct Case {
    const char* type;
    std::vector<std::pair<std::string, ParamVariant>> params;
    std::vector<double> inputs;
    double expected;
  };
  // Without parameters a step runs on its defaults. A fine adjustment is in percent: 50 turns 4.0
  // into 6.0 and -100 into 0.0. The gear with 2/3 and 1.5 percent turns 3.0 into 2.0 * 1.015 =
  // 2.03. Offset operator 1 subtracts: 5.0 - 2.0 = 3.0.
  const Case cases[] = {
      {"Factor_REF_POS", {}, {4.0}, 4.0},
      {"FineAdjust_REF_POS", {}, {4.0}, 4.0},
      {"FineAdjust_REF_POS", {{"FineAdjust", 50.0}}, {4.0}, 6.0},
      {"FineAdjust_REF_POS", {{"FineAdjust", -100.0}}, {4.0}, 0.0},
      {"Const_REF_POS", {}, {}, 0.0},
      {"Const_REF_POS", {{"Const", 2.5}}, {}, 2.5},
      {"GearIn_REF_POS", {}, {2.0}, 6.0},
      {"GearIn_REF_POS", {{"RatioNumerator", std::int64_t{2}}, {"RatioDenominator", std::int64_t{3}}, {"FineAdjust", 1.5}}, {3.0}, 3.0 * 2.0 / 3.0 * 1.015},
      {"GearIn_REF_POS", {{"RatioNumerator", std::int64_t{-1}}, {"RatioDenominator", std::int64_t{1}}, {"FineAdjust", 0.0}}, {3.0}, -3.0},
      {"Sum3_REF_VEL", {}, {1.0, 2.0, -0.5}, 2.5},
      {"Offset_REF_POS", {{"ArithmeticOperator", std::int64_t{1}}, {"Offset", 2.0}}, {5.0}, 3.0},
  };
  for (const Case& c : cases) {
    auto step = makeStep(c.type);
    if (!c.params.empty()) {
      ASSERT_EQ(setParams(*step, c.params), result::OK) << c.type;
    }
    EXPECT_DOUBLE_EQ(runStep(*step, c.inputs), c.expected) << c.type;
  }
  // The constant is its own increment.
  auto constant = makeStep("Const_REF_POS");
  ASSERT_EQ(setParams(*constant, {{"Const", 2.5}}), result::OK);
  // The constant gives 2.5 in an incremental run as well, not the change of 0 one might expect
  // from a value that stays the same.
  EXPECT_DOUBLE_EQ(runStep(*constant, {}, true), 2.5);
}

// A sum always has an input: built for none it takes one, so the pipeline
// connects an entry for it and the run reads no index that is not there.
TEST_F(ParamTest, SumBuiltForNoInputsTakesOne) {
  CalcStepSum sum(REF_POS, 0);
  EXPECT_EQ(sum.getInputs(), std::vector<DataID>{REF_POS});
  // The ID is built from the corrected number of inputs, so it says Sum1 and not Sum0.
  EXPECT_STREQ(sum.getID(), "Sum1_REF_POS");
  EXPECT_DOUBLE_EQ(runStep(sum, {4.5}), 4.5);
  // createNew hands ownership to the caller, so the result goes straight into a unique_ptr. The
  // new step has the same number of inputs.
  std::unique_ptr<ICalculationStep> copy(sum.createNew());
  EXPECT_EQ(copy->getInputs().size(), 1u);
}

TEST_F(ParamTest, GearRefusesZeroRatiosNumeratorFirst) {
  auto step = makeStep("GearIn_REF_POS");
  CalcStepParam p(CalcStepGearIn::PARAMETER_SCHEMA);
  p.setParameter("RatioNumerator", ParamVariant(std::int64_t{0}));
  p.setParameter("RatioDenominator", ParamVariant(std::int64_t{0}));
  p.setParameter("FineAdjust", ParamVariant(0.0));
  EXPECT_EQ(step->setParameter(p, &diag), result::E_PARAM_VALUE);
  // Both ratios are zero, yet there is a single entry: the check ends at the first bad value.
  ASSERT_EQ(diag.getAllDiag().size(), 1u);
  EXPECT_EQ(diag.getAllDiag()[0].m_text, "RatioNumerator may not be zero!");
  // A refused set changes nothing, so the default ratio 3/1 still applies.
  EXPECT_DOUBLE_EQ(runStep(*step, {1.0}), 3.0);  // unchanged
}

TEST_F(ParamTest, RealTimeIndexReadsTheArraysAndRefusesBadIndicesAndValues) {
  sync_test::TestAxis axis("Axis_1");
  // The returned pointer lets the test change the values behind the axis' back, as new input data
  // would between two cycles.
  sync_test::FakeRTInputs* inputs = axis.setRTInputs({0.5, 4.0, 2e15});
  sync_test::TestSystem system;
  CalculationPipeline pipe(false);
  pipe.setCommonInterfaces(&axis, &axis.cfg, &axis.data, &system);
  auto step = makeStep("Factor_REF_POS");
  ASSERT_TRUE(pipe.lockForEdit());
  // Taken before the step is moved into the pipeline, which then owns it. The later calls go
  // through this pointer.
  ICalculationStep* raw = step.get();
  ASSERT_EQ(pipe.addCalcStep(std::move(step), nullptr, {sync_test::master(0)}), result::OK);
  // Index -1 and beyond the array are refused with their texts.
  struct Case {
    std::int64_t idx;
    MotionResult code;
    const char* text;
  };
  // The valid index comes last on purpose, because the rest of the test runs with it. 3 is refused
  // as it equals the array size: the last usable index is 2.
  for (const Case& c : {Case{-1, result::E_PARAM_VALUE, "FactorDLIdx may not be negative!"},
                        Case{3, result::E_PARAM_VALUE, "Idx: 3; ArraySize: 3 for FactorDLIdx"},
                        Case{1, result::OK, nullptr}}) {
    diag.clear();
    EXPECT_EQ(setParams(*raw, {{"FactorDLIdx", c.idx}}, &diag), c.code) << c.idx;
    if (c.text != nullptr) {
      EXPECT_EQ(diag.getAllDiag().back().m_text, c.text);
    }
  }
  pipe.releaseAfterEdit("");
  // The factor is read every cycle; the handler shows index and value.
  EXPECT_DOUBLE_EQ(runStep(*raw, {2.0}), 8.0);
  inputs->m_values[1] = 0.25;
  EXPECT_DOUBLE_EQ(runStep(*raw, {2.0}), 0.5);
  auto handler = raw->getParameterHandler();
  EXPECT_EQ(*getSetInt(*handler, "FactorDLIdx"), 1);
  // m_value has the chosen index, while m_value2 has the value last read through it.
  ASSERT_TRUE(findParam(*handler, "FactorDLIdx")->m_value2.has_value());
  EXPECT_DOUBLE_EQ(*findParam(*handler, "FactorDLIdx")->m_value2->getDouble(), 0.25);
  // A value beyond 1e15 fails the run and the factor stays.
  inputs->m_values[1] = 2e15;
  // Faults during a run go to the pipeline's own collector, not to diag. It is cleared so that the
  // last entry belongs to the run below.
  pipe.getLastErrors().clear();
  std::vector<Context::Entry> e{{2.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  EXPECT_FALSE(raw->calculateAbs(ctx, {0}, {1}));
  EXPECT_EQ(pipe.getLastErrors().getAllDiag().back().m_text, "Invalid input: greater than default numerical limit");
  EXPECT_EQ(pipe.getLastErrors().getAllDiag().back().m_detailDiag, 0x0C550533u);
  inputs->m_values[1] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(raw->calculateAbs(ctx, {0}, {1}));
  EXPECT_EQ(pipe.getLastErrors().getAllDiag().back().m_text, "Invalid input: is not a number");
  EXPECT_DOUBLE_EQ(e[1].m_value, 0.0) << "a failed read writes no output";
  // Setting the plain factor stops reading.
  ASSERT_TRUE(pipe.lockForEdit());
  // Factor and index exclude each other. Setting the factor therefore ends the use of the index,
  // and the NaN still in the array no longer matters: 2.0 * 3.0 = 6.0.
  EXPECT_EQ(setParams(*raw, {{"Factor", 3.0}}), result::OK);
  pipe.releaseAfterEdit("");
  EXPECT_DOUBLE_EQ(runStep(*raw, {2.0}), 6.0);
  // Without a system any system index is beyond its array.
  pipe.setCommonInterfaces(&axis, &axis.cfg, &axis.data, nullptr);
  diag.clear();
  EXPECT_EQ(setParams(*raw, {{"FactorDLIdx", std::int64_t{1003}}}, &diag), result::E_PARAM_VALUE);
  EXPECT_EQ(diag.getAllDiag().back().m_text, "Idx: 3; ArraySize: 0 for FactorDLIdx");
}

// A read needs the axis data and the system, whichever of their arrays it
// reads: without the system the read of the axis' own array fails with the
// trace "Nullptr in getRTInput()!" and no diagnosis, in a pipeline run as
// for the step alone; the index is still checked against the axis' array.
TEST_F(ParamTest, RealTimeReadWithoutTheSystemFails) {
  // The trace has to be switched on before the reads, because the journal below counts the texts
  // that it puts out.
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  motion::sync::test::JournalDouble journal;
  sync_test::TestAxis axis("Axis_1");
  axis.setRTInputs({0.5, 4.0});
  sync_test::TestSystem system({1.5});
  CalculationPipeline pipe(false);
  pipe.setCommonInterfaces(&axis, &axis.cfg, &axis.data, nullptr);
  auto step = makeStep("Factor_REF_POS");
  ICalculationStep* raw = step.get();
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(pipe.addCalcStep(std::move(step), nullptr, {sync_test::master(0)}), result::OK);
  // Setting the index works without the system, since 1 lies within the axis' two values. Only the
  // read during a run needs both.
  ASSERT_EQ(setParams(*raw, {{"FactorDLIdx", std::int64_t{1}}}, &diag), result::OK);
  pipe.releaseAfterEdit("");
  std::vector<Context::Entry> e{{2.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  pipe.getLastErrors().clear();
  // The trace text is counted relative to this value, so entries from before the run do no harm.
  const std::size_t before = journal.count("Nullptr in getRTInput()!");
  EXPECT_FALSE(raw->calculateAbs(ctx, {0}, {1}));
  EXPECT_EQ(journal.count("Nullptr in getRTInput()!"), before + 1u);
  EXPECT_TRUE(pipe.getLastErrors().getAllDiag().empty());
  // A value that none of the arrays contains, so the check after the failed read shows that the
  // target was left alone.
  double value = -1.0;
  CommonInterfaces noSystem{&axis, &axis.cfg, &axis.data, nullptr, nullptr};
  // The last argument picks the array: false reads the axis' own and true the system's. Each call
  // here lacks one of the two interfaces and fails, even where the array it wants is there.
  EXPECT_FALSE(CalcPipelineHelper::getRTInput(value, &noSystem, 1, false));
  EXPECT_EQ(value, -1.0);
  CommonInterfaces noAxisData{&axis, &axis.cfg, nullptr, &system, nullptr};
  EXPECT_FALSE(CalcPipelineHelper::getRTInput(value, &noAxisData, 0, true));
  // One trace comes from the step's run and one from each of the two direct reads.
  EXPECT_EQ(journal.count("Nullptr in getRTInput()!"), before + 3u);
  // With both the reads go through.
  CommonInterfaces both{&axis, &axis.cfg, &axis.data, &system, nullptr};
  EXPECT_TRUE(CalcPipelineHelper::getRTInput(value, &both, 0, true));
  EXPECT_EQ(value, 1.5);
  EXPECT_TRUE(CalcPipelineHelper::getRTInput(value, &both, 1, false));
  EXPECT_EQ(value, 4.0);
  // Handing the system to the pipeline is enough for the step to read again, and 2.0 * 4.0 gives
  // 8.0. The index need not be set anew.
  pipe.setCommonInterfaces(&axis, &axis.cfg, &axis.data, &system);
  EXPECT_DOUBLE_EQ(runStep(*raw, {2.0}), 8.0);
}

// A run of the pipeline looks its axis' input array up once and its steps
// read through it: each value, fault and diagnosis as the step alone gives
// with its own lookup. The lookup is made for each run, so an array the
// axis replaced between runs is the one read; a step set to another axis
// reads that axis' array.
TEST_F(ParamTest, PipelineRunsReadTheRealTimeInputsAsTheStepAlone) {
  sync_test::TestAxis axis("Axis_1");
  sync_test::FakeRTInputs* inputs = axis.setRTInputs({0.5, 4.0});
  sync_test::TestSystem system;
  CalculationPipeline pipe(false);
  pipe.setCommonInterfaces(&axis, &axis.cfg, &axis.data, &system);
  auto step = makeStep("Factor_REF_POS");
  ICalculationStep* raw = step.get();
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(pipe.addCalcStep(std::move(step), nullptr, {sync_test::master(0)}), result::OK);
  ASSERT_EQ(setParams(*raw, {{"FactorDLIdx", std::int64_t{1}}}), result::OK);
  pipe.releaseAfterEdit("");
  // The run lock is held from here to the end of the test, over all the runs made by the lambda
  // below.
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  // The positions of master and output are asked from the pipeline and not assumed, because it
  // lays out the entries itself.
  const std::size_t in = pipe.getMasterInputs().at(0).m_containerIdx;
  std::size_t outIdx = 0;
  ASSERT_TRUE(pipe.getPipelineOutputContainerIdx(0, outIdx));
  // The pipeline's run: result, output and the last diagnosis text.
  const auto run = [&](double& out, std::string& text) {
    // Clearing first makes the text belong to this run alone. An empty text then means that the
    // run reported nothing.
    pipe.getLastErrors().clear();
    std::vector<Context::Entry> e(pipe.getContextContainerCnt(), Context::Entry{0.0, NO_UNIT});
    e[in].m_value = 2.0;
    Context ctx = makeContext(e.data());
    const bool ok = pipe.runAbs(ctx) == result::OK;
    out = e[outIdx].m_value;
    text = pipe.getLastErrors().getAllDiag().empty() ? "" : pipe.getLastErrors().getAllDiag().back().m_text;
    return ok;
  };
  // The same input of 2.0 without the pipeline, so the step has to look the array up itself. Both
  // lambdas give the same three results and can be compared case by case.
  const auto alone = [&](double& out, std::string& text) {
    pipe.getLastErrors().clear();
    std::vector<Context::Entry> e{{2.0, NO_UNIT}, {0.0, NO_UNIT}};
    Context ctx = makeContext(e.data());
    const bool ok = raw->calculateAbs(ctx, {0}, {1});
    out = e[1].m_value;
    text = pipe.getLastErrors().getAllDiag().empty() ? "" : pipe.getLastErrors().getAllDiag().back().m_text;
    return ok;
  };
  struct Case {
    std::vector<double> values;
    bool ok;
    double out;
    const char* text;
  };
  // All cases use index 1 and an input of 2.0, as in 2.0 * -0.25 = -0.5. In the last one the array
  // has shrunk to one value after the index was accepted, so the bound must be checked again at
  // each read.
  const Case cases[] = {
      {{0.5, 4.0}, true, 8.0, ""},
      {{0.5, -0.25}, true, -0.5, ""},
      {{0.5, 2e15}, false, 0.0, "Invalid input: greater than default numerical limit"},
      {{0.5, std::numeric_limits<double>::infinity()}, false, 0.0, "Invalid input: is infinite"},
      {{0.5, std::numeric_limits<double>::quiet_NaN()}, false, 0.0, "Invalid input: is not a number"},
      {{0.5}, false, 0.0, "Idx: 1; ArraySize: 1; Error: 0xf0190003"},
  };
  for (const Case& c : cases) {
    // The values are exchanged inside the array the axis already has. Exchanging the array itself
    // is tried after the loop.
    inputs->m_values = c.values;
    double piped = 0.0, single = 0.0;
    std::string pipedText, singleText;
    EXPECT_EQ(run(piped, pipedText), c.ok) << c.text;
    EXPECT_EQ(pipedText, c.text);
    EXPECT_EQ(alone(single, singleText), c.ok) << c.text;
    EXPECT_EQ(singleText, c.text);
    if (c.ok) {
      EXPECT_EQ(piped, c.out);
      EXPECT_EQ(single, c.out);
    }
  }
  // A new array of the axis between runs: the next run reads it.
  axis.setRTInputs({0.0, 7.0});
  double out = 0.0;
  std::string text;
  EXPECT_TRUE(run(out, text)) << text;
  // 2.0 * 7.0. An array remembered from an earlier run would still give the old values.
  EXPECT_EQ(out, 14.0);
  // A step set to another axis reads that axis' array inside the run.
  sync_test::TestAxis other("Axis_2");
  other.setRTInputs({0.0, -3.0});
  // The record names the pipeline's collector for errors, so that run still finds the text if the
  // step fails. It has to stay alive for the run, because the step keeps its address.
  CommonInterfaces otherIf{&other, &other.cfg, &other.data, &system, &pipe.getLastErrors()};
  raw->setCommonInterfaces(otherIf);
  EXPECT_TRUE(run(out, text)) << text;
  // 2.0 * -3.0 from the second axis, although the pipeline has looked up the array of the first
  // one for this run.
  EXPECT_EQ(out, -6.0);
  pipe.releaseAfterRun();
}

// The system's real-time inputs ("motion/cmd-input/double") answer the
// indices from 1000 on; the axis' own array stays behind the lower ones.
TEST_F(ParamTest, SystemIndicesReadTheSystemsRealTimeInputs) {
  sync_test::TestAxis axis("Axis_1");
  axis.setRTInputs({4.0});
  sync_test::TestSystem system({0.0, 0.0, 0.0, 1.5});
  CalculationPipeline pipe(false);
  pipe.setCommonInterfaces(&axis, &axis.cfg, &axis.data, &system);
  auto step = makeStep("Factor_REF_POS");
  ASSERT_TRUE(pipe.lockForEdit());
  ICalculationStep* raw = step.get();
  ASSERT_EQ(pipe.addCalcStep(std::move(step), nullptr, {sync_test::master(0)}), result::OK);
  // 1000 is taken off for the position in the system's array: 1003 reads position 3, the last of
  // four. 1004 gives 4, which equals the size and is refused.
  ASSERT_EQ(setParams(*raw, {{"FactorDLIdx", std::int64_t{1003}}}, &diag), result::OK);
  diag.clear();
  EXPECT_EQ(setParams(*raw, {{"FactorDLIdx", std::int64_t{1004}}}, &diag), result::E_PARAM_VALUE);
  EXPECT_EQ(diag.getAllDiag().back().m_text, "Idx: 4; ArraySize: 4 for FactorDLIdx");
  ASSERT_EQ(setParams(*raw, {{"FactorDLIdx", std::int64_t{1003}}}, &diag), result::OK);
  pipe.releaseAfterEdit("");
  // 2.0 * 1.5 = 3.0. After the change in the system's array the same index gives 2.0 * -2.0 =
  // -4.0.
  EXPECT_DOUBLE_EQ(runStep(*raw, {2.0}), 3.0);
  system.inputs.m_values[3] = -2.0;
  EXPECT_DOUBLE_EQ(runStep(*raw, {2.0}), -4.0) << "read every cycle";
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(setParams(*raw, {{"FactorDLIdx", std::int64_t{0}}}, &diag), result::OK);
  pipe.releaseAfterEdit("");
  EXPECT_DOUBLE_EQ(runStep(*raw, {2.0}), 8.0) << "index 0 is the axis' own";
}

TEST_F(ParamTest, PlaceholderRefusesParametersAndRuns) {
  auto step = makeStep("Placeholder");
  ASSERT_NE(step, nullptr);
  EXPECT_STREQ(step->getID(), "Placeholder");
  // Unlike the step types in the schema table, a placeholder reports itself as internal.
  EXPECT_TRUE(step->isInternal());
  EXPECT_EQ(step->getInputs(), std::vector<DataID>{REF_POS});
  // Even an empty set is refused, so no parameters can make a placeholder look configured.
  EXPECT_EQ(step->setParameter(CalcStepParam(), &diag), result::E_PARAM_NOT_SET);
  EXPECT_EQ(diag.getAllDiag().back().m_text, "Unknown placeholder calcStep");
  EXPECT_EQ(diag.getAllDiag().back().m_detailDiag, 0x0C550505u);
  std::vector<Context::Entry> e{{1.0, NO_UNIT}, {5.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  EXPECT_FALSE(step->calculateAbs(ctx, {0}, {1}));
  EXPECT_FALSE(step->calculateDelta(ctx, {0}, {1}));
  // The output keeps its old value, since a placeholder fails before writing anything.
  EXPECT_EQ(e[1].m_value, 5.0);
  PlaceholderTestAccess::setID(*static_cast<CalcStepPlaceholder*>(step.get()), "Future_REF_POS");
  std::unique_ptr<ICalculationStep> copy(step->createNew());
  // The stored type name belongs to this one object. A step made with createNew starts as a plain
  // placeholder again.
  EXPECT_STREQ(copy->getID(), "Placeholder");
}

TEST_F(ParamTest, DerivativeOfIncrementsAndItsUnits) {
  auto step = makeStep("Derivative_REF_POS_REF_VEL");
  ASSERT_TRUE(step->configureOutputUnit(0, motion::core::UNIT_MM_PER_S));
  // The step has a single output, so index 1 is refused both for setting a unit and for asking for
  // one.
  EXPECT_FALSE(step->configureOutputUnit(1, motion::core::UNIT_MM_PER_S));
  motion::core::Unit u{};
  EXPECT_FALSE(step->getConfiguredOutputUnit(1, u));
  Unit in[1] = {motion::core::UNIT_MM};
  Unit out[1] = {NO_UNIT};
  // The configured mm/s goes with an input in mm. With degrees it cannot be reached, and the step
  // refuses instead of giving out a wrong unit.
  ASSERT_TRUE(step->determineOutputUnits(in, out, nullptr));
  EXPECT_EQ(out[0], motion::core::UNIT_MM_PER_S);
  in[0] = motion::core::UNIT_DEG;
  out[0] = NO_UNIT;
  EXPECT_FALSE(step->determineOutputUnits(in, out, nullptr));
  std::vector<Context::Entry> e{{0.0, motion::core::UNIT_MM}, {0.0, motion::core::UNIT_MM_PER_S}};
  Context ctx = makeContext(e.data());
  // The absolute run gives the increments below a defined start, with the previous increment taken
  // as 0.
  ASSERT_TRUE(step->calculateAbs(ctx, {0}, {1}));
  std::vector<double> results;
  for (double x : {0.2, 0.2, 0.3}) {
    e[0].m_value = x;
    ASSERT_TRUE(step->calculateDelta(ctx, {0}, {1}));
    results.push_back(e[1].m_value);
  }
  // The output is the change of velocity, so the difference of two increments is divided by the
  // cycle time: (0.2 - 0) / 0.002 = 100, then (0.2 - 0.2) / 0.002 = 0 and (0.3 - 0.2) / 0.002 =
  // 50.
  EXPECT_NEAR(results[0], 100.0, 1e-9);
  EXPECT_NEAR(results[1], 0.0, 1e-9);
  EXPECT_NEAR(results[2], 50.0, 1e-9);
  // The cycle time is the divisor, so 0 must fail the run. The same holds below for an axis whose
  // own cycle time is 0.
  ctx.m_cycleTimeUs = 0;
  EXPECT_FALSE(step->calculateDelta(ctx, {0}, {1}));
  // An axis with a cycle of its own: its cycle time, not the context's.
  sync_test::TimedAxis axis("Axis_1");
  CommonInterfaces ci{&axis, &axis.cfg, &axis.data, nullptr, nullptr};
  step->setCommonInterfaces(ci);
  ctx.m_cycleTimeUs = 2000;
  // Starts the history anew. The next increment is then measured from 0 and not from the last 0.3:
  // 0.2 / 0.004 = 50.
  ASSERT_TRUE(step->calculateAbs(ctx, {0}, {1}));
  e[0].m_value = 0.2;
  ASSERT_TRUE(step->calculateDelta(ctx, {0}, {1}));
  EXPECT_NEAR(e[1].m_value, 50.0, 1e-9);
  axis.cycle = 0.0;
  EXPECT_FALSE(step->calculateDelta(ctx, {0}, {1}));
}

TEST_F(ParamTest, BaseUnitRuleTakesTheFirstInputsUnit) {
  auto sum = makeStep("Sum3_REF_POS");
  // The third input is in degrees on purpose: only the first one decides, and the rule does not
  // compare the others with it.
  Unit in[3] = {motion::core::UNIT_MM, motion::core::UNIT_MM, motion::core::UNIT_DEG};
  Unit out[1] = {NO_UNIT};
  ASSERT_TRUE(sum->determineOutputUnits(in, out, nullptr));
  EXPECT_EQ(out[0], motion::core::UNIT_MM);
  out[0] = motion::core::UNIT_M;  // already set: kept
  ASSERT_TRUE(sum->determineOutputUnits(in, out, nullptr));
  EXPECT_EQ(out[0], motion::core::UNIT_M);
  auto change = makeStep("TypeChange_REF_POS_REF_VEL");
  std::vector<Context::Entry> e{{12.5, motion::core::UNIT_MM}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ASSERT_TRUE(change->calculateAbs(ctx, {0}, {1}));
  // Only the kind of quantity changes: value and unit go through untouched, even though mm is no
  // unit of velocity.
  EXPECT_EQ(e[1].m_value, 12.5);
  EXPECT_EQ(e[1].m_unit, motion::core::UNIT_MM);
}

// A step keeps the address of the interfaces it is given, not a copy: a
// change of that record is what the step reads next, and inside a pipeline
// the step follows the pipeline's own record.
TEST_F(ParamTest, StepReadsTheInterfacesItWasGivenWhereTheyLive) {
  sync_test::TestAxis first("Axis_1");
  sync_test::TestAxis second("Axis_2");
  first.setRTInputs({0.5, 4.0});
  second.setRTInputs({1.0, 2.0, 3.0, 6.0});
  sync_test::TestSystem system;
  auto step = makeStep("Factor_REF_POS");
  ASSERT_NE(step, nullptr);
  CommonInterfaces record{&first, &first.cfg, &first.data, &system, nullptr};
  step->setCommonInterfaces(record);
  EXPECT_EQ(setParams(*step, {{"FactorDLIdx", std::int64_t{1}}}, &diag), result::OK);
  EXPECT_DOUBLE_EQ(runStep(*step, {2.0}), 8.0);
  // The first axis has two values, so index 3 is out of range. The same index is accepted further
  // down, once the second axis with four values is behind the record.
  EXPECT_EQ(setParams(*step, {{"FactorDLIdx", std::int64_t{3}}}, &diag), result::E_PARAM_VALUE);
  // The same record now names the second axis: the step reads that one.
  record = CommonInterfaces{&second, &second.cfg, &second.data, &system, nullptr};
  EXPECT_EQ(setParams(*step, {{"FactorDLIdx", std::int64_t{3}}}, &diag), result::OK);
  EXPECT_DOUBLE_EQ(runStep(*step, {2.0}), 12.0);

  // Inside a pipeline the step follows the pipeline's interfaces.
  CalculationPipeline pipe(false);
  pipe.setCommonInterfaces(&first, &first.cfg, &first.data, &system);
  ICalculationStep* raw = step.get();
  ASSERT_TRUE(pipe.lockForEdit());
  // On being added the step changes over from the test's record to the pipeline's. Index 1
  // therefore reads the first axis again and gives 2.0 * 4.0 = 8.0.
  ASSERT_EQ(pipe.addCalcStep(std::move(step), nullptr, {sync_test::master(0)}), result::OK);
  EXPECT_EQ(setParams(*raw, {{"FactorDLIdx", std::int64_t{1}}}, &diag), result::OK);
  EXPECT_DOUBLE_EQ(runStep(*raw, {2.0}), 8.0);
  // Only the pipeline is told about the other axis. The step follows at once, already while the
  // edit is still open.
  pipe.setCommonInterfaces(&second, &second.cfg, &second.data, &system);
  EXPECT_EQ(setParams(*raw, {{"FactorDLIdx", std::int64_t{3}}}, &diag), result::OK);
  pipe.releaseAfterEdit("");
  EXPECT_DOUBLE_EQ(runStep(*raw, {2.0}), 12.0);
}

TEST_F(ParamTest, ExtrapolationPassesThroughOrContinuesTheSlave) {
  sync_test::TestAxis axis("Axis_1");
  CommonInterfaces ci{&axis, &axis.cfg, &axis.data, nullptr, nullptr};
  auto step = makeStep("Extrapolation_REF_POS");
  if (step == nullptr) step.reset(new CalcStepExtrapolation(REF_POS));  // no prototype registered
  step->setCommonInterfaces(ci);
  std::vector<Context::Entry> e{{7.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  // Without the state flag the input of 7.0 passes through and the axis' own motion is ignored.
  ASSERT_TRUE(step->calculateAbs(ctx, {0}, {1}));
  EXPECT_EQ(e[1].m_value, 7.0);
  ctx.m_stateFlags = 1;
  axis.data.setIpoPos(1.0);
  axis.data.setIpoVel(100.0);
  axis.data.setIpoAcc(0.0);
  ASSERT_TRUE(step->calculateAbs(ctx, {0}, {1}));
  // With the flag set the input no longer counts. The position is continued from the axis' values
  // over one cycle of 0.002 s: 1.0 + 100.0 * 0.002 = 1.2.
  EXPECT_NEAR(e[1].m_value, 1.2, 1e-12);
  EXPECT_DOUBLE_EQ(axis.data.getIpoVel(), 100.0);
  axis.data.setIpoVel(0.0);
  axis.data.setIpoAcc(3.0);
  ASSERT_TRUE(step->calculateAbs(ctx, {0}, {1}));
  // The acceleration is not used to extrapolate: at velocity 0 the position stays at 1.0, and the
  // step sets the axis' acceleration to 0.
  EXPECT_EQ(e[1].m_value, 1.0);
  EXPECT_EQ(axis.data.getIpoAcc(), 0.0);
  ctx.m_timeOffsetUs = -4000;
  ASSERT_TRUE(step->calculateDelta(ctx, {0}, {1}));
  // An incremental run passes its input through even with the flag still set and a time offset in
  // the context.
  EXPECT_EQ(e[1].m_value, 7.0);
}

}  // namespace
