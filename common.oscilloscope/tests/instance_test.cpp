// Controller instances end to end: start checks, trigger detection, the
// recording window, early stop, re-arm and continuous recording, through
// the scheduler stand-in and the manager's periodic passes.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include "controller_fixture.h"

namespace {

using namespace osci_test;
using comm::datalayer::VariantType;

class InstanceTest : public ControllerTest {
 protected:
  // A controller instance of one channel, recording every 2 ms, started.
  std::shared_ptr<OsciInstance> started(const std::string& name, BufferTypeEnum type, uint64_t recordTime) {
    auto instance = create(name);
    auto record = config(type, recordTime, 2 * MS);
    EXPECT_EQ(instance->setInstCfgProp(record), OSCI_OK);
    EXPECT_EQ(instance->cmdStart(), OSCI_OK);
    return instance;
  }
};

// Record 10 s with 20 % before the trigger: 2 s before, 8 s after; a value
// exactly at the window start is cut, one exactly at its end is kept.
TEST_F(InstanceTest, SingleShotWindowAroundTheTrigger) {
  const uint64_t interval = 20 * MS;
  uint64_t crossing = 0;
  signal = [&](uint64_t t) { return t >= crossing ? 200 : 0; };
  auto instance = create("scope1");
  auto record = config(SINGLE_SHOT, 10000 * MS, interval, TRIG_RISING_EDGE, "100", 20);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  ASSERT_EQ(instance->cmdStart(), OSCI_OK);
  EXPECT_EQ(state(instance), OSCI_STATE_WAIT_TRIGGER);
  EXPECT_EQ(instance->getStartTime(), now() + 100000);
  EXPECT_EQ(instance->getRecordTime(), 10000 * MS);
  EXPECT_EQ(cmp.getSystemStateComponent()->getState().getState(), 3u);
  crossing = now() + 3000 * MS;
  advance(3500);
  AppMgrProbe::runPass(*app);
  ASSERT_EQ(state(instance), OSCI_STATE_TRIGGERED);
  const uint64_t trigger = instance->getTriggerTime();
  EXPECT_GE(trigger, crossing);
  EXPECT_LT(trigger, crossing + interval + 4 * MS);
  advance(4000);
  AppMgrProbe::runPass(*app);
  EXPECT_EQ(state(instance), OSCI_STATE_TRIGGERED);
  EXPECT_EQ(recorded(instance).size(), 0u);  // read-out waits for completion
  advance(5000);
  AppMgrProbe::runPass(*app);
  ASSERT_EQ(state(instance), OSCI_STATE_COMPLETE);
  EXPECT_EQ(instance->getRecordCounter(), 1u);
  const auto times = recorded(instance);
  ASSERT_EQ(times.size(), 500u);
  EXPECT_EQ(times.front(), trigger - 2000 * MS + interval);
  EXPECT_EQ(times.back(), trigger + 8000 * MS);
  for (size_t i = 1; i < times.size(); ++i) ASSERT_EQ(times[i] - times[i - 1], interval);
  float level = 0;
  instance->getInstOpBuffLev(level);
  EXPECT_FLOAT_EQ(level, 1.0f);
  // Channels stopped: the tick takes no more values.
  std::shared_ptr<IOsciChannel> channel;
  ASSERT_EQ(pool->getChannel("rt/a#v", channel), OSCI_OK);
  EXPECT_FALSE(channel->getRunState());
  app->updateAppState();
  EXPECT_EQ(cmp.getSystemStateComponent()->getState().getState(), 2u);
}

TEST_F(InstanceTest, StartChecks) {
  auto first = create("first");
  auto second = create("second");
  ASSERT_EQ(first->setInstCfgProp(*std::make_unique<fbtypes::osciConfigFb>(config(SINGLE_SHOT, 1000 * MS, 2 * MS))),
            OSCI_OK);
  auto odd = config(SINGLE_SHOT, 1000 * MS, 25000);
  ASSERT_EQ(second->setInstCfgProp(odd), OSCI_OK);
  EXPECT_EQ(second->cmdStart(), ERR_RECORDING_INTERVAL_INVALID);
  EXPECT_TRUE(diag.log().has(0x100F0005, 0x0C310481));
  ASSERT_NE(diag.log().find(0x0C310481), nullptr);
  EXPECT_EQ(diag.log().find(0x0C310481)->text,
            "Invalid recording interval configuration, it must be an integer multiple of the scheduler cycletime!");
  ASSERT_EQ(first->cmdStart(), OSCI_OK);
  diag.log().clear();
  EXPECT_EQ(second->cmdStart(), ERR_INSTANCE_BUSY);
  ASSERT_TRUE(diag.log().has(0x100F0005, 0x0C310485));
  EXPECT_EQ(diag.log().find(0x0C310485)->text, "Can not start multiple instances at the same time!");
  EXPECT_EQ(first->cmdStart(), ERR_INSTANCE_BUSY);  // itself counts too
  EXPECT_EQ(first->cmdStop(), OSCI_OK);
  EXPECT_EQ(first->getStartTime(), 0u);
  EXPECT_EQ(state(first), OSCI_STATE_CONFIGURED);
  // An instance without channels is refused by its table, state unchanged.
  auto empty = create("empty");
  EXPECT_EQ(empty->cmdStart(), ERR_OSCI_FAILED);
  EXPECT_EQ(state(empty), OSCI_STATE_UNCONFIGURED);
}

// A start fills the configuration's map of channels in the pool on the
// provider's thread while a load, on its own thread, deletes the instance
// and so gives those channels back: the map changes only inside the
// configuration, under its guard, and ends empty with the pool.
TEST_F(InstanceTest, ChannelsInThePoolStayConsistentWhileAnotherThreadGivesThemBack) {
  auto instance = create("scope1");
  auto record = config(SINGLE_SHOT, 1000 * MS, 2 * MS);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  std::shared_ptr<IOsciConfig> cfg;
  ASSERT_EQ(instance->getInstCfgIf(cfg), OSCI_OK);
  std::atomic<bool> done{false};
  std::thread giver([&] {
    while (!done.load()) cfg->deleteAllChannelsRuntime();
  });
  int started = 0;
  for (int i = 0; i < 200; ++i) {
    if (instance->cmdStart() == OSCI_OK) ++started;
    EXPECT_EQ(instance->cmdStop(), OSCI_OK);
  }
  done = true;
  giver.join();
  EXPECT_EQ(started, 200);
  EXPECT_EQ(state(instance), OSCI_STATE_CONFIGURED);
  ASSERT_EQ(cfg->deleteAllChannelsRuntime(), OSCI_OK);
  EXPECT_TRUE(cfg->getChannsBuffMap().empty());
  EXPECT_FALSE(pool->isExistedChan("rt/a#v"));
  // A start afterwards takes the channel into the pool once again.
  ASSERT_EQ(instance->cmdStart(), OSCI_OK);
  EXPECT_EQ(cfg->getChannsBuffMap().size(), 1u);
  EXPECT_TRUE(pool->isExistedChan("rt/a#v"));
  EXPECT_EQ(instance->cmdStop(), OSCI_OK);
}

// The no-event check asks the drive object first, whatever the signal kind.
// For a controller instance that the drive table answers yes, the step still
// goes to the controller object, which has no entry and refuses it: nothing
// of the instance changes.
TEST_F(InstanceTest, NoEventCheckAsksBothObjectsButTheStepStaysWithTheControllerTable) {
  auto instance = create("scope1");
  auto record = config(SINGLE_SHOT, 1000 * MS, 2 * MS);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  ASSERT_EQ(state(instance), OSCI_STATE_CONFIGURED);
  std::shared_ptr<IOsciCmd> controller;
  ASSERT_EQ(instance->getInstCmdIf(controller), OSCI_OK);
  EXPECT_FALSE(controller->isValidCmdEventStaMchCheck(SINGLE_SHOT, OSCI_STATE_CONFIGURED, OSCI_CMD_NO_EVENT));
  EXPECT_TRUE(instance->isValidNOEventStaMchCheck(SINGLE_SHOT, OSCI_STATE_CONFIGURED));
  EXPECT_EQ(instance->executeCmdEventStaMch(OSCI_CMD_NO_EVENT), ERR_CMD_NOT_ACCEPTED);
  AppMgrProbe::runPass(*app);
  EXPECT_EQ(state(instance), OSCI_STATE_CONFIGURED);
  EXPECT_EQ(instance->getStartTime(), 0u);
  // Continuous read-out is decided by the controller table alone: the drive
  // table knows no continuous state.
  EXPECT_FALSE(instance->isValidNOEventStaMchCheck(SINGLE_SHOT, OSCI_STATE_CONTINUOUS));
  EXPECT_TRUE(instance->isValidNOEventStaMchCheck(CONTINUE, OSCI_STATE_CONTINUOUS));
}

TEST_F(InstanceTest, SchedulerLeavingOperatingStopsAndRefusesStarts) {
  auto instance = create("scope1");
  auto record = config(SINGLE_SHOT, 1000 * MS, 2 * MS);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  ASSERT_EQ(instance->cmdStart(), OSCI_OK);
  scheduler.requestState(cs::SCHED_STATE_SETUP);
  ASSERT_TRUE(scheduler.stepUntilSettled(200));
  EXPECT_EQ(state(instance), OSCI_STATE_CONFIGURED);
  EXPECT_TRUE(diag.log().has(0x100E0022, 0x0C310004));
  diag.log().clear();
  EXPECT_EQ(instance->cmdStart(), ERR_INSTANCE_BUSY);
  EXPECT_TRUE(diag.log().has(0x100F0005, 0x0C310486));
  EXPECT_EQ(state(instance), OSCI_STATE_CONFIGURED);
}

TEST_F(InstanceTest, ManualTriggerAndEarlyStop) {
  signal = [](uint64_t) { return 5; };
  auto instance = create("scope1");
  auto record = config(SINGLE_SHOT, 10000 * MS, 2 * MS, TRIG_NONE, "0", 50);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  ASSERT_EQ(instance->cmdStart(), OSCI_OK);
  advance(300);
  AppMgrProbe::runPass(*app);
  EXPECT_EQ(state(instance), OSCI_STATE_WAIT_TRIGGER);  // no automatic trigger
  EXPECT_EQ(instance->cmdTrigger(), OSCI_OK);
  EXPECT_EQ(state(instance), OSCI_STATE_TRIGGERED);
  const uint64_t trigger = instance->getTriggerTime();
  EXPECT_EQ(trigger, now());
  advance(1000);
  AppMgrProbe::runPass(*app);
  EXPECT_EQ(instance->cmdStop(), OSCI_OK);
  EXPECT_EQ(state(instance), OSCI_STATE_TRIGGERED);
  EXPECT_TRUE(instance->getTriggerStop());
  // The window now ends at the stop: 1 s after the trigger at 50 %.
  EXPECT_EQ(instance->getRecordTime(), 2000 * MS);
  AppMgrProbe::runPass(*app);
  EXPECT_EQ(state(instance), OSCI_STATE_COMPLETE);
  EXPECT_FALSE(instance->getTriggerStop());
  const auto times = recorded(instance);
  ASSERT_FALSE(times.empty());
  EXPECT_GT(times.front(), trigger - 1000 * MS);
  EXPECT_LE(times.back(), trigger + 1000 * MS);
  EXPECT_EQ(instance->cmdTrigger(), ERR_CMD_NOT_ACCEPTED);
}

TEST_F(InstanceTest, RepeatRearmsUntilAStopWasAsked) {
  signal = [](uint64_t) { return 1; };
  auto instance = started("scope1", REPEAT, 200 * MS);
  ASSERT_EQ(state(instance), OSCI_STATE_WAIT_TRIGGER);
  std::vector<OsciStateEnum> seen;
  for (int round = 0; round < 3; ++round) {
    advance(50);
    AppMgrProbe::runPass(*app);
    ASSERT_EQ(instance->cmdTrigger(), OSCI_OK);
    seen.push_back(state(instance));
    advance(300);
    AppMgrProbe::runPass(*app);
    seen.push_back(state(instance));
    // Readers find the finished record in the twins map meanwhile.
    EXPECT_EQ(recorded(instance).size(), 100u) << round;
  }
  EXPECT_EQ(seen, (std::vector<OsciStateEnum>{OSCI_STATE_TRIGGERED, OSCI_STATE_WAIT_TRIGGER, OSCI_STATE_TRIGGERED,
                                              OSCI_STATE_WAIT_TRIGGER, OSCI_STATE_TRIGGERED,
                                              OSCI_STATE_WAIT_TRIGGER}));
  EXPECT_EQ(instance->getRecordCounter(), 3u);
  ASSERT_EQ(instance->cmdTrigger(), OSCI_OK);
  advance(50);
  ASSERT_EQ(instance->cmdStop(), OSCI_OK);
  advance(10);
  AppMgrProbe::runPass(*app);
  EXPECT_EQ(state(instance), OSCI_STATE_COMPLETE);
  EXPECT_EQ(instance->getRecordCounter(), 4u);
  EXPECT_EQ(instance->cmdStop(), ERR_CMD_NOT_ACCEPTED);
}

TEST_F(InstanceTest, ContinuousStepsFollowEachOtherWithoutGapOrRepeat) {
  uint64_t counter = 0;
  signal = [&](uint64_t) { return static_cast<int32_t>(++counter); };
  auto instance = create("scope1");
  auto record = config(CONTINUE, 1000 * MS, 2 * MS);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  std::vector<std::string> times;
  EXPECT_EQ(instance->getChanTimesIf("sig", times), ERR_NOT_RECORDED);
  ASSERT_EQ(instance->cmdStart(), OSCI_OK);
  EXPECT_EQ(state(instance), OSCI_STATE_CONTINUOUS);
  uint64_t last = 0;
  size_t total = 0;
  for (int step = 0; step < 4; ++step) {
    advance(250);
    AppMgrProbe::runPass(*app);
    const auto stepTimes = recorded(instance);
    ASSERT_FALSE(stepTimes.empty());
    if (last != 0) {
      EXPECT_EQ(stepTimes.front(), last + 2 * MS) << step;
    }
    for (size_t i = 1; i < stepTimes.size(); ++i) ASSERT_EQ(stepTimes[i] - stepTimes[i - 1], 2 * MS);
    last = stepTimes.back();
    total += stepTimes.size();
  }
  EXPECT_EQ(instance->getRecordCounter(), 4u);
  EXPECT_GE(total, 490u);
  times.clear();
  EXPECT_EQ(instance->getChanTimesIf("sig", times), OSCI_OK);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(instance->getChanTimesIf("nosuch", times), ERR_CHANNEL_NONE_EXIST);
  ASSERT_EQ(instance->cmdStop(), OSCI_OK);
  EXPECT_EQ(state(instance), OSCI_STATE_CONFIGURED);
}

// Reading the slice times between steps must not feed the last step back
// into the one being recorded: each step starts right after the previous.
TEST_F(InstanceTest, ReadingSliceTimesLeavesTheNextContinuousStepAlone) {
  uint64_t counter = 0;
  signal = [&](uint64_t) { return static_cast<int32_t>(++counter); };
  auto instance = create("scope1");
  auto record = config(CONTINUE, 1000 * MS, 2 * MS);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  ASSERT_EQ(instance->cmdStart(), OSCI_OK);
  uint64_t last = 0;
  for (int step = 0; step < 4; ++step) {
    advance(250);
    AppMgrProbe::runPass(*app);
    std::vector<std::string> times;
    ASSERT_EQ(instance->getChanTimesIf("sig", times), OSCI_OK) << step;
    ASSERT_FALSE(times.empty()) << step;
    fbtypes::osciRecSliceFb slice;
    ASSERT_EQ(instance->getChanSlicebyTime("sig", times.front(), slice), OSCI_OK) << step;
    const auto stepTimes = recorded(instance);
    ASSERT_FALSE(stepTimes.empty()) << step;
    if (last != 0) {
      EXPECT_EQ(stepTimes.front(), last + 2 * MS) << step;
    }
    for (size_t i = 1; i < stepTimes.size(); ++i) ASSERT_EQ(stepTimes[i] - stepTimes[i - 1], 2 * MS) << step;
    last = stepTimes.back();
  }
  ASSERT_EQ(instance->cmdStop(), OSCI_OK);
}

TEST_F(InstanceTest, BulkReadRecoveryResetsTheConfiguration) {
  auto instance = create("scope1");
  auto record = config(BULK_READ, 200 * MS, 2 * MS);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  EXPECT_EQ(instance->cmdRecovery(), OSCI_OK);
  EXPECT_EQ(state(instance), OSCI_STATE_UNCONFIGURED);
  fbtypes::osciConfigFb after;
  ASSERT_EQ(instance->getInstCfgProp(after), OSCI_OK);
  EXPECT_TRUE(after.channels.empty());
  EXPECT_EQ(after.buffer.bufferType, SINGLE_SHOT);
  auto single = create("single");
  auto singleRecord = config(SINGLE_SHOT, 200 * MS, 2 * MS);
  ASSERT_EQ(single->setInstCfgProp(singleRecord), OSCI_OK);
  EXPECT_EQ(single->cmdRecovery(), ERR_RECOVERY_REFUSED);
}

// A second start first clears what the first took into the pool; disable
// gives the channels back and drops the record; recovery of a bulk read
// brings buffer, trigger, channels and diagrams back to their defaults.
TEST_F(InstanceTest, RestartDisableAndRecovery) {
  auto instance = create("scope1");
  auto record = config(SINGLE_SHOT, 1000 * MS, 2 * MS);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  std::shared_ptr<IOsciConfig> cfg;
  ASSERT_EQ(instance->getInstCfgIf(cfg), OSCI_OK);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(instance->cmdStart(), OSCI_OK);
    EXPECT_EQ(cfg->getChannsBuffMap().size(), 1u);
    EXPECT_EQ(instance->getRecAllChannels(), std::vector<std::string>{"sig"});
    EXPECT_EQ(instance->getTriggerTime(), 0u);
    ASSERT_EQ(instance->cmdStop(), OSCI_OK);
  }
  EXPECT_TRUE(pool->isExistedChan("rt/a#v"));
  ASSERT_EQ(instance->cmdDisable(), OSCI_OK);
  EXPECT_EQ(state(instance), OSCI_STATE_CONFIGURED);
  EXPECT_FALSE(pool->isExistedChan("rt/a#v"));
  EXPECT_TRUE(cfg->getChannsBuffMap().empty());
  EXPECT_TRUE(instance->getRecAllChannels().empty());
  EXPECT_TRUE(instance->getRecordChannel().empty());

