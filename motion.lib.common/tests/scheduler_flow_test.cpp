// The three callables created by their factories through the scheduler
// stand-in in step mode, the kernel behind the record being the double.
// The determine-state worker runs in real time, so the steps pace
// themselves until the switch has ended.

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "callable_fixture.h"
#include "diagnosis_generated.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/recursive_timed_mutex.h"
#include "motion/core/semaphore.h"
#include "semaphore_test_access.h"
#include "platform/sched/scheduler.h"

using motion::common::ExtDepMgr;
namespace cs = common::scheduler;
namespace ps = platform::sched;

namespace {

// A callable that accepts everything: stands for the axis profile and the
// fieldbuses that run before the motion kernel.
class ToyCallable : public cs::ICallable {
 public:
  // Event, phase and data are ignored: the answer is OKAY at once, so a toy callable never refuses
  // or delays a switch.
  cs::SchedEventResponse execute(const cs::SchedEventType&, const cs::SchedEventPhase&,
                                 comm::datalayer::Variant&) override {
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  }
};

// Makes a fresh ToyCallable per call, whatever the arguments. It keeps no list of them, so
// destroyCallable has nothing to undo and shared ownership ends their life.
class ToyFactory : public cs::ICallableFactory {
 public:
  std::shared_ptr<cs::ICallable> createCallable(const comm::datalayer::Variant&) override {
    return std::make_shared<ToyCallable>();
  }
  cs::SchedStatus destroyCallable(const std::shared_ptr<cs::ICallable>&) override { return cs::SCHED_S_OK; }
  cs::SchedStatus getCallableArguments(std::vector<std::string>&) override { return cs::SCHED_S_OK; }
  void getFactoryDescription(std::vector<std::string>&) const override {}
};

// Drives the factories that ExtDepMgr registers against a step-mode scheduler owned by the
// fixture. Cycles advance only through step(), so tests can count ticks exactly, while switches
// that wait for the worker need switchTo().
class SchedulerFlowTest : public movtest::CallableFixture<::testing::Test> {
 protected:
  // The scheduler is handed to the manager before the two register calls, which take no scheduler
  // argument of their own.
  void fpSetUp() override {
    movtest::CallableFixture<::testing::Test>::fpSetUp();
    ps::Options options;
    options.mode = ps::Mode::step;
    // One step stands for 1 ms, so the 2000 us motion task is due every second step: step(20)
    // gives 10 of its cycles.
    options.baseCycleUs = 1000;
    // Ten minutes, far above the 20 s of cycle time (20000 steps of 1 ms) that switchTo allows, so
    // its own cap ends a hanging run first.
    options.defaultSwitchTimeout = std::chrono::milliseconds(600000);
    options.trace = [](ps::TraceKind, const std::string&) {};
    m_scheduler = std::make_unique<ps::Scheduler>(options);
    mgr().setSchedulerIF(m_scheduler.get());
    mgr().registerBootupWaitstateComponent();
    mgr().registerCallableFactory();
    // Placed after the motion callables were created: the order still puts them first.
    ASSERT_EQ(m_scheduler->registerCallableFactory(m_toys, "toys"), cs::SCHED_S_OK);
    // "toys" has to match the name of the registration above, and the task is the one that also
    // carries the motion callables, otherwise their relative order could not be compared.
    ps::CallablePlacement axisProfile{"axisprofile-adaption", "toys", {}, {"OrdixAutomation", "", ""}, {}, {"axisprofile-adaption-exit"}};
    ps::CallablePlacement fieldbuses{"fieldbuses", "toys", {}, {"OrdixAutomation", "", ""}, {}, {"fieldbuses-exit"}};
    ASSERT_EQ(m_scheduler->addPlacements({axisProfile, fieldbuses}), cs::SCHED_S_OK);
    // Every callable answers its state query before the first switch, so all join it.
    m_scheduler->step(4);
  }
  // Undoes the set-up backwards: both factories leave while the scheduler still exists, and the
  // base fixture goes last.
  void fpTearDown() override {
    mgr().unregisterCallableFactory();
    m_scheduler->unregisterCallableFactory(m_toys);
    // The manager is a singleton that outlives the test, so its raw pointer is cleared before the
    // scheduler is destroyed.
    mgr().setSchedulerIF(nullptr);
    m_scheduler.reset();
    movtest::CallableFixture<::testing::Test>::fpTearDown();
  }
  static ExtDepMgr& mgr() { return ExtDepMgr::getInstance(); }

