// The system handler over a step-mode scheduler: from INIT to OPERATING and
// back to SETUP, wait states, refused switches, "system/state" writes and
// component registrations.

#include "platform/syshandler/system_handler.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "component_description_generated.h"
#include "metadata_generated.h"
#include "platform/syshandler/config_file.h"
#include "network_interfaces_generated.h"
#include "platform/sched/scheduler.h"
#include "platform/syshandler/system_nodes.h"
#include "toy_callables.h"

namespace {

namespace cs = common::scheduler;
namespace sh = common::systemhandler;
using platform::sched::Scheduler;
using platform::syshandler::SystemHandler;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

platform::sched::Options quiet() {
  platform::sched::Options options;
  options.trace = [](platform::sched::TraceKind, const std::string&) {};
  return options;
}

class SystemHandlerTest : public ::testing::Test {
 protected:
  // Registers one callable "a" through the factory "f" and takes two steps, all before
  // bundlesStarted(), so each test begins in INIT with the callable already handed over. The log
  // is declared first and so destroyed last; it has to outlive the scheduler, which may still call
  // the factory while it is torn down.
  SystemHandlerTest() : scheduler(quiet()), handler(scheduler) {
    factory = std::make_shared<toy::Factory>(log, std::vector<toy::Config>{{"a", {}, {}}});
    scheduler.registerCallableFactory(factory, "f");
    scheduler.step(2);
  }
  toy::Log log;
  Scheduler scheduler;
  SystemHandler handler;
  std::shared_ptr<toy::Factory> factory;
};

// Walks the whole path once: stepping alone never leaves INIT, bundlesStarted() opens the way
// through SERVICE to OPERATING, a write leads back to SETUP, and shutdown() ends in EXIT.
TEST_F(SystemHandlerTest, FromInitToOperatingAndBackToSetup) {
  EXPECT_TRUE(handler.busy());
  EXPECT_STREQ(handler.stateText(), "INIT");
  scheduler.step(20);
  EXPECT_EQ(handler.state(), cs::SCHED_STATE_INIT);  // nothing before the bundles started
  handler.bundlesStarted();
  EXPECT_FALSE(handler.busy());
  ASSERT_TRUE(scheduler.stepUntilSettled(200));
  EXPECT_EQ(handler.state(), cs::SCHED_STATE_OPERATING);
  // Exactly three log entries are expected for each of the two switches, so a callback that is
  // skipped or repeated for "a" fails here.
  EXPECT_EQ(log.with("a:SERVICE").size(), 3u);
  EXPECT_EQ(log.with("a:OPERATING").size(), 3u);
  Variant setup;
  setup.setValue(std::string("SETUP"));
  // DL_OK only says that the write was accepted. The switch itself needs scheduler steps, so the
  // state is checked after settling.
  EXPECT_EQ(handler.writeState(setup), DL_OK);
  ASSERT_TRUE(scheduler.stepUntilSettled(200));
  EXPECT_STREQ(handler.stateText(), "SETUP");
  handler.shutdown();
  ASSERT_TRUE(scheduler.stepUntilSettled(200));
  EXPECT_EQ(handler.state(), cs::SCHED_STATE_EXIT);
}

// The 300 steps are more than the 200 allowed after the release, so staying in SERVICE comes from
// the registered wait state and not from too few steps.
TEST_F(SystemHandlerTest, WaitStateHoldsServiceUntilReleased) {
  ASSERT_EQ(scheduler.registerWaitStateComponent(cs::SCHED_STATE_SERVICE, "motion.boot", 0), cs::SCHED_S_OK);
  handler.bundlesStarted();
  scheduler.step(300);
  EXPECT_EQ(handler.state(), cs::SCHED_STATE_SERVICE);
  // The release names the same state and the same component as the registration. Nothing else is
  // requested afterwards; the handler goes on to OPERATING by itself.
  scheduler.unregisterWaitStateComponent(cs::SCHED_STATE_SERVICE, "motion.boot");
  ASSERT_TRUE(scheduler.stepUntilSettled(200));
  EXPECT_EQ(handler.state(), cs::SCHED_STATE_OPERATING);
}

// A second callable "late" refuses the switch to SETUP. The handler has to stay in OPERATING and
// keep who refused, together with the data handed over with the refusal.
TEST_F(SystemHandlerTest, RefusedSwitchKeepsStateAndDiagnosis) {
  factory->setScript("late", [](cs::SchedEventType type, cs::SchedEventPhase phase, Variant& data) {
    // Just the BEGIN phase of the switch to SETUP is refused. Every other event gets OKAY, because
    // otherwise the start-up to OPERATING could not complete and there would be no state to keep.
    if (type == cs::SCHED_EVENT_SWITCH_TO_SETUP && phase == cs::SCHED_EVENT_PHASE_BEGIN) {
      const uint8_t bytes[] = {4, 0, 0, 0};
      // These bytes are the diagnosis of the refusal. The test compares only their size, 4, with
      // what lastRefusal() gives back.
      data.setFlatbuffers(bytes, sizeof(bytes));
      return int32_t{cs::SCHED_EVENT_RESPONSE_ERROR};
    }
    return int32_t{cs::SCHED_EVENT_RESPONSE_OKAY};
  });
  // The new list repeats "a" and adds "late", and the factory is registered again under the same
  // name "f" before the handler is released from INIT.
  factory->setConfigs({{"a", {}, {}}, {"late", {}, {}}});
  scheduler.registerCallableFactory(factory, "f");
  scheduler.step(2);
  handler.bundlesStarted();
  ASSERT_TRUE(scheduler.stepUntilSettled(300));
  scheduler.step(40);
  ASSERT_EQ(handler.state(), cs::SCHED_STATE_OPERATING);
  // The request is accepted with SCHED_S_OK although the switch fails later. The return value
  // covers the request alone; the outcome shows in the state and in lastRefusal().
  EXPECT_EQ(handler.requestState(cs::SCHED_STATE_SETUP), cs::SCHED_S_OK);
  ASSERT_TRUE(scheduler.stepUntilSettled(200));
  EXPECT_EQ(handler.state(), cs::SCHED_STATE_OPERATING);
  auto refusal = handler.lastRefusal();
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->refusedBy, "late");
  EXPECT_EQ(refusal->diagnosis.getSize(), 4u);
}

