// Dry runs of the flex-profile step from outside the cycle: they leave the
// line shaft and the step's run state to the cycle, so the cycle's next
// set-point is the one it would have been without them, and a dry run made
// from another thread while the cycle runs shares nothing with it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/data/ext_data_mgr.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/steps/calc_step_flex.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

namespace motion::sync {
namespace {

using sync_test::Kernel;
using sync_test::setParams;

::FML_SegmentDescriptor poly5(double gain, double range) {
  ::FML_SegmentDescriptor d{};
  d.dGain = gain;
  d.dRange = range;
  d.dLambda = 0.5;
  d.uMaster = 1;
  return d;
}

class FlexDryRunTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    Kernel::get().install();
    DebugTrace::setTrace(DebugTrace::getBufferedTrace());
    Frame::getInstance().setCamTableMgr(m_tables);
    std::vector<motion::core::cfg::ExtCfg::Part> parts(1);
    auto cfg = std::make_unique<SyncFlexCfg>(&m_axis);
    m_flexCfg = cfg.get();
    parts[0].part = std::move(cfg);
    std::unique_ptr<motion::core::cfg::IExtCfg> ext = std::make_unique<motion::core::cfg::ExtCfg>(std::move(parts));
    m_axis.cfg.setExtCfg(ext);
    std::vector<std::unique_ptr<motion::core::data::IExtDataPart>> dataParts;
    dataParts.push_back(std::make_unique<data::AxsFlexData>());
    std::unique_ptr<motion::core::data::IExtData> extData =
        std::make_unique<motion::core::data::ExtData>(std::move(dataParts));
    m_axis.data.setExtData(extData);
    Frame::getInstance().setExtCfgHandleFlex(0);
    Frame::getInstance().setExtDataHandleFlex(0);
    m_ci.m_obj = &m_axis;
    m_ci.m_axsCfg = &m_axis.cfg;
    m_ci.m_axsData = &m_axis.data;
    FlexprofileGroupData group;
    group.segments = {poly5(90.0, 180.0), poly5(-90.0, 180.0)};
    FlexprofileSegmentAddData add;
    add.law = 1;  // RRpoly5
    group.segmentAddData = {add, add};
    DiagCollector collector;
    ASSERT_EQ(basic()->setGroup("0", group, "test", collector), flex_result::OK);
    ASSERT_EQ(basic()->validate("0", "test", collector), flex_result::OK);
  }
  void fpTearDown() override {
    DiagDataRT diag;
    basic()->stopEls(diag);
    Frame::getInstance().setCamTableMgr(nullptr);
  }

  std::shared_ptr<IFlexprofile> basic() { return m_flexCfg->getFlexprofileMgr()->findProfile(FLEXPROFILE_BASIC); }

  std::shared_ptr<CamTableMgr> m_tables = std::make_shared<CamTableMgr>();
  sync_test::TestAxis m_axis{"X1"};
  SyncFlexCfg* m_flexCfg = nullptr;
  CommonInterfaces m_ci;
};

