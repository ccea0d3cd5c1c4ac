// The PLC system's data-layer client against a real data-layer system with
// broker, whose provider serves the nodes the client reads, and its
// framework events.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>


#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider_node.h"
#include "network_interfaces_generated.h"
#include "notify_info_generated.h"
#include "platform/syshandler/system_nodes.h"
#include "plc/runtime/plc_event.h"
#include "plc/runtime/plc_system.h"
#include "plc/system/datalayer_client.h"
#include "plc/system/framework_event_handler.h"
#include "plc/system/plc_system.h"
#include "plc/system/plc_system_c.h"
#include "plcrt/sim.h"
#include "test_support.h"

namespace plc::system::test {
namespace {

using comm::datalayer::DlResult;
using comm::datalayer::NotifyItem;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using platform::syshandler::NetworkAddress;
using platform::syshandler::NetworkInterface;

// Serves fixed values that the test may change.
class DeviceNodes : public comm::datalayer::IProviderNode {
 public:
  // Tests change values while the provider may be reading them from another thread, hence the
  // mutex. A new value for a registered address is seen by the next read.
  void set(const std::string& address, const Variant& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[address] = value;
  }
  // Returns a copy of the addresses, so SetUp can register them without holding the lock.
  std::vector<std::string> addresses() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> all;
    for (auto& [address, value] : m_values) all.push_back(address);
    return all;
  }
  // Every handler of this node answers through its callback, also when it does not support the
  // request; otherwise the requester would be left waiting for an answer.
  void onCreate(const std::string&, const Variant*, const ResponseCallback& callback) override {
    callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
  }
  void onRemove(const std::string&, const ResponseCallback& callback) override {
    callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
  }
  // An empty list says that the node has no children.
  void onBrowse(const std::string&, const ResponseCallback& callback) override {
    Variant none;
    none.setValue(std::vector<std::string>{});
    callback(comm::datalayer::DL_OK, &none);
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_values.find(address);
      if (it == m_values.end()) {
        callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
        return;
      }
      // Copied under the lock, so the callback below runs without the mutex and a set() meanwhile
      // cannot change the value being sent.
      value = it->second;
    }
    callback(comm::datalayer::DL_OK, &value);
  }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& callback) override {
    callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
  }
  void onMetadata(const std::string&, const ResponseCallback& callback) override {
    callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, Variant> m_values;
};

// Numbers serve these tests as values of the wrong type where the client expects a string.
template <typename T>
Variant scalar(T value) {
  Variant v;
  v.setValue(value);
  return v;
}

Variant text(const std::string& value) {
  Variant v;
  v.setValue(value);
  return v;
}

Variant interfaces() {
  return platform::syshandler::buildNetworkInterfaces(
      {NetworkInterface{"eth0", {NetworkAddress{"192.168.1.20/24", "static"}, NetworkAddress{"192.168.1.2/24", "dynamic"}}},
       NetworkInterface{"eth1", {NetworkAddress{"10.0.0.1", "fix"}, NetworkAddress{"/8", "odd"}}}});
}

// Builds the info part of a notification by hand, so a test can pair any node and notify type with
// any value.
Variant notifyInfo(const std::string& node, comm::datalayer::NotifyType type) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(comm::datalayer::CreateNotifyInfoDirect(builder, node.c_str(), 0, type));
  Variant v;
  v.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return v;
}

// Builds a flatbuffer table with one byte in its first field, or with that field left out.
Variant oneByteTable(bool present, uint8_t value) {
  flatbuffers::FlatBufferBuilder builder;
  // Without this the builder drops a value equal to its default, and a stored 0 would give the
  // same bytes as a missing field; the two cases have to differ.
  builder.ForceDefaults(true);
  const auto start = builder.StartTable();
  // Offset 4 in the vtable is the first field of a table.
  if (present) builder.AddElement<uint8_t>(4, value, 0);
  builder.Finish(flatbuffers::Offset<void>(builder.EndTable(start)));
  Variant v;
  v.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return v;
}

