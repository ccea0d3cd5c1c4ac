/*
 * Runs the server settings through a DatalayerSystem: the values that hold before a file exists,
 * the writes that are refused, and what is saved, reloaded and enforced by the broker. In most
 * tests a ServerSettingsT is packed into a FlatBuffers Variant, written by a client to the
 * settings node, and then checked through getSetting, the JSON file or the limits the broker
 * announces. The fixture only constructs the system, so a test starts it itself, with or without a
 * broker. A client has to be released before the system it came from is replaced. The last test
 * calls a settings provider directly, to race its readers against its writes.
 */
#include <gtest/gtest.h>
#include "support/broker_access.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "support/system_test_access.h"
#include "../system/system_fixture.h"
#include "support/client_test_access.h"
#include "comm/datalayer/persistence_helper.h"
#include "capabilities_codec.h"
#include "diagnosis_generated.h"
#include "persistence_param_generated.h"
#include "server_settings_generated.h"
#include "server_settings_provider.h"

#include "testing/persistence_folder.h"

using namespace comm::datalayer;
using comm::datalayer::test::fastSystemOptions;
using comm::datalayer::test::SystemTest;
using comm::datalayer::test::eventually;

namespace {

using S = DatalayerSystem;

// Packs the object form into a finished buffer. The builder is local, so the Variant has to hold
// its own copy of the bytes when the function returns.
Variant settingsValue(const ServerSettingsT& settings) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(ServerSettings::Pack(builder, &settings));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// Called as a constructor argument, so the persistence folder is set before the constructor of the
// system runs.
DatalayerSystemOptions ownFolderOptions(const std::string& folder) {
  DatalayerSystemOptions options = fastSystemOptions();
  testing_support::setPersistenceFolder(folder, folder);
  return options;
}

// Configurations below the test's own folder.
class ServerSettingsTest : public SystemTest {
 protected:
  // Leaves the system unstarted, because one test needs it without a broker and the others with
  // one.
  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), ownFolderOptions(m_dir.path()));
  }
  // Asks the system for its root path instead of assuming it. The rfind with position 0 is a
  // prefix test: it returns 0 only if the root begins with the test's folder, which proves that no
  // other configuration is touched.
  std::string settingsFile() {
    std::string root;
    EXPECT_EQ(m_system->persistenceHelper()->getRootPath(root), DL_OK);
    EXPECT_EQ(root.rfind(m_dir.path(), 0), 0U) << root;
    return root + "/datalayer/server_settings.json";
  }
  // The explicit reset destroys the old system before the new one is built. Assigning the new
  // pointer alone would construct the second system while the first still works on the same
  // folder. Release clients of the old system first.
  void restart() {
    m_system.reset();
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), ownFolderOptions(m_dir.path()));
    m_system->start(true);
  }
};

}  // namespace

TEST_F(ServerSettingsTest, InitialValuesWithoutAFile) {
  m_system->start(true);
  EXPECT_FALSE(std::filesystem::exists(settingsFile()));
  struct Case {
    S::ServerSetting setting;
    uint32_t value;
  };
  // The last case casts 10, a number outside the named settings in this table, and expects 0
  // instead of an error.
  for (const Case c : {Case{S::serverIdlePingTimeout, 30000}, Case{S::serverWaitResponseTimeout, 30000},
                       Case{S::serverMaxMessageSize, 52428800}, Case{S::serverMaxRtSize, 2097152},
                       Case{S::serverEmulatedNvramSize, 1966080}, Case{S::tcpPortFrontend, 2069},
                       Case{S::tcpPortBackend, 2070}, Case{S::forceEmulatedNvram, 0},
                       Case{S::serverZmqHighWaterMark, 1000}, Case{S::maxBulkRequest, 1000},
                       Case{static_cast<S::ServerSetting>(10), 0}}) {
    EXPECT_EQ(m_system->getSetting(c.setting), c.value) << c.setting;
  }
}

