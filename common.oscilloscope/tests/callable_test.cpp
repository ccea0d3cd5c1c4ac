// The callable "osciruntime": its event table called directly, its place in
// the scheduler's cycle, and the sampling cadence of the tick.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "controller_fixture.h"
#include "sched_tables_generated.h"

namespace comm::osci {

// Reads what the callable stores but nothing outside reads back.
struct OsciCallableProbe {
  static int32_t taskProperty1(const OsciCallable& c) { return c.m_taskProperty1.load(); }
  static int32_t stackSize(const OsciCallable& c) { return c.m_stackSize.load(); }
  static std::string taskName(const OsciCallable& c) { return c.m_taskName; }
  static uint32_t tickCounter(const OsciCallable& c) { return c.m_tickCounter.load(); }
  static uint64_t recInterval(const OsciCallable& c) { return c.m_recInterval.load(); }
};

}  // namespace comm::osci

namespace {

using namespace osci_test;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

// The strings are created before the TaskBuilder opens, because FlatBuffers allows no other object
// to be built while a table is open. A number whose flag is false is left out of the table, so a
// reader sees that field's schema default instead of a stored value.
Variant taskTable(bool withPriority, bool withStack, bool withCycle) {
  flatbuffers::FlatBufferBuilder builder;
  const auto name = builder.CreateString("OrdixAutomation");
  const auto type = builder.CreateString("cyclic");
  cs::fbs::TaskBuilder task(builder);
  task.add_name(name);
  if (withPriority) task.add_priority(90);
  if (withStack) task.add_stackSize(65536);
  task.add_type(type);
  if (withCycle) task.add_cycleTime(1000);
  builder.Finish(task.Finish());
  Variant data;
  data.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return data;
}

// Members are destroyed in reverse order, so cmp goes before the factory and the helper whose
// addresses SetUp hands to it. Keep cmp declared below both.
class CallableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cmp.addDataLayer(&factory);
    cmp.addPersistenceHelper(&helper);
    ASSERT_EQ(cmp.init(), 0);
  }
  cs::SchedEventResponse run(OsciCallable& callable, cs::SchedEventType type, cs::SchedEventPhase phase) {
    // data works in both directions: a test puts the event's argument there before the call and
    // finds the callable's answer there afterwards.
    return callable.execute(type, phase, data);
  }
  // Runs the three phases of a state switch in order. A failed ASSERT leaves just this helper, not
  // the calling test, so the state checks that follow still run.
  void switchTo(OsciCallable& callable, cs::SchedEventType type) {
    for (auto phase : {cs::SCHED_EVENT_PHASE_BEGIN, cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_EVENT_PHASE_END})
      ASSERT_EQ(run(callable, type, phase), cs::SCHED_EVENT_RESPONSE_OKAY);
  }
  DiagnosisCapture diag;
  TestFactory factory;
  PersistenceHelperItf helper{};
  OsciCmp cmp;
  Variant data;
};

// State 3 with cycle time 0 is the answer while no callable exists. A new callable answers 6, the
// same number EventTable finds after the switch to service.
TEST_F(CallableTest, FactoryHoldsOneCallable) {
  OsciCallableFactory factory(&cmp);
  EXPECT_EQ(factory.getCallableState("x"), 3u);
  EXPECT_EQ(factory.getCallableCycTime("x"), 0u);
  auto first = factory.createCallable(Variant());
  ASSERT_TRUE(first);
  // There is one slot: a second request gets an empty pointer until destroyCallable has freed the
  // first.
  EXPECT_FALSE(factory.createCallable(Variant()));
  EXPECT_EQ(factory.getCallableState("x"), 6u);
  std::vector<std::string> arguments;
  factory.getCallableArguments(arguments);
  EXPECT_EQ(arguments, std::vector<std::string>{""});
  EXPECT_EQ(factory.destroyCallable(first), cs::SCHED_S_OK);
  EXPECT_EQ(factory.getCallableState("x"), 3u);
  Variant configurations;
  factory.getCallableConfigurations(configurations);
  ASSERT_EQ(configurations.getType(), VariantType::FLATBUFFERS);
  auto* root = flatbuffers::GetRoot<cs::fbs::CallableConfigurations>(configurations.getData());
  ASSERT_EQ(root->callables()->size(), 1u);
  const auto* config = root->callables()->Get(0);
  // A string left out of a FlatBuffers table reads back as a null pointer, so name() must be
  // tested before use.
  EXPECT_EQ(config->name(), nullptr);
  EXPECT_EQ(config->task()->name()->str(), "OrdixAutomation");
  EXPECT_EQ(config->task()->trigger()->str(), "cyclic/ms/2");
  EXPECT_EQ(config->syncPoints()->after()->size(), 4u);
  EXPECT_EQ(config->syncPoints()->before()->Get(0)->str(), "oscilloscope-exit");
}