  auto bulk = create("bulk");
  auto bulkRecord = config(BULK_READ, 200 * MS, 2 * MS);
  for (const char* name : {"sig2", "sig3"}) {
    auto channel = bulkRecord.channels.front();
    channel.name = name;
    bulkRecord.channels.push_back(channel);
  }
  fbtypes::osciDiagramFb second;
  second.name = "second";
  bulkRecord.diagrams.push_back(second);
  ASSERT_EQ(bulk->setInstCfgProp(bulkRecord), OSCI_OK);
  ASSERT_EQ(bulk->getInstCfgIf(cfg), OSCI_OK);
  fbtypes::osciTriggerFb trigger;
  trigger.triggerType = TRIG_RISING_EDGE;
  trigger.triggerName = "sig2";
  trigger.triggerLevel = "5";
  trigger.preTrigger = 30;
  ASSERT_EQ(cfg->setTriggerProp(trigger), OSCI_OK);
  ASSERT_EQ(bulk->cmdRecovery(), OSCI_OK);
  EXPECT_EQ(state(bulk), OSCI_STATE_UNCONFIGURED);
  fbtypes::osciConfigFb after;
  ASSERT_EQ(bulk->getInstCfgProp(after), OSCI_OK);
  EXPECT_TRUE(after.channels.empty());
  EXPECT_EQ(after.buffer.bufferType, SINGLE_SHOT);
  EXPECT_EQ(after.buffer.recordingTime.value, 100000000u);
  EXPECT_EQ(after.buffer.recordingInterval.value, 20000u);
  EXPECT_EQ(after.trigger.triggerType, TRIG_NONE);
  EXPECT_EQ(after.trigger.triggerName, "");
  EXPECT_EQ(after.trigger.triggerLevel, "0");
  EXPECT_EQ(after.trigger.preTrigger, 0.0);
  ASSERT_EQ(after.diagrams.size(), 1u);
  EXPECT_EQ(after.diagrams.front().name, DEFAULT_DIAGRAM_NAME);
  // The command object's reset answers 0 and changes nothing.
  std::shared_ptr<IOsciCmd> controller;
  ASSERT_EQ(bulk->getInstCmdIf(controller), OSCI_OK);
  EXPECT_EQ(controller->cmdReset(), OSCI_OK);
  EXPECT_EQ(state(bulk), OSCI_STATE_UNCONFIGURED);
}

