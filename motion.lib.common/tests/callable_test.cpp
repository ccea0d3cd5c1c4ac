// The scheduler callables called directly: event dispatch, the state and
// error answers, each switch step against the kernel double, ticks and task
// properties.

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "callable_fixture.h"
#include "diagnosis_log_double.h"
#include "diagnosis_generated.h"
#include "motion/core/scheduler/determine_state_callable.h"
#include "motion/core/scheduler/value_generation_callable.h"

using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using motion::core::DetermineStateCallable;
using motion::core::MotionCallableBase;
using motion::core::MotionPrepCallable;
using motion::core::ValueGenerationCallable;
namespace cs = common::scheduler;

namespace {

constexpr auto OKAY = cs::SCHED_EVENT_RESPONSE_OKAY;
constexpr auto ERROR = cs::SCHED_EVENT_RESPONSE_ERROR;
constexpr auto IN_PROCESS = cs::SCHED_EVENT_RESPONSE_IN_PROCESS;
// The phases are plain integers, unlike the responses above, so that invalid numbers can stand
// beside them in loops and tables; they are cast where they are handed over.
constexpr int BEGIN = cs::SCHED_EVENT_PHASE_BEGIN;
constexpr int EXECUTE = cs::SCHED_EVENT_PHASE_EXECUTE;
constexpr int END = cs::SCHED_EVENT_PHASE_END;
constexpr int NONE = cs::SCHED_EVENT_PHASE_NONE;

// The signed byte of field 0 of the current-state table; -1 when absent.
int currentStateField(const Variant& v) {
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
  // void.
  EXPECT_EQ(v.getType(), VariantType::FLATBUFFERS);
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(v.getData()), v.getSize());
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(v.getData());
  EXPECT_TRUE(table->VerifyTableStart(verifier));
  // Vtable offset 4 is field 0. A builder leaves out a field that equals its default, and -1 keeps
  // that case apart from a stored value; the default of 1 below is therefore never used.
  if (!table->CheckField(4)) return -1;
  return table->GetField<int8_t>(4, 1);
}

// Null for any other type and for a buffer that fails verification, so tests assert on the result
// before reading it. The pointer leads into the variant's buffer and must not be used after the
// variant is rewritten.
const comm::datalayer::Diagnosis* diagnosisOf(const Variant& v) {
  if (v.getType() != VariantType::FLATBUFFERS) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(v.getData()), v.getSize());
  if (!verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<comm::datalayer::Diagnosis>(v.getData());
}

class CallableTest : public movtest::CallableFixture<::testing::Test> {};

// ---- base ----

TEST_F(CallableTest, DispatchRefusesConfigRunAndUnknownEventTypesInEveryPhase) {
  ValueGenerationCallable callable;
  // Six types in four phases make 24 refused calls; the type alone decides, since even the valid
  // phases get ERROR.
  for (int type : {1, 2, 9, 10, 100, -1}) {
    for (int phase : {NONE, BEGIN, EXECUTE, END}) {
      EXPECT_EQ(call(callable, type, phase), ERROR) << type << "/" << phase;
    }
  }
  // A new callable starts in SERVICE, and none of the refused events may move it.
  EXPECT_EQ(callable.getState(), cs::SCHED_STATE_SERVICE);
}

TEST_F(CallableTest, SwitchBasicAnswersByPhase) {
  MotionPrepCallable callable;
  struct Case {
    int phase;
    cs::SchedEventResponse answer;
    cs::SchedState state;
  };
  // The cases share one callable, so EXECUTE has to come last: it alone moves the state to EXIT,
  // and placed earlier it would break the SERVICE expected after the other phases.
  for (const Case& c : {Case{NONE, ERROR, cs::SCHED_STATE_SERVICE}, Case{7, ERROR, cs::SCHED_STATE_SERVICE},
                        Case{BEGIN, OKAY, cs::SCHED_STATE_SERVICE}, Case{END, OKAY, cs::SCHED_STATE_SERVICE},
                        Case{EXECUTE, OKAY, cs::SCHED_STATE_EXIT}}) {
    EXPECT_EQ(callable.switchBasic(static_cast<cs::SchedEventPhase>(c.phase), cs::SCHED_STATE_EXIT), c.answer);
    EXPECT_EQ(callable.getState(), c.state);
  }
}

TEST_F(CallableTest, CurrentStateTableLeavesConfigOutAndHoldsOtherStates) {
  MotionPrepCallable callable;
  Variant v;
  EXPECT_EQ(call(callable, cs::SCHED_EVENT_GET_CURRENT_STATE, NONE, v), OKAY);
  // The new callable is in SERVICE, which the table holds as 6.
  EXPECT_EQ(currentStateField(v), 6);
  callable.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_CONFIG);
  Variant w;
  // Filled beforehand, so the answer has to replace what the variant held. The query is also sent
  // in BEGIN this time and is answered just as in NONE.
  w.setValue(uint32_t{7});
  EXPECT_EQ(call(callable, cs::SCHED_EVENT_GET_CURRENT_STATE, BEGIN, w), OKAY);
  EXPECT_EQ(currentStateField(w), -1);
}

