// The scheduler state manager against the runtime, scheduler and system
// handler stand-ins in step mode: the switch hand-over to hook 20, start-up
// and exit, the wait state, the state check for other components.

#include <atomic>
#include <cstring>
#include <thread>

#include "flatbuffers/flatbuffers.h"
#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "plc/system/plc_system_c.h"
#include "plc/system/sched_callables.h"
#include "plcrt/sim.h"
#include "sched_tables_generated.h"
#include "test_support.h"

namespace plc::system::test {
namespace {

namespace cs = common::scheduler;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

// Every call reaches the same manager, so its state and its scheduler pointer carry over from one
// test to the next.
CmpCxSchedStateMgr* manager() { return CmpCxSchedStateMgr::getInstance(); }

// Starts a switch and also polls it: the first call usually answers IN_PROCESS, and repeating it
// with the same type after hook 20 has run fetches the result.
cs::SchedEventResponse execute(cs::SchedEventType type) {
  return manager()->switchPlc(type, cs::SCHED_EVENT_PHASE_EXECUTE);
}

// Denies the start of applications whose name begins with "Bad".
void denyBad(EventParam* param) {
  auto* deny = static_cast<EVTPARAM_CmpAppDenyStart*>(param->pParameter);
  // Only a matching name sets the flag; for other applications it is left as it was, so a denial
  // from elsewhere would stand.
  if (deny != nullptr && deny->pApp != nullptr && std::strncmp(deny->pApp->szName, "Bad", 3) == 0) deny->bDeny = 1;
}

// Starts the runtime but leaves start-up pending, so that a test can choose whether its first
// request comes before or after the first hook 20.
class SwitchTest : public PlcRuntimeTest {
 protected:
  void SetUp() override {
    PlcRuntimeTest::SetUp();
    startPlc();
  }
  // Ends the start-up: the first hook 20.
  void finishStartup() { ASSERT_EQ(plcrt::Sim::step(1), ERR_OK); }
};

// Follows one request through its whole life: BEGIN is answered at once, EXECUTE stays IN_PROCESS
// until a step runs hook 20, and the next EXECUTE collects the result.
TEST_F(SwitchTest, OperatingAnswersInProcessUntilHook20HasStartedEveryApplication) {
  finishStartup();
  download(appJson("A"));
  download(appJson("B"));
  EXPECT_EQ(manager()->switchPlc(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_BEGIN),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
  // Asking again does no work by itself: without a step in between the answer stays the same and A
  // is still stopped.
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
  EXPECT_EQ(appState("A"), AS_STOP);
  // One step is enough for both applications; they are not spread over several cycles.
  ASSERT_EQ(plcrt::Sim::step(1), ERR_OK);
  EXPECT_EQ(appState("A"), AS_RUN);
  EXPECT_EQ(appState("B"), AS_RUN);
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(manager()->switchPlc(cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_PHASE_END),
            cs::SCHED_EVENT_RESPONSE_OKAY);
  // OPERATING lets the PLC run.
  EXPECT_EQ(CmpCxSchedStateCheckSchedState(nullptr, nullptr, nullptr, 0), ERR_OK);
  EXPECT_TRUE(journal.contains("Application 'A' started"));
}

// "Bad" is downloaded between two good applications, so C running proves that the start loop goes
// on after a failure, while the overall answer still reports it.
TEST_F(SwitchTest, OneFailingStartGivesErrorWhileTheOthersStillStart) {
  finishStartup();
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE event = EventOpen(EVT_DenyStart, PLC_CMPID_APP, &result);
  ASSERT_EQ(EventRegisterCallbackFunction(event, &denyBad, 0), ERR_OK);
  download(appJson("A"));
  download(appJson("Bad"));
  download(appJson("C"));
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
  ASSERT_EQ(plcrt::Sim::step(1), ERR_OK);
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_ERROR);
  EXPECT_EQ(appState("A"), AS_RUN);
  EXPECT_EQ(appState("Bad"), AS_STOP);
  EXPECT_EQ(appState("C"), AS_RUN);
  EXPECT_TRUE(journal.contains("Failed to start application 'Bad' (39)"));
  // The callback is taken off before the handle is closed, as the handle is needed to name the
  // event.
  EventUnregisterCallbackFunction(event, &denyBad);
  EventClose(event);
}

// Each round first brings the applications back to RUN, because a stop could not be observed on
// applications that are already stopped.
TEST_F(SwitchTest, SetupServiceAndExitStopAllAndCheckEachState) {
  finishStartup();
  download(appJson("A"));
  download(appJson("B"));
  for (cs::SchedEventType type :
       {cs::SCHED_EVENT_SWITCH_TO_SETUP, cs::SCHED_EVENT_SWITCH_TO_SERVICE, cs::SCHED_EVENT_SWITCH_TO_EXIT}) {
    SCOPED_TRACE("event type " + std::to_string(type));
    EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
    ASSERT_EQ(plcrt::Sim::step(1), ERR_OK);
    ASSERT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_OKAY);
    ASSERT_EQ(appState("A"), AS_RUN);
    // Clearing here makes the STOP messages below belong to this round's stop and not to an
    // earlier one.
    journal.clear();
    EXPECT_EQ(execute(type), cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
    // The request alone must not stop anything; the stop is left to hook 20 in the next step.
    EXPECT_EQ(appState("A"), AS_RUN);
    ASSERT_EQ(plcrt::Sim::step(1), ERR_OK);
    EXPECT_EQ(execute(type), cs::SCHED_EVENT_RESPONSE_OKAY);
    EXPECT_EQ(appState("A"), AS_STOP);
    EXPECT_EQ(appState("B"), AS_STOP);
    EXPECT_TRUE(journal.contains("Application 'A' is in STOP"));
    EXPECT_TRUE(journal.contains("Application 'B' is in STOP"));
    // Only SERVICE keeps the PLC from running.
    EXPECT_EQ(CmpCxSchedStateCheckSchedState(nullptr, nullptr, nullptr, 0),
              type == cs::SCHED_EVENT_SWITCH_TO_SERVICE ? ERR_OPERATION_DENIED : ERR_OK);
  }
}

// Before the first hook 20 a request is only recorded. The second ask drops the pending request
// and answers OKAY although A has not started, but the recorded OPERATING state remains, and the
// end of start-up acts on it.
TEST_F(SwitchTest, SwitchWhileStartupPendingIsRecordedAndAppliedAtTheFirstHook20) {
  download(appJson("A"));
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
  // Asked again before the end of start-up: dropped.
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(appState("A"), AS_STOP);
  // The manager counts as active only from the first hook 20 on, not from the start of the
  // runtime.
  EXPECT_FALSE(manager()->active());
  finishStartup();
  EXPECT_TRUE(manager()->active());
  EXPECT_EQ(appState("A"), AS_RUN);
  EXPECT_TRUE(journal.contains("Switch PLC to 'RUN' as scheduler state is already 'OPERATING'"));
}

// Here nobody asks a second time, so the request survives start-up and the same hook 20 that ends
// it also executes the request.
TEST_F(SwitchTest, RequestStillPendingAtTheEndOfStartupIsExecutedByTheFirstHook20) {
  download(appJson("A"));
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_SETUP), cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
  finishStartup();
  // This answer is the real proof: A was never started, so its STOP state alone would not show
  // that the request was executed.
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_SETUP), cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(appState("A"), AS_STOP);
}

