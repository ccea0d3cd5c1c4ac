// The external dependency manager: its record, the diagnosis registration,
// and the registration of the callables with a scheduler that answers as
// the test tells it.

#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnosis_log_double.h"
#include "kernel_double.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/scheduler/determine_state_callable.h"
#include "motion/core/scheduler/motion_callable_factory.h"
#include "trace_recorder.h"
#include "motion/common/testing/wait_seams.h"

using motion::common::ExtDepMgr;
using motion::common::ExtDepMotionSysIF;
namespace cs = common::scheduler;

namespace {

// Answers from a script, then SCHED_S_OK.
class ScriptedScheduler : public cs::IScheduler4 {
 public:
  cs::SchedStatus registerCallableFactory(const std::shared_ptr<cs::ICallableFactory>& factory,
                                          const std::string& name) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    registered.push_back(name);
    factories.push_back(factory);
    return next(factoryAnswers);
  }
  cs::SchedStatus unregisterCallableFactory(const std::shared_ptr<cs::ICallableFactory>& factory, bool) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    unregistered.push_back(factory != nullptr);
    return next(unregisterAnswers);
  }
  cs::SchedStatus registerWaitStateComponent(cs::SchedState state, const std::string& component, uint64_t) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    waitStates.push_back(std::to_string(state) + ":" + component);
    return next(waitAnswers);
  }
  cs::SchedStatus unregisterWaitStateComponent(cs::SchedState state, const std::string& component) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    waitStates.push_back("-" + std::to_string(state) + ":" + component);
    return next(waitAnswers);
  }

  std::deque<int32_t> factoryAnswers, unregisterAnswers, waitAnswers;
  std::vector<std::string> registered;
  std::vector<std::shared_ptr<cs::ICallableFactory>> factories;
  std::vector<bool> unregistered;
  std::vector<std::string> waitStates;

 private:
  static cs::SchedStatus next(std::deque<int32_t>& answers) {
    if (answers.empty()) return cs::SCHED_S_OK;
    const int32_t a = answers.front();
    answers.pop_front();
    return static_cast<cs::SchedStatus>(a);
  }
  std::mutex m_mutex;
};

class ExtDepMgrTest : public movtest::TracedTest<::testing::Test> {
 protected:
  void SetUp() override {
    movtest::TracedTest<::testing::Test>::SetUp();
    motion::common::testing::setWaitStateRetryPause(std::chrono::microseconds(100));
  }
  void TearDown() override {
    mgr().setSchedulerIF(nullptr);
    motion::common::testing::setWaitStateRetryPause(std::chrono::milliseconds(10));
    movtest::TracedTest<::testing::Test>::TearDown();
  }
  static ExtDepMgr& mgr() { return ExtDepMgr::getInstance(); }
  ScriptedScheduler m_scheduler;
};

uintptr_t word(const ExtDepMotionSysIF& sys, uint32_t i) {
  return sys.get<uintptr_t>(static_cast<ExtDepMotionSysIF::Entry>(i));
}

TEST_F(ExtDepMgrTest, RecordHas26NullWordsUntilTheKernelFillsItAndAfterItClearsIt) {
  const ExtDepMotionSysIF& sys = *mgr().getExtDepMotionSysIF();
  for (uint32_t i = 0; i < ExtDepMotionSysIF::ENTRY_COUNT; ++i) EXPECT_EQ(word(sys, i), 0u) << i;
  {
    movtest::KernelDouble kernel;
    kernel.install();
    for (uint32_t i = 0; i <= ExtDepMotionSysIF::RESET_OBJ_WITH_ERROR; ++i) EXPECT_NE(word(sys, i), 0u) << i;
    for (uint32_t i = 17; i < ExtDepMotionSysIF::ENTRY_COUNT; ++i) EXPECT_EQ(word(sys, i), 0u) << i;
    mgr().setPendingDiagIF(reinterpret_cast<const PendingDiagnosticsItf*>(&kernel));
  }
  for (uint32_t i = 0; i < ExtDepMotionSysIF::ENTRY_COUNT; ++i) EXPECT_EQ(word(sys, i), 0u) << i;
  EXPECT_EQ(mgr().getPendingDiagIF(), nullptr);
}