class DatalayerClientTest : public ::testing::Test {
 protected:
  // Starts a real data-layer system in a temporary directory, puts a provider with the device
  // nodes on it and waits until a read gets through. It gives the client no factory, so each test
  // decides when that happens.
  void SetUp() override {
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    // Times are in milliseconds: a retry every 50 leaves room for about 40 tries within the wait
    // of 2000.
    options.clientOptions.reconnectMs = 50;
    options.clientOptions.readyWaitMs = 2000;
    options.providerOptions.reconnectMs = 50;
    options.providerOptions.ackWaitMs = 2000;
    system = std::make_unique<comm::datalayer::DatalayerSystem>(dir.path(), options);
    system->start(true);
    // Values have to be set before the loop below, which registers the addresses known at that
    // moment. An address first set later in a test would not be registered.
    nodes.set(DatalayerClient::SERIAL_NUMBER_ADDRESS, text("SN-4711"));
    nodes.set(DatalayerClient::TYPE_PLATE_ADDRESS, text("virtual"));
    nodes.set(DatalayerClient::APP_PLC_VERSION_ADDRESS, text("1.2.3"));
    nodes.set(DatalayerClient::PLC_NODES_STATE_ADDRESS, text("TRACKING_OPTIONAL"));
    nodes.set(DatalayerClient::SCHEDULER_PROGRAM_CONFIGURATION_ADDRESS, oneByteTable(true, 0));
    nodes.set(DatalayerClient::NETWORK_INTERFACES_ADDRESS, interfaces());
    provider = system->factory()->createProvider("ipc://");
    for (const auto& address : nodes.addresses()) ASSERT_EQ(provider->registerNode(address, &nodes), comm::datalayer::DL_OK);
    ASSERT_EQ(provider->start(), comm::datalayer::DL_OK);
    // The broker knows the nodes once a read gets through.
    comm::datalayer::IClient* probe = system->factory()->createClient3("intern");
    // Registration and broker start run on their own time, so the read is repeated instead of
    // being expected to work at once.
    ASSERT_TRUE(eventually([&] {
      Variant v;
      return probe->readSync(DatalayerClient::NETWORK_INTERFACES_ADDRESS, &v, "") == comm::datalayer::DL_OK;
    }));
  }
  void TearDown() override {
    // The client is one object for the whole process and would keep using this factory after the
    // system is gone, so it lets go first. The provider follows, and the system goes last.
    client()->setDataLayerFactory(nullptr);
    provider->stop();
    delete provider;
    system->stop(false);
  }
  static DatalayerClient* client() { return DatalayerClient::getInstance(); }

  // Members are destroyed in reverse order, so the directory and the nodes outlast the system that
  // uses them.
  TempDir dir;
  JournalCapture journal;
  DeviceNodes nodes;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  comm::datalayer::IProvider* provider = nullptr;
};

// The first callers may come from several threads at once (the bundle, the
// start thread, runtime tasks): they all get the one client.
TEST(DatalayerClientInstance, ConcurrentFirstCallsMakeOneObject) {
  // Holds the threads back until all of them exist. Without it the first could finish creating the
  // client before the next one starts, and nothing would run at the same time.
  std::atomic<bool> go{false};
  // Each thread writes its own element and is joined before the reads, so no lock is needed.
  std::vector<DatalayerClient*> seen(8, nullptr);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < seen.size(); ++i)
    callers.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = DatalayerClient::getInstance();
    });
  go = true;
  for (auto& caller : callers) caller.join();
  for (DatalayerClient* client : seen) EXPECT_EQ(client, seen.front());
  EXPECT_NE(seen.front(), nullptr);
  EXPECT_EQ(DatalayerClient::getInstance(), seen.front());
}

