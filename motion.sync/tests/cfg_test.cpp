// Axis sync configuration, pipeline manager, configuration helper and the
// intermediate-result providers of a pipeline.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "pipeline_access.h"
#include "motion/sync/calculation_pipeline_mgr.h"
#include "motion/sync/cfg_helper.h"
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/sync_axs_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/dia/dia.h"
#include "sync_axs_cfg_access.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

namespace motion::sync {
// Gives a placeholder the type name it stands for, as the reader does.
struct PlaceholderTestAccess {
  // A test can give a placeholder any type name through this call;
  // CloneKeepsTheTypeNameOfAnUnknownStep uses it to imitate a step type that has no prototype.
  static void setID(CalcStepPlaceholder& p, const std::string& id) { p.setID(id); }
};
}  // namespace motion::sync

using namespace motion::sync;
using sync_test::Kernel;
using sync_test::makeStep;
using sync_test::master;
using sync_test::setParams;

namespace {

// Installs the kernel before each test body. The axis name matters: the expected addresses in the
// tests spell out "Axis_1", so renaming the axis here breaks them.
class CfgTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override { Kernel::get().install(); }
  sync_test::TestAxis axis{"Axis_1"};
};

// A new configuration must start with all limits and the window at zero and without the dirty
// flag, so that construction alone does not count as a change.
TEST_F(CfgTest, NewConfigurationDefaults) {
  SyncAxsCfg cfg(&axis);
  EXPECT_EQ(cfg.getSlaveCantFollowErrorReaction(), TRY_TO_RESYNC);
  EXPECT_EQ(cfg.getSlaveCantFollowMessageType(), WARNING);
  EXPECT_EQ(cfg.getDynSynchronisationMethod(), TWO_STEP);
  const auto l = cfg.getDynSyncLim();
  for (double v : {l.velNeg, l.velPos, l.acc, l.dec, l.jerkAcc, l.jerkDec}) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(cfg.getDynSynchronisationSyncWinModulo(), 0.0);
  EXPECT_FALSE(cfg.getDirtyFlag());
}

// Member pointers pair each setter with its getter, so that all seven fields face the same eight
// values. A field added to the configuration needs one more row here to be covered.
TEST_F(CfgTest, SettersRefuseNegativeAndNonFiniteValues) {
  using Setter = bool (SyncAxsCfg::*)(double);
  using Getter = double (SyncAxsCfg::*)() const;
  const std::pair<Setter, Getter> fields[] = {
      {&SyncAxsCfg::setDynSyncLimVelPos, &SyncAxsCfg::getDynSyncLimVelPos},
      {&SyncAxsCfg::setDynSyncLimVelNeg, &SyncAxsCfg::getDynSyncLimVelNeg},
      {&SyncAxsCfg::setDynSyncLimAcc, &SyncAxsCfg::getDynSyncLimAcc},
      {&SyncAxsCfg::setDynSyncLimDec, &SyncAxsCfg::getDynSyncLimDec},
      {&SyncAxsCfg::setDynSyncLimJerkAcc, &SyncAxsCfg::getDynSyncLimJerkAcc},
      {&SyncAxsCfg::setDynSyncLimJerkDec, &SyncAxsCfg::getDynSyncLimJerkDec},
      {&SyncAxsCfg::setDynSynchronisationSyncWinModulo, &SyncAxsCfg::getDynSynchronisationSyncWinModulo},
  };
  // The borders are the point of this table. -0.0 compares equal to zero and is taken, while
  // -1e-300 is refused, so there is no tolerance around zero. NaN needs its own row because it
  // compares false with everything, and a plain "less than zero" check would let it pass.
  const std::pair<double, bool> values[] = {
      {2.5, true}, {0.0, true}, {-0.0, true}, {-1.0, false}, {-1e-300, false},
      {std::numeric_limits<double>::quiet_NaN(), false}, {std::numeric_limits<double>::infinity(), false},
      {-std::numeric_limits<double>::infinity(), false}};
  for (const auto& [set, get] : fields) {
    for (const auto& [value, taken] : values) {
      // Each value gets a fresh configuration holding 7.0. The flag is cleared after that first
      // store, so the flag read below stems from the second call alone, and a refused value must
      // leave both the 7.0 and the cleared flag as they are.
      SyncAxsCfg cfg(&axis);
      ASSERT_TRUE((cfg.*set)(7.0));
      cfg.clearDirtyFlag();
      EXPECT_EQ((cfg.*set)(value), taken) << value;
      EXPECT_EQ(cfg.getDirtyFlag(), taken) << value;
      if (taken) {
        EXPECT_EQ((cfg.*get)(), value);
      } else {
        EXPECT_EQ((cfg.*get)(), 7.0);
      }
    }
  }
}

