// Counts every allocation of this program around cycles over 16 axes on
// the simulated drive, each with an active interpolated move: the cycle
// path allocates nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/obj_axs.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/seq_manager/sequence_manager.h"
#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "testing/alloc_counter.h"
#include "testing/axis_with_factory.h"

// The program's allocation functions, the nothrow forms among them, are the
// shared counting ones (test_alloc_counter).

using namespace motion::core;

namespace {
// Lets the test switch the global state by assigning s, without running a real state machine.
class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return s; }
  const char* getStateName(motion::core::state::StateIDType) const override { return ""; }
  state::StateIDType s = state::STATE_CONFIGURATION;
};
}  // namespace

// Sets up axes and moves first, runs one cycle uncounted, then compares the allocation counter
// before and after 200 further cycles. The drives are declared before the manager and so are
// destroyed after it.
TEST(AxisCycleAllocation, SixteenMovingAxesOnTheDriveAllocateNothingPerCycle) {
  GlobalState global;
  kernel_test::TestAxsFactory factory;
  std::vector<std::unique_ptr<sim::SimDrive>> drives;
  obj_manager::ObjectManager mgr(&global);
  std::vector<ObjAxs*> axes;
  for (int i = 0; i < 16; ++i) {
    drives.push_back(std::make_unique<sim::SimDrive>(1000 + i));
    // Longer than the in-place buffer of common std::string implementations, so copying a name
    // during a cycle would show up as an allocation.
    const std::string name = "axis_with_a_long_name_" + std::to_string(i);
    auto* a = new testing_support::AxisWithFactory<ObjAxs>(name, &global, &factory, nullptr);
    ASSERT_EQ(a->init({}, nullptr, nullptr, nullptr), 0x140000u);
    a->getAxisProfileAdapter()->registerAxisProfile(drives.back()->table());
    ASSERT_EQ(a->prepareForRunning(), 0x140000u);
    ASSERT_EQ(mgr.addObject(name.c_str(), a, false), obj_manager::OBJMGR_OK);
    axes.push_back(a);
  }
  // Switched only after all 16 axes are prepared and registered, and before the sequence manager
  // is initialised.
  global.s = state::STATE_RUNNING;
  seq_manager::SequenceMgr seq(&mgr);
  ASSERT_EQ(seq.init(), seq_manager::SEQMGR_OK);
  for (ObjAxs* a : axes) {
    std::uint64_t id = 0;
    ASSERT_EQ(a->addCommand({}, new kernel_test::IpoMoveCmd(*a, 1.0, 0.001), id), 0x140000u);
    // Prepares the move to its end here, so that preparation work stays outside the counted
    // cycles.
    while (a->prepare() == OBJ_STS_MORE_PENDING) {
    }
  }
  // One cycle ahead of the count lets first-time work, such as growing buffers, happen unmeasured.
  seq.determineState();
  seq.execute();
  // Read after setup, so only the difference matters; the loop holds no assertions, which could
  // allocate themselves.
  const std::uint64_t before = testing_support::allocationCount();
  for (int cycle = 0; cycle < 200; ++cycle) {
    seq.determineState();
    seq.execute();
  }
  EXPECT_EQ(testing_support::allocationCount() - before, 0u);
  for (ObjAxs* a : axes) {
    // Guards against an empty pass: a zero count would prove little if the axes had stood still or
    // gone into error.
    EXPECT_GT(a->getData()->getActualPos(), 0.0) << a->getDiagnosis()->getObjName();
    EXPECT_EQ(a->getErrLevel()->load(), ErrLevel::UNDEFINED);
  }
  // Back to configuration before the sequence manager and object manager go out of scope.
  global.s = state::STATE_CONFIGURATION;
}
