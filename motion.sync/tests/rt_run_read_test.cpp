// A pipeline run keeps one access to its axis' real-time input memory open
// over all its reads. Against an array over a memory double it gives each
// value, fault, diagnosis and result as the same pipeline over an array
// read element by element, opens the memory once per run, and always closes
// it, also when a step fails.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/data/rt_inputs.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/i_calculation_pipeline.h"
#include "rt_memory_double.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

using namespace motion::sync;
using motion::core::MotionResult;
using sync_test::Kernel;
using sync_test::makeStep;
using sync_test::setParams;

namespace {

// Two factor steps in a row, each reading its factor from the axis' array.
struct FactorChain {
  FactorChain(sync_test::TestAxis& axis, std::int64_t first, std::int64_t second) {
    pipe.setCommonInterfaces(&axis, &axis.cfg, &axis.data, &system);
    EXPECT_TRUE(pipe.lockForEdit());
    add({sync_test::master(0)}, 1, first);
    add({1}, 2, second);
    pipe.releaseAfterEdit("");
    EXPECT_EQ(pipe.getState(), PIPELINE_VALID);
    in = pipe.getMasterInputs().at(0).m_containerIdx;
    EXPECT_TRUE(pipe.getPipelineOutputContainerIdx(0, out));
  }
  void add(std::vector<std::uint32_t> inputs, std::uint32_t id, std::int64_t idx) {
    auto step = makeStep("Factor_REF_POS");
    ASSERT_NE(step, nullptr);
    ICalculationStep* raw = step.get();
    ASSERT_EQ(pipe.addCalcStep(std::move(step), inputs, id), 0x00720000u);
    // The index is checked against the array of the pipeline's axis.
    ASSERT_EQ(setParams(*raw, {{"FactorDLIdx", idx}}), 0x00720000u);
  }
  struct Outcome {
    MotionResult result = 0;
    double out = 0.0;
    std::vector<std::string> texts;
    std::vector<std::uint32_t> details;
  };
  Outcome run(double master) {
    pipe.getLastErrors().clear();
    std::vector<Context::Entry> e(pipe.getContextContainerCnt(), Context::Entry{0.0, NO_UNIT});
    e[in].m_value = master;
    Context ctx = makeContext(e.data());
    Outcome o;
    EXPECT_EQ(pipe.lockForRun(), 0x00720000u);
    o.result = pipe.runAbs(ctx);
    pipe.releaseAfterRun();
    o.out = e[out].m_value;
    for (const auto& d : pipe.getLastErrors().getAllDiag()) {
      o.texts.push_back(d.m_text);
      o.details.push_back(d.m_detailDiag);
    }
    return o;
  }

  sync_test::TestSystem system;
  CalculationPipeline pipe{false};
  std::size_t in = 0;
  std::size_t out = 0;
};

class RunReadTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    Kernel::get().install();
    ASSERT_EQ(m_manager.init(&m_factory), motion::core::data::RT_INPUTS_OK);
  }
  void fpTearDown() override { EXPECT_EQ(m_manager.deinit(), motion::core::data::RT_INPUTS_OK); }
  // An array of the axis over a memory of the given size.
  movtest::MemoryDouble& giveRealArray(sync_test::TestAxis& axis, std::uint64_t size) {
    std::unique_ptr<motion::core::data::IRTInputs> array;
    EXPECT_EQ(m_manager.createInstanceDouble(array, "motion/axs/rt/double"),
              motion::core::data::RT_INPUTS_OK);
    EXPECT_EQ(array->updateSize(size), motion::core::data::RT_INPUTS_OK);
    m_real = array.get();
    axis.data.setRTInputsDouble(array);
    return *m_factory.last;
  }

  movtest::FactoryDouble m_factory;
  motion::core::data::RTInputsMgr m_manager;
  motion::core::data::IRTInputs* m_real = nullptr;
};

