// The scheduler's real-time mode: task threads started and stopped again
// and again, switches driven by the control thread, unregistration while
// the task thread ticks.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sched/scheduler.h"
#include "toy_callables.h"

namespace {

using namespace platform::sched;
namespace cs = common::scheduler;
using toy::Config;

// The trace sink throws its text away, because the tests here judge by tick counts, states and the
// toy log. It also keeps the task threads from writing trace lines into anything the test would
// have to guard.
Options realTime() {
  Options options;
  options.mode = Mode::realTime;
  options.trace = [](TraceKind, const std::string&) {};
  return options;
}

// Polls about once a millisecond, so the predicate runs many times and must not change what it
// looks at. The result has to be checked by the caller, since a time-out is reported just by
// false.
template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look after the deadline: a condition that came true during the final sleep still
  // counts.
  return pred();
}

TEST(SchedulerRealTime, StartAndStopRepeatedly) {
  toy::Log log;
  Scheduler s(realTime());
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{{"a", {}, {}, "fast", "high", "cyclic/ms/1"},
                                                                 {"b", {}, {}, "slow", "low", "cyclic/ms/2"}});
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(s.start(), cs::SCHED_S_OK);
    EXPECT_TRUE(s.running());
    // The tick count runs on across the rounds, so a baseline is taken after each start. With 10
    // ticks before, the wait ends at 13, which takes three ticks made by the restarted thread.
    const int before = f->created("a")->ticks();
    EXPECT_TRUE(waitFor([&] { return f->created("a")->ticks() > before + 2; }));
    s.stop();
    EXPECT_FALSE(s.running());
    // Read once stop() has returned. The 5 ms that follow are five cycles of this 1 ms task, so a
    // thread that was still running would move the count.
    const int stopped = f->created("a")->ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(f->created("a")->ticks(), stopped);
  }
  EXPECT_EQ(f->created("a")->overlaps(), 0);
  EXPECT_EQ(f->created("b")->overlaps(), 0);
}

TEST(SchedulerRealTime, SwitchesRunInTheTaskThreads) {
  toy::Log log;
  Scheduler s(realTime());
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{{"a", {}, {}, "fast", "high", "cyclic/ms/1"},
                                                                 {"b", {}, {}, "slow", "low+2", "cyclic/ms/2"}});
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  std::atomic<int> switches{0};
  s.setSwitchListener([&](const SwitchOutcome&) { switches.fetch_add(1); });
  ASSERT_EQ(s.start(), cs::SCHED_S_OK);
  // Both callables must be ticking before the first request. Otherwise one could still be on its
  // way up during a switch, and the counts of log lines at the end would not be dependable.
  ASSERT_TRUE(waitFor([&] { return f->created("a")->ticks() > 0 && f->created("b")->ticks() > 0; }));
  for (SchedState target : {cs::SCHED_STATE_SERVICE, cs::SCHED_STATE_OPERATING, cs::SCHED_STATE_SETUP}) {
    ASSERT_EQ(s.requestState(target), cs::SCHED_S_OK);
    ASSERT_TRUE(waitFor([&] { return !s.switchPending(); }));
    EXPECT_EQ(s.getState(), target);
  }
  // Read straight after the last wait, so the listener must have been called by the time
  // switchPending() turns false.
  EXPECT_EQ(switches.load(), 3);
  s.stop();
  // The log is read after stop(), when the task threads no longer add to it. Three lines are one
  // each for BEGIN, EXECUTE and END.
  EXPECT_EQ(log.with("a:SETUP").size(), 3u);
  EXPECT_EQ(log.with("b:SETUP").size(), 3u);
  EXPECT_EQ(f->created("a")->overlaps(), 0);
}

// Unregistration from another thread returns after the running call; no
// call follows.
TEST(SchedulerRealTime, UnregisterWhileTicking) {
  toy::Log log;
  Scheduler s(realTime());
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{{"busy", {}, {}, "fast", "high", "cyclic/ms/1"}});
  f->setScript("busy", [](cs::SchedEventType, cs::SchedEventPhase, toy::Variant&) {
    // At least 0.3 ms of every 1 ms cycle is spent inside the call, which gives the unregistration
    // below a fair chance of meeting a call in progress.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
  });
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  ASSERT_EQ(s.start(), cs::SCHED_S_OK);
  ASSERT_TRUE(waitFor([&] { return f->created("busy")->ticks() > 3; }));
  ASSERT_EQ(s.unregisterCallableFactory(f), cs::SCHED_S_OK);
  // Taken after the unregistration returned, so a call that was still running then, or one made
  // later, shows as a difference after the 10 ms pause.
  const int ticks = f->created("busy")->ticks();
  EXPECT_EQ(log.with("destroy:"), std::vector<std::string>{"destroy:busy"});
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(f->created("busy")->ticks(), ticks);
  // A factory may come again while the threads run.
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  ASSERT_TRUE(waitFor([&] { return log.with("create:busy").size() == 2; }));
  s.stop();
}

// A cycle that runs longer than the task's cycle is an overrun, and its
// run time is the task's longest.
TEST(SchedulerRealTime, ACycleLongerThanTheTaskCycleIsAnOverrun) {
  toy::Log log;
  Scheduler s(realTime());
  std::atomic<bool> late{false};
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{{"busy", {}, {}, "fast", "high", "cyclic/ms/1"}});
  f->setScript("busy", [&](cs::SchedEventType type, cs::SchedEventPhase, toy::Variant&) {
    // The event type is tested first, so that another event cannot use up the flag. exchange()
    // clears it in the same step, which makes exactly one tick long for each time the test sets
    // it.
    if (type == cs::SCHED_EVENT_TICK && late.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
  });
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  ASSERT_EQ(s.start(), cs::SCHED_S_OK);
  ASSERT_TRUE(waitFor([&] { return f->created("busy")->ticks() > 3; }));
  // A busy machine may already have caused overruns, so the test looks for an increase and not for
  // a fixed number.
  const uint64_t before = s.tasks()[0].overruns;
  late = true;
  ASSERT_TRUE(waitFor([&] {
    // One snapshot serves both conditions. The sleep lasts at least 4 ms, hence a longest run of
    // 4000000 ns or more.
    const TaskInfo t = s.tasks()[0];
    return t.overruns > before && t.maxRunNs >= 4000000u;
  }));
  const TaskInfo task = s.tasks()[0];
  s.stop();
  EXPECT_LE(task.minRunNs, task.lastRunNs);
  EXPECT_LT(task.minRunNs, 4000000u);
}

}  // namespace