// Covers a request that hook 20 can no longer serve: its caller gets one ERROR, and later switches
// are answered at once so that the scheduler does not wait for a stopped runtime.
TEST_F(SwitchTest, AfterExitCommSwitchesAnswerOkayAndAnEarlierOperatingRequestAnswersError) {
  finishStartup();
  download(appJson("A"));
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
  // The hook is called directly, before any step, so the request is still pending when
  // communication ends.
  manager()->cdsHookFunction(CH_EXIT_COMM);
  EXPECT_FALSE(manager()->active());
  // This call fetches the outcome of the abandoned request. The loop below asks for the same type
  // again and gets OKAY, which shows that the error is delivered only once.
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_ERROR);
  for (cs::SchedEventType type : {cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_SWITCH_TO_SETUP}) {
    EXPECT_EQ(execute(type), cs::SCHED_EVENT_RESPONSE_OKAY);
  }
  // A further hook 20 must not revive the abandoned start.
  ASSERT_EQ(plcrt::Sim::step(1), ERR_OK);
  EXPECT_EQ(appState("A"), AS_STOP);
}

// Here the scheduler drives the callables itself instead of the test calling the manager, so the
// registration, the switch phases and the component states are checked together.
TEST_F(SwitchTest, EndToEndTheApplicationsFollowTheSchedulerAndTheirComponentsTheState) {
  finishStartup();
  download(appJson("A"));
  // Each downloaded application appears to the system handler as a component named "plc.app." plus
  // its name.
  EXPECT_EQ(handler->components(), std::vector<std::string>{"plc.app.A"});
  handler->bundlesStarted();
  // The scheduler brings the callable up to its state step by step.
  ASSERT_TRUE(cycleUntil([&] {
    return scheduler->getState() == cs::SCHED_STATE_OPERATING && !scheduler->switchPending();
  }));
  EXPECT_EQ(appState("A"), AS_RUN);
  // The component reads 3 while the application runs and 2 after the change to SETUP has stopped
  // it.
  EXPECT_EQ(handler->componentState("plc.app.A"), 3u);
  EXPECT_TRUE(journal.contains("SCHED_EVENT_SWITCH_TO_OPERATING, SCHED_EVENT_PHASE_EXECUTE, SCHED_EVENT_RESP_IN_PROCESS"));
  ASSERT_EQ(handler->requestState(cs::SCHED_STATE_SETUP), cs::SCHED_S_OK);
  ASSERT_TRUE(cycleUntil([&] {
    return scheduler->getState() == cs::SCHED_STATE_SETUP && !scheduler->switchPending();
  }));
  EXPECT_EQ(appState("A"), AS_STOP);
  EXPECT_EQ(handler->componentState("plc.app.A"), 2u);
  // The assertion ends the test on an empty result, so the next line can dereference it.
  ASSERT_TRUE(scheduler->lastSwitch().has_value());
  EXPECT_EQ(scheduler->lastSwitch()->result, cs::SCHED_S_OK);
}

