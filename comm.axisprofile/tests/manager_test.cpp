// The profile manager: the profile map with its limits and the connection
// rule, buffer addresses, memory groups and the master browse.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <memory>
#include <string>

#include "comm/axisprofile/axisprofile_manager.h"
#include "comm/axisprofile/debug_trace.h"
#include "fake_master.h"
#include "trace_capture.h"
#include "axisprofile_manager_test_access.h"

using namespace comm::axisprofile;
using axprof_test::DiagnosisScope;
using axprof_test::TraceCapture;

namespace {

// Refused calls must not take a slot. "axis1" and then "p1" to "p127" make exactly 128 entries, so
// if the empty name, the duplicate or the unknown type had been stored, a create inside the loop
// would already hit the limit and its ASSERT would fail.
TEST(AxisProfileManager, CreateRefusesEmptyDuplicateUnknownTypeAndThe129th) {
  DiagnosisScope diag;
  AxisProfileManager manager;
  EXPECT_EQ(manager.createAxisProfile(APR_TYPE_COE, ""), APR_INVALID_ARGUMENT);
  EXPECT_EQ(diag.log->count(0x0C580061), 1u);
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "axis1"), 0);
  EXPECT_EQ(manager.createAxisProfile(APR_TYPE_SOE, "axis1"), APR_CONFLICT);
  // The name is new, so the refusal can only come from the type value and not from a conflict with
  // "axis1".
  EXPECT_EQ(manager.createAxisProfile(static_cast<AxisProfileType>(7), "axis2"), APR_NOT_SUPPORTED);
  EXPECT_EQ(diag.log->count(0x0C580062), 1u);
  EXPECT_FALSE(manager.profileExists("axis2"));  // a refused type leaves no entry
  for (int i = 1; i < 128; ++i) ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "p" + std::to_string(i)), 0);
  EXPECT_EQ(manager.getConfiguredProfileNumber(), 128u);
  EXPECT_EQ(manager.createAxisProfile(APR_TYPE_COE, "one_more"), APR_MAX_PROFILES);
  // An ASSERT, because the loop below compares the text only when it meets this code; with no such
  // record it would pass without checking anything.
  ASSERT_EQ(diag.log->count(0x0C580065), 1u);
  for (const auto& record : diag.log->records()) {
    if (record.detailedCode == 0x0C580065) {
      // The comparison is exact, including the two spaces after "Maximum".
      EXPECT_EQ(record.text, "Maximum  number of profiles 128 reached");
    }
  }
  EXPECT_EQ(manager.getConfiguredProfileNumber(), 128u);
  // The manager's own diagnoses (the factory reports the unknown type under its name too).
  for (const auto& record : diag.log->records()) {
    // 0x0C580062, the code counted above for the unknown type, is left out of the condition, since
    // its records do not all carry the manager's source name.
    const uint32_t code = record.detailedCode;
    if (code == 0x0C580061 || code == 0x0C580063 || code == 0x0C580065) {
      EXPECT_EQ(record.file, "axisprofile_manager") << record.text;
    }
  }
}

// A connection has no release call of its own: it lasts as long as somebody holds the shared
// pointer that connectAxisProfile filled. While it is held, both a second connect and a delete
// answer APR_IN_USE.
TEST(AxisProfileManager, OneAxisAtATimeAndAConnectedProfileIsNotDeletable) {
  DiagnosisScope diag;
  AxisProfileManager manager;
  std::shared_ptr<const IAxisProfileC> axis;
  // An empty map has its own result. The same kind of unknown name gives APR_NOT_FOUND further
  // down, once one profile exists.
  EXPECT_EQ(manager.connectAxisProfile("a", axis), APR_ITEM_MISSING);  // no profile at all
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_SOE, "a"), 0);
  EXPECT_EQ(manager.connectAxisProfile("", axis), APR_INVALID_ARGUMENT);
  EXPECT_EQ(manager.connectAxisProfile("b", axis), APR_NOT_FOUND);
  ASSERT_EQ(manager.connectAxisProfile("a", axis), APR_OK);
  ASSERT_TRUE(axis);
  // A pointer of its own, so that the first connection stays held in axis during the second
  // request and the refusal can be seen to leave the output empty.
  std::shared_ptr<const IAxisProfileC> second;
  EXPECT_EQ(manager.connectAxisProfile("a", second), APR_IN_USE);
  EXPECT_FALSE(second);
  EXPECT_EQ(manager.deleteAxisProfile("a"), APR_IN_USE);
  EXPECT_TRUE(manager.profileExists("a"));
  // Dropping the pointer is what ends the connection; without this line the next delete would
  // answer APR_IN_USE again.
  axis.reset();  // the axis lets go
  EXPECT_EQ(manager.deleteAxisProfile("a"), APR_OK);
  EXPECT_EQ(manager.deleteAxisProfile("a"), APR_NOT_FOUND);
  EXPECT_EQ(manager.deleteAxisProfile(""), APR_INVALID_ARGUMENT);
}

