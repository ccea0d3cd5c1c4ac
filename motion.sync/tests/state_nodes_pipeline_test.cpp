// The pipeline state and validation nodes through a real data layer: the
// state value of each lock situation, the validation refresh and when it is
// skipped, and the refusals.

#include <limits>
#include <optional>

#include "axsCfgCalcPipelineAll_generated.h"
#include "axsStateCalcPipelineInputs_generated.h"
#include "axsStateCalcSinglePipeline_generated.h"
#include "motion/core/system/motion_sys.h"
#include "cfg_nodes_fixture.h"
#include "impl/provider/nodes/state/node_state_pipeline.h"
#include "metadata_generated.h"
#include "motion/sync/calculation_pipeline_mgr.h"
#include "motion/sync/node_addresses.h"
#include "pipelineValidation_generated.h"
#include "testing/build_path.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace nodes_test {
namespace {

namespace fb = motion::sync::fbtypes;
using motion::sync::ICalculationPipeline;

const std::string CFG_PIPES = std::string(AXS) + "/calculation-pipeline";
const std::string STATE_PIPES = "motion/axs/X1/state/functions/coupling/sync-motion/calculation-pipeline";

struct Entry {
  std::uint32_t main;
  std::uint32_t detail;
  std::string entity;
  std::string text;
  bool operator==(const Entry& o) const {
    return main == o.main && detail == o.detail && entity == o.entity && text == o.text;
  }
};

class StatePipelineTest : public CfgNodesTest {
 protected:
  void SetUp() override {
    CfgNodesTest::SetUp();
    if (HasFatalFailure()) return;
    stateMgr = std::make_unique<TestProviderMgr>(dlSystem->factory(), testing_support::buildPath(SYNC_NODE_BFBS_DIR));
    motion::sync::provider::NodeStateBase::addStatePipelineNodes(*stateMgr);
    ASSERT_TRUE(stateMgr->run());
  }
  void TearDown() override {
    stateMgr.reset();
    CfgNodesTest::TearDown();
  }
  std::shared_ptr<ICalculationPipeline> find(const std::string& name) {
    return syncCfg->getPipelineMgr().findPipeline(name);
  }
  // Waits until the state node answers: it is on a provider of its own.
  Answer state(const std::string& name) {
    Answer a;
    for (int i = 0; i < 400; ++i) {
      a = read(STATE_PIPES + "/" + name + "/state");
      if (a.result != static_cast<uint32_t>(dl::DL_INVALID_ADDRESS) || a.mainCode() != 0) break;
      std::this_thread::sleep_for(5ms);
    }
    return a;
  }
  std::vector<Entry> validation(const std::string& name, dl::DlResult* result = nullptr) {
    const Answer a = read(STATE_PIPES + "/" + name + "/validation");
    if (result != nullptr) *result = a.result;
    std::vector<Entry> out;
    const auto* t = a.table<fb::PipelineValidation>();
    if (t == nullptr || t->validations() == nullptr) {
      if (a.result == dl::DL_OK) ADD_FAILURE() << "no validations vector";
      return out;
    }
    for (const auto* v : *t->validations()) {
      out.push_back({v->mainDiagnosisCode(), v->detailedDiagnosisCode(), v->entity() ? v->entity()->str() : "<null>",
                     v->dynamicDescription() ? v->dynamicDescription()->str() : "<null>"});
    }
    return out;
  }
  std::unique_ptr<TestProviderMgr> stateMgr;
};

dl::Variant twoStepPipeline(const std::string& name) {
  flatbuffers::FlatBufferBuilder b;
  auto step = [&](std::uint32_t id, const char* type, const char* input,
                  std::vector<std::pair<const char*, const char*>> params) {
    std::vector<flatbuffers::Offset<fb::AxsCfgCalcStepParam>> list;
    for (const auto& [n, v] : params) {
      const auto no = b.CreateString(n);
      const auto vo = b.CreateString(v);
      const auto uo = b.CreateString("");
      list.push_back(fb::CreateAxsCfgCalcStepParam(b, no, vo, uo));
    }
    const auto t = b.CreateString(type);
    const auto in = b.CreateVectorOfStrings(std::vector<std::string>{input});
    const auto p = fb::CreateAxsCfgCalcStepParamAll(b, b.CreateVector(list));
    return fb::CreateAxsCfgCalcStep(b, id, t, in, p);
  };
  std::vector<flatbuffers::Offset<fb::AxsCfgCalcStep>> steps{
      step(1, "Factor_REF_POS", "master_0", {{"Factor", "2.5"}}),
      step(2, "GearIn_REF_POS", "1", {{"RatioNumerator", "4"}, {"RatioDenominator", "1"}, {"FineAdjust", "0"}})};
  const auto all = fb::CreateAxsCfgCalcStepAll(b, b.CreateVector(steps));
  const auto n = b.CreateString(name);
  b.Finish(fb::CreateAxsCfgCalcPipeline(b, n, all));
  return fbValue(b);
}

TEST_F(StatePipelineTest, StateAndValidationThroughEveryLockSituation) {
  ASSERT_EQ(create(CFG_PIPES, text("P")).result, dl::DL_OK);
  auto p = find("P");
  ASSERT_NE(p, nullptr);
  const std::string cfgAddress = CFG_PIPES + "/P";

  // An empty pipeline does not validate: still DL_OK, the entries name the
  // configuration address the refresh validated under.
  dl::DlResult result = dl::DL_FAILED;
  const auto broken = validation("P", &result);
  EXPECT_EQ(result, dl::DL_OK);
  ASSERT_FALSE(broken.empty());
  EXPECT_EQ(broken.front().main, 0x090F0502u);
  EXPECT_EQ(broken.front().entity.rfind(cfgAddress, 0), 0u) << broken.front().entity;
  EXPECT_EQ(validation("P"), broken) << "each read validates again, same entries";
  EXPECT_EQ(state("P").value.getType(), dl::VariantType::INT32);
  EXPECT_EQ(state("P").value.getInt32(), 0);

  ASSERT_EQ(write(cfgAddress, twoStepPipeline("P")).result, dl::DL_OK);
  EXPECT_TRUE(validation("P").empty());
  EXPECT_EQ(state("P").value.getInt32(), 2);

  // Run lock held: state 3, no refresh, the lock stays the runner's.
  ASSERT_EQ(p->lockForRun(), motion::sync::result::OK);
  p->getLastErrors().addDiagnosis(0x090F0502, 0x0C550513, "marker", "%s", "left from before");
  const auto whileRunning = validation("P");
  ASSERT_EQ(whileRunning.size(), 1u);
  EXPECT_EQ(whileRunning[0].text, "left from before");
  EXPECT_EQ(state("P").value.getInt32(), 3);
  p->releaseAfterRun();

  // Edit lock of another party: state 1, the node never releases it.
  ASSERT_TRUE(p->lockForEdit());
  EXPECT_EQ(state("P").value.getInt32(), 1);
  EXPECT_EQ(validation("P").size(), 1u);
  EXPECT_EQ(p->getState(), motion::sync::PIPELINE_LOCKED_FOR_EDIT);
  p->releaseAfterEdit(cfgAddress);
  EXPECT_TRUE(validation("P").empty());
  EXPECT_EQ(state("P").value.getInt32(), 2);
}

// A refresh through the state nodes validates under the pipeline's
// configuration address: under the state address the pipeline would
// withdraw its intermediate results and publish them again only after the
// next edit through the configuration.
TEST_F(StatePipelineTest, RefreshKeepsIntermediateResultsPublished) {
  ASSERT_EQ(create(CFG_PIPES, text("P")).result, dl::DL_OK);
  ASSERT_EQ(write(CFG_PIPES + "/P", twoStepPipeline("P")).result, dl::DL_OK);
  auto& providers = sync_test::Kernel::get().providerMgr;
  const std::string out = STATE_PIPES + "/P/steps/2/outputs[0]";
  const void* handle = nullptr;
  ASSERT_EQ(providers.getReadHandle(out, handle), 0x00100000u);
  for (const std::string leaf : {"/validation", ""}) {
    ASSERT_EQ(read(STATE_PIPES + "/P" + leaf).result, dl::DL_OK) << leaf;
    EXPECT_EQ(providers.getReadHandle(out, handle), 0x00100000u) << "after a read of " << leaf;
  }
}

TEST_F(StatePipelineTest, RefusalsAnsweredOnce) {
  ASSERT_EQ(create(CFG_PIPES, text("P")).result, dl::DL_OK);
  ASSERT_EQ(state("P").result, dl::DL_OK);
  struct Case {
    std::string address;
    dl::DlResult result;
    std::uint32_t main;
    std::string textStart;
  };
  const Case cases[] = {
      {STATE_PIPES + "/Q/state", dl::DL_INVALID_ADDRESS, 0x090F0504, "Could not find pipeline Q"},
      {STATE_PIPES + "/Q/validation", dl::DL_INVALID_ADDRESS, 0x090F0504, "Could not find pipeline Q"},
      {"motion/axs/NOPE/state/functions/coupling/sync-motion/calculation-pipeline/P/state", dl::DL_INVALID_ADDRESS,
       0x090F2001, "object not found at address"},
  };
  for (const auto& c : cases) {
    const Answer a = read(c.address);
    EXPECT_EQ(a.result, c.result) << c.address;
    EXPECT_EQ(a.mainCode(), c.main) << c.address;
    EXPECT_EQ(a.text().rfind(c.textStart, 0), 0u) << a.text();
    EXPECT_EQ(metadata(c.address).result, c.result) << c.address;
  }
  for (const char* leaf : {"/state", "/validation"}) {
    const std::string address = STATE_PIPES + "/P" + leaf;
    EXPECT_EQ(write(address, text("x")).result, dl::DL_UNSUPPORTED) << address;
    EXPECT_EQ(metadata(address).result, dl::DL_OK) << address;
  }
  EXPECT_EQ(find("P")->getState(), motion::sync::PIPELINE_NOT_VALID) << "refusals touch no pipeline";
}

TEST_F(StatePipelineTest, BuiltInFlag) {
  ASSERT_EQ(create(CFG_PIPES, text("Configured")).result, dl::DL_OK);
  ASSERT_TRUE(syncCfg->getPipelineMgr().addPipeline("B", std::make_shared<motion::sync::CalculationPipeline>(true)));
  ASSERT_EQ(state("B").result, dl::DL_OK);
  const std::pair<const char*, bool> cases[] = {{"Configured", false}, {"B", true}};
  for (const auto& [name, builtIn] : cases) {
    const std::string address = STATE_PIPES + "/" + name + "/is-built-in";
    const Answer a = read(address);
    ASSERT_EQ(a.result, dl::DL_OK) << name;
    EXPECT_EQ(a.value.getType(), dl::VariantType::BOOL8) << name;
    EXPECT_EQ(a.value.getBool8(), builtIn) << name;
    const Answer m = metadata(address);
    ASSERT_EQ(m.result, dl::DL_OK);
    const auto* meta = m.table<dl::Metadata>();
    ASSERT_NE(meta, nullptr);
    EXPECT_FALSE(meta->operations()->browse());
    EXPECT_EQ(meta->references()->Get(0)->targetAddress()->str(), "types/datalayer/bool8");
  }
  EXPECT_EQ(read(STATE_PIPES + "/Q/is-built-in").result, dl::DL_INVALID_ADDRESS);
}

// The collection of an axis' pipelines answers metadata for an axis with a
// sync configuration and nothing else.
TEST_F(StatePipelineTest, AllPipelinesCollectionAnswersOnlyMetadata) {
  const Answer m = metadata(STATE_PIPES);
  ASSERT_EQ(m.result, dl::DL_OK);
  const auto* meta = m.table<dl::Metadata>();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->nodeClass(), dl::NodeClass_Collection);
  EXPECT_FALSE(meta->operations()->read());
  EXPECT_FALSE(meta->operations()->write());
  EXPECT_TRUE(meta->operations()->browse());
  EXPECT_EQ(meta->description()->str(), "List of all calculation pipelines of an axis");
  EXPECT_EQ(read(STATE_PIPES).result, dl::DL_UNSUPPORTED);
  EXPECT_EQ(write(STATE_PIPES, text("x")).result, dl::DL_UNSUPPORTED);
  EXPECT_EQ(metadata("motion/axs/NOPE/state/functions/coupling/sync-motion/calculation-pipeline").result,
            dl::DL_INVALID_ADDRESS);
}

