// Counts every allocation of this program around cycles of the sequence
// manager: once sorted, a cycle over 16 objects allocates nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/seq_manager/sequence_manager.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace {
// The atomic is constant-initialised, so it already holds zero when operator new runs for static
// objects before main.
std::atomic<std::uint64_t> g_allocations{0};
}

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// malloc(0) may return null, which would look like exhausted memory, so a request for 0 bytes asks
// for 1. The array form below forwards here, so an array is counted once, and the delete forms
// release with free because the memory comes from malloc.
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace motion::core;

namespace {
class State : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return s; }
  const char* getStateName(motion::core::state::StateIDType) const override { return ""; }
  state::StateIDType s = state::STATE_CONFIGURATION;
};

class CycleObj : public IObj {
 public:
  // A null master leaves the object unattached; otherwise its slave is attached by name, with
  // pointers to this object's own pos and m_level.
  explicit CycleObj(const char* master) {
    if (master != nullptr) (void)m_slave.attachToSyncMaster(&pos, &pos, &pos, &m_level, master, true);
  }
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return nullptr; }
  const std::atomic<ErrLevel>* getErrLevel() const override {
    static const std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
  MotionResult determineState() override {
    ++states;
    return 0x140000;
  }
  MotionResult execute() override {
    pos += 0.001;
    return 0x140000;
  }
  IObjSlave* getSlave() override { return &m_slave; }
  int states = 0;
  double pos = 0.0;

 private:
  ObjSlave m_slave;
  ErrLevel m_level = ErrLevel::UNDEFINED;
};
}  // namespace

TEST(CycleAllocation, SortedCycleOverSixteenObjectsAllocatesNothing) {
  State st;
  obj_manager::ObjectManager mgr(&st);
  for (int i = 0; i < 16; ++i) {
    // Each name has at least 23 characters, too many for the inline buffer of common std::string
    // implementations, so a name copied during a cycle would show up in the count. Odd i, 1 to 15,
    // makes eight followers of axis 0.
    const std::string name = "axis_with_a_long_name_" + std::to_string(i);
    // Every second axis follows the first one.
    mgr.addObject(name.c_str(), new CycleObj(i % 2 == 1 ? "axis_with_a_long_name_0" : nullptr), false);
  }
  // Objects are added while the state reads configuration; it switches to running before the
  // sequence manager is initialised.
  st.s = state::STATE_RUNNING;
  seq_manager::SequenceMgr seq(&mgr);
  seq.init();
  // One cycle runs before the counter is read, which keeps the allocations of the first sorting
  // out of the measurement.
  seq.determineState();
  seq.execute();
  // Without all 16 objects in the order, a count of zero could come from cycles that had nothing
  // to do.
  ASSERT_EQ(seq.getCalculationOrder().size(), 16u);
  const std::uint64_t before = g_allocations.load();
  for (int cycle = 0; cycle < 100; ++cycle) {
    seq.determineState();
    seq.execute();
  }
  EXPECT_EQ(g_allocations.load() - before, 0u);
  st.s = state::STATE_CONFIGURATION;
}