// The pointer is declared outside the inner block, so the manager is destroyed first and the table
// has to live on through the axis alone.
TEST(AxisProfileManager, TableOutlivesTheManagerWhileAnAxisHoldsIt) {
  std::shared_ptr<const IAxisProfileC> axis;
  {
    AxisProfileManager manager;
    ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
    ASSERT_EQ(manager.connectAxisProfile("a", axis), APR_OK);
  }
  // Exactly one reference means that the manager's destructor gave up whatever it held; a higher
  // count would be a table that is never freed.
  EXPECT_EQ(axis.use_count(), 1);  // the last holder frees it (checked by the sanitizer)
}

TEST(AxisProfileManager, BufferAddressesAndNames) {
  AxisProfileManager manager;
  // Created as "b" and then "a", so that the list expected at the end, "a" before "b", shows
  // sorting by name and not the order of creation.
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "b"), 0);
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
  struct Case {
    const char* name;
    const char* address;
    AxisProfileResult expected;
  };
  // Both setters must give the same answer for each row. The one accepted row comes last, and the
  // getters below read back what it stored.
  for (const Case& c : {Case{nullptr, "x", APR_NULL_POINTER}, Case{"a", nullptr, APR_NULL_POINTER},
                        Case{"zz", "x", APR_NOT_FOUND}, Case{"a", "", APR_INVALID_ARGUMENT},
                        Case{"a", "in/a", APR_OK}}) {
    EXPECT_EQ(manager.setProfileInputBuffer(c.name, c.address), c.expected);
    EXPECT_EQ(manager.setProfileOutputBuffer(c.name, c.address), c.expected);
  }
  EXPECT_STREQ(manager.getProfileInputBuffer("a"), "in/a");
  EXPECT_STREQ(manager.getProfileOutputBuffer("a"), "in/a");
  EXPECT_EQ(manager.getProfileInputBuffer("zz"), nullptr);
  EXPECT_EQ(manager.getProfileOutputBuffer(nullptr), nullptr);
  // The entry put in beforehand must be gone afterwards: getProfileNames replaces the content of
  // the vector and does not append to it.
  std::vector<std::string> names{"stale"};
  manager.getProfileNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(manager.getProfileByName(nullptr), nullptr);
}

// The abort flag stays false and setDataLayer is not called, so the result comes from the absent
// data layer and not from an abort.
TEST(AxisProfileManager, InitManagerWithoutDataLayerIsANullPointer) {
  AxisProfileManager manager;
  std::atomic<bool> abort{false};
  EXPECT_EQ(manager.initManager(abort, 0.002), APR_NULL_POINTER);
}

TEST(AxisProfileManager, EmptyInputBufferIsReportedPerProfile) {
  DiagnosisScope diag;
  // Declared before the manager and therefore destroyed after it, so the factory handed over below
  // exists for the manager's whole life.
  axprof_test::DatalayerEnv env;
  AxisProfileManager manager;
  manager.setDataLayer(env.factory(), nullptr);
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "b"), 0);
  std::atomic<bool> abort{false};
  EXPECT_EQ(manager.initManager(abort, 0.002), APR_ITEM_MISSING);
  size_t empties = 0;
  for (const auto& r : diag.log->records()) {
    // rfind with position 0 tests for a prefix. Records with other texts are skipped, and the
    // counter makes sure that the loop did find some.
    if (r.text.rfind("Input buffer for profile ", 0) != 0) continue;
    ++empties;
    // Sent under the manager's source name and the operation's own name.
    EXPECT_EQ(r.file, "axisprofile_manager") << r.text;
    EXPECT_EQ(r.function, "initMemory") << r.text;
  }
  // One record for "a" and one for "b": the first empty buffer does not end the check of the
  // remaining profiles.
  EXPECT_EQ(empties, 2u);
  // Nothing stays open: the cycle finds no memory to access.
  EXPECT_EQ(manager.processDataAt(), APR_OK);
  EXPECT_EQ(manager.processDataMdt(), APR_OK);
}

