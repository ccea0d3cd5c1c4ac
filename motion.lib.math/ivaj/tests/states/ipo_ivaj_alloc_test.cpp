// The cycle of the zone-based interpolator allocates nothing; an allocation
// that fails is answered, not thrown.

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

#include "math_trace_test.h"
#include "ivaj_motion_check.h"
#include "motion/core/debug_trace.h"
#include "motion/common/testing/cycle_trace_seam.h"
#include "motion/core/ipo/segm_2der.h"
#include "motion/core/obj_factory.h"

namespace {
thread_local bool t_counting = false;
// While set, every allocation of this thread fails.
thread_local bool t_failing = false;
// When not negative: that many allocations of this thread succeed, then every
// further one fails.
thread_local int t_failAfter = -1;
bool failNow() {
  if (t_failing || t_failAfter == 0) return true;
  if (t_failAfter > 0) --t_failAfter;
  return false;
}
std::atomic<std::size_t> g_allocations{0};
}  // namespace

// Counting replacement of the global allocation functions of this program
// (malloc and free pair up; the compiler cannot see that through new).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (failNow()) throw std::bad_alloc();
  if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
// The nothrow forms too, so that every new of the program pairs with the
// deletes below.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (failNow()) return nullptr;
  if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;

class IvajIpoAllocTest : public MathTraceTest {};

namespace {
// Runs the command's cycles, each inside the cycle's trace scope when asked.
void runCountingAllocations(bool inCycleScope) {
  g_allocations = 0;
  FakeZoneManager mgr;
  for (int i = 0; i < 30; ++i) {
    mgr.addZone({0.002 + 0.001 * (i % 3), 0.6 + 0.1 * (i % 5), 4.0, 4.0, 40.0, 40.0});
  }
  for (int i = 0; i < 6; ++i) mgr.addZone({0.3, 1.0, 4.0, 4.0, 40.0, 40.0});
  IpoIVAJ sut;
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, 1.0, 4.0));
  // Without a test sink: traces go to the motion trace front end, as in the
  // kernel. The journal writer's one-time set-up at its first entry is not
  // part of a cycle.
  math_test::setTraceSink(nullptr);
  MATH_TRACE_MSG("allocation test: journal writer set up");
  double way = 0.0, vel = 0.0, acc = 0.0, jrk = 0.0;
  MotionResult r = IVAJ_OK;
  std::size_t cycles = 0;
  bool reduced = false;
  while (r != IVAJ_END_OF_CMD && cycles < 100000) {
    if (!reduced && way > 0.8) {
      // Limits ahead fall below the actual velocity: the brake state runs.
      for (Zone* z : mgr.zones()) {
        if (z->limits.wayStart < way) continue;
        z->limits.velMax = 0.3;
        z->limitTrajectory = TrajectoryData{};
        z->phaseEndCond = PhaseEndCond{};
        z->additional = AdditionalZoneData{};
      }
      ASSERT_FALSE(ipoFailed(sut.prepare()));
      (void)sut.calcPhaseEndCond();
      reduced = true;
    }
    double step = 0.002;
    t_counting = true;
    {
      std::optional<motion::core::DebugTrace::CycleScope> scope;
      if (inCycleScope) scope.emplace();
      r = sut.executeIncr(step, way, vel, acc, jrk, cycles > 2000 && cycles < 2100 ? BRAKE_WITH_AXS_REDUCED_LIMITS
                                                                                    : DONT_BRAKE);
    }
    t_counting = false;
    ASSERT_FALSE(ipoFailed(r)) << std::hex << r;
    ++cycles;
  }
  EXPECT_EQ(r, IVAJ_END_OF_CMD);
  EXPECT_TRUE(reduced);
  EXPECT_EQ(g_allocations.load(), 0u) << "allocations in " << cycles << " cycles";
}
}  // namespace

TEST_F(IvajIpoAllocTest, WholeCommandsWithZoneSwitchesAndBrakingAllocateNothingPerCycle) {
  runCountingAllocations(false);
}

