// An axis configuration's deep copy that runs out of memory, wherever in
// the copy that happens, answers no copy, never an exception, and leaves
// nothing behind. Own program: it replaces the global allocation functions.

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/testing/alloc_failure.h"
#include "recording_dia.h"

namespace {

using namespace motion::core;
using namespace motion::core::cfg;
using motion::core::testing::failAllocationsFrom;
using motion::core::testing::g_liveAllocations;
using motion::core::testing::stopFailingAllocations;
using kernel_test::FixedStateMachine;
using kernel_test::RecordingDia;

TEST(AxsCfgCopyAllocTest, EachFailedAllocationOfTheCopyAnswersNoCopyAndLeavesNothing) {
  RecordingDia dia{"ax1"};
  FixedStateMachine stm;
  AxsCfg source{&dia, &stm};
  ASSERT_TRUE(source.setLimVelPos(0.7));
  // Longer than any short-string buffer: the copy allocates for it.
  const std::string profile = "a drive profile with a name too long for the string itself";
  ASSERT_TRUE(source.setAxisProfileName(profile));
  ASSERT_TRUE(source.getAxsBeltCfg()->setCoordSysNameBeltDefault("a belt coordinate system with a long name"));
  ASSERT_TRUE(source.setGantryMember(true));

  long needed = -1;
  for (long n = 0; n < 2000 && needed < 0; ++n) {
    const long liveBefore = g_liveAllocations.load();
    std::unique_ptr<IAxsCfg> copy;
    bool thrown = false;
    failAllocationsFrom(n);
    try {
      copy = source.createDeepCopy();
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    stopFailingAllocations();
    ASSERT_FALSE(thrown) << "allocation " << n;
    if (copy != nullptr) {
      needed = n;
      EXPECT_DOUBLE_EQ(copy->getLimVelPos(), 0.7);
      EXPECT_EQ(copy->getAxisProfileName(), profile);
      EXPECT_EQ(copy->getAxsBeltCfg()->getCoordSysNameBeltDefault(), "a belt coordinate system with a long name");
      EXPECT_TRUE(copy->getGantryMember());
      copy.reset();
    }
    EXPECT_EQ(g_liveAllocations.load(), liveBefore) << "allocation " << n << ": the copy left memory behind";
  }
  // The object, its parts and the strings: several allocations were failed.
  EXPECT_GE(needed, 4);
  // The source is untouched by the failed copies.
  EXPECT_DOUBLE_EQ(source.getLimVelPos(), 0.7);
  EXPECT_EQ(source.getAxisProfileName(), profile);
}

}  // namespace