// Reads each node once, then changes nodes to show which answers are cached, how the scheduler
// mode is derived and how the C function fills a buffer.
TEST_F(DatalayerClientTest, ReadsTheDeviceNodesAndCachesTheSerialNumber) {
  client()->setDataLayerFactory(system->factory());
  std::string value;
  client()->getSerialNumber(value);
  EXPECT_EQ(value, "SN-4711");
  EXPECT_TRUE(journal.contains("Serial number = SN-4711"));
  // The node changes but the answer does not: the serial number is read once and then kept.
  nodes.set(DatalayerClient::SERIAL_NUMBER_ADDRESS, text("changed"));
  client()->getSerialNumber(value);
  EXPECT_EQ(value, "SN-4711");
  client()->getSystemTypePlateType(value);
  EXPECT_EQ(value, "virtual");
  client()->getAppPlcVersion(value);
  EXPECT_EQ(value, "1.2.3");
  client()->getCelixStateOfPlcNodes(value);
  EXPECT_EQ(value, "TRACKING_OPTIONAL");

  // Modes of the scheduler's program configuration.
  struct Case {
    Variant value;
    bool mode;
    bool failed;
  };
  // A byte of 0 and a missing field both give true, since a missing field reads as 0. A 3 gives
  // false. A string instead of a table fails the verification and also gives false.
  Case cases[] = {{oneByteTable(true, 0), true, false},
                  {oneByteTable(false, 0), true, false},
                  {oneByteTable(true, 3), false, false},
                  {text("not a table"), false, true}};
  for (Case& c : cases) {
    nodes.set(DatalayerClient::SCHEDULER_PROGRAM_CONFIGURATION_ADDRESS, c.value);
    journal.clear();
    // Starts as the opposite of the expected mode, so a call that leaves it alone would fail.
    bool mode = !c.mode;
    client()->getSchedulerConfigurationMode(mode);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(journal.contains("Verify of flatbuffer failed"), c.failed);
  }

  // A non-string version keeps the last good one.
  nodes.set(DatalayerClient::APP_PLC_VERSION_ADDRESS, scalar(int32_t{5}));
  client()->getAppPlcVersion(value);
  // The variable still held "TRACKING_OPTIONAL" from the call before, so "1.2.3" comes from the
  // client's stored copy and not from the caller.
  EXPECT_EQ(value, "1.2.3");
  EXPECT_TRUE(journal.contains("Invalid type of 'system/apps/installed/snap_kelvane-plc/release/version'"));

  char buffer[4] = {'x', 'x', 'x', 'x'};
  // The return value is the full length, 7 for "SN-4711", whatever the size of the buffer. A size
  // of 4 holds three characters and the terminating zero.
  EXPECT_EQ(getSerialNumber(buffer, 4), 7);
  EXPECT_STREQ(buffer, "SN-");
  // A size of 1 has room for the terminating zero alone; the 'N' left from the call before shows
  // that nothing was written past it.
  EXPECT_EQ(getSerialNumber(buffer, 1), 7);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'N');
  // A null buffer or a negative size writes nothing and still tells the length, so a caller can
  // ask for the size first.
  EXPECT_EQ(getSerialNumber(nullptr, 10), 7);
  EXPECT_EQ(getSerialNumber(buffer, -3), 7);
  EXPECT_EQ(buffer[1], 'N');
}

TEST_F(DatalayerClientTest, SerialNumberOfAnotherTypeIsNotCachedAndReadAgain) {
  nodes.set(DatalayerClient::SERIAL_NUMBER_ADDRESS, scalar(uint32_t{12}));
  client()->setDataLayerFactory(system->factory());
  // Not empty, so the check below shows that a failed read clears the argument.
  std::string value = "kept?";
  client()->getSerialNumber(value);
  EXPECT_EQ(value, "");
  EXPECT_TRUE(journal.contains("Invalid type of 'system/typeplate/serialNumber'"));
  nodes.set(DatalayerClient::SERIAL_NUMBER_ADDRESS, text("SN-2"));
  // The rejected value was not cached, so the corrected node is read now.
  client()->getSerialNumber(value);
  EXPECT_EQ(value, "SN-2");
}

