// The kernel component against the scheduler stand-in in step mode: boot
// after the framework's start-up event, axes through the system table, the
// operating switch through the motion callables, cycles by step(n).

#include "boot_watch.h"
#include "motion/commands/ext_dep_mgr.h"
#include <gtest/gtest.h>

#include "kernel_cmp_options.h"
#include "null_system.h"

#include <flatbuffers/flatbuffers.h>

#include "metadata_generated.h"

#include "motion/common/ext_dep_mgr.h"
#include "motion/core/obj_stopped.h"
#include "motion/core/scheduler/motion_callable_base.h"
#include "motion/core/scheduler/determine_state_callable.h"
#include "motion/core/scheduler/motion_callable_factory.h"
#include "motion/core/system/mov_kernel_cmp.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/provider_mgr.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/common/testing/wait_seams.h"
#include "platform/sched/scheduler.h"
#include "system_fixture.h"
#include "worker_access.h"
#include "motion/core/testing/motion_extension_test_access.h"

using namespace systest;
using motion::common::ExtDepMgr;
namespace cs = common::scheduler;
namespace ps = platform::sched;
namespace fw = comm::datalayer::framework;

namespace {
// One allocation of the given size fails, as when memory runs out.
std::atomic<std::size_t> g_failNothrowOfSize{0};
// Zero means that no failure is armed. A test stores a sizeof here, and the allocation that takes
// the failure sets the value back to 0, so reading 0 afterwards proves that an allocation of that
// size really was refused.
std::atomic<std::size_t> g_failThrowingOfSize{0};
}  // namespace

// Replaces the global operator new for the whole test program, so allocations of all threads pass
// through here, not just those of the kernel. A test therefore arms the size right before the call
// it aims at; otherwise an unrelated allocation of the same size could use the failure up.
void* operator new(std::size_t n) {
  std::size_t want = g_failThrowingOfSize.load();
  // The exchange lets exactly one thread win the failure. If two threads ask for the armed size
  // together, one sets the value to 0 and throws, while the other finds it changed and gets its
  // memory as usual.
  if (want != 0 && n == want && g_failThrowingOfSize.compare_exchange_strong(want, 0)) {
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like exhausted memory here, so a request for zero
  // bytes asks for one.
  if (void* p = std::malloc(n != 0 ? n : 1)) {
    return p;
  }
  throw std::bad_alloc();
}

// The nothrow form has its own armed size, so a test chooses which kind of allocation fails. Null
// is the answer the language expects from this form: the new expression then skips the constructor
// and yields a null pointer, and the caller has to check it.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  std::size_t want = g_failNothrowOfSize.load();
  if (want != 0 && n == want && g_failNothrowOfSize.compare_exchange_strong(want, 0)) {
    return nullptr;
  }
  return std::malloc(n != 0 ? n : 1);
}

namespace {

// Plays the system handler. It reads the name out of the description with raw FlatBuffers access
// and hands out one and the same recording component, whose list of states the tests compare with
// the sequence they expect.
class SystemStateDouble : public ::common::systemhandler::ISystemState2 {
 public:
  std::shared_ptr<::common::systemhandler::IComponent> registerComponent(
      const comm::datalayer::Variant& description) override {
    const auto* data = static_cast<const uint8_t*>(description.getData());
    flatbuffers::Verifier verifier(data, description.getSize());
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(data);
    // Without this check the field access below would follow offsets in unchecked bytes. A
    // description that fails it gets a null component and is not counted as a registration.
    if (!table->VerifyTableStart(verifier)) {
      return nullptr;
    }
    // FlatBuffers keeps two 16-bit sizes at the start of a vtable, so the first field has offset
    // 4, the second 6 and the third 8. The name is the first field.
    const auto* name = table->GetPointer<const flatbuffers::String*>(4);
    registeredName = name != nullptr ? name->str() : "";
    ++registrations;
    return component;
  }
  std::string registeredName;
  int registrations = 0;
  std::shared_ptr<RecordingComponent> component = std::make_shared<RecordingComponent>();
};

// A framework that keeps the callback and fires it when the test says so.
class FrameworkDouble {
 public:
  // The framework interface is a table of plain function pointers with a handle. The lambdas
  // capture nothing so that they convert to such pointers, and they find their object again
  // through the handle, which is why it has to be set to this.
  FrameworkDouble() {
    table.handle = this;
    table.registerEventCallback = [](void* h, fw::FrameworkEvent, const fw::FrameworkEventFunction* f) -> int32_t {
      // Only the address of the function is kept, so whoever registers must keep the function
      // alive until it unregisters. The pointer is atomic because the tests poll it while the
      // component's boot may be registering.
      static_cast<FrameworkDouble*>(h)->callback.store(f);
      return 0;
    };
    table.unregisterEventCallback = [](void* h, const fw::FrameworkEventFunction*) -> int32_t {
      static_cast<FrameworkDouble*>(h)->callback.store(nullptr);
      return 0;
    };
  }
  // The pointer is loaded once, so the null check and the call see the same value. With nothing
  // registered the event is simply lost; tests that must not lose it first wait until the callback
  // is set.
  void fire(unsigned count) {
    if (const auto* f = callback.load()) {
      (*f)(fw::FRAMEWORK_EVENT_STARTED, count);
    }
  }
  fw::IFramework table{};
  std::atomic<const fw::FrameworkEventFunction*> callback{nullptr};
};

// The boot's wait for the start-up event: each non-zero count posts once,
// and unregistering always hands the callback back to the framework.
TEST(FrameworkEventHandlerTest, EventsPostAndUnregisteringReleasesTheWaiter) {
  motion::core::cfg::FrameworkEventHandler none;
  none.waitForEvent();  // without a framework: returns at once

  // From here on each wait consumes one post made before it: the event with count 2, the trigger,
  // the unregistering and the last trigger. The waits take no time limit, so a post that failed to
  // come would show as a hanging test and not as a failed check.
  FrameworkDouble framework;
  motion::core::cfg::FrameworkEventHandler handler;
  ASSERT_EQ(handler.registerEvent(&framework.table, 1), 0);
  ASSERT_NE(framework.callback.load(), nullptr);
  framework.fire(0);
  framework.fire(2);
  handler.waitForEvent();  // the post of the event with count 2
  handler.triggerEvent();
  handler.waitForEvent();
  handler.unregisterEvent();
  EXPECT_EQ(framework.callback.load(), nullptr);
  handler.waitForEvent();  // the unregistering posted
  // The framework stays set: a later trigger still posts for a waiter.
  handler.triggerEvent();
  handler.waitForEvent();
}

// The stand-alone stand-in keeps the callback it was given last; the
// event reaches whoever registered most recently.
TEST(FrameworkEventHandlerTest, TheMockupCallsTheLastRegisteredCallback) {
  fw::FrameworkEventMockup mockup;
  {
    motion::core::cfg::FrameworkEventHandler handler;
    ASSERT_EQ(handler.registerEvent(&mockup.m_table, 1), 0);
    mockup.sendStartUpFinished();
    handler.waitForEvent();
    // The mockup keeps this handler's callback even now, because unregistering does nothing there.
    // The registration further down replaces it before the next event is sent, so no event reaches
    // the destroyed handler.
    handler.unregisterEvent();
  }
  int calls = 0;
  // Registered by address, so it has to stay alive for as long as the mockup may send an event.
  const fw::FrameworkEventFunction counted = [&calls](fw::FrameworkEvent event, unsigned int count) {
    EXPECT_EQ(event, fw::FRAMEWORK_EVENT_STARTED);
    EXPECT_EQ(count, 1u);
    ++calls;
  };
  const fw::IFramework* table = &mockup.m_table;
  // Event number 7 is registered, yet the callback is later called with FRAMEWORK_EVENT_STARTED
  // and count 1: the mockup does not filter by the event that was asked for.
  ASSERT_EQ(table->registerEventCallback(table->handle, static_cast<fw::FrameworkEvent>(7), &counted), 0)
      << "any event is taken";
  mockup.sendStartUpFinished();
  EXPECT_EQ(calls, 1);
  // This answers 0 although the callback stays in place, so the next event raises the count from 1
  // to 2.
  ASSERT_EQ(table->unregisterEventCallback(table->handle, &counted), 0);
  mockup.sendStartUpFinished();
  EXPECT_EQ(calls, 2) << "unregistering does nothing at the stand-in";
}

// These counters are static and shared by all kernels in the process. The fixture clears them
// before and after each test, so that a switch or a callable count left by one kernel does not
// influence the next one.
void resetCallableStatics() {
  motion::core::MotionCallableBase::s_switchingState.store(0);
  motion::core::MotionCallableBase::s_firstOperatingTriggered.store(0);
  motion::core::MotionCallableFactory::s_determineStateCallableCount.store(0);
  motion::core::MotionCallableFactory::s_valueGenerationCallableCount.store(0);
  motion::core::MotionPrepCallableFactory::s_motionPrepCallableCount.store(0);
}

// Polls the condition every 200 µs until it holds or the limit has passed. The condition may run
// many times, so it must not change anything. It is asked once more after the limit, so a state
// reached during the last sleep still counts.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(200us);
  }
  return done();
}

