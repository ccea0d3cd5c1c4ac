// The distributor receiver through the log services' distributor (events
// raised on its own thread) and the pending-diagnosis check.

#include <gtest/gtest.h>

#include "kernel_double.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/dia/diagnosis_receiver.h"
#include "platform/logsvc/log_services.h"
#include "trace_recorder.h"

using motion::core::ErrLevel;
using motion::core::ObjectType;
using namespace motion::core::dia;
namespace dd = common::log::diagnosis::distributor;

namespace {

// Each test gets its own distributor and kernel double, but the receiver's registration list and
// the pending flag are static and outlive the test. SetUp and TearDown therefore bring both back
// to a known state.
class DiagnosisReceiverTest : public movtest::TracedTest<::testing::Test> {
 protected:
  void SetUp() override {
    movtest::TracedTest<::testing::Test>::SetUp();
    // The kernel double is in place, with X as its only axis added here, before the callbacks are
    // registered, so an event finds functions to call.
    m_kernel.install();
    m_kernel.addAxis("X");
    PendingDiaHelper::setPendingDiaHelperActive(true);
    ASSERT_EQ(DiagnosisReceiver::registerCallbacks(&m_distributor), DIAGNOSIS_OK);
  }
  void TearDown() override {
    // Unregistering comes first, so that no event can reach the kernel double once it is
    // uninstalled. It also empties the static list, without which the next test would start with
    // more than nine entries.
    DiagnosisReceiver::unregisterCallbacks(&m_distributor);
    m_kernel.uninstall();
    PendingDiaHelper::setPendingDiaHelperActive(true);
    movtest::TracedTest<::testing::Test>::TearDown();
  }
  // Events are handled on the distributor's thread. The flush waits for that, so the caller can
  // check counters, flag and trace straight after raise() without a race.
  void raise(uint32_t event, uint32_t mainCode = 0, uint32_t detailed = 0, const char* entity = nullptr,
             std::vector<std::string> entities = {}) {
    ASSERT_EQ(m_distributor.raise(event, mainCode, detailed, entity, std::move(entities)), 0);
    m_distributor.flush();
  }

  platform::logsvc::DistributorService m_distributor;
  movtest::KernelDouble m_kernel;
};

TEST_F(DiagnosisReceiverTest, NineRegistrationsInOrder) {
  const auto& list = DiagnosisReceiver::m_registrationInfoList;
  ASSERT_EQ(list.size(), 9u);
  // Each row holds event number, second value and parameter kind. Events 7 to 10 have no
  // registration. Event 3 expects the record with one entity (kind 2), event 12 the one with a
  // list of entities (kind 3), and the others carry no entity.
  const uint32_t expected[9][3] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 99, 2}, {4, 99, 0},
                                   {5, 1, 0}, {6, 1, 0}, {11, 1, 0}, {12, 1, 3}};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(list[i].eventNumber, expected[i][0]);
    EXPECT_EQ(list[i].second, expected[i][1]);
    EXPECT_EQ(list[i].parameterKind, expected[i][2]);
    EXPECT_TRUE(static_cast<bool>(list[i].callback));
  }
}