TEST_F(ServerSettingsTest, WritesAreCheckedAppliedWholeAndSaved) {
  m_system->start(true);
  std::unique_ptr<IClient> owned(connectedClient());
  IClient* client = owned.get();
  Variant value;
  ASSERT_EQ(readWhenRegistered(client, kServerSettingsAddress, &value), DL_OK);

  // Too small for the emulated NVRAM: refused with the diagnosis.
  ServerSettingsT tooSmall;
  // 65536 is below 122880, so the pair breaks the rule that the RT size must reach the NVRAM size.
  // The checks below also show that a refused write leaves the active value at 2097152 and creates
  // no file.
  tooSmall.serverMaxRtSize = 65536;
  tooSmall.serverEmulatedNvramSize = 122880;
  value = settingsValue(tooSmall);
  EXPECT_EQ(client->writeSync(kServerSettingsAddress, &value, ""), DL_INVALID_VALUE);
  // On refusal, the Variant that carried the settings comes back holding the diagnosis, so it has
  // to be filled again before the next write.
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  const Diagnosis* diagnosis = GetDiagnosis(value.getData());
  EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x080F0600U);
  EXPECT_EQ(diagnosis->dynamicDescription()->str(), "serverMaxRrSize must be greater or equal serverEmulatedNvramSize");
  EXPECT_EQ(diagnosis->entity()->str(), "datalayer");
  EXPECT_EQ(m_system->getSetting(S::serverMaxRtSize), 2097152U);
  EXPECT_FALSE(std::filesystem::exists(settingsFile()));

  // A value of another type is refused with the same result code as a table whose contents break a
  // rule.
  value.setValue("not a table");
  EXPECT_EQ(client->writeSync(kServerSettingsAddress, &value, ""), DL_INVALID_VALUE);

  // Only a debug address: everything else takes the schema defaults.
  ServerSettingsT debugOnly;
  debugOnly.debugAddress = "motion/axs";
  value = settingsValue(debugOnly);
  ASSERT_EQ(client->writeSync(kServerSettingsAddress, &value, ""), DL_OK);
  // The schema default of 122880 differs from the 1966080 that holds while no file exists. A
  // written table therefore replaces the whole set: fields left out do not keep their former
  // values.
  EXPECT_EQ(m_system->getSetting(S::serverEmulatedNvramSize), 122880U);
  EXPECT_TRUE(std::filesystem::exists(settingsFile()));
  ASSERT_EQ(client->readSync(kServerSettingsAddress, &value, ""), DL_OK);
  // UnPack allocates a new object that the caller owns, hence the unique_ptr.
  std::unique_ptr<ServerSettingsT> read(GetServerSettings(value.getData())->UnPack());
  EXPECT_EQ(read->debugAddress, "motion/axs");

  ServerSettingsT equal;
  // The boundary of the size rule: 122880 against 122880 is accepted.
  equal.serverMaxRtSize = 122880;
  equal.serverEmulatedNvramSize = 122880;
  equal.maxBulkRequest = 17;
  value = settingsValue(equal);
  ASSERT_EQ(client->writeSync(kServerSettingsAddress, &value, ""), DL_OK);
  EXPECT_EQ(m_system->getSetting(S::maxBulkRequest), 17U);

  // A new system on the same folder loads what was saved.
  owned.reset();
  // The client was released just before, as restart destroys the system it belongs to.
  restart();
  EXPECT_EQ(m_system->getSetting(S::maxBulkRequest), 17U);
  EXPECT_EQ(m_system->getSetting(S::serverMaxRtSize), 122880U);
}

TEST_F(ServerSettingsTest, ZeroNvramLoadsAsTheSchemaDefault) {
  m_system->start(true);
  std::unique_ptr<IClient> owned(connectedClient());
  IClient* client = owned.get();
  Variant value;
  ASSERT_EQ(readWhenRegistered(client, kServerSettingsAddress, &value), DL_OK);
  ServerSettingsT zero;
  // Zero passes the size check, is active at once and is saved, but it does not survive loading:
  // after the restart the setting reads 122880.
  zero.serverEmulatedNvramSize = 0;
  value = settingsValue(zero);
  ASSERT_EQ(client->writeSync(kServerSettingsAddress, &value, ""), DL_OK);
  EXPECT_EQ(m_system->getSetting(S::serverEmulatedNvramSize), 0U);  // taken as written
  owned.reset();
  restart();
  EXPECT_EQ(m_system->getSetting(S::serverEmulatedNvramSize), 122880U);
}