// A real-time memory whose map is not there in time leaves the instance
// configured, so that the user can start it again; the start is refused.
TEST_F(InstanceTest, RealTimeMemoryWhoseMapComesTooLateLeavesTheInstanceConfigured) {
  auto late = std::make_shared<TestMemoryUser>(16, makeMemoryMap({{"v", 0, 32, "types/datalayer/int32"}}, 1), 1);
  late->m_mapPublished = false;
  factory.addMemory("rt/late", late);
  auto instance = create("scope1");
  auto record = config(SINGLE_SHOT, 200 * MS, 2 * MS, TRIG_NONE, "0", 0, "rt/late#v");
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  ASSERT_EQ(state(instance), OSCI_STATE_CONFIGURED);
  EXPECT_EQ(instance->cmdStart(), ERR_INSTANCE_START_CFG);
  EXPECT_TRUE(diag.log().has(0x100F0006, 0x0C310720));
  EXPECT_EQ(state(instance), OSCI_STATE_CONFIGURED);
  EXPECT_FALSE(pool->isExistedChan("rt/late#v"));
  std::shared_ptr<IOsciConfig> cfg;
  ASSERT_EQ(instance->getInstCfgIf(cfg), OSCI_OK);
  EXPECT_TRUE(cfg->getChannsBuffMap().empty());
}