  // Steps until the requested switch has ended; the worker gets real time.
  std::optional<ps::SwitchOutcome> switchTo(cs::SchedState target) {
    // EXPECT instead of ASSERT, because a fatal assertion can only return from a void function.
    EXPECT_EQ(m_scheduler->requestState(target), cs::SCHED_S_OK);
    // The cap turns a switch that never ends into a failed expectation instead of an endless loop.
    for (int i = 0; i < 20000 && m_scheduler->switchPending(); ++i) {
      m_scheduler->step(1);
      // Cycle time costs no real time here; without the pause the steps could be used up before
      // the worker thread has done its part.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    EXPECT_FALSE(m_scheduler->switchPending());
    // Comparing the target keeps the outcome of an earlier switch from passing as this one. A
    // refused switch also counts as ended, so callers check result themselves.
    const auto last = m_scheduler->lastSwitch();
    EXPECT_TRUE(last && last->target == target) << "switch to " << target << " did not end";
    return last;
  }
  cs::SchedState state(const char* name, ExtDepMgr::CallableFactoryType type = ExtDepMgr::MOTION_CALLABLE_FACTORY) {
    return mgr().getSchedulerCallableState(name, type);
  }

  std::unique_ptr<ps::Scheduler> m_scheduler;
  // Kept as a member because tear-down unregisters the factory by this same pointer.
  std::shared_ptr<ToyFactory> m_toys = std::make_shared<ToyFactory>();
};

TEST_F(SchedulerFlowTest, MotionCallablesRunAfterTheAxisProfileAndTheFieldbuses) {
  // Two steps of 1 ms cover one full 2 ms cycle of the motion task.
  m_scheduler->step(2);
  const auto tasks = m_scheduler->tasks();
  const auto motion = std::find_if(tasks.begin(), tasks.end(), [](const ps::TaskInfo& t) { return t.name == "OrdixAutomation"; });
  ASSERT_NE(motion, tasks.end());
  EXPECT_EQ(motion->cycleUs, 2000u);
  const auto& order = motion->callables;
  // The two toys plus determine-state and value-generation.
  ASSERT_EQ(order.size(), 4u);
  // Gives the position in the run order, or 4 for a name that is absent. A missing determine-state
  // would pass both LT checks, but then value-generation would have to be at 5, which cannot
  // happen.
  const auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
  EXPECT_LT(at("axisprofile-adaption"), at("determine-state"));
  EXPECT_LT(at("fieldbuses"), at("determine-state"));
  EXPECT_EQ(at("value-generation"), at("determine-state") + 1);
  const auto prep = std::find_if(tasks.begin(), tasks.end(), [](const ps::TaskInfo& t) { return t.name == "motionHighPrep"; });
  ASSERT_NE(prep, tasks.end());
  EXPECT_EQ(prep->callables, std::vector<std::string>{"motion-high-prio-prep"});
  EXPECT_GT(prep->priority, motion->priority);
  // The counters are static and so shared by all tests of the process: exactly 1 also requires
  // that no count of an earlier test remains.
  EXPECT_EQ(motion::core::MotionCallableFactory::s_determineStateCallableCount.load(), 1u);
  EXPECT_EQ(motion::core::MotionPrepCallableFactory::s_motionPrepCallableCount.load(), 1u);
}

TEST_F(SchedulerFlowTest, BootsFromServiceToOperatingAndTicksTriggerTheKernelOnlyThere) {
  auto outcome = switchTo(cs::SCHED_STATE_SERVICE);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->result, cs::SCHED_S_OK);
  // Ten motion cycles pass in SERVICE, and the kernel must see none of them.
  m_scheduler->step(20);
  EXPECT_EQ(m_kernel.determineStateCalls.load(), 0);
  EXPECT_EQ(m_kernel.valueGenerationCalls.load(), 0);

  // The boot wait state holds the scheduler in SERVICE.
  EXPECT_EQ(m_scheduler->requestState(cs::SCHED_STATE_OPERATING), cs::SCHED_S_OK);
  // The request was accepted, yet acceptance is not completion: the state must still be SERVICE
  // after 20 steps. Hence plain steps here, as switchTo would report the pending switch as a
  // failure.
  m_scheduler->step(20);
  EXPECT_EQ(m_scheduler->getState(), cs::SCHED_STATE_SERVICE);
  mgr().unregisterBootupWaitstateComponent();