// Polls from one thread while the other runs hook 20, as a check that the hand-over between them
// neither loses a request nor mixes up answers.
TEST_F(SwitchTest, SwitchesFromTheSchedulerThreadWhileHook20Runs) {
  finishStartup();
  download(appJson("A"));
  download(appJson("B"));
  std::atomic<bool> done{false};
  // Failures are counted in an atomic and checked by the main thread after the join.
  std::atomic<int> failures{0};
  std::thread schedulerThread([&] {
    // Twenty rounds of two types make 40 switches, each polled to its final answer before the next
    // one starts.
    for (int round = 0; round < 20; ++round) {
      for (cs::SchedEventType type : {cs::SCHED_EVENT_SWITCH_TO_OPERATING, cs::SCHED_EVENT_SWITCH_TO_SETUP}) {
        cs::SchedEventResponse answer;
        while ((answer = execute(type)) == cs::SCHED_EVENT_RESPONSE_IN_PROCESS) std::this_thread::yield();
        if (answer != cs::SCHED_EVENT_RESPONSE_OKAY) failures.fetch_add(1);
      }
    }
    // Set last, because the main thread stops stepping on it and any switch still in process would
    // then wait without end.
    done = true;
  });
  while (!done.load()) plcrt::Sim::step(1);
  // Joined only after the stepping loop: each switch needs hook 20, so joining earlier would block
  // both threads.
  schedulerThread.join();
  EXPECT_EQ(failures.load(), 0);
  // Every round ends with SETUP, so the applications are stopped at the end.
  EXPECT_EQ(appState("A"), AS_STOP);
}

// Runs inside hook 20's start of an application: the runtime begins to
// exit and the scheduler asks again, which drops the request.
std::atomic<int> g_droppedAnswer{-1};
void exitWhileStarting(EventParam*) {
  // The value -1 means that no answer has been taken yet; once there is one, later start events
  // return without doing anything.
  if (g_droppedAnswer.load() != -1) return;
  // The order matters: the exit has to come first, so that the following call finds a request that
  // is being executed but can no longer be waited for.
  manager()->cdsHookFunction(CH_EXIT_COMM);
  g_droppedAnswer = execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING);
}