// One bad member does not reject the whole set. Of -1, 2, 3, 4, 5, 6 only velNeg is refused and
// keeps its 0.0, while the others are stored.
TEST_F(CfgTest, SetLimitsStoresEveryAcceptedValue) {
  SyncAxsCfg cfg(&axis);
  chasing::AxisDynamicLimits lim{-1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  // False here means "not everything was taken", not "nothing changed": the dirty flag is set by
  // the same call, so a caller must not skip saving on a false result.
  EXPECT_FALSE(cfg.setDynSyncLim(lim));
  EXPECT_TRUE(cfg.getDirtyFlag());
  const auto l = cfg.getDynSyncLim();
  EXPECT_EQ(l.velNeg, 0.0);
  EXPECT_EQ(l.velPos, 2.0);
  EXPECT_EQ(l.jerkDec, 6.0);
  cfg.clearDirtyFlag();
  // The effective limits follow other rules than the configured ones: the -1.0 refused above is
  // stored unchecked, and the dirty flag stays clear, so setting them does not mark the
  // configuration as changed.
  cfg.setEffectiveDynSyncLim(lim);
  EXPECT_FALSE(cfg.getDirtyFlag());
  EXPECT_EQ(cfg.getEffectiveDynSyncLim().velNeg, -1.0);
}

TEST_F(CfgTest, ValidateCfgReportsOnlyTheFirstValueFindingAndPipelineDiagnoses) {
  SyncAxsCfg cfg(&axis);
  EXPECT_TRUE(SyncAxsCfg::validateCfg(&axis, &cfg, &axis.dia));
  // A bad pipeline: diagnoses reported, configuration still valid.
  auto pipe = std::make_shared<CalculationPipeline>(false);
  ASSERT_TRUE(pipe->lockForEdit());
  // Reading master(1) instead of master(0) is the only difference in the setup from the good
  // pipeline below, and it is what brings up the "Missing master" diagnosis.
  ASSERT_EQ(pipe->addCalcStep(makeStep("Factor_REF_POS"), nullptr, {master(1)}), result::OK);
  pipe->releaseAfterEdit("");
  ASSERT_TRUE(cfg.getPipelineMgr().addPipeline("P", pipe));
  // Emptied before each validation, so that the count checked afterwards belongs to that one call.
  axis.dia.sent.clear();
  EXPECT_TRUE(SyncAxsCfg::validateCfg(&axis, &cfg, &axis.dia));
  ASSERT_EQ(axis.dia.sent.size(), 1u);
  EXPECT_EQ(axis.dia.sent[0].detail, 0x0C550516u);
  EXPECT_EQ(axis.dia.sent[0].text, "Missing master: 1");
  // The entry's address is its source text, with the axis put in for "*".
  EXPECT_EQ(axis.dia.sent[0].uri, "motion/axs/Axis_1/cfg/functions/coupling/sync-motion/calculation-pipeline/P");
  // Only the tail is searched for in the command source, which may hold more text around the
  // address. The whole string is printed if the search fails.
  EXPECT_EQ(axis.dia.getCmdSrcString().find("calculation-pipeline/P") != std::string::npos, true)
      << axis.dia.getCmdSrcString();
  // A pipeline held by a run is skipped.
  auto good = std::make_shared<CalculationPipeline>(false);
  ASSERT_TRUE(good->lockForEdit());
  ASSERT_EQ(good->addCalcStep(makeStep("Factor_REF_POS"), nullptr, {master(0)}), result::OK);
  good->releaseAfterEdit("");
  // The run lock is held across the validation, which has to come back with a result all the same.
  // It is given back only after the checks.
  ASSERT_EQ(good->lockForRun(), result::OK);
  ASSERT_TRUE(cfg.getPipelineMgr().addPipeline("Q", good));
  axis.dia.sent.clear();
  EXPECT_TRUE(SyncAxsCfg::validateCfg(&axis, &cfg, &axis.dia));
  // The one diagnosis is that of "P", which is still registered and still bad. The held "Q"
  // neither adds one nor turns the result to false.
  EXPECT_EQ(axis.dia.sent.size(), 1u);
  good->releaseAfterRun();
}

// A configured value the setters would refuse fails the validation with one
// diagnosis, the first finding only, carrying the source of the command the
// axis executes (all zero without one).
TEST_F(CfgTest, ValidationReportsTheFirstBadValueWithTheActiveCommandsSource) {
  // A minimal command frame: getSourceInfo carries the data this test compares, and the setters
  // are empty because the interface demands them.
  class Frame final : public motion::core::cmd::ICmdFrame {
   public:
    motion::core::cmd::ICmd* getCommand() override { return nullptr; }
    std::uint64_t getId() const override { return 1; }
    motion::core::cmd::ICmdFrame* getNext() override { return nullptr; }
    motion::core::cmd::ICmdFrame* getPrev() override { return nullptr; }
    motion::core::dia::CmdSourceInfoInternal getSourceInfo() const override {
      motion::core::dia::CmdSourceInfoInternal s;
      s.type = motion::core::dia::CmdSourceType::PLC;
      s.number = 42;
      // The name is a fixed array, so snprintf is given its size: a longer text would be cut and
      // still be terminated.
      std::snprintf(s.name, sizeof(s.name), "%s", "plc-task");
      return s;
    }
    motion::core::cmd::CmdState getCmdState() const override { return motion::core::cmd::CmdState::ACTIVE; }
    bool getCmdFrameFlag(motion::core::cmd::CmdFrameFlags) const override { return false; }
    void setSourceInfo(motion::core::dia::CmdSourceType, const char*, std::uint32_t) override {}
    void setCmdState(motion::core::cmd::CmdState) override {}
    void setCmdFrameFlag(motion::core::cmd::CmdFrameFlags, bool) override {}
    std::uint64_t getSubId() const override { return 0; }
    std::uint64_t getOtherParentCmdId() const override { return 0; }
    void setSubId(std::uint64_t) override {}
    void setOtherParentCmdId(std::uint64_t) override {}
  };
  // An axis whose active command can be swapped between cases. The pointer is not owned, so the
  // frame has to outlive its use by the axis; null stands for an axis that executes no command.
  class Running final : public sync_test::TestAxis {
   public:
    using TestAxis::TestAxis;
    motion::core::cmd::ICmdFrame* getActiveCommand() const override { return active; }
    motion::core::cmd::ICmdFrame* active = nullptr;
  };
  Frame frame;
  Running running("Axis_1");
  running.active = &frame;
  std::string idle;
  {
    motion::core::dia::CmdSourceInfoInternal none;
    motion::core::dia::Dia::sourceToString(idle, none);
  }
  std::string busy;
  motion::core::dia::Dia::sourceToString(busy, frame.getSourceInfo());
  // Guards the comparison at the end of the loop: if both sources gave the same text, that check
  // would pass whichever source the diagnosis carried.
  ASSERT_NE(idle, busy);

  struct Case {
    bool active;
    int limit;  // index of the bad limit, -1 none
    double window;
    std::uint32_t detail;
    const char* text;
  };
  // The first row has both a bad limit and a bad window and expects only the limit's finding, so
  // limits are checked before the window. The third leaves the limits alone, so that the window is
  // reached. Indices 0 and 5 are the two ends of the six limits, which shows that the check covers
  // the whole range.
  const Case cases[] = {
      {true, 5, -1.0, 0x0C550541u, "Negative values in dyn sync limits are not allowed. Check Dynamic sync limits."},
      {false, 0, 0.0, 0x0C550541u, "Negative values in dyn sync limits are not allowed. Check Dynamic sync limits."},
      {true, -1, -0.5, 0x0C570101u,
       "Negative values in dyn sync window modulo are not allowed. Check Dynamic sync window modulo."},
  };
  for (const Case& c : cases) {
    running.active = c.active ? &frame : nullptr;
    running.dia.sent.clear();
    SyncAxsCfg cfg(&running);
    // The value is stored past the setters, since they refuse negatives and could not produce this
    // state. The index is tested first because -1 would turn into a huge number when cast to
    // size_t.
    if (c.limit >= 0) SyncAxsCfgTestAccess::storeLimit(cfg, static_cast<std::size_t>(c.limit), -2.0);
    SyncAxsCfgTestAccess::storeWindow(cfg, c.window);
    EXPECT_FALSE(SyncAxsCfg::validateCfg(&running, &cfg, &running.dia)) << c.text;
    ASSERT_EQ(running.dia.sent.size(), 1u) << c.text;
    // The main code is the same for a bad limit and a bad window; the detail and the text tell
    // them apart.
    EXPECT_EQ(running.dia.sent[0].main, 0x090F0051u);
    EXPECT_EQ(running.dia.sent[0].detail, c.detail);
    EXPECT_EQ(running.dia.sent[0].text, c.text);
    EXPECT_EQ(running.dia.getCmdSrcString(), c.active ? busy : idle);
    // Without a diagnosis object the finding still fails the validation.
    EXPECT_FALSE(SyncAxsCfg::validateCfg(&running, &cfg, nullptr)) << c.text;
  }
}

// Each axis' pipeline publishes its intermediate results under its own
// axis: two axes with a pipeline of one name must not share one address.
TEST_F(CfgTest, ValidationPublishesEachAxisPipelineUnderItsOwnAxis) {
  auto& mgr = Kernel::get().providerMgr;
  sync_test::TestAxis second{"Axis_2"};
  SyncAxsCfg cfgs[] = {SyncAxsCfg(&axis), SyncAxsCfg(&second)};
  sync_test::TestAxis* axes[] = {&axis, &second};
  for (int k = 0; k < 2; ++k) {
    auto pipe = std::make_shared<CalculationPipeline>(false);
    pipe->setCommonInterfaces(axes[k], &axes[k]->cfg, &axes[k]->data, nullptr);
    ASSERT_TRUE(pipe->lockForEdit());
    ASSERT_EQ(pipe->addCalcStep(makeStep("Factor_REF_POS"), {master(0)}, 1), result::OK);
    // The address given here is empty. The one found below is made up of the axis handed to
    // validateCfg and the name "P" under which the manager holds the pipeline.
    pipe->releaseAfterEdit("");
    ASSERT_TRUE(cfgs[k].getPipelineMgr().addPipeline("P", pipe));
    EXPECT_TRUE(SyncAxsCfg::validateCfg(axes[k], &cfgs[k], &axes[k]->dia));
  }
  for (const char* name : {"Axis_1", "Axis_2"}) {
    // Results live under "state" where the configuration has "cfg", followed by the step id and
    // the output index: step 1 of "P" on Axis_2 ends in
    // "calculation-pipeline/P/steps/1/outputs[0]".
    const std::string out = std::string("motion/axs/") + name +
                            "/state/functions/coupling/sync-motion/calculation-pipeline/P/steps/1/outputs[0]";
    const void* h = nullptr;
    EXPECT_EQ(mgr.getReadHandle(out, h), 0x00100000u) << out;
  }
}

// Covers what an assignment takes over: pipelines, settings and unread stored data. The target
// keeps its own axis, and the clones are bound to that one.
TEST_F(CfgTest, CopyClonesOnlyOwnPipelinesForTheTargetAxis) {
  sync_test::TestAxis other("Axis_2");
  SyncAxsCfg source(&axis);
  auto own = std::make_shared<CalculationPipeline>(false);
  auto builtIn = std::make_shared<CalculationPipeline>(true);
  // The two pipelines get the same content and even the same address, so the constructor's flag is
  // the only thing that can keep "BuiltIn" out of the target. The list holds copies of the shared
  // pointers, which still refer to the same two pipelines.
  for (auto& p : {own, builtIn}) {
    p->setCommonInterfaces(&axis, &axis.cfg, &axis.data, nullptr);
    ASSERT_TRUE(p->lockForEdit());
    ASSERT_EQ(p->addCalcStep(makeStep("GearIn_REF_POS"), nullptr, {master(0)}), result::OK);
    p->releaseAfterEdit("motion/axs/Axis_1/cfg/functions/coupling/sync-motion/calculation-pipeline/Own");
  }
  ASSERT_TRUE(source.getPipelineMgr().addPipeline("Own", own));
  ASSERT_TRUE(source.getPipelineMgr().addPipeline("BuiltIn", builtIn));
  source.setSlaveCantFollowErrorReaction(CREATE_ERROR);
  source.setDynSyncLimAcc(3.0);
  SyncAxsCfg target(&other);
  // Assigning through the base reference checks that the virtual assignment reaches the derived
  // class. Without that only the base part would be copied, and the target would have no
  // pipelines.
  motion::core::cfg::IExtCfgBase& base = target;
  base = source;
  std::vector<std::string> names;
  target.getPipelineMgr().getPipelineNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Own"});
  auto copy = target.getPipelineMgr().findPipeline("Own");
  ASSERT_NE(copy, nullptr);
  // The copy must be a separate object. With a shared one, an edit on the second axis would change
  // the pipeline of the first.
  EXPECT_NE(copy.get(), own.get());
  EXPECT_EQ(copy->getState(), PIPELINE_VALID);
  // Only the axis segment of the address is exchanged, "Axis_1" for "Axis_2"; the pipeline's own
  // name at the end stays.
  EXPECT_EQ(PipelineAccess::address(*static_cast<CalculationPipeline*>(copy.get())),
            "motion/axs/Axis_2/cfg/functions/coupling/sync-motion/calculation-pipeline/Own");
  EXPECT_EQ(target.getSlaveCantFollowErrorReaction(), CREATE_ERROR);
  EXPECT_EQ(target.getDynSyncLimAcc(), 3.0);
  // A copied configuration counts as changed, even though no setter of the target was called.
  EXPECT_TRUE(target.getDirtyFlag());
  // Stored pipelines that a load could not take go with the copy, for its save.
  const SyncAxsCfg::StoredPipelines unread{{1, 2, 3}, {4}};
  source.setUnreadPipelines(unread);
  // This second assignment goes to a target that already holds "Own" and the settings, so copying
  // has to work on a filled configuration too.
  base = source;
  EXPECT_EQ(target.getUnreadPipelines(), unread);
  // Cloning a pipeline without address names it "unknown".
  CalculationPipeline anonymous(false);
  ASSERT_TRUE(anonymous.lockForEdit());
  ASSERT_EQ(anonymous.addCalcStep(makeStep("GearIn_REF_POS"), nullptr, {master(0)}), result::OK);
  anonymous.releaseAfterEdit("");
  auto clone = anonymous.clone(&other);
  EXPECT_EQ(PipelineAccess::address(*static_cast<CalculationPipeline*>(clone.get())),
            "motion/axs/Axis_2/cfg/functions/coupling/sync-motion/calculation-pipeline/unknown");
}

// A clone's steps take the source's parameters with the target axis'
// interfaces at hand: a real-time index is checked against the target's
// inputs, so it is kept, as are the constant values.
TEST_F(CfgTest, CloneKeepsRealTimeIndexParameters) {
  sync_test::TestSystem system({5.0, 6.0});
  // Both axes get three inputs, so index 2 is the last one that exists on either. The target needs
  // its inputs before clone() runs, because the index is checked while the clone is being built.
  axis.setRTInputs({1.0, 2.0, 3.0});
  sync_test::TestAxis other("Axis_2");
  other.setRTInputs({7.0, 8.0, 9.0});
  CalculationPipeline source(false);
  source.setCommonInterfaces(&axis, &axis.cfg, &axis.data, &system);
  ASSERT_TRUE(source.lockForEdit());
  auto factor = makeStep("Factor_REF_POS");
  // The step is not part of a pipeline yet, so it has to be given the interfaces by hand before
  // its parameters are set. Without them there would be no inputs to check FactorDLIdx against.
  const CommonInterfaces factorIf{&axis, &axis.cfg, &axis.data, &system, nullptr};
  factor->setCommonInterfaces(factorIf);
  ASSERT_EQ(setParams(*factor, {{"FactorDLIdx", std::int64_t{2}}}), result::OK);
  ASSERT_EQ(source.addCalcStep(std::move(factor), {master(0)}, 1), result::OK);
  auto offset = makeStep("Offset_REF_POS");
  // This step has constant parameters only, so it is set up without interfaces.
  ASSERT_EQ(setParams(*offset, {{"Offset", 4.5}, {"ArithmeticOperator", std::int64_t{1}}}), result::OK);
  ASSERT_EQ(source.addCalcStep(std::move(offset), {1}, 2), result::OK);
  source.releaseAfterEdit("motion/axs/Axis_1/cfg/functions/coupling/sync-motion/calculation-pipeline/Rt");
  ASSERT_EQ(source.getState(), PIPELINE_VALID);
  const std::unique_ptr<ICalculationPipeline> clone = source.clone(&other);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->getState(), PIPELINE_VALID);
  const std::unique_ptr<CalcStepParam> f = clone->getCalcStep(1)->getParameterHandler();
  ASSERT_NE(getSetInt(*f, "FactorDLIdx"), nullptr);
  EXPECT_EQ(*getSetInt(*f, "FactorDLIdx"), 2);
  // The source never had a constant "Factor", only the index. The clone has to report it as unset
  // instead of carrying over a default value as if it had been configured.
  EXPECT_EQ(getSetDouble(*f, "Factor"), nullptr);
  const std::unique_ptr<CalcStepParam> o = clone->getCalcStep(2)->getParameterHandler();
  // getSetDouble returns null for a parameter that is not set, so each pointer is asserted before
  // it is read.
  ASSERT_NE(getSetDouble(*o, "Offset"), nullptr);
  EXPECT_EQ(*getSetDouble(*o, "Offset"), 4.5);
  ASSERT_NE(getSetInt(*o, "ArithmeticOperator"), nullptr);
  EXPECT_EQ(*getSetInt(*o, "ArithmeticOperator"), 1);
}

