// The data-layer system and its factory: start with and without broker,
// connection strings, lists, statistics and the ordered stop.

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "support/system_test_access.h"
#include "support/factory_test_access.h"
#include "comm/datalayer/node_base.h"
#include "comm/datalayer/persistence_diag.h"
#include "factory_stats_generated.h"
#include "metadata_generated.h"
#include "hwfake/netns.h"
#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"
#include "platform/logsvc/log_services.h"
#include "system_fixture.h"

namespace comm::datalayer::test {
namespace {

class ValueNode : public NodeBase {
 public:
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    value.setValue(int32_t{42});
    callback(DL_OK, &value);
  }
};

TEST_F(SystemTest, FactoryExistsOnlyBetweenStartAndStop) {
  EXPECT_EQ(m_system->factory(), nullptr);
  m_system->start(false);
  EXPECT_NE(m_system->factory(), nullptr);
  EXPECT_EQ(m_system->factory(), m_system->factory4());
  EXPECT_EQ(m_system->stop(false), DlResult(DL_OK_NO_CONTENT));
  EXPECT_EQ(m_system->factory(), nullptr);
  // A second start builds a new context and factory.
  m_system->start(false);
  EXPECT_NE(m_system->factory(), nullptr);
}

TEST_F(SystemTest, DebugAddressTracesTheRoutingOfRequestsBelowIt) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  ASSERT_EQ(m_system->enableTrace(true, &service), DlResult(DL_OK));
  m_system->start(true);
  IProvider* provider = m_system->factory()->createProvider("ipc://");
  ValueNode node;
  ASSERT_EQ(provider->registerNode("debugged/node", &node), DL_OK);
  ASSERT_EQ(provider->registerNode("other/node", &node), DL_OK);
  ASSERT_EQ(provider->start(), DL_OK);
  std::unique_ptr<IClient> client(connectedClient());
  Variant value;
  ASSERT_EQ(readWhenRegistered(client.get(), "other/node", &value), DL_OK);
  ASSERT_EQ(m_system->setDebugAddress("debugged"), DlResult(DL_OK));
  ASSERT_EQ(client->readSync("debugged/node", &value, ""), DL_OK);
  ASSERT_EQ(client->readSync("other/node", &value, ""), DL_OK);
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (const platform::logsvc::Entry& entry : record.entries()) n += entry.text.find(text) != std::string::npos;
    return n;
  };
  EXPECT_EQ(count("want response for read, debugged/node, count = 0"), 1u);
  EXPECT_EQ(count("got response for read, debugged/node, 1 -> 0"), 1u);
  EXPECT_EQ(count("response for read, other/node"), 0u);
  // An empty address traces nothing more.
  ASSERT_EQ(m_system->setDebugAddress(""), DlResult(DL_OK));
  ASSERT_EQ(client->readSync("debugged/node", &value, ""), DL_OK);
  EXPECT_EQ(count("want response for read, debugged/node"), 1u);
  client.reset();
  provider->stop();
  delete provider;
  m_system->enableTrace(false, &service);
}

// The persistence's last error is traced as it is stored: the code, the
// result's name and the error number, then the detail text.
TEST_F(SystemTest, APersistenceErrorIsTracedAsStored) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record);  // warnings and errors
  ASSERT_EQ(m_system->enableTrace(true, &service), DlResult(DL_OK));
  const struct {
    DLR_RESULT result;
    const char* first;
  } cases[] = {{DL_INVALID_ADDRESS, "Last error code: 15, dlResult: DL_INVALID_ADDRESS, errNbr: 2"},
               {static_cast<DLR_RESULT>(0x8123ABCDu), "Last error code: 15, dlResult: unknown, errNbr: 2"}};
  for (const auto& c : cases) {
    record.clear();
    std::thread([&c] { PersistenceDiag::instance()->setLastError(PST_ERR_OPEN_FILE, c.result, 2, "a/b.json"); }).join();
    std::vector<std::string> texts;
    for (const platform::logsvc::Entry& entry : record.entries()) {
      if (entry.unit == "comm.datalayer.persistence") texts.push_back(entry.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{c.first, "Detail diag: a/b.json"}));
  }
  m_system->enableTrace(false, &service);
  // Without a trace target the record is still stored.
  PersistenceDetailDiag seen;
  std::thread([&seen] {
    PersistenceDiag::instance()->setLastError(PST_ERR_GLOB, DL_FAILED, "x");
    PersistenceDiag::instance()->getLastError(seen);
  }).join();
  EXPECT_EQ(seen.code, PST_ERR_GLOB);
  EXPECT_EQ(seen.detail, "x");
}