// Node requests ask for the callable's state and cycle while the scheduler
// creates and destroys it in its own context: every answer is that of a
// callable or of none, never of one half made or half gone.
TEST_F(CallableTest, StateAndCycleAreAskedWhileTheSchedulerCreatesAndDestroys) {
  OsciCallableFactory factory(&cmp);
  std::atomic<bool> done{false};
  // Set by the node thread as its first act. The rounds below wait for it, so they cannot finish
  // before the questions begin.
  std::atomic<bool> asking{false};
  std::atomic<int> odd{0};
  std::thread node([&] {
    asking.store(true);
    while (!done.load()) {
      const uint32_t state = factory.getCallableState("x");
      const uint32_t cycle = factory.getCallableCycTime("x");
      // State and cycle come from two calls, and the callable may appear or vanish between them. A
      // 6 with a cycle of 0 is therefore no error, and each value is judged on its own.
      if ((state != 3u && state != 6u) || (cycle != 0u && cycle != 20000u)) odd.fetch_add(1);
    }
  });
  while (!asking.load()) std::this_thread::yield();
  for (int round = 0; round < 100000; ++round) {
    auto callable = factory.createCallable(Variant());
    ASSERT_TRUE(callable);
    ASSERT_EQ(factory.destroyCallable(callable), cs::SCHED_S_OK);
  }
  done.store(true);
  node.join();
  EXPECT_EQ(odd.load(), 0);
}

TEST_F(CallableTest, EventTable) {
  OsciCallable callable(&cmp);
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_SWITCH_TO_CONFIG, cs::SCHED_EVENT_PHASE_BEGIN), cs::SCHED_EVENT_RESPONSE_ERROR);
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_SWITCH_TO_RUN, cs::SCHED_EVENT_PHASE_BEGIN), cs::SCHED_EVENT_RESPONSE_ERROR);
  EXPECT_EQ(run(callable, static_cast<cs::SchedEventType>(42), cs::SCHED_EVENT_PHASE_BEGIN),
            cs::SCHED_EVENT_RESPONSE_ERROR);
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_NONE),
            cs::SCHED_EVENT_RESPONSE_ERROR);
  // Task properties: a table without the optional numbers takes the defaults.
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, cs::SCHED_EVENT_PHASE_BEGIN),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  // BEGIN answers through the variant, which now holds a UINT32. The test must replace it with a
  // task table before EXECUTE, which reads its input from the same place.
  EXPECT_EQ(data.getType(), VariantType::UINT32);
  data = taskTable(false, false, false);
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, cs::SCHED_EVENT_PHASE_EXECUTE),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(OsciCallableProbe::taskProperty1(callable), 120);
  EXPECT_EQ(OsciCallableProbe::stackSize(callable), 131072);
  EXPECT_EQ(callable.getSchCycleTime(), 20000u);
  data = taskTable(true, true, true);
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, cs::SCHED_EVENT_PHASE_EXECUTE),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  // The cycle time is in microseconds: 1000 from the table replaces the default of 20000, which is
  // 20 ms.
  EXPECT_EQ(callable.getSchCycleTime(), 1000u);
  EXPECT_EQ(OsciCallableProbe::taskName(callable), "OrdixAutomation");
  // Six bytes are too few for a FlatBuffers root offset and a table behind it, each of which takes
  // at least four. The plain integer further down is no table either. Both are refused, and the
  // cycle time stays at 1000.
  data.setFlatbuffers("\x04\x00\x00\x00\xFF\xFF", 6);
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, cs::SCHED_EVENT_PHASE_EXECUTE),
            cs::SCHED_EVENT_RESPONSE_ERROR);
  data.setValue(5);
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, cs::SCHED_EVENT_PHASE_EXECUTE),
            cs::SCHED_EVENT_RESPONSE_ERROR);
  EXPECT_EQ(callable.getSchCycleTime(), 1000u);
  switchTo(callable, cs::SCHED_EVENT_SWITCH_TO_OPERATING);
  EXPECT_EQ(callable.getState(), 4u);
  // Refused outside setup and service, and while an instance records.
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, cs::SCHED_EVENT_PHASE_BEGIN),
            cs::SCHED_EVENT_RESPONSE_ERROR);
  switchTo(callable, cs::SCHED_EVENT_SWITCH_TO_SETUP);
  EXPECT_EQ(callable.getState(), 5u);
  EXPECT_TRUE(diag.log().has(0x100E0022, 0x0C310004));
  // The callable is in setup, where the change is otherwise accepted, so the refusal comes from
  // component state 3 alone. State 2 is put back before the next switch.
  cmp.getSystemStateComponent()->setState(common::systemhandler::ComponentState(3));
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, cs::SCHED_EVENT_PHASE_BEGIN),
            cs::SCHED_EVENT_RESPONSE_ERROR);
  cmp.getSystemStateComponent()->setState(common::systemhandler::ComponentState(2));
  // Setup to service stops nothing again.
  diag.log().clear();
  switchTo(callable, cs::SCHED_EVENT_SWITCH_TO_SERVICE);
  EXPECT_FALSE(diag.log().has(0x100E0022, 0x0C310004));
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_GET_CURRENT_STATE, cs::SCHED_EVENT_PHASE_NONE), cs::SCHED_EVENT_RESPONSE_OKAY);
  ASSERT_EQ(data.getType(), VariantType::FLATBUFFERS);
  auto* table = flatbuffers::GetRoot<flatbuffers::Table>(data.getData());
  // 4 is the vtable offset of a table's first field. The default of 1 differs from the expected 6,
  // so a missing field cannot pass.
  EXPECT_EQ(table->GetField<uint8_t>(4, 1), 6);
  switchTo(callable, cs::SCHED_EVENT_SWITCH_TO_EXIT);
  EXPECT_EQ(callable.getState(), 3u);
}