TEST_F(ExtDepMgrTest, NothingStoredGivesEmptyValues) {
  EXPECT_FALSE(static_cast<bool>(mgr().getMotionResetConfigMethod()));
  EXPECT_FALSE(mgr().isSchedulerAvailable());
  EXPECT_EQ(mgr().getDiagnosisLog(), nullptr);
}

// The instance of a fresh process: earlier tests of this program have set
// the counter and the function already.
TEST(ExtDepMgrFresh, BootCounterAndResetFunctionStartEmpty) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const ExtDepMgr& fresh = ExtDepMgr::getInstance();
        const bool empty = fresh.getBootCtr() == 0 && !fresh.getMotionResetConfigMethod() &&
                           fresh.getDiagnosisLog() == nullptr && fresh.getPendingDiagIF() == nullptr;
        std::exit(empty ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ExtDepMgrTest, DiagnosticsFileLiesUnderTheBundleRoot) {
  movtest::DiagnosisRegistrationDouble registration;
  struct Case {
    const char* root;
    const char* path;
  };
  for (const Case& c : {Case{"", "/resources/diagnostics/mov_kernel_diagnostics_en-US.json"},
                        Case{"/opt/bundle", "/opt/bundle/resources/diagnostics/mov_kernel_diagnostics_en-US.json"}}) {
    mgr().setBundleRootPath(c.root);
    mgr().registerDiagnosisHandler(&registration);
    EXPECT_EQ(registration.registeredPath, c.path);
    EXPECT_EQ(mgr().getDiagnosisLog(), registration.log);
    mgr().removeDiagnosisHandler(&registration);
    EXPECT_EQ(registration.unregisteredPath, c.path);
    EXPECT_EQ(mgr().getDiagnosisLog(), nullptr);
  }
  mgr().setBundleRootPath("");
}

// Without a registration there is nobody to ask for the log: nothing is
// called, and a removal still releases the log held.
TEST_F(ExtDepMgrTest, NoDiagnosisRegistrationCallsNothingAndTheRemovalReleasesTheLog) {
  movtest::DiagnosisRegistrationDouble registration;
  mgr().registerDiagnosisHandler(&registration);
  ASSERT_NE(mgr().getDiagnosisLog(), nullptr);
  mgr().registerDiagnosisHandler(nullptr);
  EXPECT_EQ(mgr().getDiagnosisLog(), registration.log);
  mgr().removeDiagnosisHandler(nullptr);
  EXPECT_EQ(mgr().getDiagnosisLog(), nullptr);
  EXPECT_TRUE(registration.unregisteredPath.empty());
}

TEST_F(ExtDepMgrTest, RefusedDiagnosisRegistrationIsTracedOnly) {
  movtest::DiagnosisRegistrationDouble registration;
  registration.registerResult = static_cast<int32_t>(0xF0000004u);
  mgr().registerDiagnosisHandler(&registration);
  EXPECT_TRUE(m_trace.contains("Calling 'registerDefaultDiagnoses' failed with error code 0xF0000004", movtest::ERR));
  EXPECT_EQ(mgr().getDiagnosisLog(), nullptr);
  registration.unregisterResult = -1;
  mgr().removeDiagnosisHandler(&registration);
  EXPECT_TRUE(m_trace.contains("Calling 'unregisterDefaultDiagnoses' failed with error code 0xFFFFFFFF", movtest::ERR));
}

// The registration fills the stored log itself: a registration that is
// refused without touching it leaves the log of the earlier one in place,
// and a registration that hands out another log replaces it.
TEST_F(ExtDepMgrTest, RegistrationFillsTheStoredLogAndLeavesWhatItDoesNotWrite) {
  movtest::DiagnosisRegistrationDouble first;
  mgr().registerDiagnosisHandler(&first);
  ASSERT_EQ(mgr().getDiagnosisLog(), first.log);

  movtest::DiagnosisRegistrationDouble refusing;
  refusing.registerResult = -5;
  mgr().registerDiagnosisHandler(&refusing);
  EXPECT_TRUE(m_trace.contains("Calling 'registerDefaultDiagnoses' failed with error code 0xFFFFFFFB", movtest::ERR));
  EXPECT_EQ(mgr().getDiagnosisLog(), first.log);

  movtest::DiagnosisRegistrationDouble second;
  mgr().registerDiagnosisHandler(&second);
  EXPECT_EQ(mgr().getDiagnosisLog(), second.log);
  EXPECT_NE(second.log, first.log);

  mgr().removeDiagnosisHandler(&second);
  EXPECT_EQ(mgr().getDiagnosisLog(), nullptr);
}