// Asks for interfaces before there is a factory, then sets one and waits for the subscription to
// deliver them.
TEST_F(DatalayerClientTest, SubscriptionDeliversTheInterfacesAndTheirAddressKinds) {
  std::vector<std::string> names{"stale"};
  client()->getNetworkInterfaceNames(names);
  // With nothing stored the list is emptied, not left with its old entry.
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(journal.contains("Verify of flatbuffer failed"));
  client()->setDataLayerFactory(system->factory());
  EXPECT_TRUE(journal.contains("Subscription created"));
  // The first notification arrives on its own time after the subscription was created, hence the
  // polling.
  ASSERT_TRUE(eventually([&] {
    client()->getNetworkInterfaceNames(names);
    return !names.empty();
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"eth0", "eth1"}));
  struct Case {
    const char* ip;
    const char* kind;
  };
  for (const Case& c : {Case{"192.168.1.2", "dynamic"}, Case{"192.168.1.20", "static"}, Case{"10.0.0.1", "fix"},
                        Case{"", "odd"}, Case{"192.168.1", ""}}) {
    // Must be overwritten also when no address matches.
    std::string kind = "old";
    client()->getKindOfIpAddress(c.ip, kind);
    EXPECT_EQ(kind, c.kind) << c.ip;
  }
}

TEST_F(DatalayerClientTest, BadNotificationsLeaveTheStoredValueUnchanged) {
  // The subscription's callback is called by hand, so the test decides what arrives and needs no
  // factory.
  auto notify = client()->callbackSubscriptionNetworkInterfaces();
  notify(comm::datalayer::DL_OK, {NotifyItem{interfaces(), notifyInfo(DatalayerClient::NETWORK_INTERFACES_ADDRESS,
                                                                       comm::datalayer::NotifyType_Data)}});
  std::vector<std::string> names;
  client()->getNetworkInterfaceNames(names);
  // Two good interfaces are stored first; they are what the bad notifications must not change.
  ASSERT_EQ(names.size(), 2u);
  // Well formed in itself: were one of the items that carry it accepted, "wlan9" would show up in
  // the names.
  const Variant other = platform::syshandler::buildNetworkInterfaces({NetworkInterface{"wlan9", {}}});
  Variant garbage;
  const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
  // Handed over as a flatbuffer, so it is the verification that has to turn the bytes away.
  garbage.setFlatbuffers(bytes, sizeof(bytes));
  journal.clear();
  // Each item is wrong in one way: another node, a keepalive instead of data, broken bytes, a
  // string as value, and an info part that is no flatbuffer.
  notify(comm::datalayer::DL_OK,
         {NotifyItem{other, notifyInfo("system/resources/network/other", comm::datalayer::NotifyType_Data)},
          NotifyItem{other, notifyInfo(DatalayerClient::NETWORK_INTERFACES_ADDRESS, comm::datalayer::NotifyType_Keepalive)},
          NotifyItem{garbage, notifyInfo(DatalayerClient::NETWORK_INTERFACES_ADDRESS, comm::datalayer::NotifyType_Data)},
          NotifyItem{text("eth"), notifyInfo(DatalayerClient::NETWORK_INTERFACES_ADDRESS, comm::datalayer::NotifyType_Data)},
          NotifyItem{other, text("no info")}});
  // Two of the five items leave this line; the other three are dropped without it.
  EXPECT_EQ(journal.count("Verify of flatbuffer failed"), 2u);
  // Node, type and value are right here, so the bad status alone makes the client ignore the
  // notification.
  notify(comm::datalayer::DL_TIMEOUT, {NotifyItem{other, notifyInfo(DatalayerClient::NETWORK_INTERFACES_ADDRESS,
                                                                    comm::datalayer::NotifyType_Data)}});
  EXPECT_TRUE(journal.contains("Unexpected status 'DL_TIMEOUT'"));
  client()->getNetworkInterfaceNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"eth0", "eth1"}));
}

TEST_F(DatalayerClientTest, WithoutClientReadsAnswerNothingAndSubscriptionCallsTheirCode) {
  client()->setDataLayerFactory(nullptr);
  EXPECT_TRUE(journal.contains("No datalayer client available"));
  // Both calls answer with a code of their own, since there is no client to ask.
  EXPECT_EQ(client()->removeSubscriptionNetworkInterfaces(), comm::datalayer::DL_RESOURCE_UNAVAILABLE);
  EXPECT_EQ(client()->createSubscriptionNetworkInterfaces(), comm::datalayer::DL_RESOURCE_UNAVAILABLE);
  std::string value = "unchanged";
  client()->getAppPlcVersion(value);
  // The getters differ without a client: the version leaves the caller's text alone, while the
  // serial number below empties it.
  EXPECT_EQ(value, "unchanged");
  client()->getSerialNumber(value);
  EXPECT_EQ(value, "");
}