// A step of a type this version does not know is copied under that type's
// name: the copy is saved as the pipeline was stored.
TEST_F(CfgTest, CloneKeepsTheTypeNameOfAnUnknownStep) {
  sync_test::TestAxis other("Axis_2");
  CalculationPipeline source(false);
  source.setCommonInterfaces(&axis, &axis.cfg, &axis.data, nullptr);
  ASSERT_TRUE(source.lockForEdit());
  auto unknown = std::make_unique<CalcStepPlaceholder>();
  // The name has to be set before the step is moved into the pipeline, since the local pointer is
  // empty afterwards.
  PlaceholderTestAccess::setID(*unknown, "Future_REF_POS");
  ASSERT_EQ(source.addCalcStep(std::move(unknown), {master(0)}, 4), result::OK);
  source.releaseAfterEdit("motion/axs/Axis_1/cfg/functions/coupling/sync-motion/calculation-pipeline/New");
  const std::unique_ptr<ICalculationPipeline> clone = source.clone(&other);
  ASSERT_NE(clone, nullptr);
  // The id is kept as well as the name. The only step stays at 4 and is not renumbered to 1, so
  // inputs that refer to steps by id would stay right in a clone.
  EXPECT_EQ(clone->browse(), (std::map<std::uint32_t, std::string>{{4, "Future_REF_POS"}}));
  EXPECT_TRUE(clone->getCalcStep(4)->isInternal());
  // The stand-in made by itself is a plain placeholder.
  const std::unique_ptr<ICalculationStep> made(clone->getCalcStep(4)->createNew());
  EXPECT_STREQ(made->getID(), "Placeholder");
}

