// The run/edit lock between a cyclic thread and an editing thread that also
// dry-runs and reads intermediate results through the data provider manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/calculation_pipeline_mgr.h"
#include "motion/sync/sync_axs_cfg.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

using namespace motion::sync;
using sync_test::Kernel;
using sync_test::makeStep;
using sync_test::master;
using sync_test::setParams;

namespace {

// The tests reach the pipeline's published results through Kernel::get().providerMgr, so the
// kernel is installed before a test body builds its first pipeline.
class LockThreadsTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override { Kernel::get().install(); }
};

TEST_F(LockThreadsTest, RunsAndEditsExcludeEachOther) {
  sync_test::TestAxis axis("LockAxis");
  CalculationPipeline pipe(false);
  pipe.setCommonInterfaces(&axis, &axis.cfg, &axis.data, nullptr);
  const std::string cfgAddr = "motion/axs/LockAxis/cfg/functions/coupling/sync-motion/calculation-pipeline/P";
  // This is cfgAddr with cfg replaced by state, followed by the step number and the output. The
  // two strings have to keep the same axis and pipeline name, otherwise no handle is found and
  // reads stays 0.
  const std::string out = "motion/axs/LockAxis/state/functions/coupling/sync-motion/calculation-pipeline/P/steps/1/outputs[0]";
  // Steps are changed between lockForEdit and releaseAfterEdit. The state is checked after the
  // release, because the threads below need a valid pipeline to start from.
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(pipe.addCalcStep(makeStep("GearIn_REF_POS"), {master(0)}, 1), result::OK);
  pipe.releaseAfterEdit(cfgAddr);
  ASSERT_EQ(pipe.getState(), PIPELINE_VALID);

  std::atomic<bool> stop{false};
  // Raised only while the edit lock is held and lowered before it is given back. A run that holds
  // its own lock and still sees true has therefore overlapped an edit.
  std::atomic<bool> editing{false};
  std::atomic<long> runs{0};
  std::atomic<long> overlaps{0};
  std::atomic<long> badResults{0};
  std::thread cyclic([&] {
    // The buffer belongs to the cyclic thread alone, so its runs share the pipeline but no values
    // with the dry runs of the other thread.
    std::vector<Context::Entry> entries(3, Context::Entry{0.0, NO_UNIT});
    Context ctx = makeContext(entries.data());
    while (!stop.load()) {
      // A refused lock is simply tried again. The continue must skip releaseAfterRun, since
      // nothing was acquired.
      if (pipe.lockForRun() != result::OK) continue;
      if (editing.load()) overlaps.fetch_add(1);
      entries[0].m_value = 0.001;
      if (pipe.runDelta(ctx, false) != result::OK) badResults.fetch_add(1);
      pipe.releaseAfterRun();
      runs.fetch_add(1);
    }
  });
  auto& mgr = Kernel::get().providerMgr;
  long edits = 0;
  long reads = 0;
  long goneWhileEdited = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < deadline) {
    // Intermediate results while valid.
    const void* h = nullptr;
    // The handle is fetched anew in each pass, because an edit takes the address away. This thread
    // is also the only editor, so no edit can come between the lookup and the read.
    if (mgr.getReadHandle(out, h) == 0x00100000u) {
      double v = 0;
      motion::core::Unit u{};
      if (isMotionSuccess(mgr.readNRT(h, v, &u))) ++reads;
    }
    double dry = 0;
    Context ctx = makeContext(nullptr);
    const double value = 1.0;
    // The dry run gets its master value from the call and not from context entries. The gear has
    // its default ratio 3/1, so a master of 1.0 gives 3.0.
    const MotionResult r =
        CalcPipelineHelper::doDryRun(pipe, &dry, ctx, SYNC_ABSOLUTE, 0.0, nullptr, &value, 1, DYN_SYNC_DIRECTION_0);
    // No edit is open at this point, so a refusal is accepted as a clash with the cyclic thread.
    // Only a dry run that went through has a value to compare.
    EXPECT_TRUE(r == result::OK || r == result::E_IN_EDIT) << std::hex << r;
    if (r == result::OK) {
      EXPECT_DOUBLE_EQ(dry, 3.0);
    }
    // The cyclic thread may hold the pipeline just now. The pass is then given up without counting
    // an edit, and the loop tries again until the deadline.
    if (!pipe.lockForEdit()) continue;
    editing.store(true);
    // During an edit the step's output must not be found. Misses are counted here and compared
    // with the number of edits at the end, so one edit that leaves the address in place is enough
    // to fail.
    if (mgr.getReadHandle(out, h) != 0x00100000u) ++goneWhileEdited;
    // Even the thread that owns the edit gets no run lock. As the call is refused, no
    // releaseAfterRun follows.
    EXPECT_EQ(pipe.lockForRun(), result::E_IN_EDIT);
    // The new step goes back to position 1 with the default ratio. That way the address in out
    // names a step again after the release, and the next dry run still gives 3.0.
    auto gear = std::make_unique<CalcStepGearIn>(REF_POS);
    pipe.removeCalcStep(1);
    pipe.addCalcStep(std::move(gear), {master(0)}, 1);
    // The flag goes down before the lock is released. In the other order the cyclic thread could
    // start a permitted run, see true and count an overlap that never happened.
    editing.store(false);
    pipe.releaseAfterEdit(cfgAddr);
    ++edits;
  }
  stop.store(true);
  // After the join nobody else writes the counters, so the values compared below are final.
  cyclic.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(badResults.load(), 0);
  // The checks for zero overlaps would also hold if one side had never run. These counts make sure
  // that runs, edits and reads really took place.
  EXPECT_GT(runs.load(), 0);
  EXPECT_GT(edits, 0);
  EXPECT_EQ(goneWhileEdited, edits);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(pipe.getState(), PIPELINE_VALID);
  // With the cyclic thread gone the edit lock must be free. A run lock that was not given back
  // would show here.
  ASSERT_TRUE(pipe.lockForEdit());
}

}  // namespace