TEST_F(InstanceTest, RealTimeMemoryThatCannotBeOpenedFailsTheStart) {
  auto instance = create("scope1");
  auto record = config(SINGLE_SHOT, 200 * MS, 2 * MS, TRIG_NONE, "0", 0, "motion/rt#x");
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  EXPECT_EQ(instance->cmdStart(), ERR_INSTANCE_START_CFG);
  EXPECT_TRUE(diag.log().has(0x100F0006, 0x0C310720));
  EXPECT_EQ(state(instance), OSCI_STATE_UNCONFIGURED);
  EXPECT_FALSE(pool->isExistedChan("motion/rt#x"));
}

// Every trigger type fires on its own kind of step in the recorded signal.
TEST_F(InstanceTest, EachTriggerTypeFindsItsStep) {
  struct Case {
    TriggerTypeEnum type;
    int32_t before, after;
    const char* level;
  } cases[] = {
      {TRIG_RISING_EDGE, 0, 200, "100"},      {TRIG_FALLING_EDGE, 200, 0, "100"},
      {TRIG_LEVEL, 0, 200, "200"},            {TRIG_RISING_TO_LEVEL, 0, 200, "200"},
      {TRIG_FALLING_TO_LEVEL, 200, 0, "0"},   {TRIG_RISING_FALLING, 200, 0, "100"},
  };
  int index = 0;
  for (const auto& c : cases) {
    uint64_t step = 0;
    signal = [&](uint64_t t) { return t >= step ? c.after : c.before; };
    auto instance = create("t" + std::to_string(index++));
    auto record = config(SINGLE_SHOT, 1000 * MS, 2 * MS, c.type, c.level, 50);
    ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK) << c.type;
    ASSERT_EQ(instance->cmdStart(), OSCI_OK) << c.type;
    step = now() + 200 * MS;
    advance(100);
    AppMgrProbe::runPass(*app);
    EXPECT_EQ(state(instance), OSCI_STATE_WAIT_TRIGGER) << c.type;
    advance(300);
    AppMgrProbe::runPass(*app);
    ASSERT_EQ(state(instance), OSCI_STATE_TRIGGERED) << c.type;
    EXPECT_GE(instance->getTriggerTime(), step) << c.type;
    EXPECT_LE(instance->getTriggerTime(), step + 4 * MS) << c.type;
    ASSERT_EQ(instance->cmdStop(), OSCI_OK);
    AppMgrProbe::runPass(*app);
    EXPECT_EQ(state(instance), OSCI_STATE_COMPLETE) << c.type;
  }
}

