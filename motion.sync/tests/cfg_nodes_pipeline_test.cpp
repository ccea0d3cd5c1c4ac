// The pipeline configuration nodes driven through a real data layer: the
// road of one pipeline write, the edit lock against a running pipeline,
// and the refusals of every node.

#include <functional>
#include <optional>
#include <tuple>

#include "axsCfgCalcPipelineAll_generated.h"
#include "cfg_nodes_fixture.h"
#include "motion/sync/i_calculation_pipeline.h"

namespace nodes_test {
namespace {

namespace fb = motion::sync::fbtypes;
using motion::sync::CalculationPipeline;
using motion::sync::ICalculationPipeline;

// Input for one parameter table. The value is optional because a table without the value field is
// a case of its own, refused as incomplete data, while name and unit are always written, so an
// empty unit still arrives as a present, empty string.
struct ParamSpec {
  std::string name;
  std::optional<std::string> value;
  std::string unit;
};
// Input for one step table. A disengaged optional leaves the field out of the buffer, which
// differs from an empty list: the {} used for inputs and params in the tables below gives a
// disengaged optional, not a vector of length zero.
struct StepSpec {
  std::uint32_t id = 0;
  std::optional<std::string> type;
  std::optional<std::vector<std::string>> inputs;
  std::optional<std::vector<ParamSpec>> params;
};

// FlatBuffers forbids starting a string, vector or table while another table is open, so the
// strings of each parameter are finished first, then its table, and the vector of offsets before
// the table that holds it. Moving a CreateString into an open table would trip the builder's
// nesting assertion.
flatbuffers::Offset<fb::AxsCfgCalcStepParamAll> buildParams(flatbuffers::FlatBufferBuilder& b,
                                                           const std::vector<ParamSpec>& params) {
  std::vector<flatbuffers::Offset<fb::AxsCfgCalcStepParam>> list;
  for (const auto& p : params) {
    const auto n = b.CreateString(p.name);
    // A null offset makes the generated Create function omit the field, so the reader gets a null
    // pointer here and not an empty string.
    const auto v = p.value ? b.CreateString(*p.value) : flatbuffers::Offset<flatbuffers::String>();
    const auto u = b.CreateString(p.unit);
    list.push_back(fb::CreateAxsCfgCalcStepParam(b, n, v, u));
  }
  return fb::CreateAxsCfgCalcStepParamAll(b, b.CreateVector(list));
}

// Builds the children first and the step table last, for the same nesting rule as buildParams.
// Fields that the spec leaves disengaged become null offsets and are missing from the buffer.
flatbuffers::Offset<fb::AxsCfgCalcStep> buildStep(flatbuffers::FlatBufferBuilder& b, const StepSpec& s) {
  const auto type = s.type ? b.CreateString(*s.type) : flatbuffers::Offset<flatbuffers::String>();
  // The null offset is spelled with its full type because both branches of the conditional must
  // have a common type. An engaged but empty list would still be written, as a vector with no
  // elements.
  const auto inputs = s.inputs ? b.CreateVectorOfStrings(*s.inputs)
                               : flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>();
  const auto params = s.params ? buildParams(b, *s.params) : flatbuffers::Offset<fb::AxsCfgCalcStepParamAll>();
  return fb::CreateAxsCfgCalcStep(b, s.id, type, inputs, params);
}

// The name in the table is given apart from the address of the request, so a test can send a table
// named Q to pipeline P. Steps go into the buffer in the order given, which need not be the order
// of their IDs.
dl::Variant pipelineValue(const std::optional<std::string>& name, const std::optional<std::vector<StepSpec>>& steps) {
  flatbuffers::FlatBufferBuilder b;
  // Stays a null offset when no steps are given, so the finished pipeline table then has no steps
  // field at all.
  flatbuffers::Offset<fb::AxsCfgCalcStepAll> all;
  if (steps) {
    std::vector<flatbuffers::Offset<fb::AxsCfgCalcStep>> list;
    for (const auto& s : *steps) list.push_back(buildStep(b, s));
    all = fb::CreateAxsCfgCalcStepAll(b, b.CreateVector(list));
  }
  const auto n = name ? b.CreateString(*name) : flatbuffers::Offset<flatbuffers::String>();
  b.Finish(fb::CreateAxsCfgCalcPipeline(b, n, all));
  return fbValue(b);
}

// The step table itself is the root of this buffer, the form a write to a single step node takes,
// whereas pipelineValue wraps its steps in a list inside a pipeline table.
dl::Variant stepValue(const StepSpec& s) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(buildStep(b, s));
  return fbValue(b);
}

// Makes a lone parameter the root of the buffer. buildParams can't serve here, since it returns
// the table around a whole list.
dl::Variant paramValue(const ParamSpec& p) {
  flatbuffers::FlatBufferBuilder b;
  const auto n = b.CreateString(p.name);
  const auto v = p.value ? b.CreateString(*p.value) : flatbuffers::Offset<flatbuffers::String>();
  const auto u = b.CreateString(p.unit);
  b.Finish(fb::CreateAxsCfgCalcStepParam(b, n, v, u));
  return fbValue(b);
}

const std::string PIPES = std::string(AXS) + "/calculation-pipeline";
std::string pipe(const std::string& name) { return PIPES + "/" + name; }
// The ID is text and not a number, so that tests can address segments such as "3x", " 3" or a
// number wider than 32 bits. step("P", "1") gives PIPES followed by "/P/steps/1".
std::string step(const std::string& p, const std::string& id) { return pipe(p) + "/steps/" + id; }

// Two steps: a factor on master 0 and a gear on the factor's output.
std::vector<StepSpec> twoSteps() {
  // The values are chosen to show the conversion on the way back: "master_0" reads as "MASTER_0"
  // and "2.5" as "2.500000". The input "1" of the second step is the ID of the first, so the two
  // IDs and that text must be changed together.
  return {StepSpec{1, "Factor_REF_POS", std::vector<std::string>{"master_0"},
                   std::vector<ParamSpec>{{"Factor", "2.5", ""}}},
          StepSpec{2, "GearIn_REF_POS", std::vector<std::string>{"1"},
                   std::vector<ParamSpec>{
                       {"RatioNumerator", "4", ""}, {"RatioDenominator", "1", ""}, {"FineAdjust", "0", ""}}}};
}

// Adds a second view of the pipelines: besides the requests through the nodes, the helpers reach
// the pipeline objects in the manager, so a test can check state, step count and lock without
// relying on the node under test.
class PipelineNodesTest : public CfgNodesTest {
 protected:
  // Tests dereference the result directly, so they must have created the pipeline beforehand;
  // lockIsFree alone checks for null.
  std::shared_ptr<ICalculationPipeline> find(const std::string& name) {
    return syncCfg->getPipelineMgr().findPipeline(name);
  }
  // Creates first and writes second, because a created pipeline has no steps yet. A failed ASSERT
  // here returns from this helper only: the calling test records the failure and goes on.
  void createWritten(const std::string& name) {
    ASSERT_EQ(create(PIPES, text(name)).result, dl::DL_OK);
    ASSERT_EQ(write(pipe(name), pipelineValue(name, twoSteps())).result, dl::DL_OK);
  }
  // The lock is free when an edit can take it at once.
  bool lockIsFree(const std::string& name) {
    // Probes by really taking the lock and giving it back, so the pipeline is left as it was
    // found. An unknown name counts as not free. The null check must stand before the lock call.
    auto p = find(name);
    if (p == nullptr || !p->lockForEdit()) return false;
    // Without this release the probe would keep the lock itself, and the next request of a table
    // test would run against a locked pipeline.
    p->releaseAfterEdit(pipe(name));
    return true;
  }
};

// One request of a table test and what it must be answered.
struct RequestCase {
  const char* what;
  // The request is stored as a callable and runs when the loop reaches it. Cases of one table thus
  // run in order, each against the state that the earlier ones left.
  std::function<Answer()> request;
  dl::DlResult result;
  std::string text;  // the start of the answer's text, for a refusal
};

// Compares the result of each case, and for refusals the start of the text, since the answers
// carry a tail such as " ,DLResult: DL_INVALID_ADDRESS". A text shorter than expected makes substr
// return what there is, so it fails the comparison without throwing. EXPECT lets the remaining
// cases run after a mismatch.
void expectAnswers(const std::vector<RequestCase>& cases) {
  for (const auto& c : cases) {
    const Answer a = c.request();
    EXPECT_EQ(a.result, c.result) << c.what;
    if (c.result != dl::DL_OK) {
      EXPECT_EQ(a.text().substr(0, c.text.size()), c.text) << c.what << ": " << a.text();
    }
  }
}

// Follows one pipeline from creation over write, read back and browse to its removal, and checks
// that the whole table, the single nodes and the collection agree on its content.
TEST_F(PipelineNodesTest, OnePipelineWriteEndToEnd) {
  ASSERT_EQ(create(PIPES, text("P1")).result, dl::DL_OK);
  const Answer empty = read(pipe("P1"));
  ASSERT_EQ(empty.result, dl::DL_OK);
  const auto* e = empty.table<fb::AxsCfgCalcPipeline>();
  ASSERT_NE(e, nullptr);
  // There are two levels: the field holds a list table, and that table holds the vector. A
  // pipeline without steps must answer both as present, with size 0, so a client needs no null
  // check to tell "no steps" from "no data".
  ASSERT_NE(e->steps(), nullptr);
  ASSERT_NE(e->steps()->steps(), nullptr);
  EXPECT_EQ(e->steps()->steps()->size(), 0u);

  const Answer written = write(pipe("P1"), pipelineValue("P1", twoSteps()));
  ASSERT_EQ(written.result, dl::DL_OK) << written.text();
  EXPECT_EQ(find("P1")->getState(), motion::sync::PIPELINE_VALID);

  const Answer back = read(pipe("P1"));
  ASSERT_EQ(back.result, dl::DL_OK);
  const auto* t = back.table<fb::AxsCfgCalcPipeline>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name()->str(), "P1");
  const auto* steps = t->steps()->steps();
  ASSERT_EQ(steps->size(), 2u);
  EXPECT_EQ(steps->Get(0)->id(), 1u);
  EXPECT_EQ(steps->Get(0)->type()->str(), "Factor_REF_POS");
  ASSERT_EQ(steps->Get(0)->inputs()->size(), 1u);
  // The text sent was "master_0". The answer is made from the parsed input and not from the stored
  // text, hence the upper case.
  EXPECT_EQ(steps->Get(0)->inputs()->Get(0)->str(), "MASTER_0");
  const auto* p0 = steps->Get(0)->parameter()->params();
  // The step has further parameters besides Factor, so the loop searches by name. The flag makes
  // the test fail if Factor is missing, which the loop alone would let pass.
  bool sawFactor = false;
  for (const auto* p : *p0) {
    if (p->name()->str() == "Factor") {
      sawFactor = true;
      // Floating point values come back with six decimals, so "2.5" returns as "2.500000"; the
      // integer RatioNumerator further down returns as plain "4".
      EXPECT_EQ(p->value()->str(), "2.500000");
      ASSERT_NE(p->unit(), nullptr);
    }
  }
  EXPECT_TRUE(sawFactor);
  EXPECT_EQ(steps->Get(1)->id(), 2u);
  EXPECT_EQ(steps->Get(1)->inputs()->Get(0)->str(), "1");
  for (const auto* p : *steps->Get(1)->parameter()->params()) {
    if (p->name()->str() == "RatioNumerator") {
      EXPECT_EQ(p->value()->str(), "4");
    }
  }