// The result of a request the scheduler dropped while hook 20 ran it is not
// kept as an answer: the next switch after a restart is executed, not
// answered with the old result.
TEST_F(SwitchTest, ARequestDroppedWhileHook20RunsItLeavesNoAnswerForTheNextSwitch) {
  finishStartup();
  download(appJson("A"));
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE event = EventOpen(EVT_DenyStart, PLC_CMPID_APP, &result);
  // The deny event serves only as a way into the middle of the start. The callback leaves the deny
  // flag alone, so the start itself goes through.
  ASSERT_EQ(EventRegisterCallbackFunction(event, &exitWhileStarting, 0), ERR_OK);
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_OPERATING), cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
  ASSERT_EQ(plcrt::Sim::step(1), ERR_OK);
  EventUnregisterCallbackFunction(event, &exitWhileStarting);
  EventClose(event);
  // The nested call already delivered the outcome of the request, so nothing may be left over from
  // it.
  EXPECT_EQ(g_droppedAnswer.load(), cs::SCHED_EVENT_RESPONSE_ERROR);
  // The exit did not undo the start that was under way; A has to be running for the stop below to
  // mean anything.
  ASSERT_EQ(appState("A"), AS_RUN);

  // Initialises the manager again; the step after it is the first hook 20 of the new start-up and
  // makes the manager active.
  manager()->cdsHookFunction(CH_INIT);
  ASSERT_EQ(plcrt::Sim::step(1), ERR_OK);
  // The decisive check: a leftover result would be returned here at once, and A would go on
  // running although the scheduler was told the switch was over.
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_SETUP), cs::SCHED_EVENT_RESPONSE_IN_PROCESS);
  EXPECT_EQ(appState("A"), AS_RUN);
  ASSERT_EQ(plcrt::Sim::step(1), ERR_OK);
  EXPECT_EQ(execute(cs::SCHED_EVENT_SWITCH_TO_SETUP), cs::SCHED_EVENT_RESPONSE_OKAY);
  EXPECT_EQ(appState("A"), AS_STOP);
}

// Uses the base fixture on purpose, as SwitchTest would already have started the PLC and the wait
// state could not be seen holding the scheduler back.
TEST_F(PlcRuntimeTest, WaitStateKeepsTheSchedulerInServiceUntilInitFinished) {
  // The scheduler has to be set before the registration, which otherwise only traces that no
  // service is available.
  manager()->setSchedulerService(scheduler.get());
  manager()->registerSchedulerWaitState();
  EXPECT_EQ(scheduler->waitStateComponents(cs::SCHED_STATE_SERVICE), std::vector<std::string>{"PLC"});
  handler->bundlesStarted();
  // Without the wait state these steps would give the scheduler ample time to leave SERVICE.
  for (int i = 0; i < 300; ++i) scheduler->step(1);
  EXPECT_EQ(scheduler->getState(), cs::SCHED_STATE_SERVICE);
  // Starting the PLC finishes its initialisation and removes the wait state; only then can the
  // scheduler go on to OPERATING.
  startPlc();
  EXPECT_TRUE(scheduler->waitStateComponents(cs::SCHED_STATE_SERVICE).empty());
  EXPECT_TRUE(journal.contains("SUCCESS: Waitstate unregistered."));
  ASSERT_TRUE(cycleUntil([&] {
    return scheduler->getState() == cs::SCHED_STATE_OPERATING && !scheduler->switchPending();
  }));
}

// Answers of a scheduler that can be told what to answer.
class ScriptedScheduler : public cs::IScheduler4 {
 public:
  cs::SchedStatus registerCallableFactory(const std::shared_ptr<cs::ICallableFactory>&, const std::string&) override {
    // Registering and unregistering share this counter, so a test resets it between the two to
    // count the attempts of one operation.
    ++registrations;
    return factoryAnswer;
  }
  cs::SchedStatus unregisterCallableFactory(const std::shared_ptr<cs::ICallableFactory>&, bool) override {
    ++registrations;
    return factoryAnswer;
  }
  cs::SchedStatus registerWaitStateComponent(cs::SchedState, const std::string&, uint64_t) override {
    return waitStateAnswer();
  }
  cs::SchedStatus unregisterWaitStateComponent(cs::SchedState, const std::string&) override {
    return waitStateAnswer();
  }
  // The first blockedCalls calls answer SCHED_E_WOULD_BLOCK.
  cs::SchedStatus waitStateAnswer() {
    // The counter rises before the comparison: with blockedCalls at 4, calls 1 to 4 are blocked
    // and call 5 gets waitAnswer.
    return ++waitCalls <= blockedCalls ? cs::SCHED_E_WOULD_BLOCK : waitAnswer;
  }
  // Compared with all wait calls so far, not only those of the next operation, so waitCalls has to
  // be set back to 0 before a new number is used.
  int blockedCalls = 0;
  cs::SchedStatus factoryAnswer = cs::SCHED_S_OK;
  cs::SchedStatus waitAnswer = cs::SCHED_S_OK;
  int registrations = 0;
  int waitCalls = 0;
};

