/*
 * Puts the kernel's global state machine through its requests and checks the answer, the state
 * reached and the callbacks called. Each test builds its own machine, which starts in Booting;
 * moveTo brings it to another starting state. Guards can refuse a transition before the state
 * changes, entry callbacks see it afterwards, and a request for Error made during a transition is
 * deferred to its end. The threaded tests hold a transition inside a guard with two gates, and the
 * last tests join the machine to the reset jobs and to a system with an execution tick.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/debug_trace.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/state/state_transition_jobs.h"
#include "motion/core/system/execute.h"
#include "null_system.h"
#include "trace_recorder.h"

using namespace motion::core::state;

// Whether a deferred target waits, which the automaton tells nobody.
namespace motion::core::statemachine {
struct AutomationTestAccess {
  template <typename StateT, typename IdT>
  static bool hasDeferred(const AutomationBaseEv<StateT, IdT>& a) {
    // A non-null pointer means a target is waiting. The machine is passed as its base class, from
    // which the compiler deduces both template arguments.
    return a.m_deferred.load(std::memory_order_acquire) != nullptr;
  }
};
}  // namespace motion::core::statemachine
using namespace std::chrono_literals;

namespace {

// Whether a deferred request is still pending.
struct ObservedStm : StateMachine {
  explicit ObservedStm(motion::core::ISystem* system) : StateMachine(system) {}
  // The lock timeout bounds how long a request waits for a transition running in another thread
  // before it answers STM_BUSY.
  ObservedStm(motion::core::ISystem* system, std::chrono::milliseconds lockTimeout) : StateMachine(system, lockTimeout) {}
};

// A one-shot gate a callback waits on while the test acts from another thread.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag is set under the mutex, so a waiter cannot miss the notification between testing
    // the flag and falling asleep. It is never reset: the gate stays open.
    m_open = true;
    m_cv.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers spurious wake-ups and also a gate opened before the wait began, which
    // then returns at once.
    m_cv.wait(lock, [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_open = false;
};

// Takes a new machine to the given state in one request, since Booting has an edge to each of the
// other three. A failed assertion ends only this helper, not the test that called it.
void moveTo(StateMachine& stm, StateIDType state) {
  switch (state) {
    case STATE_BOOTING:
      // A new machine is already in Booting, and a request for it would be answered with
      // STM_NO_EDGE.
      return;
    case STATE_RUNNING:
    case STATE_CONFIGURATION:
    case STATE_ERROR:
      ASSERT_EQ(stm.requestSwitchToState(state), STM_OK);
      return;
  }
}

// One request and its expected outcome. The requested id is a plain number so that a row can also
// name ids outside the enumeration, such as 4. In the rows below, the state after equals the
// requested one for STM_OK and the old one otherwise.
struct RequestCase {
  StateIDType from;
  std::uint32_t requested;
  unsigned int result;
  StateIDType after;
};

class GlobalStmRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(GlobalStmRequest, EveryRequestFromEveryState) {
  const auto& c = GetParam();
  // The machine works without a system; a new one for each row keeps the rows independent of each
  // other.
  ObservedStm stm(nullptr);
  moveTo(stm, c.from);
  ASSERT_EQ(stm.getState(), c.from);
  const StateIDType requested = static_cast<StateIDType>(c.requested);
  EXPECT_EQ(stm.requestSwitchToState(requested), c.result);
  EXPECT_EQ(stm.getState(), c.after);
  // A request made outside a transition must leave nothing deferred, whether it was carried out or
  // refused.
  EXPECT_FALSE(motion::core::statemachine::AutomationTestAccess::hasDeferred(stm));
}

// Four states times four targets give 16 rows, and two ids that name no state make 18. Eight rows
// expect STM_OK; they are the machine's edges, which the dot test counts again.
INSTANTIATE_TEST_SUITE_P(
    AllEdges, GlobalStmRequest,
    ::testing::Values(
        RequestCase{STATE_BOOTING, STATE_ERROR, STM_OK, STATE_ERROR},
        RequestCase{STATE_BOOTING, STATE_BOOTING, STM_NO_EDGE, STATE_BOOTING},
        RequestCase{STATE_BOOTING, STATE_RUNNING, STM_OK, STATE_RUNNING},
        RequestCase{STATE_BOOTING, STATE_CONFIGURATION, STM_OK, STATE_CONFIGURATION},
        RequestCase{STATE_BOOTING, 4, STM_NO_STATE, STATE_BOOTING},
        RequestCase{STATE_RUNNING, STATE_ERROR, STM_OK, STATE_ERROR},
        RequestCase{STATE_RUNNING, STATE_BOOTING, STM_NO_EDGE, STATE_RUNNING},
        RequestCase{STATE_RUNNING, STATE_RUNNING, STM_NO_EDGE, STATE_RUNNING},
        RequestCase{STATE_RUNNING, STATE_CONFIGURATION, STM_OK, STATE_CONFIGURATION},
        RequestCase{STATE_CONFIGURATION, STATE_ERROR, STM_OK, STATE_ERROR},
        RequestCase{STATE_CONFIGURATION, STATE_BOOTING, STM_OK, STATE_BOOTING},
        RequestCase{STATE_CONFIGURATION, STATE_RUNNING, STM_NO_EDGE, STATE_CONFIGURATION},
        RequestCase{STATE_CONFIGURATION, STATE_CONFIGURATION, STM_NO_EDGE, STATE_CONFIGURATION},
        RequestCase{STATE_ERROR, STATE_ERROR, STM_NO_EDGE, STATE_ERROR},
        RequestCase{STATE_ERROR, STATE_BOOTING, STM_NO_EDGE, STATE_ERROR},
        RequestCase{STATE_ERROR, STATE_RUNNING, STM_NO_EDGE, STATE_ERROR},
        RequestCase{STATE_ERROR, STATE_CONFIGURATION, STM_OK, STATE_CONFIGURATION},
        RequestCase{STATE_ERROR, 0xFFFFFFFFu, STM_NO_STATE, STATE_ERROR}));

TEST(GlobalStm, GuardRefusesLeavingRunningButErrorIsForced) {
  ObservedStm stm(nullptr);
  int guardCalls = 0;
  std::vector<std::pair<StateIDType, StateIDType>> entries;
  // A guard belongs to the state being left, so entering Running does not call it: after moveTo
  // and one refused request the count is 1, not 2.
  ASSERT_TRUE(stm.addCallback(STATE_RUNNING, StateGuard([&](const StateIDType& cur, const StateIDType& req) {
    ++guardCalls;
    EXPECT_EQ(cur, STATE_RUNNING);
    return req == STATE_ERROR ? false : false;  // an axis still has power
  })));
  bool laterGuardCalled = false;
  ASSERT_TRUE(stm.addCallback(STATE_RUNNING, StateGuard([&](const StateIDType&, const StateIDType&) {
    laterGuardCalled = true;
    return true;
  })));
  ASSERT_TRUE(stm.addCallback(STATE_ERROR, StateEntry([&](const StateIDType& prev, const StateIDType& now) {
    entries.emplace_back(prev, now);
  })));
  moveTo(stm, STATE_RUNNING);

  EXPECT_EQ(stm.requestSwitchToState(STATE_CONFIGURATION), STM_REFUSED);
  EXPECT_EQ(stm.getState(), STATE_RUNNING);
  EXPECT_EQ(guardCalls, 1);
  EXPECT_FALSE(laterGuardCalled) << "a refusing guard stops the list";

  // The first guard still answers false, yet the switch to Error happens: its answer does not
  // count here. Its count rises from 1 to 2.
  EXPECT_EQ(stm.requestSwitchToState(STATE_ERROR), STM_OK);
  EXPECT_EQ(stm.getState(), STATE_ERROR);
  EXPECT_EQ(guardCalls, 2);
  EXPECT_TRUE(laterGuardCalled) << "with force every guard is still asked";
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], std::make_pair(STATE_RUNNING, STATE_ERROR));
}

TEST(GlobalStm, CallbacksForUnknownStateAreRefused) {
  ObservedStm stm(nullptr);
  EXPECT_FALSE(stm.addCallback(static_cast<StateIDType>(4), StateGuard([](auto&, auto&) { return true; })));
  // Id 9 lies well past the last state, id 4 directly after it; guards and entry callbacks are
  // turned down alike.
  EXPECT_FALSE(stm.addCallback(static_cast<StateIDType>(9), StateEntry([](auto&, auto&) {})));
}

TEST(GlobalStm, NamesAndIds) {
  ObservedStm stm(nullptr);
  EXPECT_EQ(stm.getStateNames(), (std::vector<std::string>{"Error", "Booting", "Running", "Configuration"}));
  EXPECT_STREQ(stm.getStateName(STATE_CONFIGURATION), "Configuration");
  EXPECT_EQ(stm.getStateName(static_cast<StateIDType>(4)), nullptr);
  // Starts with a value other than the expected one, so a lookup that writes nothing would be
  // noticed.
  StateIDType id = STATE_ERROR;
  EXPECT_TRUE(stm.getStateID("Running", id));
  EXPECT_EQ(id, STATE_RUNNING);
  // Names must match exactly: other case, null and a mere prefix find nothing.
  EXPECT_FALSE(stm.getStateID("running", id));
  EXPECT_FALSE(stm.getStateID(nullptr, id));
  EXPECT_FALSE(stm.getStateID("Runnin", id));
  EXPECT_STREQ(stm.getStateName(stm.getState()), "Booting");
}

TEST(GlobalStm, DotListsFourStatesEightEdgesCurrentGrey) {
  ObservedStm stm(nullptr);
  char dot[2048];
  ASSERT_TRUE(stm.getDot(dot, sizeof(dot)));
  const std::string text(dot);
  EXPECT_EQ(text.rfind("digraph G {", 0), 0u);
  EXPECT_NE(text.find("\nBooting [style=filled color=grey];"), std::string::npos);
  EXPECT_NE(text.find("\nError;"), std::string::npos);
  std::size_t edges = 0;
  // The pattern has a space on both sides of the arrow, so the longer arrow inside a label does
  // not match and each edge counts once.
  for (std::size_t p = text.find(" -> "); p != std::string::npos; p = text.find(" -> ", p + 1)) {
    ++edges;
  }
  // The same eight edges that the request table answers with STM_OK.
  EXPECT_EQ(edges, 8u);
  EXPECT_NE(text.find("Running -> Configuration [label=\"Running --> Configuration\"];"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\n}");
  // Error is listed before Booting: the map is in id order.
  EXPECT_LT(text.find("\nError;"), text.find("\nBooting "));

  char small[16];
  // A buffer that is too small is no failure: the text is cut to 15 characters and the sixteenth
  // byte ends the string.
  EXPECT_TRUE(stm.getDot(small, sizeof(small)));
  EXPECT_EQ(std::string(small), text.substr(0, 15));
  char complete[64];
  EXPECT_TRUE(stm.isComplete(complete, sizeof(complete)));
  // The completeness check also writes a graph; for this machine it has no entries, just the
  // opening line and the closing brace.
  EXPECT_STREQ(complete, "digraph G {\n}");
}

TEST(GlobalStm, RequestFromInsideACallbackIsBusyErrorIsDeferred) {
  ObservedStm stm(nullptr);
  unsigned int nested = 99;
  bool askError = false;
  ASSERT_TRUE(stm.addCallback(STATE_CONFIGURATION, StateEntry([&](const StateIDType&, const StateIDType&) {
    // This runs while the outer request is still in its transition, on the same thread. Booting
    // would be a valid edge from Configuration, so STM_BUSY comes from the running transition and
    // not from the target.
    nested = stm.requestSwitchToState(askError ? STATE_ERROR : STATE_BOOTING);
  })));
  EXPECT_EQ(stm.requestSwitchToState(STATE_CONFIGURATION), STM_OK);
  EXPECT_EQ(nested, STM_BUSY);
  EXPECT_EQ(stm.getState(), STATE_CONFIGURATION);

  // Configuration has no edge to itself, so the machine must leave it before its entry callback
  // can run a second time.
  ASSERT_EQ(stm.requestSwitchToState(STATE_ERROR), STM_OK);
  askError = true;
  // The outer request enters Configuration, whose callback asks for Error; that target is kept and
  // carried out before this call returns. The answer is STM_OK although the final state is Error,
  // not Configuration.
  EXPECT_EQ(stm.requestSwitchToState(STATE_CONFIGURATION), STM_OK);
  EXPECT_EQ(nested, STM_OK) << "deferred";
  EXPECT_EQ(stm.getState(), STATE_ERROR) << "carried out at the end of the transition";
  EXPECT_FALSE(motion::core::statemachine::AutomationTestAccess::hasDeferred(stm));
}

// Holds one transition open in a worker thread while the test thread makes requests of its own.
// The worker opens one gate on reaching the guard and waits at the other until release().
class GlobalStmThreads : public ::testing::Test {
 protected:
  // Starts a Running -> Configuration transition in another thread and
  // holds it inside its guard until release().
  void startHeldTransition() {
    ASSERT_TRUE(stm.addCallback(STATE_RUNNING, StateGuard([this](const StateIDType&, const StateIDType& req) {
      // Only the switch to Configuration is held; a request for another target passes the guard at
      // once.
      if (req == STATE_CONFIGURATION) {
        inside.open();
        held.wait();
      }
      return true;
    })));
    moveTo(stm, STATE_RUNNING);
    worker = std::thread([this] { workerResult = stm.requestSwitchToState(STATE_CONFIGURATION); });
    // Returning before the worker is in the guard would let the test's own request get the lock
    // first.
    inside.wait();
  }
  void release() {
    held.open();
    worker.join();
  }
  void TearDown() override {
    // Destroying a thread that is still joinable ends the whole program, so a test that stopped
    // early on a failed assertion gets its worker released and joined here.
    if (worker.joinable()) {
      release();
    }
  }

  // A short timeout keeps the busy case quick; both timing checks below compare against the same
  // 50 ms.
  ObservedStm stm{nullptr, 50ms};
  Gate inside;
  Gate held;
  std::thread worker;
  std::atomic<unsigned int> workerResult{99};
};

TEST_F(GlobalStmThreads, RequestTimesOutOnTheLockWithoutChange) {
  startHeldTransition();
  const auto t0 = std::chrono::steady_clock::now();
  // Running has no edge to Booting, but the answer is STM_BUSY: the lock is needed before the edge
  // is looked up. The state can be read meanwhile and is still Running, as the guard has not
  // answered.
  EXPECT_EQ(stm.requestSwitchToState(STATE_BOOTING), STM_BUSY);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 50ms);
  EXPECT_EQ(stm.getState(), STATE_RUNNING);
  release();
  EXPECT_EQ(workerResult.load(), STM_OK);
  EXPECT_EQ(stm.getState(), STATE_CONFIGURATION);
}

TEST_F(GlobalStmThreads, ErrorDuringATransitionIsDeferredAndCarriedOutAtItsEnd) {
  std::atomic<int> errorEntries{0};
  ASSERT_TRUE(stm.addCallback(STATE_ERROR, StateEntry([&](const StateIDType& prev, const StateIDType&) {
    // The held transition completes first, Running to Configuration, and Error follows from there.
    // So the previous state is Configuration, although the request came while the machine was in
    // Running.
    EXPECT_EQ(prev, STATE_CONFIGURATION);
    errorEntries.fetch_add(1);
  })));
  startHeldTransition();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(stm.requestSwitchToState(STATE_ERROR), STM_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 50ms) << "Error never waits for the lock";
  EXPECT_EQ(stm.getState(), STATE_ERROR) << "reported from the moment of the request";
  // The state is reported ahead of the work: the entry callback runs only when the worker reaches
  // the end of its transition. It runs on that thread, hence the atomic counter.
  EXPECT_EQ(errorEntries.load(), 0);
  release();
  EXPECT_EQ(workerResult.load(), STM_OK);
  EXPECT_EQ(stm.getState(), STATE_ERROR);
  EXPECT_EQ(errorEntries.load(), 1);
  EXPECT_FALSE(motion::core::statemachine::AutomationTestAccess::hasDeferred(stm));
}

TEST(GlobalStm, UnreachableDeferredErrorIsNotAppliedByALaterTransition) {
  ObservedStm stm(nullptr);
  moveTo(stm, STATE_ERROR);
  // Error has no edge to itself. Were the target kept after this refusal, the end of the next
  // transition would take the machine back to Error instead of leaving it in Configuration.
  EXPECT_EQ(stm.requestSwitchToState(STATE_ERROR), STM_NO_EDGE);
  EXPECT_FALSE(motion::core::statemachine::AutomationTestAccess::hasDeferred(stm));
  EXPECT_EQ(stm.requestSwitchToState(STATE_CONFIGURATION), STM_OK);
  EXPECT_EQ(stm.getState(), STATE_CONFIGURATION);
  EXPECT_EQ(stm.requestSwitchToState(STATE_BOOTING), STM_OK);
  EXPECT_EQ(stm.getState(), STATE_BOOTING);
}

// An event that does not leave the current state moves nothing: the state
// stays and is entered again, its entry actions called as for any event.
TEST(GlobalStm, EventWithoutTargetStaysAndCallsTheEntryActions) {
  ObservedStm stm(nullptr);
  auto* booting = stm.getCurrent();
  // Taking the front of an empty list is undefined, so this has to stop the test first.
  ASSERT_FALSE(booting->getEvents().empty());
  // An event that leaves Booting. It is kept while the machine moves on, to be cast later in
  // Running, where it leads nowhere.
  auto* fromBooting = booting->getEvents().front();
  moveTo(stm, STATE_RUNNING);
  std::vector<std::pair<StateIDType, StateIDType>> entries;
  // Registered after the move, so the first entry into Running is not recorded and just the one
  // caused by the event counts.
  ASSERT_TRUE(stm.addCallback(STATE_RUNNING, StateEntry([&](const StateIDType& prev, const StateIDType& now) {
    entries.emplace_back(prev, now);
  })));
  EXPECT_TRUE(stm.castEventEv(fromBooting, STATE_RUNNING, false));
  EXPECT_EQ(stm.getState(), STATE_RUNNING);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], std::make_pair(STATE_RUNNING, STATE_RUNNING));
}

TEST(GlobalStm, ConcurrentRequestsLeaveAReachableState) {
  ObservedStm stm(nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&stm, t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread starts at a different id and cycles through all four; thread 1 asks for 1,
        // 2, 3, 0 and so on. The answers are ignored, because a busy lock or a missing edge is a
        // normal result here.
        stm.requestSwitchToState(static_cast<StateIDType>((t + i) % 4));
        (void)stm.getState();
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  // With all threads joined no transition is running, so a target still waiting now would have
  // been left behind.
  EXPECT_FALSE(motion::core::statemachine::AutomationTestAccess::hasDeferred(stm));
  EXPECT_LT(static_cast<std::uint32_t>(stm.getState()), 4u);
}


// Without a persistence helper the kernel has no backup/restore manager:
// leaving "Error" cannot load the configuration, so the reset refuses the
// transition instead of reaching for a manager that does not exist.
TEST(GlobalStm, LeavingErrorWithoutBackupRestoreManagerIsRefused) {
  ObservedStm stm(nullptr);
  motion::core::obj_manager::ObjectManager objects(&stm);
  ASSERT_TRUE(StateTransitionJobs::addCallbacks(
      &stm, &objects, [] { return static_cast<motion::core::cfg::IBackupRestoreMgr*>(nullptr); }, nullptr,
      {}));
  // Called directly, the reset shows the load error itself; through the state machine the same
  // failure appears as STM_REFUSED.
  EXPECT_EQ(StateTransitionJobs::resetMotionSystem(&objects, nullptr), STJ_ERR_LOAD);
  ASSERT_EQ(stm.requestSwitchToState(STATE_ERROR), STM_OK);
  // Without these callbacks the machine takes this edge, as the request table shows, so the
  // refusal comes from the registered jobs.
  EXPECT_EQ(stm.requestSwitchToState(STATE_CONFIGURATION), STM_REFUSED);
  EXPECT_EQ(stm.getState(), STATE_ERROR);
}

// The request trace carries the execution tick of the system the machine
// was built for, read at the request.
class TickExecute : public motion::core::IExecute {
 public:
  motion::core::MotionResult init(motion::core::ISystem*, bool, unsigned int) override { return 0; }
  motion::core::MotionResult run() override { return 0; }
  motion::core::MotionResult singleCycle() override { return 0; }
  motion::core::MotionResult stop() override { return 0; }
  void wakeup() override {}
  std::uint64_t getSysExecTick() const override { return tick; }
  const motion::core::seq_manager::CalculationOrder* getExecutionSequence() const override { return nullptr; }
  void markForResort() override {}
  motion::core::MotionResult bootupInit() override { return 0; }
  motion::core::MotionResult determineState() override { return 0; }
  motion::core::MotionResult valueGeneration() override { return 0; }
  // Public so that the test can move the tick on between requests.
  std::uint64_t tick = 0;
};

// A system that has no execute object until the test sets one.
class TickSystem : public kernel_test::NullSystem {
 public:
  motion::core::IExecute* getExecute() override { return execute; }
  motion::core::IExecute* execute = nullptr;
};

TEST(GlobalStm, RequestTraceCarriesTheSystemsExecutionTick) {
  using motion::core::DebugTrace;
  movtest::TraceRecorder trace;
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  DebugTrace::setGTrace(&trace);
  TickExecute execute;
  execute.tick = 4711;
  TickSystem system;
  ObservedStm stm(&system);
  // The system has no execute object yet, so the trace must show tick 0 and not the 4711 already
  // set above.
  ASSERT_EQ(stm.requestSwitchToState(STATE_RUNNING), STM_OK);
  system.execute = &execute;
  // Changed after the machine was built: 4712 in the second trace proves that the tick is not
  // taken at construction.
  execute.tick = 4712;
  ASSERT_EQ(stm.requestSwitchToState(STATE_CONFIGURATION), STM_OK);
  // The recorder is local to this test, so the global trace must stop pointing to it before the
  // test ends.
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  EXPECT_TRUE(trace.contains("Global state machine transition to state Running requested at tick time 0. "
                             "Previous state=Booting. New state after transition=Running."));
  EXPECT_TRUE(trace.contains("Global state machine transition to state Configuration requested at tick time 4712. "
                             "Previous state=Running. New state after transition=Configuration."));
}

}  // namespace