// Runs the component against a scheduler that moves only when the test calls step, so cycle counts
// are exact. The scheduler, the framework and the system handler are members here and the
// component gets pointers to them; it therefore has to be gone before they are.
class KernelCmpSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetCallableStatics();
    // The period is a process-wide setting. TearDown puts it back to 10 ms so that other tests
    // keep the usual one.
    motion::common::testing::setStateSwitchPollPeriod(std::chrono::microseconds(200));
    ps::Options options;
    options.mode = ps::Mode::step;
    // One step stands for 1 ms, so step(20) plays 20 ms of cycles however long it really takes.
    options.baseCycleUs = 1000;
    // Ten minutes, far more than a switch needs here. On a slow machine a switch thus ends by the
    // answer of the callables or by the round limit in switchTo, not by this timeout.
    options.defaultSwitchTimeout = std::chrono::milliseconds(600000);
    options.trace = [](ps::TraceKind, const std::string&) {};
    scheduler = std::make_unique<ps::Scheduler>(options);
  }
  void TearDown() override {
    // Tests that reset the component themselves skip this. Others have already stopped and
    // de-initialised it but kept the object, so stop and deinit run a second time here and have to
    // bear that.
    if (cmp) {
      cmp->stop();
      cmp->deinit();
      cmp.reset();
    }
    // The holder outlives the test, so its pointer is cleared before the scheduler it points to is
    // destroyed.
    ExtDepMgr::getInstance().setSchedulerIF(nullptr);
    scheduler.reset();
    motion::common::testing::setStateSwitchPollPeriod(std::chrono::milliseconds(10));
    resetCallableStatics();
  }
  // Asking for a state only starts the switch; the callables answer while cycles run, so the
  // scheduler is stepped until the switch is decided. The outcome is returned unchecked because a
  // refused switch is an expected result in some tests.
  std::optional<ps::SwitchOutcome> switchTo(cs::SchedState target) {
    EXPECT_EQ(scheduler->requestState(target), cs::SCHED_S_OK);
    // At most 20000 rounds, so a switch that nobody answers ends in a failed check and not in an
    // endless loop. The short sleep in each round gives the kernel's own threads time to work
    // between the cycles.
    for (int i = 0; i < 20000 && scheduler->switchPending(); ++i) {
      scheduler->step(1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    EXPECT_FALSE(scheduler->switchPending());
    return scheduler->lastSwitch();
  }
  const char* motionState() { return cmp->getMotionState(); }
  // Through service to operating, where the kernel runs.
  void toOperating() {
    // The ASSERT checks below leave only this function and not the calling test, so callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    scheduler->step(4);
    ASSERT_EQ(switchTo(cs::SCHED_STATE_SERVICE)->result, cs::SCHED_S_OK);
    const auto outcome = switchTo(cs::SCHED_STATE_OPERATING);
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->result, cs::SCHED_S_OK) << outcome->refusedBy;
    ASSERT_STREQ(motionState(), "Running");
  }

  // Members are destroyed in reverse order, so the framework and system handler doubles would go
  // before the component that holds pointers to them. TearDown avoids this by dropping the
  // component explicitly and the scheduler after it.
  std::unique_ptr<ps::Scheduler> scheduler;
  std::unique_ptr<MovKernelCmp> cmp;
  SystemStateDouble systemState;
  FrameworkDouble framework;
};

