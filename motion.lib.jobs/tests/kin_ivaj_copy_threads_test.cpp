// The next command's preparation copies this command's interpolator to plan
// the blend while the cycle is running it: the copy must read nothing the
// cycle writes, and it plans the same whatever the cycle has reached.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "ivaj_cmd.h"
#include "test_access.h"

namespace {

using namespace motion::core;
using jobs_test::IvajCmd;

constexpr double kDt = 0.002;

// What the blending takes from a copy: its total time and the way at
// absolute times over it.
struct Plan {
  job::JobResult result = job::JOB_E_NULL;
  double total = 0.0;
  std::array<double, 9> way{};
  bool operator==(const Plan&) const = default;
};

Plan planOf(IvajCmd& c) {
  Plan p;
  std::unique_ptr<ipo::IIpo> copy(c.job.getIpoCopy());
  if (copy == nullptr) return p;
  p.result = c.job.prepareAbs(copy.get());
  if (p.result != job::JOB_OK) return p;
  p.total = copy->getTotalTime();
  for (std::size_t i = 0; i < p.way.size(); ++i) {
    double vel = 0, acc = 0, jrk = 0;
    const double t = p.total * static_cast<double>(i) / static_cast<double>(p.way.size() - 1);
    p.result = c.job.executeAbs(copy.get(), t, &p.way[i], &vel, &acc, &jrk);
    if (isMotionFailure(p.result)) return p;
  }
  return p;
}

TEST(KinIvajCopyThreads, ACopyTakenWhileTheCycleRunsPlansAsOneTakenBeforeTheStart) {
  // Axes slow enough on the arc that the interpolator passes several zones.
  const std::vector<jobs_test::AxisLimits> axes = {
      {0.8, 20.0, 20.0, 400.0, 400.0}, {0.8, 20.0, 20.0, 400.0, 400.0}, {0.8, 20.0, 20.0, 400.0, 400.0}};
  IvajCmd c(jobs_test::scaraCircle(0.3, 0.25, {0.32, 0.02}, 0.1, 0.3, 2.0), axes,
            cmd::DynamicLimitsT{0.2, 10.0, 10.0, 200.0, 200.0});
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.prepare(), job::JOB_OK);
  ASSERT_GT(job::TestAccess::size(job::TestAccess::zoneManager(c.job)), 1u);
  const Plan before = planOf(c);
  ASSERT_FALSE(isMotionFailure(before.result)) << std::hex << before.result;
  ASSERT_GT(before.total, 0.0);
  ASSERT_GT(before.way.back(), 0.19);

  std::atomic<bool> go{false};
  std::atomic<bool> done{false};
  std::atomic<std::size_t> cycles{0};
  std::atomic<std::size_t> taken{0};
  std::atomic<bool> copying{true};
  job::JobResult end = job::JOB_OK;
  std::thread cycle([&] {
    while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
    std::size_t seen = 0;
    for (std::size_t k = 0; k < 100000 && end == job::JOB_OK; ++k) {
      c.kin.remaining = kDt;
      end = c.job.ivajExecutionJob();
      cycles.fetch_add(1, std::memory_order_relaxed);
      // Every few cycles let a copy finish, so that copies overlap the run
      // however the threads are scheduled.
      if (k % 4 == 0) {
        while (taken.load(std::memory_order_acquire) == seen && copying.load(std::memory_order_acquire))
          std::this_thread::yield();
        seen = taken.load(std::memory_order_acquire);
      }
    }
    done.store(true, std::memory_order_release);
  });
  go.store(true, std::memory_order_release);
  std::size_t copies = 0;
  std::size_t whileRunning = 0;
  bool same = true;
  while (same && !done.load(std::memory_order_acquire)) {
    const std::size_t from = cycles.load(std::memory_order_relaxed);
    same = planOf(c) == before;
    ++copies;
    taken.fetch_add(1, std::memory_order_release);
    if (from > 0 && !done.load(std::memory_order_relaxed)) ++whileRunning;
  }
  copying.store(false, std::memory_order_release);
  cycle.join();
  EXPECT_TRUE(same) << "copy " << copies << " planned otherwise, after " << cycles.load() << " cycles";
  EXPECT_EQ(end, job::JOB_FINISHED) << std::hex << end;
  EXPECT_GT(whileRunning, 0u) << "no copy was taken while the cycle ran";
  // Nor does the end of the command change what a copy plans.
  EXPECT_TRUE(planOf(c) == before);
  std::printf("%zu copies, %zu of them while the cycle ran, %zu cycles\n", copies, whileRunning, cycles.load());
}

}  // namespace