// A lock timeout is tried five times in all and then returned to the caller; other failures are
// returned after the first attempt.
TEST(SchedStateMgr, FactoryRegistrationGivesUpAfterFiveLockTimeouts) {
  JournalCapture journal;
  ScriptedScheduler scheduler;
  scheduler.factoryAnswer = cs::SCHED_E_LOCK_TIMEOUT;
  manager()->setSchedulerService(&scheduler);
  auto factory = std::make_shared<CallableFactorySchedState>();
  EXPECT_EQ(manager()->registerCallableFactory(factory, "plc-sched-state"), cs::SCHED_E_LOCK_TIMEOUT);
  EXPECT_EQ(scheduler.registrations, 5);
  EXPECT_TRUE(journal.contains("Can't register callable factory 'plc-sched-state'! (SCHED_E_LOCK_TIMEOUT)"));
  scheduler.registrations = 0;
  // A status outside the known names must come back unchanged, be traced as unknown and not be
  // tried again.
  scheduler.factoryAnswer = static_cast<cs::SchedStatus>(99);
  EXPECT_EQ(manager()->unregisterCallableFactory(factory, "plc-sched-state"), 99);
  EXPECT_EQ(scheduler.registrations, 1);
  EXPECT_TRUE(journal.contains("Can't unregister callable factory 'plc-sched-state'! (unknown SchedStatus)"));
  EXPECT_EQ(manager()->unregisterCallableFactory(nullptr, "x"), cs::SCHED_E_ERROR);
  EXPECT_TRUE(journal.contains("Callable factory not available"));
  // The manager keeps a plain pointer to a scheduler that lives on this test's stack, so it is
  // cleared before the test ends.
  manager()->setSchedulerService(nullptr);
  // Without a scheduler a direct registration is refused, not sent nowhere;
  // its status is the answer.
  journal.clear();
  EXPECT_EQ(manager()->registerCallableFactory(factory, "plc-sched-state"), cs::SCHED_E_ERROR);
  EXPECT_FALSE(journal.contains("Scheduler service not available"));
  EXPECT_FALSE(journal.contains("register callable factory"));
  // Still the one call from before: neither the null factory nor the registration without a
  // scheduler got through to it.
  EXPECT_EQ(scheduler.registrations, 1);
}