TEST_F(KernelCmpSchedulerTest, BootsDrivesAxesThroughTheCallablesAndStopsClean) {
  cmp = systest::makeCmp(fastOptions());
  TestObjects::use(*cmp);
  cmp->setBundleName("mov.kernel");
  cmp->setScheduler(scheduler.get());
  cmp->setDataLayerFramework(&framework.table);
  cmp->addSystemState(&systemState);
  // The registration happens inside addSystemState, so the name is already there before init. The
  // bundle name has to be set earlier for it to be the one reported.
  EXPECT_EQ(systemState.registeredName, "mov.kernel");
  ASSERT_EQ(cmp->init(), 0);
  EXPECT_FALSE(cmp->getMotionSystem()->getCfg()->getFlatItems()->getItem<bool>(cfg::SysCfgFlatItemsEnum::TIME_MEASUREMENT));
  ASSERT_EQ(cmp->start(), 0);

  // The setup list waits for the framework's start-up event; a count of 0 is no event.
  std::this_thread::sleep_for(5ms);
  EXPECT_STREQ(motionState(), "Booting");
  framework.fire(0);
  std::this_thread::sleep_for(5ms);
  EXPECT_STREQ(motionState(), "Booting");
  framework.fire(1);
  ASSERT_TRUE(waitFor([&] { return std::string(motionState()) == "Configuration"; }));
  // The entry actions run right after the state changed.
  ASSERT_TRUE(waitFor([&] { return !systemState.component->states().empty(); }));
  EXPECT_EQ(systemState.component->states(), std::vector<std::uint32_t>{2});

  // The system table is read as raw words: word 0 is the object, which the functions take as their
  // first argument, and word 9 is the function that creates an axis. The cast is unchecked, so its
  // signature has to match the table's layout exactly.
  auto* words = cmp->getSysIF()->words;
  auto createAxis = reinterpret_cast<MotionResult (*)(void*, const char*)>(words[9]);
  ASSERT_EQ(createAxis(words[0], "X1"), SYS_OK);
  ASSERT_EQ(createAxis(words[0], "X2"), SYS_OK);

  ASSERT_NO_FATAL_FAILURE(toOperating());
  // Service reported by the callables, operating by the kernel on "Running".
  EXPECT_EQ(systemState.component->states(), (std::vector<std::uint32_t>{2, 1, 3}));

  auto* x1 = asTest(cmp->getMotionObject("X1"));
  ASSERT_NE(x1, nullptr);
  x1->power.store(true);
  x1->targetPos.store(0.005);
  // Tick and call count are taken before the steps so that only differences are compared. 20 steps
  // of 1 ms with a task every 2 ms make 10 runs, and each run calls the axis once.
  const std::uint64_t tick0 = cmp->getMotionSystem()->getExecute()->getSysExecTick();
  const int calls0 = x1->executeCalls.load();
  scheduler->step(20);  // the motion task runs every 2 ms
  EXPECT_EQ(cmp->getMotionSystem()->getExecute()->getSysExecTick() - tick0, 10u);
  EXPECT_EQ(x1->executeCalls.load() - calls0, 10);
  EXPECT_NEAR(x1->position.load(), 0.005, 1e-12);

  // Powered, the axis keeps the scheduler in operating; powered off it goes.
  auto refused = switchTo(cs::SCHED_STATE_SETUP);
  // A refusal also completes the switch, so there is an outcome to look at. Its result differs
  // from SCHED_S_OK and the kernel stays in "Running"; once the power is off, the same request
  // succeeds.
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->result, cs::SCHED_S_OK);
  EXPECT_STREQ(motionState(), "Running");
  x1->power.store(false);
  ASSERT_EQ(switchTo(cs::SCHED_STATE_SETUP)->result, cs::SCHED_S_OK);
  EXPECT_STREQ(motionState(), "Configuration");
  EXPECT_EQ(systemState.component->states().back(), 2u);

  // The job library wakes the preparation through the trigger it was given:
  // with the worker stopped, the post stays for it to take.
  auto* prepare = dynamic_cast<motion::core::Prepare*>(cmp->getMotionSystem()->getPreparation());
  ASSERT_NE(prepare, nullptr);
  // This is a copy of the trigger. It is called only while the preparation exists; after the
  // de-init the holder's own trigger is empty, and this copy must not be used any more.
  const std::function<void()> trigger = motion::jobs::ExtDepMgr::getInstance().getPreparationTrigger();
  ASSERT_TRUE(static_cast<bool>(trigger));
  ASSERT_EQ(prepare->stop(), 0x100000u);
  // Counting is reliable only because the worker is stopped: a running one could take the post
  // between the trigger and the second reading.
  const auto posted = motion::core::WorkerTestAccess::pendingWakeups(*prepare);
  trigger();
  EXPECT_EQ(motion::core::WorkerTestAccess::pendingWakeups(*prepare), posted + 1);
  ASSERT_EQ(prepare->run(), 0x100000u);
  EXPECT_EQ(motion::jobs::ExtDepMgr::getInstance().getObjectManager(), cmp->getMotionSystem()->getObjectManager());
  // The command library reads the system table, objects and configuration.
  auto& commands = motion::commands::ExtDepMgr::getInstance();
  // The holder's entries are compared with the system's own objects while the system still exists.
  // The de-init destroys it, so after that only the holder is looked at and this pointer is not
  // used again.
  auto* system = dynamic_cast<motion::core::System*>(cmp->getMotionSystem());
  ASSERT_NE(system, nullptr);
  EXPECT_NE(commands.getMotionSysIF(), nullptr);
  EXPECT_EQ(commands.getMotionExtIF(), static_cast<const motion::core::IMotionExt*>(cmp->getExtIF()));
  EXPECT_EQ(commands.getMotionCmdIF(), nullptr) << "the command library never reads it";
  EXPECT_EQ(commands.getObjectManager(), system->getObjectManager());
  EXPECT_EQ(commands.getPcs(), system->getCfg()->getPcsInterface());
  EXPECT_EQ(commands.getToolData(), system->getCfg()->getToolDataInterface());
  EXPECT_EQ(commands.getSysCfg(), system->getCfg()->getFlatItems());

  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_EQ(cmp->deinit(), 0);
  // The interface object in the holder stays and only its handle is emptied, so this call still
  // works after the de-init. The holders are process-wide and outlive the component; entries left
  // in them would lead to destroyed objects.
  EXPECT_EQ(ExtDepMgr::getInstance().getExtDepMotionSysIF()->getHandle(), nullptr);
  EXPECT_EQ(motion::jobs::ExtDepMgr::getInstance().getObjectManager(), nullptr);
  EXPECT_EQ(commands.getMotionSysIF(), nullptr);
  EXPECT_EQ(commands.getMotionExtIF(), nullptr);
  EXPECT_EQ(commands.getObjectManager(), nullptr);
  EXPECT_EQ(commands.getPcs(), nullptr);
  EXPECT_EQ(commands.getToolData(), nullptr);
  EXPECT_EQ(commands.getSysCfg(), nullptr);
  EXPECT_FALSE(static_cast<bool>(motion::jobs::ExtDepMgr::getInstance().getPreparationTrigger()))
      << "nothing left to wake";
  EXPECT_EQ(cmp->getMotionSystem(), nullptr);
  cmp.reset();
}

// The de-init empties the other libraries' holders before the system goes:
// while its objects are destroyed, no library reaches them any more.
TEST_F(KernelCmpSchedulerTest, DeinitEmptiesTheLibrariesHoldersBeforeTheSystemGoes) {
  cmp = systest::makeCmp(fastOptions());
  // The counters live outside the axis because they are read after the axis has been destroyed.
  std::atomic<int> destroyed{0};
  std::atomic<int> stillHeld{0};
  // An axis whose destructor serves as the probe. It runs in the middle of the system's
  // destruction, the one moment at which a holder emptied too late can be seen: after the de-init
  // the holders are empty whichever order was taken.
  struct GuardAxis : TestAxis {
    GuardAxis(const char* name, state::IStateMachine* stm, std::atomic<int>& d, std::atomic<int>& h)
        : TestAxis(name, stm, 0), destroyed(d), held(h) {}
    ~GuardAxis() override {
      destroyed.fetch_add(1);
      if (motion::commands::ExtDepMgr::getInstance().getObjectManager() != nullptr ||
          motion::jobs::ExtDepMgr::getInstance().getObjectManager() != nullptr) {
        held.fetch_add(1);
      }
    }
    std::atomic<int>& destroyed;
    std::atomic<int>& held;
  };
  // The component calls this instead of its usual making of test axes. The result is a raw pointer
  // that the system owns; the destructor count of 1 after the de-init confirms it.
  TestObjects::use(*cmp, [&](ISystem* sys, const char* name, std::uint32_t) -> IObj* {
    return new GuardAxis(name, sys->getStateMachine(), destroyed, stillHeld);
  });
  cmp->setBundleName("mov.kernel");
  cmp->setScheduler(scheduler.get());
  cmp->setDataLayerFramework(&framework.table);
  ASSERT_EQ(cmp->init(), 0);
  ASSERT_EQ(cmp->start(), 0);
  // An event fired before the boot has registered would reach nobody and the boot would go on
  // waiting, so the callback has to be there first.
  ASSERT_TRUE(waitFor([&] { return framework.callback.load() != nullptr; }));
  framework.fire(1);
  ASSERT_TRUE(waitFor([&] { return std::string(motionState()) == "Configuration"; })) << motionState();
  ASSERT_EQ(cmp->createAxis("G1"), SYS_OK);
  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_EQ(cmp->deinit(), 0);
  // Checked together with the next line: without a destroyed axis the probe would never have
  // looked, and a count of 0 holders would prove nothing.
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(stillHeld.load(), 0);
  EXPECT_EQ(cmp->getMotionSystem(), nullptr);
  EXPECT_EQ(cmp->getExtensionIF()->handle, nullptr);
  cmp.reset();
}

