// The scheduler in step mode with toy callables: cycle order from sync
// points, the switch protocol, wait states, late callables, bad input.

#include "platform/sched/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "toy_callables.h"

namespace {

using namespace platform::sched;
namespace cs = common::scheduler;
using toy::Config;
using toy::Log;

// Collects the scheduler's trace lines so that a test can look for a message. The list is held by
// shared pointer because the scheduler keeps the sink beyond the call to options().
struct Traced {
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
  Options options(Options base = {}) {
    // The sink captures this copy of the pointer and not the Traced object, so it stays valid even
    // if the object goes before the scheduler does. Options made by several calls all write to the
    // same list.
    auto sink = lines;
    base.trace = [sink](TraceKind, const std::string& text) { sink->push_back(text); };
    return base;
  }
  bool has(const std::string& part) const {
    for (auto& line : *lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

// Shared ground for the step-mode tests: the test's own thread moves time on with step(), then
// compares what the toy callables logged. Tests that loop over cases make a log of their own for
// each case, so that lines of one case cannot satisfy the next.
class SchedulerTest : public ::testing::Test {
 protected:
  std::shared_ptr<toy::Factory> addFactory(Scheduler& s, const std::string& name, std::vector<Config> configs) {
    auto factory = std::make_shared<toy::Factory>(log, std::move(configs));
    // A refused registration is noted but does not end the test, because an ASSERT cannot be used
    // in a function that returns a value. Tests that need a script build the factory by hand, as
    // the script is set before the registration.
    EXPECT_EQ(s.registerCallableFactory(factory, name), cs::SCHED_S_OK);
    return factory;
  }
  // Ticks in the order they ran in the last cycle of the task.
  static std::vector<std::string> tickOrder(const Log& log) {
    // Takes the ticks of the whole log, so the result is a single cycle just when the caller has
    // stepped through one cycle with ticks.
    std::vector<std::string> order;
    // The last five characters are compared with ":TICK" and cut off: "cyclic:TICK" gives
    // "cyclic". The length test comes first, as size() - 5 would wrap around on a shorter line.
    for (auto& line : log.with(""))
      if (line.size() > 5 && line.compare(line.size() - 5, 5, ":TICK") == 0) order.push_back(line.substr(0, line.size() - 5));
    return order;
  }
  // The fixture's members outlive the Scheduler that a test makes in its body, so anything logged
  // or traced while the scheduler goes down still has a place to go.
  Log log;
  Traced traced;
};

// The places of the fieldbus master, the axis profile, the motion kernel
// and the oscilloscope give the documented cycle whatever the order of
// registration.
TEST_F(SchedulerTest, SyncPointsGiveTheCycleOrder) {
  // The factories are registered in nearly the reverse of the order expected, so registration
  // order alone could not pass the test. In a Config the second field lists the points a callable
  // runs after, the third the points it runs before.
  Scheduler s(traced.options());
  auto osci = addFactory(s, "osciruntime",
                         {{"osciruntime",
                           {"oscilloscope-entry", "axisprofile-distribution-exit", "fieldbuses-exit", "motion-exit"},
                           {"oscilloscope-exit"}}});
  auto motion = addFactory(
      s, "motion",
      {{"determine-state",
        {"motion-entry", "motion-determine-state-entry", "axisprofile-adaption-exit", "fieldbuses-exit"},
        {"motion-determine-state-exit"}},
       {"value-generation",
        {"motion-value-generation-entry", "axisprofile-adaption-exit", "motion-determine-state-exit"},
        {"motion-exit", "motion-value-generation-exit"}}});
  auto axis = addFactory(s, "axisprofile",
                         {{"adaption", {"axisprofile-adaption-entry", "fieldbuses-exit"}, {"axisprofile-adaption-exit"}},
                          {"distribution", {"axisprofile-distribution-entry", "motion-exit"}, {"axisprofile-distribution-exit"}}});
  auto ecat = addFactory(s, "fieldbuses-ethercat-master-instances-ethercatmaster",
                         {{"cyclic",
                           {"fieldbuses-entry", "fieldbuses-ethercat-master-entry",
                            "fieldbuses-ethercat-master-instances-ethercatmaster-entry"},
                           {"fieldbuses-exit", "fieldbuses-ethercat-master-exit",
                            "fieldbuses-ethercat-master-instances-ethercatmaster-exit"}}});
  // Each factory is asked for every name and gives null for those it did not make. Ticks must be
  // switched on for logging here, or tickOrder() would find nothing.
  for (auto& f : {osci, motion, axis, ecat})
    for (auto& name : {"osciruntime", "determine-state", "value-generation", "adaption", "distribution", "cyclic"})
      if (auto c = f->created(name)) c->logTicks(true);
  s.step(4);  // task cycles at 0 ms (state query) and 2 ms (first ticks)
  // The chain runs through the exit points: cyclic leads to fieldbuses-exit, adaption to
  // axisprofile-adaption-exit, determine-state to motion-determine-state-exit, value-generation to
  // motion-exit, and distribution to axisprofile-distribution-exit, which osciruntime waits for.
  const std::vector<std::string> expected = {"cyclic", "adaption", "determine-state", "value-generation", "distribution",
                                             "osciruntime"};
  EXPECT_EQ(tickOrder(log), expected);
  auto tasks = s.tasks();
  // None of the configurations above names a task, so the callables of all four factories must
  // share one default task with a 2 ms cycle and the priority that "high" maps to.
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].name, "OrdixAutomation");
  EXPECT_EQ(tasks[0].cycleUs, 2000u);
  EXPECT_EQ(tasks[0].priority, 80);
  EXPECT_EQ(tasks[0].callables, expected);
}

TEST_F(SchedulerTest, TiesKeepRegistrationOrder) {
  Scheduler s(traced.options());
  // Here b and a have no sync points and keep their places. c must run after x and d before x, so
  // d moves ahead of c although it comes later in the list: b, a, d, c.
  auto f = addFactory(s, "f", {{"b", {}, {}}, {"a", {}, {}}, {"c", {"x"}, {}}, {"d", {}, {"x"}}});
  EXPECT_EQ(s.tasks()[0].callables, (std::vector<std::string>{"b", "a", "d", "c"}));
}

TEST_F(SchedulerTest, CallableClosingACycleIsRefused) {
  Scheduler s(traced.options());
  // first runs after y and before x, second after x and before y, so together they would have to
  // run before themselves. first is already placed when second is tried, and so second is the one
  // refused.
  auto f = addFactory(s, "f", {{"first", {"y"}, {"x"}}, {"second", {"x"}, {"y"}}});
  EXPECT_EQ(s.tasks()[0].callables, std::vector<std::string>{"first"});
  EXPECT_TRUE(traced.has("closes a cycle"));
  // It went back to its factory.
  EXPECT_EQ(log.with("destroy:"), std::vector<std::string>{"destroy:second"});
}

TEST_F(SchedulerTest, PriorityAndTriggerTexts) {
  struct Case {
    const char* text;
    // A name may carry an offset: "high+4" is 80 + 4 = 84 and "high-10" is 70. -1 marks a text
    // that gives no priority, among them a sign without a number, an unknown word, and "high+99",
    // which would come to 179.
    int priority;
  } priorities[] = {{"high", 80}, {"high+4", 84}, {"high-10", 70}, {"low", 20}, {"mid", 50},
                    {"high+", -1}, {"high+x", -1}, {"urgent", -1}, {"", -1}, {"high+99", -1}};
  for (auto& c : priorities) EXPECT_EQ(mapPriority(c.text), c.priority) << c.text;
  struct Trigger {
    const char* text;
    // Microseconds, with 0 for a text that gives no usable cycle, so a cycle of zero is refused
    // along with bad texts. 99999999 ms would be 99999999000 us, more than 32 bits hold, and must
    // give 0 instead of a wrapped value.
    uint32_t us;
  } triggers[] = {{"cyclic/ms/2", 2000}, {"cyclic/us/500", 500}, {"cyclic/ms/0", 0}, {"cyclic/s/1", 0},
                  {"cyclic/ms/", 0},     {"event/ms/2", 0},      {"cyclic/ms/2x", 0}, {"cyclic/ms/99999999", 0}};
  for (auto& c : triggers) EXPECT_EQ(parseTrigger(c.text), c.us) << c.text;
}

// ---- switches ----

TEST_F(SchedulerTest, SwitchRunsBeginExecuteEndOnceEach) {
  Scheduler s(traced.options());
  auto f = addFactory(s, "f", {{"a", {}, {}}, {"b", {}, {}}});
  s.step(2);
  // The first two steps let the callables answer the state query. Clearing the log afterwards
  // leaves just the lines of the switch for the comparisons below.
  log.clear();
  // The request is accepted here but carried out in the steps that follow. The limit of 100 steps
  // turns a switch that hangs into a failed test instead of an endless one.
  ASSERT_EQ(s.requestState(cs::SCHED_STATE_SERVICE), cs::SCHED_S_OK);
  ASSERT_TRUE(s.stepUntilSettled(100));
  EXPECT_EQ(s.getState(), cs::SCHED_STATE_SERVICE);
  EXPECT_EQ(log.with("a:SERVICE"), (std::vector<std::string>{"a:SERVICE:BEGIN", "a:SERVICE:EXECUTE", "a:SERVICE:END"}));
  EXPECT_EQ(log.with("b:SERVICE").size(), 3u);
  ASSERT_TRUE(s.lastSwitch().has_value());
  EXPECT_EQ(s.lastSwitch()->result, cs::SCHED_S_OK);
  // After SERVICE each callable learns its task's properties.
  s.step(10);
  EXPECT_EQ(log.with("a:PROPS"), (std::vector<std::string>{"a:PROPS:BEGIN", "a:PROPS:EXECUTE", "a:PROPS:END"}));
  // The properties reach the callable with the PROPS event: the cycle in microseconds, so 2 ms
  // arrives as 2000, and the name of the task.
  EXPECT_EQ(f->created("a")->m_lastCycle.load(), 2000u);
  EXPECT_EQ(f->created("a")->m_lastTask, "OrdixAutomation");
}

TEST_F(SchedulerTest, InProcessRepeatsExecuteWhileTicksGoOn) {
  Scheduler s(traced.options());
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{{"slow", {}, {}}});
  // The counter sits behind a shared pointer because the script is a lambda that cannot change its
  // own captures, and copies of it must count together.
  auto pending = std::make_shared<int>(3);
  f->setScript("slow", [pending](cs::SchedEventType type, cs::SchedEventPhase phase, toy::Variant&) {
    // The decrement stands last, so other events leave the counter alone. It reads 3, 2 and 1 on
    // the first three EXECUTE calls, which answer IN_PROCESS, and 0 on the fourth, which answers
    // OKAY. That makes the four EXECUTE lines expected below.
    if (type == cs::SCHED_EVENT_SWITCH_TO_SERVICE && phase == cs::SCHED_EVENT_PHASE_EXECUTE && (*pending)-- > 0)
      return int32_t{cs::SCHED_EVENT_RESPONSE_IN_PROCESS};
    return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
  });
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  s.step(2);
  const int ticksBefore = f->created("slow")->ticks();
  s.requestState(cs::SCHED_STATE_SERVICE);
  ASSERT_TRUE(s.stepUntilSettled(200));
  EXPECT_EQ(log.with("slow:SERVICE:EXECUTE").size(), 4u);
  EXPECT_EQ(s.getState(), cs::SCHED_STATE_SERVICE);
  // A callable that is still busy with its switch keeps ticking: a repeated EXECUTE must not take
  // the place of the tick. The two must not run at the same time either, which the overlap count
  // checks.
  EXPECT_GE(f->created("slow")->ticks() - ticksBefore, 4);
  EXPECT_EQ(f->created("slow")->overlaps(), 0);
}

TEST_F(SchedulerTest, ErrorAtBeginRefusesAndEndsOnlyWhoAccepted) {
  Scheduler s(traced.options());
  // ok stands before nay, so it has already accepted BEGIN when the refusal comes. That is the
  // case in which the scheduler has something to take back.
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{{"ok", {}, {}}, {"nay", {}, {}}});
  f->setScript("nay", [](cs::SchedEventType type, cs::SchedEventPhase phase, toy::Variant& data) {
    if (type == cs::SCHED_EVENT_SWITCH_TO_SERVICE && phase == cs::SCHED_EVENT_PHASE_BEGIN) {
      const uint8_t diagnosis[] = {8, 0, 0, 0, 4, 0, 4, 0, 4, 0, 0, 0};
      // The answer carries data along with the error. The test does not read its content; it
      // checks that a flatbuffer of the same 12 bytes comes out in the outcome of the switch.
      data.setFlatbuffers(diagnosis, sizeof(diagnosis));
      return int32_t{cs::SCHED_EVENT_RESPONSE_ERROR};
    }
    return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
  });
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  s.step(2);
  s.requestState(cs::SCHED_STATE_SERVICE);
  ASSERT_TRUE(s.stepUntilSettled(100));
  EXPECT_EQ(s.getState(), cs::SCHED_STATE_INIT);
  // ok accepted BEGIN and so gets its END, but no EXECUTE, as the switch was given up between the
  // two. nay did not accept and gets no further call, so a callable may rely on END closing just
  // those switches it agreed to.
  EXPECT_EQ(log.with("ok:SERVICE"), (std::vector<std::string>{"ok:SERVICE:BEGIN", "ok:SERVICE:END"}));
  EXPECT_EQ(log.with("nay:SERVICE"), std::vector<std::string>{"nay:SERVICE:BEGIN"});
  auto outcome = s.lastSwitch();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->result, cs::SCHED_E_ERROR);
  // The outcome names the callable that refused, and the state stays at INIT, where the switch
  // started.
  EXPECT_EQ(outcome->refusedBy, "nay");
  EXPECT_EQ(outcome->diagnosis.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  EXPECT_EQ(outcome->diagnosis.getSize(), 12u);
}