TEST_F(DiagnosisReceiverTest, StopEventFromAnotherComponentStopsTheNamedAxisLightly) {
  // The code pair does not count as motion's own, so the event leads to a reaction. The object
  // name is taken from the last part of the entity, "X", and only that axis is stopped.
  raise(3, 0x080F1234u, 0x0C010101u, "motion/axs/X");
  EXPECT_EQ(m_kernel.setErrorLevelByNameCalls.load(), 1);
  EXPECT_EQ(m_kernel.lastObjectName(), "X");
  EXPECT_EQ(m_kernel.lastErrorLevel(), ErrLevel::LIGHT);
  EXPECT_TRUE(m_trace.contains("DiagDistributor: Sending LIGHT error to motion object X", movtest::MSG));
  // An object the kernel does not know is only warned about: the call count stays at 1 from the
  // event before.
  raise(3, 0x080F1234u, 0x0C010101u, "motion/kin/Robot");
  EXPECT_EQ(m_kernel.setErrorLevelByNameCalls.load(), 1);
  EXPECT_TRUE(m_trace.contains("Motion object to stop in error reaction not found. Provided entity: motion/kin/Robot",
                               movtest::WARN));
  // A null entity is traced as an error, not as an object that was not found.
  raise(3, 0x080F1234u, 0x0C010101u, nullptr);
  EXPECT_TRUE(m_trace.contains("Entity is nullptr!", movtest::ERR));
  EXPECT_EQ(m_kernel.setErrorLevelByNameCalls.load(), 1);
}

TEST_F(DiagnosisReceiverTest, StopEventsRaisedByMotionItselfCauseNoReaction) {
  struct Case {
    uint32_t mainCode;
    uint32_t detailed;
    bool fromMotion;
  };
  // Main and detailed code are judged as a pair. With 0x090F the details 0x0C55, 0x0C56 and 0x0C58
  // match, while 0x0C54 and 0x0C59 do not; with 0x080F it is 0x0C27 that matches, and 0x0C56 does
  // not. In the last row 0x490F2006 without bit 30 is 0x090F2006, and 0xCC560101 without bits 30
  // and 31 is 0x0C560101, so it equals the first row.
  const Case cases[] = {
      {0x090F2006u, 0x0C560101u, true},  {0x090F2006u, 0x0C550101u, true},  {0x090F2006u, 0x0C580101u, true},
      {0x090F2006u, 0x0C590101u, false}, {0x090F2006u, 0x0C540101u, false}, {0x080F2006u, 0x0C270101u, true},
      {0x080F2006u, 0x0C560101u, false}, {0x0A0F2006u, 0x0C560101u, false}, {0x090F2006u, 0x0D560101u, false},
      {0x490F2006u, 0xCC560101u, true},  // bits 30 and 31 lie outside both fields
  };
  for (const Case& c : cases) {
    dd::CallbackParametersCommonEntity p;
    p.eventNumber = 3;
    p.parameterKind = 2;
    p.mainDiagnosisCode = c.mainCode;
    p.detailedDiagnosisCode = c.detailed;
    EXPECT_EQ(DiagnosisReceiver::isErrorFromMotion(p), c.fromMotion) << std::hex << c.mainCode << " " << c.detailed;
  }
  // Axis X exists and would be stopped, so a count of 0 comes from the origin check and not from a
  // failed lookup. Without that check motion would react to its own diagnosis.
  raise(3, 0x090F2006u, 0x0C560101u, "motion/axs/X");
  EXPECT_EQ(m_kernel.setErrorLevelByNameCalls.load(), 0);
}