// A required service gone and back: the framework stops the component and
// starts it again without a new init. The second start boots the system
// again; registering with the system handler is the service callback's
// alone, the start does not do it again.
TEST_F(KernelCmpSchedulerTest, AStartAfterAStopBootsAgainAndLeavesTheRegistrationToTheServiceCallback) {
  cmp = systest::makeCmp(fastOptions());
  TestObjects::use(*cmp);
  cmp->setBundleName("mov.kernel");
  cmp->setScheduler(scheduler.get());
  cmp->setDataLayerFramework(&framework.table);
  cmp->addSystemState(&systemState);
  ASSERT_EQ(cmp->init(), 0);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(cmp->start(), 0);
    // The one registration came from addSystemState above. It has to be 1 in both runs, so a start
    // that registered again would fail here.
    EXPECT_EQ(systemState.registrations, 1);
    // The stop of the first run leaves the callback null, so in the second run this wait shows
    // that the new start has registered afresh.
    ASSERT_TRUE(waitFor([&] { return framework.callback.load() != nullptr; }));
    framework.fire(1);
    ASSERT_TRUE(waitFor([&] { return std::string(motionState()) == "Configuration"; })) << motionState();
    // The runs use different names, A1 and A2, so the second creation does not depend on whether
    // the first axis outlived the stop.
    const std::string axis = "A" + std::to_string(run);
    EXPECT_EQ(cmp->createAxis(axis.c_str()), SYS_OK);
    EXPECT_EQ(cmp->stop(), 0);
    EXPECT_EQ(framework.callback.load(), nullptr);
  }
  EXPECT_EQ(cmp->deinit(), 0);
  cmp.reset();
}

