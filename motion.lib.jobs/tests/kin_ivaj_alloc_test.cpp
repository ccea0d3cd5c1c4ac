// The path-dynamics job when memory runs out: the nothrow allocations of
// this program fail on demand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "motion/core/ipo/ipo_ivaj.h"
#include "ivaj_cmd.h"
#include "test_access.h"

namespace {
// 0: every nothrow allocation succeeds; 1: every one fails; other: the
// ones of exactly that size fail.
thread_local std::size_t g_failSize = 0;

void* allocate(std::size_t size) noexcept {
  if (g_failSize == 1 || (g_failSize != 0 && size == g_failSize)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

struct FailingAllocations {
  explicit FailingAllocations(std::size_t size) { g_failSize = size; }
  ~FailingAllocations() { g_failSize = 0; }
};
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }

namespace {

using namespace motion::core;
using ipo::JobObjKinIVAJ;

TEST(KinIvajAlloc, NoMemoryGivesNoObjectNoCopyAndAFailedZoneCalculation) {
  JobObjKinIVAJ prototype;
  {
    FailingAllocations all(1);
    EXPECT_EQ(prototype.createNew(), nullptr) << "no job object";
  }
  {
    FailingAllocations ipo(sizeof(ipo::IpoIVAJ));
    EXPECT_EQ(prototype.createNew(), nullptr) << "a job object without interpolator is none";
  }
  jobs_test::IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}),
                       {{1e4, 1e5, 1e5, 1e6, 1e6}, {1e4, 1e5, 1e5, 1e6, 1e6}, {1e4, 1e5, 1e5, 1e6, 1e6}},
                       cmd::DynamicLimitsT{2.0, 10.0, 10.0, 200.0, 200.0});
  ASSERT_TRUE(c.ok);
  {
    FailingAllocations ipo(sizeof(ipo::IpoIVAJ));
    EXPECT_EQ(c.job.getIpoCopy(), nullptr) << "no copy";
  }
  {
    FailingAllocations zone(sizeof(ipo::Zone));
    EXPECT_EQ(c.job.rawIpoJob(), job::JOB_E_STEP_FAILED);
  }
  EXPECT_FALSE(job::TestAccess::isPublished(job::TestAccess::zoneManager(c.job)));
  EXPECT_EQ(c.job.rawIpoJob(), job::JOB_OK) << "with memory again";
}

// A split without memory for the second part gives no zone and leaves the
// held zone whole, so the cover stays gapless.
TEST(KinIvajAlloc, ASplitWithoutMemoryLeavesTheZoneWhole) {
  job::ZoneManager m;
  ipo::Zone whole;
  whole.limits.wayEnd = 2.0;
  whole.limits.dWay = 2.0;
  whole.phaseEndCond.velEndLimit = 0.5;
  ipo::Zone* z = m.init(nullptr, whole);
  ASSERT_NE(z, nullptr);
  {
    FailingAllocations zone(sizeof(ipo::Zone));
    EXPECT_EQ(m.splitZone(1.0, z), nullptr);
  }
  EXPECT_EQ(job::TestAccess::size(m), 1u);
  EXPECT_EQ(z->limits.wayEnd, 2.0);
  EXPECT_EQ(z->limits.dWay, 2.0);
  EXPECT_EQ(z->phaseEndCond.velEndLimit, 0.5) << "the end condition is not reset";
  EXPECT_EQ(m.splitZone(1.0, z), z) << "with memory again";
  EXPECT_EQ(job::TestAccess::size(m), 2u);
}

}  // namespace
