// Extensions add names to the job-data ID manager while others read.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "motion/core/job/job_data_id_mgr.h"

using namespace motion::core::job;

namespace {

TEST(JobDataIDMgrThreads, ExtensionsAddWhileOthersRead) {
  JobDataIDMgr* mgr = JobDataIDMgr::getInstance();
  static const char* const names[] = {"ExtA0", "ExtA1", "ExtA2", "ExtA3", "ExtB0", "ExtB1", "ExtB2", "ExtB3"};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([mgr, t] {
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(mgr->addID(0xE000000000ULL + t * 16 + i, names[t * 4 + i]));
    });
  }
  threads.emplace_back([mgr] {
    for (int i = 0; i < 200; ++i) {
      unsigned long id = 0;
      EXPECT_TRUE(mgr->findID("IpoAxsPos", id));
      EXPECT_FALSE(mgr->toString().empty());
    }
  });
  for (auto& t : threads) t.join();
  for (const char* n : names) {
    unsigned long id = 0;
    EXPECT_TRUE(mgr->findID(n, id)) << n;
  }
}

}  // namespace