namespace {

// Nodes, commands and configuration loads use an axis' pipeline list from
// their own threads; every lookup sees a whole list (the sanitizer presets
// show an unguarded one).
TEST_F(LockThreadsTest, ThePipelineListIsSharedBetweenThreads) {
  CalculationPipelineMgr mgr;
  // The pipeline is held by a shared pointer, so the lookups below can compare identity: the list
  // has to return this very object, not an equal one.
  const auto kept = std::make_shared<CalculationPipeline>(false);
  ASSERT_TRUE(mgr.addPipeline("kept", kept));
  std::atomic<bool> stop{false};
  std::thread editor([&] {
    // Each round ends as it began: for i = 9 the name is p2, which is added, renamed to p2r and
    // removed. Seven names in turn keep changing the list without letting it grow.
    for (int i = 0; i < 2000; ++i) {
      const std::string name = "p" + std::to_string(i % 7);
      (void)mgr.addPipeline(name, std::make_shared<CalculationPipeline>(false));
      (void)mgr.renamePipeline(name, name + "r");
      (void)mgr.removePipeline(name + "r");
    }
    stop.store(true);
  });
  long found = 0;
  // At least one pass, even when the editor is done before this thread runs.
  do {
    if (mgr.findPipeline("kept") == kept) ++found;
    std::vector<std::string> names;
    mgr.getPipelineNames(names);
    // "kept" is never touched by the editor, so even a list read in the middle of a change has at
    // least this name.
    EXPECT_FALSE(names.empty());
    // Copying reads the whole source list while the editor changes it. The copy is independent as
    // a list but shares the pipelines, hence the same pointer is expected.
    const CalculationPipelineMgr copy = mgr;
    EXPECT_EQ(copy.findPipeline("kept"), kept);
  } while (!stop.load());
  editor.join();
  EXPECT_GT(found, 0);
  std::vector<std::string> names;
  mgr.getPipelineNames(names);
  // The editor has removed its last name by now, so anything besides "kept" would be a leftover of
  // a half-done rename or removal.
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

// Several threads at once: a node adds, renames and removes, a load fills
// the list from another configuration, commands copy it and assign it
// onward, and lookups go on meanwhile. Each sees a whole list, and what
// none of them touched stays.
TEST_F(LockThreadsTest, SeveralThreadsChangeAndCopyTheListAtOnce) {
  CalculationPipelineMgr mgr;
  const auto kept = std::make_shared<CalculationPipeline>(false);
  ASSERT_TRUE(mgr.addPipeline("kept", kept));
  // One ordinary and one built-in pipeline, as the constructor argument tells. The load may take
  // over only "loaded", so "builtIn" must not turn up in the final list.
  CalculationPipelineMgr stored;
  ASSERT_TRUE(stored.addPipeline("loaded", std::make_shared<CalculationPipeline>(false)));
  ASSERT_TRUE(stored.addPipeline("builtIn", std::make_shared<CalculationPipeline>(true)));
  // Both command threads assign to this manager while the main thread looks names up in it, so it
  // is under as much contention as mgr itself.
  CalculationPipelineMgr onward;
  constexpr int kRounds = 300;
  std::atomic<int> running{0};
  std::atomic<long> badCopies{0};
  std::vector<std::thread> threads;
  const auto start = [&](auto body) {
    // Counted up before the thread exists. If the thread did it itself, the main loop could see 0
    // and end before the work had begun.
    running.fetch_add(1);
    // body is captured by copy, because the parameter of start is gone when start returns while
    // the thread is still using it. The counter outlives the threads and is captured by reference.
    threads.emplace_back([&, body] {
      body();
      running.fetch_sub(1);
    });
  };
  for (int editor = 0; editor < 2; ++editor) {
    start([&, editor] {
      for (int i = 0; i < kRounds; ++i) {
        // The editor's number is part of the name, as in e0_3 and e1_3, so the two editors never
        // work on the same entry and each finds its own names as it left them.
        const std::string name = "e" + std::to_string(editor) + "_" + std::to_string(i % 5);
        (void)mgr.addPipeline(name, std::make_shared<CalculationPipeline>(false));
        (void)mgr.renamePipeline(name, name + "r");
        (void)mgr.removePipeline(name + "r");
      }
    });
  }
  start([&] {
    // Loading the same source again and again must not add entries: after 300 rounds "loaded" is
    // still there once.
    for (int i = 0; i < kRounds; ++i) mgr.copyAllNonBuiltInPipelinesFrom(stored, nullptr);
  });
  for (int command = 0; command < 2; ++command) {
    start([&] {
      for (int i = 0; i < kRounds; ++i) {
        // Three ways of copying are mixed here: construction from the shared list, assignment onto
        // the shared onward and assignment from the shared list into a local one.
        const CalculationPipelineMgr copy(mgr);
        // Wrong copies are counted in an atomic and judged after the join, which leaves the
        // expectations to the main thread.
        if (copy.findPipeline("kept") != kept) badCopies.fetch_add(1);
        onward = copy;
        CalculationPipelineMgr assigned;
        assigned = mgr;
        if (assigned.findPipeline("kept") != kept) badCopies.fetch_add(1);
      }
    });
  }
  long lookups = 0;
  while (running.load() > 0) {
    EXPECT_EQ(mgr.findPipeline("kept"), kept);
    std::vector<std::string> names;
    mgr.getPipelineNames(names);
    // The names come out in sorted order even while entries are added and renamed, so an unsorted
    // result would point to a list read in mid-change.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "kept"), names.end());
    (void)onward.findPipeline("loaded");
    ++lookups;
  }
  for (auto& t : threads) t.join();
  EXPECT_GT(lookups, 0);
  EXPECT_EQ(badCopies.load(), 0);
  std::vector<std::string> names;
  mgr.getPipelineNames(names);
  // The editors' names are all removed again and the built-in one was never copied, which leaves
  // exactly these two.
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "loaded"}));
  // Whichever command thread assigned last, its copy came from mgr and so contains "kept".
  EXPECT_EQ(onward.findPipeline("kept"), kept);
}