TEST_F(DiagnosisReceiverTest, StopAllAndResetEventsSetThePendingFlag) {
  struct Case {
    uint32_t event;
    ErrLevel level;
  };
  // These events name no object: the level goes out once with type Undefined. Event 4 gives
  // SEVERE, 5 and 6 give CRITICAL.
  for (const Case& c : {Case{4, ErrLevel::SEVERE}, Case{5, ErrLevel::CRITICAL}, Case{6, ErrLevel::CRITICAL}}) {
    // Cleared in each round, so the true seen below must come from this event.
    PendingDiaHelper::setPendingDiaHelperActive(false);
    const int before = m_kernel.setErrorLevelCalls.load();
    raise(c.event);
    EXPECT_EQ(m_kernel.setErrorLevelCalls.load(), before + 1) << c.event;
    EXPECT_EQ(m_kernel.lastErrorLevel(), c.level);
    EXPECT_EQ(m_kernel.lastErrorType(), ObjectType::Undefined);
    EXPECT_TRUE(g_pendingDiagHelperActive.load());
  }
  // The reset of all objects is the counterpart: it clears the flag, and the kernel is told a
  // source of type BUNDLE with number 0 and no name.
  raise(11);
  EXPECT_EQ(m_kernel.resetAllCalls.load(), 1);
  EXPECT_FALSE(g_pendingDiagHelperActive.load());
  EXPECT_EQ(m_kernel.lastSource().type, CmdSourceType::BUNDLE);
  EXPECT_EQ(m_kernel.lastSource().number, 0u);
  EXPECT_EQ(m_kernel.lastSource().name, nullptr);

  // Event 11 has just cleared the flag; it is set again so that the next checks can tell "left
  // alone" from "cleared".
  PendingDiaHelper::setPendingDiaHelperActive(true);
  // No object was reset, so the flag must stay set.
  raise(12, 0, 0, nullptr, {"motion/axs/Y"});
  EXPECT_EQ(m_kernel.resetObjCalls.load(), 0);
  EXPECT_TRUE(g_pendingDiagHelperActive.load());
  EXPECT_TRUE(m_trace.contains("Motion object to reset not found. Provided entity: motion/axs/Y", movtest::WARN));
  // One known object in the list is enough to clear the flag. The unknown Y beside it does not
  // hinder the reset of X.
  raise(12, 0, 0, nullptr, {"motion/axs/X", "motion/axs/Y"});
  EXPECT_EQ(m_kernel.resetObjCalls.load(), 1);
  EXPECT_EQ(m_kernel.lastObjectName(), "X");
  EXPECT_FALSE(g_pendingDiagHelperActive.load());
  EXPECT_TRUE(m_trace.contains("DiagDistributor: Sending reset to motion object X"));
  // An empty list and a list with an empty entity are different cases with different traces.
  raise(12, 0, 0, nullptr, {});
  EXPECT_TRUE(m_trace.contains("Error and warning list is empty!", movtest::ERR));
  raise(12, 0, 0, nullptr, {""});
  EXPECT_TRUE(m_trace.contains("Entity is empty!", movtest::ERR));
}

TEST_F(DiagnosisReceiverTest, UnknownEventsAndKindsAreOnlyTraced) {
  struct Case {
    uint32_t event;
    uint32_t kind;
    bool unhandled;
  };
  // Events 7, 8, 10 and 13 have no reaction and are reported by number. In the other rows the
  // event is known but its kind does not fit, or there is nothing to do, and the "Unhandled" trace
  // must not appear.
  for (const Case& c : {Case{8, 0, true}, Case{7, 0, true}, Case{10, 2, true}, Case{13, 0, true}, Case{3, 0, false},
                        Case{12, 2, false}, Case{0, 0, false}, Case{2, 3, false}}) {
    m_trace.clear();
    dd::CallbackParameters p;
    p.eventNumber = c.event;
    p.parameterKind = c.kind;
    // Called directly on the test's thread, so combinations that were not registered reach the
    // callback and no flush is needed.
    DiagnosisReceiver::errorReactionCallbackLambda(p);
    EXPECT_EQ(m_trace.contains("Unhandled diagnosis event in callback of diagnosis distributor: '" +
                               std::to_string(c.event) + "'"),
              c.unhandled)
        << c.event;
  }
  // Neither count can be negative, so a sum of 0 means that both are 0.
  EXPECT_EQ(m_kernel.setErrorLevelByNameCalls.load() + m_kernel.resetObjCalls.load(), 0);
}

// Events that arrive while the kernel's functions are not (or no longer) in
// the record call nothing through an empty entry and add no error trace.
class DiagnosisReceiverWithoutKernelTest : public movtest::TracedTest<::testing::Test> {
 protected:
  // Empties the record of kernel functions. No distributor is involved, as the test calls the
  // callback itself.
  void SetUp() override {
    movtest::TracedTest<::testing::Test>::SetUp();
    motion::common::ExtDepMgr::getInstance().getExtDepMotionSysIF()->clear();
  }
};