// The dry-run argument: masters, sync mode (absent: not written) and values.
dl::Variant runArgs(std::vector<std::string> masters, std::vector<double> values, int mode = -1) {
  flatbuffers::FlatBufferBuilder b;
  const auto m = b.CreateVectorOfStrings(masters);
  const auto v = b.CreateVector(values);
  fb::AxsStateCalcPipelineInputsBuilder t(b);
  t.add_masters(m);
  t.add_values(v);
  if (mode >= 0) t.add_syncMode(static_cast<std::int8_t>(mode));
  b.Finish(t.Finish());
  return fbValue(b);
}

class DryRunTest : public StatePipelineTest {
 protected:
  void SetUp() override {
    StatePipelineTest::SetUp();
    if (HasFatalFailure()) return;
    motion::sync::Frame::getInstance().setSysIF(&sysIf);
    ASSERT_EQ(create(CFG_PIPES, text("P")).result, dl::DL_OK);
    ASSERT_EQ(write(CFG_PIPES + "/P", twoStepPipeline("P")).result, dl::DL_OK);
    ASSERT_EQ(create(CFG_PIPES, text("U")).result, dl::DL_OK);  // empty: never validated
    ASSERT_EQ(state("P").value.getInt32(), 2);
  }
  void TearDown() override {
    motion::sync::Frame::getInstance().setSysIF(nullptr);
    StatePipelineTest::TearDown();
  }
  static std::string run(const std::string& pipeline) { return STATE_PIPES + "/" + pipeline + "/runCalculationPipeline"; }
  MotionSysIfT sysIf{};
};