  m_kernel.bootPolls = 30;
  outcome = switchTo(cs::SCHED_STATE_OPERATING);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->result, cs::SCHED_S_OK) << outcome->refusedBy;
  EXPECT_EQ(m_kernel.state(), "Running");
  // Compares the whole list, so a second boot request would fail as well as a missing one.
  EXPECT_EQ(m_kernel.requests(), std::vector<std::string>{"Booting"});
  EXPECT_EQ(state("determine-state"), cs::SCHED_STATE_OPERATING);
  EXPECT_EQ(state("value-generation"), cs::SCHED_STATE_OPERATING);
  EXPECT_EQ(state("x", ExtDepMgr::MOTION_PREP_CALLABLE_FACTORY), cs::SCHED_STATE_OPERATING);
  // The boot may already have counted calls, so only the difference over the next 20 steps is
  // exact.
  const int before = m_kernel.determineStateCalls.load();
  m_scheduler->step(20);
  EXPECT_EQ(m_kernel.determineStateCalls.load() - before, 10);  // every 2 ms
  EXPECT_GE(m_kernel.valueGenerationCalls.load(), 10);
  EXPECT_GE(m_kernel.highPrioCalls.load(), 10);
}

TEST_F(SchedulerFlowTest, SetupIsRefusedInOperatingWhileAnAxisHasPower) {
  mgr().unregisterBootupWaitstateComponent();
  // The axis starts without power; the first flag is switched on only once OPERATING is reached.
  m_kernel.addAxis("X", false, true);
  ASSERT_EQ(switchTo(cs::SCHED_STATE_SERVICE)->result, cs::SCHED_S_OK);
  ASSERT_EQ(switchTo(cs::SCHED_STATE_OPERATING)->result, cs::SCHED_S_OK);
  m_kernel.setAxis("X", true, true);
  auto outcome = switchTo(cs::SCHED_STATE_SETUP);
  ASSERT_TRUE(outcome);
  EXPECT_NE(outcome->result, cs::SCHED_S_OK);
  // Either motion callable may be the one that refuses; the test does not fix which.
  EXPECT_TRUE(outcome->refusedBy == "determine-state" || outcome->refusedBy == "motion-high-prio-prep")
      << outcome->refusedBy;
  const auto& diagnosis = outcome->diagnosis;
  ASSERT_EQ(diagnosis.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  // GetRoot follows offsets without checking them, so the buffer is verified first. The null
  // identifier means that none is demanded.
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(diagnosis.getData()), diagnosis.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr));
  const auto* table = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(diagnosis.getData());
  EXPECT_EQ(table->mainDiagnosisCode(), 0x090F2040u);
  EXPECT_EQ(table->detailedDiagnosisCode(), 0x0C560273u);
  EXPECT_EQ(table->dynamicDescription()->str(), "axis X has still power");
  // A refusal must leave scheduler, callable and kernel where they were.
  EXPECT_EQ(m_scheduler->getState(), cs::SCHED_STATE_OPERATING);
  EXPECT_EQ(state("determine-state"), cs::SCHED_STATE_OPERATING);
  EXPECT_EQ(m_kernel.state(), "Running");

  // Powered off, the same request goes through: the kernel is back in "Configuration".
  m_kernel.setAxis("X", false, true);
  outcome = switchTo(cs::SCHED_STATE_SETUP);
  EXPECT_EQ(outcome->result, cs::SCHED_S_OK) << outcome->refusedBy;
  EXPECT_EQ(m_kernel.state(), "Configuration");
  EXPECT_EQ(state("determine-state"), cs::SCHED_STATE_SETUP);
  // Leaving OPERATING for SETUP keeps the configuration; the switch from SERVICE in the next test
  // resets it once.
  EXPECT_EQ(m_kernel.resetConfigCalls.load(), 0);
}

