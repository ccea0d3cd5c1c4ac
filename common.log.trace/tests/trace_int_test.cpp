/*
 * Follows trace targets through their life: built on a fallback logger, attached to a registration
 * service, switched by its callback, and detached again. FakeRegistration records the register and
 * unregister events in order and hands out loggers whose calls can be inspected, while
 * RecordingSink shows what a detached target writes to the journal. takeEvents empties the event
 * list, so tests call it after the setup to see only the events of the step under test.
 * TraceTestAccess reads and sets state that the trace classes keep to themselves.
 */
#include "common/trace/trace_int.h"
#include "common/trace/trace_test_access.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_registration.h"
#include "recording_sink.h"

namespace {

using common::log::testing::FakeRegistration;
using common::log::testing::RecordingSink;
using common::log::trace::EnablingState;
using namespace common::trace;

// One code per level, passed to the entity in the order error, warning, message. The level of a
// trace call selects which of them is logged.
constexpr uint32_t ERROR_CODE = 0x080F0600;
constexpr uint32_t WARNING_CODE = 0x080E0600;
constexpr uint32_t MESSAGE_CODE = 0x080A0600;

// Members are built in the order of declaration. The entity comes first because each target adds
// itself to the entity's list, and the order core, client, broker is the order in which the tests
// expect events.
struct Units {
  TraceEntity entity{"datalayer", ERROR_CODE, WARNING_CODE, MESSAGE_CODE};
  TraceTarget core{"comm.datalayer.core", entity};
  TraceTarget client{"comm.datalayer.client", entity};
  TraceTarget broker{"comm.datalayer.broker", entity};
};

TEST(TraceTarget, FreshTargetHasAllLevelsOffAndLogsThroughItsFallback) {
  Units units;
  for (TraceTarget* t : {&units.core, &units.client, &units.broker}) {
    EXPECT_FALSE(TraceTestAccess::isEnabled(*t, TraceLevel::Message));
    EXPECT_FALSE(TraceTestAccess::isEnabled(*t, TraceLevel::Warning));
    EXPECT_FALSE(TraceTestAccess::isEnabled(*t, TraceLevel::Error));
    EXPECT_EQ(TraceTestAccess::fallbackLogger(*t), TraceTestAccess::currentLogger(*t));
    EXPECT_FALSE(TraceTestAccess::isAttached(*t));
  }
  const std::vector<TraceTarget*> inOrder{&units.core, &units.client, &units.broker};
  EXPECT_EQ(inOrder, TraceTestAccess::targets(units.entity));
}

TEST(TraceEntity, OriginIsApplicationNameOrUnknownSnap) {
  unsetenv("SNAP_NAME");
  EXPECT_STREQ("unknownSnap", TraceTestAccess::origin(TraceEntity("e", 1, 2, 3)));
  setenv("SNAP_NAME", "ctrl-app", 1);
  // The origin is taken when the entity is built, so removing the variable afterwards leaves it at
  // ctrl-app.
  TraceEntity sut("e", 1, 2, 3);
  unsetenv("SNAP_NAME");
  EXPECT_STREQ("ctrl-app", TraceTestAccess::origin(sut));
  EXPECT_STREQ("e", TraceTestAccess::name(sut));
}

TEST(TraceEntity, AttachWithRefusedUnitLeavesOnlyThatUnitOnItsFallback) {
  Units units;
  FakeRegistration service;
  service.refused.insert("comm.datalayer.client");

  units.entity.attach(&service);

  EXPECT_EQ(service.logger("comm.datalayer.core"), TraceTestAccess::currentLogger(units.core));
  EXPECT_EQ(TraceTestAccess::fallbackLogger(units.client), TraceTestAccess::currentLogger(units.client));
  EXPECT_EQ(service.logger("comm.datalayer.broker"), TraceTestAccess::currentLogger(units.broker));
  // The refusal of the second unit does not stop the walk: broker is still registered after it.
  EXPECT_EQ((std::vector<std::string>{"register comm.datalayer.core", "register comm.datalayer.client",
                                      "register comm.datalayer.broker"}),
            service.takeEvents());
  // The service was handed each target's own flags and its fallback in the slot.
  EXPECT_EQ(&::common::trace::TraceTestAccess::enablingState(units.core), service.statesSeen["comm.datalayer.core"]);
  // The slot works both ways: it arrives holding the target's current logger and leaves holding
  // the one from the service. Index 0 is the first registration, that of core.
  EXPECT_EQ(TraceTestAccess::fallbackLogger(units.core), service.slotsSeen[0]);
}

TEST(TraceEntity, DetachPutsEveryTargetBackAndUnregistersInListOrder) {
  Units units;
  FakeRegistration service;
  service.refused.insert("comm.datalayer.client");
  units.entity.attach(&service);
  service.takeEvents();
  service.report("comm.datalayer.core", EnablingState(true, true, false));

  units.entity.detach(&service);

  for (TraceTarget* t : {&units.core, &units.client, &units.broker}) {
    EXPECT_EQ(TraceTestAccess::fallbackLogger(*t), TraceTestAccess::currentLogger(*t));
  }
  // client was refused and so never registered, which is why no unregister event names it.
  EXPECT_EQ((std::vector<std::string>{"unregister comm.datalayer.core",
                                      "unregister comm.datalayer.broker"}),
            service.takeEvents());
  // Levels stay as the service last set them.
  EXPECT_TRUE(::common::trace::TraceTestAccess::isEnabled(units.core, TraceLevel::Message));
  EXPECT_TRUE(::common::trace::TraceTestAccess::isEnabled(units.core, TraceLevel::Warning));
  EXPECT_FALSE(::common::trace::TraceTestAccess::isEnabled(units.core, TraceLevel::Error));
}

TEST(TraceEntity, SecondAttachUnregistersAllOnceThenRegistersAnew) {
  Units units;
  FakeRegistration service;
  units.entity.attach(&service);
  service.takeEvents();

  // Attaching again first takes all units off and only then registers them, so no unit is
  // registered twice at the same time.
  units.entity.attach(&service);

  EXPECT_EQ((std::vector<std::string>{"unregister comm.datalayer.core",
                                      "unregister comm.datalayer.client",
                                      "unregister comm.datalayer.broker",
                                      "register comm.datalayer.core",
                                      "register comm.datalayer.client",
                                      "register comm.datalayer.broker"}),
            service.takeEvents());
  EXPECT_TRUE(TraceTestAccess::isAttached(units.broker));
  // The slot of the second registration held the logger the target had before.
  EXPECT_EQ(service.logger("comm.datalayer.core"), service.slotsSeen[3]);
}

TEST(TraceEntity, NullRegistrationChangesNothing) {
  Units units;
  units.entity.attach(nullptr);
  EXPECT_FALSE(TraceTestAccess::isAttached(units.core));
  FakeRegistration service;
  units.entity.attach(&service);
  // Detaching needs the service to unregister from. With null the targets stay attached, so the
  // real detach below is still required while the service is alive.
  units.entity.detach(nullptr);
  EXPECT_TRUE(TraceTestAccess::isAttached(units.core));
  units.entity.detach(&service);
}

TEST(TraceTarget, CallbackSetsExactlyTheReportedFlags) {
  Units units;
  FakeRegistration service;
  units.entity.attach(&service);

  // The flags come in the order message, warning, error. Only the unit named in the report
  // changes; core keeps all its levels off.
  service.report("comm.datalayer.client", EnablingState(true, false, true));

  EXPECT_TRUE(::common::trace::TraceTestAccess::isEnabled(units.client, TraceLevel::Message));
  EXPECT_FALSE(::common::trace::TraceTestAccess::isEnabled(units.client, TraceLevel::Warning));
  EXPECT_TRUE(::common::trace::TraceTestAccess::isEnabled(units.client, TraceLevel::Error));
  EXPECT_FALSE(::common::trace::TraceTestAccess::isEnabled(units.core, TraceLevel::Message));
  units.entity.detach(&service);
}

TEST(TraceTarget, TraceGoesToTheServiceLoggerWithEntityCodeAndCallSite) {
  Units units;
  FakeRegistration service;
  units.entity.attach(&service);
  service.report("comm.datalayer.client", EnablingState(false, true, true));

  // The message level is off, so this call is dropped and only the two that follow are counted.
  units.client.trace(TraceLevel::Message, "client.cpp", "connect", 10, "off %d", 1);
  units.client.trace(TraceLevel::Warning, "client.cpp", "connect", 11, "Linger 0: %d %d", -1, 4);
  // The macro supplies the call site itself. The file name expected below has no folder in front,
  // and it changes if this source file is renamed.
  COMMON_TRACE_ERROR(units.client, "client::zmq_socket failed: %d, %s", 9, "EBADF");

  const auto calls = service.logger("comm.datalayer.client")->loggedCalls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(WARNING_CODE, calls[0].code);
  EXPECT_EQ("datalayer", calls[0].entity);
  EXPECT_EQ(TraceTestAccess::origin(units.entity), calls[0].origin);
  EXPECT_EQ("client.cpp", calls[0].fileName);
  EXPECT_EQ("connect", calls[0].functionName);
  EXPECT_EQ(11, calls[0].line);
  EXPECT_EQ("Linger 0: -1 4", calls[0].text);
  EXPECT_EQ(ERROR_CODE, calls[1].code);
  EXPECT_EQ("trace_int_test.cpp", calls[1].fileName);
  EXPECT_EQ("client::zmq_socket failed: 9, EBADF", calls[1].text);
  // Each trace reaches the logger through its logRealTime.
  EXPECT_EQ(2u, service.logger("comm.datalayer.client")->variadicCalls.load());
  units.entity.detach(&service);
}

TEST(TraceTarget, DetachedTargetWritesEnabledLevelsToTheJournal) {
  RecordingSink sink;
  Units units;
  ::common::trace::TraceTestAccess::enablingState(units.client) = EnablingState(true, false, false);

  // Without a service the fallback logger writes to the journal sink. The message code 0x080A0600
  // appears in R_DIAG_MAIN as eight hex digits without the prefix.
  COMMON_TRACE_MESSAGE(units.client, "Client: connected to \"%s\"", "inproc://x");
  COMMON_TRACE_WARNING(units.client, "not written");

  const auto entries = sink.entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("080A0600", entries[0].field("R_DIAG_MAIN"));
  EXPECT_EQ("comm.datalayer.client", entries[0].field("R_UNIT"));
  EXPECT_EQ("datalayer", entries[0].field("R_ENTITY"));
  EXPECT_EQ("Client: connected to \"inproc://x\"", entries[0].description());
}

TEST(TraceTarget, DisabledLevelDoesNotEvaluateTheArguments) {
  RecordingSink sink;
  Units units;
  int evaluated = 0;
  // The macro checks the level before it evaluates its arguments, so a costly argument costs
  // nothing while the level is off. For the same reason no argument may have an effect the program
  // relies on.
  COMMON_TRACE_ERROR(units.core, "%d", ++evaluated);
  EXPECT_EQ(0, evaluated);
  EXPECT_EQ(0, sink.calls.load());
}

TEST(TraceTarget, NullLoggerFromServiceWritesNothing) {
  // Reports success but hands back no logger. The using declaration keeps the base class's other
  // overloads visible, which the override would otherwise hide.
  struct NullService : FakeRegistration {
    using FakeRegistration::registerUnitWithState;
    int32_t registerUnitWithState(common::log::trace::ILogRealTime3** log, const char*,
                                  EnablingState*, common::log::trace::EnablingStateCallback) override {
      *log = nullptr;
      return 0;
    }
  } service;
  RecordingSink sink;
  Units units;
  units.entity.attach(&service);
  ::common::trace::TraceTestAccess::enablingState(units.core) = EnablingState(true, true, true);
  // All levels are on, so only the check for a null logger keeps this call from writing.
  units.core.trace(TraceLevel::Error, "f", "fn", 1, "x");
  EXPECT_EQ(0, sink.calls.load());
  // Being attached follows from the service's answer of 0, not from the logger it gave. The target
  // therefore still takes part in the detach below.
  EXPECT_TRUE(TraceTestAccess::isAttached(units.core));
  units.entity.detach(&service);
  EXPECT_FALSE(TraceTestAccess::isAttached(units.core));
}

// The entity neither owns nor forgets its targets: a destroyed one stays
// listed (its address is only compared here, never used).
TEST(TraceTarget, DestroyedTargetStaysOnItsEntityList) {
  TraceEntity entity("e", ERROR_CODE, WARNING_CODE, MESSAGE_CODE);
  TraceTarget kept("kept", entity);
  std::vector<TraceTarget*> listedWhileAlive;
  {
    TraceTarget gone("gone", entity);
    // Copied while both targets exist; the comparison after the block then looks at addresses
    // alone. The entity must not be attached or detached after the block, because that would walk
    // over the destroyed target.
    listedWhileAlive = TraceTestAccess::targets(entity);
  }
  ASSERT_EQ(listedWhileAlive.size(), 2u);
  EXPECT_EQ(listedWhileAlive, TraceTestAccess::targets(entity));
}

TEST(TraceTargetIndexed, CreatesNumberedTargetsInOrder) {
  TraceEntity entity("ethercat", ERROR_CODE, WARNING_CODE, MESSAGE_CODE);
  // Each target's number replaces %lu in the name. Numbering starts at 1, so with a count of 3 the
  // numbers 0 and 4 have no target and give null.
  TraceTargetIndexed sut("comm.ethercat.master.%lu", entity, 3);

  ASSERT_EQ(3u, TraceTestAccess::size(sut));
  EXPECT_EQ("comm.ethercat.master.1", TraceTestAccess::unitName(*TraceTestAccess::target(sut, 1)));
  EXPECT_EQ("comm.ethercat.master.2", TraceTestAccess::unitName(*TraceTestAccess::target(sut, 2)));
  EXPECT_EQ("comm.ethercat.master.3", TraceTestAccess::unitName(*TraceTestAccess::target(sut, 3)));
  EXPECT_EQ(nullptr, TraceTestAccess::target(sut, 0));
  EXPECT_EQ(nullptr, TraceTestAccess::target(sut, 4));
  EXPECT_EQ((std::vector<TraceTarget*>{TraceTestAccess::target(sut, 1), TraceTestAccess::target(sut, 2),
                                       TraceTestAccess::target(sut, 3)}),
            TraceTestAccess::targets(entity));
}

TEST(TraceTargetIndexed, CountZeroCreatesNothingAndLongNamesAreCut) {
  TraceEntity entity("e", ERROR_CODE, WARNING_CODE, MESSAGE_CODE);
  EXPECT_EQ(0u, TraceTestAccess::size(TraceTargetIndexed("x.%lu", entity, 0)));
  const std::string longFormat = std::string(120, 'n') + "%lu";
  TraceTargetIndexed sut(longFormat, entity, 1);
  // Names hold at most 99 characters. The 120 letters already exceed that, so the number at the
  // end is cut off as well, and several targets made from such a format would share one name.
  EXPECT_EQ(std::string(99, 'n'), TraceTestAccess::unitName(*TraceTestAccess::target(sut, 1)));
  // The set with count 0 added nothing to the entity, so only the single target of the second set
  // is listed.
  EXPECT_TRUE(TraceTestAccess::targets(entity).size() == 1);
}

// Callers reach the service in several forms; all land on the virtual operations.
TEST(TraceRegistration, EveryCallFormReachesTheServiceOperations) {
  FakeRegistration service;
  common::log::trace::IRegistrationRealTime3& registration = service;
  common::log::trace::ILogRealTime3* slot = nullptr;
  EnablingState flags(false, false, true);
  // A lambda without captures converts to a plain function pointer, so it can serve as the
  // callback in each of these forms.
  auto callback = [](const EnablingState&) {};

  // The logger slot may be given by address or by reference, and the flags may stand before or
  // after the callback. In each form the slot receives the logger of the unit just registered.
  EXPECT_EQ(0, registration.registerUnit(&slot, "by.address", callback));
  EXPECT_EQ(service.logger("by.address"), slot);
  EXPECT_EQ(0, registration.registerUnit(slot, "by.reference", callback));
  EXPECT_EQ(service.logger("by.reference"), slot);
  EXPECT_EQ(0, registration.registerUnit(&slot, "with.state", &flags, callback));
  EXPECT_EQ(&flags, service.statesSeen["with.state"]);
  EXPECT_EQ(0, registration.registerUnit(&slot, "state.last", callback, &flags));
  EXPECT_EQ(&flags, service.statesSeen["state.last"]);
  // A null callback is accepted, as is leaving out the flags.
  EXPECT_EQ(0, registration.registerUnit(&slot, "no.callback", nullptr));
  // By now the slot holds the logger of the last registration, so both unregister forms name
  // no.callback. Neither call empties the slot's use for the other: the second still finds the
  // same unit and answers 0.
  EXPECT_EQ(0, registration.unregisterUnit(slot));
  EXPECT_EQ(0, registration.unregisterUnit(&slot));
  EXPECT_EQ((std::vector<std::string>{"register by.address", "register by.reference",
                                      "register with.state", "register state.last",
                                      "register no.callback", "unregister no.callback",
                                      "unregister no.callback"}),
            service.takeEvents());
}

}  // namespace