// Each argument answered once: the output of the run, 0.0 where nothing
// runs, or the refusal with its codes; no refusal changes the pipeline.
TEST_F(DryRunTest, RunNodeAnswersTheOutputOrTheRefusal) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  dl::Variant number;
  number.setValue(std::int32_t{3});
  struct Case {
    const char* what;
    std::string pipeline;
    std::optional<dl::Variant> arg;
    dl::DlResult result;
    double value;          // DL_OK
    std::uint32_t main;    // otherwise
    std::uint32_t detail;
    std::string textStart;
  };
  const Case cases[] = {
      {"no argument", "P", std::nullopt, dl::DL_OK, 0.0, 0, 0, ""},
      {"empty lists", "P", runArgs({}, {}), dl::DL_OK, 0.0, 0, 0, ""},
      // 4 * 2.5 through a 4:1 gear
      {"values cover the inputs", "P", runArgs({}, {4.0}), dl::DL_OK, 40.0, 0, 0, ""},
      {"keep-state mode runs the delta form", "P", runArgs({}, {1.0}, 3), dl::DL_OK, 10.0, 0, 0, ""},
      {"relative keep-state mode, delta form", "P", runArgs({}, {1.0}, 1), dl::DL_OK, 10.0, 0, 0, ""},
      // a relative first run starts where the slave stands
      {"relative mode", "P", runArgs({}, {4.0}, 0), dl::DL_OK, 7.5, 0, 0, ""},
      {"absolute mode given", "P", runArgs({}, {4.0}, 2), dl::DL_OK, 40.0, 0, 0, ""},
      {"unvalidated pipeline", "U", runArgs({}, {4.0}), dl::DL_OK, 0.0, 0, 0, ""},
      {"not a table", "P", text("x"), dl::DL_TYPE_MISMATCH, 0, 0x090F0504, 0x0C570101,
       "Invalid type given (expected input flatbuffer for reading pipeline)"},
      {"int32", "P", number, dl::DL_TYPE_MISMATCH, 0, 0x090F0504, 0x0C570101, "Invalid type given"},
      {"two masters", "P", runArgs({"X1", "X1"}, {}), dl::DL_UNSUPPORTED, 0, 0x090F0504, 0x0C550535,
       "multi-master input not yet supported"},
      {"unknown master", "P", runArgs({"%s%n"}, {}), dl::DL_INVALID_ADDRESS, 0, 0x090F0504, 0x0C560000,
       "axis object not found: %s%n"},
      // the byte goes on unchecked: not absolute, not keep-state, so a relative run
      {"sync mode outside the table", "P", runArgs({}, {4.0}, 7), dl::DL_OK, 7.5, 0, 0, ""},
      // the dry run refuses it before running: zero codes
      {"value not finite", "P", runArgs({}, {nan}), dl::DL_SUBMODULE_FAILURE, 0, 0, 0, ""},
      // a kinematics passes the check, then the run has no master for its input
      {"kinematics as master", "P", runArgs({"K1"}, {}), dl::DL_SUBMODULE_FAILURE, 0, 0, 0, ""},
  };
  axis.data.setIpoPos(7.5);
  for (const Case& c : cases) {
    const Answer a = c.arg ? readWith(run(c.pipeline), *c.arg) : read(run(c.pipeline));
    ASSERT_EQ(a.result, c.result) << c.what << " " << a.text();
    if (c.result == dl::DL_OK) {
      ASSERT_EQ(a.value.getType(), dl::VariantType::FLOAT64) << c.what;
      EXPECT_DOUBLE_EQ(a.value.getFloat64(), c.value) << c.what;
      continue;
    }
    EXPECT_EQ(a.mainCode(), c.main) << c.what;
    EXPECT_EQ(a.detailCode(), c.detail) << c.what;
    EXPECT_EQ(a.text().rfind(c.textStart, 0), 0u) << c.what << ": " << a.text();
  }
  EXPECT_EQ(find("P")->getState(), motion::sync::PIPELINE_VALID);
  EXPECT_EQ(read(STATE_PIPES + "/Q/runCalculationPipeline").result, dl::DL_INVALID_ADDRESS);

  // An empty value reaches a node only from its own provider (the data
  // layer hands an empty argument on as none): refused like any other
  // value that is no input table, each node with its own main code.
  motion::sync::provider::NodeAxsStateCalcPipelineRun runNode(*stateMgr);
  motion::sync::provider::NodeAxsStateCalcPipeline pipelineNode(*stateMgr);
  const struct {
    motion::sync::provider::NodeBase* node;
    std::string address;
    std::uint32_t main;
  } emptyCases[] = {{&runNode, run("P"), 0x090F0504u}, {&pipelineNode, STATE_PIPES + "/P", 0x090F2040u}};
  const dl::Variant empty;
  for (const auto& c : emptyCases) {
    Answer a;
    int answers = 0;
    c.node->onRead(c.address, &empty, [&](dl::DlResult r, const dl::Variant* v) {
      ++answers;
      a.result = r;
      if (v != nullptr) a.value = *v;
    });
    EXPECT_EQ(answers, 1) << c.address;
    EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH) << c.address;
    EXPECT_EQ(a.mainCode(), c.main) << c.address;
    EXPECT_EQ(a.detailCode(), 0x0C570101u) << c.address;
    EXPECT_EQ(a.text().rfind("Invalid type given (expected input flatbuffer for reading pipeline)", 0), 0u) << a.text();
  }

  // Locked for editing: the run fails before running, zero codes.
  ASSERT_TRUE(find("P")->lockForEdit());
  const Answer locked = readWith(run("P"), runArgs({}, {4.0}));
  EXPECT_EQ(locked.result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(locked.mainCode(), 0u);
  find("P")->releaseAfterEdit(CFG_PIPES + "/P");
  // Without the motion system interface nothing runs.
  motion::sync::Frame::getInstance().setSysIF(nullptr);
  EXPECT_EQ(readWith(run("P"), runArgs({}, {4.0})).result, dl::DL_INVALID_HANDLE);
}