// Names are unique and not empty, and a refused call leaves the manager unchanged. The steps build
// on each other, so their order matters.
TEST_F(CfgTest, PipelineManagerNames) {
  CalculationPipelineMgr mgr;
  auto a = std::make_shared<CalculationPipeline>(false);
  auto b = std::make_shared<CalculationPipeline>(false);
  EXPECT_TRUE(mgr.addPipeline("A", a));
  EXPECT_FALSE(mgr.addPipeline("A", b));
  EXPECT_EQ(mgr.findPipeline("A"), a);
  EXPECT_FALSE(mgr.addPipeline("", b));
  EXPECT_EQ(mgr.findPipeline(""), nullptr);
  EXPECT_TRUE(mgr.addPipeline("B", b));
  // Renaming onto a taken name is refused. Otherwise "A" would replace the pipeline held under
  // "B", which the next check rules out.
  EXPECT_FALSE(mgr.renamePipeline("A", "B"));
  EXPECT_EQ(mgr.findPipeline("B"), b);
  EXPECT_FALSE(mgr.renamePipeline("X", "C"));
  EXPECT_TRUE(mgr.renamePipeline("A", "C"));
  EXPECT_EQ(mgr.findPipeline("C"), a);
  // After the rename the old name is gone, so "A" can no longer be removed, while "C" can.
  EXPECT_FALSE(mgr.removePipeline("A"));
  EXPECT_TRUE(mgr.removePipeline("C"));
  CalculationPipelineMgr copy = mgr;
  EXPECT_EQ(copy.findPipeline("B"), b);  // shared, not copied
  // init() empties this manager. The pipeline itself lives on through the local pointer.
  EXPECT_TRUE(mgr.init());
  EXPECT_EQ(mgr.findPipeline("B"), nullptr);
}