TEST_F(InstanceTest, BulkReadRecordsLikeRepeat) {
  signal = [](uint64_t) { return 3; };
  auto instance = started("bulk", BULK_READ, 100 * MS);
  ASSERT_EQ(state(instance), OSCI_STATE_WAIT_TRIGGER);
  advance(20);
  ASSERT_EQ(instance->cmdTrigger(), OSCI_OK);
  advance(200);
  AppMgrProbe::runPass(*app);
  EXPECT_EQ(state(instance), OSCI_STATE_WAIT_TRIGGER);
  EXPECT_EQ(instance->getRecordCounter(), 1u);
  EXPECT_EQ(recorded(instance).size(), 50u);
  EXPECT_EQ(instance->cmdRecovery(), ERR_RECOVERY_REFUSED);  // not while armed
  ASSERT_EQ(instance->cmdStop(), OSCI_OK);
  EXPECT_EQ(state(instance), OSCI_STATE_CONFIGURED);
}

// Reading the last record of a repeating instance while the next one is
// being built answers from the twins and leaves the record under way alone:
// copying the twins over it would put the old samples into the new record.
TEST_F(InstanceTest, ReadingTheLastRecordLeavesTheNextOneAlone) {
  signal = [](uint64_t) { return 7; };
  auto instance = started("scope1", REPEAT, 200 * MS);
  ASSERT_EQ(instance->cmdTrigger(), OSCI_OK);
  advance(300);
  AppMgrProbe::runPass(*app);
  ASSERT_EQ(state(instance), OSCI_STATE_WAIT_TRIGGER);
  const auto first = recorded(instance);
  ASSERT_FALSE(first.empty());
  const uint64_t nextStart = instance->getStartTime();
  advance(50);
  AppMgrProbe::runPass(*app);
  auto underWay = [&] {
    std::vector<uint64_t> times;
    for (auto& [source, channel] : instance->getRecordChannel())
      for (auto& slice : channel.getChnnSlices())
        for (auto& value : slice.getSliceVal()) times.push_back(value.getTimeCfg().getTimeVal());
    return times;
  };
  const auto before = underWay();
  ASSERT_FALSE(before.empty());
  ASSERT_GE(before.front(), nextStart);

  std::vector<std::string> times;
  ASSERT_EQ(instance->getChanTimesIf("sig", times), OSCI_OK);
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.front(), std::to_string(first.front()));
  fbtypes::osciRecSliceFb slice;
  ASSERT_EQ(instance->getChanSlicebyTime("sig", times.front(), slice), OSCI_OK);
  EXPECT_EQ(slice.values.front().timestamp.value, first.front());
  EXPECT_EQ(underWay(), before);

  // The second record holds none of the first one's samples.
  ASSERT_EQ(instance->cmdTrigger(), OSCI_OK);
  advance(300);
  AppMgrProbe::runPass(*app);
  ASSERT_EQ(instance->getRecordCounter(), 2u);
  const auto second = recorded(instance);
  ASSERT_FALSE(second.empty());
  EXPECT_GT(second.front(), first.back());
}