// A memory nobody owns opens (the user searches for it) but never gives a
// map: the boot waits for it until it is aborted, and says so.
TEST(AxisProfileManager, MemoryThatNeverAppearsIsAwaitedUntilAborted) {
  DiagnosisScope diag;
  axprof_test::DatalayerEnv env;
  AxisProfileManager manager;
  manager.setDataLayer(env.factory(), nullptr);
  // A short pause between the tries leaves room for many of them before the abort and lets the
  // loop notice the flag soon after it is set.
  AxisProfileManagerTestAccess::setMemoryMapRetryMs(manager, 1);
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
  // The address has to be set: with an empty input buffer initManager would answer
  // APR_ITEM_MISSING, as in the test above, instead of waiting.
  ASSERT_EQ(manager.setProfileInputBuffer("a", "fieldbuses/ethercat/master/instances/none/realtime_data/input"),
            APR_OK);
  ASSERT_EQ(manager.setProfileOutputBuffer("a", "fieldbuses/ethercat/master/instances/none/realtime_data/output"),
            APR_OK);
  std::atomic<bool> abort{false};
  // initManager blocks this thread while it waits, so the flag has to be set from another one. It
  // is captured by reference, hence atomic and joined before it goes out of scope.
  std::thread aborter([&abort] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    abort = true;
  });
  EXPECT_EQ(manager.initManager(abort, 0.002), APR_ABORTED);
  aborter.join();
  EXPECT_GE(diag.log->count(0x0C580500), 1u);
}

TEST(AxisProfileManager, BrowseWithoutProfilesSucceedsAndAnAbortIsHonoured) {
  DiagnosisScope diag;
  AxisProfileManager manager;
  // Set from the start. Without profiles there is nothing to browse and the flag does not matter;
  // with one profile the same flag ends the call with APR_ABORTED.
  std::atomic<bool> abort{true};
  EXPECT_EQ(manager.browseFieldbusMasterInstance(abort), APR_OK);
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
  EXPECT_EQ(manager.browseFieldbusMasterInstance(abort), APR_ABORTED);
  EXPECT_EQ(diag.log->count(0x0C580500), 1u);
}

TEST(AxisProfileManager, OutputBufferOfAnotherMasterIsRefused) {
  DiagnosisScope diag;
  axprof_test::DatalayerEnv env;
  AxisProfileManager manager;
  manager.setDataLayer(env.factory(), nullptr);
  AxisProfileManagerTestAccess::setBrowseRetryMs(manager, 1);
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
  ASSERT_EQ(manager.setProfileOutputBuffer("a", "fieldbuses/ethercat/master/instances/other/realtime_data/output"),
            APR_OK);
  ASSERT_EQ(manager.initDeviceInfoMgr(), APR_OK);
  std::atomic<bool> abort{false};
  // The abort flag is never set here, so the browse has to end by itself; if it kept retrying for
  // the instance "other", the test would hang.
  const AxisProfileResult result = manager.browseFieldbusMasterInstance(abort);
  // The fake master serves one instance; a profile bound elsewhere is refused.
  EXPECT_EQ(result, APR_ITEM_MISSING);
  std::map<std::string, IFieldbusMaster*> masters;
  manager.getFieldbusInstances(masters);
  // The refused profile must not leave a master object behind either.
  EXPECT_TRUE(masters.empty());
}

TEST(DeviceInfoManager, OneMasterPerInstanceAndProfileLinkedOnce) {
  AxisProfileManager manager;
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
  // Declared after the manager and so destroyed before it, while the profile linked into its
  // master still exists.
  DeviceInfoManager devices;
  IAxisProfileInternal* profile = manager.getProfileByName("a");
  EXPECT_FALSE(devices.addFieldbusInstance("", profile));
  EXPECT_FALSE(devices.addFieldbusInstance("ethercatmaster", nullptr));
  EXPECT_TRUE(devices.addFieldbusInstance("ethercatmaster", profile));
  // Linking the same pair again is no error and reports success, but must not add a second entry;
  // the size check below shows that.
  EXPECT_TRUE(devices.addFieldbusInstance("ethercatmaster", profile));
  // The second link found the first master object: the profile is in it once.
  IFieldbusMaster* master = devices.findAndCreateFieldbusMaster("ethercatmaster");
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master, devices.findAndCreateFieldbusMaster("ethercatmaster"));
  EXPECT_EQ(master->getLinkedProfiles()->size(), 1u);
  EXPECT_EQ(devices.findAndCreateFieldbusMaster(""), nullptr);
}