TEST_F(ExtDepMgrTest, WithoutSchedulerRegistrationsDoNothing) {
  m_trace.clear();
  mgr().registerCallableFactory();
  mgr().unregisterCallableFactory();
  mgr().registerBootupWaitstateComponent();
  mgr().unregisterBootupWaitstateComponent();
  EXPECT_TRUE(m_trace.lines().empty());
  EXPECT_EQ(mgr().getSchedulerCallableState("determine-state", ExtDepMgr::MOTION_CALLABLE_FACTORY),
            cs::SCHED_STATE_EXIT);
  EXPECT_TRUE(m_scheduler.registered.empty());
}

TEST_F(ExtDepMgrTest, LockTimeoutsAreRetriedTenTimes) {
  mgr().setSchedulerIF(&m_scheduler);
  for (int i = 0; i < 10; ++i) m_scheduler.factoryAnswers.push_back(cs::SCHED_E_LOCK_TIMEOUT);
  m_scheduler.factoryAnswers.push_back(cs::SCHED_E_LOCK_TIMEOUT);  // the motion factory's first try
  m_scheduler.factoryAnswers.push_back(cs::SCHED_S_OK);
  mgr().registerCallableFactory();
  ASSERT_EQ(m_scheduler.registered.size(), 12u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(m_scheduler.registered[i], "motion-high-prio-prep");
    EXPECT_TRUE(m_trace.contains("try to register motion high priority preparation callable factory: " +
                                 std::to_string(i)));
  }
  EXPECT_FALSE(m_trace.contains("try to register motion high priority preparation callable factory: 10"));
  EXPECT_TRUE(m_trace.contains(
      "error during register of motion high priority preparation callable factory, scheduler status: "
      "SCHED_E_LOCK_TIMEOUT",
      movtest::ERR));
  EXPECT_EQ(m_scheduler.registered[10], "motion");
  EXPECT_TRUE(m_trace.contains("try to register motion callable factory: 1"));
  EXPECT_FALSE(m_trace.contains("error during register of motion callable factory"));
  EXPECT_EQ(mgr().getSchedulerCallableState("determine-state", ExtDepMgr::MOTION_CALLABLE_FACTORY),
            cs::SCHED_STATE_SERVICE);
  EXPECT_EQ(mgr().getSchedulerCallableState("any", ExtDepMgr::MOTION_PREP_CALLABLE_FACTORY), cs::SCHED_STATE_SERVICE);
  EXPECT_EQ(mgr().getSchedulerCallableState("determine-state", static_cast<ExtDepMgr::CallableFactoryType>(2)),
            cs::SCHED_STATE_EXIT);
  mgr().unregisterCallableFactory();
  EXPECT_EQ(m_scheduler.unregistered.size(), 2u);
  // The factories stay stored.
  EXPECT_EQ(mgr().getSchedulerCallableState("determine-state", ExtDepMgr::MOTION_CALLABLE_FACTORY),
            cs::SCHED_STATE_SERVICE);
  EXPECT_EQ(mgr().getSchedulerCallableState("any", ExtDepMgr::MOTION_PREP_CALLABLE_FACTORY), cs::SCHED_STATE_SERVICE);
}