// Nothing is compared: the test passes when reads on one thread and factory changes on another end
// without a crash or a hang.
TEST_F(DatalayerClientTest, ReadsWhileTheBundleWithdrawsAndGivesTheFactory) {
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      std::string value;
      client()->getAppPlcVersion(value);
      // Takes in the stored interfaces as well, which the subscription may be changing at the same
      // time.
      client()->getKindOfIpAddress("192.168.1.2", value);
    }
  });
  for (int round = 0; round < 5; ++round) {
    client()->setDataLayerFactory(system->factory());
    client()->setDataLayerFactory(nullptr);
  }
  // The reader uses locals of this test by reference, so it is stopped and joined before they go.
  stop = true;
  reader.join();
}

TEST_F(DatalayerClientTest, TheSerialNumberIsHandedToTheRuntimeBeforeItsStart) {
  // Set before execute(), because the serial number is read from the data layer on the way to the
  // runtime's start.
  client()->setDataLayerFactory(system->factory());
  // The simulated runtime is global, so it is reset before and after to keep tests apart.
  plcrt::Sim::reset();
  plcrt::Sim::setMode(plcrt::Mode::Step);
  PlcSystem plc;
  // The boot projects wait for the framework's start.
  FrameworkEventHandler().createDlFrameworkEventCallback()(comm::datalayer::framework::FRAMEWORK_EVENT_STARTED, 1);
  ASSERT_EQ(plc.execute(dir.write("misc/plc.cfg", "[CmpApp]\n")), PLC_S_OK);
  EXPECT_EQ(plcrt::Sim::serialNumber(), "SN-4711");
  EXPECT_TRUE(journal.contains("serial number 'SN-4711'"));
  // The system shuts down before the simulated runtime under it is reset.
  EXPECT_EQ(plc.shutdown(), PLC_S_OK);
  plcrt::Sim::reset();
}

TEST_F(DatalayerClientTest, TheTargetIdentGetsTheSerialNumberAndTheVersionOfThePlcPackage) {
  // Longer than the ident's field: of the 70 characters 63 are expected to remain, which leaves
  // room for the terminating zero.
  nodes.set(DatalayerClient::SERIAL_NUMBER_ADDRESS, text(std::string(70, 'S')));
  client()->setDataLayerFactory(system->factory());
  plcrt::Sim::reset();
  plcrt::Sim::setMode(plcrt::Mode::Step);
  PlcSystem plc;
  FrameworkEventHandler().createDlFrameworkEventCallback()(comm::datalayer::framework::FRAMEWORK_EVENT_STARTED, 1);
  ASSERT_EQ(plc.execute(dir.write("misc/plc.cfg", "[CmpApp]\n")), PLC_S_OK);
  // The runtime gets to its communication cycle some time after execute() returns, and the test
  // waits for that before it raises the event.
  ASSERT_TRUE(eventually([] { return CMGetCurrentHook() == CH_COMM_CYCLE; }));
  EXPECT_TRUE(journal.contains("Celix bundle 'plc.nodes' started."));
  EXPECT_TRUE(journal.contains("Loading bootprojects delayed for "));

  struct Case {
    const char* text;
    RTS_UI32 version;  // 7: left as the runtime set it
  };
  // The three numbers fill the upper three bytes and the lowest stays 0: "1.20.3-beta" gives 01,
  // 14 and 03, so 0x01140300. Text from the first "-" on is ignored, as "4.1.12-rc-2" shows. Of
  // 300, which is 0x12C, the low byte 2C remains. Two or four parts, letters, an empty part, a
  // negative part and a number too large for 32 bits are refused.
  const Case cases[] = {{"1.20.3-beta", 0x01140300u}, {"", 0x02050A00u},        {"1.20", 7},
                        {"2.4.0", 0x02040000u},       {"a.b.c", 7},             {"1..3", 7},
                        {"1.2.99999999999", 7},       {"1.2.3.4", 7},           {"4.1.12-rc-2", 0x04010C00u},
                        {"1.2.-3", 7},                {"300.2.1", 0x2C020100u}};
  for (const Case& c : cases) {
    nodes.set(DatalayerClient::APP_PLC_VERSION_ADDRESS, text(c.text));
    journal.clear();
    EVTPARAM_TargetIdent ident{};
    // No valid row gives 7, so finding it afterwards means that the version was not touched.
    ident.ulTargetVersion = 7;
    ident.ulTargetId = 0x1234;
    strcpy(ident.szDeviceName, "dev");
    plcrt::Sim::raise(EVT_SysTarget_OverloadTargetIdent, 0x112, 2, 1, &ident);
    EXPECT_EQ(ident.ulTargetVersion, c.version) << c.text;
    // The complaint has to appear exactly when the version was left at 7, so a good text must not
    // be reported.
    EXPECT_EQ(journal.contains(std::string("Invalid version string '") + c.text + "'"), c.version == 7) << c.text;
    EXPECT_EQ(std::string(ident.szSerialNumber), std::string(63, 'S'));
    // The longest line is about 150 characters, so 200 is enough. The version is printed without
    // leading zeros: 0x01140300 appears as 0x1140300.
    char expected[200];
    snprintf(expected, sizeof(expected),
             "deviceName = 'dev', targetId = 0x1234, serial number = '%s', target version = 0x%x",
             std::string(63, 'S').c_str(), c.version);
    EXPECT_TRUE(journal.contains(expected)) << c.text;
  }
  EXPECT_EQ(plc.shutdown(), PLC_S_OK);
  plcrt::Sim::reset();
}

