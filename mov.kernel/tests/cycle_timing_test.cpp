// Execution times of the cycle: the statistic other threads read while the
// cycle measures, the kernel execution object's value-generation and
// determine-state timings, and each object's own time.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>

#include "motion/core/system/cycle_timing.h"
#include "motion/core/testing/timing_feed.h"
#include "system_fixture.h"
#include "worker_access.h"

namespace {

using namespace motion::core;
using motion::core::testing::measureUs;

std::uint64_t total(const TimingHistogram& h) { return std::accumulate(h.begin(), h.end(), std::uint64_t{0}); }

TEST(CycleTiming, MaxAverageAndHistogramFollowTheMeasuredTimes) {
  struct Row {
    std::uint64_t timeUs;
    std::uint64_t max, scale;
    double avg;
  };
  // The histogram scale grows by 4 once a time falls beyond its 20 buckets.
  const Row rows[] = {
      {30, 30, 10, 30.0},
      {10, 30, 10, 20.0},
      {199, 199, 10, 79.666666666666671},
      {200, 200, 40, 109.75},
      {5000, 5000, 640, 1087.8},
  };
  CycleTiming t;
  std::uint64_t n = 0;
  for (const Row& r : rows) {
    ASSERT_TRUE(measureUs(t, r.timeUs));
    ++n;
    EXPECT_EQ(t.getMaxTimeUs(), r.max) << r.timeUs;
    EXPECT_DOUBLE_EQ(t.getAverageTimeUs(), r.avg) << r.timeUs;
    EXPECT_EQ(t.getHistogramScaleUs(), r.scale) << r.timeUs;
    const TimingHistogram h = t.getHistogramValues();
    EXPECT_EQ(total(h), n) << "every time counted once";
    EXPECT_EQ(h[r.timeUs / r.scale], 1u) << r.timeUs << ": the time just measured, alone in its bucket";
    EXPECT_EQ(t.getCount(), n) << r.timeUs;
  }
}

TEST(CycleTiming, AResetEmptiesAtOnceAndTheNextTimeStartsAfresh) {
  CycleTiming t;
  ASSERT_TRUE(measureUs(t, 900));
  ASSERT_TRUE(measureUs(t, 100));
  t.clear();
  EXPECT_EQ(t.getMaxTimeUs(), 0u);
  EXPECT_EQ(t.getAverageTimeUs(), 0.0);
  EXPECT_EQ(t.getCount(), 0u);
  EXPECT_EQ(t.getHistogramScaleUs(), Timing::INITIAL_SCALE_US);
  EXPECT_EQ(total(t.getHistogramValues()), 0u);
  ASSERT_TRUE(measureUs(t, 20));
  EXPECT_EQ(t.getMaxTimeUs(), 20u) << "the old maximum is gone";
  EXPECT_EQ(t.getAverageTimeUs(), 20.0) << "the old sum is gone";
  EXPECT_EQ(t.getCount(), 1u);
  EXPECT_EQ(t.getHistogramScaleUs(), Timing::INITIAL_SCALE_US);
  EXPECT_EQ(total(t.getHistogramValues()), 1u);
}

TEST(CycleTiming, TheStopWatchMeasuresTheSectionBetweenItsCalls) {
  CycleTiming t;
  t.startStopWatch();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  t.endStopWatch();
  EXPECT_GE(t.getMaxTimeUs(), 2000u) << "the one time measured";
  EXPECT_GE(t.getAverageTimeUs(), 2000.0);
  EXPECT_EQ(t.getCount(), 1u);
}

// Readers and resets on other threads while the cycle measures: no torn
// value, the average never beyond the maximum ever reported (label threads).
TEST(CycleTimingThreads, ReadersAndResetsWhileTheCycleMeasures) {
  CycleTiming t;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> unmeasured{0};
  std::thread writer([&] {
    std::uint64_t i = 0;
    while (!stop.load()) {
      if (!measureUs(t, 10 + (i++ % 50))) unmeasured.fetch_add(1);
    }
  });
  std::thread resetter([&] {
    for (int i = 0; i < 200; ++i) {
      t.clear();
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t max = t.getMaxTimeUs();
    EXPECT_LE(max, 59u);
    // Times up to 59 us never leave the 20 buckets of 10 us.
    EXPECT_EQ(t.getHistogramScaleUs(), Timing::INITIAL_SCALE_US);
    EXPECT_LE(t.getAverageTimeUs(), 59.0);
    (void)t.getHistogramValues();
  }
  resetter.join();
  stop.store(true);
  writer.join();
  EXPECT_EQ(unmeasured.load(), 0u);
}

using systest::Kernel;
using systest::KernelTest;

// The execution object times value generation and determine state each
// cycle; the two statistics are separate.
TEST_F(KernelTest, TheExecutionObjectTimesBothHalvesOfTheCycle) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createAxis("X"), SYS_OK);
  using RequestFn = MotionResult (*)(void*, const char*);
  ASSERT_EQ(k.word<RequestFn>(24)(k.handle(), "Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  IExecute* exec = k.system.getExecute();
  ASSERT_NE(exec->getTiming(), nullptr);
  ASSERT_NE(exec->getTimingDetermineState(), nullptr);
  EXPECT_NE(exec->getTiming(), exec->getTimingDetermineState());
  auto* values = dynamic_cast<const CycleTiming*>(exec->getTiming());
  auto* state = dynamic_cast<const CycleTiming*>(exec->getTimingDetermineState());
  ASSERT_NE(values, nullptr);
  ASSERT_NE(state, nullptr);
  // Off by default: the cycle runs without measuring.
  const std::uint64_t v0 = values->getCount();
  const std::uint64_t s0 = state->getCount();
  exec->determineState();
  exec->valueGeneration();
  EXPECT_EQ(values->getCount(), v0);
  EXPECT_EQ(state->getCount(), s0);
  // Switched on through the system configuration.
  ASSERT_TRUE(k.system.getCfg()->getFlatItems()->setItem(cfg::SysCfgFlatItemsEnum::TIME_MEASUREMENT, true));
  for (int i = 0; i < 12; ++i) {
    exec->determineState();
    exec->valueGeneration();
  }
  exec->determineState();
  EXPECT_EQ(values->getCount() - v0, 12u);
  EXPECT_EQ(state->getCount() - s0, 13u);
  EXPECT_EQ(total(values->getHistogramValues()), values->getCount());
  ASSERT_TRUE(k.system.getCfg()->getFlatItems()->setItem(cfg::SysCfgFlatItemsEnum::TIME_MEASUREMENT, false));
  exec->determineState();
  EXPECT_EQ(state->getCount() - s0, 13u) << "off again";
  // A new boot clears the errors and with them the value generation's
  // timing; the determine-state timing keeps its statistic.
  ASSERT_EQ(k.word<RequestFn>(24)(k.handle(), "Configuration"), SYS_OK);
  ASSERT_EQ(k.word<RequestFn>(24)(k.handle(), "Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  EXPECT_EQ(values->getCount(), 0u);
  EXPECT_EQ(state->getCount() - s0, 13u);
}

// The high-priority preparation times its passes like the cycle's halves,
// and a new start forgets the wake-ups nobody waited for.
TEST_F(KernelTest, TheHighPriorityPreparationTimesItsPassesAndStartsAfresh) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  ASSERT_EQ(k.motionSys.createKinematic("K"), SYS_OK);
  using RequestFn = MotionResult (*)(void*, const char*);
  ASSERT_EQ(k.word<RequestFn>(24)(k.handle(), "Booting"), SYS_OK);
  ASSERT_TRUE(k.waitState("Running"));
  auto* prio = dynamic_cast<HighPrioPrepare*>(k.system.getHighPrioPreparation());
  ASSERT_NE(prio, nullptr);
  const auto* measured0 = dynamic_cast<const CycleTiming*>(prio->getTiming());
  ASSERT_NE(measured0, nullptr);
  const CycleTiming& timing = *measured0;
  const std::uint64_t before = timing.getCount();
  prio->singleCycle();
  EXPECT_EQ(timing.getCount(), before) << "off by default";
  ASSERT_TRUE(k.system.getCfg()->getFlatItems()->setItem(cfg::SysCfgFlatItemsEnum::TIME_MEASUREMENT, true));
  for (int i = 0; i < 7; ++i) prio->singleCycle();
  const std::uint64_t measured = timing.getCount() - before;
  EXPECT_GE(measured, 7u) << "every pass while measuring";
  EXPECT_EQ(total(timing.getHistogramValues()), timing.getCount());
  ASSERT_TRUE(k.system.getCfg()->getFlatItems()->setItem(cfg::SysCfgFlatItemsEnum::TIME_MEASUREMENT, false));

  for (int i = 0; i < 3; ++i) prio->wakeup();
  EXPECT_GE(WorkerTestAccess::pendingWakeups(*prio), 3u) << "the worker itself never waits on them";
  ASSERT_EQ(prio->run(), 0x100000u);
  EXPECT_EQ(WorkerTestAccess::pendingWakeups(*prio), 0u);
}

}  // namespace