// The argument reader appends the given values, in order, to what the
// caller holds; without a sync mode and master the caller's stay.
TEST_F(DryRunTest, TheArgumentReaderAppendsTheGivenValuesInOrder) {
  motion::sync::provider::NodeAxsStateCalcPipelineRun node(*stateMgr);
  std::vector<motion::sync::InputValueData> inputs{{1.0}};
  motion::core::IObj* master = nullptr;
  motion::sync::SyncMode mode = motion::sync::SYNC_RELATIVE_KEEP_STATE;
  const dl::Variant argument = runArgs({}, {2.0, 3.0});
  int answers = 0;
  const auto r = node.readInputFB(&argument, master, mode, inputs, [&](dl::DlResult, const dl::Variant*) { ++answers; });
  EXPECT_EQ(r, dl::DL_OK);
  EXPECT_EQ(answers, 0);
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[1].value, 2.0);
  EXPECT_EQ(inputs[2].value, 3.0);
  EXPECT_EQ(master, nullptr);
  EXPECT_EQ(mode, motion::sync::SYNC_RELATIVE_KEEP_STATE);
}

// A dry run handed no pipeline has nothing to run: no answer, the result
// stays, where the text would ask a missing pipeline for its state.
TEST_F(DryRunTest, ADryRunWithoutAPipelineRunsNothing) {
  motion::sync::provider::NodeAxsStateCalcPipelineRun node(*stateMgr);
  const std::vector<motion::sync::InputValueData> inputs{{4.0}};
  double result = 1.5;
  int answers = 0;
  const auto r = node.createFB([&](dl::DlResult, const dl::Variant*) { ++answers; }, result, nullptr, inputs, nullptr,
                               nullptr, motion::sync::SYNC_ABSOLUTE);
  EXPECT_EQ(r, dl::DL_OK);
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(result, 1.5);
}