TEST_F(CallableTest, ErrorAnswerCarriesTheDiagnosisWithoutEmptyDescription) {
  motion::core::dia::Dia dia;
  dia.setDiagCode(0x090F2040u, 0x0C560273u, "f", "g", 1);
  Variant v;
  // An old value that the diagnosis must replace; the null case at the end shows the opposite,
  // where the same value stays.
  v.setValue(std::string("old"));
  ValueGenerationCallable callable;
  callable.setErrorResponse(&dia, v);
  const auto* diagnosis = diagnosisOf(v);
  ASSERT_NE(diagnosis, nullptr);
  EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x090F2040u);
  EXPECT_EQ(diagnosis->detailedDiagnosisCode(), 0x0C560273u);
  // Null means the field is absent, which is different from an empty string being sent.
  EXPECT_EQ(diagnosis->dynamicDescription(), nullptr);
  EXPECT_EQ(diagnosis->entity(), nullptr);
  dia.setDescription("axis X has still power");
  // Rewrites v, so the pointer obtained above is no longer used and diagnosisOf is called again.
  callable.setErrorResponse(&dia, v);
  ASSERT_NE(diagnosisOf(v), nullptr);
  EXPECT_EQ(diagnosisOf(v)->dynamicDescription()->str(), "axis X has still power");
  // A kernel that gives no diagnosis object: nothing to explain, the variant stays.
  Variant kept;
  kept.setValue(std::string("old"));
  callable.setErrorResponse(nullptr, kept);
  EXPECT_EQ(kept.getType(), VariantType::STRING);
}

// ---- determine-state ----

TEST_F(CallableTest, WorkerOfAnUnusedCallableEndsAtItsFirstWait) {
  { DetermineStateCallable callable; }
  // Read after the scope has ended, so the destructor has run. The value is the one a failed
  // switch leaves too, and resetStatics sets it back to 0 for the next test.
  EXPECT_EQ(MotionCallableBase::s_switchingState.load(), 4u);
}

TEST_F(CallableTest, TicksTriggerTheKernelOnlyInOperatingAndExit) {
  DetermineStateCallable ds;
  ValueGenerationCallable vg;
  MotionPrepCallable prep;
  struct Case {
    cs::SchedState state;
    bool triggers;
  };
  // Cumulative over the cases: it stays 0 for the first five states, becomes 1 in OPERATING and 2
  // in EXIT. A trigger in a wrong state would thus show up in that case and in all later ones.
  int expected = 0;
  for (const Case& c : {Case{cs::SCHED_STATE_SERVICE, false}, Case{cs::SCHED_STATE_SETUP, false},
                        Case{cs::SCHED_STATE_CONFIG, false}, Case{cs::SCHED_STATE_RUN, false},
                        Case{cs::SCHED_STATE_INIT, false}, Case{cs::SCHED_STATE_OPERATING, true},
                        Case{cs::SCHED_STATE_EXIT, true}}) {
    // Each callable has a counter of its own in the kernel double, so one tick of each raises each
    // counter by one at most.
    for (MotionCallableBase* callable : std::initializer_list<MotionCallableBase*>{&ds, &vg, &prep}) {
      callable->switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, c.state);
      EXPECT_EQ(call(*callable, cs::SCHED_EVENT_TICK, NONE), OKAY);
    }
    expected += c.triggers ? 1 : 0;
    EXPECT_EQ(m_kernel.determineStateCalls.load(), expected) << c.state;
    EXPECT_EQ(m_kernel.valueGenerationCalls.load(), expected) << c.state;
    EXPECT_EQ(m_kernel.highPrioCalls.load(), expected) << c.state;
  }
  // A failed trigger fails that tick only.
  m_kernel.failTrigger = true;
  // All three are still in EXIT from the last case, so these ticks do reach the failing trigger.
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_TICK, NONE), ERROR);
  EXPECT_EQ(call(vg, cs::SCHED_EVENT_TICK, NONE), ERROR);
  EXPECT_EQ(call(prep, cs::SCHED_EVENT_TICK, NONE), ERROR);
  m_kernel.failTrigger = false;
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_TICK, NONE), OKAY);
}

