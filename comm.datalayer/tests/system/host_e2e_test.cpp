// The stand-alone host as a separate process, reached from this process
// over ipc and over TCP.

#include <sstream>

#include "comm/datalayer/node_base.h"
#include "support/host_process.h"
#include "system_fixture.h"
#include "testing/build_path.h"

namespace comm::datalayer::test {
namespace {

class CounterNode : public NodeBase {
 public:
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    value.setValue(int32_t{++m_reads});
    callback(DL_OK, &value);
  }

 private:
  std::atomic<int32_t> m_reads{100};
};

class HostEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    ASSERT_FALSE(m_dir.path().empty());
    m_frontendPort = freeTcpPort();
    m_backendPort = freeTcpPort();
    ASSERT_TRUE(m_host.start(testing_support::buildPath(DATALAYER_HOST_PATH), {"--config", writeHostConfig(m_dir.path(), testing_support::buildPathList(HOST_TEST_BUNDLES)), "--base-dir", m_dir.path(), "--frontend-port", std::to_string(m_frontendPort),
                              "--backend-port", std::to_string(m_backendPort), "--no-token-check"}));
    ASSERT_TRUE(m_host.waitReady());
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), fastSystemOptions());
    m_system->start(false);
  }
  void TearDown() override {
    m_system.reset();
    EXPECT_EQ(m_host.stop(), 0);
  }

  TempDir m_dir;
  int m_frontendPort = 0;
  int m_backendPort = 0;
  HostProcess m_host;
  std::unique_ptr<DatalayerSystem> m_system;
};

TEST_F(HostEndToEndTest, HostPrintsItsEndpoints) {
  EXPECT_EQ(m_host.value("listening ipc frontend "), "ipc://" + m_dir.path() + "/.datalayer/frontend/2069");
  EXPECT_EQ(m_host.value("listening tcp frontend "), "tcp://127.0.0.1:" + std::to_string(m_frontendPort));
  EXPECT_EQ(m_host.value("listening tcp backend "), "tcp://127.0.0.1:" + std::to_string(m_backendPort));
}

TEST_F(HostEndToEndTest, ProviderAndClientOverIpcMeetAtTheHost) {
  Factory* factory = m_system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  CounterNode node;
  ASSERT_EQ(provider->registerNode("e2e/counter", &node), DlResult(DL_OK));
  ASSERT_EQ(provider->start(), DlResult(DL_OK));
  IClient* client = factory->createClient("ipc://");
  ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  EXPECT_EQ(client->pingSync(), DlResult(DL_OK));

  Variant value;
  DlResult result = DL_INVALID_ADDRESS;
  ASSERT_TRUE(eventually([&] {
    result = client->readSync("e2e/counter", &value);
    return result != DlResult(DL_INVALID_ADDRESS);
  }));
  EXPECT_EQ(result, DlResult(DL_OK));
  EXPECT_GT(value.getInt32(), 100);
  // A node of the host's own.
  Variant stats;
  EXPECT_EQ(client->readSync("datalayer/statistics/factory", &stats), DlResult(DL_OK));
  EXPECT_EQ(stats.getType(), VariantType::FLATBUFFERS);

  delete client;
  provider->stop();
  delete provider;
}

TEST_F(HostEndToEndTest, ClientOverTcpReadsNodeOfIpcProvider) {
  const std::string key = m_host.value("server public key ");
  ASSERT_EQ(key.size(), 40u);
  ASSERT_EQ(m_system->setRemotePublicKey(key), DlResult(DL_OK));
  // The host checks no tokens; the client still needs one to log in.
  ASSERT_EQ(m_system->setRemoteToken("e2e"), DlResult(DL_OK));
  Factory* factory = m_system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  CounterNode node;
  ASSERT_EQ(provider->registerNode("e2e/counter", &node), DlResult(DL_OK));
  ASSERT_EQ(provider->start(), DlResult(DL_OK));

  IClient* client = factory->createClient("tcp://127.0.0.1:" + std::to_string(m_frontendPort));
  ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  Variant value;
  DlResult result = DL_INVALID_ADDRESS;
  ASSERT_TRUE(eventually([&] {
    result = client->readSync("e2e/counter", &value);
    return result != DlResult(DL_INVALID_ADDRESS);
  }));
  EXPECT_EQ(result, DlResult(DL_OK));
  EXPECT_GT(value.getInt32(), 100);

  delete client;
  provider->stop();
  delete provider;
}

}  // namespace
}  // namespace comm::datalayer::test