// Callables that never reach "run": each of the three is waited for and
// reported on its own, the last one with the high-priority preparation's code.
TEST_F(KernelCmpSchedulerTest, EachSchedulerCallableIsWaitedForAndReported) {
  SystemOptions options = fastOptions();
  // The options hold the timing by shared pointer. It is copied before the change so that whoever
  // else shares the original keeps its number of polls.
  auto boot = std::make_shared<BootTiming>(*options.bootTiming);
  boot->firstCallablePolls = 5;
  options.bootTiming = boot;
  cmp = systest::makeCmp(options);
  TestObjects::use(*cmp);
  // The scheduler is set but this test never steps it. Its callables therefore cannot reach their
  // run state, and the boot gives up on each one after five polls.
  cmp->setScheduler(scheduler.get());
  ASSERT_EQ(cmp->init(), 0);
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_TRUE(waitFor([&] { return std::string(motionState()) == "Configuration"; }));
  motion::core::cfg::IBootMgr* boots = cmp->getMotionSystem()->getBootMgr();
  ASSERT_NE(boots, nullptr);
  // The setup run must have ended before the watch is attached, or its end could be taken for the
  // end of the boot requested below.
  ASSERT_TRUE(waitFor([&] { return boottest::bootEnded(*boots); })) << "the setup run";
  boottest::BootWatch watch;
  ASSERT_TRUE(watch.watch(cmp->getMotionSystem()->getStateMachine()));
  ASSERT_EQ(cmp->requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(waitFor([&] { return watch.ended(boots, 1); }));
  EXPECT_STREQ(motionState(), "Configuration");
  dia::IDia* d = cmp->getMotionSystem()->getDiagnosis();
  // The main diagnosis shows the report made last. The callables are waited for one after the
  // other, so what remains is the entry of the high-priority preparation, and the state falls back
  // to "Configuration".
  EXPECT_EQ(d->getMainDiagCode(), 0x090F0053u);
  EXPECT_EQ(d->getDetailedDiagCode(), 0x0C56020Eu);
  EXPECT_EQ(d->getDescription(), "Callable name: motion-high-prio-prep");
  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_EQ(cmp->deinit(), 0);
}

// A stop in "Running" with every object standing leaves for
// "Configuration" when no axis has power. While one has, the question for
// the axes' power names it and the kernel goes to "Error"; the stop
// switches no axis off, so its cycle ends with the drive still powered and
// nobody writing its set-points: a clean stop powers the axes off first.
struct RunningStopRow {
  // One case of the stop: whether the axis has power, and the state in which the stop has to leave
  // the kernel. The name becomes the last part of the test's name, so it may hold only letters,
  // digits and underscores.
  const char* name;
  bool power;
  motion::core::state::StateIDType state;
};

class KernelCmpRunningStopTest : public KernelCmpSchedulerTest,
                                 public ::testing::WithParamInterface<RunningStopRow> {};

TEST_P(KernelCmpRunningStopTest, TheStopLeavesRunningAsTheAxesPowerSays) {
  const RunningStopRow& row = GetParam();
  cmp = systest::makeCmp(fastOptions());
  TestObjects::use(*cmp);
  cmp->setScheduler(scheduler.get());
  cmp->setDataLayerFramework(&framework.table);
  ASSERT_EQ(cmp->init(), 0);
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_TRUE(waitFor([&] { return framework.callback.load() != nullptr; }));
  framework.fire(1);
  ASSERT_TRUE(waitFor([&] { return std::string(motionState()) == "Configuration"; }));
  auto* words = cmp->getSysIF()->words;
  ASSERT_EQ(reinterpret_cast<MotionResult (*)(void*, const char*)>(words[9])(words[0], "X1"), SYS_OK);
  ASSERT_NO_FATAL_FAILURE(toOperating());
  auto* x1 = asTest(cmp->getMotionObject("X1"));
  ASSERT_NE(x1, nullptr);
  x1->power.store(row.power);
  // Shows first that the cycle does reach the axis. Otherwise an unchanged count after the stop
  // would mean nothing.
  int calls = x1->executeCalls.load();
  scheduler->step(4);
  ASSERT_GT(x1->executeCalls.load(), calls) << "the cycle writes the axis's set-points";
  ASSERT_TRUE(objectStopped(*x1));

  // Fetched before the stop and read after it. That works because the stop keeps the system; only
  // the de-init destroys it.
  auto* stm = cmp->getMotionSystem()->getStateMachine();
  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_EQ(stm->getState(), row.state);
  dia::IDia* d = cmp->getMotionSystem()->getDiagnosis();
  if (row.power) {
    EXPECT_EQ(d->getMainDiagCode(), 0x090F2040u);
    EXPECT_EQ(d->getDescription(), "axis X1 has still power");
  } else {
    EXPECT_EQ(d->getMainDiagCode(), 0u) << d->getDescription();
  }
  // 20 steps would bring ten more runs of the motion task if the cycle were still active, so an
  // unchanged count shows that it has ended.
  calls = x1->executeCalls.load();
  scheduler->step(20);
  EXPECT_EQ(x1->executeCalls.load(), calls) << "no set-points any more";
  EXPECT_EQ(x1->getAxisProfileAdapter()->getPowerMode() == APR_POWER_ON, row.power) << "the stop switches nothing off";
  EXPECT_EQ(cmp->deinit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Power, KernelCmpRunningStopTest,
                         ::testing::Values(RunningStopRow{"Unpowered", false, motion::core::state::STATE_CONFIGURATION},
                                           RunningStopRow{"Powered", true, motion::core::state::STATE_ERROR}),
                         [](const auto& info) { return std::string(info.param.name); });

// Power alone decides here: the axis never gets to "Running", and the stop out of "Configuration"
// still ends in "Error". No framework is set, so the boot does not wait for a start-up event.
TEST_F(KernelCmpSchedulerTest, StopRequestsErrorWhileAnAxisHasPower) {
  cmp = systest::makeCmp(fastOptions());
  TestObjects::use(*cmp);
  ASSERT_EQ(cmp->init(), 0);
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_TRUE(waitFor([&] { return std::string(motionState()) == "Configuration"; }));
  ASSERT_EQ(cmp->createAxis("P"), SYS_OK);
  asTest(cmp->getMotionObject("P"))->power.store(true);
  auto* stm = cmp->getMotionSystem()->getStateMachine();
  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_EQ(stm->getState(), motion::core::state::STATE_ERROR);
  EXPECT_EQ(cmp->deinit(), 0);
}

// No memory for a manager the system makes in its constructor: the system
// cannot be created, and the init answers with the component's code instead
// of letting the allocation's exception out to the bundle framework.
TEST_F(KernelCmpSchedulerTest, NoMemoryForAManagerOfTheSystemFailsTheInit) {
  cmp = systest::makeCmp(fastOptions());
  TestObjects::use(*cmp);
  // Armed as the last thing before init, so that none of the set-up above can use it up. The size
  // fits only an object allocated on its own; a make_shared would ask for a larger block and pass
  // by.
  g_failThrowingOfSize.store(sizeof(motion::core::data_mgr::DataProviderMgr));
  int result = 0;
  EXPECT_NO_THROW(result = cmp->init());
  EXPECT_EQ(g_failThrowingOfSize.load(), 0u) << "the data provider manager's allocation was the one that failed";
  // Disarms the failure in case it was not used. Otherwise it could hit the second init below,
  // which has to succeed.
  g_failThrowingOfSize.store(0);
  EXPECT_EQ(result, MOV_KERNEL_CMP_ERR_INIT);
  EXPECT_EQ(cmp->getMotionSystem(), nullptr);
  EXPECT_EQ(cmp->deinit(), 0);
  // A failed init leaves the component usable: after the de-init the same object can be
  // initialised again, and nothing of the failed attempt gets in the way.
  ASSERT_EQ(cmp->init(), 0) << "with memory the next init creates the system";
  EXPECT_NE(cmp->getMotionSystem(), nullptr);
  EXPECT_EQ(cmp->deinit(), 0);
}

// No memory for the provider manager: the init fails with the component's
// code instead of calling a manager that does not exist, and so does a start.
TEST_F(KernelCmpSchedulerTest, NoProviderManagerFailsTheInitAndTheStart) {
  cmp = systest::makeCmp(fastOptions());
  TestObjects::use(*cmp);
  g_failNothrowOfSize.store(sizeof(motion::core::provider_new::ProviderMgr));
  EXPECT_EQ(cmp->init(), MOV_KERNEL_CMP_ERR_INIT);
  EXPECT_EQ(g_failNothrowOfSize.load(), 0u) << "the provider manager's allocation was the one that failed";
  g_failNothrowOfSize.store(0);
  // Unlike a failure inside the system's constructor, this one comes after the system was created,
  // so the system stays although init reported an error. The start then fails on the manager that
  // is not there.
  EXPECT_NE(cmp->getMotionSystem(), nullptr);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(cmp->start(), MOV_KERNEL_CMP_ERR_INIT);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Can't let the provider manager run!"), std::string::npos);
  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_EQ(cmp->deinit(), 0);
  cmp.reset();
}

// A system handed in replaces the running one, which goes with it: before
// it goes, no library's holder and no provider manager still reaches it.
TEST_F(KernelCmpSchedulerTest, ASystemHandedInLeavesNoHolderOnTheOneItReplaces) {
  cmp = systest::makeCmp(fastOptions());
  std::atomic<int> destroyed{0};
  std::atomic<int> stillHeld{0};
  struct GuardAxis : TestAxis {
    GuardAxis(const char* name, state::IStateMachine* stm, std::atomic<int>& d, std::atomic<int>& h)
        : TestAxis(name, stm, 0), destroyed(d), held(h) {}
    ~GuardAxis() override {
      destroyed.fetch_add(1);
      // The provider library's holder is looked at as well, because a replacement has to detach it
      // too. In contrast to the other two, its getInstance returns a pointer.
      auto* provider = motion::core::provider_new::ExtDepMgr::getInstance();
      if (motion::commands::ExtDepMgr::getInstance().getObjectManager() != nullptr ||
          motion::jobs::ExtDepMgr::getInstance().getObjectManager() != nullptr ||
          provider->getObjectManager() != nullptr || provider->getMotionSystem() != nullptr) {
        held.fetch_add(1);
      }
    }
    std::atomic<int>& destroyed;
    std::atomic<int>& held;
  };
  TestObjects::use(*cmp, [&](ISystem* sys, const char* name, std::uint32_t) -> IObj* {
    return new GuardAxis(name, sys->getStateMachine(), destroyed, stillHeld);
  });
  ASSERT_EQ(cmp->init(), 0);
  ASSERT_EQ(cmp->start(), 0);
  ASSERT_TRUE(waitFor([&] { return std::string(motionState()) == "Configuration"; })) << motionState();
  ASSERT_EQ(cmp->createAxis("G1"), SYS_OK);
  ISystem* old = cmp->getMotionSystem();
  // Makes sure that the holder leads to the old system beforehand; only then does finding it empty
  // during the destruction say something.
  ASSERT_EQ(motion::core::provider_new::ExtDepMgr::getInstance()->getMotionSystem(), old);

  auto* next = new System();
  // The options have to be in place before the hand-over, because that call also initialises the
  // system.
  motion::core::testing::setSystemOptions(*next, fastOptions());
  // The component takes ownership of the new system and destroys the old one during this call,
  // without a stop before it. From here on the pointer old must not be used.
  ASSERT_EQ(cmp->setAndInitMotionSystem(next), SYS_OK);
  EXPECT_EQ(destroyed.load(), 1) << "the replaced system went with its axis";
  EXPECT_EQ(stillHeld.load(), 0) << "a holder still led to the replaced system";
  EXPECT_EQ(cmp->getMotionSystem(), next);
  // The handle is an untyped pointer to the ISystem part. The cast goes through ISystem first
  // because a base can lie at another address than the whole object, and two void pointers compare
  // by address only.
  EXPECT_EQ(cmp->getExtensionIF()->handle, static_cast<void*>(static_cast<ISystem*>(next)));
  EXPECT_EQ(cmp->start(), MOV_KERNEL_CMP_ERR_INIT) << "the provider manager went with the replaced system";

  // Null is a valid argument: it removes the current system without putting in another. Stop and
  // deinit then still answer 0 although there is no system.
  ASSERT_EQ(cmp->setAndInitMotionSystem(nullptr), SYS_OK);
  EXPECT_EQ(cmp->stop(), 0);
  EXPECT_EQ(cmp->deinit(), 0);
  cmp.reset();
}

// The bundle registers the component's own tables; a system handed in fills
// them, and none empties their handles again.
TEST(KernelCmpInterface, TheTablesAreTheComponentsAndASetSystemFillsThem) {
  MovKernelCmp cmp;
  systest::setCmpOptions(&cmp, fastOptions());
  IMovKernelCmpInternal& itf = cmp;
  // The tables belong to the component, so they exist before a system does. Only their handles
  // depend on one, which is why the extension handle is null at this point and set after the
  // hand-over.
  ASSERT_NE(itf.getCmdIF(), nullptr);
  ASSERT_NE(itf.getCmdIF2(), nullptr);
  ASSERT_NE(itf.getDataIF(), nullptr);
  EXPECT_EQ(itf.getCmdIF(), itf.getCmdIFClass()->getMotionCmdIf());
  EXPECT_EQ(itf.getCmdIF2(), itf.getCmdIFClass()->getMotionCmdIf2());
  EXPECT_EQ(static_cast<const IMovKernelCmpInternal&>(cmp).getCmdIFClass(), itf.getCmdIFClass());
  EXPECT_EQ(static_cast<const IMovKernelCmpInternal&>(cmp).getSysIFClass(), itf.getSysIFClass());
  // The component does not hand out its system tables publicly through the class, so the
  // comparison reaches the protected getters through the test access.
  EXPECT_EQ(itf.getSysIF(), motion::core::test_access::motionSysIf(*itf.getSysIFClass()));
  EXPECT_EQ(itf.getSysIF2(), motion::core::test_access::motionSysIf2(*itf.getSysIFClass()));
  EXPECT_NE(itf.getExtIF(), nullptr);
  // The command, system and extension parts are the component itself.
  EXPECT_EQ(itf.getCmdIFClass(), static_cast<bundle_if::MotionCmd*>(&cmp));
  EXPECT_EQ(itf.getSysIFClass(), static_cast<MotionSys*>(&cmp));
  EXPECT_EQ(itf.getExtIF(), static_cast<IMotionExt*>(static_cast<MotionExtension*>(&cmp)));
  EXPECT_EQ(itf.getExtensionIF(), motion::core::MotionExtensionTestAccess::table(static_cast<MotionExtension&>(cmp)));
  EXPECT_EQ(itf.getExtensionIF()->handle, nullptr);
  EXPECT_EQ(itf.getPersistenceHelper(), nullptr);

  auto* system = new System();
  motion::core::testing::setSystemOptions(*system, fastOptions());
  ASSERT_EQ(itf.setAndInitMotionSystem(system), SYS_OK);
  EXPECT_EQ(itf.getMotionSystem(), system);
  EXPECT_NE(itf.getCmdIF()->handle, nullptr);
  EXPECT_NE(itf.getDataIF()->handle, nullptr);
  EXPECT_EQ(itf.getSysIF()->words[0], static_cast<void*>(static_cast<IMotionSys*>(itf.getSysIFClass())));
  EXPECT_EQ(itf.getExtensionIF()->handle, static_cast<void*>(static_cast<ISystem*>(system)));
  EXPECT_NE(itf.getExtensionIF()->create, nullptr);

  // Another kind of system is set as well; the component owns it and fills
  // the tables with it.
  struct OtherSystem : kernel_test::NullSystem {};
  // This system is not derived from System, which shows that the component relies only on the
  // ISystem interface when it fills the extension table. The previous system is replaced in the
  // same call.
  auto* other = new OtherSystem;
  EXPECT_EQ(itf.setAndInitMotionSystem(other), SYS_OK);
  EXPECT_EQ(itf.getMotionSystem(), other);
  EXPECT_EQ(itf.getExtensionIF()->handle, static_cast<void*>(static_cast<ISystem*>(other)));

  ASSERT_EQ(itf.setAndInitMotionSystem(nullptr), SYS_OK);
  EXPECT_EQ(itf.getMotionSystem(), nullptr);
  EXPECT_EQ(itf.getExtensionIF()->handle, nullptr);
}

// What the system handler receives: the name, the kind table with its one
// byte, and the node's metadata with every operation but read refused.
TEST(KernelCmpInterface, TheSystemHandlerGetsTheComponentsDescription) {
  // The bytes are copied during the call because the variant only views the kernel's buffer, and
  // nothing promises that the buffer is still there when the test reads the description
  // afterwards.
  struct Capture : ::common::systemhandler::ISystemState2 {
    std::shared_ptr<::common::systemhandler::IComponent> registerComponent(
        const comm::datalayer::Variant& description) override {
      type = description.getType();
      notOwned = description.isNotOwned();
      const auto* data = static_cast<const uint8_t*>(description.getData());
      bytes.assign(data, data + description.getSize());
      return component;
    }
    comm::datalayer::VariantType type{};
    bool notOwned = false;
    std::vector<uint8_t> bytes;
    std::shared_ptr<RecordingComponent> component = std::make_shared<RecordingComponent>();
  } service;
  // The component has neither a system nor an init here: the registration needs only the component
  // itself, and the name it reports is there without setBundleName.
  MovKernelCmp cmp;
  cmp.addSystemState(nullptr);  // traced and ignored
  cmp.addSystemState(&service);
  EXPECT_EQ(service.type, comm::datalayer::VariantType::FLATBUFFERS);
  EXPECT_TRUE(service.notOwned) << "the description views the kernel's buffer, it is not a copy";
  flatbuffers::Verifier verifier(service.bytes.data(), service.bytes.size());
  const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(service.bytes.data());
  ASSERT_TRUE(root->VerifyTableStart(verifier));
  ASSERT_NE(root->GetPointer<const flatbuffers::String*>(4), nullptr);
  EXPECT_EQ(root->GetPointer<const flatbuffers::String*>(4)->str(), "mov.kernel");
  const auto* kind = root->GetPointer<const flatbuffers::Table*>(6);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->GetField<std::uint8_t>(4, 0), 8);
  EXPECT_FALSE(kind->CheckField(6)) << "the byte is the kind table's only field";
  const auto* metadata = root->GetPointer<const comm::datalayer::Metadata*>(8);
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->nodeClass(), comm::datalayer::NodeClass_Variable);
  const auto* ops = metadata->operations();
  ASSERT_NE(ops, nullptr);
  EXPECT_TRUE(ops->read());
  EXPECT_FALSE(ops->write());
  EXPECT_FALSE(ops->create());
  EXPECT_FALSE(ops->delete_());
  // FlatBuffers normally leaves out a field that equals its default, and reading a missing field
  // gives that default. A false from browse() alone would not tell whether the field was written,
  // so its presence is checked separately.
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(ops)->CheckField(comm::datalayer::AllowedOperations::VT_BROWSE))
      << "browse written";
  EXPECT_FALSE(ops->browse());
  EXPECT_EQ(metadata->description()->str(), "Set up and commission axes and kinematics");
  ASSERT_NE(metadata->descriptionUrl(), nullptr);
  EXPECT_EQ(metadata->descriptionUrl()->str(), "");
  EXPECT_EQ(metadata->displayName()->str(), "Motion");
  ASSERT_NE(metadata->references(), nullptr);
  ASSERT_EQ(metadata->references()->size(), 1u);
  EXPECT_EQ(metadata->references()->Get(0)->type()->str(), "readType");
  EXPECT_EQ(metadata->references()->Get(0)->targetAddress()->str(), "types/systemhandler/state");
  // The component returned by the registration is kept on the system interface, and
  // removeSystemState lets go of it again.
  EXPECT_EQ(cmp.getSysIFClass()->getSystemStateComponent(), service.component);
  cmp.removeSystemState(&service);
  EXPECT_EQ(cmp.getSysIFClass()->getSystemStateComponent(), nullptr);
}

