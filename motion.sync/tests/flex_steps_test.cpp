// The flex-profile and cam-in calculation steps on an axis with its flex
// profile configuration and flex data: parameters and their checks, the
// line shaft driven through a group of motion laws, and the cam-in gain.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "journal_double.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/data/ext_data_mgr.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/core/dia/dia.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/i_calculation_pipeline.h"
#include "motion/sync/steps/calc_step_flex.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

namespace motion::sync {
namespace {

using sync_test::Kernel;
using sync_test::setParams;
using flexprofile::rFML_CAM_KOEFFI;

::FML_SegmentDescriptor poly5(double gain, double range) {
  ::FML_SegmentDescriptor d{};
  d.dGain = gain;
  d.dRange = range;
  d.dLambda = 0.5;
  d.uMaster = 1;
  return d;
}

// h (10x^3 - 15x^4 + 6x^5)
double poly5Closed(double h, double x) { return h * x * x * x * (10.0 - 15.0 * x + 6.0 * x * x); }

class FlexStepTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    Kernel::get().install();
    DebugTrace::setTrace(DebugTrace::getBufferedTrace());
    DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    Frame::getInstance().setCamTableMgr(m_tables);
    std::vector<motion::core::cfg::ExtCfg::Part> parts(1);
    auto cfg = std::make_unique<SyncFlexCfg>(&m_axis);
    m_flexCfg = cfg.get();
    parts[0].part = std::move(cfg);
    std::unique_ptr<motion::core::cfg::IExtCfg> ext = std::make_unique<motion::core::cfg::ExtCfg>(std::move(parts));
    m_axis.cfg.setExtCfg(ext);
    std::vector<std::unique_ptr<motion::core::data::IExtDataPart>> dataParts;
    dataParts.push_back(std::make_unique<data::AxsFlexData>());
    m_flexData = static_cast<data::AxsFlexData*>(dataParts[0].get());
    std::unique_ptr<motion::core::data::IExtData> extData =
        std::make_unique<motion::core::data::ExtData>(std::move(dataParts));
    m_axis.data.setExtData(extData);
    Frame::getInstance().setExtCfgHandleFlex(0);
    Frame::getInstance().setExtDataHandleFlex(0);
    m_ci.m_obj = &m_axis;
    m_ci.m_axsCfg = &m_axis.cfg;
    m_ci.m_axsData = &m_axis.data;
  }
  void fpTearDown() override { Frame::getInstance().setCamTableMgr(nullptr); }

  std::shared_ptr<IFlexprofile> basic() { return m_flexCfg->getFlexprofileMgr()->findProfile(FLEXPROFILE_BASIC); }

  // Group "name" of the basic profile: two poly5 segments, validated.
  void validGroup(const std::string& name) {
    FlexprofileGroupData data;
    data.segments = {poly5(90.0, 180.0), poly5(-90.0, 180.0)};
    FlexprofileSegmentAddData add;
    add.law = 1;  // RRpoly5
    data.segmentAddData = {add, add};
    DiagCollector collector;
    ASSERT_EQ(basic()->setGroup(name, data, "test", collector), flex_result::OK);
    ASSERT_EQ(basic()->validate(name, "test", collector), flex_result::OK);
  }

  std::shared_ptr<CamTableMgr> m_tables = std::make_shared<CamTableMgr>();
  sync_test::TestAxis m_axis{"X1"};
  SyncFlexCfg* m_flexCfg = nullptr;
  data::AxsFlexData* m_flexData = nullptr;
  CommonInterfaces m_ci;
};