TEST_F(SchedulerTest, ErrorAtExecuteRefusesAndEndsAll) {
  Scheduler s(traced.options());
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{{"ok", {}, {}}, {"nay", {}, {}}});
  f->setScript("nay", [](cs::SchedEventType type, cs::SchedEventPhase phase, toy::Variant&) {
    // An answer that is none of the known responses must count as an error. If it were taken for
    // OKAY or IN_PROCESS, the switch would succeed or run on until its time-out.
    if (type == cs::SCHED_EVENT_SWITCH_TO_SERVICE && phase == cs::SCHED_EVENT_PHASE_EXECUTE) return int32_t{7};  // unknown
    return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
  });
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  s.step(2);
  s.requestState(cs::SCHED_STATE_SERVICE);
  ASSERT_TRUE(s.stepUntilSettled(100));
  EXPECT_EQ(s.getState(), cs::SCHED_STATE_INIT);
  // Unlike a refusal at BEGIN, this one comes after both callables accepted, so nay itself gets an
  // END as well.
  EXPECT_EQ(log.with("nay:SERVICE").back(), "nay:SERVICE:END");
  EXPECT_EQ(log.with("ok:SERVICE").back(), "ok:SERVICE:END");
  EXPECT_EQ(s.lastSwitch()->result, cs::SCHED_E_ERROR);
}