TEST_F(DryRunTest, RunNodeMetadataIsAReadMethodWithInAndOutTypes) {
  const Answer m = metadata(run("P"));
  ASSERT_EQ(m.result, dl::DL_OK);
  const auto* meta = m.table<dl::Metadata>();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->nodeClass(), dl::NodeClass_Method);
  EXPECT_TRUE(meta->operations()->read());
  EXPECT_FALSE(meta->operations()->write());
  EXPECT_FALSE(meta->operations()->browse());
  EXPECT_EQ(meta->description()->str(), "run calculation pipeline");
  ASSERT_EQ(meta->references()->size(), 2u);
  EXPECT_EQ(meta->references()->Get(0)->type()->str(), "readInType");
  EXPECT_EQ(meta->references()->Get(0)->targetAddress()->str(),
            "types/motion/axs/state/functions/coupling/sync-motion/calculation-pipeline/runCalculationPipeline");
  EXPECT_EQ(meta->references()->Get(1)->type()->str(), "readOutType");
  EXPECT_EQ(meta->references()->Get(1)->targetAddress()->str(), "types/datalayer/float64");
}

// The single-pipeline node: name, state, validation, built-in flag and the
// dry-run output in one table; browse lists the axis' pipelines.
TEST_F(DryRunTest, SinglePipelineNodeReportsTheWholePipeline) {
  const Answer a = readWith(STATE_PIPES + "/P", runArgs({}, {4.0}));
  ASSERT_EQ(a.result, dl::DL_OK) << a.text();
  const auto* t = a.table<fb::AxsStateCalcSinglePipeline>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name()->str(), "P");
  EXPECT_EQ(t->state(), fb::CalcPipelineState_VALID);
  EXPECT_FALSE(t->isBuiltIn());
  EXPECT_DOUBLE_EQ(t->dryRunResult(), 40.0);
  ASSERT_NE(t->validation(), nullptr);
  ASSERT_NE(t->validation()->validations(), nullptr);
  EXPECT_EQ(t->validation()->validations()->size(), 0u);

  // No argument and an axis without master: nothing runs, every field present.
  const Answer plain = read(STATE_PIPES + "/U");
  ASSERT_EQ(plain.result, dl::DL_OK);
  const auto* u = plain.table<fb::AxsStateCalcSinglePipeline>();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->state(), fb::CalcPipelineState_UNVALIDATED);
  EXPECT_EQ(u->dryRunResult(), 0.0);
  EXPECT_GT(u->validation()->validations()->size(), 0u) << "the empty pipeline's findings";

  const Answer refused = readWith(STATE_PIPES + "/P", text("x"));
  EXPECT_EQ(refused.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(refused.mainCode(), 0x090F2040u);
  EXPECT_EQ(read(STATE_PIPES + "/Q").result, dl::DL_INVALID_ADDRESS);

  // Asked of the node: the broker answers a browse of an address with
  // registered children itself.
  motion::sync::provider::NodeAxsStateCalcPipeline node(*stateMgr);
  Answer names;
  int answers = 0;
  node.onBrowse(STATE_PIPES + "/P", [&](dl::DlResult r, const dl::Variant* v) {
    ++answers;
    names.result = r;
    if (v != nullptr) names.value = *v;
  });
  EXPECT_EQ(answers, 1);
  ASSERT_EQ(names.result, dl::DL_OK);
  EXPECT_EQ(names.strings(), (std::vector<std::string>{"P", "U"}));
  const Answer m = metadata(STATE_PIPES + "/P");
  ASSERT_EQ(m.result, dl::DL_OK);
  EXPECT_EQ(m.table<dl::Metadata>()->nodeClass(), dl::NodeClass_Resource);
  EXPECT_EQ(motion::sync::provider::NodeAxsStateCalcPipeline::convertPipelineState(7), fb::CalcPipelineState_LOCKED_FOR_RUN);
}