TEST_F(CallableTest, WithoutComponentOrSystemState) {
  // With no component behind it, the callable answers an error for the tick and for the exit
  // switch instead of reaching through the null pointer.
  OsciCallable orphan(nullptr);
  EXPECT_EQ(orphan.execute(cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE, data), cs::SCHED_EVENT_RESPONSE_ERROR);
  EXPECT_EQ(orphan.execute(cs::SCHED_EVENT_SWITCH_TO_EXIT, cs::SCHED_EVENT_PHASE_BEGIN, data),
            cs::SCHED_EVENT_RESPONSE_ERROR);
  OsciCallable callable(&cmp);
  switchTo(callable, cs::SCHED_EVENT_SWITCH_TO_OPERATING);
  cmp.getSystemStateComponent()->setState(common::systemhandler::ComponentState(3));
  callable.setRecIntervalToCallable(400000);  // two cycles of 20 ms
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE), cs::SCHED_EVENT_RESPONSE_OKAY);
  // The interval counts units of 100 ns, so 400000 is 40 ms, or k = 2 at the 20 ms cycle. The
  // counter starts at 1 and the first tick moves it to 2.
  EXPECT_EQ(OsciCallableProbe::tickCounter(callable), 2u);
  common::systemhandler::ISystemState2* none = nullptr;
  cmp.removeSystemState(none);
  EXPECT_FALSE(cmp.getSystemStateComponent());
  // Without a system state no instance counts as active: the counter
  // restarts and the interval clears.
  EXPECT_EQ(run(callable, cs::SCHED_EVENT_TICK, cs::SCHED_EVENT_PHASE_NONE), cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(OsciCallableProbe::tickCounter(callable), 1u);
  EXPECT_EQ(OsciCallableProbe::recInterval(callable), 0u);
}

class CadenceTest : public ControllerTest {};