// The time-out of a switch comes from the largest BEGIN answer, bounded:
// 0 means the default, an absurd value the upper bound.
TEST_F(SchedulerTest, SwitchTimeOutFromBeginAnswerIsBounded) {
  // 2 s is used as given, 2000 ms. 0 and no answer fall back to the default of 300 ms. 0xFFFFFFFE
  // s, over a hundred years, is cut to the upper bound of 5000 ms. 0xFFFFFFFF is a marker of this
  // test and is not sent.
  struct Case {
    uint32_t beginSeconds;  // 0xFFFFFFFF: none given
    uint64_t expectedMs;
  } cases[] = {{2, 2000}, {0, 300}, {0xFFFFFFFEu, 5000}, {0xFFFFFFFFu, 300}};
  for (const auto& c : cases) {
    Log caseLog;
    Options options = traced.options();
    options.defaultSwitchTimeout = std::chrono::milliseconds(300);
    options.maxSwitchTimeout = std::chrono::milliseconds(5000);
    Scheduler s(options);
    auto f = std::make_shared<toy::Factory>(caseLog, std::vector<Config>{{"stuck", {}, {}}});
    const uint32_t seconds = c.beginSeconds;
    f->setScript("stuck", [seconds](cs::SchedEventType type, cs::SchedEventPhase phase, toy::Variant& data) {
      // Every other event is answered with OKAY, so the callable comes up normally and gets stuck
      // in the switch to SERVICE alone.
      if (type != cs::SCHED_EVENT_SWITCH_TO_SERVICE) return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
      if (phase == cs::SCHED_EVENT_PHASE_BEGIN) {
        if (seconds != 0xFFFFFFFFu) data.setValue(seconds);
        return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
      }
      // EXECUTE never finishes, so the time-out is the one way for the switch to end. END is
      // answered normally.
      return int32_t{phase == cs::SCHED_EVENT_PHASE_EXECUTE ? cs::SCHED_EVENT_RESPONSE_IN_PROCESS
                                                            : cs::SCHED_EVENT_RESPONSE_OKAY};
    });
    ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
    s.step(2);
    s.requestState(cs::SCHED_STATE_SERVICE);
    // Time is read from the scheduler's own clock, which the steps move on. The 5000 ms case
    // therefore does not take five real seconds, and the limits below do not depend on the speed
    // of the machine.
    const auto started = s.now();
    ASSERT_TRUE(s.stepUntilSettled(100000)) << c.beginSeconds;
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(s.now() - started).count();
    EXPECT_GE(static_cast<uint64_t>(elapsedMs), c.expectedMs) << c.beginSeconds;
    // The 20 ms of slack leave room for the cycles, 2 ms each, in which BEGIN is sent and the
    // expired time is noticed.
    EXPECT_LE(static_cast<uint64_t>(elapsedMs), c.expectedMs + 20) << c.beginSeconds;
    ASSERT_TRUE(s.lastSwitch().has_value());
    EXPECT_TRUE(s.lastSwitch()->timedOut);
    EXPECT_EQ(s.lastSwitch()->result, cs::SCHED_E_LOCK_TIMEOUT);
    EXPECT_EQ(s.getState(), cs::SCHED_STATE_INIT);
    // A callable that timed out still gets its END, as it had accepted BEGIN, and the state stays
    // where it was.
    EXPECT_EQ(caseLog.with("stuck:SERVICE").back(), "stuck:SERVICE:END");
  }
}

TEST_F(SchedulerTest, WaitStateComponentHoldsService) {
  Scheduler s(traced.options());
  auto f = addFactory(s, "f", {{"a", {}, {}}});
  // A component registered for a state holds the scheduler in that state: it does not hinder the
  // switch into SERVICE, but it does hinder the one out of it.
  EXPECT_EQ(s.registerWaitStateComponent(cs::SCHED_STATE_SERVICE, "motion.boot", 0), cs::SCHED_S_OK);
  EXPECT_EQ(s.registerWaitStateComponent(cs::SCHED_STATE_SERVICE, "motion.boot", 0), cs::SCHED_E_ALREADY_EXISTS);
  // State and name must both match a registration. The right name with another state is refused
  // like an unknown name, and neither attempt may loosen the hold.
  EXPECT_EQ(s.unregisterWaitStateComponent(cs::SCHED_STATE_SERVICE, "unknown"), cs::SCHED_E_INVALID_ARGUMENTS);
  EXPECT_EQ(s.unregisterWaitStateComponent(cs::SCHED_STATE_SETUP, "motion.boot"), cs::SCHED_E_INVALID_ARGUMENTS);
  s.requestState(cs::SCHED_STATE_SERVICE);
  ASSERT_TRUE(s.stepUntilSettled(100));
  EXPECT_EQ(s.getState(), cs::SCHED_STATE_SERVICE);
  s.requestState(cs::SCHED_STATE_OPERATING);
  // 500 steps are half a second of the scheduler's time, long enough to show that the request is
  // held and not merely slow.
  s.step(500);
  EXPECT_EQ(s.getState(), cs::SCHED_STATE_SERVICE);
  EXPECT_TRUE(s.switchPending());
  // The hold works before the first phase: no callable has seen a BEGIN, so none of them is left
  // half way through a switch while the component takes its time.
  EXPECT_TRUE(log.with("a:OPERATING").empty());
  // Removing the holder is enough. The request made earlier is still pending and now runs without
  // being made again.
  EXPECT_EQ(s.unregisterWaitStateComponent(cs::SCHED_STATE_SERVICE, "motion.boot"), cs::SCHED_S_OK);
  ASSERT_TRUE(s.stepUntilSettled(100));
  EXPECT_EQ(s.getState(), cs::SCHED_STATE_OPERATING);
}

TEST_F(SchedulerTest, LateCallableIsBroughtToOperating) {
  Scheduler s(traced.options());
  auto first = addFactory(s, "first", {{"a", {}, {}}});
  s.step(2);
  s.requestState(cs::SCHED_STATE_SERVICE);
  ASSERT_TRUE(s.stepUntilSettled(100));
  s.requestState(cs::SCHED_STATE_OPERATING);
  ASSERT_TRUE(s.stepUntilSettled(100));
  ASSERT_EQ(s.getState(), cs::SCHED_STATE_OPERATING);
  // From here on the log belongs to the late callable, and the comparison below covers the whole
  // log. A single repeated call to a would fail the test.
  log.clear();
  auto late = addFactory(s, "late", {{"z", {}, {}}});
  // 40 steps of 1 ms are 20 cycles of the default task, while the late callable needs ten calls to
  // come up.
  s.step(40);
  // The late callable takes the same way as one that was there from the start: the state query,
  // SERVICE, the task properties, then OPERATING. It must not jump straight to the current state,
  // as it would miss the work tied to SERVICE.
  const std::vector<std::string> expected = {
      "create:z",         "z:GET:NONE",        "z:SERVICE:BEGIN",   "z:SERVICE:EXECUTE",
      "z:SERVICE:END",    "z:PROPS:BEGIN",     "z:PROPS:EXECUTE",   "z:PROPS:END",
      "z:OPERATING:BEGIN", "z:OPERATING:EXECUTE", "z:OPERATING:END"};
  EXPECT_EQ(log.lines(), expected);
  EXPECT_GT(late->created("z")->ticks(), 0);
  // It takes part in the next switch.
  s.requestState(cs::SCHED_STATE_SETUP);
  ASSERT_TRUE(s.stepUntilSettled(100));
  EXPECT_EQ(log.with("z:SETUP").size(), 3u);
  EXPECT_EQ(log.with("a:SETUP").size(), 3u);
}