// With the cycle's traces queued, a cycle that traces allocates nothing either.
TEST_F(IvajIpoAllocTest, CyclesWhoseTracesAreQueuedAllocateNothing) {
  ASSERT_TRUE(motion::core::DebugTrace::startCycleTrace());
  runCountingAllocations(true);
  motion::common::testing::stopCycleTrace();
}

// A segment the factory cannot allocate is answered as such, not thrown
// through the caller.
TEST(Segm2Der3PhAllocTest, ASegmentThatCannotBeAllocatedIsAFailedCreationNotAnException) {
  using motion::core::IAmCreatable;
  using motion::core::ObjFactoryType;
  std::unique_ptr<motion::core::IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<IAmCreatable> proto(new Segm2Der3Ph());
  ASSERT_EQ(factory->registerObj(proto, ObjFactoryType::HELPER), 0x00150000u);
  IAmCreatable* out = nullptr;
  MotionResult r = 0;
  bool thrown = false;
  t_failing = true;
  try {
    r = factory->createObj("motion::core::ipo::Segm2Der3Ph", ObjFactoryType::HELPER, out);
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  t_failing = false;
  EXPECT_FALSE(thrown);
  EXPECT_EQ(r, 0xF0150002u);
  EXPECT_EQ(out, nullptr);
  // Once memory is there again, a fresh segment in its default state.
  ASSERT_EQ(factory->createObj("motion::core::ipo::Segm2Der3Ph", ObjFactoryType::HELPER, out), 0x00150000u);
  std::unique_ptr<IAmCreatable> made(out);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<Segm2Der3Ph*>(made.get())->dTimeTotal, -1.0);
}

#include "motion/core/ipo/ipo_stop.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "motion/core/safe_zones/intersection_aabox.h"

// Every interpolator's createNew, and the box helper's, answers a failed
// allocation with null; none throws through the object factory's caller.
namespace {
template <class T>
void expectNullWithoutMemory(const char* name) {
  T proto;
  decltype(proto.createNew()) made = nullptr;
  bool thrown = false;
  t_failing = true;
  try {
    made = proto.createNew();
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  t_failing = false;
  EXPECT_FALSE(thrown) << name;
  EXPECT_EQ(made, nullptr) << name;
  std::unique_ptr<std::remove_pointer_t<decltype(made)>> again(proto.createNew());
  EXPECT_NE(again, nullptr) << name;
}
}  // namespace

TEST(CreateNewWithoutMemory, EveryPrototypeAnswersNullAndMakesOneAgainOnceMemoryIsThere) {
  expectNullWithoutMemory<IpoSegmVA>("IpoSegmVA");
  expectNullWithoutMemory<IpoVA>("IpoVA");
  expectNullWithoutMemory<IpoSegmAccAdjust>("IpoSegmAccAdjust");
  expectNullWithoutMemory<IpoSegmVAJ>("IpoSegmVAJ");
  expectNullWithoutMemory<IpoVAJ>("IpoVAJ");
  expectNullWithoutMemory<IpoStop>("IpoStop");
  expectNullWithoutMemory<IpoAJ>("IpoAJ");
  expectNullWithoutMemory<IpoIVAJ>("IpoIVAJ");
  expectNullWithoutMemory<motion::core::safe_zones::IntersectionAABoxT>("IntersectionAABoxT");
}

#include "motion/core/spline/polynomial.h"

// The curve's constructor allocates its coefficient vectors after the object
// itself: a failure at any of them gives null from the C creator, no exception.
TEST(PolynomialAllocTest, ACurveThatCannotBeAllocatedIsNullNotAnException) {
  using motion::core::spline::Polynomial;
  for (int after : {0, 1, 8, 16}) {
    Polynomial* made = nullptr;
    bool thrown = false;
    t_failAfter = after;
    try {
      made = getPolynomial(0);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    t_failAfter = -1;
    EXPECT_FALSE(thrown) << after;
    EXPECT_EQ(made, nullptr) << after;
    delete made;
  }
  std::unique_ptr<Polynomial> again(getPolynomial(0));
  ASSERT_NE(again, nullptr);
  double wayMax = -1.0;
  again->getWayMax(wayMax);
  EXPECT_EQ(wayMax, 0.0);
}