TEST_F(CallableTest, ARecordClearedBetweenStepsIsSeenAsMissingFunctions) {
  DetermineStateCallable ds;
  ValueGenerationCallable vg;
  MotionPrepCallable prep;
  // The value generation callable is left in SERVICE on purpose of coverage: its tick must fail as
  // well, because the functions are tested before the state.
  ds.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_OPERATING);
  prep.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_OPERATING);
  m_kernel.uninstall();
  for (MotionCallableBase* callable : std::initializer_list<MotionCallableBase*>{&ds, &vg, &prep}) {
    EXPECT_EQ(call(*callable, cs::SCHED_EVENT_TICK, NONE), ERROR);
  }
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_OPERATING, BEGIN), ERROR);
  EXPECT_EQ(call(vg, cs::SCHED_EVENT_SWITCH_TO_OPERATING, EXECUTE), ERROR);
  EXPECT_EQ(call(prep, cs::SCHED_EVENT_SWITCH_TO_SETUP, BEGIN), ERROR);
  // Three ticks and three switch steps, each tracing once, make six.
  EXPECT_GE(m_trace.count("nullptr detected!"), 6u);
  EXPECT_EQ(m_kernel.determineStateCalls.load(), 0);
  // Each trace names the operation that misses the functions (the ticks'
  // come through the cycle's queue, after the others).
  std::multiset<std::string> functions;
  for (const auto& line : m_trace.lines()) {
    if (line.text == "nullptr detected!") functions.insert(line.function);
  }
  // A multiset ignores the order, which differs between queued and directly written traces, but
  // still counts the three equal names of the ticks.
  EXPECT_EQ(functions, (std::multiset<std::string>{"executeTick", "executeTick", "executeTick", "switchOperatingBegin",
                                                   "switchOperatingExecute", "switchSetupBegin"}));
}

// Each step needs only the kernel functions it calls: without the state
// request the steps that only read the motion state still answer, and
// without the diagnosis function the preparation callable's begin steps
// still check the axes.
TEST_F(CallableTest, StepsNeedOnlyTheFunctionsTheyCall) {
  using motion::common::ExtDepMotionSysIF;
  ExtDepMotionSysIF& sys = *motion::common::ExtDepMgr::getInstance().getExtDepMotionSysIF();
  // Clears this one entry; the rest of the record stays filled.
  sys.set(ExtDepMotionSysIF::REQUEST_MOTION_STATE, static_cast<void*>(nullptr));
  DetermineStateCallable ds;
  m_kernel.setState("Running");
  Variant v;
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_OPERATING, BEGIN, v), OKAY);
  EXPECT_EQ(v.getType(), VariantType::UINT32);
  // The kernel is already in "Running", so the step has nothing to request and does not miss the
  // function.
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_OPERATING, EXECUTE), OKAY);
  m_kernel.setState("Configuration");
  // Likewise the kernel is already where this switch would bring it.
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_SERVICE, EXECUTE), OKAY);
  EXPECT_EQ(ds.getState(), cs::SCHED_STATE_SERVICE);
  EXPECT_EQ(m_trace.count("nullptr detected!"), 0u);
  // The exit step requests the emergency stop: it cannot go on.
  m_kernel.setState("Running");
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_EXIT, EXECUTE), ERROR);
  EXPECT_TRUE(m_trace.appears("nullptr detected!", movtest::ERR));

  // Fills the whole record again, the state request included, so that from here on only the
  // diagnosis function is absent.
  m_kernel.install();
  sys.set(ExtDepMotionSysIF::GET_DIAG_OBJ, static_cast<void*>(nullptr));
  MotionPrepCallable prep;
  // The begin steps check the axes from OPERATING; in the initial SERVICE both would answer OKAY
  // without a check, and the test would prove nothing.
  prep.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_OPERATING);
  EXPECT_EQ(call(prep, cs::SCHED_EVENT_SWITCH_TO_SETUP, BEGIN), OKAY);
  EXPECT_EQ(call(prep, cs::SCHED_EVENT_SWITCH_TO_SERVICE, BEGIN), OKAY);
  m_kernel.addAxis("X", true);
  Variant refused;
  EXPECT_EQ(call(prep, cs::SCHED_EVENT_SWITCH_TO_SETUP, BEGIN, refused), ERROR);
  // The powered axis is still refused, but with no diagnosis to send the variant stays untouched.
  EXPECT_EQ(refused.getType(), VariantType::UNKNOWN);
}