// Tells the two kinds of refusal apart: a string that names no writable state is an invalid value,
// while anything but a string is a type mismatch, whatever it contains.
TEST_F(SystemHandlerTest, BadStateWritesChangeNothing) {
  struct Case {
    Variant value;
    DlResult expected;
  };
  std::vector<Case> cases(4);
  cases[0].value.setValue(std::string("RUNNING"));
  cases[0].expected = DL_INVALID_VALUE;
  cases[1].value.setValue(int32_t{4});
  cases[1].expected = DL_TYPE_MISMATCH;
  // INIT is a real state, yet it cannot be written: it gets the same answer as the unknown name
  // "RUNNING".
  cases[2].value.setValue(std::string("INIT"));
  cases[2].expected = DL_INVALID_VALUE;
  cases[3].expected = DL_TYPE_MISMATCH;  // empty
  for (auto& c : cases) EXPECT_EQ(handler.writeState(c.value), c.expected);
  // None of the four refused writes may leave a switch behind that a later step would carry out.
  EXPECT_FALSE(scheduler.switchPending());
  // EXIT is refused as a request too; the first test reaches it through shutdown().
  EXPECT_EQ(handler.requestState(cs::SCHED_STATE_EXIT), cs::SCHED_E_INVALID_ARGUMENTS);
}

// Follows one component from registration to its second unregister(), then offers descriptions
// that must yield a null pointer instead of a component.
TEST_F(SystemHandlerTest, ComponentsNeedAVerifiedNamedDescription) {
  // Builds a finished description with only the name set. An empty argument gives a name that is
  // present but empty, which differs from the table further down, where the field is absent.
  auto describe = [](const char* name) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(sh::fbs::CreateComponentDescription(b, b.CreateString(name)));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  auto component = handler.registerComponent(describe("ethercatmaster"));
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->getName(), "ethercatmaster");
  EXPECT_EQ(component->getState().getState(), sh::ComponentState::NONE);
  EXPECT_EQ(component->setState(sh::ComponentState(sh::ComponentState::SETUP)), 0);
  EXPECT_EQ(component->getState().getState(), sh::ComponentState::SETUP);
  // setState() answers 0 on success and a negative number on refusal. After the refused 7 and -1
  // the state must still be SETUP, which is checked below.
  EXPECT_LT(component->setState(sh::ComponentState(7)), 0);
  // The state is signed: a negative one is no state either.
  static_assert(std::is_same_v<decltype(sh::ComponentState().getState()), int32_t>);
  EXPECT_LT(component->setState(sh::ComponentState(-1)), 0);
  EXPECT_EQ(component->getState().getState(), sh::ComponentState::SETUP);
  EXPECT_EQ(handler.components(), std::vector<std::string>{"ethercatmaster"});
  EXPECT_EQ(component->unregister(), 0);
  // The first unregister() takes the component out of the list; a second one is an error and not a
  // silent success.
  EXPECT_LT(component->unregister(), 0);
  EXPECT_TRUE(handler.components().empty());

  // Three bad inputs for three checks: the scalar has the wrong type, the junk has the flatbuffer
  // type but does not verify, and the last one is a well-formed table that lacks the name.
  Variant scalar;
  scalar.setValue(uint32_t{1});
  Variant junk;
  const uint8_t bytes[] = {0xFF, 0xFF, 0, 0, 1, 2, 3, 4};
  junk.setFlatbuffers(bytes, sizeof(bytes));
  flatbuffers::FlatBufferBuilder b;  // a table without its name
  b.Finish(flatbuffers::Offset<sh::fbs::ComponentDescription>(b.EndTable(b.StartTable())));
  Variant nameless;
  nameless.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  for (const Variant* bad : {&scalar, &junk, &nameless}) EXPECT_EQ(handler.registerComponent(*bad), nullptr);
  EXPECT_EQ(handler.registerComponent(describe("")), nullptr);
}

