// Overlapping runs of one reentrant list that fail at once, read by a
// third thread: the error-job name is never torn. The preparation state of a
// list read by another thread (the state nodes) while the list runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/job/job_list.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/section_manager.h"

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

// While the preparation runs a list step by step, another thread reads the
// last finished section: it sees only the values the list passes through
// (nothing, the section before each job that runs, all), and among them the
// one of the job that is running.
TEST(JobListThreads, LastFinishedSectionReadWhileTheListRuns) {
  const unsigned int sections[] = {SectionNameList::g_initPrep.id, SectionNameList::g_calcPosACS.id,
                                   SectionNameList::g_checkPosACS.id};
  std::vector<std::uint32_t> allowed = {LAST_FINISHED_NOTHING, LAST_FINISHED_ALL};
  for (unsigned int id : sections) {
    unsigned int seq = 0;
    ASSERT_EQ(SectionManager::getMgr()->getSeqNr(id, seq), 0u);
    allowed.push_back(seq - 1);
  }
  unsigned int waitingSeq = 0;
  ASSERT_EQ(SectionManager::getMgr()->getSeqNr(sections[1], waitingSeq), 0u);
  const std::uint32_t whileWaiting = waitingSeq - 1;
  JobList list;
  std::atomic<bool> seen{false};
  ASSERT_EQ(list.addJob([] { return JOB_OK; }, "first", sections[0]), 0u);
  // Runs until the reader has seen the state of this job's section.
  ASSERT_EQ(list.addJob([&] {
    while (!seen.load()) std::this_thread::yield();
    return JOB_OK;
  }, "waits", sections[1]), 0u);
  ASSERT_EQ(list.addJob([] { return JOB_OK; }, "last", sections[2]), 0u);
  constexpr int kRuns = 200;
  std::atomic<int> runs{0};
  std::atomic<bool> done{false};
  std::thread preparation([&] {
    for (int i = 0; i < kRuns; ++i) {
      seen.store(false);
      list.resetJobListExecution();
      if (list.runAllJobs() != JOB_OK) break;
      runs.fetch_add(1);
    }
    done.store(true);
  });
  std::vector<std::uint32_t> wrong;
  while (!done.load()) {
    const std::uint32_t v = list.getLastFinishedSectionSeq();
    if (std::find(allowed.begin(), allowed.end(), v) == allowed.end()) wrong.push_back(v);
    if (v == whileWaiting) seen.store(true);
    if (wrong.size() > 10) {
      seen.store(true);
      break;
    }
  }
  seen.store(true);
  preparation.join();
  EXPECT_EQ(runs.load(), kRuns);
  EXPECT_TRUE(wrong.empty()) << wrong.front();
}

}  // namespace