TEST(SchedStateMgr, WaitStateAnswersAreTracedAndWouldBlockIsRetriedUntilTheSchedulerAnswers) {
  JournalCapture journal;
  // Relies on earlier tests having left no scheduler in the shared manager.
  manager()->registerSchedulerWaitState();
  EXPECT_TRUE(journal.contains("Scheduler service not available"));
  ScriptedScheduler scheduler;
  manager()->setSchedulerService(&scheduler);
  // Without a limit set, a blocked scheduler is asked again until it answers.
  scheduler.blockedCalls = 4;
  journal.clear();
  manager()->registerSchedulerWaitState();
  // Four blocked calls and the one that is answered make five.
  EXPECT_EQ(scheduler.waitCalls, 5);
  EXPECT_TRUE(journal.contains("SUCCESS: Waitstate registered."));
  // A blocked call is a reason to ask again and must not be traced as an unknown failure.
  EXPECT_FALSE(journal.contains("Unhandled error."));
  // From here on no call is blocked, whatever waitCalls has reached, and each one returns
  // waitAnswer.
  scheduler.blockedCalls = 0;
  struct Case {
    cs::SchedStatus answer;
    const char* text;
  };
  for (const Case& c : {Case{cs::SCHED_S_OK, "SUCCESS: Waitstate registered."},
                        Case{cs::SCHED_E_INVALID_ARGUMENTS, "DETAIL: Empty name or invalid identifier."},
                        Case{cs::SCHED_E_ALREADY_EXISTS, "DETAIL: Unique identifier already registered for this state."},
                        Case{cs::SCHED_E_INVALID_OP_MODE, "DETAIL: Invalid state."},
                        Case{cs::SCHED_E_SYSTEM, "DETAIL: Unhandled error."}}) {
    scheduler.waitAnswer = c.answer;
    // Cleared for each case, so that a text from the case before cannot satisfy the check.
    journal.clear();
    manager()->registerSchedulerWaitState();
    EXPECT_TRUE(journal.contains(c.text)) << c.text;
  }
  // The unregistration: blocked calls are asked again, then its own texts.
  scheduler.waitAnswer = cs::SCHED_S_OK;
  // Without this reset the count from the registrations would already exceed 3 and no call would
  // be blocked.
  scheduler.waitCalls = 0;
  scheduler.blockedCalls = 3;
  journal.clear();
  manager()->unregisterSchedulerWaitState();
  EXPECT_EQ(scheduler.waitCalls, 4);
  // Every blocked attempt leaves its own line: three for the three blocked calls, none for the
  // fourth.
  EXPECT_EQ(journal.count("Failed to unregister a component on a waitstate. DETAIL: Timeout on access, please retry!"),
            3u);
  EXPECT_TRUE(journal.contains("SUCCESS: Waitstate unregistered."));
  scheduler.blockedCalls = 0;
  // The same status means something else here than at registration: invalid arguments are traced
  // as an identifier that was not found. The last case checks the full sentence, as its detail
  // text is shared with the registration.
  for (const Case& c :
       {Case{cs::SCHED_E_INVALID_ARGUMENTS, "DETAIL: Unique identifier not found for this operating state."},
        Case{cs::SCHED_E_INVALID_OP_MODE, "DETAIL: No waitstate found for this operating state."},
        Case{cs::SCHED_E_SYSTEM, "Failed to unregister a component on a waitstate. DETAIL: Unhandled error."}}) {
    scheduler.waitAnswer = c.answer;
    journal.clear();
    manager()->unregisterSchedulerWaitState();
    EXPECT_TRUE(journal.contains(c.text)) << c.text;
  }
  manager()->setSchedulerService(nullptr);
}

TEST(SchedStateMgr, EntryWritesIdAndFunctionsAndExportNeedsTheRegistration) {
  PlcComponentEntry entry{};
  // Filled with a non-null pointer that is not called, so that the null expected below can only
  // come from the entry function.
  entry.pfCreateInstance = reinterpret_cast<PF_CREATE_INSTANCE>(&CMCreateInstance);
  ASSERT_EQ(cmp_cx_sched_state_mgr__Entry(&entry), ERR_OK);
  EXPECT_EQ(entry.cmpId, CMP_CX_SCHED_STATE_MGR_ID);
  EXPECT_EQ(entry.pfCreateInstance, nullptr);
  EXPECT_EQ(entry.pfDeleteInstance, nullptr);
  ASSERT_NE(entry.pfGetVersion, nullptr);
  EXPECT_EQ(entry.pfGetVersion(), CMP_CX_SCHED_STATE_MGR_VERSION);
  EXPECT_EQ(entry.pfImportFunctions(), ERR_OK);
  // The component has not been registered with a runtime in this test, so exporting fails while
  // importing succeeds.
  EXPECT_EQ(entry.pfExportFunctions(), ERR_NOTINITIALIZED);
  // A hook number the component does not handle is accepted and not reported as an error.
  EXPECT_EQ(entry.pfHookFunction(999, 0, 0), ERR_OK);
}

// The runtime hands the record in; without one there is nothing to fill
// and the component tells the runtime so.
TEST(SchedStateMgr, ANullEntryRecordIsRefusedAndWritesNothing) {
  EXPECT_EQ(cmp_cx_sched_state_mgr__Entry(nullptr), ERR_PARAMETER);
  // A refused call must not spoil the next one. The record starts zeroed, so the id found in it
  // was written by this call.
  PlcComponentEntry entry{};
  EXPECT_EQ(cmp_cx_sched_state_mgr__Entry(&entry), ERR_OK);
  EXPECT_EQ(entry.cmpId, CMP_CX_SCHED_STATE_MGR_ID);
}