// The worker's switch to setup from OPERATING checks the axes and sends no
// diagnosis, so it runs without the diagnosis function.
TEST_F(CallableTest, SetupFromOperatingByTheWorkerNeedsNoDiagnosisFunction) {
  using motion::common::ExtDepMotionSysIF;
  motion::common::ExtDepMgr::getInstance().getExtDepMotionSysIF()->set(ExtDepMotionSysIF::GET_DIAG_OBJ, static_cast<void*>(nullptr));
  DetermineStateCallable ds;
  m_kernel.addAxis("X", false, true);
  m_kernel.setState("Running");
  ds.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_OPERATING);
  // The first EXECUTE hands the switch to the worker, so it is repeated until the worker is
  // through.
  EXPECT_EQ(executeUntilDone(ds, cs::SCHED_EVENT_SWITCH_TO_SETUP), OKAY);
  EXPECT_EQ(ds.getState(), cs::SCHED_STATE_SETUP);
  EXPECT_EQ(m_kernel.state(), "Configuration");
  // Only "Configuration" is requested; the switch from SERVICE asks for "Booting" instead.
  EXPECT_EQ(m_kernel.requests(), std::vector<std::string>{"Configuration"});
  EXPECT_EQ(m_trace.count("nullptr detected!"), 0u);
}

TEST_F(CallableTest, SetupBeginChecksTheAxesOnlyInOperating) {
  DetermineStateCallable ds;
  m_kernel.addAxis("X", true);
  Variant v;
  // The axis has power, yet in SERVICE that is no reason to refuse, and no diagnosis is written.
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_SETUP, BEGIN, v), OKAY);  // SERVICE
  EXPECT_EQ(v.getType(), VariantType::UNKNOWN);
  ds.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_OPERATING);
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_SETUP, BEGIN, v), ERROR);
  const auto* diagnosis = diagnosisOf(v);
  ASSERT_NE(diagnosis, nullptr);
  EXPECT_EQ(diagnosis->detailedDiagnosisCode(), 0x0C560273u);
  EXPECT_EQ(diagnosis->dynamicDescription()->str(), "axis X has still power");
  EXPECT_TRUE(m_trace.appears(
      "Precondition in motion system not fulfilled! Cannot respond to scheduler SETUP event request!", movtest::ERR));
  // A refused BEGIN leaves the state alone, so the same callable can be asked again below.
  EXPECT_EQ(ds.getState(), cs::SCHED_STATE_OPERATING);
  // With the power gone the same request passes.
  m_kernel.setAxis("X", false, true);
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_SETUP, BEGIN, v), OKAY);
}

TEST_F(CallableTest, SetupFromServiceResetsTheConfigurationAndWaitsForTheNewBoot) {
  DetermineStateCallable ds;
  // The kernel is in "Configuration" before and after the switch, so the name cannot tell a new
  // boot from the old one; the growing boot counter can.
  const uint32_t before = m_kernel.bootCounter();
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_SETUP, BEGIN), OKAY);
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_SETUP, EXECUTE), IN_PROCESS);  // "Configuration" is not enough
  EXPECT_EQ(m_kernel.resetConfigCalls.load(), 1);
  EXPECT_EQ(executeUntilDone(ds, cs::SCHED_EVENT_SWITCH_TO_SETUP), OKAY);
  EXPECT_EQ(ds.getState(), cs::SCHED_STATE_SETUP);
  EXPECT_EQ(m_kernel.state(), "Configuration");
  EXPECT_GT(m_kernel.bootCounter(), before);
  // The test expects only this request; the kernel double goes from "Booting" to "Configuration"
  // by itself.
  EXPECT_EQ(m_kernel.requests(), std::vector<std::string>{"Booting"});
  EXPECT_EQ(m_kernel.componentStates(), std::vector<int>{2});
  // Still one, although executeUntilDone has sent EXECUTE again: the repeats only ask for the
  // result.
  EXPECT_EQ(m_kernel.resetConfigCalls.load(), 1);
}

TEST_F(CallableTest, SetupExecuteNeedsTheResetFunction) {
  DetermineStateCallable ds;
  // The reset function is set on the manager itself, apart from the record of kernel functions, so
  // install() having filled the record is not enough for this step.
  motion::common::ExtDepMgr::getInstance().setMotionResetConfigMethod(nullptr);
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_SETUP, EXECUTE), ERROR);
  // Not a function of the record: no "nullptr detected!".
  EXPECT_EQ(m_trace.count("nullptr detected!"), 0u);
  // The step gives up before it has sent the kernel anything.
  EXPECT_EQ(m_kernel.componentStates(), std::vector<int>{});
}

