/*
 * Brings a complete oscilloscope component up to the operating state in SetUp, with its time under
 * the test's control. The scheduler moves only when stepped, and the tick clock of the channel
 * pool and the clock of an instance made by create() both read now(), so timestamps follow the
 * steps. A test usually creates an instance, configures it with config(), moves time and signal
 * with advance(), and reads results with state() and recorded(). The manager thread is held at
 * passGate after its first pass, which leaves later passes to the test.
 */
#pragma once
// A whole controller-side oscilloscope: the component with its application
// manager over a test factory, the scheduler stand-in in step mode driving
// "osciruntime", one test memory, and clocks that follow the scheduler's
// virtual time.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_callable.h"
#include "comm/osci/osci_channel_pool.h"
#include "comm/osci/osci_cmd.h"
#include "comm/osci/osci_component.h"
#include "comm/osci/osci_instances_mng.h"
#include "comm/osci/provider_mgr.h"
#include "platform/sched/scheduler.h"
#include "support/osci_test_support.h"
#include "testing/build_path.h"

namespace osci_test {

namespace cs = common::scheduler;
using namespace comm::osci;

// A bundle folder whose "bfbs" holds the oscilloscope's node schemas.
inline std::string schemaBundlePath() {
  return std::filesystem::path(testing_support::buildPath(SIGSCOPE_BFBS_DIR)).parent_path().string();
}

class ControllerTest : public ::testing::Test {
 protected:
  static constexpr uint64_t BASE = 133000000000000000ULL;
  static constexpr uint64_t MS = 10000;  // one millisecond in 100-ns ticks

  void SetUp() override {
    // The map counts in bits: v takes bits 0 to 31, the bytes 0 to 3 that advance() writes, and w
    // the four bytes after them.
    memory = std::make_shared<TestMemoryUser>(
        16, makeMemoryMap({{"v", 0, 32, "types/datalayer/int32"}, {"w", 32, 32, "types/datalayer/int32"}}, 3), 3);
    factory.addMemory("rt/a", memory);
    factory.listNodes();
    cmp.setBundlePath(schemaBundlePath().c_str());
    cmp.addDataLayer(&factory);
    cmp.addPersistenceHelper(&helper);
    cmp.addScheduler(&scheduler);
    ASSERT_EQ(cmp.init(), 0);
    app = cmp.getAppManager();
    ASSERT_NE(app, nullptr);
    // The gate has to be in place before start(), or the manager thread would run its passes at
    // its own pace.
    AppMgrProbe::setPassPause(*app, passGate.pause());
    pool = app->getChanPoolIf();
    manager = app->getInstMngIf();
    RTDeviceMngProbe::setWaits(*ChanPoolProbe::deviceMng(*pool), std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    ChanPoolProbe::setTickClock(*pool, [this] { return now(); });
    ASSERT_EQ(cmp.start(), 0);
    // The manager thread's first pass runs at once; later passes are the
    // test's.
    for (int i = 0; i < 2000 && passGate.entered() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reached after at most 2000 sleeps of 1 ms; a count of one means the thread has finished its
    // first pass and entered the pause.
    ASSERT_EQ(passGate.entered(), 1u);
    scheduler.step(2);
    scheduler.requestState(cs::SCHED_STATE_SERVICE);
    ASSERT_TRUE(scheduler.stepUntilSettled(200));
    // The task's table reaches the callable with a change of its trigger.
    ASSERT_EQ(scheduler.changeTaskTrigger("OrdixAutomation", "cyclic/ms/2"), cs::SCHED_S_OK);
    scheduler.step(20);
    // The trigger of 2 ms arrives as 2000 microseconds.
    ASSERT_EQ(cmp.getCallableFactory()->getCallableCycTime(""), 2000u);
    scheduler.requestState(cs::SCHED_STATE_OPERATING);
    ASSERT_TRUE(scheduler.stepUntilSettled(200));
    ASSERT_EQ(cmp.getCallableFactory()->getCallableState(""), 4u);
  }
  void TearDown() override {
    // Opened first, so that a manager thread waiting in its pause can run on while the component
    // stops.
    passGate.release();
    cmp.stop();
    cmp.deinit();
  }

  // Ten ticks for one scheduler count: 1000 counts give 10000 ticks, the value of MS.
  uint64_t now() const { return BASE + static_cast<uint64_t>(scheduler.now().count()) * 10; }

  // Runs the scheduler for `ms` base cycles, the signal v following `signal`.
  void advance(uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) {
      // Computed from the time before the step and stored before it, so the cycle finds the new
      // value. Without a signal, v is 0.
      int32_t value = signal ? signal(now()) : 0;
      setLe(memory->m_image, 0, &value, 4);
      scheduler.step(1);
    }
  }

  std::shared_ptr<OsciInstance> create(const std::string& name) {
    EXPECT_EQ(manager->createInstance(name), OSCI_OK);
    std::shared_ptr<IOsciInstance> instance;
    manager->getInstanceIf(name, instance);
    auto concrete = std::dynamic_pointer_cast<OsciInstance>(instance);
    OsciInstanceProbe::setClock(*concrete, [this] { return now(); });
    return concrete;
  }

  static fbtypes::osciConfigFb config(BufferTypeEnum type, uint64_t recordTime, uint64_t interval,
                                      TriggerTypeEnum trigger = TRIG_NONE, const std::string& level = "0",
                                      double pre = 0, const std::string& source = "rt/a#v") {
    fbtypes::osciConfigFb record;
    record.signalType = "Ordix CORE";
    record.buffer.bufferType = type;
    record.buffer.recordingTime.value = recordTime;
    record.buffer.recordingInterval.value = interval;
    fbtypes::osciChannelFb channel;
    channel.name = "sig";
    channel.source = source;
    channel.channelType = CHANNEL_RT;
    record.channels.push_back(channel);
    record.trigger.triggerType = trigger;
    // The trigger refers to the one channel by its name, "sig", which recorded() also asks for.
    record.trigger.triggerName = trigger == TRIG_NONE ? "" : "sig";
    record.trigger.triggerLevel = level;
    record.trigger.preTrigger = pre;
    return record;
  }

  static OsciStateEnum state(const std::shared_ptr<OsciInstance>& instance) {
    OsciStateEnum value = OSCI_STATE_UNCONFIGURED;
    instance->getInstOpstate(value);
    return value;
  }

  static std::vector<uint64_t> recorded(const std::shared_ptr<OsciInstance>& instance) {
    fbtypes::osciRecChannelFb channel;
    std::vector<uint64_t> times;
    // A failed read gives an empty list, the same as a recording without values.
    if (instance->getOsciRecChannelFb("sig", channel) != OSCI_OK) return times;
    for (auto& slice : channel.slices)
      for (auto& value : slice.values) times.push_back(value.timestamp.value);
    return times;
  }

  DiagnosisCapture diag;
  osci_test::PassGate passGate;
  TestFactory factory;
  PersistenceHelperItf helper{};
  platform::sched::Scheduler scheduler{platform::sched::Options{}};
  // Declared after the factory, helper and scheduler it is given, so it is destroyed before them.
  OsciCmp cmp;
  AppMgr* app = nullptr;
  std::shared_ptr<OsciChannelPool> pool;
  std::shared_ptr<IOsciInstancesMng> manager;
  std::shared_ptr<TestMemoryUser> memory;
  std::function<int32_t(uint64_t)> signal;
};

}  // namespace osci_test