  // The single nodes below show the same pipeline.
  EXPECT_EQ(read(step("P1", "2") + "/type").value.getString(), std::string("GearIn_REF_POS"));
  EXPECT_EQ(read(step("P1", "1") + "/inputs").strings(), std::vector<std::string>{"MASTER_0"});
  EXPECT_EQ(browse(pipe("P1") + "/steps").strings(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(browse(PIPES).strings(), std::vector<std::string>{"P1"});
  const Answer all = read(PIPES);
  ASSERT_EQ(all.result, dl::DL_OK);
  ASSERT_NE(all.table<fb::AxsCfgCalcPipelineAll>(), nullptr);
  EXPECT_EQ(all.table<fb::AxsCfgCalcPipelineAll>()->pipelines()->size(), 1u);

  ASSERT_EQ(remove(pipe("P1")).result, dl::DL_OK);
  const Answer gone = read(pipe("P1"));
  EXPECT_EQ(gone.result, dl::DL_INVALID_ADDRESS);
  // The full text is compared here, tail included, which fixes the format of the refusals that the
  // table tests compare by prefix.
  EXPECT_EQ(gone.text(), "Could not find pipeline P1 ,DLResult: DL_INVALID_ADDRESS");
  EXPECT_EQ(gone.mainCode(), 0x090F0504u);
}

// Covers the rules for names (64 characters pass and 65 don't; '-' and '_' are allowed, but not in
// first place) and the order of the checks. At the unknown axis a missing value is reported as
// missing data, and only a request with a good value gets as far as "object not found".
TEST_F(PipelineNodesTest, CreateRefusals) {
  const std::string name64(64, 'a');
  struct Case {
    std::string address;
    std::optional<dl::Variant> value;
    dl::DlResult result;
    std::string text;
  };
  // Must run before the table, whose "Taken" case expects the name to exist already. The name then
  // also appears in the final list.
  ASSERT_EQ(create(PIPES, text("Taken")).result, dl::DL_OK);
  // The name "a%sb" has to come back unchanged in the refusal: client text must not be interpreted
  // as a format string on its way into the message.
  const std::vector<Case> cases = {
      {PIPES, text(name64), dl::DL_OK, ""},
      {PIPES, text("a-b_9"), dl::DL_OK, ""},
      {PIPES, text(std::string(65, 'a')), dl::DL_INVALID_VALUE, "Invalid pipeline name " + std::string(65, 'a')},
      {PIPES, text(""), dl::DL_INVALID_VALUE, "Invalid pipeline name "},
      {PIPES, text("_x"), dl::DL_INVALID_VALUE, "Invalid pipeline name _x"},
      {PIPES, text("-x"), dl::DL_INVALID_VALUE, "Invalid pipeline name -x"},
      {PIPES, text("a b"), dl::DL_INVALID_VALUE, "Invalid pipeline name a b"},
      {PIPES, text("a%sb"), dl::DL_INVALID_VALUE, "Invalid pipeline name a%sb"},
      {PIPES, text("Taken"), dl::DL_INVALID_VALUE, "Pipeline Taken already exists"},
      {PIPES, std::nullopt, dl::DL_INVALID_VALUE, "No data given when creating pipeline in " + PIPES},
      {"motion/axs/Nope/cfg/functions/coupling/sync-motion/calculation-pipeline", std::nullopt, dl::DL_INVALID_VALUE,
       "No data given when creating pipeline in motion/axs/Nope/cfg/functions/coupling/sync-motion/calculation-pipeline"},
      {PIPES, texts({"x"}), dl::DL_TYPE_MISMATCH,
       "Invalid data type given (expected strings) when creating pipeline in " + PIPES},
      {"motion/axs/Nope/cfg/functions/coupling/sync-motion/calculation-pipeline", text("Q"), dl::DL_INVALID_ADDRESS,
       "object not found at address motion/axs/Nope/cfg/functions/coupling/sync-motion/calculation-pipeline"},
      {"motion/axs/K1/cfg/functions/coupling/sync-motion/calculation-pipeline", text("Q"), dl::DL_INVALID_HANDLE,
       "Invalid external configuration interface"},
  };
  for (const auto& c : cases) {
    // A case without a value sends a default constructed Variant, which the nodes answer as "No
    // data given".
    const Answer a = c.value ? create(c.address, *c.value) : create(c.address, dl::Variant());
    EXPECT_EQ(a.result, c.result) << c.text;
    if (c.result != dl::DL_OK) {
      EXPECT_EQ(a.text().substr(0, c.text.size()), c.text);
    }
  }
  std::vector<std::string> names;
  syncCfg->getPipelineMgr().getPipelineNames(names);
  // The list comes in byte order, not in order of creation: 'T' sorts before 'a', and '-' before a
  // second 'a'. Comparing the whole list also proves that none of the refused names left an entry.
  EXPECT_EQ(names, (std::vector<std::string>{"Taken", "a-b_9", name64}));
}

// These refusals concern the value as a whole: missing, of the wrong type, malformed, without name
// or steps, or named differently from the address. They come before the old steps are touched,
// unlike a bad step inside a well formed table, which the next test covers.
TEST_F(PipelineNodesTest, PipelineWriteRefusalsKeepStepsAndGiveTheLockBack) {
  createWritten("P");
  flatbuffers::FlatBufferBuilder deep;
  struct Case {
    const char* what;
    dl::Variant value;
    dl::DlResult result;
    // The main code tells a malformed buffer from the other refusals: the two raw byte cases
    // expect a code of their own, the rest share one.
    std::uint32_t mainCode;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"no value", dl::Variant(), dl::DL_INVALID_VALUE, 0x090F0051, "No data given when writing pipeline P"},
      {"string", text("x"), dl::DL_TYPE_MISMATCH, 0x090F0051,
       "Invalid data type given (expected flatbuffer) when writing pipeline P"},
      {"offset outside", rawBytes({0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0}), dl::DL_INVALID_VALUE, 0x090F0FFC,
       "Invalid flatbuffer given when writing pipeline P"},
      {"truncated", rawBytes({0x0C, 0, 0, 0, 0x04, 0x00}), dl::DL_INVALID_VALUE, 0x090F0FFC,
       "Invalid flatbuffer given when writing pipeline P"},
      {"no name", pipelineValue(std::nullopt, twoSteps()), dl::DL_INVALID_VALUE, 0x090F0051,
       "No pipeline name is given"},
      {"no steps", pipelineValue("P", std::nullopt), dl::DL_INVALID_VALUE, 0x090F0051,
       "No pipeline steps data is given"},
      {"other name", pipelineValue("Q", twoSteps()), dl::DL_INVALID_VALUE, 0x090F0051,
       "Pipeline name conflict, input:Q, expect:P"},
  };
  for (const auto& c : cases) {
    const Answer a = write(pipe("P"), c.value);
    EXPECT_EQ(a.result, c.result) << c.what;
    EXPECT_EQ(a.mainCode(), c.mainCode) << c.what;
    EXPECT_EQ(a.text().substr(0, c.text.size()), c.text) << c.what;
    // Both steps of createWritten must survive every case. A write that cleared the pipeline
    // before checking its value would show 0 here.
    EXPECT_EQ(find("P")->browse().size(), 2u) << c.what;
    // Checked in each round, because a lock kept by one refusal would otherwise change the answer
    // of the next case and blame the wrong one.
    EXPECT_TRUE(lockIsFree("P")) << c.what;
  }
}

// Once name and step list are accepted, the old steps are dropped and the new ones added one by
// one until the first bad one. There is no roll back: the steps before the bad one stay, and the
// previous content is gone.
TEST_F(PipelineNodesTest, StepsOfAFailedPipelineWriteStopAtTheFirstBadStep) {
  ASSERT_EQ(create(PIPES, text("P")).result, dl::DL_OK);
  struct Case {
    const char* what;
    std::vector<StepSpec> steps;
    std::string reason;
    std::size_t stepsLeft;
  };
  // The first case sends one good step and one without a type, so 1 step is left. The second case
  // fails on its only step and leaves 0, which shows that the step kept from the first case was
  // dropped. A step with an unknown parameter isn't kept either, although its type is valid.
  const std::vector<Case> cases = {
      {"second without type", {twoSteps()[0], StepSpec{2, std::nullopt, {}, {}}}, "No input type is given", 1},
      {"id zero", {StepSpec{0, "Factor_REF_POS", {}, {}}}, "No input step ID is given", 0},
      {"unknown type", {StepSpec{3, "Nope", {}, {}}}, "create step error, Type 'Nope'", 0},
      {"too many inputs", {StepSpec{3, "Factor_REF_POS", std::vector<std::string>{"1", "2"}, {}}},
       "input data error, ", 0},
      {"unknown parameter", {StepSpec{3, "Factor_REF_POS", {}, std::vector<ParamSpec>{{"Nope", "1", ""}}}},
       "write parameter error, Can't find parameter:Nope", 0},
      {"id beyond the step range", {StepSpec{70000, "Factor_REF_POS", {}, {}}}, "Max. calcStep ID: 65535; found 70000",
       0},
      // 65536 is the code of master input 0: such a step would feed the inputs that read MASTER_0.
      {"id of the first master input", {StepSpec{65536, "Factor_REF_POS", {}, {}}},
       "Max. calcStep ID: 65535; found 65536", 0},
  };
  for (const auto& c : cases) {
    const Answer a = write(pipe("P"), pipelineValue("P", c.steps));
    EXPECT_EQ(a.result, dl::DL_INVALID_VALUE) << c.what;
    // The first 25 characters are the fixed head of the message. The reason is then searched for
    // anywhere in the text, so whatever stands between the two is left open.
    EXPECT_EQ(a.text().substr(0, 25), "Write pipeline P error, r") << c.what;
    EXPECT_NE(a.text().find("reason:" + c.reason), std::string::npos) << c.what << ": " << a.text();
    EXPECT_EQ(find("P")->browse().size(), c.stepsLeft) << c.what;
    EXPECT_TRUE(lockIsFree("P")) << c.what;
  }
}

// Sends the same edits to a running pipeline R and a built-in pipeline B. Both must refuse all of
// them, with different results: the operation mode for R, an invalid value for B. Reading stays
// possible for B, and R becomes editable again after its run.
TEST_F(PipelineNodesTest, EditsAreRefusedForBuiltInAndRunningPipelines) {
  // The argument true marks the pipeline as built-in. It is added to the manager directly and has
  // no steps.
  auto builtIn = std::make_shared<CalculationPipeline>(true);
  ASSERT_TRUE(syncCfg->getPipelineMgr().addPipeline("B", builtIn));
  createWritten("R");
  auto running = find("R");
  // The lock for running must be taken after createWritten, since the write in there would be
  // refused otherwise. It is held until releaseAfterRun near the end of the test.
  ASSERT_EQ(running->lockForRun(), 0x00720000u);

  struct Case {
    const char* what;
    std::function<Answer()> request;
  };
  // Builds the table for one pipeline name. The callables copy p, because the reference would
  // dangle: they run in the loop, after the string made from the literal at the call is gone. The
  // case without a value shows the order of checks: R answers "in use" and not "No data given".
  const auto edits = [&](const std::string& p) {
    return std::vector<Case>{
        {"pipeline", [&, p] { return write(pipe(p), pipelineValue(p, twoSteps())); }},
        {"pipeline without value", [&, p] { return write(pipe(p), dl::Variant()); }},
        {"step create", [&, p] { return create(pipe(p) + "/steps", text("Factor_REF_POS")); }},
        {"step write", [&, p] { return write(step(p, "1"), stepValue(twoSteps()[0])); }},
        {"inputs", [&, p] { return write(step(p, "1") + "/inputs", texts({"MASTER_1"})); }},
        {"parameter", [&, p] { return write(step(p, "1") + "/parameter/Factor", paramValue({"Factor", "3", ""})); }},
        {"parameters", [&, p] { return write(step(p, "1") + "/parameter", dl::Variant()); }},
        {"step remove", [&, p] { return remove(step(p, "1")); }},
        {"pipeline remove", [&, p] { return remove(pipe(p)); }},
    };
  };
  // A remove brings no answer value to the client: its result alone.
  const auto isRemove = [](const char* what) { return std::string(what).find("remove") != std::string::npos; };
  for (const auto& c : edits("R")) {
    const Answer a = c.request();
    // Stands before the check for removes, so that their result is compared too; for these only
    // the text and the detail code are passed over.
    EXPECT_EQ(a.result, dl::DL_INVALID_OPERATION_MODE) << c.what;
    if (isRemove(c.what)) continue;
    EXPECT_EQ(a.text(), "Pipeline is in use and cannot be edited, pipeline name R ,DLResult: DL_INVALID_OPERATION_MODE")
        << c.what;
    EXPECT_EQ(a.detailCode(), 0x0C570100u) << c.what;
  }
  // After all refusals the run lock must still be held and both steps be present: a refused edit
  // may neither release the lock of the run nor remove anything.
  EXPECT_EQ(running->getState(), motion::sync::PIPELINE_LOCKED_FOR_RUN);
  EXPECT_EQ(running->browse().size(), 2u);
  // Pipeline B has no step 1, yet the requests on that step are refused for the built-in pipeline:
  // this check comes before the search for the step.
  for (const auto& c : edits("B")) {
    const Answer a = c.request();
    EXPECT_EQ(a.result, dl::DL_INVALID_VALUE) << c.what;
    if (isRemove(c.what)) continue;
    EXPECT_EQ(a.text().substr(0, 37), "Can not modify the built-in pipeline ") << c.what;
  }
  EXPECT_EQ(read(pipe("B")).result, dl::DL_OK);

  // Once the run ends, the same edit goes through.
  running->releaseAfterRun();
  EXPECT_EQ(write(step("R", "1") + "/parameter/Factor", paramValue({"Factor", "3", ""})).result, dl::DL_OK);
  EXPECT_EQ(write(pipe("R"), pipelineValue("R", twoSteps())).result, dl::DL_OK);
  EXPECT_EQ(running->getState(), motion::sync::PIPELINE_VALID);
}

// Covers how step IDs are assigned, ordered and matched. Creating a step takes the type name as
// value and lets the server choose the ID; writing a step takes the ID from the address and
// refuses a table that names another one.
TEST_F(PipelineNodesTest, StepNodeCreateWriteAndAddresses) {
  ASSERT_EQ(create(PIPES, text("P")).result, dl::DL_OK);
  ASSERT_EQ(create(pipe("P") + "/steps", text("Factor_REF_POS")).result, dl::DL_OK);
  ASSERT_EQ(write(step("P", "1"), stepValue({5, "Factor_REF_POS", std::vector<std::string>{"MASTER_0"}, {}}))
                .result,
            dl::DL_INVALID_VALUE);  // id 5 written to step 1
  // The IDs are sent as 5, 1, 3 on purpose: the pipeline accepts them in any order, and browse
  // lists them in ascending order. The write also replaces the step 1 created above.
  ASSERT_EQ(write(pipe("P"), pipelineValue("P", std::vector<StepSpec>{StepSpec{5, "Factor_REF_POS", {}, {}},
                                                                    StepSpec{1, "Factor_REF_POS", {}, {}},
                                                                    StepSpec{3, "Factor_REF_POS", {}, {}}}))
                .result,
            dl::DL_OK);
  EXPECT_EQ(browse(pipe("P") + "/steps").strings(), (std::vector<std::string>{"1", "3", "5"}));
  // With 1, 3 and 5 in use the new step gets 6, one past the highest ID. The gaps at 2 and 4 are
  // not filled here.
  ASSERT_EQ(create(pipe("P") + "/steps", text("Factor_REF_POS")).result, dl::DL_OK);
  EXPECT_EQ(browse(pipe("P") + "/steps").strings(), (std::vector<std::string>{"1", "3", "5", "6"}));
  // A step created by type alone has no source yet, and its input reads as the text "NOT SET", not
  // as an empty list.
  EXPECT_EQ(read(step("P", "6") + "/inputs").strings(), std::vector<std::string>{"NOT SET"});

  // Apart from one read, all of these are refusals. The step segment may start with a blank (" 3"
  // finds step 3) but must not end in letters ("3x" is not found). Two unreadable inputs give one
  // message, which quotes the first text and counts both.
  expectAnswers({
      {"unknown type", [&] { return create(pipe("P") + "/steps", text("Nope")); }, dl::DL_INVALID_VALUE,
       "Create step Nope error in pipeline P, reason:Type 'Nope'"},
      {"create without value", [&] { return create(pipe("P") + "/steps", dl::Variant()); }, dl::DL_INVALID_VALUE,
       "No data given when creating step in pipeline P"},
      {"id conflict", [&] { return write(step("P", "3"), stepValue({4, "Factor_REF_POS", {}, {}})); },
       dl::DL_INVALID_VALUE, "Input step ID is 4, expect 3"},
      {"write string", [&] { return write(step("P", "3"), text("x")); }, dl::DL_TYPE_MISMATCH,
       "Invalid data type given (expected flatbuffer) when writing step in pipeline P, step 3"},
      {"write garbage", [&] { return write(step("P", "3"), rawBytes({0x40, 0, 0, 0, 1, 2, 3, 4})); },
       dl::DL_INVALID_VALUE, "Invalid flatbuffer given when writing step in pipeline P"},
      {"trailing letters", [&] { return read(step("P", "3x")); }, dl::DL_INVALID_ADDRESS,
       "Could not get calculation step 3x"},
      {"missing step", [&] { return read(step("P", "7")); }, dl::DL_INVALID_ADDRESS, "Could not get calculation step 7"},
      {"blank and digit", [&] { return read(step("P", " 3") + "/type"); }, dl::DL_OK, ""},
      {"too many inputs",
       [&] { return write(step("P", "3"), stepValue({3, "Factor_REF_POS", std::vector<std::string>{"1", "2"}, {}})); },
       dl::DL_INVALID_VALUE, "Write step Factor_REF_POS to pipeline P error, reason:input data error, "},
      {"two bad inputs",
       [&] { return write(step("P", "3"), stepValue({3, "Factor_REF_POS", std::vector<std::string>{"y", "z"}, {}})); },
       dl::DL_INVALID_VALUE,
       "Write step Factor_REF_POS to pipeline P error, reason:input data error, Expected number as input; found "
       "'y'... (total failed:2)"},
      {"unknown pipeline", [&] { return read(step("Q", "1")); }, dl::DL_INVALID_ADDRESS, "Could not find pipeline Q"},
      {"collection write", [&] { return write(pipe("P") + "/steps", text("x")); }, dl::DL_UNSUPPORTED,
       "not implemented"},
  });
  // The list must equal the one before the table: no refused create added a step and no refused
  // write removed one.
  EXPECT_EQ(browse(pipe("P") + "/steps").strings(), (std::vector<std::string>{"1", "3", "5", "6"}));

  // A write replaces the whole step: a new type under the same ID.
  ASSERT_EQ(write(step("P", "3"), stepValue({0, "GearIn_REF_POS", std::vector<std::string>{"master_2"}, {}})).result,
            dl::DL_OK);
  // The table carried ID 0, which a write to a step node accepts and takes as the step of the
  // address. Inside a pipeline write the same 0 is refused, because there no address could supply
  // the ID.
  EXPECT_EQ(read(step("P", "3") + "/type").value.getString(), std::string("GearIn_REF_POS"));
  EXPECT_EQ(read(step("P", "3") + "/inputs").strings(), std::vector<std::string>{"MASTER_2"});
  ASSERT_EQ(remove(step("P", "3")).result, dl::DL_OK);
  // The remaining steps keep their IDs after a removal; they are not renumbered, so inputs that
  // refer to them by ID stay valid.
  EXPECT_EQ(browse(pipe("P") + "/steps").strings(), (std::vector<std::string>{"1", "5", "6"}));
}

// The step segment is read as strtol reads it and cut to 32 bits.
TEST_F(PipelineNodesTest, StepSegmentsAreCutTo32Bits) {
  ASSERT_EQ(create(PIPES, text("P")).result, dl::DL_OK);
  ASSERT_EQ(write(pipe("P"), pipelineValue("P", std::vector<StepSpec>{StepSpec{3, "Factor_REF_POS", {}, {}}})).result,
            dl::DL_OK);
  // 4294967299 is 2^32 + 3, so the cut to 32 bits leaves 3 and the request reaches step 3. This
  // expectation needs a long of more than 32 bits; with a 32-bit long strtol would already stop at
  // its maximum.
  EXPECT_EQ(read(step("P", "4294967299") + "/type").value.getString(), std::string("Factor_REF_POS"));
  // Twenty digits exceed a 64-bit long. strtol then returns LONG_MAX, whose low 32 bits are all
  // ones, and no step has that ID. The refusal quotes the segment as the client sent it.
  expectAnswers({
      {"beyond long", [&] { return read(step("P", "99999999999999999999") + "/type"); }, dl::DL_INVALID_ADDRESS,
       "Could not get calculation step 99999999999999999999"},
  });
}

// A write of inputs parses each text of the list, ignoring case. It succeeds if the usable texts
// fit the step, and otherwise leaves the stored input as it was.
TEST_F(PipelineNodesTest, InputsNodeParsesEveryTextAndCountsTheRefusals) {
  ASSERT_EQ(create(PIPES, text("P")).result, dl::DL_OK);
  ASSERT_EQ(create(pipe("P") + "/steps", text("Factor_REF_POS")).result, dl::DL_OK);
  const std::string inputs = step("P", "1") + "/inputs";
  struct Case {
    std::vector<std::string> texts;
    dl::DlResult result;
    std::string stored;  // or the text of the refusal
  };
  const std::string head = "Input data error in pipeline P, step 1, reason:";
  // {"x", "MASTER_9"} succeeds because one readable text is enough for a step with one input, and
  // x is passed over. {"y", "z"} has none, hence the count of 2. Master inputs run from 0 to 9, so
  // MASTER_10 is the first one outside, as 65536 is for step IDs. An empty list is refused as
  // well.
  const std::vector<Case> cases = {
      {{"not set"}, dl::DL_OK, "NOT SET"},
      {{"master_0"}, dl::DL_OK, "MASTER_0"},
      {{"x", "MASTER_9"}, dl::DL_OK, "MASTER_9"},
      {{"1", "2"}, dl::DL_INVALID_VALUE, head},
      {{"y", "z"}, dl::DL_INVALID_VALUE, head + "Expected number as input; found 'y'... (total failed:2)"},
      {{"MASTER_10"}, dl::DL_INVALID_VALUE, head + "Max. master inputs: 10; found 10"},
      {{"65536"}, dl::DL_INVALID_VALUE, head + "Max. calcStep ID: 65535; found 65536"},
      {{"99999999999999999999999"}, dl::DL_INVALID_VALUE, head},
      {{}, dl::DL_INVALID_VALUE, head},
  };
  for (const auto& c : cases) {
    const Answer a = write(inputs, texts(c.texts));
    EXPECT_EQ(a.result, c.result) << c.stored;
    if (c.result == dl::DL_OK) {
      EXPECT_EQ(read(inputs).strings(), std::vector<std::string>{c.stored});
    } else {
      EXPECT_EQ(a.text().substr(0, c.stored.size()), c.stored) << a.text();
      // MASTER_9 comes from the last accepted case, so this line depends on the order of the
      // table: an accepted case placed after it would change the value that the refusals must
      // preserve.
      EXPECT_EQ(read(inputs).strings(), std::vector<std::string>{"MASTER_9"});
    }
  }
  // The node expects an array of strings; a single string is the wrong type even if its text is a
  // valid input.
  EXPECT_EQ(write(inputs, text("MASTER_1")).result, dl::DL_TYPE_MISMATCH);
  EXPECT_TRUE(lockIsFree("P"));
}

// Shows how parameter texts are converted for a floating point and an integer parameter, and that
// refused writes leave the last good value in place.
TEST_F(PipelineNodesTest, ParameterTextsByKindAndRefusals) {
  ASSERT_EQ(create(PIPES, text("P")).result, dl::DL_OK);
  ASSERT_EQ(write(pipe("P"), pipelineValue("P", twoSteps())).result, dl::DL_OK);
  const std::string factor = step("P", "1") + "/parameter/Factor";
  const std::string ratio = step("P", "2") + "/parameter/RatioNumerator";
  struct Case {
    std::string address;
    ParamSpec value;
    std::string readBack;
  };
  // Parsing skips leading blanks and stops at the first character that doesn't fit: "  2.5e3xyz"
  // gives 2500, "12abc" gives 12, and "1.9" as an integer gives 1. Six decimals make 1e-7 read as
  // "0.000000". The cases build on each other: the last one reads 1 at RatioNumerator because the
  // case before it stored that.
  const std::vector<Case> good = {
      {factor, {"Factor", "0.1", ""}, "0.100000"},
      {factor, {"Factor", "1e-7", ""}, "0.000000"},
      {factor, {"Factor", "  2.5e3xyz", ""}, "2500.000000"},
      {ratio, {"RatioNumerator", "12abc", ""}, "12"},
      {ratio, {"RatioNumerator", "-42", ""}, "-42"},
      {ratio, {"RatioNumerator", "1.9", ""}, "1"},
      // The table's name selects the parameter, not the address.
      {ratio, {"RatioDenominator", "7", ""}, "1"},
  };
  for (const auto& c : good) {
    ASSERT_EQ(write(c.address, paramValue(c.value)).result, dl::DL_OK) << c.value.value.value_or("");
    const Answer a = read(c.address);
    ASSERT_EQ(a.result, dl::DL_OK);
    const auto* t = a.table<fb::AxsCfgCalcStepParam>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->value()->str(), c.readBack);
    ASSERT_NE(t->unit(), nullptr);
    EXPECT_EQ(t->unit()->str(), "");
  }
  // The other half of the last case: the 7 sent to the address of RatioNumerator went to
  // RatioDenominator, the name inside the table.
  EXPECT_EQ(read(step("P", "2") + "/parameter/RatioDenominator").table<fb::AxsCfgCalcStepParam>()->value()->str(),
            "7");

