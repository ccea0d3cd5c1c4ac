// The section sequence replaced while other threads look sequence numbers
// up, as the kernel's start and stop do while job lists run: every lookup
// answers from one whole sequence, never from a torn or freed one.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/job/i_job_section.h"
#include "motion/core/job/section_manager.h"

using namespace motion::core::job;

namespace {

TEST(SectionManagerThreads, LookupsDuringReplacementAnswerFromOneWholeSequence) {
  SectionManager* mgr = SectionManager::getMgr();
  // Two sequences of the same sections in opposite orders; the identity
  // (no sequence) in between.
  std::vector<std::string> forward = SectionNameList::getSectionNameList();
  std::vector<std::string> backward(forward.rbegin(), forward.rend());
  const unsigned int n = static_cast<unsigned int>(forward.size());
  const unsigned int first = SectionNameList::g_objData.id;
  const unsigned int last = SectionNameList::g_execFinal.id;
  ASSERT_EQ(last - first + 1u, n);

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<long> lookups{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        for (unsigned int id = first; id <= last; ++id) {
          // Forward and the identity give the place in the list, backward
          // its mirror; anything else is a torn or freed sequence.
          unsigned int seq = 0;
          const unsigned int place = id - first;
          if (mgr->getSeqNr(id, seq) != 0 || (seq != place && seq != id && seq != n - 1u - place)) {
            bad.fetch_add(1);
          }
        }
        lookups.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  // No early return while the readers run; the sequences change while the
  // readers are known to be reading.
  while (lookups.load() == 0) std::this_thread::yield();
  for (int round = 0; round < 300 || (lookups.load() < 300 && round < 1000000); ++round) {
    EXPECT_EQ(mgr->readSectionSequence(round % 3 == 0 ? forward : backward), 0u);
    if (round % 5 == 0) {
      EXPECT_EQ(mgr->readSectionSequence(static_cast<const char*>(nullptr)), 0u);
    }
  }
  stop.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GE(lookups.load(), 300);

  // Each sequence in force answers as a whole.
  ASSERT_EQ(mgr->readSectionSequence(backward), 0u);
  unsigned int a = 0;
  unsigned int b = 0;
  ASSERT_EQ(mgr->getSeqNr(first, a), 0u);
  ASSERT_EQ(mgr->getSeqNr(last, b), 0u);
  EXPECT_EQ(a, n - 1);
  EXPECT_EQ(b, 0u);
  EXPECT_TRUE(mgr->isSectionEarlier(last, first));
  ASSERT_EQ(mgr->readSectionSequence(static_cast<const char*>(nullptr)), 0u);
  ASSERT_EQ(mgr->getSeqNr(last, b), 0u);
  EXPECT_EQ(b, last);
}

}  // namespace