// A loaded bulk limit and message size take effect without a restart: the
// broker announces them to the clients that connect afterwards and refuses
// larger bulks.
TEST_F(ServerSettingsTest, LoadedBulkLimitIsAnnouncedAndEnforcedAtOnce) {
  m_system->start(true);
  std::unique_ptr<IClient> early(connectedClient());
  auto* earlyClient = dynamic_cast<Client*>(early.get());
  ASSERT_NE(earlyClient, nullptr);
  Variant value;
  ASSERT_EQ(readWhenRegistered(early.get(), kServerSettingsAddress, &value), DL_OK);
  // The client learns the limit some time after it connects, so the value is polled instead of
  // read once.
  ASSERT_TRUE(eventually([&] { return ClientTestAccess::bulkMax(*earlyClient) == 1000U; }));
  // The reference is taken before the load and used again after it, so the new limit must show up
  // in the same communication object.
  BrokerCommunication& communication = BrokerTestAccess::communication(*SystemTestAccess::broker(*m_system));
  EXPECT_EQ(BrokerTestAccess::bulkLimit(communication), 1000U);

  ServerSettingsT settings;
  settings.maxBulkRequest = 3;
  settings.serverMaxMessageSize = 1u << 20;  // the least the host serves with
  value = settingsValue(settings);
  ASSERT_EQ(early->writeSync(kServerSettingsAddress, &value, ""), DL_OK);
  std::string active;
  // The load is pointed at the active root, below which the write has just saved the settings
  // file.
  ASSERT_EQ(m_system->persistenceHelper()->getRootPath(active), DL_OK);
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreatePersistenceParam(builder, builder.CreateString(active), builder.CreateString("1"),
                                        builder.CreateString("load")));
  Variant param;
  param.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  ASSERT_EQ(early->createSync("datalayer/admin/cfg/load", &param, ""), DL_OK);
  EXPECT_EQ(m_system->getSetting(S::maxBulkRequest), 3U);

  EXPECT_EQ(BrokerTestAccess::bulkLimit(communication), 3U);
  CapabilitiesRecord announced;
  ASSERT_EQ(decodeCapabilities(BrokerTestAccess::capabilities(communication), announced), DL_OK);
  EXPECT_EQ(announced.bulkMax, 3U);
  EXPECT_EQ(announced.maximumMessageSize, 1U << 20);

  std::unique_ptr<IClient> late(connectedClient());
  auto* lateClient = dynamic_cast<Client*>(late.get());
  ASSERT_NE(lateClient, nullptr);
  EXPECT_TRUE(eventually([&] { return ClientTestAccess::bulkMax(*lateClient) == 3U; }));
  EXPECT_EQ(ClientTestAccess::maximumMessageSize(*lateClient), 1U << 20);
  // A message above the announced size never leaves the client.
  Variant large;
  // One character more than 1 << 20, that is 1048577, so the text alone exceeds the limit before
  // any framing is added.
  large.setValue(std::string((1u << 20) + 1, 'x'));
  EXPECT_EQ(late->writeSync(kServerSettingsAddress, &large, ""), DL_TOO_MANY_OPERATIONS);
  // Five entries against a limit of 3 need at least two messages, yet the caller must get five
  // responses from one call.
  const std::vector<BulkRequest> requests(5, BulkRequest{kServerSettingsAddress, Variant()});
  std::vector<BulkResponse> responses;
  // Split into pieces the broker takes.
  ASSERT_EQ(late->readBulkSync(requests, &responses, ""), DL_OK);
  ASSERT_EQ(responses.size(), requests.size());
  for (const BulkResponse& response : responses) EXPECT_EQ(response.result, DL_OK);
  // The client that still knows the old limit sends one message: refused.
  responses.clear();
  // The call itself succeeds; the refusal is found in the result of each entry.
  ASSERT_EQ(early->readBulkSync(requests, &responses, ""), DL_OK);
  ASSERT_EQ(responses.size(), requests.size());
  for (const BulkResponse& response : responses) EXPECT_EQ(response.result, DL_TOO_MANY_OPERATIONS);
}

