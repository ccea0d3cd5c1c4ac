/*
 * Drives TimeoutHandler and the time-outs it lists on a clock that moves only when a test moves
 * it. A time-out gets a period, is added and armed; then the test advances the clock and lets
 * getNextTimeout or handleTimeouts walk the list. Removal only marks an entry and the next walk
 * unlinks it, which several tests rely on. The handler disarms the time-outs still listed when it
 * is destroyed, so tests whose time-outs die before it remove them first. Some tests arm from a
 * second thread while the first one handles or removes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/fake_clock.h"
#include "timeout.h"

using namespace comm::datalayer;

namespace {

// Manual clock behind TimeUtil::getTimeMS for the whole test.
std::atomic<uint32_t>& g_now = test::FakeClock::now();

// Puts the manual clock in place around each test. The time is set before the clock is switched
// on, so no reading sees what an earlier test left, and it is switched off afterwards because it
// is shared by the whole program.
class TimeoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    test::FakeClock::active() = true;
  }
  void TearDown() override { test::FakeClock::active() = false; }
  // The atomic addition wraps at 32 bits like the real millisecond counter. Being static, it can
  // also be called inside an action to pretend that the action takes time.
  static void advance(uint32_t ms) { g_now += ms; }
};

}  // namespace

TEST_F(TimeoutTest, EmptyOrDisarmedHandlerReportsNoTimeout) {
  TimeoutHandler sut;
  EXPECT_EQ(sut.getNextTimeout(), 0xFFFFFFFFu);
  TimeoutCallback idle([] {});
  // Setting a period does not arm: the handler still answers 0xFFFFFFFF, its value for nothing to
  // wait for.
  idle.setTimeout(50);
  sut.addTimeout(&idle);
  EXPECT_EQ(sut.getNextTimeout(), 0xFFFFFFFFu);
  sut.removeTimeout(&idle);
}

TEST_F(TimeoutTest, NextTimeoutIsTheSmallestRemainingWithTenMsFloor) {
  TimeoutHandler sut;
  TimeoutCallback slow([] {});
  TimeoutCallback fast([] {});
  slow.setTimeout(500);
  fast.setTimeout(120);
  sut.addTimeout(&slow);
  sut.addTimeout(&fast);
  slow.setActive(true);
  fast.setActive(true);
  EXPECT_EQ(sut.getNextTimeout(), 120u);
  advance(117);
  EXPECT_EQ(fast.getRemainTime(), 3u);
  EXPECT_EQ(sut.getNextTimeout(), 10u);  // due in 3 ms: never poll below 10
  // Now 167 ms have passed: fast is 47 ms overdue and reports 0 instead of wrapping to a huge
  // number, while slow still has 333 ms.
  advance(50);
  EXPECT_EQ(fast.getRemainTime(), 0u);
  EXPECT_EQ(sut.getNextTimeout(), 10u);  // already due
  sut.removeTimeout(&slow);
  sut.removeTimeout(&fast);
}

TEST_F(TimeoutTest, ZeroPeriodIsDueAtOnce) {
  TimeoutCallback sut([] {});
  sut.setTimeout(0);
  sut.setActive(true);
  EXPECT_EQ(sut.getRemainTime(), 0u);
}

// Remaining time has to come from the unsigned difference to the start. From 0xFFFFFFF0 to 0x10
// that is 32, leaving 68 of 100; at 0x60 it is 112, so the time-out is due. Comparing absolute
// deadlines would go wrong at the wrap.
TEST_F(TimeoutTest, RemainingTimeSurvivesClockWrap) {
  g_now = 0xFFFFFFF0u;
  TimeoutCallback sut([] {});
  sut.setTimeout(100);
  sut.setActive(true);
  g_now = 0x00000010u;  // 32 ms later, past the wrap
  EXPECT_EQ(sut.getRemainTime(), 68u);
  g_now = 0x00000060u;
  EXPECT_EQ(sut.getRemainTime(), 0u);
}

// Both first (30 ms) and second (10 ms) are due after 30 ms. They run in the order they were
// added, not by deadline, and later, with 70 ms left, is passed over.
TEST_F(TimeoutTest, DueTimeoutsRunInInsertionOrder) {
  TimeoutHandler sut;
  std::vector<int> order;
  TimeoutCallback first([&] { order.push_back(1); });
  TimeoutCallback second([&] { order.push_back(2); });
  TimeoutCallback later([&] { order.push_back(3); });
  first.setTimeout(30);
  second.setTimeout(10);
  later.setTimeout(100);
  for (auto* t : {&first, &second, &later}) {
    sut.addTimeout(t);
    t->setActive(true);
  }
  advance(30);
  sut.handleTimeouts();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  for (auto* t : {&first, &second, &later}) {
    sut.removeTimeout(t);
  }
}

TEST_F(TimeoutTest, DueCallbackRunsEveryPassUntilDisarmed) {
  TimeoutHandler sut;
  int quietRuns = 0;
  int selfStoppingRuns = 0;
  TimeoutCallback quiet([&] { ++quietRuns; });
  TimeoutCallback* selfStoppingPtr = nullptr;
  TimeoutCallback selfStopping([&] {
    ++selfStoppingRuns;
    selfStoppingPtr->setActive(false);
  });
  // Filled in after construction because the action needs the address of the object that holds it;
  // no pass may run before this line.
  selfStoppingPtr = &selfStopping;
  for (auto* t : {&quiet, &selfStopping}) {
    t->setTimeout(5);
    sut.addTimeout(t);
    t->setActive(true);
  }
  advance(5);
  // The clock stands still between the passes, so the three runs show that a plain callback stays
  // due until someone disarms it.
  for (int i = 0; i < 3; ++i) {
    sut.handleTimeouts();
  }
  EXPECT_EQ(quietRuns, 3);
  EXPECT_EQ(selfStoppingRuns, 1);
  sut.removeTimeout(&quiet);
  sut.removeTimeout(&selfStopping);
}

// The clock starts at 1000, so the first deadline is 2000. The action moves it to 2200 and the
// next period counts from there, giving 3200; counting from the old deadline would leave 800 ms at
// the check instead of 1000.
TEST_F(TimeoutTest, CyclicRestartsFromMomentOfHandlingAndCallsTriggerWhenArmed) {
  TimeoutHandler sut;
  int triggers = 0;
  sut.setTrigger([&] { ++triggers; });
  int runs = 0;
  TimeoutCyclic cyclic([&] {
    ++runs;
    advance(200);  // the action takes 200 ms
  });
  cyclic.setTimeout(1000);
  sut.addTimeout(&cyclic);
  EXPECT_EQ(triggers, 0);  // adding never triggers
  cyclic.setActive(true);
  EXPECT_EQ(triggers, 1);
  advance(1000);
  sut.handleTimeouts();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(triggers, 1);  // the restart after handling does not trigger
  EXPECT_EQ(cyclic.getRemainTime(), 1000u);  // 1200 ms after the previous deadline
  advance(999);
  sut.handleTimeouts();
  EXPECT_EQ(runs, 1);
  advance(1);
  sut.handleTimeouts();
  EXPECT_EQ(runs, 2);
  sut.removeTimeout(&cyclic);
}

// The restart after the action must respect a disarm made inside the action; otherwise a cyclic
// time-out could not end itself.
TEST_F(TimeoutTest, CyclicThatDisarmsItselfEndsTheCycle) {
  TimeoutHandler sut;
  int runs = 0;
  TimeoutCyclic* self = nullptr;
  TimeoutCyclic cyclic([&] {
    ++runs;
    self->setActive(false);
  });
  self = &cyclic;
  cyclic.setTimeout(10);
  sut.addTimeout(&cyclic);
  cyclic.setActive(true);
  advance(10);
  sut.handleTimeouts();
  advance(10);
  sut.handleTimeouts();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(cyclic.getActive());
  sut.removeTimeout(&cyclic);
}

TEST_F(TimeoutTest, AddRemoveBookkeeping) {
  TimeoutHandler sut;
  TimeoutCallback t([] {});
  EXPECT_EQ(sut.addTimeout(nullptr), DL_FAILED);
  EXPECT_EQ(sut.removeTimeout(nullptr), DL_FAILED);
  EXPECT_EQ(sut.removeTimeout(&t), DL_FAILED);  // empty list
  EXPECT_EQ(sut.addTimeout(&t), DL_OK);
  EXPECT_EQ(sut.addTimeout(&t), DL_OK);  // one entry only
  EXPECT_EQ(sut.removeTimeout(&t), DL_OK);
  // A second removal still succeeds because the marked entry is found in the list.
  EXPECT_EQ(sut.removeTimeout(&t), DL_OK);  // still linked until the next pass
  // Called for its side effect: this walk unlinks the marked entry, after which the removal below
  // finds nothing.
  sut.getNextTimeout();
  EXPECT_EQ(sut.removeTimeout(&t), DL_FAILED);

  // Removed and added again before a pass keeps its single entry, unmarked.
  t.setTimeout(5);
  t.setActive(true);
  EXPECT_EQ(sut.addTimeout(&t), DL_OK);
  EXPECT_EQ(sut.removeTimeout(&t), DL_OK);
  EXPECT_EQ(sut.addTimeout(&t), DL_OK);
  // The period of 5 ms is raised to the floor of 10, which shows that the entry counts again after
  // being added back.
  EXPECT_EQ(sut.getNextTimeout(), 10u);
  EXPECT_EQ(sut.removeTimeout(&t), DL_OK);
  // handleTimeouts unlinks marked entries as well. The clock has not moved, so nothing is due
  // here.
  sut.handleTimeouts();
  EXPECT_EQ(sut.removeTimeout(&t), DL_FAILED);
}

TEST_F(TimeoutTest, ActionMayRemoveAndAddTimeoutsDuringPass) {
  TimeoutHandler sut;
  int appendedRuns = 0;
  int victimRuns = 0;
  TimeoutCallback appended([&] {
    ++appendedRuns;
    sut.removeTimeout(&appended);
  });
  appended.setTimeout(0);
  TimeoutCallback victim([&] { ++victimRuns; });
  victim.setTimeout(0);
  // Changes the list while the handler is walking it. victim is already due but removed before its
  // turn, so it must not run; appended joins at the end and is reached in the same walk.
  TimeoutCallback first([&] {
    sut.removeTimeout(&victim);
    sut.addTimeout(&appended);
    appended.setActive(true);
    sut.getNextTimeout();  // nested calls must not unlink entries under the walk
  });
  first.setTimeout(0);
  for (auto* t : {&first, &victim}) {
    sut.addTimeout(t);
    t->setActive(true);
  }
  sut.handleTimeouts();
  EXPECT_EQ(victimRuns, 0);
  EXPECT_EQ(appendedRuns, 1);  // appended during the pass, visited in it
  sut.removeTimeout(&first);
  // This pass only clears away the marks left by the removals, so that the check below can see
  // first unlinked.
  sut.handleTimeouts();
  EXPECT_EQ(sut.removeTimeout(&first), DL_FAILED);
}

TEST_F(TimeoutTest, OnceRunsItsActionOnceAndCancelNeverRunsIt) {
  TimeoutHandler sut;
  int triggers = 0;
  sut.setTrigger([&] { ++triggers; });
  TimeoutOnce once;
  sut.addTimeout(&once);
  once.setActive(true);
  EXPECT_FALSE(once.getActive());  // true alone never arms

  int runs = 0;
  once.setActive(50, [&] { ++runs; });
  EXPECT_TRUE(once.getActive());
  EXPECT_EQ(triggers, 1);
  advance(50);
  sut.handleTimeouts();
  // The second pass comes at the same clock time and finds nothing armed, unlike a plain callback,
  // which would run again.
  sut.handleTimeouts();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(once.getActive());

  int cancelled = 0;
  once.setActive(50, [&] { ++cancelled; });
  // Cancelling drops the action but leaves the deadline in place; when it passes, the time-out
  // goes inactive without running anything.
  once.setActive(false);
  EXPECT_TRUE(once.getActive());  // stays armed until the deadline
  advance(50);
  sut.handleTimeouts();
  EXPECT_FALSE(once.getActive());
  EXPECT_EQ(cancelled, 0);
  sut.removeTimeout(&once);
}

TEST_F(TimeoutTest, RearmingOnceReplacesActionAndRestartsPeriod) {
  TimeoutOnce once;
  int oldRuns = 0;
  int newRuns = 0;
  once.setActive(100, [&] { ++oldRuns; });
  advance(80);
  once.setActive(100, [&] { ++newRuns; });
  // Arming again restarts the full 100 ms instead of keeping the 20 ms that were left.
  EXPECT_EQ(once.getRemainTime(), 100u);
  // Called directly, without a handler and before the deadline: handleTimeout itself does not ask
  // whether the time is up.
  once.handleTimeout();
  EXPECT_EQ(oldRuns, 0);
  EXPECT_EQ(newRuns, 1);
}

// The action holds the first thread until the second has armed the time-out again. So setActive
// must not wait for a running action, or both threads would hang, and the end of the first
// handling must not wipe out the new arming.
TEST_F(TimeoutTest, OnceRearmedFromAnotherThreadWhileItsActionRuns) {
  TimeoutOnce once;
  std::atomic<bool> inAction{false};
  std::atomic<bool> rearmed{false};
  std::atomic<int> secondRuns{0};
  once.setActive(0, [&] {
    inAction = true;
    while (!rearmed) {
      std::this_thread::yield();
    }
  });
  std::thread other([&] {
    while (!inAction) {
      std::this_thread::yield();
    }
    once.setActive(0, [&] { ++secondRuns; });
    rearmed = true;
  });
  once.handleTimeout();
  other.join();
  EXPECT_TRUE(once.getActive());
  once.handleTimeout();
  EXPECT_EQ(secondRuns.load(), 1);
}

TEST_F(TimeoutTest, HandlerDestructionDisarmsListedTimeouts) {
  TimeoutCallback listed([] {});
  TimeoutCallback removed([] {});
  {
    TimeoutHandler sut;
    for (auto* t : {&listed, &removed}) {
      sut.addTimeout(t);
      t->setActive(true);
    }
    // No walk follows, so the entry is still linked but marked when the handler goes. Destruction
    // must leave such a time-out armed, as it no longer belongs to this handler.
    sut.removeTimeout(&removed);
  }
  EXPECT_FALSE(listed.getActive());
  EXPECT_TRUE(removed.getActive());
}

TEST_F(TimeoutTest, ArmingFromOtherThreadsWhileLoopRuns) {
  TimeoutHandler sut;
  std::atomic<int> runs{0};
  TimeoutOnce once;
  sut.addTimeout(&once);
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    while (!stop) {
      sut.getNextTimeout();
      sut.handleTimeouts();
    }
  });
  for (int i = 0; i < 200; ++i) {
    once.setActive(0, [&] { ++runs; });
    // Waits until the time-out has been handled. Arming again earlier would replace an action that
    // has not run yet, and the total would fall short of 200.
    while (once.getActive()) {
      std::this_thread::yield();
    }
  }
  stop = true;
  // The count is read only after the join, when the last action has surely finished.
  loop.join();
  EXPECT_EQ(runs.load(), 200);
  sut.removeTimeout(&once);
}

TEST_F(TimeoutTest, RemovedTimeoutNoLongerWakesTheLoop) {
  TimeoutHandler sut;
  std::atomic<int> triggers{0};
  sut.setTrigger([&] { ++triggers; });
  TimeoutOnce once;
  TimeoutCyclic cyclic([] {});
  sut.addTimeout(&once);
  sut.addTimeout(&cyclic);
  once.setActive(10, [] {});
  cyclic.setActive(true);
  EXPECT_EQ(triggers.load(), 2);
  // No walk runs before the next arming, so removal itself must take the trigger back, not the
  // later unlinking.
  sut.removeTimeout(&once);
  sut.removeTimeout(&cyclic);
  once.setActive(10, [] {});
  cyclic.setActive(true);
  EXPECT_EQ(triggers.load(), 2);
}

// The handler hands out and takes back the trigger on its thread while any
// thread may arm a one-shot time-out and so call it: the replacement must
// never meet a call in progress, and once the time-out is removed the old
// trigger is not called again.
TEST_F(TimeoutTest, TriggerReplacedWhileAnotherThreadArms) {
  TimeoutHandler sut;
  std::atomic<int> triggers{0};
  sut.setTrigger([&] { ++triggers; });
  TimeoutOnce once;
  sut.addTimeout(&once);
  std::atomic<bool> stop{false};
  // Arms without pause, so its calls of the trigger fall into the moments at which the main thread
  // takes the trigger away and hands it back.
  std::thread armer([&] {
    while (!stop) once.setActive(1000, [] {});
  });
  while (triggers.load() == 0) std::this_thread::yield();
  for (int i = 0; i < 2000; ++i) {
    sut.removeTimeout(&once);
    sut.addTimeout(&once);
  }
  sut.removeTimeout(&once);
  const int afterRemoval = triggers.load();
  // Gives the arming thread time to call the trigger once more, if it still could, before the
  // count is compared.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  stop = true;
  armer.join();
  EXPECT_EQ(triggers.load(), afterRemoval);
}