// The cycle reads the axis' sync limits, window and reaction while the
// configuration nodes set them and the job object sets the effective
// limits: every value read is one that was written whole.
TEST_F(LockThreadsTest, TheCycleReadsTheSyncConfigurationWhileItIsSet) {
  SyncAxsCfg cfg(nullptr);
  // The two sets differ in each field, so a value can be told to come from a or from b, and a
  // half-written one would match neither.
  const chasing::AxisDynamicLimits a{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  const chasing::AxisDynamicLimits b{10.0, 20.0, 30.0, 40.0, 50.0, 60.0};
  // The limits and the window get a permitted value before the writer starts. A read that comes
  // before its first round then passes as well.
  ASSERT_TRUE(cfg.setDynSyncLim(a));
  cfg.setEffectiveDynSyncLim(a);
  ASSERT_TRUE(cfg.setDynSynchronisationSyncWinModulo(1.0));
  constexpr int kRounds = 20000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kRounds; ++i) {
      // Even rounds write b and odd rounds a, so the values change in every round, starting with
      // the first.
      const chasing::AxisDynamicLimits& l = (i % 2 == 0) ? b : a;
      (void)cfg.setDynSyncLim(l);
      cfg.setEffectiveDynSyncLim(l);
      (void)cfg.setDynSynchronisationSyncWinModulo(i % 2 == 0 ? 10.0 : 1.0);
      cfg.setSlaveCantFollowErrorReaction(i % 2 == 0 ? CREATE_ERROR : KEEP_SYNCHRONIZED);
    }
    done = true;
  });
  // Exact comparison is right here, because the values are only stored and read back, never
  // calculated.
  const auto oneOf = [](double v, double x, double y) { return v == x || v == y; };
  long wrong = 0;
  long reads = 0;
  // At least one read: under load the writer may be done before this loop starts.
  do {
    // The fields are checked one by one. Limits with velNeg from a and velPos from b count as
    // right: the test asks for whole values, not for a whole record.
    for (const chasing::AxisDynamicLimits& l : {cfg.getDynSyncLim(), cfg.getEffectiveDynSyncLim()}) {
      if (!oneOf(l.velNeg, a.velNeg, b.velNeg) || !oneOf(l.velPos, a.velPos, b.velPos) ||
          !oneOf(l.acc, a.acc, b.acc) || !oneOf(l.dec, a.dec, b.dec) || !oneOf(l.jerkAcc, a.jerkAcc, b.jerkAcc) ||
          !oneOf(l.jerkDec, a.jerkDec, b.jerkDec)) {
        ++wrong;
      }
    }
    if (!oneOf(cfg.getDynSynchronisationSyncWinModulo(), 1.0, 10.0)) ++wrong;
    const SlaveCantFollowErrorReaction r = cfg.getSlaveCantFollowErrorReaction();
    // The writer sets only the first two reactions. The third is accepted for a read before its
    // first call, since the test sets no reaction beforehand.
    if (r != CREATE_ERROR && r != KEEP_SYNCHRONIZED && r != TRY_TO_RESYNC) ++wrong;
    ++reads;
  } while (!done.load());
  writer.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(wrong, 0);
  // The setters mark the configuration as changed, and none of the reads takes that mark away.
  EXPECT_TRUE(cfg.getDirtyFlag());
}

