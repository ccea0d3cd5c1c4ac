// The guard's reaction on a running kernel with real axes over the simulated
// drive: STOP interrupts the moving axis, EMERGENCY_STOP sets the axis into
// a severe error, through the kernel's own command and system tables.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "motion/collision_avoidance/collision_avoidance.h"
#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion_cmd_fixture.h"
#include "real_axis_seam.h"
#include "trace_recorder.h"

namespace catest {
// Defined in another source file, so it is declared outside the unnamed namespace; inside, it
// would name a different function, local to this file, and fail to link.
void prepareAxis(motion::core::IObj* axis);
namespace {

using namespace motion::core;
using namespace motion::core::bundle_if;
using motion::collision_avoidance::CollisionAvoidance;
namespace ca = motion::core::collision_avoidance;

constexpr std::uint32_t ACTIVE = static_cast<std::uint32_t>(cmd::CmdState::ACTIVE);
constexpr std::uint32_t DONE = static_cast<std::uint32_t>(cmd::CmdState::DONE);

// Brings up a whole kernel with the two axes A and B and gives the guard the kernel's real tables.
// No cycle runs on its own after boot as far as these axes go: step() prepares them and runs the
// cycle.
class ReactionKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = std::make_unique<systest::Kernel>();
    // Stepped by hand: the kernel's preparation worker leaves these axes out.
    systest::TestObjects::use(kernel->motionSys, [](ISystem* sys, const char* name, std::uint32_t) {
      return realaxis::makeHandPrepared(sys, name);
    });
    // The environment and the kernel refer to each other, so the kernel comes first, and the
    // environment is handed to it before initAndInstall().
    env = std::make_unique<systest::TestEnv>(&kernel->motionSys);
    kernel->system.setMovKernelCmp(env.get());
    ASSERT_TRUE(kernel->initAndInstall());
    auto& jobs = motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    ASSERT_EQ(motionCmd.init(&kernel->system), CMD_OK);
    ASSERT_TRUE(kernel->boot());
    motion::collision_avoidance::DebugTrace::setTrace(&trace);
    // The axes are created before the system is asked to leave this state for Booting and then
    // reaches Running.
    for (const char* n : {"A", "B"}) ASSERT_EQ(kernel->motionSys.createAxis(n), SYS_OK);
    ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
    ASSERT_TRUE(kernel->waitState("Running"));
    auto& deps = motion::collision_avoidance::ExtDepMgr::getInstance();
    // Both tables must be set before the guard starts, because start() is where it picks them up.
    deps.setMotionSysIF(kernel->motionSys.getMotionSysIf());
    deps.setMotionCmdIF(motionCmd.getMotionCmdIf());
    ASSERT_EQ(guard.start(), 0u);
  }
  void TearDown() override {
    auto& deps = motion::collision_avoidance::ExtDepMgr::getInstance();
    deps.setMotionSysIF(nullptr);
    deps.setMotionCmdIF(nullptr);
    motion::collision_avoidance::DebugTrace::setTrace(motion::collision_avoidance::DebugTrace::getBufferedTrace());
    // The kernel holds a pointer to the environment and must go first. Left to the destructors,
    // the order would be the reverse, since env is declared after kernel.
    kernel.reset();
    env.reset();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    realaxis::releaseAll();
  }
  IObj* obj(const char* name) { return kernel->motionSys.getMotionObject(name); }
  std::uint32_t state(const char* name, std::uint64_t id) { return realaxis::cmdState(obj(name), id); }
  // Both axes are prepared before the cycle runs, also when only one of them is of interest,
  // because nothing else prepares them.
  void step() {
    for (const char* n : {"A", "B"}) prepareAxis(obj(n));
    kernel->system.getExecute()->singleCycle();
  }
  template <typename Pred>
  bool stepUntil(Pred&& pred, int bound = 3000) {
    // The condition is checked before each step, so one that already holds costs no cycle. After
    // the last step it is checked once more, and a condition that never holds ends in false
    // instead of a hang.
    for (int i = 0; i < bound; ++i) {
      if (pred()) return true;
      step();
    }
    return pred();
  }
  void power(const char* name) {
    MotionCmdIfT* t = motionCmd.getMotionCmdIf();
    std::uint64_t id = 0;
    // 0x100000 means that the command was accepted, not that it is finished. The id it fills in is
    // what the wait below follows until the state is DONE.
    ASSERT_EQ(t->axsPowerCmd(t->handle, &src, name, 1, &id), 0x100000u);
    ASSERT_TRUE(stepUntil([&] { return state(name, id) == DONE; })) << name;
  }
  std::string traced() const {
    std::string all;
    for (const auto& l : trace.lines()) all += l.text + "\n";
    return all;
  }