TEST_F(CallableTest, OperatingFirstByDetermineStateAnswersOkayWhileBootingAndValueGenerationWaits) {
  DetermineStateCallable ds;
  ValueGenerationCallable vg;
  // Keeps the kernel in "Booting" long enough for both EXECUTE calls below to meet it there; with
  // a short boot the value generation callable could find "Running" and answer OKAY at once.
  m_kernel.bootPolls = 40;
  Variant v;
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_OPERATING, BEGIN, v), OKAY);
  EXPECT_EQ(v.getType(), VariantType::UINT32);
  EXPECT_EQ(v.getUint32(), 4200u);
  EXPECT_EQ(call(vg, cs::SCHED_EVENT_SWITCH_TO_OPERATING, BEGIN), OKAY);
  // Comes first and so takes the first-operating mark; its OKAY does not mean that the kernel is
  // running yet.
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_OPERATING, EXECUTE), OKAY);
  EXPECT_EQ(ds.getState(), cs::SCHED_STATE_OPERATING);
  // Finds the mark taken by the other callable and therefore has to wait for "Running", although
  // its own state is OPERATING from this call on.
  EXPECT_EQ(call(vg, cs::SCHED_EVENT_SWITCH_TO_OPERATING, EXECUTE), IN_PROCESS);
  EXPECT_EQ(executeUntilDone(vg, cs::SCHED_EVENT_SWITCH_TO_OPERATING), OKAY);
  EXPECT_EQ(m_kernel.state(), "Running");
  EXPECT_EQ(vg.getState(), cs::SCHED_STATE_OPERATING);
}

TEST_F(CallableTest, OperatingBeginRefusesAKernelInError) {
  DetermineStateCallable ds;
  m_kernel.setState("Error");
  // Codes found nowhere else in the test, so the answer below can only have taken them from the
  // system diagnosis.
  m_kernel.systemDia().setNewDiag(0x090F1234u, 0x0C560001u, "f", "g", 1, "kernel error");
  Variant v;
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_OPERATING, BEGIN, v), ERROR);
  EXPECT_TRUE(m_trace.appears("invalid motion state: Error!", movtest::ERR));
  ASSERT_NE(diagnosisOf(v), nullptr);
  EXPECT_EQ(diagnosisOf(v)->mainDiagnosisCode(), 0x090F1234u);
}

TEST_F(CallableTest, FailedWorkerMakesLaterExecutesFail) {
  DetermineStateCallable ds;
  ValueGenerationCallable vg;
  m_kernel.refuseRequests = true;
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_OPERATING, BEGIN), OKAY);
  // OKAY although the kernel refuses the request: the failure happens later, on the worker, and
  // only shows in the switching state.
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_OPERATING, EXECUTE), OKAY);  // first: hands the switch to the worker
  // ASSERT, because the expectations below hold only once the worker has marked the failure.
  ASSERT_TRUE(switchingStateBecomes(4u)) << MotionCallableBase::s_switchingState.load();
  EXPECT_TRUE(m_trace.appears(
      "Switch motion system state to Running failed! Cannot respond to scheduler SWITCH_TO_OPERATING event request!"));
  // A healthy kernel state, so the ERROR of the next calls can come only from the failed switch.
  m_kernel.setState("Running");
  EXPECT_EQ(call(vg, cs::SCHED_EVENT_SWITCH_TO_OPERATING, EXECUTE), ERROR);
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_OPERATING, EXECUTE), ERROR);
  EXPECT_TRUE(m_trace.appears("switching state error", movtest::MSG));
}

TEST_F(CallableTest, ServiceFromOperatingStopsTheAxesAndSwitchesTheKernelToConfiguration) {
  DetermineStateCallable ds;
  m_kernel.addAxis("X", false, true);
  m_kernel.setState("Running");
  ds.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_OPERATING);
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_SERVICE, BEGIN), OKAY);
  EXPECT_EQ(executeUntilDone(ds, cs::SCHED_EVENT_SWITCH_TO_SERVICE), OKAY);
  EXPECT_EQ(ds.getState(), cs::SCHED_STATE_SERVICE);
  EXPECT_EQ(m_kernel.state(), "Configuration");
  // The axis has no power, so there is nothing to report; the next test covers the case in which
  // the error level is raised.
  EXPECT_EQ(m_kernel.setErrorLevelCalls.load(), 0);
  // The service switch sends 1, once; the setup switch from SERVICE sends 2.
  EXPECT_EQ(m_kernel.componentStates(), std::vector<int>{1});
  EXPECT_TRUE(m_trace.appears("Request motion to switch to CONFIG finished successfully."));
}