TEST_F(SchedulerFlowTest, SetupFromServiceResetsTheConfigurationAndBootsAgain) {
  mgr().unregisterBootupWaitstateComponent();
  ASSERT_EQ(switchTo(cs::SCHED_STATE_SERVICE)->result, cs::SCHED_S_OK);
  // The counter belongs to the singleton, so only its growth is checked, not a fixed value.
  const uint32_t before = mgr().getBootCtr();
  const auto outcome = switchTo(cs::SCHED_STATE_SETUP);
  EXPECT_EQ(outcome->result, cs::SCHED_S_OK) << outcome->refusedBy;
  EXPECT_EQ(m_kernel.resetConfigCalls.load(), 1);
  EXPECT_GT(mgr().getBootCtr(), before);
  EXPECT_EQ(m_kernel.state(), "Configuration");
  EXPECT_EQ(state("determine-state"), cs::SCHED_STATE_SETUP);
  EXPECT_EQ(state("value-generation"), cs::SCHED_STATE_SETUP);

  // New task properties reach the kernel in seconds.
  ASSERT_EQ(m_scheduler->changeTaskTrigger("OrdixAutomation", "cyclic/ms/4"), cs::SCHED_S_OK);
  // 40 ms, room for ten cycles at the new 4 ms, which the kernel gets as 0.004 s.
  m_scheduler->step(40);
  EXPECT_DOUBLE_EQ(m_kernel.lastCycleTime(), 0.004);
}

TEST_F(SchedulerFlowTest, ExitTriggersTheEmergencyStopAndTicksGoOn) {
  mgr().unregisterBootupWaitstateComponent();
  ASSERT_EQ(switchTo(cs::SCHED_STATE_SERVICE)->result, cs::SCHED_S_OK);
  ASSERT_EQ(switchTo(cs::SCHED_STATE_OPERATING)->result, cs::SCHED_S_OK);
  const auto outcome = switchTo(cs::SCHED_STATE_EXIT);
  EXPECT_EQ(outcome->result, cs::SCHED_S_OK) << outcome->refusedBy;
  EXPECT_EQ(m_kernel.emergencyStops.load(), 1);
  // The switch to EXIT itself succeeds although the kernel ends in "Error".
  EXPECT_EQ(m_kernel.state(), "Error");
  EXPECT_EQ(state("determine-state"), cs::SCHED_STATE_EXIT);
  const int before = m_kernel.determineStateCalls.load();
  m_scheduler->step(10);
  // Only growth is asked for: the callable stays in its task after EXIT.
  EXPECT_GT(m_kernel.determineStateCalls.load(), before);
}

// ---- the workers' locking primitives ------------------------------------------

// A reset forgets the posts nobody took; a wait takes one.
TEST(WorkerSemaphore, AResetForgetsThePostsNobodyTook) {
  using motion::core::SemaphoreTestAccess;
  motion::core::Semaphore semaphore;
  for (int i = 0; i < 3; ++i) semaphore.post();
  // Read through the test access, since finding the count by waiting would block at zero.
  EXPECT_EQ(SemaphoreTestAccess::count(semaphore), 3u);
  semaphore.wait();
  EXPECT_EQ(SemaphoreTestAccess::count(semaphore), 2u);
  semaphore.reset();
  EXPECT_EQ(SemaphoreTestAccess::count(semaphore), 0u);
  semaphore.post();
  semaphore.wait();  // does not block: the post after the reset counts
  EXPECT_EQ(SemaphoreTestAccess::count(semaphore), 0u);
}

// The owner takes it again; another thread waits at most its time-out and
// gets it once every take of the owner is given back.
TEST(WorkerSemaphore, TheRecursiveTimedMutexIsReenteredByItsOwnerOnly) {
  motion::core::RecursiveTimedMutex mutex;
  ASSERT_TRUE(mutex.tryLockFor(std::chrono::milliseconds(0)));
  ASSERT_TRUE(mutex.tryLockFor(std::chrono::milliseconds(0))) << "the owner again";
  // Tries from a new thread, because the calling thread is the owner and would simply re-enter. It
  // gives back what it took, and the join makes `taken` readable without a race.
  auto other = [&mutex](std::chrono::milliseconds wait) {
    bool taken = false;
    std::thread t([&] {
      taken = mutex.tryLockFor(wait);
      if (taken) mutex.unlock();
    });
    t.join();
    return taken;
  };
  EXPECT_FALSE(other(std::chrono::milliseconds(5)));
  mutex.unlock();
  // Two takes need two unlocks; after one the count is still 1.
  EXPECT_FALSE(other(std::chrono::milliseconds(5))) << "still held once";
  mutex.unlock();
  EXPECT_TRUE(other(std::chrono::milliseconds(5)));
  mutex.unlock();  // one unlock too many changes nothing
  // A zero wait succeeds only if the mutex is free right now, so the surplus unlock left no debt
  // behind.
  EXPECT_TRUE(other(std::chrono::milliseconds(0)));
}

}  // namespace
