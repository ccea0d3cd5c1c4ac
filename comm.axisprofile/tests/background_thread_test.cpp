/*
 * Checks the polling thread that runs registered functions according to the component's state, and
 * the command-driven state machine for asynchronous functions. The thread tests use a real thread:
 * functions are registered in Configuration, the state is switched, wakeup() starts the polling,
 * and atomic counters or captured traces show what ran. Since the thread runs on its own time,
 * these tests wait for a condition with a generous limit. The state machine tests need no thread:
 * newCmdReq() leaves a command, and mainCycle() carries it out one step at a time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include "comm/axisprofile/background_thread.h"
#include "comm/axisprofile/state_machine.h"
#include "state_only_component.h"
#include "trace_capture.h"

using namespace comm::axisprofile;
using namespace std::chrono_literals;

namespace {
// Polls up to 2000 times with a sleep of 1 ms between, so it gives up after two seconds at the
// earliest. The last check after the loop still catches a condition that came true during the
// final sleep.
bool waitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}
}  // namespace

TEST(BackgroundThreadTest, RunsOnlyInBootingAndRunningAndJoinsPromptly) {
  axprof_test::TraceCapture capture;
  StateMachine sm;
  // Normal-state functions are refused in Booting, so the component has to be in Configuration
  // before they are registered.
  sm.requestSwitchToState(STATE_CONFIGURATION);
  axprof_test::StateOnlyComponent component(&sm);
  BackgroundThread sut(&component);
  std::atomic<int> normal{0}, running{0};
  // order counts the calls of both functions. The one that draws 0 notes its kind in firstRunning:
  // 0 for the normal-state function, 1 for the running-state one.
  std::atomic<int> order{0}, firstRunning{0};
  ASSERT_EQ(sut.appCallbackInNormalState([&] {
    if (order.fetch_add(1) == 0) firstRunning = 0;
    ++normal;
  }), APR_OK);
  ASSERT_EQ(sut.appCallbackInRunningState([&] {
    if (order.fetch_add(1) == 0) firstRunning = 1;
    ++running;
  }), APR_OK);
  sut.setCycleTime(0.0005);
  // 0.0005 s times 1,000,000 gives the 500 us of the trace.
  EXPECT_TRUE(capture.contains("Background thread polling cycle set to 500 us"));
  sut.init();

  sut.wakeup();  // "Configuration": traced, nothing posted
  EXPECT_TRUE(capture.contains("Background thread can't wakeup when state is not in Running or Booting..."));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(normal.load(), 0);

  sm.requestSwitchToState(STATE_BOOTING);
  // Too late for a normal-state function; a running-state one is refused only later, in Running.
  EXPECT_EQ(sut.appCallbackInNormalState([] {}), APR_NOT_ALLOWED);
  sut.wakeup();
  ASSERT_TRUE(waitFor([&] { return normal.load() >= 3; }));
  EXPECT_EQ(running.load(), 0);

  sm.requestSwitchToState(STATE_RUNNING);
  EXPECT_EQ(sut.appCallbackInRunningState([] {}), APR_NOT_ALLOWED);
  // Starts the count afresh in Running, so that the next call draws 0 again and records which kind
  // came first.
  order = 0;
  ASSERT_TRUE(waitFor([&] { return running.load() >= 3; }));
  EXPECT_EQ(firstRunning.load(), 1);

  sm.requestSwitchToState(STATE_CONFIGURATION);
  // The thread already slept in Configuration before Booting, so the second message is the one
  // that belongs to this switch.
  ASSERT_TRUE(waitFor([&] { return capture.count("Background thread is sleep down...") >= 2; }));
  // Read after the sleep message, when no further call is due; a change during the next 20 ms
  // would mean the thread is still polling.
  const int settled = normal.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(normal.load(), settled);

  const auto start = std::chrono::steady_clock::now();
  // The thread is asleep at this point, so deInit() has to wake it as well as join it; otherwise
  // the time limit below would be missed.
  sut.deInit();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(capture.contains("Background thread is shutdown..."));
}

TEST(BackgroundThreadTest, RemovedFunctionsAreNotRunningWhenTheCallReturns) {
  StateMachine sm;
  sm.requestSwitchToState(STATE_CONFIGURATION);
  axprof_test::StateOnlyComponent component(&sm);
  BackgroundThread sut(&component);
  // The owner of the function, deleted right after the removal.
  auto owner = std::make_unique<std::atomic<int>>(0);
  // The function gets a plain pointer and no share in the ownership, so deleting the owner really
  // frees the counter.
  std::atomic<int>* calls = owner.get();
  ASSERT_EQ(sut.appCallbackInNormalState([calls] {
    calls->fetch_add(1);
    // Makes a call last much longer than the 100 us cycle, so the removal is likely to meet one in
    // progress and has to wait for it.
    std::this_thread::sleep_for(1ms);
  }), APR_OK);
  sut.setCycleTime(0.0001);
  sut.init();
  sm.requestSwitchToState(STATE_BOOTING);
  sut.wakeup();
  ASSERT_TRUE(waitFor([&] { return calls->load() >= 3; }));
  sut.removeAllCallbacks();
  owner.reset();  // a call still running would touch freed memory
  // Leaves time for a late call to show itself before the thread is joined.
  std::this_thread::sleep_for(10ms);
  sut.deInit();
}

// A normal-state function may register a running-state function while the
// component boots: the call returns and the new function runs once the
// component is running.
TEST(BackgroundThreadTest, AFunctionThatAddsAFunctionReturns) {
  StateMachine sm;
  sm.requestSwitchToState(STATE_CONFIGURATION);
  axprof_test::StateOnlyComponent component(&sm);
  BackgroundThread sut(&component);
  std::atomic<int> added{0};
  std::atomic<int> ranLater{0};
  // The function calls back into the thread object that is running it, so a non-recursive lock
  // held across the call and taken again by the registration would hang here. The added flag keeps
  // it to one successful registration.
  ASSERT_EQ(sut.appCallbackInNormalState([&] {
    if (added.load() == 0 && sut.appCallbackInRunningState([&] { ranLater.fetch_add(1); }) == APR_OK)
      added.store(1);
  }), APR_OK);
  sut.setCycleTime(0.0001);
  sut.init();
  sm.requestSwitchToState(STATE_BOOTING);
  sut.wakeup();
  ASSERT_TRUE(waitFor([&] { return added.load() == 1; }));
  sm.requestSwitchToState(STATE_RUNNING);
  EXPECT_TRUE(waitFor([&] { return ranLater.load() > 0; }));
  // The counters are declared after sut and are destroyed before it, so the thread must be joined
  // while they still exist.
  sut.deInit();
}

// Cycles the 32-bit microsecond count cannot hold are not converted: no
// floating-point flag, 0 below the range, the longest cycle above it.
TEST(BackgroundThreadTest, PollingCyclesOutsideTheRangeAreClamped) {
  axprof_test::TraceCapture capture;
  // No component is needed, because the thread is not started and only the conversion of the cycle
  // is used.
  BackgroundThread sut(nullptr);
  // The limit is 4294967295 us, about 4295 s. 1e9 s would be 1e15 us and is cut to that limit,
  // while a negative cycle and NaN both give 0.
  const struct {
    double seconds;
    const char* trace;
  } cases[] = {
      {0.0005, "Background thread polling cycle set to 500 us"},
      {-0.002, "Background thread polling cycle set to 0 us"},
      {std::nan(""), "Background thread polling cycle set to 0 us"},
      {1e9, "Background thread polling cycle set to 4294967295 us"},
      {std::numeric_limits<double>::infinity(), "Background thread polling cycle set to 4294967295 us"},
  };
  for (const auto& c : cases) {
    // The flags are sticky, so they are cleared before each case to keep one case from being
    // blamed for another.
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(sut.setCycleTime(c.seconds), APR_OK);
    // Converting a double that does not fit the integer type raises FE_INVALID, so a clamp applied
    // after the conversion would be noticed here.
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO), 0) << c.seconds;
    EXPECT_TRUE(capture.contains(c.trace)) << c.seconds;
  }
}

// A second start keeps the running thread (replacing its object would end
// the process); the one thread still stops on deInit.
TEST(BackgroundThreadTest, ASecondInitKeepsTheRunningThread) {
  axprof_test::TraceCapture capture;
  StateMachine sm;
  axprof_test::StateOnlyComponent component(&sm);
  BackgroundThread sut(&component);
  EXPECT_EQ(sut.init(), 0);
  // The repeated call also answers 0, so a caller cannot tell from the result that the thread was
  // already there.
  EXPECT_EQ(sut.init(), 0);
  ASSERT_TRUE(waitFor([&] { return capture.count("Background thread is startup...") > 0; }));
  sut.deInit();
  // Counted after deInit() has ended the thread, when no further message can follow.
  EXPECT_EQ(capture.count("Background thread is startup..."), 1u);
  EXPECT_EQ(capture.count("Background thread is shutdown..."), 1u);
}

TEST(BackgroundThreadTest, ZeroCycleStillStopsPromptly) {
  StateMachine sm;
  axprof_test::StateOnlyComponent component(&sm);
  BackgroundThread sut(&component);
  std::atomic<int> calls{0};
  sm.requestSwitchToState(STATE_CONFIGURATION);
  sut.appCallbackInNormalState([&] { ++calls; });
  sm.requestSwitchToState(STATE_BOOTING);
  sut.setCycleTime(0.0);  // polls without sleeping
  sut.init();
  sut.wakeup();
  // More than 1000 calls show that the loop polls without pause; stopping must then work without
  // any sleep to interrupt.
  ASSERT_TRUE(waitFor([&] { return calls.load() > 1000; }));
  const auto start = std::chrono::steady_clock::now();
  sut.deInit();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(StateMachineAsyncTest, StartRunsTheActiveCycleToItsEnd) {
  int step = 0;
  std::vector<AxisProfileResult> exits;
  // step goes 1, 2, 3 over three cycles, so the active function answers busy twice and finishes on
  // the third.
  StateMachineAsync sut([&] { return ++step < 3 ? APR_BUSY : APR_OK; }, [] { return APR_OK; });
  sut.addActiveExitCallback([&](AxisProfileResult r) { exits.push_back(r); });
  std::string text;
  ASSERT_EQ(sut.newCmdReq(cmd::ASYNC_CMD_START, text), APR_OK);
  // A request is only noted; the state changes in the next mainCycle().
  EXPECT_EQ(sut.getState(), cmd::ASYNC_IDLE);
  EXPECT_EQ(sut.mainCycle(), APR_BUSY);
  EXPECT_EQ(sut.getState(), cmd::ASYNC_ACTIVE);
  EXPECT_EQ(sut.mainCycle(), APR_BUSY);
  EXPECT_EQ(sut.mainCycle(), APR_OK);
  // The exit function is called once, on the cycle that finishes, and not on the two busy ones.
  EXPECT_EQ(exits, std::vector<AxisProfileResult>{APR_OK});
  EXPECT_EQ(sut.getState(), cmd::ASYNC_IDLE);
}

TEST(StateMachineAsyncTest, CommandsRefusedInTheirStates) {
  StateMachineAsync sut([] { return APR_BUSY; }, [] { return APR_BUSY; });
  std::string text;
  // 3 is not a known command, and it is refused before the state is looked at, as the text without
  // a state name shows.
  EXPECT_EQ(sut.newCmdReq(static_cast<cmd::AsyncCmd>(3), text), APR_INVALID_ARGUMENT);
  EXPECT_EQ(text, "invalid new request");
  EXPECT_EQ(sut.newCmdReq(cmd::ASYNC_CMD_ABORT, text), APR_NOT_ALLOWED);
  EXPECT_EQ(text, "new request Abort is not allowed in state Idle");
  sut.newCmdReq(cmd::ASYNC_CMD_START, text);
  sut.mainCycle();
  EXPECT_EQ(sut.newCmdReq(cmd::ASYNC_CMD_RESET, text), APR_NOT_ALLOWED);
  EXPECT_EQ(text, "new request Reset is not allowed in state Active");
  // A repeated Start is accepted in Active. The Abort requested after it is what the next cycle
  // acts on.
  EXPECT_EQ(sut.newCmdReq(cmd::ASYNC_CMD_START, text), APR_OK);
  sut.newCmdReq(cmd::ASYNC_CMD_ABORT, text);
  sut.mainCycle();
  // The abort function answers busy, so the machine stays in Aborting, where another Abort is
  // accepted but a Start is not.
  EXPECT_EQ(sut.getState(), cmd::ASYNC_ABORTING);
  EXPECT_EQ(sut.newCmdReq(cmd::ASYNC_CMD_START, text), APR_NOT_ALLOWED);
  EXPECT_EQ(text, "new request Start is not allowed in state Aborting");
  EXPECT_EQ(sut.newCmdReq(cmd::ASYNC_CMD_ABORT, text), APR_OK);
}

TEST(StateMachineAsyncTest, AbortTellsTheActiveExitAndFailureNeedsReset) {
  std::vector<std::string> calls;
  StateMachineAsync sut([&] { calls.push_back("active"); return APR_BUSY; },
                        [&] { calls.push_back("abort"); return APR_FAILED; });
  sut.addActiveExitCallback([&](AxisProfileResult r) { calls.push_back("activeExit " + std::to_string(r)); });
  sut.addAbortExitCallback([&](AxisProfileResult r) { calls.push_back("abortExit " + std::to_string(r)); });
  std::string text;
  sut.newCmdReq(cmd::ASYNC_CMD_START, text);
  sut.mainCycle();
  sut.newCmdReq(cmd::ASYNC_CMD_ABORT, text);
  // One cycle does the whole abort: it tells the active exit, calls the abort function, passes its
  // result to the abort exit and enters the error state. The active function is not called again.
  EXPECT_EQ(sut.mainCycle(), APR_FAILED);
  EXPECT_EQ(sut.getState(), cmd::ASYNC_ERROR);
  const std::vector<std::string> expected = {"active", "activeExit 1", "abort",
                                             "abortExit " + std::to_string(APR_FAILED)};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(sut.newCmdReq(cmd::ASYNC_CMD_START, text), APR_NOT_ALLOWED);
  // The error state refuses a Start, so a Reset and one more cycle are needed before the machine
  // can be used again.
  ASSERT_EQ(sut.newCmdReq(cmd::ASYNC_CMD_RESET, text), APR_OK);
  EXPECT_EQ(sut.mainCycle(), APR_OK);
  EXPECT_EQ(sut.getState(), cmd::ASYNC_IDLE);
}

TEST(StateMachineAsyncTest, EmptyActiveCycleEndsAtOnce) {
  StateMachineAsync sut(nullptr, nullptr);
  // -1 differs from the expected 0, so the check also proves that the exit function was called
  // although there is no active function.
  int exit = -1;
  sut.addActiveExitCallback([&](AxisProfileResult r) { exit = r; });
  std::string text;
  sut.newCmdReq(cmd::ASYNC_CMD_START, text);
  EXPECT_EQ(sut.mainCycle(), APR_OK);
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(sut.getState(), cmd::ASYNC_IDLE);
}