// An axis powered again between the begin and the worker's pass: the worker
// reports it on the system diagnosis, raises the error level of the whole
// system and still switches once everything stands. A kernel that has no
// system diagnosis object to give leaves only the error level.
TEST_F(CallableTest, ServiceSwitchReportsAnAxisPoweredAgainAndSwitchesOnceAllStand) {
  using motion::common::ExtDepMgr;
  using motion::common::ExtDepMotionSysIF;
  for (const bool withSystemDia : {true, false}) {
    SCOPED_TRACE(withSystemDia ? "system diagnosis" : "no system diagnosis");
    // Each pass has a kernel double of its own, so counters and requests start empty. Installing
    // it takes the record over from the fixture's double.
    movtest::KernelDouble kernel;
    kernel.install();
    if (!withSystemDia) {
      // The function is there but returns null, which differs from an absent function: the step
      // goes on, and "nullptr detected!" must not appear.
      ExtDepMgr::getInstance().getExtDepMotionSysIF()->set(
          ExtDepMotionSysIF::GET_DIAG_OBJ,
          static_cast<motion::common::GetDiagObjFn>([](void*, const char*) -> motion::core::dia::IDia* {
            return nullptr;
          }));
    }
    movtest::DiagnosisRegistrationDouble registration;
    ExtDepMgr::getInstance().registerDiagnosisHandler(&registration);
    m_trace.clear();
    // The fixture resets the statics once per test, not per pass, so a value left by the first
    // pass would carry over into the second.
    MotionCallableBase::s_switchingState.store(0);
    {
      // In a scope of its own, so the callable is gone before the results are read and the
      // diagnosis handler is removed.
      DetermineStateCallable ds;
      kernel.addAxis("X", false, true);
      kernel.setState("Running");
      ds.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_OPERATING);
      EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_SERVICE, BEGIN), OKAY);
      // Power returns after BEGIN has accepted the switch, so only the worker can notice it.
      kernel.setAxis("X", true, true);
      EXPECT_EQ(executeUntilDone(ds, cs::SCHED_EVENT_SWITCH_TO_SERVICE), OKAY);
      EXPECT_EQ(ds.getState(), cs::SCHED_STATE_SERVICE);
    }
    EXPECT_EQ(kernel.state(), "Configuration");
    EXPECT_EQ(kernel.requests(), std::vector<std::string>{"Configuration"});
    // Raised once, however often the worker looks at the axis.
    EXPECT_EQ(kernel.setErrorLevelCalls.load(), 1);
    EXPECT_EQ(kernel.lastErrorType(), motion::core::ObjectType::Undefined);
    EXPECT_EQ(kernel.lastErrorLevel(), motion::core::ErrLevel::SEVERE);
    std::vector<movtest::DiagnosisLogDouble::Sent> sent;
    // Without a log the list stays empty, which is what the pass without a system diagnosis
    // expects.
    if (registration.log != nullptr) sent = registration.log->sent();
    if (withSystemDia) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].mainCode, 0x090F6001u);
      EXPECT_EQ(sent[0].detailedCode, 0x0C560300u);
      EXPECT_EQ(sent[0].entity, "motion/System");
    } else {
      EXPECT_TRUE(sent.empty());
    }
    EXPECT_TRUE(m_trace.appears("Switch motion system to SERVICE requested. Check, if all axes are without power."));
    EXPECT_TRUE(m_trace.appears("Wait for standstill of all axes."));
    EXPECT_TRUE(m_trace.appears("Request motion to switch to CONFIG finished successfully."));
    EXPECT_EQ(m_trace.count("nullptr detected!"), 0u);
    ExtDepMgr::getInstance().removeDiagnosisHandler(&registration);
  }
  // The doubles of the loop are destroyed; the fixture's own goes back into the record before
  // tear-down uninstalls it.
  m_kernel.install();
}

TEST_F(CallableTest, ExitRequestsTheEmergencyStopUnlessConfigurationOrError) {
  struct Case {
    const char* state;
    int stops;
  };
  for (const Case& c : {Case{"Running", 1}, Case{"Booting", 1}, Case{"Configuration", 0}, Case{"Error", 0}}) {
    movtest::KernelDouble kernel;
    kernel.install();
    kernel.setState(c.state);
    // Created anew for each case and thus in SERVICE, so the kernel's state alone decides whether
    // the stop is requested.
    DetermineStateCallable ds;
    EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_EXIT, BEGIN), OKAY);
    EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_EXIT, EXECUTE), OKAY);
    EXPECT_EQ(ds.getState(), cs::SCHED_STATE_EXIT);
    EXPECT_EQ(kernel.emergencyStops.load(), c.stops) << c.state;
    // A phase other than the three known ones is refused, and the state reached above does not
    // matter.
    EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_EXIT, NONE), ERROR);
  }
  // The loop's doubles had replaced the fixture's record; the failing case needs it back.
  m_kernel.install();
  m_kernel.setState("Running");
  m_kernel.refuseRequests = true;
  DetermineStateCallable ds;
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_SWITCH_TO_EXIT, EXECUTE), ERROR);
  // The state changes only after the stop was accepted, so a refused one leaves the callable in
  // SERVICE.
  EXPECT_EQ(ds.getState(), cs::SCHED_STATE_SERVICE);
  EXPECT_TRUE(m_trace.appears("Trigger an emergency stop in the motion system failed!"));
}