// The kernel withdraws the factories at its stop and goes right after: the
// state switch thread, which polls the kernel while it boots, must have
// ended by then.
TEST_F(ExtDepMgrTest, WithdrawingTheFactoriesEndsTheStateSwitchThreadThatPollsTheKernel) {
  using motion::core::DetermineStateCallable;
  using motion::core::MotionCallableBase;
  using motion::core::MotionCallableFactory;
  movtest::KernelDouble kernel;
  kernel.install();
  kernel.bootPolls = 1 << 30;  // the boot never ends while the test runs
  motion::common::testing::setStateSwitchPollPeriod(std::chrono::microseconds(200));
  MotionCallableBase::s_switchingState.store(0);
  mgr().setSchedulerIF(&m_scheduler);
  mgr().registerCallableFactory();
  ASSERT_EQ(m_scheduler.registered.back(), "motion");
  const auto factory = std::dynamic_pointer_cast<MotionCallableFactory>(m_scheduler.factories.back());
  ASSERT_NE(factory, nullptr);
  comm::datalayer::Variant name;
  name.setValue(std::vector<std::string>{"determine-state"});
  const auto callable = factory->createCallable(name);
  ASSERT_NE(callable, nullptr);
  comm::datalayer::Variant data;
  EXPECT_EQ(callable->execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_BEGIN, data),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  (void)callable->execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_EXECUTE, data);
  for (int i = 0; i < 5000 && kernel.stateReads.load() < 5; ++i) std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_GE(kernel.stateReads.load(), 5) << "the thread polls the booting kernel";
  mgr().unregisterCallableFactory();
  const int reads = kernel.stateReads.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(kernel.stateReads.load(), reads) << "polls after the withdrawal";
  // Stopped while it polled, the thread leaves the switch it was carrying out.
  EXPECT_EQ(MotionCallableBase::s_switchingState.load(), 3u);
  kernel.uninstall();
  EXPECT_EQ(factory->destroyCallable(callable), cs::SCHED_S_OK);
  MotionCallableBase::s_switchingState.store(0);
  MotionCallableBase::s_firstOperatingTriggered.store(0);
  motion::common::testing::setStateSwitchPollPeriod(std::chrono::milliseconds(10));
}

TEST_F(ExtDepMgrTest, SchedulerStatusesAreTracedByName) {
  mgr().setSchedulerIF(&m_scheduler);
  struct Case {
    int32_t status;
    const char* text;
  };
  for (const Case& c : {Case{cs::SCHED_E_ALREADY_EXISTS, "SCHED_E_ALREADY_EXISTS"}, Case{15, "unknown SchedStatus"},
                        Case{-1, "unknown SchedStatus"}}) {
    m_trace.clear();
    m_scheduler.factoryAnswers = {c.status, c.status};
    m_scheduler.unregisterAnswers = {c.status, c.status};
    mgr().registerCallableFactory();
    mgr().unregisterCallableFactory();
    EXPECT_TRUE(m_trace.contains(std::string("error during register of motion callable factory, scheduler status: ") +
                                 c.text));
    EXPECT_TRUE(m_trace.contains(
        std::string("error during unregister of motion high priority preparation callable factory, scheduler status: ") +
        c.text));
  }
}

TEST_F(ExtDepMgrTest, WaitStateRegistrationRetriesWhileTheSchedulerBlocks) {
  mgr().setSchedulerIF(&m_scheduler);
  m_scheduler.waitAnswers = {cs::SCHED_E_WOULD_BLOCK, cs::SCHED_E_WOULD_BLOCK, cs::SCHED_E_WOULD_BLOCK, cs::SCHED_S_OK};
  mgr().registerBootupWaitstateComponent();
  EXPECT_EQ(m_scheduler.waitStates.size(), 4u);
  EXPECT_EQ(m_scheduler.waitStates.back(), "6:MOTION");
  EXPECT_EQ(m_trace.count("Retry register since scheduler is blocking."), 3u);
  EXPECT_TRUE(m_trace.contains("Waitstate registered.", movtest::MSG));

  m_scheduler.waitAnswers = {cs::SCHED_E_WOULD_BLOCK, cs::SCHED_E_INVALID_ARGUMENTS};
  mgr().unregisterBootupWaitstateComponent();
  EXPECT_EQ(m_scheduler.waitStates.back(), "-6:MOTION");
  EXPECT_TRUE(m_trace.contains("Failed to unregister for service waitstate. Retry unregister since scheduler is blocking.",
                               movtest::WARN));
  EXPECT_TRUE(m_trace.contains("Failed to unregister for service waitstate. Scheduler errorcode: SCHED_E_INVALID_ARGUMENTS",
                               movtest::ERR));
}

}  // namespace
