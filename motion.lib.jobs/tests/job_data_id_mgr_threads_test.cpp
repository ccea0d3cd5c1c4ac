// Extensions add their names while they register (one thread); afterwards
// any number of threads read the directory at once.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "motion/core/job/job_data_id_mgr.h"

using namespace motion::core::job;

namespace {

TEST(JobDataIDMgrThreads, ReadersAfterTheExtensionsRegistered) {
  JobDataIDMgr* mgr = JobDataIDMgr::getInstance();
  static const char* const names[] = {"ExtA0", "ExtA1", "ExtA2", "ExtA3", "ExtB0", "ExtB1", "ExtB2", "ExtB3"};
  for (unsigned long i = 0; i < 8; ++i) EXPECT_TRUE(mgr->addID(0xE000000000ULL + i, names[i]));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([mgr] {
      for (int i = 0; i < 200; ++i) {
        unsigned long id = 0;
        EXPECT_TRUE(mgr->findID("IpoAxsPos", id));
        EXPECT_STREQ(mgr->getName(0xE000000000ULL + (i % 8)), names[i % 8]);
        EXPECT_FALSE(mgr->toString().empty());
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