  struct Bad {
    std::string address;
    dl::Variant value;
    dl::DlResult result;
    std::string text;
  };
  // A unit the parameter doesn't accept is refused with an empty reason, so the expected text runs
  // on into the tail. The last case names a parameter that doesn't exist but sends no value, and
  // the missing value is what gets reported: it is checked before the name.
  const std::vector<Bad> bad = {
      {factor, paramValue({"Factor", std::nullopt, ""}), dl::DL_INVALID_VALUE,
       "Parse parameter error in P, reason:Parameter data incomplete"},
      {factor, paramValue({"Nope", "1", ""}), dl::DL_INVALID_VALUE, "Parse parameter error in P, reason:Can't find parameter:Nope"},
      {factor, paramValue({"Factor", "1", "MM"}), dl::DL_INVALID_VALUE, "Parse parameter error in P, reason: ,DLResult"},
      {factor, text("3"), dl::DL_TYPE_MISMATCH,
       "Invalid data type given (expected flatbuffer) when writing parameter in pipeline P, step 1"},
      {step("P", "1") + "/parameter/Nope", dl::Variant(), dl::DL_INVALID_VALUE,
       "No data given when writing parameter in pipeline P, step 1"},
  };
  for (const auto& c : bad) {
    const Answer a = write(c.address, c.value);
    EXPECT_EQ(a.result, c.result) << c.text;
    EXPECT_EQ(a.text().substr(0, c.text.size()), c.text) << a.text();
  }
  // 2500 is the last accepted Factor value. Two of the refused writes carried a "1" for a
  // parameter, so a value applied before its refusal would show here.
  EXPECT_EQ(read(factor).table<fb::AxsCfgCalcStepParam>()->value()->str(), "2500.000000");
  const Answer missing = read(step("P", "1") + "/parameter/Nope");
  EXPECT_EQ(missing.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(missing.text().substr(0, 27), "Can't find parameter Nope ,");
  // Reading a parameter takes no argument, so a read that carries one is refused although the
  // address exists.
  const Answer withArg = readWith(factor, text("x"));
  EXPECT_EQ(withArg.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(browse(step("P", "1") + "/parameter").strings(), (std::vector<std::string>{"Factor", "FactorDLIdx"}));
  EXPECT_TRUE(lockIsFree("P"));
}

// Writing the parameter collection checks the complete list before it stores anything, in contrast
// to a pipeline write, which keeps the steps before the bad one.
TEST_F(PipelineNodesTest, AllParametersWriteIsWholeOrNothing) {
  ASSERT_EQ(create(PIPES, text("P")).result, dl::DL_OK);
  ASSERT_EQ(write(pipe("P"), pipelineValue("P", twoSteps())).result, dl::DL_OK);
  const std::string all = step("P", "1") + "/parameter";
  // Without params the table is finished with no vector in it, which is a valid buffer and a
  // different case from a missing value.
  auto allValue = [](std::optional<std::vector<ParamSpec>> params) {
    flatbuffers::FlatBufferBuilder b;
    if (params) {
      b.Finish(buildParams(b, *params));
    } else {
      b.Finish(fb::CreateAxsCfgCalcStepParamAll(b));
    }
    return fbValue(b);
  };
  // Reads through the node each time. str() copies the text out while the temporary answer is
  // still alive; returning the FlatBuffers string pointer would leave it pointing into a destroyed
  // buffer.
  auto factorText = [&] {
    return read(step("P", "1") + "/parameter/Factor").table<fb::AxsCfgCalcStepParam>()->value()->str();
  };
  // A table without a parameter list is accepted and changes nothing: Factor keeps the 2.5 from
  // twoSteps.
  EXPECT_EQ(write(all, allValue(std::nullopt)).result, dl::DL_OK);
  EXPECT_EQ(factorText(), "2.500000");
  // The same parameter may appear twice; the later entry wins, so 1 followed by 2 reads as
  // "2.000000".
  EXPECT_EQ(write(all, allValue(std::vector<ParamSpec>{{"Factor", "1", ""}, {"Factor", "2", ""}})).result, dl::DL_OK);
  EXPECT_EQ(factorText(), "2.000000");
  // The first entry is valid by itself, but the second fails. Factor must still read 2 afterwards
  // and not 5.
  const Answer second = write(all, allValue(std::vector<ParamSpec>{{"Factor", "5", ""}, {"Nope", "1", ""}}));
  EXPECT_EQ(second.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(second.text().substr(0, 56), "Parse parameter error in P, reason:Can't find parameter:");
  EXPECT_EQ(factorText(), "2.000000");
  // Both names exist in this step type, yet the list is refused, and the 5 for Factor is not
  // stored.
  const Answer both = write(all, allValue(std::vector<ParamSpec>{{"Factor", "5", ""}, {"FactorDLIdx", "1", ""}}));
  EXPECT_EQ(both.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(factorText(), "2.000000");
  const Answer allRead = read(all);
  ASSERT_NE(allRead.table<fb::AxsCfgCalcStepParamAll>(), nullptr);
  EXPECT_EQ(allRead.table<fb::AxsCfgCalcStepParamAll>()->params()->size(), 2u);
}

// Checks the listing of all pipelines, empty and filled, and which refusal wins when a request has
// more than one thing wrong with it.
TEST_F(PipelineNodesTest, CollectionsAndOrderOfChecks) {
  // An axis without pipelines reads as an empty vector, present.
  const Answer none = read(PIPES);
  ASSERT_EQ(none.result, dl::DL_OK) << none.text();
  const auto* empty = none.table<fb::AxsCfgCalcPipelineAll>();
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(empty->pipelines(), nullptr);
  EXPECT_EQ(empty->pipelines()->size(), 0u);

  createWritten("a");
  createWritten("B");
  ASSERT_TRUE(syncCfg->getPipelineMgr().addPipeline("C", std::make_shared<CalculationPipeline>(true)));
  // The table points into the answer's buffer: the answer must outlive it.
  const Answer listed = read(PIPES);
  const auto* all = listed.table<fb::AxsCfgCalcPipelineAll>();
  ASSERT_NE(all, nullptr);
  ASSERT_NE(all->pipelines(), nullptr);
  std::vector<std::string> names;
  for (const auto* p : *all->pipelines()) names.push_back(p->name()->str());
  // Byte order puts upper case before lower case, so B and C precede a, although a was created
  // first. The built-in pipeline C is listed like the others.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "a"}));
  EXPECT_EQ(browse(PIPES).strings(), names);

  const std::string factor = step("a", "1") + "/parameter/Factor";
  // Each request with two possible refusals fixes which check comes first: a missing parameter is
  // reported before an unexpected argument, and a built-in pipeline before a missing step (C has
  // no step 9) or an empty input list.
  expectAnswers({
      {"read of a parameter with an argument", [&] { return readWith(factor, text("x")); }, dl::DL_INVALID_VALUE,
       "An argument was specified while reading a step parameter, but no arguments were expected"},
      {"read of a missing parameter with an argument",
       [&] { return readWith(step("a", "1") + "/parameter/Nope", text("x")); }, dl::DL_INVALID_ADDRESS,
       "Can't find parameter Nope"},
      {"built-in pipeline before the step", [&] { return write(step("C", "9"), stepValue(twoSteps()[0])); },
       dl::DL_INVALID_VALUE, "Can not modify the built-in pipeline C"},
      {"built-in inputs before the step", [&] { return write(step("C", "9") + "/inputs", texts({})); },
       dl::DL_INVALID_VALUE, "Can not modify the built-in pipeline C"},
      {"pipeline write without value", [&] { return write(pipe("a"), dl::Variant()); }, dl::DL_INVALID_VALUE,
       "No data given when writing pipeline a"},
      {"write at the pipelines collection", [&] { return write(PIPES, text("x")); }, dl::DL_UNSUPPORTED,
       "not implemented"},
      {"read of a step type of a built-in pipeline's missing step", [&] { return read(step("C", "1") + "/type"); },
       dl::DL_INVALID_ADDRESS, "Could not get calculation step 1"},
  });
  // The collection itself can't be removed. The checks after it confirm that pipeline a still has
  // its two steps and a free lock.
  EXPECT_EQ(remove(PIPES).result, dl::DL_UNSUPPORTED);
  EXPECT_EQ(find("a")->browse().size(), 2u);
  EXPECT_TRUE(lockIsFree("a"));
}

// A copy whose clone failed keeps the name without a pipeline: the read of
// all pipelines answers the others and does not follow the empty entry.
TEST_F(PipelineNodesTest, ReadOfAllPipelinesPassesAnEntryWithoutPipeline) {
  createWritten("a");
  // The manager accepts a name with a null pipeline, which sets up the entry that the read has to
  // pass over.
  ASSERT_TRUE(syncCfg->getPipelineMgr().addPipeline("Lost", nullptr));
  const Answer listed = read(PIPES);
  ASSERT_EQ(listed.result, dl::DL_OK) << listed.text();
  const auto* all = listed.table<fb::AxsCfgCalcPipelineAll>();
  ASSERT_NE(all, nullptr);
  ASSERT_NE(all->pipelines(), nullptr);
  // Two names are registered but one pipeline is answered: the null entry is left out and does not
  // appear as a table without content.
  ASSERT_EQ(all->pipelines()->size(), 1u);
  EXPECT_EQ(all->pipelines()->Get(0)->name()->str(), "a");
}

TEST_F(PipelineNodesTest, ACreateThatFindsNoFreeStepIdIsRefused) {
  ASSERT_EQ(create(PIPES, text("Full")).result, dl::DL_OK);
  auto full = find("Full");
  // The steps are added on the object itself under one edit lock, which avoids a separate request
  // for each ID.
  ASSERT_TRUE(full->lockForEdit());
  // Starts at 1, since 0 stands for no ID, and includes the maximum. The counter is 32 bits wide
  // because the refusals name 65535 as the largest ID: a 16-bit counter would wrap to 0 there and
  // the loop would never end.
  for (std::uint32_t id = 1; id <= motion::sync::MAX_STEP_ID; ++id) {
    ASSERT_EQ(full->addCalcStep(sync_test::makeStep("Factor_REF_POS"), {motion::sync::INPUT_NOT_SET}, id),
              motion::sync::result::OK);
  }
  // Must come before the create request, which needs the edit lock itself; otherwise the refusal
  // would not be about the missing ID.
  full->releaseAfterEdit(pipe("Full"));
  // Every step ID below the master inputs is taken: the step cannot be
  // added, and the client is told so.
  const Answer a = create(pipe("Full") + "/steps", text("Factor_REF_POS"));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(a.text().substr(0, 50), "Create step Factor_REF_POS error in pipeline Full,");
  // The refused create must neither add a step nor replace one of those present, and it must give
  // the lock back.
  EXPECT_EQ(full->browse().size(), std::size_t{motion::sync::MAX_STEP_ID});
  EXPECT_TRUE(lockIsFree("Full"));
}

// Metadata is answered for nodes that exist. An unknown pipeline, step or parameter in the address
// is refused as an invalid address, the same result as for a read.
TEST_F(PipelineNodesTest, MetadataAndDefaultAnswers) {
  createWritten("P");
  struct Case {
    std::string address;
    dl::DlResult result;
  };
  const std::vector<Case> cases = {
      {PIPES, dl::DL_OK},
      {pipe("P"), dl::DL_OK},
      {pipe("Q"), dl::DL_INVALID_ADDRESS},
      {pipe("P") + "/steps", dl::DL_OK},
      {step("P", "1"), dl::DL_OK},
      {step("P", "9"), dl::DL_INVALID_ADDRESS},
      {step("P", "1") + "/type", dl::DL_OK},
      {step("P", "1") + "/inputs", dl::DL_OK},
      {step("P", "1") + "/parameter", dl::DL_OK},
      {step("P", "1") + "/parameter/Factor", dl::DL_OK},
      {step("P", "1") + "/parameter/Nope", dl::DL_INVALID_ADDRESS},
  };
  for (const auto& c : cases) EXPECT_EQ(metadata(c.address).result, c.result) << c.address;
  // The type of a step can be read but not written through its own node; it changes by writing the
  // whole step. The request gets the default answer for an operation the node doesn't offer, and
  // its codes and full text are compared here.
  const Answer typeWrite = write(step("P", "1") + "/type", text("GearIn_REF_POS"));
  EXPECT_EQ(typeWrite.result, dl::DL_UNSUPPORTED);
  EXPECT_EQ(typeWrite.mainCode(), 0x090F2040u);
  EXPECT_EQ(typeWrite.detailCode(), 0x0C57010Bu);
  EXPECT_EQ(typeWrite.text(), "not implemented ,DLResult: DL_UNSUPPORTED");
}

}  // namespace
}  // namespace nodes_test