// The settings set the debug address on their own thread while the broker
// thread compares every request's address with it: each comparison sees
// one whole address, never one being replaced.
TEST_F(SystemTest, DebugAddressSetWhileRequestsAreRoutedIsReadWhole) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  ASSERT_EQ(m_system->enableTrace(true, &service), DlResult(DL_OK));
  m_system->start(true);
  IProvider* provider = m_system->factory()->createProvider("ipc://");
  ValueNode node;
  const std::string address = "debugged/" + std::string(200, 'n');
  ASSERT_EQ(provider->registerNode(address, &node), DL_OK);
  ASSERT_EQ(provider->start(), DL_OK);
  std::unique_ptr<IClient> client(connectedClient());
  Variant value;
  ASSERT_EQ(readWhenRegistered(client.get(), address, &value), DL_OK);
  std::atomic<bool> done{false};
  std::thread settings([&] {
    // Long enough that a copy lives on the heap and is freed when replaced.
    const std::string prefixes[] = {"debugged/" + std::string(150, 'n'), ""};
    for (size_t i = 0; !done.load(); ++i) ASSERT_EQ(m_system->setDebugAddress(prefixes[i % 2]), DlResult(DL_OK));
  });
  for (int i = 0; i < 200; ++i) ASSERT_EQ(client->readSync(address, &value, ""), DL_OK);
  done = true;
  settings.join();
  ASSERT_EQ(m_system->setDebugAddress(""), DlResult(DL_OK));
  for (const platform::logsvc::Entry& entry : record.entries()) {
    if (entry.text.find("response for read") != std::string::npos) {
      EXPECT_NE(entry.text.find(address), std::string::npos) << entry.text;
    }
  }
  client.reset();
  provider->stop();
  delete provider;
  m_system->enableTrace(false, &service);
}

TEST(SystemBasics, EmptyBasePathBecomesTemporaryDirectory) {
  DatalayerSystem system("", fastSystemOptions());
  EXPECT_EQ(system.getBrokerBindNode(BindNode::BASE_PATH), system.getTmpPath());
  EXPECT_FALSE(system.getBrokerBindNode(BindNode::BASE_PATH).empty());
}

TEST(SystemBasics, StopWithoutStartAnswersNoContent) {
  DatalayerSystem system("", fastSystemOptions());
  EXPECT_EQ(system.stop(false), DlResult(DL_OK_NO_CONTENT));
  EXPECT_EQ(system.stop(false), DlResult(DL_OK_NO_CONTENT));
}

// A factory that ends without its stop still holds its retain memory,
// which takes its timer off the internal client and its nodes off the
// internal provider: it ends before them (valgrind or the address
// sanitizer sees any use after their deletion).
TEST(SystemBasics, FactoryEndedWithItsRetainMemoryEndsItBeforeTheInternalClientAndProvider) {
  TempDir dir;
  DatalayerSystem system(dir.path(), fastSystemOptions());
  system.start(false);
  {
    auto factory = std::make_unique<Factory>(&system, nullptr, dir.path());
    factory->createRetainMemory(factory->createProvider("intern"), &system);
    ASSERT_NE(FactoryTestAccess::retain(*factory), nullptr);
    Variant paths;
    ASSERT_EQ(factory->createProvider("intern")->getRegisteredNodePaths(paths), DL_OK);
    bool retainNodes = false;
    for (size_t i = 0; i < paths.getCount(); ++i) {
      retainNodes = retainNodes || std::string(paths.getStringTable()[i]).rfind("datalayer/retain", 0) == 0;
    }
    EXPECT_TRUE(retainNodes);  // the retain memory serves its nodes on the internal provider
    factory.reset();
  }
  system.stop(false);
}

TEST(SystemBasics, SettersWithoutFactoryOrBrokerAnswerTheirCodes) {
  DatalayerSystem system("", fastSystemOptions());
  EXPECT_EQ(system.setRemotePublicKey("key"), DlResult(DL_INVALID_HANDLE));
  EXPECT_EQ(system.setRemoteToken("token"), DlResult(DL_INVALID_HANDLE));
  EXPECT_EQ(system.setTokenCheck(true), DlResult(DL_INVALID_OPERATION_MODE));
  EXPECT_EQ(system.persistNvram(), DlResult(DL_RT_INVALID_RETAIN));
  EXPECT_EQ(system.getSetting(DatalayerSystem::tcpPortFrontend), 0u);
  EXPECT_EQ(system.getServerPublicKey(), "");
  EXPECT_EQ(system.enableTrace(true, nullptr), DlResult(DL_OK));
}