TEST(TriggerModes, PairsOfValues) {
  struct Case {
    double prev, cur, level;
    VariantType type;
    std::vector<TriggerTypeEnum> fire;
  };
  const Case cases[] = {
      {9, 10, 10, VariantType::INT32, {TRIG_RISING_EDGE, TRIG_LEVEL, TRIG_RISING_TO_LEVEL, TRIG_RISING_FALLING}},
      {9, 11, 10, VariantType::INT32, {TRIG_RISING_EDGE, TRIG_RISING_FALLING}},
      {10, 10, 10, VariantType::INT32, {TRIG_LEVEL}},
      {11, 10, 10, VariantType::FLOAT64, {TRIG_FALLING_EDGE, TRIG_LEVEL, TRIG_FALLING_TO_LEVEL, TRIG_RISING_FALLING}},
      {0, 1, 1, VariantType::BOOL8, {TRIG_RISING_EDGE, TRIG_LEVEL, TRIG_RISING_TO_LEVEL, TRIG_RISING_FALLING}},
      {1, 0, 1, VariantType::BOOL8, {TRIG_FALLING_EDGE, TRIG_RISING_FALLING}},
      {1, 0, 0.4, VariantType::BOOL8, {TRIG_FALLING_EDGE, TRIG_LEVEL, TRIG_FALLING_TO_LEVEL, TRIG_RISING_FALLING}},
  };
  for (const auto& c : cases) {
    for (int t = 0; t <= 7; ++t) {
      const auto type = static_cast<TriggerTypeEnum>(t);
      const bool expected = std::find(c.fire.begin(), c.fire.end(), type) != c.fire.end();
      EXPECT_EQ(OsciInstance::isTriggeredWithTrigMode(type, c.type, c.prev, c.cur, c.level), expected)
          << c.prev << "->" << c.cur << " level " << c.level << " type " << t;
    }
  }
}

// The nodes read the configured names on the provider's thread while a
// command step changes them under the instance lock: the reader copies the
// list whole, never while it grows.
TEST(InstanceAlone, ConfiguredNamesAreReadWholeWhileAStepChangesThem) {
  auto pool = std::make_shared<OsciChannelPool>(nullptr);
  auto instance = std::make_shared<OsciInstance>("alone", pool);
  std::atomic<bool> done{false};
  std::thread step([&] {
    for (int round = 0; round < 3000; ++round) {
      OsciInstanceProbe::underLock(*instance, [&] {
        for (int i = 0; i < 40; ++i) instance->addRecChannel("channel" + std::to_string(i));
        instance->rmvRecChannelsAll();
      });
    }
    done = true;
  });
  size_t reads = 0;
  // At least one read, also when the writer is done first.
  do {
    const auto names = instance->getRecAllChannels();
    EXPECT_TRUE(names.empty()) << "a step's names are added and removed under one lock";
    ++reads;
  } while (!done.load());
  step.join();
  EXPECT_GT(reads, 0u);
}

// Node threads copy the shared members out while the manager's thread
// replaces them: each copy is a whole object that stays alive while used.
TEST(InstanceAlone, SharedMembersAreCopiedWholeWhileTheyAreReplaced) {
  auto pool = std::make_shared<OsciChannelPool>(nullptr);
  auto instance = std::make_shared<OsciInstance>("alone", pool);
  std::atomic<bool> done{false};
  std::thread replacer([&] {
    for (int round = 0; round < 20000; ++round) {
      std::shared_ptr<IOsciStateMachine> state = std::make_shared<OsciStateMachine>();
      instance->setStateMachineIf(state);
      std::shared_ptr<IOsciEntityInfo> info = std::make_shared<OsciEntityInfo>();
      instance->setEntityInfoIf(info);
      instance->setTriggerTime(static_cast<uint64_t>(round) * 0x100000001ULL);
    }
    done = true;
  });
  size_t reads = 0;
  // At least one read, also when the writer is done first.
  do {
    std::shared_ptr<IOsciStateMachine> state;
    ASSERT_EQ(instance->getStateMachineIf(state), OSCI_OK);
    OsciStateEnum value = OSCI_STATE_UNCONFIGURED;
    ASSERT_EQ(instance->getInstOpstate(value), OSCI_OK);
    std::shared_ptr<IOsciEntityInfo> info;
    ASSERT_EQ(instance->getEntityInfoIf(info), OSCI_OK);
    EXPECT_EQ(info->getEntityInfo(), "");
    // A trigger time is never read half written.
    const uint64_t time = instance->getTriggerTime();
    EXPECT_EQ(time >> 32, time & 0xFFFFFFFFULL);
    ++reads;
  } while (!done.load());
  replacer.join();
  EXPECT_GT(reads, 0u);
}