// A slave axis reports the master that its coupling names.
class CoupledAxis : public sync_test::TestAxis {
 public:
  CoupledAxis(const std::string& name, const std::string& master) : TestAxis(name) {
    (void)m_slave.attachToSyncMaster(&m_value, &m_value, &m_value, &m_level, master, true);
  }
  motion::core::IObjSlave* getSlave() override { return &m_slave; }

 private:
  motion::core::ObjSlave m_slave;
  double m_value = 0.0;
  motion::core::ErrLevel m_level = motion::core::ErrLevel::UNDEFINED;
};

// The master runs under the name it is registered with, not its own.
TEST_F(DryRunTest, AMasterRegisteredUnderAnotherNameIsUsed) {
  sync_test::TestAxis renamed{"OwnName"};
  sync_test::TestAxis plain{"Plain"};
  renamed.data.setIpoPos(4.0);
  plain.data.setIpoPos(4.0);
  objects.objects.emplace_back("Registered", &renamed);
  objects.objects.emplace_back("Plain", &plain);
  const Answer viaPlain = readWith(run("P"), runArgs({"Plain"}, {}));
  const Answer viaRenamed = readWith(run("P"), runArgs({"Registered"}, {}));
  objects.objects.resize(objects.objects.size() - 2);
  ASSERT_EQ(viaPlain.result, dl::DL_OK) << viaPlain.text();
  ASSERT_EQ(viaRenamed.result, dl::DL_OK) << viaRenamed.text();
  EXPECT_DOUBLE_EQ(viaRenamed.value.getFloat64(), viaPlain.value.getFloat64());
}