TEST_F(SystemTest, ServerSettingsHaveTheirDefaultsAfterStart) {
  m_system->start(false);
  struct Case {
    DatalayerSystem::ServerSetting setting;
    uint32_t value;
  };
  const Case cases[] = {
      {DatalayerSystem::serverIdlePingTimeout, 30000},  {DatalayerSystem::serverWaitResponseTimeout, 30000},
      {DatalayerSystem::serverMaxMessageSize, 52428800}, {DatalayerSystem::serverMaxRtSize, 2097152},
      {DatalayerSystem::serverEmulatedNvramSize, 1966080}, {DatalayerSystem::tcpPortFrontend, 2069},
      {DatalayerSystem::tcpPortBackend, 2070},           {DatalayerSystem::forceEmulatedNvram, 0},
      {DatalayerSystem::serverZmqHighWaterMark, 1000},   {DatalayerSystem::maxBulkRequest, 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(m_system->getSetting(c.setting), c.value) << c.setting;
  EXPECT_EQ(m_system->getSetting(static_cast<DatalayerSystem::ServerSetting>(10)), 0u);
}

TEST_F(SystemTest, StartWithBrokerServesProviderNodesAndFactoryStatistics) {
  m_system->start(true);
  ASSERT_NE(SystemTestAccess::broker(*m_system), nullptr);
  Factory* factory = m_system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  ValueNode node;
  ASSERT_EQ(provider->registerNode("system/value", &node), DlResult(DL_OK));
  ASSERT_EQ(provider->start(), DlResult(DL_OK));
  IClient* client = connectedClient();

  Variant value;
  ASSERT_EQ(readWhenRegistered(client, "system/value", &value), DlResult(DL_OK));
  EXPECT_EQ(value.getInt32(), 42);

  Variant stats;
  ASSERT_EQ(client->readSync("datalayer/statistics/factory", &stats, ""), DlResult(DL_OK));
  ASSERT_EQ(stats.getType(), VariantType::FLATBUFFERS);
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(stats.getData()), stats.getSize());
  ASSERT_TRUE(VerifyFactoryStatsBuffer(verifier));
  const FactoryStats* table = GetFactoryStats(stats.getData());
  // Ours and the internal client; ours and the internal provider.
  EXPECT_EQ(table->numClients(), 2u);
  EXPECT_EQ(table->numProviders(), 2u);

  provider->stop();
  delete provider;
  delete client;
  EXPECT_EQ(m_system->stop(false), DlResult(DL_OK_NO_CONTENT));
}

TEST_F(SystemTest, StartWithoutBrokerCreatesNoSystemNodes) {
  m_system->start(false);
  EXPECT_EQ(SystemTestAccess::broker(*m_system), nullptr);
  // No internal provider, so nothing to hold the statistics node.
  EXPECT_EQ(m_system->factory()->getStats().numProviders, 0u);
  EXPECT_NE(FactoryTestAccess::retain(*m_system->factory()), nullptr);
}

// A second system with broker on a base directory whose broker runs already
// cannot serve it: it goes on without broker and reaches the running one.
// Were it to keep a broker that never started, its clients would reach
// nobody.
TEST_F(SystemTest, SecondSystemWithBrokerOnOneBaseDirectoryUsesTheRunningBroker) {
  m_system->start(true);
  IProvider* provider = m_system->factory()->createProvider("ipc://");
  ValueNode node;
  ASSERT_EQ(provider->registerNode("system/value", &node), DlResult(DL_OK));
  ASSERT_EQ(provider->start(), DlResult(DL_OK));
  std::unique_ptr<IClient> first(connectedClient());
  Variant value;
  ASSERT_EQ(readWhenRegistered(first.get(), "system/value", &value), DlResult(DL_OK));

  DatalayerSystem second(m_dir.path(), fastSystemOptions());
  second.start(true);
  EXPECT_EQ(SystemTestAccess::broker(second), nullptr);
  EXPECT_EQ(second.factory()->findRemote("ipc://", true).rfind("ipc://", 0), 0u);
  std::unique_ptr<IClient> client(second.factory()->createClient("ipc://"));
  ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  value = Variant();
  ASSERT_EQ(readWhenRegistered(client.get(), "system/value", &value), DlResult(DL_OK));
  EXPECT_EQ(value.getInt32(), 42);
  client.reset();
  second.stop(false);

  provider->stop();
  delete provider;
}

// A second start while the broker runs takes the path without broker: the
// broker stays, the new settings object has no node of its own and the
// settings read their defaults.
TEST_F(SystemTest, SecondStartWhileTheBrokerRunsKeepsTheBroker) {
  m_system->start(true);
  Broker* broker = SystemTestAccess::broker(*m_system);
  ASSERT_NE(broker, nullptr);
  m_system->start(true);
  EXPECT_EQ(SystemTestAccess::broker(*m_system), broker);
  EXPECT_EQ(m_system->factory()->findRemote("ipc://", true), "inproc:///tmp/datalayer/frontend");
  EXPECT_EQ(m_system->getSetting(DatalayerSystem::maxBulkRequest), 1000u);
  std::unique_ptr<IClient> client(connectedClient());
  Variant value;
  EXPECT_EQ(client->readSync("datalayer/server/settings", &value, ""), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(client->readSync("datalayer/statistics/factory", &value, ""), DlResult(DL_OK));
}

// Second starts replace the settings object while other threads read the
// settings (as the broker's thread does when a provider comes): every read
// finds a whole object, the last one's values in force (under the address
// sanitizer a freed one shows).
TEST_F(SystemTest, SecondStartsWhileTheSettingsAreReadFreeNoneInUse) {
  m_system->start(true);
  std::atomic<bool> done{false};
  std::atomic<uint64_t> reads{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const uint32_t bulk = m_system->getSetting(DatalayerSystem::maxBulkRequest);
        EXPECT_TRUE(bulk == 0u || bulk == 1000u) << bulk;
        reads.fetch_add(1);
      }
    });
  }
  // Under load the readers may not have run yet: let each read once first.
  while (reads.load() < 3) std::this_thread::yield();
  for (int i = 0; i < 40; ++i) m_system->start(true);
  done.store(true);
  for (auto& reader : readers) reader.join();
  EXPECT_GT(reads.load(), 0u);
  EXPECT_EQ(m_system->getSetting(DatalayerSystem::maxBulkRequest), 1000u);
}

// The flag of the last start decides how "ipc://" resolves: after a start
// without broker, also while the broker of the first start runs, new
// clients reach it through its IPC endpoint.
TEST_F(SystemTest, StartWithoutBrokerWhileTheBrokerRunsResolvesIpcToItsEndpoint) {
  m_system->start(true);
  ASSERT_NE(SystemTestAccess::broker(*m_system), nullptr);
  m_system->start(false);
  EXPECT_NE(SystemTestAccess::broker(*m_system), nullptr);
  EXPECT_EQ(m_system->factory()->findRemote("ipc://", true), "ipc://" + m_dir.path() + "/.datalayer/frontend/2069");
  std::unique_ptr<IClient> client(connectedClient());
  Variant value;
  EXPECT_EQ(client->readSync("datalayer/statistics/factory", &value, ""), DlResult(DL_OK));
}