TEST_F(ServerSettingsTest, ProviderThatComesAfterAWriteIsSupervisedWithTheWrittenTimeouts) {
  m_system->start(true);
  std::unique_ptr<IClient> client(connectedClient());
  Variant value;
  ASSERT_EQ(readWhenRegistered(client.get(), kServerSettingsAddress, &value), DL_OK);
  const std::string pings = "datalayer/statistics/broker/backend-out/ping";
  ASSERT_EQ(readWhenRegistered(client.get(), pings, &value), DL_OK);

  ServerSettingsT settings;
  settings.serverIdlePingTimeout = 100;  // the shortest taken
  value = settingsValue(settings);
  ASSERT_EQ(client->writeSync(kServerSettingsAddress, &value, ""), DL_OK);
  ASSERT_EQ(client->readSync(pings, &value, ""), DL_OK);
  // Baseline of the ping counter, taken after the write but before the new provider exists.
  const uint32_t before = value.getUint32();

  // The providers known before keep their 30 s; the new one is pinged
  // every 100 ms while idle.
  IProvider* provider = m_system->factory()->createProvider("ipc://");
  NodeBase node;
  ASSERT_EQ(provider->registerNode("settings-test/idle", &node), DL_OK);
  ASSERT_EQ(provider->start(), DL_OK);
  EXPECT_TRUE(eventually([&] {
    // Results are compared as signed numbers, where a negative one is a failure. The check comes
    // first, so the value is not evaluated after a failed read.
    return static_cast<int32_t>(client->readSync(pings, &value, "")) >= 0 && value.getUint32() >= before + 5;
  }));
  // The node lives on this stack frame, so the provider that refers to it is stopped and deleted
  // before the frame ends.
  provider->stop();
  delete provider;
}

TEST_F(ServerSettingsTest, WithoutBrokerNoNodeAndNoSave) {
  m_system->start(false);
  EXPECT_EQ(m_system->getSetting(S::serverEmulatedNvramSize), 1966080U);
  // An explicit save has no effect without the broker: the file must still be missing afterwards.
  m_system->saveConfig();
  EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(ServerSettingsTest, ReadersSeeWholeValuesWhileWritesReplaceThem) {
  ServerSettingsProvider provider(m_system.get(), false);
  std::atomic<bool> stop{false};
  std::atomic<bool> torn{false};
  std::atomic<bool> reading{false};
  std::thread reader([&] {
    while (!stop.load()) {
      reading = true;
      const uint32_t v = provider.getSetting(S::maxBulkRequest);
      // The two legal values differ in both 16-bit halves: 1000 is 0x000003E8, the other
      // 0x7FFF7FFF. A mixed read such as 0x7FFF03E8 would match neither and set the flag.
      if (v != 1000 && v != 0x7FFF7FFF) torn = true;
    }
  });
  ServerSettingsT a;
  a.maxBulkRequest = 0x7FFF7FFF;
  const Variant first = settingsValue(a);
  const Variant second = settingsValue(ServerSettingsT());
  while (!reading.load()) std::this_thread::yield();
  // Starts only once the reader has entered its loop, so that reads and writes overlap. Even
  // rounds write the defaults, odd rounds the large value.
  for (int i = 0; i < 2000; ++i) {
    provider.onWrite(kServerSettingsAddress, i % 2 ? &first : &second, [](DlResult, const Variant*) {});
  }
  // The flag has to be set before the join, or the reader would never leave its loop. The join
  // precedes the check, so a torn value seen in the last round still counts.
  stop = true;
  reader.join();
  EXPECT_FALSE(torn.load());
}