TEST_F(SystemHandlerTest, CpuCoresFromTheConfiguration) {
  // The fixture's handler was built without a configuration, so this is the default set.
  EXPECT_EQ(handler.getIecCores().cores, std::set<uint32_t>{1});
  platform::syshandler::Config config;
  config.taskGroupCores = {2, 3};
  // The configuration is passed at construction, so the test needs a second handler, and it gets a
  // scheduler of its own.
  Scheduler other(quiet());
  SystemHandler configured(other, config);
  EXPECT_EQ(configured.getTaskGroupCores().cores, (std::set<uint32_t>{2, 3}));
}

TEST_F(SystemHandlerTest, NodesAnswerBusyStateAndDevice) {
  platform::syshandler::SystemNodes nodes(handler, {});
  // Returns the value as soon as onRead() comes back, so it relies on the callback running before
  // that. The value pointer may be null, in which case the result is an empty Variant.
  auto read = [&](const std::string& address, DlResult& result) {
    Variant out;
    nodes.onRead(address, nullptr, [&](DlResult r, const Variant* v) {
      result = r;
      if (v != nullptr) out = *v;
    });
    return out;
  };
  DlResult result = DL_FAILED;
  EXPECT_TRUE(read("system/admin/busy", result).getBool8());
  handler.bundlesStarted();
  ASSERT_TRUE(scheduler.stepUntilSettled(300));
  EXPECT_FALSE(read("system/admin/busy", result).getBool8());
  EXPECT_STREQ(read("system/state", result).getString(), "OPERATING");
  // Kept in a named variable because the list read below points into its bytes.
  const Variant interfaces = read("system/resources/network/interfaces", result);
  ASSERT_EQ(interfaces.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  // GetRoot() checks nothing by itself, so the buffer is verified before any field is followed.
  ASSERT_EQ(interfaces.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
    return verifier.VerifyBuffer<networkmanager::Interfaces>(nullptr);
  }), DL_OK);
  const auto* list = flatbuffers::GetRoot<networkmanager::Interfaces>(interfaces.getData())->interfaces();
  ASSERT_NE(list, nullptr);
  // The nodes were built with a default device, which lists the single interface "lo".
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->Get(0)->name()->str(), "lo");
  read("system/nothing", result);
  EXPECT_EQ(result, DL_INVALID_ADDRESS);
  Variant text;
  text.setValue(std::string("SERVICE"));
  nodes.onWrite("system/state", &text, [&](DlResult r, const Variant*) { result = r; });
  EXPECT_EQ(result, DL_OK);
  ASSERT_TRUE(scheduler.stepUntilSettled(300));
  EXPECT_STREQ(read("system/state", result).getString(), "SERVICE");
  Variant number;
  number.setValue(uint32_t{4});
  nodes.onWrite("system/state", &number, [&](DlResult r, const Variant*) { result = r; });
  EXPECT_EQ(result, DL_TYPE_MISMATCH);
  // The address exists but takes no writes, hence DL_UNSUPPORTED and not DL_INVALID_ADDRESS.
  nodes.onWrite("system/admin/busy", &text, [&](DlResult r, const Variant*) { result = r; });
  EXPECT_EQ(result, DL_UNSUPPORTED);
}