TEST_F(DiagnosisReceiverWithoutKernelTest, EventsCallNothingAndAreNotTracedAsErrors) {
  dd::CallbackParametersCommonEntity stop;
  stop.eventNumber = 3;
  stop.parameterKind = 2;
  stop.mainDiagnosisCode = 0x080F1234u;
  stop.detailedDiagnosisCode = 0x0C010101u;
  stop.entity = "motion/axs/X";
  dd::CallbackParametersEntities reset;
  reset.eventNumber = 12;
  reset.parameterKind = 3;
  reset.entries.push_back(dd::EntityEntry{"motion/axs/X"});
  dd::CallbackParameters all[4];
  const uint32_t allEvents[4] = {4, 5, 6, 11};
  // Pointers keep the derived records whole; a vector of base objects would cut off the entity and
  // the entries. All records are locals that outlive the loop.
  std::vector<const dd::CallbackParameters*> events{&stop, &reset};
  for (int i = 0; i < 4; ++i) {
    all[i].eventNumber = allEvents[i];
    events.push_back(&all[i]);
  }
  for (const dd::CallbackParameters* p : events) {
    m_trace.clear();
    DiagnosisReceiver::errorReactionCallbackLambda(*p);
    // Emptied before each event, the trace shows which event caused an error; the message adds its
    // number.
    EXPECT_FALSE(m_trace.contains("nullptr detected!")) << p->eventNumber;
  }
  // The flag is process-wide, the events above may have changed it, and this fixture has no
  // TearDown of its own to restore it.
  PendingDiaHelper::setPendingDiaHelperActive(true);
}

// Pending-diagnostics table whose highest-pending answer the test sets.
struct PendingDouble {
  static int32_t highest(void* handle, common::log::diagnosis::DiagnosticIdentification* record) {
    auto* self = static_cast<PendingDouble*>(handle);
    ++self->calls;
    // The code is filled in even when the result reports a failure, so a caller that ignores the
    // result would see a pending error.
    record->mainDiagnosisCode = self->mainCode;
    return self->result;
  }
  PendingDouble() {
    table.handle = this;
    table.getHighestPending = &PendingDouble::highest;
  }
  PendingDiagnosticsItf table{};
  uint32_t mainCode = 0;
  int32_t result = 0;
  int calls = 0;
};

TEST_F(DiagnosisReceiverTest, SevereErrorPendingCheck) {
  PendingDouble pending;
  motion::common::ExtDepMgr::getInstance().setPendingDiagIF(&pending.table);
  struct Case {
    uint32_t mainCode;
    int32_t result;
    bool active;
  };
  // Two digits decide. Bits 16 to 19 must be F, so E6001 and A9001 do not count; of the next
  // digit, 6 and F count and 5 does not. The row with -1 has a matching code but a failed request,
  // and the last row has a result of 1 with no code.
  for (const Case& c : {Case{0x090F6001u, 0, true}, Case{0x090F5001u, 0, false}, Case{0x090FF001u, 0, true},
                        Case{0x090E6001u, 0, false}, Case{0x090A9001u, 0, false}, Case{0x090F6001u, -1, false},
                        Case{0, 1, false}}) {
    pending.mainCode = c.mainCode;
    pending.result = c.result;
    EXPECT_EQ(PendingDiaHelper::isF6ErrorActive(), c.active) << std::hex << c.mainCode;
  }
  EXPECT_TRUE(m_trace.contains("Error, while request of highest pending log: 0x0ffffffff", movtest::ERR));
  // After a reset the service is not asked.
  raise(11);
  const int calls = pending.calls;
  // This code would give true if the service were asked. A false answer with an unchanged call
  // count shows that the cleared flag ends the check before the request.
  pending.mainCode = 0x090F6001u;
  pending.result = 0;
  EXPECT_FALSE(PendingDiaHelper::isF6ErrorActive());
  EXPECT_EQ(pending.calls, calls);
  // A stop event sets the flag again, and the same pending code is now found.
  raise(4);
  EXPECT_TRUE(PendingDiaHelper::isF6ErrorActive());
}