// ---- framework events

struct FakeFramework {
  // Stands in for the framework's C interface. The handle carries the object, and one function is
  // held at a time, so a second registration replaces the first.
  static int32_t registerFn(void* handle, comm::datalayer::framework::FrameworkEvent event,
                            const comm::datalayer::framework::FrameworkEventFunction* function) {
    auto* self = static_cast<FakeFramework*>(handle);
    self->event = event;
    self->function = function;
    return 0;
  }
  static int32_t unregisterFn(void* handle, const comm::datalayer::framework::FrameworkEventFunction* function) {
    auto* self = static_cast<FakeFramework*>(handle);
    // Refuses a function it does not hold. After a withdrawal it holds null, so withdrawing the
    // same function twice gives -1 the second time.
    if (self->function != function) return -1;
    self->function = nullptr;
    return 0;
  }
  // The table stores this object's address, so a copy or a moved object would still lead to the
  // first one.
  comm::datalayer::framework::IFramework table{this, &registerFn, &unregisterFn};
  comm::datalayer::framework::FrameworkEvent event{};
  const comm::datalayer::framework::FrameworkEventFunction* function = nullptr;
};

TEST(FrameworkEvents, StartedEventReachesTheListenersBeforeTheCountIsStored) {
  JournalCapture journal;
  FrameworkEventHandler handler;
  FakeFramework framework;
  std::vector<std::pair<unsigned, bool>> seen;
  FrameworkEventHandler::Listener listener = [&](unsigned count) {
    // Notes the started state as it is during the call, to show whether the count is stored before
    // or after the listeners run.
    seen.emplace_back(count, FrameworkEventHandler::isFramworkStarted());
  };
  handler.registerToFrameworkStarted(&listener);
  EXPECT_EQ(handler.setServiceDatalayerFramework(&framework.table), 0);
  ASSERT_NE(framework.function, nullptr);
  EXPECT_EQ(framework.event, comm::datalayer::framework::FRAMEWORK_EVENT_STARTED);
  (*framework.function)(static_cast<comm::datalayer::framework::FrameworkEvent>(7), 3);
  // Event 7 is not the started event: it is traced but does not reach the listener.
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(journal.contains("Datalayer framework event '7' received '3' times"));
  (*framework.function)(comm::datalayer::framework::FRAMEWORK_EVENT_STARTED, 1);
  (*framework.function)(comm::datalayer::framework::FRAMEWORK_EVENT_STARTED, 2);
  // At the first event the listener still sees "not started", because the count is stored after it
  // returns. At the second it sees the count stored by the first.
  EXPECT_EQ(seen, (std::vector<std::pair<unsigned, bool>>{{1, false}, {2, true}}));
  EXPECT_TRUE(FrameworkEventHandler::isFramworkStarted());
  EXPECT_EQ(handler.resetServiceDatalayerFramework(&framework.table), 0);
  EXPECT_EQ(framework.function, nullptr);
  // Withdrawing the service does not take the started state back.
  EXPECT_TRUE(FrameworkEventHandler::isFramworkStarted());
}