// The cycle's set-points of `cycles` incremental runs of a new step; before
// cycle `dryAt` a dry run as the data layer makes it (its own context, the
// regular phase, an additional controller increment) of the given kind.
std::vector<double> run(const CommonInterfaces& ci, int cycles, int dryAt, bool dryDelta, bool* dryOk) {
  CalcStepFlexProfile flex(REF_POS);
  flex.setCommonInterfaces(ci);
  EXPECT_EQ(setParams(flex, {{"ProfileEntry", std::int64_t{1}}}), result::OK);
  std::vector<Context::Entry> e{{0.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_phase = PHASE_0;
  ctx.m_cycleTimeUs = 1000;
  std::vector<double> out;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    if (cycle == dryAt) {
      std::vector<Context::Entry> d{{7.0, NO_UNIT}, {5.0, NO_UNIT}, {0.0, NO_UNIT}};
      Context dry = makeContext(d.data());
      dry.m_dryRun = true;
      dry.m_phase = PHASE_3;
      *dryOk = dryDelta ? flex.calculateDelta(dry, {0, 1}, {2}) : flex.calculateAbs(dry, {0, 1}, {2});
    }
    e[0].m_value = cycle == 0 ? 0.0 : 1.5;
    EXPECT_TRUE(flex.calculateDelta(ctx, {0, 1}, {2})) << cycle << " " << ctx.m_diagText;
    out.push_back(e[2].m_value);
    ctx.m_newCmd = false;
    ctx.m_phase = PHASE_3;
  }
  return out;
}

TEST_F(FlexDryRunTest, ADryRunBetweenTwoCyclesLeavesTheNextSetPoint) {
  bool unused = false;
  const std::vector<double> plain = run(m_ci, 40, -1, false, &unused);
  DiagDataRT diag;
  basic()->stopEls(diag);
  for (const bool delta : {true, false}) {
    SCOPED_TRACE(delta ? "delta" : "absolute");
    bool dryOk = true;
    const std::vector<double> withDry = run(m_ci, 40, 20, delta, &dryOk);
    basic()->stopEls(diag);
    // Without a line shaft of its own to compute on, the step refuses; the
    // pipeline reports the dry run failed.
    EXPECT_FALSE(dryOk);
    ASSERT_EQ(withDry.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(withDry[i], plain[i]) << "cycle " << i;
  }
}

// The history evaluations of the cycle are dry runs too and still drive the
// line shaft: on a running line shaft one gives the increment back from the
// past master position.
TEST_F(FlexDryRunTest, HistoryEvaluationsOfTheCycleStillCalculate) {
  CalcStepFlexProfile flex(REF_POS);
  flex.setCommonInterfaces(m_ci);
  ASSERT_EQ(setParams(flex, {{"ProfileEntry", std::int64_t{1}}}), result::OK);
  std::vector<Context::Entry> e{{0.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_phase = PHASE_0;
  ctx.m_cycleTimeUs = 1000;
  for (int cycle = 0; cycle < 10; ++cycle) {
    e[0].m_value = cycle == 0 ? 0.0 : 10.0;
    ASSERT_TRUE(flex.calculateDelta(ctx, {0, 1}, {2})) << cycle << " " << ctx.m_diagText;
    ctx.m_newCmd = false;
    ctx.m_phase = PHASE_3;
  }
  ctx.m_dryRun = true;
  ctx.m_phase = PHASE_1;
  ctx.m_timeOffsetUs = -1000;
  e[0].m_value = -10.0;
  e[2].m_value = 99.0;
  ASSERT_TRUE(flex.calculateDelta(ctx, {0, 1}, {2})) << ctx.m_diagText;
  EXPECT_LT(e[2].m_value, 0.0);
  EXPECT_GT(e[2].m_value, -10.0);
}

// The data layer's dry run on its own thread while the cycle runs the same
// step: nothing of the step's state or the line shaft is shared (a thread
// sanitizer build reports any access).
TEST_F(FlexDryRunTest, ADryRunOnAnotherThreadSharesNothingWithTheCycle) {
  CalcStepFlexProfile flex(REF_POS);
  flex.setCommonInterfaces(m_ci);
  ASSERT_EQ(setParams(flex, {{"ProfileEntry", std::int64_t{1}}}), result::OK);
  std::vector<Context::Entry> e{{0.0, NO_UNIT}, {0.0, NO_UNIT}, {0.0, NO_UNIT}};
  Context ctx = makeContext(e.data());
  ctx.m_newCmd = true;
  ctx.m_phase = PHASE_0;
  ctx.m_cycleTimeUs = 1000;
  ASSERT_TRUE(flex.calculateDelta(ctx, {0, 1}, {2})) << ctx.m_diagText;
  ctx.m_newCmd = false;
  ctx.m_phase = PHASE_3;
  std::atomic<bool> stop{false};
  std::atomic<int> dryRuns{0};
  std::thread dataLayer([&] {
    std::vector<Context::Entry> d{{7.0, NO_UNIT}, {5.0, NO_UNIT}, {0.0, NO_UNIT}};
    while (!stop.load() || dryRuns.load() == 0) {
      Context dry = makeContext(d.data());
      dry.m_dryRun = true;
      dry.m_phase = PHASE_3;
      EXPECT_FALSE(flex.calculateDelta(dry, {0, 1}, {2}));
      EXPECT_FALSE(flex.calculateAbs(dry, {0, 1}, {2}));
      dryRuns.fetch_add(1);
    }
  });
  double slave = 0.0;
  for (int cycle = 0; cycle < 2000; ++cycle) {
    e[0].m_value = 0.25;
    ASSERT_TRUE(flex.calculateDelta(ctx, {0, 1}, {2})) << cycle << " " << ctx.m_diagText;
    slave += e[2].m_value;
  }
  stop.store(true);
  dataLayer.join();
  EXPECT_GT(dryRuns.load(), 0);
  // 500 of master on a 360 cycle: 140 into the rising segment.
  const double x = 140.0 / 180.0;
  EXPECT_NEAR(slave, 90.0 * x * x * x * (10.0 - 15.0 * x + 6.0 * x * x), 1e-6);
}

}  // namespace
}  // namespace motion::sync