// The system is in a bundle while the component has a name; a null name
// empties it, as the clearing does.
TEST(KernelCmpInterface, ANullNameLeavesTheBundleEnvironment) {
  MovKernelCmp cmp;
  systest::setCmpOptions(&cmp, fastOptions());
  auto* system = new System();
  motion::core::testing::setSystemOptions(*system, fastOptions());
  ASSERT_EQ(cmp.setAndInitMotionSystem(system), SYS_OK);
  // The system is handed in while the component has no name. Setting one later still reaches it,
  // as the check after setBundleName shows, so the order of the two calls does not matter.
  EXPECT_FALSE(system->isBundleEnvironment());
  cmp.setBundleName("mov.kernel");
  cmp.setBundlePath("/opt/bundle");
  EXPECT_TRUE(system->isBundleEnvironment());
  EXPECT_EQ(cmp.getBundlePath(), "/opt/bundle");
  cmp.setBundleName(nullptr);
  cmp.setBundlePath(nullptr);
  EXPECT_EQ(cmp.getBundleName(), "");
  EXPECT_EQ(cmp.getBundlePath(), "");
  EXPECT_FALSE(system->isBundleEnvironment());
  // The name is set again so that clrBundleName has something to clear; the null name above had
  // already emptied it.
  cmp.setBundleName("mov.kernel");
  cmp.clrBundleName();
  EXPECT_FALSE(system->isBundleEnvironment());
  ASSERT_EQ(cmp.setAndInitMotionSystem(nullptr), SYS_OK);
}