TEST_F(DiagnosisReceiverTest, SevereErrorPendingCheckAgainstThePendingService) {
  platform::logsvc::PendingService service;
  motion::common::ExtDepMgr::getInstance().setPendingDiagIF(service.table());
  // The real service with nothing pending: no severe error and a flag that is still set.
  EXPECT_FALSE(PendingDiaHelper::isF6ErrorActive());
  common::log::diagnosis::DiagnosticIdentification id;
  // The check covers other components too: the code starts with 0x080F, and its digit 7 is in the
  // severe range.
  id.mainDiagnosisCode = 0x080F7001u;
  service.set(id);
  EXPECT_TRUE(PendingDiaHelper::isF6ErrorActive());
  // Takes the table out before the local service is destroyed, and at the same time covers the
  // case without a table.
  motion::common::ExtDepMgr::getInstance().setPendingDiagIF(nullptr);
  EXPECT_FALSE(PendingDiaHelper::isF6ErrorActive());
  EXPECT_TRUE(m_trace.contains("request of highest pending log: interfaces are not set correctly", movtest::ERR));
}

// Parameters that announce a kind but are not its record, and a reset entry
// without an entity text: nothing is read past the record and nothing is
// called; a missing entity is reported as an empty one.
TEST_F(DiagnosisReceiverTest, ParametersThatAreNotTheirKindsRecordCallNothing) {
  struct Case {
    uint32_t event;
    uint32_t kind;
  };
  for (const Case& c : {Case{3, 2}, Case{12, 3}}) {
    m_trace.clear();
    // A plain base record that claims kind 2 or 3. The kind number alone must not decide the cast,
    // as the entity fields are not there.
    dd::CallbackParameters p;
    p.eventNumber = c.event;
    p.parameterKind = c.kind;
    DiagnosisReceiver::errorReactionCallbackLambda(p);
    // Not even a trace is written, unlike for a genuine record whose entity is missing.
    EXPECT_TRUE(m_trace.lines().empty()) << c.event;
  }
  // Here the record is the right type and only the text is null. It takes the same path as an
  // empty string, and the flag stays set because nothing was reset.
  dd::CallbackParametersEntities reset;
  reset.eventNumber = 12;
  reset.parameterKind = 3;
  reset.entries.push_back(dd::EntityEntry{nullptr});
  DiagnosisReceiver::errorReactionCallbackLambda(reset);
  EXPECT_TRUE(m_trace.contains("Entity is empty!", movtest::ERR));
  EXPECT_EQ(m_kernel.setErrorLevelByNameCalls.load() + m_kernel.resetObjCalls.load(), 0);
  EXPECT_TRUE(g_pendingDiagHelperActive.load());
}

// A pending-diagnostics table without its highest-pending entry is a table
// that is not set correctly: traced as such, resets stay allowed.
TEST_F(DiagnosisReceiverTest, PendingTableWithoutItsHighestPendingEntryIsNotSetCorrectly) {
  PendingDouble pending;
  // The handle is still set, so a check of the table pointer or the handle alone would not notice
  // the gap.
  pending.table.getHighestPending = nullptr;
  motion::common::ExtDepMgr::getInstance().setPendingDiagIF(&pending.table);
  EXPECT_FALSE(PendingDiaHelper::isF6ErrorActive());
  EXPECT_TRUE(m_trace.contains("request of highest pending log: interfaces are not set correctly", movtest::ERR));
  // The table is part of a local object, so its address must not stay registered beyond the test.
  motion::common::ExtDepMgr::getInstance().setPendingDiagIF(nullptr);
}