// A callable whose task first runs around the switch to SERVICE, with
// OPERATING requested the moment that switch ends: it is brought up and
// joins the switch instead of being left behind, so a callable that waits
// in EXECUTE for it to reach OPERATING is not left waiting.
TEST_F(SchedulerTest, CallableFirstRunningAroundASwitchJoinsTheNextOne) {
  // The cases cross two things: whether z is added before the switch begins or during it, and
  // whether it runs in a task of its own or in that of w. With its own 4 ms task, z is first
  // called at other moments than w.
  const struct {
    const char* name;
    bool addedOnceTheSwitchBegan;  // else before it begins
    Config late;
  } cases[] = {
      {"added before the switch begins, own task", false, {"z", {}, {}, "LateTask", "mid", "cyclic/ms/4"}},
      {"added before the switch begins, same task", false, {"z", {}, {}, "OrdixAutomation", "", ""}},
      {"added while the switch runs, own task", true, {"z", {}, {}, "LateTask", "mid", "cyclic/ms/4"}},
      {"added while the switch runs, same task", true, {"z", {}, {}, "OrdixAutomation", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log caseLog;
    Options options = traced.options();
    // Kept short so that a w left waiting ends in a time-out soon, which then shows as the result
    // of the switch.
    options.defaultSwitchTimeout = std::chrono::milliseconds(200);
    Scheduler s(options);
    // Links the two scripts: z sets it at its BEGIN for OPERATING, and w answers IN_PROCESS in
    // EXECUTE until it is set. If the switch went on without z, w would wait until the time-out.
    auto lateAtOperating = std::make_shared<std::atomic<bool>>(false);
    auto waiter = std::make_shared<toy::Factory>(caseLog, std::vector<Config>{{"w", {}, {}}});
    waiter->setScript("w", [lateAtOperating](cs::SchedEventType type, cs::SchedEventPhase phase, toy::Variant&) {
      if (type == cs::SCHED_EVENT_SWITCH_TO_OPERATING && phase == cs::SCHED_EVENT_PHASE_EXECUTE &&
          !lateAtOperating->load())
        return int32_t{cs::SCHED_EVENT_RESPONSE_IN_PROCESS};
      return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
    });
    ASSERT_EQ(s.registerCallableFactory(waiter, "waiter"), cs::SCHED_S_OK);
    s.step(2);
    auto late = std::make_shared<toy::Factory>(caseLog, std::vector<Config>{c.late});
    late->setScript("z", [lateAtOperating](cs::SchedEventType type, cs::SchedEventPhase phase, toy::Variant&) {
      if (type == cs::SCHED_EVENT_SWITCH_TO_OPERATING && phase == cs::SCHED_EVENT_PHASE_BEGIN) *lateAtOperating = true;
      return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
    });
    ASSERT_EQ(s.requestState(cs::SCHED_STATE_SERVICE), cs::SCHED_S_OK);
    if (c.addedOnceTheSwitchBegan) {
      // One step is enough to send BEGIN to w, so the registration below falls inside the running
      // switch. The check makes sure that the case really tests this.
      s.step(1);
      ASSERT_EQ(caseLog.with("w:SERVICE:BEGIN").size(), 1u);
    }
    ASSERT_EQ(s.registerCallableFactory(late, "late"), cs::SCHED_S_OK);
    int steps = 0;
    // Steps one at a time so that the request for OPERATING follows the very step in which the
    // switch ended. Further steps in between would give z time to come up on its own and hide the
    // case.
    for (; steps < 1000 && s.switchPending(); ++steps) s.step(1);
    ASSERT_FALSE(s.switchPending());
    ASSERT_EQ(s.getState(), cs::SCHED_STATE_SERVICE);
    ASSERT_EQ(s.requestState(cs::SCHED_STATE_OPERATING), cs::SCHED_S_OK);
    ASSERT_TRUE(s.stepUntilSettled(100000));
    ASSERT_TRUE(s.lastSwitch().has_value());
    EXPECT_EQ(s.lastSwitch()->result, cs::SCHED_S_OK) << s.lastSwitch()->refusedBy;
    EXPECT_EQ(s.getState(), cs::SCHED_STATE_OPERATING);
    // Up through SERVICE, then OPERATING with the others.
    const std::vector<std::string> lateSteps = {"z:GET:NONE",      "z:SERVICE:BEGIN",   "z:SERVICE:EXECUTE",
                                                "z:SERVICE:END",   "z:OPERATING:BEGIN", "z:OPERATING:EXECUTE",
                                                "z:OPERATING:END"};
    std::vector<std::string> seen;
    // The task properties are left out because this test is about the order of the state changes.
    // Eight characters are the length of "z:PROPS:".
    for (auto& line : caseLog.with("z:"))
      if (line.compare(0, 8, "z:PROPS:") != 0) seen.push_back(line);
    EXPECT_EQ(seen, lateSteps);
    EXPECT_EQ(caseLog.with("w:OPERATING").back(), "w:OPERATING:END");
    // Nothing is left to bring up afterwards.
    caseLog.clear();
    // Ticks are not logged by default, so an empty log means that no state or property call was
    // made again during these 40 ms.
    s.step(40);
    EXPECT_TRUE(caseLog.lines().empty());
  }
}

// A callable whose task has not run yet holds a switch up only for the
// switch timeout: then the switch begins without it, and it is brought up
// once its task runs.
TEST_F(SchedulerTest, ACallableWhoseTaskDoesNotRunHoldsASwitchUpOnlyForTheSwitchTimeout) {
  Log caseLog;
  Options options = traced.options();
  // Far shorter than the 1000 ms cycle of the slow task, so the time-out passes long before z can
  // answer its first call.
  options.defaultSwitchTimeout = std::chrono::milliseconds(20);
  Scheduler s(options);
  auto early = std::make_shared<toy::Factory>(caseLog, std::vector<Config>{{"a", {}, {}}});
  ASSERT_EQ(s.registerCallableFactory(early, "early"), cs::SCHED_S_OK);
  s.step(2);
  // Its task first runs a whole second from now.
  auto slow = std::make_shared<toy::Factory>(caseLog,
                                             std::vector<Config>{{"z", {}, {}, "SlowTask", "mid", "cyclic/ms/1000"}});
  ASSERT_EQ(s.registerCallableFactory(slow, "slow"), cs::SCHED_S_OK);
  const auto start = s.now();
  ASSERT_EQ(s.requestState(cs::SCHED_STATE_SERVICE), cs::SCHED_S_OK);
  ASSERT_TRUE(s.stepUntilSettled(100000));
  ASSERT_TRUE(s.lastSwitch().has_value());
  EXPECT_EQ(s.lastSwitch()->result, cs::SCHED_S_OK) << s.lastSwitch()->refusedBy;
  EXPECT_EQ(s.getState(), cs::SCHED_STATE_SERVICE);
  // 500 ms lies well between the 20 ms time-out and the 1000 ms until the slow task runs. Staying
  // below it shows that the switch did not wait for z.
  EXPECT_LT(s.now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(caseLog.with("a:SERVICE:END").size(), 1u);
  // Asks whether z has already been called. If it has, there is nothing left to show here.
  // Otherwise it needs four runs of its task, for the query, BEGIN, EXECUTE and END, and the 10000
  // steps allow for about ten.
  if (caseLog.with("z:GET:NONE").empty()) {
    // Left out of the switch, it is brought up once its task runs.
    // (one protocol step per run of its 1 s task)
    for (int i = 0; i < 10000 && caseLog.with("z:SERVICE:END").empty(); ++i) s.step(1);
    EXPECT_EQ(caseLog.with("z:SERVICE:END").size(), 1u);
  }
}

// The system handler asks for its target as soon as SERVICE is reached: the
// callables still take their task's properties in SERVICE, before the
// switch to OPERATING begins, and also when a trigger changes in SERVICE
// with the next switch already asked for.
TEST_F(SchedulerTest, TaskPropertiesComeBeforeASwitchAskedForAtOnce) {
  Scheduler s(traced.options());
  auto f = addFactory(s, "f", {{"a", {}, {}}, {"b", {}, {}, "other", "low", "cyclic/ms/4"}});
  // The next request is made from inside the listener, so there is no step between the end of one
  // switch and the request for the next. The test on the target keeps the listener from asking
  // again when OPERATING is reached.
  s.setSwitchListener([&](const SwitchOutcome& outcome) {
    if (outcome.target == cs::SCHED_STATE_SERVICE) s.requestState(cs::SCHED_STATE_OPERATING);
  });
  s.step(2);
  s.requestState(cs::SCHED_STATE_SERVICE);
  ASSERT_TRUE(s.stepUntilSettled(200));
  ASSERT_EQ(s.getState(), cs::SCHED_STATE_OPERATING);
  for (const char* name : {"a", "b"}) {
    const auto lines = log.with(std::string(name) + ":");
    const auto props = std::find(lines.begin(), lines.end(), std::string(name) + ":PROPS:END");
    const auto operating = std::find(lines.begin(), lines.end(), std::string(name) + ":OPERATING:BEGIN");
    // find() gives end() for a missing line, and its position would still compare as a number.
    // Both lines must therefore exist before their order says anything.
    ASSERT_NE(props, lines.end()) << name;
    ASSERT_NE(operating, lines.end()) << name;
    EXPECT_LT(props - lines.begin(), operating - lines.begin()) << name;
  }
  // b runs in its own 4 ms task, so it must learn 4000 and not the 2000 of the default task.
  EXPECT_EQ(f->created("b")->m_lastCycle.load(), 4000u);

  // The listener has to go first: on reaching SERVICE it would ask for OPERATING again at once,
  // before the trigger could be changed there.
  s.setSwitchListener({});
  s.requestState(cs::SCHED_STATE_SERVICE);
  ASSERT_TRUE(s.stepUntilSettled(200));
  log.clear();
  // Trigger and state are changed with no step in between, so the new properties and the next
  // switch are both due at the same time.
  ASSERT_EQ(s.changeTaskTrigger("OrdixAutomation", "cyclic/ms/8"), cs::SCHED_S_OK);
  s.requestState(cs::SCHED_STATE_OPERATING);
  ASSERT_TRUE(s.stepUntilSettled(200));
  const auto lines = log.with("a:");
  ASSERT_FALSE(lines.empty());
  // The properties must win: the first line for a is PROPS, not the BEGIN of OPERATING. The cycle
  // it learns is already the new one, 8000 us.
  EXPECT_EQ(lines.front(), "a:PROPS:BEGIN");
  EXPECT_EQ(f->created("a")->m_lastCycle.load(), 8000u);
}

TEST_F(SchedulerTest, CycleChangeSendsTaskPropertiesInServiceOnly) {
  Scheduler s(traced.options());
  auto f = addFactory(s, "f", {{"a", {}, {}}});
  s.step(2);
  s.requestState(cs::SCHED_STATE_SERVICE);
  ASSERT_TRUE(s.stepUntilSettled(100));
  // Lets the properties that follow the arrival in SERVICE go out before the log is cleared. The
  // three lines counted below then belong to the change of the trigger.
  s.step(10);
  log.clear();
  ASSERT_EQ(s.changeTaskTrigger("OrdixAutomation", "cyclic/ms/4"), cs::SCHED_S_OK);
  s.step(40);
  EXPECT_EQ(log.with("a:PROPS").size(), 3u);
  EXPECT_EQ(f->created("a")->m_lastCycle.load(), 4000u);
  s.requestState(cs::SCHED_STATE_OPERATING);
  ASSERT_TRUE(s.stepUntilSettled(100));
  log.clear();
  // The change itself is accepted in OPERATING too, but the callables are not told of it there.
  ASSERT_EQ(s.changeTaskTrigger("OrdixAutomation", "cyclic/ms/2"), cs::SCHED_S_OK);
  s.step(20);
  EXPECT_TRUE(log.with("a:PROPS").empty());
  // An unknown task and a trigger that cannot be read give the same status, so a caller cannot
  // tell the two apart by it.
  EXPECT_EQ(s.changeTaskTrigger("nope", "cyclic/ms/2"), cs::SCHED_E_INVALID_ARGUMENTS);
  EXPECT_EQ(s.changeTaskTrigger("OrdixAutomation", "cyclic/ms/x"), cs::SCHED_E_INVALID_ARGUMENTS);
}

// The system handler asks for its target the moment a switch ends. Task
// properties go out in SERVICE and SETUP only: a callable that joined the
// switch learns its task's properties before the next switch takes it on,
// not never, whichever task it runs in.
TEST_F(SchedulerTest, TaskPropertiesComeBeforeASwitchAskedForTheMomentTheLastOneEnded) {
  // In the first two cases both callables come to SERVICE for the first time and both have
  // properties to learn. In the third they already learned them in SERVICE, and the listener
  // changes the cycle of one task, so a alone must be told again.
  const struct {
    const char* name;
    std::vector<cs::SchedState> before;  // reached first, with time to settle
    cs::SchedState first;
    cs::SchedState next;  // asked for from the listener when first is reached
    bool newCycle;        // the listener also changes the cycle of OrdixAutomation
    std::vector<std::string> announced;
  } cases[] = {
      {"OPERATING once SERVICE is reached", {}, cs::SCHED_STATE_SERVICE, cs::SCHED_STATE_OPERATING, false, {"a", "z"}},
      {"SETUP once SERVICE is reached", {}, cs::SCHED_STATE_SERVICE, cs::SCHED_STATE_SETUP, false, {"a", "z"}},
      {"OPERATING once SETUP is reached, with a new cycle", {cs::SCHED_STATE_SERVICE}, cs::SCHED_STATE_SETUP,
       cs::SCHED_STATE_OPERATING, true, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log caseLog;
    Scheduler s(traced.options());
    auto f = std::make_shared<toy::Factory>(
        caseLog, std::vector<Config>{{"a", {}, {}}, {"z", {}, {}, "LateTask", "mid", "cyclic/ms/4"}});
    ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
    s.step(2);
    for (cs::SchedState state : c.before) {
      ASSERT_EQ(s.requestState(state), cs::SCHED_S_OK);
      ASSERT_TRUE(s.stepUntilSettled(1000));
      // 20 ms are five cycles of the 4 ms task, and the properties take three. Without this pause,
      // properties still due from the state before could be taken for those the test looks for.
      s.step(20);
    }
    caseLog.clear();
    s.setSwitchListener([&s, &c](const SwitchOutcome& outcome) {
      // The listener is called for the second switch as well. The test on the target stops it from
      // asking once more, and a switch that failed must not lead to a further request either.
      if (outcome.result != cs::SCHED_S_OK || outcome.target != c.first) return;
      if (c.newCycle) s.changeTaskTrigger("OrdixAutomation", "cyclic/ms/4");
      s.requestState(c.next);
    });
    ASSERT_EQ(s.requestState(c.first), cs::SCHED_S_OK);
    // Both conditions are needed. Between the two switches the scheduler may show no pending
    // switch while the state is still the first one, and the loop must not end there.
    for (int i = 0; i < 10000 && (s.switchPending() || s.getState() != c.next); ++i) s.step(1);
    ASSERT_EQ(s.getState(), c.next);
    ASSERT_TRUE(s.lastSwitch().has_value());
    EXPECT_EQ(s.lastSwitch()->result, cs::SCHED_S_OK) << s.lastSwitch()->refusedBy;
    const std::vector<std::string> lines = caseLog.lines();
    // Gives the position of a line in the log, or the number of lines if it is missing. The checks
    // against std::ssize below thus test whether a line is there, with both sides signed.
    auto at = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    for (const std::string& name : c.announced) {
      SCOPED_TRACE(name);
      const std::string firstEnd = name + ":" + cs::getSystemStateAsString(c.first) + ":END";
      const std::string nextBegin = name + ":" + cs::getSystemStateAsString(c.next) + ":BEGIN";
      ASSERT_LT(at(firstEnd), std::ssize(lines));
      ASSERT_LT(at(nextBegin), std::ssize(lines));
      const auto props = at(name + ":PROPS:END");
      EXPECT_GT(props, at(firstEnd));
      // A missing PROPS line would get the number of lines as its position, which is behind every
      // BEGIN, so this check fails for it as well.
      EXPECT_LT(props, at(nextBegin));
    }
    EXPECT_EQ(f->created("a")->m_lastCycle.load(), c.newCycle ? 4000u : 2000u);
    EXPECT_EQ(f->created("z")->m_lastCycle.load(), 4000u);
  }
}

TEST_F(SchedulerTest, ExitDoesNotWaitForHolders) {
  Scheduler s(traced.options());
  auto f = addFactory(s, "f", {{"a", {}, {}}});
  // The holder is registered for INIT, the state that EXIT leaves from, and so would hold a switch
  // to SERVICE. A component that never lets go must not be able to prevent the shutdown.
  s.registerWaitStateComponent(cs::SCHED_STATE_INIT, "holder", 0);
  s.step(2);
  s.requestState(cs::SCHED_STATE_EXIT);
  ASSERT_TRUE(s.stepUntilSettled(100));
  EXPECT_EQ(s.getState(), cs::SCHED_STATE_EXIT);
  EXPECT_EQ(log.with("a:EXIT").size(), 3u);
  // EXIT is final: every callable has had its three phases, and a later request is refused with a
  // status of its own instead of staying pending.
  EXPECT_EQ(s.requestState(cs::SCHED_STATE_SERVICE), cs::SCHED_E_INVALID_OP_MODE);
}

// ---- registration ----

TEST_F(SchedulerTest, UnregisterFromInsideTickStopsFurtherCalls) {
  Scheduler s(traced.options());
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{{"self", {}, {}}, {"other", {"self-exit"}, {}}});
  Scheduler* sp = &s;
  // The script is handed to the factory it refers to. A shared pointer in it would make the
  // factory keep itself alive, so it holds a weak one and locks it for the call.
  std::weak_ptr<toy::Factory> weak = f;
  f->setScript("self", [sp, weak](cs::SchedEventType type, cs::SchedEventPhase, toy::Variant&) {
    // The call comes from inside a tick, so the scheduler cannot wait here for the running call to
    // return, as it does when another thread unregisters: it would be waiting for itself.
    if (type == cs::SCHED_EVENT_TICK)
      if (auto strong = weak.lock()) sp->unregisterCallableFactory(strong);
    return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
  });
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  // Task cycles fall at 0 ms, with the state query, and at 2 ms, with the first tick. self
  // unregisters during that tick, while other is still to run in the same cycle.
  s.step(4);
  EXPECT_EQ(f->created("self")->ticks(), 1);
  EXPECT_EQ(f->created("other")->ticks(), 0);  // after the unregistration in the same cycle
  EXPECT_EQ(log.with("destroy:").size(), 2u);
  s.step(10);
  EXPECT_EQ(f->created("self")->ticks(), 1);
  // The task stays in the list after its last callable has gone, which is why the first entry can
  // be read here.
  EXPECT_TRUE(s.tasks()[0].callables.empty());
}

TEST_F(SchedulerTest, FactoryRegistrationErrors) {
  Scheduler s(traced.options());
  auto f = addFactory(s, "f", {});
  auto g = std::make_shared<toy::Factory>(log, std::vector<Config>{});
  // Name and factory must both be new: this is another factory under a name in use, the next line
  // a known factory under another name. The same factory under its own name is accepted, as
  // ReRegistrationReadsProposalsAgain shows.
  EXPECT_EQ(s.registerCallableFactory(g, "f"), cs::SCHED_E_ALREADY_EXISTS);
  EXPECT_EQ(s.registerCallableFactory(f, "other"), cs::SCHED_E_ALREADY_EXISTS);
  EXPECT_EQ(s.registerCallableFactory(nullptr, "x"), cs::SCHED_E_INVALID_ARGUMENTS);
  EXPECT_EQ(s.registerCallableFactory(g, ""), cs::SCHED_E_INVALID_ARGUMENTS);
  // The refused attempts above must have left no trace, so g still counts as not registered.
  EXPECT_EQ(s.unregisterCallableFactory(g), cs::SCHED_E_INVALID_ARGUMENTS);
  EXPECT_EQ(s.unregisterCallableFactory(f, false), cs::SCHED_S_OK);
  EXPECT_EQ(s.unregisterCallableFactory(f), cs::SCHED_E_INVALID_ARGUMENTS);
}

// Bad configurations create nothing and leave the rest as it was.
TEST_F(SchedulerTest, BadConfigurationsCreateNothing) {
  // Each case spoils the proposals of an otherwise good factory in one way: the form of the data,
  // the task they name, its priority or trigger, a clash with the existing task, or a factory that
  // declines to create.
  struct Case {
    const char* what;
    std::function<void(toy::Factory&)> prepare;
  } cases[] = {
      {"wrong type", [](toy::Factory& f) { toy::Variant v; v.setValue(std::string("cfg")); f.setRaw(v); }},
      {"unverifiable", [](toy::Factory& f) {
         toy::Variant v;
         const uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
         v.setFlatbuffers(junk, sizeof(junk));
         f.setRaw(v);
       }},
      {"unknown task", [](toy::Factory& f) { f.setConfigs({{"a", {}, {}, "missing", "", ""}}); }},
      {"bad trigger", [](toy::Factory& f) { f.setConfigs({{"a", {}, {}, "t", "high", "cyclic/ms/two"}}); }},
      {"bad priority", [](toy::Factory& f) { f.setConfigs({{"a", {}, {}, "t", "urgent", "cyclic/ms/2"}}); }},
      {"no task name", [](toy::Factory& f) { f.setConfigs({{"a", {}, {}, "", "high", "cyclic/ms/2"}}); }},
      {"other properties", [](toy::Factory& f) { f.setConfigs({{"a", {}, {}, "OrdixAutomation", "low", "cyclic/ms/2"}}); }},
      {"refused", [](toy::Factory& f) { f.setConfigs({{"a", {}, {}}}); f.m_refuse = true; }},
  };
  for (auto& c : cases) {
    Log caseLog;
    Scheduler s(traced.options());
    auto base = std::make_shared<toy::Factory>(caseLog, std::vector<Config>{{"keep", {}, {}}});
    ASSERT_EQ(s.registerCallableFactory(base, "base"), cs::SCHED_S_OK);
    auto f = std::make_shared<toy::Factory>(caseLog, std::vector<Config>{});
    c.prepare(*f);
    // The registration itself succeeds in all cases, as the factory is usable and just its
    // proposal is dropped. A caller cannot learn of a bad proposal from this status.
    EXPECT_EQ(s.registerCallableFactory(f, "bad"), cs::SCHED_S_OK) << c.what;
    auto tasks = s.tasks();
    // The one task is that of the good factory. A task named by a bad proposal, such as "t", must
    // not remain behind without a callable.
    ASSERT_EQ(tasks.size(), 1u) << c.what;
    EXPECT_EQ(tasks[0].callables, std::vector<std::string>{"keep"}) << c.what;
    EXPECT_EQ(caseLog.with("create:"), std::vector<std::string>{"create:keep"}) << c.what;
    // The scheduler must also go on working: the callable that was there before still gets its
    // ticks.
    s.step(4);
    EXPECT_GT(base->created("keep")->ticks(), 0) << c.what;
  }
}

// Proposes one valid callable and then throws when asked to make it. The proposal has to be good,
// or the scheduler would drop it before reaching createCallable().
class ThrowingFactory : public cs::ICallableFactory2 {
 public:
  std::shared_ptr<cs::ICallable> createCallable(const toy::Variant&) override { throw std::runtime_error("no"); }
  cs::SchedStatus destroyCallable(const std::shared_ptr<cs::ICallable>&) override { return cs::SCHED_S_OK; }
  cs::SchedStatus getCallableArguments(std::vector<std::string>&) override { return cs::SCHED_S_OK; }
  void getFactoryDescription(std::vector<std::string>&) const override {}
  void getCallableConfigurations(toy::Variant& out) const override { toy::writeConfigurations(out, {{"a", {}, {}}}); }
};

TEST_F(SchedulerTest, ThrowingFactoryAndCallableCountAsRefusal) {
  Scheduler s(traced.options());
  EXPECT_EQ(s.registerCallableFactory(std::make_shared<ThrowingFactory>(), "throws"), cs::SCHED_S_OK);
  // The exception stays inside the scheduler. The task that the proposal would have needed is not
  // kept, as nothing came to run in it.
  EXPECT_TRUE(s.tasks().empty());
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{{"a", {}, {}}});
  f->setScript("a", [](cs::SchedEventType type, cs::SchedEventPhase, toy::Variant&) -> int32_t {
    // Thrown at the first call for SERVICE, which is BEGIN, so the outcome is that of a callable
    // answering with an error: the state stays INIT and the switch reports SCHED_E_ERROR.
    if (type == cs::SCHED_EVENT_SWITCH_TO_SERVICE) throw std::runtime_error("boom");
    return cs::SCHED_EVENT_RESPONSE_OKAY;
  });
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  s.step(2);
  s.requestState(cs::SCHED_STATE_SERVICE);
  ASSERT_TRUE(s.stepUntilSettled(100));
  EXPECT_EQ(s.getState(), cs::SCHED_STATE_INIT);
  EXPECT_EQ(s.lastSwitch()->result, cs::SCHED_E_ERROR);
}

// A factory that registers again proposes anew: callables it no longer
// proposes go, those of the scheduler's own configuration stay.
TEST_F(SchedulerTest, ReRegistrationReadsProposalsAgain) {
  Scheduler s(traced.options());
  CallablePlacement placement;
  placement.name = "EVENT_1";
  placement.factory = "plc-external-event";
  placement.arguments = {"EVENT_1"};
  placement.task = {"OrdixAutomation", "high", "cyclic/ms/2"};
  placement.after = {"motion-exit"};
  // Accepted before any factory of that name exists. The placement is kept and takes effect once
  // the factory registers.
  EXPECT_EQ(s.addPlacements({placement}), cs::SCHED_S_OK);
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{});
  ASSERT_EQ(s.registerCallableFactory(f, "plc-external-event"), cs::SCHED_S_OK);
  // The factory itself proposes nothing, so this callable comes from the placement alone.
  EXPECT_EQ(s.tasks()[0].callables, std::vector<std::string>{"EVENT_1"});
  f->setConfigs({{"auto", {"motion-exit"}, {}, "OrdixAutomation", "high", "cyclic/ms/2", {"autogenerated"}}});
  ASSERT_EQ(s.registerCallableFactory(f, "plc-external-event"), cs::SCHED_S_OK);
  // Both run after motion-exit and nothing orders them between each other, so EVENT_1 stays first
  // as the older one.
  EXPECT_EQ(s.tasks()[0].callables, (std::vector<std::string>{"EVENT_1", "auto"}));
  ASSERT_EQ(s.registerCallableFactory(f, "plc-external-event"), cs::SCHED_S_OK);  // same proposal: no change
  // One line for EVENT_1 and one for auto, after three registrations. A callable whose proposal is
  // unchanged is kept and not made again, so it does not lose its state.
  EXPECT_EQ(log.with("create:").size(), 2u);
  f->setConfigs({});
  ASSERT_EQ(s.registerCallableFactory(f, "plc-external-event"), cs::SCHED_S_OK);
  EXPECT_EQ(s.tasks()[0].callables, std::vector<std::string>{"EVENT_1"});
  EXPECT_EQ(log.with("destroy:"), std::vector<std::string>{"destroy:autogenerated"});
}

// A factory may propose a callable by name alone and leave its task to the
// scheduler's configuration: placed there, the callable is made in the
// placed task without an error; with no placement the gap is reported.
TEST_F(SchedulerTest, AProposalWithoutATaskIsMadeWhereThePlacementPutsIt) {
  for (const bool placed : {true, false}) {
    SCOPED_TRACE(placed ? "placed" : "not placed");
    // Trace and log are new for each pass, so the report expected without a placement cannot
    // appear in the pass that must not have one.
    Traced lines;
    Log calls;
    Scheduler s(lines.options());
    if (placed) {
      CallablePlacement placement;
      placement.factory = "plc-sched-state";
      placement.name = "PlcNotifySchedState";
      placement.arguments = {"PlcNotifySchedState"};
      placement.task = {"PlcState", "low", "cyclic/ms/10"};
      ASSERT_EQ(s.addPlacements({placement}), cs::SCHED_S_OK);
    }
    auto f = std::make_shared<toy::Factory>(calls, std::vector<Config>{});
    // The buffer is built by hand because the toy's Config brings a default task with it, while
    // this proposal must have none at all.
    flatbuffers::FlatBufferBuilder b;
    // The string has to be finished before the table is begun: a flatbuffer table cannot have
    // another object written while it is being built.
    const auto name = b.CreateString("PlcNotifySchedState");
    cs::fbs::CallableConfigurationBuilder config(b);
    config.add_name(name);
    config.add_kind(1);
    const auto one = config.Finish();
    b.Finish(cs::fbs::CreateCallableConfigurations(b, b.CreateVector(std::vector{one})));
    toy::Variant raw;
    raw.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    f->setRaw(raw);
    ASSERT_EQ(s.registerCallableFactory(f, "plc-sched-state"), cs::SCHED_S_OK);
    const auto tasks = s.tasks();
    if (placed) {
      ASSERT_EQ(tasks.size(), 1u);
      EXPECT_EQ(tasks[0].name, "PlcState");
      EXPECT_EQ(tasks[0].callables, std::vector<std::string>{"PlcNotifySchedState"});
      // The placement and the proposal name the same factory and the same callable, so they must
      // come together as one callable and not be created twice.
      EXPECT_EQ(calls.with("create:").size(), 1u);
      // The message is put together only if the check fails. A trace line was found in that case,
      // so front() has one to return.
      EXPECT_FALSE(lines.has("bad task")) << lines.lines->front();
    } else {
      EXPECT_TRUE(tasks.empty());
      // The name between the quotes is empty because neither side gave a task.
      EXPECT_TRUE(lines.has("bad task ''"));
    }
  }
}

TEST_F(SchedulerTest, PlacementErrors) {
  Scheduler s(traced.options());
  CallablePlacement noFactory;
  noFactory.task = {"t", "high", "cyclic/ms/2"};
  CallablePlacement badTrigger;
  badTrigger.factory = "f";
  badTrigger.task = {"t", "high", "sometimes"};
  EXPECT_EQ(s.addPlacements({noFactory}), cs::SCHED_E_INVALID_ARGUMENTS);
  EXPECT_EQ(s.addPlacements({badTrigger}), cs::SCHED_E_INVALID_ARGUMENTS);
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{});
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  // A refused placement must not be stored. Had the second one been kept under the factory "f",
  // registering that factory would bring up its task here.
  EXPECT_TRUE(s.tasks().empty());
}