TEST(SchedStateMgr, CheckSchedStateDeniesOnlyInServiceAndWritesInsideTheBuffer) {
  // The sevens and the 'x' characters are markers: whatever the check does not write keeps them.
  RTS_UI32 mainCode = 7;
  RTS_UI32 detailed = 7;
  char text[4] = {'x', 'x', 'x', 'x'};
  manager()->switchPlc(cs::SCHED_EVENT_SWITCH_TO_SETUP, cs::SCHED_EVENT_PHASE_EXECUTE);
  EXPECT_EQ(CmpCxSchedStateCheckSchedState(&mainCode, &detailed, text, 4), ERR_OK);
  EXPECT_EQ(mainCode, 7u);
  EXPECT_EQ(text[0], 'x');
  // No hook 20 runs in this test, so the check has to follow the requested state and not the
  // finished switch.
  manager()->switchPlc(cs::SCHED_EVENT_SWITCH_TO_SERVICE, cs::SCHED_EVENT_PHASE_EXECUTE);
  EXPECT_EQ(CmpCxSchedStateCheckSchedState(nullptr, nullptr, nullptr, 0), ERR_OPERATION_DENIED);
  // A buffer with no room is left untouched even though its pointer is valid, and a negative
  // length is not taken for a large one.
  for (RTS_I32 length : {0, -1}) {
    EXPECT_EQ(CmpCxSchedStateCheckSchedState(nullptr, nullptr, text, length), ERR_OPERATION_DENIED);
    EXPECT_EQ(text[0], 'x');
  }
  // Length 1 leaves room for the terminator only: the text is cut to an empty string and the
  // second character keeps its marker.
  EXPECT_EQ(CmpCxSchedStateCheckSchedState(&mainCode, &detailed, text, 1), ERR_OPERATION_DENIED);
  EXPECT_EQ(mainCode, SCHED_STATE_DIAG_MAIN);
  EXPECT_EQ(detailed, SCHED_STATE_DIAG_DETAILED);
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(text[1], 'x');
}

TEST(SchedStateMgr, SchedStateCallableAnswersEveryEventTypeAndPhase) {
  JournalCapture journal;
  CallableSchedState callable;
  // Plain integers let the table hold types and phases outside the enumerations, which the
  // callable must answer as well.
  struct Case {
    int32_t type;
    int32_t phase;
    cs::SchedEventResponse answer;
  };
  for (const Case& c : {Case{0, 2, cs::SCHED_EVENT_RESPONSE_OKAY}, Case{1, 2, cs::SCHED_EVENT_RESPONSE_ERROR},
                        Case{2, 2, cs::SCHED_EVENT_RESPONSE_ERROR}, Case{4, 2, cs::SCHED_EVENT_RESPONSE_OKAY},
                        Case{9, 2, cs::SCHED_EVENT_RESPONSE_ERROR}, Case{6, 1, cs::SCHED_EVENT_RESPONSE_OKAY},
                        Case{7, 3, cs::SCHED_EVENT_RESPONSE_OKAY}, Case{8, 0, cs::SCHED_EVENT_RESPONSE_ERROR},
                        Case{3, 7, cs::SCHED_EVENT_RESPONSE_ERROR}}) {
    // A fresh variant for each case keeps one call's data out of the next.
    Variant data;
    EXPECT_EQ(callable.execute(static_cast<cs::SchedEventType>(c.type), static_cast<cs::SchedEventPhase>(c.phase), data),
              c.answer)
        << c.type << "/" << c.phase;
  }
  EXPECT_TRUE(journal.contains("SCHED_EVENT_SWITCH_TO_EXIT, Unknown eventPhase, SCHED_EVENT_RESP_ERROR"));
  for (int32_t phase : {0, 1, 2, 3}) {
    Variant data;
    // The string stands for old content, which the callable has to replace with its FlatBuffer.
    data.setValue(std::string("before"));
    EXPECT_EQ(callable.execute(cs::SCHED_EVENT_GET_CURRENT_STATE, static_cast<cs::SchedEventPhase>(phase), data),
              cs::SCHED_EVENT_RESPONSE_OKAY);
    ASSERT_EQ(data.getType(), VariantType::FLATBUFFERS);
    const uint8_t expected[12] = {8, 0, 0, 0, 4, 0, 4, 0, 4, 0, 0, 0};
    // The size is asserted first, so the comparison below stays inside the payload.
    ASSERT_EQ(data.getSize(), 12u);
    EXPECT_EQ(std::memcmp(data.getData(), expected, 12), 0);
    // The variant has to own its bytes, as the buffer they were built in may be gone once execute
    // has returned.
    EXPECT_FALSE(data.isNotOwned());
  }
}

