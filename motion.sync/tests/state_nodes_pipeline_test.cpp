// The pipeline state and validation nodes through a real data layer: the
// state value of each lock situation, the validation refresh and when it is
// skipped, and the refusals.

#include "axsCfgCalcPipelineAll_generated.h"
#include "cfg_nodes_fixture.h"
#include "impl/provider/nodes/state/node_state_pipeline.h"
#include "metadata_generated.h"
#include "motion/sync/calculation_pipeline_mgr.h"
#include "motion/sync/node_addresses.h"
#include "pipelineValidation_generated.h"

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
    stateMgr = std::make_unique<TestProviderMgr>(dlSystem->factory(), SYNC_NODE_BFBS_DIR);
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
      if (a.result != dl::DL_INVALID_ADDRESS || a.mainCode() != 0) break;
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

}  // namespace
}  // namespace nodes_test