TEST_F(CfgTest, AddressFunctions) {
  struct Case {
    const char* address;
    const char* name;
    const char* adapted;
  };
  // The name runs from the end of the "motion/axs/" prefix to the next slash or to the end of the
  // text: "motion/axs/Axis_1/state/x" gives "Axis_1" and keeps "/state/x" when adapted. An empty
  // name still gets the new one put in, whereas an address with another prefix comes back
  // unchanged.
  const Case cases[] = {
      {"motion/axs/Axis_1/state/x", "Axis_1", "motion/axs/New/state/x"},
      {"motion/axs/Axis_1", "Axis_1", "motion/axs/New"},
      {"motion/axs/", "", "motion/axs/New"},
      {"motion/kin/K/x", "", "motion/kin/K/x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CfgHelper::getObjectNameFromURI(c.address), c.name) << c.address;
    EXPECT_EQ(CfgHelper::adaptURItoObjName(c.address, "New"), c.adapted) << c.address;
  }
  EXPECT_EQ(AXIS_URI_START, "motion/axs/");
}

// A manager that takes registrations but refuses read handles.
class RefusingMgr : public motion::core::data_mgr::DataProviderMgr {
 public:
  motion::core::MotionResult getReadHandle(const std::string&, const void*&) override { return 0xF010000Bu; }
  // Both ways of withdrawing, with and without a token, are recorded before they are passed on, so
  // a test sees the attempt whichever way was taken.
  motion::core::MotionResult unregisterProviderFct(const std::string& name) override {
    unregistered.push_back(name);
    return DataProviderMgr::unregisterProviderFct(name);
  }
  motion::core::MotionResult unregisterProviderFctWithToken(const std::string& name, std::uint64_t token) override {
    unregistered.push_back(name);
    return DataProviderMgr::unregisterProviderFctWithToken(name, token);
  }
  std::vector<std::string> unregistered;
};

// Without a read handle there is no token: nothing is recorded, nothing is
// withdrawn, and the removal of the list never reaches the registration.
TEST_F(CfgTest, RegistrationWithoutTokenIsNotRecorded) {
  RefusingMgr mgr;
  RegisteredProviders list;
  CfgHelper::registerDataProvider(&mgr, "motion/axs/A/state/v",
                                  std::function<MotionResult(double&)>([](double& v) {
                                    v = 1;
                                    return MotionResult{0x00100000u};
                                  }),
                                  list, NO_UNIT, false);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(mgr.unregistered.empty());
  // The provider is registered although the list is empty: the refused handle affects the
  // bookkeeping and does not undo the registration.
  EXPECT_EQ(mgr.browse("motion/axs/A/.*"), std::vector<std::string>{"motion/axs/A/state/v"});
  CfgHelper::unregisterDataProviders(&mgr, "A", list);
  EXPECT_TRUE(mgr.unregistered.empty());
  EXPECT_EQ(mgr.browse("motion/axs/A/.*"), std::vector<std::string>{"motion/axs/A/state/v"});
  // The qualified call goes straight to the base class, past the override that records names.
  mgr.DataProviderMgr::unregisterProviderFct("motion/axs/A/state/v");
}

// A second registration of an address takes it over: the first owner's
// removal, under its own token, leaves the second owner's provider.
TEST_F(CfgTest, SecondRegistrationTakesTheAddressOver) {
  motion::core::data_mgr::DataProviderMgr mgr;
  // Both registrations use the same function, so the tokens in the two lists are all that tells
  // the owners apart.
  const std::function<MotionResult(double&)> fct = [](double& v) {
    v = 1;
    return MotionResult{0x00100000u};
  };
  RegisteredProviders first, second;
  CfgHelper::registerDataProvider(&mgr, "motion/axs/A/state/v", fct, first, NO_UNIT, false);
  CfgHelper::registerDataProvider(&mgr, "motion/axs/A/state/v", fct, second, NO_UNIT, false);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // The first list is emptied even though its token no longer owns the address; an owner that was
  // replaced is left with no stale entries.
  CfgHelper::unregisterDataProviders(&mgr, "A", first);
  EXPECT_TRUE(first.empty());
  const void* h = nullptr;
  EXPECT_EQ(mgr.getReadHandle("motion/axs/A/state/v", h), 0x00100000u);
  CfgHelper::unregisterDataProviders(&mgr, "A", second);
  EXPECT_NE(mgr.getReadHandle("motion/axs/A/state/v", h), 0x00100000u);
}

// Follows one published output through release, run, edit lock, second release and destruction.
TEST_F(CfgTest, IntermediateResultsComeAndGoWithTheEditLock) {
  auto& mgr = Kernel::get().providerMgr;
  CalculationPipeline pipe(false);
  pipe.setCommonInterfaces(&axis, &axis.cfg, &axis.data, nullptr);
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(pipe.addCalcStep(makeStep("Factor_REF_POS"), {master(0)}, 2), result::OK);
  // "IrAxis" is deliberately not the name of the axis set above, "Axis_1": the output appears
  // under the address passed to releaseAfterEdit, with "cfg" turned into "state".
  const std::string cfgAddr = "motion/axs/IrAxis/cfg/functions/coupling/sync-motion/calculation-pipeline/P1";
  const std::string out = "motion/axs/IrAxis/state/functions/coupling/sync-motion/calculation-pipeline/P1/steps/2/outputs[0]";
  pipe.releaseAfterEdit(cfgAddr);
  const void* h = nullptr;
  ASSERT_EQ(mgr.getReadHandle(out, h), 0x00100000u);
  Context::Entry e[3] = {};
  Context ctx = makeContext(e);
  ASSERT_TRUE(pipe.determineUnitsForContext(e));
  // The first entry feeds master 0. No Factor is set on the step, and the 4.0 comes out unchanged.
  e[0].m_value = 4.0;
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  ASSERT_EQ(pipe.runAbs(ctx), result::OK);
  pipe.releaseAfterRun();
  double v = 0;
  motion::core::Unit u{};
  // The read comes after the run lock was given back. The provider delivers what the pipeline kept
  // from its last run.
  ASSERT_TRUE(isMotionSuccess(mgr.readNRT(h, v, &u)));
  EXPECT_DOUBLE_EQ(v, 4.0);
  ASSERT_TRUE(pipe.lockForEdit());
  // Taking the edit lock is enough to withdraw the output, before any step is changed. The release
  // puts it back under the same address.
  EXPECT_NE(mgr.getReadHandle(out, h), 0x00100000u);
  pipe.releaseAfterEdit(cfgAddr);
  EXPECT_EQ(mgr.getReadHandle(out, h), 0x00100000u);
  // Withdrawn before the pipeline goes.
  ASSERT_TRUE(pipe.lockForEdit());
  // A pipeline dropped while published withdraws its values itself: a later
  // read would reach its freed kept values.
  {
    // This pipeline uses the same address as the one above, whose edit lock has already withdrawn
    // its values. The handle found inside the block can therefore only belong to this one, and
    // leaving the block destroys it while it is published.
    CalculationPipeline dropped(false);
    dropped.setCommonInterfaces(&axis, &axis.cfg, &axis.data, nullptr);
    ASSERT_TRUE(dropped.lockForEdit());
    ASSERT_EQ(dropped.addCalcStep(makeStep("Factor_REF_POS"), {master(0)}, 2), result::OK);
    dropped.releaseAfterEdit(cfgAddr);
    ASSERT_EQ(mgr.getReadHandle(out, h), 0x00100000u);
  }
  EXPECT_NE(mgr.getReadHandle(out, h), 0x00100000u);
}

}  // namespace