// Each task measures how long its cycles run: nothing before the first,
// then the last, shortest and longest on the real clock, per task.
TEST_F(SchedulerTest, EachTaskMeasuresTheRunTimeOfItsCycles) {
  Scheduler s(traced.options());
  // Lets the test change the length of the cycles between steps without replacing the script.
  std::atomic<int> sleepUs{300};
  auto f = std::make_shared<toy::Factory>(log, std::vector<Config>{{"slow", {}, {}, "slowTask", "high", "cyclic/ms/1"},
                                                                 {"quick", {}, {}, "quickTask", "low", "cyclic/ms/1"}});
  f->setScript("slow", [&](cs::SchedEventType type, cs::SchedEventPhase, toy::Variant&) {
    if (type == cs::SCHED_EVENT_TICK) std::this_thread::sleep_for(std::chrono::microseconds(sleepUs.load()));
    return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
  });
  ASSERT_EQ(s.registerCallableFactory(f, "f"), cs::SCHED_S_OK);
  // Finds a task by name, so the test does not depend on their order. An unknown name gives an
  // empty TaskInfo, which the checks for values above zero would catch.
  const auto info = [&](const std::string& name) {
    for (const TaskInfo& t : s.tasks())
      if (t.name == name) return t;
    return TaskInfo{};
  };
  EXPECT_EQ(info("slowTask").maxRunNs, 0u);
  EXPECT_EQ(info("slowTask").minRunNs, 0u);
  // The first cycles bring the callables up; their ticks follow.
  ASSERT_EQ(s.step(2), cs::SCHED_S_OK);
  ASSERT_EQ(s.step(3), cs::SCHED_S_OK);
  ASSERT_GT(f->created("slow")->ticks(), 0);
  TaskInfo slow = info("slowTask");
  // With a 1 ms cycle every step runs the task once, so 2 and 3 steps are five cycles.
  EXPECT_EQ(slow.cycles, 5u);
  // The sleep lasts at least 300 us, hence 300000 ns or more. It may last longer on a busy
  // machine, so no upper limit is checked; the values are compared with one another instead.
  EXPECT_GE(slow.lastRunNs, 300000u);
  EXPECT_LE(slow.minRunNs, slow.lastRunNs);
  EXPECT_GE(slow.maxRunNs, slow.lastRunNs);
  // A longer cycle is the last and raises the maximum; the minimum never
  // rises and the maximum never falls.
  sleepUs = 3000;
  ASSERT_EQ(s.step(1), cs::SCHED_S_OK);
  const TaskInfo longer = info("slowTask");
  EXPECT_GE(longer.lastRunNs, 3000000u);
  EXPECT_GE(longer.maxRunNs, longer.lastRunNs);
  // The long cycle must not touch the minimum, which was set by a shorter one.
  EXPECT_LE(longer.minRunNs, slow.minRunNs);
  sleepUs = 300;
  ASSERT_EQ(s.step(1), cs::SCHED_S_OK);
  const TaskInfo after = info("slowTask");
  EXPECT_GE(after.lastRunNs, 300000u);
  // The short cycle replaces the last run time but not the maximum, which still holds the 3 ms
  // cycle or something longer.
  EXPECT_GE(after.maxRunNs, longer.maxRunNs);
  EXPECT_LE(after.minRunNs, after.lastRunNs);
  // The other task is measured on its own.
  const TaskInfo quick = info("quickTask");
  // The steps so far are 2 + 3 + 1 + 1, and this task has the same 1 ms cycle. Its run times are
  // its own and do not include the sleep of the other task.
  EXPECT_EQ(quick.cycles, 7u);
  EXPECT_GT(quick.maxRunNs, 0u);
  EXPECT_LE(quick.minRunNs, quick.lastRunNs);
  EXPECT_LE(quick.lastRunNs, quick.maxRunNs);
  EXPECT_EQ(quick.overruns, 0u) << "no overruns counted in step mode";
}