TEST_F(SystemHandlerTest, MetadataNamesTypeAndOperations) {
  platform::syshandler::SystemNodes nodes(handler, {});
  // The flag writable is checked twice for each address: against the write operation and against
  // the presence of a "writeType" reference, which have to agree.
  struct Case {
    const char* address;
    const char* type;
    bool writable;
  } cases[] = {
      {"system/admin/busy", "types/datalayer/bool8", false},
      {"system/state", "types/datalayer/string", true},
      {"system/typeplate/serialNumber", "types/datalayer/string", false},
      {"system/resources/network/interfaces", "types/networkmanager/interfaces", false},
      {"system/apps/installed/snap_kelvane-plc/release/version", "types/datalayer/string", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Starts as a failure, so a callback that is never called cannot pass as DL_OK.
    DlResult result = DL_FAILED;
    Variant out;
    nodes.onMetadata(c.address, [&](DlResult r, const Variant* v) {
      result = r;
      if (v != nullptr) out = *v;
    });
    ASSERT_EQ(result, DL_OK);
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(out.getData()), out.getSize());
    ASSERT_TRUE(comm::datalayer::VerifyMetadataBuffer(verifier));
    const auto* metadata = comm::datalayer::GetMetadata(out.getData());
    EXPECT_EQ(metadata->nodeClass(), comm::datalayer::NodeClass_Variable);
    EXPECT_TRUE(metadata->operations()->read());
    EXPECT_EQ(metadata->operations()->write(), c.writable);
    ASSERT_NE(metadata->references(), nullptr);
    // LookupByKey() is a binary search, so the references must be stored sorted by key; in an
    // unsorted vector an existing "readType" could be missed.
    const auto* readType = metadata->references()->LookupByKey("readType");
    ASSERT_NE(readType, nullptr);
    EXPECT_STREQ(readType->targetAddress()->c_str(), c.type);
    EXPECT_EQ(metadata->references()->LookupByKey("writeType") != nullptr, c.writable);
  }
  // Starts as DL_OK here, so the check passes only if the callback really delivers the error.
  DlResult result = DL_OK;
  nodes.onMetadata("system/nothing", [&](DlResult r, const Variant*) { result = r; });
  EXPECT_EQ(result, DL_INVALID_ADDRESS);
}

TEST(SystemHandlerConfigTest, FileSetsTargetCoresAndDevice) {
  platform::syshandler::Config config;
  platform::syshandler::DeviceInfo device;
  std::string error;
  ASSERT_TRUE(platform::syshandler::parseConfig(
      R"({"target":"SETUP","iecCores":[2,3],"device":{"serialNumber":"SN42","networkInterfaces":["eth0","eth1"]}})",
      config, device, error))
      << error;
  EXPECT_EQ(config.target, cs::SCHED_STATE_SETUP);
  EXPECT_EQ(config.iecCores, (std::set<uint32_t>{2, 3}));
  EXPECT_EQ(config.taskGroupCores, std::set<uint32_t>{0});  // untouched default
  EXPECT_EQ(device.serialNumber, "SN42");
  // Like the task group cores, a device field that the text leaves out keeps its default.
  EXPECT_EQ(device.typePlateType, "virtual");
  EXPECT_EQ(device.networkInterfaces, (std::vector<std::string>{"eth0", "eth1"}));
}

// Each text must fail with a message and leave both outputs at their defaults. The one with target
// "SETUP" and a numeric serial number matters most: its target is valid, yet it must not be taken
// over because a later part is wrong.
TEST(SystemHandlerConfigTest, BadFilesChangeNothing) {
  const char* bad[] = {
      "not json",
      "[1,2]",
      R"({"target":"EXIT"})",
      R"({"target":3})",
      R"({"iecCores":[-1]})",
      R"({"iecCores":[1.5]})",
      R"({"taskGroupCores":"0"})",
      R"({"target":"SETUP","device":{"serialNumber":7}})",
      R"({"device":{"networkInterfaces":["lo",1]}})",
      R"({"device":[]})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    platform::syshandler::Config config;
    platform::syshandler::DeviceInfo device;
    std::string error;
    EXPECT_FALSE(platform::syshandler::parseConfig(text, config, device, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(config.target, cs::SCHED_STATE_OPERATING);
    EXPECT_EQ(device.serialNumber, "0000000000");
  }
  platform::syshandler::Config config;
  platform::syshandler::DeviceInfo device;
  std::string error;
  EXPECT_FALSE(platform::syshandler::readConfig("/nonexistent/system.json", config, device, error));
}

TEST(SystemHandlerConfigTest, ConfiguredTargetIsReachedAfterService) {
  toy::Log log;  // outlives the scheduler, which calls into the factory until it goes
  Scheduler scheduler(quiet());
  auto factory = std::make_shared<toy::Factory>(log, std::vector<toy::Config>{{"a", {}, {}}});
  scheduler.registerCallableFactory(factory, "f");
  scheduler.step(2);
  platform::syshandler::Config config;
  config.target = cs::SCHED_STATE_SETUP;
  SystemHandler handler(scheduler, config);
  handler.bundlesStarted();
  ASSERT_TRUE(scheduler.stepUntilSettled(300));
  EXPECT_EQ(handler.state(), cs::SCHED_STATE_SETUP);
  // With SETUP as the target the handler goes there straight from SERVICE; an entry for OPERATING
  // would mean that it passed through that state first.
  EXPECT_TRUE(log.with("a:OPERATING").empty());
}

}  // namespace