TEST_F(RunReadTest, OneOpenAccessPerRunGivesWhatSingleReadsGive) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> values;  // the array; its size as well
    std::int64_t first, second;  // the indices the steps read
    bool accessFails;
    int opens;  // accesses of the memory in the run
    bool ok;
  };
  const Case cases[] = {
      {"both in range", {0.5, 4.0}, 0, 1, false, 1, true},
      {"one element read twice", {-1.25, 9.0}, 1, 1, false, 1, true},
      {"second is not a number", {0.5, NOT_A_NUMBER}, 0, 1, false, 1, false},
      {"first is infinite", {INF, 4.0}, 0, 1, false, 1, false},
      {"second beyond the numerical limit", {0.5, 2e15}, 0, 1, false, 1, false},
      {"second past the array", {3.0}, 0, 1, false, 1, false},
      {"first past the array", {3.0}, 1, 0, false, 1, false},
      {"memory cannot be opened", {0.5, 4.0}, 0, 1, true, 2, false},
      {"both at the numerical limits", {1e15, -1e15}, 0, 1, false, 1, true},
      {"negative zero and the smallest subnormal", {-0.0, 4.9e-324}, 1, 0, false, 1, true},
      {"first is not a number", {NOT_A_NUMBER, 4.0}, 0, 1, false, 1, false},
      {"second is infinite below", {0.5, -INF}, 0, 1, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Indices are checked against the array when set: size it for the
    // parameters, then to the case.
    sync_test::TestAxis realAxis("Axis_R");
    sync_test::TestAxis fakeAxis("Axis_F");
    movtest::MemoryDouble& memory = giveRealArray(realAxis, 2);
    sync_test::FakeRTInputs* fake = fakeAxis.setRTInputs({0.0, 0.0});
    FactorChain real(realAxis, c.first, c.second);
    FactorChain single(fakeAxis, c.first, c.second);
    ASSERT_EQ(m_real->updateSize(c.values.size()), motion::core::data::RT_INPUTS_OK);
    for (std::size_t i = 0; i < c.values.size(); ++i) memory.write(i, &c.values[i]);
    fake->m_values = c.values;
    if (c.accessFails) {
      memory.accessResult = comm::datalayer::DL_RT_NOTOPEN;
      fake->m_accessFailure = motion::core::data::RT_INPUTS_DL_FAILED;
    }
    const int begins = memory.begins;
    const FactorChain::Outcome r = real.run(2.0);
    const FactorChain::Outcome s = single.run(2.0);
    EXPECT_EQ(memory.begins - begins, c.opens);
    EXPECT_EQ(memory.begins, memory.ends);
    EXPECT_EQ(memory.overlaps.load(), 0);
    EXPECT_EQ(r.result, s.result);
    EXPECT_EQ(std::memcmp(&r.out, &s.out, sizeof(double)), 0) << r.out << " " << s.out;
    EXPECT_EQ(r.texts, s.texts);
    EXPECT_EQ(r.details, s.details);
    EXPECT_EQ(r.result == 0x00720000u, c.ok);
    EXPECT_EQ(r.texts.empty(), c.ok);
    // The next run opens the memory afresh.
    const FactorChain::Outcome again = real.run(2.0);
    EXPECT_EQ(again.result, r.result);
    EXPECT_EQ(memory.begins, memory.ends);
  }
  // The reference case's value, so that the table compares something real.
  sync_test::TestAxis axis("Axis_V");
  movtest::MemoryDouble& memory = giveRealArray(axis, 2);
  FactorChain chain(axis, 0, 1);
  const double values[2] = {0.5, 4.0};
  memory.write(0, &values[0]);
  memory.write(1, &values[1]);
  const FactorChain::Outcome o = chain.run(2.0);
  EXPECT_EQ(o.result, 0x00720000u);
  EXPECT_EQ(o.out, 4.0);
}

// A writer publishes the axis' inputs while the cycle runs: read one by one,
// two reads of one cycle may take two publications, a pair of values the
// writer never wrote together. A run takes all its reads from one.
TEST_F(RunReadTest, OneRunTakesAllItsReadsFromOnePublication) {
  sync_test::TestAxis axis("Axis_P");
  movtest::MemoryDouble& memory = giveRealArray(axis, 2);
  FactorChain chain(axis, 0, 1);
  // The writer's pairs are always equal; each access starts on a newer one.
  double published = 0.0;
  memory.onBegin = [&published](movtest::MemoryDouble& m) {
    published += 1.0;
    m.write(0, &published);
    m.write(1, &published);
  };
  const CommonInterfaces ci{&axis, &axis.cfg, &axis.data, &chain.system, nullptr};
  double first = 0.0, second = 0.0;
  ASSERT_TRUE(CalcPipelineHelper::getRTInput(first, &ci, 0, false));
  ASSERT_TRUE(CalcPipelineHelper::getRTInput(second, &ci, 1, false));
  EXPECT_EQ(second, first + 1.0) << "two single reads took one publication";
  for (int i = 0; i < 3; ++i) {
    const double before = published;
    const FactorChain::Outcome o = chain.run(2.0);
    EXPECT_EQ(o.result, 0x00720000u);
    EXPECT_EQ(published, before + 1.0);
    EXPECT_EQ(o.out, 2.0 * published * published);
  }
  memory.onBegin = nullptr;
}

// The cycle and a dry run are two runs of pipelines of one axis on two
// threads: the memory is never opened twice at once and each run reads its
// values.
TEST_F(RunReadTest, RunsOnTwoThreadsShareTheArraySoundly) {
  sync_test::TestAxis axis("Axis_T");
  movtest::MemoryDouble& memory = giveRealArray(axis, 2);
  const double values[2] = {0.5, 4.0};
  memory.write(0, &values[0]);
  memory.write(1, &values[1]);
  FactorChain cycle(axis, 0, 1);
  FactorChain dryRun(axis, 1, 0);
  std::atomic<int> wrong{0};
  const auto runs = [&wrong](FactorChain& chain) {
    for (int i = 0; i < 5000; ++i) {
      const FactorChain::Outcome o = chain.run(2.0);
      if (o.result != 0x00720000u || o.out != 4.0) wrong.fetch_add(1);
    }
  };
  std::thread other(runs, std::ref(dryRun));
  runs(cycle);
  other.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(memory.overlaps.load(), 0);
  EXPECT_EQ(memory.open.load(), 0);
  EXPECT_EQ(memory.begins, memory.ends);
}

}  // namespace