  MotionCmd motionCmd;
  std::unique_ptr<systest::Kernel> kernel;
  std::unique_ptr<systest::TestEnv> env;
  CollisionAvoidance guard;
  catest::TraceRecorder trace;
  dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 3, "guard"};
};

TEST_F(ReactionKernelTest, StopInterruptsTheMovingAxisAndEmergencyStopMakesTheOtherSevere) {
  power("A");
  power("B");
  MotionCmdIfT* t = motionCmd.getMotionCmdIf();
  // The same short move on both axes; only A is interrupted.
  const MovDynamicLimits lim{1.0, 10.0, 10.0, 100.0, 100.0, 0.0, 0.0};
  std::uint64_t moveA = 0;
  std::uint64_t moveB = 0;
  ASSERT_EQ(t->axsPosCmd(t->handle, &src, "A", 1, 0.05, &lim, 1, &moveA), 0x100000u);
  ASSERT_EQ(t->axsPosCmd(t->handle, &src, "B", 1, 0.05, &lim, 1, &moveB), 0x100000u);
  // Both moves must be running before the guard acts; otherwise an interrupt might meet a command
  // that has not begun.
  ASSERT_TRUE(stepUntil([&] { return state("A", moveA) == ACTIVE && state("B", moveB) == ACTIVE; }));
  // A state that is no reaction changes nothing.
  EXPECT_EQ(guard.collisionAvoidance("A", ca::MONITORING, ca::SLOWDOWN_ADVICE), 0u);
  EXPECT_EQ(guard.collisionAvoidance("A", ca::MONITORING, ca::STOP), 0u) << traced();
  int cycles = 0;
  // The counter runs in the condition, so it ends one above the number of steps made. B finishing
  // shows that the interrupt did not reach it.
  ASSERT_TRUE(stepUntil([&] { return ++cycles, state("B", moveB) == DONE; })) << "B moves on";
  EXPECT_GT(cycles, 20) << "a move that takes time";
  // Gives A as much time again as B needed for the same move. An A that was only delayed would be
  // done by now.
  for (int i = 0; i < cycles; ++i) step();
  EXPECT_NE(state("A", moveA), DONE) << "A holds where the interrupt stopped it";
  // STOP interrupts the motion but does not raise the error level; that is left to EMERGENCY_STOP.
  EXPECT_NE(obj("A")->getErrLevel()->load(), ErrLevel::SEVERE);

  EXPECT_EQ(obj("B")->getErrLevel()->load(), ErrLevel::NONE);
  EXPECT_EQ(guard.collisionAvoidance("B", ca::STOP, ca::EMERGENCY_STOP), 0u) << traced();
  // The result 0 only says that the command was taken; the level shows on the axis after some
  // cycles, here 200 at most.
  EXPECT_TRUE(stepUntil([&] { return obj("B")->getErrLevel()->load() == ErrLevel::SEVERE; }, 200));
  EXPECT_NE(obj("A")->getErrLevel()->load(), ErrLevel::SEVERE) << "only the named object";

  // An object the kernel does not know.
  EXPECT_EQ(guard.collisionAvoidance("Nobody", ca::MONITORING, ca::STOP), 0xF0000005u);
  EXPECT_TRUE(trace.has("Object with name Nobody is not found"));
}

}  // namespace
}  // namespace catest
