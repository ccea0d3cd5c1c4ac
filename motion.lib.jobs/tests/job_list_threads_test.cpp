// Overlapping runs of one reentrant list that fail at once, read by a
// third thread: the error-job name is never torn.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/job/job_list.h"

using namespace motion::core::job;

namespace {

TEST(JobListReentrantThreads, OverlappingReentrantFailuresNeverTearTheName) {
  JobListReentrant re;
  static const char* const names[] = {"First::failingJobWithALongName()", "Second::fail()"};
  ASSERT_EQ(re.addJob([](const JobListContext& ctx) {
    return ctx.input == nullptr ? 0xF0000004u : JOB_OK;
  }, names[0], 77), 0u);
  ASSERT_EQ(re.addJob([](const JobListContext&) { return 0xF0000004u; }, names[1], 78), 0u);
  motion::core::NamedType<double, struct Ctx___t> in;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      const JobListContext ctx{t == 0 ? nullptr : &in, nullptr};
      while (!stop.load()) re.runAllJobs(ctx);
    });
  }
  for (int i = 0; i < 2000; ++i) {
    const std::string name = re.getErrJobName();
    ASSERT_TRUE(name == std::string(78, ' ') || name == names[0] || name == names[1]) << name;
  }
  stop.store(true);
  for (auto& t : threads) t.join();
}

}  // namespace
