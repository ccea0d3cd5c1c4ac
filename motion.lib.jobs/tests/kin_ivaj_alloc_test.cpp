// The path-dynamics job when memory runs out: the nothrow allocations of
// this program fail on demand, and so do the throwing ones (of lists).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "motion/core/ipo/ipo_ivaj.h"
#include "ivaj_cmd.h"
#include "test_access.h"

namespace {
// 0: every nothrow allocation succeeds; 1: every one fails; other: the
// ones of exactly that size fail.
thread_local std::size_t g_failSize = 0;

// Serves the nothrow forms only. An empty request asks for one byte, because malloc(0) may return
// null and the caller would take that for a failure.
void* allocate(std::size_t size) noexcept {
  if (g_failSize == 1 || (g_failSize != 0 && size == g_failSize)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

// Limits the failure to a scope and to the thread that opened it. The destructor goes back to 0
// and not to an earlier value, so these guards are not meant to be nested.
struct FailingAllocations {
  explicit FailingAllocations(std::size_t size) { g_failSize = size; }
  ~FailingAllocations() { g_failSize = 0; }
};

// While set, every throwing allocation of this thread throws.
thread_local bool g_throwingFail = false;

struct FailingListAllocations {
  FailingListAllocations() { g_throwingFail = true; }
  ~FailingListAllocations() { g_throwingFail = false; }
};
}  // namespace

// These replace the global operators for the whole program. The nothrow forms follow g_failSize
// and the throwing forms g_throwingFail, so each kind can fail while the other still works. All
// memory comes from malloc, which is why the delete operators can hand it to free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size) {
  void* p = g_throwingFail ? nullptr : std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
// Goes through the single-object form, so the switch for throwing allocations covers arrays too.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
    // Only a request of exactly the interpolator's size fails, so the job object itself gets its
    // memory and the second step is the one tested, as long as the two sizes differ. The variable
    // may be called ipo like the namespace, since a lookup in front of :: ignores variables.
    FailingAllocations ipo(sizeof(ipo::IpoIVAJ));
    EXPECT_EQ(prototype.createNew(), nullptr) << "a job object without interpolator is none";
  }
  jobs_test::IvajCmd c(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}),
                       {{1e4, 1e5, 1e5, 1e6, 1e6}, {1e4, 1e5, 1e5, 1e6, 1e6}, {1e4, 1e5, 1e5, 1e6, 1e6}},
                       cmd::DynamicLimitsT{2.0, 10.0, 10.0, 200.0, 200.0});
  // The command has to be valid first, or the failures below could have another cause than memory.
  ASSERT_TRUE(c.ok);
  {
    FailingAllocations ipo(sizeof(ipo::IpoIVAJ));
    EXPECT_EQ(c.job.getIpoCopy(), nullptr) << "no copy";
  }
  {
    FailingAllocations zone(sizeof(ipo::Zone));
    EXPECT_EQ(c.job.rawIpoJob(), job::JOB_E_STEP_FAILED);
  }
  EXPECT_EQ(job::TestAccess::size(job::TestAccess::zoneManager(c.job)), 0u) << "no zone given";
  // The same job object is run again, which shows that the failed calculation left nothing behind
  // that blocks a later one.
  EXPECT_EQ(c.job.rawIpoJob(), job::JOB_OK) << "with memory again";
}

// A split without memory for the second part gives no zone and leaves the
// held zone whole, so the cover stays gapless.
TEST(KinIvajAlloc, ASplitWithoutMemoryLeavesTheZoneWhole) {
  job::ZoneManager m;
  ipo::Zone whole;
  whole.limits.wayEnd = 2.0;
  whole.limits.dWay = 2.0;
  // A recognisable value, so that the check after the failed split can tell an untouched end
  // condition from a reset one.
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
  // A successful split returns the zone it was given, now the first of two, so null clearly means
  // failure.
  EXPECT_EQ(m.splitZone(1.0, z), z) << "with memory again";
  EXPECT_EQ(job::TestAccess::size(m), 2u);
}