TEST_F(SchedulerTest, StepModeRefusesRealTimeOperations) {
  Scheduler s(traced.options());
  // In step mode the caller moves time on, so there are no threads to start. The reverse holds for
  // step() in real-time mode, and both are refused with the same status.
  EXPECT_EQ(s.start(), cs::SCHED_E_INVALID_OP_MODE);
  Options rt = traced.options();
  rt.mode = Mode::realTime;
  Scheduler r(rt);
  EXPECT_EQ(r.step(1), cs::SCHED_E_INVALID_OP_MODE);
  // INIT is where a scheduler begins and cannot be asked for. It is refused as a bad argument,
  // whatever the mode of operation.
  EXPECT_EQ(r.requestState(cs::SCHED_STATE_INIT), cs::SCHED_E_INVALID_ARGUMENTS);
}

TEST(SchedPlacements, ConfigurationFileTypesAreChecked) {
  std::vector<CallablePlacement> placements;
  std::string error;
  ASSERT_TRUE(parsePlacements(R"({"callables": [{"factory": "plc-external-event", "arguments": ["EVENT_1"],
      "task": {"name": "OrdixAutomation", "priority": "high", "trigger": "cyclic/ms/2"},
      "after": ["motion-exit"], "before": []}]})", placements, error)) << error;
  ASSERT_EQ(placements.size(), 1u);
  // The text gives no name for the callable, so the first argument, "EVENT_1", serves as its name.
  EXPECT_EQ(placements[0].name, "EVENT_1");
  EXPECT_EQ(placements[0].task.trigger, "cyclic/ms/2");
  EXPECT_EQ(placements[0].after, std::vector<std::string>{"motion-exit"});
  // The error must name the exact place, with the index in the list and the path to the field, as
  // in callables[0].task.name, so that whoever edits the file can find it.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {"[1, 2]", "not a JSON object"},
      {"{\"callables\": 3}", "callables must be a list"},
      {"{\"callables\": [{\"task\": {\"name\": \"t\"}}]}", "callables[0].factory is missing"},
      {"{\"callables\": [{\"factory\": \"f\"}]}", "callables[0].task must be an object"},
      {"{\"callables\": [{\"factory\": \"f\", \"task\": {\"name\": 5}}]}", "callables[0].task.name must be a text"},
      {"{\"callables\": [{\"factory\": \"f\", \"arguments\": [1], \"task\": {\"name\": \"t\"}}]}",
       "callables[0].arguments must be a list of texts"},
      {"{\"callables\": [", "not a JSON object"},
  };
  for (auto& c : cases) {
    // A new list for each case shows that a failed parse puts nothing into it.
    std::vector<CallablePlacement> out;
    EXPECT_FALSE(parsePlacements(c.json, out, error)) << c.json;
    EXPECT_EQ(error, c.error) << c.json;
    EXPECT_TRUE(out.empty());
  }
  // 2097152 blanks hold no placements. The check is that such an input is refused, not which error
  // it gives, and the same goes for the file that does not exist.
  EXPECT_FALSE(parsePlacements(std::string(2 * 1024 * 1024, ' '), placements, error));
  EXPECT_FALSE(readPlacements("/nonexistent/sched.json", placements, error));
}