TEST(InstanceAlone, RecordTimeAndLevelsThatWouldBreakTheMaths) {
  DiagnosisCapture diag;
  auto pool = std::make_shared<OsciChannelPool>(nullptr);
  auto instance = std::make_shared<OsciInstance>("alone", pool);
  std::shared_ptr<IOsciTriggerCfg> trigger;
  ASSERT_EQ(instance->getTriggerIf(trigger), OSCI_OK);
  instance->setTriggerTime(1000000000);
  trigger->setTrigPre(20);
  ASSERT_TRUE(instance->updateRecordTime(1000000000 + 80000000));
  EXPECT_EQ(instance->getRecordTime(), 100000000u);
  trigger->setTrigPre(100);
  EXPECT_TRUE(instance->updateRecordTime(1000000000 + 5));
  EXPECT_EQ(instance->getRecordTime(), 100000000u);
  trigger->setTrigPre(20);
  EXPECT_TRUE(instance->updateRecordTime(10));  // before the trigger
  EXPECT_EQ(instance->getRecordTime(), 100000000u);
  // The configuration takes a pre-trigger outside 0..100 as written; the
  // record-time maths leaves the record time as it is.
  std::shared_ptr<IOsciConfig> cfg;
  instance->getInstCfgIf(cfg);
  fbtypes::osciTriggerFb bad;
  for (double pre : {100.5, std::numeric_limits<double>::quiet_NaN()}) {
    bad.preTrigger = pre;
    EXPECT_EQ(cfg->setTriggerProp(bad), OSCI_OK) << pre;
    fbtypes::osciTriggerFb stored;
    ASSERT_EQ(cfg->getTriggerProp(stored), OSCI_OK);
    EXPECT_TRUE(std::isnan(pre) ? std::isnan(stored.preTrigger) : stored.preTrigger == pre) << pre;
    EXPECT_TRUE(instance->updateRecordTime(1000000000 + 80000000)) << pre;
    EXPECT_EQ(instance->getRecordTime(), 100000000u) << pre;
  }
  // A negative share lengthens the part after the trigger: 8 s / 1.01.
  bad.preTrigger = -1;
  ASSERT_EQ(cfg->setTriggerProp(bad), OSCI_OK);
  EXPECT_TRUE(instance->updateRecordTime(1000000000 + 80000000));
  EXPECT_EQ(instance->getRecordTime(), 79207920u);
  bad.preTrigger = 0;
  ASSERT_EQ(cfg->setTriggerProp(bad), OSCI_OK);
  // A decimal level too large for a double ends the test, not the process.
  trigger->setTrigType(TRIG_RISING_EDGE);
  trigger->setTrigSource("rt/a#v");
  trigger->setTrigLevel("1" + std::string(400, '0'));
  OsciRecChannel channel("sig");
  instance->appendDataToRecChannelMap("rt/a#v", channel);
  EXPECT_EQ(instance->isAutoTriggered(), ERR_TRIGGER_LEVEL_EMPTY);
  trigger->setTrigLevel("");
  EXPECT_EQ(instance->isAutoTriggered(), ERR_TRIGGER_LEVEL_EMPTY);
  trigger->setTrigSource("");
  EXPECT_EQ(instance->isAutoTriggered(), ERR_TRIGGER_SOURCE_EMPTY);
  trigger->setTrigType(TRIG_NONE);
  EXPECT_EQ(instance->isAutoTriggered(), ERR_TRIGGER_NONE);
  // No component: no start.
  EXPECT_EQ(instance->cmdStart(), ERR_OSCI_NULLPTR);
}

// The window of a record lies around the trigger by the pre-trigger share
// as configured, also a share above 100, which puts the whole window before
// the trigger.
TEST(InstanceAlone, RecordWindowFollowsThePreTriggerShare) {
  constexpr uint64_t T = 1000000000000ULL;
  constexpr uint64_t R = 100000000ULL;  // the default recording time, 10 s
  struct Case {
    double pre;
    std::vector<uint64_t> values;
    std::vector<uint64_t> kept;
  } cases[] = {
      {20, {T - 30000000, T - 10000000, T + 80000000, T + 90000000}, {T - 10000000, T + 80000000}},
      {150, {T - 160000000, T - 120000000, T - 50000000, T - 40000000}, {T - 120000000, T - 50000000}},
      // A negative share has no span an unsigned count can hold: the window
      // starts at the trigger.
      {-50, {T - 10000000, T, T + 10, T + R, T + R + 10}, {T + 10, T + R}},
  };
  for (const auto& c : cases) {
    auto pool = std::make_shared<OsciChannelPool>(nullptr);
    auto instance = std::make_shared<OsciInstance>("alone", pool);
    std::shared_ptr<IOsciTriggerCfg> trigger;
    ASSERT_EQ(instance->getTriggerIf(trigger), OSCI_OK);
    trigger->setTrigPre(c.pre);
    instance->setRecordTime();
    ASSERT_EQ(instance->getRecordTime(), R);
    instance->setTriggerTime(T);
    comm::datalayer::Variant v;
    v.setValue(1.0);
    std::vector<OsciRecValue> list;
    for (auto t : c.values) list.push_back(recValue(t, v));
    OsciRecSlice slice;
    slice.setSliceVal(list);
    OsciRecChannel channel("sig");
    channel.addChnnSlices(slice);
    instance->appendDataToRecChannelMap("rt/a#v", channel);
    EXPECT_EQ(instance->isRecordComplete(), OSCI_OK) << c.pre;
    std::vector<uint64_t> kept;
    for (auto& [source, recorded] : instance->getRecordChannel())
      for (auto& s : recorded.getChnnSlices())
        for (auto& value : s.getSliceVal()) kept.push_back(value.getTimeCfg().getTimeVal());
    EXPECT_EQ(kept, c.kept) << c.pre;
  }
}

}  // namespace