// The framework's threads set the names while others read them: a reader
// gets one whole name, never a torn or freed one.
TEST(KernelCmpInterface, NamesSetWhileOthersReadThemAreReadWhole) {
  MovKernelCmp cmp;
  // Both texts are too long to be stored inside a std::string object in common libraries, so
  // setting them works on heap memory, and the different lengths make a mix of the two noticeable.
  const std::string a(300, 'a');
  const std::string b(700, 'b');
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<bool> reading{false};
  std::thread reader([&] {
    while (!done.load()) {
      reading.store(true);
      // The list holds copies, so each name is read once and then judged. Empty, all a and all b
      // are the only valid values; everything else counts as torn.
      for (const std::string& n : {cmp.getBundleName(), cmp.getBundlePath()}) {
        if (!n.empty() && n != a && n != b) {
          torn.fetch_add(1);
        }
      }
    }
  });
  // The writing starts only after the reader has entered its loop. Otherwise a slow thread start
  // could let all writes pass without a single read beside them.
  while (!reading.load()) {
    std::this_thread::yield();
  }
  for (int i = 0; i < 20000; ++i) {
    // The three values take turns: round 0 sets null, round 1 the 300 letters, round 2 the 700
    // letters, round 3 null again. Emptying thus takes part in the race as well.
    const char* text = (i % 3 == 0) ? nullptr : (i % 3 == 1 ? a.c_str() : b.c_str());
    cmp.setBundleName(text);
    cmp.setBundlePath(text);
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

// Without a scheduler the kernel runs its cycle on its own threads, so nothing is stepped here and
// the test waits for results instead. The entry functions keep one instance per process, so the
// test has to shut it down before it ends.
TEST(KernelCmpStandAlone, RunsWithWorkerThreadsAndHandsOutTheOneInstance) {
  ExtDepMgr::getInstance().setSchedulerIF(nullptr);
  // The entry function makes the component itself and initialises it at once, leaving no moment to
  // set options in between. The creator therefore returns it with the options and test objects
  // already in place. It is static, so the end of the test sets it back to an empty one.
  MovKernelCmp::setNewMovKernelCmpCreator([] {
    auto* made = new MovKernelCmp();
    systest::setCmpOptions(made, fastOptions());
    TestObjects::use(*made);
    return made;
  });
  EXPECT_EQ(MovKernelCmp::shutdownAndDeleteMovKernelCmp(nullptr), SYS_OK) << "none to delete";
  IMovKernelCmpInternal* cmp = createAndRunMovKernelCmp(nullptr, nullptr, nullptr, nullptr, true);
  ASSERT_NE(cmp, nullptr);
  // A second call ignores its arguments and returns the running instance.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(createAndRunMovKernelCmp(nullptr, nullptr, nullptr, nullptr, false), cmp);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                "You recalled createAndRunMovKernelCmp() but there is still one instance in the process active. "
                "Return the existing instance."),
            std::string::npos);

  MotionSys* sys = cmp->getSysIFClass();
  ASSERT_TRUE(waitFor([&] { return std::string(sys->getMotionState()) == "Configuration"; }));
  ASSERT_EQ(sys->createAxis("W"), SYS_OK);
  // The axis was created in "Configuration"; this new boot takes it along and goes on to
  // "Running", without any operating switch from a scheduler.
  ASSERT_EQ(sys->requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(waitFor([&] { return std::string(sys->getMotionState()) == "Running"; }));
  auto* w = asTest(sys->getMotionObject("W"));
  w->targetPos.store(0.003);
  // "motion.execute" runs the cycle by itself.
  EXPECT_TRUE(waitFor([&] { return std::fabs(w->position.load() - 0.003) < 1e-12; }));
  EXPECT_GT(cmp->getMotionSystem()->getExecute()->getSysExecTick(), 3u);

  // The argument is not looked at: the one instance goes.
  MovKernelCmp other;
  systest::setCmpOptions(&other, fastOptions());
  // The object passed in lives on the stack and must not be deleted. The call succeeds because it
  // removes the instance the entry made; the emptied handle below confirms that, and a further
  // call finds none and still answers SYS_OK.
  EXPECT_EQ(shutdownAndDeleteMovKernelCmp(&other), SYS_OK);
  EXPECT_EQ(ExtDepMgr::getInstance().getExtDepMotionSysIF()->getHandle(), nullptr);
  EXPECT_EQ(shutdownAndDeleteMovKernelCmp(nullptr), SYS_OK);
  MovKernelCmp::setNewMovKernelCmpCreator({});
}

// Without run the entry initialises only, and still sends the start-up
// event: a later start boots without waiting for another one.
TEST(KernelCmpStandAlone, WithoutRunItInitialisesAndStillSendsTheStartUpEvent) {
  ExtDepMgr::getInstance().setSchedulerIF(nullptr);
  MovKernelCmp::setNewMovKernelCmpCreator([] {
    auto* made = new MovKernelCmp();
    systest::setCmpOptions(made, fastOptions());
    TestObjects::use(*made);
    return made;
  });
  IMovKernelCmpInternal* cmp = createAndRunMovKernelCmp(nullptr, nullptr, nullptr, nullptr, false);
  ASSERT_NE(cmp, nullptr);
  ASSERT_NE(cmp->getMotionSystem(), nullptr);
  MotionSys* sys = cmp->getSysIFClass();
  // Gives a boot that was started by mistake the time to reach "Configuration", so that the check
  // below could notice it.
  std::this_thread::sleep_for(20ms);
  EXPECT_STRNE(sys->getMotionState(), "Configuration") << "not started";
  // Nobody sends an event after this, so reaching "Configuration" shows that the one sent by the
  // entry function was kept for this start.
  ASSERT_EQ(cmp->start(), 0);
  EXPECT_TRUE(waitFor([&] { return std::string(sys->getMotionState()) == "Configuration"; })) << sys->getMotionState();
  EXPECT_EQ(shutdownAndDeleteMovKernelCmp(nullptr), SYS_OK);
  MovKernelCmp::setNewMovKernelCmpCreator({});
}

}  // namespace

#include <filesystem>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/memory_itf.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/provider_helper.h"
#include "testing/build_path.h"

