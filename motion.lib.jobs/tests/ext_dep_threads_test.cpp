// The kernel's start and stop write the preparation trigger and the section
// sequence while the preparation thread copies the trigger and reads
// sequence numbers: no torn copy, no race.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "motion/core/job/section_manager.h"
#include "motion/jobs/ext_dep_mgr.h"

namespace {

TEST(ExtDepMgrThreads, TriggerCopiedWhileTheKernelClearsIt) {
  auto& mgr = motion::jobs::ExtDepMgr::getInstance();
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  std::thread kernel([&] {
    for (int i = 0; i < 2000; ++i) {
      mgr.setPreparationTrigger([&calls] { calls.fetch_add(1); });
      mgr.setPreparationTrigger(std::function<void()>());
    }
    stop.store(true);
  });
  long copies = 0;
  // At least one copy even when the kernel thread is done before this loop starts.
  do {
    const std::function<void()> trigger = mgr.getPreparationTrigger();
    if (trigger) trigger();
    ++copies;
  } while (!stop.load());
  kernel.join();
  EXPECT_GT(copies, 0);
  EXPECT_FALSE(static_cast<bool>(mgr.getPreparationTrigger()));
}

TEST(SectionManagerThreads, SequenceReplacedWhileRead) {
  using motion::core::job::SectionManager;
  SectionManager* sections = SectionManager::getMgr();
  std::atomic<bool> stop{false};
  std::thread kernel([&] {
    for (int i = 0; i < 500; ++i) {
      sections->readSectionSequence("CMD_DATA\nOBJ_DATA\n");
      sections->readSectionSequence(static_cast<const char*>(nullptr));
    }
    stop.store(true);
  });
  while (!stop.load()) {
    unsigned int seq = 0;
    const auto r = sections->getSeqNr(1, seq);
    ASSERT_EQ(r, 0u);
    ASSERT_LE(seq, 1u);
    ASSERT_NE(sections->toString(true).size(), 0u);
  }
  kernel.join();
}

}  // namespace
