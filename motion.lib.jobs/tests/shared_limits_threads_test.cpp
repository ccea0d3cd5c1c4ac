// Limits the cycle takes over while another thread builds a text of them:
// the reader gets every field as one of the values written, and the writer
// reads its own last write through the container as before.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/shared_limits.h"

using namespace motion::core;

namespace {

TEST(SharedLimits, AReaderSeesEachFieldAsWrittenWhileTheCycleTakesOverNewLimits) {
  const cmd::DynamicLimitsT a{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
  const cmd::DynamicLimitsT b{10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0};
  job::JobNamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t> limits(a);
  std::atomic<bool> stop{false};
  std::atomic<int> ownWrong{0};
  std::atomic<int> takeovers{0};
  std::thread cycle([&] {
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      const cmd::DynamicLimitsT& next = (i & 1) != 0 ? a : b;
      job::storeShared(limits, next);
      if (limits.get().vel != next.vel || limits.get().jerkDec2 != next.jerkDec2) ownWrong.fetch_add(1);
      takeovers.fetch_add(1, std::memory_order_relaxed);
    }
  });
  int wrong = 0;
  for (int n = 0; n < 20000 || takeovers.load() < 1000; ++n) {
    const cmd::DynamicLimitsT r = job::loadShared(limits);
    const double got[] = {r.vel, r.acc, r.dec, r.jerkAcc, r.jerkDec, r.jerkAcc2, r.jerkDec2};
    for (int f = 0; f < 7; ++f) {
      if (got[f] != f + 1.0 && got[f] != 10.0 * (f + 1)) ++wrong;
    }
  }
  stop = true;
  cycle.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(ownWrong.load(), 0);
  const cmd::DynamicLimitsT last = job::loadShared(limits);
  EXPECT_EQ(last.vel, limits.get().vel);
  EXPECT_EQ(last.jerkDec2, limits.get().jerkDec2);
}

}  // namespace