TEST_F(FlexStepTest, ANewStepHasItsDefaultsAndNoProfileUntilItsParametersAreSet) {
  CalcStepFlexProfile step(REF_POS);
  EXPECT_STREQ(step.getID(), "FlexProfile_REF_POS");
  step.setCommonInterfaces(m_ci);
  auto handler = step.getParameterHandler();
  EXPECT_EQ(*getSetInt(*handler, "RatioMaster"), 1);
  EXPECT_EQ(*getSetInt(*handler, "RatioSlave"), 1);
  EXPECT_EQ(*getSetInt(*handler, "ProfileEntry"), 1);
  EXPECT_EQ(*findParam(*handler, "ProfileGroup")->m_value.getString(), "0");
  EXPECT_EQ(*findParam(*handler, "ProfileName")->m_value.getString(), "flexprofileBasic");
  EXPECT_EQ(getSetInt(*handler, "FineAdjustDLIdx"), nullptr);

  test::JournalDouble journal;
  std::vector<Context::Entry> e{{1.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  EXPECT_FALSE(step.calculateAbs(ctx, {0, 1}, {2}));
  EXPECT_EQ(journal.count("Erro Flex-Step: m_profile is not valid. Check your flexprofile config"), 1u);
}

// A cam-in step whose parameters were never set has no profile to load its
// table into: a command's first evaluation fails with the trace, it does not
// reach into a profile that is not there.
TEST_F(FlexStepTest, ACamInStepWithoutItsProfileFailsItsFirstEvaluation) {
  CalcStepCamIn step(REF_POS);
  step.setCommonInterfaces(m_ci);
  test::JournalDouble journal;
  std::vector<Context::Entry> e{{1.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  EXPECT_FALSE(step.calculateAbs(ctx, {0, 1}, {2}));
  EXPECT_FALSE(step.calculateDelta(ctx, {0, 1}, {2}));
  EXPECT_EQ(journal.count("Erro Flex-Step: m_profile is not valid. Check your flexprofile config"), 2u);
}

// A clone for the axis takes the flex step's parameters with the axis' flex
// data and profiles at hand, so none falls back to its default.
TEST_F(FlexStepTest, AClonedPipelineKeepsTheFlexStepsParameters) {
  CalculationPipeline source(false);
  source.setCommonInterfaces(&m_axis, &m_axis.cfg, &m_axis.data, nullptr);
  ASSERT_TRUE(source.lockForEdit());
  auto flex = std::make_unique<CalcStepFlexProfile>(REF_POS);
  flex->setCommonInterfaces(m_ci);
  ASSERT_EQ(setParams(*flex, {{"RatioMaster", std::int64_t{2}}, {"RatioSlave", std::int64_t{3}},
                              {"ProfileEntry", std::int64_t{1}}, {"ProfileGroup", "2"}}),
            result::OK);
  const std::uint32_t m0 = INPUT_MASTER_BASE;
  ASSERT_EQ(source.addCalcStep(std::move(flex), {m0, m0}, 1), result::OK);
  source.releaseAfterEdit("motion/axs/X1/cfg/functions/coupling/sync-motion/calculation-pipeline/Flex");
  ASSERT_EQ(source.getState(), PIPELINE_VALID);
  const std::unique_ptr<ICalculationPipeline> clone = source.clone(&m_axis);
  ASSERT_NE(clone, nullptr);
  const std::unique_ptr<CalcStepParam> p = clone->getCalcStep(1)->getParameterHandler();
  EXPECT_EQ(*getSetInt(*p, "RatioMaster"), 2);
  EXPECT_EQ(*getSetInt(*p, "RatioSlave"), 3);
  EXPECT_EQ(*getSetInt(*p, "ProfileEntry"), 1);
  EXPECT_EQ(*findParam(*p, "ProfileGroup")->m_value.getString(), "2");
}

TEST_F(FlexStepTest, ParametersAreCheckedBeforeTheyAreTaken) {
  CalcStepFlexProfile step(REF_POS);
  step.setCommonInterfaces(m_ci);
  struct Case {
    std::vector<std::pair<std::string, ParamVariant>> values;
    const char* text;
  };
  const Case cases[] = {
      {{{"RatioMaster", std::int64_t{-1}}, {"RatioSlave", std::int64_t{1}}}, "RatioMaster may not be negative!"},
      {{{"RatioMaster", std::int64_t{0}}, {"RatioSlave", std::int64_t{1}}}, "RatioMaster may not be zero!"},
      {{{"RatioMaster", std::int64_t{70000}}, {"RatioSlave", std::int64_t{0}}}, "RatioMaster may not be bigger than 65535!"},
      {{{"RatioMaster", std::int64_t{1}}, {"RatioSlave", std::int64_t{0}}}, "RatioSlave may not be zero!"},
      {{{"RatioMaster", std::int64_t{1}}, {"RatioSlave", std::int64_t{-2}}}, "RatioSlave may not be negative!"},
      {{{"RatioMaster", std::int64_t{1}}, {"RatioSlave", std::int64_t{65536}}}, "RatioSlave may not be bigger than 65535!"},
      {{{"ProfileEntry", std::int64_t{5}}}, "ProfileEntry value must be 0,1,2,3,4."},
      {{{"GroupExecutionMode", std::int64_t{-1}}}, "GroupExecutionMode is not allowed. Only 0=Cyclic or 1=Single"},
      {{{"ProfileGroup", "4"}}, "ProfileGroup value must be 0,1,2,3."},
      {{{"ProfileGroup", "00"}}, "ProfileGroup value must be 0,1,2,3."},
      {{{"ProfileGroup", ""}}, "ProfileGroup value must be 0,1,2,3."},
      {{{"ProfileName", "flexprofileCamIn"}},
       "ProfileName is not allowed. Only flexprofilebasic is allowed as fixed name."},
  };
  for (const Case& c : cases) {
    DiagCollector diag;
    EXPECT_EQ(setParams(step, c.values, &diag), result::E_PARAM_VALUE) << c.text;
    ASSERT_FALSE(diag.getAllDiag().empty()) << c.text;
    EXPECT_EQ(diag.getAllDiag().back().m_text, c.text);
  }
  // A good set without "ProfileEntry" sets the entry mode to 0; group "3"
  // is index 3 of the line shaft's start.
  DiagCollector diag;
  ASSERT_EQ(setParams(step, {{"ProfileGroup", "3"}, {"RatioMaster", std::int64_t{2}}}, &diag), result::OK);
  FML_ElsStart start{};
  step.createEls(start);
  EXPECT_EQ(start.uProfileGroup, 3u);
  EXPECT_EQ(start.eStartMode, 0u);
  EXPECT_EQ(start.uGearNumerator, 2u);
  EXPECT_EQ(*getSetInt(*step.getParameterHandler(), "ProfileEntry"), 0);
  // A real-time index beyond the axis' inputs, reported with the
  // collector's own main code.
  DiagCollector loading;
  loading.setLoading(true);
  EXPECT_EQ(setParams(step, {{"FineAdjustDLIdx", std::int64_t{5}}}, &loading), result::E_PARAM_VALUE);
  ASSERT_EQ(loading.getAllDiag().size(), 1u);
  EXPECT_EQ(loading.getAllDiag()[0].m_mainDiag, 0x090F0500u);
  EXPECT_EQ(loading.getAllDiag()[0].m_detailDiag, 0x0C550525u);
  EXPECT_EQ(loading.getAllDiag()[0].m_objName, "/FineAdjustDLIdx");
  EXPECT_EQ(loading.getAllDiag()[0].m_text, "Idx: 5; ArraySize: 0 for FineAdjustDLIdx");
}

TEST_F(FlexStepTest, TheSlaveFollowsTheLawsClosedFormEveryCycle) {
  validGroup("0");
  CalcStepFlexProfile step(REF_POS);
  step.setCommonInterfaces(m_ci);
  DiagCollector diag;
  ASSERT_EQ(setParams(step, {{"ProfileEntry", std::int64_t{0}}}, &diag), result::OK);
  std::vector<Context::Entry> e{{0.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_phase = PHASE_0;
  ctx.m_cycleTimeUs = 1000;
  for (int cycle = 0; cycle <= 360; ++cycle) {
    const double master = static_cast<double>(cycle);
    e[0].m_value = master;
    ASSERT_TRUE(step.calculateAbs(ctx, {0, 1}, {2})) << cycle << " " << ctx.m_diagText;
    ctx.m_newCmd = false;
    ctx.m_phase = PHASE_3;
    const double m = std::fmod(master, 360.0);
    const double expected = m < 180.0 ? poly5Closed(90.0, m / 180.0) : 90.0 + poly5Closed(-90.0, (m - 180.0) / 180.0);
    EXPECT_NEAR(e[2].m_value, expected, 1e-6) << "master " << master;
  }
}

TEST_F(FlexStepTest, AnAbsoluteRunFromANegativeMasterIsRefusedInAbsoluteEntryModes) {
  validGroup("0");
  CalcStepFlexProfile step(REF_POS);
  step.setCommonInterfaces(m_ci);
  ASSERT_EQ(setParams(step, {{"ProfileEntry", std::int64_t{0}}}), result::OK);
  std::vector<Context::Entry> e{{-0.5, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  EXPECT_FALSE(step.calculateAbs(ctx, {0, 1}, {2}));
  EXPECT_EQ(ctx.m_diagMain, 0x090F2505u);
  EXPECT_EQ(ctx.m_diagDetail, 0x0C550627u);
  EXPECT_STREQ(ctx.m_diagText, "Master pos: -0.50000000");
}

TEST_F(FlexStepTest, TheFirstHistoryEvaluationsAfterAStartGiveZero) {
  validGroup("0");
  CalcStepFlexProfile step(REF_POS);
  step.setCommonInterfaces(m_ci);
  ASSERT_EQ(setParams(step, {{"ProfileEntry", std::int64_t{0}}}), result::OK);
  std::vector<Context::Entry> e{{1.0, NO_UNIT}, {0.0, NO_UNIT}, {7.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_timeOffsetUs = -3000;
  for (int i = 0; i < 3; ++i) {
    e[2].m_value = 7.0;
    ASSERT_TRUE(step.calculateDelta(ctx, {0, 1}, {2}));
    EXPECT_EQ(e[2].m_value, 0.0) << i;
  }
}

TEST_F(FlexStepTest, TheCamInStepScalesThePointTableByItsGainAndLoadsTheNextGroup) {
  ASSERT_EQ(m_tables->addCamTable("cam"), CAM_TABLE_OK);
  ASSERT_EQ(m_tables->setCamTable("cam", CamTableUserData{{0, 25000000, 50000000, 75000000, 100000000}, 0, ""}),
            CAM_TABLE_OK);
  CalcStepCamIn step(REF_POS);
  EXPECT_STREQ(step.getID(), "CamIn_REF_POS");
  step.setCommonInterfaces(m_ci);
  DiagCollector diag;
  ASSERT_EQ(setParams(step,
                      {{"PointTableName", "cam"}, {"PointTableID", std::int64_t{1}}, {"GainFactor", 2.0},
                       {"ProfileEntry", std::int64_t{0}}},
                      &diag),
            result::OK);
  EXPECT_EQ(setParams(step, {{"SwitchGainFactorOnPosition", std::int64_t{2}}}, &diag), result::E_PARAM_VALUE);
  EXPECT_EQ(diag.getAllDiag().back().m_text, "SwitchGainFactorOnPos (2) is out of range {0, 1}");
  ASSERT_EQ(setParams(step,
                      {{"PointTableName", "cam"}, {"PointTableID", std::int64_t{1}}, {"GainFactor", 2.0},
                       {"ProfileEntry", std::int64_t{0}}}),
            result::OK);
  std::vector<Context::Entry> e{{90.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_cycleTimeUs = 1000;
  ASSERT_TRUE(step.calculateAbs(ctx, {0, 1}, {2})) << std::hex << ctx.m_diagDetail << " " << ctx.m_diagText;
  EXPECT_EQ(m_flexData->getCamInNormalizedGainFactor(), 2.0);
  EXPECT_EQ(m_flexData->getCamInGainFactor(), 720.0);
  // The table's first group after a start is group "1".
  std::string group;
  m_flexCfg->getFlexprofileMgr()->findProfile(FLEXPROFILE_CAM_IN)->getActiveGroup(group);
  EXPECT_EQ(group, "1");
  EXPECT_TRUE(std::isfinite(e[2].m_value));
}

// The first evaluation of a command loads the point table; when that is
// refused, the step hands the load's main code to the engine through the
// context as its detailed code, and the cycle fails.
TEST_F(FlexStepTest, ACamInStartWithoutItsPointTableNamesTheLoadsCode) {
  CalcStepCamIn step(REF_POS);
  step.setCommonInterfaces(m_ci);
  ASSERT_EQ(setParams(step, {{"PointTableName", "missing"}, {"PointTableID", std::int64_t{1}},
                             {"ProfileEntry", std::int64_t{0}}}),
            result::OK);
  std::vector<Context::Entry> e{{90.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_cycleTimeUs = 1000;
  EXPECT_FALSE(step.calculateAbs(ctx, {0, 1}, {2}));
  DiagDataRT diag;
  ASSERT_TRUE(flex_result::failed(m_flexCfg->getFlexprofileMgr()->findProfile(FLEXPROFILE_CAM_IN)->configCamIn(
      2, 1, "missing", diag)));
  EXPECT_NE(ctx.m_diagDetail, 0u);
  EXPECT_EQ(ctx.m_diagDetail, diag.mainDiag);
}

// The point table name is written by the parameter thread while the cycle
// starts new commands with it: every start reads a whole name, one of the
// two tables, and loads it.
TEST_F(FlexStepTest, TheCamInPointTableNameChangesWhileCommandsStart) {
  const std::string names[2] = {"a point table whose name is long enough to live on the heap",
                                "another point table whose name is long enough to live on the heap too"};
  for (const std::string& n : names) {
    ASSERT_EQ(m_tables->addCamTable(n), CAM_TABLE_OK);
    ASSERT_EQ(m_tables->setCamTable(n, CamTableUserData{{0, 25000000, 50000000, 75000000, 100000000}, 0, ""}),
              CAM_TABLE_OK);
  }
  CalcStepCamIn step(REF_POS);
  step.setCommonInterfaces(m_ci);
  ASSERT_EQ(setParams(step, {{"PointTableName", names[0]},
                             {"PointTableID", std::int64_t{1}},
                             {"ProfileEntry", std::int64_t{0}}}),
            result::OK);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; !done.load(); ++i) {
      EXPECT_EQ(setParams(step, {{"PointTableName", names[i % 2]},
                                 {"PointTableID", std::int64_t{1}},
                                 {"ProfileEntry", std::int64_t{0}}}),
                result::OK);
    }
  });
  std::vector<Context::Entry> e{{90.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  for (int i = 0; i < 400; ++i) {
    Context ctx = makeContext(e.data());
    ctx.m_newCmd = true;
    ctx.m_cycleTimeUs = 1000;
    EXPECT_TRUE(step.calculateAbs(ctx, {0, 1}, {2})) << i << " " << std::hex << ctx.m_diagDetail;
  }
  done.store(true);
  writer.join();
}

// A gain of 0 holds a modulo slave where it is; nothing divides by it.
TEST_F(FlexStepTest, TheCamInStepWithAGainOfZeroOutputsZero) {
  m_axis.cfg.setAxisModulo(true);
  m_axis.cfg.setAxisModuloValue(0.36);  // 360 mm
  ASSERT_EQ(m_tables->addCamTable("cam"), CAM_TABLE_OK);
  ASSERT_EQ(m_tables->setCamTable("cam", CamTableUserData{{0, 25000000, 50000000, 75000000, 100000000}, 0, ""}),
            CAM_TABLE_OK);
  CalcStepCamIn step(REF_POS);
  step.setCommonInterfaces(m_ci);
  ASSERT_EQ(setParams(step, {{"PointTableName", "cam"}, {"PointTableID", std::int64_t{1}}, {"GainFactor", 0.0},
                             {"ProfileEntry", std::int64_t{0}}}),
            result::OK);
  std::vector<Context::Entry> e{{90.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_slaveValue = 0.01;
  ctx.m_cycleTimeUs = 1000;
  ASSERT_TRUE(step.calculateAbs(ctx, {0, 1}, {2})) << ctx.m_diagText;
  EXPECT_EQ(e[2].m_value, 0.0);
  ctx.m_newCmd = false;
  for (int cycle = 0; cycle < 5; ++cycle) {
    e[0].m_value = 1.0;
    ASSERT_TRUE(step.calculateDelta(ctx, {0, 1}, {2})) << cycle << " " << ctx.m_diagText;
    EXPECT_EQ(e[2].m_value, 0.0) << cycle;
  }
}

// Incremental runs, forwards and backwards, across segment switches and two
// profile repeats: the summed increments follow the closed form without
// drift.
TEST_F(FlexStepTest, IncrementalRunsFollowTheClosedFormWithoutDrift) {
  for (const double step : {1.0, -1.0}) {
    SCOPED_TRACE(step);
    validGroup("0");
    CalcStepFlexProfile flex(REF_POS);
    flex.setCommonInterfaces(m_ci);
    ASSERT_EQ(setParams(flex, {{"ProfileEntry", std::int64_t{1}}}), result::OK);
    std::vector<Context::Entry> e{{0.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
    Context ctx = makeContext(e.data());
    ctx.m_newCmd = true;
    ctx.m_phase = PHASE_0;
    ctx.m_cycleTimeUs = 1000;
    double slave = 0.0;
    double master = 0.0;
    for (int cycle = 0; cycle < 720; ++cycle) {
      e[0].m_value = cycle == 0 ? 0.0 : step;
      master += e[0].m_value;
      ASSERT_TRUE(flex.calculateDelta(ctx, {0, 1}, {2})) << cycle << " " << ctx.m_diagText;
      slave += e[2].m_value;
      ctx.m_newCmd = false;
      ctx.m_phase = PHASE_3;
      double m = std::fmod(master, 360.0);
      if (m < 0.0) m += 360.0;
      const double expected = m < 180.0 ? poly5Closed(90.0, m / 180.0) : 90.0 + poly5Closed(-90.0, (m - 180.0) / 180.0);
      ASSERT_NEAR(slave, expected, 1e-6) << "master " << master;
    }
    DiagDataRT diag;
    basic()->stopEls(diag);
  }
}

// A modulo master wraps at 360 in an absolute run.
TEST_F(FlexStepTest, AModuloMasterWrapsAtItsModulo) {
  validGroup("0");
  CalcStepFlexProfile flex(REF_POS);
  flex.setCommonInterfaces(m_ci);
  ASSERT_EQ(setParams(flex, {{"ProfileEntry", std::int64_t{0}}}), result::OK);
  std::vector<Context::Entry> e{{0.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_masterModulo = true;
  ctx.m_masterModuloValue = 360.0;
  ctx.m_cycleTimeUs = 1000;
  for (double master = 340.0; master <= 400.0; master += 1.0) {
    e[0].m_value = master;
    ASSERT_TRUE(flex.calculateAbs(ctx, {0, 1}, {2})) << master << " " << ctx.m_diagText;
    ctx.m_newCmd = false;
    const double m = std::fmod(master, 360.0);
    const double expected = m < 180.0 ? poly5Closed(90.0, m / 180.0) : 90.0 + poly5Closed(-90.0, (m - 180.0) / 180.0);
    EXPECT_NEAR(e[2].m_value, expected, 1e-6) << "master " << master;
  }
}

// On a modulo slave an increment of half the modulo or more cannot be told
// from one the other way round: the run fails.
TEST_F(FlexStepTest, TheShannonCheckRefusesHalfAModuloPerCycle) {
  m_axis.cfg.setAxisModulo(true);
  m_axis.cfg.setAxisModuloValue(0.1);  // 100 in the axis unit (mm)
  FlexprofileGroupData data;
  data.segments = {poly5(50.0, 1.0), poly5(-50.0, 1.0)};  // half the modulo per segment
  FlexprofileSegmentAddData add;
  add.law = 1;
  data.segmentAddData = {add, add};
  DiagCollector collector;
  ASSERT_EQ(basic()->setGroup("0", data, "test", collector), flex_result::OK);
  ASSERT_EQ(basic()->validate("0", "test", collector), flex_result::OK);
  CalcStepFlexProfile flex(REF_POS);
  flex.setCommonInterfaces(m_ci);
  ASSERT_EQ(setParams(flex, {{"ProfileEntry", std::int64_t{1}}}), result::OK);
  std::vector<Context::Entry> e{{0.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_cycleTimeUs = 1000;
  test::JournalDouble journal;
  bool failed = false;
  for (int cycle = 0; cycle < 10 && !failed; ++cycle) {
    e[0].m_value = cycle == 0 ? 0.0 : 1.0;  // one segment per cycle
    failed = !flex.calculateDelta(ctx, {0, 1}, {2});
    ctx.m_newCmd = false;
  }
  // The line shaft, which knows the slave modulo, refuses first (its own
  // Shannon result); the step's check behind it would give 0x0C550636.
  ASSERT_TRUE(failed);
  EXPECT_STREQ(ctx.m_diagText, "Profile: 0");
  EXPECT_EQ(journal.count("Calculation error: Shannon check failed.") + journal.count("Shannon error: SlavePosDelta"), 1u);
  EXPECT_EQ(journal.count("mov.lawprofile->calculate failed! Error code: f099ffff"), 1u);
}

// The cam-in slave is the table's cubic, evaluated here from the record,
// times the gain, which switches exactly where the profile master crosses
// the switch position.
TEST_F(FlexStepTest, TheCamInGainSwitchesAtTheGivenMasterPosition) {
  std::vector<std::int32_t> raw;
  for (int i = 0; i < 9; ++i) raw.push_back(static_cast<std::int32_t>(1e8 * std::sin(i * 0.7) * 0.4 + 5e7));
  ASSERT_EQ(m_tables->addCamTable("cam"), CAM_TABLE_OK);
  ASSERT_EQ(m_tables->setCamTable("cam", CamTableUserData{raw, 0, ""}), CAM_TABLE_OK);
  CalcStepCamIn step(REF_POS);
  step.setCommonInterfaces(m_ci);
  ASSERT_EQ(setParams(step,
                      {{"PointTableName", "cam"}, {"PointTableID", std::int64_t{1}}, {"GainFactor", 2.0},
                       {"ProfileEntry", std::int64_t{0}}, {"SwitchPositionGainFactor", 100.5},
                       {"SwitchGainFactorOnPosition", std::int64_t{1}}}),
            result::OK);
  m_flexData->setCamInNormalizedGainFactor(1.0);
  std::vector<Context::Entry> e{{0.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_cycleTimeUs = 1000;
  rFML_CAM_KOEFFI* rec = nullptr;
  ASSERT_EQ(m_tables->ulGetCoefficient(0, &rec), 1u);
  for (int master = 0; master < 200; ++master) {
    e[0].m_value = master;
    ASSERT_TRUE(step.calculateAbs(ctx, {0, 1}, {2})) << master << " " << ctx.m_diagText;
    ctx.m_newCmd = false;
    double profileMaster = 0.0;
    m_flexCfg->getFlexprofileMgr()->findProfile(FLEXPROFILE_CAM_IN)->getCurrentProfileMasterPos(profileMaster);
    const double gain = master <= 100 ? 1.0 : 2.0;
    EXPECT_EQ(m_flexData->getCamInNormalizedGainFactor(), gain) << master;
    EXPECT_EQ(m_flexData->getWaitForSwitchPosGain(), master <= 100) << master;
    // The table's cubic at this master, from the record itself.
    const double u = std::fmod(static_cast<double>(master), 360.0) / 360.0 * 8.0;
    const unsigned i = std::min(7u, static_cast<unsigned>(u));
    const double t = u - i;
    const double norm = rec->a[i] + rec->b[i] * t + rec->c[i] * t * t + rec->d[i] * t * t * t;
    const double first = raw.front() / 1e8;
    const double last = raw.back() / 1e8;
    // The profile spreads the table's stroke over 360; the gain of the cycle
    // (the new one from the crossing cycle on, as it is determined before
    // the output is scaled) multiplies it.
    EXPECT_NEAR(e[2].m_value, gain * 360.0 * (norm - first) / (last - first), 1e-9) << master;
  }
}

// History evaluations recompute past cycles as dry runs with a time offset:
// they leave the time master and the next real cycle as they would be
// without them.
TEST_F(FlexStepTest, TheTimeMasterOfHistoryEvaluationsKeepsTheNextRealCycle) {
  validGroup("0");
  // The same group on a second profile object with a line shaft of its own.
  auto own = std::make_shared<Flexprofile>();
  motion::core::dia::Dia dia;
  ASSERT_EQ(own->init(&dia, "x/*"), flex_result::OK);
  FlexprofileGroupData data;
  data.segments = {poly5(90.0, 180.0), poly5(-90.0, 180.0)};
  FlexprofileSegmentAddData add;
  add.law = 1;
  data.segmentAddData = {add, add};
  DiagCollector collector;
  ASSERT_EQ(own->setGroup("0", data, "test", collector), flex_result::OK);
  ASSERT_EQ(own->validate("0", "test", collector), flex_result::OK);
  // One cycle as the steps drive it: the time master by phase, the master,
  // the calculation.
  auto cycle = [](IFlexprofile& p, double master, std::uint32_t& stored, PipelineCalculationPhase phase,
                  std::int32_t offset) {
    switch (phase) {
      case PHASE_0:
        p.getTimeMaster(stored);
        break;
      case PHASE_1: {
        const std::int64_t sum = static_cast<std::int64_t>(static_cast<std::int32_t>(stored)) + offset;
        p.setTimeMaster(sum < 0 ? 0u : static_cast<std::uint32_t>(sum));
        break;
      }
      case PHASE_2:
        p.setTimeMaster(stored + 1000);
        break;
      default:
        break;
    }
    p.updateMasterPosition(master);
    double o1 = 0, o2 = 0, o3 = 0;
    unsigned st = 0;
    DiagDataRT diag;
    EXPECT_EQ(p.calculate(o1, o2, o3, st, diag), flex_result::OK);
    if (p.getElsState() == 3) {
      // The line shaft's start cycle: the step calculates once more.
      if (phase == PHASE_0) p.getTimeMaster(stored);
      EXPECT_EQ(p.calculate(o1, o2, o3, st, diag), flex_result::OK);
    }
    return o2;
  };
  FML_ElsStart start{};
  start.uGearNumerator = 1;
  start.uGearDenominator = 1;
  start.eStartMode = 1;
  DiagDataRT diag;
  std::shared_ptr<IFlexprofile> a = basic();
  ASSERT_EQ(a->startEls(start, diag), flex_result::OK);
  ASSERT_EQ(own->startEls(start, diag), flex_result::OK);
  a->setCycleTime(1000);
  own->setCycleTime(1000);
  // A command's first evaluation stores the time master on both; A then
  // recomputes three past cycles with negative offsets before its first
  // regular cycle, B runs on.
  std::uint32_t storedA = 0, storedB = 0;
  double master = 10.0;
  ASSERT_NEAR(cycle(*a, master, storedA, PHASE_0, 0), cycle(*own, master, storedB, PHASE_0, 0), 1e-9);
  for (int back = 3; back >= 1; --back) cycle(*a, master - back, storedA, PHASE_1, -1000 * back);
  master += 1.0;
  EXPECT_NEAR(cycle(*a, master, storedA, PHASE_2, 0), cycle(*own, master, storedB, PHASE_3, 0), 1e-9);
  std::uint32_t timeA = 0, timeB = 0;
  a->getTimeMaster(timeA);
  own->getTimeMaster(timeB);
  EXPECT_EQ(timeA, timeB);
  for (int i = 0; i < 20; ++i) {
    master += 1.0;
    ASSERT_NEAR(cycle(*a, master, storedA, PHASE_3, 0), cycle(*own, master, storedB, PHASE_3, 0), 1e-9) << i;
  }
  a->stopEls(diag);
  own->stopEls(diag);
}

}  // namespace
}  // namespace motion::sync