// The service goes while it reports its start: the listener that withdraws
// it, and one that registers another listener, return, and the count is
// stored after them.
TEST(FrameworkEvents, AListenerMayWithdrawTheServiceDuringTheStartedEvent) {
  FrameworkEventHandler handler;
  FakeFramework framework;
  ASSERT_EQ(handler.setServiceDatalayerFramework(&framework.table), 0);
  // Kept aside because the withdrawal sets framework.function to null, while the test calls the
  // function once more later.
  const comm::datalayer::framework::FrameworkEventFunction* function = framework.function;
  ASSERT_NE(function, nullptr);
  // Neither 0 nor -1, so a listener that never ran can be told from both answers.
  std::atomic<int> withdrawn{-2};
  unsigned lateCount = 0;
  FrameworkEventHandler::Listener late = [&](unsigned count) { lateCount = count; };
  FrameworkEventHandler::Listener withdraw = [&](unsigned) {
    // Runs inside the delivery, on its thread. Were a lock held while listeners are called, or did
    // the withdrawal wait for running deliveries, this call would never return.
    withdrawn = handler.resetServiceDatalayerFramework(&framework.table);
    handler.registerToFrameworkStarted(&late);
  };
  handler.registerToFrameworkStarted(&withdraw);
  std::atomic<bool> delivered{false};
  // The delivery gets a thread of its own, so a hang becomes a failed check and does not stop the
  // whole test run.
  std::thread framework_thread([&] {
    (*function)(comm::datalayer::framework::FRAMEWORK_EVENT_STARTED, 4);
    delivered = true;
  });
  const bool returned = eventually([&] { return delivered.load(); });
  // Destroying a thread that is still joinable ends the process, so a hanging one is let go before
  // the assertion leaves the test.
  if (!returned) framework_thread.detach();  // the hang under test: leave it, fail below
  ASSERT_TRUE(returned) << "the delivery waits on its own withdrawal";
  framework_thread.join();
  EXPECT_EQ(withdrawn.load(), 0);
  EXPECT_EQ(framework.function, nullptr);
  EXPECT_TRUE(FrameworkEventHandler::isFramworkStarted());
  // The listener registered during the delivery is called from the next one.
  EXPECT_EQ(lateCount, 0u);
  (*function)(comm::datalayer::framework::FRAMEWORK_EVENT_STARTED, 5);
  // Now the late listener is called: changes made during a delivery count from the following one.
  EXPECT_EQ(lateCount, 5u);
}

// A service that is not there, or a table without its functions, is
// answered with a failure instead of a call through a null pointer.
TEST(FrameworkEvents, AMissingServiceOrFunctionIsAFailureNotACall) {
  JournalCapture journal;
  FrameworkEventHandler handler;
  // Without a service the answer is -1, and the attempt is traced in both directions.
  EXPECT_EQ(handler.setServiceDatalayerFramework(nullptr), -1);
  EXPECT_TRUE(journal.contains("Register event callback 'FRAMEWORK_EVENT_STARTED' at datalayer framework"));
  EXPECT_EQ(handler.resetServiceDatalayerFramework(nullptr), -1);
  EXPECT_TRUE(journal.contains("Unregister event callback 'FRAMEWORK_EVENT_STARTED' at datalayer framework"));
  // The table is there but its functions are null, which needs a check apart from the one for a
  // null table.
  const comm::datalayer::framework::IFramework empty{nullptr, nullptr, nullptr};
  EXPECT_EQ(handler.setServiceDatalayerFramework(&empty), -1);
  EXPECT_EQ(handler.resetServiceDatalayerFramework(&empty), -1);
}