TEST_F(CallableTest, TaskPropertiesSetTheCycleTimeInSeconds) {
  DetermineStateCallable ds;
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, BEGIN), OKAY);
  // A table without the cycle time field is valid: the default of 20000 us applies, and 20000 /
  // 1,000,000 gives the 0.02 s expected below.
  Variant without = movtest::taskTable(0);
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, EXECUTE, without), OKAY);
  EXPECT_DOUBLE_EQ(m_kernel.lastCycleTime(), 0.02);
  EXPECT_TRUE(m_trace.appears("Scheduler properties changed: new cycle time: 20000 converted for motion objects: 0.020000"));
  Variant with = movtest::taskTable(4000);
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, EXECUTE, with), OKAY);
  // 4000 us / 1,000,000 = 0.004 s.
  EXPECT_DOUBLE_EQ(m_kernel.lastCycleTime(), 0.004);
  m_kernel.failCycleTime = true;
  // The same table that was accepted before, so the ERROR comes from the kernel's answer and not
  // from the verification.
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, EXECUTE, with), ERROR);
  EXPECT_TRUE(m_trace.appears("Converted cycle time 0.004000 s not accepted from motion system!"));
}

TEST_F(CallableTest, TaskPropertiesRefuseMalformedTables) {
  DetermineStateCallable ds;
  Variant scalar;
  scalar.setValue(uint32_t{4000});
  Variant small;
  const uint8_t eleven[11] = {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  small.setFlatbuffers(eleven, sizeof eleven);
  Variant garbage;
  const uint8_t bytes[32] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  garbage.setFlatbuffers(bytes, sizeof bytes);
  // A table without the required name.
  flatbuffers::FlatBufferBuilder builder;
  const auto start = builder.StartTable();
  // Offset 14 is field 5, the cycle time. Its value differs from the default of 20000, so it is
  // written, and the name is all that this table lacks.
  builder.AddElement<uint32_t>(14, 1000u, 20000u);
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  Variant nameless;
  nameless.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  Variant empty;
  // Covers a wrong type, a buffer too short, one with broken contents, a table without its name
  // and a variant never filled.
  for (Variant* v : {&scalar, &small, &garbage, &nameless, &empty}) {
    // Without this the trace of an earlier table would satisfy the check for a later one.
    m_trace.clear();
    EXPECT_EQ(call(ds, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, EXECUTE, *v), ERROR);
    EXPECT_TRUE(m_trace.appears("Verification of motion task flatbuffer failed!", movtest::ERR));
  }
  // No refused table got as far as setting a cycle time in the kernel.
  EXPECT_EQ(m_kernel.lastCycleTime(), 0.0);
}

TEST_F(CallableTest, TaskPropertiesBeginNeedsConfigStatesOnBothSides) {
  DetermineStateCallable ds;
  // First only the kernel is in a wrong state, then only the callable. Each trace names the side
  // at fault, so both checks are shown to work on their own.
  m_kernel.setState("Running");
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, BEGIN), ERROR);
  EXPECT_TRUE(m_trace.appears("Motion system not in state Booting or Configuration!"));
  ds.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_OPERATING);
  m_kernel.setState("Configuration");
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, BEGIN), ERROR);
  EXPECT_TRUE(m_trace.appears("Motion callable/scheduler not in state CONFIG!"));
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, NONE), ERROR);
  // END is answered with OKAY although BEGIN was just refused in the same states.
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_TASK_PROPERTIES_CHANGE, END), OKAY);
}

// ---- value generation and preparation ----

TEST_F(CallableTest, PrepSetupBeginRefusesPoweredAxesButOperatingAndExitNeverRefuseBegin) {
  MotionPrepCallable prep;
  m_kernel.addAxis("X", true);
  prep.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_OPERATING);
  Variant v;
  EXPECT_EQ(call(prep, cs::SCHED_EVENT_SWITCH_TO_SETUP, BEGIN, v), ERROR);
  ASSERT_NE(diagnosisOf(v), nullptr);
  EXPECT_EQ(diagnosisOf(v)->detailedDiagnosisCode(), 0x0C560273u);
  EXPECT_EQ(call(prep, cs::SCHED_EVENT_SWITCH_TO_SERVICE, BEGIN), ERROR);
  // X still has power, but only the switches to SETUP and SERVICE look at the axes.
  EXPECT_EQ(call(prep, cs::SCHED_EVENT_SWITCH_TO_OPERATING, BEGIN), OKAY);
  EXPECT_EQ(call(prep, cs::SCHED_EVENT_SWITCH_TO_EXIT, BEGIN), OKAY);
  // EXECUTE does not repeat the check of BEGIN, so it passes with X still powered.
  EXPECT_EQ(call(prep, cs::SCHED_EVENT_SWITCH_TO_SETUP, EXECUTE), OKAY);
  EXPECT_EQ(prep.getState(), cs::SCHED_STATE_SETUP);
  // OKAY this time because the callable is now in SETUP, from where the axes are not checked.
  EXPECT_EQ(call(prep, cs::SCHED_EVENT_SWITCH_TO_SETUP, BEGIN), OKAY);
}