// Without memory for a zone's lists or for the list of zones, init and
// split give no zone and throw nothing; the zones stay as they were, and a
// merge, which needs no memory, still joins two zones.
TEST(KinIvajAlloc, NoMemoryForListsGivesNoZoneAndKeepsTheZonesWhole) {
  ipo::Zone plain;
  plain.limits.wayEnd = 2.0;
  plain.limits.dWay = 2.0;
  plain.phaseEndCond.velEndLimit = 0.5;
  ipo::Zone withLists = plain;
  // The lists only need to be non-empty, so that copying the zone has to allocate. The plain zone
  // has none, which leaves the manager's own list as the allocation that fails.
  withLists.phaseEndCond.ramps[0].resize(3);
  withLists.phaseEndCond.upperIpoData.resize(2);
  const struct {
    const char* what;
    const ipo::Zone* zone;
  } cases[] = {{"the first growth of the list", &plain}, {"the copy of the zone's lists", &withLists}};
  for (const auto& c : cases) {
    // A new manager for each case, because a list that has grown before could take a zone without
    // allocating. The nothrow switch stays off here, so memory for the zone itself is still
    // available.
    job::ZoneManager fresh;
    bool thrown = false;
    ipo::Zone* given = nullptr;
    {
      FailingListAllocations none;
      try {
        given = fresh.init(nullptr, *c.zone);
      } catch (...) {
        // An exception is only noted here and checked once the guard is gone, because the checks
        // may allocate for their messages and would then throw themselves.
        thrown = true;
      }
    }
    EXPECT_FALSE(thrown) << "init, " << c.what;
    EXPECT_EQ(given, nullptr) << "init, " << c.what;
    EXPECT_EQ(job::TestAccess::size(fresh), 0u) << "init, " << c.what;

    job::ZoneManager m;
    ipo::Zone* z = m.init(nullptr, *c.zone);
    ASSERT_NE(z, nullptr) << c.what;
    thrown = false;
    // Starts as the zone and not as null, so the null expected below can only come from splitZone.
    // Before the merge it is the other way round, since the zone is expected there.
    given = z;
    {
      FailingListAllocations none;
      try {
        given = m.splitZone(1.0, z);
      } catch (...) {
        thrown = true;
      }
    }
    EXPECT_FALSE(thrown) << "split, " << c.what;
    EXPECT_EQ(given, nullptr) << "split, " << c.what;
    EXPECT_EQ(job::TestAccess::size(m), 1u) << "split, " << c.what;
    EXPECT_EQ(z->limits.wayEnd, 2.0) << "split, " << c.what;
    EXPECT_EQ(z->limits.dWay, 2.0) << "split, " << c.what;
    EXPECT_EQ(z->phaseEndCond.velEndLimit, 0.5) << "split, " << c.what;
    EXPECT_EQ(z->phaseEndCond.ramps[0].size(), c.zone->phaseEndCond.ramps[0].size()) << "split, " << c.what;

    // This split succeeds and prepares the merge: the way from 0 to 2 is now held as 0 to 1 and 1
    // to 2.
    ASSERT_EQ(m.splitZone(1.0, z), z) << "with memory again, " << c.what;
    // Gives a limit a known value that has to turn up in the joined zone.
    m.getZoneOfCmd(1)->limits.velMax = 3.0;
    thrown = false;
    given = nullptr;
    {
      FailingListAllocations none;
      try {
        given = m.mergeZones(z);
      } catch (...) {
        thrown = true;
      }
    }
    EXPECT_FALSE(thrown) << "merge, " << c.what;
    EXPECT_EQ(given, z) << "merge, " << c.what;
    EXPECT_EQ(job::TestAccess::size(m), 1u) << "merge, " << c.what;
    // The joined zone has to cover 0 to 2 again, as before the split, with the end condition and
    // the list sizes it started with.
    EXPECT_EQ(z->limits.wayStart, 0.0) << "merge, " << c.what;
    EXPECT_EQ(z->limits.wayEnd, 2.0) << "merge, " << c.what;
    EXPECT_EQ(z->limits.velMax, 3.0) << "merge, " << c.what;
    EXPECT_EQ(z->phaseEndCond.velEndLimit, 0.5) << "merge: the successor's end condition, " << c.what;
    EXPECT_EQ(z->phaseEndCond.ramps[0].size(), c.zone->phaseEndCond.ramps[0].size()) << "merge, " << c.what;
  }
}

}  // namespace