TEST(SchedStateMgr, SchedStateFactoryHoldsOneCallableAndProposesItsConfiguration) {
  JournalCapture journal;
  CallableFactorySchedState factory;
  // Nothing kept: an empty callable is the kept one.
  EXPECT_EQ(factory.destroyCallable(nullptr), cs::SCHED_S_OK);
  auto first = factory.createCallable(Variant());
  ASSERT_NE(first, nullptr);
  // While the first callable is kept, a second creation gives null instead of replacing it.
  EXPECT_EQ(factory.createCallable(Variant()), nullptr);
  EXPECT_TRUE(journal.contains("Callable is already created"));
  journal.clear();
  EXPECT_EQ(factory.destroyCallable(nullptr), cs::SCHED_E_ERROR);
  EXPECT_TRUE(journal.contains("Unknown callable"));
  journal.clear();
  // The factory compares identity, not type: another object of the same class is refused and the
  // kept one stays.
  EXPECT_EQ(factory.destroyCallable(std::make_shared<CallableSchedState>()), cs::SCHED_E_ERROR);
  EXPECT_TRUE(journal.contains("Unknown callable"));
  EXPECT_EQ(factory.destroyCallable(first), cs::SCHED_S_OK);
  // Destroying the kept callable frees the place for a new one.
  EXPECT_NE(factory.createCallable(Variant()), nullptr);

  // The lists are filled beforehand to show that the factory replaces their contents and does not
  // append.
  std::vector<std::string> arguments{"left", "over"};
  EXPECT_EQ(factory.getCallableArguments(arguments), cs::SCHED_S_OK);
  EXPECT_TRUE(arguments.empty());
  std::vector<std::string> description{"old"};
  factory.getFactoryDescription(description);
  ASSERT_EQ(description.size(), 4u);
  EXPECT_EQ(description[1], "@origin PLC");
  EXPECT_EQ(description[3], "@note It is automatically generated. Do not modify!");

  Variant configurations;
  factory.getCallableConfigurations(configurations);
  ASSERT_EQ(configurations.getType(), VariantType::FLATBUFFERS);
  // Verified before GetRoot, which only casts the bytes and would follow bad offsets.
  ASSERT_EQ(configurations.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
    return verifier.VerifyBuffer<cs::fbs::CallableConfigurations>(nullptr);
  }), comm::datalayer::DL_OK);
  const auto* root = flatbuffers::GetRoot<cs::fbs::CallableConfigurations>(configurations.getData());
  ASSERT_EQ(root->callables()->size(), 1u);
  const auto* config = root->callables()->Get(0);
  EXPECT_EQ(config->name()->str(), "PlcNotifySchedState");
  EXPECT_EQ(config->kind(), 1);
  // Null means the field is absent from the buffer, so the proposal sets no task, arguments or
  // sync points.
  EXPECT_EQ(config->task(), nullptr);
  EXPECT_EQ(config->arguments(), nullptr);
  EXPECT_EQ(config->syncPoints(), nullptr);
}

// The scheduler creates and destroys from threads of its own: two creations
// at the same moment give one callable, never two.
TEST(SchedStateMgr, SchedStateFactoryGivesOneCallableToCreationsAtTheSameMoment) {
  JournalCapture journal;
  CallableFactorySchedState factory;
  // A race seldom shows in a single try, so it is repeated with the same factory.
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> ready{0};
    // Each thread writes only its own slot, and the slots are read after both joins, so they need
    // no lock.
    std::shared_ptr<cs::ICallable> made[2];
    auto create = [&](int i) {
      ready.fetch_add(1);
      // Each thread waits until both have counted in, which brings the two creations as close
      // together as possible.
      while (ready.load() < 2) {
      }
      made[i] = factory.createCallable(Variant());
    };
    std::thread first(create, 0);
    std::thread second(create, 1);
    first.join();
    second.join();
    // Adds the two comparisons as 0 or 1: a sum of 2 would be two callables, 0 would mean that
    // both were refused.
    ASSERT_EQ((made[0] != nullptr) + (made[1] != nullptr), 1) << "round " << round;
    // Gives back whichever callable was made, so that the next round starts with an empty factory.
    EXPECT_EQ(factory.destroyCallable(made[0] != nullptr ? made[0] : made[1]), cs::SCHED_S_OK);
  }
}

}  // namespace
}  // namespace plc::system::test