// A slave axis joined to a kinematics through a kinematics coupling.
class KinCoupledAxis : public sync_test::TestAxis {
 public:
  KinCoupledAxis(const std::string& name, const std::string& master) : TestAxis(name) {
    (void)m_slave.attachToKinMaster(&m_master, name, master, 0, 0, motion::core::cfg::AXS_TYPE_LINEAR, true);
  }
  motion::core::IObjSlave* getSlave() override { return &m_slave; }

 private:
  motion::core::ObjMaster m_master;
  motion::core::ObjSlave m_slave;
};

// Only a kinematics coupling keeps the master out; a sync coupling gives the
// object its name finds, whatever its type.
TEST_F(DryRunTest, TheSlavesOwnMasterIsTheObjectItsSyncCouplingNames) {
  CoupledAxis toAxis("S1", "X1");
  CoupledAxis toKin("S2", "K1");
  CoupledAxis toNothing("S3", "Nope");
  KinCoupledAxis kinCoupled("S4", "K1");
  ASSERT_TRUE(kinCoupled.getSlave()->hasKinMaster());
  objects.objects.emplace_back("S4", &kinCoupled);
  objects.objects.emplace_back("S1", &toAxis);
  objects.objects.emplace_back("S2", &toKin);
  objects.objects.emplace_back("S3", &toNothing);
  motion::sync::provider::NodeAxsStateCalcPipeline node(*stateMgr);
  const auto masterOf = [&node](const std::string& axis) {
    motion::core::IObj* master = nullptr;
    node.getMasterBySlave("motion/axs/" + axis + "/state/functions/coupling/sync-motion/calculation-pipeline/P",
                          master);
    return master;
  };
  EXPECT_EQ(masterOf("S1"), static_cast<motion::core::IObj*>(&axis));
  EXPECT_EQ(masterOf("S2"), static_cast<motion::core::IObj*>(&kin));
  EXPECT_EQ(masterOf("S3"), nullptr);
  EXPECT_EQ(masterOf("S4"), nullptr);
  EXPECT_EQ(masterOf("X1"), nullptr);
  objects.objects.resize(objects.objects.size() - 4);
}

}  // namespace
}  // namespace nodes_test