// A step that takes its value from a real-time input writes it every cycle
// while a client reads the step's parameters on its own thread: the value
// is shared between the two threads (the thread sanitizer run shows a
// plain field racing).
TEST_F(LockThreadsTest, AStepsRealTimeValueIsReadWhileTheCycleWritesIt) {
  sync_test::TestAxis axis("RTAxis");
  // Index 1 is the one used below, so 4.0 is the value the steps have to pick up. Index 0 has
  // another value to make a wrong index visible.
  axis.setRTInputs({2.0, 4.0});
  sync_test::TestSystem system;
  for (const char* type : {"Factor_REF_POS", "FineAdjust_REF_POS", "Const_REF_POS"}) {
    SCOPED_TRACE(type);
    CalculationPipeline pipe(false);
    pipe.setCommonInterfaces(&axis, &axis.cfg, &axis.data, &system);
    auto step = makeStep(type);
    // The pipeline takes over the step, so the plain pointer is kept for the direct calls. It
    // stays valid as long as pipe lives, that is for this pass of the loop.
    ICalculationStep* raw = step.get();
    const bool input = !raw->getInputs().empty();
    ASSERT_TRUE(pipe.lockForEdit());
    // The list of masters has to match the step's inputs: one entry for the factor and the fine
    // adjustment, none for the constant.
    ASSERT_EQ(pipe.addCalcStep(std::move(step), nullptr,
                               input ? std::vector<std::uint32_t>{master(0)} : std::vector<std::uint32_t>{}),
              result::OK);
    // The parameter name comes from the type name up to the first underscore: Factor_REF_POS gives
    // Factor and so FactorDLIdx.
    const std::string idx = std::string(type).substr(0, std::string(type).find('_')) + "DLIdx";
    ASSERT_EQ(setParams(*raw, {{idx, std::int64_t{1}}}), result::OK);
    pipe.releaseAfterEdit("");
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
    std::thread cycle([&] {
      std::vector<Context::Entry> entries{{1.0, NO_UNIT}, {0.0, NO_UNIT}};
      const IndexList in = raw->getInputs().empty() ? IndexList{} : IndexList{0};
      while (!stop.load()) {
        Context ctx = makeContext(entries.data());
        // The step is called directly and without the run lock, so nothing keeps its write of the
        // value apart from the reads in the main thread.
        if (!raw->calculateAbs(ctx, in, {1})) failed.fetch_add(1);
      }
    });
    for (int i = 0; i < 2000; ++i) {
      const auto handler = raw->getParameterHandler();
      const SingleParam* p = findParam(*handler, idx);
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(p->m_value2.has_value());
      // The input never changes, so each read must give 4.0. The first may come before the cycle
      // has run at all, so setting the index must already have supplied the value.
      EXPECT_DOUBLE_EQ(*p->m_value2->getDouble(), 4.0);
    }
    stop.store(true);
    cycle.join();
    EXPECT_EQ(failed.load(), 0);
    std::vector<Context::Entry> entries{{1.0, NO_UNIT}, {0.0, NO_UNIT}};
    Context ctx = makeContext(entries.data());
    ASSERT_TRUE(raw->calculateAbs(ctx, raw->getInputs().empty() ? IndexList{} : IndexList{0}, {1}));
    // With an input of 1.0 the factor gives 1.0 * 4.0 and the constant 4.0 itself. The fine
    // adjustment counts as percent: 1.0 * (1 + 4.0 / 100) = 1.04.
    const double expected = std::string(type) == "Factor_REF_POS" ? 4.0 : std::string(type) == "Const_REF_POS" ? 4.0 : 1.04;
    EXPECT_DOUBLE_EQ(entries[1].m_value, expected);
  }
}

}  // namespace