TEST_F(SystemTest, InternalClientAndProviderAreSharedAndCountedApart) {
  m_system->start(false);
  Factory* factory = m_system->factory();
  IClient* client = factory->createClient("intern");
  EXPECT_EQ(client, factory->createClient("intern"));
  IProvider* provider = factory->createProvider("intern");
  EXPECT_EQ(provider, factory->createProvider3("intern"));
  // The internal client is listed, the internal provider is not.
  EXPECT_EQ(factory->getCtxUsageCounter(), 1);
  EXPECT_EQ(factory->getStats().numProviders, 1u);
  EXPECT_EQ(factory->getStats().numClients, 1u);
}

TEST_F(SystemTest, ThreadsAskingFirstForTheInternalClientAndProviderGetOneEach) {
  m_system->start(false);
  Factory* factory = m_system->factory();
  constexpr int kThreads = 8;
  std::vector<IClient*> clients(kThreads, nullptr);
  std::vector<IProvider*> providers(kThreads, nullptr);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      clients[i] = factory->createClient("intern");
      providers[i] = factory->createProvider("intern");
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_NE(clients[i], nullptr);
    EXPECT_EQ(clients[i], clients[0]) << i;
    EXPECT_EQ(providers[i], providers[0]) << i;
  }
  EXPECT_EQ(factory->getStats().numClients, 1u);
  EXPECT_EQ(factory->getStats().numProviders, 1u);
}

TEST_F(SystemTest, DeletedClientLeavesTheListAtOnce) {
  m_system->start(false);
  Factory* factory = m_system->factory();
  const uint32_t before = factory->getStats().numClients;
  IClient* client = factory->createClient("ipc://");
  EXPECT_EQ(factory->getStats().numClients, before + 1);
  delete client;
  EXPECT_EQ(factory->getStats().numClients, before);
}

TEST_F(SystemTest, StopReportsForgottenProviderAndStopsIt) {
  m_system->start(true);
  IProvider* provider = m_system->factory()->createProvider("ipc://");
  ValueNode node;
  provider->registerNode("forgotten/value", &node);
  ASSERT_EQ(provider->start(), DlResult(DL_OK));
  testing::internal::CaptureStdout();
  const DlResult result = m_system->stop(true);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, DlResult(DL_OK));
  EXPECT_NE(printed.find("Provider not deleted who was responsible for"), std::string::npos);
  EXPECT_FALSE(provider->isConnected());
  // Deleting it after the stop unlists it from the lists the stopped
  // factory left behind and releases the context; nothing waits for ever.
  provider->registerNode("late/value", &node);
  provider->unregisterNode("late/value");
  delete provider;
}

TEST_F(SystemTest, ForgottenClientDeletedAfterStopReleasesTheContext) {
  m_system->start(false);
  IClient* client = m_system->factory()->createClient("ipc://");
  EXPECT_EQ(m_system->stop(false), DlResult(DL_OK));
  EXPECT_EQ(static_cast<int32_t>(client->pingSync()) < 0, true);
  delete client;
  m_system.reset();
}

struct RemoteCase {
  const char* name;
  bool broker;
  const char* connection;
  bool forClient;
  const char* expected;  // "$DIR" stands for SNAP_DATA
};

void PrintTo(const RemoteCase& c, std::ostream* out) { *out << c.name; }

class FindRemoteTest : public SystemTest, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(FindRemoteTest, ResolvesLocalConnectionStrings) {
  const RemoteCase& c = GetParam();
  setenv("SNAP_DATA", m_dir.path().c_str(), 1);
  m_system->start(c.broker);
  std::string expected = c.expected;
  if (const size_t at = expected.find("$DIR"); at != std::string::npos) expected.replace(at, 4, m_dir.path());
  EXPECT_EQ(m_system->factory()->findRemote(c.connection, c.forClient), expected);
  unsetenv("SNAP_DATA");
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindRemoteTest,
    ::testing::Values(
        RemoteCase{"BrokerClient", true, "ipc://", true, "inproc:///tmp/datalayer/frontend"},
        RemoteCase{"BrokerProvider", true, "ipc://", false, "inproc:///tmp/datalayer/backend"},
        RemoteCase{"BrokerCredentialsKept", true, "ipc://user:secret@", true,
                   "inproc://user:secret@/tmp/datalayer/frontend"},
        RemoteCase{"BrokerProviderCredentialsKept", true, "ipc://user:secret@", false,
                   "inproc://user:secret@/tmp/datalayer/backend"},
        RemoteCase{"IpcClient", false, "ipc://", true, "ipc://$DIR/.datalayer/frontend/2069"},
        RemoteCase{"IpcProvider", false, "ipc://", false, "ipc://$DIR/.datalayer/backend/2070"},
        RemoteCase{"IpcCredentialsKept", false, "ipc://user:secret@", true,
                   "ipc://user:secret@$DIR/.datalayer/frontend/2069"},
        RemoteCase{"TcpUnchanged", false, "tcp://user:pw@10.0.0.1", true, "tcp://user:pw@10.0.0.1"},
        RemoteCase{"InprocUnchanged", true, "inproc:///tmp/datalayer/frontend", true,
                   "inproc:///tmp/datalayer/frontend"},
        RemoteCase{"IpcPathUnchanged", false, "ipc:///run/other/socket", true, "ipc:///run/other/socket"}),
    [](const ::testing::TestParamInfo<RemoteCase>& info) { return std::string(info.param.name); });