TEST_F(CallableTest, ValueGenerationResetsFirstOperatingOnEverySwitch) {
  ValueGenerationCallable vg;
  for (int type : {cs::SCHED_EVENT_SWITCH_TO_SETUP, cs::SCHED_EVENT_SWITCH_TO_EXIT, cs::SCHED_EVENT_SWITCH_TO_SERVICE}) {
    // Set to a value other than this callable's own 2 before each switch, so the zero expected
    // below must come from that switch.
    MotionCallableBase::s_firstOperatingTriggered.store(1);
    // switchBasic refuses the phase NONE, yet the mark must be cleared: that happens before the
    // phase is judged.
    call(vg, type, NONE);
    EXPECT_EQ(MotionCallableBase::s_firstOperatingTriggered.load(), 0u) << type;
  }
  m_kernel.setState("Booting");
  // OKAY in "Booting" is given only to the first callable; had the mark not been cleared above,
  // the answer would be IN_PROCESS.
  EXPECT_EQ(call(vg, cs::SCHED_EVENT_SWITCH_TO_OPERATING, EXECUTE), OKAY);  // first: 2
  EXPECT_EQ(MotionCallableBase::s_firstOperatingTriggered.load(), 2u);
  m_kernel.setState("Error");
  // Being first does not help against "Error", which is tested before the boot states.
  EXPECT_EQ(call(vg, cs::SCHED_EVENT_SWITCH_TO_OPERATING, EXECUTE), ERROR);
}

}  // namespace

namespace {

// Threads of this process with the name; other tests' managers may keep
// callables of their own alive.
int threadsNamed(const std::string& name) {
  int n = 0;
  // Linux keeps one directory per thread here, with the thread's name in its file comm; getline
  // takes off the line feed.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // If the thread ends in between, the file cannot be read, the text stays empty and the thread
    // is not counted.
    std::ifstream comm(task.path() / "comm");
    std::string text;
    std::getline(comm, text);
    if (text == name) ++n;
  }
  return n;
}

// Waits until the count is as expected (a thread's entry comes and goes a
// moment after its start and join).
bool eventuallyNamed(const std::string& name, int expected) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (threadsNamed(name) != expected) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST_F(CallableTest, WorkerThreadIsNamed) {
  // Linux keeps at most 15 characters of a thread's name; these 14 fit, so the comparison with the
  // whole name works.
  const int before = threadsNamed("motion.stateSw");
  auto callable = std::make_unique<DetermineStateCallable>();
  EXPECT_TRUE(eventuallyNamed("motion.stateSw", before + 1));
  // Destroying the callable must end its worker, so the count has to return to where it began.
  callable.reset();
  EXPECT_TRUE(eventuallyNamed("motion.stateSw", before));
}

// The kernel fills and clears the record on its own thread while the
// scheduler's thread ticks: a tick sees a whole record or missing functions.
TEST_F(CallableTest, TicksWhileTheKernelFillsAndClearsTheRecord) {
  DetermineStateCallable ds;
  ValueGenerationCallable vg;
  // Both must be in OPERATING: only then does a tick with a whole record call the kernel, on which
  // the count at the end relies.
  ds.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_OPERATING);
  vg.switchBasic(cs::SCHED_EVENT_PHASE_EXECUTE, cs::SCHED_STATE_OPERATING);
  std::atomic<bool> stop{false};
  std::thread kernelThread([&] {
    for (int i = 0; i < 2000; ++i) {
      // Clearing comes first in each round, so the last round leaves the record filled for the
      // final tick.
      m_kernel.uninstall();
      m_kernel.install();
    }
    stop = true;
  });
  uint64_t okay = 0, error = 0;
  // How many ticks fit in depends on the threads' timing, so the test compares totals and expects
  // no fixed number.
  while (!stop.load()) {
    for (MotionCallableBase* callable : std::initializer_list<MotionCallableBase*>{&ds, &vg}) {
      const auto answer = call(*callable, cs::SCHED_EVENT_TICK, NONE);
      ASSERT_TRUE(answer == OKAY || answer == ERROR);
      (answer == OKAY ? okay : error) += 1;
    }
  }
  kernelThread.join();
  // Each OKAY stands for exactly one trigger and each ERROR for none. A tick that called the
  // kernel and then answered ERROR, or answered OKAY without a call, would upset the sum.
  EXPECT_EQ(static_cast<uint64_t>(m_kernel.determineStateCalls.load() + m_kernel.valueGenerationCalls.load()), okay);
  EXPECT_EQ(call(ds, cs::SCHED_EVENT_TICK, NONE), OKAY);
}

}  // namespace