TEST(SchedTypes, Texts) {
  EXPECT_STREQ(cs::getSchedStatusAsString(cs::SCHED_E_TARGET_OP_MODE), "SCHED_E_TARGET_OP_MODE");
  EXPECT_STREQ(cs::getSchedStatusAsString(0), "SCHED_S_OK");
  // 15 and -1 are not statuses, one above and one below the known range. Both must give a text
  // that can be printed, as these functions end up in messages.
  EXPECT_STREQ(cs::getSchedStatusAsString(15), "unknown SchedStatus");
  EXPECT_STREQ(cs::getSchedStatusAsString(-1), "unknown SchedStatus");
  EXPECT_STREQ(cs::getSystemStateAsString(cs::SCHED_STATE_SERVICE), "SERVICE");
  EXPECT_STREQ(cs::getSystemStateAsString(7), "INVALID");
  // One registered pointer serves every version of the interface.
  Scheduler s;
  cs::IScheduler4* v4 = &s;
  cs::IScheduler2* v2 = v4;
  cs::IScheduler* v1 = v2;
  // The versions of the interface build on one another, so a pointer to the oldest must be the
  // same address as one to the newest. Another base class placed in front of them would break
  // callers that hold the pointer under a different version.
  EXPECT_EQ(static_cast<void*>(v1), static_cast<void*>(v4));
  int asInt = v1->unregisterCallableFactory(nullptr);
  // Seen through the oldest interface the status is a plain number, so the number itself is part
  // of the contract. Giving the statuses new values would break this, even if all their names
  // stayed.
  EXPECT_EQ(asInt, 4);
}

}  // namespace