// A system made without a base path takes the temporary folder; "ipc://"
// looks below SNAP_DATA when it is set (also when empty), else below that
// folder. Other variables of the environment choose nothing.
struct BaseFolderCase {
  const char* name;
  const char* snapData;  // nullptr: unset; "$DIR" stands for the test folder
  const char* runtime;
  const char* expected;  // folder below which .datalayer/frontend/2069 lies; "$TMP": the temporary folder
};

void PrintTo(const BaseFolderCase& c, std::ostream* out) { *out << c.name; }

class BaseFolderTest : public ::testing::TestWithParam<BaseFolderCase> {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : m_saved) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }
  static std::string expand(std::string text, const std::string& dir) {
    if (const size_t at = text.find("$DIR"); at != std::string::npos) text.replace(at, 4, dir);
    if (const size_t at = text.find("$TMP"); at != std::string::npos) {
      std::string tmp = std::filesystem::temp_directory_path().string();
      while (tmp.size() > 1 && tmp.back() == '/') tmp.pop_back();
      text.replace(at, 4, tmp);
    }
    return text;
  }
  static void put(const char* name, const char* value, const std::string& dir) {
    if (value == nullptr) {
      unsetenv(name);
      return;
    }
    setenv(name, expand(value, dir).c_str(), 1);
  }
  static constexpr const char* kNames[] = {"SNAP_DATA", "XDG_RUNTIME_DIR"};
  std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
  TempDir m_dir;
};

TEST_P(BaseFolderTest, IpcWithoutPathLooksBelowSnapDataElseTheBasePath) {
  const BaseFolderCase& c = GetParam();
  put("SNAP_DATA", c.snapData, m_dir.path());
  put("XDG_RUNTIME_DIR", c.runtime, m_dir.path());
  const std::string expected = expand(c.expected, m_dir.path());
  DatalayerSystem system("", fastSystemOptions());
  system.start(false);
  EXPECT_EQ(system.factory()->findRemote("ipc://", true), "ipc://" + expected + "/.datalayer/frontend/2069");
  EXPECT_EQ(system.factory()->findRemote("ipc://", false), "ipc://" + expected + "/.datalayer/backend/2070");
  system.stop(false);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BaseFolderTest,
    ::testing::Values(BaseFolderCase{"SnapData", "$DIR/snap", "$DIR/run", "$DIR/snap"},
                      BaseFolderCase{"EmptySnapDataIsSet", "", "$DIR/run", ""},
                      BaseFolderCase{"NoSnapDataTakesTheTemporaryFolder", nullptr, "$DIR/run", "$TMP"}),
    [](const ::testing::TestParamInfo<BaseFolderCase>& info) { return std::string(info.param.name); });

TEST_F(SystemTest, IpcWithoutPathKeepsAGivenBasePath) {
  const char* snap = std::getenv("SNAP_DATA");
  const std::optional<std::string> saved = snap != nullptr ? std::optional<std::string>(snap) : std::nullopt;
  unsetenv("SNAP_DATA");
  m_system->start(false);
  EXPECT_EQ(m_system->factory()->findRemote("ipc://", true), "ipc://" + m_dir.path() + "/.datalayer/frontend/2069");
  if (saved) setenv("SNAP_DATA", saved->c_str(), 1);
}

// An in-process client with user and password logs in before it reaches
// the broker: with no identity service to accept the credentials it does
// not connect, while one without credentials does.
TEST_F(SystemTest, ClientWithCredentialsLogsInBeforeItReachesTheInProcessBroker) {
  m_system->start(true);
  IClient* plain = m_system->factory()->createClient("ipc://");
  IClient* client = m_system->factory()->createClient("ipc://user:secret@");
  EXPECT_TRUE(eventually([&] { return plain->isConnected(); }));
  EXPECT_EQ(plain->pingSync(), DlResult(DL_OK));
  EXPECT_FALSE(client->isConnected());
  EXPECT_TRUE(static_cast<int32_t>(client->pingSync()) < 0);
  auto* dlClient = dynamic_cast<Client*>(client);
  ASSERT_NE(dlClient, nullptr);
  EXPECT_EQ(dlClient->getAddress(Client::CONNECTION_STRING).find("secret"), std::string::npos);
  delete client;
  delete plain;
}

// The device's identity service on 127.0.0.1:443, in a network namespace
// of this test's own so the fixed port collides with nothing. The stand-in
// binds a port of the kernel's choosing, so the namespace's ephemeral range
// is narrowed to 443 while it starts.
bool startIdentityServiceOn443(platform::idm::IdentityManager& idm, std::string* why) {
  std::string range;
  std::getline(std::ifstream("/proc/sys/net/ipv4/ip_local_port_range"), range);
  if (range.empty()) {
    *why = "ip_local_port_range cannot be read";
    return false;
  }
  if (hwfake::runQuiet("sysctl -qw net.ipv4.ip_unprivileged_port_start=443") != 0 ||
      hwfake::runQuiet("sysctl -qw net.ipv4.ip_local_port_range='443 443'") != 0) {
    *why = "the namespace's port range cannot be set";
    return false;
  }
  const bool started = idm.start();
  hwfake::runQuiet("sysctl -qw net.ipv4.ip_local_port_range='" + range + "'");
  if (!started || idm.port() != 443) {
    *why = "identity service on port " + std::to_string(idm.port()) + ", started " + std::to_string(started);
    return false;
  }
  return true;
}