// Refuses both calls with -3, which the traces show as the unsigned 32-bit value 0xFFFFFFFD.
class RefusingDistributor : public dd::IRegistration {
 public:
  int32_t registerCallbacks(const std::vector<dd::RegistrationInfo>&) override { return -3; }
  int32_t unregisterCallbacks(const std::vector<dd::RegistrationInfo>&) override { return -3; }
};

// Registration appends nine entries to the list and passes the whole list on. The second call thus
// hands over 18, and the distributor holds 9 + 18 = 27, three of them for event 4. Unregistering
// passes the 18 again, which leaves nine and one reaction per event: 3 + 1 = 4 calls.
TEST_F(DiagnosisReceiverTest, ASecondRegistrationRegistersTheNineAgain) {
  EXPECT_EQ(DiagnosisReceiver::registerCallbacks(&m_distributor), DIAGNOSIS_OK);
  EXPECT_EQ(DiagnosisReceiver::m_registrationInfoList.size(), 18u);
  raise(4);
  EXPECT_EQ(m_kernel.setErrorLevelCalls.load(), 3);  // 9 + 18 entries at the distributor
  EXPECT_EQ(DiagnosisReceiver::unregisterCallbacks(&m_distributor), DIAGNOSIS_OK);
  EXPECT_TRUE(DiagnosisReceiver::m_registrationInfoList.empty());
  raise(4);
  EXPECT_EQ(m_kernel.setErrorLevelCalls.load(), 4);  // the first nine stay registered
}

TEST_F(DiagnosisReceiverTest, RefusingDistributorGivesFailureAndUnregistrationStillEmptiesTheList) {
  RefusingDistributor refusing;
  EXPECT_EQ(DiagnosisReceiver::registerCallbacks(&refusing), DIAGNOSIS_FAILED);
  EXPECT_TRUE(m_trace.contains("Calling 'registerCallbacks' failed with error code: 0xFFFFFFFD", movtest::ERR));
  // The list is emptied although the distributor refuses, so a failed unregistration leaves no
  // entries to be handed over again by a later registration.
  EXPECT_EQ(DiagnosisReceiver::unregisterCallbacks(&refusing), DIAGNOSIS_FAILED);
  EXPECT_TRUE(m_trace.contains("Calling 'unregisterCallbacks' failed with error code: 0xFFFFFFFD", movtest::ERR));
  EXPECT_TRUE(DiagnosisReceiver::m_registrationInfoList.empty());
}

// Without a distributor there is nobody to register with: both calls fail as
// a refusing distributor does, instead of calling through a null pointer.
TEST_F(DiagnosisReceiverTest, NoDistributorGivesFailureAndUnregistrationStillEmptiesTheList) {
  EXPECT_EQ(DiagnosisReceiver::registerCallbacks(nullptr), 0xF0160001u);
  // No distributor returned a code here, so the trace shows -1, as 0xFFFFFFFF, in contrast to the
  // -3 of a refusing one.
  EXPECT_TRUE(m_trace.contains("Calling 'registerCallbacks' failed with error code: 0xFFFFFFFF", movtest::ERR));
  // The nine entries are appended before the call, as with any distributor.
  EXPECT_EQ(DiagnosisReceiver::m_registrationInfoList.size(), 18u);
  EXPECT_EQ(DiagnosisReceiver::unregisterCallbacks(nullptr), 0xF0160001u);
  EXPECT_TRUE(m_trace.contains("Calling 'unregisterCallbacks' failed with error code: 0xFFFFFFFF", movtest::ERR));
  EXPECT_TRUE(DiagnosisReceiver::m_registrationInfoList.empty());
  // The nine registered at the distributor in the set-up still react.
  raise(4);
  // The count is 1 and not 2: the nine entries added by the failed call were never passed to a
  // distributor.
  EXPECT_EQ(m_kernel.setErrorLevelCalls.load(), 1);
}

}  // namespace