// A listener registered as a null pointer or an empty function is passed
// over instead of called; the others still hear the event and the count is
// stored after them.
TEST(FrameworkEvents, ANullOrEmptyListenerIsPassedOver) {
  FrameworkEventHandler handler;
  FakeFramework framework;
  ASSERT_EQ(handler.setServiceDatalayerFramework(&framework.table), 0);
  // A default-constructed std::function throws when called, so the handler has to test for it as
  // well as for a null pointer.
  FrameworkEventHandler::Listener empty;
  std::vector<unsigned> seen;
  FrameworkEventHandler::Listener listener = [&](unsigned count) { seen.push_back(count); };
  handler.registerToFrameworkStarted(nullptr);
  handler.registerToFrameworkStarted(&empty);
  // Registered last, so the event has to get past both unusable entries to reach it.
  handler.registerToFrameworkStarted(&listener);
  (*framework.function)(comm::datalayer::framework::FRAMEWORK_EVENT_STARTED, 6);
  // Exactly one entry: the listener heard the event once.
  EXPECT_EQ(seen, std::vector<unsigned>{6});
  EXPECT_TRUE(FrameworkEventHandler::isFramworkStarted());
  EXPECT_EQ(handler.resetServiceDatalayerFramework(&framework.table), 0);
}

// The PLC system hands the service to its handler and passes the
// framework's answer on.
TEST(FrameworkEvents, ThePlcSystemPassesTheFrameworksAnswerOn) {
  // Goes through the public interface instead of the handler, so the hand-over and the way back of
  // the answer are both covered.
  PlcSystem system;
  FakeFramework framework;
  EXPECT_EQ(system.setServiceDatalayerFramework(&framework.table), PLC_S_OK);
  ASSERT_NE(framework.function, nullptr);
  EXPECT_EQ(framework.event, comm::datalayer::framework::FRAMEWORK_EVENT_STARTED);
  EXPECT_EQ(system.resetServiceDatalayerFramework(&framework.table), PLC_S_OK);
  EXPECT_EQ(framework.function, nullptr);
  // Removed again: the framework refuses, and so does the PLC system.
  EXPECT_EQ(static_cast<int32_t>(system.resetServiceDatalayerFramework(&framework.table)), -1);
}

// Adds listeners on one thread while another delivers events without a pause, so the handler's
// list is changed and walked at the same time.
TEST(FrameworkEvents, RegisteringWhileAnEventIsDelivered) {
  FrameworkEventHandler handler;
  FakeFramework framework;
  handler.setServiceDatalayerFramework(&framework.table);
  std::atomic<unsigned> calls{0};
  // The handler is given plain pointers. Holding each listener in its own allocation keeps those
  // addresses fixed when the vector grows.
  std::vector<std::unique_ptr<FrameworkEventHandler::Listener>> listeners;
  std::atomic<bool> stop{false};
  std::thread deliverer([&] {
    unsigned count = 1;
    while (!stop.load()) (*framework.function)(comm::datalayer::framework::FRAMEWORK_EVENT_STARTED, count++);
  });
  for (int i = 0; i < 100; ++i) {
    listeners.push_back(std::make_unique<FrameworkEventHandler::Listener>([&](unsigned) { calls.fetch_add(1); }));
    handler.registerToFrameworkStarted(listeners.back().get());
  }
  // More than 100 calls from 100 listeners means that at least one was called more than once, so
  // deliveries did go on.
  EXPECT_TRUE(eventually([&] { return calls.load() > 100; }));
  stop = true;
  // Joined before the service is withdrawn, because the thread reads framework.function, which the
  // withdrawal sets to null.
  deliverer.join();
  handler.resetServiceDatalayerFramework(&framework.table);
  EXPECT_TRUE(FrameworkEventHandler::isFramworkStarted());
}

}  // namespace
}  // namespace plc::system::test