struct LoginCase {
  const char* what;
  const char* credentials;
  bool connects;
  // What a read of the provider's node answers once connected.
  DLR_RESULT read;
};

// With the identity service there, the right user and password connect an
// in-process client, and its reads carry the scopes of that login: a user
// with the data layer's read scope reads through the broker, one with only
// the types scope is refused. A wrong password or an unknown user do not
// connect; every client asked the service.
TEST_F(SystemTest, ClientWithRightCredentialsLogsInAndReadsThroughTheInProcessBroker) {
  std::string why;
  if (!hwfake::canCreateNetworkNamespaces(&why) || !hwfake::enterPrivateNetworkNamespace(&why)) {
    GTEST_SKIP() << "needs a network namespace of its own for port 443: " << why;
  }
  TempDir idmDir;
  platform::idm::TokenIssuer issuer;
  platform::idm::IdentityManager idm(issuer, idmDir.path());
  ASSERT_TRUE(startIdentityServiceOn443(idm, &why)) << why;
  idm.addUser("operator", {"s3cret", {"kelvane-automation.datalayer.r"}});
  idm.addUser("viewer", {"v1ew", {"datalayer.types"}});
  const char* savedCertFile = std::getenv("SSL_CERT_FILE");
  const std::optional<std::string> saved =
      savedCertFile != nullptr ? std::optional<std::string>(savedCertFile) : std::nullopt;
  setenv("SSL_CERT_FILE", idm.caFile().c_str(), 1);

  // Threads started from here on live in the namespace too.
  m_system = std::make_unique<DatalayerSystem>(m_dir.path(), fastSystemOptions());
  m_system->start(true);
  IProvider* provider = m_system->factory()->createProvider("ipc://");
  ValueNode node;
  ASSERT_EQ(provider->registerNode("login/node", &node), DL_OK);
  ASSERT_EQ(provider->start(), DL_OK);
  std::unique_ptr<IClient> plain(connectedClient());
  Variant value;
  ASSERT_EQ(readWhenRegistered(plain.get(), "login/node", &value), DL_OK);

  for (const LoginCase& c : {LoginCase{"right password", "operator:s3cret", true, DL_OK},
                             LoginCase{"right password, no read scope", "viewer:v1ew", true, DL_SEC_UNAUTHORIZED},
                             LoginCase{"wrong password", "operator:wrong", false, DL_OK},
                             LoginCase{"unknown user", "nobody:s3cret", false, DL_OK}}) {
    SCOPED_TRACE(c.what);
    const uint64_t logins = idm.logins();
    std::unique_ptr<IClient> client(m_system->factory()->createClient(std::string("ipc://") + c.credentials + "@"));
    EXPECT_TRUE(eventually([&] { return idm.logins() > logins; })) << "the client asked the identity service";
    Variant read;
    if (c.connects) {
      EXPECT_TRUE(eventually([&] { return client->isConnected(); }));
      EXPECT_EQ(client->readSync("login/node", &read, ""), DlResult(c.read));
      if (c.read == DL_OK) {
        EXPECT_EQ(read.getInt32(), 42);
      }
    } else {
      EXPECT_FALSE(client->isConnected());
      EXPECT_TRUE(static_cast<int32_t>(client->readSync("login/node", &read, "")) < 0);
    }
  }
  plain.reset();
  provider->stop();
  delete provider;
  if (saved) {
    setenv("SSL_CERT_FILE", saved->c_str(), 1);
  } else {
    unsetenv("SSL_CERT_FILE");
  }
}

TEST_F(SystemTest, RemoteClientKeepsNoCredentialsOfItsConnectionString) {
  m_system->start(false);
  IClient* client = m_system->factory()->createClient("tcp://operator:secret@127.0.0.1:1");
  auto* dlClient = dynamic_cast<Client*>(client);
  ASSERT_NE(dlClient, nullptr);
  const std::string kept = dlClient->getAddress(Client::CONNECTION_STRING);
  EXPECT_EQ(kept.find("secret"), std::string::npos);
  EXPECT_EQ(kept.find("operator"), std::string::npos);
  EXPECT_NE(kept.find("127.0.0.1:1"), std::string::npos);
  delete client;
}