namespace {

// A data layer with broker below its own folder, and a bundle folder
// whose bfbs/ holds the provider's schemas or not.
class KernelCmpDatalayer : public ::testing::Test {
 protected:
  // The folder name combines the process id with a clock value, so test processes running side by
  // side do not share one. The ports are left at 0, so no fixed port is claimed either.
  void SetUp() override {
    ExtDepMgr::getInstance().setSchedulerIF(nullptr);
    base = std::filesystem::path(::testing::TempDir()) /
           ("movsys_dl_" + std::to_string(::getpid()) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(base / "bundle" / "bfbs");
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.brokerStartDelayMs = 0;
    dlSystem = std::make_unique<comm::datalayer::DatalayerSystem>(base.string(), options);
    dlSystem->start(true);
    ASSERT_NE(dlSystem->factory(), nullptr);
  }
  void TearDown() override {
    // The data layer works below the base folder, so it is stopped and destroyed before the folder
    // is removed. The tests keep their components in local variables, which are gone by then.
    dlSystem->stop(false);
    dlSystem.reset();
    std::filesystem::remove_all(base);
  }
  // Called by each test that needs the schemas and not by SetUp, so that one test can run with an
  // empty bfbs folder.
  void copySchemas() {
    for (const auto& file : std::filesystem::directory_iterator(testing_support::buildPath(MOV_NODES_BFBS_FOLDER))) {
      std::filesystem::copy_file(file.path(), base / "bundle" / "bfbs" / file.path().filename());
    }
  }
  std::string bundle() const { return (base / "bundle").string(); }

  std::filesystem::path base;
  std::unique_ptr<comm::datalayer::DatalayerSystem> dlSystem;
};

TEST_F(KernelCmpDatalayer, BootsAndCyclesOnARealDataLayer) {
  copySchemas();
  {
    // A local object, so it is destroyed before TearDown takes away the data layer whose factory
    // it was given.
    MovKernelCmp cmp;
    systest::setCmpOptions(&cmp, fastOptions());
    TestObjects::use(cmp);
    cmp.setBundlePath(bundle().c_str());
    cmp.setDataLayer(dlSystem->factory());
    ASSERT_EQ(cmp.init(), 0);
    ASSERT_EQ(cmp.start(), 0);
    ASSERT_TRUE(waitFor([&] { return std::string(cmp.getMotionState()) == "Configuration"; }));
    ASSERT_EQ(cmp.createAxis("R1"), SYS_OK);
    ASSERT_EQ(cmp.requestMotionState("Booting"), SYS_OK);
    ASSERT_TRUE(waitFor([&] { return std::string(cmp.getMotionState()) == "Running"; }));
    auto* r1 = asTest(cmp.getMotionObject("R1"));
    r1->targetPos.store(0.002);
    EXPECT_TRUE(waitFor([&] { return std::fabs(r1->position.load() - 0.002) < 1e-12; }));
    // The test axis has no data for a cyclic status record: the boot traces
    // it and the kernel runs on without that memory.
    EXPECT_EQ(cmp.getMotionSystem()->getDiagnosis()->getMainDiagCode(), 0u) << "a trace, no diagnosis";
    EXPECT_EQ(cmp.stop(), 0);
    EXPECT_EQ(cmp.deinit(), 0);
  }
}

// The provider's nodes on the data layer while the kernel runs, and the
// provider library's holder emptied at de-init.
TEST_F(KernelCmpDatalayer, TheProviderServesTheMotionNodesUntilDeinit) {
  copySchemas();
  // Declared before the component and therefore destroyed after it, so the client can go on
  // reading once the nodes are gone. The factory returns a raw pointer that the caller owns.
  std::unique_ptr<comm::datalayer::IClient> client(
      dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend"));
  ASSERT_NE(client, nullptr);
  MovKernelCmp cmp;
  systest::setCmpOptions(&cmp, fastOptions());
  TestObjects::use(cmp);
  cmp.setBundlePath(bundle().c_str());
  cmp.setDataLayer(dlSystem->factory());
  ASSERT_EQ(cmp.init(), 0);
  // The holder is filled by init already, before the start brings up any nodes. It is
  // process-wide, so the same pointer serves for the checks after the de-init.
  auto* deps = motion::core::provider_new::ExtDepMgr::getInstance();
  EXPECT_EQ(deps->getObjFactory(), cmp.getMotionSystem()->getObjFactory());
  EXPECT_EQ(deps->getMotionSysIF(), cmp.getSysIF());
  EXPECT_NE(deps->getMotionDataIF(), nullptr);
  EXPECT_EQ(deps->getDatalayerFactory(), dlSystem->factory());
  ASSERT_EQ(cmp.start(), 0);
  ASSERT_TRUE(waitFor([&] { return std::string(cmp.getMotionState()) == "Configuration"; }));
  comm::datalayer::Variant name;
  name.setValue("A1");
  // The value written to the collection node is the name of the new axis. The result is checked
  // from both sides: the kernel knows the object, and browsing the node lists exactly this one
  // entry.
  ASSERT_EQ(client->createSync("motion/axs", &name, ""), comm::datalayer::DL_OK);
  EXPECT_NE(cmp.getMotionObject("A1"), nullptr);
  comm::datalayer::Variant axes;
  ASSERT_EQ(client->browseSync("motion/axs", &axes, ""), comm::datalayer::DL_OK);
  ASSERT_EQ(axes.getCount(), 1u);
  EXPECT_STREQ(axes.getStringTable()[0], "A1");
  for (const char* address : {"motion/cfg", "motion/axs/A1/cfg", "types/motion/axs/cfg", "types/motion/kin/cfg"}) {
    comm::datalayer::Variant value;
    EXPECT_EQ(client->readSync(address, &value, ""), comm::datalayer::DL_OK) << address;
  }
  // The provider helper of the library's own registration.
  const motion::core::IAmCreatable* helper = nullptr;
  EXPECT_FALSE(motion::core::isMotionFailure(cmp.getMotionSystem()->getObjFactory()->getConstObj(
      motion::core::provider_new::PROVIDER_HELPER_T_ID, motion::core::ObjFactoryType::HELPER, helper)));
  EXPECT_EQ(cmp.stop(), 0);
  comm::datalayer::Variant gone;
  // The nodes disappear with the stop, while the holder's entries are checked only after the
  // de-init that empties them: two separate steps of the shutdown.
  EXPECT_NE(client->readSync("motion/cfg", &gone, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(cmp.deinit(), 0);
  EXPECT_EQ(deps->getObjectManager(), nullptr);
  EXPECT_EQ(deps->getMotionSystem(), nullptr);
  EXPECT_EQ(deps->getDatalayerFactory(), nullptr);
  EXPECT_EQ(deps->getBackupRestoreMgr(), nullptr);
}

// A running component dropped without stop and de-init takes its nodes
// and the provider library's pointers with it.
TEST_F(KernelCmpDatalayer, ADroppedComponentLeavesNoNodeBehind) {
  copySchemas();
  std::unique_ptr<comm::datalayer::IClient> client(
      dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend"));
  {
    // The end of this block is the step under test: the destructor alone has to withdraw the nodes
    // and empty the holder. The client lives outside the block so that it can ask for the node
    // afterwards.
    MovKernelCmp cmp;
    systest::setCmpOptions(&cmp, fastOptions());
    TestObjects::use(cmp);
    cmp.setBundlePath(bundle().c_str());
    cmp.setDataLayer(dlSystem->factory());
    ASSERT_EQ(cmp.init(), 0);
    ASSERT_EQ(cmp.start(), 0);
    comm::datalayer::Variant value;
    // Read right after start without waiting for a state, so the nodes are already served when
    // start returns.
    ASSERT_EQ(client->readSync("motion/cfg", &value, ""), comm::datalayer::DL_OK);
  }
  auto* deps = motion::core::provider_new::ExtDepMgr::getInstance();
  EXPECT_EQ(deps->getObjectManager(), nullptr);
  EXPECT_EQ(deps->getMotionSystem(), nullptr);
  comm::datalayer::Variant gone;
  EXPECT_NE(client->readSync("motion/cfg", &gone, ""), comm::datalayer::DL_OK);
}

// Without the schemas the types never appear: the provider's run gives up
// after its wait and the start fails with the provider's trace.
TEST_F(KernelCmpDatalayer, AStartWithoutTheTypesFailsCleanly) {
  SystemOptions options = fastOptions();
  // Shortens the wait for the types, which has to run out completely here because the bfbs folder
  // stays empty.
  options.providerWaitTimeout = 300ms;
  MovKernelCmp cmp;
  systest::setCmpOptions(&cmp, options);
  TestObjects::use(cmp);
  cmp.setBundlePath(bundle().c_str());
  cmp.setDataLayer(dlSystem->factory());
  // Init succeeds without the schemas; their absence shows only when start lets the provider
  // manager run.
  ASSERT_EQ(cmp.init(), 0);
  ::testing::internal::CaptureStderr();
  const int started = cmp.start();
  // The capture ends before the checks, so the messages of failed checks are printed normally and
  // not swallowed.
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(started, 71005);
  EXPECT_NE(errors.find("Can't let the provider manager run!"), std::string::npos) << errors;
  EXPECT_STREQ(cmp.getMotionState(), "Booting") << "the system never ran";
  EXPECT_EQ(cmp.stop(), 0);
  EXPECT_EQ(cmp.deinit(), 0);
  EXPECT_EQ(motion::core::provider_new::ExtDepMgr::getInstance()->getObjectManager(), nullptr);
}

}  // namespace