namespace {

OsciRecSlice slice(std::initializer_list<uint64_t> times) {
  OsciRecSlice out;
  std::vector<OsciRecValue> values;
  comm::datalayer::Variant v;
  v.setValue(static_cast<int32_t>(5));
  for (auto t : times) values.push_back(recValue(t, v));
  out.setSliceVal(values);
  return out;
}

TEST(RecordedData, ValuesSlicesAndReadOut) {
  comm::datalayer::Variant a, b;
  a.setValue(static_cast<int32_t>(5));
  b.setValue(static_cast<uint32_t>(5));
  auto rec = [](uint64_t ts, const comm::datalayer::Variant& v) {
    OsciRecValue out;
    out.setTimeRec(ts);
    out.setRecVal(v);
    return out;
  };
  EXPECT_TRUE(rec(7, a) == rec(7, a));
  EXPECT_FALSE(rec(7, a) == rec(7, b));
  EXPECT_FALSE(rec(7, a) == rec(8, a));
  OsciRecInfo info;
  info.addChannel("x");
  info.addChannel("x");
  std::string missing = "y";
  info.rmvChannel(missing);
  EXPECT_EQ(info.getInstChannels(), std::vector<std::string>{"x"});

  auto pool = std::make_shared<OsciChannelPool>(nullptr);
  auto instance = std::make_shared<OsciInstance>("alone", pool);
  std::shared_ptr<IOsciConfig> cfg;
  instance->getInstCfgIf(cfg);
  fbtypes::osciChannelFb record;
  record.name = "sig";
  record.source = "rt/a#v";
  ASSERT_EQ(cfg->createChannel("sig", record), OSCI_OK);
  std::vector<std::string> times;
  EXPECT_EQ(instance->getChanTimesIf("sig", times), ERR_RECORD_NOT_COMPLETE);  // single shot, not complete
  OsciRecChannel channel("sig");
  auto first = slice({500, 600});
  auto second = slice({900});
  channel.addChnnSlices(first);
  channel.addChnnSlices(second);
  instance->appendDataToRecChannelMap("rt/a#v", channel);
  OsciRecChannel other("other");
  instance->appendDataToRecChannelMap("rt/a#v", other);  // an entry that exists stays
  instance->setInstOpstate(OSCI_STATE_COMPLETE);
  ASSERT_EQ(instance->getChanTimesIf("sig", times), OSCI_OK);
  EXPECT_EQ(times, (std::vector<std::string>{"500", "900"}));
  fbtypes::osciRecSliceFb out;
  EXPECT_EQ(instance->getChanSlicebyTime("sig", "0500", out), ERR_SLICE_NOT_FOUND);
  ASSERT_EQ(instance->getChanSlicebyTime("sig", "500", out), OSCI_OK);
  EXPECT_EQ(out.values.size(), 2u);
  EXPECT_EQ(instance->getChanSlicebyTime("nosuch", "500", out), ERR_CHANNEL_NONE_EXIST);
  // An empty map leaves the twins as they were.
  instance->cpRecMap2RecTwinsMap();
  instance->rmvRecChannelMap();
  instance->cpRecMap2RecTwinsMap();
  EXPECT_EQ(OsciInstanceProbe::twins(*instance).size(), 1u);
  EXPECT_EQ(instance->getRecordChannel().size(), 0u);
  EXPECT_EQ(instance->getChanTimesIf("sig", times), ERR_NOT_RECORDED);
}

// The controller's tables, key by key: which (buffer type, state, command)
// has an entry, and what the refusing and accepting handlers of state 0
// and of the single-shot stop answer. Handlers that act need an instance;
// these two do not.
TEST(ControllerCommandTables, EntriesFollowTheTables) {
  OsciCmd cmd(nullptr);
  cmd.InitCmdEventStateMach();
  EXPECT_EQ(cmd.getCmds(), (std::vector<std::string>{"start", "stop", "trigger", "reset", "save", "load", "disable"}));
  constexpr OsciCmdTypeEnum S = OSCI_CMD_START, P = OSCI_CMD_STOP, T = OSCI_CMD_TRIGGER, R = OSCI_CMD_RESET,
                            D = OSCI_CMD_DISABLE, E = OSCI_CMD_NO_EVENT, V = OSCI_CMD_RECOVERY;
  using Row = std::map<OsciStateEnum, std::set<OsciCmdTypeEnum>>;
  const std::set<OsciCmdTypeEnum> all{S, P, T, R, D, E, V};
  const Row repeat{{OSCI_STATE_UNCONFIGURED, all},
                   {OSCI_STATE_CONFIGURED, {S, D}},
                   {OSCI_STATE_WAIT_TRIGGER, {E, T, P}},
                   {OSCI_STATE_TRIGGERED, {E, P}},
                   {OSCI_STATE_COMPLETE, {S}}};
  Row single = repeat;
  single[OSCI_STATE_CONFIGURED].insert(P);
  single[OSCI_STATE_COMPLETE].insert(P);
  Row bulk = repeat;
  bulk[OSCI_STATE_CONFIGURED].insert(V);
  bulk[OSCI_STATE_COMPLETE].insert(V);
  const Row continuous{{OSCI_STATE_UNCONFIGURED, all}, {OSCI_STATE_CONFIGURED, {S, D}}, {OSCI_STATE_CONTINUOUS, {E, P}}};
  const std::map<int32_t, Row> tables{{SINGLE_SHOT, single}, {CONTINUE, continuous}, {REPEAT, repeat},
                                      {3, Row{}}, {BULK_READ, bulk}};
  for (const auto& [buffer, row] : tables) {
    for (int32_t state = 0; state <= 8; ++state) {
      for (OsciCmdTypeEnum c : all) {
        const auto inRow = row.find(static_cast<OsciStateEnum>(state));
        const bool expected = inRow != row.end() && inRow->second.count(c) != 0;
        EXPECT_EQ(cmd.isValidCmdEventStaMchCheck(static_cast<BufferTypeEnum>(buffer),
                                                 static_cast<OsciStateEnum>(state), c),
                  expected)
            << "buffer " << buffer << " state " << state << " command " << c;
      }
    }
  }
  // State 0 refuses everything, but the single-shot stop, which is accepted;
  // the single-shot stop in 1 and 5 is accepted as well.
  for (BufferTypeEnum buffer : {SINGLE_SHOT, CONTINUE, REPEAT, BULK_READ})
    for (OsciCmdTypeEnum c : all)
      EXPECT_EQ(cmd.executeCmdEventStaMchHandleMap(buffer, OSCI_STATE_UNCONFIGURED, c),
                buffer == SINGLE_SHOT && c == P ? OSCI_OK : ERR_OSCI_FAILED)
          << "buffer " << buffer << " command " << c;
  EXPECT_EQ(cmd.executeCmdEventStaMchHandleMap(SINGLE_SHOT, OSCI_STATE_CONFIGURED, P), OSCI_OK);
  EXPECT_EQ(cmd.executeCmdEventStaMchHandleMap(SINGLE_SHOT, OSCI_STATE_COMPLETE, P), OSCI_OK);
  EXPECT_EQ(cmd.cmdReset(), OSCI_OK);
}

}  // namespace