// The address check of the boot: a repeated address is a conflict unless
// the pairs name a device that no profile is named like.
TEST(DeviceInfoManager, AddressConflictsByNameAndTheReadingNeedsAClient) {
  DiagnosisScope diag;
  AxisProfileManager manager;
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
  IAxisProfileInternal* profile = manager.getProfileByName("a");
  // The expectations in the table are for a profile without the control-calculated strategy; the
  // ASSERT stops the test if a new profile ever starts with it.
  ASSERT_NE(profile->getProfileScalingStrategyCfg().strategy, STRATEGY_COE_CALC_CONTROL);
  ProfileMap profiles;
  profiles["a"].profile = profile;
  DeviceInfoManager devices;
  devices.setProfiles(&profiles);
  EXPECT_EQ(devices.initAvailableDeviceInfo(), APR_NULL_POINTER);  // no client
  EXPECT_EQ(devices.updateProfileAddress(), APR_OK);                // finds no devices then
  using List = std::vector<std::pair<std::string, uint32_t>>;
  struct Case {
    const char* name;
    List list;
    AxisProfileResult result;
  };
  // Each pair is a device name and its address. {"X", 1002} twice passes because the only profile
  // is "a", while 1003 given to "a" and "b" is a conflict because "a" is a profile.
  const Case cases[] = {
      {"empty list", {}, APR_OK},
      {"distinct addresses", {{"", 1001}, {"", 1002}}, APR_OK},
      {"unnamed pair repeats an address", {{"", 1001}, {"", 1001}}, APR_ITEM_MISSING},
      {"one device named twice, no profile of that name", {{"X", 1002}, {"X", 1002}}, APR_OK},
      {"named like a profile", {{"a", 1003}, {"b", 1003}}, APR_ITEM_MISSING},
  };
  for (const Case& c : cases) EXPECT_EQ(devices.checkForDeviceAddressAndName(c.list), c.result) << c.name;
  // One record for each of the two rows that expect APR_ITEM_MISSING; the repeated "X" is accepted
  // without one.
  EXPECT_EQ(diag.log->count(0x0C580005), 2u);
  profiles.clear();
}

// The devices as the master reports them: read at 1001 upwards, the first
// of two devices with one name kept, each profile's address taken from its
// device, then the protocol each profile's type needs.
TEST(DeviceInfoManager, DevicesFromTheMasterGiveAddressesAndProtocols) {
  DiagnosisScope diag;
  TraceCapture capture;
  axprof_test::DatalayerEnv env;
  auto& slaves = env.master().slaves;
  slaves[1001].name = "A";
  slaves[1001].protocols = 1u << 2;
  slaves[1002].name = "B";
  slaves[1002].protocols = 1u << 4;
  // Same name as 1001 but another address and protocol, so keeping the later device would show up
  // as address 1003 in "p".
  slaves[1003].name = "A";
  slaves[1003].protocols = 1u << 4;
  std::unique_ptr<comm::datalayer::IClient> client(env.createClient());
  AxisProfileManager manager;
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "p"), 0);
  ASSERT_GE(manager.createAxisProfile(APR_TYPE_COE, "q"), 0);
  IAxisProfileInternal* p = manager.getProfileByName("p");
  IAxisProfileInternal* q = manager.getProfileByName("q");
  p->setDeviceName("A");
  q->setDeviceName("B");
  // Already the address of device "B", so the update finds nothing to change for "q" and writes no
  // trace, whereas "p" has to be moved to 1001.
  q->setDeviceAddress(1002);
  ProfileMap profiles;
  profiles["p"].profile = p;
  profiles["q"].profile = q;
  DeviceInfoManager devices;
  devices.setDataLayerFactory(env.factory());
  // Needed before the update: without a client the device list cannot be read, as the
  // APR_NULL_POINTER in the test above shows.
  devices.setDataLayer(client.get());
  devices.setProfiles(&profiles);
  ASSERT_TRUE(devices.addFieldbusInstance("ethercatmaster", p));

  EXPECT_EQ(devices.updateProfileAddress(), APR_OK);
  EXPECT_EQ(p->getDeviceAddress(), 1001u);
  EXPECT_EQ(q->getDeviceAddress(), 1002u);
  EXPECT_EQ(capture.count("device address of A update to 1001 successfully!"), 1u);
  EXPECT_EQ(capture.count("device address of B update"), 0u);
  // "q" is CANopen, its device speaks SoE only.
  EXPECT_EQ(devices.validateProtocolInfo(), APR_FAILED);
  EXPECT_EQ(diag.log->count(0x0C580500), 1u);
  EXPECT_TRUE(capture.contains("The protocol type in profile 'q' is configured as 'CANopen_over_Ethercat', but the "
                               "corresponding device 'B' is in 'Sercos_over_EtherCAT' protocol."));
  // A device name the bus does not know ends the step.
  q->setDeviceName("C");
  // The names are looked up anew on each call. "p" still matches device "A", so the failure comes
  // from "q" alone.
  EXPECT_EQ(devices.updateProfileAddress(), APR_FAILED);
  EXPECT_EQ(diag.log->count(0x0C580030), 1u);
  profiles.clear();
}

}  // namespace