struct MemoryCase {
  const char* name;
  uint64_t size;
  int8_t type;
  DLR_RESULT expected;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class MemoryTest : public SystemTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemoryTest, CreationAnswersOnceWithoutOwner) {
  const MemoryCase& c = GetParam();
  m_system->start(false);
  int calls = 0;
  DlResult seen;
  bool hadOwner = true;
  const DlResult result = m_system->factory()->createMemoryAsync(
      "rt/area", nullptr, c.size, static_cast<MemoryType>(c.type),
      [&](DlResult r, std::shared_ptr<IMemoryOwner> owner) {
        ++calls;
        seen = r;
        hadOwner = owner != nullptr;
      });
  EXPECT_EQ(result, DlResult(c.expected));
  EXPECT_EQ(seen, DlResult(c.expected));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(hadOwner);
  std::shared_ptr<IMemoryOwner> owner;
  EXPECT_EQ(m_system->factory()->createMemorySync(owner, "rt/area", nullptr, c.size, static_cast<MemoryType>(c.type)),
            DlResult(c.expected));
  EXPECT_EQ(owner, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoryTest,
    ::testing::Values(MemoryCase{"TooLarge", 2097153, 4, DL_OUT_OF_MEMORY},
                      MemoryCase{"KindZero", 64, 0, DL_FAILED}, MemoryCase{"KindSeven", 64, 7, DL_FAILED},
                      // Without broker there is no retain area.
                      MemoryCase{"SharedRetain", 64, 3, DL_CREATION_FAILED},
                      MemoryCase{"TooLargeTrigger", 2097153, 6, DL_OUT_OF_MEMORY}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

TEST_F(SystemTest, MemoryUsersAndDeletionAnswerWithoutFakeSuccess) {
  m_system->start(false);
  Factory* factory = m_system->factory();
  std::shared_ptr<IMemoryOwner> owner;
  EXPECT_EQ(factory->deleteMemorySync(owner), DlResult(DL_OK));
  // A user of a memory that does not exist: a handle that is not open.
  std::shared_ptr<IMemoryUser> user;
  EXPECT_EQ(factory->openMemory(user, "rt/area"), DlResult(DL_OK));
  ASSERT_NE(user, nullptr);
  uint8_t* data = nullptr;
  EXPECT_EQ(user->beginAccess(data, 0), DlResult(DL_RT_NOTOPEN));
  EXPECT_EQ(factory->closeMemory(user), DlResult(DL_OK));
  EXPECT_EQ(user, nullptr);
  // The retain service of a process without broker flushes nothing itself.
  EXPECT_EQ(factory->persistNvram(), DlResult(DL_OK));
}

// The timing node of a memory owner, through a client: switching the
// measurement on while the owner is inside an access starts it with the
// next access. The pass whose start was not measured is left out; counted
// from no start at all it would be a pass as long as the clock's whole
// count and stretch the histogram over it.
struct TimingCase {
  const char* name;
  MemoryType type;
};

class OwnerTimingTest : public SystemTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(OwnerTimingTest, MeasurementSwitchedOnInsideAnAccessCountsOnlyWholePasses) {
  const TimingCase& c = GetParam();
  m_system->start(true);
  Factory* factory = m_system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  ASSERT_EQ(provider->start(), DlResult(DL_OK));
  std::unique_ptr<IClient> client(connectedClient());
  const std::string base = std::string("timing/") + c.name;
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(factory->createMemorySync(owner, base, provider, 64, c.type), DlResult(DL_OK));
  Variant value;
  ASSERT_EQ(readWhenRegistered(client.get(), base + "/histogram/active", &value), DlResult(DL_OK));
  EXPECT_FALSE(value.getBool8());

  uint8_t* data = nullptr;
  owner->beginAccess(data, 0);
  Variant on;
  on.setValue(true);
  ASSERT_EQ(client->writeSync(base + "/histogram/active", &on, ""), DlResult(DL_OK));
  owner->endAccess();
  owner->beginAccess(data, 0);
  owner->endAccess();

  ASSERT_EQ(client->readSync(base + "/histogram/values", &value, ""), DlResult(DL_OK));
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  const auto* histogram = flatbuffers::GetRoot<flatbuffers::Table>(value.getData());
  // The bucket width grows only with the longest pass (110 buckets).
  EXPECT_LT(histogram->GetField<uint64_t>(4, 0), 1024u);
  const auto* buckets = histogram->GetPointer<const flatbuffers::Vector<uint64_t>*>(6);
  ASSERT_NE(buckets, nullptr);
  uint64_t passes = 0;
  for (const uint64_t count : *buckets) passes += count;
  EXPECT_EQ(passes, 1u);
  ASSERT_EQ(client->readSync(base + "/histogram/stats", &value, ""), DlResult(DL_OK));
  const auto* stats = flatbuffers::GetRoot<flatbuffers::Table>(value.getData());
  EXPECT_LT(stats->GetField<uint64_t>(6, 0), 1000000u);  // maximum in us
  EXPECT_EQ(stats->GetField<uint8_t>(10, 0), 1u);    // active

  EXPECT_EQ(factory->deleteMemorySync(owner), DlResult(DL_OK));
  provider->stop();
  delete provider;
}

INSTANTIATE_TEST_SUITE_P(Table, OwnerTimingTest,
                         ::testing::Values(TimingCase{"input", MemoryType::Input},
                                           TimingCase{"output", MemoryType::Output}),
                         [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

// The four timing nodes of a memory owner as a client meets them through
// the broker: reads, writes and metadata of each address, in one table that
// runs in order on one memory.
TEST_F(SystemTest, TimingNodesOfAMemoryAnswerClientsAsTheirTableSays) {
  m_system->start(true);
  Factory* factory = m_system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  ASSERT_EQ(provider->start(), DlResult(DL_OK));
  std::unique_ptr<IClient> client(connectedClient());
  const std::string base = "timing/table";
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(factory->createMemorySync(owner, base, provider, 64, MemoryType::Input), DlResult(DL_OK));
  Variant value;
  ASSERT_EQ(readWhenRegistered(client.get(), base + "/histogram/active", &value), DlResult(DL_OK));

  enum class Op { Read, Write, Metadata };
  Variant text;
  text.setValue(std::string("on"));
  Variant halfOn;
  halfOn.setValue(0.5);
  Variant zero;
  zero.setValue(0.0f);
  Variant one;
  one.setValue(int32_t{1});
  struct Row {
    const char* suffix;
    Op op;
    const Variant* input;
    DlResult expected;
    std::optional<bool> active;     // of a read of "/histogram/active" afterwards
    const char* description;        // of a metadata answer
    NodeClass nodeClass;
    const char* readType;           // reference of a metadata answer
  };
  const Row rows[] = {
      {"/histogram", Op::Read, nullptr, DL_UNSUPPORTED, false, nullptr, NodeClass_Node, nullptr},
      {"/histogram/active", Op::Write, &text, DL_TYPE_MISMATCH, false, nullptr, NodeClass_Node, nullptr},
      {"/histogram/active", Op::Write, &halfOn, DL_OK, true, nullptr, NodeClass_Node, nullptr},
      {"/histogram/active", Op::Write, &zero, DL_OK, false, nullptr, NodeClass_Node, nullptr},
      {"/histogram/values", Op::Write, &one, DL_UNSUPPORTED, false, nullptr, NodeClass_Node, nullptr},
      {"/histogram", Op::Write, &one, DL_UNSUPPORTED, false, nullptr, NodeClass_Node, nullptr},
      {"/histogram/stats", Op::Write, &one, DL_OK, false, nullptr, NodeClass_Node, nullptr},
      {"/histogram/stats", Op::Write, &text, DL_TYPE_MISMATCH, false, nullptr, NodeClass_Node, nullptr},
      {"/histogram", Op::Metadata, nullptr, DL_OK, std::nullopt, "RT Access times histogram", NodeClass_Folder,
       nullptr},
      {"/histogram/active", Op::Metadata, nullptr, DL_OK, std::nullopt, "Active state of histogram",
       NodeClass_Resource, nullptr},
      {"/histogram/stats", Op::Metadata, nullptr, DL_OK, std::nullopt, "Statistic data of histogram",
       NodeClass_Resource, "types/scheduler/duration"},
      {"/histogram/values", Op::Metadata, nullptr, DL_OK, std::nullopt, "Histogram values", NodeClass_Resource,
       "types/scheduler/histogram"},
  };
  for (const Row& row : rows) {
    const std::string address = base + row.suffix;
    SCOPED_TRACE(address);
    Variant answer;
    if (row.input != nullptr) answer = *row.input;
    DlResult result = DL_FAILED;
    switch (row.op) {
      case Op::Read: result = client->readSync(address, &answer, ""); break;
      case Op::Write: result = client->writeSync(address, &answer, ""); break;
      case Op::Metadata: result = client->metadataSync(address, &answer, ""); break;
    }
    EXPECT_EQ(result, row.expected);
    if (row.description != nullptr) {
      ASSERT_EQ(answer.getType(), VariantType::FLATBUFFERS);
      flatbuffers::Verifier verifier(static_cast<const uint8_t*>(answer.getData()), answer.getSize());
      ASSERT_TRUE(VerifyMetadataBuffer(verifier));
      const Metadata* metadata = GetMetadata(answer.getData());
      EXPECT_STREQ(metadata->description()->c_str(), row.description);
      EXPECT_EQ(metadata->nodeClass(), row.nodeClass);
      const bool folder = row.nodeClass == NodeClass_Folder;
      EXPECT_EQ(metadata->operations()->read(), !folder);
      EXPECT_EQ(metadata->operations()->browse(), folder);
      EXPECT_EQ(metadata->operations()->write(), std::string(row.suffix) == "/histogram/active");
      const auto* references = metadata->references();
      if (row.readType == nullptr) {
        EXPECT_TRUE(references == nullptr || references->size() == 0);
      } else {
        ASSERT_NE(references, nullptr);
        ASSERT_EQ(references->size(), 1u);
        EXPECT_STREQ(references->Get(0)->type()->c_str(), "readType");
        EXPECT_STREQ(references->Get(0)->targetAddress()->c_str(), row.readType);
      }
    }
    if (row.active.has_value()) {
      ASSERT_EQ(client->readSync(base + "/histogram/active", &value, ""), DlResult(DL_OK));
      EXPECT_EQ(value.getType(), VariantType::BOOL8);
      EXPECT_EQ(value.getBool8(), *row.active);
    }
  }
  // Never measured: the largest count divided by 1000 as minimum, the
  // zero fields left out.
  ASSERT_EQ(client->readSync(base + "/histogram/stats", &value, ""), DlResult(DL_OK));
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  const auto* stats = flatbuffers::GetRoot<flatbuffers::Table>(value.getData());
  EXPECT_EQ(stats->GetField<uint64_t>(4, 0), 18446744073709551ull);
  EXPECT_FALSE(stats->CheckField(6));
  EXPECT_FALSE(stats->CheckField(8));
  EXPECT_FALSE(stats->CheckField(10));

  EXPECT_EQ(factory->deleteMemorySync(owner), DlResult(DL_OK));
  provider->stop();
  delete provider;
}

}  // namespace
}  // namespace comm::datalayer::test