// With an interval of k cycles the pool is sampled every k-th tick; the
// counter restarts and the interval clears once no instance is active.
TEST_F(CadenceTest, EveryKthTick) {
  auto instance = create("scope1");
  // One sample per 10 ms at a 2 ms cycle makes k = 5, so the 50 ticks below give 10 samples. The
  // recording time of 10000 ms is far longer than the test advances, so the recording does not
  // complete by itself.
  auto record = config(SINGLE_SHOT, 10000 * MS, 10 * MS);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  ASSERT_EQ(instance->cmdStart(), OSCI_OK);
  auto callable = cmp.getCallableFactory()->getCallable();
  EXPECT_EQ(OsciCallableProbe::recInterval(*callable), 10 * MS);
  std::shared_ptr<IOsciChannel> channel;
  ASSERT_EQ(pool->getChannel("rt/a#v", channel), OSCI_OK);
  auto ring = channel->getRingBuffer();
  advance(100);  // 50 ticks of 2 ms
  EXPECT_EQ(ring->count(), 10);
  ASSERT_EQ(instance->cmdStop(), OSCI_OK);
  // Two more ticks without an active instance. The tick does the clearing, so the interval is
  // checked after time has moved.
  advance(4);
  EXPECT_EQ(OsciCallableProbe::recInterval(*callable), 0u);
  EXPECT_EQ(OsciCallableProbe::tickCounter(*callable), 1u);
  ASSERT_EQ(instance->cmdStart(), OSCI_OK);
  EXPECT_EQ(OsciCallableProbe::recInterval(*callable), 10 * MS);
  // The new start entered the channel afresh.
  ASSERT_EQ(pool->getChannel("rt/a#v", channel), OSCI_OK);
  // The ring is fetched again from the new channel, so the 10 counted below are the second
  // recording's samples alone.
  ring = channel->getRingBuffer();
  advance(100);
  EXPECT_EQ(ring->count(), 10);
}

// A callable of another module that ends the motion cycle.
class MotionExitFactory : public cs::ICallableFactory2 {
 public:
  class Idle : public cs::ICallable {
   public:
    cs::SchedEventResponse execute(const cs::SchedEventType&, const cs::SchedEventPhase&, Variant&) override {
      return cs::SCHED_EVENT_RESPONSE_OKAY;
    }
  };
  std::shared_ptr<cs::ICallable> createCallable(const Variant&) override { return std::make_shared<Idle>(); }
  cs::SchedStatus destroyCallable(const std::shared_ptr<cs::ICallable>&) override { return cs::SCHED_S_OK; }
  cs::SchedStatus getCallableArguments(std::vector<std::string>&) override { return cs::SCHED_S_OK; }
  void getFactoryDescription(std::vector<std::string>&) const override {}
  void getCallableConfigurations(Variant& configurations) const override {
    flatbuffers::FlatBufferBuilder builder;
    // FlatBuffers are built from the inside out: this vector, the sync points and the task are
    // finished before the configuration that refers to them. The 0 passed to CreateSyncPoints
    // leaves its first list out.
    const auto before = builder.CreateVectorOfStrings({"motion-exit", "fieldbuses-exit"});
    const auto points = cs::fbs::CreateSyncPoints(builder, 0, before);
    const auto task = cs::fbs::CreateTaskDescriptorDirect(builder, "OrdixAutomation", "high", "cyclic/ms/2");
    const auto one = cs::fbs::CreateCallableConfigurationDirect(builder, "motion", points, nullptr, 0, task);
    const auto list = builder.CreateVector(std::vector<flatbuffers::Offset<cs::fbs::CallableConfiguration>>{one});
    builder.Finish(cs::fbs::CreateCallableConfigurations(builder, list));
    configurations.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }
};

TEST_F(CadenceTest, PlacedAfterTheCycleItRecords) {
  auto motion = std::make_shared<MotionExitFactory>();
  ASSERT_EQ(scheduler.registerCallableFactory(motion, "motion"), cs::SCHED_S_OK);
  auto tasks = scheduler.tasks();
  // Both configurations name the same task with the trigger cyclic/ms/2, so the scheduler puts the
  // two callables into one task of 2000 μs.
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].name, "OrdixAutomation");
  EXPECT_EQ(tasks[0].cycleUs, 2000u);
  ASSERT_EQ(tasks[0].callables.size(), 2u);
  // The motion callable was registered later but runs first.
  EXPECT_EQ(tasks[0].callables[0], "motion");
  EXPECT_EQ(scheduler.unregisterCallableFactory(motion), cs::SCHED_S_OK);
  // The stop unregisters the factory; a refused one keeps everything.
  passGate.release();
  EXPECT_EQ(cmp.stop(), 0);
  // Both outcomes count as unregistered: the task may be gone or may remain without callables.
  EXPECT_TRUE(scheduler.tasks().empty() || scheduler.tasks()[0].callables.empty());
  EXPECT_EQ(cmp.getCallableFactory()->getCallableState(""), 3u);
}

}  // namespace
